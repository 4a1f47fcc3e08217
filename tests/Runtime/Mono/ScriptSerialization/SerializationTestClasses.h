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
#include "Scripts/OrvixEngine/GUIStyle.h"
#include "Scripts/OrvixEngine/LayerMask.h"
#include "Scripts/OrvixEngine/Matrix4x4.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "Scripts/OrvixEngine/Vector4.h"

#include <cstdint>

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
    void OnAfterDeserialize() { ++s_AfterCalls; }
};

// Counts its after-deserialize calls.
struct CountingStyle : OrvixEngine::GUIStyle
{
    static inline int s_Calls = 0;
    void InternalOnAfterDeserialize() { ++s_Calls; }
};

// A class name of 200 characters.
struct LongNamedScript : MonoBehaviour
{
};

} // namespace SerializationTests
