// Colour, size and rotation over the age and by the speed: the factors,
// the parameters and the 8-bit colour arithmetic.
#include "Runtime/Particles/Modules/ColorBySpeedModule.h"
#include "Runtime/Particles/Modules/ColorModule.h"
#include "Runtime/Particles/Modules/ParticleModuleMath.h"
#include "Runtime/Particles/Modules/RotationBySpeedModule.h"
#include "Runtime/Particles/Modules/RotationModule.h"
#include "Runtime/Particles/Modules/SizeBySpeedModule.h"
#include "Runtime/Particles/Modules/SizeModule.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "tests/Runtime/Particles/ParticleCurveTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Builds particles at rest, at age 0 and with a life of one second, so each test sets only the
// inputs it is about. Angular velocity is not enabled here, which the rotation test relies on.
ParticleSystemParticles LookParticles(std::size_t count)
{
    ParticleSystemParticles particles;
    particles.Resize(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        particles.velocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
        particles.animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
        particles.agePercent[i] = 0.0f;
        // Gives each particle a different seed (5, 36, 67, ...), so modules that draw from the
        // seed get varied values that are still the same on every run.
        particles.randomSeed[i] = 31u * std::uint32_t(i) + 5u;
        particles.size[i] = 2.0f;
        particles.color[i] = ColorRGBA32(200, 100, 50, 255);
        particles.rotation[i] = 0.0f;
        particles.invStartLifetime[i] = 1.0f;
    }
    return particles;
}

// Makes a straight line: both slopes equal the rise over the unit interval, so the cubic between
// the keys has no bend. From 1 to 3 the slope is 2 and the value at 0.5 is 2. The forms are built
// last because they derive from the state, scalar and keys set above.
void SetLinearCurve(MinMaxCurve& curve, float from, float to)
{
    curve.minMaxState = kMinMaxCurveCurve;
    curve.scalar = 1.0f;
    SetKeys(curve.maxCurve, {Key(0.0f, from, to - from, to - from), Key(1.0f, to, to - from, to - from)});
    curve.BuildPolynomials();
}
} // namespace

TEST(SizeModule, ScalesOnlyTheRenderCopyAndNeverBelowZero)
{
    SizeModule size;
    // A default curve is in the constant state, so the scalar alone is the factor: 2 x -1 = -2,
    // which is held at 0.
    size.curve.scalar = -1.0f;
    ParticleSystemParticles particles = LookParticles(3);
    std::vector<float> sizes(3, 2.0f);
    size.Update(particles, sizes.data(), 0, 3);
    EXPECT_EQ(std::vector<float>(3, 0.0f), sizes);
    // The module writes to the array passed in; the particle's own size stays at 2.
    EXPECT_EQ(2.0f, particles.size[0]);

    // Over the age: a line from 1 to 3 gives 2 at half the life.
    SetLinearCurve(size.curve, 1.0f, 3.0f);
    // Ages are percentages from 0 to 100, so 50 evaluates the curve at 0.5.
    particles.agePercent[1] = 50.0f;
    sizes.assign(3, 1.0f);
    // The end index is exclusive and the array is indexed by particle, not from the start of the
    // range: only entry 1 changes.
    size.Update(particles, sizes.data(), 1, 2);
    EXPECT_EQ(1.0f, sizes[0]);
    EXPECT_NEAR(2.0f, sizes[1], 1e-5f);
}

TEST(SizeBySpeedModule, SpeedMapsOntoTheRangeClamped)
{
    SizeBySpeedModule size;
    // Speeds 2 to 4 map onto 0 to 1 as p = (speed - 2) / 2. The speed is the length of velocity
    // plus animated velocity, so 2 + 1 = 3 gives 0.5 and a factor of 2. The clamp matters because
    // the curve itself does not clamp its argument: speeds 0 and 9 would otherwise be evaluated
    // outside the keys.
    size.range = Vector2f(2.0f, 4.0f);
    SetLinearCurve(size.curve, 1.0f, 3.0f);
    ParticleSystemParticles particles = LookParticles(3);
    particles.velocity[0] = Vector3f(1.0f, 0.0f, 0.0f);      // below: p = 0
    particles.velocity[1] = Vector3f(0.0f, 2.0f, 0.0f);      // total 3: p = 0.5
    particles.animatedVelocity[1] = Vector3f(0.0f, 1.0f, 0.0f);
    particles.velocity[2] = Vector3f(0.0f, 0.0f, -9.0f);     // above: p = 1
    std::vector<float> sizes(3, 1.0f);
    size.Update(particles, sizes.data(), 0, 3);
    EXPECT_NEAR(1.0f, sizes[0], 1e-5f);
    EXPECT_NEAR(2.0f, sizes[1], 1e-5f);
    EXPECT_NEAR(3.0f, sizes[2], 1e-5f);
}

