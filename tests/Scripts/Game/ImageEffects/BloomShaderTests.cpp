// The bloom's shader passes drawn on Mesa over crate-base.png, each against
// its reference computed in plain C++ within 2/255: the blend shader's
// composites, downsample, masks, copies and blended passes (drawn over a
// target already holding an image), the bright passes, the blur and streak
// passes, and the ghost flares.
#include "Scripts/OrvixEngine/Graphics.h"
#include "Scripts/OrvixEngine/Material.h"
#include "tests/Scripts/Game/ImageEffects/Support/EffectWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

using namespace EffectTests;
using OrvixEngine::Vector4;

namespace
{
constexpr int kBloomWidth = 64;
constexpr int kBloomHeight = 48;

Rgba PerChannel(Rgba c, const std::function<float(float)>& f)
{
    return Rgba{f(c.r), f(c.g), f(c.b), c.a};
}

// SetUp prepares two inputs of one size: the crate as the blit's source and a second picture for
// the material's other texture or the image under the target. ExpectPass draws one pass and checks
// it against a function of the coordinate and the colour already in the target. Tests set the
// material's properties before calling it, and those values stay on the material for the passes
// that follow.
class BloomShaders : public EffectWorld
{
protected:
    void SetUp() override
    {
        Start(kBloomWidth, kBloomHeight);
        // Without a device m_Source stays null and both images stay empty.
        if (!HasDevice())
            return;
        m_Source = CrateTarget(kBloomWidth, kBloomHeight, m_Image);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use m_Source
        // without checking it.
        ASSERT_NE(m_Source, nullptr);
        std::string error;
        ReferenceImage effect2d;
        ASSERT_TRUE(ReferenceImage::LoadPng(kEffect2dPng, effect2d, error)) << error;
        m_Second = ReferenceImage(kBloomWidth, kBloomHeight);
        for (int y = 0; y < kBloomHeight; ++y)
            for (int x = 0; x < kBloomWidth; ++x)
                m_Second.At(x, y) = effect2d.At(x * 5, y * 5);
    }

    // The pass drawn from the crate into a target holding `under` (an
    // opaque grey when none is given), against the reference.
    void ExpectPass(OrvixEngine::Material* material, int pass,
                    const std::function<Rgba(Uv, Rgba)>& reference, const std::string& label,
                    const ReferenceImage* under = nullptr)
    {
        // The target starts with known colours even for passes that should overwrite it, so a pass
        // that blends by mistake or draws nothing shows up.
        const ReferenceImage below = under != nullptr ? *under
                                                      : ReferenceImage(kBloomWidth, kBloomHeight,
                                                                       {0.25f, 0.5f, 0.75f, 1.0f});
        OrvixEngine::RenderTexture* target = TargetFromImage(below);
        OrvixEngine::Graphics::Blit(m_Source, target, material, pass);
        const ReferenceImage expected = ReferenceImage::FromPass(
            kBloomWidth, kBloomHeight,
            [&](Uv uv) { return reference(uv, below.Sample(uv, SampleFilter::kNearest)); });
        const ImageComparison comparison = CompareImages(expected.Quantized8(), ReadBack(target));
        // The console text goes into the message so that anything logged while drawing appears
        // beside the mismatch.
        EXPECT_TRUE(comparison.Within(kTolerance))
            << label << ": " << comparison.Describe() << m_Console.Text();
    }

    // The blit's source, as a pass sees it.
    Rgba C(Uv uv) const { return m_Image.Sample(uv); }
    // What a pass sees in the second texture.
    Rgba S(Uv uv) const { return m_Second.Sample(uv); }

    OrvixEngine::RenderTexture* m_Source = nullptr;
    ReferenceImage m_Image;
    ReferenceImage m_Second;
};
} // namespace

