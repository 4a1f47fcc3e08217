// The UI sample's controls inside the whole player at 160 x 240, driven by
// touches through the shell and read back as pixels: the slider's filled
// image and a press that jumps it, a tap that moves the toggle group's one
// on member with the check fade, and a drag that scrolls the clipped
// content with its scrollbar, and the button the sample makes with the
// control factory.
#include "Runtime/Core/Scene/Transform/RectTransform.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Scripts/OrvixEngine.UI/Controls/ScrollRect.h"
#include "Scripts/OrvixEngine.UI/Controls/Scrollbar.h"
#include "Scripts/OrvixEngine.UI/Controls/Slider.h"
#include "Scripts/OrvixEngine.UI/Controls/Toggle.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Time.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/OrvixEngine.UI/UIPlayerSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace UIControlsPlayerTests
{
using UIPlayerSupport::Rgba;

void ExpectAt(const UIPlayerSupport::ScreenPixels& pixels, int x, int y, Rgba expected,
              const char* what)
{
    EXPECT_TRUE(UIPlayerSupport::Near(pixels.At(x, y), expected, 4))
        << what << " at (" << x << ", " << y << "): " << UIPlayerSupport::Describe(pixels.At(x, y))
        << " for " << UIPlayerSupport::Describe(expected);
}

void ExpectNotAt(const UIPlayerSupport::ScreenPixels& pixels, int x, int y, Rgba unexpected,
                 const char* what)
{
    EXPECT_FALSE(UIPlayerSupport::Near(pixels.At(x, y), unexpected, 20))
        << what << " at (" << x << ", " << y << "): " << UIPlayerSupport::Describe(pixels.At(x, y));
}

constexpr Rgba kCyan{0, 255, 255, 255};
constexpr Rgba kOrange{255, 128, 0, 255};
constexpr Rgba kYellow{255, 255, 0, 255};
constexpr Rgba kMagenta{255, 0, 255, 255};

void Frames(int count)
{
    for (int i = 0; i < count; ++i)
        UIPlayerSupport::StepFrame();
}
} // namespace UIControlsPlayerTests

// The slider over (8, 165) to (72, 175): its filled image shows a quarter,
// and a touch pressed over its middle jumps the value and the fill to half.
TEST(UISampleInThePlayer, ATouchOnTheSlidersMiddleFillsItToHalf)
{
    using namespace UIControlsPlayerTests;
    using namespace UIPlayerSupport;
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    StartOnUISample();
    ASSERT_FALSE(HasFatalFailure());
    Frames(2);
    auto* slider = ScriptOfClass<OrvixEngine::UI::Slider>("Slider");
    ASSERT_NE(nullptr, slider);
    EXPECT_EQ(0.25f, slider->get_value());
    {
        const ScreenPixels pixels;
        ASSERT_TRUE(pixels.IsValid());
        for (int x : {9, 15, 21})
            ExpectAt(pixels, x, 170, kCyan, "the filled quarter");
        for (int x : {28, 40, 56, 70})
            ExpectNotAt(pixels, x, 170, kCyan, "beyond the quarter");
    }

    TouchDown(40, 170);
    Frames(2);
    EXPECT_NEAR(0.5f, slider->get_value(), 0.03f);
    TouchUp(40, 170);
    Frames(2);
    const ScreenPixels pixels;
    ASSERT_TRUE(pixels.IsValid());
    for (int x : {9, 20, 30, 36})
        ExpectAt(pixels, x, 170, kCyan, "the filled half");
    for (int x : {45, 56, 70})
        ExpectNotAt(pixels, x, 170, kCyan, "beyond the half");
    InProcessPlayer::Forget();
}

