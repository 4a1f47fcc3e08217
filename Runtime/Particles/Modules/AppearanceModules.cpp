// The per-particle work of the colour, size and rotation modules, over the
// particle's age and by its speed.
#include "Runtime/Particles/Modules/ColorBySpeedModule.h"
#include "Runtime/Particles/Modules/ColorModule.h"
#include "Runtime/Particles/Modules/ParticleModuleMath.h"
#include "Runtime/Particles/Modules/RotationBySpeedModule.h"
#include "Runtime/Particles/Modules/RotationModule.h"
#include "Runtime/Particles/Modules/SizeBySpeedModule.h"
#include "Runtime/Particles/Modules/SizeModule.h"
#include "Runtime/Particles/ParticleSystemParticles.h"

namespace
{
// max(v, 0); an undefined value gives 0.
inline float NonNegativeSizeFactor(float v)
{
    // A NaN fails the comparison and so takes the 0 branch.
    return v > 0.0f ? v : 0.0f;
}
} // namespace

void SizeModule::Update(const ParticleSystemParticles& particles, float* sizes, std::size_t first, std::size_t end)
{
    // A constant needs neither the age nor a random draw, so one factor serves the whole range.
    if (curve.minMaxState == kMinMaxCurveScalar)
    {
        const float factor = NonNegativeSizeFactor(curve.scalar);
        for (std::size_t i = first; i < end; ++i)
            sizes[i] *= factor;
        return;
    }
    for (std::size_t i = first; i < end; ++i)
    {
        // The draw depends only on the particle's seed and this module's offset, so it comes out
        // the same every step and the particle keeps its place between the two bounds.
        const float r = RandomFromSeed(particles.randomSeed[i] + kSizeRandomOffset);
        // agePercent runs to 100, so an age of 25 is looked up at 0.25. The product goes into the
        // size already there, so a second call over the same range would scale it twice.
        sizes[i] *= NonNegativeSizeFactor(EvaluateModuleCurve(curve, particles.agePercent[i] * 0.01f, r));
    }
}

void SizeBySpeedModule::Update(const ParticleSystemParticles& particles, float* sizes, std::size_t first,
                               std::size_t end)
{
    float scale, offset;
    // The ends of the range must differ, because scale is 1 / (y - x). A range of 2 to 6 gives
    // scale 0.25 and offset -0.5, so a speed of 3 maps to 0.25.
    ComputeSpeedScaleOffset(range.x, range.y, scale, offset);
    for (std::size_t i = first; i < end; ++i)
    {
        const float p = SpeedParameter(particles.velocity[i] + particles.animatedVelocity[i], scale, offset);
        const float r = RandomFromSeed(particles.randomSeed[i] + kSizeBySpeedRandomOffset);
        sizes[i] *= NonNegativeSizeFactor(EvaluateModuleCurve(curve, p, r));
    }
}

void ColorModule::Update(const ParticleSystemParticles& particles, ColorRGBA32* colors, std::size_t first,
                         std::size_t end) const
{
    // Built once per call, which leaves a draw, a sample and a multiply for each particle.
    const ModuleGradientSampler sampler(gradient);
    for (std::size_t i = first; i < end; ++i)
    {
        const std::uint32_t f = ByteFactorFromSeed(particles.randomSeed[i], kColorRandomOffset);
        const std::uint32_t g = sampler.Sample(particles.agePercent[i] * 0.01f, f);
        colors[i] = ColorRGBA32::FromWord(MultiplyPackedColors(colors[i].GetWord(), g));
    }
}

void ColorBySpeedModule::Update(const ParticleSystemParticles& particles, ColorRGBA32* colors, std::size_t first,
                                std::size_t end) const
{
    float scale, offset;
    ComputeSpeedScaleOffset(range.x, range.y, scale, offset);
    const ModuleGradientSampler sampler(gradient);
    for (std::size_t i = first; i < end; ++i)
    {
        // The speed is that of the stored and animated velocity together, the motion the particle
        // really makes.
        const float p = SpeedParameter(particles.velocity[i] + particles.animatedVelocity[i], scale, offset);
        const std::uint32_t f = ByteFactorFromSeed(particles.randomSeed[i], kColorBySpeedRandomOffset);
        colors[i] = ColorRGBA32::FromWord(MultiplyPackedColors(colors[i].GetWord(), sampler.Sample(p, f)));
    }
}

void RotationModule::Update(const ParticleSystemMainState&, const ParticleSystemState&,
                            ParticleSystemParticles& particles, std::size_t first, std::size_t end)
{
    // The flag has to be tested before the angularVelocity array is touched.
    if (!particles.usesAngularVelocity)
        return;
    float* __restrict angular = particles.angularVelocity.data();
    if (curve.minMaxState == kMinMaxCurveScalar)
    {
        const float v = curve.scalar;
        // Adds instead of assigning, so this module and the one by speed sum up whichever runs
        // first.
        for (std::size_t i = first; i < end; ++i)
            angular[i] += v;
        return;
    }
    for (std::size_t i = first; i < end; ++i)
    {
        const float r = RandomFromSeed(particles.randomSeed[i] + kRotationRandomOffset);
        angular[i] += EvaluateModuleCurve(curve, particles.agePercent[i] * 0.01f, r);
    }
}

// Finds the turn up to the current age in one go instead of step by step. The integral runs over
// normalised age, so it is multiplied by the lifetime to become an angle: a constant 90 at half of
// a 4 second life gives 45 * 4 = 180. The result goes straight into rotation, not angularVelocity.
void RotationModule::FastForward(const ParticleSystemState&, ParticleSystemParticles& particles) const
{
    IntegratedModuleCurve integral;
    integral.Prepare(curve, curve.polynomialValid, false);
    for (std::size_t i = 0; i < particles.GetCount(); ++i)
    {
        // Must use the same offset as Update, or a particle would follow a different curve here
        // than when stepped.
        const float r = RandomFromSeed(particles.randomSeed[i] + kRotationRandomOffset);
        const float lifetime = 1.0f / particles.invStartLifetime[i];
        particles.rotation[i] += lifetime * integral.Evaluate(particles.agePercent[i] * 0.01f, r);
    }
}

void RotationBySpeedModule::Update(const ParticleSystemMainState&, const ParticleSystemState&,
                                   ParticleSystemParticles& particles, std::size_t first, std::size_t end)
{
    if (!particles.usesAngularVelocity)
        return;
    float scale, offset;
    ComputeSpeedScaleOffset(range.x, range.y, scale, offset);
    for (std::size_t i = first; i < end; ++i)
    {
        const float p = SpeedParameter(particles.velocity[i] + particles.animatedVelocity[i], scale, offset);
        const float r = RandomFromSeed(particles.randomSeed[i] + kRotationBySpeedRandomOffset);
        particles.angularVelocity[i] += EvaluateModuleCurve(curve, p, r);
    }
}
