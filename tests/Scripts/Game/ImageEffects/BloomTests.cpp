// The bloom's blit graph read from the blit journal: temporary sizes and
// formats, the clamp of its blur iterations, when flares run and in what
// order, the HDR decision and the final pass.
#include "Scripts/Game/ImageEffects/Bloom/Bloom.h"

#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/ImageFilters/BlitJournal.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Material.h"
#include "tests/Scripts/Game/ImageEffects/BloomReference.h"
#include "tests/Scripts/Game/ImageEffects/Support/EffectWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace EffectTests;
namespace Effects = Kelvandor::ImageEffects;

namespace
{
// Serves both as the format number expected in the journal and as the index into the device's
// table of supported formats.
constexpr int kHalfFloat = 2;
// The default format (7) as this device makes it.
constexpr int kDefaultColour = 0;

// The graph tests run single frames through Frame and read the journal, by Count for one pass or
// by Passes for the whole order. The image tests call OnRenderImage directly and compare the
// pixels with BloomReference. In both, the effect makes its materials and writes its clamped
// settings back during the frame, so checks that read them come after it.
class Bloom : public EffectWorld
{
protected:
    void SetUp() override { Start(64, 32); }
    void TearDown() override
    {
        // The journal is a member of this fixture, so it must not stay registered once the fixture
        // is gone.
        SetBlitJournal(nullptr);
        EffectWorld::TearDown();
    }

    // The effect draws with four shaders, and each has to be assigned before the first frame.
    Effects::Bloom* NewBloom()
    {
        auto* bloom = AddEffect<Effects::Bloom>();
        if (bloom == nullptr)
            return nullptr;
        bloom->blendShader = EffectShader("ImageEffects/Bloom/Blend");
        bloom->flareShader = EffectShader("ImageEffects/Bloom/LensFlare");
        bloom->blurAndFlaresShader = EffectShader("ImageEffects/Bloom/BlurAndFlares");
        bloom->brightPassShader = EffectShader("ImageEffects/Bloom/BrightPass");
        return bloom;
    }

    // One frame of the bloom from a source of that size and format.
    std::vector<BlitJournalEntry>
    Frame(Effects::Bloom* bloom, int width, int height,
          OrvixEngine::RenderTextureFormat format = OrvixEngine::RenderTextureFormat::ARGB32)
    {
        // Both targets are new on each call and kept in members, so a test can compare a recorded
        // destination with the last frame's.
        m_Source = NewTarget(width, height, format);
        m_Destination = NewTarget(width, height, format);
        m_Journal.entries.clear();
        SetBlitJournal(&m_Journal);
        ScriptNullCheck(bloom)->OnRenderImage(m_Source, m_Destination);
        SetBlitJournal(nullptr);
        // The caller gets a copy; m_Journal keeps the same entries until the next call clears
        // them.
        return m_Journal.entries;
    }

    static int Count(const std::vector<BlitJournalEntry>& entries, OrvixEngine::Material* material,
                     int pass)
    {
        int count = 0;
        // Materials are matched by instance ID, and the pass number must match too, since the
        // passes of different materials share numbers.
        for (const BlitJournalEntry& e : entries)
            count += e.kind == BlitJournalEntry::kBlitMaterialPass &&
                     e.material == material->GetInstanceID() && e.pass == pass;
        return count;
    }

    // The material blits of the entries, as "material:pass" words.
    static std::string Passes(const std::vector<BlitJournalEntry>& entries, Effects::Bloom* bloom)
    {
        // A space goes in front of each word, so expected strings begin with one.
        std::string words;
        for (const BlitJournalEntry& e : entries)
        {
            if (e.kind == BlitJournalEntry::kBlit)
            {
                // Blits without a material are kept here as "copy", so the string shows their
                // place in the order.
                words += " copy";
                continue;
            }
            if (e.kind != BlitJournalEntry::kBlitMaterialPass)
                continue;
            // The first three materials must exist by now, which holds because the frame whose
            // entries are passed in has already run. An ID that matches none of the three reads as
            // "bright".
            const InstanceID m = e.material;
            const char* name = m == bloom->blendMaterial->GetInstanceID()           ? "blend"
                               : m == bloom->flareMaterial->GetInstanceID()         ? "flare"
                               : m == bloom->blurAndFlaresMaterial->GetInstanceID() ? "blur"
                                                                                    : "bright";
            words += std::string(" ") + name + ":" + std::to_string(e.pass);
        }
        return words;
    }

