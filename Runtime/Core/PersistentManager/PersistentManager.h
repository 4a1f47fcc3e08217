// PersistentManager: the one owner of every opened serialized file and of the
// mapping between a stored object's location (serialized file index, path ID)
// and its instance ID. It creates the live object of a stored entry, reads it
// and integrates it: on demand from any thread (a dereferenced reference whose
// object is not in memory) or in bulk on the loading thread, with the main
// thread integrating what the loading thread read.
//
// Locks, all recursive, always taken in this order:
//   main mutex (files, mappings, every read of object data)
//   -> integration mutex (the load table of objects read but not integrated)
//   -> the object registry's lock.
// The stream-name mutex guards only the set of explicitly loaded names. The
// main thread only try-locks the integration mutex while it integrates in
// time slices, so it never waits for a long read unless it loads on demand.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Sync/Mutex.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/PersistentManager/InstanceIDRemapper.h"
#include "Runtime/Core/SerializedFile/AssetFile.h"
#include "Runtime/Core/Transfer/PersistentIDMapper.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class AwakeQueue;
class Object;
struct LoadEntry;
struct LoadProgress;
struct LoadTable;

// One per serialized file index, open or not.
struct StreamEntry
{
    AssetFileRef file;
    // Path IDs of the file's objects destroyed while it stayed open; made on
    // first use.
    std::unique_ptr<dynamic_array<std::int64_t>> destroyedPathIDs;
    // The last attempt to open the file: kAssetFileOpened (0), kAssetFileTooNew
    // (1) or kAssetFileInvalid (-1).
    std::int32_t openResult = kAssetFileOpened;

    bool IsDestroyed(std::int64_t pathID) const;
};

// MakeObjectUnpersistent modes.
enum : int
{
    // The object leaves its file (unloaded); the file may yield it again.
    kUnpersistentDetach = 0,
    // The object was destroyed: an open file no longer yields it.
    kUnpersistentDestroyed = 1,
};

class PersistentManager
{
public:
    virtual ~PersistentManager();
    PersistentManager(const PersistentManager&) = delete;
    PersistentManager& operator=(const PersistentManager&) = delete;

    // Path names. The serialized file index of a path (-1 when unknown and
    // create is false) and the path of a valid index.
    virtual int InsertPathName(const char* path, bool create) = 0;
    int InsertPathName(const std::string& path, bool create)
    {
        return InsertPathName(path.c_str(), create);
    }
    virtual std::string PathIndexToPathName(int index) = 0;

    // The main mutex, for callers that run several operations as one step.
    void Lock() { m_Mutex.Lock(); }
    void Unlock() { m_Mutex.Unlock(); }
    // Held by whoever calls IntegrateLoadedObject (a try-lock on the main
    // thread's time-sliced integration).
    Mutex& GetIntegrationMutex() { return m_IntegrationMutex; }

    // Instance IDs and locations ----------------------------------------------
    // False and (-1, 0) when the ID has no file location.
    bool InstanceIDToFileAndPathID(InstanceID instanceID, FileAndPathID& location);
    // Allocates an ID for a new pair; 0 for file index -1.
    InstanceID FileAndPathIDToInstanceID(std::int32_t fileIndex, std::int64_t pathID);
    // Inserts the path name when needed.
    InstanceID PathAndPathIDToInstanceID(const char* path, std::int64_t pathID);
    // A stored reference inside the file being read: path ID 0, an unknown
    // local file ID or no read in progress give 0.
    InstanceID LocalFileAndPathIDToInstanceID(std::int32_t localFileID, std::int64_t pathID);
    // A reference written into the file of writtenFileIndex: (0, 0) for ID 0
    // or an ID without file location; a file not yet referenced by the
    // written one becomes its next external reference.
    LocalObjectIdentifier InstanceIDToLocalFileAndPathID(std::int32_t writtenFileIndex,
                                                         InstanceID instanceID);
    // Once the global managers are loaded: stored objects continue at 10,002
    // and run-time objects at -10,002.
    void SkipLowInstanceIDs();
    InstanceIDRemapper& GetRemapper() { return m_Remapper; }
    std::int32_t GetActiveReadFileIndex() const { return m_ActiveReadFileIndex; }

