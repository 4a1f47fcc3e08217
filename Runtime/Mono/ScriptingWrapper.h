// The managed wrapper of an engine object (OrvixEngine.Object and its
// subclasses): after the 16-byte header, the instance ID (int32) and the
// cached native pointer. Only native code writes the two fields: connecting
// a wrapper fills them, destroying the native object clears the instance ID
// and then the pointer. Script code only reads them (main thread).
#pragma once

#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstddef>

class Object;

inline constexpr std::size_t kScriptingWrapperInstanceIDOffset = 16;
inline constexpr std::size_t kScriptingWrapperCachedPtrOffset = 24;

// 0 for null.
InstanceID GetInstanceIDFromScriptingWrapper(ScriptingObjectPtr wrapper);
// The native object, or null (for null, unconnected or destroyed wrappers).
Object* GetCachedPtrFromScriptingWrapper(ScriptingObjectPtr wrapper);

// The native object; a null wrapper and a wrapper whose native object is gone
// raise NullReferenceException with an empty message (RaiseNullExceptionObject).
Object* NativeObjectFromScriptingWrapperChecked(ScriptingObjectPtr wrapper);
// Typed to the API class's native class (Transform, Orvix::GameObject, ...).
template <class T> T* NativeFromScriptingWrapperChecked(ScriptingObjectPtr wrapper)
{
    return static_cast<T*>(NativeObjectFromScriptingWrapperChecked(wrapper));
}

// Writes both fields (connecting a wrapper).
void SetScriptingWrapperNativeObject(ScriptingObjectPtr wrapper, InstanceID instanceID,
                                     Object* native);
// Instance ID 0 first, then the pointer null. Null is ignored.
void ClearScriptingWrapperNativeObject(ScriptingObjectPtr wrapper);
