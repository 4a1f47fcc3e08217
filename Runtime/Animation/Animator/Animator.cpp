/*
 * Binds an avatar and a controller, or a playable graph, to the objects the animation drives, and
 * rebuilds that binding when its sources change. Rebind works in a fixed order: the avatar set,
 * the controller set that depends on it, then the controller's playable and the graph.
 * ClearAnimatorBindings frees both sets, and EnsureBound rebuilds them on demand. The graph reads
 * the sets through m_EvaluationConstant, whose borrowed pointers are refreshed when the controller
 * set is built or destroyed. Renderer events track visibility and trigger one extra update when
 * the animator comes into view.
 */
#include "Runtime/Animation/Animator/Animator.h"

#include "Runtime/Animation/AnimationClip/Motion.h"
#include "Runtime/Animation/AnimatorBinding/AnimatorBindingConstant.h"
#include "Runtime/Animation/AnimatorBinding/AnimatorWriteBack.h"
#include "Runtime/Animation/AnimatorBinding/AvatarRootSearch.h"
#include "Runtime/Animation/ClipBinding/ClipBindingConstant.h"
#include "Runtime/Animation/Controller/RuntimeAnimatorController.h"
#include "Runtime/Animation/ControllerPlayable/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Kinevra/ControllerConstant.h"
#include "Runtime/Animation/Kinevra/Evaluation/AvatarConstant.h"
#include "Runtime/Animation/Kinevra/Evaluation/ClipBindingSet.h"
#include "Runtime/Animation/Kinevra/Evaluation/MotionOutput.h"
#include "Runtime/Animation/Kinevra/HumanRig.h"
#include "Runtime/Animation/Kinevra/PredefinedNames.h"
#include "Runtime/Animation/Kinevra/Skeleton.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "Runtime/Animation/Kinevra/ValueArrayConstant.h"
#include "Runtime/Animation/Legacy/AnimationBindingCache.h"
#include "Runtime/Animation/Playables/AnimationMixers.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Services/Time/PlayerRunState.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <algorithm>
#include <map>

namespace
{
constexpr TransferMetaFlags kAnimatorBoolFlags = static_cast<TransferMetaFlags>(0x800000);

// The map is a function-local static, so it exists at the first registration even if that runs
// during static initialization.
std::map<int, AvatarConstantGetter>& AvatarGetters()
{
    static std::map<int, AvatarConstantGetter> s_Getters;
    return s_Getters;
}

float4 ToFloat4(const Vector3f& v, float w)
{
    return float4(v.x, v.y, v.z, w);
}

float4 ToFloat4(const Quaternionf& q)
{
    return float4(q.x, q.y, q.z, q.w);
}

// Renderer material-property bindings: custom types 21 to 23.
bool IsRendererPropertyTarget(const GenericCurveTarget& target)
{
    return target.kind >= 21 && target.kind <= 23 && target.targetObject != nullptr &&
           target.targetObject->IsDerivedFrom(Renderer::kClassID);
}

// Adds at most one renderer per game object, parents before their children.
void CollectRenderersDepthFirst(Transform& transform, std::vector<Renderer*>& renderers)
{
    if (Orvix::GameObject* gameObject = transform.GetGameObjectPtr())
    {
        if (Orvix::Component* component = gameObject->QueryComponentDerivedFrom(Renderer::kClassID))
            renderers.push_back(static_cast<Renderer*>(component));
    }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        CollectRenderersDepthFirst(transform.GetChild(i), renderers);
}
} // namespace

void SetAvatarConstantGetter(int classID, AvatarConstantGetter getter)
{
    if (getter == nullptr)
        AvatarGetters().erase(classID);
    else
        AvatarGetters()[classID] = getter;
}

// The lookup uses the exact class ID, so an avatar of a class without a registered getter gives
// null, just as a null avatar does.
const AvatarConstant* GetAvatarConstant(Object* avatar)
{
    if (avatar == nullptr)
        return nullptr;
    const auto found = AvatarGetters().find(avatar->GetClassID());
    return found != AvatarGetters().end() ? found->second(*avatar) : nullptr;
}

// A human record alone is not enough: its skeleton must have at least one node, otherwise the
// avatar is treated as generic.
bool IsHumanAvatar(Object* avatar)
{
    const AvatarConstant* constant = GetAvatarConstant(avatar);
    if (constant == nullptr || constant->m_Human.IsNull())
        return false;
    const SkeletonConstant* skeleton = constant->m_Human->skeleton.Get();
    return skeleton != nullptr && skeleton->m_NodeCount > 0;
}

// An empty name maps to 0 without being hashed.
std::int32_t AnimatorStringToHash(std::string_view name)
{
    return name.empty() ? 0 : static_cast<std::int32_t>(GetNameID(name));
}

Animator::Animator(MemoryLabel label, ObjectCreationMode mode)
    : DirectorPlayer(label, mode), m_AvatarLink(this), m_ControllerLink(this, kMemAnimation),
      m_Recorder(kMemAnimation)
{
}

