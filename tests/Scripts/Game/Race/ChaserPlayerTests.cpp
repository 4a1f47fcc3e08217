// The chaser in a race started through the game flow in the in-process
// player on the game's own bundle, frames at 1/30 s of game time: once the
// start countdown has let it chase, with the energy drain off and the energy
// held, it runs further from the racer at full energy than at 0.2, as the
// camera shows them, and its model is drawn in its own colour.
#include "Scripts/Game/Race/Chaser.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/GameState.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/RacerController.h"

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Scripts/Game/Race/AmbientMotion.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Scripts/Game/Race/GameBundleSession.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"
#include "tests/Scripts/Game/Support/SceneCamera.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <unistd.h>

namespace ChaserPlayer
{
using namespace Kelvandor;
using KelvandorTests::GameBundleSession;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

Camera* OnlyCamera()
{
    return KelvandorTests::SceneCamera();
}

// The camera's screen point of a world position; false behind the camera.
bool Project(Camera* camera, OrvixEngine::Vector3 at, Vector3f& screen)
{
    return camera->WorldToScreenPoint(Vector3f(at.x, at.y, at.z), screen) && screen.z > 0.0f;
}

// The chaser's model is the scene's one violet object: the racer is its item's paint,
// the beat objects pink, the track grey and white, the sky dark blue.
bool IsChaserColour(int x, int y, std::string& seen)
{
    std::uint8_t rgba[4] = {};
    EXPECT_TRUE(GetGfxDevice().CaptureScreenshot(x, y, 1, 1, rgba));
    seen = std::to_string(rgba[0]) + " " + std::to_string(rgba[1]) + " " + std::to_string(rgba[2]);
    // Its back face is in shade: (30, 12, 59) seen.
    return rgba[2] - rgba[1] > 25 && rgba[0] - rgba[1] > 10 && rgba[2] > rgba[0];
}

// Two seconds of frames with the energy held at `energy`; then the screen
// distance between the chaser and the racer, or -1 when either is off screen
// or the chaser's colour is not where its model projects.
float ScreenGapAfterTwoSeconds(Camera* camera, float energy, std::string& where)
{
    for (int frame = 0; frame < 60; ++frame)
    {
        RaceContext::energy = energy;
        GameBundleSession::LoopFrame();
    }
    RaceContext::energy = energy;
    Vector3f chaser;
    Vector3f racer;
    const bool seen =
        Project(camera, Chaser::instance->Position(), chaser) &&
        Project(camera, RacerController::instance->get_transform()->get_position(), racer);
    where = "chaser (" + std::to_string(chaser.x) + ", " + std::to_string(chaser.y) + ", " +
            std::to_string(chaser.z) + "), racer (" + std::to_string(racer.x) + ", " +
            std::to_string(racer.y) + ", " + std::to_string(racer.z) + ")";
    if (!seen || chaser.x < 0 || chaser.y < 0 || chaser.x >= kWidth || chaser.y >= kHeight)
        return -1.0f;
    Vector3f model;
    std::string pixel;
    if (!Project(camera, Chaser::instance->runAnimator->get_transform()->get_position(), model) ||
        !IsChaserColour(static_cast<int>(model.x), static_cast<int>(model.y), pixel))
    {
        where += ": no chaser colour at its model (" + std::to_string(model.x) + ", " +
                 std::to_string(model.y) + "): " + pixel;
        return -1.0f;
    }
    return std::hypot(chaser.x - racer.x, chaser.y - racer.y);
}

TEST(ChaserPlayer, AtLowEnergyTheChaserRunsCloserToTheRacerThanAtFullEnergy)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    // A file of this process's own: other checkouts may run the same test.
    GameBundleSession session(std::string(::testing::TempDir()) + "chaser-player-" +
                              std::to_string(getpid()) + ".raw");
    GameFlow* flow = session.BootToMenu(kWidth, kHeight, 30);
    ASSERT_NE(nullptr, flow);
    ASSERT_TRUE(session.StartRace(flow, 1));
    ASSERT_NE(nullptr, Chaser::instance);
    ASSERT_EQ(Chaser::instance, flow->chaser);
    ASSERT_NE(nullptr, RacerController::instance);
    RaceController* controller = RaceContext::raceController;
    ASSERT_NE(nullptr, controller);
    Camera* camera = OnlyCamera();
    ASSERT_NE(nullptr, camera);

    // The chase starts when the race's start countdown runs out.
    controller->noDrain = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!RaceContext::boostEnded && std::chrono::steady_clock::now() < deadline)
    {
        RaceContext::energy = 1.0f;
        GameBundleSession::LoopFrame();
    }
    ASSERT_TRUE(static_cast<bool>(RaceContext::boostEnded)) << "the start countdown never ended";

    std::string full;
    const float fullGap = ScreenGapAfterTwoSeconds(camera, 1.0f, full);
    std::string low;
    const float lowGap = ScreenGapAfterTwoSeconds(camera, 0.2f, low);
    ASSERT_GE(fullGap, 0.0f) << "the chaser at full energy is off screen: " << full;
    ASSERT_GE(lowGap, 0.0f) << "the chaser at 0.2 is off screen: " << low;
    EXPECT_LT(lowGap, fullGap) << "full energy: " << full << "; at 0.2: " << low;
    EXPECT_EQ(static_cast<int>(GameStateId::Race), RaceContext::stateId.Get());
    session.Stop();
}
} // namespace ChaserPlayer
