// Two small timed effects of the weapon kit. A pulse wave grows a ring from
// nothing to its target scale and fades its colour out after a delay,
// restarting at once when it repeats. A shader flash spins and grows while a
// float of its material rises between two timed switches, with a random
// roll at each hand-out. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace OrvixEngine
{
struct MeshRenderer;
struct Transform;
} // namespace OrvixEngine

namespace Kelvandor::WeaponKit
{
struct PulseWaveEffect : OrvixEngine::MonoBehaviour
{
    float fadeDelay;
    float fadeSpeed;
    float growSpeed;
    OrvixEngine::Vector3 targetScale;
    // Starts at start-up and restarts when faded out.
    bool repeatPulse;
    OrvixEngine::Transform* selfTransform;
    OrvixEngine::MeshRenderer* waveRenderer;
    std::int32_t fadeTimerId;
    bool fading;
    bool pulsing;
    OrvixEngine::Color initialColor;
    OrvixEngine::Color currentColor;
    std::int32_t colorPropertyId;

    static System::String* ColorProperty() { return ORVIX_STR("_TintColor"); }

    void Ctor() { fadeTimerId = -1; }
    void Awake();
    void Start();
    // Runs StopFadeTimer first, so restarts never pile up fade timers.
    void RestartPulse();
    void StopFadeTimer();
    void Update();
    // The fade timer's callback.
    void BeginFade() { fading = true; }
};

struct ShaderFlashEffect : OrvixEngine::MonoBehaviour
{
    OrvixEngine::Transform* selfTransform;
    OrvixEngine::MeshRenderer* flashRenderer;
    float onDelay;
    float offDelay;
    OrvixEngine::Vector3 targetScale;
    float growSpeed;
    float fadeInSpeed;
    float fadeOutSpeed;
    float spinSpeed;
    bool lit;
    // Not reset at hand-out: a new use fades from the last one's value.
    float flashAmount;
    std::int32_t amountPropertyId;

    static System::String* AmountProperty() { return ORVIX_STR("_FlashAmount"); }

    void Awake();
    void OnPoolSpawned();
    void Update();
    // The switch timers' callback.
    void FlipLit() { lit = !lit; }
};
} // namespace Kelvandor::WeaponKit
