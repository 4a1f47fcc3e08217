// The older bloom with flares: its blur iterations raised to 1 and
// unbounded, flares only when switched on and in the order of their mode,
// and its frame with streaks and with ghosts against the same graph
// computed in C++ over the crate.
#include "Scripts/Game/ImageEffects/Bloom/Bloom.h"
#include "Scripts/Game/ImageEffects/Bloom/BloomAndFlares.h"

#include "Runtime/Camera/ImageFilters/BlitJournal.h"
#include "Scripts/OrvixEngine/Material.h"
#include "tests/Scripts/Game/ImageEffects/Support/EffectWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

using namespace EffectTests;
namespace Effects = Kelvandor::ImageEffects;

namespace
{
// Checks the effect at two levels. Passes renders a frame with the journal attached and names each
// material blit, which fixes the order of the graph; Reference recomputes the same graph on the
// CPU from the effect's own settings, which fixes the pixels. Reference must run after the frame
// it is compared with, because rendering can raise the stored blur iterations and the reference
// reads that field. The chain runs from the source through a half and a quarter size, bright pass,
// blur and optional flares, then back onto the source at full size.
class BloomAndFlares : public EffectWorld
{
protected:
    void SetUp() override { Start(64, 32); }
    void TearDown() override
    {
        SetBlitJournal(nullptr);
        EffectWorld::TearDown();
    }

    Effects::BloomAndFlares* NewBloom()
    {
        auto* bloom = AddEffect<Effects::BloomAndFlares>();
        if (bloom == nullptr)
            return nullptr;
        bloom->blendShader = EffectShader("ImageEffects/Bloom/Blend");
        bloom->flareShader = EffectShader("ImageEffects/Bloom/LensFlare");
        bloom->vignetteShader = EffectShader("ImageEffects/Bloom/Legacy/Vignette");
        bloom->separableBlurShader = EffectShader("ImageEffects/Common/SeparableBlur");
        bloom->addShader = EffectShader("ImageEffects/Bloom/Legacy/Add");
        bloom->streakShader = EffectShader("ImageEffects/Bloom/Legacy/Streaks");
        bloom->brightPassShader = EffectShader("ImageEffects/Bloom/Legacy/BrightPass");
        return bloom;
    }

    // One frame's material blits as "material:pass" words.
    std::string Passes(Effects::BloomAndFlares* bloom)
    {
        OrvixEngine::RenderTexture* source = NewTarget(64, 32);
        OrvixEngine::RenderTexture* destination = NewTarget(64, 32);
        m_Journal.entries.clear();
        SetBlitJournal(&m_Journal);
        bloom->OnRenderImage(source, destination);
        SetBlitJournal(nullptr);
        // Built after the frame and matched by instance id. All seven materials are dereferenced,
        // so the effect must have made each of them, even those the frame did not draw with.
        const struct
        {
            OrvixEngine::Material* material;
            const char* name;
        } names[] = {{bloom->blendMaterial, "blend"},       {bloom->flareMaterial, "flare"},
                     {bloom->vignetteMaterial, "vignette"}, {bloom->separableBlurMaterial, "blur"},
                     {bloom->addMaterial, "add"},           {bloom->streakMaterial, "streak"},
                     {bloom->brightPassMaterial, "bright"}};
        std::string words;
        for (const BlitJournalEntry& e : m_Journal.entries)
        {
            // Plain copies and the handling of temporaries are left out, so the words cover only
            // draws that use a material.
            if (e.kind != BlitJournalEntry::kBlitMaterialPass)
                continue;
            for (const auto& n : names)
                if (n.material->GetInstanceID() == e.material)
                    words += std::string(words.empty() ? "" : " ") + n.name + ":" +
                             std::to_string(e.pass);
        }
        return words;
    }

