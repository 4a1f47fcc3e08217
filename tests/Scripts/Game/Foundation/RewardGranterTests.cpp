/*
 * Checks how a reward list is paid out and how the gift countdown runs. A grant adds the currency
 * amounts to the player store, shows one popup with the sums, and starts its follow-up routine
 * once that popup has closed; without currency items the follow-up starts straight away. The popup
 * is replaced by a dispatcher row that only records what it was asked to show. The countdown tests
 * build on the same fixture, adding a tuning table and a widget, and move the stored due time to
 * switch the widget between counting and ready.
 */
#include "Scripts/Game/Race/RewardGranter.h"

#include "Scripts/Game/Foundation/EconomyConstants.h"
#include "Scripts/Game/Foundation/GameClock.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/Foundation/Records/RewardRecords.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/StoredTimestamp.h"
#include "Scripts/Game/Race/Tables/RaceTuningTable.h"
#include "Scripts/Game/Screens/PanelBase.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/Game/Screens/VideoOfferWidget.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"
#include "tests/Scripts/Game/Foundation/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace KelvandorTests
{
namespace
{
using Kelvandor::EconomyConstants;
using Kelvandor::PopupDispatcher;
using Kelvandor::PopupRow;
using Kelvandor::PopupType;
using Kelvandor::ProgressManager;
using Kelvandor::RaceContext;
using Kelvandor::RewardEntry;
using Kelvandor::RewardGranter;
using Kelvandor::RewardList;
using Kelvandor::ScreenBase;

// The popup row's lambdas capture nothing, so they reach the running test through these two
// pointers. They are valid only between SetUp and TearDown; s_Shown points into the fixture
// object, which gtest destroys after each test.
ScreenBase* s_Result = nullptr;
std::vector<std::string>* s_Shown = nullptr;

// The interval is in minutes and matters only to the gift entry, so plain rewards leave it at 0.
RewardEntry* Entry(System::String* id, std::int32_t amount, float interval = 0.0f)
{
    auto* entry = ScriptNew<RewardEntry>();
    entry->sourceLabel = ORVIX_STR("test");
    entry->id = id;
    entry->amount = amount;
    entry->intervalMinutes = interval;
    return entry;
}

class RewardGranterTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        m_Player = m_Scene->AddComponent<Kelvandor::PlayerStore>();
        m_Manager = m_Scene->AddComponent<ProgressManager>();
        m_Granter = m_Scene->AddComponent<RewardGranter>();
        ASSERT_NE(nullptr, m_Granter);
        m_Shown.clear();
        s_Shown = &m_Shown;
        s_Result = Keep(Make("Result", nullptr, false))->AddComponent<ScreenBase>();
        PopupRow row;
        row.type = PopupType::RewardReceived;
        // The dispatcher gets its screen from here, so s_Result is filled before the row is
        // registered.
        row.instance = [] { return s_Result; };
        row.showResult =
            [](ScreenBase*, System::String* text, std::int32_t first, std::int32_t second)
        {
            // One line per popup, as text, main amount and second amount, for example
            // "currency_main 50 0".
            s_Shown->push_back(ScriptStringToUTF8(text) + " " + std::to_string(first) + " " +
                               std::to_string(second));
        };
        row.hide = [](ScreenBase*) {};
        ASSERT_TRUE(PopupDispatcher::RegisterRow(row));
    }
    void TearDown() override
    {
        // The row is removed before the pointers are cleared, so that the dispatcher no longer
        // holds lambdas that would use them as null.
        PopupDispatcher::UnregisterRow(PopupType::RewardReceived);
        s_Result = nullptr;
        s_Shown = nullptr;
        // Set by the countdown fixture, but reset here so that no later test starts with boot
        // marked as done.
        RaceContext::bootDone = false;
        StoreTest::TearDown();
    }

    // The main copy grows by 7 when the follow-up runs.
    System::Collections::IEnumerator* FollowUp()
    {
        // A routine's enumerator is used up by running it, so every call makes a new one.
        return ScriptAs<System::Collections::IEnumerator>(m_Manager->AddMainCurrencyRoutine(7));
    }
    // Starts the grant and runs it for a moment. If a popup is shown, the grant is still waiting
    // when this returns, and the follow-up has not run until ClosePopup is called.
    void Grant(RewardList* items, bool doubled, System::Collections::IEnumerator* followUp)
    {
        m_Granter->StartCoroutine(ScriptAs<System::Collections::IEnumerator>(
            m_Granter->GrantRoutine(items, doubled, followUp, 0.0f)));
        RunSeconds(0.1);
    }
    void ClosePopup()
    {
        // A fatal assertion leaves only this helper, not the calling test, but it does keep the
        // null callback from being invoked.
        ASSERT_NE(nullptr, s_Result->hiddenCallback);
        s_Result->hiddenCallback->Invoke(false);
        // The callback must be gone after one use, otherwise a second closing could resume the
        // same grant again.
        EXPECT_EQ(nullptr, s_Result->hiddenCallback);
        // Gives the waiting routine time to notice the closing and run its follow-up.
        RunSeconds(0.04);
    }
    std::int32_t Main() const { return m_Player->data->mainCurrencyCount; }
    std::int32_t Second() const { return m_Player->data->secondCurrencyCount; }

    Kelvandor::PlayerStore* m_Player = nullptr;
    ProgressManager* m_Manager = nullptr;
    RewardGranter* m_Granter = nullptr;
    std::vector<std::string> m_Shown;
};

