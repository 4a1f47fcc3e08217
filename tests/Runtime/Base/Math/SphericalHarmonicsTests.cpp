/*
 * Tests second-order spherical harmonics lighting, stored as nine coefficients for each of three
 * colour channels, against references computed in double. Basis evaluates the nine functions,
 * TripleIntegrals integrates their triple products over the sphere, and ReferenceGamma uses those
 * integrals to apply a cubic to a whole coefficient set. The stored coefficients carry the factors
 * of kScale, which the references multiply in or divide out.
 */
#include "Runtime/Base/Math/SphericalHarmonics/SphericalHarmonicsL2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
// The basis in double, for an independent reference.
void Basis(double x, double y, double z, double b[9])
{
    const double pi = 3.14159265358979323846;
    const double c0 = 0.5 * std::sqrt(1.0 / pi);
    const double c1 = std::sqrt(3.0 / (4.0 * pi));
    const double c2 = 0.5 * std::sqrt(15.0 / pi);
    const double c6 = 0.25 * std::sqrt(5.0 / pi);
    // Entry 0 is constant, 1 to 3 are linear in y, z and x, and 4 to 8 are quadratic. The
    // direction must be of unit length, since the form of b[6] relies on x*x + y*y + z*z = 1.
    b[0] = c0;
    b[1] = -c1 * y;
    b[2] = c1 * z;
    b[3] = -c1 * x;
    b[4] = c2 * x * y;
    b[5] = -c2 * y * z;
    b[6] = c6 * (3.0 * z * z - 1.0);
    b[7] = -c2 * x * z;
    b[8] = 0.5 * c2 * (x * x - y * y);
}

// T_ijk by quadrature: Gauss-Legendre in z times a uniform grid in the
// azimuth, exact for the degree-6 products of the L2 basis.
struct TripleIntegrals
{
    double t[9][9][9] = {};

    TripleIntegrals()
    {
        const double pi = 3.14159265358979323846;
        // Eight Gauss nodes integrate polynomials in z exactly up to degree 15, and 16 azimuth
        // steps do so for frequencies up to 15; both exceed the degree 6 needed.
        const int zCount = 8;
        const int phiCount = 16;
        for (int n = 0; n < zCount; ++n)
        {
            // Newton iteration on the Legendre polynomial for node n.
            double z = std::cos(pi * (n + 0.75) / (zCount + 0.5));
            double derivative = 1.0;
            for (int iteration = 0; iteration < 50; ++iteration)
            {
                // The three-term recurrence leaves P8 in p1 and P7 in p0, which the derivative
                // formula below needs. The nodes lie strictly between -1 and 1, so z * z - 1 is
                // not zero.
                double p0 = 1.0, p1 = z;
                for (int k = 2; k <= zCount; ++k)
                {
                    const double p2 = ((2.0 * k - 1.0) * z * p1 - (k - 1.0) * p0) / k;
                    p0 = p1;
                    p1 = p2;
                }
                derivative = zCount * (z * p1 - p0) / (z * z - 1.0);
                z -= p1 / derivative;
            }
            const double weight = 2.0 / ((1.0 - z * z) * derivative * derivative);
            const double r = std::sqrt(1.0 - z * z);
            for (int k = 0; k < phiCount; ++k)
            {
                const double phi = 2.0 * pi * k / phiCount;
                double b[9];
                Basis(r * std::cos(phi), r * std::sin(phi), z, b);
                // The Gauss weights sum to 2, so these weights sum to 4 pi, the area of the
                // sphere.
                const double w = weight * 2.0 * pi / phiCount;
                for (int i = 0; i < 9; ++i)
                    for (int j = 0; j < 9; ++j)
                        for (int l = 0; l < 9; ++l)
                            t[i][j][l] += w * b[i] * b[j] * b[l];
            }
        }
    }

    // Projects the product of two functions back onto the nine basis functions and drops the
    // higher degrees. out must not alias a or b, because it is cleared and summed while they are
    // still being read.
    void Multiply(const double a[9], const double b[9], double out[9]) const
    {
        for (int k = 0; k < 9; ++k)
        {
            out[k] = 0.0;
            for (int i = 0; i < 9; ++i)
                for (int j = 0; j < 9; ++j)
                    out[k] += a[i] * b[j] * t[i][j][k];
        }
    }
};

// Each entry is the signed constant from Basis times 1, 2/3 or 1/4 for the constant, linear and
// quadratic groups: 0.48860 * 2/3 = 0.32573.
const double kScale[9] = {0.28209478,  -0.32573497, 0.32573497,  -0.32573497, 0.27313709,
                          -0.27313709, 0.078847893, -0.27313709, 0.13656855};

void ReferenceGamma(const TripleIntegrals& integrals, SphericalHarmonicsL2& sh)
{
    for (int c = 0; c < 3; ++c)
    {
        // The cube is built from the already truncated square, so the order of the two products is
        // part of the expected result and differs from projecting the full cube once.
        double f[9], square[9], cube[9];
        for (int i = 0; i < 9; ++i)
            f[i] = sh.Get(c, i) / kScale[i] * (i == 0 ? 0.2820948 : 0.33820426);
        integrals.Multiply(f, f, square);
        integrals.Multiply(square, f, cube);
        for (int i = 0; i < 9; ++i)
        {
            // There is no constant term, so black stays black. For a constant 0.5, square[0] is
            // 0.25 * 0.28209 = 0.07052 and cube[0] is 0.00995, which gives h = 1.0126.
            const double h = 2.3 * f[i] - 2.05455 * square[i] + 0.754545 * cube[i];
            sh.Get(c, i) = float(kScale[i] * h / (i == 0 ? 0.2820948 : 0.33820426));
        }
    }
}
} // namespace

