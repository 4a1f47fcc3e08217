// The camera rig in a race started through the game flow in the in-process
// player on the game's own bundle, frames at 1/30 s of game time: the race
// view's fly-in ends on the race position and angles 2.75 s after the race
// starts, and a full-meter boost turns the overlay's frame corners towards
// the race controller's power colour within 0.3 s.
#include "Scripts/Game/Race/RaceCameraRig.h"

#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Scripts/Game/Race/GameBundleSession.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"
#include "tests/Scripts/Game/Support/SceneCamera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <unistd.h>

namespace RaceCameraRigPlayer
{
using namespace Kelvandor;
using KelvandorTests::GameBundleSession;
using Pixel = std::array<int, 3>;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

Pixel ReadPixel(int x, int y)
{
    std::uint8_t rgba[4] = {};
    EXPECT_TRUE(GetGfxDevice().CaptureScreenshot(x, y, 1, 1, rgba));
    return {rgba[0], rgba[1], rgba[2]};
}

float Distance(const Pixel& a, const Pixel& b)
{
    return std::sqrt(static_cast<float>((a[0] - b[0]) * (a[0] - b[0]) +
                                        (a[1] - b[1]) * (a[1] - b[1]) +
                                        (a[2] - b[2]) * (a[2] - b[2])));
}

std::string Describe(const Pixel& p)
{
    return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
}

// Degrees in (-180, 180].
float Signed(float degrees)
{
    return degrees > 180.0f ? degrees - 360.0f : degrees;
}

TEST(RaceCameraRigPlayer, TheRaceViewLandsOnTimeAndAFullBoostTintsTheFrameCorners)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    GameBundleSession session(std::string(::testing::TempDir()) + "camera-rig-player-" +
                              std::to_string(getpid()) + ".raw");
    GameFlow* flow = session.BootToMenu(kWidth, kHeight, 30);
    ASSERT_NE(nullptr, flow);
    RaceCameraRig* rig = RaceCameraRig::instance;
    ASSERT_NE(nullptr, rig);
    ASSERT_EQ(rig, flow->cameraRig);
    ASSERT_NE(nullptr, KelvandorTests::SceneCamera()) << "one camera draws the scene";
    OrvixEngine::Transform* camera = rig->mainCamera->get_transform();

    ASSERT_TRUE(session.StartRace(flow, 1));
    RaceController* controller = RaceContext::raceController;
    ASSERT_NE(nullptr, controller);
    controller->noDrain = true;
    // 2.75 s of frames from the race's start: 0.05 s of delay, 2.7 s of move.
    for (int frame = 0; frame < 83; ++frame)
    {
        RaceContext::energy = 1.0f;
        GameBundleSession::LoopFrame();
    }
    const OrvixEngine::Vector3 at = camera->get_localPosition();
    const OrvixEngine::Vector3 race = rig->racePosition;
    EXPECT_NEAR(race.x, at.x, 1e-3f);
    EXPECT_NEAR(race.y, at.y, 1e-3f);
    EXPECT_NEAR(race.z, at.z, 1e-3f);
    const OrvixEngine::Vector3 angles = camera->get_eulerAngles();
    EXPECT_NEAR(45.0f, Signed(angles.x), 0.05f);
    EXPECT_NEAR(-11.84f, Signed(angles.y), 0.05f);
    EXPECT_NEAR(0.0f, Signed(angles.z), 0.05f);
    EXPECT_FALSE(rig->viewMoving);

    // The overlay's frame is clear in the middle and full at the corners;
    // the power colour fills the corners at once, before the flash pulses.
    const OrvixEngine::Color power = controller->powerOverlayColor;
    const Pixel powerPixel = {static_cast<int>(std::lround(power.r * 255.0f)),
                              static_cast<int>(std::lround(power.g * 255.0f)),
                              static_cast<int>(std::lround(power.b * 255.0f))};
    const std::array<std::array<int, 2>, 4> corners = {
        {{2, 2}, {kWidth - 3, 2}, {2, kHeight - 3}, {kWidth - 3, kHeight - 3}}};
    std::array<float, 4> before{};
    std::string seenBefore;
    for (std::size_t i = 0; i < corners.size(); ++i)
    {
        const Pixel p = ReadPixel(corners[i][0], corners[i][1]);
        before[i] = Distance(p, powerPixel);
        seenBefore += Describe(p) + "; ";
    }
    EventMessenger<>::Broadcast(EventNames::FullBoostRequestEvent(),
                                BroadcastMode::ListenerOptional);
    EXPECT_TRUE(rig->powerMode);
    float bestGain = 0.0f;
    std::string seenAfter;
    // 0.3 s of frames.
    for (int frame = 0; frame < 9; ++frame)
    {
        GameBundleSession::LoopFrame();
        for (std::size_t i = 0; i < corners.size(); ++i)
        {
            const Pixel p = ReadPixel(corners[i][0], corners[i][1]);
            bestGain = std::max(bestGain, before[i] - Distance(p, powerPixel));
            if (frame == 2)
                seenAfter += Describe(p) + "; ";
        }
    }
    EXPECT_GT(bestGain, 60.0f) << "corners before: " << seenBefore << "after: " << seenAfter
                               << "power colour: " << Describe(powerPixel);
    session.Stop();
}
} // namespace RaceCameraRigPlayer
