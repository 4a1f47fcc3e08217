// The two-way mapping between where a stored object lives, (serialized file
// index, path ID), and the positive instance ID the engine refers to it by.
// New pairs get the highest ID so far plus 2, so stored objects carry
// positive even IDs. A whole scene file may instead take a preallocated range
// in which path ID p is simply start + 2 * p, with no map entries.
//
// Owned by the persistent manager and used only under its main mutex.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Memory/StlAllocator.h"
#include "Runtime/Core/Objects/InstanceID.h"

#include <cstddef>
#include <cstdint>
#include <map>

struct FileAndPathID
{
    std::int32_t serializedFileIndex = -1;
    std::int64_t pathID = 0;

    bool operator<(const FileAndPathID& other) const
    {
        if (serializedFileIndex != other.serializedFileIndex)
            return serializedFileIndex < other.serializedFileIndex;
        return pathID < other.pathID;
    }
    bool operator==(const FileAndPathID& other) const
    {
        return serializedFileIndex == other.serializedFileIndex && pathID == other.pathID;
    }
};

class InstanceIDRemapper
{
public:
    // f = -1 gives 0. Inside the preallocated file: start + 2 * p. Otherwise
    // the pair's ID, allocating highest + 2 for a new pair. 0 (reported) when
    // the positive ID space is used up.
    InstanceID FileAndPathIDToInstanceID(std::int32_t fileIndex, std::int64_t pathID);
    // False and (-1, 0) for an ID with no file location.
    bool InstanceIDToFileAndPathID(InstanceID instanceID, FileAndPathID& location) const;

    // Reserves start = highest + 2 .. highest = start + 2 * (largest path ID)
    // for the file. False (reported, nothing reserved) when that range does
    // not fit in 32-bit IDs.
    bool PreallocateFile(std::int32_t fileIndex, const std::int64_t* pathIDs, std::size_t count);
    // Back to no range; the range's objects keep their IDs but lose their
    // file location.
    void ClearPreallocation();
    InstanceID GetPreallocatedStart() const { return m_PreallocatedStart; }
    InstanceID GetPreallocatedEnd() const { return m_PreallocatedEnd; }
    std::int32_t GetPreallocatedFileIndex() const { return m_PreallocatedFileIndex; }

    // Erases every pair of the file from both maps; their IDs are appended to
    // freed when given.
    void RemoveFile(std::int32_t fileIndex, dynamic_array<InstanceID>* freed);
    void RemoveInstanceID(InstanceID instanceID);
    // Appends the mapped IDs of the file, in path ID order.
    void GetInstanceIDsOfFile(std::int32_t fileIndex, dynamic_array<InstanceID>& output) const;

    // Once the global managers are loaded: later stored objects get 10,002 on.
    void SkipLowInstanceIDs();
    InstanceID GetHighestInstanceID() const { return m_HighestInstanceID; }
    std::size_t GetMappedCount() const { return m_ToInstanceID.size(); }

private:
    typedef std::map<FileAndPathID, InstanceID, std::less<FileAndPathID>,
                     StlAllocator<std::pair<const FileAndPathID, InstanceID>, kMemSerialization>>
        ToInstanceIDMap;
    typedef std::map<InstanceID, FileAndPathID, std::less<InstanceID>,
                     StlAllocator<std::pair<const InstanceID, FileAndPathID>, kMemSerialization>>
        ToLocationMap;

    bool IsInPreallocatedRange(InstanceID instanceID) const;

    ToInstanceIDMap m_ToInstanceID;
    ToLocationMap m_ToLocation;
    InstanceID m_HighestInstanceID = 0;
    InstanceID m_PreallocatedStart = 0;
    InstanceID m_PreallocatedEnd = 0;
    std::int32_t m_PreallocatedFileIndex = -1;
};