    BlitJournal m_Journal;
    // The C++ side of the flare mask. It stays empty in tests that set no mask, where the
    // reference does not read it.
    ReferenceImage m_MaskImage;
    OrvixEngine::RenderTexture* m_Source = nullptr;
    OrvixEngine::RenderTexture* m_Destination = nullptr;
};
} // namespace

TEST_F(Bloom, ASixBySixSourceWorksOnOneByOneQuartersAndThreeByThreeHalves)
{
    Effects::Bloom* bloom = NewBloom();
    ASSERT_NE(bloom, nullptr);
    // Integer division gives 6 / 4 = 1 and 6 / 2 = 3, so the smallest temporaries are a single
    // texel.
    const std::vector<BlitJournalEntry> entries = Frame(bloom, 6, 6);
    int acquired = 0;
    int released = 0;
    int quarters = 0;
    int halves = 0;
    for (const BlitJournalEntry& e : entries)
    {
        if (e.kind == BlitJournalEntry::kTempReleased)
            ++released;
        if (e.kind != BlitJournalEntry::kTempAcquired)
            continue;
        ++acquired;
        EXPECT_EQ(e.depthBits, 0);
        EXPECT_EQ(e.destinationFormat, kDefaultColour);
        const bool quarter = e.destinationWidth == 1 && e.destinationHeight == 1;
        const bool half = e.destinationWidth == 3 && e.destinationHeight == 3;
        // A temporary of any other size fails here; the sums below count how many there were of
        // each.
        EXPECT_TRUE(quarter || half) << e.destinationWidth << " x " << e.destinationHeight;
        quarters += quarter;
        halves += half;
    }
    EXPECT_GT(quarters, 0);
    EXPECT_EQ(halves, 2) << "the downsample and the composite";
    // Equal totals rule out both a temporary that was kept and one released twice.
    EXPECT_EQ(acquired, released) << "every temporary goes back in the frame";
    // The composite ends the frame, into the destination.
    ASSERT_FALSE(entries.empty());
    // The last temporary is still read by the composite, so its release comes after the draw and
    // closes the journal.
    EXPECT_EQ(entries.back().kind, BlitJournalEntry::kTempReleased);
}

TEST_F(Bloom, BlurIterationsAreClampedToOneToTenAndStored)
{
    Effects::Bloom* bloom = NewBloom();
    ASSERT_NE(bloom, nullptr);
    // Zero and negative counts rise to 1, 25 drops to 10, and 4 inside the range stays.
    const struct
    {
        int set;
        int stored;
    } cases[] = {{0, 1}, {-3, 1}, {4, 4}, {25, 10}};
    for (const auto& c : cases)
    {
        bloom->blurIterations = c.set;
        const std::vector<BlitJournalEntry> entries = Frame(bloom, 64, 32);
        EXPECT_EQ(bloom->blurIterations, c.stored) << c.set;
        // Each iteration blurs twice, so 4 gives 8 passes and 25 gives 20. The flares use this
        // pass too, so the count holds only while they do not run.
        EXPECT_EQ(Count(entries, bloom->blurAndFlaresMaterial, 4), 2 * c.stored) << c.set;
        // Later iterations keep the brightest in the accumulation.
        EXPECT_EQ(Count(entries, bloom->blendMaterial, 10), c.stored - 1) << c.set;
    }
}

