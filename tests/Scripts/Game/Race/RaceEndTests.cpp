// The race's end: the score, the rewards, the racer's experience and the
// race-end design events of the race controller; the four end kinds over a
// recording controller and song player, with the song's record, the popup
// row of the flawless run and the analytics file; and the results routine
// that pays, copies the race into the records and saves the stores in order.
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Boot/DebugPanel.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/Foundation/RacerLevelStore.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/Foundation/SaveStore.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/RaceEndStates.h"
#include "Scripts/Game/Race/RaceParticles.h"
#include "Scripts/Game/Race/RacerEntry.h"
#include "Scripts/Game/Race/SongPlayer.h"
#include "Scripts/Game/Screens/FinaleScreen.h"
#include "Scripts/Game/Screens/PanelBase.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/Game/Screens/SceneObjectRegistry.h"

#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/AnalyticsCapture.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"
#include "tests/Scripts/Game/Support/MemoryPreferences.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace RaceEndTests
{
using namespace Kelvandor;
using KelvandorTests::CallLog;

// Records the reason and the race halt's calls, and scores as the real one.
struct EndController : RaceController
{
    // Both overrides write to this log without a null check, so the fixture has to assign it
    // before any call on the controller.
    CallLog* log;

    void StopRaceInput_Impl()
    {
        // Logged before the base runs, so the log holds the order in which the halts were
        // requested, whatever the base does afterwards.
        log->Add(ScriptStringNew("StopRaceInput"));
        RaceController::StopRaceInput_Impl();
    }
    void ProcessRaceEnd_Impl(System::String* reason)
    {
        // The reason goes into the text, so one log entry proves both that the scoring ran and
        // which reason the end kind chose. The base call then writes the real score and rewards.
        log->Add(System::String::Concat("ProcessRaceEnd(", reason, ")"));
        RaceController::ProcessRaceEnd_Impl(reason);
    }
};

// Stands in for the song player of the flow. Stop is logged and not passed on to SongPlayer, so
// the end kinds can be driven without any song being loaded.
struct EndSongPlayer : SongPlayer
{
    CallLog* log;

    void Stop_Impl() { log->Add(ScriptStringNew("Stop")); }
};

// A screen that logs its opening, shown through the kind's own list.
struct LoggingPanel : PanelBase
{
    // Assigned by the fixture before the panel can be opened; Open_Impl uses it unchecked.
    CallLog* log;

    // The empty overrides keep the base's setup and listener work out of the tests. Only Open does
    // something, and it still forwards to PanelBase so that the panel really opens.
    void Init_Impl() {}
    void OnEnable_Impl() {}
    void OnDisable_Impl() {}
    void AddListeners_Impl() {}
    void RemoveListeners_Impl() {}
    void Open_Impl()
    {
        log->Add(ScriptStringNew("ScreensShown"));
        PanelBase::Open_Impl();
    }
};

// Each kind over a screen list of the one logging panel.
template <class Base> struct Listed : Base
{
    // Has to be set before the state is entered, because BuildScreenList_Impl puts it into the
    // list as it is.
    PanelBase* panel;

    void BuildScreenList_Impl()
    {
        // Replaces the list of the base kind instead of extending it, so "ScreensShown" appears
        // once per display. The registry instance must already exist, which is why the fixture
        // adds a SceneObjectRegistry before any state is entered.
        auto* list = ScriptNew<SceneObjectRegistry::PanelList>();
        list->Add(panel);
        ScriptNullCheck(SceneObjectRegistry::instance)->SetStateObjects(list);
    }
};
// Each kind gets a plain named type, since the registration further down works on a class name and
// the parent that goes with it.
struct ListedFailed : Listed<RaceFailedState>
{
};
struct ListedComplete : Listed<RaceCompleteState>
{
};
struct ListedOver : Listed<RaceOverState>
{
};
struct ListedGuided : Listed<GuidedRunEndState>
{
};

// Image and namespace under which all the script classes of these tests are registered, apart from
// those of the game itself.
constexpr const char* kImage = "KelvandorRaceEndTests.dll";
constexpr const char* kNamespace = "KelvandorRaceEndTests";

// An override has to be listed here as well as defined above; the name given without its _Impl
// suffix is the one that callers use.
ORVIX_SCRIPT_CLASS(EndController, kImage, kNamespace)
{
    builder.Parent<RaceController>();
    ORVIX_FIELDS(log);
    ORVIX_OVERRIDES(StopRaceInput, ProcessRaceEnd);
}

ORVIX_SCRIPT_CLASS(EndSongPlayer, kImage, kNamespace)
{
    builder.Parent<SongPlayer>();
    ORVIX_FIELDS(log);
    ORVIX_OVERRIDES(Stop);
}

ORVIX_SCRIPT_CLASS(LoggingPanel, kImage, kNamespace)
{
    builder.Parent<PanelBase>();
    ORVIX_FIELDS(log);
    ORVIX_OVERRIDES(Init, OnEnable, OnDisable, AddListeners, RemoveListeners, Open);
}

// Registers one listed kind. The script parent is the real end state, not the Listed template
// between them, which is a C++ helper the script side is never told about. The panel field and the
// screen list override are therefore registered again for each kind.
#define RACE_END_LISTED(Kind, BaseKind)                                                            \
    ORVIX_SCRIPT_CLASS(Kind, kImage, kNamespace)                                                   \
    {                                                                                              \
        builder.Parent<BaseKind>();                                                                \
        builder.Field("panel", &Kind::panel, kScriptFieldPublic);                                  \
        builder.Override<&Kind::BuildScreenList_Impl>("BuildScreenList");                          \
    }
RACE_END_LISTED(ListedFailed, RaceFailedState)
RACE_END_LISTED(ListedComplete, RaceCompleteState)
RACE_END_LISTED(ListedOver, RaceOverState)
RACE_END_LISTED(ListedGuided, GuidedRunEndState)
#undef RACE_END_LISTED
} // namespace RaceEndTests

