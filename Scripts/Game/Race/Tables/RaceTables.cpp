// Registrations of the race tuning and effects tables' records.
#include "Scripts/Game/Foundation/Records/RewardRecords.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/RacerEntry.h"
#include "Scripts/Game/Race/Tables/EffectsTable.h"
#include "Scripts/Game/Race/Tables/RaceTuningTable.h"

namespace Kelvandor
{
namespace
{
// The names listed for the tuning records double as their JSON keys, so renaming a member here and
// in its struct also changes what the data must contain.
ORVIX_SCRIPT_CLASS(MeterTuning, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    // meterLevels is a list that the empty Ctor does not create; it has to come from whoever fills
    // the record.
    ORVIX_FIELDS(meterPerHit, multiplierStep, comboPerLevel, comboMilestoneStep, meterLevels,
                 meterGrowth, missPenaltyPercent, obstaclePenaltyPercent);
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS(RewardTuning, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    ORVIX_FIELDS(rewardPerHit, secondaryRewardPerHit, comboDivisor, comboRewardFactor);
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS(LaneTuning, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    ORVIX_FIELDS(laneSwitchBase, laneSwitchStep, effectComboStep);
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS(SongEnergyDuration, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    // Song durations form a list with songId as a plain field, not a map; nothing here keeps two
    // records from naming the same song.
    ORVIX_FIELDS(songId, seconds);
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS(WarningDelay, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    ORVIX_FIELDS(delay, weight);
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS(SongBoostDuration, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    ORVIX_FIELDS(songId, firstSeconds, secondSeconds);
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS(EnergyTuning, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    // Three of these are lists whose element types are registered just above: per-song energy,
    // warning delays and per-song boosts.
    ORVIX_FIELDS(songEnergyDurations, difficultyPerLevel, obstacleDifficultyBonus,
                 obstacleBonusSeconds, lowEnergyMark, energyMax, songEndRelief, warningDelays,
                 songBoostDurations);
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS(RefillTuning, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    ORVIX_FIELDS(refillTarget, refillSteps, boostRefillTarget);
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS(RacerTuning, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    ORVIX_FIELDS(levelCostBase, levelCostGrowth, levelCostGrowthStep, levelCostSecondFactor,
                 racerEntries);
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS(RaceTuningTable, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    // The root record: Ctor allocates none of the nested records, so a reader has to allow for a
    // table that lacks one. themeStep is registered without a range check; ThemeManager::Begin
    // refuses values of 0 or less.
    ORVIX_FIELDS(meter, rewards, lanes, energy, refill, rewardEntries, racers, continuePriceBase,
                 themeStep);
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS(EffectProfile, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    ORVIX_FIELDS(profileName, speedStep, minScale, scaleStart, scaleStep);
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS(EffectChildSetting, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    // colorText stays a string here; turning it into a colour is left to its reader.
    ORVIX_FIELDS(label, childName, childActive, startSize, colorText, emitCount);
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS(EffectLevel, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    ORVIX_FIELDS(label, children);
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS(EffectsTable, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    // Settings are reached in three steps: a note kind picks levelsKind0 or levelsKind1, an entry
    // there is an EffectLevel, and its children are the EffectChildSetting records.
    ORVIX_FIELDS(profiles, levelsKind0, levelsKind1);
    ORVIX_CONSTRUCTOR();
}
} // namespace
} // namespace Kelvandor
