// Whole-file operations of the persistent manager: streams opened under a
// chosen name, closing unused files, bulk loads with progress on the loading
// thread, detaching objects from their files, and the queries other
// subsystems ask about stored objects. All take the main mutex.
#include "Runtime/Core/PersistentManager/PersistentManager.h"

#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/PersistentManager/Internal/LoadTable.h"
#include "Runtime/Core/PersistentManager/Internal/PersistentManagerInternal.h"
#include "Runtime/Core/PersistentManager/LoadProgress.h"

#include <algorithm>

namespace
{
// The explicitly-loaded flag in the file's bookkeeping bytes.
constexpr int kExplicitlyLoadedFlag = 0;

// LoadStream sets the flag and UnloadUnusedStreams reads it. It lives in the file object, not in
// the stream entry, so it goes away with the file.
bool IsExplicitlyLoaded(const AssetFile& file)
{
    return file.m_ManagerFlags[kExplicitlyLoadedFlag] != 0;
}

void ReportError(const std::string& message, InstanceID instanceID = kInstanceIDNone)
{
    ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, instanceID);
}
} // namespace

// Streams ------------------------------------------------------------------------

bool PersistentManager::LoadStream(const char* pathName, const char* realPath,
                                   std::uint32_t options, std::uint32_t readOffset,
                                   std::uint32_t readEnd)
{
    AutoLock lock(m_Mutex);
    // The path name only selects the index. The file is opened at realPath as given, without a
    // look at the path remaps.
    const int index = InsertPathName(pathName, true);
    if (index == -1)
        return false;
    // This also applies when a lookup has opened the file lazily under this name, not just after
    // an earlier LoadStream.
    if (m_Streams[index].file != nullptr)
    {
        ReportError("Tryng to load a stream which is already loaded.");
        return false;
    }
    if (!IsFileCreated(realPath))
        return false;
    AssetFileRef file(AssetFile::Create());
    if (file == nullptr)
        return false;
    const int result = file->InitializeRead(
        realPath, ResourceImageSet(), kPersistentFileCacheBlockSize, options, readOffset, readEnd);
    // Set before the file is handed to its stream entry, so the entry holds a marked file from the
    // start and UnloadUnusedStreams leaves it open.
    file->m_ManagerFlags[kExplicitlyLoadedFlag] = 1;
    if (InstallOpenedFile(index, std::move(file), result) == nullptr)
        return false;
    // The name is recorded only once the file is installed. It is kept exactly as passed, so
    // IsStreamLoaded and UnloadStream need the same spelling to find it in the set.
    AutoLock names(m_StreamNameMutex);
    m_LoadedStreamNames.insert(pathName);
    return true;
}

void PersistentManager::UnloadStream(const char* pathName, bool freeDestroyedList)
{
    AutoLock lock(m_Mutex);
    const int index = InsertPathName(pathName, false);
    if (index == -1 || m_Streams[index].file == nullptr)
        return;
    // The file's instance IDs stay mapped: a later dereference opens the file
    // again by its name.
    CloseFile(m_Streams[index], index, freeDestroyedList);
    AutoLock names(m_StreamNameMutex);
    m_LoadedStreamNames.erase(pathName);
}

// Takes the name mutex alone, so the question does not wait for a read that holds the main mutex.
// A file opened lazily is not in this set; IsStreamOpen answers for both kinds.
bool PersistentManager::IsStreamLoaded(const char* pathName)
{
    AutoLock names(m_StreamNameMutex);
    return m_LoadedStreamNames.count(pathName) != 0;
}

bool PersistentManager::IsStreamOpen(const char* pathName)
{
    AutoLock lock(m_Mutex);
    // Neither adds the name nor opens the file, so asking leaves the stream table as it was.
    const int index = InsertPathName(pathName, false);
    return index != -1 && m_Streams[index].file != nullptr;
}

// Adds an unknown name to the table and opens its file. The returned pointer carries no reference
// of its own: once the main mutex is free, another thread may close the file.
AssetFile* PersistentManager::GetAssetFile(const char* pathName)
{
    AutoLock lock(m_Mutex);
    const int index = InsertPathName(pathName, true);
    return index == -1 ? nullptr : OpenFile(index);
}

void PersistentManager::UnloadUnusedStreams()
{
    AutoLock lock(m_Mutex);
    int closed = 0;
    int kept = 0;
    // Closing empties an entry but does not remove it, so indexes stay valid during and after the
    // loop. With five open files, one explicitly loaded and one with destroyed objects, three are
    // closed and the message reports 3 and 2.
    for (int index = 0; index < GetStreamCount(); ++index)
    {
        StreamEntry& entry = m_Streams[index];
        if (entry.file == nullptr)
            continue;
        // A file that still knows destroyed objects must stay open, or a
        // reopened copy would yield them again.
        if (IsExplicitlyLoaded(*entry.file) ||
            (entry.destroyedPathIDs != nullptr && !entry.destroyedPathIDs->empty()))
        {
            ++kept;
            continue;
        }
        CloseFile(entry, index, true);
        ++closed;
    }
    ConsolePrint("Unloading %d Unused Serialized files (Serialized files now loaded: %d)\n", closed,
                 kept);
}

