/*
 * Checks humanoid clip evaluation by working out the expected transforms a second time with glm
 * and comparing them within a tolerance. The first group of tests calls
 * DeriveHumanoidMotionFromRoot on constants filled in by hand, so settings are tried without
 * curves. The later group builds two-second clips from keyframes, runs them through the
 * HumanoidClip fixture and compares the pose and motion left in it. Library values enter the
 * oracle through G, are composed as GX products and come back through Same. Run overwrites the
 * fixture's pose and motion, so a test that compares two runs copies the first result before the
 * second. The threaded test makes the sampling calls itself, because both threads need their own
 * cache and output.
 */
#include "Runtime/Animation/Kinevra/Evaluation/HumanoidClip.h"

#include "Runtime/Animation/Kinevra/Evaluation/ClipSampleCache.h"
#include "Runtime/Animation/Kinevra/Evaluation/ClipSampling.h"
#include "Runtime/Animation/Kinevra/Evaluation/MotionOutput.h"
#include "Runtime/Animation/Kinevra/Evaluation/RootMotion.h"
#include "Runtime/Animation/Kinevra/HumanPoseOperations.h"
#include "tests/Runtime/Animation/Kinevra/Evaluation/EvaluationTestSupport.h"
#include "tests/Runtime/Animation/Kinevra/Evaluation/HumanoidClipTestSupport.h"
#include "tests/Runtime/Animation/Kinevra/PoseTestSupport.h"
#include "tests/Runtime/Animation/Kinevra/ValueArrayTestSupport.h"

// As the skeleton tests set it: one definition of glm's types per program.
#define GLM_FORCE_CTOR_INIT
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <latch>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using namespace HumanoidClipFixture;

// Radians in one degree. Orientation offsets are set in degrees, while the sines and cosines here
// take radians: 110 degrees becomes about 1.92.
constexpr float kDegree = 0.017453292f;

// A float4 holds a quaternion as x, y, z, w, but glm's constructor takes w first. Passing the
// components straight through would turn the identity (0, 0, 0, 1) into a half turn about z.
glm::quat G(const float4& q)
{
    return glm::quat(q.w, q.x, q.y, q.z);
}

glm::vec3 G3(const float4& v)
{
    return glm::vec3(v.x, v.y, v.z);
}

float4 F(const glm::quat& q)
{
    return float4(q.x, q.y, q.z, q.w);
}

// The fourth component is zero, as in the float4 translations the tests build, so a four-component
// comparison sees no difference there.
float4 F(const glm::vec3& v)
{
    return float4(v.x, v.y, v.z, 0);
}

// Unit-scale transforms through glm, the oracle of the products.
struct GX
{
    glm::vec3 t{0.0f};
    glm::quat q{1, 0, 0, 0};
};

GX G(const xform& x)
{
    return {G3(x.t), G(x.q)};
}

// The right factor applies first: a point p goes to a.t + a.q * (b.t + b.q * p). A parent frame
// therefore stands on the left, and Inv(c) * root reads as the root seen from c.
GX operator*(const GX& a, const GX& b)
{
    return {a.t + a.q * b.t, a.q * b.q};
}

// The conjugate is the inverse only for a unit quaternion, so the input must be normalised. The
// translation is negated and then turned back, which makes Inv(a) * a the identity.
GX Inv(const GX& a)
{
    const glm::quat c = glm::conjugate(a.q);
    return {c * -a.t, c};
}

// Keeps the position and the turn about y: the x and z parts are dropped and the rest is brought
// back to unit length. At least one of w and y must be non-zero, or no yaw is left to recover.
GX YawG(const GX& a)
{
    return {a.t, glm::normalize(glm::quat(a.q.w, 0, a.q.y, 0))};
}

::testing::AssertionResult Same(const GX& expected, const xform& actual, float tolerance)
{
    ::testing::AssertionResult t = Near4(F(expected.t), actual.t, tolerance);
    // A translation failure is returned at once, so the message names the part that differs first
    // and the rotation is not looked at.
    if (!t)
        return t << " (translation)";
    // q and -q are the same rotation, so the expected one is negated when the two point into
    // opposite halves. Without this (0, 0, 0, 1) would fail against (0, 0, 0, -1).
    const float4 q = F(expected.q);
    return Near4(QuaternionDot(q, actual.q) < 0.0f ? -q : q, actual.q, tolerance) << " (rotation)";
}

// Normalising here lets the tests write short rotations such as (0.2, 0.3, 0, 1), whose length is
// about 1.06, and still meet the unit length that Inv relies on.
xform X(float4 t, float4 q)
{
    xform x;
    x.t = t;
    x.q = QuaternionNormalize(q);
    return x;
}

// Motion, root and both feet curves that move and turn.
std::vector<std::pair<int, std::vector<Keyframe>>> MovingBody(bool withMotion)
{
    // A goal takes seven curves, three for position and four for rotation in x, y, z, w order. So
    // kGoal + 3 is the x part of the first goal's rotation, and kGoal + 7 + 5 the z part of the
    // second's.
    std::vector<std::pair<int, std::vector<Keyframe>>> curves = {
        {kRootT + 0, Line(0.3f, 1.3f)},     {kRootT + 1, Constant(0.9f)},
        {kRootT + 2, Line(0.0f, 2.0f)},     {kRootQ + 0, Constant(0.1f)},
        {kRootQ + 1, Line(0.0f, 0.6f)},     {kGoal + 0, Constant(0.1f)},
        {kGoal + 1, Line(-0.8f, -0.7f)},    {kGoal + 3, Line(0.0f, 0.3f)},
        {kGoal + 7 + 0, Constant(-0.1f)},   {kGoal + 7 + 1, Constant(-0.85f)},
        {kGoal + 7 + 5, Line(0.2f, -0.2f)}, {kMuscle + 0, Line(0.0f, 0.5f)},
    };
    // These curves decide where the motion comes from: with them it is sampled directly, without
    // them it is derived from the root. The pivot factor shows which path ran, as only the derived
    // one writes it.
    if (withMotion)
    {
        curves.push_back({kMotionT + 0, Line(0.0f, 2.0f)});
        curves.push_back({kMotionT + 2, Line(0.0f, 1.0f)});
        curves.push_back({kMotionQ + 1, Line(0.0f, 0.4f)});
    }
    return curves;
}
} // namespace

