// OrvixEngine.ParticleCollisionEvent and the collision readers: bindings and
// registration.
#include "Scripts/OrvixEngine/ParticleCollisionEvent.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Collider.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::Collider;
using OrvixEngine::GameObject;
using OrvixEngine::ParticleCollisionEvent;
using OrvixEngine::ParticleSystem;

namespace
{
// Connects recorded particle collisions to script code through three engine bindings. A caller
// passes an array to the public extension functions, which forward unchanged to the implementation
// functions, and these call the engine, which fills the array with event records. A record carries
// its collider as an instance ID, and the collider object is looked up only when asked for. The
// registrations at the end expose the record, the internal functions and the public ones as three
// script types.
ScriptBinding<Collider*(std::int32_t)> s_ParticleCollisionInstanceIDToCollider(
    "OrvixEngine.ParticleCollisionEvent::InstanceIDToCollider(System.Int32)");
ScriptBinding<std::int32_t(ParticleSystem*)> s_ParticleCollisionEventSize(
    "OrvixEngine.ParticleSystemExtensionsImpl::GetSafeCollisionEventSize(OrvixEngine.ParticleSystem)");
ScriptBinding<std::int32_t(ParticleSystem*, GameObject*, ScriptArray<ParticleCollisionEvent>*)>
    s_ParticleCollisionEvents("OrvixEngine.ParticleSystemExtensionsImpl::GetCollisionEvents("
                              "OrvixEngine.ParticleSystem,OrvixEngine.GameObject,"
                              "OrvixEngine.ParticleCollisionEvent[])");
} // namespace

Collider* ParticleCollisionEvent::get_collider()
{
    // The lookup runs on each call and nothing is cached, so a record kept after its collider is
    // destroyed gives null instead of a stale pointer.
    return InstanceIDToCollider(m_ColliderInstanceID);
}

Collider* ParticleCollisionEvent::InstanceIDToCollider(std::int32_t instanceID)
{
    return s_ParticleCollisionInstanceIDToCollider(instanceID);
}

std::int32_t OrvixEngine::ParticleSystemExtensionsImpl::GetSafeCollisionEventSize(ParticleSystem* system)
{
    return s_ParticleCollisionEventSize(system);
}

std::int32_t OrvixEngine::ParticleSystemExtensionsImpl::GetCollisionEvents(
    ParticleSystem* system, GameObject* gameObject, ScriptArray<ParticleCollisionEvent>* collisionEvents)
{
    return s_ParticleCollisionEvents(system, gameObject, collisionEvents);
}

std::int32_t OrvixEngine::ParticleCollisionExtensions::GetSafeCollisionEventSize(ParticleSystem* system)
{
    return ParticleSystemExtensionsImpl::GetSafeCollisionEventSize(system);
}

std::int32_t OrvixEngine::ParticleCollisionExtensions::GetCollisionEvents(
    ParticleSystem* system, GameObject* gameObject, ScriptArray<ParticleCollisionEvent>* collisionEvents)
{
    return ParticleSystemExtensionsImpl::GetCollisionEvents(system, gameObject, collisionEvents);
}

namespace
{
constexpr const char* kParticleCollisionImage = "OrvixEngine.dll";

ORVIX_SCRIPT_CLASS(OrvixEngine::ParticleCollisionEvent, kParticleCollisionImage, "OrvixEngine")
{
    using E = OrvixEngine::ParticleCollisionEvent;
    builder.Flags(kScriptTypeAttrPublic);
    // The normal has no accessor in the list below, yet it must stay in place: three vectors of 12
    // bytes and a 4-byte ID make the 40 bytes the engine writes per record.
    ORVIX_PRIVATE_FIELDS(m_Intersection, m_Normal, m_Velocity, m_ColliderInstanceID);
    ORVIX_METHODS(get_intersection, get_velocity, get_collider);
    BindingMethod<&E::InstanceIDToCollider>(builder, "InstanceIDToCollider", kScriptMethodPrivate);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::ParticleSystemExtensionsImpl, kParticleCollisionImage, "OrvixEngine")
{
    // Sealed together with abstract is how a static class is marked: it can be neither created nor
    // derived from. Without the public flag, scripts outside the assembly use the extension class
    // below.
    builder.Flags(kScriptTypeAttrSealed | kScriptTypeAttrAbstract);
    ORVIX_BINDING_METHODS(GetSafeCollisionEventSize, GetCollisionEvents);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::ParticleCollisionExtensions, kParticleCollisionImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed | kScriptTypeAttrAbstract);
    ORVIX_METHODS(GetSafeCollisionEventSize, GetCollisionEvents);
}
} // namespace
