// The depth-of-field showcase bundle in the whole player: a frame with the
// effect off and one with it on. The middle box, in focus, keeps its pixels;
// across the far box's edges the contrast between neighbours falls to at
// most half.
#include "Scripts/Game/ImageEffects/Depth/DepthOfField.h"

#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Scripts/Game/ImageEffects/Support/ReferenceImage.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace EffectTests;
namespace Effects = Kelvandor::ImageEffects;

namespace
{
// The player starts at this size and the screenshots are taken at it, so a pixel index means the
// same place in the plain and the blurred image.
constexpr int kWidth = 64;
constexpr int kHeight = 48;
// The camera's clear colour.
constexpr Rgba kBackground{0.1f, 0.15f, 0.3f, 1.0f};

// Turns the captured bytes, four to a pixel, into floats. Index i becomes column i % 64 and row i
// / 64, so i = 130 lands at (2, 2). Alpha is set to 1 whatever the capture holds, which leaves
// colour as the sole difference.
ReferenceImage BackBuffer()
{
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kWidth * kHeight * 4));
    EXPECT_TRUE(GetGfxDevice().CaptureScreenshot(0, 0, kWidth, kHeight, rgba.data()));
    ReferenceImage image(kWidth, kHeight);
    for (int i = 0; i < kWidth * kHeight; ++i)
    {
        const std::uint8_t* p = &rgba[static_cast<std::size_t>(i) * 4];
        image.At(i % kWidth, i / kWidth) = Rgba{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1.0f};
    }
    return image;
}

// The three channel differences are added up before the test, so 0.03 allows about 7 steps of
// 1/255 in total. Rounding the clear colour to bytes costs at most half a step a channel, well
// inside that.
bool IsBackground(const Rgba& c)
{
    return std::fabs(c.r - kBackground.r) + std::fabs(c.g - kBackground.g) +
               std::fabs(c.b - kBackground.b) <
           0.03f;
}

// The middle box is the only green one.
bool IsMiddleBox(const Rgba& c)
{
    return c.g > c.r + 0.05f && c.g > c.b + 0.05f;
}

// The far box: what is neither background nor green right of the middle box.
bool IsFarBox(const ReferenceImage& image, int x, int y)
{
    // The box is told apart by place as well as by colour: columns below 64 * 5 / 8 = 40 are
    // turned away, whatever they show.
    const Rgba& c = image.At(x, y);
    return x >= kWidth * 5 / 8 && !IsBackground(c) && !IsMiddleBox(c);
}
} // namespace

TEST(DepthShowcase, TheFocusedBoxKeepsItsPixelsAndTheFarBoxsEdgesSoften)
{
    // The player starts once per process, so this test is skipped, not failed, when another test
    // has already started it.
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start(ORVIX_EFFECTS_DEPTH_BUNDLE, kWidth, kHeight);
    auto* dof = KelvandorTests::FindBehaviour<Effects::DepthOfField>("Main Camera");
    ASSERT_NE(dof, nullptr);
    EXPECT_NE(dof->focalTransform, nullptr) << "the middle box's transform reaches the field";
    // Both frames come from one running player. Each switch is followed by two frames before the
    // capture, so the image shows the new state.
    dof->set_enabled(false);
    KelvandorTests::StepFrames(2);
    const ReferenceImage plain = BackBuffer();
    dof->set_enabled(true);
    KelvandorTests::StepFrames(2);
    EXPECT_TRUE(dof->get_enabled()) << "the effect runs on this device";
    EXPECT_NEAR(dof->focalDistance01, 10.0f / 50.0f, 1e-3f);
    const ReferenceImage blurred = BackBuffer();

    int middle = 0;
    float worstMiddle = 0.0f;
    for (int y = 1; y + 1 < kHeight; ++y)
        for (int x = 1; x + 1 < kWidth; ++x)
        {
            // A pixel counts when its whole 3 x 3 neighbourhood is green in the plain frame. That
            // leaves out the box's rim, where blur from outside could mix in. The loops stay one
            // pixel off the border to keep the neighbours in range.
            bool inside = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    inside = inside && IsMiddleBox(plain.At(x + dx, y + dy));
            if (!inside)
                continue;
            ++middle;
            for (int c = 0; c < 3; ++c)
                worstMiddle =
                    std::max(worstMiddle, std::fabs(plain.At(x, y)[c] - blurred.At(x, y)[c]));
        }
    EXPECT_GT(middle, 20) << "the middle box is on screen";
    EXPECT_LE(worstMiddle, 2.0f / 255.0f);

    int edges = 0;
    float plainContrast = 0.0f;
    float blurredContrast = 0.0f;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x + 1 < kWidth; ++x)
        {
            const bool a = IsFarBox(plain, x, y);
            const bool b = IsFarBox(plain, x + 1, y);
            // An edge is a pair of neighbours with the far box on one side and background on the
            // other; pairs touching anything else are dropped. The plain frame alone picks the
            // pairs, so both sums run over the same places.
            if (a == b || (!a && !IsBackground(plain.At(x, y))) ||
                (!b && !IsBackground(plain.At(x + 1, y))))
                continue;
            ++edges;
            plainContrast += std::fabs(Luminance(plain.At(x + 1, y)) - Luminance(plain.At(x, y)));
            blurredContrast +=
                std::fabs(Luminance(blurred.At(x + 1, y)) - Luminance(blurred.At(x, y)));
        }
    EXPECT_GT(edges, 8) << "the far box's left and right edges are on screen";
    // Without this, two sums of zero would pass the comparison below.
    EXPECT_GT(plainContrast, 0.0f);
    EXPECT_LE(blurredContrast, 0.5f * plainContrast)
        << "contrast " << blurredContrast << " against " << plainContrast;
    InProcessPlayer::Forget();
}
