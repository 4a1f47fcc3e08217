/*
 * Compresses the brightness range of the rendered image with an operator chosen by number. The
 * simple operators set their parameters and finish with a single draw. The adaptive ones first
 * reduce the frame to one luminance value, blend it into a target kept between frames and draw
 * with the result. PrepareResources has to succeed first, because it supplies the material and,
 * for the curve operator, the texture that BakeCurve fills. The pass numbers are written out in
 * the code and have to match the order of passes in the shader.
 */
#include "Scripts/Game/ImageEffects/Colour/Tonemapping.h"

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/ImageEffects/ImageEffectsNamespace.h"
#include "Scripts/OrvixEngine/AnimationCurve.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/Graphics.h"
#include "Scripts/OrvixEngine/ImageEffectAttributes.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/SystemInfo.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Vector4.h"

#include <cmath>

namespace Kelvandor::ImageEffects
{
namespace
{
using OrvixEngine::RenderTexture;

// Not saved: run-time resources of the effect.
constexpr OrvixEngine::HideFlags kRuntimeHideFlags = static_cast<OrvixEngine::HideFlags>(52);
constexpr std::int32_t kTwoHalfChannels = 13;
constexpr std::int32_t kFourHalfChannels = 2;

OrvixEngine::RenderTextureFormat FormatOf(std::int32_t format)
{
    return static_cast<OrvixEngine::RenderTextureFormat>(format);
}
} // namespace

void Tonemapping::Ctor()
{
    CameraImageEffect::Ctor();
    operatorType = 3;
    adaptiveSize = 256;
    exposure = 1.5f;
    midGrey = 0.4f;
    whitePoint = 2.0f;
    adaptationRate = 1.5f;
    luminanceFormat = kFourHalfChannels;
}

bool Tonemapping::PrepareResources_Impl()
{
    EvaluateSupport(false, true);
    tonemapMaterial = AcquireMaterial(tonemapShader, tonemapMaterial);
    // OnRenderImage runs this check on each frame, so a switch to operator 1 at run time still
    // gets its texture before BakeCurve needs it.
    if (!OrvixEngine::Object::op_Implicit(curveTexture) && operatorType == 1)
    {
        curveTexture = ScriptNew<OrvixEngine::Texture2D>(256, 1, OrvixEngine::TextureFormat::ARGB32,
                                                         false, true);
        curveTexture->set_filterMode(OrvixEngine::FilterMode::Bilinear);
        // Clamping makes a brightness beyond the curve's last key read the end texel instead of
        // wrapping round to the start.
        curveTexture->set_wrapMode(OrvixEngine::TextureWrapMode::Clamp);
        curveTexture->set_hideFlags(kRuntimeHideFlags);
    }
    if (!supported)
        WarnDisabled();
    return supported;
}

// Runs on each frame drawn with operator 1, so edits to the curve show at once. A substitute curve
// is stored in userCurve and stays there afterwards.
float Tonemapping::BakeCurve()
{
    if (userCurve == nullptr || userCurve->get_length() < 1)
    {
        auto* keys = ScriptArrayNew<OrvixEngine::Keyframe>(2);
        keys->At(0).Ctor(0.0f, 0.0f);
        keys->At(1).Ctor(2.0f, 1.0f);
        userCurve = ScriptNew<OrvixEngine::AnimationCurve>(keys);
    }
    // The last key's time is the span that the texels cover, and the shader gets its inverse to
    // turn a brightness into a texture coordinate. The substitute curve has a range of 2, so the
    // result is 0.5 and a brightness of 2 lands at coordinate 1.
    const float range = userCurve->get_Item(userCurve->get_length() - 1).get_time();
    OrvixEngine::Texture2D* texture = ScriptNullCheck(curveTexture);
    // The step is 1/255, which moves on by one texel at a time.
    for (float i = 0.0f; i <= 1.0f; i += 0.003921569f)
    {
        const float c = userCurve->Evaluate(i * range);
        texture->SetPixel(static_cast<std::int32_t>(OrvixEngine::Mathf::Floor(i * 255.0f)), 0,
                          OrvixEngine::Color{c, c, c, 1.0f});
    }
    // SetPixel changes the copy in main memory. Without this upload the shader would go on reading
    // the old curve.
    texture->Apply();
    return 1.0f / range;
}

bool Tonemapping::EnsureLuminanceTarget()
{
    if (OrvixEngine::Object::op_Implicit(luminanceTarget))
        return false;
    // Chosen when the target is made and kept in the field, because later frames allocate the
    // square and the chain in the same format.
    luminanceFormat =
        OrvixEngine::SystemInfo::SupportsRenderTextureFormat(FormatOf(kTwoHalfChannels))
            ? kTwoHalfChannels
            : kFourHalfChannels;
    luminanceTarget = ScriptNew<RenderTexture>(1, 1, 0, FormatOf(luminanceFormat));
    luminanceTarget->set_hideFlags(kRuntimeHideFlags);
    return true;
}

void Tonemapping::OnDisable()
{
    if (OrvixEngine::Object::op_Implicit(luminanceTarget))
        OrvixEngine::Object::DestroyImmediate(luminanceTarget);
    // With the pointer cleared, the next adaptive frame makes a new target and starts from a
    // measured value, not an old one.
    luminanceTarget = nullptr;
    if (OrvixEngine::Object::op_Implicit(tonemapMaterial))
        OrvixEngine::Object::DestroyImmediate(tonemapMaterial);
    tonemapMaterial = nullptr;
    if (OrvixEngine::Object::op_Implicit(curveTexture))
        OrvixEngine::Object::DestroyImmediate(curveTexture);
    curveTexture = nullptr;
}

void Tonemapping::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!PrepareResources())
    {
        OrvixEngine::Graphics::Blit(source, destination);
        return;
    }
    // The limited value is written back to the field, so a setting of 0 or less becomes 0.001 for
    // good.
    exposure = OrvixEngine::Mathf::Max(exposure, 0.001f);
    OrvixEngine::Material* material = ScriptNullCheck(tonemapMaterial);
    switch (operatorType)
    {
    case 0:
        material->SetFloat(ORVIX_STR("_Exposure"), exposure);
        OrvixEngine::Graphics::Blit(source, destination, material, 6);
        return;
    case 1:
        material->SetFloat(ORVIX_STR("_RangeScale"), BakeCurve());
        material->SetTexture(ORVIX_STR("_CurveTexture"), curveTexture);
        OrvixEngine::Graphics::Blit(source, destination, material, 4);
        return;
    case 2:
        material->SetFloat(ORVIX_STR("_Exposure"), exposure);
        OrvixEngine::Graphics::Blit(source, destination, material, 5);
        return;
    case 3:
        material->SetFloat(ORVIX_STR("_Exposure"), exposure);
        OrvixEngine::Graphics::Blit(source, destination, material, 8);
        return;
    case 4:
        material->SetFloat(ORVIX_STR("_Exposure"), exposure * 0.5f);
        OrvixEngine::Graphics::Blit(source, destination, material, 7);
        return;
    default:
        break;
    }

    // The adaptive types, and any other value, which is measured the same
    // way as type 6 so the persistent target only ever receives a measured
    // luminance.
    const bool fresh = EnsureLuminanceTarget();
    // At least 2, so that n below is at least 1 and both chain->At(0) and chain->At(n - 1) exist.
    const std::int32_t side = adaptiveSize < 2 ? 2 : adaptiveSize;
    RenderTexture* square = RenderTexture::GetTemporary(side, side, 0, FormatOf(luminanceFormat));
    OrvixEngine::Graphics::Blit(source, square);
    const std::int32_t width = square->get_width();
    // n is the whole part of the side's base-2 logarithm, so the last texture is 1 x 1 even when
    // the side isn't a power of two: 300 gives n = 8 and sides 150, 75, 37, 18, 9, 4, 2, 1.
    const auto n = static_cast<std::int32_t>(std::log(static_cast<double>(width)) / std::log(2.0));
    auto* chain = ScriptArrayNew<RenderTexture*>(n);
    for (std::int32_t k = 0; k < n; ++k)
    {
        const std::int32_t chainSide = width / (1 << (k + 1));
        chain->At(k) =
            RenderTexture::GetTemporary(chainSide, chainSide, 0, FormatOf(luminanceFormat));
    }
    RenderTexture* lum = chain->At(n - 1);
    // Pass 1 measures on the way into the first half-size texture, so the steps after it have only
    // to reduce values already measured.
    OrvixEngine::Graphics::Blit(square, chain->At(0), material, 1);
    for (std::int32_t k = 0; k + 1 < n; ++k)
    {
        if (operatorType == 5)
            OrvixEngine::Graphics::Blit(chain->At(k), chain->At(k + 1));
        else
            OrvixEngine::Graphics::Blit(chain->At(k), chain->At(k + 1), material, 9);
    }
    adaptationRate = OrvixEngine::Mathf::Max(adaptationRate, 0.001f);
    material->SetFloat(ORVIX_STR("_AdaptationRate"), adaptationRate);
    luminanceTarget->MarkRestoreExpected();
    // A target made on this frame has no earlier value to blend with, so it is filled by pass 3;
    // on later frames pass 2 is used.
    OrvixEngine::Graphics::Blit(lum, luminanceTarget, material, fresh ? 3 : 2);
    midGrey = OrvixEngine::Mathf::Max(midGrey, 0.001f);
    // The white point is squared here, before it reaches the shader: the default 2 is sent as 4.
    material->SetVector(ORVIX_STR("_HdrParams"),
                        OrvixEngine::Vector4{midGrey, midGrey, midGrey, whitePoint * whitePoint});
    material->SetTexture(ORVIX_STR("_LuminanceImage"), luminanceTarget);
    if (operatorType == 6)
        OrvixEngine::Graphics::Blit(source, destination, material, 10);
    else if (operatorType == 5)
        OrvixEngine::Graphics::Blit(source, destination, material, 0);
    else
    {
        // Reached after the measuring, so the stored luminance has been updated even though the
        // picture is copied unchanged.
        OrvixEngine::Debug::LogError(
            System::String::Concat("Tonemapping operator type ", operatorType, " is not handled."));
        OrvixEngine::Graphics::Blit(source, destination);
    }
    for (std::int32_t k = 0; k < n; ++k)
        RenderTexture::ReleaseTemporary(chain->At(k));
    RenderTexture::ReleaseTemporary(square);
}

namespace
{
System::Object* TonemappingMenu()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(
        ORVIX_STR("Image Effects/Color Adjustments/Tonemapping"));
}

ORVIX_SCRIPT_CLASS(Tonemapping, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<CameraImageEffect>();
    builder.Attribute<OrvixEngine::ComponentRequirementAttribute>(&RequiresCameraAttribute);
    builder.Attribute<OrvixEngine::EditModeScriptAttribute>();
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&TonemappingMenu);
    ORVIX_FIELDS(operatorType, adaptiveSize, userCurve, curveTexture, exposure, midGrey, whitePoint,
                 adaptationRate, tonemapShader, tonemapMaterial, luminanceTarget, luminanceFormat);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(PrepareResources);
    ORVIX_METHODS(BakeCurve, EnsureLuminanceTarget, OnDisable);
    // Registered apart from the methods above because it carries an attribute of its own.
    builder.Method<&Tonemapping::OnRenderImage>("OnRenderImage")
        .Attribute<OrvixEngine::ImageEffectTransformsToLDR>();
}
} // namespace
} // namespace Kelvandor::ImageEffects
