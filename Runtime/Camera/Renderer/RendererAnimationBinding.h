// The two animation bindings every renderer kind has (class 25): which
// material sits in a slot (object-reference curves on
// "m_Materials.Array.data[N]") and shader values as the renderer's materials
// see them (float curves on "material.<name>" with an optional ".<letter>"),
// written into the renderer's property block, never into the materials.
// Stateless; the animation update calls them on the main thread.
#pragma once

#include "Runtime/Core/Callbacks/IAnimation.h"
#include "Runtime/Core/Objects/InstanceID.h"

#include <cstdint>
#include <string_view>

// Material-property attribute words: bits 0-27 the name (its CRC-32 hash in
// a generated binding, its property ID once bound), 28-29 the component,
// bit 30 a colour component, bit 31 a single float.
constexpr std::uint32_t kRendererBindingNameMask = 0x0FFFFFFFu;
constexpr int kRendererBindingComponentShift = 28;
constexpr std::uint32_t kRendererBindingColorBit = 0x40000000u;
constexpr std::uint32_t kRendererBindingFloatBit = 0x80000000u;

class RendererAnimationBinding : public IAnimationBinding
{
public:
    static constexpr int kBindingKind = 21;

    float GetFloatValue(const BoundCurve&) const override { return 0.0f; }
    void SetFloatValue(const BoundCurve&, float) const override {}
    void SetPPtrValue(const BoundCurve& bound, InstanceID value) const override;
    InstanceID GetPPtrValue(const BoundCurve& bound) const override;
    bool GenerateBinding(std::string_view attribute, bool isReferenceCurve,
                         std::uint32_t& outAttribute) const override;
    // Answers the Material class: the curve references materials.
    int BindValue(std::uint32_t attribute, BoundCurve& bound) const override;
};

class RendererMaterialAnimationBinding : public IAnimationBinding
{
public:
    static constexpr int kBindingKind = 22;
    // The value kind the bind step answers for material properties.
    static constexpr int kBoundValueKind = 100002;

    float GetFloatValue(const BoundCurve& bound) const override;
    void SetFloatValue(const BoundCurve& bound, float value) const override;
    void SetPPtrValue(const BoundCurve&, InstanceID) const override {}
    InstanceID GetPPtrValue(const BoundCurve&) const override { return kInstanceIDNone; }
    bool GenerateBinding(std::string_view attribute, bool isReferenceCurve,
                         std::uint32_t& outAttribute) const override;
    int BindValue(std::uint32_t attribute, BoundCurve& bound) const override;
};

// Registers both with the animation module when there is one; the class's
// clean-up frees them.
void RegisterRendererAnimationBindings();
void UnregisterRendererAnimationBindings();
