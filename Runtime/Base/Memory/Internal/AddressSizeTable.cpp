/*
 * Hash tables with linear probing, one per shard, map block addresses to sizes. Insert, Erase and
 * Find hash the address to a shard, take that shard's mutex and hold it while Locate probes and
 * the entry is read or changed. Erase only marks an entry; Rehash later drops the marks while
 * moving live entries to a new array.
 */
#include "Runtime/Base/Memory/Internal/AddressSizeTable.h"

#include "Runtime/Base/Memory/Internal/LowLevelAllocator.h"

namespace
{
constexpr std::uintptr_t kFreedBit = 1;
constexpr std::size_t kInitialCapacity = 256;
} // namespace

AddressSizeTable::~AddressSizeTable()
{
    for (Shard& shard : m_Shards)
        LowLevelAllocator::Free(shard.entries);
}

// The shift drops the low four address bits, which barely differ between aligned blocks. The
// multiplication spreads the rest upwards and the last step folds the high half back down, because
// ShardOf reads the top bits and the slot index the low ones.
std::uint64_t AddressSizeTable::Hash(std::uintptr_t key)
{
    std::uint64_t h = static_cast<std::uint64_t>(key >> 4);
    h ^= h >> 29;
    h *= 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 32);
}

AddressSizeTable::Shard& AddressSizeTable::ShardOf(std::uintptr_t key)
{
    return m_Shards[Hash(key) >> 60];
}

// An empty slot ends the search, since insertion never probes past one. A freed marker does not
// end it, so keys placed behind an erased entry stay reachable. The probe count bounds the loop if
// no slot is empty.
std::ptrdiff_t AddressSizeTable::Locate(const Shard& shard, std::uintptr_t key)
{
    if (shard.capacity == 0)
        return -1;
    std::size_t mask = shard.capacity - 1;
    for (std::size_t i = Hash(key) & mask, probes = 0; probes < shard.capacity;
         i = (i + 1) & mask, ++probes)
    {
        std::uintptr_t slotKey = shard.entries[i].key;
        if (slotKey == 0)
            return -1;
        if ((slotKey & ~kFreedBit) == key)
            return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

// Needs a power-of-two capacity with room for the live entries, and the caller holding the shard's
// lock. The old array is released only after the copy, so a refused allocation leaves the shard as
// it was.
bool AddressSizeTable::Rehash(Shard& shard, std::size_t capacity)
{
    Entry* entries = static_cast<Entry*>(LowLevelAllocator::Calloc(capacity, sizeof(Entry)));
    if (entries == nullptr)
        return false;
    std::size_t mask = capacity - 1;
    // Freed markers are dropped: they only serve while their slot survives.
    for (std::size_t i = 0; i < shard.capacity; ++i)
    {
        const Entry& entry = shard.entries[i];
        if (entry.key == 0 || (entry.key & kFreedBit) != 0)
            continue;
        std::size_t slot = Hash(entry.key) & mask;
        while (entries[slot].key != 0)
            slot = (slot + 1) & mask;
        entries[slot] = entry;
    }
    LowLevelAllocator::Free(shard.entries);
    shard.entries = entries;
    shard.capacity = capacity;
    shard.occupied = shard.live;
    return true;
}

bool AddressSizeTable::Insert(const void* address, std::size_t size)
{
    std::uintptr_t key = reinterpret_cast<std::uintptr_t>(address);
    Shard& shard = ShardOf(key);
    AutoLock lock(shard.mutex);

    std::ptrdiff_t existing = Locate(shard, key);
    if (existing >= 0)
    {
        Entry& entry = shard.entries[existing];
        // Reviving a marker raises live but not occupied, which already counts the slot.
        if ((entry.key & kFreedBit) != 0)
            shard.live += 1;
        entry = Entry{key, size};
        return true;
    }
    // Keep the load (live entries and markers) at most 3/4; when markers
    // dominate, a rehash at the same capacity sweeps them out.
    if ((shard.occupied + 1) * 4 > shard.capacity * 3)
    {
        std::size_t capacity = shard.capacity == 0 ? kInitialCapacity : shard.capacity;
        // At capacity 256 the 193rd occupied slot leads here: with 128 or more live entries the
        // table doubles to 512, with fewer it stays at 256.
        if ((shard.live + 1) * 2 > capacity)
            capacity *= 2;
        if (!Rehash(shard, capacity))
            return false;
    }
    std::size_t mask = shard.capacity - 1;
    std::size_t slot = Hash(key) & mask;
    // Reuse the first freed marker on the way; it only records history.
    while (shard.entries[slot].key != 0 && (shard.entries[slot].key & kFreedBit) == 0)
        slot = (slot + 1) & mask;
    // A reused marker is already part of occupied; only a fresh slot adds to it.
    if (shard.entries[slot].key == 0)
        shard.occupied += 1;
    shard.entries[slot] = Entry{key, size};
    shard.live += 1;
    return true;
}

AddressSizeTable::EraseResult AddressSizeTable::Erase(const void* address, std::size_t* size)
{
    std::uintptr_t key = reinterpret_cast<std::uintptr_t>(address);
    Shard& shard = ShardOf(key);
    AutoLock lock(shard.mutex);
    std::ptrdiff_t index = Locate(shard, key);
    if (index < 0)
        return EraseResult::kUnknown;
    Entry& entry = shard.entries[index];
    if ((entry.key & kFreedBit) != 0)
        return EraseResult::kAlreadyFreed;
    if (size != nullptr)
        *size = entry.size;
    // The address stays readable under the mark, and occupied keeps its value because the slot
    // still lengthens probe chains.
    entry.key |= kFreedBit;
    shard.live -= 1;
    return EraseResult::kErased;
}

bool AddressSizeTable::Find(const void* address, std::size_t* size)
{
    std::uintptr_t key = reinterpret_cast<std::uintptr_t>(address);
    Shard& shard = ShardOf(key);
    AutoLock lock(shard.mutex);
    std::ptrdiff_t index = Locate(shard, key);
    if (index < 0 || (shard.entries[index].key & kFreedBit) != 0)
        return false;
    if (size != nullptr)
        *size = shard.entries[index].size;
    return true;
}
