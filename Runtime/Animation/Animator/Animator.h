// Animator (class 95): the component that animates its game object with an
// animator controller. It plays a graph rooted at its own controller playable
// through its DirectorPlayer play state, binds the controller's clips and its
// avatar to the transforms and properties below it, tracks the renderers that
// decide its visibility, and runs its per-frame work in the director's two
// batches (AnimatorUpdate.cpp). Main thread, except the evaluation and value
// writes, which run as jobs touching only their own Animator's records.
#pragma once

#include "Runtime/Animation/ControllerMemory/ControllerMemory.h"
#include "Runtime/Animation/Director/DirectorPlayer.h"
#include "Runtime/Animation/Kinevra/Evaluation/EvaluationRecords.h"
#include "Runtime/Animation/Kinevra/KinevraAllocator.h"
#include "Runtime/Animation/Playables/AnimationPlayable.h"
#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Base/Math/Quaternionf.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Core/Objects/ObjectTransfer.h"
#include "Runtime/Core/Objects/ObjectUserList.h"
#include "Runtime/Core/Objects/PPtr.h"

#include <cstdint>
#include <string_view>
#include <vector>

class AnimatorControllerPlayable;
class Renderer;
class RuntimeAnimatorController;
class Transform;
struct AnimatorBindingConstant;
struct ClipBindingConstant;
struct ClipMemorySet;
struct SkeletonPose;
struct SkeletonTransformBinding;

enum AnimatorCullingMode : std::int32_t
{
    kCullNone = 0,
    kCullWrites = 1,
    kCullAll = 2,
};

enum AnimatorUpdateMode : std::int32_t
{
    kUpdateFrameScaled = 0,
    kUpdateFixedStep = 1,
    kUpdateFrameUnscaled = 2,
};

enum : std::uint32_t
{
    kAnimatorBusyRootMotion = 2,
    kAnimatorBusyIK = 4,
};

// The avatar constant of a referenced avatar object: one place maps an
// object to its constant. No class of this engine carries one; a class that
// does registers its getter (null clears it).
using AvatarConstantGetter = const AvatarConstant* (*)(Object& avatar);
void SetAvatarConstantGetter(int classID, AvatarConstantGetter getter);
const AvatarConstant* GetAvatarConstant(Object* avatar);
// Its constant has a human rig whose skeleton has nodes.
bool IsHumanAvatar(Object* avatar);

// The stored reference to an avatar asset, kept as its instance ID (no class
// of this engine is an avatar).
struct AvatarReference
{
    InstanceID m_InstanceID = kInstanceIDNone;

    static const char* GetTypeString() { return "PPtr<Avatar>"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferPPtr(m_InstanceID);
    }
};

// The name hash of parameters, states and bindings: CRC-32 of the bytes; the
// empty string hashes to 0.
std::int32_t AnimatorStringToHash(std::string_view name);

class Animator final : public DirectorPlayer
{
public:
    static constexpr int kClassID = 95;

    Animator(MemoryLabel label, ObjectCreationMode mode);
    ~Animator() override;

    void PrepareForDelete() override;
    void OnAfterLoad(int mode) override;
    void CheckConsistency() override {}
    void Reset() override;
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER

    void Deactivate(int mode) override;
    void FixedUpdate() override {}
    void AddToManager() override;
    void RemoveFromManager() override;
    void RegisterFrameCallbacks(dynamic_array<DirectorFrameCallbackRequest>& requests) override;
    void OnGraphChanged(FrameData& frameData, Playable* root, int port) override;
    int GetTimeSource() const override;
    void ApplyUpdatePoint(DirectorPlayState& state) override;
    // Bits 0, 1 and 3 copy the world position, rotation and scale into the
    // avatar root while bound.
    void OnTransformChanged(int mask);
    const InstanceID* GetBehaviourInstances(std::uint32_t& count) const;

    // Rebinds when unbound; whether it is bound with controller bindings.
    bool EnsureBound();
    const AvatarConstant* GetAvatarBindings();
    Object* GetAvatar() const;
    bool IsHuman() const;
    // The frame's global pose, or a temporary one (then also in temporary,
    // to be given back to ReleaseTemporaryPose); null without a skeleton.
    SkeletonPose* GetGlobalSkeletonPose(SkeletonPose*& temporary);
    static void ReleaseTemporaryPose(SkeletonPose* pose);

