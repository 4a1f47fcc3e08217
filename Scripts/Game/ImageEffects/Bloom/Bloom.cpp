/*
 * Draws bloom over a camera's picture: the source is shrunk to a quarter of its size, bright
 * filtered, blurred in rounds, optionally given lens flares and blended with the source into the
 * destination. OnRenderImage drives all steps each frame and prepares the four materials first,
 * because the helpers use them untested. Two quarter-size targets pass the image along: b carries
 * the bloom, while a gathers the blur rounds and later serves as scratch space for the flares.
 * Material values persist between blits, so each step sets the ones it depends on.
 */
#include "Scripts/Game/ImageEffects/Bloom/Bloom.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/ImageEffects/ImageEffectsNamespace.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/GL.h"
#include "Scripts/OrvixEngine/Graphics.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Vector4.h"

#include <cmath>

namespace Kelvandor::ImageEffects
{
namespace
{
using OrvixEngine::Graphics;
using OrvixEngine::RenderTexture;
using OrvixEngine::RenderTextureFormat;

constexpr RenderTextureFormat kBloomHalfFloat = static_cast<RenderTextureFormat>(2);
constexpr RenderTextureFormat kBloomDefaultFormat = static_cast<RenderTextureFormat>(7);

OrvixEngine::Vector4 BloomVector(OrvixEngine::Color c)
{
    return OrvixEngine::Vector4{c.r, c.g, c.b, c.a};
}

// Makes the target active and clears its colour to black, depth untouched.
void ClearBloomTarget(RenderTexture* target)
{
    RenderTexture::set_active(target);
    OrvixEngine::GL::Clear(false, true, OrvixEngine::Color{0.0f, 0.0f, 0.0f, 0.0f});
}
} // namespace

// Automatic asks for both a half-float source and a camera with HDR on, and looks for the camera
// only when the format matches. Any mode other than Automatic and On counts as off. The device has
// the last word: On still gives false without HDR textures.
bool DecideBloomHdr(std::int32_t hdrMode, RenderTexture* source, OrvixEngine::MonoBehaviour& effect,
                    bool hdrTexturesSupported)
{
    bool hdr = false;
    if (hdrMode == BloomHdrMode::Automatic)
        hdr = ScriptNullCheck(source)->get_format() == kBloomHalfFloat &&
              ScriptNullCheck(effect.GetComponent<OrvixEngine::Camera>())->get_hdr();
    else
        hdr = hdrMode == BloomHdrMode::On;
    return hdr && hdrTexturesSupported;
}

// The alpha of the first colour matters beyond the ghosts: the streak tint in OnRenderImage is
// multiplied by it, so changing 0.75 there also changes the streaks.
void SetDefaultFlareColours(OrvixEngine::Color& a, OrvixEngine::Color& b, OrvixEngine::Color& c,
                            OrvixEngine::Color& d)
{
    a = OrvixEngine::Color{0.4f, 0.4f, 0.8f, 0.75f};
    b = OrvixEngine::Color{0.4f, 0.8f, 0.8f, 0.75f};
    c = OrvixEngine::Color{0.8f, 0.4f, 0.8f, 0.75f};
    d = OrvixEngine::Color{0.8f, 0.4f, 0.0f, 0.75f};
}

OrvixEngine::Vector4 ScaledColour(OrvixEngine::Color colour, float k)
{
    // Alpha is scaled along with the colour: (0.4, 0.4, 0.8, 0.75) times 0.5 gives (0.2, 0.2, 0.4,
    // 0.375).
    return OrvixEngine::Vector4{colour.r * k, colour.g * k, colour.b * k, colour.a * k};
}

void Bloom::Ctor()
{
    CameraImageEffect::Ctor();
    auxMode = 0;
    // Used when HDR is off; with HDR on, OnRenderImage takes pass 1 whatever this holds.
    compositePass = 1;
    hdrMode = BloomHdrMode::Automatic;
    hdrActive = false;
    blurSpread = 2.5f;
    quality = 1;
    intensity = 0.5f;
    threshold = 0.5f;
    thresholdColor = OrvixEngine::Color{1.0f, 1.0f, 1.0f, 1.0f};
    blurIterations = 2;
    flareBlurIterations = 2;
    flareRotation = 0.0f;
    flareMode = BloomFlareMode::Streaks;
    flareStretchWidth = 2.5f;
    // At zero the whole flare part of OnRenderImage is skipped, so flares are off by default
    // although a mode is set.
    flareIntensity = 0.0f;
    flareThreshold = 0.3f;
    flareSaturation = 0.75f;
    SetDefaultFlareColours(flareColorA, flareColorB, flareColorC, flareColorD);
}

bool Bloom::PrepareResources_Impl()
{
    EvaluateSupport();
    // All four are acquired even when one fails, so each missing or unsupported shader gets its
    // own notice.
    blendMaterial = AcquireMaterial(blendShader, blendMaterial);
    flareMaterial = AcquireMaterial(flareShader, flareMaterial);
    blurAndFlaresMaterial = AcquireMaterial(blurAndFlaresShader, blurAndFlaresMaterial);
    brightPassMaterial = AcquireMaterial(brightPassShader, brightPassMaterial);
    if (!supported)
        WarnDisabled();
    return supported;
}

void Bloom::BrightFilterColor(OrvixEngine::Color colour, RenderTexture* from, RenderTexture* to)
{
    // Pass 1 takes a threshold per channel, whereas BrightFilterScalar uses pass 0 with one value
    // in all four. Both write the same property, so neither can rely on what the other left.
    brightPassMaterial->SetVector(ORVIX_STR("_Threshold"), BloomVector(colour));
    Graphics::Blit(from, to, brightPassMaterial, 1);
}

void Bloom::BrightFilterScalar(float value, RenderTexture* from, RenderTexture* to)
{
    brightPassMaterial->SetVector(ORVIX_STR("_Threshold"),
                                  OrvixEngine::Vector4{value, value, value, value});
    Graphics::Blit(from, to, brightPassMaterial, 0);
}

void Bloom::ApplyFlareMask(RenderTexture* from, RenderTexture* to)
{
    if (OrvixEngine::Object::op_Implicit(flareMask))
    {
        blendMaterial->SetTexture(ORVIX_STR("_SecondImage"), flareMask);
        ScriptNullCheck(to)->MarkRestoreExpected();
        // A target cannot be read as the source while it is drawn to, so masking in place passes
        // no source and uses a pass of its own.
        if (from == to)
            Graphics::Blit(nullptr, to, blendMaterial, 7);
        else
            Graphics::Blit(from, to, blendMaterial, 3);
        return;
    }
    // Without a mask an image in place is already the result; otherwise a plain copy makes sure
    // that the caller finds it in the second target.
    if (from == to)
        return;
    ClearBloomTarget(to);
    Graphics::Blit(from, to);
}

void Bloom::BlendFlares(RenderTexture* from, RenderTexture* to)
{
    // Scaled at each call and not stored, so a change of flareIntensity shows in the next frame.
    flareMaterial->SetVector(ORVIX_STR("_FlareColor1"), ScaledColour(flareColorA, flareIntensity));
    flareMaterial->SetVector(ORVIX_STR("_FlareColor2"), ScaledColour(flareColorB, flareIntensity));
    flareMaterial->SetVector(ORVIX_STR("_FlareColor3"), ScaledColour(flareColorC, flareIntensity));
    flareMaterial->SetVector(ORVIX_STR("_FlareColor4"), ScaledColour(flareColorD, flareIntensity));
    ScriptNullCheck(to)->MarkRestoreExpected();
    Graphics::Blit(from, to, flareMaterial);
}

void Bloom::AddOnto(float amount, RenderTexture* from, RenderTexture* to)
{
    // Overwrites the same property the final composite reads, which is why OnRenderImage sets it
    // again before that blit.
    blendMaterial->SetFloat(ORVIX_STR("_Intensity"), amount);
    ScriptNullCheck(to)->MarkRestoreExpected();
    Graphics::Blit(from, to, blendMaterial, 9);
}

void Bloom::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    // A missing shader leaves the preparation true with no material.
    if (!PrepareResources() || !OrvixEngine::Object::op_Implicit(blendMaterial) ||
        !OrvixEngine::Object::op_Implicit(flareMaterial) ||
        !OrvixEngine::Object::op_Implicit(blurAndFlaresMaterial) ||
        !OrvixEngine::Object::op_Implicit(brightPassMaterial))
    {
        Graphics::Blit(source, destination);
        return;
    }
    hdrActive = DecideBloomHdr(hdrMode, source, *this, hdrTexturesSupported);
    const std::int32_t finalPass = hdrActive ? 1 : compositePass;
    const RenderTextureFormat format = hdrActive ? kBloomHalfFloat : kBloomDefaultFormat;

