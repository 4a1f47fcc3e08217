// MinMaxGradient: a colour of a particle module that may vary over a
// normalised parameter: a constant colour, a gradient, a random colour
// between two colours or between two gradients. Evaluation works on packed
// 8-bit colours at a 16-bit time tau, with an 8-bit random factor f that the
// caller draws per particle. A plain value held inside a module; any thread.
#pragma once

#include "Runtime/Base/Math/Color/Gradient.h"
#include "Runtime/Base/Math/ColorRGBA.h"

#include <cstdint>

enum MinMaxGradientState : std::int16_t
{
    kMinMaxGradientColor = 0,
    kMinMaxGradientGradient = 1,
    kMinMaxGradientTwoColors = 2,
    kMinMaxGradientTwoGradients = 3,
};

// A normalised parameter as the 16-bit gradient time: 65535 above 1, else
// max(x, 0) x 65535 rounded half up (a NaN counts as 0).
inline std::uint32_t GradientTimeFromNormalized(float x)
{
    if (x > 1.0f)
        return 65535u;
    return std::uint32_t((x > 0.0f ? x : 0.0f) * 65535.0f + 0.5f);
}

class MinMaxGradient
{
public:
    // Two white colour keys and two opaque alpha keys each.
    Gradient maxGradient;
    Gradient minGradient;
    ColorRGBA32 minColor = ColorRGBA32(255, 255, 255, 255);
    ColorRGBA32 maxColor = ColorRGBA32(255, 255, 255, 255);
    std::int16_t minMaxState = kMinMaxGradientColor;

    static const char* GetTypeString() { return "MinMaxGradient"; }
    // "maxGradient", "minGradient", "minColor", "maxColor" (each "ColorRGBA"
    // of version 2 holding "rgba"), "minMaxState", alignment.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // f in 0..255 never reaches the upper colour exactly. A state outside 0..3
    // (only bad stored data has one) gives maxColor.
    ColorRGBA32 Evaluate(std::uint32_t tau, std::uint32_t f) const;

    // The evaluation table of maxGradient and, in state 3, of minGradient
    // (lower is left alone in the other states).
    void BuildCompact(GradientEvaluationTable& upper, GradientEvaluationTable& lower) const;

    // After a read by a module: a stored state outside 0..3 is reported once,
    // naming the module, and read as 0 (a constant colour).
    void RepairStoredState(const char* moduleName);
};

// The two-gradients colour evaluated directly, without tables: each gradient
// at tau, then mixed by f.
inline ColorRGBA32 GradientColorAt(const MinMaxGradient& gradient, std::uint32_t tau,
                                   std::uint32_t f)
{
    return ColorRGBA32::FromWord(MixPackedColors(gradient.minGradient.Evaluate(tau).GetWord(),
                                                 gradient.maxGradient.Evaluate(tau).GetWord(), f));
}

inline ColorRGBA32 MinMaxGradient::Evaluate(std::uint32_t tau, std::uint32_t f) const
{
    switch (minMaxState)
    {
    case kMinMaxGradientGradient:
        return maxGradient.Evaluate(tau);
    case kMinMaxGradientTwoColors:
        return ColorRGBA32::FromWord(MixPackedColors(minColor.GetWord(), maxColor.GetWord(), f));
    case kMinMaxGradientTwoGradients:
        return GradientColorAt(*this, tau, f);
    default:
        return maxColor;
    }
}
