/*
 * Checks how playback time becomes clip time, and how clip output, a flat float array indexed by
 * curve, becomes typed values and human poses. For the value tests MapStorage names the curve
 * behind each slot and BoundSet supplies slots of matching kinds. The start and stop test runs the
 * output copy first, because the mask it yields decides which slots get filled. The pose test goes
 * through the index array of the muscle constant instead, where an out-of-range entry counts as no
 * curve.
 */
#include "Runtime/Animation/Kinevra/Evaluation/ClipSampling.h"

#include "Runtime/Animation/Kinevra/HumanPoseOperations.h"
#include "tests/Runtime/Animation/Kinevra/Evaluation/EvaluationTestSupport.h"
#include "tests/Runtime/Animation/Kinevra/ValueArrayTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
void ExpectVector(const float4& expected, const float4& actual, const char* what)
{
    EXPECT_EQ(expected.x, actual.x) << what;
    EXPECT_EQ(expected.y, actual.y) << what;
    EXPECT_EQ(expected.z, actual.z) << what;
    EXPECT_EQ(expected.w, actual.w) << what;
}

// A normalised rotation goes through the processor's reciprocal-square-root
// estimate, whose last bits differ between processor makers even after the
// two refining steps.
void ExpectRotation(const float4& expected, const float4& actual, const char* what)
{
    // EXPECT_FLOAT_EQ allows four units in the last place per component. Signs still count, so q
    // and -q do not match although they are the same rotation.
    EXPECT_FLOAT_EQ(expected.x, actual.x) << what;
    EXPECT_FLOAT_EQ(expected.y, actual.y) << what;
    EXPECT_FLOAT_EQ(expected.z, actual.z) << what;
    EXPECT_FLOAT_EQ(expected.w, actual.w) << what;
}

// Index arrays of a binding map over caller-owned storage.
struct MapStorage
{
    // An entry is the first curve of its slot: the position takes curves 0 to 2, the quaternion 3
    // to 6, the first float 7. An entry of -1 means no curve. With the integers at 8 to 10, the
    // output needs 11 floats.
    std::int16_t positions[1] = {0};
    std::int16_t quaternions[1] = {3};
    std::int16_t scales[1] = {-1};
    std::int16_t floats[2] = {7, -1};
    std::int16_t ints[3] = {8, 9, 10};
    // Four 32-bit entries 8 bytes apart, filler between them.
    std::int32_t table[8] = {10, -5, 20, -5, 30, -5, 40, -5};

    // The map refers to the arrays inside this object, so the storage must outlive the map.
    // Without a table, pointer and count are cleared together.
    void Bind(ClipBindingMap& map, bool withTable)
    {
        map.m_PositionIndices.Set(positions);
        map.m_QuaternionIndices.Set(quaternions);
        map.m_ScaleIndices.Set(scales);
        map.m_FloatIndices.Set(floats);
        map.m_IntIndices.Set(ints);
        map.m_DiscreteValues.Set(withTable ? reinterpret_cast<const std::uint8_t*>(table)
                                           : nullptr);
        map.m_DiscreteValueCount = withTable ? 4 : 0;
    }
};

// position, quaternion, scale, two floats, three ints.
struct BoundSet : ValueSet
{
    explicit BoundSet(kinevra::memory::Allocator& allocator)
        : ValueSet(allocator,
                   {kValueKindPosition, kValueKindQuaternion, kValueKindScale, kValueKindFloat,
                    kValueKindFloat, kValueKindInt, kValueKindInt, kValueKindInt})
    {
    }
};
} // namespace

