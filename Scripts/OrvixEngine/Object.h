// OrvixEngine.Object: the managed wrapper of an engine object and the root of
// every engine API class (Component, GameObject, Transform, MonoBehaviour...).
// After the header it holds the native object's instance ID and its address;
// only the engine writes them (0 and null while unconnected and after the
// native object is destroyed). Subclasses add no native-link fields.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace OrvixEngine
{
// Which tools may see, save or unload an object; the engine keeps six bits.
enum class HideFlags : std::int32_t
{
    None = 0,
    HideInHierarchy = 1,
    HideInInspector = 2,
    DontSaveInEditor = 4,
    NotEditable = 8,
    DontSaveInBuild = 16,
    DontUnloadUnusedAsset = 32,
    DontSave = 52,
    HideAndDontSave = 61,
};

struct Object : System::Object
{
    std::int32_t m_InstanceID;
    void* m_CachedPtr;

    // Stores nothing: a wrapper made by managed `new` stays unconnected.
    void Ctor() {}

    // Identity: both null, or both unconnected or destroyed, or the same
    // instance ID. Comparing against null looks at the native pointer only.
    static bool EqualsObject(Object* a, Object* b);
    static bool op_Equality(Object* a, Object* b) { return EqualsObject(a, b); }
    static bool op_Inequality(Object* a, Object* b) { return !EqualsObject(a, b); }
    // The truth test: false for null and for a wrapper whose object is gone.
    static bool op_Implicit(Object* object)
    {
        return object != nullptr && HasLiveNativeObject(object);
    }
    // Null raises NullReferenceException.
    static bool HasLiveNativeObject(Object* object)
    {
        return ScriptNullCheck(object)->m_CachedPtr != nullptr;
    }

    std::int32_t GetInstanceID() { return m_InstanceID; }
    void* GetCachedPtr() { return m_CachedPtr; }

    // Overrides of System.Object: an argument that is not an engine object
    // counts as null; the hash code is the instance ID.
    bool Equals_Impl(System::Object* other);
    std::int32_t GetHashCode_Impl() { return m_InstanceID; }
    // "<name> (<type>)", or "null" once the native object is gone.
    System::String* ToString_Impl();

    // Copies: a GameObject or component with its whole hierarchy, named with
    // "(Clone)", awoken once placed.
    static Object* Internal_CloneSingle(Object* data);
    static Object* Internal_InstantiateSingle(Object* data, Vector3 position, Quaternion rotation);
    // A null reference raises ArgumentException before the engine is asked;
    // a destroyed wrapper fails in the engine with NullReferenceException.
    static Object* Instantiate(Object* original, Vector3 position, Quaternion rotation);
    static void ThrowIfArgumentNull(System::Object* argument, System::String* message);

    // Destroyed after `t` seconds (0: at the end of this frame); null and
    // destroyed objects are ignored.
    static void Destroy(Object* obj, float t);
    static void Destroy(Object* obj);
    static void DestroyImmediate(Object* obj, bool allowDestroyingAssets);
    static void DestroyImmediate(Object* obj);
    static void DestroyObject(Object* obj, float t);
    static void DestroyObject(Object* obj);

    // Live scene objects of the type, in instance-ID order.
    static ScriptArray<Object*>* FindObjectsOfType(System::Type* type);
    // The first of them, null when there is none.
    static Object* FindObjectOfType(System::Type* type);
    static void DontDestroyOnLoad(Object* target);

    System::String* get_name();
    void set_name(System::String* value);
    void set_hideFlags(HideFlags value);

    // Generic forms: the same calls with the type of T, the result cast to T.
    template <class T> static T* Instantiate(T* original);
    template <class T> static ScriptArray<T*>* FindObjectsOfType();
    template <class T> static T* FindObjectOfType()
    {
        return ScriptCast<T>(FindObjectOfType(ScriptTypeObjectOf<T>()));
    }

    // The fixed text of Instantiate's null check.
    static System::String* InstantiateNullMessage();
};

// The engine's own exception type, raised by bindings with a formatted
// message. Every instance carries the result code 0x80004003. There is no
// deserialising constructor: the runtime has no serialization information
// or streaming context, and nothing deserialises exceptions.
struct OrvixException : System::SystemException
{
    static constexpr std::int32_t kResultCode = static_cast<std::int32_t>(0x80004003u);

    // The fixed message of DefaultMessage.
    void Ctor();
    void Ctor(System::String* message);
    void Ctor(System::String* message, System::Exception* innerException);

    static System::String* DefaultMessage();
};

template <class T> T* Object::Instantiate(T* original)
{
    ThrowIfArgumentNull(original, InstantiateNullMessage());
    return ScriptCast<T>(Internal_CloneSingle(original));
}
} // namespace OrvixEngine
