// The persistent manager's core: instance IDs of stored objects, loading one
// object on demand, and the load table shared by the loading thread (which
// reads) and the main thread (which integrates). Files and whole-file
// operations are in PersistentManagerFiles.cpp and PersistentManagerStreams.cpp.
#include "Runtime/Core/PersistentManager/PersistentManager.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/PersistentManager/Internal/LoadTable.h"
#include "Runtime/Core/PersistentManager/Internal/PersistentManagerInternal.h"
#include "Runtime/Core/SerializedFile/AwakeQueue.h"
#include "Runtime/Core/SerializedFile/LoadedObjectHooks.h"

#include <algorithm>

namespace
{
// Null until SetPersistentManager is called; holding the pointer here does not own the manager.
PersistentManager* s_PersistentManager = nullptr;

constexpr const char kRecursiveLoadMessage[] =
    "Recursive Serialization is not supported. You can't dereference a PPtr while loading. "
    "(Constructors of C# classes may not load objects either eg. a call that loads an asset "
    "should be moved to OnEnable. See stacktrace.)";

// Takes the registry lock for the lookup alone. Callers may already hold the main and integration
// mutexes, because this lock comes last in the order.
Object* FindRegisteredObject(InstanceID instanceID)
{
    ObjectCreationAutoLock lock;
    return FindObjectInInstanceIDMap(instanceID);
}

// The sorted (key, value) map's value for key, or -1.
std::int32_t FindInFileMap(const std::vector<std::pair<std::int32_t, std::int32_t>>& map,
                           std::int32_t key)
{
    // lower_bound stops at the first key not below the wanted one, so the key still has to be
    // compared. In {(1, 4), (3, 7)}, key 3 gives 7, while key 2 stops at the same entry and gives
    // -1.
    const auto found = std::lower_bound(map.begin(), map.end(), key,
                                        [](const std::pair<std::int32_t, std::int32_t>& entry,
                                           std::int32_t wanted) { return entry.first < wanted; });
    return found != map.end() && found->first == key ? found->second : -1;
}
} // namespace

PersistentManager* GetPersistentManagerPtr()
{
    return s_PersistentManager;
}

PersistentManager& GetPersistentManager()
{
    // There is no null test, so this may be called only while a manager is set;
    // GetPersistentManagerPtr suits callers that are unsure.
    return *s_PersistentManager;
}

void SetPersistentManager(PersistentManager* manager)
{
    s_PersistentManager = manager;
}

bool StreamEntry::IsDestroyed(std::int64_t pathID) const
{
    // A null list means that nothing was destroyed. The search is linear, so the list needs no
    // order.
    return destroyedPathIDs != nullptr &&
           std::find(destroyedPathIDs->begin(), destroyedPathIDs->end(), pathID) !=
               destroyedPathIDs->end();
}

PersistentManager::PersistentManager() : m_LoadTable(std::make_unique<LoadTable>()) {}

PersistentManager::~PersistentManager()
{
    CloseAllFiles();
    // Objects read but never integrated were never registered: nothing else
    // frees them.
    AutoLock lock(m_IntegrationMutex);
    for (auto& [instanceID, entry] : m_LoadTable->entries)
        DeleteObjectMemory(entry.object);
    m_LoadTable->entries.clear();
}

// Instance IDs and locations ---------------------------------------------------

bool PersistentManager::InstanceIDToFileAndPathID(InstanceID instanceID, FileAndPathID& location)
{
    AutoLock lock(m_Mutex);
    return m_Remapper.InstanceIDToFileAndPathID(instanceID, location);
}

InstanceID PersistentManager::FileAndPathIDToInstanceID(std::int32_t fileIndex, std::int64_t pathID)
{
    AutoLock lock(m_Mutex);
    return m_Remapper.FileAndPathIDToInstanceID(fileIndex, pathID);
}

InstanceID PersistentManager::PathAndPathIDToInstanceID(const char* path, std::int64_t pathID)
{
    // Held across both steps and taken again by nested calls, as in LoadObject and LoadFromFile.
    // An unknown path is added here, so asking for an ID can create both a file index and a new
    // pair.
    AutoLock lock(m_Mutex);
    const int index = InsertPathName(path, true);
    if (index == -1)
        return kInstanceIDNone;
    return m_Remapper.FileAndPathIDToInstanceID(index, pathID);
}

