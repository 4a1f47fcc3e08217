// The image-effects showcase bundle in the whole player: a frame with its
// three effects off, then one with only the greyscale ramp on, which equals
// the reference greyscale of the first within 2/255.
#include "Scripts/Game/ImageEffects/Bloom/Bloom.h"
#include "Scripts/Game/ImageEffects/Colour/ColorCorrection.h"
#include "Scripts/Game/ImageEffects/Colour/ColourEffects.h"
#include "Scripts/Game/ImageEffects/Colour/ContrastEffects.h"
#include "Scripts/Game/ImageEffects/Displacement/DisplacementEffects.h"
#include "Scripts/Game/ImageEffects/Edges/EdgeDetection.h"
#include "Scripts/Game/ImageEffects/PostEffect/PostEffect.h"

#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Textures/Texture/Texture.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Scripts/Game/ImageEffects/BloomReference.h"
#include "tests/Scripts/Game/ImageEffects/EffectReferences.h"
#include "tests/Scripts/Game/ImageEffects/PostEffectReference.h"
#include "tests/Scripts/Game/ImageEffects/PostEffectTestSupport.h"
#include "tests/Scripts/Game/ImageEffects/Player/BackBuffer.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace EffectTests;
namespace Effects = Kelvandor::ImageEffects;

namespace
{
constexpr int kScreenWidth = 64;
constexpr int kScreenHeight = 48;

// The back buffer, bottom row first.
ReferenceImage Screen()
{
    return BackBuffer(kScreenWidth, kScreenHeight);
}

struct ShowcaseEffects
{
    Effects::Twirl* twirl;
    Effects::EdgeDetection* edges;
    Effects::Grayscale* grayscale;
};

// The player on the showcase bundle, and its camera's three effects.
ShowcaseEffects StartShowcase()
{
    InProcessPlayer::Start(ORVIX_EFFECTS_BASIC_BUNDLE, kScreenWidth, kScreenHeight);
    return {KelvandorTests::FindBehaviour<Effects::Twirl>("Main Camera"),
            KelvandorTests::FindBehaviour<Effects::EdgeDetection>("Main Camera"),
            KelvandorTests::FindBehaviour<Effects::Grayscale>("Main Camera")};
}
} // namespace

TEST(EffectsShowcase, GrayscaleAloneIsTheReferenceGreyscaleOfThePlainFrame)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    const auto [twirl, edges, grayscale] = StartShowcase();
    ASSERT_TRUE(twirl != nullptr && edges != nullptr && grayscale != nullptr);
    KelvandorTests::StepFrames(2);
    EXPECT_TRUE(twirl->get_enabled() && edges->get_enabled() && grayscale->get_enabled())
        << "every effect runs on this device";
    twirl->set_enabled(false);
    edges->set_enabled(false);
    grayscale->set_enabled(false);
    KelvandorTests::StepFrames(1);
    const ReferenceImage plain = Screen();
    grayscale->set_enabled(true);
    KelvandorTests::StepFrames(1);
    const ReferenceImage grey = Screen();

    ReferenceImage ramp;
    std::string error;
    ASSERT_TRUE(ReferenceImage::LoadPng(kEffect2dPng, ramp, error)) << error;
    const ReferenceImage expected =
        ReferenceImage::FromPass(kScreenWidth, kScreenHeight,
                                 [&, rampOffset = grayscale->rampOffset](Uv uv) {
                                     return GrayscaleOf(plain.Sample(uv, SampleFilter::kNearest),
                                                        ramp, rampOffset);
                                 })
            .Quantized8();
    const ImageComparison comparison = CompareImages(expected, grey, 3);
    EXPECT_TRUE(comparison.Within(kTolerance)) << comparison.Describe();
    // The plain frame is not grey already.
    EXPECT_FALSE(CompareImages(plain, grey, 3).Within(kTolerance));
    InProcessPlayer::Forget();
}

