/*
 * Tests the accumulating and the layering of value arrays, their differences, and the quaternion
 * arithmetic beneath them. Accumulation sums weighted inputs, and a finish step then normalises
 * rotations and can fill missing weight from defaults. Layering writes each layer over the output,
 * or over the defaults where nothing was written yet. The output mask has opposite senses in the
 * two: a set flag means written for accumulation but not yet written for layers. Tests therefore
 * reset it before a fresh blend and leave it alone when a second step must build on the first.
 */
#include "Runtime/Animation/Kinevra/ValueArrayBlend.h"

#include "Runtime/Animation/Kinevra/Internal/QuaternionMath.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "tests/Runtime/Animation/Kinevra/PoseTestSupport.h"
#include "tests/Runtime/Animation/Kinevra/ValueArrayTestSupport.h"

#include <gtest/gtest.h>

#define GLM_FORCE_CTOR_INIT
#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace
{
// One value of each blendable kind: position, quaternion, scale, float, int.
const std::initializer_list<std::uint32_t> kBlendTypes = {
    kValueKindPosition, kValueKindQuaternion, kValueKindScale, kValueKindFloat, kValueKindInt};

float Length(const float4& q)
{
    return std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
}

// A unit rotation of about 70 degrees around a slanted axis.
const float4 kTurn = QuaternionNormalize(float4(0.3f, -0.5f, 0.2f, 0.8f));

// Sets the single element that kBlendTypes gives each slot. Masks and weights are untouched, so a
// test must also set the input's mask before a blend will read these values.
void Fill(ValueArray& values, const float4& position, const float4& quaternion, const float4& scale,
          float number, std::int32_t integer)
{
    values.m_PositionValues[0] = position;
    values.m_QuaternionValues[0] = quaternion;
    values.m_ScaleValues[0] = scale;
    values.m_FloatValues[0] = number;
    values.m_IntValues[0] = integer;
}

// All four sets are built from the same type list, so index 0 of a slot means the same value in
// each of them. The allocator is declared first and so outlives the sets, whose destructors return
// their blocks to it before it checks that none are left.
class ValueArrayBlendTest : public ::testing::Test
{
protected:
    CountingAnimationAllocator m_Allocator;
    ValueSet m_Output{m_Allocator, kBlendTypes};
    ValueSet m_Defaults{m_Allocator, kBlendTypes};
    ValueSet m_First{m_Allocator, kBlendTypes};
    ValueSet m_Second{m_Allocator, kBlendTypes};
};
} // namespace

TEST_F(ValueArrayBlendTest, OneInputOfAQuarterIsCompletedByThreeQuartersOfTheDefaults)
{
    Fill(*m_Defaults.values, float4(4, 8, -4, 0), float4(0, 0, 0, 1), float4(2, 2, 2, 1), 8.0f, 3);
    Fill(*m_First.values, float4(1, 2, 3, 0), kTurn, float4(1, 1, 1, 1), 2.0f, 7);
    SetValueArrayMask(*m_First.mask, true);
    // A cleared flag makes the first input start a new sum, so whatever the output held before
    // does not leak in.
    ClearValueArrayMask(*m_Output.mask);
    ValueArrayAccumulate(*m_Output.values, *m_Output.weights, *m_Output.mask, *m_First.values,
                         *m_First.mask, 0.25f);
    // The weight gathered so far is kept per value. The finish step needs it to know that 1 - 0.25
    // = 0.75 must come from the defaults.
    EXPECT_EQ(0.25f, m_Output.weights->m_FloatValues[0]);
    ValueArrayFinishAccumulate(*m_Output.values, *m_Output.mask, *m_Output.weights,
                               m_Defaults.values);

    const ValueArray& out = *m_Output.values;
    // For x this is 0.25 * 1 + 0.75 * 4 = 3.25, and for z it is 0.25 * 3 + 0.75 * -4 = -2.25. The
    // float below is 0.25 * 2 + 0.75 * 8 = 6.5.
    EXPECT_TRUE(Near4(float4(3.25f, 6.5f, -2.25f, 0), out.m_PositionValues[0], 1e-6f));
    EXPECT_TRUE(Near4(float4(1.75f, 1.75f, 1.75f, 1), out.m_ScaleValues[0], 1e-6f));
    EXPECT_FLOAT_EQ(6.5f, out.m_FloatValues[0]);
    EXPECT_EQ(7, out.m_IntValues[0]) << "ints take the input, never the default";
    EXPECT_NEAR(1.0f, Length(out.m_QuaternionValues[0]), 1e-6f);
    // Rotations are mixed lane by lane and then normalised, not interpolated along the arc. The
    // default is the identity, so it adds 0.75 to w alone.
    const float4 mixed = QuaternionNormalize(0.25f * kTurn + float4(0, 0, 0, 0.75f));
    EXPECT_TRUE(Near4(mixed, out.m_QuaternionValues[0], 1e-6f));
    EXPECT_TRUE(m_Output.mask->m_IntValues[0]);
}

