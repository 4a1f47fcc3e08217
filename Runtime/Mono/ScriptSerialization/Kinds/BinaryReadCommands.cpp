// Kinds B and F: one set of commands over the reader's byte order. Fields
// are read in list order straight into the managed object's storage; arrays
// go through a native buffer (ScriptArrayBuffer) and its conversion into the
// managed array. Kind B copies plain values and arrays of numbers in one
// read; kind F reads every multi-byte value on its own, reversed.
//
// [SECTION] Reads shared by fields and elements
// [SECTION] Single fields
// [SECTION] Arrays
// [SECTION] Command tables and structural commands
// [SECTION] Entries
#include "Runtime/Mono/ScriptSerialization/Kinds/BinaryReadCommands.h"

#include "Runtime/Base/Math/Color/Gradient.h"
#include "Runtime/Base/Math/Curves/AnimationCurve.h"
#include "Runtime/Base/Strings/TempString.h"
#include "Runtime/Core/Transfer/Kinds/BinaryReader.h"
#include "Runtime/Core/Transfer/TransferMath.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptSerialization/Internal/BinaryReadKind.h"
#include "Runtime/Mono/ScriptSerialization/ScriptCommandBuilder.inl"
#include "Runtime/Mono/ScriptSerialization/Values/EngineValueMarshalling.h"
#include "Runtime/Mono/ScriptSerialization/Values/GUIStyleRecord.h"
#include "Runtime/Mono/ScriptSerialization/Values/ScriptArrayBuffer.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"

#include <array>
#include <cstring>
#include <string>
#include <type_traits>