// The bundle's listed shader source is a shader of its main data: scripts
// find it by name and it runs here. A shader only a scene field names is
// not entered under a name.
TEST(EffectsShowcase, ShadersOfTheMainDataAreFoundByName)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start(ORVIX_EFFECTS_BASIC_BUNDLE, kScreenWidth, kScreenHeight);
    KelvandorTests::StepFrames(1);
    OrvixEngine::Shader* sepia = OrvixEngine::Shader::Find(ORVIX_STR("ImageEffects/Colour/Sepia"));
    ASSERT_NE(nullptr, sepia);
    EXPECT_TRUE(sepia->get_isSupported());
    EXPECT_STREQ("ImageEffects/Colour/Sepia", ScriptStringToUTF8(sepia->get_name()).c_str());
    EXPECT_EQ(nullptr, OrvixEngine::Shader::Find(ORVIX_STR("ImageEffects/Colour/Grayscale")));
    InProcessPlayer::Forget();
}

// The player's camera draws straight into the multisampled back buffer and
// hands its effects a copy grabbed from it. On GL that copy is upright: a
// twirl of no angle leaves the frame as the camera drew it, about the centre
// it was given (a copy marked flipped came out upside down).
TEST(EffectsShowcase, TheFrameGrabbedFromTheBackBufferComesOutUpright)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    const auto [twirl, edges, grayscale] = StartShowcase();
    ASSERT_TRUE(twirl != nullptr && edges != nullptr && grayscale != nullptr);
    edges->set_enabled(false);
    grayscale->set_enabled(false);
    twirl->set_enabled(false);
    KelvandorTests::StepFrames(2);
    const ReferenceImage plain = Screen();
    twirl->angle = 0.0f;
    twirl->center = OrvixEngine::Vector2{0.5f, 0.3f};
    twirl->set_enabled(true);
    KelvandorTests::StepFrames(2);
    auto* material =
        static_cast<Orvix::Material*>(ScriptNullCheck(twirl->GetMaterial())->GetCachedPtr());
    EXPECT_FLOAT_EQ(0.3f, material->GetColor(GetPropertyNameID("_CenterRadius")).g)
        << "the source is upright";
    const ImageComparison comparison = CompareImages(plain, Screen(), 3);
    EXPECT_TRUE(comparison.Within(kTolerance)) << comparison.Describe();
    InProcessPlayer::Forget();
}

