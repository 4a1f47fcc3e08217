// The two blurs: Blur's class-wide material, its quarter-size buffers and
// its cone of four-tap passes; BlurOptimized's working size and spread by
// its downsample, its passes, and both frames against their graphs
// computed in C++ over the crate.
#include "Scripts/Game/ImageEffects/Blur/BlurEffects.h"

#include "Runtime/Camera/ImageFilters/BlitJournal.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/Materials/Material/Material.h"
#include "Scripts/OrvixEngine/Material.h"
#include "tests/Scripts/Game/ImageEffects/SeparableBlurReference.h"
#include "tests/Scripts/Game/ImageEffects/Support/EffectWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace EffectTests;
namespace Effects = Kelvandor::ImageEffects;

namespace
{
// Common ground of the two blur fixtures. A test runs a frame through Journal, which records the
// blits, and Passes turns that record into one string, so a single comparison covers both the kind
// and the order of the passes.
class BlurWorld : public EffectWorld
{
protected:
    void SetUp() override { Start(64, 32); }
    void TearDown() override
    {
        // A frame that throws leaves Journal before its own reset, and the global pointer would
        // then outlive m_Journal, so it is detached here as well.
        SetBlitJournal(nullptr);
        // The material is a static of the class and would carry over into the next test.
        // op_Implicit tells whether the object still lives, so one that disabling already
        // destroyed is not destroyed twice.
        if (OrvixEngine::Object::op_Implicit(Effects::Blur::sharedMaterial))
            OrvixEngine::Object::DestroyImmediate(Effects::Blur::sharedMaterial);
        // The wrapper pointer stays set after the destruction and has to be cleared by hand.
        Effects::Blur::sharedMaterial = nullptr;
        EffectWorld::TearDown();
    }

    // Records the blits of one frame. Old entries go first, so the result belongs to this frame
    // alone, and it is returned by value, so a later call does not change a list the test still
    // reads.
    std::vector<BlitJournalEntry> Journal(const std::function<void()>& frame)
    {
        m_Journal.entries.clear();
        SetBlitJournal(&m_Journal);
        frame();
        SetBlitJournal(nullptr);
        return m_Journal.entries;
    }

    // Writes a material pass as its number, a multi-tap blit as "taps" and a plain blit as "copy",
    // with spaces between them. Passes 0, 1 and 2 followed by a plain blit read "0 1 2 copy".
    // Other entries, such as acquired buffers, add no word.
    static std::string Passes(const std::vector<BlitJournalEntry>& entries)
    {
        std::string words;
        for (const BlitJournalEntry& e : entries)
        {
            if (e.kind == BlitJournalEntry::kBlitMaterialPass)
                words += (words.empty() ? "" : " ") + std::to_string(e.pass);
            else if (e.kind == BlitJournalEntry::kBlitMultiTap)
                words += std::string(words.empty() ? "" : " ") + "taps";
            else if (e.kind == BlitJournalEntry::kBlit)
                words += std::string(words.empty() ? "" : " ") + "copy";
        }
        return words;
    }

    BlitJournal m_Journal;
};

// Fixture with the same short name as the component, which is why the component is spelled
// Effects::Blur in the tests.
class Blur : public BlurWorld
{
protected:
    // Returns null when the component could not be added, so callers assert on the result first.
    // Iterations and spread keep the component's defaults.
    Effects::Blur* NewBlur()
    {
        auto* blur = AddEffect<Effects::Blur>();
        if (blur != nullptr)
            blur->blurShader = EffectShader("ImageEffects/Common/FourTapMean");
        return blur;
    }

