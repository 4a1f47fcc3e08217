// Tilt shift and the vignette with chromatic aberration on Mesa: the passes
// and temporaries from the blit journal, the values sent, and the frames
// over the crate against the blur, vignette and aberration formulas.
#include "Scripts/Game/ImageEffects/Lens/LensEffects.h"

#include "Runtime/Camera/ImageFilters/BlitJournal.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Textures/Texture/Texture.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "tests/Scripts/Game/ImageEffects/LensReference.h"
#include "tests/Scripts/Game/ImageEffects/LensTestSupport.h"
#include "tests/Scripts/Game/ImageEffects/Support/EffectWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace EffectTests;
namespace Effects = Kelvandor::ImageEffects;

namespace
{
// Runs the tilt shift and vignette effects one frame at a time and checks three things: which
// blits they issue, which values end up on their materials, and which pixels they leave. A test
// makes an effect with its shaders through the fixture, changes its fields, then renders either
// through the blit journal or by calling OnRenderImage directly. Material values are read after a
// frame, when the effect has sent them. Pixel tests rebuild the passes on the CPU, rounding to 8
// bits between them as the render targets do. The journal lives in the fixture and must be
// unhooked before the fixture goes.
class LensWorld : public EffectWorld
{
protected:
    void TearDown() override
    {
        // Unhooked before the base teardown, so that no blit can be written through a pointer to
        // m_Journal once this fixture is destroyed.
        SetBlitJournal(nullptr);
        EffectWorld::TearDown();
    }

    // Renders one frame with m_Journal recording and hands back the raw entries, including the
    // acquiring and releasing of temporaries that Passes leaves out.
    template <class Effect>
    const std::vector<BlitJournalEntry>& Frame(Effect* effect, OrvixEngine::RenderTexture* source,
                                               OrvixEngine::RenderTexture* destination)
    {
        return JournalFrame(m_Journal, effect, source, destination);
    }

    // Material blits as "pass P WxH", copies as "copy".
    template <class Effect>
    std::string Passes(Effect* effect, OrvixEngine::RenderTexture* source,
                       OrvixEngine::RenderTexture* destination)
    {
        // Entries are joined in journal order, so the string checks order as well as number and
        // size, as in "pass 4 640x360, pass 6 1280x720". Entries of other kinds, such as
        // temporaries, are skipped before a separator is added.
        std::string words;
        for (const BlitJournalEntry& e : Frame(effect, source, destination))
        {
            std::string word;
            if (e.kind == BlitJournalEntry::kBlitMaterialPass)
                word = "pass " + std::to_string(e.pass) + " " + std::to_string(e.destinationWidth) +
                       "x" + std::to_string(e.destinationHeight);
            else if (e.kind == BlitJournalEntry::kBlit)
                word = "copy";
            else
                continue;
            words += (words.empty() ? "" : ", ") + word;
        }
        return words;
    }

    Effects::TiltShift* NewTiltShift()
    {
        auto* tilt = AddEffect<Effects::TiltShift>();
        tilt->tiltShiftShader = EffectShader("ImageEffects/Lens/TiltShift");
        return tilt;
    }

    Effects::VignetteAndChromaticAberration* NewVignette()
    {
        // The three shaders are set before the first frame, even for tests that expect only the
        // aberration to run, so that a pass missing from the journal comes from the settings and
        // not from an unset shader.
        auto* vignette = AddEffect<Effects::VignetteAndChromaticAberration>();
        vignette->vignetteShader = EffectShader("ImageEffects/Lens/Vignette");
        vignette->blurShader = EffectShader("ImageEffects/Common/SeparableBlur");
        vignette->aberrationShader = EffectShader("ImageEffects/Lens/Aberration");
        return vignette;
    }

    // Keeps the last frame's entries after Passes has returned, so a test can first check the
    // string and then count temporaries in the same frame.
    BlitJournal m_Journal;
};

using TiltShift = LensWorld;
using VignetteAndChromaticAberration = LensWorld;
} // namespace

