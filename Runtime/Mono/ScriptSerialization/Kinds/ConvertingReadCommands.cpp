// Kind E: every command looks its field up among the children of the
// reader's current stored node and reads it there, directly when the stored
// type is the expected one, through the registered conversion otherwise, not
// at all when the data lacks it. Primitives are read in place; strings,
// wrapped engine values and references go through scratch values stored
// only when the field was read. Every path leaves the reader's node stack at
// the depth it found.
//
// [SECTION] Field lookups
// [SECTION] Single fields
// [SECTION] Arrays
// [SECTION] Command tables and structural commands
// [SECTION] Entries
#include "Runtime/Mono/ScriptSerialization/Kinds/ConvertingReadCommands.h"

#include "Runtime/Base/Math/Color/Gradient.h"
#include "Runtime/Base/Math/Curves/AnimationCurve.h"
#include "Runtime/Base/Strings/TempString.h"
#include "Runtime/Core/Transfer/Kinds/ConvertingReader.h"
#include "Runtime/Core/Transfer/TransferBitField.h"
#include "Runtime/Core/Transfer/TransferMath.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptSerialization/Internal/ConvertingReadKind.h"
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
// [SECTION] Field lookups ----------------------------------------------------------------

// The reader, about to look the command's field up: data stored under one of
// the field's former names is read into it too.
ConvertingReader& ScriptConvertingReader(const ScriptFieldCommandData& data,
                                         const ScriptCommandContext& context)
{
    ConvertingReader& reader = context.GetTransfer<ConvertingReader>();
    reader.SetFieldFormerNames(data.formerNames);
    return reader;
}

void* ConvertingFieldAddress(const ScriptFieldCommandData& data, const ScriptCommandContext& context)
{
    return context.target.FieldAddress(data.offset);
}

// A stored BOOLEAN byte other than 0 or 1 (or a converted wider value) would
// leave an invalid C++ bool in the managed field.
inline bool IsConvertingBoolean(const ScriptFieldCommandData& data)
{
    return (data.metaFlags & kScriptFieldBooleanMetaFlag) != 0;
}

inline void NormalizeScriptBooleanByte(void* storage)
{
    auto* byte = static_cast<std::uint8_t*>(storage);
    *byte = *byte != 0 ? 1 : 0;
}

// One primitive whose expected type is S's type name, into storage of
// sizeof(S) bytes: read where the stored node's data starts (byte-swapped
// under kTransferSwapEndianness), or through the conversion. False when the
// data lacks it.
template <class S> bool ReadConvertingPrimitive(ConvertingReader& reader, const char* name,
                                                void* storage)
{
    ConversionFunction converter = nullptr;
    const int result =
        reader.ConvertingReadField(name, SerializeTraits<S>::GetTypeString(), &converter, 0);
    if (result == kFieldNotStored)
        return false;
    if (result > 0)
    {
        S value;
        reader.TransferBasicData(value);
        std::memcpy(storage, &value, sizeof(value));
    }
    else if (converter != nullptr)
    {
        converter(storage, reader);
    }
    reader.ConvertingReadEndField();
    return true;
}

// A struct-like value entered with the type check off; its children are
// found by name, each with its own type check and conversion.
template <class T> void ReadConvertingStruct(ConvertingReader& reader, const char* name, T& value)
{
    if (reader.ConvertingReadField(name, SerializeTraits<T>::GetTypeString(), nullptr,
                                   kFieldAcceptAnyType) == kFieldNotStored)
        return;
    SerializeTraits<T>::Transfer(value, reader);
    reader.ConvertingReadEndField();
}

// A reference as "m_FileID" and "m_PathID" under a node of any PPtr type.
void ReadConvertingReference(ConvertingReader& reader, const char* name, InstanceID& instanceID)
{
    if (reader.ConvertingReadField(name, "PPtr<$>", nullptr, kFieldAcceptAnyType) ==
        kFieldNotStored)
        return;
    reader.TransferPPtr(instanceID);
    reader.ConvertingReadEndField();
}

// [SECTION] Single fields ----------------------------------------------------------------

template <class S>
void ConvertingReadValueCommand(const ScriptFieldCommandData& data, ScriptCommandContext& context)
{
    void* storage = ConvertingFieldAddress(data, context);
    if (ReadConvertingPrimitive<S>(ScriptConvertingReader(data, context), data.name, storage))
    {
        if constexpr (sizeof(S) == 1)
        {
            if (IsConvertingBoolean(data))
                NormalizeScriptBooleanByte(storage);
        }
    }
}

