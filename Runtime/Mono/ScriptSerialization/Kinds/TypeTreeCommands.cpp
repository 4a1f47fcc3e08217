// Kind D. Each dispatch outcome has one describer that adds its node (name,
// type name, children, byte size, version) and closes it; the field and
// array commands around it add the align marks, which differ between a
// single field and an array element. Leaf and value-struct fields pass the
// field's address, so the generator records their offsets inside the
// instance; strings, engine classes, references and arrays pass none.
//
// [SECTION] Node helpers
// [SECTION] Describers
// [SECTION] Field and array commands
// [SECTION] Structural commands and entries
#include "Runtime/Mono/ScriptSerialization/Kinds/TypeTreeCommands.h"

#include "Runtime/Core/Transfer/Kinds/TypeTreeGenerator.h"
#include "Runtime/Core/Transfer/TransferMath.h"
#include "Runtime/Mono/ScriptSerialization/Internal/TypeTreeKind.h"
#include "Runtime/Mono/ScriptSerialization/ScriptCommandBuilder.inl"
#include "Runtime/Mono/ScriptSerialization/Values/GUIStyleRecord.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>

namespace
{
// [SECTION] Node helpers -----------------------------------------------------------------

typedef void (*ScriptNodeDescriber)(TypeTreeGenerator& generator, const char* name,
                                    const std::uint8_t* address, std::uint32_t metaFlags,
                                    ScriptingClassPtr klass);

// Commands of this kind are started by TransferScriptFields with a TypeTreeGenerator, so the
// context's transfer can be taken as one.
TypeTreeGenerator& ScriptTreeGenerator(const ScriptCommandContext& context)
{
    return context.GetTransfer<TypeTreeGenerator>();
}

// The field's address in a target with a base; none otherwise (the element
// of an array, or the fields of its element class, are described without
// data).
const std::uint8_t* ScriptFieldAddressOrNull(const ScriptFieldCommandData& data,
                                             const ScriptCommandContext& context)
{
    // Tested first because an offset added to a null base would look like a real address and the
    // node would record a meaningless offset.
    if (context.target.base == nullptr)
        return nullptr;
    return static_cast<const std::uint8_t*>(context.target.FieldAddress(data.offset));
}

// Keeps "no address" intact for members: with a null base, offset 12 gives null and not address
// 12.
const std::uint8_t* ScriptMemberAddress(const std::uint8_t* base, std::size_t offset)
{
    return base != nullptr ? base + offset : nullptr;
}

// The current node's byte size is sizeof(T); then it is closed.
template <class T> void EndScriptSizedNode(TypeTreeGenerator& generator)
{
    // The value is passed for its type and size; its zero content does not matter to the tree.
    T sized{};
    generator.TransferBasicData(sized);
    generator.TypeTreeEndNode();
}

// Opens and closes a node in one call, so it suits leaves alone. Children could not be added
// afterwards, because the node is no longer the current one.
template <class T>
void AddScriptSizedNode(TypeTreeGenerator& generator, const char* name, const char* type,
                        const void* address, std::uint32_t metaFlags)
{
    generator.TypeTreeAddNode(name, type, address, metaFlags);
    EndScriptSizedNode<T>(generator);
}

// Adds consecutive floats, so the names must be listed in memory order. With a base and the names
// x, y, z the nodes get offsets 0, 4 and 8; with a null base all of them get null.
void AddScriptFloatNodes(TypeTreeGenerator& generator, const std::uint8_t* base,
                         std::initializer_list<const char*> names,
                         std::uint32_t metaFlags = kMetaFlagNone)
{
    std::size_t offset = 0;
    for (const char* name : names)
    {
        AddScriptSizedNode<float>(generator, name, "float", ScriptMemberAddress(base, offset),
                                  metaFlags);
        offset += sizeof(float);
    }
}

// [SECTION] Describers -------------------------------------------------------------------

template <class T>
void DescribeScriptLeafNode(TypeTreeGenerator& generator, const char* name,
                            const std::uint8_t* address, std::uint32_t metaFlags,
                            ScriptingClassPtr)
{
    // The type name comes from the engine's traits for T, so a script number is named like the
    // same number in an engine class.
    AddScriptSizedNode<T>(generator, name, SerializeTraits<T>::GetTypeString(), address,
                          metaFlags);
}

// Fits the string node to the describers' common signature. The address is ignored because the
// field holds a reference to the string, not its characters.
void DescribeScriptStringField(TypeTreeGenerator& generator, const char* name,
                               const std::uint8_t*, std::uint32_t metaFlags, ScriptingClassPtr)
{
    DescribeScriptStringNode(generator, name, metaFlags);
}

// Vector2f, Vector3f, Vector4f, Quaternionf: compact float structs.
template <int Count>
void DescribeScriptCompactVector(TypeTreeGenerator& generator, const char* type,
                                 const char* name, const std::uint8_t* address,
                                 std::uint32_t metaFlags)
{
    // The compact flag is added to the field's own flags and goes on the struct node; the float
    // nodes below carry none. The struct and its first float share one address.
    generator.TypeTreeAddNode(name, type, address, metaFlags | kMetaFlagCompactValue);
    // Any count other than 2 or 3 takes the four-float branch, so a new count needs a branch of
    // its own.
    if constexpr (Count == 2)
        AddScriptFloatNodes(generator, address, {"x", "y"});
    else if constexpr (Count == 3)
        AddScriptFloatNodes(generator, address, {"x", "y", "z"});
    else
        AddScriptFloatNodes(generator, address, {"x", "y", "z", "w"});
    generator.TypeTreeEndNode();
}

// The table's signature has no room for a type name or a count, so each vector type has a small
// adapter that fixes both.
void DescribeScriptVector2(TypeTreeGenerator& generator, const char* name,
                           const std::uint8_t* address, std::uint32_t metaFlags, ScriptingClassPtr)
{
    DescribeScriptCompactVector<2>(generator, "Vector2f", name, address, metaFlags);
}

void DescribeScriptVector3(TypeTreeGenerator& generator, const char* name,
                           const std::uint8_t* address, std::uint32_t metaFlags, ScriptingClassPtr)
{
    DescribeScriptCompactVector<3>(generator, "Vector3f", name, address, metaFlags);
}

void DescribeScriptVector4(TypeTreeGenerator& generator, const char* name,
                           const std::uint8_t* address, std::uint32_t metaFlags, ScriptingClassPtr)
{
    DescribeScriptCompactVector<4>(generator, "Vector4f", name, address, metaFlags);
}

// Has the same four floats as Vector4f, so the type name alone tells the two apart in the tree.
void DescribeScriptQuaternion(TypeTreeGenerator& generator, const char* name,
                              const std::uint8_t* address, std::uint32_t metaFlags,
                              ScriptingClassPtr)
{
    DescribeScriptCompactVector<4>(generator, "Quaternionf", name, address, metaFlags);
}

void DescribeScriptRect(TypeTreeGenerator& generator, const char* name,
                        const std::uint8_t* address, std::uint32_t metaFlags, ScriptingClassPtr)
{
    generator.TypeTreeAddNode(name, "Rectf", address, metaFlags);
    // The version goes to the node that is open now, so this call has to stand between adding the
    // Rectf node and closing it. Made before the AddNode call, it would mark the parent.
    generator.TypeTreeSetVersion(2);
    AddScriptFloatNodes(generator, address, {"x", "y", "width", "height"});
    generator.TypeTreeEndNode();
}

// Kept column by column: element (row, column) lies at row + column x 4.
void DescribeScriptMatrix(TypeTreeGenerator& generator, const char* name,
                          const std::uint8_t* address, std::uint32_t metaFlags, ScriptingClassPtr)
{
    static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11",
                                           "e12", "e13", "e20", "e21", "e22", "e23",
                                           "e30", "e31", "e32", "e33"};
    generator.TypeTreeAddNode(name, "Matrix4x4f", address, metaFlags);
    // Nodes are added row by row although memory runs by column. For row 1, column 2 the name is
    // entry 1 x 4 + 2 = 6, "e12", and the address is (1 + 2 x 4) x 4 = 36 bytes from the start.
    // Swapping the loops would change the order of the nodes, and with it the stored layout.
    for (std::size_t row = 0; row < 4; ++row)
    {
        for (std::size_t column = 0; column < 4; ++column)
            AddScriptSizedNode<float>(generator, kNames[row * 4 + column], "float",
                                      ScriptMemberAddress(address, (row + column * 4) * 4),
                                      kMetaFlagNone);
    }
    generator.TypeTreeEndNode();
}

