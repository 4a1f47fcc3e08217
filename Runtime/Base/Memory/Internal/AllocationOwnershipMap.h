// One bit per 16-byte granule of the address space, in a radix tree, telling
// the default allocator in constant time whether it handed out a pointer.
// The upper 32 address bits pick one of five 4 GiB regions; below a region,
// nodes of 128, 128 and 32 entries (address bits 25-31, 18-24, 13-17) lead to
// a leaf of sixteen 32-bit words (bits 9-12 pick the word, bits 4-8 the bit).
//
// Lock-free: nodes are installed with a compare-and-swap and stay until the
// map dies, bits change with one atomic or / and-not each, so readers and
// writers of any thread need no lock. A leaf that empties stays linked (a
// reader may be on it) but no longer counts in GetLeafBytes. Since a leaf
// stays where it is while its map lives, each thread keeps the leaves it
// used last and skips the walk down the tree for addresses near them.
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

#include <atomic>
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

    AllocationOwnershipMap();
    ~AllocationOwnershipMap();
    AllocationOwnershipMap(const AllocationOwnershipMap&) = delete;
    AllocationOwnershipMap& operator=(const AllocationOwnershipMap&) = delete;

    // overheadDelta receives the bytes of inner nodes created.
    AddResult Add(const void* pointer, std::int64_t& overheadDelta);
    // False when the pointer was not in the map. overheadDelta is always 0
    // (inner nodes stay); the argument keeps Add's form.
    bool Remove(const void* pointer, std::int64_t& overheadDelta);
    bool Contains(const void* pointer) const;
    // For an allocator that wants to recognise a second free: a freed
    // pointer keeps a mark (in the leaf word's upper half) until it is
    // added again. AddClearingMark is Add that also drops the mark;
    // RemoveMarking removes and marks in one step, or tells a marked one.
    enum class RemoveResult
    {
        kRemoved,
        kAlreadyRemoved,
        kUnknown,
    };
    AddResult AddClearingMark(const void* pointer, std::int64_t& overheadDelta);
    RemoveResult RemoveMarking(const void* pointer);

    // kLeafBytes for every leaf that holds a bit: the leaves' share of the
    // overhead, counted on request so that the hot paths keep one atomic
    // operation each. Walks the tree.
    std::int64_t GetLeafBytes() const;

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
        std::atomic<std::uint32_t> key{0};
        std::atomic<std::uint64_t*> root{nullptr};
    };

    std::uint64_t* FindRoot(std::uint64_t address) const;
    std::uint64_t* FindLeaf(std::uint64_t address) const;
    // The root of the address's region, made when missing; null when no
    // region is left (regionsExhausted) or the C heap refused.
    std::uint64_t* FindOrMakeRoot(std::uint64_t address, std::int64_t& overheadDelta,
                                  bool& regionsExhausted);
    AddResult AddBit(const void* pointer, std::int64_t& overheadDelta, bool clearMark);
    // The leaf of the address, made when missing; null with the reason.
    std::uint64_t* FindOrMakeLeaf(std::uint64_t address, std::int64_t& overheadDelta,
                                  AddResult& result);

    // Walks down the tree; null when a node is missing.
    std::uint64_t* WalkToLeaf(std::uint64_t address) const;

    Region m_Regions[kRegionCount];
    // Unique to this map for the life of the process: the threads' leaf
    // caches tell maps apart by it, so a map made where another one died
    // never sees that one's leaves.
    std::uint64_t m_Generation;
    // Serialises only the making of regions.
    std::atomic<bool> m_MakingRegion{false};
};
