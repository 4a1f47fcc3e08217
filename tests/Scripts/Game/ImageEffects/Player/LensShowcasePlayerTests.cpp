// The lens showcase bundle in the whole player: its three effects load
// with the described fields, and a frame with only the tilt shift on is the
// reference tilt-shift blur of the frame with all three off.
#include "Scripts/Game/ImageEffects/Lens/LensEffects.h"
#include "Scripts/Game/ImageEffects/Lens/NoiseEffects.h"

#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Scripts/Game/ImageEffects/LensReference.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace EffectTests;
namespace Effects = Kelvandor::ImageEffects;

namespace
{
constexpr int kLensWidth = 64;
constexpr int kLensHeight = 48;

// The back buffer, bottom row first.
ReferenceImage LensScreen()
{
    // Four bytes a pixel, 64 * 48 * 4 = 12288 in all, which is the size the capture below is given
    // to fill.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kLensWidth * kLensHeight * 4));
    // gtest's ASSERT_ macros need a void function, so a failed capture is recorded here and an
    // image is still returned.
    EXPECT_TRUE(GetGfxDevice().CaptureScreenshot(0, 0, kLensWidth, kLensHeight, rgba.data()));
    ReferenceImage image(kLensWidth, kLensHeight);
    for (int y = 0; y < kLensHeight; ++y)
        for (int x = 0; x < kLensWidth; ++x)
        {
            // Rows are packed with no padding: pixel (1, 2) starts at byte (2 * 64 + 1) * 4 = 516.
            const std::uint8_t* p = &rgba[static_cast<std::size_t>((y * kLensWidth + x) * 4)];
            image.At(x, y) = Rgba{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
        }
    return image;
}
} // namespace

TEST(LensShowcase, TiltShiftAloneIsTheReferenceBlurOfThePlainFrame)
{
    // Checked before Start, since one process can start the player only once; after an earlier
    // start this test is skipped, not failed.
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start(ORVIX_EFFECTS_LENS_BUNDLE, kLensWidth, kLensHeight);
    auto* tilt = KelvandorTests::FindBehaviour<Effects::TiltShift>("Main Camera");
    auto* vignette =
        KelvandorTests::FindBehaviour<Effects::VignetteAndChromaticAberration>("Main Camera");
    auto* grain = KelvandorTests::FindBehaviour<Effects::NoiseAndGrain>("Main Camera");
    // Fatal, because everything below dereferences all three pointers.
    ASSERT_TRUE(tilt != nullptr && vignette != nullptr && grain != nullptr);
    KelvandorTests::StepFrames(2);
    EXPECT_TRUE(tilt->get_enabled() && vignette->get_enabled() && grain->get_enabled())
        << "every effect runs on this device";
    // The described fields reached the components.
    EXPECT_EQ(0.5f, vignette->edgeBlur);
    EXPECT_EQ(5.0f, tilt->blurLimit);
    EXPECT_EQ(1, tilt->quality);
    ASSERT_NE(nullptr, grain->noiseTexture);
    EXPECT_GT(grain->noiseTexture->get_width(), 0);

    tilt->set_enabled(false);
    vignette->set_enabled(false);
    grain->set_enabled(false);
    // A frame has to be drawn after each switch, or the capture would still show the previous
    // state.
    KelvandorTests::StepFrames(1);
    const ReferenceImage plain = LensScreen();
    // The vignette and grain stay off, so the tilt shift is the only effect switched between the
    // two captures.
    tilt->set_enabled(true);
    KelvandorTests::StepFrames(1);
    const ReferenceImage blurred = LensScreen();
    // Quality picks a pair of passes and the mode one of the pair: quality 1 gives pass 2 for mode
    // 0 and pass 3 for any other mode.
    const int pass = tilt->quality * 2 + (tilt->mode != 0 ? 1 : 0);
    // The area size and blur limit come from the live component, so the reference follows the
    // bundle's values. It is quantized because the captured frame holds 8-bit channels.
    const ReferenceImage expected =
        ReferenceImage::FromPass(
            kLensWidth, kLensHeight,
            [&](Uv uv)
            { return TiltShiftBlurOf(plain, uv, pass, tilt->areaSize, tilt->blurLimit); })
            .Quantized8();
    const ImageComparison comparison = CompareImages(expected, blurred, 3);
    EXPECT_TRUE(comparison.Within(kTolerance)) << comparison.Describe();
    // Without this, an effect that changed nothing could pass whenever the reference blur was
    // itself within tolerance of the plain frame.
    EXPECT_FALSE(CompareImages(plain, blurred, 3).Within(kTolerance)) << "the blur shows";
    InProcessPlayer::Forget();
}