TEST(ColorModule, MultipliesEachChannelByTheGradientPlusOne)
{
    struct Case
    {
        const char* name;
        ColorRGBA32 constant;
        ColorRGBA32 expected;
    };
    // A channel becomes c x (g + 1) / 256, rounded down. The plus one lets 255 act as exactly 1:
    // 200 x 256 / 256 = 200. Grey 127 gives 200 x 128 / 256 = 100, and black gives 200 x 1 / 256,
    // which rounds to 0.
    const Case cases[] = {
        {"white keeps", ColorRGBA32(255, 255, 255, 255), ColorRGBA32(200, 100, 50, 255)},
        {"black zeroes", ColorRGBA32(0, 0, 0, 0), ColorRGBA32(0, 0, 0, 0)},
        {"grey halves", ColorRGBA32(127, 127, 127, 255), ColorRGBA32(100, 50, 25, 255)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ColorModule color;
        color.gradient.maxColor = c.constant;
        ParticleSystemParticles particles = LookParticles(2);
        std::vector<ColorRGBA32> colors(2, ColorRGBA32(200, 100, 50, 255));
        color.Update(particles, colors.data(), 0, 2);
        EXPECT_EQ(c.expected, colors[1]);
        // The stored start colour must survive, since the module tints only the copy made for
        // rendering.
        EXPECT_EQ(ColorRGBA32(200, 100, 50, 255), particles.color[1]);
    }
}

TEST(ColorModule, TwoColoursMixByTheSeededByteNeverReachingTheUpper)
{
    ColorModule color;
    color.gradient.minMaxState = kMinMaxGradientTwoColors;
    color.gradient.minColor = ColorRGBA32(0, 0, 0, 0);
    color.gradient.maxColor = ColorRGBA32(255, 255, 255, 255);
    const std::size_t n = 256;
    ParticleSystemParticles particles = LookParticles(n);
    // White input lets the mix show through unchanged: 255 x (c + 1) / 256 rounds down to c for
    // each byte c.
    std::vector<ColorRGBA32> colors(n, ColorRGBA32(255, 255, 255, 255));
    color.Update(particles, colors.data(), 0, n);
    for (std::size_t i = 0; i < n; ++i)
    {
        // Repeats the module's own draw: the seed is shifted by a constant, hashed, and bits 15 to
        // 22 are taken as the byte. Changing the constant or the shift in the module changes every
        // particle's colour and fails here.
        const std::uint32_t f = (RandomWordFromSeed(particles.randomSeed[i] + 0x591BC05Cu) >> 15) & 0xFFu;
        // Each channel of the mix is 255 f / 256 rounded down; white keeps it.
        const std::uint8_t c = static_cast<std::uint8_t>((255u * f) >> 8);
        EXPECT_EQ(ColorRGBA32(c, c, c, c), colors[i]);
        // The largest f is 255, and 255 x 255 / 256 rounds down to 254.
        EXPECT_LE(colors[i].r, 254);
    }
    // f = 0 gives exactly the lower colour.
    EXPECT_EQ(0x11223344u, MixPackedColors(0x11223344u, 0xFFFFFFFFu, 0));
}

TEST(ColorModule, GradientTakesItsEndKeysAtAgesZeroAndHundred)
{
    ColorModule color;
    color.gradient.minMaxState = kMinMaxGradientGradient;
    Gradient& g = color.gradient.maxGradient;
    g.m_Keys[0] = ColorRGBA32(255, 0, 0, 255);
    g.m_Keys[1] = ColorRGBA32(0, 0, 255, 255);
    // Key times are 16-bit fractions of 65535. With the keys set in from both ends, ages 0 and 100
    // fall outside them and must hold the nearest key instead of extrapolating.
    g.m_ColorTimes[0] = 6553;  // 0.1
    g.m_ColorTimes[1] = 58982; // 0.9
    ParticleSystemParticles particles = LookParticles(3);
    particles.agePercent[1] = 100.0f;
    particles.agePercent[2] = 50.0f;
    std::vector<ColorRGBA32> colors(3, ColorRGBA32(255, 255, 255, 255));
    color.Update(particles, colors.data(), 0, 3);
    EXPECT_EQ(ColorRGBA32(255, 0, 0, 255), colors[0]);
    EXPECT_EQ(ColorRGBA32(0, 0, 255, 255), colors[1]);
    // Age 50 lies midway between the keys, where red and blue are both about 127.5; the tolerance
    // of 1 allows for either rounding.
    EXPECT_NEAR(128, colors[2].r, 1);
    EXPECT_NEAR(128, colors[2].b, 1);
}

TEST(ColorBySpeedModule, SpeedPicksTheGradientColour)
{
    ColorBySpeedModule color;
    color.gradient.minMaxState = kMinMaxGradientGradient;
    // Only the first key is set; the second stays at its default white, which is the colour
    // expected for the fast particle.
    color.gradient.maxGradient.m_Keys[0] = ColorRGBA32(0, 0, 0, 255);
    // Speed 0 is below the range and takes the first key, speed 5 is above it and takes the last.
    color.range = Vector2f(1.0f, 2.0f);
    ParticleSystemParticles particles = LookParticles(2);
    particles.velocity[1] = Vector3f(5.0f, 0.0f, 0.0f);
    std::vector<ColorRGBA32> colors(2, ColorRGBA32(255, 255, 255, 255));
    color.Update(particles, colors.data(), 0, 2);
    EXPECT_EQ(ColorRGBA32(0, 0, 0, 255), colors[0]);
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), colors[1]);
}

