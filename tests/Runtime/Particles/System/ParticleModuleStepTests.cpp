// The modules inside the component: their place in the step and the
// render-value pass, the fast-forward and closed-form bounds against a
// stepped simulation, and the shape module's mesh (cache, placements,
// strips, colours, deletion).
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/GfxDevice/Core/GfxDeviceTypes.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Particles/Modules/ForceModule.h"
#include "Runtime/Particles/Modules/RotationModule.h"
#include "Runtime/Particles/Modules/SizeModule.h"
#include "Runtime/Particles/Modules/VelocityModule.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "tests/Runtime/Particles/ParticleCurveTestSupport.h"
#include "tests/Runtime/Particles/System/ParticleSystemTestScene.h"
#include "tests/Support/EngineClasses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// A unit speed along z (the mesh normal times the start speed 1).
void ExpectVectorNearZ1(const Vector3f& v)
{
    EXPECT_NEAR(0.0f, v.x, 1e-5f);
    EXPECT_NEAR(0.0f, v.y, 1e-5f);
    EXPECT_NEAR(1.0f, v.z, 1e-5f);
}

// Most tests here skip the frame hooks and call StepParticles, ComputeRenderValues or Emit
// directly, so that one module's effect can be worked out by hand. The helpers return references
// to engine objects; what a test does not destroy itself is left to TearDown.
class ParticleModuleStepTest : public ::testing::Test
{
protected:
    void SetUp() override { StartEngineObjectsForTest(); }
    void TearDown() override { StopEngineObjectsForTest(); }

    // A played system without a shape, holding count particles at rest.
    static ParticleSystem& RestingSystem(int count, float lifetime = 10.0f)
    {
        ParticleTestSettings settings;
        settings.lifetime = lifetime;
        settings.play = false;
        ParticleSystem& system = MakeParticleSystem("Modules", settings);
        // With the shape off and play false, the system holds just the particles emitted below, as
        // their records describe them.
        system.GetModules().shape.enabled = false;
        for (int i = 0; i < count; ++i)
            system.EmitParticle(MakeParticleRecord(lifetime));
        return system;
    }

    static Mesh& NewMesh()
    {
        // The cast relies on the class ID passed in naming the Mesh class. Reset runs before the
        // mesh is handed out, so callers can fill it at once.
        Mesh& mesh = *static_cast<Mesh*>(
            Object::CreateByClassID(Mesh::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        mesh.Reset();
        return mesh;
    }
    static Mesh& MakeMesh(const std::vector<Vector3f>& positions, const std::vector<std::int32_t>& indices,
                          int topology)
    {
        Mesh& mesh = NewMesh();
        // The vertices go in first, then the sub-mesh is made, then its indices are set, since the
        // indices refer to both.
        mesh.SetVertices(positions.data(), static_cast<std::uint32_t>(positions.size()));
        mesh.SetSubMeshCount(1, false);
        mesh.SetTriangles(indices.data(), static_cast<std::uint32_t>(indices.size()), 0, topology);
        return mesh;
    }
    // A system emitting from mesh with placement mode, loaded so the shape
    // links to the mesh.
    static ParticleSystem& MeshSystem(Mesh& mesh, int placement)
    {
        ParticleTestSettings settings;
        settings.play = false;
        settings.speed = 1.0f;
        settings.shape = true;
        ParticleSystem& system = MakeParticleSystem("MeshShape", settings);
        ShapeModule& shape = system.GetModules().shape;
        shape.type = kParticleShapeMesh;
        shape.placementMode = placement;
        shape.m_Mesh.instanceID = mesh.GetInstanceID();
        // The instance ID alone does not give the shape its mesh pointer; this call resolves it.
        // It has to come last, after the type, the placement mode and the ID are set.
        system.OnAfterLoad(kAfterLoadCreatedAtRuntime);
        return system;
    }
};
} // namespace

TEST_F(ParticleModuleStepTest, VelocityMovesWithoutChangingTheStoredVelocity)
{
    ParticleSystem& system = RestingSystem(2);
    VelocityModule& velocity = *system.GetModules().velocity;
    velocity.enabled = true;
    // Only y is driven: 2 units per second over 0.5 s moves each particle by 1.
    velocity.x.scalar = 0.0f;
    velocity.y.scalar = 2.0f;
    velocity.z.scalar = 0.0f;
    system.StepParticles(system.GetParticles(), 0, 0.5f);
    EXPECT_NEAR(1.0f, system.GetParticles().position[1].y, 1e-6f);
    // The module's velocity moves the particle but is not added to the stored one. If it were, the
    // particle would go on moving in the second step, after the module is switched off.
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), system.GetParticles().velocity[1]);
    // Off again: the next step clears the animated velocity and adds none.
    velocity.enabled = false;
    system.StepParticles(system.GetParticles(), 0, 0.5f);
    EXPECT_NEAR(1.0f, system.GetParticles().position[1].y, 1e-6f);
}

