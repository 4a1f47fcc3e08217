/*
 * Moves the runner along an endless track while keeping two pooled segments in place, the current
 * one and the next. A coroutine calls MoveStep each frame; on crossing a segment's end it raises
 * segmentCount and calls SpawnNextSegment, which returns both segments to the pool and places two
 * again from the list `segments` at nextIndex. RegisterSongSegments must supply a song's specs
 * before BuildSongSegments turns them into that list. Song changes and gates replace it with a
 * short pending list whose marked last entry triggers a rebuild for RaceContext's song. Gate and
 * tutorial prefabs may carry a SongBoard, set up on each spawn.
 */
#include "Scripts/Game/Race/TrackStreamer.h"

#include "Platform/TweenKit/Ease.h"
#include "Platform/TweenKit/TweenParams.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Boot/DeviceProfile.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/LiveObject.h"
#include "Scripts/Game/Race/GateTrigger.h"
#include "Scripts/Game/Race/PrefabPool.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/SceneComponent.h"
#include "Scripts/Game/Race/SegmentAnimator.h"
#include "Scripts/OrvixEngine/Collider.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/LayerMask.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/StaticBatchingUtility.h"
#include "Scripts/OrvixEngine/TextComponents.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

#include <algorithm>

namespace Kelvandor
{
namespace
{
using OrvixEngine::GameObject;
using OrvixEngine::Vector3;
using System::String;

// Picks the pool operation pair: names holding the gate or tutorial text use Spawn and Despawn,
// others SpawnSegment and DespawnSegment. SpawnAt tests the prefab name and GiveBack the object's
// name, so both must contain the text.
bool IsGeneral(String* name)
{
    return name != nullptr && (name->Contains(TrackStreamer::GateSegmentName()) ||
                               name->Contains(TrackStreamer::TutorialSegmentName()));
}

} // namespace

// isLast counts only when the entry stands at the end of the list: entering it then makes
// SpawnNextSegment rebuild from the song's specs instead of starting the same list again.
SegmentDescriptor* SegmentDescriptor::Make(String* name, std::int32_t index, bool isLast)
{
    auto* descriptor = ScriptNew<SegmentDescriptor>();
    descriptor->prefabName = name;
    descriptor->index = index;
    descriptor->isLast = isLast;
    return descriptor;
}

void SegmentSpec::BuildDescriptors()
{
    // A negative count gives an empty array. A count of 3 gives indexes 0, 1 and 2, none marked
    // last. The descriptors are new on each call, so marks set by BeginTransition do not carry
    // over into a rebuilt song.
    descriptors = ScriptArrayNew<SegmentDescriptor*>(std::max(count, 0));
    for (std::int32_t i = 0; i < descriptors->Length(); ++i)
        descriptors->AtUnchecked(i) = SegmentDescriptor::Make(prefabName, i, false);
}

bool TrackMoveRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    for (;;)
    {
        // One step per resume, without an end of its own; StopMoving_Impl stops the routine from
        // outside.
        owner->MoveStep(OrvixEngine::Time::get_deltaTime());
        ORVIX_YIELD(nullptr);
    }
    ORVIX_ITERATOR_END
}

void TrackStreamer::Ctor()
{
    speed = 1.0f;
    segmentLength = 90.0f;
    segmentCount = 1;
    songSegmentSpecs = ScriptNew<SpecTable>();
    animators = ScriptNew<AnimatorList>();
}

void TrackStreamer::Awake()
{
    // Set before Begin so that code reached from there can already use the instance.
    instance = this;
    Begin();
}

void TrackStreamer::Begin_Impl()
{
    nextIndex = 0;
    segmentCount = 1;
    if (Alive(hiddenOnBegin))
        hiddenOnBegin->SetActive(false);
    // The position is local, and it is the origin for the distance test in MoveStep as well as the
    // place ResetComponent_Impl returns to.
    if (Alive(runner))
        startPosition = runner->get_transform()->get_localPosition();
}

// Only the counters and the runner go back; the segment list and the spawned segments stay until
// SpawnNextSegment or DespawnSegmentsNamed deals with them.
void TrackStreamer::ResetComponent_Impl()
{
    nextIndex = 0;
    segmentCount = 1;
    if (Alive(runner))
        runner->get_transform()->set_localPosition(startPosition);
}

