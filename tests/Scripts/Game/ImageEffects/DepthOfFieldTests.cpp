// The disc-blur depth of field on Mesa: the stored clamps and the focal
// plane, the blit graph of each path from the blit journal, the circle of
// confusion, the disc blur and the foreground dilation over crate-base.png
// and a three-band synthetic depth image against references computed stage
// by stage from the passes' formulas (each 8-bit stage rounded as its target
// stores it), and the compute bokeh's appended points, their count and
// their sprites read back from the device.
#include "Scripts/Game/ImageEffects/Depth/DepthOfField.h"
#include "Scripts/Game/ImageEffects/Depth/DepthOfFieldDeprecated.h"
#include "Scripts/Game/ImageEffects/Drawing/MeshBatches.h"

#include "Runtime/Camera/ImageFilters/BlitJournal.h"
#include "Runtime/GfxDevice/Core/ComputeBuffer.h"
#include "Runtime/GfxDevice/Core/ComputeResources.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Textures/Builtin/BuiltinTextures.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/ComputeBuffer.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Scripts/Game/ImageEffects/Support/EffectWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace EffectTests;
namespace Effects = Kelvandor::ImageEffects;

namespace
{
// A power of two, so the half (64), quarter (32) and their texel centres divide evenly. A square
// frame also makes the aspect ratio 1.
constexpr int kSize = 128;
constexpr float kNear = 0.3f;
constexpr float kFar = 50.0f;
// Two 8-bit roundings apart at most, and a little for the GPU's own.
constexpr float kDofTolerance = 3.0f / 255.0f + 1e-5f;

// The native getter returns the vector as a colour, so r, g, b, a are handed back as x, y, z, w. A
// null wrapper is stopped by ScriptNullCheck.
Vector4f VectorSent(OrvixEngine::Material* material, const char* name)
{
    const ColorRGBAf value =
        static_cast<Orvix::Material*>(ScriptNullCheck(material)->GetCachedPtr())
            ->GetColor(GetPropertyNameID(name));
    return Vector4f(value.r, value.g, value.b, value.a);
}

// Rounds one channel as an 8-bit target stores it: values outside 0..1 are clamped first, so an
// additive result of 1.3 comes back as 1.
float Quantized(float v)
{
    return std::round(std::clamp(v, 0.0f, 1.0f) * 255.0f) / 255.0f;
}

// The depth buffer value whose linear depth is l.
float DepthFor(float l)
{
    // Solves l = 1 / (zb[0] * z + zb[1]) for z with this file's near and far planes. l must not be
    // 0.
    float zb[4];
    ZBufferParamsFor(kNear, kFar, zb);
    return (1.0f / l - zb[1]) / zb[0];
}

int NearBandEnd(int width)
{
    // Integer arithmetic, then the lowest bit is cleared to make the column even. For a width of
    // 128: 128 * 5 / 16 = 40.
    return (width * 5 / 16) & ~1;
}

int FarBandStart(int width)
{
    // For a width of 128 this is 88, so the middle band runs from column 40 to 87 and the far band
    // from 88 to 127.
    return (width * 11 / 16) & ~1;
}

// Three vertical bands of linear depth (near, middle, far) whose edges fall
// on even columns, so a half-size texel never straddles two bands.
ReferenceImage BandedDepth(int width, int height, float nearDepth, float middleDepth,
                           float farDepth)
{
    ReferenceImage depth(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // NearBandEnd and FarBandStart are the first columns of the next band, hence the
            // strict comparisons.
            const float l = x < NearBandEnd(width)    ? nearDepth
                            : x < FarBandStart(width) ? middleDepth
                                                      : farDepth;
            const float z = DepthFor(l);
            depth.At(x, y) = Rgba{z, z, z, 1.0f};
        }
    // Rounded here so that the references sample the same 8-bit depth the texture gives the
    // shader.
    return depth.Quantized8();
}

// The reference's copy of the focus settings. The member defaults are the values the frames in
// this file are expected to use when a test leaves the effect's own fields alone.
struct Focus
{
    // Half-width of the sharp zone around the plane, in 0..1 linear depth. It also absorbs the
    // 8-bit rounding of a depth meant to lie exactly on the plane.
    float size = 0.05f;
    float strength = 1.15f; // aperture / 10
    // The focal plane in 0..1 linear depth, normally from PlaneOf.
    float plane = 0.0f;

