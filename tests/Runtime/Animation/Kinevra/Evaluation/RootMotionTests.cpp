/*
 * Checks how root motion is derived from two sample times of a clip, and the transform products
 * underneath it. Small clips are built from straight-line curves, so each expected position and
 * velocity can be worked out by hand, and glm serves as an independent reference for the rotation
 * arithmetic. A run samples the clip at the previous and current normalised time, composes the
 * movement between them across loop boundaries and divides it by the elapsed time. Slots come in
 * groups of seven, three for translation and four for rotation, beginning with the motion group at
 * 0 and the root group at 7.
 */
#include "Runtime/Animation/Kinevra/Evaluation/RootMotion.h"

#include "Runtime/Animation/Kinevra/Evaluation/ClipSampleCache.h"
#include "Runtime/Animation/Kinevra/Evaluation/ClipSampling.h"
#include "Runtime/Animation/Kinevra/Evaluation/MotionOutput.h"
#include "tests/Runtime/Animation/Kinevra/Evaluation/EvaluationTestSupport.h"
#include "tests/Runtime/Animation/Kinevra/ValueArrayTestSupport.h"

// As the skeleton tests set it: one definition of glm's types per program.
#define GLM_FORCE_CTOR_INIT
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
constexpr float kPi = 3.14159265f;

// A 2-second clip; curves are (slot, keys) pairs, each its own streamed curve.
struct MotionClip
{
    // Height handling is switched off by default here, so a test that wants the original height
    // has to enable it.
    explicit MotionClip(std::vector<std::pair<int, std::vector<Keyframe>>> curves)
        : built(DescribeSlotCurves(curves)),
          cache(
              CreateClipSampleCache(built.GetClip(), GetClipCurveCount(built.GetClip()), allocator))
    {
        built.constant->m_KeepOriginalPositionY = false;
    }
    // The destructor body runs before the members are destroyed, so the allocator is still alive
    // when the cache is returned to it.
    ~MotionClip() { DestroyClipSampleCache(cache, allocator); }

    MotionOutput Run(float previous, float current, float speed = 1.0f, bool loop = false)
    {
        // The loop setting lives in the clip and is rewritten by each run. Other settings changed
        // by a test persist between runs, as does the sample cache.
        built.constant->m_LoopTime = loop;
        ClipInput input;
        input.previousNormalizedTime = previous;
        input.normalizedTime = current;
        input.speed = speed;
        MotionOutput motion;
        ComputeGenericRootMotion(*built.constant, input, motion, *cache);
        return motion;
    }

    // The order of these three fields matters: members are initialised as declared, and the cache
    // is created from both the clip and the allocator.
    BuiltMuscleClip built;
    CountingAnimationAllocator allocator;
    ClipSampleCache* cache;
};

glm::quat ToGlm(const float4& q)
{
    // glm's constructor takes w first, while float4 stores it last.
    return glm::quat(q.w, q.x, q.y, q.z);
}

glm::vec3 ToGlm3(const float4& v)
{
    return glm::vec3(v.x, v.y, v.z);
}

void ExpectNear(const glm::vec3& expected, const float4& actual, float tolerance, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
    EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
    EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
}

// Equal rotations up to sign.
void ExpectSameRotation(const glm::quat& expected, const float4& actual, float tolerance,
                        const char* what)
{
    // A negative dot product means that the two quaternions lie on opposite sides, so one is
    // negated before the lanes are compared.
    const float sign = expected.w * actual.w + expected.x * actual.x + expected.y * actual.y +
                                   expected.z * actual.z <
                               0.0f
                           ? -1.0f
                           : 1.0f;
    EXPECT_NEAR(expected.x, sign * actual.x, tolerance) << what;
    EXPECT_NEAR(expected.y, sign * actual.y, tolerance) << what;
    EXPECT_NEAR(expected.z, sign * actual.z, tolerance) << what;
    EXPECT_NEAR(expected.w, sign * actual.w, tolerance) << what;
}

xform MakeX(float4 t, float4 q)
{
    xform x;
    x.t = t;
    // Callers write rotations with round numbers. The unit-scale products hold only for unit
    // quaternions, so the length is divided out here.
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    x.q = float4(q.x / length, q.y / length, q.z / length, q.w / length);
    return x;
}
} // namespace

