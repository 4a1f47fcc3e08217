// The contrast effects and crease shading on Mesa: their temporaries and
// blit order from the blit journal, the unsharp mask and the crease frames
// against references built stage by stage from the formulas (each 8-bit
// stage rounded as its target stores it), and the contrast stretch's adapted
// range over frames of the stepped test clock against its recurrence.
#include "Scripts/Game/ImageEffects/Colour/ContrastEffects.h"
#include "Scripts/Game/ImageEffects/Edges/CreaseShading.h"

#include "Runtime/Camera/ImageFilters/BlitJournal.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Runtime/Textures/Texture/Texture.h"
#include "Scripts/OrvixEngine/Graphics.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Time.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"
#include "tests/Scripts/Game/ImageEffects/Support/EffectWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace EffectTests;
namespace Effects = Kelvandor::ImageEffects;

namespace
{
// Both sides divide by 4 without a remainder, so the half (32 x 24) and quarter (16 x 12) stages
// fall on whole texels. The sides differ, so a swapped width and height or a dropped aspect ratio
// changes the result.
constexpr int kContrastWidth = 64;
constexpr int kContrastHeight = 48;

// Reads the vector back through the native material's colour getter, with r, g, b, a standing for
// x, y, z, w. The wrapper goes through ScriptNullCheck first, so a material the effect has not
// made yet is caught there.
Vector4f VectorSent(OrvixEngine::Material* material, const char* name)
{
    const ColorRGBAf value =
        static_cast<Orvix::Material*>(ScriptNullCheck(material)->GetCachedPtr())
            ->GetColor(GetPropertyNameID(name));
    return Vector4f(value.r, value.g, value.b, value.a);
}

// What a plain blit of image into a target of that size draws (bilinear).
ReferenceImage Resampled(const ReferenceImage& image, int width, int height)
{
    // FromPass evaluates the lambda per target texel, and Quantized8 then rounds the result.
    // Without that rounding, errors would build up differently from the device, which stores each
    // stage before the next one reads it.
    return ReferenceImage::FromPass(width, height, [&](Uv uv) { return image.Sample(uv); })
        .Quantized8();
}

// One direction of the separable blur. The step is in texture coordinates, not texels, so callers
// divide a texel count by the size: 1.5 texels down a 12-row image are 1.5 / 12 = 0.125.
ReferenceImage Blurred(const ReferenceImage& image, Uv step)
{
    return ReferenceImage::FromPass(image.Width(), image.Height(),
                                    [&](Uv uv) { return Bin7(image, uv, step); })
        .Quantized8();
}

// The scalar form of Quantized8: clamp to 0..1, then round to the nearest of the 256 stored
// levels. For example 0.5 * 255 = 127.5 rounds to 128 and comes back as about 0.50196.
float Quantized(float v)
{
    return std::round(std::clamp(v, 0.0f, 1.0f) * 255.0f) / 255.0f;
}

std::vector<BlitJournalEntry> Acquired(const BlitJournal& journal)
{
    // Keeps the journal's order, so index 0 is the first temporary the effect asked for. The size
    // checks in the tests depend on that.
    std::vector<BlitJournalEntry> out;
    for (const BlitJournalEntry& entry : journal.entries)
        if (entry.kind == BlitJournalEntry::kTempAcquired)
            out.push_back(entry);
    return out;
}

// The fixture shared by the three effects. It holds one crate source as a render target and as a
// reference image, so a test can run the effect on m_Source and compute the expected frame from
// m_Image.
class ContrastWorld : public EffectWorld
{
protected:
    void SetUp() override
    {
        Start(kContrastWidth, kContrastHeight);
        // Without a device there is no target to create, so m_Source stays null.
        if (!HasDevice())
            return;
        m_Source = CrateTarget(kContrastWidth, kContrastHeight, m_Image);
        ASSERT_NE(m_Source, nullptr);
    }
    void TearDown() override
    {
        // The recorder holds a raw pointer to m_Journal, which dies with the fixture. It is
        // cleared here as well, in case a test body ended between setting and clearing it.
        SetBlitJournal(nullptr);
        EffectWorld::TearDown();
    }