// Engine value structs: children a stored value lacks keep their old value.
template <class T>
void ConvertingReadStructCommand(const ScriptFieldCommandData& data, ScriptCommandContext& context)
{
    T value;
    void* storage = ConvertingFieldAddress(data, context);
    std::memcpy(&value, storage, sizeof(value));
    ReadConvertingStruct(ScriptConvertingReader(data, context), data.name, value);
    std::memcpy(storage, &value, sizeof(value));
}

void ConvertingReadLayerMaskCommand(const ScriptFieldCommandData& data,
                                    ScriptCommandContext& context)
{
    std::uint32_t bits = 0;
    void* storage = ConvertingFieldAddress(data, context);
    std::memcpy(&bits, storage, sizeof(bits));
    StoredBitField field{bits};
    ReadConvertingStruct(ScriptConvertingReader(data, context), data.name, field);
    std::memcpy(storage, &bits, sizeof(bits));
}

// A new managed string only when the field was read; a stored value of
// another type with no conversion leaves "".
void ConvertingReadStringCommand(const ScriptFieldCommandData& data, ScriptCommandContext& context)
{
    ConvertingReader& reader = ScriptConvertingReader(data, context);
    std::string text;
    reader.Transfer(text, data.name);
    if (reader.DidReadLastField())
    {
        ScriptingStringPtr string = ScriptingStringNew(text.c_str());
        std::memcpy(ConvertingFieldAddress(data, context), &string, sizeof(string));
    }
}

// Read into a scratch value with the type's defaults, so sub-fields the data
// lacks arrive as those defaults; an absent field leaves the managed object.
template <class T>
void ConvertingReadEngineValueCommand(const ScriptFieldCommandData& data,
                                      ScriptCommandContext& context)
{
    ConvertingReader& reader = ScriptConvertingReader(data, context);
    T value;
    ReadConvertingStruct(reader, data.name, value);
    if (!reader.DidReadLastField())
        return;
    void* storage = ConvertingFieldAddress(data, context);
    ScriptingObjectPtr object = nullptr;
    std::memcpy(&object, storage, sizeof(object));
    EngineValueToManaged(data.klass, value, &object);
    std::memcpy(storage, &object, sizeof(object));
    if constexpr (std::is_same_v<T, GUIStyle>)
        InvokeGUIStyleAfterDeserialize(object);
}

void ConvertingReadObjectReferenceCommand(const ScriptFieldCommandData& data,
                                          ScriptCommandContext& context)
{
    ConvertingReader& reader = ScriptConvertingReader(data, context);
    InstanceID instanceID = kInstanceIDNone;
    ReadConvertingReference(reader, data.name, instanceID);
    if (!reader.DidReadLastField())
        return;
    ScriptingObjectPtr object =
        InstanceIDToScriptingObject(instanceID, data.klass, static_cast<int>(reader.GetFlags()));
    std::memcpy(ConvertingFieldAddress(data, context), &object, sizeof(object));
}

// [SECTION] Arrays -----------------------------------------------------------------------

// Element types whose memory takes far more than the one stored byte the
// size check allows per element: their buffer grows as elements are read,
// and stops at the end of the object's bytes.
template <class T>
inline constexpr bool kConvertingElementGrows =
    std::is_same_v<T, TempString> || std::is_same_v<T, AnimationCurve> ||
    std::is_same_v<T, Gradient> || std::is_same_v<T, GUIStyle> || std::is_same_v<T, RectOffset>;

// The expected element type name of S and whether its type is checked.
template <class S> const char* ConvertingElementTypeName()
{
    if constexpr (std::is_same_v<S, TempString>)
        return "string";
    else if constexpr (std::is_same_v<S, ScriptReferenceElement>)
        return "PPtr<$>";
    else if constexpr (std::is_same_v<S, std::uint32_t>)
        return "unsigned int";
    else
        return SerializeTraits<S>::GetTypeString();
}
template <class S> constexpr int ConvertingElementLookupFlags()
{
    return std::is_arithmetic_v<S> || std::is_same_v<S, TempString> ? 0 : kFieldAcceptAnyType;
}

