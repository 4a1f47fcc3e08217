// The decode vector handed to shaders with a texture: how its stored values
// become the colours a shader works with, by usage mode (the lightmap and HDR
// encodings of Texture).
#include "Runtime/Textures/Builtin/BuiltinTextures.h"

#include <cmath>

namespace
{
// The range 5 of encoded data in a gamma-space texture, in linear terms
// (5 to the power 2.2).
constexpr float kSRGBEncodedRange = 34.493244f;

float SRGBToLinear(float value)
{
    if (value <= 0.04045f)
        return value / 12.92f;
    if (value < 1.0f)
        return std::pow((value + 0.055f) / 1.055f, 2.4f);
    return std::pow(value, 2.2f);
}
} // namespace

Vector4f GetTextureHDRDecodeValues(int usageMode, int sRGB)
{
    switch (usageMode)
    {
    case 1:
    case 7:
        return Vector4f(2.0f, 0.01f, 0.0f, 0.0f);
    case 2:
    case 5:
        return sRGB != 0 ? Vector4f(kSRGBEncodedRange, 2.2f, 0.0f, 0.0f)
                         : Vector4f(5.0f, 1.0f, 0.0f, 0.0f);
    case 4:
        return Vector4f(2.0f, 0.01f, -1.0f, 0.0f);
    default:
        return Vector4f(1.0f, 0.01f, 0.0f, 0.0f);
    }
}

Vector4f GetTextureHDRDecodeValuesScaled(int usageMode, int sRGB, float intensity)
{
    const float linearIntensity = sRGB != 0 ? SRGBToLinear(intensity) : intensity;
    switch (usageMode)
    {
    case 0:
        return Vector4f(linearIntensity, 0.01f, 0.0f, 0.0f);
    case 1:
    case 7:
        return Vector4f(2.0f * intensity, 0.01f, 0.0f, 0.0f);
    case 2:
    case 5:
        return sRGB != 0 ? Vector4f(kSRGBEncodedRange * linearIntensity, 2.2f, 0.0f, 0.0f)
                         : Vector4f(5.0f * intensity, 1.0f, 0.0f, 0.0f);
    default:
        return GetTextureHDRDecodeValues(usageMode, sRGB);
    }
}
