// The game flow's song sequence over a real track streamer and save store
// and recording stand-ins of the race controller and the song player: the
// song ends of mode 0 and mode 1, the finish and loop gates, the chaser at
// a gate, and the routines without a boot loader.
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/SaveStore.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/GameState.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/RacerEntry.h"
#include "Scripts/Game/Race/SongPlayer.h"
#include "Scripts/Game/Race/TrackStreamer.h"
#include "Scripts/Game/Screens/FinaleScreen.h"
#include "Scripts/Game/Screens/SceneObjectRegistry.h"
#include "Scripts/OrvixEngine/AudioSource.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/AnalyticsCapture.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"
#include "tests/Scripts/Game/Support/MemoryPreferences.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace SequenceTests
{
using namespace Kelvandor;
using KelvandorTests::CallLog;

inline void Note(CallLog* log, const char* call)
{
    if (log != nullptr)
        log->Add(ScriptStringNew(call));
}

struct SequenceState : GameState
{
    CallLog* log;

    // The text carries the numeric id, so state 5 logs "Enter 5". There is no null check here, so
    // the log must be assigned before the flow enters the state.
    void Enter_Impl() { log->Add(System::String::Concat("Enter ", static_cast<std::int32_t>(stateId))); }
};

// Replaces two controller methods with log entries. The "C." prefix sets them apart from the song
// player's "S." entries in the one shared log, where the order across both objects can be
// compared.
struct SequenceController : RaceController
{
    CallLog* log;

    void ComputeMeterMax_Impl() { Note(log, "C.ComputeMeterMax"); }
    void CancelBoost_Impl() { Note(log, "C.CancelBoost"); }
};

// The bodies only log, so no beat map is parsed and no music plays; tests end a song by
// broadcasting the event themselves.
struct SequenceSongPlayer : SongPlayer
{
    CallLog* log;

    void ParseBeatMap_Impl() { Note(log, "S.ParseBeatMap"); }
    void ResetComponent_Impl() { Note(log, "S.ResetComponent"); }
    void StartProgress_Impl() { Note(log, "S.StartProgress"); }
    void StopProgress_Impl() { Note(log, "S.StopProgress"); }
    void Play_Impl() { Note(log, "S.Play"); }
};

constexpr const char* kImage = "KelvandorSequenceTests.dll";
constexpr const char* kNamespace = "KelvandorSequenceTests";

ORVIX_SCRIPT_CLASS(SequenceState, kImage, kNamespace)
{
    builder.Parent<GameState>();
    ORVIX_FIELDS(log);
    ORVIX_OVERRIDES(Enter);
}

ORVIX_SCRIPT_CLASS(SequenceController, kImage, kNamespace)
{
    builder.Parent<RaceController>();
    ORVIX_FIELDS(log);
    ORVIX_OVERRIDES(ComputeMeterMax, CancelBoost);
}

ORVIX_SCRIPT_CLASS(SequenceSongPlayer, kImage, kNamespace)
{
    builder.Parent<SongPlayer>();
    ORVIX_FIELDS(log);
    ORVIX_OVERRIDES(ParseBeatMap, ResetComponent, StartProgress, StopProgress, Play);
}
} // namespace SequenceTests

namespace
{
using namespace KelvandorTests;
using namespace SequenceTests;
using OrvixEngine::GameObject;
using Strings = std::vector<std::string>;

// Builds a small scene around one shared log. Each test starts in state 1 with song 1 current,
// nothing logged, and two plain segments on the track; tests then broadcast events or start
// routines, let time run, and compare the log with an exact, ordered list.
class SongSequenceTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        SetPreferenceStore(&m_Prefs);
        // Race context values are static and outlive a test, so the static constructor is run here
        // and again in TearDown.
        RaceContext::StaticCtor();
        RaceContext::racerRecord = ScriptNew<RacerDefinition>();
        m_Log = Root(ScriptNew<CallLog>());

        // Three tracks; the first one unlocked.
        m_Store = Keep(Make("Store"))->AddComponent<SaveStore>();
        SaveStore::Instance = m_Store;
        m_Store->data = ScriptNew<TrackSaveData>();
        m_Store->data->entries = ScriptNew<RecordList<TrackEntry*>>();
        // Gives "Level1" to "Level3", each with two results; only the pair of Level1 starts
        // unlocked, so a later unlock of another track can be noticed.
        for (int i = 1; i <= 3; ++i)
        {
            auto* entry = ScriptNew<TrackEntry>();
            entry->name = System::String::Concat("Level", i);
            entry->record0 = ScriptNew<TrackResult>();
            entry->record1 = ScriptNew<TrackResult>();
            entry->record0->unlocked = i == 1;
            entry->record1->unlocked = i == 1;
            m_Store->data->entries->Add(entry);
        }