// The toggles' checks at (90, 170) and (110, 170): a tap on the second turns
// it on and the first off, each check fading over a tenth of a second.
TEST(UISampleInThePlayer, ATapOnTheSecondToggleMovesTheGroupsOnMemberAndItsCheck)
{
    using namespace UIControlsPlayerTests;
    using namespace UIPlayerSupport;
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    StartOnUISample();
    ASSERT_FALSE(HasFatalFailure());
    Frames(2);
    auto* first = ScriptOfClass<OrvixEngine::UI::Toggle>("ToggleA");
    auto* second = ScriptOfClass<OrvixEngine::UI::Toggle>("ToggleB");
    ASSERT_TRUE(first != nullptr && second != nullptr);
    ASSERT_TRUE(first->get_isOn());
    {
        const ScreenPixels pixels;
        ASSERT_TRUE(pixels.IsValid());
        ExpectAt(pixels, 90, 170, kOrange, "the first's check");
        ExpectNotAt(pixels, 110, 170, kOrange, "the second's check");
    }

    TouchDown(110, 170);
    Frames(2);
    TouchUp(110, 170);
    Frames(1);
    EXPECT_TRUE(second->get_isOn());
    EXPECT_FALSE(first->get_isOn());
    // A tenth of a second of frames, however long the player's frames are.
    const float start = OrvixEngine::Time::get_unscaledTime();
    for (int i = 0; i < 200 && OrvixEngine::Time::get_unscaledTime() - start < 0.15f; ++i)
        Frames(1);
    Frames(1);
    const ScreenPixels pixels;
    ASSERT_TRUE(pixels.IsValid());
    ExpectNotAt(pixels, 90, 170, kOrange, "the first's check, faded out");
    ExpectAt(pixels, 110, 170, kOrange, "the second's check, faded in");
    InProcessPlayer::Forget();
}

// The scroll view's viewport over (134, 85) to (148, 160), its bar to its
// right: a touch dragged up moves the content (the magenta block rises),
// nothing shows outside the viewport, the bar's value follows, and after
// the release the content rests inside its bounds.
TEST(UISampleInThePlayer, ATouchDraggedUpScrollsTheClippedContentAndItsBar)
{
    using namespace UIControlsPlayerTests;
    using namespace UIPlayerSupport;
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    StartOnUISample();
    ASSERT_FALSE(HasFatalFailure());
    Frames(2);
    auto* view = ScriptOfClass<OrvixEngine::UI::ScrollRect>("Scroll");
    auto* bar = ScriptOfClass<OrvixEngine::UI::Scrollbar>("Scrollbar");
    ASSERT_TRUE(view != nullptr && bar != nullptr);
    const Rgba background = SampleBackground();
    {
        const ScreenPixels pixels;
        ASSERT_TRUE(pixels.IsValid());
        ExpectAt(pixels, 141, 150, kYellow, "the first block");
        ExpectAt(pixels, 141, 120, kYellow, "the first block's lower part");
        ExpectAt(pixels, 141, 100, kMagenta, "the second block");
        ExpectAt(pixels, 141, 82, background, "below the viewport");
        ExpectAt(pixels, 141, 164, background, "above the viewport");
    }
    const float barBefore = bar->get_value();
    EXPECT_NEAR(1.0f, barBefore, 1e-3f) << "the content's top at the view's top";

    TouchDown(141, 100);
    Frames(1);
    for (int y = 106; y <= 136; y += 6)
    {
        TouchMove(141, static_cast<float>(y));
        Frames(1);
    }
    {
        const ScreenPixels pixels;
        ASSERT_TRUE(pixels.IsValid());
        ExpectAt(pixels, 141, 120, kMagenta, "the second block, risen");
        ExpectAt(pixels, 141, 164, background, "above the viewport");
        ExpectAt(pixels, 141, 82, background, "below the viewport");
    }
    EXPECT_LT(bar->get_value(), barBefore - 0.1f) << "the bar's handle moved";

    TouchUp(141, 136);
    const float released = OrvixEngine::Time::get_unscaledTime();
    for (int i = 0; i < 3000 && OrvixEngine::Time::get_unscaledTime() - released < 3.0f; ++i)
        Frames(1);
    const float top = view->get_content()->get_anchoredPosition().y;
    // The spring comes to rest close to an edge it coasted past.
    EXPECT_GE(top, -0.5f);
    EXPECT_LE(top, 125.5f) << "inside the bounds: 200 of content in a view of 75";
    EXPECT_LT(std::fabs(view->get_velocity().y), 1.0f) << "settled";
    InProcessPlayer::Forget();
}

