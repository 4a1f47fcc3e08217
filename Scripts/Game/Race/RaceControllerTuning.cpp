// The race controller's tuning: the race tuning and effects tables copied
// once at boot, the per-song level, energy duration and note counts, and the
// meter levels of the current level.
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Boot/DeviceProfile.h"
#include "Scripts/Game/Foundation/SaveStore.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/Tables/EffectsTable.h"
#include "Scripts/Game/Race/Tables/RaceTuningTable.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/Mathf.h"

namespace Kelvandor
{
namespace
{
using IntList = RecordList<std::int32_t>;

// False, with one warning naming the member, when the table lacks it.
bool Present(System::Object* member, const char* table, const char* name)
{
    if (member != nullptr)
        return true;
    OrvixEngine::Debug::LogWarning(System::String::Concat("The ", table, " table has no '", name,
                                                          "' member: its start values stay."));
    return false;
}

// A null list gives an empty copy, so callers can use the result without a check.
IntList* CopyOf(IntList* list)
{
    auto* copy = ScriptNew<IntList>();
    if (list != nullptr)
        copy->AddRange(list);
    return copy;
}
} // namespace

// Each group of the tuning table is checked by itself, so a missing one costs only its own values
// and the rest are still applied. A missing table gives a single warning and skips all groups. The
// boot loader itself must exist.
void RaceController::ApplyRemoteSettings()
{
    BootLoader* boot = ScriptNullCheck(BootLoader::instance);
    RaceTuningTable* tuning = boot->dataTable2;
    if (Present(tuning, "race tuning", "race tuning"))
    {
        if (MeterTuning* meter = tuning->meter; Present(meter, "race tuning", "meter"))
        {
            RaceContext::meterPerHit = meter->meterPerHit;
            RaceContext::multiplierStep = meter->multiplierStep;
            RaceContext::comboPerLevel = meter->comboPerLevel;
            // Two separate copies: this one stays as the base for ComputeMeterMax_Impl, while the
            // one in RaceContext is replaced by scaled levels.
            unscaledMeterLevels = CopyOf(meter->meterLevels);
            RaceContext::meterLevels = CopyOf(meter->meterLevels);
            RaceContext::meterGrowth = meter->meterGrowth;
            // Both penalties are percentages of the meter to take away; CutMeter limits them to 0
            // to 100.
            RaceContext::missPenaltyPercent = meter->missPenaltyPercent;
            RaceContext::obstaclePenaltyPercent = meter->obstaclePenaltyPercent;
        }
        if (RewardTuning* rewards = tuning->rewards; Present(rewards, "race tuning", "rewards"))
        {
            RaceContext::rewardPerHit = rewards->rewardPerHit;
            RaceContext::secondaryRewardPerHit = rewards->secondaryRewardPerHit;
            // The race-end reward divides the combo by this. With a divisor of 100 and a factor of
            // 0.5, a combo of 50 pays 1.25 times the reward per hit.
            RaceContext::comboDivisor = rewards->comboDivisor;
            RaceContext::comboRewardFactor = rewards->comboRewardFactor;
        }
        if (LaneTuning* lanes = tuning->lanes; Present(lanes, "race tuning", "lanes"))
        {
            RaceContext::laneSwitchBase = lanes->laneSwitchBase;
            RaceContext::laneSwitchStep = lanes->laneSwitchStep;
            RaceContext::effectComboStep = lanes->effectComboStep;
        }
        if (EnergyTuning* energy = tuning->energy; Present(energy, "race tuning", "energy"))
        {
            // Unlike the meter levels, the lists of this group are shared with the table and not
            // copied, so they must not be changed through the controller.
            songEnergyDurations = energy->songEnergyDurations;
            difficultyPerLevel = energy->difficultyPerLevel;
            obstacleDifficultyBonus = energy->obstacleDifficultyBonus;
            obstacleBonusSeconds = energy->obstacleBonusSeconds;
            lowEnergyMark = energy->lowEnergyMark;
            energyMax = energy->energyMax;
            // Stored as a positive relief: OnSongFinished negates it to lower the difficulty.
            songEndRelief = energy->songEndRelief;
            warningDelays = energy->warningDelays;
            songBoostDurations = energy->songBoostDurations;
        }
        if (RefillTuning* refill = tuning->refill; Present(refill, "race tuning", "refill"))
        {
            refillTarget = refill->refillTarget;
            boostRefillTarget = refill->boostRefillTarget;
        }
        if (RacerTuning* racers = tuning->racers; Present(racers, "race tuning", "racers"))
        {
            levelCostBase = racers->levelCostBase;
            levelCostGrowth = racers->levelCostGrowth;
            levelCostGrowthStep = racers->levelCostGrowthStep;
            levelCostSecondFactor = racers->levelCostSecondFactor;
            racerEntries = racers->racerEntries;
        }
    }

    const bool lowEnd = DeviceProfile::lowEndDevice;
    System::String* wanted = lowEnd ? LowEndProfileName() : StandardProfileName();
    EffectsTable* effects = boot->dataTable4;
    if (Present(effects, "effects", "effects") && Present(effects->profiles, "effects", "profiles"))
    {
        // Cleared before the search, so that a table without the wanted profile leaves none and
        // not the one of an earlier call. If the table or its list is missing, the earlier profile
        // stays.
        effectProfile = nullptr;
        for (EffectProfile* profile : *effects->profiles)
        {
            // The first profile with the wanted name is taken.
            if (profile != nullptr && System::String::Equals(profile->profileName, wanted))
            {
                effectProfile = profile;
                break;
            }
        }
    }
    OrvixEngine::Debug::Log(System::String::Concat("Effect profile: ", wanted,
                                                   effectProfile == nullptr ? " (absent)" : "",
                                                   ", low-end device: ", lowEnd));
}

// The level is the beat map number in the song's record for the current mode. It feeds the
// difficulty, the lane threshold and the meter levels, so it must be loaded before those are
// computed.
std::int32_t RaceController::LoadLevelForSong(std::int32_t songId)
{
    TrackResult* record =
        ScriptNullCheck(ScriptNullCheck(SaveStore::Instance)->GetRecordForCurrentMode(songId));
    RaceContext::level = record->beatMapNumber;
    return record->beatMapNumber;
}

// Takes the first entry for the song. Without a list or a matching entry, energyDuration keeps its
// old value and an error is logged.
void RaceController::LoadEnergyDuration(std::int32_t songId)
{
    if (songEnergyDurations != nullptr)
    {
        for (SongEnergyDuration* entry : *songEnergyDurations)
        {
            if (entry != nullptr && entry->songId == songId)
            {
                energyDuration = entry->seconds;
                return;
            }
        }
    }
    // The race goes on with the duration it had.
    OrvixEngine::Debug::LogError(
        System::String::Concat("No energy duration for song ", songId, " in the race tuning."));
}

// Obstacles are left out of the total because they are neither hit nor missed as notes: 80 and 20
// notes make 100, however many obstacles there are. The total is the divisor of hitPercentOfSong
// and the combo that IsFlawlessRun asks for.
void RaceController::SetNoteCounts(std::int32_t kind0, std::int32_t kind1,
                                   std::int32_t /*obstacles*/)
{
    RaceContext::noteCount = kind0 + kind1;
    // The record is found by the mode and song in RaceContext, so both must already be those of
    // the song being counted.
    TrackResult* record = ScriptNullCheck(
        ScriptNullCheck(SaveStore::Instance)->GetRecord(RaceContext::mode, RaceContext::songId));
    // Changes the record only; no save is called here.
    record->noteCount = RaceContext::noteCount;
}

// Scales each meter level for the current level and makes their sum the meter's maximum. With a
// growth of 0.1, level 3 gives a scale of 1.2: levels of 10, 20 and 30 become 12, 24 and 36, and
// the maximum is 72.
void RaceController::ComputeMeterMax_Impl()
{
    // Rebuilt from the unscaled levels each time, so repeated calls agree.
    const float scale =
        RaceContext::meterGrowth * static_cast<float>(RaceContext::level - 1) + 1.0f;
    auto* levels = ScriptNew<IntList>();
    std::int32_t sum = 0;
    if (unscaledMeterLevels != nullptr)
    {
        for (std::int32_t unscaled : *unscaledMeterLevels)
        {
            // Each level is rounded before it is added, so the maximum equals the sum of the
            // stored levels. Two levels of 11 at a scale of 1.5 become 16 each and sum to 32,
            // where rounding the total would give 33.
            const std::int32_t scaled =
                OrvixEngine::Mathf::RoundToInt(static_cast<float>(unscaled) * scale);
            levels->Add(scaled);
            sum += scaled;
        }
    }
    RaceContext::meterLevels = levels;
    // Without any levels this is 0, and the clamps in OnNoteHit and CutMeter then hold the meter
    // at 0. The current meter is not adjusted here; a smaller maximum takes effect at the next
    // gain or cut.
    RaceContext::meterMax = sum;
}
} // namespace Kelvandor