TEST_F(ValueArrayBlendTest, IntsGoToTheGreatestWeightAndTheFirstOnTies)
{
    // The last row shows that a first input of weight zero still supplies its int, and that a
    // second of equal weight does not replace it.
    const struct
    {
        float firstWeight, secondWeight;
        std::int32_t expected;
    } rows[] = {{0.5f, 0.5f, 1}, {0.4f, 0.6f, 2}, {0.6f, 0.4f, 1}, {0.0f, 0.0f, 1}};
    Fill(*m_First.values, float4(), float4(0, 0, 0, 1), float4(1, 1, 1, 1), 0.0f, 1);
    Fill(*m_Second.values, float4(), float4(0, 0, 0, 1), float4(1, 1, 1, 1), 0.0f, 2);
    SetValueArrayMask(*m_First.mask, true);
    SetValueArrayMask(*m_Second.mask, true);
    for (const auto& row : rows)
    {
        // The output set is reused for every row. Clearing its mask restarts both the values and
        // the weights they are compared by, so a 0.6 from one row cannot outrank inputs of the
        // next.
        ClearValueArrayMask(*m_Output.mask);
        ValueArrayAccumulate(*m_Output.values, *m_Output.weights, *m_Output.mask, *m_First.values,
                             *m_First.mask, row.firstWeight);
        ValueArrayAccumulate(*m_Output.values, *m_Output.weights, *m_Output.mask, *m_Second.values,
                             *m_Second.mask, row.secondWeight);
        ValueArrayFinishAccumulate(*m_Output.values, *m_Output.mask, *m_Output.weights, nullptr);
        EXPECT_EQ(row.expected, m_Output.values->m_IntValues[0])
            << row.firstWeight << " / " << row.secondWeight;
    }
}

TEST_F(ValueArrayBlendTest, OppositeQuaternionsAreAlignedBeforeTheyAreSummed)
{
    // Negating all four lanes gives the same rotation, yet a plain sum of the two halves would
    // cancel to zero and could not be normalised.
    const float4 negated(-kTurn.x, -kTurn.y, -kTurn.z, -kTurn.w);
    m_First.values->m_QuaternionValues[0] = kTurn;
    m_Second.values->m_QuaternionValues[0] = negated;
    SetValueArrayMask(*m_First.mask, true);
    SetValueArrayMask(*m_Second.mask, true);
    ClearValueArrayMask(*m_Output.mask);
    ValueArrayAccumulate(*m_Output.values, *m_Output.weights, *m_Output.mask, *m_First.values,
                         *m_First.mask, 0.5f);
    ValueArrayAccumulate(*m_Output.values, *m_Output.weights, *m_Output.mask, *m_Second.values,
                         *m_Second.mask, 0.5f);
    ValueArrayFinishAccumulate(*m_Output.values, *m_Output.mask, *m_Output.weights, nullptr);
    const float4 q = m_Output.values->m_QuaternionValues[0];
    EXPECT_NEAR(1.0f, Length(q), 1e-6f) << "not the zero quaternion";
    // The absolute value accepts either sign, since q and -q are the same rotation.
    EXPECT_NEAR(1.0f, std::fabs(QuaternionDot(q, kTurn)), 1e-6f) << "the same rotation";

    // A first input with every lane negative meets a zero sum whose dot
    // product is -0: its sign bit turns it, which is the same rotation.
    ClearValueArrayMask(*m_Output.mask);
    // Each product of a zero lane with a negative lane is -0, and a sum of such terms stays -0.
    // One positive lane would make the dot product +0 and leave the input's sign as it is.
    const float4 allNegative = QuaternionNormalize(float4(-0.5f, -0.5f, -0.5f, -0.5f));
    m_First.values->m_QuaternionValues[0] = allNegative;
    ValueArrayAccumulate(*m_Output.values, *m_Output.weights, *m_Output.mask, *m_First.values,
                         *m_First.mask, 1.0f);
    // The result is read without the finish step, because one unit input of weight 1 is already a
    // unit quaternion.
    EXPECT_TRUE(
        Near4(float4(0.5f, 0.5f, 0.5f, 0.5f), m_Output.values->m_QuaternionValues[0], 1e-6f));
}

