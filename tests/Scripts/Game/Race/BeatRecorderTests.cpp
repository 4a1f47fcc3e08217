// The beat recorder and its panel over the audio module on the kit's manual
// output: a long silent clip whose position the tests set (nothing is mixed,
// so the music time stays where it was put), keys through the input
// manager, one 50 ms frame at a time; the recorded lines against a
// hand-written fixture, the markers from the prefab pool, the tap's delayed
// line, the saved file read back by the song player's parser, and the
// panel's time texts, pulse and buttons.
#include "Scripts/Game/Race/BeatRecorder.h"

#include "Platform/TweenKit/Tweens.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Input/KeyNames.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/Records/GameRecords.h"
#include "Scripts/Game/Foundation/SaveStore.h"
#include "Scripts/Game/Race/BeatEvent.h"
#include "Scripts/Game/Race/BeatMapParser.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/GameState.h"
#include "Scripts/Game/Race/PrefabPool.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Screens/Tools/RecorderPanel.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/AudioClip.h"
#include "Scripts/OrvixEngine/AudioSource.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Runtime/Services/Input/SharedInputManager.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"
#include "tests/Scripts/Game/Support/ManualAudio.h"
#include "tests/Scripts/Game/Support/StreamingAssetsFolder.h"
#include "tests/Scripts/Game/Support/TestWav.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace KelvandorTests;
using Kelvandor::BeatRecorder;
using Kelvandor::EventMessenger;
using Kelvandor::RaceContext;
using Kelvandor::RecorderPanel;
using OrvixEngine::GameObject;
namespace EventNames = Kelvandor::EventNames;

constexpr double kRecorderFrame = 0.05;
constexpr int kRecorderSongId = 4;
constexpr int kRecorderLevel = 3;
constexpr int kSilenceRate = 8000;
constexpr float kSilenceSeconds = 140.0f;

std::string s_RecorderStreamingAssets;

