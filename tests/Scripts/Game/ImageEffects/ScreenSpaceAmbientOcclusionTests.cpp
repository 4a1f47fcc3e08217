// Ambient occlusion: the clamps written back, the blit chain with and
// without the blur, the start-up checks, the frame passed on when it cannot
// run, and each quality's frame over a box before a wall in a depth-normals
// image against the sampling written out here.
#include "Scripts/Game/ImageEffects/Depth/ScreenSpaceAmbientOcclusion.h"

#include "Runtime/Camera/ImageFilters/BlitJournal.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "tests/Scripts/Game/ImageEffects/DepthEffectTestSupport.h"
#include "tests/Scripts/Game/ImageEffects/Support/EffectWorld.h"
#include "tests/Scripts/Game/ImageEffects/Support/UnitBallPoints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace EffectTests;
using namespace DepthEffectTests;
namespace Effects = Kelvandor::ImageEffects;

namespace
{
// Checks the effect's settings, its chain of blits, its ways of giving up and its pixels. Start
// must run first: it sets ready, which OnRenderImage relies on, and the tests bind their own
// depth-normals texture to the material afterwards. The pixel test encodes a small scene the way
// the camera would, decodes it again on the CPU, and repeats the sampling, blur and composite
// there to compare with the drawn frame. The journal tests record the same chain as pass numbers,
// sizes and targets.
constexpr int kOcclusionSize = 64;

class OcclusionWorld : public EffectWorld
{
protected:
    void TearDown() override
    {
        // The journal lives on the test's stack, so the global pointer to it is cleared whatever
        // way the test ended.
        SetBlitJournal(nullptr);
        EffectWorld::TearDown();
    }

    Effects::ScreenSpaceAmbientOcclusion* NewOcclusion()
    {
        // Leaves Start to the caller, because some tests change fields or the camera in between.
        auto* occlusion = AddEffect<Effects::ScreenSpaceAmbientOcclusion>();
        occlusion->occlusionShader = EffectShader("ImageEffects/Depth/Occlusion");
        return occlusion;
    }
};

using ScreenSpaceAmbientOcclusion = OcclusionWorld;

// Returns the material passes in the order they ran, one digit each, and appends their entries to
// blits. Blits of other kinds are left out of both, so position i in the string belongs to
// blits[i].
std::string PassesOf(const BlitJournal& journal, std::vector<BlitJournalEntry>& blits)
{
    std::string passes;
    for (const BlitJournalEntry& entry : journal.entries)
        if (entry.kind == BlitJournalEntry::kBlitMaterialPass)
        {
            passes += std::to_string(entry.pass);
            blits.push_back(entry);
        }
    return passes;
}

// The camera's depth-normals encoding: the view-space normal stereographic
// in rg, the 0..1 depth in two 8-bit halves in ba.
Rgba EncodedDepthNormal(Vec3 n, float d)
{
    // Scales the projected normal into 0..1. A normal straight at the camera, (0, 0, 1), becomes
    // (0.5, 0.5). n.z must stay above -1, or the division fails; the normals used here have z near
    // 1.
    const float k = 1.7777f;
    const float ex = n.x / (n.z + 1.0f) / k * 0.5f + 0.5f;
    const float ey = n.y / (n.z + 1.0f) / k * 0.5f + 0.5f;
    // Depth 1 would wrap to 0 in the floor steps below, so it is held just under.
    const float depth = std::clamp(d, 0.0f, 0.999f);
    float high = depth - std::floor(depth);
    const float low = depth * 255.0f - std::floor(depth * 255.0f);
    // Takes out of the high half what the low half carries, leaving a whole number of 255ths. For
    // depth 0.1, 0.1 * 255 = 25.5, so low is 0.5 and high is 25 / 255.
    high -= low / 255.0f;
    return Rgba{ex, ey, high, low};
}

Vec3 DecodedNormal(Rgba e)
{
    const float k = 1.7777f;
    // Undoes the scaling and projects back onto the unit sphere: (0.5, 0.5) gives nn = (0, 0, 1),
    // g = 2 and the normal (0, 0, 1). The result has unit length without another normalising step.
    const Vec3 nn{e.r * 2.0f * k - k, e.g * 2.0f * k - k, 1.0f};
    const float g = 2.0f / Dot(nn, nn);
    return {g * nn.x, g * nn.y, g - 1.0f};
}

float DecodedDepth(Rgba e)
{
    // With the halves from depth 0.1 this is 25 / 255 + 0.5 / 255 = 25.5 / 255, which is 0.1
    // again.
    return e.b + e.a / 255.0f;
}
} // namespace

