// The results screen in the game tests' engine over real stores, the race
// controller's results routine, the reward granter and the rewarded ad
// controller on a recording ad SDK: the new-best marks by mode, the delayed
// start, the count's timing at the sequence's time scale, the reward popup
// or the progress announcement, the video offer's pause and its resume
// after each result, the continue and other-page buttons, and a screen
// missing one of its texts.
#include "Scripts/Game/Screens/Results/ResultsScreen.h"

#include "Platform/AdSDK/AdSdk.h"
#include "Platform/TweenKit/Tween.h"
#include "Scripts/Game/Boot/AdvertisingSdk.h"
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Boot/RewardedAdController.h"
#include "Scripts/Game/Foundation/EconomyConstants.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/Foundation/RacerLevelStore.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/Foundation/Records/GameRecords.h"
#include "Scripts/Game/Foundation/Records/RewardRecords.h"
#include "Scripts/Game/Foundation/SaveStore.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/GameState.h"
#include "Scripts/Game/Race/ItemCarousel.h"
#include "Scripts/Game/Race/RaceCameraRig.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/RacerEntry.h"
#include "Scripts/Game/Race/RewardGranter.h"
#include "Scripts/Game/Screens/Common/VideoButtonPulse.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/Game/Screens/Results/BonusRewardPopup.h"
#include "Scripts/Game/Screens/Results/RewardReceivedPopup.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Advertisements/OrvixAdsInternal.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "tests/Classes/Ads/RecordingAdSdk.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"
#include "tests/Scripts/Game/Support/MemoryPreferences.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ResultsScreenTests
{
using namespace KelvandorTests;
using Kelvandor::EventMessenger;
using Kelvandor::GlyphOffsetEncoder;
using Kelvandor::PopupDispatcher;
using Kelvandor::PopupType;
using Kelvandor::RaceContext;
using Kelvandor::ResultsScreen;
using Kelvandor::ScreenBase;
using OrvixEngine::GameObject;
using Strings = std::vector<std::string>;
namespace EventNames = Kelvandor::EventNames;
namespace ScreenTexts = Kelvandor::ScreenTexts;

// Texts are compared as UTF-8 std::string values, so that gtest can print both sides of a mismatch
// and plain string operations such as find and + work on them.
std::string Units(System::String* text)
{
    return ScriptStringToUTF8(text);
}

// The screen's numbers are written in shifted glyphs, so an expected "250" has to go through the
// same encoder before it can equal what a text holds.
std::string Encoded(const char* digits)
{
    return Units(GlyphOffsetEncoder::EncodeRange10000(ScriptStringNew(digits)));
}

// Takes the mark from the screen's own MarkerFor, so a comparison with it proves where the mark
// stands but not what it is made of. The end of the first test pins its content separately.
std::string Marker()
{
    return Units(ResultsScreen::MarkerFor(true));
}

// The result popups' shows, recorded by a screen of the test's scene in
// place of the popups' own rows: what the results screen and the granter
// ask of the dispatcher.
struct PopupShow
{
    // One recorded request: which popup was asked for, the text key in UTF-8, and the two amounts
    // in the order they were passed. In the video test, for example, a grant is recorded as
    // RewardReceived, "currency_main", 40.
    PopupType type;
    std::string key;
    std::int32_t first;
    std::int32_t second;
};
// Globals, because a popup row is filled with plain function addresses and a lambda without
// captures, none of which can carry the fixture. SetUp points them at the running test's vector
// and popups, and TearDown clears them before those go away.
std::vector<PopupShow>* g_Shows = nullptr;
ScreenBase* g_BonusPopup = nullptr;
ScreenBase* g_ReceivedPopup = nullptr;

void RecordBonus(ScreenBase* popup, System::String* key, std::int32_t first, std::int32_t second)
{
    g_Shows->push_back({PopupType::BonusReward, Units(key), first, second});
    // The qualified call runs the base show directly. The popup is thereby really open after it
    // was recorded, so the later Hide has a shown screen to close and a hidden callback to run.
    popup->ScreenBase::Show_Impl(1.6f);
}
void RecordReceived(ScreenBase* popup, System::String* key, std::int32_t first, std::int32_t second)
{
    g_Shows->push_back({PopupType::RewardReceived, Units(key), first, second});
    popup->ScreenBase::Show_Impl(1.6f);
}
// Both rows hide through this function, so PopupDispatcher::Hide ends in the ordinary ScreenBase
// hide. That is the path on which the results screen and the granter learn that their popup is
// gone.
void HidePopup(ScreenBase* popup)
{
    popup->Hide(true, 2.0f);
}

// A state that only counts its entries.
struct CountingState : Kelvandor::GameState
{
    // It has no initialiser of its own. The button test mostly compares differences, but its
    // expected view resets {0, 1} also need the count of state 17 to begin at zero.
    std::int32_t entered;

    // Prepare, BuildScreenList and Exit are empty so that a state change in these tests has no
    // effect beyond the count: no screens are listed, opened or closed by the flow.
    void Prepare_Impl() {}
    void BuildScreenList_Impl() {}
    void Enter_Impl() { ++entered; }
    void Exit_Impl() {}
};

// The camera rig's view reset, recorded with the state entries seen by then.
struct RecordingRig : Kelvandor::RaceCameraRig
{
    // Static, since the test sets them before the rig exists. Both must point at live objects
    // before ResetView_Impl runs, as it follows them without a check, and the vector is a local of
    // the test that uses it.
    static inline std::vector<std::int32_t>* s_ResetAtEntries;
    static inline CountingState* s_Watched;

    // Stores how often the watched state had been entered at the moment of the reset. If the reset
    // comes before the switch, the stored number is one less than the count after the click.
    void ResetView_Impl() { s_ResetAtEntries->push_back(s_Watched->entered); }
};

namespace
{
ORVIX_SCRIPT_CLASS(CountingState, "Kelvandor.Tests.dll", "ResultsScreenTests")
{
    builder.Parent<Kelvandor::GameState>();
    ORVIX_FIELDS(entered);
    ORVIX_OVERRIDES(Prepare, BuildScreenList, Enter, Exit);
}

ORVIX_SCRIPT_CLASS(RecordingRig, "Kelvandor.Tests.dll", "ResultsScreenTests")
{
    builder.Parent<Kelvandor::RaceCameraRig>();
    ORVIX_OVERRIDES(ResetView);
}
} // namespace

class ResultsScreenTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        // Race values and event listeners are static and outlast a test, so both are put back to
        // their starting point before anything is built on them.
        RaceContext::StaticCtor();
        Kelvandor::EventMessengerTable::listeners->Clear();
        SetPreferenceStore(&m_Prefs);
        SetAdSdk(&m_Sdk);
        Kelvandor::AdvertisingSdk::pendingShow = nullptr;
        g_Shows = &m_Shows;

        // This object is made inactive and is not activated later, so the loader's instance is
        // assigned by hand below, once its catalogue is in place.
        m_Boot = Keep(Make("Boot", nullptr, false))->AddComponent<Kelvandor::BootLoader>();
        auto* catalogue = ScriptNew<Kelvandor::ShopCatalogue>();
        // The list is empty but present: code that looks through the racers finds none instead of
        // meeting a null list. The racer stats list below is filled in for the same reason.
        catalogue->racers = ScriptNew<Kelvandor::RecordList<Kelvandor::RacerItem*>>();
        m_Boot->dataTable3 = catalogue;
        Kelvandor::BootLoader::instance = m_Boot;

        GameObject* services = Keep(Make("Services"));
        m_Progress = services->AddComponent<Kelvandor::ProgressManager>();
        m_Levels = services->AddComponent<Kelvandor::RacerLevelStore>();
        m_Levels->data = ScriptNew<Kelvandor::RacerStatsData>();
        m_Levels->data->racers = ScriptNew<Kelvandor::RecordList<Kelvandor::RacerStats*>>();
        Kelvandor::RacerLevelStore::Instance = m_Levels;
        m_Saves = services->AddComponent<Kelvandor::SaveStore>();
        // The save store's data is used here without being created, so it has to exist as soon as
        // the component is added. The level and player stores get their data objects from this
        // set-up instead.
        m_Saves->data->entries = ScriptNew<Kelvandor::RecordList<Kelvandor::TrackEntry*>>();
        m_Entry = ScriptNew<Kelvandor::TrackEntry>();
        m_Entry->name = ScriptStringNew("Level1");
        m_Entry->record0 = ScriptNew<Kelvandor::TrackResult>();
        // This is the record the mode 1 bests are compared with, and the tests write their values
        // into it. Mode 0 compares with the player record instead.
        m_Entry->record1 = ScriptNew<Kelvandor::TrackResult>();
        m_Saves->data->entries->Add(m_Entry);
        Kelvandor::SaveStore::Instance = m_Saves;
        m_Players = services->AddComponent<Kelvandor::PlayerStore>();
        m_Players->data = ScriptNew<Kelvandor::PlayerRecord>();
        Kelvandor::PlayerStore::Instance = m_Players;
        m_Granter = services->AddComponent<Kelvandor::RewardGranter>();
        // The reward of a watched video. The 40 set here comes back in two places: as the number
        // in the video reward text, and as the first amount of the RewardReceived popup after a
        // completed video.
        m_Granter->rewardEntry2 = Entry(Kelvandor::EconomyConstants::CurrencyAId(), 40);
        m_Ads = services->AddComponent<Kelvandor::RewardedAdController>();

        RaceContext::racerRecord = ScriptNew<Kelvandor::RacerDefinition>();
        m_Controller = Keep(Make("Race"))->AddComponent<Kelvandor::RaceController>();
        RaceContext::raceController = m_Controller;
        RaceContext::songId = 1;

        BuildFlow();
        m_BonusPopup = MakePopup("BonusPopup");
        m_ReceivedPopup = MakePopup("ReceivedPopup");
        // The globals are set before the rows are registered, so a row's instance function can
        // return a real popup from the first moment the dispatcher asks for it.
        g_BonusPopup = m_BonusPopup;
        g_ReceivedPopup = m_ReceivedPopup;
        Kelvandor::PopupRow bonus;
        bonus.type = PopupType::BonusReward;
        bonus.instance = []() { return g_BonusPopup; };
        bonus.showResult = &RecordBonus;
        bonus.hide = &HidePopup;
        ASSERT_TRUE(PopupDispatcher::RegisterRow(bonus));
        Kelvandor::PopupRow received;
        received.type = PopupType::RewardReceived;
        received.instance = []() { return g_ReceivedPopup; };
        received.showResult = &RecordReceived;
        received.hide = &HidePopup;
        ASSERT_TRUE(PopupDispatcher::RegisterRow(received));

        BuildScreen();
        // The listener is added last, after the table was cleared at the start, so nothing that
        // building the scene may announce gets into the log. An announcement without arguments is
        // logged as "progress()".
        m_Log = Root(ScriptNew<CallLog>());
        EventMessenger<>::AddListener(EventNames::ProgressUpdated(),
                                      NewRecorder("progress", m_Log)->Callback<>());
    }

    void TearDown() override
    {
        // Sequences outlive the scene's objects: a later test's frames must
        // not drive them into destroyed texts.
        for (TweenKit::Sequence* sequence :
             {m_Screen->scoreSequence, m_Screen->showSequence, m_BonusPopup->showSequence,
              m_ReceivedPopup->showSequence})
        {
            // A sequence exists only once its screen has been shown or its count has started. A
            // test that closes early or fails at Open leaves the pointer null.
            if (sequence != nullptr)
                sequence->Kill();
        }
        // The popups' own rows again, as start-up registered them.
        Kelvandor::BonusRewardPopup::RegisterPopupRow();
        // Both rows must be restored, because the dispatcher's table outlives the fixture and the
        // recording rows would write through g_Shows, which is null from here on.
        Kelvandor::RewardReceivedPopup::RegisterPopupRow();
        Kelvandor::AdvertisingSdk::pendingShow = nullptr;
        // The ad SDK and the preference store are members of the fixture and die with it, so the
        // global pointers to them are taken back first.
        SetAdSdk(nullptr);
        RaceContext::raceController = nullptr;
        RaceContext::racerRecord = nullptr;
        Kelvandor::BootLoader::instance = nullptr;
        // SetUp assigns no instance for the progress manager, the granter, the ad controller or
        // the flow, yet theirs are cleared here with the others. Any instance left behind would
        // point at an object of a finished scene.
        Kelvandor::ProgressManager::Instance = nullptr;
        Kelvandor::RacerLevelStore::Instance = nullptr;
        Kelvandor::SaveStore::Instance = nullptr;
        Kelvandor::PlayerStore::Instance = nullptr;
        Kelvandor::RewardGranter::instance = nullptr;
        Kelvandor::RewardedAdController::instance = nullptr;
        Kelvandor::GameFlow::instance = nullptr;
        Kelvandor::EventMessengerTable::listeners->Clear();
        SetPreferenceStore(nullptr);
        g_Shows = nullptr;
        g_BonusPopup = nullptr;
        g_ReceivedPopup = nullptr;
        // The base class goes last, after every static pointer to this scene's objects has been
        // dropped.
        GameScriptTest::TearDown();
    }

    // Builds a grant entry with the source "video". The id decides which currency text the popup
    // gets: CurrencyAId ends up as "currency_main" in the video test.
    static Kelvandor::RewardEntry* Entry(System::String* id, std::int32_t amount)
    {
        auto* entry = ScriptNew<Kelvandor::RewardEntry>();
        entry->sourceLabel = ORVIX_STR("video");
        entry->id = id;
        entry->amount = amount;
        return entry;
    }

    OrvixEngine::UI::Text* TextUnder(const char* name, GameObject* parent)
    {
        return Child(name, parent)->AddComponent<OrvixEngine::UI::Text>();
    }
    // The CanvasGroup on the child is what VideoAlpha reads back through
    // VideoButtonPulse::GroupOf, so a button built without it could not be tested for its dimmed
    // look.
    OrvixEngine::UI::Button* ButtonUnder(const char* name, GameObject* parent)
    {
        GameObject* object = Child(name, parent);
        auto* button = object->AddComponent<OrvixEngine::UI::Button>();
        // The group sits on an inactive child: the screen finds it anyway.
        GameObject* face = Child("Face", object);
        face->AddComponent<OrvixEngine::CanvasGroup>();
        face->SetActive(false);
        return button;
    }

    // A plain ScreenBase is enough, since the tests need only its show, hide and hiddenCallback.
    // The owner is inactive while root and content are assigned and is activated last, so the
    // component never runs active with those fields empty.
    ScreenBase* MakePopup(const char* name)
    {
        GameObject* owner = Keep(Make(name, nullptr, false));
        auto* popup = owner->AddComponent<ScreenBase>();
        popup->rootObject = Make("Root", owner->get_transform());
        popup->contentObject = Make("Content", popup->rootObject->get_transform());
        owner->SetActive(true);
        return popup;
    }

    void BuildFlow()
    {
        GameObject* flowObject = Keep(Make("Flow", nullptr, false));
        // These are the states the screen's buttons lead to: 1 for continue in mode 0, 11 for
        // continue in mode 1, and 17 for the other-page button.
        for (std::int32_t id : {1, 11, 17})
        {
            auto* state = Make("State", flowObject->get_transform())->AddComponent<CountingState>();
            state->stateId = static_cast<Kelvandor::GameStateId>(id);
        }
        m_Flow = flowObject->AddComponent<Kelvandor::GameFlow>();
        flowObject->SetActive(true);
        // Gathers the child states into the flow, so it has to follow the loop that creates them
        // and gives them their ids. FindState looks them up by that id, as the three objects share
        // the name "State".
        m_Flow->CollectStates();
    }
    std::int32_t Entered(std::int32_t id)
    {
        auto* state = ScriptCast<CountingState>(m_Flow->FindState(id));
        // Gives -1 if the flow has no such state or it is not a CountingState, which keeps a
        // missing state apart from one that was entered zero times.
        return state != nullptr ? state->entered : -1;
    }

    void BuildScreen()
    {
        // Inactive until each field below is wired, for the same reason as in MakePopup.
        // Activating it earlier would let the screen start with null texts and buttons.
        GameObject* owner = Keep(Make("Results", nullptr, false));
        owner->AddComponent<OrvixEngine::RectTransform>();
        m_Screen = owner->AddComponent<ResultsScreen>();
        ASSERT_NE(nullptr, m_Screen);
        GameObject* root = Child("Root", owner);
        GameObject* content = Child("Content", root);
        m_Screen->rootObject = root;
        m_Screen->contentObject = content;
        m_Screen->leaderboardButton = ButtonUnder("Leaderboard", content);
        m_Screen->linkButton = ButtonUnder("Link", content);
        m_Screen->distanceText = TextUnder("Distance", content);
        m_Screen->firstHitsText = TextUnder("FirstHits", content);
        m_Screen->secondHitsText = TextUnder("SecondHits", content);
        m_Screen->bonusCountText = TextUnder("BonusCount", content);
        m_Screen->bestComboText = TextUnder("BestCombo", content);
        m_Screen->scoreText = TextUnder("Score", content);
        m_Screen->videoRewardText = TextUnder("VideoReward", content);
        m_Screen->caption1 = TextUnder("Caption1", content);
        m_Screen->caption2 = TextUnder("Caption2", content);
        m_Screen->caption3 = TextUnder("Caption3", content);
        m_Screen->caption4 = TextUnder("Caption4", content);
        m_Screen->caption5 = TextUnder("Caption5", content);
        m_Screen->caption6 = TextUnder("Caption6", content);
        m_Screen->actionButtons = ScriptArrayNew<OrvixEngine::UI::Button*>(4);
        // The order matters, because the screen and the tests know these buttons by index: 0 asks
        // for the video, 2 continues and 3 opens the other page.
        const char* names[] = {"Video", "Share", "Continue", "OtherPage"};
        for (std::int32_t i = 0; i < 4; ++i)
            m_Screen->actionButtons->At(i) = ButtonUnder(names[i], content);
        m_Screen->closeObjectA = Child("CloseA", content)->get_transform();
        m_Screen->closeObjectB = Child("CloseB", content)->get_transform();
        GameObject* countingA = Child("CountingA", content);
        GameObject* countingB = Child("CountingB", content);
        // Both counting objects start switched off. Finding CountingA active during the count then
        // shows that the screen turned it on, and finding it off afterwards shows that it was
        // turned off again.
        countingA->SetActive(false);
        countingB->SetActive(false);
        m_Screen->countingObjectA = countingA->get_transform();
        m_Screen->countingObjectB = countingB->get_transform();
        owner->SetActive(true);
    }

    // A race of known values; rewards none unless a test sets them.
    static void SetRace(std::int32_t mode)
    {
        RaceContext::mode = mode;
        RaceContext::score = 1234;
        // The text shows 250, but the comparison with the best uses the fraction too: a best of
        // 250.3 is beaten and one of 250.4 is not.
        RaceContext::distance = 250.4f;
        RaceContext::hitsKind0 = 30;
        RaceContext::hitsKind1 = 7;
        RaceContext::bestCombo = 12;
        // This value turns up under another name later: as the "2" in bonusCountText and, after
        // the results routine has copied the race, as 2 in the player's totalCountB.
        RaceContext::refillCount = 2;
        RaceContext::primaryReward = 0;
        RaceContext::secondaryReward = 0;
        // With both flags clear, mode 0 starts 0.4 s after Open and mode 1 starts at once. Tests
        // that want the 1.2 s delay set a flag after calling SetRace.
        RaceContext::songCompleted = false;
        RaceContext::secondStartFlag = false;
    }

    bool Shown() const { return m_Screen->rootObject->get_activeSelf(); }
    OrvixEngine::UI::Button* VideoButton() const { return m_Screen->actionButtons->At(0); }
    float VideoAlpha() const
    {
        return Kelvandor::VideoButtonPulse::GroupOf(VideoButton())->get_alpha();
    }
    // Reading also empties the log, so each call returns just what was announced since the one
    // before. The reward test relies on this to tell "not yet" from "announced once".
    Strings Take()
    {
        Strings texts = Texts(m_Log);
        m_Log->Clear();
        return texts;
    }
    // Opens in mode 0 and lets the count run to its end.
    void OpenAndCount()
    {
        m_Screen->Open();
        RunSeconds(0.4 + 1.8, 0.01);
    }

    MemoryPreferences m_Prefs;
    RecordingAdSdk m_Sdk;
    // Filled through g_Shows by the recording functions. The vector belongs to the fixture, so it
    // starts empty in each test.
    std::vector<PopupShow> m_Shows;
    Kelvandor::BootLoader* m_Boot = nullptr;
    Kelvandor::ProgressManager* m_Progress = nullptr;
    Kelvandor::RacerLevelStore* m_Levels = nullptr;
    Kelvandor::SaveStore* m_Saves = nullptr;
    Kelvandor::TrackEntry* m_Entry = nullptr;
    Kelvandor::PlayerStore* m_Players = nullptr;
    Kelvandor::RewardGranter* m_Granter = nullptr;
    Kelvandor::RewardedAdController* m_Ads = nullptr;
    Kelvandor::RaceController* m_Controller = nullptr;
    Kelvandor::GameFlow* m_Flow = nullptr;
    ScreenBase* m_BonusPopup = nullptr;
    ScreenBase* m_ReceivedPopup = nullptr;
    ResultsScreen* m_Screen = nullptr;
    CallLog* m_Log = nullptr;
};