// The blur pass is twice the quality, plus one when the mode is not 0. Without downsampling it
// draws straight into the destination; with it, the blur goes to a half-size temporary and pass 6
// combines that with the source.
TEST_F(TiltShift, QualityAndModePickThePassAndDownsampleCompositesWithPassSix)
{
    Effects::TiltShift* tilt = NewTiltShift();
    OrvixEngine::RenderTexture* source = NewTarget(1280, 720);
    OrvixEngine::RenderTexture* destination = NewTarget(1280, 720);
    // Starts as Point so that finding Bilinear at the end proves the effect changed the filter
    // itself.
    source->set_filterMode(OrvixEngine::FilterMode::Point);
    // Mode 7 shows that a mode other than 0 counts as 1: quality 1 gives 1 * 2 + 1 = pass 3, where
    // adding the raw mode would give 9.
    const struct
    {
        int quality;
        int mode;
        int downsample;
        const char* passes;
    } cases[] = {
        {2, 1, 0, "pass 5 1280x720"},
        {0, 0, 0, "pass 0 1280x720"},
        {1, 7, 0, "pass 3 1280x720"},
        {2, 0, 1, "pass 4 640x360, pass 6 1280x720"},
        {0, 1, 1, "pass 1 640x360, pass 6 1280x720"},
    };
    for (const auto& c : cases)
    {
        tilt->quality = c.quality;
        tilt->mode = c.mode;
        tilt->downsample = c.downsample;
        EXPECT_EQ(Passes(tilt, source, destination), c.passes)
            << c.quality << " " << c.mode << " " << c.downsample;
    }
    // The half-size target takes the source's format, no depth, and is
    // given back.
    const std::vector<BlitJournalEntry>& entries = Frame(tilt, source, destination);
    // The settings of the last case still hold (quality 0, mode 1, downsampled), so the four
    // entries are acquire, pass 1, pass 6, release.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].kind, BlitJournalEntry::kTempAcquired);
    EXPECT_EQ(entries[0].destinationFormat, static_cast<int>(source->get_format()));
    EXPECT_EQ(entries[0].depthBits, 0);
    EXPECT_EQ(entries[3].kind, BlitJournalEntry::kTempReleased);
    // The material still refers to the temporary after its release, which lets the instance ID
    // show that the composite read the very target that was acquired.
    EXPECT_EQ(NativeMaterial(tilt->tiltShiftMaterial)
                  ->GetTexture(GetPropertyNameID("_BlurredImage"))
                  ->GetInstanceID(),
              entries[0].destination);
    EXPECT_EQ(static_cast<::Texture*>(source->GetCachedPtr())->GetFilterMode(),
              static_cast<int>(OrvixEngine::FilterMode::Bilinear));
    // Only the lowest bit is tested, so other depth texture flags on the camera do not matter.
    EXPECT_EQ(static_cast<int>(EffectCamera()->get_depthTextureMode()) & 1, 1) << "needs depth";
}

