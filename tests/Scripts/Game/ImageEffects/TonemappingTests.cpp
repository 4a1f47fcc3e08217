// Tonemapping on Mesa: the baked user curve, what the fixed operators send
// and which pass they draw, the adaptive luminance chain and its first-frame
// pass from the blit journal, every operator over a half-float image (values
// 0 to 8) against its formula within 1%, the adapted luminance over frames of
// the stepped test clock against the blend recurrence, and an unhandled type
// measured like type 6 so a later switch to 6 continues from a real value.
#include "Scripts/Game/ImageEffects/Colour/Tonemapping.h"

#include "Runtime/Camera/ImageFilters/BlitJournal.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderBuiltinValues.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Runtime/Textures/Texture/Texture.h"
#include "Scripts/OrvixEngine/AnimationCurve.h"
#include "Scripts/OrvixEngine/Graphics.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Time.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"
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
// The sides differ, so the square the adaptive types measure has to resample the image: with side
// 16 the width halves while 24 rows become 16.
constexpr int kHdrWidth = 32;
constexpr int kHdrHeight = 24;
// The comparisons of tonemapped images: 1% of the displayable range.
constexpr float kOnePercent = 0.01f;

float FloatSent(OrvixEngine::Material* material, const char* name)
{
    // Reads the native material behind the script object, so a test sees the value that reached
    // the material, not the effect's own field.
    return static_cast<Orvix::Material*>(ScriptNullCheck(material)->GetCachedPtr())
        ->GetFloat(GetPropertyNameID(name));
}

// Values 0 to 8 in steps a half float holds exactly.
ReferenceImage HdrImage(float scale)
{
    ReferenceImage image(kHdrWidth, kHdrHeight);
    for (int y = 0; y < kHdrHeight; ++y)
        for (int x = 0; x < kHdrWidth; ++x)
        {
            // Dividing by the size less one makes u and v reach exactly 0 and 1 at the edges. Red
            // grows across, green grows with y to half of red's range, and blue is greatest at x 0
            // in the last row.
            const float u = static_cast<float>(x) / (kHdrWidth - 1);
            const float v = static_cast<float>(y) / (kHdrHeight - 1);
            // Rounds to multiples of 1/64. Half floats between 4 and 8 are 1/256 apart, so every
            // step fits. With scale 0.1 the top value is 0.8 * 64 = 51.2, rounded to 51/64, about
            // 0.797.
            auto q = [scale](float f) { return std::round(f * scale * 8.0f * 64.0f) / 64.0f; };
            image.At(x, y) = Rgba{q(u), q(0.5f * v), q((1.0f - u) * v * v), 1.0f};
        }
    return image;
}

float Lum(Rgba c)
{
    return Luminance(c);
}

// The measured log luminance of an image: the square copy, pass 1 into the
// first half, then 2 x 2 means down to 1 x 1 (type 6). The square has the
// chain's two-channel format, so blue does not reach the measurement.
float MeasuredLogLuminance(const ReferenceImage& image, int side)
{
    const ReferenceImage square = ReferenceImage::FromPass(side, side,
                                                           [&](Uv uv)
                                                           {
                                                               Rgba c = image.Sample(uv);
                                                               c.b = 0.0f;
                                                               return c;
                                                           });
    ReferenceImage level =
        ReferenceImage::FromPass(side / 2, side / 2,
                                 [&](Uv uv)
                                 {
                                     // The added 0.001 keeps the logarithm finite for black, which
                                     // gives about -6.9.
                                     const float l = std::log(Lum(square.Sample(uv)) + 0.001f);
                                     return Rgba{l, l, 0.0f, 1.0f};
                                 });
    // The side has to be a power of two of at least 2, because integer halving would drop the last
    // row and column of an odd level. Side 16 starts at 8 and takes three means: 4, 2, 1.
    while (level.Width() > 1)
    {
        ReferenceImage next(level.Width() / 2, level.Height() / 2);
        for (int y = 0; y < next.Height(); ++y)
            for (int x = 0; x < next.Width(); ++x)
                next.At(x, y) =
                    0.25f * (level.At(2 * x, 2 * y) + level.At(2 * x + 1, 2 * y) +
                             level.At(2 * x, 2 * y + 1) + level.At(2 * x + 1, 2 * y + 1));
        level = next;
    }
    // Still a logarithm. A caller who needs the luminance takes std::exp of it, which makes it the
    // geometric mean of the image.
    return level.At(0, 0).r;
}