TEST(RootMotion, UnitScaleProductsAndAngularVelocityAgreeWithGlm)
{
    const xform a = MakeX(float4(1, -2, 0.5f, 0), float4(0.3f, -0.2f, 0.6f, 0.7f));
    const xform b = MakeX(float4(-0.25f, 3, 1, 0), float4(-0.5f, 0.1f, 0.2f, 0.8f));
    const glm::quat qa = ToGlm(a.q), qb = ToGlm(b.q);

    // b is applied first and a after it: the translation is a.t plus b.t turned by a.
    const xform product = XformMulUnitScale(a, b);
    ExpectNear(ToGlm3(a.t) + qa * ToGlm3(b.t), product.t, 1e-5f, "a x b translation");
    ExpectSameRotation(qa * qb, product.q, 1e-5f, "a x b rotation");
    EXPECT_EQ(1.0f, product.s.x);

    const xform relative = XformInvMulUnitScale(a, b);
    ExpectNear(glm::conjugate(qa) * (ToGlm3(b.t) - ToGlm3(a.t)), relative.t, 1e-5f,
               "a^-1 x b translation");
    ExpectSameRotation(glm::conjugate(qa) * qb, relative.q, 1e-5f, "a^-1 x b rotation");

    // Each step moves in the frame left by the earlier ones, which gives t + q(t + q t) and not
    // 3t.
    const xform thrice = RepeatTransform(b, 3);
    ExpectSameRotation(qb * qb * qb, thrice.q, 1e-5f, "b three times");
    ExpectNear(ToGlm3(b.t) + qb * (ToGlm3(b.t) + qb * ToGlm3(b.t)), thrice.t, 1e-5f,
               "b three times");
    EXPECT_EQ(0.0f, RepeatTransform(b, 0).t.x);

    // The axis and angle of a delta rotation, over half a second.
    MotionOutput motion;
    motion.deltaTime = 0.5f;
    ComputeAngularVelocity(motion, relative.q);
    const glm::quat delta = glm::conjugate(qa) * qb;
    // With a negative w the quaternion describes the long way round. Negating it gives the turn
    // below 180 degrees that the velocity is expected to follow.
    const glm::quat shortest = delta.w < 0.0f ? -delta : delta;
    // The axis as glm has it; the angle within the accuracy of the arcsine
    // polynomial.
    const float4& velocity = motion.angularVelocity;
    const float speed =
        std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
    ExpectNear(glm::axis(shortest),
               float4(velocity.x / speed, velocity.y / speed, velocity.z / speed, 0), 1e-5f,
               "rotation axis");
    // The velocity is angle per second, so its length times the 0.5 seconds gives the angle back.
    EXPECT_NEAR(glm::angle(shortest), speed * 0.5f, 5e-4f) << "rotation angle";
    EXPECT_EQ(0.0f, motion.angularVelocity.w);

    motion.deltaTime = 0.0f;
    ComputeAngularVelocity(motion, relative.q);
    EXPECT_EQ(0.0f, motion.angularVelocity.x) << "no time, no velocity";
}

