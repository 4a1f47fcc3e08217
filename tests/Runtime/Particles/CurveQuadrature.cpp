/*
 * Integrates a keyed curve times a scalar numerically. Both public functions pass an integrand to
 * one helper, which cuts the range at the keys inside it and adds up an adaptive Gauss-Kronrod
 * result for each piece. The curve is evaluated in float without its cache; the sums are kept in
 * double.
 */
#include "tests/Runtime/Particles/CurveQuadrature.h"

#include "Runtime/Base/Math/Curves/AnimationCurve.h"

#include <boost/math/quadrature/gauss_kronrod.hpp>

#include <vector>

namespace CurveQuadrature
{
namespace
{
double CurveValue(const AnimationCurve& curve, float scalar, double t)
{
    return double(curve.EvaluateWithoutCache(float(t))) * double(scalar);
}

template <class Integrand>
double IntegrateByPieces(const AnimationCurve& curve, double from, double x, Integrand f)
{
    std::vector<double> cuts = {from};
    for (int i = 0; i < curve.GetKeyCount(); ++i)
    {
        const double time = curve.GetKey(i).time;
        // Keys on either bound are left out, since the bounds are cuts already. Keys must come in
        // ascending time for the pieces to join up.
        if (time > from && time < x)
            cuts.push_back(time);
    }
    cuts.push_back(x);
    double sum = 0.0;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i)
        sum += boost::math::quadrature::gauss_kronrod<double, 31>::integrate(
            f, cuts[i], cuts[i + 1], 10, 1e-12);
    return sum;
}
} // namespace

double IntegralBetween(const AnimationCurve& curve, float scalar, double from, double x)
{
    return IntegrateByPieces(curve, from, x,
                             [&](double t) { return CurveValue(curve, scalar, t); });
}

double DoubleIntegral(const AnimationCurve& curve, float scalar, double x)
{
    // For a constant curve of 1 and x = 1 this gives 1/2.
    return IntegrateByPieces(curve, 0.0, x,
                             [&](double t) { return (x - t) * CurveValue(curve, scalar, t); });
}
} // namespace CurveQuadrature
