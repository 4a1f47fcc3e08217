// Vector2, Vector3 and Vector4: constants, indexers, the approximate ==
// against the exact Equals, hashes, texts, normalisation and the geometric
// helpers, bit for bit where the values are exact.
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "Scripts/OrvixEngine/Vector4.h"

#include "Platform/ScriptRuntime/InternalCalls.h"
#include "ScriptMathTestSupport.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using OrvixEngine::Vector2;
using OrvixEngine::Vector3;
using OrvixEngine::Vector4;

// A NaN is unequal even to itself, which sets the exact Equals apart from the approximate == below
// and makes length checks fail in Normalize.
const float kVectorNaN = std::numeric_limits<float>::quiet_NaN();
// Serves both as the expected result of dividing by zero and as a speed limit that never takes
// hold in SmoothDamp.
constexpr float kVectorInf = std::numeric_limits<float>::infinity();

// The bitwise checks also tell 0 from -0, which a plain == on floats, as used here for Vector2 and
// Vector4, does not.
TEST(Vectors, ConstantsAndConstructors)
{
    EXPECT_VECTOR3_BITS(Vector3::get_zero(), 0.0f, 0.0f, 0.0f);
    EXPECT_VECTOR3_BITS(Vector3::get_one(), 1.0f, 1.0f, 1.0f);
    EXPECT_VECTOR3_BITS(Vector3::get_forward(), 0.0f, 0.0f, 1.0f);
    EXPECT_VECTOR3_BITS(Vector3::get_back(), 0.0f, 0.0f, -1.0f);
    EXPECT_VECTOR3_BITS(Vector3::get_up(), 0.0f, 1.0f, 0.0f);
    EXPECT_VECTOR3_BITS(Vector3::get_down(), 0.0f, -1.0f, 0.0f);
    EXPECT_VECTOR3_BITS(Vector3::get_right(), 1.0f, 0.0f, 0.0f);
    EXPECT_VECTOR3_BITS(Vector3::get_left(), -1.0f, 0.0f, 0.0f);
    const Vector2 up = Vector2::get_up();
    const Vector2 right = Vector2::get_right();
    EXPECT_TRUE(up.x == 0.0f && up.y == 1.0f && right.x == 1.0f && right.y == 0.0f);
    const Vector4 one = Vector4::get_one();
    EXPECT_TRUE(one.x == 1.0f && one.y == 1.0f && one.z == 1.0f && one.w == 1.0f);

    // Starts at 9 in all components, so the zero z below shows that the two-argument constructor
    // writes z and does not leave it alone.
    Vector3 twoArguments{9.0f, 9.0f, 9.0f};
    twoArguments.Ctor(1.0f, 2.0f);
    EXPECT_VECTOR3_BITS(twoArguments, 1.0f, 2.0f, 0.0f);
    // Going through Vector2 loses the z of 3, and the way back fills in 0.
    EXPECT_VECTOR3_BITS(Vector2::ToVector3(Vector2::FromVector3(V3(1.0f, 2.0f, 3.0f))), 1.0f, 2.0f,
                        0.0f);
    const Vector4 fromThree = Vector4::FromVector3(V3(1.0f, 2.0f, 3.0f));
    const Vector4 fromTwo = Vector4::FromVector2(Vector2{1.0f, 2.0f});
    EXPECT_EQ(fromThree.w, 0.0f);
    EXPECT_TRUE(fromTwo.z == 0.0f && fromTwo.w == 0.0f);
}

TEST(Vectors, IndexersReachTheirComponentsAndRaiseOutsideThem)
{
    Vector3 v{1.0f, 2.0f, 3.0f};
    EXPECT_EQ(v.get_Item(2), 3.0f);
    v.set_Item(1, 5.0f);
    EXPECT_EQ(v.y, 5.0f);
    // Just below the range, just above it, and far outside.
    for (const std::int32_t index : {-1, 3, 1000})
    {
        EXPECT_EQ(RaisedClass([&] { v.get_Item(index); }), "System.IndexOutOfRangeException");
        // The setter must raise before it writes. The check after the loop finds the vector still
        // at (1, 5, 3).
        EXPECT_EQ(RaisedClass([&] { v.set_Item(index, 7.0f); }), "System.IndexOutOfRangeException");
    }
    EXPECT_VECTOR3_BITS(v, 1.0f, 5.0f, 3.0f);

    Vector2 two{1.0f, 2.0f};
    EXPECT_EQ(RaisedClass([&] { two.get_Item(2); }), "System.IndexOutOfRangeException");
    Vector4 four{1.0f, 2.0f, 3.0f, 4.0f};
    EXPECT_EQ(four.get_Item(3), 4.0f);
    EXPECT_EQ(RaisedClass([&] { four.set_Item(4, 0.0f); }), "System.IndexOutOfRangeException");
}

