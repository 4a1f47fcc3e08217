// The script-side arithmetic of Quaternion, Matrix4x4, Bounds, Ray and
// Plane: products, the matrix indexers, equality and hashes, box corners and
// plane rays. The members that call bindings are checked with the bindings.
#include "Scripts/OrvixEngine/Bounds.h"
#include "Scripts/OrvixEngine/Matrix4x4.h"
#include "Scripts/OrvixEngine/Plane.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Ray.h"

#include "ScriptMathTestSupport.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace
{
using OrvixEngine::Bounds;
using OrvixEngine::Matrix4x4;
using OrvixEngine::Plane;
using OrvixEngine::Quaternion;
using OrvixEngine::Ray;
using OrvixEngine::Vector3;
using OrvixEngine::Vector4;

// Elements 0..15 hold 1..16, so each storage index is visible in the value.
Matrix4x4 CountingMatrix()
{
    Matrix4x4::Elements elements;
    for (int i = 0; i < 16; ++i)
        elements[static_cast<std::size_t>(i)] = static_cast<float>(i + 1);
    // Storage runs down the columns, so column 0 holds 1 to 4 and column 1 holds 5 to 8. That
    // makes e10 equal 2 but e01 equal 5, so a test that mixed up rows and columns would read a
    // wrong number.
    return Matrix4x4::FromElements(elements);
}

TEST(Quaternion, ProductsAndRotationFollowTheHamiltonConvention)
{
    const Quaternion q{0.1f, -0.7f, 0.3f, 0.6f};
    const Quaternion product = Quaternion::get_identity() * q;
    // Exact comparison works here because multiplying by the identity uses only factors of 1 and
    // 0, so nothing is rounded.
    EXPECT_TRUE(product.x == q.x && product.y == q.y && product.z == q.z && product.w == q.w);
    // i * j = k: rhs applies first.
    const Quaternion ij = Quaternion{1.0f, 0.0f, 0.0f, 0.0f} * Quaternion{0.0f, 1.0f, 0.0f, 0.0f};
    EXPECT_TRUE(ij.x == 0.0f && ij.y == 0.0f && ij.z == 1.0f && ij.w == 0.0f);
    // A quarter turn about y (sin 45, cos 45) takes x to -z.
    const float h = std::sqrt(0.5f);
    // The square of h is not exactly 0.5 in single precision, so the turned vector needs a
    // tolerance, while the identity rotation below must match bit for bit.
    EXPECT_VECTOR3_NEAR(Q4(0.0f, h, 0.0f, h) * V3(1.0f, 0.0f, 0.0f), 0.0f, 0.0f, -1.0f, 1e-6f);
    EXPECT_VECTOR3_BITS(Quaternion::get_identity() * V3(1.5f, -2.0f, 3.0f), 1.5f, -2.0f, 3.0f);
}

// The other quaternion differs from unit only in w, so the dot equals that w and each literal
// tests the threshold directly.
TEST(Quaternion, NotEqualsComparesTheDotWithOneMillionth)
{
    // Dot exactly 0.999999 (single precision) is still unequal.
    const Quaternion unit{0.0f, 0.0f, 0.0f, 1.0f};
    EXPECT_TRUE(Quaternion::NotEquals(unit, Quaternion{0.0f, 0.0f, 0.0f, 0.999999f}));
    // A dot of 0.9999995 lies above the threshold, so the two count as equal although their w
    // components differ.
    EXPECT_FALSE(Quaternion::NotEquals(unit, Quaternion{0.0f, 0.0f, 0.0f, 0.9999995f}));
    // q and -q are the same rotation, yet unequal.
    const Quaternion q{0.5f, 0.5f, 0.5f, 0.5f};
    // The dot is 4 * -0.25 = -1, far below the threshold; no absolute value is taken.
    EXPECT_TRUE(q != Q4(-0.5f, -0.5f, -0.5f, -0.5f));
    EXPECT_FALSE(q != q);
}

TEST(Quaternion, HashEqualsAndText)
{
    Quaternion q{1.0f, 2.0f, 3.0f, -4.0f};
    // The hash must agree with that of a Vector4 holding the same four numbers, so neither type
    // can change its mixing alone.
    EXPECT_EQ(q.GetHashCode_Impl(), V4(1.0f, 2.0f, 3.0f, -4.0f).GetHashCode_Impl());
    EXPECT_TRUE(q.Equals_Impl(ScriptBoxValue(q)));
    // Equality looks at the type in the box first: a Vector4 with identical components is still
    // not equal.
    EXPECT_FALSE(q.Equals_Impl(ScriptBoxValue(Vector4{1.0f, 2.0f, 3.0f, -4.0f})));
    EXPECT_EQ(Text(ScriptToString(q)), "(1, 2, 3, -4)");
    EXPECT_EQ(Text(q.ToString(ScriptStringNew("F1"))), "(1.0, 2.0, 3.0, -4.0)");
}

// The index is row + 4 * column, and only that sum is checked against 0 to 15. A row or column
// outside 0 to 3 is therefore accepted when the sum stays in range, for example row -1, column 1
// gives 3.
TEST(Matrix4x4, IndexersUseColumnMajorStorageAndCheckOnlyTheCombinedIndex)
{
    Matrix4x4 m = CountingMatrix();
    EXPECT_EQ(m.get_Item(1, 2), 10.0f) << "row 1, column 2 is index 9 (e12)";
    EXPECT_EQ(m.e12, 10.0f);
    EXPECT_EQ(m.get_Item(4, 0), 5.0f) << "row 4, column 0 reaches index 4 (e01)";
    EXPECT_EQ(m.get_Item(-1, 1), 4.0f) << "index 3";
    for (const std::int32_t index : {16, -1, 100})
    {
        EXPECT_EQ(RaisedClass([&] { m.get_Item(index); }), "System.IndexOutOfRangeException");
        EXPECT_EQ(RaisedClass([&] { m.set_Item(index, 0.0f); }), "System.IndexOutOfRangeException");
    }
    // Here 0 + 4 * 4 = 16 is one past the end. GetColumn(4) starts at the same index and raises
    // the same exception.
    EXPECT_EQ(RaisedClass([&] { m.get_Item(0, 4); }), "System.IndexOutOfRangeException");
    EXPECT_EQ(RaisedClass([&] { m.GetColumn(4); }), "System.IndexOutOfRangeException");

    // Row 3, column 2 is index 11, which is the field e32.
    m.set_Item(3, 2, -1.0f);
    EXPECT_EQ(m.e32, -1.0f);
    const Vector4 column = m.GetColumn(1);
    EXPECT_TRUE(column.x == 5.0f && column.y == 6.0f && column.z == 7.0f && column.w == 8.0f);
    // A row is gathered with a stride of four: indices 1, 5, 9 and 13 hold 2, 6, 10 and 14.
    const Vector4 row = m.GetRow(1);
    EXPECT_TRUE(row.x == 2.0f && row.y == 6.0f && row.z == 10.0f && row.w == 14.0f);
    m.SetRow(0, Vector4{-1.0f, -2.0f, -3.0f, -4.0f});
    EXPECT_TRUE(m.e00 == -1.0f && m.e01 == -2.0f && m.e02 == -3.0f && m.e03 == -4.0f);
    // Column 3 shares e03 with the row written just before, so the row has to be checked before
    // this call replaces its -4 with 7.
    m.SetColumn(3, Vector4{7.0f, 7.0f, 7.0f, 7.0f});
    EXPECT_TRUE(m.e03 == 7.0f && m.e13 == 7.0f && m.e23 == 7.0f && m.e33 == 7.0f);
}

TEST(Matrix4x4, ProductsAndPointTransforms)
{
    const Matrix4x4 a = CountingMatrix();
    const Matrix4x4 identity = Matrix4x4::get_identity();
    const Matrix4x4::Elements same = (a * identity).GetElements();
    const Matrix4x4::Elements original = a.GetElements();
    // Small whole numbers times 1 or 0 are exact, so all sixteen elements can be compared without
    // a tolerance.
    EXPECT_EQ(same, original);
    // (a * a) row 0, column 0: a00 a00 + a01 a10 + a02 a20 + a03 a30.
    EXPECT_EQ((a * a).e00, 1.0f * 1.0f + 5.0f * 2.0f + 9.0f * 3.0f + 13.0f * 4.0f);
    // With x and w set to 1 the result is column 0 plus column 3: 1 + 13, 2 + 14, 3 + 15 and 4 +
    // 16.
    const Vector4 v = a * Vector4{1.0f, 0.0f, 0.0f, 1.0f};
    EXPECT_TRUE(v.x == 14.0f && v.y == 16.0f && v.z == 18.0f && v.w == 20.0f);

    // A projection whose last row is (0, 0, -1, 0): MultiplyPoint divides by
    // -z, MultiplyPoint3x4 ignores that row.
    Matrix4x4 projection = Matrix4x4::get_identity();
    projection.e32 = -1.0f;
    projection.e33 = 0.0f;
    // For z = -2 the last row gives w = 2, so (2, 4, -2) is divided to (1, 2, -1).
    EXPECT_VECTOR3_BITS(projection.MultiplyPoint(V3(2.0f, 4.0f, -2.0f)), 1.0f, 2.0f, -1.0f);
    EXPECT_VECTOR3_BITS(projection.MultiplyPoint3x4(V3(2.0f, 4.0f, -2.0f)), 2.0f, 4.0f, -2.0f);

    Matrix4x4 moved = Matrix4x4::Scale(V3(2.0f, 3.0f, 4.0f));
    EXPECT_TRUE(moved.e00 == 2.0f && moved.e11 == 3.0f && moved.e22 == 4.0f && moved.e33 == 1.0f);
    // The translation sits in column 3. A point picks it up, 2 * 1 + 10 = 12, while MultiplyVector
    // leaves it out and gives 2.
    moved.e03 = 10.0f;
    EXPECT_VECTOR3_BITS(moved.MultiplyPoint3x4(V3(1.0f, 1.0f, 1.0f)), 12.0f, 3.0f, 4.0f);
    EXPECT_VECTOR3_BITS(moved.MultiplyVector(V3(1.0f, 1.0f, 1.0f)), 2.0f, 3.0f, 4.0f);
    EXPECT_EQ(Matrix4x4::get_zero().GetElements(), Matrix4x4::Elements{});
}

TEST(Matrix4x4, EqualityByColumnsHashAndText)
{
    const Matrix4x4 a = CountingMatrix();
    Matrix4x4 b = a;
    // The literal rounds to the next float above 16, about 0.0000019 away. The operator tolerates
    // that step, but Equals_Impl compares exactly and sees a difference.
    b.e33 = 16.000001f;
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(Matrix4x4(a).Equals_Impl(ScriptBoxValue(b)));
    b.e33 = 16.01f;
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(Matrix4x4(a).Equals_Impl(ScriptBoxValue(a)));

    Matrix4x4 m = a;
    Vector4 columns[4] = {m.GetColumn(0), m.GetColumn(1), m.GetColumn(2), m.GetColumn(3)};
    // Each column's hash is shifted differently before the XOR, so swapping columns generally
    // changes the result. This order and these shifts are what the test fixes.
    EXPECT_EQ(m.GetHashCode_Impl(),
              columns[0].GetHashCode_Impl() ^ (columns[1].GetHashCode_Impl() << 2) ^
                  (columns[2].GetHashCode_Impl() >> 2) ^ (columns[3].GetHashCode_Impl() >> 1));
    // Text runs row by row although storage runs by column, with tabs between elements and a
    // newline after every row, the last included.
    EXPECT_EQ(Text(ScriptToString(m)), "1\t5\t9\t13\n2\t6\t10\t14\n3\t7\t11\t15\n4\t8\t12\t16\n");
    EXPECT_EQ(Text(m.ToString(ScriptStringNew("F1"))).substr(0, 17), "1.0\t5.0\t9.0\t13.0\n");
}

TEST(Bounds, CornersEncapsulateAndTouchingBoxesIntersect)
{
    Bounds box;
    // Ctor takes the centre and the full size, but the box keeps half the size as its extents.
    box.Ctor(V3(0.0f, 0.0f, 0.0f), V3(2.0f, 2.0f, 2.0f));
    EXPECT_VECTOR3_BITS(box.get_extents(), 1.0f, 1.0f, 1.0f);
    // Growing to x = 3 leaves the minimum at -1, so the centre moves to (-1 + 3) / 2 = 1.
    box.Encapsulate(V3(3.0f, 0.0f, 0.0f));
    EXPECT_VECTOR3_BITS(box.get_min(), -1.0f, -1.0f, -1.0f);
    EXPECT_VECTOR3_BITS(box.get_max(), 3.0f, 1.0f, 1.0f);
    EXPECT_VECTOR3_BITS(box.get_center(), 1.0f, 0.0f, 0.0f);

    Bounds other;
    // Centre 5 with size 4 spans x from 3 to 7, so it shares just one face with the first box.
    other.Ctor(V3(5.0f, 0.0f, 0.0f), V3(4.0f, 1.0f, 1.0f));
    EXPECT_TRUE(box.Intersects(other)) << "the faces at x = 3 touch";
    // Moving the centre keeps the extents, so the box now starts at 3.001 and a gap opens.
    other.set_center(V3(5.001f, 0.0f, 0.0f));
    EXPECT_FALSE(box.Intersects(other));

    box.Encapsulate(other);
    // The maximum is rebuilt from a rounded centre and extent, hence the tolerance.
    EXPECT_NEAR(box.get_max().x, 7.001f, 1e-5f);

    Bounds grown;
    grown.Ctor(V3(1.0f, 1.0f, 1.0f), V3(2.0f, 2.0f, 2.0f));
    // The box spans 0 to 2 on each axis. Setting the minimum keeps the maximum, so both centre and
    // extents change; the x extent becomes 1.5.
    grown.set_min(V3(-1.0f, 0.0f, 0.0f));
    EXPECT_VECTOR3_BITS(grown.get_min(), -1.0f, 0.0f, 0.0f);
    EXPECT_VECTOR3_BITS(grown.get_max(), 2.0f, 2.0f, 2.0f);
    // Expand adds its amount to the size, so each extent grows by half of it: 1.5 + 1 = 2.5 on x.
    // The vector form below does this per axis.
    grown.Expand(2.0f);
    EXPECT_VECTOR3_BITS(grown.get_extents(), 2.5f, 2.0f, 2.0f);
    grown.Expand(V3(0.0f, 2.0f, 0.0f));
    EXPECT_VECTOR3_BITS(grown.get_size(), 5.0f, 6.0f, 4.0f);
    grown.set_size(V3(4.0f, 4.0f, 4.0f));
    EXPECT_VECTOR3_BITS(grown.get_extents(), 2.0f, 2.0f, 2.0f);

    Bounds copy = box;
    EXPECT_TRUE(Bounds::Equality(box, copy));
    EXPECT_TRUE(box.Equals_Impl(ScriptBoxValue(copy)));
    EXPECT_EQ(box.GetHashCode_Impl(),
              box.m_Center.GetHashCode_Impl() ^ (box.m_Extent.GetHashCode_Impl() << 2));
    Bounds text;
    text.Ctor(V3(1.0f, 2.0f, 3.0f), V3(2.0f, 2.0f, 2.0f));
    // The text prints the extents, so a size of 2 shows as 1.
    EXPECT_EQ(Text(ScriptToString(text)), "Center (1, 2, 3), extents (1, 1, 1)");
    EXPECT_EQ(Text(text.ToString(ScriptStringNew("F1"))),
              "Center (1.0, 2.0, 3.0), extents (1.0, 1.0, 1.0)");
}

TEST(Ray, DirectionIsKeptNormalizedAndZeroStaysZero)
{
    Ray ray;
    ray.Ctor(V3(1.0f, 2.0f, 3.0f), V3(0.0f, 0.0f, 5.0f));
    EXPECT_VECTOR3_BITS(ray.get_direction(), 0.0f, 0.0f, 1.0f);
    EXPECT_VECTOR3_BITS(ray.GetPoint(2.0f), 1.0f, 2.0f, 5.0f);
    // A zero direction has no length to divide by. It must stay zero rather than become NaN, and
    // GetPoint then returns the origin for a distance of 7.
    ray.set_direction(V3(0.0f, 0.0f, 0.0f));
    EXPECT_VECTOR3_BITS(ray.get_direction(), 0.0f, 0.0f, 0.0f);
    EXPECT_VECTOR3_BITS(ray.GetPoint(7.0f), 1.0f, 2.0f, 3.0f);
    EXPECT_EQ(Text(ScriptToString(ray)), "Origin (1, 2, 3), direction (0, 0, 0)");
}

TEST(Plane, KeepsTheDistanceOfTheNormalAsPassedAndRaycasts)
{
    // The distance is taken from the normal before it is normalized.
    Plane plane;
    // The distance is -(2 * 1) = -2; with the normalized normal it would be -1.
    plane.Ctor(V3(0.0f, 2.0f, 0.0f), V3(0.0f, 1.0f, 0.0f));
    EXPECT_VECTOR3_BITS(plane.get_normal(), 0.0f, 1.0f, 0.0f);
    EXPECT_FLOAT_BITS(plane.get_distance(), -2.0f);

    Plane ground;
    ground.Ctor(V3(0.0f, 1.0f, 0.0f), 0.0f);
    Ray down;
    down.Ctor(V3(0.0f, 5.0f, 0.0f), V3(0.0f, -1.0f, 0.0f));
    float enter = -1.0f;
    EXPECT_TRUE(ground.Raycast(down, enter));
    EXPECT_FLOAT_BITS(enter, 5.0f);

    Ray parallel;
    parallel.Ctor(V3(0.0f, 5.0f, 0.0f), V3(1.0f, 0.0f, 0.0f));
    // The earlier hit left 5 in enter, so this reset makes sure that the 0 below was written by
    // the parallel case.
    enter = -1.0f;
    EXPECT_FALSE(ground.Raycast(parallel, enter));
    EXPECT_FLOAT_BITS(enter, 0.0f);

    Ray up;
    up.Ctor(V3(0.0f, 5.0f, 0.0f), V3(0.0f, 1.0f, 0.0f));
    // Raycast returns false for a plane behind the origin but still writes the negative distance,
    // so callers must test the result and not just enter.
    EXPECT_FALSE(ground.Raycast(up, enter)) << "the plane lies behind the origin";
    EXPECT_FLOAT_BITS(enter, -5.0f);

    Plane throughPoints;
    // The edges from the first point are (0, 0, 1) and (1, 0, 0), whose cross product points up.
    // Swapping the last two points would turn the normal down.
    throughPoints.Ctor(V3(0.0f, 1.0f, 0.0f), V3(0.0f, 1.0f, 1.0f), V3(1.0f, 1.0f, 0.0f));
    EXPECT_VECTOR3_BITS(throughPoints.get_normal(), 0.0f, 1.0f, 0.0f);
    EXPECT_FLOAT_BITS(throughPoints.get_distance(), -1.0f);
}
} // namespace