// Calls FillResults directly, with no Open and no frames, so only the comparison and the texts are
// tested. Each case writes the mode's own bests, fills the screen from the same race and checks
// six marks.
TEST_F(ResultsScreenTest, FillResultsMarksOnlyValuesAboveTheModesStrictlyLowerBests)
{
    // Bests per mode: equal to the race (no mark) or just below (mark). The
    // player record keeps the combo as a float (11.5 < 12 marks), the
    // song's record as an integer.
    struct Case
    {
        // The bests are listed with the combo before count B, while the marks have count B before
        // the combo. Keep both orders in mind when adding a case.
        const char* name;
        std::int32_t mode;
        float distance;
        std::int32_t hitsA;
        std::int32_t hitsB;
        float combo;
        std::int32_t countB;
        float score;
        // distance, hits A, hits B, count B, combo, score
        bool marks[6];
    };
    // In the mixed case the race has 250.4 against 300 (no mark), 30 against 29 (mark), 7 against
    // 7 (none), count B 2 against 3 (none), combo 12 against 11.9 (mark) and score 1234 against
    // 1233 (mark). The mode 2 case has zero bests, which every race value exceeds, and still
    // expects no marks.
    const Case cases[] = {
        {"mode 0 equal", 0, 250.4f, 30, 7, 12.0f, 2, 1234.0f, {}},
        {"mode 0 lower", 0, 250.3f, 29, 6, 11.5f, 1, 1233.5f, {true, true, true, true, true, true}},
        {"mode 0 mixed",
         0,
         300.0f,
         29,
         7,
         11.9f,
         3,
         1233.0f,
         {false, true, false, false, true, true}},
        {"mode 1 equal", 1, 250.4f, 30, 7, 12.0f, 2, 1234.0f, {}},
        {"mode 1 lower", 1, 250.3f, 29, 6, 11.0f, 1, 1233.0f, {true, true, true, true, true, true}},
        {"mode 2 lower", 2, 0.0f, 0, 0, 0.0f, 0, 0.0f, {}},
    };
    for (const Case& c : cases)
    {
        SetRace(c.mode);
        Kelvandor::PlayerRecord* player = m_Players->data;
        Kelvandor::TrackResult* record = m_Entry->record1;
        // The other record is far below: only the mode's own record counts.
        player->bestDistance = c.mode == 0 ? c.distance : 0.0f;
        // Zero in the record that does not belong to the mode is a trap: if the screen compared
        // with the wrong record, the "equal" cases would show marks. In mode 2 both records stay
        // at zero.
        player->bestHitsA = c.mode == 0 ? c.hitsA : 0;
        player->bestHitsB = c.mode == 0 ? c.hitsB : 0;
        player->bestCombo = c.mode == 0 ? c.combo : 0.0f;
        player->bestCountB = c.mode == 0 ? c.countB : 0;
        player->bestScore = c.mode == 0 ? c.score : 0.0f;
        record->bestDistance = c.mode == 1 ? c.distance : 0.0f;
        record->bestHitsA = c.mode == 1 ? c.hitsA : 0;
        record->bestHitsB = c.mode == 1 ? c.hitsB : 0;
        // The cast drops any fraction, so the mode 1 cases use whole combos: 12.0 becomes 12
        // (equal) and 11.0 becomes 11 (beaten). A best of 11.5 would become 11 here.
        record->bestEndCombo = c.mode == 1 ? static_cast<std::int32_t>(c.combo) : 0;
        record->bestCountB = c.mode == 1 ? c.countB : 0;
        record->bestScore = c.mode == 1 ? c.score : 0.0f;
        m_Screen->FillResults();

        auto mark = [](bool on) { return on ? Marker() : std::string(); };
        EXPECT_EQ(mark(c.marks[0]) + Encoded("250"), Units(m_Screen->distanceText->get_text()))
            << c.name;
        EXPECT_EQ(mark(c.marks[1]) + Encoded("30"), Units(m_Screen->firstHitsText->get_text()))
            << c.name;
        EXPECT_EQ(mark(c.marks[2]) + Encoded("7"), Units(m_Screen->secondHitsText->get_text()))
            << c.name;
        EXPECT_EQ(mark(c.marks[3]) + Encoded("2"), Units(m_Screen->bonusCountText->get_text()))
            << c.name;
        EXPECT_EQ(mark(c.marks[4]) + Encoded("12"), Units(m_Screen->bestComboText->get_text()))
            << c.name;
        // The score's mark is kept aside in scoreMarker instead of being put into the text,
        // because the count has yet to run. Until then the text holds the encoded start format and
        // shownScore is 0.
        EXPECT_EQ(mark(c.marks[5]), Units(m_Screen->scoreMarker)) << c.name;
        EXPECT_EQ(Encoded(ScreenTexts::ResultsNumberFormat), Units(m_Screen->scoreText->get_text()))
            << c.name;
        EXPECT_EQ(0.0f, m_Screen->shownScore) << c.name;
    }
    // The captions in the words range, the video's reward after its glyph.
    EXPECT_EQ(Units(GlyphOffsetEncoder::EncodeRange40000(
                  ScriptStringNew(ScreenTexts::ResultsCaptions[5]))),
              Units(m_Screen->caption6->get_text()));
    EXPECT_EQ(Units(GlyphOffsetEncoder::GlyphText50012()) + ScreenTexts::VideoRewardSeparator +
                  Encoded("40"),
              Units(m_Screen->videoRewardText->get_text()));
    // The mark is glyph 50008 and the separator.
    EXPECT_EQ(Units(GlyphOffsetEncoder::GlyphText50008()) + ScreenTexts::NewBestSeparator,
              Marker());
}