    const std::int32_t width = ScriptNullCheck(source)->get_width();
    const std::int32_t height = source->get_height();
    // Integer division drops the remainder: 1366 by 768 gives 341 by 192.
    const std::int32_t quarterWidth = width / 4;
    const std::int32_t quarterHeight = height / 4;
    // Each call takes another temporary target without a depth buffer, and each has to be released
    // once.
    const auto quarter = [&]
    { return RenderTexture::GetTemporary(quarterWidth, quarterHeight, 0, format); };

    RenderTexture* a = quarter();
    RenderTexture* d = RenderTexture::GetTemporary(width / 2, height / 2, 0, format);
    // Both paths go through half size and end in a. The higher quality filters each reduction with
    // pass 2 and needs one more quarter target to do so; the lower one starts with a plain copy.
    if (quality >= 1)
    {
        Graphics::Blit(source, d, blendMaterial, 2);
        RenderTexture* q = quarter();
        Graphics::Blit(d, q, blendMaterial, 2);
        Graphics::Blit(q, a, blendMaterial, 6);
        RenderTexture::ReleaseTemporary(q);
    }
    else
    {
        Graphics::Blit(source, d);
        Graphics::Blit(d, a, blendMaterial, 6);
    }
    RenderTexture::ReleaseTemporary(d);

