// OrvixEngine.Collider, its shapes and CharacterController: members and
// registration.
#include "Scripts/OrvixEngine/Collider.h"

#include "Platform/ScriptRuntime/BaseLibrary/Attribute.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/ScriptRuntime/ScriptMetadata.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/Rigidbody.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::BoxCollider;
using OrvixEngine::CapsuleCollider;
using OrvixEngine::CharacterController;
using OrvixEngine::Collider;
using OrvixEngine::CollisionFlags;
using OrvixEngine::Ray;
using OrvixEngine::RaycastHit;
using OrvixEngine::Rigidbody;
using OrvixEngine::SphereCollider;
using OrvixEngine::Vector3;

namespace
{
ScriptBinding<std::int32_t(Collider*)> s_ColliderGetEnabled("OrvixEngine.Collider::get_enabled()");
ScriptBinding<void(Collider*, std::int32_t)> s_ColliderSetEnabled(
    "OrvixEngine.Collider::set_enabled(System.Boolean)");
ScriptBinding<Rigidbody*(Collider*)> s_ColliderGetAttachedRigidbody(
    "OrvixEngine.Collider::get_attachedRigidbody()");
ScriptBinding<std::int32_t(Collider*)> s_ColliderGetIsTrigger(
    "OrvixEngine.Collider::get_isTrigger()");
ScriptBinding<void(Collider*, std::int32_t)> s_ColliderSetIsTrigger(
    "OrvixEngine.Collider::set_isTrigger(System.Boolean)");
// The adjacent literals join into one signature with no space after the commas; a changed
// parameter must be changed in both the text and the C++ type.
ScriptBinding<std::int32_t(Collider*, Ray*, RaycastHit*, float)> s_ColliderRaycast(
    "OrvixEngine.Collider::INTERNAL_CALL_Internal_Raycast(OrvixEngine.Collider,OrvixEngine.Ray&,"
    "OrvixEngine.RaycastHit&,System.Single)");
ScriptBinding<void(BoxCollider*, Vector3*)> s_BoxColliderGetCenter(
    "OrvixEngine.BoxCollider::INTERNAL_get_center(OrvixEngine.Vector3&)");
ScriptBinding<void(BoxCollider*, Vector3*)> s_BoxColliderSetCenter(
    "OrvixEngine.BoxCollider::INTERNAL_set_center(OrvixEngine.Vector3&)");
ScriptBinding<void(BoxCollider*, Vector3*)> s_BoxColliderGetSize(
    "OrvixEngine.BoxCollider::INTERNAL_get_size(OrvixEngine.Vector3&)");
ScriptBinding<void(BoxCollider*, Vector3*)> s_BoxColliderSetSize(
    "OrvixEngine.BoxCollider::INTERNAL_set_size(OrvixEngine.Vector3&)");
ScriptBinding<void(SphereCollider*, Vector3*)> s_SphereColliderGetCenter(
    "OrvixEngine.SphereCollider::INTERNAL_get_center(OrvixEngine.Vector3&)");
ScriptBinding<void(SphereCollider*, Vector3*)> s_SphereColliderSetCenter(
    "OrvixEngine.SphereCollider::INTERNAL_set_center(OrvixEngine.Vector3&)");
ScriptBinding<float(SphereCollider*)> s_SphereColliderGetRadius(
    "OrvixEngine.SphereCollider::get_radius()");
ScriptBinding<void(SphereCollider*, float)> s_SphereColliderSetRadius(
    "OrvixEngine.SphereCollider::set_radius(System.Single)");
ScriptBinding<void(CapsuleCollider*, float)> s_CapsuleColliderSetHeight(
    "OrvixEngine.CapsuleCollider::set_height(System.Single)");
ScriptBinding<CollisionFlags(CharacterController*, Vector3*)> s_CharacterControllerMove(
    "OrvixEngine.CharacterController::INTERNAL_CALL_Move(OrvixEngine.CharacterController,"
    "OrvixEngine.Vector3&)");
} // namespace

bool Collider::get_enabled()
{
    // The binding answers with an integer, and any nonzero value counts as true.
    return s_ColliderGetEnabled(this) != 0;
}

void Collider::set_enabled(bool value)
{
    // Narrows the flag to exactly 0 or 1 in the 32-bit form that the binding's type asks for.
    s_ColliderSetEnabled(this, value ? 1 : 0);
}

Rigidbody* Collider::get_attachedRigidbody()
{
    return s_ColliderGetAttachedRigidbody(this);
}

bool Collider::get_isTrigger()
{
    return s_ColliderGetIsTrigger(this) != 0;
}

void Collider::set_isTrigger(bool value)
{
    s_ColliderSetIsTrigger(this, value ? 1 : 0);
}

// Hands this collider to the static helper as an ordinary argument; hitInfo stays a reference to
// the caller's record all the way down.
bool Collider::Raycast(Ray ray, RaycastHit& hitInfo, float maxDistance)
{
    return Internal_Raycast(this, ray, hitInfo, maxDistance);
}

// Takes the ray by value, so the by-reference call below works on a copy and the caller's ray
// can't change.
bool Collider::Internal_Raycast(Collider* collider, Ray ray, RaycastHit& hitInfo,
                                float maxDistance)
{
    return INTERNAL_CALL_Internal_Raycast(collider, ray, hitInfo, maxDistance);
}

