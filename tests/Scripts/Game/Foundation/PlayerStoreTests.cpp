// The player store over the fixture reward configuration: the first start's
// claims, broadcasts and golden text, repeated starts, saved texts of an
// earlier layout and corrupt ones, and the tier rules of mode-one unlocks
// with the tier popup routine's waits under the stepped clock.
#include "Scripts/Game/Foundation/PlayerStore.h"

#include "Platform/ScriptRuntime/BaseLibrary/DateTime.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/StoreText.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Screens/PanelBase.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/Game/Screens/Popups/RankUpPopup.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"
#include "tests/Scripts/Game/Foundation/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace KelvandorTests;
using Kelvandor::EventMessenger;
using Kelvandor::PlayerStore;
using Kelvandor::PlayerTier;
using Kelvandor::RaceContext;

class PlayerStoreTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // The store needs the scene object that the base SetUp makes. The listeners are added
        // before a test sends the boot broadcast, so they hear what the first start sends.
        m_Store = m_Scene->AddComponent<PlayerStore>();
        ASSERT_NE(nullptr, m_Store);
        m_Log = Root(ScriptNew<CallLog>());
        EventMessenger<System::String*>::AddListener(
            Kelvandor::EventNames::CurrencyChanged(),
            NewRecorder("currency", m_Log)->Callback<System::String*>());
        EventMessenger<>::AddListener(Kelvandor::EventNames::PlayerStoreReady(),
                                      NewRecorder("ready", m_Log)->Callback<>());
    }

    std::string SavedText() const
    {
        // A missing save turns into "(none)", which gives a readable mismatch in the comparisons
        // instead of an empty optional.
        return Stored(PlayerStore::PlayerStoreKey()).value_or("(none)");
    }
    // Keeps the order of the claims list, so the tests check the order in which rewards were
    // claimed as well as which ones.
    std::vector<std::string> ClaimIds() const
    {
        std::vector<std::string> ids;
        for (Kelvandor::ClaimRecord* claim : *m_Store->data->claims)
            ids.push_back(Text(claim->id));
        return ids;
    }
    // Goes through the event rather than a direct call, so the store's own listener is part of
    // what is tested.
    static void ModeOneUnlock(std::int32_t number)
    {
        EventMessenger<std::int32_t>::Broadcast(Kelvandor::EventNames::LevelUnlockedEvent(), number,
                                                Kelvandor::BroadcastMode::ListenerOptional);
    }

    PlayerStore* m_Store = nullptr;
    CallLog* m_Log = nullptr;
};

TEST_F(PlayerStoreTest,
       AFirstStartClaimsEveryRewardOnceAnnouncesBothCurrenciesAndWritesTheGoldenText)
{
    // The instance is already set here, before the boot broadcast; only the loading and claiming
    // waits for that.
    EXPECT_EQ(m_Store, PlayerStore::Instance);
    BroadcastBootFinished();
    // "welcome" is also a conditional reward: one claim.
    EXPECT_EQ(
        (std::vector<std::string>{"welcome", "notice_once", "version_2", "daily_reward", "cond_a"}),
        ClaimIds());
    // The order counts: both currencies are announced before the store says it is ready, so a
    // listener of the ready event finds them already sent.
    EXPECT_EQ((std::vector<std::string>{"currency(currency_main)", "currency(currency_second)",
                                        "ready()"}),
              Texts(m_Log));
    EXPECT_EQ(StoreFixture("player_first_start.json"), SavedText());
    // A claim made at the start carries the smallest date there is, and its text must parse back
    // to that same value.
    EXPECT_EQ(System::DateTime::MinValue,
              System::DateTime::Parse(m_Store->data->claims->get_Item(0)->claimedOn));

    BroadcastBootFinished();
    EXPECT_EQ(5u, ClaimIds().size()) << "a second start adds none";
    // The text is compared whole, so a second start may neither add a claim nor change a value
    // that the first one saved.
    EXPECT_EQ(StoreFixture("player_first_start.json"), SavedText());
}

