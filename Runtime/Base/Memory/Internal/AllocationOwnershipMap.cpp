#include "Runtime/Base/Memory/Internal/AllocationOwnershipMap.h"

#include "Runtime/Base/Memory/Internal/LowLevelAllocator.h"

#include <atomic>

namespace
{
// Inner nodes are arrays of 8-byte words holding child pointers; a leaf is 17
// words: 16 words of which the low 32 bits carry granule bits, and word 16
// counting the words that hold any bit.
constexpr int kRootEntries = 128;
constexpr int kMiddleEntries = 128;
constexpr int kLowerEntries = 32;

std::uint64_t Address(const void* pointer)
{
    return reinterpret_cast<std::uintptr_t>(pointer);
}
int RootIndex(std::uint64_t a)
{
    return static_cast<int>((a >> 25) & 127);
}
int MiddleIndex(std::uint64_t a)
{
    return static_cast<int>((a >> 18) & 127);
}
int LowerIndex(std::uint64_t a)
{
    return static_cast<int>((a >> 13) & 31);
}
int WordIndex(std::uint64_t a)
{
    return static_cast<int>((a >> 9) & 15);
}
std::uint64_t BitMask(std::uint64_t a)
{
    return std::uint64_t(1) << ((a >> 4) & 31);
}

// The calling thread's recently used leaves, one entry per (map, 8 KiB
// address range covered by a leaf), direct-mapped: blocks of one thread
// mostly lie near each other, so most requests skip the four dependent
// loads of the walk.
struct LeafCacheEntry
{
    std::uint64_t generation;
    std::uint64_t range;
    std::uint64_t* leaf;
};
constexpr int kLeafCacheEntries = 16;
thread_local constinit LeafCacheEntry t_LeafCache[kLeafCacheEntries] = {};
// 0 marks an empty cache entry.
std::atomic<std::uint64_t> s_NextGeneration{1};

std::uint64_t LeafRange(std::uint64_t a)
{
    return a >> 13;
}

LeafCacheEntry& CacheEntry(std::uint64_t generation, std::uint64_t range)
{
    return t_LeafCache[(range ^ generation) & (kLeafCacheEntries - 1)];
}

std::uint64_t* CachedLeaf(std::uint64_t generation, std::uint64_t a)
{
    const LeafCacheEntry& entry = CacheEntry(generation, LeafRange(a));
    return entry.generation == generation && entry.range == LeafRange(a) ? entry.leaf : nullptr;
}

void CacheLeaf(std::uint64_t generation, std::uint64_t a, std::uint64_t* leaf)
{
    CacheEntry(generation, LeafRange(a)) = LeafCacheEntry{generation, LeafRange(a), leaf};
}

// Node words are read and written as atomics: a reader may walk a node while
// another thread installs a child in it or flips a bit.
std::atomic_ref<std::uint64_t> Word(std::uint64_t* node, int index)
{
    return std::atomic_ref<std::uint64_t>(node[index]);
}

std::uint64_t* Child(std::uint64_t* node, int index)
{
    return reinterpret_cast<std::uint64_t*>(Word(node, index).load(std::memory_order_acquire));
}

// The child at index, installed when missing; null when the C heap refused.
std::uint64_t* ChildOrMake(std::uint64_t* node, int index, std::size_t childWords,
                           std::int64_t& overheadDelta)
{
    std::uint64_t* child = Child(node, index);
    if (child != nullptr)
        return child;
    std::uint64_t* made = static_cast<std::uint64_t*>(LowLevelAllocator::Calloc(childWords, 8));
    if (made == nullptr)
        return nullptr;
    std::uint64_t expected = 0;
    if (Word(node, index)
            .compare_exchange_strong(expected, reinterpret_cast<std::uintptr_t>(made),
                                     std::memory_order_acq_rel, std::memory_order_acquire))
    {
        // Leaves are counted by GetLeafBytes, while they hold a bit.
        if (childWords != 17)
            overheadDelta += static_cast<std::int64_t>(childWords * 8);
        return made;
    }
    LowLevelAllocator::Free(made);
    return reinterpret_cast<std::uint64_t*>(expected);
}

// Granule bits live in the low 32 bits of leaf words 0-15, marks of
// removed pointers in the upper 32.
bool LeafHoldsABit(std::uint64_t* leaf)
{
    for (int word = 0; word < 16; ++word)
    {
        if ((Word(leaf, word).load(std::memory_order_relaxed) & 0xFFFFFFFFull) != 0)
            return true;
    }
    return false;
}

void FreeTree(std::uint64_t* root)
{
    for (int i = 0; i < kRootEntries; ++i)
    {
        std::uint64_t* middle = Child(root, i);
        if (middle == nullptr)
            continue;
        for (int j = 0; j < kMiddleEntries; ++j)
        {
            std::uint64_t* lower = Child(middle, j);
            if (lower == nullptr)
                continue;
            for (int k = 0; k < kLowerEntries; ++k)
                LowLevelAllocator::Free(Child(lower, k));
            LowLevelAllocator::Free(lower);
        }
        LowLevelAllocator::Free(middle);
    }
    LowLevelAllocator::Free(root);
}
} // namespace

