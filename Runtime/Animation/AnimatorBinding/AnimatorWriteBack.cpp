/*
 * Carries evaluated values from a ValueArray or a skeleton pose onto the objects held in the
 * binding records. Float and object-reference targets share one loop, which pairs target i with
 * value i and notifies an object after its run of writes ends. Transform targets instead find
 * their value by a slot counted per attribute, and their writes are deferred. Only the root write
 * flushes by itself; after the other deferred transform writes the caller has to call
 * FlushTransformChanges. Exposed transforms take their position and rotation from a global pose
 * rather than from local values.
 */
#include "Runtime/Animation/AnimatorBinding/AnimatorWriteBack.h"

#include "Runtime/Animation/AnimatorBinding/AnimatorBindingConstant.h"
#include "Runtime/Animation/AnimatorBinding/Internal/BindingAllocation.h"
#include "Runtime/Animation/ClipBinding/ClipBindingConstant.h"
#include "Runtime/Animation/Kinevra/HumanPose.h"
#include "Runtime/Animation/Kinevra/ReciprocalSqrt.h"
#include "Runtime/Animation/Kinevra/Skeleton.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Scene/Transform/Transform.h"

namespace
{
using animator_binding::kRectTransformClassID;

Quaternionf Normalized(const float4& q)
{
    // A quaternion (0, 0, 0, 2) has squared length 4, so it is scaled by 0.5 to unit length.
    const float scale = ReciprocalSqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return Quaternionf(q.x * scale, q.y * scale, q.z * scale, q.w * scale);
}

Vector3f ToVector(const float4& v)
{
    return Vector3f(v.x, v.y, v.z);
}

// Calls write(target, value i) for every bound target; notifies each changed
// object once per run of its targets.
template <class Write>
void WriteProperties(const GenericCurveTarget* targets, std::uint32_t count, Write write,
                     bool markRectTransforms)
{
    // The object written last but not yet notified. Holding it back lets several values of one
    // object share one notification. Targets on objects A, A, B, A notify A, B, A, so grouping
    // targets by object keeps the calls few.
    Object* pending = nullptr;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const GenericCurveTarget& target = targets[i];
        // The unbound test comes first so that write never sees an unbound target. A write that
        // returns false causes no notification.
        if (target.kind == kCurveTargetUnbound || !write(target, i) ||
            target.targetObject == nullptr)
            continue;
        Object* object = target.targetObject;
        if (markRectTransforms && object->IsDerivedFrom(kRectTransformClassID))
        {
            // Only the bit: the layout reads the changed properties itself.
            auto* transform = static_cast<Transform*>(object);
            transform->StoreLocalPositionDeferred(transform->GetLocalPosition());
        }
        if (object != pending)
        {
            // The previous object is notified only when another one turns up, after all values of
            // its run are in place.
            if (pending != nullptr)
                pending->OnAfterLoad(kAfterLoadAnimatedProperties);
            pending = object;
        }
    }
    // The loop notifies on a change of object, so the last run is still pending here.
    if (pending != nullptr)
        pending->OnAfterLoad(kAfterLoadAnimatedProperties);
}

void WritePosition(Transform& transform, const float4& value, bool throughSetters)
{
    // Both branches are deferred forms, so neither replaces the later flush.
    if (throughSetters)
        transform.SetLocalPositionDeferred(ToVector(value));
    else
        transform.StoreLocalPositionDeferred(ToVector(value));
}

void WriteRotation(Transform& transform, const float4& value, bool throughSetters)
{
    if (throughSetters)
        transform.SetLocalRotationDeferred(Normalized(value));
    else
        transform.StoreLocalRotationDeferred(Normalized(value));
}

void WriteScale(Transform& transform, const float4& value, bool throughSetters)
{
    if (throughSetters)
        transform.SetLocalScaleDeferred(ToVector(value));
    else
        transform.StoreLocalScaleDeferred(ToVector(value));
}

const float4* Slot(const OffsetPtr<float4>& slots, std::uint32_t count, std::int32_t index)
{
    // The sign is tested before the cast, because -1, the mark for no target, would otherwise
    // become a huge unsigned index.
    return index >= 0 && std::uint32_t(index) < count ? slots.Get() + index : nullptr;
}

// Target i's value, by its attribute's slot; null when out of the array.
void WriteTarget(Transform& transform, std::int32_t attribute, std::int32_t slot,
                 const ValueArray& values, bool throughSetters)
{
    if (attribute == std::int32_t(kBindLocalPosition))
    {
        if (const float4* v = Slot(values.m_PositionValues, values.m_PositionCount, slot))
            WritePosition(transform, *v, throughSetters);
    }
    else if (attribute == std::int32_t(kBindLocalRotation))
    {
        if (const float4* v = Slot(values.m_QuaternionValues, values.m_QuaternionCount, slot))
            WriteRotation(transform, *v, throughSetters);
    }
    else if (attribute == std::int32_t(kBindLocalScale))
    {
        if (const float4* v = Slot(values.m_ScaleValues, values.m_ScaleCount, slot))
            WriteScale(transform, *v, throughSetters);
    }
}
} // namespace