TEST_F(PlayerStoreTest, AnEarlierLayoutKeepsItsValuesAndClaimsAndGainsTheMissingOnes)
{
    // The text has to be in place before the boot broadcast, since that is when the store reads
    // it.
    Store(PlayerStore::PlayerStoreKey(), StoreFixture("player_earlier_layout.json"));
    BroadcastBootFinished();
    Kelvandor::PlayerRecord* record = m_Store->data;
    EXPECT_FALSE(record->welcomeFlag);
    // A new record has its sound on, so false can only have come from the saved text.
    EXPECT_FALSE(record->soundOn);
    EXPECT_EQ(250, record->mainCurrencyCount);
    EXPECT_EQ(PlayerTier::Tier2, record->tier);
    EXPECT_EQ(0, record->bestCountB) << "a key the earlier layout lacks";
    // The collection's statistics came later still.
    EXPECT_EQ(0.0f, record->counterStat);
    EXPECT_EQ(0.0f, record->stat1);
    EXPECT_EQ(0.0f, record->stat2);
    EXPECT_EQ(0, record->stat3);
    // The saved claims and the added ones together make five, as on a first start. The first keeps
    // its saved date, while the second shows the smallest date, which a claim gets when a start
    // adds it.
    ASSERT_EQ(5u, ClaimIds().size());
    EXPECT_EQ("03/14/2025 09:26:53", Text(record->claims->get_Item(0)->claimedOn));
    EXPECT_EQ("01/01/0001 00:00:00", Text(record->claims->get_Item(1)->claimedOn));
}

TEST_F(PlayerStoreTest, ACorruptOrNullTextIsKeptAsideReportedAndTheStoreRunsOn)
{
    for (const char* fixture : {"corrupt.json", "null.json"})
    {
        // The first round leaves both a good save and a kept corrupt text behind; either could
        // make the second round pass or fail for the wrong reason.
        m_Prefs.values.clear();
        m_Log->Clear();
        const std::string bad = StoreFixture(fixture);
        Store(PlayerStore::PlayerStoreKey(), bad);
        ReportCapture capture;
        BroadcastBootFinished();
        // The unreadable text moves unchanged to its own key. The usual key is free for the new
        // save, which must equal that of a first start.
        EXPECT_EQ(bad, Stored(Kelvandor::StoreText::CorruptKey(PlayerStore::PlayerStoreKey())))
            << fixture;
        EXPECT_EQ(1, capture.CountContaining("Player store")) << fixture;
        EXPECT_EQ(StoreFixture("player_first_start.json"), SavedText()) << fixture;
        // Two currencies and one ready: the whole first start ran, not only the part that writes
        // the text.
        EXPECT_EQ(3, m_Log->get_Count()) << fixture;
    }
}

TEST_F(PlayerStoreTest, ModeOneUnlocksSetTheFirstUnlockFlagOrTheTierAndAlwaysSave)
{
    const struct
    {
        // The unlock number decides the outcome. 2, 4, 6 and 8 set tiers 1 to 4 and start the
        // popup routine, 1 only sets the first-unlock flag, and 3 changes neither. The tier is set
        // outright, so it can also go down, as the last row shows.
        std::int32_t number;
        PlayerTier tierBefore;
        PlayerTier tierAfter;
        bool firstUnlockSeen;
        bool routine;
    } cases[] = {
        {1, PlayerTier::Tier0, PlayerTier::Tier0, true, false},
        {3, PlayerTier::Tier2, PlayerTier::Tier2, false, false},
        {2, PlayerTier::Tier0, PlayerTier::Tier1, false, true},
        {4, PlayerTier::Tier0, PlayerTier::Tier2, false, true},
        {6, PlayerTier::Tier0, PlayerTier::Tier3, false, true},
        {8, PlayerTier::Tier0, PlayerTier::Tier4, false, true},
        // As the rules stand: a later unlock of track 2 sets tier 1 again.
        {2, PlayerTier::Tier4, PlayerTier::Tier1, false, true},
    };
    BroadcastBootFinished();
    for (const auto& row : cases)
    {
        m_Store->data->tier = row.tierBefore;
        // The flag, the tier and the routine are reset for each row; otherwise a routine started
        // by one row would still be there when the next expects none.
        m_Store->data->firstUnlockSeen = false;
        m_Store->tierRoutine = nullptr;
        // With the saved values gone, finding the key afterwards proves that this very unlock
        // saved. That includes number 3, which changes neither flag nor tier.
        m_Prefs.values.clear();
        ModeOneUnlock(row.number);
        EXPECT_EQ(row.tierAfter, m_Store->data->tier) << row.number;
        EXPECT_EQ(row.firstUnlockSeen, m_Store->data->firstUnlockSeen) << row.number;
        EXPECT_EQ(row.routine, m_Store->tierRoutine != nullptr) << row.number;
        EXPECT_TRUE(Stored(PlayerStore::PlayerStoreKey()).has_value()) << row.number;
    }
}

