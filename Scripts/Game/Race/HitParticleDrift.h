// On note hit effects: moves the live particles sideways with the lane and
// against the camera's motion for half a second, then tells the meter screen
// that the drift ended. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/Vector3.h"

namespace Kelvandor
{
struct FloatHolder;

struct HitParticleDrift : OrvixEngine::MonoBehaviour
{
    using Particle = OrvixEngine::ParticleSystem::Particle;

    // The tween kit's name of the holder's value.
    static System::String* ProgressProperty() { return ORVIX_STR("value"); }

    OrvixEngine::ParticleSystem* particles;
    ScriptArray<Particle>* buffer;
    FloatHolder* driftProgress;
    OrvixEngine::Vector3 lastCameraPosition;

    void Ctor();
    void Play();
    void DriftStep();
    void OnDriftEnded();

private:
    static OrvixEngine::Vector3 CameraPosition();
};
} // namespace Kelvandor
