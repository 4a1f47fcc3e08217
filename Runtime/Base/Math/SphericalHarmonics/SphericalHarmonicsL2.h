// Third-order (L2) spherical harmonics of red, green and blue: ambient
// probes and interpolated light probes. 27 floats, channel-major: coefficient
// i (0..8) of channel c (0 red, 1 green, 2 blue) at index 9c + i. Stored
// coefficients carry the factor K_i of the basis function they belong to.
#pragma once

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Base/Math/Vector4f.h"

struct SphericalHarmonicsL2
{
    static constexpr int kCoefficientCount = 9;
    static constexpr int kChannelCount = 3;

    float sh[kCoefficientCount * kChannelCount] = {};

    float& Get(int channel, int coefficient)
    {
        return sh[channel * kCoefficientCount + coefficient];
    }
    float Get(int channel, int coefficient) const
    {
        return sh[channel * kCoefficientCount + coefficient];
    }

    void SetZero();
    SphericalHarmonicsL2& operator+=(const SphericalHarmonicsL2& other);
    // this += other * weight.
    void AddWeighted(const SphericalHarmonicsL2& other, float weight);

    // Widens L1 probe data: one Vector4f per channel holding coefficients
    // (c0, c3, c1, c2); coefficients 4-8 become 0.
    static SphericalHarmonicsL2 FromL1(const Vector4f& red, const Vector4f& green,
                                       const Vector4f& blue);
    void AddWeightedL1(const Vector4f& red, const Vector4f& green, const Vector4f& blue,
                       float weight);

    // Adds colour.r, .g, .b to coefficient 0 of each channel, unscaled.
    void AddAmbientLight(const ColorRGBAf& color);
    // Projects a directional light arriving along the unit direction n.
    void AddDirectionalLight(const Vector3f& n, const ColorRGBAf& color);
};

// Applies the linear-to-gamma curve to the lighting the coefficients describe,
// as a cubic polynomial evaluated with SH products truncated to L2.
void ConvertSHToGammaSpace(SphericalHarmonicsL2& sh);
