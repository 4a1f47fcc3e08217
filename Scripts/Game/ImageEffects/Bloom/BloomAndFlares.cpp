/*
 * Adds a blurred glow, and optionally lens flares, to the camera's frame, and registers the effect
 * with the script system. OnRenderImage does the work: it shrinks the source in two halving steps,
 * keeps the bright parts, blurs them, builds flares from the blurred result and composites it with
 * the source. The helper methods set up one material and do one blit apiece. Three quarter-size
 * temporaries are passed back and forth, and the bloom must be back in q when the blur and flare
 * stages end, since the composite reads it there. hdrActive has to be set before BrightFilter
 * runs, because it picks the scale there.
 */
#include "Scripts/Game/ImageEffects/Bloom/BloomAndFlares.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/ImageEffects/Bloom/Bloom.h"
#include "Scripts/Game/ImageEffects/ImageEffectsNamespace.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Graphics.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Vector4.h"

namespace Kelvandor::ImageEffects
{
namespace
{
using OrvixEngine::Graphics;
using OrvixEngine::RenderTexture;
using OrvixEngine::RenderTextureFormat;

// The temporaries take the first format when hdrActive is set and the second otherwise.
constexpr RenderTextureFormat kLegacyBloomHalfFloat = static_cast<RenderTextureFormat>(2);
constexpr RenderTextureFormat kLegacyBloomDefaultFormat = static_cast<RenderTextureFormat>(7);

} // namespace

// Flares start switched off, so the flare settings have no effect until flaresEnabled is set.
// compositePass starts at 1, which is also the pass HDR forces, so by default the same composite
// pass runs either way.
void BloomAndFlares::Ctor()
{
    CameraImageEffect::Ctor();
    auxMode = 0;
    compositePass = 1;
    hdrMode = BloomHdrMode::Automatic;
    hdrActive = false;
    blurSpread = 1.5f;
    brightPassWeight = 0.5f;
    intensity = 1.0f;
    threshold = 0.5f;
    blurIterations = 2;
    flaresEnabled = false;
    flareBlurIterations = 2;
    flareMode = BloomFlareMode::Streaks;
    flareStretchWidth = 3.5f;
    flareIntensity = 1.0f;
    flareThreshold = 0.3f;
    SetDefaultFlareColours(flareColorA, flareColorB, flareColorC, flareColorD);
}

bool BloomAndFlares::PrepareResources_Impl()
{
    EvaluateSupport();
    blendMaterial = AcquireMaterial(blendShader, blendMaterial);
    flareMaterial = AcquireMaterial(flareShader, flareMaterial);
    vignetteMaterial = AcquireMaterial(vignetteShader, vignetteMaterial);
    separableBlurMaterial = AcquireMaterial(separableBlurShader, separableBlurMaterial);
    addMaterial = AcquireMaterial(addShader, addMaterial);
    streakMaterial = AcquireMaterial(streakShader, streakMaterial);
    brightPassMaterial = AcquireMaterial(brightPassShader, brightPassMaterial);
    if (!supported)
        WarnDisabled();
    return supported;
}

void BloomAndFlares::BrightFilter(float thresh, float weight, RenderTexture* from,
                                  RenderTexture* to)
{
    // Without HDR the second component stretches what lies between the threshold and 1 back to a
    // full range: a threshold of 0.5 gives 1 / (1 - 0.5) = 2. HDR values can exceed 1, so there
    // the scale stays 1.
    brightPassMaterial->SetVector(
        ORVIX_STR("_BrightThreshold"),
        OrvixEngine::Vector4{thresh, hdrActive ? 1.0f : 1.0f / (1.0f - thresh), 0.0f, 0.0f});
    brightPassMaterial->SetFloat(ORVIX_STR("_BrightWeight"), weight);
    Graphics::Blit(from, to, brightPassMaterial);
}

void BloomAndFlares::ApplyVignette(float amount, RenderTexture* from, RenderTexture* to)
{
    // A mask replaces the computed vignette altogether, and amount is then ignored. This branch
    // binds the mask to the same _SecondImage slot that the final composite uses for the source.
    if (OrvixEngine::Object::op_Implicit(flareMask))
    {
        blendMaterial->SetTexture(ORVIX_STR("_SecondImage"), flareMask);
        Graphics::Blit(from, to, blendMaterial, 3);
        return;
    }
    vignetteMaterial->SetFloat(ORVIX_STR("_VignetteAmount"), amount);
    Graphics::Blit(from, to, vignetteMaterial);
}

void BloomAndFlares::BlendFlares(RenderTexture* from, RenderTexture* to)
{
    flareMaterial->SetVector(ORVIX_STR("_FlareColor1"), ScaledColour(flareColorA, flareIntensity));
    flareMaterial->SetVector(ORVIX_STR("_FlareColor2"), ScaledColour(flareColorB, flareIntensity));
    flareMaterial->SetVector(ORVIX_STR("_FlareColor3"), ScaledColour(flareColorC, flareIntensity));
    flareMaterial->SetVector(ORVIX_STR("_FlareColor4"), ScaledColour(flareColorD, flareIntensity));
    Graphics::Blit(from, to, flareMaterial);
}

void BloomAndFlares::AddOnto(float amount, RenderTexture* from, RenderTexture* to)
{
    addMaterial->SetFloat(ORVIX_STR("_Intensity"), amount);
    Graphics::Blit(from, to, addMaterial);
}

void BloomAndFlares::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    // A missing shader leaves the preparation true with no material.
    if (!PrepareResources() || !OrvixEngine::Object::op_Implicit(blendMaterial) ||
        !OrvixEngine::Object::op_Implicit(flareMaterial) ||
        !OrvixEngine::Object::op_Implicit(vignetteMaterial) ||
        !OrvixEngine::Object::op_Implicit(separableBlurMaterial) ||
        !OrvixEngine::Object::op_Implicit(addMaterial) ||
        !OrvixEngine::Object::op_Implicit(streakMaterial) ||
        !OrvixEngine::Object::op_Implicit(brightPassMaterial))
    {
        // The destination still has to receive the frame when the effect cannot run.
        Graphics::Blit(source, destination);
        return;
    }
    hdrActive = DecideBloomHdr(hdrMode, source, *this, hdrTexturesSupported);
    const std::int32_t finalPass = hdrActive ? 1 : compositePass;
    const RenderTextureFormat format =
        hdrActive ? kLegacyBloomHalfFloat : kLegacyBloomDefaultFormat;

