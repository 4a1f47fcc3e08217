// Shape sampling without a mesh: points, directions, draw order, scale and
// emission matrix, the axis of rotation, and the shape bounds.
#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Particles/Modules/ShapeModule.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// count new particles at the emitter (origin) moving along z at unit speed.
ParticleSystemParticles NewParticles(std::size_t count)
{
    // InitParticles keeps the speed a particle arrives with and replaces its direction. Starting
    // at unit speed means the resulting velocity is the sampled direction itself.
    ParticleSystemParticles particles;
    particles.Resize(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        particles.position[i] = Vector3f(0.0f, 0.0f, 0.0f);
        particles.velocity[i] = Vector3f(0.0f, 0.0f, 1.0f);
        particles.color[i] = ColorRGBA32(255, 255, 255, 255);
    }
    return particles;
}

// Takes the shape by non-const reference because sampling advances its generator: a second call on
// the same shape goes on with the sequence unless the seed is set again. Without an emission
// matrix the identity is used, so results stay in the shape's own space.
ParticleSystemParticles Sample(ShapeModule& shape, std::size_t count, const ParticleSystemState& state = {},
                               const Matrix4x4f* emission = nullptr)
{
    ParticleSystemParticles particles = NewParticles(count);
    Matrix4x4f identity;
    identity.SetIdentity();
    ParticleSystemMainState main;
    shape.InitParticles(main, state, particles, emission != nullptr ? *emission : identity, 0, 0.0f);
    return particles;
}
} // namespace

// Repeats the sampling with a second generator of the same seed. Each particle takes two draws,
// first the angle and then the distance from the centre, so swapping them or adding a draw changes
// every later particle.
TEST(ShapeModule, ConeFromTheDiscDrawsInOrder)
{
    ShapeModule shape;
    shape.radius = 2.0f;
    shape.angle = 30.0f;
    shape.random.SetSeed(99);
    const ParticleSystemParticles particles = Sample(shape, 3);
    ParticleRandom expected(99);
    const float s = std::sin(30.0f / 360.0f * 2.0f * 3.1415927f), c = std::cos(30.0f / 360.0f * 2.0f * 3.1415927f);
    for (std::size_t i = 0; i < 3; ++i)
    {
        const float phi = (1.0f - expected.GetFloat()) * 6.2831855f;
        // The square root spreads points evenly over the disc's area. A draw of 0.75 gives
        // sqrt(0.25) = 0.5, which is a distance of 1 at radius 2, and a quarter of the area lies
        // inside it.
        const float q = std::sqrt(1.0f - expected.GetFloat());
        const Vector3f d(std::cos(phi) * q, std::sin(phi) * q, 0.0f);
        EXPECT_NEAR(2.0f * d.x, particles.position[i].x, 1e-5f);
        EXPECT_NEAR(2.0f * d.y, particles.position[i].y, 1e-5f);
        EXPECT_EQ(0.0f, particles.position[i].z);
        // The tilt grows with the distance from the centre: a point there goes straight along z,
        // and a rim point leans the full 30 degrees, about (0.5, 0, 0.866) for phi = 0.
        const Vector3f dir = Normalize(Vector3f(s * d.x, s * d.y, c));
        EXPECT_NEAR(dir.x, particles.velocity[i].x, 1e-5f);
        EXPECT_NEAR(dir.y, particles.velocity[i].y, 1e-5f);
        EXPECT_NEAR(dir.z, particles.velocity[i].z, 1e-5f);
    }
    // Equal next draws prove that the shape used exactly the six draws taken above, no more and no
    // fewer.
    EXPECT_EQ(expected.Get(), shape.random.Get());
}

