/*
 * Draws the crease effect in three stages: fetch depth at full size, shrink and blur a copy, then
 * combine both with the source image. OnRenderImage first has PrepareResources refresh the support
 * state and the three materials, and falls back to a plain copy when that fails. Its intermediate
 * images are temporary render textures, each released once its last reader has run.
 */
#include "Scripts/Game/ImageEffects/Edges/CreaseShading.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/ImageEffects/ImageEffectsNamespace.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Graphics.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Vector4.h"

namespace Kelvandor::ImageEffects
{
using OrvixEngine::RenderTexture;

void CreaseShading::Ctor()
{
    CameraImageEffect::Ctor();
    intensity = 0.5f;
    softness = 1;
    spread = 1.0f;
}

bool CreaseShading::PrepareResources_Impl()
{
    EvaluateSupport(true);
    blurMaterial = AcquireMaterial(blurShader, blurMaterial);
    depthFetchMaterial = AcquireMaterial(depthFetchShader, depthFetchMaterial);
    creaseApplyMaterial = AcquireMaterial(creaseApplyShader, creaseApplyMaterial);
    // Tested after the three materials are acquired, so a change to supported on the way would
    // count.
    if (!supported)
        WarnDisabled();
    return supported;
}

void CreaseShading::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!PrepareResources())
    {
        // Without support the image must still reach the destination, so it is copied unchanged.
        OrvixEngine::Graphics::Blit(source, destination);
        return;
    }
    const std::int32_t width = ScriptNullCheck(source)->get_width();
    const std::int32_t height = source->get_height();
    // The casts keep the fraction: 1920 by 1080 gives about 1.78, where integer division would
    // give 1.
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    // The blur's step: a fixed fraction of the view, the same on both axes.
    const float step = spread * (1.0f / 512.0f);
    RenderTexture* full = RenderTexture::GetTemporary(width, height, 0);
    RenderTexture* half = RenderTexture::GetTemporary(width / 2, height / 2, 0);
    OrvixEngine::Graphics::Blit(source, full, depthFetchMaterial);
    // The blur works on this smaller copy; full stays untouched because the final pass compares
    // against it.
    OrvixEngine::Graphics::Blit(full, half);
    OrvixEngine::Material* blur = ScriptNullCheck(blurMaterial);
    // Each round blurs vertically into a new texture, then horizontally into a new half. The old
    // half is released once it has been read, so exactly one half is left after each round. With
    // softness at 0 or below, the final pass gets the shrunken depth unblurred.
    for (std::int32_t i = 0; i < softness; ++i)
    {
        RenderTexture* vertical = RenderTexture::GetTemporary(width / 2, height / 2, 0);
        blur->SetVector(ORVIX_STR("_BlurOffsets"), OrvixEngine::Vector4{0.0f, step, 0.0f, 0.0f});
        OrvixEngine::Graphics::Blit(half, vertical, blur);
        RenderTexture::ReleaseTemporary(half);
        half = RenderTexture::GetTemporary(width / 2, height / 2, 0);
        // Dividing by the aspect keeps the step equal in pixels. At 1920 by 1080 with spread 1,
        // the step is 1/512 of the 540 rows, about 1.05 texels, and 1/512/1.78 of the 960 columns,
        // also about 1.05.
        blur->SetVector(ORVIX_STR("_BlurOffsets"),
                        OrvixEngine::Vector4{step / aspect, 0.0f, 0.0f, 0.0f});
        OrvixEngine::Graphics::Blit(vertical, half, blur);
        RenderTexture::ReleaseTemporary(vertical);
    }
    OrvixEngine::Material* apply = ScriptNullCheck(creaseApplyMaterial);
    apply->SetTexture(ORVIX_STR("_FullDepthTexture"), full);
    apply->SetTexture(ORVIX_STR("_BlurredDepthTexture"), half);
    apply->SetFloat(ORVIX_STR("_EffectAmount"), intensity);
    OrvixEngine::Graphics::Blit(source, destination, apply);
    // Released only now, because the final blit reads both through the material.
    RenderTexture::ReleaseTemporary(full);
    RenderTexture::ReleaseTemporary(half);
}

namespace
{
System::Object* CreaseShadingMenu()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(
        ORVIX_STR("Image Effects/Edge Detection/Crease Shading"));
}

ORVIX_SCRIPT_CLASS(CreaseShading, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<CameraImageEffect>();
    builder.Attribute<OrvixEngine::ComponentRequirementAttribute>(&RequiresCameraAttribute);
    builder.Attribute<OrvixEngine::EditModeScriptAttribute>();
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&CreaseShadingMenu);
    ORVIX_FIELDS(intensity, softness, spread, blurShader, blurMaterial, depthFetchShader,
                 depthFetchMaterial, creaseApplyShader, creaseApplyMaterial);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(PrepareResources);
    ORVIX_METHODS(OnRenderImage);
}
} // namespace
} // namespace Kelvandor::ImageEffects
