/*
 * Carries one frame of a humanoid from blended human pose and motion to an avatar skeleton pose.
 * The steps talk through three records: AvatarMemory holds what must survive to the next frame
 * (avatar root, pivot and its weight, foot goals), the workspace holds the motion and the human
 * poses, and RigPoses passes the rig skeleton from step to step. Retargeting fills the local rig
 * pose, the IK step adjusts it, and the last step reads it, so they depend on that order. Each
 * step returns early when a record it needs is null.
 */
#include "Runtime/Animation/Kinevra/Evaluation/HumanoidSteps.h"

#include "Runtime/Animation/Kinevra/Evaluation/AvatarConstant.h"
#include "Runtime/Animation/Kinevra/Evaluation/EvaluationRecords.h"
#include "Runtime/Animation/Kinevra/Evaluation/MotionOutput.h"
#include "Runtime/Animation/Kinevra/HumanBodyMeasures.h"
#include "Runtime/Animation/Kinevra/HumanIK.h"
#include "Runtime/Animation/Kinevra/HumanPoseOperations.h"
#include "Runtime/Animation/Kinevra/HumanRig.h"
#include "Runtime/Animation/Kinevra/Internal/QuaternionMath.h"
#include "Runtime/Animation/Kinevra/PredefinedNames.h"
#include "Runtime/Animation/Kinevra/Skeleton.h"

#include <algorithm>
#include <cmath>