AllocationOwnershipMap::AllocationOwnershipMap()
    : m_Generation(s_NextGeneration.fetch_add(1, std::memory_order_relaxed))
{
}

AllocationOwnershipMap::~AllocationOwnershipMap()
{
    for (Region& region : m_Regions)
    {
        if (region.root != nullptr)
            FreeTree(region.root);
    }
}

std::uint64_t* AllocationOwnershipMap::FindRoot(std::uint64_t address) const
{
    std::uint32_t key = static_cast<std::uint32_t>(address >> 32);
    for (const Region& region : m_Regions)
    {
        std::uint64_t* root = region.root.load(std::memory_order_acquire);
        if (root == nullptr)
            break; // regions are made in order
        if (region.key.load(std::memory_order_relaxed) == key)
            return root;
    }
    return nullptr;
}

std::uint64_t* AllocationOwnershipMap::WalkToLeaf(std::uint64_t a) const
{
    std::uint64_t* node = FindRoot(a);
    if (node == nullptr || (node = Child(node, RootIndex(a))) == nullptr ||
        (node = Child(node, MiddleIndex(a))) == nullptr)
        return nullptr;
    return Child(node, LowerIndex(a));
}

std::uint64_t* AllocationOwnershipMap::FindLeaf(std::uint64_t a) const
{
    if (std::uint64_t* leaf = CachedLeaf(m_Generation, a))
        return leaf;
    std::uint64_t* leaf = WalkToLeaf(a);
    if (leaf != nullptr)
        CacheLeaf(m_Generation, a, leaf);
    return leaf;
}

std::uint64_t* AllocationOwnershipMap::FindOrMakeRoot(std::uint64_t a, std::int64_t& overheadDelta,
                                                      bool& regionsExhausted)
{
    regionsExhausted = false;
    if (std::uint64_t* root = FindRoot(a))
        return root;
    // Rare: one maker at a time, so a key is never made twice.
    while (m_MakingRegion.exchange(true, std::memory_order_acquire))
    {
    }
    std::uint64_t* root = FindRoot(a);
    if (root == nullptr)
    {
        Region* free = nullptr;
        for (Region& region : m_Regions)
        {
            if (region.root.load(std::memory_order_relaxed) == nullptr)
            {
                free = &region;
                break;
            }
        }
        if (free == nullptr)
            regionsExhausted = true;
        else if ((root = static_cast<std::uint64_t*>(LowLevelAllocator::Calloc(129, 8))) != nullptr)
        {
            free->key.store(static_cast<std::uint32_t>(a >> 32), std::memory_order_relaxed);
            free->root.store(root, std::memory_order_release);
            overheadDelta += kUpperNodeBytes;
        }
    }
    m_MakingRegion.store(false, std::memory_order_release);
    return root;
}

std::uint64_t* AllocationOwnershipMap::FindOrMakeLeaf(std::uint64_t a, std::int64_t& overheadDelta,
                                                      AddResult& result)
{
    overheadDelta = 0;
    if (std::uint64_t* leaf = CachedLeaf(m_Generation, a))
    {
        result = AddResult::kAdded;
        return leaf;
    }
    bool regionsExhausted = false;
    std::uint64_t* node = FindOrMakeRoot(a, overheadDelta, regionsExhausted);
    if (node == nullptr)
    {
        result = regionsExhausted ? AddResult::kRegionsExhausted : AddResult::kOutOfMemory;
        return nullptr;
    }
    // Children of the root are middle nodes (129 words), of middle nodes
    // lower nodes (33 words), of lower nodes leaves (17 words). Nodes made
    // before a failure stay, empty, which is still correct.
    const int indices[3] = {RootIndex(a), MiddleIndex(a), LowerIndex(a)};
    const std::size_t childWords[3] = {129, 33, 17};
    for (int level = 0; level < 3 && node != nullptr; ++level)
        node = ChildOrMake(node, indices[level], childWords[level], overheadDelta);
    result = node != nullptr ? AddResult::kAdded : AddResult::kOutOfMemory;
    if (node != nullptr)
        CacheLeaf(m_Generation, a, node);
    return node;
}

