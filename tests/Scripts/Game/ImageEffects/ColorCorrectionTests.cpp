// The colour correction effects on Mesa: the baked curve rows, the curves'
// blit graph with and without the selective pass, their frames over
// crate-base.png and a synthetic depth image, the lookup strips accepted and
// refused, the identity table's scale and offset, a rotation strip's frames
// against a plain trilinear look-up, a device without 3D textures, and the
// ramp. References come from the formulas, computed here.
#include "Scripts/Game/ImageEffects/Colour/ColorCorrection.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Runtime/Camera/ImageFilters/BlitJournal.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Textures/Texture3D/Texture3D.h"
#include "Scripts/OrvixEngine/AnimationCurve.h"
#include "Scripts/OrvixEngine/Graphics.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Object.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "tests/Scripts/Game/ImageEffects/EffectReferences.h"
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
// Every frame in these suites is drawn at this size. Both numbers are even, so the synthetic depth
// image below splits cleanly at column 32 and row 24.
constexpr int kCorrectionWidth = 64;
constexpr int kCorrectionHeight = 48;

// Reads the flags from the native object behind the script object, so the tests see what the
// engine has stored. ScriptNullCheck guards a null script object before the native pointer is
// fetched.
int StoredHideFlags(OrvixEngine::Object* object)
{
    return static_cast<int>(
        static_cast<::Object*>(ScriptNullCheck(object)->GetCachedPtr())->GetHideFlags());
}

// The search resumes one character after each hit, so overlapping matches count separately: "aa"
// occurs twice in "aaa".
int Occurrences(const std::string& text, const std::string& what)
{
    int count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// Looks the value up on the native material by property ID, which shows what a component really
// sent and not what its own fields say.
float SentFloat(OrvixEngine::Material* material, const char* name)
{
    return static_cast<Orvix::Material*>(ScriptNullCheck(material)->GetCachedPtr())
        ->GetFloat(GetPropertyNameID(name));
}

// A two-key curve; slopes equal to the chord make it the straight line.
OrvixEngine::AnimationCurve* Line(float from, float to)
{
    // The keys sit at times 0 and 1, so to - from is already the slope and needs no division.
    // Line(0.1f, 0.9f) has slope 0.8 at both ends.
    auto* keys = ScriptArrayNew<OrvixEngine::Keyframe>(2);
    keys->At(0).Ctor(0.0f, from, to - from, to - from);
    keys->At(1).Ctor(1.0f, to, to - from, to - from);
    return ScriptNew<OrvixEngine::AnimationCurve>(keys);
}

// One fixture serves the three suites through the aliases below it. It holds the crate picture
// twice, as the render target the effects read and as the image the references are computed from.
class ColourCorrectionWorld : public EffectWorld
{
protected:
    void SetUp() override
    {
        // Without a device the rest of the setup is left out, so m_Source stays null. TearDown
        // makes the same check before it writes the capabilities back.
        Start(kCorrectionWidth, kCorrectionHeight);
        if (!HasDevice())
            return;
        // A test may switch a capability off. The copy is taken before the test body runs, so
        // TearDown can restore it for the tests that follow.
        m_SavedCaps = GetDeviceCaps();
        m_Source = CrateTarget(kCorrectionWidth, kCorrectionHeight, m_Image);
        ASSERT_NE(m_Source, nullptr);
    }
    void TearDown() override
    {
        // The journal is a member of the fixture. A failed ASSERT leaves a test body early, before
        // its own detaching call, so it is detached here as well; otherwise the device layer would
        // keep a pointer to a dead object.
        SetBlitJournal(nullptr);
        if (HasDevice())
            GetDeviceCaps() = m_SavedCaps;
        // The curve textures live as long as the scene; here they go with
        // the device, which a texture's deletion needs.
        for (Effects::ColorCorrectionCurves* curves : m_Curves)
            for (OrvixEngine::Texture2D* texture :
                 {curves->rgbCurveTexture, curves->rgbDepthCurveTexture, curves->depthCurveTexture})
                if (OrvixEngine::Object::op_Implicit(texture))
                    OrvixEngine::Object::DestroyImmediate(texture);
        // The base class goes last, because the textures above have to be destroyed while the
        // device still exists.
        EffectWorld::TearDown();
    }

    // Draws one frame through the component's own OnRenderImage and reads it back. Each call gets
    // a new target, so a frame cannot pass on the pixels of an earlier one. A null source means
    // the crate picture.
    template <class E> ReferenceImage Frame(E* effect, OrvixEngine::RenderTexture* source = nullptr)
    {
        OrvixEngine::RenderTexture* target = NewTarget(kCorrectionWidth, kCorrectionHeight);
        ScriptNullCheck(effect)->OnRenderImage(source != nullptr ? source : m_Source, target);
        return ReadBack(target);
    }

    void ExpectImage(const ReferenceImage& expected, const ReferenceImage& drawn,
                     const std::string& label)
    {
        const ImageComparison comparison = CompareImages(expected, drawn);
        // Two 8-bit steps, and no float noise above them.
        EXPECT_TRUE(comparison.Within(kTolerance + 1e-5f))
            << label << ": " << comparison.Describe() << m_Console.Text();
    }

    // Assigns the shaders but prepares nothing: the materials and curve textures appear with
    // PrepareResources or the first OnRenderImage. The component is also remembered, so that
    // TearDown can destroy its textures.
    Effects::ColorCorrectionCurves* NewCurves()
    {
        auto* curves = AddEffect<Effects::ColorCorrectionCurves>();
        curves->curvesShader = EffectShader("ImageEffects/Colour/Curves");
        curves->depthCurvesShader = EffectShader("ImageEffects/Colour/CurvesDepth");
        curves->selectiveShader = EffectShader("ImageEffects/Colour/Selective");
        m_Curves.push_back(curves);
        return curves;
    }

    DeviceCaps m_SavedCaps;
    OrvixEngine::RenderTexture* m_Source = nullptr;
    // The reference side of m_Source; the expected frames are computed from it and have to
    // describe the same pixels.
    ReferenceImage m_Image;
    // Filled only while a test has attached it with SetBlitJournal. The entries can still be read
    // after it is detached.
    BlitJournal m_Journal;
    // On the camera object, so the collector sees them.
    std::vector<Effects::ColorCorrectionCurves*> m_Curves;
};

using ColorCorrectionCurves = ColourCorrectionWorld;
using ColorCorrectionLookup = ColourCorrectionWorld;
using ColorCorrectionRamp = ColourCorrectionWorld;
} // namespace