bool Collider::INTERNAL_CALL_Internal_Raycast(Collider* collider, Ray& ray, RaycastHit& hitInfo,
                                              float maxDistance)
{
    // The address of hitInfo is the caller's own storage. Nothing here clears it before or after
    // the call, so use its contents only when the result is true.
    return s_ColliderRaycast(collider, &ray, &hitInfo, maxDistance) != 0;
}

Vector3 BoxCollider::get_center()
{
    // The binding returns nothing and writes the vector through the pointer, so the result needs a
    // local, which the braces initialise before the call.
    Vector3 value{};
    s_BoxColliderGetCenter(this, &value);
    return value;
}

void BoxCollider::set_center(Vector3 value)
{
    // Points at the by-value parameter, which lives only until this method returns.
    s_BoxColliderSetCenter(this, &value);
}

Vector3 BoxCollider::get_size()
{
    Vector3 value{};
    s_BoxColliderGetSize(this, &value);
    return value;
}

void BoxCollider::set_size(Vector3 value)
{
    s_BoxColliderSetSize(this, &value);
}

Vector3 SphereCollider::get_center()
{
    Vector3 value{};
    s_SphereColliderGetCenter(this, &value);
    return value;
}

void SphereCollider::set_center(Vector3 value)
{
    s_SphereColliderSetCenter(this, &value);
}

float SphereCollider::get_radius()
{
    return s_SphereColliderGetRadius(this);
}

void SphereCollider::set_radius(float value)
{
    s_SphereColliderSetRadius(this, value);
}

void CapsuleCollider::set_height(float value)
{
    s_CapsuleColliderSetHeight(this, value);
}

// The parameter is already a copy, so passing it on by reference leaves the caller's vector
// untouched.
CollisionFlags CharacterController::Move(Vector3 motion)
{
    return INTERNAL_CALL_Move(this, motion);
}

// The result is a set of bits, not one choice: touching at the sides and below gives 1 + 4 = 5.
// Test it with a mask, since comparing 5 with Below (4) fails.
CollisionFlags CharacterController::INTERNAL_CALL_Move(CharacterController* self, Vector3& motion)
{
    return s_CharacterControllerMove(self, &motion);
}

namespace
{
// Shared by the registrations below, so the classes in this file all name the same image.
constexpr const char* kColliderImage = "OrvixEngine.dll";

ORVIX_SCRIPT_CLASS(OrvixEngine::CollisionFlags, kColliderImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    // FlagsAttribute is the .NET mark for an enum whose values combine as bits.
    builder.Attribute<System::FlagsAttribute>();
    ORVIX_ENUM_VALUES(None, Sides, Above, Below);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::Collider, kColliderImage, "OrvixEngine")
{
    using C = OrvixEngine::Collider;
    builder.Parent<OrvixEngine::Component>();
    builder.Flags(kScriptTypeAttrPublic);
    // Methods whose own name appears in their binding text are listed here. Raycast is listed as
    // an ordinary method because its binding carries the INTERNAL_CALL name instead.
    ORVIX_BINDING_METHODS(get_enabled, set_enabled, get_attachedRigidbody, get_isTrigger,
                          set_isTrigger);
    ORVIX_METHODS(Raycast);
    builder.Method<&C::Internal_Raycast>("Internal_Raycast", kScriptMethodPrivate);
    // The last step of the Raycast chain, and the one that holds the binding, so it is registered
    // through BindingMethod.
    BindingMethod<&C::INTERNAL_CALL_Internal_Raycast>(builder, "INTERNAL_CALL_Internal_Raycast",
                                                      kScriptMethodPrivate);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::BoxCollider, kColliderImage, "OrvixEngine")
{
    builder.Parent<OrvixEngine::Collider>();
    // Sealed, as are the other shapes and CharacterController; Collider itself is not, because
    // they derive from it.
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_METHODS(get_center, set_center, get_size, set_size);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::SphereCollider, kColliderImage, "OrvixEngine")
{
    builder.Parent<OrvixEngine::Collider>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    // The centre goes through an INTERNAL_ binding with a pointer, while the radius binds under
    // its own name, hence the two lists.
    ORVIX_METHODS(get_center, set_center);
    ORVIX_BINDING_METHODS(get_radius, set_radius);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::CapsuleCollider, kColliderImage, "OrvixEngine")
{
    builder.Parent<OrvixEngine::Collider>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_BINDING_METHODS(set_height);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::CharacterController, kColliderImage, "OrvixEngine")
{
    using C = OrvixEngine::CharacterController;
    builder.Parent<OrvixEngine::Collider>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_METHODS(Move);
    BindingMethod<&C::INTERNAL_CALL_Move>(builder, "INTERNAL_CALL_Move", kScriptMethodPrivate);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::ControllerColliderHit, kColliderImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    // Names and order follow the struct, whose offsets are pinned by assertions in the header:
    // m_Point starts at 32, and three 12-byte vectors bring m_MoveLength to 68 and m_Push to 72.
    ORVIX_PRIVATE_FIELDS(m_Controller, m_Collider, m_Point, m_Normal, m_MoveDirection, m_MoveLength, m_Push);
}
} // namespace
