/*
 * Checks the two-dimensional noise against a separate three-dimensional implementation evaluated
 * at z = 0, then against properties that need no reference. ReferenceNoise picks a cell, hashes
 * its eight corners through P, and blends the Grad values with Lerp under Fade weights. That
 * comparison covers positive coordinates below 20; mirrored, shifted, huge and non-finite inputs
 * are compared with PerlinNoise2D itself or with fixed results.
 */
#include "Runtime/Base/Math/Noise/PerlinNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// The three-dimensional reference algorithm, written out independently in
// double precision, to check the plane z = 0.
const int kReference[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103,
    30,  69,  142, 8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,
    197, 62,  94,  252, 219, 203, 117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174,
    20,  125, 136, 171, 168, 68,  175, 74,  165, 71,  134, 139, 48,  27,  166, 77,  146, 158, 231,
    83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,  55,  46,  245, 40,  244, 102, 143,
    54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,  18,  169, 200, 196,
    135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250, 124,
    123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,
    182, 189, 28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101,
    155, 167, 43,  172, 9,   129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185,
    112, 104, 218, 246, 97,  228, 251, 34,  242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,
    51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,  181, 199, 106, 157, 184, 84,  204, 176,
    115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114, 67,  29,  24,  72,  243,
    141, 128, 195, 78,  66,  215, 61,  156, 180};

// The mask lets callers pass unreduced sums: A in ReferenceNoise can reach 255 + 255 = 510, which
// reads entry 254.
int P(int i)
{
    return kReference[i & 255];
}
double Fade(double t)
{
    return t * t * t * (t * (t * 6 - 15) + 10);
}
double Lerp(double t, double a, double b)
{
    return a + t * (b - a);
}
// Turns the low four bits of the hash into a dot product with a gradient along two signed axes.
// Hash 14 takes u = y and v = x and gives y - x, while hash 13 gives z - y.
double Grad(int hash, double x, double y, double z)
{
    const int h = hash & 15;
    const double u = h < 8 ? x : y;
    const double v = h < 4 ? y : (h == 12 || h == 14 ? x : z);
    return ((h & 1) == 0 ? u : -u) + ((h & 2) == 0 ? v : -v);
}

double ReferenceNoise(double x, double y, double z)
{
    // The cells must be taken before the next lines reduce x, y and z to their fractions.
    const int X = int(std::floor(x)) & 255, Y = int(std::floor(y)) & 255,
              Z = int(std::floor(z)) & 255;
    x -= std::floor(x);
    y -= std::floor(y);
    z -= std::floor(z);
    const double u = Fade(x), v = Fade(y), w = Fade(z);
    const int A = P(X) + Y, AA = P(A) + Z, AB = P(A + 1) + Z;
    const int B = P(X + 1) + Y, BA = P(B) + Z, BB = P(B + 1) + Z;
    return Lerp(
        w,
        Lerp(v, Lerp(u, Grad(P(AA), x, y, z), Grad(P(BA), x - 1, y, z)),
             Lerp(u, Grad(P(AB), x, y - 1, z), Grad(P(BB), x - 1, y - 1, z))),
        Lerp(v, Lerp(u, Grad(P(AA + 1), x, y, z - 1), Grad(P(BA + 1), x - 1, y, z - 1)),
             Lerp(u, Grad(P(AB + 1), x, y - 1, z - 1), Grad(P(BB + 1), x - 1, y - 1, z - 1))));
}
} // namespace

TEST(PerlinNoise2D, MatchesReferenceInThePlane)
{
    EXPECT_NEAR(PerlinNoise2D(0.5f, 0.5f), ReferenceNoise(0.5, 0.5, 0.0), 1e-6);
    for (float x = 0.05f; x < 20.0f; x += 0.73f)
        for (float y = 0.1f; y < 20.0f; y += 0.61f)
            ASSERT_NEAR(PerlinNoise2D(x, y), ReferenceNoise(x, y, 0.0), 1e-5) << x << " " << y;
}

TEST(PerlinNoise2D, LatticeZerosMirrorAndPeriod)
{
    // On a lattice point the offset to the nearest corner is zero and the other corners have zero
    // weight, so the noise is exactly 0 whatever the hash.
    for (int x = -3; x <= 300; x += 7)
        for (int y = 0; y <= 5; ++y)
            EXPECT_EQ(PerlinNoise2D(float(x), float(y)), 0.0f) << x << " " << y;
    // Fractions exact in binary, so shifting by whole periods keeps them.
    for (float x : {0.3125f, 5.75f, 100.25f})
    {
        const float y = 3.375f;
        EXPECT_NE(PerlinNoise2D(x, y), 0.0f);
        // ReferenceNoise does not mirror: x = -0.3125 floors to cell -1, which the mask turns into
        // 255. Negative inputs are therefore compared with their positive counterparts.
        EXPECT_EQ(PerlinNoise2D(-x, y), PerlinNoise2D(x, y));
        EXPECT_EQ(PerlinNoise2D(x, -y), PerlinNoise2D(x, y));
        EXPECT_EQ(PerlinNoise2D(x + 256.0f, y), PerlinNoise2D(x, y));
        EXPECT_EQ(PerlinNoise2D(x, y + 512.0f), PerlinNoise2D(x, y));
    }
}

TEST(PerlinNoise2D, HugeAndNonFiniteInputsAreDefined)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Every float from 2^23 up is an integer, so these are lattice points.
    for (float huge : {1e30f, -1e30f, 3e9f, -2147483648.0f, 8388608.5f * 2.0f, 3.4e38f})
    {
        // fmod is exact, and each value in the list is a multiple of 256, so the right side
        // evaluates x = 0. A value such as 3e9 does not fit a 32-bit int, where a plain conversion
        // would be undefined.
        EXPECT_EQ(PerlinNoise2D(huge, 0.5f),
                  PerlinNoise2D(std::fmod(std::fabs(huge), 256.0f), 0.5f))
            << huge;
        EXPECT_EQ(PerlinNoise2D(huge, huge), 0.0f) << huge;
    }
    EXPECT_EQ(PerlinNoise2D(inf, 0.5f), 0.0f);
    EXPECT_EQ(PerlinNoise2D(0.5f, -inf), 0.0f);
    // NaN compares unequal even to itself, hence isnan. In the mixed case below, NaN wins over
    // infinity.
    EXPECT_TRUE(std::isnan(PerlinNoise2D(nan, 0.5f)));
    EXPECT_TRUE(std::isnan(PerlinNoise2D(0.5f, nan)));
    EXPECT_TRUE(std::isnan(PerlinNoise2D(inf, nan)));
}