TEST_F(ColorCorrectionCurves, EveryColumnIsBakedFromTheClampedCurvesAndRowThreeIsLeftAlone)
{
    auto* curves = NewCurves();
    // An ASSERT, because the loop that follows dereferences the three textures this call creates.
    ASSERT_TRUE(curves->PrepareResources());
    for (OrvixEngine::Texture2D* texture :
         {curves->rgbCurveTexture, curves->rgbDepthCurveTexture, curves->depthCurveTexture})
    {
        EXPECT_EQ(texture->get_width(), 256);
        EXPECT_EQ(texture->get_format(), OrvixEngine::TextureFormat::ARGB32);
        EXPECT_EQ(texture->get_mipmapCount(), 1);
        EXPECT_EQ(StoredHideFlags(texture), 52);
        auto* native = static_cast<::Texture*>(texture->GetCachedPtr());
        EXPECT_EQ(native->GetWrapMode(), 1);
        // Linear: the stored colour space is not sRGB.
        EXPECT_EQ(native->GetStoredColorSpace(), 0);
    }
    // Three rows carry the red, green and blue curves. The fourth belongs to no curve, and the
    // marker check at the end relies on it. The depth curve is a single function and needs one
    // row.
    EXPECT_EQ(curves->rgbCurveTexture->get_height(), 4);
    EXPECT_EQ(curves->depthCurveTexture->get_height(), 1);

    // A marker in every texel shows which ones the rebuild writes.
    const OrvixEngine::Color marker{0.2f, 0.4f, 0.6f, 0.8f};
    // The markers go in after PrepareResources, so anything baked there is covered and the checks
    // below see only what UpdateParameters writes.
    for (OrvixEngine::Texture2D* texture :
         {curves->rgbCurveTexture, curves->rgbDepthCurveTexture, curves->depthCurveTexture})
        for (int y = 0; y < texture->get_height(); ++y)
            for (int x = 0; x < 256; ++x)
                texture->SetPixel(x, y, marker);
    // Keys outside 0..1 are clamped when baked.
    curves->blueCurve = Line(-1.0f, 2.0f);
    // A falling line differs clearly from the default curves around it, so a green depth curve
    // baked into the wrong row would show.
    curves->depthGreenCurve = Line(1.0f, 0.0f);
    curves->UpdateParameters();

    // One 8-bit step, so it does not matter whether the bake rounds or truncates, plus a little
    // for float noise.
    const float step = 1.0f / 255.0f + 1e-4f;
    for (int x = 0; x < 256; ++x)
    {
        // Column x stands for time x / 255, not for a texel centre: column 0 is exactly time 0 and
        // column 255 exactly time 1.
        const float t = static_cast<float>(x) / 255.0f;
        // The line -1 + 3t leaves the range at both ends. Up to column 85 (t = 1/3) the result is
        // 0, from column 170 (t = 2/3) on it is 1, and the rise lies between.
        const float blue = std::clamp(-1.0f + 3.0f * t, 0.0f, 1.0f);
        const OrvixEngine::Color red = curves->rgbCurveTexture->GetPixel(x, 0);
        EXPECT_NEAR(red.r, Smooth(t), step) << "x " << x;
        // The marker's alpha was 0.8, so a 1 here shows that the bake writes alpha too and not
        // just the colour.
        EXPECT_EQ(red.a, 1.0f);
        EXPECT_NEAR(curves->rgbCurveTexture->GetPixel(x, 1).g, Smooth(t), step) << "x " << x;
        EXPECT_NEAR(curves->rgbCurveTexture->GetPixel(x, 2).b, blue, step) << "x " << x;
        EXPECT_NEAR(curves->depthCurveTexture->GetPixel(x, 0).r, Smooth(t), step) << "x " << x;
        // Row 1 belongs to the green curve but is read through red here, so the value must not be
        // confined to the row's own channel.
        EXPECT_NEAR(curves->rgbDepthCurveTexture->GetPixel(x, 1).r, 1.0f - t, step) << "x " << x;
        for (OrvixEngine::Texture2D* texture :
             {curves->rgbCurveTexture, curves->rgbDepthCurveTexture})
            EXPECT_NEAR(texture->GetPixel(x, 3).g, marker.g, 1.0f / 255.0f) << "row 3, x " << x;
    }
}

