/*
 * Tests conversions between Euler angles, quaternions and matrices, along with slerp, look
 * directions and the vector helpers beneath them. Expected values come from AxisAngle, from
 * hand-worked quarter and half turns, or from a second route to the same result, such as rotating
 * a vector by matrix and by quaternion. Since q and -q are the same rotation, round trips are
 * compared with SameRotation, and QuaternionsNear is used where the sign is expected to match too.
 * Random cases use fixed seeds.
 */
#include "Runtime/Base/Math/Rotations/Rotation.h"

#include "MathTestSupport.h"
#include "Runtime/Base/Math/MathConstants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
// Expects a unit axis; any other length would give a quaternion that is not of unit length. The
// half angle goes into sine and cosine, so 90 degrees about z gives (0, 0, 0.7071, 0.7071).
Quaternionf AxisAngle(const Vector3f& axis, float angle)
{
    const float s = std::sin(angle * 0.5f);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
}

const float kDegree = kPI / 180.0f;
} // namespace

TEST(Rotation, EulerAppliesZThenXThenY)
{
    EXPECT_VEC3_NEAR(
        RotateVectorByQuat(QuaternionFromEuler(Vector3f(kHalfPI, 0, 0)), Vector3f(0, 1, 0)),
        Vector3f(0, 0, 1), 1e-6f);
    EXPECT_VEC3_NEAR(
        RotateVectorByQuat(QuaternionFromEuler(Vector3f(0, 0, kHalfPI)), Vector3f(1, 0, 0)),
        Vector3f(0, 1, 0), 1e-6f);
    // x: Z turns it to y, X turns y to z, Y turns z to x.
    EXPECT_VEC3_NEAR(RotateVectorByQuat(QuaternionFromEuler(Vector3f(kHalfPI, kHalfPI, kHalfPI)),
                                        Vector3f(1, 0, 0)),
                     Vector3f(1, 0, 0), 1e-6f);
    // In the product the rightmost factor acts on a vector first, so z is applied, then x, then y.
    // Three different angles make a wrong order show up.
    const Vector3f angles(0.3f, -1.2f, 2.5f);
    const Quaternionf composed = AxisAngle(Vector3f(0, 1, 0), angles.y) *
                                 AxisAngle(Vector3f(1, 0, 0), angles.x) *
                                 AxisAngle(Vector3f(0, 0, 1), angles.z);
    EXPECT_TRUE(QuaternionsNear(QuaternionFromEuler(angles), composed, 1e-6f));
}

TEST(Rotation, EulerExtractionWrapsIntoOneTurn)
{
    EXPECT_VEC3_NEAR(EulerFromQuaternion(Quaternionf()), Vector3f(0, 0, 0), 0.0f);
    // A negative angle comes back one turn higher: -10 degrees is returned as 350, that is 2 pi -
    // 0.17453.
    EXPECT_VEC3_NEAR(EulerFromQuaternion(AxisAngle(Vector3f(0, 1, 0), -10.0f * kDegree)),
                     Vector3f(0, kTwoPI - 0.17453f, 0), 1e-5f);

    // Gimbal cases: x = +90 and -90 degrees report false but still fill the angles.
    Vector3f angles;
    EXPECT_FALSE(RotationMatrixToEuler(
        RotationMatrix3x3FromQuaternion(AxisAngle(Vector3f(1, 0, 0), kHalfPI)), angles));
    EXPECT_NEAR(angles.x, kHalfPI, 1e-6f);
    // With x at a quarter turn, y and z rotate about the same line, so the split between them is
    // free; the convention checked here is z = 0 exactly.
    EXPECT_EQ(angles.z, 0.0f);
    EXPECT_FALSE(RotationMatrixToEuler(
        RotationMatrix3x3FromQuaternion(AxisAngle(Vector3f(1, 0, 0), -kHalfPI)), angles));
    // 4.712389 is 270 degrees, the wrapped form of -90.
    EXPECT_NEAR(angles.x, 4.712389f, 1e-6f);
    // In gimbal lock the y angle absorbs z: the rotation survives.
    const Quaternionf locked = QuaternionFromEuler(Vector3f(kHalfPI, 0.4f, 0.3f));
    EXPECT_TRUE(SameRotation(QuaternionFromEuler(EulerFromQuaternion(locked)), locked, 1e-5f));

    std::mt19937 random(17);
    // Ten radians is more than one and a half turns, so the inputs lie well outside the range that
    // extraction returns.
    std::uniform_real_distribution<float> angle(-10.0f, 10.0f);
    for (int i = 0; i < 200; ++i)
    {
        const Quaternionf q =
            QuaternionFromEuler(Vector3f(angle(random), angle(random), angle(random)));
        Vector3f e;
        const bool regular = RotationMatrixToEuler(RotationMatrix3x3FromQuaternion(q), e);
        for (float a : {e.x, e.y, e.z})
        {
            // The accepted window is one turn shifted down by 1e-4: the upper bound is 2 pi -
            // 0.0001. A tiny negative angle may thus stay as it is instead of jumping to almost 2
            // pi.
            EXPECT_GE(a, -1e-4f);
            EXPECT_LE(a, 6.2830853f);
        }
        // Near gimbal lock the extraction reports false, and then just the range of the angles is
        // checked.
        if (regular)
        {
            EXPECT_TRUE(SameRotation(QuaternionFromEuler(e), q, 2e-5f)) << i;
        }
    }
}

