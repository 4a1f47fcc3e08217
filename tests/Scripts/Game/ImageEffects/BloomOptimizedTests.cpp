// The optimized bloom: its temporaries' size by resolution, the spread and
// passes it sends, the source left bilinear, its material freed on disable,
// and its frame against the same graph computed in C++ over the crate.
#include "Scripts/Game/ImageEffects/Bloom/BloomOptimized.h"

#include "Runtime/Camera/ImageFilters/BlitJournal.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Textures/Texture/Texture.h"
#include "Scripts/OrvixEngine/Material.h"
#include "tests/Scripts/Game/ImageEffects/SeparableBlurReference.h"
#include "tests/Scripts/Game/ImageEffects/Support/EffectWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace EffectTests;
namespace Effects = Kelvandor::ImageEffects;

namespace
{
// Each test adds the effect to a fresh EffectWorld through NewBloom and calls OnRenderImage by
// hand, so no camera has to render. Frame does this under the blit journal and turns what was
// recorded into a pass string and a list of temporaries. The image test calls the effect directly
// and compares the pixels read back with Reference, which reads the same public settings from the
// component. Settings therefore have to be in place before both the draw and the reference.
class BloomOptimized : public EffectWorld
{
protected:
    void SetUp() override { Start(64, 32); }
    void TearDown() override
    {
        // The registered journal is a member of this fixture, so it is taken off before the
        // fixture goes. Frame does the same on its normal way out; this covers a frame that was
        // left early.
        SetBlitJournal(nullptr);
        EffectWorld::TearDown();
    }

    Effects::BloomOptimized* NewBloom()
    {
        auto* bloom = AddEffect<Effects::BloomOptimized>();
        // A failed AddEffect comes back as null, which the tests stop on with ASSERT_NE.
        if (bloom != nullptr)
            bloom->bloomShader = EffectShader("ImageEffects/Bloom/Optimized");
        return bloom;
    }

    // The frame's material passes as words, and its temporaries' sizes.
    std::string Frame(Effects::BloomOptimized* bloom, OrvixEngine::RenderTexture* source,
                      OrvixEngine::RenderTexture* destination,
                      std::vector<BlitJournalEntry>* temporaries = nullptr)
    {
        // Entries of the previous frame would otherwise lead the pass string of this one.
        m_Journal.entries.clear();
        SetBlitJournal(&m_Journal);
        ScriptNullCheck(bloom)->OnRenderImage(source, destination);
        SetBlitJournal(nullptr);
        std::string passes;
        for (const BlitJournalEntry& e : m_Journal.entries)
        {
            // Plain blits are left out, so the words show material passes alone, in draw order
            // with single spaces between them.
            if (e.kind == BlitJournalEntry::kBlitMaterialPass)
                passes += (passes.empty() ? "" : " ") + std::to_string(e.pass);
            // Entries are appended, so the caller hands in an empty vector to get this frame's
            // temporaries alone.
            if (e.kind == BlitJournalEntry::kTempAcquired && temporaries != nullptr)
                temporaries->push_back(e);
        }
        return passes;
    }

    // Reads the value the last frame left on the engine-side material, so a frame has to run first
    // to make bloomMaterial. The vector's x, y, z and w come back as r, g, b and a.
    static Vector4f Parameter(Effects::BloomOptimized* bloom)
    {
        const ColorRGBAf value =
            static_cast<Orvix::Material*>(ScriptNullCheck(bloom->bloomMaterial)->GetCachedPtr())
                ->GetColor(GetPropertyNameID("_Parameter"));
        return Vector4f(value.r, value.g, value.b, value.a);
    }

