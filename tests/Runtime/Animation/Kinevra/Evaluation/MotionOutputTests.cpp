/*
 * Checks how motion records are summed, blended, copied, reset and turned into per-frame deltas. A
 * common source with distinct values goes into fresh records, so a member that is skipped or mixed
 * up shows as a wrong number. A weighted sum has to be zeroed, accumulated and then finished with
 * the total weight, while blend and copy work in one call. Two flags and a body mask choose the
 * members in these operations, and the foot speeds follow a rule of their own: the larger value
 * wins.
 */
#include "Runtime/Animation/Kinevra/Evaluation/MotionOutput.h"

#include "Runtime/Animation/Kinevra/HumanPoseOperations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// A source with every member distinct: unit rotations, foot speeds 1-4.
MotionOutput MakeSource()
{
    MotionOutput m;
    m.deltaTime = 0.5f;
    m.velocity = float4(1, 2, 3, 0);
    m.angularVelocity = float4(0, 4, 0, 0);
    xform* transforms[] = {&m.motionX,       &m.motionStartX,      &m.motionStopX,
                           &m.previousRootX, &m.previousLeftFootX, &m.previousRightFootX,
                           &m.targetX};
    float k = 1.0f;
    // k runs from 1 to 7 in list order: the third transform gets t = (3, -3, 6) and a turn of 0.6
    // radians about y, stored as its half angle 0.3. previousMotionX is not in the list and keeps
    // its default, which the tests for untouched members rely on.
    for (xform* x : transforms)
    {
        x->t = float4(k, -k, 2 * k, 0);
        const float half = 0.1f * k;
        x->q = float4(0, std::sin(half), 0, std::cos(half));
        k += 1.0f;
    }
    m.gravityWeight = 0.8f;
    m.pivotFactor = 0.3f;
    m.leftFootSpeedT = 1;
    m.leftFootSpeedQ = 2;
    m.rightFootSpeedT = 3;
    m.rightFootSpeedQ = 4;
    return m;
}

void ExpectNear(const float4& expected, const float4& actual, float tolerance, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
    EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
    EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
    EXPECT_NEAR(expected.w, actual.w, tolerance) << what;
}

float4 Scaled(const float4& v, float s)
{
    return float4(s * v.x, s * v.y, s * v.z, s * v.w);
}

float4 Normalised(const float4& q)
{
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return float4(q.x / length, q.y / length, q.z / length, q.w / length);
}

HumanPoseMask MaskOf(std::initializer_list<std::uint32_t> bits)
{
    HumanPoseMask mask;
    for (std::uint32_t bit : bits)
        mask.Set(bit);
    return mask;
}
} // namespace

TEST(MotionOutput, WeightedSumsAverageAndLeanTowardsTheIdentity)
{
    const MotionOutput source = MakeSource();
    const HumanPoseMask full = FullHumanPoseMask();

    // Two equal halves give the source back.
    MotionOutput sum;
    // A fresh record holds identity rotations. Summed on top of those, two halves would lean
    // towards the identity instead of returning the source, so the zeroing has to come first.
    MotionOutputSetZero(sum, true, true);
    MotionOutputAccumulate(sum, source, true, true, full, 0.5f);
    MotionOutputAccumulate(sum, source, true, true, full, 0.5f);
    // The last argument is the sum of the weights. At 1 nothing is missing and no identity is
    // mixed in.
    MotionOutputFinishAccumulate(sum, true, true, full, 1.0f);
    ExpectNear(source.motionX.q, sum.motionX.q, 1e-6f, "halves: rotation");
    ExpectNear(source.previousLeftFootX.t, sum.previousLeftFootX.t, 1e-6f, "halves: foot");
    ExpectNear(source.velocity, sum.velocity, 1e-6f, "halves: velocity");
    EXPECT_NEAR(source.gravityWeight, sum.gravityWeight, 1e-6f);
    EXPECT_NEAR(source.pivotFactor, sum.pivotFactor, 1e-6f);
    // Averaging would also give 4 here, but so would each half alone: the weight does not scale a
    // foot speed.
    EXPECT_EQ(4.0f, sum.rightFootSpeedQ) << "foot speeds take the larger";

    // A quarter: rotations lean to the identity, velocity a quarter, gravity
    // weight the source's.
    MotionOutput quarter;
    MotionOutputSetZero(quarter, true, true);
    MotionOutputAccumulate(quarter, source, true, true, full, 0.25f);
    MotionOutputFinishAccumulate(quarter, true, true, full, 0.25f);
    const float4 q = source.targetX.q;
    // The missing weight 0.75 is filled with the identity, which adds to w only. targetX has half
    // angle 0.7, so (0.161, 0.941) in y and w normalises to about (0.169, 0.986).
    ExpectNear(Normalised(float4(0.25f * q.x, 0.25f * q.y, 0.25f * q.z, 0.25f * q.w + 0.75f)),
               quarter.targetX.q, 1e-6f, "quarter: rotation");
    ExpectNear(Scaled(source.velocity, 0.25f), quarter.velocity, 1e-6f, "quarter: velocity");
    // The gravity weight comes back as 0.8 and not as a quarter of it, unlike the velocity, which
    // fades to (0.25, 0.5, 0.75).
    EXPECT_NEAR(source.gravityWeight, quarter.gravityWeight, 1e-6f);

    // q then -q: the second is aligned to the first.
    MotionOutput flipped = source;
    // Both signs mean the same rotation, but added as they are, 0.5q - 0.5q would cancel to zero
    // and leave nothing to normalise.
    flipped.motionX.q = Scaled(source.motionX.q, -1.0f);
    MotionOutput aligned;
    MotionOutputSetZero(aligned, true, false);
    MotionOutputAccumulate(aligned, source, true, false, full, 0.5f);
    MotionOutputAccumulate(aligned, flipped, true, false, full, 0.5f);
    MotionOutputFinishAccumulate(aligned, true, false, full, 1.0f);
    ExpectNear(source.motionX.q, aligned.motionX.q, 1e-6f, "q then -q");
}