// Checks each delay from both sides: still hidden shortly before it and shown shortly after. Mode
// 0 looks at songCompleted. Mode 1 waits only if the second start flag is set and the race was not
// flawless.
TEST_F(ResultsScreenTest, OpenStartsAfterTheDelayOfTheModeAndTheFlags)
{
    struct Case
    {
        const char* name;
        std::int32_t mode;
        bool songCompleted;
        bool secondStartFlag;
        bool flawless;
        double delay;
    };
    const Case cases[] = {
        {"mode 0 completed", 0, true, false, false, 1.2},
        {"mode 0 not completed", 0, false, false, false, 0.4},
        {"mode 1 flag clear", 1, false, false, false, 0.0},
        {"mode 1 flag set, flawless", 1, false, true, true, 0.0},
        {"mode 1 flag set", 1, false, true, false, 1.2},
    };
    for (const Case& c : cases)
    {
        SetRace(c.mode);
        RaceContext::songCompleted = c.songCompleted;
        RaceContext::secondStartFlag = c.secondStartFlag;
        RaceContext::noteCount = 5;
        // A flawless race is one whose combo equals the note count: 5 of 5 starts at once even
        // with the flag set, while 3 of 5 waits 1.2 s.
        RaceContext::combo = c.flawless ? 5 : 3;
        m_Screen->Open();
        if (c.delay > 0.0)
        {
            // For a delay of 1.2 s the screen must be hidden after 1.17 s and shown by 1.23 s. The
            // margin of 0.03 s is three frames of 0.01 s on either side.
            RunSeconds(c.delay - 0.03, 0.01);
            EXPECT_FALSE(Shown()) << c.name;
            RunSeconds(0.06, 0.01);
        }
        else
        {
            RunSeconds(0.02, 0.01);
        }
        EXPECT_TRUE(Shown()) << c.name;
        m_Screen->Close();
        // Time for the close to finish, so the next case starts from a hidden screen and its "not
        // shown yet" check means something.
        RunSeconds(1.0);
        EXPECT_FALSE(Shown()) << c.name;
    }
}