TEST(HumanoidMotionFromRoot, SettingsTable)
{
    // Roots that tilt, turn and stand apart; the feet's height is set per row.
    const xform start = X(float4(0.4f, 1.0f, -0.2f, 0), float4(0.2f, 0.3f, 0.0f, 1));
    const xform deltaRoot = X(float4(-1.0f, 0.1f, 2.0f, 0), float4(0.0f, -0.2f, 0.1f, 1));
    const xform previousRoot = X(float4(1.0f, 0.95f, 0.5f, 0), float4(-0.1f, 0.5f, 0.1f, 1));
    const xform currentRoot = X(float4(1.5f, 0.9f, 1.0f, 0), float4(0.3f, 0.7f, -0.2f, 1));
    const xform targetRoot = X(float4(2.0f, 1.1f, 3.0f, 0), float4(0.0f, -0.4f, 0.2f, 1));
    // The delta root is the start seen from the stop, inverse(stop) x start. Solving for the stop
    // gives start x inverse(delta), which is how the oracle finds the stop root that the constant
    // does not hold.
    const GX stopRoot = G(start) * Inv(G(deltaRoot));

    struct Row
    {
        const char* name;
        float orientation = 0.0f;
        float level = 0.0f;
        bool keepY = false, keepXZ = false, keepQ = false;
        bool blendQ = false, blendY = false, blendXZ = false;
        bool heightFromFeet = false;
        // Heights of the left and right foot below or above each root.
        float leftFoot = 0.5f, rightFoot = 0.5f;
        bool targetAtStop = false;
    };
    // The rows are filled by position in the order of the fields above, so a field added or moved
    // there shifts the meaning of every value after it.
    const Row rows[] = {
        {"no settings"},
        {"offset -250", -250.0f},
        {"offset 450", 450.0f},
        {"offset 180", 180.0f},
        {"keep Y and XZ at level 0.3", 0.0f, 0.3f, true, true},
        {"keep orientation", 30.0f, 0.0f, false, false, true},
        {"loop blend all", 20.0f, 0.2f, false, false, false, true, true, true},
        {"feet above", 0, 0, false, false, false, false, false, false, true, 0.2f, 0.3f},
        {"one foot below", 0, 0, false, false, false, false, false, false, true, -0.4f, 0.3f},
        {"both feet below", 0, 0, false, false, false, false, false, false, true, -0.4f, -0.2f},
        {"target at the stop", 0, 0, false, false, false, false, false, false, true, -0.4f, 0.3f,
         true},
    };
    for (const Row& row : rows)
    {
        ClipMuscleConstant constant;
        constant.m_KeepOriginalPositionY = row.keepY;
        constant.m_KeepOriginalPositionXZ = row.keepXZ;
        constant.m_KeepOriginalOrientation = row.keepQ;
        constant.m_LoopBlendOrientation = row.blendQ;
        constant.m_LoopBlendPositionY = row.blendY;
        constant.m_LoopBlendPositionXZ = row.blendXZ;
        constant.m_OrientationOffsetY = row.orientation;
        constant.m_Level = row.level;
        constant.m_HeightFromFeet = row.heightFromFeet;
        constant.m_StartX = start;
        constant.m_DeltaPose.m_RootX = deltaRoot;
        // Feet relative to their roots, the root turned away so that only
        // the world height counts: foot y = root y + height.
        const auto foot = [](const xform& root, float height)
        {
            // Turning the offset back by the root's rotation cancels the turn when the root is
            // applied again. For the start root at height 1.0 and a foot height of -0.4 the foot
            // stands at 0.6 in the world, however the root tilts.
            const glm::vec3 local = glm::conjugate(G(root.q)) * glm::vec3(0.1f, height, 0.0f);
            return X(F(local), float4(0, 0, 0, 1));
        };
        constant.m_LeftFootStartX = foot(start, row.leftFoot);
        constant.m_RightFootStartX = foot(start, row.rightFoot);
        // The delta pose's feet at identity: the stop feet are the start
        // feet carried to the stop root.
        MotionOutput motion;
        motion.previousRootX = previousRoot;
        motion.previousLeftFootX = foot(previousRoot, row.leftFoot);
        motion.previousRightFootX = foot(previousRoot, row.rightFoot);
        // Neither of the two values the derivation can leave, 0 and 1, so the check at the end of
        // the row fails if the factor is not written.
        motion.pivotFactor = 0.5f;
        HumanPose pose;
        HumanPoseInit(pose);
        pose.m_RootX = currentRoot;
        pose.m_GoalArray[0].m_X = foot(currentRoot, row.leftFoot);
        pose.m_GoalArray[1].m_X = foot(currentRoot, row.rightFoot);
        HumanoidTargetRoot target;
        target.atStop = row.targetAtStop;
        target.rootX = targetRoot;
        target.leftFootX = foot(targetRoot, row.leftFoot);
        target.rightFootX = foot(targetRoot, row.rightFoot);

        const HumanoidMotionTransforms m =
            DeriveHumanoidMotionFromRoot(constant, motion, pose, target);

        // The oracle: yaw, feet, offset, rotation, loop blend.
        GX s = YawG(G(start)), e = YawG(stopRoot), p = YawG(G(previousRoot)),
           c = YawG(G(currentRoot));
        // At the stop the target takes the stop's yaw frame and targetRoot is not used. It is
        // copied before feet, offset and rotation are applied, so both go through those steps
        // separately.
        GX t = row.targetAtStop ? e : YawG(G(targetRoot));
        if (row.heightFromFeet)
        {
            const auto lowest = [](GX& x, const GX& root, const xform& left, const xform& right)
            { x.t.y = std::fmin(x.t.y, std::fmin((root * G(left)).t.y, (root * G(right)).t.y)); };
            // Start, previous and current feet were placed against their own roots, so their
            // heights are plain sums. The stop reuses the start's feet under a root with another
            // tilt, so its foot heights come out of the full product.
            lowest(s, G(start), constant.m_LeftFootStartX, constant.m_RightFootStartX);
            lowest(e, stopRoot, constant.m_LeftFootStartX, constant.m_RightFootStartX);
            lowest(p, G(previousRoot), motion.previousLeftFootX, motion.previousRightFootX);
            lowest(c, G(currentRoot), pose.m_GoalArray[0].m_X, pose.m_GoalArray[1].m_X);
            const GX targetFeetRoot = row.targetAtStop ? stopRoot : G(targetRoot);
            const xform& left = row.targetAtStop ? constant.m_LeftFootStartX : target.leftFootX;
            const xform& right = row.targetAtStop ? constant.m_RightFootStartX : target.rightFootX;
            // The target differs from the other four: it is lowered to the higher of its two feet,
            // not the lower. With root height 1.1 and feet at -0.4 and 0.3 the feet stand at 0.7
            // and 1.4, so the target stays at 1.1. With -0.4 and -0.2 it drops to 0.9.
            t.t.y = std::fmin(
                t.t.y, std::fmax((targetFeetRoot * G(left)).t.y, (targetFeetRoot * G(right)).t.y));
        }
        glm::vec3 offset(0.0f, row.level, 0.0f);
        // Uses the start's height after the feet may have lowered it, so the start ends exactly at
        // the level. Taking the offset before the feet step would leave it off by that drop.
        if (row.keepY)
            offset.y = row.level - s.t.y;
        if (row.keepXZ)
            offset.x = -s.t.x, offset.z = -s.t.z;
        float a = row.orientation * kDegree;
        // Wraps the size of the angle into -180 to 180 degrees and then restores its sign. For
        // -250: 250 + 180 is 430, modulo 360 is 70, minus 180 is -110, and the negative sign makes
        // it 110.
        a = (a < 0.0f ? -1.0f : 1.0f) *
            (std::fmod(std::fabs(a) + 3.14159265f, 6.2831853f) - 3.14159265f);
        // The limit lies just below a quarter turn, so the cosine of the half angle stays positive
        // and w never reaches zero.
        const float half = std::fmin(std::fmax(0.5f * a, -1.57079542f), 1.57079542f);
        glm::quat r(std::cos(half), 0, std::sin(half), 0);
        // Takes the start's own yaw out before the offset turn, so the start ends at the offset
        // alone: 30 degrees in the row that keeps the orientation.
        if (row.keepQ)
            r = r * glm::conjugate(s.q);
        // The offset moves positions and the turn changes rotations only; positions are not swung
        // around the origin by r.
        for (GX* x : {&s, &e, &p, &c, &t})
        {
            x->t += offset;
            x->q = r * x->q;
        }
        // Loop blend copies the start's finished values, so it has to come after the offset and
        // the turn. The start is left out because it is the reference.
        for (GX* x : {&e, &p, &c, &t})
        {
            if (row.blendQ)
                x->q = s.q;
            if (row.blendY)
                x->t.y = s.t.y;
            if (row.blendXZ)
                x->t.x = s.t.x, x->t.z = s.t.z;
        }
        // The turn polynomial's accuracy.
        const float tolerance = 2e-4f;
        EXPECT_TRUE(Same(s, m.start, tolerance)) << row.name << " start";
        EXPECT_TRUE(Same(e, m.stop, tolerance)) << row.name << " stop";
        EXPECT_TRUE(Same(p, m.previous, tolerance)) << row.name << " previous";
        EXPECT_TRUE(Same(c, m.current, tolerance)) << row.name << " current";
        EXPECT_TRUE(Same(t, m.target, tolerance)) << row.name << " target";
        // Blending x and z leaves the motion no horizontal travel, and then the factor becomes 0;
        // otherwise it is 1.
        EXPECT_EQ(row.blendXZ ? 0.0f : 1.0f, motion.pivotFactor) << row.name;
    }
}