TEST(MotionOutput, FlagsAndMaskBitsSelectTheMembers)
{
    const MotionOutput source = MakeSource();
    const struct
    {
        // The booleans after the mask tell which members must arrive. Root motion alone brings
        // velocities and motion transforms even with an empty mask. For a humanoid, bit 0 selects
        // the root and target together with the velocities, bits 53 and 54 the left and right
        // foot, and the scalars need no bit of their own.
        const char* name;
        bool rootMotion;
        bool humanoid;
        HumanPoseMask mask;
        bool velocities, generic, root, leftFoot, rightFoot, scalars;
    } rows[] = {
        {"nothing", false, false, FullHumanPoseMask(), false, false, false, false, false, false},
        {"root motion", true, false, HumanPoseMask(), true, true, false, false, false, false},
        {"humanoid, root bit", false, true, MaskOf({0}), true, false, true, false, false, true},
        {"humanoid, feet bits", false, true, MaskOf({53, 54}), false, false, false, true, true,
         true},
        {"humanoid, left foot", false, true, MaskOf({53}), false, false, false, true, false, true},
    };
    for (const auto& row : rows)
    {
        MotionOutput copy;
        MotionOutputCopy(copy, source, row.rootMotion, row.humanoid, row.mask);
        MotionOutput blended;
        // A factor above 1 makes the blend a plain copy, so one table with exact comparisons
        // serves both functions.
        MotionOutputBlend(blended, source, row.rootMotion, row.humanoid, row.mask, 1.5f);
        for (const MotionOutput* m : {&copy, &blended})
        {
            EXPECT_EQ(row.velocities, m->velocity.x == source.velocity.x) << row.name;
            // The gravity weight travels with the velocities and not with pivotFactor. An
            // unselected member keeps its default, which differs from the source, so equality
            // shows whether it was written.
            EXPECT_EQ(row.velocities, m->gravityWeight == source.gravityWeight) << row.name;
            EXPECT_EQ(row.generic, m->motionStopX.t.x == source.motionStopX.t.x) << row.name;
            EXPECT_EQ(row.root, m->targetX.t.x == source.targetX.t.x) << row.name;
            EXPECT_EQ(row.root, m->previousRootX.q.y == source.previousRootX.q.y) << row.name;
            EXPECT_EQ(row.leftFoot, m->previousLeftFootX.t.x == source.previousLeftFootX.t.x)
                << row.name;
            EXPECT_EQ(row.rightFoot, m->previousRightFootX.t.x == source.previousRightFootX.t.x)
                << row.name;
            EXPECT_EQ(row.scalars, m->pivotFactor == source.pivotFactor) << row.name;
            EXPECT_EQ(0.0f, m->deltaTime) << row.name << ": never blended";
            EXPECT_EQ(0.0f, m->previousMotionX.t.x) << row.name << ": never blended";
        }
    }
}