    void ExpectImage(const ReferenceImage& expected, const ReferenceImage& drawn,
                     const std::string& label)
    {
        // The extra 1e-5 keeps a difference of exactly the tolerance from failing through float
        // rounding. The console text goes into the message because a shader or material error
        // usually explains a wrong picture.
        const ImageComparison comparison = CompareImages(expected, drawn);
        EXPECT_TRUE(comparison.Within(kTolerance + 1e-5f))
            << label << ": " << comparison.Describe() << m_Console.Text();
    }

    Effects::ContrastEnhance* NewEnhance()
    {
        // Both shaders are assigned before the caller draws a frame, as the effect builds its two
        // materials from them.
        auto* enhance = AddEffect<Effects::ContrastEnhance>();
        enhance->separableBlurShader = EffectShader("ImageEffects/Common/SeparableBlur");
        enhance->compositeShader = EffectShader("ImageEffects/Contrast/UnsharpComposite");
        return enhance;
    }

    Effects::ContrastStretch* NewStretch()
    {
        // OnEnable is left to the tests. They call it before they touch adaptTextures, whose two
        // slots are expected to exist from then on.
        auto* stretch = AddEffect<Effects::ContrastStretch>();
        stretch->luminanceShader = EffectShader("ImageEffects/Contrast/Luminance");
        stretch->reduceShader = EffectShader("ImageEffects/Contrast/Reduce");
        stretch->adaptShader = EffectShader("ImageEffects/Contrast/Adapt");
        stretch->applyShader = EffectShader("ImageEffects/Contrast/Apply");
        return stretch;
    }

    Effects::CreaseShading* NewCrease()
    {
        // The materials do not exist yet after this. A test that binds its own depth has to call
        // PrepareResources first, because SetSyntheticDepth needs depthFetchMaterial.
        auto* crease = AddEffect<Effects::CreaseShading>();
        crease->blurShader = EffectShader("ImageEffects/Common/SeparableBlur");
        crease->depthFetchShader = EffectShader("ImageEffects/Crease/DepthFetch");
        crease->creaseApplyShader = EffectShader("ImageEffects/Crease/Apply");
        return crease;
    }

    // The effect's input on the device; m_Image below is what the references sample in its place.
    OrvixEngine::RenderTexture* m_Source = nullptr;
    ReferenceImage m_Image;
    // Entries pile up over frames, so a test that journals several frames clears them before each
    // one.
    BlitJournal m_Journal;
};

using ContrastEnhance = ContrastWorld;
using ContrastStretch = ContrastWorld;
using CreaseShading = ContrastWorld;
} // namespace

