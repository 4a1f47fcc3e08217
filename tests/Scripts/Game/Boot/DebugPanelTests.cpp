// The developer panel: its panels follow the race controller's debug
// switches, its texts take what others write, and its three actions: the
// forced flawless result the race reset clears, the second mode's unlock
// saved in both stores, and the time rewards' check as the panel's own
// coroutine; outside a development build and testMode the two faking
// actions only say that they are off.
#include "Scripts/Game/Boot/DebugPanel.h"

#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/Foundation/Records/GameRecords.h"
#include "Scripts/Game/Foundation/SaveStore.h"
#include "Scripts/Game/Foundation/TimeRewards.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/RewardGranter.h"
#include "Scripts/Game/Screens/PressGate.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Foundation/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// A namespace of its own: the program builds its sources in batches.
namespace KelvandorTests::DebugPanelTests
{
using Kelvandor::DebugPanel;
using Kelvandor::RaceContext;
using Kelvandor::RaceController;
using Strings = std::vector<std::string>;

// The keys in the order they were written.
class WriteOrderPreferences : public MemoryPreferences
{
public:
    // Notes the key before passing the write on, so a key saved twice is listed twice and the list
    // keeps the exact sequence across both stores.
    bool SetString(const char* key, const char* value) override
    {
        order.push_back(key);
        return MemoryPreferences::SetString(key, value);
    }

    Strings order;
};

// The engine's development-build flag, as the test sets it.
std::int32_t s_DebugBuild = 0;
// Registered as a plain function address, so it has no fixture to read from; the flag lives in a
// static, and a test may change it after registration because it is read at each call.
std::int32_t DebugBuildFlag()
{
    return s_DebugBuild;
}

// Builds the stores, the race controller and the panel by hand, with the preference writes
// recorded. The panel is never handed the controller or the stores: the tests call the panel and
// look for the effects on those objects, which are reached through statics.
class DebugPanelTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // Installed before any store component is added, so that what the stores write from here
        // on passes through the recorder.
        SetPreferenceStore(&m_Writes);
        // The binding resolves its body at its first call: registered before
        // anything here asks.
        s_DebugBuild = 0;
        RegisterInternalCall("OrvixEngine.Debug::get_isDebugBuild()",
                             reinterpret_cast<const void*>(&DebugBuildFlag));

        m_Saves = m_Scene->AddComponent<Kelvandor::SaveStore>();
        m_Players = m_Scene->AddComponent<Kelvandor::PlayerStore>();
        m_Scene->AddComponent<Kelvandor::ProgressManager>();
        m_Scene->AddComponent<Kelvandor::RewardGranter>();
        m_Rewards = m_Scene->AddComponent<Kelvandor::TimeRewards>();
        // Sent only once every store and manager exists. The tests dereference both data records
        // without checking, so a record still missing after this ends the set-up here.
        BroadcastBootFinished();
        ASSERT_NE(nullptr, m_Saves->data);
        ASSERT_NE(nullptr, m_Players->data);

        // The assertion pins that adding the component alone publishes the controller in
        // RaceContext.
        m_Controller = Keep(Make("Race"))->AddComponent<RaceController>();
        ASSERT_EQ(m_Controller, RaceContext::raceController.Get());

        OrvixEngine::GameObject* root = Keep(Make("Debug"));
        m_Panel = root->AddComponent<DebugPanel>();
        ASSERT_EQ(m_Panel, DebugPanel::instance) << "set when the panel wakes";
        // No scene file fills in the panel's references here, so each one is assigned by hand
        // after the panel has woken.
        m_Panel->firstPanel = Make("First", root->get_transform());
        m_Panel->secondPanel = Make("Second", root->get_transform());
        m_Panel->countdownText = NewText("Countdown");
        m_Panel->tuningText = NewText("Tuning");
        m_Panel->infoText = NewText("Info");
        // Drops whatever was written during set-up. The tests compare the whole list, one of them
        // against an empty one, so it must hold nothing but their own writes.
        m_Writes.order.clear();
    }
    void TearDown() override
    {
        // What the engine answers without build settings, as here.
        s_DebugBuild = 0;
        // These statics outlive the fixture. They are cleared before the base tears down, so that
        // the next test does not start with pointers to this test's objects.
        DebugPanel::instance = nullptr;
        RaceContext::raceController = nullptr;
        Kelvandor::SaveStore::Instance = nullptr;
        Kelvandor::PlayerStore::Instance = nullptr;
        Kelvandor::TimeRewards::instance = nullptr;
        // Run again because the tests overwrite statics of RaceContext such as noteCount and
        // combo.
        RaceContext::StaticCtor();
        StoreTest::TearDown();
    }
    // The native object is created with its RectTransform first, and the Text is then added
    // through its wrapper. The null check is an EXPECT because the ASSERT macros return without a
    // value and so do not compile in a function that returns one.
    OrvixEngine::UI::Text* NewText(const char* name)
    {
        Orvix::GameObject* native = CreateGameObjectWithComponents(name, {"RectTransform"});
        EXPECT_NE(nullptr, native);
        return Keep(WrapperOf<OrvixEngine::GameObject>(native))
            ->AddComponent<OrvixEngine::UI::Text>();
    }
    // Looked up again at each use, so an expectation reads the record the store holds at that
    // moment.
    Kelvandor::TrackResult* SecondModeRecord() { return m_Saves->GetRecord(1, 1); }

    WriteOrderPreferences m_Writes;
    Kelvandor::SaveStore* m_Saves = nullptr;
    Kelvandor::PlayerStore* m_Players = nullptr;
    Kelvandor::TimeRewards* m_Rewards = nullptr;
    RaceController* m_Controller = nullptr;
    DebugPanel* m_Panel = nullptr;
};