namespace
{
using namespace KelvandorTests;
using namespace RaceEndTests;
using OrvixEngine::GameObject;
using Strings = std::vector<std::string>;

// Remembers the order of the keys written.
class OrderedPreferences : public MemoryPreferences
{
public:
    // Still stores the value through the base, so a later read finds it. Only string writes are
    // recorded.
    bool SetString(const char* key, const char* value) override
    {
        // Repeated keys are appended again, so comparing the whole vector also shows that no store
        // was saved twice.
        order.emplace_back(key);
        return MemoryPreferences::SetString(key, value);
    }
    std::vector<std::string> order;
};

// Links the catalogue entry to the racer's stats: both carry this id, and the second catalogue
// racer has an id with no stats behind it.
constexpr const char* kRacerId = "racer_a";

// One song ("Level1") in the save store, the player store, one racer with a
// three-level table (0, 10 and 20 experience), the catalogue that names the
// racer, the progress manager with its inventory, and a race controller
// with the start values. Stores sit on inactive objects: no wake, no loads.
class RaceEndTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        // The race context is static and outlives a test, so its start values are restored here
        // before anything below fills it, and once more in TearDown.
        RaceContext::StaticCtor();
        EventMessengerTable::listeners->Clear();
        // Installed before any store is created, so every save of the test lands in the recording
        // preferences.
        SetPreferenceStore(&m_Prefs);
        m_Log = Root(ScriptNew<CallLog>());

        auto* catalogue = ScriptNew<ShopCatalogue>();
        catalogue->racers = ScriptNew<RecordList<RacerItem*>>();
        // The order matters: index 0 is the racer with stats, and index 1 is the one a test
        // selects to get a racer without any.
        for (const char* id : {kRacerId, "racer_without_stats"})
        {
            auto* item = ScriptNew<RacerItem>();
            item->id = ScriptStringNew(id);
            catalogue->racers->Add(item);
        }
        m_Boot = Keep(Make("Boot", nullptr, false))->AddComponent<BootLoader>();
        m_Boot->dataTable3 = catalogue;
        BootLoader::instance = m_Boot;

        m_Progress = Keep(Make("Progress", nullptr, false))->AddComponent<ProgressManager>();
        ProgressManager::Instance = m_Progress;

        // The level store is built by hand: its data, the single stats record and the step table
        // are all assigned here, in place of a load from the preferences.
        m_Levels = Keep(Make("Levels", nullptr, false))->AddComponent<RacerLevelStore>();
        m_Levels->data = ScriptNew<RacerStatsData>();
        m_Levels->data->racers = ScriptNew<RecordList<RacerStats*>>();
        m_Stats = ScriptNew<RacerStats>();
        m_Stats->id = ScriptStringNew(kRacerId);
        m_Levels->data->racers->Add(m_Stats);
        m_Levels->currentSteps = ScriptNew<RacerLevelStore::StepList>();
        for (std::int32_t level = 1; level <= 3; ++level)
        {
            auto* step = ScriptNew<LevelStep>();
            step->level = level;
            // Gives 0, 10 and 20 for levels 1 to 3. The 15 hits of the example race therefore pass
            // the second threshold and stay below the third.
            step->cumulativeXp = (level - 1) * 10;
            m_Levels->currentSteps->Add(step);
        }
        RacerLevelStore::Instance = m_Levels;

        m_Saves = Keep(Make("Saves", nullptr, false))->AddComponent<SaveStore>();
        // Only the entry list is replaced; the data object comes with the component, unlike those
        // of the level and player stores, which are created here.
        m_Saves->data->entries = ScriptNew<RecordList<TrackEntry*>>();
        m_Entry = ScriptNew<TrackEntry>();
        // The name ties the entry to song 1, which is selected at the end of the setup. Both
        // records are needed, because mode 0 writes to record0 and mode 1 to record1.
        m_Entry->name = ScriptStringNew("Level1");
        m_Entry->record0 = ScriptNew<TrackResult>();
        m_Entry->record1 = ScriptNew<TrackResult>();
        m_Saves->data->entries->Add(m_Entry);
        SaveStore::Instance = m_Saves;

        m_Players = Keep(Make("Players", nullptr, false))->AddComponent<PlayerStore>();
        m_Players->data = ScriptNew<PlayerRecord>();
        PlayerStore::Instance = m_Players;