    float Coc(float d) const
    {
        // For a plane at 0.195 and a depth of 0.5: (0.305 - 0.05) * 11.5 is about 2.9, clamped to
        // 1. At 0.05 it is (0.145 - 0.05) * 11.5, about 1.09, also 1. Within 0.05 of the plane it
        // is 0.
        return std::clamp(std::max(0.0f, std::fabs(d - plane) - size) * strength * 10.0f, 0.0f,
                          1.0f);
    }
};

// The 0..1 linear depth a pass reads at uv (point sampled).
float DepthAtUv(const ReferenceImage& depth, Uv uv)
{
    // Point sampling matters at a band edge: a bilinear mix of two depth values would linearise to
    // a depth that belongs to neither band.
    float zb[4];
    ZBufferParamsFor(kNear, kFar, zb);
    return Lin01(depth.Sample(uv, SampleFilter::kNearest).r, zb);
}

ReferenceImage Pass(int width, int height, const std::function<Rgba(Uv)>& f)
{
    // One stage of a reference: evaluate the formula per texel, then round. Chaining these calls
    // reproduces the rounding between the device's passes.
    return ReferenceImage::FromPass(width, height, f).Quantized8();
}

Uv Texel(const ReferenceImage& image)
{
    // One texel's size in texture coordinates, the unit in which the shader offsets below are
    // expressed.
    return {1.0f / static_cast<float>(image.Width()), 1.0f / static_cast<float>(image.Height())};
}

// Uv steps are scaled by texel counts throughout, for instance 1.5 texels down one axis with the
// other left at 0.
Uv Scaled(Uv d, float k)
{
    return {d.u * k, d.v * k};
}

// Passes 11 and 17: the disc of taps around c, R = c.a * o.y texels.
Rgba Disc(const ReferenceImage& t, Uv uv, float radiusScale, float floor, bool inner)
{
    // The centre's own alpha sets the radius for its whole disc, so a texel in focus gathers from
    // a disc of radius 0 and keeps its colour.
    const Rgba c = t.Sample(uv);
    const Uv px = Texel(t);
    const float radius = c.a * radiusScale;
    // The centre enters with weight 1, so the division at the end cannot be by 0.
    float r = c.r, g = c.g, b = c.b, weight = 1.0f;
    // One tap at an angle and a distance in texels. px converts the offset per axis, which keeps
    // the disc round on images that are not square.
    auto tap = [&](float degrees, float distance)
    {
        const float angle = degrees * 3.14159265358979f / 180.0f;
        const Rgba s = t.Sample(
            {uv.u + distance * std::cos(angle) * px.u, uv.v + distance * std::sin(angle) * px.v});
        // A tap counts by its own blur amount. A sharp neighbour (alpha 0) still weighs floor, so
        // at 0.1 it has a tenth of the say of a fully blurred one and sharp colours bleed little
        // into the blur.
        const float m = std::max(s.a, floor);
        r += m * s.r;
        g += m * s.g;
        b += m * s.b;
        weight += m;
    };
    // Twelve taps on the outer ring, 30 degrees apart. The inner ring adds twelve at half the
    // radius, turned by 15 degrees to lie between the outer ones, for 25 samples with the centre.
    for (int k = 0; k < 12; ++k)
    {
        tap(30.0f * static_cast<float>(k), radius);
        if (inner)
            tap(15.0f + 30.0f * static_cast<float>(k), 0.5f * radius);
    }
    // Alpha passes through unblurred because the composite that follows uses it as its blend
    // factor.
    return {r / weight, g / weight, b / weight, c.a};
}

// Pass 5 without its alpha: Bin7 taps along d, each weighted by max(a, 0.01).
Rgba CocWeightedBlur(const ReferenceImage& t, Uv uv, Uv d)
{
    // The binomial row of 6, summing to 64. Together with the alpha floor of 0.01 the total weight
    // is at least 0.64, so a neighbourhood of sharp texels cannot cause a division by 0.
    constexpr float kWeights[7] = {1.0f, 6.0f, 15.0f, 20.0f, 15.0f, 6.0f, 1.0f};
    Rgba sum;
    float weight = 0.0f;
    for (int k = -3; k <= 3; ++k)
    {
        const Rgba s =
            t.Sample({uv.u + static_cast<float>(k) * d.u, uv.v + static_cast<float>(k) * d.v});
        // Seven taps centred on uv; k + 3 maps -3..3 to the weight index 0..6. The centre has the
        // greatest binomial weight, 20.
        const float m = kWeights[k + 3] * std::max(s.a, 0.01f);
        sum = sum + m * s;
        weight += m;
    }
    // The colour is blurred but alpha is the centre's own, so a second call in the other direction
    // weighs its taps by the unchanged circle of confusion.
    return {sum.r / weight, sum.g / weight, sum.b / weight, t.Sample(uv).a};
}

// The first count points of the effect's buffer (seven floats each) and the
// vertex count CopyCount put into the argument buffer, read from the device.
std::vector<float> PointsOf(Effects::DepthOfField* dof, int count)
{
    // Per point: 0 and 1 the position in texture coordinates, 2 the size, 3 to 5 the colour, 6 a
    // final value the tests expect to be 1. count must not exceed the buffer's 90000 elements.
    std::vector<float> values(static_cast<std::size_t>(count) * 7);
    auto* native = static_cast<::ComputeBuffer*>(ScriptNullCheck(dof->pointsBuffer)->nativeBuffer);
    // Reads from the device buffer itself, so what is checked is what the GPU appended and not a
    // copy on the script side.
    GetGfxDevice().GetComputeBufferData(static_cast<ComputeBufferID>(native->GetBufferID()),
                                        values.data(), values.size() * sizeof(float));
    return values;
}

std::uint32_t DrawCountOf(Effects::DepthOfField* dof)
{
    // Four 32-bit words, matching the argument buffer's stride of 16 bytes. Word 0 is the vertex
    // count and word 1 the instance count.
    std::uint32_t words[4] = {};
    auto* native =
        static_cast<::ComputeBuffer*>(ScriptNullCheck(dof->drawArgsBuffer)->nativeBuffer);
    GetGfxDevice().GetComputeBufferData(static_cast<ComputeBufferID>(native->GetBufferID()), words,
                                        sizeof(words));
    EXPECT_EQ(words[1], 1u) << "one instance";
    // One vertex per appended point, so this is also the append counter, which can be larger than
    // the number of points stored.
    return words[0];
}

// What the bokeh pass reads at uv of its low-resolution colour: the sample
// and the mean of its four diagonal neighbours a texel away.
struct Spawn
{
    // The sampled colour, which becomes the point's colour once the intensity is applied.
    Rgba l;
    // How much brighter the sample is than its surroundings. The tests compare it with the
    // effect's threshold to predict a point.
    float contrast = 0.0f;
};

Spawn SpawnAt(const ReferenceImage& lowResColor, Uv uv)
{
    // Offsets are in texels of the low-resolution colour, not of the frame whose texel is being
    // tested.
    const Uv px = Texel(lowResColor);
    Spawn spawn;
    spawn.l = lowResColor.Sample(uv);
    Rgba sum;
    // The four corners (-1, -1), (-1, 1), (1, -1) and (1, 1), a whole texel out in both
    // directions.
    for (const float sx : {-1.0f, 1.0f})
        for (const float sy : {-1.0f, 1.0f})
            sum = sum + lowResColor.Sample({uv.u + sx * px.u, uv.v + sy * px.v});
    // A white sample with black around it gives 1 - 0 = 1. A flat area gives 0 whatever its
    // brightness, so large bright surfaces do not spawn points.
    spawn.contrast = Luminance(spawn.l) - Luminance(0.25f * sum);
    return spawn;
}

// Pass 15 then the two 1.5-texel binomial blurs: the bokeh's colour source.
ReferenceImage BokehColourSource(const ReferenceImage& image, int width, int height)
{
    // Averages four samples half a source texel off the centre, each multiplied by its own alpha
    // first. A sharp texel has alpha 0 and adds no colour, so bokeh colours come from out-of-focus
    // areas.
    const ReferenceImage premultiplied =
        Pass(width, height,
             [&](Uv uv)
             {
                 const Uv h = Scaled(Texel(image), 0.5f);
                 Rgba sum;
                 for (const float sx : {-1.0f, 1.0f})
                     for (const float sy : {-1.0f, 1.0f})
                     {
                         const Rgba s = image.Sample({uv.u + sx * h.u, uv.v + sy * h.v});
                         sum = sum + Rgba{s.r * s.a, s.g * s.a, s.b * s.a, s.a};
                     }
                 return 0.25f * sum;
             });
    // Vertical first, then horizontal, each rounded. The step is 1.5 texels of the small image, so
    // the seven taps reach 4.5 texels to either side.
    const ReferenceImage vertical =
        Pass(width, height,
             [&](Uv uv) {
                 return Bin7(premultiplied, uv, Scaled(Uv{0.0f, Texel(premultiplied).v}, 1.5f));
             });
    return Pass(width, height,
                [&](Uv uv) {
                    return Bin7(vertical, uv, Scaled(Uv{Texel(vertical).u, 0.0f}, 1.5f));
                });
}

std::vector<int> MaterialPasses(const BlitJournal& journal, OrvixEngine::Material* material)
{
    // The pass numbers one material drew with, in order. Plain blits and passes of other materials
    // are left out, so a test can state the sequence of the depth of field material without
    // counting the bokeh material's passes in it.
    std::vector<int> passes;
    const InstanceID id = ScriptNullCheck(material)->GetInstanceID();
    for (const BlitJournalEntry& entry : journal.entries)
        if (entry.kind == BlitJournalEntry::kBlitMaterialPass && entry.material == id)
            passes.push_back(entry.pass);
    return passes;
}

// Sets up a compute-capable device, the camera planes the references assume and a crate source. It
// changes global state (platform hooks, device caps, journal pointer, built-in textures), and
// TearDown puts this back.
class DepthOfFieldWorld : public EffectWorld
{
protected:
    void SetUp() override
    {
        // An OpenGL ES 3.1 device, as start-up picks on a compute-capable
        // phone; the tests switch compute off in the caps where they need.
        m_SavedPlatform = GetGfxDevicePlatform();
        // A copy with one hook replaced; the untouched original stays in m_SavedPlatform for
        // TearDown.
        GfxDevicePlatform platform = m_SavedPlatform;
        platform.getSelectedRenderingAPI = &SelectES31;
        // Must come before Start, which creates the device using this selection.
        SetGfxDevicePlatform(platform);
        Start(kSize, kSize);
        if (!HasDevice())
            return;
        // The player's built-in textures: an absent mask is the black one.
        InitializeBuiltinTextures();
        // The caps are global and SetCompute overwrites them, so their real values are kept here.
        m_HadCompute = GetDeviceCaps().hasComputeShaders;
        m_ShaderLevel = GetDeviceCaps().shaderCapsLevel;
        // The camera must have the same planes as DepthFor and PlaneOf, or the focal distance the
        // effect computes would not match the references.
        EffectCamera()->set_nearClipPlane(kNear);
        EffectCamera()->set_farClipPlane(kFar);
        m_Source = CrateTarget(kSize, kSize, m_Image);
        ASSERT_NE(m_Source, nullptr);
    }
    void TearDown() override
    {
        SetBlitJournal(nullptr);
        // SetUp returned early without a device, so in that case there are no saved caps to
        // restore and no built-in textures to clean up.
        if (HasDevice())
        {
            GetDeviceCaps().hasComputeShaders = m_HadCompute;
            GetDeviceCaps().shaderCapsLevel = m_ShaderLevel;
            CleanupBuiltinTextures();
        }
        // The device goes down before the platform hooks are put back, so it does not outlive the
        // hooks it was started with.
        EffectWorld::TearDown();
        SetGfxDevicePlatform(m_SavedPlatform);
    }

    static int SelectES31() { return 4; }

    // Switches the flag and the shader level together, so the two values describe the same kind of
    // device whichever one the effect consults. It may be called again within a test.
    void SetCompute(bool on)
    {
        GetDeviceCaps().hasComputeShaders = on;
        GetDeviceCaps().shaderCapsLevel = on ? 50 : 45;
    }

    // withBokeh = false leaves bokehShader unassigned, which is how a test reaches the path for a
    // missing shader.
    Effects::DepthOfField* NewDof(bool withBokeh = true)
    {
        auto* dof = AddEffect<Effects::DepthOfField>();
        dof->dofShader = EffectShader("ImageEffects/Depth/DepthOfField");
        if (withBokeh)
            dof->bokehShader = EffectShader("ImageEffects/Depth/Bokeh");
        return dof;
    }

    // The older effect needs a separate blur shader as well. The bokeh shader can be left out, to
    // be replaced by an unsupported one.
    Effects::DepthOfFieldDeprecated* NewDeprecated(bool withBokeh = true)
    {
        auto* dof = AddEffect<Effects::DepthOfFieldDeprecated>();
        dof->dofShader = EffectShader("ImageEffects/Depth/DofDeprecated");
        dof->dofBlurShader = EffectShader("ImageEffects/Depth/DofDeprecatedBlur");
        if (withBokeh)
            dof->bokehShader = EffectShader("ImageEffects/Depth/DofDeprecatedBokeh");
        return dof;
    }

    // The focal plane of focalLength without a transform, as the effect
    // finds it for a camera at the origin looking down +z.
    static float PlaneOf(float focalLength) { return (focalLength - kNear) / (kFar - kNear); }

    template <class Effect> void PrepareWithDepth(Effect* dof, const ReferenceImage& depth)
    {
        // The material has to exist before the depth can be bound to it. A failed ASSERT returns
        // from this helper alone, so the calling test runs on.
        ASSERT_TRUE(dof->PrepareResources()) << m_Console.Text();
        // Binds the test's own depth image in place of one the camera would render, with the
        // planes needed to linearise it.
        SetSyntheticDepth(dof->dofMaterial, depth, kNear, kFar);
    }

    void ExpectImage(const ReferenceImage& expected, const ReferenceImage& drawn,
                     const std::string& label, int channels = 4)
    {
        // With channels = 3 alpha is left out. Frames are compared that way, while the checks of
        // the circle of confusion need all four.
        const ImageComparison comparison = CompareImages(expected, drawn, channels);
        EXPECT_TRUE(comparison.Within(kDofTolerance))
            << label << ": " << comparison.Describe() << m_Console.Text();
    }

    // The source after WriteCoc without dilation: rgb kept, the circle of
    // confusion in alpha.
    ReferenceImage CocImage(const ReferenceImage& image, const ReferenceImage& depth,
                            const Focus& focus) const
    {
        return Pass(image.Width(), image.Height(),
                    [&](Uv uv)
                    {
                        // Colour comes from the bilinear sample and alpha from the point-sampled
                        // depth. At the frame's own size both fall on the texel centre.
                        Rgba c = image.Sample(uv);
                        c.a = focus.Coc(DepthAtUv(depth, uv));
                        return c;
                    });
    }