    RenderTexture* b = quarter();
    // The threshold scales each channel of the colour: 0.5 with white gives 0.5 in all four.
    BrightFilterColor(OrvixEngine::Color{threshold * thresholdColor.r, threshold * thresholdColor.g,
                                         threshold * thresholdColor.b,
                                         threshold * thresholdColor.a},
                      a, b);

    // Corrects the field itself, so the setting changes too. At least one round has to run: at
    // quality 1 and up the first round replaces the unfiltered picture in a, which is copied into
    // b after the loop.
    if (blurIterations < 1)
        blurIterations = 1;
    else if (blurIterations > 10)
        blurIterations = 10;

    // Horizontal offsets are divided by this so that the blur reaches equally far on screen both
    // ways. At 1920 by 1080 it is about 1.78.
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const float step = 1.0f / 512.0f;
    for (std::int32_t i = 0; i < blurIterations; ++i)
    {
        // Each round reaches a quarter of blurSpread further. With 2.5 the first uses 2.5 and the
        // second 3.125, so the first vertical offset is 2.5 / 512, about 0.0049.
        const float spread = (static_cast<float>(i) * 0.25f + 1.0f) * blurSpread;
        RenderTexture* t = quarter();
        blurAndFlaresMaterial->SetVector(ORVIX_STR("_Offsets"),
                                         OrvixEngine::Vector4{0.0f, spread * step, 0.0f, 0.0f});
        Graphics::Blit(b, t, blurAndFlaresMaterial, 4);
        // The vertical pass has moved the image to t, so the old b can go; the horizontal pass
        // then fills a fresh one. One b is live at the end of each round.
        RenderTexture::ReleaseTemporary(b);
        b = quarter();
        blurAndFlaresMaterial->SetVector(
            ORVIX_STR("_Offsets"), OrvixEngine::Vector4{spread / aspect * step, 0.0f, 0.0f, 0.0f});
        Graphics::Blit(t, b, blurAndFlaresMaterial, 4);
        RenderTexture::ReleaseTemporary(t);
        if (quality >= 1)
        {
            if (i == 0)
            {
                // The first round throws away the shrunken picture in a; later rounds are merged
                // into it by pass 10, so a ends up holding all of them.
                ClearBloomTarget(a);
                Graphics::Blit(b, a);
            }
            else
            {
                // The earlier rounds in a have to survive this draw.
                a->MarkRestoreExpected();
                Graphics::Blit(b, a, blendMaterial, 10);
            }
        }
    }
    if (quality >= 1)
    {
        // Moves the gathered rounds back, so that from here b is the bloom at either quality and a
        // is free for the flares.
        ClearBloomTarget(b);
        Graphics::Blit(a, b, blendMaterial, 6);
    }

