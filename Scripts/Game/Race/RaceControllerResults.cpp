// The race controller's end of a race: the score and the two rewards, the
// racer's experience from the race's hits and the race-end design events;
// then the results screen's routine that pays the rewards, copies the race
// into the song's and the player's records and saves the stores. Scoring is
// single precision with halves rounded to even; the score wraps as a 32-bit
// integer.
#include "Scripts/Game/Boot/AnalyticsEvents.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/Foundation/RacerLevelStore.h"
#include "Scripts/Game/Foundation/SaveStore.h"
#include "Scripts/Game/Race/GameStateSupport.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

#include <cmath>
#include <cstdint>

namespace Kelvandor
{
using System::String;

namespace
{
std::int32_t Wrapped(std::int64_t value)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// The racer's experience grows by the race's hits; the level-up steps are
// the levels the race crossed. Nothing without the racer's stats or level.
void AddRacerExperience(std::int32_t hits, bool& recorded)
{
    recorded = false;
    RacerLevelStore* levels = Live(RacerLevelStore::Instance);
    if (levels == nullptr || levels->data == nullptr || levels->currentSteps == nullptr)
        return;
    RacerStats* stats = levels->GetCurrentRacerStats();
    if (stats == nullptr || levels->GetCurrentStep() == nullptr)
        return;
    const std::int32_t before = levels->GetCurrentLevel();
    stats->AddNoteXp(hits);
    levels->SetLevelUpSteps(levels->GetStepsBetween(before, levels->GetCurrentLevel()));
    recorded = true;
}

// The economy's grant of one of the two currencies for the race.
System::Collections::IEnumerator* Payment(bool mainCurrency, std::int32_t amount)
{
    ProgressManager* economy = ScriptNullCheck(ProgressManager::Instance);
    String* reason = RaceController::RaceRewardReason();
    String* source = RaceController::RaceRewardSource();
    return ScriptAs<System::Collections::IEnumerator>(
        mainCurrency ? economy->GiveMainCurrencyRoutine(amount, reason, source)
                     : economy->GiveSecondCurrencyRoutine(amount, reason, source));
}

float Finite(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}
} // namespace

void RaceController::ProcessRaceEnd_Impl(String* reason)
{
    const float combo = static_cast<float>(RaceContext::combo.Get());
    const float comboShare = combo / RaceContext::comboDivisor;
    const float perHit =
        RaceContext::rewardPerHit * (1.0f + RaceContext::comboRewardFactor * comboShare);
    RaceContext::primaryReward =
        OrvixEngine::Mathf::RoundToInt(static_cast<float>(RaceContext::hitsKind0.Get()) * perHit);
    RaceContext::secondaryReward = OrvixEngine::Mathf::RoundToInt(
        static_cast<float>(RaceContext::hitsKind1.Get()) * RaceContext::secondaryRewardPerHit);
    const std::int64_t hits =
        static_cast<std::int64_t>(RaceContext::hitsKind0) + RaceContext::hitsKind1;
    RaceContext::score =
        Wrapped(hits * 100 + OrvixEngine::Mathf::RoundToInt(RaceContext::distance) +
                static_cast<std::int64_t>(RaceContext::bestCombo) * 50 +
                static_cast<std::int64_t>(RaceContext::refillCount) * 200);

    bool recorded = false;
    AddRacerExperience(Wrapped(hits), recorded);
    if (!recorded)
        return;

    String* first = nullptr;
    if (String::Equals(reason, RaceEndReasonCompleted()) ||
        String::Equals(reason, RaceEndReasonFailed()))
        first = String::Concat(static_cast<TrackMode>(RaceContext::mode.Get()));
    else if (String::Equals(reason, RaceEndReasonGuided()))
        first = ScriptStringNew(GuidedRunAnalyticsLabel);
    else
        return;
    // A race without notes divides by a zero count: the events carry 0 and
    // the controller keeps its values.
    if (!std::isfinite(hitPercentOfSong) || !std::isfinite(hitPercentSoFar))
    {
        OrvixEngine::Debug::LogWarning(
            String::Concat(NonFiniteHitPercentWarning(), hitPercentOfSong, " ", hitPercentSoFar));
    }
    String* song = SongEntryKey();
    String* item = CurrentItemKey();
    AnalyticsEvents::DesignEventA(first, song, item, Finite(hitPercentOfSong));
    AnalyticsEvents::DesignEventB(first, song, item, Finite(hitPercentSoFar));
}

System::Collections::IEnumerator*
RaceController::CreateResultsRoutine(OrvixEngine::MonoBehaviour* host)
{
    auto* routine = ScriptNew<RaceResultsRoutine>();
    routine->host = host;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

bool RaceResultsRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    if (RaceContext::primaryReward > 0)
    {
        pending = Payment(true, RaceContext::primaryReward);
        ORVIX_YIELD(ScriptNullCheck(host)->StartCoroutine(pending));
        pending = nullptr;
    }
    if (RaceContext::secondaryReward > 0)
    {
        pending = Payment(false, RaceContext::secondaryReward);
        ORVIX_YIELD(ScriptNullCheck(host)->StartCoroutine(pending));
        pending = nullptr;
    }
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(0.1f));
    CopyIntoRecords();
    ORVIX_ITERATOR_END
}

void RaceResultsRoutine::CopyIntoRecords()
{
    SaveStore* saves = ScriptNullCheck(SaveStore::Instance);
    TrackResult* record = ScriptNullCheck(saves->GetRecord(RaceContext::mode, RaceContext::songId));
    record->SetHitsA(RaceContext::hitsKind0);
    record->SetHitsB(RaceContext::hitsKind1);
    record->SetEndCombo(RaceContext::combo);
    record->SetDistance(RaceContext::distance);
    record->SetScore(static_cast<float>(RaceContext::score.Get()));
    record->SetCountA(RaceContext::meterUses);
    record->SetCountB(RaceContext::refillCount);
    record->SetCountC(RaceContext::fullMeterBoosts);
    record->SetNotePoints(RaceContext::primaryReward);
    record->SetBonusPoints(RaceContext::secondaryReward);

    PlayerStore* players = ScriptNullCheck(PlayerStore::Instance);
    PlayerRecord* player = ScriptNullCheck(players->data);
    player->KeepBestScore(static_cast<float>(RaceContext::score.Get()));
    player->KeepBestDistance(RaceContext::distance);
    player->KeepBestHitsA(RaceContext::hitsKind0);
    player->KeepBestHitsB(RaceContext::hitsKind1);
    player->KeepBestCombo(RaceContext::bestCombo);
    player->KeepBestCountB(RaceContext::refillCount);
    player->AddCountB(RaceContext::refillCount);
    player->AddNotePoints(RaceContext::primaryReward);
    player->AddBonusPoints(RaceContext::secondaryReward);
    // The integer part counts the songs before the current one.
    if (RaceContext::mode == 0)
        player->KeepBestCareer(RaceContext::progress +
                               static_cast<float>(RaceContext::songId.Get() - 1));

    players->Save();
    saves->Save();
    ScriptNullCheck(RacerLevelStore::Instance)->Save();
}
} // namespace Kelvandor