// The renderers hold this animator as callback data, so the callbacks must be gone before its
// memory is.
Animator::~Animator()
{
    UnhookCullingRenderers();
}

// The order of the calls is the stored layout, and each Align closes a run of bools. Moving a
// field or an Align changes how existing data is read.
template <class TransferFunction> void Animator::TransferFields(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(m_Avatar, "m_Avatar");
    transfer.Transfer(m_Controller, "m_Controller");
    transfer.Transfer(m_CullingMode, "m_CullingMode");
    transfer.Transfer(m_UpdateMode, "m_UpdateMode");
    transfer.Transfer(m_ApplyRootMotion, "m_ApplyRootMotion", kAnimatorBoolFlags);
    transfer.Transfer(m_LinearVelocityBlending, "m_LinearVelocityBlending", kAnimatorBoolFlags);
    // Versions up to 2 chose the fixed step with a bool of their own.
    if (transfer.IsOldVersion(2))
    {
        bool animatePhysics = false;
        transfer.Transfer(animatePhysics, "m_AnimatePhysics");
        // Replaces the m_UpdateMode read above, whatever it was, so data of these versions never
        // yields the unscaled mode.
        m_UpdateMode = animatePhysics ? kUpdateFixedStep : kUpdateFrameScaled;
    }
    transfer.Align();
    transfer.Transfer(m_HasTransformHierarchy, "m_HasTransformHierarchy", kAnimatorBoolFlags);
    transfer.Transfer(m_AllowConstantClipSamplingOptimization,
                      "m_AllowConstantClipSamplingOptimization", kAnimatorBoolFlags);
    transfer.Align();
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(Animator, DirectorPlayer)

void Animator::Reset()
{
    DirectorPlayer::Reset();
    m_CullingMode = kCullNone;
    m_ApplyRootMotion = false;
    m_UpdateMode = kUpdateFrameScaled;
    m_HasTransformHierarchy = true;
}

void Animator::PrepareForDelete()
{
    m_AvatarLink.Detach();
    m_ControllerLink.Clear();
    // Has to run before the controller playable is destroyed, because clearing still calls into
    // the graph root and that playable to release their bindings.
    ClearAnimatorBindings();
    DestroyOwnControllerPlayable();
    DirectorPlayer::PrepareForDelete();
}

void Animator::OnAfterLoad(int mode)
{
    DirectorPlayer::OnAfterLoad(mode);
    // With no root left, BuildControllerBindings takes its clips from the controller, and
    // BindControllerPlayable then makes the controller's playable the new root.
    m_GraphRoot = nullptr;
    Rebind();
    RefreshCullingRenderers();
}

void Animator::Deactivate(int mode)
{
    DirectorPlayer::Deactivate(mode);
    // Rebind filled this list from the float targets; the blocks are released here, before the
    // list and the bindings are dropped.
    for (Renderer* renderer : m_AnimatedRenderers)
        renderer->ReleaseAnimatedPropertyBlock();
    m_AnimatedRenderers.clear();
    ClearAnimatorBindings();
    UnhookCullingRenderers();
}

void Animator::AddToManager()
{
    // BindControllerPlayable does not call Play while the animator is outside the manager, so a
    // playable prepared earlier is started here.
    if (m_ControllerPlayable != nullptr)
        Play(m_ControllerPlayable, nullptr);
    if (m_GraphRoot != nullptr)
        BindGraph(*m_GraphRoot, m_EvaluationConstant);
}

void Animator::RemoveFromManager()
{
    if (!IsAddedToManager())
        Stop();
}

void Animator::RegisterFrameCallbacks(dynamic_array<DirectorFrameCallbackRequest>& requests)
{
    // The prepare callback uses the same point that ApplyUpdatePoint gives the play state, so the
    // two choices must change together. In fixed-step mode processing waits until after physics.
    const bool fixed = m_UpdateMode == kUpdateFixedStep;
    requests.push_back(DirectorFrameCallbackRequest{
        &AnimatorPrepareBatch, fixed ? kDirectorFixedAfterScripts : kDirectorBeforeAnimation});
    requests.push_back(DirectorFrameCallbackRequest{
        &AnimatorProcessBatch, fixed ? kDirectorFixedAfterPhysics : kDirectorAfterAnimation});
}

int Animator::GetTimeSource() const
{
    // Fixed-step mode also counts as scaled time; only the unscaled frame mode differs.
    return m_UpdateMode == kUpdateFrameUnscaled ? kDirectorTimeUnscaled : kDirectorTimeScaled;
}

void Animator::ApplyUpdatePoint(DirectorPlayState& state)
{
    // A state that has already started keeps its update point, so changing the update mode does
    // not move it in the middle of playing.
    if (!state.started)
        state.updatePoint = m_UpdateMode == kUpdateFixedStep ? kDirectorFixedAfterScripts
                                                             : kDirectorBeforeAnimation;
}

const InstanceID* Animator::GetBehaviourInstances(std::uint32_t& count) const
{
    // Set first, so that callers see 0 together with the null result.
    count = 0;
    if (m_Controller.IsNull() || m_ControllerPlayable == nullptr)
        return nullptr;
    return m_ControllerPlayable->GetBehaviourInstances(count);
}

RuntimeAnimatorController* Animator::GetRuntimeController() const
{
    return m_Controller.Get();
}

// Nothing is rebuilt here. Clearing leaves both sets unbound, and the next EnsureBound runs Rebind
// with the new controller.
void Animator::SetRuntimeController(RuntimeAnimatorController* controller)
{
    m_Controller = PPtr<RuntimeAnimatorController>(controller);
    ClearAnimatorBindings();
}

void Animator::SetAvatarReference(InstanceID avatar)
{
    m_Avatar.m_InstanceID = avatar;
    ClearAnimatorBindings();
}

void Animator::SetCullingMode(int mode)
{
    m_CullingMode = mode;
    RefreshCullingRenderers();
}

Object* Animator::GetAvatar() const
{
    return DereferencePPtr(m_Avatar.m_InstanceID);
}

bool Animator::IsHuman() const
{
    return IsHumanAvatar(GetAvatar());
}

// Rebind can fail to produce both sets, for instance on an inactive game object, so the result is
// tested again afterwards and callers must check it. The speed is passed on at each call because
// Rebind may just have created the playable.
bool Animator::EnsureBound()
{
    if (!m_AvatarSet.bound || m_ControllerSet.bindings == nullptr)
        Rebind();
    if (!m_Controller.IsNull() && m_ControllerPlayable != nullptr)
        m_ControllerPlayable->SetSpeed(m_Speed);
    return m_AvatarSet.bound && m_ControllerSet.bindings != nullptr;
}

// Binds on demand, but the result can still be null. Without an avatar asset it is the empty
// avatar made by BuildAvatarBindings.
const AvatarConstant* Animator::GetAvatarBindings()
{
    if (!m_AvatarSet.bound)
        Rebind();
    return m_AvatarSet.avatar;
}

// Returns the evaluated pose of the workspace when it is ready, and otherwise builds one from the
// avatar's defaults. Only in the second case is temporary set, and the caller must then pass it to
// ReleaseTemporaryPose; the workspace pose stays owned by the avatar set.
SkeletonPose* Animator::GetGlobalSkeletonPose(SkeletonPose*& temporary)
{
    temporary = nullptr;
    AvatarWorkspace* workspace = m_AvatarSet.workspace;
    if (workspace == nullptr || workspace->avatarSkeletonPose == nullptr)
        return nullptr;
    if (m_AvatarSet.memory != nullptr && m_AvatarSet.memory->m_SkeletonPoseOutputReady)
        return workspace->avatarSkeletonPose;
    const AvatarConstant* avatar = m_AvatarSet.avatar;
    const SkeletonConstant* skeleton = avatar->m_AvatarSkeleton.Get();
    kinevra::memory::KinevraAllocator allocator(kMemTempAlloc);
    SkeletonPose* pose = CreateSkeletonPose(*skeleton, allocator);
    if (pose == nullptr)
        return nullptr;
    // The default pose is preferred, with the avatar's skeleton pose as the fallback.
    const SkeletonPose* defaults = avatar->m_DefaultPose.Get();
    if (defaults == nullptr)
        defaults = avatar->m_AvatarSkeletonPose.Get();
    if (defaults != nullptr)
        CopySkeletonPose(*defaults, *pose);
    // Node 0 takes the animator's own world transform, so that the conversion below carries it
    // down to the other nodes and the result is in world space.
    if (pose->m_Count > 0 && m_AvatarSet.memory != nullptr)
        pose->m_X[0] = m_AvatarSet.memory->m_AvatarX;
    SkeletonPoseLocalToGlobal(*skeleton, *pose, *pose);
    temporary = pose;
    return pose;
}

void Animator::ReleaseTemporaryPose(SkeletonPose* pose)
{
    // Must use the same memory label as the allocator that created the pose in
    // GetGlobalSkeletonPose.
    kinevra::memory::KinevraAllocator allocator(kMemTempAlloc);
    DestroySkeletonPose(pose, allocator);
}

// Skeleton paths need not start at the animator's own transform, so the hierarchy is searched for
// the node that fits the avatar. An avatar created by this animator, one without nodes, or a
// failed search gives the own transform.
Transform* Animator::BindingRoot() const
{
    Transform* own = GetTransformPtr();
    const AvatarConstant* avatar = m_AvatarSet.avatar;
    if (own == nullptr || avatar == nullptr || m_AvatarSet.ownsAvatar)
        return own;
    const SkeletonConstant* skeleton = avatar->m_AvatarSkeleton.Get();
    if (skeleton == nullptr || skeleton->m_NodeCount == 0)
        return own;
    Transform* found = FindAvatarRoot(*skeleton, skeleton->m_ID.Get(), *own, true);
    return found != nullptr ? found : own;
}

// On an inactive game object this returns before clearing, so existing bindings are left as they
// are. The build order matters: the controller set needs the avatar set's transforms and
// workspace, and SetUpLayers reads the finished controller set.
void Animator::Rebind()
{
    Orvix::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    ClearAnimatorBindings();
    const AvatarConstant* avatar = GetAvatarConstant(GetAvatar());
    BuildAvatarBindings(avatar);
    BuildControllerBindings();
    BindControllerPlayable();
    m_AnimatedRenderers.clear();
    if (const AnimatorBindingConstant* bindings = m_ControllerSet.bindings)
    {
        for (std::uint32_t i = 0; i < bindings->floatTargetCount; ++i)
        {
            const GenericCurveTarget& target = bindings->floatTargets[i];
            if (!IsRendererPropertyTarget(target))
                continue;
            auto* renderer = static_cast<Renderer*>(target.targetObject);
            // Compares with the last entry only, which is enough when the targets of one renderer
            // are neighbours: targets A, A, B give the list A, B.
            if (m_AnimatedRenderers.empty() || m_AnimatedRenderers.back() != renderer)
                m_AnimatedRenderers.push_back(renderer);
        }
    }
}

// Works all or nothing: either every part exists and bound is true, or the set is empty again.
void Animator::BuildAvatarBindings(const AvatarConstant* avatar)
{
    AvatarBindingSet& set = m_AvatarSet;
    if (avatar == nullptr)
    {
        avatar = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, nullptr,
                                      set.allocator);
        // Marks the avatar for DestroyAvatarBindingSet to free. BindingRoot and
        // BuildControllerBindings also use the flag to tell it from an avatar asset.
        set.ownsAvatar = true;
    }
    set.avatar = avatar;
    if (avatar == nullptr)
        return;
    set.memory = CreateAvatarMemory(set.allocator);
    set.input = CreateAnimatorInput(set.allocator);
    set.rigPoses = CreateRigPoses(*avatar, set.allocator);
    set.workspace =
        CreateAvatarWorkspace(*avatar, m_HasTransformHierarchy, m_ApplyRootMotion, set.allocator);
    // BindingRoot reads set.avatar and set.ownsAvatar, so both must be assigned before this call.
    Transform* root = BindingRoot();
    if (root != nullptr)
        set.transforms = m_HasTransformHierarchy
                             ? BindSkeletonTransforms(*root, avatar, set.allocator)
                             : BindOptimizedTransforms(*root, avatar, set.allocator);
    if (set.memory == nullptr || set.input == nullptr || set.rigPoses == nullptr ||
        set.workspace == nullptr || set.transforms == nullptr)
    {
        DestroyAvatarBindingSet();
        return;
    }
    // OnTransformChanged ignores changes until bound is true, so the starting transform has to be
    // read here.
    ReadAvatarXFromTransform(true, true, true);
    set.bound = true;
}

