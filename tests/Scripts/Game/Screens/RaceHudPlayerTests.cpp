// The race main panel and the song progress bar in the whole player on the
// race test scene (320 x 240, frames of 1/30 s of game time): with a race
// started by its state, the main panel's background slides into its place
// in half a second and its distance label shows the race's encoded distance
// in the words' bitmap font; the song bar, opened by the music's start,
// fills more of itself at half the song than at a tenth; the meter
// segments light the first segment at stage 1, and S with the chaser in the
// racer's lane spends it on a refill, the meter back at the main panel's
// checkpoint; a full meter shows the full colour on the three segments and
// S then starts the boost with the racer's boost hit box.
#include "Classes/Input/SensorInput.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/RacerController.h"
#include "Scripts/Game/Race/Tables/RaceTuningTable.h"
#include "Scripts/Game/Screens/MeterSegmentsDisplay.h"
#include "Scripts/Game/Screens/RaceMainPanel.h"
#include "Scripts/Game/Screens/SceneObjectRegistry.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/Game/Screens/SongProgressBar.h"

#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Collider.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"
#include "tests/Scripts/Game/Support/RaceSetupSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

namespace RaceHudPlayer
{
using namespace Kelvandor;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

using Pixel = std::array<int, 3>;

// Screen pixels, rows from 0 at the bottom, read once per frame.
struct Screen
{
    std::array<std::uint8_t, kWidth * kHeight * 4> rgba{};

    void Read()
    {
        EXPECT_TRUE(GetGfxDevice().CaptureScreenshot(0, 0, kWidth, kHeight, rgba.data()));
    }
    Pixel At(int x, int y) const
    {
        const std::size_t i = (static_cast<std::size_t>(y) * kWidth + x) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2]};
    }
};

Pixel ToPixel(OrvixEngine::Color c)
{
    auto byte = [](float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return {byte(c.r), byte(c.g), byte(c.b)};
}

bool Near(const Pixel& a, const Pixel& b, int tolerance = 3)
{
    for (int c = 0; c < 3; ++c)
    {
        if (std::abs(a[c] - b[c]) > tolerance)
            return false;
    }
    return true;
}

// The screen rectangle of a rect transform on the overlay canvas, whose
// world units are pixels.
struct Area
{
    int x0, y0, x1, y1;
};
Area ScreenArea(OrvixEngine::RectTransform* rect)
{
    auto* corners = ScriptArrayNew<OrvixEngine::Vector3>(4);
    rect->GetWorldCorners(corners);
    const float x0 = std::min(corners->At(0).x, corners->At(2).x);
    const float x1 = std::max(corners->At(0).x, corners->At(2).x);
    const float y0 = std::min(corners->At(0).y, corners->At(2).y);
    const float y1 = std::max(corners->At(0).y, corners->At(2).y);
    return {std::clamp(static_cast<int>(std::ceil(x0)), 0, kWidth),
            std::clamp(static_cast<int>(std::ceil(y0)), 0, kHeight),
            std::clamp(static_cast<int>(std::floor(x1)), 0, kWidth),
            std::clamp(static_cast<int>(std::floor(y1)), 0, kHeight)};
}

int CountInArea(const Screen& screen, const Area& area, const Pixel& colour, int tolerance = 3)
{
    int count = 0;
    for (int y = area.y0; y < area.y1; ++y)
    {
        for (int x = area.x0; x < area.x1; ++x)
            count += Near(screen.At(x, y), colour, tolerance) ? 1 : 0;
    }
    return count;
}

class RaceHudPlayerTest : public testing::Test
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
        KelvandorTests::StepFrames(2);
        m_Registry = KelvandorTests::FindBehaviour<SceneObjectRegistry>("LaneCanvas");
        ASSERT_NE(nullptr, m_Registry);
    }
    void TearDown() override
    {
        GetInputManager()->SetShouldQuit(true);
        PlayerRunFrame();
        InProcessPlayer::Forget();
        unsetenv("SDL_AUDIODRIVER");
    }

    SceneObjectRegistry* m_Registry = nullptr;
    Screen m_Screen;
};

