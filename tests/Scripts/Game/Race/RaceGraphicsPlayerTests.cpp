// The game's UI graphics and bitmap font in the whole player on the race
// test scene (320 x 240): the slanted banner under the race main panel,
// slid in, has its raised left corner drawn in its colour above its rect
// while the mirrored place at the right stays clear; the scene's shared
// assets bring the game's baked font.
#include "Scripts/Game/Race/SlantedQuad.h"
#include "Scripts/Game/Screens/RaceMainPanel.h"

#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Runtime/Text/Font.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr int kWidth = 320;
constexpr int kHeight = 240;

using Pixel = std::array<int, 3>;

class RaceGraphicsPlayerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (InProcessPlayer::StartedBefore())
            GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        KelvandorTests::StartOnRaceScene(kWidth, kHeight);
        ASSERT_FALSE(HasFatalFailure());
        GetTimeManager()->SetCaptureFramerate(30);
        KelvandorTests::StepFrames(3);
    }
    void TearDown() override
    {
        GetInputManager()->SetShouldQuit(true);
        PlayerRunFrame();
        InProcessPlayer::Forget();
        unsetenv("SDL_AUDIODRIVER");
    }
    // Rows from 0 at the bottom.
    Pixel At(int x, int y) const
    {
        const std::size_t i = (static_cast<std::size_t>(y) * kWidth + x) * 4;
        return {m_Rgba[i], m_Rgba[i + 1], m_Rgba[i + 2]};
    }
    std::array<std::uint8_t, kWidth * kHeight * 4> m_Rgba{};
};

bool Near(const Pixel& a, const Pixel& b)
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(a[c] - b[c]) > 3)
            return false;
    return true;
}

TEST_F(RaceGraphicsPlayerTest, TheBannersRaisedLeftCornerIsDrawnAndTheMirroredRightPlaceIsNot)
{
    // The banner goes with the main panel: in once it has slid in.
    auto* panel = KelvandorTests::FindBehaviour<Kelvandor::RaceMainPanel>("RaceMainPanel");
    ASSERT_NE(nullptr, panel);
    panel->Open();
    KelvandorTests::StepFrames(20);
    auto* banner = KelvandorTests::FindBehaviour<Kelvandor::SlantedQuad>("RaceBanner");
    ASSERT_NE(nullptr, banner);
    // The overlay canvas's world units are pixels; corners 0 and 2 are the
    // rect's bottom left and top right.
    auto* corners = ScriptArrayNew<OrvixEngine::Vector3>(4);
    ScriptNullCheck(banner->get_rectTransform())->GetWorldCorners(corners);
    const float left = corners->At(0).x, bottom = corners->At(0).y;
    const float right = corners->At(2).x, top = corners->At(2).y;
    const float rise = (right - left) * banner->slopeFactor / 2.0f;
    ASSERT_GT(rise, 4.0f);
    ASSERT_LT(top + rise, static_cast<float>(kHeight)) << "the raised corner is on screen";
    ASSERT_GT(bottom - rise, 0.0f);

    KelvandorTests::StepFrames(1);
    ASSERT_TRUE(GetGfxDevice().CaptureScreenshot(0, 0, kWidth, kHeight, m_Rgba.data()));
    const OrvixEngine::Color colour = banner->get_color();
    const Pixel expected{static_cast<int>(colour.r * 255.0f + 0.5f),
                         static_cast<int>(colour.g * 255.0f + 0.5f),
                         static_cast<int>(colour.b * 255.0f + 0.5f)};
    // Half the rise above the top edge, a twentieth of the width in from
    // each side: inside the raised left corner, outside the lowered right one.
    const int y = static_cast<int>(top + rise / 2.0f);
    const int leftX = static_cast<int>(left + (right - left) * 0.05f);
    const int rightX = static_cast<int>(right - (right - left) * 0.05f);
    EXPECT_TRUE(Near(expected, At(leftX, y)))
        << At(leftX, y)[0] << " " << At(leftX, y)[1] << " " << At(leftX, y)[2];
    EXPECT_FALSE(Near(expected, At(rightX, y)));
    // And the lowered right corner below the rect, mirrored at the left.
    const int lowY = static_cast<int>(bottom - rise / 2.0f);
    EXPECT_TRUE(Near(expected, At(rightX, lowY)));
    EXPECT_FALSE(Near(expected, At(leftX, lowY)));
}

TEST_F(RaceGraphicsPlayerTest, TheScenesSharedAssetsBringTheGamesBakedFont)
{
    dynamic_array<Object*> fonts(kMemTempAlloc);
    ListObjectsOfClass(TextRenderingPrivate::Font::kClassID, fonts, false);
    const auto found =
        std::find_if(fonts.begin(), fonts.end(),
                     [](Object* font) { return std::strcmp(font->GetName(), "GameFont") == 0; });
    ASSERT_NE(fonts.end(), found);
    auto* font = static_cast<TextRenderingPrivate::Font*>(*found);
    EXPECT_FALSE(font->IsDynamic());
    EXPECT_NE(kInstanceIDNone, font->GetMainTexture());
    // A word's letter, a number's digit, a separator's comma and a marker.
    for (const std::uint16_t code : {40065, 10049, 20044, 50000, 50013})
        EXPECT_TRUE(font->HasCharacter(code)) << code;
    EXPECT_FALSE(font->HasCharacter(65 + 5000)) << "no glyphs between the styles";
}
} // namespace
