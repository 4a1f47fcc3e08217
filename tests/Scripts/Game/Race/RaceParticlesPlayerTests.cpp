// The race particles in a race started through the game flow in the
// in-process player on the game's own bundle, frames at 1/30 s of game time.
// The speed lines' own pixels are told apart from the track's by freezing
// the game (time scale 0) and drawing the same frame with and without their
// renderer: a pixel that the lines move towards their colour is theirs. In
// the racer's screen region they are found in the normal look (white), and
// a full-meter boost turns them into more of them in the shield colour.
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/GameState.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/RaceParticles.h"
#include "Scripts/Game/Race/RacerController.h"

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Scripts/Game/Race/GameBundleSession.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <unistd.h>
#include <vector>

namespace RaceParticlesPlayer
{
using namespace Kelvandor;
using KelvandorTests::GameBundleSession;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
// Half the racer's screen region, in pixels.
constexpr int kHalfWidth = 80;
constexpr int kHalfHeight = 60;

// The main camera's engine object (the first camera when none is tagged).
::Camera* MainCamera()
{
    if (OrvixEngine::Camera* main = OrvixEngine::Camera::get_main())
        return static_cast<::Camera*>(main->GetCachedPtr());
    dynamic_array<Object*> cameras(kMemTempAlloc);
    ListObjectsOfClass(::Camera::kClassID, cameras, false);
    return cameras.empty() ? nullptr : static_cast<::Camera*>(cameras[0]);
}

struct Region
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The screen box around the racer, clamped to the screen; empty when the
// racer is behind the camera.
Region RacerRegion()
{
    Region region;
    ::Camera* camera = MainCamera();
    if (camera == nullptr || RacerController::instance == nullptr)
        return region;
    const OrvixEngine::Vector3 at = RacerController::instance->get_transform()->get_position();
    Vector3f screen;
    if (!camera->WorldToScreenPoint(Vector3f(at.x, at.y, at.z), screen) || screen.z <= 0.0f)
        return region;
    const int left = std::clamp(static_cast<int>(screen.x) - kHalfWidth, 0, kWidth);
    const int right = std::clamp(static_cast<int>(screen.x) + kHalfWidth, 0, kWidth);
    const int bottom = std::clamp(static_cast<int>(screen.y) - kHalfHeight, 0, kHeight);
    const int top = std::clamp(static_cast<int>(screen.y) + kHalfHeight, 0, kHeight);
    region = {left, bottom, right - left, top - bottom};
    return region;
}

std::vector<std::uint8_t> Capture(const Region& region)
{
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(region.width * region.height * 4));
    EXPECT_TRUE(GetGfxDevice().CaptureScreenshot(region.x, region.y, region.width, region.height,
                                                 rgba.data()));
    return rgba;
}

int Distance(const std::uint8_t* pixel, const int expected[3])
{
    int sum = 0;
    for (int c = 0; c < 3; ++c)
        sum += std::abs(pixel[c] - expected[c]);
    return sum;
}

// One frozen frame drawn with and without the speed lines: the pixels of the
// racer's region that the lines bring clearly nearer to `colour`.
int SpeedLinePixels(OrvixEngine::Color colour)
{
    const Region region = RacerRegion();
    EXPECT_GT(region.width * region.height, 0) << "the racer is off screen";
    if (region.width * region.height == 0)
        return 0;
    const int expected[3] = {static_cast<int>(colour.r * 255.0f + 0.5f),
                             static_cast<int>(colour.g * 255.0f + 0.5f),
                             static_cast<int>(colour.b * 255.0f + 0.5f)};
    auto* renderer = RaceParticles::instance->speedLines->get_gameObject()
                         ->GetComponent<OrvixEngine::ParticleSystemRenderer>();
    OrvixEngine::Time::set_timeScale(0.0f);
    GameBundleSession::LoopFrame();
    const std::vector<std::uint8_t> with = Capture(region);
    renderer->set_enabled(false);
    GameBundleSession::LoopFrame();
    const std::vector<std::uint8_t> without = Capture(region);
    renderer->set_enabled(true);
    OrvixEngine::Time::set_timeScale(1.0f);
    int count = 0;
    for (std::size_t i = 0; i < with.size(); i += 4)
        count += Distance(&with[i], expected) + 30 < Distance(&without[i], expected) ? 1 : 0;
    return count;
}

// Frames of 1/30 s for `seconds`, the energy held full.
void RunRace(double seconds)
{
    for (int frame = 0; frame < static_cast<int>(seconds * 30.0); ++frame)
    {
        RaceContext::energy = 1.0f;
        GameBundleSession::LoopFrame();
    }
}

// Speed-line pixels summed over `samples` frozen frames half a second apart.
int SampledSpeedLinePixels(OrvixEngine::Color colour, int samples)
{
    int total = 0;
    for (int i = 0; i < samples; ++i)
    {
        RunRace(0.5);
        total += SpeedLinePixels(colour);
    }
    return total;
}

TEST(RaceParticlesPlayer, TheSpeedLinesPassTheRacerAndABoostMakesMoreOfThemInTheShieldColour)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    GameBundleSession session(std::string(::testing::TempDir()) + "race-particles-player-" +
                              std::to_string(getpid()) + ".raw");
    GameFlow* flow = session.BootToMenu(kWidth, kHeight, 30);
    ASSERT_NE(nullptr, flow);
    ASSERT_NE(nullptr, RaceParticles::instance);
    ASSERT_EQ(RaceParticles::instance, flow->raceParticles);
    ASSERT_TRUE(session.StartRace(flow, 1));
    RaceController* controller = RaceContext::raceController;
    ASSERT_NE(nullptr, controller);
    controller->noDrain = true;
    ASSERT_NE(nullptr, RacerController::instance);

    // The race start's boost reset gives the normal look: white.
    RunRace(1.0);
    const int normal = SampledSpeedLinePixels(OrvixEngine::Color{1.0f, 1.0f, 1.0f, 1.0f}, 10);
    EXPECT_GT(normal, 0) << "no white speed-line pixels near the racer";

    EventMessenger<>::Broadcast(EventNames::FullBoostRequestEvent(),
                                BroadcastMode::ListenerOptional);
    const int boosted = SampledSpeedLinePixels(controller->shieldColor, 6);
    EXPECT_GT(boosted, normal) << "normal look: " << normal << " pixels; boost look: " << boosted;
    ::testing::Test::RecordProperty("normalPixels", normal);
    ::testing::Test::RecordProperty("boostPixels", boosted);
    EXPECT_EQ(static_cast<int>(GameStateId::Race), RaceContext::stateId.Get());
    session.Stop();
}
} // namespace RaceParticlesPlayer