    // The disc blur's frame from the source after WriteCoc (s0), for a blur
    // width (before the high-resolution doubling) and sample count.
    static ReferenceImage DiscBlurReference(const ReferenceImage& s0, float width, int samples,
                                            bool high)
    {
        // Sample counts 1 and 2 use the disc with the inner ring. They differ in the final
        // composite, where 2 averages four taps.
        const bool inner = samples == 1 || samples == 2;
        // At high resolution the disc runs on the frame itself and its output is final. A radius
        // twice as many texels covers the same share of the picture as at half size, and the floor
        // falls to 0.025.
        if (high)
            return Pass(s0.Width(), s0.Height(),
                        [&](Uv uv) { return Disc(s0, uv, 2.0f * width, 0.025f, inner); });
        // The half-size chain: average 2 x 2 texels, blur with the disc, then blend over the sharp
        // frame by the circle of confusion.
        const ReferenceImage low =
            Pass(s0.Width() / 2, s0.Height() / 2, [&](Uv uv) { return Box4(s0, uv); });
        const ReferenceImage blurred = Pass(
            low.Width(), low.Height(), [&](Uv uv) { return Disc(low, uv, width, 0.1f, inner); });
        // The size ratio times the width: 128 / 64 * 2 = 4. Half of that gives taps 2 frame texels
        // from the centre, one texel of the half-size blur.
        const float scale = static_cast<float>(s0.Width() / blurred.Width()) * width;
        const Uv h = Scaled(Texel(s0), 0.5f * scale);
        return Pass(s0.Width(), s0.Height(),
                    [&](Uv uv)
                    {
                        const Rgba c = s0.Sample(uv);
                        Rgba b = blurred.Sample(uv);
                        // The smoother enlargement: four taps around uv average out the blocks of
                        // the half-size blur.
                        if (samples == 2)
                        {
                            Rgba sum;
                            for (const float sx : {-1.0f, 1.0f})
                                for (const float sy : {-1.0f, 1.0f})
                                    sum = sum + blurred.Sample({uv.u + sx * h.u, uv.v + sy * h.v});
                            b = 0.25f * sum;
                        }
                        // Alpha 0 keeps the sharp colour, alpha 1 takes the blur, and values
                        // between mix the two. The frame's alpha is passed on unchanged.
                        Rgba out = Lerp(c, b, c.a);
                        out.a = c.a;
                        return out;
                    });
    }

    // The effect writes the circle of confusion into its source's alpha, so a test that draws
    // several frames to compare colours makes a new source for each.
    OrvixEngine::RenderTexture* m_Source = nullptr;
    // The crate's original pixels; unlike m_Source they are not altered by the effect.
    ReferenceImage m_Image;
    BlitJournal m_Journal;
    // Must survive until after EffectWorld::TearDown, which is when it is put back.
    GfxDevicePlatform m_SavedPlatform;
    bool m_HadCompute = false;
    int m_ShaderLevel = 0;
};

using DepthOfField = DepthOfFieldWorld;
using DepthOfFieldDeprecated = DepthOfFieldWorld;
} // namespace

TEST_F(DepthOfField, ClampsAreStoredAndTheFocalPlaneFollowsItsTransformOverTheFarPlane)
{
    auto* dof = NewDof();
    // Three settings outside their ranges. The frame is expected to write the limits back into the
    // fields, not just use them while drawing.
    dof->aperture = -3.0f;
    dof->maxBlurSize = 0.01f;
    dof->focalSize = 5.0f;
    OrvixEngine::RenderTexture* destination = NewTarget(kSize, kSize);
    dof->OnRenderImage(m_Source, destination);
    EXPECT_EQ(dof->aperture, 0.0f);
    EXPECT_EQ(dof->maxBlurSize, 0.1f);
    EXPECT_EQ(dof->focalSize, 2.0f);
    EXPECT_NEAR(dof->focalDistance01, PlaneOf(10.0f), 1e-5f) << "the clip-range rule";
    Vector4f focus = VectorSent(dof->dofMaterial, "_FocusParams");
    // The layout WriteCoc relies on: 1, focal size, aperture / 10, focal plane. The aperture was
    // raised to 0, so z is 0.
    EXPECT_EQ(focus.x, 1.0f);
    EXPECT_EQ(focus.y, 2.0f);
    EXPECT_EQ(focus.z, 0.0f);
    EXPECT_NEAR(focus.w, PlaneOf(10.0f), 1e-5f);

    // A transform 20 units ahead: its viewport depth over the far plane,
    // which the clip-range rule would place at 19.7 / 49.7.
    OrvixEngine::GameObject* target = Keep(Make("Focus"));
    ScriptNullCheck(target)->get_transform()->set_position(OrvixEngine::Vector3{0.0f, 0.0f, 20.0f});
    dof->focalTransform = target->get_transform();
    // Set to a value inside the range again, so that the strength can be checked as 4 / 10 = 0.4.
    dof->aperture = 4.0f;
    dof->OnRenderImage(m_Source, destination);
    // 20 / 50 = 0.4, against 19.7 / 49.7, about 0.3964, by the other rule. The gap of 0.0036 is
    // well above the 1e-3 asked for next, so the two rules cannot be confused.
    EXPECT_NEAR(dof->focalDistance01, 20.0f / kFar, 1e-5f);
    EXPECT_GT(std::fabs(dof->focalDistance01 - PlaneOf(20.0f)), 1e-3f);
    focus = VectorSent(dof->dofMaterial, "_FocusParams");
    EXPECT_NEAR(focus.z, 0.4f, 1e-6f);
    EXPECT_NEAR(focus.w, 20.0f / kFar, 1e-5f);
}

TEST_F(DepthOfField, SampleCountsAndVisualisationPickTheirPasses)
{
    // One row per combination, with the passes expected from the depth of field material in
    // drawing order.
    struct Case
    {
        int sampleCount;
        bool high;
        bool visualize;
        int blurType;
        std::vector<int> passes;
    };
    // Pass 0 writes the circle of confusion and 6 shrinks. Then 11 is the single ring and 17 the
    // double one, 12 the plain composite and 18 the four-tap one. High resolution stops after the
    // disc, and visualising replaces everything after pass 0 with 16.
    const Case cases[] = {
        {0, false, false, 0, {0, 6, 11, 12}}, {1, false, false, 0, {0, 6, 17, 12}},
        {2, false, false, 0, {0, 6, 17, 18}}, {7, false, false, 0, {0, 6, 11, 12}},
        {0, true, false, 0, {0, 11}},         {2, true, false, 0, {0, 17}},
        {2, false, true, 0, {0, 16}},         {2, false, true, 1, {0, 16}},
        {2, false, false, 5, {0, 6, 17, 18}},
    };
    // With compute available, blur type alone decides about the bokeh path. The row with type 5
    // then shows that an unknown type runs the disc blur.
    SetCompute(true);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "samples " << c.sampleCount << " high " << c.high
                                        << " visualize " << c.visualize << " type " << c.blurType);
        auto* dof = NewDof();
        dof->blurSampleCount = c.sampleCount;
        dof->highResolution = c.high;
        dof->visualizeFocus = c.visualize;
        dof->blurType = c.blurType;
        OrvixEngine::RenderTexture* destination = NewTarget(kSize, kSize);
        m_Journal.entries.clear();
        SetBlitJournal(&m_Journal);
        dof->OnRenderImage(m_Source, destination);
        SetBlitJournal(nullptr);
        EXPECT_EQ(MaterialPasses(m_Journal, dof->dofMaterial), c.passes) << m_Console.Text();
        // The circle of confusion goes into the source itself.
        ASSERT_FALSE(m_Journal.entries.empty());
        // Source and destination of pass 0 must be the same texture, as the later passes read
        // colour and circle of confusion together from it.
        const InstanceID sourceID = m_Source->GetInstanceID();
        bool wroteSource = false;
        for (const BlitJournalEntry& entry : m_Journal.entries)
            if (entry.kind == BlitJournalEntry::kBlitMaterialPass && entry.pass == 0)
                wroteSource = entry.source == sourceID && entry.destination == sourceID;
        EXPECT_TRUE(wroteSource);
        // _Offsets.y holds the blur width: the default of 2 becomes 4. Visualised frames are
        // skipped because they run no disc pass.
        if (c.high && !c.visualize)
        {
            EXPECT_NEAR(VectorSent(dof->dofMaterial, "_Offsets").y, 4.0f, 1e-6f)
                << "the width doubles at high resolution";
        }
        ScriptNullCheck(dof->get_gameObject());
        // Destroyed before the next row adds its own component.
        OrvixEngine::Object::DestroyImmediate(dof);
    }
}