    if (flareIntensity > OrvixEngine::Mathf::Epsilon)
    {
        RenderTexture* f = quarter();
        // Everything but pure ghosts starts with streaks; any mode other than Streaks then adds
        // ghosts on top of them.
        if (flareMode != BloomFlareMode::Ghosts)
        {
            // The angle is in radians and gives a unit direction: 0 yields (1, 0), a horizontal
            // streak.
            const float c = std::cos(flareRotation);
            const float s = std::sin(flareRotation);
            blurAndFlaresMaterial->SetVector(ORVIX_STR("_Offsets"),
                                             OrvixEngine::Vector4{c, s, 0.0f, 0.0f});
            blurAndFlaresMaterial->SetVector(
                ORVIX_STR("_Threshold"), OrvixEngine::Vector4{flareThreshold, 1.0f, 0.0f, 0.0f});
            // Alpha and intensity act together: with alpha 0.75 and intensity 0.2 the factor is
            // 0.15, so a red of 0.4 becomes 0.06.
            blurAndFlaresMaterial->SetVector(
                ORVIX_STR("_TintColor"), ScaledColour(flareColorA, flareColorA.a * flareIntensity));
            blurAndFlaresMaterial->SetFloat(ORVIX_STR("_Saturation"), flareSaturation);
            // The old content of a is no longer needed, and the next blit covers the target. The
            // same holds for each discard below.
            a->DiscardContents();
            Graphics::Blit(b, a, blurAndFlaresMaterial, 2);
            f->DiscardContents();
            Graphics::Blit(a, f, blurAndFlaresMaterial, 3);

            // Three stretch passes share this offset while the width doubles: 2.5, 5 and 10 by
            // default. They alternate between the targets and end in a, where the following steps
            // expect the streaks.
            const float k = flareStretchWidth / aspect * step;
            blurAndFlaresMaterial->SetVector(ORVIX_STR("_Offsets"),
                                             OrvixEngine::Vector4{c * k, s * k, 0.0f, 0.0f});
            blurAndFlaresMaterial->SetFloat(ORVIX_STR("_StretchWidth"), flareStretchWidth);
            a->DiscardContents();
            Graphics::Blit(f, a, blurAndFlaresMaterial, 1);
            blurAndFlaresMaterial->SetFloat(ORVIX_STR("_StretchWidth"), flareStretchWidth * 2.0f);
            f->DiscardContents();
            Graphics::Blit(a, f, blurAndFlaresMaterial, 1);
            blurAndFlaresMaterial->SetFloat(ORVIX_STR("_StretchWidth"), flareStretchWidth * 4.0f);
            a->DiscardContents();
            Graphics::Blit(f, a, blurAndFlaresMaterial, 1);

            // Each round goes from a to f and back, so the result is in a after any number of
            // rounds, none included. The offset is twice that of the stretch passes.
            for (std::int32_t j = 0; j < flareBlurIterations; ++j)
            {
                const float m = flareStretchWidth * 2.0f / aspect * step;
                const OrvixEngine::Vector4 offsets{c * m, s * m, 0.0f, 0.0f};
                blurAndFlaresMaterial->SetVector(ORVIX_STR("_Offsets"), offsets);
                f->DiscardContents();
                Graphics::Blit(a, f, blurAndFlaresMaterial, 4);
                blurAndFlaresMaterial->SetVector(ORVIX_STR("_Offsets"), offsets);
                a->DiscardContents();
                Graphics::Blit(f, a, blurAndFlaresMaterial, 4);
            }
            if (flareMode != BloomFlareMode::Streaks)
            {
                // The ghosts are made from the finished streaks: the masked copy in f is blended
                // back into a, and both reach b together.
                ApplyFlareMask(a, f);
                BlendFlares(f, a);
            }
            // An amount of 1 suffices because flareIntensity is already in the tint and the ghost
            // colours.
            AddOnto(1.0f, a, b);
        }
        else
        {
            BrightFilterScalar(flareThreshold, b, f);
            if (quality >= 1)
            {
                // Blurs by 1.5 texels, first vertically into a, then horizontally back into f. For
                // a height of 270 the offset is 1.5 / 270, about 0.0056.
                blurAndFlaresMaterial->SetVector(
                    ORVIX_STR("_Offsets"),
                    OrvixEngine::Vector4{0.0f, 1.5f / static_cast<float>(a->get_height()), 0.0f,
                                         0.0f});
                ClearBloomTarget(a);
                Graphics::Blit(f, a, blurAndFlaresMaterial, 4);
                blurAndFlaresMaterial->SetVector(
                    ORVIX_STR("_Offsets"),
                    OrvixEngine::Vector4{1.5f / static_cast<float>(a->get_width()), 0.0f, 0.0f,
                                         0.0f});
                ClearBloomTarget(f);
                Graphics::Blit(a, f, blurAndFlaresMaterial, 4);
            }
            // Passing the same target twice selects the in-place mask, which leaves f untouched
            // when no mask is set.
            ApplyFlareMask(f, f);
            BlendFlares(f, b);
        }
        RenderTexture::ReleaseTemporary(f);
    }