        RaceContext::racerRecord = ScriptNew<RacerDefinition>();
        m_Controller = Keep(Make("Race"))->AddComponent<EndController>();
        // Set before ResetRace, the first call on the controller, since the overrides would use a
        // null log otherwise.
        m_Controller->log = m_Log;
        m_Controller->ResetRace();
        RaceContext::raceController = m_Controller;
        // Mode 0 and song 1 are the defaults of the tests; they appear as "Mode0" and "Level1" in
        // the analytics events.
        RaceContext::mode = 0;
        RaceContext::songId = 1;
    }

    void TearDown() override
    {
        // A test may have destroyed the controller, hence the script-side check. The qualified
        // call goes straight to the base and skips the logging override.
        if (OrvixEngine::Object::op_Implicit(m_Controller))
            m_Controller->RaceController::StopRaceInput_Impl();
        // Done after every test, although only one of them registers the row, so its callbacks
        // cannot reach a later test.
        PopupDispatcher::UnregisterRow(PopupType::TrackRecord);
        // These are static pointers to objects of this test. They are cleared before the base
        // fixture is torn down, so nothing can find a stale store through them.
        RaceContext::raceController = nullptr;
        RaceContext::racerRecord = nullptr;
        BootLoader::instance = nullptr;
        ProgressManager::Instance = nullptr;
        RacerLevelStore::Instance = nullptr;
        SaveStore::Instance = nullptr;
        PlayerStore::Instance = nullptr;
        DebugPanel::instance = nullptr;
        GameFlow::instance = nullptr;
        SceneObjectRegistry::instance = nullptr;
        EventMessengerTable::listeners->Clear();
        // The store is a member of the fixture and dies with it, so the global pointer to it must
        // be gone first.
        SetPreferenceStore(nullptr);
        RaceContext::StaticCtor();
        GameScriptTest::TearDown();
    }

    // The race of the worked example: 12 and 3 hits, combo 7 at the end,
    // best 9, 100.5 m, one refill.
    static void SetExampleRace(float distance = 100.5f)
    {
        // Every count differs from the others, so a score that mixed up two of them would not come
        // out at the expected number.
        RaceContext::hitsKind0 = 12;
        RaceContext::hitsKind1 = 3;
        RaceContext::combo = 7;
        RaceContext::bestCombo = 9;
        RaceContext::distance = distance;
        RaceContext::refillCount = 1;
    }

    Strings Take()
    {
        // Copies the entries and then empties the log, so each expectation sees only what happened
        // since the previous call. Tests also call it just to drop entries they don't care about.
        Strings texts = Texts(m_Log);
        m_Log->Clear();
        return texts;
    }

    // Held by value: the pointer installed in SetUp is valid exactly as long as the fixture.
    OrderedPreferences m_Prefs;
    CallLog* m_Log = nullptr;
    BootLoader* m_Boot = nullptr;
    ProgressManager* m_Progress = nullptr;
    RacerLevelStore* m_Levels = nullptr;
    RacerStats* m_Stats = nullptr;
    SaveStore* m_Saves = nullptr;
    TrackEntry* m_Entry = nullptr;
    PlayerStore* m_Players = nullptr;
    EndController* m_Controller = nullptr;
};

using RaceEndScoringTest = RaceEndTest;

// The two distances end in .5 on purpose. Rounding halves up would give 101 and 102, one metre
// apart; halves to even gives 100 and 102, and the expected scores, 2250 and 2252, differ by those
// two metres.
TEST_F(RaceEndScoringTest, TheWorkedExampleScoresAndRewardsInSinglePrecisionHalvesToEven)
{
    struct Case
    {
        float distance;
        std::int32_t score;
    };
    // 100.5 rounds to the even 100, 101.5 to 102.
    for (const Case& c : {Case{100.5f, 2250}, Case{101.5f, 2252}})
    {
        // Sets the whole race again for each distance, so the second case does not start from
        // whatever the first race end left behind.
        SetExampleRace(c.distance);
        m_Controller->ProcessRaceEnd(RaceController::RaceEndReasonFailed());
        EXPECT_EQ(2, RaceContext::primaryReward.Get()) << c.distance;
        EXPECT_EQ(1, RaceContext::secondaryReward.Get()) << c.distance;
        EXPECT_EQ(c.score, RaceContext::score.Get()) << c.distance;
    }
}

// The 12 and 3 hits add up to 15 experience. With thresholds of 0, 10 and 20, the racer goes from
// level 1 to level 2 and not to level 3.
TEST_F(RaceEndScoringTest, TheHitsBecomeTheRacersExperienceAndTheCrossedLevelsItsSteps)
{
    AnalyticsCapture analytics;
    SetExampleRace();
    // Two different percentages, so the events would show it if the two values were swapped.
    m_Controller->hitPercentOfSong = 75.0f;
    m_Controller->hitPercentSoFar = 90.5f;

    m_Controller->ProcessRaceEnd(RaceController::RaceEndReasonCompleted());
    EXPECT_EQ(15, m_Stats->xpFromNotes);
    EXPECT_EQ(15, m_Stats->totalXp);
    // From level 1 to level 2, both ends listed.
    ASSERT_NE(nullptr, m_Levels->levelUpSteps);
    ASSERT_EQ(2, m_Levels->levelUpSteps->get_Count());
    EXPECT_EQ(1, m_Levels->levelUpSteps->get_Item(0)->level);
    EXPECT_EQ(2, m_Levels->levelUpSteps->get_Item(1)->level);
    const Strings events = analytics.Events();
    // Two design events per race end, the share of the whole song first and the share of the run
    // so far second. Only the text that matters is searched for, so other fields may change.
    ASSERT_EQ(2u, events.size());
    EXPECT_NE(std::string::npos, events[0].find("Mode0:Level1:"));
    EXPECT_NE(std::string::npos, events[0].find(":songHits\",\"value\":75"));
    EXPECT_NE(std::string::npos, events[1].find(":runHits\",\"value\":90.5"));
}