TEST(RootMotion, TranslationDeltasAcrossTimesAndLoops)
{
    // Motion T.x runs from 0 to 2 over the 2-second clip: 1 unit per second.
    MotionClip clip({{0, Line(0.0f, 2.0f)}});
    ASSERT_TRUE(HasMotionCurves(*clip.built.constant));
    ASSERT_FALSE(HasRootCurves(*clip.built.constant));
    // Looping, 0.9 to 1.1 is 0.2 from x = 1.8 to the end plus 0.2 from the start, 0.4 units in 0.4
    // seconds. From 0.9 to 3.1 three boundaries are crossed, with two whole cycles between them:
    // 0.2 + 2 + 2 + 0.2 = 4.4 units in 4.4 seconds. Without looping, times past the end hold x at
    // 2, so time passes but nothing moves.
    const struct
    {
        const char* name;
        float previous;
        float current;
        // A negative speed mirrors the sample time: 0.6 is read at 0.4, where x is 0.8, and the
        // motion runs backwards. Negative zero is mirrored too, so the sign bit decides and not a
        // comparison with zero, while its time step is 0.
        float speed;
        bool loop;
        // Normalised difference times the 2-second length. It turns negative when the times run
        // backwards at positive speed, and the velocity stays +1 because distance and time change
        // sign together.
        float deltaTime;
        float velocityX;
        float motionX;
    } rows[] = {
        {"0.5 to 0.6", 0.5f, 0.6f, 1.0f, false, 0.2f, 1.0f, 1.2f},
        {"both past the end", 1.2f, 1.5f, 1.0f, false, 0.6f, 0.0f, 2.0f},
        {"equal times", 0.5f, 0.5f, 1.0f, false, 0.0f, 0.0f, 1.0f},
        {"one boundary", 0.9f, 1.1f, 1.0f, true, 0.4f, 1.0f, 0.2f},
        {"two whole cycles", 0.9f, 3.1f, 1.0f, true, 4.4f, 1.0f, 0.2f},
        {"backward, positive speed", 1.1f, 0.9f, 1.0f, true, -0.4f, 1.0f, 1.8f},
        {"reversed by speed -1", 0.5f, 0.6f, -1.0f, true, 0.2f, -1.0f, 0.8f},
        {"speed -0", 0.5f, 0.6f, -0.0f, true, 0.0f, 0.0f, 0.8f},
    };
    for (const auto& row : rows)
    {
        const MotionOutput motion = clip.Run(row.previous, row.current, row.speed, row.loop);
        EXPECT_NEAR(row.deltaTime, motion.deltaTime, 1e-5f) << row.name;
        EXPECT_NEAR(row.velocityX, motion.velocity.x, 1e-4f) << row.name;
        EXPECT_EQ(0.0f, motion.velocity.y) << row.name;
        EXPECT_NEAR(row.motionX, motion.motionX.t.x, 1e-5f) << row.name;
        EXPECT_EQ(0.0f, motion.motionStartX.t.x) << row.name;
        EXPECT_EQ(2.0f, motion.motionStopX.t.x) << row.name;
        EXPECT_EQ(0.0f, motion.angularVelocity.y) << row.name;
    }
}

TEST(RootMotion, LoopedDeltaComposesBoundariesInOrder)
{
    const xform previous = MakeX(float4(1, 0, 0, 0), float4(0, 0.3f, 0, 1));
    const xform current = MakeX(float4(0, 0, 2, 0), float4(0.1f, 0, 0, 1));
    const xform start = MakeX(float4(0, 0, 0, 0), float4(0, 0, 0, 1));
    const xform stop = MakeX(float4(3, 0, 1, 0), float4(0, 0.5f, 0, 1));
    // From the previous pose to the clip's end, from the start to the current pose, and one full
    // pass. These are the pieces of any looped delta.
    const xform into = XformInvMulUnitScale(previous, stop);
    const xform from = XformInvMulUnitScale(start, current);
    const xform cycle = XformInvMulUnitScale(start, stop);

    const xform one = ComputeLoopedMotionDelta(current, previous, start, stop, 1);
    const xform expectedOne = XformMulUnitScale(into, from);
    const xform three = ComputeLoopedMotionDelta(current, previous, start, stop, 3);
    // Three boundaries enclose two full cycles. The order is fixed because the pieces contain
    // rotations, and such products do not commute.
    const xform expectedThree =
        XformMulUnitScale(XformMulUnitScale(XformMulUnitScale(into, cycle), cycle), from);
    for (int lane = 0; lane < 3; ++lane)
    {
        EXPECT_NEAR((&expectedOne.t.x)[lane], (&one.t.x)[lane], 1e-5f) << lane;
        EXPECT_NEAR((&expectedThree.t.x)[lane], (&three.t.x)[lane], 1e-4f) << lane;
        EXPECT_NEAR((&expectedThree.q.x)[lane], (&three.q.x)[lane], 1e-5f) << lane;
    }
    const xform negative = ComputeLoopedMotionDelta(current, previous, start, stop, -4);
    EXPECT_EQ(one.t.x, negative.t.x) << "a negative count counts as one boundary";
}

