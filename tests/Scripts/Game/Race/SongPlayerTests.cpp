// The song player over the audio module on the kit's manual output, with a
// real clip (sound-icons' 1.26 s prompt) mixed at the pace of a 60 fps clock:
// the beat dispatch, the song end, pause and stop, the beat-map texts it
// keeps and the loader's file:// read through the shell's transport.
#include "Scripts/Game/Race/SongPlayer.h"

#include "Classes/Orvix/iPhoneWWW.h"
#include "Platform/AudioKit/AudioKitTestHooks.h"
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/URLLoading/URLConnection.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Threads/MessageLoop.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Services/WWW/WWW.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/Records/GameRecords.h"
#include "Scripts/Game/Foundation/SaveStore.h"
#include "Scripts/Game/Race/BeatEvent.h"
#include "Scripts/Game/Race/GameAudio.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/GameState.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/OrvixEngine/AudioClip.h"
#include "Scripts/OrvixEngine/AudioSource.h"
#include "Scripts/OrvixEngine/Time.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"
#include "tests/Scripts/Game/Support/ManualAudio.h"
#include "tests/Scripts/Game/Support/StreamingAssetsFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
using namespace KelvandorTests;
using Kelvandor::BeatEvent;
using Kelvandor::EventMessenger;
namespace EventNames = Kelvandor::EventNames;
using Kelvandor::RaceContext;
using Kelvandor::SongPlayer;
using ScriptClip = OrvixEngine::AudioClip;
using ScriptSource = OrvixEngine::AudioSource;

// The folder the manual audio is started on; the tests take prompt.wav from it, so it has to be
// present on the machine.
constexpr const char* kSoundIcons = "/usr/share/sounds/sound-icons";
// Used both for the clock the mixer follows and for the length of each script frame, so that music
// and frames advance together.
constexpr double kFrame = 1.0 / 60.0;
// Together these two make the beat map's name, beatmap_3_2, that the load tests put on disk.
constexpr int kSongId = 3;
constexpr int kBeatMapLevel = 2;

// Set anew by each load test to a temporary folder of its own, which TearDown deletes.
std::string s_StreamingAssets;

// One line per frame of what happened in it, for the dispatch tests.
struct Frame
{
    // The music time as the frame left it, read after the scripts ran.
    float musicTime;
    std::vector<int> beats; // ids broadcast
    // A count and not a flag, so that a second broadcast of the song's end would show in the
    // total.
    int songFinished;
};

