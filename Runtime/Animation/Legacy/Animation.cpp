/*
 * Runs the component side of legacy animation: it turns the clip list into playable states and
 * decides whether the component is on an update list. States are built lazily, on the first lookup
 * that needs them, and building them also registers the culling renderers and tries to join a
 * list. Renderer events feed the visibility flag, and a change of visibility leads back to the
 * list decision in AddToManager. Teardown goes through Cleanup, which can be repeated because it
 * leaves nothing for a second call to release.
 */
#include "Runtime/Animation/Legacy/Animation.h"

#include "Runtime/Animation/AnimationClip/AnimationClip.h"
#include "Runtime/Animation/Legacy/AnimationModule.h"
#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Scene/Behaviours/BehaviourManager.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Core/Transfer/Kinds/NameConversion.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <algorithm>

namespace
{
Object* CreateAnimationObject(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<Animation>(label, mode);
}

// The base class is registered first, since the class info names it as parent.
void RegisterAnimationClass()
{
    EnsureClassRegistered(Behaviour::kClassID);
    RegisterClassInfo(Animation::kClassID, Behaviour::kClassID, "Animation", sizeof(Animation), &CreateAnimationObject,
                      false);
}

// The module is set up before clips can call into it through the callback; CleanupAnimationClass
// undoes the two in reverse.
void InitializeAnimationClass()
{
    AnimationModuleInitialize();
    AnimationClip::SetStatesChangedCallback(&AnimationStatesClipChanged);
    RegisterAllowNameConversion("Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics");
    RegisterAllowNameConversion("Animation", "m_AnimateIfVisible", "m_AnimateOnlyIfVisible");
}

void CleanupAnimationClass()
{
    AnimationClip::SetStatesChangedCallback(nullptr);
    AnimationModuleCleanup();
}

const EngineClassRegistration s_AnimationRegistration(Animation::kClassID, &RegisterAnimationClass,
                                                      &InitializeAnimationClass, nullptr, &CleanupAnimationClass);

double CurrentAnimationTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

// Walks the whole hierarchy depth first, starting with the transform itself, and takes at most one
// renderer from each game object. Inactive objects are not left out.
void CollectCullingRenderers(Transform& transform, std::vector<Renderer*>& renderers)
{
    if (Orvix::GameObject* gameObject = transform.GetGameObjectPtr())
    {
        if (auto* renderer = static_cast<Renderer*>(gameObject->QueryComponentDerivedFrom(Renderer::kClassID)))
            renderers.push_back(renderer);
    }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        CollectCullingRenderers(transform.GetChild(i), renderers);
}
} // namespace

Animation::Animation(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Animations(label), m_BoundCurves(label), m_AffectedTransforms(label)
{
}

// Finds nothing left when the component was unregistered: PrepareForDelete
// cleaned up on the main thread, and this may run on the batch-delete thread.
Animation::~Animation()
{
    Cleanup();
}

AnimationClip* Animation::GetClip() const
{
    return m_Animation.Get();
}

void Animation::SetClip(AnimationClip* clip)
{
    m_Animation = PPtr<AnimationClip>(clip);
}

// Replaces only the references. States that already exist stay, because BuildAnimationStates does
// nothing while there are any.
void Animation::SetClips(const std::vector<AnimationClip*>& clips)
{
    m_Animations.clear();
    for (AnimationClip* clip : clips)
        m_Animations.push_back(PPtr<AnimationClip>(clip));
}

// Types 2 and 3 are both stored as kCullingBasedOnRenderers; other values are kept as given.
// Renderers are not registered or released here.
void Animation::SetCullingType(int type)
{
    m_CullingType = type == 2 || type == 3 ? kCullingBasedOnRenderers : type;
}

// The rebuild flag is raised only when curves were really dropped, so repeated calls cost nothing.
void Animation::ClearBoundCurves()
{
    if (m_BoundCurves.empty())
        return;
    m_BoundCurves.clear();
    m_DirtyFlags |= kRebuildBindings;
}

// Leaves the update list alone; PrepareForDelete takes the component off it before calling this.
void Animation::Cleanup()
{
    UnregisterCullingRenderers();
    m_Queue.clear();
    m_States.clear();
    m_ActiveStateCount = 0;
    ClearBoundCurves();
}

// Returns the clip only if it can be played here. Null passes silently, while a clip not marked
// legacy is reported with a warning tied to that clip and then treated like null.
AnimationClip* Animation::CheckLegacyClip(AnimationClip* clip)
{
    if (clip == nullptr)
        return nullptr;
    if (clip->IsLegacy())
        return clip;
    const std::string message =
        FormatString("The AnimationClip '%s' used by the Animation component '%s' must be marked as Legacy.",
                     clip->GetName(), GetName());
    ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeWarning, clip->GetInstanceID());
    return nullptr;
}