TEST(HumanoidMotionFromRoot, NamedCasesOfTheSettings)
{
    ClipMuscleConstant constant;
    constant.m_KeepOriginalPositionY = false;
    MotionOutput motion;
    HumanPose pose;
    HumanPoseInit(pose);
    const xform tilted = X(float4(0.5f, 0.9f, -1.0f, 0), float4(0.3f, 0.4f, -0.1f, 1));
    pose.m_RootX = tilted;
    HumanoidTargetRoot target;

    // No settings: C keeps the root's position and yaw; the root relative
    // to it has no offset and only the tilt.
    HumanoidMotionTransforms m = DeriveHumanoidMotionFromRoot(constant, motion, pose, target);
    // A tolerance of zero, because with no settings the position should pass through unchanged and
    // not merely come close.
    EXPECT_TRUE(Near4(tilted.t, m.current.t, 0));
    EXPECT_TRUE(Near4(YawOnly(tilted.q), m.current.q, 1e-6f));
    const xform relative = XformInvMulUnitScale(m.current, tilted);
    EXPECT_TRUE(Near4(float4(), relative.t, 1e-6f));
    EXPECT_TRUE(Near4(QuaternionMultiply(QuaternionConjugate(YawOnly(tilted.q)), tilted.q),
                      relative.q, 1e-6f));

    // -250 is +110 degrees about y; 450 is 90; 180 clamps the half angle so
    // that w is small and positive.
    const struct
    {
        float degrees;
        float expectedDegrees;
    } turns[] = {{-250.0f, 110.0f}, {450.0f, 90.0f}, {90.0f, 90.0f}};
    for (const auto& turn : turns)
    {
        constant.m_OrientationOffsetY = turn.degrees;
        m = DeriveHumanoidMotionFromRoot(constant, motion, pose, target);
        // The start root is untouched at this point, so the start's rotation is the offset turn
        // itself. For 110 degrees the half angle is 55, giving y about 0.819 and w about 0.574.
        const float h = 0.5f * turn.expectedDegrees * kDegree;
        EXPECT_TRUE(Near4(float4(0, std::sin(h), 0, std::cos(h)), m.start.q, 1e-4f))
            << turn.degrees;
    }
    constant.m_OrientationOffsetY = 180.0f;
    m = DeriveHumanoidMotionFromRoot(constant, motion, pose, target);
    // 180 degrees lands exactly on the wrap: -pi, half -pi/2 clamped, so a
    // half turn about y whose w is small and positive.
    EXPECT_NEAR(1.0f, std::fabs(m.start.q.y), 1e-6f);
    EXPECT_GT(m.start.q.w, 0.0f);
    EXPECT_LT(m.start.q.w, 1e-4f);
    constant.m_OrientationOffsetY = 0.0f;

    // Keep-original Y and XZ with level 0.3: the start at (0, 0.3, 0).
    constant.m_StartX = X(float4(2.0f, 1.0f, -3.0f, 0), float4(0, 0.2f, 0, 1));
    constant.m_KeepOriginalPositionY = constant.m_KeepOriginalPositionXZ = true;
    constant.m_Level = 0.3f;
    m = DeriveHumanoidMotionFromRoot(constant, motion, pose, target);
    EXPECT_TRUE(Near4(float4(0, 0.3f, 0, 0), m.start.t, 1e-6f));
    // The start at (2, 1, -3) gives the offset (-2, 0.3 - 1.0, 3), which is (-2, -0.7, 3). Added
    // to the root at (0.5, 0.9, -1) it gives (-1.5, 0.2, 2).
    EXPECT_TRUE(Near4(float4(0.5f - 2.0f, 0.9f - 0.7f, -1.0f + 3.0f, 0), m.current.t, 1e-6f));
}