TEST_F(ValueArrayBlendTest, AValueWithoutItsInputFlagStaysUnsetAndUnnormalised)
{
    const float4 unnormalised(0, 0, 3, 4);
    // The output gets recognisable old contents, including a quaternion of length 5, so both a
    // stray write and a stray normalisation would show.
    Fill(*m_Output.values, float4(9, 9, 9, 0), unnormalised, float4(5, 5, 5, 5), 9.0f, 9);
    Fill(*m_First.values, float4(1, 1, 1, 0), kTurn, float4(2, 2, 2, 1), 1.0f, 1);
    ClearValueArrayMask(*m_Output.mask);
    ClearValueArrayMask(*m_First.mask);
    m_First.mask->m_FloatValues[0] = true;
    ValueArrayAccumulate(*m_Output.values, *m_Output.weights, *m_Output.mask, *m_First.values,
                         *m_First.mask, 0.5f);
    ValueArrayFinishAccumulate(*m_Output.values, *m_Output.mask, *m_Output.weights,
                               m_Defaults.values);

    // Accumulation sets an output flag only where the input's flag is set, and the finish step
    // passes over values whose output flag is clear. Neither defaults nor normalisation reach
    // them.
    EXPECT_FALSE(m_Output.mask->m_QuaternionValues[0]);
    EXPECT_FALSE(m_Output.mask->m_PositionValues[0]);
    EXPECT_FALSE(m_Output.mask->m_IntValues[0]);
    EXPECT_TRUE(Near4(unnormalised, m_Output.values->m_QuaternionValues[0], 0.0f));
    EXPECT_TRUE(Near4(float4(9, 9, 9, 0), m_Output.values->m_PositionValues[0], 0.0f));
    EXPECT_EQ(9, m_Output.values->m_IntValues[0]);
    // The old 9 is dropped because the output's flag was clear: 0.5 * 1 + 0.5 * 0 = 0.5.
    EXPECT_EQ(0.5f, m_Output.values->m_FloatValues[0])
        << "only the flagged float: half of 1, default 0";
}