void DescribeScriptBounds(TypeTreeGenerator& generator, const char* name,
                          const std::uint8_t* address, std::uint32_t metaFlags, ScriptingClassPtr)
{
    generator.TypeTreeAddNode(name, "AABB", address, metaFlags);
    // The centre takes the first 12 bytes (three floats) and the extent starts right after them.
    // Both get the compact flag from the vector helper, though the AABB node itself does not.
    DescribeScriptCompactVector<3>(generator, "Vector3f", "m_Center", address, kMetaFlagNone);
    DescribeScriptCompactVector<3>(generator, "Vector3f", "m_Extent",
                                   ScriptMemberAddress(address, 12), kMetaFlagNone);
    generator.TypeTreeEndNode();
}

void DescribeScriptColor(TypeTreeGenerator& generator, const char* name,
                         const std::uint8_t* address, std::uint32_t metaFlags, ScriptingClassPtr)
{
    generator.TypeTreeAddNode(name, "ColorRGBA", address, metaFlags | kMetaFlagCompactValue);
    // The four channels lie at offsets 0, 4, 8 and 12. They are marked not editable one by one,
    // while the field's own flags stay on the colour node.
    AddScriptFloatNodes(generator, address, {"r", "g", "b", "a"}, kMetaFlagNotEditable);
    generator.TypeTreeEndNode();
}

