// OrvixEngine.Transform: members and registration.
#include "Scripts/OrvixEngine/Transform.h"

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/ScriptRuntime/ScriptMetadata.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

#include <cstring>

using OrvixEngine::Matrix4x4;
using OrvixEngine::Quaternion;
using OrvixEngine::Space;
using OrvixEngine::Transform;
using OrvixEngine::Vector3;

namespace
{
// Pi / 180. Script-facing angles are in degrees while RotateAroundInternal takes radians: 90 *
// 0.017453292 is about 1.5708.
constexpr float kTransformDegreesToRadians = 0.017453292f;

// The INTERNAL_get_ and INTERNAL_set_ bindings pass the instance first and then the address of a
// value, which the engine fills for a getter and reads for a setter.
ScriptBinding<void(Transform*, Vector3*)> s_GetPosition(
    "OrvixEngine.Transform::INTERNAL_get_position(OrvixEngine.Vector3&)");
ScriptBinding<void(Transform*, Vector3*)> s_SetPosition(
    "OrvixEngine.Transform::INTERNAL_set_position(OrvixEngine.Vector3&)");
ScriptBinding<void(Transform*, Vector3*)> s_GetLocalPosition(
    "OrvixEngine.Transform::INTERNAL_get_localPosition(OrvixEngine.Vector3&)");
ScriptBinding<void(Transform*, Vector3*)> s_SetLocalPosition(
    "OrvixEngine.Transform::INTERNAL_set_localPosition(OrvixEngine.Vector3&)");
ScriptBinding<void(Transform*, Vector3*)> s_GetLocalEulerAngles(
    "OrvixEngine.Transform::INTERNAL_get_localEulerAngles(OrvixEngine.Vector3&)");
ScriptBinding<void(Transform*, Vector3*)> s_SetLocalEulerAngles(
    "OrvixEngine.Transform::INTERNAL_set_localEulerAngles(OrvixEngine.Vector3&)");
ScriptBinding<void(Transform*, Quaternion*)> s_GetRotation(
    "OrvixEngine.Transform::INTERNAL_get_rotation(OrvixEngine.Quaternion&)");
ScriptBinding<void(Transform*, Quaternion*)> s_SetRotation(
    "OrvixEngine.Transform::INTERNAL_set_rotation(OrvixEngine.Quaternion&)");
ScriptBinding<void(Transform*, Quaternion*)> s_GetLocalRotation(
    "OrvixEngine.Transform::INTERNAL_get_localRotation(OrvixEngine.Quaternion&)");
ScriptBinding<void(Transform*, Quaternion*)> s_SetLocalRotation(
    "OrvixEngine.Transform::INTERNAL_set_localRotation(OrvixEngine.Quaternion&)");
ScriptBinding<void(Transform*, Vector3*)> s_GetLocalScale(
    "OrvixEngine.Transform::INTERNAL_get_localScale(OrvixEngine.Vector3&)");
ScriptBinding<void(Transform*, Vector3*)> s_SetLocalScale(
    "OrvixEngine.Transform::INTERNAL_set_localScale(OrvixEngine.Vector3&)");
ScriptBinding<void(Transform*, Vector3*)> s_GetLossyScale(
    "OrvixEngine.Transform::INTERNAL_get_lossyScale(OrvixEngine.Vector3&)");
ScriptBinding<void(Transform*, Matrix4x4*)> s_GetWorldToLocalMatrix(
    "OrvixEngine.Transform::INTERNAL_get_worldToLocalMatrix(OrvixEngine.Matrix4x4&)");
ScriptBinding<void(Transform*, Matrix4x4*)> s_GetLocalToWorldMatrix(
    "OrvixEngine.Transform::INTERNAL_get_localToWorldMatrix(OrvixEngine.Matrix4x4&)");
ScriptBinding<Transform*(Transform*)> s_GetParentInternal(
    "OrvixEngine.Transform::get_parentInternal()");
// Changes the parent with no say over placement; the SetParent binding below carries that choice
// as an extra flag.
ScriptBinding<void(Transform*, Transform*)> s_SetParentInternal(
    "OrvixEngine.Transform::set_parentInternal(OrvixEngine.Transform)");
ScriptBinding<void(Transform*, Transform*, std::int32_t)> s_SetParent(
    "OrvixEngine.Transform::SetParent(OrvixEngine.Transform,System.Boolean)");
// Unlike the property bindings, the direction and point calls return their vector by value. Their
// strings also name the Transform as an explicit first parameter, because the engine declares them
// as static functions.
ScriptBinding<Vector3(Transform*, Vector3*)> s_TransformDirection(
    "OrvixEngine.Transform::INTERNAL_CALL_TransformDirection(OrvixEngine.Transform,OrvixEngine."
    "Vector3&)");
ScriptBinding<Vector3(Transform*, Vector3*)> s_InverseTransformDirection(
    "OrvixEngine.Transform::INTERNAL_CALL_InverseTransformDirection(OrvixEngine.Transform,"
    "OrvixEngine.Vector3&)");
ScriptBinding<Vector3(Transform*, Vector3*)> s_TransformPoint(
    "OrvixEngine.Transform::INTERNAL_CALL_TransformPoint(OrvixEngine.Transform,OrvixEngine."
    "Vector3&)");
ScriptBinding<Vector3(Transform*, Vector3*)> s_InverseTransformPoint(
    "OrvixEngine.Transform::INTERNAL_CALL_InverseTransformPoint(OrvixEngine.Transform,"
    "OrvixEngine.Vector3&)");
ScriptBinding<void(Transform*, Vector3*, float)> s_RotateAroundInternal(
    "OrvixEngine.Transform::INTERNAL_CALL_RotateAroundInternal(OrvixEngine.Transform,OrvixEngine."
    "Vector3&,System.Single)");
ScriptBinding<void(Transform*, Vector3*, Vector3*)> s_LookAt(
    "OrvixEngine.Transform::INTERNAL_CALL_LookAt(OrvixEngine.Transform,OrvixEngine.Vector3&,"
    "OrvixEngine.Vector3&)");
ScriptBinding<std::int32_t(Transform*)> s_GetChildCount("OrvixEngine.Transform::get_childCount()");
ScriptBinding<Transform*(Transform*, std::int32_t)> s_GetChild(
    "OrvixEngine.Transform::GetChild(System.Int32)");
ScriptBinding<void(Transform*)> s_DetachChildren("OrvixEngine.Transform::DetachChildren()");
ScriptBinding<void(Transform*)> s_SetAsFirstSibling("OrvixEngine.Transform::SetAsFirstSibling()");
ScriptBinding<void(Transform*, std::int32_t)> s_SetSiblingIndex(
    "OrvixEngine.Transform::SetSiblingIndex(System.Int32)");
ScriptBinding<Transform*(Transform*, System::String*)> s_Find(
    "OrvixEngine.Transform::Find(System.String)");
ScriptBinding<std::int32_t(Transform*, Transform*)> s_IsChildOf(
    "OrvixEngine.Transform::IsChildOf(OrvixEngine.Transform)");
ScriptBinding<std::int32_t(Transform*)> s_GetHasChanged("OrvixEngine.Transform::get_hasChanged()");
ScriptBinding<void(Transform*, std::int32_t)> s_SetHasChanged(
    "OrvixEngine.Transform::set_hasChanged(System.Boolean)");

// Compares the object's own class and does not walk up its parents, so a class derived from
// RectTransform gives false. Both the name and the namespace have to match, which keeps out a
// RectTransform declared elsewhere. The object must not be null.
bool IsExactlyRectTransform(const System::Object* object)
{
    const ScriptClass* klass = object->GetClass();
    return std::strcmp(klass->name, "RectTransform") == 0 &&
           std::strcmp(klass->namespaceName, "OrvixEngine") == 0;
}
} // namespace