    // The graph in C++ (no HDR, no mask): 8-bit temporaries read
    // bilinearly.
    static ReferenceImage Reference(const Effects::BloomAndFlares& bloom,
                                    const ReferenceImage& source)
    {
        // All steps between the first halving and the final combine work at a quarter of the
        // source's size; a 128 x 128 source gives 32 x 32.
        const int w = source.Width() / 4;
        const int h = source.Height() / 4;
        // Rounds after each pass because the effect's temporaries hold 8 bits. Rounding only at
        // the end would let small differences build up over the chain.
        const auto pass = [&](const std::function<Rgba(Uv)>& f)
        { return ReferenceImage::FromPass(w, h, f).Quantized8(); };
        // Applies a function to the three colours and hands alpha on unchanged.
        const auto perChannel = [](Rgba c, const std::function<float(int, float)>& f) {
            return Rgba{f(0, c.r), f(1, c.g), f(2, c.b), c.a};
        };
        const ReferenceImage d = ReferenceImage::FromPass(source.Width() / 2, source.Height() / 2,
                                                          [&](Uv uv) { return Box4(source, uv); })
                                     .Quantized8();
        ReferenceImage q = pass([&](Uv uv) { return Box4(d, uv); });
        // Threshold pass shared by the bloom and the ghosts. The factor y stretches what lies
        // above t back to the range up to 1, so t must stay below 1. The weight moves from cutting
        // each channel by itself (0) to scaling the colour by its cut luminance (1). For t = 0.3,
        // a channel of 0.65 and l = 0.5, p is 0.5 and v * l is 0.325, so a weight of 0.5 gives
        // about 0.41.
        const auto bright = [&](const ReferenceImage& from, float t, float weight)
        {
            return pass(
                [&](Uv uv)
                {
                    const Rgba c = from.Sample(uv);
                    const float y = 1.0f / (1.0f - t);
                    const float l = std::max(Luminance(c) - t, 0.0f) * y;
                    return perChannel(c,
                                      [&](int, float v)
                                      {
                                          const float p = std::max(v - t, 0.0f) * y;
                                          return p + (v * l - p) * weight;
                                      });
                });
        };
        ReferenceImage s = bright(q, bloom.threshold, bloom.brightPassWeight);
        const float aspect =
            static_cast<float>(source.Width()) / static_cast<float>(source.Height());
        for (int i = 0; i < bloom.blurIterations; ++i)
        {
            // The radius grows by half the base spread with each iteration: for a spread of 16 it
            // is 16, then 24, then 32, each divided by 512 to become a texture offset.
            const float spread = (static_cast<float>(i) * 0.5f + 1.0f) * bloom.blurSpread;
            // The first iteration reads the bright pass; later ones go on from the previous
            // result.
            const ReferenceImage from = i == 0 ? s : q;
            const ReferenceImage t = pass(
                [&](Uv uv) {
                    return Bin7(from, uv, {0.0f, spread / 512.0f});
                });
            // Vertical first, then horizontal. Dividing by the aspect keeps the blur round in
            // pixels: on a 128 x 64 source the horizontal offset is half the vertical one in
            // texture units, which is the same distance.
            q = pass([&](Uv uv) { return Bin7(t, uv, {spread / aspect / 512.0f, 0.0f}); });
        }
        // Only modes 0 and 1 are modelled. Mode 2, which runs streaks and ghosts together, would
        // come out here as plain bloom, so it is checked by pass order alone.
        if (bloom.flaresEnabled && bloom.flareMode == 1)
        {
            const float ft = bloom.flareThreshold;
            s = pass(
                [&](Uv uv)
                {
                    // The streak threshold cuts each channel by itself, with no luminance term. It
                    // reads the blurred bloom, not the first bright pass.
                    return perChannel(q.Sample(uv), [&](int, float v)
                                      { return std::max(v - ft, 0.0f) / (1.0f - ft); });
                });
            // The first flare colour's alpha scales the streaks along with the intensity. The
            // ghosts further down use only the colours' red, green and blue.
            const float k = bloom.flareColorA.a * bloom.flareIntensity;
            const float tint[3] = {bloom.flareColorA.r * k, bloom.flareColorA.g * k,
                                   bloom.flareColorA.b * k};
            ReferenceImage t = pass(
                [&](Uv uv) {
                    return perChannel(s.Sample(uv), [&](int ch, float v) { return v * tint[ch]; });
                });
            const float dx = bloom.blurSpread / aspect / 512.0f;
            // Widens highlights sideways by keeping the brightest of seven samples for each
            // channel, so a streak gets longer without getting brighter. The samples run from half
            // the width on the left to half on the right: j = 3 gives 3 / 6 of dx * width.
            const auto stretch = [&](const ReferenceImage& from, float width)
            {
                return pass(
                    [&](Uv uv)
                    {
                        Rgba out = from.Sample(uv);
                        for (int j = -3; j <= 3; ++j)
                        {
                            const Rgba x = from.Sample({uv.u + j * dx * width / 6.0f, uv.v});
                            for (int ch = 0; ch < 3; ++ch)
                                out[ch] = std::max(out[ch], x[ch]);
                        }
                        return out;
                    });
            };
            // Three stretches at one, two and four times the width. The images swap roles each
            // time, and the last result ends up in s.
            s = stretch(t, bloom.flareStretchWidth);
            t = stretch(s, bloom.flareStretchWidth * 2.0f);
            s = stretch(t, bloom.flareStretchWidth * 4.0f);
            const float m = bloom.flareStretchWidth * 2.0f / aspect / 512.0f;
            // Both blurs of a round are horizontal, so the streaks are smoothed along their length
            // and not thickened. Each round leaves its result in s, which also holds the stretched
            // image if there are no rounds.
            for (int j = 0; j < bloom.flareBlurIterations; ++j)
            {
                t = pass([&](Uv uv) { return Bin7(s, uv, {m, 0.0f}); });
                s = pass([&](Uv uv) { return Bin7(t, uv, {m, 0.0f}); });
            }
            const ReferenceImage bloomOnly = q;
            // Streaks are added to the blurred bloom, and the sum takes its place for the final
            // combine.
            q = pass([&](Uv uv) { return bloomOnly.Sample(uv) + s.Sample(uv); });
        }
        else if (bloom.flaresEnabled && bloom.flareMode == 0)
        {
            // With a weight of 0 the bright pass is a plain cut per channel.
            const ReferenceImage t = bright(q, bloom.flareThreshold, 0.0f);
            s = pass(
                [&](Uv uv)
                {
                    const float dx = uv.u - 0.5f;
                    const float dy = uv.v - 0.5f;
                    // Darkens towards the corners: the factor is 1 in the centre, 0.5125 at the
                    // middle of an edge, where the squared distance is 0.25, and 0.025 in a
                    // corner, where it is 0.5.
                    const float fall = 1.0f - 0.975f * std::min(1.0f, 2.0f * (dx * dx + dy * dy));
                    return perChannel(t.Sample(uv), [&](int, float v) { return v * fall; });
                });
            const float colours[4][3] = {
                {bloom.flareColorA.r, bloom.flareColorA.g, bloom.flareColorA.b},
                {bloom.flareColorB.r, bloom.flareColorB.g, bloom.flareColorB.b},
                {bloom.flareColorC.r, bloom.flareColorC.g, bloom.flareColorC.b},
                {bloom.flareColorD.r, bloom.flareColorD.g, bloom.flareColorD.b}};
            // Each ghost reads the image scaled about its centre, and a negative scale also
            // mirrors it. For u = 0.75 the four read at 0.25, 0.375, 0.625 and 0.875.
            const float scales[4] = {-1.0f, -0.5f, 0.5f, 1.5f};
            const ReferenceImage bloomOnly = q;
            q = pass(
                [&](Uv uv)
                {
                    Rgba out = bloomOnly.Sample(uv);
                    for (int g = 0; g < 4; ++g)
                    {
                        const Rgba x = s.Sample(
                            {0.5f + (uv.u - 0.5f) * scales[g], 0.5f + (uv.v - 0.5f) * scales[g]});
                        // Tinted ghosts add up on top of the bloom, and alpha stays that of the
                        // bloom.
                        for (int ch = 0; ch < 3; ++ch)
                            out[ch] += colours[g][ch] * bloom.flareIntensity * x[ch];
                    }
                    return out;
                });
        }
        return ReferenceImage::FromPass(source.Width(), source.Height(),
                                        [&](Uv uv)
                                        {
                                            const Rgba c = q.Sample(uv);
                                            // The final combine is a plain sum at full size: the
                                            // source plus the bloom times the intensity, with the
                                            // source's alpha kept.
                                            Rgba out = source.Sample(uv);
                                            for (int ch = 0; ch < 3; ++ch)
                                                out[ch] += c[ch] * bloom.intensity;
                                            return out;
                                        });
    }

