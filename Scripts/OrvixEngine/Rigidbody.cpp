// OrvixEngine.Rigidbody, Joint and SpringJoint: members and registration.
#include "Scripts/OrvixEngine/Rigidbody.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::ForceMode;
using OrvixEngine::Joint;
using OrvixEngine::Quaternion;
using OrvixEngine::Rigidbody;
using OrvixEngine::SpringJoint;
using OrvixEngine::Vector3;

namespace
{
// The template signature is what the call goes through: ScriptBinding casts the resolved address
// to it without a check, so it has to agree with the parameter list in the text. The instance
// leads the C++ signature but is absent from the text of an instance member, and Vector3& in the
// text is Vector3* here. Constructing a binding just stores the text, so a wrong name shows up at
// the first call as a MissingMethodException, not at start-up.
ScriptBinding<void(Rigidbody*, Vector3*)> s_RigidbodyGetVelocity(
    "OrvixEngine.Rigidbody::INTERNAL_get_velocity(OrvixEngine.Vector3&)");
ScriptBinding<void(Rigidbody*, Vector3*)> s_RigidbodySetVelocity(
    "OrvixEngine.Rigidbody::INTERNAL_set_velocity(OrvixEngine.Vector3&)");
ScriptBinding<void(Rigidbody*, Vector3*)> s_RigidbodySetAngularVelocity(
    "OrvixEngine.Rigidbody::INTERNAL_set_angularVelocity(OrvixEngine.Vector3&)");
ScriptBinding<float(Rigidbody*)> s_RigidbodyGetDrag("OrvixEngine.Rigidbody::get_drag()");
ScriptBinding<void(Rigidbody*, float)> s_RigidbodySetDrag(
    "OrvixEngine.Rigidbody::set_drag(System.Single)");
ScriptBinding<float(Rigidbody*)> s_RigidbodyGetAngularDrag(
    "OrvixEngine.Rigidbody::get_angularDrag()");
ScriptBinding<void(Rigidbody*, float)> s_RigidbodySetAngularDrag(
    "OrvixEngine.Rigidbody::set_angularDrag(System.Single)");
// System.Boolean in the text pairs with int32_t in the signature, not with bool; the two
// isKinematic bindings below follow the same rule.
ScriptBinding<void(Rigidbody*, std::int32_t)> s_RigidbodySetUseGravity(
    "OrvixEngine.Rigidbody::set_useGravity(System.Boolean)");
ScriptBinding<std::int32_t(Rigidbody*)> s_RigidbodyGetIsKinematic(
    "OrvixEngine.Rigidbody::get_isKinematic()");
ScriptBinding<void(Rigidbody*, std::int32_t)> s_RigidbodySetIsKinematic(
    "OrvixEngine.Rigidbody::set_isKinematic(System.Boolean)");
// The INTERNAL_CALL_ bodies are static, so their text lists the Rigidbody as an ordinary first
// parameter, unlike the get_ and set_ names above. ForceMode crosses by value, with int32_t as its
// underlying type.
ScriptBinding<void(Rigidbody*, Vector3*, ForceMode)> s_RigidbodyAddForce(
    "OrvixEngine.Rigidbody::INTERNAL_CALL_AddForce(OrvixEngine.Rigidbody,OrvixEngine.Vector3&,"
    "OrvixEngine.ForceMode)");
ScriptBinding<void(Rigidbody*, Vector3*, Vector3*, ForceMode)> s_RigidbodyAddForceAtPosition(
    "OrvixEngine.Rigidbody::INTERNAL_CALL_AddForceAtPosition(OrvixEngine.Rigidbody,"
    "OrvixEngine.Vector3&,OrvixEngine.Vector3&,OrvixEngine.ForceMode)");
// The floats go by value and the position by address. Radius and upwards modifier are neighbours
// of the same type, so swapping them would still compile; the order has to be kept by hand.
ScriptBinding<void(Rigidbody*, float, Vector3*, float, float, ForceMode)>
    s_RigidbodyAddExplosionForce(
        "OrvixEngine.Rigidbody::INTERNAL_CALL_AddExplosionForce(OrvixEngine.Rigidbody,"
        "System.Single,OrvixEngine.Vector3&,System.Single,System.Single,OrvixEngine.ForceMode)");
ScriptBinding<void(Rigidbody*, Quaternion*)> s_RigidbodyGetRotation(
    "OrvixEngine.Rigidbody::INTERNAL_get_rotation(OrvixEngine.Quaternion&)");
ScriptBinding<void(Rigidbody*, Quaternion*)> s_RigidbodySetRotation(
    "OrvixEngine.Rigidbody::INTERNAL_set_rotation(OrvixEngine.Quaternion&)");
ScriptBinding<void(Rigidbody*, Quaternion*)> s_RigidbodyMoveRotation(
    "OrvixEngine.Rigidbody::INTERNAL_CALL_MoveRotation(OrvixEngine.Rigidbody,"
    "OrvixEngine.Quaternion&)");

// A body reference comes back as the return value, whereas the Vector3 and Quaternion getters
// above are given an address to write to.
ScriptBinding<Rigidbody*(Joint*)> s_JointGetConnectedBody("OrvixEngine.Joint::get_connectedBody()");
ScriptBinding<void(Joint*, Rigidbody*)> s_JointSetConnectedBody(
    "OrvixEngine.Joint::set_connectedBody(OrvixEngine.Rigidbody)");
ScriptBinding<void(Joint*, Vector3*)> s_JointSetAnchor(
    "OrvixEngine.Joint::INTERNAL_set_anchor(OrvixEngine.Vector3&)");
ScriptBinding<void(SpringJoint*, float)> s_SpringJointSetSpring(
    "OrvixEngine.SpringJoint::set_spring(System.Single)");
ScriptBinding<void(SpringJoint*, float)> s_SpringJointSetDamper(
    "OrvixEngine.SpringJoint::set_damper(System.Single)");
ScriptBinding<void(SpringJoint*, float)> s_SpringJointSetMaxDistance(
    "OrvixEngine.SpringJoint::set_maxDistance(System.Single)");
} // namespace

