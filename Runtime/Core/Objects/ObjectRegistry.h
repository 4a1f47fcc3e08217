// The process-wide object registry: the instance-ID map (InstanceIDMap.h), its
// recursive lock, the run-time instance-ID counter and the lookups that
// resolve instance IDs, loading persistent objects through the persistent
// manager bridge when needed.
//
// Locking: the registry lock guards the map and the counter. Destroying an
// object takes it only to take the ID out of the map: the destroyed events,
// PrepareForDelete and the destructor run without it, because they may load
// objects, and loading takes the persistent manager's locks before this one
// (taking them under it would cross the loading thread's order). Lookups
// that may race with registration on another thread use the locked forms
// (LookupObjectThreadSafe, ResolveInstanceID); FindObjectInInstanceIDMap and
// DereferencePPtr read the map without the lock and are for the main thread.
#pragma once

#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Objects/PersistentManagerBridge.h"
#include "Runtime/Base/Containers/dynamic_array.h"

#include <cstdint>

class Object;

// The registry lock (recursive).
void ObjectCreationLock();
void ObjectCreationUnlock();

class ObjectCreationAutoLock
{
public:
    ObjectCreationAutoLock() { ObjectCreationLock(); }
    ~ObjectCreationAutoLock() { ObjectCreationUnlock(); }
    ObjectCreationAutoLock(const ObjectCreationAutoLock&) = delete;
    ObjectCreationAutoLock& operator=(const ObjectCreationAutoLock&) = delete;
};

// Once the global managers are loaded: when the run-time counter is -9,999 or
// above it becomes -10,000, so later objects get -10,002, -10,004, ...
void AdvanceRuntimeInstanceIDs();

// An instance ID kept outside the objects, by a module that makes an object
// of its own on first use (an internal material). Run-time IDs restart with
// each new registry, so the ID remembers the registry it was taken in and
// names nothing in a later one. Main thread.
class KeptInstanceID
{
public:
    // The registered object; null when none is kept or it was kept in an
    // earlier registry.
    Object* Find() const;
    void Set(const Object* object);
    void Clear() { m_ID = kInstanceIDNone; }

private:
    InstanceID m_ID = kInstanceIDNone;
    std::uint32_t m_Registry = 0;
};

// The registered object of an ID, or null; no loading, no lock.
Object* FindObjectInInstanceIDMap(InstanceID instanceID);
// The registered object, else (positive IDs) the object loaded on demand by
// the persistent manager; null for 0 or when nothing can be loaded.
Object* DereferencePPtr(InstanceID instanceID);
// Whether the ID still names this object. Engine code that ran script code
// (which may destroy anything) looks its objects up again this way; an
// object never registered (ID 0) counts as still there.
inline bool IsObjectStillRegistered(InstanceID instanceID, const Object* object)
{
    return instanceID == kInstanceIDNone || FindObjectInInstanceIDMap(instanceID) == object;
}
// Called once the map lookup found nothing: IDs of 0 and below give null
// without a report; positive IDs are loaded by the persistent manager.
Object* InstanceIDToObject(InstanceID instanceID);
// On a loading thread the persistent manager resolves the ID under its own
// lock and the registry lock; elsewhere DereferencePPtr.
Object* ResolveInstanceID(InstanceID instanceID, bool fromLoadingThread);

enum : int
{
    kLookupLocked = 1,
};
// With kLookupLocked: the map under the registry lock, else the complete
// object among those being loaded. Without: DereferencePPtr.
Object* LookupObjectThreadSafe(InstanceID instanceID, int lockFlags);
// True for a registered object; otherwise the persistent manager says whether
// the ID maps to a loadable stored object.
bool IsObjectAvailable(InstanceID instanceID);
// Sets to 0 every ID of the array that is registered (the loader skips
// objects that already exist).
void ClearLoadedInstanceIDs(InstanceID* instanceIDs, int count);

// Forwarded to the persistent manager; (0, 0) and 0 when it is not installed.
SerializedObjectIdentifier InstanceIDToFileAndPathID(InstanceID instanceID);
InstanceID FileAndPathIDToInstanceID(std::int32_t fileIndex, std::int64_t pathID);

// Every registered object (or its ID) whose cached class is classID or
// derives from it, appended in map order; sorted: by instance ID ascending.
// Neither takes the registry lock.
void ListObjectsOfClass(int classID, dynamic_array<Object*>& output, bool sorted);
void ListInstanceIDsOfClass(int classID, dynamic_array<InstanceID>& output, bool sorted);
// Number of registered objects (0 when the registry does not exist).
std::size_t GetRegisteredObjectCount();
