// Live C-heap blocks of one allocator, by address, with their requested
// sizes: the honest answer to "is this my block" where the C library has no
// safe size query for foreign pointers. A freed address stays behind as a
// marked entry until its slot is reused or the address is recorded again, so
// a second free can be recognised. Sixteen independently locked shards; storage from the C heap.
#pragma once

#include "Runtime/Base/Sync/Mutex.h"

#include <cstddef>
#include <cstdint>

class AddressSizeTable
{
public:
    enum class EraseResult
    {
        kErased,
        kAlreadyFreed,
        kUnknown,
    };

    AddressSizeTable() = default;
    ~AddressSizeTable();
    AddressSizeTable(const AddressSizeTable&) = delete;
    AddressSizeTable& operator=(const AddressSizeTable&) = delete;

    // False when the table could not grow (the C heap refused).
    bool Insert(const void* address, std::size_t size);
    EraseResult Erase(const void* address, std::size_t* size = nullptr);
    // True with the size when the address is a live entry.
    bool Find(const void* address, std::size_t* size = nullptr);

private:
    // key 0: empty; low bit set: freed marker for key & ~1 (addresses of C-heap
    // blocks are at least 8-byte aligned).
    struct Entry
    {
        std::uintptr_t key;
        std::size_t size;
    };
    struct Shard
    {
        Mutex mutex;
        Entry* entries = nullptr;
        std::size_t capacity = 0;
        // Live entries plus freed markers.
        std::size_t occupied = 0;
        std::size_t live = 0;
    };
    static constexpr int kShardCount = 16;

    static std::uint64_t Hash(std::uintptr_t key);
    Shard& ShardOf(std::uintptr_t key);
    // Index of key's live entry or freed marker, or -1.
    static std::ptrdiff_t Locate(const Shard& shard, std::uintptr_t key);
    static bool Rehash(Shard& shard, std::size_t capacity);

    Shard m_Shards[kShardCount];
};