// Repetition by squaring against composing one product after another. The
// unit-scale product reads no scale and is associative for unit rotations,
// but only up to rounding (each product rounds and renormalises): up to 3
// both take the same products, past it they differ by about an ulp per
// product (7 and 64 differ by 2e-6 and 4e-6 on t, 1e-6 on q at 64).
TEST(RootMotion, RepeatTransformMatchesOneProductAfterAnother)
{
    // The plain loop is the reference. Counts below 1 give the identity, and 1 returns x itself
    // with its scale.
    const auto oneAtATime = [](const xform& x, std::int32_t n)
    {
        if (n < 1)
            return xform();
        xform result = x;
        for (std::int32_t i = 1; i < n; ++i)
            result = XformMulUnitScale(result, x);
        return result;
    };
    xform cycle = MakeX(float4(0.75f, -0.5f, 2, 0), float4(0.05f, 0.3f, -0.1f, 0.9f));
    cycle.s = float4(2, 3, 4, 1); // not read by the product, kept for n 1
    // 7 has all its low bits set, so squaring has to multiply in a factor at each bit; 64 has a
    // single set bit and is mostly squarings. Negative counts must behave like 0.
    for (std::int32_t n : {0, 1, 2, 3, 7, 64, -1, -64})
    {
        const xform expected = oneAtATime(cycle, n);
        const xform actual = RepeatTransform(cycle, n);
        // Per product: 1e-6 of the step's length on t, 1e-7 on q.
        const float tTolerance = n <= 3 ? 0.0f : 1e-6f * 2.2f * float(n);
        const float qTolerance = n <= 3 ? 0.0f : 1e-7f * float(n);
        for (int lane = 0; lane < 4; ++lane)
        {
            EXPECT_NEAR((&expected.t.x)[lane], (&actual.t.x)[lane], tTolerance) << n;
            EXPECT_NEAR((&expected.q.x)[lane], (&actual.q.x)[lane], qTolerance) << n;
            // Products reset the scale to 1, so only the count 1 still shows (2, 3, 4).
            EXPECT_EQ((&expected.s.x)[lane], (&actual.s.x)[lane]) << n << ": x itself for 1";
        }
    }

    // A count near 2^31 (a forged clip length) returns at once, finite. A pure
    // translation makes the count visible: n steps of 0.25.
    const xform turned = RepeatTransform(cycle, 2147483647);
    for (float lane : {turned.t.x, turned.t.y, turned.t.z, turned.q.x, turned.q.w})
        EXPECT_TRUE(std::isfinite(lane));
    EXPECT_NEAR(1.0f,
                std::sqrt(turned.q.x * turned.q.x + turned.q.y * turned.q.y +
                          turned.q.z * turned.q.z + turned.q.w * turned.q.w),
                1e-5f);
    const xform step = MakeX(float4(0.25f, 0, 0, 0), float4(0, 0, 0, 1));
    EXPECT_NEAR(0.25 * 2147483647.0, RepeatTransform(step, 2147483647).t.x,
                0.25 * 2147483647.0 * 1e-6);

    // Through the clip: a billion cycles of the 2-second, 1 unit per second
    // motion, as a tiny stored length gives, still move 1 unit per second.
    MotionClip clip({{0, Line(0.0f, 2.0f)}});
    const MotionOutput motion = clip.Run(0.5f, 1e9f, 1.0f, true);
    // Neighbouring floats near 2e9 are 128 apart, so an absolute tolerance of 1000 is only a few
    // steps wide.
    EXPECT_NEAR(2e9f, motion.deltaTime, 1e3f);
    EXPECT_NEAR(1.0f, motion.velocity.x, 1e-3f);
}

TEST(RootMotion, RotationDeltaWithZeroWIsStillFinite)
{
    // The motion turns half a turn about y over the clip: at 0.5 of it the
    // delta from the start is (0, 1, 0, 0) after normalising.
    MotionClip clip({{4, Line(0.0f, 2.0f)}, {6, Line(1.0f, -1.0f)}});
    const MotionOutput motion = clip.Run(0.0f, 0.5f);
    EXPECT_NEAR(1.0f, motion.deltaTime, 1e-6f);
    EXPECT_TRUE(std::isfinite(motion.angularVelocity.y));
    EXPECT_NEAR(kPi, motion.angularVelocity.y, 2e-3f);
    EXPECT_EQ(0.0f, motion.angularVelocity.x);
}