float Filmic(float x)
{
    // Subtracting e / f makes 0 map to 0: there the fraction is 0.004 / 0.06, the same 0.0667 as
    // 0.02 / 0.3. The curve does not reach 1 by itself, so type 4 divides by its value at 11.2.
    const float a = 0.15f, b = 0.5f, c = 0.1f, d = 0.2f, e = 0.02f, f = 0.3f;
    return (x * (a * x + c * b) + d * e) / (x * (a * x + b) + d * f) - e / f;
}

// The fixture has the same name as the effect it tests, so the effect is reached through the
// Effects alias. It owns the journal, the saved caps and the list of effects to disable, and it
// drives time by hand through Step.
class Tonemapping : public EffectWorld
{
protected:
    void SetUp() override
    {
        Start(kHdrWidth, kHdrHeight);
        // Without a device neither the caps nor the clock is touched. TearDown makes the same
        // check, or it would write back caps that were never saved.
        if (!HasDevice())
            return;
        // A full copy, because the adaptive chain test changes an entry of the format table and
        // later tests must find the device's own values.
        m_SavedCaps = GetDeviceCaps();
        // The time manager's first frames move by fixed steps.
        for (int warmUp = 0; warmUp < 2; ++warmUp)
            Step(0.02);
    }
    void TearDown() override
    {
        // The journal is a member of this fixture and must not stay set beyond it, even when a
        // test ends before it withdraws the journal itself.
        SetBlitJournal(nullptr);
        if (HasDevice())
            GetDeviceCaps() = m_SavedCaps;
        // OnDisable drops the luminance target, so it runs before the world goes. The chain test
        // has already disabled its effects, so a second call has to do no harm.
        for (Effects::Tonemapping* effect : m_Effects)
            effect->OnDisable();
        EffectWorld::TearDown();
    }

    static void Step(double seconds)
    {
        // The order counts: the time manager takes its step from the advanced clock, and the
        // built-in shader times are set after that, so the next frame sees the step just made.
        GetTestClock().Advance(seconds);
        GetTimeManager()->Update();
        SetBuiltinTimeValues(-1.0f);
    }

    Effects::Tonemapping* NewTonemapping()
    {
        auto* effect = AddEffect<Effects::Tonemapping>();
        // The shader is assigned by hand before the first frame, and the effect is listed so that
        // TearDown disables it.
        effect->tonemapShader = EffectShader("ImageEffects/Colour/Tonemap");
        m_Effects.push_back(effect);
        return effect;
    }

    // A half-float target holding the image.
    OrvixEngine::RenderTexture* HdrTarget(const ReferenceImage& image)
    {
        auto* texture = Keep(ScriptNew<OrvixEngine::Texture2D>(
            image.Width(), image.Height(), OrvixEngine::TextureFormat::RGBAHalf, false, true));
        auto* colors = ScriptArrayNew<OrvixEngine::Color>(image.Width() * image.Height());
        for (int i = 0; i < colors->Length(); ++i)
        {
            const Rgba& p = image.Pixels()[static_cast<std::size_t>(i)];
            colors->AtUnchecked(i) = OrvixEngine::Color{p.r, p.g, p.b, p.a};
        }
        texture->SetPixels(colors);
        // Texture and target have the same size, so with point filtering the blit carries each
        // texel over unblended and the formulas can be worked out on the image itself.
        texture->set_filterMode(OrvixEngine::FilterMode::Point);
        texture->Apply(false, false);
        // A half-float target keeps the values above 1, which an 8-bit one would clip before the
        // operators see them.
        OrvixEngine::RenderTexture* target =
            NewTarget(image.Width(), image.Height(), OrvixEngine::RenderTextureFormat::ARGBHalf);
        OrvixEngine::Graphics::Blit(texture, target);
        return target;
    }