    BlitJournal m_Journal;
};
} // namespace

TEST_F(BloomAndFlares, BlurIterationsAreRaisedToOneAndOtherwiseUsedAsSet)
{
    Effects::BloomAndFlares* bloom = NewBloom();
    ASSERT_NE(bloom, nullptr);
    for (const auto& [set, stored] : {std::pair{0, 1}, std::pair{-2, 1}, std::pair{30, 30}})
    {
        bloom->blurIterations = set;
        const std::string passes = Passes(bloom);
        // Read after the frame, because rendering is what writes the raised value back to the
        // field.
        EXPECT_EQ(bloom->blurIterations, stored) << set;
        int blurs = 0;
        for (std::size_t at = passes.find("blur:-1"); at != std::string::npos;
             at = passes.find("blur:-1", at + 1))
            ++blurs;
        // Each iteration draws one vertical and one horizontal blur, so 30 iterations give 60.
        // Streaks would add blur passes of their own, so the count relies on the effect's starting
        // settings leaving them out.
        EXPECT_EQ(blurs, 2 * stored) << set;
    }
}

TEST_F(BloomAndFlares, FlaresRunOnlyWhenSwitchedOnAndInTheOrderOfTheirMode)
{
    Effects::BloomAndFlares* bloom = NewBloom();
    ASSERT_NE(bloom, nullptr);
    bloom->blurIterations = 1;
    bloom->flareBlurIterations = 1;
    bloom->flareIntensity = 1.0f;
    // The two halvings, the bright pass and one blur iteration, which begin the frame in every
    // case below.
    const std::string bloomPart = "blend:2 blend:2 bright:-1 blur:-1 blur:-1";
    // In the order Reference follows: threshold, tint, three stretches, then one round of two
    // blurs.
    const std::string streaks = " streak:2 streak:3 streak:1 streak:1 streak:1 blur:-1 blur:-1";
    const struct
    {
        bool enabled;
        int mode;
        // Streaks are built apart and need the add pass to join the bloom. Ghosts alone go without
        // it, and with both, the flare pass comes before the add.
        std::string passes;
    } cases[] = {
        {false, 1, bloomPart + " blend:1"},
        {true, 1, bloomPart + streaks + " add:-1 blend:1"},
        {true, 2, bloomPart + streaks + " vignette:-1 flare:-1 add:-1 blend:1"},
        {true, 0, bloomPart + " bright:-1 vignette:-1 flare:-1 blend:1"},
    };
    for (const auto& c : cases)
    {
        bloom->flaresEnabled = c.enabled;
        bloom->flareMode = c.mode;
        EXPECT_EQ(Passes(bloom), c.passes) << (c.enabled ? "on" : "off") << ", mode " << c.mode;
    }
}