TEST(Vectors, EqualityIsApproximateWhileEqualsIsExact)
{
    const Vector3 a{1.0f, 2.0f, 3.0f};
    // Floats near 3 are about 2.4e-7 apart, so this value really lies about 9.06e-6 from 3 and the
    // next one about 1.0014e-5. Together they pin the tolerance to just under or at 1e-5.
    const Vector3 near{1.0f, 2.0f, 3.000009f};
    const Vector3 far{1.0f, 2.0f, 3.00001f};
    EXPECT_TRUE(Vector3::Equality(a, near));
    EXPECT_FALSE(Vector3::NotEquals(a, near));
    EXPECT_FALSE(Vector3::Equality(a, far));
    EXPECT_TRUE(Vector3::NotEquals(a, far));

    Vector3 receiver = a;
    EXPECT_FALSE(receiver.Equals_Impl(ScriptBoxValue(near)));
    EXPECT_TRUE(receiver.Equals_Impl(ScriptBoxValue(a)));
    EXPECT_FALSE(receiver.Equals_Impl(nullptr));
    // The first three components match, but a box of another type is never equal.
    EXPECT_FALSE(receiver.Equals_Impl(ScriptBoxValue(Vector4{1.0f, 2.0f, 3.0f, 0.0f})));
    // Through the virtual call on a box.
    EXPECT_TRUE(ScriptBoxValue(a)->Equals(ScriptBoxValue(a)));

    Vector3 withNaN{kVectorNaN, 0.0f, 0.0f};
    // Equals treats two NaN components as equal, unlike the float operator.
    EXPECT_TRUE(withNaN.Equals_Impl(ScriptBoxValue(withNaN)));
    EXPECT_FALSE(Vector3::Equality(withNaN, withNaN));
    // NotEquals has to be the negation of Equality. The distance here is NaN, so a test of its own
    // for "at least the tolerance" would be false as well.
    EXPECT_TRUE(Vector3::NotEquals(withNaN, withNaN));

    Vector2 two{1.0f, 2.0f};
    EXPECT_TRUE(Vector2::Equality(two, Vector2{1.0f, 2.000009f}));
    EXPECT_FALSE(two.Equals_Impl(ScriptBoxValue(Vector2{1.0f, 2.000009f})));
    Vector4 four{1.0f, 2.0f, 3.0f, 4.0f};
    // The last component is off by about 1.0014e-5, so w takes part in the distance too.
    EXPECT_FALSE(Vector4::Equality(four, Vector4{1.0f, 2.0f, 3.0f, 4.00001f}));
}