std::string PersistentManager::GetLoadErrorMessage(const char* pathName)
{
    AutoLock lock(m_Mutex);
    const int index = InsertPathName(pathName, true);
    if (index != -1)
    {
        OpenFile(index);
        // Read through the index after OpenFile, which may have moved the stream entries.
        const int openResult = m_Streams[index].openResult;
        if (openResult == kAssetFileOpened)
            return std::string();
        if (openResult == kAssetFileTooNew)
            return FormatString("Failed to load '%s' because its serialized file version is higher "
                                "than what this version of Orvix supports.",
                                pathName);
    }
    return FormatString("Unknown error occurred while loading '%s'.", pathName);
}

// Bulk loads ---------------------------------------------------------------------

void PersistentManager::LoadObjects(const InstanceID* instanceIDs, int count,
                                    LoadProgress& progress)
{
    if (count <= 0)
        return;
    AutoLock lock(m_Mutex);
    // A copy, because DropLoadedInstanceIDs overwrites entries with 0 and the caller's list is
    // const.
    dynamic_array<InstanceID> pending(kMemTempAlloc);
    pending.assign(instanceIDs, instanceIDs + count);
    DropLoadedInstanceIDs(pending.data(), count);
    for (InstanceID instanceID : pending)
    {
        // Advances before anything can be skipped: three IDs of which one is already loaded still
        // make three steps, so the progress reaches the total its caller counted on.
        progress.Step();
        FileAndPathID location;
        AssetFile* file =
            instanceID == kInstanceIDNone ? nullptr : GetFileOfInstanceID(instanceID, location);
        if (file == nullptr)
            continue;
        if (Object* object = ReadIntoLoadTable(*file, location, instanceID, true))
            progress.RunCallbacks(*object);
    }
    // Reading the listed objects can create unread entries for the objects they refer to. These
    // are read before the main mutex is released.
    LoadRemainingObjects();
}

bool PersistentManager::LoadFileCompletely(const char* pathName, const std::int64_t* pathIDs,
                                           int count, dynamic_array<InstanceID>& instanceIDs,
                                           bool preallocate, LoadProgress& progress)
{
    AutoLock lock(m_Mutex);
    const int index = InsertPathName(pathName, true);
    if (index == -1)
        return true;
    AssetFile* file = OpenFile(index);
    if (file == nullptr)
        return true;
    // AddRef pays for the reference that keep releases at the end. The raw pointer thus stays
    // valid even if the stream entry drops its own reference during the load.
    file->AddRef();
    AssetFileRef keep(file);

    dynamic_array<std::int64_t> wholeFile(kMemTempAlloc);
    // The list now comes from the file itself, without its destroyed objects. The caller could not
    // know its length, so the total grows here before the first step.
    if (count == -1)
    {
        GetPathIDsOfFile(pathName, wholeFile);
        pathIDs = wholeFile.data();
        count = static_cast<int>(wholeFile.size());
        progress.total += static_cast<float>(count);
    }
    instanceIDs.resize(static_cast<std::size_t>(count), kInstanceIDNone);
    if (preallocate)
    {
        if (!m_Remapper.PreallocateFile(index, pathIDs, static_cast<std::size_t>(count)))
            return true;
        // Each ID is computed from the reserved start and the path ID. With a start of 20000, path
        // IDs 1, 2 and 5 become 20002, 20004 and 20010. These IDs are not checked against loaded
        // objects; the other branch does that.
        for (int i = 0; i < count; ++i)
            instanceIDs[i] =
                static_cast<InstanceID>(m_Remapper.GetPreallocatedStart() + 2 * pathIDs[i]);
    }
    else
    {
        for (int i = 0; i < count; ++i)
            instanceIDs[i] = m_Remapper.FileAndPathIDToInstanceID(index, pathIDs[i]);
        // Entries set to 0 here are skipped below and stay 0 in the caller's list, so the list
        // then names just the objects that were not loaded before.
        DropLoadedInstanceIDs(instanceIDs.data(), count);
    }

    for (int i = 0; i < count; ++i)
    {
        progress.Step();
        if (instanceIDs[i] == kInstanceIDNone)
            continue;
        // Objects of a preallocated scene file belong to the scene, not to
        // the file.
        if (Object* object =
                ReadIntoLoadTable(*file, {index, pathIDs[i]}, instanceIDs[i], !preallocate))
            progress.RunCallbacks(*object);
    }
    // The reservation stays in place until the referenced objects are read too, and is cleared
    // last so that it does not reach into a later load.
    LoadRemainingObjects();
    if (preallocate)
        m_Remapper.ClearPreallocation();
    return false;
}

