// Returns its pooled object to the weapon kit's pool after a delay from each
// hand-out, or at the trigger's release for looping sound players and for
// objects that wait for it. A delay timer is not cancelled by an early
// return: it fires at its time and acts on the object's current use (pools
// are per clip, so a looping player's stale timer only turns the wait on).
// Main thread only.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace OrvixEngine
{
struct AudioSource;
}

namespace Kelvandor::WeaponKit
{
struct PooledDespawnTimer : OrvixEngine::MonoBehaviour
{
    float despawnDelay;
    // Setting and state: no delay timer while set; returned at the release.
    bool waitForRelease;
    // Taken at wake; null when the object has none.
    OrvixEngine::AudioSource* ownAudioSource;

    void Awake();
    void OnPoolSpawned();
    void Update();
    // The delay timer's callback.
    void OnDelayElapsed();

private:
    bool HasLoopingSource();
    void ReturnToPool();
};
} // namespace Kelvandor::WeaponKit