TEST(RootMotion, RootCurvesPassThroughTheClipSettings)
{
    // Root curves only: y rises 0.3 to 0.5, the rotation turns about y and
    // tilts about x.
    auto make = []
    {
        return std::make_unique<MotionClip>(
            std::vector<std::pair<int, std::vector<Keyframe>>>{{7, Line(1.0f, 3.0f)},
                                                               {8, Line(0.3f, 0.5f)},
                                                               {10, Line(0.0f, 0.2f)},
                                                               {11, Line(0.0f, 0.6f)},
                                                               {13, Line(1.0f, 1.0f)}});
    };

    {
        auto clip = make();
        ASSERT_TRUE(HasRootCurves(*clip->built.constant));
        const MotionOutput plain = clip->Run(0.0f, 0.5f);
        // The tilt curve stands at 0.1 here, yet x must be exactly 0: only the turn about y is
        // taken from the root.
        EXPECT_EQ(0.0f, plain.motionX.q.x) << "yaw only";
        EXPECT_EQ(0.0f, plain.angularVelocity.x) << "no turn about x or z";
        EXPECT_LT(0.0f, plain.angularVelocity.y);

        clip->built.constant->m_LoopBlendOrientation = true;
        const MotionOutput blended = clip->Run(0.0f, 0.5f);
        // This setting holds the rotation at its start value for the whole clip, so there is
        // nothing left to turn.
        EXPECT_EQ(0.0f, blended.angularVelocity.y) << "loop-blended orientation";
        EXPECT_EQ(blended.motionStartX.q.y, blended.motionX.q.y);
        EXPECT_EQ(blended.motionStartX.q.y, blended.motionStopX.q.y);
    }
    {
        // 90 and 450 degrees turn every transform alike and move no translation.
        auto clip = make();
        const MotionOutput plain = clip->Run(0.0f, 0.5f);
        clip->built.constant->m_OrientationOffsetY = 90.0f;
        const MotionOutput turned = clip->Run(0.0f, 0.5f);
        clip->built.constant->m_OrientationOffsetY = 450.0f;
        const MotionOutput wrapped = clip->Run(0.0f, 0.5f);
        const glm::quat quarter = glm::angleAxis(kPi / 2.0f, glm::vec3(0, 1, 0));
        // The offset is multiplied from the left, a turn in the space outside the clip's own
        // rotation. The translation is compared with tolerance 0 because it may not be touched at
        // all.
        ExpectSameRotation(quarter * ToGlm(plain.motionX.q), turned.motionX.q, 1e-5f,
                           "turned motion");
        ExpectSameRotation(quarter * ToGlm(plain.motionStopX.q), turned.motionStopX.q, 1e-5f,
                           "turned stop");
        ExpectNear(ToGlm3(plain.motionX.t), turned.motionX.t, 0.0f, "translation not turned");
        ExpectSameRotation(ToGlm(turned.motionX.q), wrapped.motionX.q, 1e-5f, "450 as 90");
        // Past half a turn the angle wraps to the other side: -250 turns by
        // +110 degrees and 250 by -110.
        for (const float degrees : {-250.0f, 250.0f})
        {
            clip->built.constant->m_OrientationOffsetY = degrees;
            const MotionOutput past = clip->Run(0.0f, 0.5f);
            const glm::quat turn = glm::angleAxis(
                (degrees < 0.0f ? 110.0f : -110.0f) * kPi / 180.0f, glm::vec3(0, 1, 0));
            ExpectSameRotation(turn * ToGlm(plain.motionX.q), past.motionX.q, 1e-5f,
                               degrees < 0.0f ? "-250 as 110" : "250 as -110");
        }
    }
    {
        // Keep the original height, on level 0.7.
        auto clip = make();
        clip->built.constant->m_KeepOriginalPositionY = true;
        clip->built.constant->m_Level = 0.7f;
        const MotionOutput kept = clip->Run(0.0f, 0.5f);
        // The starting height 0.3 is put on the level 0.7 and the curve's rise is kept: 0.1
        // halfway gives 0.8, and 0.2 at the end gives 0.9.
        EXPECT_NEAR(0.7f, kept.motionStartX.t.y, 1e-6f);
        EXPECT_NEAR(0.9f, kept.motionStopX.t.y, 1e-6f);
        EXPECT_NEAR(0.8f, kept.motionX.t.y, 1e-6f);
    }
}

