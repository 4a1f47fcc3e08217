/*
 * Describes the tests' C++ structs to the script runtime, so that code working from runtime
 * metadata finds their parents, fields and callbacks. Each block fills in a builder: scripts name
 * a parent, plain serializable classes set type flags instead, and the fields follow in the order
 * the struct declares them. What a block leaves out, such as the static call counters, stays plain
 * C++ state. A member added to a struct therefore has to be added to its block as well before it
 * counts as a script field.
 */
#include "SerializationTestClasses.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/ISerializationCallbackReceiver.h"

using namespace SerializationTests;

namespace
{
constexpr const char* kImage = "MonoTests.dll";
constexpr const char* kNamespace = "SerializationTests";
// Set on the plain classes and structs that nest by value inside a script. The scripts do not set
// it; they name MonoBehaviour or another script as their parent.
constexpr std::uint32_t kSerializableClass = kScriptTypeAttrPublic | kScriptTypeAttrSerializable;

ORVIX_SCRIPT_CLASS(PrivateOnly, kImage, kNamespace)
{
    builder.Parent<MonoBehaviour>();
    // The struct itself inherits only from MonoBehaviour, so the interface is known to the runtime
    // through this call alone. The two methods it stands for are registered below.
    builder.Interface<OrvixEngine::ISerializationCallbackReceiver>();
    ORVIX_PRIVATE_FIELDS(m_Hidden, m_Secret);
    ORVIX_METHODS(OnBeforeSerialize, OnAfterDeserialize);
}

ORVIX_SCRIPT_CLASS(MarkedPrivate, kImage, kNamespace)
{
    builder.Parent<MonoBehaviour>();
    // The two fields are both private 32-bit integers and differ only in this attribute, so a
    // different outcome for them can come only from the mark.
    builder.Field("m_Marked", &MarkedPrivate::m_Marked, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    ORVIX_PRIVATE_FIELDS(m_Unmarked);
}

ORVIX_SCRIPT_CLASS(PrivateVariables, kImage, kNamespace)
{
    builder.Parent<MonoBehaviour>();
    builder.Attribute<OrvixEngine::SerializePrivateVariables>();
    ORVIX_PRIVATE_FIELDS(m_First, m_Second);
    // The class attribute speaks for the private fields as a whole; this static field and the
    // init-only one below are private too, but carry a trait that counts against a field by
    // itself.
    builder.StaticField("s_Shared", &PrivateVariables::s_Shared, kScriptFieldPrivate);
    builder.Field("m_Fixed", &PrivateVariables::m_Fixed,
                  kScriptFieldPrivate | kScriptFieldInitOnly);
}

ORVIX_SCRIPT_CLASS(Changed, kImage, kNamespace) {}

ORVIX_SCRIPT_CLASS(Refused, kImage, kNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(m_Kept);
    ORVIX_STATIC_FIELDS(s_Static);
    // The field macros take member names only, so a field that needs its own flags, attribute or
    // name goes through Field.
    builder.Field("m_ReadOnly", &Refused::m_ReadOnly, kScriptFieldPublic | kScriptFieldInitOnly);
    builder.Field("m_NotSerialized", &Refused::m_NotSerialized,
                  kScriptFieldPublic | kScriptFieldNotSerialized);
    // A C++ member name cannot contain a dot, so the script name is spelled out and differs from
    // the member m_Dotted.
    builder.Field("m.Dotted", &Refused::m_Dotted);
    ORVIX_FIELDS(m_Changed);
}

ORVIX_SCRIPT_CLASS(BaseScript, kImage, kNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(m_BaseValue);
}

ORVIX_SCRIPT_CLASS(DerivedScript, kImage, kNamespace)
{
    // Names the direct base, not MonoBehaviour, so the parent chain runs through BaseScript.
    // m_BaseValue is registered there and is not repeated here.
    builder.Parent<BaseScript>();
    ORVIX_FIELDS(m_DerivedValue);
}

ORVIX_SCRIPT_CLASS(SelfNode, kImage, kNamespace)
{
    builder.Flags(kSerializableClass);
    // m_Next has the type SelfNode again, so a walk that followed field types without a limit
    // would never end.
    ORVIX_FIELDS(m_Next, m_Value);
}

ORVIX_SCRIPT_CLASS(SelfScript, kImage, kNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(m_Self, m_Node);
}

// The end of the chain: it has no m_Next, which is why it is registered apart from the eight links
// that share the macro below.
ORVIX_SCRIPT_CLASS(Chain9, kImage, kNamespace)
{
    builder.Flags(kSerializableClass);
    ORVIX_FIELDS(m_Depth);
}

// Chain1 to Chain8 have the same two members, so one body serves them all. ChainScript holds
// Chain1 at depth 1 and each m_Next goes one deeper, which puts Chain8 at 8 and Chain9 at 9.
#define ORVIX_SERIALIZATION_CHAIN_REGISTRATION(Name)                                               \
    ORVIX_SCRIPT_CLASS(Name, kImage, kNamespace)                                                   \
    {                                                                                              \
        builder.Flags(kSerializableClass);                                                         \
        ORVIX_FIELDS(m_Next, m_Depth);                                                             \
    }
ORVIX_SERIALIZATION_CHAIN_REGISTRATION(Chain8)
ORVIX_SERIALIZATION_CHAIN_REGISTRATION(Chain7)
ORVIX_SERIALIZATION_CHAIN_REGISTRATION(Chain6)
ORVIX_SERIALIZATION_CHAIN_REGISTRATION(Chain5)
ORVIX_SERIALIZATION_CHAIN_REGISTRATION(Chain4)
ORVIX_SERIALIZATION_CHAIN_REGISTRATION(Chain3)
ORVIX_SERIALIZATION_CHAIN_REGISTRATION(Chain2)
ORVIX_SERIALIZATION_CHAIN_REGISTRATION(Chain1)
#undef ORVIX_SERIALIZATION_CHAIN_REGISTRATION

ORVIX_SCRIPT_CLASS(ChainScript, kImage, kNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(m_Next);
}

ORVIX_SCRIPT_CLASS(WideMode, kImage, kNamespace)
{
    ORVIX_ENUM_VALUES(Off, On);
}

ORVIX_SCRIPT_CLASS(ByteMode, kImage, kNamespace)
{
    ORVIX_ENUM_VALUES(Low, High);
}

ORVIX_SCRIPT_CLASS(EnumScript, kImage, kNamespace)
{
    builder.Parent<MonoBehaviour>();
    // The enums have different widths: m_Wide takes 8 bytes and m_Byte 1. In memory m_After then
    // starts 12 bytes after the start of m_Wide, behind 3 bytes of padding.
    ORVIX_FIELDS(m_Wide, m_Byte, m_After);
}

ORVIX_SCRIPT_CLASS(MetaFlagScript, kImage, kNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(m_Flag, m_Letter, m_Number);
}

ORVIX_SCRIPT_CLASS(BoolInt, kImage, kNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(m_Flag, m_Value);
}

ORVIX_SCRIPT_CLASS(ShortArray, kImage, kNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(m_Values);
}

ORVIX_SCRIPT_CLASS(StringArray, kImage, kNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(m_Names);
}

ORVIX_SCRIPT_CLASS(IntList, kImage, kNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(m_List);
}

ORVIX_SCRIPT_CLASS(NullArray, kImage, kNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(m_Values, m_List);
}

ORVIX_SCRIPT_CLASS(Inner, kImage, kNamespace)
{
    builder.Flags(kSerializableClass);
    ORVIX_FIELDS(m_A);
    // Makes Ctor known to the runtime. An Inner that was constructed holds 5 in m_A, while one
    // that was only zeroed holds 0.
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(NullNested, kImage, kNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(m_Inner, m_Tail);
}

ORVIX_SCRIPT_CLASS(InnerArray, kImage, kNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(m_Items);
}

ORVIX_SCRIPT_CLASS(ValueStructs, kImage, kNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(m_Position, m_Uv, m_Tangent, m_Area, m_Rotation, m_Matrix, m_Bounds, m_Tint,
                 m_Packed, m_Mask);
}

ORVIX_SCRIPT_CLASS(ValueStructArrays, kImage, kNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(m_Points, m_Matrices, m_Colors, m_Masks);
}

ORVIX_SCRIPT_CLASS(StyleHolder, kImage, kNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(m_Style);
}

ORVIX_SCRIPT_CLASS(GradientHolder, kImage, kNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(m_Gradient);
}

ORVIX_SCRIPT_CLASS(CurveHolder, kImage, kNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(m_Curve);
}

ORVIX_SCRIPT_CLASS(Prop, kImage, kNamespace)
{
    // Derives from the engine's Object and sets no serializable flag, so fields of this type are
    // references, not nested data.
    builder.Parent<OrvixEngine::Object>();
}

ORVIX_SCRIPT_CLASS(ReferenceHolder, kImage, kNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(m_Target, m_None, m_Targets);
}

ORVIX_SCRIPT_CLASS(StructReceiver, kImage, kNamespace)
{
    builder.Flags(kSerializableClass);
    builder.Interface<OrvixEngine::ISerializationCallbackReceiver>();
    ORVIX_FIELDS(m_Value);
    ORVIX_METHODS(OnBeforeSerialize, OnAfterDeserialize);
}

ORVIX_SCRIPT_CLASS(Receiver, kImage, kNamespace)
{
    builder.Parent<MonoBehaviour>();
    builder.Interface<OrvixEngine::ISerializationCallbackReceiver>();
    // m_Struct has callbacks of its own. Its after-callback sets m_Value to -1, so
    // s_StructValueAtAfter shows -1 when the struct's callback ran before the script's.
    ORVIX_FIELDS(m_Value, m_Struct);
    ORVIX_METHODS(OnBeforeSerialize, OnAfterDeserialize);
}

ORVIX_SCRIPT_CLASS(CountingStyle, kImage, kNamespace)
{
    builder.Parent<OrvixEngine::GUIStyle>();
    // Registered by an explicit name and as private, which the plain method macro has no place
    // for.
    builder.Method<&CountingStyle::InternalOnAfterDeserialize>("InternalOnAfterDeserialize",
                                                               kScriptMethodPrivate);
}

ORVIX_SCRIPT_CLASS(EveryNumber, kImage, kNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(m_Flag, m_Letter, m_Signed, m_Byte, m_Short, m_Short2, m_UShort, m_Int, m_UInt,
                 m_Long, m_ULong, m_Float, m_Double, m_Mode, m_Text, m_Empty, m_Cut);
}

ORVIX_SCRIPT_CLASS(Pair, kImage, kNamespace)
{
    builder.Flags(kSerializableClass);
    ORVIX_FIELDS(m_X, m_Y);
}

ORVIX_SCRIPT_CLASS(Outer, kImage, kNamespace)
{
    builder.Flags(kSerializableClass);
    ORVIX_FIELDS(m_A, m_Pair);
}

ORVIX_SCRIPT_CLASS(NestedStructs, kImage, kNamespace)
{
    builder.Parent<MonoBehaviour>();
    // The integers on both sides show whether the nested structs were stepped over exactly:
    // m_Outer takes 4 + 8 = 12 bytes, so m_Tail lies 16 bytes after m_Head.
    ORVIX_FIELDS(m_Head, m_Outer, m_Tail);
}

ORVIX_SCRIPT_CLASS(ByteArrays, kImage, kNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(m_Bytes, m_Flags, m_Floats, m_Doubles);
}

ORVIX_SCRIPT_CLASS(PairArray, kImage, kNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(m_Pairs);
}

ORVIX_SCRIPT_CLASS(StyleArray, kImage, kNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(m_Styles);
}

ORVIX_SCRIPT_CLASS(TextFirst, kImage, kNamespace)
{
    builder.Parent<MonoBehaviour>();
    // The text has no fixed length, so m_After comes out right only if the string before it was
    // consumed to its end.
    ORVIX_FIELDS(m_Text, m_After);
}

ORVIX_SCRIPT_CLASS(RefNode, kImage, kNamespace)
{
    builder.Flags(kSerializableClass);
    ORVIX_FIELDS(m_Ref, m_Value);
}

ORVIX_SCRIPT_CLASS(RefPair, kImage, kNamespace)
{
    builder.Flags(kSerializableClass);
    ORVIX_FIELDS(m_Ref, m_Value);
}

ORVIX_SCRIPT_CLASS(RemapScript, kImage, kNamespace)
{
    builder.Parent<MonoBehaviour>();
    builder.Interface<OrvixEngine::ISerializationCallbackReceiver>();
    // Covers the ways to reach a Prop: directly, in an array or list, and inside a class or
    // struct, alone or as elements. RefNode is held by pointer and can be null; RefPair lies
    // inline.
    ORVIX_FIELDS(m_Count, m_Target, m_Targets, m_List, m_Node, m_Pair, m_Nodes, m_Pairs);
    ORVIX_METHODS(OnBeforeSerialize, OnAfterDeserialize);
}

ORVIX_SCRIPT_CLASS(NumbersOnly, kImage, kNamespace)
{
    builder.Parent<MonoBehaviour>();
    builder.Interface<OrvixEngine::ISerializationCallbackReceiver>();
    ORVIX_FIELDS(m_A, m_Text, m_Position, m_Curve, m_Inner, m_Inners);
    ORVIX_METHODS(OnBeforeSerialize, OnAfterDeserialize);
}

ORVIX_SCRIPT_CLASS(TreeScalars, kImage, kNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(a, b, c, m_Letter, m_Signed, m_Short, m_UShort, m_UInt, m_Long, m_ULong,
                 m_Double, m_Mode, m_Text);
}

ORVIX_SCRIPT_CLASS(TreeArrays, kImage, kNamespace)
{
    builder.Parent<MonoBehaviour>();
    // m_PointList and m_Points have the same element type, so they differ only in being a list and
    // an array. The elements of m_Scripts are scripts, not plain serializable classes.
    ORVIX_FIELDS(m_Bytes, m_Flags, m_Signed, m_Shorts, m_Letters, m_Ints, m_Names, m_PointList,
                 m_Points, m_Scripts);
}

ORVIX_SCRIPT_CLASS(TreeStructs, kImage, kNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(m_Uv, m_Tangent, m_Area, m_Rotation, m_Matrix, m_Bounds, m_Tint, m_Packed,
                 m_Mask);
}

ORVIX_SCRIPT_CLASS(TreeEngineValues, kImage, kNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(m_Curve, m_Gradient, m_Offset, m_Style);
}

ORVIX_SCRIPT_CLASS(TreeNesting, kImage, kNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(m_Script, m_Inner, m_Outer, m_Pairs, m_Inners);
}

ORVIX_SCRIPT_CLASS(WalkScript, kImage, kNamespace)
{
    builder.Parent<MonoBehaviour>();
    // m_Tail has to stay last, so a new field goes in before it, here and in the struct.
    ORVIX_FIELDS(m_Flag, m_Letter, m_Signed, m_Short, m_Long, m_Text, m_Bytes, m_Flags, m_Shorts,
                 m_Names, m_Points, m_Area, m_Matrix, m_Bounds, m_Tint, m_Packed, m_Mask, m_Curve,
                 m_Gradient, m_Offset, m_Style, m_Target, m_Targets, m_Inner, m_Outer, m_Pairs,
                 m_Inners, m_Tail);
}

ORVIX_SCRIPT_CLASS(ComponentScript, kImage, kNamespace)
{
    builder.Parent<MonoBehaviour>();
    // The component transfer tests look up m_Child and m_Value in the type tree by these names, so
    // renaming a member means changing those lookups too.
    ORVIX_FIELDS(m_Child, m_Asset, m_Value);
}

// 200 characters: "LongNamedScript" and 185 letters x.
constexpr char kLongScriptName[] =
    "LongNamedScript"
    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
    "xxxxxxxxxxxxxxxxxxxxxxxxx";
// The 15 letters of the prefix, 185 letters x and the terminating zero make 201 bytes, so a
// miscounted literal stops the build.
static_assert(sizeof(kLongScriptName) == 201);
// The registered name differs from the struct's name, so it is passed separately.
ORVIX_SCRIPT_CLASS_NAMED(LongNamedScript, kImage, kNamespace, kLongScriptName)
{
    builder.Parent<MonoBehaviour>();
}
ORVIX_SCRIPT_CLASS(ConvertTarget, kImage, kNamespace)
{
    builder.Parent<MonoBehaviour>();
    // These are the types the data is converted to, whatever a name suggests: m_Shorts, for one,
    // has 32-bit elements in this class.
    ORVIX_FIELDS(m_Double, m_Float, m_Int, m_Flag, m_Flag2, m_Flag3, m_Renamed, m_Missing,
                 m_Signed, m_UShort, m_Long, m_Matrix, m_Style, m_Inner, m_Ints, m_Shorts, m_List,
                 m_Null, m_Empty, m_NoArray, m_Flags, m_Same, m_Longer);
}
} // namespace