InstanceID PersistentManager::LocalFileAndPathIDToInstanceID(std::int32_t localFileID,
                                                             std::int64_t pathID)
{
    // The reader already holds the main mutex; taking it again is cheap and
    // keeps a caller on another thread from racing a read.
    AutoLock lock(m_Mutex);
    // Local file IDs have a meaning only relative to the file being read, so outside a read
    // nothing can be resolved. Path ID 0 is the null reference.
    if (pathID == 0 || m_ActiveReadFileIndex == -1)
        return kInstanceIDNone;
    std::int32_t fileIndex = m_ActiveReadFileIndex;
    // Local ID 0 is the file being read itself. While file 4 is read with (1, 2) in its map,
    // reference (0, 50) means path ID 50 in file 4, and (1, 50) means path ID 50 in file 2.
    if (localFileID != 0)
    {
        fileIndex = FindInFileMap(m_LocalToGlobal[m_ActiveReadFileIndex], localFileID);
        if (fileIndex == -1)
            return kInstanceIDNone;
    }
    return m_Remapper.FileAndPathIDToInstanceID(fileIndex, pathID);
}

LocalObjectIdentifier
PersistentManager::InstanceIDToLocalFileAndPathID(std::int32_t writtenFileIndex,
                                                  InstanceID instanceID)
{
    AutoLock lock(m_Mutex);
    FileAndPathID location;
    if (instanceID == kInstanceIDNone ||
        !m_Remapper.InstanceIDToFileAndPathID(instanceID, location))
        return {};
    ORVIX_PRECONDITION(writtenFileIndex >= 0 && writtenFileIndex < GetStreamCount(), {},
                       "Serialized file index %d is not known", writtenFileIndex);
    FileMap& globalToLocal = m_GlobalToLocal[writtenFileIndex];
    std::int32_t localFileID = FindInFileMap(globalToLocal, location.serializedFileIndex);
    if (localFileID == -1)
    {
        // A new external reference of the written file: the next local ID.
        localFileID = 1;
        // The map is sorted by global index, not by local ID, so finding the highest local ID
        // takes a full scan. Entries (2, 1) and (5, 3) give 4; an empty map gives 1, as 0 stands
        // for the file itself.
        for (const std::pair<std::int32_t, std::int32_t>& entry : globalToLocal)
            localFileID = std::max(localFileID, entry.second + 1);
        // Both directions are recorded together so that the local ID written now resolves to the
        // same file when it is read back.
        InsertIntoFileMap(globalToLocal, location.serializedFileIndex, localFileID);
        InsertIntoFileMap(m_LocalToGlobal[writtenFileIndex], localFileID,
                          location.serializedFileIndex);
    }
    return {localFileID, location.pathID};
}

void PersistentManager::SkipLowInstanceIDs()
{
    AutoLock lock(m_Mutex);
    m_Remapper.SkipLowInstanceIDs();
    AdvanceRuntimeInstanceIDs();
}

// Loading one object -------------------------------------------------------------

Object* PersistentManager::LoadObject(InstanceID instanceID)
{
    if (instanceID == kInstanceIDNone)
        return nullptr;
    // Finished on the loading thread: integrate it here instead of reading
    // it again.
    m_IntegrationMutex.Lock();
    // IntegrateLoadedObject releases the mutex locked above whether or not it finds the object, so
    // there is no unlock here. It has to be free before the main mutex is taken, since the lock
    // order is main, then integration.
    if (Object* object = IntegrateLoadedObject(instanceID))
        return object;

    AutoLock lock(m_Mutex);
    // Reads run under the main mutex, so an active index seen while holding it belongs to a read
    // further up this thread's own stack.
    if (m_ActiveReadFileIndex != -1)
    {
        ReportLogMessage(kRecursiveLoadMessage, 0, __FILE__, __LINE__, kLogModeError, 0);
        return nullptr;
    }
    // Another thread may have loaded and registered it while this one waited
    // for the lock; reading it again would make a second object of that ID.
    if (Object* object = FindRegisteredObject(instanceID))
        return object;
    // The object comes back filled but still unregistered in the load table. The integration that
    // follows registers and awakes it together with the objects its references brought in.
    Object* object = LoadFromFile(instanceID);
    if (object != nullptr)
        IntegrateAllLoadedObjects();
    return object;
}

Object* PersistentManager::LoadFromFile(InstanceID instanceID)
{
    AutoLock lock(m_Mutex);
    {
        // An entry whose read has started is returned even if that read is unfinished, so objects
        // that refer to each other are not read twice. An entry made only as a reference target
        // falls through, and its existing object is filled, which keeps pointers already handed
        // out valid.
        AutoLock integration(m_IntegrationMutex);
        if (LoadEntry* entry = m_LoadTable->Find(instanceID);
            entry != nullptr && entry->readStarted)
            return entry->object;
    }
    FileAndPathID location;
    AssetFile* file = GetFileOfInstanceID(instanceID, location);
    if (file == nullptr)
        return nullptr;
    return ReadIntoLoadTable(*file, location, instanceID, true);
}

