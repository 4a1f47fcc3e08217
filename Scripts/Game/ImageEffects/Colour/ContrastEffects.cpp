/*
 * Two screen effects that change contrast by drawing the camera image through materials. The first
 * shrinks the image to a quarter, blurs that copy along one axis and then the other, and lets a
 * composite material combine it with the full-size source. The second shrinks the frame's
 * luminance to a single texel, blends it into a stored range and draws the source with that range.
 * Two small textures carry the range between frames, so they have to exist before the first frame
 * is drawn.
 */
#include "Scripts/Game/ImageEffects/Colour/ContrastEffects.h"

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/ImageEffects/ImageEffectsNamespace.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/GL.h"
#include "Scripts/OrvixEngine/Graphics.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/SystemInfo.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Vector4.h"

#include <algorithm>

namespace Kelvandor::ImageEffects
{
namespace
{
// Hidden and not saved.
constexpr OrvixEngine::HideFlags kHiddenHideFlags = static_cast<OrvixEngine::HideFlags>(61);

using OrvixEngine::RenderTexture;
} // namespace

// ContrastEnhance ------------------------------------------------------------

void ContrastEnhance::Ctor()
{
    CameraImageEffect::Ctor();
    intensity = 0.5f;
    threshold = 0.0f;
    blurSpread = 1.0f;
}

bool ContrastEnhance::PrepareResources_Impl()
{
    EvaluateSupport();
    compositeMaterial = AcquireMaterial(compositeShader, compositeMaterial);
    separableBlurMaterial = AcquireMaterial(separableBlurShader, separableBlurMaterial);
    if (!supported)
        WarnDisabled();
    return supported;
}

void ContrastEnhance::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!PrepareResources())
    {
        OrvixEngine::Graphics::Blit(source, destination);
        return;
    }
    const std::int32_t width = ScriptNullCheck(source)->get_width();
    const std::int32_t height = source->get_height();
    // Shrinking in two steps, 1920 x 1080 to 960 x 540 to 480 x 270, lets the second halving mix
    // texels the first has already mixed. One jump to a quarter would sample fewer of the source's
    // texels.
    RenderTexture* half = RenderTexture::GetTemporary(width / 2, height / 2, 0);
    OrvixEngine::Graphics::Blit(source, half);
    RenderTexture* quarter = RenderTexture::GetTemporary(width / 4, height / 4, 0);
    OrvixEngine::Graphics::Blit(half, quarter);
    RenderTexture::ReleaseTemporary(half);

    OrvixEngine::Material* blur = ScriptNullCheck(separableBlurMaterial);
    // The offset is in texture coordinates, so the spread is divided by the height: 1 on a
    // 270-texel copy gives 1 / 270, about 0.0037. With x at 0 this pass runs vertically.
    blur->SetVector(ORVIX_STR("_BlurOffsets"),
                    OrvixEngine::Vector4{
                        0.0f, blurSpread / static_cast<float>(quarter->get_height()), 0.0f, 0.0f});
    RenderTexture* vertical = RenderTexture::GetTemporary(width / 4, height / 4, 0);
    OrvixEngine::Graphics::Blit(quarter, vertical, blur);
    RenderTexture::ReleaseTemporary(quarter);

    // One material serves both passes, so its offset has to change after the vertical Blit and
    // before the horizontal one. The second pass also needs its own target, since it can't read
    // the texture it is writing.
    blur->SetVector(ORVIX_STR("_BlurOffsets"),
                    OrvixEngine::Vector4{blurSpread / static_cast<float>(vertical->get_width()),
                                         0.0f, 0.0f, 0.0f});
    RenderTexture* blurred = RenderTexture::GetTemporary(width / 4, height / 4, 0);
    OrvixEngine::Graphics::Blit(vertical, blurred, blur);
    RenderTexture::ReleaseTemporary(vertical);

    OrvixEngine::Material* composite = ScriptNullCheck(compositeMaterial);
    composite->SetTexture(ORVIX_STR("_BlurredQuarterImage"), blurred);
    composite->SetFloat(ORVIX_STR("_EffectAmount"), intensity);
    composite->SetFloat(ORVIX_STR("_ContrastThreshold"), threshold);
    OrvixEngine::Graphics::Blit(source, destination, composite);
    RenderTexture::ReleaseTemporary(blurred);
}

