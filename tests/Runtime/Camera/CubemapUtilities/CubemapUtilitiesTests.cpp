// The cube redraws: which face draws a convolution makes (levels, textures,
// depths, result) decided without a device, and the blend and the
// convolution drawn for real on a headless Mesa context.
#include "Runtime/Camera/CubemapUtilities/CubemapUtilities.h"

#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "tests/Runtime/Camera/CubemapUtilities/CubeMesaSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{
// Collapses the target levels of draws [from, to) into runs: six face draws of level 3 give a
// single 3. Only neighbours are merged, so a level that came back after another one would be
// listed twice. The result therefore checks the order of the levels as well as which ones are
// drawn.
std::vector<int> LevelsOf(const CubeConvolvePlan& plan, std::size_t from, std::size_t to)
{
    std::vector<int> levels;
    for (std::size_t i = from; i < to; ++i)
    {
        if (levels.empty() || levels.back() != plan.draws[i].targetLevel)
            levels.push_back(plan.draws[i].targetLevel);
    }
    return levels;
}

// Counts the draws before the first copy, which is also the index where the copies start. A plan
// that opens with a copy of the level below the first gives 0, so the tests that split a plan with
// this pass true for the pre-copy being done.
std::size_t BlurDrawCount(const CubeConvolvePlan& plan)
{
    std::size_t count = 0;
    while (count < plan.draws.size() && !plan.draws[count].copy)
        ++count;
    return count;
}
} // namespace

// The result is 1 only where the gather draws all six faces of the 1 x 1 level. Size 128 has that
// level at 7, which is odd and so comes back from the scratch. Size 64 has it at 6, an even level
// that was blurred straight into the target and needs no copy.
TEST(CubemapConvolvePlan, GatherCopiesTheOddLevelsBackAndCompletesAtTheOneTexelLevel)
{
    // Mask 31 is binary 011111, faces 0 to 4, and 63 is all six faces.
    const struct
    {
        int size, mask, first, last;
        bool same;
        std::vector<int> gathered;
        int result;
    } cases[] = {
        {128, 63, 1, 7, false, {1, 3, 5, 7}, 1},
        {128, 31, 1, 7, false, {1, 3, 5, 7}, 0},  // face 5 not drawn
        {64, 63, 1, 6, false, {1, 3, 5}, 0},      // the 1 x 1 level (6) is even
        {64, 63, 1, -1, false, {1, 3, 5}, 0},     // no last level: to the end
        {128, 63, 1, 7, true, {}, 0},             // one texture: nothing to gather
        {128, 0, 1, 7, false, {}, 0},             // no face: nothing drawn
        {128, 63, 3, 4, false, {3}, 0},           // only the levels asked for
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "size " << c.size << " mask " << c.mask << " levels " << c.first
                                          << ".." << c.last << (c.same ? " same" : ""));
        const CubeConvolvePlan plan = PlanCubemapConvolve(c.size, c.same, true, c.mask, c.first, c.last, false);
        const std::size_t blurs = BlurDrawCount(plan);
        EXPECT_EQ(LevelsOf(plan, blurs, plan.draws.size()), c.gathered);
        for (std::size_t i = blurs; i < plan.draws.size(); ++i)
        {
            // A gather goes one way, from the scratch into the target. The sample level equals the
            // target level, so each copy moves a level without scaling it.
            EXPECT_TRUE(plan.draws[i].copy && plan.draws[i].readsScratch && !plan.draws[i].drawsScratch);
            EXPECT_EQ(plan.draws[i].sampleLevel, static_cast<float>(plan.draws[i].targetLevel));
        }
        EXPECT_EQ(plan.result, c.result);
        EXPECT_FALSE(plan.finalPass);
        if (c.mask == 0)
        {
            EXPECT_TRUE(plan.draws.empty());
        }
    }
}

