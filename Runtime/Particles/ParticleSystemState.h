// The records one particle system's component, its frame update and its
// modules share: the serialized main settings, the runtime playback state,
// the emission carry, the fast-forward emission record and the sub-emitter
// request, with the two state steps the update loop applies each step (start
// delay and time advance). A system's records are used by one thread at a
// time: its job during the frame update, the main thread otherwise.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Base/Math/Vector4f.h"

#include <cstdint>

// Filled per step by the modules that own them (sub-emitters, external
// forces); the state only keeps them for the step.
struct SubEmitterRecord;
struct WindSample;

// The serialized settings of a system, written directly into the component's
// node (no node of their own).
struct ParticleSystemMainState
{
    // Cycle length in seconds, [0.1, 100000].
    float lengthInSec = 5.0f;
    // Seconds to wait after a restart, at least 0.
    float startDelay = 0.0f;
    // Playback speed, at least 0; frame time is multiplied by it.
    float speed = 1.0f;
    // Seed of the initial and shape modules' generators; 0 takes a fresh one
    // from NextAutomaticSeed at every reseed.
    std::uint32_t randomSeed = 0;
    bool looping = true;
    bool prewarm = false;
    bool playOnAwake = true;
    // True: particles live in the game object's local space and move with it.
    bool moveWithTransform = true;

    // "lengthInSec", "startDelay", "speed", "randomSeed", "looping",
    // "prewarm", "playOnAwake", "moveWithTransform"; the four bools end on a
    // 4-byte boundary, so no alignment follows.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    // The clamps above; applied after every transfer.
    void Validate();
};

// The process-wide source of seeds for systems whose seed is 0: starts at
// 4919 and is incremented before each use, so the first seed is 4920. Any thread.
std::uint32_t NextAutomaticSeed();

// The carry of a system's emission from step to step.
struct EmissionAccumulator
{
    // 1 / the last step's emission amount (1 when that was under 1e-4).
    float particleSpacing = 0.0f;
    // The fraction of a particle left over, in [0, 1).
    float carry = 0.0f;
};

// One step that emitted, kept instead of particles by the fast-forward mode.
struct ParticleEmissionRecord
{
    // System time at the end of the emitting step.
    float time = 0.0f;
    // Seconds since that step.
    float elapsed = 0.0f;
    float carry = 0.0f;
    // particleSpacing times the step length, in seconds.
    float spacing = 0.0f;
    std::int32_t count = 0;
    // The first rateCount particles are spread over the step, the rest are
    // bursts at its end.
    std::uint64_t rateCount = 0;
};

// A sub-emitter trigger queued during a job step; positions and velocities in
// world space.
struct SubEmissionRequest
{
    float emissionSpacing;
    float emissionCarry;
    Vector3f parentPosition;
    Vector3f parentVelocity;
    std::int32_t kind;
    std::int32_t subEmitterIndex;
    std::int32_t particleCount;
    std::int32_t rateParticleCount;
    float deltaTime;
    float time;
    // Seconds since it was queued.
    float age;
};

// The runtime playback state; never serialized.
struct ParticleSystemState
{
    // Frame time (already times speed) not yet simulated.
    float accumulatedTime = 0.0f;
    float delayRemaining = 0.0f;
    bool playing = false;
    bool needRestart = true;
    bool stopEmitting = false;
    // World-collision rays this step may still cast; each step takes what
    // the last one left.
    std::int64_t collisionBudget = 0;
    // The first particle of the next step's raycast range (round robin).
    std::int64_t collisionRaycastStart = 0;
    bool isSubEmitter = false;
    bool wantRequestQueue = false;
    bool supportsProcedural = true;
    bool proceduralInvalid = false;
    bool culled = false;
    bool firstUpdate = true;
    double cullTime = 0.0;
    // Completed cycles since the last restart.
    std::int32_t loopCount = 0;
    // The transform without scale at the start of the last step, and its inverse.
    Matrix4x4f localToWorld;
    Matrix4x4f worldToLocal;
    // World-space velocity over the last step; zero under local simulation.
    Vector3f emitterVelocity;
    Vector3f emitterScale = Vector3f(1.0f, 1.0f, 1.0f);
    // Bounds of the particles in the simulation space.
    Vector3f boundsMin;
    Vector3f boundsMax;
    float scriptMaxSize = 0.0f;
    // Seconds into the current cycle, [0, lengthInSec].
    float time = 0.0f;

    // Per-step records (pointer and count), owned by the frame update.
    SubEmitterRecord* subEmitterBirth = nullptr;
    int subEmitterBirthCount = 0;
    SubEmitterRecord* subEmitterCollision = nullptr;
    int subEmitterCollisionCount = 0;
    SubEmitterRecord* subEmitterDeath = nullptr;
    int subEmitterDeathCount = 0;
    WindSample* windSamples = nullptr;
    int windSampleCount = 0;
    // (normal x, y, z, distance) in the simulation space.
    Vector4f* collisionPlanes = nullptr;
    int collisionPlaneCount = 0;
    SubEmissionRequest* subEmissionRequests = nullptr;
    int subEmissionRequestCount = 0;
    int subEmissionRequestCapacity = 0;

    dynamic_array<ParticleEmissionRecord> records;
    EmissionAccumulator emission;

    ParticleSystemState()
    {
        localToWorld.SetIdentity();
        worldToLocal.SetIdentity();
    }

    // One step of dt: time and every queued request advance; a looping system
    // past its cycle wraps once and counts a loop, any other stops at the
    // cycle's end (setting needRestart and stopEmitting is the loop's part).
    void AdvanceTime(const ParticleSystemMainState& main, float dt);
};

// Consumes a remaining start delay from t seconds; returns the time left to
// simulate: 0 while the delay lasts (also when it ends exactly), else what
// reaches past its end.
float ApplyStartDelay(float& delayRemaining, float t);
