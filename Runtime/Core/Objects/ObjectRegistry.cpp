/*
 * Maps instance IDs to live objects and hands out negative IDs to objects made at run time.
 * CreateObjectRegistry has to run before anything registers; after DestroyObjectRegistry the
 * lookups find an empty registry rather than a stale map. A resolving lookup tries the map first,
 * then the persistent manager bridge, then the code-made object factory. The map, the ID counter
 * and the registry count are file-level state shared by these functions, and the recursive
 * creation lock serializes registration.
 */
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Objects/CodeMadeObjects.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Objects/Internal/ObjectRegistryInternal.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Base/Sync/Mutex.h"

#include <algorithm>
#include <new>

namespace
{
// The counter is lowered before it is used, so the first ID handed out is -12, not -10.
constexpr InstanceID kRuntimeInstanceIDStart = -10;
// Sized for 131,072 buckets: the table doubles until the expected count is
// below half its buckets, so one less than 65,536 stops at 131,072.
constexpr std::size_t kInstanceIDMapExpectedObjects = 65535;

InstanceIDMap* s_InstanceIDMap = nullptr;
// Guarded by the registry lock (creation mode 2: the caller holds it).
InstanceID s_LowestRuntimeInstanceID = kRuntimeInstanceIDStart;
// Counts the registries made: IDs kept in one (KeptInstanceID) name nothing in the next.
std::uint32_t s_RegistryCount = 0;
IPersistentManagerBridge* s_PersistentManagerBridge = nullptr;
CodeMadeObjectFactory s_CodeMadeObjectFactory = nullptr;

Mutex& GetObjectCreationMutex()
{
    // Made on first use and destroyed at process exit, after every object.
    static Mutex s_Mutex;
    return s_Mutex;
}

void StartObjectRegistry(void*)
{
    CreateObjectRegistry();
}

void StopObjectRegistry(void*)
{
    DestroyObjectRegistry();
}

// Order -1: the registry exists before every order-0 start-up callback and
// outlives every order-0 shut-down callback.
StartupShutdownRegistrar s_ObjectRegistryRegistrar(StartObjectRegistry, StopObjectRegistry, -1,
                                                   nullptr);

// The lock covers the map read alone. It is released on return and does not keep the object alive
// for the caller.
Object* FindLocked(InstanceID instanceID)
{
    ObjectCreationAutoLock lock;
    return FindObjectInInstanceIDMap(instanceID);
}
} // namespace

void CreateObjectRegistry()
{
    // Runs on every call, even when the instance-ID map already exists and the rest is skipped.
    CreateClassRegistry();
    if (s_InstanceIDMap != nullptr)
        return;
    // Storage and construction are separate steps, so DestroyObjectRegistry has to pair an
    // explicit destructor call with MemoryFree under the same label.
    void* memory =
        MemoryAllocate(sizeof(InstanceIDMap), kMemBaseObject, alignof(InstanceIDMap), "", __LINE__);
    s_InstanceIDMap = ::new (memory) InstanceIDMap(kInstanceIDMapExpectedObjects);
    // Both reserved keys are set before the map takes its first entry. RegisterInstanceID refuses
    // these two values as IDs.
    s_InstanceIDMap->set_empty_key(kInstanceIDMapEmptyKey);
    s_InstanceIDMap->set_deleted_key(kInstanceIDMapDeletedKey);
    s_LowestRuntimeInstanceID = kRuntimeInstanceIDStart;
    // The counter restarted just above, so IDs repeat: -12 can name one object in the first
    // registry and another in the second. Raising this count lets KeptInstanceID tell them apart.
    ++s_RegistryCount;
}

Object* KeptInstanceID::Find() const
{
    if (m_ID == kInstanceIDNone || m_Registry != s_RegistryCount)
        return nullptr;
    return FindObjectInInstanceIDMap(m_ID);
}

void KeptInstanceID::Set(const Object* object)
{
    m_ID = object != nullptr ? object->GetInstanceID() : kInstanceIDNone;
    m_Registry = s_RegistryCount;
}