TEST_F(ScreenSpaceAmbientOcclusion, TheClampsAreWrittenBackAndTheNoiseScaleFollowsTheOcclusionImage)
{
    auto* occlusion = NewOcclusion();
    // The defaults have to be read before Start and the frames below, which write to the
    // component.
    EXPECT_EQ(occlusion->radius, 0.4f);
    EXPECT_EQ(occlusion->sampleCount, 1);
    EXPECT_EQ(occlusion->occlusionIntensity, 1.5f);
    EXPECT_EQ(occlusion->blurSize, 2);
    EXPECT_EQ(occlusion->downsampling, 2);
    EXPECT_EQ(occlusion->attenuation, 1.0f);
    EXPECT_EQ(occlusion->minDepth, 0.01f);
    occlusion->Start();
    ASSERT_TRUE(occlusion->ready) << m_Console.Text();
    EXPECT_NE(static_cast<int>(EffectCamera()->get_depthTextureMode()) & 2, 0)
        << "depth-normals asked for";
    // Each value lies outside its range on one side, and the frame below stores the nearest limit
    // in the field itself, not just in the material.
    occlusion->downsampling = 9;
    occlusion->radius = 0.0f;
    occlusion->minDepth = 1.0f;
    occlusion->occlusionIntensity = 9.0f;
    occlusion->blurSize = -3;
    occlusion->attenuation = 0.0f;
    occlusion->OnRenderImage(NewTarget(60, 30), NewTarget(60, 30));
    EXPECT_EQ(occlusion->downsampling, 6);
    EXPECT_EQ(occlusion->radius, 0.05f);
    EXPECT_EQ(occlusion->minDepth, 0.5f);
    EXPECT_EQ(occlusion->occlusionIntensity, 4.0f);
    EXPECT_EQ(occlusion->blurSize, 0);
    EXPECT_EQ(occlusion->attenuation, 0.2f);
    // The shader receives the clamped values, with the attenuation as its reciprocal: 1 / 0.2 = 5.
    EXPECT_EQ(MaterialVector(occlusion->occlusionMaterial, "_OcclusionParams"),
              Vector4f(0.05f, 0.5f, 1.0f / 0.2f, 4.0f));
    // No random texture counts as one texel: the scale is the image's size.
    EXPECT_EQ(MaterialVector(occlusion->occlusionMaterial, "_NoiseScale"),
              Vector4f(10.0f, 5.0f, 0.0f, 0.0f));

    occlusion->randomTexture =
        TextureFromImage(ReferenceImage(64, 64, Rgba{0.2f, 0.7f, 0.4f, 1.0f}),
                         OrvixEngine::FilterMode::Point, OrvixEngine::TextureWrapMode::Repeat);
    occlusion->downsampling = 2;
    occlusion->OnRenderImage(NewTarget(960, 540), NewTarget(960, 540));
    // The scale counts how often the noise tile fits into the occlusion image: 960 / 2 / 64 = 7.5
    // across and 540 / 2 / 64 = 4.21875 up.
    EXPECT_EQ(MaterialVector(occlusion->occlusionMaterial, "_NoiseScale"),
              Vector4f(7.5f, 4.21875f, 0.0f, 0.0f));
    // The far plane's corner.
    const float y = std::tan(EffectCamera()->get_fieldOfView() * 0.017453292f * 0.5f) *
                    EffectCamera()->get_farClipPlane();
    const Vector4f corner = MaterialVector(occlusion->occlusionMaterial, "_FarCorner");
    // Half the vertical field of view, turned into radians, gives the half height of the far
    // plane, and the aspect ratio turns that into the half width.
    EXPECT_FLOAT_EQ(corner.y, y);
    EXPECT_FLOAT_EQ(corner.x, y * EffectCamera()->get_aspect());
    EXPECT_EQ(corner.z, EffectCamera()->get_farClipPlane());
}