TEST_F(DepthOfField, TheComputePathsMakeTheirBuffersAndTheFullResolutionOneOverwritesTheSource)
{
    // Runs both bokeh variants with default settings and then checks that OnDisable gives the GPU
    // buffers back.
    SetCompute(true);
    for (const bool high : {true, false})
    {
        SCOPED_TRACE(high ? "full resolution" : "low resolution");
        auto* dof = NewDof();
        dof->blurType = 1;
        dof->highResolution = high;
        OrvixEngine::RenderTexture* destination = NewTarget(kSize, kSize);
        m_Journal.entries.clear();
        SetBlitJournal(&m_Journal);
        dof->OnRenderImage(m_Source, destination);
        SetBlitJournal(nullptr);
        ASSERT_NE(dof->bokehMaterial, nullptr) << m_Console.Text();
        ASSERT_NE(dof->pointsBuffer, nullptr);
        ASSERT_NE(dof->drawArgsBuffer, nullptr);
        // The script wrappers hold the native buffer as a plain pointer, so the cast is needed to
        // ask for count, stride and type.
        auto* points = static_cast<::ComputeBuffer*>(dof->pointsBuffer->nativeBuffer);
        auto* arguments = static_cast<::ComputeBuffer*>(dof->drawArgsBuffer->nativeBuffer);
        ASSERT_NE(points, nullptr);
        ASSERT_NE(arguments, nullptr);
        // 90000 points of 7 floats, which makes the stride 7 * 4 = 28 bytes. The argument buffer
        // is one element of four words, 16 bytes.
        EXPECT_EQ(points->GetCount(), 90000u);
        EXPECT_EQ(points->GetStride(), 28u);
        EXPECT_EQ(points->GetType(), 2u);
        EXPECT_EQ(arguments->GetCount(), 1u);
        EXPECT_EQ(arguments->GetStride(), 16u);
        EXPECT_EQ(arguments->GetType(), 256u);
        // Passes 15, 19, 19 build the bokeh's colour source. Full resolution then blurs the source
        // across with 5 and down with 21, while low resolution blurs its half-size copy with two
        // passes of 5 and ends with composite 9.
        const std::vector<int> expected = high ? std::vector<int>{0, 15, 19, 19, 20, 5, 21}
                                               : std::vector<int>{0, 6, 15, 19, 19, 5, 5, 9};
        EXPECT_EQ(MaterialPasses(m_Journal, dof->dofMaterial), expected);
        // The bokeh material shows up once as a blit: the pass that tests texels and appends
        // points.
        EXPECT_EQ(MaterialPasses(m_Journal, dof->bokehMaterial), std::vector<int>{0});
        // Full resolution: pass 5 draws into the source it was handed.
        const InstanceID sourceID = m_Source->GetInstanceID();
        // Set when some pass 5 targets the source. At low resolution both passes of 5 work on
        // temporaries, so it has to stay false.
        bool overwroteSource = false;
        for (const BlitJournalEntry& entry : m_Journal.entries)
            if (entry.kind == BlitJournalEntry::kBlitMaterialPass && entry.pass == 5 &&
                entry.destination == sourceID)
                overwroteSource = true;
        EXPECT_EQ(overwroteSource, high);
        // Kept because OnDisable sets the fields to null. The wrappers are then asked whether
        // their native buffers are gone.
        OrvixEngine::ComputeBuffer* pointsWrapper = dof->pointsBuffer;
        OrvixEngine::ComputeBuffer* argumentsWrapper = dof->drawArgsBuffer;
        dof->OnDisable();
        EXPECT_EQ(dof->pointsBuffer, nullptr);
        EXPECT_EQ(dof->drawArgsBuffer, nullptr);
        EXPECT_EQ(dof->dofMaterial, nullptr);
        EXPECT_EQ(dof->bokehMaterial, nullptr);
        EXPECT_EQ(pointsWrapper->nativeBuffer, nullptr) << "released, not left to the collector";
        EXPECT_EQ(argumentsWrapper->nativeBuffer, nullptr);
        OrvixEngine::Object::DestroyImmediate(dof);
    }
}

TEST_F(DepthOfField, WithoutComputeTheBokehTypeRunsTheDiscBlurAndAMissingBokehShaderDisables)
{
    // First half: the shader is there but the device lacks compute. The effect must fall back to
    // the disc blur and stay enabled.
    SetCompute(false);
    auto* dof = NewDof();
    dof->blurType = 1;
    OrvixEngine::RenderTexture* destination = NewTarget(kSize, kSize);
    SetBlitJournal(&m_Journal);
    dof->OnRenderImage(m_Source, destination);
    SetBlitJournal(nullptr);
    // The default sample count of 2 gives the double ring and the four-tap composite, the same
    // passes as without the bokeh type.
    EXPECT_EQ(MaterialPasses(m_Journal, dof->dofMaterial), (std::vector<int>{0, 6, 17, 18}));
    EXPECT_EQ(dof->bokehMaterial, nullptr);
    // The fallback must not create bokeh resources either, as compute buffers need the missing
    // feature.
    EXPECT_EQ(dof->pointsBuffer, nullptr);
    EXPECT_EQ(dof->drawArgsBuffer, nullptr);
    EXPECT_TRUE(dof->get_enabled());

    // Second half: compute is there but the shader is missing. Here the component switches itself
    // off, and PrepareResources shows that without a frame being drawn.
    SetCompute(true);
    auto* bare = NewDof(false);
    bare->blurType = 1;
    bare->PrepareResources();
    EXPECT_FALSE(bare->get_enabled()) << "the missing bokeh shader switches the effect off";
    EXPECT_EQ(bare->bokehMaterial, nullptr);
}

TEST_F(DepthOfField, TheCircleOfConfusionAndTheDiscBlurMatchTheirReferences)
{
    // These numbers must equal the effect's defaults, since the frames below run without setting
    // them: focal size 0.05, strength 1.15 and a focal length of 10.
    const Focus focus{0.05f, 1.15f, PlaneOf(10.0f)};
    // 0.05 and 0.5 lie far enough from the plane at about 0.195 to saturate the circle of
    // confusion, so the picture has bands of alpha 1, 0 and 1.
    const ReferenceImage depth = BandedDepth(kSize, kSize, 0.05f, focus.plane, 0.5f);
    const ReferenceImage s0 = CocImage(m_Image, depth, focus);
    {
        auto* dof = NewDof();
        PrepareWithDepth(dof, depth);
        // WriteCoc is called on its own here. OnRenderImage would normally send this vector, so
        // the test has to do it first.
        ScriptNullCheck(dof->dofMaterial)
            ->SetVector(ORVIX_STR("_FocusParams"),
                        OrvixEngine::Vector4{1.0f, focus.size, focus.strength, focus.plane});
        dof->WriteCoc(m_Source, false);
        ExpectImage(s0, ReadBack(m_Source), "circle of confusion");
        // The bands: near and far blurred, the middle sharp.
        EXPECT_EQ(s0.At(4, 4).a, 1.0f);
        // Columns 4, 64 and 124 sit inside the near (0 to 39), middle (40 to 87) and far (88 to
        // 127) bands. The reference itself is checked here, so a depth image that lost its bands
        // would not go unnoticed.
        EXPECT_EQ(s0.At(kSize / 2, 4).a, 0.0f);
        EXPECT_EQ(s0.At(kSize - 4, 4).a, 1.0f);
        OrvixEngine::Object::DestroyImmediate(dof);
    }
    for (const bool high : {false, true})
        for (const int samples : {0, 1, 2})
        {
            SCOPED_TRACE(testing::Message()
                         << (high ? "high" : "low") << " resolution, samples " << samples);
            // A new source per run, because pass 0 overwrites the alpha of the one it is given.
            OrvixEngine::RenderTexture* source = TargetFromImage(m_Image);
            auto* dof = NewDof();
            dof->highResolution = high;
            dof->blurSampleCount = samples;
            PrepareWithDepth(dof, depth);
            OrvixEngine::RenderTexture* destination = NewTarget(kSize, kSize);
            dof->OnRenderImage(source, destination);
            // 2.0 is the effect's default blur size before any doubling; DiscBlurReference doubles
            // it itself for the high-resolution path.
            ExpectImage(DiscBlurReference(s0, 2.0f, samples, high), ReadBack(destination), "frame",
                        3);
            OrvixEngine::Object::DestroyImmediate(dof);
        }
}

TEST_F(DepthOfField, NearBlurSpreadsTheBlurredForegroundsCircleOverTheFocusedArea)
{
    // The foreground's blur should spill over the sharp area behind it. The test checks first the
    // alpha written into the source and then the frame made from it.
    const Focus focus{0.05f, 1.15f, PlaneOf(10.0f)};
    const ReferenceImage depth = BandedDepth(kSize, kSize, 0.05f, focus.plane, 0.5f);
    auto* dof = NewDof();
    dof->nearBlur = true;
    dof->foregroundOverlap = 1.5f;
    // Zero samples give the simplest disc and composite, so a mismatch in the frame points at the
    // dilation.
    dof->blurSampleCount = 0;
    PrepareWithDepth(dof, depth);
    OrvixEngine::RenderTexture* destination = NewTarget(kSize, kSize);
    dof->OnRenderImage(m_Source, destination);

    const int w = kSize / 2;
    // A half-size copy in which texels nearer than the plane carry a circle of confusion. Far
    // texels get 0, so the background's blur is not spread as well.
    const ReferenceImage foreground = Pass(w, w,
                                           [&](Uv uv)
                                           {
                                               Rgba c = m_Image.Sample(uv);
                                               const float d = DepthAtUv(depth, uv);
                                               c.a = d < focus.plane ? focus.Coc(d) : 0.0f;
                                               return c;
                                           });
    // Blur size 2 times overlap 1.5: the blur steps 3 half-size texels per tap, so three taps
    // reach 9 of them, or 18 texels of the frame.
    const float spread = 2.0f * 1.5f;
    const ReferenceImage vertical =
        Pass(w, w,
             [&](Uv uv) {
                 return Bin7(foreground, uv, Scaled(Uv{0.0f, Texel(foreground).v}, spread));
             });
    const ReferenceImage spreadOut =
        Pass(w, w,
             [&](Uv uv) {
                 return Bin7(vertical, uv, Scaled(Uv{Texel(vertical).u, 0.0f}, spread));
             });
    const ReferenceImage s0 =
        Pass(kSize, kSize,
             [&](Uv uv)
             {
                 Rgba c = m_Image.Sample(uv);
                 // The larger of the two wins, so the dilation can raise a texel's blur but not
                 // lower it.
                 c.a = std::max(focus.Coc(DepthAtUv(depth, uv)), spreadOut.Sample(uv).a);
                 return c;
             });
    const ReferenceImage written = ReadBack(m_Source);
    ExpectImage(s0, written, "dilated circle of confusion");
    // Past the near band's edge the focused texels now carry some blur.
    EXPECT_GT(written.At(NearBandEnd(kSize) + 2, 10).a, 0.1f);
    // Column 60 is past the reach of 18 texels from the edge at 40. In half-size texels, 60
    // samples 29 and 30, whose furthest taps land on 20 and 21, while the near band ends at 19.
    EXPECT_EQ(written.At(NearBandEnd(kSize) + 20, 10).a, 0.0f);
    ExpectImage(DiscBlurReference(s0, 2.0f, 0, false), ReadBack(destination), "frame", 3);
}

