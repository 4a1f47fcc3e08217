// Script classes of the script-field serialization tests (image
// "MonoTests.dll", which the test environment's scripting manager lists, so
// their serializable classes nest).
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/OrvixEngine/AnimationCurve.h"
#include "Scripts/OrvixEngine/Bounds.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Component.h"
#include "Scripts/OrvixEngine/IMGUI/GUIStyle.h"
#include "Scripts/OrvixEngine/LayerMask.h"
#include "Scripts/OrvixEngine/Matrix4x4.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "Scripts/OrvixEngine/Vector4.h"

#include <cstdint>
#include <vector>

namespace SerializationTests
{
using OrvixEngine::MonoBehaviour;
using System::String;
template <class T> using List = System::Collections::Generic::List<T>;

// What the builder keeps and drops ----------------------------------------------------

// Private, unmarked fields only; the callbacks stay.
struct PrivateOnly : MonoBehaviour
{
    std::int32_t m_Hidden;
    String* m_Secret;
    void OnBeforeSerialize() {}
    void OnAfterDeserialize() {}
};

struct MarkedPrivate : MonoBehaviour
{
    std::int32_t m_Marked;
    std::int32_t m_Unmarked;
};

// The class carries SerializePrivateVariables.
struct PrivateVariables : MonoBehaviour
{
    std::int32_t m_First;
    float m_Second;
    static inline std::int32_t s_Shared = 0;
    std::int32_t m_Fixed;
};

struct Changed : ScriptDelegate<void(std::int32_t)>
{
};

// Public fields the filter refuses: static, init-only, not-serialized, a
// name with '.', a delegate.
struct Refused : MonoBehaviour
{
    std::int32_t m_Kept;
    static inline std::int32_t s_Static = 0;
    std::int32_t m_ReadOnly;
    std::int32_t m_NotSerialized;
    std::int32_t m_Dotted;
    Changed* m_Changed;
};

struct BaseScript : MonoBehaviour
{
    std::int32_t m_BaseValue;
};
struct DerivedScript : BaseScript
{
    std::int32_t m_DerivedValue;
};

// A plain serializable class holding its own type, and a script (an engine
// object) holding its own type.
struct SelfNode : System::Object
{
    SelfNode* m_Next;
    std::int32_t m_Value;
};
struct SelfScript : MonoBehaviour
{
    SelfScript* m_Self;
    SelfNode* m_Node;
};

// Nine classes deep below the script: Chain8 sits at depth 8.
struct Chain9 : System::Object
{
    std::int32_t m_Depth;
};
#define ORVIX_SERIALIZATION_CHAIN_LINK(Name, Next)                                                 \
    struct Name : System::Object                                                                   \
    {                                                                                              \
        Next* m_Next;                                                                              \
        std::int32_t m_Depth;                                                                      \
    };
ORVIX_SERIALIZATION_CHAIN_LINK(Chain8, Chain9)
ORVIX_SERIALIZATION_CHAIN_LINK(Chain7, Chain8)
ORVIX_SERIALIZATION_CHAIN_LINK(Chain6, Chain7)
ORVIX_SERIALIZATION_CHAIN_LINK(Chain5, Chain6)
ORVIX_SERIALIZATION_CHAIN_LINK(Chain4, Chain5)
ORVIX_SERIALIZATION_CHAIN_LINK(Chain3, Chain4)
ORVIX_SERIALIZATION_CHAIN_LINK(Chain2, Chain3)
ORVIX_SERIALIZATION_CHAIN_LINK(Chain1, Chain2)
#undef ORVIX_SERIALIZATION_CHAIN_LINK
struct ChainScript : MonoBehaviour
{
    Chain1* m_Next;
};

enum class WideMode : std::int64_t
{
    Off = 0,
    On = 1,
};
enum class ByteMode : std::uint8_t
{
    Low = 0,
    High = 7,
};
struct EnumScript : MonoBehaviour
{
    WideMode m_Wide;
    ByteMode m_Byte;
    std::int32_t m_After;
};

struct MetaFlagScript : MonoBehaviour
{
    bool m_Flag;
    char16_t m_Letter;
    std::int32_t m_Number;
};

// What the writer writes ---------------------------------------------------------------

struct BoolInt : MonoBehaviour
{
    bool m_Flag;
    std::int32_t m_Value;
};

struct ShortArray : MonoBehaviour
{
    ScriptArray<std::int16_t>* m_Values;
};

struct StringArray : MonoBehaviour
{
    ScriptArray<String*>* m_Names;
};

struct IntList : MonoBehaviour
{
    List<std::int32_t>* m_List;
};

struct NullArray : MonoBehaviour
{
    ScriptArray<std::int32_t>* m_Values;
    List<std::int32_t>* m_List;
};

// Its constructor sets m_A to 5.
struct Inner : System::Object
{
    std::int32_t m_A;
    void Ctor() { m_A = 5; }
};
struct NullNested : MonoBehaviour
{
    Inner* m_Inner;
    std::int32_t m_Tail;
};
struct InnerArray : MonoBehaviour
{
    ScriptArray<Inner*>* m_Items;
};

// The engine's value structs, as fields and as array elements.
struct ValueStructs : MonoBehaviour
{
    OrvixEngine::Vector3 m_Position;
    OrvixEngine::Vector2 m_Uv;
    OrvixEngine::Vector4 m_Tangent;
    OrvixEngine::Rect m_Area;
    OrvixEngine::Quaternion m_Rotation;
    OrvixEngine::Matrix4x4 m_Matrix;
    OrvixEngine::Bounds m_Bounds;
    OrvixEngine::Color m_Tint;
    OrvixEngine::Color32 m_Packed;
    OrvixEngine::LayerMask m_Mask;
};
struct ValueStructArrays : MonoBehaviour
{
    ScriptArray<OrvixEngine::Vector3>* m_Points;
    ScriptArray<OrvixEngine::Matrix4x4>* m_Matrices;
    ScriptArray<OrvixEngine::Color32>* m_Colors;
    ScriptArray<OrvixEngine::LayerMask>* m_Masks;
};

struct StyleHolder : MonoBehaviour
{
    OrvixEngine::GUIStyle* m_Style;
};
struct GradientHolder : MonoBehaviour
{
    OrvixEngine::Gradient* m_Gradient;
};
struct CurveHolder : MonoBehaviour
{
    OrvixEngine::AnimationCurve* m_Curve;
};

// An engine class a script can reference.
struct Prop : OrvixEngine::Object
{
};
struct ReferenceHolder : MonoBehaviour
{
    Prop* m_Target;
    Prop* m_None;
    ScriptArray<Prop*>* m_Targets;
};

// OnBeforeSerialize sets the values it writes and counts its calls.
struct StructReceiver
{
    std::int32_t m_Value;
    void OnBeforeSerialize() { m_Value = 7; }
    void OnAfterDeserialize() { m_Value = -1; }
};
struct Receiver : MonoBehaviour
{
    static inline int s_BeforeCalls = 0;
    static inline int s_AfterCalls = 0;
    std::int32_t m_Value;
    StructReceiver m_Struct;
    void OnBeforeSerialize()
    {
        m_Value = 42;
        ++s_BeforeCalls;
    }
    // What m_Struct.m_Value held when OnAfterDeserialize ran.
    static inline std::int32_t s_StructValueAtAfter = 0;
    void OnAfterDeserialize()
    {
        ++s_AfterCalls;
        s_StructValueAtAfter = m_Struct.m_Value;
    }
};

// Counts its after-deserialize calls and keeps their order.
struct CountingStyle : OrvixEngine::GUIStyle
{
    static inline int s_Calls = 0;
    static inline std::vector<const void*> s_Order;
    void InternalOnAfterDeserialize()
    {
        ++s_Calls;
        s_Order.push_back(this);
    }
};

// What the readers read ----------------------------------------------------------------

// One field of every number type, then strings.
struct EveryNumber : MonoBehaviour
{
    bool m_Flag;
    char16_t m_Letter;
    std::int8_t m_Signed;
    std::uint8_t m_Byte;
    std::int16_t m_Short;
    std::int16_t m_Short2;
    std::uint16_t m_UShort;
    std::int32_t m_Int;
    std::uint32_t m_UInt;
    std::int64_t m_Long;
    std::uint64_t m_ULong;
    float m_Float;
    double m_Double;
    ByteMode m_Mode;
    String* m_Text;
    String* m_Empty;
    String* m_Cut;
};

// A struct inside a struct inside the script.
struct Pair
{
    std::int32_t m_X;
    std::int32_t m_Y;
};
struct Outer
{
    std::int32_t m_A;
    Pair m_Pair;
};
struct NestedStructs : MonoBehaviour
{
    std::int32_t m_Head;
    Outer m_Outer;
    std::int32_t m_Tail;
};

struct ByteArrays : MonoBehaviour
{
    ScriptArray<std::uint8_t>* m_Bytes;
    ScriptArray<bool>* m_Flags;
    ScriptArray<float>* m_Floats;
    ScriptArray<double>* m_Doubles;
};

struct PairArray : MonoBehaviour
{
    ScriptArray<Pair>* m_Pairs;
};

struct StyleArray : MonoBehaviour
{
    ScriptArray<OrvixEngine::GUIStyle*>* m_Styles;
};

struct TextFirst : MonoBehaviour
{
    String* m_Text;
    std::int32_t m_After;
};

// A class name of 200 characters.
struct LongNamedScript : MonoBehaviour
{
};

// What the remapper visits ------------------------------------------------------------

// A serializable class and a struct holding a reference each.
struct RefNode : System::Object
{
    Prop* m_Ref;
    std::int32_t m_Value;
};
struct RefPair
{
    Prop* m_Ref;
    std::int32_t m_Value;
};
struct RemapScript : MonoBehaviour
{
    static inline int s_BeforeCalls = 0;
    static inline int s_AfterCalls = 0;
    std::int32_t m_Count;
    Prop* m_Target;
    ScriptArray<Prop*>* m_Targets;
    List<Prop*>* m_List;
    RefNode* m_Node;
    RefPair m_Pair;
    ScriptArray<RefNode*>* m_Nodes;
    ScriptArray<RefPair>* m_Pairs;
    void OnBeforeSerialize() { ++s_BeforeCalls; }
    void OnAfterDeserialize() { ++s_AfterCalls; }
};
// Numbers, a string, a vector, a curve and a nested class without
// references: only the callbacks are left for the remapper.
struct NumbersOnly : MonoBehaviour
{
    static inline int s_BeforeCalls = 0;
    static inline int s_AfterCalls = 0;
    std::int32_t m_A;
    String* m_Text;
    OrvixEngine::Vector3 m_Position;
    OrvixEngine::AnimationCurve* m_Curve;
    Inner* m_Inner;
    ScriptArray<Inner*>* m_Inners;
    void OnBeforeSerialize() { ++s_BeforeCalls; }
    void OnAfterDeserialize() { ++s_AfterCalls; }
};

// What the type-tree generator describes -----------------------------------------------

struct TreeScalars : MonoBehaviour
{
    std::int32_t a;
    bool b;
    float c;
    char16_t m_Letter;
    std::int8_t m_Signed;
    std::int16_t m_Short;
    std::uint16_t m_UShort;
    std::uint32_t m_UInt;
    std::int64_t m_Long;
    std::uint64_t m_ULong;
    double m_Double;
    ByteMode m_Mode;
    String* m_Text;
};
struct TreeArrays : MonoBehaviour
{
    ScriptArray<std::uint8_t>* m_Bytes;
    ScriptArray<bool>* m_Flags;
    ScriptArray<std::int8_t>* m_Signed;
    ScriptArray<std::int16_t>* m_Shorts;
    ScriptArray<char16_t>* m_Letters;
    ScriptArray<std::int32_t>* m_Ints;
    ScriptArray<String*>* m_Names;
    List<OrvixEngine::Vector3>* m_PointList;
    ScriptArray<OrvixEngine::Vector3>* m_Points;
    ScriptArray<BoolInt*>* m_Scripts;
};
struct TreeStructs : MonoBehaviour
{
    OrvixEngine::Vector2 m_Uv;
    OrvixEngine::Vector4 m_Tangent;
    OrvixEngine::Rect m_Area;
    OrvixEngine::Quaternion m_Rotation;
    OrvixEngine::Matrix4x4 m_Matrix;
    OrvixEngine::Bounds m_Bounds;
    OrvixEngine::Color m_Tint;
    OrvixEngine::Color32 m_Packed;
    OrvixEngine::LayerMask m_Mask;
};
struct TreeEngineValues : MonoBehaviour
{
    OrvixEngine::AnimationCurve* m_Curve;
    OrvixEngine::Gradient* m_Gradient;
    OrvixEngine::RectOffset* m_Offset;
    OrvixEngine::GUIStyle* m_Style;
};
struct TreeNesting : MonoBehaviour
{
    BoolInt* m_Script;
    Inner* m_Inner;
    Outer m_Outer;
    ScriptArray<Pair>* m_Pairs;
    ScriptArray<Inner*>* m_Inners;
};

// One field of every kind, a tail after them all: the converting reader
// finds the tail only when it walked every node the tree describes.
struct WalkScript : MonoBehaviour
{
    bool m_Flag;
    char16_t m_Letter;
    std::int8_t m_Signed;
    std::int16_t m_Short;
    std::int64_t m_Long;
    String* m_Text;
    ScriptArray<std::uint8_t>* m_Bytes;
    ScriptArray<bool>* m_Flags;
    ScriptArray<std::int16_t>* m_Shorts;
    ScriptArray<String*>* m_Names;
    List<OrvixEngine::Vector3>* m_Points;
    OrvixEngine::Rect m_Area;
    OrvixEngine::Matrix4x4 m_Matrix;
    OrvixEngine::Bounds m_Bounds;
    OrvixEngine::Color m_Tint;
    OrvixEngine::Color32 m_Packed;
    OrvixEngine::LayerMask m_Mask;
    OrvixEngine::AnimationCurve* m_Curve;
    OrvixEngine::Gradient* m_Gradient;
    OrvixEngine::RectOffset* m_Offset;
    OrvixEngine::GUIStyle* m_Style;
    Prop* m_Target;
    ScriptArray<Prop*>* m_Targets;
    Inner* m_Inner;
    Outer m_Outer;
    ScriptArray<Pair>* m_Pairs;
    ScriptArray<Inner*>* m_Inners;
    std::int32_t m_Tail;
};

// The script of the test component that clones and collects: one reference
// inside the component's hierarchy, one outside it.
struct ComponentScript : MonoBehaviour
{
    OrvixEngine::Component* m_Child;
    OrvixEngine::Object* m_Asset;
    std::int32_t m_Value;
};

// What the converting reader reads from data of an older layout -------------------------

struct ConvertTarget : MonoBehaviour
{
    double m_Double;
    float m_Float;
    std::int32_t m_Int;
    bool m_Flag;
    bool m_Flag2;
    bool m_Flag3;
    std::int32_t m_Renamed;
    std::int32_t m_Missing;
    std::int8_t m_Signed;
    std::uint16_t m_UShort;
    std::int64_t m_Long;
    OrvixEngine::Matrix4x4 m_Matrix;
    OrvixEngine::GUIStyle* m_Style;
    Inner* m_Inner;
    ScriptArray<std::int32_t>* m_Ints;
    ScriptArray<std::int32_t>* m_Shorts;
    List<std::int32_t>* m_List;
    ScriptArray<std::int32_t>* m_Null;
    ScriptArray<std::int32_t>* m_Empty;
    ScriptArray<std::int32_t>* m_NoArray;
    ScriptArray<bool>* m_Flags;
    ScriptArray<Inner*>* m_Same;
    ScriptArray<Inner*>* m_Longer;
};

} // namespace SerializationTests
