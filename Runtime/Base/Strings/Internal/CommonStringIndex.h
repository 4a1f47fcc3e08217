// The hash index over the common string block: 19 buckets of (hash, name)
// entries in block order. Only CommonString.cpp and its tests use it.
#pragma once

#include "Runtime/Base/Memory/StlAllocator.h"

#include <cstdint>
#include <vector>

struct CommonStringIndexEntry
{
    std::uint32_t hash;
    const char* name; // inside the common block
};

// Growable arrays with the DynamicArray memory label. dynamic_array itself is
// not available here: the containers library is built on this one.
typedef std::vector<CommonStringIndexEntry, StlAllocator<CommonStringIndexEntry, kMemDynamicArray>>
    CommonStringBucket;

constexpr int kCommonStringBucketCount = 19;

struct CommonStringIndex
{
    CommonStringBucket buckets[kCommonStringBucketCount];
};

// The classic ELF hash of the bytes (as unsigned values).
std::uint32_t CommonStringHash(const char* text);

// Fills the buckets from the block, then trims each to its size.
void BuildCommonStringIndex(CommonStringIndex& index);

// Lookup in a given index; FindCommonString uses the process-wide one.
const char* FindCommonString(const CommonStringIndex& index, const char* text);
