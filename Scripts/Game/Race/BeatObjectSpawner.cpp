/*
 * Turns beat events, from the song or from a repeating routine, into objects placed ahead of the
 * racer. SpawnForBeat takes a prefab from the pool, settles its lane, places it and only then
 * activates its behaviour. Lanes come from a noise-driven walk over 0 to 2, held in currentLane,
 * and are shifted to -1 to 1 for placement. lanesByTime records the lanes taken under each time
 * text so that up to three objects on one beat stay apart, and it has to be emptied whenever those
 * times start over.
 */
#include "Scripts/Game/Race/BeatObjectSpawner.h"

#include "Scripts/Game/Boot/DeviceProfile.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/BeatEvent.h"
#include "Scripts/Game/Race/BeatObject.h"
#include "Scripts/Game/Race/PrefabPool.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/OrvixEngine/Animator.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Random.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

namespace Kelvandor
{
namespace
{
using OrvixEngine::Vector3;
using System::String;

constexpr float kNoteLaneWidth = 2.5f;
constexpr float kObstacleLaneWidth = 3.3f;
constexpr float kSpawnHeight = 0.65f;
constexpr float kBeatScale = 0.06f;

float LaneWidth(std::int32_t kind)
{
    // Lane centres lie 2.5 apart for notes and 3.3 apart for obstacles, so lane 1 means x 2.5 or x
    // 3.3 depending on the kind.
    return kind == 0 || kind == 1 ? kNoteLaneWidth : kObstacleLaneWidth;
}

// -1 or +1, or 0 or +1, with equal chance.
std::int32_t EitherOf(std::int32_t a, std::int32_t b)
{
    // The integer range leaves out its upper bound, so the draw is 0 or 1.
    return OrvixEngine::Random::Range(0, 2) == 0 ? a : b;
}
} // namespace

String* BeatObjectSpawner::KindName(std::int32_t kind)
{
    switch (kind)
    {
    case 0:
        return ORVIX_STR("Tap");
    case 1:
        return ORVIX_STR("Hold");
    case 2:
        return ORVIX_STR("Block");
    // Kind 3 and any unknown kind share this name. The lower-case form of these names is part of
    // the pool names for both the beat prefabs and the hit effects, so a rename here must be
    // matched there.
    default:
        return ORVIX_STR("Wall");
    }
}

void BeatObjectSpawner::Ctor()
{
    laneNoiseFrequency = 1.0f;
    currentLane = 1;
    lanesByTime = ScriptNew<LanesByTime>();
}

void BeatObjectSpawner::Awake()
{
    instance = this;
    // A starting value only: GetSpawnPosition overwrites it each time with the current spawn
    // distance and racer position.
    spawnOffset = Vector3{0.0f, kSpawnHeight, 40.0f};
    EventMessenger<BeatEvent*>::AddListener(
        EventNames::BeatReached(),
        ScriptDelegateNew<EventCallback<BeatEvent*>, &BeatObjectSpawner::OnBeatReached>(this));
    EventMessenger<>::AddListener(
        EventNames::MusicStarted(),
        ScriptDelegateNew<EventCallback<>, &BeatObjectSpawner::OnMusicStarted>(this));
}

void BeatObjectSpawner::OnBeatReached(BeatEvent* beat)
{
    SpawnForBeat(beat, false);
}

void BeatObjectSpawner::OnMusicStarted()
{
    // Time texts recur when a song starts again; entries left from the last run would push the new
    // objects off their lanes or count as overflow.
    ScriptNullCheck(lanesByTime)->Clear();
}

void BeatObjectSpawner::SpawnForBeat(BeatEvent* beat, bool forcedColumn)
{
    ScriptNullCheck(beat);
    String* name = String::Concat(BeatPrefabPrefix(),
                                  ScriptNullCheck(KindName(beat->kind))->ToLowerInvariant());
    OrvixEngine::GameObject* placed = ScriptNullCheck(PrefabPool::instance)->Spawn(name, true);
    if (placed == nullptr)
    {
        OrvixEngine::Debug::LogError(String::Concat("No beat-object prefab in the pool: ", name));
        return;
    }
    OrvixEngine::Transform* transform = placed->get_transform();
    transform->set_parent(ScriptNullCheck(spawnRoot)->get_transform());
    transform->set_localScale(Vector3{kBeatScale, kBeatScale, kBeatScale});
    // Kind 3 is always centred and takes no lane: it is neither recorded in lanesByTime nor
    // remembered in lastSpawnPosition, so it does not affect objects on the same beat.
    if (beat->kind == 3)
    {
        const Vector3 p = GetSpawnPosition(beat);
        transform->set_localPosition(Vector3{0.0f, p.y, p.z});
    }
    else
    {
        if ((beat->kind == 0 || beat->kind == 1) && DeviceProfile::lowEndDevice)
        {
            if (auto* animator = placed->GetComponentInChildren<OrvixEngine::Animator>())
                animator->set_enabled(false);
        }
        const Vector3 p = GetSpawnPosition(beat);
        // Both sources are brought to -1, 0 or 1: columns run from 1 to 3, so 2 comes off, and
        // chosen lanes run from 0 to 2, so 1 comes off. Only y and z are used from the spawn
        // position; x is worked out from the lane at the end.
        std::int32_t lane = forcedColumn ? beat->column - 2 : ChooseLane(beat) - 1;
        float z = p.z;
        LaneList* taken = nullptr;
        // The first object at a time keeps its lane, and later ones are moved to a free lane even
        // when their column was forced. The three lanes add up to 0, so the third is the negated
        // sum of the first two: -1 and 0 leave 1, while 1 and -1 leave 0.
        if (!ScriptNullCheck(lanesByTime)->TryGetValue(beat->timeText, taken))
        {
            taken = ScriptNew<LaneList>();
            taken->Add(lane);
            lanesByTime->set_Item(beat->timeText, taken);
        }
        else if (taken->get_Count() >= 3)
        {
            OrvixEngine::Debug::LogError(String::Concat(SpawnLaneOverflowError(), beat->timeText));
        }
        else if (taken->get_Count() == 1)
        {
            const std::int32_t first = taken->get_Item(0);
            // Never repeats the first lane: 1 is answered by -1, 0 by either side, and -1 by 0 or
            // 1.
            lane = first == 1 ? -1 : first == 0 ? EitherOf(-1, 1) : EitherOf(0, 1);
            taken->Add(lane);
        }
        else
        {
            // The lane the first two left free, at the depth of the last one.
            lane = -(taken->get_Item(0) + taken->get_Item(1));
            z = lastSpawnPosition.z;
            taken->Add(lane);
        }
        transform->set_localPosition(
            Vector3{static_cast<float>(lane) * LaneWidth(beat->kind), p.y, z});
        // Kept for a third object on the same beat, which takes its depth from here because the
        // racer may have moved on since the others were placed.
        lastSpawnPosition = transform->get_localPosition();
    }
    transform->set_localRotation(OrvixEngine::Quaternion::get_identity());
    BeatObject* object = placed->GetComponent<BeatObject>();
    // Prefabs without the behaviour get one on first use.
    if (object == nullptr)
        object = placed->AddComponent<BeatObject>();
    // The fields go in before Activate, which reads the beat's kind and, in test mode, its time
    // text. On a pooled object they also replace the previous placement's beat.
    object->beat = beat;
    object->effectsRoot = effectsRoot;
    object->Activate();
}

Vector3 BeatObjectSpawner::GetSpawnPosition(BeatEvent* beat)
{
    const Vector3 racer = RaceContext::racerPosition;
    // Depth is counted from where the racer is now: spawn distance 40 with the racer at z 100
    // gives 140.
    spawnOffset = Vector3{0.0f, kSpawnHeight, RaceContext::spawnDistance + racer.z};
    const float width = LaneWidth(ScriptNullCheck(beat)->kind);
    switch (beat->column)
    {
    case 1:
        return Vector3{spawnOffset.x - width, spawnOffset.y, spawnOffset.z};
    case 2:
        return spawnOffset;
    case 3:
        return Vector3{spawnOffset.x + width, spawnOffset.y, spawnOffset.z};
    default:
        return Vector3{0.0f, 0.0f, 0.0f};
    }
}

std::int32_t BeatObjectSpawner::ChooseLane(BeatEvent* beat)
{
    const bool variant = ScriptNullCheck(beat)->variant;
    // The walk moves at most one lane at a time: an outer lane can only go back to the middle, and
    // the middle goes to either side with equal chance. A beat marked as variant stays in the
    // current lane whatever the noise says.
    std::int32_t lane = currentLane;
    switch (currentLane)
    {
    case 0:
        lane = ShouldSwitchLane() && !variant ? 1 : 0;
        break;
    case 1:
        lane = !ShouldSwitchLane() || variant ? 1 : EitherOf(0, 2);
        break;
    case 2:
        lane = !ShouldSwitchLane() || variant ? 2 : 1;
        break;
    default:
        break;
    }
    // Only notes move the walk. An obstacle may be put in a neighbouring lane, but the next note
    // still starts from the lane of the notes before it.
    if (beat->kind == 0 || beat->kind == 1)
        currentLane = lane;
    return lane;
}

bool BeatObjectSpawner::ShouldSwitchLane()
{
    // Time moves the sample point along one line of the noise, so beats close together get similar
    // values and the switches come in runs. A higher frequency makes them vary faster, and a
    // higher threshold makes switches rarer.
    const float noise =
        OrvixEngine::Mathf::PerlinNoise(OrvixEngine::Time::get_time() * laneNoiseFrequency, 0.0f);
    return noise > RaceContext::laneSwitchThreshold;
}

void BeatObjectSpawner::StartRepeatSpawn(std::int32_t column, std::int32_t kind, std::int32_t limit,
                                         float interval)
{
    StartCoroutine(CreateRepeatSpawnRoutine(column, kind, limit, interval));
}

void BeatObjectSpawner::StopRepeatSpawn()
{
    // Stops the whole chain, since each run of a repeat is a coroutine of its own on this
    // behaviour; every other repeat running here stops with it.
    StopAllCoroutines();
}

System::Collections::IEnumerator* BeatObjectSpawner::CreateRepeatSpawnRoutine(std::int32_t column,
                                                                              std::int32_t kind,
                                                                              std::int32_t limit,
                                                                              float interval)
{
    // Only stores the arguments; nothing is spawned until the coroutine first advances.
    auto* routine = ScriptNew<RepeatSpawnRoutine>();
    routine->owner = this;
    routine->column = column;
    routine->kind = kind;
    routine->limit = limit;
    routine->interval = interval;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

bool RepeatSpawnRoutine::MoveNext_Impl()
{
    // One run spawns one object, waits for the interval and starts a fresh routine with the same
    // arguments instead of looping. The beat is built by hand: the column is forced, and the time
    // text comes from the real-time clock, so runs that fall on the same text share the lane
    // bookkeeping of SpawnForBeat.
    BeatObjectSpawner* spawner = ScriptNullCheck(owner);
    ORVIX_ITERATOR_BEGIN
    {
        auto* beat = ScriptNew<BeatEvent>();
        beat->kind = kind;
        beat->column = column;
        beat->variant = true;
        beat->timeText = ScriptToString(OrvixEngine::Time::get_realtimeSinceStartup(),
                                        BeatObjectSpawner::RepeatTimeFormat());
        spawner->SpawnForBeat(beat, true);
        if (limit != -1)
        {
            // The last run stops every routine, this one included.
            if (spawner->repeatSpawnCount == limit - 1)
                spawner->StopAllCoroutines();
            // A limit of -1 repeats without end and leaves the count alone. Otherwise, from a
            // count of 0 and a limit of 3, the runs see 0, 1 and 2, and the run that sees 2 is the
            // last.
            spawner->repeatSpawnCount = spawner->repeatSpawnCount + 1;
        }
    }
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(interval));
    spawner->StartCoroutine(spawner->CreateRepeatSpawnRoutine(column, kind, limit, interval));
    ORVIX_ITERATOR_END
}

System::Collections::Generic::List<BeatObject*>* BeatObjectSpawner::PlacedObjects()
{
    // Collected into a list first, so callers that despawn objects are not thrown off if that
    // changes the children under the spawn root. Children without the behaviour are left out.
    auto* placed = ScriptNew<System::Collections::Generic::List<BeatObject*>>();
    OrvixEngine::Transform* root = ScriptNullCheck(spawnRoot)->get_transform();
    const std::int32_t count = root->get_childCount();
    for (std::int32_t i = 0; i < count; ++i)
    {
        if (auto* object = root->GetChild(i)->GetComponent<BeatObject>())
            placed->Add(object);
    }
    return placed;
}

void BeatObjectSpawner::ResumeAll()
{
    auto* placed = PlacedObjects();
    for (std::int32_t i = 0; i < placed->get_Count(); ++i)
        placed->get_Item(i)->Resume();
}

void BeatObjectSpawner::PauseAll()
{
    auto* placed = PlacedObjects();
    for (std::int32_t i = 0; i < placed->get_Count(); ++i)
        placed->get_Item(i)->Pause();
}

void BeatObjectSpawner::ClearAll()
{
    auto* placed = PlacedObjects();
    for (std::int32_t i = 0; i < placed->get_Count(); ++i)
    {
        // Freezes the animation before the object goes back; Activate restores its speed at the
        // next placement.
        placed->get_Item(i)->Pause();
        placed->get_Item(i)->Despawn();
    }
    // The objects holding these lanes are gone, so a beat that comes again at the same time must
    // find them free.
    ScriptNullCheck(lanesByTime)->Clear();
}

namespace
{
ORVIX_SCRIPT_CLASS(RepeatSpawnRoutine, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner, column, kind, limit, interval);
    builder.Override<&RepeatSpawnRoutine::MoveNext_Impl>("MoveNext");
}
ORVIX_SCRIPT_CLASS(BeatObjectSpawner, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_STATIC_FIELDS(instance, hitEffectCount);
    ORVIX_FIELDS(spawnOffset, spawnRoot, effectsRoot, laneNoiseFrequency, currentLane,
                 lastSpawnPosition, lanesByTime, repeatSpawnCount);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Awake, OnBeatReached, OnMusicStarted, SpawnForBeat, GetSpawnPosition, ChooseLane,
                  ShouldSwitchLane, StartRepeatSpawn, StopRepeatSpawn, CreateRepeatSpawnRoutine,
                  ResumeAll, PauseAll, ClearAll);
}
} // namespace
} // namespace Kelvandor