TEST_F(BloomShaders, BlendPassesCompositeDownsampleMaskCopyAddAndKeepTheBrightest)
{
    OrvixEngine::Material* material = NewMaterial(EffectShader("ImageEffects/Bloom/Blend"));
    const float k = 0.7f;
    ScriptNullCheck(material)->SetTexture(Str("_SecondImage"), TextureFromImage(m_Second));
    material->SetFloat(Str("_Intensity"), k);
    ExpectPass(
        material, 0,
        [&](Uv uv, Rgba)
        {
            const Rgba c = C(uv);
            const Rgba s = S(uv);
            Rgba out;
            // The clamp applies to the scaled bloom: a bloom of 1 over 0.5 gives 1 - 0.5 * 0.3 =
            // 0.85. Alpha comes from the second image.
            for (int ch = 0; ch < 3; ++ch)
                out[ch] = 1.0f - (1.0f - s[ch]) * (1.0f - std::clamp(c[ch] * k, 0.0f, 1.0f));
            out.a = s.a;
            return out;
        },
        "screen composite");
    ExpectPass(
        material, 1,
        [&](Uv uv, Rgba)
        {
            const Rgba s = S(uv);
            Rgba out = s + k * C(uv);
            // The sum covers alpha as well, so the second image's own is put back.
            out.a = s.a;
            return out;
        },
        "added composite");
    ExpectPass(
        material, 2, [&](Uv uv, Rgba) { return Box4(m_Image, uv); }, "downsample");
    ExpectPass(
        material, 3,
        [&](Uv uv, Rgba)
        {
            const Rgba c = C(uv);
            const Rgba s = S(uv);
            return Rgba{c.r * s.r, c.g * s.g, c.b * s.b, c.a * s.a};
        },
        "mask");
    // These four pass numbers all have to return the source unchanged.
    for (const int copy : {4, 5, 6, 8})
        ExpectPass(
            material, copy, [&](Uv uv, Rgba) { return C(uv); },
            "copy pass " + std::to_string(copy));
    // The masking is done by the blend, so the blit's source plays no part in the result. The mask
    // also lies under the target here, so it is multiplied by itself: 0.5 becomes 0.25.
    ExpectPass(
        material, 7,
        [&](Uv uv, Rgba d)
        {
            const Rgba s = S(uv);
            return Rgba{s.r * d.r, s.g * d.g, s.b * d.b, s.a * d.a};
        },
        "mask over the target", &m_Second);
    // Alpha is added along with the colours here, unlike in the added composite.
    ExpectPass(
        material, 9, [&](Uv uv, Rgba d) { return d + k * C(uv); }, "add onto the target",
        &m_Second);
    ExpectPass(
        material, 10,
        [&](Uv uv, Rgba d)
        {
            const Rgba c = C(uv);
            return Rgba{std::max(c.r, d.r), std::max(c.g, d.g), std::max(c.b, d.b),
                        std::max(c.a, d.a)};
        },
        "brightest of the two", &m_Second);
}

TEST_F(BloomShaders, BrightPassesKeepWhatPassesTheThreshold)
{
    OrvixEngine::Material* material = NewMaterial(EffectShader("ImageEffects/Bloom/BrightPass"));
    // The components differ so that the two passes can be told apart: a green of 0.5 leaves 0.2 in
    // pass 0, which takes x for all channels, and 0.05 in pass 1, which takes y. The fourth value
    // has no part in either result.
    ScriptNullCheck(material)->SetVector(Str("_Threshold"), Vector4{0.3f, 0.45f, 0.2f, 0.9f});
    ExpectPass(
        material, 0,
        [&](Uv uv, Rgba)
        { return PerChannel(C(uv), [](float v) { return std::max(v - 0.3f, 0.0f); }); },
        "one threshold");
    ExpectPass(
        material, 1,
        [&](Uv uv, Rgba)
        {
            const Rgba c = C(uv);
            return Rgba{std::max(c.r - 0.3f, 0.0f), std::max(c.g - 0.45f, 0.0f),
                        std::max(c.b - 0.2f, 0.0f), c.a};
        },
        "a threshold per channel");
}