TEST_F(ScreenSpaceAmbientOcclusion, WithoutBlurTheOcclusionPassReadsTheSourceAndBothBlursAreSkipped)
{
    auto* occlusion = NewOcclusion();
    occlusion->Start();
    ASSERT_TRUE(occlusion->ready);
    OrvixEngine::RenderTexture* source = NewTarget(64, 32);
    OrvixEngine::RenderTexture* destination = NewTarget(64, 32);
    // sampleCount selects the first pass directly, 0 to 2. Pass 3 is the blur, run once per axis,
    // and pass 4 is the composite, so blurSize 0 leaves two blits and any larger size four.
    const struct
    {
        std::int32_t blurSize;
        std::int32_t sampleCount;
        const char* passes;
    } cases[] = {{0, 2, "24"}, {2, 0, "0334"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.blurSize);
        occlusion->blurSize = c.blurSize;
        occlusion->sampleCount = c.sampleCount;
        // A fresh journal per case keeps the first case's blits out of the second's string.
        BlitJournal journal;
        SetBlitJournal(&journal);
        occlusion->OnRenderImage(source, destination);
        SetBlitJournal(nullptr);
        std::vector<BlitJournalEntry> blits;
        EXPECT_EQ(PassesOf(journal, blits), c.passes);
        ASSERT_FALSE(blits.empty());
        // The occlusion pass is given the source frame only when no blur follows; otherwise its
        // blit has no source at all.
        EXPECT_EQ(blits[0].source, c.blurSize == 0 ? source->GetInstanceID() : kInstanceIDNone);
        // The default downsampling of 2 halves 64 x 32.
        EXPECT_EQ(blits[0].destinationWidth, 32);
        EXPECT_EQ(blits[0].destinationHeight, 16);
        EXPECT_EQ(blits.back().source, source->GetInstanceID());
        EXPECT_EQ(blits.back().destination, destination->GetInstanceID());
        if (c.blurSize > 0)
        {
            EXPECT_EQ(blits[1].source, kInstanceIDNone);
            // The first blur pass already writes at full width, so the half-size occlusion is
            // enlarged there and needs no pass of its own.
            EXPECT_EQ(blits[1].destinationWidth, 64);
            EXPECT_EQ(blits[2].source, source->GetInstanceID());
            // Left behind by the second, vertical blur pass. The step is blurSize over the
            // source's height, 2 / 32, not over the 16 rows of the occlusion image.
            EXPECT_EQ(MaterialVector(occlusion->occlusionMaterial, "_BlurStepVector"),
                      Vector4f(0.0f, 2.0f / 32.0f, 0.0f, 0.0f));
        }
    }
}