// The depth-normals passes on the boxes as the camera renders them (its own
// depth-normals texture, not a made-up one), each pixel either the plain
// frame or black. By normals alone, only the outlines the plain frame shows
// are marked (box against ground or sky, the box's faces meeting, the
// horizon), never a flat face, the ground or the sky. By depth alone, the
// boxes' silhouettes against the ground are marked and the ground before
// the camera, whose depth changes slowly, is not.
TEST(EffectsShowcase, EdgeDetectionDepthNormalsPassesMarkTheRenderedOutlines)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    const auto [twirl, edges, grayscale] = StartShowcase();
    ASSERT_TRUE(twirl != nullptr && edges != nullptr && grayscale != nullptr);
    twirl->set_enabled(false);
    grayscale->set_enabled(false);
    edges->set_enabled(false);
    KelvandorTests::StepFrames(2);
    const ReferenceImage plain = Screen();
    const auto at = [](const ReferenceImage& image, int x, int y)
    { return image.At(std::clamp(x, 0, kScreenWidth - 1), std::clamp(y, 0, kScreenHeight - 1)); };
    const auto isBlack = [](Rgba c) { return std::max({c.r, c.g, c.b}) < 0.02f; };
    // Where the plain frame's colour changes within reach (its sky, ground
    // and box faces are each of one colour).
    const auto outlineNear = [&](int x, int y, int reach)
    {
        const Rgba centre = plain.At(x, y);
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx)
                for (int ch = 0; ch < 3; ++ch)
                    if (std::fabs(at(plain, x + dx, y + dy)[ch] - centre[ch]) > 0.025f)
                        return true;
        return false;
    };
    const Rgba ground = plain.At(kScreenWidth / 2, 2);
    const auto isBox = [&](Rgba c)
    { return std::fabs(c.r - ground.r) + std::fabs(c.b - ground.b) > 0.2f; };

    // The mode is set before the component is enabled, which requests its
    // camera texture; the second mode reaches the camera through the frame's
    // preparation.
    edges->edgeParamD = 0.0f;
    edges->edgeParamB = 1.0f;
    edges->mode = 0;
    edges->set_enabled(true);
    for (const int mode : {0, 1})
    {
        SCOPED_TRACE("mode " + std::to_string(mode));
        edges->mode = mode;
        const auto draw = [&, effect = edges](float normalWeight, float depthWeight)
        {
            effect->edgeWeightA = normalWeight;
            effect->edgeWeightB = depthWeight;
            KelvandorTests::StepFrames(2);
            const ReferenceImage drawn = Screen();
            for (int y = 0; y < kScreenHeight; ++y)
                for (int x = 0; x < kScreenWidth; ++x)
                {
                    const Rgba c = plain.At(x, y);
                    const Rgba d = drawn.At(x, y);
                    EXPECT_TRUE(isBlack(d) || std::max({std::fabs(d.r - c.r), std::fabs(d.g - c.g),
                                                        std::fabs(d.b - c.b)}) <= kTolerance)
                        << "neither the frame nor an edge at " << x << "," << y;
                }
            return drawn;
        };

        const ReferenceImage byNormals = draw(1.0f, 0.0f);
        int outline = 0;
        int outlineMarked = 0;
        for (int y = 1; y < kScreenHeight - 1; ++y)
            for (int x = 1; x < kScreenWidth - 1; ++x)
            {
                EXPECT_TRUE(!isBlack(byNormals.At(x, y)) || outlineNear(x, y, 2))
                    << "by normals, marked away from an outline at " << x << "," << y;
                if (!outlineNear(x, y, 1))
                    continue;
                ++outline;
                bool marked = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        marked |= isBlack(byNormals.At(x + dx, y + dy));
                outlineMarked += marked;
            }
        EXPECT_GT(outline, 0);
        EXPECT_GE(10 * outlineMarked, 9 * outline)
            << "by normals, nearly all the outline is marked";

        const ReferenceImage byDepth = draw(0.0f, 1.0f);
        int silhouette = 0;
        int silhouetteMarked = 0;
        for (int y = 1; y < kScreenHeight - 1; ++y)
            for (int x = 1; x < kScreenWidth - 1; ++x)
            {
                // A box texel beside a ground texel.
                const bool boxOnGround =
                    isBox(plain.At(x, y)) && (!isBox(plain.At(x, y - 1)) &&
                                              std::fabs(plain.At(x, y - 1).r - ground.r) < 0.05f);
                if (!boxOnGround)
                    continue;
                ++silhouette;
                bool marked = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        marked |= isBlack(byDepth.At(x + dx, y + dy));
                silhouetteMarked += marked;
            }
        EXPECT_GT(silhouette, 0);
        EXPECT_GE(2 * silhouetteMarked, silhouette)
            << "by depth, the boxes stand out from the ground";
        for (int y = 0; y < kScreenHeight / 4; ++y)
            for (int x = 0; x < kScreenWidth; ++x)
                EXPECT_FALSE(isBlack(byDepth.At(x, y)))
                    << "by depth, the near ground is marked at " << x << "," << y;
    }
    InProcessPlayer::Forget();
}