TEST_F(ColorCorrectionCurves, SelectiveOffDrawsStraightIntoTheDestinationAndOnThroughOneTemporary)
{
    auto* curves = NewCurves();
    OrvixEngine::RenderTexture* destination = NewTarget(kCorrectionWidth, kCorrectionHeight);
    // Attached once the destination exists, so the entries describe the effect's own work and not
    // the test's preparation.
    SetBlitJournal(&m_Journal);
    curves->OnRenderImage(m_Source, destination);
    // A single entry means no temporary was taken: the curves pass went directly to the
    // destination. It is an ASSERT because entry 0 is indexed next.
    ASSERT_EQ(m_Journal.entries.size(), 1u) << m_Console.Text();
    EXPECT_EQ(m_Journal.entries[0].kind, BlitJournalEntry::kBlitMaterialPass);
    EXPECT_EQ(m_Journal.entries[0].destination, destination->GetInstanceID());
    EXPECT_EQ(m_Journal.entries[0].material, curves->curvesMaterial->GetInstanceID());
    EXPECT_EQ(m_Journal.entries[0].pass, -1);
    // Read after the first frame. By then the flag has to be down, or later frames would take the
    // startup update again.
    EXPECT_FALSE(curves->updateTexturesOnStartup);

    // Cleared so that the indices and the count below belong to the second frame alone.
    m_Journal.entries.clear();
    curves->selectiveEnabled = true;
    curves->OnRenderImage(m_Source, destination);
    SetBlitJournal(nullptr);
    const std::vector<BlitJournalEntry>& e = m_Journal.entries;
    // The expected order is acquire, curves into the temporary, selective from the temporary into
    // the destination, release. The checks follow the temporary by its instance ID, which the
    // acquiring entry records as its destination.
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].kind, BlitJournalEntry::kTempAcquired);
    EXPECT_EQ(e[0].destinationWidth, kCorrectionWidth);
    EXPECT_EQ(e[0].destinationHeight, kCorrectionHeight);
    EXPECT_EQ(e[0].depthBits, 0);
    EXPECT_EQ(e[1].destination, e[0].destination);
    EXPECT_EQ(e[1].material, curves->curvesMaterial->GetInstanceID());
    EXPECT_EQ(e[2].source, e[0].destination);
    EXPECT_EQ(e[2].destination, destination->GetInstanceID());
    EXPECT_EQ(e[2].material, curves->selectiveMaterial->GetInstanceID());
    // The release has to come after the selective pass, which still reads the temporary, and has
    // to name the same texture that was acquired.
    EXPECT_EQ(e[3].kind, BlitJournalEntry::kTempReleased);
    EXPECT_EQ(e[3].destination, e[0].destination);
}

