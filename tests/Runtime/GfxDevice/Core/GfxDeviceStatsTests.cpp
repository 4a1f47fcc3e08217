/*
 * Checks the arithmetic for screen memory and shows that frame counters and screen parameters live
 * apart: copying or resetting the counters leaves the screen parameters alone.
 */
#include "Runtime/GfxDevice/Core/GfxDeviceStats.h"

#include <gtest/gtest.h>

TEST(GfxDeviceStats, ScreenMemoryFollowsSizeBytesAndSamples)
{
    GfxDeviceStats stats;
    EXPECT_EQ(stats.GetScreenParams().width, 64);
    EXPECT_EQ(stats.GetScreenParams().screenBytes, 49152);

    stats.SetScreenParams(1024, 768, 4, 4, 4, 4);
    // Pixels times the resolved colour plus samples times multisampled colour and depth: 4 + 4 *
    // (4 + 4) = 36 bytes a pixel.
    EXPECT_EQ(stats.GetScreenParams().screenBytes, 1024LL * 768 * (4 + 4 * 8));
    stats.SetScreenParams(1024, 768, 4, 4, 4, 0);
    // Zero samples counts as one in the size, giving 12 bytes a pixel.
    EXPECT_EQ(stats.GetScreenParams().screenBytes, 1024LL * 768 * (4 + 1 * 8));
    // Negative values keep what was stored.
    stats.SetScreenParams(10, 10, -1, 2, -1, -1);
    EXPECT_EQ(stats.GetScreenParams().multisampledColorBytes, 4);
    EXPECT_EQ(stats.GetScreenParams().resolvedColorBytes, 2);
    // The stored value stays 0; only the size calculation treats it as one.
    EXPECT_EQ(stats.GetScreenParams().samples, 0);
    EXPECT_EQ(stats.GetScreenParams().screenBytes, 10 * 10 * (2 + 8));
}

TEST(GfxDeviceStats, CopyCountersLeavesScreenParamsAndResetKeepsThem)
{
    GfxDeviceStats current;
    current.SetScreenParams(100, 50, 4, 4, 4, 0);
    current.AddDynamicBatch(10, 30, 3);
    current.AddStaticBatch(2, 6, 1);
    current.IncrementSetPassCalls();
    current.GetCounters().draw.calls = 7;

    GfxDeviceStats saved;
    saved.CopyCounters(current);
    EXPECT_EQ(saved.GetCounters().dynamicBatching.batches, 1);
    EXPECT_EQ(saved.GetCounters().dynamicBatching.objects, 3);
    EXPECT_EQ(saved.GetCounters().staticBatching.tris, 2);
    EXPECT_EQ(saved.GetCounters().setPassCalls, 1);
    EXPECT_EQ(saved.GetCounters().draw.calls, 7);
    // Still the default width, not the 100 held by the source.
    EXPECT_EQ(saved.GetScreenParams().width, 64);

    current.Reset();
    EXPECT_EQ(current.GetCounters().draw.calls, 0);
    EXPECT_EQ(current.GetCounters().setPassCalls, 0);
    EXPECT_EQ(current.GetScreenParams().width, 100);

    // Copying back restores the counters that the reset cleared.
    current.CopyCounters(saved);
    EXPECT_EQ(current.GetCounters().draw.calls, 7);
    EXPECT_EQ(current.GetScreenParams().width, 100);
}
