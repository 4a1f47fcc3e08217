// The sparkle burst that the race particles put in front of the racer when a
// meter segment is used. `SpawnPointRegistry` turns the particle objects a
// designer placed under it into points at start and hides them;
// `ParticleBurst`, on the pooled sparkle prefab, emits a row of six large
// particles back along z and one particle at each registry point, one by
// one from two game-timer callbacks. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace OrvixEngine
{
struct ParticleSystem;
}

namespace Kelvandor
{
struct ParticleBurst;

struct SpawnPoint : System::Object
{
    // World position.
    float x;
    float y;
    float z;
    float size;

    void Ctor() {}
};

struct SpawnPointRegistry : OrvixEngine::MonoBehaviour
{
    using PointList = System::Collections::Generic::List<SpawnPoint*>;

    // A placed particle object whose name contains this is hidden at start
    // but not recorded.
    static System::String* SpawnPointSkipMarker() { return ORVIX_STR("_skip"); }

    static inline SpawnPointRegistry* instance;

    // Taken once at start, never changed after.
    PointList* points;

    void Ctor() {}
    void Awake();
    void Start();
};

// One Play's two timers: the colour they emit in and the points taken when
// it began, so a second Play beside a running one keeps its own.
struct ParticleBurstEmission : System::Object
{
    ParticleBurst* owner;
    OrvixEngine::Color32 color;
    SpawnPointRegistry::PointList* points;

    void Ctor() {}
    // Call k (from 1) of the row, and of the points.
    void EmitRowParticle(std::int32_t call);
    void EmitPointParticle(std::int32_t call);
};

struct ParticleBurst : OrvixEngine::MonoBehaviour
{
    static constexpr std::int32_t kRowCount = 6;
    static constexpr float kRowInterval = 0.035f;
    static constexpr float kRowSpacing = -3.4f;
    static constexpr float kRowSize = 4.5f;
    static constexpr float kRowLifetime = 3.0f;
    static constexpr float kPointInterval = 0.02f;
    static constexpr float kPointLifetimeMin = 4.0f;
    static constexpr float kPointLifetimeMax = 7.0f;

    // Shown only while the energy refill runs at an energy of at most 1.
    OrvixEngine::Component* refillEffect;
    OrvixEngine::ParticleSystem* particles;

    void Ctor() {}
    void Start();
    // colour: RGBA, taken as an 8-bit colour.
    void Play(OrvixEngine::Color colour);
};
} // namespace Kelvandor