// Follows one count from start to end in small steps. At time scale 1.2, a point s seconds into
// the sequence is reached after s / 1.2 seconds of game time, and the waits below are chosen
// around those points.
TEST_F(ResultsScreenTest, TheCountRunsAtItsTimeScaleWithTheMarkOnlyAtTheEndAndTheRoutineOnce)
{
    SetRace(1);
    // Below the race's 1234, so a mark is due at the end. Without it the check that no mark shows
    // during the count would pass for the wrong reason.
    m_Entry->record1->bestScore = 1000.0f;
    std::vector<std::string> updates;
    m_Screen->Open();
    // Mode 1 with the flag clear: StartResults now.
    ASSERT_NE(nullptr, m_Screen->scoreSequence);
    EXPECT_EQ(1.2f, m_Screen->scoreSequence->get_timeScale());
    // The count starts at 0.05 / 1.2 = 0.0417 s of game time. After 0.035 s it has not begun, and
    // 0.015 s later it is running.
    RunSeconds(0.035, 0.005);
    EXPECT_EQ(0.0f, m_Screen->shownScore) << "the count starts 0.05 s of sequence time in";
    RunSeconds(0.015, 0.005);
    EXPECT_GT(m_Screen->shownScore, 0.0f);
    EXPECT_TRUE(m_Screen->countingObjectA->get_gameObject()->get_activeSelf());
    // The results routine: 0.5 s of sequence time, then its 0.1 s wait
    // before the copy into the records.
    RunSeconds(0.45, 0.005);
    // The routine starts at 0.5 / 1.2 = 0.4167 s and copies 0.1 s later, at about 0.517 s. This
    // check stands at 0.5 s, the next one at 0.59 s.
    EXPECT_EQ(0, m_Players->data->totalCountB) << "not copied 0.5 s in";
    RunSeconds(0.09, 0.005);
    EXPECT_EQ(2, m_Players->data->totalCountB) << "copied after 0.4167 + 0.1 s";
    // The count's texts: no mark while it runs.
    for (int i = 0; i < 110; ++i)
    {
        RunSeconds(0.01, 0.01);
        // Texts are collected only while the shown score is short of 1234, because the final text
        // does carry the mark and would break the check below.
        if (m_Screen->shownScore < 1234.0f)
            updates.push_back(Units(m_Screen->scoreText->get_text()));
    }
    // 1.70 s of game time in: still counting.
    EXPECT_LT(m_Screen->shownScore, 1234.0f);
    ASSERT_FALSE(updates.empty());
    for (const std::string& text : updates)
    {
        EXPECT_EQ(std::string::npos, text.find(Marker())) << "no mark during the count";
    }
    RunSeconds(0.02, 0.005);
    // The end at 1.708 s of game time is 2.05 s of sequence time: the 0.05 s before the count plus
    // 2 s of counting.
    EXPECT_EQ(1234.0f, m_Screen->shownScore) << "ends 1.708 s in";
    EXPECT_EQ(Marker() + Encoded("1,234"), Units(m_Screen->scoreText->get_text()));
    EXPECT_FALSE(m_Screen->countingObjectA->get_gameObject()->get_activeSelf());
    RunSeconds(2.0);
    // The check relies on totalCountB growing with each copy, so an unchanged 2 after two more
    // seconds means that no second copy was made.
    EXPECT_EQ(2, m_Players->data->totalCountB) << "the routine ran once";
}

