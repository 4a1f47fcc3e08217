// Cross-checks against an independent math library over tables of random
// inputs (fixed seeds). Both libraries store matrices column-major and multiply
// column vectors, so element i compares with element i. Conventions converted
// explicitly below: quaternion constructor order (w first there), Euler order
// (ours is Y * X * Z, there eulerAngleYXZ(y, x, z)), frustum argument order
// (ours takes top before bottom), projection depth range ([-1, 1], right-handed
// on both sides by default).
//
// Tolerance: |ours - theirs| <= kTolerance * max(1, |theirs|).
#include "Runtime/Base/Math/Matrix4x4f.h"

#include "MathTestSupport.h"
#include "Runtime/Base/Math/Rotations/Rotation.h"

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/euler_angles.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
// Default for MatchesReference; a call can pass its own, such as 1e-4 for the affine inverses or
// 1e-5 for Euler rotations. At 2e-5 an element of 50 may differ by 0.001, while one of 0.5 may
// differ by 2e-5, because the scale never drops below 1.
constexpr float kTolerance = 2e-5f;
constexpr int kCases = 200;

// The reference library indexes the column first and Get takes the row first, so the two indices
// swap places here and in FromGlm.
glm::mat4 ToGlm(const Matrix4x4f& m)
{
    glm::mat4 g;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            g[c][r] = m.Get(r, c);
    return g;
}

Matrix4x4f FromGlm(const glm::mat4& g)
{
    Matrix4x4f m;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            m.Get(r, c) = g[c][r];
    return m;
}

glm::quat ToGlm(const Quaternionf& q)
{
    return glm::quat(q.w, q.x, q.y, q.z);
}

::testing::AssertionResult MatchesReference(const Matrix4x4f& ours, const glm::mat4& theirs,
                                            float tolerance = kTolerance)
{
    const Matrix4x4f reference = FromGlm(theirs);
    for (int i = 0; i < 16; ++i)
    {
        const float scale = std::fmax(1.0f, std::fabs(reference[i]));
        // Written as a negated <= so that a NaN on either side fails: each comparison with NaN is
        // false, and the negation turns that into a mismatch.
        if (!(std::fabs(ours[i] - reference[i]) <= tolerance * scale))
        {
            return ::testing::AssertionFailure()
                   << "element " << i << ": " << ours[i] << " vs " << reference[i];
        }
    }
    return ::testing::AssertionSuccess();
}

// Each draw advances one generator, so the order of calls within a test decides its inputs: adding
// a draw in the middle of a loop changes the values that follow it.
class RandomInputs
{
public:
    explicit RandomInputs(unsigned seed) : m_Random(seed) {}

    float Uniform(float lo, float hi)
    {
        return std::uniform_real_distribution<float>(lo, hi)(m_Random);
    }
    Vector3f Vector(float lo, float hi)
    {
        // C++ leaves the evaluation order of arguments open, so which component receives which
        // draw may differ between toolchains, even with the same seed.
        return Vector3f(Uniform(lo, hi), Uniform(lo, hi), Uniform(lo, hi));
    }
    Quaternionf Rotation()
    {
        // Either sign of w can occur, so random pairs include some with a negative dot product,
        // which Slerp has to handle.
        return Normalize(
            Quaternionf(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1)));
    }
    Matrix4x4f General()
    {
        // Diagonally weighted so the table stays well conditioned.
        Matrix4x4f m;
        // Indices 0, 5, 10 and 15 are the diagonal. Those elements lie between 3 and 5, while the
        // other three in a row add up to at most 3 in magnitude, which keeps the matrices
        // invertible.
        for (int i = 0; i < 16; ++i)
            m[i] = Uniform(-1.0f, 1.0f) + (i % 5 == 0 ? 4.0f : 0.0f);
        return m;
    }
    Matrix4x4f TRS()
    {
        // Scales of at least 0.25 keep the determinant at 1/64 or more, far above the size at
        // which InvertMatrix3x4 refuses a matrix.
        Matrix4x4f m;
        m.SetTRS(Vector(-50, 50), Rotation(), Vector(0.25f, 4.0f));
        return m;
    }

private:
    std::mt19937 m_Random;
};
} // namespace

TEST(MathAgainstReference, ProductsInversesAndDeterminants)
{
    RandomInputs random(1234);
    for (int i = 0; i < kCases; ++i)
    {
        const Matrix4x4f a = random.General();
        const Matrix4x4f b = random.General();
        Matrix4x4f product = a;
        product *= b;
        EXPECT_TRUE(MatchesReference(product, ToGlm(a) * ToGlm(b))) << i;

        Matrix4x4f inverse;
        // ASSERT ends the test here, since comparing the output of a failed inversion would only
        // add noise. The EXPECT checks carry on and print the case index.
        ASSERT_TRUE(InvertMatrix4x4Full(a, inverse));
        EXPECT_TRUE(MatchesReference(inverse, glm::inverse(ToGlm(a)))) << i;
        // The reference is widened to double before its determinant is taken; the relative bound
        // of 1e-9 is finer than float precision can meet.
        const double det = glm::determinant(glm::dmat4(ToGlm(a)));
        EXPECT_NEAR(a.GetDeterminant(), det, 1e-9 * std::fabs(det)) << i;

        const Matrix4x4f trs = random.TRS();
        Matrix4x4f affineInverse;
        ASSERT_TRUE(InvertMatrix3x4(trs, affineInverse));
        EXPECT_TRUE(MatchesReference(affineInverse, glm::inverse(ToGlm(trs)), 1e-4f)) << i;

        const Matrix4x4f other = random.TRS();
        Matrix4x4f affineProduct;
        MultiplyMatrices3x4(trs, other, affineProduct);
        EXPECT_TRUE(MatchesReference(affineProduct, ToGlm(trs) * ToGlm(other), 1e-4f)) << i;
    }
}

