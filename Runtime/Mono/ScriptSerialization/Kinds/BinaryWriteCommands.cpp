/*
 * Writes the serialized fields of a managed object to a BinaryWriter, in the layout that the
 * binary readers' commands take back. The builder picks a command for each field out of the two
 * tables on BinaryWriteKind, and running the list calls them in order with a shared context that
 * holds the writer and the target object. A field command fetches its value from the target at the
 * field's offset. An array goes through ArrayWrapper first, which puts the managed array in the
 * context's slot and then calls the element command that reads it from there. The stream carries
 * no field names or sizes, so order, widths and alignment here must stay equal to those of the
 * readers.
 */
#include "Runtime/Mono/ScriptSerialization/Kinds/BinaryWriteCommands.h"

#include "Runtime/Base/Math/Color/Gradient.h"
#include "Runtime/Base/Math/Curves/AnimationCurve.h"
#include "Runtime/Base/Strings/TempString.h"
#include "Runtime/Core/Transfer/Kinds/BinaryWriter.h"
#include "Runtime/Core/Transfer/TransferMath.h"
#include "Runtime/Mono/ScriptSerialization/Internal/BinaryWriteKind.h"
#include "Runtime/Mono/ScriptSerialization/ScriptCommandBuilder.inl"
#include "Runtime/Mono/ScriptSerialization/Values/EngineValueMarshalling.h"
#include "Runtime/Mono/ScriptSerialization/Values/GUIStyleRecord.h"
#include "Runtime/Mono/ScriptSerialization/Values/ScriptArrayBuffer.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"

#include <array>
#include <cstring>
#include <string>