TEST_F(ValueArrayBlendTest, ALayerOfWeightOneCopiesAndAHalfLayerInterpolatesAndNormalises)
{
    const float4 unnormalised(0, 0, 3, 4);
    Fill(*m_Defaults.values, float4(2, 0, 0, 0), float4(0, 0, 0, 1), float4(1, 1, 1, 1), 2.0f, 5);
    Fill(*m_First.values, float4(4, 4, 0, 0), unnormalised, float4(3, 3, 3, 1), 6.0f, 8);
    SetValueArrayMask(*m_First.mask, true);

    // All flags on means that no layer has written yet, so this layer is blended over the defaults
    // and not over the output's contents.
    SetValueArrayMask(*m_Output.mask, true);
    ValueArrayLayerBlend(*m_Defaults.values, *m_First.values, *m_First.mask, false,
                         *m_Output.values, *m_Output.mask, 1.0f);
    EXPECT_TRUE(Near4(unnormalised, m_Output.values->m_QuaternionValues[0], 0.0f))
        << "copied, not normalised";
    EXPECT_TRUE(Near4(float4(4, 4, 0, 0), m_Output.values->m_PositionValues[0], 0.0f));
    EXPECT_EQ(6.0f, m_Output.values->m_FloatValues[0]);
    EXPECT_EQ(8, m_Output.values->m_IntValues[0]);
    // Writing a value clears its flag, which makes the next layer start from the output.
    EXPECT_FALSE(m_Output.mask->m_PositionValues[0]) << "written";

    // Turning the flags on again discards the first blend as a base. Without this the half layer
    // would mix with the copied values and give x = 4, not 3.
    SetValueArrayMask(*m_Output.mask, true);
    ValueArrayLayerBlend(*m_Defaults.values, *m_First.values, *m_First.mask, false,
                         *m_Output.values, *m_Output.mask, 0.5f);
    // Halfway from the defaults (2, 0) to the layer (4, 4) is (3, 2). Likewise the float goes from
    // 2 to 6 and stops at 4.
    EXPECT_TRUE(Near4(float4(3, 2, 0, 0), m_Output.values->m_PositionValues[0], 1e-6f))
        << "from the defaults";
    EXPECT_TRUE(Near4(float4(2, 2, 2, 1), m_Output.values->m_ScaleValues[0], 1e-6f));
    EXPECT_EQ(4.0f, m_Output.values->m_FloatValues[0]);
    EXPECT_EQ(5, m_Output.values->m_IntValues[0]) << "0.5 keeps the lower value";
    // Half of (0, 0, 0, 1) plus half of (0, 0, 3, 4) is (0, 0, 1.5, 2.5). The unnormalised input
    // therefore weighs more than its 0.5 suggests.
    EXPECT_TRUE(Near4(QuaternionNormalize(float4(0, 0, 1.5f, 2.5f)),
                      m_Output.values->m_QuaternionValues[0], 1e-6f));
    EXPECT_NEAR(1.0f, Length(m_Output.values->m_QuaternionValues[0]), 1e-6f);

    // A second layer lies on the first's result, no longer on the defaults.
    ValueArrayLayerBlend(*m_Defaults.values, *m_First.values, *m_First.mask, false,
                         *m_Output.values, *m_Output.mask, 0.51f);
    EXPECT_EQ(8, m_Output.values->m_IntValues[0]) << "above 0.5 the layer's int";
    // From the first result, x is 3 + 0.51 * (4 - 3) = 3.51. Starting at the defaults again would
    // give 2 + 0.51 * 2 = 3.02.
    EXPECT_TRUE(Near4(float4(3.51f, 3.02f, 0, 0), m_Output.values->m_PositionValues[0], 1e-6f));
    EXPECT_FLOAT_EQ(5.02f, m_Output.values->m_FloatValues[0]);
}

TEST_F(ValueArrayBlendTest, AdditiveLayersAddToTheDefaultsWhereNothingWasWritten)
{
    // The layer's rotation: a quarter turn around z.
    const float half = std::sqrt(0.5f);
    const float4 quarterTurn(0, 0, half, half);
    Fill(*m_Defaults.values, float4(1, 1, 1, 0), kTurn, float4(1, 1, 1, 1), 1.0f, 5);
    Fill(*m_First.values, float4(2, 0, 0, 0), quarterTurn, float4(0.5f, 0.5f, 0.5f, 0), 3.0f, 8);
    SetValueArrayMask(*m_First.mask, true);
    // These contents differ from the defaults, so each result below tells which of the two the
    // layer was added to.
    Fill(*m_Output.values, float4(10, 10, 10, 0), float4(0, 0, 0, 1), float4(3, 3, 3, 1), 10.0f, 0);

    // Position not written yet (on the defaults), the rest written below.
    SetValueArrayMask(*m_Output.mask, false);
    // Position and rotation have their flags on and start from the defaults. Scale, float and int
    // have them off and start from the output.
    m_Output.mask->m_PositionValues[0] = true;
    m_Output.mask->m_QuaternionValues[0] = true;
    ValueArrayLayerBlend(*m_Defaults.values, *m_First.values, *m_First.mask, true, *m_Output.values,
                         *m_Output.mask, 1.0f);
    EXPECT_TRUE(Near4(float4(3, 1, 1, 0), m_Output.values->m_PositionValues[0], 0.0f))
        << "defaults + input";
    // Unlike an overriding layer, weight 1 does not replace the base: 3 + 0.5 = 3.5, and the float
    // is 10 + 3 = 13. An int cannot be added this way and is taken from the layer.
    EXPECT_TRUE(Near4(float4(3.5f, 3.5f, 3.5f, 1), m_Output.values->m_ScaleValues[0], 0.0f))
        << "still adds at 1";
    EXPECT_EQ(13.0f, m_Output.values->m_FloatValues[0]);
    EXPECT_EQ(8, m_Output.values->m_IntValues[0]);
    // The default rotation followed by the layer's.
    EXPECT_TRUE(Near4(QuaternionMultiply(kTurn, quarterTurn),
                      m_Output.values->m_QuaternionValues[0], 1e-6f));

    // At 0.5 the layer's rotation has its vector part halved towards the
    // identity.
    SetValueArrayMask(*m_Output.mask, true);
    ValueArrayLayerBlend(*m_Defaults.values, *m_First.values, *m_First.mask, true, *m_Output.values,
                         *m_Output.mask, 0.5f);
    // Only the vector part is halved while w stays, so normalising gives a turn of about 53
    // degrees, not exactly half of 90.
    const float4 shorterTurn = QuaternionNormalize(float4(0, 0, 0.5f * half, half));
    EXPECT_TRUE(Near4(QuaternionMultiply(kTurn, shorterTurn),
                      m_Output.values->m_QuaternionValues[0], 1e-6f));
    // The scaled layer is added to the default: 1 + 0.5 * 2 = 2 in x.
    EXPECT_TRUE(Near4(float4(2, 1, 1, 0), m_Output.values->m_PositionValues[0], 0.0f));

    // Once inverted, the mask reads written only where a layer wrote.
    ValueSet partial(m_Allocator, kBlendTypes);
    ClearValueArrayMask(*partial.mask);
    // Only the float is flagged in the input, so the layer clears only the float's flag in the
    // output mask. The other flags stay on and inversion turns them off.
    partial.mask->m_FloatValues[0] = true;
    SetValueArrayMask(*m_Output.mask, true);
    ValueArrayLayerBlend(*m_Defaults.values, *partial.values, *partial.mask, true, *m_Output.values,
                         *m_Output.mask, 1.0f);
    InvertValueArrayMask(*m_Output.mask);
    EXPECT_TRUE(m_Output.mask->m_FloatValues[0]);
    EXPECT_FALSE(m_Output.mask->m_PositionValues[0]);
    EXPECT_FALSE(m_Output.mask->m_IntValues[0]);
}

