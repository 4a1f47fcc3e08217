// The image-effects showcase bundle in the whole player: a frame with its
// three effects off, then one with only the greyscale ramp on, which equals
// the reference greyscale of the first within 2/255.
#include "Scripts/Game/ImageEffects/Colour/ColourEffects.h"
#include "Scripts/Game/ImageEffects/Displacement/DisplacementEffects.h"
#include "Scripts/Game/ImageEffects/Edges/EdgeDetection.h"

#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/Materials/Material/Material.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Scripts/Game/ImageEffects/EffectReferences.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"

#include <gtest/gtest.h>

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
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kScreenWidth * kScreenHeight * 4));
    EXPECT_TRUE(GetGfxDevice().CaptureScreenshot(0, 0, kScreenWidth, kScreenHeight, rgba.data()));
    ReferenceImage image(kScreenWidth, kScreenHeight);
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
        {
            const std::uint8_t* p = &rgba[static_cast<std::size_t>((y * kScreenWidth + x) * 4)];
            image.At(x, y) = Rgba{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
        }
    return image;
}
} // namespace

TEST(EffectsShowcase, GrayscaleAloneIsTheReferenceGreyscaleOfThePlainFrame)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start(ORVIX_EFFECTS_BASIC_BUNDLE, kScreenWidth, kScreenHeight);
    auto* twirl = KelvandorTests::FindBehaviour<Effects::Twirl>("Main Camera");
    auto* edges = KelvandorTests::FindBehaviour<Effects::EdgeDetection>("Main Camera");
    auto* grayscale = KelvandorTests::FindBehaviour<Effects::Grayscale>("Main Camera");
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
                                 [&](Uv uv) {
                                     return GrayscaleOf(plain.Sample(uv, SampleFilter::kNearest),
                                                        ramp, grayscale->rampOffset);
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
    InProcessPlayer::Start(ORVIX_EFFECTS_BASIC_BUNDLE, kScreenWidth, kScreenHeight);
    auto* twirl = KelvandorTests::FindBehaviour<Effects::Twirl>("Main Camera");
    auto* edges = KelvandorTests::FindBehaviour<Effects::EdgeDetection>("Main Camera");
    auto* grayscale = KelvandorTests::FindBehaviour<Effects::Grayscale>("Main Camera");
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