TEST_F(ContrastEnhance, ASixBySixSourceWorksWithThreeAndOneTemporaries)
{
    // The defaults are checked before blurSpread is changed, as the serialized values of a new
    // component.
    auto* enhance = NewEnhance();
    EXPECT_EQ(enhance->intensity, 0.5f);
    EXPECT_EQ(enhance->threshold, 0.0f);
    EXPECT_EQ(enhance->blurSpread, 1.0f);
    enhance->blurSpread = 0.5f;
    OrvixEngine::RenderTexture* source = NewTarget(6, 6);
    OrvixEngine::RenderTexture* destination = NewTarget(6, 6);
    SetBlitJournal(&m_Journal);
    enhance->OnRenderImage(source, destination);
    SetBlitJournal(nullptr);
    std::string kinds;
    for (const BlitJournalEntry& entry : m_Journal.entries)
        kinds += std::to_string(entry.kind);
    // Kinds: 0 blit, 1 material pass, 3 acquire, 4 release. Half, quarter,
    // the two blur rounds each releasing its input, the composite, the last
    // release.
    EXPECT_EQ(kinds, "3030431431414") << m_Console.Text();
    // A 6 x 6 source gives a 3 x 3 half and, since 6 / 4 is 1 in integers, a 1 x 1 quarter. The
    // four entries are the half, the quarter and one output for each of the two blur rounds.
    const std::vector<BlitJournalEntry> sizes = Acquired(m_Journal);
    ASSERT_EQ(sizes.size(), 4u);
    EXPECT_EQ(sizes[0].destinationWidth, 3);
    EXPECT_EQ(sizes[0].destinationHeight, 3);
    // Starts at 1 because entry 0 is the half-size texture; the other three share the quarter
    // size.
    for (int i = 1; i < 4; ++i)
    {
        EXPECT_EQ(sizes[static_cast<std::size_t>(i)].destinationWidth, 1);
        EXPECT_EQ(sizes[static_cast<std::size_t>(i)].destinationHeight, 1);
        EXPECT_EQ(sizes[static_cast<std::size_t>(i)].depthBits, 0);
    }
    // The last blur round steps along x by the spread in quarter texels.
    const Vector4f offsets = VectorSent(enhance->separableBlurMaterial, "_BlurOffsets");
    // Spread over quarter width: 0.5 / 1 = 0.5. Had the effect divided by the unrounded 6 / 4 =
    // 1.5, this would be a third.
    EXPECT_EQ(offsets.x, 0.5f);
    EXPECT_EQ(offsets.y, 0.0f);
    // The last entry is the release of the blurred texture, so the composite is the one before it.
    // It must come before that release because it still reads the texture.
    const BlitJournalEntry& composite = m_Journal.entries[m_Journal.entries.size() - 2];
    EXPECT_EQ(composite.source, source->GetInstanceID());
    EXPECT_EQ(composite.destination, destination->GetInstanceID());
    EXPECT_EQ(composite.material, enhance->compositeMaterial->GetInstanceID());
}

TEST_F(ContrastEnhance, TheFrameIsTheUnsharpMaskOfTheBlurredQuarter)
{
    // The stages that do not depend on the threshold are computed once, outside the loop.
    auto* enhance = NewEnhance();
    enhance->intensity = 0.8f;
    enhance->blurSpread = 1.5f;
    const ReferenceImage half = Resampled(m_Image, kContrastWidth / 2, kContrastHeight / 2);
    const ReferenceImage quarter = Resampled(half, kContrastWidth / 4, kContrastHeight / 4);
    // Vertical before horizontal, as the effect does it. The first result is rounded to 8 bits
    // before the second reads it, so swapping the two could move texels by a level. The steps are
    // 1.5 / 12 = 0.125 down and 1.5 / 16 = 0.09375 across.
    const ReferenceImage vertical = Blurred(quarter, Uv{0.0f, 1.5f / (kContrastHeight / 4)});
    const ReferenceImage blurred = Blurred(vertical, Uv{1.5f / (kContrastWidth / 4), 0.0f});
    // The two ends of the range. At 0 a texel is sharpened as soon as its luminance differs from
    // the blur's; at 1 a difference of two 0..1 colours cannot get past the threshold, so the
    // source must come through unchanged.
    for (const float threshold : {0.0f, 1.0f})
    {
        enhance->threshold = threshold;
        const ReferenceImage expected =
            ReferenceImage::FromPass(kContrastWidth, kContrastHeight,
                                     [&](Uv uv)
                                     {
                                         // With c = 0.6 and a blurred value of 0.4, d is 0.2 and
                                         // the output is 0.6 + 0.8 * 0.2 = 0.76. The blurred
                                         // quarter is sampled bilinearly, which enlarges it to the
                                         // frame in the same step.
                                         const Rgba c = m_Image.Sample(uv);
                                         const Rgba d = c - blurred.Sample(uv);
                                         if (std::fabs(Luminance(d)) <= threshold)
                                             return c;
                                         Rgba out = c + 0.8f * d;
                                         out.a = c.a;
                                         return out;
                                     })
                .Quantized8();
        OrvixEngine::RenderTexture* target = NewTarget(kContrastWidth, kContrastHeight);
        enhance->OnRenderImage(m_Source, target);
        ExpectImage(expected, ReadBack(target), "threshold " + std::to_string(threshold));
    }
}