AssetFile* PersistentManager::GetFileOfInstanceID(InstanceID instanceID, FileAndPathID& location)
{
    // Uses the remapper without locking, so the caller must hold the main mutex. An ID without a
    // location and a file that cannot be provided both give null.
    if (!m_Remapper.InstanceIDToFileAndPathID(instanceID, location))
        return nullptr;
    return GetOpenFileWithObject(location.serializedFileIndex, location.pathID);
}

Object* PersistentManager::ReadIntoLoadTable(AssetFile& file, const FileAndPathID& location,
                                             InstanceID instanceID, bool persistent)
{
    Object* object = nullptr;
    {
        // Held only to find or make the entry, not during the read, so the main thread can go on
        // integrating finished objects. The object pointer outlives the lock because both
        // integration paths skip entries that are not yet complete.
        AutoLock integration(m_IntegrationMutex);
        LoadEntry* entry = GetOrProduceLoadEntry(file, location.serializedFileIndex,
                                                 location.pathID, instanceID, true);
        if (entry == nullptr)
            return nullptr;
        object = entry->object;
    }
    // The file stays alive for the read even if the read's own references
    // end up closing files.
    file.AddRef();
    AssetFileRef keep(&file);
    // A read started from inside another read's callbacks must hand the
    // outer read its own file context back.
    const std::int32_t outerReadFileIndex = m_ActiveReadFileIndex;
    m_ActiveReadFileIndex = location.serializedFileIndex;
    file.ReadObject(location.pathID, kThreadedLoadMode, persistent, nullptr, nullptr, *object);
    m_ActiveReadFileIndex = outerReadFileIndex;
    // Comes after the file context is restored; from here on the main thread may integrate the
    // object.
    FinishThreadedRead(instanceID);
    return object;
}

Object* PersistentManager::CreateObjectForLoad(AssetFile& file, std::int32_t fileIndex,
                                               std::int64_t pathID, InstanceID instanceID)
{
    // Looks into the load table without locking, so the caller must hold the integration mutex, as
    // ReadIntoLoadTable and FindOrProduceObject do. The object is only constructed here; its data
    // is read later.
    int classID = 0;
    ScriptTypeReference script;
    MemoryLabel label = kMemBaseObject;
    if (!file.GetObjectInfo(pathID, classID, script, label))
        return nullptr;
    Object* object =
        Object::CreateByClassID(classID, instanceID, label, kCreateObjectFromLoadingThread);
    if (object == nullptr)
    {
        const std::string message = FormatString("Could not produce class with ID %d", classID);
        ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, instanceID);
        return nullptr;
    }
    if (script.fileIndex != -1 && IsDerivedFromClassID(classID, kScriptComponentClassID))
    {
        // The script reference is local to the behaviour's own file.
        const std::int32_t previous = m_ActiveReadFileIndex;
        // LocalFileAndPathIDToInstanceID resolves against the active file, which may be another
        // one when a reference produces this object. If file 4 is being read and the behaviour is
        // in file 2, a script with local file ID 0 must resolve to file 2.
        m_ActiveReadFileIndex = fileIndex;
        const InstanceID scriptID = LocalFileAndPathIDToInstanceID(script.fileIndex, script.pathID);
        m_ActiveReadFileIndex = previous;
        Object* scriptObject = nullptr;
        // A script may have been read but not registered yet, so the load table is asked before
        // the registry. One found in neither is not loaded here: the hook gets its ID with a null
        // object.
        if (const LoadEntry* entry = m_LoadTable->Find(scriptID))
            scriptObject = entry->object;
        else
            scriptObject = FindRegisteredObject(scriptID);
        if (const LoadedObjectHooks& hooks = GetLoadedObjectHooks();
            hooks.assignLoadedScript != nullptr)
            hooks.assignLoadedScript(*object, scriptID, scriptObject);
    }
    return object;
}