// Closes at 0.6 s, halfway through the 1.2 s delay of a completed song in mode 0. The next 3 s go
// well past the point where the start, the count and the results routine would have begun.
TEST_F(ResultsScreenTest, CloseBeforeTheDelayedStartShowsAndStartsNothingLater)
{
    SetRace(0);
    RaceContext::songCompleted = true;
    m_Screen->Open();
    RunSeconds(0.6);
    m_Screen->Close();
    RunSeconds(3.0);
    EXPECT_FALSE(Shown());
    EXPECT_EQ(nullptr, m_Screen->scoreSequence);
    EXPECT_EQ(0, m_Players->data->totalCountB) << "no results routine";
    EXPECT_TRUE(Take().empty());
}

// Covers what follows the count. With no reward the progress event comes 0.1 s after the end. With
// a reward the bonus popup opens first and the event waits until it is hidden. The key depends on
// which of the two amounts are above zero.
TEST_F(ResultsScreenTest, RewardsOfferTheBonusPopupWithTheirKeyOrAnnounceAtOnce)
{
    struct Case
    {
        std::int32_t first;
        std::int32_t second;
        const char* key;
    };
    const Case cases[] = {
        {0, 0, nullptr},
        {25, 3, Kelvandor::RewardBothText},
        {25, 0, "currency_main"},
        {0, 3, "currency_second"},
    };
    for (const Case& c : cases)
    {
        // The recorded popups and the log are shared by all cases, so what the previous one left
        // is dropped first.
        m_Shows.clear();
        Take();
        SetRace(0);
        RaceContext::primaryReward = c.first;
        RaceContext::secondaryReward = c.second;
        m_Screen->Open();
        // 0.4 s, then the count ends 1.708 s later.
        // Within a frame or two of the delayed start's own timing.
        RunSeconds(0.4 + 1.68, 0.01);
        // At 2.08 s the count has not reached its end at about 2.108 s, so a popup recorded by now
        // would have come too early.
        EXPECT_TRUE(m_Shows.empty()) << c.first << " " << c.second << " " << m_Screen->shownScore;
        // Steps frame by frame up to the end of the count, so the 0.08 s and 0.12 s checks below
        // measure from that frame. The limit of ten frames lets a count that never ends fail at
        // the assertion instead of looping on.
        for (int frame = 0; frame < 10 && m_Screen->shownScore < 1234.0f; ++frame)
            RunSeconds(0.01, 0.01);
        ASSERT_EQ(1234.0f, m_Screen->shownScore) << "the count ended";
        if (c.key == nullptr)
        {
            EXPECT_TRUE(m_Shows.empty());
            RunSeconds(0.08, 0.01);
            EXPECT_TRUE(Take().empty()) << "not before 0.1 s";
            RunSeconds(0.04, 0.01);
            EXPECT_EQ(Strings{"progress()"}, Take());
        }
        else
        {
            ASSERT_EQ(1u, m_Shows.size()) << c.key;
            EXPECT_EQ(PopupType::BonusReward, m_Shows[0].type);
            EXPECT_EQ(c.key, m_Shows[0].key);
            EXPECT_EQ(c.first, m_Shows[0].first);
            EXPECT_EQ(c.second, m_Shows[0].second);
            // The screen has left its continuation on the popup. The hide below runs it and clears
            // it, which is why it is null straight afterwards.
            EXPECT_NE(nullptr, m_BonusPopup->hiddenCallback);
            RunSeconds(1.0);
            EXPECT_TRUE(Take().empty()) << "the announcement waits for the popup";
            PopupDispatcher::Hide(PopupType::BonusReward);
            EXPECT_EQ(nullptr, m_BonusPopup->hiddenCallback);
            // The 0.2 s leave room for the same 0.1 s wait that the case without rewards has.
            RunSeconds(0.2);
            EXPECT_EQ(Strings{"progress()"}, Take()) << c.key;
            // A second hide announces nothing again.
            m_BonusPopup->Hide(true, 2.0f);
            RunSeconds(0.2);
            EXPECT_TRUE(Take().empty()) << c.key;
        }
        m_Screen->Close();
        RunSeconds(1.0);
    }
}