TEST(Vectors, HashesMixTheFloatBitsWithArithmeticShifts)
{
    Vector2 two{1.0f, 1.5f};
    // x ^ (y << 2) on the bits: 0x3F800000 ^ (0x3FC00000 << 2) = 0x3F800000 ^ 0xFF000000 =
    // 0xC0800000, which is -1065353216 as a signed number.
    EXPECT_EQ(two.GetHashCode_Impl(), -1065353216);
    Vector3 three{1.0f, 2.0f, 3.0f};
    // z joins shifted right by 2: 0x3F800000 ^ 0 ^ 0x10100000 = 0x2F900000. The bits of 2,
    // 0x40000000, are shifted out entirely.
    EXPECT_EQ(three.GetHashCode_Impl(), 797966336);
    // The negative z is shifted right arithmetically.
    Vector3 negative{0.5f, 1.5f, -1.0f};
    // 0xBF800000 >> 2 keeps the sign and gives 0xEFE00000, so the hash is 0x2FE00000. A logical
    // shift would give 0xEFE00000 and a negative hash.
    EXPECT_EQ(negative.GetHashCode_Impl(), 803209216);
    Vector4 four{1.0f, 2.0f, 3.0f, -4.0f};
    // w joins shifted right by 1: 0x2F900000 ^ 0xE0400000 = 0xCFD00000.
    EXPECT_EQ(four.GetHashCode_Impl(), -808452096);
    // -0 and 0 hash apart; the boxed value hashes through the override.
    Vector3 zero{0.0f, 0.0f, 0.0f};
    Vector3 minusZero{-0.0f, 0.0f, 0.0f};
    EXPECT_EQ(zero.GetHashCode_Impl(), 0);
    // The sign bit of -0 is the one bit set, which is the smallest 32-bit integer.
    EXPECT_EQ(minusZero.GetHashCode_Impl(), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(ScriptBoxValue(three)->GetHashCode(), 797966336);
}

TEST(Vectors, TextsListTheComponentsInOrder)
{
    Vector3 three{1.0f, 2.5f, -3.0f};
    EXPECT_EQ(Text(ScriptBoxValue(three)->ToString()), "(1, 2.5, -3)");
    // The format is applied to each component separately, and the brackets and commas stay as they
    // are.
    EXPECT_EQ(Text(three.ToString(ScriptStringNew("F2"))), "(1.00, 2.50, -3.00)");
    Vector2 two{0.25f, 100.0f};
    EXPECT_EQ(Text(ScriptToString(two)), "(0.25, 100)");
    Vector2 rounded{0.3f, 100.0f};
    EXPECT_EQ(Text(rounded.ToString(ScriptStringNew("0.0"))), "(0.3, 100.0)");
    EXPECT_EQ(Text(ScriptToString(Vector4{1.0f, 2.0f, 3.0f, 4.0f})), "(1, 2, 3, 4)");
}

TEST(Vectors, NormalizationZeroesShortAndNaNVectors)
{
    // The length is 5, so the parts are 3 / 5 and 4 / 5.
    EXPECT_VECTOR3_BITS(Vector3::Normalize(V3(3.0f, 4.0f, 0.0f)), 0.6f, 0.8f, 0.0f);
    EXPECT_VECTOR3_BITS(Vector3::Normalize(V3(0.0f, 0.0f, 0.0f)), 0.0f, 0.0f, 0.0f);
    // The limit is exclusive: a length of 1e-5 still gives zero, while 1.0001e-5 below is scaled
    // to about 1.
    EXPECT_VECTOR3_BITS(Vector3::Normalize(V3(1e-5f, 0.0f, 0.0f)), 0.0f, 0.0f, 0.0f);
    // The length is NaN and fails the comparison with the limit, so the result is zero and the NaN
    // does not spread.
    EXPECT_VECTOR3_BITS(Vector3::Normalize(V3(kVectorNaN, 1.0f, 0.0f)), 0.0f, 0.0f, 0.0f);
    EXPECT_GT(Vector3::Normalize(V3(1.0001e-5f, 0.0f, 0.0f)).x, 0.99f);

    Vector3 inPlace{0.0f, 0.0f, 2.0f};
    // This form changes the vector itself, whereas get_normalized below returns a copy and leaves
    // its receiver at (0, 5, 0).
    inPlace.Normalize();
    EXPECT_VECTOR3_BITS(inPlace, 0.0f, 0.0f, 1.0f);
    Vector3 receiver{0.0f, 5.0f, 0.0f};
    EXPECT_VECTOR3_BITS(receiver.get_normalized(), 0.0f, 1.0f, 0.0f);
    EXPECT_VECTOR3_BITS(receiver, 0.0f, 5.0f, 0.0f);

    Vector2 two{3.0f, 4.0f};
    const Vector2 copy = two.get_normalized();
    EXPECT_TRUE(copy.x == 0.6f && copy.y == 0.8f);
    EXPECT_TRUE(two.x == 3.0f && two.y == 4.0f);
    Vector2 tiny{1e-6f, 0.0f};
    tiny.Normalize();
    EXPECT_TRUE(tiny.x == 0.0f && tiny.y == 0.0f);
}

TEST(Vectors, AnglesTreatAZeroVectorAsPerpendicular)
{
    // The zero vector normalises to zero, so the dot product is 0 and the angle is acos(0) in
    // degrees, about 90.
    EXPECT_FLOAT_BITS(Vector3::Angle(V3(1.0f, 0.0f, 0.0f), V3(0.0f, 0.0f, 0.0f)),
                      std::acos(0.0f) * 57.29578f);
    EXPECT_NEAR(Vector3::Angle(V3(1.0f, 0.0f, 0.0f), V3(0.0f, 0.0f, 0.0f)), 90.0f, 1e-4f);
    EXPECT_NEAR(Vector3::Angle(V3(1.0f, 0.0f, 0.0f), V3(-2.0f, 0.0f, 0.0f)), 180.0f, 1e-4f);
    EXPECT_NEAR(Vector3::Angle(V3(1.0f, 0.0f, 0.0f), V3(1.0f, 1.0f, 0.0f)), 45.0f, 1e-4f);
    // Parallel vectors whose normalized dot rounds above 1 still give 0, not NaN.
    EXPECT_EQ(Vector3::Angle(V3(0.3f, 0.3f, 0.3f), V3(0.3f, 0.3f, 0.3f)), 0.0f);
    EXPECT_NEAR(Vector2::Angle(Vector2{1.0f, 0.0f}, Vector2{0.0f, 0.0f}), 90.0f, 1e-4f);
    EXPECT_NEAR(Vector2::Angle(Vector2{1.0f, 0.0f}, Vector2{-3.0f, 0.0f}), 180.0f, 1e-4f);
}

TEST(Vectors, GeometricHelpers)
{
    EXPECT_VECTOR3_BITS(Vector3::Cross(V3(1.0f, 0.0f, 0.0f), V3(0.0f, 1.0f, 0.0f)), 0.0f, 0.0f,
                        1.0f);
    // By component: 2 * 6 - 3 * 5 = -3, 3 * 4 - 1 * 6 = 6 and 1 * 5 - 2 * 4 = -3.
    EXPECT_VECTOR3_BITS(Vector3::Cross(V3(1.0f, 2.0f, 3.0f), V3(4.0f, 5.0f, 6.0f)), -3.0f, 6.0f,
                        -3.0f);
    // The length of 5 is brought down to 2.5 by halving each component. In the next check the
    // length equals the limit and the vector comes back unchanged.
    EXPECT_VECTOR3_BITS(Vector3::ClampMagnitude(V3(3.0f, 4.0f, 0.0f), 2.5f), 1.5f, 2.0f, 0.0f);
    EXPECT_VECTOR3_BITS(Vector3::ClampMagnitude(V3(3.0f, 4.0f, 0.0f), 5.0f), 3.0f, 4.0f, 0.0f);
    // Projecting on a zero vector would divide 0 by 0, so the answer is zero instead of NaN.
    EXPECT_VECTOR3_BITS(Vector3::Project(V3(1.0f, 1.0f, 1.0f), V3(0.0f, 0.0f, 0.0f)), 0.0f, 0.0f,
                        0.0f);
    // dot 6 over squared length 4 is 1.5, and 1.5 * 2 = 3.
    EXPECT_VECTOR3_BITS(Vector3::Project(V3(1.0f, 3.0f, 1.0f), V3(0.0f, 2.0f, 0.0f)), 0.0f, 3.0f,
                        0.0f);
    EXPECT_VECTOR3_BITS(Vector3::Min(V3(1.0f, 5.0f, -1.0f), V3(2.0f, 4.0f, -2.0f)), 1.0f, 4.0f,
                        -2.0f);
    EXPECT_VECTOR3_BITS(Vector3::Max(V3(1.0f, 5.0f, -1.0f), V3(2.0f, 4.0f, -2.0f)), 2.0f, 5.0f,
                        -1.0f);
    // The factor 2 is clamped to 1, so the end point comes back. Unclamped it would be (4, 8, 16).
    EXPECT_VECTOR3_BITS(Vector3::Lerp(V3(0.0f, 0.0f, 0.0f), V3(2.0f, 4.0f, 8.0f), 2.0f), 2.0f, 4.0f,
                        8.0f);
    EXPECT_VECTOR3_BITS(Vector3::Scale(V3(1.0f, 2.0f, 3.0f), V3(2.0f, 3.0f, 4.0f)), 2.0f, 6.0f,
                        12.0f);
    Vector3 scaled{1.0f, 2.0f, 3.0f};
    // Unlike the static form above, this one overwrites its receiver.
    scaled.Scale(V3(-1.0f, 0.5f, 2.0f));
    EXPECT_VECTOR3_BITS(scaled, -1.0f, 1.0f, 6.0f);
    EXPECT_FLOAT_BITS(Vector3::Distance(V3(1.0f, 1.0f, 1.0f), V3(4.0f, 5.0f, 1.0f)), 5.0f);
    // Division has no guard for zero and follows the float rules: 1 / 0, -1 / 0 and 0 / 0.
    const Vector3 divided = Vector3::Divide(V3(1.0f, -1.0f, 0.0f), 0.0f);
    EXPECT_TRUE(divided.x == kVectorInf && divided.y == -kVectorInf && std::isnan(divided.z));
}

TEST(Vectors, MoveTowardsReturnsTheTargetBitForBit)
{
    // None of these components is exact in binary, so a target reached by adding up a step could
    // differ in the last bit. Once within reach, the target itself must be returned.
    const Vector3 target{0.1f, 0.2f, 0.3f};
    EXPECT_VECTOR3_BITS(Vector3::MoveTowards(V3(0.0f, 0.0f, 0.0f), target, 10.0f), 0.1f, 0.2f,
                        0.3f);
    // Distance and step are both 0. Scaling a step by the distance would divide by zero here.
    EXPECT_VECTOR3_BITS(Vector3::MoveTowards(target, target, 0.0f), 0.1f, 0.2f, 0.3f);
    // Ten units away with a step of 3, so it stops part of the way.
    EXPECT_VECTOR3_BITS(Vector3::MoveTowards(V3(0.0f, 0.0f, 0.0f), V3(0.0f, 10.0f, 0.0f), 3.0f),
                        0.0f, 3.0f, 0.0f);
}

TEST(Vectors, SmoothDampStepsStopsAtTheTargetAndIgnoresAZeroStep)
{
    // No time passes: the value and the velocity stay.
    Vector3 velocity{1.0f, 2.0f, 3.0f};
    // The velocity is passed by reference and updated by the call, so a step of no time must leave
    // it alone too.
    EXPECT_VECTOR3_BITS(Vector3::SmoothDamp(V3(10.0f, 0.0f, 0.0f), V3(2.0f, 0.0f, 0.0f), velocity,
                                            0.5f, kVectorInf, 0.0f),
                        10.0f, 0.0f, 0.0f);
    EXPECT_VECTOR3_BITS(velocity, 1.0f, 2.0f, 3.0f);

    // Fast towards the target: the step lands on it and the velocity is zero.
    velocity = V3(100.0f, 0.0f, 0.0f);
    // At 100 units a second, 0.1 seconds could cover about ten units while the target is one away.
    // The overshoot is cut off at the target, with the velocity dropped so that the next call does
    // not run past it.
    EXPECT_VECTOR3_BITS(Vector3::SmoothDamp(V3(0.0f, 0.0f, 0.0f), V3(1.0f, 0.0f, 0.0f), velocity,
                                            1.0f, kVectorInf, 0.1f),
                        1.0f, 0.0f, 0.0f);
    EXPECT_VECTOR3_BITS(velocity, 0.0f, 0.0f, 0.0f);

    // A smoothing time of 0 behaves as 0.0001.
    Vector3 a{0.0f, 0.0f, 0.0f};
    // Each call gets its own velocity, since the first call writes to the one it is given and
    // would otherwise change the input of the second.
    Vector3 b{0.0f, 0.0f, 0.0f};
    const Vector3 fromZero =
        Vector3::SmoothDamp(V3(0.0f, 0.0f, 0.0f), V3(0.0f, 5.0f, 0.0f), a, 0.0f, 1.0f, 0.01f);
    // Compares the resulting positions bit for bit, which holds only if 0 is raised to exactly
    // 0.0001 before any arithmetic.
    EXPECT_VECTOR3_BITS(
        Vector3::SmoothDamp(V3(0.0f, 0.0f, 0.0f), V3(0.0f, 5.0f, 0.0f), b, 0.0001f, 1.0f, 0.01f),
        fromZero.x, fromZero.y, fromZero.z);
}
} // namespace