TEST(ShapeModule, ConeAnglesAndRandomDirection)
{
    ShapeModule shape;
    shape.angle = 0.0f;
    ParticleSystemParticles particles = Sample(shape, 20);
    for (std::size_t i = 0; i < 20; ++i)
        EXPECT_EQ(Vector3f(0.0f, 0.0f, 1.0f), particles.velocity[i]);

    // At 90 degrees a rim point's direction lies in the plane.
    shape.type = kParticleShapeConeShell;
    shape.angle = 90.0f;
    particles = Sample(shape, 20);
    for (std::size_t i = 0; i < 20; ++i)
    {
        EXPECT_NEAR(0.0f, particles.velocity[i].z, 1e-6f);
        EXPECT_NEAR(1.0f, Magnitude(particles.velocity[i]), 1e-5f);
    }

    // A cone's random direction keeps the positions and stays in the cone.
    shape.type = kParticleShapeCone;
    shape.angle = 20.0f;
    shape.random.SetSeed(5);
    ShapeModule random;
    random.angle = 20.0f;
    random.randomDirection = true;
    random.random.SetSeed(5);
    // One particle each, because further draws for a random direction would put the two generators
    // out of step from the second particle on. Equal first positions also show that the position
    // is drawn before the direction.
    const ParticleSystemParticles plain = Sample(shape, 1);
    const ParticleSystemParticles varied = Sample(random, 1);
    EXPECT_EQ(plain.position[0], varied.position[0]);
    EXPECT_NE(plain.velocity[0], varied.velocity[0]);
    // The smallest z allowed is cos(20 degrees), about 0.940, which belongs to a direction on the
    // cone's surface.
    EXPECT_GE(varied.velocity[0].z, std::cos(20.0f / 360.0f * 2.0f * 3.1415927f) - 1e-5f);
}