TEST_F(RaceEndScoringTest, TheGuidedRunReportsUnderItsLabelAndAnUnknownReasonSendsNothing)
{
    AnalyticsCapture analytics;
    SetExampleRace();
    m_Controller->ProcessRaceEnd(RaceController::RaceEndReasonGuided());
    ASSERT_EQ(2u, analytics.Events().size());
    EXPECT_NE(std::string::npos, analytics.Events()[0].find("\"GuidedRun:Level1:"));

    // The count stays at two, which shows that a reason outside the known ones adds no event,
    // while the scoring before it still takes place.
    m_Controller->ProcessRaceEnd(ScriptStringNew("SomethingElse"));
    EXPECT_EQ(2u, analytics.Events().size());
    // The score is written whatever the reason.
    EXPECT_EQ(2250, RaceContext::score.Get());
}

// Rewards and score come first and do not depend on the racer. The experience and the events need
// both the racer's stats and a level step, so with either of them missing they are left out
// without an error.
TEST_F(RaceEndScoringTest, WithoutTheRacersStatsOrLevelOnlyTheScoreAndRewardsAreWritten)
{
    AnalyticsCapture analytics;
    struct Case
    {
        const char* name;
        // A plain function pointer, so the lambdas capture nothing; the stores are passed in
        // because a captureless lambda cannot reach the fixture's members.
        void (*breakIt)(RaceEndTest*, ProgressManager*, RacerLevelStore*);
    };
    const Case cases[] = {
        {"no stats", [](RaceEndTest*, ProgressManager* progress, RacerLevelStore*)
         { progress->selectedRacer = 1; }},
        {"no step", [](RaceEndTest*, ProgressManager*, RacerLevelStore* levels)
         { levels->currentSteps->Clear(); }},
    };
    for (const Case& c : cases)
    {
        c.breakIt(this, m_Progress, m_Levels);
        // Cleared for each case, so the 2250 below has to come from this race end and not from the
        // previous one.
        RaceContext::score = 0;
        SetExampleRace();
        m_Controller->ProcessRaceEnd(RaceController::RaceEndReasonCompleted());
        EXPECT_EQ(2250, RaceContext::score.Get()) << c.name;
        EXPECT_EQ(2, RaceContext::primaryReward.Get()) << c.name;
        EXPECT_EQ(1, RaceContext::secondaryReward.Get()) << c.name;
        EXPECT_EQ(0, m_Stats->totalXp) << c.name;
        // Stays null when no level was worked out, so code that reads the crossed steps has to
        // expect that.
        EXPECT_EQ(nullptr, m_Levels->levelUpSteps) << c.name;
        EXPECT_TRUE(analytics.Events().empty()) << c.name;
    }
}

TEST_F(RaceEndScoringTest, ARaceWithoutNotesSendsZeroPercentagesReportedOnce)
{
    AnalyticsCapture analytics;
    ReportCapture reports;
    // With no notes the share of hits divides by zero. The assertion below makes sure the test
    // really starts from percentages that are not finite.
    RaceContext::noteCount = 0;
    m_Controller->UpdateHitPercentages(0);
    ASSERT_FALSE(std::isfinite(m_Controller->hitPercentOfSong));

    m_Controller->ProcessRaceEnd(RaceController::RaceEndReasonFailed());
    // One report covers both percentages, although both are sent as zero.
    EXPECT_EQ(1, reports.CountContaining("Hit percentages not finite"));
    const Strings events = analytics.Events();
    ASSERT_EQ(2u, events.size());
    // JSON has no notation for infinity or NaN, so the value must be replaced before it is
    // written. The closing brace in the search text makes sure that the number is exactly 0.0.
    EXPECT_NE(std::string::npos, events[0].find("\"value\":0.0}")) << events[0];
    EXPECT_NE(std::string::npos, events[1].find("\"value\":0.0}")) << events[1];
    // The controller keeps what it computed.
    EXPECT_FALSE(std::isfinite(m_Controller->hitPercentOfSong));
    EXPECT_FALSE(std::isfinite(m_Controller->hitPercentSoFar));
    // An empty map still counts as flawless.
    EXPECT_TRUE(m_Controller->IsFlawlessRun());
}

// The end kinds inside a game flow: ids 6 failed, 5 complete, 17 over and
// 13 guided, beside a blank state to leave them for.
class RaceEndStateTest : public RaceEndTest
{
protected:
    void SetUp() override
    {
        RaceEndTest::SetUp();
        GameObject* canvas = Keep(Make("Canvas"));
        // The panel is a child of the canvas that carries the registry, and it gets its log before
        // the registry is added.
        GameObject* panelObject = Make("Results", canvas->get_transform());
        m_Panel = panelObject->AddComponent<LoggingPanel>();
        m_Panel->log = m_Log;
        canvas->AddComponent<SceneObjectRegistry>();
        // Kept inactive until the states, their ids and panels and the flow itself are in place,
        // so none of them wakes half set up. SetActive further down then starts them together.
        m_FlowObject = Keep(Make("Flow", nullptr, false));
        Add<ListedFailed>("Failed", 6);
        Add<ListedComplete>("Complete", 5);
        Add<ListedOver>("Over", 17);
        Add<ListedGuided>("Guided", 13);
        // Id 1 is the neutral state: every test starts in it and goes back to it, so that entering
        // an end kind is a real change of state.
        Make("Blank", m_FlowObject->get_transform())->AddComponent<GameState>()->stateId =
            static_cast<GameStateId>(1);
        m_Flow = m_FlowObject->AddComponent<GameFlow>();
        m_FlowObject->SetActive(true);
        m_Song = Keep(Make("Song"))->AddComponent<EndSongPlayer>();
        m_Song->log = m_Log;
        m_Flow->songPlayer = m_Song;
        m_Flow->SwitchToState(1);
        // The song's timer looks as if it had started 42.7 s ago. It is relative to the current
        // time because the clock does not start at zero for each test.
        m_Entry->record0->startTime = OrvixEngine::Time::get_time() - 42.7f;
        // Drops whatever the setup itself logged, so the first Take of a test starts empty.
        m_Log->Clear();
    }

