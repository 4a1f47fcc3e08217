// Sits on pooled objects: gives its own game object back to its pool family
// `delay` seconds after every activation; a deactivation before then cancels.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace Kelvandor
{
struct TimedDespawn : OrvixEngine::MonoBehaviour
{
    // 0 general, 1 segment, 2 item; another kind gives nothing back.
    std::int32_t poolKind;
    // Lowers BeatObjectSpawner.hitEffectCount when an item is given back.
    bool countsAsEffect;
    float delay;

    void Ctor() { delay = 1.0f; }

    void OnEnable();
    void OnDisable();
    void Schedule();
    void CancelSchedule();
    void Despawn();
};
} // namespace Kelvandor