// The pattern of the value getters here: a cleared local is handed over by address, the engine
// writes it, and the copy is returned.
Vector3 Transform::get_position()
{
    Vector3 value{};
    s_GetPosition(this, &value);
    return value;
}

// The parameter is already a copy, so passing its address cannot expose the caller's variable to
// the engine.
void Transform::set_position(Vector3 value)
{
    s_SetPosition(this, &value);
}

Vector3 Transform::get_localPosition()
{
    Vector3 value{};
    s_GetLocalPosition(this, &value);
    return value;
}

void Transform::set_localPosition(Vector3 value)
{
    s_SetLocalPosition(this, &value);
}

// Worked out from the world rotation on each call, not stored. Angles written through
// set_eulerAngles can therefore read back as a different triple that means the same turn.
Vector3 Transform::get_eulerAngles()
{
    return get_rotation().get_eulerAngles();
}

// Converts to a quaternion first, so this and set_rotation share one path into the engine.
void Transform::set_eulerAngles(Vector3 value)
{
    set_rotation(Quaternion::Euler(value));
}

// Has its own engine call, unlike the world angles, and is not derived from get_localRotation.
Vector3 Transform::get_localEulerAngles()
{
    Vector3 value{};
    s_GetLocalEulerAngles(this, &value);
    return value;
}