// The recorded session's expected text, written by hand.
std::string FixturePath()
{
    return std::string(ORVIX_TEST_SOURCE_DIR) + "/Fixtures/recorded-session.txt";
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

class BeatRecorderTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        Kelvandor::EventMessengerTable::listeners->Clear();
        char pattern[] = "/tmp/orvix-recorder-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Folder = pattern;
        s_RecorderStreamingAssets = m_Folder + "/Raw";
        std::filesystem::create_directory(s_RecorderStreamingAssets);
        UseStreamingAssetsFolder(s_RecorderStreamingAssets);
        ASSERT_TRUE(WriteTestWav(m_Folder + "/silence.wav", kSilenceRate, 1,
                                 static_cast<int>(kSilenceRate * kSilenceSeconds),
                                 [](int) { return 0.0f; }));
        m_Sound.Start(m_Folder.c_str());
        ASSERT_FALSE(HasFatalFailure());

        m_Input = SharedInputManager();
        m_Input->ResetInputState();
        RaceContext::StaticCtor();
        RaceContext::songId = kRecorderSongId;
        RaceContext::level = kRecorderLevel;
        RaceContext::racerPosition = OrvixEngine::Vector3{1.0f, 2.0f, 3.0f};

        GameObject* holder = Keep(Make("Recorder", nullptr, false));
        m_Source = holder->AddComponent<OrvixEngine::AudioSource>();
        m_Source->set_clip(m_Sound.Clip("silence.wav", 1, kSilenceSeconds, kSilenceRate));
        m_Recorder = holder->AddComponent<BeatRecorder>();
        m_Recorder->musicSource = m_Source;
        m_MarkerParent = Keep(Make("Markers"));
        m_Recorder->markerParent = m_MarkerParent;
        holder->SetActive(true);
        m_Log = Root(ScriptNew<CallLog>());
        EventMessenger<float>::AddListener(EventNames::BeatRecorded(),
                                           NewRecorder("recorded", m_Log)->Callback<float>());
    }

    void TearDown() override
    {
        m_Input->ResetInputState();
        Kelvandor::EventMessengerTable::listeners->Clear();
        GameScriptTest::TearDown();
        UnloadScene();
        m_Sound.Stop();
        std::filesystem::remove_all(m_Folder);
        Kelvandor::PrefabPool::instance = nullptr;
        Kelvandor::SaveStore::Instance = nullptr;
        Kelvandor::GameFlow::instance = nullptr;
        RaceContext::raceController = nullptr;
        RaceContext::StaticCtor();
    }

    // The general family with a marker for each kind named.
    void MakePool(std::initializer_list<const char*> names)
    {
        auto* entries =
            ScriptArrayNew<Kelvandor::PoolEntry*>(static_cast<std::int32_t>(names.size()));
        std::int32_t i = 0;
        for (const char* name : names)
        {
            auto* entry = ScriptNew<Kelvandor::PoolEntry>();
            entry->key = ScriptStringNew(name);
            entry->prefab = Keep(Make(name, nullptr, false));
            entry->count = 1;
            entries->At(i++) = entry;
        }
        GameObject* holder = Keep(Make("Pool", nullptr, false));
        auto* pool = holder->AddComponent<Kelvandor::PrefabPool>();
        pool->generalEntries = entries;
        holder->SetActive(true);
    }

    // Plays the clip from that position; nothing is mixed, so it stays there.
    void SetMusicTime(float seconds)
    {
        if (!m_Source->get_isPlaying())
            m_Source->Play();
        m_Source->set_time(seconds);
    }

    void Frame()
    {
        m_Input->ProcessInput(static_cast<float>(kRecorderFrame));
        RunTestFrame(kRecorderFrame);
        m_Input->ClearPerFrameState();
    }

    // The keys go down together for one frame, then up.
    void Press(std::initializer_list<const char*> keys)
    {
        for (const char* key : keys)
            m_Input->SetKeyState(KeyNameToKeyCode(key), true);
        Frame();
        for (const char* key : keys)
            m_Input->SetKeyState(KeyNameToKeyCode(key), false);
        Frame();
    }

    std::string Lines() { return ScriptStringToUTF8(m_Recorder->lines->ToString()); }
    std::string SavedPath() const
    {
        return s_RecorderStreamingAssets + "/beatmap_" + std::to_string(kRecorderSongId) + "_" +
               std::to_string(kRecorderLevel) + ".txt";
    }

    // The session of the fixture: Space, M, both in one frame, Space, then a
    // tap at 79.00 whose line comes at 79.50.
    void RecordSession()
    {
        m_Recorder->StartRecording();
        SetMusicTime(75.25f);
        Press({"space"});
        SetMusicTime(76.5f);
        Press({"m"});
        SetMusicTime(77.0f);
        Press({"space", "m"});
        SetMusicTime(78.75f);
        Press({"space"});
        SetMusicTime(79.0f);
        EventMessenger<>::Broadcast(EventNames::RecorderCommandEvent());
        SetMusicTime(79.5f);
        Frame();
        EXPECT_EQ(std::string::npos, Lines().find("1:19.50")) << "not yet after 0.05 s";
        for (int i = 0; i < 3; ++i)
            Frame();
    }

    ManualAudio m_Sound;
    InputManager* m_Input = nullptr;
    std::string m_Folder;
    OrvixEngine::AudioSource* m_Source = nullptr;
    BeatRecorder* m_Recorder = nullptr;
    GameObject* m_MarkerParent = nullptr;
    CallLog* m_Log = nullptr;
};

