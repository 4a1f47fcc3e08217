#include "Runtime/Particles/Modules/InitialModule.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Core/Callbacks/IPhysics.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Particles/ParticleSettingLimits.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"

#include <atomic>
#include <cstring>

const char* const kStrippedPhysicsGravityWarning =
    "The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a "
    "default value for gravity. Disable stripping in Player Settings to fix this.";

namespace
{
// Particle jobs of several systems ask for the gravity at once: one exchange
// both tests and sets the flag, so exactly one of them reports.
constinit std::atomic<bool> g_StrippedPhysicsWarned{false};

// A lifetime at or below this gives the particle a life of 1e-5 seconds.
constexpr float kMinimumStartLifetime = 1e-5f;
constexpr float kShortLifeInverse = 100000.0f;

// Below this squared length a step's gravity is not added.
constexpr float kMinimumGravityStepSquared = 9.999999e-9f;

// Position, direction and the cleared per-step values of new particle i:
// the emitter's position, its forward axis, no extra velocity or spin.
void PlaceNewParticle(ParticleSystemParticles& particles, std::size_t i, const Matrix4x4f& emission)
{
    particles.position[i] = Vector3f(emission[12], emission[13], emission[14]);
    particles.velocity[i] = emission.MultiplyVector3(Vector3f(0.0f, 0.0f, 1.0f));
    particles.animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
    if (particles.usesAngularVelocity)
        particles.angularVelocity[i] = 0.0f;
    if (particles.usesAxisOfRotation)
        particles.axisOfRotation[i] = Vector3f(0.0f, 0.0f, 1.0f);
    for (int k = 0; k < particles.birthAccumulatorCount; ++k)
        particles.birthAccumulator[k][i] = 0.0f;
}

const Matrix4x4f& EmissionMatrix(const ParticleSystemMainState& main,
                                 const ParticleSystemState& state)
{
    static const Matrix4x4f s_Identity = Matrix4x4f().SetIdentity();
    return main.moveWithTransform ? s_Identity : state.localToWorld;
}
} // namespace

void InitialModule::Validate()
{
    startLifetime.scalar = ClampParticleSetting(startLifetime.scalar, 0.05f, 100000.0f);
    startSize.scalar = RaiseParticleSetting(startSize.scalar, 0.0f);
    startLifetime.BuildPolynomials();
    startSize.BuildPolynomials();
    if (maxNumParticles < 0)
        maxNumParticles = 0;
}

InitialModule::StartValues InitialModule::DrawStartValues(float t, std::uint32_t tau)
{
    const std::uint32_t r1 = random.Get();
    const std::uint32_t r2 = random.Get();
    const std::uint32_t r3 = random.Get();
    const std::uint32_t r4 = random.Get();
    StartValues values;
    // Bits 15 to 22 of the first draw mix two colours or two gradients.
    values.color = startColor.Evaluate(tau, (r1 >> 15) & 0xFFu);
    const float size = startSize.Evaluate(t, ParticleRandom::ToFloat(r2));
    values.size = size > 0.0f ? size : 0.0f;
    values.lifetime = startLifetime.Evaluate(t, ParticleRandom::ToFloat(r3));
    values.rotation = startRotation.Evaluate(t, ParticleRandom::ToFloat(r4));
    return values;
}

void InitialModule::InitParticles(const ParticleSystemMainState& main,
                                  ParticleSystemParticles& particles, const Matrix4x4f& emission,
                                  std::size_t first, float time)
{
    const float t = time / main.lengthInSec;
    const std::uint32_t tau = GradientTimeFromNormalized(t);
    const std::size_t count = particles.GetCount();
    for (std::size_t i = first; i < count; ++i)
    {
        const StartValues values = DrawStartValues(t, tau);
        particles.color[i] = values.color;
        particles.size[i] = values.size;
        particles.agePercent[i] = 0.0f;
        particles.invStartLifetime[i] =
            values.lifetime > kMinimumStartLifetime ? 1.0f / values.lifetime : kShortLifeInverse;
        particles.rotation[i] = values.rotation;
        PlaceNewParticle(particles, i, emission);
        particles.randomSeed[i] = random.Get();
    }
}

