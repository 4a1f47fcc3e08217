/*
 * The source is prepared in place, reduced to a medium and a low image, blurred, merged into one
 * blurred image and mixed with the sharp one by depth. A second round can then do the same for the
 * foreground on top of that result, and both rounds can add sprites for bright spots. The working
 * textures are members that OnRenderImage allocates once the settings are known and releases at
 * its end, so the helpers are usable only in between. The blur helpers also read aspect and
 * texelBase, which must be set for the current source first.
 */
#include "Scripts/Game/ImageEffects/Depth/DepthOfFieldDeprecated.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/ImageEffects/Drawing/MeshBatches.h"
#include "Scripts/Game/ImageEffects/ImageEffectsNamespace.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/GL.h"
#include "Scripts/OrvixEngine/Graphics.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Matrix4x4.h"
#include "Scripts/OrvixEngine/Mesh.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "Scripts/OrvixEngine/Vector4.h"

#include <algorithm>

namespace Kelvandor::ImageEffects
{
using OrvixEngine::Graphics;
using OrvixEngine::Material;
using OrvixEngine::RenderTexture;
using OrvixEngine::RenderTextureFormat;
using OrvixEngine::Vector4;

namespace
{
// The smallest positive normal float: a focal point must lie beyond the near
// plane by more than this for the foreground stage.
constexpr float kMinNormal = 1.1754944e-38f;

// A temporary of at least 1 x 1 texels, without depth.
RenderTexture* Temporary(std::int32_t width, std::int32_t height,
                         RenderTextureFormat format = RenderTextureFormat::Default)
{
    // Small sources make the divisions by the callers reach zero: 3 / 4 is 0 and is raised to 1,
    // since a texture needs at least one texel each way.
    return RenderTexture::GetTemporary(std::max(width, 1), std::max(height, 1), 0, format);
}

// Takes the pointer by reference and clears it, so a texture is not given back twice and a member
// never allocated this frame is passed over.
void ReleaseIfAny(RenderTexture*& texture)
{
    if (texture != nullptr)
        RenderTexture::ReleaseTemporary(texture);
    texture = nullptr;
}

bool HasBit(std::int32_t value, std::int32_t bit)
{
    return (value & bit) != 0;
}
} // namespace

// The curve range, focalDepth01, aspect and texelBase get starting values only; OnRenderImage
// computes them again before its passes use them.
void DepthOfFieldDeprecated::Ctor()
{
    CameraImageEffect::Ctor();
    quality = 1;
    resolution = 4;
    simpleMode = true;
    focalPoint = 1.0f;
    smoothness = 0.5f;
    nearCurve = 1.0f;
    farCurve = 1.0f;
    curveStart = 2.0f;
    curveEnd = 2.0f;
    focalDepth01 = 0.1f;
    blurLevel = 2;
    maxBlurSpread = 1.75f;
    foregroundExtrude = 1.15f;
    bokehTarget = 1;
    aspect = 1.25f;
    texelBase = 0.001953125f;
    bokehSupported = true;
    bokehScale = 2.4f;
    bokehIntensity = 0.15f;
    bokehContrastThreshold = 0.1f;
    bokehLumaThreshold = 0.55f;
    bokehDownsample = 1;
}

bool DepthOfFieldDeprecated::PrepareResources_Impl()
{
    EvaluateSupport(true);
    dofBlurMaterial = AcquireMaterial(dofBlurShader, dofBlurMaterial);
    dofMaterial = AcquireMaterial(dofShader, dofMaterial);
    // Worked out on each call and kept apart from the bokeh switch, so a missing or unsupported
    // bokeh shader turns off only the sprites and not the whole effect.
    bokehSupported =
        OrvixEngine::Object::op_Implicit(bokehShader) && bokehShader->get_isSupported();
    if (bokeh && bokehSupported)
        bokehMaterial = AcquireMaterial(bokehShader, bokehMaterial);
    if (!supported)
        WarnDisabled();
    return supported;
}

void DepthOfFieldDeprecated::OnEnable()
{
    // The camera is looked up once here, and FocalDepth01 and OnRenderImage rely on it, so this
    // must have run before either of them.
    viewCamera = GetComponent<OrvixEngine::Camera>();
    ScriptNullCheck(viewCamera)
        ->set_depthTextureMode(static_cast<OrvixEngine::DepthTextureMode>(
            static_cast<std::int32_t>(viewCamera->get_depthTextureMode()) | 1));
}

void DepthOfFieldDeprecated::OnDisable()
{
    // The meshes belong to a static batch rather than to this component, so AddBokeh asks for them
    // again on each use instead of storing them.
    QuadMeshBatch::Release();
}

// Projects a point straight ahead and divides its depth by the clip range. With near 1, far 51 and
// a distance of 6, the point is 5 units ahead and the result is 5 / 50 = 0.1.
float DepthOfFieldDeprecated::FocalDepth01(float worldDistance)
{
    OrvixEngine::Camera* camera = ScriptNullCheck(viewCamera);
    OrvixEngine::Transform* eye = ScriptNullCheck(camera->get_transform());
    const float nearPlane = camera->get_nearClipPlane();
    const OrvixEngine::Vector3 point =
        eye->get_position() + eye->get_forward() * (worldDistance - nearPlane);
    return camera->WorldToViewportPoint(point).z / (camera->get_farClipPlane() - nearPlane);
}

// Here d divides the size of the medium and final images and low that of the low image. A 1920 x
// 1080 source with d = 2 and low = 4 gives 960 x 540 and 480 x 270. Optional textures are set to
// null when not needed, which ReleaseTextures depends on.
void DepthOfFieldDeprecated::AllocateTextures(bool blurForeground, RenderTexture* source,
                                              std::int32_t d, std::int32_t low)
{
    const std::int32_t width = ScriptNullCheck(source)->get_width();
    const std::int32_t height = source->get_height();
    foregroundTexture = blurForeground ? Temporary(width, height) : nullptr;
    mediumTexture = Temporary(width / d, height / d);
    finalBlur = Temporary(width / d, height / d);
    lowTexture = Temporary(width / low, height / low);
    bokehSource = nullptr;
    bokehSource2 = nullptr;
    // OnRenderImage has already switched bokeh off where the shader is unsupported. The sprite
    // textures shrink further with bokehDownsample: low = 4 and a value of 2 divide the source by
    // 8.
    if (bokeh)
    {
        // A divisor below 1 is taken as 1.
        const std::int32_t divisor = std::max(bokehDownsample, 1) * low;
        bokehSource = Temporary(width / divisor, height / divisor, RenderTextureFormat::ARGBHalf);
        bokehSource2 = Temporary(width / divisor, height / divisor, RenderTextureFormat::ARGBHalf);
        bokehSource->set_filterMode(OrvixEngine::FilterMode::Bilinear);
        bokehSource2->set_filterMode(OrvixEngine::FilterMode::Bilinear);
        // A pooled temporary can hold an earlier image, so it starts as transparent black. The
        // clear works on the active target, which is why that is set first.
        RenderTexture::set_active(bokehSource2);
        OrvixEngine::GL::Clear(false, true, OrvixEngine::Color{0.0f, 0.0f, 0.0f, 0.0f});
    }
    source->set_filterMode(OrvixEngine::FilterMode::Bilinear);
    finalBlur->set_filterMode(OrvixEngine::FilterMode::Bilinear);
    mediumTexture->set_filterMode(OrvixEngine::FilterMode::Bilinear);
    lowTexture->set_filterMode(OrvixEngine::FilterMode::Bilinear);
    if (foregroundTexture != nullptr)
        foregroundTexture->set_filterMode(OrvixEngine::FilterMode::Bilinear);
}

// The shader gets the texel size of the target, not of the source: 960 x 540 gives 1/960 and
// 1/540. This replaces the full-size value OnRenderImage set, so passes that need that one must
// run earlier.
void DepthOfFieldDeprecated::Downsample(RenderTexture* from, RenderTexture* to)
{
    Material* dof = ScriptNullCheck(dofMaterial);
    dof->SetVector(ORVIX_STR("_InvTargetSize"),
                   Vector4{1.0f / static_cast<float>(ScriptNullCheck(to)->get_width()),
                           1.0f / static_cast<float>(to->get_height()), 0.0f, 0.0f});
    Graphics::Blit(from, to, dof, DownsamplePass);
}

// Up to 1 iteration makes one vertical and one horizontal blit, 2 makes the four of HexBlur, and 3
// or more adds another vertical and horizontal pair, with nothing further beyond 3. Each blit goes
// through scratch, so from and to may be the same texture, as most callers have it.
void DepthOfFieldDeprecated::BlurPass(RenderTexture* from, RenderTexture* to,
                                      std::int32_t iterations, std::int32_t pass, float spread)
{
    Material* blur = ScriptNullCheck(dofBlurMaterial);
    // Offsets are fractions of the image, and dividing by aspect makes both directions equal in
    // pixels. With spread 1.75, v is 1.75 / 512, about 0.00342; at 1920 x 1080, h is about
    // 0.00192, and both come to about 3.7 pixels.
    const float v = spread * texelBase;
    const float h = spread / aspect * texelBase;
    // Sized like to, so when from is larger the first blit also does the shrinking.
    RenderTexture* scratch = Temporary(ScriptNullCheck(to)->get_width(), to->get_height());
    if (iterations <= 1)
    {
        blur->SetVector(ORVIX_STR("_BlurOffsets"), Vector4{0.0f, v, 0.0f, 0.0f});
        Graphics::Blit(from, scratch, blur, pass);
        blur->SetVector(ORVIX_STR("_BlurOffsets"), Vector4{h, 0.0f, 0.0f, 0.0f});
        Graphics::Blit(scratch, to, blur, pass);
    }
    else
    {
        HexBlur(from, to, pass, spread, scratch);
        if (iterations >= 3)
        {
            blur->SetVector(ORVIX_STR("_BlurOffsets"), Vector4{0.0f, v, 0.0f, 0.0f});
            Graphics::Blit(to, scratch, blur, pass);
            blur->SetVector(ORVIX_STR("_BlurOffsets"), Vector4{h, 0.0f, 0.0f, 0.0f});
            Graphics::Blit(scratch, to, blur, pass);
        }
    }
    RenderTexture::ReleaseTemporary(scratch);
}

// Works like BlurPass but also hands the input to the blur material as _BlurSource. That binding
// stays until the next call, so it must be renewed for each input.
void DepthOfFieldDeprecated::BlurPassForeground(RenderTexture* from, RenderTexture* to,
                                                std::int32_t iterations, std::int32_t pass,
                                                float spread)
{
    ScriptNullCheck(dofBlurMaterial)->SetTexture(ORVIX_STR("_BlurSource"), from);
    BlurPass(from, to, iterations, pass, spread);
}

// Blurs vertically, horizontally and then along the two diagonals, each blit taking the result of
// the one before. Four blits, an even number, leave the result in to. The caller owns scratch, and
// from is read only by the first blit, so it may be the same texture as to.
void DepthOfFieldDeprecated::HexBlur(RenderTexture* from, RenderTexture* to, std::int32_t pass,
                                     float spread, RenderTexture* scratch)
{
    Material* blur = ScriptNullCheck(dofBlurMaterial);
    const float v = spread * texelBase;
    const float h = spread / aspect * texelBase;
    blur->SetVector(ORVIX_STR("_BlurOffsets"), Vector4{0.0f, v, 0.0f, 0.0f});
    Graphics::Blit(from, scratch, blur, pass);
    blur->SetVector(ORVIX_STR("_BlurOffsets"), Vector4{h, 0.0f, 0.0f, 0.0f});
    Graphics::Blit(scratch, to, blur, pass);
    blur->SetVector(ORVIX_STR("_BlurOffsets"), Vector4{h, v, 0.0f, 0.0f});
    Graphics::Blit(to, scratch, blur, pass);
    blur->SetVector(ORVIX_STR("_BlurOffsets"), Vector4{h, -v, 0.0f, 0.0f});
    Graphics::Blit(scratch, to, blur, pass);
}

// Draws the sprites into scratch first and then puts them over target with pass 8, so the old
// content of scratch is lost. bokehInfo holds the bright spots found by pass 11. Without a bokeh
// material nothing is drawn and target stays as it is.
void DepthOfFieldDeprecated::AddBokeh(RenderTexture* bokehInfo, RenderTexture* scratch,
                                      RenderTexture* target)
{
    if (!OrvixEngine::Object::op_Implicit(bokehMaterial))
        return;
    // The meshes are requested for the size of scratch, which AllocateTextures makes equal to that
    // of bokehInfo.
    ScriptArray<OrvixEngine::Mesh*>* meshes =
        QuadMeshBatch::GetMeshes(ScriptNullCheck(scratch)->get_width(), scratch->get_height());
    RenderTexture::set_active(scratch);
    OrvixEngine::GL::Clear(false, true, OrvixEngine::Color{0.0f, 0.0f, 0.0f, 0.0f});
    // The meshes are drawn without the camera's transform, so the matrix is saved here and
    // restored after the loop for whatever draws next.
    OrvixEngine::GL::PushMatrix();
    OrvixEngine::GL::LoadIdentity();
    // Each lookup must return a single texel and not a mix with its neighbours. The filter is set
    // back to bilinear at the end.
    ScriptNullCheck(bokehInfo)->set_filterMode(OrvixEngine::FilterMode::Point);
    const float ar =
        static_cast<float>(bokehInfo->get_width()) / static_cast<float>(bokehInfo->get_height());
    // Horizontal sprite size: one texel in a space 2 units wide, plus a part that grows with the
    // blur. Multiplying by ar gives the vertical size: for 480 x 270 the first term is 2 / 480
    // across and 2 / 270 down.
    const float sc = 2.0f / static_cast<float>(bokehInfo->get_width()) +
                     bokehScale * maxBlurSpread * BokehBlurBoost * texelBase;
    bokehMaterial->SetTexture(ORVIX_STR("_BokehSource"), bokehInfo);
    // Without a sprite image the sprites are the plain white default.
    bokehMaterial->SetTexture(ORVIX_STR("_MainTex"),
                              OrvixEngine::Object::op_Implicit(bokehTexture)
                                  ? bokehTexture
                                  : OrvixEngine::Texture2D::get_whiteTexture());
    bokehMaterial->SetVector(ORVIX_STR("_BokehScaleAspect"), Vector4{sc, sc * ar, 0.5f, 0.5f * ar});
    bokehMaterial->SetFloat(ORVIX_STR("_Intensity"), bokehIntensity);
    // Applies the settings above, so it must follow them; the mesh draws below name no material.
    bokehMaterial->SetPass(0);
    for (std::int32_t i = 0; i < ScriptNullCheck(meshes)->Length(); ++i)
    {
        // Entries that are null or destroyed are skipped.
        if (OrvixEngine::Object::op_Implicit(meshes->At(i)))
            Graphics::DrawMeshNow(meshes->At(i), OrvixEngine::Matrix4x4::get_identity());
    }
    OrvixEngine::GL::PopMatrix();
    Graphics::Blit(scratch, target, dofMaterial, 8);
    bokehInfo->set_filterMode(OrvixEngine::FilterMode::Bilinear);
}

void DepthOfFieldDeprecated::ReleaseTextures()
{
    ReleaseIfAny(foregroundTexture);
    ReleaseIfAny(finalBlur);
    ReleaseIfAny(mediumTexture);
    ReleaseIfAny(lowTexture);
    ReleaseIfAny(bokehSource);
    ReleaseIfAny(bokehSource2);
}

void DepthOfFieldDeprecated::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!PrepareResources())
    {
        Graphics::Blit(source, destination);
        return;
    }
    // Keeps the range in simple mode from collapsing, since its reciprocal goes to the shader
    // below.
    smoothness = std::max(smoothness, 0.1f);
    float boost = 1.0f;
    if (bokeh)
    {
        // Writes to the setting itself: without shader support bokeh becomes false and stays so
        // until it is set again. AllocateTextures and the sprite test below then need no check of
        // their own.
        bokeh = bokehSupported;
        boost = bokeh ? BokehBlurBoost : 1.0f;
    }
    OrvixEngine::Camera* camera = ScriptNullCheck(viewCamera);
    const float nearPlane = camera->get_nearClipPlane();
    const float farPlane = camera->get_farClipPlane();
    if (OrvixEngine::Object::op_Implicit(focusTarget))
        focalDepth01 = camera->WorldToViewportPoint(focusTarget->get_position()).z / farPlane;
    else
        focalDepth01 = FocalDepth01(simpleMode ? focalPoint : focalDistance);
    if (simpleMode)
    {
        // The range grows with the focus depth: depth 0.1 and smoothness 0.5 give 0.05, sent to
        // the shader as 1 / 0.05 = 20. Outside simple mode the two curves are sent as they are.
        curveStart = focalDepth01 * smoothness;
        curveEnd = curveStart;
    }
    else
    {
        curveStart = nearCurve;
        curveEnd = farCurve;
    }
    const bool blurForeground = quality >= 2 && focalPoint > nearPlane + kMinNormal;
    const std::int32_t width = ScriptNullCheck(source)->get_width();
    const std::int32_t height = source->get_height();
    // Must be set before the first BlurPass, which divides by it; texelBase below is 1/512.
    aspect = static_cast<float>(width) / static_cast<float>(height);
    texelBase = 0.001953125f;
    Material* dof = ScriptNullCheck(dofMaterial);
    dof->SetFloat(ORVIX_STR("_ForegroundExtrude"), foregroundExtrude);
    // The third value is half the focal size as a share of the clip range: a size of 2 over a
    // range of 100 gives 0.01.
    dof->SetVector(ORVIX_STR("_FocusParams"),
                   Vector4{simpleMode ? 1.0f / curveStart : curveStart,
                           simpleMode ? 1.0f / curveEnd : curveEnd,
                           focalSize / (farPlane - nearPlane) * 0.5f, focalDepth01});
    dof->SetVector(
        ORVIX_STR("_InvTargetSize"),
        Vector4{1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height), 0.0f, 0.0f});
    // Any other resolution works at full size.
    std::int32_t d = 1;
    std::int32_t low = 1;
    // Value 2 keeps the medium image at full size and halves the low one, 3 halves both, and 4
    // halves the medium one and quarters the low one.
    switch (resolution)
    {
    case 2:
        low = 2;
        break;
    case 3:
        d = low = 2;
        break;
    case 4:
        d = 2;
        low = 4;
        break;
    default:
        break;
    }
    AllocateTextures(blurForeground, source, d, low);
    // The next blit reads and writes source, so its content has to be kept. It must come before
    // the downsampling, which passes the result on to the smaller images.
    source->MarkRestoreExpected();
    Graphics::Blit(source, source, dof, 3);
    Downsample(source, mediumTexture);
    BlurPass(mediumTexture, mediumTexture, 1, 4, maxBlurSpread);
    // Tests bit 2 of bokehTarget: 2 and 3 turn the sprites on, while the default 1 leaves them
    // off. The result holds for both rounds.
    const bool withBokeh = bokeh && HasBit(bokehTarget, 2);
    if (withBokeh)
    {
        dof->SetVector(ORVIX_STR("_Threshold"),
                       Vector4{bokehContrastThreshold, bokehLumaThreshold, 0.95f, 0.0f});
        // The bright spots are taken from the medium image before the low one is made from it. The
        // low image is then blurred wider by boost, the same factor AddBokeh puts into the sprite
        // size.
        Graphics::Blit(mediumTexture, bokehSource2, dof, 11);
        Graphics::Blit(mediumTexture, lowTexture);
        BlurPass(lowTexture, lowTexture, blurLevel, 0, maxBlurSpread * boost);
    }
    else
    {
        Downsample(mediumTexture, lowTexture);
        BlurPass(lowTexture, lowTexture, blurLevel, 0, maxBlurSpread);
    }
    Material* blur = ScriptNullCheck(dofBlurMaterial);
    blur->SetTexture(ORVIX_STR("_LowImage"), lowTexture);
    blur->SetTexture(ORVIX_STR("_MediumImage"), mediumTexture);
    // There is no source image here; the pass takes its input from the two textures just bound.
    Graphics::Blit(nullptr, finalBlur, blur, 3);
    // Sprites go into finalBlur before the next blit mixes it with the sharp image, so the mix
    // applies to them as well.
    if (withBokeh)
        AddBokeh(bokehSource2, bokehSource, finalBlur);
    dof->SetTexture(ORVIX_STR("_BlurredFocus"), finalBlur);
    dof->SetTexture(ORVIX_STR("_MediumImage"), mediumTexture);
    // With a foreground round to come, the result is held in foregroundTexture and the destination
    // is written only by that round.
    Graphics::Blit(source, blurForeground ? foregroundTexture : destination, dof,
                   visualize ? 2 : 0);
    if (blurForeground)
    {
        // From here on source holds the image with the blurred background, and the medium image is
        // made again from it. The background blur is already part of that image, so the medium,
        // low and final textures can be reused.
        Graphics::Blit(foregroundTexture, source, dof, 5);
        Downsample(source, mediumTexture);
        BlurPassForeground(mediumTexture, mediumTexture, 1, 2, maxBlurSpread);
        if (withBokeh)
        {
            // The contrast threshold is halved for the foreground, from the default 0.1 to 0.05,
            // so weaker contrasts count as well.
            dof->SetVector(ORVIX_STR("_Threshold"),
                           Vector4{bokehContrastThreshold * 0.5f, bokehLumaThreshold, 0.0f, 0.0f});
            Graphics::Blit(mediumTexture, bokehSource2, dof, 11);
            Graphics::Blit(mediumTexture, lowTexture);
            BlurPassForeground(lowTexture, lowTexture, blurLevel, 1, maxBlurSpread * boost);
        }
        else
        {
            // Blurs directly from the medium into the low image, with no separate downsampling
            // step.
            BlurPassForeground(mediumTexture, lowTexture, blurLevel, 1, maxBlurSpread);
        }
        Graphics::Blit(lowTexture, finalBlur);
        dof->SetTexture(ORVIX_STR("_ForegroundBlur"), finalBlur);
        Graphics::Blit(source, destination, dof, visualize ? 1 : 4);
        // The foreground sprites are drawn last, straight onto the finished image, so no later
        // pass blurs or mixes them.
        if (withBokeh)
            AddBokeh(bokehSource2, bokehSource, destination);
    }
    // Reached on each path that allocated textures, since the only early return comes before
    // AllocateTextures. A new return in between would have to release them too.
    ReleaseTextures();
}

