// The state switcher over recording states; the state kinds' calls into
// recording stand-ins of the race controller, the song player, the input,
// the track and the chaser (the stand-ins derive from the real classes and
// only record);
// the pause's and the suspend's delayed steps; the race controller's two
// switches.
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Foundation/EconomyConstants.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/GameTimer.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/Records/RewardRecords.h"
#include "Scripts/Game/Foundation/TimeRewards.h"
#include "Scripts/Game/Race/AmbientMotion.h"
#include "Scripts/Game/Race/Chaser.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/GameState.h"
#include "Scripts/Game/Race/GameStates.h"
#include "Scripts/Game/Race/InputController.h"
#include "Scripts/Game/Race/RaceCameraRig.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/RaceParticles.h"
#include "Scripts/Game/Race/RacerController.h"
#include "Scripts/Game/Race/RacerEntry.h"
#include "Scripts/Game/Race/SongPlayer.h"
#include "Scripts/Game/Race/TrackStreamer.h"
#include "Scripts/Game/Screens/PanelBase.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/Game/Screens/PressGate.h"
#include "Scripts/Game/Screens/SceneObjectRegistry.h"

#include "Scripts/OrvixEngine/Collider.h"
#include "Scripts/OrvixEngine/Object.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/AnalyticsCapture.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"
#include "tests/Scripts/Game/Support/MemoryPreferences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace FlowTests
{
using namespace Kelvandor;
using KelvandorTests::CallLog;

// Appends "<prefix>.<call>" to its log; a null log records nothing.
inline void Note(CallLog* log, const char* prefix, System::String* call)
{
    if (log != nullptr)
        log->Add(System::String::Concat(prefix, ".", call));
}

// A state that does nothing but log its steps as "State.<object name>.<step>". The object's name
// is used rather than the id, so two states registered under one id can still be told apart.
struct RecordingState : GameState
{
    CallLog* log;
    // The id Enter switches to once; -1 for none.
    std::int32_t switchOnEnter;

    // The field cannot be left at zero: 0 is a real state id (the tutorial's), and Enter switches
    // on any value from 0 up.
    void Ctor() { switchOnEnter = -1; }
    void Prepare_Impl() { Note(log, "State", System::String::Concat(get_name(), ".Prepare")); }
    void Enter_Impl()
    {
        // Logged before the nested switch, so the log keeps the true order: this state's Enter,
        // then its Exit, then the next state's steps.
        Note(log, "State", System::String::Concat(get_name(), ".Enter"));
        if (switchOnEnter >= 0)
        {
            // The id is copied and cleared before switching. The switch runs inside this Enter, so
            // a path leading back to this state would otherwise switch again and again.
            const std::int32_t next = switchOnEnter;
            switchOnEnter = -1;
            flow->SwitchToState(next);
        }
    }
    void Exit_Impl() { Note(log, "State", System::String::Concat(get_name(), ".Exit")); }
};

// Logs with prefix "C". The overrides do not call the base, so none of the real controller's work
// for these methods happens. A test that needs a real body calls it qualified, as
// RaceController::StartBoostTimer_Impl.
struct RecordingController : RaceController
{
    CallLog* log;

    void R(const char* call) { Note(log, "C", ScriptStringNew(call)); }
    void ResetRace_Impl() { R("ResetRace"); }
    void ComputeMeterMax_Impl() { R("ComputeMeterMax"); }
    void StartRaceInput_Impl() { R("StartRaceInput"); }
    void StopRaceInput_Impl() { R("StopRaceInput"); }
    void CancelBoost_Impl() { R("CancelBoost"); }
    void StartBoostTimer_Impl(bool afterContinue)
    {
        // The flag becomes part of the entry, spelled "True" or "False", so a fresh start reads
        // "StartBoostTimer(False)" and a continue "StartBoostTimer(True)".
        Note(log, "C", System::String::Concat("StartBoostTimer(", afterContinue, ")"));
    }
    void PauseTweens_Impl() { R("PauseTweens"); }
    void ResumeTweens_Impl() { R("ResumeTweens"); }
    void KillTweens_Impl() { R("KillTweens"); }
};

// Logs with prefix "S". That shares its first letter with the "State." entries, so filters must
// compare up to the dot.
struct RecordingSongPlayer : SongPlayer
{
    CallLog* log;

    void R(const char* call) { Note(log, "S", ScriptStringNew(call)); }
    void ParseBeatMap_Impl() { R("ParseBeatMap"); }
    void ResetComponent_Impl() { R("ResetComponent"); }
    void StartProgress_Impl() { R("StartProgress"); }
    void StopProgress_Impl() { R("StopProgress"); }
    void Play_Impl() { R("Play"); }
    void Pause_Impl() { R("Pause"); }
    void Resume_Impl() { R("Resume"); }
};

// Logs with prefix "I". Enabling the input and enabling its directions are separate entries,
// because some states do one without the other.
struct RecordingInput : InputController
{
    CallLog* log;

    void R(const char* call) { Note(log, "I", ScriptStringNew(call)); }
    void EnableInput_Impl() { R("EnableInput"); }
    void DisableInput_Impl() { R("DisableInput"); }
    void EnableAllDirections_Impl() { R("EnableAllDirections"); }
    void DisableAllDirections_Impl() { R("DisableAllDirections"); }
    void ResetComponent_Impl() { R("ResetComponent"); }
};

// Logs with prefix "T". No segment is built or moved, so the lists show only what a state asks of
// the track.
struct RecordingTrack : TrackStreamer
{
    CallLog* log;

    void R(const char* call) { Note(log, "T", ScriptStringNew(call)); }
    void ResetComponent_Impl() { R("ResetComponent"); }
    void StartMoving_Impl() { R("StartMoving"); }
    void StopMoving_Impl() { R("StopMoving"); }
    void SpawnNextSegment_Impl() { R("SpawnNextSegment"); }
    void BuildSongSegments_Impl() { R("BuildSongSegments"); }
    void BuildTutorialTrack_Impl() { R("BuildTutorialTrack"); }
};

// Logs with prefix "H", as "C" is already the race controller's.
struct RecordingChaser : Chaser
{
    CallLog* log;

    void R(const char* call) { Note(log, "H", ScriptStringNew(call)); }
    void Begin_Impl() { R("Begin"); }
    void ResetComponent_Impl() { R("ResetComponent"); }
    void ResetChaser_Impl() { R("ResetChaser"); }
    void PlaceFar_Impl() { R("PlaceFar"); }
    void HideChaser_Impl() { R("HideChaser"); }
    void StopChasing_Impl() { R("StopChasing"); }
    void PauseChasing_Impl() { R("PauseChasing"); }
    void ResumeChasing_Impl() { R("ResumeChasing"); }
    void Launch_Impl() { R("Launch"); }
};

// Logs with prefix "P". The shared fixture does not create one; the particle test adds its own,
// which is why the other call lists hold no "P" entries.
struct RecordingParticles : RaceParticles
{
    CallLog* log;

    void R(const char* call) { Note(log, "P", ScriptStringNew(call)); }
    void Begin_Impl() { R("Begin"); }
    void ResetEffects_Impl() { R("ResetEffects"); }
    void StartSpeedLines_Impl() { R("StartSpeedLines"); }
    void PauseAll_Impl() { R("PauseAll"); }
    void ResumeAll_Impl() { R("ResumeAll"); }
    void ShowMenuParticles_Impl() { R("ShowMenuParticles"); }
    void HideMenuParticles_Impl() { R("HideMenuParticles"); }
};

// A panel whose start-up and listener hooks are emptied so that it can live in a bare scene. Only
// opening is kept, and counted.
struct CountingPanel : PanelBase
{
    // Nothing sets this at the start; the tests count from the zero a new component's fields hold.
    std::int32_t opens;

    void Init_Impl() {}
    void OnEnable_Impl() {}
    void OnDisable_Impl() {}
    void AddListeners_Impl() {}
    void RemoveListeners_Impl() {}
    void Open_Impl()
    {
        // Counted before the base opens the panel, so the attempt shows even if the base does
        // nothing further.
        opens = opens + 1;
        PanelBase::Open_Impl();
    }
};

// The main menu over a screen list of the test's panels.
struct PanelMenuState : MainMenuState
{
    // Must be set before the state is entered, since building the screen list null-checks it. An
    // empty list is allowed and gives the registry no panels.
    SceneObjectRegistry::PanelList* panels;

    void BuildScreenList_Impl()
    {
        // The panels are copied into a new list on each call, so the registry never holds the
        // test's own list.
        auto* list = ScriptNew<SceneObjectRegistry::PanelList>();
        for (PanelBase* panel : *ScriptNullCheck(panels))
            list->Add(panel);
        ScriptNullCheck(SceneObjectRegistry::instance)->SetStateObjects(list);
    }
};

constexpr const char* kImage = "KelvandorFlowTests.dll";
constexpr const char* kNamespace = "KelvandorFlowTests";

// Registration repeats the struct's parent, fields and overrides for the script runtime, so a
// field or override added to the struct has to be added here as well. This class also registers a
// constructor, because its switch id must start at -1 instead of zero.
ORVIX_SCRIPT_CLASS(RecordingState, kImage, kNamespace)
{
    builder.Parent<GameState>();
    ORVIX_FIELDS(log, switchOnEnter);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(Prepare, Enter, Exit);
}

// Each name listed as an override pairs with the struct's method of that name plus "_Impl". Race
// controller methods outside the list keep their real behaviour in the tests.
ORVIX_SCRIPT_CLASS(RecordingController, kImage, kNamespace)
{
    builder.Parent<RaceController>();
    ORVIX_FIELDS(log);
    ORVIX_OVERRIDES(ResetRace, ComputeMeterMax, StartRaceInput, StopRaceInput, CancelBoost,
                    StartBoostTimer, PauseTweens, ResumeTweens, KillTweens);
}

ORVIX_SCRIPT_CLASS(RecordingSongPlayer, kImage, kNamespace)
{
    builder.Parent<SongPlayer>();
    ORVIX_FIELDS(log);
    ORVIX_OVERRIDES(ParseBeatMap, ResetComponent, StartProgress, StopProgress, Play, Pause, Resume);
}

ORVIX_SCRIPT_CLASS(RecordingInput, kImage, kNamespace)
{
    builder.Parent<InputController>();
    ORVIX_FIELDS(log);
    ORVIX_OVERRIDES(EnableInput, DisableInput, EnableAllDirections, DisableAllDirections,
                    ResetComponent);
}

ORVIX_SCRIPT_CLASS(RecordingTrack, kImage, kNamespace)
{
    builder.Parent<TrackStreamer>();
    ORVIX_FIELDS(log);
    ORVIX_OVERRIDES(ResetComponent, StartMoving, StopMoving, SpawnNextSegment, BuildSongSegments,
                    BuildTutorialTrack);
}

ORVIX_SCRIPT_CLASS(RecordingChaser, kImage, kNamespace)
{
    builder.Parent<Chaser>();
    ORVIX_FIELDS(log);
    ORVIX_OVERRIDES(Begin, ResetComponent, ResetChaser, PlaceFar, HideChaser, StopChasing,
                    PauseChasing, ResumeChasing, Launch);
}

ORVIX_SCRIPT_CLASS(RecordingParticles, kImage, kNamespace)
{
    builder.Parent<RaceParticles>();
    ORVIX_FIELDS(log);
    ORVIX_OVERRIDES(Begin, ResetEffects, StartSpeedLines, PauseAll, ResumeAll, ShowMenuParticles,
                    HideMenuParticles);
}

// Only the building of the screen list is replaced; the entry, the delay before the screens open
// and the exit are the real main menu's.
ORVIX_SCRIPT_CLASS(PanelMenuState, kImage, kNamespace)
{
    builder.Parent<MainMenuState>();
    ORVIX_FIELDS(panels);
    ORVIX_OVERRIDES(BuildScreenList);
}

ORVIX_SCRIPT_CLASS(CountingPanel, kImage, kNamespace)
{
    builder.Parent<PanelBase>();
    ORVIX_FIELDS(opens);
    ORVIX_OVERRIDES(Init, OnEnable, OnDisable, AddListeners, RemoveListeners, Open);
}
} // namespace FlowTests