    const std::int32_t width = ScriptNullCheck(source)->get_width();
    const std::int32_t height = source->get_height();
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const float step = 1.0f / 512.0f;
    // The half-size d is needed only between the two reductions and goes back at once; q, s and t
    // are held until after the composite. Sizes are integer divisions, so a width of 1366 gives
    // 341 at a quarter.
    RenderTexture* d = RenderTexture::GetTemporary(width / 2, height / 2, 0, format);
    RenderTexture* q = RenderTexture::GetTemporary(width / 4, height / 4, 0, format);
    RenderTexture* s = RenderTexture::GetTemporary(width / 4, height / 4, 0, format);
    RenderTexture* t = RenderTexture::GetTemporary(width / 4, height / 4, 0, format);

    Graphics::Blit(source, d, blendMaterial, 2);
    Graphics::Blit(d, q, blendMaterial, 2);
    RenderTexture::ReleaseTemporary(d);
    BrightFilter(threshold, brightPassWeight, q, s);
    // The bright parts are now in s, and the first blur iteration writes q afresh.
    q->DiscardContents();

    // At least one iteration must run: q was just discarded, and only the blur loop fills it
    // again.
    if (blurIterations < 1)
        blurIterations = 1;
    for (std::int32_t i = 0; i < blurIterations; ++i)
    {
        // The spread widens with the iterations: with blurSpread 1.5 it is 1.5, then 2.25, then 3.
        // Only the first iteration reads the bright pass in s; later ones refine q.
        const float spread = (static_cast<float>(i) * 0.5f + 1.0f) * blurSpread;
        RenderTexture* from = i == 0 ? s : q;
        separableBlurMaterial->SetVector(ORVIX_STR("_BlurOffsets"),
                                         OrvixEngine::Vector4{0.0f, spread * step, 0.0f, 0.0f});
        Graphics::Blit(from, t, separableBlurMaterial);
        from->DiscardContents();
        // Dividing by the aspect keeps the blur round when offsets are fractions of the image. At
        // 1920x1080 with a spread of 1.5, the vertical offset is 1.5/512 of 270 rows and the
        // horizontal 0.844/512 of 480 columns, about 0.79 texels each.
        separableBlurMaterial->SetVector(
            ORVIX_STR("_BlurOffsets"),
            OrvixEngine::Vector4{spread / aspect * step, 0.0f, 0.0f, 0.0f});
        Graphics::Blit(t, q, separableBlurMaterial);
        t->DiscardContents();
    }