// The second pass uses the very same list object. The balance goes 50, then 57 after the
// follow-up, then 64: the second call adds only 7, shows no popup and so needs no closing.
TEST_F(RewardGranterTest, TheSameListTwiceGrantsOnceAndTheSecondRunsOnlyItsFollowUp)
{
    auto* items = ScriptNew<RewardList>();
    items->Add(Entry(EconomyConstants::CurrencyAId(), 50));
    Grant(items, false, FollowUp());
    EXPECT_EQ(Main(), 50);
    EXPECT_EQ(m_Shown, std::vector<std::string>{"currency_main 50 0"});
    ClosePopup();
    EXPECT_EQ(Main(), 57);
    Grant(items, false, FollowUp());
    EXPECT_EQ(Main(), 64);
    EXPECT_EQ(m_Shown.size(), 1u);
}

TEST_F(RewardGranterTest, ADoubledGrantPaysAndShowsDoubledCopiesAndLeavesTheItems)
{
    auto* items = ScriptNew<RewardList>();
    items->Add(Entry(EconomyConstants::CurrencyAId(), 50));
    items->Add(Entry(EconomyConstants::CurrencyBId(), 3));
    Grant(items, true, nullptr);
    EXPECT_EQ(Main(), 100);
    EXPECT_EQ(Second(), 6);
    EXPECT_EQ(m_Shown, std::vector<std::string>{std::string(Kelvandor::RewardBothText) + " 100 6"});
    // The doubling must work on copies. If it changed the entries themselves, the caller's list
    // would hold 100 and 6 afterwards.
    EXPECT_EQ(items->get_Item(0)->amount, 50);
    EXPECT_EQ(items->get_Item(1)->amount, 3);
}

// Amounts are summed per currency, 20 + 30 = 50 and 2 + 4 = 6, and the item with another id counts
// towards neither sum nor changes the text. With one currency the text names that currency;
// RewardBothText appears when both are present.
TEST_F(RewardGranterTest, ThePopupShowsEachCurrencysSum)
{
    struct Case
    {
        std::vector<std::pair<System::String*, std::int32_t>> items;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {{{EconomyConstants::CurrencyAId(), 20}, {EconomyConstants::CurrencyAId(), 30}},
         "currency_main 50 0"},
        {{{EconomyConstants::CurrencyBId(), 2},
          {ORVIX_STR("other"), 9},
          {EconomyConstants::CurrencyBId(), 4}},
         "currency_second 0 6"},
    };
    for (const Case& c : cases)
    {
        m_Shown.clear();
        // Each case needs a new list, since a list that was already granted pays nothing and shows
        // nothing.
        auto* items = ScriptNew<RewardList>();
        for (const auto& [id, amount] : c.items)
            items->Add(Entry(id, amount));
        Grant(items, false, nullptr);
        EXPECT_EQ(m_Shown, std::vector<std::string>{c.shown});
    }
    // The player store is not reset between the cases, so these are the totals over both of them.
    EXPECT_EQ(Main(), 50);
    EXPECT_EQ(Second(), 6);
}

// With no popup there is nothing to wait for, so the follow-up's 7 arrives without ClosePopup, and
// a second 7 after the empty list makes 14.
TEST_F(RewardGranterTest, AListWithoutCurrencyItemsShowsNoPopupAndRunsItsFollowUpAtOnce)
{
    auto* items = ScriptNew<RewardList>();
    items->Add(Entry(ORVIX_STR("other"), 5));
    Grant(items, false, FollowUp());
    EXPECT_TRUE(m_Shown.empty());
    EXPECT_EQ(Main(), 7);
    // An empty list as well.
    Grant(ScriptNew<RewardList>(), false, FollowUp());
    EXPECT_EQ(Main(), 14);
}

