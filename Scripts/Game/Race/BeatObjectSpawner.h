// Turns each beat the song player reaches into a pooled beat object ahead of
// the racer, in one of three lanes: notes follow a noise-driven lane choice,
// beats of one time never share a lane, the widest obstacle stands in the
// centre. Also the tutorial's repeat spawn and the bulk pause, resume and
// clear of the placed objects. One per race scene. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Dictionary.h"
#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace OrvixEngine
{
struct GameObject;
}

namespace System::Collections
{
struct IEnumerator;
}

namespace Kelvandor
{
struct BeatEvent;
struct BeatObject;
struct BeatObjectSpawner;

// Spawns one object, waits `interval` and starts the next run.
struct RepeatSpawnRoutine : ScriptIterator
{
    BeatObjectSpawner* owner;
    std::int32_t column;
    std::int32_t kind;
    std::int32_t limit;
    float interval;

    bool MoveNext_Impl();
};

struct BeatObjectSpawner : OrvixEngine::MonoBehaviour
{
    using Vector3 = OrvixEngine::Vector3;
    using LaneList = System::Collections::Generic::List<std::int32_t>;
    using LanesByTime = System::Collections::Generic::Dictionary<System::String*, LaneList*>;

    static System::String* BeatPrefabPrefix() { return ORVIX_STR("Beat_"); }
    static System::String* SpawnLaneOverflowError()
    {
        return ORVIX_STR("More than three beats share one time; placed over another: ");
    }
    // The repeat spawn's time texts: the real time since start-up.
    static System::String* RepeatTimeFormat() { return ORVIX_STR("F3"); }
    // Kinds 0 to 3, as prefab names carry them (lower-cased).
    static System::String* KindName(std::int32_t kind);

    static inline BeatObjectSpawner* instance;
    static inline std::int32_t hitEffectCount;

    Vector3 spawnOffset;
    OrvixEngine::GameObject* spawnRoot;
    OrvixEngine::GameObject* effectsRoot;
    float laneNoiseFrequency;
    std::int32_t currentLane;
    Vector3 lastSpawnPosition;
    LanesByTime* lanesByTime;
    std::int32_t repeatSpawnCount;

    void Ctor();
    void Awake();
    void OnBeatReached(BeatEvent* beat);
    // A song played again starts with no same-time records of its last pass.
    void OnMusicStarted();
    void SpawnForBeat(BeatEvent* beat, bool forcedColumn);
    Vector3 GetSpawnPosition(BeatEvent* beat);
    std::int32_t ChooseLane(BeatEvent* beat);
    bool ShouldSwitchLane();
    void StartRepeatSpawn(std::int32_t column, std::int32_t kind, std::int32_t limit,
                          float interval);
    void StopRepeatSpawn();
    System::Collections::IEnumerator* CreateRepeatSpawnRoutine(std::int32_t column,
                                                               std::int32_t kind,
                                                               std::int32_t limit, float interval);
    void ResumeAll();
    void PauseAll();
    void ClearAll();

private:
    // The live beat objects under spawnRoot, collected before a bulk walk.
    System::Collections::Generic::List<BeatObject*>* PlacedObjects();
};
} // namespace Kelvandor