// With mask 1 there is one draw per level, so level n is plan.draws[n - 1]. The blur cannot read
// the texture it draws to, which is why odd levels go to the scratch and even ones to the target,
// each reading the level above it in size from the other texture.
TEST(CubemapConvolvePlan, BlurAlternatesTexturesAndDoublesTheTexelPerLevel)
{
    const CubeConvolvePlan plan = PlanCubemapConvolve(16, false, true, 1, 1, -1, false);
    // Levels 1..4 of face 0, then the gather of 1 and 3.
    ASSERT_EQ(BlurDrawCount(plan), 4u);
    for (int level = 1; level <= 4; ++level)
    {
        const CubeConvolveDraw& draw = plan.draws[level - 1];
        SCOPED_TRACE(level);
        EXPECT_EQ(draw.targetLevel, level);
        EXPECT_EQ(draw.sampleLevel, static_cast<float>(level - 1));
        const bool odd = (level & 1) != 0;
        EXPECT_EQ(draw.drawsScratch, odd) << "odd levels go to the scratch";
        EXPECT_EQ(draw.readsScratch, !odd) << "each reads where its lower neighbour is";
        // The texel is 2 divided by the width of the level being read. Level 1 reads level 0, 16
        // wide, for 2 / 16 = 0.125; level 4 reads level 3, 2 wide, for 2 / 2 = 1.
        EXPECT_FLOAT_EQ(draw.texel, static_cast<float>(1 << (level - 1)) / 8.0f);
    }
    EXPECT_EQ(LevelsOf(plan, 4, plan.draws.size()), (std::vector<int>{1, 3}));
}

// Starting at level 2 means reading level 1, and odd levels are read from the scratch, so level 1
// has to be put there first. Starting at 3 reads level 2 from the target, where it already is.
// With one texture for both roles there is nowhere to copy to.
TEST(CubemapConvolvePlan, TheLevelBelowTheFirstIsCopiedToTheScratchUnlessDoneOrEven)
{
    const struct
    {
        int first;
        bool same, preCopyDone;
        bool copies;
    } cases[] = {{2, false, false, true}, {2, false, true, false}, {2, true, false, false}, {3, false, false, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "first " << c.first << " same " << c.same << " done " << c.preCopyDone);
        const CubeConvolvePlan plan = PlanCubemapConvolve(32, c.same, c.preCopyDone, 63, c.first, -1, false);
        ASSERT_FALSE(plan.draws.empty());
        // If a pre-copy is needed it must lead the plan, because the first blur draw reads what it
        // wrote.
        const CubeConvolveDraw& firstDraw = plan.draws.front();
        EXPECT_EQ(firstDraw.copy, c.copies);
        if (c.copies)
        {
            EXPECT_EQ(firstDraw.targetLevel, c.first - 1);
            EXPECT_TRUE(firstDraw.drawsScratch && !firstDraw.readsScratch);
            EXPECT_EQ(plan.draws[6].copy, false) << "six faces copied, then the blur";
        }
        else
        {
            EXPECT_EQ(firstDraw.targetLevel, c.first);
        }
    }
}

// The final pass resamples the whole chain, so the scratch must hold every level before the first
// redraw. Level 3 was blurred into the scratch already; the other levels are copied there. The
// draws then fall into three ranges: blurs, copies up to trilinearFrom, and redraws from there to
// the end.
TEST(CubemapConvolvePlan, FinalPassChainsIntoTheScratchThenRedrawsEveryLevelFromIt)
{
    const CubeConvolvePlan plan = PlanCubemapConvolve(16, false, true, 63, 2, -1, true);
    ASSERT_TRUE(plan.finalPass);
    // Here the 1 x 1 level of size 16 is level 4, an even one, yet the result is 1: the final pass
    // redraws even levels too. It still takes all six faces and a range that reaches that level,
    // as the last two checks show.
    EXPECT_EQ(plan.result, 1);
    const std::size_t blurs = BlurDrawCount(plan);
    EXPECT_EQ(blurs, 3u * 6u) << "levels 2, 3, 4";
    // Below the first level or even: 0, 1, 2, 4 go into the scratch.
    EXPECT_EQ(LevelsOf(plan, blurs, plan.trilinearFrom), (std::vector<int>{0, 1, 2, 4}));
    for (std::size_t i = blurs; i < plan.trilinearFrom; ++i)
        EXPECT_TRUE(plan.draws[i].copy && plan.draws[i].drawsScratch && !plan.draws[i].readsScratch);
    EXPECT_EQ(LevelsOf(plan, plan.trilinearFrom, plan.draws.size()), (std::vector<int>{1, 2, 3, 4}));
    for (std::size_t i = plan.trilinearFrom; i < plan.draws.size(); ++i)
    {
        const CubeConvolveDraw& draw = plan.draws[i];
        EXPECT_TRUE(draw.copy && draw.readsScratch && !draw.drawsScratch);
        // The 5 is the number of levels of a 16 texel cube, 0 to 4.
        EXPECT_EQ(draw.sampleLevel, CubeConvolveSampleLevel(16, draw.targetLevel, 5));
    }
    EXPECT_EQ(PlanCubemapConvolve(16, false, true, 31, 2, -1, true).result, 0) << "face 5 not in the mask";
    EXPECT_FALSE(PlanCubemapConvolve(16, false, true, 63, 2, 3, true).finalPass) << "1 x 1 level not reached";
}

