// Behaviours that effect prefabs carry to size, quench and retire their
// particle systems: one scale factor for every system below the object, the
// douse message switching emission off, and a burn of random length ending
// in the douse broadcast and the object's destruction. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace OrvixEngine
{
struct ParticleSystem;
}

namespace Kelvandor
{
// Scales size and speed by effectScale and lifetimes by (effectScale + 1) / 2;
// blast behaviours read effectScale as the blast's size.
struct ParticleEffectScaler : OrvixEngine::MonoBehaviour
{
    float effectScale;

    void Ctor() { effectScale = 1.0f; }
    void Awake() { ApplyScale(); }
    void ApplyScale();
};

struct EmissionCutoff : OrvixEngine::MonoBehaviour
{
    ScriptArray<OrvixEngine::ParticleSystem*>* emittingSystems;

    void Ctor() {}
    void Awake() { CollectSystems(); }
    void CollectSystems();
    // Reached by the douse message; twice is harmless.
    void Douse();
};

struct TimedParticleShutdown : OrvixEngine::MonoBehaviour
{
    float minLifeSeconds;
    float maxLifeSeconds;
    float longestParticleLifetime;
    bool holdRequested;
    float shutdownTime;

    void Ctor()
    {
        minLifeSeconds = 8.0f;
        maxLifeSeconds = 10.0f;
    }
    System::Collections::IEnumerator* Start() { return RunShutdown(); }
    System::Collections::IEnumerator* RunShutdown();
    // Keeps the effect burning for ever; after the wait it changes nothing.
    void Hold() { holdRequested = true; }
};

struct TimedParticleShutdownRoutine : ScriptIterator
{
    TimedParticleShutdown* owner;
    ScriptArray<OrvixEngine::ParticleSystem*>* systems;

    bool MoveNext_Impl();
};
} // namespace Kelvandor