// Start switches the effect off without a material of exactly five passes.
TEST_F(ScreenSpaceAmbientOcclusion, StartNeedsAShaderOfExactlyFivePasses)
{
    // Builds a shader that compiles and is supported but has one pass too few, so the pass count
    // is the only thing left for Start to object to.
    std::string text = "Shader \"Tests/FourPasses\" {\nSubShader {\n";
    for (int pass = 0; pass < 4; ++pass)
        text += R"(  Pass {
    ZTest Always Cull Off ZWrite Off
    PROGRAM
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }
#endif
#ifdef FRAGMENT
out highp vec4 fragColor;
void main() { fragColor = vec4(1.0); }
#endif
    ENDPROGRAM
  }
)";
    text += "}\n}\n";
    ::Shader* shader = BuiltShader(text, "FourPasses.shader");
    ASSERT_NE(shader, nullptr);
    auto* occlusion = AddEffect<Effects::ScreenSpaceAmbientOcclusion>();
    occlusion->occlusionShader = Keep(WrapperOf<OrvixEngine::Shader>(shader));
    // Without this check an unsupported shader would switch the effect off too, and the test would
    // pass for the wrong reason.
    ASSERT_TRUE(occlusion->occlusionShader->get_isSupported());
    occlusion->Start();
    EXPECT_FALSE(occlusion->ready);
    EXPECT_FALSE(occlusion->get_enabled());

    // The second case has no shader assigned at all and must end the same way.
    auto* missing = AddEffect<Effects::ScreenSpaceAmbientOcclusion>();
    missing->Start();
    EXPECT_FALSE(missing->ready);
    EXPECT_FALSE(missing->get_enabled());
}