TEST_F(ParticleModuleStepTest, RotationAddsPerStepWhateverCameBefore)
{
    ParticleSystem& system = RestingSystem(1);
    system.GetModules().rotation->enabled = true;
    system.GetModules().rotation->curve.scalar = 3.0f;
    system.EnableAngularVelocity();
    // At 3 per second each 0.5 s step adds 1.5, so two steps give 3. If the module's angular
    // velocity piled up from step to step, the second would add 3 and the total would be 4.5.
    system.StepParticles(system.GetParticles(), 0, 0.5f);
    system.StepParticles(system.GetParticles(), 0, 0.5f);
    EXPECT_NEAR(3.0f, system.GetParticles().rotation[0], 1e-5f);
}

TEST_F(ParticleModuleStepTest, RenderValuesChangeOnlyTheCopy)
{
    ParticleSystem& system = RestingSystem(2);
    SizeModule& size = *system.GetModules().size;
    size.enabled = true;
    // A factor of -1 would turn the size of 1 into -1; the expected result is zero, so a render
    // size does not go negative.
    size.curve.scalar = -1.0f;
    const ParticleSystemParticles& particles = system.GetParticles();
    std::vector<float> sizes(2);
    std::vector<ColorRGBA32> colors(2);
    ParticleRenderTempData copy;
    // The copy holds plain pointers into the two vectors, which therefore must outlive it and must
    // not be resized. Its count has to match their length.
    copy.size = sizes.data();
    copy.color = colors.data();
    copy.count = 2;
    system.ComputeRenderValues(particles, copy, 0, 2);
    EXPECT_EQ(0.0f, sizes[1]);
    EXPECT_EQ(1.0f, particles.size[1]);
    size.enabled = false;
    // With the module off, the pass must write the stored size again. The 1 shows that the zero
    // left by the first pass is not reused.
    system.ComputeRenderValues(particles, copy, 0, 2);
    EXPECT_EQ(1.0f, sizes[1]);
}

TEST_F(ParticleModuleStepTest, FastForwardMatchesTheSteppedSimulationAndBoundsHoldIt)
{
    // Curves of four keys have only the many-segment form.
    auto configure = [](ParticleSystem& system) {
        ParticleSystemModules& m = system.GetModules();
        m.shape.enabled = false;
        m.velocity->enabled = true;
        m.force->enabled = true;
        // The y axis gets both a velocity and a force curve, while x has only velocity and z only
        // force, so each kind is tested alone and together.
        for (MinMaxCurve* curve : {&m.velocity->x, &m.velocity->y, &m.force->z, &m.force->y})
        {
            curve->minMaxState = kMinMaxCurveCurve;
            curve->scalar = 1.5f;
            SetKeys(curve->maxCurve, {Key(0.0f, 0.0f), Key(0.3f, 1.0f), Key(0.6f, -0.5f), Key(1.0f, 0.5f)});
            // The polynomials are built from the keys and the scalar, so this comes after both are
            // set.
            curve->BuildPolynomials();
        }
        m.velocity->z.scalar = 0.0f;
        m.force->x.scalar = 0.0f;
        SetSingleBurst(system, 5);
    };
    ParticleTestSettings settings;
    settings.lifetime = 2.0f;
    settings.play = false;
    ParticleSystem& stepped = MakeParticleSystem("Stepped", settings);
    ParticleSystem& forwarded = MakeParticleSystem("Forwarded", settings);
    configure(stepped);
    configure(forwarded);
    // Makes sure that the curves really take the many-segment path; with a valid short polynomial
    // the test would pass through other code.
    ASSERT_FALSE(stepped.GetModules().velocity->x.polynomialValid);
    ASSERT_TRUE(forwarded.SupportsProceduralMode());
    for (ParticleSystem* system : {&stepped, &forwarded})
    {
        system->Play(false);
        system->GetState().supportsProcedural = true;
    }

    // 1.2 s in steps of 0.5 ms for both: the stepped one moves its
    // particles, the fast-forward one keeps records and rebuilds from them.
    for (int i = 0; i < 2400; ++i)
    {
        stepped.UpdateImmediate(false, false, 0, 0.0005f);
        // The second argument is the only difference between the two calls, and it selects the
        // fast-forward path.
        forwarded.UpdateImmediate(false, true, 0, 0.0005f);
    }
    const ParticleSystemParticles& a = stepped.GetParticles();
    const ParticleSystemParticles& b = forwarded.GetParticles();
    ASSERT_EQ(5u, a.GetCount());
    ASSERT_EQ(5u, b.GetCount());
    for (std::size_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        // Summed steps against one elapsed time: the ages agree to float rounding.
        EXPECT_NEAR(a.agePercent[i], b.agePercent[i], 1e-2f);
        EXPECT_NEAR(a.position[i].x, b.position[i].x, 1e-3f);
        EXPECT_NEAR(a.position[i].y, b.position[i].y, 1e-3f);
        EXPECT_NEAR(a.position[i].z, b.position[i].z, 1e-3f);
        EXPECT_NEAR(a.velocity[i].y, b.velocity[i].y, 1e-3f);
        EXPECT_NEAR(a.velocity[i].z, b.velocity[i].z, 1e-3f);
    }

    // The closed-form bounds hold every stepped particle.
    const ParticleSystemState& state = forwarded.GetState();
    ASSERT_TRUE(forwarded.IsProceduralAllowed());
    // The bounds come from the fast-forward system but the positions from the stepped one, so the
    // closed form is checked against an independent result.
    for (std::size_t i = 0; i < a.GetCount(); ++i)
    {
        const Vector3f& p = a.position[i];
        EXPECT_TRUE(p.x >= state.boundsMin.x && p.x <= state.boundsMax.x);
        EXPECT_TRUE(p.y >= state.boundsMin.y && p.y <= state.boundsMax.y);
        EXPECT_TRUE(p.z >= state.boundsMin.z && p.z <= state.boundsMax.z);
    }
}