// The sample's button over (2, 110) to (26, 130) with its centred label: a
// tap 3 pixels in from its left edge clicks it once (the sample's script
// logs it), a touch held past the fade time shows the pressed colour, and a
// tap beside it logs nothing.
TEST(UISampleInThePlayer, ATapOnTheSampleButtonClicksItOnceAndAHeldTouchShowsItPressed)
{
    using namespace UIControlsPlayerTests;
    using namespace UIPlayerSupport;
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    StartOnUISample();
    ASSERT_FALSE(HasFatalFailure());
    Frames(2);
    const Rgba buttonColour{51, 102, 255, 255};
    {
        const ScreenPixels pixels;
        ASSERT_TRUE(pixels.IsValid());
        ExpectAt(pixels, 5, 120, buttonColour, "the button");
    }

    ReportCapture reports;
    TouchDown(5, 120);
    Frames(1);
    Frames(1);
    TouchUp(5, 120);
    Frames(2);
    EXPECT_EQ(1, reports.CountContaining("Sample button clicked"));

    TouchDown(35, 120);
    Frames(2);
    TouchUp(35, 120);
    Frames(2);
    EXPECT_EQ(1, reports.CountContaining("Sample button clicked")) << "beside the button";

    TouchDown(5, 120);
    const float start = OrvixEngine::Time::get_unscaledTime();
    for (int i = 0; i < 400 && OrvixEngine::Time::get_unscaledTime() - start < 0.3f; ++i)
        Frames(1);
    {
        const ScreenPixels pixels;
        ASSERT_TRUE(pixels.IsValid());
        // The pressed tint, 200 / 255 of each channel.
        ExpectAt(pixels, 5, 120, Rgba{40, 80, 200, 255}, "the pressed button");
    }
    TouchUp(5, 120);
    Frames(2);
    InProcessPlayer::Forget();
}

// The button the sample's script makes with the control factory, over
// (122, 180) to (160, 200): white beside its grey label, a tap on it
// logs its own line once, and the stored button still logs its line once
// per tap.
TEST(UISampleInThePlayer, TheFactoryMadeButtonIsDrawnAndATapOnItLogsItsClickOnce)
{
    using namespace UIControlsPlayerTests;
    using namespace UIPlayerSupport;
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    StartOnUISample();
    ASSERT_FALSE(HasFatalFailure());
    Frames(2);
    {
        const ScreenPixels pixels;
        ASSERT_TRUE(pixels.IsValid());
        const Rgba white{255, 255, 255, 255};
        for (int x : {124, 140, 157})
            ExpectAt(pixels, x, 182, white, "the factory button below its label");
        int labelPixels = 0;
        for (int y = 184; y < 197; ++y)
            for (int x = 123; x < 159; ++x)
                if (pixels.At(x, y).r < 230)
                    ++labelPixels;
        // Small glyphs: their edges blend the grey into the white.
        EXPECT_LT(20, labelPixels) << "the label's grey glyphs";
    }

    ReportCapture reports;
    TouchDown(125, 183);
    Frames(2);
    TouchUp(125, 183);
    Frames(2);
    EXPECT_EQ(1, reports.CountContaining("Factory button clicked"));
    EXPECT_EQ(0, reports.CountContaining("Sample button clicked"));

    for (int tap = 1; tap <= 2; ++tap)
    {
        TouchDown(5, 120);
        Frames(2);
        TouchUp(5, 120);
        Frames(2);
        EXPECT_EQ(tap, reports.CountContaining("Sample button clicked"));
    }
    EXPECT_EQ(1, reports.CountContaining("Factory button clicked"));
    InProcessPlayer::Forget();
}
