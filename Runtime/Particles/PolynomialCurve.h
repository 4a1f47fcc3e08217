// The polynomial forms of the particle value curves. PolynomialCurve holds a
// curve of at most three keys spanning [0, 1] as two cubic segments that the
// modules evaluate inline; SegmentedPolynomialCurve holds up to eight
// segments of any curve over [0, 1]. Both integrate once and twice in closed
// form (the integral I and the double integral II are 0 at x = 0), for the
// component's fast-forward mode and its closed-form bounds. An integrated
// form is a transformed copy: Integrate or DoubleIntegrate once, then only
// the matching Evaluate and range operations. Plain values; any thread.
#pragma once

#include "Runtime/Base/Math/Curves/KeyframeCurve.h"

class AnimationCurve;

// The segment cubic at u: d + u (c + u (b + u a)).
inline float EvaluateCubic(const CurveCubicCoefficients& s, float u)
{
    return s.d + u * (s.c + u * (s.b + u * s.a));
}

class PolynomialCurve
{
public:
    // Segment 0 gives the value for x <= splitTime, segment 1 beyond it in
    // x - splitTime.
    CurveCubicCoefficients segments[2];
    float splitTime = 1.0f;
    // The integral of segment 0 up to the split, set by DoubleIntegrate.
    float splitIntegral = 0.0f;

    // Three keys at most, the first within 1e-4 of 0 and the last within
    // 1e-4 of 1 (fewer than two keys always fit).
    static bool IsBuildable(const AnimationCurve& curve);
    // The form of curve x scalar; false (the form unchanged) when not buildable.
    bool Build(const AnimationCurve& curve, float scalar);

    float Evaluate(float x) const
    {
        return x <= splitTime ? EvaluateCubic(segments[0], x)
                              : EvaluateCubic(segments[1], x - splitTime);
    }

    void Integrate();
    void DoubleIntegrate();
    float EvaluateIntegral(float x) const;
    float EvaluateDoubleIntegral(float x) const;
    // Smallest and largest integral over [0, 1], 0 included: at the segment
    // ends and where the curve crosses zero. On an integrated form.
    void GetIntegralRange(float& low, float& high) const;
    // The same for the double integral, sampled at 0.05, 0.10, ..., 1.00.
    void GetDoubleIntegralRange(float& low, float& high) const;
};

class SegmentedPolynomialCurve
{
public:
    static constexpr int kMaxSegments = 8;
    // The last used end; a little past 1 so that x = 1 falls inside.
    static constexpr float kLastSegmentEnd = 1.01f;

    // Segment i spans [segmentEnd[i - 1] (0 for i = 0), segmentEnd[i]] and is
    // a cubic in x minus its start.
    CurveCubicCoefficients segments[kMaxSegments];
    float integralAtStart[kMaxSegments] = {};
    float doubleIntegralAtStart[kMaxSegments] = {};
    float segmentEnd[kMaxSegments] = {kLastSegmentEnd};
    int segmentCount = 1;

    // At most eight segments: one per key pair, plus a constant lead when the
    // first key is not at 0 and a constant tail when the last is not at 1. A
    // curve without keys counts as buildable: it builds the zero curve.
    static bool IsBuildable(const AnimationCurve& curve);
    // The form of curve x scalar; false (the zero curve) when not buildable.
    bool Build(const AnimationCurve& curve, float scalar);

    float SegmentStart(int i) const { return i == 0 ? 0.0f : segmentEnd[i - 1]; }

    void Integrate();
    void DoubleIntegrate();
    // 1 beyond the last segment's end.
    float EvaluateIntegral(float x) const;
    float EvaluateDoubleIntegral(float x) const;
    void GetIntegralRange(float& low, float& high) const;
    void GetDoubleIntegralRange(float& low, float& high) const;

private:
    // The first segment whose end is at least x; -1 beyond the last.
    int FindSegment(float x) const;
    // integralAtStart from the untransformed coefficients.
    void ComputeIntegralsAtStart();
};

// Real roots of a x^3 + b x^2 + c x + d = 0 in double precision, written to
// roots; returns how many (0 to 3). Cardano's method when |a| >= 1e-4;
// below that the quadratic b x^2 + c x + d (and below |b| < 1e-5 the line).
int SolveCubic(double a, double b, double c, double d, double roots[3]);
