/*
 * Finds the systems a particle system emits into and starts their emission when a particle is
 * born, collides or dies. The birth, collision and death functions all go through
 * RequestSubEmission, which counts the particles due and builds a request from the parent
 * particle's position and velocity. Depending on the parent's state, that request is queued or
 * emitted at once. Birth emission spans many steps and keeps its carry in the particle store,
 * while collision and death are single moments.
 */
#include "Runtime/Particles/System/ParticleSubEmitters.h"

#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Particles/Modules/SubModule.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"

#include <algorithm>
#include <vector>

namespace
{
// Gives null for a null reference, for an object that can't be found and for an object of another
// class. The class test is what makes the static_cast valid.
ParticleSystem* ResolveSubEmitterReference(const ParticleSystemReference& reference)
{
    if (reference.IsNull())
        return nullptr;
    Object* object = DereferencePPtr(reference.instanceID);
    if (object == nullptr || !object->IsDerivedFrom(ParticleSystem::kClassID))
        return nullptr;
    return static_cast<ParticleSystem*>(object);
}

// Packs the resolved systems without gaps: if only the second reference resolves, it lands in
// out[0]. An index into the list is therefore not the module's slot number. The caller provides
// room for two.
int ResolveSubEmitterPair(const ParticleSystemReference& first, const ParticleSystemReference& second,
                          ParticleSystem** out)
{
    int count = 0;
    for (const ParticleSystemReference* reference : {&first, &second})
        if (ParticleSystem* system = ResolveSubEmitterReference(*reference))
            out[count++] = system;
    return count;
}

// Finds the longest total lifetime down the tree, where x is the time already summed on the way.
// With x at 2, a sub emitter living up to 3 s gives 5, and its own child of 1 s gives 6. A system
// without sub emitters returns 0, not x, since its parent has already counted that sum.
float MaxSubEmitterLifetimeVisiting(const ParticleSystem& system, float x, std::vector<const ParticleSystem*>& chain)
{
    ParticleSystem* subEmitters[kParticleSubEmitterSlots];
    const int count = GetAllSubEmitters(*system.GetModules().sub, subEmitters);
    chain.push_back(&system);
    float result = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const ParticleSystem* sub = subEmitters[i];
        // A system already on the current path is skipped, or sub emitters that refer back to each
        // other would recurse without end.
        if (sub == &system || std::find(chain.begin(), chain.end(), sub) != chain.end())
            continue;
        float low = 0.0f, high = 0.0f;
        sub->GetModules().initial.startLifetime.GetRange(low, high);
        const float y = high + x;
        result = std::max({result, y, MaxSubEmitterLifetimeVisiting(*sub, y, chain)});
    }
    // Only the path is remembered, so a system reached through two branches is measured on both.
    chain.pop_back();
    return result;
}
} // namespace

int GetSubEmitterList(const SubModule& module, int kind, ParticleSystem** out)
{
    switch (kind)
    {
    case kParticleSubEmitterBirth:
        return ResolveSubEmitterPair(module.subEmitterBirth, module.subEmitterBirth1, out);
    case kParticleSubEmitterCollision:
        return ResolveSubEmitterPair(module.subEmitterCollision, module.subEmitterCollision1, out);
    case kParticleSubEmitterDeath:
        return ResolveSubEmitterPair(module.subEmitterDeath, module.subEmitterDeath1, out);
    default:
        return 0;
    }
}

int GetAllSubEmitters(const SubModule& module, ParticleSystem** out)
{
    int count = 0;
    // Each kind is written right behind the previous one, so out needs room for two systems of
    // each kind. The loop needs the kind constants to be consecutive.
    for (int kind = kParticleSubEmitterBirth; kind <= kParticleSubEmitterDeath; ++kind)
        count += GetSubEmitterList(module, kind, out + count);
    return count;
}

int CountSubEmittersOfKind(const SubModule& module, int kind)
{
    ParticleSystem* list[kParticleSubEmittersPerKind];
    return GetSubEmitterList(module, kind, list);
}

float GetMaxSubEmitterLifetime(const ParticleSystem& system, float x)
{
    std::vector<const ParticleSystem*> chain;
    return MaxSubEmitterLifetimeVisiting(system, x, chain);
}

void GetParentPositionAndVelocity(const ParticleSystem& parent, const ParticleSystemParticles& particles,
                                  std::size_t i, Vector3f& position, Vector3f& velocity)
{
    position = particles.position[i];
    velocity = particles.velocity[i] + particles.animatedVelocity[i];
    // With moveWithTransform set, the stored values are relative to the system and go through
    // localToWorld. Otherwise they are passed on as they are.
    if (parent.GetMainState().moveWithTransform)
    {
        const Matrix4x4f& localToWorld = parent.GetState().localToWorld;
        position = localToWorld.MultiplyPoint3(position);
        velocity = localToWorld.MultiplyVector3(velocity);
    }
}

