/*
 * Applies a per-axis acceleration curve to particles, either step by step or in one jump. Update
 * adds force times dt to the stored velocities, while FastForward uses the curves' integrals to
 * add the velocity and displacement gathered up to each particle's current age. Both draw their
 * factors from the particle's seed with the same offset, so a particle keeps its place between the
 * curve bounds whichever path runs, unless randomizePerFrame is set.
 */
#include "Runtime/Particles/Modules/ForceModule.h"

#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Particles/Modules/ParticleModuleMath.h"
#include "Runtime/Particles/ParticleSystemParticles.h"

void ForceModule::Update(const ParticleSystemMainState& main, const ParticleSystemState& state,
                         ParticleSystemParticles& particles, std::size_t first, std::size_t end, float dt)
{
    Matrix4x4f m;
    const bool transform = GetModuleToSimulation(main, state, inWorldSpace, m);
    Vector3f* __restrict velocity = particles.velocity.data();
    const float* __restrict age = particles.agePercent.data();
    const std::uint32_t* __restrict seeds = particles.randomSeed.data();
    const bool constant = x.minMaxState == kMinMaxCurveScalar && y.minMaxState == kMinMaxCurveScalar &&
                          z.minMaxState == kMinMaxCurveScalar;
    // With plain scalars the force is the same for every particle, so it is rotated and scaled by
    // dt once. randomizePerFrame takes the general loop even then, which keeps its generator
    // advancing.
    if (constant && !randomizePerFrame)
    {
        Vector3f f(x.scalar, y.scalar, z.scalar);
        if (transform)
            f = m.MultiplyVector3(f);
        const Vector3f step = f * dt;
        for (std::size_t i = first; i < end; ++i)
        {
            velocity[i].x += step.x;
            velocity[i].y += step.y;
            velocity[i].z += step.z;
        }
        return;
    }
    for (std::size_t i = first; i < end; ++i)
    {
        // Ages are stored as percent, while the curves take 0 to 1.
        const float t = age[i] * 0.01f;
        ParticleFactors3 r;
        if (randomizePerFrame)
        {
            // Drawn whatever the axes' states, so the sequence depends only
            // on how many particles were processed.
            r.x = random.GetFloat();
            r.y = random.GetFloat();
            r.z = random.GetFloat();
        }
        else
        {
            // The seed does not change over a particle's life, so each step gets the same factors
            // again.
            r = DrawParticleFactors3(seeds[i], kForceRandomOffset);
        }
        Vector3f f(EvaluateModuleCurve(x, t, r.x), EvaluateModuleCurve(y, t, r.y), EvaluateModuleCurve(z, t, r.z));
        if (transform)
            f = m.MultiplyVector3(f);
        velocity[i] += f * dt;
    }
}

void ForceModule::FastForward(const ParticleSystemMainState& main, const ParticleSystemState& state,
                              ParticleSystemParticles& particles) const
{
    Matrix4x4f m;
    const bool transform = GetModuleToSimulation(main, state, inWorldSpace, m);
    // One axis without a valid polynomial switches all three to the other form.
    const bool polynomial = x.polynomialValid && y.polynomialValid && z.polynomialValid;
    IntegratedModuleCurve vx, vy, vz, px, py, pz;
    // The v set integrates the curve once, for velocity; the p set integrates it twice, for
    // position.
    vx.Prepare(x, polynomial, false);
    vy.Prepare(y, polynomial, false);
    vz.Prepare(z, polynomial, false);
    px.Prepare(x, polynomial, true);
    py.Prepare(y, polynomial, true);
    pz.Prepare(z, polynomial, true);
    for (std::size_t i = 0; i < particles.GetCount(); ++i)
    {
        const float t = particles.agePercent[i] * 0.01f;
        const float lifetime = 1.0f / particles.invStartLifetime[i];
        const ParticleFactors3 r = DrawParticleFactors3(particles.randomSeed[i], kForceRandomOffset);
        Vector3f dv(vx.Evaluate(t, r.x), vy.Evaluate(t, r.y), vz.Evaluate(t, r.z));
        Vector3f dp(px.Evaluate(t, r.x), py.Evaluate(t, r.y), pz.Evaluate(t, r.z));
        // The integrals run over normalised age, so each integration owes one factor of lifetime.
        // A constant force of 2 at half of a 4 second life gives 2 * 0.5 * 4 = 4 for velocity and
        // 2 * 0.125 * 16 = 4 for position, as 2 seconds of that acceleration would.
        dv *= lifetime;
        dp *= lifetime * lifetime;
        if (transform)
        {
            dv = m.MultiplyVector3(dv);
            dp = m.MultiplyVector3(dp);
        }
        particles.velocity[i] += dv;
        // Adds the force's own displacement only; the distance covered by the velocity held before
        // is not included.
        particles.position[i] += dp;
    }
}

void ForceModule::GetBounds(MinMaxBox& box, const Matrix4x4f& localToWorld, float longestLifetime) const
{
    const MinMaxCurve* const axes[3] = {&x, &y, &z};
    // Displacement is the second integral over normalised age, so it scales with the lifetime
    // squared: 3 seconds give a factor of 9.
    GetModuleDisplacementBounds(box, axes, true, inWorldSpace, localToWorld, longestLifetime * longestLifetime);
}
