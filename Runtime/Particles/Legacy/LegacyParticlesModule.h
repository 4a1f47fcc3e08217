// The legacy particle module: once per frame (the player loop's legacy
// particle hook) and after each scene load it walks its emitters and runs
// each one's update: emission, animation, world collision. The list holds
// only emitters that joined it; this system has no emitter component, so in
// the player it stays empty. Main thread.
#pragma once

#include "Runtime/Particles/LegacyParticles.h"

class ParticleRandom;

// Adds the module's initialisation (hook slot and after-load callback) and
// two empty callbacks to the module lists.
void RegisterLegacyParticlesModule();

namespace LegacyParticles
{
void Initialize();
void Cleanup();

// The frame's update: nothing below 1e-4 s, else every listed emitter.
void Update();
// Emitters join at the end of the list and leave by themselves.
void AddEmitter(LegacyParticleEmitter& emitter);
void RemoveEmitter(LegacyParticleEmitter& emitter);
int GetEmitterCount();

// The steps of one emitter, exposed for their tests.
void UpdateEmitter(LegacyParticleEmitter& emitter, float dt);
void Emit(LegacyParticleEmitter& emitter, float dt);
bool ShouldAutodestruct(const LegacyParticleAnimator& animator, const LegacyParticleWorkRecord& work);
void Animate(LegacyParticleEmitter& emitter, LegacyParticleAnimator& animator, float dt);
void Collide(LegacyParticleEmitter& emitter, const LegacyWorldParticleCollider& collider, float dt);

// The emitters' generator (seeded with 5) and the animators' shared one.
ParticleRandom& GetEmitterRandom();
ParticleRandom& GetAnimatorRandom();
} // namespace LegacyParticles
