// A real song raced from the boot to its score in the in-process player on
// the game's own bundle (build/Game: the shipped content, offline, a fresh
// preference folder whose player record has the first run done): the boot
// reaches the main menu, the song loading routine starts song 1's race, an
// autopilot steers by keys through the shell into the lane of the next note,
// and after 20 s of music the energy is left at a sliver, which the drain
// empties: the continue offer's count runs out, the end it leads to scores
// the race and the results routine copies it into the song's record. The music plays on SDL's disk device. And the
// shipped gates carry a race of mode 0 through the eight songs to the finish.
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/Records/GameRecords.h"
#include "Scripts/Game/Foundation/SaveStore.h"
#include "Scripts/Game/Race/BeatEvent.h"
#include "Scripts/Game/Race/BeatObject.h"
#include "Scripts/Game/Race/BeatObjectSpawner.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/GameState.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/RacerController.h"
#include "Scripts/Game/Race/SongPlayer.h"
#include "Scripts/Game/Race/SegmentAnimator.h"
#include "Scripts/Game/Race/TrackStreamer.h"
#include "Scripts/Game/Screens/LoadingScreen.h"

#include "Classes/Input/SensorInput.h"
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Scripts/Game/Race/GameBundleSession.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"
#include "tests/Scripts/Game/Support/SceneCamera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace RaceEndToEnd
{
using namespace Kelvandor;

constexpr int kWidth = 96;
constexpr int kHeight = 72;
constexpr float kLaneWidth = 2.5f;

// The beat ids the race reported missed.
std::set<int> s_Missed;

struct MissProbe : System::Object
{
    void Ctor() {}
    void OnNoteMissed(BeatEvent* beat)
    {
        if (beat != nullptr)
            s_Missed.insert(beat->id);
    }
};
ORVIX_SCRIPT_CLASS(MissProbe, "KelvandorTests.dll", "KelvandorRaceEndToEndTests")
{
    ORVIX_METHODS(OnNoteMissed);
    ORVIX_CONSTRUCTOR();
}

// The names of what passed the finish and loop gates, in order.
std::vector<std::string> s_Gates;

struct GateProbe : System::Object
{
    void Ctor() {}
    void OnFinish(System::String* name, System::String* /*tag*/)
    {
        s_Gates.push_back("finish " + ScriptStringToUTF8(name));
    }
    void OnLoop(System::String* name, System::String* /*tag*/)
    {
        s_Gates.push_back("loop " + ScriptStringToUTF8(name));
    }
};
ORVIX_SCRIPT_CLASS(GateProbe, "KelvandorTests.dll", "KelvandorRaceEndToEndTests")
{
    ORVIX_METHODS(OnFinish, OnLoop);
    ORVIX_CONSTRUCTOR();
}

bool PassedByRacer(const std::string& entry, const std::string& gate)
{
    return entry == gate + " " + ScriptStringToUTF8(RacerParts::RacerPartA()) ||
           entry == gate + " " + ScriptStringToUTF8(RacerParts::RacerPartB());
}

using Pixel = std::array<int, 3>;

Pixel ReadPixel(int x, int y)
{
    std::uint8_t rgba[4] = {};
    EXPECT_TRUE(GetGfxDevice().CaptureScreenshot(x, y, 1, 1, rgba));
    return {rgba[0], rgba[1], rgba[2]};
}

// The beat objects' bodies are pink; the track, its marks and the sky are
// grey, white and blue.
bool IsBeatColour(const Pixel& p)
{
    return p[0] - p[1] > 25 && p[0] > p[2];
}

Camera* OnlyCamera()
{
    return KelvandorTests::SceneCamera();
}

int LaneOf(float x)
{
    return static_cast<int>(std::lround(x / kLaneWidth)) + 1;
}

void LoopFrame()
{
    KelvandorTests::GameBundleSession::LoopFrame();
}

TEST(RaceEndToEndPlayer, ARealSongRacedFromTheBootEndsWhenTheEnergyRunsOutAndItsScoreIsCopied)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    // Of this process: other checkouts may run the same test at the same time.
    const std::string output = std::string(::testing::TempDir()) + "race-end-to-end-" +
                               std::to_string(getpid()) + ".raw";
    KelvandorTests::GameBundleSession session(output);
    GameFlow* flow = session.BootToMenu(kWidth, kHeight, 30);
    ASSERT_NE(nullptr, flow);
    EXPECT_EQ(static_cast<int>(GameStateId::Menu), RaceContext::stateId.Get());
    s_Missed.clear();
    // As the song selection starts a race.
    ASSERT_TRUE(session.StartRace(flow, 1));
    // The song record's timer runs on game time: the frame count at the
    // capture rate, which a slow machine keeps behind the music's real time.
    const float raceStartedAt = OrvixEngine::Time::get_time();
    auto* probe = ScriptNew<MissProbe>();
    EventMessenger<BeatEvent*>::AddListener(
        EventNames::NoteMissed(),
        ScriptDelegateNew<EventCallback<BeatEvent*>, &MissProbe::OnNoteMissed>(probe));
    TrackResult* songRecord = SaveStore::Instance->GetRecord(0, 1);
    ASSERT_NE(nullptr, songRecord);
    auto* spawner = KelvandorTests::FindBehaviour<BeatObjectSpawner>("BeatSpawner");
    ASSERT_NE(nullptr, spawner);
    RacerController* racer = RacerController::instance;
    ASSERT_NE(nullptr, racer);
    SongPlayer* songPlayer = SongPlayer::instance;
    ASSERT_NE(nullptr, songPlayer);
    Camera* camera = OnlyCamera();
    ASSERT_NE(nullptr, camera);

    // The autopilot: a key for the lane of the nearest note ahead, held
    // for a frame, then two frames' rest for the move to take. The frames
    // keep to the capture rate in real time, as the music and the energy
    // drain (in game time) must run alike.
    std::set<int> drawnLanes;
    std::string sampled;
    std::set<int> seenNotes;
    int restFrames = 0;
    float loudestMusic = 0.0f;
    const auto raceStart = std::chrono::steady_clock::now();
    auto deadline = raceStart + std::chrono::seconds(120);
    for (int frame = 1; RaceContext::musicTime < 20.0f; ++frame)
    {
        std::this_thread::sleep_until(raceStart + std::chrono::microseconds(33333) * frame);
        ASSERT_LT(std::chrono::steady_clock::now(), deadline)
            << "the music stopped at " << RaceContext::musicTime.Get();
        ASSERT_EQ(static_cast<int>(GameStateId::Race), RaceContext::stateId.Get())
            << "the race ended at " << RaceContext::musicTime.Get() << " s of music";
        const float racerZ = racer->get_transform()->get_position().z;
        OrvixEngine::Transform* root = spawner->spawnRoot->get_transform();
        int target = -1;
        float nearest = 1e9f;
        for (std::int32_t i = 0; i < root->get_childCount(); ++i)
        {
            auto* object = root->GetChild(i)->GetComponent<BeatObject>();
            if (object == nullptr || object->beat == nullptr || object->beat->kind > 1)
                continue;
            seenNotes.insert(object->beat->id);
            const OrvixEngine::Vector3 at = root->GetChild(i)->get_position();
            if (at.z > racerZ - 0.5f && at.z < nearest)
            {
                nearest = at.z;
                target = LaneOf(at.x);
            }
        }
        const char* key = nullptr;
        if (restFrames > 0)
            --restFrames;
        else if (target >= 0 && target != racer->lane)
            key = target < racer->lane ? "a" : "d";
        if (key != nullptr)
        {
            SetKeyState(KeyCodeFromName(key), true);
            restFrames = 2;
        }
        LoopFrame();
        if (key != nullptr)
            SetKeyState(KeyCodeFromName(key), false);
        // The output level meter on the race music writes it every frame.
        loudestMusic = std::max(loudestMusic, RaceContext::musicLevel.Get());

        // Now and then the frame read back where the beat objects stand.
        if (frame % 15 == 0 && drawnLanes.size() < 2)
        {
            for (std::int32_t i = 0; i < root->get_childCount(); ++i)
            {
                OrvixEngine::Transform* child = root->GetChild(i);
                if (child->GetComponent<BeatObject>() == nullptr)
                    continue;
                const OrvixEngine::Vector3 at = child->get_position();
                Vector3f screen;
                if (!camera->WorldToScreenPoint(Vector3f(at.x, at.y + 0.3f, at.z), screen) ||
                    screen.z <= 0.0f)
                    continue;
                const int x = static_cast<int>(screen.x);
                const int y = static_cast<int>(screen.y);
                if (x < 0 || y < 0 || x >= kWidth || y >= kHeight)
                    continue;
                const Pixel p = ReadPixel(x, y);
                if (IsBeatColour(p))
                    drawnLanes.insert(LaneOf(at.x));
                else if (sampled.size() < 600 && at.z - racerZ < 15.0f)
                    sampled += std::to_string(x) + "," + std::to_string(y) + ": " +
                               std::to_string(p[0]) + " " + std::to_string(p[1]) + " " +
                               std::to_string(p[2]) + "; ";
            }
        }
    }

    EXPECT_GT(loudestMusic, 0.0f) << "the music's level while the song played";

    // A drained race: the drain empties the sliver on the next frame, the
    // frame after asks for the energy-out state.
    RaceContext::energy = 0.001f;
    LoopFrame();
    EXPECT_EQ(0.0f, RaceContext::energy.Get());
    for (int frame = 0; frame < 5 && RaceContext::stateId != 6; ++frame)
        LoopFrame();
    ASSERT_EQ(static_cast<int>(GameStateId::EnergyOut), RaceContext::stateId.Get());
    // The energy-out state suspends the race behind the continue offer; the
    // offer's count, left alone, ends in state 5, which scores the race. The
    // end scores the distance its frame started from.
    EXPECT_FALSE(RaceContext::raceOver.Get());
    float scoredDistance = RaceContext::distance;
    for (int frame = 0; frame < 30 * 9 && RaceContext::stateId == 6; ++frame)
    {
        scoredDistance = RaceContext::distance;
        LoopFrame();
    }
    ASSERT_EQ(static_cast<int>(GameStateId::Screen5), RaceContext::stateId.Get());
    EXPECT_TRUE(RaceContext::raceOver.Get());
    const float raceGameTime = OrvixEngine::Time::get_time() - raceStartedAt;

    const int hits = RaceContext::hitsKind0 + RaceContext::hitsKind1;
    const int misses = static_cast<int>(s_Missed.size());
    // The notes that reached the racer: every note seen that has left the
    // track (touched, or behind the racer), and those still on it that were
    // passed and reported.
    std::set<int> live;
    std::set<int> passed;
    OrvixEngine::Transform* root = spawner->spawnRoot->get_transform();
    for (std::int32_t i = 0; i < root->get_childCount(); ++i)
    {
        auto* object = root->GetChild(i)->GetComponent<BeatObject>();
        if (object == nullptr || object->beat == nullptr ||
            !root->GetChild(i)->get_gameObject()->get_activeSelf())
            continue;
        live.insert(object->beat->id);
        if (object->missReported)
            passed.insert(object->beat->id);
    }
    int reached = static_cast<int>(passed.size());
    for (int id : seenNotes)
        reached += live.count(id) == 0 ? 1 : 0;
    EXPECT_GT(reached, 20);
    EXPECT_GE(hits * 10, reached * 6) << hits << " hits of " << reached << " notes reached";
    EXPECT_EQ(reached, hits + misses)
        << hits << " hits and " << misses << " misses of " << reached << " notes reached";
    EXPECT_EQ(hits * 100 + OrvixEngine::Mathf::RoundToInt(scoredDistance) +
                  RaceContext::bestCombo * 50 + RaceContext::refillCount * 200,
              RaceContext::score.Get());
    EXPECT_EQ(1, songRecord->playCount);
    EXPECT_GT(songRecord->endTime, songRecord->startTime);
    EXPECT_NEAR(raceGameTime, songRecord->lastDuration, 1.5f / 30.0f);
    EXPECT_GE(drawnLanes.size(), 2u) << "beat objects drawn in at least two lanes; " << sampled;

    // The results routine on a host copies the race into the song's record.
    const int hitsA = RaceContext::hitsKind0;
    const int hitsB = RaceContext::hitsKind1;
    flow->StartCoroutine(RaceContext::raceController->CreateResultsRoutine(flow));
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (songRecord->lastHitsA != hitsA && std::chrono::steady_clock::now() < deadline)
        LoopFrame();
    for (int frame = 0; frame < 10; ++frame)
        LoopFrame();
    EXPECT_EQ(hitsA, songRecord->lastHitsA);
    EXPECT_EQ(hitsB, songRecord->lastHitsB);
    EXPECT_GT(hitsA, 0);

    session.Stop();

    // The device wrote the mix as float samples: the song was heard.
    long heard = 0;
    long written = 0;
    if (std::FILE* file = std::fopen(output.c_str(), "rb"))
    {
        float sample = 0.0f;
        while (std::fread(&sample, sizeof(sample), 1, file) == 1)
        {
            ++written;
            heard += std::fabs(sample) > 1e-4f ? 1 : 0;
        }
        std::fclose(file);
    }
    std::remove(output.c_str());
    EXPECT_GT(heard, 48000L * 10) << "samples of the song on the disk device, of " << written;
}
// The shipped gate segment at both of its gates, through the eight songs of
// mode 0: each song's end loads the next, whose gate is a loop gate that
// starts it as the racer passes; the end of song 8, the last, queues the
// finish gate, and passing it completes the level: the finale asks for the
// completed race's state, which scores it.
TEST(RaceEndToEndPlayer, TheShippedGatesCarryARaceThroughTheEightSongsToTheFinish)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    // No music to hear: the dummy device.
    KelvandorTests::GameBundleSession session("");
    GameFlow* flow = session.BootToMenu(kWidth, kHeight, 30);
    ASSERT_NE(nullptr, flow);
    s_Gates.clear();
    ASSERT_TRUE(session.StartRace(flow, 1));
    ASSERT_EQ(8, SaveStore::Instance->GetTrackCount());
    auto* probe = ScriptNew<GateProbe>();
    using TwoTexts = EventCallback<System::String*, System::String*>;
    EventMessenger<System::String*, System::String*>::AddListener(
        EventNames::FinishGateReached(), ScriptDelegateNew<TwoTexts, &GateProbe::OnFinish>(probe));
    EventMessenger<System::String*, System::String*>::AddListener(
        EventNames::LoopGateReached(), ScriptDelegateNew<TwoTexts, &GateProbe::OnLoop>(probe));
    // Nobody steers: the energy is held so that only the gates end the race.
    RaceContext::raceController->noDrain = true;
    // The song's slabs come from its segment bundle with their animators,
    // which the track pulses.
    TrackStreamer* track = TrackStreamer::instance;
    ASSERT_NE(nullptr, track);
    ASSERT_NE(nullptr, track->currentSegment);
    EXPECT_EQ("Track1-Slab", ScriptStringToUTF8(track->currentSegment->get_name()));
    EXPECT_NE(nullptr, track->currentSegment->GetComponent<SegmentAnimator>());
    ASSERT_NE(nullptr, track->animators);
    EXPECT_GE(track->animators->get_Count(), 1);

    // Each song's end as the song player reports it, without waiting for it.
    for (int song = 1; song < 8; ++song)
    {
        EventMessenger<std::int32_t>::Broadcast(EventNames::SongFinished(), song,
                                                BroadcastMode::ListenerOptional);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (s_Gates.size() < static_cast<std::size_t>(song) &&
               std::chrono::steady_clock::now() < deadline)
            LoopFrame();
        ASSERT_EQ(static_cast<std::size_t>(song), s_Gates.size()) << "no gate after song " << song;
        EXPECT_TRUE(PassedByRacer(s_Gates.back(), "loop")) << s_Gates.back();
        EXPECT_EQ(song + 1, RaceContext::songId.Get());
        EXPECT_EQ(song, RaceContext::previousSongId.Get());
        ASSERT_EQ(static_cast<int>(GameStateId::Race), RaceContext::stateId.Get());
    }
    EXPECT_FALSE(RaceContext::allSongsDone.Get());
    TrackResult* song7 = SaveStore::Instance->GetRecord(0, 7);
    ASSERT_NE(nullptr, song7);

    EventMessenger<std::int32_t>::Broadcast(EventNames::SongFinished(), 8,
                                            BroadcastMode::ListenerOptional);
    EXPECT_TRUE(RaceContext::allSongsDone.Get());
    // The finish gate's run-out follows it on the track.
    const std::string runout = ScriptStringToUTF8(TrackStreamer::RunoutSegmentName());
    bool runoutShown = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (RaceContext::stateId != static_cast<int>(GameStateId::Screen5) &&
           std::chrono::steady_clock::now() < deadline)
    {
        LoopFrame();
        OrvixEngine::Transform* root = track->segmentRoot->get_transform();
        for (std::int32_t i = 0; i < root->get_childCount(); ++i)
        {
            OrvixEngine::GameObject* segment = root->GetChild(i)->get_gameObject();
            runoutShown |= segment->get_activeSelf() &&
                           ScriptStringToUTF8(segment->get_name()) == runout;
        }
    }
    ASSERT_EQ(static_cast<int>(GameStateId::Screen5), RaceContext::stateId.Get())
        << "the finale did not complete the race";
    EXPECT_TRUE(runoutShown);
    ASSERT_EQ(8u, s_Gates.size());
    EXPECT_TRUE(PassedByRacer(s_Gates.back(), "finish")) << s_Gates.back();
    EXPECT_TRUE(RaceContext::raceOver.Get());
    EXPECT_GT(RaceContext::score.Get(), 0);
    // The level's end is stamped on the song the finish gate followed.
    EXPECT_EQ(7, RaceContext::previousSongId.Get());
    EXPECT_GT(song7->endTime, song7->startTime);

    session.Stop();
}
} // namespace RaceEndToEnd