TEST_F(BeatRecorderTest, ASessionWritesTheFixtureLinesMFirstAndTheTapItsLineLater)
{
    MakePool({"HitEffect_tap", "HitEffect_hold"});
    m_Recorder->StartRecording();
    SetMusicTime(75.25f);
    Press({"space"});
    EXPECT_EQ("1:15.25\t\tTAP\t\n", Lines()) << "minutes 1, seconds 15.25, the token in column 2";
    m_Recorder->StopRecording();
    Frame();

    ReportCapture capture;
    RecordSession();
    const std::string fixture = ReadBytes(FixturePath());
    ASSERT_FALSE(fixture.empty());
    EXPECT_EQ(fixture, Lines()) << "a new recording starts an empty buffer";
    // Every beat went out with its music time; the tap's at once, with the
    // tap's own time.
    EXPECT_EQ((std::vector<std::string>{"recorded(75.25)", "recorded(75.25)", "recorded(76.5)",
                                        "recorded(77)", "recorded(77)", "recorded(78.75)",
                                        "recorded(79)"}),
              Texts(m_Log));
    EXPECT_EQ(2, capture.CountContaining(ScriptStringToUTF8(BeatRecorder::KeyMarkLog())))
        << "each M logs the game time";

    // Five key beats with a marker each, under the parent at the racer,
    // half a unit up.
    OrvixEngine::Transform* markers = m_MarkerParent->get_transform();
    ASSERT_EQ(6, markers->get_childCount());
    OrvixEngine::Transform* marker = markers->GetChild(0);
    EXPECT_EQ("HitEffect_tap", ScriptStringToUTF8(marker->get_gameObject()->get_name()));
    const OrvixEngine::Vector3 position = marker->get_localPosition();
    EXPECT_EQ((std::vector<float>{1.0f, 2.5f, 3.0f}),
              (std::vector<float>{position.x, position.y, position.z}));
    const OrvixEngine::Vector3 scale = marker->get_localScale();
    EXPECT_EQ((std::vector<float>{1.0f, 1.0f, 1.0f}),
              (std::vector<float>{scale.x, scale.y, scale.z}));
    const OrvixEngine::Vector3 euler = marker->get_localEulerAngles();
    EXPECT_NEAR(270.0f, euler.x, 0.01f);
    EXPECT_EQ("HitEffect_hold",
              ScriptStringToUTF8(markers->GetChild(2)->get_gameObject()->get_name()));
    EXPECT_EQ("HitEffect_hold",
              ScriptStringToUTF8(markers->GetChild(3)->get_gameObject()->get_name()))
        << "M's marker first in a frame of both";

    // Keys after the recording stopped add nothing: the routine has ended.
    m_Recorder->StopRecording();
    Frame();
    SetMusicTime(90.0f);
    Press({"space"});
    Press({"m"});
    EXPECT_EQ(fixture, Lines());
    EXPECT_EQ(7u, Texts(m_Log).size());
}

// A second start, with or without a stop in the same frame, leaves one
// routine: each key is one line.
TEST_F(BeatRecorderTest, StartingAgainKeepsOneRecordingRoutine)
{
    MakePool({"HitEffect_tap"});
    m_Recorder->StartRecording();
    m_Recorder->StartRecording();
    SetMusicTime(2.0f);
    Press({"space"});
    EXPECT_EQ("0:2.00\t\tTAP\t\n", Lines());
    m_Recorder->StopRecording();
    m_Recorder->StartRecording();
    SetMusicTime(3.0f);
    Press({"space"});
    EXPECT_EQ("0:3.00\t\tTAP\t\n", Lines());
}

TEST_F(BeatRecorderTest, AShieldMovesTheMarkerForwardAndAMissingMarkerStillWritesTheLine)
{
    MakePool({"HitEffect_tap"});
    RaceContext::shieldActive = true;
    m_Recorder->StartRecording();
    SetMusicTime(10.0f);
    Press({"space"});
    ASSERT_EQ(1, m_MarkerParent->get_transform()->get_childCount());
    EXPECT_EQ(5.0f, m_MarkerParent->get_transform()->GetChild(0)->get_localPosition().z);

    ReportCapture capture;
    SetMusicTime(61.0f);
    Press({"m"});
    EXPECT_EQ("0:10.00\t\tTAP\t\n1:1.00\t\tHOLD\t\n", Lines());
    EXPECT_EQ(1, capture.CountContaining("No beat marker in the pool: hold"));
    EXPECT_EQ(1, m_MarkerParent->get_transform()->get_childCount());
}

