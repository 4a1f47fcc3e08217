#include "Runtime/Particles/System/ParticleSystem.h"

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

ParticleSystem::ParticleSystem(MemoryLabel label, ObjectCreationMode mode)
    : Orvix::Component(label, mode)
    , m_Main(std::make_unique<ParticleSystemMainState>())
    , m_State(std::make_unique<ParticleSystemState>())
{
}

ParticleSystem::~ParticleSystem() = default;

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
