// A prop part that slides from a start to an end local position, starting
// 3 s after each hand-out, dragging a follower along. A new hand-out cancels
// the previous use's pending start, so every use waits its own 3 s. Main
// thread only.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace OrvixEngine
{
struct Transform;
}

namespace Kelvandor::WeaponKit
{
struct DelayedSlide : OrvixEngine::MonoBehaviour
{
    static constexpr float kSlideDelaySeconds = 3.0f;

    OrvixEngine::Transform* slidingPart;
    OrvixEngine::Transform* follower;
    float slideSpeed;
    OrvixEngine::Vector3 startLocalPosition;
    OrvixEngine::Vector3 endLocalPosition;
    // A scene-placed instance starts as a handed-out one.
    bool spawnOnStart;
    bool sliding;
    // The pending start's timer; -1 when none.
    std::int32_t slideTimerId;

    void Ctor() { slideTimerId = -1; }
    void Start();
    void OnPoolSpawned();
    void Update();
    void StartSliding();

private:
    void PlaceFollower();
};
} // namespace Kelvandor::WeaponKit