namespace
{
// [SECTION] Reads shared by fields and elements ----------------------------------------

template <class Reader> Reader& ScriptFieldReader(const ScriptCommandContext& context)
{
    return context.GetTransfer<Reader>();
}

template <class T>
void StoreScriptFieldValue(const ScriptFieldCommandData& data, const ScriptCommandContext& context,
                           const T& value)
{
    std::memcpy(context.target.FieldAddress(data.offset), &value, sizeof(value));
}

template <class T>
T LoadScriptFieldValue(const ScriptFieldCommandData& data, const ScriptCommandContext& context)
{
    T value;
    std::memcpy(&value, context.target.FieldAddress(data.offset), sizeof(value));
    return value;
}

// Values whose stream form is their memory form in native byte order: kind B
// copies them whole. Matrices are not (stored row by row, kept column by
// column), nor are the engine values and references.
template <class T>
inline constexpr bool kScriptValueCopiesWhole =
    std::is_arithmetic_v<T> || std::is_same_v<T, Vector2f> || std::is_same_v<T, Vector3f> ||
    std::is_same_v<T, Vector4f> || std::is_same_v<T, Rectf> || std::is_same_v<T, Quaternionf> ||
    std::is_same_v<T, AABB> || std::is_same_v<T, ColorRGBAf> || std::is_same_v<T, ColorRGBA32>;

// One value through its transfer traits: the swapped reader reverses each
// number of it on its own (a packed colour keeps its stored byte order).
template <class Reader, class T> void ReadScriptValue(Reader& reader, T& value)
{
    if constexpr (!Reader::IsSwapped() && kScriptValueCopiesWhole<T>)
        reader.GetWindow().Read(&value, sizeof(T));
    else if constexpr (std::is_arithmetic_v<T>)
        reader.TransferBasicData(value);
    else
        reader.Transfer(value, "data");
}

// The bytes of a BOOLEAN are 0 or 1 in memory: a managed bool is a C++ bool,
// and one holding any other byte is undefined.
inline bool IsScriptBoolean(const ScriptFieldCommandData& data)
{
    return (data.metaFlags & kScriptFieldBooleanMetaFlag) != 0;
}

// A string's length and bytes, then Align (the core's string read, which
// checks the length against the window). In the resource-image form its
// size and offset are read, the range is requested and the string is empty.
template <class Reader> void ReadScriptStringBytes(Reader& reader, std::string& text)
{
    const std::uint8_t* imageBytes = nullptr;
    std::uint32_t imageSize = 0;
    if (reader.ReadPendingResourceImageArray(1, imageBytes, imageSize))
    {
        text.clear();
        reader.Align();
        return;
    }
    reader.Transfer(text, "data");
}

// [SECTION] Single fields ----------------------------------------------------------------

template <class Reader, class T>
void ReadScriptValueField(const ScriptFieldCommandData& data, ScriptCommandContext& context)
{
    Reader& reader = ScriptFieldReader<Reader>(context);
    if constexpr (!Reader::IsSwapped() && kScriptValueCopiesWhole<T>)
    {
        reader.GetWindow().Read(context.target.FieldAddress(data.offset), sizeof(T));
    }
    else
    {
        T value{};
        ReadScriptValue(reader, value);
        StoreScriptFieldValue(data, context, value);
    }
    if constexpr (sizeof(T) < 4)
        reader.Align();
}

// BOOLEAN, U1, I1 and enumerations over U1: one byte, then Align.
template <class Reader>
void ReadScriptByteField(const ScriptFieldCommandData& data, ScriptCommandContext& context)
{
    Reader& reader = ScriptFieldReader<Reader>(context);
    std::uint8_t value = 0;
    reader.GetWindow().Read(&value, 1);
    if (IsScriptBoolean(data))
        value = value != 0 ? 1 : 0;
    StoreScriptFieldValue(data, context, value);
    reader.Align();
}

// Stored row by row, kept column by column.
template <class Reader>
void ReadScriptMatrixField(const ScriptFieldCommandData& data, ScriptCommandContext& context)
{
    Matrix4x4f matrix;
    ScriptFieldReader<Reader>(context).Transfer(matrix, data.name);
    StoreScriptFieldValue(data, context, matrix);
}

// Always a new managed string, "" for length 0, cut at a zero byte.
template <class Reader>
void ReadScriptStringField(const ScriptFieldCommandData& data, ScriptCommandContext& context)
{
    std::string text;
    ReadScriptStringBytes(ScriptFieldReader<Reader>(context), text);
    StoreScriptFieldValue(data, context, ScriptingStringNew(text.c_str()));
}

// Read into a scratch value, copied into the field's managed object (a null
// field first gets a new constructed one); a style then runs its
// "InternalOnAfterDeserialize".
template <class Reader, class T>
void ReadScriptEngineValueField(const ScriptFieldCommandData& data, ScriptCommandContext& context)
{
    T value;
    ScriptFieldReader<Reader>(context).Transfer(value, data.name);
    auto object = LoadScriptFieldValue<ScriptingObjectPtr>(data, context);
    EngineValueToManaged(data.klass, value, &object);
    StoreScriptFieldValue(data, context, object);
    if constexpr (std::is_same_v<T, GUIStyle>)
        InvokeGUIStyleAfterDeserialize(object);
}

// The referenced object's wrapper, or null (path ID 0, an unknown object);
// under kTransferThreadedLoad only objects already loaded are found.
template <class Reader>
void ReadScriptObjectReferenceField(const ScriptFieldCommandData& data,
                                    ScriptCommandContext& context)
{
    Reader& reader = ScriptFieldReader<Reader>(context);
    InstanceID instanceID = kInstanceIDNone;
    reader.TransferPPtr(instanceID);
    StoreScriptFieldValue(
        data, context,
        InstanceIDToScriptingObject(instanceID, data.klass, static_cast<int>(reader.GetFlags())));
}

// [SECTION] Arrays -----------------------------------------------------------------------

// Fewest stream bytes one element takes: what a stored count is checked with.
template <class T> constexpr std::size_t ScriptElementMinimumBytes()
{
    if constexpr (std::is_same_v<T, TempString> || std::is_same_v<T, AnimationCurve> ||
                  std::is_same_v<T, Gradient> || std::is_same_v<T, GUIStyle>)
        return 4;
    else if constexpr (std::is_same_v<T, ScriptReferenceElement>)
        return 12;
    else
        return sizeof(T);
}

// The stored count and the elements into an empty buffer. A count the
// window cannot hold is reported once (by the reader) and read as 0; the
// resource-image form requests its range and leaves the buffer empty.
template <class Reader, class T>
void ReadScriptArrayBuffer(Reader& reader, ScriptArrayBuffer<T>& buffer)
{
    std::uint32_t count = 0;
    const std::uint8_t* imageBytes = nullptr;
    if (reader.ReadPendingResourceImageArray(sizeof(T), imageBytes, count))
        return;
    reader.TransferBasicData(count);
    if (!reader.ClaimStoredArrayCount(count, ScriptElementMinimumBytes<T>(), false))
        return;
    buffer.Resize(count);
    if constexpr (kScriptValueCopiesWhole<T> && (!Reader::IsSwapped() || sizeof(T) == 1))
    {
        if (count != 0)
            reader.GetWindow().Read(buffer.data(), sizeof(T) * count);
    }
    else
    {
        for (T& element : buffer)
        {
            if constexpr (std::is_same_v<T, TempString>)
            {
                std::string text;
                ReadScriptStringBytes(reader, text);
                element.Init(text.data(), text.size());
            }
            else if constexpr (std::is_same_v<T, ScriptReferenceElement>)
            {
                reader.TransferPPtr(element.instanceID);
            }
            else
            {
                ReadScriptValue(reader, element);
            }
        }
    }
}

template <class Reader, class T>
void ReadScriptArray(const ScriptFieldCommandData& data, ScriptCommandContext& context)
{
    Reader& reader = ScriptFieldReader<Reader>(context);
    ScriptArrayBuffer<T> buffer(data.commandClass, reader.GetFlags());
    ReadScriptArrayBuffer(reader, buffer);
    if constexpr (sizeof(T) == 1)
    {
        if (IsScriptBoolean(data))
        {
            for (T& element : buffer)
                element = static_cast<T>(element != 0 ? 1 : 0);
        }
    }
    if constexpr (sizeof(T) < 4)
        reader.Align();
    ScriptArraySlot& slot = *context.slot;
    buffer.ToManagedArray(slot, data.commandClass);
    if constexpr (std::is_same_v<T, GUIStyle>)
    {
        for (std::int32_t i = 0; i < slot.length; ++i)
            InvokeGUIStyleAfterDeserialize(
                static_cast<ScriptingObjectPtr>(ScriptingArrayGetElementPtr(slot.array, i)));
    }
}

// [SECTION] Command tables and structural commands ---------------------------------------

template <class Reader>
constexpr std::array<ScriptCommandFunction, kScriptValueKindCount> MakeBinaryReadFieldCommands()
{
    std::array<ScriptCommandFunction, kScriptValueKindCount> table{};
    table[kScriptValueUInt8] = &ReadScriptByteField<Reader>;
    table[kScriptValueSInt8] = &ReadScriptByteField<Reader>;
    table[kScriptValueSInt16] = &ReadScriptValueField<Reader, std::uint16_t>;
    table[kScriptValueUInt16] = &ReadScriptValueField<Reader, std::uint16_t>;
    table[kScriptValueSInt32] = &ReadScriptValueField<Reader, std::uint32_t>;
    table[kScriptValueUInt32] = &ReadScriptValueField<Reader, std::uint32_t>;
    table[kScriptValueSInt64] = &ReadScriptValueField<Reader, std::uint64_t>;
    table[kScriptValueUInt64] = &ReadScriptValueField<Reader, std::uint64_t>;
    table[kScriptValueFloat] = &ReadScriptValueField<Reader, float>;
    table[kScriptValueDouble] = &ReadScriptValueField<Reader, double>;
    table[kScriptValueString] = &ReadScriptStringField<Reader>;
    table[kScriptValueVector3] = &ReadScriptValueField<Reader, Vector3f>;
    table[kScriptValueVector2] = &ReadScriptValueField<Reader, Vector2f>;
    table[kScriptValueVector4] = &ReadScriptValueField<Reader, Vector4f>;
    table[kScriptValueRect] = &ReadScriptValueField<Reader, Rectf>;
    table[kScriptValueQuaternion] = &ReadScriptValueField<Reader, Quaternionf>;
    table[kScriptValueMatrix4x4] = &ReadScriptMatrixField<Reader>;
    table[kScriptValueBounds] = &ReadScriptValueField<Reader, AABB>;
    table[kScriptValueColor] = &ReadScriptValueField<Reader, ColorRGBAf>;
    table[kScriptValueColor32] = &ReadScriptValueField<Reader, ColorRGBA32>;
    table[kScriptValueLayerMask] = &ReadScriptValueField<Reader, std::uint32_t>;
    table[kScriptValueAnimationCurve] = &ReadScriptEngineValueField<Reader, AnimationCurve>;
    table[kScriptValueGradient] = &ReadScriptEngineValueField<Reader, Gradient>;
    table[kScriptValueRectOffset] = &ReadScriptEngineValueField<Reader, RectOffset>;
    table[kScriptValueGUIStyle] = &ReadScriptEngineValueField<Reader, GUIStyle>;
    table[kScriptValueObjectReference] = &ReadScriptObjectReferenceField<Reader>;
    return table;
}

template <class Reader>
constexpr std::array<ScriptCommandFunction, kScriptValueKindCount> MakeBinaryReadArrayCommands()
{
    std::array<ScriptCommandFunction, kScriptValueKindCount> table{};
    table[kScriptValueUInt8] = &ReadScriptArray<Reader, std::uint8_t>;
    table[kScriptValueSInt8] = &ReadScriptArray<Reader, std::uint8_t>;
    table[kScriptValueSInt16] = &ReadScriptArray<Reader, std::uint16_t>;
    table[kScriptValueUInt16] = &ReadScriptArray<Reader, std::uint16_t>;
    table[kScriptValueSInt32] = &ReadScriptArray<Reader, std::uint32_t>;
    table[kScriptValueUInt32] = &ReadScriptArray<Reader, std::uint32_t>;
    table[kScriptValueSInt64] = &ReadScriptArray<Reader, std::uint64_t>;
    table[kScriptValueUInt64] = &ReadScriptArray<Reader, std::uint64_t>;
    table[kScriptValueFloat] = &ReadScriptArray<Reader, float>;
    table[kScriptValueDouble] = &ReadScriptArray<Reader, double>;
    table[kScriptValueString] = &ReadScriptArray<Reader, TempString>;
    table[kScriptValueVector3] = &ReadScriptArray<Reader, Vector3f>;
    table[kScriptValueVector2] = &ReadScriptArray<Reader, Vector2f>;
    table[kScriptValueVector4] = &ReadScriptArray<Reader, Vector4f>;
    table[kScriptValueRect] = &ReadScriptArray<Reader, Rectf>;
    table[kScriptValueQuaternion] = &ReadScriptArray<Reader, Quaternionf>;
    table[kScriptValueMatrix4x4] = &ReadScriptArray<Reader, Matrix4x4f>;
    table[kScriptValueBounds] = &ReadScriptArray<Reader, AABB>;
    table[kScriptValueColor] = &ReadScriptArray<Reader, ColorRGBAf>;
    table[kScriptValueColor32] = &ReadScriptArray<Reader, ColorRGBA32>;
    table[kScriptValueLayerMask] = &ReadScriptArray<Reader, std::uint32_t>;
    table[kScriptValueAnimationCurve] = &ReadScriptArray<Reader, AnimationCurve>;
    table[kScriptValueGradient] = &ReadScriptArray<Reader, Gradient>;
    table[kScriptValueRectOffset] = &ReadScriptArray<Reader, RectOffset>;
    table[kScriptValueGUIStyle] = &ReadScriptArray<Reader, GUIStyle>;
    table[kScriptValueObjectReference] = &ReadScriptArray<Reader, ScriptReferenceElement>;
    return table;
}
} // namespace