// A dark frame whose only out-of-focus texel is white: exactly one point,
// with the reference uv, size and colour, one vertex for the indirect draw,
// and (at full resolution, where the frame is copied out as drawn) its
// sprite centred on the texel.
TEST_F(DepthOfField, OneBrightBlurredTexelAppendsOnePointWhoseSpriteIsDrawnThere)
{
    SetCompute(true);
    // The reference uses the effect's default focus. The bright texel will lie far behind the
    // plane and everything else on it.
    const Focus focus{0.05f, 1.15f, PlaneOf(10.0f)};
    // Red grows with x and green with y, so a mirrored or turned sprite would not match.
    ReferenceImage sprite(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            sprite.At(x, y) = Rgba{(x + 1) / 5.0f, (y + 1) / 5.0f, 0.5f, 1.0f};
    sprite = sprite.Quantized8();
    // Two blurs thin the single white texel out to a small value; the large intensity lifts its
    // sprite well above one 8-bit level.
    const float intensity = 30.0f;
    const float width = 2.0f;
    for (const bool high : {true, false})
    {
        SCOPED_TRACE(high ? "full resolution" : "low resolution");
        // Full resolution: one texel; low: a 2 x 2 block, one low texel.
        const int x0 = 70;
        const int y0 = 50;
        const int extent = high ? 1 : 2;
        ReferenceImage image(kSize, kSize, Rgba{0.0f, 0.0f, 0.0f, 1.0f});
        ReferenceImage depth(kSize, kSize);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                const bool bright = x >= x0 && x < x0 + extent && y >= y0 && y < y0 + extent;
                if (bright)
                    image.At(x, y) = Rgba{1.0f, 1.0f, 1.0f, 1.0f};
                // Blur and brightness coincide: the texel that is white is also the one that is
                // out of focus. The black rest has alpha 0.
                const float z = DepthFor(bright ? 0.5f : focus.plane);
                depth.At(x, y) = Rgba{z, z, z, 1.0f};
            }
        depth = depth.Quantized8();
        const ReferenceImage s0 = CocImage(image, depth, focus);

        // The reference point: where the frame's texel (or low texel) is.
        const ReferenceImage frame =
            high ? s0 : Pass(kSize / 2, kSize / 2, [&](Uv uv) { return Box4(s0, uv); });
        // Half the size of the frame the points are taken from, so a quarter of the source in the
        // low-resolution case.
        const ReferenceImage colourSource =
            BokehColourSource(frame, frame.Width() / 2, frame.Height() / 2);
        const Uv at = frame.TexelCentre(high ? x0 : x0 / 2, high ? y0 : y0 / 2);
        const Spawn spawn = SpawnAt(colourSource, at);
        // A margin of more than one 8-bit level, so that rounding on the device cannot decide
        // whether the point appears.
        ASSERT_GT(spawn.contrast, 0.005f + 1.0f / 255.0f) << "the reference spawns there";
        // The neighbour has contrast too, since the colour source is blurred, but it is in focus.
        // Its alpha of 0 is what stops a second point.
        EXPECT_EQ(frame.At(high ? x0 + 1 : x0 / 2 + 1, high ? y0 : y0 / 2).a, 0.0f)
            << "and only there";

        OrvixEngine::RenderTexture* source = TargetFromImage(image);
        auto* dof = NewDof();
        dof->blurType = 1;
        dof->highResolution = high;
        // Threshold 0 leaves the decision to the circle of confusion and a positive contrast.
        dof->bokehThreshold = 0.0f;
        dof->bokehIntensity = intensity;
        dof->bokehScale = 1.25f; // a sprite of 5 x 5 pixels
        dof->bokehTexture = TextureFromImage(sprite);
        PrepareWithDepth(dof, depth);
        OrvixEngine::RenderTexture* destination = NewTarget(kSize, kSize);
        dof->OnRenderImage(source, destination);
        ASSERT_EQ(DrawCountOf(dof), 1u) << m_Console.Text();
        const std::vector<float> point = PointsOf(dof, 1);
        EXPECT_NEAR(point[0], at.u, 1e-5f);
        EXPECT_NEAR(point[1], at.v, 1e-5f);
        // Size is the circle of confusion times the blur width; fully blurred this is 1 * 2 = 2.
        EXPECT_NEAR(point[2], frame.Sample(at).a * width, 1e-5f);
        // Divided by the intensity to bring the error back to the scale of an 8-bit texture.
        // Otherwise one level of difference would appear 30 times as large.
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(point[3 + c] / intensity, spawn.l[c], kDofTolerance) << "channel " << c;
        EXPECT_EQ(point[6], 1.0f);
        // At low resolution the focused texels around the point take the sharp source in the
        // composite, so most of the sprite would not be visible here. A later test covers that
        // path with the whole frame out of focus.
        if (!high)
            continue;

        // T = the frame; the source blurred across by pass 5, then down by
        // pass 21 over T by the source's alpha; the sprite added on top.
        const ReferenceImage across =
            Pass(kSize, kSize,
                 [&](Uv uv) {
                     return CocWeightedBlur(s0, uv, Scaled(Uv{Texel(s0).u, 0.0f}, width));
                 });
        ReferenceImage expected = Pass(
            kSize, kSize,
            [&](Uv uv)
            {
                const Rgba down = CocWeightedBlur(across, uv, Scaled(Uv{0.0f, Texel(s0).v}, width));
                return BlendSrcAlphaRgbOnly(Rgba{down.r, down.g, down.b, across.Sample(uv).a},
                                            s0.Sample(uv));
            });
        // Offsets -2 to 2 cover the 5 x 5 pixels that follow from size 2 * scale 1.25 * 2 = 5.
        for (int oy = -2; oy <= 2; ++oy)
            for (int ox = -2; ox <= 2; ++ox)
            {
                // Pixel centres of a sprite 5 wide: offset -2 gives 0.5 - 0.4 = 0.1, offset 0 the
                // middle and offset 2 gives 0.9.
                const Rgba texel = sprite.Sample({0.5f + ox / 5.0f, 0.5f + oy / 5.0f});
                Rgba& pixel = expected.At(x0 + ox, y0 + oy);
                // Uses the colour read from the buffer, already checked above. The reference
                // colour may be off by the tolerance, and the intensity would multiply that.
                for (int c = 0; c < 3; ++c)
                    pixel[c] = Quantized(pixel[c] + texel[c] * point[3 + c]);
            }
        const ReferenceImage drawn = ReadBack(destination);
        ExpectImage(expected, drawn, "sprite", 3);
        EXPECT_GT(drawn.At(x0 + 2, y0 - 2).r, 0.05f) << "the sprite's corner shows";
        // One column past the sprite's edge the frame is still black, which pins the width to 5
        // pixels.
        EXPECT_EQ(drawn.At(x0 + 3, y0).r, 0.0f) << "and nothing past it";
    }
}

// Stripes a low texel apart spawn a point at half the texels of a 640 x 320
// frame, more than the buffer holds: the counter passes 90000 and hands its
// count to the draw, but every one of the 90000 elements is a point the
// pass appended (none written twice, none left as garbage).
TEST_F(DepthOfField, MorePointsThanTheBufferHoldsFillItExactlyAndNoMore)
{
    SetCompute(true);
    // 640 * 320 = 204800 texels, half of which is 102400, enough to pass the 90000 elements.
    constexpr int kWide = 640;
    constexpr int kTall = 320;
    const Focus focus{0.05f, 1.15f, PlaneOf(10.0f)};
    ReferenceImage image(kWide, kTall);
    ReferenceImage depth(kWide, kTall);
    // One depth for the whole frame, far enough behind the plane for a circle of confusion of 1.
    // Each point's size is then 1 * 2 = 2, which the loop below compares exactly.
    const float z = DepthFor(0.5f);
    for (int y = 0; y < kTall; ++y)
        for (int x = 0; x < kWide; ++x)
        {
            // Two bright rows, then two dark ones: rows 0 and 1 are white, 2 and 3 black. Each
            // pair is one row of the half-size colour source, so bright rows stand out from the
            // rows above and below.
            const float v = (y / 2) % 2 == 0 ? 1.0f : 0.0f;
            image.At(x, y) = Rgba{v, v, v, 1.0f};
            depth.At(x, y) = Rgba{z, z, z, 1.0f};
        }
    depth = depth.Quantized8();
    const ReferenceImage s0 = CocImage(image, depth, focus);
    const ReferenceImage colourSource = BokehColourSource(s0, kWide / 2, kTall / 2);
    // A map of the texels expected to spawn. The buffer holds just a part of them in no fixed
    // order, so a stored point can be looked up but not compared by index.
    std::vector<bool> spawns(static_cast<std::size_t>(kWide * kTall));
    std::uint32_t expected = 0;
    for (int y = 0; y < kTall; ++y)
        for (int x = 0; x < kWide; ++x)
        {
            const bool spawn = SpawnAt(colourSource, s0.TexelCentre(x, y)).contrast > 0.01f;
            spawns[static_cast<std::size_t>(y * kWide + x)] = spawn;
            expected += spawn ? 1u : 0u;
        }
    // The test means something only if the reference overfills the buffer; otherwise the checks
    // below would pass without reaching the limit.
    ASSERT_GT(expected, 90000u);

    OrvixEngine::RenderTexture* source = TargetFromImage(image);
    auto* dof = NewDof();
    dof->blurType = 1;
    dof->highResolution = true;
    dof->bokehThreshold = 0.01f;
    PrepareWithDepth(dof, depth);
    OrvixEngine::RenderTexture* destination = NewTarget(kWide, kTall);
    dof->OnRenderImage(source, destination);
    // The counter goes on counting after the buffer is full, so the draw count equals the number
    // of spawning texels and not 90000.
    EXPECT_EQ(DrawCountOf(dof), expected) << m_Console.Text();
    const std::vector<float> points = PointsOf(dof, 90000);
    // Marks texels already found, so an element written twice is noticed.
    std::vector<bool> seen(spawns.size());
    int bad = 0;
    for (std::size_t i = 0; i < 90000; ++i)
    {
        const float* p = &points[i * 7];
        // Points carry texel centres, so (x + 0.5) / 640 * 640 floors back to x even with a small
        // float error.
        const int x = static_cast<int>(std::floor(p[0] * kWide));
        const int y = static_cast<int>(std::floor(p[1] * kTall));
        const bool inside = x >= 0 && x < kWide && y >= 0 && y < kTall;
        const std::size_t at = inside ? static_cast<std::size_t>(y * kWide + x) : 0;
        if (!inside || p[6] != 1.0f || p[2] != 2.0f || !spawns[at] || seen[at])
        {
            // Just the first bad element is described. Thousands of them would otherwise bury the
            // report, and the total is checked at the end.
            if (bad++ == 0)
                ADD_FAILURE() << "element " << i << ": (" << p[0] << ", " << p[1] << ") size "
                              << p[2] << " last " << p[6];
            continue;
        }
        seen[at] = true;
    }
    EXPECT_EQ(bad, 0);
}

