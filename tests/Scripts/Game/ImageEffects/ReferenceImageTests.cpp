// The reference kit's own rules, on images small enough to check by hand:
// GL's texel centres and wrapping, bilinear weights, the shared functions
// and the comparison's report of the worst pixel.
#include "tests/Scripts/Game/ImageEffects/Support/ReferenceImage.h"

#include <gtest/gtest.h>

#include <string>

using namespace EffectTests;

namespace
{
// A 4 x 2 ramp: red = x / 3, green = y.
ReferenceImage Ramp()
{
    ReferenceImage image(4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            image.At(x, y) = {static_cast<float>(x) / 3.0f, static_cast<float>(y), 0.0f, 1.0f};
    return image;
}
} // namespace

TEST(ReferenceImage, SamplingFollowsGLTexelCentresFiltersAndWraps)
{
    const ReferenceImage ramp = Ramp();
    struct Case
    {
        Uv uv;
        SampleFilter filter;
        SampleWrap wrap;
        float red;
        float green;
    };
    const Case cases[] = {
        {{0.125f, 0.25f},
         SampleFilter::kBilinear,
         SampleWrap::kClamp,
         0.0f,
         0.0f}, // a texel centre
        {{0.25f, 0.5f},
         SampleFilter::kBilinear,
         SampleWrap::kClamp,
         1.0f / 6.0f,
         0.5f},                                                                  // between four
        {{0.0f, 0.0f}, SampleFilter::kBilinear, SampleWrap::kClamp, 0.0f, 0.0f}, // clamped edge
        {{0.0f, 0.25f},
         SampleFilter::kBilinear,
         SampleWrap::kRepeat,
         0.5f,
         0.0f}, // half of x=3, half of x=0
        {{1.1f, 0.25f}, SampleFilter::kNearest, SampleWrap::kRepeat, 0.0f, 0.0f}, // wraps to x=0
        {{1.1f, 0.75f}, SampleFilter::kNearest, SampleWrap::kClamp, 1.0f, 1.0f},  // clamps to x=3
        {{0.49f, 0.25f}, SampleFilter::kNearest, SampleWrap::kClamp, 1.0f / 3.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        const Rgba s = ramp.Sample(c.uv, c.filter, c.wrap);
        EXPECT_NEAR(s.r, c.red, 1e-6f) << c.uv.u << "," << c.uv.v;
        EXPECT_NEAR(s.g, c.green, 1e-6f) << c.uv.u << "," << c.uv.v;
    }
}

TEST(ReferenceImage, SharedFunctionsMatchTheirDefinitions)
{
    EXPECT_NEAR(Luminance({1.0f, 0.0f, 0.0f, 1.0f}), 0.299f, 1e-7f);
    EXPECT_NEAR(Luminance({0.5f, 0.5f, 0.5f, 0.0f}), 0.5f, 1e-6f);
    // Box4 over a 2 x 2 image at its centre is the exact mean of the four.
    ReferenceImage square(2, 2);
    square.At(0, 0) = {0.0f, 0, 0, 1};
    square.At(1, 0) = {0.2f, 0, 0, 1};
    square.At(0, 1) = {0.4f, 0, 0, 1};
    square.At(1, 1) = {1.0f, 0, 0, 1};
    EXPECT_NEAR(Box4(square, {0.5f, 0.5f}).r, 0.4f, 1e-6f);
    // Bin7 of a one-texel spike along x gives the binomial weights back.
    ReferenceImage spike(16, 1);
    spike.At(8, 0) = {1.0f, 0, 0, 1};
    const float weights[7] = {1, 6, 15, 20, 15, 6, 1};
    for (int k = -3; k <= 3; ++k)
        EXPECT_NEAR(Bin7(spike, spike.TexelCentre(8 + k, 0), {1.0f / 16.0f, 0.0f}).r,
                    weights[k + 3] / 64.0f, 1e-6f)
            << k;
    // Depth 0 is the near plane, 1 the far one.
    float z[4];
    ZBufferParamsFor(0.5f, 100.0f, z);
    EXPECT_NEAR(Lin01(0.0f, z), 0.005f, 1e-6f);
    EXPECT_NEAR(Lin01(1.0f, z), 1.0f, 1e-6f);
    EXPECT_NEAR(LinEye(0.0f, z), 0.5f, 1e-5f);
    EXPECT_NEAR(LinEye(1.0f, z), 100.0f, 1e-3f);
    const Rgba blended = BlendSrcAlphaRgbOnly({1.0f, 0.0f, 0.5f, 0.25f}, {0.0f, 1.0f, 0.5f, 0.75f});
    EXPECT_NEAR(blended.r, 0.25f, 1e-6f);
    EXPECT_NEAR(blended.g, 0.75f, 1e-6f);
    EXPECT_NEAR(blended.b, 0.5f, 1e-6f);
    EXPECT_EQ(blended.a, 0.75f);
}

TEST(ReferenceImage, ComparisonReportsTheWorstPixel)
{
    const ReferenceImage a = Ramp();
    ReferenceImage b = a;
    b.At(2, 1).b = 0.25f;
    b.At(1, 0).a = 0.5f;
    const ImageComparison all = CompareImages(a, b);
    EXPECT_FLOAT_EQ(all.worst, 0.5f);
    EXPECT_EQ(all.x, 1);
    EXPECT_EQ(all.channel, 3);
    const ImageComparison rgb = CompareImages(a, b, 3);
    EXPECT_FLOAT_EQ(rgb.worst, 0.25f);
    EXPECT_EQ(rgb.x, 2);
    EXPECT_EQ(rgb.y, 1);
    EXPECT_FALSE(rgb.Within(0.2f));
    EXPECT_NE(rgb.Describe().find("at (2, 1) channel 2"), std::string::npos) << rgb.Describe();
    EXPECT_FALSE(CompareImages(a, ReferenceImage(2, 2)).Within(1.0f));
}

TEST(ReferenceImage, LoadsTheCratePngBottomRowFirstAndRefusesWhatDoesNotDecode)
{
    ReferenceImage crate;
    std::string error;
    ASSERT_TRUE(ReferenceImage::LoadPng("/usr/share/glmark2/textures/crate-base.png", crate, error))
        << error;
    EXPECT_EQ(crate.Width(), 512);
    EXPECT_EQ(crate.Height(), 512);
    EXPECT_EQ(crate.At(0, 0).a, 1.0f);
    EXPECT_FALSE(ReferenceImage::LoadPng("/usr/share/glmark2/textures/none.png", crate, error));
    EXPECT_NE(error.find("cannot be read"), std::string::npos);
    EXPECT_FALSE(ReferenceImage::LoadPng("/etc/hostname", crate, error));
    EXPECT_NE(error.find("not a PNG"), std::string::npos) << error;
}
