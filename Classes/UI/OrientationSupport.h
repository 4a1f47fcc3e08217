// Interface-orientation arithmetic: codes 0 undetermined, 1 portrait,
// 2 portrait upside down, 3 landscape left, 4 landscape right; masks hold
// orientation o in bit (1 << o); affine transforms of the rotations between
// them, and the orientation a rotation leads to. Pure functions, any thread.
#pragma once

// The 2D affine transform (x' = a x + c y + tx, y' = b x + d y + ty).
struct AffineTransform
{
    double a = 1.0;
    double b = 0.0;
    double c = 0.0;
    double d = 1.0;
    double tx = 0.0;
    double ty = 0.0;
};

AffineTransform AffineTransformMakeRotation(double radians);
// t1 followed by t2.
AffineTransform AffineTransformConcat(const AffineTransform& t1, const AffineTransform& t2);
AffineTransform AffineTransformInvert(const AffineTransform& t);

// The shell passes orientation codes through unchanged; values above 4 (and
// negative ones) count as portrait.
int ConvertToInterfaceOrientation(int orientation);
int ConvertFromInterfaceOrientation(int orientation);
// Bit (1 << o); 0 for codes outside 1..4.
unsigned OrientationMask(int orientation);

// 1 identity, 2 a half turn, 3 a quarter turn, 4 a quarter turn back; any
// other code the identity.
AffineTransform TransformForOrientation(int orientation);
// The inverse of from's transform followed by to's.
AffineTransform TransformBetweenOrientations(int from, int to);
// The orientation reached from o by the rotation part of the transform,
// rounded to whole degrees. A code outside 1..4 with a non-zero angle prints
// "rotation unhandled: %d" and stays; an angle other than 0, +-90 or +-180
// is a programming error (the shell's assertion stops the process).
int OrientationAfterTransform(int orientation, const AffineTransform& transform);