// Color32 and LayerMask: one unsigned int under a node of version 2.
void DescribeScriptPackedWord(TypeTreeGenerator& generator, const char* type, const char* name,
                              const char* wordName, const std::uint8_t* address,
                              std::uint32_t metaFlags, std::uint32_t wordMetaFlags)
{
    generator.TypeTreeAddNode(name, type, address, metaFlags);
    // Set while the outer node is open, so the version belongs to it and not to the word. Both
    // nodes share one address, as the word is the whole content of the struct.
    generator.TypeTreeSetVersion(2);
    AddScriptSizedNode<std::uint32_t>(generator, wordName, "unsigned int", address, wordMetaFlags);
    generator.TypeTreeEndNode();
}

// Uses the same type name as the float colour. What separates them in the tree is version 2 and
// the single "rgba" word in place of four floats.
void DescribeScriptColor32(TypeTreeGenerator& generator, const char* name,
                           const std::uint8_t* address, std::uint32_t metaFlags, ScriptingClassPtr)
{
    DescribeScriptPackedWord(generator, "ColorRGBA", name, "rgba", address, metaFlags,
                             kMetaFlagNotEditable);
}

// The word carries the layer mask flag in addition to being not editable; the field's own flags
// stay on the BitField node.
void DescribeScriptLayerMask(TypeTreeGenerator& generator, const char* name,
                             const std::uint8_t* address, std::uint32_t metaFlags,
                             ScriptingClassPtr)
{
    DescribeScriptPackedWord(generator, "BitField", name, "m_Bits", address, metaFlags,
                             kMetaFlagLayerMaskBits | kMetaFlagNotEditable);
}

