// Sun shafts: the blit chain and the values it sends, the cleared border of
// the working buffer, and the frame of both sky tests and both composites
// against the chain computed here from each pass's definition.
#include "Scripts/Game/ImageEffects/Depth/SunShafts.h"

#include "Runtime/Camera/ImageFilters/BlitJournal.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/Lighting/RenderSettings/RenderSettings.h"
#include "Runtime/Lighting/Rendering/CameraRender.h"
#include "Runtime/Materials/Material/Material.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"
#include "tests/Scripts/Game/ImageEffects/DepthEffectTestSupport.h"
#include "tests/Scripts/Game/ImageEffects/Support/EffectWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace EffectTests;
using namespace DepthEffectTests;
namespace Effects = Kelvandor::ImageEffects;

namespace
{
// The source, destination and camera target are all this size; the extraction and radial blits run
// at half of it, 32 by 32.
constexpr int kShaftsSize = 64;
// Three steps of an 8-bit channel. The small extra term lets a difference of exactly three steps
// pass despite float rounding.
constexpr float kShaftTolerance = 3.0f / 255.0f + 1e-5f;

// The sky drawer of these tests: the whole target in one colour.
ColorRGBAf s_SkyColour(0.9f, 0.85f, 0.7f, 1.0f);
// Stands in for the skybox draw and ignores both arguments. The clear flag names colour alone, so
// the depth and stencil values passed along leave those buffers as they were.
void FillWithSky(Orvix::Material&, Camera&)
{
    GetGfxDevice().Clear(kGfxClearColor, s_SkyColour, 1.0f, 0);
}

// The weights add up to 1, so white gives 1. The sky colour above gives 0.2691 + 0.49895 + 0.0798,
// about 0.848, the value the skybox test compares texels with.
float Luma(Rgba c)
{
    return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
}

class SunShaftsWorld : public EffectWorld
{
protected:
    // Puts the global state back before the base class tears down the world. The journal is
    // detached first because tests keep theirs on the stack, and a test that left early would
    // otherwise leave a dangling pointer behind.
    void TearDown() override
    {
        SetBlitJournal(nullptr);
        SetCameraRenderHooks(m_SavedHooks);
        if (m_Settings != nullptr)
        {
            // The manager slot is emptied before the object is destroyed, so the slot does not
            // point at a dead object in between.
            SetGlobalManager(kManagerRenderSettings, nullptr);
            DestroyObjectNow(m_Settings);
        }
        EffectWorld::TearDown();
    }

    // Returns an effect with its two shaders assigned but its resources not yet prepared. A test
    // that needs its materials must first call PrepareResources or render once.
    Effects::SunShafts* NewShafts()
    {
        // The camera's view rectangle is its target's.
        OrvixEngine::RenderTexture* view = NewTarget(kShaftsSize, kShaftsSize);
        view->Create();
        EffectCamera()->set_targetTexture(view);
        auto* shafts = AddEffect<Effects::SunShafts>();
        shafts->shaftsShader = EffectShader("ImageEffects/Depth/SunShafts");
        shafts->clearShader = EffectShader("ImageEffects/Depth/ClearBorder");
        return shafts;
    }

    OrvixEngine::Transform* SunAt(OrvixEngine::Vector3 position)
    {
        Orvix::GameObject* native = CreateTestGameObject("Sun", true);
        auto* sun = Keep(WrapperOf<OrvixEngine::GameObject>(native));
        OrvixEngine::Transform* transform = ScriptNullCheck(sun)->get_transform();
        transform->set_position(position);
        return transform;
    }

