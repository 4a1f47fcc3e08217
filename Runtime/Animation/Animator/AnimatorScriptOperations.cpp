// The Animator's operations behind its script calls: state information, the
// speed, jumps to a state and the parameter setters by hash, each routed to
// the controller playables of its graph. Main thread.
#include "Runtime/Animation/Animator/Animator.h"

#include "Runtime/Animation/ControllerPlayable/AnimatorControllerPlayable.h"

namespace
{
constexpr std::int32_t kAnimatorNoGraph = 64;
} // namespace

void Animator::CollectControllerPlayablesOnDemand()
{
    if (m_GraphRoot != nullptr && m_ControllerPlayables.empty())
        m_GraphRoot->CollectControllerPlayables(m_ControllerPlayables);
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(std::int32_t layer)
{
    AnimatorStateInfo info{};
    if (m_GraphRoot == nullptr)
        return info;
    CollectControllerPlayablesOnDemand();
    if (m_ControllerPlayables.empty())
        return info;
    if (auto* playable = dynamic_cast<AnimatorControllerPlayable*>(m_ControllerPlayables.front()))
    {
        // An invalid layer is reported by the playable; a failed query may
        // have written part of the record.
        if (!playable->GetAnimatorStateInfo(layer, 0, info))
            info = AnimatorStateInfo{};
    }
    return info;
}

void Animator::SetSpeed(float speed)
{
    // The comparison is false for NaN; -0.0 is not above 0 either.
    m_Speed = speed > 0.0f ? speed : 0.0f;
    if (m_Controller.IsNull() || m_ControllerPlayable == nullptr)
        return;
    if (ControllerMemory* memory = m_ControllerPlayable->GetControllerMemory())
    {
        memory->m_InPlayback = false;
        m_ControllerPlayable->SetSpeed(m_Speed);
    }
}

void Animator::PlayState(std::int32_t stateID, std::int32_t layer, float normalizedTime)
{
    if (m_Controller.IsNull() || m_ControllerPlayable == nullptr)
        return;
    CollectControllerPlayablesOnDemand();
    // GotoState runs no script code, so the list stays as it is.
    for (AnimationPlayable* node : m_ControllerPlayables)
    {
        if (auto* playable = dynamic_cast<AnimatorControllerPlayable*>(node))
            playable->GotoState(layer, static_cast<std::uint32_t>(stateID), normalizedTime, 0.0f,
                                0.0f);
    }
}

std::int32_t Animator::SetBoolByHash(std::uint32_t id, bool value)
{
    if (m_GraphRoot == nullptr)
        return kAnimatorNoGraph;
    CollectControllerPlayablesOnDemand();
    std::int32_t result = 0;
    for (AnimationPlayable* node : m_ControllerPlayables)
        result |= node->SetBool(id, value);
    return result;
}

std::int32_t
Animator::SetOnFirstControllerPlayable(std::int32_t (AnimationPlayable::*set)(std::uint32_t),
                                       std::uint32_t id)
{
    if (m_GraphRoot == nullptr)
        return kAnimatorNoGraph;
    CollectControllerPlayablesOnDemand();
    return m_ControllerPlayables.empty() ? kAnimatorNoGraph
                                         : (m_ControllerPlayables.front()->*set)(id);
}

std::int32_t Animator::SetTriggerByHash(std::uint32_t id)
{
    return SetOnFirstControllerPlayable(&AnimationPlayable::SetTrigger, id);
}

std::int32_t Animator::ResetTriggerByHash(std::uint32_t id)
{
    return SetOnFirstControllerPlayable(&AnimationPlayable::ResetTrigger, id);
}