TEST_F(ParticleModuleStepTest, MeshPlacementsStayOnTheMesh)
{
    // One triangle (0, 0, 0), (1, 0, 0), (0, 1, 0).
    Mesh& mesh = MakeMesh({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}, {0, 1, 2}, kPrimitiveTriangles);
    // By the checks below, mode 0 places particles on vertices, 1 on edges and 2 anywhere on the
    // surface.
    for (int placement = 0; placement <= 2; ++placement)
    {
        SCOPED_TRACE(placement);
        ParticleSystem& system = MeshSystem(mesh, placement);
        const ShapeModule& shape = system.GetModules().shape;
        ASSERT_EQ(&mesh, shape.mesh);
        ASSERT_EQ(3u, shape.vertexCache.size());
        ASSERT_EQ(1u, shape.triangles.size());
        EXPECT_FLOAT_EQ(0.5f, shape.totalArea);
        system.Emit(200);
        const ParticleSystemParticles& particles = system.GetParticles();
        ASSERT_EQ(200u, particles.GetCount());
        for (std::size_t i = 0; i < particles.GetCount(); ++i)
        {
            const Vector3f& p = particles.position[i];
            EXPECT_NEAR(0.0f, p.z, 1e-6f);
            // Together these three limits describe the triangle: x and y not negative, and x + y
            // at most 1.
            EXPECT_GE(p.x, -1e-6f);
            EXPECT_GE(p.y, -1e-6f);
            EXPECT_LE(p.x + p.y, 1.0f + 1e-5f);
            // No normals: no direction, so no velocity.
            EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), particles.velocity[i]);
            if (placement == 0)
            {
                // Vertices are compared exactly, since no interpolation takes place in this mode.
                EXPECT_TRUE(p == Vector3f(0, 0, 0) || p == Vector3f(1, 0, 0) || p == Vector3f(0, 1, 0));
            }
            // The edge from the first to the second vertex (y = 0, 0 < x < 1) is never used.
            if (placement == 1)
            {
                // The ends of the unused edge are left out of the check, because its two corners
                // also belong to the edges that are used.
                EXPECT_FALSE(std::fabs(p.y) < 1e-6f && p.x > 1e-4f && p.x < 1.0f - 1e-4f);
                EXPECT_TRUE(std::fabs(p.x) < 1e-5f || std::fabs(p.x + p.y - 1.0f) < 1e-5f);
            }
        }
        DestroyGameObjectHierarchy(*system.GetGameObjectPtr());
    }
    // The three systems share this mesh, so it is destroyed only after the last of them.
    DestroyObjectChecked(&mesh);
}