void Transform::set_localEulerAngles(Vector3 value)
{
    s_SetLocalEulerAngles(this, &value);
}

// Turns the unit x axis by the world rotation, so scale plays no part. After a quarter turn about
// z, (1, 0, 0) becomes (0, 1, 0).
Vector3 Transform::get_right()
{
    return get_rotation() * Vector3{1.0f, 0.0f, 0.0f};
}

Vector3 Transform::get_up()
{
    return get_rotation() * Vector3{0.0f, 1.0f, 0.0f};
}

// The z axis is forward: after a quarter turn about y, (0, 0, 1) becomes (1, 0, 0).
Vector3 Transform::get_forward()
{
    return get_rotation() * Vector3{0.0f, 0.0f, 1.0f};
}

Quaternion Transform::get_rotation()
{
    Quaternion value{};
    s_GetRotation(this, &value);
    return value;
}

void Transform::set_rotation(Quaternion value)
{
    s_SetRotation(this, &value);
}

Quaternion Transform::get_localRotation()
{
    Quaternion value{};
    s_GetLocalRotation(this, &value);
    return value;
}

void Transform::set_localRotation(Quaternion value)
{
    s_SetLocalRotation(this, &value);
}

Vector3 Transform::get_localScale()
{
    Vector3 value{};
    s_GetLocalScale(this, &value);
    return value;
}

void Transform::set_localScale(Vector3 value)
{
    s_SetLocalScale(this, &value);
}

// Registered without a setter; scale is written through set_localScale.
Vector3 Transform::get_lossyScale()
{
    Vector3 value{};
    s_GetLossyScale(this, &value);
    return value;
}

Matrix4x4 Transform::get_worldToLocalMatrix()
{
    Matrix4x4 value{};
    s_GetWorldToLocalMatrix(this, &value);
    return value;
}

Matrix4x4 Transform::get_localToWorldMatrix()
{
    Matrix4x4 value{};
    s_GetLocalToWorldMatrix(this, &value);
    return value;
}

Transform* Transform::get_parent()
{
    return s_GetParentInternal(this);
}

// Warns when this object, not the new parent, is exactly a RectTransform. The warning does not
// stop the change: the parent is set either way.
void Transform::set_parent(Transform* value)
{
    if (IsExactlyRectTransform(this))
        Debug::LogWarning(ORVIX_STR("A RectTransform given a parent through the parent property "
                                    "keeps its world placement; SetParent with "
                                    "worldPositionStays false keeps its local layout instead."),
                          this);
    set_parentInternal(value);
}

Transform* Transform::get_parentInternal()
{
    return s_GetParentInternal(this);
}

// Sets the parent without the RectTransform warning, which belongs to set_parent alone.
void Transform::set_parentInternal(Transform* value)
{
    s_SetParentInternal(this, value);
}

// Keeps the world placement by default, passing true for worldPositionStays.
void Transform::SetParent(Transform* parent)
{
    SetParent(parent, true);
}

void Transform::SetParent(Transform* parent, bool worldPositionStays)
{
    s_SetParent(this, parent, worldPositionStays ? 1 : 0);
}