// Uses the controller's own binding constant when there is a controller, and otherwise builds one
// from the clips of the graph. Early returns leave set.bindings null when the set was destroyed
// beforehand, as both callers do.
void Animator::BuildControllerBindings()
{
    ControllerBindingSet& set = m_ControllerSet;
    RuntimeAnimatorController* controller = m_Controller.Get();
    m_Clips.clear();
    // The controller's playable is excluded because its clips come from the controller itself, in
    // the branch below.
    if (m_GraphRoot != nullptr && m_GraphRoot != m_ControllerPlayable)
        m_GraphRoot->CollectClips(m_Clips);
    else if (controller != nullptr)
    {
        for (const PPtr<AnimationClip>& clip : controller->GetAnimationClips())
            m_Clips.push_back(clip.Get());
    }

    const ControllerConstant* controllerConstant = nullptr;
    const ClipBindingConstant* bindingConstant = nullptr;
    ClipBindingConstant* owned = nullptr;
    if (controller != nullptr)
    {
        controllerConstant = controller->GetControllerConstant();
        // Linking to the user list lets a change of the controller reach this animator; the graph
        // branch does the same for each motion it depends on.
        m_ControllerLink.AddUser(controller->GetUserList());
        bindingConstant = controller->GetClipBindings();
    }
    else if (m_GraphRoot != nullptr)
    {
        owned = BuildClipBindingSetForClips(
            m_Clips.data(), static_cast<std::uint32_t>(m_Clips.size()), set.allocator);
        bindingConstant = owned;
        std::vector<Object*> users;
        m_GraphRoot->AddDependencies(users);
        for (AnimationClip* clip : m_Clips)
        {
            if (clip != nullptr)
                users.push_back(clip);
        }
        for (Object* user : users)
        {
            // The dependencies can include objects that are not motions; those have no user list
            // and are skipped.
            if (auto* motion = dynamic_cast<Motion*>(user))
                m_ControllerLink.AddUser(motion->GetUserList());
        }
    }
    if (bindingConstant == nullptr || bindingConstant->animationSet == nullptr)
    {
        if (owned != nullptr)
            DestroyClipBindingConstant(owned, set.allocator);
        return;
    }

    // The constant just built is still held only by the local owned, so this frees the previous
    // set and not the new one. Until the set takes it over below, each early return must free it.
    DestroyControllerBindingSet();
    Transform* root = BindingRoot();
    if (root == nullptr || !m_AvatarSet.bound)
    {
        if (owned != nullptr)
            DestroyClipBindingConstant(owned, set.allocator);
        return;
    }
    set.bindingConstant = bindingConstant;
    set.ownedBindingConstant = owned;
    // An avatar created by this animator describes no real skeleton, so the binding is built as if
    // there were none.
    const AvatarConstant* avatar = m_AvatarSet.ownsAvatar ? nullptr : m_AvatarSet.avatar;
    set.bindings =
        m_HasTransformHierarchy
            ? CreateAnimatorBindingConstant(*bindingConstant, *root, avatar, controllerConstant,
                                            m_AllowConstantClipSamplingOptimization, set.allocator)
            : CreateOptimizedAnimatorBindingConstant(
                  *bindingConstant, *root, avatar, controllerConstant, *m_AvatarSet.transforms,
                  m_AllowConstantClipSamplingOptimization, set.allocator);
    if (set.bindings == nullptr)
    {
        // The set already owns the new constant at this point, so destroying the set frees it too.
        DestroyControllerBindingSet();
        return;
    }
    const AnimatorBindingWorkspace* bound = set.bindings->workspace;
    set.clipMemory = CreateClipMemorySet(*bindingConstant->animationSet, false, set.allocator);

    AvatarWorkspace& workspace = *m_AvatarSet.workspace;
    const ClipBindingSet& clipSet = *bindingConstant->animationSet;
    const AvatarConstant& avatarConstant = *m_AvatarSet.avatar;
    // The motion record is rebuilt for this binding: it exists exactly when
    // something moves the root.
    if (workspace.motion != nullptr)
    {
        // The object was built by placement new in allocator memory, so its destructor is called
        // by hand before the block is returned.
        workspace.motion->~MotionOutput();
        m_AvatarSet.allocator.Deallocate(workspace.motion);
        workspace.motion = nullptr;
    }
    // A generic avatar with root bone index -1 and clips without root curves gets no record; any
    // one of the three conditions creates it.
    if (!avatarConstant.m_Human.IsNull() || avatarConstant.m_RootMotionBoneIndex != -1 ||
        clipSet.hasRootCurves)
    {
        void* block = m_AvatarSet.allocator.Allocate(sizeof(MotionOutput), alignof(MotionOutput));
        if (block != nullptr)
            workspace.motion = new (block) MotionOutput();
    }
    // The old arrays were laid out for the previous value constant. The new ones come from the
    // avatar set's allocator because the workspace they belong to is freed with that one.
    DestroyValueArray(workspace.values, m_AvatarSet.allocator);
    DestroyValueArrayMask(workspace.mask, m_AvatarSet.allocator);
    workspace.values = nullptr;
    workspace.mask = nullptr;
    if (bound != nullptr && bound->valueConstant != nullptr)
    {
        workspace.values = CreateValueArray(*bound->valueConstant, m_AvatarSet.allocator);
        workspace.mask = CreateValueArrayMask(*bound->valueConstant, m_AvatarSet.allocator);
        // Starting from the defaults gives values that no clip has written yet a defined content.
        if (workspace.values != nullptr && bound->defaultValues != nullptr)
            ValueArrayCopy(*bound->defaultValues, *workspace.values);
    }
    RefreshEvaluationConstant();
}

