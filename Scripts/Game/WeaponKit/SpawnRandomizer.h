// Gives each hand-out of a pooled effect a random size and roll. The pool
// sets the rotation just before the hand-out message, so rolls do not add up
// over uses. Main thread only.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Vector3.h"

namespace OrvixEngine
{
struct Transform;
}

namespace Kelvandor::WeaponKit
{
struct SpawnRandomizer : OrvixEngine::MonoBehaviour
{
    // Taken at wake.
    OrvixEngine::Transform* selfTransform;
    // The local scale as authored, read at wake.
    OrvixEngine::Vector3 baseScale;
    bool randomScale;
    bool randomRoll;
    float minScale;
    float maxScale;
    // Degrees about z.
    float minRoll;
    float maxRoll;

    void Awake();
    void OnPoolSpawned();
};
} // namespace Kelvandor::WeaponKit
