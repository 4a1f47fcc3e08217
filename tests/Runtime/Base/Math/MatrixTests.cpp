/*
 * Checks the 4x4 and 3x3 float matrices, the free matrix kernels and the float-to-half conversion
 * against hand-worked values and against each other. Composite operations are rebuilt from plain
 * products and compared, often starting from one fixed sample transform. Comparisons are exact, by
 * zero tolerance or memcmp, where two routes must perform the same arithmetic, as with aliased
 * operands; elsewhere a tolerance absorbs rounding. Outputs are often prefilled with a marker
 * value, so an element that a routine forgets to write shows up as a mismatch.
 */
#include "Runtime/Base/Math/Matrix4x4f.h"

#include "MathTestSupport.h"
#include "Runtime/Base/Math/FloatToHalfTables.h"
#include "Runtime/Base/Math/Geometry/HomogeneousPoint.h"
#include "Runtime/Base/Math/Matrix3x3f.h"
#include "Runtime/Base/Math/Rotations/Rotation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
Matrix4x4f Filled(float value)
{
    Matrix4x4f m;
    for (float& e : m.m_Data)
        e = value;
    return m;
}

// Works on a copy because *= overwrites its left operand. The result applies b to a point first,
// then a.
Matrix4x4f Product(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f r = a;
    r *= b;
    return r;
}

// Unequal scales and a rotation about all three axes make swapped factors visible. The determinant
// is 2 * 0.5 * 1.5 = 1.5, so it can be inverted. ComposersMatchTheirProducts repeats these
// constants as separate factors; change both together.
Matrix4x4f SampleTRS()
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(1.0f, -2.0f, 3.0f), QuaternionFromEuler(Vector3f(0.3f, 1.1f, -0.7f)),
             Vector3f(2.0f, 0.5f, 1.5f));
    return m;
}
} // namespace

TEST(Matrix4x4f, ProductAppliesRightOperandFirst)
{
    Matrix4x4f translate, scale;
    translate.SetTranslate(Vector3f(10.0f, 0.0f, 0.0f));
    scale.SetScale(Vector3f(2.0f, 2.0f, 2.0f));
    const Vector3f p(1.0f, 1.0f, 1.0f);
    // Scale first: 1 * 2 + 10 = 12 in x. With the operands swapped the translation comes first: (1
    // + 10) * 2 = 22.
    EXPECT_EQ(Product(translate, scale).MultiplyPoint3(p), Vector3f(12.0f, 2.0f, 2.0f));
    EXPECT_EQ(Product(scale, translate).MultiplyPoint3(p), Vector3f(22.0f, 2.0f, 2.0f));

    // Aliased operand: m *= m squares the matrix.
    Matrix4x4f m = SampleTRS();
    // Formed from two separate matrices, so the expected value does not itself depend on aliasing
    // working.
    const Matrix4x4f expected = Product(SampleTRS(), SampleTRS());
    m *= m;
    EXPECT_TRUE(MatricesApproximatelyEqual(m, expected, 0.0f));
}

