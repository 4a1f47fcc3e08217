// OrvixEngine.Object: the managed wrapper of an engine object and the root of
// every engine API class (Component, GameObject, Transform, MonoBehaviour...).
// After the header it holds the native object's instance ID and its address;
// only the engine writes them (0 and null while unconnected and after the
// native object is destroyed). Subclasses add no native-link fields.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include <cstdint>

namespace OrvixEngine
{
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
};

// The engine's own exception type, raised by bindings with a formatted message.
struct OrvixException : System::SystemException
{
};
} // namespace OrvixEngine