// One iteration keeps the strings short; the accumulation pass blend:10 would first appear with a
// second.
TEST_F(Bloom, TheQualitiesDownsampleAndCompositeAsTheirBranchesSay)
{
    Effects::Bloom* bloom = NewBloom();
    ASSERT_NE(bloom, nullptr);
    bloom->blurIterations = 1;
    bloom->quality = 1;
    // In order: two box downsamples and a copy, the threshold, the vertical and horizontal blur,
    // the first blur stored as the accumulation, that read back, the enlargement to half size and
    // the added composite.
    EXPECT_EQ(Passes(Frame(bloom, 64, 32), bloom),
              " blend:2 blend:2 blend:6 bright:1 blur:4 blur:4 copy blend:6 copy blend:1");
    bloom->quality = 0;
    bloom->compositePass = 0;
    // This quality halves with two copies, keeps no accumulation and composites from the quarter
    // size; the last pass number follows compositePass.
    EXPECT_EQ(Passes(Frame(bloom, 64, 32), bloom), " copy blend:6 bright:1 blur:4 blur:4 blend:0");
    // The cheap composite draws straight into the destination.
    InstanceID composited = kInstanceIDNone;
    // The journal still holds the second frame. Each material pass overwrites the value, which
    // leaves the destination of the last.
    for (const BlitJournalEntry& e : m_Journal.entries)
        if (e.kind == BlitJournalEntry::kBlitMaterialPass)
            composited = e.destination;
    EXPECT_EQ(composited, m_Destination->GetInstanceID());
}

TEST_F(Bloom, FlaresRunOnlyAboveTheEpsilonAndInTheOrderOfTheirMode)
{
    Effects::Bloom* bloom = NewBloom();
    ASSERT_NE(bloom, nullptr);
    // One iteration each for the bloom and the streaks, so every blur pair appears once in the
    // strings.
    bloom->blurIterations = 1;
    bloom->flareBlurIterations = 1;
    const std::string bloomPart = " blend:2 blend:2 blend:6 bright:1 blur:4 blur:4 copy blend:6";
    const std::string composite = " copy blend:1";
    // The streak threshold, the tint, three widening stretches and one pair of blurs.
    const std::string streaks = " blur:2 blur:3 blur:1 blur:1 blur:1 blur:4 blur:4";
    OrvixEngine::Texture2D* mask =
        TextureFromImage(ReferenceImage(4, 4, {1.0f, 0.5f, 0.25f, 1.0f}));
    // The flares' passes stand between the unchanged bloom part and the composite. A pass of -1 is
    // recorded for the ghosts' blit.
    const struct
    {
        float intensity;
        int mode;
        bool masked;
        std::string passes;
    } cases[] = {
        {0.0f, 1, false, bloomPart + composite},
        {1.0f, 1, false, bloomPart + streaks + " blend:9" + composite},
        // Both: the streaks, then the mask (a copy when there is none) and
        // the ghosts' colours, added onto the bloom.
        {1.0f, 2, false, bloomPart + streaks + " copy flare:-1 blend:9" + composite},
        {1.0f, 2, true, bloomPart + streaks + " blend:3 flare:-1 blend:9" + composite},
        // Ghosts: masked in place when there is a mask.
        {1.0f, 0, false, bloomPart + " bright:0 blur:4 blur:4 flare:-1" + composite},
        {1.0f, 0, true, bloomPart + " bright:0 blur:4 blur:4 blend:7 flare:-1" + composite},
    };
    for (const auto& c : cases)
    {
        bloom->flareIntensity = c.intensity;
        bloom->flareMode = c.mode;
        // Set on each row, so a mask from the row before does not carry over.
        bloom->flareMask = c.masked ? mask : nullptr;
        EXPECT_EQ(Passes(Frame(bloom, 64, 32), bloom), c.passes)
            << "intensity " << c.intensity << ", mode " << c.mode << (c.masked ? ", masked" : "");
    }
}

