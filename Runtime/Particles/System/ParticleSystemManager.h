// The list of particle systems the frame update steps, and the fences of the
// jobs it started. One instance, created by the component's class set-up and
// destroyed by its clean-up. Main thread only.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Jobs/JobWaitHandle.h"

class ParticleSystem;

struct ParticleSystemManager
{
    ParticleSystemManager() : activeSystems(kMemDynamicArray) { activeSystems.reserve(32); }

    // Systems in activation order, changed by removals (the last entry takes
    // the freed slot); each system knows its index.
    dynamic_array<ParticleSystem*> activeSystems;
    // Jobs of systems with collisions, waited for before the begin hook ends.
    JobWaitHandle collisionGroupFence;
    // The other jobs, running alongside LateUpdate.
    JobWaitHandle mainGroupFence;
    // Jobs were started and are not finished yet.
    bool jobsInFlight = false;
    // The time of the frame the begin hook last ran.
    float frameDeltaTime = 0.0f;
};

// Null outside the lifetime of the component's class.
ParticleSystemManager* GetParticleSystemManager();
void CreateParticleSystemManager();
void DestroyParticleSystemManager();