    // The red channel of texel (0, 0) of a float target.
    float ReadFloat(OrvixEngine::RenderTexture* target)
    {
        // ReadPixels reads from the active target, so it is set first and withdrawn afterwards.
        // The float copy keeps negative numbers, which the log of any luminance under 1 is.
        OrvixEngine::RenderTexture::set_active(target);
        auto* copy = Keep(ScriptNew<OrvixEngine::Texture2D>(
            1, 1, OrvixEngine::TextureFormat::RGBAFloat, false, true));
        copy->ReadPixels(OrvixEngine::Rect{0.0f, 0.0f, 1.0f, 1.0f}, 0, 0);
        OrvixEngine::RenderTexture::set_active(nullptr);
        return copy->GetPixel(0, 0).r;
    }

    ReferenceImage Frame(Effects::Tonemapping* effect, OrvixEngine::RenderTexture* source)
    {
        // Each call is one full frame of the effect. For the adaptive types it also moves the
        // stored luminance on by one blend, so a test that follows the adaptation calls it once
        // per step.
        OrvixEngine::RenderTexture* target = NewTarget(kHdrWidth, kHdrHeight);
        effect->OnRenderImage(source, target);
        return ReadBack(target);
    }

    void ExpectImage(const ReferenceImage& expected, const ReferenceImage& drawn,
                     const std::string& label)
    {
        const ImageComparison comparison = CompareImages(expected, drawn, 3);
        EXPECT_TRUE(comparison.Within(kOnePercent))
            << label << ": " << comparison.Describe() << m_Console.Text();
    }

    DeviceCaps m_SavedCaps;
    BlitJournal m_Journal;
    // On the camera object, so the collector sees them.
    std::vector<Effects::Tonemapping*> m_Effects;
};

OrvixEngine::AnimationCurve* CurveTo(float time, float value)
{
    // Both tangents equal the slope between the keys, which makes the curve a straight line:
    // CurveTo(4, 1) has slope 0.25 and gives 0.5 at time 2. The time must not be 0.
    auto* keys = ScriptArrayNew<OrvixEngine::Keyframe>(2);
    keys->At(0).Ctor(0.0f, 0.0f, value / time, value / time);
    keys->At(1).Ctor(time, value, value / time, value / time);
    return ScriptNew<OrvixEngine::AnimationCurve>(keys);
}
} // namespace

TEST_F(Tonemapping, TypeOneBakesTheCurveOverItsRangeAndAnEmptyCurveBecomesTheDefault)
{
    auto* effect = NewTonemapping();
    // The chain test relies on the default size 256 without setting it, so a new default changes
    // the sides expected there.
    EXPECT_EQ(effect->operatorType, 3);
    EXPECT_EQ(effect->adaptiveSize, 256);
    EXPECT_EQ(effect->exposure, 1.5f);
    effect->operatorType = 1;
    effect->userCurve = CurveTo(4.0f, 1.0f);
    OrvixEngine::RenderTexture* source = HdrTarget(HdrImage(0.1f));
    Frame(effect, source);
    ASSERT_NE(effect->curveTexture, nullptr) << m_Console.Text();
    // The scale is one over the time of the curve's last key, here 1/4, and maps luminance 0 to 4
    // onto the whole baked row.
    EXPECT_EQ(FloatSent(effect->tonemapMaterial, "_RangeScale"), 0.25f);
    auto* native = static_cast<::Texture*>(effect->curveTexture->GetCachedPtr());
    EXPECT_EQ(native->GetFilterMode(), 1);
    EXPECT_EQ(native->GetWrapMode(), 1);
    EXPECT_EQ(static_cast<int>(native->GetHideFlags()), 52);
    EXPECT_EQ(effect->curveTexture->get_width(), 256);
    // curve(4 i) = i lands in pixel floor(255 i): every pixel x holds x / 255.
    for (int x = 0; x < 256; ++x)
        EXPECT_NEAR(effect->curveTexture->GetPixel(x, 0).r, x / 255.0f, 1.0f / 255.0f + 1e-5f)
            << "x " << x;

    // A null curve and one without keys are treated alike: the effect puts a two-key curve ending
    // at (2, 1) into the field, so the range scale becomes 1/2. The cast gives both list elements
    // one type.
    for (OrvixEngine::AnimationCurve* empty : {static_cast<OrvixEngine::AnimationCurve*>(nullptr),
                                               ScriptNew<OrvixEngine::AnimationCurve>()})
    {
        // Assigned in each turn because the frame before has replaced the field with the default
        // curve.
        effect->userCurve = empty;
        Frame(effect, source);
        ASSERT_NE(effect->userCurve, nullptr);
        ASSERT_EQ(effect->userCurve->get_length(), 2);
        EXPECT_EQ(effect->userCurve->get_Item(1).get_time(), 2.0f);
        EXPECT_EQ(effect->userCurve->Evaluate(2.0f), 1.0f);
        EXPECT_EQ(FloatSent(effect->tonemapMaterial, "_RangeScale"), 0.5f);
    }
}

