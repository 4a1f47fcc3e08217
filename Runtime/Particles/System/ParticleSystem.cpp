#include "Runtime/Particles/System/ParticleSystem.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Particles/System/ParticleStepping.h"
#include "Runtime/Particles/System/ParticleSubEmitters.h"
#include "Runtime/Particles/System/ParticleSystemManager.h"

#include "Runtime/Core/Objects/ObjectTransfer.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Particles/Modules/ClampVelocityModule.h"
#include "Runtime/Particles/Modules/CollisionModule.h"
#include "Runtime/Particles/Modules/ExternalForcesModule.h"
#include "Runtime/Particles/Modules/ForceModule.h"
#include "Runtime/Particles/Modules/RotationBySpeedModule.h"
#include "Runtime/Particles/Modules/RotationModule.h"
#include "Runtime/Particles/Modules/SubModule.h"
#include "Runtime/Particles/Modules/VelocityModule.h"

#include <algorithm>
#include <cmath>

ParticleSystem::ParticleSystem(MemoryLabel label, ObjectCreationMode mode)
    : Orvix::Component(label, mode)
    , m_Main(std::make_unique<ParticleSystemMainState>())
    , m_State(std::make_unique<ParticleSystemState>())
{
}

ParticleSystem::~ParticleSystem()
{
    // The list must never keep a pointer to a destroyed system.
    RemoveFromActiveList();
}

void ParticleSystem::AddToActiveList()
{
    ParticleSystemManager* manager = GetParticleSystemManager();
    if (m_ActiveIndex >= 0 || manager == nullptr)
        return;
    m_ActiveIndex = static_cast<std::int32_t>(manager->activeSystems.size());
    manager->activeSystems.push_back(this);
    const std::uint64_t maxParticles = static_cast<std::uint64_t>(std::max(m_Modules.initial.maxNumParticles, 0));
    const std::uint64_t estimate = std::min<std::uint64_t>(EstimateMaxParticles(), 50000);
    m_Particles.Reserve(static_cast<std::size_t>(std::min(maxParticles, estimate)));
}

void ParticleSystem::RemoveFromActiveList()
{
    if (m_ActiveIndex < 0)
        return;
    ParticleSystemManager* manager = GetParticleSystemManager();
    const std::int32_t index = m_ActiveIndex;
    m_ActiveIndex = -1;
    if (manager == nullptr)
        return;
    dynamic_array<ParticleSystem*>& list = manager->activeSystems;
    ParticleSystem* last = list.back();
    list[static_cast<std::size_t>(index)] = last;
    if (last != this)
        last->m_ActiveIndex = index;
    list.pop_back();
}

void ParticleSystem::Stop()
{
    m_State->needRestart = true;
    m_State->stopEmitting = true;
}

void ParticleSystem::Pause()
{
    m_State->playing = false;
    m_State->needRestart = false;
    RemoveFromActiveList();
}

bool ParticleSystem::IsAlive() const
{
    return m_State->playing || !m_State->needRestart || m_Particles.GetCount() > 0;
}

std::uint64_t ParticleSystem::EstimateMaxParticles() const
{
    float lifetimeLow = 0.0f, lifetimeHigh = 0.0f;
    m_Modules.initial.startLifetime.GetRange(lifetimeLow, lifetimeHigh);
    float rateLow = 0.0f, rateHigh = 0.0f;
    m_Modules.emission.rate.GetRange(rateLow, rateHigh);
    const float continuous = std::max(lifetimeHigh * rateHigh, 0.0f);

    const EmissionModule& emission = m_Modules.emission;
    const int bursts = std::min<int>(emission.m_BurstCount, EmissionModule::kMaxBursts);
    std::uint64_t largestRun = 0;
    for (int i = 0; i < bursts; ++i)
    {
        std::uint64_t run = emission.cnt[i];
        for (int j = i + 1; j < bursts && emission.time[j] <= emission.time[i] + lifetimeHigh; ++j)
            run += emission.cnt[j];
        largestRun = std::max(largestRun, run);
    }
    return static_cast<std::uint64_t>(continuous) + largestRun;
}

