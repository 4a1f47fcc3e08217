// The UI image utilities on the canvas test scene: hits on a folder icon's
// transparent and barely opaque pixels, a sliced image's left border at
// several widths (one exactly as wide as its borders), an unreadable
// texture, the raw image pulse with a hide during it and a long frame, the
// bitmap font scaler, the fade and the number texts.
#include "Scripts/Game/Screens/AlphaHitTest.h"
#include "Scripts/Game/Screens/BitmapFontScaler.h"
#include "Scripts/Game/Screens/RawImagePulse.h"
#include "Scripts/Game/Screens/UiUtil.h"

#include "Platform/TweenKit/Tween.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/OrvixEngine.UI/EventSystem/EventSystem.h"
#include "Scripts/OrvixEngine.UI/EventSystem/PointerEventInfo.h"
#include "Scripts/OrvixEngine.UI/EventSystem/RaycastEntry.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine.UI/Graphics/RawImage.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Sprite.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Screens/ScreensPlayerSupport.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
using namespace ScreensTests;
using Kelvandor::AlphaHitTest;
using KelvandorTests::StepFrames;
using OrvixEngine::Vector2;

// The front-most object the canvas raycaster hits at a screen point.
std::string FrontHit(float x, float y)
{
    using namespace OrvixEngine::UI;
    // The scene has to be running with a current event system, because it is used without a check.
    EventSystem* events = EventSystem::get_current();
    auto* pointer = ScriptNew<PointerEventInfo>(events);
    pointer->set_position(Vector2{x, y});
    auto* entries = ScriptNew<EventSystem::EntryList>();
    // The same path a finger's press would take: the raycaster asks the filters on each candidate,
    // so an object whose AlphaHitTest refuses the point drops out and the one behind it comes
    // first. Entry 0 is taken as the front-most.
    events->CollectRaycastEntries(pointer, entries);
    // A miss gets a text of its own, so that a failed expectation reads as a name and entry 0 is
    // not asked of an empty list.
    if (entries->get_Count() == 0)
        return "nothing";
    return ScriptStringToUTF8(entries->get_Item(0).target->get_name());
}
} // namespace

namespace
{
// Adds nothing to the shared fixture; it gives the three tests below their suite name.
class ImageUtilitiesInThePlayer : public ScreensPlayerTest
{
};
} // namespace