TEST_F(DepthOfFieldDeprecated, ResolutionsPickTheirTexturesAndSmoothnessIsRaised)
{
    // d divides the source for the medium and final textures and low divides it for the low
    // texture.
    struct Case
    {
        int resolution;
        int d;
        int low;
    };
    // Resolution 4 on 1280 x 720 takes 640 x 360 and then 320 x 180. The values 9 and -1 show that
    // an unknown resolution behaves as full size.
    const Case cases[] = {{4, 2, 4}, {0, 1, 1}, {1, 1, 1}, {2, 1, 2},
                          {3, 2, 2}, {9, 1, 1}, {-1, 1, 1}};
    constexpr int kWide = 1280;
    constexpr int kTall = 720;
    OrvixEngine::RenderTexture* source = NewTarget(kWide, kTall);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "resolution " << c.resolution);
        auto* dof = NewDeprecated();
        EXPECT_EQ(dof->resolution, 4) << "the default";
        dof->resolution = c.resolution;
        // Below the least value allowed; the frame is expected to store 0.1 back into the field.
        dof->smoothness = 0.05f;
        // Without bokeh the half-float bokeh textures are not needed, which the format check at
        // the end relies on.
        dof->bokeh = false;
        OrvixEngine::RenderTexture* destination = NewTarget(kWide, kTall);
        m_Journal.entries.clear();
        SetBlitJournal(&m_Journal);
        dof->OnRenderImage(source, destination);
        SetBlitJournal(nullptr);
        EXPECT_EQ(dof->smoothness, 0.1f);
        std::vector<BlitJournalEntry> taken;
        for (const BlitJournalEntry& entry : m_Journal.entries)
            if (entry.kind == BlitJournalEntry::kTempAcquired)
                taken.push_back(entry);
        // An ASSERT because the next lines index the first three entries.
        ASSERT_GE(taken.size(), 3u) << m_Console.Text();
        // Medium and final blur, then the low texture; nothing half-float.
        EXPECT_EQ(taken[0].destinationWidth, kWide / c.d);
        EXPECT_EQ(taken[0].destinationHeight, kTall / c.d);
        EXPECT_EQ(taken[1].destinationWidth, kWide / c.d);
        EXPECT_EQ(taken[2].destinationWidth, kWide / c.low);
        EXPECT_EQ(taken[2].destinationHeight, kTall / c.low);
        for (const BlitJournalEntry& entry : taken)
            EXPECT_NE(entry.destinationFormat,
                      static_cast<int>(OrvixEngine::RenderTextureFormat::ARGBHalf));
        OrvixEngine::Object::DestroyImmediate(dof);
    }
}

TEST_F(DepthOfFieldDeprecated, BlurLevelsRunTwoFourOrSixBlitsPerBlurPass)
{
    auto* dof = NewDeprecated();
    // BlurPass is called directly, so its material has to be made first.
    ASSERT_TRUE(dof->PrepareResources());
    OrvixEngine::RenderTexture* target = NewTarget(32, 32);
    // Level 1 blurs down and across (2 blits), level 2 adds the two diagonals (4) and level 3
    // another straight pair (6). Level 0 behaves as level 1.
    for (const auto& [level, blits] : {std::pair{1, 2}, {2, 4}, {3, 6}, {0, 2}})
    {
        m_Journal.entries.clear();
        SetBlitJournal(&m_Journal);
        dof->BlurPass(m_Source, target, level, 4, 1.75f);
        SetBlitJournal(nullptr);
        // The vector has blits elements, each of them pass 4: the pass handed in is used for all
        // steps of one call.
        EXPECT_EQ(MaterialPasses(m_Journal, dof->dofBlurMaterial), std::vector<int>(blits, 4))
            << "level " << level;
    }
}

TEST_F(DepthOfFieldDeprecated, BokehStepsRunWithBitTwoInBothStagesAndNeedASupportedShader)
{
    // bokehTarget is read as bits: 1 does not include bit two, while 2 and 3 do.
    struct Case
    {
        int target;
        int quality;
        float focalPoint;
        int bokehSteps;
    };
    // The foreground stage runs with quality 2 only beyond the near plane.
    const Case cases[] = {{1, 1, 10.0f, 0}, {2, 1, 10.0f, 1}, {3, 1, 10.0f, 1}, {2, 2, 10.0f, 2},
                          {3, 2, 10.0f, 2}, {1, 2, 10.0f, 0}, {2, 2, kNear, 1}, {2, 2, 0.1f, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "target " << c.target << " quality " << c.quality
                                        << " focal point " << c.focalPoint);
        // Each row turns bokeh on and counts how often its passes ran, once per stage that uses
        // it.
        auto* dof = NewDeprecated();
        dof->bokeh = true;
        dof->bokehTarget = c.target;
        dof->quality = c.quality;
        dof->focalPoint = c.focalPoint;
        OrvixEngine::RenderTexture* destination = NewTarget(kSize, kSize);
        m_Journal.entries.clear();
        SetBlitJournal(&m_Journal);
        dof->OnRenderImage(TargetFromImage(m_Image), destination);
        SetBlitJournal(nullptr);
        const std::vector<int> passes = MaterialPasses(m_Journal, dof->dofMaterial);
        // Passes 11 and 8 belong to one bokeh step, so both counts must equal the number of steps.
        EXPECT_EQ(std::count(passes.begin(), passes.end(), 11), c.bokehSteps) << m_Console.Text();
        EXPECT_EQ(std::count(passes.begin(), passes.end(), 8), c.bokehSteps);
        // A focal point at or before the near plane leaves nothing in front of it to blur, so the
        // foreground stage is dropped and its bokeh step with it. The comparison is strict, which
        // the row with kNear itself tests.
        const bool foreground = c.quality >= 2 && c.focalPoint > kNear;
        EXPECT_EQ(std::count(passes.begin(), passes.end(), 5), foreground ? 1 : 0);
        EXPECT_TRUE(dof->bokeh);
        if (c.bokehSteps > 0)
        {
            // The batch is shared static state sized for the last use: (128 / 4) * (128 / 4) =
            // 1024 quads.
            EXPECT_EQ(Effects::QuadMeshBatch::cellCount, (kSize / 4) * (kSize / 4))
                << "one quad per texel of the bokeh scratch";
            EXPECT_TRUE(Effects::QuadMeshBatch::HasMeshes());
            // The meshes outlive a frame but not the component; OnDisable has to free them even
            // though they are static.
            dof->OnDisable();
            EXPECT_FALSE(Effects::QuadMeshBatch::HasMeshes());
        }
        OrvixEngine::Object::DestroyImmediate(dof);
    }

    auto* unsupported = NewDeprecated(false);
    // Assigned but unsupported, unlike a missing shader. The effect itself must keep working and
    // drop the sprites alone.
    unsupported->bokehShader = UnsupportedShader();
    unsupported->bokeh = true;
    unsupported->bokehTarget = 2;
    m_Journal.entries.clear();
    SetBlitJournal(&m_Journal);
    unsupported->OnRenderImage(TargetFromImage(m_Image), NewTarget(kSize, kSize));
    SetBlitJournal(nullptr);
    EXPECT_FALSE(unsupported->bokeh) << "stored off by the first frame";
    EXPECT_FALSE(unsupported->bokehSupported);
    EXPECT_TRUE(unsupported->get_enabled());
    // The frame is still drawn, but without the bokeh passes.
    const std::vector<int> passes = MaterialPasses(m_Journal, unsupported->dofMaterial);
    EXPECT_EQ(std::count(passes.begin(), passes.end(), 8), 0);
}

