/*
 * Adds a glow to the camera's frame with the passes of a single material, and registers the effect
 * with its editor ranges. OnRenderImage thresholds the source into a reduced temporary, blurs it
 * vertically and horizontally in turn through short-lived temporaries, and composites the result
 * with the source. The _Parameter vector carries the settings to the passes, so it must be set
 * before the blits that read it. OnDisable destroys the material that PrepareResources obtained.
 */
#include "Scripts/Game/ImageEffects/Bloom/BloomOptimized.h"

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
void BloomOptimized::Ctor()
{
    CameraImageEffect::Ctor();
    threshold = 0.25f;
    intensity = 0.75f;
    blurSize = 1.0f;
    resolution = 0;
    blurIterations = 1;
    blurType = 0;
}

bool BloomOptimized::PrepareResources_Impl()
{
    return PrepareSingleMaterial(bloomShader, bloomMaterial);
}

void BloomOptimized::OnDisable()
{
    if (OrvixEngine::Object::op_Implicit(bloomMaterial))
        OrvixEngine::Object::DestroyImmediate(bloomMaterial);
}

void BloomOptimized::OnRenderImage(OrvixEngine::RenderTexture* source,
                                   OrvixEngine::RenderTexture* destination)
{
    // A missing shader leaves the preparation true with no material.
    if (!PrepareResources() || !OrvixEngine::Object::op_Implicit(bloomMaterial))
    {
        OrvixEngine::Graphics::Blit(source, destination);
        return;
    }
    // At 1920x1080, resolution 0 works at 480x270 with the spread halved, and any other value at
    // 960x540 with the full spread. Counted in texels, a blurSize of 1 then spans 0.5 * 4 or 1 *
    // 2, two source pixels in both cases.
    const float widthMod = resolution == 0 ? 0.5f : 1.0f;
    const std::int32_t divider = resolution == 0 ? 4 : 2;
    bloomMaterial->SetVector(ORVIX_STR("_Parameter"),
                             OrvixEngine::Vector4{blurSize * widthMod, 0.0f, threshold, intensity});
    ScriptNullCheck(source)->set_filterMode(OrvixEngine::FilterMode::Bilinear);
    const std::int32_t width = source->get_width() / divider;
    const std::int32_t height = source->get_height() / divider;
    const OrvixEngine::RenderTextureFormat format = source->get_format();
    // The caller owns the returned texture and must release it.
    const auto temporary = [&]
    {
        OrvixEngine::RenderTexture* texture =
            OrvixEngine::RenderTexture::GetTemporary(width, height, 0, format);
        ScriptNullCheck(texture)->set_filterMode(OrvixEngine::FilterMode::Bilinear);
        return texture;
    };

    OrvixEngine::RenderTexture* r = temporary();
    OrvixEngine::Graphics::Blit(source, r, bloomMaterial, 1);
    // Blur type 0 selects passes 2 and 3, any other value passes 4 and 5.
    const std::int32_t passBase = blurType == 0 ? 0 : 2;
    for (std::int32_t i = 0; i < blurIterations; ++i)
    {
        // SetVector replaces all four components, so threshold and intensity are repeated although
        // only the spread changes. With the defaults it starts at 0.5 and grows by 1 per
        // iteration.
        bloomMaterial->SetVector(ORVIX_STR("_Parameter"),
                                 OrvixEngine::Vector4{blurSize * widthMod + static_cast<float>(i),
                                                      0.0f, threshold, intensity});
        OrvixEngine::RenderTexture* r2 = temporary();
        OrvixEngine::Graphics::Blit(r, r2, bloomMaterial, passBase + 2);
        // Releasing each input once it has been read keeps no more than two temporaries held at a
        // time. r ends up with the newest result; with no iterations it is still the thresholded
        // image, so the composite stays valid.
        OrvixEngine::RenderTexture::ReleaseTemporary(r);
        r = temporary();
        OrvixEngine::Graphics::Blit(r2, r, bloomMaterial, passBase + 3);
        OrvixEngine::RenderTexture::ReleaseTemporary(r2);
    }
    bloomMaterial->SetTexture(ORVIX_STR("_BloomImage"), r);
    OrvixEngine::Graphics::Blit(source, destination, bloomMaterial, 0);
    OrvixEngine::RenderTexture::ReleaseTemporary(r);
}

namespace
{
System::Object* BloomOptimizedMenu()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(
        ORVIX_STR("Image Effects/Bloom and Glow/Bloom (Optimized)"));
}

// Template arguments are whole numbers here, so limits are given in hundredths: 25 and 550 become
// 0.25 and 5.5.
template <int Min, int Max> System::Object* EditorRange()
{
    return ScriptNew<OrvixEngine::InspectorRangeAttribute>(static_cast<float>(Min) / 100.0f,
                                                           static_cast<float>(Max) / 100.0f);
}

ORVIX_SCRIPT_CLASS(BloomOptimized, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<CameraImageEffect>();
    builder.Attribute<OrvixEngine::ComponentRequirementAttribute>(&RequiresCameraAttribute);
    builder.Attribute<OrvixEngine::EditModeScriptAttribute>();
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&BloomOptimizedMenu);
    builder.Field("threshold", &ORVIX_SELF::threshold)
        .Attribute<OrvixEngine::InspectorRangeAttribute>(&EditorRange<0, 150>);
    builder.Field("intensity", &ORVIX_SELF::intensity)
        .Attribute<OrvixEngine::InspectorRangeAttribute>(&EditorRange<0, 250>);
    builder.Field("blurSize", &ORVIX_SELF::blurSize)
        .Attribute<OrvixEngine::InspectorRangeAttribute>(&EditorRange<25, 550>);
    ORVIX_FIELDS(resolution);
    // This gives a range of 1 to 4. It is only attached to the field here; OnRenderImage uses the
    // stored value without clamping it.
    builder.Field("blurIterations", &ORVIX_SELF::blurIterations)
        .Attribute<OrvixEngine::InspectorRangeAttribute>(&EditorRange<100, 400>);
    ORVIX_FIELDS(blurType, bloomShader, bloomMaterial);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(PrepareResources);
    ORVIX_METHODS(OnDisable, OnRenderImage);
}
} // namespace
} // namespace Kelvandor::ImageEffects