TEST_F(ContrastStretch, TheReduceChainHalvesDownToOnePixel)
{
    // The chain lists the reduce targets in order. Sides halve in integers and stop at 1, so 5 x 3
    // goes to 2 x 1 and then 1 x 1, while a 1 x 1 source has nothing to reduce.
    struct Case
    {
        int width;
        int height;
        std::vector<std::pair<int, int>> chain;
    };
    for (const Case& c : {Case{1, 1, {}}, Case{5, 3, {{2, 1}, {1, 1}}}})
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        auto* stretch = NewStretch();
        // Called by hand so that the adaptation slots exist before the frame is drawn.
        stretch->OnEnable();
        OrvixEngine::RenderTexture* source = NewTarget(c.width, c.height);
        OrvixEngine::RenderTexture* destination = NewTarget(c.width, c.height);
        m_Journal.entries.clear();
        SetBlitJournal(&m_Journal);
        stretch->OnRenderImage(source, destination);
        SetBlitJournal(nullptr);
        const std::vector<BlitJournalEntry> acquired = Acquired(m_Journal);
        // One more than the chain: the full-size luminance texture comes first, which is why the
        // chain entries are found at i + 1 below.
        ASSERT_EQ(acquired.size(), c.chain.size() + 1);
        EXPECT_EQ(acquired[0].destinationWidth, c.width);
        EXPECT_EQ(acquired[0].destinationHeight, c.height);
        // Made on first use: a 1 x 1 source never needs it.
        const InstanceID reduce = stretch->reduceMaterial != nullptr
                                      ? stretch->reduceMaterial->GetInstanceID()
                                      : kInstanceIDNone;
        int reduces = 0;
        // A plain blit carries no material, and reduce is also kInstanceIDNone when the material
        // was not made. Without the first test those blits would be counted as reduce passes.
        for (const BlitJournalEntry& entry : m_Journal.entries)
            if (entry.material != kInstanceIDNone && entry.material == reduce)
                ++reduces;
        EXPECT_EQ(reduces, static_cast<int>(c.chain.size()));
        for (std::size_t i = 0; i < c.chain.size(); ++i)
        {
            EXPECT_EQ(acquired[i + 1].destinationWidth, c.chain[i].first);
            EXPECT_EQ(acquired[i + 1].destinationHeight, c.chain[i].second);
        }
        stretch->OnDisable();
    }
}

