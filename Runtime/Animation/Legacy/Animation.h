// Animation (class 111): the legacy animation component. It names a default
// clip and a list of clips, creates one AnimationState per legacy clip the
// first time its states are asked for, plays, cross-fades and queues them,
// and samples the playing states into the objects below it, blended by layer.
// It can restrict its work to the frames in which one of its renderers is
// visible.
//
// Animation.cpp: data, life cycle, states and culling; AnimationTransfer.cpp:
// the stored form; AnimationUpdate.cpp: the per-step advance;
// AnimationSampling.cpp: bindings and blending; AnimationPlayback.cpp: play,
// cross-fade and the play queue. Main thread.
#pragma once

#include "Runtime/Animation/Legacy/AnimationState.h"
#include "Runtime/Animation/Legacy/CurveBindings.h"
#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/Scene/Behaviours/Behaviour.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AnimationClip;
class Renderer;
class Transform;

class Animation : public Behaviour
{
public:
    static constexpr int kClassID = 111;

    enum DirtyFlags : std::uint32_t
    {
        kRebuildBindings = 1,
        kSortStates = 2,
    };
    enum PlayMode : int
    {
        // Stops (or fades out) the other states of the same layer.
        kStopSameLayer = 0,
        // Given to Play or PlayState: a queued play of a clone.
        kPlayQueuedInstead = 1,
        // Stops (or fades out) the states of every layer.
        kStopAllLayers = 4,
    };
    enum QueueMode : int
    {
        kQueueCompleteOthers = 0,
        kQueuePlayNow = 2,
    };
    enum CullingType : int
    {
        kCullingAlwaysAnimate = 0,
        kCullingBasedOnRenderers = 1,
    };
    // The active-state cache: sampled with per-curve masks up to this many.
    static constexpr int kMaxActiveStates = 32;

    Animation(MemoryLabel label, ObjectCreationMode mode);
    ~Animation() override;

    void OnAfterLoad(int mode) override;
    // Stops every state and empties the queue; keeps the update-list membership.
    void Deactivate(int mode) override;
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER
    // Joins the tail of the frame list (or the animate-physics list) when it
    // is enabled, active, has states and is visible or never culled; leaves
    // its list otherwise.
    void AddToManager() override;
    void RemoveFromManager() override;
    void PrepareForDelete() override;
    // On the frame list or the animate-physics list.
    bool IsInUpdateList() const { return m_UpdateNode.IsInList(); }

    // Serialized settings.
    AnimationClip* GetClip() const;
    void SetClip(AnimationClip* clip);
    const dynamic_array<PPtr<AnimationClip>>& GetClips() const { return m_Animations; }
    void SetClips(const std::vector<AnimationClip*>& clips);
    int GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int mode) { m_WrapMode = mode; }
    bool GetPlayAutomatically() const { return m_PlayAutomatically; }
    void SetPlayAutomatically(bool play) { m_PlayAutomatically = play; }
    bool GetAnimatePhysics() const { return m_AnimatePhysics; }
    void SetAnimatePhysics(bool animatePhysics) { m_AnimatePhysics = animatePhysics; }
    int GetCullingType() const { return m_CullingType; }
    // 2 and 3 are stored as 1.
    void SetCullingType(int type);

    // States. The look-ups create the states first when there are none.
    void BuildAnimationStates();
    AnimationState* GetState(const std::string& name);
    AnimationState* GetStateByClip(const AnimationClip* clip);
    int GetStateCount();
    AnimationState* GetStateAtIndex(int index);
    // The states as they are, without creating them.
    const std::vector<std::unique_ptr<AnimationState>>& GetStatesInternal() const { return m_States; }
    // The clip when it is legacy; otherwise a warning and null.
    AnimationClip* CheckLegacyClip(AnimationClip* clip);
    void StopAllStates();

    // Culling by the visibility of the renderers below the component.
    bool IsVisible() const { return m_Visible; }
    void SetVisible(bool visible);
    void RecomputeVisibility();
    void RebuildCullingRenderers();
    void UnregisterCullingRenderers();
    const std::vector<Renderer*>& GetCullingRenderers() const { return m_CullingRenderers; }

    // One step of the component at the global time (AnimationUpdate.cpp).
    void UpdateAnimation(double globalTime);

    // Samples the playing states into their targets (AnimationSampling.cpp).
    void Sample();
    const dynamic_array<CurveTarget>& GetBoundCurves() const { return m_BoundCurves; }
    const dynamic_array<Transform*>& GetAnimatedTransforms() const { return m_AffectedTransforms; }
    std::uint32_t GetAnimatedTransformMask() const { return m_AffectedTransformMask; }
    std::uint32_t GetDirtyFlags() const { return m_DirtyFlags; }

    // Playback (AnimationPlayback.cpp).
    bool Play(const std::string& name, int playMode);
    void CrossFade(const std::string& name, float fadeLength, int playMode);
    AnimationState* QueueCrossFade(const std::string& name, float fadeLength, int queueMode, int playMode);
    void PlayState(AnimationState& state, int playMode);
    bool PlayDefaultAnimation(int playMode);
    bool IsPlaying(const std::string& name);
    bool GetIsPlaying() const;
    AnimationState* CloneForQueue(AnimationState* state);
    void CrossFadeState(AnimationState& target, float fadeLength, int playMode, bool clearQueue);
    AnimationState* QueueCrossFadeState(AnimationState* state, float fadeLength, int queueMode, int playMode);
    // Starts the queued plays whose turn has come; true when one started.
    bool ProcessQueue();
    // The time the enabled states still play, over all layers and on one.
    void GetTimeRemaining(int layer, float& allLayers, float& onLayer) const;
    std::size_t GetQueueSize() const { return m_Queue.size(); }

private:
    struct QueuedPlay
    {
        int playMode = 0;
        float fadeLength = 0.0f;
        AnimationState* state = nullptr;
    };

    static void OnRendererEvent(void* userData, Object* object, int eventType);
    void Cleanup();
    void ClearBoundCurves();
    void DestroyState(std::size_t index);

    // Sampling steps (AnimationSampling.cpp).
    void SampleInternal();
    void ValidateCurveTargets();
    void RebuildBindings();
    void SortStates();
    bool UpdateActiveStates();
    void BlendMasked();
    void BlendGeneral();
    void NotifyAnimatedTransforms();

    // Serialized.
    PPtr<AnimationClip> m_Animation;
    dynamic_array<PPtr<AnimationClip>> m_Animations;
    std::int32_t m_WrapMode = 0;
    bool m_PlayAutomatically = true;
    bool m_AnimatePhysics = false;
    std::int32_t m_CullingType = 0;

    // Run-time.
    BehaviourListNode m_UpdateNode{this};
    bool m_Visible = false;
    std::vector<Renderer*> m_CullingRenderers;
    dynamic_array<CurveTarget> m_BoundCurves;
    dynamic_array<Transform*> m_AffectedTransforms;
    std::uint32_t m_AffectedTransformMask = 0;
    std::vector<std::unique_ptr<AnimationState>> m_States;
    AnimationState* m_ActiveStates[kMaxActiveStates] = {};
    int m_ActiveStateCount = 0;
    std::uint32_t m_DirtyFlags = 0;
    std::vector<QueuedPlay> m_Queue;
};