void Animator::BindControllerPlayable()
{
    if (RuntimeAnimatorController* controller = m_Controller.Get())
    {
        // The playable is created once and reused by later rebinds, which only give it the
        // controller again.
        if (m_ControllerPlayable == nullptr)
            m_ControllerPlayable = CreateAnimationPlayable<AnimatorControllerPlayable>(m_Allocator);
        if (m_ControllerPlayable != nullptr)
        {
            m_ControllerPlayable->SetController(controller);
            if (IsAddedToManager())
                Play(m_ControllerPlayable, nullptr);
            SetUpLayers();
            // Assigned even when Play was skipped, so that the steps below and a later
            // AddToManager have a root to bind.
            m_GraphRoot = m_ControllerPlayable;
        }
    }
    // BuildControllerBindings may have returned early, and BindGraph below must see constants that
    // match the present sets.
    RefreshEvaluationConstant();
    if (m_GraphRoot != nullptr)
    {
        // The owner is set before CreateBehaviours runs on the graph.
        if (m_ControllerPlayable != nullptr)
            m_ControllerPlayable->SetBehaviourOwner(this);
        m_GraphRoot->CreateBehaviours(this);
        BindGraph(*m_GraphRoot, m_EvaluationConstant);
    }
}

void Animator::SetUpLayers()
{
    AnimationLayerMixerPlayable* layers =
        m_ControllerPlayable != nullptr ? m_ControllerPlayable->GetLayerMixer() : nullptr;
    const AnimatorBindingConstant* bindings = m_ControllerSet.bindings;
    if (layers == nullptr || bindings == nullptr || bindings->workspace == nullptr)
        return;
    // bindingConstant is assigned before bindings is created and cleared together with it, so it
    // is not null here.
    const ClipBindingSet* clipSet = m_ControllerSet.bindingConstant->animationSet;
    const int count = layers->GetInputCount();
    for (int i = 0; i < count; ++i)
    {
        AnimationLayerRecord* record = layers->GetLayer(static_cast<std::uint32_t>(i));
        if (record == nullptr)
            continue;
        const auto layer = static_cast<std::uint32_t>(i);
        // The mixer can have more inputs than the binding has layers: with three inputs and a
        // layerCount of 2, the third gets no root motion. The mask below is guarded by its own
        // count in the same way and is borrowed from the clip set.
        record->rootMotion =
            layer < bindings->workspace->layerCount && bindings->workspace->layerFlags[layer];
        record->valueMask =
            clipSet != nullptr && layer < clipSet->maskCount ? clipSet->masks[layer] : nullptr;
    }
}

