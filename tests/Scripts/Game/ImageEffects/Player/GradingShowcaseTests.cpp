// The grading showcase bundle in the whole player: its headless run, and a
// frame with the grading on (outside the volume) against the warm strip's
// look-up of a frame with it off.
#include "Scripts/Game/ImageEffects/Grading/Blending/BlendFlags.h"
#include "Scripts/Game/ImageEffects/Grading/GradingEffectBase.h"
#include "Scripts/Game/ImageEffects/Grading/GradingVolume.h"

#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/Sample/Spinner.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Scripts/Game/ImageEffects/Grading/GradingReference.h"
#include "tests/Scripts/Game/ImageEffects/Support/GradingStrips.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace EffectTests;
namespace Effects = Kelvandor::ImageEffects;

namespace
{
constexpr int kScreenWidth = 64;
constexpr int kScreenHeight = 48;

// The back buffer, bottom row first.
ReferenceImage Screen()
{
    // Four bytes a pixel, rows packed without padding: 64 * 48 * 4 = 12288 bytes, which is all the
    // capture may write.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kScreenWidth * kScreenHeight * 4));
    EXPECT_TRUE(GetGfxDevice().CaptureScreenshot(0, 0, kScreenWidth, kScreenHeight, rgba.data()));
    ReferenceImage image(kScreenWidth, kScreenHeight);
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
        {
            // Pixel (2, 1) starts at byte (1 * 64 + 2) * 4 = 264.
            const std::uint8_t* p = &rgba[static_cast<std::size_t>((y * kScreenWidth + x) * 4)];
            image.At(x, y) = Rgba{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
        }
    return image;
}

// The generator's warm strip as the player holds it.
ReferenceImage WarmStrip()
{
    // The strip's bytes come three to a pixel with no alpha, hence the factor 3 below and the
    // alpha of 1 filled in by hand.
    const std::vector<std::uint8_t> bytes = GradingStripPixels(GradingStripKind::kWarm);
    ReferenceImage strip(kGradingStripWidth, kGradingStripHeight);
    for (int y = 0; y < kGradingStripHeight; ++y)
        for (int x = 0; x < kGradingStripWidth; ++x)
        {
            const std::uint8_t* p =
                &bytes[static_cast<std::size_t>((y * kGradingStripWidth + x) * 3)];
            strip.At(x, y) = Rgba{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1.0f};
        }
    return strip;
}
} // namespace

TEST(GradingShowcase, AHeadlessRunOfTheShowcaseExitsCleanly)
{
    // The frame count goes both to the run and to the check of its result, so the two numbers must
    // be changed together.
    KelvandorTests::ExpectCleanHeadlessRun(
        KelvandorTests::RunPlayerHeadless(ORVIX_PLAYER_PATH, ORVIX_EFFECTS_GRADING_BUNDLE, 120),
        120);
}

// Takes a plain and a graded frame from one player, then works out on the CPU what the graded
// frame should be and compares the two. The plain frame is the input of that sum, so everything
// else in the picture has to stay the same between the captures.
TEST(GradingShowcase, TheGradedFrameIsTheWarmLookUpOfThePlainFrame)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start(ORVIX_EFFECTS_GRADING_BUNDLE, kScreenWidth, kScreenHeight);
    // Game time moves on by 1/60 second a frame, however long the frame really takes.
    GetTimeManager()->SetCaptureFramerate(60);
    auto* grading = KelvandorTests::FindBehaviour<Effects::GradingEffect>("Main Camera");
    auto* arm = KelvandorTests::FindBehaviour<Sample::Spinner>("Camera Arm");
    ASSERT_TRUE(grading != nullptr && arm != nullptr);
    // The described fields reached the component; the others kept their
    // defaults.
    EXPECT_TRUE(grading->volumesEnabled);
    EXPECT_TRUE(OrvixEngine::Object::op_Implicit(grading->gradingLut));
    EXPECT_EQ(grading->volumeLayers.m_Mask, -1);
    EXPECT_EQ(grading->shaderVariant, 1);
    EXPECT_EQ(grading->leaveBlendSeconds, 1.0f);
    ASSERT_NE(grading->blendFlags, nullptr);
    // The arm must stand still: the two frames are compared pixel by pixel, and a turning view
    // would differ without any grading.
    arm->speed = 0.0f;
    KelvandorTests::StepFrames(2);
    EXPECT_TRUE(grading->get_enabled()) << "the grading runs on this device";
    // With no volume active the strip in use is the scene's own, which is the one the expected
    // image is built from.
    EXPECT_EQ(grading->activeVolume, nullptr);
    EXPECT_TRUE(OrvixEngine::Object::op_Implicit(grading->triggerProxy));

    // A frame has to be drawn after each switch and before each capture, or the screen would still
    // hold the earlier state.
    grading->set_enabled(false);
    KelvandorTests::StepFrames(1);
    const ReferenceImage plain = Screen();
    grading->set_enabled(true);
    KelvandorTests::StepFrames(1);
    const ReferenceImage graded = Screen();

    const ReferenceImage warm = WarmStrip();
    // Each screen pixel takes the nearest plain pixel, so no neighbours are mixed in, and looks
    // its colour up in the warm strip. The result is rounded to 8 bits because the captured frame
    // has been rounded too.
    const ReferenceImage expected =
        ReferenceImage::FromPass(
            kScreenWidth, kScreenHeight,
            [&](Uv uv) { return LookUp(warm, plain.Sample(uv, SampleFilter::kNearest), true); })
            .Quantized8();
    const ImageComparison comparison = CompareImages(expected, graded, 3);
    EXPECT_TRUE(comparison.Within(kTolerance + 1e-5f)) << comparison.Describe();
    // The warm strip changes the frame.
    EXPECT_FALSE(CompareImages(plain, graded, 3).Within(kTolerance));
    InProcessPlayer::Forget();
}
