/*
 * Lets an animation curve drive a behaviour's enabled state as a float. GenerateBinding accepts
 * the attribute, BindValue marks the curve as a boolean, and the two float methods then act on the
 * curve's target. One binding object, held here from registration to unregistration, serves every
 * curve, so the methods keep no state of their own.
 */
#include "Runtime/Mono/Behaviour/MonoBehaviourPropertyBinding.h"

#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"

#include <memory>

namespace
{
constexpr float kEnabledThreshold = 0.001f;

std::unique_ptr<MonoBehaviourPropertyBinding> s_PropertyBinding;

Behaviour* BoundBehaviour(const BoundCurve& bound)
{
    // Gives null for a null target or one that is not a Behaviour; reads then return 0 and writes
    // do nothing.
    return dynamic_cast<Behaviour*>(bound.targetObject);
}
} // namespace

float MonoBehaviourPropertyBinding::GetFloatValue(const BoundCurve& bound) const
{
    const Behaviour* behaviour = BoundBehaviour(bound);
    return behaviour != nullptr && behaviour->GetEnabled() ? 1.0f : 0.0f;
}

void MonoBehaviourPropertyBinding::SetFloatValue(const BoundCurve& bound, float value) const
{
    // Both comparisons are strict: 0.5 and -1 enable, while 0, exactly 0.001 and NaN disable.
    if (Behaviour* behaviour = BoundBehaviour(bound))
        behaviour->SetEnabled(value > kEnabledThreshold || value < -kEnabledThreshold);
}

bool MonoBehaviourPropertyBinding::GenerateBinding(std::string_view attribute,
                                                   bool isReferenceCurve,
                                                   std::uint32_t& outAttribute) const
{
    if (isReferenceCurve || attribute != "m_Enabled")
        return false;
    outAttribute = 0;
    return true;
}

int MonoBehaviourPropertyBinding::BindValue(std::uint32_t attribute, BoundCurve& bound) const
{
    bound.attribute = attribute;
    return kBooleanValueKind;
}

void RegisterMonoBehaviourPropertyBinding()
{
    IAnimation* animation = GetIAnimation();
    if (animation == nullptr)
        return;
    s_PropertyBinding = std::make_unique<MonoBehaviourPropertyBinding>();
    animation->RegisterBinding(MonoBehaviour::kClassID, MonoBehaviourPropertyBinding::kBindingKind,
                               s_PropertyBinding.get());
}

void UnregisterMonoBehaviourPropertyBinding()
{
    s_PropertyBinding.reset();
}