namespace
{
System::Object* DepthOfFieldDeprecatedMenu()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(
        ORVIX_STR("Image Effects/Camera/Depth of Field (deprecated)"));
}

// Describes the class to the script runtime. The per-frame textures and derived values are listed
// as fields along with the settings, and the helper methods are listed with the engine callbacks.
ORVIX_SCRIPT_CLASS(DepthOfFieldDeprecated, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<CameraImageEffect>();
    builder.Attribute<OrvixEngine::ComponentRequirementAttribute>(&RequiresCameraAttribute);
    builder.Attribute<OrvixEngine::EditModeScriptAttribute>();
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&DepthOfFieldDeprecatedMenu);
    ORVIX_FIELDS(quality, resolution, simpleMode, focalPoint, smoothness, focalDistance, nearCurve,
                 farCurve, curveStart, curveEnd, focalDepth01, focusTarget, focalSize, blurLevel,
                 maxBlurSpread, foregroundExtrude, dofBlurShader, dofBlurMaterial, dofShader,
                 dofMaterial, visualize, bokehTarget, aspect, texelBase, bokeh, bokehSupported,
                 bokehShader, bokehTexture, bokehScale, bokehIntensity, bokehContrastThreshold,
                 bokehLumaThreshold, bokehDownsample, bokehMaterial, viewCamera, foregroundTexture,
                 mediumTexture, finalBlur, lowTexture, bokehSource, bokehSource2);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(PrepareResources);
    ORVIX_METHODS(OnEnable, OnDisable, FocalDepth01, AllocateTextures, Downsample, BlurPass,
                  BlurPassForeground, HexBlur, AddBokeh, ReleaseTextures, OnRenderImage);
}
} // namespace
} // namespace Kelvandor::ImageEffects
