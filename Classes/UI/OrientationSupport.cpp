/*
 * Turns orientation codes into rotation matrices and back: one code gives an absolute rotation,
 * two codes give the turn between them, and OrientationAfterTransform reads the angle out of such
 * a matrix to move a further code by it. The matrices act on row vectors, so a product applies its
 * left factor first. Nothing here keeps state.
 */
#include "Classes/UI/OrientationSupport.h"

#include "Classes/UI/ShellAssert.h"
#include "Runtime/Base/Log/LogAssert.h"

#include <cmath>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kDegreesPerRadian = 57.29577951308232;
} // namespace

AffineTransform AffineTransformMakeRotation(double radians)
{
    AffineTransform t;
    t.a = std::cos(radians);
    t.b = std::sin(radians);
    t.c = -t.b;
    t.d = t.a;
    return t;
}

AffineTransform AffineTransformConcat(const AffineTransform& t1, const AffineTransform& t2)
{
    AffineTransform r;
    r.a = t1.a * t2.a + t1.b * t2.c;
    r.b = t1.a * t2.b + t1.b * t2.d;
    r.c = t1.c * t2.a + t1.d * t2.c;
    r.d = t1.c * t2.b + t1.d * t2.d;
    r.tx = t1.tx * t2.a + t1.ty * t2.c + t2.tx;
    r.ty = t1.tx * t2.b + t1.ty * t2.d + t2.ty;
    return r;
}

AffineTransform AffineTransformInvert(const AffineTransform& t)
{
    // For the rotations built here the determinant is 1 up to rounding, so this exit matters only
    // for other matrices.
    const double determinant = t.a * t.d - t.b * t.c;
    if (determinant == 0.0)
        return t; // Not invertible: unchanged, as the system does.
    AffineTransform r;
    r.a = t.d / determinant;
    r.b = -t.b / determinant;
    r.c = -t.c / determinant;
    r.d = t.a / determinant;
    r.tx = (t.c * t.ty - t.d * t.tx) / determinant;
    r.ty = (t.b * t.tx - t.a * t.ty) / determinant;
    return r;
}

int ConvertToInterfaceOrientation(int orientation)
{
    return orientation > 4 || orientation < 0 ? 1 : orientation;
}

int ConvertFromInterfaceOrientation(int orientation)
{
    return orientation > 4 || orientation < 0 ? 1 : orientation;
}

unsigned OrientationMask(int orientation)
{
    return orientation >= 1 && orientation <= 4 ? 1u << orientation : 0u;
}

AffineTransform TransformForOrientation(int orientation)
{
    switch (orientation)
    {
    case 2:
        return AffineTransformMakeRotation(kPi);
    case 3:
        return AffineTransformMakeRotation(kPi / 2.0);
    case 4:
        return AffineTransformMakeRotation(-kPi / 2.0);
    default:
        return AffineTransform();
    }
}

// From 3 to 2 this is -90 followed by +180, a turn of +90 degrees; from 3 to 4 it is -90 twice, a
// half turn.
AffineTransform TransformBetweenOrientations(int from, int to)
{
    return AffineTransformConcat(AffineTransformInvert(TransformForOrientation(from)),
                                 TransformForOrientation(to));
}

int OrientationAfterTransform(int orientation, const AffineTransform& transform)
{
    // Rounding to whole degrees absorbs the noise left by sine, cosine and the product, so
    // 89.99999 becomes 90 and passes the exact comparisons below.
    const float radians = std::atan2(static_cast<float>(transform.b), static_cast<float>(transform.a));
    // std::lround rounds halves away from zero.
    const int rotDeg = static_cast<int>(std::lround(radians * kDegreesPerRadian));
    if (rotDeg == 0)
        return orientation;
    if (orientation < 1 || orientation > 4)
    {
        ConsolePrint("rotation unhandled: %d\n", rotDeg);
        return orientation;
    }
    ORVIX_SHELL_ASSERT(rotDeg == 0 || rotDeg == 90 || rotDeg == -90 || rotDeg == 180 || rotDeg == -180,
                       "Classes/UI/OrientationSupport",
                       "rotDeg == 0 || rotDeg == 90 || rotDeg == -90 || rotDeg == 180 || rotDeg == -180");
    // Indexed by the current code; slot 0 is filler, since codes outside 1..4 have returned above.
    // Code 2 turned by 90 gives 4.
    static const int kAfter90[5] = {0, 3, 4, 2, 1};
    static const int kAfterMinus90[5] = {0, 4, 3, 1, 2};
    static const int kAfter180[5] = {0, 2, 1, 4, 3};
    if (rotDeg == 90)
        return kAfter90[orientation];
    if (rotDeg == -90)
        return kAfterMinus90[orientation];
    // Both 180 and -180 end here, because atan2 can give either sign for a half turn.
    return kAfter180[orientation];
}