    template <class S> void Add(const char* name, std::int32_t id)
    {
        // S must be one of the listed kinds, since a plain state has no panel field. The id is
        // what SwitchToState later looks for.
        auto* state = Make(name, m_FlowObject->get_transform())->AddComponent<S>();
        state->stateId = static_cast<GameStateId>(id);
        state->panel = m_Panel;
    }

    // The row's callbacks capture nothing and so reach the popup and the call list through the two
    // static members. The list passed in must therefore live as long as the callbacks can run.
    void RegisterRecordPopup(std::vector<std::string>* calls)
    {
        s_Calls = calls;
        s_Popup = Keep(Make("RecordPopup", nullptr, false))->AddComponent<ScreenBase>();
        PopupRow row;
        row.type = PopupType::TrackRecord;
        row.instance = [] { return s_Popup; };
        row.show = [](ScreenBase*, System::String*, System::Object*, std::int32_t, System::String*,
                      bool) { s_Calls->push_back("show"); };
        row.hide = [](ScreenBase*) { s_Calls->push_back("hide"); };
        ASSERT_TRUE(PopupDispatcher::RegisterRow(row));
    }

    static inline ScreenBase* s_Popup = nullptr;
    static inline std::vector<std::string>* s_Calls = nullptr;
    LoggingPanel* m_Panel = nullptr;
    GameObject* m_FlowObject = nullptr;
    GameFlow* m_Flow = nullptr;
    EndSongPlayer* m_Song = nullptr;
};

// Failed and guided wait a second before their screens, while complete and over show them on
// entry. In all four the scoring comes first, then the input halt, then the song's stop.
TEST_F(RaceEndStateTest, EachKindSetsItsFlagsScoresHaltsAndShowsItsScreensInOrder)
{
    const std::string failed = "ProcessRaceEnd(RaceFailed)";
    const std::string completed = "ProcessRaceEnd(RaceCompleted)";
    struct Case
    {
        std::int32_t id;
        Strings atEntry;
        // After 1.0 s more.
        Strings later;
        bool specialSession;
        bool songCompleted;
        // When true, entry copies song id 1 over the 9 set beforehand. The guided run leaves the 9
        // alone.
        bool scenePicksSong;
    };
    const Case cases[] = {
        {6, {failed, "StopRaceInput", "Stop"}, {"ScreensShown"}, false, false, true},
        {5, {completed, "StopRaceInput", "Stop", "ScreensShown"}, {}, false, true, true},
        {17, {failed, "StopRaceInput", "Stop", "ScreensShown"}, {}, false, false, true},
        {13,
         {"ProcessRaceEnd(GuidedRunEnded)", "StopRaceInput", "Stop"},
         {"ScreensShown"},
         true,
         false,
         false},
    };
    for (const Case& c : cases)
    {
        // Most flags start at the opposite of what entry should leave, so an end kind that forgot
        // one would be noticed.
        RaceContext::inMenu = true;
        RaceContext::paused = true;
        RaceContext::raceOver = false;
        RaceContext::songCompleted = false;
        RaceContext::specialSession = false;
        RaceContext::tutorialActive = true;
        RaceContext::sceneSongId = 9;
        // A combo of 1 out of 2 notes is not flawless. Otherwise the complete kind would play the
        // record popup first and delay its screens.
        RaceContext::combo = 1;
        RaceContext::noteCount = 2;
        m_Flow->SwitchToState(c.id);
        EXPECT_EQ(c.atEntry, Take()) << c.id;
        // Together with the 0.04 s that follow, this brackets the one-second delay: nothing at
        // 0.98 s, the screens by 1.02 s.
        RunSeconds(0.98);
        EXPECT_TRUE(Take().empty()) << c.id;
        RunSeconds(0.04);
        EXPECT_EQ(c.later, Take()) << c.id;
        EXPECT_FALSE(RaceContext::inMenu.Get()) << c.id;
        EXPECT_FALSE(RaceContext::paused.Get()) << c.id;
        EXPECT_TRUE(RaceContext::raceOver.Get()) << c.id;
        EXPECT_EQ(c.songCompleted, RaceContext::songCompleted.Get()) << c.id;
        EXPECT_EQ(c.specialSession, RaceContext::specialSession.Get()) << c.id;
        EXPECT_EQ(c.scenePicksSong ? 1 : 9, RaceContext::sceneSongId.Get()) << c.id;
        if (c.id == 13)
        {
            EXPECT_FALSE(RaceContext::tutorialActive.Get());
        }
        // Leaves the kind and discards what that logged, so the next case starts from the same
        // point.
        m_Flow->SwitchToState(1);
        Take();
    }
}

