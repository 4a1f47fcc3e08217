// Edge detection's camera-texture requests, parameters and pass choice, and
// the colour accumulation's trail on Mesa: the clamped trail, three frames
// against the blend recurrence, and a resize seeding a new accumulation.
#include "Scripts/Game/ImageEffects/Colour/MotionBlur.h"
#include "Scripts/Game/ImageEffects/Edges/EdgeDetection.h"

#include "Platform/ScriptRuntime/BaseLibrary/Reflection.h"
#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/Materials/Material/Material.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Graphics.h"
#include "Scripts/OrvixEngine/ImageEffectAttributes.h"
#include "Scripts/OrvixEngine/Material.h"
#include "tests/Scripts/Game/ImageEffects/Support/EffectWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace EffectTests;
namespace Effects = Kelvandor::ImageEffects;

namespace
{
// Source, targets and the reference filter all use this size, so one texel is a step of 1/32 in
// texture coordinates.
constexpr int kEdgeSize = 32;

// Gives each test a crate picture both as a render texture and as the CPU image that expected
// results are computed from.
class EdgeAndAccumulation : public EffectWorld
{
protected:
    void SetUp() override
    {
        Start(kEdgeSize, kEdgeSize);
        // Without a device no source is made and m_Source stays null.
        if (!HasDevice())
            return;
        m_Source = CrateTarget(kEdgeSize, kEdgeSize, m_Image);
        ASSERT_NE(m_Source, nullptr);
    }

    // The mode is a set of flags read as a number: 1 is depth, 2 is depth with normals, 3 is both.
    int DepthTextureMode() const
    {
        return static_cast<int>(EffectCamera()->get_depthTextureMode());
    }

    // Reads the colour from the native material behind the script object, so a test sees the value
    // that was really set there, not the effect's own field.
    static ColorRGBAf Sent(OrvixEngine::Material* material, const char* name)
    {
        return static_cast<Orvix::Material*>(ScriptNullCheck(material)->GetCachedPtr())
            ->GetColor(GetPropertyNameID(name));
    }

    OrvixEngine::RenderTexture* m_Source = nullptr;
    ReferenceImage m_Image;
};
} // namespace