// Builds a song player around a real clip, with recorders on its two events. Time is driven by
// hand: RunFrame mixes audio up to a simulated clock and then runs one script frame, so the tests
// do not depend on the machine's speed.
class SongPlayerTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        // The listener table is static, so anything an earlier test left in it goes before new
        // components register.
        Kelvandor::EventMessengerTable::listeners->Clear();
        m_Sound.Start(kSoundIcons);
        // A fatal failure inside a helper only returns from that helper. Without this check SetUp
        // would go on with no working audio.
        ASSERT_FALSE(HasFatalFailure());

        RaceContext::songId = kSongId;
        // A lead time of 8 / (0.8 * 20) = 0.5 s.
        RaceContext::spawnDistance = 8.0f;
        RaceContext::speed = 20.0f;
        MakeSaveStore();
        m_Controller = Keep(Make("Race"))->AddComponent<Kelvandor::RaceController>();
        // This object stays inactive, so the instance is set by hand and does not depend on the
        // component waking.
        auto* audio = Keep(Make("Audio", nullptr, false))->AddComponent<Kelvandor::GameAudio>();
        Kelvandor::GameAudio::instance = audio;
        audio->currentSongId = kSongId;

        // Inactive until the source and its clip are attached: the player wakes on SetActive
        // below, which is also where it registers itself as the instance.
        OrvixEngine::GameObject* holder = Keep(Make("Song", nullptr, false));
        m_Source = holder->AddComponent<ScriptSource>();
        m_Player = holder->AddComponent<SongPlayer>();
        m_Player->musicSource = m_Source;
        m_Source->set_clip(Clip("prompt.wav"));
        {
            // Takes the reports logged while the player wakes, and ends with the block, so a
            // capture opened later by a test holds only that test's messages.
            ReportCapture quiet;
            holder->SetActive(true);
        }
        ASSERT_EQ(m_Player, SongPlayer::instance);

        // Only the song player's events are watched: the race controller's
        // own handlers need a whole race.
        Kelvandor::EventMessengerTable::listeners->Clear();
        m_Log = Root(ScriptNew<CallLog>());
        // The recorders write a line such as finished(3) or beat(...) per event; RunFrame turns
        // these lines back into counts and beat ids.
        EventMessenger<std::int32_t>::AddListener(
            EventNames::SongFinished(), NewRecorder("finished", m_Log)->Callback<std::int32_t>());
        EventMessenger<BeatEvent*>::AddListener(EventNames::BeatReached(),
                                                NewRecorder("beat", m_Log)->Callback<BeatEvent*>());
    }

    void TearDown() override
    {
        // Listeners go first, so nothing broadcast during the teardown reaches the recorders. The
        // audio is stopped only after the objects and the scene that use it are gone.
        Kelvandor::EventMessengerTable::listeners->Clear();
        GameScriptTest::TearDown();
        UnloadScene();
        m_Sound.Stop();
        // These statics would carry pointers from this test into the next, so they are cleared
        // once the objects are gone; RaceContext then returns to its starting values.
        SongPlayer::instance = nullptr;
        Kelvandor::GameAudio::instance = nullptr;
        Kelvandor::SaveStore::Instance = nullptr;
        RaceContext::raceController = nullptr;
        RaceContext::StaticCtor();
    }

    // Gives the current song a save entry under the name Level3. Its two records hold different
    // beat map numbers, 2 and 3: with mode 0 the first one counts and the loader asks for
    // beatmap_3_2, so using the wrong record would ask for another file.
    void MakeSaveStore()
    {
        auto* store = Keep(Make("Store"))->AddComponent<Kelvandor::SaveStore>();
        Kelvandor::SaveStore::Instance = store;
        store->data = ScriptNew<Kelvandor::TrackSaveData>();
        store->data->entries = ScriptNew<Kelvandor::RecordList<Kelvandor::TrackEntry*>>();
        auto* entry = ScriptNew<Kelvandor::TrackEntry>();
        entry->name = ScriptStringNew(("Level" + std::to_string(kSongId)).c_str());
        entry->record0 = ScriptNew<Kelvandor::TrackResult>();
        entry->record1 = ScriptNew<Kelvandor::TrackResult>();
        entry->record0->beatMapNumber = kBeatMapLevel;
        entry->record1->beatMapNumber = kBeatMapLevel + 1;
        store->data->entries->Add(entry);
        RaceContext::mode = 0;
    }

    // sound-icons' files: 16 kHz mono.
    ScriptClip* Clip(const char* file) { return m_Sound.Clip(file, 1, 1.264f, 16000); }

    // A 60 fps frame: the mixer renders blocks until the music has caught up
    // with the clock, then the frame runs.
    Frame RunFrame()
    {
        // A block lasts 21.3 ms and a frame 16.7 ms, so some frames mix nothing: the first has
        // none and the next three have one each, 64 ms of audio against 66.7 ms of clock. The mix
        // thus stays behind the clock by less than a block.
        m_ClockSeconds += kFrame;
        // The kit's default block: 1,024 frames at 48 kHz.
        const double blockSeconds = 1024.0 / 48000.0;
        while (m_MixedSeconds + blockSeconds <= m_ClockSeconds)
        {
            AudioKitTest::MixBlocks(m_Sound.Manager()->GetFMODSystem(), 1, nullptr);
            m_MixedSeconds += blockSeconds;
        }
        // Runs between the mixing and the script frame, so that the player's update works with the
        // audio as it stands after this frame's blocks.
        m_Sound.Manager()->Update();
        // Marks where this frame's lines begin; the log keeps growing over the whole test.
        const std::int32_t before = m_Log->get_Count();
        // The recorded line does not give the id, so the beat is looked up where the cursor stood
        // before the frame. That works because at most one beat goes out per frame, which the
        // dispatch test checks separately.
        const std::int32_t cursorBefore = m_Player->beatCursor;
        RunTestFrame(kFrame);
        Frame frame{RaceContext::musicTime, {}, 0};
        for (std::int32_t i = before; i < m_Log->get_Count(); ++i)
        {
            const std::string text = ScriptStringToUTF8(m_Log->get_Item(i));
            if (text.rfind("beat(", 0) == 0)
                frame.beats.push_back(m_Player->beatEvents->get_Item(cursorBefore)->id);
            else if (text == "finished(" + std::to_string(kSongId) + ")")
                ++frame.songFinished;
            else
                ADD_FAILURE() << text;
        }
        return frame;
    }

    std::vector<Frame> RunFrames(int count)
    {
        std::vector<Frame> frames;
        for (int i = 0; i < count; ++i)
            frames.push_back(RunFrame());
        return frames;
    }

    // The game states' race start.
    void StartRace(const char* beatMap)
    {
        // The text is stored first because ParseBeatMap reads it back by the current song id. Play
        // comes last, so the music starts with the beat list filled and the progress reset.
        m_Player->StoreBeatMapText(kSongId, ScriptStringNew(beatMap));
        m_Player->ResetComponent();
        m_Player->StartProgress();
        m_Player->ParseBeatMap();
        m_Player->Play();
    }

    // Sums one int field, chosen by a pointer to member, over the frames.
    static int Count(const std::vector<Frame>& frames, int Frame::*field)
    {
        int total = 0;
        for (const Frame& f : frames)
            total += f.*field;
        return total;
    }

    ManualAudio m_Sound;
    Kelvandor::RaceController* m_Controller = nullptr;
    ScriptSource* m_Source = nullptr;
    SongPlayer* m_Player = nullptr;
    CallLog* m_Log = nullptr;
    // Simulated clock and audio mixed so far, both in seconds. They run on through a test that
    // starts more than one race, so the second race keeps the same pace.
    double m_ClockSeconds = 0;
    double m_MixedSeconds = 0;
};