// Rejected clips get no state, so a state's index can differ from its clip's place in
// m_Animations: if the first of three clips is rejected, the second has state 0.
void Animation::BuildAnimationStates()
{
    if (!m_States.empty() || m_Animations.empty())
        return;
    m_States.reserve(m_Animations.size());
    const double now = CurrentAnimationTime();
    for (const PPtr<AnimationClip>& reference : m_Animations)
    {
        AnimationClip* clip = CheckLegacyClip(reference.Get());
        if (clip == nullptr)
            continue;
        auto state = std::make_unique<AnimationState>();
        // The clip's own wrap mode wins unless it is 0, in which case the component's applies.
        const int wrapMode = clip->GetWrapMode() != 0 ? clip->GetWrapMode() : m_WrapMode;
        state->Init(clip->GetName(), clip, wrapMode, false, now);
        m_States.push_back(std::move(state));
    }
    // Comes after the states are in place, because this ends in AddToManager, which refuses a
    // component without states.
    if (m_CullingType == kCullingBasedOnRenderers)
        RebuildCullingRenderers();
    m_DirtyFlags |= kRebuildBindings;
    AddToManager();
}

// May build the states first. The pointer stays owned by m_States and is valid until DestroyState
// or Cleanup removes the state; with equal names the earliest state is returned.
AnimationState* Animation::GetState(const std::string& name)
{
    BuildAnimationStates();
    for (const std::unique_ptr<AnimationState>& state : m_States)
    {
        if (state->GetName() == name)
            return state.get();
    }
    return nullptr;
}

AnimationState* Animation::GetStateByClip(const AnimationClip* clip)
{
    BuildAnimationStates();
    for (const std::unique_ptr<AnimationState>& state : m_States)
    {
        if (state->GetClip() == clip)
            return state.get();
    }
    return nullptr;
}

int Animation::GetStateCount()
{
    BuildAnimationStates();
    return static_cast<int>(m_States.size());
}

AnimationState* Animation::GetStateAtIndex(int index)
{
    BuildAnimationStates();
    ORVIX_CHECK(index >= 0 && index < static_cast<int>(m_States.size()), nullptr,
                "Animation state index %d is out of range (%d states)", index, static_cast<int>(m_States.size()));
    return m_States[static_cast<std::size_t>(index)].get();
}

// Works on existing states only and does not build any. The queue is emptied too, so nothing
// waiting in it outlives the stop.
void Animation::StopAllStates()
{
    for (const std::unique_ptr<AnimationState>& state : m_States)
        state->Stop();
    m_Queue.clear();
}

// The index is not checked and must be below the state count. Erasing moves later states down, so
// removing 1 of 0 to 3 puts 2 and 3 at 1 and 2; the sort flag is raised and the active count reset
// because the old order no longer holds.
void Animation::DestroyState(std::size_t index)
{
    m_States.erase(m_States.begin() + static_cast<std::ptrdiff_t>(index));
    m_DirtyFlags |= kSortStates;
    m_ActiveStateCount = 0;
}

void Animation::OnAfterLoad(int mode)
{
    Behaviour::OnAfterLoad(mode);
    UnregisterCullingRenderers();
    // Without states there is nothing to cull yet; BuildAnimationStates registers the renderers
    // when it makes them.
    if (m_CullingType == kCullingBasedOnRenderers && !m_States.empty())
        RebuildCullingRenderers();
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    if ((mode & (kAfterLoadCreatedAtRuntime | kAfterLoadActivated | 0x1)) != 0 && m_PlayAutomatically &&
        gameObject != nullptr && gameObject->IsActive())
        PlayDefaultAnimation(kStopAllLayers);
}

