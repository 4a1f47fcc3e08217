// What the persistent manager registers with the libraries below it: it
// answers the object registry's bridge (loading by instance ID, locations,
// detaching, the global managers of "mainData", scene load contexts) and is
// the process-wide mapper of stored object references.
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Objects/PersistentManagerBridge.h"
#include "Runtime/Core/PersistentManager/Internal/PersistentManagerSeams.h"
#include "Runtime/Core/PersistentManager/PersistentManager.h"
#include "Runtime/Core/PersistentManager/SceneLoadContext.h"
#include "Runtime/Core/SerializedFile/AwakeQueue.h"
#include "Runtime/Core/Transfer/PersistentIDMapper.h"

namespace
{
class PersistentManagerBridge final : public IPersistentManagerBridge
{
public:
    void Lock() override { GetPersistentManager().Lock(); }
    void Unlock() override { GetPersistentManager().Unlock(); }
    void ListFileObjects(const char* fileName, dynamic_array<std::int64_t>& pathIDs,
                         dynamic_array<int>& classIDs) override
    {
        GetPersistentManager().GetPathIDsAndClassIDsOfFile(fileName, pathIDs, classIDs);
    }
    InstanceID LoadFileObject(const char* fileName, std::int64_t pathID) override
    {
        PersistentManager& manager = GetPersistentManager();
        const InstanceID instanceID = manager.PathAndPathIDToInstanceID(fileName, pathID);
        if (instanceID != kInstanceIDNone)
            DereferencePPtr(instanceID);
        return instanceID;
    }
    Object* LoadObject(InstanceID instanceID) override
    {
        return GetPersistentManager().LoadObject(instanceID);
    }
    Object* FindObjectBeingLoaded(InstanceID instanceID) override
    {
        return GetPersistentManager().FindThreadedReadObject(instanceID);
    }
    Object* ResolveOnLoadingThread(InstanceID instanceID) override
    {
        return GetPersistentManager().FindOrProduceObject(instanceID);
    }
    bool IsInstanceIDLoadable(InstanceID instanceID) override
    {
        return GetPersistentManager().HasProducibleObject(instanceID);
    }
    SerializedObjectIdentifier InstanceIDToFileAndPathID(InstanceID instanceID) override
    {
        FileAndPathID location;
        if (!GetPersistentManager().InstanceIDToFileAndPathID(instanceID, location))
            return {};
        return {location.serializedFileIndex, location.pathID};
    }
    InstanceID FileAndPathIDToInstanceID(std::int32_t fileIndex, std::int64_t pathID) override
    {
        return GetPersistentManager().FileAndPathIDToInstanceID(fileIndex, pathID);
    }
    void MakeObjectUnpersistent(InstanceID instanceID, bool forgetLocation) override
    {
        GetPersistentManager().MakeObjectUnpersistent(
            instanceID, forgetLocation ? kUnpersistentDestroyed : kUnpersistentDetach);
    }
    void ReserveInstanceIDRanges() override { GetPersistentManager().SkipLowInstanceIDs(); }
    void FinishLoadContext(SceneLoadContext& context) override
    {
        // The scene's own objects are registered here and awoken by the scene
        // load; everything else still loaded is integrated and awoken now.
        if (context.awakeQueue != nullptr)
            context.awakeQueue->RegisterObjects();
        GetPersistentManager().IntegrateAllLoadedObjects();
    }
};

// Stored references of the file being read. The player writes no serialized
// file through the manager (writers bring their own mapper), so there is no
// file for a written reference to be relative to: it is written as (0, 0),
// the form of a reference without a file location.
class PersistentManagerIDMapper final : public PersistentIDMapper
{
public:
    std::int32_t LocalFileAndPathIDToInstanceID(std::int32_t localFileID,
                                                std::int64_t pathID) override
    {
        return GetPersistentManager().LocalFileAndPathIDToInstanceID(localFileID, pathID);
    }
    LocalObjectIdentifier InstanceIDToLocalFileAndPathID(std::int32_t) override { return {}; }
};

PersistentManagerBridge s_Bridge;
PersistentManagerIDMapper s_IDMapper;
} // namespace

void InstallPersistentManagerSeams()
{
    SetPersistentManagerBridge(&s_Bridge);
    SetPersistentIDMapper(&s_IDMapper);
}

void UninstallPersistentManagerSeams()
{
    SetPersistentManagerBridge(nullptr);
    SetPersistentIDMapper(nullptr);
}
