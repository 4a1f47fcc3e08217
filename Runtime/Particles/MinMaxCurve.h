// MinMaxCurve: a float value of a particle module that may vary over a
// normalised parameter x (a particle's age, the system's cycle, a speed): a
// constant, a curve, a random value between two curves or between two
// constants, all times a scalar. Evaluation takes x and a random factor r in
// [0, 1] that the caller draws per particle, so a particle keeps its choice
// between the bounds for its whole life. Curves of at most three keys over
// [0, 1] are also kept in polynomial form, which Evaluate prefers.
//
// A plain value held inside a module; evaluating the keyed curves refills
// their caches, so one MinMaxCurve is evaluated by one thread at a time.
#pragma once

#include "Runtime/Base/Math/Curves/AnimationCurve.h"
#include "Runtime/Particles/PolynomialCurve.h"

#include <cstdint>

enum MinMaxCurveState : std::int16_t
{
    kMinMaxCurveScalar = 0,
    kMinMaxCurveCurve = 1,
    kMinMaxCurveTwoCurves = 2,
    kMinMaxCurveTwoScalars = 3,
};

// The value of a curve's first key, 0 for a curve without keys.
inline float FirstKeyValue(const AnimationCurve& curve)
{
    return curve.GetKeyCount() > 0 ? curve.GetKey(0).value : 0.0f;
}

class MinMaxCurve
{
public:
    // Both forms include scalar. The lower one is built from maxCurve in
    // states 0 and 1, so it equals the upper one there.
    PolynomialCurve maxPolynomial;
    PolynomialCurve minPolynomial;
    float scalar = 1.0f;
    std::int16_t minMaxState = kMinMaxCurveScalar;
    // Both polynomial forms exist and Evaluate may use them.
    bool polynomialValid = false;
    // Over x in [0, 1], clamped before and after the keys. In state 3 the
    // first key values are the two constants.
    AnimationCurve maxCurve;
    AnimationCurve minCurve;

    // maxCurve constant 1 and minCurve constant 0, each with its polynomial
    // form; polynomialValid stays false until the first BuildPolynomials.
    MinMaxCurve();

    static const char* GetTypeString() { return "MinMaxCurve"; }
    // "scalar", "maxCurve", "minCurve", "minMaxState", alignment; the reading
    // kinds rebuild the polynomial forms after it.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // x is not clamped: the polynomial forms extrapolate, the curves clamp.
    // A state outside 0..3 (only bad stored data has one) gives the scalar.
    float Evaluate(float x, float r)
    {
        switch (minMaxState)
        {
        case kMinMaxCurveCurve:
            if (polynomialValid)
                return (1.0f - r) * minPolynomial.Evaluate(x) + r * maxPolynomial.Evaluate(x);
            return maxCurve.Evaluate(x) * scalar;
        case kMinMaxCurveTwoCurves:
            if (polynomialValid)
                return (1.0f - r) * minPolynomial.Evaluate(x) + r * maxPolynomial.Evaluate(x);
            return r * maxCurve.Evaluate(x) * scalar + (1.0f - r) * minCurve.Evaluate(x) * scalar;
        case kMinMaxCurveTwoScalars:
            return (1.0f - r) * scalar * FirstKeyValue(minCurve) +
                   r * scalar * FirstKeyValue(maxCurve);
        default:
            return scalar;
        }
    }

    // Rebuilds both polynomial forms from the curves and the scalar and stores
    // whether both could be built in polynomialValid. Anything that changes the
    // scalar, the state or a curve calls it again.
    bool BuildPolynomials();
    // Whether the upper curve, and in states 2 and 3 the lower one too, fits
    // the many-segment form.
    bool HasPolynomialCurveForm() const;
    // Both many-segment forms, scalar included (the lower from maxCurve in
    // states 0 and 1); false when one does not fit.
    bool BuildSegmentedCurves(SegmentedPolynomialCurve& upper,
                              SegmentedPolynomialCurve& lower) const;

    // scalar times the smallest and the largest value maxCurve (and minCurve
    // in states 2 and 3) takes over its keys' span, in that order.
    void GetRange(float& low, float& high) const;
    // Smallest and largest integral (resp. double integral) over [0, 1] of
    // the upper and the lower form, 0 included: the polynomial forms when
    // valid, else the many-segment forms.
    void GetIntegratedRange(float& low, float& high) const;
    void GetDoubleIntegratedRange(float& low, float& high) const;

    // Integrated copies of both polynomial forms, for the fast-forward mode.
    void IntegratePolynomials(PolynomialCurve& upper, PolynomialCurve& lower) const;
    void DoubleIntegratePolynomials(PolynomialCurve& upper, PolynomialCurve& lower) const;
    static void IntegrateSegmented(SegmentedPolynomialCurve& upper,
                                   SegmentedPolynomialCurve& lower);
    static void DoubleIntegrateSegmented(SegmentedPolynomialCurve& upper,
                                         SegmentedPolynomialCurve& lower);

    // After a read by a module: a stored state outside 0..3 is reported once,
    // naming the module, and read as 0 (a constant).
    void RepairStoredState(const char* moduleName);

private:
    void GetRangeOfIntegral(bool twice, float& low, float& high) const;
    const AnimationCurve& LowerCurve() const
    {
        return minMaxState == kMinMaxCurveTwoCurves || minMaxState == kMinMaxCurveTwoScalars
                   ? minCurve
                   : maxCurve;
    }
};

// curve := the keys (0, value) and (1, value) with zero slopes, its caches
// cleared; form := its polynomial form with scalar 1.
void InitConstantCurve(AnimationCurve& curve, PolynomialCurve& form, float value);

// The map of a speed range onto [0, 1]: scale = 1 / (x1 - x0), offset = -x0
// scale; a speed s maps to clamp(offset + scale s, 0, 1).
inline void ComputeSpeedScaleOffset(float x0, float x1, float& scale, float& offset)
{
    scale = 1.0f / (x1 - x0);
    offset = -x0 * scale;
}
