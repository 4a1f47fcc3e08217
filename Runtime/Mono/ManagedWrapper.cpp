/*
 * Finds or makes the managed object that stands for a native one. An instance ID is resolved to an
 * object, whose existing wrapper is returned if it has one; otherwise a managed object is
 * allocated first and then bound under the creation lock. Native records that are not engine
 * objects take a separate path, where a GC handle slot supplied by the caller remembers the
 * wrapper.
 */
#include "Runtime/Mono/ManagedWrapper.h"

#include "Runtime/Core/Objects/Classes/ClassIDs.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingRuntimeAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"

#include <cstring>

namespace
{
// The engine class whose wrappers are script instances.
// Fields of a managed object follow its class word and lock word.
constexpr std::size_t kScriptingObjectHeaderSize = 16;
} // namespace

ScriptingObjectPtr ScriptingObjectNewOrNull(ScriptingClassPtr klass)
{
    return klass != nullptr ? ScriptingObjectNew(klass) : nullptr;
}

ScriptingObjectPtr CreateScriptingWrapperObjectForClassID(int classID)
{
    const ScriptingManager* manager = GetScriptingManagerPtr();
    if (manager == nullptr)
        return nullptr;
    // The class-ID table already maps a class without a managed class of its
    // own to its nearest base's.
    return ScriptingObjectNewOrNull(manager->GetScriptingClassForClassID(classID));
}

ScriptingObjectPtr ConnectScriptingWrapper(ScriptingObjectPtr wrapper, Object* object)
{
    if (wrapper == nullptr || object == nullptr)
        return nullptr;
    // The wrapper was allocated before this lock, so another thread may have bound its own
    // meanwhile. The check is therefore made under the lock, and callers must use the returned
    // object, which may not be the one they passed.
    ObjectCreationAutoLock lock;
    if (ScriptingObjectPtr existing = object->GetManagedWrapper())
        return existing;
    // Filled in first, so the wrapper already knows its object when SetManagedWrapper makes it
    // findable.
    SetScriptingWrapperNativeObject(wrapper, object->GetInstanceID(), object);
    object->SetManagedWrapper(wrapper);
    return wrapper;
}

ScriptingObjectPtr GetOrCreateManagedWrapper(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (ScriptingObjectPtr existing = object->GetManagedWrapper())
        return existing;
    // Tested after the lookup above, so a script component that already has its instance still
    // returns it.
    if (object->IsDerivedFrom(kScriptComponentClassID))
        return nullptr;
    ScriptingObjectPtr wrapper = CreateScriptingWrapperObjectForClassID(object->GetClassID());
    if (wrapper == nullptr)
        return nullptr;
    return ConnectScriptingWrapper(wrapper, object);
}

ScriptingObjectPtr InstanceIDToScriptingObject(InstanceID instanceID, ScriptingClassPtr, int flags)
{
    if (instanceID == kInstanceIDNone)
        return nullptr;
    Object* object = (flags & kInstanceIDLookupNoLoading) != 0
                         ? LookupObjectThreadSafe(instanceID, kLookupLocked)
                         : DereferencePPtr(instanceID);
    return GetOrCreateManagedWrapper(object);
}

ScriptingObjectPtr ScriptingWrapperForInstanceID(InstanceID instanceID)
{
    return InstanceIDToScriptingObject(instanceID, nullptr, 0);
}

ScriptingObjectPtr GetOrCreateTrackedWrapper(std::uint32_t& gcHandleSlot, void* record,
                                             ScriptingClassPtr klass)
{
    if (gcHandleSlot != 0)
    {
        if (ScriptingObjectPtr target = ScriptingGCHandleGetTarget(gcHandleSlot))
            return target;
        // The handle outlived its target. Zeroing the slot before allocating means a failure below
        // leaves 0, not a freed handle.
        ScriptingGCHandleFree(gcHandleSlot);
        gcHandleSlot = 0;
    }
    ScriptingObjectPtr wrapper = ScriptingObjectNewOrNull(klass);
    if (wrapper == nullptr)
        return nullptr;
    gcHandleSlot = ScriptingGCHandleNew(wrapper);
    // The record's address goes into the object's first field.
    std::memcpy(reinterpret_cast<char*>(wrapper) + kScriptingObjectHeaderSize, &record,
                sizeof(record));
    return wrapper;
}

void ClearTrackedWrapperRecord(ScriptingObjectPtr wrapper)
{
    if (wrapper == nullptr)
        return;
    void* const noRecord = nullptr;
    // Must use the same offset as the store in GetOrCreateTrackedWrapper. The GC handle in the
    // record's slot is left as it is.
    std::memcpy(reinterpret_cast<char*>(wrapper) + kScriptingObjectHeaderSize, &noRecord, sizeof(noRecord));
}