TEST_F(Bloom, TheHdrDecisionPicksTheTemporariesFormatAndTheFinalPass)
{
    Effects::Bloom* bloom = NewBloom();
    ASSERT_NE(bloom, nullptr);
    // With the screen composite chosen, a final pass of 1 can come only from the HDR decision.
    bloom->compositePass = 0;
    // The camera has HDR on for all rows, so the two automatic ones differ by the source's format
    // alone.
    static_cast<::Camera*>(ScriptNullCheck(EffectCamera())->GetCachedPtr())->SetHDR(true);
    const struct
    {
        const char* label;
        int hdrMode;
        OrvixEngine::RenderTextureFormat source;
        bool halfFloatTargets;
        int format;
        int finalPass;
    } cases[] = {
        {"automatic, 8-bit source", 0, OrvixEngine::RenderTextureFormat::ARGB32, true,
         kDefaultColour, 0},
        {"automatic, half-float source", 0, OrvixEngine::RenderTextureFormat::ARGBHalf, true,
         kHalfFloat, 1},
        {"on", 1, OrvixEngine::RenderTextureFormat::ARGB32, true, kHalfFloat, 1},
        {"on, no half-float targets", 1, OrvixEngine::RenderTextureFormat::ARGB32, false,
         kDefaultColour, 0},
        {"off", 2, OrvixEngine::RenderTextureFormat::ARGBHalf, true, kDefaultColour, 0},
    };
    for (const auto& c : cases)
    {
        bloom->hdrMode = c.hdrMode;
        // The device table is shared state, so it is changed for this one frame and set back
        // before the checks. Frame makes its targets while the change holds; the row without
        // half-float support uses an 8-bit source, so those targets do not need the format.
        GetDeviceCaps().renderTextureFormatSupported[kHalfFloat] = c.halfFloatTargets;
        const std::vector<BlitJournalEntry> entries = Frame(bloom, 64, 32, c.source);
        GetDeviceCaps().renderTextureFormatSupported[kHalfFloat] = true;
        // The field must agree with the format the temporaries really got, not with the mode that
        // was asked for.
        EXPECT_EQ(bloom->hdrActive, c.format == kHalfFloat) << c.label;
        for (const BlitJournalEntry& e : entries)
        {
            if (e.kind == BlitJournalEntry::kTempAcquired)
            {
                EXPECT_EQ(e.destinationFormat, c.format) << c.label;
            }
        }
        // Starts at a number no row expects and which also differs from the -1 recorded for some
        // blits, so a frame that never reaches the destination fails.
        int last = -2;
        for (const BlitJournalEntry& e : entries)
            if (e.kind == BlitJournalEntry::kBlitMaterialPass &&
                e.destination == m_Destination->GetInstanceID())
                last = e.pass;
        EXPECT_EQ(last, c.finalPass) << c.label;
    }
}

TEST_F(Bloom, EachQualityDrawsTheReferenceBloomOfTheCrate)
{
    Effects::Bloom* bloom = NewBloom();
    ASSERT_NE(bloom, nullptr);
    ReferenceImage crate;
    OrvixEngine::RenderTexture* source = CrateTarget(128, 128, crate);
    ASSERT_NE(source, nullptr);
    bloom->threshold = 0.3f;
    bloom->intensity = 0.8f;
    // Taps a texel and more apart on the 32 x 32 quarter, so the spread shows.
    bloom->blurSpread = 24.0f;
    // Quality 1 adds the box downsample, the accumulation and the half-size composite, so the two
    // values cover both branches of the reference.
    for (const int quality : {0, 1})
    {
        bloom->quality = quality;
        OrvixEngine::RenderTexture* destination = NewTarget(128, 128);
        bloom->OnRenderImage(source, destination);
        // Built after the frame, because it takes the iteration count the effect has clamped and
        // stored.
        const ReferenceImage expected =
            BloomReference(*bloom, crate, false, &m_MaskImage).Quantized8();
        const ImageComparison comparison = CompareImages(expected, ReadBack(destination));
        EXPECT_TRUE(comparison.Within(3.0f / 255.0f))
            << "quality " << quality << ": " << comparison.Describe();
        // The bloom shows: the frame is not the crate.
        EXPECT_FALSE(CompareImages(crate, ReadBack(destination)).Within(0.05f))
            << "quality " << quality;
    }
}