TEST_F(TiltShift, ANegativeBlurLimitSendsZeroAndAQualityWithoutAPassCopies)
{
    Effects::TiltShift* tilt = NewTiltShift();
    ReferenceImage crate;
    OrvixEngine::RenderTexture* source = CrateTarget(32, 32, crate);
    ASSERT_NE(source, nullptr);
    OrvixEngine::RenderTexture* destination = NewTarget(32, 32);
    tilt->blurLimit = -3.0f;
    tilt->areaSize = 2.5f;
    // Called directly, not through the journal, because only the values left on the material
    // matter here. The limit of -3 must arrive as 0, while the area size passes through unchanged.
    tilt->OnRenderImage(source, destination);
    EXPECT_EQ(NativeMaterial(tilt->tiltShiftMaterial)->GetFloat(GetPropertyNameID("_BlurLimit")),
              0.0f);
    EXPECT_EQ(NativeMaterial(tilt->tiltShiftMaterial)->GetFloat(GetPropertyNameID("_AreaSize")),
              2.5f);
    // Back to a positive limit, so that the copies below are not checked with a blur of zero size.
    tilt->blurLimit = 5.0f;
    // Quality 3 names the composite pass, not a blur; 4 names no pass.
    for (const int quality : {3, 4})
        for (const int downsample : {0, 1})
        {
            tilt->quality = quality;
            tilt->downsample = downsample;
            // A fresh target each round, so a picture left by an earlier round cannot make the
            // comparison pass.
            OrvixEngine::RenderTexture* copied = NewTarget(32, 32);
            // The mode keeps its default, which must be 0 for this sum to hold: quality 3 gives
            // pass 6 and quality 4 gives pass 8.
            const std::string pass = "pass " + std::to_string(quality * 2);
            EXPECT_EQ(Passes(tilt, source, copied),
                      pass + (downsample == 0 ? " 32x32, copy" : " 16x16, copy"));
            // The expected picture is the full-size crate even when the pass before it drew at
            // 16x16, so the final copy has to come from the source and not from the half-size
            // target.
            const ImageComparison comparison = CompareImages(crate, ReadBack(copied), 3);
            EXPECT_TRUE(comparison.Within(kTolerance))
                << "quality " << quality << ": " << comparison.Describe();
        }
}

// Covers twelve combinations: three qualities, two modes, with and without downsampling. The
// expected frame is computed from the same crate that was uploaded as the source.
TEST_F(TiltShift, EachQualityAndModeBlursTheCrateAsTheLensBlur)
{
    Effects::TiltShift* tilt = NewTiltShift();
    ReferenceImage crate;
    OrvixEngine::RenderTexture* source = CrateTarget(96, 64, crate);
    ASSERT_NE(source, nullptr);
    tilt->areaSize = 0.6f;
    tilt->blurLimit = 4.0f;
    for (int quality = 0; quality <= 2; ++quality)
        for (const int mode : {0, 1})
            for (const int downsample : {0, 1})
            {
                tilt->quality = quality;
                tilt->mode = mode;
                tilt->downsample = downsample;
                OrvixEngine::RenderTexture* destination = NewTarget(96, 64);
                tilt->OnRenderImage(source, destination);
                // Qualities 0 to 2 with modes 0 and 1 give passes 0 to 5, for example quality 1
                // with mode 1 gives 3. The reference takes this number to choose the matching
                // blur.
                const int pass = quality * 2 + mode;
                ReferenceImage expected;
                if (downsample == 0)
                    expected = ReferenceImage::FromPass(96, 64,
                                                        [&](Uv uv) {
                                                            return TiltShiftBlurOf(crate, uv, pass,
                                                                                   tilt->areaSize,
                                                                                   tilt->blurLimit);
                                                        });
                else
                {
                    // Rounded to 8 bits before the composite reads it, because the real blur is
                    // stored in a render target first; keeping floats here would drift from the
                    // rendered frame.
                    const ReferenceImage half =
                        ReferenceImage::FromPass(48, 32,
                                                 [&](Uv uv) {
                                                     return TiltShiftBlurOf(crate, uv, pass,
                                                                            tilt->areaSize,
                                                                            tilt->blurLimit);
                                                 })
                            .Quantized8();
                    expected = ReferenceImage::FromPass(
                        96, 64,
                        [&](Uv uv)
                        { return TiltShiftCompositeOf(crate.Sample(uv), half.Sample(uv)); });
                }
                const ImageComparison comparison =
                    CompareImages(expected.Quantized8(), ReadBack(destination), 3);
                // The half-size blur is read back up bilinearly, with the
                // device's 8-bit filter weights: one step more.
                EXPECT_TRUE(comparison.Within(downsample == 0 ? kTolerance : 3.0f / 255.0f))
                    << "quality " << quality << " mode " << mode << " downsample " << downsample
                    << ": " << comparison.Describe();
            }
}