TEST(HumanoidMotionFromRoot, TurnPolynomialAgreesWithLibm)
{
    // The start at identity shows the orientation rotation itself.
    ClipMuscleConstant constant;
    constant.m_KeepOriginalPositionY = false;
    MotionOutput motion;
    HumanPose pose;
    HumanPoseInit(pose);
    // Runs almost two full turns each way. The odd step keeps the samples from falling on the same
    // few angles in each turn, so many different points of the polynomial are tried.
    for (float degrees = -719.0f; degrees <= 719.0f; degrees += 7.3f)
    {
        constant.m_OrientationOffsetY = degrees;
        const HumanoidMotionTransforms m =
            DeriveHumanoidMotionFromRoot(constant, motion, pose, HumanoidTargetRoot());
        // The half angle comes from the library's own helper, so this compares only sine and
        // cosine with the standard ones. The wrap is written out independently in SettingsTable.
        const float half = OrientationOffsetHalfAngle(degrees);
        // About 1e-4 for the sine and cosine; the tangent's quotient and the
        // normalisation keep the rotation within that.
        EXPECT_NEAR(std::sin(half), m.start.q.y, 1.5e-4f) << degrees;
        EXPECT_NEAR(std::cos(half), m.start.q.w, 1.5e-4f) << degrees;
        EXPECT_GE(m.start.q.w, 0.0f) << degrees;
    }
}

namespace
{
// The foot speeds from the pose, the previous references and the delta,
// through glm.
void ExpectFootSpeeds(const MotionOutput& motion, const HumanPose& pose, const GX& delta,
                      const char* what)
{
    const GX feet[2] = {G(motion.previousLeftFootX), G(motion.previousRightFootX)};
    const float speedsT[2] = {motion.leftFootSpeedT, motion.rightFootSpeedT};
    const float speedsQ[2] = {motion.leftFootSpeedQ, motion.rightFootSpeedQ};
    for (int foot = 0; foot < 2; ++foot)
    {
        const GX now = G(pose.m_GoalArray[foot].m_X);
        // The previous foot is relative to the previous motion and the pose's foot to the current
        // one. Inverse(delta) carries the first into the current frame, so a foot that stands
        // still in the world has no speed however the body moves.
        const GX before = Inv(delta) * feet[foot];
        EXPECT_NEAR(glm::length(now.t - before.t) / motion.deltaTime, speedsT[foot], 1e-4f)
            << what << " foot " << foot;
        const glm::quat e = glm::conjugate(before.q) * now.q;
        // Each axis gets its own angle, 2 atan(component / w), and the speed is the length of the
        // three. For a turn about one axis this is the turn's angle. The caller must have a
        // non-zero w and delta time.
        const glm::vec3 angles(2.0f * std::atan(e.x / e.w), 2.0f * std::atan(e.y / e.w),
                               2.0f * std::atan(e.z / e.w));
        EXPECT_NEAR(glm::length(angles) / motion.deltaTime, speedsQ[foot], 1e-4f)
            << what << " foot " << foot;
    }
}

// inverse(P) x E x inverse(S) x C through glm: one boundary.
GX ThroughBoundary(const GX& previous, const GX& into, const GX& from, const GX& current)
{
    // The first bracket is the travel from the previous sample to the edge reached, the second the
    // travel from the edge where play goes on. Forwards those edges are stop and start, backwards
    // start and stop.
    return (Inv(previous) * into) * (Inv(from) * current);
}
} // namespace