    if (flaresEnabled)
    {
        if (flareMode != BloomFlareMode::Ghosts)
        {
            streakMaterial->SetVector(
                ORVIX_STR("_StreakThreshold"),
                OrvixEngine::Vector4{flareThreshold, 1.0f / (1.0f - flareThreshold), 0.0f, 0.0f});
            // Streaks use only the first flare colour, and its alpha scales the strength along
            // with flareIntensity; BlendFlares scales all four colours by flareIntensity alone.
            streakMaterial->SetVector(ORVIX_STR("_StreakTint"),
                                      ScaledColour(flareColorA, flareColorA.a * flareIntensity));
            Graphics::Blit(q, s, streakMaterial, 2);
            t->DiscardContents();
            Graphics::Blit(s, t, streakMaterial, 3);
            s->DiscardContents();

            // The offset stays fixed while the stretch doubles from pass to pass, 3.5, 7 and 14 by
            // default, so the streak lengthens quickly in few blits. Three passes starting from t
            // leave the result in s.
            streakMaterial->SetVector(
                ORVIX_STR("_BlurOffsets"),
                OrvixEngine::Vector4{blurSpread / aspect * step, 0.0f, 0.0f, 0.0f});
            streakMaterial->SetFloat(ORVIX_STR("_StreakStretch"), flareStretchWidth);
            Graphics::Blit(t, s, streakMaterial, 1);
            t->DiscardContents();
            streakMaterial->SetFloat(ORVIX_STR("_StreakStretch"), flareStretchWidth * 2.0f);
            Graphics::Blit(s, t, streakMaterial, 1);
            s->DiscardContents();
            streakMaterial->SetFloat(ORVIX_STR("_StreakStretch"), flareStretchWidth * 4.0f);
            Graphics::Blit(t, s, streakMaterial, 1);
            t->DiscardContents();

            // Both blits of an iteration blur horizontally, which smooths the streak without
            // thickening it. Going from s to t and back keeps the result in s, even when
            // flareBlurIterations is 0.
            for (std::int32_t j = 0; j < flareBlurIterations; ++j)
            {
                const OrvixEngine::Vector4 offsets{flareStretchWidth * 2.0f / aspect * step, 0.0f,
                                                   0.0f, 0.0f};
                separableBlurMaterial->SetVector(ORVIX_STR("_BlurOffsets"), offsets);
                Graphics::Blit(s, t, separableBlurMaterial);
                s->DiscardContents();
                separableBlurMaterial->SetVector(ORVIX_STR("_BlurOffsets"), offsets);
                Graphics::Blit(t, s, separableBlurMaterial);
                t->DiscardContents();
            }
            if (flareMode == BloomFlareMode::Streaks)
            {
                AddOnto(1.0f, s, q);
            }
            else
            {
                // As the older form has it: S is discarded, then the flares
                // blend onto it, over whatever the device kept.
                ApplyVignette(1.0f, s, t);
                s->DiscardContents();
                BlendFlares(t, s);
                t->DiscardContents();
                AddOnto(1.0f, s, q);
            }
            s->DiscardContents();
        }
        else
        {
            // The ghosts are cut from the blurred bloom with their own threshold, then drawn into
            // q. Unlike the scratch targets, q must not be discarded before this, as it still
            // holds the bloom.
            BrightFilter(flareThreshold, 0.0f, q, t);
            ApplyVignette(0.975f, t, s);
            t->DiscardContents();
            BlendFlares(s, q);
            s->DiscardContents();
        }
    }

    // The source is bound only now because ApplyVignette may have left the flare mask in
    // _SecondImage. The temporaries can be released only after this blit has read q.
    blendMaterial->SetFloat(ORVIX_STR("_Intensity"), intensity);
    blendMaterial->SetTexture(ORVIX_STR("_SecondImage"), source);
    Graphics::Blit(q, destination, blendMaterial, finalPass);
    RenderTexture::ReleaseTemporary(q);
    RenderTexture::ReleaseTemporary(s);
    RenderTexture::ReleaseTemporary(t);
}

namespace
{
// Passed to the builder as a function because this attribute needs an argument; the edit-mode
// attribute takes none and is named by type alone.
System::Object* BloomAndFlaresMenu()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(
        ORVIX_STR("Image Effects/Bloom and Glow/BloomAndFlares (Deprecated)"));
}

ORVIX_SCRIPT_CLASS(BloomAndFlares, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<CameraImageEffect>();
    builder.Attribute<OrvixEngine::ComponentRequirementAttribute>(&RequiresCameraAttribute);
    builder.Attribute<OrvixEngine::EditModeScriptAttribute>();
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&BloomAndFlaresMenu);
    ORVIX_FIELDS(auxMode, compositePass, hdrMode, hdrActive, blurSpread, brightPassWeight,
                 intensity, threshold, blurIterations, flaresEnabled, flareBlurIterations,
                 flareMode, flareStretchWidth, flareIntensity, flareThreshold, flareColorA,
                 flareColorB, flareColorC, flareColorD, flareMask, flareShader, flareMaterial,
                 vignetteShader, vignetteMaterial, separableBlurShader, separableBlurMaterial,
                 addShader, addMaterial, blendShader, blendMaterial, streakShader, streakMaterial,
                 brightPassShader, brightPassMaterial);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(PrepareResources);
    ORVIX_METHODS(BrightFilter, ApplyVignette, BlendFlares, AddOnto, OnRenderImage);
}
} // namespace
} // namespace Kelvandor::ImageEffects