void Transform::Translate(Vector3 translation)
{
    Translate(translation, Space::Self);
}

// Adds the translation to the world position, first turning it from the object's own axes into
// world axes unless the space is World. If TransformDirection gives (2, 0, 0) for (0, 0, 2), an
// object at (1, 0, 0) ends at (3, 0, 0).
void Transform::Translate(Vector3 translation, Space relativeTo)
{
    const Vector3 position = get_position();
    // Any value other than World is handled as Self. Rotate leans the other way and handles any
    // value other than Self as World.
    if (relativeTo != Space::World)
        translation = TransformDirection(translation);
    set_position(position + translation);
}

void Transform::Rotate(Vector3 eulerAngles)
{
    Rotate(eulerAngles, Space::Self);
}

// Self space turns the local rotation; every other value turns about the
// world axes.
void Transform::Rotate(Vector3 eulerAngles, Space relativeTo)
{
    const Quaternion turn = Quaternion::Euler(eulerAngles);
    if (relativeTo == Space::Self)
    {
        // The turn stands on the right, so it is applied in the object's own axes. Swapping the
        // factors would turn about the parent's axes instead.
        set_localRotation(get_localRotation() * turn);
        return;
    }
    const Quaternion rotation = get_rotation();
    const Quaternion inverse = Quaternion::Inverse(get_rotation());
    // With R the current rotation and T the turn, R * (inverse(R) * T * R) reduces to T * R, a
    // turn about the world axes. The rotation is not written until the whole product is formed, so
    // the repeated get_rotation calls read the same value.
    set_rotation(rotation * ((inverse * turn) * get_rotation()));
}

// The three angles become one Euler vector; this is not a sequence of three separate turns.
void Transform::Rotate(float xAngle, float yAngle, float zAngle)
{
    Rotate(Vector3{xAngle, yAngle, zAngle}, Space::Self);
}

void Transform::Rotate(float xAngle, float yAngle, float zAngle, Space relativeTo)
{
    Rotate(Vector3{xAngle, yAngle, zAngle}, relativeTo);
}

void Transform::Rotate(Vector3 axis, float angle)
{
    Rotate(axis, angle, Space::Self);
}

// The angle is in degrees. RotateAroundInternal expects a world axis, so a Self axis is converted
// first and any other space passes the axis through unchanged.
void Transform::Rotate(Vector3 axis, float angle, Space relativeTo)
{
    // Goes through get_transform with a null check before the axis is converted.
    if (relativeTo == Space::Self)
        axis = ScriptNullCheck(get_transform())->TransformDirection(axis);
    // Degrees become radians only at this call: 180 gives about 3.14159.
    RotateAroundInternal(axis, angle * kTransformDegreesToRadians);
}

// Swings the object round a world point and turns it by the same angle. With the point at the
// origin, the object at (1, 0, 0) and 90 degrees about z, the offset (1, 0, 0) becomes (0, 1, 0),
// which is the new position.
void Transform::RotateAround(Vector3 point, Vector3 axis, float angle)
{
    const Vector3 position = get_position();
    // AngleAxis is given the angle in degrees, while the last call of this method needs radians;
    // the two must not be mixed up.
    const Quaternion turn = Quaternion::AngleAxis(angle, axis);
    // Turning the offset and not the position itself is what makes the point the centre; the
    // distance to it stays the same.
    const Vector3 offset = turn * (position - point);
    set_position(point + offset);
    // Turns the object itself. Without this step it would travel along the circle but keep facing
    // the same way.
    RotateAroundInternal(axis, angle * kTransformDegreesToRadians);
}

// Takes a world axis and radians, and does no conversion of its own. It is registered as private,
// so scripts come in through Rotate and RotateAround.
void Transform::RotateAroundInternal(Vector3 axis, float angleRadians)
{
    s_RotateAroundInternal(this, &axis, angleRadians);
}

// Uses the world y axis as up.
void Transform::LookAt(Transform* target)
{
    LookAt(target, Vector3{0.0f, 1.0f, 0.0f});
}