TEST_F(RaceEndStateTest, EveryKindPausesTheRaceParticlesWithTheRace)
{
    GameObject* holder = Keep(Make("Particles", nullptr, false));
    auto* particles = holder->AddComponent<RaceParticles>();
    auto system = [&](const char* name)
    { return Make(name, holder->get_transform())->AddComponent<OrvixEngine::ParticleSystem>(); };
    // All six systems are assigned while the holder is still inactive, so the component finds them
    // when it wakes.
    particles->speedLines = system("SpeedLines");
    particles->levelParticles = system("Level");
    particles->menuParticles = system("Menu");
    particles->burstParticles = system("Burst");
    particles->altBurstParticles = system("AltBurst");
    particles->showcaseParticles = system("Showcase");
    holder->SetActive(true);
    m_Flow->raceParticles = particles;
    // The playing flag is read from the engine's own component behind the script wrapper, so the
    // test sees the real state and not what the script believes.
    auto* lines = static_cast<::ParticleSystem*>(particles->speedLines->GetCachedPtr());
    for (const std::int32_t id : {6, 5, 17, 13})
    {
        // Needed on every pass, because the previous kind has stopped the lines. The assertion
        // after it keeps a pass from succeeding with lines that never ran.
        particles->StartSpeedLines();
        ASSERT_TRUE(lines->GetState().playing) << id;
        m_Flow->SwitchToState(id);
        EXPECT_FALSE(lines->GetState().playing) << id;
        m_Flow->SwitchToState(1);
        Take();
    }
    // The common TearDown does not clear this static, so it is done here.
    RaceParticles::instance = nullptr;
}

// Kept as designed: the game timer's screen display is not cancelled, so a
// kind left within its second still shows its screens.
TEST_F(RaceEndStateTest, TheDelayedScreensOutliveAKindLeftEarly)
{
    RaceContext::combo = 1;
    RaceContext::noteCount = 2;
    m_Flow->SwitchToState(6);
    m_Flow->SwitchToState(1);
    // Removes the entry calls, so only what the timer does later is left to compare.
    Take();
    RunSeconds(1.1);
    EXPECT_EQ(Strings{"ScreensShown"}, Take());
}

// The failed, complete and over kinds stop the song's timer and send one progression event; the
// guided run does neither. With all songs done, the over kind scores as completed, yet its
// progression still carries status 3.
TEST_F(RaceEndStateTest, TheRecordTimerStopsAndTheProgressionCarriesTheWholeSeconds)
{
    AnalyticsCapture analytics;
    struct Case
    {
        std::int32_t id;
        bool allSongsDone;
        // The progression's status: 2 complete, 3 fail; 0 none.
        std::int32_t status;
        const char* reason;
    };
    for (const Case& c : {Case{6, false, 3, "RaceFailed"}, Case{5, false, 2, "RaceCompleted"},
                          Case{17, true, 3, "RaceCompleted"}, Case{13, false, 0, "GuidedRunEnded"}})
    {
        // The capture keeps growing across the cases, so each one looks only at events from this
        // index on.
        const std::size_t before = analytics.Events().size();
        // Zero marks a timer that has not been stopped, which is what the guided case checks for
        // afterwards.
        m_Entry->record0->endTime = 0.0f;
        m_Entry->record0->startTime = OrvixEngine::Time::get_time() - 42.7f;
        RaceContext::combo = 1;
        RaceContext::noteCount = 2;
        m_Flow->SwitchToState(1);
        Take();
        RaceContext::allSongsDone = c.allSongsDone;
        m_Flow->SwitchToState(c.id);
        EXPECT_EQ("ProcessRaceEnd(" + std::string(c.reason) + ")", Take().at(0)) << c.id;
        Strings progressions;
        for (std::size_t i = before; i < analytics.Events().size(); ++i)
        {
            // The race end also sends design events; filtering by kind keeps them out of the
            // count.
            if (analytics.Events()[i].find("\"kind\":\"progression\"") != std::string::npos)
                progressions.push_back(analytics.Events()[i]);
        }
        if (c.status == 0)
        {
            EXPECT_TRUE(progressions.empty()) << c.id;
            EXPECT_EQ(0.0f, m_Entry->record0->endTime) << c.id;
            continue;
        }
        ASSERT_EQ(1u, progressions.size()) << c.id;
        EXPECT_NE(std::string::npos,
                  progressions[0].find("\"status\":" + std::to_string(c.status) +
                                       ",\"progression1\":\"Mode0\",\"progression2\":\"Level1\""))
            << progressions[0];
        // 42.7 s is sent as 42: the fraction is cut off, as rounding would give 43. The record
        // itself keeps the fraction.
        EXPECT_NE(std::string::npos, progressions[0].find("\"score\":42}")) << progressions[0];
        EXPECT_NEAR(42.7f, m_Entry->record0->lastDuration, 0.01f) << c.id;
    }
    RaceContext::allSongsDone = false;
}