    void Rebind();
    void ClearAnimatorBindings();
    // The play entry's root replaces the graph root when it differs.
    void RootChange(Playable* entryRoot);
    void RefreshCullingRenderers();
    void BecameVisible(bool visible);

    // Serialized fields.
    InstanceID GetAvatarReference() const { return m_Avatar.m_InstanceID; }
    // Unbinds; the next update or query binds with the new avatar.
    void SetAvatarReference(InstanceID avatar);
    RuntimeAnimatorController* GetRuntimeController() const;
    // Unbinds; the next update or query binds the new controller.
    void SetRuntimeController(RuntimeAnimatorController* controller);
    int GetCullingMode() const { return m_CullingMode; }
    void SetCullingMode(int mode);
    int GetUpdateMode() const { return m_UpdateMode; }
    void SetUpdateMode(int mode) { m_UpdateMode = mode; }
    bool GetApplyRootMotion() const { return m_ApplyRootMotion; }
    void SetApplyRootMotion(bool apply) { m_ApplyRootMotion = apply; }
    bool GetLinearVelocityBlending() const { return m_LinearVelocityBlending; }
    void SetLinearVelocityBlending(bool value) { m_LinearVelocityBlending = value; }
    bool GetHasTransformHierarchy() const { return m_HasTransformHierarchy; }
    void SetHasTransformHierarchy(bool value) { m_HasTransformHierarchy = value; }
    bool GetAllowConstantClipSamplingOptimization() const
    {
        return m_AllowConstantClipSamplingOptimization;
    }
    void SetAllowConstantClipSamplingOptimization(bool value)
    {
        m_AllowConstantClipSamplingOptimization = value;
    }

    // Run-time state.
    bool IsVisible() const { return m_Visible; }
    bool IsBound() const { return m_AvatarSet.bound; }
    bool HasControllerBindings() const { return m_ControllerSet.bindings != nullptr; }
    float GetSpeed() const { return m_Speed; }