    // Loading one object -------------------------------------------------------
    // The on-demand entry: the object finished by the loading thread, else
    // read now and integrated with everything read along with it. Null (with
    // "Recursive Serialization is not supported..." as an error) when called
    // from inside another object's read on the same thread.
    Object* LoadObject(InstanceID instanceID);
    // Reads one object into the load table; the caller holds no lock or the
    // main mutex.
    Object* LoadFromFile(InstanceID instanceID);
    // The dereference used inside a threaded read: the registered object, the
    // one in the load table, or a new unread one for a stored ID; never reads.
    Object* FindOrProduceObject(InstanceID instanceID);
    // Any load-table entry's object / only a completely read one.
    Object* FindObjectInLoadTable(InstanceID instanceID);
    Object* FindThreadedReadObject(InstanceID instanceID);

    // Integration -------------------------------------------------------------
    // The integration mutex is held on entry and released on every path.
    // Registers a completely read object and calls its OnAfterLoad (3); null
    // when the ID is not (or not yet completely) in the load table.
    Object* IntegrateLoadedObject(InstanceID instanceID);
    // Reads the objects still referenced but unread, then registers and awakes
    // everything in the load table, until it stays empty.
    void IntegrateAllLoadedObjects();
    // Reads every entry made only to give a reference a target, until none
    // is left. Any thread.
    void LoadRemainingObjects();
    // Moves the objects of the IDs from the load table into the queue.
    void TakeObjectsForAwake(const InstanceID* instanceIDs, std::size_t count, AwakeQueue& queue);
    // Appends the ID of every load-table entry; the main thread integrates
    // them one by one later. Any thread.
    void QueueLoadedObjectsForIntegration(dynamic_array<InstanceID>& ring);
    std::size_t GetLoadTableSize();

    // Files -------------------------------------------------------------------
    // Empty "to" removes the remap of "from"; otherwise the first remap of a
    // name wins.
    void SetPathRemap(const char* from, const char* to);
    // The remap target of the name (ASCII case-insensitive), else its absolute
    // path.
    std::string RemapPath(const char* name);
    // The entry of the index, its file opened when needed; null for an index
    // out of range. The pointer is valid until the next path name is inserted.
    // Main mutex held.
    StreamEntry* GetStreamEntry(int index);
    int GetStreamCount() const { return static_cast<int>(m_Streams.size()); }

    // Whole files -------------------------------------------------------------
    // Opens the file at realPath under pathName. False when the name is
    // invalid, already open ("Tryng to load a stream which is already
    // loaded."), missing or unreadable.
    bool LoadStream(const char* pathName, const char* realPath, std::uint32_t options,
                    std::uint32_t readOffset, std::uint32_t readEnd);
    void UnloadStream(const char* pathName, bool freeDestroyedList);
    bool IsStreamLoaded(const char* pathName);
    bool IsStreamOpen(const char* pathName);
    // The caller holds the main mutex.
    AssetFile* GetAssetFile(const char* pathName);
    // Closes every open file that is neither explicitly loaded nor holds
    // destroyed objects, and prints how many.
    void UnloadUnusedStreams();
    // Empty when the file opened; otherwise the text for its failure.
    std::string GetLoadErrorMessage(const char* pathName);

    // Reads the listed objects (loading thread); IDs already loaded or being
    // loaded are skipped, but progress advances for every position.
    void LoadObjects(const InstanceID* instanceIDs, int count, LoadProgress& progress);
    // Reads the listed path IDs of the file (count -1: every object of a
    // registered class); instanceIDs receives their IDs. With preallocate the
    // IDs come from a range reserved for the file and the objects are not
    // persistent. True when the file could not be loaded.
    bool LoadFileCompletely(const char* pathName, const std::int64_t* pathIDs, int count,
                            dynamic_array<InstanceID>& instanceIDs, bool preallocate,
                            LoadProgress& progress);
    // Sets to 0 every ID that is loaded or being loaded.
    void DropLoadedInstanceIDs(InstanceID* instanceIDs, int count);

    // Detaches the ID from its file (kUnpersistentDetach or
    // kUnpersistentDestroyed); nothing for a loaded, non-persistent object.
    void MakeObjectUnpersistent(InstanceID instanceID, int mode);
    // Reads the object's stored data again; false after a report.
    bool ReloadFromDisk(Object& object);
    // Reads the stored data of a loaded object into a new object of its
    // class (a private copy made at run time, which stays unpersistent), then
    // its threaded after-load step; the caller runs its after-load step.
    // False after a report when the source is not stored on disk.
    bool ReadStoredDataInto(const Object& stored, Object& copy);

