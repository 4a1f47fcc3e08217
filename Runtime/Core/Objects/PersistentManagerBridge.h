// What the object model needs of the persistent manager, which lives in the
// serialization layer above this library: loading objects by instance ID, the
// mapping between instance IDs and (file, path ID), detaching objects from
// their files, and the listing and loading of the global managers stored in
// "mainData". The persistent manager implements the bridge and installs it
// when it is created; until then positive instance IDs resolve to nothing and
// the manager loaders answer "not available".
#pragma once

#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Base/Containers/dynamic_array.h"

#include <cstdint>

class Object;
// The scene loader's load context; defined by the loader.
struct SceneLoadContext;

// Where a persistent object is stored: (serialized file index, path ID).
struct SerializedObjectIdentifier
{
    std::int32_t fileIndex = 0;
    std::int64_t pathID = 0;
};

class IPersistentManagerBridge
{
public:
    virtual ~IPersistentManagerBridge() = default;

    // The manager's own mutex, held while the stored managers are listed and
    // loaded.
    virtual void Lock() = 0;
    virtual void Unlock() = 0;

    // The objects stored in the named file, in file order; both arrays stay
    // empty when no such file is registered.
    virtual void ListFileObjects(const char* fileName, dynamic_array<std::int64_t>& pathIDs,
                                 dynamic_array<int>& classIDs) = 0;
    // Loads (or finds) the object stored at that path ID; its instance ID.
    virtual InstanceID LoadFileObject(const char* fileName, std::int64_t pathID) = 0;

    // Loads the object stored under a positive instance ID and registers it;
    // null when nothing can be loaded.
    virtual Object* LoadObject(InstanceID instanceID) = 0;
    // Under the loading lock: the complete object of that ID among the objects
    // being loaded, or null.
    virtual Object* FindObjectBeingLoaded(InstanceID instanceID) = 0;
    // On a loading thread, under the loading lock and the registry lock: the
    // registered object, else the one being loaded, else null.
    virtual Object* ResolveOnLoadingThread(InstanceID instanceID) = 0;
    // True when the ID maps to a stored object of a registered, non-abstract
    // class in a loaded file.
    virtual bool IsInstanceIDLoadable(InstanceID instanceID) = 0;

    // (0, 0) when the ID is not mapped.
    virtual SerializedObjectIdentifier InstanceIDToFileAndPathID(InstanceID instanceID) = 0;
    // Allocates a new positive ID for a pair seen for the first time.
    virtual InstanceID FileAndPathIDToInstanceID(std::int32_t fileIndex, std::int64_t pathID) = 0;

    // Forgets the ID's (file, path ID) entry and clears the object's persistent
    // bit; with forgetLocation the file location is dropped too.
    virtual void MakeObjectUnpersistent(InstanceID instanceID, bool forgetLocation) = 0;
    // Raises the next positive instance ID to at least 10,000 and calls
    // AdvanceRuntimeInstanceIDs.
    virtual void ReserveInstanceIDRanges() = 0;
    // Completes the objects of a scene load (integration and after-load calls).
    virtual void FinishLoadContext(SceneLoadContext& context) = 0;
};

// Null uninstalls. The bridge is not owned.
void SetPersistentManagerBridge(IPersistentManagerBridge* bridge);
IPersistentManagerBridge* GetPersistentManagerBridge();