    // The same graph in C++: the thresholded downsample, the separable
    // blurs, the composite; 8-bit temporaries read bilinearly.
    static ReferenceImage Reference(const Effects::BloomOptimized& bloom,
                                    const ReferenceImage& source)
    {
        // Resolution 0 works at a quarter of the size with half the spread; any other value works
        // at half the size with the full spread. A 128-wide source gives 32 or 64 texels.
        const float widthMod = bloom.resolution == 0 ? 0.5f : 1.0f;
        const int divider = bloom.resolution == 0 ? 4 : 2;
        const int w = source.Width() / divider;
        const int h = source.Height() / divider;
        ReferenceImage r =
            ReferenceImage::FromPass(w, h,
                                     [&](Uv uv)
                                     {
                                         Rgba c = Box4(source, uv);
                                         // The threshold comes off the box average, not off the
                                         // single samples: with 0.2, an average of 0.5 keeps 0.3
                                         // and one of 0.1 becomes 0.
                                         for (int ch = 0; ch < 3; ++ch)
                                             c[ch] = std::max(c[ch] - bloom.threshold, 0.0f);
                                         // Alpha is a single sample at the centre and skips both
                                         // the box and the threshold.
                                         c.a = source.Sample(uv).a;
                                         return c;
                                     })
                .Quantized8();
        // The image is already rounded to 8 bits here. A blurSize of 2.5 goes in as 1.25 at
        // resolution 0 and as 2.5 otherwise.
        r = SeparableBlurs(r, bloom.blurIterations, bloom.blurSize * widthMod, bloom.blurType != 0);
        // Sampling the small image at full-size coordinates does the enlarging. The result is not
        // rounded, so the caller quantizes it before comparing with an 8-bit target.
        return ReferenceImage::FromPass(source.Width(), source.Height(),
                                        [&](Uv uv)
                                        {
                                            const Rgba c = source.Sample(uv);
                                            const Rgba b = r.Sample(uv);
                                            return Rgba{c.r + b.r * bloom.intensity,
                                                        c.g + b.g * bloom.intensity,
                                                        c.b + b.b * bloom.intensity, c.a};
                                        });
    }

    BlitJournal m_Journal;
};
} // namespace

TEST_F(BloomOptimized, ResolutionPicksTheTemporariesSizeAndTheSpread)
{
    Effects::BloomOptimized* bloom = NewBloom();
    ASSERT_NE(bloom, nullptr);
    bloom->blurSize = 2.0f;
    OrvixEngine::RenderTexture* source = NewTarget(1024, 768);
    OrvixEngine::RenderTexture* destination = NewTarget(1024, 768);
    // A blurSize of 2 gives spreads of 1 and 2, and 1024 x 768 gives 256 x 192 and 512 x 384. The
    // row with 7 shows that a value other than 0 or 1 behaves like 1.
    const struct
    {
        int resolution;
        int width;
        int height;
        float spread;
    } cases[] = {{0, 256, 192, 1.0f}, {1, 512, 384, 2.0f}, {7, 512, 384, 2.0f}};
    for (const auto& c : cases)
    {
        bloom->resolution = c.resolution;
        std::vector<BlitJournalEntry> temporaries;
        // The thresholded downsample, one blur pair and the composite; the single pair comes from
        // the component's iteration count, which this test leaves alone.
        EXPECT_EQ(Frame(bloom, source, destination, &temporaries), "1 2 3 0") << c.resolution;
        // Without an entry the loop below would check nothing and still pass.
        ASSERT_FALSE(temporaries.empty());
        for (const BlitJournalEntry& t : temporaries)
        {
            EXPECT_EQ(t.destinationWidth, c.width) << c.resolution;
            EXPECT_EQ(t.destinationHeight, c.height) << c.resolution;
            EXPECT_EQ(t.depthBits, 0);
            EXPECT_EQ(t.destinationFormat, static_cast<int>(source->get_format()))
                << "the source's format";
        }
        // The order is spread, zero, threshold, intensity.
        EXPECT_EQ(Parameter(bloom), Vector4f(c.spread, 0.0f, bloom->threshold, bloom->intensity))
            << c.resolution;
    }
}