// The style as script fields describe it: the record's serialized order,
// its colours and content offset flagged as compact values the way script
// colours and vectors are, an align mark after the name.
void DescribeScriptGUIStyle(TypeTreeGenerator& generator, const char* name,
                            const std::uint8_t*, std::uint32_t metaFlags, ScriptingClassPtr)
{
    // These names and their order are part of the stored layout, so reordering them changes the
    // tree.
    static const char* const kStates[8] = {"m_Normal",   "m_Hover",    "m_Active",
                                           "m_Focused",  "m_OnNormal", "m_OnHover",
                                           "m_OnActive", "m_OnFocused"};
    static const char* const kOffsets[4] = {"m_Border", "m_Margin", "m_Padding", "m_Overflow"};
    // One empty ID serves all nine references below, since only the shape of a reference is
    // described. The addresses passed in this function are null as well: the style is a separate
    // managed object, not data inside the field.
    InstanceID reference = kInstanceIDNone;
    generator.TypeTreeAddNode(name, "GUIStyle", nullptr, metaFlags);
    DescribeScriptStringNode(generator, "m_Name", kMetaFlagNone);
    // The string node has already made an align mark before closing. This one comes after m_Name
    // is closed, so it is a further mark on the style's own level.
    generator.TypeTreeAlign();
    for (const char* state : kStates)
    {
        // Each state is a node with two children, the background reference and the text colour.
        // The two EndNode calls in the loop close the background first and the state last.
        generator.TypeTreeAddNode(state, "GUIStyleState", nullptr, kMetaFlagNone);
        generator.TypeTreeAddNode("m_Background", "PPtr<Texture2D>", nullptr, kMetaFlagNone);
        generator.TransferPPtr(reference);
        generator.TypeTreeEndNode();
        DescribeScriptColor(generator, "m_TextColor", nullptr, kMetaFlagNone, nullptr);
        generator.TypeTreeEndNode();
    }
    for (const char* offset : kOffsets)
    {
        // The default value describes its own layout, and the generator adds and closes the node
        // under the given name. No surrounding AddNode call is needed.
        RectOffset value;
        generator.Transfer(value, offset);
    }
    generator.TypeTreeAddNode("m_Font", "PPtr<Font>", nullptr, kMetaFlagNone);
    generator.TransferPPtr(reference);
    generator.TypeTreeEndNode();
    for (const char* field : {"m_FontSize", "m_FontStyle", "m_Alignment"})
        AddScriptSizedNode<std::int32_t>(generator, field, "int", nullptr, kMetaFlagNone);
    for (const char* field : {"m_WordWrap", "m_RichText"})
        AddScriptSizedNode<bool>(generator, field, "bool", nullptr, kMetaFlagNone);
    // The two bools end off a 4-byte boundary, so the mark comes once after the pair and not after
    // each of them. The stretch bools below are treated the same way.
    generator.TypeTreeAlign();
    for (const char* field : {"m_TextClipping", "m_ImagePosition"})
        AddScriptSizedNode<std::int32_t>(generator, field, "int", nullptr, kMetaFlagNone);
    // Going through the script vector describer is what gives the content offset its compact flag.
    DescribeScriptVector2(generator, "m_ContentOffset", nullptr, kMetaFlagNone, nullptr);
    for (const char* field : {"m_FixedWidth", "m_FixedHeight"})
        AddScriptSizedNode<float>(generator, field, "float", nullptr, kMetaFlagNone);
    for (const char* field : {"m_StretchWidth", "m_StretchHeight"})
        AddScriptSizedNode<bool>(generator, field, "bool", nullptr, kMetaFlagNone);
    generator.TypeTreeAlign();
    generator.TypeTreeEndNode();
}

// AnimationCurve, Gradient, RectOffset: the engine value's own layout,
// described from a default value.
template <class T>
void DescribeScriptEngineValue(TypeTreeGenerator& generator, const char* name,
                               const std::uint8_t*, std::uint32_t metaFlags, ScriptingClassPtr)
{
    // The managed object is not read, so a null curve or gradient gives the same nodes as a filled
    // one.
    T value;
    generator.Transfer(value, name, metaFlags);
}

void DescribeScriptObjectReference(TypeTreeGenerator& generator, const char* name,
                                   const std::uint8_t*, std::uint32_t metaFlags,
                                   ScriptingClassPtr klass)
{
    // Declared as a local of its own so that it is still alive while the generator uses the name
    // made with it.
    ScriptPPtrTypeName typeName;
    generator.TypeTreeAddNode(name, MakeScriptPPtrTypeName(typeName, klass), nullptr, metaFlags);
    // An empty ID is enough, because the node depends on the reference's class and not on the
    // object it points to.
    InstanceID instanceID = kInstanceIDNone;
    generator.TransferPPtr(instanceID);
    generator.TypeTreeEndNode();
}

// Pairs a describer with its align rule. The describer itself never applies the rule, because the
// same one serves a single field, which aligns, and an array element, which must stay packed
// against the next.
struct ScriptNodeRow
{
    ScriptNodeDescriber describe = nullptr;
    // A single field of 1 or 2 bytes aligns after its node.
    bool alignsAfterField = false;
};