namespace
{
// The older effect's blur passes over t along d (texture coordinates): 0
// weights each tap by its alpha, 1 and 2 keep the larger alpha of the blur
// and of `source` at uv, 4 is the plain binomial blur.
Rgba DeprecatedBlur(const ReferenceImage& t, Uv uv, Uv d, int pass, const ReferenceImage* source)
{
    // The plain blur is computed for every pass, since the weighted pass still takes its alpha
    // from it.
    const Rgba plain = Bin7(t, uv, d);
    if (pass == 0)
    {
        constexpr float kWeights[7] = {1.0f, 6.0f, 15.0f, 20.0f, 15.0f, 6.0f, 1.0f};
        Rgba sum;
        float weight = 0.0f;
        for (int k = -3; k <= 3; ++k)
        {
            const Rgba s =
                t.Sample({uv.u + static_cast<float>(k) * d.u, uv.v + static_cast<float>(k) * d.v});
            // A tap's weight is the binomial weight times its alpha, without the floor the newer
            // effect uses, so sharp texels contribute nothing here.
            sum = sum + (kWeights[k + 3] * s.a) * s;
            weight += kWeights[k + 3] * s.a;
        }
        // If no tap has alpha, sum and weight are both 0. The floor turns 0 / 0 into black instead
        // of a NaN.
        const float w = std::max(weight, 1e-4f);
        return {sum.r / w, sum.g / w, sum.b / w, plain.a};
    }
    // Passes 1 and 2 read source, so it must not be null for them. Keeping the larger alpha stops
    // the foreground's coverage from shrinking as it is blurred.
    if (pass == 1 || pass == 2)
        return {plain.r, plain.g, plain.b, std::max(plain.a, source->Sample(uv).a)};
    return plain;
}

ReferenceImage BlurredBy(const ReferenceImage& from, int width, int height, Uv d, int pass,
                         const ReferenceImage* source = nullptr)
{
    // d stays in texture coordinates, so one step covers the same part of the picture whatever the
    // target's size.
    return Pass(width, height, [&](Uv uv) { return DeprecatedBlur(from, uv, d, pass, source); });
}

// BlurPass into a width x height target: two blits, or the hexagon's four
// (and two more from level 3).
ReferenceImage BlurPassReference(const ReferenceImage& from, int width, int height, int level,
                                 int pass, float spread, const ReferenceImage* source = nullptr)
{
    // The spread is measured against a height of 512: 1.75 / 512 is about 0.0034 of the frame, or
    // 0.22 texels of a 64-texel texture.
    const float v = spread / 512.0f;
    const float h = spread / 512.0f; // a square frame: aspect 1
    // Down, then across. The first blit already changes to the target size, so from may be larger
    // or smaller than the result.
    ReferenceImage to = BlurredBy(BlurredBy(from, width, height, {0.0f, v}, pass, source), width,
                                  height, {h, 0.0f}, pass, source);
    if (level <= 1)
        return to;
    // The two diagonals turn the square footprint of the straight blurs into something closer to a
    // hexagon.
    to = BlurredBy(BlurredBy(to, width, height, {h, v}, pass, source), width, height, {h, -v}, pass,
                   source);
    if (level >= 3)
        to = BlurredBy(BlurredBy(to, width, height, {0.0f, v}, pass, source), width, height,
                       {h, 0.0f}, pass, source);
    return to;
}

ReferenceImage Halved(const ReferenceImage& image)
{
    // A 2 x 2 average; it expects even sides, as the integer division would otherwise lose a row
    // or column.
    return Pass(image.Width() / 2, image.Height() / 2, [&](Uv uv) { return Box4(image, uv); });
}
} // namespace

// Resolution 4 on the crate with three depth bands: the background stage
// (quality 1) and, with quality 2, the foreground stage over it.
TEST_F(DepthOfFieldDeprecated, BackgroundAndForegroundStagesMatchTheirReferences)
{
    const float plane = PlaneOf(10.0f);
    const ReferenceImage depth = BandedDepth(kSize, kSize, 0.05f, plane, 0.5f);
    // Simple mode: both slopes 1 / (plane * smoothness), no focal size.
    const float slope = 1.0f / (plane * 0.5f);
    // The two ramps of the simple mode. With the plane at 0.195 the slope is about 10.2, so a
    // depth of 0.05 gives 0.145 * 10.2, clamped to 1, and the far band at 0.5 saturates as well.
    auto nearBlur = [&](float d) { return std::clamp((plane - d) * slope, 0.0f, 1.0f); };
    auto farBlur = [&](float d) { return std::clamp((d - plane) * slope, 0.0f, 1.0f); };
    const ReferenceImage s0 = Pass(kSize, kSize,
                                   [&](Uv uv)
                                   {
                                       Rgba c = m_Image.Sample(uv);
                                       const float d = DepthAtUv(depth, uv);
                                       // The sum stays within 1, since at a given depth at most
                                       // one of the ramps is above 0. There is no sharp zone
                                       // around the plane, so a depth rounded to 8 bits may leave
                                       // the middle band slightly blurred.
                                       c.a = nearBlur(d) + farBlur(d);
                                       return c;
                                   });
    const int m = kSize / 2;
    // Half size, one plain round of two blits. It serves both as the mild blur and as the input
    // for the low texture.
    const ReferenceImage medium = BlurPassReference(Halved(s0), m, m, 1, 4, 1.75f);
    // Half the size again, four blits weighted by alpha, which keeps sharp texels out of the
    // strong blur.
    const ReferenceImage low = BlurPassReference(Halved(medium), m / 2, m / 2, 2, 0, 1.75f);
    // Mixes the medium and the strong blur by the medium's alpha, so the blur widens gradually
    // with the circle of confusion instead of jumping to the strong version.
    const ReferenceImage finalBlur = Pass(m, m,
                                          [&](Uv uv)
                                          {
                                              const Rgba a = medium.Sample(uv);
                                              Rgba out = Lerp(a, low.Sample(uv), a.a);
                                              out.a = a.a;
                                              return out;
                                          });
    // Blends the finished blur over the sharp frame by the full-size alpha. This is the complete
    // frame for quality 1 and the input of the foreground stage for quality 2.
    const ReferenceImage background = Pass(kSize, kSize,
                                           [&](Uv uv)
                                           {
                                               const Rgba c = s0.Sample(uv);
                                               Rgba out = Lerp(c, finalBlur.Sample(uv), c.a);
                                               out.a = c.a;
                                               return out;
                                           });
    for (const int quality : {1, 2})
    {
        SCOPED_TRACE(testing::Message() << "quality " << quality);
        auto* dof = NewDeprecated();
        dof->quality = quality;
        dof->focalPoint = 10.0f;
        PrepareWithDepth(dof, depth);
        // Made anew for each quality because the effect may write its alpha into the source.
        OrvixEngine::RenderTexture* source = TargetFromImage(m_Image);
        OrvixEngine::RenderTexture* destination = NewTarget(kSize, kSize);
        dof->OnRenderImage(source, destination);
        // curveStart is the plane times the default smoothness of 0.5, the value whose inverse is
        // the slope above.
        EXPECT_NEAR(dof->curveStart, plane * 0.5f, 1e-6f);
        if (quality == 1)
        {
            ExpectImage(background, ReadBack(destination), "background", 3);
            OrvixEngine::Object::DestroyImmediate(dof);
            continue;
        }
        // The second stage starts from the background's result, not from the source. Its alpha is
        // the near ramp alone, so what lies behind the plane counts as uncovered.
        const ReferenceImage foreground = Pass(kSize, kSize,
                                               [&](Uv uv)
                                               {
                                                   Rgba c = background.Sample(uv);
                                                   c.a = nearBlur(DepthAtUv(depth, uv));
                                                   return c;
                                               });
        const ReferenceImage half = Halved(foreground);
        // The unblurred input is passed as the last argument too: passes 1 and 2 compare the
        // blurred alpha with it and keep the larger.
        const ReferenceImage mediumForeground = BlurPassReference(half, m, m, 1, 2, 1.75f, &half);
        const ReferenceImage lowForeground =
            BlurPassReference(mediumForeground, m / 2, m / 2, 2, 1, 1.75f, &mediumForeground);
        // Enlarges the low foreground to the half-size texture, with its own 8-bit rounding before
        // the final composite samples it.
        const ReferenceImage spread = Pass(m, m, [&](Uv uv) { return lowForeground.Sample(uv); });
        const ReferenceImage expected =
            Pass(kSize, kSize,
                 [&](Uv uv)
                 {
                     const Rgba c = foreground.Sample(uv);
                     const Rgba f = spread.Sample(uv);
                     // The larger of sharp and spread coverage, raised by 15 percent and clamped:
                     // 0.8 becomes 0.92 and anything from about 0.87 up is fully blurred. Taking
                     // the spread alpha lets the foreground bleed past its outline.
                     Rgba out = Lerp(c, f, std::clamp(std::max(c.a, f.a) * 1.15f, 0.0f, 1.0f));
                     out.a = c.a;
                     return out;
                 });
        ExpectImage(expected, ReadBack(destination), "foreground", 3);
        OrvixEngine::Object::DestroyImmediate(dof);
    }
}