// Looks in the load table first and in the object registry second. Integration moves objects in
// that same direction, so one that moves between the two checks is still found; the reverse order
// could miss it.
void PersistentManager::DropLoadedInstanceIDs(InstanceID* instanceIDs, int count)
{
    {
        AutoLock integration(m_IntegrationMutex);
        dynamic_array<InstanceID> loading(kMemTempAlloc);
        loading.reserve(m_LoadTable->entries.size());
        for (const auto& [instanceID, entry] : m_LoadTable->entries)
            loading.push_back(instanceID);
        // Sorted once so that each of the count lookups is a binary search.
        std::sort(loading.begin(), loading.end());
        for (int i = 0; i < count; ++i)
        {
            if (std::binary_search(loading.begin(), loading.end(), instanceIDs[i]))
                instanceIDs[i] = kInstanceIDNone;
        }
    }
    ClearLoadedInstanceIDs(instanceIDs, count);
}

// Detaching and reloading ------------------------------------------------------------

void PersistentManager::MakeObjectUnpersistent(InstanceID instanceID, int mode)
{
    {
        // The block ends before the main mutex is taken, because the registry's lock comes last in
        // the lock order. An ID without a registered object passes on and still loses its
        // location.
        ObjectCreationAutoLock registry;
        const Object* object = FindObjectInInstanceIDMap(instanceID);
        if (object != nullptr && !object->IsPersistent())
            return;
    }
    AutoLock lock(m_Mutex);
    FileAndPathID location;
    // Must run before RemoveInstanceID, which erases the location needed here. Only an open file
    // records the path ID; when it is closed, nothing is added.
    if (mode == kUnpersistentDestroyed &&
        m_Remapper.InstanceIDToFileAndPathID(instanceID, location) &&
        location.serializedFileIndex < GetStreamCount())
    {
        StreamEntry& entry = m_Streams[location.serializedFileIndex];
        if (entry.file != nullptr)
        {
            if (entry.destroyedPathIDs == nullptr)
                entry.destroyedPathIDs =
                    std::make_unique<dynamic_array<std::int64_t>>(kMemSerialization);
            entry.destroyedPathIDs->push_back(location.pathID);
        }
    }
    m_Remapper.RemoveInstanceID(instanceID);
    // The object is looked up again because no registry lock was held in between, so the earlier
    // pointer may be stale.
    ObjectCreationAutoLock registry;
    if (Object* object = FindObjectInInstanceIDMap(instanceID))
        object->SetPersistent(false);
}

bool PersistentManager::ReadStoredObject(InstanceID storedID, Object& target, bool persistent, const char* notStored,
                                         const char* notFound)
{
    FileAndPathID location;
    if (!m_Remapper.InstanceIDToFileAndPathID(storedID, location))
    {
        ReportError(notStored, storedID);
        return false;
    }
    AssetFile* file = GetOpenFileWithObject(location.serializedFileIndex, location.pathID);
    if (file == nullptr)
    {
        ReportError(notFound, storedID);
        return false;
    }
    // Holds the file for the whole read, as its stream entry could give it up while the object is
    // being read.
    file->AddRef();
    AssetFileRef keep(file);
    // Saved and put back instead of reset to -1, so a call made during another read returns to
    // that read's context. If file 3 is being read and this object is in file 7, local file IDs
    // resolve against 7 and then against 3 again.
    const std::int32_t outerReadFileIndex = m_ActiveReadFileIndex;
    m_ActiveReadFileIndex = location.serializedFileIndex;
    file->ReadObject(location.pathID, kThreadedLoadMode, persistent, nullptr, nullptr, target);
    // Runs while the file is still the active one, so stored references resolved in this step use
    // the right file.
    target.OnAfterLoadThreaded();
    m_ActiveReadFileIndex = outerReadFileIndex;
    return true;
}

bool PersistentManager::ReloadFromDisk(Object& object)
{
    AutoLock lock(m_Mutex);
    if (!ReadStoredObject(object.GetInstanceID(), object, true,
                          "Trying to reload asset from disk that is not stored on disk",
                          "Trying to reload asset but can't find object on disk"))
        return false;
    object.OnAfterLoad(kAfterLoadFromFile);
    // Reading the data again may have brought referenced objects into the load table; they are
    // integrated before the caller goes on.
    IntegrateAllLoadedObjects();
    return true;
}