// Each case starts both panels and both switches in the opposite state, so a call that did nothing
// would fail the case.
TEST_F(DebugPanelTest, ThePanelsFollowTheSwitchesAndTheSecondOnlyWhenItIsSet)
{
    struct Case
    {
        const char* name;
        bool second;
        bool on;
    };
    for (const Case& c : {Case{"on", true, true}, Case{"off", true, false},
                          Case{"on, no second panel", false, true}})
    {
        m_Panel->firstPanel->SetActive(!c.on);
        m_Controller->showDebugText = !c.on;
        // Held aside because the third case clears the panel's field, yet the object must still be
        // examined and put back afterwards.
        OrvixEngine::GameObject* second = m_Panel->secondPanel;
        second->SetActive(!c.on);
        m_Controller->showRacerStats = !c.on;
        if (!c.second)
            m_Panel->secondPanel = nullptr;

        m_Panel->SetFirstPanelVisible(c.on);
        m_Panel->SetSecondPanelVisible(c.on);
        EXPECT_EQ(c.on, m_Panel->firstPanel->get_activeSelf()) << c.name;
        EXPECT_EQ(c.on, m_Controller->showDebugText) << c.name;
        // Without a second panel neither it nor the switch changes.
        EXPECT_EQ(c.second ? c.on : !c.on, second->get_activeSelf()) << c.name;
        // In the third case the switch starts false and true is asked for, but with no second
        // panel it has to stay false.
        EXPECT_EQ(c.second ? c.on : !c.on, m_Controller->showRacerStats) << c.name;
        m_Panel->secondPanel = second;
    }

    m_Panel->ShowTuningText(ORVIX_STR("{\"meter\":{}}"));
    m_Panel->ShowInfoText(ORVIX_STR("racer 2"));
    EXPECT_EQ("{\"meter\":{}}", ScriptStringToUTF8(m_Panel->tuningText->get_text()));
    EXPECT_EQ("racer 2", ScriptStringToUTF8(m_Panel->infoText->get_text()));
}

TEST_F(DebugPanelTest, TheCountdownIsWrittenOnlyWhileTheDebugTextIsOn)
{
    // A marker no countdown would produce, so any write while the switch is off would show.
    m_Panel->countdownText->set_text(ORVIX_STR("idle"));
    m_Controller->showDebugText = false;
    m_Controller->ShowCountdown(2.5f);
    EXPECT_EQ("idle", ScriptStringToUTF8(m_Panel->countdownText->get_text()));
    m_Controller->showDebugText = true;
    m_Controller->ShowCountdown(2.5f);
    EXPECT_EQ("2.50", ScriptStringToUTF8(m_Panel->countdownText->get_text()));
    // The race reset shows 0.
    m_Controller->ResetRace();
    EXPECT_EQ("0.00", ScriptStringToUTF8(m_Panel->countdownText->get_text()));
    // A scene without the panel's text counts down all the same.
    m_Panel->countdownText = nullptr;
    // There is no expectation after this call: the test passes if it returns without raising.
    m_Controller->ShowCountdown(1.0f);
}

// Each case turns on just one of the two conditions, which shows that either of them alone enables
// the action.
TEST_F(DebugPanelTest, AForcedFlawlessRunHoldsUntilTheNextRaceResetWhereTheActionsAreOn)
{
    struct Case
    {
        const char* name;
        std::int32_t debugBuild;
        bool testMode;
    };
    for (const Case& c : {Case{"tools data", 0, true}, Case{"development build", 1, false}})
    {
        s_DebugBuild = c.debugBuild;
        m_Controller->testMode = c.testMode;
        // A combo of 3 against 10 notes is not flawless by itself, so the later true can come only
        // from the forced flag.
        RaceContext::noteCount = 10;
        RaceContext::combo = 3;
        EXPECT_FALSE(m_Controller->IsFlawlessRun()) << c.name;
        m_Panel->ForceFlawlessRun();
        EXPECT_TRUE(m_Panel->forceFlawlessRun) << c.name;
        EXPECT_TRUE(m_Controller->IsFlawlessRun()) << c.name;
        m_Controller->ResetRace();
        EXPECT_FALSE(m_Panel->forceFlawlessRun) << c.name;
        // Written again so that the last check rests on a known combo and not on whatever the
        // reset left there.
        RaceContext::combo = 3;
        EXPECT_FALSE(m_Controller->IsFlawlessRun()) << c.name;
    }
}