TEST_F(ColorCorrectionCurves, PlainDepthAndSelectiveFramesMatchTheirReferences)
{
    auto* curves = NewCurves();
    // The two green curves are left at their defaults, which is why row 1 of both tables below is
    // Smooth.
    curves->redCurve = Line(0.1f, 0.9f);
    curves->blueCurve = Line(1.0f, 0.0f);
    curves->depthRedCurve = Line(1.0f, 0.2f);
    curves->depthBlueCurve = Line(0.0f, 0.5f);
    curves->depthCurve = Line(0.0f, 1.0f);
    curves->saturation = 1.4f;
    // The row number selects the channel: 0 red, 1 green, 2 blue. At t = 0.25 the near red is 0.1
    // + 0.8 * 0.25 = 0.3 and the near blue 0.75.
    const ReferenceImage nearRows = Rows(
        [](int row, float t) {
            return row == 0 ? 0.1f + 0.8f * t : row == 1 ? Smooth(t) : 1.0f - t;
        });
    // The same layout for the depth curves. At t = 0.25 the far red is 0.8 and the far blue 0.125,
    // far enough from the near values for a wrong blend weight to show.
    const ReferenceImage farRows = Rows(
        [](int row, float t) {
            return row == 0 ? 1.0f - 0.8f * t : row == 1 ? Smooth(t) : 0.5f * t;
        });
    // Curves first, then saturation, then rounding to 8 bits, because the frame is compared after
    // it has passed through an 8-bit target.
    const ReferenceImage plain =
        ReferenceImage::FromPass(
            kCorrectionWidth, kCorrectionHeight,
            [&](Uv uv) { return Saturated(CurvesOf(nearRows, m_Image.Sample(uv)), 1.4f); })
            .Quantized8();
    // The selective stage below starts from this frame, checked here.
    const ReferenceImage plainDrawn = Frame(curves);
    ExpectImage(plain, plainDrawn, "plain");

    // A depth step: the left half near, the right half far; a ramp below.
    ReferenceImage depth(kCorrectionWidth, kCorrectionHeight);
    for (int y = 0; y < kCorrectionHeight; ++y)
        for (int x = 0; x < kCorrectionWidth; ++x)
        {
            // One half of the rows runs through the raw depths from 0 to 1 inclusive, the other
            // jumps from 0.1 to 0.95 between columns 31 and 32.
            const float z = y < kCorrectionHeight / 2
                                ? static_cast<float>(x) / (kCorrectionWidth - 1)
                                : (x < kCorrectionWidth / 2 ? 0.1f : 0.95f);
            depth.At(x, y) = Rgba{z, z, z, 1.0f};
        }
    // The rounding happens before the image is used on either side, so the effect and the
    // reference start from equal depths; 0.95 becomes 242/255, for example.
    depth = depth.Quantized8();
    curves->useDepthCorrection = true;
    // Has to come between switching depth correction on and binding the depth image, because the
    // depth material must exist before anything can be set on it.
    ASSERT_TRUE(curves->PrepareResources());
    SetSyntheticDepth(curves->depthCurvesMaterial, depth, 0.3f, 50.0f);
    float zb[4];
    // The planes must be the ones given to SetSyntheticDepth. With others the reference would
    // linearise the same raw depth to a different weight.
    ZBufferParamsFor(0.3f, 50.0f, zb);
    const ReferenceImage byDepth =
        ReferenceImage::FromPass(kCorrectionWidth, kCorrectionHeight,
                                 [&](Uv uv)
                                 {
                                     const Rgba c = m_Image.Sample(uv);
                                     // Nearest sampling keeps the step sharp. Filtering would
                                     // invent depths between 0.1 and 0.95 that are in neither
                                     // half.
                                     const float z = depth.Sample(uv, SampleFilter::kNearest).r;
                                     const float w = std::clamp(Lin01(z, zb), 0.0f, 1.0f);
                                     // The colour goes through both curve sets and the results are
                                     // mixed: weight 0 is purely near, 1 purely far, 0.25 a
                                     // quarter of the way. Saturation is applied once, after the
                                     // mix.
                                     const Rgba depthRows =
                                         Lerp(CurvesOf(nearRows, c), CurvesOf(farRows, c), w);
                                     return Saturated(depthRows, 1.4f);
                                 })
            .Quantized8();
    ExpectImage(byDepth, Frame(curves), "depth");

    // Depth correction goes off again, so that the selective stage receives the plain frame
    // checked above.
    curves->useDepthCorrection = false;
    curves->selectiveEnabled = true;
    // Taking the key colour from a texel of the frame guarantees that something matches. The drawn
    // texel is at most about two steps from this value, so its weight is at least 1 - (2/255) /
    // 0.25, roughly 0.97.
    const Rgba from = plain.At(20, 20);
    curves->selectiveFromColor = OrvixEngine::Color{from.r, from.g, from.b, 1.0f};
    curves->selectiveToColor = OrvixEngine::Color{1.0f, 0.0f, 0.25f, 1.0f};
    const Rgba to{1.0f, 0.0f, 0.25f, 1.0f};
    const ReferenceImage selective =
        ReferenceImage::FromPass(kCorrectionWidth, kCorrectionHeight,
                                 [&](Uv uv)
                                 {
                                     // Starting from the drawn frame keeps the rounding of the
                                     // curves stage out of this comparison. The falloff is steep:
                                     // one 8-bit step in a channel moves its weight by four steps.
                                     Rgba c = plainDrawn.Sample(uv, SampleFilter::kNearest);
                                     for (int ch = 0; ch < 3; ++ch)
                                     {
                                         // The weight is taken per channel, not from a colour
                                         // distance, so red may be replaced while green stays. A
                                         // difference of 0 gives 1, 0.125 gives 0.5, and 0.25 or
                                         // more gives 0.
                                         const float k =
                                             std::clamp(1.0f - std::fabs(c[ch] - from[ch]) / 0.25f,
                                                        0.0f, 1.0f);
                                         // With c = 0.625, from = 0.5 and to = 1 the weight is 0.5
                                         // and the result 0.8125. Alpha is outside the loop and is
                                         // kept.
                                         c[ch] = c[ch] + (to[ch] - c[ch]) * k;
                                     }
                                     return c;
                                 })
            .Quantized8();
    ExpectImage(selective, Frame(curves), "selective");
}