// The pointers are borrowed from the two sets. DestroyControllerBindingSet calls this after
// nulling its own pointers, so the graph's constant does not keep addresses of freed memory.
void Animator::RefreshEvaluationConstant()
{
    PlayableEvaluationConstant& constant = m_EvaluationConstant;
    const AnimatorBindingConstant* bindings = m_ControllerSet.bindings;
    if (bindings == nullptr || bindings->workspace == nullptr)
    {
        constant.valueConstant = nullptr;
        constant.defaultValues = nullptr;
        constant.avatarConstant = nullptr;
        constant.transformBindings = nullptr;
        constant.clipBindings = nullptr;
        constant.clipBindingCount = 0;
        return;
    }
    const ClipBindingSet& clipSet = *m_ControllerSet.bindingConstant->animationSet;
    const AvatarConstant* avatar = m_AvatarSet.avatar;
    constant.valueConstant = bindings->workspace->valueConstant;
    constant.defaultValues = bindings->workspace->defaultValues;
    constant.avatarConstant = avatar;
    constant.transformBindings = bindings->workspace->nodeBindings;
    constant.clipBindings = clipSet.clips;
    constant.clipBindingCount = static_cast<std::int32_t>(clipSet.clipCount);
    constant.gravityWeightIndex = clipSet.gravityWeightIndex;
    // A negative stride is raised to 0 first; converted directly, -1 would become 4294967295.
    constant.discreteStride = static_cast<std::uint32_t>(std::max(clipSet.discreteStride, 0));
    constant.useBindingCurveCounts = 0;
    const bool human = IsHuman();
    // Root motion of this kind is for non-human avatars only, and needs either a root bone or root
    // curves in the clips.
    constant.genericRootMotion =
        !human &&
        ((avatar != nullptr && avatar->m_RootMotionBoneIndex != -1) || clipSet.hasRootCurves);
    constant.humanoid = human;
    constant.noSecondHumanPose =
        m_AvatarSet.input != nullptr ? m_AvatarSet.input->noSecondHumanPose : 0;
}