AllocationOwnershipMap::AddResult AllocationOwnershipMap::Add(const void* pointer,
                                                              std::int64_t& overheadDelta)
{
    return AddBit(pointer, overheadDelta, false);
}

AllocationOwnershipMap::AddResult
AllocationOwnershipMap::AddClearingMark(const void* pointer, std::int64_t& overheadDelta)
{
    return AddBit(pointer, overheadDelta, true);
}

AllocationOwnershipMap::AddResult
AllocationOwnershipMap::AddBit(const void* pointer, std::int64_t& overheadDelta, bool clearMark)
{
    const std::uint64_t a = Address(pointer);
    AddResult result;
    std::uint64_t* leaf = FindOrMakeLeaf(a, overheadDelta, result);
    if (leaf == nullptr)
        return result;
    const std::uint64_t bit = BitMask(a);
    std::atomic_ref<std::uint64_t> word = Word(leaf, WordIndex(a));
    if (!clearMark)
    {
        // One locked or: the common path of the default allocators.
        word.fetch_or(bit, std::memory_order_release);
        return result;
    }
    std::uint64_t old = word.load(std::memory_order_relaxed);
    while (!word.compare_exchange_weak(old, (old | bit) & ~(bit << 32), std::memory_order_acq_rel,
                                       std::memory_order_relaxed))
    {
    }
    return result;
}

AllocationOwnershipMap::RemoveResult AllocationOwnershipMap::RemoveMarking(const void* pointer)
{
    const std::uint64_t a = Address(pointer);
    std::uint64_t* leaf = FindLeaf(a);
    if (leaf == nullptr)
        return RemoveResult::kUnknown;
    const std::uint64_t bit = BitMask(a);
    std::atomic_ref<std::uint64_t> word = Word(leaf, WordIndex(a));
    std::uint64_t old = word.load(std::memory_order_relaxed);
    do
    {
        if ((old & bit) == 0)
            return (old & (bit << 32)) != 0 ? RemoveResult::kAlreadyRemoved
                                            : RemoveResult::kUnknown;
    } while (!word.compare_exchange_weak(old, (old & ~bit) | (bit << 32), std::memory_order_acq_rel,
                                         std::memory_order_relaxed));
    return RemoveResult::kRemoved;
}

bool AllocationOwnershipMap::Remove(const void* pointer, std::int64_t& overheadDelta)
{
    overheadDelta = 0;
    std::uint64_t a = Address(pointer);
    std::uint64_t* leaf = FindLeaf(a);
    if (leaf == nullptr)
        return false;
    // One and-not both tests and clears: of two threads freeing one block,
    // only one sees the bit.
    const std::uint64_t bit = BitMask(a);
    return (Word(leaf, WordIndex(a)).fetch_and(~bit, std::memory_order_acq_rel) & bit) != 0;
}

bool AllocationOwnershipMap::Contains(const void* pointer) const
{
    std::uint64_t a = Address(pointer);
    std::uint64_t* leaf = FindLeaf(a);
    return leaf != nullptr &&
           (Word(leaf, WordIndex(a)).load(std::memory_order_acquire) & BitMask(a)) != 0;
}

std::int64_t AllocationOwnershipMap::GetLeafBytes() const
{
    std::int64_t bytes = 0;
    for (const Region& region : m_Regions)
    {
        std::uint64_t* root = region.root.load(std::memory_order_acquire);
        if (root == nullptr)
            break;
        for (int i = 0; i < kRootEntries; ++i)
        {
            std::uint64_t* middle = Child(root, i);
            for (int j = 0; middle != nullptr && j < kMiddleEntries; ++j)
            {
                std::uint64_t* lower = Child(middle, j);
                for (int k = 0; lower != nullptr && k < kLowerEntries; ++k)
                {
                    std::uint64_t* leaf = Child(lower, k);
                    if (leaf != nullptr && LeafHoldsABit(leaf))
                        bytes += static_cast<std::int64_t>(kLeafBytes);
                }
            }
        }
    }
    return bytes;
}
