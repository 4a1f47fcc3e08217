// An outside quadrature of a keyed curve times a scalar over [0, 1] (clamped
// ends), the function both polynomial forms stand for: piece by piece between
// the keys, so steps never fall inside a piece.
#pragma once

class AnimationCurve;

namespace CurveQuadrature
{
// The integral from `from` to x.
double IntegralBetween(const AnimationCurve& curve, float scalar, double from, double x);
// The double integral from 0 to x as one integral: II(x) = the integral of
// (x - t) f(t).
double DoubleIntegral(const AnimationCurve& curve, float scalar, double x);
} // namespace CurveQuadrature