// ContrastStretch ------------------------------------------------------------

void ContrastStretch::Ctor()
{
    adaptationSpeed = 0.02f;
    limitMinimum = 0.2f;
    limitMaximum = 0.6f;
    adaptTextures = ScriptArrayNew<RenderTexture*>(2);
}

namespace
{
// Takes the field by reference, so the material made on the first call is stored in the component
// and returned by later calls. The test is a plain null comparison, which is why OnDisable has to
// null the fields after destroying the materials.
OrvixEngine::Material* MaterialFor(OrvixEngine::Shader* shader, OrvixEngine::Material*& material)
{
    if (material == nullptr)
    {
        material = ScriptNew<OrvixEngine::Material>(shader);
        material->set_hideFlags(kHiddenHideFlags);
    }
    return material;
}

// The test for a missing shader comes first, so get_isSupported isn't called through a null
// pointer.
bool Unsupported(OrvixEngine::Shader* shader)
{
    return !OrvixEngine::Object::op_Implicit(shader) || !shader->get_isSupported();
}
} // namespace

OrvixEngine::Material* ContrastStretch::get_materialLuminance()
{
    return MaterialFor(luminanceShader, luminanceMaterial);
}

OrvixEngine::Material* ContrastStretch::get_materialReduce()
{
    return MaterialFor(reduceShader, reduceMaterial);
}

OrvixEngine::Material* ContrastStretch::get_materialAdapt()
{
    return MaterialFor(adaptShader, adaptMaterial);
}

OrvixEngine::Material* ContrastStretch::get_materialApply()
{
    return MaterialFor(applyShader, applyMaterial);
}

void ContrastStretch::Start()
{
    if (!OrvixEngine::SystemInfo::get_supportsImageEffects())
    {
        set_enabled(false);
        return;
    }
    if (Unsupported(adaptShader) || Unsupported(applyShader) || Unsupported(luminanceShader) ||
        Unsupported(reduceShader))
        set_enabled(false);
}

void ContrastStretch::OnEnable()
{
    // A slot that still holds a live texture is left alone, so a repeated call doesn't throw away
    // the range adapted so far.
    for (std::int32_t i = 0; i < 2; ++i)
    {
        if (OrvixEngine::Object::op_Implicit(ScriptNullCheck(adaptTextures)->At(i)))
            continue;
        auto* texture = ScriptNew<RenderTexture>(1, 1, 0);
        texture->set_hideFlags(kHiddenHideFlags);
        adaptTextures->At(i) = texture;
    }
}

void ContrastStretch::OnDisable()
{
    for (std::int32_t i = 0; i < 2; ++i)
    {
        // Emptying the slots makes OnEnable create new textures next time, so the adapted range
        // doesn't outlast a disable.
        OrvixEngine::Object::DestroyImmediate(ScriptNullCheck(adaptTextures)->At(i));
        adaptTextures->At(i) = nullptr;
    }
    for (OrvixEngine::Material** material :
         {&luminanceMaterial, &reduceMaterial, &adaptMaterial, &applyMaterial})
    {
        if (OrvixEngine::Object::op_Implicit(*material))
            OrvixEngine::Object::DestroyImmediate(*material);
        *material = nullptr;
    }
}

