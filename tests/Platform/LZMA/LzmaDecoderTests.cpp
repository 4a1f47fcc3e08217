#include "Platform/LZMA/LzmaDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>

namespace
{
int g_LiveBlocks = 0;
bool g_RefuseMemory = false;

void* CountingAllocate(std::size_t size)
{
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
    const std::uint8_t valid[kLzmaPropertiesSize] = {0x5d, 0, 0, 1, 0};
    EXPECT_EQ(kLzmaResultOutOfMemory, decoder.Allocate(valid, kCountingAllocator));
    EXPECT_FALSE(decoder.IsAllocated());
    g_RefuseMemory = false;
    EXPECT_EQ(0, g_LiveBlocks);
}

namespace
{
// `printf 'orvix orvix orvix lzma\n' | xz --format=lzma`, its unknown size
// (all ones) patched to the real 23 bytes.
const std::uint8_t kXzLzmaStream[] = {
    0x5d, 0x00, 0x00, 0x80, 0x00,                   // lc 3, lp 0, pb 2; 8 MiB dictionary
    0x17, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // uncompressed size
    0x00, 0x37, 0x9c, 0x8b, 0x26, 0xd3, 0x88, 0xaa, 0x2b, 0x4b, 0x8f, 0x0f, 0xfa, 0x9a,
    0x21, 0x5d, 0xbb, 0x37, 0xff, 0xff, 0x6f, 0x10, 0x00, 0x00, 0x00};
constexpr char kXzLzmaText[] = "orvix orvix orvix lzma\n";
constexpr std::size_t kXzLzmaHeader = 13;

void AllocateForStream(LzmaDecoder& decoder, const std::uint8_t* stream)
{
    std::uint8_t properties[kLzmaPropertiesSize];
    std::copy(stream, stream + kLzmaPropertiesSize, properties);
    g_RefuseMemory = false;
    ASSERT_EQ(kLzmaResultOK, decoder.Allocate(properties, kCountingAllocator));
}
} // namespace

TEST(LzmaDecoder, DecodesAnEncoderStreamWholeOrByteByByte)
{
    const std::size_t textSize = sizeof(kXzLzmaText) - 1;
    {
        LzmaDecoder decoder;
        AllocateForStream(decoder, kXzLzmaStream);
        std::uint8_t out[64] = {};
        std::size_t produced = textSize;
        std::size_t consumed = sizeof(kXzLzmaStream) - kXzLzmaHeader;
        ASSERT_EQ(kLzmaResultOK,
                  decoder.Decode(out, produced, kXzLzmaStream + kXzLzmaHeader, consumed, true));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), produced), kXzLzmaText);
    }
    {
        // Input one byte at a time, output into a window that grows by one:
        // the decoder carries its state across calls.
        LzmaDecoder decoder;
        AllocateForStream(decoder, kXzLzmaStream);
        std::string text;
        std::size_t position = kXzLzmaHeader;
        while (text.size() < textSize && position < sizeof(kXzLzmaStream))
        {
            std::uint8_t out[1];
            std::size_t produced = 1;
            std::size_t consumed = 1;
            ASSERT_EQ(kLzmaResultOK, decoder.Decode(out, produced, kXzLzmaStream + position,
                                                    consumed, text.size() + 1 == textSize));
            text.append(reinterpret_cast<char*>(out), produced);
            position += consumed;
        }
        EXPECT_EQ(text, kXzLzmaText);
    }
    EXPECT_EQ(0, g_LiveBlocks);
}

TEST(LzmaDecoder, CorruptDataAndAMissingAllocationAreDataErrors)
{
    LzmaDecoder decoder;
    std::uint8_t out[64];
    std::size_t produced = sizeof(out);
    std::size_t consumed = 4;
    EXPECT_EQ(kLzmaResultData, decoder.Decode(out, produced, kXzLzmaStream, consumed, false));
    EXPECT_EQ(0u, produced);

    AllocateForStream(decoder, kXzLzmaStream);
    std::uint8_t corrupt[sizeof(kXzLzmaStream)];
    std::copy(std::begin(kXzLzmaStream), std::end(kXzLzmaStream), corrupt);
    corrupt[kXzLzmaHeader] = 0xff; // the range coder's first byte is always 0
    produced = sizeof(out);
    consumed = sizeof(corrupt) - kXzLzmaHeader;
    EXPECT_EQ(kLzmaResultData,
              decoder.Decode(out, produced, corrupt + kXzLzmaHeader, consumed, false));
}