LoadEntry* PersistentManager::GetOrProduceLoadEntry(AssetFile& file, std::int32_t fileIndex,
                                                    std::int64_t pathID, InstanceID instanceID,
                                                    bool markReadStarted)
{
    // An existing entry keeps its object, and its readStarted flag is only ever raised here, so a
    // mere reference cannot undo a read request.
    if (LoadEntry* entry = m_LoadTable->Find(instanceID))
    {
        if (markReadStarted)
            entry->readStarted = true;
        return entry;
    }
    // The hash map cannot store its two marker keys. Refusing them before the object is created
    // leaves no object without an owner.
    if (instanceID == kInstanceIDMapEmptyKey || instanceID == kInstanceIDMapDeletedKey)
        return nullptr;
    Object* object = CreateObjectForLoad(file, fileIndex, pathID, instanceID);
    if (object == nullptr)
        return nullptr;
    // Inserted only once the object exists, so a failed creation leaves no empty entry behind. A
    // later insertion may rehash the table, so the returned pointer is good only until then and
    // only under the integration mutex.
    LoadEntry& entry = m_LoadTable->entries[instanceID];
    entry = {instanceID, object, false, markReadStarted};
    return &entry;
}

void PersistentManager::FinishThreadedRead(InstanceID instanceID)
{
    AutoLock integration(m_IntegrationMutex);
    LoadEntry* entry = m_LoadTable->Find(instanceID);
    // The entry can be gone if TakeObjectsForAwake removed it during the read.
    if (entry == nullptr)
        return;
    // The hook has to run before the flag is set, because a complete entry may be integrated as
    // soon as the mutex is released.
    entry->object->OnAfterLoadThreaded();
    entry->threadedReadComplete = true;
}

Object* PersistentManager::FindOrProduceObject(InstanceID instanceID)
{
    if (instanceID == kInstanceIDNone)
        return nullptr;
    // The caller reads under the main mutex already; taking it first keeps
    // the lock order (main, integration, registry) for any other caller.
    AutoLock lock(m_Mutex);
    AutoLock integration(m_IntegrationMutex);
    // Both places are searched under one integration lock, and IntegrateLoadedObject moves an
    // object between them under the same mutex, so a moving object cannot be missed and made
    // twice.
    if (Object* object = FindRegisteredObject(instanceID))
        return object;
    if (LoadEntry* entry = m_LoadTable->Find(instanceID))
        return entry->object;
    FileAndPathID location;
    AssetFile* file = GetFileOfInstanceID(instanceID, location);
    if (file == nullptr)
        return nullptr;
    // The false leaves the data unread: the caller gets a live address at once, and
    // LoadRemainingObjects fills the object later.
    LoadEntry* entry = GetOrProduceLoadEntry(*file, location.serializedFileIndex, location.pathID,
                                             instanceID, false);
    return entry != nullptr ? entry->object : nullptr;
}

Object* PersistentManager::FindObjectInLoadTable(InstanceID instanceID)
{
    AutoLock integration(m_IntegrationMutex);
    // Also finds objects whose data is unread or still being read; FindThreadedReadObject returns
    // only finished ones.
    const LoadEntry* entry = m_LoadTable->Find(instanceID);
    return entry != nullptr ? entry->object : nullptr;
}

Object* PersistentManager::FindThreadedReadObject(InstanceID instanceID)
{
    AutoLock integration(m_IntegrationMutex);
    const LoadEntry* entry = m_LoadTable->Find(instanceID);
    return entry != nullptr && entry->threadedReadComplete ? entry->object : nullptr;
}

// Integration ----------------------------------------------------------------------

Object* PersistentManager::IntegrateLoadedObject(InstanceID instanceID)
{
    // Entered with the integration mutex locked and left with it unlocked on both paths. The
    // marker keys are treated as absent because the hash map does not allow looking them up.
    const LoadTable::Map::iterator found =
        instanceID == kInstanceIDMapEmptyKey || instanceID == kInstanceIDMapDeletedKey
            ? m_LoadTable->entries.end()
            : m_LoadTable->entries.find(instanceID);
    if (found == m_LoadTable->entries.end() || !found->second.threadedReadComplete)
    {
        m_IntegrationMutex.Unlock();
        return nullptr;
    }
    Object* object = found->second.object;
    // Removal and registration happen under one hold of the mutex, so a thread that also holds it
    // finds the object either in the table or in the registry.
    m_LoadTable->entries.erase(found);
    {
        ObjectCreationAutoLock registry;
        object->RegisterInstanceIDCachingClassID();
    }
    // Released before the callback, which may load other objects: holding it while taking the main
    // mutex would reverse the lock order.
    m_IntegrationMutex.Unlock();
    object->OnAfterLoad(kAfterLoadFromFile);
    return object;
}