void DestroyObjectRegistry()
{
    DestroyClassRegistry();
    if (s_InstanceIDMap == nullptr)
        return;
    // The mutex lives outside the map, so it can still be unlocked after the map is gone. Clearing
    // the pointer makes later lookups return null and lets CreateObjectRegistry build a new map.
    ObjectCreationAutoLock lock;
    s_InstanceIDMap->~InstanceIDMap();
    MemoryFree(s_InstanceIDMap, kMemBaseObject);
    s_InstanceIDMap = nullptr;
}

InstanceIDMap* GetInstanceIDMap()
{
    return s_InstanceIDMap;
}

void SetPersistentManagerBridge(IPersistentManagerBridge* bridge)
{
    s_PersistentManagerBridge = bridge;
}

IPersistentManagerBridge* GetPersistentManagerBridge()
{
    return s_PersistentManagerBridge;
}

void ObjectCreationLock()
{
    GetObjectCreationMutex().Lock();
}

void ObjectCreationUnlock()
{
    GetObjectCreationMutex().Unlock();
}

// Registration ---------------------------------------------------------------

bool Object::RegisterInstanceID()
{
    ORVIX_CHECK(s_InstanceIDMap != nullptr, false,
                "RegisterInstanceID: the object registry does not exist");
    // IDs may come from file data: the map's reserved keys would corrupt it.
    ORVIX_CHECK(m_InstanceID != kInstanceIDNone && m_InstanceID != kInstanceIDMapEmptyKey &&
                    m_InstanceID != kInstanceIDMapDeletedKey,
                false, "RegisterInstanceID: instance ID %d cannot be registered", m_InstanceID);
    (*s_InstanceIDMap)[m_InstanceID] = this;
    // An entry already stored under this ID has been replaced, so true does not mean that the ID
    // was free.
    return true;
}

bool Object::RegisterInstanceIDLocked()
{
    ObjectCreationAutoLock lock;
    return RegisterInstanceID();
}

bool Object::RegisterInstanceIDCachingClassID()
{
    // The class ID is cached before the object enters the map because the listing functions filter
    // on the cached value of each entry. No lock is taken here, so the caller must hold it.
    CacheClassID();
    return RegisterInstanceID();
}

void AllocateRuntimeInstanceIDLockHeld(Object& object)
{
    // Steps of two keep run-time IDs even and negative: -12, -14, -16. The ID must be set before
    // RegisterInstanceID, which uses it as the map key.
    s_LowestRuntimeInstanceID -= 2;
    object.SetInstanceIDForLoading(s_LowestRuntimeInstanceID);
    object.CacheClassID();
    object.RegisterInstanceID();
}

Object* Object::AllocateInstanceID()
{
    ObjectCreationAutoLock lock;
    AllocateRuntimeInstanceIDLockHeld(*this);
    return this;
}

void AdvanceRuntimeInstanceIDs()
{
    ObjectCreationAutoLock lock;
    // The counter may only move down. From -40 it jumps to -10000, but at -10050 it stays, since
    // raising it would hand out IDs already in use.
    if (s_LowestRuntimeInstanceID >= -9999)
        s_LowestRuntimeInstanceID = -10000;
}

// Lookups --------------------------------------------------------------------

Object* FindObjectInInstanceIDMap(InstanceID instanceID)
{
    if (s_InstanceIDMap == nullptr)
        return nullptr;
    const InstanceIDMap::const_iterator found = s_InstanceIDMap->find(instanceID);
    return found == s_InstanceIDMap->end() ? nullptr : found->second;
}

Object* InstanceIDToObject(InstanceID instanceID)
{
    // Run-time IDs are negative and have no stored form to load, so they stop here along with 0.
    if (instanceID <= kInstanceIDNone)
        return nullptr;
    // The factory is asked when the bridge returns null and also when no bridge is installed.
    Object* object = s_PersistentManagerBridge != nullptr ? s_PersistentManagerBridge->LoadObject(instanceID) : nullptr;
    if (object == nullptr && s_CodeMadeObjectFactory != nullptr)
        object = s_CodeMadeObjectFactory(instanceID);
    return object;
}

void SetCodeMadeObjectFactory(CodeMadeObjectFactory factory)
{
    s_CodeMadeObjectFactory = factory;
}