    // Blur's graph in C++: the four-tap quarter, the cone, the stretch.
    static ReferenceImage Reference(const Effects::Blur& blur, const ReferenceImage& source)
    {
        // Integer division drops the remainder: 128 gives 32 and 6 gives 1. A source side below 4
        // would give an empty buffer.
        const int w = source.Width() / 4;
        const int h = source.Height() / 4;
        // Averages four diagonal samples, each a texels away from the centre along both axes. The
        // result has the quarter size whatever the size of the image read.
        const auto fourTaps = [&](const ReferenceImage& from, float a)
        {
            return ReferenceImage::FromPass(
                       w, h,
                       [&](Uv uv)
                       {
                           // The offset is measured in texels of the image being read. For a 128
                           // wide source an offset of 1 is 1/128 in the first pass, while in the
                           // later passes over the 32 wide buffer it is 1/32.
                           const float dx = a / static_cast<float>(from.Width());
                           const float dy = a / static_cast<float>(from.Height());
                           return 0.25f * (from.Sample({uv.u - dx, uv.v - dy}) +
                                           from.Sample({uv.u - dx, uv.v + dy}) +
                                           from.Sample({uv.u + dx, uv.v + dy}) +
                                           from.Sample({uv.u + dx, uv.v - dy}));
                       })
                .Quantized8();
        };
        ReferenceImage buffer = fourTaps(source, 1.0f);
        // The offset grows with the iteration: a spread of 0.8 gives 0.5, 1.3 and 2.1 for three
        // iterations. With none, the downsample goes straight to the stretch.
        for (int i = 0; i < blur.iterations; ++i)
            buffer = fourTaps(buffer, 0.5f + static_cast<float>(i) * blur.blurSpread);
        // The stretch back to full size is left unrounded, and the caller quantizes it before
        // comparing.
        return ReferenceImage::FromPass(source.Width(), source.Height(),
                                        [&](Uv uv) { return buffer.Sample(uv); });
    }
};

class BlurOptimized : public BlurWorld
{
protected:
    Effects::BlurOptimized* NewBlur()
    {
        auto* blur = AddEffect<Effects::BlurOptimized>();
        if (blur != nullptr)
            blur->blurShader = EffectShader("ImageEffects/Blur/Optimized");
        return blur;
    }

    // Follows the component's settings at the time of the call: a box downsample, the separable
    // passes, then a stretch to the source size. Change the settings before calling it, not after.
    static ReferenceImage Reference(const Effects::BlurOptimized& blur,
                                    const ReferenceImage& source)
    {
        // Only the low five bits count, so 33 acts as 1. Without the mask a shift by 32 or more
        // would be undefined in C++.
        const int shift = blur.downsample & 31;
        // Shrinks the spread along with the image: a downsample of 2 gives 0.25, so a blurSize of
        // 4 becomes 1 texel of the smaller buffer.
        const float widthMod = 1.0f / static_cast<float>(1 << shift);
        const int w = source.Width() >> shift;
        const int h = source.Height() >> shift;
        ReferenceImage r =
            ReferenceImage::FromPass(w, h, [&](Uv uv) { return Box4(source, uv); }).Quantized8();
        r = SeparableBlurs(r, blur.blurIterations, blur.blurSize * widthMod, blur.blurType != 0);
        return ReferenceImage::FromPass(source.Width(), source.Height(),
                                        [&](Uv uv) { return r.Sample(uv); });
    }

    // Reads the vector through the colour accessor, so r, g, b and a stand for x, y, z and w. The
    // material has to exist, so the test calls this after a frame.
    static Vector4f Parameter(Effects::BlurOptimized* blur)
    {
        const ColorRGBAf value =
            static_cast<Orvix::Material*>(ScriptNullCheck(blur->blurMaterial)->GetCachedPtr())
                ->GetColor(GetPropertyNameID("_Parameter"));
        return Vector4f(value.r, value.g, value.b, value.a);
    }
};
} // namespace