TEST_F(ValueArrayBlendTest, SubtractingAnArrayFromItselfGivesZerosAndIdentities)
{
    Fill(*m_First.values, float4(1, -2, 3, 0), kTurn, float4(2, 3, 4, 1), 5.0f, 6);
    Fill(*m_Second.values, float4(1, -2, 3, 0), kTurn, float4(2, 3, 4, 1), 5.0f, 6);
    SetValueArrayMask(*m_First.mask, true);
    // The second argument is changed in place and becomes itself minus the first. The mask chooses
    // which of its values are touched.
    ValueArraySubtract(*m_Second.values, *m_First.values, *m_First.mask);
    EXPECT_TRUE(Near4(float4(0, 0, 0, 0), m_First.values->m_PositionValues[0], 0.0f));
    EXPECT_TRUE(Near4(float4(0, 0, 0, 0), m_First.values->m_ScaleValues[0], 0.0f));
    EXPECT_EQ(0.0f, m_First.values->m_FloatValues[0]);
    // The difference of two rotations is a rotation too, so equal inputs give the identity where
    // the other kinds give zero.
    EXPECT_TRUE(Near4(float4(0, 0, 0, 1), m_First.values->m_QuaternionValues[0], 1e-6f));
    EXPECT_EQ(6, m_First.values->m_IntValues[0]) << "ints are left alone";

    // An unflagged value is not touched.
    Fill(*m_First.values, float4(1, -2, 3, 0), kTurn, float4(2, 3, 4, 1), 5.0f, 6);
    ClearValueArrayMask(*m_First.mask);
    ValueArraySubtract(*m_Second.values, *m_First.values, *m_First.mask);
    EXPECT_EQ(5.0f, m_First.values->m_FloatValues[0]);
    EXPECT_TRUE(Near4(kTurn, m_First.values->m_QuaternionValues[0], 0.0f));
}

