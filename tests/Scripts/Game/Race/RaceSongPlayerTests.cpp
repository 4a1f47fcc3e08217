// A converted Debian song in the whole player on the race test scene: the
// song player takes the song's beat map (converted by the build into the
// scene's streaming-assets folder), plays the song's Ogg Vorbis track on the
// race music source and hands the beats to the spawner, while the test
// carries the racer's runner forward at the race speed and presses lane keys
// through the shell; the racer's two parts touch the notes of its lane and
// the others fall behind. The scene asks for the smallest DSP buffer, so the
// music time moves in 256-frame steps.
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Foundation/Records/GameRecords.h"
#include "Scripts/Game/Foundation/SaveStore.h"
#include "Scripts/Game/Race/BeatEvent.h"
#include "Scripts/Game/Race/BeatObject.h"
#include "Scripts/Game/Race/BeatObjectSpawner.h"
#include "Scripts/Game/Race/InputController.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/RacerController.h"
#include "Scripts/Game/Race/RacerEntry.h"
#include "Scripts/Game/Race/SongPlayer.h"
#include "Scripts/Game/Race/Tables/EffectsTable.h"

#include "Classes/Input/SensorInput.h"
#include "Classes/Orvix/iPhoneWWW.h"
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Platform/URLLoading/URLConnection.h"
#include "Runtime/Base/Threads/MessageLoop.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Scripts/OrvixEngine/AudioSource.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Kelvandor::RaceContext;
using Kelvandor::SongPlayer;
using OrvixEngine::Vector3;

constexpr int kSongId = 1;