TEST(Rotation, SlerpTakesShorterArcAndLerpsNearbyInputs)
{
    // q and -q are the same rotation, so the shorter arc between them has length zero. Each t,
    // including 1 and the extrapolating 1.7, must give q with the sign of the first argument.
    const Quaternionf q = Normalize(Quaternionf(0.1f, 0.7f, -0.2f, 0.6f));
    for (float t : {0.0f, 0.3f, 1.0f, 1.7f})
        EXPECT_TRUE(QuaternionsNear(Slerp(q, -q, t), q, 1e-6f)) << t;

    // 0 to 90 degrees about z: halfway is 45 degrees, and t is not clamped.
    const Quaternionf a = Quaternionf();
    const Quaternionf b = AxisAngle(Vector3f(0, 0, 1), kHalfPI);
    EXPECT_TRUE(
        QuaternionsNear(Slerp(a, b, 0.5f), AxisAngle(Vector3f(0, 0, 1), kHalfPI / 2), 1e-6f));
    // Negating b leaves its rotation unchanged, so the path still runs from 0 to 90 degrees and t
    // = 1.5 lands on 135.
    EXPECT_TRUE(
        QuaternionsNear(Slerp(a, -b, 1.5f), AxisAngle(Vector3f(0, 0, 1), kHalfPI * 1.5f), 1e-5f));

    // At a cosine of exactly 0.95 the normalised lerp is used.
    const Quaternionf c(0.0f, 0.0f, std::sqrt(1.0f - 0.95f * 0.95f), 0.95f);
    // The case depends on the cosine being exactly the threshold, so the test stops here if
    // rounding has moved it. The result is then compared bit for bit with the lerp formula.
    ASSERT_EQ(Dot(a, c), 0.95f);
    const Quaternionf nlerp = Normalize(a + (c - a) * 0.25f);
    EXPECT_EQ(Slerp(a, c, 0.25f), nlerp);

    // Nearly parallel inputs stay unit length and between the two.
    const Quaternionf near = Normalize(Quaternionf(1e-4f, 0.0f, 0.0f, 1.0f));
    const Quaternionf mid = Slerp(a, near, 0.5f);
    EXPECT_NEAR(Magnitude(mid), 1.0f, 1e-6f);
    EXPECT_NEAR(mid.x, 0.5e-4f, 1e-7f);
}

