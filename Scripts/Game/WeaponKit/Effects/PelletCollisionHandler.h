// The shotgun's pellet emitter: every particle contact the engine reports
// for an object plays the shotgun hit sound at the contact and pushes the
// object's body along that pellet's flight. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/ParticleCollisionEvent.h"

namespace OrvixEngine
{
struct GameObject;
}

namespace Kelvandor::WeaponKit
{
struct PelletCollisionHandler : OrvixEngine::MonoBehaviour
{
    // Reused between messages; grown to the engine's safe size, never shrunk.
    ScriptArray<OrvixEngine::ParticleCollisionEvent>* collisionEvents;

    void Ctor();
    void OnParticleCollision(OrvixEngine::GameObject* other);
};
} // namespace Kelvandor::WeaponKit
