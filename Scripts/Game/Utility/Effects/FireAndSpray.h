// The fire-and-water behaviours: a light that flickers and jitters like a
// flame until doused, a spray whose pressure rises while the primary pointer
// button is held, the spray's particles pushing and dousing what they hit,
// and one random clip played at start. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/ParticleCollisionEvent.h"

namespace OrvixEngine
{
struct AudioClip;
struct GameObject;
struct Light;
struct ParticleSystem;
struct Renderer;
} // namespace OrvixEngine

namespace Kelvandor
{
struct FlickeringFireLight : OrvixEngine::MonoBehaviour
{
    bool lit;
    float noiseSeed;
    OrvixEngine::Light* fireLight;

    void Ctor() { lit = true; }
    void Start() { Ignite(); }
    void Update() { Flicker(); }
    void Ignite();
    void Flicker();
    // Reached by the douse message.
    void Douse();
};

struct SprayNozzleControl : OrvixEngine::MonoBehaviour
{
    // The top-row digit 1.
    static constexpr std::int32_t kRendererToggleKey = 49;

    float fullPressure;
    float idlePressure;
    float pressureResponse;
    ScriptArray<OrvixEngine::ParticleSystem*>* spraySystems;
    OrvixEngine::Renderer* sprayRenderer;
    float pressure;

    void Ctor()
    {
        fullPressure = 20.0f;
        idlePressure = 5.0f;
        pressureResponse = 5.0f;
    }
    void Update() { UpdatePressure(); }
    void UpdatePressure();
};

struct SprayImpactPusher : OrvixEngine::MonoBehaviour
{
    float pushStrength;
    ScriptArray<OrvixEngine::ParticleCollisionEvent>* eventBuffer;
    OrvixEngine::ParticleSystem* spraySystem;

    void Ctor()
    {
        pushStrength = 1.0f;
        eventBuffer = ScriptArrayNew<OrvixEngine::ParticleCollisionEvent>(16);
    }
    void Start() { FindSystem(); }
    void FindSystem();
    void OnParticleCollision(OrvixEngine::GameObject* other);
};

struct RandomClipOnStart : OrvixEngine::MonoBehaviour
{
    ScriptArray<OrvixEngine::AudioClip*>* clips;

    void Ctor() {}
    void Start() { PlayRandomClip(); }
    void PlayRandomClip();
};
} // namespace Kelvandor