// Kinds written without the second value keep false and get no mark after the field. The
// kScriptValueNone row keeps a null describer; it is not called, as both command tables hold null
// for that kind. A new kind needs a row here, or its commands would call a null pointer.
constexpr std::array<ScriptNodeRow, kScriptValueKindCount> MakeScriptNodeRows()
{
    std::array<ScriptNodeRow, kScriptValueKindCount> rows{};
    rows[kScriptValueUInt8] = {&DescribeScriptLeafNode<std::uint8_t>, true};
    rows[kScriptValueSInt8] = {&DescribeScriptLeafNode<std::int8_t>, true};
    rows[kScriptValueSInt16] = {&DescribeScriptLeafNode<std::int16_t>, true};
    rows[kScriptValueUInt16] = {&DescribeScriptLeafNode<std::uint16_t>, true};
    rows[kScriptValueSInt32] = {&DescribeScriptLeafNode<std::int32_t>};
    rows[kScriptValueUInt32] = {&DescribeScriptLeafNode<std::uint32_t>};
    rows[kScriptValueSInt64] = {&DescribeScriptLeafNode<std::int64_t>};
    rows[kScriptValueUInt64] = {&DescribeScriptLeafNode<std::uint64_t>};
    rows[kScriptValueFloat] = {&DescribeScriptLeafNode<float>};
    rows[kScriptValueDouble] = {&DescribeScriptLeafNode<double>};
    rows[kScriptValueString] = {&DescribeScriptStringField};
    rows[kScriptValueVector3] = {&DescribeScriptVector3};
    rows[kScriptValueVector2] = {&DescribeScriptVector2};
    rows[kScriptValueVector4] = {&DescribeScriptVector4};
    rows[kScriptValueRect] = {&DescribeScriptRect};
    rows[kScriptValueQuaternion] = {&DescribeScriptQuaternion};
    rows[kScriptValueMatrix4x4] = {&DescribeScriptMatrix};
    rows[kScriptValueBounds] = {&DescribeScriptBounds};
    rows[kScriptValueColor] = {&DescribeScriptColor};
    rows[kScriptValueColor32] = {&DescribeScriptColor32};
    rows[kScriptValueLayerMask] = {&DescribeScriptLayerMask};
    rows[kScriptValueAnimationCurve] = {&DescribeScriptEngineValue<AnimationCurve>};
    rows[kScriptValueGradient] = {&DescribeScriptEngineValue<Gradient>};
    rows[kScriptValueRectOffset] = {&DescribeScriptEngineValue<RectOffset>};
    rows[kScriptValueGUIStyle] = {&DescribeScriptGUIStyle};
    rows[kScriptValueObjectReference] = {&DescribeScriptObjectReference};
    return rows;
}
// Has to be constexpr: the commands below read alignsAfterField in "if constexpr".
constexpr std::array<ScriptNodeRow, kScriptValueKindCount> kScriptNodeRows = MakeScriptNodeRows();

// Which value kinds hold their own data in the field (so their node records
// the field's offset): numbers and value structs.
constexpr bool IsScriptInlineValueKind(ScriptValueKind kind)
{
    // Written as a list of exceptions, so a new kind counts as inline data unless it is added
    // here. Left out by mistake, a kind that holds a reference would have the pointer's offset
    // recorded as if the data lay there.
    return kind != kScriptValueString && kind != kScriptValueAnimationCurve &&
           kind != kScriptValueGradient && kind != kScriptValueRectOffset &&
           kind != kScriptValueGUIStyle && kind != kScriptValueObjectReference;
}

// [SECTION] Field and array commands ------------------------------------------------------

