// The resolved sub-emitter lists of a system: the systems its birth,
// collision and death slots name that are live particle systems, in slot
// order with unresolvable slots left out, and the longest lifetime along the
// chains they form (main thread: resolving may load). Then the triggers that
// run inside the parent's step: they read the step's records and append to
// the parent's own request queue, or, outside a job, emit at once into the
// referenced system's staging store.
#pragma once

#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Particles/Modules/EmissionModule.h"

#include <cstddef>

class ParticleSystem;
class ParticleSystemParticles;
class SubModule;
struct EmissionAccumulator;

enum ParticleSubEmitterKind
{
    kParticleSubEmitterBirth = 0,
    kParticleSubEmitterCollision = 1,
    kParticleSubEmitterDeath = 2,
};

inline constexpr int kParticleSubEmitterKinds = 3;
inline constexpr int kParticleSubEmittersPerKind = 2;
inline constexpr int kParticleSubEmitterSlots = 6;

// The resolved systems of one kind into out (room for two); their count. Any
// other kind gives 0.
int GetSubEmitterList(const SubModule& module, int kind, ParticleSystem** out);
// All resolved systems, birth then collision then death, into out (room for six).
int GetAllSubEmitters(const SubModule& module, ParticleSystem** out);
int CountSubEmittersOfKind(const SubModule& module, int kind);

// The longest time a particle chain started by system can last past x: over
// its sub-emitters (itself skipped), each one's largest start lifetime added
// to x, and recursively that sub-emitter's own chains. A system met twice on
// one chain (a cycle of references) ends that chain.
float GetMaxSubEmitterLifetime(const ParticleSystem& system, float x);

// One resolved sub-emitter as the parent's step sees it: a copy of what its
// triggers need of the referenced system, made on the main thread.
struct SubEmitterRecord
{
    EmissionModule emission;
    float startLifetime = 0.0f;
    float startDelay = 0.0f;
    // The cycle, or the largest float when it loops.
    float cycleLength = 0.0f;
    ParticleSystem* system = nullptr;
};

// Particle i's position and total velocity in world space.
void GetParentPositionAndVelocity(const ParticleSystem& parent, const ParticleSystemParticles& particles,
                                  std::size_t i, Vector3f& position, Vector3f& velocity);

// The common trigger step: counts what the record's emission gives from
// time - dt to time with the parent particle's velocity, and queues (inside
// a job; dropped when the queue is full) or carries out (outside one) a
// request for it. The accumulator is updated.
void RequestSubEmission(ParticleSystem& parent, EmissionAccumulator& accumulator, SubEmitterRecord& record,
                        const ParticleSystemParticles& particles, int kind, int listIndex, std::size_t particle,
                        float time, float dt, float cycleLength);

// Birth triggers of particles [first, end): each particle acts as an emitter
// started at its birth, delayed by the sub-emitter's start delay, for one
// cycle of the sub-emitter; its carry lives in the particle.
void EmitSubEmitterBirth(ParticleSystem& parent, ParticleSystemParticles& particles, std::size_t first,
                         std::size_t end, float dt);

// Collision triggers of particle i, after the collision response has set its
// new position and velocity.
void FireSubEmitterCollision(ParticleSystem& parent, const ParticleSystemParticles& particles, std::size_t i);

// Death triggers of particle i at its last position and velocity.
void FireSubEmitterDeath(ParticleSystem& parent, const ParticleSystemParticles& particles, std::size_t i);

// Death triggers, then the last particle moves into slot i and count drops
// by one (the store is not resized).
void KillParticle(ParticleSystem& parent, ParticleSystemParticles& particles, std::size_t i, std::size_t& count);