TEST_F(RaceHudPlayerTest, TheMainPanelSlidesInWithinHalfASecondAndDrawsItsDistanceInTheBitmapFont)
{
    auto* panel =
        static_cast<RaceMainPanel*>(m_Registry->Find(ScriptTypeObjectOf<RaceMainPanel>()));
    ASSERT_NE(nullptr, panel);
    auto* rect = panel->panelObject->GetComponent<OrvixEngine::RectTransform>();
    auto* background = panel->panelObject->GetComponent<OrvixEngine::UI::Image>();
    ASSERT_NE(nullptr, background);
    const Pixel backgroundColour = ToPixel(background->get_color());

    // Where the background stands once open: its right edge, below the labels.
    const OrvixEngine::Vector2 closed = rect->get_anchoredPosition();
    rect->set_anchoredPosition(OrvixEngine::Vector2{0.0f, 0.0f});
    const Area open = ScreenArea(rect);
    rect->set_anchoredPosition(closed);
    ASSERT_LT(open.x0 + 4, open.x1);
    ASSERT_LT(open.y0 + 4, open.y1);
    const int probeX = open.x1 - 2;
    const int probeY = open.y0 + 2;
    m_Screen.Read();
    EXPECT_FALSE(Near(backgroundColour, m_Screen.At(probeX, probeY))) << "before the panel opens";

    // A race of song 1 started by its state, which opens its screen list.
    KelvandorTests::RaceOnTestScene race;
    race.flow = KelvandorTests::FindBehaviour<GameFlow>("GameFlow");
    KelvandorTests::PrepareRaceOnTestScene(1, race);
    ASSERT_FALSE(HasFatalFailure());
    race.flow->SwitchToState(2);
    ASSERT_EQ(2, RaceContext::stateId.Get());
    EXPECT_TRUE(panel->isOpen);
    // Half a second of frames, and the one that starts the slide.
    KelvandorTests::StepFrames(15);
    const float distanceBefore = RaceContext::distance;
    KelvandorTests::StepFrames(1);
    const float distanceAfter = RaceContext::distance;
    m_Screen.Read();
    EXPECT_TRUE(Near(backgroundColour, m_Screen.At(probeX, probeY)));

    // The racer's distance of this frame or, when the race moves it after
    // the panel's routine, of the frame before; formatted as the routine does.
    OrvixEngine::UI::Text* label = panel->distanceLabel->label;
    EXPECT_GT(distanceAfter, 0.0f);
    auto shown = [](float distance)
    {
        return ScriptStringToUTF8(GlyphOffsetEncoder::EncodeRange40000(System::String::Concat(
            ScriptToString(distance, ScreenTexts::NumberFormat), ScreenTexts::DistanceUnit)));
    };
    const std::string text = ScriptStringToUTF8(label->get_text());
    EXPECT_TRUE(text == shown(distanceAfter) || text == shown(distanceBefore))
        << distanceBefore << " " << distanceAfter;
    const Pixel fontColour = ToPixel(label->get_color());
    EXPECT_GT(CountInArea(m_Screen, ScreenArea(label->get_rectTransform()), fontColour), 10)
        << "the words' bitmap font draws the encoded distance";
}

