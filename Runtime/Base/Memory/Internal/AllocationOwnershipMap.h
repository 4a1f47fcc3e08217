// One bit per 16-byte granule of the address space, in a radix tree, telling
// the default allocator in constant time whether it handed out a pointer.
// The upper 32 address bits pick one of five 4 GiB regions; below a region,
// nodes of 128, 128 and 32 entries (address bits 25-31, 18-24, 13-17) lead to
// a leaf of sixteen 32-bit words (bits 9-12 pick the word, bits 4-8 the bit).
// Not thread-safe: the owner locks.
#pragma once

// gcc announces sanitizers with __SANITIZE_*__, clang with __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVIX_SANITIZED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORVIX_SANITIZED_HEAP 1
#endif
#endif
#ifndef ORVIX_SANITIZED_HEAP
#define ORVIX_SANITIZED_HEAP 0
#endif

#include <cstddef>
#include <cstdint>

class AllocationOwnershipMap
{
public:
    enum class AddResult
    {
        kAdded,
        // A sixth distinct 4 GiB region would be needed; nothing changed.
        kRegionsExhausted,
        // The C heap refused a node; nothing changed.
        kOutOfMemory,
    };

    AllocationOwnershipMap() = default;
    ~AllocationOwnershipMap();
    AllocationOwnershipMap(const AllocationOwnershipMap&) = delete;
    AllocationOwnershipMap& operator=(const AllocationOwnershipMap&) = delete;

    // overheadDelta receives the bytes of nodes created or freed.
    AddResult Add(const void* pointer, std::int64_t& overheadDelta);
    // False when the pointer was not in the map.
    bool Remove(const void* pointer, std::int64_t& overheadDelta);
    bool Contains(const void* pointer) const;

#if ORVIX_SANITIZED_HEAP
    // The sanitizers' heaps give each size class its own region of many GiB,
    // so even a small program touches dozens of 4 GiB regions.
    static constexpr int kRegionCount = 64;
#else
    static constexpr int kRegionCount = 5;
#endif
    // Node sizes in bytes: the two upper inner levels, the lower inner level, a leaf.
    static constexpr std::size_t kUpperNodeBytes = 129 * 8;
    static constexpr std::size_t kLowerNodeBytes = 33 * 8;
    static constexpr std::size_t kLeafBytes = 17 * 8;

private:
    struct Region
    {
        std::uint32_t key;
        std::uint64_t* root;
    };

    std::uint64_t* FindRoot(std::uint64_t address) const;
    std::uint64_t* FindLeaf(std::uint64_t address) const;

    Region m_Regions[kRegionCount] = {};
};