bool PersistentManager::ReadStoredDataInto(const Object& stored, Object& copy)
{
    AutoLock lock(m_Mutex);
    const char* const notStored = "Trying to copy an asset from disk that is not stored on disk";
    // The stored data has the layout of its class, so both objects must be of the same one. A
    // mismatch, or an object given as its own copy, is reported with the same text as a missing
    // location.
    if (stored.GetClassID() != copy.GetClassID() || &stored == &copy)
    {
        ReportError(notStored, stored.GetInstanceID());
        return false;
    }
    // Passes persistent as false, unlike ReloadFromDisk, so the copy does not count as the stored
    // object. OnAfterLoad is left to the caller.
    if (!ReadStoredObject(stored.GetInstanceID(), copy, false, notStored,
                          "Trying to copy an asset but can't find object on disk"))
        return false;
    IntegrateAllLoadedObjects();
    return true;
}

// Queries ----------------------------------------------------------------------------

AssetFile* PersistentManager::GetStreamIfHasObject(std::int32_t fileIndex, std::int64_t pathID)
{
    AutoLock lock(m_Mutex);
    return GetOpenFileWithObject(fileIndex, pathID);
}

int PersistentManager::GetSerializedClassID(InstanceID instanceID)
{
    AutoLock lock(m_Mutex);
    FileAndPathID location;
    AssetFile* file = GetFileOfInstanceID(instanceID, location);
    return file != nullptr ? file->GetClassID(location.pathID) : -1;
}

int PersistentManager::GetSerializedClassIDOfPath(const char* pathName, std::int64_t pathID)
{
    AutoLock lock(m_Mutex);
    const int index = InsertPathName(pathName, true);
    // An index of -1 needs no check here, since GetOpenFileWithObject returns null for it.
    AssetFile* file = GetOpenFileWithObject(index, pathID);
    return file != nullptr ? file->GetClassID(pathID) : -1;
}

// Decides from the stored class ID alone and creates no object, though the file may be opened to
// read that ID.
bool PersistentManager::HasProducibleObject(InstanceID instanceID)
{
    const ClassInfo* info = FindClassInfo(GetSerializedClassID(instanceID));
    return info != nullptr && info->factory != nullptr && !info->isAbstract;
}

void PersistentManager::GetPathIDsOfFile(const char* pathName, dynamic_array<std::int64_t>& pathIDs)
{
    dynamic_array<int> classIDs(kMemTempAlloc);
    GetPathIDsAndClassIDsOfFile(pathName, pathIDs, classIDs);
}

void PersistentManager::GetPathIDsAndClassIDsOfFile(const char* pathName,
                                                    dynamic_array<std::int64_t>& pathIDs,
                                                    dynamic_array<int>& classIDs)
{
    AutoLock lock(m_Mutex);
    const int index = InsertPathName(pathName, true);
    AssetFile* file = index == -1 ? nullptr : OpenFile(index);
    if (file == nullptr)
        return;
    // Results are appended, not replaced. One path ID and one class ID are added together, so
    // lists of equal length on entry stay parallel.
    dynamic_array<std::int64_t> stored(kMemTempAlloc);
    file->GetAllObjectPathIDs(stored);
    // Bound after OpenFile, which can move the entries; nothing in the loop inserts a path name,
    // so the reference holds.
    const StreamEntry& entry = m_Streams[index];
    for (std::int64_t pathID : stored)
    {
        if (entry.IsDestroyed(pathID))
            continue;
        pathIDs.push_back(pathID);
        classIDs.push_back(file->GetClassID(pathID));
    }
}

bool PersistentManager::RemoveFileMappings(const char* pathName)
{
    AutoLock lock(m_Mutex);
    const int index = InsertPathName(pathName, false);
    if (index == -1)
        return false;
    // Only the mappings go. The file stays open if it was, and its registered objects are not
    // touched.
    m_Remapper.RemoveFile(index, nullptr);
    return true;
}

void PersistentManager::CollectLoadedObjectsOfFile(const char* pathName,
                                                   std::set<InstanceID>& instanceIDs)
{
    AutoLock lock(m_Mutex);
    const int index = InsertPathName(pathName, false);
    if (index == -1)
        return;
    dynamic_array<InstanceID> mapped(kMemTempAlloc);
    m_Remapper.GetInstanceIDsOfFile(index, mapped);
    // One registry lock covers all lookups. Nothing is loaded here, and an object that is still
    // only in the load table is not collected.
    ObjectCreationAutoLock registry;
    for (InstanceID instanceID : mapped)
    {
        if (FindObjectInInstanceIDMap(instanceID) != nullptr)
            instanceIDs.insert(instanceID);
    }
}