template <ScriptValueKind Kind>
void DescribeScriptField(const ScriptFieldCommandData& data, ScriptCommandContext& context)
{
    TypeTreeGenerator& generator = ScriptTreeGenerator(context);
    // Null has two sources here: a kind whose data lies outside the field, and a target without a
    // base. Either way the node is added the same, just without an offset.
    const std::uint8_t* address =
        IsScriptInlineValueKind(Kind) ? ScriptFieldAddressOrNull(data, context) : nullptr;
    kScriptNodeRows[Kind].describe(generator, data.name, address, data.metaFlags,
                                   data.commandClass);
    // Called after the describer has closed its node, so the mark falls behind the whole field. A
    // 2-byte short is followed by a mark, for example, while a 4-byte int needs none.
    if constexpr (kScriptNodeRows[Kind].alignsAfterField)
        generator.TypeTreeAlign();
}

// "vector" > "Array" > one "data" element. Byte elements align once after
// the elements (the mark inside "vector"); 1- and 2-byte arrays leave the
// stream unaligned, so "vector" aligns after itself.
template <ScriptValueKind Kind>
void DescribeScriptArray(const ScriptFieldCommandData& data, ScriptCommandContext& context)
{
    TypeTreeGenerator& generator = ScriptTreeGenerator(context);
    // The field's name and flags go on the outer node; the array and its element have fixed names
    // and no flags. An array of std::uint16_t gives vector, Array, data and one mark after the
    // vector. One of std::uint8_t gives the same nodes with two marks, inside and after, and one
    // of std::int32_t has no marks.
    generator.TypeTreeAddNode(data.name, "vector", nullptr, data.metaFlags);
    generator.TypeTreeAddArrayNode("Array", "Array", nullptr, kMetaFlagNone);
    // The describer is called directly and not through the field command, which would put an align
    // mark after each small element.
    kScriptNodeRows[Kind].describe(generator, "data", nullptr, kMetaFlagNone, data.commandClass);
    generator.TypeTreeEndArrayNode();
    if constexpr (Kind == kScriptValueUInt8)
        generator.TypeTreeAlign();
    generator.TypeTreeEndNode();
    if constexpr (kScriptNodeRows[Kind].alignsAfterField)
        generator.TypeTreeAlign();
}

// Makes one command per kind from the index sequence, so a command's place in the table equals its
// kind. The kind is a template argument because the align choice is made at compile time.
template <std::size_t... Kinds>
constexpr std::array<ScriptCommandFunction, kScriptValueKindCount>
MakeTypeTreeFieldCommands(std::index_sequence<Kinds...>)
{
    return {(Kinds == kScriptValueNone
                 ? nullptr
                 : &DescribeScriptField<static_cast<ScriptValueKind>(Kinds)>)...};
}

template <std::size_t... Kinds>
constexpr std::array<ScriptCommandFunction, kScriptValueKindCount>
MakeTypeTreeArrayCommands(std::index_sequence<Kinds...>)
{
    return {(Kinds == kScriptValueNone
                 ? nullptr
                 : &DescribeScriptArray<static_cast<ScriptValueKind>(Kinds)>)...};
}
} // namespace

void DescribeScriptStringNode(TypeTreeGenerator& generator, const char* name,
                              std::uint32_t metaFlags)
{
    generator.TypeTreeAddNode(name, "string", nullptr, metaFlags);
    // The characters are described as an array with one element node, whatever the text's length.
    // The array is marked not editable because the string is edited as a whole.
    generator.TypeTreeAddArrayNode("Array", "Array", nullptr, kMetaFlagNotEditable);
    AddScriptSizedNode<char>(generator, "data", "char", nullptr, kMetaFlagNone);
    generator.TypeTreeEndArrayNode();
    // Made before the string node closes, so the mark belongs inside it. A string is therefore
    // aligned wherever it is used, as a field, an array element or the style's name, and callers
    // need no mark for that purpose.
    generator.TypeTreeAlign();
    generator.TypeTreeEndNode();
}

// [SECTION] Structural commands and entries ----------------------------------------------

const std::array<ScriptCommandFunction, kScriptValueKindCount> TypeTreeKind::kFieldCommands =
    MakeTypeTreeFieldCommands(std::make_index_sequence<kScriptValueKindCount>());
const std::array<ScriptCommandFunction, kScriptValueKindCount> TypeTreeKind::kArrayCommands =
    MakeTypeTreeArrayCommands(std::make_index_sequence<kScriptValueKindCount>());

