// The scene's ambient and celebration particles: the speed lines streaming
// past the racer with their normal and boost presets, the top theme level's
// extra particles, the menu particles, the unlock bursts, the showcase
// sparkle behind a shown item and the sparkle bursts spawned in front of the
// racer on a meter segment. The game states pause, resume and reset it
// through GameFlow.raceParticles; one per race scene; main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace OrvixEngine
{
struct GameObject;
struct ParticleSystem;
} // namespace OrvixEngine

namespace Kelvandor
{
struct RaceParticles;

// Burst(alternate, delay): waits, then lights the burst systems and
// schedules their stop.
struct RaceParticlesBurstRoutine : ScriptIterator
{
    RaceParticles* owner;
    bool alternate;
    float delay;

    bool MoveNext_Impl();
};

struct RaceParticles : OrvixEngine::MonoBehaviour
{
    using Color = OrvixEngine::Color;

    // The delayed StopBurst, invoked by its method's name.
    static System::String* StopBurstInvokeName() { return ORVIX_STR("StopBurst"); }
    static System::String* SparkPrefab() { return ORVIX_STR("SparkPrefab"); }
    static System::String* SparkMissingError()
    {
        return ORVIX_STR("The prefab pool gave no sparkle burst");
    }

    static constexpr float kBurstSeconds = 4.0f;
    static constexpr float kUnlockStepDelay = 0.5f;
    // Start values of the speed lines at start-up and after a reset.
    static constexpr float kRestingSpeed = -20.0f;
    static constexpr float kRestingLifetime = 6.0f;
    // The race's speed lines and the top level's particles outside a boost,
    // and the top level's particles under the shield.
    static constexpr float kNormalSpeed = -30.0f;
    static constexpr float kShieldLevelSpeed = -90.0f;
    static constexpr float kBoostSpeed = -200.0f;
    static constexpr float kBoostSize = 0.6f;
    static constexpr float kNormalSize = 0.1f;
    static constexpr float kBoostRate = 80.0f;
    static constexpr float kNormalRate = 10.0f;
    static constexpr float kSparkHeight = 0.2f;
    static constexpr float kSparkAhead = 1.0f;
    static constexpr std::int32_t kTopThemeLevel = 3;

    static inline RaceParticles* instance;

    OrvixEngine::GameObject* sparkRoot;
    OrvixEngine::ParticleSystem* speedLines;
    OrvixEngine::ParticleSystem* levelParticles;
    OrvixEngine::ParticleSystem* menuParticles;
    OrvixEngine::ParticleSystem* burstParticles;
    OrvixEngine::ParticleSystem* altBurstParticles;
    OrvixEngine::ParticleSystem* showcaseParticles;

    void Ctor() {}
    void Awake();
    // The scene components' two operations first (ResetEffects is this
    // component's reset), then those the game states call (overridable, so
    // a state's calls can be recorded).
    ORVIX_VIRTUAL(Begin) void Begin_Impl();
    ORVIX_VIRTUAL(ResetEffects) void ResetEffects_Impl();
    ORVIX_VIRTUAL(StartSpeedLines) void StartSpeedLines_Impl();
    ORVIX_VIRTUAL(PauseAll) void PauseAll_Impl();
    ORVIX_VIRTUAL(ResumeAll) void ResumeAll_Impl();
    ORVIX_VIRTUAL(ShowMenuParticles) void ShowMenuParticles_Impl();
    ORVIX_VIRTUAL(HideMenuParticles) void HideMenuParticles_Impl();

    void ShowShowcaseEffect();
    void StopShowcaseEffect();
    void StopBurst();
    void SpawnSpark();
    void ApplyBoostLook();
    void ApplyNormalLook();

    // Event handlers.
    void OnThemeLevelChanged(std::int32_t level, bool swap, std::int32_t direction);
    void OnItemUnlocked(std::int32_t index);
    void OnUnlockStep(bool last);

    System::Collections::IEnumerator* Burst(bool alternate, float delay);
    // The burst's steps after its wait.
    void LightBurst(bool alternate);
};
} // namespace Kelvandor
