/*
 * Keeps one experience record per catalogue racer in PlayerPrefs and turns the selected racer's
 * total experience into a level. The boot event starts a routine that loads the records, lines
 * them up with the shop catalogue and saves them back. A racer selection makes BuildSteps fill or
 * fetch that racer's level table and point currentSteps at it. The level queries compare the
 * record's totalXp with that table, so they need loaded records and a BuildSteps call for the
 * racer now selected.
 */
#include "Scripts/Game/Foundation/RacerLevelStore.h"

#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/Json/GameJson.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/Foundation/StoreText.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/RacerEntry.h"
#include "Scripts/OrvixEngine/PlayerPrefs.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

#include <cmath>

namespace Kelvandor
{
using System::String;

namespace
{
RecordList<RacerItem*>* CatalogueRacers()
{
    ShopCatalogue* catalogue = ScriptNullCheck(ScriptNullCheck(BootLoader::instance)->dataTable3);
    return ScriptNullCheck(catalogue->racers);
}

bool CatalogueLists(RecordList<RacerItem*>* racers, String* racerId)
{
    for (RacerItem* racer : *racers)
    {
        if (racer != nullptr && String::Equals(racer->id, racerId))
            return true;
    }
    return false;
}

// Overwrites only what the catalogue owns; the experience fields and the record's own id stay as
// they were.
void CopyCatalogueValues(RacerStats* stats, RacerItem* racer, std::int32_t index)
{
    stats->index = index;
    stats->racerId = racer->id;
    stats->refA = racer->refA;
    stats->refB = racer->refB;
    stats->baseLevel = racer->racerValue;
    stats->costFactor = racer->costFactor;
}

// Single precision, halves to the even neighbour (the default rounding mode).
std::int32_t RoundHalfEven(float value)
{
    // 2.5 gives 2 and 3.5 gives 4. LevelPrice uses std::round, which takes 2.5 to 3, so the two
    // are not interchangeable.
    return static_cast<std::int32_t>(std::nearbyintf(value));
}

std::int32_t DigitCount(std::int32_t value)
{
    // Widened before the negation because the lowest 32-bit value has no positive counterpart in
    // 32 bits. Zero skips the loop and counts as one digit.
    std::int64_t magnitude = value < 0 ? -static_cast<std::int64_t>(value) : value;
    std::int32_t digits = 1;
    while (magnitude >= 10)
    {
        magnitude /= 10;
        ++digits;
    }
    return digits;
}
} // namespace

void RacerLevelStore::Ctor()
{
    data = ScriptNew<RacerStatsData>();
    stepsByRacer = ScriptNew<StepMap>();
}

void RacerLevelStore::Awake()
{
    Instance = this;
    EventMessenger<>::AddListener(
        EventNames::BootFinished(),
        ScriptDelegateNew<EventCallback<>, &RacerLevelStore::OnContentReady>(this));
    EventMessenger<std::int32_t>::AddListener(
        EventNames::ItemSelected(),
        ScriptDelegateNew<EventCallback<std::int32_t>, &RacerLevelStore::OnRacerSelected>(this));
}

void RacerLevelStore::OnContentReady()
{
    StartCoroutine(ScriptAs<System::Collections::IEnumerator>(LoadRoutine()));
}

RacerLevelLoadRoutine* RacerLevelStore::LoadRoutine()
{
    auto* routine = ScriptNew<RacerLevelLoadRoutine>();
    routine->store = this;
    return routine;
}

bool RacerLevelLoadRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(0.2f));
    // Load replaces the record list, so synchronising before it would be undone, and saving before
    // SyncWithCatalogue would store the list without new racers or refreshed catalogue values.
    ScriptNullCheck(store)->Load();
    store->SyncWithCatalogue();
    store->Save();
    ORVIX_ITERATOR_END
}

void RacerLevelStore::OnRacerSelected(std::int32_t)
{
    // The event's argument is ignored: the racer comes from ProgressManager.selectedRacer, which
    // must already hold the new choice.
    BuildSteps();
}

void RacerLevelStore::Load()
{
    // Set first so that a null parse result still leaves a list, which SyncWithCatalogue then
    // fills with fresh records.
    ScriptNullCheck(data)->racers = ScriptNew<RecordList<RacerStats*>>();
    auto* loaded = StoreText::Parse<RacerStatsData>(ReadText(), RacerStoreKey(),
                                                    ORVIX_STR("Racer level store"));
    if (loaded == nullptr)
        return;
    data = loaded;
    if (data->racers == nullptr)
        data->racers = ScriptNew<RecordList<RacerStats*>>();
}