TEST(Rotation, LookDirection)
{
    // The 9s cannot come from a valid rotation, so they reveal a call that reports success without
    // writing q.
    Quaternionf q(9, 9, 9, 9);
    EXPECT_TRUE(QuaternionFromLookDirection(Vector3f(0, 0, 1), Vector3f(0, 1, 0), q));
    EXPECT_TRUE(SameRotation(q, Quaternionf(), 1e-6f));

    // The view has length 3, so it must be normalised on the way. The rotation takes +z to the
    // view direction and +y to up.
    EXPECT_TRUE(QuaternionFromLookDirection(Vector3f(3, 0, 0), Vector3f(0, 1, 0), q));
    EXPECT_VEC3_NEAR(RotateVectorByQuat(q, Vector3f(0, 0, 1)), Vector3f(1, 0, 0), 1e-6f);
    EXPECT_VEC3_NEAR(RotateVectorByQuat(q, Vector3f(0, 1, 0)), Vector3f(0, 1, 0), 1e-6f);

    // Up parallel to view, or no view at all: false, quaternion untouched,
    // matrix set to identity.
    const Quaternionf untouched(9, 9, 9, 9);
    for (const Vector3f& view : {Vector3f(0, 2, 0), Vector3f(0, 0, 1e-6f)})
    {
        q = untouched;
        EXPECT_FALSE(QuaternionFromLookDirection(view, Vector3f(0, 1, 0), q));
        EXPECT_EQ(q, untouched);
        // Filling the matrix with 5s shows that the failing call really writes the identity, in
        // contrast to the quaternion overload, which leaves its output alone.
        Matrix3x3f m = Matrix3FromRows(5, 5, 5, 5, 5, 5, 5, 5, 5);
        EXPECT_FALSE(LookDirectionToMatrix(view, Vector3f(0, 1, 0), m));
        EXPECT_EQ(m.Get(0, 0), 1.0f);
        EXPECT_EQ(m.Get(0, 1), 0.0f);
    }
}

TEST(Rotation, MatrixQuaternionRoundTrip)
{
    // Trace -1: the largest diagonal element (z) leads.
    EXPECT_TRUE(
        QuaternionsNear(QuaternionFromRotationMatrix(Matrix3FromRows(-1, 0, 0, 0, -1, 0, 0, 0, 1)),
                        Quaternionf(0, 0, 1, 0), 0.0f));
    std::mt19937 random(5);
    std::uniform_real_distribution<float> component(-1.0f, 1.0f);
    for (int i = 0; i < 300; ++i)
    {
        const Quaternionf q = Normalize(Quaternionf(component(random), component(random),
                                                    component(random), component(random)));
        const Matrix4x4f m = RotationMatrix4x4FromQuaternion(q);
        EXPECT_TRUE(SameRotation(QuaternionFromMatrix4x4(m), q, 2e-6f)) << i;
        const Vector3f v(0.3f, -0.8f, 0.5f);
        EXPECT_VEC3_NEAR(m.MultiplyVector3(v), RotateVectorByQuat(q, v), 1e-6f);
    }
}