// The lead time of 0.5 s is taken off each time: 0.2 becomes -0.3 and 0.9 becomes 0.4. The middle
// line has two filled columns and so gives two beats, ids 2 and 3; the block line becomes id 4.
TEST_F(SongPlayerTest, BeatsGoOutOnePerFrameAndTheClipEndsTheSongOnce)
{
    // Shifted times: -0.3 (never sent), 0.4, 0.4, 0.5.
    StartRace("0.2\tTAP\t\t\n0.9\tTAP\t\tHOLD\n1.0\tblock\t\t\n");
    EXPECT_EQ(3, RaceContext::noteCount.Get()) << "three notes; the obstacle is not one";
    // Two seconds of frames against a clip of 1.26 s, which leaves about 0.7 s after the end in
    // which a repeated finish event would be counted.
    std::vector<Frame> frames = RunFrames(120);

    // Two parallel lists: the ids in the order they were sent, and the index of the frame each
    // went out in.
    std::vector<int> sent;
    std::vector<std::size_t> sentAt;
    for (std::size_t i = 0; i < frames.size(); ++i)
    {
        EXPECT_LE(frames[i].beats.size(), 1u) << "frame " << i;
        for (int id : frames[i].beats)
        {
            sent.push_back(id);
            sentAt.push_back(i);
        }
    }
    ASSERT_EQ((std::vector<int>{2, 3, 4}), sent);
    // Beat 2 goes out in the first frame whose music is 0.01 past 0.4.
    EXPECT_GT(frames[sentAt[0]].musicTime - 0.4f, 0.01f);
    // The frame before must still be within the 0.01 margin, which pins the dispatch to the first
    // possible frame and not just to some later one.
    EXPECT_LE(frames[sentAt[0] - 1].musicTime - 0.4f, 0.01f);
    EXPECT_EQ(sentAt[0] + 1, sentAt[1]) << "same-time beats on consecutive frames";
    EXPECT_GT(sentAt[2], sentAt[1]);

    EXPECT_EQ(1, Count(frames, &Frame::songFinished));
    EXPECT_TRUE(m_Player->songEnded);
    // The end of the song also puts the shared music time back to zero.
    EXPECT_EQ(0.0f, RaceContext::musicTime.Get());
    EXPECT_FALSE(m_Source->get_isPlaying());
}