void RacerLevelStore::SyncWithCatalogue()
{
    RecordList<RacerItem*>* catalogue = CatalogueRacers();
    RecordList<RacerStats*>* records = ScriptNullCheck(ScriptNullCheck(data)->racers);
    data->version = StatsVersion();
    const std::int32_t count = catalogue->get_Count();
    // Surplus records go only when their racer left the catalogue: a record
    // at a high position may still hold a listed racer's experience.
    if (records->get_Count() > count)
    {
        // Runs backwards so that RemoveAt does not shift entries still to be visited. With A, B, C
        // in the catalogue, saved records A, X, B, C lose X; saved records A, X, B are not
        // surplus, so X stays for this pass while C is added.
        for (std::int32_t i = records->get_Count() - 1; i >= 0; --i)
        {
            RacerStats* record = records->get_Item(i);
            if (record == nullptr || !CatalogueLists(catalogue, record->racerId))
                records->RemoveAt(i);
        }
    }
    for (std::int32_t h = 0; h < count; ++h)
    {
        RacerItem* racer = ScriptNullCheck(catalogue->get_Item(h));
        RacerStats* match = nullptr;
        // Matches by racerId, not by position, so a reordered catalogue keeps each racer's
        // experience. The first match wins.
        for (RacerStats* record : *records)
        {
            if (record != nullptr && String::Equals(record->racerId, racer->id))
            {
                match = record;
                break;
            }
        }
        if (match == nullptr)
        {
            match = ScriptNew<RacerStats>();
            match->id = racer->id;
            records->Add(match);
        }
        CopyCatalogueValues(match, racer, h);
    }
}

void RacerLevelStore::Save()
{
    WriteText(GameJson::SerializeObject(data));
}

void RacerLevelStore::WriteText(String* text)
{
    OrvixEngine::PlayerPrefs::SetString(RacerStoreKey(), text);
}

String* RacerLevelStore::ReadText()
{
    return OrvixEngine::PlayerPrefs::GetString(RacerStoreKey());
}

RacerStats* RacerLevelStore::GetCurrentRacerStats()
{
    // selectedRacer is a catalogue position, and the records may be in another order, so it is
    // turned into an id before the search.
    const std::int32_t selected = ScriptNullCheck(ProgressManager::Instance)->selectedRacer;
    String* key = ScriptNullCheck(CatalogueRacers()->get_Item(selected))->id;
    for (RacerStats* record : *ScriptNullCheck(ScriptNullCheck(data)->racers))
    {
        if (record != nullptr && String::Equals(record->id, key))
            return record;
    }
    return nullptr;
}

void RacerLevelStore::BuildSteps()
{
    RacerStats* stats = ScriptNullCheck(GetCurrentRacerStats());
    StepList* steps = nullptr;
    // A racer met before gets its stored table back, so later changes to its cost factor, base
    // level or the tuning do not reach it.
    if (!ScriptNullCheck(stepsByRacer)->TryGetValue(stats->id, steps))
    {
        steps = ScriptNew<StepList>();
        // The level configurations are the controller's racer entries in
        // level order: entry i is level i + 1.
        RecordList<RacerEntry*>* entries =
            ScriptNullCheck(ScriptNullCheck(RaceContext::raceController.Get())->racerEntries);
        std::int32_t sum = 0;
        for (std::int32_t i = 0; i < entries->get_Count(); ++i)
        {
            auto* step = ScriptNew<LevelStep>();
            step->level = i + 1;
            RacerEntry* entry = entries->get_Item(i);
            step->levelRef = entry != nullptr ? entry->definition : nullptr;
            step->xpCost = XpCost(step->level);
            step->levelPrice = LevelPrice(step->level);
            // Only levels above the base level add to the sum. With base level 2 and costs 0, 100,
            // 150, 200 the cumulative values are 0, 0, 150, 350, so a racer without experience
            // already stands at level 2.
            if (stats->baseLevel < step->level)
            {
                sum += step->xpCost;
                step->cumulativeXp = sum;
            }
            steps->Add(step);
        }
        stepsByRacer->Add(stats->id, steps);
    }
    currentSteps = steps;
}

std::int32_t RacerLevelStore::XpCost(std::int32_t level)
{
    RaceController* settings = ScriptNullCheck(RaceContext::raceController.Get());
    if (level == 1)
        return 0;
    if (level >= 3)
    {
        const float factor = settings->levelCostGrowth -
                             static_cast<float>(level - 3) * settings->levelCostGrowthStep;
        const float cost = factor * static_cast<float>(XpCost(level - 1));
        return RoundHalfEven(cost);
    }
    const float costFactor = ScriptNullCheck(GetCurrentRacerStats())->costFactor;
    return RoundHalfEven(static_cast<float>(settings->levelCostBase) * costFactor);
}

std::int32_t RacerLevelStore::LevelPrice(std::int32_t level)
{
    RaceController* settings = ScriptNullCheck(RaceContext::raceController.Get());
    const float scaled = static_cast<float>(XpCost(level)) * RaceContext::priceFactor;
    // Made whole before the second factor is applied; merging the two multiplications could shift
    // the price.
    const std::int32_t k = static_cast<std::int32_t>(std::round(static_cast<double>(scaled)));
    const float product = static_cast<float>(k) * settings->levelCostSecondFactor;
    const std::int32_t g = static_cast<std::int32_t>(std::floor(product));
    // Up to four digits the price is cut to a multiple of 10, beyond that to a multiple of 100:
    // 1234 becomes 1230 and 12345 becomes 12300.
    const std::int32_t step = DigitCount(g) <= 4 ? 10 : 100;
    return g / step * step;
}

