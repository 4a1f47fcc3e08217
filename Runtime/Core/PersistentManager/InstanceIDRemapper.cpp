/*
 * Converts a (file index, path ID) pair to an instance ID and back through two maps that hold the
 * same pairs in opposite directions, so they must change together. One file at a time can bypass
 * the maps: its IDs are computed from m_PreallocatedStart, and both conversions try that range
 * first. New pairs and reserved ranges both advance m_HighestInstanceID, which is never lowered,
 * so an ID freed by a removal is not handed out again.
 */
#include "Runtime/Core/PersistentManager/InstanceIDRemapper.h"

#include "Runtime/Base/Diagnostics/Check.h"

#include <limits>

namespace
{
constexpr InstanceID kFirstIDAfterGlobalManagers = 10000;
constexpr std::int64_t kMaxInstanceID = std::numeric_limits<InstanceID>::max();
} // namespace

// Without a range, start and end are both 0; the file index test keeps ID 0 from counting as
// inside.
bool InstanceIDRemapper::IsInPreallocatedRange(InstanceID instanceID) const
{
    return m_PreallocatedFileIndex != -1 && instanceID >= m_PreallocatedStart &&
           instanceID <= m_PreallocatedEnd;
}

InstanceID InstanceIDRemapper::FileAndPathIDToInstanceID(std::int32_t fileIndex,
                                                         std::int64_t pathID)
{
    // Tested first because m_PreallocatedFileIndex is also -1 while no range exists.
    if (fileIndex == -1)
        return kInstanceIDNone;
    if (fileIndex == m_PreallocatedFileIndex)
    {
        // A reference to an object the load left out, beyond the reserved
        // range: start + 2 * p would be an ID handed out later to another
        // object, so it resolves to nothing.
        if (pathID < 0 || pathID > (m_PreallocatedEnd - m_PreallocatedStart) / 2)
            return kInstanceIDNone;
        return static_cast<InstanceID>(m_PreallocatedStart + 2 * pathID);
    }
    const FileAndPathID key{fileIndex, pathID};
    // lower_bound gives the pair or the place where it belongs, so a miss can insert through the
    // hint without a second search.
    const ToInstanceIDMap::iterator found = m_ToInstanceID.lower_bound(key);
    if (found != m_ToInstanceID.end() && found->first == key)
        return found->second;
    ORVIX_CHECK(m_HighestInstanceID <= kMaxInstanceID - 2, kInstanceIDNone,
                "No instance ID is left for stored objects");
    m_HighestInstanceID += 2;
    m_ToInstanceID.emplace_hint(found, key, m_HighestInstanceID);
    m_ToLocation.emplace(m_HighestInstanceID, key);
    return m_HighestInstanceID;
}

bool InstanceIDRemapper::InstanceIDToFileAndPathID(InstanceID instanceID,
                                                   FileAndPathID& location) const
{
    // IDs in the range have no map entry. With start 10002, ID 10008 gives path ID (10008 - 10002)
    // / 2 = 3.
    if (IsInPreallocatedRange(instanceID))
    {
        location = {m_PreallocatedFileIndex, (instanceID - m_PreallocatedStart) / 2};
        return true;
    }
    const ToLocationMap::const_iterator found = m_ToLocation.find(instanceID);
    if (found == m_ToLocation.end())
    {
        location = FileAndPathID();
        return false;
    }
    location = found->second;
    return true;
}

bool InstanceIDRemapper::PreallocateFile(std::int32_t fileIndex, const std::int64_t* pathIDs,
                                         std::size_t count)
{
    std::int64_t largest = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        ORVIX_CHECK(pathIDs[i] >= 0, false, "Path ID %lld cannot take a preallocated instance ID",
                    static_cast<long long>(pathIDs[i]));
        if (pathIDs[i] > largest)
            largest = pathIDs[i];
    }
    // Path IDs come from file data: the range must stay inside 32-bit IDs.
    const std::int64_t start = static_cast<std::int64_t>(m_HighestInstanceID) + 2;
    // Halving the room left avoids doubling a path ID from file data, which could overflow 64
    // bits.
    ORVIX_CHECK(largest <= (kMaxInstanceID - start) / 2, false,
                "Path ID %lld is too large for the instance IDs left for stored objects",
                static_cast<long long>(largest));
    // Nothing was changed before this point, so a refused file leaves an earlier range in place. A
    // highest ID of 10000 and a largest path ID of 5 reserve 10002 to 10012, and the next new pair
    // gets 10014. An empty list still reserves the ID at start.
    m_PreallocatedStart = static_cast<InstanceID>(start);
    m_PreallocatedEnd = static_cast<InstanceID>(start + 2 * largest);
    m_HighestInstanceID = m_PreallocatedEnd;
    m_PreallocatedFileIndex = fileIndex;
    return true;
}

void InstanceIDRemapper::ClearPreallocation()
{
    m_PreallocatedStart = 0;
    m_PreallocatedEnd = 0;
    m_PreallocatedFileIndex = -1;
}

void InstanceIDRemapper::RemoveFile(std::int32_t fileIndex, dynamic_array<InstanceID>* freed)
{
    // Pairs sort by file first, so a file's pairs are contiguous; starting at the smallest 64-bit
    // value includes negative path IDs.
    const ToInstanceIDMap::iterator first =
        m_ToInstanceID.lower_bound({fileIndex, std::numeric_limits<std::int64_t>::min()});
    ToInstanceIDMap::iterator last = first;
    while (last != m_ToInstanceID.end() && last->first.serializedFileIndex == fileIndex)
    {
        m_ToLocation.erase(last->second);
        if (freed != nullptr)
            freed->push_back(last->second);
        ++last;
    }
    m_ToInstanceID.erase(first, last);
}

void InstanceIDRemapper::RemoveInstanceID(InstanceID instanceID)
{
    const ToLocationMap::iterator found = m_ToLocation.find(instanceID);
    if (found == m_ToLocation.end())
        return;
    // The pair is read through found, so the other map's entry has to go first.
    m_ToInstanceID.erase(found->second);
    m_ToLocation.erase(found);
}

void InstanceIDRemapper::GetInstanceIDsOfFile(std::int32_t fileIndex,
                                              dynamic_array<InstanceID>& output) const
{
    for (ToInstanceIDMap::const_iterator i =
             m_ToInstanceID.lower_bound({fileIndex, std::numeric_limits<std::int64_t>::min()});
         i != m_ToInstanceID.end() && i->first.serializedFileIndex == fileIndex; ++i)
        output.push_back(i->second);
}

void InstanceIDRemapper::SkipLowInstanceIDs()
{
    if (m_HighestInstanceID < kFirstIDAfterGlobalManagers)
        m_HighestInstanceID = kFirstIDAfterGlobalManagers;
}
