// The player's racer: the lane moves the lane input asks for (through the
// racer's lane mover, with a short tilt), its start place and reset, and the
// tracking that publishes its front point to RaceContext every frame. Its
// jump, hit boxes and boost come with the racer's later behaviours on this
// same class. One per race scene; main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Scripts/Game/Screens/CachedTransformBehaviour.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace System::Collections
{
struct IEnumerator;
}

namespace Kelvandor
{
struct RacerController;
struct RacerDefinition;

// Every frame until stopped: RaceContext.racerPosition = the front point.
struct RacerTrackingRoutine : ScriptIterator
{
    RacerController* owner;

    bool MoveNext_Impl();
};

struct RacerController : CachedTransformBehaviour
{
    using Vector3 = OrvixEngine::Vector3;

    static System::String* RacerMarkerChild() { return ORVIX_STR("RacerMarker"); }
    // The tween kit's name of the transform's rotation (Euler degrees).
    static System::String* RotationProperty() { return ORVIX_STR("rotation"); }

    static inline RacerController* instance;

    std::int32_t lane;
    Vector3 startPosition;
    RacerDefinition* definition;

    void Awake();
    void OnEnable();
    void OnDisable();
    void Begin();
    void ResetComponent();
    void OnLaneLeft(std::int32_t newLane);
    void OnLaneRight(std::int32_t newLane);
    void StartTracking();
    void StopTracking();
    System::Collections::IEnumerator* CreateTrackingRoutine();
    Vector3 FrontPoint();
    Vector3 MarkerPosition();
    // Back to level after a lane move's tilt.
    void Untilt();

private:
    // direction -1 left, +1 right.
    void MoveToLane(std::int32_t newLane, std::int32_t direction);
};
} // namespace Kelvandor
