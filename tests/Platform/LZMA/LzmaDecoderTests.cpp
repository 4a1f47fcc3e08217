/*
 * Runs the decoder's allocation step against a counting allocator and checks result codes,
 * dictionary size and block balance; no data is decoded. The two allocator functions share
 * g_LiveBlocks, which has to be back at zero at the end of a test, and g_RefuseMemory makes the
 * allocating one fail on demand. Both are globals, so a test resets the count before it allocates.
 */
#include "Platform/LZMA/LzmaDecoder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
int g_LiveBlocks = 0;
bool g_RefuseMemory = false;

void* CountingAllocate(std::size_t size)
{
    // Refusing before the count goes up keeps a failed request out of the balance.
    if (g_RefuseMemory)
        return nullptr;
    ++g_LiveBlocks;
    return std::malloc(size);
}

void CountingRelease(void* pointer)
{
    --g_LiveBlocks;
    std::free(pointer);
}

constexpr LzmaAllocatorFunctions kCountingAllocator = {&CountingAllocate, &CountingRelease};
} // namespace

TEST(LzmaDecoder, AllocatesThroughTheCallerAndReleasesEverything)
{
    g_LiveBlocks = 0;
    g_RefuseMemory = false;
    {
        LzmaDecoder decoder;
        // lc 3, lp 0, pb 2; a 64 KiB dictionary.
        const std::uint8_t properties[kLzmaPropertiesSize] = {0x5d, 0x00, 0x00, 0x01, 0x00};
        ASSERT_EQ(kLzmaResultOK, decoder.Allocate(properties, kCountingAllocator));
        EXPECT_TRUE(decoder.IsAllocated());
        EXPECT_EQ(65536u, decoder.GetDictionarySize());
        EXPECT_EQ(2, g_LiveBlocks); // tables and dictionary

        // A second allocation replaces the first.
        const std::uint8_t tiny[kLzmaPropertiesSize] = {0x00, 0x10, 0x00, 0x00, 0x00};
        // The little-endian bytes 10 00 00 00 ask for 16 bytes, which the decoder raises to 4096.
        ASSERT_EQ(kLzmaResultOK, decoder.Allocate(tiny, kCountingAllocator));
        EXPECT_EQ(4096u, decoder.GetDictionarySize()); // the decoder's smallest
        EXPECT_EQ(2, g_LiveBlocks);
    }
    EXPECT_EQ(0, g_LiveBlocks);
}

TEST(LzmaDecoder, BadPropertiesAndMissingMemoryAreResultCodes)
{
    g_LiveBlocks = 0;
    LzmaDecoder decoder;
    // 225 = 9 * 5 * 5 is past the largest literal, position and bit counts.
    const std::uint8_t unsupported[kLzmaPropertiesSize] = {225, 0, 0, 1, 0};
    EXPECT_EQ(kLzmaResultUnsupported, decoder.Allocate(unsupported, kCountingAllocator));
    EXPECT_FALSE(decoder.IsAllocated());

    g_RefuseMemory = true;
    // The first test accepts these same properties, so the refused memory alone explains the
    // failure.
    const std::uint8_t valid[kLzmaPropertiesSize] = {0x5d, 0, 0, 1, 0};
    EXPECT_EQ(kLzmaResultOutOfMemory, decoder.Allocate(valid, kCountingAllocator));
    EXPECT_FALSE(decoder.IsAllocated());
    g_RefuseMemory = false;
    EXPECT_EQ(0, g_LiveBlocks);
}
