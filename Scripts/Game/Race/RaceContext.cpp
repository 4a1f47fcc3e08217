/*
 * Gives the race's shared static state its start values and registers the class that holds it with
 * the script runtime. The state has no instance: it covers the racer, the songs, the meter, the
 * rewards and the flags of the race flow. StaticCtor fills the fields, and the class registration
 * names it as the static constructor and lists the same fields in the same order.
 */
#include "Scripts/Game/Race/RaceContext.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/RacerEntry.h"

namespace Kelvandor
{
// Sets the values for the type's first use, not for each race; whatever must start afresh with a
// new race needs its own reset.
void RaceContext::StaticCtor()
{
    raceController = nullptr;
    bootDone = false;
    speedFactor = 0.8f;
    stateId = 0;
    mode = 0;
    lane = 1;
    chaserLane = 1;
    energyState = 1;
    focusPosition = OrvixEngine::Vector3{0.0f, 0.0f, 0.0f};
    racerPosition = OrvixEngine::Vector3{0.0f, 0.0f, 0.0f};
    energy = 1.0f;
    score = 0;
    primaryReward = 0;
    secondaryReward = 0;
    shieldActive = false;
    refillActive = false;
    boostActive = false;
    chaserGone = false;
    boostEnded = false;
    musicTime = 0.0f;
    progress = 0.0f;
    spawnDistance = 50.0f;
    speed = 20.0f;
    musicLevel = 0.0f;
    boostLocked = false;
    // All three song ids start equal, so comparing them shows no song change until one is written.
    songId = 1;
    previousSongId = 1;
    sceneSongId = 1;
    level = 1;
    noteCount = 0;
    bestCombo = 0;
    laneSwitchThreshold = 0.0f;
    laneSwitchBase = 0.5f;
    laneSwitchStep = 0.05f;
    effectComboStep = 0;
    racerRecord = nullptr;
    distance = 0.0f;
    hitsKind0 = 0;
    hitsKind1 = 0;
    combo = 0;
    meter = 0;
    meterUses = 0;
    refillCount = 0;
    fullMeterBoosts = 0;
    energyDrainRate = 0.0625f;
    meterPreview = 0;
    // The maximum is zero and the level table null here, so both must be filled before code
    // divides by the one or indexes the other.
    meterMax = 0;
    meterLevels = nullptr;
    meterGrowth = 0.1f;
    meterPerHit = 10;
    multiplierStep = 0.1f;
    comboPerLevel = 5;
    missPenaltyPercent = 2.0f;
    obstaclePenaltyPercent = 50.0f;
    rewardPerHit = 0.2f;
    comboDivisor = 10.0f;
    comboRewardFactor = 0.05f;
    secondaryRewardPerHit = 0.2f;
    tutorialActive = false;
    specialSession = false;
    inMenu = false;
    paused = false;
    raceOver = false;
    introRunning = false;
    jumpActive = false;
    songCompleted = false;
    allSongsDone = false;
    priceFactor = 1.0f;
    meterCheckpoint = 0;
    secondStartFlag = false;
    // The one flag that starts out true.
    carouselInputOn = true;
}

namespace
{
ORVIX_SCRIPT_CLASS(RaceContext, kGameImage, kGameNamespace)
{
    // Abstract and sealed together mark a static class in script metadata: it can be neither
    // instantiated nor derived from.
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSealed);
    ORVIX_STATIC_CONSTRUCTOR();
    // A new static field needs an entry here as well as its start value in StaticCtor.
    ORVIX_STATIC_FIELDS(
        raceController, bootDone, speedFactor, stateId, mode, lane, chaserLane, energyState,
        focusPosition, racerPosition, energy, score, primaryReward, secondaryReward, shieldActive,
        refillActive, boostActive, chaserGone, boostEnded, musicTime, progress, spawnDistance,
        speed, musicLevel, boostLocked, songId, previousSongId, sceneSongId, level, noteCount,
        bestCombo, laneSwitchThreshold, laneSwitchBase, laneSwitchStep, effectComboStep,
        racerRecord, distance, hitsKind0, hitsKind1, combo, meter, meterUses, refillCount,
        fullMeterBoosts, energyDrainRate, meterPreview, meterMax, meterLevels, meterGrowth,
        meterPerHit, multiplierStep, comboPerLevel, missPenaltyPercent, obstaclePenaltyPercent,
        rewardPerHit, comboDivisor, comboRewardFactor, secondaryRewardPerHit, tutorialActive,
        specialSession, inMenu, paused, raceOver, introRunning, jumpActive, songCompleted,
        allSongsDone, priceFactor, meterCheckpoint, secondStartFlag, carouselInputOn);
}
} // namespace
} // namespace Kelvandor