// Renders three times with one component, changing its mode in between. Each step relies on the
// material and camera flags left by the one before, so the order matters.
TEST_F(EdgeAndAccumulation, EdgeDetectionRequestsItsModesTextureAndDrawsItsPass)
{
    auto* edges = AddEffect<Effects::EdgeDetection>();
    ASSERT_NE(edges, nullptr);
    edges->edgeShader = EffectShader("ImageEffects/Edges/EdgeDetection");
    edges->Start();
    OrvixEngine::RenderTexture* target = NewTarget(kEdgeSize, kEdgeSize);
    edges->OnRenderImage(m_Source, target);
    EXPECT_EQ(DepthTextureMode(), 1) << "the support check's depth";
    // The defaults reach the shader.
    EXPECT_EQ(Sent(edges->edgeMaterial, "_EdgeWeights"), ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(Sent(edges->edgeMaterial, "_EdgeColor"), ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));

    // Mode 3 to 1: depth and normals added, pass 1 drawn. The crate stands
    // in for the depth-normals texture, so pass 1 finds edges pass 3 (over
    // no depth texture) does not.
    ScriptNullCheck(edges->edgeMaterial)->SetTexture(Str("_CameraDepthNormalsTexture"), m_Source);
    // The field is written directly; the change is picked up during the next OnRenderImage, which
    // records it in appliedMode.
    edges->mode = 1;
    edges->OnRenderImage(m_Source, target);
    EXPECT_EQ(DepthTextureMode(), 3);
    EXPECT_EQ(edges->appliedMode, 1);
    OrvixEngine::RenderTexture* passOne = NewTarget(kEdgeSize, kEdgeSize);
    // Drawing pass 1 by hand with the effect's own material reuses the parameters it has just
    // sent, so the two results must match exactly. The pass 3 draw below shows that the match
    // really tells the passes apart.
    OrvixEngine::Graphics::Blit(m_Source, passOne, edges->edgeMaterial, 1);
    const ReferenceImage drawnOne = ReadBack(target);
    const ImageComparison samePass = CompareImages(ReadBack(passOne), drawnOne);
    EXPECT_TRUE(samePass.Within(0.0f)) << samePass.Describe();
    OrvixEngine::RenderTexture* passThree = NewTarget(kEdgeSize, kEdgeSize);
    OrvixEngine::Graphics::Blit(m_Source, passThree, edges->edgeMaterial, 3);
    EXPECT_FALSE(CompareImages(ReadBack(passThree), drawnOne).Within(0.5f))
        << "passes 1 and 3 differ here";

    // Mode 4 asks for nothing more and draws the luminance Sobel.
    EffectCamera()->set_depthTextureMode(OrvixEngine::DepthTextureMode::None);
    edges->mode = 4;
    // This is the threshold the reference filter below compares the gradient with.
    edges->edgeParamA = 0.3f;
    edges->edgeWeightB = 0.5f;
    edges->OnRenderImage(m_Source, target);
    EXPECT_EQ(DepthTextureMode(), 1);
    // edgeWeightB arrives in both the second and the fourth component; the other two keep their
    // default of 1.
    EXPECT_EQ(Sent(edges->edgeMaterial, "_EdgeWeights"), ColorRGBAf(1.0f, 0.5f, 1.0f, 0.5f));
    const ReferenceImage drawn = ReadBack(target);
    int wrong = 0;
    for (int y = 0; y < kEdgeSize; ++y)
        for (int x = 0; x < kEdgeSize; ++x)
        {
            const Uv uv = m_Image.TexelCentre(x, y);
            // Luminance of the neighbour dx, dy texels away from the current one.
            const auto l = [&](int dx, int dy)
            {
                return Luminance(m_Image.Sample({uv.u + static_cast<float>(dx) / kEdgeSize,
                                                 uv.v + static_cast<float>(dy) / kEdgeSize}));
            };
            // Right column minus left column, the middle row counted twice. A vertical step of
            // height h gives 4h here and 0 in gy, so a step of 0.075 is just enough to reach the
            // 0.3 threshold.
            const float gx =
                (l(1, 1) + 2 * l(1, 0) + l(1, -1)) - (l(-1, 1) + 2 * l(-1, 0) + l(-1, -1));
            const float gy =
                (l(-1, 1) + 2 * l(0, 1) + l(1, 1)) - (l(-1, -1) + 2 * l(0, -1) + l(1, -1));
            const bool edge = std::sqrt(gx * gx + gy * gy) >= 0.3f;
            const Rgba c = m_Image.At(x, y);
            for (int ch = 0; ch < 3; ++ch)
            {
                // Edge pixels are expected black and the others keep the source colour. Alpha is
                // not compared, and the break counts a pixel once however many channels differ.
                if (std::fabs((edge ? 0.0f : c[ch]) - drawn.At(x, y)[ch]) > kTolerance)
                {
                    ++wrong;
                    break;
                }
            }
        }
    // A gradient right on the threshold may flip either way.
    EXPECT_LE(wrong, kEdgeSize * kEdgeSize / 100);
}

// The attribute makes the engine run the effect after opaque geometry and before transparent. It
// is looked up on the method itself, since false leaves inherited attributes out.
TEST_F(EdgeAndAccumulation, EdgeDetectionRunsOnTheOpaquePart)
{
    auto* method = ScriptNullCheck(ScriptTypeObjectOf<Effects::EdgeDetection>())
                       ->GetMethod(Str("OnRenderImage"));
    ASSERT_NE(method, nullptr);
    EXPECT_TRUE(method->IsDefined(ScriptTypeObjectOf<OrvixEngine::ImageEffectOpaque>(), false));
}