// Saved and read back by the song player's parser: six events in column 2,
// kinds as recorded, at the recorded times less the lead time.
TEST_F(BeatRecorderTest, ASavedRecordingParsesBackAndAFailedSaveKeepsTheBuffer)
{
    MakePool({"HitEffect_tap", "HitEffect_hold"});
    RecordSession();
    m_Recorder->StopRecording();
    {
        ReportCapture capture;
        m_Recorder->SaveRecording();
        EXPECT_EQ(1, capture.CountContaining("Beat map saved: " + SavedPath()));
    }
    const std::string saved = ReadBytes(SavedPath());
    EXPECT_EQ(ReadBytes(FixturePath()), saved) << "UTF-8 without a byte-order mark";
    ASSERT_GE(saved.size(), 3u);
    EXPECT_NE("\xEF\xBB\xBF", saved.substr(0, 3));

    // A lead time of 8 / (0.8 * 20) = 0.5 s.
    auto* events = Kelvandor::BeatMapParser::Parse(ScriptStringNew(saved.c_str()), 8.0f, 20.0f);
    ASSERT_EQ(6, events->get_Count());
    const float times[] = {75.25f, 76.5f, 77.0f, 77.0f, 78.75f, 79.5f};
    const int kinds[] = {0, 1, 1, 0, 0, 0};
    for (std::int32_t i = 0; i < 6; ++i)
    {
        Kelvandor::BeatEvent* beat = events->get_Item(i);
        EXPECT_EQ(2, beat->column) << i;
        EXPECT_EQ(kinds[i], beat->kind) << i;
        EXPECT_FLOAT_EQ(times[i] - 0.5f, beat->time) << i;
    }

    // The streaming-assets path a plain file: the create fails even for
    // root; the error is logged, and the buffer saves once the folder is back.
    std::filesystem::remove_all(s_RecorderStreamingAssets);
    std::ofstream(s_RecorderStreamingAssets) << "not a folder";
    {
        ReportCapture capture;
        m_Recorder->SaveRecording();
        EXPECT_EQ(1, capture.CountContaining("The beat map was not saved: "));
        EXPECT_EQ(1, capture.CountContaining(SavedPath())) << "the error names the path";
    }
    std::filesystem::remove(s_RecorderStreamingAssets);
    std::filesystem::create_directory(s_RecorderStreamingAssets);
    m_Recorder->SaveRecording();
    EXPECT_EQ(saved, ReadBytes(SavedPath()));
}

// The saved name takes RaceContext.level, which the race controller's level
// look-up sets to the song's beat-map number.
TEST_F(BeatRecorderTest, TheSavedNameTakesTheLevelTheRaceControllerLooksUp)
{
    auto* store = Keep(Make("Store"))->AddComponent<Kelvandor::SaveStore>();
    Kelvandor::SaveStore::Instance = store;
    store->data = ScriptNew<Kelvandor::TrackSaveData>();
    store->data->entries = ScriptNew<Kelvandor::RecordList<Kelvandor::TrackEntry*>>();
    for (int song = 1; song <= kRecorderSongId; ++song)
    {
        auto* entry = ScriptNew<Kelvandor::TrackEntry>();
        entry->name = ScriptStringNew(("Level" + std::to_string(song)).c_str());
        entry->record0 = ScriptNew<Kelvandor::TrackResult>();
        entry->record1 = ScriptNew<Kelvandor::TrackResult>();
        entry->record0->beatMapNumber = song == kRecorderSongId ? 2 : 1;
        store->data->entries->Add(entry);
    }
    RaceContext::mode = 0;
    auto* controller =
        Keep(Make("Race", nullptr, false))->AddComponent<Kelvandor::RaceController>();
    EXPECT_EQ(2, controller->LoadLevelForSong(kRecorderSongId));
    EXPECT_EQ(2, RaceContext::level.Get());

    m_Recorder->StartRecording();
    SetMusicTime(1.0f);
    MakePool({"HitEffect_tap"});
    Press({"space"});
    m_Recorder->SaveRecording();
    EXPECT_EQ("0:1.00\t\tTAP\t\n", ReadBytes(s_RecorderStreamingAssets + "/beatmap_" +
                                             std::to_string(kRecorderSongId) + "_2.txt"));
}

