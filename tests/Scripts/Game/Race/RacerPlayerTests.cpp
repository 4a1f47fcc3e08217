// The racer in the in-process player on the game's own bundle (through the
// boot-to-race session): a race started through the game flow at 30 frames
// a second draws the racer's body in its colour where the camera projects
// it; key A takes it to the left lane and W lifts it in a jump that lands
// again.
#include "Scripts/Game/Boot/DebugPanel.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/GameState.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/RacerController.h"

#include "Classes/Input/SensorInput.h"
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Scripts/OrvixEngine/Collider.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Race/GameBundleSession.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"
#include "tests/Scripts/Game/Support/SceneCamera.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <unistd.h>

namespace RacerPlayer
{
using namespace Kelvandor;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

using Pixel = std::array<int, 3>;

Pixel ReadPixel(int x, int y)
{
    std::uint8_t rgba[4] = {};
    EXPECT_TRUE(GetGfxDevice().CaptureScreenshot(x, y, 1, 1, rgba));
    return {rgba[0], rgba[1], rgba[2]};
}

// The racer's body is the scene's one green object: the track, its marks,
// the beat objects and the sky are grey, white, pink and blue.
bool IsBodyColour(const Pixel& p)
{
    return p[1] - p[0] > 40 && p[1] - p[2] > 25;
}

Camera* OnlyCamera()
{
    return KelvandorTests::SceneCamera();
}

// Where the camera draws a world point, in pixels from the bottom left.
struct Projected
{
    int x = -1;
    int y = -1;
    bool onScreen = false;
};

Projected Project(Camera* camera, OrvixEngine::Vector3 at)
{
    Vector3f screen;
    Projected p;
    if (!camera->WorldToScreenPoint(Vector3f(at.x, at.y, at.z), screen) || screen.z <= 0.0f)
        return p;
    p.x = static_cast<int>(std::lround(screen.x));
    p.y = static_cast<int>(std::lround(screen.y));
    p.onScreen = p.x >= 0 && p.y >= 0 && p.x < kWidth && p.y < kHeight;
    return p;
}

void LoopFrames(int count)
{
    for (int i = 0; i < count; ++i)
        KelvandorTests::GameBundleSession::LoopFrame();
}

// A key held for one frame.
void PressKey(const char* key)
{
    SetKeyState(KeyCodeFromName(key), true);
    KelvandorTests::GameBundleSession::LoopFrame();
    SetKeyState(KeyCodeFromName(key), false);
}

TEST(RacerPlayer, TheBodyIsDrawnInItsColourMovesALaneOnAAndJumpsOnW)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    KelvandorTests::GameBundleSession session(std::string(::testing::TempDir()) + "racer-player-" +
                                              std::to_string(getpid()) + ".raw");
    GameFlow* flow = session.BootToMenu(kWidth, kHeight, 30);
    ASSERT_NE(nullptr, flow);
    // The shipped data keeps the debug panel hidden.
    ASSERT_NE(nullptr, DebugPanel::instance);
    EXPECT_FALSE(DebugPanel::instance->firstPanel->get_activeSelf());
    EXPECT_FALSE(DebugPanel::instance->secondPanel->get_activeSelf());
    // The boost box is stored off: on only in a boost.
    ASSERT_NE(nullptr, RacerController::instance);
    ASSERT_NE(nullptr, RacerController::instance->boostHitBox);
    EXPECT_FALSE(RacerController::instance->boostHitBox->get_enabled());
    ASSERT_TRUE(session.StartRace(flow, 1));
    // What the race reports from here on, to find a raised exception in it.
    ReportCapture reports;
    // The race holds its energy: no end while the racer is looked at.
    ASSERT_NE(nullptr, RaceContext::raceController.Get());
    RaceContext::raceController->noDrain = true;
    RaceContext::energy = 1.0f;

    RacerController* racer = RacerController::instance;
    ASSERT_NE(nullptr, racer);
    Camera* camera = OnlyCamera();
    ASSERT_NE(nullptr, camera);
    OrvixEngine::Transform* body = racer->Body();
    // The intro's slide in is over after a second.
    LoopFrames(30);

    const OrvixEngine::Vector3 centre = body->get_position();
    const Projected atCentre = Project(camera, centre);
    ASSERT_TRUE(atCentre.onScreen) << atCentre.x << "," << atCentre.y;
    const Pixel first = ReadPixel(atCentre.x, atCentre.y);
    EXPECT_TRUE(IsBodyColour(first)) << first[0] << " " << first[1] << " " << first[2];

    // A: one lane to the left, the move done within half a second.
    PressKey("a");
    LoopFrames(14);
    EXPECT_EQ(0, racer->lane);
    const Projected atLeft = Project(camera, body->get_position());
    ASSERT_TRUE(atLeft.onScreen);
    EXPECT_LT(atLeft.x, atCentre.x - 10);
    const Pixel left = ReadPixel(atLeft.x, atLeft.y);
    const Pixel oldPlace = ReadPixel(atCentre.x, atCentre.y);
    EXPECT_TRUE(IsBodyColour(left)) << left[0] << " " << left[1] << " " << left[2];
    EXPECT_FALSE(IsBodyColour(oldPlace)) << oldPlace[0] << " " << oldPlace[1] << " " << oldPlace[2];

    // W: the body rises at least 10 pixels by 0.45 s and is back by 1.3 s.
    const int groundY = atLeft.y;
    PressKey("w");
    LoopFrames(13);
    const Projected high = Project(camera, body->get_position());
    EXPECT_GE(high.y - groundY, 10) << "at 0.45 s";
    LoopFrames(25);
    const Projected landed = Project(camera, body->get_position());
    EXPECT_LE(std::abs(landed.y - groundY), 2) << "at 1.3 s";
    std::string raised;
    for (const std::string& message : reports.Messages())
        raised += message.find("Exception") != std::string::npos ? message + "\n" : "";
    EXPECT_EQ("", raised);

    session.Stop();
}
} // namespace RacerPlayer
