/*
 * Turns three velocity curves into motion: Update adds the velocity at a particle's current age,
 * FastForward also adds the distance covered since birth in one go, and GetBounds gives the box
 * such distances can fill. Update and FastForward draw a particle's factors from the same seed and
 * offset, so both follow the same curves for it. Both evaluate in the module's own axes first and
 * convert the result for the simulation afterwards.
 */
#include "Runtime/Particles/Modules/VelocityModule.h"

#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Base/Math/Geometry/BoxTransforms.h"
#include "Runtime/Particles/Modules/ParticleModuleMath.h"
#include "Runtime/Particles/ParticleSystemParticles.h"

void VelocityModule::Update(const ParticleSystemMainState& main, const ParticleSystemState& state,
                            ParticleSystemParticles& particles, std::size_t first, std::size_t end)
{
    Matrix4x4f m;
    // m is used only when this returns true; otherwise the curve values are added as they are.
    const bool transform = GetModuleToSimulation(main, state, inWorldSpace, m);
    Vector3f* __restrict animated = particles.animatedVelocity.data();
    const float* __restrict age = particles.agePercent.data();
    const std::uint32_t* __restrict seeds = particles.randomSeed.data();
    if (x.minMaxState == kMinMaxCurveScalar && y.minMaxState == kMinMaxCurveScalar &&
        z.minMaxState == kMinMaxCurveScalar)
    {
        // No curve and no factor: one vector for every particle.
        Vector3f v(x.scalar, y.scalar, z.scalar);
        if (transform)
            v = m.MultiplyVector3(v);
        for (std::size_t i = first; i < end; ++i)
        {
            animated[i].x += v.x;
            animated[i].y += v.y;
            animated[i].z += v.z;
        }
        return;
    }
    for (std::size_t i = first; i < end; ++i)
    {
        // agePercent counts to 100 and the curves to 1: an age of 25 is evaluated at 0.25.
        const float t = age[i] * 0.01f;
        const ParticleFactors3 r = DrawParticleFactors3(seeds[i], kVelocityRandomOffset);
        Vector3f v(EvaluateModuleCurve(x, t, r.x), EvaluateModuleCurve(y, t, r.y), EvaluateModuleCurve(z, t, r.z));
        if (transform)
            v = m.MultiplyVector3(v);
        animated[i] += v;
    }
}

void VelocityModule::FastForward(const ParticleSystemMainState& main, const ParticleSystemState& state,
                                 ParticleSystemParticles& particles) const
{
    Matrix4x4f m;
    const bool transform = GetModuleToSimulation(main, state, inWorldSpace, m);
    // One flag for all three axes: a single curve without a valid polynomial takes the other two
    // off that form as well.
    const bool polynomial = x.polynomialValid && y.polynomialValid && z.polynomialValid;
    IntegratedModuleCurve ix, iy, iz;
    ix.Prepare(x, polynomial, false);
    iy.Prepare(y, polynomial, false);
    iz.Prepare(z, polynomial, false);
    // The current velocity evaluates copies: the keyed curves refill caches.
    MinMaxCurve cx = x, cy = y, cz = z;
    for (std::size_t i = 0; i < particles.GetCount(); ++i)
    {
        const float t = particles.agePercent[i] * 0.01f;
        const float lifetime = 1.0f / particles.invStartLifetime[i];
        const ParticleFactors3 r = DrawParticleFactors3(particles.randomSeed[i], kVelocityRandomOffset);
        Vector3f d(ix.Evaluate(t, r.x), iy.Evaluate(t, r.y), iz.Evaluate(t, r.z));
        // The integral runs over the normalised age, so the lifetime turns it into a distance: a
        // constant 2 units per second integrates to 1 at t = 0.5, and a lifetime of 4 seconds
        // makes that 4 units, as 2 seconds at that speed would.
        d *= lifetime;
        Vector3f v(EvaluateModuleCurve(cx, t, r.x), EvaluateModuleCurve(cy, t, r.y), EvaluateModuleCurve(cz, t, r.z));
        if (transform)
        {
            d = m.MultiplyVector3(d);
            v = m.MultiplyVector3(v);
        }
        particles.position[i] += d;
        particles.animatedVelocity[i] += v;
    }
}

// The box comes out in the system's local space whichever axes the curves use. scale must bring
// the time factor, since the ranges are integrated over the normalised age: a high of 2 with a
// scale of 5 reaches 10.
void GetModuleDisplacementBounds(MinMaxBox& box, const MinMaxCurve* const axes[3], bool twice, bool inWorldSpace,
                                 const Matrix4x4f& localToWorld, float scale)
{
    float low[3], high[3];
    for (int k = 0; k < 3; ++k)
    {
        if (twice)
            axes[k]->GetDoubleIntegratedRange(low[k], high[k]);
        else
            axes[k]->GetIntegratedRange(low[k], high[k]);
    }
    box = MinMaxBox(Vector3f(low[0], low[1], low[2]) * scale, Vector3f(high[0], high[1], high[2]) * scale);
    if (!inWorldSpace)
        return;
    Matrix4x4f toLocal;
    InvertMatrix3x4(localToWorld, toLocal);
    // A displacement has no origin, so the translation is dropped: for an unrotated, unscaled
    // system at x = 10 it would shift the whole box by -10.
    toLocal[12] = toLocal[13] = toLocal[14] = 0.0f;
    box = TransformAABBSlow(box, toLocal);
}

void VelocityModule::GetBounds(MinMaxBox& box, const Matrix4x4f& localToWorld, float longestLifetime) const
{
    const MinMaxCurve* const axes[3] = {&x, &y, &z};
    GetModuleDisplacementBounds(box, axes, false, inWorldSpace, localToWorld, longestLifetime);
}