TEST(HumanoidClip, MotionCurvesGiveThePoseRelativeToTheMotion)
{
    HumanoidClip clip(MovingBody(true));
    // An arbitrary value that should survive the run, since sampled motion does not touch it.
    clip.motion.pivotFactor = 0.37f;
    clip.Run(Times(0.25f, 0.5f));
    const MotionOutput& motion = clip.motion;

    EXPECT_FLOAT_EQ(0.5f, motion.deltaTime);
    // Normalised time 0.5 of the two-second clip is the sample at 1 second.
    const GX c = G(clip.SampledAt(kMotionT, 1.0f));
    EXPECT_TRUE(Same(c, motion.motionX, 1e-6f));
    // This is the current motion seen from the previous one, so the velocity is expressed in the
    // previous motion's axes and not in the world's.
    const GX delta = Inv(G(clip.previous.previousMotionX)) * c;
    EXPECT_TRUE(Near4(F(delta.t / 0.5f), motion.velocity, 1e-5f));
    // With a negative w glm would report the long way round, an angle above 180 degrees. Negating
    // the quaternion picks the short turn.
    const glm::quat d = delta.q.w < 0.0f ? -delta.q : delta.q;
    // The arc sine polynomial is good to about 1e-3 in the angle.
    EXPECT_TRUE(Near4(F(glm::axis(d) * (glm::angle(d) / 0.5f)), motion.angularVelocity, 5e-3f));

    // The root curve is in clip space and the goal curves are relative to the root. Both end up
    // relative to the motion, so goals need the root as an extra factor.
    const GX root = Inv(c) * G(clip.sampled.m_RootX);
    EXPECT_TRUE(Same(root, clip.pose.m_RootX, 1e-5f));
    for (int i = 0; i < HumanPose::kGoalCount; ++i)
        EXPECT_TRUE(
            Same(root * G(clip.sampled.m_GoalArray[i].m_X), clip.pose.m_GoalArray[i].m_X, 1e-5f))
            << "goal " << i;
    EXPECT_FLOAT_EQ(clip.sampled.m_DoFArray[0], clip.pose.m_DoFArray[0]);
    // Sampled previous feet are relative to the previous root, while the evaluated output holds
    // them relative to the previous motion. This product is that change of frame.
    const GX previousRoot = Inv(G(clip.previous.previousMotionX)) * G(clip.previous.previousRootX);
    EXPECT_TRUE(
        Same(previousRoot * G(clip.previous.previousLeftFootX), motion.previousLeftFootX, 1e-5f));
    EXPECT_TRUE(
        Same(previousRoot * G(clip.previous.previousRightFootX), motion.previousRightFootX, 1e-5f));
    EXPECT_EQ(0.37f, motion.pivotFactor) << "motion curves leave the pivot factor";
    ExpectFootSpeeds(motion, clip.pose, delta, "0.25 to 0.5");
    EXPECT_GT(motion.leftFootSpeedT, 0.0f);
    EXPECT_GT(motion.rightFootSpeedQ, 0.0f);
}