// The popup plays for every flawless run, but the save happens only when the record was not
// flawless yet. The debug override counts as flawless even with a combo of 3 out of 10.
TEST_F(RaceEndStateTest, AFlawlessRunIsSavedOnceAndItsPopupPlaysBeforeTheScreens)
{
    std::vector<std::string> calls;
    RegisterRecordPopup(&calls);
    const std::string saveKey = ScriptStringToUTF8(SaveStore::SaveStoreKey());
    struct Case
    {
        const char* name;
        bool alreadyFlawless;
        bool forced;
        bool saves;
    };
    for (const Case& c : {Case{"first flawless run", false, false, true},
                          Case{"record already flawless", true, false, false},
                          Case{"debug override, combo short", false, true, true}})
    {
        m_Entry->record0->fullCombo = c.alreadyFlawless;
        RaceContext::noteCount = 10;
        // 10 of 10 notes is flawless by itself; 3 of 10 only passes with the override.
        RaceContext::combo = c.forced ? 3 : 10;
        DebugPanel* panel = nullptr;
        if (c.forced)
        {
            panel = Keep(Make("Debug", nullptr, false))->AddComponent<DebugPanel>();
            panel->forceFlawlessRun = true;
            DebugPanel::instance = panel;
        }
        m_Prefs.order.clear();
        calls.clear();
        m_Flow->SwitchToState(5);
        EXPECT_TRUE(m_Entry->record0->fullCombo) << c.name;
        EXPECT_EQ(c.saves ? std::vector<std::string>{saveKey} : std::vector<std::string>{},
                  m_Prefs.order)
            << c.name;
        EXPECT_EQ(std::vector<std::string>{"show"}, calls) << c.name;
        Take();
        // Brackets the popup's time: still up at 2.46 s, hidden by 2.54 s. The screens are not
        // there yet at that point and follow within the next 0.2 s.
        RunSeconds(2.46);
        EXPECT_EQ(std::vector<std::string>{"show"}, calls) << c.name;
        RunSeconds(0.08);
        EXPECT_EQ((std::vector<std::string>{"show", "hide"}), calls) << c.name;
        EXPECT_TRUE(Take().empty()) << c.name;
        RunSeconds(0.2);
        EXPECT_EQ(Strings{"ScreensShown"}, Take()) << c.name;
        m_Flow->SwitchToState(1);
        // Without this the override would still be active in the part below, and a combo of 4
        // would count as flawless there.
        DebugPanel::instance = nullptr;
    }

    // Not flawless: no popup, the screens at once, nothing saved.
    m_Entry->record0->fullCombo = false;
    // The note count is still 10 from the loop, so 4 is too short.
    RaceContext::combo = 4;
    calls.clear();
    m_Prefs.order.clear();
    Take();
    m_Flow->SwitchToState(5);
    EXPECT_FALSE(m_Entry->record0->fullCombo);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(m_Prefs.order.empty());
    const Strings entry = Take();
    EXPECT_EQ("ScreensShown", entry.back());
    m_Flow->SwitchToState(1);
    // The call list is a local of this test, so the static pointers are dropped before it goes out
    // of scope.
    s_Popup = nullptr;
    s_Calls = nullptr;
}

TEST_F(RaceEndStateTest,
       TheFinaleShowsAfterItsDelayAndAsksForTheCompletedRaceOneAndAHalfSecondsLater)
{
    GameObject* finaleObject = Keep(Make("Finale", nullptr, false));
    auto* finale = finaleObject->AddComponent<FinaleScreen>();
    // The screen shows and hides the root, so the root is a separate child; the object that
    // carries the component stays active.
    finale->rootObject = Make("Root", finaleObject->get_transform());
    finale->contentObject = Make("Content", finale->rootObject->get_transform());
    finaleObject->SetActive(true);
    ASSERT_FALSE(finale->rootObject->get_activeSelf());
    SetExampleRace();
    // With a combo of 7 out of 20 the run is not flawless, so no popup gets in the way when the
    // complete kind is entered.
    RaceContext::noteCount = 20;

    // Started on the flow, which is active and outlasts the screen's changes. Root shown after 2.0
    // s: hidden at 1.96 s, visible at 2.06 s. State asked for 1.5 s later: still 1 at 3.42 s, and
    // 5 at 3.52 s.
    m_Flow->StartCoroutine(finale->CreateFinaleRoutine(2.0f));
    RunSeconds(1.96);
    EXPECT_FALSE(finale->rootObject->get_activeSelf());
    RunSeconds(0.1);
    EXPECT_TRUE(finale->rootObject->get_activeSelf());
    RunSeconds(1.36);
    EXPECT_EQ(1, RaceContext::stateId.Get());
    EXPECT_TRUE(Take().empty());
    RunSeconds(0.1);
    EXPECT_EQ(5, RaceContext::stateId.Get());
    const Strings entry = Take();
    ASSERT_FALSE(entry.empty());
    EXPECT_EQ("ProcessRaceEnd(RaceCompleted)", entry.front());
    EXPECT_EQ(2250, RaceContext::score.Get());
    m_Flow->SwitchToState(1);
}

// The results routine on a host behaviour.
class ResultsRoutineTest : public RaceEndTest
{
protected:
    void Start()
    {
        // Every start makes a new host, so a second run in the same test does not share its
        // coroutines with the first.
        m_Host = Keep(Make("Results"))->AddComponent<LoggingPanel>();
        m_Host->log = m_Log;
        m_Host->StartCoroutine(m_Controller->CreateResultsRoutine(m_Host));
    }

    // The other counts follow from the hits by integer division: 12 hits give 6, an end combo of 4
    // and 3 meter uses; 4 hits give 2, 1 and 1. Rewards are not touched, so each test sets them
    // itself.
    static void SetRace(std::int32_t score, std::int32_t hits, float distance)
    {
        RaceContext::score = score;
        RaceContext::hitsKind0 = hits;
        RaceContext::hitsKind1 = hits / 2;
        RaceContext::combo = hits / 3;
        RaceContext::bestCombo = hits;
        RaceContext::distance = distance;
        RaceContext::meterUses = hits / 4;
        RaceContext::refillCount = 1;
        RaceContext::fullMeterBoosts = 2;
        RaceContext::progress = 0.75f;
    }

