/*
 * Extracts the bright sky into a small image, blurs that image repeatedly along lines through the
 * sun, then tints it and blends it over the frame. One material does all of it by pass number: 2
 * or 3 extracts, 1 blurs, 0 or 4 composites. Its parameters are shared state, so each vector must
 * be set before the blit that depends on it. Two temporaries take turns as blur source and target,
 * and low holds the current result whenever a round ends.
 */
#include "Scripts/Game/ImageEffects/Depth/SunShafts.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/ImageEffects/ImageEffectsNamespace.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/GL.h"
#include "Scripts/OrvixEngine/Graphics.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "Scripts/OrvixEngine/Vector4.h"

#include <algorithm>

namespace Kelvandor::ImageEffects
{
using OrvixEngine::RenderTexture;
using OrvixEngine::RenderTextureFormat;
using OrvixEngine::Vector3;
using OrvixEngine::Vector4;

void SunShafts::Ctor()
{
    CameraImageEffect::Ctor();
    resolution = 1;
    compositeMode = 0;
    radialPasses = 2;
    shaftColor = OrvixEngine::Color{1.0f, 1.0f, 1.0f, 1.0f};
    brightThreshold = OrvixEngine::Color{0.87f, 0.74f, 0.65f, 1.0f};
    blurLength = 2.5f;
    shaftStrength = 1.15f;
    maxRadius = 0.75f;
    useDepth = true;
}

// Support is evaluated first, with the depth requirement passed on, and supported is read after
// both materials have been requested. The result tells OnRenderImage whether to run the effect or
// copy the frame.
bool SunShafts::PrepareResources_Impl()
{
    EvaluateSupport(useDepth);
    shaftsMaterial = AcquireMaterial(shaftsShader, shaftsMaterial);
    clearMaterial = AcquireMaterial(clearShader, clearMaterial);
    if (!supported)
        WarnDisabled();
    return supported;
}

void SunShafts::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!PrepareResources())
    {
        OrvixEngine::Graphics::Blit(source, destination);
        return;
    }
    auto* camera = ScriptNullCheck(GetComponent<OrvixEngine::Camera>());
    // Adds the depth bit to whatever mode the camera already has, so requests made by other
    // effects survive.
    if (useDepth)
        camera->set_depthTextureMode(static_cast<OrvixEngine::DepthTextureMode>(
            static_cast<std::int32_t>(camera->get_depthTextureMode()) | 1));
    // Maps the setting to a divisor: 1 gives 2, 2 gives 1, and anything else, 0 included, gives 4.
    // A 1920-pixel width thus becomes 960, 1920 or 480.
    const std::int32_t divisor = resolution == 1 ? 2 : resolution == 2 ? 1 : 4;
    // Viewport coordinates, where 0.5, 0.5 is the middle of the screen. The z of 0 counts as in
    // front of the camera in the colour choice below, so the shafts stay visible without a
    // sunSource.
    Vector3 sun{0.5f, 0.5f, 0.0f};
    if (OrvixEngine::Object::op_Implicit(sunSource))
        sun = camera->WorldToViewportPoint(sunSource->get_position());

    const std::int32_t width = ScriptNullCheck(source)->get_width() / divisor;
    const std::int32_t height = source->get_height() / divisor;
    RenderTexture* low =
        RenderTexture::GetTemporary(width, height, 0, RenderTextureFormat::Default);
    OrvixEngine::Material* shafts = ScriptNullCheck(shaftsMaterial);
    // Packs maxRadius into the fourth component, so the position and the radius reach the shader
    // together.
    const auto sendSun = [&] {
        shafts->SetVector(ORVIX_STR("_SunPosition"), Vector4{sun.x, sun.y, sun.z, maxRadius});
    };
    shafts->SetVector(ORVIX_STR("_BlurVector"), Vector4{blurLength, blurLength, 0.0f, 0.0f});
    sendSun();
    shafts->SetVector(ORVIX_STR("_SunThreshold"), Vector4{brightThreshold.r, brightThreshold.g,
                                                          brightThreshold.b, brightThreshold.a});
    if (useDepth)
        OrvixEngine::Graphics::Blit(source, low, shafts, 2);
    else
    {
        // The sky image follows the camera's HDR setting, and has the full source size because it
        // is compared with the source.
        const RenderTextureFormat format =
            camera->get_hdr() ? RenderTextureFormat::DefaultHDR : RenderTextureFormat::Default;
        RenderTexture* sky =
            RenderTexture::GetTemporary(source->get_width(), source->get_height(), 0, format);
        // ClearWithSkybox draws into the active target, so sky has to be made active first.
        RenderTexture::set_active(sky);
        OrvixEngine::GL::ClearWithSkybox(false, camera);
        shafts->SetTexture(ORVIX_STR("_SkyboxImage"), sky);
        OrvixEngine::Graphics::Blit(source, low, shafts, 3);
        RenderTexture::ReleaseTemporary(sky);
    }
    // The strips are drawn before the blur loop, which then reads them as part of low.
    DrawEdgeStrips(low, clearMaterial);

    // The limit is written back to the field. At least one round runs, so low always leaves the
    // loop blurred.
    radialPasses = std::clamp(radialPasses, 1, 4);
    const auto sendBlur = [&](float offset) {
        shafts->SetVector(ORVIX_STR("_BlurVector"), Vector4{offset, offset, 0.0f, 0.0f});
    };
    sendBlur(blurLength * (1.0f / 768.0f));
    sendSun();
    // Each round blurs twice, low to tmp and tmp to a new low, with a growing offset. In units of
    // blurLength / 768 the offsets are 1 and 6 in the first round, 12 and 18 in the second. With
    // blurLength 2.5 that is about 0.0033, 0.0195, 0.0391 and 0.0586.
    for (std::int32_t i = 0; i < radialPasses; ++i)
    {
        RenderTexture* tmp =
            RenderTexture::GetTemporary(width, height, 0, RenderTextureFormat::Default);
        OrvixEngine::Graphics::Blit(low, tmp, shafts, 1);
        // The old low has just been read for the last time; the variable is given a new target two
        // statements later.
        RenderTexture::ReleaseTemporary(low);
        sendBlur(blurLength * (static_cast<float>(i) * 2.0f + 1.0f) * 6.0f / 768.0f);
        low = RenderTexture::GetTemporary(width, height, 0, RenderTextureFormat::Default);
        OrvixEngine::Graphics::Blit(tmp, low, shafts, 1);
        RenderTexture::ReleaseTemporary(tmp);
        // This offset is for the first blit of the next round.
        sendBlur(blurLength * (static_cast<float>(i) * 2.0f + 2.0f) * 6.0f / 768.0f);
    }

    // A negative z means the sun lies behind the camera, where its projected position would still
    // land on the screen. A zero colour then removes the shafts, while the blits run as usual.
    const Vector4 colour = sun.z >= 0.0f
                               ? Vector4{shaftColor.r * shaftStrength, shaftColor.g * shaftStrength,
                                         shaftColor.b * shaftStrength, shaftColor.a * shaftStrength}
                               : Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    shafts->SetVector(ORVIX_STR("_SunColor"), colour);
    shafts->SetTexture(ORVIX_STR("_SecondImage"), low);
    OrvixEngine::Graphics::Blit(source, destination, shafts, compositeMode == 0 ? 0 : 4);
    RenderTexture::ReleaseTemporary(low);
}

namespace
{
System::Object* SunShaftsMenu()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(
        ORVIX_STR("Image Effects/Rendering/Sun Shafts"));
}

ORVIX_SCRIPT_CLASS(SunShafts, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<CameraImageEffect>();
    builder.Attribute<OrvixEngine::ComponentRequirementAttribute>(&RequiresCameraAttribute);
    builder.Attribute<OrvixEngine::EditModeScriptAttribute>();
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&SunShaftsMenu);
    ORVIX_FIELDS(resolution, compositeMode, sunSource, radialPasses, shaftColor, brightThreshold,
                 blurLength, shaftStrength, maxRadius, useDepth, shaftsShader, shaftsMaterial,
                 clearShader, clearMaterial);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(PrepareResources);
    ORVIX_METHODS(OnRenderImage);
}
} // namespace
} // namespace Kelvandor::ImageEffects
