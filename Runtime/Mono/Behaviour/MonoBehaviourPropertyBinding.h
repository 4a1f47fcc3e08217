// The animation module's binding of "m_Enabled" on script components: a
// curve on it enables the behaviour above +-0.001 and disables it otherwise.
// Registered for class 114 when the animation module is present. Main thread.
#pragma once

#include "Runtime/Core/Callbacks/IAnimation.h"

class MonoBehaviourPropertyBinding final : public IAnimationBinding
{
public:
    static constexpr int kBindingKind = 24;
    // The value kind the module reads as a boolean.
    static constexpr int kBooleanValueKind = 100001;

    // 1 when the behaviour is enabled, else 0.
    float GetFloatValue(const BoundCurve& bound) const override;
    void SetFloatValue(const BoundCurve& bound, float value) const override;
    void SetPPtrValue(const BoundCurve&, std::int32_t) const override {}
    std::int32_t GetPPtrValue(const BoundCurve&) const override { return 0; }
    // Only "m_Enabled", and never as a reference curve.
    bool GenerateBinding(std::string_view attribute, bool isReferenceCurve,
                         std::uint32_t& outAttribute) const override;
    int BindValue(std::uint32_t attribute, BoundCurve& bound) const override;
};

// Creates the binding and registers it with the animation module, when there
// is one; the unregister step frees it. Class 114's initialisation and
// clean-up run them.
void RegisterMonoBehaviourPropertyBinding();
void UnregisterMonoBehaviourPropertyBinding();