namespace
{
// A strip of dim slices dim x dim, slice k at x = k * dim .. : texel
// (i + k dim, y) holds the table's entry (i, dim - 1 - y, k).
template <class F> ReferenceImage Strip(int dim, F entry)
{
    ReferenceImage strip(dim * dim, dim);
    for (int k = 0; k < dim; ++k)
        for (int i = 0; i < dim; ++i)
            for (int y = 0; y < dim; ++y)
            {
                // Dividing by dim - 1 puts the first and last entries at exactly 0 and 1. It needs
                // a dim of at least 2.
                const float d = static_cast<float>(dim - 1);
                // The rows run against the green axis. With dim 16, i = 3, k = 2 and y = 15 the
                // texel is (35, 15) and holds entry(0.2, 0, 2/15); the row y = 0 holds green = 1.
                strip.At(i + k * dim, y) = entry(i / d, (dim - 1 - y) / d, k / d);
            }
    return strip.Quantized8();
}

// Each output channel depends on a different input channel, so exchanged axes cannot go unnoticed:
// pure red (1, 0, 0) becomes pure blue (0, 0, 1). The power bends the table, so reading between
// entries matters too.
Rgba Rotated(float r, float g, float b)
{
    return Rgba{std::pow(g, 0.8f), std::pow(b, 0.8f), std::pow(r, 0.8f), 1.0f};
}

// The table of Strip's entries at 8 bits, read trilinearly with clamping at
// p in texture coordinates.
Rgba Trilinear(int dim, const std::vector<Rgba>& table, float p[3])
{
    int lo[3];
    float f[3];
    for (int a = 0; a < 3; ++a)
    {
        // Entry n has its centre at (n + 0.5) / dim, hence the half. With dim 16, p = 0.5 gives x
        // = 7.5, halfway between entries 7 and 8. The clamp holds coordinates outside the outer
        // centres at the border entries.
        const float x = std::clamp(p[a] * dim - 0.5f, 0.0f, static_cast<float>(dim - 1));
        // Limited to dim - 2 so that the upper neighbour stays inside the table. At the far end x
        // = 15 gives lo = 14 and a fraction of 1, which puts the full weight on entry 15.
        lo[a] = std::min(static_cast<int>(std::floor(x)), dim - 2);
        f[a] = x - static_cast<float>(lo[a]);
    }
    Rgba sum;
    // The three bits of corner choose the lower or upper neighbour on each axis: corner 5 is upper
    // on axes 0 and 2 and lower on axis 1. The eight weights add up to 1.
    for (int corner = 0; corner < 8; ++corner)
    {
        float w = 1.0f;
        int at[3];
        for (int a = 0; a < 3; ++a)
        {
            const int up = (corner >> a) & 1;
            at[a] = lo[a] + up;
            w *= up != 0 ? f[a] : 1.0f - f[a];
        }
        // The first axis varies fastest, so a caller has to fill the table in the order i + j *
        // dim + k * dim * dim.
        sum = sum + w * table[static_cast<std::size_t>(at[0] + at[1] * dim + at[2] * dim * dim)];
    }
    return sum;
}

// The standard sRGB encoding, linear near black and a power above. The clamp comes first, so the
// power gets no negative base.
float ToSrgb(float c)
{
    c = std::clamp(c, 0.0f, 1.0f);
    return c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

// The inverse of ToSrgb within 0..1; 0.5 comes out as about 0.214.
float ToLinear(float c)
{
    c = std::clamp(c, 0.0f, 1.0f);
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}
} // namespace

TEST_F(ColorCorrectionLookup, StripsOfTheRightShapeConvertAndOthersAreRefused)
{
    auto* lookup = AddEffect<Effects::ColorCorrectionLookup>();
    ASSERT_NE(lookup, nullptr);
    EXPECT_TRUE(System::String::Equals(lookup->lutSourceName, Str("")));
    struct Case
    {
        int width;
        int height;
        bool accepted;
    };
    // The order matters. The refused strip comes last, so there is a table from the second case
    // that has to survive it. 16 * 16 = 256 and 32 * 32 = 1024 fit; 15 is not the root of 256.
    for (const Case c : {Case{256, 16, true}, Case{1024, 32, true}, Case{256, 15, false}})
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        ReferenceImage image(c.width, c.height, Rgba{0.5f, 0.5f, 0.5f, 1.0f});
        OrvixEngine::Texture2D* strip = TextureFromImage(image);
        strip->set_name(Str("strip"));
        OrvixEngine::Texture3D* before = lookup->lutTexture3D;
        // Cleared so that an error found below was raised by this conversion.
        m_Console.Text().clear();
        lookup->ConvertLut(strip, Str("graded"));
        if (c.accepted)
        {
            ASSERT_NE(lookup->lutTexture3D, nullptr);
            auto* native = static_cast<::Texture3D*>(lookup->lutTexture3D->GetCachedPtr());
            // The table is a cube whose edge is the strip's height, 16 or 32 here.
            EXPECT_EQ(native->GetDataWidth(), c.height);
            EXPECT_EQ(native->GetDataHeight(), c.height);
            EXPECT_EQ(native->GetDepth(), c.height);
            EXPECT_EQ(native->GetTextureFormat(), 5);
            EXPECT_TRUE(System::String::Equals(lookup->lutSourceName, Str("graded")));
            // The old table is destroyed.
            if (before != nullptr)
            {
                // The script object is still there to be asked, but its native texture must be
                // gone. In the first case there was no earlier table.
                EXPECT_FALSE(OrvixEngine::Object::op_Implicit(before));
            }
        }
        else
        {
            // The pointer being equal is not enough: the next check shows that the native texture
            // behind it was not destroyed either.
            EXPECT_EQ(lookup->lutTexture3D, before);
            EXPECT_TRUE(OrvixEngine::Object::op_Implicit(before));
            EXPECT_TRUE(System::String::Equals(lookup->lutSourceName, Str("")));
            EXPECT_NE(m_Console.Text().find(
                          "Texture strip is not a lookup strip (its height must be the floor of "
                          "the square root of its width)."),
                      std::string::npos)
                << m_Console.Text();
        }
    }
    // A missing strip: the error, and the table and its name stay.
    lookup->ConvertLut(TextureFromImage(ReferenceImage(256, 16)), Str("kept"));
    // A fresh table with a known name, against which both failing conversions below are measured.
    OrvixEngine::Texture3D* kept = lookup->lutTexture3D;
    m_Console.Text().clear();
    lookup->ConvertLut(nullptr, Str("other"));
    EXPECT_NE(m_Console.Text().find("Colour lookup texture is missing or unusable."),
              std::string::npos);
    EXPECT_EQ(lookup->lutTexture3D, kept);
    EXPECT_TRUE(System::String::Equals(lookup->lutSourceName, Str("kept")));
    // The layout question answers no for a null strip and does not raise.
    EXPECT_FALSE(lookup->HasLutLayout(nullptr));