// Each frame is blended over the accumulation with weight 1 - trailAmount. The expected image
// repeats that on the CPU, frame by frame, and is compared once after the third.
TEST_F(EdgeAndAccumulation, AccumulationFollowsTheBlendRecurrenceAndReseedsOnResize)
{
    auto* trail = AddEffect<Effects::MotionBlur>();
    ASSERT_NE(trail, nullptr);
    EXPECT_EQ(trail->trailAmount, 0.8f);
    trail->shader = EffectShader("ImageEffects/Colour/Accumulation");
    // Beyond the upper limit on purpose: rendering must bring it down to 0.92, which leaves a
    // weight of 0.08 for the new frame.
    trail->trailAmount = 1.5f;
    ReferenceImage overlay;
    std::string error;
    ASSERT_TRUE(ReferenceImage::LoadPng(kEffect2dPng, overlay, error)) << error;
    // Three frames: the crate, a crop of effect-2d, the crate again.
    ReferenceImage second(kEdgeSize, kEdgeSize);
    for (int y = 0; y < kEdgeSize; ++y)
        for (int x = 0; x < kEdgeSize; ++x)
            second.At(x, y) = overlay.At(x + 300, y + 200);
    const ReferenceImage frames[3] = {m_Image, second, m_Image};
    OrvixEngine::RenderTexture* sources[3] = {m_Source, TargetFromImage(second), m_Source};
    OrvixEngine::RenderTexture* destination = NewTarget(kEdgeSize, kEdgeSize);
    ReferenceImage expected;
    for (int i = 0; i < 3; ++i)
    {
        trail->OnRenderImage(sources[i], destination);
        // The first frame seeds the accumulation with itself.
        const ReferenceImage& previous = i == 0 ? frames[0] : expected;
        // From the second frame on, previous refers to expected itself. The pass builds a separate
        // image first and the assignment follows, so the old values are read throughout. Rounding
        // to 8 bits every frame mirrors what the target stores; otherwise the error would build
        // up.
        expected = ReferenceImage::FromPass(kEdgeSize, kEdgeSize,
                                            [&](Uv uv)
                                            {
                                                Rgba c =
                                                    frames[i].Sample(uv, SampleFilter::kNearest);
                                                // The alpha is replaced by the blend weight: a white
                                                // channel over black gives 1 * 0.08 + 0 * 0.92 =
                                                // 0.08.
                                                c.a = 0.08f;
                                                return BlendSrcAlphaRgbOnly(
                                                    c, previous.Sample(uv, SampleFilter::kNearest));
                                            })
                       .Quantized8();
    }
    // The clamped value is written back to the public field, not just used for the draw.
    EXPECT_FLOAT_EQ(trail->trailAmount, 0.92f);
    EXPECT_NEAR(ScriptNullCheck(trail->GetMaterial())->GetFloat(Str("_AccumulationWeight")), 0.08f,
                1e-6f);
    const ImageComparison comparison = CompareImages(expected, ReadBack(destination), 3);
    EXPECT_TRUE(comparison.Within(kTolerance)) << comparison.Describe() << m_Console.Text();

    // A smaller frame: a new accumulation of its size, seeded with it.
    ReferenceImage small(16, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            small.At(x, y) = second.At(x, y);
    OrvixEngine::RenderTexture* smallDestination = NewTarget(16, 8);
    trail->OnRenderImage(TargetFromImage(small), smallDestination);
    EXPECT_EQ(ScriptNullCheck(trail->accumulation)->get_width(), 16);
    EXPECT_EQ(trail->accumulation->get_height(), 8);
    // Blending a frame over a copy of itself returns it unchanged, so output equal to the input
    // shows the seeding. Any older content would weigh 0.92 and stand out.
    const ImageComparison reseeded = CompareImages(small, ReadBack(smallDestination), 3);
    EXPECT_TRUE(reseeded.Within(kTolerance)) << reseeded.Describe();

    // Disabling destroys the accumulation with the material.
    OrvixEngine::RenderTexture* accumulation = trail->accumulation;
    // The pointer is taken before this call, so the check below tests the texture itself and does
    // not depend on what the component's field holds afterwards.
    trail->set_enabled(false);
    EXPECT_FALSE(OrvixEngine::Object::op_Implicit(accumulation));
}

TEST_F(EdgeAndAccumulation, AccumulationIsOffWithoutRenderTextures)
{
    // A copy, not a reference, because the capabilities are shared state that the next line
    // changes. The flag is cleared before the component is added, and the copy is written back at
    // the end for later tests.
    const DeviceCaps saved = GetDeviceCaps();
    GetDeviceCaps().supportsRenderTextures = false;
    auto* trail = AddEffect<Effects::MotionBlur>();
    ASSERT_NE(trail, nullptr);
    trail->shader = EffectShader("ImageEffects/Colour/Accumulation");
    // Start is called by hand, and it is where the effect has to turn itself off; no frame is
    // rendered.
    trail->Start();
    EXPECT_FALSE(trail->get_enabled());
    GetDeviceCaps() = saved;
}