TEST_F(BloomOptimized, BlurTypesIterationsAndTheSourceLeftBilinear)
{
    Effects::BloomOptimized* bloom = NewBloom();
    ASSERT_NE(bloom, nullptr);
    OrvixEngine::RenderTexture* source = NewTarget(64, 32);
    OrvixEngine::RenderTexture* destination = NewTarget(64, 32);
    // Starting from Point makes the Bilinear found after the frames the effect's own doing.
    source->set_filterMode(OrvixEngine::FilterMode::Point);
    // Pass 1 opens and pass 0 closes the frame; each iteration between them adds "2 3" for blur
    // type 0 or "4 5" for type 1. Zero iterations leave "1 0".
    const struct
    {
        int blurType;
        int iterations;
        const char* passes;
    } cases[] = {
        {0, 2, "1 2 3 2 3 0"}, {1, 1, "1 4 5 0"}, {0, 0, "1 0"}, {1, 5, "1 4 5 4 5 4 5 4 5 4 5 0"}};
    for (const auto& c : cases)
    {
        bloom->blurType = c.blurType;
        bloom->blurIterations = c.iterations;
        EXPECT_EQ(Frame(bloom, source, destination), c.passes)
            << c.blurType << ", " << c.iterations;
    }
    EXPECT_EQ(static_cast<::Texture*>(source->GetCachedPtr())->GetFilterMode(),
              static_cast<int>(OrvixEngine::FilterMode::Bilinear));
    // The last row set 5, and neither the five pairs drawn nor the stored field shows a clamp.
    EXPECT_EQ(bloom->blurIterations, 5) << "the count is used as set";
}

TEST_F(BloomOptimized, DisablingFreesTheMaterialAndTheNextFrameMakesANewOne)
{
    Effects::BloomOptimized* bloom = NewBloom();
    ASSERT_NE(bloom, nullptr);
    OrvixEngine::RenderTexture* source = NewTarget(64, 32);
    OrvixEngine::RenderTexture* destination = NewTarget(64, 32);
    bloom->OnRenderImage(source, destination);
    // The pointer is kept past the disable, so the check below asks whether the object behind it
    // still lives, not whether the field was cleared.
    OrvixEngine::Material* first = bloom->bloomMaterial;
    ASSERT_TRUE(OrvixEngine::Object::op_Implicit(first));
    bloom->set_enabled(false);
    EXPECT_FALSE(OrvixEngine::Object::op_Implicit(first));
    bloom->set_enabled(true);
    bloom->OnRenderImage(source, destination);
    EXPECT_TRUE(OrvixEngine::Object::op_Implicit(bloom->bloomMaterial));
    // A new object is wanted here, not the freed one brought back.
    EXPECT_NE(bloom->bloomMaterial, first);
}

TEST_F(BloomOptimized, BothResolutionsAndBlurTypesDrawTheReferenceBloomOfTheCrate)
{
    Effects::BloomOptimized* bloom = NewBloom();
    ASSERT_NE(bloom, nullptr);
    ReferenceImage crate;
    OrvixEngine::RenderTexture* source = CrateTarget(128, 128, crate);
    ASSERT_NE(source, nullptr);
    bloom->threshold = 0.2f;
    bloom->intensity = 1.2f;
    bloom->blurSize = 2.5f;
    bloom->blurIterations = 2;
    for (const int resolution : {0, 1})
        for (const int blurType : {0, 1})
        {
            // The reference reads these same two fields, so both sides switch branch together.
            bloom->resolution = resolution;
            bloom->blurType = blurType;
            OrvixEngine::RenderTexture* destination = NewTarget(128, 128);
            bloom->OnRenderImage(source, destination);
            // The target holds 8 bits per channel, so the reference's last step is rounded too.
            // The tolerance is three such steps.
            const ImageComparison comparison =
                CompareImages(Reference(*bloom, crate).Quantized8(), ReadBack(destination));
            EXPECT_TRUE(comparison.Within(3.0f / 255.0f))
                << "resolution " << resolution << ", blur type " << blurType << ": "
                << comparison.Describe();
        }
}