TEST_F(PlayerStoreTest, TheTierPopupShowsAfterTheFirstWaitAndHidesAfterTheSecond)
{
    const struct
    {
        // The two waits follow one another, so hide counts from the moment of showing: without
        // boost the popup shows at 2 s and hides at 6.5 s, with boost at 0.5 s and 2.5 s.
        bool boost;
        double show;
        double hide;
    } cases[] = {{false, 2.0, 4.5}, {true, 0.5, 2.0}};
    // The game's rank-up popup (4) through its own row: a root, its rank line
    // and one badge per tier.
    OrvixEngine::GameObject* owner = Keep(Make("RankUp", nullptr, false));
    owner->AddComponent<OrvixEngine::RectTransform>();
    OrvixEngine::GameObject* root = Make("Root", owner->get_transform());
    root->AddComponent<OrvixEngine::RectTransform>();
    OrvixEngine::GameObject* content = Make("Content", root->get_transform());
    content->AddComponent<OrvixEngine::RectTransform>();
    auto* popup = owner->AddComponent<Kelvandor::RankUpPopup>();
    popup->rootObject = root;
    popup->contentObject = content;
    popup->rankLabel = Make("Label", content->get_transform())->AddComponent<OrvixEngine::UI::Text>();
    // Five places for Tier0 to Tier4.
    popup->rankBadges = ScriptArrayNew<OrvixEngine::Transform*>(5);
    for (std::int32_t i = 0; i < 5; ++i)
        popup->rankBadges->At(i) = Make("Badge", content->get_transform())->get_transform();
    // The owner was made inactive and is switched on only now, when the popup's fields are filled,
    // so it does not start with them empty.
    owner->SetActive(true);
    // The row has to be registered before the routine asks for the popup, since the dispatcher
    // finds popups through their rows.
    Kelvandor::RankUpPopup::RegisterPopupRow();
    BroadcastBootFinished();
    for (const auto& row : cases)
    {
        // Set before the unlock, because the routine started by it takes its shorter waits when
        // this flag is on.
        RaceContext::shieldActive = row.boost;
        ModeOneUnlock(8);
        Kelvandor::TierPopupRoutine* routine = m_Store->tierRoutine;
        ASSERT_NE(nullptr, routine);
        // Emptied in each round, so a rank found later was written by this round's popup and not
        // left over from the one before.
        popup->rankLabel->set_text(System::String::get_Empty());
        // Each wait is checked 0.1 s before and 0.1 s after its end. Without boost the checks fall
        // at 1.9, 2.1, 6.4 and 6.6 s, around the show at 2 s and the hide at 6.5 s.
        RunSeconds(row.show - 0.1);
        EXPECT_EQ(0, routine->reachedStep) << row.boost;
        EXPECT_EQ("", ScriptStringToUTF8(popup->rankLabel->get_text())) << row.boost;
        RunSeconds(0.2);
        EXPECT_EQ(1, routine->reachedStep) << row.boost;
        // The popup showed the player's rank.
        EXPECT_NE("", ScriptStringToUTF8(popup->rankLabel->get_text())) << row.boost;
        RunSeconds(row.hide - 0.2);
        EXPECT_EQ(1, routine->reachedStep) << row.boost;
        RunSeconds(0.2);
        EXPECT_EQ(2, routine->reachedStep) << row.boost;
        // The same pointer as at the start: the routine stays in its field after its last step and
        // no second one has taken its place.
        EXPECT_EQ(routine, m_Store->tierRoutine) << "started once";
    }
    // The badge's spin runs without end.
    for (std::int32_t i = 0; i < 5; ++i)
        TweenKit::Tweens::KillTweensOf(popup->rankBadges->At(i));
}

TEST_F(PlayerStoreTest, TrackUnlocksAreLoggedWithTheirNumber)
{
    // This test sends no boot broadcast; the store listens for track unlocks as soon as SetUp has
    // added it.
    ReportCapture capture;
    EventMessenger<std::int32_t>::Broadcast(Kelvandor::EventNames::TrackUnlocked(), 5,
                                            Kelvandor::BroadcastMode::ListenerOptional);
    EXPECT_EQ(1, capture.CountContaining("Track unlocked: 5"));
}
} // namespace