// The field kinds the effects hold, as the showcase's description gives
// them, read back by the loaded components: numbers, a mode by number,
// vectors and a colour as arrays, shaders built from their sources and a
// ramp texture with its filter and wrap.
TEST(EffectsShowcase, TheDescribedFieldsOfEveryKindReachTheComponents)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    const auto [twirl, edges, grayscale] = StartShowcase();
    ASSERT_TRUE(twirl != nullptr && edges != nullptr && grayscale != nullptr);
    EXPECT_EQ(30.0f, twirl->angle);
    EXPECT_EQ(0.5f, twirl->center.x);
    EXPECT_EQ(0.45f, twirl->center.y);
    EXPECT_EQ(0.35f, twirl->radius.x);
    EXPECT_EQ(0.3f, twirl->radius.y);
    EXPECT_EQ(4, edges->mode);
    EXPECT_EQ(0.2f, edges->edgeParamA);
    EXPECT_EQ(0.9f, edges->edgeColor.r);
    EXPECT_EQ(0.95f, edges->edgeColor.g);
    EXPECT_EQ(1.0f, edges->edgeColor.b);
    EXPECT_EQ(1.0f, edges->edgeColor.a);
    EXPECT_EQ(0.0f, grayscale->rampOffset);
    const struct
    {
        OrvixEngine::Shader* shader;
        const char* name;
    } shaders[] = {{twirl->shader, "ImageEffects/Displacement/Twirl"},
                   {edges->edgeShader, "ImageEffects/Edges/EdgeDetection"},
                   {grayscale->shader, "ImageEffects/Colour/Grayscale"}};
    for (const auto& c : shaders)
    {
        ASSERT_NE(nullptr, c.shader) << c.name;
        EXPECT_EQ(c.name, ScriptStringToUTF8(c.shader->get_name()));
        EXPECT_TRUE(c.shader->get_isSupported()) << c.name;
    }
    ASSERT_NE(nullptr, grayscale->rampTexture);
    const auto* ramp = static_cast<const ::Texture*>(grayscale->rampTexture->GetCachedPtr());
    ASSERT_NE(nullptr, ramp);
    EXPECT_EQ(static_cast<int>(OrvixEngine::FilterMode::Bilinear), ramp->GetFilterMode());
    EXPECT_EQ(static_cast<int>(OrvixEngine::TextureWrapMode::Clamp), ramp->GetWrapMode());
    EXPECT_EQ(800, grayscale->rampTexture->get_width());
    InProcessPlayer::Forget();
}

// The bloom showcase with its camera's HDR switched off: the frame with the
// bloom on is the reference bloom (with its streaks) of the frame with it
// off.
TEST(BloomShowcase, TheBloomFrameIsTheReferenceBloomOfThePlainFrame)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start(ORVIX_EFFECTS_BLOOM_BUNDLE, kScreenWidth, kScreenHeight);
    auto* bloom = KelvandorTests::FindBehaviour<Effects::Bloom>("Main Camera");
    ASSERT_NE(bloom, nullptr);
    auto* camera = static_cast<::Camera*>(
        ScriptNullCheck(bloom->GetComponent<OrvixEngine::Camera>())->GetCachedPtr());
    EXPECT_TRUE(camera->GetHDR()) << "the description's HDR camera";
    camera->SetHDR(false);
    bloom->set_enabled(false);
    KelvandorTests::StepFrames(2);
    const ReferenceImage plain = Screen();
    bloom->set_enabled(true);
    KelvandorTests::StepFrames(2);
    EXPECT_TRUE(bloom->get_enabled()) << "the bloom runs on this device";
    EXPECT_FALSE(bloom->hdrActive);
    const ReferenceImage bloomed = Screen();
    const ImageComparison comparison =
        CompareImages(BloomReference(*bloom, plain, false).Quantized8(), bloomed, 3);
    EXPECT_TRUE(comparison.Within(4.0f / 255.0f)) << comparison.Describe();
    EXPECT_FALSE(CompareImages(plain, bloomed, 3).Within(0.05f)) << "the bloom shows";
    InProcessPlayer::Forget();
}

// The colour showcase: with both effects off, then with only the curves on
// (the scene's default curves and its saturation of 1.4), the second frame
// is the reference curves-and-saturation of the first. The player's quality
// level forces anisotropic filtering, which the baked curve rows must not
// take.
TEST(ColourShowcase, TheCurvesFrameIsTheReferenceCorrectionOfThePlainFrame)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start(ORVIX_EFFECTS_COLOUR_BUNDLE, kScreenWidth, kScreenHeight);
    auto* curves = KelvandorTests::FindBehaviour<Effects::ColorCorrectionCurves>("Main Camera");
    auto* contrast = KelvandorTests::FindBehaviour<Effects::ContrastEnhance>("Main Camera");
    ASSERT_TRUE(curves != nullptr && contrast != nullptr);
    KelvandorTests::StepFrames(2);
    EXPECT_TRUE(curves->get_enabled() && contrast->get_enabled()) << "both effects run here";
    EXPECT_FLOAT_EQ(1.4f, curves->saturation);
    curves->set_enabled(false);
    contrast->set_enabled(false);
    KelvandorTests::StepFrames(1);
    const ReferenceImage plain = Screen();
    curves->set_enabled(true);
    KelvandorTests::StepFrames(1);
    const ReferenceImage corrected = Screen();

    const ReferenceImage rows = Rows([](int, float t) { return Smooth(t); });
    const ReferenceImage expected =
        ReferenceImage::FromPass(
            kScreenWidth, kScreenHeight,
            [&](Uv uv)
            { return Saturated(CurvesOf(rows, plain.Sample(uv, SampleFilter::kNearest)), 1.4f); })
            .Quantized8();
    const ImageComparison comparison = CompareImages(expected, corrected, 3);
    EXPECT_TRUE(comparison.Within(kTolerance)) << comparison.Describe();
    EXPECT_FALSE(CompareImages(plain, corrected, 3).Within(kTolerance));
    InProcessPlayer::Forget();
}