TEST(MathAgainstReference, TransformComposition)
{
    RandomInputs random(99);
    for (int i = 0; i < kCases; ++i)
    {
        const Vector3f t = random.Vector(-100, 100);
        const Quaternionf q = random.Rotation();
        // Negative and near-zero scales are fine here because this matrix is only composed, not
        // inverted.
        const Vector3f s = random.Vector(-3, 3);
        Matrix4x4f trs;
        trs.SetTRS(t, q, s);
        const glm::mat4 reference = glm::translate(glm::mat4(1.0f), glm::vec3(t.x, t.y, t.z)) *
                                    glm::mat4_cast(ToGlm(q)) *
                                    glm::scale(glm::mat4(1.0f), glm::vec3(s.x, s.y, s.z));
        EXPECT_TRUE(MatchesReference(trs, reference)) << i;
        EXPECT_TRUE(MatchesReference(RotationMatrix4x4FromQuaternion(q), glm::mat4_cast(ToGlm(q))))
            << i;

        Matrix4x4f inverseTR;
        inverseTR.SetInverseTR(t, q);
        // Scale is left out because SetInverseTR takes only a translation and a rotation.
        const glm::mat4 tr =
            glm::translate(glm::mat4(1.0f), glm::vec3(t.x, t.y, t.z)) * glm::mat4_cast(ToGlm(q));
        EXPECT_TRUE(MatchesReference(inverseTR, glm::inverse(tr), 1e-4f)) << i;
    }
}

TEST(MathAgainstReference, ProjectionMatrices)
{
    RandomInputs random(7);
    for (int i = 0; i < kCases; ++i)
    {
        // Degrees on our side, radians on the other. Staying at or below 170 keeps the tangent of
        // the half angle finite, about 11.4 at most.
        const float fov = random.Uniform(10.0f, 170.0f);
        const float aspect = random.Uniform(0.3f, 3.0f);
        const float zNear = random.Uniform(0.01f, 5.0f);
        // The far plane is at least 1 beyond the near plane, so the depth range cannot collapse to
        // zero.
        const float zFar = zNear + random.Uniform(1.0f, 5000.0f);
        Matrix4x4f perspective;
        perspective.SetPerspective(fov, aspect, zNear, zFar);
        EXPECT_TRUE(MatchesReference(
            perspective, glm::perspective(glm::radians(fov), aspect, zNear, zFar), 1e-4f))
            << i;

        // Opposite signs keep width and height at 0.2 or more, while the unequal magnitudes give
        // off-centre frusta.
        const float left = random.Uniform(-10, -0.1f), right = random.Uniform(0.1f, 10);
        const float bottom = random.Uniform(-10, -0.1f), top = random.Uniform(0.1f, 10);
        Matrix4x4f frustum;
        frustum.SetFrustum(left, right, top, bottom, zNear, zFar);
        EXPECT_TRUE(MatchesReference(frustum, glm::frustum(left, right, bottom, top, zNear, zFar)))
            << i;

        Matrix4x4f ortho;
        // An orthographic projection does not divide by the near distance, so a negative one is
        // legal and gets covered too.
        ortho.SetOrtho(left, right, bottom, top, -zNear, zFar);
        EXPECT_TRUE(MatchesReference(ortho, glm::ortho(left, right, bottom, top, -zNear, zFar)))
            << i;
    }
}

TEST(MathAgainstReference, EulerAnglesAndSlerp)
{
    RandomInputs random(2024);
    int slerpCompared = 0;
    for (int i = 0; i < kCases; ++i)
    {
        // Radians; 7 exceeds a full turn of about 6.28, so angles that wrap around are included.
        const Vector3f e = random.Vector(-7.0f, 7.0f);
        const Quaternionf q = QuaternionFromEuler(e);
        EXPECT_TRUE(MatchesReference(RotationMatrix4x4FromQuaternion(q),
                                     glm::eulerAngleYXZ(e.y, e.x, e.z), 1e-5f))
            << i;

        const Quaternionf a = random.Rotation();
        const Quaternionf b = random.Rotation();
        const float t = random.Uniform(0.0f, 1.0f);
        // Below a cosine of 0.95 both sides take the exact great arc.
        if (std::fabs(Dot(a, b)) >= 0.95f)
            continue;
        ++slerpCompared;
        const Quaternionf ours = Slerp(a, b, t);
        const glm::quat theirs = glm::slerp(ToGlm(a), ToGlm(b), t);
        // This comparison is sign-sensitive: both libraries must return the same one of q and -q,
        // not merely the same rotation.
        EXPECT_TRUE(
            QuaternionsNear(ours, Quaternionf(theirs.x, theirs.y, theirs.z, theirs.w), 1e-5f))
            << i;
    }
    // Guards against the skip above emptying the test: more than 100 of the 200 pairs must really
    // have been compared.
    EXPECT_GT(slerpCompared, kCases / 2);
}