// Listeners are told first, while the bindings still exist, and the fence is waited for before
// anything is freed, because running jobs may still use that memory. The graph itself survives;
// only its bindings and behaviours go.
void Animator::ClearAnimatorBindings()
{
    InvokeEvent(kObjectEventAnimator);
    SyncFence(m_JobFence);
    DestroyAvatarBindingSet();
    m_Clips.clear();
    DestroyControllerBindingSet();
    ReleaseGraphBindings();
    if (m_GraphRoot != nullptr)
        m_GraphRoot->DestroyBehaviours();
    if (!IsAddedToManager())
        Stop();
    m_AvatarLink.Detach();
    m_ControllerLink.Clear();
}

void Animator::ReleaseGraphBindings()
{
    if (m_GraphRoot != nullptr)
        m_GraphRoot->ClearBindings();
    if (m_ControllerPlayable != nullptr)
    {
        m_ControllerPlayable->ReleaseScriptHandle();
        // While its controller is null, OnGraphChanged returns at once; BindControllerPlayable
        // sets it again.
        m_ControllerPlayable->SetController(nullptr);
    }
}

// Frees the avatar only when this animator created it; otherwise it belongs to the avatar asset
// and is just forgotten. Nulling every pointer makes a second call harmless.
void Animator::DestroyAvatarBindingSet()
{
    AvatarBindingSet& set = m_AvatarSet;
    if (set.ownsAvatar)
        DestroyAvatarConstant(const_cast<AvatarConstant*>(set.avatar), set.allocator);
    DestroyAnimatorInput(set.input, set.allocator);
    DestroyAvatarMemory(set.memory, set.allocator);
    DestroyRigPoses(set.rigPoses, set.allocator);
    DestroyAvatarWorkspace(set.workspace, set.allocator);
    DestroySkeletonTransformBinding(set.transforms, set.allocator);
    set.avatar = nullptr;
    set.input = nullptr;
    set.memory = nullptr;
    set.rigPoses = nullptr;
    set.workspace = nullptr;
    set.transforms = nullptr;
    set.ownsAvatar = false;
    set.bound = false;
}