void TrackStreamer::Recenter()
{
    // Shifts runner and segments back together so that coordinates stay small and nothing appears
    // to move. With length 90 and segmentCount 4 the shift is 270: a runner at 300 lands at 30,
    // the current segment goes from 270 to 0 and the next from 360 to 90. With segmentCount 1 the
    // shift is 0.
    const float back = segmentLength * static_cast<float>(segmentCount - 1);
    for (GameObject* moved : {runner, currentSegment, nextSegment})
    {
        if (!Alive(moved))
            continue;
        OrvixEngine::Transform* transform = moved->get_transform();
        Vector3 position = transform->get_localPosition();
        position.z -= back;
        transform->set_localPosition(position);
    }
    // Must follow the shift, which was computed from the old count. MoveStep's next limit is again
    // one length from the start.
    segmentCount = 1;
}

void TrackStreamer::StartMoving_Impl()
{
    // Pair each start with StopMoving_Impl, since two running routines would move the runner twice
    // per frame.
    StartCoroutine(CreateMoveRoutine());
}

void TrackStreamer::StopMoving_Impl()
{
    // Animators are reset as well, so a segment is not left halfway through a pulse when the track
    // halts.
    for (SegmentAnimator* animator : *animators)
        ScriptNullCheck(animator)->ResetComponent();
    StopAllCoroutines();
}

void TrackStreamer::PlayPulse(float duration, float factor)
{
    for (SegmentAnimator* animator : *animators)
        ScriptNullCheck(animator)->Pulse(duration, factor);
}

