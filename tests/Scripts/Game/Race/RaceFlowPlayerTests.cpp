// The game states in the whole player on the race test scene: the state
// objects under GameFlow, every screen class of the state screen table
// present in the scene's registry; a race started by its state on a
// registered song (its clip, beat map and segments) streams the track under
// the racer at the race speed, places beat objects ahead, steers by keys
// through the shell and counts hits, shows the slabs and beat objects on
// screen; the pause holds the music where it was and the resume plays on
// from there; the menu brings back the menu values.
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/Foundation/Records/GameRecords.h"
#include "Scripts/Game/Foundation/SaveStore.h"
#include "Scripts/Game/Race/BeatObjectSpawner.h"
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/GameState.h"
#include "Scripts/Game/Race/InputController.h"
#include "Scripts/Game/Race/ItemCarousel.h"
#include "Scripts/Game/Race/GameStateScreens.h"
#include "Scripts/Game/Race/PrefabPool.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/RacerController.h"
#include "Scripts/Game/Race/RacerEntry.h"
#include "Scripts/Game/Race/SongPlayer.h"
#include "Scripts/Game/Race/Tables/EffectsTable.h"
#include "Scripts/Game/Race/TrackStreamer.h"
#include "Scripts/Game/Screens/SceneObjectRegistry.h"

#include "Classes/Input/SensorInput.h"
#include "Classes/Orvix/iPhoneWWW.h"
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Platform/URLLoading/URLConnection.h"
#include "Runtime/Base/Threads/MessageLoop.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Scripts/OrvixEngine/AudioSource.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"
#include "tests/Scripts/Game/Support/RaceSetupSupport.h"
#include "tests/Scripts/Game/Support/SceneCamera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <set>
#include <string>
#include <thread>