TEST_F(Blur, ASixBySixSourceWorksOnOneByOneBuffersAndNoIterationsStretchTheDownsample)
{
    Effects::Blur* blur = NewBlur();
    ASSERT_NE(blur, nullptr);
    OrvixEngine::RenderTexture* source = NewTarget(6, 6);
    OrvixEngine::RenderTexture* destination = NewTarget(6, 6);
    // Iterations are left at their default here: the expected string is one downsample and three
    // cone passes, then the plain blit that stretches the result.
    const std::vector<BlitJournalEntry> entries =
        Journal([&] { blur->OnRenderImage(source, destination); });
    EXPECT_EQ(Passes(entries), "taps taps taps taps copy");
    for (const BlitJournalEntry& e : entries)
    {
        // 6 / 4 rounds down to 1, the smallest size a buffer can have.
        if (e.kind == BlitJournalEntry::kTempAcquired)
        {
            EXPECT_EQ(e.destinationWidth, 1);
            EXPECT_EQ(e.destinationHeight, 1);
            EXPECT_EQ(e.depthBits, 0);
        }
        if (e.kind == BlitJournalEntry::kBlitMultiTap)
        {
            EXPECT_EQ(e.tapCount, 4);
        }
    }

    ReferenceImage crate;
    OrvixEngine::RenderTexture* image = CrateTarget(128, 128, crate);
    ASSERT_NE(image, nullptr);
    // Zero iterations check the downsample and the stretch alone, so a failure only at 3 points to
    // the cone.
    for (const int iterations : {0, 3})
    {
        blur->iterations = iterations;
        blur->blurSpread = 0.8f;
        OrvixEngine::RenderTexture* blurred = NewTarget(128, 128);
        blur->OnRenderImage(image, blurred);
        // Both images are in eight-bit steps by now, and the tolerance allows three of them.
        const ImageComparison comparison =
            CompareImages(Reference(*blur, crate).Quantized8(), ReadBack(blurred));
        EXPECT_TRUE(comparison.Within(3.0f / 255.0f))
            << iterations << " iterations: " << comparison.Describe();
    }
}

TEST_F(Blur, TwoCamerasShareOneMaterialAndDisablingOneMakesTheOtherBuildANewOne)
{
    Effects::Blur* first = NewBlur();
    ASSERT_NE(first, nullptr);
    Orvix::GameObject* other = CreateTestGameObject("Second Camera", true);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(AddComponentByName(*other, "Camera", nullptr), nullptr);
    // The second effect sits on its own camera object, so the class is the only thing the two have
    // in common.
    auto* second = Keep(WrapperOf<OrvixEngine::GameObject>(other))->AddComponent<Effects::Blur>();
    ASSERT_NE(second, nullptr);
    second->blurShader = first->blurShader;
    OrvixEngine::RenderTexture* source = NewTarget(16, 16);
    OrvixEngine::RenderTexture* destination = NewTarget(16, 16);
    first->OnRenderImage(source, destination);
    second->OnRenderImage(source, destination);
    OrvixEngine::Material* shared = first->GetMaterial();
    ASSERT_TRUE(OrvixEngine::Object::op_Implicit(shared));
    // The first frame made the material, and the second component has to pick it up instead of
    // making its own.
    EXPECT_EQ(second->GetMaterial(), shared);
    EXPECT_EQ(static_cast<Orvix::Material*>(shared->GetCachedPtr())->GetHideFlags(), 52);
    // Disabling one component destroys the material the other still uses. The wrapper pointer
    // stays non-null, so only op_Implicit shows that the object is gone.
    first->set_enabled(false);
    EXPECT_FALSE(OrvixEngine::Object::op_Implicit(shared));
    // The second component has to notice the dead material in its next frame and build another.
    second->OnRenderImage(source, destination);
    EXPECT_TRUE(OrvixEngine::Object::op_Implicit(Effects::Blur::sharedMaterial));
    EXPECT_NE(Effects::Blur::sharedMaterial, shared);
}

// Blur checks its device and shader only at Start, and switches itself off
// silently.
TEST_F(Blur, StartSwitchesItselfOffWithoutImageEffectsAShaderOrASupportedShader)
{
    const DeviceCaps saved = GetDeviceCaps();
    // The first row is the control, and the others each take away one condition.
    const struct
    {
        const char* label;
        bool imageEffects;
        int shader; // 0 none, 1 the four-tap shader, 2 an unsupported one
        bool enabled;
    } cases[] = {
        {"runs", true, 1, true},
        {"no image effects", false, 1, false},
        {"no shader", true, 0, false},
        {"an unsupported shader", true, 2, false},
    };
    for (const auto& c : cases)
    {
        auto* blur = AddEffect<Effects::Blur>();
        ASSERT_NE(blur, nullptr);
        blur->blurShader = c.shader == 1   ? EffectShader("ImageEffects/Common/FourTapMean")
                           : c.shader == 2 ? UnsupportedShader()
                                           : nullptr;
        // Drops a material left by an earlier row, so that a row's Start depends on its own
        // shader.
        if (OrvixEngine::Object::op_Implicit(Effects::Blur::sharedMaterial))
            OrvixEngine::Object::DestroyImmediate(Effects::Blur::sharedMaterial);
        if (!c.imageEffects)
            GetDeviceCaps().npotRenderTextureSupport = 0;
        m_Console.Text().clear();
        blur->Start();
        // Restored before the checks, so the next row starts from the full device again.
        GetDeviceCaps() = saved;
        EXPECT_EQ(blur->get_enabled(), c.enabled) << c.label;
        EXPECT_EQ(m_Console.Text(), "") << c.label << ": silently";
        OrvixEngine::Object::DestroyImmediate(blur);
    }
}