TEST(Matrix4x4f, ComposersMatchTheirProducts)
{
    const Matrix4x4f base = SampleTRS();
    const Vector3f v(0.5f, -3.0f, 7.0f);
    Matrix4x4f factor;

    Matrix4x4f scaled = base;
    scaled.Scale(v);
    // Scale and Translate multiply on the right, so the new factor acts on a point before the
    // existing transform does.
    EXPECT_TRUE(MatricesApproximatelyEqual(scaled, Product(base, factor.SetScale(v)), 1e-5f));

    Matrix4x4f translated = base;
    translated.Translate(v);
    EXPECT_TRUE(
        MatricesApproximatelyEqual(translated, Product(base, factor.SetTranslate(v)), 1e-5f));

    // TRS = T * R * S.
    const Quaternionf q = QuaternionFromEuler(Vector3f(0.3f, 1.1f, -0.7f));
    Matrix4x4f t, r, s;
    t.SetTranslate(Vector3f(1.0f, -2.0f, 3.0f));
    // The zero translation leaves a pure rotation, the R factor of the product.
    r.SetTR(Vector3f(), q);
    s.SetScale(Vector3f(2.0f, 0.5f, 1.5f));
    EXPECT_TRUE(MatricesApproximatelyEqual(base, Product(Product(t, r), s), 1e-5f));

    // SetInverseTR undoes SetTR.
    Matrix4x4f tr, inverseTR;
    tr.SetTR(v, q);
    inverseTR.SetInverseTR(v, q);
    EXPECT_TRUE(Product(inverseTR, tr).IsIdentity(1e-5f));

    // The affine product equals the full one on affine input, and may alias.
    Matrix4x4f affine = base;
    MultiplyMatrices3x4(affine, tr, affine);
    EXPECT_TRUE(MatricesApproximatelyEqual(affine, Product(base, tr), 1e-5f));
}

TEST(Matrix4x4f, AxesSettersPlaceRowsAndColumns)
{
    const Vector3f a(1, 2, 3), b(4, 5, 6), c(7, 8, 9), p(10, 11, 12);
    // The -1 fill proves that the setters also write the zeros and the final 1, not just the axes.
    Matrix4x4f columns = Filled(-1.0f), rows = Filled(-1.0f), positioned = Filled(-1.0f);
    columns.SetColumnAxes(a, b, c);
    rows.SetRowAxes(a, b, c);
    positioned.SetPositionAndAxes(p, a, b, c);
    // Listed in memory order, column by column: axis a takes elements 0, 1, 2 as a column, but 0,
    // 4, 8 as a row.
    const float expectedColumns[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1};
    const float expectedRows[16] = {1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(columns[i], expectedColumns[i]) << i;
        EXPECT_EQ(rows[i], expectedRows[i]) << i;
        // Elements 12 to 14 hold the position (10, 11, 12), so i = 13 expects 10 + 1 = 11. The
        // remaining elements match the plain column layout.
        EXPECT_EQ(positioned[i], i >= 12 && i < 15 ? p.x + float(i - 12) : expectedColumns[i]);
    }
    Matrix4x4f transposed = columns;
    transposed.Transpose();
    EXPECT_TRUE(MatricesApproximatelyEqual(transposed, rows, 0.0f));
}

TEST(InvertMatrix4x4Full, SingularInputWritesZerosAndFails)
{
    Matrix4x4f zeroRow = SampleTRS();
    zeroRow.Get(2, 0) = zeroRow.Get(2, 1) = zeroRow.Get(2, 2) = zeroRow.Get(2, 3) = 0.0f;
    // No row is zero here; the matrix is singular only because two rows are equal, so the
    // inversion has to find that out while working.
    Matrix4x4f rankTwo = IdentityMatrix();
    rankTwo.Get(1, 1) = 0.0f;
    rankTwo.Get(1, 2) = 1.0f; // row 1 now equals row 2
    for (const Matrix4x4f& singular : {zeroRow, rankTwo, Matrix4x4f()})
    {
        Matrix4x4f out = Filled(7.0f);
        EXPECT_FALSE(InvertMatrix4x4Full(singular, out));
        EXPECT_TRUE(MatricesApproximatelyEqual(out, Matrix4x4f(), 0.0f));
    }
}