// The post-effect showcase: the described focus target and the four grain
// resources reach the component, and with every stage switched off the frame
// through the effect is the frame without it.
TEST(PostShowcase, TheDescriptionReachesTheEffectAndEveryStageOffLeavesTheFrame)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start(ORVIX_EFFECTS_POST_BUNDLE, kScreenWidth, kScreenHeight);
    auto* effect = KelvandorTests::FindBehaviour<Effects::PostEffect>("Main Camera");
    ASSERT_NE(effect, nullptr);
    KelvandorTests::StepFrames(1);
    EXPECT_TRUE(effect->get_enabled()) << "supported on this device";
    ASSERT_NE(effect->dofSettings, nullptr);
    ASSERT_TRUE(OrvixEngine::Object::op_Implicit(effect->dofSettings->focusTarget));
    EXPECT_EQ(ScriptStringToUTF8(effect->dofSettings->focusTarget->get_name()), "Middle Box");
    ASSERT_NE(effect->grainTextures, nullptr);
    EXPECT_EQ(effect->grainTextures->get_Count(), 4) << "the four grain resources";
    EXPECT_EQ(ScriptStringToUTF8(effect->grainTextures->get_Item(0)->get_name()),
              "asteroid-height-map");
    EXPECT_EQ(effect->GetComponent<OrvixEngine::Camera>()->get_depthTextureMode(),
              OrvixEngine::DepthTextureMode::Depth);
    effect->set_enabled(false);
    KelvandorTests::StepFrames(2);
    const ReferenceImage plain = Screen();
    AllStagesOff(effect);
    effect->limitValue = 2.0f;
    effect->set_enabled(true);
    KelvandorTests::StepFrames(2);
    const ImageComparison unchanged = CompareImages(plain, Screen(), 3);
    EXPECT_TRUE(unchanged.Within(2.0f / 255.0f)) << unchanged.Describe();
    InProcessPlayer::Forget();
}

// The post-effect showcase with only the lens stage on: the frame is the
// reference lens distortion (both modes) of the frame with the effect off.
TEST(PostShowcase, TheLensOnlyFrameIsTheReferenceDistortionOfThePlainFrame)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start(ORVIX_EFFECTS_POST_BUNDLE, kScreenWidth, kScreenHeight);
    auto* effect = KelvandorTests::FindBehaviour<Effects::PostEffect>("Main Camera");
    ASSERT_NE(effect, nullptr);
    KelvandorTests::StepFrames(1);
    effect->set_enabled(false);
    KelvandorTests::StepFrames(2);
    const ReferenceImage plain = Screen();
    AllStagesOff(effect);
    effect->limitValue = 2.0f;
    effect->lensEnabled = true;
    effect->set_enabled(true);
    for (const bool powerMode : {false, true})
    {
        effect->lensPowerMode = powerMode;
        effect->ApplyPostEffectSettings();
        KelvandorTests::StepFrames(2);
        const ReferenceImage lensed = Screen();
        const ImageComparison comparison =
            CompareImages(LensReference(plain, effect->lensPower, powerMode).Quantized8(), lensed, 3);
        EXPECT_TRUE(comparison.Within(3.0f / 255.0f)) << powerMode << ": " << comparison.Describe();
        EXPECT_FALSE(CompareImages(plain, lensed, 3).Within(0.05f)) << "the lens shows";
    }
    InProcessPlayer::Forget();
}