void RequestSubEmission(ParticleSystem& parent, EmissionAccumulator& accumulator, SubEmitterRecord& record,
                        const ParticleSystemParticles& particles, int kind, int listIndex, std::size_t particle,
                        float time, float dt, float cycleLength)
{
    Vector3f position, velocity;
    GetParentPositionAndVelocity(parent, particles, particle, position, velocity);
    std::uint64_t count = 0, rateCount = 0;
    // The emission window is the last dt seconds up to time, cut off at 0: a time of 0.01 with a
    // dt of 0.03 covers 0 to 0.01.
    EmissionModule::CountParticlesToEmit(accumulator, count, rateCount, record.emission, velocity,
                                         std::max(time - dt, 0.0f), time, dt, cycleLength);
    if (count == 0)
        return;

    SubEmissionRequest request;
    request.emissionSpacing = accumulator.particleSpacing;
    request.emissionCarry = accumulator.carry;
    request.parentPosition = position;
    request.parentVelocity = velocity;
    request.kind = kind;
    request.subEmitterIndex = listIndex;
    // The 64-bit counts are capped before narrowing, so a huge count can't turn negative.
    request.particleCount = static_cast<std::int32_t>(std::min<std::uint64_t>(count, INT32_MAX));
    request.rateParticleCount = static_cast<std::int32_t>(std::min<std::uint64_t>(rateCount, INT32_MAX));
    request.deltaTime = dt;
    request.time = time;
    request.age = 0.0f;

    ParticleSystemState& state = parent.GetState();
    if (state.wantRequestQueue)
    {
        // Inside the job the referenced system belongs to the main thread:
        // queue for the finishing step, or drop when the queue is full.
        if (state.subEmissionRequestCount < state.subEmissionRequestCapacity)
            state.subEmissionRequests[state.subEmissionRequestCount++] = request;
        return;
    }
    if (record.system != nullptr)
        record.system->EmitFromRequest(request, true);
}

void EmitSubEmitterBirth(ParticleSystem& parent, ParticleSystemParticles& particles, std::size_t first,
                         std::size_t end, float dt)
{
    ParticleSystemState& state = parent.GetState();
    // Record r uses accumulator array r, so records beyond the arrays the store keeps are left
    // out.
    const int records = std::min(state.subEmitterBirthCount, particles.birthAccumulatorCount);
    for (int r = 0; r < records; ++r)
    {
        SubEmitterRecord& record = state.subEmitterBirth[r];
        for (std::size_t j = first; j < end; ++j)
        {
            // Age in seconds is the lived fraction divided by the inverse lifetime: 50 percent at
            // an inverse of 0.5 (a 2 s life) is 1 s.
            const float ageSeconds = particles.agePercent[j] * 0.01f / particles.invStartLifetime[j];
            const float c = ageSeconds - record.startDelay;
            // Emission runs for one cycle after the delay, with the end excluded. The negated form
            // also skips a NaN age, which 0 divided by 0 would give.
            if (!(c >= 0.0f && c < record.cycleLength))
                continue;
            EmissionAccumulator accumulator;
            accumulator.carry = particles.birthAccumulator[r][j];
            RequestSubEmission(parent, accumulator, record, particles, kParticleSubEmitterBirth, r, j, c, dt,
                               record.cycleLength);
            // The carry is stored even when no request was made, so a rate too low to give a
            // particle in one step can add up over several.
            particles.birthAccumulator[r][j] = accumulator.carry;
        }
    }
}

void FireSubEmitterCollision(ParticleSystem& parent, const ParticleSystemParticles& particles, std::size_t i)
{
    ParticleSystemState& state = parent.GetState();
    for (int r = 0; r < state.subEmitterCollisionCount; ++r)
    {
        // A fresh carry over a moment of 1e-4 s: bursts at time 0 fire.
        EmissionAccumulator accumulator;
        // Time and dt are equal, so the window starts at exactly 0.
        RequestSubEmission(parent, accumulator, state.subEmitterCollision[r], particles,
                           kParticleSubEmitterCollision, r, i, 1e-4f, 1e-4f, 1.0f);
    }
}

void FireSubEmitterDeath(ParticleSystem& parent, const ParticleSystemParticles& particles, std::size_t i)
{
    ParticleSystemState& state = parent.GetState();
    for (int r = 0; r < state.subEmitterDeathCount; ++r)
    {
        // As a collision: a fresh carry over a moment of 1e-4 s, so bursts at
        // time 0 fire and a rate alone gives nothing.
        EmissionAccumulator accumulator;
        RequestSubEmission(parent, accumulator, state.subEmitterDeath[r], particles, kParticleSubEmitterDeath, r, i,
                           1e-4f, 1e-4f, 1.0f);
    }
}

// The death emission comes first because it reads slot i, which the last particle then overwrites.
// With a count of 10 and i at 3, the count becomes 9 and particle 9 moves to slot 3. A caller
// looping over the particles must examine slot i again and later resize the store to the count.
void KillParticle(ParticleSystem& parent, ParticleSystemParticles& particles, std::size_t i, std::size_t& count)
{
    FireSubEmitterDeath(parent, particles, i);
    --count;
    particles.MoveParticle(i, count);
}