void PersistentManager::IntegrateAllLoadedObjects()
{
    // No read runs while the main mutex is held, so every entry is either
    // complete or waits for LoadRemainingObjects.
    AutoLock lock(m_Mutex);
    // Awaking objects can load more of them, so passes repeat until one finds nothing complete to
    // take.
    for (;;)
    {
        LoadRemainingObjects();
        AwakeQueue queue(kMemSerialization);
        {
            AutoLock integration(m_IntegrationMutex);
            // An entry whose read has not finished (a read on this thread
            // whose callbacks led here) stays for that read to finish.
            LoadTable::Map& entries = m_LoadTable->entries;
            std::size_t taken = 0;
            for (LoadTable::Map::iterator i = entries.begin(); i != entries.end(); ++i)
            {
                if (!i->second.threadedReadComplete)
                    continue;
                queue.Add(*i->second.object);
                // Erasing from a dense_hash_map only marks the bucket as deleted and keeps
                // iterators valid, so the loop can go on from i.
                entries.erase(i);
                ++taken;
            }
            if (taken == 0)
                return;
            // Erased buckets keep their deleted mark, which later scans and probes must step over;
            // clearing the empty table resets them.
            if (entries.empty())
                entries.clear();
            // Registered before the integration mutex is released, so the objects taken from the
            // table can be found in the registry by then.
            queue.RegisterObjects();
        }
        // Runs without the integration mutex, so callbacks can use the load table. Sorting by ID
        // makes the order independent of the hash table's layout.
        queue.AwakeAllSortedByID();
    }
}

void PersistentManager::LoadRemainingObjects()
{
    AutoLock lock(m_Mutex);
    // IDs are collected first because reading adds entries, which could invalidate an iterator
    // over the table. If A refers to B and B to C, the first pass reads B and adds C, the second
    // reads C, and the third finds nothing and returns.
    dynamic_array<InstanceID> pending(kMemTempAlloc);
    for (;;)
    {
        pending.clear();
        {
            AutoLock integration(m_IntegrationMutex);
            for (const auto& [instanceID, entry] : m_LoadTable->entries)
            {
                if (!entry.readStarted)
                    pending.push_back(instanceID);
            }
        }
        if (pending.empty())
            return;
        for (InstanceID instanceID : pending)
            LoadFromFile(instanceID);
        // An entry whose file or location went away since it was made cannot
        // be read: drop its unread object so the loop ends.
        AutoLock integration(m_IntegrationMutex);
        for (InstanceID instanceID : pending)
        {
            // These IDs came from the table, so they cannot be the marker keys. An entry may be
            // missing by now because the main thread integrated it after its read.
            const LoadTable::Map::iterator found = m_LoadTable->entries.find(instanceID);
            if (found == m_LoadTable->entries.end() || found->second.readStarted)
                continue;
            DeleteObjectMemory(found->second.object);
            m_LoadTable->entries.erase(found);
        }
    }
}

void PersistentManager::TakeObjectsForAwake(const InstanceID* instanceIDs, std::size_t count,
                                            AwakeQueue& queue)
{
    // Takes entries without checking whether their read is complete, so the caller must choose IDs
    // that are finished: for one taken too early, FinishThreadedRead finds no entry and does not
    // run OnAfterLoadThreaded. Unknown IDs are skipped, as are repeated ones, since the first
    // occurrence erased the entry. Registration is left to the queue's user.
    AutoLock integration(m_IntegrationMutex);
    for (std::size_t i = 0; i < count; ++i)
    {
        if (instanceIDs[i] == kInstanceIDMapEmptyKey || instanceIDs[i] == kInstanceIDMapDeletedKey)
            continue;
        const LoadTable::Map::iterator found = m_LoadTable->entries.find(instanceIDs[i]);
        if (found == m_LoadTable->entries.end())
            continue;
        if (found->second.object != nullptr)
            queue.Add(*found->second.object);
        m_LoadTable->entries.erase(found);
    }
}

void PersistentManager::QueueLoadedObjectsForIntegration(dynamic_array<InstanceID>& ring)
{
    AutoLock integration(m_IntegrationMutex);
    // Appends the IDs in hash order and includes unfinished entries. The entries stay in the
    // table, so whoever uses the list must still check that each one is complete.
    for (const auto& [instanceID, entry] : m_LoadTable->entries)
        ring.push_back(instanceID);
}

std::size_t PersistentManager::GetLoadTableSize()
{
    AutoLock integration(m_IntegrationMutex);
    // Counts entries in every state, including reference targets that have not been read.
    return m_LoadTable->entries.size();
}