// A paused or stopped source is no longer playing, just like one whose clip has run out. The
// player has to tell these apart, or a pause would finish the race.
TEST_F(SongPlayerTest, PauseAndStopAreNoSongEnd)
{
    StartRace("0.9\tTAP\t\t\n");
    // A third of a second, well before the clip's end, so no natural end can mix with the pause.
    RunFrames(20);
    m_Player->Pause();
    std::vector<Frame> paused = RunFrames(30);
    EXPECT_EQ(0, Count(paused, &Frame::songFinished));
    EXPECT_FALSE(m_Player->songEnded);
    // Going on after a pause takes two calls here: the progress is started again, then the audio
    // resumes.
    m_Player->StartProgress();
    m_Player->Resume();
    // About 1.7 s, more than the rest of the clip, so the song now ends by itself, and once.
    std::vector<Frame> resumed = RunFrames(100);
    EXPECT_EQ(1, Count(resumed, &Frame::songFinished));

    // The first race has ended, so the check for songEnded below also shows that starting again
    // cleared the flag.
    StartRace("0.9\tTAP\t\t\n");
    RunFrames(20);
    m_Player->Stop();
    EXPECT_EQ(0, Count(RunFrames(30), &Frame::songFinished));
    EXPECT_FALSE(m_Player->songEnded);
}

// In test mode a store changes nothing, neither an existing text nor a new key. The second text
// would give three beats, so the single beat after parsing shows that the first text was kept.
TEST_F(SongPlayerTest, TextsAreKeptBySongAndTestModeStoresNone)
{
    m_Player->StoreBeatMapText(kSongId, ScriptStringNew("1\tTAP\t\t\n"));
    m_Controller->testMode = true;
    m_Player->StoreBeatMapText(kSongId, ScriptStringNew("1\tTAP\tTAP\tTAP\n"));
    m_Player->StoreBeatMapText(kSongId + 1, ScriptStringNew("1\tTAP\t\t\n"));
    EXPECT_FALSE(m_Player->beatMapTexts->ContainsKey(kSongId + 1));
    m_Player->ParseBeatMap();
    EXPECT_EQ(1, m_Player->beatEvents->get_Count());

    // Song 8 has no stored text. Parsing it empties the list left by the previous song, so old
    // beats cannot run in the new race, and logs one line.
    RaceContext::songId = kSongId + 5;
    ReportCapture capture;
    m_Player->ParseBeatMap();
    EXPECT_EQ(0, m_Player->beatEvents->get_Count());
    EXPECT_EQ(1, capture.CountContaining("No beat map for song 8"));
}

// The loader reads the streaming-assets folder through the shell's transport.
class SongPlayerLoadTest : public SongPlayerTest
{
protected:
    void SetUp() override
    {
        SongPlayerTest::SetUp();
        // A writable array, because mkdtemp replaces the X characters in place with the name of
        // the folder it creates.
        char pattern[] = "/tmp/orvix-beatmaps-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        s_StreamingAssets = pattern;
        UseStreamingAssetsFolder(s_StreamingAssets);
        InstallIPhoneWWWFactory();
    }
    void TearDown() override
    {
        // The factory is removed first, then the passes go on, with the jobs they post, until no
        // transport work is left. Only then is the folder deleted, so no request still reads from
        // it.
        SetWWWFactory(nullptr);
        while (RunURLLoadingPass(10) > 0)
            ExecuteMessageLoopJobs();
        std::filesystem::remove_all(s_StreamingAssets);
        SongPlayerTest::TearDown();
    }

