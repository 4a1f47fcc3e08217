// The one process-wide record of the current race, read and written directly
// by the race, the screens and the stores. Start values come once per
// process, on first use; the race controller's race reset owns the rest.
// Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace Kelvandor
{
struct RaceController;
struct RacerDefinition;

// The struct has no instance fields. Each entry is a static slot tagged with this type, so a write
// in one class is seen at once by every other reader.
struct RaceContext : System::Object
{
    static inline ScriptStatic<RaceController*, RaceContext> raceController;
    static inline ScriptStatic<bool, RaceContext> bootDone;
    // 0.8 after a race reset. The distance step uses this value minus 0.3, so at 0.3 the distance
    // stands still, and a full boost carries it to 4 and back.
    static inline ScriptStatic<float, RaceContext> speedFactor;
    static inline ScriptStatic<std::int32_t, RaceContext> stateId;
    // At 0 the race reset forces songId and level to 1; in other modes both keep the values they
    // had.
    static inline ScriptStatic<std::int32_t, RaceContext> mode;
    static inline ScriptStatic<std::int32_t, RaceContext> lane;
    // Holds a RaceLane value as a number, 0 to 2. A refill from a meter segment starts only when
    // lane equals it.
    static inline ScriptStatic<std::int32_t, RaceContext> chaserLane;
    // 1 while the energy is above the controller's lowEnergyMark, 0 at or below it. At 0 the
    // racer's lane changes are copied into chaserLane.
    static inline ScriptStatic<std::int32_t, RaceContext> energyState;
    static inline ScriptStatic<OrvixEngine::Vector3, RaceContext> focusPosition;
    static inline ScriptStatic<OrvixEngine::Vector3, RaceContext> racerPosition;
    // 1 is the full level that a reset and a finished refill restore, but not a ceiling: a running
    // refill lifts it towards 2, or 4 under the shield.
    static inline ScriptStatic<float, RaceContext> energy;
    static inline ScriptStatic<std::int32_t, RaceContext> score;
    static inline ScriptStatic<std::int32_t, RaceContext> primaryReward;
    static inline ScriptStatic<std::int32_t, RaceContext> secondaryReward;
    // Set from the start of a full-meter boost until its six-second sequence ends. It blocks a
    // second boost and the spending of segments.
    static inline ScriptStatic<bool, RaceContext> shieldActive;
    static inline ScriptStatic<bool, RaceContext> refillActive;
    // Set by an ordinary refill as well as by a full boost, so it does not tell the two apart;
    // shieldActive does.
    static inline ScriptStatic<bool, RaceContext> boostActive;
    static inline ScriptStatic<bool, RaceContext> chaserGone;
    static inline ScriptStatic<bool, RaceContext> boostEnded;
    static inline ScriptStatic<float, RaceContext> musicTime;
    static inline ScriptStatic<float, RaceContext> progress;
    static inline ScriptStatic<float, RaceContext> spawnDistance;
    static inline ScriptStatic<float, RaceContext> speed;
    static inline ScriptStatic<float, RaceContext> musicLevel;
    static inline ScriptStatic<bool, RaceContext> boostLocked;
    static inline ScriptStatic<std::int32_t, RaceContext> songId;
    static inline ScriptStatic<std::int32_t, RaceContext> previousSongId;
    static inline ScriptStatic<std::int32_t, RaceContext> sceneSongId;
    static inline ScriptStatic<std::int32_t, RaceContext> level;
    static inline ScriptStatic<std::int32_t, RaceContext> noteCount;
    static inline ScriptStatic<std::int32_t, RaceContext> bestCombo;
    static inline ScriptStatic<float, RaceContext> laneSwitchThreshold;
    static inline ScriptStatic<float, RaceContext> laneSwitchBase;
    static inline ScriptStatic<float, RaceContext> laneSwitchStep;
    static inline ScriptStatic<std::int32_t, RaceContext> effectComboStep;
    static inline ScriptStatic<RacerDefinition*, RaceContext> racerRecord;
    static inline ScriptStatic<float, RaceContext> distance;
    static inline ScriptStatic<std::int32_t, RaceContext> hitsKind0;
    static inline ScriptStatic<std::int32_t, RaceContext> hitsKind1;
    static inline ScriptStatic<std::int32_t, RaceContext> combo;
    static inline ScriptStatic<std::int32_t, RaceContext> meter;
    // Also counts a segment spent in the wrong lane, where no refill starts. refillCount leaves
    // those out, so it can be lower.
    static inline ScriptStatic<std::int32_t, RaceContext> meterUses;
    static inline ScriptStatic<std::int32_t, RaceContext> refillCount;
    static inline ScriptStatic<std::int32_t, RaceContext> fullMeterBoosts;
    // Energy lost per second. It keeps its last value while the drain is held, and refill lengths
    // are divided by it.
    static inline ScriptStatic<float, RaceContext> energyDrainRate;
    // The value the meter takes when a segment is spent, so it has to be current before the boost
    // request goes out.
    static inline ScriptStatic<std::int32_t, RaceContext> meterPreview;
    static inline ScriptStatic<std::int32_t, RaceContext> meterMax;
    static inline ScriptStatic<System::Collections::Generic::List<std::int32_t>*, RaceContext>
        meterLevels;
    static inline ScriptStatic<float, RaceContext> meterGrowth;
    static inline ScriptStatic<std::int32_t, RaceContext> meterPerHit;
    static inline ScriptStatic<float, RaceContext> multiplierStep;
    static inline ScriptStatic<std::int32_t, RaceContext> comboPerLevel;
    static inline ScriptStatic<float, RaceContext> missPenaltyPercent;
    static inline ScriptStatic<float, RaceContext> obstaclePenaltyPercent;
    static inline ScriptStatic<float, RaceContext> rewardPerHit;
    static inline ScriptStatic<float, RaceContext> comboDivisor;
    static inline ScriptStatic<float, RaceContext> comboRewardFactor;
    static inline ScriptStatic<float, RaceContext> secondaryRewardPerHit;
    static inline ScriptStatic<bool, RaceContext> tutorialActive;
    static inline ScriptStatic<bool, RaceContext> specialSession;
    static inline ScriptStatic<bool, RaceContext> inMenu;
    static inline ScriptStatic<bool, RaceContext> paused;
    // While this is false, each energy step that begins with no energy calls OnEnergyEmpty again.
    static inline ScriptStatic<bool, RaceContext> raceOver;
    static inline ScriptStatic<bool, RaceContext> introRunning;
    static inline ScriptStatic<bool, RaceContext> jumpActive;
    static inline ScriptStatic<bool, RaceContext> songCompleted;
    static inline ScriptStatic<bool, RaceContext> allSongsDone;
    // Scales a racer level's experience cost into its shop price.
    static inline ScriptStatic<float, RaceContext> priceFactor;
    // The meter one bar step lower at the same place in its step, written by
    // the race main panel's level update.
    static inline ScriptStatic<std::int32_t, RaceContext> meterCheckpoint;
    // Lengthens the track progress panel's reveal wait in a race.
    static inline ScriptStatic<bool, RaceContext> secondStartFlag;
    // The song carousel steps with the lane notices only while this is set.
    static inline ScriptStatic<bool, RaceContext> carouselInputOn;

    static void StaticCtor();
};
} // namespace Kelvandor
