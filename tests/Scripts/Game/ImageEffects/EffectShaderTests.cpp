// Each effect shader pass drawn on Mesa over crate-base.png by a plain
// material blit, against the pass's reference computed in plain C++ from the
// same 8-bit input, within 2/255 per channel. The effect components' own
// tests build on these: a component test only has to show what it sends.
#include "Scripts/OrvixEngine/Graphics.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Matrix4x4.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "tests/Scripts/Game/ImageEffects/EffectReferences.h"
#include "tests/Scripts/Game/ImageEffects/Support/EffectWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

using namespace EffectTests;
using OrvixEngine::Vector4;

namespace
{
// Checks colour, displacement, blur and edge-detection shaders by drawing each one and computing
// the same picture on the CPU. The fixture keeps the source twice, as a render target for the GPU
// and as an image for the reference, and both sides have to start from the same pixels. A test
// sets a material's properties, then hands the pass number and a per-pixel function to the shared
// draw-and-compare helper. Tests that need a pre-filled target, a half-float target, a multi-tap
// draw or their own error count do the blit and the comparison themselves. Constants sent to the
// shader are repeated in the reference, so the two must be changed together.
constexpr int kWidth = 64;
// Width and height differ, so a formula that takes a texel step from the wrong axis gives another
// picture: 1/64 across, 1/48 up.
constexpr int kHeight = 48;

// SetUp has to run to its end before C() or ExpectPass() mean anything: m_Source feeds the shader,
// m_Image feeds the reference, and m_Overlay is the second input of the overlay and accumulation
// tests. Each test gets a new fixture object, so no image carries over.
class EffectShaders : public EffectWorld
{
protected:
    void SetUp() override
    {
        // Start comes before the device query and before any target is made. Without a device the
        // setup stops here, leaving m_Source null and both images empty.
        Start(kWidth, kHeight);
        if (!HasDevice())
            return;
        m_Source = CrateTarget(kWidth, kHeight, m_Image);
        ASSERT_NE(m_Source, nullptr);
        std::string error;
        ASSERT_TRUE(ReferenceImage::LoadPng(kEffect2dPng, m_Overlay, error)) << error;
    }

    // The pass drawn from the crate into a fresh target, compared with the
    // reference of every texel centre.
    void ExpectPass(OrvixEngine::Material* material, int pass,
                    const std::function<Rgba(Uv)>& reference, const std::string& label)
    {
        // Every call draws into a target of its own, so a loop over passes never compares against
        // what an earlier pass left. The reference is quantised before the comparison because the
        // drawn side has already been rounded to 8 bits; a reference left in floats would add up
        // to half a step of difference.
        OrvixEngine::RenderTexture* target = NewTarget(kWidth, kHeight);
        OrvixEngine::Graphics::Blit(m_Source, target, material, pass);
        const ReferenceImage drawn = ReadBack(target);
        const ImageComparison comparison =
            CompareImages(ReferenceImage::FromPass(kWidth, kHeight, reference).Quantized8(), drawn);
        EXPECT_TRUE(comparison.Within(kTolerance))
            << label << ": " << comparison.Describe() << m_Console.Text();
    }

    // The CPU counterpart of the shader's source lookup. It takes coordinates between texel
    // centres too, which the displacement references depend on.
    Rgba C(Uv uv) const { return m_Image.Sample(uv); }

    OrvixEngine::RenderTexture* m_Source = nullptr;
    ReferenceImage m_Image;
    ReferenceImage m_Overlay;
};
} // namespace

// White shows both halves of the rule: its weights add up to 1.351 in red, 1.203 in green and
// 0.937 in blue, so red and green are cut to 1 while blue stays below it.
TEST_F(EffectShaders, SepiaWeighsAndClampsEveryChannel)
{
    OrvixEngine::Material* material = NewMaterial(EffectShader("ImageEffects/Colour/Sepia"));
    ExpectPass(
        material, 0, [this](Uv uv) { return SepiaOf(C(uv)); }, "sepia");
}

