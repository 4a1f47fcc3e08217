// Small shared pieces of the modules' per-particle work: the matrix that
// carries a module's vectors into the simulation space, the per-particle
// seeded random factors, the speed parameter of the by-speed modules, the
// compact-gradient colour and the 8-bit colour multiply.
#pragma once

#include "Runtime/Base/Math/Color/Gradient.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleSystemState.h"

#include <cmath>
#include <cstdint>

// Seed offsets of the per-particle random factors, one per module.
inline constexpr std::uint32_t kVelocityRandomOffset = 0xE0FBD834u;
inline constexpr std::uint32_t kForceRandomOffset = 0x12460F3Bu;
inline constexpr std::uint32_t kClampVelocityRandomOffset = 0x13371337u;
inline constexpr std::uint32_t kSizeRandomOffset = 0x8D2C8431u;
inline constexpr std::uint32_t kSizeBySpeedRandomOffset = 0xF3857F6Fu;
inline constexpr std::uint32_t kRotationRandomOffset = 0x6AED452Eu;
inline constexpr std::uint32_t kRotationBySpeedRandomOffset = 0xDEC4AEA1u;
inline constexpr std::uint32_t kColorRandomOffset = 0x591BC05Cu;
inline constexpr std::uint32_t kColorBySpeedRandomOffset = 0x40EB95E4u;

// The first three float draws of a generator seeded with seed + offset.
struct ParticleFactors3
{
    float x, y, z;
};
inline ParticleFactors3 DrawParticleFactors3(std::uint32_t seed, std::uint32_t offset)
{
    ParticleRandom random(seed + offset);
    ParticleFactors3 f;
    f.x = random.GetFloat();
    f.y = random.GetFloat();
    f.z = random.GetFloat();
    return f;
}

// Bits 15 to 22 of the first output from seed + offset: a colour mix factor.
inline std::uint32_t ByteFactorFromSeed(std::uint32_t seed, std::uint32_t offset)
{
    return (RandomWordFromSeed(seed + offset) >> 15) & 0xFFu;
}

// The matrix that turns a module's direction vectors into the simulation
// space; false when the two spaces are the same (no matrix needed). The
// system simulates in local space when it moves with its transform.
inline bool GetModuleToSimulation(const ParticleSystemMainState& main, const ParticleSystemState& state,
                                  bool moduleInWorldSpace, Matrix4x4f& m)
{
    const bool simulationInWorld = !main.moveWithTransform;
    if (moduleInWorldSpace == simulationInWorld)
        return false;
    if (simulationInWorld)
        m = state.localToWorld;
    else
        InvertMatrix3x4(state.localToWorld, m);
    return true;
}

// A module curve at x with factor r: the polynomial form when there is one,
// one curve by its upper form alone, two constants by their first keys.
inline float EvaluateModuleCurve(MinMaxCurve& curve, float x, float r)
{
    switch (curve.minMaxState)
    {
    case kMinMaxCurveCurve:
        if (curve.polynomialValid)
            return curve.maxPolynomial.Evaluate(x);
        return curve.maxCurve.Evaluate(x) * curve.scalar;
    case kMinMaxCurveTwoCurves:
    case kMinMaxCurveTwoScalars:
        return curve.Evaluate(x, r);
    default:
        return curve.scalar;
    }
}

// The by-speed parameter: the speed mapped onto [0, 1] (an undefined one
// passes unchanged).
inline float SpeedParameter(const Vector3f& totalVelocity, float scale, float offset)
{
    float p = offset + scale * Magnitude(totalVelocity);
    if (p < 0.0f)
        p = 0.0f;
    else if (p > 1.0f)
        p = 1.0f;
    return p;
}

// The colour of a compact gradient at tau (0..65535): clamped to its
// positions, mixed within the segment holding tau; white below two positions.
inline std::uint32_t EvaluateCompactGradient(const GradientEvaluationTable& table, std::uint32_t tau)
{
    const std::uint32_t n = table.m_Count;
    if (n < 2)
        return 0xFFFFFFFFu;
    if (tau < table.m_Positions[0])
        tau = table.m_Positions[0];
    if (tau > table.m_Positions[n - 1])
        tau = table.m_Positions[n - 1];
    for (std::uint32_t i = 0; i + 1 < n; ++i)
    {
        if (table.m_Positions[i + 1] >= tau)
        {
            // The reciprocal of the span ending at i + 1.
            const std::uint32_t fraction = ((tau - table.m_Positions[i]) * table.m_SpanReciprocals[i + 1]) >> 16;
            return MixPackedColors(table.m_Colors[i], table.m_Colors[i + 1], fraction);
        }
    }
    return 0xFFFFFFFFu;
}

