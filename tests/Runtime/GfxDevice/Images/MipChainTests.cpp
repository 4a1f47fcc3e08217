// Mip chains built in place: 2D levels as 2 x 2 box averages truncated at
// each filtering step, volume levels as byte averages of slice pairs.
#include "Runtime/GfxDevice/Images/MipChain.h"

#include "Runtime/GfxDevice/TextureFormats/TextureSize.h"

#include "tests/Platform/ScriptRuntime/ReportCapture.h"

#include <gtest/gtest.h>

#include <vector>

TEST(BuildMipChain, TwoDimensionalLevelsAverageBoxesWithTruncation)
{
    // 4 x 4 RGBA32; red of the top-left 2 x 2 is 0, 1 / 2, 3:
    // (0 + 1) / 2 = 0 and (2 + 3) / 2 = 2, then (0 + 2) / 2 = 1.
    const std::uint64_t size = GetCompleteImageSize(4, 4, kTexFormatRGBA32);
    ASSERT_EQ(size, 64u + 16u + 4u);
    std::vector<std::uint8_t> chain(size, 0xCD);
    for (int i = 0; i < 16; ++i)
    {
        chain[4 * i] = 200;
        chain[4 * i + 1] = std::uint8_t(16 * i);
        chain[4 * i + 2] = 9;
        chain[4 * i + 3] = 255;
    }
    chain[0] = 0;
    chain[4] = 1;
    chain[16] = 2;
    chain[20] = 3;
    BuildMipChain(chain.data(), 4, 4, 1, kTexFormatRGBA32);
    EXPECT_EQ(chain[64], 1);
    // Level 1 green (1, 1) from 16 x (10, 11, 14, 15): 168, 232 -> 200.
    EXPECT_EQ(chain[64 + 12 + 1], 200);
    EXPECT_EQ(chain[64 + 12 + 2], 9);
    // Level 2 (1 x 1) from level 1.
    EXPECT_EQ(chain[80 + 2], 9);
    EXPECT_EQ(chain[80 + 3], 255);
}

TEST(BuildMipChain, VolumeLevelsAverageSlicePairs)
{
    // 2 x 2 x 3 RGBA32: two levels. Level 1 (1 x 1 x 1) uses slices 0 and 1;
    // slice 2 (odd depth) is left out.
    //   slice 0 red 10, 20 / 30, 40 -> 15, 35 -> 25
    //   slice 1 red 100, 100 / 100, 101 -> 100, 100 -> 100
    //   level 1: (25 + 100) >> 1 = 62
    std::vector<std::uint8_t> chain(2 * 2 * 3 * 4 + 4, 0xCD);
    const std::uint8_t reds[12] = {10, 20, 30, 40, 100, 100, 100, 101, 255, 255, 255, 255};
    for (int i = 0; i < 12; ++i)
    {
        chain[4 * i] = reds[i];
        chain[4 * i + 1] = 0;
        chain[4 * i + 2] = 0;
        chain[4 * i + 3] = 255;
    }
    BuildMipChain(chain.data(), 2, 2, 3, kTexFormatRGBA32);
    EXPECT_EQ(chain[48], 62);
    EXPECT_EQ(chain[51], 255);

    // 4 x 4 x 4 Alpha8: levels 2 x 2 x 2 and 1 x 1 x 1 follow level 0.
    std::vector<std::uint8_t> cube(64 + 8 + 1 + 1, 0xCD);
    for (int i = 0; i < 64; ++i)
        cube[i] = std::uint8_t(i < 32 ? 40 : 80); // slices 0-1 at 40, 2-3 at 80
    BuildMipChain(cube.data(), 4, 4, 4, kTexFormatAlpha8);
    EXPECT_EQ(cube[64], 40);
    EXPECT_EQ(cube[64 + 4], 80);
    EXPECT_EQ(cube[72], 60);
    EXPECT_EQ(cube[73], 0xCD); // nothing past the chain
}

TEST(BuildMipChain, SingleLevelAndBlockFormats)
{
    std::vector<std::uint8_t> one(4, 7);
    BuildMipChain(one.data(), 1, 1, 1, kTexFormatRGBA32);
    EXPECT_EQ(one, std::vector<std::uint8_t>(4, 7));

    ReportCapture log;
    std::vector<std::uint8_t> dxt(16, 0xCD);
    BuildMipChain(dxt.data(), 4, 4, 1, kTexFormatDXT1);
    EXPECT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(dxt, std::vector<std::uint8_t>(16, 0xCD));
}