TEST(ClipSampling, ClipTimeLoopsClampsOffsetsAndReverses)
{
    const float kNegativeZero = -0.0f;
    // The clip time is start + u * (stop - start). In the fifth row 0.3 plus offset 0.5 is 0.8,
    // the negative speed flips it to 0.2, and 1 + 0.2 * 2 = 1.4. The fourth row has the same input
    // without looping and ignores the offset: 1 - 0.3 = 0.7.
    const struct
    {
        bool loop;
        float time;
        // A negative offset can leave u below zero: 0.1 - 0.5 stays -0.4 and the clip time 0.2
        // lies before the start, because the negative flag passed below looks at time alone. A
        // time of -0.3 sets that flag and wraps to 0.7.
        float cycleOffset;
        // The sign bit decides the direction, not a comparison with zero, so a speed of -0 turns
        // 0.3 into 0.7.
        float speed;
        float start;
        float stop;
        float u;
        float clipTime;
    } rows[] = {
        {false, 0.3f, 0.0f, 1.0f, 1, 3, 0.3f, 1.6f},
        {true, 1.3f, 0.0f, 1.0f, 1, 3, 0.3f, 1.6f},
        {true, -0.3f, 0.0f, 1.0f, 1, 3, 0.7f, 2.4f},
        {false, 0.3f, 0.5f, -1.0f, 1, 3, 0.7f, 2.4f},
        {true, 0.3f, 0.5f, -1.0f, 1, 3, 0.2f, 1.4f},
        {true, 0.1f, -0.5f, 1.0f, 1, 3, -0.4f, 0.2f},
        {true, 1.0f, 0.0f, 1.0f, 1, 3, 0.0f, 1.0f},
        {false, 1.0f, 0.0f, 1.0f, 1, 3, 1.0f, 3.0f},
        {false, 2.5f, 0.0f, 1.0f, 1, 3, 1.0f, 3.0f},
        {false, -0.5f, 0.0f, 1.0f, 1, 3, 0.0f, 1.0f},
        {true, 0.25f, 0.0f, -1.0f, 1, 3, 0.75f, 2.5f},
        {false, 0.3f, 0.0f, kNegativeZero, 1, 3, 0.7f, 2.4f},
        {true, 0.0f, 0.75f, 1.0f, 2, 2, 0.75f, 2.0f},
    };
    for (const auto& row : rows)
    {
        float u = -9.0f;
        float whole = -9.0f;
        const float clipTime = ComputeClipTime(row.loop, u, whole, row.time < 0.0f, row.time,
                                               row.start, row.stop, row.cycleOffset, row.speed);
        EXPECT_NEAR(row.u, u, 1e-6f) << row.loop << " " << row.time << " " << row.speed;
        EXPECT_NEAR(row.clipTime, clipTime, 1e-6f)
            << row.loop << " " << row.time << " " << row.speed;
        // The offset counts here even without looping, and clamping u does not touch it: time 2.5
        // gives u = 1 but whole = 2.
        EXPECT_EQ(std::trunc(row.time + row.cycleOffset), whole) << row.time;
    }
}