// The second call changes no state but must still save: the key list grows from two entries to
// four while the saved texts stay equal.
TEST_F(DebugPanelTest, UnlockingTheSecondModeSetsBothFlagsAndSavesBothStoresEachTime)
{
    m_Controller->testMode = true;
    // The pointer is held across both calls, so the unlock has to change this record in place for
    // the expectations to see it.
    Kelvandor::PlayerRecord* record = m_Players->data;
    ASSERT_FALSE(record->firstUnlockSeen);
    ASSERT_FALSE(record->firstUnlockFlagB);
    ASSERT_FALSE(SecondModeRecord()->unlocked);
    const std::string saveKey = ScriptStringToUTF8(Kelvandor::SaveStore::SaveStoreKey());
    const std::string playerKey = ScriptStringToUTF8(Kelvandor::PlayerStore::PlayerStoreKey());

    m_Panel->UnlockSecondMode();
    EXPECT_TRUE(record->firstUnlockSeen);
    EXPECT_TRUE(record->firstUnlockFlagB);
    EXPECT_TRUE(SecondModeRecord()->unlocked);
    EXPECT_FALSE(m_Saves->GetRecord(0, 2)->unlocked) << "only song 1's second mode";
    // The order counts as well as the keys: the save store is written first, then the player
    // store.
    EXPECT_EQ((Strings{saveKey, playerKey}), m_Writes.order);
    // Copied, since the second unlock overwrites the stored values they are compared with.
    const std::string saved = m_Writes.values[saveKey];
    const std::string player = m_Writes.values[playerKey];

    m_Panel->UnlockSecondMode();
    EXPECT_TRUE(record->firstUnlockSeen);
    EXPECT_TRUE(record->firstUnlockFlagB);
    EXPECT_TRUE(SecondModeRecord()->unlocked);
    EXPECT_EQ((Strings{saveKey, playerKey, saveKey, playerKey}), m_Writes.order);
    EXPECT_EQ(saved, m_Writes.values[saveKey]) << "the same state";
    EXPECT_EQ(player, m_Writes.values[playerKey]) << "the same state";
}

TEST_F(DebugPanelTest, OutsideADevelopmentBuildWithoutTestModeTheTwoActionsSayOnceAndChangeNothing)
{
    s_DebugBuild = 0;
    m_Controller->testMode = false;
    Kelvandor::PlayerRecord* record = m_Players->data;
    // Created before the first action, so that both reports are caught.
    ReportCapture reports;
    m_Panel->ForceFlawlessRun();
    EXPECT_EQ(1, reports.CountContaining(Kelvandor::DebugActionsOffLog));
    m_Panel->UnlockSecondMode();
    // The count runs on through the test: one report after the first action, two after the second.
    // The two checks that follow show that each report names its own action.
    EXPECT_EQ(2, reports.CountContaining(Kelvandor::DebugActionsOffLog));
    EXPECT_EQ(1, reports.CountContaining("ForceFlawlessRun"));
    EXPECT_EQ(1, reports.CountContaining("UnlockSecondMode"));
    EXPECT_FALSE(m_Panel->forceFlawlessRun);
    // With 10 notes and a combo of 3, a flag that had been forced after all would turn this answer
    // to true.
    RaceContext::noteCount = 10;
    RaceContext::combo = 3;
    EXPECT_FALSE(m_Controller->IsFlawlessRun());
    EXPECT_FALSE(record->firstUnlockSeen);
    EXPECT_FALSE(record->firstUnlockFlagB);
    EXPECT_FALSE(SecondModeRecord()->unlocked);
    EXPECT_TRUE(m_Writes.order.empty());
}

TEST_F(DebugPanelTest, TheProgressRoutineRunsTheTimeRewardsCheckOnceAsThePanelsCoroutine)
{
    Strings messages;
    RecordRewardMessages(&messages);
    // The precondition for the message: the welcome reward is still due. Showing it clears the
    // flag, which is why the second half sets it again.
    ASSERT_TRUE(m_Players->data->welcomeFlag);

    m_Panel->RunProgressRoutine();
    RunSeconds(0.5);
    EXPECT_EQ(Strings{"welcome"}, messages) << "popup 12 with the due welcome reward";
    EXPECT_FALSE(m_Players->data->welcomeFlag);

    // The panel's own coroutine: stopping the panel's coroutines before its
    // first wait ends shows nothing.
    m_Players->data->welcomeFlag = true;
    messages.clear();
    m_Panel->RunProgressRoutine();
    // Stops only coroutines started on the panel. Had the check been started on the rewards
    // component, it would run on and the message would still arrive.
    m_Panel->StopAllCoroutines();
    RunSeconds(0.5);
    EXPECT_TRUE(messages.empty());
    // A static that the fixture's TearDown does not reset, so it is released here for the tests
    // that follow.
    Kelvandor::PressGate::locked = false;
}
} // namespace KelvandorTests::DebugPanelTests