// The panel over the same recorder: the time texts, the pulse, the
// listener only while enabled, the close and reopen, and the buttons.
class RecorderPanelTest : public BeatRecorderTest
{
protected:
    void SetUp() override
    {
        BeatRecorderTest::SetUp();
        RaceContext::bootDone = true;
        GameObject* object = Keep(Make("RecorderPanel", nullptr, false));
        m_Root = Make("Root", object->get_transform());
        m_Icon = Make("Icon", m_Root->get_transform());
        m_Panel = object->AddComponent<RecorderPanel>();
        m_Panel->panelRoot = m_Root;
        m_Panel->musicSource = m_Source;
        auto* ui = ScriptNew<Kelvandor::RecorderUi>();
        ui->markIcon = m_Icon->get_transform();
        ui->markedTimeText =
            Make("Marked", m_Root->get_transform())->AddComponent<OrvixEngine::UI::Text>();
        ui->playTimeText =
            Make("Play", m_Root->get_transform())->AddComponent<OrvixEngine::UI::Text>();
        ui->pageTenButton =
            Make("Ten", m_Root->get_transform())->AddComponent<OrvixEngine::UI::Button>();
        ui->pageFourteenButton =
            Make("Fourteen", m_Root->get_transform())->AddComponent<OrvixEngine::UI::Button>();
        ui->commandButton =
            Make("Command", m_Root->get_transform())->AddComponent<OrvixEngine::UI::Button>();
        m_Panel->recorderUi = ui;
        {
            ReportCapture quiet;
            object->SetActive(true);
        }
    }

    std::string PlayText()
    {
        return ScriptStringToUTF8(m_Panel->recorderUi->playTimeText->get_text());
    }
    std::string MarkText()
    {
        return ScriptStringToUTF8(m_Panel->recorderUi->markedTimeText->get_text());
    }
    float IconScale() { return m_Icon->get_transform()->get_localScale().x; }

    GameObject* m_Root = nullptr;
    GameObject* m_Icon = nullptr;
    RecorderPanel* m_Panel = nullptr;
};