void InitialModule::InitParticlesFromRecords(const ParticleSystemMainState& main,
                                             const ParticleSystemState& state,
                                             ParticleSystemParticles& particles,
                                             const ParticleEmissionRecord& record)
{
    const float t = record.time / main.lengthInSec;
    const std::uint32_t tau = GradientTimeFromNormalized(t);
    const Matrix4x4f& emission = EmissionMatrix(main, state);
    const std::size_t first = particles.GetCount();
    const std::size_t wanted = record.count > 0 ? std::size_t(record.count) : 0;
    particles.Resize(first + wanted);
    std::size_t i = first;
    for (std::size_t k = 0; k < wanted; ++k)
    {
        const StartValues values = DrawStartValues(t, tau);
        const float life = values.lifetime > 0.0f ? values.lifetime : 0.0f;
        // Rate particles were spread over their step, bursts came at its end.
        const float sinceBirthInStep =
            k < record.rateCount ? (float(k) + record.carry) * record.spacing : 0.0f;
        const float remaining = life - record.elapsed - sinceBirthInStep;
        // Dead already: its four draws are spent, no seed is drawn.
        if (!(remaining > 0.0f))
            continue;
        particles.color[i] = values.color;
        particles.size[i] = values.size;
        particles.agePercent[i] = (1.0f - remaining / life) * 100.0f;
        particles.invStartLifetime[i] = 1.0f / life;
        particles.rotation[i] = values.rotation;
        PlaceNewParticle(particles, i, emission);
        particles.randomSeed[i] = random.Get();
        ++i;
    }
    particles.Resize(i);
}

Vector3f InitialModule::GetGravity(const ParticleSystemMainState& main,
                                   const ParticleSystemState& state) const
{
    Vector3f gravity(0.0f, -9.81f, 0.0f);
    if (IPhysics* physics = GetIPhysics())
    {
        gravity = physics->GetGravity();
    }
    // Read before the exchange: every job asks each step, and a locked
    // write to one shared line would make them queue behind each other.
    else if (gravityModifier != 0.0f && !g_StrippedPhysicsWarned.load(std::memory_order_relaxed) &&
             !g_StrippedPhysicsWarned.exchange(true, std::memory_order_relaxed))
    {
        ReportLogMessage(kStrippedPhysicsGravityWarning, 0, "", 0, kLogModeWarning, 0);
    }
    gravity *= gravityModifier;
    if (main.moveWithTransform)
        gravity = state.worldToLocal.MultiplyVector3(gravity);
    return gravity;
}

namespace
{
// Over a bare pointer the step stays in registers; through the store every
// write could alias its array pointers, which are then read again.
void AccelerateParticleRange(Vector3f* __restrict velocity, std::size_t first, std::size_t end, Vector3f step)
{
    for (std::size_t i = first; i < end; ++i)
    {
        velocity[i].x += step.x;
        velocity[i].y += step.y;
        velocity[i].z += step.z;
    }
}
} // namespace

void InitialModule::ApplyGravity(const Vector3f& gravity, ParticleSystemParticles& particles, std::size_t first,
                                 std::size_t end, float dt)
{
    const Vector3f step = gravity * dt;
    if (SqrMagnitude(step) > kMinimumGravityStepSquared)
        AccelerateParticleRange(particles.velocity.data(), first, end, step);
    // Zero floats are zero bytes, and a byte fill is far quicker than
    // twelve-byte element stores.
    if (first < end)
    {
        std::memset(static_cast<void*>(particles.animatedVelocity.data() + first), 0, (end - first) * sizeof(Vector3f));
        if (particles.usesAngularVelocity)
            std::memset(static_cast<void*>(particles.angularVelocity.data() + first), 0, (end - first) * sizeof(float));
    }
}

void InitialModule::ResetSeed(const ParticleSystemMainState& main)
{
    random.SetSeed(main.randomSeed != 0 ? main.randomSeed : NextAutomaticSeed());
}
