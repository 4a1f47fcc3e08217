// Components that end or start the life of a particle effect object on their
// own: a timed emission stop, removal or deactivation once every particle is
// gone, removal of an empty holder, emission held back for one frame, and a
// light that fades with its effect. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace OrvixEngine
{
struct ParticleSystem;
}

namespace Kelvandor
{
struct TimedEmissionStop : OrvixEngine::MonoBehaviour
{
    float emitDuration;
    float remaining;

    void Ctor() { emitDuration = 2.5f; }
    void Start() { remaining = emitDuration; }
    void Update();
};

struct ParticleAutoDestruct : OrvixEngine::MonoBehaviour
{
    bool deactivateOnly;

    void Ctor() {}
    // Launched on every activation, so a pooled copy checks again when reused.
    void OnEnable();
    System::Collections::IEnumerator* CheckAliveLoop();
};

struct ParticleAutoDestructRoutine : ScriptIterator
{
    ParticleAutoDestruct* owner;

    bool MoveNext_Impl();
};

struct DestroyWhenChildless : OrvixEngine::MonoBehaviour
{
    void Ctor() {}
    void Update();
};

struct DelayedEmissionStart : OrvixEngine::MonoBehaviour
{
    ScriptArray<OrvixEngine::ParticleSystem*>* systems;

    void Ctor() {}
    void Start();
    System::Collections::IEnumerator* ReleaseEmissionLoop();
};

struct DelayedEmissionStartRoutine : ScriptIterator
{
    DelayedEmissionStart* owner;

    bool MoveNext_Impl();
};

struct EffectLightFader : OrvixEngine::MonoBehaviour
{
    float fadeTime;
    float lightDelay;
    float targetIntensity;
    float startIntensity;
    bool destroyWhenDone;
    float elapsed;
    float delayLeft;

    void Ctor() { fadeTime = 1.0f; }
    void Awake();
    // Every activation starts the delay and the fade again.
    void OnEnable();
    void Update();
};
} // namespace Kelvandor