TEST(SphericalHarmonicsL2, DirectionalLightProjection)
{
    SphericalHarmonicsL2 sh;
    sh.AddDirectionalLight(Vector3f(0, 0, 1), ColorRGBAf(1, 0, 0));
    for (int i = 0; i < 27; ++i)
    {
        // With x = y = 0 the basis is non-zero just at 0, 2 and 6, and a red light leaves entries
        // 9 to 26 at zero. The factor 2.956793 is 16 pi / 17.
        float expected = 0.0f;
        if (i == 0)
            expected = 2.956793f * 0.2820948f * 0.28209478f;
        else if (i == 2)
            expected = 2.956793f * 0.48860252f * 0.32573497f;
        else if (i == 6)
            expected = 2.956793f * 0.63078312f * 0.078847893f;
        EXPECT_NEAR(sh.sh[i], expected, 1e-6f) << i;
    }
    // These are 4/17, 8/17 and 5/34, a check on the products above.
    EXPECT_NEAR(sh.sh[0], 0.23529f, 1e-5f);
    EXPECT_NEAR(sh.sh[2], 0.47059f, 1e-5f);
    EXPECT_NEAR(sh.sh[6], 0.14706f, 1e-5f);

    // Every coefficient against the double-precision basis, for an oblique light.
    const Vector3f n(0.48f, -0.6f, 0.64f);
    SphericalHarmonicsL2 oblique;
    oblique.AddDirectionalLight(n, ColorRGBAf(0.5f, 1.0f, 2.0f));
    double b[9];
    Basis(n.x, n.y, n.z, b);
    const double channel[3] = {0.5, 1.0, 2.0};
    for (int c = 0; c < 3; ++c)
    {
        for (int i = 0; i < 9; ++i)
        {
            const double expected = channel[c] * 16.0 * 3.14159265358979 / 17.0 * b[i] * kScale[i];
            EXPECT_NEAR(oblique.Get(c, i), expected, 2e-6) << c << " " << i;
        }
    }
}

TEST(SphericalHarmonicsL2, AccumulationAndL1Widening)
{
    SphericalHarmonicsL2 sh;
    // Channels lie one after another, so their constant terms sit at 0, 9 and 18.
    sh.AddAmbientLight(ColorRGBAf(0.5f, 0.25f, 1.0f));
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(sh.sh[i], i == 0 ? 0.5f : (i == 9 ? 0.25f : (i == 18 ? 1.0f : 0.0f))) << i;

    const SphericalHarmonicsL2 l1 = SphericalHarmonicsL2::FromL1(
        Vector4f(1, 2, 3, 4), Vector4f(5, 6, 7, 8), Vector4f(9, 10, 11, 12));
    // The input vectors hold the constant, then x, y, z, while storage wants y, z, x after the
    // constant; (1, 2, 3, 4) becomes 1, 3, 4, 2.
    const float red[9] = {1, 3, 4, 2, 0, 0, 0, 0, 0};
    const float blue[9] = {9, 11, 12, 10, 0, 0, 0, 0, 0};
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ(l1.Get(0, i), red[i]);
        EXPECT_EQ(l1.Get(2, i), blue[i]);
    }

    // Adding l1 and then -1 times l1 cancels, so just the half-weighted L1 sum remains on top of
    // sh.
    SphericalHarmonicsL2 sum = sh;
    sum += l1;
    sum.AddWeighted(l1, -1.0f);
    sum.AddWeightedL1(Vector4f(1, 2, 3, 4), Vector4f(5, 6, 7, 8), Vector4f(9, 10, 11, 12), 0.5f);
    for (int i = 0; i < 27; ++i)
        EXPECT_FLOAT_EQ(sum.sh[i], sh.sh[i] + 0.5f * l1.sh[i]) << i;
    sum.SetZero();
    for (float c : sum.sh)
        EXPECT_EQ(c, 0.0f);
}

TEST(SphericalHarmonicsL2, GammaConversionIsTheTruncatedCubic)
{
    SphericalHarmonicsL2 zero;
    ConvertSHToGammaSpace(zero);
    for (float c : zero.sh)
        EXPECT_EQ(c, 0.0f);

    // A constant ambient stays constant: only coefficient 0 of each channel moves.
    SphericalHarmonicsL2 ambient;
    ambient.AddAmbientLight(ColorRGBAf(0.2f, 0.5f, 0.9f));
    SphericalHarmonicsL2 before = ambient;
    ConvertSHToGammaSpace(ambient);
    for (int i = 0; i < 27; ++i)
    {
        if (i % 9 == 0)
            EXPECT_NE(ambient.sh[i], before.sh[i]) << i;
        else
            EXPECT_EQ(ambient.sh[i], 0.0f) << i;
    }

    // Built once, as the table does not depend on the coefficients, and shared by the 50 trials.
    const TripleIntegrals integrals;
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-0.6f, 0.6f);
    for (int trial = 0; trial < 50; ++trial)
    {
        SphericalHarmonicsL2 sh;
        for (float& c : sh.sh)
            c = value(random);
        // Both conversions work in place, so the reference needs its own copy taken beforehand.
        SphericalHarmonicsL2 expected = sh;
        ReferenceGamma(integrals, expected);
        ConvertSHToGammaSpace(sh);
        for (int i = 0; i < 27; ++i)
            EXPECT_NEAR(sh.sh[i], expected.sh[i], 1e-5f + 1e-5f * std::fabs(expected.sh[i]))
                << trial << " " << i;
    }
}
