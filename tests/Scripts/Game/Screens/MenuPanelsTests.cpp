// The menu's panels around the item choice in the game tests' engine, over
// a game flow of recording states: the mode tabs' redraws, press gate,
// slide and click table; the navigation panels' state switches; the play
// and settings buttons; the currency bar's counts and slides; the links.
#include "Scripts/Game/Screens/CurrencyBar.h"
#include "Scripts/Game/Screens/Menu/CollectionButtonPanel.h"
#include "Scripts/Game/Screens/Menu/CollectionPopup.h"
#include "Scripts/Game/Screens/MenuButtonPanels.h"
#include "Scripts/Game/Screens/MenuLinksPanel.h"
#include "Scripts/Game/Screens/MenuNavigationPanels.h"
#include "Scripts/Game/Screens/ModeTabsPanel.h"

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/Boot/DeviceProfile.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Foundation/EconomyConstants.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/Records/GameRecords.h"
#include "Scripts/Game/Foundation/SaveStore.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/GameState.h"
#include "Scripts/Game/Race/GameStates.h"
#include "Scripts/Game/Race/ItemCarousel.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/SongPlayer.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/Game/Screens/Popups/NoticePopup.h"
#include "Scripts/Game/Screens/PressGate.h"
#include "Scripts/Game/Screens/SceneObjectRegistry.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace MenuPanelsTests
{
using namespace Kelvandor;
using KelvandorTests::CallLog;
using OrvixEngine::Color;
using OrvixEngine::GameObject;
using OrvixEngine::RectTransform;
using OrvixEngine::Vector2;
using OrvixEngine::Vector3;
using Strings = std::vector<std::string>;

// A game state that only writes "Enter <id>" to the shared log.
struct MenuTestState : GameState
{
    // Set before anything can enter the state, since Enter_Impl uses it without a null check.
    // SetUp assigns it to each state before the flow object is switched on.
    CallLog* log;

    // Writes the number of the id, not a name, so entering the state with id 11 logs "Enter 11".
    // The tests compare these texts literally, so changing the format breaks their expected lists.
    void Enter_Impl()
    {
        log->Add(System::String::Concat("Enter ", static_cast<std::int32_t>(stateId)));
    }
};

// A panel that writes, when it is closed, whether the screen had started
// its show by then.
struct CloseProbe : PanelBase
{
    // Must be set before the first Close, which writes to it without a check.
    CallLog* log;
    // May stay null; the probe then logs plain "closed".
    ScreenBase* screen;

    // These five hooks are empty so that the probe puts nothing in the log but its Close text.
    void Init_Impl() {}
    void OnEnable_Impl() {}
    void OnDisable_Impl() {}
    void AddListeners_Impl() {}
    void RemoveListeners_Impl() {}
    // The base close runs first, so isOpen is already updated when the text is written. The
    // screen's showSequence is read at this very moment: "closed, shown" proves that the screen
    // had built its sequence before it closed this panel, while the reverse order would give
    // "closed".
    void Close_Impl()
    {
        PanelBase::Close_Impl();
        log->Add(screen != nullptr && screen->showSequence != nullptr ? ORVIX_STR("closed, shown")
                                                                      : ORVIX_STR("closed"));
    }
};

constexpr const char* kImage = "KelvandorMenuPanelsTests.dll";
constexpr const char* kNamespace = "KelvandorMenuPanelsTests";

// The override list names Enter, the one _Impl that the struct defines; an added override needs an
// entry here as well.
ORVIX_SCRIPT_CLASS(MenuTestState, kImage, kNamespace)
{
    builder.Parent<GameState>();
    ORVIX_FIELDS(log);
    ORVIX_OVERRIDES(Enter);
}

ORVIX_SCRIPT_CLASS(CloseProbe, kImage, kNamespace)
{
    builder.Parent<PanelBase>();
    ORVIX_FIELDS(log, screen);
    ORVIX_OVERRIDES(Init, OnEnable, OnDisable, AddListeners, RemoveListeners, Close);
}

// Popups 0 and 6 that only count their shows.
int g_Shows[16] = {};
// Made anew by each SetUp, because a screen from an earlier test belongs to that test's scene.
ScreenBase* g_PopupScreen = nullptr;
// The three rows registered in SetUp share this one screen. Which popup was opened is therefore
// told by the slot in g_Shows, never by the instance.
ScreenBase* PopupInstance()
{
    return g_PopupScreen;
}
// The row stores the address of a function, so the slot is fixed by the template argument and not
// passed at run time. Type must lie in 0 to 15, the bounds of g_Shows; the fixture uses 0, 6 and
// 7.
template <int Type>
void CountShow(ScreenBase*, System::String*, System::Object*, std::int32_t, System::String*, bool)
{
    ++g_Shows[Type];
}

using namespace KelvandorTests;

class MenuPanelsTest : public GameScriptTest
{
protected:
    // Rebuilds the statics and singletons that the panels read, then the flow with its states,
    // then the popup rows. The derived fixtures call this before they make their panel, so that
    // the panel finds all of it in place when it is switched on.
    void SetUp() override
    {
        GameScriptTest::SetUp();
        // The last test's panels are gone: so are their sequences.
        if (TweenKit::Tweens::s_Running != nullptr)
        {
            for (TweenKit::Tween* tween : *TweenKit::Tweens::s_Running)
                tween->Kill();
        }
        // A step of zero length runs the tween system once after the kills without letting any
        // time pass.
        TweenKit::Tweens::Update(0.0f);
        // Listeners of an earlier test's panels would otherwise still answer this test's
        // broadcasts.
        EventMessengerTable::listeners->Clear();
        // Has to come before raceController is assigned below, so that nothing the static
        // constructor sets can overwrite the new controller.
        RaceContext::StaticCtor();
        PressGate::blocked = false;
        // An earlier test's stamps must not block this one's first press.
        PressGate::lastPressTime = 0.0f;
        DeviceProfile::wideLayout = false;
        m_Log = Root(ScriptNew<CallLog>());

        m_Controller = Keep(Make("Race", nullptr, false))->AddComponent<RaceController>();
        RaceContext::raceController = m_Controller;

        // Two tracks; the first of mode 1 unlocked only when a test says so.
        m_Store = Keep(Make("Store", nullptr, false))->AddComponent<SaveStore>();
        // Assigned by hand, as are the player store and the race controller; TearDown puts these
        // pointers back to null so that none outlives the objects of this test.
        SaveStore::Instance = m_Store;
        m_Store->data = ScriptNew<TrackSaveData>();
        m_Store->data->entries = ScriptNew<RecordList<TrackEntry*>>();
        for (int i = 1; i <= 2; ++i)
        {
            auto* entry = ScriptNew<TrackEntry>();
            // The index is one-based, so the entries are named "Level1" and "Level2".
            entry->name = System::String::Concat("Level", i);
            entry->record0 = ScriptNew<TrackResult>();
            entry->record1 = ScriptNew<TrackResult>();
            // Unlocks record0 of both tracks and leaves record1 as created. The redraw test relies
            // on that: it first expects a locked first tab and later unlocks GetRecord(1, 1)
            // itself.
            entry->record0->unlocked = true;
            m_Store->data->entries->Add(entry);
        }

        m_Players = Keep(Make("Players", nullptr, false))->AddComponent<PlayerStore>();
        m_Players->data = ScriptNew<PlayerRecord>();
        PlayerStore::Instance = m_Players;

        GameObject* flowObject = Keep(Make("Flow", nullptr, false));
        // These are the eight ids that appear in the tests' expected "Enter" texts. A panel that
        // switches to a further state needs its id here to be seen in the log.
        for (int id : {1, 2, 3, 4, 8, 9, 11, 14})
        {
            auto* state = Make("State", flowObject->get_transform())->AddComponent<MenuTestState>();
            state->stateId = static_cast<GameStateId>(id);
            state->log = m_Log;
        }
        // The flow component is added when the state children already carry their id and log, and
        // the object is switched on last, so the flow never wakes up to half-built states.
        m_Flow = flowObject->AddComponent<GameFlow>();
        flowObject->SetActive(true);

        // The counters are globals and keep their values from test to test, so they start again
        // from 0 here.
        for (int& shows : g_Shows)
            shows = 0;
        g_PopupScreen = Keep(Make("Popup", nullptr, false))->AddComponent<ScreenBase>();
        for (PopupType type : {PopupType::VideoReward, PopupType::Settings})
        {
            PopupRow row{};
            row.type = type;
            row.instance = &PopupInstance;
            // The function has to match the row's type: VideoReward counts in slot 0, Settings in
            // slot 6. A mix-up would let a test pass on the wrong popup.
            row.show = type == PopupType::VideoReward ? &CountShow<0> : &CountShow<6>;
            ASSERT_TRUE(PopupDispatcher::RegisterRow(row));
        }
        // Stands in for the collection popup's own row during the test, which is why TearDown
        // registers that one again instead of just removing this one.
        PopupRow collection{};
        collection.type = PopupType::Collection;
        collection.instance = &PopupInstance;
        collection.show = &CountShow<7>;
        ASSERT_TRUE(PopupDispatcher::RegisterRow(collection));
    }

    // Undoes what SetUp and the single tests wrote to statics. The base tear-down runs last, when
    // the singletons no longer point at this test's objects.
    void TearDown() override
    {
        PopupDispatcher::UnregisterRow(PopupType::VideoReward);
        PopupDispatcher::UnregisterRow(PopupType::Settings);
        // The collection popup's own row, as start-up registered it.
        CollectionPopup::RegisterPopupRow();
        EventMessengerTable::listeners->Clear();
        PressGate::blocked = false;
        DeviceProfile::wideLayout = false;
        GameFlow::instance = nullptr;
        SaveStore::Instance = nullptr;
        PlayerStore::Instance = nullptr;
        // SetUp makes no registry; the tests that add one to their canvas leave this pointer to be
        // cleared here.
        SceneObjectRegistry::instance = nullptr;
        RaceContext::raceController = nullptr;
        // Tests change the race mode, so the context is reset a second time for whatever runs
        // next.
        RaceContext::StaticCtor();
        GameScriptTest::TearDown();
    }

    // The log's texts since the last call.
    Strings Drain()
    {
        Strings texts = Texts(m_Log);
        m_Log->Clear();
        return texts;
    }

    CallLog* m_Log = nullptr;
    RaceController* m_Controller = nullptr;
    SaveStore* m_Store = nullptr;
    PlayerStore* m_Players = nullptr;
    // Its songPlayer and carousel are not filled by SetUp; the tests that need one attach it
    // themselves.
    GameFlow* m_Flow = nullptr;
};

// --- The mode tabs ---

class ModeTabsPanelTest : public MenuPanelsTest
{
protected:
    // Builds the panel on an inactive object and switches it on only after its fields are filled,
    // so that it never wakes up with empty entries.
    void SetUp() override
    {
        MenuPanelsTest::SetUp();
        GameObject* owner = Keep(Make("Tabs", nullptr, false));
        owner->AddComponent<RectTransform>();
        m_Panel = owner->AddComponent<ModeTabsPanel>();
        m_Panel->panelObject = Child("Panel", owner, false);
        // The indices have fixed roles in the tests: 0 is the tab that can be locked, 1 the one
        // that starts a race or song, 2 the one that opens popup 0.
        m_Panel->entries = ScriptArrayNew<ModeTabEntry*>(3);
        for (std::int32_t i = 0; i < 3; ++i)
        {
            auto* entry = ScriptNew<ModeTabEntry>();
            GameObject* fade = Child("Fade", m_Panel->panelObject);
            entry->fadeGraphic = fade->AddComponent<OrvixEngine::UI::Image>();
            entry->button = NewButton("Button", fade);
            GameObject* tint = Child("Tint", fade);
            entry->tintGraphic = tint->AddComponent<OrvixEngine::UI::Image>();
            // The lock is found by its name below the tint graphic, so both the name and the
            // parent matter here.
            Child(ScreenTexts::ModeTabLockChildName, tint);
            entry->extraGraphic = Child("Extra", fade)->AddComponent<OrvixEngine::UI::Image>();
            m_Panel->entries->At(i) = entry;
        }
        // The redraw tests broadcast without calling Open, so the panel has to be listening from
        // this point on.
        owner->SetActive(true);
    }

    ModeTabEntry* Entry(std::int32_t i) { return m_Panel->entries->At(i); }
    void Shown(bool owned)
    {
        EventMessenger<bool>::Broadcast(EventNames::ItemShown(), owned,
                                        BroadcastMode::ListenerOptional);
    }
    // Finds the lock by the same path as it was built in SetUp. The result of Find is used without
    // a check, so it works only while that child keeps its name and parent.
    GameObject* Lock()
    {
        return Entry(0)
            ->tintGraphic->get_transform()
            ->Find(ScriptStringNew(ScreenTexts::ModeTabLockChildName))
            ->get_gameObject();
    }

    ModeTabsPanel* m_Panel = nullptr;
};

TEST_F(ModeTabsPanelTest, TheSameOwnedFlagTwiceInAModeDoesNotRedrawAndAModeChangeDoes)
{
    // Green is 0 here and 1 in the white of a redraw, so the green channel alone tells whether the
    // tint was painted again.
    const Color marked{1.0f, 0.0f, 0.0f, 1.0f};
    RaceContext::mode = 0;
    Shown(true);
    EXPECT_EQ(1.0f, Entry(1)->tintGraphic->get_color().g) << "redrawn: white";
    // Mode 0 with track 1 of mode 1 locked: the first tab is locked.
    EXPECT_FALSE(Entry(0)->button->get_interactable());
    EXPECT_TRUE(Lock()->get_activeSelf());
    {
        const Color normal = Entry(1)->button->get_colors().get_normalColor();
        // Colour bytes over 255: 237 gives about 0.929 and 46 about 0.180. The tolerance of 0.001
        // is below one byte step, about 0.0039, so a neighbouring byte value would fail.
        EXPECT_NEAR(237.0f / 255.0f, normal.r, 1e-3f);
        EXPECT_NEAR(46.0f / 255.0f, normal.g, 1e-3f);
    }
    // Painted by hand as a marker: it survives the next broadcast only if the panel skips the
    // redraw.
    Entry(1)->tintGraphic->set_color(marked);
    Shown(true);
    EXPECT_EQ(0.0f, Entry(1)->tintGraphic->get_color().g) << "the same flag: no redraw";

    // A mode change redraws with the same flag: mode 1 hides the first tab.
    RaceContext::mode = 1;
    Shown(true);
    EXPECT_EQ(1.0f, Entry(1)->tintGraphic->get_color().g);
    EXPECT_FALSE(Entry(0)->fadeGraphic->get_gameObject()->get_activeSelf());
    {
        const Color highlighted = Entry(1)->button->get_colors().get_highlightedColor();
        EXPECT_NEAR(208.0f / 255.0f, highlighted.r, 1e-3f);
    }

    // Not owned in mode 1: both tabs dimmed to 128 and held; back in mode 0
    // with the track unlocked the first tab opens and the dim is 30.
    Shown(false);
    // 128 / 255 is about 0.502, the stronger of the two dims; mode 0 below uses 30 / 255, about
    // 0.118.
    EXPECT_NEAR(128.0f / 255.0f, Entry(1)->tintGraphic->get_color().a, 1e-3f);
    EXPECT_TRUE(Entry(0)->extraGraphic->get_gameObject()->get_activeSelf());
    EXPECT_FALSE(Entry(1)->button->get_interactable());
    // Unlocking alone redraws nothing. The flag stays false from the last broadcast, so it is the
    // mode change from 1 to 0 that makes the panel read the record again.
    m_Store->GetRecord(1, 1)->unlocked = true;
    RaceContext::mode = 0;
    Shown(false);
    EXPECT_NEAR(30.0f / 255.0f, Entry(0)->tintGraphic->get_color().a, 1e-3f);
    EXPECT_FALSE(Lock()->get_activeSelf());
    EXPECT_FALSE(Entry(0)->button->get_interactable()) << "an item not owned holds both tabs";
    // The tools' menu keeps the second tab.
    m_Controller->testMode = true;
    // The owned flag goes to true and back because a second false in mode 0 would be skipped, and
    // the new testMode would then not reach the buttons.
    Shown(true);
    Shown(false);
    EXPECT_TRUE(Entry(1)->button->get_interactable());
}

TEST_F(ModeTabsPanelTest, WithoutTrackRecordsTheFirstTabStaysLockedAndTheBroadcastGoesOn)
{
    // Leaves the list itself in place but empty, so that the lookup of the track record finds
    // nothing.
    m_Store->data->entries->Clear();
    // A listener after the panel's: the item panel's broadcast reaches it.
    CallLog* log = ScriptNew<CallLog>();
    // Added after the panel's listener on purpose: if the panel broke off the broadcast over the
    // missing record, this recorder would stay empty.
    EventMessenger<bool>::AddListener(EventNames::ItemShown(),
                                      NewRecorder("shown", log)->Callback<bool>());
    RaceContext::mode = 0;
    ReportCapture capture;
    Shown(true);
    EXPECT_EQ((Strings{"shown(True)"}), Texts(log));
    // Exactly one report, so the lookup is made and logged once per redraw.
    EXPECT_EQ(1, capture.CountContaining(ScreenTexts::ModeTabNoTrackRecordLog));
    EXPECT_FALSE(Entry(0)->button->get_interactable());
    EXPECT_TRUE(Lock()->get_activeSelf());
    EXPECT_TRUE(Entry(1)->button->get_interactable()) << "the owned item's race tab";
}

// No ItemShown is broadcast in this test, so no redraw has locked the first tab, and its click can
// go through once the gate is open.
TEST_F(ModeTabsPanelTest, ClicksWhileThePressGateBlocksDoNothing)
{
    m_Panel->Open();
    // Lets the slide end first, so that a click without effect can be put down to the gate and not
    // to the movement.
    RunSeconds(1.2);
    PressGate::blocked = true;
    for (std::int32_t i = 0; i < 3; ++i)
        Entry(i)->button->FireClick();
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(0, g_Shows[0]);
    PressGate::blocked = false;
    Entry(2)->button->FireClick();
    EXPECT_EQ(1, g_Shows[0]);
    // Follows the previous click with no time in between and still counts. The test thus depends
    // on the blocked flag alone, not on the time between two presses.
    Entry(0)->button->FireClick();
    EXPECT_EQ((Strings{"Enter 11"}), Drain());
}

// Both layouts run on the same panel, so the second round also checks that Open works after a
// finished Close.
TEST_F(ModeTabsPanelTest, TheFirstTabSlidesFurtherOnTheWidestLayoutAndBackwardsHidesThePanel)
{
    struct Case
    {
        bool wide;
        Vector2 place;
    };
    // The widest layout is the device profile's 1050 x 600 reference.
    for (const Case c : {Case{true, {-100.0f, -47.0f}}, Case{false, {-15.0f, 0.0f}}})
    {
        // Has to be set before Open, which starts the slide towards the place for that layout.
        DeviceProfile::wideLayout = c.wide;
        m_Panel->Open();
        EXPECT_TRUE(m_Panel->panelObject->get_activeSelf());
        RunSeconds(1.1);
        const Vector2 place = Entry(0)->fadeGraphic->get_rectTransform()->get_anchoredPosition();
        EXPECT_NEAR(c.place.x, place.x, 1e-3f) << c.wide;
        EXPECT_NEAR(c.place.y, place.y, 1e-3f) << c.wide;
        // The third tab ends at x 582 in both layouts; only the first tab's place depends on the
        // width.
        EXPECT_NEAR(582.0f, Entry(2)->fadeGraphic->get_transform()->get_localPosition().x, 1e-3f);
        m_Panel->Close();
        RunSeconds(1.0);
        EXPECT_FALSE(m_Panel->panelObject->get_activeSelf()) << c.wide;
        EXPECT_TRUE(m_Panel->slideSequence == nullptr || m_Panel->slideSequence->IsEmpty())
            << "cleared at its start: the next Open builds a new one";
    }
}

// Each row gives the two menu flags, the race mode and the tab index, then the states to be
// entered and the song to be loaded. In mode 0 the first tab, for example, enters 11, but 14 with
// testMode on and playMode off.
TEST_F(ModeTabsPanelTest, TheClickTableSwitchesStatesAndStartsTheSongRoutines)
{
    struct Case
    {
        bool testMode;
        bool playMode;
        std::int32_t mode;
        std::int32_t index;
        Strings states;
        // The song the routine loads (its warning without a boot loader); 0 none.
        std::int32_t loadedSong;
    };
    const Case cases[] = {
        {false, false, 0, 0, {"Enter 11"}, 0},
        {true, false, 0, 0, {"Enter 14"}, 0},
        {true, true, 0, 0, {"Enter 11"}, 0},
        {false, false, 0, 1, {"Enter 2"}, 0},
        {false, true, 0, 1, {"Enter 2"}, 0},
        {true, false, 0, 1, {"Enter 9"}, 0},
        // The race routine of the focused track (index 1: track 2).
        {false, false, 1, 1, {"Enter 2"}, 2},
        {true, true, 1, 1, {"Enter 2"}, 2},
        // The tools' menu loads the next song and stays.
        {true, false, 1, 1, {}, 2},
        // Any other mode: the second tab does nothing.
        {false, false, 2, 1, {}, 0},
    };
    m_Panel->Open();
    // Tells the panel which track is focused. Index 1 means track 2, hence the 2 in the rows that
    // load a song.
    EventMessenger<std::int32_t>::Broadcast(EventNames::CarouselIndexEvent(), 1,
                                            BroadcastMode::ListenerOptional);
    for (const Case& c : cases)
    {
        m_Controller->testMode = c.testMode;
        m_Controller->playMode = c.playMode;
        RaceContext::mode = c.mode;
        // Made anew for each row, so that a warning from an earlier row is not counted again.
        ReportCapture capture;
        // Called directly, so a button that a mode has disabled cannot hide the table's answer.
        m_Panel->OnEntryClicked(c.index);
        // Gives a started routine some frames to report its song and switch the state before the
        // log is read.
        RunSeconds(0.1);
        const std::string label = std::to_string(c.testMode) + std::to_string(c.playMode) +
                                  " mode " + std::to_string(c.mode);
        EXPECT_EQ(c.states, Drain()) << label;
        // With loadedSong 2 the text ends in "song 2" and must appear once. A row with 0 looks for
        // "song 0" and expects no match.
        const std::string warning =
            std::string("song content not loaded for song ") + std::to_string(c.loadedSong);
        EXPECT_EQ(c.loadedSong != 0 ? 1 : 0, capture.CountContaining(warning)) << label;
    }
}

// The times add up: the load is reported within 0.02 s, nothing is entered by 0.22 s, and state 2
// comes by 0.34 s, just past a third of a second.
TEST_F(ModeTabsPanelTest, TheToolsPlayMenuLoadsTheFirstBeatMapAndRacesAThirdOfASecondLater)
{
    GameObject* songObject = Keep(Make("Song", nullptr, false));
    // With a song player on the flow, the click reaches the beat map log, which the click table
    // test does without.
    m_Flow->songPlayer = songObject->AddComponent<SongPlayer>();
    songObject->SetActive(true);
    m_Controller->testMode = true;
    m_Controller->playMode = true;
    RaceContext::mode = 0;
    ReportCapture capture;
    m_Panel->OnEntryClicked(1);
    RunSeconds(0.02);
    EXPECT_EQ(1, capture.CountContaining(ScriptStringToUTF8(SongPlayer::LoadingBeatMapLog())));
    RunSeconds(0.2);
    EXPECT_TRUE(Drain().empty());
    RunSeconds(0.12);
    EXPECT_EQ((Strings{"Enter 2"}), Drain());
}

TEST_F(ModeTabsPanelTest, TheMainMenusAnnouncementBlinksTheFirstTabToBlackSixTimes)
{
    // The tabs as the registry's overlay screen.
    GameObject* canvas = Keep(Make("Canvas", nullptr, false));
    m_Panel->get_transform()->SetParent(canvas->get_transform(), false);
    canvas->AddComponent<SceneObjectRegistry>();
    canvas->SetActive(true);
    // The blue channel, 0.6 at the start, is the measure below: it falls to 0 at black and returns
    // to 0.6.
    const Color start{0.2f, 0.4f, 0.6f, 1.0f};
    Entry(0)->fadeGraphic->set_color(start);
    // No notice popup in this scene: its row would find no instance.
    Kelvandor::PopupDispatcher::UnregisterRow(Kelvandor::PopupType::Notice);
    auto* routine = ScriptNew<MainMenuAnnouncementRoutine>();
    // The panel only hosts the coroutine; the routine is not handed the tabs, which belong to the
    // canvas that carries the registry.
    m_Panel->StartCoroutine(ScriptAs<System::Collections::IEnumerator>(routine));
    // The notice at 0.6 s, the blink 0.4 s later (each wait ends on the
    // frame after it): to black in 0.2 s and back.
    RunSeconds(0.98);
    // Compared exactly, because nothing may have touched the colour by 0.98 s.
    EXPECT_EQ(start.b, Entry(0)->fadeGraphic->get_color().b);
    // Brings the total to 1.24 s, about 0.2 s into the blink, where the first loop reaches black.
    // The tolerance of 0.05 covers the frames by which the waits run over.
    RunSeconds(0.26);
    EXPECT_NEAR(0.0f, Entry(0)->fadeGraphic->get_color().b, 0.05f);
    RunSeconds(0.2);
    EXPECT_NEAR(start.b, Entry(0)->fadeGraphic->get_color().b, 0.05f);
    // Six loops of 0.2 s, back where it started.
    RunSeconds(1.0);
    // At 2.44 s the six loops, 1.2 s in all, are over. An even number of loops ends on the way
    // back, so the start colour returns.
    EXPECT_NEAR(start.b, Entry(0)->fadeGraphic->get_color().b, 1e-3f);
    // The row was taken out above and the fixture's TearDown does not restore it, so the test does
    // so itself.
    Kelvandor::NoticePopup::RegisterPopupRow();
}

// --- The navigation and button panels ---

TEST_F(MenuPanelsTest, PageButtonsScreenClosesItsPanelAfterStartingItsShowAndSkipsAMissingOne)
{
    GameObject* canvas = Keep(Make("Canvas", nullptr, false));
    GameObject* owner = Child("Pages", canvas);
    auto* screen = owner->AddComponent<PageButtonsScreen>();
    screen->rootObject = Child("Root", owner);
    screen->contentObject = Child("Content", screen->rootObject);
    screen->modeButton = NewButton("Mode", screen->contentObject);
    screen->itemButton = NewButton("Item", screen->contentObject);
    screen->fourthPageButton = NewButton("Fourth", screen->contentObject);
    auto* probe = Child("Probe", canvas)->AddComponent<CloseProbe>();
    probe->log = m_Log;
    probe->screen = screen;
    canvas->SetActive(true);

    // The probe has to be open first, or the later check that isOpen is false would prove nothing.
    probe->Open();
    screen->panelToClose = probe;
    screen->Open();
    EXPECT_EQ((Strings{"closed, shown"}), Drain());
    EXPECT_FALSE(probe->isOpen);
    RunSeconds(0.1);
    EXPECT_TRUE(screen->contentObject->get_activeSelf()) << "shown at 40x";

    // The mode button by mode; the item button clears the item row.
    struct ModeCase
    {
        std::int32_t mode;
        Strings states;
    };
    // Mode 0 goes to state 1, mode 1 to state 11, and mode 2 must leave the log empty.
    for (const ModeCase& c : {ModeCase{0, {"Enter 1"}}, ModeCase{1, {"Enter 11"}}, ModeCase{2, {}}})
    {
        RaceContext::mode = c.mode;
        screen->modeButton->FireClick();
        EXPECT_EQ(c.states, Drain()) << c.mode;
    }
    GameObject* carouselObject = Keep(Make("Carousel", nullptr, false));
    m_Flow->carousel = carouselObject->AddComponent<ItemCarousel>();
    GameObject* item = Make("Item");
    m_Flow->carousel->items->Add(item);
    screen->itemButton->FireClick();
    // The pointer itself keeps its address after the object is destroyed; op_Implicit asks the
    // engine whether the object still exists.
    EXPECT_FALSE(OrvixEngine::Object::op_Implicit(item));
    screen->fourthPageButton->FireClick();
    // Two clicks are read together: the item button gives "Enter 2" after clearing the row, the
    // fourth page button "Enter 4". The order of the list is the order of the clicks.
    EXPECT_EQ((Strings{"Enter 2", "Enter 4"}), Drain());

    // Closed first so that the next Open runs in full, this time with a null panelToClose.
    screen->Close();
    screen->panelToClose = nullptr;
    screen->Open();
    EXPECT_TRUE(screen->isOpen) << "no panel to close: skipped";
}

TEST_F(MenuPanelsTest, AClosedPageLinkTakesNoClickAndAnOpenOneGoesToState3)
{
    GameObject* owner = Keep(Make("Link", nullptr, false));
    auto* panel = owner->AddComponent<PageLinkPanel>();
    panel->link = ScriptNew<ButtonHolder>();
    panel->link->holderButton = NewButton("Button", owner);
    // Button and held object are one and the same here, so Close both disables the button and
    // hides its object.
    panel->link->holderObject = panel->link->holderButton;
    owner->SetActive(true);
    panel->Open();
    panel->link->holderButton->FireClick();
    EXPECT_EQ((Strings{"Enter 3"}), Drain());
    panel->Close();
    EXPECT_FALSE(panel->link->holderButton->get_enabled());
    EXPECT_FALSE(panel->link->holderButton->get_gameObject()->get_activeSelf());
    // Shown again by other code, the disabled button still takes no click.
    panel->link->holderButton->get_gameObject()->SetActive(true);
    panel->link->holderButton->FireClick();
    EXPECT_TRUE(Drain().empty());
}

TEST_F(MenuPanelsTest, PlayOpensThePlayMenuAndBackLeavesItForState8)
{
    GameObject* canvas = Keep(Make("Canvas", nullptr, false));
    auto* play = Child("Play", canvas)->AddComponent<PlayButtonPanel>();
    play->playButton = NewButton("PlayButton", play->get_gameObject());
    auto* menu = Child("PlayMenu", canvas)->AddComponent<PlayMenuPanel>();
    menu->backButton = NewButton("Back", menu->get_gameObject());
    // Hidden beforehand, so that finding it active later shows that opening the menu turned it on.
    menu->backButton->get_gameObject()->SetActive(false);
    // No field set here links the play panel to the menu. The registry sits on the canvas that
    // holds both, and is added before the canvas is switched on.
    canvas->AddComponent<SceneObjectRegistry>();
    canvas->SetActive(true);

    // Closing a play panel never opened hides the button and logs.
    {
        ReportCapture capture;
        // The panel has not been opened yet, so hiding the button must not depend on isOpen.
        play->Close();
        EXPECT_FALSE(play->playButton->get_gameObject()->get_activeSelf());
        EXPECT_EQ(1, capture.CountContaining(ScreenTexts::PlayButtonCloseLog));
    }
    play->Open();
    play->playButton->FireClick();
    EXPECT_TRUE(m_Controller->playMode);
    EXPECT_EQ((Strings{"Enter 1"}), Drain());
    EXPECT_TRUE(menu->isOpen);
    EXPECT_TRUE(menu->backButton->get_gameObject()->get_activeSelf());

    menu->backButton->FireClick();
    EXPECT_FALSE(m_Controller->playMode);
    EXPECT_EQ((Strings{"Enter 8"}), Drain());
    EXPECT_FALSE(menu->isOpen);
    EXPECT_FALSE(menu->backButton->get_gameObject()->get_activeSelf());
}

TEST_F(MenuPanelsTest, SettingsStaysHiddenInTestModeAndASecondTapWithinTheGateOpensNothing)
{
    GameObject* owner = Keep(Make("Settings", nullptr, false));
    auto* panel = owner->AddComponent<SettingsButtonPanel>();
    panel->buttonSet = ScriptNew<SettingsButtonSet>();
    panel->buttonSet->settingsButton = NewButton("Button", owner);
    panel->buttonSet->buttonHolder = panel->buttonSet->settingsButton;
    // Starts hidden, so an Open in test mode that showed it would be noticed.
    panel->buttonSet->settingsButton->get_gameObject()->SetActive(false);
    owner->SetActive(true);

    m_Controller->testMode = true;
    panel->Open();
    EXPECT_FALSE(panel->buttonSet->settingsButton->get_gameObject()->get_activeSelf());
    panel->Close();
    EXPECT_FALSE(panel->buttonSet->settingsButton->get_enabled());

    m_Controller->testMode = false;
    panel->Open();
    EXPECT_TRUE(panel->buttonSet->settingsButton->get_gameObject()->get_activeSelf());
    // Ten seconds ahead keeps the first stamp well clear of the last press time, which SetUp set
    // to 0.
    const float now = OrvixEngine::Time::get_time() + 10.0f;
    PressGate::Stamp(now);
    panel->buttonSet->settingsButton->FireClick();
    // The taps get made-up times instead of real waiting: 0.2 s after the first one is too early,
    // so the count stays at 1.
    PressGate::Stamp(now + 0.2f);
    panel->buttonSet->settingsButton->FireClick();
    EXPECT_EQ(1, g_Shows[6]);
}

TEST_F(MenuPanelsTest, CollectionButtonStaysHiddenInTestModeHidesWhenClosedAndOpensPopupSevenOnce)
{
    GameObject* owner = Keep(Make("Collection", nullptr, false));
    auto* panel = owner->AddComponent<CollectionButtonPanel>();
    panel->buttonView = ScriptNew<CollectionButtonView>();
    // The button and its visuals are two separate objects here, so the tests check the enabled
    // flag and the active flag independently.
    OrvixEngine::UI::Button* button = NewButton("Button", owner);
    GameObject* visuals = Child("Visuals", owner);
    panel->buttonView->button = button;
    panel->buttonView->buttonObject = visuals->GetComponent<RectTransform>();
    // As the scene holds it: off until an open shows it.
    button->set_enabled(false);
    visuals->SetActive(false);
    owner->SetActive(true);

    // The test mode: the listener is added, the button stays off and hidden.
    m_Controller->testMode = true;
    panel->Open();
    EXPECT_TRUE(panel->isOpen);
    EXPECT_FALSE(button->get_enabled());
    EXPECT_FALSE(visuals->get_activeSelf());
    // Invokes the event itself, because a disabled button takes no click through FireClick. This
    // way the listener can be seen while the button is off.
    button->get_onClick()->Invoke();
    EXPECT_EQ(1, g_Shows[7]) << "the click listener was added";
    panel->Close();
    // The direct call above was counted, so the slot is reset before the real taps.
    g_Shows[7] = 0;

    // Close hides the button even when the panel was not open.
    panel->ShowButton();
    EXPECT_TRUE(visuals->get_activeSelf());
    panel->Close();
    EXPECT_FALSE(button->get_enabled());
    EXPECT_FALSE(visuals->get_activeSelf());

    // Two taps within the press gate's time open popup 7 once; the open
    // adds one listener however often it runs.
    m_Controller->testMode = false;
    panel->Open();
    EXPECT_TRUE(button->get_enabled());
    EXPECT_TRUE(visuals->get_activeSelf());
    const float now = OrvixEngine::Time::get_time() + 10.0f;
    PressGate::Stamp(now);
    button->FireClick();
    PressGate::Stamp(now + 0.2f);
    button->FireClick();
    // Also guards against a doubled listener: the panel was opened before in test mode, and a
    // second registration would make one tap count 2.
    EXPECT_EQ(1, g_Shows[7]);
    // One second after the first tap and 0.8 s after the refused one, which is enough for the gate
    // to let it through.
    PressGate::Stamp(now + 1.0f);
    button->FireClick();
    EXPECT_EQ(2, g_Shows[7]) << "a tap after the gate's time opens it again";
}

// --- The currency bar ---

class CurrencyBarTest : public MenuPanelsTest
{
protected:
    // The bar starts inactive at y 150, its hidden place; Open brings it to 0 and Close back to
    // 150. Both labels hold "scene" so that a label nobody wrote to can be recognised.
    void SetUp() override
    {
        MenuPanelsTest::SetUp();
        GameObject* owner = Keep(Make("Currency", nullptr, false));
        owner->AddComponent<RectTransform>();
        m_Bar = owner->AddComponent<CurrencyBar>();
        m_Bar->barObject = Child("Bar", owner, false);
        m_Bar->barObject->GetComponent<RectTransform>()->set_anchoredPosition(
            Vector2{0.0f, 150.0f});
        m_Bar->coinCounter = ScriptNew<CounterView>();
        m_Bar->coinCounter->label =
            Child("Coins", m_Bar->barObject)->AddComponent<OrvixEngine::UI::Text>();
        m_Bar->coinCounter->label->set_text(ORVIX_STR("scene"));
        m_Bar->secondCounter = ScriptNew<CounterView>();
        m_Bar->secondCounter->label =
            Child("Second", m_Bar->barObject)->AddComponent<OrvixEngine::UI::Text>();
        m_Bar->secondCounter->label->set_text(ORVIX_STR("scene"));
        // The count test never calls Open, so the currency listener has to be in place once the
        // object is on.
        owner->SetActive(true);
    }
    void TearDown() override
    {
        // Its listener goes while the messenger's table still holds it.
        m_Bar->get_gameObject()->SetActive(false);
        MenuPanelsTest::TearDown();
    }

    static void Changed(System::String* id)
    {
        EventMessenger<System::String*>::Broadcast(EventNames::CurrencyChanged(), id,
                                                   BroadcastMode::ListenerOptional);
    }
    // The glyph of the coins (true) or the second currency, then the number.
    static std::string Shown(bool coins, const char* number)
    {
        // Builds the expected text with the game's own encoder, so the tests check the number, its
        // format and the leading glyph, not the encoding itself. The caller passes the number
        // already formatted, as in "2,000".
        return ScriptStringToUTF8(System::String::Concat(
            coins ? GlyphOffsetEncoder::GlyphText50000() : GlyphOffsetEncoder::GlyphText50001(),
            GlyphOffsetEncoder::EncodeRange10000(ScriptStringNew(number))));
    }
    std::string Coins() { return ScriptStringToUTF8(m_Bar->coinCounter->label->get_text()); }
    std::string Second() { return ScriptStringToUTF8(m_Bar->secondCounter->label->get_text()); }
    float BarY()
    {
        return m_Bar->barObject->GetComponent<RectTransform>()->get_anchoredPosition().y;
    }

    CurrencyBar* m_Bar = nullptr;
};

TEST_F(CurrencyBarTest, TheCoinIdCountsTheLabelToTheBalanceInOneSecondAndOtherIdsDoNothing)
{
    m_Players->data->mainCurrencyCount = 2000;
    m_Players->data->secondCurrencyCount = 40;
    Changed(ORVIX_STR("currency_other"));
    Changed(nullptr);
    // Longer than the one-second count, so a count started by a wrong or null id would have
    // finished and shown.
    RunSeconds(1.2);
    EXPECT_EQ("scene", Coins());
    EXPECT_EQ("scene", Second());

    Changed(EconomyConstants::CurrencyAId());
    RunSeconds(0.5);
    // Half a second into a one-second count from 0 to 2000 is about 1000; the band of 200 on
    // either side leaves room for frame steps.
    EXPECT_GT(m_Bar->shownCoins, 800.0f);
    EXPECT_LT(m_Bar->shownCoins, 1200.0f);
    // A search fixed to position 0 is a starts-with test: the glyph has to lead the label even
    // while the number is still running.
    EXPECT_EQ(0, Coins().rfind(ScriptStringToUTF8(GlyphOffsetEncoder::GlyphText50000()), 0));
    EXPECT_EQ("scene", Second());
    RunSeconds(0.6);
    EXPECT_EQ(Shown(true, "2,000"), Coins());

    Changed(EconomyConstants::CurrencyBId());
    RunSeconds(1.1);
    EXPECT_EQ(Shown(false, "40"), Second());
    // The second currency's count must leave the coin label at its final text.
    EXPECT_EQ(Shown(true, "2,000"), Coins());
}

TEST_F(CurrencyBarTest, ACloseDuringTheSlideInSlidesOutFromWhereTheBarIs)
{
    m_Bar->Open();
    EXPECT_TRUE(m_Bar->barObject->get_activeSelf());
    RunSeconds(0.25);
    // Kept as the reference for the way out; it must lie strictly between 0 and 150, or the slide
    // was not caught halfway.
    const float midway = BarY();
    EXPECT_LT(midway, 150.0f);
    EXPECT_GT(midway, 0.0f);
    m_Bar->Close();
    RunSeconds(0.04);
    // Checked after only 0.04 s, while the bar is still near its turning point. A slide out that
    // began at 0 would show here as a value below midway.
    EXPECT_GT(BarY(), midway - 1e-3f) << "from where it was, towards 150";
    EXPECT_LT(BarY(), 150.0f);
    RunSeconds(0.5);
    EXPECT_EQ(150.0f, BarY());
    EXPECT_FALSE(m_Bar->barObject->get_activeSelf());

    // Opening once more shows that the interrupted slide left nothing behind: the bar still
    // reaches exactly 0.
    m_Bar->Open();
    RunSeconds(0.7);
    EXPECT_EQ(0.0f, BarY());
}

// --- The links ---

class MenuLinksPanelTest : public MenuPanelsTest
{
protected:
    void SetUp() override
    {
        MenuPanelsTest::SetUp();
        GameObject* owner = Keep(Make("Links", nullptr, false));
        owner->AddComponent<RectTransform>();
        m_Panel = owner->AddComponent<MenuLinksPanel>();
        m_Panel->panelObject = Child("Panel", owner, false);
        m_Panel->entries = ScriptArrayNew<LinkEntry*>(3);
        for (std::int32_t i = 0; i < 3; ++i)
        {
            auto* entry = ScriptNew<LinkEntry>();
            entry->button = NewButton("Link", m_Panel->panelObject);
            // The place at the left where the links start. The test expects the third link back at
            // -400 after a Close, so the two values belong together.
            entry->button->get_transform()->set_localPosition(Vector3{-400.0f, 0.0f, 0.0f});
            entry->element = entry->button;
            m_Panel->entries->At(i) = entry;
        }
        // Switched on after the entries are filled, as in the other fixtures.
        owner->SetActive(true);
    }

    float EntryX(std::int32_t i)
    {
        return m_Panel->entries->At(i)->button->get_transform()->get_localPosition().x;
    }

    MenuLinksPanel* m_Panel = nullptr;
};

TEST_F(MenuLinksPanelTest, OnlyTheSecondLinkGoesToState2AndEachOpenAfterACloseSlidesAnew)
{
    m_Panel->Open();
    RunSeconds(0.8);
    // The third link travels from -400 to 581; 0.8 s is long enough for the slide in and, further
    // down, for the slide out.
    EXPECT_NEAR(581.0f, EntryX(2), 1e-3f);
    EXPECT_NEAR(8.0f, m_Panel->entries->At(0)->button->get_transform()->get_localPosition().y,
                1e-3f);
    m_Panel->entries->At(0)->button->FireClick();
    m_Panel->entries->At(2)->button->FireClick();
    // The first and third links are clicked together; neither may enter a state.
    EXPECT_TRUE(Drain().empty());
    m_Panel->entries->At(1)->button->FireClick();
    EXPECT_EQ((Strings{"Enter 2"}), Drain());

    // Remembered before Close, so that the sequence of the next Open can be told apart from this
    // one.
    TweenKit::Sequence* first = m_Panel->linkSequence;
    m_Panel->Close();
    // A second Close leaves the links going out.
    m_Panel->Close();
    RunSeconds(0.8);
    EXPECT_FALSE(m_Panel->panelObject->get_activeSelf());
    EXPECT_NEAR(-400.0f, EntryX(2), 1e-3f);

    m_Panel->Open();
    EXPECT_NE(first, m_Panel->linkSequence) << "a new sequence";
    EXPECT_TRUE(m_Panel->panelObject->get_activeSelf());
    // The second slide has to reach the same end as the first, which a sequence already played to
    // its end would not do from -400.
    RunSeconds(0.8);
    EXPECT_NEAR(581.0f, EntryX(2), 1e-3f);
}
} // namespace MenuPanelsTests
