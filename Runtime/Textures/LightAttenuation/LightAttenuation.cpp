/*
 * Computes light falloff from normalised distance: an inverse curve with a linear fade at its far
 * end.
 */
#include "Runtime/Textures/LightAttenuation/LightAttenuation.h"

namespace
{
constexpr float kFadeStart = 0.64000005f;
constexpr float kFadeLength = -0.35999995f;
} // namespace

float LightAttenuationCurve(float t)
{
    if (t > 1.0f)
        return 0.0f;
    const float attenuation = 1.0f / (1.0f + 25.0f * t);
    if (t < kFadeStart)
        return attenuation;
    // At t = 0.82 the fade factor is 0.18 / -0.36 + 1 = 0.5, halving 1 / 21.5 to about 0.023.
    return attenuation * ((t - kFadeStart) / kFadeLength + 1.0f);
}
