/*
 * Renders two full-screen lens filters as chains of blits, with OnRenderImage calling
 * PrepareResources before anything else. Both effects copy the source unchanged when preparation
 * fails or a material is missing. Tilt shift picks one blur pass from quality and mode, and adds a
 * composite pass only when it blurred into a reduced temporary. The vignette runs an optional
 * prepass into a temporary image, which then becomes the input of the aberration pass. Temporaries
 * live within one call and are released after the last blit that reads them. The registrations at
 * the end describe the fields and methods to the script runtime.
 */
#include "Scripts/Game/ImageEffects/Lens/LensEffects.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/ImageEffects/ImageEffectsNamespace.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Graphics.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Vector4.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Kelvandor::ImageEffects
{
namespace
{
// The smallest normal float, about 1.18e-38. Its reciprocal, about 8.5e37, still fits in a float,
// so the falloff division stays finite.
constexpr float kFalloffFloor = std::numeric_limits<float>::min();
// One texel of a 512-wide image: the blur spread's unit.
constexpr float kSpreadUnit = 0.001953125f;
// The passes below this one are the blurs, two for each quality, so the usable qualities are 0 to
// 2.
constexpr std::int32_t kCompositePass = 6;

// NaN counts as 0.
bool IsNonZeroNumber(float value)
{
    // NaN compares unequal to 0, so without the isnan test a NaN setting would switch the prepass
    // on.
    return !std::isnan(value) && value != 0.0f;
}
} // namespace

// These defaults select blur pass 2 (quality 1, mode 0) and write it straight to the destination,
// since a downsample of 0 takes no temporary.
void TiltShift::Ctor()
{
    CameraImageEffect::Ctor();
    mode = 0;
    quality = 1;
    areaSize = 1.0f;
    blurLimit = 5.0f;
    downsample = 0;
}

bool TiltShift::PrepareResources_Impl()
{
    EvaluateSupport(true);
    tiltShiftMaterial = AcquireMaterial(tiltShiftShader, tiltShiftMaterial);
    if (!supported)
        WarnDisabled();
    return supported;
}

void TiltShift::OnRenderImage(OrvixEngine::RenderTexture* source,
                              OrvixEngine::RenderTexture* destination)
{
    // A missing shader leaves the preparation true with no material.
    if (!PrepareResources() || !OrvixEngine::Object::op_Implicit(tiltShiftMaterial))
    {
        OrvixEngine::Graphics::Blit(source, destination);
        return;
    }
    tiltShiftMaterial->SetFloat(ORVIX_STR("_BlurLimit"), blurLimit < 0.0f ? 0.0f : blurLimit);
    tiltShiftMaterial->SetFloat(ORVIX_STR("_AreaSize"), areaSize);
    ScriptNullCheck(source)->set_filterMode(OrvixEngine::FilterMode::Bilinear);
    // The target stays the caller's destination unless a temporary replaces it. The comparison at
    // the end relies on this to release only what was taken here.
    OrvixEngine::RenderTexture* target = destination;
    if (downsample > 0)
    {
        // A shift past the int's width would be undefined.
        const std::int32_t shift = std::min(downsample, 31);
        // With downsample 1 a 1920 x 1080 source gives a 960 x 540 target. A zero or negative
        // downsample skips this branch and blurs at full size.
        target = OrvixEngine::RenderTexture::GetTemporary(
            source->get_width() >> shift, source->get_height() >> shift, 0, source->get_format());
        ScriptNullCheck(target)->set_filterMode(OrvixEngine::FilterMode::Bilinear);
    }
    // Quality picks a pair of passes and mode the member of the pair: quality 1 with mode 0 gives
    // pass 2, with any other mode pass 3.
    const std::int32_t pass = quality * 2 + (mode != 0 ? 1 : 0);
    OrvixEngine::Graphics::Blit(source, target, tiltShiftMaterial, pass);
    // A quality naming no blur pass has been reported by the blit; the frame
    // is copied rather than left unwritten.
    const bool validPass =
        pass >= 0 && pass < kCompositePass && pass < tiltShiftMaterial->get_passCount();
    // Quality 3 would give pass 6 or 7, and 6 is the composite, so the limit is kCompositePass and
    // not just the shader's pass count. A negative quality gives a negative pass and is refused
    // too.
    if (!validPass)
        OrvixEngine::Graphics::Blit(source, destination);
    else if (downsample > 0)
    {
        // The composite takes the full-size source and the reduced blur together, so the blur must
        // be bound first. Without downsampling the first blit has already written the destination
        // and nothing more is drawn.
        tiltShiftMaterial->SetTexture(ORVIX_STR("_BlurredImage"), target);
        OrvixEngine::Graphics::Blit(source, destination, tiltShiftMaterial, kCompositePass);
    }
    if (target != destination)
        OrvixEngine::RenderTexture::ReleaseTemporary(target);
}

void VignetteAndChromaticAberration::Ctor()
{
    CameraImageEffect::Ctor();
    mode = 0;
    intensity = 0.375f;
    chromaticAberration = 0.2f;
    secondaryAberration = 0.5f;
    edgeBlur = 0.0f;
    edgeBlurSpread = 0.75f;
    aberrationFalloff = 0.25f;
    aberrationSpread = 2.5f;
}

bool VignetteAndChromaticAberration::PrepareResources_Impl()
{
    EvaluateSupport();
    vignetteMaterial = AcquireMaterial(vignetteShader, vignetteMaterial);
    blurMaterial = AcquireMaterial(blurShader, blurMaterial);
    aberrationMaterial = AcquireMaterial(aberrationShader, aberrationMaterial);
    if (!supported)
        WarnDisabled();
    return supported;
}

// Works in up to three stages: a half-size blur when edgeBlur is set, a vignette into a full-size
// temporary when edgeBlur or intensity is set, and the aberration, which runs in either case and
// writes the destination.
void VignetteAndChromaticAberration::OnRenderImage(OrvixEngine::RenderTexture* source,
                                                   OrvixEngine::RenderTexture* destination)
{
    // A missing shader leaves the preparation true with a material null.
    if (!PrepareResources() || !OrvixEngine::Object::op_Implicit(vignetteMaterial) ||
        !OrvixEngine::Object::op_Implicit(blurMaterial) ||
        !OrvixEngine::Object::op_Implicit(aberrationMaterial))
    {
        OrvixEngine::Graphics::Blit(source, destination);
        return;
    }
    const std::int32_t w = ScriptNullCheck(source)->get_width();
    const std::int32_t h = source->get_height();
    // Either setting alone is enough. With the defaults, intensity 0.375 turns the prepass on
    // while edgeBlur 0 leaves the half-size blur out.
    const bool prepass = IsNonZeroNumber(edgeBlur) || IsNonZeroNumber(intensity);
    OrvixEngine::RenderTexture* color = nullptr;
    OrvixEngine::RenderTexture* half = nullptr;
    if (prepass)
    {
        const float aspect = static_cast<float>(w) / static_cast<float>(h);
        const OrvixEngine::RenderTextureFormat format = source->get_format();
        color = OrvixEngine::RenderTexture::GetTemporary(w, h, 0, format);
        if (IsNonZeroNumber(edgeBlur))
        {
            half = OrvixEngine::RenderTexture::GetTemporary(w / 2, h / 2, 0, format);
            OrvixEngine::Graphics::Blit(source, half, aberrationMaterial, 0);
            // Each round blurs vertically into tmp and then horizontally back into a fresh half.
            // The old image is released only after the blit that read it, and the half left by the
            // second round stays alive for the vignette.
            for (int i = 0; i < 2; ++i)
            {
                blurMaterial->SetVector(
                    ORVIX_STR("_BlurOffsets"),
                    OrvixEngine::Vector4{0.0f, edgeBlurSpread * kSpreadUnit, 0.0f, 0.0f});
                OrvixEngine::RenderTexture* tmp =
                    OrvixEngine::RenderTexture::GetTemporary(w / 2, h / 2, 0, format);
                OrvixEngine::Graphics::Blit(half, tmp, blurMaterial);
                OrvixEngine::RenderTexture::ReleaseTemporary(half);
                // Dividing by the aspect makes the horizontal step cover as many pixels as the
                // vertical one. At 1920 x 1080 and spread 0.75 the vertical offset is about
                // 0.00146 of the height and the horizontal about 0.00082 of the width, both about
                // 1.6 source pixels.
                blurMaterial->SetVector(
                    ORVIX_STR("_BlurOffsets"),
                    OrvixEngine::Vector4{edgeBlurSpread * kSpreadUnit / aspect, 0.0f, 0.0f, 0.0f});
                half = OrvixEngine::RenderTexture::GetTemporary(w / 2, h / 2, 0, format);
                OrvixEngine::Graphics::Blit(tmp, half, blurMaterial);
                OrvixEngine::RenderTexture::ReleaseTemporary(tmp);
            }
        }
        vignetteMaterial->SetFloat(ORVIX_STR("_Intensity"), intensity);
        vignetteMaterial->SetFloat(ORVIX_STR("_EdgeBlur"), edgeBlur);
        // Here half is null when intensity alone started the prepass.
        vignetteMaterial->SetTexture(ORVIX_STR("_VignetteImage"), half);
        OrvixEngine::Graphics::Blit(source, color, vignetteMaterial, 0);
    }
    aberrationMaterial->SetFloat(ORVIX_STR("_ChromaticAberration"), chromaticAberration);
    aberrationMaterial->SetFloat(ORVIX_STR("_SecondaryAberration"), secondaryAberration);
    aberrationMaterial->SetVector(
        ORVIX_STR("_AberrationSpread"),
        OrvixEngine::Vector4{-aberrationSpread, aberrationSpread, 0.0f, 0.0f});
    // The default falloff 0.25 is sent as 4. Zero, negative and NaN values all end up at the
    // floor, NaN because std::max keeps its first argument when the comparison is false.
    aberrationMaterial->SetFloat(ORVIX_STR("_AberrationFalloff"),
                                 1.0f / std::max(kFalloffFloor, aberrationFalloff));
    OrvixEngine::RenderTexture* input = prepass ? color : source;
    // Clamping makes samples shifted past the border repeat the edge pixel instead of wrapping to
    // the far side. Without the prepass this changes the wrap mode of the source itself.
    ScriptNullCheck(input)->set_wrapMode(OrvixEngine::TextureWrapMode::Clamp);
    // Pass 0 of this material is the one that fills the half-size image above, so the aberration
    // passes start at 1.
    OrvixEngine::Graphics::Blit(input, destination, aberrationMaterial, mode == 1 ? 2 : 1);
    // The temporary is the input of the final blit, so it cannot be released any earlier.
    if (color != nullptr)
        OrvixEngine::RenderTexture::ReleaseTemporary(color);
    if (half != nullptr)
        OrvixEngine::RenderTexture::ReleaseTemporary(half);
}

namespace
{
System::Object* TiltShiftMenu()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(
        ORVIX_STR("Image Effects/Camera/Tilt Shift (Lens Blur)"));
}

System::Object* VignetteMenu()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(
        ORVIX_STR("Image Effects/Camera/Vignette and Chromatic Aberration"));
}