TEST_F(ImageUtilitiesInThePlayer, AlphaHitTestLetsTransparentPixelsThroughAndMapsSlicedBorders)
{
    // The filter is called directly where one texel matters and through FrontHit where the
    // raycaster has to obey it.
    auto* hit = KelvandorTests::FindBehaviour<AlphaHitTest>("Hit");
    ASSERT_NE(nullptr, hit);
    ASSERT_NE(nullptr, hit->image) << "looked up at start";

    // The 48 x 48 icon's lower left corner sits at (56, 96); its texel
    // column 0 is transparent, (45, 3) has alpha 2 / 255.
    EXPECT_EQ("Hit", FrontHit(80.5f, 120.5f));
    // 56.5 - 56 = 0.5 falls in texel column 0 and 120.5 - 96 = 24.5 in row 24. The point above,
    // 24.5 from both edges, is texel (24, 24).
    EXPECT_EQ("Behind", FrontHit(56.5f, 120.5f)) << "a transparent pixel passes through";
    EXPECT_TRUE(hit->IsRaycastLocationValid(Vector2{56.0f + 45.5f, 96.0f + 3.5f}, nullptr))
        << "alpha just above 0";
    // One texel further right, (46, 3), is refused. Together with the line above this pins the
    // threshold: alpha 2 of 255 still counts as a hit, so a cut-off such as 0.1 would fail here.
    EXPECT_FALSE(hit->IsRaycastLocationValid(Vector2{56.0f + 46.5f, 96.0f + 3.5f}, nullptr));

    // Without a sprite the rectangle alone decides.
    OrvixEngine::Sprite* sprite = hit->image->get_sprite();
    hit->image->set_sprite(nullptr);
    // The very point that passed through above now hits, since there is no texel left to ask. The
    // sprite goes back on afterwards.
    EXPECT_TRUE(hit->IsRaycastLocationValid(Vector2{56.5f, 120.5f}, nullptr));
    hit->image->set_sprite(sprite);

    // Sliced, borders 8: the left border maps one to one at every width,
    // including one exactly as wide as its two borders.
    auto* sliced = KelvandorTests::FindBehaviour<AlphaHitTest>("SlicedHit");
    ASSERT_NE(nullptr, sliced);
    auto* rect = ScriptCast<OrvixEngine::RectTransform>(sliced->get_transform());
    for (float width : {16.0f, 64.0f, 150.0f})
    {
        rect->set_sizeDelta(Vector2{width, 48.0f});
        // The image stays centred on x = 80, so its left edge moves with the width: 72 at 16, 48
        // at 64 and 5 at 150.
        const float left = 80.0f - width / 2.0f;
        // Offsets from the left edge are texel columns while inside the border, whatever the
        // width: column 0 is transparent, column 2 is not. Stretching the whole texture over 150
        // would put 2.5 into column 0 and fail. The offset 8.0 is the seam, and at width 16 also
        // the start of the right border.
        EXPECT_FALSE(sliced->IsRaycastLocationValid(Vector2{left + 0.5f, 50.0f}, nullptr)) << width;
        EXPECT_TRUE(sliced->IsRaycastLocationValid(Vector2{left + 2.5f, 50.0f}, nullptr)) << width;
        EXPECT_TRUE(sliced->IsRaycastLocationValid(Vector2{left + 8.0f, 50.0f}, nullptr)) << width;
    }
    EXPECT_EQ(8.0f, AlphaHitTest::SlicedTexel(8.0f, 16.0f, 0.0f, 48.0f, 8.0f, 8.0f))
        << "the empty middle maps to the left border's end, not 0 / 0";
    // In the right border the distance to the right edge is kept: 16 - 12 = 4, and 48 - 4 = 44.
    EXPECT_EQ(44.0f, AlphaHitTest::SlicedTexel(12.0f, 16.0f, 0.0f, 48.0f, 8.0f, 8.0f));
    // In the middle the position is scaled: (32 - 8) / (64 - 16) = 0.5 of the 32 texels between
    // the borders, so 8 + 16 = 24.
    EXPECT_EQ(24.0f, AlphaHitTest::SlicedTexel(32.0f, 64.0f, 0.0f, 48.0f, 8.0f, 8.0f));

    // An unreadable texture: one error, the filter gone, the rectangle hits.
    auto* unreadable = KelvandorTests::FindBehaviour<AlphaHitTest>("Unreadable");
    ASSERT_NE(nullptr, unreadable);
    {
        ReportCapture report;
        // The call that finds the texture unreadable reports it and answers no hit; from then on
        // the filter is out of the way.
        EXPECT_FALSE(unreadable->IsRaycastLocationValid(Vector2{80.5f, 180.5f}, nullptr));
        EXPECT_EQ(1, report.CountContaining(ScriptStringToUTF8(AlphaHitTest::UnreadableText())));
        // The count must still be 1 after a frame, so the error is not repeated each frame. The
        // check for the destroyed filter also comes after this step.
        StepFrames(1);
        EXPECT_EQ(1, report.CountContaining(ScriptStringToUTF8(AlphaHitTest::UnreadableText())));
    }
    // The C++ pointer is still not null; only the engine's own conversion tells that the component
    // is destroyed.
    EXPECT_FALSE(OrvixEngine::Object::op_Implicit(unreadable));
    EXPECT_EQ("Unreadable", FrontHit(57.5f, 158.5f)) << "a corner: hit by the rectangle";
}