TEST(Rotation, AxisAngleAndFromToRotations)
{
    Matrix3x3f m;
    const Vector3f axis = Normalize(Vector3f(1, 2, -2));
    m.SetAxisAngle(axis, 1.3f);
    const Matrix3x3f expected = RotationMatrix3x3FromQuaternion(AxisAngle(axis, 1.3f));
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(m[i], expected[i], 1e-6f) << i;

    m.SetFromToRotation(Vector3f(0, 1, 0), Vector3f(0, 1, 0));
    EXPECT_EQ(m[0], 1.0f);
    EXPECT_EQ(m[4], 1.0f);
    EXPECT_EQ(m[1], 0.0f);
    // Opposite unit vectors: the half turn about an axis perpendicular to both.
    m.SetFromToRotation(Vector3f(1, 0, 0), Vector3f(-1, 0, 0));
    // The half turn is about y: x and z change sign and y stays.
    const float halfTurn[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(m[i], halfTurn[i], 1e-7f) << i;
    m.SetFromToRotation(Vector3f(0, 0.6f, 0.8f), Vector3f(0, -0.6f, -0.8f));
    EXPECT_VEC3_NEAR(m.MultiplyVector3(Vector3f(0, 0.6f, 0.8f)), Vector3f(0, -0.6f, -0.8f), 1e-6f);

    std::mt19937 random(11);
    std::uniform_real_distribution<float> component(-1.0f, 1.0f);
    for (int i = 0; i < 100; ++i)
    {
        const Vector3f from =
            Normalize(Vector3f(component(random), component(random), component(random)));
        const Vector3f to =
            Normalize(Vector3f(component(random), component(random), component(random)));
        // Where from lands does not fix the whole rotation, as a spin about to would still pass;
        // the fixed cases above pin complete matrices.
        m.SetFromToRotation(from, to);
        EXPECT_VEC3_NEAR(m.MultiplyVector3(from), to, 1e-5f);
    }
}

TEST(Rotation, VectorHelpers)
{
    // One row per length regime. The first two are too short and fall back to (0, 1, 0) with
    // inverse length 0. For (3e30, -4e30, 0) the squares overflow a float, yet the length 5e30
    // must still give 0.2e-30; (0, 3e-5, 4e-5) has length 5e-5 and gives 2e4.
    struct NormalizeCase
    {
        Vector3f in;
        Vector3f unit;
        float inverseLength;
    } cases[] = {
        {Vector3f(1e-6f, 0, 0), Vector3f(0, 1, 0), 0.0f},
        {Vector3f(0, 0, 0), Vector3f(0, 1, 0), 0.0f},
        {Vector3f(3, 4, 0), Vector3f(0.6f, 0.8f, 0), 0.2f},
        {Vector3f(0, -4, 3e-6f), Vector3f(0, -1, 0), 0.25f},
        {Vector3f(3e30f, -4e30f, 0), Vector3f(0.6f, -0.8f, 0), 0.2e-30f},
        {Vector3f(0, 3e-5f, 4e-5f), Vector3f(0, 0.6f, 0.8f), 2e4f},
    };
    for (const NormalizeCase& c : cases)
    {
        // No row expects -1, so an output left unwritten is caught.
        float inverseLength = -1.0f;
        EXPECT_VEC3_NEAR(NormalizeWithInverseLength(c.in, inverseLength), c.unit, 1e-6f);
        // The tolerance is relative because the expected values run from 0.2e-30 to 2e4; a fixed
        // 1e-6 would accept nearly anything for the smallest. An expected 0 must match exactly.
        EXPECT_NEAR(inverseLength, c.inverseLength, std::fabs(c.inverseLength) * 1e-6f);
    }

    for (const Vector3f& n : {Vector3f(0, 0, 1), Vector3f(1, 0, 0), Normalize(Vector3f(1, 2, 3)),
                              Normalize(Vector3f(0.1f, -0.2f, -0.9f))})
    {
        // Which perpendicular is returned is left open here; just the right angle and the unit
        // length are required.
        const Vector3f p = PerpendicularUnitVector(n);
        EXPECT_NEAR(Dot(p, n), 0.0f, 1e-6f);
        EXPECT_NEAR(Magnitude(p), 1.0f, 1e-6f);
    }

    // A zero first vector is replaced by the x axis, while b is already perpendicular to it and
    // just gets normalised.
    Vector3f a(0, 0, 0), b(0, 3, 0);
    OrthonormalizePair(a, b);
    EXPECT_EQ(a, Vector3f(1, 0, 0));
    EXPECT_EQ(b, Vector3f(0, 1, 0));
    a = Vector3f(0, 2, 0);
    b = Vector3f(0, -5, 0); // parallel: replaced by a perpendicular
    OrthonormalizePair(a, b);
    EXPECT_NEAR(Dot(a, b), 0.0f, 1e-6f);
    EXPECT_NEAR(Magnitude(b), 1.0f, 1e-6f);

    // Opposite vectors turn about the perpendicular of a, here (0, 1, 0).
    EXPECT_VEC3_NEAR(SlerpVectors(Vector3f(1, 0, 0), Vector3f(-1, 0, 0), 0.5f), Vector3f(0, 0, -1),
                     1e-6f);
    // Direction is interpolated by angle, length linearly.
    EXPECT_VEC3_NEAR(SlerpVectors(Vector3f(2, 0, 0), Vector3f(0, 4, 0), 0.5f),
                     Vector3f(3.0f * std::sqrt(0.5f), 3.0f * std::sqrt(0.5f), 0), 1e-5f);
    // A zero vector falls back to the linear blend.
    EXPECT_VEC3_NEAR(SlerpVectors(Vector3f(0, 0, 0), Vector3f(0, 4, 0), 0.25f), Vector3f(0, 1, 0),
                     0.0f);
}