    // A strip whose pixels were given up: the texture's own error, and the
    // table and its name stay.
    OrvixEngine::Texture2D* unreadable = TextureFromImage(ReferenceImage(256, 16));
    // The size is a valid one, so the shape check cannot be what stops this strip; the failure
    // comes from reading its pixels.
    unreadable->Apply(false, true);
    bool raised = false;
    try
    {
        lookup->ConvertLut(unreadable, Str("unreadable"));
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        // ScriptCatch yields null for a different exception type, so raised stays false both when
        // nothing is thrown and when the wrong thing is.
        raised = ScriptCatch<OrvixEngine::OrvixException>(wrapper) != nullptr;
    }
    EXPECT_TRUE(raised);
    // The exception leaves ConvertLut midway, so the pixels have to be read before the old table
    // is destroyed or the name replaced.
    EXPECT_EQ(lookup->lutTexture3D, kept);
    EXPECT_TRUE(System::String::Equals(lookup->lutSourceName, Str("kept")));
}

TEST_F(ColorCorrectionLookup, TheIdentityOfSixteenIsMadeOnDemandAndSendsScaleAndOffset)
{
    auto* lookup = AddEffect<Effects::ColorCorrectionLookup>();
    lookup->lutShader = EffectShader("ImageEffects/Colour/Lookup3D");
    // A name left over from another table; making the identity has to replace it.
    lookup->lutSourceName = Str("stale");
    const ReferenceImage drawn = Frame(lookup);
    ASSERT_NE(lookup->lutTexture3D, nullptr) << m_Console.Text();
    EXPECT_EQ(lookup->lutTexture3D->get_width(), 16);
    EXPECT_TRUE(System::String::Equals(lookup->lutSourceName, Str("")));
    // For 16 entries the scale is 15/16 and the offset 0.5/16. Colour 0 then lands on the centre
    // of the first entry and colour 1 on 0.96875, the centre of the last. Both numbers are exact
    // in binary, so plain equality works.
    EXPECT_EQ(SentFloat(lookup->lutMaterial, "_LutScale"), 0.9375f);
    EXPECT_EQ(SentFloat(lookup->lutMaterial, "_LutOffset"), 0.03125f);
    EXPECT_EQ(static_cast<::Texture*>(lookup->lutTexture3D->GetCachedPtr())->GetWrapMode(), 1);
    ExpectImage(m_Image, drawn, "identity");

    // The material goes with the component's disable; the table with it.
    OrvixEngine::Material* material = lookup->lutMaterial;
    // Both pointers are copied first, because the component nulls its own fields and the destroyed
    // objects could not be asked about afterwards.
    OrvixEngine::Texture3D* table = lookup->lutTexture3D;
    lookup->OnDisable();
    EXPECT_EQ(lookup->lutMaterial, nullptr);
    EXPECT_FALSE(OrvixEngine::Object::op_Implicit(material));
    lookup->OnDestroy();
    EXPECT_EQ(lookup->lutTexture3D, nullptr);
    EXPECT_FALSE(OrvixEngine::Object::op_Implicit(table));
}

