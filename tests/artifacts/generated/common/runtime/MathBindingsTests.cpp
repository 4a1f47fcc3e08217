// The math bindings, reached from the script layer's value types as script
// code reaches them: the layouts both sides share, every edge case of the
// bodies, the places where the engine's math library (which the bodies call)
// rounds differently from a literal reading of the binding formulas, and the
// script math against an independent math library over seeded random cases.
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/FloatToHalfTables.h"
#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Base/Math/Geometry/Intersection.h"
#include "Runtime/Base/Math/Geometry/Ray.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Noise/PerlinNoise.h"
#include "Runtime/Base/Math/Quaternionf.h"
#include "Runtime/Base/Math/Rectf.h"
#include "Runtime/Base/Math/Rotations/Rotation.h"
#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Scripts/OrvixEngine/Bounds.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/LayerMask.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Matrix4x4.h"
#include "Scripts/OrvixEngine/Plane.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Ray.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "Scripts/OrvixEngine/Vector4.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/OrvixEngine/ScriptMathTestSupport.h"

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
using OrvixEngine::Bounds;
using OrvixEngine::Mathf;
using OrvixEngine::Matrix4x4;
using OrvixEngine::Quaternion;
using OrvixEngine::Vector3;
using OrvixEngine::Vector4;

// Registration runs once for the suite, before its first test, because both the value types' bound
// calls and the class lookups by ScriptClassOf depend on it.
class MathBindings : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterScriptBindings(); }
};

// Layouts -----------------------------------------------------------------------------

// One managed field: its name and its offset inside the value.
struct FieldRow
{
    const char* name;
    std::size_t offset;
};

// The class's registered instance fields, in order, with their offsets in
// the value (the registry counts the 16-byte object header in).
std::vector<FieldRow> RegisteredFields(ScriptClass* klass)
{
    std::vector<FieldRow> rows;
    for (std::int32_t i = 0; i < klass->fieldCount; ++i)
    {
        const ScriptField& field = klass->fields[i];
        // A field with a negative offset has no place in the value and is left out; the cast to an
        // unsigned type would otherwise turn it into a huge number. For the rest the header comes
        // off, so a field registered at 20 is reported at 4.
        if (field.offset >= 0)
            rows.push_back({field.name, static_cast<std::size_t>(field.offset) - 16});
    }
    return rows;
}

::testing::AssertionResult HasFields(ScriptClass* klass, std::vector<FieldRow> expected)
{
    const std::vector<FieldRow> actual = RegisteredFields(klass);
    // Checked before the loop, which indexes expected by the size of actual and would run past its
    // end if fewer rows were expected.
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << actual.size() << " fields registered";
    for (std::size_t i = 0; i < actual.size(); ++i)
    {
        // The names are C strings, so one side is wrapped in std::string to compare the characters
        // and not the addresses. Order counts too: the same fields in another sequence fail.
        if (std::string(actual[i].name) != expected[i].name ||
            actual[i].offset != expected[i].offset)
        {
            return ::testing::AssertionFailure()
                   << "field " << i << " is " << actual[i].name << " at " << actual[i].offset;
        }
    }
    return ::testing::AssertionSuccess();
}