// Runs a completed video first, then a failed and a skipped one on the same count. Mode 1 with the
// flag clear starts at once, so the count is already moving when the video button is pressed.
TEST_F(ResultsScreenTest, TheVideoOfferPausesTheCountAndEachResultPlaysItOn)
{
    SetRace(1);
    RaceContext::primaryReward = 0;
    m_Screen->Open();
    EXPECT_TRUE(VideoButton()->get_interactable()) << "a ready video";
    EXPECT_EQ(1.0f, VideoAlpha());
    RunSeconds(0.5, 0.01);
    // Read in the middle of the count. No frame runs between this and the click, so any later
    // difference would mean that the count moved while it should be paused.
    const float before = m_Screen->shownScore;

    // Result 2: the granter's popup 10, the count on one frame after it hid.
    m_Sdk.ClearCalls();
    VideoButton()->get_onClick()->Invoke();
    EXPECT_FALSE(VideoButton()->get_interactable());
    EXPECT_NEAR(0.1f, VideoAlpha(), 1e-6f);
    ASSERT_FALSE(m_Sdk.Calls().empty());
    EXPECT_EQ(0u, m_Sdk.Calls().back().rfind("show", 0)) << m_Sdk.Calls().back();
    EXPECT_TRUE(m_Screen->scoreSequence->m_IsPaused);
    // Plays the part of the ad SDK reporting the end of the video. The last argument is the
    // skipped flag: false here grants the reward, true in the loop below does not.
    OrvixEngine::Advertisements::OrvixAdsInternal::CallOrvixAdsVideoCompleted(ORVIX_STR("key"),
                                                                              false);
    RunSeconds(0.5);
    ASSERT_EQ(1u, m_Shows.size());
    EXPECT_EQ(PopupType::RewardReceived, m_Shows[0].type);
    EXPECT_EQ("currency_main", m_Shows[0].key);
    EXPECT_EQ(40, m_Shows[0].first);
    EXPECT_EQ(before, m_Screen->shownScore) << "paused while popup 10 shows";
    PopupDispatcher::Hide(PopupType::RewardReceived);
    // The hide alone does not resume the sequence. The pause is lifted by a following frame, so
    // the test first checks that it still holds and then runs a few frames.
    EXPECT_TRUE(m_Screen->scoreSequence->m_IsPaused);
    RunSeconds(0.05, 0.01);
    EXPECT_FALSE(m_Screen->scoreSequence->m_IsPaused) << "on one frame after the hide";
    EXPECT_GT(m_Screen->shownScore, before);

    // Results 0 and 1 (the mend): the count plays on at once.
    for (bool fails : {true, false})
    {
        // With shows set to false the SDK refuses to show the video, so the result is there when
        // the click returns and no completion call is needed.
        m_Sdk.shows = !fails;
        // The first click switched the button off, so it is switched on again to stand for a new
        // offer.
        VideoButton()->set_interactable(true);
        VideoButton()->get_onClick()->Invoke();
        if (!fails)
            OrvixEngine::Advertisements::OrvixAdsInternal::CallOrvixAdsVideoCompleted(
                ORVIX_STR("key"), true);
        EXPECT_FALSE(m_Screen->scoreSequence->m_IsPaused) << fails;
        EXPECT_FALSE(m_Screen->pausedForVideo) << fails;
    }
    m_Sdk.shows = true;
    EXPECT_EQ(1u, m_Shows.size()) << "no grant for a failed or skipped video";
}