// One lit texel of the bokeh source draws one sprite: a quad about its
// cell's point, sc * a of the view wide, tinted by the texel, added onto the
// target.
TEST_F(DepthOfFieldDeprecated, OneBokehTexelAddsItsSpriteAroundItsCell)
{
    // A 16 x 16 target makes one cell one pixel, so the sprite's corners fall on pixel edges and
    // its coverage is exact.
    constexpr int kCells = 16;
    auto* dof = NewDeprecated();
    dof->bokeh = true;
    dof->bokehScale = 128.0f; // sc = 2 / 16 + 128 * 1.75 * 2 / 512 = 1
    dof->bokehIntensity = 1.0f;
    ReferenceImage sprite(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            sprite.At(x, y) = Rgba{(x + 1) / 5.0f, (y + 1) / 5.0f, 0.6f, 1.0f};
    // The sprite is stored in 8 bits, so the reference samples the rounded copy.
    sprite = sprite.Quantized8();
    dof->bokehTexture = TextureFromImage(sprite);
    ASSERT_TRUE(dof->PrepareResources());
    ASSERT_NE(dof->bokehMaterial, nullptr) << m_Console.Text();
    const int cx = 5;
    const int cy = 7;
    const Rgba lit{0.8f, 0.6f, 0.4f, 0.5f};
    // The other cells stay at zero, including their alpha. As alpha scales the quad, theirs have
    // no area and leave no trace.
    ReferenceImage info(kCells, kCells);
    info.At(cx, cy) = lit;
    OrvixEngine::RenderTexture* bokehInfo =
        TargetFromImage(info, OrvixEngine::RenderTextureFormat::ARGBHalf);
    OrvixEngine::RenderTexture* scratch =
        NewTarget(kCells, kCells, OrvixEngine::RenderTextureFormat::ARGBHalf);
    const ReferenceImage grey(kCells, kCells, Rgba{0.2f, 0.2f, 0.2f, 1.0f});
    OrvixEngine::RenderTexture* target = TargetFromImage(grey);
    dof->AddBokeh(bokehInfo, scratch, target);
    // One quad for each cell of the bokeh texture: 16 * 16 = 256.
    EXPECT_EQ(Effects::QuadMeshBatch::cellCount, kCells * kCells);

    // sc * a = 0.5 of the view: 4 pixels about the cell's lower-left corner.
    ReferenceImage expected = grey;
    // Pixels 3 to 6 across and 5 to 8 down the rows: half the view is 8 pixels of clip range on
    // 16, but sc * a is the full width in clip units of 2, giving 4 pixels.
    for (int y = cy - 2; y < cy + 2; ++y)
        for (int x = cx - 2; x < cx + 2; ++x)
        {
            // Pixel centres within the 4-pixel quad: the first samples at 0.5 / 4 = 0.125 and the
            // last at 0.875.
            const Rgba s =
                sprite.Sample({(x + 0.5f - (cx - 2)) / 4.0f, (y + 0.5f - (cy - 2)) / 4.0f});
            Rgba& pixel = expected.At(x, y);
            // Added to the grey, not blended over it. The brightest possible red is 0.2 + 0.8 = 1,
            // so clamping does not hide an error.
            pixel.r += s.r * lit.r;
            pixel.g += s.g * lit.g;
            pixel.b += s.b * lit.b;
        }
    ExpectImage(expected.Quantized8(), ReadBack(target), "sprite", 3);

    // No sprite image: the white default, so the quad is the texel's colour.
    dof->bokehTexture = nullptr;
    // A new target, as the sprites add up and the first one is still on the old.
    OrvixEngine::RenderTexture* plainTarget = TargetFromImage(grey);
    dof->AddBokeh(bokehInfo, scratch, plainTarget);
    ReferenceImage white = grey;
    for (int y = cy - 2; y < cy + 2; ++y)
        for (int x = cx - 2; x < cx + 2; ++x)
            white.At(x, y) = Rgba{0.2f + lit.r, 0.2f + lit.g, 0.2f + lit.b, 1.0f};
    ExpectImage(white.Quantized8(), ReadBack(plainTarget), "default sprite", 3);
    OrvixEngine::Object::DestroyImmediate(dof);
}

// Divisors and sizes never reach 0: a bokeh downsample below 1 counts as 1
// and a 2 x 2 source still takes 1 x 1 textures.
TEST_F(DepthOfFieldDeprecated, TinySourcesAndABokehDownsampleBelowOneTakeOneByOneTextures)
{
    // Zero would divide by zero and a negative value would give a negative size; both must behave
    // like 1.
    for (const int downsample : {0, -3, 1})
    {
        SCOPED_TRACE(testing::Message() << "bokeh downsample " << downsample);
        auto* dof = NewDeprecated();
        dof->bokeh = true;
        dof->bokehTarget = 2;
        dof->bokehDownsample = downsample;
        m_Journal.entries.clear();
        SetBlitJournal(&m_Journal);
        // A 2 x 2 source halves to 1 and then to 0 in integers, so the smaller sizes have to be
        // raised to 1 before a texture is requested.
        dof->OnRenderImage(NewTarget(2, 2), NewTarget(2, 2));
        SetBlitJournal(nullptr);
        EXPECT_EQ(dof->bokehDownsample, downsample) << "the field is left as set";
        int halfFloat = 0;
        for (const BlitJournalEntry& entry : m_Journal.entries)
        {
            if (entry.kind != BlitJournalEntry::kTempAcquired)
                continue;
            EXPECT_EQ(entry.destinationWidth, 1);
            EXPECT_EQ(entry.destinationHeight, 1);
            // Counts the half-float temporaries, which the effect uses for bokeh alone; exactly
            // two are expected.
            halfFloat += entry.destinationFormat ==
                                 static_cast<int>(OrvixEngine::RenderTextureFormat::ARGBHalf)
                             ? 1
                             : 0;
        }
        EXPECT_EQ(halfFloat, 2) << "both bokeh textures" << m_Console.Text();
        // Searching for the word without its first letter finds it with a capital or a small one.
        EXPECT_EQ(m_Console.Text().find("rror"), std::string::npos) << m_Console.Text();
        OrvixEngine::Object::DestroyImmediate(dof);
    }
}

// At low resolution with every texel out of focus the frame is the half-size
// blur upsampled, so the sprites of the points around a white block show:
// the reference points (count and values) and their sprites over the blur.
TEST_F(DepthOfField, AtLowResolutionTheSpritesOfTheReferencePointsShowOverTheBlur)
{
    SetCompute(true);
    const Focus focus{0.05f, 1.15f, PlaneOf(10.0f)};
    // Red varies with x and blue with y, while green is constant, so a swap of axes changes the
    // picture.
    ReferenceImage sprite(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            sprite.At(x, y) = Rgba{(x + 1) / 5.0f, 0.4f, (y + 1) / 5.0f, 1.0f};
    sprite = sprite.Quantized8();
    const float intensity = 4.0f;
    const float width = 2.0f;
    // The four texels about the block's centre pass it; the ring around them
    // stays below.
    const float threshold = 0.03f;
    // The opaque black frame carries a 4 x 4 white block, columns 68 to 71 and rows 48 to 51. That
    // is 2 x 2 texels at half size and the single texel (17, 12) of the 32 x 32 colour source.
    ReferenceImage image(kSize, kSize, Rgba{0.0f, 0.0f, 0.0f, 1.0f});
    // One texel of the quarter-size colour source.
    for (int y = 48; y < 52; ++y)
        for (int x = 68; x < 72; ++x)
            image.At(x, y) = Rgba{1.0f, 1.0f, 1.0f, 1.0f};
    const float z = DepthFor(0.5f);
    // The same depth everywhere, so the circle of confusion is 1 for the whole frame and the
    // composite shows the blurred image alone.
    const ReferenceImage depth = ReferenceImage(kSize, kSize, Rgba{z, z, z, 1.0f}).Quantized8();
    const ReferenceImage s0 = CocImage(image, depth, focus);
    const int h = kSize / 2;
    // The points are taken from this half-size image, and their sprites are drawn at its
    // resolution too.
    const ReferenceImage low = Pass(h, h, [&](Uv uv) { return Box4(s0, uv); });
    const ReferenceImage colourSource = BokehColourSource(low, h / 2, h / 2);
    struct Point
    {
        int x, y;
        Rgba colour;
    };
    std::vector<Point> points;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < h; ++x)
        {
            const Spawn spawn = SpawnAt(colourSource, low.TexelCentre(x, y));
            // Checked at every texel: a contrast close to the threshold could go either way after
            // rounding on the device, and the test would then fail without a real change.
            ASSERT_GT(std::fabs(spawn.contrast - threshold), 1.5f / 255.0f)
                << "a clear decision at " << x << ", " << y;
            if (spawn.contrast > threshold)
                points.push_back({x, y, intensity * spawn.l});
        }
    // The 2 x 2 half-size texels of the block, and no others.
    ASSERT_EQ(points.size(), 4u);
    // Across, then down, each rounded: what the two passes of 5 leave in the half-size target
    // before the sprites are added.
    const ReferenceImage across =
        Pass(h, h,
             [&](Uv uv) {
                 return CocWeightedBlur(low, uv, Scaled(Uv{Texel(low).u, 0.0f}, width));
             });
    ReferenceImage blurred =
        Pass(h, h,
             [&](Uv uv) {
                 return CocWeightedBlur(across, uv, Scaled(Uv{0.0f, Texel(low).v}, width));
             });
    OrvixEngine::RenderTexture* source = TargetFromImage(image);
    auto* dof = NewDof();
    dof->blurType = 1;
    dof->bokehThreshold = threshold;
    dof->bokehIntensity = intensity;
    dof->bokehScale = 1.25f;
    dof->bokehTexture = TextureFromImage(sprite);
    PrepareWithDepth(dof, depth);
    OrvixEngine::RenderTexture* destination = NewTarget(kSize, kSize);
    dof->OnRenderImage(source, destination);
    ASSERT_EQ(DrawCountOf(dof), points.size()) << m_Console.Text();
    const std::vector<float> appended = PointsOf(dof, static_cast<int>(points.size()));
    // The GPU appends in no fixed order, so each stored point is matched to a reference point by
    // its texel and not by its index.
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        const float* p = &appended[i * 7];
        const int x = static_cast<int>(std::floor(p[0] * h));
        const int y = static_cast<int>(std::floor(p[1] * h));
        const auto match = std::find_if(points.begin(), points.end(),
                                        [&](const Point& q) { return q.x == x && q.y == y; });
        ASSERT_NE(match, points.end()) << "point " << i << " at " << x << ", " << y;
        EXPECT_NEAR(p[2], width, 1e-5f);
        // The tolerance grows with the intensity that multiplied the colour: 4 * 3 / 255 is about
        // 0.047.
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(p[3 + c], match->colour[c], intensity * kDofTolerance);
    }
    // Sprites of 1 * 2 * 1.25 * 2 = 5 pixels, each added (and stored) in
    // the order the draw takes them, with the colours appended.
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        // Walks the buffer's own order. Where sprites overlap, rounding after each addition can
        // make the sum depend on that order.
        const float* p = &appended[i * 7];
        const int x = static_cast<int>(std::floor(p[0] * h));
        const int y = static_cast<int>(std::floor(p[1] * h));
        for (int oy = -2; oy <= 2; ++oy)
            for (int ox = -2; ox <= 2; ++ox)
            {
                const Rgba s = sprite.Sample({0.5f + ox / 5.0f, 0.5f + oy / 5.0f});
                Rgba& pixel = blurred.At(x + ox, y + oy);
                for (int c = 0; c < 3; ++c)
                    pixel[c] = Quantized(pixel[c] + s[c] * p[3 + c]);
            }
    }
    // With alpha 1 the composite is the half-size image enlarged bilinearly to the frame.
    const ReferenceImage expected = Pass(kSize, kSize, [&](Uv uv) { return blurred.Sample(uv); });
    ExpectImage(expected, ReadBack(destination), "low-resolution sprites", 3);
}