TEST_F(ColorCorrectionLookup, ARotationStripMatchesTheTrilinearLookUpInGammaAndLinearSpace)
{
    constexpr int dim = 16;
    auto* lookup = AddEffect<Effects::ColorCorrectionLookup>();
    lookup->lutShader = EffectShader("ImageEffects/Colour/Lookup3D");
    lookup->ConvertLut(TextureFromImage(Strip(dim, Rotated)), Str("rotation"));
    // Built straight from the formula with green rising along j, without the strip's reversed
    // rows. The frames therefore agree only if ConvertLut turns the rows round.
    std::vector<Rgba> table(dim * dim * dim);
    for (int k = 0; k < dim; ++k)
        for (int j = 0; j < dim; ++j)
            for (int i = 0; i < dim; ++i)
                table[static_cast<std::size_t>(i + j * dim + k * dim * dim)] =
                    Rotated(i / 15.0f, j / 15.0f, k / 15.0f);
    // The strip was rounded to 8 bits, so the table has to be as well, before any interpolation.
    // Alpha is skipped because the look-up takes it from the source.
    for (Rgba& entry : table)
        for (int ch = 0; ch < 3; ++ch)
            entry[ch] = std::round(entry[ch] * 255.0f) / 255.0f;
    // A graded image over the colour cube.
    const ReferenceImage graded =
        ReferenceImage::FromPass(kCorrectionWidth, kCorrectionHeight,
                                 [](Uv uv) {
                                     // Red rises across and green along v, while blue falls from 1
                                     // to 0.3, so the frame crosses many cells of the table.
                                     return Rgba{uv.u, uv.v, 1.0f - 0.7f * uv.u, 1.0f};
                                 })
            .Quantized8();
    OrvixEngine::RenderTexture* source = TargetFromImage(graded);
    const float scale = (dim - 1.0f) / dim;
    const float offset = 0.5f / dim;

    const ReferenceImage gamma =
        ReferenceImage::FromPass(
            kCorrectionWidth, kCorrectionHeight,
            [&](Uv uv)
            {
                const Rgba c = graded.Sample(uv);
                // The same mapping onto entry centres that the component sends as scale and
                // offset.
                float p[3] = {c.r * scale + offset, c.g * scale + offset, c.b * scale + offset};
                Rgba out = Trilinear(dim, table, p);
                out.a = c.a;
                return out;
            })
            .Quantized8();
    ExpectImage(gamma, Frame(lookup, source), "pass 0");

    const ReferenceImage linear =
        ReferenceImage::FromPass(kCorrectionWidth, kCorrectionHeight,
                                 [&](Uv uv)
                                 {
                                     const Rgba c = graded.Sample(uv);
                                     // The table is indexed with encoded colours: the linear
                                     // source is encoded, looked up, and the result decoded again.
                                     // Alpha passes through unconverted.
                                     float p[3] = {ToSrgb(c.r) * scale + offset,
                                                   ToSrgb(c.g) * scale + offset,
                                                   ToSrgb(c.b) * scale + offset};
                                     const Rgba t = Trilinear(dim, table, p);
                                     return Rgba{ToLinear(t.r), ToLinear(t.g), ToLinear(t.b), c.a};
                                 })
            .Quantized8();
    OrvixEngine::RenderTexture* target = NewTarget(kCorrectionWidth, kCorrectionHeight);
    // Pass 1 is drawn directly with the component's material. This relies on the Frame call above,
    // which left the material in place with its table, scale and offset set.
    OrvixEngine::Graphics::Blit(source, target, lookup->lutMaterial, 1);
    ExpectImage(linear, ReadBack(target), "pass 1");
}