// The attribute factory is passed as a function without arguments, so the limits are template
// arguments and each range gets a function of its own.
template <int Min, int Max> System::Object* LensEditorRange()
{
    return ScriptNew<OrvixEngine::InspectorRangeAttribute>(static_cast<float>(Min),
                                                           static_cast<float>(Max));
}

ORVIX_SCRIPT_CLASS(TiltShift, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<CameraImageEffect>();
    builder.Attribute<OrvixEngine::ComponentRequirementAttribute>(&RequiresCameraAttribute);
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&TiltShiftMenu);
    // Fields are registered in the order the struct declares them. The three with a range need a
    // separate Field call, which splits the list in two.
    ORVIX_FIELDS(mode, quality);
    builder.Field("areaSize", &ORVIX_SELF::areaSize)
        .Attribute<OrvixEngine::InspectorRangeAttribute>(&LensEditorRange<0, 15>);
    builder.Field("blurLimit", &ORVIX_SELF::blurLimit)
        .Attribute<OrvixEngine::InspectorRangeAttribute>(&LensEditorRange<0, 25>);
    builder.Field("downsample", &ORVIX_SELF::downsample)
        .Attribute<OrvixEngine::InspectorRangeAttribute>(&LensEditorRange<0, 1>);
    ORVIX_FIELDS(tiltShiftShader, tiltShiftMaterial);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(PrepareResources);
    ORVIX_METHODS(OnRenderImage);
}

ORVIX_SCRIPT_CLASS(VignetteAndChromaticAberration, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<CameraImageEffect>();
    builder.Attribute<OrvixEngine::ComponentRequirementAttribute>(&RequiresCameraAttribute);
    builder.Attribute<OrvixEngine::EditModeScriptAttribute>();
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&VignetteMenu);
    ORVIX_FIELDS(mode, intensity, chromaticAberration, secondaryAberration, edgeBlur,
                 edgeBlurSpread, aberrationFalloff, aberrationSpread, vignetteShader, blurShader,
                 aberrationShader, vignetteMaterial, blurMaterial, aberrationMaterial);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(PrepareResources);
    ORVIX_METHODS(OnRenderImage);
}
} // namespace
} // namespace Kelvandor::ImageEffects