namespace
{
using namespace KelvandorTests;
using namespace FlowTests;
using OrvixEngine::GameObject;
using OrvixEngine::Time;
using Strings = std::vector<std::string>;

// The common scene: an inactive flow object, to which a test adds states as children before it
// calls Wake. Much of the tested code works through static fields, so both SetUp and TearDown put
// those back, and one test cannot leak into the next.
class FlowTestBase : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        // Static fields outlive a test, so running the static constructor again returns the race
        // context to its starting values.
        RaceContext::StaticCtor();
        Time::set_timeScale(1.0f);
        m_Log = Root(ScriptNew<CallLog>());
        // Made inactive so that the flow's start-up waits until the test has attached its states.
        m_FlowObject = Keep(Make("Flow", nullptr, false));
    }

    void TearDown() override
    {
        // The controller is stopped first, while the statics and the scene it may use still exist.
        if (RaceController* controller = RaceContext::raceController)
        {
            // The pointer can be set though the engine object is gone, so the engine's own
            // conversion to bool is asked as well. The call is qualified to reach the real method:
            // through a recording controller the override would only write a log line.
            if (OrvixEngine::Object::op_Implicit(controller))
                controller->RaceController::StopRaceInput_Impl();
        }
        // These statics point at objects of this test's scene. They are cleared before the base
        // takes the scene down, so the next test starts without them.
        RaceContext::raceController = nullptr;
        RaceContext::racerRecord = nullptr;
        GameFlow::instance = nullptr;
        TrackStreamer::instance = nullptr;
        SceneObjectRegistry::instance = nullptr;
        // The listener table is shared by the whole process; entries left in it would let a later
        // test's broadcast reach this test's components.
        EventMessengerTable::listeners->Clear();
        Time::set_timeScale(1.0f);
        RaceContext::StaticCtor();
        GameScriptTest::TearDown();
    }

    // Adds a state as a child object of the flow. To be called before Wake, which is when the flow
    // gathers its states. Ids are not checked for duplicates, and one test relies on that.
    template <class S> S* AddState(const char* name, std::int32_t id)
    {
        GameObject* child = Make(name, m_FlowObject->get_transform());
        auto* state = child->AddComponent<S>();
        state->stateId = static_cast<GameStateId>(id);
        return state;
    }

    // As AddState, but for a recording state, joined to the fixture's log.
    RecordingState* Recording(const char* name, std::int32_t id)
    {
        auto* state = AddState<RecordingState>(name, id);
        state->log = m_Log;
        return state;
    }

    // Adds the flow to the still inactive object and then activates it, which lets the flow
    // collect the states among its children. It enters no state by itself: the first steps logged
    // are those of the test's first switch.
    GameFlow* Wake()
    {
        auto* flow = m_FlowObject->AddComponent<GameFlow>();
        m_Flow = flow;
        m_FlowObject->SetActive(true);
        return flow;
    }

    // Copies the log and empties it, so each comparison covers just the calls since the previous
    // Take.
    Strings Take()
    {
        Strings texts = Texts(m_Log);
        m_Log->Clear();
        return texts;
    }

    CallLog* m_Log = nullptr;
    GameObject* m_FlowObject = nullptr;
    // Null until Wake has run.
    GameFlow* m_Flow = nullptr;
};

using GameFlowTest = FlowTestBase;