// A frame it cannot draw is passed on unchanged before the effect stops.
TEST_F(ScreenSpaceAmbientOcclusion, AFrameItCannotDrawIsCopiedBeforeItSwitchesOff)
{
    ReferenceImage image;
    OrvixEngine::RenderTexture* source = CrateTarget(kOcclusionSize, kOcclusionSize, image);
    ASSERT_NE(source, nullptr);
    const struct
    {
        const char* label;
        bool ready;
        bool unsupported;
    } cases[] = {{"not ready", false, false}, {"unsupported shader", true, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        auto* occlusion = NewOcclusion();
        occlusion->Start();
        // Overwrites what Start found. The first case is refused for this flag alone; the second
        // keeps it true, so the frame itself has to notice the shader that is swapped in after
        // Start.
        occlusion->ready = c.ready;
        if (c.unsupported)
            occlusion->occlusionShader = UnsupportedShader();
        OrvixEngine::RenderTexture* destination = NewTarget(kOcclusionSize, kOcclusionSize);
        occlusion->OnRenderImage(source, destination);
        EXPECT_FALSE(occlusion->get_enabled());
        // The expected image is rounded to 8 bits, as the copy passes through a target of that
        // precision.
        const ImageComparison comparison = CompareImages(image.Quantized8(), ReadBack(destination));
        EXPECT_TRUE(comparison.Within(kTolerance)) << comparison.Describe();
    }
}

// Each quality over a box before a wall: for every point of its set,
// reflected by the random vector and turned to the normal's side, the depth
// found there against the pixel's own.
TEST_F(ScreenSpaceAmbientOcclusion, EachQualityDrawsTheReferenceOcclusionOfABoxBeforeAWall)
{
    ReferenceImage image;
    OrvixEngine::RenderTexture* source = CrateTarget(kOcclusionSize, kOcclusionSize, image);
    ASSERT_NE(source, nullptr);
    auto* occlusion = NewOcclusion();
    ReferenceImage random(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            random.At(x, y) =
                Rgba{0.1f + 0.05f * static_cast<float>((x * 3 + y) % 16),
                     0.9f - 0.04f * static_cast<float>((x + 5 * y) % 16), 0.2f + 0.2f * x, 1.0f};
    // Rounded first, so the texture and the reference decode the same random vectors. All channels
    // lie within 0..1, so nothing is cut off.
    random = random.Quantized8();
    occlusion->randomTexture = TextureFromImage(random, OrvixEngine::FilterMode::Point,
                                                OrvixEngine::TextureWrapMode::Repeat);
    // The reference below uses the same far plane, 20, to turn stored depth into distance.
    EffectCamera()->set_farClipPlane(20.0f);
    occlusion->Start();
    ASSERT_TRUE(occlusion->ready);

    // The box's face and the wall behind it both face the camera.
    const Vec3 faceNormal{0.0f, 0.0f, 1.0f};
    // A slight tilt gives the wall a normal whose encoded x and y differ from 0.5, so the decoding
    // is tested with more than the plain case.
    const Vec3 wallNormal = Normalised(Vec3{0.1f, 0.05f, 1.0f});
    ReferenceImage depthNormals(kOcclusionSize, kOcclusionSize);
    for (int y = 0; y < kOcclusionSize; ++y)
        for (int x = 0; x < kOcclusionSize; ++x)
        {
            const float wallDepth = 0.2f;
            // Columns 20 to 43 and rows 24 to 49 are the box at depth 0.1; the wall fills the rest
            // at 0.2.
            const bool box = x >= 20 && x < 44 && y >= 24 && y < 50;
            depthNormals.At(x, y) = box ? EncodedDepthNormal(faceNormal, 0.1f)
                                        : EncodedDepthNormal(wallNormal, wallDepth);
        }
    // Both sides now read the same 8-bit normals and split depths, with the same rounding error.
    depthNormals = depthNormals.Quantized8();
    // Start made the material, so this must come after it. The binding then serves all the cases
    // below.
    occlusion->occlusionMaterial->SetTexture(
        ORVIX_STR("_CameraDepthNormalsTexture"),
        TextureFromImage(depthNormals, OrvixEngine::FilterMode::Point));

    // With this far plane the box stands 0.1 * 20 = 2 units from the camera and the wall 4.
    const float far = 20.0f;
    // The first three rows draw each quality at full size without blur, which exposes the raw
    // sampling. The last adds the blur and the half-size image to the middle quality.
    const struct
    {
        int pass;
        int count;
        const float (*points)[3];
        int blurSize;
        int downsampling;
    } cases[] = {{0, 8, kUnitBall8, 0, 1},
                 {1, 14, kUnitBall14, 0, 1},
                 {2, 26, kUnitBall26, 0, 1},
                 {1, 14, kUnitBall14, 2, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE("pass " + std::to_string(c.pass) + " blur " + std::to_string(c.blurSize));
        occlusion->sampleCount = c.pass;
        occlusion->blurSize = c.blurSize;
        occlusion->downsampling = c.downsampling;
        occlusion->radius = 0.3f;
        occlusion->minDepth = 0.02f;
        occlusion->attenuation = 0.8f;
        occlusion->occlusionIntensity = 2.0f;
        const int w = kOcclusionSize / c.downsampling;
        // The noise tile is 4 texels wide, so this scale gives each occlusion pixel one noise
        // texel: 64 / 4 = 16 repeats, or 8 at half size.
        const float noise[2] = {static_cast<float>(w) / 4.0f, static_cast<float>(w) / 4.0f};
        ReferenceImage ao =
            ReferenceImage::FromPass(
                w, w,
                [&](Uv uv)
                {
                    // Nearest, because averaging two split depths mixes their halves wrongly: the
                    // low half jumps back to 0 each time the high half moves up a step.
                    const Rgba centre = depthNormals.Sample(uv, SampleFilter::kNearest);
                    const Vec3 n = DecodedNormal(centre);
                    const float d = DecodedDepth(centre);
                    const Rgba rr = random.Sample({uv.u * noise[0], uv.v * noise[1]},
                                                  SampleFilter::kNearest, SampleWrap::kRepeat);
                    // Moves the channels from 0..1 to -1..1. The reflection below needs a unit
                    // vector to keep a point's length.
                    const Vec3 r = Normalised(
                        Vec3{2.0f * rr.r - 1.0f, 2.0f * rr.g - 1.0f, 2.0f * rr.b - 1.0f});
                    // The radius 0.3 in image units at the pixel's distance: 0.3 / 2 = 0.15 on the
                    // box, about 9.6 pixels, and 0.3 / 4 = 0.075 on the wall, 4.8 pixels.
                    const float scale = 0.3f / (d * far);
                    float occ = 0.0f;
                    for (int i = 0; i < c.count; ++i)
                    {
                        const Vec3 k{c.points[i][0], c.points[i][1], c.points[i][2]};
                        Vec3 s = k - (2.0f * Dot(r, k)) * r;
                        // Points behind the surface are mirrored to its front, so every point of
                        // the set is used.
                        if (Dot(s, n) < 0.0f)
                            s = -1.0f * s;
                        const float dt = DecodedDepth(depthNormals.Sample(
                            {uv.u + s.x * scale, uv.v + s.y * scale}, SampleFilter::kNearest));
                        // Positive when the surface found is nearer than the pixel. A wall pixel
                        // that finds the box gets (0.2 - 0.1) * 20 = 2, while a box pixel that
                        // finds the wall gets a negative value and no shade.
                        const float delta = (d - dt) * far;
                        // 0.02 is minDepth, which drops tiny steps such as rounding on a flat
                        // surface, and 1.25 is 1 / attenuation. The box seen from the wall adds
                        // 1.25 / 2 = 0.625; gaps up to 1.25 add the full 1.
                        occ += delta > 0.02f ? std::min(1.0f, 1.25f / delta) : 0.0f;
                    }
                    // The intensity 2 scales the mean over the set. If 4 of 8 points find the box,
                    // occ is 2.5 and o is 1 - 2 * 2.5 / 8 = 0.375.
                    const float o = std::clamp(1.0f - 2.0f * occ / c.count, 0.0f, 1.0f);
                    return Rgba{o, o, o, o};
                })
                .Quantized8();
        if (c.blurSize > 0)
        {
            // A plain blur that takes no notice of depth: the weights sum to 16, so dividing by
            // that keeps the brightness. It draws at full size even from the 32 x 32 image, which
            // is how that one is enlarged.
            const auto blur = [&](const ReferenceImage& in, Uv step)
            {
                return ReferenceImage::FromPass(
                           kOcclusionSize, kOcclusionSize,
                           [&](Uv uv)
                           {
                               const float wts[5] = {1, 4, 6, 4, 1};
                               Rgba sum;
                               for (int k = -2; k <= 2; ++k)
                                   sum =
                                       sum + (wts[k + 2] / 16.0f) *
                                                 in.Sample({uv.u + k * step.u, uv.v + k * step.v});
                               return sum;
                           })
                    .Quantized8();
            };
            // Taps lie blurSize = 2 full-size pixels apart, so each pass reaches 4 pixels either
            // way.
            ao = blur(blur(ao, {2.0f / kOcclusionSize, 0.0f}), {0.0f, 2.0f / kOcclusionSize});
        }
        const ReferenceImage expected =
            ReferenceImage::FromPass(kOcclusionSize, kOcclusionSize,
                                     [&](Uv uv)
                                     {
                                         const Rgba col = image.Sample(uv);
                                         const float o = ao.Sample(uv).r;
                                         return Rgba{col.r * o, col.g * o, col.b * o, col.a};
                                     })
                .Quantized8();
        // A new target per case, so nothing drawn earlier can stand in for this frame.
        OrvixEngine::RenderTexture* destination = NewTarget(kOcclusionSize, kOcclusionSize);
        occlusion->OnRenderImage(source, destination);
        const ReferenceImage drawn = ReadBack(destination);
        const ImageComparison comparison = CompareImages(expected, drawn);
        EXPECT_TRUE(comparison.Within(3.0f / 255.0f + 1e-5f))
            << comparison.Describe() << m_Console.Text();
        // The wall beside the box darkens; the open wall and the box do not.
        EXPECT_LT(ao.Sample({17.5f / kOcclusionSize, 36.5f / kOcclusionSize}).r, 0.9f);
        // The darkened point above is 3 pixels left of the box, within the wall's reach of 4.8.
        // This one is 16 columns away, beyond both reach and blur, and finds nothing but wall at
        // its own depth.
        EXPECT_GT(ao.Sample({4.5f / kOcclusionSize, 8.5f / kOcclusionSize}).r, 0.95f);
        // The middle of the box finds only the box itself or the farther wall, and it is 12 pixels
        // from the nearest edge, too far for the blur to carry shade in.
        EXPECT_GT(ao.Sample({32.5f / kOcclusionSize, 36.5f / kOcclusionSize}).r, 0.95f);
    }
}