namespace
{
// The commands are reached through BinaryWriteKind, whose Transfer is BinaryWriter, so this typed
// access matches the transfer given to TransferScriptFields.
BinaryWriter& ScriptFieldWriter(const ScriptCommandContext& context)
{
    return context.GetTransfer<BinaryWriter>();
}

// Copies the field's bytes out instead of casting the address, so T needs the exact size and
// representation of the managed field. For object and string fields the result is the pointer
// itself, not a copy of what it refers to.
template <class T>
T ReadScriptField(const ScriptFieldCommandData& data, const ScriptCommandContext& context)
{
    T value;
    std::memcpy(&value, context.target.FieldAddress(data.offset), sizeof(value));
    return value;
}

// Length, UTF-8 bytes up to the first zero byte, alignment; null is "".
void WriteScriptStringBytes(BinaryWriter& writer, const char* text, std::size_t length)
{
    BufferedFileWriter& window = writer.GetWindow();
    // The length is stored as a 4-byte count of bytes, not of characters. "abc" gives the number
    // 3, three bytes and then the alignment padding; an empty string gives the number 0 and no
    // bytes.
    const auto stored = static_cast<std::int32_t>(length);
    window.Write(&stored, sizeof(stored));
    if (length != 0)
        window.Write(text, length);
    // Each string aligns on its own, also inside an array, because the reader aligns after every
    // string it reads.
    window.Align();
}

void WriteScriptString(BinaryWriter& writer, ScriptingStringPtr string)
{
    // Measuring with strlen instead of size() makes the cut at a zero byte: a managed string of
    // "ab", a zero and "cd" has size 5 but is stored with length 2. The reader cuts at the same
    // place when it makes its managed string.
    const std::string text = ScriptingStringToUTF8(string);
    WriteScriptStringBytes(writer, text.c_str(), std::strlen(text.c_str()));
}

// Single fields -----------------------------------------------------------------------

// Values and value structs: their bytes as they are in memory.
template <std::size_t Size, bool AlignAfter>
void WriteScriptFieldBytes(const ScriptFieldCommandData& data, ScriptCommandContext& context)
{
    BufferedFileWriter& window = ScriptFieldWriter(context).GetWindow();
    // Size must equal the width the reader uses for the same value kind. One byte too many or too
    // few here would shift every later field of the object.
    window.Write(context.target.FieldAddress(data.offset), Size);
    // The tables pass true for the 1- and 2-byte kinds, matching the reader's Align after values
    // smaller than 4 bytes.
    if constexpr (AlignAfter)
        window.Align();
}

// Stored column by column, written row by row.
void WriteScriptMatrixField(const ScriptFieldCommandData& data, ScriptCommandContext& context)
{
    // Copying the field's memory straight to the window would store columns where the reader
    // expects rows, so the matrix goes through its own transfer.
    Matrix4x4f matrix = ReadScriptField<Matrix4x4f>(data, context);
    ScriptFieldWriter(context).Transfer(matrix, data.name);
}

void WriteScriptStringField(const ScriptFieldCommandData& data, ScriptCommandContext& context)
{
    WriteScriptString(ScriptFieldWriter(context),
                      ReadScriptField<ScriptingStringPtr>(data, context));
}

// A null field is written as a new constructed object's value; that object
// is not stored.
template <class T>
void WriteScriptEngineValueField(const ScriptFieldCommandData& data, ScriptCommandContext& context)
{
    T value;
    ScriptingObjectPtr object = ReadScriptField<ScriptingObjectPtr>(data, context);
    // The conversion gets the address of the local pointer. An object it creates for a null field
    // therefore ends up in this local, and the managed field stays null; the reader's counterpart
    // does store the object back.
    ManagedToEngineValue(data.klass, &object, value);
    ScriptFieldWriter(context).Transfer(value, data.name);
}

void WriteScriptObjectReferenceField(const ScriptFieldCommandData& data,
                                     ScriptCommandContext& context)
{
    // A managed pointer means nothing outside this process, so the wrapper is reduced to its
    // instance ID and TransferPPtr writes the reference in the stream's form.
    InstanceID instanceID =
        GetInstanceIDFromScriptingWrapper(ReadScriptField<ScriptingObjectPtr>(data, context));
    ScriptFieldWriter(context).TransferPPtr(instanceID);
}

// Arrays: the element count, then the elements from a native buffer --------------------

std::int32_t WriteScriptArrayCount(BinaryWriter& writer, const ScriptArraySlot& slot)
{
    // A slot without an array can have length -1. Written as it is, the reader would take it as
    // the unsigned count 4294967295; clamping stores 0 instead.
    const std::int32_t count = slot.length > 0 ? slot.length : 0;
    writer.GetWindow().Write(&count, sizeof(count));
    return count;
}

// Elements kept as their bytes; 1- and 2-byte elements align once after the
// last.
template <class T>
void WriteScriptPlainArray(const ScriptFieldCommandData&, ScriptCommandContext& context)
{
    ScriptArrayBuffer<T> buffer;
    buffer.FromManagedArray(*context.slot);
    BinaryWriter& writer = ScriptFieldWriter(context);
    // The count comes before the elements because the reader sizes its buffer from it. Three
    // 2-byte elements give 4 bytes of count, 6 bytes of data in one write, then one Align.
    const std::int32_t count = WriteScriptArrayCount(writer, *context.slot);
    BufferedFileWriter& window = writer.GetWindow();
    if (count != 0)
        window.Write(buffer.data(), sizeof(T) * buffer.size());
    // Runs for an empty array too, as the reader's Align does not depend on the count either.
    if constexpr (sizeof(T) < 4)
        window.Align();
}

// Matrices, engine values: each through its own writer.
template <class T>
void WriteScriptTransferredArray(const ScriptFieldCommandData& data, ScriptCommandContext& context)
{
    ScriptArrayBuffer<T> buffer;
    buffer.FromManagedArray(*context.slot);
    BinaryWriter& writer = ScriptFieldWriter(context);
    WriteScriptArrayCount(writer, *context.slot);
    // Engine values can differ in stored size from one element to the next, so they cannot be
    // copied as one block like the plain arrays.
    for (T& element : buffer)
        writer.Transfer(element, data.name);
}

void WriteScriptStringArray(const ScriptFieldCommandData&, ScriptCommandContext& context)
{
    ScriptArrayBuffer<TempString> buffer;
    buffer.FromManagedArray(*context.slot);
    BinaryWriter& writer = ScriptFieldWriter(context);
    WriteScriptArrayCount(writer, *context.slot);
    // The elements align one by one, which leaves nothing to align after the loop.
    for (const TempString& element : buffer)
        WriteScriptStringBytes(writer, element.c_str(), element.size());
}

void WriteScriptObjectReferenceArray(const ScriptFieldCommandData& data,
                                     ScriptCommandContext& context)
{
    BinaryWriter& writer = ScriptFieldWriter(context);
    // The elements reach the writer as instance IDs, converted from the managed array before the
    // count is written.
    ScriptArrayBuffer<ScriptReferenceElement> buffer(data.commandClass, writer.GetFlags());
    buffer.FromManagedArray(*context.slot);
    WriteScriptArrayCount(writer, *context.slot);
    for (ScriptReferenceElement& element : buffer)
        writer.TransferPPtr(element.instanceID);
}

constexpr std::array<ScriptCommandFunction, kScriptValueKindCount> MakeBinaryWriteFieldCommands()
{
    // The braces set every entry to null, so a value kind with no line below, such as
    // kScriptValueNone, has no command. A new kind needs a line here, in the array table and in
    // both tables of the readers.
    std::array<ScriptCommandFunction, kScriptValueKindCount> table{};
    // Signed and unsigned kinds share a command, since copying bytes depends on the width alone.
    table[kScriptValueUInt8] = &WriteScriptFieldBytes<1, true>;
    table[kScriptValueSInt8] = &WriteScriptFieldBytes<1, true>;
    table[kScriptValueSInt16] = &WriteScriptFieldBytes<2, true>;
    table[kScriptValueUInt16] = &WriteScriptFieldBytes<2, true>;
    table[kScriptValueSInt32] = &WriteScriptFieldBytes<4, false>;
    table[kScriptValueUInt32] = &WriteScriptFieldBytes<4, false>;
    table[kScriptValueSInt64] = &WriteScriptFieldBytes<8, false>;
    table[kScriptValueUInt64] = &WriteScriptFieldBytes<8, false>;
    table[kScriptValueFloat] = &WriteScriptFieldBytes<4, false>;
    table[kScriptValueDouble] = &WriteScriptFieldBytes<8, false>;
    table[kScriptValueString] = &WriteScriptStringField;
    // Three 4-byte floats make 12 bytes; the other float structs follow the same sum, up to 24 for
    // the six floats of a bounds value.
    table[kScriptValueVector3] = &WriteScriptFieldBytes<12, false>;
    table[kScriptValueVector2] = &WriteScriptFieldBytes<8, false>;
    table[kScriptValueVector4] = &WriteScriptFieldBytes<16, false>;
    table[kScriptValueRect] = &WriteScriptFieldBytes<16, false>;
    table[kScriptValueQuaternion] = &WriteScriptFieldBytes<16, false>;
    table[kScriptValueMatrix4x4] = &WriteScriptMatrixField;
    // Centre, then extents.
    table[kScriptValueBounds] = &WriteScriptFieldBytes<24, false>;
    table[kScriptValueColor] = &WriteScriptFieldBytes<16, false>;
    // Four one-byte channels, 4 bytes in all, so no Align is needed, unlike a single byte field.
    table[kScriptValueColor32] = &WriteScriptFieldBytes<4, false>;
    table[kScriptValueLayerMask] = &WriteScriptFieldBytes<4, false>;
    table[kScriptValueAnimationCurve] = &WriteScriptEngineValueField<AnimationCurve>;
    table[kScriptValueGradient] = &WriteScriptEngineValueField<Gradient>;
    table[kScriptValueRectOffset] = &WriteScriptEngineValueField<RectOffset>;
    table[kScriptValueGUIStyle] = &WriteScriptEngineValueField<GUIStyle>;
    table[kScriptValueObjectReference] = &WriteScriptObjectReferenceField;
    return table;
}

// The element type sets both the stride in the buffer and whether the array ends with an Align, so
// it must have the same size as the type in the readers' array table.
constexpr std::array<ScriptCommandFunction, kScriptValueKindCount> MakeBinaryWriteArrayCommands()
{
    std::array<ScriptCommandFunction, kScriptValueKindCount> table{};
    table[kScriptValueUInt8] = &WriteScriptPlainArray<std::uint8_t>;
    table[kScriptValueSInt8] = &WriteScriptPlainArray<std::uint8_t>;
    table[kScriptValueSInt16] = &WriteScriptPlainArray<std::uint16_t>;
    table[kScriptValueUInt16] = &WriteScriptPlainArray<std::uint16_t>;
    table[kScriptValueSInt32] = &WriteScriptPlainArray<std::uint32_t>;
    table[kScriptValueUInt32] = &WriteScriptPlainArray<std::uint32_t>;
    table[kScriptValueSInt64] = &WriteScriptPlainArray<std::uint64_t>;
    table[kScriptValueUInt64] = &WriteScriptPlainArray<std::uint64_t>;
    table[kScriptValueFloat] = &WriteScriptPlainArray<float>;
    table[kScriptValueDouble] = &WriteScriptPlainArray<double>;
    table[kScriptValueString] = &WriteScriptStringArray;
    table[kScriptValueVector3] = &WriteScriptPlainArray<Vector3f>;
    table[kScriptValueVector2] = &WriteScriptPlainArray<Vector2f>;
    table[kScriptValueVector4] = &WriteScriptPlainArray<Vector4f>;
    table[kScriptValueRect] = &WriteScriptPlainArray<Rectf>;
    table[kScriptValueQuaternion] = &WriteScriptPlainArray<Quaternionf>;
    table[kScriptValueMatrix4x4] = &WriteScriptTransferredArray<Matrix4x4f>;
    table[kScriptValueBounds] = &WriteScriptPlainArray<AABB>;
    table[kScriptValueColor] = &WriteScriptPlainArray<ColorRGBAf>;
    table[kScriptValueColor32] = &WriteScriptPlainArray<ColorRGBA32>;
    table[kScriptValueLayerMask] = &WriteScriptPlainArray<std::uint32_t>;
    table[kScriptValueAnimationCurve] = &WriteScriptTransferredArray<AnimationCurve>;
    table[kScriptValueGradient] = &WriteScriptTransferredArray<Gradient>;
    table[kScriptValueRectOffset] = &WriteScriptTransferredArray<RectOffset>;
    table[kScriptValueGUIStyle] = &WriteScriptTransferredArray<GUIStyle>;
    table[kScriptValueObjectReference] = &WriteScriptObjectReferenceArray;
    return table;
}

} // namespace