// The full cycle of a switch is Exit on the old state, then Prepare and Enter on the new one.
// Asking for the id already current is not skipped but runs the whole cycle again.
TEST_F(GameFlowTest, SwitchingExitsTheOldEntersTheNewAndReEntersTheSameId)
{
    ReportCapture reports;
    Recording("A", 1);
    Recording("B", 2);
    Recording("Second2", 2);
    Make("Plain", m_FlowObject->get_transform());
    GameFlow* flow = Wake();

    // A, B and Second2 are counted although two of them share id 2. The plain child carries no
    // state, so it is left out and reported once.
    EXPECT_EQ(3, flow->states->get_Count());
    EXPECT_EQ(1, reports.CountContaining("holds no game state"));

    flow->SwitchToState(1);
    // Nothing was current before, so there is no Exit at the front.
    EXPECT_EQ((Strings{"State.A.Prepare", "State.A.Enter"}), Take());
    flow->SwitchToState(1);
    EXPECT_EQ((Strings{"State.A.Exit", "State.A.Prepare", "State.A.Enter"}), Take());
    // Two states of one id: the first child wins.
    flow->SwitchToState(2);
    EXPECT_EQ((Strings{"State.A.Exit", "State.B.Prepare", "State.B.Enter"}), Take());
    EXPECT_EQ(2, RaceContext::stateId.Get());
    // Every collected state gets its link to the flow, even Second2, which is never entered.
    for (GameState* state : *flow->states)
        EXPECT_EQ(flow, state->flow);
}

// A switch to an unknown id still leaves the old state. Afterwards the current state is null, but
// the context's state id keeps its former value, so the two can disagree.
TEST_F(GameFlowTest, AMissingIdLeavesNoStateAndTheNextSwitchEntersWithoutAnExit)
{
    ReportCapture reports;
    Recording("A", 1);
    Recording("B", 2);
    GameFlow* flow = Wake();
    flow->SwitchToState(1);
    Take();

    flow->SwitchToState(9);
    EXPECT_EQ((Strings{"State.A.Exit"}), Take());
    EXPECT_EQ(nullptr, flow->currentState);
    // The id is written only when a state is found, so after the failed switch to 9 it still reads
    // 1.
    EXPECT_EQ(1, RaceContext::stateId.Get());
    EXPECT_EQ(1, reports.CountContaining("No game state of id 9"));

    // A had its Exit during the failed switch and must not get a second one here.
    flow->SwitchToState(2);
    EXPECT_EQ((Strings{"State.B.Prepare", "State.B.Enter"}), Take());
}

// A state may switch from inside its own Enter. The inner switch is neither queued nor refused: it
// finishes completely before the outer one returns.
TEST_F(GameFlowTest, ASwitchInsideEnterRunsAtOnceAndTheLastEnteredHoldsTheId)
{
    RecordingState* a = Recording("A", 1);
    Recording("B", 2);
    GameFlow* flow = Wake();
    a->switchOnEnter = 2;

    flow->SwitchToState(1);
    EXPECT_EQ((Strings{"State.A.Prepare", "State.A.Enter", "State.A.Exit", "State.B.Prepare",
                       "State.B.Enter"}),
              Take());
    // The outer switch, once it regains control, must not put its own id 1 back over the inner
    // one's 2.
    EXPECT_EQ(2, RaceContext::stateId.Get());
    EXPECT_EQ("B", ScriptStringToUTF8(flow->currentState->get_name()));
}

// The first run outranks test mode: with both set the tutorial (0) is chosen. Only without a first
// run does test mode decide, between 14 and 1.
TEST_F(GameFlowTest, StartGamePicksTheTutorialTheToolsMenuOrTheMenu)
{
    Recording("Tutorial", 0);
    Recording("Menu", 1);
    Recording("Tools", 14);
    GameFlow* flow = Wake();
    // The real controller serves here, because only its testMode flag is needed and no calls are
    // recorded.
    auto* controller = Keep(Make("Race"))->AddComponent<RaceController>();
    RaceContext::raceController = controller;

    struct Case
    {
        bool firstRun;
        bool testMode;
        std::int32_t id;
    };
    // All four combinations run on one flow, so each start also leaves the state chosen by the row
    // before.
    for (const Case& c :
         {Case{true, true, 0}, Case{true, false, 0}, Case{false, true, 14}, Case{false, false, 1}})
    {
        controller->testMode = c.testMode;
        flow->StartGame(c.firstRun);
        EXPECT_EQ(c.id, RaceContext::stateId.Get()) << c.firstRun << c.testMode;
    }
}

// The kinds over the recording stand-ins. Each table row names the calls the
// stand-ins see from Prepare and Enter, then from Exit. The camera rig, the
// particles, the chaser, the racer's presentation, the carousel's row, the
// recorder, the time rewards and the analytics are later classes' calls and
// are not in these lists.
class StateOrderTest : public FlowTestBase
{
protected:
    void SetUp() override
    {
        FlowTestBase::SetUp();
        // The countdown's own row (registered at start-up) needs its scene
        // instance; these scenes have none, and the tests that want one
        // register a row of their own.
        PopupDispatcher::UnregisterRow(PopupType::Countdown);
        RaceContext::racerRecord = ScriptNew<RacerDefinition>();
        m_Controller = Keep(Make("Race"))->AddComponent<RecordingController>();
        RaceContext::raceController = m_Controller;
        m_Input = Keep(Make("Input"))->AddComponent<RecordingInput>();
        m_Song = Keep(Make("Song"))->AddComponent<RecordingSongPlayer>();
        m_Track = Keep(Make("Track"))->AddComponent<RecordingTrack>();
        m_Chaser = Keep(Make("Chaser"))->AddComponent<RecordingChaser>();
        m_Controller->log = m_Log;
        m_Input->log = m_Log;
        m_Song->log = m_Log;
        m_Track->log = m_Log;
        m_Chaser->log = m_Log;

        // The ids are the contract with the tables below, which address each kind by number; the
        // names serve only as object names.
        AddState<RaceStartState>("Start", 2);
        AddState<PauseState>("Pause", 3);
        AddState<ResumeState>("Resume", 4);
        AddState<RaceSuspendState>("Suspend", 6);
        AddState<ContinueState>("Continue", 7);
        AddState<ToolsMainMenuState>("ToolsMenu", 8);
        AddState<RecordingRaceState>("Recording", 9);
        AddState<RestartState>("Restart", 10);
        AddState<CompactMenuState>("Compact", 11);
        AddState<FirstRunRaceState>("FirstRun", 12);
        AddState<ToolsCompactMenuState>("ToolsCompact", 14);
        AddState<MainMenuState>("Menu", 1);
        AddState<ContinueAfterPopupState>("AfterPopup", 18);
        AddState<TutorialRaceState>("Tutorial", 0);
        Recording("Blank", 17);
        GameFlow* flow = Wake();
        // The flow's partners are assigned by hand after it wakes. This is early enough, because
        // no state has been entered yet.
        flow->input = m_Input;
        flow->songPlayer = m_Song;
        flow->trackBuilder = m_Track;
        flow->chaser = m_Chaser;
        m_Log->Clear();
    }

    void TearDown() override
    {
        // The popup test registers its own countdown row, whose functions read a static pointer;
        // the row must not outlive the test.
        PopupDispatcher::UnregisterRow(PopupType::Countdown);
        // The base fixture does not clear this instance, so the fixture that creates a chaser has
        // to.
        Chaser::instance = nullptr;
        FlowTestBase::TearDown();
    }

    // The calls of a switch from the blank state to `id` and back.
    std::pair<Strings, Strings> Run(std::int32_t id)
    {
        // Starting from the blank state means the previous state's exit calls fall before the
        // Clear and cannot mix with the entry calls of `id`.
        m_Flow->SwitchToState(17);
        m_Log->Clear();
        m_Flow->SwitchToState(id);
        // Calls also empties the log, so the second reading below holds the exit alone.
        Strings entry = Calls();
        m_Flow->SwitchToState(17);
        return {entry, Calls()};
    }

