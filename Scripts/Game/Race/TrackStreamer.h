// The race track: two pooled segments of equal length around a runner that
// travels forward along z at the race speed. Which prefab comes next is read
// from a list of segment descriptors: a song's list expanded from the
// segment specs (prefab and count) the content loader registers, or a short
// transition list with a gate whose end rebuilds the song's list. In the menu
// the runner loops over the first segment. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Dictionary.h"
#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace OrvixEngine
{
struct GameObject;
}

namespace Kelvandor
{
struct SegmentDescriptor : System::Object
{
    System::String* prefabName;
    // Which copy of its segment spec this is (0 to 5 for the run-out).
    std::int32_t index;
    // Marks the end of a transition list.
    bool isLast;

    void Ctor() {}
    static SegmentDescriptor* Make(System::String* name, std::int32_t index, bool isLast);
};

struct SegmentSpec : System::Object
{
    System::String* prefabName;
    std::int32_t count;
    ScriptArray<SegmentDescriptor*>* descriptors;

    void Ctor() { count = 1; }
    void BuildDescriptors();
};

struct TrackStreamer;
struct SegmentAnimator;

struct TrackMoveRoutine : ScriptIterator
{
    TrackStreamer* owner;

    bool MoveNext_Impl();
};

struct TrackStreamer : OrvixEngine::MonoBehaviour
{
    using DescriptorList = System::Collections::Generic::List<SegmentDescriptor*>;
    using AnimatorList = System::Collections::Generic::List<SegmentAnimator*>;
    using SpecTable =
        System::Collections::Generic::Dictionary<std::int32_t, ScriptArray<SegmentSpec*>*>;

    static System::String* GateSegmentName() { return ORVIX_STR("GateSegment"); }
    static System::String* TutorialSegmentName() { return ORVIX_STR("TutorialSegment"); }
    // Named in the gate family: the pool's general family holds the run-out,
    // so its board is set up when it comes and a song's unload clears it.
    static System::String* RunoutSegmentName() { return ORVIX_STR("GateSegmentRunout"); }
    static System::String* StaticBatchLayerName() { return ORVIX_STR("TrackBatch"); }
    static System::String* SwitchSongLogText() { return ORVIX_STR("Track switches song at "); }
    static System::String* NoSongSegmentsError()
    {
        return ORVIX_STR("No track segments for song ");
    }
    // The tween kit's name of the jolt's target.
    static System::String* ReactionValueProperty() { return ORVIX_STR("reactionValue"); }

    static inline TrackStreamer* instance;

    OrvixEngine::GameObject* runner;
    OrvixEngine::GameObject* hiddenOnBegin;
    OrvixEngine::GameObject* segmentRoot;
    std::int32_t nextIndex;
    DescriptorList* segments;
    DescriptorList* pendingSegments;
    float speed;
    // The animators of the live segments, in the order they were spawned.
    AnimatorList* animators;
    OrvixEngine::Vector3 startPosition;
    float segmentLength;
    OrvixEngine::GameObject* nextSegment;
    OrvixEngine::GameObject* currentSegment;
    std::int32_t segmentCount;
    SpecTable* songSegmentSpecs;
    // Where the race controller's obstacle jolt tweens to; nothing reads it.
    float reactionValue;

    void Ctor();
    void Awake();
    ORVIX_VIRTUAL(Begin) void Begin_Impl();
    ORVIX_VIRTUAL(ResetComponent) void ResetComponent_Impl();
    ORVIX_VIRTUAL(StartMoving) void StartMoving_Impl();
    ORVIX_VIRTUAL(StopMoving) void StopMoving_Impl();
    ORVIX_VIRTUAL(SpawnNextSegment) void SpawnNextSegment_Impl();
    ORVIX_VIRTUAL(BuildSongSegments) void BuildSongSegments_Impl();
    ORVIX_VIRTUAL(BuildTutorialTrack) void BuildTutorialTrack_Impl();
    void Recenter();
    // One frame of the move routine.
    void MoveStep(float frameTime);
    void RegisterSongSegments(std::int32_t songId, ScriptArray<SegmentSpec*>* specs);
    void SwitchToSong(std::int32_t songId);
    void QueueSongGate();
    void QueueFinishGate();
    void DespawnSegmentsNamed(System::String* fragment, bool general);
    // SegmentAnimator::Pulse on every live animator, in list order.
    void PlayPulse(float duration, float factor);
    // The obstacle jolt: the reaction value out to 4 and back.
    void Jolt();
    System::Collections::IEnumerator* CreateMoveRoutine();

private:
    // The live descriptors c and x marked last, then `pendingSegments`
    // started with them; the caller appends and calls UsePending.
    void BeginTransition();
    void UsePending();
    void GiveBack(OrvixEngine::GameObject* segment);
    // A given-back segment's animator: its tweens killed, out of the list.
    void DropAnimator(OrvixEngine::GameObject* segment);
    OrvixEngine::GameObject* SpawnAt(SegmentDescriptor* descriptor, float z);
};

// The board of a gate segment: the song's two texts, the gate's collider.
struct SongBoard : OrvixEngine::MonoBehaviour
{
    static System::String* SongBoardTextPrefix() { return ORVIX_STR("<"); }
    static System::String* SongBoardTextMiddleA() { return ORVIX_STR("\n"); }
    static System::String* SongBoardTextMiddleB() { return ORVIX_STR("- "); }
    static System::String* SongBoardTextSuffix() { return ORVIX_STR(">"); }

    std::int32_t boardMode;
    OrvixEngine::GameObject* textRoot;
    OrvixEngine::GameObject* gateObject;
    OrvixEngine::GameObject* extraObject;

    void Setup();
    // The board's text for the catalogue track at `entry`, clamped to the
    // list; false when there is no track list.
    bool WriteText(std::int32_t entry);
};
} // namespace Kelvandor
