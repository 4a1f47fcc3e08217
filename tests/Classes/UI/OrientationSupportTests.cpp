// Orientation arithmetic: the orientation a rotation leads to, with the
// rounding to whole degrees, the unhandled line and the assertion.
#include "Classes/UI/OrientationSupport.h"

#include "tests/Classes/UI/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double kPi = 3.14159265358979323846;

// The index into a row is the starting orientation. Following the 90 row from 1 gives 3, 2, 4 and
// back to 1; the -90 row runs the same cycle backwards.
TEST(OrientationSupport, OrientationAfterEachRightAngle)
{
    struct Case
    {
        double degrees;
        int after[5];
    };
    // after[o] for o = 0..4; 0 keeps every orientation.
    const Case cases[] = {
        {0.0, {0, 1, 2, 3, 4}},
        {90.0, {0, 3, 4, 2, 1}},
        {-90.0, {0, 4, 3, 1, 2}},
        {180.0, {0, 2, 1, 4, 3}},
        {-180.0, {0, 2, 1, 4, 3}},
        // Rounding to whole degrees: 89.6 counts as 90, 0.4 as 0.
        {89.6, {0, 3, 4, 2, 1}},
        {0.4, {0, 1, 2, 3, 4}},
    };
    ConsoleCapture console;
    for (const Case& c : cases)
    {
        const AffineTransform rotation = AffineTransformMakeRotation(c.degrees * kPi / 180.0);
        for (int o = 1; o <= 4; ++o)
            EXPECT_EQ(c.after[o], OrientationAfterTransform(o, rotation)) << c.degrees << " from " << o;
    }
    // Right angles from a known orientation must print nothing, including those reached by
    // rounding.
    EXPECT_EQ("", console.Text());
}

TEST(OrientationSupport, UnknownOrientationPrintsTheAngleAndStays)
{
    ConsoleCapture console;
    EXPECT_EQ(0, OrientationAfterTransform(0, AffineTransformMakeRotation(kPi / 2.0)));
    // Read before the next call so that the text compared belongs to orientation 0 alone.
    EXPECT_EQ("rotation unhandled: 90\n", console.Text());
    EXPECT_EQ(7, OrientationAfterTransform(7, AffineTransform()));
}

TEST(OrientationSupportDeathTest, AnyOtherAngleIsAnAssertion)
{
    // The expected message is a regular expression, so its bars are escaped to match literally.
    EXPECT_DEATH(OrientationAfterTransform(1, AffineTransformMakeRotation(kPi / 4.0)),
                 "rotDeg == 0 \\|\\| rotDeg == 90 \\|\\| rotDeg == -90 \\|\\| rotDeg == 180 \\|\\| rotDeg == -180");
}

TEST(OrientationSupport, TransformsBetweenOrientationsCompose)
{
    // A coordinator turning a quarter from portrait lands in orientation 3.
    EXPECT_EQ(3, OrientationAfterTransform(1, TransformBetweenOrientations(1, 3)));
    // Covers all 16 pairs, including an orientation to itself, where the transform must change
    // nothing.
    for (int from = 1; from <= 4; ++from)
    {
        for (int to = 1; to <= 4; ++to)
            EXPECT_EQ(to, OrientationAfterTransform(from, TransformBetweenOrientations(from, to)))
                << from << " -> " << to;
    }
    const AffineTransform half = TransformForOrientation(2);
    // The sine of a half turn computed from a rounded pi is not exactly zero, hence the tolerance.
    // An unknown orientation such as 9 gives the exact identity, so it is compared exactly.
    EXPECT_NEAR(-1.0, half.a, 1e-12);
    EXPECT_NEAR(0.0, half.b, 1e-12);
    const AffineTransform identity = TransformForOrientation(9);
    EXPECT_EQ(1.0, identity.a);
    EXPECT_EQ(0.0, identity.b);
}

TEST(OrientationSupport, ConversionsAndMasks)
{
    const int codes[] = {0, 1, 2, 3, 4, 5, 6};
    // Codes outside 0 to 4 fall back to 1 in both directions.
    const int converted[] = {0, 1, 2, 3, 4, 1, 1};
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(converted[i], ConvertToInterfaceOrientation(codes[i]));
        EXPECT_EQ(converted[i], ConvertFromInterfaceOrientation(codes[i]));
    }
    // The mask is one bit shifted left by the orientation, so 3 gives 8; orientation 5 gives no
    // bit instead of 32.
    EXPECT_EQ(2u, OrientationMask(1));
    EXPECT_EQ(4u, OrientationMask(2));
    EXPECT_EQ(8u, OrientationMask(3));
    EXPECT_EQ(16u, OrientationMask(4));
    EXPECT_EQ(0u, OrientationMask(5));
}
} // namespace