// With p = (level / count)^1.5 * 2 * size and e the whole part of log2 p, the sample level is e -
// 1 + (p - 2^e) / 2^e. The 1 x 1 level is an exception: for level 7 of 128 the formula would give
// about 6.64, but 7 is expected. In the last row e is held at 8 although p is above 1024, so the
// result passes the last level of the chain, 10.
TEST(CubemapConvolvePlan, FinalSampleLevelFollowsTheRoughnessCurve)
{
    const struct
    {
        int size, level, count;
        float expected;
    } cases[] = {
        {128, 1, 8, 2.4142137f}, // (1/8)^1.5 * 256 = 11.31: 2 + 3.31 / 8
        {128, 4, 8, 5.4142137f}, // (1/2)^1.5 * 256 = 90.51: 5 + 26.51 / 64
        {128, 7, 8, 7.0f},       // the 1 x 1 level
        {1024, 9, 11, 11.920586f}, // p = 1515.67: e stops at 8, 7 + 1259.67 / 256
    };
    for (const auto& c : cases)
        EXPECT_NEAR(CubeConvolveSampleLevel(c.size, c.level, c.count), c.expected, 1e-4f) << c.size << " " << c.level;
}

// The depth keeps falling across blurs, copies and redraws without starting again at a new level
// or stage. The comparison can be exact because k / 65536 is a power of two fraction.
TEST(CubemapConvolvePlan, EveryFaceDrawnStepsTheDepthDown)
{
    const CubeConvolvePlan plan = PlanCubemapConvolve(8, false, false, 63, 1, -1, true);
    // Levels 1 to 3 of size 8 take 18 blur draws, so more than 20 draws means the check also
    // covers the copies that follow.
    ASSERT_GT(plan.draws.size(), 20u);
    for (std::size_t k = 0; k < plan.draws.size(); ++k)
        EXPECT_EQ(plan.draws[k].depth, kCubeFaceFirstDepth - static_cast<float>(k) / 65536.0f) << k;
}

// Faces come in pairs along x, y and z, the even one on the positive side and the odd one on the
// negative. All four corners of a face share the same value, 1 or -1, on that face's axis.
TEST(CubeFaceCorners, EachFaceSpansItsAxisWithAZeroFifthEntry)
{
    const int axis[6] = {0, 0, 1, 1, 2, 2};
    for (int face = 0; face < 6; ++face)
    {
        const float sign = (face & 1) != 0 ? -1.0f : 1.0f;
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(kCubeFaceCorners[face][c][axis[face]], sign) << face << " " << c;
        EXPECT_EQ(kCubeFaceCorners[face][4][0] + kCubeFaceCorners[face][4][1] + kCubeFaceCorners[face][4][2], 0.0f);
    }
}

namespace
{
constexpr int kCubeSize = 8;

class CubemapPixels : public CubeMesaTest
{
protected:
    CubemapPixels() : CubeMesaTest(kCubeSize) {}
};
} // namespace