class GiftCountdownTest : public RewardGranterTest
{
protected:
    void SetUp() override
    {
        // The base SetUp comes first because m_Granter is created there. Initialise is left to the
        // tests, so that one of them can put in another tuning table before the granter reads it.
        RewardGranterTest::SetUp();
        m_Boot->dataTable2 = ScriptNew<Kelvandor::RaceTuningTable>();
        m_Boot->dataTable2->rewardEntries = ScriptNew<RewardList>();
        m_Boot->dataTable2->rewardEntries->Add(Entry(EconomyConstants::CurrencyBId(), 25, 90.0f));
        OrvixEngine::GameObject* panel = Keep(Make("Gift"));
        m_Widget = panel->AddComponent<Kelvandor::VideoOfferWidget>();
        m_Widget->isOpen = true;
        m_Widget->availableObject = Keep(Make("Ready"));
        m_Widget->countdownText = Keep(Make("Countdown"))->AddComponent<OrvixEngine::UI::Text>();
        // The object to show or hide is the text component itself, so its visibility is read
        // through its game object.
        m_Widget->countdownObject = m_Widget->countdownText;
        m_Granter->giftPanel = m_Widget;
        RaceContext::bootDone = true;
    }
    std::string Countdown() const { return Text(m_Widget->countdownText->get_text()); }

    Kelvandor::VideoOfferWidget* m_Widget = nullptr;
};

// Runs against the real tuning file, not a fixture. The amounts and the interval only have to be
// positive, so they can be retuned without touching this test, but the gift must stay in the
// second currency.
TEST_F(GiftCountdownTest, TheShippedTuningHoldsTheGiftAndTheThreeOffers)
{
    std::ifstream file(std::string(ORVIX_GAME_TABLES_DIR) + "/RaceTuning.json", std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    m_Boot->dataTable2 = ReadTable<Kelvandor::RaceTuningTable>(text.str());
    m_Granter->Initialise();
    ASSERT_NE(nullptr, m_Granter->giftEntry);
    EXPECT_EQ(Text(m_Granter->giftEntry->id), Text(EconomyConstants::CurrencyBId()));
    EXPECT_GT(m_Granter->giftEntry->amount, 0);
    EXPECT_GT(m_Granter->giftIntervalMinutes, 0.0f);
    for (RewardEntry* offer :
         {m_Granter->GetRewardEntry2(), m_Granter->GetRewardEntry3(), m_Granter->GetRewardEntry4()})
    {
        ASSERT_NE(nullptr, offer);
        EXPECT_GT(offer->amount, 0) << Text(offer->id);
    }
    EXPECT_GT(m_Boot->dataTable2->continuePriceBase, 0.0f);
}

// Moves the due time through four situations: more than a day ahead, just passed, moved ahead
// again while stopped, and restarted.
TEST_F(GiftCountdownTest, TheCountdownShowsHoursWithoutDaysAndTurnsReadyWhenDue)
{
    m_Granter->Initialise();
    EXPECT_FLOAT_EQ(m_Granter->giftIntervalMinutes, 90.0f);
    EXPECT_EQ(m_Granter->giftEntry->amount, 25);
    // 25 hours and 3.5 minutes are 1 day, 01:03:30. The day is dropped from the display, and the
    // spare 30 seconds keep the minutes at 03 while the test runs.
    m_Granter->nextGiftTime->value =
        Kelvandor::GameClock::Now().Add(System::TimeSpan::FromMinutes(25 * 60 + 3.5));
    RunSeconds(0.6);
    EXPECT_EQ(Countdown().substr(0, 6), "01:03:") << Countdown();
    EXPECT_FALSE(m_Widget->availableObject->get_activeSelf());
    EXPECT_TRUE(m_Widget->countdownObject->get_gameObject()->get_activeSelf());
    EXPECT_TRUE(m_Granter->countdownShown);

    m_Granter->nextGiftTime->value =
        Kelvandor::GameClock::Now().Add(System::TimeSpan::FromSeconds(-1.0));
    RunSeconds(0.6);
    EXPECT_TRUE(m_Widget->availableObject->get_activeSelf());
    EXPECT_FALSE(m_Widget->countdownObject->get_gameObject()->get_activeSelf());
    // Reaching the due time also ends the countdown, not just its display.
    EXPECT_FALSE(m_Granter->countdownShown);
    // Stopped: a later due time is not shown until the countdown restarts.
    m_Granter->nextGiftTime->value =
        Kelvandor::GameClock::Now().Add(System::TimeSpan::FromMinutes(10.0));
    // This is longer than the 0.6 seconds that were enough for a running countdown to update the
    // widget, so an unchanged widget shows that it has stopped.
    RunSeconds(1.1);
    EXPECT_TRUE(m_Widget->availableObject->get_activeSelf());
    // Restarting sets a new due time from the 90-minute interval, replacing the 10 minutes stored
    // above.
    m_Granter->StartGiftCountdown();
    RunSeconds(0.6);
    EXPECT_FALSE(m_Widget->availableObject->get_activeSelf());
    // 90 minutes from now, less the moment the check came after.
    EXPECT_TRUE(Countdown().rfind("01:29:", 0) == 0 || Countdown() == "01:30:00") << Countdown();
}
} // namespace
} // namespace KelvandorTests