namespace RaceFlow
{
using namespace Kelvandor;

constexpr int kFlowSongId = 1;
constexpr int kWidth = 64;
constexpr int kHeight = 48;

using Pixel = std::array<int, 3>;

Pixel ReadPixel(int x, int y)
{
    std::uint8_t rgba[4] = {};
    EXPECT_TRUE(GetGfxDevice().CaptureScreenshot(x, y, 1, 1, rgba));
    return {rgba[0], rgba[1], rgba[2]};
}

Pixel CameraBackground()
{
    Camera* camera = KelvandorTests::SceneCamera();
    if (camera == nullptr)
        return {-1, -1, -1};
    const ColorRGBAf& c = camera->GetBackgroundColor();
    auto toByte = [](float v) {
        return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
    };
    return {toByte(c.r), toByte(c.g), toByte(c.b)};
}

// Pixels of the lower half (the screen's rows from 0 at the bottom) that
// are not the camera's background.
int ForegroundPixelsInTheLowerHalf()
{
    const Pixel background = CameraBackground();
    int count = 0;
    for (int y = 0; y < kHeight / 2; y += 2)
    {
        for (int x = 0; x < kWidth; x += 2)
        {
            const Pixel p = ReadPixel(x, y);
            bool same = true;
            for (int c = 0; c < 3; ++c)
                same = same && std::abs(p[c] - background[c]) <= 1;
            count += same ? 0 : 1;
        }
    }
    return count;
}

void Frames(int frames)
{
    for (int i = 0; i < frames; ++i)
    {
        PlayerRunFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

TEST(RaceFlowPlayer, ARaceStartsFromItsStateStreamsTheTrackPausesResumesEndsWhenTheEnergyRunsOutAndReturnsToTheMenu)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    KelvandorTests::StartOnRaceScene(kWidth, kHeight);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    GetTimeManager()->SetCaptureFramerate(30);
    KelvandorTests::StepFrames(1);

    auto* flow = KelvandorTests::FindBehaviour<GameFlow>("GameFlow");
    ASSERT_NE(nullptr, flow);
    EXPECT_EQ(flow, GameFlow::instance);
    EXPECT_EQ(19, flow->states->get_Count());
    for (std::int32_t id = 0; id <= 18; ++id)
        EXPECT_NE(nullptr, flow->FindState(id)) << id;
    // Every screen class of the table is in the scene's registry.
    SceneObjectRegistry* registry = SceneObjectRegistry::instance;
    ASSERT_NE(nullptr, registry);
    for (std::int32_t kind = 0; kind <= static_cast<std::int32_t>(ScreenListKind::RaceEndComplete);
         ++kind)
    {
        for (const ScreenRole& role : GameStateScreens::Roles(static_cast<ScreenListKind>(kind)))
        {
            if (role.type != nullptr)
            {
                EXPECT_NE(nullptr, registry->Find(role.type())) << kind << " " << role.role;
            }
        }
    }

    // What the boot and the content loading give a race.
    KelvandorTests::RaceOnTestScene race;
    race.flow = flow;
    KelvandorTests::PrepareRaceOnTestScene(kFlowSongId, race);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_EQ(0, race.progress->selectedRacer);
    TrackEntry* entry = race.entry;
    RaceController* controller = race.controller;
    RacerEntry* racerEntry = race.racerEntry;
    GameAudio* audio = flow->musicSource;
    TrackStreamer* track = flow->trackBuilder;
    EXPECT_EQ(track, TrackStreamer::instance);
    SongPlayer* player = flow->songPlayer;
    RacerController* racer = flow->racer;

    // The song record's timer runs on game time, which the captured frame
    // rate ties to the frame count, not to the music's real time.
    const float raceStartedAt = OrvixEngine::Time::get_time();
    try
    {
        flow->SwitchToState(2);
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        if (auto* e = ScriptCatch<System::Exception>(wrapper))
            ADD_FAILURE() << "TRACE " << ScriptStringToUTF8(e->get_StackTrace());
        throw;
    }
    ASSERT_EQ(2, RaceContext::stateId.Get());
    EXPECT_FALSE(RaceContext::inMenu.Get());
    EXPECT_FLOAT_EQ(0.8f, RaceContext::speedFactor.Get());
    EXPECT_FLOAT_EQ(30.0f, RaceContext::speed.Get());
    EXPECT_EQ(racerEntry->definition, racer->definition);
    EXPECT_EQ(1, entry->record0->playCount);

    auto* spawner = KelvandorTests::FindBehaviour<BeatObjectSpawner>("BeatSpawner");
    ASSERT_NE(nullptr, spawner);
    OrvixEngine::Transform* runner = track->runner->get_transform();
    OrvixEngine::Transform* segments = track->segmentRoot->get_transform();
    std::set<int> racerLanes;
    int placedAhead = 0;
    int onScreen = 0;
    float lastZ = runner->get_localPosition().z;
    float travelled = 0.0f;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // Until 8 s of music and at least 200 frames: the music runs in real
    // time and the frames at the capture rate, so a slow machine reaches the
    // music's end in fewer frames than the keys and the distance need.
    for (int frame = 1; RaceContext::musicTime < 8.0f || frame <= 200; ++frame)
    {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        const char* key =
            frame % 45 == 0 ? ((frame / 45) % 4 == 1 || (frame / 45) % 4 == 0 ? "a" : "d") : nullptr;
        if (key != nullptr)
            SetKeyState(KeyCodeFromName(key), true);
        PlayerRunFrame();
        if (key != nullptr)
        {
            SetKeyState(KeyCodeFromName(key), false);
            racerLanes.insert(racer->lane);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const float z = runner->get_localPosition().z;
        // A frame moves the runner by speed x frame time x speed factor, or
        // not at all at a segment boundary.
        if (z > lastZ)
        {
            EXPECT_NEAR(30.0f * 0.8f / 30.0f, z - lastZ, 1e-3f) << frame;
        }
        travelled += std::max(0.0f, z - lastZ);
        lastZ = z;
        EXPECT_EQ(2, segments->get_childCount()) << frame;
        OrvixEngine::Transform* root = spawner->spawnRoot->get_transform();
        for (std::int32_t i = 0; i < root->get_childCount(); ++i)
            placedAhead += root->GetChild(i)->get_position().z > z ? 1 : 0;
        if (onScreen == 0 && RaceContext::musicTime > 6.0f)
            onScreen = ForegroundPixelsInTheLowerHalf();
    }
    EXPECT_GT(track->segmentCount, 1);
    EXPECT_GT(travelled, 90.0f);
    EXPECT_GT(placedAhead, 0) << "music at " << RaceContext::musicTime.Get() << ", beat "
                              << player->beatCursor << " of " << player->beatEvents->get_Count();
    EXPECT_EQ((std::set<int>{0, 1, 2}), racerLanes);
    EXPECT_GT(RaceContext::hitsKind0 + RaceContext::hitsKind1, 0);
    EXPECT_GT(onScreen, 0) << "the slabs and beat objects are drawn";

    // Pause and resume: the music holds its time and plays on from there.
    flow->SwitchToState(3);
    Frames(10);
    const float pausedAt = RaceContext::musicTime;
    EXPECT_EQ(0.0f, OrvixEngine::Time::get_timeScale());
    Frames(20);
    EXPECT_EQ(pausedAt, RaceContext::musicTime.Get());
    const auto resumed = std::chrono::steady_clock::now();
    flow->SwitchToState(4);
    Frames(15);
    // The music plays on from where it stood, no further than the real time
    // these frames took (and a mixer block of slack).
    const float playedFor =
        std::chrono::duration<float>(std::chrono::steady_clock::now() - resumed).count();
    EXPECT_GT(RaceContext::musicTime.Get(), pausedAt);
    EXPECT_LT(RaceContext::musicTime.Get(), pausedAt + playedFor + 0.25f);

    // The energy runs out: the failed end scores the race over its counts,
    // stops the music and the song record's timer.
    controller->OnEnergyEmpty();
    ASSERT_EQ(6, RaceContext::stateId.Get());
    EXPECT_TRUE(RaceContext::raceOver.Get());
    EXPECT_EQ((RaceContext::hitsKind0 + RaceContext::hitsKind1) * 100 +
                  OrvixEngine::Mathf::RoundToInt(RaceContext::distance) +
                  RaceContext::bestCombo * 50 + RaceContext::refillCount * 200,
              RaceContext::score.Get());
    EXPECT_FALSE(audio->raceMusicSource->get_isPlaying());
    // The race ran at least its 200 frames of 1/30 s, and the paused frames
    // did not count.
    const float raceGameTime = OrvixEngine::Time::get_time() - raceStartedAt;
    EXPECT_GT(raceGameTime, 200.0f / 30.0f);
    EXPECT_NEAR(raceGameTime, entry->record0->lastDuration, 1.5f / 30.0f);
    Frames(5);

    // Back to the menu: the menu values, the track streamed from its start.
    RaceContext::mode = 1;
    flow->SwitchToState(1);
    Frames(5);
    EXPECT_TRUE(RaceContext::inMenu.Get());
    EXPECT_EQ(0.0f, RaceContext::speedFactor.Get());
    EXPECT_EQ(0, RaceContext::mode.Get());
    EXPECT_EQ(1, RaceContext::songId.Get());
    EXPECT_EQ(1, track->segmentCount);
    EXPECT_EQ(2, segments->get_childCount());
    EXPECT_EQ(track->startPosition.z, runner->get_localPosition().z);

    GetInputManager()->SetShouldQuit(true);
    PlayerRunFrame();
    InProcessPlayer::Forget();
    unsetenv("SDL_AUDIODRIVER");
}
} // namespace RaceFlow
