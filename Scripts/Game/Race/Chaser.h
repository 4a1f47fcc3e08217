// The pursuer behind the racer: it follows at a distance the race energy
// sets (16 units back at full energy, on the racer at none), mirrors the
// racer's lane moves while the energy is low and changes lanes on the race
// controller's tick otherwise, is flattened at the finish gate and rushes
// out of sight when the race is lost or over. The game states drive it; one
// per race scene; main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/TweenKit/Ease.h"
#include "Scripts/Game/Screens/CachedTransformBehaviour.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace OrvixEngine
{
struct ParticleSystem;
struct Transform;
} // namespace OrvixEngine

namespace TweenKit
{
struct Sequence;
}

namespace Kelvandor
{
struct AxisSpinner;
struct BeatEvent;
struct Chaser;

// Every frame until stopped: Chaser::FollowStep.
struct ChaserFollowRoutine : ScriptIterator
{
    Chaser* owner;

    bool MoveNext_Impl();
};

struct Chaser : CachedTransformBehaviour
{
    using Vector3 = OrvixEngine::Vector3;

    // The name of the chaser's own trigger collider object: the gates and
    // the beat objects report it as the name of what touched them.
    static System::String* SpecialColliderName() { return ORVIX_STR("ChaserBody"); }
    static System::String* FollowRoutineName() { return ORVIX_STR("FollowRoutine"); }
    // The tween kit's names of the transform's local position, rotation
    // (Euler degrees) and local scale.
    static System::String* LocalPositionProperty() { return ORVIX_STR("localPosition"); }
    static System::String* RotationProperty() { return ORVIX_STR("rotation"); }
    static System::String* ScaleProperty() { return ORVIX_STR("localScale"); }

    // The tilt of a lane move.
    static constexpr std::int32_t kTiltLeft = 0;
    static constexpr std::int32_t kTiltNone = 1;
    static constexpr std::int32_t kTiltRight = 2;
    static constexpr float kLaneWidth = 2.5f;
    static constexpr float kFollowSpeed = 4.0f;
    static constexpr float kReach = 16.0f;
    static constexpr float kShieldReach = 32.0f;
    static constexpr std::int32_t kObstacleSound = 19;

    static inline Chaser* instance;

    OrvixEngine::Transform* finishParent;
    OrvixEngine::Transform* normalParent;
    OrvixEngine::ParticleSystem* dustParticles;
    AxisSpinner* runAnimator;
    OrvixEngine::ParticleSystem* trailParticles;
    // Local position 16 units behind the racer; its z is the distance base.
    Vector3 nearPosition;
    // Local position far behind, for the menus.
    Vector3 farPosition;
    // While set the follow routine leaves the position alone.
    bool followPaused;
    // Set by Launch; lane moves are refused until a Begin or a chase start.
    bool launched;
    TweenKit::Sequence* launchSequence;

    void Ctor();
    void Awake();
    // The scene components' two operations first, then those the game
    // states call (overridable, so a state's calls can be recorded).
    ORVIX_VIRTUAL(Begin) void Begin_Impl();
    ORVIX_VIRTUAL(ResetComponent) void ResetComponent_Impl();
    ORVIX_VIRTUAL(ResetChaser) void ResetChaser_Impl();
    ORVIX_VIRTUAL(PlaceFar) void PlaceFar_Impl();
    ORVIX_VIRTUAL(HideChaser) void HideChaser_Impl();
    ORVIX_VIRTUAL(StopChasing) void StopChasing_Impl();
    ORVIX_VIRTUAL(PauseChasing) void PauseChasing_Impl();
    ORVIX_VIRTUAL(ResumeChasing) void ResumeChasing_Impl();
    ORVIX_VIRTUAL(Launch) void Launch_Impl();

    // Event handlers.
    void OnBeatObjectTouched(System::String* name, BeatEvent* beat);
    void OnFinishGateReached(System::String* name, System::String* gateTag);
    void OnLoopGateReached(System::String* name, System::String* gateTag);
    void StopDust();

    // The lane input's handlers, added while chasing: only at low energy.
    void OnLaneLeft(std::int32_t lane);
    void OnLaneRight(std::int32_t lane);
    // direction: the lane 0, 1 or 2 to go to; tilt: kTiltLeft, kTiltNone or
    // kTiltRight.
    void MoveLane(std::int32_t direction, std::int32_t tilt, TweenKit::EaseType ease,
                  float duration, float delay);
    void Untilt();
    void FollowRacerLane();
    void SwitchLane();
    void PauseFollow();
    void ResumeFollow();
    void StartDust();
    void StartChasing();
    // The launch's end: hidden.
    void EndLaunch();
    void ReachFinish();
    void RestoreScale();
    void Deactivate();
    Vector3 Position();

    // The follow routine, started by its name so it can be stopped by it.
    System::Collections::IEnumerator* FollowRoutine();
    // One frame of the follow: lerp towards the distance the energy sets.
    void FollowStep();

private:
    void AddLaneHandlers();
    void RemoveLaneHandlers();
    void StartFollowing();
    void KillLaunchSequence();
    void KillTweens();
};
} // namespace Kelvandor