TEST(InvertMatrix4x4Full, PivotsAroundZerosAndMayWorkInPlace)
{
    // A permutation: column 0 of row 0 is zero, so the rows must be swapped.
    Matrix4x4f permutation;
    // Row r has its single 1 in column targets[r]. The inverse of a permutation is its transpose
    // and needs no rounding, hence the zero tolerance below.
    const int targets[4] = {2, 0, 3, 1};
    for (int row = 0; row < 4; ++row)
        permutation.Get(row, targets[row]) = 1.0f;
    Matrix4x4f inverse;
    ASSERT_TRUE(InvertMatrix4x4Full(permutation, inverse));
    Matrix4x4f transposed = permutation;
    transposed.Transpose();
    EXPECT_TRUE(MatricesApproximatelyEqual(inverse, transposed, 0.0f));

    Matrix4x4f m = SampleTRS();
    // Makes the bottom row (0.25, 0, 0, 1), which an inverse that assumes an affine matrix would
    // get wrong.
    m.Get(3, 0) = 0.25f; // not affine
    Matrix4x4f separate;
    ASSERT_TRUE(InvertMatrix4x4Full(m, separate));
    EXPECT_TRUE(Product(m, separate).IsIdentity(1e-5f));
    Matrix4x4f inPlace = m;
    ASSERT_TRUE(InvertMatrix4x4Full(inPlace, inPlace));
    EXPECT_TRUE(MatricesApproximatelyEqual(inPlace, separate, 0.0f));
}

TEST(InvertMatrix3x4, DeterminantThresholdAndAffineInverse)
{
    // With the other scales at 1, scaleX is the determinant. 1e-9 is accepted and 1e-13 refused,
    // so the cutoff lies between them, and -3 shows that it applies to the magnitude, not the
    // sign.
    struct Case
    {
        float scaleX;
        bool invertible;
    } cases[] = {{1e-9f, true}, {1e-13f, false}, {0.0f, false}, {-3.0f, true}};
    for (const Case& c : cases)
    {
        Matrix4x4f m;
        m.SetScale(Vector3f(c.scaleX, 1.0f, 1.0f));
        Matrix4x4f out = Filled(7.0f);
        EXPECT_EQ(InvertMatrix3x4(m, out), c.invertible) << c.scaleX;
        if (!c.invertible)
            EXPECT_TRUE(MatricesApproximatelyEqual(out, Matrix4x4f(), 0.0f));
        else
            EXPECT_FLOAT_EQ(out.Get(0, 0), 1.0f / c.scaleX);
    }

    // Row 3 of the input is ignored; the output is affine.
    Matrix4x4f m = SampleTRS();
    // The 5 is present only while the inverse is computed. With it reset to 0, the product below
    // is the identity only if the inversion ignored it.
    m.Get(3, 0) = 5.0f;
    Matrix4x4f inverse;
    ASSERT_TRUE(InvertMatrix3x4(m, inverse));
    m.Get(3, 0) = 0.0f;
    EXPECT_TRUE(Product(inverse, m).IsIdentity(1e-5f));
    // Inverting in place a second time must lead back to the original matrix.
    EXPECT_TRUE(InvertMatrix3x4(inverse, inverse));
    EXPECT_TRUE(MatricesApproximatelyEqual(inverse, m, 1e-5f));
}

TEST(Matrix4x4f, DeterminantIsFormedInDouble)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(5, 6, 7), QuaternionFromEuler(Vector3f(0.4f, 0.2f, 0.9f)),
             Vector3f(2.0f, 3.0f, 4.0f));
    // The determinant is the product of the scales, 2 * 3 * 4 = 24; rotation contributes a factor
    // of 1 and translation nothing.
    EXPECT_NEAR(m.GetDeterminant(), 24.0, 1e-4);
    // Mirroring one axis flips the sign, so the determinant also tells handedness.
    m.Scale(Vector3f(-1.0f, 1.0f, 1.0f));
    EXPECT_NEAR(m.GetDeterminant(), -24.0, 1e-4);

    // (2^24 - 1)^2 needs 48 significant bits: a float product would round it.
    Matrix4x4f big = IdentityMatrix();
    // 16777215 is the largest 24-bit integer and exact in float. Its square fits the 53 bits of a
    // double, which is why equality is demanded instead of a tolerance.
    big.Get(0, 0) = 16777215.0f;
    big.Get(1, 1) = 16777215.0f;
    EXPECT_EQ(big.GetDeterminant(), 16777215.0 * 16777215.0);
}