// One element whose "data" node is entered with the given result.
template <class T, class S>
void ReadConvertingElement(ConvertingReader& reader, T& element, int result,
                           ConversionFunction converter)
{
    if constexpr (std::is_arithmetic_v<S>)
    {
        static_assert(sizeof(S) == sizeof(T));
        if (result > 0)
        {
            S value;
            reader.TransferBasicData(value);
            std::memcpy(&element, &value, sizeof(value));
        }
        else if (converter != nullptr)
        {
            converter(&element, reader);
        }
    }
    else if constexpr (std::is_same_v<S, TempString>)
    {
        if (result > 0)
        {
            std::string text;
            SerializeTraits<std::string>::Transfer(text, reader);
            element.Init(text.data(), text.size());
        }
    }
    else if constexpr (std::is_same_v<S, ScriptReferenceElement>)
    {
        reader.TransferPPtr(element.instanceID);
    }
    else
    {
        SerializeTraits<T>::Transfer(element, reader);
    }
}

// The stored "Array" into an empty buffer: its size (refused sizes arrive as
// 0, reported once by the reader), then the elements, a stored run of
// exactly the element type in one read.
template <class T, class S>
void ConvertingReadArrayBuffer(ConvertingReader& reader, ScriptArrayBuffer<T>& buffer)
{
    std::int32_t size = 0;
    if (!reader.ConvertingReadBeginArray("Array", "Array", size))
        return;
    const std::size_t count = static_cast<std::size_t>(size);
    if (count != 0)
    {
        ConversionFunction converter = nullptr;
        int result = reader.ConvertingReadField("data", ConvertingElementTypeName<S>(), &converter,
                                                ConvertingElementLookupFlags<S>());
        if constexpr (std::is_arithmetic_v<S>)
        {
            if (result == kFieldReadInOnePiece &&
                reader.GetCurrentStoredNode().GetNode().m_ByteSize == sizeof(S))
            {
                buffer.Resize(count);
                reader.ReadAt(buffer.data(), sizeof(S) * count, reader.GetCurrentFieldStart());
                if (reader.IsSwapped())
                {
                    for (T& element : buffer)
                        SwapEndianBytes(element);
                }
                reader.ConvertingReadEndField();
                reader.ConvertingReadEndArray();
                return;
            }
        }
        // Element by element: the first is entered already; each later
        // lookup positions itself on the next element.
        for (std::size_t i = 0; i < count; ++i)
        {
            if (i != 0)
                result = reader.ConvertingReadField("data", ConvertingElementTypeName<S>(),
                                                    &converter, ConvertingElementLookupFlags<S>());
            if constexpr (kConvertingElementGrows<T>)
            {
                if (reader.GetWindow().IsOutOfBounds())
                {
                    if (result != kFieldNotStored)
                        reader.ConvertingReadEndField();
                    break;
                }
            }
            buffer.Resize(i + 1);
            if (result == kFieldNotStored)
                continue;
            ReadConvertingElement<T, S>(reader, buffer[i], result, converter);
            reader.ConvertingReadEndField();
        }
    }
    reader.ConvertingReadEndArray();
}