TEST_F(ContrastStretch, TheAppliedRangeFollowsTheRecurrenceOverFiveFrames)
{
    // Follows the adapted range over several frames. Red of the 1 x 1 slot holds the low end and
    // green the high end, and each frame's result is the start of the next.
    auto* stretch = NewStretch();
    stretch->adaptationSpeed = 0.2f;
    // The limits hold the range open: the low end may not rise above 0.3 and the high end may not
    // sink below 0.5, which bounds how far a flat picture can be stretched.
    stretch->limitMinimum = 0.3f;
    stretch->limitMaximum = 0.5f;
    stretch->OnEnable();
    // The first frame reads slot 0: a known range instead of uncleared memory.
    OrvixEngine::Graphics::Blit(OrvixEngine::Texture2D::get_blackTexture(),
                                stretch->adaptTextures->At(0),
                                SolidColourMaterial(OrvixEngine::Color{0.1f, 0.9f, 0.0f, 1.0f}));
    // The slot stores 8 bits, so the recurrence must start from the rounded values and not from
    // 0.1 and 0.9 themselves.
    float low = Quantized(0.1f);
    float high = Quantized(0.9f);
    // The frame's range: the 8-bit luminance's least and greatest values.
    float least = 1.0f;
    // The two start at opposite ends, so the first pixel replaces both unless it already lies at
    // that end.
    float greatest = 0.0f;
    for (const Rgba& p : m_Image.Pixels())
    {
        least = std::min(least, Quantized(Luminance(p)));
        greatest = std::max(greatest, Quantized(Luminance(p)));
    }
    // The time manager's first frames move by fixed steps; the frames after
    // them by the clock.
    for (int warmUp = 0; warmUp < 2; ++warmUp)
    {
        GetTestClock().Advance(0.02);
        GetTimeManager()->Update();
    }
    // Frame times differ on purpose, so a rate applied per frame instead of per second would show
    // up.
    for (const double seconds : {1.0 / 30.0, 1.0 / 60.0, 0.05, 0.1, 1.0 / 30.0})
    {
        GetTestClock().Advance(seconds);
        GetTimeManager()->Update();
        const float dt = OrvixEngine::Time::get_deltaTime();
        ASSERT_NEAR(dt, seconds, 1e-5);
        // The step is independent of the frame rate. At 1/30 s it is 1 - 0.8 = 0.2; at 1/60 s it
        // is 1 - sqrt(0.8), about 0.106, and two of those steps make one of 0.2. At 0.1 s it is 1
        // - 0.8 * 0.8 * 0.8 = 0.488.
        const float k = std::clamp(1.0f - std::pow(1.0f - 0.2f, 30.0f * dt), 0.01f, 1.0f);
        // Move towards the frame's value, then limit, then round, in that order: the next frame
        // reads back the limited and rounded number.
        low = Quantized(std::min(low + (least - low) * k, 0.3f));
        high = Quantized(std::max(high + (greatest - high) * k, 0.5f));

        OrvixEngine::RenderTexture* target = NewTarget(kContrastWidth, kContrastHeight);
        stretch->OnRenderImage(m_Source, target);
        SCOPED_TRACE("dt " + std::to_string(dt));
        const Vector4f sent = VectorSent(stretch->adaptMaterial, "_AdaptParams");
        EXPECT_FLOAT_EQ(sent.x, k);
        EXPECT_EQ(sent.y, 0.3f);
        EXPECT_EQ(sent.z, 0.5f);
        // After OnRenderImage, currentAdaptIndex names the slot this frame wrote.
        const ReferenceImage adapted =
            ReadBack(stretch->adaptTextures->At(stretch->currentAdaptIndex));
        EXPECT_NEAR(adapted.At(0, 0).r, low, 1.0f / 255.0f + 1e-5f);
        EXPECT_NEAR(adapted.At(0, 0).g, high, 1.0f / 255.0f + 1e-5f);
        // The expected picture uses the range read back rather than the computed one. The checks
        // above allow one level of error, and dividing by a span of 0.2 would turn that level into
        // five.
        const float lo = adapted.At(0, 0).r;
        // The floor of one 8-bit level keeps the division finite if both ends should meet.
        const float span = std::max(adapted.At(0, 0).g - lo, 1.0f / 255.0f);
        const ReferenceImage expected = ReferenceImage::FromPass(kContrastWidth, kContrastHeight,
                                                                 [&](Uv uv)
                                                                 {
                                                                     Rgba c = m_Image.Sample(uv);
                                                                     // Alpha stays out of the stretch. With lo = 0.1 and
                                                                     // span = 0.8, a channel of 0.5 maps to 0.5 and one
                                                                     // of 0.9 to 1.
                                                                     for (int ch = 0; ch < 3; ++ch)
                                                                         c[ch] =
                                                                             (c[ch] - lo) / span;
                                                                     return c;
                                                                 })
                                            .Quantized8();
        ExpectImage(expected, ReadBack(target), "stretched");
    }
    stretch->OnDisable();
}