// With HDR the temporaries and the composite are half floats: a source
// holding values up to 4 keeps what passes 1, within 1% of the reference.
TEST_F(Bloom, AnHdrBloomKeepsValuesAboveOne)
{
    Effects::Bloom* bloom = NewBloom();
    ASSERT_NE(bloom, nullptr);
    ReferenceImage crate;
    // The target made here is not used; the call is for the crate's pixels.
    ASSERT_NE(CrateTarget(128, 128, crate), nullptr);
    ReferenceImage bright(128, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
        {
            const Rgba c = crate.At(x, y);
            // Red reaches 4, green 3 and blue 2, so with a threshold of 1 each channel keeps a
            // different share.
            bright.At(x, y) = Rgba{4.0f * c.r, 3.0f * c.g, 2.0f * c.b, 1.0f};
        }
    OrvixEngine::RenderTexture* source =
        TargetFromImage(bright, OrvixEngine::RenderTextureFormat::ARGBHalf);
    OrvixEngine::RenderTexture* destination =
        NewTarget(128, 128, OrvixEngine::RenderTextureFormat::ARGBHalf);
    // Set outright, so the outcome does not hang on the camera or on the automatic choice.
    bloom->hdrMode = Effects::BloomHdrMode::On;
    bloom->threshold = 1.0f;
    bloom->blurSpread = 24.0f;
    bloom->OnRenderImage(source, destination);
    // If the effect had fallen back to 8 bits, the comparison with the unrounded reference below
    // would mean nothing.
    ASSERT_TRUE(bloom->hdrActive);
    const ReferenceImage expected = BloomReference(*bloom, bright, true);
    const ReferenceImage drawn = ReadBack(destination);
    float brightest = 0.0f;
    float worst = 0.0f;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            for (int ch = 0; ch < 3; ++ch)
            {
                brightest = std::max(brightest, drawn.At(x, y)[ch]);
                const float e = expected.At(x, y)[ch];
                // The error is relative above 1 and absolute below it: an expected 3 may be off by
                // 0.03 and an expected 0.2 by 0.01. Dividing by the bare value would blow up in
                // dark texels.
                worst = std::max(worst, std::abs(drawn.At(x, y)[ch] - e) / std::max(e, 1.0f));
            }
    // Shows that the frame was not cut off at 1 on its way through the temporaries.
    EXPECT_GT(brightest, 1.5f);
    EXPECT_LE(worst, 0.01f);
}

TEST_F(Bloom, StreaksGhostsAndBothDrawTheReferenceFlares)
{
    Effects::Bloom* bloom = NewBloom();
    ASSERT_NE(bloom, nullptr);
    ReferenceImage crate;
    OrvixEngine::RenderTexture* source = CrateTarget(128, 128, crate);
    ASSERT_NE(source, nullptr);
    // A mask darker towards the top and right.
    m_MaskImage = ReferenceImage(8, 8);
    // At the far corner the mask is down to 1 - 7/8 = 0.125 in red and 0.3 in green, so a flipped
    // or swapped axis would change the picture.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            m_MaskImage.At(x, y) = Rgba{1.0f - x / 8.0f, 1.0f - y / 10.0f, 0.75f, 1.0f};
    // Rounded before both uses, so the texture and the reference start from the same values.
    m_MaskImage = m_MaskImage.Quantized8();
    OrvixEngine::Texture2D* mask = TextureFromImage(m_MaskImage);
    bloom->threshold = 0.3f;
    bloom->blurSpread = 24.0f;
    bloom->flareIntensity = 0.6f;
    bloom->flareThreshold = 0.1f;
    bloom->flareRotation = 0.4f;
    // On the 32-texel quarter the three stretches reach 2, 4 and 8 texels, long enough to show in
    // the comparison.
    bloom->flareStretchWidth = 8.0f;
    bloom->flareBlurIterations = 1;
    const struct
    {
        const char* label;
        int mode;
        bool masked;
    } cases[] = {
        {"streaks", 1, false}, {"ghosts with a mask", 0, true}, {"both with a mask", 2, true}};
    for (const auto& c : cases)
    {
        // Mode 1 runs without a mask because its streaks do not use one; the other two take their
        // ghosts through it.
        bloom->flareMode = c.mode;
        bloom->flareMask = c.masked ? mask : nullptr;
        OrvixEngine::RenderTexture* destination = NewTarget(128, 128);
        bloom->OnRenderImage(source, destination);
        // The mask image is passed for every row; the reference leaves it out when the component
        // has no mask set.
        const ReferenceImage expected =
            BloomReference(*bloom, crate, false, &m_MaskImage).Quantized8();
        const ImageComparison comparison = CompareImages(expected, ReadBack(destination));
        EXPECT_TRUE(comparison.Within(3.0f / 255.0f)) << c.label << ": " << comparison.Describe();
    }
}