bool ParticleSystem::SupportsProceduralMode() const
{
    const ParticleSystemModules& m = m_Modules;
    if (!m_Main->moveWithTransform)
        return false;
    const std::int16_t lifetimeState = m.initial.startLifetime.minMaxState;
    if (lifetimeState != kMinMaxCurveScalar && lifetimeState != kMinMaxCurveCurve)
        return false;
    if (m.emission.m_Type == kParticleEmissionDistance)
        return false;
    if (m.externalForces->enabled || m.clampVelocity->enabled || m.rotationBySpeed->enabled ||
        m.collision->enabled || m.sub->enabled)
        return false;
    if (m.rotation->enabled && !m.rotation->curve.HasPolynomialCurveForm())
        return false;
    if (m.velocity->enabled && !(m.velocity->x.HasPolynomialCurveForm() && m.velocity->y.HasPolynomialCurveForm() &&
                                 m.velocity->z.HasPolynomialCurveForm()))
        return false;
    if (m.force->enabled && (m.force->randomizePerFrame || !(m.force->x.HasPolynomialCurveForm() &&
                                                               m.force->y.HasPolynomialCurveForm() &&
                                                               m.force->z.HasPolynomialCurveForm())))
        return false;
    return true;
}

bool ParticleSystem::ComputePrewarmStart(float& simulated, float x, float a)
{
    const float duration = m_Main->lengthInSec;
    float lifetimeLow = 0.0f, lifetime = 0.0f;
    m_Modules.initial.startLifetime.GetRange(lifetimeLow, lifetime);
    if (!m_Main->looping && lifetime + duration < x)
        return false;

    const float chains = m_Modules.sub->enabled ? GetMaxSubEmitterLifetime(*this, lifetime) : 0.0f;
    const float longest = std::max(lifetime, chains);
    const float e = std::fmod(x, a);
    float f = x - longest - e;
    simulated = e + longest;
    if (!m_Main->prewarm)
    {
        f = std::max(f, 0.0f);
        simulated = std::min(e + longest, x);
    }
    float g = f;
    while (g < 0.0f)
        g += duration;
    m_State->time = std::fmod(g, duration);

    const float l = std::fabs(f) + g;
    if (!(a + l > l) || !(a + g > g))
    {
        ReportLogMessage("Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is "
                         "likely a too large value.",
                         0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
        return false;
    }

    // Run the emission over the skipped lead-in so the carry matches a system
    // that had been emitting all along.
    EmissionAccumulator scratch;
    if (!(g + 1e-4f >= l))
    {
        do
        {
            if (m_Modules.emission.enabled)
            {
                std::uint64_t count = 0, rateCount = 0;
                EmissionModule::CountParticlesToEmit(scratch, count, rateCount, m_Modules.emission,
                                                     Vector3f(0.0f, 0.0f, 0.0f), std::fmod(g, duration),
                                                     std::fmod(g + a, duration), a, duration);
            }
            g += a;
        } while (g + 1e-4f < l);
    }
    const float m = scratch.carry;
    m_State->emission.carry = (f >= 0.0f ? m : 1.0f - m) + 1e-4f;
    return true;
}

std::uint64_t ParticleSystem::EstimateRequestCount(bool fixedStep, float fixedDeltaTime, float dt)
{
    const float s = GetStepDeltaTime(fixedStep, fixedDeltaTime, dt);
    std::uint64_t g = m_Particles.GetCount();
    if (s > dt)
        return g + 5;
    if (!(s > 0.0f))
        return g + 5;

    const float duration = m_Main->lengthInSec;
    EmissionAccumulator scratch;
    std::uint64_t h = 0;
    float t0 = m_State->time;
    float remaining = dt;
    do
    {
        remaining -= s;
        float t1, stepLength;
        if (m_Main->looping)
        {
            t1 = std::fmod(t0 + s, duration);
            stepLength = s;
        }
        else
        {
            t1 = std::min(duration, t0 + s);
            stepLength = t1 - t0;
        }
        if (m_Modules.emission.enabled)
        {
            std::uint64_t count = 0, rateCount = 0;
            EmissionModule::CountParticlesToEmit(scratch, count, rateCount, m_Modules.emission,
                                                 m_State->emitterVelocity, t0, t1, stepLength, duration);
            g += count;
        }
        h += g;
        t0 = t1;
    } while (remaining >= s);
    h += 5;
    return h + g;
}

template <class TransferFunction> void ParticleSystem::TransferFields(TransferFunction& transfer)
{
    TransferParticleSystemSettings(transfer, *m_Main, m_Modules);
    if constexpr (TransferFunction::IsReading())
    {
        m_State->supportsProcedural = SupportsProceduralMode();
        m_State->proceduralInvalid = true;
    }
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(ParticleSystem, Orvix::Component)