// The stored "vector" into the slot's array; an absent field leaves the slot.
template <class T, class S>
void ConvertingReadArrayCommand(const ScriptFieldCommandData& data, ScriptCommandContext& context)
{
    ConvertingReader& reader = ScriptConvertingReader(data, context);
    ScriptArrayBuffer<T> buffer(data.commandClass, reader.GetFlags());
    if (reader.ConvertingReadField(data.name, "vector", nullptr, kFieldAcceptAnyType) ==
        kFieldNotStored)
        return;
    ConvertingReadArrayBuffer<T, S>(reader, buffer);
    reader.ConvertingReadEndField();
    if constexpr (sizeof(T) == 1)
    {
        if (IsConvertingBoolean(data))
        {
            for (T& element : buffer)
                NormalizeScriptBooleanByte(&element);
        }
    }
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

constexpr std::array<ScriptCommandFunction, kScriptValueKindCount> MakeConvertingFieldCommands()
{
    std::array<ScriptCommandFunction, kScriptValueKindCount> table{};
    table[kScriptValueUInt8] = &ConvertingReadValueCommand<std::uint8_t>;
    table[kScriptValueSInt8] = &ConvertingReadValueCommand<std::int8_t>;
    table[kScriptValueSInt16] = &ConvertingReadValueCommand<std::int16_t>;
    table[kScriptValueUInt16] = &ConvertingReadValueCommand<std::uint16_t>;
    table[kScriptValueSInt32] = &ConvertingReadValueCommand<std::int32_t>;
    table[kScriptValueUInt32] = &ConvertingReadValueCommand<std::uint32_t>;
    table[kScriptValueSInt64] = &ConvertingReadValueCommand<std::int64_t>;
    table[kScriptValueUInt64] = &ConvertingReadValueCommand<std::uint64_t>;
    table[kScriptValueFloat] = &ConvertingReadValueCommand<float>;
    table[kScriptValueDouble] = &ConvertingReadValueCommand<double>;
    table[kScriptValueString] = &ConvertingReadStringCommand;
    table[kScriptValueVector3] = &ConvertingReadStructCommand<Vector3f>;
    table[kScriptValueVector2] = &ConvertingReadStructCommand<Vector2f>;
    table[kScriptValueVector4] = &ConvertingReadStructCommand<Vector4f>;
    table[kScriptValueRect] = &ConvertingReadStructCommand<Rectf>;
    table[kScriptValueQuaternion] = &ConvertingReadStructCommand<Quaternionf>;
    table[kScriptValueMatrix4x4] = &ConvertingReadStructCommand<Matrix4x4f>;
    table[kScriptValueBounds] = &ConvertingReadStructCommand<AABB>;
    table[kScriptValueColor] = &ConvertingReadStructCommand<ColorRGBAf>;
    table[kScriptValueColor32] = &ConvertingReadStructCommand<ColorRGBA32>;
    table[kScriptValueLayerMask] = &ConvertingReadLayerMaskCommand;
    table[kScriptValueAnimationCurve] = &ConvertingReadEngineValueCommand<AnimationCurve>;
    table[kScriptValueGradient] = &ConvertingReadEngineValueCommand<Gradient>;
    table[kScriptValueRectOffset] = &ConvertingReadEngineValueCommand<RectOffset>;
    table[kScriptValueGUIStyle] = &ConvertingReadEngineValueCommand<GUIStyle>;
    table[kScriptValueObjectReference] = &ConvertingReadObjectReferenceCommand;
    return table;
}

constexpr std::array<ScriptCommandFunction, kScriptValueKindCount> MakeConvertingArrayCommands()
{
    std::array<ScriptCommandFunction, kScriptValueKindCount> table{};
    table[kScriptValueUInt8] = &ConvertingReadArrayCommand<std::uint8_t, std::uint8_t>;
    table[kScriptValueSInt8] = &ConvertingReadArrayCommand<std::uint8_t, std::int8_t>;
    table[kScriptValueSInt16] = &ConvertingReadArrayCommand<std::uint16_t, std::int16_t>;
    table[kScriptValueUInt16] = &ConvertingReadArrayCommand<std::uint16_t, std::uint16_t>;
    table[kScriptValueSInt32] = &ConvertingReadArrayCommand<std::uint32_t, std::int32_t>;
    table[kScriptValueUInt32] = &ConvertingReadArrayCommand<std::uint32_t, std::uint32_t>;
    table[kScriptValueSInt64] = &ConvertingReadArrayCommand<std::uint64_t, std::int64_t>;
    table[kScriptValueUInt64] = &ConvertingReadArrayCommand<std::uint64_t, std::uint64_t>;
    table[kScriptValueFloat] = &ConvertingReadArrayCommand<float, float>;
    table[kScriptValueDouble] = &ConvertingReadArrayCommand<double, double>;
    table[kScriptValueString] = &ConvertingReadArrayCommand<TempString, TempString>;
    table[kScriptValueVector3] = &ConvertingReadArrayCommand<Vector3f, Vector3f>;
    table[kScriptValueVector2] = &ConvertingReadArrayCommand<Vector2f, Vector2f>;
    table[kScriptValueVector4] = &ConvertingReadArrayCommand<Vector4f, Vector4f>;
    table[kScriptValueRect] = &ConvertingReadArrayCommand<Rectf, Rectf>;
    table[kScriptValueQuaternion] = &ConvertingReadArrayCommand<Quaternionf, Quaternionf>;
    table[kScriptValueMatrix4x4] = &ConvertingReadArrayCommand<Matrix4x4f, Matrix4x4f>;
    table[kScriptValueBounds] = &ConvertingReadArrayCommand<AABB, AABB>;
    table[kScriptValueColor] = &ConvertingReadArrayCommand<ColorRGBAf, ColorRGBAf>;
    table[kScriptValueColor32] = &ConvertingReadArrayCommand<ColorRGBA32, ColorRGBA32>;
    table[kScriptValueLayerMask] = &ConvertingReadArrayCommand<std::uint32_t, std::uint32_t>;
    table[kScriptValueAnimationCurve] =
        &ConvertingReadArrayCommand<AnimationCurve, AnimationCurve>;
    table[kScriptValueGradient] = &ConvertingReadArrayCommand<Gradient, Gradient>;
    table[kScriptValueRectOffset] = &ConvertingReadArrayCommand<RectOffset, RectOffset>;
    table[kScriptValueGUIStyle] = &ConvertingReadArrayCommand<GUIStyle, GUIStyle>;
    table[kScriptValueObjectReference] =
        &ConvertingReadArrayCommand<ScriptReferenceElement, ScriptReferenceElement>;
    return table;
}
} // namespace