    // What the loader reported, once its request is done (it then logs its
    // last line).
    std::vector<std::string> LoadAndWait(int songId)
    {
        ReportCapture capture;
        m_Player->LoadBeatMap(songId);
        // The limit is in real time, since the transport works at its own pace while the frames
        // below add nothing to the engine's clock.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (capture.CountContaining("Loaded beat map ") +
                   capture.CountContaining("Beat map not read") ==
               0)
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                ADD_FAILURE() << "the request never ended";
                break;
            }
            // One round runs the posted jobs, gives the transport a pass and then runs a frame of
            // zero seconds, in which the loading routine can go on without engine time passing.
            ExecuteMessageLoopJobs();
            RunURLLoadingPass(1);
            RunTestFrame(0.0);
        }
        return capture.Messages();
    }

    // Counts messages and not occurrences: a message that holds the part twice adds one.
    static int CountContaining(const std::vector<std::string>& messages, const std::string& part)
    {
        int count = 0;
        for (const std::string& message : messages)
            count += message.find(part) != std::string::npos ? 1 : 0;
        return count;
    }
};

// The file's text is stored as it is, without parsing. A failed read leaves the entry alone, so a
// song that was loaded once can still be raced after its file has gone.
TEST_F(SongPlayerLoadTest, ReadsTheFileAddressAndKeepsTheTextWhenTheFileIsMissing)
{
    const std::string path = s_StreamingAssets + "/beatmap_3_2.txt";
    const std::string text = "0:1.50\tTAP\t\tHOLD\n";
    std::ofstream(path, std::ios::binary) << text;
    std::vector<std::string> messages = LoadAndWait(kSongId);
    System::String* stored = nullptr;
    ASSERT_TRUE(m_Player->beatMapTexts->TryGetValue(kSongId, stored));
    EXPECT_EQ(text, ScriptStringToUTF8(stored));
    EXPECT_EQ(1, CountContaining(messages, "Loading beat map beatmap_3_2"));
    EXPECT_EQ(1, CountContaining(messages, "Loaded beat map " + path));

    std::filesystem::remove(path);
    // The list is replaced, so the counts below cover the second load alone.
    messages = LoadAndWait(kSongId);
    ASSERT_TRUE(m_Player->beatMapTexts->TryGetValue(kSongId, stored));
    EXPECT_EQ(text, ScriptStringToUTF8(stored)) << "the missing file kept the stored text";
    EXPECT_EQ(1, CountContaining(messages, "Beat map not read, kept the stored text: " + path))
        << "the error names the path";
    EXPECT_EQ(0, CountContaining(messages, "Loaded beat map "));
}