TEST(ClipSampling, OutputCopiesIntoEverySlotWithDefaultsAndDiscreteTable)
{
    CountingAnimationAllocator allocator;
    BoundSet defaults(allocator);
    defaults.values->m_ScaleValues[0] = float4(2, 2, 2, 1);
    defaults.values->m_FloatValues[1] = 42.0f;
    for (int j = 0; j < 3; ++j)
        defaults.values->m_IntValues[j] = 99;
    // Entries 8 to 10 are table indices held as floats, not integer results. 2.7 has to truncate
    // to 2, since rounding to 3 would fetch 40 instead of 30.
    const float output[] = {1, 2, 3, 0.1f, 0.2f, 0.3f, 0.4f, 5, 2.7f, -1.0f, 7.0f};

    for (bool withTable : {true, false})
    {
        for (std::uint8_t missingFlag : {0, 1})
        {
            BoundSet target(allocator);
            MapStorage storage;
            ClipBindingMap map;
            storage.Bind(map, withTable);
            CopyClipOutputToValues(*defaults.values, output, map, 8, *target.values, *target.mask,
                                   missingFlag);

            const ValueArray& v = *target.values;
            ExpectVector(float4(1, 2, 3, 0), v.m_PositionValues[0], "position");
            ExpectVector(float4(0.1f, 0.2f, 0.3f, 0.4f), v.m_QuaternionValues[0],
                         "quaternion, not normalised");
            ExpectVector(float4(2, 2, 2, 1), v.m_ScaleValues[0], "scale from the defaults");
            EXPECT_EQ(5.0f, v.m_FloatValues[0]);
            EXPECT_EQ(42.0f, v.m_FloatValues[1]);
            // 2.7 reads 16 bytes in, -1 the first entry, 7 is past the table.
            EXPECT_EQ(withTable ? 30 : 99, v.m_IntValues[0]);
            EXPECT_EQ(withTable ? 10 : 99, v.m_IntValues[1]);
            EXPECT_EQ(99, v.m_IntValues[2]);

            const ValueArrayMask& m = *target.mask;
            const bool missing = missingFlag != 0;
            EXPECT_TRUE(m.m_PositionValues[0] && m.m_QuaternionValues[0] && m.m_FloatValues[0]);
            // A failed table lookup still marks the slot: it has a curve, even though its value
            // came from the defaults. The missing flag only reaches slots without a curve.
            EXPECT_TRUE(m.m_IntValues[0] && m.m_IntValues[1] && m.m_IntValues[2]);
            EXPECT_EQ(missing, m.m_ScaleValues[0]);
            EXPECT_EQ(missing, m.m_FloatValues[1]);
        }
    }
}

TEST(ClipSampling, StartAndStopValuesFillOnlyMaskedBoundValues)
{
    MuscleClipDescription description;
    description.constants.assign(11, 0.0f);
    BuiltMuscleClip built(description);
    ValueDelta* deltas = built.constant->m_ValueArrayDelta.Get();
    for (int i = 0; i < 11; ++i)
        deltas[i] = ValueDelta{float(i), 100.0f + i};

    CountingAnimationAllocator allocator;
    BoundSet evaluated(allocator);
    BoundSet start(allocator);
    BoundSet stop(allocator);
    MapStorage storage;
    ClipBindingMap map;
    storage.Bind(map, true);
    const float output[11] = {};
    // This call is made for its mask. The values serve as their own defaults, and a missing flag
    // of 1 also marks the scale, so the fill below meets a slot that is masked but has no curve.
    CopyClipOutputToValues(*evaluated.values, output, map, 8, *evaluated.values, *evaluated.mask,
                           1);
    // Curve 7 has a start value of 7, so a fill that ignored the mask would leave 7 here instead
    // of 0.
    evaluated.mask->m_FloatValues[0] = false;

    FillClipStartStopValues(*built.constant, map, *evaluated.mask, *start.values, *stop.values);
    ExpectVector(float4(0, 1, 2, 0), start.values->m_PositionValues[0], "start position");
    ExpectVector(float4(100, 101, 102, 0), stop.values->m_PositionValues[0], "stop position");
    ExpectVector(float4(3, 4, 5, 6), start.values->m_QuaternionValues[0], "start rotation");
    ExpectVector(float4(103, 104, 105, 106), stop.values->m_QuaternionValues[0], "stop rotation");
    ExpectVector(float4(1, 1, 1, 1), start.values->m_ScaleValues[0],
                 "marked missing: default kept");
    EXPECT_EQ(0.0f, start.values->m_FloatValues[0]) << "unmasked";
    EXPECT_EQ(0, start.values->m_IntValues[0]) << "integers have no start value";

    // A curve past the delta table keeps the defaults too.
    built.constant->m_ValueArrayDeltaCount = 5;
    BoundSet shortStart(allocator);
    BoundSet shortStop(allocator);
    FillClipStartStopValues(*built.constant, map, *evaluated.mask, *shortStart.values,
                            *shortStop.values);
    ExpectVector(float4(0, 1, 2, 0), shortStart.values->m_PositionValues[0], "inside the table");
    ExpectVector(float4(0, 0, 0, 1), shortStart.values->m_QuaternionValues[0],
                 "runs past the table");
}