Object* DereferencePPtr(InstanceID instanceID)
{
    if (instanceID == kInstanceIDNone)
        return nullptr;
    // The map comes first, so an object that is already registered is not loaded again.
    if (Object* object = FindObjectInInstanceIDMap(instanceID))
        return object;
    return InstanceIDToObject(instanceID);
}

Object* ResolveInstanceID(InstanceID instanceID, bool fromLoadingThread)
{
    if (!fromLoadingThread)
        return DereferencePPtr(instanceID);
    // Without a persistent manager nothing is being loaded: the map decides.
    if (s_PersistentManagerBridge == nullptr)
        return FindLocked(instanceID);
    return s_PersistentManagerBridge->ResolveOnLoadingThread(instanceID);
}

Object* LookupObjectThreadSafe(InstanceID instanceID, int lockFlags)
{
    if ((lockFlags & kLookupLocked) == 0)
        return DereferencePPtr(instanceID);
    // FindLocked has released its lock before the bridge is called, so the bridge's own locks are
    // not taken under it, provided the caller does not hold the registry lock. This path does not
    // load on demand.
    if (Object* object = FindLocked(instanceID))
        return object;
    if (s_PersistentManagerBridge == nullptr)
        return nullptr;
    return s_PersistentManagerBridge->FindObjectBeingLoaded(instanceID);
}

bool IsObjectAvailable(InstanceID instanceID)
{
    if (FindObjectInInstanceIDMap(instanceID) != nullptr)
        return true;
    return s_PersistentManagerBridge != nullptr &&
           s_PersistentManagerBridge->IsInstanceIDLoadable(instanceID);
}

void ClearLoadedInstanceIDs(InstanceID* instanceIDs, int count)
{
    ORVIX_PRECONDITION(instanceIDs != nullptr || count <= 0, ,
                       "ClearLoadedInstanceIDs: null array of %d IDs", count);
    // One lock spans the whole pass, so registration under the lock cannot interleave. Positions
    // are kept: with only 8 registered, {5, 8, 9} becomes {5, 0, 9}.
    ObjectCreationAutoLock lock;
    for (int i = 0; i < count; ++i)
    {
        if (FindObjectInInstanceIDMap(instanceIDs[i]) != nullptr)
            instanceIDs[i] = kInstanceIDNone;
    }
}

SerializedObjectIdentifier InstanceIDToFileAndPathID(InstanceID instanceID)
{
    if (s_PersistentManagerBridge == nullptr)
        return {};
    return s_PersistentManagerBridge->InstanceIDToFileAndPathID(instanceID);
}

InstanceID FileAndPathIDToInstanceID(std::int32_t fileIndex, std::int64_t pathID)
{
    if (s_PersistentManagerBridge == nullptr)
        return kInstanceIDNone;
    return s_PersistentManagerBridge->FileAndPathIDToInstanceID(fileIndex, pathID);
}

// Listing --------------------------------------------------------------------

void ListObjectsOfClass(int classID, dynamic_array<Object*>& output, bool sorted)
{
    if (s_InstanceIDMap == nullptr)
        return;
    // Marks where this call's results begin. If output already holds three entries, sorting starts
    // at index 3 and leaves those three in place.
    const std::size_t first = output.size();
    for (const auto& [instanceID, object] : *s_InstanceIDMap)
    {
        if (object != nullptr && IsDerivedFromClassID(object->GetCachedClassID(), classID))
            output.push_back(object);
    }
    if (sorted)
    {
        std::sort(output.begin() + first, output.end(),
                  [](const Object* a, const Object* b)
                  { return a->GetInstanceID() < b->GetInstanceID(); });
    }
}

void ListInstanceIDsOfClass(int classID, dynamic_array<InstanceID>& output, bool sorted)
{
    if (s_InstanceIDMap == nullptr)
        return;
    const std::size_t first = output.size();
    for (const auto& [instanceID, object] : *s_InstanceIDMap)
    {
        if (object != nullptr && IsDerivedFromClassID(object->GetCachedClassID(), classID))
            output.push_back(instanceID);
    }
    if (sorted)
        std::sort(output.begin() + first, output.end());
}

std::size_t GetRegisteredObjectCount()
{
    return s_InstanceIDMap != nullptr ? s_InstanceIDMap->size() : 0;
}