TEST_F(ParticleModuleStepTest, StripWorksLikeItsListAndLinesAreIgnored)
{
    const std::vector<Vector3f> quad = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 1, 0), Vector3f(2, 1, 0)};
    Mesh& list = MakeMesh(quad, {0, 2, 1, 1, 2, 3}, kPrimitiveTriangles);
    // Four strip indices make two triangles, (0, 2, 1) and then the one over 2, 1 and 3, the same
    // pair as in the list. Each covers half of the 2 x 1 rectangle, so the total area is 2.
    Mesh& strip = MakeMesh(quad, {0, 2, 1, 3}, kPrimitiveTriangleStrip);
    Mesh& lines = MakeMesh(quad, {0, 1, 2, 3}, kPrimitiveLines);
    ParticleSystem& fromList = MeshSystem(list, 2);
    ParticleSystem& fromStrip = MeshSystem(strip, 2);
    ParticleSystem& fromLines = MeshSystem(lines, 2);
    EXPECT_FLOAT_EQ(2.0f, fromList.GetModules().shape.totalArea);
    EXPECT_FLOAT_EQ(2.0f, fromStrip.GetModules().shape.totalArea);
    EXPECT_EQ(2u, fromStrip.GetModules().shape.triangles.size());
    // A mesh without triangles is not linked at all, and the shape then behaves as if it had none.
    EXPECT_EQ(nullptr, fromLines.GetModules().shape.mesh);
    fromList.Emit(50);
    fromStrip.Emit(50);
    fromLines.Emit(5);
    for (std::size_t i = 0; i < 50; ++i)
    {
        const Vector3f& p = fromStrip.GetParticles().position[i];
        EXPECT_TRUE(p.x >= -1e-5f && p.x <= 2.0f + 1e-5f && p.y >= -1e-5f && p.y <= 1.0f + 1e-5f);
    }
    // Lines: the particles keep the emitter's place and direction.
    for (std::size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(Vector3f(0, 0, 0), fromLines.GetParticles().position[i]);
        // A unit velocity along z tells this case from a linked mesh without normals, whose
        // particles get no velocity.
        EXPECT_EQ(Vector3f(0, 0, 1), fromLines.GetParticles().velocity[i]);
    }
}

TEST_F(ParticleModuleStepTest, MeshChangesRebuildAndDeletionForgets)
{
    Mesh& mesh = MakeMesh({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}, {0, 1, 2}, kPrimitiveTriangles);
    ParticleSystem& system = MeshSystem(mesh, 0);
    ASSERT_EQ(3u, system.GetModules().shape.vertexCache.size());
    const Vector3f more[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)};
    // The vertices grow before the indices change, because the new triangles use index 3, which
    // the old mesh does not have. OnAfterLoad is not called again: the shape must pick up the
    // changes by itself.
    mesh.SetVertices(more, 4);
    const std::int32_t two[6] = {0, 1, 2, 2, 1, 3};
    mesh.SetTriangles(two, 6, 0, kPrimitiveTriangles);
    EXPECT_EQ(4u, system.GetModules().shape.vertexCache.size());
    EXPECT_EQ(2u, system.GetModules().shape.triangles.size());

    DestroyObjectChecked(&mesh);
    // The pointer must be cleared when the mesh goes, or the next emission would read a deleted
    // object.
    EXPECT_EQ(nullptr, system.GetModules().shape.mesh);
    system.Emit(3);
    // The mesh had no normals and would give zero velocity, so motion along z shows that emission
    // has fallen back to the emitter's own direction.
    EXPECT_EQ(Vector3f(0, 0, 1), system.GetParticles().velocity[0]);
}

TEST_F(ParticleModuleStepTest, MeshNormalsGiveDirectionsAndColoursTint)
{
    Mesh& mesh = MakeMesh({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}, {0, 1, 2}, kPrimitiveTriangles);
    // All three normals are equal, and so are the colours below, so a value blended along an edge
    // or over the surface equals the one at a vertex and one expectation serves all three modes.
    const Vector3f normals[3] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
    mesh.SetNormals(normals, 3);
    const ColorRGBA32 grey(127, 127, 127, 255);
    const ColorRGBA32 colors[3] = {grey, grey, grey};
    mesh.SetColors32(colors, 3);
    for (int placement = 0; placement <= 2; ++placement)
    {
        SCOPED_TRACE(placement);
        ParticleSystem& system = MeshSystem(mesh, placement);
        system.GetModules().initial.startColor.maxColor = ColorRGBA32(200, 100, 50, 255);
        system.Emit(10);
        const ParticleSystemParticles& particles = system.GetParticles();
        for (std::size_t i = 0; i < particles.GetCount(); ++i)
        {
            ExpectVectorNearZ1(particles.velocity[i]);
            // (c x (127 + 1)) >> 8 halves each channel; alpha 255 keeps.
            EXPECT_EQ(ColorRGBA32(100, 50, 25, 255), particles.color[i]);
        }
        DestroyGameObjectHierarchy(*system.GetGameObjectPtr());
    }
}