TEST_F(ContrastStretch, SpeedOneJumpsSpeedZeroCreepsAndTheSlotsLiveWhileEnabled)
{
    auto* stretch = NewStretch();
    stretch->OnEnable();
    for (int i = 0; i < 2; ++i)
    {
        OrvixEngine::RenderTexture* slot = stretch->adaptTextures->At(i);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->get_width(), 1);
        EXPECT_EQ(slot->get_height(), 1);
        EXPECT_EQ(static_cast<int>(static_cast<::Object*>(slot->GetCachedPtr())->GetHideFlags()),
                  61);
    }
    // The frame time must be above zero here: pow(0, 0) is 1, so at a zero delta speed 1 would
    // give the same 0.01 as speed 0.
    GetTestClock().Advance(0.02);
    GetTimeManager()->Update();
    struct Case
    {
        float speed;
        float k;
    };
    // Speed 1 gives 1 - 0 = 1, a jump to the new range. Speed 0 gives 1 - 1 = 0, which the lower
    // clamp lifts to 0.01, so the range still creeps.
    for (const Case c : {Case{1.0f, 1.0f}, Case{0.0f, 0.01f}})
    {
        stretch->adaptationSpeed = c.speed;
        stretch->OnRenderImage(m_Source, NewTarget(kContrastWidth, kContrastHeight));
        EXPECT_EQ(VectorSent(stretch->adaptMaterial, "_AdaptParams").x, c.k) << "speed " << c.speed;
        EXPECT_EQ(
            static_cast<int>(
                static_cast<::Object*>(stretch->adaptMaterial->GetCachedPtr())->GetHideFlags()),
            61);
    }
    // Copies of the pointers, because OnDisable clears the fields. op_Implicit then tells whether
    // the objects behind them were destroyed and not just forgotten.
    OrvixEngine::RenderTexture* slot = stretch->adaptTextures->At(0);
    OrvixEngine::Material* material = stretch->applyMaterial;
    stretch->OnDisable();
    EXPECT_EQ(stretch->adaptTextures->At(0), nullptr);
    EXPECT_FALSE(OrvixEngine::Object::op_Implicit(slot));
    EXPECT_FALSE(OrvixEngine::Object::op_Implicit(material));
    EXPECT_EQ(stretch->applyMaterial, nullptr);

    // A shader left unassigned switches the component off at Start, silently.
    stretch->reduceShader = nullptr;
    // Switched on first, so that the false read after Start can be put down to Start.
    stretch->set_enabled(true);
    // Drops what earlier steps logged; the empty text checked below then covers Start alone.
    m_Console.Text().clear();
    stretch->Start();
    EXPECT_FALSE(stretch->get_enabled());
    EXPECT_EQ(m_Console.Text(), "");
}

namespace
{
// The depth buffer value whose linear depth is l, for planes near, far.
float DepthFor(float l, const float zb[4])
{
    // The inverse of l = 1 / (zb[0] * z + zb[1]), solved for z. l must not be 0.
    return (1.0f / l - zb[1]) / zb[0];
}
} // namespace

TEST_F(CreaseShading, SoftnessZeroUsesTheUnblurredHalfSizeDepth)
{
    auto* crease = NewCrease();
    // The default is checked before it is overwritten; softness 0 is the path without blur rounds.
    EXPECT_EQ(crease->softness, 1);
    crease->softness = 0;
    OrvixEngine::RenderTexture* destination = NewTarget(kContrastWidth, kContrastHeight);
    SetBlitJournal(&m_Journal);
    crease->OnRenderImage(m_Source, destination);
    SetBlitJournal(nullptr);
    const std::vector<BlitJournalEntry>& e = m_Journal.entries;
    std::string kinds;
    for (const BlitJournalEntry& entry : e)
        kinds += std::to_string(entry.kind);
    // Acquire full, acquire half, depth fetch pass, plain blit down, apply pass, two releases.
    // This is an ASSERT because the indices below rely on exactly this order.
    ASSERT_EQ(kinds, "3310144") << m_Console.Text();
    EXPECT_EQ(e[1].destinationWidth, kContrastWidth / 2);
    EXPECT_EQ(e[1].destinationHeight, kContrastHeight / 2);
    // Entry 3 is the shrinking blit from the full-size depth into the half-size texture.
    EXPECT_EQ(e[3].source, e[0].destination);
    EXPECT_EQ(e[3].destination, e[1].destination);
    // The apply pass is handed the half-size texture itself, so with softness 0 no blurred copy
    // stands between them.
    EXPECT_EQ(static_cast<Orvix::Material*>(crease->creaseApplyMaterial->GetCachedPtr())
                  ->GetTexture(GetPropertyNameID("_BlurredDepthTexture"))
                  ->GetInstanceID(),
              e[1].destination);
}

