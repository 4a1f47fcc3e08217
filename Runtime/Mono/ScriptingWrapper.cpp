/*
 * Reads and writes the instance ID and the native pointer inside a managed wrapper at fixed byte
 * offsets. The plain getters turn a null wrapper into the "none" ID or a null pointer, and the
 * checked getter builds on the pointer getter but raises instead of answering null. Setting and
 * clearing leave a null wrapper alone.
 */
#include "Runtime/Mono/ScriptingWrapper.h"

#include "Runtime/Mono/ScriptingExceptions.h"

#include <cstring>

namespace
{
char* Fields(ScriptingObjectPtr wrapper)
{
    return reinterpret_cast<char*>(wrapper);
}
} // namespace

InstanceID GetInstanceIDFromScriptingWrapper(ScriptingObjectPtr wrapper)
{
    if (wrapper == nullptr)
        return kInstanceIDNone;
    InstanceID instanceID;
    // Copying bytes avoids reading the managed object through an unrelated C++ type, which the
    // aliasing rules forbid.
    std::memcpy(&instanceID, Fields(wrapper) + kScriptingWrapperInstanceIDOffset,
                sizeof(instanceID));
    return instanceID;
}

Object* GetCachedPtrFromScriptingWrapper(ScriptingObjectPtr wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    Object* native;
    std::memcpy(&native, Fields(wrapper) + kScriptingWrapperCachedPtrOffset, sizeof(native));
    return native;
}

Object* NativeObjectFromScriptingWrapperChecked(ScriptingObjectPtr wrapper)
{
    Object* native = GetCachedPtrFromScriptingWrapper(wrapper);
    // A null wrapper and a cleared pointer both arrive here as null, so one test covers both.
    if (native == nullptr)
        RaiseNullExceptionObject(wrapper);
    return native;
}

void SetScriptingWrapperNativeObject(ScriptingObjectPtr wrapper, InstanceID instanceID,
                                     Object* native)
{
    if (wrapper == nullptr)
        return;
    std::memcpy(Fields(wrapper) + kScriptingWrapperInstanceIDOffset, &instanceID,
                sizeof(instanceID));
    std::memcpy(Fields(wrapper) + kScriptingWrapperCachedPtrOffset, &native, sizeof(native));
}

void ClearScriptingWrapperNativeObject(ScriptingObjectPtr wrapper)
{
    if (wrapper == nullptr)
        return;
    // The order object destruction requires: instance ID, then pointer.
    const InstanceID none = kInstanceIDNone;
    Object* const noObject = nullptr;
    std::memcpy(Fields(wrapper) + kScriptingWrapperInstanceIDOffset, &none, sizeof(none));
    std::memcpy(Fields(wrapper) + kScriptingWrapperCachedPtrOffset, &noObject, sizeof(noObject));
}