TEST_F(Tonemapping, TheFixedTypesSendTheirExposureAndDrawTheirPass)
{
    auto* effect = NewTonemapping();
    OrvixEngine::RenderTexture* source =
        NewTarget(8, 8, OrvixEngine::RenderTextureFormat::ARGBHalf);
    struct Case
    {
        int type;
        float exposure;
        float sent;
        int pass;
    };
    // Type 4 sends half of its exposure, 2.0 as 1.0, and an exposure of 0 is raised to 0.001
    // before it is sent. That case has to stay last, since the check after the loop reads the
    // field it leaves behind.
    for (const Case c : {Case{0, 1.5f, 1.5f, 6}, Case{2, 1.5f, 1.5f, 5}, Case{3, 1.5f, 1.5f, 8},
                         Case{4, 2.0f, 1.0f, 7}, Case{3, 0.0f, 0.001f, 8}})
    {
        SCOPED_TRACE("type " + std::to_string(c.type));
        effect->operatorType = c.type;
        effect->exposure = c.exposure;
        m_Journal.entries.clear();
        SetBlitJournal(&m_Journal);
        effect->OnRenderImage(source, NewTarget(8, 8));
        SetBlitJournal(nullptr);
        // A fixed type draws once and takes no temporary targets, so one entry is the whole frame.
        // The check is fatal because the next line reads entry 0.
        ASSERT_EQ(m_Journal.entries.size(), 1u);
        EXPECT_EQ(m_Journal.entries[0].pass, c.pass);
        EXPECT_EQ(FloatSent(effect->tonemapMaterial, "_Exposure"), c.sent);
    }
    // Clamped values are written back.
    EXPECT_EQ(effect->exposure, 0.001f);
}