TEST(Matrix4x4f, IdentityAndEqualityTolerances)
{
    Matrix4x4f m = IdentityMatrix();
    // The bound is inclusive: a deviation equal to the tolerance still passes, and 1.1e-5 does
    // not.
    m.Get(0, 1) = 1e-5f;
    EXPECT_TRUE(m.IsIdentity(1e-5f));
    m.Get(0, 1) = 1.1e-5f;
    EXPECT_FALSE(m.IsIdentity(1e-5f));
    // A check that rejected only differences greater than the tolerance would let NaN through,
    // since comparisons with NaN are false.
    m.Get(0, 1) = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(m.IsIdentity(1e-5f));

    Matrix4x4f a = SampleTRS(), b = SampleTRS();
    // Element 7 is row 3, column 1, which is 0 in an affine matrix. The two tolerances bracket the
    // difference of 0.001 and show that the bottom row is compared as well.
    b[7] += 0.001f;
    EXPECT_TRUE(MatricesApproximatelyEqual(a, b, 0.0011f));
    EXPECT_FALSE(MatricesApproximatelyEqual(a, b, 0.0009f));
    // The X axis is column 0; rotation keeps its length, so the x scale of 2 remains.
    EXPECT_FLOAT_EQ(SampleTRS().GetAxisXLength(), 2.0f);
}

TEST(Matrix4x4f, ScaleClassification)
{
    // Within the tolerance of 1e-4, a scale of 1.00005 still counts as unit. Signs are ignored, so
    // (-2, 2, 2) is uniform although it mirrors. A zero scale is classed as non-uniform even when
    // all three axes are equal.
    struct Case
    {
        Vector3f scale;
        int expected;
    } cases[] = {
        {Vector3f(1.00005f, 1.00005f, 1.00005f), kMatrixScaleUnit},
        {Vector3f(1.0f, 0.99995f, 1.0f), kMatrixScaleUnit},
        {Vector3f(2.0f, 2.0f, 2.0f), kMatrixScaleUniform},
        {Vector3f(-2.0f, 2.0f, 2.0f), kMatrixScaleUniform},
        {Vector3f(1.0f, 2.0f, 1.0f), kMatrixScaleNonUniform},
        {Vector3f(0.0f, 1.0f, 1.0f), kMatrixScaleNonUniform},
        {Vector3f(0.0f, 0.0f, 0.0f), kMatrixScaleNonUniform},
    };
    for (const Case& c : cases)
    {
        Matrix4x4f m;
        // The rotation spreads each scale over several elements, so reading the diagonal would not
        // be enough to classify the matrix.
        m.SetTRS(Vector3f(3, 4, 5), QuaternionFromEuler(Vector3f(0.5f, 0.25f, 1.0f)), c.scale);
        EXPECT_EQ(ClassifyMatrixScale(m, 1e-4f), c.expected)
            << c.scale.x << " " << c.scale.y << " " << c.scale.z;
    }
}