TEST_F(CreaseShading, AFrameOverADepthStepDarkensTheNearSideOfTheCrease)
{
    auto* crease = NewCrease();
    crease->intensity = 0.02f;
    crease->spread = 16.0f;
    // Makes depthFetchMaterial, which SetSyntheticDepth below needs.
    ASSERT_TRUE(crease->PrepareResources());
    float zb[4];
    ZBufferParamsFor(0.3f, 50.0f, zb);
    // Far on the left third, near on the rest, with a slope below.
    ReferenceImage depth(kContrastWidth, kContrastHeight);
    for (int y = 0; y < kContrastHeight; ++y)
        for (int x = 0; x < kContrastWidth; ++x)
        {
            // Rows 0 to 7 rise from 0.2 at the left to 0.4 at the right. Above them the depth
            // drops from 0.4 to 0.2 between columns 20 and 21.
            const float l =
                y < 8 ? 0.2f + 0.2f * x / (kContrastWidth - 1.0f) : (x < 21 ? 0.4f : 0.2f);
            const float z = DepthFor(l, zb);
            depth.At(x, y) = Rgba{z, z, z, 1.0f};
        }
    // The texture holds 8-bit values, so the reference has to linearise the rounded depth, not the
    // ideal one.
    depth = depth.Quantized8();
    SetSyntheticDepth(crease->depthFetchMaterial, depth, 0.3f, 50.0f);
    const ReferenceImage full =
        ReferenceImage::FromPass(kContrastWidth, kContrastHeight,
                                 [&](Uv uv)
                                 {
                                     const float l =
                                         Lin01(depth.Sample(uv, SampleFilter::kNearest).r, zb);
                                     return Rgba{l, l, l, l};
                                 })
            .Quantized8();
    // 16 / 512 = 0.03125 of the height, and divided by the aspect of 4 / 3 about 0.0234 of the
    // width. On the 32 x 24 texture both are 0.75 texels, so the blur is equally wide in both
    // directions.
    const float step = 16.0f / 512.0f;
    const float aspect = static_cast<float>(kContrastWidth) / kContrastHeight;
    const ReferenceImage half = Resampled(full, kContrastWidth / 2, kContrastHeight / 2);
    const ReferenceImage blurred = Blurred(Blurred(half, Uv{0.0f, step}), Uv{step / aspect, 0.0f});
    const ReferenceImage expected =
        ReferenceImage::FromPass(kContrastWidth, kContrastHeight,
                                 [&](Uv uv)
                                 {
                                     const Rgba c = m_Image.Sample(uv);
                                     const float f = full.Sample(uv).r;
                                     const float b = blurred.Sample(uv).r;
                                     // Texels deeper than their blurred surroundings darken; for
                                     // the others max gives 0 and k stays 1. With f = 0.4 and b =
                                     // 0.3, k = 1 - 0.1 * 0.02 * 100 = 0.8.
                                     const float k = std::clamp(
                                         1.0f - std::max(f - b, 0.0f) * 0.02f * 100.0f, 0.0f, 1.0f);
                                     return Rgba{c.r * k, c.g * k, c.b * k, c.a};
                                 })
            .Quantized8();
    OrvixEngine::RenderTexture* target = NewTarget(kContrastWidth, kContrastHeight);
    crease->OnRenderImage(m_Source, target);
    const ReferenceImage drawn = ReadBack(target);
    ExpectImage(expected, drawn, "crease");
    // The step darkens: some texel beside it is well below the source.
    float darkest = 1.0f;
    // Columns 14 to 27 straddle the step at 21, and row 30 lies well above the sloped rows. This
    // guards against a reference and a frame that agree because neither darkens anything.
    for (int x = 14; x < 28; ++x)
        darkest = std::min(darkest, drawn.At(x, 30).g / std::max(m_Image.At(x, 30).g, 1e-3f));
    EXPECT_LT(darkest, 0.9f);
}
