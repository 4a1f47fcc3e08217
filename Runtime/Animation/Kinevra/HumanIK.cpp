/*
 * Solves look-at and limb goals on a skeleton held as two poses: joints are measured in the global
 * pose and the answer ends up in the local one. Turning a joint refreshes that joint alone, so the
 * pass recomputes the chain below it before measuring again; without those refreshes a solver
 * would aim from old positions. The torso, neck, head and eyes come first, then stretch, bend and
 * hint limb by limb, and last the hand and foot rotations, because earlier turns carry later
 * joints along. A step whose bones the rig lacks is skipped.
 */
#include "Runtime/Animation/Kinevra/HumanIK.h"

#include "Runtime/Animation/Kinevra/HumanBodyMeasures.h"
#include "Runtime/Animation/Kinevra/HumanRig.h"
#include "Runtime/Animation/Kinevra/Internal/QuaternionMath.h"
#include "Runtime/Animation/Kinevra/Skeleton.h"

#include <algorithm>
#include <cmath>

namespace human
{
namespace
{
const float4 kIdentity(0.0f, 0.0f, 0.0f, 1.0f);

// Only x, y and z count, so whatever a translation carries in w cannot reach a length or an angle.
float Dot3(const float4& a, const float4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

float4 Cross3(const float4& a, const float4& b)
{
    return float4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}

float Length3(const float4& v)
{
    return std::sqrt(Dot3(v, v));
}

// Clears w, so that a position's fourth component does not travel on through sums and scalings.
float4 Vector(const float4& v)
{
    return float4(v.x, v.y, v.z, 0.0f);
}

float Clamp01(float x)
{
    return std::clamp(x, 0.0f, 1.0f);
}

// The shortest arc from u to v, its vector part scaled by weight.
float4 ShortestArc(const float4& u, const float4& v, float weight = 1.0f)
{
    // The cross product and the dot plus both lengths form an unnormalised half-angle quaternion,
    // so u and v need not be unit vectors. Scaling the vector part is not linear in the angle: for
    // perpendicular unit vectors weight 1 gives 90 degrees, but weight 0.5 gives 2 atan(0.5),
    // about 53 degrees.
    const float4 c = Cross3(u, v);
    return QuaternionNormalize(
        float4(weight * c.x, weight * c.y, weight * c.z, Dot3(u, v) + Length3(u) * Length3(v)));
}

// Pre-multiplies rotation onto node's global rotation, then makes its local
// rotation agree.
void TurnGlobal(const SkeletonConstant& skeleton, SkeletonPose& local, SkeletonPose& global,
                std::int32_t node, const float4& rotation)
{
    // Normalising here stops rounding from building up over repeated turns. The globals of node's
    // children still describe the old pose afterwards; callers that need them run
    // NodeLocalToGlobal first.
    global.m_X[node].q = QuaternionNormalize(QuaternionMultiply(rotation, global.m_X[node].q));
    NodeGlobalToLocalRotation(skeleton, global, local, node, node);
}

// The head's translation, moved to the middle of the eyes when both exist.
float4 EyePoint(const HumanRig& rig, const xform& head)
{
    const std::int32_t left = rig.boneIndex[kLeftEye];
    const std::int32_t right = rig.boneIndex[kRightEye];
    if (left == -1 || right == -1)
        return head.t;
    // The eye offsets come from the reference pose, not the current one, so turning the eyes does
    // not shift the point the neck and head aim from. Head scale and rotation then carry the
    // middle into global space.
    const SkeletonPose& reference = *rig.referencePose;
    const float4 middle = 0.5f * (reference.m_X[left].t + reference.m_X[right].t);
    return Vector(head.t + QuaternionRotate(head.q, head.s * middle));
}

// acos through the polynomial arc sine: 1.5707964 - asin(x).
float ApproximateAcos(float x)
{
    // The clamp keeps the square root below real and also handles triangles that cannot close: a
    // cosine of -3.5 counts as -1, a straight joint.
    x = std::clamp(x, -1.0f, 1.0f);
    const float ax = std::fabs(x);
    const float asinAbs =
        1.57046f - std::sqrt(1.0f - ax) * (1.57046f - 0.202755f * ax + 0.0472596f * x * x);
    return 1.5707964f - (x < 0.0f ? -asinAbs : asinAbs);
}

// (1 - w)^4 as 2^(4 log2(1 - w)), the exponent floored at -127 so a weight
// of 1 gives the smallest normal power instead of log2(0).
float BlendBackFactor(float w)
{
    const float exponent = std::max(4.0f * std::log2(1.0f - w), -127.0f);
    return std::exp2(exponent);
}

float4 QuaternionBlend(const float4& from, const float4& to, float t)
{
    // A quaternion and its negative are the same rotation, so both are brought to the same sign
    // before the linear step; otherwise the blend could take the long way round.
    const float4 aligned = QuaternionAlign(to, from);
    return QuaternionNormalize(from + t * (aligned - from));
}

// LookAtRotation subtracts the axis, so the head looks along minus y of its axes frame, and an eye
// along plus x.
const float4 kUp(0.0f, 1.0f, 0.0f, 0.0f);
const float4 kEyeAxis(-1.0f, 0.0f, 0.0f, 0.0f);
} // namespace

float4 LookAtRotation(const xform& pivot, const float4& eyePoint, const float4& frame,
                      const float4& axis, const float4& target, float weight)
{
    // The look point is placed as far from the eye as the target is. The turn is about the pivot,
    // which may lie apart from the eye point, so one call may not land exactly; the head repeats
    // it for that reason.
    const float distance = Length3(target - eyePoint);
    const float4 look = eyePoint - QuaternionRotate(frame, distance * axis);
    return ShortestArc(look - pivot.t, target - pivot.t, weight);
}

void LimbStretch(const SkeletonConstant& skeleton, std::int32_t top, std::int32_t mid,
                 std::int32_t end, const float4& target, float stretch, SkeletonPose& local,
                 const SkeletonPose& global)
{
    const float4& topT = global.m_X[top].t;
    const float4& midT = global.m_X[mid].t;
    const float4& endT = global.m_X[end].t;
    // Distance to the target as a fraction of the limb's full length: 1 means the target is just
    // reachable with the limb straight.
    const float ratio =
        Length3(target - topT) * Reciprocal(Length3(midT - topT) + Length3(endT - midT));
    if (!(ratio > 1.0f - stretch))
        return;
    // u runs from 0 at 1 - stretch to 1 at 1 + stretch, and squaring it lets the lengthening start
    // smoothly. With stretch 0.05 and ratio 1, u is 0.5 and f is 1.0125; from ratio 1.05 on, f
    // stays at 1.05.
    const float u = Clamp01((ratio - (1.0f - stretch)) * Reciprocal(2.0f * stretch));
    const float f = 1.0f + stretch * u * u;
    const float4 scale(f, f, f, 1.0f);
    // Only the local translations change, so the globals must be recomputed before the limb is
    // solved.
    local.m_X[mid].t = scale * local.m_X[mid].t;
    local.m_X[end].t = scale * local.m_X[end].t;
}

void TwoBoneIK(const SkeletonConstant& skeleton, std::int32_t top, std::int32_t mid,
               std::int32_t end, const float4& goal, SkeletonPose& local, SkeletonPose& global,
               float weight)
{
    // Saved before mid is reset to its plain bend, because the weight blends return towards the
    // incoming pose and not towards the reset one.
    const float4 topStart = local.m_X[top].q;
    const float4 midStart = local.m_X[mid].q;

    // Keep only the mid joint's bend: no twist, a little less side swing.
    const float4 muscles = NodeRotationToMuscles(skeleton, local, mid);
    NodeMusclesToRotation(skeleton, local, float4(muscles.x, 0.0f, 0.9f * muscles.z, 0.0f), mid);
    NodeLocalToGlobal(skeleton, local, global, end, mid);

    const float4 topT = global.m_X[top].t;
    const float4 upper = global.m_X[mid].t - topT;
    const float4 lower = global.m_X[end].t - global.m_X[mid].t;
    const float a = Length3(upper);
    const float b = Length3(lower);
    const float current = Length3(global.m_X[end].t - topT);
    const float wanted = Length3(goal - topT);
    const float4 normal = Cross3(upper, lower);
    const float normalLength = Length3(normal);
    // A straight limb has no bending plane: only the top bone turns.
    if (normalLength > 0.0f)
    {
        // By the law of cosines, the angle inside the joint now minus the angle that puts end at
        // the wanted distance. With a = b = 1, current squared 2 and wanted 1, that is 90 - 60 =
        // 30 degrees of extra bend. A goal out of reach clamps to 180 degrees, which straightens
        // the limb.
        const float inverse2ab = Reciprocal(2.0f * a * b);
        const float angle = ApproximateAcos((a * a + b * b - current * current) * inverse2ab) -
                            ApproximateAcos((a * a + b * b - wanted * wanted) * inverse2ab);
        const float4 axis = (1.0f / normalLength) * normal;
        const float s = std::sin(0.5f * angle);
        TurnGlobal(skeleton, local, global, mid,
                   float4(s * axis.x, s * axis.y, s * axis.z, std::cos(0.5f * angle)));
    }
    local.m_X[mid].q = QuaternionBlend(midStart, local.m_X[mid].q, weight);

    // The blend changed mid after its turn, so end is placed again; top then aims from where end
    // really lies at this weight.
    NodeLocalToGlobal(skeleton, local, global, end, mid);
    TurnGlobal(skeleton, local, global, top, ShortestArc(global.m_X[end].t - topT, goal - topT));
    // Blends from the solved rotation back to the start by (1 - weight)^4, so top follows the goal
    // sooner than mid does: at weight 0.5 only 0.0625 of the start remains, while mid is halfway.
    // The global of top keeps the unblended turn, so callers must refresh it.
    local.m_X[top].q = QuaternionBlend(local.m_X[top].q, topStart, BlendBackFactor(weight));
}

void LimbHint(const SkeletonConstant& skeleton, std::int32_t top, std::int32_t mid,
              std::int32_t end, const float4& hint, SkeletonPose& local, SkeletonPose& global,
              float weight, float threshold)
{
    const float4 topT = global.m_X[top].t;
    const float4 line = global.m_X[end].t - topT;
    const float lineLength = Length3(line);
    if (lineLength == 0.0f)
        return;
    const float4 along = (1.0f / lineLength) * line;
    const float4 toMid = global.m_X[mid].t - topT;
    // The parts of mid and hint at right angles to the limb line. If either is zero there is no
    // direction to turn from or to, and the limb is left alone.
    const float4 h = Vector(toMid - Dot3(toMid, along) * along);
    const float4 toHint = hint - topT;
    const float4 o = Vector(toHint - Dot3(toHint, along) * along);
    const float hLength = Length3(h);
    const float oLength = Length3(o);
    if (hLength == 0.0f || oLength == 0.0f)
        return;
    const float e = threshold * (Length3(toMid) + Length3(global.m_X[end].t - global.m_X[mid].t));
    if (!(hLength > e))
        return;
    // Ramps in over one e, so a nearly straight limb does not snap round. With lengths 0.3 and 0.3
    // and threshold 0.05, e is 0.03, and a mid joint 0.045 off the line gets half the weight.
    const float f = hLength > 2.0f * e ? weight : weight * (1.0f - (2.0f * e - hLength) / e);
    // Both h and o are perpendicular to the limb line, so the arc turns about that line and end
    // stays where the solve put it.
    global.m_X[top].q =
        QuaternionNormalize(QuaternionMultiply(ShortestArc(h, o, f), global.m_X[top].q));
    NodeGlobalToLocal(skeleton, global, local, top, top);
}

void SetEffectorRotation(const HumanRig& rig, const float4& rotation, std::int32_t goal,
                         SkeletonPose& local, SkeletonPose& global, SkeletonPose& scratch)
{
    const GoalLimb& limb = GoalLimbTable[goal];
    const std::int32_t effector = rig.boneIndex[limb.effector];
    const std::int32_t parent = rig.skeleton->m_Node[effector].m_ParentId;
    // A node without a parent has its global rotation as its local one, hence the identity.
    const float4 parentQ = parent != -1 ? global.m_X[parent].q : kIdentity;
    local.m_X[effector].q =
        QuaternionNormalize(QuaternionMultiply(QuaternionConjugate(parentQ), rotation));
    // The twist pass keeps end's rotation relative to mid's parent, so the rotation just set
    // survives while the forearm or lower leg shares the twist.
    TwistToMid(rig, local, scratch, rig.boneIndex[limb.mid], rig.boneIndex[limb.end], 0.05f);
}

void TwistToMid(const HumanRig& rig, SkeletonPose& local, SkeletonPose& scratch, std::int32_t mid,
                std::int32_t end, float thresholdDegrees)
{
    const SkeletonConstant& skeleton = *rig.skeleton;
    const std::int32_t parent = skeleton.m_Node[mid].m_ParentId;
    const std::int32_t midAxesId = skeleton.m_Node[mid].m_AxesId;
    const std::int32_t endAxesId = skeleton.m_Node[end].m_AxesId;
    const SkeletonAxes noAxes;
    const SkeletonAxes& midAxes = midAxesId != -1 ? skeleton.m_AxesArray[midAxesId] : noAxes;
    const SkeletonAxes& endAxes = endAxesId != -1 ? skeleton.m_AxesArray[endAxesId] : noAxes;
    if (parent == -1 || midAxes.type == 3 || endAxes.type == 3)
        return;

    // Globals relative to mid's parent.
    scratch.m_X[parent].q = kIdentity;
    NodeLocalToGlobalRotation(skeleton, local, scratch, end, mid);
    const float4 midStart = local.m_X[mid].q;
    const float4 relative = scratch.m_X[end].q;

    // Removing preQ and postQ leaves the rotation in end's own axes frame, where x over w is the
    // tangent of half the twist about the first axis. An x of 0.1 with w 0.995 is about 11.5
    // degrees.
    const float4 a = QuaternionNormalize(QuaternionMultiply(
        QuaternionMultiply(QuaternionConjugate(endAxes.preQ), local.m_X[end].q), endAxes.postQ));
    const float tx = a.x / NonZeroW(a.w);
    if (std::fabs(2.0f * std::atan(tx) * 57.29578f) < thresholdDegrees)
        return;

    // Start both bones from their zero-muscle rotations; mid takes the whole
    // rotation, is turned back to its former X axis, and end restores the rest.
    const float4 endZero =
        QuaternionNormalize(QuaternionMultiply(endAxes.preQ, QuaternionConjugate(endAxes.postQ)));
    float4 midQ = QuaternionNormalize(QuaternionMultiply(relative, QuaternionConjugate(endZero)));
    const float4 xAxis(1.0f, 0.0f, 0.0f, 0.0f);
    const float4 midX = QuaternionRotate(QuaternionMultiply(midQ, midAxes.postQ), xAxis);
    const float4 startX = QuaternionRotate(QuaternionMultiply(midStart, midAxes.postQ), xAxis);
    midQ = QuaternionNormalize(QuaternionMultiply(ShortestArc(midX, startX), midQ));
    local.m_X[mid].q = midQ;
    // Computed from the final mid, so that mid times end still equals relative, whatever the turn
    // back to the X axis did.
    local.m_X[end].q = QuaternionNormalize(QuaternionMultiply(QuaternionConjugate(midQ), relative));
}

void HumanIKPass(const HumanRig& rig, const HumanPose& pose, SkeletonPose& local,
                 SkeletonPose& global, SkeletonPose& scratch)
{
    const SkeletonConstant& skeleton = *rig.skeleton;
    const float clampWeight = Clamp01(pose.m_LookAtWeight.x);
    const float bodyWeight = Clamp01(pose.m_LookAtWeight.y);
    const float headWeight = Clamp01(pose.m_LookAtWeight.z);
    const float eyesWeight = Clamp01(pose.m_LookAtWeight.w);
    float4 target = Vector(pose.m_LookAtPosition);

    const std::int32_t hips = rig.boneIndex[kHips];
    const std::int32_t spine = rig.boneIndex[kSpine];
    const std::int32_t chest = rig.boneIndex[kChest];
    const std::int32_t neck = rig.boneIndex[kNeck];
    const std::int32_t head = rig.boneIndex[kHead];
    auto ownFrame = [&](std::int32_t node)
    { return NodePostRotation(rig, node, global.m_X[node].q); };

    if (head != -1 && clampWeight > 0.0f)
    {
        // Pull a target outside the cone about the looking direction towards
        // it; the cone's half angle shrinks as the clamp weight grows.
        const float4 eye = EyePoint(rig, global.m_X[head]);
        const float4 toTarget = target - eye;
        const float4 looking =
            QuaternionRotate(ownFrame(head), float4(0.0f, -Length3(toTarget), 0.0f, 0.0f));
        float4 q = ShortestArc(looking, toTarget);
        if (q.w < 0.0f)
            q = -q;
        // Compared with q.w, the cosine of half the angle to the target. A clamp weight of 0.5
        // gives cos(45 degrees) = 0.7071, a cone reaching 90 degrees to each side.
        const float k = std::cos((1.0f - clampWeight) * 180.0f * 0.0174532924f * 0.5f);
        if (k > q.w)
        {
            // q.w is not negative here, so k is above 0 and the division is valid. At the cone's
            // edge t is 0 and the target stays put; straight behind, q.w is 0, t is 1 and the
            // target moves straight ahead.
            const float t = (k - q.w) / k;
            const float4 pulled(q.x * (1.0f - t), q.y * (1.0f - t), q.z * (1.0f - t),
                                k + (1.0f - k) * t);
            target = Vector(eye + QuaternionRotate(pulled, looking));
        }
    }

    if (head != -1 && spine != -1 && bodyWeight > 0.0f)
    {
        // With a chest present the spine takes a half-weight turn and the chest then makes its own
        // full-weight turn from the new pose.
        const float spineWeight = chest != -1 ? 0.5f * bodyWeight : bodyWeight;
        TurnGlobal(skeleton, local, global, spine,
                   LookAtRotation(global.m_X[spine], global.m_X[head].t, ownFrame(head), kUp,
                                  target, spineWeight));
        if (chest != -1)
        {
            NodeLocalToGlobal(skeleton, local, global, head, spine);
            TurnGlobal(skeleton, local, global, chest,
                       LookAtRotation(global.m_X[chest], global.m_X[head].t, ownFrame(head), kUp,
                                      target, bodyWeight));
        }
    }

    // The look-at leaves the hips alone, so refreshing from the spine down, or from the hips
    // without a spine, covers each joint it turned.
    const std::int32_t chainTop = spine != -1 ? spine : hips;
    if (head != -1 && headWeight > 0.0f)
    {
        NodeLocalToGlobal(skeleton, local, global, head, chainTop);
        if (neck != -1)
            TurnGlobal(skeleton, local, global, neck,
                       LookAtRotation(global.m_X[neck], EyePoint(rig, global.m_X[head]),
                                      ownFrame(head), kUp, target, 0.5f * headWeight));
        // The head's global still stands from before the neck turned: the
        // first iteration starts from it.
        for (int i = 0; i < 3; ++i)
        {
            TurnGlobal(skeleton, local, global, head,
                       LookAtRotation(global.m_X[head], EyePoint(rig, global.m_X[head]),
                                      ownFrame(head), kUp, target, headWeight * headWeight));
            // Brings in the head position as moved by the neck, and a new eye point, for the next
            // iteration. The weight is squared because it applies three times.
            NodeLocalToGlobal(skeleton, local, global, head, head);
        }
    }

    if (eyesWeight > 0.0f)
        for (const std::int32_t bone : {kLeftEye, kRightEye})
        {
            const std::int32_t eye = rig.boneIndex[bone];
            if (eye == -1)
                continue;
            NodeLocalToGlobal(skeleton, local, global, eye, chainTop);
            // Here the pivot is the eye point itself, so the look point and target are equally far
            // away and one turn is enough.
            TurnGlobal(skeleton, local, global, eye,
                       LookAtRotation(global.m_X[eye], global.m_X[eye].t, ownFrame(eye), kEyeAxis,
                                      target, eyesWeight));
        }

    for (std::int32_t i = 0; i < HumanPose::kGoalCount; ++i)
    {
        const HumanGoal& goal = pose.m_GoalArray[i];
        const std::int32_t top = rig.boneIndex[GoalLimbTable[i].top];
        const std::int32_t mid = rig.boneIndex[GoalLimbTable[i].mid];
        const std::int32_t end = rig.boneIndex[GoalLimbTable[i].end];
        if (top == -1 || mid == -1 || end == -1)
            continue;
        if (goal.m_WeightT > 0.0f)
        {
            const float a = std::min(goal.m_WeightT, 1.0f);
            // Starts at the hips because the spine and chest may have turned since, moving the
            // arms with them.
            NodeLocalToGlobal(skeleton, local, global, end, hips);
            const float4 goalT = Vector(goal.m_X.t);
            const float4 endT = global.m_X[end].t;
            const float stretch = i < 2 ? rig.legStretch : rig.armStretch;
            // The weight counts twice: the stretch sees a target only part of the way to the goal,
            // and its limit shrinks too. The solve below gets the full goal and blends by itself.
            LimbStretch(skeleton, top, mid, end, Vector(endT + a * (goalT - endT)), a * stretch,
                        local, global);
            NodeLocalToGlobal(skeleton, local, global, end, top);
            TwoBoneIK(skeleton, top, mid, end, goalT, local, global, a);
        }
        if (goal.m_HintWeightT > 0.0f)
        {
            // Needed because the two-bone solve leaves top's global from before its final blend.
            NodeLocalToGlobal(skeleton, local, global, end, top);
            LimbHint(skeleton, top, mid, end, Vector(goal.m_HintT), local, global,
                     std::min(goal.m_HintWeightT, 1.0f), 0.05f);
        }
    }

    // A separate loop after the limb solves, which would otherwise swing a hand or foot away from
    // the rotation set here.
    for (std::int32_t j = 0; j < HumanPose::kGoalCount; ++j)
    {
        const HumanGoal& goal = pose.m_GoalArray[j];
        const std::int32_t effector = rig.boneIndex[GoalLimbTable[j].effector];
        const std::int32_t mid = rig.boneIndex[GoalLimbTable[j].mid];
        if (goal.m_WeightR <= 0.0f || effector == -1 || mid == -1)
            continue;
        const float r = std::min(goal.m_WeightR, 1.0f);
        NodeLocalToGlobal(skeleton, local, global, effector, hips);
        // Goal rotations are compared in the bone's axes frame, so postQ is applied before the
        // blend and taken off again when the result is handed on as a node rotation.
        const float4 frame = ownFrame(effector);
        const float4 wanted = QuaternionAlign(goal.m_X.q, frame);
        const float4 blended = QuaternionNormalize(frame + r * (wanted - frame));
        SetEffectorRotation(rig, NodePostRotationInverse(rig, effector, blended), j, local, global,
                            scratch);
    }
}
} // namespace human