    // A sky drawn by the camera's skybox: one colour over the whole target.
    void InstallSky()
    {
        // Call this once per test: a second call would save the replaced hooks as the originals,
        // and would overwrite m_Settings, so TearDown could not destroy the first settings object.
        m_SavedHooks = GetCameraRenderHooks();
        CameraRenderHooks hooks = m_SavedHooks;
        hooks.drawSkybox = &FillWithSky;
        SetCameraRenderHooks(hooks);
        // The fixture owns this object. TearDown uses the non-null pointer as the sign that a
        // manager was registered and has to be removed.
        m_Settings = static_cast<RenderSettings*>(Object::CreateByClassID(
            RenderSettings::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
        SetGlobalManager(kManagerRenderSettings, m_Settings);
        // The drawer ignores its material, so this black does not show up in the sky; the settings
        // just need some material to refer to.
        OrvixEngine::Material* any = SolidColourMaterial(OrvixEngine::Color{0, 0, 0, 1});
        m_Settings->m_SkyboxMaterial =
            PPtr<Orvix::Material>(static_cast<Orvix::Material*>(any->GetCachedPtr()));
    }

    // Captured when the fixture is built, so TearDown restores the right hooks even in tests that
    // do not call InstallSky.
    CameraRenderHooks m_SavedHooks = GetCameraRenderHooks();
    RenderSettings* m_Settings = nullptr;
};

using SunShafts = SunShaftsWorld;

// What the effect draws, pass by pass, at the working size w x h.
struct ShaftsReference
{
    // Held by reference, so the functions below read the effect's settings at the time of the
    // call. One reference object therefore follows a compositeMode changed between renders.
    const Effects::SunShafts& shafts;
    Uv sun;
    int w;
    int h;

    // Light above the threshold, fading linearly with the distance from the sun in texture
    // coordinates. With maxRadius 0.6, a texel 0.3 away has g = 0.5, so a red of 0.9 over a
    // threshold of 0.3 leaves 0.3. Beyond the radius the clamp holds g at 0.
    Rgba Bright(Rgba c, Uv uv) const
    {
        const float du = uv.u - sun.u;
        const float dv = uv.v - sun.v;
        const float g =
            std::clamp(1.0f - std::sqrt(du * du + dv * dv) / shafts.maxRadius, 0.0f, 1.0f);
        return Rgba{std::max(c.r - shafts.brightThreshold.r, 0.0f) * g,
                    std::max(c.g - shafts.brightThreshold.g, 0.0f) * g,
                    std::max(c.b - shafts.brightThreshold.b, 0.0f) * g, 1.0f};
    }

    // The extraction, its border cleared, then the radial steps with the
    // offsets 1, 6, 12, 18, ... over 768.
    ReferenceImage Shafts(const std::function<Rgba(Uv)>& extract) const
    {
        // Rounded to 8 bits here and after each radial step, so rounding errors build up as they
        // do in 8-bit buffers.
        ReferenceImage low = ReferenceImage::FromPass(w, h, extract).Quantized8();
        // Done once, ahead of the radial steps. A lookup past the image that clamps to the edge
        // then finds no light in the first step; later steps may spread light back into the
        // border.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (x == 0 || y == 0 || x == w - 1 || y == h - 1)
                    low.At(x, y) = Rgba{};
        for (int step = 0; step < 2 * shafts.radialPasses; ++step)
        {
            // Step 0 needs its own factor: 6 * 0 would put all six samples on the same spot and
            // blur nothing. With blurLength 4, step 1 gives 4 * 6 / 768 = 0.03125.
            const float offset = shafts.blurLength * (step == 0 ? 1.0f : 6.0f * step) / 768.0f;
            // The lambda reads the previous step's image through low, which is replaced only once
            // the new image is complete.
            low = ReferenceImage::FromPass(w, h,
                                           [&](Uv uv)
                                           {
                                               Rgba sum;
                                               for (int k = 0; k < 6; ++k)
                                               {
                                                   // Sample k = 0 is the texel itself and k = 5 reaches
                                                   // furthest. With an offset of 0.03125 that is
                                                   // 0.15625 of the way to the sun.
                                                   const Uv at{uv.u + (sun.u - uv.u) * offset * k,
                                                               uv.v + (sun.v - uv.v) * offset * k};
                                                   sum = sum + low.Sample(at);
                                               }
                                               // Six equal weights adding up to 1, so an evenly lit
                                               // area keeps its brightness.
                                               return (1.0f / 6.0f) * sum;
                                           })
                      .Quantized8();
        }
        return low;
    }

    // The low image is sampled at the source's coordinates, which enlarges it to full size. The
    // loop covers three channels, so alpha is the source's.
    ReferenceImage Composite(const ReferenceImage& source, const ReferenceImage& low) const
    {
        const float k = shafts.shaftStrength;
        const Rgba colour{shafts.shaftColor.r * k, shafts.shaftColor.g * k, shafts.shaftColor.b * k,
                          0.0f};
        return ReferenceImage::FromPass(
                   source.Width(), source.Height(),
                   [&](Uv uv)
                   {
                       const Rgba c = source.Sample(uv);
                       const Rgba s = low.Sample(uv);
                       Rgba out = c;
                       for (int ch = 0; ch < 3; ++ch)
                       {
                           const float shaft = s[ch] * colour[ch];
                           // Mode 0 is the screen blend, any other value adds. For c = 0.5 and a
                           // shaft of 0.5, screen gives 1 - 0.5 * 0.5 = 0.75 and adding gives 1.
                           // The clamp keeps the screen factor from turning negative when the
                           // strength pushes a shaft above 1.
                           out[ch] =
                               shafts.compositeMode == 0
                                   ? 1.0f - (1.0f - c[ch]) * (1.0f - std::clamp(shaft, 0.0f, 1.0f))
                                   : c[ch] + shaft;
                       }
                       return out;
                   })
            .Quantized8();
    }
};
} // namespace

TEST_F(SunShafts, TheRadialPassesAreClampedAndEachStepsFurtherTowardsTheSun)
{
    auto* shafts = NewShafts();
    // Later checks build on these defaults: the steps are scaled back by a blurLength of 2.5, and
    // the next test expects the maxRadius of 0.75 among the sent values.
    EXPECT_EQ(shafts->resolution, 1);
    EXPECT_EQ(shafts->radialPasses, 2);
    EXPECT_EQ(shafts->blurLength, 2.5f);
    EXPECT_EQ(shafts->shaftStrength, 1.15f);
    EXPECT_EQ(shafts->maxRadius, 0.75f);
    EXPECT_TRUE(shafts->useDepth);
    EXPECT_EQ(shafts->brightThreshold.g, 0.74f);
    OrvixEngine::RenderTexture* source = NewTarget(kShaftsSize, kShaftsSize);
    OrvixEngine::RenderTexture* destination = NewTarget(kShaftsSize, kShaftsSize);
    // One value above the range, one below and one inside it: the count is held to 1 to 4, and the
    // clamped value is written back to the field.
    const struct
    {
        std::int32_t set;
        std::int32_t stored;
    } cases[] = {{9, 4}, {0, 1}, {3, 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.set);
        shafts->radialPasses = c.set;
        // A new journal for each case keeps earlier blits out of the count. It is detached before
        // it is read and before it goes out of scope.
        BlitJournal journal;
        SetBlitJournal(&journal);
        shafts->OnRenderImage(source, destination);
        SetBlitJournal(nullptr);
        EXPECT_EQ(shafts->radialPasses, c.stored);
        std::string passes;
        // The offset each radial blit draws with, over blurLength / 768.
        std::vector<float> steps;
        const int blurVector = GetPropertyNameID("_BlurVector");
        for (const BlitJournalEntry& entry : journal.entries)
            if (entry.kind == BlitJournalEntry::kBlitMaterialPass)
            {
                passes += std::to_string(entry.pass);
                // Pass 0, the composite, writes the full-size destination; the extraction and
                // radial blits write the half-size buffers.
                EXPECT_EQ(entry.destinationWidth, entry.pass == 0 ? kShaftsSize : kShaftsSize / 2);
                const Vector4f* sent = entry.FindMaterialVector(blurVector);
                // A radial blit recorded without the vector adds no step, so the size check
                // further down fails instead of a null pointer being read.
                if (entry.pass == 1 && sent != nullptr)
                {
                    EXPECT_EQ(sent->x, sent->y);
                    steps.push_back(sent->x / 2.5f * 768.0f);
                }
            }
        // The extraction, two radial blits a pass, the composite.
        EXPECT_EQ(passes, "2" + std::string(static_cast<std::size_t>(2 * c.stored), '1') + "0");
        // 1 for the first blit, then 6 further for each next one.
        const float expectedSteps[] = {1, 6, 12, 18, 24, 30, 36, 42};
        // Must stop the test on a mismatch, since the loop indexes expectedSteps, which has room
        // for the eight blits of four passes.
        ASSERT_EQ(steps.size(), static_cast<std::size_t>(2 * c.stored));
        for (std::size_t i = 0; i < steps.size(); ++i)
            EXPECT_NEAR(steps[i], expectedSteps[i], 1e-4f) << "radial blit " << i;
        // The offset set after the last blit: blurLength (2 passes) 6 / 768.
        const Vector4f blur = MaterialVector(shafts->shaftsMaterial, "_BlurVector");
        // One step beyond the last one drawn. With 3 passes the last blit uses 30, and the
        // material is left with 2.5 * 36 / 768 = 0.1171875.
        EXPECT_FLOAT_EQ(blur.x, 2.5f * (2.0f * c.stored) * 6.0f / 768.0f);
        EXPECT_EQ(blur.x, blur.y);
    }
    EXPECT_NE(static_cast<int>(EffectCamera()->get_depthTextureMode()) & 1, 0)
        << "depth is asked for";
}

// The sun's screen position is sent with the radius; behind the camera it
// sends no shaft colour, without a source it sits at the centre.
TEST_F(SunShafts, TheSunBehindTheCameraSendsNoShaftColour)
{
    auto* shafts = NewShafts();
    shafts->shaftColor = OrvixEngine::Color{1.0f, 0.5f, 0.25f, 1.0f};
    shafts->shaftStrength = 2.0f;
    OrvixEngine::RenderTexture* source = NewTarget(kShaftsSize, kShaftsSize);
    OrvixEngine::RenderTexture* destination = NewTarget(kShaftsSize, kShaftsSize);
    shafts->OnRenderImage(source, destination);
    // Without a source the third component is 0, which does not count as behind the camera, so the
    // colour is still sent.
    EXPECT_EQ(MaterialVector(shafts->shaftsMaterial, "_SunPosition"),
              Vector4f(0.5f, 0.5f, 0.0f, 0.75f));
    // The colour channels are multiplied by the strength of 2: 1, 0.5 and 0.25 become 2, 1 and
    // 0.5.
    EXPECT_EQ(MaterialVector(shafts->shaftsMaterial, "_SunColor"),
              Vector4f(2.0f, 1.0f, 0.5f, 2.0f));
    shafts->sunSource = SunAt({0.0f, 0.0f, 10.0f});
    shafts->OnRenderImage(source, destination);
    const Vector4f ahead = MaterialVector(shafts->shaftsMaterial, "_SunPosition");
    EXPECT_NEAR(ahead.x, 0.5f, 1e-4f);
    EXPECT_NEAR(ahead.y, 0.5f, 1e-4f);
    EXPECT_GT(ahead.z, 0.0f);
    EXPECT_EQ(MaterialVector(shafts->shaftsMaterial, "_SunColor"),
              Vector4f(2.0f, 1.0f, 0.5f, 2.0f));
    shafts->sunSource = SunAt({1.0f, 2.0f, -10.0f});
    shafts->OnRenderImage(source, destination);
    // The negative third component marks a sun behind the camera. All four colour components then
    // go to 0, which leaves the composite nothing to add.
    EXPECT_LT(MaterialVector(shafts->shaftsMaterial, "_SunPosition").z, 0.0f);
    EXPECT_EQ(MaterialVector(shafts->shaftsMaterial, "_SunColor"),
              Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
}

TEST_F(SunShafts, TheEdgeStripsClearTheBorderTexelsOnly)
{
    auto* shafts = NewShafts();
    // Has to come before the strips are drawn, because clearMaterial is passed to them below.
    ASSERT_TRUE(shafts->PrepareResources());
    // Width and height differ, so strips that mixed up the two would miss the expected border.
    const ReferenceImage white(16, 12, Rgba{1.0f, 1.0f, 1.0f, 1.0f});
    OrvixEngine::RenderTexture* target = TargetFromImage(white);
    shafts->DrawEdgeStrips(target, shafts->clearMaterial);
    const ReferenceImage drawn = ReadBack(target);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const bool border = x == 0 || y == 0 || x == 15 || y == 11;
            const Rgba c = drawn.At(x, y);
            // Both sums can be compared exactly, as 0 and 1 survive 8-bit storage unchanged: four
            // channels of 1 make 4.
            EXPECT_EQ(c.r + c.g + c.b + c.a, border ? 0.0f : 4.0f) << x << "," << y;
        }
}

// The sky found by depth (far texels) and against the skybox (texels of the
// sky's luminance), each laid on with the screen and the additive blend.
TEST_F(SunShafts, BothSkyTestsAndBothCompositesDrawTheReferenceShafts)
{
    // A bright sky over the top half, the crate below it.
    ReferenceImage crate;
    OrvixEngine::RenderTexture* crateTarget = CrateTarget(kShaftsSize, kShaftsSize, crate);
    ASSERT_NE(crateTarget, nullptr);
    const Rgba sky{s_SkyColour.r, s_SkyColour.g, s_SkyColour.b, 1.0f};
    ReferenceImage image(kShaftsSize, kShaftsSize);
    for (int y = 0; y < kShaftsSize; ++y)
        for (int x = 0; x < kShaftsSize; ++x)
            image.At(x, y) = y >= kShaftsSize / 2 ? sky : crate.At(x, y);
    // Rounded before upload so that the reference starts from the same values as an 8-bit target.
    image = image.Quantized8();
    // The margin is twice the 0.03 band of the skybox test, which keeps crate texels clear of its
    // threshold.
    for (int y = 0; y < kShaftsSize / 2; ++y)
        for (int x = 0; x < kShaftsSize; ++x)
            ASSERT_GT(std::fabs(Luma(image.At(x, y)) - Luma(sky)), 0.06f)
                << "the crate is not the sky";
    OrvixEngine::RenderTexture* source = TargetFromImage(image);
    // The working size's depth: far over the sky and a strip of the crate.
    const int w = kShaftsSize / 2;
    const int h = kShaftsSize / 2;
    ReferenceImage depth(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // The six left columns of the crate count as far although their colour is not the
            // sky's, so the depth test and the skybox test pick different texels.
            const float z = y >= h / 2 || x < 6 ? 1.0f : 0.3f;
            depth.At(x, y) = Rgba{z, z, z, 1.0f};
        }
    InstallSky();

    auto* shafts = NewShafts();
    // Below the sky in all three channels, leaving 0.6, 0.6 and 0.5 of light to extract.
    shafts->brightThreshold = OrvixEngine::Color{0.3f, 0.25f, 0.2f, 1.0f};
    shafts->blurLength = 4.0f;
    shafts->shaftStrength = 1.5f;
    shafts->shaftColor = OrvixEngine::Color{1.0f, 0.9f, 0.6f, 1.0f};
    shafts->maxRadius = 0.6f;
    shafts->sunSource = SunAt({-2.0f, 2.0f, 10.0f});
    const OrvixEngine::Vector3 viewport =
        EffectCamera()->WorldToViewportPoint(shafts->sunSource->get_position());
    // The reference does not model a sun behind the camera, where the effect sends no colour, so
    // the sun must be in front.
    ASSERT_GT(viewport.z, 0.0f);
    const ShaftsReference reference{*shafts, Uv{viewport.x, viewport.y}, w, h};
    for (const bool useDepth : {true, false})
        for (const int composite : {0, 1})
        {
            SCOPED_TRACE(std::string(useDepth ? "depth" : "skybox") + " composite " +
                         std::to_string(composite));
            shafts->useDepth = useDepth;
            shafts->compositeMode = composite;
            // Run before the depth is bound, since SetSyntheticDepth needs the material to exist.
            ASSERT_TRUE(shafts->PrepareResources());
            float zb[4];
            // The planes 0.3 and 50 must match those given to SetSyntheticDepth, or the reference
            // and the shader would linearise depth differently.
            ZBufferParamsFor(0.3f, 50.0f, zb);
            SetSyntheticDepth(shafts->shaftsMaterial, depth, 0.3f, 50.0f);
            const ReferenceImage low = reference.Shafts(
                [&](Uv uv)
                {
                    const Rgba c = image.Sample(uv);
                    // Nearest sampling keeps the depths 1 and 0.3 from blending into a value that
                    // belongs to neither side.
                    const bool isSky =
                        useDepth ? Lin01(depth.Sample(uv, SampleFilter::kNearest).r, zb) > 0.99f
                                 : std::fabs(Luma(c) - Luma(sky)) <= 0.03f;
                    return isSky ? reference.Bright(c, uv) : Rgba{0.0f, 0.0f, 0.0f, 1.0f};
                });
            const ReferenceImage expected = reference.Composite(image, low);
            OrvixEngine::RenderTexture* destination = NewTarget(kShaftsSize, kShaftsSize);
            shafts->OnRenderImage(source, destination);
            const ReferenceImage drawn = ReadBack(destination);
            const ImageComparison comparison = CompareImages(expected, drawn, 3);
            EXPECT_TRUE(comparison.Within(kShaftTolerance))
                << comparison.Describe() << m_Console.Text();
            // Guards against a match in which nothing was drawn: the result must differ from the
            // source by more than 0.03, well above the tolerance of about 0.012.
            EXPECT_FALSE(CompareImages(image, drawn, 3).Within(0.03f)) << "the shafts show";
        }
}