void WriteFloatValues(const AnimatorBindingConstant& constant, const ValueArray& values)
{
    const float* floats = values.m_FloatValues.Get();
    const std::uint32_t count = values.m_FloatCount;
    // Values are matched by target index, so the float targets and the float values must keep the
    // same order. The test of i against count comes before floats[i] is read, so surplus targets
    // are left unwritten.
    WriteProperties(
        constant.floatTargets, constant.floatTargetCount,
        [&](const GenericCurveTarget& target, std::uint32_t i)
        { return i < count && WriteGenericFloat(target, floats[i]); },
        true);
}

void WriteObjectReferenceValues(const AnimatorBindingConstant& constant, const ValueArray& values)
{
    const std::int32_t* ints = values.m_IntValues.Get();
    const std::uint32_t count = values.m_IntCount;
    WriteProperties(
        constant.objectReferenceTargets, constant.objectReferenceTargetCount,
        [&](const GenericCurveTarget& target, std::uint32_t i)
        { return i < count && WriteGenericObjectReference(target, ints[i]); },
        false);
}

bool FlushTransformChanges(Transform& transform)
{
    return transform.FlushPendingChanges();
}

void WriteSkeletonPoseToTransforms(const SkeletonTransformBinding& binding,
                                   const SkeletonPose& pose, std::uint32_t firstNode)
{
    // Stops at the shorter of binding and pose. Nodes without a transform are passed over, and
    // scale is left as it is.
    for (std::uint32_t i = firstNode; i < binding.nodeCount && i < pose.m_Count; ++i)
        if (Transform* transform = binding.transforms[i])
        {
            const xform& x = pose.m_X.Get()[i];
            transform->StoreLocalPositionDeferred(ToVector(x.t));
            transform->StoreLocalRotationDeferred(Normalized(x.q));
        }
}

void WriteExposedTransforms(const SkeletonTransformBinding& binding,
                            const AnimatorBindingConstant& constant, const SkeletonPose& globalPose)
{
    for (std::uint32_t i = 0; i < binding.exposedCount; ++i)
    {
        const ExposedTransform& exposed = binding.exposed[i];
        if (exposed.transform == nullptr || exposed.poseIndex < 0 ||
            std::uint32_t(exposed.poseIndex) >= globalPose.m_Count)
            continue;
        const xform& x = globalPose.m_X.Get()[exposed.poseIndex];
        // The pose is global, so this sets the world position and rotation, unlike the local
        // stores used for skeleton nodes.
        exposed.transform->SetPositionAndRotation(ToVector(x.t), Normalized(x.q));
        if (i < constant.exposedScaleCount && constant.exposedScaleFlags[i] != 0)
        {
            const Transform* parent = exposed.transform->GetParent();
            // The node's scale is divided by the parent's local scale, component by component, to
            // give the child's local scale. A node scale of 3 below a parent scale of 2 is written
            // as 1.5. Without a parent the divisor is 1.
            const Vector3f parentScale =
                parent != nullptr ? parent->GetLocalScale() : Vector3f(1.0f, 1.0f, 1.0f);
            exposed.transform->SetLocalScale(
                Vector3f(x.s.x / parentScale.x, x.s.y / parentScale.y, x.s.z / parentScale.z));
        }
    }
}

bool HasRootTransformBindings(const AnimatorBindingConstant& constant, bool rootMotion)
{
    // Under root motion, position and rotation bindings do not count, matching what
    // WriteRootTransformValues leaves out. A scale binding counts in both cases.
    if (!rootMotion && (constant.rootPositionIndex != -1 || constant.rootRotationIndex != -1))
        return true;
    return constant.rootScaleIndex != -1;
}

void WriteRootTransformValues(const AnimatorBindingConstant& constant, const ValueArray& values,
                              Transform& root, bool rootMotion)
{
    const bool throughSetters = constant.hasRectTransform;
    if (!rootMotion)
    {
        // A root index of -1 finds no slot in WriteTarget, so unbound attributes need no test
        // here.
        WriteTarget(root, kBindLocalPosition, constant.rootPositionIndex, values, throughSetters);
        WriteTarget(root, kBindLocalRotation, constant.rootRotationIndex, values, throughSetters);
    }
    WriteTarget(root, kBindLocalScale, constant.rootScaleIndex, values, throughSetters);
    // The flush runs change handlers, which may destroy root, so it has to stay the last use of
    // root.
    FlushTransformChanges(root);
}

void WriteTransformValues(const AnimatorBindingConstant& constant, const ValueArray& values,
                          const Transform* skip)
{
    // The next free slot for position, rotation and scale. Targets of kinds position, position,
    // rotation, position get slots 0, 1, 0, 2.
    std::int32_t counters[3] = {};
    for (std::uint32_t i = 0; i < constant.transformTargetCount; ++i)
    {
        const GenericCurveTarget& target = constant.transformTargets[i];
        // Besides filtering, this keeps target.kind - 1 within the three counters.
        if (target.kind < std::int32_t(kBindLocalPosition) ||
            target.kind > std::int32_t(kBindLocalScale))
            continue;
        // The slot is taken before the null and skip tests. A target that is not written must
        // still use up its slot, or every later target of that kind would receive its neighbour's
        // value.
        const std::int32_t slot = counters[target.kind - 1]++;
        auto* transform = static_cast<Transform*>(target.targetObject);
        if (transform == nullptr || transform == skip)
            continue;
        WriteTarget(*transform, target.kind, slot, values, constant.hasRectTransform);
    }
}
