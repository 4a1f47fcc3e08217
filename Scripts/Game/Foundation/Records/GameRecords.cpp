/*
 * Implements the updates on the saved track, player and racer records and describes those records
 * to the script runtime. The setters share two helpers, one that keeps the larger value and one
 * that adds with wrap-around. Many track setters store the latest value as well as the best, while
 * the player's methods keep bests and running totals apart. The methods change memory only;
 * writing the records out is left to the stores that own them.
 */
#include "Scripts/Game/Foundation/Records/GameRecords.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/Time.h"

namespace Kelvandor
{
namespace
{
// Replaces a smaller stored value; false for NaN on either side.
template <class T> void KeepBest(T& best, T value)
{
    // An equal value changes nothing. A new record starts at 0, so a negative first result leaves
    // the best at 0.
    if (best < value)
        best = value;
}

// Two's-complement wrap, as the managed integers do.
void AddWrapping(std::int32_t& total, std::int32_t value)
{
    // Goes through unsigned because signed overflow is undefined in C++. 2147483647 plus 1 becomes
    // -2147483648.
    total = static_cast<std::int32_t>(static_cast<std::uint32_t>(total) +
                                      static_cast<std::uint32_t>(value));
}
} // namespace

void TrackResult::SetHitsA(std::int32_t value)
{
    // The latest value is stored even when it is lower than the best: 40 after 55 leaves last 40
    // and best 55.
    lastHitsA = value;
    KeepBest(bestHitsA, value);
}

void TrackResult::SetHitsB(std::int32_t value)
{
    lastHitsB = value;
    KeepBest(bestHitsB, value);
}

void TrackResult::SetEndCombo(std::int32_t value)
{
    // Only the best is kept; there is no field for the latest combo.
    KeepBest(bestEndCombo, value);
}

void TrackResult::SetDistance(float value)
{
    lastDistance = value;
    KeepBest(bestDistance, value);
}

void TrackResult::SetScore(float value)
{
    lastScore = value;
    KeepBest(bestScore, value);
}

void TrackResult::SetNotePoints(std::int32_t value)
{
    KeepBest(bestNotePoints, value);
}

void TrackResult::SetBonusPoints(std::int32_t value)
{
    KeepBest(bestBonusPoints, value);
}

void TrackResult::SetCountA(std::int32_t value)
{
    lastCountA = value;
    KeepBest(bestCountA, value);
}

void TrackResult::SetCountB(std::int32_t value)
{
    lastCountB = value;
    KeepBest(bestCountB, value);
}

void TrackResult::SetCountC(std::int32_t value)
{
    lastCountC = value;
    KeepBest(bestCountC, value);
}

void TrackResult::Unlock()
{
    unlocked = true;
}

void TrackResult::CountPlay()
{
    AddWrapping(playCount, 1);
}

void TrackResult::CountB()
{
    // Counts occurrences in counterB, which is separate from the lastCountB and bestCountB that
    // SetCountB writes.
    AddWrapping(counterB, 1);
}

void TrackResult::CountC()
{
    AddWrapping(counterC, 1);
}

void TrackResult::StampStart()
{
    startTime = OrvixEngine::Time::get_time();
}

void TrackResult::StampEnd()
{
    endTime = OrvixEngine::Time::get_time();
    // Needs a StampStart on the same record first, otherwise the duration is measured from an
    // older or zero start. A start of 12.5 and an end of 95 give 82.5 seconds.
    lastDuration = endTime - startTime;
}

void PlayerRecord::KeepBestScore(float value)
{
    KeepBest(bestScore, value);
}

void PlayerRecord::KeepBestDistance(float value)
{
    KeepBest(bestDistance, value);
}

void PlayerRecord::KeepBestHitsA(std::int32_t value)
{
    KeepBest(bestHitsA, value);
}

void PlayerRecord::KeepBestHitsB(std::int32_t value)
{
    KeepBest(bestHitsB, value);
}

void PlayerRecord::KeepBestCombo(std::int32_t value)
{
    // bestCombo is a float, unlike the integer bestEndCombo of a track, so the value is converted
    // before the comparison.
    KeepBest(bestCombo, static_cast<float>(value));
}

void PlayerRecord::AddCountB(std::int32_t value)
{
    // Adds to the lifetime total only; the best single value is kept by KeepBestCountB, so a
    // caller that wants both makes both calls.
    AddWrapping(totalCountB, value);
}

void PlayerRecord::AddNotePoints(std::int32_t value)
{
    // A float total does not wrap like the integer ones, but from 16777216 upwards it can no
    // longer hold every whole number.
    totalNotePoints += static_cast<float>(value);
}

void PlayerRecord::AddBonusPoints(std::int32_t value)
{
    totalBonusPoints += static_cast<float>(value);
}

void PlayerRecord::KeepBestCareer(float value)
{
    KeepBest(bestCareer, value);
}

void PlayerRecord::KeepBestCountB(std::int32_t value)
{
    KeepBest(bestCountB, value);
}

// Raises the bought part and the total together, as AddNoteXp does for the notes part: 50 bought
// and 30 from notes on a new record give a total of 80. RacerLevelStore derives the level from
// totalXp alone, so experience added to one part only would not count there.
void RacerStats::AddBoughtXp(std::int32_t value)
{
    AddWrapping(xpBought, value);
    AddWrapping(totalXp, value);
}

void RacerStats::AddNoteXp(std::int32_t value)
{
    AddWrapping(xpFromNotes, value);
    AddWrapping(totalXp, value);
}

namespace
{

ORVIX_SCRIPT_CLASS(TrackMode, kGameImage, kGameNamespace)
{
    ORVIX_ENUM_VALUES(Mode0, Mode1);
}

ORVIX_SCRIPT_CLASS(PlayerTier, kGameImage, kGameNamespace)
{
    ORVIX_ENUM_VALUES(Tier0, Tier1, Tier2, Tier3, Tier4);
}

ORVIX_SCRIPT_CLASS(TrackResult, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    // Follows the declaration order of the struct, which is also the order of the JSON members.
    ORVIX_FIELDS(levelName, trackId, index, title, info, lastHitsA, lastHitsB, lastDistance,
                 lastScore, bestHitsA, bestHitsB, bestEndCombo, bestDistance, bestScore,
                 bestNotePoints, bestBonusPoints, unlocked, playCount, counterB, counterC,
                 lastDuration, startTime, endTime, beatMapNumber, fullCombo, unlockShown,
                 lastCountA, lastCountB, lastCountC, bestCountA, bestCountB, bestCountC, noteCount,
                 mode, goalFlagA, goalFlagB);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(SetHitsA, SetHitsB, SetEndCombo, SetDistance, SetScore, SetNotePoints,
                  SetBonusPoints, SetCountA, SetCountB, SetCountC, Unlock, CountPlay, CountB,
                  CountC, StampStart, StampEnd);
}

ORVIX_SCRIPT_CLASS(ClaimRecord, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    ORVIX_FIELDS(id, claimedOn);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(PlayerRecord, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    ORVIX_FIELDS(refA, refB, welcomeFlag, flagB, mainCurrencyCount, secondCurrencyCount, bestScore,
                 bestDistance, bestHitsA, bestHitsB, bestCombo, totalCountB, totalNotePoints,
                 totalBonusPoints, firstUnlockSeen, firstUnlockFlagB, valueC, tier, valueD, soundOn,
                 controlSetting, bestCareer, dailyIndex, claims, bestCountB, counterStat, stat1,
                 stat2, stat3);
    // A new record starts with soundOn true, set by the struct's Ctor; the other fields start at
    // zero, false or null.
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(KeepBestScore, KeepBestDistance, KeepBestHitsA, KeepBestHitsB, KeepBestCombo,
                  AddCountB, AddNotePoints, AddBonusPoints, KeepBestCareer, KeepBestCountB);
}

ORVIX_SCRIPT_CLASS(ItemRecord, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    ORVIX_FIELDS(id, owned, selected, price);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(RacerRecord, kGameImage, kGameNamespace)
{
    // The id, owned, selected and price fields come from ItemRecord. The upgrades list holds plain
    // ItemRecord objects, not further racer records.
    builder.Parent<ItemRecord>();
    builder.Flags(kRecordTypeFlags);
    ORVIX_FIELDS(upgrades, racerValue, valueB);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(RacerStats, kGameImage, kGameNamespace)
{
    builder.Flags(kRecordTypeFlags);
    // id and racerId are separate fields: RacerLevelStore synchronises by racerId but finds the
    // current racer and its level table by id.
    ORVIX_FIELDS(id, refA, refB, racerId, index, baseLevel, valueA, costFactor, valueB, xpFromNotes,
                 xpBought, totalXp, valueC);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(AddBoughtXp, AddNoteXp);
}
} // namespace
} // namespace Kelvandor