TEST_F(ImageUtilitiesInThePlayer, RawImagePulseZoomsUntilHiddenAndKeepsALongFramesWindowFinite)
{
    auto* pulse = KelvandorTests::FindBehaviour<Kelvandor::RawImagePulse>("Pulse");
    ASSERT_NE(nullptr, pulse);
    OrvixEngine::UI::RawImage* image = pulse->rawImage;
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(pulse->get_transform(), pulse->ownTransform);
    EXPECT_EQ(0.9f, pulse->minScale);
    EXPECT_EQ(1.8f, pulse->resetScale);
    EXPECT_EQ(3.0f, pulse->shrinkSpeed);

    pulse->Show();
    EXPECT_EQ(pulse->pulseTexture, image->get_texture());
    StepFrames(3);
    // The two widths are read one frame apart and have to lie in the same shrink, as a jump back
    // to the reset scale would narrow the window.
    const float window = image->get_uvRect().width;
    StepFrames(1);
    EXPECT_GT(image->get_uvRect().width, window) << "the window grows as the zoom shrinks";
    // The offset follows the width: a window 0.8 wide has to start at 0.1.
    EXPECT_NEAR(0.5f, image->get_uvRect().x + image->get_uvRect().width / 2.0f, 1e-5f) << "centred";
    StepFrames(8);
    EXPECT_EQ(1.0f, image->get_color().a) << "faded in over 0.5 s";

    pulse->Hide();
    // A copy, to compare with the live rectangle five frames later.
    const OrvixEngine::Rect frozen = image->get_uvRect();
    StepFrames(5);
    EXPECT_EQ(frozen.width, image->get_uvRect().width) << "the zoom stops at once";
    EXPECT_EQ(pulse->pulseTexture, image->get_texture()) << "until the fade ends";
    EXPECT_GT(image->get_color().a, 0.0f);
    // The texture and the full window return only when the fade is over. Swapping them earlier
    // would show the normal picture while it is still partly visible.
    StepFrames(6);
    EXPECT_EQ(0.0f, image->get_color().a);
    EXPECT_EQ(pulse->normalTexture, image->get_texture());
    const OrvixEngine::Rect restored = image->get_uvRect();
    EXPECT_EQ(0.0f, restored.x);
    EXPECT_EQ(0.0f, restored.y);
    EXPECT_EQ(1.0f, restored.width);
    EXPECT_EQ(1.0f, restored.height);

    // Frames long enough to take the zoom to 0 or below keep a finite window.
    const std::pair<float, float> longFrames[] = {
        {0.9f, 0.3f}, {0.9f, 0.7f}, {1.8f, 0.6f}, {0.0f, 0.7f}};
    // At a shrink speed of 3.0, a scale of 0.9 loses 0.9 in 0.3 s and 2.1 in 0.7 s, and 1.8 loses
    // 1.8 in 0.6 s. The pulse is hidden by now and stepped by hand, so no frame of the player
    // changes the scale in between.
    for (const auto& [scale, frame] : longFrames)
    {
        pulse->scale = scale;
        pulse->PulseStep(frame);
        EXPECT_GE(pulse->scale, Kelvandor::RawImagePulse::kSmallestScale) << scale << " " << frame;
        EXPECT_TRUE(std::isfinite(image->get_uvRect().width)) << scale << " " << frame;
        EXPECT_GT(image->get_uvRect().width, 0.0f);
    }
}