// With both strengths at zero the vignette stage is skipped and the aberration reads the source
// directly. Otherwise the vignette is drawn to a target first and the aberration reads that.
TEST_F(VignetteAndChromaticAberration, NoVignetteAndNoBlurRunOnlyTheAberrationOnTheClampedSource)
{
    Effects::VignetteAndChromaticAberration* vignette = NewVignette();
    vignette->intensity = 0.0f;
    vignette->edgeBlur = 0.0f;
    OrvixEngine::RenderTexture* source = NewTarget(64, 48);
    OrvixEngine::RenderTexture* destination = NewTarget(64, 48);
    // Starts as Repeat so that finding Clamp afterwards proves the effect set it.
    source->set_wrapMode(OrvixEngine::TextureWrapMode::Repeat);
    const std::vector<BlitJournalEntry>& entries = Frame(vignette, source, destination);
    // These are the raw entries, so a count of one also shows that no temporary was acquired.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].kind, BlitJournalEntry::kBlitMaterialPass);
    EXPECT_EQ(entries[0].pass, 1);
    EXPECT_EQ(entries[0].source, source->GetInstanceID());
    EXPECT_EQ(static_cast<::Texture*>(source->GetCachedPtr())->GetWrapMode(),
              static_cast<int>(OrvixEngine::TextureWrapMode::Clamp));
    // A NaN counts as 0.
    vignette->intensity = std::nanf("");
    vignette->mode = 1;
    EXPECT_EQ(Passes(vignette, source, destination), "pass 2 64x48");
    // Only the vignette: into a full-size target, then the aberration from it.
    vignette->intensity = 0.5f;
    // Mode 3 runs aberration pass 1, as mode 0 does in the last test; only mode 1 is seen to pick
    // pass 2. The edge blur is still 0, so no half-size passes appear.
    vignette->mode = 3;
    EXPECT_EQ(Passes(vignette, source, destination), "pass 0 64x48, pass 1 64x48");
}

TEST_F(VignetteAndChromaticAberration, EdgeBlurWorksAtHalfSizeWithFourBlursAndSendsTheOffsets)
{
    Effects::VignetteAndChromaticAberration* vignette = NewVignette();
    vignette->edgeBlur = 0.5f;
    // A falloff of zero is the edge case for the reciprocal checked below.
    vignette->aberrationFalloff = 0.0f;
    OrvixEngine::RenderTexture* source = NewTarget(1920, 1080);
    OrvixEngine::RenderTexture* destination = NewTarget(1920, 1080);
    EXPECT_EQ(Passes(vignette, source, destination),
              "pass 0 960x540, pass -1 960x540, pass -1 960x540, pass -1 960x540, pass -1 960x540, "
              "pass 0 1920x1080, pass 1 1920x1080");
    int acquired = 0;
    int released = 0;
    // Passes has dropped the temporaries from its string, so they are counted from the journal of
    // that same frame.
    for (const BlitJournalEntry& e : m_Journal.entries)
    {
        acquired += e.kind == BlitJournalEntry::kTempAcquired;
        released += e.kind == BlitJournalEntry::kTempReleased;
    }
    EXPECT_EQ(acquired, released) << "every temporary is given back";
    // The material keeps the offsets of the last blur only. Each round blurs along y and then x,
    // so what remains is the x step, with g at 0.
    const ColorRGBAf offsets =
        NativeMaterial(vignette->blurMaterial)->GetColor(GetPropertyNameID("_BlurOffsets"));
    // The step is spread / 512, divided by the aspect ratio along x so that it covers the same
    // distance on screen as along y: 0.75 / 512 = 0.001465, and over 1.7778 that is 0.000824.
    EXPECT_NEAR(offsets.r, 0.75f / 512.0f / (1920.0f / 1080.0f), 1e-7f);
    EXPECT_NEAR(offsets.r, 0.000824f, 1e-6f);
    EXPECT_EQ(offsets.g, 0.0f);
    Orvix::Material* aberration = NativeMaterial(vignette->aberrationMaterial);
    // 8.507059e37 is 2^126, the reciprocal of the smallest normal float, so a falloff of zero is
    // sent as a huge but finite number. Neighbouring floats are about 1e31 apart here, hence the
    // wide tolerance.
    EXPECT_NEAR(aberration->GetFloat(GetPropertyNameID("_AberrationFalloff")), 8.507059e37f, 1e32f);
    // The one spread setting is sent as a pair with opposite signs. This and the two aberration
    // strengths below are defaults the test has not touched.
    const ColorRGBAf spread = aberration->GetColor(GetPropertyNameID("_AberrationSpread"));
    EXPECT_EQ(spread.r, -2.5f);
    EXPECT_EQ(spread.g, 2.5f);
    EXPECT_EQ(aberration->GetFloat(GetPropertyNameID("_ChromaticAberration")), 0.2f);
    EXPECT_EQ(aberration->GetFloat(GetPropertyNameID("_SecondaryAberration")), 0.5f);
}

