/*
 * Checks how a racer's experience turns into levels, costs and prices, and how the racer records
 * are loaded, saved and matched to the catalogue. The fixture sets up a race controller with known
 * cost settings and six level entries, then adds the progress manager and the store to the scene.
 * Tests that work with a racer's levels first load the store through the boot event and then
 * select that racer, which makes its step table the current one. Costs come from the controller's
 * settings, so a test can change them between calls to see which results follow and which stay
 * fixed.
 */
#include "Scripts/Game/Foundation/RacerLevelStore.h"

#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/Foundation/StoreText.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/RacerEntry.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"
#include "tests/Scripts/Game/Foundation/StoreTestSupport.h"
#include "tests/Scripts/Game/Support/AnalyticsCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace KelvandorTests
{
namespace
{
using Kelvandor::LevelStep;
using Kelvandor::ProgressManager;
using Kelvandor::RaceContext;
using Kelvandor::RacerLevelStore;
using Kelvandor::RacerStats;

class RacerLevelStoreTest : public StoreTest
{
protected:
    void SetUp() override
    {
        // The base fixture has to run first, because m_Boot and m_Scene, used below, come from it.
        StoreTest::SetUp();
        m_Boot->dataTable3 = ReadTable<Kelvandor::ShopCatalogue>(StoreFixture("shop_racers.json"));
        m_Race = Keep(Make("Race"))->AddComponent<Kelvandor::RaceController>();
        ASSERT_NE(nullptr, m_Race);
        // RaceContext holds static state that outlives a test, so both values are set here and put
        // back in TearDown.
        RaceContext::raceController = m_Race;
        RaceContext::priceFactor = 1.0f;
        m_Race->levelCostBase = 100;
        m_Race->levelCostGrowth = 1.5f;
        m_Race->levelCostGrowthStep = 0.1f;
        m_Race->levelCostSecondFactor = 1.0f;
        // The entries must exist before a table is built, as their number decides how many steps
        // it gets.
        SetLevelCount(6);
        m_Progress = m_Scene->AddComponent<ProgressManager>();
        ASSERT_NE(nullptr, m_Progress);
        m_Progress->selectedRacer = 0;
        m_Store = m_Scene->AddComponent<RacerLevelStore>();
        ASSERT_NE(nullptr, m_Store);
    }
    void TearDown() override
    {
        RaceContext::raceController = nullptr;
        RaceContext::priceFactor = 1.0f;
        StoreTest::TearDown();
    }

    // Gives the controller a new list in which entry i stands for level i + 1, so a count of 6
    // yields levels 1 to 6. Each entry needs its own definition, because a step's levelRef is
    // compared with it by pointer.
    void SetLevelCount(std::int32_t count)
    {
        auto* entries = ScriptNew<Kelvandor::RecordList<Kelvandor::RacerEntry*>>();
        for (std::int32_t i = 0; i < count; ++i)
        {
            auto* entry = ScriptNew<Kelvandor::RacerEntry>();
            entry->id = ScriptToString(i);
            entry->definition = ScriptNew<Kelvandor::RacerDefinition>();
            entries->Add(entry);
        }
        m_Race->racerEntries = entries;
    }
    // Boot finished, then the store's 0.2 s wait.
    void LoadThroughTheRoutine()
    {
        BroadcastBootFinished();
        RunSeconds(0.3);
    }
    void Select(std::int32_t index)
    {
        // The index is stored before the broadcast, so a listener that reads selectedRacer already
        // finds the new racer.
        m_Progress->selectedRacer = index;
        Kelvandor::EventMessenger<std::int32_t>::Broadcast(
            Kelvandor::EventNames::ItemSelected(), index,
            Kelvandor::BroadcastMode::ListenerOptional);
    }
    // Reads one field from each step of the current table, in level order. It dereferences
    // currentSteps, so a table must have been made current before the call.
    std::vector<std::int32_t> Column(std::int32_t LevelStep::*member) const
    {
        std::vector<std::int32_t> values;
        for (LevelStep* step : *m_Store->currentSteps)
            values.push_back(step->*member);
        return values;
    }

    Kelvandor::RaceController* m_Race = nullptr;
    ProgressManager* m_Progress = nullptr;
    RacerLevelStore* m_Store = nullptr;
};

// The whole saved text is compared, so a changed field order or number format fails here as well
// as a wrong value. A missing key turns into "(none)" and shows up as a readable mismatch.
TEST_F(RacerLevelStoreTest, TheFirstLoadMakesOneRecordPerCatalogueRacerAndSavesIt)
{
    LoadThroughTheRoutine();
    EXPECT_EQ(Stored(RacerLevelStore::RacerStoreKey()).value_or("(none)"),
              StoreFixture("racers_first_start.json"));
}

// Position i in each column belongs to level i + 1. The first level costs nothing, and each later
// total adds that level's cost to the one before: 100 + 150 = 250, then 250 + 210 = 460.
TEST_F(RacerLevelStoreTest, TheCostGrowsByAShrinkingFactorAndTheTableSumsAboveTheBaseLevel)
{
    LoadThroughTheRoutine();
    Select(0);
    // 100, 1.5 x 100, 1.4 x 150, 1.3 x 210 = 273, 1.2 x 273 = 327.6.
    EXPECT_EQ(Column(&LevelStep::xpCost), (std::vector<std::int32_t>{0, 100, 150, 210, 273, 328}));
    EXPECT_EQ(Column(&LevelStep::cumulativeXp),
              (std::vector<std::int32_t>{0, 100, 250, 460, 733, 1061}));
    EXPECT_EQ(Column(&LevelStep::level), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(m_Store->currentSteps->get_Item(2)->levelRef,
              m_Race->racerEntries->get_Item(2)->definition);

    // Base level 3 and cost factor 1.5: levels 1 to 3 cost nothing to reach.
    Select(1);
    // These are the first racer's costs times 1.5, but the last one is not the nearest whole
    // number: 1.5 x 327.6 is 491.4, while 492 is expected. Changing where or how the fractions are
    // rounded can therefore shift this row and leave the row above intact.
    EXPECT_EQ(Column(&LevelStep::xpCost), (std::vector<std::int32_t>{0, 150, 225, 315, 410, 492}));
    // Summing starts after base level 3, so level 4 holds only its own cost of 315, then 315 + 410
    // = 725 and 725 + 492 = 1217.
    EXPECT_EQ(Column(&LevelStep::cumulativeXp),
              (std::vector<std::int32_t>{0, 0, 0, 315, 725, 1217}));
    EXPECT_EQ(m_Store->GetCurrentLevel(), 3);
    EXPECT_EQ(m_Store->GetCurrentRacerStats()->totalXp, 0);
    // The next step is level 4, the first one counted, so its total and its own cost are both 315.
    EXPECT_EQ(m_Store->GetNextStep()->cumulativeXp, m_Store->GetNextStep()->xpCost);
    EXPECT_FLOAT_EQ(m_Store->GetLevelProgress(), 0.0f);
}

// The cases fix the rounding. Results of 9999 and below lose their last digit (9999 gives 9990),
// 12345 loses its last two, and a negative cost is cut towards zero, so -1234 gives -1230. The
// case 5 x 0.5 x 10 expects 30, although cutting 25 would give 20; that fits 2.5 being raised to 3
// before the scale of 10 is applied.
TEST_F(RacerLevelStoreTest, ThePriceRoundsTheScaledCostDownToTensOrHundreds)
{
    LoadThroughTheRoutine();
    Select(0);
    struct Case
    {
        std::int32_t base;
        float priceFactor;
        float scale;
        std::int32_t price;
    };
    // The level-2 cost is the base (cost factor 1), so g is base x factor x scale.
    for (const Case& c :
         {Case{1234, 1.0f, 1.0f, 1230}, Case{12345, 1.0f, 1.0f, 12300}, Case{9, 1.0f, 1.0f, 0},
          Case{-1234, 1.0f, 1.0f, -1230}, Case{100, 1.0f, 2.5f, 250}, Case{100, 0.125f, 1.0f, 10},
          Case{5, 0.5f, 10.0f, 30}, Case{4000, 1.0f, 3.0f, 12000}, Case{3333, 1.0f, 3.0f, 9990}})
    {
        // The settings change after the racer was selected, and LevelPrice still follows them, so
        // it works from the controller's present values and not from the finished step table.
        m_Race->levelCostBase = c.base;
        RaceContext::priceFactor = c.priceFactor;
        m_Race->levelCostSecondFactor = c.scale;
        EXPECT_EQ(m_Store->LevelPrice(2), c.price)
            << c.base << " x " << c.priceFactor << " x " << c.scale;
    }
    // The starting level has no cost, so its price is 0 whatever settings the last case left
    // behind.
    EXPECT_EQ(m_Store->LevelPrice(1), 0);
}

// Walks one racer from level 1 to level 6. Experience from notes and from purchases is kept in
// separate fields, and totalXp is their sum.
TEST_F(RacerLevelStoreTest, AtTheLastLevelTheNextLevelIsTheLastAndTheProgressZero)
{
    LoadThroughTheRoutine();
    Select(0);
    RacerStats* stats = m_Store->GetCurrentRacerStats();
    stats->AddNoteXp(66);
    EXPECT_EQ(stats->xpFromNotes, 66);
    EXPECT_EQ(stats->totalXp, 66);
    EXPECT_EQ(m_Store->GetCurrentLevel(), 1);
    EXPECT_EQ(m_Store->GetNextLevel(), 2);
    EXPECT_FALSE(m_Store->IsMaxLevel());
    // Level 1 starts at 0 and level 2 at 100, so 66 points are 0.66 of the way.
    EXPECT_FLOAT_EQ(m_Store->GetLevelProgress(), 0.66f);

    // Bought levels carry the racer exactly to each next level's total.
    for (std::int32_t level = 2; level <= 6; ++level)
    {
        LevelStep* next = m_Store->GetNextStep();
        ASSERT_EQ(next->level, level);
        const std::int32_t before = stats->xpBought;
        // Only the missing part is bought: 100 - 66 = 34 for level 2, then 150 for level 3. The 66
        // points from notes thus stay out of xpBought, which ends at 1061 - 66 = 995.
        stats->AddBoughtXp(next->cumulativeXp - stats->totalXp);
        EXPECT_EQ(stats->totalXp, next->cumulativeXp);
        EXPECT_EQ(stats->xpBought, next->cumulativeXp - 66);
        EXPECT_GT(stats->xpBought, before);
        EXPECT_EQ(m_Store->GetCurrentLevel(), level);
    }
    EXPECT_TRUE(m_Store->IsMaxLevel());
    // Past the end, the next level stays at the last one instead of running off the table. Current
    // and next step are then the same, which leaves no distance to measure, and the progress is 0.
    EXPECT_EQ(m_Store->GetNextLevel(), 6);
    EXPECT_EQ(m_Store->GetNextStep()->level, 6);
    EXPECT_FLOAT_EQ(m_Store->GetLevelProgress(), 0.0f);
}

TEST_F(RacerLevelStoreTest, BuyingTheNextLevelReachesItsTotalAndKeepsTheCrossedSteps)
{
    AnalyticsCapture analytics;
    LoadThroughTheRoutine();
    Select(0);
    auto* log = ScriptNew<CallLog>();
    Kelvandor::EventMessenger<>::AddListener(Kelvandor::EventNames::ProgressUpdated(),
                                             NewRecorder("updated", log)->Callback<>());
    // Loading has already saved the records, so the stored values are emptied here; the key found
    // further down can then only come from the purchase.
    m_Prefs.values.clear();
    ProgressManager::BuyNextLevel();
    RacerStats* stats = m_Store->GetCurrentRacerStats();
    EXPECT_EQ(stats->xpBought, 100);
    EXPECT_EQ(stats->totalXp, 100);
    EXPECT_EQ(m_Store->GetCurrentLevel(), 2);
    EXPECT_FALSE(m_Store->IsMultiLevelUp());
    // The kept steps include the level the racer left as well as the one reached, so a single
    // level-up holds two entries.
    ASSERT_EQ(m_Store->levelUpSteps->get_Count(), 2);
    EXPECT_EQ(m_Store->levelUpSteps->get_Item(0)->level, 1);
    EXPECT_EQ(m_Store->levelUpSteps->get_Item(1)->level, 2);
    EXPECT_TRUE(Stored(RacerLevelStore::RacerStoreKey()).has_value());
    EXPECT_EQ(Texts(log), std::vector<std::string>{"updated()"});
    ASSERT_EQ(analytics.Events().size(), 1u);
    // Only the start of the event is compared, which leaves its value open.
    EXPECT_EQ(analytics.Events()[0].rfind(
                  R"({"kind":"design","eventId":"LevelBought:racer_a:Level2","value":)", 0),
              0u)
        << analytics.Events()[0];
}

// A racer's table is built once and then kept. The base cost changes between two selections, so a
// rebuilt table would show 1000 for the first racer's level 2 instead of 100.
TEST_F(RacerLevelStoreTest, ATableBuiltEarlierIsReusedUnchanged)
{
    LoadThroughTheRoutine();
    Select(0);
    RacerLevelStore::StepList* first = m_Store->currentSteps;
    m_Race->levelCostBase = 1000;
    Select(2);
    EXPECT_NE(m_Store->currentSteps, first);
    // This table is made after the change: 1000 times this racer's cost factor of 2 gives 2000.
    EXPECT_EQ(m_Store->currentSteps->get_Item(1)->xpCost, 2000);
    Select(0);
    EXPECT_EQ(m_Store->currentSteps, first);
    EXPECT_EQ(Column(&LevelStep::xpCost)[1], 100);
}

TEST_F(RacerLevelStoreTest, StepsBetweenAndMultiLevelUps)
{
    LoadThroughTheRoutine();
    Select(0);
    auto levels = [](RacerLevelStore::StepList* steps)
    {
        std::vector<std::int32_t> out;
        for (LevelStep* step : *steps)
            out.push_back(step->level);
        return out;
    };
    // Both ends belong to the range, and a low end above the high end gives an empty list, not a
    // reversed one.
    EXPECT_EQ(levels(m_Store->GetStepsBetween(2, 4)), (std::vector<std::int32_t>{2, 3, 4}));
    EXPECT_EQ(levels(m_Store->GetStepsBetween(3, 3)), (std::vector<std::int32_t>{3}));
    EXPECT_TRUE(levels(m_Store->GetStepsBetween(4, 2)).empty());

    // Nothing has been stored as level-up steps yet, and that must count as no multi-level-up.
    EXPECT_FALSE(m_Store->IsMultiLevelUp());
    struct Case
    {
        std::int32_t low;
        std::int32_t high;
        bool multi;
    };
    for (const Case& c : {Case{1, 1, false}, Case{1, 2, false}, Case{1, 3, true}, Case{2, 6, true}})
    {
        m_Store->SetLevelUpSteps(m_Store->GetStepsBetween(c.low, c.high));
        EXPECT_EQ(m_Store->IsMultiLevelUp(), c.multi) << c.low << ".." << c.high;
    }
    // Two steps of one level.
    auto* same = ScriptNew<RacerLevelStore::StepList>();
    same->Add(m_Store->currentSteps->get_Item(2));
    same->Add(m_Store->currentSteps->get_Item(2));
    m_Store->SetLevelUpSteps(same);
    // Counting the steps is not enough: levels 1 and 2 also make two steps and give false, so a
    // pair is a single level-up only when its levels follow each other.
    EXPECT_TRUE(m_Store->IsMultiLevelUp());
}

// Each record is written as id#index=totalXp. Records keep their saved order, b before a before c,
// while the index is the racer's place in the catalogue, so list position and index must not be
// mixed up.
TEST_F(RacerLevelStoreTest, SynchronisingKeepsExperienceAndDropsOnlyRacersTheCatalogueLeft)
{
    // Saved: c (with experience) at position 3 of four, and a racer gone from the catalogue.
    Store(RacerLevelStore::RacerStoreKey(), StoreFixture("racers_surplus.json"));
    LoadThroughTheRoutine();
    std::vector<std::string> ids;
    for (RacerStats* record : *m_Store->data->racers)
        ids.push_back(Text(record->racerId) + "#" + std::to_string(record->index) + "=" +
                      std::to_string(record->totalXp));
    EXPECT_EQ(ids, (std::vector<std::string>{"racer_b#1=40", "racer_a#0=0", "racer_c#2=77"}));
    RacerStats* b = m_Store->data->racers->get_Item(0);
    // Base level and cost factor match what the catalogue gives this racer, while its 40 points of
    // experience stay.
    EXPECT_EQ(b->baseLevel, 3);
    EXPECT_FLOAT_EQ(b->costFactor, 1.5f);
    EXPECT_EQ(Text(m_Store->data->version), Text(RacerLevelStore::StatsVersion()));
}

// The unreadable text is copied unchanged to a separate key before the main key receives a fresh
// first-start record set, so the old content is not lost when the store saves.
TEST_F(RacerLevelStoreTest, ACorruptTextIsKeptAsideAndTheStoreRunsOnEmpty)
{
    Store(RacerLevelStore::RacerStoreKey(), StoreFixture("corrupt.json"));
    LoadThroughTheRoutine();
    EXPECT_EQ(Stored(Kelvandor::StoreText::CorruptKey(RacerLevelStore::RacerStoreKey()))
                  .value_or("(none)"),
              StoreFixture("corrupt.json"));
    EXPECT_EQ(Stored(RacerLevelStore::RacerStoreKey()).value_or("(none)"),
              StoreFixture("racers_first_start.json"));
}
} // namespace
} // namespace KelvandorTests