TEST_F(ImageUtilitiesInThePlayer, FontScalerFadeTweenedUIPropertiesAndNumberTexts)
{
    auto* scaler = KelvandorTests::FindBehaviour<Kelvandor::BitmapFontScaler>("Label");
    ASSERT_NE(nullptr, scaler);
    struct ScaleCase
    {
        float display;
        float bitmap;
        float scale;
    };
    // 48 / 32 = 1.5 and 16 / 32 = 0.5. A size of zero on either side, or a negative one, gives
    // scale 0 instead of an infinite or mirrored label.
    for (const ScaleCase& c : {ScaleCase{48, 32, 1.5f}, ScaleCase{16, 32, 0.5f},
                               ScaleCase{0, 32, 0}, ScaleCase{48, 0, 0}, ScaleCase{-4, 32, 0}})
    {
        // The bitmap size goes in first: the scale is read right after the display size is set,
        // without a frame in between.
        scaler->bitmapFontSize = c.bitmap;
        scaler->set_displayFontSize(c.display);
        // The size reads back as it was given, even -4, for which the scale is 0.
        EXPECT_EQ(c.display, scaler->get_displayFontSize());
        const OrvixEngine::Vector3 scale = scaler->get_transform()->get_localScale();
        EXPECT_EQ(c.scale, scale.x) << c.display << " / " << c.bitmap;
        EXPECT_EQ(c.scale, scale.y);
        EXPECT_EQ(c.scale, scale.z);
    }
    EXPECT_EQ(scaler->get_transform(), scaler->get_ownTransform());

    auto* behind = KelvandorTests::FindBehaviour<OrvixEngine::UI::Image>("Behind");
    ASSERT_NE(nullptr, behind);
    // Up to alpha 0.5 in 0.2 s after a delay of 0.1 s. The alphas below fit frames of 0.05 s:
    // frame 1 is in the delay, frame 4 (0.2 s) is halfway at 0.25, and frame 6 (0.3 s) is the end.
    TweenKit::Tween* fade =
        Kelvandor::UiUtil::FadeGraphic(behind, true, TweenKit::EaseType::Linear, 0.5f, 0.2f, 0.1f);
    ASSERT_NE(nullptr, fade);
    // Zero before any frame has run, so the graphic does not flash at its old alpha during the
    // delay.
    EXPECT_EQ(0.0f, behind->get_color().a) << "from zero";
    EXPECT_EQ(0.1f, behind->get_color().r) << "the colour kept";
    StepFrames(1);
    EXPECT_EQ(0.0f, behind->get_color().a) << "in the delay";
    StepFrames(3);
    EXPECT_NEAR(0.25f, behind->get_color().a, 1e-4f);
    StepFrames(2);
    EXPECT_EQ(0.5f, behind->get_color().a);

    // The UI properties the screens tween, by name.
    auto* hit = KelvandorTests::FindBehaviour<OrvixEngine::UI::Image>("Hit");
    auto* pulse = KelvandorTests::FindBehaviour<OrvixEngine::UI::RawImage>("Pulse");
    ASSERT_NE(nullptr, hit);
    ASSERT_NE(nullptr, pulse);
    // The names are looked up at run time, so a renamed property would still compile and only fail
    // here.
    ASSERT_NE(nullptr, TweenKit::Tweens::To(hit, 0.1f,
                                            ScriptNew<TweenKit::TweenParams>()->Prop(
                                                ORVIX_STR("fillAmount"), 0.25f)));
    ASSERT_NE(nullptr, TweenKit::Tweens::To(
                           pulse, 0.1f,
                           ScriptNew<TweenKit::TweenParams>()->Prop(
                               ORVIX_STR("uvRect"), OrvixEngine::Rect{0.1f, 0.2f, 0.5f, 0.6f})));
    // Three frames are longer than the 0.1 s tweens, so the end values are compared exactly.
    StepFrames(3);
    EXPECT_EQ(0.25f, hit->get_fillFraction());
    EXPECT_EQ(0.1f, pulse->get_uvRect().x);
    EXPECT_EQ(0.6f, pulse->get_uvRect().height);

    // At least two digits: single ones get a leading zero, and 123 is not cut.
    for (const auto& [n, text] : {std::pair{10, "10"}, {9, "09"}, {0, "00"}, {123, "123"}})
        EXPECT_EQ(text, ScriptStringToUTF8(Kelvandor::UiUtil::NumberText(n))) << n;
}
