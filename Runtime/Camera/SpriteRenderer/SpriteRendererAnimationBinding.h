// Lets animation clips switch a sprite renderer's sprite (sprite-sheet
// animation): object-reference curves on the attribute "m_Sprite".
#pragma once

#include "Runtime/Core/Callbacks/IAnimation.h"
#include "Runtime/Core/Objects/InstanceID.h"

class SpriteRendererAnimationBinding : public IAnimationBinding
{
public:
    static constexpr int kBindingKind = 23;

    float GetFloatValue(const BoundCurve&) const override { return 0.0f; }
    void SetFloatValue(const BoundCurve&, float) const override {}
    void SetPPtrValue(const BoundCurve& bound, InstanceID value) const override;
    InstanceID GetPPtrValue(const BoundCurve& bound) const override;
    bool GenerateBinding(std::string_view attribute, bool isReferenceCurve,
                         std::uint32_t& outAttribute) const override;
    // Answers the Sprite class: the curve references sprites.
    int BindValue(std::uint32_t attribute, BoundCurve& bound) const override;
};