TEST_F(BlurOptimized, DownsamplePicksTheWorkingSizeAndTheSpread)
{
    Effects::BlurOptimized* blur = NewBlur();
    ASSERT_NE(blur, nullptr);
    blur->blurSize = 4.0f;
    blur->blurIterations = 1;
    OrvixEngine::RenderTexture* source = NewTarget(64, 32);
    OrvixEngine::RenderTexture* destination = NewTarget(64, 32);
    const struct
    {
        int downsample;
        int width;
        int height;
        // Expected spread is blurSize divided by two to the power of the masked downsample: 4, 2
        // and 1 for 0, 1 and 2, and 2 again for 33, which acts as 1.
        float spread;
    } cases[] = {{0, 64, 32, 4.0f}, {1, 32, 16, 2.0f}, {2, 16, 8, 1.0f}, {33, 32, 16, 2.0f}};
    for (const auto& c : cases)
    {
        blur->downsample = c.downsample;
        const std::vector<BlitJournalEntry> entries =
            Journal([&] { blur->OnRenderImage(source, destination); });
        // Pass 0 downsamples, 1 and 2 are the two directions of one iteration, and the copy
        // stretches the result.
        EXPECT_EQ(Passes(entries), "0 1 2 copy") << c.downsample;
        for (const BlitJournalEntry& e : entries)
        {
            if (e.kind == BlitJournalEntry::kTempAcquired)
            {
                EXPECT_EQ(e.destinationWidth, c.width) << c.downsample;
                EXPECT_EQ(e.destinationHeight, c.height) << c.downsample;
            }
        }
        // Exact comparison works because the scale is a power of two, which floats hold without
        // rounding.
        EXPECT_EQ(Parameter(blur), Vector4f(c.spread, -c.spread, 0.0f, 0.0f)) << c.downsample;
    }
    // The other blur type uses passes 3 and 4 in place of 1 and 2, and the pair repeats for each
    // iteration.
    blur->blurType = 1;
    blur->blurIterations = 2;
    EXPECT_EQ(Passes(Journal([&] { blur->OnRenderImage(source, destination); })), "0 3 4 3 4 copy");
    blur->blurIterations = 0;
    EXPECT_EQ(Passes(Journal([&] { blur->OnRenderImage(source, destination); })), "0 copy")
        << "no iterations give the downsample";
}

TEST_F(BlurOptimized, BothBlurTypesDrawTheReferenceBlurOfTheCrate)
{
    Effects::BlurOptimized* blur = NewBlur();
    ASSERT_NE(blur, nullptr);
    ReferenceImage crate;
    OrvixEngine::RenderTexture* source = CrateTarget(128, 128, crate);
    ASSERT_NE(source, nullptr);
    // Size and downsample stay at their defaults. Reference reads them from the same component, so
    // the expected image follows them.
    blur->blurIterations = 2;
    for (const int blurType : {0, 1})
    {
        blur->blurType = blurType;
        OrvixEngine::RenderTexture* destination = NewTarget(128, 128);
        blur->OnRenderImage(source, destination);
        const ImageComparison comparison =
            CompareImages(Reference(*blur, crate).Quantized8(), ReadBack(destination));
        EXPECT_TRUE(comparison.Within(3.0f / 255.0f))
            << "blur type " << blurType << ": " << comparison.Describe();
    }
}