void Animator::DestroyControllerBindingSet()
{
    ControllerBindingSet& set = m_ControllerSet;
    DestroyClipMemorySet(set.clipMemory, set.allocator);
    DestroyAnimatorBindingConstant(set.bindings, set.allocator);
    // Only a constant built for a graph is freed here, after the objects made from it. One taken
    // from a controller stays with the controller.
    DestroyClipBindingConstant(set.ownedBindingConstant, set.allocator);
    set.clipMemory = nullptr;
    set.bindings = nullptr;
    set.bindingConstant = nullptr;
    set.ownedBindingConstant = nullptr;
    RefreshEvaluationConstant();
}

void Animator::DestroyOwnControllerPlayable()
{
    if (m_ControllerPlayable == nullptr)
        return;
    // The root pointer is dropped first, since it would otherwise point into the destroyed graph.
    if (m_GraphRoot == m_ControllerPlayable)
        m_GraphRoot = nullptr;
    ReleaseGraph(*m_ControllerPlayable);
    m_ControllerPlayable->DestroyGraph(m_Allocator);
    m_ControllerPlayable = nullptr;
}

void Animator::RootChange(Playable* entryRoot)
{
    if (entryRoot == m_GraphRoot)
        return;
    if (m_GraphRoot != nullptr && m_GraphRoot == m_ControllerPlayable)
    {
        // Another graph is replacing the controller's, so the controller reference goes as well; a
        // later Rebind would otherwise bring its playable back. The bindings are cleared while the
        // playable still exists.
        m_Controller = PPtr<RuntimeAnimatorController>();
        ClearAnimatorBindings();
        DestroyOwnControllerPlayable();
    }
    // A root that is not an animation playable becomes null and leaves the animator without a
    // graph.
    m_GraphRoot = dynamic_cast<AnimationPlayable*>(entryRoot);
}

// Floats and object references receive the current workspace values, while transforms return to
// their defaults. It reads both binding sets, so it must run before either is destroyed.
void Animator::WriteBackBeforeRebind()
{
    const AnimatorBindingConstant* bindings = m_ControllerSet.bindings;
    AvatarWorkspace* workspace = m_AvatarSet.workspace;
    if (bindings == nullptr || workspace == nullptr || workspace->values == nullptr)
        return;
    WriteFloatValues(*bindings, *workspace->values);
    WriteObjectReferenceValues(*bindings, *workspace->values);
    // For a human avatar the whole default pose is written first, and the default values of the
    // bound transforms are then written over it.
    if (IsHuman() && m_AvatarSet.transforms != nullptr && m_AvatarSet.transforms->defaultPose)
        WriteSkeletonPoseToTransforms(*m_AvatarSet.transforms, *m_AvatarSet.transforms->defaultPose,
                                      0);
    if (bindings->workspace != nullptr && bindings->workspace->defaultValues != nullptr)
        WriteTransformValues(*bindings, *bindings->workspace->defaultValues, nullptr);
    if (Transform* transform = GetTransformPtr())
        FlushTransformChanges(*transform);
}

void Animator::OnGraphChanged(FrameData&, Playable*, int)
{
    if (m_ControllerPlayable != nullptr && m_ControllerPlayable->GetController() == nullptr)
        return;
    if (m_GraphRoot == nullptr)
        return;
    // Changed inputs affect only the clips, so the avatar set is kept and just the controller side
    // is rebuilt. A full Rebind is left for the case where one of the sets is missing.
    if (m_GraphRoot->HasInputsChanged())
    {
        WriteBackBeforeRebind();
        m_Clips.clear();
        DestroyControllerBindingSet();
        ReleaseGraphBindings();
        BuildControllerBindings();
        BindControllerPlayable();
    }
    else if (!m_AvatarSet.bound || m_ControllerSet.bindings == nullptr)
    {
        WriteBackBeforeRebind();
        Rebind();
    }
    if (m_GraphRoot != nullptr)
        BindGraph(*m_GraphRoot, m_EvaluationConstant);
}