        // Not woken: their own listeners stay out of the way.
        GameObject* parts = Keep(Make("Parts", nullptr, false));
        m_Controller = parts->AddComponent<SequenceController>();
        m_Controller->log = m_Log;
        RaceContext::raceController = m_Controller;
        m_Song = parts->AddComponent<SequenceSongPlayer>();
        m_Song->log = m_Log;
        m_Song->musicSource = parts->AddComponent<OrvixEngine::AudioSource>();
        EventMessenger<>::AddListener(EventNames::MusicStopped(),
                                      NewRecorder("S.Stop", m_Log)->Callback<>());
        m_Track = parts->AddComponent<TrackStreamer>();
        m_Track->segments = ScriptNew<TrackStreamer::DescriptorList>();
        m_Track->segments->Add(SegmentDescriptor::Make(ORVIX_STR("Slab"), 0, false));
        m_Track->segments->Add(SegmentDescriptor::Make(ORVIX_STR("Slab"), 1, false));

        GameObject* flowObject = Keep(Make("Flow", nullptr, false));
        // These are the state ids the tests enter: 1 at the start, 2 and 9 from the loading
        // routines, 5 after the finale and 15 after the finish in mode 1.
        for (int id : {1, 2, 5, 9, 15})
        {
            auto* state = Make("State", flowObject->get_transform())->AddComponent<SequenceState>();
            state->stateId = static_cast<GameStateId>(id);
            state->log = m_Log;
        }
        m_Flow = flowObject->AddComponent<GameFlow>();
        m_Flow->songPlayer = m_Song;
        m_Flow->trackBuilder = m_Track;
        // The object stays inactive until here so that the flow wakes with its states, song player
        // and track builder already in place.
        flowObject->SetActive(true);
        RaceContext::songId = 1;
        RaceContext::previousSongId = 1;

        // The finale screen, the registry's one panel.
        GameObject* canvas = Keep(Make("Canvas", nullptr, false));
        GameObject* finaleObject = Make("Finale", canvas->get_transform());
        m_Finale = finaleObject->AddComponent<FinaleScreen>();
        m_Finale->rootObject = Make("Root", finaleObject->get_transform());
        m_Finale->contentObject = Make("Content", m_Finale->rootObject->get_transform());
        canvas->AddComponent<SceneObjectRegistry>();
        // As with the flow, the canvas is activated only after the finale screen has its root and
        // content objects.
        canvas->SetActive(true);
        m_Flow->SwitchToState(1);
        // Drops the entry left by the switch to state 1, so that the first Take of a test holds
        // only what the test caused.
        m_Log->Clear();
    }

    void TearDown() override
    {
        // The listener table and the instance pointers are static; left as they are, they would
        // lead the next test to objects of this one. The preference store is detached too, because
        // m_Prefs dies with the fixture.
        EventMessengerTable::listeners->Clear();
        GameFlow::instance = nullptr;
        SaveStore::Instance = nullptr;
        PlayerStore::Instance = nullptr;
        SceneObjectRegistry::instance = nullptr;
        RaceContext::raceController = nullptr;
        RaceContext::racerRecord = nullptr;
        RaceContext::StaticCtor();
        SetPreferenceStore(nullptr);
        GameScriptTest::TearDown();
    }

    // Plays the part of the song player reporting its end, then runs 0.1 s so that the flow's
    // reaction is complete when the caller looks.
    static void SongEnds(std::int32_t id)
    {
        EventMessenger<std::int32_t>::Broadcast(EventNames::SongFinished(), id,
                                                BroadcastMode::ListenerOptional);
        // The routine's content step, then its end.
        RunSeconds(0.1);
    }
    // Reports a gate as reached by the named object. The name decides the outcome: tests pass
    // "Chaser" for the case that must be ignored and "RacerBody" or "RacerTail" for the racer.
    static void Gate(bool finish, const char* who)
    {
        EventMessenger<System::String*, System::String*>::Broadcast(
            finish ? EventNames::FinishGateReached() : EventNames::LoopGateReached(),
            ScriptStringNew(who), ORVIX_STR("tag"), BroadcastMode::ListenerOptional);
    }

    // The track's coming descriptors by name.
    Strings Coming()
    {
        Strings names;
        for (SegmentDescriptor* d : *m_Track->segments)
            names.push_back(ScriptStringToUTF8(d->prefabName));
        return names;
    }
    // Compares whole names, so counting "GateSegment" leaves out "GateSegmentRunout".
    int Count(const char* name)
    {
        int n = 0;
        for (const std::string& s : Coming())
            n += s == name ? 1 : 0;
        return n;
    }

    // Reading also empties the log, so each expectation covers just the calls since the previous
    // Take.
    Strings Take()
    {
        Strings texts = Texts(m_Log);
        m_Log->Clear();
        return texts;
    }

    TrackResult* Record(int mode, int id) { return m_Store->GetRecord(mode, id); }

    MemoryPreferences m_Prefs;
    CallLog* m_Log = nullptr;
    SaveStore* m_Store = nullptr;
    SequenceController* m_Controller = nullptr;
    SequenceSongPlayer* m_Song = nullptr;
    TrackStreamer* m_Track = nullptr;
    GameFlow* m_Flow = nullptr;
    FinaleScreen* m_Finale = nullptr;
};