TEST(MotionOutput, BlendMovesTowardsTheSourceAndCopiesPastOne)
{
    const MotionOutput source = MakeSource();
    const HumanPoseMask full = FullHumanPoseMask();
    MotionOutput destination;
    // 9 is larger than the source's 1 and must survive, while the right foot's default gives way
    // to 4.
    destination.leftFootSpeedT = 9.0f;
    MotionOutputBlend(destination, source, true, true, full, 0.0f);
    ExpectNear(float4(0, 0, 0, 1), destination.motionX.q, 1e-6f, "x 0 keeps the rotation");
    EXPECT_EQ(0.0f, destination.motionX.t.x);
    EXPECT_EQ(9.0f, destination.leftFootSpeedT);
    EXPECT_EQ(4.0f, destination.rightFootSpeedQ) << "foot speeds take the larger even at 0";

    MotionOutput half;
    MotionOutputBlend(half, source, true, false, full, 0.5f);
    EXPECT_NEAR(0.5f * source.motionX.t.x, half.motionX.t.x, 1e-6f);
    // The rotation is interpolated lane by lane and normalised: half angle 0.1 gives (0.0499,
    // 0.9975) in y and w before the division by its length.
    ExpectNear(
        Normalised(float4(0, 0.5f * source.motionX.q.y, 0, 0.5f + 0.5f * source.motionX.q.w)),
        half.motionX.q, 1e-6f, "half-way rotation");

    // A NaN fails each ordered comparison, so the choice has to be arranged to let it end in the
    // copy. Used as a blend factor it would spread into the members.
    for (float x : {1.5f, std::numeric_limits<float>::quiet_NaN()})
    {
        MotionOutput copy;
        MotionOutputBlend(copy, source, true, true, full, x);
        EXPECT_EQ(source.motionX.q.y, copy.motionX.q.y) << x;
        EXPECT_EQ(source.leftFootSpeedT, copy.leftFootSpeedT) << x;
    }
}

TEST(MotionOutput, ResetAndDeltas)
{
    MotionOutput motion = MakeSource();
    motion.previousMotionX.t.x = 1.0f;
    MotionOutputReset(motion);
    EXPECT_EQ(0.0f, motion.deltaTime);
    EXPECT_EQ(0.0f, motion.motionX.t.x);
    // Reset rotations are the identity, not four zeros, so they remain usable in products.
    EXPECT_EQ(1.0f, motion.targetX.q.w);
    EXPECT_EQ(0.0f, motion.gravityWeight);
    EXPECT_EQ(1.0f, motion.previousMotionX.t.x) << "previousMotionX kept";
    EXPECT_EQ(4.0f, motion.rightFootSpeedQ) << "foot speeds kept";

    motion.deltaTime = 1.0f;
    // Pi radians per second for one second is a half angle of pi / 2, hence z = 1 and w = 0.
    motion.angularVelocity = float4(0, 0, 3.14159265f, 0);
    ExpectNear(float4(0, 0, 1, 0), MotionOutputDeltaRotation(motion), 1e-3f, "half a turn about z");
    motion.angularVelocity = float4(0, 0.5f, 0, 0);
    ExpectNear(float4(0, std::sin(0.25f), 0, std::cos(0.25f)), MotionOutputDeltaRotation(motion),
               5e-4f, "a small turn");
    // A zero velocity has no axis, and normalising it would divide by zero. The exact identity is
    // expected instead.
    motion.angularVelocity = float4(0, 0, 0, 0);
    ExpectNear(float4(0, 0, 0, 1), MotionOutputDeltaRotation(motion), 0.0f, "no turn");

    motion.velocity = float4(2, 0, -4, 0);
    motion.deltaTime = 0.5f;
    const xform delta = MotionOutputDeltaX(motion);
    // Velocity times time: (2, 0, -4) * 0.5.
    ExpectNear(float4(1, 0, -2, 0), delta.t, 0.0f, "delta position");
    EXPECT_EQ(1.0f, delta.s.y);

    MotionOutputSetVelocityFromDelta(motion, float4(1, 2, 3, 0));
    ExpectNear(float4(2, 4, 6, 0), motion.velocity, 1e-6f, "velocity from delta");
    // The division by the time is skipped at zero, and the earlier velocity (2, 4, 6) is replaced
    // by zero, not kept.
    motion.deltaTime = 0.0f;
    MotionOutputSetVelocityFromDelta(motion, float4(1, 2, 3, 0));
    ExpectNear(float4(0, 0, 0, 0), motion.velocity, 0.0f, "no time, no velocity");
}
