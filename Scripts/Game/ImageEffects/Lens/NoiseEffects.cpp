/*
 * Draws two kinds of film noise over the camera image. The filmic grain prepares its materials,
 * derives its shader vectors from the settings and lets DrawNoiseGrid cover the target with
 * randomly offset noise quads, either straight into the destination or into a smaller temporary
 * that a second pass blends with the source. The scratch overlay checks its shaders once in Start,
 * builds its materials on first use and draws with a single blit. Its scratch position and timer
 * are kept in fields between frames, while the grain offset and both strengths are drawn anew for
 * each image. Both effects write clamped settings back to their fields.
 */
#include "Scripts/Game/ImageEffects/Lens/NoiseEffects.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/ImageEffects/Drawing/EffectQuadDrawer.h"
#include "Scripts/Game/ImageEffects/ImageEffectsNamespace.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GL.h"
#include "Scripts/OrvixEngine/Graphics.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Random.h"
#include "Scripts/OrvixEngine/Screen.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/SystemInfo.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/Vector4.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Kelvandor::ImageEffects
{
namespace
{
// The smallest normal float, so in practice the soft path runs for any softness above zero.
constexpr float kSoftnessFloor = std::numeric_limits<float>::min();
// Hidden and not saved.
constexpr OrvixEngine::HideFlags kScratchMaterialHideFlags =
    static_cast<OrvixEngine::HideFlags>(61);
constexpr OrvixEngine::RenderTextureFormat kGrainSoftFormat =
    static_cast<OrvixEngine::RenderTextureFormat>(7);

OrvixEngine::Vector4 GrainVector(OrvixEngine::Vector3 v)
{
    return OrvixEngine::Vector4{v.x, v.y, v.z, 0.0f};
}

// The soft grain target: the source scaled by (1 - softness), truncated.
OrvixEngine::RenderTexture* SoftTarget(OrvixEngine::RenderTexture* source, float softness)
{
    // The caller keeps softness at 0.99 or less, so the scale stays near 0.01 at the lowest: a
    // 1920 x 1080 source then gives about 19 x 10. Softness 0.5 gives 960 x 540. The caller must
    // release the returned temporary.
    const float scale = 1.0f - softness;
    const auto width =
        static_cast<std::int32_t>(static_cast<float>(ScriptNullCheck(source)->get_width()) * scale);
    const auto height = static_cast<std::int32_t>(static_cast<float>(source->get_height()) * scale);
    return OrvixEngine::RenderTexture::GetTemporary(width, height, 0, kGrainSoftFormat);
}
} // namespace

void NoiseAndGrain::Ctor()
{
    CameraImageEffect::Ctor();
    intensityScale = 0.25f;
    overallIntensity = 0.5f;
    darkIntensity = 1.0f;
    lightIntensity = 1.0f;
    midGrey = 0.2f;
    advancedGrain = false;
    softness = 0.0f;
    monochrome = false;
    channelIntensities = OrvixEngine::Vector3{1.0f, 1.0f, 1.0f};
    tiling = OrvixEngine::Vector3{64.0f, 64.0f, 64.0f};
    monochromeTiling = 64.0f;
    noiseFilterMode = 1;
}

// The advanced material is acquired only under the same condition that OnRenderImage uses to
// choose it, so the two tests have to change together. The basic material is acquired in both
// cases.
bool NoiseAndGrain::PrepareResources_Impl()
{
    EvaluateSupport();
    grainMaterial = AcquireMaterial(grainShader, grainMaterial);
    if (advancedGrain && computeSupported)
        advancedGrainMaterial = AcquireMaterial(advancedGrainShader, advancedGrainMaterial);
    if (!supported)
        WarnDisabled();
    return supported;
}

void NoiseAndGrain::OnRenderImage(OrvixEngine::RenderTexture* source,
                                  OrvixEngine::RenderTexture* destination)
{
    // Preparation runs before the choice of material below, because it is what fills the material
    // fields.
    const bool prepared = PrepareResources();
    const bool hasNoise = OrvixEngine::Object::op_Implicit(noiseTexture);
    const bool advanced = advancedGrain && computeSupported;
    // A missing shader leaves the preparation true with no material.
    OrvixEngine::Material* material = advanced ? advancedGrainMaterial : grainMaterial;
    if (!prepared || !hasNoise || !OrvixEngine::Object::op_Implicit(material))
    {
        OrvixEngine::Graphics::Blit(source, destination);
        // Only a missing noise texture is reported here, and the warning is repeated for each
        // image rendered without one.
        if (!hasNoise)
            OrvixEngine::Debug::LogWarning(
                ORVIX_STR("NoiseAndGrain has no noise texture; the image is copied unchanged."),
                get_transform());
        return;
    }
    // The clamped value is stored back in the field. Stopping short of 1 keeps the soft target
    // from shrinking to nothing at ordinary sizes.
    softness = std::clamp(softness, 0.0f, 0.99f);
    const OrvixEngine::Vector3 channels =
        monochrome ? OrvixEngine::Vector3{1.0f, 1.0f, 1.0f} : channelIntensities;
    const OrvixEngine::Vector3 tilingVector =
        monochrome ? OrvixEngine::Vector3{monochromeTiling, monochromeTiling, monochromeTiling}
                   : tiling;
    // For midGrey 0.2 this is (0.2, 1.25, -5). Multiplying brightness minus midGrey by the second
    // gives 1 at white, and by the third gives 1 at black, so both sides of mid grey span 0 to 1.
    const OrvixEngine::Vector3 midGreyVector{midGrey, 1.0f / (1.0f - midGrey), -1.0f / midGrey};
    // With the defaults this is (0.125, 0.25, 0.25): the common scale 0.25 applied to the overall,
    // dark and light strengths.
    const OrvixEngine::Vector3 intensities{overallIntensity * intensityScale,
                                           darkIntensity * intensityScale,
                                           lightIntensity * intensityScale};
    const bool soft = softness > kSoftnessFloor;
    // The advanced material has separate passes for colour and monochrome: 0 and 1 draw straight
    // to the destination, 2 and 3 fill the soft target, and 4 blends that target with the source.
    if (advanced)
    {
        material->SetFloat(ORVIX_STR("_FrameSeed"),
                           static_cast<float>(OrvixEngine::Time::get_frameCount()));
        material->SetTexture(ORVIX_STR("_NoiseTexture"), noiseTexture);
        material->SetVector(ORVIX_STR("_ChannelIntensities"), GrainVector(channels));
        material->SetVector(ORVIX_STR("_MidGreyParams"), GrainVector(midGreyVector));
        material->SetVector(ORVIX_STR("_GrainIntensities"), GrainVector(intensities));
        if (soft)
        {
            OrvixEngine::RenderTexture* softTarget = SoftTarget(source, softness);
            DrawNoiseGrid(source, softTarget, material, noiseTexture, monochrome ? 3 : 2);
            // The soft target takes over the noise texture's slot for the blend, so this must
            // follow the grid drawing. The real noise texture is bound again at the start of the
            // next image.
            material->SetTexture(ORVIX_STR("_NoiseTexture"), softTarget);
            OrvixEngine::Graphics::Blit(source, destination, material, 4);
            OrvixEngine::RenderTexture::ReleaseTemporary(softTarget);
        }
        else
            DrawNoiseGrid(source, destination, material, noiseTexture, monochrome ? 1 : 0);
        return;
    }
    // Repeat covers window coordinates that go past 1: a random draw of exactly 1 puts the window
    // between 1 and 1 + 1/size. Wrap and filter are set on the texture object itself, so they
    // outlast this draw; the advanced path leaves both alone.
    noiseTexture->set_wrapMode(OrvixEngine::TextureWrapMode::Repeat);
    noiseTexture->set_filterMode(static_cast<OrvixEngine::FilterMode>(noiseFilterMode));
    material->SetTexture(ORVIX_STR("_NoiseTexture"), noiseTexture);
    material->SetVector(ORVIX_STR("_ChannelIntensities"), GrainVector(channels));
    material->SetVector(ORVIX_STR("_NoiseTiling"), GrainVector(tilingVector));
    material->SetVector(ORVIX_STR("_MidGreyParams"), GrainVector(midGreyVector));
    material->SetVector(ORVIX_STR("_GrainIntensities"), GrainVector(intensities));
    // The basic material has no separate monochrome passes, since the channel and tiling vectors
    // already carry that choice. Pass 0 draws directly, pass 2 fills the soft target and pass 1
    // blends it.
    if (soft)
    {
        OrvixEngine::RenderTexture* softTarget = SoftTarget(source, softness);
        DrawNoiseGrid(source, softTarget, material, noiseTexture, 2);
        material->SetTexture(ORVIX_STR("_NoiseTexture"), softTarget);
        OrvixEngine::Graphics::Blit(source, destination, material, 1);
        OrvixEngine::RenderTexture::ReleaseTemporary(softTarget);
    }
    else
        DrawNoiseGrid(source, destination, material, noiseTexture, 0);
}

// Covers the unit square with cells from left to right and, within a column, from y = 0 upwards.
// The cell count follows the source size even when the destination is a smaller soft target, so
// softening enlarges the grain instead of removing cells. The destination is still the active
// render target on return.
void NoiseAndGrain::DrawNoiseGrid(OrvixEngine::RenderTexture* source,
                                  OrvixEngine::RenderTexture* destination,
                                  OrvixEngine::Material* material, OrvixEngine::Texture2D* noise,
                                  std::int32_t pass)
{
    OrvixEngine::RenderTexture::set_active(destination);
    const auto noiseSize = static_cast<float>(ScriptNullCheck(noise)->get_width());
    const auto sourceWidth = static_cast<float>(ScriptNullCheck(source)->get_width());
    const auto sourceHeight = static_cast<float>(source->get_height());
    const float cellsAcross = sourceWidth / TilePixels;
    ScriptNullCheck(material)->set_mainTexture(source);
    OrvixEngine::GL::PushMatrix();
    OrvixEngine::GL::LoadOrtho();
    // At 1920 x 1080 there are 30 cells across, so stepX is 1/30 and stepY is 1/30 * 1920/1080,
    // about 0.0593, which is 64 of 1080 rows. That makes the cells square in source pixels.
    const float stepX = 1.0f / cellsAcross;
    const float stepY = stepX * (sourceWidth / sourceHeight);
    // One texel of the noise texture. The width serves both axes here and in the snapping below,
    // so the noise is taken to be square.
    const float tileUV = 1.0f / noiseSize;
    // The source and the caller's parameters are set on the material before the pass is activated,
    // and the pass before Begin, so that the quads are drawn with all of them.
    material->SetPass(pass);
    OrvixEngine::GL::Begin(kGLQuadsMode);
    float x1 = 0.0f;
    do
    {
        const float x2 = x1 + stepX;
        float y1 = 0.0f;
        float y2 = 0.0f;
        // The last row may reach past 1 and is cut off at the border: 1080 / 64 is 16.875, so 17
        // rows are drawn. Testing after the body guarantees at least one quad in each column.
        do
        {
            y2 = y1 + stepY;
            const float r1 = OrvixEngine::Random::Range(0.0f, 1.0f);
            const float r2 = OrvixEngine::Random::Range(0.0f, 1.0f);
            // Flooring snaps the window to a texel corner. For a 256-wide texture a draw of 0.3
            // gives floor(76.8) / 256 = 76/256, and the window ends at 77/256.
            const float u = std::floor(noiseSize * r1) / noiseSize;
            const float v = std::floor(noiseSize * r2) / noiseSize;
            // Texture coordinates are set before the vertex they belong to. Set 0 is the noise
            // window and set 1 the position within the cell, 0 to 1 on both axes. The four corners
            // go round the quad in order, as quad mode requires.
            OrvixEngine::GL::MultiTexCoord2(0, u, v);
            OrvixEngine::GL::MultiTexCoord2(1, 0.0f, 0.0f);
            OrvixEngine::GL::Vertex3(x1, y1, 0.1f);
            OrvixEngine::GL::MultiTexCoord2(0, u + tileUV, v);
            OrvixEngine::GL::MultiTexCoord2(1, 1.0f, 0.0f);
            OrvixEngine::GL::Vertex3(x2, y1, 0.1f);
            OrvixEngine::GL::MultiTexCoord2(0, u + tileUV, v + tileUV);
            OrvixEngine::GL::MultiTexCoord2(1, 1.0f, 1.0f);
            OrvixEngine::GL::Vertex3(x2, y2, 0.1f);
            OrvixEngine::GL::MultiTexCoord2(0, u, v + tileUV);
            OrvixEngine::GL::MultiTexCoord2(1, 0.0f, 1.0f);
            OrvixEngine::GL::Vertex3(x1, y2, 0.1f);
            y1 = y2;
        } while (y2 < 1.0f);
        x1 = x2;
    } while (x1 < 1.0f);
    OrvixEngine::GL::End();
    OrvixEngine::GL::PopMatrix();
}

// A time left of 0 makes the first rendered image choose a scratch position at once.
void NoiseAndScratches::Ctor()
{
    monochrome = true;
    colourFallback = false;
    grainMin = 0.1f;
    grainMax = 0.2f;
    grainCellSize = 2.0f;
    scratchMin = 0.05f;
    scratchMax = 0.25f;
    scratchRate = 10.0f;
    scratchJitter = 0.01f;
    scratchTimeLeft = 0.0f;
    scratchX = 0.0f;
    scratchY = 0.0f;
}

// Both shaders must be set, even for monochrome use, or the effect switches itself off. An
// unsupported basic shader also switches it off, while an unsupported colour shader only sets
// colourFallback, which makes PickMaterial stay with the basic material.
void NoiseAndScratches::Start()
{
    if (!OrvixEngine::SystemInfo::get_supportsImageEffects())
    {
        set_enabled(false);
        return;
    }
    if (!OrvixEngine::Object::op_Implicit(basicShader) ||
        !OrvixEngine::Object::op_Implicit(colourShader))
    {
        OrvixEngine::Debug::Log(
            ORVIX_STR("NoiseAndScratches needs both of its shaders set; it is switched off."));
        set_enabled(false);
        return;
    }
    if (!basicShader->get_isSupported())
    {
        set_enabled(false);
        return;
    }
    if (!colourShader->get_isSupported())
        colourFallback = true;
}

OrvixEngine::Material* NoiseAndScratches::PickMaterial()
{
    // Materials are built on first use, and again when the test finds none alive, as after
    // OnDisable has destroyed them.
    if (!OrvixEngine::Object::op_Implicit(basicMaterial))
    {
        basicMaterial = ScriptNew<OrvixEngine::Material>(basicShader);
        basicMaterial->set_hideFlags(kScratchMaterialHideFlags);
    }
    if (!OrvixEngine::Object::op_Implicit(colourMaterial) && !colourFallback)
    {
        colourMaterial = ScriptNew<OrvixEngine::Material>(colourShader);
        colourMaterial->set_hideFlags(kScratchMaterialHideFlags);
    }
    // The conditional binds more loosely than ||, so either flag selects the basic material.
    return colourFallback || monochrome ? basicMaterial : colourMaterial;
}

// The materials were created by PickMaterial and belong to this object, so they are destroyed
// here. The fields are not reset to null.
void NoiseAndScratches::OnDisable()
{
    if (OrvixEngine::Object::op_Implicit(basicMaterial))
        OrvixEngine::Object::DestroyImmediate(basicMaterial);
    if (OrvixEngine::Object::op_Implicit(colourMaterial))
        OrvixEngine::Object::DestroyImmediate(colourMaterial);
}

// The lower limits of grainCellSize and scratchRate matter most, as both are divisors: they cap
// the grain scale factor at 10 and the time between scratch jumps at 2 seconds. The limited values
// replace the settings.
void NoiseAndScratches::ClampSettings()
{
    grainMin = std::clamp(grainMin, 0.0f, 5.0f);
    grainMax = std::clamp(grainMax, 0.0f, 5.0f);
    grainCellSize = std::clamp(grainCellSize, 0.1f, 50.0f);
    scratchMin = std::clamp(scratchMin, 0.0f, 5.0f);
    scratchMax = std::clamp(scratchMax, 0.0f, 5.0f);
    scratchRate = std::clamp(scratchRate, 1.0f, 30.0f);
    scratchJitter = std::clamp(scratchJitter, 0.0f, 1.0f);
}

// Settings are clamped first because the timer and the texture scales divide by them. The scratch
// stays near one place until its timer runs out, while the grain moves with each image.
void NoiseAndScratches::OnRenderImage(OrvixEngine::RenderTexture* source,
                                      OrvixEngine::RenderTexture* destination)
{
    ClampSettings();
    if (scratchTimeLeft <= 0.0f)
    {
        // The wait is uniform between 0 and 2 / scratchRate, so it averages 1 / scratchRate: at
        // rate 10 it is at most 0.2 seconds and 0.1 on average. The elapsed time is subtracted
        // afterwards, so even a very short wait shows its scratch once.
        scratchTimeLeft = 2.0f * OrvixEngine::Random::get_value() / scratchRate;
        scratchX = OrvixEngine::Random::get_value();
        scratchY = OrvixEngine::Random::get_value();
    }
    scratchTimeLeft -= OrvixEngine::Time::get_deltaTime();
    OrvixEngine::Material* material = ScriptNullCheck(PickMaterial());
    material->SetTexture(ORVIX_STR("_GrainTexture"), grainTexture);
    material->SetTexture(ORVIX_STR("_ScratchTexture"), scratchTexture);
    const auto screenWidth = static_cast<float>(OrvixEngine::Screen::get_width());
    const auto screenHeight = static_cast<float>(OrvixEngine::Screen::get_height());
    const float s = 1.0f / grainCellSize;
    const float grainX = OrvixEngine::Random::get_value();
    const float grainY = OrvixEngine::Random::get_value();
    // The last two values say how often the texture repeats across the screen. A 128-wide texture
    // on a 1920-wide screen with cell size 2 gives 1920 / 128 * 0.5 = 7.5 repeats, so each grain
    // texel covers 2 screen pixels.
    material->SetVector(
        ORVIX_STR("_GrainOffsetScale"),
        OrvixEngine::Vector4{grainX, grainY,
                             screenWidth /
                                 static_cast<float>(ScriptNullCheck(grainTexture)->get_width()) * s,
                             screenHeight / static_cast<float>(grainTexture->get_height()) * s});
    // Jitter is added to a copy of the stored position, so the scratch trembles by up to
    // scratchJitter without drifting away. Its scale leaves out grainCellSize, giving one scratch
    // texel per screen pixel.
    const float jitterX = scratchX + OrvixEngine::Random::get_value() * scratchJitter;
    const float jitterY = scratchY + OrvixEngine::Random::get_value() * scratchJitter;
    material->SetVector(
        ORVIX_STR("_ScratchOffsetScale"),
        OrvixEngine::Vector4{jitterX, jitterY,
                             screenWidth /
                                 static_cast<float>(ScriptNullCheck(scratchTexture)->get_width()),
                             screenHeight / static_cast<float>(scratchTexture->get_height())});
    // Both strengths are drawn again for each image, which makes the overlay flicker between its
    // minimum and maximum.
    const float grain = OrvixEngine::Random::Range(grainMin, grainMax);
    const float scratch = OrvixEngine::Random::Range(scratchMin, scratchMax);
    material->SetVector(ORVIX_STR("_Intensity"), OrvixEngine::Vector4{grain, scratch, 0.0f, 0.0f});
    OrvixEngine::Graphics::Blit(source, destination, material);
}

namespace
{
System::Object* NoiseAndGrainMenu()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(
        ORVIX_STR("Image Effects/Noise/Noise And Grain (Filmic)"));
}

System::Object* NoiseAndScratchesMenu()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(
        ORVIX_STR("Image Effects/Noise/Noise and Scratches"));
}