Vector3 Rigidbody::get_velocity()
{
    // The binding returns void and delivers its result through the address, so the local must
    // exist before the call; the braces value-initialise it first.
    Vector3 value{};
    s_RigidbodyGetVelocity(this, &value);
    return value;
}

void Rigidbody::set_velocity(Vector3 value)
{
    // The parameter is this call's own copy, so its address holds until the call returns and the
    // caller's vector can't be changed through it.
    s_RigidbodySetVelocity(this, &value);
}

void Rigidbody::set_angularVelocity(Vector3 value)
{
    s_RigidbodySetAngularVelocity(this, &value);
}

float Rigidbody::get_drag()
{
    return s_RigidbodyGetDrag(this);
}

void Rigidbody::set_drag(float value)
{
    s_RigidbodySetDrag(this, value);
}

float Rigidbody::get_angularDrag()
{
    return s_RigidbodyGetAngularDrag(this);
}

void Rigidbody::set_angularDrag(float value)
{
    s_RigidbodySetAngularDrag(this, value);
}

void Rigidbody::set_useGravity(bool value)
{
    // Turned into exactly 1 or 0, the int32_t form in which the binding carries a System.Boolean.
    s_RigidbodySetUseGravity(this, value ? 1 : 0);
}

bool Rigidbody::get_isKinematic()
{
    // Compared with zero, so a nonzero result other than 1 also reads as true.
    return s_RigidbodyGetIsKinematic(this) != 0;
}

void Rigidbody::set_isKinematic(bool value)
{
    s_RigidbodySetIsKinematic(this, value ? 1 : 0);
}

void Rigidbody::AddForce(Vector3 force, ForceMode mode)
{
    // Goes through the static form instead of the binding itself. The named parameter is an
    // lvalue, which is what lets it bind to the Vector3& there.
    INTERNAL_CALL_AddForce(this, force, mode);
}

void Rigidbody::AddForceAtPosition(Vector3 force, Vector3 position, ForceMode mode)
{
    INTERNAL_CALL_AddForceAtPosition(this, force, position, mode);
}

void Rigidbody::AddForceAtPosition(Vector3 force, Vector3 position)
{
    // Supplies the mode with value 0 and then takes the same path as the three-argument overload,
    // so a change made there reaches both.
    AddForceAtPosition(force, position, ForceMode::Force);
}

void Rigidbody::AddExplosionForce(float explosionForce, Vector3 explosionPosition,
                                  float explosionRadius, float upwardsModifier, ForceMode mode)
{
    INTERNAL_CALL_AddExplosionForce(this, explosionForce, explosionPosition, explosionRadius,
                                    upwardsModifier, mode);
}

Quaternion Rigidbody::get_rotation()
{
    // Same pattern as get_velocity: the result arrives through the address of the local, not as a
    // return value.
    Quaternion value{};
    s_RigidbodyGetRotation(this, &value);
    return value;
}

void Rigidbody::set_rotation(Quaternion value)
{
    s_RigidbodySetRotation(this, &value);
}

void Rigidbody::MoveRotation(Quaternion rotation)
{
    INTERNAL_CALL_MoveRotation(this, rotation);
}

void Rigidbody::INTERNAL_CALL_AddForce(Rigidbody* self, Vector3& force, ForceMode mode)
{
    // The reference becomes the pointer the binding expects, and self is handed on as given, with
    // no null check at this level. The vector must stay alive for the length of the call, as the
    // by-value parameter of AddForce does.
    s_RigidbodyAddForce(self, &force, mode);
}