const std::array<ScriptCommandFunction, kScriptValueKindCount>
    ConvertingReadKind::kFieldCommands = MakeConvertingFieldCommands();
const std::array<ScriptCommandFunction, kScriptValueKindCount>
    ConvertingReadKind::kArrayCommands = MakeConvertingArrayCommands();

void ConvertingReadKind::NestedCommand(const ScriptFieldCommandData& data,
                                       ScriptCommandContext& context)
{
    const ScriptCommandRange range = TakeNestedCommands(data, context);
    // Created first: a null class field absent from the data still ends up
    // holding a constructed instance.
    const ScriptTransferTarget nested = context.target.base != nullptr
                                            ? ResolveNestedScriptTarget(data, context.target)
                                            : ScriptTransferTarget{};
    ConvertingReader& reader = ScriptConvertingReader(data, context);
    if (reader.ConvertingReadField(data.name, data.className, nullptr, kFieldAcceptAnyType) ==
        kFieldNotStored)
        return;
    if (nested.base != nullptr && range.begin != nullptr)
        RunNestedCommands(range, context, nested);
    reader.ConvertingReadEndField();
}

void ConvertingReadKind::ArrayWrapper(const ScriptFieldCommandData& data,
                                      ScriptCommandContext& context)
{
    ScriptArrayAccessor accessor;
    accessor.Init(context.target, data.field);
    ScriptArraySlot slot = context.target.base != nullptr ? accessor.Get() : ScriptArraySlot();
    ScriptCommandContext elements = context;
    elements.slot = &slot;
    data.elementCommand(data, elements);
    // A null list field reads into a new constructed list, stored here.
    if (slot.length != -1)
        accessor.Set(slot);
}

void ConvertingReadKind::NestedElementCommand(const ScriptFieldCommandData& data,
                                              ScriptCommandContext& context)
{
    const ScriptCommandRange range = TakeNestedCommands(data, context);
    ConvertingReader& reader = ScriptConvertingReader(data, context);
    const char* elementType = data.elementClassName != nullptr ? data.elementClassName
                                                               : "Generic Mono";
    if (reader.ConvertingReadField(data.name, elementType, nullptr, kFieldAcceptAnyType) ==
        kFieldNotStored)
        return;
    ScriptArraySlot& slot = *context.slot;
    const bool isStruct = data.commandTypeCode == kScriptingTypeValueType;
    std::int32_t size = slot.length > 0 ? slot.length : 0;
    if (reader.ConvertingReadBeginArray("Array", "Array", size))
    {
        // An equal length keeps the array and its elements.
        ResizeScriptArraySlot(slot, data.commandClass, size);
        for (std::int32_t i = 0; i < slot.length && !reader.GetWindow().IsOutOfBounds(); ++i)
        {
            if (reader.ConvertingReadField("data", elementType, nullptr, kFieldAcceptAnyType) ==
                kFieldNotStored)
                continue;
            const ScriptTransferTarget element =
                GetScriptArrayElementTarget(slot, i, data.commandClass, isStruct);
            if (element.base != nullptr && range.begin != nullptr)
                RunNestedCommands(range, context, element);
            reader.ConvertingReadEndField();
        }
        reader.ConvertingReadEndArray();
    }
    reader.ConvertingReadEndField();
}

void ConvertingReadKind::Callback(const ScriptFieldCommandData& data, ScriptCommandContext& context)
{
    if (data.afterDeserialize != 0)
        InvokeScriptSerializationCallback(data, context);
}

template struct ScriptCommandBuilder<ConvertingReadKind>;

// [SECTION] Entries ----------------------------------------------------------------------

void TransferScriptFields(ConvertingReader& reader, ScriptingObjectPtr instance,
                          ScriptingClassPtr klass, ScriptCache* cache)
{
    TransferScriptFieldsOfKind<ConvertingReadKind>(reader, instance, klass, cache);
}

void BuildConvertingReadCommands(const ScriptCommandBuildState& state,
                                 ScriptSerializationCommandList& list, bool isRecursive)
{
    ScriptCommandBuilder<ConvertingReadKind>::Build(state, list, isRecursive);
}