TEST_F(SongSequenceTest, ModeZeroLoadsTheNextSongsThenQueuesTheFinishAndCompletesThere)
{
    ReportCapture reports;
    AnalyticsCapture analytics;
    RaceContext::mode = 0;
    // Mode 0 moves on by itself: the end of song 1 makes 2 the current song and 1 the previous
    // one, and stops and resets the player on the way.
    SongEnds(1);
    EXPECT_EQ(2, RaceContext::songId.Get());
    EXPECT_EQ(1, RaceContext::previousSongId.Get());
    EXPECT_EQ((Strings{"S.Stop()", "S.StopProgress", "S.ResetComponent"}), Take());
    EXPECT_EQ(1, reports.CountContaining("Song 1 of 3 tracks, all done: False"));
    SongEnds(2);
    EXPECT_EQ(3, RaceContext::songId.Get());
    EXPECT_EQ(2, RaceContext::previousSongId.Get());
    EXPECT_FALSE(RaceContext::allSongsDone.Get());
    Take();

    SongEnds(3);
    EXPECT_TRUE(RaceContext::allSongsDone.Get());
    // Song 3 has no successor among the three tracks, so the id stays and the flag for all songs
    // done is set instead.
    EXPECT_EQ(3, RaceContext::songId.Get()) << "no fourth song";
    EXPECT_EQ(6, Count("GateSegmentRunout")) << "the finish gate's run-out is queued";
    EXPECT_EQ(1, reports.CountContaining("All songs done"));

    // The chaser first: nothing happens.
    Record(0, 2)->startTime = 0.0f;
    Gate(true, "Chaser");
    EXPECT_EQ(0.0f, Record(0, 2)->endTime);
    EXPECT_TRUE(analytics.Events().empty());

    // Lets the clock move on, so the end time written at the gate is later than the moment the
    // chaser was turned away.
    RunSeconds(0.5);
    Gate(true, "RacerBody");
    EXPECT_FLOAT_EQ(OrvixEngine::Time::get_time(), Record(0, 2)->endTime)
        << "the timer of the song the last switch replaced stops";
    EXPECT_EQ(0.0f, Record(0, 3)->endTime);
    // The event's score is the duration in whole seconds, cut and not rounded: 2.7 would be sent
    // as 2.
    const std::int32_t seconds = static_cast<std::int32_t>(Record(0, 2)->lastDuration);
    EXPECT_EQ((Strings{R"({"kind":"progression","status":2,"progression1":"Mode0","progression2":"Level2","progression3":"","score":)" +
                       std::to_string(seconds) + "}"}),
              analytics.Events());
    EXPECT_TRUE(Record(1, 3)->unlocked) << "the last track's gate unlocks the next level";
    EXPECT_GE(reports.CountContaining("Last track reached"), 1);

    // The finale: 3.5 s without the shield, the screen, then 1.5 s to state 5.
    Take();
    // The checks bracket each moment by 0.05 s: 3.45 is just before the screen at 3.5 and 3.55
    // just after; 4.95 is just before state 5 at 5.0 and 5.05 just after.
    RunSeconds(3.45);
    EXPECT_FALSE(m_Finale->rootObject->get_activeSelf());
    RunSeconds(0.1);
    EXPECT_TRUE(m_Finale->rootObject->get_activeSelf());
    RunSeconds(1.4);
    EXPECT_TRUE(Take().empty());
    RunSeconds(0.1);
    EXPECT_EQ((Strings{"Enter 5"}), Take());
    EXPECT_NEAR(1.8f, RaceContext::speedFactor.Get(), 1e-4f) << "the speed factor rose to 1.8";
}