    // The streak path may have left 1 here through AddOnto, so the bloom's own strength has to be
    // set after the flares.
    blendMaterial->SetFloat(ORVIX_STR("_Intensity"), intensity);
    blendMaterial->SetTexture(ORVIX_STR("_SecondImage"), source);
    if (quality >= 1)
    {
        // Enlarging through half size splits the growth into two steps; the lower quality goes
        // straight from a quarter to the destination.
        RenderTexture* u = RenderTexture::GetTemporary(width / 2, height / 2, 0, format);
        Graphics::Blit(b, u);
        Graphics::Blit(u, destination, blendMaterial, finalPass);
        RenderTexture::ReleaseTemporary(u);
    }
    else
    {
        Graphics::Blit(b, destination, blendMaterial, finalPass);
    }
    // The last two targets still held; the others were released as soon as their step was done.
    RenderTexture::ReleaseTemporary(a);
    RenderTexture::ReleaseTemporary(b);
}

namespace
{
System::Object* BloomMenu()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(
        ORVIX_STR("Image Effects/Bloom and Glow/Bloom"));
}

ORVIX_SCRIPT_CLASS(Bloom, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<CameraImageEffect>();
    builder.Attribute<OrvixEngine::ComponentRequirementAttribute>(&RequiresCameraAttribute);
    builder.Attribute<OrvixEngine::EditModeScriptAttribute>();
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&BloomMenu);
    ORVIX_FIELDS(auxMode, compositePass, hdrMode, hdrActive, blurSpread, quality, intensity,
                 threshold, thresholdColor, blurIterations, flareBlurIterations, flareRotation,
                 flareMode, flareStretchWidth, flareIntensity, flareThreshold, flareSaturation,
                 flareColorA, flareColorB, flareColorC, flareColorD, flareMask, flareShader,
                 flareMaterial, blendShader, blendMaterial, blurAndFlaresShader,
                 blurAndFlaresMaterial, brightPassShader, brightPassMaterial);
    ORVIX_CONSTRUCTOR();
    // Registered as an override, so that the inherited Start reaches this class's preparation.
    ORVIX_OVERRIDES(PrepareResources);
    ORVIX_METHODS(BrightFilterColor, BrightFilterScalar, ApplyFlareMask, BlendFlares, AddOnto,
                  OnRenderImage);
}
} // namespace
} // namespace Kelvandor::ImageEffects