const std::array<ScriptCommandFunction, kScriptValueKindCount> BinaryWriteKind::kFieldCommands =
    MakeBinaryWriteFieldCommands();
const std::array<ScriptCommandFunction, kScriptValueKindCount> BinaryWriteKind::kArrayCommands =
    MakeBinaryWriteArrayCommands();

void BinaryWriteKind::NestedCommand(const ScriptFieldCommandData& data,
                                    ScriptCommandContext& context)
{
    // The sub-commands are taken before the target is resolved, so this step does not depend on
    // whether there is an object to run them on.
    const ScriptCommandRange range = TakeNestedCommands(data, context);
    const ScriptTransferTarget nested = ResolveNestedScriptTarget(data, context.target);
    if (nested.base != nullptr)
        RunNestedCommands(range, context, nested);
}

void BinaryWriteKind::ArrayWrapper(const ScriptFieldCommandData& data,
                                   ScriptCommandContext& context)
{
    ScriptArrayAccessor accessor;
    accessor.Init(context.target, data.field);
    ScriptArraySlot slot = context.target.base != nullptr ? accessor.Get() : ScriptArraySlot();
    if (slot.array == nullptr)
    {
        slot.array = ScriptingArrayNew(accessor.ElementClass(), 0);
        slot.length = 0;
    }
    // The slot is a local of this call, so its address goes into a copy of the context. The
    // caller's context is not left pointing at it after the return.
    ScriptCommandContext elements = context;
    elements.slot = &slot;
    data.elementCommand(data, elements);
}