TEST(HumanoidClip, TargetsByIndexTimeAndMirror)
{
    HumanoidClip clip(MovingBody(true));
    // Start and delta are set to values the curves do not end on, so a stop target read from the
    // last root key instead of the constant would fail.
    clip.C().m_StartX = X(float4(0.2f, 1.0f, 0.1f, 0), float4(0.1f, 0.2f, 0, 1));
    clip.C().m_DeltaPose.m_RootX = X(float4(1.0f, 0.0f, 2.0f, 0), float4(0, 0.3f, 0.1f, 1));
    const GX stopRoot = G(clip.C().m_StartX) * Inv(G(clip.C().m_DeltaPose.m_RootX));
    const auto mirrored = [](GX x, const glm::quat& flip)
    {
        // Mirroring across the plane x = 0 negates x of the position and the y and z parts of the
        // rotation. The flip on the right then turns the limb's own axes, by half a turn about y
        // for feet and about z for hands.
        x.t.x = -x.t.x;
        x.q = glm::quat(x.q.w, x.q.x, -x.q.y, -x.q.z) * flip;
        return x;
    };
    const glm::quat footFlip(0, 0, 1, 0), handFlip(0, 0, 0, 1), none(1, 0, 0, 0);
    const struct
    {
        std::int32_t index;
        float time;
        bool mirror;
        // What the target is made of: the motion (0), the root (1) or a
        // goal (2 + g) at the target's clip time, or at the stop.
        int part;
        int goal;
        glm::quat flip;
    } rows[] = {
        {0, 1.0f, false, 0, 0, none},     {1, 1.0f, false, 1, 0, none},
        {0, 0.75f, false, 0, 0, none},    {1, 0.75f, false, 1, 0, none},
        {2, 0.75f, false, 2, 0, none},    {3, 1.0f, false, 2, 1, none},
        {2, 0.75f, true, 2, 1, footFlip}, {4, 0.75f, true, 2, 3, handFlip},
        {5, 0.6f, false, 2, 3, none},     {9, 0.75f, false, 0, 0, none},
    };
    for (const auto& row : rows)
    {
        ClipInput input = Times(0.25f, 0.5f);
        input.targetIndex = row.index;
        input.targetTime = row.time;
        input.mirror = row.mirror ? 1 : 0;
        clip.Run(input);
        const bool atStop = row.time == 1.0f;
        const float time = 2.0f * row.time;
        const GX c = G(clip.motion.motionX);
        // At the stop only the root and the motion come from the constant; a goal is still read
        // from its curve at 2 seconds and placed under the stop root.
        const GX root = atStop ? stopRoot : G(clip.SampledAt(kRootT, time));
        GX expected;
        if (row.part == 0)
            expected =
                Inv(c) * (atStop ? G(GetMotionStopX(clip.C())) : G(clip.SampledAt(kMotionT, time)));
        else if (row.part == 1)
            expected = Inv(c) * root;
        else
            expected = Inv(c) * root * G(clip.SampledAt(kGoal + 7 * row.goal, time));
        if (row.mirror)
            expected = mirrored(expected, row.flip);
        EXPECT_TRUE(Same(expected, clip.motion.targetX, 1e-5f))
            << "index " << row.index << " at " << row.time << (row.mirror ? " mirrored" : "");
    }
}

TEST(HumanoidClip, DeltaAcrossTimesLoopsAndPlayDirections)
{
    HumanoidClip clip(MovingBody(true));
    const GX start = G(GetMotionStartX(clip.C())), stop = G(GetMotionStopX(clip.C()));
    const struct
    {
        const char* name;
        float previous, current, speed;
        bool loop;
        float deltaTime;
        // Clip seconds of the previous and current samples; through a
        // boundary, forward (1) or backward (-1).
        float previousTime, currentTime;
        int boundary;
    } rows[] = {
        {"equal times", 0.5f, 0.5f, 1.0f, false, 0.0f, 1.0f, 1.0f, 0},
        {"looping 0.9 to 1.2", 0.9f, 1.2f, 1.0f, true, 0.6f, 1.8f, 0.4f, 1},
        {"looping 0.9 to 1.2 at -1", 0.9f, 1.2f, -1.0f, true, 0.6f, 0.2f, 1.6f, -1},
        {"looping within a cycle", 0.2f, 0.6f, 2.0f, true, 0.4f, 0.4f, 1.2f, 0},
    };
    for (const auto& row : rows)
    {
        clip.C().m_LoopTime = row.loop;
        clip.Run(Times(row.previous, row.current, row.speed));
        const MotionOutput& motion = clip.motion;
        EXPECT_NEAR(row.deltaTime, motion.deltaTime, 1e-6f) << row.name;
        const GX p = G(clip.SampledAt(kMotionT, row.previousTime));
        const GX c = G(clip.SampledAt(kMotionT, row.currentTime));
        EXPECT_TRUE(Same(c, motion.motionX, 1e-5f)) << row.name;
        GX delta = Inv(p) * c;
        if (row.boundary == 1)
            delta = ThroughBoundary(p, stop, start, c);
        else if (row.boundary == -1)
            delta = ThroughBoundary(p, start, stop, c);
        // No time has passed, so there is nothing to divide by; the speeds are expected to be
        // exactly zero and the comparisons below are skipped.
        if (row.deltaTime == 0.0f)
        {
            for (float v : {motion.velocity.x, motion.velocity.z, motion.angularVelocity.y,
                            motion.leftFootSpeedT, motion.leftFootSpeedQ, motion.rightFootSpeedT,
                            motion.rightFootSpeedQ})
                EXPECT_EQ(0.0f, v) << row.name;
            continue;
        }
        EXPECT_TRUE(Near4(F(delta.t / row.deltaTime), motion.velocity, 1e-4f)) << row.name;
        ExpectFootSpeeds(motion, clip.pose, delta, row.name);
    }
}