System::Collections::IEnumerator* TrackStreamer::CreateMoveRoutine()
{
    auto* routine = ScriptNew<TrackMoveRoutine>();
    routine->owner = this;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

void TrackStreamer::MoveStep(float frameTime)
{
    speed = RaceContext::speed;
    if (!Alive(runner))
        return;
    OrvixEngine::Transform* transform = runner->get_transform();
    const Vector3 position = transform->get_localPosition();
    const float step = speed * frameTime * RaceContext::speedFactor;
    // With start 0, length 90, segmentCount 1 and a step of 0.6, a runner at 89.5 would reach 90.1
    // and so crosses. It is not moved in that frame; the next call tests against 180 and moves it
    // on.
    if (position.z + step >= startPosition.z + segmentLength * static_cast<float>(segmentCount))
    {
        if (RaceContext::inMenu)
        {
            // In the menu the runner jumps back to the start and runs over the same segment again;
            // segmentCount and the list stay as they are.
            transform->set_localPosition(startPosition);
        }
        else
        {
            // Raised first because SpawnNextSegment places the segments by it.
            segmentCount = segmentCount + 1;
            SpawnNextSegment();
        }
        return;
    }
    transform->set_localPosition(Vector3{position.x, position.y, position.z + step});
}

void TrackStreamer::DropAnimator(GameObject* segment)
{
    auto* animator = segment->GetComponent<SegmentAnimator>();
    if (!Alive(animator))
        return;
    // Tweens end before the segment returns to the pool, and leaving the list keeps
    // StopMoving_Impl and PlayPulse from reaching an animator whose segment is no longer in use.
    animator->KillTweens();
    animators->Remove(animator);
}

void TrackStreamer::GiveBack(GameObject* segment)
{
    // Done even when the pool is gone, so the animator list holds no segment that the streamer has
    // let go.
    DropAnimator(segment);
    PrefabPool* pool = PrefabPool::instance;
    if (!Alive(pool))
        return;
    if (IsGeneral(segment->get_name()))
        pool->Despawn(segment);
    else
        pool->DespawnSegment(segment);
}

GameObject* TrackStreamer::SpawnAt(SegmentDescriptor* descriptor, float z)
{
    PrefabPool* pool = PrefabPool::instance;
    if (!Alive(pool) || descriptor == nullptr)
        return nullptr;
    String* name = descriptor->prefabName;
    GameObject* spawned = nullptr;
    if (IsGeneral(name))
    {
        spawned = pool->Spawn(name, false);
        if (spawned != nullptr)
        {
            // Pooled boards keep what their last use left on them, so text, tag and visibility are
            // set again on each spawn.
            if (auto* board = spawned->GetComponent<SongBoard>(); Alive(board))
                board->Setup();
        }
    }
    else
    {
        spawned = pool->SpawnSegment(name, false);
    }
    if (spawned == nullptr)
        return nullptr;
    if (auto* animator = spawned->GetComponent<SegmentAnimator>(); Alive(animator))
        animators->Add(animator);
    OrvixEngine::Transform* transform = spawned->get_transform();
    transform->set_localScale(Vector3{1.0f, 1.0f, 1.0f});
    // Parenting comes before the local position: keeping the world position on SetParent rewrites
    // the local one, and the assignment after it puts the segment at z under the root.
    if (Alive(segmentRoot))
        transform->SetParent(segmentRoot->get_transform(), true);
    transform->set_localPosition(Vector3{0.0f, 0.0f, z});

    auto* renderers = spawned->GetComponentsInChildren<OrvixEngine::MeshRenderer>();
    const std::int32_t layer = OrvixEngine::LayerMask::NameToLayer(StaticBatchLayerName());
    // Low-end devices batch every mesh renderer of the segment, others only those on the static
    // batch layer.
    auto batched = [layer](OrvixEngine::MeshRenderer* renderer) {
        return DeviceProfile::lowEndDevice || renderer->get_gameObject()->get_layer() == layer;
    };
    // Counted first, so the one array the combiner takes is the only one made.
    std::int32_t taken = 0;
    for (std::int32_t i = 0; i < renderers->Length(); ++i)
        taken += batched(renderers->AtUnchecked(i)) ? 1 : 0;
    if (taken == 0)
        return spawned;
    auto* batch = ScriptArrayNew<GameObject*>(taken);
    // Reused as the write index. The second pass applies the same test as the count, so it fills
    // the array exactly.
    taken = 0;
    for (std::int32_t i = 0; i < renderers->Length(); ++i)
    {
        if (!batched(renderers->AtUnchecked(i)))
            continue;
        GameObject* owner = renderers->AtUnchecked(i)->get_gameObject();
        owner->set_isStatic(true);
        batch->AtUnchecked(taken++) = owner;
    }
    // The segment itself is given as the root of the batch; it is also the object whose transform
    // Recenter moves.
    OrvixEngine::StaticBatchingUtility::Combine(batch, spawned);
    return spawned;
}

void TrackStreamer::SpawnNextSegment_Impl()
{
    // Both segments are returned and placed anew, even the one that only changes from next to
    // current. The fields are emptied at once so that the early return below leaves no reference
    // to pooled objects.
    if (nextSegment != nullptr)
        GiveBack(nextSegment);
    nextSegment = nullptr;
    if (currentSegment != nullptr)
        GiveBack(currentSegment);
    currentSegment = nullptr;
    if (segments == nullptr || segments->get_Count() == 0)
    {
        OrvixEngine::Debug::Log(
            String::Concat(PrefabPool::SegmentMissingLog(), RaceContext::songId.Get()));
        return;
    }
    // An index past a list that changed under it starts the list again.
    if (nextIndex >= segments->get_Count())
        nextIndex = 0;
    // nextIndex names the entry being entered. In a list of four it goes 0, 1, 2, 3, each call
    // placing that entry and the one after it.
    SegmentDescriptor* entered = segments->get_Item(nextIndex);
    currentSegment = SpawnAt(entered, segmentLength * static_cast<float>(segmentCount - 1));
    if (segments->get_Count() == nextIndex + 1)
    {
        if (entered != nullptr && entered->isLast)
        {
            // Leaves `segments` on a new list, possibly an empty one, so the count is read again
            // below. The index is reset before the broadcast so that listeners find a consistent
            // state.
            BuildSongSegments();
            nextIndex = 0;
            EventMessenger<>::Broadcast(EventNames::TrackLoopRestarted(),
                                        BroadcastMode::ListenerOptional);
        }
        else
        {
            nextIndex = 0;
        }
    }
    // After a restart nextIndex is 0, so entry 1 is placed as the next segment and entered by the
    // following call. A list with a single entry has no next segment; nextIndex then ends at 1 and
    // the range test above sets it back to 0.
    if (segments->get_Count() > nextIndex + 1)
        nextSegment = SpawnAt(segments->get_Item(nextIndex + 1),
                              segmentLength * static_cast<float>(segmentCount));
    else
        OrvixEngine::Debug::Log(
            String::Concat(PrefabPool::SegmentMissingLog(), RaceContext::songId.Get()));
    nextIndex = nextIndex + 1;
}

void TrackStreamer::RegisterSongSegments(std::int32_t songId, ScriptArray<SegmentSpec*>* specs)
{
    // Replaces specs already held for the song; the running list changes only at the next
    // BuildSongSegments.
    songSegmentSpecs->set_Item(songId, specs);
}

void TrackStreamer::BuildSongSegments_Impl()
{
    ScriptArray<SegmentSpec*>* specs = nullptr;
    if (!songSegmentSpecs->TryGetValue(RaceContext::songId, specs) || specs == nullptr)
    {
        OrvixEngine::Debug::LogError(
            String::Concat(NoSongSegmentsError(), RaceContext::songId.Get()));
        if (segments != nullptr)
            segments->Clear();
        // An empty list rather than null, so SpawnNextSegment logs and returns. nextIndex is not
        // touched here; resetting it is up to the caller.
        segments = ScriptNew<DescriptorList>();
        return;
    }
    auto* built = ScriptNew<DescriptorList>();
    for (std::int32_t i = 0; i < specs->Length(); ++i)
    {
        SegmentSpec* spec = specs->AtUnchecked(i);
        if (spec == nullptr)
            continue;
        spec->BuildDescriptors();
        // Specs are laid end to end: counts 2 and 3 give five entries with indexes 0, 1, 0, 1, 2.
        for (std::int32_t j = 0; j < spec->descriptors->Length(); ++j)
            built->Add(spec->descriptors->AtUnchecked(j));
    }
    if (segments != nullptr)
        segments->Clear();
    segments = built;
}

void TrackStreamer::BeginTransition()
{
    ScriptNullCheck(segments);
    // With nextIndex 3 this takes entries 2 and 3, so the new list begins with the segments being
    // driven on and the track does not jump. At nextIndex 0 both are entry 0. nextIndex must lie
    // inside the list, or get_Item raises.
    const std::int32_t current = std::max(nextIndex - 1, 0);
    SegmentDescriptor* c = segments->get_Item(current);
    SegmentDescriptor* x = segments->get_Item(nextIndex);
    // Both are marked because callers may append nothing: the list then ends at x, and entering it
    // must still start the rebuild.
    ScriptNullCheck(c)->isLast = true;
    ScriptNullCheck(x)->isLast = true;
    // After UsePending both fields hold one list, so this Clear can empty `segments` too. That is
    // why c and x are fetched before it.
    if (pendingSegments != nullptr)
        pendingSegments->Clear();
    pendingSegments = ScriptNew<DescriptorList>();
    pendingSegments->Add(c);
    pendingSegments->Add(x);
}

void TrackStreamer::UsePending()
{
    segments = pendingSegments;
    nextIndex = 0;
}

void TrackStreamer::SwitchToSong(std::int32_t songId)
{
    OrvixEngine::Debug::Log(String::Concat(SwitchSongLogText(), nextIndex));
    BeginTransition();
    // The list becomes c, x, gate, runout. During the tutorial, with an id other than 2, it stays
    // c, x, and the new song's segments follow straight after x.
    if (songId == 2 || !RaceContext::tutorialActive)
    {
        pendingSegments->Add(SegmentDescriptor::Make(GateSegmentName(), 0, true));
        pendingSegments->Add(SegmentDescriptor::Make(RunoutSegmentName(), 0, true));
    }
    UsePending();
    // The ids change before the spawn, since a SongBoard set up there and a rebuild of the list
    // both read RaceContext::songId.
    RaceContext::previousSongId = RaceContext::songId.Get();
    RaceContext::songId = songId;
    SpawnNextSegment();
}

// Gives c, x, gate. The song id is unchanged, so entering the gate rebuilds the list for whatever
// song RaceContext names at that moment.
void TrackStreamer::QueueSongGate()
{
    BeginTransition();
    pendingSegments->Add(SegmentDescriptor::Make(GateSegmentName(), 0, true));
    UsePending();
    SpawnNextSegment();
}

void TrackStreamer::QueueFinishGate()
{
    BeginTransition();
    pendingSegments->Add(SegmentDescriptor::Make(GateSegmentName(), 0, true));
    // Nine entries in all: c, x, the gate and six runouts to roll out on. Nothing is spawned here;
    // the new list is first used when the runner next crosses a segment's end.
    for (std::int32_t i = 0; i < 6; ++i)
        pendingSegments->Add(SegmentDescriptor::Make(RunoutSegmentName(), i, true));
    UsePending();
}

void TrackStreamer::BuildTutorialTrack_Impl()
{
    if (pendingSegments != nullptr)
        pendingSegments->Clear();
    pendingSegments = ScriptNew<DescriptorList>();
    // Neither entry is marked last, so reaching the end restarts this list without a rebuild from
    // song specs and without the TrackLoopRestarted message.
    pendingSegments->Add(SegmentDescriptor::Make(TutorialSegmentName(), 0, false));
    pendingSegments->Add(SegmentDescriptor::Make(TutorialSegmentName(), 1, false));
    UsePending();
    SpawnNextSegment();
}

void TrackStreamer::DespawnSegmentsNamed(String* fragment, bool general)
{
    PrefabPool* pool = PrefabPool::instance;
    if (!Alive(segmentRoot) || !Alive(pool))
        return;
    OrvixEngine::Transform* root = segmentRoot->get_transform();
    // The children are copied first, because returning a segment to the pool may reparent it and
    // shift the indexes of those still to be visited.
    auto* children = ScriptNew<System::Collections::Generic::List<OrvixEngine::Transform*>>();
    for (std::int32_t i = 0; i < root->get_childCount(); ++i)
        children->Add(root->GetChild(i));
    for (OrvixEngine::Transform* child : *children)
    {
        GameObject* segment = child->get_gameObject();
        if (!segment->get_name()->Contains(fragment))
            continue;
        DropAnimator(segment);
        // The caller chooses the pool operation here instead of IsGeneral, so `general` must match
        // the way the named segments were spawned.
        if (general)
            pool->Despawn(segment);
        else
            pool->DespawnSegment(segment);
    }
    // Cleared so that SpawnNextSegment does not give back a segment the pool already has.
    nextSegment = nullptr;
    currentSegment = nullptr;
}

void TrackStreamer::Jolt()
{
    // An earlier jolt is ended first so that two tweens do not drive the value together. Two yoyo
    // loops of 0.1 seconds take it to 4 and back, 0.2 seconds in all.
    TweenKit::Tweens::KillTweensOf(this);
    TweenKit::Tweens::To(this, 0.1f,
                         ScriptNew<TweenKit::TweenParams>()
                             ->Prop(ReactionValueProperty(), 4.0f)
                             ->Loops(2, TweenKit::LoopType::Yoyo)
                             ->Ease(TweenKit::EaseType::EaseOutExpo));
}

bool SongBoard::WriteText(std::int32_t entry)
{
    BootLoader* boot = BootLoader::instance;
    if (!Alive(boot) || boot->dataTable3 == nullptr || boot->dataTable3->tracks == nullptr)
        return false;
    auto* tracks = boot->dataTable3->tracks;
    // Must precede the clamp, whose upper bound would be -1 for an empty list. With ten tracks,
    // entry -1 becomes 0 and entry 12 becomes 9.
    if (tracks->get_Count() == 0)
        return false;
    TrackItem* track = tracks->get_Item(std::clamp(entry, 0, tracks->get_Count() - 1));
    if (track == nullptr || !Alive(textRoot))
        return false;
    auto* mesh = textRoot->GetComponentInChildren<OrvixEngine::TextMesh>();
    if (!Alive(mesh))
        return false;
    auto encode = [](String* text)
    {
        // A missing title or artist is encoded as empty text, so the surrounding layout text is
        // still written.
        return GlyphOffsetEncoder::EncodeRange30000(text == nullptr ? String::get_Empty()
                                                                    : text->ToLower());
    };
    mesh->set_text(String::Concat(SongBoardTextPrefix(), encode(track->title),
                                  SongBoardTextMiddleA(), SongBoardTextMiddleB(),
                                  encode(track->artist), SongBoardTextSuffix()));
    return true;
}

void SongBoard::Setup()
{
    const std::int32_t song = RaceContext::songId;
    if (boardMode == 0)
    {
        if (Alive(gateObject))
        {
            // A pooled gate may come back with its collider disabled, so it is enabled for each
            // new use.
            if (auto* collider = gateObject->GetComponent<OrvixEngine::Collider>(); Alive(collider))
                collider->set_enabled(true);
            // One gate segment serves every gate of the track: the gate after
            // the last song of the sequence is the finish, every other one
            // starts the song that follows it.
            if (auto* gate = gateObject->GetComponent<GateTrigger>(); Alive(gate))
            {
                const bool finish = RaceContext::mode == 0 && RaceContext::allSongsDone;
                gate->tag = finish ? GateTrigger::FinishTag() : GateTrigger::LoopTag();
            }
            gateObject->SetActive(true);
        }
        if (Alive(textRoot))
            textRoot->SetActive(true);
        // Song ids count from 1 and entries from 0. For song 3 the board shows entry 2 in mode 1
        // or when all songs are done, otherwise entry 1, the song before. Song 1 then gives -1,
        // which WriteText clamps to 0.
        const bool whole = RaceContext::mode == 1 || RaceContext::allSongsDone;
        WriteText(whole ? song - 1 : song - 2);
        EventMessenger<std::int32_t>::Broadcast(EventNames::TrackSongReady(), song,
                                                BroadcastMode::ListenerOptional);
    }
    else if (boardMode == 1)
    {
        // This board stays hidden during the tutorial and after the last song; its text is written
        // only when shown. Board modes other than 0 and 1 change nothing.
        const bool shown = !RaceContext::tutorialActive && !RaceContext::allSongsDone;
        if (Alive(textRoot))
            textRoot->SetActive(shown);
        if (Alive(extraObject))
            extraObject->SetActive(shown);
        if (shown)
            WriteText(song - 1);
    }
}

ORVIX_SCRIPT_CLASS(SegmentDescriptor, kGameImage, kGameNamespace)
{
    ORVIX_FIELDS(prefabName, index, isLast);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(SegmentSpec, kGameImage, kGameNamespace)
{
    ORVIX_FIELDS(prefabName, count, descriptors);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(BuildDescriptors);
}

ORVIX_SCRIPT_CLASS(TrackMoveRoutine, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner);
    // Binds the routine's body to the name by which the coroutine machinery resumes it.
    builder.Override<&TrackMoveRoutine::MoveNext_Impl>("MoveNext");
}

ORVIX_SCRIPT_CLASS(TrackStreamer, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Interface<ISceneComponent>();
    ORVIX_STATIC_FIELDS(instance);
    ORVIX_FIELDS(runner, hiddenOnBegin, segmentRoot, nextIndex, segments, pendingSegments, speed,
                 animators, startPosition, segmentLength, nextSegment, currentSegment, segmentCount,
                 songSegmentSpecs, reactionValue);
    ORVIX_CONSTRUCTOR();
    // These have their bodies in the _Impl methods. Calls by the plain name, such as MoveStep's
    // SpawnNextSegment, go through the virtual dispatch and so reach an override.
    ORVIX_VIRTUALS(Begin, ResetComponent, StartMoving, StopMoving, SpawnNextSegment,
                   BuildSongSegments, BuildTutorialTrack);
    ORVIX_METHODS(Awake, Recenter, MoveStep, RegisterSongSegments, SwitchToSong, QueueSongGate,
                  QueueFinishGate, DespawnSegmentsNamed, PlayPulse, Jolt, CreateMoveRoutine);
}

ORVIX_SCRIPT_CLASS(SongBoard, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(boardMode, textRoot, gateObject, extraObject);
    ORVIX_METHODS(Setup, WriteText);
}
} // namespace Kelvandor