    // The stand-ins' calls, without the blank state's.
    Strings Calls()
    {
        Strings calls = Take();
        // Comparing rfind at position 0 tests for a prefix. "State.Blank.Enter" is removed, while
        // "S.Play" stays because the whole "State." has to match.
        calls.erase(std::remove_if(calls.begin(), calls.end(),
                                   [](const std::string& s) { return s.rfind("State.", 0) == 0; }),
                    calls.end());
        return calls;
    }

    RecordingController* m_Controller = nullptr;
    RecordingInput* m_Input = nullptr;
    RecordingSongPlayer* m_Song = nullptr;
    RecordingTrack* m_Track = nullptr;
    RecordingChaser* m_Chaser = nullptr;
};

// Resetting comes first, then movement, then the song's segments, and only then the spawning of
// one; the race starts and both full menus share this order.
const Strings kStartTrack = {"T.ResetComponent", "T.StartMoving", "T.BuildSongSegments",
                             "T.SpawnNextSegment"};
// What leaving a running race stops. The paused and suspended states lack it at their exit, as
// their tables show.
const Strings kRaceExit = {"C.StopRaceInput", "I.DisableAllDirections", "I.DisableInput",
                           "T.StopMoving", "S.StopProgress"};

// Joins the lists in the order given, so a long expected sequence can be put together from the
// shared pieces.
Strings Join(std::initializer_list<Strings> parts)
{
    Strings all;
    for (const Strings& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Order counts as much as content: the lists are compared entry by entry, so moving a call within
// a state's Prepare or Enter fails the row even if the set of calls is unchanged.
TEST_F(StateOrderTest, EachKindMakesItsCallsInOrder)
{
    // Shared by the start and the restart. These two differ in how they treat the race counters,
    // which a separate test covers.
    const Strings raceStart =
        Join({{"C.ResetRace", "I.ResetComponent", "I.EnableAllDirections", "I.EnableInput",
               "C.CancelBoost", "C.StartRaceInput", "C.StartBoostTimer(False)"},
              kStartTrack,
              {"S.ResetComponent", "S.StartProgress", "S.ParseBeatMap", "S.Play",
               "H.ResetComponent", "H.Begin", "H.ResetChaser", "H.PlaceFar"}});
    // A resume resets nothing: it starts input, tweens, track, song and chaser again from where
    // they stood. A continue first puts the chaser far back and starts the boost timer, then makes
    // these same calls.
    const Strings resume = {"C.StartRaceInput", "C.ResumeTweens", "I.EnableAllDirections",
                            "I.EnableInput",    "T.StartMoving",  "S.StartProgress",
                            "S.Resume",         "H.ResumeChasing"};
    struct Case
    {
        const char* kind;
        std::int32_t id;
        Strings entry;
        Strings exit;
    };
    // The recorded race resets the controller twice and makes no song calls on entry, yet its exit
    // stops the song's progress like any other race. Of the menus, the compact ones leave the
    // track alone on entry but still stop it on exit, and the two tools menus touch neither the
    // boost nor the directions.
    const Case cases[] = {
        {"RaceStartState", 2, raceStart, kRaceExit},
        {"RestartState", 10, raceStart, kRaceExit},
        {"ResumeState", 4, resume, kRaceExit},
        {"ContinueState", 7,
         Join({{"H.ResetChaser", "H.PlaceFar", "C.StartBoostTimer(True)"}, resume}), kRaceExit},
        // Without its popup the popup's continue stays idle.
        {"ContinueAfterPopupState", 18, {}, kRaceExit},
        {"RecordingRaceState", 9,
         Join({{"C.ResetRace", "I.ResetComponent", "I.EnableAllDirections", "I.EnableInput",
                "C.ResetRace", "C.StartRaceInput"},
               kStartTrack,
               {"H.Begin", "H.ResetChaser", "H.PlaceFar"}}),
         Join({kRaceExit, {"H.StopChasing"}})},
        {"TutorialRaceState",
         0,
         {"C.ResetRace", "C.ComputeMeterMax", "I.ResetComponent", "I.EnableInput",
          "T.ResetComponent", "T.StartMoving", "T.BuildTutorialTrack", "H.Begin"},
         {"C.KillTweens", "H.StopChasing"}},
        {"FirstRunRaceState",
         12,
         {"C.ResetRace", "C.StartBoostTimer(False)", "I.EnableAllDirections", "S.StartProgress",
          "S.ParseBeatMap", "S.Play", "H.Begin", "H.PlaceFar"},
         kRaceExit},
        {"PauseState", 3, {"C.StopRaceInput", "C.PauseTweens", "S.Pause", "H.PauseChasing"}, {}},
        {"RaceSuspendState", 6, {"C.StopRaceInput", "S.Pause", "H.StopChasing", "H.Launch"}, {}},
        {"MainMenuState",
         1,
         Join({{"C.ResetRace", "C.CancelBoost", "C.StopRaceInput", "I.ResetComponent",
                "I.EnableAllDirections", "I.EnableInput"},
               kStartTrack,
               {"S.ResetComponent", "H.HideChaser", "H.StopChasing", "H.PlaceFar"}}),
         {"I.DisableAllDirections", "I.DisableInput", "T.StopMoving"}},
        {"ToolsMainMenuState",
         8,
         Join({{"C.ResetRace", "C.StopRaceInput", "I.ResetComponent", "I.EnableInput"},
               kStartTrack,
               {"S.ResetComponent", "H.HideChaser", "H.PlaceFar"}}),
         {"I.DisableInput", "T.StopMoving"}},
        {"CompactMenuState",
         11,
         {"C.ResetRace", "C.CancelBoost", "C.StopRaceInput", "I.ResetComponent",
          "I.EnableAllDirections", "I.EnableInput", "S.ResetComponent", "H.PlaceFar",
          "H.StopChasing"},
         {"I.DisableAllDirections", "I.DisableInput", "T.StopMoving"}},
        {"ToolsCompactMenuState",
         14,
         {"C.ResetRace", "C.StopRaceInput", "I.ResetComponent", "I.EnableInput", "S.ResetComponent",
          "H.PlaceFar"},
         {"I.DisableInput", "T.StopMoving"}},
    };
    // The rows share one scene and nothing is reset between them, so each kind must give its list
    // whatever kinds ran before it.
    for (const Case& c : cases)
    {
        const auto [entry, exit] = Run(c.id);
        EXPECT_EQ(c.entry, entry) << c.kind;
        EXPECT_EQ(c.exit, exit) << c.kind;
    }
}

// The particles' calls alone, at their steps of each kind.
TEST_F(StateOrderTest, TheStatesPauseResumeAndResetTheRaceParticles)
{
    // Created inactive so that the log is in place before the component starts up. Whatever
    // start-up logs is dropped by the Clear in Run.
    auto* particles = Keep(Make("Particles", nullptr, false))->AddComponent<RecordingParticles>();
    particles->log = m_Log;
    particles->get_gameObject()->SetActive(true);
    m_Flow->raceParticles = particles;
    const Strings start = {"P.ResetEffects", "P.StartSpeedLines"};
    const Strings menu = {"P.ResetEffects", "P.ShowMenuParticles"};
    struct Case
    {
        std::int32_t id;
        Strings entry;
        Strings exit;
    };
    // The guided first run (12) is the one race entry without a particle call. The menus at 1 and
    // 8 hide on exit the particles they showed, while 11 and 14 only reset the effects.
    const Case cases[] = {
        {2, start, {}},
        {10, start, {}},
        {9, start, {}},
        {0, start, {}},
        {12, {}, {}},
        {4, {"P.ResumeAll"}, {}},
        {7, {"P.ResumeAll"}, {}},
        {3, {"P.PauseAll"}, {}},
        {6, {"P.PauseAll"}, {}},
        {1, menu, {"P.HideMenuParticles"}},
        {8, menu, {"P.HideMenuParticles"}},
        {11, {"P.ResetEffects"}, {}},
        {14, {"P.ResetEffects"}, {}},
    };
    auto particleCalls = [](Strings calls)
    {
        calls.erase(std::remove_if(calls.begin(), calls.end(),
                                   [](const std::string& s) { return s.rfind("P.", 0) != 0; }),
                    calls.end());
        return calls;
    };
    for (const Case& c : cases)
    {
        const auto [entry, exit] = Run(c.id);
        EXPECT_EQ(c.entry, particleCalls(entry)) << c.id;
        EXPECT_EQ(c.exit, particleCalls(exit)) << c.id;
    }
    // Neither fixture clears this instance, so the test does it for itself.
    RaceParticles::instance = nullptr;
}

TEST_F(StateOrderTest, TheCountersAndTheRecordedSong)
{
    // Values other than zero, so that the zeros checked after the race start prove a reset and not
    // just an untouched field.
    m_Controller->continueCount = 5;
    m_Controller->restartCount = 3;
    m_Flow->SwitchToState(2);
    EXPECT_EQ(0, m_Controller->continueCount);
    EXPECT_EQ(0, m_Controller->restartCount);

    // Going from 7 to 7 is a full re-entry, so the count goes 0, 1, 2.
    m_Flow->SwitchToState(7);
    m_Flow->SwitchToState(7);
    EXPECT_EQ(2, m_Controller->continueCount);
    // The restart clears the continues and adds one to the restarts: 2 becomes 0, and 0 becomes 1.
    m_Flow->SwitchToState(10);
    EXPECT_EQ(0, m_Controller->continueCount);
    EXPECT_EQ(1, m_Controller->restartCount);

    struct Case
    {
        std::int32_t mode;
        std::int32_t song;
    };
    // Mode 1 keeps the chosen song 5; mode 0 replaces it with song 1.
    for (const Case& c : {Case{1, 5}, Case{0, 1}})
    {
        RaceContext::mode = c.mode;
        RaceContext::songId = 5;
        // For the second row this re-enters the state that is already current, which runs its
        // entry anew with the changed mode.
        m_Flow->SwitchToState(9);
        EXPECT_EQ(c.song, RaceContext::songId.Get()) << c.mode;
    }
}

// The main menu takes over the context: mode 1 becomes 0 and song 4 becomes 1. The former mode is
// not lost but kept in the state's savedMode.
TEST_F(StateOrderTest, TheMenusKeepTheModeAndTheToolsMenusTheTimeScale)
{
    RaceContext::mode = 1;
    RaceContext::songId = 4;
    m_Flow->SwitchToState(1);
    EXPECT_EQ(0, RaceContext::mode.Get());
    EXPECT_EQ(1, RaceContext::songId.Get());
    EXPECT_TRUE(RaceContext::inMenu.Get());
    EXPECT_EQ(0.0f, RaceContext::speedFactor.Get());
    // The cast gives null if the current state is of another type, and the assertion then ends the
    // test before the field is read.
    auto* menu = ScriptAs<MainMenuState>(m_Flow->currentState);
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ(1, menu->savedMode);

    // Half speed is set before each switch and must survive it: the tools menus leave the time
    // scale as they find it.
    for (std::int32_t id : {8, 14})
    {
        Time::set_timeScale(0.5f);
        m_Flow->SwitchToState(id);
        EXPECT_EQ(0.5f, Time::get_timeScale()) << id;
    }
    // The ordinary menus put the scale back to 1, which also ends the zero that a pause may have
    // left.
    for (std::int32_t id : {1, 11})
    {
        Time::set_timeScale(0.5f);
        m_Flow->SwitchToState(id);
        EXPECT_EQ(1.0f, Time::get_timeScale()) << id;
    }
}

// Entering the tutorial sets the context flag that shortens the timer. The value compared is
// exactly 0.3.
TEST_F(StateOrderTest, DuringTheTutorialTheBoostTimerLastsAThirdOfASecond)
{
    m_Flow->SwitchToState(0);
    EXPECT_TRUE(RaceContext::tutorialActive.Get());
    // Qualified, because the recording override would only log the call and leave
    // boostTimerDuration unset. The same goes for KillTweens below, which ends what this call
    // started.
    m_Controller->RaceController::StartBoostTimer_Impl(false);
    EXPECT_FLOAT_EQ(0.3f, m_Controller->boostTimerDuration);
    m_Controller->RaceController::KillTweens_Impl();
}

// The row's functions are lambdas without captures, so they reach the popup through this pointer.
// The test sets it back to null at its end.
ScreenBase* s_Popup = nullptr;

TEST_F(StateOrderTest, ThePopupsContinueRunsOnceWhenThePopupClosesTwice)
{
    // Inactive: the popup's own start-up stays asleep; only its close
    // notification is used.
    GameObject* holder = Keep(Make("Countdown", nullptr, false));
    s_Popup = holder->AddComponent<ScreenBase>();
    // The row stands in for the countdown's usual one, which the fixture has removed. Its show
    // does nothing, so the test alone decides when the popup closes.
    PopupRow row;
    row.type = PopupType::Countdown;
    row.instance = [] { return s_Popup; };
    row.show = [](ScreenBase*, System::String*, System::Object*, std::int32_t, System::String*,
                  bool) {};
    ASSERT_TRUE(PopupDispatcher::RegisterRow(row));
    // Plays the part of a handler that was already on the popup before the state attached its own.
    auto* other = NewRecorder("Other", m_Log);
    s_Popup->hiddenCallback =
        ScriptDelegateNew<ScreenHiddenCallback, &EventRecorder::Record<bool>>(other);

    // Entry logs nothing at all: the continue's work is put off until the popup reports that it
    // has closed.
    m_Flow->SwitchToState(18);
    EXPECT_TRUE(Take().empty());
    for (int close = 0; close < 2; ++close)
    {
        // Checked on each round, since the first close may leave the popup without any callback.
        if (s_Popup->hiddenCallback != nullptr)
            s_Popup->hiddenCallback->Invoke(false);
    }
    // The handler left on the popup hears the first close only; then the
    // continue without its count or a second view reset, and the resume.
    EXPECT_EQ(
        (Strings{"Other(False)", "H.ResetChaser", "H.PlaceFar", "C.StartBoostTimer(True)",
                 "C.StartRaceInput", "C.ResumeTweens", "I.EnableAllDirections", "I.EnableInput",
                 "T.StartMoving", "S.StartProgress", "S.Resume", "H.ResumeChasing"}),
        Take());
    // State 7 adds to this count on entry; the way through the popup leaves it at zero.
    EXPECT_EQ(0, m_Controller->continueCount);
    s_Popup = nullptr;
}

// As with the countdown's popup, the notice row's functions capture nothing and find their popup
// and the list of calls through these two pointers.
ScreenBase* s_Notice = nullptr;
std::vector<std::string>* s_NoticeCalls = nullptr;

// The announcement: popup 9 shown 0.6 s after entry and hidden 3.0 s
// later, when the common screen shows; the shown flag saved at entry, so a
// second entry announces nothing.
// Race starts report the mode (or the guided run) as a started progression;
// the main menu counts continues and restarts for the return rewards and
// starts their check, which holds the presses while it waits.
TEST_F(StateOrderTest, RaceStartsReportTheirProgressionAndTheMenuStartsTheReturnRewards)
{
    // Catches the analytics events from here on, so the list compared below starts with this
    // test's first switch.
    AnalyticsCapture analytics;
    RaceContext::mode = 1;
    m_Flow->SwitchToState(2);
    // The guided run reports its own name although the mode is still 1. The move to the blank
    // state after it adds no event.
    m_Flow->SwitchToState(12);
    m_Flow->SwitchToState(17);
    RaceContext::mode = 0;
    EXPECT_EQ(
        (Strings{
            R"({"kind":"progression","status":1,"progression1":"Mode1","progression2":"","progression3":"","score":0})",
            R"({"kind":"progression","status":1,"progression1":"GuidedRun","progression2":"","progression3":"","score":0})"}),
        analytics.Events());

    // The store lives on the stack, so the global pointer to it has to be taken back before the
    // test returns.
    MemoryPreferences prefs;
    SetPreferenceStore(&prefs);
    auto* store = Keep(Make("Store"))->AddComponent<PlayerStore>();
    store->data = ScriptNew<PlayerRecord>();
    store->data->claims = ScriptNew<Kelvandor::RecordList<Kelvandor::ClaimRecord*>>();
    // The reward check gets a record for the daily claim in the player's data, and below it a
    // reward table with nothing filled in.
    auto* daily = ScriptNew<Kelvandor::ClaimRecord>();
    daily->id = Kelvandor::EconomyConstants::DailyClaimId();
    store->data->claims->Add(daily);
    PlayerStore::Instance = store;
    auto* boot = Keep(Make("Boot"))->AddComponent<Kelvandor::BootLoader>();
    boot->dataTable5 = ScriptNew<Kelvandor::RewardConfig>();
    auto* rewards = Keep(Make("Rewards"))->AddComponent<Kelvandor::TimeRewards>();
    // Two continues and one restart, which the menu adds up to the 3 expected in raceCounter.
    m_Controller->continueCount = 2;
    m_Controller->restartCount = 1;
    m_Flow->SwitchToState(1);
    EXPECT_EQ(3, rewards->raceCounter);
    // The lock is taken during the menu's entry itself and must be gone again within the half
    // second run next.
    EXPECT_TRUE(Kelvandor::PressGate::locked);
    RunSeconds(0.5);
    EXPECT_FALSE(Kelvandor::PressGate::locked);

    // The menu is left while the store and the boot loader are still reachable; only then are the
    // statics cleared.
    m_Flow->SwitchToState(17);
    Kelvandor::BootLoader::instance = nullptr;
    PlayerStore::Instance = nullptr;
    SetPreferenceStore(nullptr);
}

TEST_F(StateOrderTest, TheAnnouncementShowsItsPopupOnceAndIsSavedAtEntry)
{
    MemoryPreferences prefs;
    SetPreferenceStore(&prefs);
    auto* store = Keep(Make("Store"))->AddComponent<PlayerStore>();
    store->data = ScriptNew<PlayerRecord>();
    // The starting point for the announcement: this flag is set, while firstUnlockFlagB, which
    // marks the announcement as done, is not.
    store->data->firstUnlockSeen = true;
    PlayerStore::Instance = store;
    std::vector<std::string> calls;
    s_NoticeCalls = &calls;
    s_Notice = Keep(Make("Notice", nullptr, false))->AddComponent<ScreenBase>();
    PopupRow row;
    row.type = PopupType::Notice;
    row.instance = [] { return s_Notice; };
    row.show = [](ScreenBase*, System::String*, System::Object*, std::int32_t, System::String*,
                  bool) { s_NoticeCalls->push_back("show"); };
    row.hide = [](ScreenBase*) { s_NoticeCalls->push_back("hide"); };
    ASSERT_TRUE(PopupDispatcher::RegisterRow(row));

    m_Flow->SwitchToState(1);
    // The flag is checked before any time has run. Since it is stored at entry and not at showing,
    // leaving the menu early does not bring the announcement back on the next visit.
    EXPECT_TRUE(store->data->firstUnlockFlagB);
    // The flag must have reached the stored text too, not just the record in memory.
    EXPECT_NE(std::string::npos,
              prefs.values[ScriptStringToUTF8(PlayerStore::PlayerStoreKey())].find(
                  "\"firstUnlockFlagB\":true"));
    // 0.55 s is just short of the show step at 0.6 s, and the further 0.1 s carries the clock past
    // it.
    RunSeconds(0.55);
    EXPECT_TRUE(calls.empty());
    RunSeconds(0.1);
    EXPECT_EQ((Strings{"show"}), calls);
    RunSeconds(2.8);
    EXPECT_EQ((Strings{"show"}), calls);
    RunSeconds(0.1);
    EXPECT_EQ((Strings{"show", "hide"}), calls);

    // The earlier calls are dropped, so an empty list after the second visit means that neither a
    // show nor a hide took place.
    calls.clear();
    m_Flow->SwitchToState(17);
    m_Flow->SwitchToState(1);
    // Long enough for both steps to have come round, had they been scheduled again.
    RunSeconds(4.0);
    EXPECT_TRUE(calls.empty());

    // The row goes first, because its functions read the pointers that are cleared after it.
    PopupDispatcher::UnregisterRow(PopupType::Notice);
    PlayerStore::Instance = nullptr;
    SetPreferenceStore(nullptr);
    s_Notice = nullptr;
    s_NoticeCalls = nullptr;
}

// The flag is set at once, but the time scale drops only after a short delay. Leaving the state
// within that delay must cancel the drop, or the next state would run with time standing still.
TEST_F(StateOrderTest, ThePauseStopsTimeAfterAMomentUnlessLeftFirst)
{
    m_Flow->SwitchToState(3);
    EXPECT_TRUE(RaceContext::paused.Get());
    // Fine steps of 0.01 s are needed to bracket so short a delay: at 0.03 s time still runs, at
    // 0.07 s it has stopped.
    RunSeconds(0.03, 0.01);
    EXPECT_EQ(1.0f, Time::get_timeScale());
    RunSeconds(0.04, 0.01);
    EXPECT_EQ(0.0f, Time::get_timeScale());

    // Put back by hand, as the first half left the scale at 0 and the second half has to see
    // whether it changes.
    Time::set_timeScale(1.0f);
    m_Flow->SwitchToState(3);
    RunSeconds(0.02, 0.01);
    m_Flow->SwitchToState(17);
    // Far longer than the delay, so a step that had survived the exit would have fired by now.
    RunSeconds(0.2, 0.01);
    EXPECT_EQ(1.0f, Time::get_timeScale());
}

TEST_F(StateOrderTest, TheSuspendShowsItsScreensOnceASecondLaterUnlessLeftFirst)
{
    // Inactive until the panel and the registry are both attached, so the registry starts up with
    // its panel already below it.
    GameObject* registryObject = Keep(Make("Registry", nullptr, false));
    auto* panel = Make("Panel", registryObject->get_transform())->AddComponent<CountingPanel>();
    auto* registry = registryObject->AddComponent<SceneObjectRegistry>();
    registryObject->SetActive(true);
    // The delayed step works through the static instance; without it the counts below would say
    // nothing.
    ASSERT_EQ(registry, SceneObjectRegistry::instance);
    auto* list = ScriptNew<SceneObjectRegistry::PanelList>();
    list->Add(panel);

    m_Flow->SwitchToState(6);
    // Handed over after the switch on purpose: this list, and not one that entry may have set, is
    // what the step a second later has to find.
    registry->SetStateObjects(list);
    // 0.9 s falls before the step and 1.1 s after it.
    RunSeconds(0.9);
    EXPECT_EQ(0, panel->opens);
    RunSeconds(0.2);
    EXPECT_EQ(1, panel->opens);

    m_Flow->SwitchToState(6);
    list = ScriptNew<SceneObjectRegistry::PanelList>();
    list->Add(panel);
    registry->SetStateObjects(list);
    RunSeconds(0.5);
    // Left halfway through the second, when the step is still waiting.
    m_Flow->SwitchToState(17);
    // The registry is given the panel again after the exit, so a step that fired by mistake would
    // have something to open and would raise the count to 2.
    registry->SetStateObjects(list);
    RunSeconds(1.0);
    EXPECT_EQ(1, panel->opens);
}

// The racer's operations are not overridable: their effects show the calls.
TEST_F(StateOrderTest, TheStatesHoverShowAndCrashTheRacer)
{
    // Kept inactive while the body, colliders, hover motion and trail are attached, so the racer's
    // start-up finds all of them.
    GameObject* holder = Keep(Make("Racer", nullptr, false));
    Make("Body", holder->get_transform());
    holder->AddComponent<OrvixEngine::BoxCollider>();
    auto* bob = holder->AddComponent<HoverBob>();
    auto* racer = holder->AddComponent<RacerController>();
    racer->boostHitBox =
        Make("BoostBox", holder->get_transform())->AddComponent<OrvixEngine::BoxCollider>();
    racer->trailParticles =
        Make("Trail", holder->get_transform())->AddComponent<OrvixEngine::ParticleSystem>();
    holder->SetActive(true);
    m_Flow->racer = racer;

    // A race start hovers it at 0.2 after 3 s; a menu stills it at once.
    m_Flow->SwitchToState(2);
    // Just beyond the three seconds the hover takes to reach its full height.
    RunSeconds(3.1);
    EXPECT_FLOAT_EQ(0.2f, bob->amplitude);
    m_Flow->SwitchToState(1);
    EXPECT_FLOAT_EQ(0.0f, bob->amplitude);
    // The menu has brought the amplitude down to 0, so the 0.2 checked next can only come from the
    // resume.
    m_Flow->SwitchToState(4);
    RunSeconds(3.1);
    EXPECT_FLOAT_EQ(0.2f, bob->amplitude) << "the resume hovers it again";

    // The suspend crashes it: without a crash effect in the pool the error
    // is logged and the racer stays.
    {
        // The inner scope limits the capture of reports to the crash.
        ReportCapture reports;
        m_Flow->SwitchToState(6);
        EXPECT_EQ(1, reports.CountContaining(
                         ScriptStringToUTF8(RacerController::CrashEffectMissingError())));
    }
    EXPECT_TRUE(holder->get_activeSelf());
    // A continue shows a hidden racer.
    holder->SetActive(false);
    m_Flow->SwitchToState(7);
    EXPECT_TRUE(holder->get_activeSelf());
    // The fixtures do not clear the racer's instance, so it is done here.
    RacerController::instance = nullptr;
}

// Runs on the plain fixture: the flow has no input, song, track or chaser and there is no race
// controller, yet the menu's entry has to get through.
TEST_F(GameFlowTest, TheMainMenuShowsItsScreensHalfASecondAfterEntry)
{
    GameObject* registryObject = Keep(Make("Registry", nullptr, false));
    auto* panel = Make("Panel", registryObject->get_transform())->AddComponent<CountingPanel>();
    registryObject->AddComponent<SceneObjectRegistry>();
    registryObject->SetActive(true);
    auto* menu = AddState<PanelMenuState>("Menu", 1);
    // Filled before the switch, because the state reads the list when it builds its screens.
    menu->panels = ScriptNew<SceneObjectRegistry::PanelList>();
    menu->panels->Add(panel);
    Wake()->SwitchToState(1);
    // 0.45 s and 0.55 s lie on either side of the half second.
    RunSeconds(0.45, 0.01);
    EXPECT_EQ(0, panel->opens);
    RunSeconds(0.1, 0.01);
    EXPECT_EQ(1, panel->opens);
}

// The counterpart of the test above: leaving the menu must also cancel the screens it was holding
// back.
TEST_F(GameFlowTest, AMainMenuLeftWithinHalfASecondKeepsItsHeldBackScreensClosed)
{
    GameObject* registryObject = Keep(Make("Registry", nullptr, false));
    auto* panel = Make("Panel", registryObject->get_transform())->AddComponent<CountingPanel>();
    registryObject->AddComponent<SceneObjectRegistry>();
    registryObject->SetActive(true);
    auto* menu = AddState<PanelMenuState>("Menu", 1);
    menu->panels = ScriptNew<SceneObjectRegistry::PanelList>();
    menu->panels->Add(panel);
    Recording("Race", 2);
    Wake()->SwitchToState(1);
    RunSeconds(0.2, 0.01);
    // Left at 0.2 s. The run that follows ends at 0.7 s, well past the moment the screens would
    // have opened.
    m_Flow->SwitchToState(2);
    RunSeconds(0.5, 0.01);
    EXPECT_EQ(0, panel->opens) << "the race does not show the menu's screens";
}

// The race controller's two switches, over recording states at every id.
class ControllerSwitchTest : public FlowTestBase
{
protected:
    void SetUp() override
    {
        FlowTestBase::SetUp();
        RaceContext::racerRecord = ScriptNew<RacerDefinition>();
        // A state at every id from 0 to 18, so whichever id the controller asks for is found, and
        // its entry shows in the log.
        for (std::int32_t id = 0; id <= 18; ++id)
            Recording(("S" + std::to_string(id)).c_str(), id);
        Wake();
        // The real controller, since its own decisions are tested here; only the states it
        // switches to are recorders.
        m_Controller = Keep(Make("Race"))->AddComponent<RaceController>();
        RaceContext::raceController = m_Controller;
        // The energy settings that EnergyStep works with. Under them a step of 0.02 from an energy
        // of 0.5 does not run empty, which the last check of the energy test needs.
        m_Controller->energyDuration = 16.0f;
        m_Controller->energyMax = 1.0f;
    }

    // The id the flow is in after `act`, from state 1; -1 when nothing entered.
    template <class F> std::int32_t SwitchAfter(std::int32_t from, F act)
    {
        // The start is the state passed as `from`; its entry is cleared from the log before `act`
        // runs. An empty log then means no switch, which comparing ids could not show if `act`
        // re-entered the same state.
        m_Flow->SwitchToState(from);
        m_Log->Clear();
        act();
        return m_Log->get_Count() == 0 ? -1 : RaceContext::stateId.Get();
    }

    RaceController* m_Controller = nullptr;
};

TEST_F(ControllerSwitchTest, AnEmptyEnergyAsksForTheStateOfItsMode)
{
    struct Case
    {
        std::int32_t mode;
        bool special;
        bool raceOver;
        std::int32_t id;
    };
    // Mode 0 distinguishes a special session (13) from a plain one (6), mode 1 goes to 16 either
    // way, and a race already over asks for nothing.
    for (const Case& c :
         {Case{0, false, false, 6}, Case{0, true, false, 13}, Case{1, false, false, 16},
          Case{1, true, false, 16}, Case{0, false, true, -1}, Case{1, false, true, -1}})
    {
        RaceContext::mode = c.mode;
        RaceContext::specialSession = c.special;
        RaceContext::raceOver = c.raceOver;
        // Set again for each row, since the step and the states entered before may have changed
        // it.
        RaceContext::energy = 0.0f;
        EXPECT_EQ(c.id, SwitchAfter(2, [&] { m_Controller->EnergyStep(0.02f); }))
            << c.mode << c.special << c.raceOver;
    }
    // Energy left: nothing.
    RaceContext::mode = 0;
    // The last row left this true, and that alone would suppress the switch; it has to be false
    // for the remaining energy to be the reason.
    RaceContext::raceOver = false;
    RaceContext::energy = 0.5f;
    EXPECT_EQ(-1, SwitchAfter(2, [&] { m_Controller->EnergyStep(0.02f); }));
}

TEST_F(ControllerSwitchTest, AnApplicationPauseInARacingStateAsksForThePause)
{
    for (std::int32_t id = 0; id <= 18; ++id)
    {
        // Only start, resume and continue count as racing here. The restart (10), the recorded
        // race (9) and the first run (12) do not, so an application pause leaves them as they are.
        const bool racing = id == 2 || id == 4 || id == 7;
        EXPECT_EQ(racing ? 3 : -1, SwitchAfter(id, [&] { m_Controller->OnApplicationPause(true); }))
            << id;
        // Coming back from the background switches nothing: the game stays in its state until
        // something else moves it on.
        EXPECT_EQ(-1, SwitchAfter(id, [&] { m_Controller->OnApplicationPause(false); })) << id;
    }
}
} // namespace

// The kinds' calls into the camera rig, over a recording stand-in.
namespace FlowTests
{
struct RecordingRig : RaceCameraRig
{
    CallLog* log;

    void R(const char* call) { Note(log, "R", ScriptStringNew(call)); }
    // For calls with a flag, which is written into the entry: keeping the optional camera gives
    // "HideCameras(True)".
    void RB(const char* call, bool flag)
    {
        Note(log, "R", System::String::Concat(call, "(", flag, ")"));
    }
    void AttachLaneInput_Impl() { R("AttachLaneInput"); }
    void DetachLaneInput_Impl() { R("DetachLaneInput"); }
    void ResetView_Impl() { R("ResetView"); }
    void ShowCameras_Impl(bool keepOptional) { RB("ShowCameras", keepOptional); }
    void HideCameras_Impl(bool keepOptional) { RB("HideCameras", keepOptional); }
    void HideOverlay_Impl(bool clearAlpha) { RB("HideOverlay", clearAlpha); }
    void GoToRaceView_Impl() { R("GoToRaceView"); }
    void GoToMenuView_Impl() { R("GoToMenuView"); }
    void GoToEndView_Impl() { R("GoToEndView"); }
    void StopAndRefreshOverlay_Impl() { R("StopAndRefreshOverlay"); }
};

ORVIX_SCRIPT_CLASS(RecordingRig, kImage, kNamespace)
{
    builder.Parent<RaceCameraRig>();
    ORVIX_FIELDS(log);
    ORVIX_OVERRIDES(AttachLaneInput, DetachLaneInput, ResetView, ShowCameras, HideCameras,
                    HideOverlay, GoToRaceView, GoToMenuView, GoToEndView, StopAndRefreshOverlay);
}
} // namespace FlowTests

namespace
{
// The state scene with a camera rig added. The states make all their other calls as before, and
// RigCalls filters those out.
class RigCallsTest : public StateOrderTest
{
protected:
    void SetUp() override
    {
        StateOrderTest::SetUp();
        m_Rig = Keep(Make("Rig"))->AddComponent<RecordingRig>();
        m_Rig->log = m_Log;
        m_Flow->cameraRig = m_Rig;
        // Drops whatever the rig logged while it was being attached.
        m_Log->Clear();
    }
    void TearDown() override
    {
        RaceCameraRig::instance = nullptr;
        StateOrderTest::TearDown();
    }

    // The rig's calls only.
    static Strings RigCalls(Strings calls)
    {
        // Keeps only entries that begin with "R."; the dot at the second place shuts out longer
        // names that merely begin with R.
        calls.erase(std::remove_if(calls.begin(), calls.end(),
                                   [](const std::string& s) { return s.rfind("R.", 0) != 0; }),
                    calls.end());
        return calls;
    }

    RecordingRig* m_Rig = nullptr;
};

TEST_F(RigCallsTest, EachKindMakesItsCameraRigCallsInOrder)
{
    // The cameras are shown before the flight to the race view begins. A resume and a continue
    // have neither step, as they go on with the cameras as they are.
    const Strings raceStart = {"R.ShowCameras(False)", "R.AttachLaneInput", "R.GoToRaceView"};
    const Strings detach = {"R.DetachLaneInput"};
    struct Case
    {
        const char* kind;
        std::int32_t id;
        Strings entry;
        Strings exit;
    };
    // The lane input is attached by the racing entries and detached on their way out. The pause
    // detaches at entry instead, so its exit has nothing left to do.
    const Case cases[] = {
        {"RaceStartState", 2, raceStart, detach},
        {"RestartState", 10, raceStart, detach},
        {"ResumeState", 4, {"R.AttachLaneInput"}, detach},
        {"ContinueState", 7, {"R.ResetView", "R.AttachLaneInput"}, detach},
        // The view reset comes before the popup, which these scenes lack.
        {"ContinueAfterPopupState", 18, {"R.ResetView"}, detach},
        {"RecordingRaceState", 9, {"R.AttachLaneInput", "R.GoToRaceView"}, detach},
        {"TutorialRaceState", 0, {}, {}},
        {"FirstRunRaceState", 12, {"R.AttachLaneInput"}, detach},
        {"PauseState", 3, detach, {}},
        {"RaceSuspendState", 6, {"R.GoToEndView"}, {}},
        {"MainMenuState", 1, {"R.ShowCameras(False)", "R.GoToMenuView"}, {}},
        {"ToolsMainMenuState", 8, {"R.GoToMenuView"}, {}},
        {"CompactMenuState", 11, {"R.GoToMenuView", "R.HideOverlay(False)"}, {}},
        {"ToolsCompactMenuState",
         14,
         {"R.GoToMenuView", "R.HideOverlay(False)"},
         {"R.ShowCameras(False)"}},
    };
    for (const Case& c : cases)
    {
        const auto [entry, exit] = Run(c.id);
        EXPECT_EQ(c.entry, RigCalls(entry)) << c.kind;
        EXPECT_EQ(c.exit, RigCalls(exit)) << c.kind;
        // Lets delayed steps come due in the blank state, then discards what they log, so that
        // nothing from this row turns up in the next one.
        RunSeconds(1.2);
        Take();
    }
}

// The compact menus hide the cameras, the optional one kept, half a second
// after entry; the tutorial flies to the race view a second after its start.
TEST_F(RigCallsTest, CompactMenusHideTheCamerasLaterAndTheTutorialFliesInLater)
{
    for (std::int32_t id : {11, 14})
    {
        m_Flow->SwitchToState(id);
        // Removes the calls of the entry itself, leaving only what the delay brings.
        Take();
        // 0.4 s is before the half second and 0.6 s after it.
        RunSeconds(0.4);
        EXPECT_TRUE(RigCalls(Take()).empty()) << id;
        RunSeconds(0.2);
        EXPECT_EQ((Strings{"R.HideCameras(True)"}), RigCalls(Take())) << id;
        m_Flow->SwitchToState(17);
    }
    m_Flow->SwitchToState(0);
    Take();
    // 0.9 s and 1.1 s enclose the tutorial's one second in the same way.
    RunSeconds(0.9);
    EXPECT_TRUE(RigCalls(Take()).empty());
    RunSeconds(0.2);
    EXPECT_EQ((Strings{"R.GoToRaceView"}), RigCalls(Take()));
}

// The finish gate refreshes the overlay through the rig's instance in both
// modes.
TEST_F(RigCallsTest, TheFinishGateStopsAndRefreshesTheOverlay)
{
    using Gate = EventMessenger<System::String*, System::String*>;
    for (std::int32_t mode : {0, 1})
    {
        RaceContext::mode = mode;
        // The test subscribes nothing itself: the listener has to come from the components the
        // fixture has woken. The optional mode does not insist on one, so the comparison below is
        // what proves that it was there.
        Gate::Broadcast(EventNames::FinishGateReached(), RacerParts::RacerPartA(), ORVIX_STR("tag"),
                        BroadcastMode::ListenerOptional);
        const Strings calls = RigCalls(Take());
        EXPECT_EQ((Strings{"R.StopAndRefreshOverlay"}), calls) << mode;
    }
}
} // namespace
