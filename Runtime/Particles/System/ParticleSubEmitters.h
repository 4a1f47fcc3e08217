// The resolved sub-emitter lists of a system: the systems its birth,
// collision and death slots name that are live particle systems, in slot
// order with unresolvable slots left out, and the longest lifetime along the
// chains they form. Main thread (resolving may load).
#pragma once

#include <cstddef>

class ParticleSystem;
class SubModule;

enum ParticleSubEmitterKind
{
    kParticleSubEmitterBirth = 0,
    kParticleSubEmitterCollision = 1,
    kParticleSubEmitterDeath = 2,
};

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