TEST(Matrix4x4f, ProjectionBuilders)
{
    // The frustum takes top before bottom; this one is the symmetric 90 degree perspective.
    Matrix4x4f frustum, cotan, perspective;
    // At near distance 1, a half height of 1 means a half angle of 45 degrees, whose cotangent is
    // 1, so all three builders must agree.
    frustum.SetFrustum(-1.0f, 1.0f, 1.0f, -1.0f, 1.0f, 100.0f);
    cotan.SetPerspectiveCotan(1.0f, 1.0f, 100.0f);
    perspective.SetPerspective(90.0f, 1.0f, 1.0f, 100.0f);
    EXPECT_TRUE(MatricesApproximatelyEqual(frustum, cotan, 1e-6f));
    EXPECT_TRUE(MatricesApproximatelyEqual(perspective, cotan, 1e-6f));
    // Element 5 is 2 * near / (top - bottom) = 2 / 2 = 1. The -1 in element 11 and 0 in element 15
    // make w equal to -z, the distance in front of the viewer.
    EXPECT_EQ(frustum[5], 1.0f);
    EXPECT_EQ(frustum[11], -1.0f);
    EXPECT_EQ(frustum[15], 0.0f);

    // The near plane maps to depth -1 and the far plane to +1.
    auto clipDepth = [](const Matrix4x4f& m, float viewZ)
    {
        // For a point on the view axis x and y are 0, so only elements 10, 14, 11 and 15
        // contribute to depth and w.
        const float z = m[10] * viewZ + m[14];
        const float w = m[11] * viewZ + m[15];
        return z / w;
    };
    perspective.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
    // The viewer looks down negative z, so the near plane at distance 0.3 is at z = -0.3.
    EXPECT_NEAR(clipDepth(perspective, -0.3f), -1.0f, 1e-5f);
    EXPECT_NEAR(clipDepth(perspective, -1000.0f), 1.0f, 1e-5f);
    // Aspect affects only the horizontal scale: x is the vertical scale divided by 1.5.
    EXPECT_NEAR(perspective[0] * 1.5f, perspective[5], 1e-6f);

    Matrix4x4f ortho;
    ortho.SetOrtho(-2.0f, 6.0f, -1.0f, 3.0f, 0.5f, 10.5f);
    // Opposite corners of the box must land on opposite corners of the clip cube. In x the scale
    // is 2 / 8 = 0.25 and the offset -0.5, so -2 gives -1 and 6 gives 1.
    EXPECT_VEC3_NEAR(ortho.MultiplyPoint3(Vector3f(-2.0f, -1.0f, -0.5f)), Vector3f(-1, -1, -1),
                     1e-6f);
    EXPECT_VEC3_NEAR(ortho.MultiplyPoint3(Vector3f(6.0f, 3.0f, -10.5f)), Vector3f(1, 1, 1), 1e-6f);
    EXPECT_EQ(ortho[15], 1.0f);

    // Degenerate input is not validated: it yields infinities.
    Matrix4x4f degenerate;
    // Left equals right, so the x scale divides by a width of zero.
    degenerate.SetOrtho(1.0f, 1.0f, -1.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_TRUE(std::isinf(degenerate[0]));
}

TEST(PerspectiveMultiplyPoint3, DividesByWAndRefusesAWTooSmallToDivideBy)
{
    // Row 3 = (0, 0, 1, 0): w is the point's z.
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(3, 2) = 1.0f;
    m.Get(3, 3) = 0.0f;
    Vector3f out(9, 9, 9);
    // w is 2 here, so (2, 4, 2) becomes (1, 2, 1).
    EXPECT_TRUE(PerspectiveMultiplyPoint3(m, Vector3f(2, 4, 2), out));
    EXPECT_EQ(out, Vector3f(1, 2, 1));
    // Both signs of a tiny w are refused, and the output is zeroed, not left at its old value of
    // 9. The accepted 2e-7 further down puts the cutoff between 1e-7 and 2e-7.
    for (float z : {0.0f, 1e-7f, -1e-7f})
    {
        out = Vector3f(9, 9, 9);
        EXPECT_FALSE(PerspectiveMultiplyPoint3(m, Vector3f(2, 4, z), out)) << z;
        EXPECT_EQ(out, Vector3f(0, 0, 0)) << z;
    }
    EXPECT_TRUE(PerspectiveMultiplyPoint3(m, Vector3f(2, 4, 2e-7f), out));
}

TEST(Matrix4x4f, BatchTransformsFollowByteStrides)
{
    // An interleaved stream: position, normal, then a 4-byte tag per vertex.
    struct Vertex
    {
        Vector3f position;
        Vector3f normal;
        // Directly follows the normal, so a kernel that stored four floats instead of three would
        // corrupt it.
        std::uint32_t tag;
    };
    Vertex vertices[5];
    for (int i = 0; i < 5; ++i)
        vertices[i] = {Vector3f(float(i), 1.0f, -2.0f), Vector3f(0.0f, float(i), 1.0f),
                       0xABCD0000u + std::uint32_t(i)};
    const Matrix4x4f m = SampleTRS();

    Vector3f points[5];
    // Strides count bytes while the last argument counts elements. Source and destination strides
    // differ here: interleaved vertices in, tightly packed points out.
    TransformPointsStrided(m, &vertices[0].position, sizeof(Vertex), points, sizeof(Vector3f), 5);
    // In place, over the normals of the same stream.
    TransformDirectionsStrided(m, &vertices[0].normal, sizeof(Vertex), &vertices[0].normal,
                               sizeof(Vertex), 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(points[i], m.MultiplyPoint3(vertices[i].position));
        // The normals were overwritten in place, so the expected value is computed from the
        // original input again.
        EXPECT_EQ(vertices[i].normal, m.MultiplyVector3(Vector3f(0.0f, float(i), 1.0f)));
        EXPECT_EQ(vertices[i].tag, 0xABCD0000u + std::uint32_t(i));
    }

    Vector3f directions[2] = {Vector3f(1, 0, 0), Vector3f(0, 0, 1)};
    Vector3f out[2];
    TransformDirections(m, directions, out, 2);
    // Transforming a unit axis picks out a matrix column, x giving column 0 and z column 2. The
    // translation must not appear, since these are directions.
    EXPECT_EQ(out[0], Vector3f(m[0], m[1], m[2]));
    EXPECT_EQ(out[1], Vector3f(m[8], m[9], m[10]));
}

TEST(Matrix3x3f, InverseAndNormalMatrix)
{
    const Matrix3x3f rotation =
        RotationMatrix3x3FromQuaternion(QuaternionFromEuler(Vector3f(1, 2, 3)));
    Matrix3x3f m = rotation;
    m.Scale(Vector3f(2.0f, 4.0f, 8.0f)); // R * S
    ASSERT_TRUE(m.InvertTranspose());
    // (R S)^-T = R S^-1 for a rotation R.
    Matrix3x3f expected = rotation;
    expected.Scale(Vector3f(0.5f, 0.25f, 0.125f));
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(m[i], expected[i], 1e-5f) << i;

    // Row 1 is twice row 0, so the determinant is 0; as with the 4x4 inverse, failure leaves zeros
    // in the matrix.
    Matrix3x3f singular = Matrix3FromRows(1, 2, 3, 2, 4, 6, 0, 1, 1);
    EXPECT_FALSE(singular.Invert());
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(singular[i], 0.0f);

    Matrix4x4f wide;
    wide.FromMatrix3x3(rotation);
    // Translating on the right changes only column 3, so the upper 3x3 part must still equal the
    // rotation exactly.
    wide.Translate(Vector3f(1, 2, 3));
    const Matrix3x3f upper(wide);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(upper[i], rotation[i]);
    EXPECT_EQ(wide[15], 1.0f);
    EXPECT_EQ(wide[3], 0.0f);
}

namespace
{
std::uint16_t ToHalf(FloatToHalfTables& tables, float value)
{
    std::uint16_t half = 0;
    FloatToHalf(tables, &value, &half);
    return half;
}
} // namespace

TEST(FloatToHalfTables, TablesTruncateFlushAndKeepNaN)
{
    FloatToHalfTables tables{};
    BuildFloatToHalfTables(tables);
    EXPECT_EQ(tables.m_Ready, 1);
    // Entry 112 stands for float exponent 112 - 127 = -15, below the smallest normal half. 0x0200
    // is 512 steps of 2^-24, which is 2^-15, and the mantissa is shifted one place further than
    // the usual 13.
    EXPECT_EQ(tables.m_Base[112], 0x0200);
    EXPECT_EQ(tables.m_Shift[112], 14);
    // Exponent 143 - 127 = 16 is beyond the half range: the base is infinity, and a shift of 24
    // discards all 23 mantissa bits.
    EXPECT_EQ(tables.m_Base[143], 0x7C00);
    EXPECT_EQ(tables.m_Shift[143], 24);
    // Infinity and NaN share this entry. The shift of 13 keeps the top ten mantissa bits, so a
    // quiet NaN does not turn into infinity.
    EXPECT_EQ(tables.m_Base[255], 0x7C00);
    EXPECT_EQ(tables.m_Shift[255], 13);

    // 65520 would round up to infinity under round-to-nearest, but truncation keeps 65504.
    // 0x1.0038p0 lies 7/8 of a step above 1 and still drops to 0x3C00. 1e-8 is below 2^-24, the
    // smallest half, and becomes 0, while -0 keeps its sign bit.
    struct Case
    {
        float value;
        std::uint16_t half;
    } cases[] = {
        {1.0f, 0x3C00},        {-2.0f, 0xC000},
        {65504.0f, 0x7BFF},    {65520.0f, 0x7BFF},
        {1e6f, 0x7C00},        {1e-8f, 0x0000},
        {-0.0f, 0x8000},       {0x1p-24f, 0x0001},
        {0x1p-15f, 0x0200},    {0x1.004p0f, 0x3C01},
        {0x1.0038p0f, 0x3C00}, {std::numeric_limits<float>::infinity(), 0x7C00},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToHalf(tables, c.value), c.half) << c.value;
    // Only the NaN class is checked, exponent bits all set and mantissa nonzero; the exact payload
    // is left open.
    const std::uint16_t nan = ToHalf(tables, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(nan & 0x7C00, 0x7C00);
    EXPECT_NE(nan & 0x03FF, 0);
}

// The converter builds its own tables on first use; the shared one gives the
// same truncated results.
TEST(FloatToHalf, BuildsTablesOnFirstUseAndTruncates)
{
    // Empty initialisation leaves m_Ready at 0, so the first conversion has to build the tables.
    FloatToHalfTables converter{};
    const float values[] = {1.0f, 65520.0f, 1e-8f, -2.0f, 0x1.0038p0f};
    const std::uint16_t halves[] = {0x3C00, 0x7BFF, 0x0000, 0xC000, 0x3C00};
    for (int i = 0; i < 5; ++i)
    {
        // Preset to a value none of the cases expects, so even the 0 result for 1e-8 proves that a
        // write took place.
        std::uint16_t half = 0xFFFF;
        FloatToHalf(converter, &values[i], &half);
        EXPECT_EQ(half, halves[i]) << values[i];
        EXPECT_EQ(FloatToHalf(values[i]), halves[i]) << values[i];
    }
    EXPECT_EQ(converter.m_Ready, 1);
}

namespace
{
// u * u = 1 + 2^-11 + 2^-24 exactly; rounded to float it is 1 + 2^-11 (a tie
// to even), so u * u - (1 + 2^-11) is 2^-24 when fused and 0 when not.
constexpr float kU = 1.0f + 0x1p-12f;
constexpr float kRoundedSquare = 1.0f + 0x1p-11f;
} // namespace

TEST(MulMatrix4x4, FusesTheLastThreeStepsAndMatchesTheOperator)
{
    // Element (0, 0) = a00 * b00 + a01 * b10 + a02 * b20 + a03 * b30.
    Matrix4x4f a, b;
    // First step a plain product: round(u * u) - (1 + 2^-11) = 0.
    a.Get(0, 0) = kU;
    b.Get(0, 0) = kU;
    a.Get(0, 1) = -kRoundedSquare;
    b.Get(1, 0) = 1.0f;
    // Column 1 of the result: -(1 + 2^-11) from the second step, then the
    // third step fused gives 2^-24.
    b.Get(1, 1) = 1.0f;
    // For element (0, 1), a00 * b01 is 0, the next step gives -(1 + 2^-11), and adding u * u
    // unrounded leaves 2^-24. b20 stays 0, so element (0, 0) is not disturbed.
    a.Get(0, 2) = kU;
    b.Get(2, 1) = kU;
    Matrix4x4f out;
    MulMatrix4x4(a, b, out);
    EXPECT_EQ(out.Get(0, 0), 0.0f);
    // Rounding this product before the addition would give 0, so the result shows that the step is
    // fused.
    EXPECT_EQ(out.Get(0, 1), 0x1p-24f);

    Matrix4x4f viaOperator = a;
    viaOperator *= b;
    // Compares bits, so the operator must use the same order and the same fused steps; a merely
    // close result fails.
    EXPECT_EQ(std::memcmp(viaOperator.m_Data, out.m_Data, sizeof(out.m_Data)), 0);
}

TEST(MulMatrix4x4, OutputMayAliasEitherOperand)
{
    const Matrix4x4f a = SampleTRS();
    Matrix4x4f b;
    // A perspective matrix has a bottom row other than (0, 0, 0, 1), so shortcuts for affine input
    // would be noticed.
    b.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
    Matrix4x4f expected;
    MulMatrix4x4(a, b, expected);

    Matrix4x4f intoA = a;
    MulMatrix4x4(intoA, b, intoA);
    Matrix4x4f intoB = b;
    MulMatrix4x4(a, intoB, intoB);
    Matrix4x4f square = a, squareExpected;
    MulMatrix4x4(a, a, squareExpected);
    MulMatrix4x4(square, square, square);
    EXPECT_EQ(std::memcmp(intoA.m_Data, expected.m_Data, 64), 0);
    EXPECT_EQ(std::memcmp(intoB.m_Data, expected.m_Data, 64), 0);
    EXPECT_EQ(std::memcmp(square.m_Data, squareExpected.m_Data, 64), 0);
}

TEST(MulMatrixArrayTriple4x4, FormsBaseTimesAFirstAndMayWriteIntoA)
{
    Matrix4x4f base = SampleTRS();
    Matrix4x4f as[3], bs[3], expected[3];
    for (int i = 0; i < 3; ++i)
    {
        as[i].SetTRS(Vector3f(float(i), 1.0f, -2.0f), QuaternionFromEuler(Vector3f(0.1f * i, 0.4f, 0.2f)),
                     Vector3f(1.0f, 1.0f + i, 0.5f));
        bs[i].SetTranslate(Vector3f(0.25f, -1.0f * i, 3.0f));
        Matrix4x4f left;
        MulMatrix4x4(base, as[i], left);
        // Float products are not associative, so the bitwise check below holds only if base * a is
        // formed before b is applied.
        MulMatrix4x4(left, bs[i], expected[i]);
    }
    // The output array is also the input a, so each element must be read fully before it is
    // replaced. The expected values had to be computed before this call.
    MulMatrixArrayTriple4x4(base, as, bs, as, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::memcmp(as[i].m_Data, expected[i].m_Data, 64), 0) << i;
    // A count of 0 touches nothing.
    MulMatrixArrayTriple4x4(base, nullptr, nullptr, nullptr, 0);
}

TEST(MatrixKernels, CopyAndTransposeInPlace)
{
    const Matrix4x4f source = SampleTRS();
    Matrix4x4f copy;
    CopyMatrix4x4(source, copy);
    EXPECT_EQ(std::memcmp(copy.m_Data, source.m_Data, 64), 0);
    // In place, each mirrored pair has to be read before either element is overwritten, or one of
    // the two values is lost.
    TransposeMatrix4x4(copy, copy);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(copy.Get(row, column), source.Get(column, row));
}
