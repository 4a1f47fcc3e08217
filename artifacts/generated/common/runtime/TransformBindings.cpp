// Native bodies of OrvixEngine.Transform: local and world values, the
// parent and children, matrices, direction and point conversions, turning
// about an axis, looking at a point, sibling order and paths. Main thread.
#include "Runtime/Base/Math/Matrix3x3f.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Quaternionf.h"
#include "Runtime/Base/Math/Rotations/Rotation.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <cmath>
#include <string>

namespace
{
// Shared entry for the bodies below. They dereference the result without a null test, so they
// depend on the checked conversion never handing back null for a null or destroyed wrapper.
Transform* TransformOf(ScriptingObjectPtr self)
{
    return NativeFromScriptingWrapperChecked<Transform>(self);
}

// Re-parenting takes the parent by its cached pointer: null and destroyed
// wrappers both mean the root.
Transform* ParentFromCachedPointer(ScriptingObjectPtr parent)
{
    // The cast gives null for a null pointer and also for an object that is not a Transform, so a
    // wrapper of another type ends up meaning the root as well. Nothing is raised on this path,
    // unlike in TransformOf.
    return dynamic_cast<Transform*>(GetCachedPtrFromScriptingWrapper(parent));
}

// Struct properties travel by pointer: the getter fills storage owned by the caller, and the
// matching setter reads from it. The pointers are used without a test, so the managed side must
// pass a valid address.
void TransformGetPositionBody(ScriptingObjectPtr self, Vector3f* out)
{
    *out = TransformOf(self)->GetPosition();
}

void TransformSetPositionBody(ScriptingObjectPtr self, const Vector3f* value)
{
    TransformOf(self)->SetPosition(*value);
}

void TransformGetLocalPositionBody(ScriptingObjectPtr self, Vector3f* out)
{
    *out = TransformOf(self)->GetLocalPosition();
}

void TransformSetLocalPositionBody(ScriptingObjectPtr self, const Vector3f* value)
{
    TransformOf(self)->SetLocalPosition(*value);
}

void TransformGetLocalEulerAnglesBody(ScriptingObjectPtr self, Vector3f* out)
{
    *out = TransformOf(self)->GetLocalEulerAngles();
}

void TransformSetLocalEulerAnglesBody(ScriptingObjectPtr self, const Vector3f* degrees)
{
    // The angles are passed on as they come, in degrees, while RotateAroundInternal takes radians.
    // Neither body converts, so the managed caller has to supply the right unit for each.
    TransformOf(self)->SetLocalEulerAngles(*degrees);
}

void TransformGetRotationBody(ScriptingObjectPtr self, Quaternionf* out)
{
    *out = TransformOf(self)->GetRotation();
}

void TransformSetRotationBody(ScriptingObjectPtr self, const Quaternionf* value)
{
    // Script can build a quaternion of any length and nothing is checked here, so the value goes
    // to the normalising setter, the same one LookAt ends in.
    TransformOf(self)->SetRotationNormalized(*value);
}

void TransformGetLocalRotationBody(ScriptingObjectPtr self, Quaternionf* out)
{
    *out = TransformOf(self)->GetLocalRotation();
}

void TransformSetLocalRotationBody(ScriptingObjectPtr self, const Quaternionf* value)
{
    TransformOf(self)->SetLocalRotationNormalized(*value);
}

void TransformGetLocalScaleBody(ScriptingObjectPtr self, Vector3f* out)
{
    *out = TransformOf(self)->GetLocalScale();
}

void TransformSetLocalScaleBody(ScriptingObjectPtr self, const Vector3f* value)
{
    TransformOf(self)->SetLocalScale(*value);
}

// World scale is read only for scripts: no setter is registered for it, and changes go through the
// local scale.
void TransformGetLossyScaleBody(ScriptingObjectPtr self, Vector3f* out)
{
    *out = TransformOf(self)->GetWorldScaleLossy();
}

ScriptingObjectPtr TransformGetParentBody(ScriptingObjectPtr self)
{
    // A root has no parent, so null reaches the wrapper function here as an ordinary case, not an
    // error.
    return GetOrCreateManagedWrapper(TransformOf(self)->GetParent());
}

void TransformSetParentInternalBody(ScriptingObjectPtr self, ScriptingObjectPtr parent)
{
    // The property form always keeps the world position; SetParent below lets the caller choose.
    // Both ignore the result of the native call, which DetachChildren does test, so a refused
    // re-parent is not reported to the script.
    TransformOf(self)->SetParent(ParentFromCachedPointer(parent), Transform::kWorldPositionStays);
}

void TransformSetParentBody(ScriptingObjectPtr self, ScriptingObjectPtr parent,
                            ScriptingBool worldPositionStays)
{
    // Any nonzero value counts as true, not just 1, so the test is against 0.
    TransformOf(self)->SetParent(ParentFromCachedPointer(parent),
                                 worldPositionStays != 0 ? Transform::kWorldPositionStays
                                                         : Transform::kLocalPositionStays);
}

void TransformGetWorldToLocalMatrixBody(ScriptingObjectPtr self, Matrix4x4f* out)
{
    *out = TransformOf(self)->GetWorldToLocalMatrix();
}

void TransformGetLocalToWorldMatrixBody(ScriptingObjectPtr self, Matrix4x4f* out)
{
    *out = TransformOf(self)->GetLocalToWorldMatrix();
}

void TransformRotateAroundInternalBody(ScriptingObjectPtr self, const Vector3f* axis,
                                       float angleRadians)
{
    TransformOf(self)->RotateAroundWorldAxis(*axis, angleRadians);
}

// Looks along the line to the target. Where no look rotation exists (the
// line is parallel to up), the shortest turn of +z onto the line stands in;
// a target at the transform's own position leaves it as it is.
void TransformLookAtBody(ScriptingObjectPtr self, const Vector3f* worldPosition,
                         const Vector3f* worldUp)
{
    Transform* transform = TransformOf(self);
    // Points from the transform to the target and keeps its full length. From (1, 0, 0) to a
    // target at (1, 0, 5) it is (0, 0, 5).
    const Vector3f forward = *worldPosition - transform->GetPosition();
    Quaternionf rotation;
    // On success the call has filled rotation and the fallback is skipped. On failure the block
    // below must either fill it or return, since the setter at the end uses it in both cases.
    if (!QuaternionFromLookDirection(forward, *worldUp, rotation))
    {
        const float length = Magnitude(forward);
        // This test also guards the division below: a forward of length zero cannot be turned into
        // a direction. Distances up to 0.00001 count as being at the target.
        if (length <= 1e-5f)
            return;
        Matrix3x3f fromTo;
        // Both arguments have length 1. With up (0, 1, 0) and a target 4 units straight above,
        // forward is (0, 4, 0), the length is 4 and the direction becomes (0, 1, 0), so the matrix
        // turns +z onto +y. The roll around that line does not follow worldUp in this case.
        fromTo.SetFromToRotation(Vector3f(0.0f, 0.0f, 1.0f), forward / length);
        rotation = QuaternionFromRotationMatrix(fromTo);
    }
    transform->SetRotationNormalized(rotation);
}

// The conversion calls take their input by pointer but return the vector by value, where the
// property getters write through an out pointer. The managed declarations must keep the same
// shapes, as the registration cast hides any difference.
Vector3f TransformTransformDirectionBody(ScriptingObjectPtr self, const Vector3f* direction)
{
    return TransformOf(self)->TransformDirection(*direction);
}

Vector3f TransformInverseTransformDirectionBody(ScriptingObjectPtr self, const Vector3f* direction)
{
    return TransformOf(self)->InverseTransformDirection(*direction);
}

Vector3f TransformTransformPointBody(ScriptingObjectPtr self, const Vector3f* point)
{
    return TransformOf(self)->TransformPoint(*point);
}

Vector3f TransformInverseTransformPointBody(ScriptingObjectPtr self, const Vector3f* point)
{
    return TransformOf(self)->InverseTransformPoint(*point);
}

std::int32_t TransformGetChildCountBody(ScriptingObjectPtr self)
{
    return TransformOf(self)->GetChildrenCount();
}

ScriptingObjectPtr TransformGetChildBody(ScriptingObjectPtr self, std::int32_t index)
{
    // Resolved once, so that the range check and the fetch below look at the same object.
    Transform* transform = TransformOf(self);
    // With three children the valid indices are 0 to 2; -1 and 3 raise. The fetch that follows has
    // no check of its own here, so it relies on the raise not returning.
    if (index < 0 || index >= transform->GetChildrenCount())
        RaiseOrvixException("Transform child out of bounds");
    // GetChild yields a reference, so the address passed on is never null.
    return GetOrCreateManagedWrapper(&transform->GetChild(index));
}

void TransformDetachChildrenBody(ScriptingObjectPtr self)
{
    Transform* transform = TransformOf(self);
    // Takes child 0 each time because a successful detach shortens the list and moves the next
    // child to the front. With children A, B, C, a rising index would detach A, then C, and leave
    // B behind.
    while (transform->GetChildrenCount() > 0)
    {
        // A refused re-parent (a child being activated) would leave the
        // child in place for ever: stop there.
        if (!transform->GetChild(0).SetParent(nullptr, Transform::kWorldPositionStays))
            break;
    }
}

void MoveToSiblingIndex(Transform& transform, int index)
{
    // Shared by SetAsFirstSibling and SetSiblingIndex. A root has no parent whose child list could
    // be reordered, so for a root the request does nothing and raises nothing.
    const Transform* parent = transform.GetParent();
    if (parent == nullptr)
        return;
    const Transform::TransformList& siblings = parent->GetChildren();
    // Skips the move when the transform already sits at that index. The range tests come first
    // because they protect the list access. With siblings A, B, C, moving B to 1 returns here,
    // while moving it to 0, to -1 or to 7 goes on to the native call.
    if (index >= 0 && index < static_cast<int>(siblings.size()) && siblings[index] == &transform)
        return;
    transform.SetSiblingIndex(index, true);
}

void TransformSetAsFirstSiblingBody(ScriptingObjectPtr self)
{
    MoveToSiblingIndex(*TransformOf(self), 0);
}

void TransformSetSiblingIndexBody(ScriptingObjectPtr self, std::int32_t index)
{
    // The index is neither clamped nor rejected here, in contrast to GetChild; a value outside the
    // list reaches SetSiblingIndex unchanged.
    MoveToSiblingIndex(*TransformOf(self), index);
}

ScriptingObjectPtr TransformFindBody(ScriptingObjectPtr self, ICallString name)
{
    Transform* transform = TransformOf(self);
    // The converted path is held in a local so that it stays alive for the whole search.
    const std::string path = name.ToUTF8();
    // The search result goes straight to the wrapper function; this body raises no exception of
    // its own when nothing matches.
    return GetOrCreateManagedWrapper(transform->FindRelativeTransform(path, false));
}

ScriptingBool TransformIsChildOfBody(ScriptingObjectPtr self, ScriptingObjectPtr parent)
{
    Transform* transform = TransformOf(self);
    // Uses the checked conversion, not ParentFromCachedPointer: for this question a null or
    // destroyed parent cannot stand for the root, and the result is dereferenced on the next line.
    Transform* ancestor = NativeFromScriptingWrapperChecked<Transform>(parent);
    return transform->IsChildOf(*ancestor) ? 1 : 0;
}

ScriptingBool TransformGetHasChangedBody(ScriptingObjectPtr self)
{
    return TransformOf(self)->GetHasChanged() ? 1 : 0;
}

void TransformSetHasChangedBody(ScriptingObjectPtr self, ScriptingBool value)
{
    // Script can write the flag either way, so it can clear it after reading and then watch for
    // the next change.
    TransformOf(self)->SetHasChanged(value != 0);
}

// One spelling of the member yields both the function name and the script key, so the two cannot
// drift apart. GetChild, for example, gives Register_OrvixEngine_Transform_GetChild, which
// registers OrvixEngine.Transform::GetChild. The body is a separate argument and its signature is
// lost in the cast, so pairing a member with the wrong body still compiles.
#define ORVIX_TRANSFORM_BINDING(member, body)                                                    \
    void Register_OrvixEngine_Transform_##member()                                               \
    {                                                                                            \
        AddInternalCall("OrvixEngine.Transform::" #member, reinterpret_cast<const void*>(&body)); \
    }

// These lines only define functions; nothing is registered until a function is also listed in
// kTransformBindings below. The INTERNAL_ and INTERNAL_CALL_ prefixes are part of the key and must
// match the managed declaration exactly.
ORVIX_TRANSFORM_BINDING(INTERNAL_get_position, TransformGetPositionBody)
ORVIX_TRANSFORM_BINDING(INTERNAL_set_position, TransformSetPositionBody)
ORVIX_TRANSFORM_BINDING(INTERNAL_get_localPosition, TransformGetLocalPositionBody)
ORVIX_TRANSFORM_BINDING(INTERNAL_set_localPosition, TransformSetLocalPositionBody)
ORVIX_TRANSFORM_BINDING(INTERNAL_get_localEulerAngles, TransformGetLocalEulerAnglesBody)
ORVIX_TRANSFORM_BINDING(INTERNAL_set_localEulerAngles, TransformSetLocalEulerAnglesBody)
ORVIX_TRANSFORM_BINDING(INTERNAL_get_rotation, TransformGetRotationBody)
ORVIX_TRANSFORM_BINDING(INTERNAL_set_rotation, TransformSetRotationBody)
ORVIX_TRANSFORM_BINDING(INTERNAL_get_localRotation, TransformGetLocalRotationBody)
ORVIX_TRANSFORM_BINDING(INTERNAL_set_localRotation, TransformSetLocalRotationBody)
ORVIX_TRANSFORM_BINDING(INTERNAL_get_localScale, TransformGetLocalScaleBody)
ORVIX_TRANSFORM_BINDING(INTERNAL_set_localScale, TransformSetLocalScaleBody)
ORVIX_TRANSFORM_BINDING(INTERNAL_get_lossyScale, TransformGetLossyScaleBody)
ORVIX_TRANSFORM_BINDING(get_parentInternal, TransformGetParentBody)
ORVIX_TRANSFORM_BINDING(set_parentInternal, TransformSetParentInternalBody)
ORVIX_TRANSFORM_BINDING(SetParent, TransformSetParentBody)
ORVIX_TRANSFORM_BINDING(INTERNAL_get_worldToLocalMatrix, TransformGetWorldToLocalMatrixBody)
ORVIX_TRANSFORM_BINDING(INTERNAL_get_localToWorldMatrix, TransformGetLocalToWorldMatrixBody)
ORVIX_TRANSFORM_BINDING(INTERNAL_CALL_RotateAroundInternal, TransformRotateAroundInternalBody)
ORVIX_TRANSFORM_BINDING(INTERNAL_CALL_LookAt, TransformLookAtBody)
ORVIX_TRANSFORM_BINDING(INTERNAL_CALL_TransformDirection, TransformTransformDirectionBody)
ORVIX_TRANSFORM_BINDING(INTERNAL_CALL_InverseTransformDirection,
                        TransformInverseTransformDirectionBody)
ORVIX_TRANSFORM_BINDING(INTERNAL_CALL_TransformPoint, TransformTransformPointBody)
ORVIX_TRANSFORM_BINDING(INTERNAL_CALL_InverseTransformPoint, TransformInverseTransformPointBody)
ORVIX_TRANSFORM_BINDING(get_childCount, TransformGetChildCountBody)
ORVIX_TRANSFORM_BINDING(GetChild, TransformGetChildBody)
ORVIX_TRANSFORM_BINDING(DetachChildren, TransformDetachChildrenBody)
ORVIX_TRANSFORM_BINDING(SetAsFirstSibling, TransformSetAsFirstSiblingBody)
ORVIX_TRANSFORM_BINDING(SetSiblingIndex, TransformSetSiblingIndexBody)
ORVIX_TRANSFORM_BINDING(Find, TransformFindBody)
ORVIX_TRANSFORM_BINDING(IsChildOf, TransformIsChildOfBody)
ORVIX_TRANSFORM_BINDING(get_hasChanged, TransformGetHasChangedBody)
ORVIX_TRANSFORM_BINDING(set_hasChanged, TransformSetHasChangedBody)
#undef ORVIX_TRANSFORM_BINDING

const ScriptBindingRegistrationFunction kTransformBindings[] = {
    &Register_OrvixEngine_Transform_INTERNAL_get_position,
    &Register_OrvixEngine_Transform_INTERNAL_set_position,
    &Register_OrvixEngine_Transform_INTERNAL_get_localPosition,
    &Register_OrvixEngine_Transform_INTERNAL_set_localPosition,
    &Register_OrvixEngine_Transform_INTERNAL_get_localEulerAngles,
    &Register_OrvixEngine_Transform_INTERNAL_set_localEulerAngles,
    &Register_OrvixEngine_Transform_INTERNAL_get_rotation,
    &Register_OrvixEngine_Transform_INTERNAL_set_rotation,
    &Register_OrvixEngine_Transform_INTERNAL_get_localRotation,
    &Register_OrvixEngine_Transform_INTERNAL_set_localRotation,
    &Register_OrvixEngine_Transform_INTERNAL_get_localScale,
    &Register_OrvixEngine_Transform_INTERNAL_set_localScale,
    &Register_OrvixEngine_Transform_INTERNAL_get_lossyScale,
    &Register_OrvixEngine_Transform_get_parentInternal,
    &Register_OrvixEngine_Transform_set_parentInternal,
    &Register_OrvixEngine_Transform_SetParent,
    &Register_OrvixEngine_Transform_INTERNAL_get_worldToLocalMatrix,
    &Register_OrvixEngine_Transform_INTERNAL_get_localToWorldMatrix,
    &Register_OrvixEngine_Transform_INTERNAL_CALL_RotateAroundInternal,
    &Register_OrvixEngine_Transform_INTERNAL_CALL_LookAt,
    &Register_OrvixEngine_Transform_INTERNAL_CALL_TransformDirection,
    &Register_OrvixEngine_Transform_INTERNAL_CALL_InverseTransformDirection,
    &Register_OrvixEngine_Transform_INTERNAL_CALL_TransformPoint,
    &Register_OrvixEngine_Transform_INTERNAL_CALL_InverseTransformPoint,
    &Register_OrvixEngine_Transform_get_childCount,
    &Register_OrvixEngine_Transform_GetChild,
    &Register_OrvixEngine_Transform_DetachChildren,
    &Register_OrvixEngine_Transform_SetAsFirstSibling,
    &Register_OrvixEngine_Transform_SetSiblingIndex,
    &Register_OrvixEngine_Transform_Find,
    &Register_OrvixEngine_Transform_IsChildOf,
    &Register_OrvixEngine_Transform_get_hasChanged,
    &Register_OrvixEngine_Transform_set_hasChanged,
};
// Hands the table over during static initialisation. The order relative to other source files is
// not fixed by the language, so the registration functions should not depend on objects that are
// constructed elsewhere.
const ScriptBindingRegistrationList s_TransformBindings(kTransformBindings);
} // namespace