TEST_F(Tonemapping, TheAdaptiveChainHalvesFromTheWidthAndOnlyTheFirstFrameWritesWithPassThree)
{
    struct Case
    {
        const char* label;
        int type;
        bool twoChannels;
    };
    for (const Case c : {Case{"type 6", 6, true}, Case{"type 5 without format 13", 5, false}})
    {
        SCOPED_TRACE(c.label);
        // The luminance format follows this flag: 13 where it is supported, otherwise 2. It is
        // therefore set before the case's first frame, and TearDown puts the old value back.
        GetDeviceCaps().renderTextureFormatSupported[13] = c.twoChannels;
        // A new effect for each case has no luminance target yet, so its frame 0 takes the
        // first-frame path again.
        auto* effect = NewTonemapping();
        effect->operatorType = c.type;
        OrvixEngine::RenderTexture* source =
            NewTarget(16, 16, OrvixEngine::RenderTextureFormat::ARGBHalf);
        const int format = c.twoChannels ? 13 : 2;
        for (const int frame : {0, 1})
        {
            m_Journal.entries.clear();
            SetBlitJournal(&m_Journal);
            effect->OnRenderImage(source, NewTarget(16, 16));
            SetBlitJournal(nullptr);
            EXPECT_EQ(effect->luminanceFormat, format);
            const std::vector<BlitJournalEntry>& e = m_Journal.entries;
            // The square, then 128 .. 1.
            std::vector<int> sides;
            int acquired = 0;
            int released = 0;
            for (const BlitJournalEntry& entry : e)
            {
                if (entry.kind == BlitJournalEntry::kTempAcquired)
                {
                    ++acquired;
                    sides.push_back(entry.destinationWidth);
                    EXPECT_EQ(entry.destinationHeight, entry.destinationWidth);
                }
                released += entry.kind == BlitJournalEntry::kTempReleased ? 1 : 0;
                // The frame's own target is 16 wide and need not have the luminance format, so
                // just the draws into narrower targets are checked.
                if (entry.kind != BlitJournalEntry::kTempReleased && entry.destinationFormat >= 0 &&
                    entry.destinationWidth < 16)
                {
                    EXPECT_EQ(entry.destinationFormat, format);
                }
            }
            EXPECT_EQ(sides, (std::vector<int>{256, 128, 64, 32, 16, 8, 4, 2, 1}));
            EXPECT_EQ(acquired, released);
            // Copy into the square, pass 1, seven halvings, the target, the frame.
            std::string passes;
            for (const BlitJournalEntry& entry : e)
                if (entry.kind == BlitJournalEntry::kBlit ||
                    entry.kind == BlitJournalEntry::kBlitMaterialPass)
                    passes += (passes.empty() ? "" : " ") + std::to_string(entry.pass);
            const std::string halving = c.type == 6 ? "9" : "-1";
            // Pass 1 already goes from 256 to 128, which leaves seven halvings down to 1. Type 6
            // on its first frame therefore reads -1 1, seven times 9, then 3 10; a plain copy
            // counts as -1.
            std::string expected = "-1 1";
            for (int k = 0; k < 7; ++k)
                expected += " " + halving;
            expected += frame == 0 ? " 3" : " 2";
            expected += c.type == 6 ? " 10" : " 0";
            EXPECT_EQ(passes, expected) << "frame " << frame;
        }
        EXPECT_EQ(
            static_cast<int>(
                static_cast<::Object*>(effect->luminanceTarget->GetCachedPtr())->GetHideFlags()),
            52);
        EXPECT_EQ(static_cast<int>(effect->luminanceTarget->get_format()), format);
        effect->OnDisable();
        EXPECT_EQ(effect->luminanceTarget, nullptr);
    }
}

TEST_F(Tonemapping, AnAdaptiveSizeBelowTwoMeasuresATwoByTwoSquareAndStaysAsSet)
{
    auto* effect = NewTonemapping();
    effect->operatorType = 6;
    // The chain starts at half the square's side, so 2 is the smallest square that leaves a level
    // to measure: it gives one level of 1, while a side of 1 would give 0.
    effect->adaptiveSize = 0;
    SetBlitJournal(&m_Journal);
    effect->OnRenderImage(NewTarget(8, 8, OrvixEngine::RenderTextureFormat::ARGBHalf), NewTarget(8, 8));
    SetBlitJournal(nullptr);
    std::vector<int> sides;
    for (const BlitJournalEntry& entry : m_Journal.entries)
        if (entry.kind == BlitJournalEntry::kTempAcquired)
            sides.push_back(entry.destinationWidth);
    EXPECT_EQ(sides, (std::vector<int>{2, 1})) << m_Console.Text();
    // Unlike the exposure, the raised size serves the frame alone and is not written back.
    EXPECT_EQ(effect->adaptiveSize, 0);
}