// The race routine waits for the beat map's read, not a fixed 0.3 s: a read
// held back well past that still reaches the race before it starts.
TEST_F(SongPlayerLoadTest, TheRaceRoutineStartsOnlyOnceItsSlowBeatMapReadHasEnded)
{
    MakeSaveStore();
    const std::string text = "0:1.50\tTAP\t\tHOLD\n";
    std::ofstream(s_StreamingAssets + "/beatmap_3_2.txt", std::ios::binary) << text;
    // An older text, so that finding the file's text at the end proves the read replaced it before
    // the race began.
    m_Player->StoreBeatMapText(kSongId, ORVIX_STR("stale"));
    OrvixEngine::GameObject* parts = Keep(Make("Race", nullptr, false));
    auto* controller = parts->AddComponent<Kelvandor::RaceController>();
    controller->playMode = true;
    RaceContext::raceController = controller;
    OrvixEngine::GameObject* flowObject = Keep(Make("Flow", nullptr, false));
    // A child state with the race's id, in place before the flow wakes, gives the routine a state
    // to change to.
    Make("Start", flowObject->get_transform())->AddComponent<Kelvandor::GameState>()->stateId =
        Kelvandor::GameStateId::Race;
    auto* flow = flowObject->AddComponent<Kelvandor::GameFlow>();
    flow->songPlayer = m_Player;
    {
        ReportCapture quiet;
        flowObject->SetActive(true);
    }
    // Set after the flow has woken, so the 2 waited for below has to come from the routine.
    RaceContext::stateId = 0;

    ReportCapture capture;
    flow->StartCoroutine(flow->LoadSongThenRaceRoutine(kSongId));
    // Ten frames of 0.05 s without the transport: the read cannot end.
    for (int frame = 0; frame < 10; ++frame)
        RunTestFrame(0.05);
    EXPECT_EQ(0, RaceContext::stateId.Get()) << "the race waited past 0.3 s for the read";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Now the transport gets its passes; the read ends and the routine can move on to the race.
    while (RaceContext::stateId.Get() != 2 && std::chrono::steady_clock::now() < deadline)
    {
        ExecuteMessageLoopJobs();
        RunURLLoadingPass(1);
        RunTestFrame(0.01);
    }
    ASSERT_EQ(2, RaceContext::stateId.Get());
    System::String* stored = nullptr;
    ASSERT_TRUE(m_Player->beatMapTexts->TryGetValue(kSongId, stored));
    EXPECT_EQ(text, ScriptStringToUTF8(stored)) << "the race starts with the new text";
    EXPECT_EQ(kSongId, RaceContext::songId.Get());
    EXPECT_EQ(1, capture.CountContaining("Loaded beat map "));
    // A static that would outlast this test's flow object; the teardown in these fixtures resets
    // other statics but not this one.
    Kelvandor::GameFlow::instance = nullptr;
}

// A quick read still leaves the beat map its 0.3 s.
TEST_F(SongPlayerLoadTest, TheRaceRoutineWaitsAtLeastTheMinimumAfterAQuickRead)
{
    MakeSaveStore();
    std::ofstream(s_StreamingAssets + "/beatmap_3_2.txt", std::ios::binary) << "0:1.50\tTAP\n";
    OrvixEngine::GameObject* parts = Keep(Make("Race", nullptr, false));
    auto* controller = parts->AddComponent<Kelvandor::RaceController>();
    controller->playMode = true;
    RaceContext::raceController = controller;
    OrvixEngine::GameObject* flowObject = Keep(Make("Flow", nullptr, false));
    Make("Start", flowObject->get_transform())->AddComponent<Kelvandor::GameState>()->stateId =
        Kelvandor::GameStateId::Race;
    auto* flow = flowObject->AddComponent<Kelvandor::GameFlow>();
    flow->songPlayer = m_Player;
    {
        ReportCapture quiet;
        flowObject->SetActive(true);
    }
    RaceContext::stateId = 0;
    flow->StartCoroutine(flow->LoadSongThenRaceRoutine(kSongId));
    // Read after starting the routine, which passes no engine time, so the whole wait falls into
    // the frames that follow.
    const float start = OrvixEngine::Time::get_time();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Each round adds 0.02 s, so the minimum takes about 15 frames. The upper bound of 0.5 s
    // leaves about ten more for the read and the state change.
    while (RaceContext::stateId.Get() != 2 && std::chrono::steady_clock::now() < deadline)
    {
        ExecuteMessageLoopJobs();
        RunURLLoadingPass(1);
        RunTestFrame(0.02);
    }
    ASSERT_EQ(2, RaceContext::stateId.Get());
    // The 1e-4 allows for rounding in the summed float time, not for an earlier start.
    EXPECT_GE(OrvixEngine::Time::get_time() - start, 0.3f - 1e-4f);
    EXPECT_LT(OrvixEngine::Time::get_time() - start, 0.5f) << "not much more than the minimum";
    Kelvandor::GameFlow::instance = nullptr;
}
} // namespace