// A null or destroyed target leaves the rotation as it is.
void Transform::LookAt(Transform* target, Vector3 worldUp)
{
    // A script object can outlive its engine object, so a non-null pointer is not enough. The null
    // test comes first and guards the second check.
    if (target != nullptr && Object::HasLiveNativeObject(target))
        LookAt(target->get_position(), worldUp);
}

void Transform::LookAt(Vector3 worldPosition)
{
    LookAt(worldPosition, Vector3{0.0f, 1.0f, 0.0f});
}

// The other three forms all end here. Both vectors are world values, passed by the address of the
// local copies.
void Transform::LookAt(Vector3 worldPosition, Vector3 worldUp)
{
    s_LookAt(this, &worldPosition, &worldUp);
}

// Also the step by which Translate and the axis form of Rotate bring a Self vector into world
// axes.
Vector3 Transform::TransformDirection(Vector3 direction)
{
    return s_TransformDirection(this, &direction);
}

Vector3 Transform::InverseTransformDirection(Vector3 direction)
{
    return s_InverseTransformDirection(this, &direction);
}

Vector3 Transform::TransformPoint(Vector3 position)
{
    return s_TransformPoint(this, &position);
}

// Packs the three coordinates and uses the vector form.
Vector3 Transform::TransformPoint(float x, float y, float z)
{
    return TransformPoint(Vector3{x, y, z});
}

Vector3 Transform::InverseTransformPoint(Vector3 position)
{
    return s_InverseTransformPoint(this, &position);
}

std::int32_t Transform::get_childCount()
{
    return s_GetChildCount(this);
}

// The index goes to the engine unchecked; no range test is made on this side.
Transform* Transform::GetChild(std::int32_t index)
{
    return s_GetChild(this, index);
}

void Transform::DetachChildren()
{
    s_DetachChildren(this);
}

void Transform::SetAsFirstSibling()
{
    s_SetAsFirstSibling(this);
}

void Transform::SetSiblingIndex(std::int32_t index)
{
    s_SetSiblingIndex(this, index);
}

Transform* Transform::Find(System::String* name)
{
    return s_Find(this, name);
}

// A second name for Find: it calls the same binding with the same argument, so the two give the
// same answer.
Transform* Transform::FindChild(System::String* name)
{
    return s_Find(this, name);
}

bool Transform::IsChildOf(Transform* parent)
{
    return s_IsChildOf(this, parent) != 0;
}

bool Transform::get_hasChanged()
{
    return s_GetHasChanged(this) != 0;
}

void Transform::set_hasChanged(bool value)
{
    s_SetHasChanged(this, value ? 1 : 0);
}

// Each call makes a new enumerator, so nested or repeated loops over one Transform keep separate
// positions. The interface it is returned as is declared at its registration below.
System::Collections::IEnumerator* Transform::GetEnumerator()
{
    System::Object* enumerator = ScriptNew<Enumerator>(this);
    return static_cast<System::Collections::IEnumerator*>(enumerator);
}

// Fetches the child at the present index on each read and keeps no copy, so two reads in one step
// ask the engine twice. There is no range check here.
System::Object* Transform::Enumerator::get_Current()
{
    return ScriptNullCheck(outer)->GetChild(currentIndex);
}

// Steps before comparing, so the index has to start at -1 for the first child to be 0. With two
// children the index goes 0, 1, 2 and the answers are true, true, false.
bool Transform::Enumerator::MoveNext()
{
    // Read again at each step, so children added or removed during a loop move its end.
    const std::int32_t count = ScriptNullCheck(outer)->get_childCount();
    return ++currentIndex < count;
}

