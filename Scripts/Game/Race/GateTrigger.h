// The trigger on a gate of the track: a racer part or another object (the
// chaser) passing it flashes a sprite group where it passed and plays a
// sound; the finish and loop gates also tell the game flow, the race
// controller and the others. Entries closer than 0.5 s to the last accepted
// one are dropped, whichever object enters. Main thread only.
#pragma once

#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace OrvixEngine
{
struct Animator;
struct Collider;
struct GameObject;
} // namespace OrvixEngine

namespace Kelvandor
{
// Turns a flash's animator flag off again (the game timer's callback).
struct FlashRelease : System::Object
{
    OrvixEngine::Animator* animator;

    void Ctor() {}
    void Release();
};

struct GateTrigger : OrvixEngine::MonoBehaviour
{
    static System::String* FinishTag() { return ORVIX_STR("FinishGate"); }
    static System::String* LoopTag() { return ORVIX_STR("LoopGate"); }
    static System::String* FlashAnimatorFlag() { return ORVIX_STR("Flash"); }
    static System::String* GateEffectPrefab() { return ORVIX_STR("GateEffect"); }
    static System::String* GateEffectMissingError()
    {
        return ORVIX_STR("No gate effect in the pool");
    }
    static constexpr std::int32_t kRacerSound = 18;
    static constexpr std::int32_t kGateSound = 20;
    static constexpr float kRetriggerSeconds = 0.5f;
    static constexpr float kFlashSeconds = 0.5f;

    System::String* tag;
    OrvixEngine::GameObject* racerFlash;
    OrvixEngine::GameObject* otherFlash;
    float lastTriggerTime;

    void Ctor() {}
    void OnTriggerEnter(OrvixEngine::Collider* other);
    // The group and its active descendants' sprite renderers take the colour.
    static void SetSpriteColours(OrvixEngine::GameObject* group, OrvixEngine::Color colour);
    // The local position's x and y; z kept.
    static void PlaceFlash(OrvixEngine::GameObject* group, float x, float y);
    // The animator flag on, and off 0.5 s later; nothing without an animator.
    static void PulseFlash(OrvixEngine::GameObject* group);
    void SpawnGateEffect();
};
} // namespace Kelvandor