TEST_F(RaceHudPlayerTest, TheSongBarOpenedByTheMusicFillsMoreAtHalfTheSongThanAtATenth)
{
    auto* bar =
        static_cast<SongProgressBar*>(m_Registry->Find(ScriptTypeObjectOf<SongProgressBar>()));
    ASSERT_NE(nullptr, bar);
    auto* fill = bar->barFill->get_gameObject()->GetComponent<OrvixEngine::UI::Image>();
    ASSERT_NE(nullptr, fill);
    const Pixel fillColour = ToPixel(fill->get_color());
    RaceContext::progress = 0.1f;
    EventMessenger<>::Broadcast(EventNames::MusicStarted(), BroadcastMode::ListenerOptional);
    EXPECT_TRUE(bar->isOpen);
    KelvandorTests::StepFrames(31);
    m_Screen.Read();
    const Area whole{0, 0, kWidth, kHeight};
    const int atATenth = CountInArea(m_Screen, whole, fillColour);
    RaceContext::progress = 0.5f;
    KelvandorTests::StepFrames(2);
    m_Screen.Read();
    const int atHalf = CountInArea(m_Screen, whole, fillColour);
    EXPECT_GT(atATenth, 0);
    EXPECT_GT(atHalf, atATenth * 3);
}

TEST_F(RaceHudPlayerTest, ALitSegmentRefillsOnSInTheChasersLaneAndAFullMeterFlashesAndBoosts)
{
    auto* display = static_cast<MeterSegmentsDisplay*>(
        m_Registry->Find(ScriptTypeObjectOf<MeterSegmentsDisplay>()));
    ASSERT_NE(nullptr, display);
    EXPECT_EQ(display, MeterSegmentsDisplay::instance);
    KelvandorTests::RaceOnTestScene race;
    race.flow = KelvandorTests::FindBehaviour<GameFlow>("GameFlow");
    KelvandorTests::PrepareRaceOnTestScene(1, race);
    ASSERT_FALSE(HasFatalFailure());
    // The energy part of a race tuning: the chaser's warning delays, so it
    // changes lanes as in a game, and a short song energy, which is also
    // the longest refill (the drain is held here).
    RaceController* controller = race.controller;
    controller->warningDelays = ScriptNew<RecordList<WarningDelay*>>();
    const std::pair<float, std::int32_t> delays[] = {{2.0f, 33}, {3.0f, 33}, {4.0f, 34}};
    for (const auto& [delay, weight] : delays)
    {
        auto* entry = ScriptNew<WarningDelay>();
        entry->delay = delay;
        entry->weight = weight;
        controller->warningDelays->Add(entry);
    }
    controller->energyDuration = 2.0f;
    RacerController* racer = race.flow->racer;
    ASSERT_NE(nullptr, racer);
    ASSERT_NE(nullptr, racer->boostHitBox);
    race.flow->SwitchToState(2);
    ASSERT_EQ(2, RaceContext::stateId.Get());
    EXPECT_TRUE(display->isOpen);
    // The slide in after 0.2 s, half a second long.
    KelvandorTests::StepFrames(25);

    // The bar steps of a tuning table; just past the first: stage 1 once the
    // main panel's tween ends.
    auto* steps = ScriptNew<System::Collections::Generic::List<std::int32_t>>();
    for (std::int32_t size : {12, 24, 36})
        steps->Add(size);
    RaceContext::meterLevels = steps;
    RaceContext::meterMax = 72;
    RaceContext::meter = 13;
    EventMessenger<>::Broadcast(EventNames::MeterChanged(), BroadcastMode::ListenerOptional);
    KelvandorTests::StepFrames(6);
    EXPECT_EQ(1, display->get_stage());
    OrvixEngine::GameObject* lit = display->segments->At(0)->litObject->get_gameObject();
    EXPECT_TRUE(lit->get_activeSelf());
    auto* litImage = lit->GetComponent<OrvixEngine::UI::Image>();
    ASSERT_NE(nullptr, litImage);
    m_Screen.Read();
    EXPECT_GT(CountInArea(m_Screen, ScreenArea(lit->GetComponent<OrvixEngine::RectTransform>()),
                          ToPixel(litImage->get_color())),
              20)
        << "the first segment's lit colour at its place";

    // The chaser's first warning, a second into the race, takes it to a
    // side lane; the racer steers into that lane with A or D.
    for (int frame = 0; frame < 90 && RaceContext::chaserLane == 1; ++frame)
        KelvandorTests::StepFrames(1);
    const std::int32_t chaserLane = RaceContext::chaserLane;
    ASSERT_NE(1, chaserLane) << "the chaser left the middle lane";
    const int steer = chaserLane == 0 ? 97 : 100;
    SetKeyState(steer, true);
    KelvandorTests::StepFrames(1);
    SetKeyState(steer, false);
    KelvandorTests::StepFrames(1);
    ASSERT_EQ(chaserLane, RaceContext::lane.Get());

    // S: the down swipe asks for the boost; with the chaser in the racer's
    // lane the race controller spends the segment on a refill.
    const std::int32_t checkpoint = RaceContext::meterCheckpoint.Get();
    const std::int32_t refills = RaceContext::refillCount;
    SetKeyState(115, true);
    KelvandorTests::StepFrames(1);
    SetKeyState(115, false);
    KelvandorTests::StepFrames(1);
    // The meter went back to the main panel's checkpoint.
    EXPECT_EQ(checkpoint, RaceContext::meter.Get());
    EXPECT_TRUE(RaceContext::boostActive.Get());
    EXPECT_TRUE(RaceContext::refillActive.Get());
    EXPECT_EQ(refills + 1, RaceContext::refillCount.Get());
    EXPECT_FALSE(RaceContext::shieldActive.Get());
    EXPECT_FALSE(racer->boostHitBox->get_enabled()) << "a refill leaves the racer's hit box";

    // A full meter: the three segments take the full colour, right to left,
    // within 0.3 s (the level is shown at once during the refill).
    const Pixel fullColour = ToPixel(controller->fullSegmentColour);
    RaceContext::meter = 72;
    EventMessenger<>::Broadcast(EventNames::MeterChanged(), BroadcastMode::ListenerOptional);
    std::array<int, 3> fullAt{-1, -1, -1};
    for (int frame = 0; frame < 9; ++frame)
    {
        KelvandorTests::StepFrames(1);
        m_Screen.Read();
        for (std::int32_t i = 0; i < 3; ++i)
        {
            const Area place = ScreenArea(display->segments->At(i)->rect);
            // The border the fill and the lit strip leave: about 8 pixels on
            // the scaled canvas; the pulse to white starts from the colour.
            if (fullAt[i] < 0 && CountInArea(m_Screen, place, fullColour, 12) > 5)
                fullAt[i] = frame;
        }
    }
    EXPECT_TRUE(display->get_isFull());
    for (std::int32_t i = 0; i < 3; ++i)
    {
        EXPECT_GE(fullAt[i], 0) << "segment " << i << " in the full colour";
    }
    EXPECT_LE(fullAt[2], fullAt[1]);
    EXPECT_LE(fullAt[1], fullAt[0]);

    // The refill ends after the energy duration; then S on the full meter
    // starts the boost: the shield, and the racer's boost hit box.
    for (int frame = 0; frame < 90 && !RaceContext::boostEnded; ++frame)
        KelvandorTests::StepFrames(1);
    ASSERT_TRUE(RaceContext::boostEnded.Get());
    ASSERT_FALSE(RaceContext::boostActive.Get());
    RaceContext::meter = 72;
    EventMessenger<>::Broadcast(EventNames::MeterChanged(), BroadcastMode::ListenerOptional);
    KelvandorTests::StepFrames(4);
    ASSERT_EQ(3, display->get_stage());
    const std::int32_t boosts = RaceContext::fullMeterBoosts;
    SetKeyState(115, true);
    KelvandorTests::StepFrames(1);
    SetKeyState(115, false);
    KelvandorTests::StepFrames(1);
    EXPECT_EQ(boosts + 1, RaceContext::fullMeterBoosts.Get());
    EXPECT_TRUE(RaceContext::boostActive.Get());
    EXPECT_TRUE(RaceContext::shieldActive.Get());
    EXPECT_TRUE(racer->boostHitBox->get_enabled());
}
} // namespace RaceHudPlayer