void BinaryWriteKind::NestedElementCommand(const ScriptFieldCommandData& data,
                                           ScriptCommandContext& context)
{
    const ScriptCommandRange range = TakeNestedCommands(data, context);
    const ScriptArraySlot& slot = *context.slot;
    const std::int32_t count = WriteScriptArrayCount(ScriptFieldWriter(context), slot);
    ScriptingClassPtr elementClass = data.commandClass;
    const bool isStruct = data.commandTypeCode == kScriptingTypeValueType;
    // Structs lie inside the array at their full size, while class elements are pointers. A
    // 12-byte struct puts element 2 at byte 24 of the data; class elements are 8 bytes apart on a
    // 64-bit platform.
    const auto elementSize =
        static_cast<std::size_t>(isStruct ? ScriptingClassValueSize(elementClass)
                                          : std::int32_t(sizeof(ScriptingObjectPtr)));
    for (std::int32_t i = 0; i < count; ++i)
    {
        void* address = ScriptingArrayElementAddress(slot.array, i, elementSize);
        if (isStruct)
        {
            // The false flag says that the base is the value's storage within the array, not an
            // object. The class branch below passes true with the object pointer.
            RunNestedCommands(range, context, ScriptTransferTarget{false, address, elementClass});
            continue;
        }
        ScriptingObjectPtr element = nullptr;
        std::memcpy(&element, address, sizeof(element));
        // The count already includes this element and the stream cannot mark it as null, so an
        // instance is made to give the sub-commands fields to write. Writing can therefore change
        // the managed array.
        if (element == nullptr)
        {
            element = ScriptingObjectNew(elementClass);
            ScriptingRunDefaultConstructor(element);
            ScriptingArraySetElementObject(slot.array, i, element);
        }
        if (element != nullptr)
            RunNestedCommands(range, context, ScriptTransferTarget{true, element, elementClass});
    }
}

void BinaryWriteKind::Callback(const ScriptFieldCommandData& data, ScriptCommandContext& context)
{
    // Callback commands run at their place in the list, so the fields written after this one show
    // what the managed method changed.
    if (data.beforeSerialize != 0)
        InvokeScriptSerializationCallback(data, context);
}

// Instantiates the builder from ScriptCommandBuilder.inl for this kind here, as the readers'
// source does for its own kinds.
template struct ScriptCommandBuilder<BinaryWriteKind>;

// The overload is chosen by the transfer's static type, which fixes the kind, and with it the
// command tables, at compile time.
void TransferScriptFields(BinaryWriter& writer, ScriptingObjectPtr instance,
                          ScriptingClassPtr klass, ScriptCache* cache)
{
    TransferScriptFieldsOfKind<BinaryWriteKind>(writer, instance, klass, cache);
}

// Takes no writer, so the list it fills is not tied to one stream or one instance.
void BuildBinaryWriteCommands(const ScriptCommandBuildState& state,
                              ScriptSerializationCommandList& list, bool isRecursive)
{
    ScriptCommandBuilder<BinaryWriteKind>::Build(state, list, isRecursive);
}