template <class Reader>
const std::array<ScriptCommandFunction, kScriptValueKindCount>
    BinaryReadKind<Reader>::kFieldCommands = MakeBinaryReadFieldCommands<Reader>();
template <class Reader>
const std::array<ScriptCommandFunction, kScriptValueKindCount>
    BinaryReadKind<Reader>::kArrayCommands = MakeBinaryReadArrayCommands<Reader>();

template <class Reader>
void BinaryReadKind<Reader>::NestedCommand(const ScriptFieldCommandData& data,
                                           ScriptCommandContext& context)
{
    RunScriptNestedCommand(data, context);
}

template <class Reader>
void BinaryReadKind<Reader>::ArrayWrapper(const ScriptFieldCommandData& data,
                                          ScriptCommandContext& context)
{
    ScriptArrayAccessor accessor;
    accessor.Init(context.target, data.field);
    ScriptArraySlot slot = context.target.base != nullptr ? accessor.Get() : ScriptArraySlot();
    ScriptCommandContext elements = context;
    elements.slot = &slot;
    data.elementCommand(data, elements);
    if (slot.length != -1)
        accessor.Set(slot);
}

template <class Reader>
void BinaryReadKind<Reader>::NestedElementCommand(const ScriptFieldCommandData& data,
                                                  ScriptCommandContext& context)
{
    const ScriptCommandRange range = TakeNestedCommands(data, context);
    Reader& reader = ScriptFieldReader<Reader>(context);
    ScriptArraySlot& slot = *context.slot;
    const bool isStruct = data.commandTypeCode == kScriptingTypeValueType;
    std::uint32_t count = 0;
    const std::uint8_t* imageBytes = nullptr;
    // The resource-image form leaves the slot as it is.
    if (reader.ReadPendingResourceImageArray(1, imageBytes, count))
        return;
    reader.TransferBasicData(count);
    // Elements may take no bytes of their own: they use up the reader's
    // element budget as well.
    if (!reader.ClaimStoredArrayCount(count, 1, true))
        count = 0;
    ResizeScriptArraySlot(slot, data.commandClass, static_cast<std::int32_t>(count));
    for (std::int32_t i = 0; i < slot.length; ++i)
    {
        const ScriptTransferTarget element =
            GetScriptArrayElementTarget(slot, i, data.commandClass, isStruct);
        if (element.base != nullptr && range.begin != nullptr)
            RunNestedCommands(range, context, element);
    }
}