TEST_F(Tonemapping, EveryOperatorMatchesItsFormulaOverAHalfFloatImage)
{
    const ReferenceImage image = HdrImage(1.0f);
    OrvixEngine::RenderTexture* source = HdrTarget(image);
    auto* effect = NewTonemapping();
    effect->exposure = 0.8f;
    // The same side is passed to MeasuredLogLuminance below, and the expected formulas repeat the
    // grey 0.3 and the white point 3 as literals, so these have to change together.
    effect->adaptiveSize = 16;
    effect->midGrey = 0.3f;
    effect->whitePoint = 3.0f;
    const float e = 0.8f;
    // Nearest sampling is right here because source and target are equally large: each pixel
    // depends on its own texel. The result is quantized as the drawn 8-bit image is.
    const auto perChannel = [&](const std::function<float(float)>& f)
    {
        return ReferenceImage::FromPass(kHdrWidth, kHdrHeight,
                                        [&](Uv uv)
                                        {
                                            const Rgba c = image.Sample(uv, SampleFilter::kNearest);
                                            return Rgba{f(c.r), f(c.g), f(c.b), 1.0f};
                                        })
            .Quantized8();
    };
    struct Case
    {
        int type;
        std::function<float(float)> f;
    };
    // Worked at the top value 8 with exposure 0.8: type 0 gives 6.4 / 7.4, about 0.86, and type 4
    // gives Filmic(3.2) / Filmic(11.2), about 0.64.
    const Case cases[] = {
        {0, [&](float x) { return x * e / (1.0f + x * e); }},
        {2, [&](float x) { return 1.0f - std::exp(-x * e); }},
        {3,
         [&](float x)
         {
             const float y = std::max(0.0f, x * e - 0.004f);
             return y * (6.2f * y + 0.5f) / (y * (6.2f * y + 1.7f) + 0.06f);
         }},
        {4, [&](float x) { return Filmic(x * e * 0.5f) / Filmic(11.2f); }},
    };
    for (const Case& c : cases)
    {
        effect->operatorType = c.type;
        ExpectImage(perChannel(c.f), Frame(effect, source), "type " + std::to_string(c.type));
    }

    // Type 1: a curve rising to 1 at 8, through the baked row.
    effect->operatorType = 1;
    effect->userCurve = CurveTo(8.0f, 1.0f);
    ReferenceImage row(256, 1);
    for (int x = 0; x < 256; ++x)
    {
        const float v = x / 255.0f;
        row.At(x, 0) = Rgba{v, v, v, 1.0f};
    }
    row = row.Quantized8();
    const ReferenceImage curved =
        ReferenceImage::FromPass(
            kHdrWidth, kHdrHeight,
            [&](Uv uv)
            {
                const Rgba c = image.Sample(uv, SampleFilter::kNearest);
                const float l = Lum(c);
                // The range scale is 1/8. The clamped value is then placed between the centres of
                // the first and last texel, 0.5/256 and 255.5/256, so that 0 and 1 read exactly
                // those two.
                const float at = (std::clamp(l * 0.125f, 0.0f, 1.0f) * 255.0f + 0.5f) / 256.0f;
                // The ratio of new to old luminance, applied to all channels so their proportions
                // stay. Luminance 4 reads 0.5 from the row and scales by 0.125; the lower bound
                // spares black a division by zero.
                const float v = row.Sample({at, 0.5f}).r / std::max(l, 1e-5f);
                return Rgba{c.r * v, c.g * v, c.b * v, 1.0f};
            })
            .Quantized8();
    ExpectImage(curved, Frame(effect, source), "type 1");

    // The adaptive types on their first frame: the measured luminance as it
    // is. Type 5's plain halving copies sample between four texels of a
    // power-of-two level: the same 2 x 2 mean as type 6's pass.
    const float la = std::exp(MeasuredLogLuminance(image, 16));
    // The white point 3 squared. It makes a scaled value of 3 come out as 1: 3 * (1 + 3/9) / (1 +
    // 3).
    const float w2 = 9.0f;
    for (const int type : {6, 5})
    {
        // Drops the luminance target, so each type starts with a first frame instead of blending
        // from what the type before it stored.
        effect->OnDisable();
        effect->operatorType = type;
        ReferenceImage expected;
        if (type == 6)
            expected = perChannel(
                [&](float c)
                {
                    const float x = c * 0.3f / (la + 0.001f);
                    return x * (1.0f + x / w2) / (1.0f + x);
                });
        else
            expected = ReferenceImage::FromPass(kHdrWidth, kHdrHeight,
                                                [&](Uv uv)
                                                {
                                                    const Rgba c =
                                                        image.Sample(uv, SampleFilter::kNearest);
                                                    // Type 5 puts the luminance through the curve and
                                                    // scales the colour by the ratio, while type 6 above
                                                    // puts each channel through it separately.
                                                    const float l = Lum(c);
                                                    const float x = l * 0.3f / (la + 0.001f);
                                                    const float y = x * (1.0f + x / w2) /
                                                                    (1.0f + x) / std::max(l, 1e-5f);
                                                    return Rgba{c.r * y, c.g * y, c.b * y, 1.0f};
                                                })
                           .Quantized8();
        ExpectImage(expected, Frame(effect, source), "type " + std::to_string(type));
    }
}

