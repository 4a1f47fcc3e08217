/*
 * Limits particle velocity step by step, either by its length or axis by axis. Each step adds the
 * animated velocity to the stored one, pulls the sum towards the limit and takes the animated part
 * off again. Validate keeps the curve scalars from being negative and dampen within 0 to 1, which
 * the damping formula counts on.
 */
#include "Runtime/Particles/Modules/ClampVelocityModule.h"

#include "Runtime/Particles/Modules/ParticleModuleMath.h"
#include "Runtime/Particles/ParticleSettingLimits.h"
#include "Runtime/Particles/ParticleSystemParticles.h"

#include <cmath>

void ClampVelocityModule::Validate()
{
    dampen = ClampParticleSetting(dampen, 0.0f, 1.0f);
    for (MinMaxCurve* limit : {&x, &y, &z, &magnitude})
    {
        // The scalar is part of the polynomial forms, so it has to be raised before they are
        // rebuilt.
        limit->scalar = RaiseParticleSetting(limit->scalar, 0.0f);
        limit->BuildPolynomials();
    }
}

namespace
{
// A value pulled towards the limit by the damping e; the sign is kept.
inline float LimitParticleValue(float a, float m, float e)
{
    const float magnitude = std::fabs(a);
    // Values within the limit pass unchanged. With a = -10, m = 4 and e = 0.5 the size becomes 2 +
    // 5 = 7, returned as -7.
    const float limited = magnitude > m ? e * m + (1.0f - e) * magnitude : magnitude;
    return a < 0.0f ? -limited : limited;
}
} // namespace

void ClampVelocityModule::Update(const ParticleSystemMainState& main, const ParticleSystemState& state,
                                 ParticleSystemParticles& particles, std::size_t first, std::size_t end, float dt)
{
    // Frame-rate independent: dampen is the share removed per 1/30 s.
    const float e = 1.0f - std::pow(1.0f - dampen, 30.0f * dt);
    Vector3f* __restrict velocity = particles.velocity.data();
    const Vector3f* __restrict animated = particles.animatedVelocity.data();
    const float* __restrict age = particles.agePercent.data();
    const std::uint32_t* __restrict seeds = particles.randomSeed.data();
    if (!separateAxis)
    {
        for (std::size_t i = first; i < end; ++i)
        {
            const Vector3f v = velocity[i] + animated[i];
            const float s = Magnitude(v);
            // A particle almost at rest gets a zero direction, which avoids dividing by zero and
            // leaves it a total velocity of zero.
            const Vector3f n = s > 1e-5f ? v / s : Vector3f(0.0f, 0.0f, 0.0f);
            const float r = magnitude.minMaxState == kMinMaxCurveScalar
                                ? 0.0f
                                : RandomFromSeed(seeds[i] + kClampVelocityRandomOffset);
            const float m = EvaluateModuleCurve(magnitude, age[i] * 0.01f, r);
            // The stored part may end up opposing the animated one: animated 10, stored 0, limit 4
            // and e = 1 leave -6 stored.
            velocity[i] = n * LimitParticleValue(s, m, e) - animated[i];
        }
        return;
    }
    // M carries module vectors into the simulation; its inverse S carries the
    // velocity into the module's axes and M brings it back.
    Matrix4x4f m;
    // The inverse is filled only when this is true, so every use of either matrix stays behind the
    // same test.
    const bool transform = GetModuleToSimulation(main, state, inWorldSpace, m);
    Matrix4x4f s;
    if (transform)
        InvertMatrix3x4(m, s);
    for (std::size_t i = first; i < end; ++i)
    {
        const float t = age[i] * 0.01f;
        const ParticleFactors3 r = DrawParticleFactors3(seeds[i], kClampVelocityRandomOffset);
        Vector3f u = velocity[i] + animated[i];
        if (transform)
            u = s.MultiplyVector3(u);
        u.x = LimitParticleValue(u.x, EvaluateModuleCurve(x, t, r.x), e);
        u.y = LimitParticleValue(u.y, EvaluateModuleCurve(y, t, r.y), e);
        u.z = LimitParticleValue(u.z, EvaluateModuleCurve(z, t, r.z), e);
        if (transform)
            u = m.MultiplyVector3(u);
        velocity[i] = u - animated[i];
    }
}