template <class Reader>
void BinaryReadKind<Reader>::Callback(const ScriptFieldCommandData& data,
                                      ScriptCommandContext& context)
{
    if (data.afterDeserialize != 0)
        InvokeScriptSerializationCallback(data, context);
}

template struct BinaryReadKind<BinaryReader>;
template struct BinaryReadKind<SwappedBinaryReader>;
template struct ScriptCommandBuilder<BinaryReadKind<BinaryReader>>;
template struct ScriptCommandBuilder<BinaryReadKind<SwappedBinaryReader>>;

// [SECTION] Entries ----------------------------------------------------------------------

void TransferScriptFields(BinaryReader& reader, ScriptingObjectPtr instance,
                          ScriptingClassPtr klass, ScriptCache* cache)
{
    TransferScriptFieldsOfKind<BinaryReadKind<BinaryReader>>(reader, instance, klass, cache);
}

void TransferScriptFields(SwappedBinaryReader& reader, ScriptingObjectPtr instance,
                          ScriptingClassPtr klass, ScriptCache* cache)
{
    TransferScriptFieldsOfKind<BinaryReadKind<SwappedBinaryReader>>(reader, instance, klass,
                                                                    cache);
}

void BuildBinaryReadCommands(const ScriptCommandBuildState& state,
                             ScriptSerializationCommandList& list, bool isRecursive)
{
    ScriptCommandBuilder<BinaryReadKind<BinaryReader>>::Build(state, list, isRecursive);
}