TEST_F(BloomShaders, BlurAndFlarePassesStretchThresholdTintAndBlur)
{
    OrvixEngine::Material* material = NewMaterial(EffectShader("ImageEffects/Bloom/BlurAndFlares"));
    const Uv offsets{0.01f, 0.02f};
    const float stretch = 1.5f;
    ScriptNullCheck(material)->SetVector(Str("_Offsets"),
                                         Vector4{offsets.u, offsets.v, 0.0f, 0.0f});
    material->SetFloat(Str("_StretchWidth"), stretch);
    // For the streak threshold, x is what is taken off and y is a gain on the rest: 0.75 becomes
    // 0.5 * 1.8 = 0.9.
    material->SetVector(Str("_Threshold"), Vector4{0.25f, 1.8f, 0.0f, 0.0f});
    material->SetVector(Str("_TintColor"), Vector4{0.5f, 0.9f, 0.3f, 1.0f});
    material->SetFloat(Str("_Saturation"), 0.4f);
    ExpectPass(
        material, 0, [&](Uv uv, Rgba) { return C(uv); }, "copy");
    ExpectPass(
        material, 1,
        [&](Uv uv, Rgba)
        {
            Rgba out = C(uv);
            // The outermost taps lie half the offset times the stretch away, here 0.0075 across
            // and 0.015 up. The brightest of the seven wins per channel, and alpha stays that of
            // the centre.
            for (int j = -3; j <= 3; ++j)
            {
                const Rgba s = C(
                    {uv.u + j * offsets.u * stretch / 6.0f, uv.v + j * offsets.v * stretch / 6.0f});
                for (int ch = 0; ch < 3; ++ch)
                    out[ch] = std::max(out[ch], s[ch]);
            }
            return out;
        },
        "stretch");
    ExpectPass(
        material, 2,
        [&](Uv uv, Rgba)
        { return PerChannel(C(uv), [](float v) { return std::max(v - 0.25f, 0.0f) * 1.8f; }); },
        "streak threshold");
    ExpectPass(
        material, 3,
        [&](Uv uv, Rgba)
        {
            const Rgba c = C(uv);
            const float g = Luminance(c);
            const float tint[3] = {0.5f, 0.9f, 0.3f};
            Rgba out = c;
            // Saturation 0.4 keeps 40% of a channel's distance from the luminance: 1.0 against 0.5
            // becomes 0.7, and then the tint is applied.
            for (int ch = 0; ch < 3; ++ch)
                out[ch] = (g + (c[ch] - g) * 0.4f) * tint[ch];
            return out;
        },
        "desaturated tint");
    // The blur takes the offsets as they are; the stretch width still set on the material must not
    // affect it.
    ExpectPass(
        material, 4, [&](Uv uv, Rgba) { return Bin7(m_Image, uv, offsets); }, "binomial blur");
}

TEST_F(BloomShaders, LensFlareAddsFourTintedGhostsScaledAboutTheCentre)
{
    OrvixEngine::Material* material = NewMaterial(EffectShader("ImageEffects/Bloom/LensFlare"));
    // The four colours add up to at most 0.65 in a channel, which bounds what the ghosts can add.
    const float colours[4][3] = {
        {0.2f, 0.1f, 0.3f}, {0.1f, 0.25f, 0.05f}, {0.3f, 0.1f, 0.1f}, {0.05f, 0.1f, 0.2f}};
    const float scales[4] = {-1.0f, -0.5f, 0.5f, 1.5f};
    for (int i = 0; i < 4; ++i)
        ScriptNullCheck(material)->SetVector(
            Str(("_FlareColor" + std::to_string(i + 1)).c_str()),
            Vector4{colours[i][0], colours[i][1], colours[i][2], 1.0f});
    ExpectPass(
        material, 0,
        [&](Uv uv, Rgba d)
        {
            Rgba out = d;
            for (int i = 0; i < 4; ++i)
            {
                const Rgba g =
                    C({0.5f + (uv.u - 0.5f) * scales[i], 0.5f + (uv.v - 0.5f) * scales[i]});
                for (int ch = 0; ch < 3; ++ch)
                    out[ch] += colours[i][ch] * g[ch];
            }
            // The source's alpha is added once, from the unscaled coordinate, and not once per
            // ghost.
            out.a = d.a + C(uv).a;
            return out;
        },
        "ghosts added onto the target", &m_Second);
}
