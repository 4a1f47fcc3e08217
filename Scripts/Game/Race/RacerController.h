// The player's racer: lane moves through its lane mover with a short tilt,
// the jump (an up swipe; a down swipe lands it faster), the shake on
// obstacles, the normal and boost hit boxes, the full-meter boost's forward
// push, the crash, and the tracking that publishes its front point to
// RaceContext every frame. The game states and two screens call the
// presentation operations (show, hide, exit forward, intro slide, hover).
// One per race scene; main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Scripts/Game/Screens/CachedTransformBehaviour.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace System::Collections
{
struct IEnumerator;
}
namespace TweenKit
{
struct Sequence;
}
namespace OrvixEngine
{
struct BoxCollider;
struct ParticleSystem;
struct Transform;
} // namespace OrvixEngine

namespace Kelvandor
{
struct BeatEvent;
struct HoverBob;
struct RacerController;
struct RacerDefinition;

// Every frame until stopped: RaceContext.racerPosition = the front point.
struct RacerTrackingRoutine : ScriptIterator
{
    RacerController* owner;

    bool MoveNext_Impl();
};

// The boost's loop sounds: `firstSound` at once (none when negative), then
// after `seconds` of scaled time `secondSound`.
struct RacerSoundRoutine : ScriptIterator
{
    std::int32_t firstSound;
    float seconds;
    std::int32_t secondSound;

    bool MoveNext_Impl();
};

struct RacerController : CachedTransformBehaviour
{
    using Vector3 = OrvixEngine::Vector3;

    static System::String* RacerMarkerChild() { return ORVIX_STR("RacerMarker"); }
    static System::String* JumpEffectPrefab() { return ORVIX_STR("JumpEffect"); }
    static System::String* CrashEffectPrefab() { return ORVIX_STR("CrashEffect"); }
    static System::String* JumpEffectMissingError()
    {
        return ORVIX_STR("The prefab pool gave no jump effect");
    }
    static System::String* CrashEffectMissingError()
    {
        return ORVIX_STR("The prefab pool gave no crash effect");
    }
    // The tween kit's names of the properties the racer animates.
    static System::String* RotationProperty() { return ORVIX_STR("rotation"); }
    static System::String* LocalPositionProperty() { return ORVIX_STR("localPosition"); }
    static System::String* WorldPositionProperty() { return ORVIX_STR("position"); }
    static System::String* HoverAmplitudeProperty() { return ORVIX_STR("amplitude"); }

    static inline RacerController* instance;

    OrvixEngine::ParticleSystem* trailParticles;
    OrvixEngine::BoxCollider* boostHitBox;
    std::int32_t lane;
    Vector3 startPosition;
    HoverBob* hoverBob;
    TweenKit::Sequence* jumpSequence;
    bool boostParticlesPending;
    RacerDefinition* definition;

    void Awake();
    void OnEnable();
    void OnDisable();
    void Begin();
    void ResetComponent();

    // Input callbacks; the swipes' lane argument is not used.
    void OnLaneLeft(std::int32_t newLane);
    void OnLaneRight(std::int32_t newLane);
    void OnSwipeUp(std::int32_t currentLane);
    void OnSwipeDown(std::int32_t currentLane);
    // A beat object touched one of the racer's contact colliders.
    void OnBeatObjectTouched(System::String* colliderName, BeatEvent* beat);

    // The race controller's boost events.
    void PlayBoostRequestSound();
    void StartBoost();
    void WindDownBoost();
    void AbortBoost();
    void SetNormalHitBox();
    void SetBoostHitBox();

    // Called by the game states and screens.
    void StartTracking();
    void StopTracking();
    void PlayTrail();
    void StopTrail();
    // value > 0 tweens the bob's amplitude there over 3 s and restarts the
    // bob; otherwise sets it at once and stops the bob.
    void SetHoverAmplitude(float value);
    void Show();
    void Hide();
    // The crash effect at the front point, then hidden; a missing effect
    // is logged and the racer stays as it is.
    void Crash();
    void ExitForward();
    void StopMoving();
    void IntroSlide();

    System::Collections::IEnumerator* CreateTrackingRoutine();
    Vector3 FrontPoint();
    Vector3 MarkerPosition();
    // The body: the racer's first child, which jumps and shakes turn and lift.
    OrvixEngine::Transform* Body();

    // Tween callbacks.
    // Back to level after a lane move's tilt.
    void Untilt();
    void FollowBoostBox();
    void OnWindDownDone();
    void OnExitForwardDone();
    void OnJumpDescentDone();
    void OnJumpLandingStart();
    void OnJumpDone();
    void OnShakeDone();

private:
    // direction -1 left, +1 right.
    void MoveToLane(std::int32_t newLane, std::int32_t direction);
    // Nothing without trail particles; a negative rate leaves the rate.
    void SetTrail(float startSpeed, float startLifetime, float emissionRate);
    // The pooled effect under the race controller's effects root at the
    // front point, playing; false (after the log) when the pool gave none.
    bool SpawnEffect(System::String* prefab, System::String* missingError, Vector3 eulerAngles);
    void StartSoundRoutine(std::int32_t firstSound, float seconds, std::int32_t secondSound);
};
} // namespace Kelvandor
