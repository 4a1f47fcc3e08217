// The combo themes in the in-process player on the game's own bundle (through
// the boot-to-race session, frames of 1/30 s on a 320 x 240 screen): a
// combo of 10 cross-fades the track floor to the level-1 theme texture of
// the song's content, so the floor's mean colour where the camera sees it
// moves far from its level-0 mean within 2.1 s; a combo back at 0 fades it
// back; the floor's swappers give the lane marks the level's text colour.
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/GameState.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/RacerController.h"
#include "Scripts/Game/Race/SongPlayer.h"
#include "Scripts/Game/Race/ThemeManager.h"
#include "Scripts/Game/Race/ThemeSwapper.h"

#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Scripts/Game/Race/GameBundleSession.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"
#include "tests/Scripts/Game/Support/SceneCamera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <unistd.h>
#include <vector>

namespace ThemePlayer
{
using namespace Kelvandor;
using KelvandorTests::GameBundleSession;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

using Mean = std::array<float, 3>;

// The mean colour of the floor under the racer's lanes, 4 to 12 units ahead
// of it: a grid of floor points (clear of the lane marks at x ±1.25) projected
// by the camera. Points off screen are left out; `where` says what was seen.
Mean FloorMean(Camera* camera, std::string& where)
{
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kWidth) * kHeight * 4);
    EXPECT_TRUE(GetGfxDevice().CaptureScreenshot(0, 0, kWidth, kHeight, rgba.data()));
    const OrvixEngine::Vector3 racer = RacerController::instance->get_transform()->get_position();
    Mean sum{};
    int count = 0;
    for (const float x : {-3.5f, -2.9f, -2.3f, -1.7f, -0.8f, -0.3f, 0.3f, 0.8f, 1.7f, 2.3f, 2.9f, 3.5f})
    {
        for (float ahead = 4.0f; ahead <= 12.0f; ahead += 0.5f)
        {
            Vector3f screen;
            if (!camera->WorldToScreenPoint(Vector3f(x, 0.0f, racer.z + ahead), screen) || screen.z <= 0.0f)
                continue;
            const int px = static_cast<int>(screen.x);
            const int py = static_cast<int>(screen.y);
            if (px < 0 || py < 0 || px >= kWidth || py >= kHeight)
                continue;
            const std::size_t i = (static_cast<std::size_t>(py) * kWidth + px) * 4;
            for (int c = 0; c < 3; ++c)
                sum[c] += rgba[i + c];
            ++count;
        }
    }
    where = std::to_string(count) + " floor points";
    for (float& channel : sum)
        channel = count > 0 ? channel / static_cast<float>(count) : -1000.0f;
    where += " (" + std::to_string(sum[0]) + ", " + std::to_string(sum[1]) + ", " + std::to_string(sum[2]) + ")";
    return sum;
}

float LargestChannelGap(const Mean& a, const Mean& b)
{
    float gap = 0.0f;
    for (int c = 0; c < 3; ++c)
        gap = std::max(gap, std::fabs(a[c] - b[c]));
    return gap;
}

// Frames of game time with the combo and the energy held.
void HoldCombo(std::int32_t combo, int frames)
{
    for (int frame = 0; frame < frames; ++frame)
    {
        RaceContext::combo = combo;
        RaceContext::energy = 1.0f;
        GameBundleSession::LoopFrame();
    }
    RaceContext::combo = combo;
}

TEST(ThemePlayer, AComboOfTenCrossFadesTheFloorToTheNextThemeAndAMissFadesItBack)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    GameBundleSession session(std::string(::testing::TempDir()) + "theme-player-" + std::to_string(getpid()) +
                              ".raw");
    GameFlow* flow = session.BootToMenu(kWidth, kHeight, 30);
    ASSERT_NE(nullptr, flow);
    ASSERT_TRUE(session.StartRace(flow, 1));
    ASSERT_NE(nullptr, ThemeManager::instance);
    ASSERT_NE(nullptr, RacerController::instance);
    RaceController* controller = RaceContext::raceController;
    ASSERT_NE(nullptr, controller);
    // No notes: a hit or a miss would move the combo the test holds.
    controller->noDrain = true;
    ASSERT_NE(nullptr, flow->songPlayer);
    ASSERT_NE(nullptr, flow->songPlayer->beatEvents);
    flow->songPlayer->beatEvents->Clear();

    // The race proper, once the start countdown has run out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!RaceContext::boostEnded && std::chrono::steady_clock::now() < deadline)
        HoldCombo(0, 1);
    ASSERT_TRUE(static_cast<bool>(RaceContext::boostEnded)) << "the start countdown never ended";
    HoldCombo(0, 30);
    Camera* camera = KelvandorTests::SceneCamera();
    ASSERT_NE(nullptr, camera);
    std::string levelZero;
    const Mean before = FloorMean(camera, levelZero);
    ASSERT_GE(before[0], 0.0f) << "the floor ahead of the racer is off screen";
    EXPECT_EQ(0, ThemeManager::instance->level);

    HoldCombo(10, 63);
    EXPECT_EQ(1, ThemeManager::instance->level);
    EXPECT_EQ(1.0f, ThemeManager::instance->blend);
    // The floor's swappers recoloured the lane marks they list with the
    // level's text colour.
    const OrvixEngine::Color text = controller->textColors->At(1);
    int marks = 0;
    for (ThemeSwapper* swapper : *ThemeManager::instance->swappers)
    {
        for (std::int32_t i = 0; swapper->renderers != nullptr && i < swapper->renderers->Length(); ++i)
        {
            OrvixEngine::Renderer* mark = swapper->renderers->At(i);
            ASSERT_NE(nullptr, mark) << "a listed lane mark is missing";
            const OrvixEngine::Color tint = mark->get_material()->GetColor(ThemeManager::TintColorProperty());
            EXPECT_EQ(text.r, tint.r);
            EXPECT_EQ(text.g, tint.g);
            EXPECT_EQ(text.b, tint.b);
            ++marks;
        }
    }
    EXPECT_GE(marks, 2);
    std::string levelOne;
    const Mean raised = FloorMean(camera, levelOne);
    EXPECT_GT(LargestChannelGap(before, raised), 30.0f) << "level 0: " << levelZero << "; level 1: " << levelOne;

    HoldCombo(0, 63);
    EXPECT_EQ(0, ThemeManager::instance->level);
    EXPECT_EQ(0.0f, ThemeManager::instance->blend);
    std::string back;
    const Mean after = FloorMean(camera, back);
    // The texture's own pattern moves the mean a little as the floor
    // scrolls; back at level 0 it is far nearer the level-0 mean than the
    // level-1 one.
    EXPECT_LT(LargestChannelGap(before, after), 20.0f) << "level 0: " << levelZero << "; back: " << back;
    EXPECT_GT(LargestChannelGap(raised, after), 30.0f) << "level 1: " << levelOne << "; back: " << back;
    // The three means, for the test report.
    ::testing::Test::RecordProperty("levelZero", levelZero);
    ::testing::Test::RecordProperty("levelOne", levelOne);
    ::testing::Test::RecordProperty("back", back);
    EXPECT_EQ(static_cast<int>(GameStateId::Race), RaceContext::stateId.Get());
    session.Stop();
}
} // namespace ThemePlayer