namespace
{
using namespace human;

float Length3(const float4& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Null stands for a generic avatar. Callers may use the skeleton of a non-null result without
// testing it again, and may count on node 0 existing.
const HumanRig* HumanRigOf(const AvatarConstant& avatar)
{
    const HumanRig* rig = avatar.m_Human.Get();
    if (rig == nullptr || rig->skeleton.Get() == nullptr || rig->skeleton->m_NodeCount == 0)
        return nullptr;
    return rig;
}

// The goal position carried by the motion, seen from the foot's frame, per second.
float FootSpeed(const xform& motion, const xform& foot, const float4& goal, float deltaTime)
{
    // Callers must pass a non-zero deltaTime, since the result is divided by it. The foot's
    // rotation does not change the length; only its scale does.
    const float4 carried = motion.t + QuaternionRotate(motion.q, motion.s * goal);
    const float4 local =
        Reciprocal(foot.s) * QuaternionRotate(QuaternionConjugate(foot.q), carried - foot.t);
    return Length3(local) / deltaTime;
}

// Clears the weights and leaves goal positions, rotations and hints as they are, so the foot goals
// can still be read afterwards.
void ClearWeights(HumanPose& pose)
{
    for (HumanGoal& goal : pose.m_GoalArray)
        goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 0.0f;
    pose.m_LookAtWeight = float4(0.0f, 0.0f, 0.0f, 0.0f);
}

// 2 atan of the vector part over w, lane by lane (w = 0 taken as 1e-6).
float4 RotationAngles(const float4& q)
{
    // Dividing by w gives q and -q the same angles. A quarter turn about X, q = (0.7071, 0, 0,
    // 0.7071), gives x / w = 1 and 2 atan(1) = 1.5708. AnglesToRotation is the way back after the
    // angles have been scaled.
    const float inverseW = 1.0f / NonZeroW(q.w);
    return float4(2.0f * std::atan(q.x * inverseW), 2.0f * std::atan(q.y * inverseW),
                  2.0f * std::atan(q.z * inverseW), 0.0f);
}

// The share of a foot's wanted move (reach per second) it may make at speed:
// none at or below still, twice the speed above fast.
float AllowedShare(float speed, float still, float fast, float reach)
{
    // With still 0.1, fast 1 and reach 2, a speed of 0.05 gives share 0, a speed of 0.5 gives
    // 0.25, and a speed of 1.5 counts as 3 and gives 1. reach must be above zero; StabilizeFoot
    // tests the distance before it calls.
    if (speed <= still)
        speed = 0.0f;
    if (speed > fast)
        speed = 2.0f * speed;
    // Capping at reach keeps the share at or below 1, so a foot never goes past its goal.
    return std::min(speed, reach) / reach;
}

// The human parents of the translation DoF bones, in DoF order.
constexpr std::int32_t kTDoFParentBone[HumanPose::kTDoFCount] = {kHips, kSpine, kChest, kHips,
                                                                 kHips, kChest, kChest};
} // namespace

xform RootMotionTransform(const MotionOutput& motion)
{
    xform m;
    m.t = motion.deltaTime * motion.velocity;
    m.t.w = 0.0f;
    const float4 v = motion.deltaTime * motion.angularVelocity;
    const float angle = Length3(v);
    // A zero angle would divide by zero below, so m then keeps the rotation it was constructed
    // with.
    if (angle > 0.0f)
    {
        // Dividing by the angle turns v into a unit axis within the same product. For v = (0,
        // 1.5708, 0), s = 0.7071 / 1.5708 = 0.4502, so q.y = 0.7071 and w = 0.7071.
        const float s = std::sin(0.5f * angle) / angle;
        m.q = float4(s * v.x, s * v.y, s * v.z, std::cos(0.5f * angle));
    }
    return m;
}

// Works in unscaled human units until the last two lines. The old pivot and weight must be read
// for the drift before the new ones are stored, and the avatar root in memory is read but not
// moved here.
void UpdatePivotAndRoot(const AvatarConstant& avatar, AvatarMemory& memory, xform& outputRoot,
                        AvatarWorkspace& workspace)
{
    const HumanRig* rig = HumanRigOf(avatar);
    if (rig == nullptr || workspace.motion == nullptr || workspace.humanPose == nullptr)
        return;
    MotionOutput& motion = *workspace.motion;
    const HumanPose& pose = *workspace.humanPose;
    xform m = RootMotionTransform(motion);
    const float dt = motion.deltaTime;
    const float4 leftGoal = pose.m_GoalArray[kLeftFootGoal].m_X.t;
    const float4 rightGoal = pose.m_GoalArray[kRightFootGoal].m_X.t;

    float leftSpeed = 0.0f;
    float rightSpeed = 0.0f;
    // Without elapsed time both speeds stay 0, which leads to the even weight of 0.5 further down.
    if (dt != 0.0f)
    {
        leftSpeed = FootSpeed(m, motion.previousLeftFootX, leftGoal, dt);
        rightSpeed = FootSpeed(m, motion.previousRightFootX, rightGoal, dt);
    }

    // On the first evaluation memory holds no pivot of an earlier frame to compare with.
    if (!memory.m_FirstEval)
    {
        // Move the root by how far the pivot drifted from where last frame's
        // feet and weight put it, on the ground plane.
        const float4 left = motion.previousLeftFootX.t;
        const float4 right = motion.previousRightFootX.t;
        // Both points use last frame's weight, so the drift is zero when the motion's previous
        // feet stand where last frame's goals stood. With previous feet at x = -0.1 and 0.1,
        // weight 0.5 and a stored pivot at x = 0.1, the drift is 0.1.
        float4 drift = memory.m_Pivot - (left + memory.m_PivotWeight * (right - left));
        drift.y = 0.0f;
        drift.w = 0.0f;
        m.t = m.t + QuaternionRotate(m.q, m.s * drift);
        // Written back because ApplyRootMotionToAvatar rebuilds its transform from the velocity;
        // without this the avatar root would miss the correction that outputRoot has.
        motion.velocity = dt != 0.0f ? (1.0f / dt) * m.t : float4(0.0f, 0.0f, 0.0f, 0.0f);
        motion.velocity.w = 0.0f;
    }

    const float sum = leftSpeed + rightSpeed;
    float weight = 0.5f;
    if (sum > 0.0f)
    {
        // The faster foot pushes the pivot toward the other one. Speeds of 3 left and 1 right give
        // w = 0.75, so with pivotFactor 1 the pivot lies three quarters of the way to the slower
        // right foot. A pivotFactor of 0 holds it midway.
        const float w = std::max(leftSpeed / sum, 0.0f);
        weight = (std::min(w, 1.0f) - 0.5f) * motion.pivotFactor + 0.5f;
    }
    memory.m_PivotWeight = weight;
    memory.m_Pivot = leftGoal + weight * (rightGoal - leftGoal);

    // Scaled only after the velocity has been stored. The velocity stays in human units, and
    // ApplyRootMotionToAvatar applies the scale itself; storing the scaled value would apply it
    // twice.
    m.t = rig->scale * m.t;
    outputRoot = XformMultiply(memory.m_AvatarX, m);
}

// Recomputes the transform from the motion, so for a humanoid it has to run after
// UpdatePivotAndRoot to include the pivot correction. Each call composes the motion once more onto
// the stored root.
void ApplyRootMotionToAvatar(const AvatarConstant& avatar, const AvatarWorkspace& workspace,
                             AvatarMemory& memory)
{
    if (workspace.motion == nullptr)
        return;
    xform m = RootMotionTransform(*workspace.motion);
    if (const HumanRig* rig = HumanRigOf(avatar))
        m.t = rig->scale * m.t;
    memory.m_AvatarX = XformMultiply(memory.m_AvatarX, m);
}

// Goes through the bones in DoF order and keeps local and global in step for each bone it moves,
// since a later bone may hang below an earlier one.
void ApplyTranslationDoF(const HumanRig& rig, const HumanPose& pose, SkeletonPose& local,
                         SkeletonPose& global)
{
    const SkeletonConstant& skeleton = *rig.skeleton;
    for (int i = 0; i < HumanPose::kTDoFCount; ++i)
    {
        const std::int32_t bone = rig.boneIndex[GetTDoFBone(i)];
        const std::int32_t parent = rig.boneIndex[kTDoFParentBone[i]];
        // A rig without the bone or its human parent has nothing to offset, and -1 must not be
        // used as a node index.
        if (bone == -1 || parent == -1)
            continue;
        // The local pose may have changed since global was last filled, through the hips
        // placement, the second set of muscles or an earlier DoF, so the bone's globals are
        // refreshed before they are read.
        NodeLocalToGlobal(skeleton, local, global, bone, parent);
        const float4 frame = NodePostRotation(rig, parent, global.m_X[parent].q);
        float4 offset = pose.m_TDoFArray[i];
        offset.w = 0.0f;
        // Only the position changes. The offset is in human units, so it takes the rig's scale and
        // the parent's global scale before it is turned into the parent's frame.
        global.m_X[bone].t = global.m_X[bone].t +
                             QuaternionRotate(frame, global.m_X[parent].s * (rig.scale * offset));
        NodeGlobalToLocal(skeleton, global, local, bone, bone);
    }
}

// result must not be the same record as source or goalSource, because it is overwritten first and
// both are read afterwards. The muscles may be applied twice: once from source to place the hips,
// then from goalSource for the final pose.
void RetargetHumanPose(const HumanRig& rig, const HumanPose& source, const HumanPose* goalSource,
                       const xform& avatarX, HumanPose& result, SkeletonPose& local,
                       SkeletonPose& global)
{
    const SkeletonConstant& skeleton = *rig.skeleton;
    HumanPoseCopy(result, source, false);
    // Scaling comes before the composition, so that the rig's scale affects the pose's own
    // translation and not the avatar's position.
    result.m_RootX.t = rig.scale * result.m_RootX.t;
    result.m_RootX = XformMultiply(avatarX, result.m_RootX);

    const HumanPose& goals = goalSource != nullptr ? *goalSource : source;
    for (int i = 0; i < HumanPose::kGoalCount; ++i)
    {
        xform goal = goals.m_GoalArray[i].m_X;
        goal.t = rig.scale * goal.t;
        goal = XformMultiply(avatarX, goal);
        if (i == kLeftFootGoal || i == kRightFootGoal)
        {
            // Goals hold the sole; the foot bone starts a foot's length back.
            const std::int32_t node = rig.boneIndex[i == kLeftFootGoal ? kLeftFoot : kRightFoot];
            // A missing foot bone, or one without axes, gives length 0 and leaves the goal at the
            // sole.
            const std::int32_t axesId = node != -1 ? skeleton.m_Node[node].m_AxesId : -1;
            const float length = axesId != -1 ? skeleton.m_AxesArray[axesId].length : 0.0f;
            goal.t = goal.t - QuaternionRotate(goal.q, float4(goal.s.x * length, 0.0f, 0.0f, 0.0f));
        }
        result.m_GoalArray[i].m_X = goal;
    }

    // Starting from the reference pose gives every node a defined value, including those no muscle
    // drives.
    CopySkeletonPose(*rig.referencePose, local);
    FoldMissingBoneMuscles(rig, result);
    ApplyHumanPoseMuscles(rig, result, local);
    SkeletonPoseLocalToGlobal(skeleton, local, global);

    const float4 centre = HumanCentreOfMass(rig, global);
    const float4 orientation = QuaternionConjugate(HumanBodyOrientation(rig, global));
    const std::int32_t hips = rig.boneIndex[kHips];
    if (hips != -1)
    {
        // Expresses the hips relative to the body's centre of mass and orientation, the frame
        // m_RootX describes and node 0 receives at the end. Leaving this out would add the
        // reference pose's own offset to the root.
        local.m_X[hips].t = QuaternionRotate(orientation, global.m_X[hips].t - centre);
        local.m_X[hips].t.w = 0.0f;
        local.m_X[hips].q =
            QuaternionNormalize(QuaternionMultiply(orientation, global.m_X[hips].q));
        local.m_X[hips].s = global.m_X[hips].s;
    }

    if (goalSource != nullptr)
    {
        // Done after the hips are placed, so the centre of mass and orientation above come from
        // source's muscles and not from these.
        HumanPoseCopy(result, *goalSource, true);
        FoldMissingBoneMuscles(rig, result);
        ApplyHumanPoseMuscles(rig, result, local);
    }
    if (rig.hasTDoF)
        ApplyTranslationDoF(rig, result, local, global);
    local.m_X[0] = result.m_RootX;
}

void StabilizeFoot(const HumanRig& rig, const AnimatorInput& input, const AvatarMemory& memory,
                   const MotionOutput& motion, const xform& outputRoot, std::int32_t foot,
                   HumanGoal& goal)
{
    const xform& previous = foot == kLeftFootGoal ? memory.m_LeftFootX : memory.m_RightFootX;
    const xform& before = memory.m_AvatarX;
    // The turn from the avatar root in memory to outputRoot, seen from the former; its size counts
    // as body rotation speed below.
    const float4 turn = RotationAngles(
        QuaternionNormalize(QuaternionMultiply(QuaternionConjugate(before.q), outputRoot.q)));
    // Set even without stabilisation: these weights are what makes HumanRigIKStep run the IK pass
    // for the feet.
    goal.m_WeightT = 1.0f;
    goal.m_WeightR = 1.0f;

    if (input.stabilizeFeet != 0 && !memory.m_FirstEval)
    {
        const float dt = input.deltaTime;
        const float4 inverse = QuaternionConjugate(previous.q);
        // The wanted move is taken into the previous foot's frame, shortened there and turned back
        // when the goal is rebuilt.
        float4 d = QuaternionRotate(inverse, goal.m_X.t - previous.t);
        d.w = 0.0f;
        const float h = Length3(d);
        float4 k = QuaternionNormalize(QuaternionMultiply(inverse, goal.m_X.q));
        const float positionSpeed =
            foot == kLeftFootGoal ? motion.leftFootSpeedT : motion.rightFootSpeedT;
        const float rotationSpeed =
            foot == kLeftFootGoal ? motion.leftFootSpeedQ : motion.rightFootSpeedQ;
        // A foot already at its goal has no move to limit, and h / dt would be a zero reach to
        // divide by.
        if (h > 0.0f)
        {
            // The foot may move at most as fast as the body and the clip move it.
            const float v =
                Length3(QuaternionRotate(QuaternionConjugate(before.q), outputRoot.t - before.t)) /
                    dt +
                positionSpeed;
            // With h = 0.05 and dt = 0.02 the reach is 2.5 per second. At v = 0.5 the share is
            // 0.2, so the foot moves 0.01, which is v times dt. At v = 2 the doubled speed exceeds
            // the reach and the foot makes the whole move.
            d = AllowedShare(v, 0.1f, 1.0f, h / dt) * d;
        }
        float4 n = RotationAngles(k);
        const float r = Length3(n);
        if (r > 0.0f)
        {
            // The same limit for rotation, in radians per second: 0.17453292 is 10 degrees and
            // 1.7453293 is 100. Scaling the angles, not the quaternion, makes the share a share of
            // the turn.
            n = AllowedShare(Length3(turn) / dt + rotationSpeed, 0.17453292f, 1.7453293f, r / dt) *
                n;
            k = AnglesToRotation(n);
        }
        goal.m_X.t = previous.t + QuaternionRotate(previous.q, previous.s * d);
        goal.m_X.q = QuaternionNormalize(QuaternionMultiply(previous.q, k));
        goal.m_X.s = previous.s;
    }

    // The left foot moves toward the goal's negative Z and the right foot toward positive Z.
    // Clearing y afterwards keeps a tilted foot from being raised or lowered by the spacing.
    const float spacing = (foot == kLeftFootGoal ? -1.0f : 1.0f) * rig.scale * rig.feetSpacing;
    float4 side = QuaternionRotate(goal.m_X.q, float4(0.0f, 0.0f, spacing, 0.0f));
    side.y = 0.0f;
    goal.m_X.t = goal.m_X.t + memory.m_AvatarX.s * side;
    goal.m_X.t.w = 0.0f;
}

// poseB is both input and output: it brings in the blended pose and leaves as the retargeted one.
// That is why its content is copied elsewhere before RetargetHumanPose overwrites it.
void HumanPoseToRig(const AvatarConstant& avatar, const AnimatorInput& input,
                    AvatarWorkspace& workspace, const AvatarMemory& memory, const xform& outputRoot,
                    bool singleSource, RigPoses& rigPoses)
{
    const HumanRig* rig = HumanRigOf(avatar);
    if (rig == nullptr || workspace.humanPose == nullptr || workspace.secondHumanPose == nullptr ||
        rigPoses.local == nullptr || rigPoses.global == nullptr)
        return;
    HumanPose& poseA = *workspace.secondHumanPose;
    HumanPose& poseB = *workspace.humanPose;
    const xform avatarX = memory.m_AvatarX;
    HumanPose goalSource;
    HumanPoseInit(goalSource);
    if (singleSource)
        HumanPoseCopy(poseA, poseB, false);
    else
        HumanPoseCopy(goalSource, poseB, false);
    RetargetHumanPose(*rig, poseA, singleSource ? nullptr : &goalSource, avatarX, poseB,
                      *rigPoses.local, *rigPoses.global);
    // Must follow the retargeting and precede StabilizeFoot, so that at this point only the feet
    // set below ask for IK.
    ClearWeights(poseB);
    if (input.ikOnFeet != 0 && workspace.motion != nullptr)
    {
        StabilizeFoot(*rig, input, memory, *workspace.motion, outputRoot, kLeftFootGoal,
                      poseB.m_GoalArray[kLeftFootGoal]);
        StabilizeFoot(*rig, input, memory, *workspace.motion, outputRoot, kRightFootGoal,
                      poseB.m_GoalArray[kRightFootGoal]);
    }
}

// Weights may be added to the human pose between HumanPoseToRig and this step; whatever is set
// when it starts decides whether the IK pass runs.
void HumanRigIKStep(const AvatarConstant& avatar, AvatarWorkspace& workspace, AvatarMemory& memory,
                    RigPoses& rigPoses, bool hintsFromPose)
{
    const HumanRig* rig = HumanRigOf(avatar);
    if (rig == nullptr || workspace.humanPose == nullptr || rigPoses.local == nullptr ||
        rigPoses.global == nullptr || rigPoses.scratch == nullptr)
        return;
    HumanPose& pose = *workspace.humanPose;
    const float4& lookAt = pose.m_LookAtWeight;
    // Look-at counts only when all four of its weights are above zero, whereas one positive weight
    // of a goal is enough.
    bool ikNeeded = lookAt.x > 0.0f && lookAt.y > 0.0f && lookAt.z > 0.0f && lookAt.w > 0.0f;
    for (const HumanGoal& goal : pose.m_GoalArray)
        if (!ikNeeded)
            ikNeeded = goal.m_WeightT > 0.0f || goal.m_WeightR > 0.0f || goal.m_HintWeightT > 0.0f;

    // Taken again from the human pose, so a root changed since the retargeting reaches the rig
    // even when no IK runs.
    rigPoses.local->m_X[0] = pose.m_RootX;
    if (ikNeeded || hintsFromPose)
    {
        SkeletonPoseLocalToGlobal(*rig->skeleton, *rigPoses.local, *rigPoses.global);
        // The hints are read before the IK pass moves the limbs, so they describe the pose as it
        // was animated.
        if (hintsFromPose)
            for (std::int32_t i = 0; i < HumanPose::kGoalCount; ++i)
                pose.m_GoalArray[i].m_HintT = GoalHintPosition(*rig, *rigPoses.global, i);
        if (ikNeeded)
            HumanIKPass(*rig, pose, *rigPoses.local, *rigPoses.global, *rigPoses.scratch);
    }
    // Stored whether or not IK ran, because StabilizeFoot measures the next frame's move from
    // here.
    memory.m_LeftFootX = pose.m_GoalArray[kLeftFootGoal].m_X;
    memory.m_RightFootX = pose.m_GoalArray[kRightFootGoal].m_X;
    // Weights last for one pass; left set, they would request IK again the next time the step sees
    // this pose.
    ClearWeights(pose);
}

void MoveTwistShare(const HumanRig& rig, SkeletonPose& pose, std::int32_t parent,
                    std::int32_t child, float share)
{
    const SkeletonConstant& skeleton = *rig.skeleton;
    const std::int32_t parentAxesId = skeleton.m_Node[parent].m_AxesId;
    const std::int32_t childAxesId = skeleton.m_Node[child].m_AxesId;
    // Stands in for a node without axes. It has to outlive the two references below, which may
    // bind to it.
    const SkeletonAxes noAxes;
    const SkeletonAxes& parentAxes =
        parentAxesId != -1 ? skeleton.m_AxesArray[parentAxesId] : noAxes;
    const SkeletonAxes& childAxes = childAxesId != -1 ? skeleton.m_AxesArray[childAxesId] : noAxes;
    if (share == 0.0f || parentAxes.type == 3 || childAxes.type == 3)
        return;
    // The child's twist about the first axis of its muscle frame.
    const float4 a = QuaternionNormalize(QuaternionMultiply(
        QuaternionMultiply(QuaternionConjugate(childAxes.preQ), pose.m_X[child].q),
        childAxes.postQ));
    // Only the x and w parts matter for the twist about X; NonZeroW keeps a half turn, where w is
    // 0, from dividing by zero.
    const float twist = 2.0f * std::atan(a.x / NonZeroW(a.w));
    // Turning the parent about its own X axis keeps its direction; the child
    // takes the opposite turn so parent x child stays as it was.
    const float half = 0.5f * share * twist;
    const float4 aboutX(std::sin(half), 0.0f, 0.0f, std::cos(half));
    const float4 inFrame = QuaternionMultiply(QuaternionMultiply(parentAxes.postQ, aboutX),
                                              QuaternionConjugate(parentAxes.postQ));
    // Kept because the child's new rotation needs the parent's rotation from both before and after
    // the change.
    const float4 parentBefore = pose.m_X[parent].q;
    const float4 parentAfter = QuaternionNormalize(QuaternionMultiply(parentBefore, inFrame));
    pose.m_X[parent].q = parentAfter;
    pose.m_X[child].q = QuaternionNormalize(QuaternionMultiply(
        QuaternionConjugate(parentAfter), QuaternionMultiply(parentBefore, pose.m_X[child].q)));
}

void ApplyTwistShares(const HumanRig& rig, SkeletonPose& pose)
{
    struct Pair
    {
        std::int32_t parent;
        std::int32_t child;
        float HumanRig::*share;
    };
    // Order matters: the lower arm first takes its share from the hand, and the next pair then
    // reads the lower arm's changed twist. Swapped, the upper arm would miss what came from the
    // hand. The legs work the same way.
    static constexpr Pair kPairs[] = {
        {kLeftLowerArm, kLeftHand, &HumanRig::forearmTwist},
        {kLeftUpperArm, kLeftLowerArm, &HumanRig::upperArmTwist},
        {kRightLowerArm, kRightHand, &HumanRig::forearmTwist},
        {kRightUpperArm, kRightLowerArm, &HumanRig::upperArmTwist},
        {kLeftLowerLeg, kLeftFoot, &HumanRig::lowerLegTwist},
        {kLeftUpperLeg, kLeftLowerLeg, &HumanRig::upperLegTwist},
        {kRightLowerLeg, kRightFoot, &HumanRig::lowerLegTwist},
        {kRightUpperLeg, kRightLowerLeg, &HumanRig::upperLegTwist},
    };
    for (const Pair& pair : kPairs)
    {
        const std::int32_t parent = rig.boneIndex[pair.parent];
        const std::int32_t child = rig.boneIndex[pair.child];
        if (parent != -1 && child != -1)
            MoveTwistShare(rig, pose, parent, child, rig.*pair.share);
    }
}

void RigToAvatarSkeleton(const AvatarConstant& avatar, AvatarWorkspace& workspace,
                         const AvatarMemory& memory, RigPoses& rigPoses)
{
    const HumanRig* rig = HumanRigOf(avatar);
    const SkeletonConstant* avatarSkeleton = avatar.m_AvatarSkeleton.Get();
    const SkeletonPose* defaultPose = avatar.m_AvatarSkeletonPose.Get();
    if (rig == nullptr || avatarSkeleton == nullptr || defaultPose == nullptr ||
        workspace.avatarSkeletonPose == nullptr || rigPoses.local == nullptr ||
        rigPoses.global == nullptr || avatar.m_HumanToAvatarMapCount == 0)
        return;
    const SkeletonConstant& rigSkeleton = *rig->skeleton;
    // The global pose serves as working storage from here on and holds local transforms, so the
    // local pose stays without twist shares. Nothing may read it as global transforms after this
    // step until it is rebuilt.
    SkeletonPose& output = *rigPoses.global;
    SkeletonPose& avatarPose = *workspace.avatarSkeletonPose;
    CopySkeletonPose(*rigPoses.local, output);
    ApplyTwistShares(*rig, output);

    // Avatar nodes that the map does not reach keep the default pose.
    CopySkeletonPose(*defaultPose, avatarPose);
    avatarPose.m_X[0] = memory.m_AvatarX;
    // The avatar node rig node 0 drives; an avatar without the rig's root
    // node has none (-1), and the rig's root then stays where it is.
    const std::int32_t b = avatar.m_HumanToAvatarMap[0];
    // Node 1 is touched below, so the rig needs at least two nodes, and b must lie inside the
    // avatar pose.
    if (b >= 0 && std::uint32_t(b) < avatarPose.m_Count && rigSkeleton.m_NodeCount > 1)
    {
        NodeLocalToGlobal(*avatarSkeleton, avatarPose, avatarPose, b, 0);
        NodeLocalToGlobal(rigSkeleton, output, output, 1, 1);
        // Puts the avatar node's global transform in place of the rig's root. Converting node 1
        // back to local then makes it relative to that avatar node, while it keeps its place in
        // the world.
        output.m_X[0] = avatarPose.m_X[b];
        NodeGlobalToLocal(*avatarSkeleton, avatarPose, avatarPose, b, 0);
        NodeGlobalToLocal(rigSkeleton, output, output, 1, 1);
        // The scatter writes rig node 0 into avatar node b, so it must hold b's local transform by
        // then, or b would receive a global one.
        output.m_X[0] = avatarPose.m_X[b];
    }
    ScatterSkeletonPose(output, avatarPose, avatar.m_HumanToAvatarMapCount,
                        avatar.m_HumanToAvatarMap.Get());
}