TEST_F(ColorCorrectionLookup, WithoutThreeDTexturesEachPreparationWarnsAndTheImagePassesUnchanged)
{
    auto* lookup = AddEffect<Effects::ColorCorrectionLookup>();
    lookup->lutShader = EffectShader("ImageEffects/Colour/Lookup3D");
    // Switched off before the first frame, because that frame is when the component prepares
    // itself. TearDown puts the capability back.
    GetDeviceCaps().has3DTextures = false;
    m_Console.Text().clear();
    ExpectImage(m_Image, Frame(lookup), "first frame");
    ExpectImage(m_Image, Frame(lookup), "second frame");
    // One warning for each of the two frames: the failure is not remembered, and the component
    // stays enabled and tries again.
    EXPECT_EQ(Occurrences(m_Console.Text(), "is disabled: this device cannot run it."), 2)
        << m_Console.Text();
    EXPECT_TRUE(lookup->get_enabled());
    EXPECT_EQ(lookup->lutTexture3D, nullptr);
}

TEST_F(ColorCorrectionRamp, EachChannelReadsItsOwnChannelOfTheRamp)
{
    ReferenceImage effect2d;
    std::string error;
    ASSERT_TRUE(ReferenceImage::LoadPng(kEffect2dPng, effect2d, error)) << error;
    // A ramp one texel high, cut from the middle row of the picture, whose channels differ from
    // each other along x.
    ReferenceImage ramp(effect2d.Width(), 1);
    for (int x = 0; x < ramp.Width(); ++x)
        ramp.At(x, 0) = effect2d.At(x, effect2d.Height() / 2);
    auto* effect = AddEffect<Effects::ColorCorrectionRamp>();
    effect->shader = EffectShader("ImageEffects/Colour/Ramp");
    effect->rampTexture = TextureFromImage(ramp);
    const ReferenceImage expected =
        ReferenceImage::FromPass(kCorrectionWidth, kCorrectionHeight,
                                 [&](Uv uv)
                                 {
                                     const Rgba c = m_Image.Sample(uv);
                                     // Each source channel is a coordinate into the ramp, and only
                                     // the same channel of the result is used. The v of 0.5 is the
                                     // centre of the single row.
                                     return Rgba{ramp.Sample({c.r, 0.5f}).r,
                                                 ramp.Sample({c.g, 0.5f}).g,
                                                 ramp.Sample({c.b, 0.5f}).b, c.a};
                                 })
            .Quantized8();
    ExpectImage(expected, Frame(effect), "ramp");
}
