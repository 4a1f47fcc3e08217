#include "Runtime/Core/Objects/Object.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"

#include <atomic>

// Object's fields (vtable, ID, flags, events, GC handle, wrapper) stay 40 bytes
// on 64-bit targets: the registered size of Object and the manager bases.
static_assert(sizeof(void*) != 8 || sizeof(Object) == 40, "Object is 40 bytes");

namespace
{
IScriptingObjectBridge* s_ScriptingObjectBridge = nullptr;
std::atomic<int> s_DisallowImmediateDestruction{0};
} // namespace

void SetScriptingObjectBridge(IScriptingObjectBridge* bridge)
{
    s_ScriptingObjectBridge = bridge;
}

IScriptingObjectBridge* GetScriptingObjectBridge()
{
    return s_ScriptingObjectBridge;
}

Object::Object(MemoryLabel label) : m_Flags(static_cast<std::uint32_t>(label) & kLabelMask) {}

Object::~Object()
{
    // Normally emptied while unregistering; an object freed without that
    // (DeleteObjectMemory of a never-registered object) still returns its
    // entries to the pool.
    if (m_EventIndex != nullptr)
        FreeEventList(GetEventEntryPool(), m_EventIndex);
}

void Object::SetHideFlags(int flags)
{
    m_Flags = (m_Flags & ~kHideFlagsMask) |
              ((static_cast<std::uint32_t>(flags) & 0x3Fu) << kHideFlagsShift);
}

void Object::SetPersistent(bool persistent)
{
    if (persistent)
        m_Flags |= kPersistentBit;
    else
        m_Flags &= ~kPersistentBit;
}

void Object::CacheClassID()
{
    const std::uint32_t classID = static_cast<std::uint32_t>(GetClassID()) & kMaxCachedClassID;
    m_Flags = (m_Flags & ((1u << kClassIDShift) - 1)) | (classID << kClassIDShift);
}

bool Object::IsDerivedFrom(int classID) const
{
    return IsDerivedFromClassID(GetCachedClassID(), classID);
}

void Object::SetManagedWrapper(ScriptingObjectPtr wrapper)
{
    IScriptingObjectBridge* bridge = s_ScriptingObjectBridge;
    if (wrapper == nullptr)
    {
        if (m_ManagedWrapper == nullptr)
            return;
        ORVIX_CHECK_VOID(bridge != nullptr,
                         "SetManagedWrapper: the script runtime is not available; the wrapper of "
                         "object %d cannot be released",
                         m_InstanceID);
        bridge->ClearNativeObjectPointer(m_ManagedWrapper);
        bridge->FreeGCHandle(m_GCHandle);
        m_ManagedWrapper = nullptr;
        m_GCHandle = 0;
        return;
    }
    ORVIX_CHECK_VOID(bridge != nullptr,
                     "SetManagedWrapper: the script runtime is not available; object %d keeps no "
                     "wrapper",
                     m_InstanceID);
    // Replacing a wrapper releases the handle that kept the old one alive, so
    // it is not kept alive for ever.
    if (m_ManagedWrapper != nullptr)
        bridge->FreeGCHandle(m_GCHandle);
    m_GCHandle = bridge->NewStrongGCHandle(wrapper);
    m_ManagedWrapper = wrapper;
}

// Events ---------------------------------------------------------------------

void Object::AddEvent(ObjectEventCallback callback, void* userData)
{
    EventEntry* entry = AllocateEventEntry(GetEventEntryPool(), callback, userData, m_EventIndex);
    if (entry != nullptr)
        m_EventIndex = entry;
}

void Object::RemoveEvent(ObjectEventCallback callback, void* userData)
{
    m_EventIndex = RemoveEventFromList(GetEventEntryPool(), m_EventIndex, callback, userData);
}

bool Object::HasEvent(ObjectEventCallback callback, void* userData) const
{
    return EventListContains(m_EventIndex, callback, userData);
}

void Object::InvokeEvent(int eventType)
{
    InvokeEventList(m_EventIndex, this, eventType);
}

// Destruction ----------------------------------------------------------------

void Object::UnregisterForDestruction()
{
    // 1. Destroyed event: callbacks still find the object by its ID.
    if (m_EventIndex != nullptr)
    {
        InvokeEvent(kObjectEventDestroyed);
        FreeEventList(GetEventEntryPool(), m_EventIndex);
        m_EventIndex = nullptr;
    }
    // 2. Out of the map: the one step under the registry lock. The events,
    // PrepareForDelete and the destructor may load, and loading takes the
    // persistent manager's locks before the registry lock.
    if (InstanceIDMap* map = GetInstanceIDMap())
    {
        ObjectCreationAutoLock lock;
        const InstanceIDMap::iterator found = map->find(m_InstanceID);
        if (found != map->end() && found->second == this)
            map->erase(found);
    }
    // 3.-4.
    PrepareForDelete();
    m_InstanceID = kInstanceIDNone;
    // 5. Scripts holding the wrapper see a wrapper without a native object.
    if (m_ManagedWrapper != nullptr)
    {
        if (s_ScriptingObjectBridge != nullptr)
            s_ScriptingObjectBridge->ClearNativeObjectPointer(m_ManagedWrapper);
        SetManagedWrapper(nullptr);
    }
}

void DeleteObjectMemory(Object* object)
{
    if (object == nullptr)
        return;
    const MemoryLabel label = object->GetMemoryLabel();
    // The allocation starts at the most-derived object, whatever the base
    // layout of its class.
    void* memory = dynamic_cast<void*>(object);
    object->~Object();
    MemoryFree(memory, label);
}

void Object::DeleteObject(Object* object)
{
    if (object == nullptr)
        return;
    object->UnregisterForDestruction();
    DeleteObjectMemory(object);
}

void DeleteObjectLocked(Object* object)
{
    if (object == nullptr)
        return;
    Object::DeleteObject(object);
}

void DetachObjectFromFileForDestruction(Object& object)
{
    if (!object.IsPersistent())
        return;
    // Without a persistent manager there is no file to detach from.
    if (IPersistentManagerBridge* persistent = GetPersistentManagerBridge())
        persistent->MakeObjectUnpersistent(object.GetInstanceID(), true);
    else
        object.SetPersistent(false);
}

void DestroyObjectNow(Object* object)
{
    if (object == nullptr)
        return;
    DetachObjectFromFileForDestruction(*object);
    Object::DeleteObject(object);
}

void UnloadObjectByInstanceID(InstanceID instanceID)
{
    if (IPersistentManagerBridge* persistent = GetPersistentManagerBridge())
        persistent->MakeObjectUnpersistent(instanceID, false);
    Object* object = nullptr;
    {
        ObjectCreationAutoLock lock;
        object = FindObjectInInstanceIDMap(instanceID);
    }
    DeleteObjectLocked(object);
}

void SetDisallowImmediateDestruction(int value)
{
    s_DisallowImmediateDestruction.store(value, std::memory_order_relaxed);
}

int IsImmediateDestructionDisallowed()
{
    return s_DisallowImmediateDestruction.load(std::memory_order_relaxed);
}