void ContrastStretch::CalculateAdaptation(OrvixEngine::Texture* current)
{
    // The index flips between 0 and 1, and the texture written last time becomes the input now.
    // Two are needed because the blend reads the old range while it writes the new one.
    const std::int32_t previous = currentAdaptIndex;
    currentAdaptIndex = (previous + 1) % 2;
    // adaptationSpeed is the share moved in a thirtieth of a second, and the power rescales it to
    // the real frame time. At the default 0.02, a frame of 1/30 s gives 1 - 0.98^1 = 0.02 and one
    // of 1/15 s gives 1 - 0.98^2 = 0.0396.
    const float rate = 1.0f - OrvixEngine::Mathf::Pow(1.0f - adaptationSpeed,
                                                      30.0f * OrvixEngine::Time::get_deltaTime());
    // The floor keeps the range moving when the frame time is tiny or zero: 1/120 s at the default
    // speed yields about 0.005, which is raised to 0.01.
    const float k = OrvixEngine::Mathf::Clamp(rate, 0.01f, 1.0f);
    OrvixEngine::Material* adapt = ScriptNullCheck(get_materialAdapt());
    adapt->SetTexture(ORVIX_STR("_CurrentTexture"), current);
    adapt->SetVector(ORVIX_STR("_AdaptParams"),
                     OrvixEngine::Vector4{k, limitMinimum, limitMaximum, 0.0f});
    RenderTexture* target = ScriptNullCheck(adaptTextures)->At(currentAdaptIndex);
    RenderTexture::set_active(target);
    OrvixEngine::GL::Clear(false, true, OrvixEngine::Color{0.0f, 0.0f, 0.0f, 0.0f});
    OrvixEngine::Graphics::Blit(adaptTextures->At(previous), target, adapt);
}

void ContrastStretch::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    RenderTexture* reduced =
        RenderTexture::GetTemporary(ScriptNullCheck(source)->get_width(), source->get_height(), 0);
    OrvixEngine::Graphics::Blit(source, reduced, get_materialLuminance());
    // Both sides are halved but held at 1, so a wide image goes on shrinking one way after the
    // other side is done: 1024 x 256 is 4 x 1 after eight passes and 1 x 1 after ten. Without that
    // floor the shorter side would become 0.
    while (reduced->get_width() > 1 || reduced->get_height() > 1)
    {
        RenderTexture* half = RenderTexture::GetTemporary(
            std::max(1, reduced->get_width() / 2), std::max(1, reduced->get_height() / 2), 0);
        OrvixEngine::Graphics::Blit(reduced, half, get_materialReduce());
        // Released after the smaller target was taken and filled, so the pool can't hand out the
        // texture that is still being read.
        RenderTexture::ReleaseTemporary(reduced);
        reduced = half;
    }
    // Has to come before the apply material is set up, because it moves currentAdaptIndex to the
    // texture holding the newest range.
    CalculateAdaptation(reduced);
    OrvixEngine::Material* apply = ScriptNullCheck(get_materialApply());
    apply->SetTexture(ORVIX_STR("_AdaptTexture"),
                      ScriptNullCheck(adaptTextures)->At(currentAdaptIndex));
    OrvixEngine::Graphics::Blit(source, destination, apply);
    RenderTexture::ReleaseTemporary(reduced);
}

namespace
{
System::Object* ContrastEnhanceMenu()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(
        ORVIX_STR("Image Effects/Color Adjustments/Contrast Enhance (Unsharp Mask)"));
}

System::Object* ContrastStretchMenu()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(
        ORVIX_STR("Image Effects/Color Adjustments/Contrast Stretch"));
}

ORVIX_SCRIPT_CLASS(ContrastEnhance, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<CameraImageEffect>();
    builder.Attribute<OrvixEngine::ComponentRequirementAttribute>(&RequiresCameraAttribute);
    builder.Attribute<OrvixEngine::EditModeScriptAttribute>();
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&ContrastEnhanceMenu);
    ORVIX_FIELDS(intensity, threshold, separableBlurMaterial, compositeMaterial, blurSpread,
                 separableBlurShader, compositeShader);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(PrepareResources);
    ORVIX_METHODS(OnRenderImage);
}

// The parent is MonoBehaviour itself, so this class does its own support checks in Start and makes
// its own materials in the getters.
ORVIX_SCRIPT_CLASS(ContrastStretch, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Attribute<OrvixEngine::EditModeScriptAttribute>();
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&ContrastStretchMenu);
    ORVIX_FIELDS(adaptationSpeed, limitMinimum, limitMaximum, adaptTextures, currentAdaptIndex,
                 luminanceShader, luminanceMaterial, reduceShader, reduceMaterial, adaptShader,
                 adaptMaterial, applyShader, applyMaterial);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(get_materialLuminance, get_materialReduce, get_materialAdapt, get_materialApply,
                  Start, OnEnable, OnDisable, CalculateAdaptation, OnRenderImage);
}
} // namespace
} // namespace Kelvandor::ImageEffects
