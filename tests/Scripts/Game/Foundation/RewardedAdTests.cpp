/*
 * Drives the rewarded video controller against a recording ad SDK and checks what the player is
 * paid and which events go out. A test calls Show with a reward list, plays the engine's
 * completion or hide callback by hand, and lets some time run before it reads the currency counts.
 * The three event recorders write into one shared log, which Take reads and empties, so an
 * expectation covers just the events since the last Take. The SDK pointer and the pending show are
 * global state, so the fixture sets them up and clears them around each test.
 */
#include "Scripts/Game/Boot/RewardedAdController.h"

#include "Platform/AdSDK/AdSdk.h"
#include "Scripts/Game/Boot/AdvertisingSdk.h"
#include "Scripts/Game/Foundation/EconomyConstants.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/Foundation/Records/RewardRecords.h"
#include "Scripts/OrvixEngine/Advertisements/OrvixAdsInternal.h"
#include "tests/Classes/Ads/RecordingAdSdk.h"
#include "tests/Scripts/Game/Foundation/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace KelvandorTests
{
namespace
{
using Kelvandor::EconomyConstants;
using Kelvandor::EventMessenger;
using Kelvandor::RewardedAdController;
using Kelvandor::RewardEntry;
using Kelvandor::RewardList;
using OrvixEngine::Advertisements::OrvixAdsInternal;
using Strings = std::vector<std::string>;

RewardList* Rewards(std::vector<std::tuple<System::String*, std::int32_t, float>> items)
{
    auto* list = ScriptNew<RewardList>();
    for (const auto& [id, amount, interval] : items)
    {
        auto* entry = ScriptNew<RewardEntry>();
        entry->sourceLabel = ORVIX_STR("video");
        entry->id = id;
        entry->amount = amount;
        entry->intervalMinutes = interval;
        list->Add(entry);
    }
    return list;
}

class RewardedAdTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        SetAdSdk(&m_Sdk);
        Kelvandor::AdvertisingSdk::pendingShow = nullptr;
        m_Player = m_Scene->AddComponent<Kelvandor::PlayerStore>();
        m_Scene->AddComponent<Kelvandor::ProgressManager>();
        m_Scene->AddComponent<Kelvandor::RewardGranter>();
        m_Controller = m_Scene->AddComponent<RewardedAdController>();
        ASSERT_NE(nullptr, m_Controller);
        m_Log = Root(ScriptNew<CallLog>());
        EventMessenger<>::AddListener(Kelvandor::EventNames::RewardedVideoStarting(),
                                      NewRecorder("starting", m_Log)->Callback<>());
        EventMessenger<>::AddListener(Kelvandor::EventNames::CurrencyBRewarded(),
                                      NewRecorder("gift", m_Log)->Callback<>());
        EventMessenger<std::int32_t>::AddListener(
            Kelvandor::EventNames::RewardedVideoClosed(),
            NewRecorder("closed", m_Log)->Callback<std::int32_t>());
    }
    void TearDown() override
    {
        Kelvandor::AdvertisingSdk::pendingShow = nullptr;
        // The SDK object is a member of the fixture, so the global pointer has to be dropped
        // before the fixture is destroyed.
        SetAdSdk(nullptr);
        StoreTest::TearDown();
    }
    Strings Take()
    {
        Strings texts = Texts(m_Log);
        m_Log->Clear();
        return texts;
    }
    std::int32_t Main() const { return m_Player->data->mainCurrencyCount; }
    std::int32_t Second() const { return m_Player->data->secondCurrencyCount; }
    // The engine's completion event, as the shell hands it to scripts.
    static void Complete(bool skipped)
    {
        OrvixAdsInternal::CallOrvixAdsVideoCompleted(ORVIX_STR("key"), skipped);
    }

    RecordingAdSdk m_Sdk;
    Kelvandor::PlayerStore* m_Player = nullptr;
    RewardedAdController* m_Controller = nullptr;
    CallLog* m_Log = nullptr;
};

TEST_F(RewardedAdTest, AFinishedVideoGrantsOnceAndClosesWithTwo)
{
    EXPECT_TRUE(RewardedAdController::IsReady());
    m_Controller->Show(Rewards({{EconomyConstants::CurrencyAId(), 40, 0.0f}}), false, nullptr);
    // rfind with position 0 matches only at the start, so this asks that the last SDK call begins
    // with "show", whatever arguments follow it.
    EXPECT_EQ(m_Sdk.Calls().back().rfind("show", 0), 0u) << m_Sdk.Calls().back();
    EXPECT_EQ(Take(), Strings{"starting()"});
    Complete(false);
    RunSeconds(0.1);
    EXPECT_EQ(Main(), 40);
    EXPECT_EQ(Take(), Strings{"closed(2)"});
    // The hide after the completion is no second result; a repeated
    // finished result grants nothing but still closes.
    OrvixAdsInternal::CallOrvixAdsHide();
    EXPECT_TRUE(Take().empty());
    // The 40 were paid by the first result, so the count stays at 40 and does not become 80.
    m_Controller->OnShowResult(2);
    RunSeconds(0.1);
    EXPECT_EQ(Main(), 40);
    EXPECT_EQ(Take(), Strings{"closed(2)"});
}