void TypeTreeKind::NestedCommand(const ScriptFieldCommandData& data,
                                 ScriptCommandContext& context)
{
    const bool isStruct = data.typeCode == kScriptingTypeValueType;
    ScriptTransferTarget nested;
    // Three cases. With a base the nested target is found in the real object. A struct without one
    // is described with a null base, so its fields get no addresses. A class without one gets a
    // new object, so its fields have a base to be measured from.
    if (context.target.base != nullptr)
        nested = ResolveNestedScriptTarget(data, context.target);
    else if (isStruct)
        nested = ScriptTransferTarget{true, nullptr, data.klass};
    else
        // Described from an object nobody keeps; its constructor does not run.
        nested = ScriptTransferTarget{true, ScriptingObjectNew(data.klass), data.klass};

    TypeTreeGenerator& generator = ScriptTreeGenerator(context);
    // A struct lies inside its owner, so its node can record an offset there. A class instance is
    // a separate object, and a struct without an owner has no place to point to; both get null.
    const void* address =
        isStruct && context.target.base != nullptr ? context.target.FieldAddress(data.offset) : nullptr;
    generator.TypeTreeAddNode(data.name, data.className, address, data.metaFlags);
    // Taken after the node is opened, so that the nested commands add their nodes as its children.
    // A null range leaves the node without children, and it is still closed below.
    const ScriptCommandRange range = TakeNestedCommands(data, context);
    if (range.begin != nullptr)
        RunNestedCommands(range, context, nested);
    generator.TypeTreeEndNode();
}

void TypeTreeKind::ArrayWrapper(const ScriptFieldCommandData& data, ScriptCommandContext& context)
{
    // The array in the instance is not looked at, so null, empty and filled arrays all give the
    // same tree. The empty slot just gives the element command a valid pointer, on a copy of the
    // context so that the caller's stays as it was.
    ScriptArraySlot unused;
    ScriptCommandContext elements = context;
    elements.slot = &unused;
    data.elementCommand(data, elements);
}

void TypeTreeKind::NestedElementCommand(const ScriptFieldCommandData& data,
                                        ScriptCommandContext& context)
{
    // The range is fetched once and run once, for a single "data" node that stands for all
    // elements.
    const ScriptCommandRange range = TakeNestedCommands(data, context);
    TypeTreeGenerator& generator = ScriptTreeGenerator(context);
    generator.TypeTreeAddNode(data.name, data.elementClassName, nullptr, data.metaFlags);
    generator.TypeTreeAddArrayNode("Array", "Array", nullptr, kMetaFlagNone);
    // The element's class name is on the outer node, so the element node has a fixed type name
    // instead.
    generator.TypeTreeAddNode("data", "Generic Mono", nullptr, kMetaFlagNone);
    // The target has no base, so plain fields, nested structs and arrays below it are all
    // described without addresses. An element's position depends on its index, and no fixed offset
    // would hold for it.
    if (range.begin != nullptr)
        RunNestedCommands(range, context, ScriptTransferTarget{true, nullptr, nullptr});
    // The closing calls mirror the opening ones: the element, then the array with its own
    // EndArrayNode, then the field's node.
    generator.TypeTreeEndNode();
    generator.TypeTreeEndArrayNode();
    generator.TypeTreeEndNode();
}

// Describing a class neither reads nor changes its values, so neither serialization callback has
// anything to prepare or repair.
void TypeTreeKind::Callback(const ScriptFieldCommandData&, ScriptCommandContext&) {}

// Instantiates the builder from the .inl for this kind, with the tables and structural commands
// above.
template struct ScriptCommandBuilder<TypeTreeKind>;

void TransferScriptFields(TypeTreeGenerator& generator, ScriptingObjectPtr instance,
                          ScriptingClassPtr klass, ScriptCache* cache)
{
    // The generator's type selects this overload and with it this kind. The instance's address is
    // what the recorded field offsets are measured from.
    TransferScriptFieldsOfKind<TypeTreeKind>(generator, instance, klass, cache);
}

void BuildTypeTreeCommands(const ScriptCommandBuildState& state,
                           ScriptSerializationCommandList& list, bool isRecursive)
{
    ScriptCommandBuilder<TypeTreeKind>::Build(state, list, isRecursive);
}