TEST(CompactGradient, MatchesTheDirectEvaluationAcrossItsKeys)
{
    Gradient g;
    g.m_NumColorKeys = 3;
    g.m_Keys[0] = ColorRGBA32(10, 200, 30, 0);
    g.m_Keys[1] = ColorRGBA32(250, 20, 90, 128);
    g.m_Keys[2] = ColorRGBA32(0, 255, 0, 255);
    g.m_ColorTimes[0] = 1000;
    g.m_ColorTimes[1] = 30000;
    g.m_ColorTimes[2] = 65535;
    GradientEvaluationTable table;
    Gradient::BuildEvaluationTable(g, table);
    // The step of 997 avoids landing on the inner keys. Samples 0 and 997 lie before the first key
    // at 1000, the others fall in both intervals, up to 64805.
    for (std::uint32_t tau = 0; tau <= 65535; tau += 997)
    {
        const ColorRGBA32 direct = g.Evaluate(tau);
        const ColorRGBA32 compact = ColorRGBA32::FromWord(EvaluateCompactGradient(table, tau));
        SCOPED_TRACE(tau);
        // The table and the direct path round separately, so a channel may differ by 1 but no
        // more.
        EXPECT_NEAR(direct.r, compact.r, 1);
        EXPECT_NEAR(direct.g, compact.g, 1);
        EXPECT_NEAR(direct.b, compact.b, 1);
        EXPECT_NEAR(direct.a, compact.a, 1);
    }
    GradientEvaluationTable single{};
    // One entry leaves nothing to interpolate between; the result is opaque white, which as a
    // factor keeps the particle's colour.
    single.m_Count = 1;
    EXPECT_EQ(0xFFFFFFFFu, EvaluateCompactGradient(single, 0));
}

TEST(RotationModules, AddAngularVelocityOnlyWhenKept)
{
    RotationModule rotation;
    rotation.curve.scalar = 3.0f;
    ParticleSystemMainState main;
    ParticleSystemState state;
    ParticleSystemParticles particles = LookParticles(2);
    rotation.Update(main, state, particles, 0, 2);
    // The module does not switch the angular velocity on by itself; without it the update leaves
    // the particles as they are.
    EXPECT_FALSE(particles.usesAngularVelocity);

    particles.EnableAngularVelocity();
    rotation.Update(main, state, particles, 0, 2);
    EXPECT_EQ(3.0f, particles.angularVelocity[1]);

    RotationBySpeedModule bySpeed;
    bySpeed.range = Vector2f(0.0f, 2.0f);
    SetLinearCurve(bySpeed.curve, 0.0f, 4.0f);
    particles.velocity[1] = Vector3f(1.0f, 0.0f, 0.0f);
    bySpeed.Update(main, state, particles, 0, 2);
    // Both modules add to the same value, so the 3 from the first is still in it. Particle 0 is at
    // rest and gets 0 more; particle 1 has speed 1 in a range of 0 to 2, so p = 0.5, the curve
    // gives 2 and the sum is 5.
    EXPECT_NEAR(3.0f, particles.angularVelocity[0], 1e-5f);
    EXPECT_NEAR(5.0f, particles.angularVelocity[1], 1e-5f);
}

TEST(RotationModules, FastForwardAddsTheIntegralOverTheAge)
{
    RotationModule rotation;
    rotation.curve.scalar = 3.0f;
    // Setting the scalar does not refresh the forms derived from it, so they are rebuilt before
    // use.
    rotation.curve.BuildPolynomials();
    ParticleSystemState state;
    ParticleSystemParticles particles = LookParticles(1);
    // Half of a 2-second life at 3 rad/s: 3 rad.
    particles.agePercent[0] = 50.0f;
    particles.invStartLifetime[0] = 0.5f;
    // Writes the rotation directly and takes no range, so it works here although angular velocity
    // was never enabled.
    rotation.FastForward(state, particles);
    EXPECT_NEAR(3.0f, particles.rotation[0], 1e-4f);
}