// A factor of 1.7 must act as 1 and give the second cube, and -0.2 must act as 0 and give the
// first. One target is reused for all the cases, so each blend has to overwrite the colour of the
// one before.
TEST_F(CubemapPixels, BlendClampsItsFactor)
{
    ASSERT_NE(m_Mesa, nullptr);
    RenderTexture& a = MakeCube(kCubeSize, false);
    RenderTexture& b = MakeCube(kCubeSize, false);
    RenderTexture& target = MakeCube(kCubeSize, false);
    m_Mesa->BeginFrame();
    for (int face = 0; face < 6; ++face)
    {
        FillFace(a, 0, face, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
        FillFace(b, 0, face, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    }
    const struct
    {
        float factor;
        std::vector<std::uint8_t> colour;
    } cases[] = {{1.7f, {0, 255, 0}}, {-0.2f, {255, 0, 0}}, {0.5f, {128, 128, 0}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.factor);
        EXPECT_EQ(CubemapBlend(&a, &b, &target, c.factor), 1);
        EXPECT_EQ(GetActiveRenderTexture(), nullptr) << "the back buffer is bound again";
        for (int face = 0; face < 6; ++face)
        {
            const std::vector<std::uint8_t> centre = FaceCentre(target, 0, face);
            // Half of 255 is 127.5, which may be stored as 127 or 128, hence the tolerance of 1.
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(centre[channel], c.colour[channel], 1) << "face " << face;
        }
    }
    m_Mesa->EndFrame();
    EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
}

// An empty mask is a valid call that returns 0, unlike a refused one, which returns -1. The filter
// modes start at 1 and 2 so that the change to 0 shows on both textures, and level 1 is filled
// beforehand so that a stray draw would show.
TEST_F(CubemapPixels, AnEmptyFaceMaskDrawsNothingButSetsFiltersAndTheBackBuffer)
{
    ASSERT_NE(m_Mesa, nullptr);
    RenderTexture& a = MakeCube(kCubeSize, true);
    RenderTexture& b = MakeCube(kCubeSize, true);
    a.SetFilterMode(1);
    b.SetFilterMode(2);
    m_Mesa->BeginFrame();
    FillFace(a, 1, 0, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_EQ(CubemapConvolve(&a, &b, true, 0, 1, -1, false), 0);
    EXPECT_EQ(GetActiveRenderTexture(), nullptr);
    EXPECT_EQ(FaceCentre(a, 1, 0), (std::vector<std::uint8_t>{0, 0, 255})) << "level 1 untouched";
    m_Mesa->EndFrame();
    EXPECT_EQ(a.GetFilterMode(), 0);
    EXPECT_EQ(b.GetFilterMode(), 0);
}

TEST_F(CubemapPixels, NullTexturesAndMissingShadersDrawNothing)
{
    ASSERT_NE(m_Mesa, nullptr);
    RenderTexture& a = MakeCube(kCubeSize, true);
    EXPECT_EQ(CubemapConvolve(nullptr, &a, true, 63, 1, -1, false), -1);
    EXPECT_EQ(CubemapConvolve(&a, nullptr, true, 63, 1, -1, false), -1);

    // Registering a null factory under a shader's name makes the lookup of that shader fail. This
    // changes state shared by the whole process, so the callbacks at the end of the test must put
    // the factories back for the tests after it.
    for (const char* resource : {"Internal-CubeBlend.shader", "Internal-CubeCopy.shader", "Internal-CubeBlur.shader"})
        RegisterBuiltinResourceFactory(Shader::kClassID, resource, nullptr);
    a.SetFilterMode(1);
    // The two functions report a missing shader differently: the blend returns 0, its value for
    // nothing drawn, and the convolution returns -1. The filter mode still being 1 afterwards
    // shows that the shaders are checked before the textures are changed.
    EXPECT_EQ(CubemapBlend(&a, &a, &a, 1.0f), 0);
    EXPECT_EQ(CubemapConvolve(&a, &a, true, 63, 1, -1, false), -1);
    EXPECT_EQ(a.GetFilterMode(), 1) << "nothing touched";
    // The factories come back with the start-up callbacks.
    RunStartupCallbacks();
}