TEST_F(VignetteAndChromaticAberration, BothModesDrawTheReferenceVignetteAndAberrationOfTheCrate)
{
    Effects::VignetteAndChromaticAberration* vignette = NewVignette();
    ReferenceImage crate;
    OrvixEngine::RenderTexture* source = CrateTarget(128, 96, crate);
    ASSERT_NE(source, nullptr);
    vignette->edgeBlur = 0.8f;
    vignette->edgeBlurSpread = 1.5f;
    vignette->intensity = 0.6f;
    vignette->chromaticAberration = 3.0f;
    vignette->secondaryAberration = 2.0f;
    vignette->aberrationFalloff = 0.2f;
    // The half-size blur: a 2 x 2 mean, then twice seven taps along y and x.
    const float aspect = 128.0f / 96.0f;
    ReferenceImage half =
        ReferenceImage::FromPass(64, 48, [&](Uv uv) { return Box4(crate, uv); }).Quantized8();
    // The y blur comes first and feeds the x blur, matching the order of the effect. 0.001953125
    // is 1/512, so the step is 0.00293 along y and 0.0022 along x, which is about 0.14 texels
    // either way on the 64x48 image.
    for (int i = 0; i < 2; ++i)
    {
        const ReferenceImage across =
            ReferenceImage::FromPass(
                64, 48,
                [&](Uv uv) {
                    return Bin7(half, uv, {0.0f, vignette->edgeBlurSpread * 0.001953125f});
                })
                .Quantized8();
        half = ReferenceImage::FromPass(
                   64, 48,
                   [&](Uv uv) {
                       return Bin7(across, uv,
                                   {vignette->edgeBlurSpread * 0.001953125f / aspect, 0.0f});
                   })
                   .Quantized8();
    }
    // The vignette stage does not depend on the mode, so its result is computed once and shared by
    // both rounds below.
    const ReferenceImage color =
        ReferenceImage::FromPass(128, 96,
                                 [&](Uv uv)
                                 {
                                     return VignetteOf(crate.Sample(uv), half.Sample(uv), uv,
                                                       vignette->intensity, vignette->edgeBlur);
                                 })
            .Quantized8();
    for (const int mode : {0, 1})
    {
        vignette->mode = mode;
        OrvixEngine::RenderTexture* destination = NewTarget(128, 96);
        vignette->OnRenderImage(source, destination);
        const ReferenceImage expected =
            ReferenceImage::FromPass(
                128, 96,
                [&](Uv uv)
                {
                    // Mode 1 maps to aberration pass 2 and mode 0 to pass 1. The reference gets
                    // the falloff as set, not the reciprocal that is sent to the material.
                    return AberrationOf(color, uv, mode == 1 ? 2 : 1, vignette->chromaticAberration,
                                        vignette->secondaryAberration, vignette->aberrationSpread,
                                        vignette->aberrationFalloff);
                })
                .Quantized8();
        const ImageComparison comparison = CompareImages(expected, ReadBack(destination), 3);
        EXPECT_TRUE(comparison.Within(kTolerance))
            << "mode " << mode << ": " << comparison.Describe();
    }
}