// Adds x times the difference of two arrays to the output, with x beyond 1 and below 0. For x =
// 1.5 the position is 1.5 * 2 = 3 and the float 1.5 * 4 = 6; for x = -0.5 they are -1 and -2.
TEST_F(ValueArrayBlendTest, ScaledDifferencesAreNotClamped)
{
    // a - b: position (2, 0, 0, 0), scale (0, 1, 0, 0), float 4, rotation a
    // quarter turn around y.
    const float half = std::sqrt(0.5f);
    Fill(*m_First.values, float4(3, 1, 0, 0), float4(0, half, 0, half), float4(1, 2, 1, 1), 5.0f,
         1);
    Fill(*m_Second.values, float4(1, 1, 0, 0), float4(0, 0, 0, 1), float4(1, 1, 1, 1), 1.0f, 2);
    const struct
    {
        float x;
        float4 position;
        float number;
    } rows[] = {{1.5f, float4(3, 0, 0, 0), 6.0f},
                {-0.5f, float4(-1, 0, 0, 0), -2.0f},
                {0.0f, float4(0, 0, 0, 0), 0.0f}};
    SetValueArrayMask(*m_Output.mask, true);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.x);
        // The function adds to what the output holds, so every row needs a fresh base. Otherwise
        // the second row's position would be 3 - 1 = 2.
        Fill(*m_Output.values, float4(0, 0, 0, 0), float4(0, 0, 0, 1), float4(1, 1, 1, 1), 0.0f, 7);
        ValueArrayAddScaledDifference(*m_First.values, *m_Second.values, *m_Output.values,
                                      *m_Output.mask, row.x);
        EXPECT_TRUE(Near4(row.position, m_Output.values->m_PositionValues[0], 1e-6f));
        EXPECT_TRUE(Near4(float4(1, 1 + row.x, 1, 1), m_Output.values->m_ScaleValues[0], 1e-6f));
        EXPECT_FLOAT_EQ(row.number, m_Output.values->m_FloatValues[0]);
        EXPECT_EQ(7, m_Output.values->m_IntValues[0]);
        // The quarter turn's vector part scaled by x, then renormalised.
        EXPECT_TRUE(Near4(QuaternionNormalize(float4(0, row.x * half, 0, half)),
                          m_Output.values->m_QuaternionValues[0], 1e-6f));
    }
}

// The blending's quaternion arithmetic against an independent library.
TEST(QuaternionMath, ProductsAndNormalisationAgreeWithGlm)
{
    // The samples mix unit, tiny and large quaternions, because the product must hold for any
    // length and normalisation must cope with lengths far from 1.
    const float4 samples[] = {kTurn,
                              float4(0, 0, 0, 1),
                              float4(0.1f, 0.2f, 0.3f, 0.9f),
                              float4(-0.7f, 0.1f, 0.7f, 0.1f),
                              float4(3, -4, 12, 1),
                              float4(1e-3f, 2e-3f, -1e-3f, 4e-3f),
                              float4(250, 100, -75, 20)};
    // The glm constructor takes w first, while float4 keeps it last.
    const auto toGlm = [](const float4& q) { return glm::quat(q.w, q.x, q.y, q.z); };
    const auto fromGlm = [](const glm::quat& q) { return float4(q.x, q.y, q.z, q.w); };
    for (const float4& a : samples)
    {
        const glm::quat normalised = glm::normalize(toGlm(a));
        EXPECT_TRUE(Near4(fromGlm(normalised), QuaternionNormalize(a), 1e-6f));
        EXPECT_TRUE(Near4(fromGlm(glm::conjugate(toGlm(a))), QuaternionConjugate(a), 0.0f));
        for (const float4& b : samples)
        {
            const glm::quat product = toGlm(a) * toGlm(b);
            // Rounding error grows with the factors' lengths, so the tolerance does too. The last
            // sample has length 280, and its square of about 78500 is far too large for a float to
            // be exact to 1e-6. The floor of 1 keeps the tolerance from shrinking for tiny
            // samples.
            const float scale = std::max(1.0f, glm::length(toGlm(a)) * glm::length(toGlm(b)));
            EXPECT_TRUE(Near4(fromGlm(product), QuaternionMultiply(a, b), 1e-6f * scale));
            const float4 unitA = QuaternionNormalize(a);
            const float4 unitB = QuaternionNormalize(b);
            // Repeats the product with unit inputs, where no scaled tolerance is needed.
            EXPECT_TRUE(Near4(fromGlm(glm::normalize(toGlm(unitA) * toGlm(unitB))),
                              QuaternionNormalize(QuaternionMultiply(unitA, unitB)), 1e-6f));
        }
    }
}
