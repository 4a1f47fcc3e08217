/*
 * Darkens a camera's frame by an occlusion image computed at reduced size, optionally blurred at
 * full size, then composited over the source. Start decides once whether the device and the
 * shader's pass layout fit and records it in ready, which OnRenderImage checks before doing any
 * work. The material is created lazily by EnsureMaterial, destroyed in OnDisable and created again
 * by the next rendered frame. Within a frame the steps share that one material, so its vectors and
 * _OcclusionImage must be set just before the blit that reads them.
 */
#include "Scripts/Game/ImageEffects/Depth/ScreenSpaceAmbientOcclusion.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/ImageEffects/Base/CameraImageEffect.h"
#include "Scripts/Game/ImageEffects/ImageEffectsNamespace.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Graphics.h"
#include "Scripts/OrvixEngine/ImageEffectAttributes.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/SystemInfo.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Vector4.h"

#include <algorithm>
#include <cmath>

namespace Kelvandor::ImageEffects
{
using OrvixEngine::Material;
using OrvixEngine::RenderTexture;
using OrvixEngine::RenderTextureFormat;
using OrvixEngine::Vector4;

namespace
{
// Hidden and not saved.
constexpr std::int32_t kRuntimeMaterialHideFlags = 61;
// The shader must hold exactly this many passes: 0 to 2 compute the occlusion and are picked by
// sampleCount, 3 blurs along one axis, 4 composites. A shader with another layout is refused in
// Start, because the fixed indices below would then select the wrong passes.
constexpr std::int32_t kOcclusionPassCount = 5;
constexpr std::int32_t kBlurPass = 3;
constexpr std::int32_t kCompositePass = 4;
} // namespace

void ScreenSpaceAmbientOcclusion::Ctor()
{
    radius = 0.4f;
    sampleCount = 1;
    occlusionIntensity = 1.5f;
    blurSize = 2;
    downsampling = 2;
    attenuation = 1.0f;
    minDepth = 0.01f;
}

// The shader is tested with op_Implicit rather than compared with nullptr, and the caller owns the
// result: EnsureMaterial stores it and DropMaterial destroys it.
Material* ScreenSpaceAmbientOcclusion::MakeMaterial(OrvixEngine::Shader* shader)
{
    if (!OrvixEngine::Object::op_Implicit(shader))
        return nullptr;
    auto* material = ScriptNew<Material>(shader);
    material->set_hideFlags(static_cast<OrvixEngine::HideFlags>(kRuntimeMaterialHideFlags));
    return material;
}

// Takes the pointer by value, so the caller's field keeps its old value after the destroy.
// EnsureMaterial therefore judges the field by op_Implicit and not by comparing it with null.
void ScreenSpaceAmbientOcclusion::DropMaterial(Material* material)
{
    if (OrvixEngine::Object::op_Implicit(material))
        OrvixEngine::Object::DestroyImmediate(material);
}

// Does nothing while a material exists, which makes it cheap enough to call every frame. With a
// null or unsupported shader the field is left as it was, so callers must test it or know that the
// shader is usable.
void ScreenSpaceAmbientOcclusion::EnsureMaterial()
{
    if (OrvixEngine::Object::op_Implicit(occlusionMaterial))
        return;
    if (OrvixEngine::Object::op_Implicit(occlusionShader) && occlusionShader->get_isSupported())
    {
        occlusionMaterial = MakeMaterial(occlusionShader);
        // The random texture is bound here and nowhere else, so assigning another one to the field
        // has no effect on the material until it is created anew.
        occlusionMaterial->SetTexture(ORVIX_STR("_RandomTexture"), randomTexture);
    }
}

void ScreenSpaceAmbientOcclusion::Start()
{
    // The device is asked first, so no material is created on hardware that cannot run the effect.
    if (!OrvixEngine::SystemInfo::get_supportsImageEffects() ||
        !OrvixEngine::SystemInfo::SupportsRenderTextureFormat(RenderTextureFormat::Depth))
    {
        ready = false;
        set_enabled(false);
        return;
    }
    EnsureMaterial();
    // The material may still be missing after EnsureMaterial, so it is tested before its pass
    // count is read.
    if (!OrvixEngine::Object::op_Implicit(occlusionMaterial) ||
        occlusionMaterial->get_passCount() != kOcclusionPassCount)
    {
        ready = false;
        set_enabled(false);
        return;
    }
    ready = true;
}

void ScreenSpaceAmbientOcclusion::OnEnable()
{
    auto* camera = ScriptNullCheck(GetComponent<OrvixEngine::Camera>());
    // Or-ing the bit in keeps the depth modes that other effects on the same camera have asked
    // for; a plain assignment would switch them off.
    camera->set_depthTextureMode(static_cast<OrvixEngine::DepthTextureMode>(
        static_cast<std::int32_t>(camera->get_depthTextureMode()) | 2));
}

void ScreenSpaceAmbientOcclusion::OnDisable()
{
    DropMaterial(occlusionMaterial);
}

void ScreenSpaceAmbientOcclusion::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!ready || !OrvixEngine::Object::op_Implicit(occlusionShader) ||
        !occlusionShader->get_isSupported())
    {
        // The frame passes on unchanged before the effect stops, so the next
        // effect or the screen never reads an unwritten destination.
        OrvixEngine::Graphics::Blit(source, destination);
        // Disabling stops further calls, so the fallback copy runs for one frame and not for good.
        set_enabled(false);
        return;
    }
    // OnDisable destroys the material while ready stays true, so after a disable and enable this
    // call is what brings the material back.
    EnsureMaterial();
    radius = std::clamp(radius, 0.05f, 1.0f);
    occlusionIntensity = std::clamp(occlusionIntensity, 0.5f, 4.0f);
    blurSize = std::clamp(blurSize, 0, 4);
    // The lower limit of 1 keeps the two size divisions below from dividing by zero.
    downsampling = std::clamp(downsampling, 1, 6);
    // The lower limit also bounds the reciprocal sent to the shader: 1 / 0.2 gives at most 5.
    attenuation = std::clamp(attenuation, 0.2f, 2.0f);
    minDepth = std::clamp(minDepth, 0.00001f, 0.5f);

    const std::int32_t width = ScriptNullCheck(source)->get_width();
    const std::int32_t height = source->get_height();
    // Integer division: a 1920 x 1080 source with downsampling 2 gives a 960 x 540 occlusion
    // image.
    RenderTexture* ao = RenderTexture::GetTemporary(width / downsampling, height / downsampling, 0,
                                                    RenderTextureFormat::Default);
    auto* camera = ScriptNullCheck(GetComponent<OrvixEngine::Camera>());
    const float farPlane = camera->get_farClipPlane();
    // Half the height of the far plane, with the field of view turned from degrees to radians. At
    // 60 degrees and a far plane of 1000, tan(30°) * 1000 is about 577; an aspect of 1.5 then
    // makes the half width x about 866.
    const float y = std::tan(camera->get_fieldOfView() * 0.017453292f * 0.5f) * farPlane;
    const float x = y * camera->get_aspect();
    Material* material = ScriptNullCheck(occlusionMaterial);
    material->SetVector(ORVIX_STR("_FarCorner"), Vector4{x, y, farPlane, 0.0f});
    // A size of 1 stands in when there is no random texture, so the divisions below stay defined.
    float noiseWidth = 1.0f;
    float noiseHeight = 1.0f;
    if (OrvixEngine::Object::op_Implicit(randomTexture))
    {
        noiseWidth = static_cast<float>(randomTexture->get_width());
        noiseHeight = static_cast<float>(randomTexture->get_height());
    }
    // The number of times the random texture repeats across the occlusion image, taken from the
    // real size of ao: 960 pixels over a 64-pixel texture gives 15 repeats.
    material->SetVector(ORVIX_STR("_NoiseScale"),
                        Vector4{static_cast<float>(ao->get_width()) / noiseWidth,
                                static_cast<float>(ao->get_height()) / noiseHeight, 0.0f, 0.0f});
    material->SetVector(ORVIX_STR("_OcclusionParams"),
                        Vector4{radius, minDepth, 1.0f / attenuation, occlusionIntensity});
    OrvixEngine::Graphics::Blit(blurSize > 0 ? nullptr : source, ao, material, sampleCount);
    if (blurSize > 0)
    {
        RenderTexture* bx =
            RenderTexture::GetTemporary(width, height, 0, RenderTextureFormat::Default);
        // One blur step in texture coordinates, along x only: blurSize 2 at width 1920 is 2 /
        // 1920, about 0.00104. The second blit uses the same pass with the step along y.
        material->SetVector(
            ORVIX_STR("_BlurStepVector"),
            Vector4{static_cast<float>(blurSize) / static_cast<float>(width), 0.0f, 0.0f, 0.0f});
        material->SetTexture(ORVIX_STR("_OcclusionImage"), ao);
        OrvixEngine::Graphics::Blit(nullptr, bx, material, kBlurPass);
        // The occlusion image can go back to the pool here because bx now holds the blurred
        // result; releasing it before the blit would free the blit's own input.
        RenderTexture::ReleaseTemporary(ao);
        RenderTexture* by =
            RenderTexture::GetTemporary(width, height, 0, RenderTextureFormat::Default);
        material->SetVector(
            ORVIX_STR("_BlurStepVector"),
            Vector4{0.0f, static_cast<float>(blurSize) / static_cast<float>(height), 0.0f, 0.0f});
        material->SetTexture(ORVIX_STR("_OcclusionImage"), bx);
        OrvixEngine::Graphics::Blit(source, by, material, kBlurPass);
        RenderTexture::ReleaseTemporary(bx);
        // From here ao names the full-size blurred image, so the composite and the final release
        // serve both paths, and each temporary is released exactly once.
        ao = by;
    }
    material->SetTexture(ORVIX_STR("_OcclusionImage"), ao);
    OrvixEngine::Graphics::Blit(source, destination, material, kCompositePass);
    RenderTexture::ReleaseTemporary(ao);
}

namespace
{
System::Object* OcclusionMenu()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(
        ORVIX_STR("Image Effects/Rendering/Screen Space Ambient Occlusion"));
}

ORVIX_SCRIPT_CLASS(ScreenSpaceAmbientOcclusion, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Attribute<OrvixEngine::ComponentRequirementAttribute>(&RequiresCameraAttribute);
    builder.Attribute<OrvixEngine::EditModeScriptAttribute>();
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&OcclusionMenu);
    ORVIX_FIELDS(radius, sampleCount, occlusionIntensity, blurSize, downsampling, attenuation,
                 minDepth, occlusionShader, occlusionMaterial, randomTexture, ready);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(MakeMaterial, DropMaterial, EnsureMaterial, Start, OnEnable, OnDisable);
    // Registered apart from the other methods because it alone carries an attribute of its own.
    builder.Method<&ScreenSpaceAmbientOcclusion::OnRenderImage>("OnRenderImage")
        .Attribute<OrvixEngine::ImageEffectOpaque>();
}
} // namespace
} // namespace Kelvandor::ImageEffects