TEST_F(RewardedAdTest, OnlyATimedSecondCurrencyItemTellsTheGiftCountdown)
{
    struct Case
    {
        float interval;
        Strings events;
    };
    // Both rounds run on the same player, so the amounts add up: 3 + 3 gives the 6 checked at the
    // end. The interval changes the events but not the payment.
    for (const Case& c : {Case{0.0f, {"closed(2)"}}, Case{30.0f, {"gift()", "closed(2)"}}})
    {
        m_Controller->Show(Rewards({{EconomyConstants::CurrencyBId(), 3, c.interval}}), false,
                           nullptr);
        // Drops "starting()", so that the comparison below sees only what the completion causes.
        Take();
        Complete(false);
        RunSeconds(0.1);
        EXPECT_EQ(Take(), c.events) << c.interval;
    }
    EXPECT_EQ(Second(), 6);
}

TEST_F(RewardedAdTest, NoRewardListStillRunsTheGrantAndCloses)
{
    m_Controller->Show(nullptr, false, nullptr);
    Take();
    Complete(false);
    RunSeconds(0.1);
    EXPECT_EQ(Take(), Strings{"closed(2)"});
    EXPECT_EQ(Main(), 0);
}

TEST_F(RewardedAdTest, AFailedOrSkippedVideoGrantsNothingAndClosesWithItsResult)
{
    // The SDK now refuses to show, and Show itself reports result 0 without waiting for an engine
    // callback.
    m_Sdk.shows = false;
    m_Controller->Show(Rewards({{EconomyConstants::CurrencyAId(), 40, 0.0f}}), false, nullptr);
    EXPECT_EQ(Take(), (Strings{"starting()", "closed(0)"}));
    m_Sdk.shows = true;
    m_Controller->Show(Rewards({{EconomyConstants::CurrencyAId(), 40, 0.0f}}), false, nullptr);
    Complete(true);
    EXPECT_EQ(Take(), (Strings{"starting()", "closed(1)"}));
    // A hide without a completion is a skip.
    m_Controller->Show(Rewards({{EconomyConstants::CurrencyAId(), 40, 0.0f}}), false, nullptr);
    OrvixAdsInternal::CallOrvixAdsHide();
    EXPECT_EQ(Take(), (Strings{"starting()", "closed(1)"}));
    // Lets time run so that a late grant would show up: three shows of 40 must still leave the
    // count at 0.
    RunSeconds(0.1);
    EXPECT_EQ(Main(), 0);
    // Results outside 0..2 do nothing at all.
    m_Controller->OnShowResult(3);
    EXPECT_TRUE(Take().empty());
}

TEST_F(RewardedAdTest, AShowWhileOneWaitsPaysTheNewerRewardsOnce)
{
    m_Controller->Show(Rewards({{EconomyConstants::CurrencyAId(), 40, 0.0f}}), false, nullptr);
    // The second Show replaces the waiting rewards and does not add to them, so the payment is 70,
    // not 40 or 110. Both shows announce a start, but only one closing follows.
    m_Controller->Show(Rewards({{EconomyConstants::CurrencyAId(), 70, 0.0f}}), false, nullptr);
    EXPECT_EQ(Take(), (Strings{"starting()", "starting()"}));
    Complete(false);
    OrvixAdsInternal::CallOrvixAdsHide();
    RunSeconds(0.1);
    EXPECT_EQ(Main(), 70);
    EXPECT_EQ(Take(), Strings{"closed(2)"});
}

TEST_F(RewardedAdTest, WithThisPlatformsSdkNothingIsReadyAndAShowClosesWithZero)
{
    // Without the recording SDK, Show ends within the same call, so no completion or hide is
    // played here.
    SetAdSdk(nullptr);
    EXPECT_FALSE(RewardedAdController::IsReady());
    m_Controller->Show(Rewards({{EconomyConstants::CurrencyAId(), 40, 0.0f}}), false, nullptr);
    EXPECT_EQ(Take(), (Strings{"starting()", "closed(0)"}));
}
} // namespace
} // namespace KelvandorTests