TEST_F(EffectShaders, GrayscaleLooksUpTheRampAtLuminancePlusOffset)
{
    // A ramp of eight distinct colours, read bilinearly at v = 0.5.
    ReferenceImage ramp(8, 1);
    // Red rises and blue falls along the ramp, while green jumps about in the order 0, 3, 6, 1, 4,
    // 7, 2, 5 (over 7), so a slightly misplaced lookup changes the colour clearly. With the offset
    // of 0.2, a luminance of 0.5 reads u = 0.7, which is texel position 0.7 * 8 - 0.5 = 5.1: nine
    // parts of texel 5 and one part of texel 6.
    for (int x = 0; x < 8; ++x)
        ramp.At(x, 0) = Rgba{static_cast<float>(x) / 7.0f, static_cast<float>((x * 3) % 8) / 7.0f,
                             static_cast<float>(7 - x) / 7.0f, 1.0f};
    OrvixEngine::Material* material = NewMaterial(EffectShader("ImageEffects/Colour/Grayscale"));
    ScriptNullCheck(material)->SetTexture(Str("_RampTexture"), TextureFromImage(ramp));
    material->SetFloat(Str("_RampOffset"), 0.2f);
    ExpectPass(
        material, 0, [&](Uv uv) { return GrayscaleOf(C(uv), ramp, 0.2f); }, "grayscale");
}

// One material serves all five passes; only the pass index changes, and the same index picks the
// formula in OverlayOf, so the order of the shader's passes and of the switch cases must agree.
// Pass 4 falls to the default case, the one that also weighs by the overlay's alpha.
TEST_F(EffectShaders, OverlayBlendsEachModeByItsPass)
{
    OrvixEngine::Material* material = NewMaterial(EffectShader("ImageEffects/Colour/Overlay"));
    const float k = 0.7f;
    // A transform that flips and scales, so the overlay's coordinates show.
    const float t[4] = {0.5f, 0.25f, 0.0f, -1.0f};
    ScriptNullCheck(material)->SetTexture(Str("_OverlayTexture"), TextureFromImage(m_Overlay));
    // The reference applies the vector as two rows: u' = 0.5u + 0.25v and v' = -v. The middle of
    // the image, (0.5, 0.5), reads the overlay at (0.375, -0.5). As v' is negative for every
    // pixel, both sides must also treat coordinates outside 0..1 alike.
    material->SetVector(Str("_OverlayTransform"), Vector4{t[0], t[1], t[2], t[3]});
    material->SetFloat(Str("_Intensity"), k);
    for (int pass = 0; pass < 5; ++pass)
    {
        ExpectPass(
            material, pass,
            [&](Uv uv)
            {
                const Rgba o =
                    m_Overlay.Sample({uv.u * t[0] + uv.v * t[1], uv.u * t[2] + uv.v * t[3]});
                return OverlayOf(C(uv), o, k, pass);
            },
            "overlay pass " + std::to_string(pass));
    }
}

