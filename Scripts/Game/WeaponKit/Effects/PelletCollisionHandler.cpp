/*
 * Turns one particle-collision message into a sound and, where there is a body, a push for each
 * contact. The handler asks how much room the events need, lets the engine fill the buffer and
 * walks just the filled part. The buffer is made in Ctor, so a new one is allocated only when a
 * message needs more room.
 */
#include "Scripts/Game/WeaponKit/Effects/PelletCollisionHandler.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/WeaponKit/KitServices.h"
#include "Scripts/Game/WeaponKit/WeaponKitNamespace.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/Rigidbody.h"
#include "Scripts/OrvixEngine/Vector3.h"

namespace Kelvandor::WeaponKit
{
using OrvixEngine::ParticleCollisionEvent;
using OrvixEngine::ParticleSystemExtensionsImpl;

void PelletCollisionHandler::Ctor()
{
    collisionEvents = ScriptArrayNew<ParticleCollisionEvent>(16);
}

void PelletCollisionHandler::OnParticleCollision(OrvixEngine::GameObject* other)
{
    OrvixEngine::ParticleSystem* pellets = GetComponent<OrvixEngine::ParticleSystem>();
    const std::int32_t needed = ParticleSystemExtensionsImpl::GetSafeCollisionEventSize(pellets);
    if (ScriptNullCheck(collisionEvents)->Length() < needed)
        collisionEvents = ScriptArrayNew<ParticleCollisionEvent>(needed);
    const std::int32_t count =
        ParticleSystemExtensionsImpl::GetCollisionEvents(pellets, other, collisionEvents);
    // The loop ends at count, not at the array's length: after 5 contacts in a buffer of 16,
    // entries 5 to 15 are not from this message.
    for (std::int32_t i = 0; i < count; ++i)
    {
        ParticleCollisionEvent& event = collisionEvents->At(i);
        KitAudio()->ShotgunHit(event.get_intersection());
        // The sound needs only the contact point, so it plays even when the object is gone.
        if (!OrvixEngine::Object::op_Implicit(other))
            continue;
        OrvixEngine::Rigidbody* body = other->GetComponent<OrvixEngine::Rigidbody>();
        // Normalizing takes out the pellet's speed: at 20 or 100 units a second it pushes with the
        // same force of 50.
        if (OrvixEngine::Object::op_Implicit(body))
            body->AddForceAtPosition(OrvixEngine::Vector3::Normalize(event.get_velocity()) * 50.0f,
                                     event.get_intersection());
    }
}

namespace
{
ORVIX_SCRIPT_CLASS(PelletCollisionHandler, kGameImage, kWeaponKitNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(collisionEvents);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(OnParticleCollision);
}
} // namespace
} // namespace Kelvandor::WeaponKit