// Only PrepareResources is registered as an override of the base effect; the static DrawNoiseGrid
// is listed with the ordinary methods.
ORVIX_SCRIPT_CLASS(NoiseAndGrain, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<CameraImageEffect>();
    builder.Attribute<OrvixEngine::ComponentRequirementAttribute>(&RequiresCameraAttribute);
    builder.Attribute<OrvixEngine::EditModeScriptAttribute>();
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&NoiseAndGrainMenu);
    ORVIX_FIELDS(intensityScale, overallIntensity, darkIntensity, lightIntensity, midGrey,
                 advancedGrain, softness, monochrome, channelIntensities, tiling, monochromeTiling,
                 noiseFilterMode, noiseTexture, grainShader, grainMaterial, advancedGrainShader,
                 advancedGrainMaterial);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(PrepareResources);
    ORVIX_METHODS(OnRenderImage, DrawNoiseGrid);
}

// The parent is MonoBehaviour and not CameraImageEffect, so there is no PrepareResources to
// override, and Start and PickMaterial handle the shader checks and materials. The timer and
// scratch position are registered along with the settings.
ORVIX_SCRIPT_CLASS(NoiseAndScratches, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Attribute<OrvixEngine::ComponentRequirementAttribute>(&RequiresCameraAttribute);
    builder.Attribute<OrvixEngine::EditModeScriptAttribute>();
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&NoiseAndScratchesMenu);
    ORVIX_FIELDS(monochrome, colourFallback, grainMin, grainMax, grainCellSize, scratchMin,
                 scratchMax, scratchRate, scratchJitter, grainTexture, scratchTexture, basicShader,
                 colourShader, basicMaterial, colourMaterial, scratchTimeLeft, scratchX, scratchY);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, PickMaterial, OnDisable, ClampSettings, OnRenderImage);
}
} // namespace
} // namespace Kelvandor::ImageEffects