TEST(HumanoidClip, LoopBlendAddsTheLoopDifferenceByTime)
{
    HumanoidClip clip(MovingBody(false));
    ClipMuscleConstant& constant = clip.C();
    constant.m_LoopTime = true;
    constant.m_StartX = X(float4(0.3f, 0.9f, 0.0f, 0), float4(0.1f, 0.0f, 0, 1));
    HumanPose& delta = constant.m_DeltaPose;
    delta.m_RootX = X(float4(-1.0f, 0.05f, -2.0f, 0), float4(0.05f, -0.3f, 0, 1));
    for (int i = 0; i < HumanPose::kGoalCount; ++i)
        delta.m_GoalArray[i].m_X =
            X(float4(0.1f * i, 0.02f, -0.05f, 0), float4(0.1f, 0, 0.05f * i, 1));
    delta.m_DoFArray[0] = 0.4f;
    delta.m_LeftHandPose.m_DoFArray[3] = -0.2f;
    delta.m_TDoFArray[1] = float4(0.01f, 0.02f, 0.03f, 0);

    // Without loop blend, for tA 0.
    constant.m_LoopBlend = false;
    clip.Run(Times(0.0f, 0.0f));
    HumanPose plain;
    // Kept as a copy because the next run overwrites the fixture's pose.
    HumanPoseCopy(plain, clip.pose, false);

    constant.m_LoopBlend = true;
    clip.Run(Times(0.0f, 0.0f));
    EXPECT_TRUE(NearXform(plain.m_RootX, clip.pose.m_RootX, 1e-6f)) << "tA 0";
    for (int i = 0; i < HumanPose::kGoalCount; ++i)
        EXPECT_TRUE(NearXform(plain.m_GoalArray[i].m_X, clip.pose.m_GoalArray[i].m_X, 1e-6f))
            << "tA 0, goal " << i;
    EXPECT_EQ(plain.m_DoFArray[0], clip.pose.m_DoFArray[0]);

    // Played backwards from 0, tA is 1: the whole correction and differences.
    clip.Run(Times(0.0f, 0.0f, -1.0f));
    const GX s = YawG(G(constant.m_StartX));
    const GX stopRoot = G(constant.m_StartX) * Inv(G(delta.m_RootX));
    const GX e = YawG(stopRoot);
    // Makes the end meet the beginning: stopRoot * correction is e * Inv(s) * start, so seen from
    // the stop motion e the corrected root equals the start root seen from s. A loop then has no
    // jump in the root.
    const GX correction = Inv(stopRoot) * (e * Inv(s)) * G(constant.m_StartX);
    const GX root = Inv(G(clip.motion.motionX)) * G(clip.sampled.m_RootX) * correction;
    EXPECT_TRUE(Same(root, clip.pose.m_RootX, 1e-5f)) << "tA 1";
    for (int i = 0; i < HumanPose::kGoalCount; ++i)
        EXPECT_TRUE(Same(root * G(clip.sampled.m_GoalArray[i].m_X) * G(delta.m_GoalArray[i].m_X),
                         clip.pose.m_GoalArray[i].m_X, 1e-5f))
            << "tA 1, goal " << i;
    EXPECT_FLOAT_EQ(clip.sampled.m_DoFArray[0] + 0.4f, clip.pose.m_DoFArray[0]);
    // The body has no curve for this finger value or for the translation below, so the whole
    // difference shows up by itself.
    EXPECT_FLOAT_EQ(-0.2f, clip.pose.m_LeftHandPose.m_DoFArray[3]);
    EXPECT_TRUE(Near4(float4(0.01f, 0.02f, 0.03f, 0), clip.pose.m_TDoFArray[1], 1e-7f));
    EXPECT_EQ(1.0f, clip.motion.pivotFactor) << "derived from the root";
}

TEST(HumanoidClip, TargetCyclesAheadRepeatTheCycleOnlyWithLoopBlend)
{
    HumanoidClip clip({{kMotionT + 0, Line(0.0f, 2.0f)}, {kMotionT + 2, Line(0.0f, 1.0f)}});
    clip.C().m_LoopTime = true;
    const struct
    {
        bool loopBlend;
        float targetTime;
        float4 expected;
    } rows[] = {
        // C at 0.5 s: (0.5, 0, 0.25); the target at 0.5 s plus three cycles
        // of (2, 0, 1).
        {true, 3.25f, float4(6.0f, 0, 3.0f, 0)},
        {false, 3.25f, float4(0, 0, 0, 0)},
        // Its own +1: -0.25 plays 0.75 of the clip, no cycles ahead.
        {true, -0.25f, float4(1.0f, 0, 0.5f, 0)},
    };
    // In the last row -0.25 reads the clip at 1.5 seconds, where the motion is (1.5, 0, 0.75).
    // Less the current (0.5, 0, 0.25) this leaves (1, 0, 0.5).
    for (const auto& row : rows)
    {
        clip.C().m_LoopBlend = row.loopBlend;
        ClipInput input = Times(0.25f, 0.25f);
        input.targetTime = row.targetTime;
        clip.Run(input);
        EXPECT_TRUE(Near4(row.expected, clip.motion.targetX.t, 1e-5f)) << row.targetTime;
    }
}

TEST(HumanoidClip, FootTurnWithWExactlyZeroUsesTheSmallW)
{
    // The left foot turns half a turn about x over the clip; no root or
    // motion curves, so the motion stands still.
    HumanoidClip clip({{kGoal + 0, Line(0.0f, 1.0f)},
                       {kGoal + 3, Line(0.0f, 1.0f)},
                       {kGoal + 6, Line(1.0f, 0.0f)}});
    clip.Run(Times(0.0f, 1.0f));
    // The rest of the test means something only if w is exactly zero, so the test stops here when
    // it is not.
    ASSERT_EQ(0.0f, clip.pose.m_GoalArray[0].m_X.q.w);
    EXPECT_FLOAT_EQ(2.0f, clip.motion.deltaTime);
    EXPECT_NEAR(0.5f, clip.motion.leftFootSpeedT, 1e-5f);
    // The small w is 1e-6, which makes the angle 2 atan(1e6), almost pi. Over 2 seconds the speed
    // is about 1.57 radians per second.
    EXPECT_FLOAT_EQ(2.0f * std::atan(1.0f / 1e-6f) / 2.0f, clip.motion.leftFootSpeedQ);
    EXPECT_EQ(0.0f, clip.motion.rightFootSpeedT);
    EXPECT_EQ(0.0f, clip.motion.rightFootSpeedQ);
}