namespace
{
constexpr const char* kTransformImage = "OrvixEngine.dll";

ORVIX_SCRIPT_CLASS(OrvixEngine::Space, kTransformImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_ENUM_VALUES(World, Self);
}

// Registered under an explicit name because the runtime writes a nested type as outer/inner, which
// the C++ name does not give.
ORVIX_SCRIPT_CLASS_NAMED(Transform::Enumerator, kTransformImage, "OrvixEngine",
                         "Transform/Enumerator")
{
    builder.Flags(kScriptTypeAttrSealed);
    // Lets the runtime treat the object as the IEnumerator that GetEnumerator returns.
    builder.Interface<System::Collections::IEnumerator>();
    ORVIX_FIELDS(outer, currentIndex);
    ORVIX_CONSTRUCTOR(Transform*);
    ORVIX_METHODS(get_Current, MoveNext, Reset);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::Transform, kTransformImage, "OrvixEngine")
{
    using T = OrvixEngine::Transform;
    builder.Parent<OrvixEngine::Component>();
    builder.Flags(kScriptTypeAttrPublic);
    // These have a body of their own on this side, such as the local that receives a vector, so
    // they are registered as ordinary methods.
    ORVIX_METHODS(get_position, set_position, get_localPosition, set_localPosition,
                  get_eulerAngles, set_eulerAngles, get_localEulerAngles, set_localEulerAngles,
                  get_right, get_up, get_forward, get_rotation, set_rotation, get_localRotation,
                  set_localRotation, get_localScale, set_localScale, get_lossyScale,
                  get_worldToLocalMatrix, get_localToWorldMatrix, get_parent, set_parent);
    // Binding registration is used for members whose own script signature is the one bound to the
    // engine. get_parent shares this getter's binding under another name and so stays in the
    // ordinary list.
    ORVIX_BINDING_METHODS(get_parentInternal, set_parentInternal);
    // The casts select one overload each, as the bare member name would be ambiguous. Only the
    // two-argument SetParent is itself an engine function, hence the different call for it.
    builder.Method<static_cast<void (T::*)(T*)>(&T::SetParent)>("SetParent");
    BindingMethod<static_cast<void (T::*)(T*, bool)>(&T::SetParent)>(builder, "SetParent");
    builder.Method<static_cast<void (T::*)(Vector3)>(&T::Translate)>("Translate");
    builder.Method<static_cast<void (T::*)(Vector3, Space)>(&T::Translate)>("Translate");
    builder.Method<static_cast<void (T::*)(Vector3)>(&T::Rotate)>("Rotate");
    builder.Method<static_cast<void (T::*)(Vector3, Space)>(&T::Rotate)>("Rotate");
    builder.Method<static_cast<void (T::*)(float, float, float)>(&T::Rotate)>("Rotate");
    builder.Method<static_cast<void (T::*)(float, float, float, Space)>(&T::Rotate)>("Rotate");
    builder.Method<static_cast<void (T::*)(Vector3, float)>(&T::Rotate)>("Rotate");
    builder.Method<static_cast<void (T::*)(Vector3, float, Space)>(&T::Rotate)>("Rotate");
    ORVIX_METHODS(RotateAround);
    // Private, as it expects radians and a world axis.
    builder.Method<&T::RotateAroundInternal>("RotateAroundInternal", kScriptMethodPrivate);
    builder.Method<static_cast<void (T::*)(T*)>(&T::LookAt)>("LookAt");
    builder.Method<static_cast<void (T::*)(T*, Vector3)>(&T::LookAt)>("LookAt");
    builder.Method<static_cast<void (T::*)(Vector3)>(&T::LookAt)>("LookAt");
    builder.Method<static_cast<void (T::*)(Vector3, Vector3)>(&T::LookAt)>("LookAt");
    ORVIX_METHODS(TransformDirection, InverseTransformDirection);
    builder.Method<static_cast<Vector3 (T::*)(Vector3)>(&T::TransformPoint)>("TransformPoint");
    builder.Method<static_cast<Vector3 (T::*)(float, float, float)>(&T::TransformPoint)>(
        "TransformPoint");
    ORVIX_METHODS(InverseTransformPoint);
    ORVIX_BINDING_METHODS(get_childCount, GetChild, DetachChildren, SetAsFirstSibling,
                          SetSiblingIndex, Find);
    // Kept out of the binding list because it has no engine signature of its own and borrows
    // Find's.
    ORVIX_METHODS(FindChild);
    ORVIX_BINDING_METHODS(IsChildOf, get_hasChanged, set_hasChanged);
    ORVIX_METHODS(GetEnumerator);
}
} // namespace