TEST_F(MathBindings, ValueTypesHaveTheEngineLayoutsFieldForField)
{
    // Sizes are settled at compile time and offsets at run time through the registry. Both are
    // needed: equal sizes alone would not notice two swapped floats, and equal offsets would not
    // notice trailing padding.
    static_assert(sizeof(OrvixEngine::Vector2) == sizeof(Vector2f));
    static_assert(sizeof(Vector3) == sizeof(Vector3f));
    static_assert(sizeof(Vector4) == sizeof(Vector4f));
    static_assert(sizeof(Quaternion) == sizeof(Quaternionf));
    static_assert(sizeof(Matrix4x4) == sizeof(Matrix4x4f));
    static_assert(sizeof(Bounds) == sizeof(AABB));
    static_assert(sizeof(OrvixEngine::Ray) == sizeof(Ray));
    static_assert(sizeof(OrvixEngine::Color) == sizeof(ColorRGBAf));
    static_assert(sizeof(OrvixEngine::Color32) == sizeof(ColorRGBA32));
    static_assert(sizeof(OrvixEngine::Rect) == sizeof(Rectf));
    // No engine struct is compared here, so the size is a literal, as is the mask's offset of 0
    // below.
    static_assert(sizeof(OrvixEngine::LayerMask) == 4);

    EXPECT_TRUE(HasFields(ScriptClassOf<OrvixEngine::Vector2>(),
                          {{"x", offsetof(Vector2f, x)}, {"y", offsetof(Vector2f, y)}}));
    EXPECT_TRUE(HasFields(ScriptClassOf<Vector3>(), {{"x", offsetof(Vector3f, x)},
                                                     {"y", offsetof(Vector3f, y)},
                                                     {"z", offsetof(Vector3f, z)}}));
    EXPECT_TRUE(HasFields(ScriptClassOf<Vector4>(), {{"x", offsetof(Vector4f, x)},
                                                     {"y", offsetof(Vector4f, y)},
                                                     {"z", offsetof(Vector4f, z)},
                                                     {"w", offsetof(Vector4f, w)}}));
    EXPECT_TRUE(HasFields(ScriptClassOf<Quaternion>(), {{"x", offsetof(Quaternionf, x)},
                                                        {"y", offsetof(Quaternionf, y)},
                                                        {"z", offsetof(Quaternionf, z)},
                                                        {"w", offsetof(Quaternionf, w)}}));
    // eRC at index R + 4C.
    std::vector<FieldRow> matrix;
    // Listed column by column, in storage order. Sorting the names by row would pair e01 with the
    // offset of e10.
    static const char* const kMatrixNames[16] = {"e00", "e10", "e20", "e30", "e01", "e11",
                                                 "e21", "e31", "e02", "e12", "e22", "e32",
                                                 "e03", "e13", "e23", "e33"};
    // Each element is a four-byte float: e12 has index 1 + 4 * 2 = 9 and therefore lies 36 bytes
    // after the start of m_Data.
    for (std::size_t i = 0; i < 16; ++i)
        matrix.push_back({kMatrixNames[i], offsetof(Matrix4x4f, m_Data) + i * 4});
    EXPECT_TRUE(HasFields(ScriptClassOf<Matrix4x4>(), matrix));
    EXPECT_TRUE(HasFields(ScriptClassOf<Bounds>(), {{"m_Center", offsetof(AABB, m_Center)},
                                                    {"m_Extent", offsetof(AABB, m_Extent)}}));
    EXPECT_TRUE(
        HasFields(ScriptClassOf<OrvixEngine::Ray>(), {{"m_Origin", offsetof(Ray, origin)},
                                                      {"m_Direction", offsetof(Ray, direction)}}));
    // The plane is checked against literal offsets: its normal is three floats, 12 bytes, and the
    // distance follows directly.
    EXPECT_TRUE(
        HasFields(ScriptClassOf<OrvixEngine::Plane>(), {{"m_Normal", 0}, {"m_Distance", 12}}));
    EXPECT_TRUE(HasFields(ScriptClassOf<OrvixEngine::Color>(), {{"r", offsetof(ColorRGBAf, r)},
                                                                {"g", offsetof(ColorRGBAf, g)},
                                                                {"b", offsetof(ColorRGBAf, b)},
                                                                {"a", offsetof(ColorRGBAf, a)}}));
    EXPECT_TRUE(
        HasFields(ScriptClassOf<OrvixEngine::Color32>(), {{"r", offsetof(ColorRGBA32, r)},
                                                          {"g", offsetof(ColorRGBA32, g)},
                                                          {"b", offsetof(ColorRGBA32, b)},
                                                          {"a", offsetof(ColorRGBA32, a)}}));
    EXPECT_TRUE(
        HasFields(ScriptClassOf<OrvixEngine::Rect>(), {{"x", offsetof(Rectf, x)},
                                                       {"y", offsetof(Rectf, y)},
                                                       {"width", offsetof(Rectf, width)},
                                                       {"height", offsetof(Rectf, height)}}));
    EXPECT_TRUE(HasFields(ScriptClassOf<OrvixEngine::LayerMask>(), {{"m_Mask", 0}}));
}
// Bodies -------------------------------------------------------------------------------

TEST_F(MathBindings, AngleAxisNormalisesThroughTheSineAndIgnoresAZeroAxis)
{
    // An axis without length cannot be normalised, so the result is the identity. The tolerance of
    // 0 asks for exactly that and not for something close.
    EXPECT_QUATERNION_NEAR(Quaternion::AngleAxis(30.0f, V3(0.0f, 0.0f, 0.0f)), 0.0f, 0.0f, 0.0f,
                           1.0f, 0.0f);
    // A NaN component makes the axis length NaN, which fails every ordered comparison. The result
    // must still be the identity, with no NaN carried into the quaternion.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_QUATERNION_NEAR(Quaternion::AngleAxis(30.0f, V3(nan, 0.0f, 0.0f)), 0.0f, 0.0f, 0.0f,
                           1.0f, 0.0f);
    const Quaternion unit = Quaternion::AngleAxis(90.0f, V3(0.0f, 0.0f, 1.0f));
    const Quaternion twice = Quaternion::AngleAxis(90.0f, V3(0.0f, 0.0f, 2.0f));
    // Doubling the axis must not change a single bit. Dividing the sine by the length 2 and
    // multiplying by the component 2 are both exact in binary floating point, so the two scalings
    // cancel completely.
    EXPECT_TRUE(std::memcmp(&unit, &twice, sizeof(unit)) == 0);
    // A quaternion holds half the angle: 90 degrees gives the sine and cosine of 45 degrees, both
    // the square root of 0.5.
    EXPECT_QUATERNION_NEAR(unit, 0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f), 1e-7f);
    // A quarter turn about y takes x to -z.
    EXPECT_VECTOR3_NEAR(Quaternion::AngleAxis(90.0f, V3(0.0f, 1.0f, 0.0f)) * V3(1.0f, 0.0f, 0.0f),
                        0.0f, 0.0f, -1.0f, 1e-6f);
}

