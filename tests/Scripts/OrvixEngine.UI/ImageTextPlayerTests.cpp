// The UI sample's scaled canvas inside the whole player at 160 x 240: its
// scaler's factor, a horizontally filled, a sliced and a simple folder image
// and a fitted title drawn for real, and touches through the shell on the
// image that refuses hits on transparent texels.
#include "Runtime/Core/Scene/Transform/RectTransform.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Sprite.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Scripts/OrvixEngine.UI/UIPlayerSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace UIImageTextPlayerTests
{
// The script of that class on the object (the first script there may be
// another one).
template <class T> T* ScriptOn(const char* name)
{
    return UIPlayerSupport::ScriptOfClass<T>(name);
}

Texture2D* NativeTexture(OrvixEngine::UI::Image* image)
{
    return dynamic_cast<Texture2D*>(
        static_cast<Object*>(image->get_sprite()->get_texture()->GetCachedPtr()));
}

UIPlayerSupport::Rgba TexelColour(Texture2D& texture, int x, int y)
{
    const ColorRGBAf texel = texture.GetPixel(0, x, y);
    return UIPlayerSupport::Rgba{int(texel.r * 255.0f + 0.5f), int(texel.g * 255.0f + 0.5f),
                                 int(texel.b * 255.0f + 0.5f), 255};
}
} // namespace UIImageTextPlayerTests

TEST(UISampleInThePlayer, TheScaledCanvasDrawsItsImagesAndTitleAtHalfScale)
{
    using namespace UIImageTextPlayerTests;
    using namespace UIPlayerSupport;
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    StartOnUISample();
    ASSERT_FALSE(HasFatalFailure());
    StepFrame();

    auto* scaled = InProcessPlayer::FindComponentOn<UI::Canvas>("ScaledCanvas");
    auto* first = InProcessPlayer::FindComponentOn<UI::Canvas>("Canvas");
    ASSERT_TRUE(scaled != nullptr && first != nullptr);
    EXPECT_EQ(0.5f, scaled->GetScaleFactor()) << "160 x 240 against 320 x 480";
    EXPECT_EQ(1.0f, first->GetScaleFactor());

    const ScreenPixels pixels;
    ASSERT_TRUE(pixels.IsValid());
    const Rgba background = SampleBackground();
    const auto expectAt = [&](int x, int y, Rgba expected, const char* what)
    {
        EXPECT_TRUE(Near(pixels.At(x, y), expected))
            << what << " at (" << x << ", " << y << "): " << Describe(pixels.At(x, y)) << " for "
            << Describe(expected);
    };

    // The filled folder over (12, 12) to (36, 36), two texels a pixel,
    // filled from the left to half its width.
    auto* filled = ScriptOn<OrvixEngine::UI::Image>("FilledFolder");
    ASSERT_NE(nullptr, filled);
    ASSERT_NE(nullptr, filled->get_sprite()) << "the sprite stored with the sample";
    Texture2D* folder = NativeTexture(filled);
    ASSERT_NE(nullptr, folder);
    for (const auto& [x, y] : {std::pair{15, 20}, {20, 24}, {23, 30}})
    {
        const Rgba seen = pixels.At(x, y);
        EXPECT_FALSE(Near(seen, background)) << "folder at (" << x << ", " << y << ")";
    }
    for (const auto& [x, y] : {std::pair{26, 20}, {30, 24}, {34, 30}})
        expectAt(x, y, background, "the unfilled right half");

    // The sliced folder over (50, 5) to (114, 41); its sprite covers texels
    // (2, 4) to (44, 40) with 8-texel borders at 50 pixels per unit, so on
    // the half-scale canvas each corner texel is one screen pixel. Points
    // clear of the folder's dark edges, where a fraction of a texel already
    // changes the colour.
    for (const auto& [i, j] : {std::pair{3, 1}, {5, 3}, {6, 2}})
        expectAt(50 + i, 5 + j, TexelColour(*folder, 2 + i, 4 + j), "lower-left corner");
    for (const auto& [i, j] : {std::pair{1, 0}, {3, 1}, {5, 0}})
        expectAt(106 + i, 33 + j, TexelColour(*folder, 36 + i, 32 + j), "upper-right corner");
    expectAt(48, 20, background, "left of the sliced image");
    // The title, sized by its fitter to its preferred size, centred on (80, 230).
    auto* title = ScriptOn<OrvixEngine::UI::Text>("Title");
    ASSERT_NE(nullptr, title);
    const OrvixEngine::Rect r = title->get_rectTransform()->get_rect();
    EXPECT_GT(r.width, 0.0f);
    EXPECT_FLOAT_EQ(title->get_preferredWidth(), r.width);
    const int left = static_cast<int>(80.0f - r.width * 0.25f);
    const int right = static_cast<int>(80.0f + r.width * 0.25f);
    const int bottom = static_cast<int>(230.0f - r.height * 0.25f);
    const int top = static_cast<int>(230.0f + r.height * 0.25f);
    int drawn = 0;
    for (int y = bottom; y <= top; ++y)
        for (int x = left; x <= right; ++x)
            drawn += Near(pixels.At(x, y), background) ? 0 : 1;
    EXPECT_GT(drawn, 10) << "glyph pixels inside the title's rect";
    int outside = 0;
    for (int x = 0; x < kScreenWidth; ++x)
        outside += Near(pixels.At(x, 236), background) ? 0 : 1;
    EXPECT_EQ(0, outside) << "nothing above the title";
    InProcessPlayer::Forget();
}

TEST(UISampleInThePlayer, ATouchOnTheAlphaTestedImageClicksOnlyOverItsOpaqueTexels)
{
    using namespace UIImageTextPlayerTests;
    using namespace UIPlayerSupport;
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    StartOnUISample();
    ASSERT_FALSE(HasFatalFailure());
    auto* image = ScriptOn<OrvixEngine::UI::Image>("SimpleFolder");
    auto* rect = InProcessPlayer::FindComponentOn<RectTransform>("SimpleFolder");
    ASSERT_TRUE(image != nullptr && rect != nullptr);
    image->set_hitAlphaThreshold(0.5f);
    ASSERT_NE(nullptr, AttachScript<PointerProbe>(*rect->GetGameObjectPtr()));
    StepFrame();

    const auto tap = [](float x, float y)
    {
        ProbeEvents().clear();
        TouchDown(x, y);
        StepFrame();
        StepFrame();
        TouchUp(x, y);
        StepFrame();
        StepFrame();
        std::string kinds;
        for (const std::string& event : ProbeEvents())
            kinds += event.substr(event.rfind(' ') + 1) + " ";
        return kinds;
    };
    // The image covers (131, 10) to (159, 38); the folder's tab leaves its
    // upper right transparent.
    EXPECT_EQ("PointerPressed PointerReleased PointerClicked ", tap(145.0f, 24.0f)) << "the body";
    EXPECT_EQ("", tap(157.0f, 37.0f)) << "the transparent corner";
    InProcessPlayer::Forget();
}