void Rigidbody::INTERNAL_CALL_AddForceAtPosition(Rigidbody* self, Vector3& force,
                                                 Vector3& position, ForceMode mode)
{
    s_RigidbodyAddForceAtPosition(self, &force, &position, mode);
}

void Rigidbody::INTERNAL_CALL_AddExplosionForce(Rigidbody* self, float explosionForce,
                                                Vector3& explosionPosition, float explosionRadius,
                                                float upwardsModifier, ForceMode mode)
{
    s_RigidbodyAddExplosionForce(self, explosionForce, &explosionPosition, explosionRadius,
                                 upwardsModifier, mode);
}

void Rigidbody::INTERNAL_CALL_MoveRotation(Rigidbody* self, Quaternion& rotation)
{
    s_RigidbodyMoveRotation(self, &rotation);
}

Rigidbody* Joint::get_connectedBody()
{
    return s_JointGetConnectedBody(this);
}

void Joint::set_connectedBody(Rigidbody* value)
{
    // The pointer is forwarded unchanged, null included; no check is made at this level.
    s_JointSetConnectedBody(this, value);
}

void Joint::set_anchor(Vector3 value)
{
    s_JointSetAnchor(this, &value);
}

void SpringJoint::set_spring(float value)
{
    s_SpringJointSetSpring(this, value);
}

void SpringJoint::set_damper(float value)
{
    s_SpringJointSetDamper(this, value);
}

void SpringJoint::set_maxDistance(float value)
{
    s_SpringJointSetMaxDistance(this, value);
}

namespace
{
constexpr const char* kRigidbodyImage = "OrvixEngine.dll";

// The enum's underlying numbers are what cross to the native side. They are not consecutive:
// Acceleration is 5, not 3, so a mode can't be derived from its position in this list.
ORVIX_SCRIPT_CLASS(OrvixEngine::ForceMode, kRigidbodyImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_ENUM_VALUES(Force, Impulse, VelocityChange, Acceleration);
}

// Two kinds of member are registered here. Those in ORVIX_BINDING_METHODS have a binding under
// their own script name, such as get_drag(); those in ORVIX_METHODS are C++ wrappers that reach a
// binding under another name, as get_velocity does through INTERNAL_get_velocity. A new member
// belongs in the list that matches its binding text.
ORVIX_SCRIPT_CLASS(OrvixEngine::Rigidbody, kRigidbodyImage, "OrvixEngine")
{
    using R = OrvixEngine::Rigidbody;
    builder.Parent<OrvixEngine::Component>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_METHODS(get_velocity, set_velocity, set_angularVelocity);
    ORVIX_BINDING_METHODS(get_drag, set_drag, get_angularDrag, set_angularDrag, set_useGravity,
                          get_isKinematic, set_isKinematic);
    ORVIX_METHODS(AddForce);
    // The name has two overloads, so its address alone is ambiguous; the cast selects the one that
    // takes a mode.
    builder.Method<static_cast<void (R::*)(Vector3, Vector3, ForceMode)>(&R::AddForceAtPosition)>(
        "AddForceAtPosition");
    // Registered under the same script name as the line before; the parameter list is what tells
    // the two apart.
    builder.Method<static_cast<void (R::*)(Vector3, Vector3)>(&R::AddForceAtPosition)>(
        "AddForceAtPosition");
    ORVIX_METHODS(AddExplosionForce, get_rotation, set_rotation, MoveRotation);
    // The static forms are registered as private methods under the names used in their binding
    // texts.
    BindingMethod<&R::INTERNAL_CALL_AddForce>(builder, "INTERNAL_CALL_AddForce",
                                              kScriptMethodPrivate);
    BindingMethod<&R::INTERNAL_CALL_AddForceAtPosition>(
        builder, "INTERNAL_CALL_AddForceAtPosition", kScriptMethodPrivate);
    BindingMethod<&R::INTERNAL_CALL_AddExplosionForce>(builder, "INTERNAL_CALL_AddExplosionForce",
                                                       kScriptMethodPrivate);
    BindingMethod<&R::INTERNAL_CALL_MoveRotation>(builder, "INTERNAL_CALL_MoveRotation",
                                                  kScriptMethodPrivate);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::Joint, kRigidbodyImage, "OrvixEngine")
{
    builder.Parent<OrvixEngine::Component>();
    // Not sealed, unlike Rigidbody and SpringJoint, because SpringJoint names this class as its
    // parent.
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_BINDING_METHODS(get_connectedBody, set_connectedBody);
    ORVIX_METHODS(set_anchor);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::SpringJoint, kRigidbodyImage, "OrvixEngine")
{
    // The connected body and the anchor come from Joint, so just the spring's own setters are
    // listed below.
    builder.Parent<OrvixEngine::Joint>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_BINDING_METHODS(set_spring, set_damper, set_maxDistance);
}
} // namespace