TEST(ClipSampling, HumanPoseReadsTheHumanoidSlots)
{
    // Curves 0-6 drive the root, 7 a muscle, 8 a finger, 9 a translation DoF.
    MuscleClipDescription description;
    description.constants = {1, 2, 3, 0, 0, 0, 2, 0.5f, 0.25f, 0.75f};
    description.slotCurves = {{7, 0},  {8, 1},  {9, 2},  {10, 3},  {11, 4},
                              {12, 5}, {13, 6}, {42, 7}, {114, 8}, {136, 9}};
    BuiltMuscleClip built(description);
    ClipMuscleConstant& constant = *built.constant;
    // An entry at the curve count reads as no curve.
    constant.m_IndexArray[43] = 10;
    // Slot 17 belongs to the rotation of the first goal, which then falls back to identity. The
    // range check must come before the read, as output holds only ten floats.
    constant.m_IndexArray[17] = 1000;
    ValueDelta* deltas = constant.m_ValueArrayDelta.Get();
    float output[10];
    for (int i = 0; i < 10; ++i)
        output[i] = description.constants[std::size_t(i)];

    HumanPose sampled;
    HumanPoseInit(sampled);
    // The stale 9 proves that a muscle without a curve is written as 0 and not left alone.
    sampled.m_DoFArray[1] = 9.0f;
    HumanPoseFromClipOutput(constant, output, sampled);
    ExpectVector(float4(1, 2, 3, 0), sampled.m_RootX.t, "root t");
    ExpectRotation(float4(0, 0, 0, 1), sampled.m_RootX.q, "root q, normalised");
    EXPECT_EQ(0.5f, sampled.m_DoFArray[0]);
    EXPECT_EQ(0.0f, sampled.m_DoFArray[1]) << "index at the curve count";
    EXPECT_EQ(0.25f, sampled.m_RightHandPose.m_DoFArray[0]);
    ExpectVector(float4(0, 0, 0.75f, 0), sampled.m_TDoFArray[0], "TDoF");
    ExpectRotation(float4(0, 0, 0, 1), sampled.m_GoalArray[0].m_X.q, "goal without curves");

    // Start values: root t from the deltas, and an entry past the delta
    // count reads as no curve.
    for (int i = 0; i < 10; ++i)
        deltas[i].m_Start = 10.0f + i;
    // Curves 0 to 7 remain readable, so the muscle on curve 7 still gives 10 + 7 = 17 while the
    // finger on curve 8 drops out.
    constant.m_ValueArrayDeltaCount = 8;
    HumanPose start;
    HumanPoseInit(start);
    HumanPoseFromClipStartValues(constant, deltas, start);
    ExpectVector(float4(10, 11, 12, 0), start.m_RootX.t, "start root t");
    EXPECT_EQ(17.0f, start.m_DoFArray[0]);
    EXPECT_EQ(0.0f, start.m_RightHandPose.m_DoFArray[0]) << "curve 8 is past the deltas";

    // No humanoid curves at all: the neutral pose.
    MuscleClipDescription none;
    none.constants = {4.0f};
    BuiltMuscleClip plain(none);
    HumanPose neutral;
    HumanPoseInit(neutral);
    // The only curve holds 4, but no humanoid slot names it. A slot wrongly resolved to curve 0
    // would bring that 4 into the pose.
    const float one = 4.0f;
    HumanPoseFromClipOutput(*plain.constant, &one, neutral);
    ExpectVector(float4(0, 0, 0, 0), neutral.m_RootX.t, "no root t");
    ExpectRotation(float4(0, 0, 0, 1), neutral.m_RootX.q, "no root q");
    for (const HumanGoal& goal : neutral.m_GoalArray)
        ExpectRotation(float4(0, 0, 0, 1), goal.m_X.q, "no goal q");
    for (float dof : neutral.m_DoFArray)
        EXPECT_EQ(0.0f, dof);
    for (const float4& tdof : neutral.m_TDoFArray)
        ExpectVector(float4(0, 0, 0, 0), tdof, "no TDoF");
}