// Half-float targets filled from floats and read back through the device
// keep values past 1 and below 0 (an 8-bit read-back would clamp them), and
// a pass drawn into one keeps its sums past 1: the overlay's additive pass
// over a bright source.
TEST_F(EffectShaders, HalfFloatTargetsKeepValuesOutsideZeroToOne)
{
    // The ranges are picked to leave 0..1 on both sides: red runs from -0.5 to 3.25, green from 0
    // to 2.625, blue from 1 to about 1.34. All of them are multiples of 1/64 and so are exact in
    // half floats, which means the upload and the read-back alone should lose nothing.
    constexpr int kW = 16;
    constexpr int kH = 8;
    ReferenceImage bright(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            bright.At(x, y) =
                Rgba{static_cast<float>(x) * 0.25f - 0.5f, static_cast<float>(y) * 0.375f,
                     1.0f + static_cast<float>(x + y) / 64.0f, 1.0f};
    OrvixEngine::RenderTexture* source =
        TargetFromImage(bright, OrvixEngine::RenderTextureFormat::ARGBHalf);
    // Half floats step by 2^-9 between 2 and 4.
    const float halfTolerance = 1.0f / 256.0f;
    // The round trip is compared before anything is drawn, so a loss in the upload or the
    // read-back shows up apart from a loss in the blend.
    const ImageComparison kept = CompareImages(bright, ReadBack(source));
    EXPECT_TRUE(kept.Within(halfTolerance)) << kept.Describe() << m_Console.Text();

    OrvixEngine::Material* material = NewMaterial(EffectShader("ImageEffects/Colour/Overlay"));
    const float k = 0.7f;
    ScriptNullCheck(material)->SetTexture(Str("_OverlayTexture"), TextureFromImage(m_Overlay));
    material->SetVector(Str("_OverlayTransform"), Vector4{1.0f, 0.0f, 0.0f, 1.0f});
    material->SetFloat(Str("_Intensity"), k);
    OrvixEngine::RenderTexture* target =
        NewTarget(kW, kH, OrvixEngine::RenderTextureFormat::ARGBHalf);
    OrvixEngine::Graphics::Blit(source, target, material, 0);
    // No Quantized8 here, unlike the 8-bit tests: it would cut the very sums being checked. The
    // largest red is 3.25 + 0.7 = 3.95 at most, still under 4, so the half-float step the
    // tolerance is built on holds for the results as well.
    const ReferenceImage expected = ReferenceImage::FromPass(
        kW, kH, [&](Uv uv) { return OverlayOf(bright.Sample(uv), m_Overlay.Sample(uv), k, 0); });
    const ImageComparison added = CompareImages(expected, ReadBack(target));
    EXPECT_TRUE(added.Within(halfTolerance)) << added.Describe() << m_Console.Text();
}

// The result depends on what the target held before the draw, so this test cannot use ExpectPass,
// which always draws into a new target. The start image is quantised before the upload, so that
// the reference blends over the same values the GPU finds there.
TEST_F(EffectShaders, AccumulationBlendsTheNewFrameOverTheTargetByWeight)
{
    OrvixEngine::Material* material = NewMaterial(EffectShader("ImageEffects/Colour/Accumulation"));
    ScriptNullCheck(material)->SetFloat(Str("_AccumulationWeight"), 0.3f);
    // The target starts as the overlay image, alpha 0.5 everywhere.
    ReferenceImage start = ReferenceImage::FromPass(kWidth, kHeight,
                                                    [this](Uv uv)
                                                    {
                                                        Rgba o = m_Overlay.Sample(uv);
                                                        // An alpha of 0.5 is distinct from the 0.3 weight,
                                                        // which the reference passes in as the new frame's
                                                        // alpha.
                                                        o.a = 0.5f;
                                                        return o;
                                                    })
                               .Quantized8();
    OrvixEngine::RenderTexture* target = TargetFromImage(start);
    OrvixEngine::Graphics::Blit(m_Source, target, material, 0);
    const ReferenceImage expected =
        ReferenceImage::FromPass(kWidth, kHeight,
                                 [&](Uv uv)
                                 {
                                     Rgba c = C(uv);
                                     c.a = 0.3f;
                                     // The old target is read with the nearest filter because
                                     // blending works on the stored pixel itself, with no
                                     // filtering between neighbours.
                                     return BlendSrcAlphaRgbOnly(
                                         c, start.Sample(uv, SampleFilter::kNearest));
                                 })
            .Quantized8();
    const ImageComparison comparison = CompareImages(expected, ReadBack(target));
    EXPECT_TRUE(comparison.Within(kTolerance)) << comparison.Describe() << m_Console.Text();
}

TEST_F(EffectShaders, DisplacementsSampleWhereTheirFormulasSay)
{
    OrvixEngine::Material* fisheye = NewMaterial(EffectShader("ImageEffects/Displacement/Fisheye"));
    const float e[2] = {0.12f, -0.08f};
    // The two amounts have opposite signs, so a swapped axis or a lost sign shows. At the middle
    // of the right edge, (1, 0.5), px is 1 and py is 0, so the lookup moves inwards to u = 0.88;
    // at the middle of the top, (0.5, 1), it moves outwards to v = 1.08. The centre and the four
    // corners do not move.
    ScriptNullCheck(fisheye)->SetVector(Str("_EffectAmount"), Vector4{e[0], e[1], e[0], e[1]});
    ExpectPass(
        fisheye, 0,
        [&](Uv uv)
        {
            const float px = 2.0f * uv.u - 1.0f;
            const float py = 2.0f * uv.v - 1.0f;
            return C({uv.u - e[0] * px * (1.0f - py * py), uv.v - e[1] * py * (1.0f - px * px)});
        },
        "fisheye");

    // The first two values are the centre, the last two the radii along u and v. Twirl and vortex
    // share them, so both act inside the same ellipse.
    const float centre[4] = {0.4f, 0.6f, 0.3f, 0.25f};
    const float degrees = 50.0f;
    const float radians = degrees * 3.14159265358979f / 180.0f;
    OrvixEngine::Material* twirl = NewMaterial(EffectShader("ImageEffects/Displacement/Twirl"));
    ScriptNullCheck(twirl)->SetVector(Str("_CenterRadius"),
                                      Vector4{centre[0], centre[1], centre[2], centre[3]});
    // No translation and unit scale leave a pure turn about z. Euler takes degrees while the
    // reference's sine and cosine take radians, hence the two forms of the same angle.
    twirl->SetMatrix(
        Str("_RotationMatrix"),
        OrvixEngine::Matrix4x4::TRS(OrvixEngine::Vector3{0, 0, 0},
                                    OrvixEngine::Quaternion::Euler(0.0f, 0.0f, degrees),
                                    OrvixEngine::Vector3{1, 1, 1}));
    // Returns the distance in units of the ellipse, 0 at the centre and 1 on its rim, and fills ox
    // and oy on the way. Callers must therefore finish this call before they read the offsets. For
    // uv (0.55, 0.6) the offset is (0.15, 0) and the result 0.5.
    const auto offsetAndRadius = [&](Uv uv, float& ox, float& oy)
    {
        ox = uv.u - centre[0];
        oy = uv.v - centre[1];
        return std::sqrt((ox / centre[2]) * (ox / centre[2]) + (oy / centre[3]) * (oy / centre[3]));
    };
    ExpectPass(
        twirl, 0,
        [&](Uv uv)
        {
            float ox = 0.0f;
            float oy = 0.0f;
            const float r = std::min(offsetAndRadius(uv, ox, oy), 1.0f);
            const float rx = std::cos(radians) * ox - std::sin(radians) * oy;
            const float ry = std::sin(radians) * ox + std::cos(radians) * oy;
            // This mixes positions, not angles: the centre gets the full turn, half way out the
            // lookup lies midway between the turned and the unturned offset, and from the rim
            // outwards r is held at 1, which gives back the plain uv.
            return C({centre[0] + rx + (ox - rx) * r, centre[1] + ry + (oy - ry) * r});
        },
        "twirl");

    OrvixEngine::Material* vortex = NewMaterial(EffectShader("ImageEffects/Displacement/Vortex"));
    ScriptNullCheck(vortex)->SetVector(Str("_CenterRadius"),
                                       Vector4{centre[0], centre[1], centre[2], centre[3]});
    vortex->SetFloat(Str("_Angle"), -radians);
    ExpectPass(
        vortex, 0,
        [&](Uv uv)
        {
            float ox = 0.0f;
            float oy = 0.0f;
            const float fade = 1.0f - std::min(offsetAndRadius(uv, ox, oy), 1.0f);
            // Here the angle itself fades, with the square of the distance to the rim. Half way
            // out, fade is 0.5 and the angle a quarter of the full one, -12.5 degrees; beyond the
            // rim it is 0. The sign matches the negative _Angle sent above.
            const float a = -radians * fade * fade;
            return C({centre[0] + std::cos(a) * ox - std::sin(a) * oy,
                      centre[1] + std::sin(a) * ox + std::cos(a) * oy});
        },
        "vortex");
}

TEST_F(EffectShaders, SeparableBlurTakesSevenBinomialTapsAlongItsOffsets)
{
    OrvixEngine::Material* material =
        NewMaterial(EffectShader("ImageEffects/Common/SeparableBlur"));
    // One step runs along each axis, with different lengths: three rows up (3/48) and two columns
    // across (2/64). The material is reused, so the offsets have to be set again before each draw.
    const Uv steps[] = {{0.0f, 3.0f / kHeight}, {2.0f / kWidth, 0.0f}};
    for (const Uv d : steps)
    {
        ScriptNullCheck(material)->SetVector(Str("_BlurOffsets"), Vector4{d.u, d.v, 0.0f, 0.0f});
        ExpectPass(
            material, 0, [&](Uv uv) { return Bin7(m_Image, uv, d); },
            "blur along " + std::to_string(d.u) + "," + std::to_string(d.v));
    }
}

TEST_F(EffectShaders, FourTapMeanAveragesTheMultiTapCoordinates)
{
    OrvixEngine::Material* material = NewMaterial(EffectShader("ImageEffects/Common/FourTapMean"));
    // The array's length must match the loop below, which writes through AtUnchecked. The offsets
    // are in texels, so the reference divides them by the width and the height: the first tap,
    // (-1, -1), reads one column to the left and one row down.
    auto* taps = ScriptArrayNew<OrvixEngine::Vector2>(4);
    const float offsets[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    for (int i = 0; i < 4; ++i)
        taps->AtUnchecked(i) = OrvixEngine::Vector2{offsets[i][0], offsets[i][1]};
    OrvixEngine::RenderTexture* target = NewTarget(kWidth, kHeight);
    OrvixEngine::Graphics::BlitMultiTap(m_Source, target, material, taps);
    const ReferenceImage expected =
        ReferenceImage::FromPass(
            kWidth, kHeight,
            [&](Uv uv)
            {
                Rgba sum;
                for (const auto& o : offsets)
                    sum = sum + C({uv.u + o[0] / kWidth, uv.v + o[1] / kHeight});
                return 0.25f * sum;
            })
            .Quantized8();
    const ImageComparison comparison = CompareImages(expected, ReadBack(target));
    EXPECT_TRUE(comparison.Within(kTolerance)) << comparison.Describe() << m_Console.Text();
}

// On a straight luminance step of height s the Sobel sums give 4s, so with a threshold of 0.25 a
// step of 0.1 (gradient 0.4) is marked and one of 0.05 (gradient 0.2) is not. Marked pixels turn
// black; the others move 30% of the way to the background colour.
TEST_F(EffectShaders, EdgeDetectionPassFourMarksLuminanceSobelAboveTheThreshold)
{
    OrvixEngine::Material* material = NewMaterial(EffectShader("ImageEffects/Edges/EdgeDetection"));
    const float threshold = 0.25f;
    const float fade = 0.3f;
    const Rgba background{0.9f, 0.8f, 0.1f, 1.0f};
    ScriptNullCheck(material)->SetFloat(Str("_EdgeParamA"), threshold);
    material->SetFloat(Str("_EdgeParamB"), 1.0f);
    material->SetFloat(Str("_EdgeParamD"), fade);
    material->SetColor(Str("_EdgeColor"),
                       OrvixEngine::Color{background.r, background.g, background.b, background.a});
    const ReferenceImage expected =
        ReferenceImage::FromPass(
            kWidth, kHeight,
            [&](Uv uv)
            {
                const auto l = [&](int dx, int dy)
                {
                    return Luminance(C({uv.u + static_cast<float>(dx) / kWidth,
                                        uv.v + static_cast<float>(dy) / kHeight}));
                };
                const float gx =
                    (l(1, 1) + 2 * l(1, 0) + l(1, -1)) - (l(-1, 1) + 2 * l(-1, 0) + l(-1, -1));
                const float gy =
                    (l(-1, 1) + 2 * l(0, 1) + l(1, 1)) - (l(-1, -1) + 2 * l(0, -1) + l(1, -1));
                const float e = std::sqrt(gx * gx + gy * gy) >= threshold ? 1.0f : 0.0f;
                const Rgba c = C(uv);
                Rgba out = (1.0f - e) * Lerp(c, background, fade);
                out.a = c.a;
                return out;
            })
            .Quantized8();
    OrvixEngine::RenderTexture* target = NewTarget(kWidth, kHeight);
    OrvixEngine::Graphics::Blit(m_Source, target, material, 4);
    const ReferenceImage drawn = ReadBack(target);
    // A threshold test flips where the gradient sits on the threshold: allow
    // a handful of such pixels, never a wrong image.
    int wrong = 0;
    // Counts pixels rather than channels: the break leaves the channel loop at the first mismatch.
    // The limit is an integer division, 3072 / 200 = 15 pixels.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int ch = 0; ch < 3; ++ch)
                if (std::fabs(expected.At(x, y)[ch] - drawn.At(x, y)[ch]) > kTolerance)
                {
                    ++wrong;
                    break;
                }
    EXPECT_LE(wrong, kWidth * kHeight / 200)
        << CompareImages(expected, drawn, 3).Describe() << m_Console.Text();
}

TEST_F(EffectShaders, EdgeDetectionDepthPassesFollowTheSobelAndRobertsOfLinearDepth)
{
    // A synthetic depth image: a ramp with two boxes nearer the camera,
    // stored 8-bit so the reference reads the very values the GPU does.
    ReferenceImage depth =
        ReferenceImage::FromPass(kWidth, kHeight,
                                 [](Uv uv)
                                 {
                                     float z = 0.6f + 0.3f * uv.v;
                                     if (uv.u > 0.2f && uv.u < 0.45f && uv.v > 0.3f && uv.v < 0.7f)
                                         z = 0.25f;
                                     if (uv.u > 0.6f && uv.u < 0.85f && uv.v > 0.15f && uv.v < 0.5f)
                                         z = 0.4f + 0.2f * uv.u;
                                     return Rgba{z, z, z, 1.0f};
                                 })
            .Quantized8();
    float zBuffer[4];
    ZBufferParamsFor(0.3f, 30.0f, zBuffer);
    OrvixEngine::Material* material = NewMaterial(EffectShader("ImageEffects/Edges/EdgeDetection"));
    // The near and far planes must be the ones given to ZBufferParamsFor above. The shader and
    // Lin01 each turn stored depth into linear depth, and different planes would give different
    // gradients for the same image.
    SetSyntheticDepth(material, depth, 0.3f, 30.0f);
    const float sensitivity = 0.8f;
    const float fade = 0.25f;
    const Rgba background{0.2f, 0.9f, 0.4f, 1.0f};
    material->SetVector(Str("_EdgeWeights"), Vector4{1.0f, sensitivity, 1.0f, sensitivity});
    material->SetFloat(Str("_EdgeParamB"), 1.0f);
    material->SetFloat(Str("_EdgeParamC"), 1.0f);
    material->SetFloat(Str("_EdgeParamD"), fade);
    material->SetColor(Str("_EdgeColor"),
                       OrvixEngine::Color{background.r, background.g, background.b, background.a});
    for (const int pass : {2, 3})
    {
        ExpectPass(
            material, pass,
            [&](Uv uv)
            {
                const auto d = [&](int dx, int dy)
                {
                    const Uv at{uv.u + static_cast<float>(dx) / kWidth,
                                uv.v + static_cast<float>(dy) / kHeight};
                    // Nearest sampling keeps a box's depth apart from the ramp behind it; a
                    // filtered lookup would invent depths lying on neither surface.
                    return Lin01(depth.Sample(at, SampleFilter::kNearest).r, zBuffer);
                };
                float g = 0.0f;
                if (pass == 2)
                {
                    const float gx =
                        (d(1, 1) + 2 * d(1, 0) + d(1, -1)) - (d(-1, 1) + 2 * d(-1, 0) + d(-1, -1));
                    const float gy =
                        (d(-1, 1) + 2 * d(0, 1) + d(1, 1)) - (d(-1, -1) + 2 * d(0, -1) + d(1, -1));
                    g = std::sqrt(gx * gx + gy * gy);
                }
                else
                {
                    // Roberts takes the two diagonals of the 2 x 2 block that starts at the pixel.
                    // A straight depth step s gives about 1.41s here against 4s from the Sobel
                    // branch, so pass 3 marks the same step more weakly.
                    const float gx = d(0, 0) - d(1, 1);
                    const float gy = d(1, 0) - d(0, 1);
                    g = std::sqrt(gx * gx + gy * gy);
                }
                // The factors come to 40, so a gradient of 0.025 already gives a full edge and
                // 0.01 gives 0.4. The mark grows steadily instead of flipping at a threshold,
                // which is why these passes can be held to the per-pixel tolerance.
                const float e = std::clamp(g * 1.0f * sensitivity * 50.0f, 0.0f, 1.0f);
                const Rgba c = C(uv);
                Rgba out = (1.0f - e) * Lerp(c, background, fade);
                out.a = c.a;
                return out;
            },
            "edge pass " + std::to_string(pass));
    }
}

TEST_F(EffectShaders, EdgeDetectionDepthNormalsPassesMarkTheSilhouetteRingOnly)
{
    // A box in the depth-normals encoding (normal in rg, 0..1 depth in ba)
    // over a farther background facing elsewhere.
    const auto inBox = [](int x, int y) { return x >= 20 && x < 44 && y >= 12 && y < 36; };
    ReferenceImage normals(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            normals.At(x, y) =
                inBox(x, y) ? Rgba{0.7f, 0.4f, 0.3f, 0.0f} : Rgba{0.5f, 0.5f, 0.9f, 0.0f};
    normals = normals.Quantized8();
    OrvixEngine::Material* material = NewMaterial(EffectShader("ImageEffects/Edges/EdgeDetection"));
    // Point filtering matters because the texels are encoded values: a blend of two of them would
    // decode to a normal and a depth found on neither side of the outline.
    ScriptNullCheck(material)->SetTexture(
        Str("_CameraDepthNormalsTexture"),
        TextureFromImage(normals, OrvixEngine::FilterMode::Point));
    material->SetVector(Str("_EdgeWeights"), Vector4{1.0f, 1.0f, 1.0f, 1.0f});
    material->SetFloat(Str("_EdgeParamB"), 1.0f);
    material->SetFloat(Str("_EdgeParamD"), 0.0f);
    const auto depthOf = [](Rgba n) { return n.b + n.a / 255.0f; };
    // Either test alone finds this outline. Box and background differ by 0.2 + 0.1 = 0.3 in the
    // normal, against a limit of 0.1, and by 0.6 in depth, against 0.081 at most. The depth limit
    // scales with the centre's depth, so far surfaces may differ by more before they count.
    const auto differs = [&](Rgba a, Rgba b, float centreDepth)
    {
        const bool normal = (std::fabs(a.r - b.r) + std::fabs(a.g - b.g)) > 0.1f;
        const bool depth = std::fabs(depthOf(a) - depthOf(b)) > 0.09f * centreDepth;
        return normal || depth;
    };
    for (const int pass : {0, 1})
    {
        const auto at = [&](int x, int y)
        { return normals.At(std::clamp(x, 0, kWidth - 1), std::clamp(y, 0, kHeight - 1)); };
        const auto edgeAt = [&](int x, int y)
        {
            const float centre = depthOf(at(x, y));
            // Pass 0 compares opposite corners of the 3 x 3 neighbourhood and so marks texels on
            // both sides of the outline. Pass 1 compares the diagonals of one 2 x 2 block, which
            // gives a line one texel wide.
            if (pass == 0)
                return differs(at(x + 1, y + 1), at(x - 1, y - 1), centre) ||
                       differs(at(x - 1, y + 1), at(x + 1, y - 1), centre);
            return differs(at(x, y), at(x + 1, y + 1), centre) ||
                   differs(at(x + 1, y), at(x, y + 1), centre);
        };
        OrvixEngine::RenderTexture* target = NewTarget(kWidth, kHeight);
        OrvixEngine::Graphics::Blit(m_Source, target, material, pass);
        const ReferenceImage drawn = ReadBack(target);
        int ring = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                const bool edge = edgeAt(x, y);
                ring += edge;
                // Faces and background away from the silhouette stay unmarked.
                bool nearSilhouette = false;
                // A texel is near the silhouette if one of its eight neighbours lies on the other
                // side of the box's border. Edges may appear only there, though not every such
                // texel has to be one.
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        nearSilhouette |= inBox(x + dx, y + dy) != inBox(x, y);
                EXPECT_TRUE(nearSilhouette || !edge) << x << "," << y;
                const Rgba c = m_Image.At(x, y);
                for (int ch = 0; ch < 3; ++ch)
                    EXPECT_NEAR(drawn.At(x, y)[ch], edge ? 0.0f : c[ch], kTolerance)
                        << "pass " << pass << " at " << x << "," << y;
            }
        // At least one texel all round the 24 x 24 box.
        EXPECT_GE(ring, 4 * 24 - 4) << "the whole outline is marked, pass " << pass;
    }
}