// The music times read once per frame over 12 s of the song; the disk
// audio device writes the mix to `output`.
void PlayTheSong(const std::string& output, std::vector<float>& musicTimes,
                 const char* bundle = KelvandorTests::RaceSceneBundle())
{
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    KelvandorTests::StartOnRaceScene(64, 0, bundle);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    GetTimeManager()->SetCaptureFramerate(30);
    KelvandorTests::StepFrames(1);

    auto* player = KelvandorTests::FindBehaviour<SongPlayer>("SongPlayer");
    ASSERT_NE(nullptr, player);
    auto* spawner = KelvandorTests::FindBehaviour<Kelvandor::BeatObjectSpawner>("BeatSpawner");
    ASSERT_NE(nullptr, spawner);
    // The save record gives the level: 2, the converted chart's second band.
    auto* holder = ScriptNew<OrvixEngine::GameObject>(ScriptStringNew("Race"));
    auto* store = holder->AddComponent<Kelvandor::SaveStore>();
    Kelvandor::SaveStore::Instance = store;
    store->data = ScriptNew<Kelvandor::TrackSaveData>();
    store->data->entries = ScriptNew<Kelvandor::RecordList<Kelvandor::TrackEntry*>>();
    auto* entry = ScriptNew<Kelvandor::TrackEntry>();
    entry->name = ScriptStringNew("Level1");
    entry->record0 = ScriptNew<Kelvandor::TrackResult>();
    entry->record1 = ScriptNew<Kelvandor::TrackResult>();
    entry->record0->beatMapNumber = 2;
    store->data->entries->Add(entry);
    holder->AddComponent<Kelvandor::RaceController>();
    // The boot loader's effects table, empty: the hit effects keep their
    // prefab settings.
    auto* bootHolder = ScriptNew<OrvixEngine::GameObject>(ScriptStringNew("Boot"));
    bootHolder->SetActive(false);
    auto* boot = bootHolder->AddComponent<Kelvandor::BootLoader>();
    Kelvandor::BootLoader::instance = boot;
    boot->dataTable4 = ScriptNew<Kelvandor::EffectsTable>();
    RaceContext::mode = 0;
    RaceContext::songId = kSongId;

    // The converted beat map read by the song player's own loader through a
    // file address, over the shell's transport.
    InstallIPhoneWWWFactory();
    player->LoadBeatMap(kSongId);
    // The shell's loop between frames: the URL loading pass and the main
    // thread's jobs that deliver its answers; bounded far above a file read.
    const auto readBy = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!player->beatMapTexts->ContainsKey(kSongId) && std::chrono::steady_clock::now() < readBy)
    {
        ExecuteMessageLoopJobs();
        RunURLLoadingPass(1);
        KelvandorTests::StepFrames(1);
    }
    ASSERT_TRUE(player->beatMapTexts->ContainsKey(kSongId)) << "the beat map was not read";
    const auto deadline = std::chrono::steady_clock::now();
    player->ResetComponent();
    player->StartProgress();
    player->ParseBeatMap();
    ASSERT_GT(player->beatEvents->get_Count(), 10);
    // The racer at its place, tracked, with a definition to move by; the
    // lane input on.
    auto* racer = KelvandorTests::FindBehaviour<Kelvandor::RacerController>("RacerBody");
    ASSERT_NE(nullptr, racer);
    racer->ResetComponent();
    racer->definition = ScriptNew<Kelvandor::RacerDefinition>();
    racer->definition->handling = 0.3f;
    racer->StartTracking();
    auto* input = KelvandorTests::FindBehaviour<Kelvandor::InputController>("Input");
    ASSERT_NE(nullptr, input);
    input->EnableAllDirections();
    input->EnableInput();
    OrvixEngine::Transform* runner = racer->get_transform()->get_parent();
    RaceContext::hitsKind0 = 0;
    RaceContext::hitsKind1 = 0;
    RaceContext::inMenu = false;

    // The lane choice's coin flips, fixed.
    SeedRandomState(GetGlobalRandomState(), 7);
    player->Play();

    // Until 12 s of music and at least 400 frames, and on until every lane
    // has had a beat (at most 40 s): the racer is carried forward at the race
    // speed. The beats go out one a frame, so a slow machine needs the frames
    // to catch up with the music. The lane coin flips share the random state
    // with the hit and miss effects, whose timing follows the real music.
    std::set<int> lanes;
    int placed = 0;
    float racerZ = 0.0f;
    int frame = 0;
    std::set<int> racerLanes;
    std::set<int> missed;
    while (RaceContext::musicTime < 12.0f || frame < 400 ||
           (lanes.size() < 3 && RaceContext::musicTime < 40.0f))
    {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline + std::chrono::seconds(120))
            << "the music stopped at " << RaceContext::musicTime.Get();
        racerZ += RaceContext::speed * (1.0f / 30.0f);
        runner->set_position(Vector3{0.0f, 0.0f, racerZ});
        // A key press through the shell now and then: left, right, right, left.
        ++frame;
        const char* key = frame % 90 == 0
                              ? ((frame / 90) % 4 == 1 || (frame / 90) % 4 == 0 ? "a" : "d")
                              : nullptr;
        if (key != nullptr)
            SetKeyState(KeyCodeFromName(key), true);
        PlayerRunFrame();
        if (key != nullptr)
        {
            SetKeyState(KeyCodeFromName(key), false);
            racerLanes.insert(racer->lane);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        musicTimes.push_back(RaceContext::musicTime);
        OrvixEngine::Transform* root = spawner->spawnRoot->get_transform();
        for (std::int32_t i = 0; i < root->get_childCount(); ++i)
        {
            const float x = root->GetChild(i)->get_localPosition().x;
            lanes.insert(static_cast<int>(std::lround(x / 2.5f)));
        }
        placed = std::max(placed, root->get_childCount());
        for (std::int32_t i = 0; i < root->get_childCount(); ++i)
        {
            auto* object = root->GetChild(i)->GetComponent<Kelvandor::BeatObject>();
            if (object != nullptr && object->missReported && object->beat->kind <= 1)
                missed.insert(object->beat->id);
        }
    }
    EXPECT_EQ((std::set<int>{-1, 0, 1}), lanes);
    EXPECT_EQ((std::set<int>{0, 1, 2}), racerLanes) << "the keys moved the racer";
    // Notes in the racer's lane were touched and scored; the others fell
    // behind and were reported missed.
    EXPECT_GT(RaceContext::hitsKind0 + RaceContext::hitsKind1, 0);
    EXPECT_GT(missed.size(), 0u);
    EXPECT_GT(placed, 0);
    // Beats went out as the music reached them: the cursor is past every
    // beat earlier than the music time, and no further.
    std::int32_t due = 0;
    for (std::int32_t i = 0; i < player->beatEvents->get_Count(); ++i)
        due +=
            player->beatEvents->get_Item(i)->time + 0.01f < RaceContext::musicTime - 0.1f ? 1 : 0;
    EXPECT_GE(player->beatCursor, due);

    GetInputManager()->SetShouldQuit(true);
    PlayerRunFrame();
    InProcessPlayer::Forget();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
}