TEST(HumanoidClip, MirroringKeepsTheMotionAndMirrorsEverythingElse)
{
    HumanoidClip clip(MovingBody(true));
    clip.Run(Times(0.25f, 0.5f));
    const MotionOutput plain = clip.motion;
    HumanPose plainPose;
    HumanPoseCopy(plainPose, clip.pose, false);

    // The clip's own flag, or the input's, mirrors; both cancel.
    for (const auto& [clipMirror, inputMirror] :
         {std::pair(false, 1), std::pair(true, 0), std::pair(true, 1)})
    {
        clip.C().m_Mirror = clipMirror;
        ClipInput input = Times(0.25f, 0.5f);
        input.mirror = std::uint8_t(inputMirror);
        clip.Run(input);
        const MotionOutput& m = clip.motion;
        // The two flags combine as an exclusive or, so setting both gives the plain result again.
        const bool mirrored = clipMirror != (inputMirror != 0);
        EXPECT_TRUE(NearXform(plain.motionX, m.motionX, 0)) << "motion not mirrored";
        const float sign = mirrored ? -1.0f : 1.0f;
        EXPECT_TRUE(Near4(float4(sign * plain.velocity.x, plain.velocity.y, plain.velocity.z, 0),
                          m.velocity, 1e-6f));
        // A turn mirrors the other way from a velocity: the part about x stays and the parts about
        // y and z change sign.
        EXPECT_TRUE(Near4(float4(plain.angularVelocity.x, sign * plain.angularVelocity.y,
                                 sign * plain.angularVelocity.z, 0),
                          m.angularVelocity, 1e-5f));
        HumanPose expected;
        HumanPoseCopy(expected, plainPose, false);
        if (mirrored)
            HumanPoseMirror(expected);
        EXPECT_TRUE(NearXform(expected.m_RootX, clip.pose.m_RootX, 1e-6f));
        EXPECT_TRUE(NearXform(expected.m_GoalArray[0].m_X, clip.pose.m_GoalArray[0].m_X, 1e-6f));
        // The previous feet exchanged and mirrored, turned by (0, 1, 0, 0).
        const xform& source = mirrored ? plain.previousRightFootX : plain.previousLeftFootX;
        GX foot = G(source);
        if (mirrored)
        {
            foot.t.x = -foot.t.x;
            foot.q = glm::quat(foot.q.w, foot.q.x, -foot.q.y, -foot.q.z) * glm::quat(0, 0, 1, 0);
        }
        EXPECT_TRUE(Same(foot, m.previousLeftFootX, 1e-6f));
        // Mirroring exchanges the feet but does not change how fast they move, so the sum of both
        // speeds is the same either way.
        EXPECT_NEAR(plain.leftFootSpeedT + plain.rightFootSpeedT,
                    m.leftFootSpeedT + m.rightFootSpeedT, 1e-4f);
    }
    clip.C().m_Mirror = false;
}

// Clip playables evaluate on job workers, each with its own cache, output
// and records over one shared clip constant, which the evaluation only reads.
TEST(HumanoidClip, TwoThreadsEvaluateOneClipAlike)
{
    HumanoidClip clip(MovingBody(false));
    ClipMuscleConstant& constant = clip.C();
    // Set before the threads start and only read afterwards. Loop blend and height from the feet
    // are both on, so their paths run concurrently too.
    constant.m_LoopTime = constant.m_LoopBlend = constant.m_HeightFromFeet = true;
    const Clip& shared = clip.built.GetClip();
    const std::uint32_t count = GetClipCurveCount(shared);

    float sums[2] = {};
    // Both caches exist before either thread evaluates, so the allocator's
    // lock does not order one whole run before the other.
    std::latch made(2);
    // Captures by reference, so both threads share the constant, the clip and the latch. What they
    // write is local to the call, apart from the sum, and each thread is given its own element for
    // that.
    auto evaluate = [&](float* sum)
    {
        CountingAnimationAllocator allocator;
        ClipSampleCache* cache = CreateClipSampleCache(shared, count, allocator);
        float* output = CreateClipOutput(shared, allocator);
        made.arrive_and_wait();
        for (int frame = 0; frame < 500; ++frame)
        {
            // 500 steps of a hundredth cover five cycles, with the target going round the four
            // goals and every second frame mirrored, so one cache is reused across changing
            // requests.
            ClipInput input = Times(0.01f * float(frame), 0.01f * float(frame + 1));
            input.targetIndex = 2 + frame % 4;
            input.targetTime = 0.02f * float(frame);
            input.mirror = std::uint8_t(frame % 2);
            MotionOutput motion;
            // The previous motion is sampled first, then the curves at the current time, and the
            // evaluation combines both. It needs the motion and output filled by the two calls
            // before it.
            SampleHumanoidPreviousMotion(constant, input, motion, *cache);
            SampleClip(shared, 2.0f * std::fmod(input.normalizedTime, 1.0f), *cache, output);
            HumanPose pose;
            HumanPoseInit(pose);
            EvaluateHumanoidClip(constant, input, output, motion, pose, *cache);
            *sum +=
                motion.velocity.x + motion.targetX.t.y + pose.m_RootX.t.z + motion.leftFootSpeedQ;
        }
        // Released through the same allocator that made them, before it goes out of scope at the
        // end of the thread's run.
        DestroyClipOutput(output, allocator);
        DestroyClipSampleCache(cache, allocator);
    };
    std::thread first(evaluate, &sums[0]);
    std::thread second(evaluate, &sums[1]);
    // Both threads must have ended before the sums are read, and before the locals they refer to
    // go away.
    first.join();
    second.join();
    // Two equal infinities would pass the comparison below, so finiteness is checked separately.
    EXPECT_TRUE(std::isfinite(sums[0]));
    // Both threads add the same numbers in the same order, so the sums should match exactly; a
    // difference means one run influenced the other.
    EXPECT_EQ(sums[0], sums[1]);
}