// Checks the wait before the finale screen through its effect on state 5, which follows 1.5 s
// after the screen. The player store is needed here because the wait depends on the tier as well
// as on the shield.
TEST_F(SongSequenceTest, TheFinaleWaitsLessAtTheTopTierAndUnderTheShield)
{
    auto* players = Keep(Make("Players"))->AddComponent<PlayerStore>();
    players->data = ScriptNew<PlayerRecord>();
    PlayerStore::Instance = players;
    struct Case
    {
        PlayerTier tier;
        bool shield;
        double delay;
    };
    for (const Case& c : {Case{PlayerTier::Tier4, true, 0.05}, Case{PlayerTier::Tier3, true, 2.0},
                          Case{PlayerTier::Tier0, false, 3.5}})
    {
        players->data->tier = c.tier;
        RaceContext::shieldActive = c.shield;
        // Puts back what the previous case left: the flag, the visible screen and, through the
        // Take below, the log entry of its return to state 1.
        RaceContext::allSongsDone = false;
        m_Finale->Hide(false, 0.0f);
        RunSeconds(0.05);
        Take();
        m_Flow->PlayFinale();
        EXPECT_TRUE(RaceContext::allSongsDone.Get());
        // Stops 0.05 s short of the delay plus 1.5 s. For Tier3 that is 3.45 s with nothing
        // logged, and the 0.1 s step below then crosses 3.5 s.
        RunSeconds(c.delay + 1.45);
        EXPECT_TRUE(Take().empty()) << c.delay;
        RunSeconds(0.1);
        EXPECT_EQ((Strings{"Enter 5"}), Take()) << c.delay;
        m_Flow->SwitchToState(1);
    }
}

TEST_F(SongSequenceTest, ASongEndWithAllSongsDoneQueuesAnotherFinishGate)
{
    RaceContext::mode = 0;
    // With the flag set beforehand, the end of song 1 must not load song 2 even though a second
    // track exists.
    RaceContext::allSongsDone = true;
    SongEnds(1);
    EXPECT_EQ(1, RaceContext::songId.Get());
    EXPECT_EQ(6, Count("GateSegmentRunout"));
    SongEnds(1);
    // A count of 6 and not 12 shows that the second finish gate takes the place of the first
    // instead of adding to it. Index 2 below is the third descriptor, where the new gate begins.
    EXPECT_EQ(6, Count("GateSegmentRunout")) << "queued again after the transition's two";
    EXPECT_EQ("GateSegment", Coming()[2]);
}

TEST_F(SongSequenceTest, ModeOneQueuesASongGateRestartsAtTheLoopGateAndEndsAfterTheFinish)
{
    RaceContext::mode = 1;
    // In mode 1 the song stays the same: its end queues a gate without a run-out, and the restart
    // waits until the racer gets there.
    SongEnds(1);
    EXPECT_EQ(1, Count("GateSegment"));
    EXPECT_EQ(0, Count("GateSegmentRunout"));
    EXPECT_EQ(1, RaceContext::songId.Get());
    Take();

    Gate(false, "Chaser");
    EXPECT_TRUE(Take().empty()) << "the chaser at the loop gate changes nothing";
    Gate(false, "RacerTail");
    // The order is part of the check: the meter maximum comes first, and the beat map is parsed
    // before the music plays.
    EXPECT_EQ((Strings{"C.ComputeMeterMax", "S.StartProgress", "S.ParseBeatMap", "S.Play"}), Take());
    EXPECT_FLOAT_EQ(OrvixEngine::Time::get_time(), Record(1, 1)->startTime);

    Gate(true, "Chaser");
    EXPECT_FALSE(RaceContext::boostLocked.Get());
    Gate(true, "RacerBody");
    // The finish gate locks the boost and cancels a running one at once, while the change of state
    // comes later.
    EXPECT_TRUE(RaceContext::boostLocked.Get());
    EXPECT_EQ((Strings{"C.CancelBoost"}), Take());
    // Nothing may happen up to 2.3 s after the gate, and state 15 must be entered by 2.5 s, so the
    // delay is fixed to within 0.2 s.
    RunSeconds(2.3);
    EXPECT_TRUE(Take().empty());
    RunSeconds(0.2);
    EXPECT_EQ((Strings{"Enter 15"}), Take());
    EXPECT_EQ(15, RaceContext::stateId.Get());
}

// Without a boot loader the routines skip the song content with a report, but still set the song
// id and change state: 9 for recording and 2 for racing.
TEST_F(SongSequenceTest, TheLoadingRoutinesWithoutABootLoaderSetTheSongAndSwitch)
{
    ReportCapture reports;
    m_Controller->playMode = false;
    m_Flow->StartCoroutine(m_Flow->LoadSongThenRecordRoutine(3));
    RunSeconds(0.1);
    EXPECT_EQ(3, RaceContext::songId.Get());
    EXPECT_EQ((Strings{"Enter 9"}), Take());
    EXPECT_EQ(1, reports.CountContaining("Loading song 3"));
    EXPECT_EQ(1, reports.CountContaining("No boot loader: song content not loaded for song 3"));

    m_Flow->StartCoroutine(m_Flow->LoadSongThenRaceRoutine(2));
    RunSeconds(0.1);
    EXPECT_EQ(2, RaceContext::songId.Get());
    // The first routine's entry was already taken, so a lone "Enter 2" shows that the second one
    // switched exactly once.
    EXPECT_EQ((Strings{"Enter 2"}), Take());
}
} // namespace