// States are stopped but kept, so they need not be built again on reactivation; only the bound
// curves are dropped.
void Animation::Deactivate(int mode)
{
    // Not Behaviour's step: the update-list membership stays.
    Orvix::Component::Deactivate(mode);
    StopAllStates();
    ClearBoundCurves();
}

// The old registrations go first, or a renderer found again would hold this component's event
// twice. With no renderers found, the component counts as invisible.
void Animation::RebuildCullingRenderers()
{
    UnregisterCullingRenderers();
    Orvix::GameObject* gameObject = GetGameObjectPtr();
    Transform* root = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (root != nullptr)
        CollectCullingRenderers(*root, m_CullingRenderers);
    for (Renderer* renderer : m_CullingRenderers)
        renderer->AddEvent(&Animation::OnRendererEvent, this);
    RecomputeVisibility();
}

void Animation::UnregisterCullingRenderers()
{
    // The function and user data must be the same pair that was passed to AddEvent.
    for (Renderer* renderer : m_CullingRenderers)
        renderer->RemoveEvent(&Animation::OnRendererEvent, this);
    m_CullingRenderers.clear();
}

// One visible renderer is enough, so becoming visible needs no scan. Becoming invisible does, as
// another renderer may still be in view.
void Animation::OnRendererEvent(void* userData, Object* object, int eventType)
{
    auto* animation = static_cast<Animation*>(userData);
    switch (eventType)
    {
    case kObjectEventBecameVisible: animation->SetVisible(true); break;
    case kObjectEventBecameInvisible: animation->RecomputeVisibility(); break;
    case kObjectEventDestroyed:
    {
        // The destroyed renderer leaves the list before visibility is recomputed, so it is not
        // queried again. Its slot is filled with the last entry, as the order of renderers has no
        // meaning.
        std::vector<Renderer*>& renderers = animation->m_CullingRenderers;
        const auto found = std::find(renderers.begin(), renderers.end(), object);
        if (found != renderers.end())
        {
            *found = renderers.back();
            renderers.pop_back();
        }
        animation->RecomputeVisibility();
        break;
    }
    default: break;
    }
}

void Animation::RecomputeVisibility()
{
    bool visible = false;
    for (const Renderer* renderer : m_CullingRenderers)
        visible = visible || renderer->IsVisibleInScene();
    SetVisible(visible);
}

void Animation::SetVisible(bool visible)
{
    m_Visible = visible;
    // Read before AddToManager, which always takes the node off its list first.
    const bool wasListed = m_UpdateNode.IsInList();
    AddToManager();
    // A component that starts animating again must not show a stale pose.
    if (!wasListed && m_UpdateNode.IsInList())
        UpdateAnimation(CurrentAnimationTime());
}

// Decides membership afresh on each call. Removing the node first both drops a component that no
// longer qualifies and lets it change lists when m_AnimatePhysics has changed. An invisible
// component is still listed under kCullingAlwaysAnimate.
void Animation::AddToManager()
{
    m_UpdateNode.RemoveFromList();
    AnimationUpdateLists* updateLists = GetAnimationUpdateLists();
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    if (updateLists == nullptr || !GetEnabled() || (!m_Visible && m_CullingType != kCullingAlwaysAnimate) ||
        gameObject == nullptr || !gameObject->IsActive() || m_States.empty())
        return;
    updateLists->lists[m_AnimatePhysics ? AnimationUpdateLists::kAnimatePhysicsList : AnimationUpdateLists::kFrameList]
        .PushBack(m_UpdateNode);
}

void Animation::RemoveFromManager()
{
    m_UpdateNode.RemoveFromList();
}

void Animation::PrepareForDelete()
{
    // Cleanup does not touch the update node, so it is unlinked here, before the states are
    // destroyed.
    m_UpdateNode.RemoveFromList();
    // The states leave their clips' lists and the renderers lose this
    // component's events here, on the main thread that owns both.
    Cleanup();
    Behaviour::PrepareForDelete();
}