    // What scripts ask of a running Animator (AnimatorScriptOperations.cpp).
    // The parameter setters return the controller playables' codes (1 done);
    // 64: no graph root, or (triggers) no controller playable.
    // Zero-filled without a controller playable or for an invalid layer.
    AnimatorStateInfo GetCurrentAnimatorStateInfo(std::int32_t layer);
    // x when x > 0, else 0 (NaN too); reaches the controller input at once
    // when the own controller playable has its memory.
    void SetSpeed(float speed);
    // A jump at the next state machine update on every controller playable;
    // nothing without a controller or an own controller playable.
    void PlayState(std::int32_t stateID, std::int32_t layer, float normalizedTime);
    // Every controller playable, results OR-combined; 0 when the graph has none.
    std::int32_t SetBoolByHash(std::uint32_t id, bool value);
    // The first controller playable only.
    std::int32_t SetTriggerByHash(std::uint32_t id);
    std::int32_t ResetTriggerByHash(std::uint32_t id);
    std::uint32_t GetBusyFlags() const { return m_BusyFlags; }
    AnimatorControllerPlayable* GetControllerPlayable() const { return m_ControllerPlayable; }
    AnimationPlayable* GetGraphRoot() const { return m_GraphRoot; }
    AvatarMemory* GetAvatarMemory() const { return m_AvatarSet.memory; }
    AnimatorInput* GetAnimatorInput() const { return m_AvatarSet.input; }
    AvatarWorkspace* GetAvatarWorkspace() const { return m_AvatarSet.workspace; }
    const AnimatorBindingConstant* GetControllerBindings() const
    {
        return m_ControllerSet.bindings;
    }
    const PlayableEvaluationConstant& GetEvaluationConstant() const { return m_EvaluationConstant; }
    JobWaitHandle& GetJobFence() { return m_JobFence; }
    const std::vector<Renderer*>& GetCullingRenderers() const { return m_CullingRenderers; }
    const std::vector<AnimationPlayable*>& GetControllerPlayables() const
    {
        return m_ControllerPlayables;
    }
    const Vector3f& GetDeltaPosition() const { return m_DeltaPosition; }
    const Quaternionf& GetDeltaRotation() const { return m_DeltaRotation; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    const Vector3f& GetAngularVelocity() const { return m_AngularVelocity; }
    bool GetFireEvents() const { return m_FireEvents; }

private:
    friend struct AnimatorUpdateAccess;

    struct AvatarBindingSet
    {
        const AvatarConstant* avatar = nullptr;
        AnimatorInput* input = nullptr;
        AvatarWorkspace* workspace = nullptr;
        AvatarMemory* memory = nullptr;
        RigPoses* rigPoses = nullptr;
        SkeletonTransformBinding* transforms = nullptr;
        bool ownsAvatar = false;
        bool bound = false;
        kinevra::memory::KinevraAllocator allocator{kMemAnimation};
    };
    struct ControllerBindingSet
    {
        AnimatorBindingConstant* bindings = nullptr;
        // The controller's, or the one built from the clip list (owned then).
        const ClipBindingConstant* bindingConstant = nullptr;
        ClipBindingConstant* ownedBindingConstant = nullptr;
        ClipMemorySet* clipMemory = nullptr;
        kinevra::memory::KinevraAllocator allocator{kMemAnimation};
    };

    Transform* BindingRoot() const;
    void BuildAvatarBindings(const AvatarConstant* avatar);
    void BuildControllerBindings();
    void BindControllerPlayable();
    void SetUpLayers();
    void RefreshEvaluationConstant();
    void DestroyAvatarBindingSet();
    void DestroyControllerBindingSet();
    void ReleaseGraphBindings();
    void WriteBackBeforeRebind();
    void DestroyOwnControllerPlayable();
    void UnhookCullingRenderers();
    void RecomputeVisibility();
    void ReadAvatarXFromTransform(bool position, bool rotation, bool scale);
    // Fills the controller playable list from the graph root when it is empty.
    void CollectControllerPlayablesOnDemand();
    // The trigger setters: 64 without a graph root or a controller playable.
    std::int32_t SetOnFirstControllerPlayable(std::int32_t (AnimationPlayable::*set)(std::uint32_t),
                                              std::uint32_t id);
    static void CullingRendererEvent(void* userData, Object* renderer, int type);

    // Serialized.
    AvatarReference m_Avatar;
    PPtr<RuntimeAnimatorController> m_Controller;
    std::int32_t m_CullingMode = kCullNone;
    std::int32_t m_UpdateMode = kUpdateFrameScaled;
    bool m_ApplyRootMotion = false;
    bool m_LinearVelocityBlending = false;
    bool m_HasTransformHierarchy = true;
    bool m_AllowConstantClipSamplingOptimization = true;

    // Run-time.
    bool m_Visible = false;
    std::uint32_t m_BusyFlags = 0;
    float m_Speed = 1.0f;
    bool m_FireEvents = true;
    kinevra::memory::KinevraAllocator m_Allocator{kMemAnimation};
    AvatarBindingSet m_AvatarSet;
    ControllerBindingSet m_ControllerSet;
    PlayableEvaluationConstant m_EvaluationConstant;
    JobWaitHandle m_JobFence;
    Vector3f m_DeltaPosition = Vector3f();
    Quaternionf m_DeltaRotation = Quaternionf();
    Vector3f m_Velocity = Vector3f();
    Vector3f m_AngularVelocity = Vector3f();
    std::vector<Renderer*> m_CullingRenderers;
    std::vector<Renderer*> m_AnimatedRenderers;
    ObjectUserNode m_AvatarLink;
    ObjectUserList m_ControllerLink;
    std::vector<AnimationEventRecord> m_PendingEvents;
    std::vector<AnimationPlayable*> m_ControllerPlayables;
    std::vector<AnimationClip*> m_Clips;
    AnimatorControllerPlayable* m_ControllerPlayable = nullptr;
    AnimationPlayable* m_GraphRoot = nullptr;
    AvatarPlayback m_Recorder;
};

// The director's two frame callbacks of every Animator, and the batch they
// and the immediate updates share.
void AnimatorPrepareBatch(dynamic_array<PlayEntry>& entries);
void AnimatorProcessBatch(dynamic_array<PlayEntry>& entries);
void AnimatorUpdateBatch(dynamic_array<PlayEntry>& entries, bool prepare, bool process,
                         bool manual);
// A script's Update: a temporary play state advanced by deltaTime. Refused,
// with a warning, while a batch holding the Animator runs (from one of its
// behaviours or event handlers).
void AnimatorManualUpdate(Animator& animator, float deltaTime);
bool IsAnimatorInUpdate(const Animator& animator);
