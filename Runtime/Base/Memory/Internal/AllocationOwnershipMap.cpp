#include "Runtime/Base/Memory/Internal/AllocationOwnershipMap.h"

#include "Runtime/Base/Memory/Internal/LowLevelAllocator.h"

namespace
{
// Inner nodes are arrays of 8-byte words holding child pointers; a leaf is 17
// words: 16 words of which the low 32 bits carry granule bits, and word 16
// whose low 32 bits count the bits set.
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
std::uint32_t BitMask(std::uint64_t a)
{
    return 1u << ((a >> 4) & 31);
}

std::uint64_t* Child(std::uint64_t* node, int index)
{
    return reinterpret_cast<std::uint64_t*>(node[index]);
}

std::uint32_t& LeafWord(std::uint64_t* leaf, int index)
{
    return *reinterpret_cast<std::uint32_t*>(&leaf[index]);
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
        if (region.root != nullptr && region.key == key)
            return region.root;
    }
    return nullptr;
}

std::uint64_t* AllocationOwnershipMap::FindLeaf(std::uint64_t a) const
{
    std::uint64_t* node = FindRoot(a);
    if (node == nullptr || (node = Child(node, RootIndex(a))) == nullptr ||
        (node = Child(node, MiddleIndex(a))) == nullptr)
        return nullptr;
    return Child(node, LowerIndex(a));
}

AllocationOwnershipMap::AddResult AllocationOwnershipMap::Add(const void* pointer,
                                                              std::int64_t& overheadDelta)
{
    overheadDelta = 0;
    std::uint64_t a = Address(pointer);
    std::uint64_t* root = FindRoot(a);
    Region* newRegion = nullptr;
    if (root == nullptr)
    {
        for (Region& region : m_Regions)
        {
            if (region.root == nullptr)
            {
                newRegion = &region;
                break;
            }
        }
        if (newRegion == nullptr)
            return AddResult::kRegionsExhausted;
        root = static_cast<std::uint64_t*>(LowLevelAllocator::Calloc(129, 8));
        if (root == nullptr)
            return AddResult::kOutOfMemory;
        newRegion->key = static_cast<std::uint32_t>(a >> 32);
        newRegion->root = root;
        overheadDelta += kUpperNodeBytes;
    }

    // Inner nodes, once made, live as long as the map; a failure below leaves
    // only empty nodes behind, which are still correct. Children of the root
    // are middle nodes (129 words), of middle nodes lower nodes (33 words), of
    // lower nodes leaves (17 words).
    const int indices[3] = {RootIndex(a), MiddleIndex(a), LowerIndex(a)};
    const std::size_t childWords[3] = {129, 33, 17};
    std::uint64_t* node = root;
    for (int level = 0; level < 3; ++level)
    {
        std::uint64_t* child = Child(node, indices[level]);
        if (child == nullptr)
        {
            child = static_cast<std::uint64_t*>(LowLevelAllocator::Calloc(childWords[level], 8));
            if (child == nullptr)
                return AddResult::kOutOfMemory;
            node[indices[level]] = reinterpret_cast<std::uintptr_t>(child);
            overheadDelta += static_cast<std::int64_t>(childWords[level] * 8);
        }
        node = child;
    }

    std::uint32_t& word = LeafWord(node, WordIndex(a));
    if ((word & BitMask(a)) == 0)
    {
        word |= BitMask(a);
        LeafWord(node, 16) += 1;
    }
    return AddResult::kAdded;
}

bool AllocationOwnershipMap::Remove(const void* pointer, std::int64_t& overheadDelta)
{
    overheadDelta = 0;
    std::uint64_t a = Address(pointer);
    std::uint64_t* root = FindRoot(a);
    if (root == nullptr)
        return false;
    std::uint64_t* middle = Child(root, RootIndex(a));
    std::uint64_t* lower = middle != nullptr ? Child(middle, MiddleIndex(a)) : nullptr;
    std::uint64_t* leaf = lower != nullptr ? Child(lower, LowerIndex(a)) : nullptr;
    if (leaf == nullptr)
        return false;
    std::uint32_t& word = LeafWord(leaf, WordIndex(a));
    if ((word & BitMask(a)) == 0)
        return false;
    word &= ~BitMask(a);
    if (--LeafWord(leaf, 16) == 0)
    {
        LowLevelAllocator::Free(leaf);
        lower[LowerIndex(a)] = 0;
        overheadDelta -= static_cast<std::int64_t>(kLeafBytes);
    }
    return true;
}

bool AllocationOwnershipMap::Contains(const void* pointer) const
{
    std::uint64_t a = Address(pointer);
    std::uint64_t* leaf = FindLeaf(a);
    return leaf != nullptr && (LeafWord(leaf, WordIndex(a)) & BitMask(a)) != 0;
}
