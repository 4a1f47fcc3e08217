// The texture-sheet module's sheet positions: whole sheet, cycles, a fixed
// row and a random row, including the row factor of exactly 1.
#include "Runtime/Particles/Modules/UVModule.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleSystemParticles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// A particle seed whose random-row factor is exactly 1 (its draw has all 23
// low bits set); about one seed in 8,388,608 does.
constexpr std::uint32_t kSeedOfRowFactorOne = 148879u;

std::vector<float> SheetPositions(UVModule& uv, const std::vector<float>& ages, std::uint32_t seed = 5)
{
    ParticleSystemParticles particles;
    particles.Resize(ages.size());
    for (std::size_t i = 0; i < ages.size(); ++i)
    {
        particles.agePercent[i] = ages[i];
        particles.randomSeed[i] = seed;
    }
    std::vector<float> positions(ages.size(), -1.0f);
    uv.Update(particles, positions.data(), 0, ages.size());
    return positions;
}

void MakeRisingFrames(UVModule& uv)
{
    // Straight from 0 to 1.
    Keyframe keys[2] = {Keyframe(0.0f, 0.0f), Keyframe(1.0f, 1.0f)};
    for (Keyframe& key : keys)
        key.inSlope = key.outSlope = 1.0f;
    uv.frameOverTime.maxCurve.AssignKeys(keys, 2);
    uv.frameOverTime.minMaxState = kMinMaxCurveCurve;
    uv.frameOverTime.BuildPolynomials();
}
} // namespace

TEST(UVModuleUpdate, SheetPositionsFollowAgeCyclesAndRows)
{
    UVModule defaults;
    // Constant 1 wraps to 0 whatever the age.
    EXPECT_EQ(SheetPositions(defaults, {0.0f, 50.0f, 99.0f}), (std::vector<float>{0.0f, 0.0f, 0.0f}));

    UVModule whole;
    whole.tilesX = 4;
    whole.tilesY = 4;
    MakeRisingFrames(whole);
    const std::vector<float> rising = SheetPositions(whole, {50.0f, 100.0f});
    // Age 50: frame 16 x 0.5 = 8, the first tile of the third row; age 100
    // wraps back to frame 0.
    EXPECT_NEAR(rising[0], 0.5f, 1e-5f);
    EXPECT_NEAR(rising[1], 0.0f, 1e-5f);

    whole.cycles = 2.0f;
    EXPECT_NEAR(SheetPositions(whole, {50.0f})[0], 0.0f, 1e-5f);
    EXPECT_NEAR(SheetPositions(whole, {25.0f})[0], 0.5f, 1e-5f);

    UVModule fixedRow;
    fixedRow.tilesX = 4;
    fixedRow.tilesY = 4;
    fixedRow.animationType = 1;
    fixedRow.randomRow = false;
    fixedRow.rowIndex = 2;
    fixedRow.frameOverTime.scalar = 0.5f;
    fixedRow.frameOverTime.BuildPolynomials();
    // 0.5 + 0.5 x 0.25: frame 10, the third tile of the third row.
    EXPECT_FLOAT_EQ(SheetPositions(fixedRow, {30.0f})[0], 0.625f);
}

TEST(UVModuleUpdate, RandomRowStaysOnTheSheet)
{
    ASSERT_EQ(RandomFromSeed(kSeedOfRowFactorOne + 0xAF502044u), 1.0f);
    UVModule uv;
    uv.tilesX = 4;
    uv.tilesY = 4;
    uv.animationType = 1;
    uv.randomRow = true;
    uv.frameOverTime.scalar = 0.0f;
    uv.frameOverTime.BuildPolynomials();
    // The last row starts at 0.75; a row factor of 1 must not reach 1.0.
    EXPECT_FLOAT_EQ(SheetPositions(uv, {10.0f}, kSeedOfRowFactorOne)[0], 0.75f);

    // Other seeds pick whole rows; equal seeds the same row at any age.
    const std::vector<float> a = SheetPositions(uv, {10.0f, 80.0f}, 12345u);
    EXPECT_EQ(a[0], a[1]);
    EXPECT_EQ(std::fmod(a[0] * 4.0f, 1.0f), 0.0f);
    EXPECT_LT(a[0], 1.0f);
}

TEST(UVModuleUpdate, OnlyTheRangeAskedForIsWritten)
{
    UVModule uv;
    ParticleSystemParticles particles;
    particles.Resize(4);
    for (std::size_t i = 0; i < 4; ++i)
    {
        particles.agePercent[i] = 10.0f;
        particles.randomSeed[i] = 1;
    }
    float positions[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    uv.Update(particles, positions, 1, 3);
    EXPECT_EQ(positions[0], -1.0f);
    EXPECT_EQ(positions[1], 0.0f);
    EXPECT_EQ(positions[2], 0.0f);
    EXPECT_EQ(positions[3], -1.0f);
}