    LoggingPanel* m_Host = nullptr;
};

TEST_F(ResultsRoutineTest, OnlyRewardsAboveZeroArePaidAndTheCopyFollowsAfterATenthOfASecond)
{
    AnalyticsCapture analytics;
    struct Case
    {
        std::int32_t primary;
        std::int32_t secondary;
        // Number of payments expected: a reward of zero is skipped and does not produce an event
        // with amount zero.
        std::size_t payments;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{0, 4, 1}, Case{3, 5, 2}})
    {
        const std::size_t before = analytics.Events().size();
        m_Prefs.order.clear();
        // Reset in each case so that a zero shows the copy has not happened yet; otherwise the
        // score of the previous case would still be there.
        m_Entry->record0->lastScore = 0.0f;
        SetRace(1234, 12, 100.0f);
        RaceContext::primaryReward = c.primary;
        RaceContext::secondaryReward = c.secondary;
        Start();
        // The payments take a frame each; the copy waits 0.1 s after them.
        RunSeconds(0.06);
        EXPECT_EQ(0.0f, m_Entry->record0->lastScore) << c.primary << c.secondary;
        // Now 0.26 s in total, enough for up to two payment frames and the wait of 0.1 s.
        RunSeconds(0.2);
        EXPECT_EQ(1234.0f, m_Entry->record0->lastScore) << c.primary << c.secondary;
        std::size_t payments = 0;
        const Strings events = analytics.Events();
        for (std::size_t i = before; i < events.size(); ++i)
        {
            const std::string& event = events[i];
            if (event.find("\"kind\":\"resource\"") == std::string::npos)
                continue;
            ++payments;
            EXPECT_NE(std::string::npos, event.find("race_reward")) << event;
            EXPECT_NE(std::string::npos, event.find("race_end")) << event;
        }
        EXPECT_EQ(c.payments, payments) << c.primary << c.secondary;
    }
}

TEST_F(ResultsRoutineTest, ASecondWorseRunKeepsTheBestsReplacesTheLastsAndSavesInOrder)
{
    SetRace(1234, 12, 100.5f);
    // Overrides the 1 from SetRace, so the first run has the higher count and the second must not
    // lower the best.
    RaceContext::refillCount = 3;
    RaceContext::primaryReward = 0;
    RaceContext::secondaryReward = 0;
    Start();
    RunSeconds(0.2);
    SetRace(500, 4, 50.0f);
    RaceContext::secondaryReward = 0;
    // Only the second run's saves are compared with the expected order below.
    m_Prefs.order.clear();
    Start();
    RunSeconds(0.2);

    TrackResult* record = m_Entry->record0;
    EXPECT_EQ(4, record->lastHitsA);
    EXPECT_EQ(12, record->bestHitsA);
    EXPECT_EQ(2, record->lastHitsB);
    EXPECT_EQ(6, record->bestHitsB);
    // End combos were 12 / 3 = 4 and then 4 / 3 = 1, so the first one stays.
    EXPECT_EQ(4, record->bestEndCombo);
    EXPECT_EQ(50.0f, record->lastDistance);
    EXPECT_EQ(100.5f, record->bestDistance);
    EXPECT_EQ(500.0f, record->lastScore);
    EXPECT_EQ(1234.0f, record->bestScore);
    EXPECT_EQ(1, record->lastCountA);
    EXPECT_EQ(3, record->bestCountA);
    EXPECT_EQ(1, record->lastCountB);
    EXPECT_EQ(2, record->lastCountC);
    PlayerRecord* player = m_Players->data;
    EXPECT_EQ(1234.0f, player->bestScore);
    EXPECT_EQ(100.5f, player->bestDistance);
    EXPECT_EQ(12, player->bestHitsA);
    EXPECT_EQ(6, player->bestHitsB);
    EXPECT_EQ(12.0f, player->bestCombo);
    // A total and not a best: 3 from the first run plus 1 from the second.
    EXPECT_EQ(4, player->totalCountB);
    EXPECT_EQ(3, player->bestCountB);
    // Mode 0, song 1: no song before it.
    EXPECT_EQ(0.75f, player->bestCareer);
    // Player store, then song records, then racer levels, each written exactly once per run.
    EXPECT_EQ((std::vector<std::string>{ScriptStringToUTF8(PlayerStore::PlayerStoreKey()),
                                        ScriptStringToUTF8(SaveStore::SaveStoreKey()),
                                        ScriptStringToUTF8(RacerLevelStore::RacerStoreKey())}),
              m_Prefs.order);
}

TEST_F(ResultsRoutineTest, ModeOneFillsItsOwnRecordAndLeavesTheFurthestProgress)
{
    RaceContext::mode = 1;
    RaceContext::songId = 1;
    SetRace(1234, 8, 30.0f);
    RaceContext::primaryReward = 0;
    RaceContext::secondaryReward = 0;
    // Below the 0.75 that SetRace puts into the progress, so an update by mode 1 would be visible
    // in the last check.
    m_Players->data->bestCareer = 0.25f;
    Start();
    RunSeconds(0.2);
    EXPECT_EQ(1234.0f, m_Entry->record1->lastScore);
    EXPECT_EQ(1234.0f, m_Players->data->bestScore);
    // The record of mode 0 belongs to the same song entry and has to stay untouched.
    EXPECT_EQ(0.0f, m_Entry->record0->lastScore);
    EXPECT_EQ(0.25f, m_Players->data->bestCareer);
}
} // namespace