// Each 8-bit channel of c times (the same channel of g + 1) / 256.
inline std::uint32_t MultiplyPackedColors(std::uint32_t c, std::uint32_t g)
{
    std::uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        const std::uint32_t a = (c >> shift) & 0xFFu;
        const std::uint32_t b = (g >> shift) & 0xFFu;
        result |= ((a * (b + 1u)) >> 8) << shift;
    }
    return result;
}

// Prepared once per call: the gradient's state and compact forms.
class ModuleGradientSampler
{
public:
    explicit ModuleGradientSampler(const MinMaxGradient& gradient) : m_Gradient(gradient)
    {
        if (gradient.minMaxState == kMinMaxGradientGradient || gradient.minMaxState == kMinMaxGradientTwoGradients)
            gradient.BuildCompact(m_Upper, m_Lower);
    }

    // The colour at the normalised parameter x with the mix factor f.
    std::uint32_t Sample(float x, std::uint32_t f) const
    {
        switch (m_Gradient.minMaxState)
        {
        case kMinMaxGradientGradient:
            return EvaluateCompactGradient(m_Upper, GradientTimeFromNormalized(x));
        case kMinMaxGradientTwoColors:
            return MixPackedColors(m_Gradient.minColor.GetWord(), m_Gradient.maxColor.GetWord(), f);
        case kMinMaxGradientTwoGradients:
        {
            const std::uint32_t tau = GradientTimeFromNormalized(x);
            return MixPackedColors(EvaluateCompactGradient(m_Lower, tau), EvaluateCompactGradient(m_Upper, tau), f);
        }
        default:
            return m_Gradient.maxColor.GetWord();
        }
    }

private:
    const MinMaxGradient& m_Gradient;
    GradientEvaluationTable m_Upper;
    GradientEvaluationTable m_Lower;
};

// The integral (or double integral) from 0 of a curve's upper and lower
// forms, prepared once per call: the polynomial forms, or the many-segment
// forms when the caller found a curve without a polynomial one.
class IntegratedModuleCurve
{
public:
    void Prepare(const MinMaxCurve& curve, bool usePolynomial, bool twice)
    {
        m_Polynomial = usePolynomial;
        m_Twice = twice;
        if (usePolynomial)
        {
            if (twice)
                curve.DoubleIntegratePolynomials(m_PolyUpper, m_PolyLower);
            else
                curve.IntegratePolynomials(m_PolyUpper, m_PolyLower);
            return;
        }
        curve.BuildSegmentedCurves(m_SegUpper, m_SegLower);
        if (twice)
            MinMaxCurve::DoubleIntegrateSegmented(m_SegUpper, m_SegLower);
        else
            MinMaxCurve::IntegrateSegmented(m_SegUpper, m_SegLower);
    }

    // (1 - r) x lower + r x upper, at t.
    float Evaluate(float t, float r) const
    {
        float upper, lower;
        if (m_Polynomial)
        {
            upper = m_Twice ? m_PolyUpper.EvaluateDoubleIntegral(t) : m_PolyUpper.EvaluateIntegral(t);
            lower = m_Twice ? m_PolyLower.EvaluateDoubleIntegral(t) : m_PolyLower.EvaluateIntegral(t);
        }
        else
        {
            upper = m_Twice ? m_SegUpper.EvaluateDoubleIntegral(t) : m_SegUpper.EvaluateIntegral(t);
            lower = m_Twice ? m_SegLower.EvaluateDoubleIntegral(t) : m_SegLower.EvaluateIntegral(t);
        }
        return (1.0f - r) * lower + r * upper;
    }

private:
    bool m_Polynomial = true;
    bool m_Twice = false;
    PolynomialCurve m_PolyUpper, m_PolyLower;
    SegmentedPolynomialCurve m_SegUpper, m_SegLower;
};

struct MinMaxBox;
// The box of scale times the smallest and largest integral (twice: double
// integral) of three axis curves over a life; a world-space module's box is
// carried into the local space of localToWorld, translation left out.
void GetModuleDisplacementBounds(MinMaxBox& box, const MinMaxCurve* const axes[3], bool twice, bool inWorldSpace,
                                 const Matrix4x4f& localToWorld, float scale);