TEST_F(BloomAndFlares, StreaksAndGhostsDrawTheReferenceBloomOfTheCrate)
{
    Effects::BloomAndFlares* bloom = NewBloom();
    ASSERT_NE(bloom, nullptr);
    ReferenceImage crate;
    OrvixEngine::RenderTexture* source = CrateTarget(128, 128, crate);
    ASSERT_NE(source, nullptr);
    bloom->threshold = 0.3f;
    bloom->intensity = 0.6f;
    // A spread of 16 gives a first offset of 16 / 512 = 1/32, exactly one texel of the 32 x 32
    // quarter image.
    bloom->blurSpread = 16.0f;
    bloom->flareThreshold = 0.1f;
    bloom->flareIntensity = 0.8f;
    bloom->flareBlurIterations = 1;
    bloom->flaresEnabled = true;
    for (const auto& [label, mode] : {std::pair{"streaks", 1}, std::pair{"ghosts", 0}})
    {
        bloom->flareMode = mode;
        OrvixEngine::RenderTexture* destination = NewTarget(128, 128);
        bloom->OnRenderImage(source, destination);
        // Takes its settings from the effect after the frame has been drawn, so values not set in
        // this test are the ones the frame used.
        const ImageComparison comparison =
            CompareImages(Reference(*bloom, crate).Quantized8(), ReadBack(destination));
        // Allows three 8-bit steps of difference.
        EXPECT_TRUE(comparison.Within(3.0f / 255.0f)) << label << ": " << comparison.Describe();
    }
}