    // Queries -----------------------------------------------------------------
    // The open file holding the path ID (not destroyed), else null.
    AssetFile* GetStreamIfHasObject(std::int32_t fileIndex, std::int64_t pathID);
    // -1 when the object cannot be found.
    int GetSerializedClassID(InstanceID instanceID);
    int GetSerializedClassIDOfPath(const char* pathName, std::int64_t pathID);
    // The stored object's class is registered and can be created.
    bool HasProducibleObject(InstanceID instanceID);
    void GetPathIDsOfFile(const char* pathName, dynamic_array<std::int64_t>& pathIDs);
    void GetPathIDsAndClassIDsOfFile(const char* pathName, dynamic_array<std::int64_t>& pathIDs,
                                     dynamic_array<int>& classIDs);
    // Forgets every instance ID of the file; false for an unknown name.
    bool RemoveFileMappings(const char* pathName);
    // The mapped IDs of the file whose objects are registered.
    void CollectLoadedObjectsOfFile(const char* pathName, std::set<InstanceID>& instanceIDs);

protected:
    PersistentManager();
    // Appends an unopened entry and empty file maps for a new index.
    void AddStreamEntry();
    // Releases every open file; derived destructors call it while their
    // name tables still exist.
    void CloseAllFiles();

    Mutex m_Mutex;

private:
    typedef std::vector<std::pair<std::int32_t, std::int32_t>> FileMap;

    // The index's open file, opening it when needed; null when it cannot be.
    AssetFile* OpenFile(int index);
    // Records the open result; on success the entry takes the file and its
    // externals are registered.
    AssetFile* InstallOpenedFile(int index, AssetFileRef file, int openResult);
    void RegisterExternals(AssetFile& file, int index);
    void CloseFile(StreamEntry& entry, int index, bool freeDestroyedList);
    AssetFile* GetOpenFileWithObject(std::int32_t fileIndex, std::int64_t pathID);
    Object* CreateObjectForLoad(AssetFile& file, std::int32_t fileIndex, std::int64_t pathID,
                                InstanceID instanceID);
    // Integration mutex held. Null when the object cannot be produced.
    LoadEntry* GetOrProduceLoadEntry(AssetFile& file, std::int32_t fileIndex, std::int64_t pathID,
                                     InstanceID instanceID, bool markReadStarted);
    // The open file holding the ID's stored object (its location filled in),
    // else null.
    AssetFile* GetFileOfInstanceID(InstanceID instanceID, FileAndPathID& location);
    // The stored object of the ID read into target, then its threaded
    // after-load step; the caller holds the main mutex. False after
    // reporting notStored (no location) or notFound (no open file).
    bool ReadStoredObject(InstanceID storedID, Object& target, bool persistent, const char* notStored,
                          const char* notFound);
    // Produces the object's load-table entry (marked read started), reads its
    // data in the file's context and finishes the read; null when it cannot
    // be produced.
    Object* ReadIntoLoadTable(AssetFile& file, const FileAndPathID& location, InstanceID instanceID,
                              bool persistent);
    void FinishThreadedRead(InstanceID instanceID);

    dynamic_array<StreamEntry> m_Streams{kMemDynamicArray};
    std::vector<FileMap> m_GlobalToLocal;
    std::vector<FileMap> m_LocalToGlobal;
    InstanceIDRemapper m_Remapper;
    // (from, to), sorted by from, ASCII case-insensitive.
    std::vector<std::pair<std::string, std::string>> m_PathRemaps;
    // The file whose object is being read (the context of local file IDs, and
    // the recursion guard); -1 when no read runs. Main mutex.
    std::int32_t m_ActiveReadFileIndex = -1;
    std::set<std::string> m_LoadedStreamNames;
    Mutex m_IntegrationMutex;
    Mutex m_StreamNameMutex;
    std::unique_ptr<LoadTable> m_LoadTable;
};

// The global manager; null before CreatePersistentManager and after
// DestroyPersistentManager.
PersistentManager* GetPersistentManagerPtr();
PersistentManager& GetPersistentManager();
void SetPersistentManager(PersistentManager* manager);