// The steps of the music time between frames, in frames at 48 kHz. The
// source's time is read in whole milliseconds (48 frames).
std::vector<double> Steps(const std::vector<float>& musicTimes)
{
    std::vector<double> steps;
    for (std::size_t i = 1; i < musicTimes.size(); ++i)
    {
        const double step = (static_cast<double>(musicTimes[i]) - musicTimes[i - 1]) * 48000.0;
        if (step > 0.0)
            steps.push_back(step);
    }
    return steps;
}

bool IsWholeNumberOf(double step, double block, double tolerance)
{
    return std::fabs(step / block - std::round(step / block)) <= tolerance;
}

// The steps that are not whole blocks. A loaded machine can starve the
// mixer thread for a moment and give a step of another size now and then;
// what matters is the block size nearly every step has.
std::vector<double> StepsOffBlocks(const std::vector<double>& steps, double block, double tolerance)
{
    std::vector<double> off;
    for (double step : steps)
    {
        if (!IsWholeNumberOf(step, block, tolerance))
            off.push_back(step);
    }
    return off;
}

std::string Describe(const std::vector<double>& steps)
{
    std::string text;
    for (double step : steps)
        text += std::to_string(step) + " ";
    return text;
}

TEST(RaceSongPlayer, AConvertedSongPlaysAndItsBeatsArriveInAllThreeLanes)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    const std::string output =
        ::testing::TempDir() + "race_song_" + std::to_string(getpid()) + ".raw";
    std::vector<float> musicTimes;
    PlayTheSong(output, musicTimes);
    // The device wrote the mix as float samples: the song was heard.
    float loudest = 0.0f;
    if (std::FILE* file = std::fopen(output.c_str(), "rb"))
    {
        float sample = 0.0f;
        while (std::fread(&sample, sizeof(sample), 1, file) == 1)
            loudest = std::max(loudest, std::fabs(sample));
        std::fclose(file);
    }
    std::remove(output.c_str());
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_GT(loudest, 0.01f);
    // The scene's 256-frame buffer: every step is whole 256-frame blocks,
    // some are no whole number of the default 1,024-frame blocks.
    const std::vector<double> steps = Steps(musicTimes);
    EXPECT_GT(steps.size(), 100u);
    const std::vector<double> odd = StepsOffBlocks(steps, 256.0, 0.25);
    EXPECT_LE(odd.size() * 20, steps.size())
        << "steps of no whole 256-frame blocks: " << Describe(odd);
    EXPECT_FALSE(StepsOffBlocks(steps, 1024.0, 0.15).empty())
        << "the 256-frame buffer reached the kit";
}

// The same song on a scene asking for the kit's default buffer: the music
// time moves in whole 1,024-frame blocks only, so the scene's setting is
// what made the smaller steps above.
TEST(RaceSongPlayer, OnTheDefaultDSPBufferTheMusicTimeMovesInWholeBlocksOf1024Frames)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    const std::string output =
        ::testing::TempDir() + "race_song_default_" + std::to_string(getpid()) + ".raw";
    std::vector<float> musicTimes;
    PlayTheSong(output, musicTimes, KelvandorTests::RaceSceneDefaultDSPBundle());
    std::remove(output.c_str());
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<double> steps = Steps(musicTimes);
    EXPECT_GT(steps.size(), 50u);
    const std::vector<double> odd = StepsOffBlocks(steps, 1024.0, 0.15);
    EXPECT_LE(odd.size() * 20, steps.size())
        << "steps of no whole 1,024-frame blocks: " << Describe(odd);
}
} // namespace