TEST(ShapeModule, EveryShapeStaysInsideItsBoundsAndPointsOutward)
{
    for (int type = 0; type <= kParticleShapeSingleSidedEdge; ++type)
    {
        if (type == kParticleShapeMesh)
            continue;
        SCOPED_TRACE(type);
        ShapeModule shape;
        shape.type = type;
        shape.radius = 2.0f;
        shape.length = 3.0f;
        shape.boxX = 1.0f;
        shape.boxY = 2.0f;
        shape.boxZ = 4.0f;
        MinMaxBox bounds(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        // Both speeds are 0, so the box covers only the places where particles start and not the
        // distance they travel.
        shape.GetBounds(bounds, Vector3f(1, 1, 1), 0.0f, 0.0f);
        const ParticleSystemParticles particles = Sample(shape, 200);
        for (std::size_t i = 0; i < 200; ++i)
        {
            const Vector3f& p = particles.position[i];
            EXPECT_TRUE(p.x >= bounds.m_Min.x - 1e-4f && p.x <= bounds.m_Max.x + 1e-4f);
            EXPECT_TRUE(p.y >= bounds.m_Min.y - 1e-4f && p.y <= bounds.m_Max.y + 1e-4f);
            // Inside a cone volume the normalised direction reaches past
            // length x cos(angle) (the box's top), though never past length.
            const float top = type == kParticleShapeConeVolume ? shape.length : bounds.m_Max.z;
            EXPECT_TRUE(p.z >= bounds.m_Min.z - 1e-4f && p.z <= top + 1e-4f);
            const float speed = Magnitude(particles.velocity[i]);
            // A zero velocity is accepted beside unit length, since a sampled direction may have
            // no length to normalise.
            EXPECT_TRUE(std::fabs(speed - 1.0f) < 1e-4f || speed == 0.0f);
        }
        if (type == kParticleShapeHemisphere || type == kParticleShapeHemisphereShell)
        {
            // Stricter than the bounds check above, which lets z fall 1e-4 below the box: no
            // hemisphere point may be under the plane at all.
            for (std::size_t i = 0; i < 200; ++i)
                EXPECT_GE(particles.position[i].z, 0.0f);
        }
    }
}

TEST(ShapeModule, CircleArcStaysInItsSector)
{
    ShapeModule shape;
    shape.type = kParticleShapeCircle;
    shape.arc = 90.0f;
    shape.radius = 3.0f;
    const ParticleSystemParticles particles = Sample(shape, 300);
    for (std::size_t i = 0; i < 300; ++i)
    {
        const Vector3f& p = particles.position[i];
        const float r = Magnitude(p);
        // Points keep a small distance of about 1e-5 from the centre, and the factor 0.99 leaves
        // room for rounding.
        EXPECT_GE(r, 1e-5f * 0.99f);
        EXPECT_LE(r, 3.0f + 1e-5f);
        // A 90 degree arc runs from +x to +y, so neither coordinate may be negative beyond
        // rounding.
        EXPECT_GE(p.x, -1e-5f);
        EXPECT_GE(p.y, -1e-5f);
    }
}

TEST(ShapeModule, BoxWithRandomDirectionGoesEverywhere)
{
    ShapeModule shape;
    shape.type = kParticleShapeBox;
    shape.randomDirection = true;
    const ParticleSystemParticles particles = Sample(shape, 400);
    // Start values at the opposite limits of a unit vector's components, so the first velocity
    // already replaces them.
    Vector3f low(1, 1, 1), high(-1, -1, -1);
    for (std::size_t i = 0; i < 400; ++i)
    {
        EXPECT_NEAR(1.0f, Magnitude(particles.velocity[i]), 1e-5f);
        low = Min(low, particles.velocity[i]);
        high = Max(high, particles.velocity[i]);
    }
    // For evenly spread directions, one component passes 0.9 on a given side in 5% of draws.
    // Missing it in all 400 has a chance of about 0.95^400, or one in a billion.
    EXPECT_LT(low.x, -0.9f);
    EXPECT_LT(low.z, -0.9f);
    EXPECT_GT(high.y, 0.9f);
}

TEST(ShapeModule, ScaleEmissionSpeedAndAxis)
{
    ShapeModule shape;
    shape.type = kParticleShapeSingleSidedEdge;
    shape.radius = 1.0f;
    shape.random.SetSeed(3);
    ParticleRandom expected(3);
    const float u = expected.GetFloat();
    ParticleSystemState state;
    state.emitterScale = Vector3f(2.0f, 1.0f, 1.0f);
    // The emission turns x onto y.
    Matrix4x4f emission;
    emission.SetIdentity();
    // Get takes row, then column. Column 0 becomes (0, 1, 0), which sends x to y, and column 1
    // becomes (-1, 0, 0), which sends y to -x.
    emission.Get(0, 0) = 0.0f;
    emission.Get(1, 0) = 1.0f;
    emission.Get(0, 1) = -1.0f;
    emission.Get(1, 1) = 0.0f;
    ParticleSystemParticles particles = NewParticles(1);
    particles.EnableAxisOfRotation();
    particles.velocity[0] = Vector3f(0.0f, 0.0f, 5.0f);
    ParticleSystemMainState main;
    // The scale comes before the matrix. With u = 0.25 the edge point is x = 0.5, scaled to 1 and
    // then turned onto y = 1; scaling afterwards would leave 0.5, since the y scale is 1. The axis
    // expected below uses the direction before the turn, (0, 1, 0); the turned one would give (0,
    // -1, 0).
    shape.InitParticles(main, state, particles, emission, 0, 0.0f);
    EXPECT_NEAR(0.0f, particles.position[0].x, 1e-5f);
    EXPECT_NEAR(2.0f * (1.0f - 2.0f * u), particles.position[0].y, 1e-5f);
    // Direction (0, 1, 0) turned onto -x, keeping the speed 5.
    EXPECT_NEAR(-5.0f, particles.velocity[0].x, 1e-5f);
    EXPECT_NEAR(0.0f, particles.velocity[0].y, 1e-5f);
    // Axis: (0, 0, 1) x direction = (-1, 0, 0).
    EXPECT_EQ(Vector3f(-1.0f, 0.0f, 0.0f), particles.axisOfRotation[0]);
}

TEST(ShapeModule, BoundsWidenByTheDirectionsTimesTheSpeeds)
{
    ShapeModule shape;
    shape.type = kParticleShapeBox;
    MinMaxBox box(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    // Unit sides scaled by 2 reach from -1 to 1. The box emits along +z, so the larger speed, 3,
    // moves the top to 1 + 3 = 4, while the bottom stays at -1: travel only widens the bounds.
    shape.GetBounds(box, Vector3f(2, 2, 2), 1.0f, 3.0f);
    EXPECT_EQ(Vector3f(-1, -1, -1), box.m_Min);
    EXPECT_EQ(Vector3f(1, 1, 4), box.m_Max);

    // Beyond the last type the direction box is inverted and infinite.
    shape.type = 13;
    MinMaxBox odd(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    shape.GetBounds(odd, Vector3f(1, 1, 1), 1.0f, 1.0f);
    // Multiplied by the speeds, the inverted box opens x in both directions, so such a type yields
    // endless bounds and not empty ones.
    EXPECT_TRUE(std::isinf(odd.m_Min.x) && odd.m_Min.x < 0.0f);
    EXPECT_TRUE(std::isinf(odd.m_Max.x) && odd.m_Max.x > 0.0f);
}