TEST(RootMotion, MotionCurvesWithRootCurvesKeepRotationsButNoTurn)
{
    MotionClip clip({{0, Line(0.0f, 2.0f)},
                     {4, Line(0.0f, 0.6f)},
                     {6, Line(1.0f, 1.0f)},
                     {7, Line(5.0f, 5.0f)}});
    // In a clip with root curves only, this setting freezes the rotation. Here the motion curves
    // supply it, so the sampled y of about 0.3 / 1.044 = 0.287 stays, and only the angular
    // velocity is suppressed.
    clip.built.constant->m_LoopBlendOrientation = true;
    const MotionOutput motion = clip.Run(0.0f, 0.5f);
    EXPECT_LT(0.1f, motion.motionX.q.y) << "the sampled motion rotation";
    EXPECT_EQ(0.0f, motion.angularVelocity.y);
    // The root curve is constant at 5 and would give no velocity; the 1 unit per second comes from
    // slot 0.
    EXPECT_NEAR(1.0f, motion.velocity.x, 1e-4f);
}

TEST(RootMotion, ClipWithoutMotionOrRootCurvesOnlyClearsVelocities)
{
    MotionClip clip({{42, Line(0.0f, 1.0f)}});
    // No entry, or one past the clip's curves: no motion curves either way.
    for (std::int32_t entry : {-1, 1000})
    {
        clip.built.constant->m_IndexArray[3] = entry;
        ASSERT_FALSE(HasMotionCurves(*clip.built.constant)) << entry;
        // The record is filled with distinct non-zero values first, so the checks can tell cleared
        // members from untouched ones.
        MotionOutput motion;
        motion.deltaTime = 0.25f;
        motion.velocity = float4(1, 2, 3, 0);
        motion.angularVelocity = float4(4, 5, 6, 0);
        motion.motionX.t = float4(7, 7, 7, 0);
        motion.motionStartX.t = float4(8, 8, 8, 0);
        motion.motionStopX.t = float4(9, 9, 9, 0);
        ClipInput input;
        input.normalizedTime = 0.5f;
        ComputeGenericRootMotion(*clip.built.constant, input, motion, *clip.cache);
        // The time step stays at 0.25 although the input times differ, and start and stop keep
        // their values. The current motion transform is reset along with the velocities.
        EXPECT_EQ(0.25f, motion.deltaTime) << entry;
        EXPECT_EQ(8.0f, motion.motionStartX.t.x) << entry;
        EXPECT_EQ(9.0f, motion.motionStopX.t.x) << entry;
        EXPECT_EQ(0.0f, motion.motionX.t.x) << entry;
        EXPECT_EQ(0.0f, motion.velocity.x) << entry;
        EXPECT_EQ(0.0f, motion.angularVelocity.z) << entry;
    }
}

TEST(RootMotion, StartStopGettersAndHumanoidPreviousMotion)
{
    MotionClip clip({{0, Line(1.0f, 3.0f)},
                     {7, Line(4.0f, 6.0f)},
                     {14, Line(-1.0f, 1.0f)},
                     {21, Line(2.0f, 2.0f)}});
    // A const reference to the same object, so the change to the delta count below is visible
    // through it.
    const ClipMuscleConstant& constant = *clip.built.constant;
    EXPECT_EQ(1.0f, GetMotionStartX(constant).t.x);
    EXPECT_EQ(3.0f, GetMotionStopX(constant).t.x);
    EXPECT_EQ(4.0f, GetRootStartX(constant).t.x);
    EXPECT_EQ(6.0f, GetRootStopX(constant).t.x);

    // Slot 0's curve index past the delta table reads the default.
    clip.built.constant->m_ValueArrayDeltaCount = 0;
    EXPECT_EQ(0.0f, GetMotionStopX(constant).t.x);
    // Normalised through the processor's estimate: equal to the last bits.
    EXPECT_FLOAT_EQ(1.0f, GetMotionStopX(constant).q.w);

    ClipInput input;
    input.previousNormalizedTime = 0.25f;
    input.normalizedTime = 0.5f;
    MotionOutput motion;
    // All four transforms are sampled at the previous time 0.25, not at 0.5: slot 0 gives 1 + 0.25
    // * 2 = 1.5, where the current time would give 2. The emptied delta table does not matter, as
    // these values come from the curves.
    SampleHumanoidPreviousMotion(constant, input, motion, *clip.cache);
    EXPECT_NEAR(1.5f, motion.previousMotionX.t.x, 1e-5f);
    EXPECT_NEAR(4.5f, motion.previousRootX.t.x, 1e-5f);
    EXPECT_NEAR(-0.5f, motion.previousLeftFootX.t.x, 1e-5f);
    EXPECT_NEAR(2.0f, motion.previousRightFootX.t.x, 1e-5f);
}