TEST_F(MathBindings, LookRotationFallsBackToTheFromToRotationAndLogsAZeroDirection)
{
    // Forward is already +Z and the up argument is left at its default, so no turn is needed and
    // the identity is expected exactly.
    EXPECT_QUATERNION_NEAR(Quaternion::LookRotation(V3(0.0f, 0.0f, 1.0f)), 0.0f, 0.0f, 0.0f, 1.0f,
                           0.0f);
    // Up along forward: the shortest turn of +Z onto +Y, a quarter turn about -X.
    const Quaternion up = Quaternion::LookRotation(V3(0.0f, 1.0f, 0.0f), V3(0.0f, 1.0f, 0.0f));
    // With forward and up parallel their cross product is zero and gives no sideways axis, so up
    // cannot fix the roll. The fallback must still carry +Z onto the requested direction, which
    // the next check confirms.
    EXPECT_QUATERNION_NEAR(up, -std::sqrt(0.5f), 0.0f, 0.0f, std::sqrt(0.5f), 1e-6f);
    EXPECT_VECTOR3_NEAR(up * V3(0.0f, 0.0f, 1.0f), 0.0f, 1.0f, 0.0f, 1e-6f);
    EXPECT_VECTOR3_NEAR(Quaternion::LookRotation(V3(1.0f, 0.0f, 0.0f)) * V3(0.0f, 0.0f, 1.0f), 1.0f,
                        0.0f, 0.0f, 1e-6f);

    // Capturing starts here, so the counts below begin with the zero-direction calls.
    ReportCapture reports;
    EXPECT_QUATERNION_NEAR(Quaternion::LookRotation(V3(0.0f, 0.0f, 0.0f)), 0.0f, 0.0f, 0.0f, 1.0f,
                           0.0f);
    EXPECT_EQ(reports.CountContaining("Look rotation viewing vector is zero"), 1);
    // The count is cumulative, so 2 means one more report. A zero up vector on top of the zero
    // direction adds no second message.
    Quaternion::LookRotation(V3(0.0f, 0.0f, 0.0f), V3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(reports.CountContaining("Look rotation viewing vector is zero"), 2)
        << "once per call";
}

TEST_F(MathBindings, SlerpsClampTAndInterpolateOnTheSphere)
{
    // Opposite vectors turn about the perpendicular (0, 1, 0) of (1, 0, 0).
    EXPECT_VECTOR3_NEAR(Vector3::Slerp(V3(1.0f, 0.0f, 0.0f), V3(-1.0f, 0.0f, 0.0f), 0.5f), 0.0f,
                        0.0f, -1.0f, 1e-6f);
    // t is clamped to [0, 1].
    const Vector3 atOne = Vector3::Slerp(V3(1.0f, 0.0f, 0.0f), V3(0.0f, 2.0f, 0.0f), 1.0f);
    // Compared bit for bit with the result at t = 1: a clamped 7 has to take the same path as 1,
    // not merely land near it.
    EXPECT_VECTOR3_BITS(Vector3::Slerp(V3(1.0f, 0.0f, 0.0f), V3(0.0f, 2.0f, 0.0f), 7.0f), atOne.x,
                        atOne.y, atOne.z);
    EXPECT_VECTOR3_NEAR(atOne, 0.0f, 2.0f, 0.0f, 1e-6f);
    // A negative t is clamped to 0 and returns the start vector without rounding.
    EXPECT_VECTOR3_BITS(Vector3::Slerp(V3(1.0f, 0.0f, 0.0f), V3(0.0f, 2.0f, 0.0f), -1.0f), 1.0f,
                        0.0f, 0.0f);
    // Length and direction are interpolated separately. Lengths 2 and 4 meet at 3, and the
    // direction halfway between x and y is at 45 degrees, so both components are 3 * sqrt(0.5),
    // about 2.121. A straight-line blend would give (1, 2, 0).
    EXPECT_VECTOR3_NEAR(Vector3::Slerp(V3(2.0f, 0.0f, 0.0f), V3(0.0f, 4.0f, 0.0f), 0.5f),
                        3.0f * std::sqrt(0.5f), 3.0f * std::sqrt(0.5f), 0.0f, 1e-5f);

    // Close quaternions (cosine >= 0.95) interpolate linearly and normalise.
    const Quaternion a = Quaternion::AngleAxis(10.0f, V3(0.0f, 1.0f, 0.0f));
    // Turns of 10 and 20 degrees are quaternions with half angles of 5 and 10, so their cosine is
    // cos(5 degrees), about 0.996, and Slerp must give the same bits as Lerp.
    const Quaternion b = Quaternion::AngleAxis(20.0f, V3(0.0f, 1.0f, 0.0f));
    const Quaternion slerped = Quaternion::Slerp(a, b, 0.25f);
    const Quaternion lerped = Quaternion::Lerp(a, b, 0.25f);
    EXPECT_TRUE(std::memcmp(&slerped, &lerped, sizeof(slerped)) == 0);
    const Quaternion end = Quaternion::Slerp(a, b, 3.0f);
    EXPECT_QUATERNION_NEAR(end, b.x, b.y, b.z, b.w, 1e-7f);
    // Far apart: the spherical path, halfway is the half angle.
    const Quaternion far = Quaternion::Slerp(
        Quaternion::get_identity(), Quaternion::AngleAxis(120.0f, V3(1.0f, 0.0f, 0.0f)), 0.5f);
    // The half angle between the two ends is 60 degrees, whose cosine of 0.5 lies well below the
    // 0.95 limit, so this pair takes the spherical branch.
    const Quaternion half = Quaternion::AngleAxis(60.0f, V3(1.0f, 0.0f, 0.0f));
    EXPECT_QUATERNION_NEAR(far, half.x, half.y, half.z, half.w, 1e-6f);
    // Lerp takes the shorter arc: -b counts as b.
    const Quaternion negated = Quaternion::Lerp(a, Q4(-b.x, -b.y, -b.z, -b.w), 1.0f);
    // The expected value is b itself and not the -b that was passed in: the sign is flipped before
    // blending, and it shows even at t = 1.
    EXPECT_QUATERNION_NEAR(negated, b.x, b.y, b.z, b.w, 1e-7f);
}

TEST_F(MathBindings, InverseIsTheConjugateAndEulerAnglesRoundTrip)
{
    // This input has squared length 30, and a full inverse would divide by it. Only the signs of
    // x, y and z change, so the result undoes a rotation just for unit quaternions; callers have
    // to normalise first.
    const Quaternion inverse = Quaternion::Inverse(Q4(1.0f, 2.0f, 3.0f, 4.0f));
    EXPECT_TRUE(inverse.x == -1.0f && inverse.y == -2.0f && inverse.z == -3.0f &&
                inverse.w == 4.0f);

    Quaternion identity = Quaternion::get_identity();
    EXPECT_VECTOR3_NEAR(identity.get_eulerAngles(), 0.0f, 0.0f, 0.0f, 0.0f);
    Quaternion minusTen = Quaternion::AngleAxis(-10.0f, V3(0.0f, 1.0f, 0.0f));
    // Angles are reported as positive turns, so -10 degrees reads as 350.
    EXPECT_VECTOR3_NEAR(minusTen.get_eulerAngles(), 0.0f, 350.0f, 0.0f, 1e-3f);
    // A quaternion shorter than 1e-5 reads as no rotation; a long one is normalised first.
    Quaternion tiny = Q4(0.0f, 1e-6f, 0.0f, 1e-6f);
    // The length here is about 1.4e-6. Normalised, this quaternion would be a 90 degree turn about
    // y, so the zeros show that the length test comes before the division.
    EXPECT_VECTOR3_NEAR(tiny.get_eulerAngles(), 0.0f, 0.0f, 0.0f, 0.0f);
    Quaternion scaled =
        Q4(minusTen.x * 3.0f, minusTen.y * 3.0f, minusTen.z * 3.0f, minusTen.w * 3.0f);
    EXPECT_VECTOR3_NEAR(scaled.get_eulerAngles(), 0.0f, 350.0f, 0.0f, 1e-3f);

    // Euler applies z first, then x, then y.
    const Quaternion e = Quaternion::Euler(90.0f, 0.0f, 90.0f);
    // Turning z by 90 degrees takes x to y, and then x by 90 degrees takes y to z, which gives (0,
    // 0, 1). In the opposite order the x turn would leave the vector alone and the result would be
    // (0, 1, 0).
    EXPECT_VECTOR3_NEAR(e * V3(1.0f, 0.0f, 0.0f), 0.0f, 0.0f, 1.0f, 1e-6f);
    const Quaternion fromVector = Quaternion::Euler(V3(90.0f, 0.0f, 90.0f));
    EXPECT_TRUE(std::memcmp(&e, &fromVector, sizeof(e)) == 0);
    Quaternion roundTrip = Quaternion::Euler(30.0f, 200.0f, 45.0f);
    // An x angle of 30 stays well inside plus or minus 90 degrees, where the same rotation has one
    // reading, so the original three angles come back and not an equivalent set.
    EXPECT_VECTOR3_NEAR(roundTrip.get_eulerAngles(), 30.0f, 200.0f, 45.0f, 1e-3f);
}

TEST_F(MathBindings, MatrixInversesTransposeAndIdentityTest)
{
    Matrix4x4 singular = Matrix4x4::get_identity();
    // A zero column makes the determinant 0, so the matrix has no inverse.
    singular.SetColumn(2, V4(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(Matrix4x4::Inverse(singular).GetElements(), Matrix4x4::Elements{});
    // Starts as the identity so that the failing call can be seen to overwrite it: on failure the
    // destination becomes all zeros and does not keep its old contents.
    Matrix4x4 dest = Matrix4x4::get_identity();
    EXPECT_FALSE(Matrix4x4::Invert(singular, dest));
    EXPECT_EQ(dest.GetElements(), Matrix4x4::Elements{});

    const Matrix4x4 trs =
        Matrix4x4::TRS(V3(1.0f, 2.0f, 3.0f), Quaternion::AngleAxis(30.0f, V3(0.0f, 1.0f, 0.0f)),
                       V3(2.0f, 2.0f, 2.0f));
    EXPECT_TRUE(Matrix4x4::Invert(trs, dest));
    Matrix4x4 product = trs * dest;
    // The product carries rounding errors, so the identity test has to be tolerant; the next
    // checks pin its limit.
    EXPECT_TRUE(product.get_isIdentity());
    Matrix4x4 nearIdentity = Matrix4x4::get_identity();
    nearIdentity.e03 = 1e-5f;
    // The limit of 1e-5 is inclusive: a deviation of exactly that float passes, while 1.1e-5
    // fails.
    EXPECT_TRUE(nearIdentity.get_isIdentity());
    nearIdentity.e03 = 1.1e-5f;
    EXPECT_FALSE(nearIdentity.get_isIdentity());

    Matrix4x4 counting = Matrix4x4::get_zero();
    for (std::int32_t i = 0; i < 16; ++i)
        counting.set_Item(i, static_cast<float>(i));
    Matrix4x4 transposed = Matrix4x4::Transpose(counting);
    // Each element holds its own index, so row 1, column 2 holds 1 + 4 * 2 = 9 and row 2, column 1
    // holds 2 + 4 = 6. After transposing, (1, 2) must read 6.
    EXPECT_EQ(transposed.get_Item(1, 2), counting.get_Item(2, 1));
    EXPECT_EQ(counting.get_Item(1, 2), 9.0f) << "the argument is a copy";
}

TEST_F(MathBindings, BoxQueries)
{
    Bounds box;
    // The second argument is the full size, not the extent: a size of 2 puts the faces at -1 and
    // 1, which the numbers below rely on.
    box.Ctor(V3(0.0f, 0.0f, 0.0f), V3(2.0f, 2.0f, 2.0f));
    EXPECT_TRUE(box.Contains(V3(1.0f, -1.0f, 0.5f))) << "faces count as inside";
    EXPECT_FALSE(box.Contains(V3(1.0001f, 0.0f, 0.0f)));
    // The point is 2 beyond the face at x = 1 and 1 beyond the face at z = -1; y is inside and
    // adds nothing, so the result is 4 + 1 = 5.
    EXPECT_FLOAT_BITS(box.SqrDistance(V3(3.0f, 0.0f, -2.0f)), 5.0f);
    EXPECT_FLOAT_BITS(box.SqrDistance(V3(0.5f, 0.0f, 0.0f)), 0.0f);
    // Each coordinate is clamped to the box by itself: 3 becomes 1, 0.5 stays and -2 becomes -1.
    EXPECT_VECTOR3_BITS(box.ClosestPoint(V3(3.0f, 0.5f, -2.0f)), 1.0f, 0.5f, -1.0f);
    EXPECT_VECTOR3_BITS(box.ClosestPoint(V3(0.25f, 0.5f, -0.75f)), 0.25f, 0.5f, -0.75f);

    OrvixEngine::Ray inside;
    inside.Ctor(V3(0.0f, 0.0f, 0.0f), V3(1.0f, 0.0f, 0.0f));
    float distance = 123.0f;
    EXPECT_TRUE(box.IntersectRay(inside, distance));
    // The ray starts at the centre and its line enters the box through the face at x = -1, one
    // unit behind the origin. A hit from inside therefore reports a negative distance, which
    // callers must expect.
    EXPECT_FLOAT_BITS(distance, -1.0f);
    OrvixEngine::Ray ahead;
    ahead.Ctor(V3(-5.0f, 0.0f, 0.0f), V3(1.0f, 0.0f, 0.0f));
    EXPECT_TRUE(box.IntersectRay(ahead, distance));
    // From x = -5 to the near face at x = -1 is 4 units along a unit direction.
    EXPECT_FLOAT_BITS(distance, 4.0f);
    EXPECT_TRUE(box.IntersectRay(ahead));
    OrvixEngine::Ray away;
    away.Ctor(V3(-5.0f, 0.0f, 0.0f), V3(-1.0f, 0.0f, 0.0f));
    // Reset because the hits above have written to it; without a fresh marker the check after the
    // miss would prove nothing.
    distance = 123.0f;
    EXPECT_FALSE(box.IntersectRay(away, distance));
    EXPECT_FLOAT_BITS(distance, 123.0f) << "a miss leaves the distance";
    EXPECT_FALSE(box.IntersectRay(away));
}

TEST_F(MathBindings, PerlinNoiseIsMappedAndMirrored)
{
    // Gradient noise is 0 at whole-number coordinates, so only the mapping remains: 0.69 / 1.483,
    // about 0.465.
    EXPECT_FLOAT_BITS(Mathf::PerlinNoise(3.0f, 7.0f), 0.69f / 1.483f);
    const float samples[][2] = {{0.3f, 0.7f}, {12.25f, 3.5f}, {100.9f, 0.1f}, {0.5f, 250.75f}};
    for (const auto& sample : samples)
    {
        const float value = Mathf::PerlinNoise(sample[0], sample[1]);
        EXPECT_FLOAT_BITS(Mathf::PerlinNoise(-sample[0], sample[1]), value);
        EXPECT_FLOAT_BITS(Mathf::PerlinNoise(sample[0], -sample[1]), value);
        // Repeats the mapping on the engine's own noise, in the same float operations, so the
        // results can be compared by bits. For a negative coordinate the checks above require the
        // value of its absolute one.
        EXPECT_FLOAT_BITS(value, (PerlinNoise2D(sample[0], sample[1]) + 0.69f) / 1.483f);
        EXPECT_GE(value, 0.0f);
        EXPECT_LE(value, 1.0f);
    }
}

TEST_F(MathBindings, TheSharedHalfConverterMatchesTheCompilersHalfOnExactValues)
{
    EXPECT_EQ(FloatToHalf(1.0f), 0x3C00);
    // The largest finite half is 65504, and 65520 lies midway between it and 65536. Rounding to
    // nearest even would go to infinity; cutting off the extra bits leaves 65504, which is 0x7BFF.
    EXPECT_EQ(FloatToHalf(65520.0f), 0x7BFF) << "truncated, not rounded to infinity";
    // The smallest subnormal half is about 6e-8, so 1e-8 is too small to be represented and
    // becomes positive zero.
    EXPECT_EQ(FloatToHalf(1e-8f), 0x0000);
    EXPECT_EQ(FloatToHalf(-2.0f), 0xC000);
    // Every finite half, normal and subnormal, widened to float and back.
    for (std::uint32_t bits = 0; bits < 0x10000; ++bits)
    {
        // With its five exponent bits set a half is an infinity or a NaN, and these are left out
        // of the round trip.
        if ((bits & 0x7C00) == 0x7C00)
            continue;
        const _Float16 half = std::bit_cast<_Float16>(static_cast<std::uint16_t>(bits));
        // Widening a half to float is exact, so converting back must restore the same bits,
        // including the sign of negative zero. The assertion stops at the first mismatch and
        // prints its pattern in hex.
        ASSERT_EQ(FloatToHalf(static_cast<float>(half)), bits) << std::hex << bits;
    }
}

// The engine math library against a literal reading of the binding formulas --------------
//
// The bodies call the library, whose own definitions govern. Where the two
// round differently, the rows below pin what the script layer gets.

TEST_F(MathBindings, LibraryRoutinesWhereTheyDifferFromTheLiteralFormulas)
{
    // Quaternion slerp: the library divides by sin(angle); the literal
    // reading multiplies by its reciprocal, one rounding more.
    {
        const Quaternion from = Quaternion::get_identity();
        const Quaternion to = Q4(std::sin(0.45f), 0.0f, 0.0f, std::cos(0.45f));
        const float t = 0.3f;
        // The ends are 0.45 radians apart as quaternions, with a cosine of about 0.900. That is
        // below 0.95, so the spherical branch is the one under test.
        const float angle = std::acos(Quaternion::Dot(from, to));
        const float reciprocal = 1.0f / std::sin(angle);
        const float literalX =
            (to.x * std::sin(angle * t) + from.x * std::sin((1.0f - t) * angle)) * reciprocal;
        // The engine routine is called directly with the same components, to show that the binding
        // passes its result through unchanged.
        const Quaternionf library = Slerp(Quaternionf(from.x, from.y, from.z, from.w),
                                          Quaternionf(to.x, to.y, to.z, to.w), t);
        const Quaternion bound = Quaternion::Slerp(from, to, t);
        EXPECT_FLOAT_BITS(bound.x, library.x);
        EXPECT_NE(std::bit_cast<std::uint32_t>(bound.x), std::bit_cast<std::uint32_t>(literalX));
        // The value is about sin(0.135) = 0.135, where neighbouring floats are about 1.5e-8 apart.
        // The tolerance therefore allows a difference of one step, and the line above demands that
        // there is one.
        EXPECT_NEAR(bound.x, literalX, 2e-8f);
    }
    // Closest point: the library tests whether the squared clamped-away
    // amount is non-zero, the literal reading whether any axis was clamped.
    // 1e-30 squared underflows to 0, so the library answers with the point.
    {
        Bounds box;
        box.m_Center = V3(0.0f, 0.0f, 0.0f);
        box.m_Extent = V3(1e-30f, 1.0f, 1.0f);
        EXPECT_VECTOR3_BITS(box.ClosestPoint(V3(2e-30f, 0.0f, 0.0f)), 2e-30f, 0.0f, 0.0f);
        // The distance follows from the same underflowed square, so it is 0 although the point
        // lies outside the box.
        EXPECT_FLOAT_BITS(box.SqrDistance(V3(2e-30f, 0.0f, 0.0f)), 0.0f);
    }
    // Point containment: the library compares |p - c| with the extents, so
    // a NaN coordinate is outside; "neither below c - e nor above c + e"
    // read literally would call it inside.
    {
        Bounds box;
        box.Ctor(V3(0.0f, 0.0f, 0.0f), V3(2.0f, 2.0f, 2.0f));
        // The absolute value of NaN is NaN, and comparing it with the extent of 1 is false, which
        // counts as outside.
        EXPECT_FALSE(box.Contains(V3(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f)));
    }
    // TRS: the library scales rows 0 to 2 of the axes only, so the bottom
    // row keeps +0 under a negative scale (a whole-column product gives -0)
    // and stays 0 under an infinite one.
    {
        const Matrix4x4 m = Matrix4x4::TRS(V3(0.0f, 0.0f, 0.0f), Quaternion::get_identity(),
                                           V3(-2.0f, std::numeric_limits<float>::infinity(), 1.0f));
        // A bit comparison is needed because +0 and -0 compare equal as floats. For the infinite
        // column, multiplying the bottom zero by the scale would give NaN.
        EXPECT_FLOAT_BITS(m.e30, 0.0f);
        EXPECT_FLOAT_BITS(m.e31, 0.0f);
        EXPECT_FLOAT_BITS(m.e00, -2.0f);
    }
}

// Against an independent math library ----------------------------------------------------
//
// Both store matrices column-major and multiply column vectors; glm's
// quaternion constructor takes w first. Tolerance: 1e-5 relative to the
// reference's magnitude (absolute below 1).

constexpr int kReferenceCases = 10000;

// glm is indexed by column and then row, while get_Item takes row and then column, so the indices
// swap sides. Getting this wrong would transpose the reference. The temporary copy gives get_Item
// a non-const object.
glm::mat4 ToReference(const Matrix4x4& m)
{
    glm::mat4 g;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            g[c][r] = Matrix4x4(m).get_Item(r, c);
    return g;
}

glm::quat ToReference(const Quaternion& q)
{
    return glm::quat(q.w, q.x, q.y, q.z);
}

bool CloseToReference(float ours, float theirs)
{
    // A reference of 50 allows an error of 5e-4, while one of 0.01 still allows 1e-5, so values
    // near zero are not held to an impossible relative limit. A NaN on either side fails, since
    // the comparison is false.
    return std::fabs(ours - theirs) <= 1e-5f * std::fmax(1.0f, std::fabs(theirs));
}

::testing::AssertionResult MatchesReference(const Matrix4x4& ours, const glm::mat4& theirs)
{
    for (int c = 0; c < 4; ++c)
    {
        for (int r = 0; r < 4; ++r)
        {
            const float value = Matrix4x4(ours).get_Item(r, c);
            if (!CloseToReference(value, theirs[c][r]))
                return ::testing::AssertionFailure()
                       << "(" << r << ", " << c << "): " << value << " vs " << theirs[c][r];
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult MatchesReference(const Quaternion& ours, const glm::quat& theirs)
{
    // Compared component by component, so q and -q do not match although they describe the same
    // rotation: the signs have to agree with the reference too.
    if (CloseToReference(ours.x, theirs.x) && CloseToReference(ours.y, theirs.y) &&
        CloseToReference(ours.z, theirs.z) && CloseToReference(ours.w, theirs.w))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << ours.x << ", " << ours.y << ", " << ours.z << ", " << ours.w << ")";
}

::testing::AssertionResult MatchesReference(const Vector3& ours, const glm::vec3& theirs)
{
    if (CloseToReference(ours.x, theirs.x) && CloseToReference(ours.y, theirs.y) &&
        CloseToReference(ours.z, theirs.z))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << ours.x << ", " << ours.y << ", " << ours.z << ") vs (" << theirs.x << ", "
           << theirs.y << ", " << theirs.z << ")";
}

class ReferenceInputs
{
public:
    // A fixed seed makes the failing case number repeatable in a given build. Values are drawn in
    // sequence, so adding or removing a draw shifts the inputs that come after it.
    explicit ReferenceInputs(unsigned seed) : m_Random(seed) {}

    float Uniform(float lo, float hi)
    {
        return std::uniform_real_distribution<float>(lo, hi)(m_Random);
    }
    Vector3 Point(float lo, float hi)
    {
        return V3(Uniform(lo, hi), Uniform(lo, hi), Uniform(lo, hi));
    }
    // A unit quaternion through the script layer's own axis-angle.
    Quaternion Rotation()
    {
        // The axis is passed with whatever length it has; AngleAxis normalises it.
        return Quaternion::AngleAxis(Uniform(-360.0f, 360.0f), Point(-1.0f, 1.0f));
    }
    Matrix4x4 General()
    {
        // Nothing keeps these matrices away from being singular, so the test multiplies them but
        // does not invert them.
        Matrix4x4 m = Matrix4x4::get_zero();
        for (std::int32_t i = 0; i < 16; ++i)
            m.set_Item(i, Uniform(-1.0f, 1.0f));
        return m;
    }

private:
    std::mt19937 m_Random;
};

TEST_F(MathBindings, ScriptMathAgreesWithTheReferenceLibrary)
{
    ReferenceInputs random(72);
    for (int i = 0; i < kReferenceCases; ++i)
    {
        const Quaternion a = random.Rotation();
        const Quaternion b = random.Rotation();
        ASSERT_TRUE(MatchesReference(a * b, ToReference(a) * ToReference(b))) << i;
        const Vector3 v = random.Point(-10.0f, 10.0f);
        ASSERT_TRUE(MatchesReference(a * v, ToReference(a) * glm::vec3(v.x, v.y, v.z))) << i;

        const Matrix4x4 m = random.General();
        const Matrix4x4 n = random.General();
        ASSERT_TRUE(MatchesReference(m * n, ToReference(m) * ToReference(n))) << i;

        const Vector3 position = random.Point(-50.0f, 50.0f);
        // Scales stay between 0.5 and 2, which keeps the determinant at 0.125 or more and the
        // inverse below well defined.
        const Vector3 scale = random.Point(0.5f, 2.0f);
        const Matrix4x4 trs = Matrix4x4::TRS(position, a, scale);
        // The rightmost factor acts first: scale, then rotate, then translate. This is the order
        // TRS has to reproduce.
        const glm::mat4 referenceTRS =
            glm::translate(glm::mat4(1.0f), glm::vec3(position.x, position.y, position.z)) *
            glm::mat4_cast(ToReference(a)) *
            glm::scale(glm::mat4(1.0f), glm::vec3(scale.x, scale.y, scale.z));
        ASSERT_TRUE(MatchesReference(trs, referenceTRS)) << i;
        ASSERT_TRUE(MatchesReference(Matrix4x4::Inverse(trs), glm::inverse(referenceTRS))) << i;

        const float fov = random.Uniform(20.0f, 120.0f);
        const float aspect = random.Uniform(0.5f, 2.0f);
        const float zNear = random.Uniform(0.1f, 2.0f);
        // The far plane lies at least 10 beyond the near one, so the division by their difference
        // stays well conditioned.
        const float zFar = zNear + random.Uniform(10.0f, 500.0f);
        ASSERT_TRUE(MatchesReference(Matrix4x4::Perspective(fov, aspect, zNear, zFar),
                                     glm::perspective(glm::radians(fov), aspect, zNear, zFar)))
            << i;
        // Left and bottom are at most -1 and right and top at least 1, so neither side of the
        // volume is shorter than 2.
        const float left = random.Uniform(-10.0f, -1.0f);
        const float right = random.Uniform(1.0f, 10.0f);
        const float bottom = random.Uniform(-10.0f, -1.0f);
        const float top = random.Uniform(1.0f, 10.0f);
        // The near plane is negated and lies behind the origin, which an orthographic projection
        // permits; the depth range is then zNear + zFar.
        ASSERT_TRUE(MatchesReference(Matrix4x4::Ortho(left, right, bottom, top, -zNear, zFar),
                                     glm::ortho(left, right, bottom, top, -zNear, zFar)))
            << i;

        const float degrees = random.Uniform(-360.0f, 360.0f);
        const Vector3 axis = random.Point(-1.0f, 1.0f);
        // glm expects radians and a unit axis, so both are converted for it, while the script side
        // receives the raw degrees and axis.
        ASSERT_TRUE(
            MatchesReference(Quaternion::AngleAxis(degrees, axis),
                             glm::angleAxis(glm::radians(degrees),
                                            glm::normalize(glm::vec3(axis.x, axis.y, axis.z)))))
            << i;
    }
}
// The four-argument smoothing forms read the frame time through Time.deltaTime:
// the real binding, from the time manager's active clock.
TEST_F(MathBindings, FourArgumentSmoothDampsReadTheTimeManagersDeltaTime)
{
    auto* time = static_cast<TimeManager*>(Object::CreateByClassID(
        TimeManager::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
    ASSERT_NE(time, nullptr);
    // Makes this the manager from which the delta time binding reads; without it the four-argument
    // forms below would not see the clock prepared here.
    SetGlobalManager(kManagerTimeManager, time);
    // A running clock just reset steps by a fixed 0.02 s at scale 1: a value
    // no default gives.
    time->SetTimeScale(1.0f);
    time->ResetTime(true);
    const float deltaTime = time->GetDeltaTime();
    ASSERT_EQ(deltaTime, 0.02f);

    // SmoothDamp updates the velocity through its reference, so each call gets its own variable.
    // With a shared one the second call would start from the first call's result.
    float full = 0.0f;
    float implicitTime = 0.0f;
    EXPECT_FLOAT_BITS(Mathf::SmoothDamp(0.0f, 10.0f, implicitTime, 1.0f),
                      Mathf::SmoothDamp(0.0f, 10.0f, full, 1.0f,
                                        std::numeric_limits<float>::infinity(), deltaTime));
    // The updated velocity must match as well, since it feeds the next frame's step.
    EXPECT_FLOAT_BITS(implicitTime, full);

    // The vector form follows the same pattern: an infinite speed limit and the clock's delta time
    // stand for the two omitted arguments.
    Vector3 fullVelocity{0.0f, 0.0f, 0.0f};
    Vector3 implicitVelocity{0.0f, 0.0f, 0.0f};
    const Vector3 expected =
        Vector3::SmoothDamp(V3(0.0f, 0.0f, 0.0f), V3(3.0f, 4.0f, 0.0f), fullVelocity, 0.3f,
                            std::numeric_limits<float>::infinity(), deltaTime);
    EXPECT_VECTOR3_BITS(
        Vector3::SmoothDamp(V3(0.0f, 0.0f, 0.0f), V3(3.0f, 4.0f, 0.0f), implicitVelocity, 0.3f),
        expected.x, expected.y, expected.z);
    EXPECT_VECTOR3_BITS(implicitVelocity, fullVelocity.x, fullVelocity.y, fullVelocity.z);

    // The global slot is cleared before the object is destroyed, so it does not point to a dead
    // manager for the tests that follow.
    SetGlobalManager(kManagerTimeManager, nullptr);
    DestroyObjectNow(time);
}
} // namespace