// Updates only the requested parts of the stored transform and keeps the others. The fourth
// component is 0 for a position and 1 for a scale.
void Animator::ReadAvatarXFromTransform(bool position, bool rotation, bool scale)
{
    Transform* transform = GetTransformPtr();
    AvatarMemory* memory = m_AvatarSet.memory;
    if (transform == nullptr || memory == nullptr)
        return;
    if (position && rotation)
    {
        Vector3f p;
        Quaternionf q;
        transform->GetPositionAndRotation(p, q);
        memory->m_AvatarX.t = ToFloat4(p, 0.0f);
        memory->m_AvatarX.q = ToFloat4(q);
    }
    else if (position)
        memory->m_AvatarX.t = ToFloat4(transform->GetPosition(), 0.0f);
    else if (rotation)
        memory->m_AvatarX.q = ToFloat4(transform->GetRotation());
    if (scale)
        memory->m_AvatarX.s = ToFloat4(transform->GetWorldScaleLossy(), 1.0f);
}

void Animator::OnTransformChanged(int mask)
{
    if (!m_AvatarSet.bound)
        return;
    // Bit 1 stands for position, 2 for rotation and 8 for scale: a mask of 3 rereads position and
    // rotation, a mask of 8 the scale alone.
    ReadAvatarXFromTransform((mask & 1) != 0, (mask & 2) != 0, (mask & 8) != 0);
}

void Animator::UnhookCullingRenderers()
{
    for (Renderer* renderer : m_CullingRenderers)
        renderer->RemoveEvent(&CullingRendererEvent, this);
    m_CullingRenderers.clear();
}

void Animator::RefreshCullingRenderers()
{
    Orvix::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    // Removing the old callbacks first keeps a renderer from being registered twice when the mode
    // is set again.
    UnhookCullingRenderers();
    if (m_CullingMode == kCullNone)
    {
        m_Visible = true;
        return;
    }
    if (Transform* transform = GetTransformPtr())
        CollectRenderersDepthFirst(*transform, m_CullingRenderers);
    for (Renderer* renderer : m_CullingRenderers)
        renderer->AddEvent(&CullingRendererEvent, this);
    // With nothing to be seen, no event would ever report a change, so the animator counts as
    // invisible. If there are renderers, the previous state holds until one of them sends an
    // event.
    if (m_CullingRenderers.empty())
        m_Visible = false;
}

// One renderer going out of view does not decide the matter: the animator stays visible while any
// other hooked renderer is in a scene and visible.
void Animator::RecomputeVisibility()
{
    bool visible = false;
    for (Renderer* renderer : m_CullingRenderers)
    {
        if (renderer->GetSceneHandle() != kInvalidSceneHandle && renderer->IsVisibleInScene())
            visible = true;
    }
    BecameVisible(visible);
}

void Animator::CullingRendererEvent(void* userData, Object* object, int type)
{
    auto* animator = static_cast<Animator*>(userData);
    if (type == kObjectEventDestroyed)
    {
        // The destroyed renderer leaves the list before visibility is recomputed, so it is not
        // queried again. The last entry fills its place, which changes the order but avoids
        // shifting.
        auto& list = animator->m_CullingRenderers;
        const auto found = std::find(list.begin(), list.end(), static_cast<Renderer*>(object));
        if (found != list.end())
        {
            *found = list.back();
            list.pop_back();
        }
        animator->RecomputeVisibility();
    }
    else if (type == kObjectEventBecameInvisible)
        animator->RecomputeVisibility();
    else if (type == kObjectEventBecameVisible)
        animator->BecameVisible(true);
}

void Animator::BecameVisible(bool visible)
{
    const bool wasVisible = m_Visible;
    m_Visible = visible;
    // Only a change from invisible to visible in a running player goes on to the extra update; the
    // flag itself is stored in each case.
    if (wasVisible || !visible || !IsPlayerRunning())
        return;
    const TimeManager* time = GetTimeManager();
    const float delta = time != nullptr ? time->GetDeltaTime() : 0.0f;
    DirectorPlayState* state = GetPlayState();
    // EnsureBound must succeed before the avatar memory is dereferenced below. With a delta of 0
    // there is no time to catch up on.
    if (delta == 0.0f || state == nullptr || !EnsureBound() || m_ControllerPlayable == nullptr)
        return;
    AvatarMemory& memory = *m_AvatarSet.memory;
    // Read before the next line sets m_FirstEval, which would otherwise make this true in every
    // case.
    const bool full = memory.m_FirstEval || m_CullingMode == kCullAll;
    memory.m_FirstEval = true;
    // Advanced on top of the frame-begin advance, as the play state's own
    // time source would.
    DirectorManager::Advance(*state, delta);
    dynamic_array<PlayEntry> entries(kMemTempAlloc);
    // A batch of one entry sends this animator through the shared update function at once, without
    // waiting for its next regular callback.
    entries.push_back(PlayEntry{state, this, -1, m_GraphRoot, 0});
    AnimatorUpdateBatch(entries, full, true, true);
}