TEST_F(Tonemapping, TheAdaptedLuminanceFollowsTheBlendRecurrenceOverFiveFrames)
{
    const ReferenceImage bright = HdrImage(1.0f);
    const ReferenceImage dim = HdrImage(0.25f);
    OrvixEngine::RenderTexture* brightSource = HdrTarget(bright);
    OrvixEngine::RenderTexture* dimSource = HdrTarget(dim);
    auto* effect = NewTonemapping();
    effect->operatorType = 6;
    effect->adaptiveSize = 16;
    effect->adaptationRate = 2.0f;
    Frame(effect, brightSource);
    float adapted = MeasuredLogLuminance(bright, 16);
    EXPECT_NEAR(ReadFloat(effect->luminanceTarget), adapted, 0.01f);
    const float target = MeasuredLogLuminance(dim, 16);
    for (const double seconds : {1.0 / 30.0, 0.1, 1.0 / 60.0, 0.15, 0.05})
    {
        Step(seconds);
        const float dt = OrvixEngine::Time::get_deltaTime();
        // Guards the recurrence: if the time manager altered a step, the expected blend would be
        // wrong for a reason outside the effect.
        ASSERT_NEAR(dt, seconds, 1e-5);
        // The share of the remaining distance covered in this step. With rate 2 a step of 0.1 s
        // gives 1 - exp(-0.2), about 0.18, so uneven steps need uneven blends. The blend works on
        // log luminance, as the target stores it.
        const float k = std::clamp(1.0f - std::exp(-dt * 2.0f), 0.0f, 1.0f);
        adapted = adapted + (target - adapted) * k;
        Frame(effect, dimSource);
        EXPECT_NEAR(ReadFloat(effect->luminanceTarget), adapted, 0.01f) << "dt " << dt;
    }
}

TEST_F(Tonemapping, AnUnhandledTypeIsMeasuredLikeTypeSixSoSixContinuesFromAMeasuredValue)
{
    const ReferenceImage bright = HdrImage(1.0f);
    const ReferenceImage dim = HdrImage(0.25f);
    auto* effect = NewTonemapping();
    effect->operatorType = 7;
    effect->adaptiveSize = 16;
    OrvixEngine::RenderTexture* brightSource = HdrTarget(bright);
    // Cleared so that the message found below comes from this frame.
    m_Console.Text().clear();
    SetBlitJournal(&m_Journal);
    effect->OnRenderImage(brightSource, NewTarget(kHdrWidth, kHdrHeight));
    SetBlitJournal(nullptr);
    EXPECT_NE(m_Console.Text().find("Tonemapping operator type 7 is not handled."),
              std::string::npos)
        << m_Console.Text();
    int halvings = 0;
    for (const BlitJournalEntry& entry : m_Journal.entries)
        halvings += entry.kind == BlitJournalEntry::kBlitMaterialPass && entry.pass == 9 ? 1 : 0;
    // The square is 16 wide and pass 1 writes the level of 8, which leaves three halvings: 4, 2
    // and 1.
    EXPECT_EQ(halvings, 3);
    // The frame itself is copied, before the chain of four and the square
    // are released.
    ASSERT_GE(m_Journal.entries.size(), 6u);
    // Five releases end the frame, for the square and the levels 8, 4, 2 and 1, so the copy is the
    // sixth entry from the end.
    EXPECT_EQ(m_Journal.entries[m_Journal.entries.size() - 6].kind, BlitJournalEntry::kBlit);
    const float measured = MeasuredLogLuminance(bright, 16);
    EXPECT_NEAR(ReadFloat(effect->luminanceTarget), measured, 0.01f);

    // There is no OnDisable in between, so the luminance target stays and type 6 blends from the
    // stored value instead of starting afresh.
    effect->operatorType = 6;
    Step(0.1);
    // The rate 1.5 is the effect's default, which this test leaves alone. A step of 0.1 s covers
    // about 0.14 of the distance.
    const float k = 1.0f - std::exp(-OrvixEngine::Time::get_deltaTime() * 1.5f);
    Frame(effect, HdrTarget(dim));
    EXPECT_NEAR(ReadFloat(effect->luminanceTarget),
                measured + (MeasuredLogLuminance(dim, 16) - measured) * k, 0.01f);
}
