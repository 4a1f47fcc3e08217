// The flame gun's flame: a particle flame with a flickering light, handed
// out at barrels 0 and 2. It starts the flame sounds and fades its light in;
// at the trigger's release it stops its particles, plays the closing sound,
// fades the light out and returns itself a second later so that the last
// particles can die away. Main thread only.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace OrvixEngine
{
struct Light;
struct ParticleSystem;
} // namespace OrvixEngine

namespace Kelvandor::WeaponKit
{
struct FlamethrowerEffect : OrvixEngine::MonoBehaviour
{
    OrvixEngine::Light* flameLight;
    // Optional: stopped together with the flame.
    OrvixEngine::ParticleSystem* extraParticles;
    // 1 fading in, -1 fading out, 0 steady.
    std::int32_t lightState;
    bool triggerReleased;
    OrvixEngine::ParticleSystem* flameParticles;

    void Awake();
    void OnPoolSpawned();
    void Update();
    // The release timer's callback.
    void ReturnToPool();
};
} // namespace Kelvandor::WeaponKit