TEST_F(RecorderPanelTest, TheTimesShowMinutesAndSecondsAndAMarkPulsesTheIcon)
{
    ReportCapture quiet;
    SetMusicTime(125.5f);
    m_Panel->Open();
    EXPECT_TRUE(m_Root->get_activeSelf());
    // The routine's first pass runs inside Open: the play time at once.
    EXPECT_EQ("Play 2:5.50 / 140.00 s", PlayText());
    EXPECT_EQ("Beat --", MarkText());
    SetMusicTime(126.0f);
    Frame();
    EXPECT_EQ("Play 2:6.00 / 140.00 s", PlayText()) << "refreshed every frame";

    // A recorded beat shows the source's position and pulses the icon to
    // twice its size and back in 0.2 s.
    MakePool({"HitEffect_tap"});
    m_Recorder->StartRecording();
    SetMusicTime(65.0f);
    m_Input->SetKeyState(KeyNameToKeyCode("space"), true);
    Frame();
    m_Input->SetKeyState(KeyNameToKeyCode("space"), false);
    EXPECT_EQ("Beat 1:5.00", MarkText());
    Frame();
    EXPECT_GT(IconScale(), 1.0f) << "within 0.1 s";
    for (int i = 0; i < 6; ++i)
        Frame();
    EXPECT_FLOAT_EQ(1.0f, IconScale()) << "two loops, there and back";

    // Disabled, the panel hears no beat.
    m_Panel->set_enabled(false);
    SetMusicTime(70.0f);
    EventMessenger<float>::Broadcast(EventNames::BeatRecorded(), 70.0f,
                                     Kelvandor::BroadcastMode::ListenerOptional);
    EXPECT_EQ("Beat 1:5.00", MarkText());
    EXPECT_FLOAT_EQ(1.0f, IconScale());
    m_Panel->set_enabled(true);
    Frame();
    EXPECT_EQ("Play 1:10.00 / 140.00 s", PlayText());

    // Closed, the play time stops; opened again, the idle texts first, then
    // the time from a new pass.
    m_Panel->Close();
    EXPECT_FALSE(m_Root->get_activeSelf());
    SetMusicTime(3.0f);
    Frame();
    EXPECT_EQ("Play 1:10.00 / 140.00 s", PlayText());
    m_Source->set_clip(nullptr);
    m_Panel->Open();
    EXPECT_EQ("Play --", PlayText());
    EXPECT_EQ("Beat --", MarkText());
    m_Source->set_clip(m_Sound.Clip("silence.wav", 1, kSilenceSeconds, kSilenceRate));
    SetMusicTime(3.0f);
    Frame();
    Frame();
    EXPECT_EQ("Play 0:3.00 / 140.00 s", PlayText());
}

// Before the boot is done each pass first waits a frame; without a clip the
// idle text stays.
TEST_F(RecorderPanelTest, ThePlayTimeWaitsAFrameForTheBootAndKeepsTheIdleTextWithoutAClip)
{
    ReportCapture quiet;
    RaceContext::bootDone = false;
    SetMusicTime(5.0f);
    m_Panel->Open();
    EXPECT_EQ("Play --", PlayText());
    Frame();
    EXPECT_EQ("Play 0:5.00 / 140.00 s", PlayText());

    m_Panel->Close();
    RaceContext::bootDone = true;
    m_Source->set_clip(nullptr);
    m_Panel->Open();
    for (int i = 0; i < 4; ++i)
        Frame();
    EXPECT_EQ("Play --", PlayText());
}

TEST_F(RecorderPanelTest, ThePageButtonsSwitchStatesAndTheCommandButtonAsksForATap)
{
    ReportCapture quiet;
    GameObject* flowObject = Keep(Make("Flow", nullptr, false));
    for (const auto id : {Kelvandor::GameStateId::Screen10, Kelvandor::GameStateId::ToolsMenu})
        Make("State", flowObject->get_transform())->AddComponent<Kelvandor::GameState>()->stateId =
            id;
    flowObject->AddComponent<Kelvandor::GameFlow>();
    flowObject->SetActive(true);
    ASSERT_NE(nullptr, Kelvandor::GameFlow::instance);
    m_Panel->Open();
    Kelvandor::RecorderUi* ui = m_Panel->recorderUi;
    ui->pageTenButton->get_onClick()->Invoke();
    EXPECT_EQ(10, RaceContext::stateId.Get());
    ui->pageFourteenButton->get_onClick()->Invoke();
    EXPECT_EQ(14, RaceContext::stateId.Get());

    SetMusicTime(12.0f);
    m_Recorder->StartRecording();
    ui->commandButton->get_onClick()->Invoke();
    EXPECT_EQ((std::vector<std::string>{"recorded(12)"}), Texts(m_Log));

    // Closed, the buttons have no listener.
    m_Panel->Close();
    ui->commandButton->get_onClick()->Invoke();
    ui->pageTenButton->get_onClick()->Invoke();
    EXPECT_EQ(1u, Texts(m_Log).size());
    EXPECT_EQ(14, RaceContext::stateId.Get());
}
} // namespace