LevelStep* RacerLevelStore::GetCurrentStep()
{
    const std::int32_t total = ScriptNullCheck(GetCurrentRacerStats())->totalXp;
    LevelStep* current = nullptr;
    // The last match wins, so the steps must stay in level order. With cumulative values 0, 100,
    // 250 and a total of 175, this finds level 2.
    for (LevelStep* step : *ScriptNullCheck(currentSteps))
    {
        if (ScriptNullCheck(step)->cumulativeXp <= total)
            current = step;
    }
    return current;
}

std::int32_t RacerLevelStore::GetCurrentLevel()
{
    return ScriptNullCheck(GetCurrentStep())->level;
}

std::int32_t RacerLevelStore::GetNextLevel()
{
    const std::int32_t count = ScriptNullCheck(currentSteps)->get_Count();
    const std::int32_t next = GetCurrentLevel() + 1;
    // Clamped to the table: at the top level the next level is the current one, and GetNextStep
    // returns the last step.
    return next < 1 ? 1 : (next > count ? count : next);
}

LevelStep* RacerLevelStore::GetNextStep()
{
    const std::int32_t next = GetNextLevel();
    for (LevelStep* step : *ScriptNullCheck(currentSteps))
    {
        if (ScriptNullCheck(step)->level == next)
            return step;
    }
    return nullptr;
}

bool RacerLevelStore::IsMaxLevel()
{
    return ScriptNullCheck(currentSteps)->get_Count() == GetCurrentLevel();
}

float RacerLevelStore::GetLevelProgress()
{
    if (IsMaxLevel())
        return 0.0f;
    RacerStats* stats = ScriptNullCheck(GetCurrentRacerStats());
    LevelStep* current = ScriptNullCheck(GetCurrentStep());
    LevelStep* next = ScriptNullCheck(GetNextStep());
    // Experience gained since the current level was reached, over the next level's own cost. With
    // cumulative values 0, 100, 250 and a total of 175, this is 75 / 150 = 0.5.
    return static_cast<float>(stats->totalXp - current->cumulativeXp) /
           static_cast<float>(next->xpCost);
}

// Both bounds are included, and the new list holds the table's own LevelStep objects, so changing
// one changes the table.
RacerLevelStore::StepList* RacerLevelStore::GetStepsBetween(std::int32_t low, std::int32_t high)
{
    auto* between = ScriptNew<StepList>();
    for (LevelStep* step : *ScriptNullCheck(currentSteps))
    {
        if (ScriptNullCheck(step)->level >= low && step->level <= high)
            between->Add(step);
    }
    return between;
}

void RacerLevelStore::SetLevelUpSteps(StepList* steps)
{
    levelUpSteps = steps;
}

bool RacerLevelStore::IsMultiLevelUp()
{
    if (levelUpSteps == nullptr)
        return false;
    // A list from GetStepsBetween includes both ends: levels 3 to 4 give two steps, levels 3 to 5
    // give three, so more than two means several levels at once.
    const std::int32_t count = levelUpSteps->get_Count();
    if (count > 2)
        return true;
    return count == 2 && ScriptNullCheck(levelUpSteps->get_Item(0))->level ==
                             ScriptNullCheck(levelUpSteps->get_Item(1))->level;
}

namespace
{
ORVIX_SCRIPT_CLASS(RacerStatsData, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    ORVIX_FIELDS(version, racers);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(LevelStep, kGameImage, kGameNamespace)
{
    // Lacks the serialisable flag of the saved records, since tables are rebuilt from the tuning
    // in each run.
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_FIELDS(level, levelRef, xpCost, levelPrice, cumulativeXp);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(RacerLevelLoadRoutine, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(store);
    builder.Override<&RacerLevelLoadRoutine::MoveNext_Impl>("MoveNext");
}

ORVIX_SCRIPT_CLASS(RacerLevelStore, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_STATIC_FIELDS(Instance);
    ORVIX_FIELDS(data, currentSteps, stepsByRacer, levelUpSteps);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Awake, OnContentReady, LoadRoutine, OnRacerSelected, Load, SyncWithCatalogue,
                  Save, WriteText, ReadText, GetCurrentRacerStats, BuildSteps, XpCost, LevelPrice,
                  GetCurrentStep, GetCurrentLevel, GetNextLevel, GetNextStep, IsMaxLevel,
                  GetLevelProgress, GetStepsBetween, SetLevelUpSteps, IsMultiLevelUp);
}
} // namespace
} // namespace Kelvandor
