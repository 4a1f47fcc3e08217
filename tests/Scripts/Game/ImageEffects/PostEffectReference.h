// The camera post effect's passes in plain C++, from their formulas, for the
// pixel tests and the player test.
#pragma once

#include "tests/Scripts/Game/ImageEffects/Support/ReferenceImage.h"

#include <algorithm>
#include <cmath>

namespace EffectTests
{
// The lens distortion of a point in texture coordinates for an image of the
// aspect ratio: radius to the power (power mode) or blended towards its
// square by power - 1.
inline void LensDistort(double aspect, double power, bool powerMode, double u, double v, double& du,
                        double& dv)
{
    const double x = (2.0 * u - 1.0) * 2.0 * aspect;
    const double y = 2.0 * v - 1.0;
    const double theta = std::atan2(y, x);
    const double r = std::sqrt(x * x + y * y);
    const double rd =
        powerMode ? std::pow(r, power) : r + (r * r - r) * std::clamp(power - 1.0, 0.0, 1.0);
    du = (rd * std::cos(theta) / (2.0 * aspect) + 1.0) * 0.5;
    dv = (rd * std::sin(theta) + 1.0) * 0.5;
}

// The lens pass over the image: the pixel at uv shows the image at the
// distorted point, scaled about the centre by 1 over the distorted corner
// of a camera of the image's aspect ratio.
inline ReferenceImage LensReference(const ReferenceImage& image, float power, bool powerMode,
                                    SampleFilter filter = SampleFilter::kBilinear)
{
    const double aspect = static_cast<double>(image.Width()) / image.Height();
    double cornerU = 0.0;
    double cornerV = 0.0;
    LensDistort(aspect, power, powerMode, 1.0, 1.0, cornerU, cornerV);
    const double scale = 1.0 / cornerU;
    return ReferenceImage::FromPass(image.Width(), image.Height(),
                                    [&](Uv uv)
                                    {
                                        double du = 0.0;
                                        double dv = 0.0;
                                        LensDistort(aspect, power, powerMode, uv.u, uv.v, du, dv);
                                        return image.Sample(
                                            Uv{static_cast<float>(0.5 + (du - 0.5) * scale),
                                               static_cast<float>(0.5 + (dv - 0.5) * scale)},
                                            filter);
                                    });
}
} // namespace EffectTests

namespace EffectTests
{
// The post effect's four-tap halving: round half to even, the mean of four
// bilinear taps at (-1, -1), (-1, 1), (1, 1), (1, -1) texels of the source.
inline ReferenceImage HalvedReference(const ReferenceImage& image)
{
    const int width = static_cast<int>(std::nearbyint(image.Width() / 2.0));
    const int height = static_cast<int>(std::nearbyint(image.Height() / 2.0));
    const float px = 1.0f / static_cast<float>(image.Width());
    const float py = 1.0f / static_cast<float>(image.Height());
    return ReferenceImage::FromPass(
               width, height,
               [&](Uv uv)
               {
                   Rgba sum;
                   for (const float ox : {-1.0f, 1.0f})
                       for (const float oy : {-1.0f, 1.0f})
                           sum = sum + image.Sample(Uv{uv.u + ox * px, uv.v + oy * py});
                   return 0.25f * sum;
               })
        .Quantized8();
}
} // namespace EffectTests
