// Cloth: the parameter setters' corrections, the initialisation's refusals,
// collision spheres from collider lists, coefficients across mesh changes,
// the skin update's constraints and the read-back's blend, and a real
// simulation of a hanging grid stepped by the manager's cloth update.
#include "tests/Runtime/Physics/Support/ClothTestSupport.h"

#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Physics/Cloth/Cloth.h"
#include "Runtime/Physics/Colliders/CapsuleCollider.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Runtime/Base/Containers/LogCapture.h"

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The largest finite float stands for a coefficient without a limit. It can be compared exactly,
// so the tests check grown and reset entries against this same value.
constexpr float kUnlimited = std::numeric_limits<float>::max();

// Searches for a substring, so a check passes when the wanted text is only part of a message or
// when other messages were logged around it. An empty list gives false.
bool Contains(const std::vector<std::string>& messages, const std::string& text)
{
    for (const std::string& message : messages)
    {
        if (message.find(text) != std::string::npos)
            return true;
    }
    return false;
}
} // namespace

// All cases share one cloth that is never initialised, so each setter is judged by the value its
// getter returns and by the messages it logs.
TEST_F(ClothTest, SettersCorrectOutOfRangeValuesWithTheirMessages)
{
    Cloth& cloth = MakeCloth(nullptr);
    // The lambdas in the table capture nothing, which lets them convert to plain function
    // pointers. The integer solver frequency is cast to float so that one expected type serves all
    // rows.
    struct Case
    {
        const char* name;
        void (*set)(Cloth&);
        float (*get)(const Cloth&);
        float expected;
        const char* message; // null: none
    };
    const Case cases[] = {
        {"stretching -0.5", [](Cloth& c) { c.SetStretchingStiffness(-0.5f); },
         [](const Cloth& c) { return c.GetStretchingStiffness(); }, 0.0f, "value must be greater than 0"},
        {"stretching 1.5", [](Cloth& c) { c.SetStretchingStiffness(1.5f); },
         [](const Cloth& c) { return c.GetStretchingStiffness(); }, 1.0f, "value must be smaller than or equal to 1"},
        {"bending -1", [](Cloth& c) { c.SetBendingStiffness(-1.0f); },
         [](const Cloth& c) { return c.GetBendingStiffness(); }, 0.0f, "value must be greater than or equal to 0"},
        {"damping 2", [](Cloth& c) { c.SetDamping(2.0f); }, [](const Cloth& c) { return c.GetDamping(); }, 1.0f,
         "value must be smaller than or equal to 1"},
        {"friction 0.3", [](Cloth& c) { c.SetFriction(0.3f); }, [](const Cloth& c) { return c.GetFriction(); }, 0.3f,
         nullptr},
        {"mass scale -2", [](Cloth& c) { c.SetCollisionMassScale(-2.0f); },
         [](const Cloth& c) { return c.GetCollisionMassScale(); }, 0.0f, "value must be greater than or equal to 0"},
        {"solver 0", [](Cloth& c) { c.SetSolverFrequency(0); },
         [](const Cloth& c) { return float(c.GetSolverFrequency()); }, 1.0f,
         "value must be greater than or equal to 1"},
        {"solver 7", [](Cloth& c) { c.SetSolverFrequency(7); },
         [](const Cloth& c) { return float(c.GetSolverFrequency()); }, 7.0f, nullptr},
        {"sleep -1", [](Cloth& c) { c.SetSleepThreshold(-1.0f); },
         [](const Cloth& c) { return c.GetSleepThreshold(); }, 0.0f, "value must be greater than or equal to 0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A capture for each case keeps the messages of one setter out of the next comparison.
        LogTypeCapture log;
        c.set(cloth);
        EXPECT_EQ(c.expected, c.get(cloth));
        // The whole message list is compared, not searched: a corrected value must log its one
        // message and nothing more, and a row with a null message, such as friction 0.3, must log
        // nothing.
        const std::vector<std::string> expected =
            c.message != nullptr ? std::vector<std::string>{c.message} : std::vector<std::string>();
        EXPECT_EQ(expected, log.Messages());
    }
}

// Each case breaks one precondition of Initialize and leaves the others met, so the message shows
// which check refused. A refusal must leave no PxCloth behind.
TEST_F(ClothTest, InitializationRefusalsReportAndCreateNothing)
{
    // Only degenerate triangles: nothing is left to make a fabric from.
    Mesh& flat = MakeGridMesh(3, 0.1f);
    // Both triangles repeat a vertex, (0, 0, 1) and (2, 3, 3), so they have no area and drop out
    // although the mesh has vertices and can be read.
    const std::int32_t degenerate[] = {0, 0, 1, 2, 3, 3};
    flat.SetIndices(degenerate, 6, 0, kPrimitiveTriangles, 0);
    Mesh& hidden = MakeGridMesh(3, 0.1f);
    hidden.SetIsReadable(false);
    Mesh& grid = MakeGridMesh(3, 0.1f);

    struct Case
    {
        const char* name;
        Mesh* mesh;
        bool renderer;
        bool allFixed;
        const char* message;
    };
    const Case cases[] = {
        {"no renderer", &grid, false, false, "Cannot initialize Cloth: Missing SkinnedMeshRenderer component"},
        {"not readable", &hidden, true, false, "Cannot initialize Cloth: Unable to extract collision mesh"},
        {"all fixed", &grid, true, true, "All cloth particles are fixed so the Cloth component is not initialized"},
        {"no fabric", &flat, true, false, "Cannot initialize Cloth: Could not create PhysX PxClothFabric"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Cloth& cloth = MakeCloth(c.mesh);
        if (!c.renderer)
            s_Renderers.clear();
        // Nine entries match the nine vertices of the 3 x 3 grid, and a maxDistance of 0 fixes a
        // particle. resize writes the fill value only into entries it adds, so this must run while
        // the list is still empty, before Initialize.
        if (c.allFixed)
            cloth.GetCoefficients().resize(9, ClothParticleCoefficient{0.0f, kUnlimited});
        // The capture starts after the set-up, so only what Initialize logs is searched.
        LogTypeCapture log;
        cloth.Initialize();
        EXPECT_TRUE(Contains(log.Messages(), c.message));
        EXPECT_EQ(nullptr, cloth.GetPxCloth());
    }
    // The cloth scene may not exist after refusals alone, and then there is nothing to count. If
    // it does exist, no cloth actor may be left in it.
    if (physx::PxScene* scene = PeekClothScene())
    {
        EXPECT_EQ(0u, scene->getNbActors(physx::PxActorTypeSelectionFlag::eCLOTH));
    }
}

// Two cloths share one grid and differ in their coefficients and colliders, so the tether result
// can be traced to the single fixed particle.
TEST_F(ClothTest, TethersNeedFixedParticlesAndSpherePairsBecomeSpheresAndCapsules)
{
    Mesh& grid = MakeGridMesh(3, 0.1f);
    Cloth& loose = MakeCloth(&grid);
    loose.Initialize();
    ASSERT_NE(nullptr, loose.GetPxCloth());
    EXPECT_TRUE(loose.GetUseTethers());
    // The setting itself stays on; only the stiffness handed to PhysX drops to 0. Reading the
    // setting alone would not show that the tethers have no effect.
    EXPECT_EQ(0.0f, loose.GetPxCloth()->getTetherConfig().stiffness) << "no fixed particle to tether to";

    SphereCollider& a = MakeSphere("A", Vector3f(0, -1, 0), 0.2f);
    SphereCollider& b = MakeSphere("B", Vector3f(1, -1, 0), 0.3f);
    Orvix::GameObject& pole = MakeGameObject("Pole", {"CapsuleCollider"});
    Cloth& held = MakeCloth(&grid);
    // All nine particles start unlimited, then particle 0 gets a maxDistance of 0. That one fixed
    // particle is enough to raise the tether stiffness to 1.
    held.GetCoefficients().resize(9, ClothParticleCoefficient{kUnlimited, kUnlimited});
    held.GetCoefficients()[0].maxDistance = 0.0f;
    // A reference by an ID that no object here was given, for a pair with only one usable end.
    const PPtr<SphereCollider> missing(123456789);
    // The three pairs cover the three outcomes: (a, a) is the single sphere a, (b, missing) is the
    // single sphere b, and (a, b) adds no sphere but joins the two already listed as a capsule.
    held.GetSphereColliders().push_back({PPtr<SphereCollider>(&a), PPtr<SphereCollider>(&a)});
    held.GetSphereColliders().push_back({PPtr<SphereCollider>(&b), missing});
    held.GetSphereColliders().push_back({PPtr<SphereCollider>(&a), PPtr<SphereCollider>(&b)});
    held.GetCapsuleColliders().push_back(PPtr<CapsuleCollider>(&Get<CapsuleCollider>(pole)));
    held.Initialize();
    ASSERT_NE(nullptr, held.GetPxCloth());
    EXPECT_EQ(1.0f, held.GetPxCloth()->getTetherConfig().stiffness);
    physx::PxCloth& cloth = *held.GetPxCloth();
    // a, b once each, then the capsule collider's two cap centres.
    ASSERT_EQ(4u, cloth.getNbCollisionSpheres());
    ASSERT_EQ(2u, cloth.getNbCollisionCapsules());
    // PhysX fills buffers the caller provides, so their sizes must follow the counts asserted
    // above: four spheres, and two sphere indices for each of the two capsules.
    std::vector<physx::PxClothCollisionSphere> spheres(4);
    std::vector<physx::PxU32> capsules(4);
    cloth.getCollisionData(spheres.data(), capsules.data());
    EXPECT_EQ(physx::PxVec3(0, -1, 0), spheres[0].pos);
    EXPECT_EQ(0.2f, spheres[0].radius);
    EXPECT_EQ(physx::PxVec3(1, -1, 0), spheres[1].pos);
    // Each capsule is a pair of indices into the sphere list: (0, 1) joins a and b, and (2, 3)
    // joins the cap centres of the capsule collider. The order of the spheres is therefore part of
    // the result.
    EXPECT_EQ((std::vector<physx::PxU32>{0, 1, 2, 3}), capsules);
    // The default capsule: radius 0.5, height 1 along Y: both caps at the
    // centre (the straight part is all but 0).
    EXPECT_NEAR(0.0f, spheres[2].pos.y, 1e-5f);
    EXPECT_EQ(0.5f, spheres[2].radius);
}

// Neither change is announced to the cloth: UpdateFromSkin has to notice it, by the mesh the
// renderer holds or by its vertex count, and initialise again.
TEST_F(ClothTest, AMeshChangeDiscardsTheCoefficientsAVertexCountChangeKeepsThem)
{
    Mesh& first = MakeGridMesh(3, 0.1f);
    Mesh& second = MakeGridMesh(3, 0.2f);
    Cloth& cloth = MakeCloth(&first);
    cloth.Initialize();
    ASSERT_EQ(9u, cloth.GetCoefficients().size());
    // A value unlike the unlimited default, so a kept entry can be told from a reset one.
    cloth.GetCoefficients()[4] = ClothParticleCoefficient{0.5f, 0.25f};

    // The same mesh with more vertices: re-initialised, coefficients kept
    // and grown with unlimited entries.
    SetGrid(first, 4, 0.1f);
    // The skin must have as many vertices as the changed mesh, 16 here. Positions and normals lie
    // interleaved in SkinVertex, hence two start pointers and one stride.
    std::vector<SkinVertex> skin = Skin(GridPositions(4, 0.1f));
    cloth.UpdateFromSkin(&skin[0].position, &skin[0].normal, sizeof(SkinVertex));
    ASSERT_EQ(16u, cloth.GetCoefficients().size());
    EXPECT_EQ(16u, cloth.GetVertexCount());
    // Entries are kept by index: 0 to 8 survive, and 9 to 15 are new and unlimited.
    EXPECT_EQ(0.5f, cloth.GetCoefficients()[4].maxDistance);
    EXPECT_EQ(kUnlimited, cloth.GetCoefficients()[15].maxDistance);

    // Another mesh: the coefficients belonged to the old one.
    RendererOf(cloth).SetMesh(&second);
    skin = Skin(GridPositions(3, 0.2f));
    cloth.UpdateFromSkin(&skin[0].position, &skin[0].normal, sizeof(SkinVertex));
    // The list held 16 entries before this update, so a size of 9 and an unlimited entry 4 show a
    // fresh list, not a shortened old one.
    ASSERT_EQ(9u, cloth.GetCoefficients().size());
    EXPECT_EQ(kUnlimited, cloth.GetCoefficients()[4].maxDistance);
}

TEST_F(ClothTest, WeldedParticlesSeparationEntryMovesOnceAndTheReadBackBlends)
{
    // Two quads side by side with the shared edge's vertices duplicated:
    // 8 vertices weld to 6 particles.
    const std::vector<Vector3f> positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1},
                                             {1, 0, 0}, {2, 0, 0}, {1, 0, 1}, {2, 0, 1}};
    // Vertices 4 and 6 lie exactly on 1 and 3, yet the second quad uses its own copies. Only
    // welding joins the quads, and 8 - 2 leaves 6 particles.
    const std::vector<std::int32_t> indices = {0, 2, 1, 1, 2, 3, 4, 6, 5, 5, 6, 7};
    Mesh& mesh = *static_cast<Mesh*>(
        Object::CreateByClassID(Mesh::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    mesh.Reset();
    mesh.SetVertices(positions.data(), 8);
    mesh.SetIndices(indices.data(), 12, 0, kPrimitiveTriangles, 0);
    mesh.RecalculateBounds();
    Cloth& cloth = MakeCloth(&mesh);
    cloth.Initialize();
    ASSERT_EQ(6u, cloth.GetParticleCount());
    for (ClothParticleCoefficient& c : cloth.GetCoefficients())
        c = ClothParticleCoefficient{0.1f, 0.05f};
    std::vector<SkinVertex> skin = Skin(positions);
    cloth.UpdateFromSkin(&skin[0].position, &skin[0].normal, sizeof(SkinVertex));

    physx::PxCloth& px = *cloth.GetPxCloth();
    ASSERT_EQ(6u, px.getNbSeparationConstraints());
    // getSeparationConstraints writes one entry per particle, not per vertex, into this buffer.
    std::vector<physx::PxClothParticleSeparationConstraint> separation(6);
    ASSERT_TRUE(px.getSeparationConstraints(separation.data()));
    // e = min(extent length, 2 x 0.1) = 0.2; each entry sits 0.05 + 0.2
    // under its skinned position, the welded ones too.
    for (std::uint32_t i = 0; i < 8; ++i)
    {
        // The vertex map leads from a vertex to its particle, so vertices 1 and 4 read the same
        // entry. If the entry were moved once for each welded vertex, it would sit at -0.5 instead
        // of -0.25.
        const physx::PxClothParticleSeparationConstraint& c = separation[cloth.GetVertexMap()[i]];
        EXPECT_NEAR(-0.25f, c.pos.y, 1e-6f) << i;
        EXPECT_NEAR(0.2f, c.radius, 1e-6f);
    }

    // Blend weight 0.25: a quarter simulated, three quarters skinned.
    cloth.SetBlendWeight(0.25f);
    // The cloth keeps the skin pointers from this call: ReadBackSimulation takes no argument and
    // writes into the same buffer, so skin must stay alive and unmoved until then.
    cloth.UpdateFromSkin(&skin[0].position, &skin[0].normal, sizeof(SkinVertex));
    std::vector<physx::PxClothParticle> moved(6);
    for (std::uint32_t k = 0; k < 6; ++k)
        moved[k] = physx::PxClothParticle(physx::PxVec3(0.0f, -1.0f, 0.0f), 1.0f);
    // The same array serves as current and previous positions, which leaves the particles without
    // velocity. All six are put at (0, -1, 0) to make the blend easy to work out.
    px.setParticles(moved.data(), moved.data());
    cloth.ReadBackSimulation();
    for (std::uint32_t i = 0; i < 8; ++i)
    {
        // For vertex 5, x is 0.25 x 0 + 0.75 x 2 = 1.5, and y is 0.25 x -1 + 0.75 x 0 = -0.25. The
        // separate positions array still holds the values from before the read-back.
        EXPECT_NEAR(0.75f * positions[i].x, skin[i].position.x, 1e-6f);
        EXPECT_NEAR(-0.25f, skin[i].position.y, 1e-6f);
    }
}

TEST_F(ClothTest, GridFixedAtTwoCornersHangsWithinItsConstraintsAndClearsTheSphereUnderIt)
{
    TimeManager& time = *static_cast<TimeManager*>(
        Object::CreateByClassID(TimeManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    time.Reset();
    // A capture frame rate fixes the delta time at 1/60 s, so the simulation does not depend on
    // how fast the test runs.
    time.SetCaptureFramerate(60);
    // UpdateCloth takes no time step as an argument, so the time manager has to be registered and
    // updated before the first frame.
    SetGlobalManager(kManagerTimeManager, &time);
    time.Update();
    ASSERT_GT(time.GetDeltaTime(), 0.0f);

    // 17 vertices a side make 16 gaps of 0.1, a sheet 1.6 wide. The ball at x = z = 0.8 is under
    // its middle, with its top at -0.5 + 0.25 = -0.25.
    constexpr int n = 17;
    constexpr float spacing = 0.1f;
    constexpr float maxDistance = 1.2f;
    Mesh& grid = MakeGridMesh(n, spacing);
    const std::vector<Vector3f> rest = GridPositions(n, spacing);
    SphereCollider& ball = MakeSphere("Ball", Vector3f(0.8f, -0.5f, 0.8f), 0.25f);
    Cloth& cloth = MakeCloth(&grid);
    cloth.GetCoefficients().resize(n * n, ClothParticleCoefficient{maxDistance, kUnlimited});
    cloth.GetCoefficients()[0].maxDistance = 0.0f;
    // Vertices 0 and 16 are the two ends of the first row; the rest of the sheet hangs from them.
    cloth.GetCoefficients()[n - 1].maxDistance = 0.0f;
    cloth.GetSphereColliders().push_back({PPtr<SphereCollider>(&ball), PPtr<SphereCollider>(&ball)});
    cloth.Initialize();
    ASSERT_NE(nullptr, cloth.GetPxCloth());
    ASSERT_NE(nullptr, PeekClothScene());

    std::vector<SkinVertex> skin;
    // 180 frames of 1/60 s give the cloth three seconds to swing down and settle.
    for (int frame = 0; frame < 180; ++frame)
    {
        // The read-back overwrites the skin with simulated positions, so each frame starts again
        // from the rest pose. Otherwise the distance limits would be measured from the last result
        // and the cloth could drift away.
        skin = Skin(rest);
        cloth.UpdateFromSkin(&skin[0].position, &skin[0].normal, sizeof(SkinVertex));
        m_Manager->UpdateCloth();
    }
    float lowest = 0.0f;
    float sumY = 0.0f;
    for (std::size_t i = 0; i < rest.size(); ++i)
    {
        const Vector3f& p = skin[i].position;
        lowest = std::fmin(lowest, p.y);
        sumY += p.y;
        // Fixed corners must match their rest position exactly. They skip the distance checks,
        // which allow for solver error.
        if (i == 0 || i == n - 1)
        {
            EXPECT_EQ(rest[i], p) << "a fixed corner stays";
            continue;
        }
        EXPECT_LE(Magnitude(p - rest[i]), maxDistance + 1e-4f) << i;
        EXPECT_GE(Magnitude(p - Vector3f(0.8f, -0.5f, 0.8f)), 0.25f - 1e-3f) << i;
    }
    EXPECT_LT(sumY / float(rest.size()), -0.3f) << "the cloth hangs below its corners";
    EXPECT_LT(lowest, -0.8f) << "the far edge hangs well below the corners";
    // The extent is half the height. With the corners held and the lowest point under -0.8, the
    // bounds are more than 0.8 high, so the extent exceeds 0.4.
    EXPECT_GT(cloth.GetWorldBounds().m_Extent.y, 0.4f);

    // The last cloth gone, the next update releases the cloth scene.
    cloth.Release();
    m_Manager->UpdateCloth();
    EXPECT_EQ(nullptr, PeekClothScene());
}