// First checks where buttons 2 and 3 lead when nothing holds them, then that a busy carousel stops
// 0, 2 and 3. The first part matters for the second: it shows that the clicks would have had an
// effect.
TEST_F(ResultsScreenTest, ABusyCarouselHoldsButtonsZeroTwoAndThreeWhichElseLeadOn)
{
    // Without a busy carousel the buttons act: continue by mode (none for
    // mode 2), other page after the rig's view reset.
    struct Case
    {
        std::int32_t mode;
        std::int32_t button;
        std::int32_t state;
    };
    // A state of -1 matches none of the three ids, so the mode 2 case expects no count to change
    // at all.
    const Case cases[] = {{0, 2, 1}, {1, 2, 11}, {2, 2, -1}, {0, 3, 17}, {1, 3, 17}};
    std::vector<std::int32_t> resets;
    RecordingRig::s_ResetAtEntries = &resets;
    // The other-page state is the one to watch, as the question is whether the rig was reset
    // before or after that state was entered.
    RecordingRig::s_Watched = ScriptCast<CountingState>(m_Flow->FindState(17));
    auto* rig = Keep(Make("Rig", nullptr, false))->AddComponent<RecordingRig>();
    Kelvandor::RaceCameraRig::instance = rig;
    for (const Case& c : cases)
    {
        SetRace(c.mode);
        m_Screen->Open();
        // The counts grow from case to case, so each case compares with its own starting values.
        // Exactly one count may rise by one, and the other two must stay.
        const std::int32_t before[] = {Entered(1), Entered(11), Entered(17)};
        m_Screen->actionButtons->At(c.button)->get_onClick()->Invoke();
        const std::int32_t after[] = {Entered(1), Entered(11), Entered(17)};
        const std::int32_t ids[] = {1, 11, 17};
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(before[i] + (ids[i] == c.state ? 1 : 0), after[i])
                << c.mode << " " << c.button << " " << ids[i];
        }
        m_Screen->Close();
        RunSeconds(0.5);
    }
    // The other page resets the rig's view before it switches.
    EXPECT_EQ((std::vector<std::int32_t>{0, 1}), resets);

    // A spinning item holds buttons 0, 2 and 3.
    auto* carousel =
        Keep(Make("Carousel", nullptr, false))->AddComponent<Kelvandor::ItemCarousel>();
    carousel->busy = true;
    Kelvandor::ItemCarousel::instance = carousel;
    SetRace(0);
    m_Screen->Open();
    m_Sdk.ClearCalls();
    // State 11 is left out, because the screen is open in mode 0, where continue leads to state 1.
    const std::int32_t before[] = {Entered(1), Entered(17)};
    for (std::int32_t button : {0, 2, 3})
        m_Screen->actionButtons->At(button)->get_onClick()->Invoke();
    EXPECT_TRUE(m_Sdk.Calls().empty()) << "no video asked for";
    // The click was dropped before the offer began: a real offer would have switched the button
    // off, as the video test shows.
    EXPECT_TRUE(VideoButton()->get_interactable());
    EXPECT_EQ(before[0], Entered(1));
    EXPECT_EQ(before[1], Entered(17));
    EXPECT_EQ(2u, resets.size()) << "no view reset either";
    // TearDown does not clear these two instances, so the test does it itself. A carousel left
    // busy would hold the buttons in later tests.
    Kelvandor::ItemCarousel::instance = nullptr;
    Kelvandor::RaceCameraRig::instance = nullptr;
    m_Screen->Close();
}

// The caption is removed after the screen was wired and activated, so the error has to come from
// Open itself. The test then makes sure that the failed Open scheduled nothing.
TEST_F(ResultsScreenTest, AMissingTextIsAScriptErrorAtOpenAndStartsNothing)
{
    SetRace(0);
    m_Screen->caption3 = nullptr;
    try
    {
        m_Screen->Open();
        ADD_FAILURE() << "a missing caption is refused";
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        // ScriptCatch gives null if the wrapped exception is of another type, so this also checks
        // that the error is the script's null reference.
        EXPECT_NE(nullptr, ScriptCatch<System::NullReferenceException>(wrapper));
    }
    // Far beyond the 0.4 s delay that mode 0 would have had, so a start scheduled before the error
    // would have shown the screen by now.
    RunSeconds(2.0);
    EXPECT_FALSE(Shown());
    EXPECT_EQ(nullptr, m_Screen->scoreSequence);
}
} // namespace ResultsScreenTests
