// The physics module as other subsystems reach it through GetIPhysics:
// rigid-body state and velocity, gravity (as particles ask for it), capsule
// height, a collider's material, collision meshes cooked from a Mesh and
// from baked bytes, height fields, the cloth's skin, freeing memory, and
// components of the wrong class.
#include "tests/Runtime/Physics/Support/ClothTestSupport.h"

#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Core/Callbacks/IPhysics.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Particles/Modules/InitialModule.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Colliders/CapsuleCollider.h"
#include "Runtime/Physics/Colliders/MeshCollider.h"
#include "Runtime/Physics/Module/PhysicsModule.h"
#include "Runtime/Physics/Rigidbody/Rigidbody.h"
#include "tests/Runtime/Base/Containers/LogCapture.h"
#include "tests/Runtime/Services/Time/TransferTestSupport.h"
#include "tests/Support/HexFixture.h"

#include <cmath>
#include <new>
#include <vector>

namespace
{
// Runs the physics fixture with the module registered on top, so that tests can compare what goes
// through the interface with the components and PhysX objects themselves.
class PhysicsModuleTest : public PhysicsTest
{
protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        // The module is created after the physics fixture is up, and TearDown removes it before
        // that fixture goes.
        CreatePhysicsModule();
        m_Physics = GetIPhysics();
        ASSERT_NE(m_Physics, nullptr);
    }
    void TearDown() override
    {
        DestroyPhysicsModule();
        PhysicsTest::TearDown();
    }

    // A closed unit cube of 8 corners and 12 triangles.
    static Mesh& MakeCube()
    {
        Mesh& mesh = *static_cast<Mesh*>(
            Object::CreateByClassID(Mesh::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        mesh.Reset();
        mesh.SetName("Cube");
        std::vector<Vector3f> corners;
        // Bits 0, 1 and 2 of the index choose the sign of x, y and z. Corner 5, binary 101, is
        // (0.5, -0.5, 0.5).
        for (int i = 0; i < 8; ++i)
            corners.emplace_back((i & 1) != 0 ? 0.5f : -0.5f, (i & 2) != 0 ? 0.5f : -0.5f,
                                 (i & 4) != 0 ? 0.5f : -0.5f);
        // Each run of six indices makes the two triangles of one face. The first run uses corners
        // 0 to 3, where bit 2 is clear, so it is the face at z = -0.5.
        const std::int32_t indices[] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                        2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
        mesh.SetVertices(corners.data(), 8);
        EXPECT_TRUE(mesh.SetIndices(indices, 36, 0, kPrimitiveTriangles, 0));
        return mesh;
    }

    // Gives the angle in radians between two unit rotations. The absolute value is needed because
    // q and -q are the same rotation, and the clamp because rounding can push the dot product
    // above 1, where acos gives NaN.
    static float AngleBetween(const Quaternionf& a, const Quaternionf& b)
    {
        const float dot = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
        return 2.0f * std::acos(std::min(dot, 1.0f));
    }

    IPhysics* m_Physics = nullptr;
};

// Wraps the cloth fixture in the same way: the module comes up after it and goes down before it.
class PhysicsModuleClothTest : public ClothTest
{
protected:
    void SetUp() override
    {
        ClothTest::SetUp();
        CreatePhysicsModule();
    }
    void TearDown() override
    {
        DestroyPhysicsModule();
        ClothTest::TearDown();
    }
};
} // namespace

TEST_F(PhysicsModuleTest, BodyStateRoundTripsAndConstraintsMaskTheVelocities)
{
    Orvix::GameObject& gameObject = MakeGameObject("body", {"Rigidbody", "BoxCollider"});
    Rigidbody& body = Get<Rigidbody>(gameObject);
    const float half = std::sqrt(0.5f);
    RigidbodyState sent;
    sent.position = Vector3f(1.0f, 2.0f, 3.0f);
    // A quarter turn about y, of unit length since 0.5 + 0.5 = 1.
    sent.rotation = Quaternionf(0.0f, half, 0.0f, half);
    sent.velocity = Vector3f(4.0f, 5.0f, 6.0f);
    sent.angularVelocity = Vector3f(0.1f, 0.2f, 0.3f);
    m_Physics->SetRigidbodyState(body, sent);

    RigidbodyState received;
    m_Physics->GetRigidbodyState(body, received);
    EXPECT_NEAR(Magnitude(received.position - sent.position), 0.0f, 1e-6f);
    // The tolerance is wide because acos is steep near 1: a dot product one float step below 1
    // already reads as about 0.0007 radians.
    EXPECT_NEAR(AngleBetween(received.rotation, sent.rotation), 0.0f, 1e-3f);
    EXPECT_NEAR(Magnitude(received.velocity - sent.velocity), 0.0f, 1e-6f);
    EXPECT_NEAR(Magnitude(received.angularVelocity - sent.angularVelocity), 0.0f, 1e-6f);
    EXPECT_EQ(m_Physics->GetRigidbodyVelocity(body), sent.velocity);

    // Position X and rotation about X frozen: both velocities lose their x.
    body.SetConstraints(0x02 | 0x10);
    // The full velocities are sent again, so the missing x parts can only come from the
    // constraints.
    m_Physics->SetRigidbodyState(body, sent);
    m_Physics->GetRigidbodyState(body, received);
    EXPECT_EQ(received.velocity, Vector3f(0.0f, 5.0f, 6.0f));
    EXPECT_NEAR(received.angularVelocity.x, 0.0f, 1e-7f);
    // The body is turned 90 degrees about y, so its own x axis lies along world z. That z keeps
    // its 0.3 shows that the frozen axis is the world's x, not the body's.
    EXPECT_NEAR(received.angularVelocity.z, 0.3f, 1e-6f);
}

TEST_F(PhysicsModuleTest, GravityCapsuleHeightAndMaterialComeFromTheirOwners)
{
    EXPECT_EQ(m_Physics->GetGravity(), Vector3f(0.0f, -9.81f, 0.0f));
    // Loading the fixture into the live manager changes its gravity after the module was created.
    // The next check shows that the module asks the manager each time and keeps no copy.
    ASSERT_TRUE(ReadPlain(*m_Manager, ReadHexFixture("../Manager/Fixtures/PhysicsManagerV2LE.hex")));
    EXPECT_EQ(m_Physics->GetGravity(), Vector3f(1.0f, -20.0f, 0.5f));
    // What a particle system's step asks for, scaled by its modifier.
    InitialModule particles;
    particles.gravityModifier = 0.5f;
    // Half of (1, -20, 0.5). The default states are enough, as the modifier is the only value set.
    EXPECT_EQ(particles.GetGravity(ParticleSystemMainState(), ParticleSystemState()), Vector3f(0.5f, -10.0f, 0.25f));

    Orvix::GameObject& gameObject = MakeGameObject("shapes", {"CapsuleCollider", "BoxCollider"});
    CapsuleCollider& capsule = Get<CapsuleCollider>(gameObject);
    m_Physics->SetCapsuleHeight(capsule, 3.5f);
    EXPECT_EQ(capsule.GetHeight(), 3.5f);

    BoxCollider& box = Get<BoxCollider>(gameObject);
    EXPECT_EQ(m_Physics->GetColliderMaterial(box), kInstanceIDNone);
    // The test creates no material for this ID; only the ID given back is compared.
    box.SetMaterial(PhysicMaterialReference{1234});
    EXPECT_EQ(m_Physics->GetColliderMaterial(box), 1234);
    // A box is a valid collider without a mesh, so the answer is the none ID.
    EXPECT_EQ(m_Physics->GetMeshColliderMesh(box), kInstanceIDNone) << "not a mesh collider";

    Orvix::GameObject& meshObject = MakeGameObject("mesh", {"MeshCollider"});
    MeshCollider& meshCollider = Get<MeshCollider>(meshObject);
    EXPECT_EQ(m_Physics->GetMeshColliderMesh(meshCollider), kInstanceIDNone);
    Mesh& cube = MakeCube();
    // The collider holds the mesh by instance ID, and the module returns that same ID.
    meshCollider.SetSharedMesh(cube.GetInstanceID());
    EXPECT_EQ(m_Physics->GetMeshColliderMesh(meshCollider), cube.GetInstanceID());
}

TEST_F(PhysicsModuleTest, ComponentsOfAnotherClassAreReportedAndLeftAlone)
{
    Orvix::GameObject& gameObject = MakeGameObject("shapes", {"BoxCollider"});
    BoxCollider& box = Get<BoxCollider>(gameObject);
    Orvix::Component& transform = *gameObject.GetTransform();
    LogTypeCapture log;
    RigidbodyState state;
    // A value the module would not produce by itself, so that a write to the state by the failed
    // get would be seen.
    state.position = Vector3f(7.0f, 7.0f, 7.0f);
    m_Physics->SetRigidbodyState(box, state);
    m_Physics->GetRigidbodyState(box, state);
    EXPECT_EQ(state.position, Vector3f(7.0f, 7.0f, 7.0f)) << "untouched";
    // With no body to ask, the velocity comes back as zero.
    EXPECT_EQ(m_Physics->GetRigidbodyVelocity(transform), Vector3f(0.0f, 0.0f, 0.0f));
    m_Physics->SetCapsuleHeight(box, 2.0f);
    EXPECT_EQ(m_Physics->GetColliderMaterial(transform), kInstanceIDNone);
    // Five calls above were given a component of the wrong class: two for the state, one each for
    // velocity, capsule height and material.
    EXPECT_EQ(log.Messages().size(), 5u);
    // The set call carried (7, 7, 7) for an object that has only a box, and its transform must not
    // have moved.
    EXPECT_EQ(gameObject.GetTransform()->GetPosition(), Vector3f(0.0f, 0.0f, 0.0f));
}

// A Mesh asking for both collision kinds cooks them through the registered
// module when it loads, and releases them through it when it goes.
TEST_F(PhysicsModuleTest, AMeshWithCookingFlagsCooksThroughTheModule)
{
    Mesh& mesh = MakeCube();
    // The flags must be set before the load call below, which is where the cooking happens.
    mesh.SetMeshUsageFlags(Mesh::kBuildTriangleCollisionMesh | Mesh::kBuildConvexCollisionMesh);
    mesh.OnAfterLoadThreaded();
    const MeshCollisionData& data = mesh.GetCollisionData();
    ASSERT_NE(data.triangleMesh, nullptr);
    ASSERT_NE(data.convexMesh, nullptr);
    // The mesh keeps its collision data as untyped pointers, so each must be cast to the PhysX
    // type of its own slot.
    const auto* triangles = static_cast<physx::PxTriangleMesh*>(data.triangleMesh);
    const auto* hull = static_cast<physx::PxConvexMesh*>(data.convexMesh);
    // Cooking keeps the cube whole: all 12 triangles and 8 corners are there, and each corner is
    // also a vertex of the hull.
    EXPECT_EQ(triangles->getNbTriangles(), 12u);
    EXPECT_EQ(triangles->getNbVertices(), 8u);
    EXPECT_EQ(hull->getNbVertices(), 8u);

    // The same kinds from cooked bytes, as baked collision data loads.
    dynamic_array<std::uint8_t> bytes;
    m_Physics->CookMeshToBytes(mesh, IPhysics::kTriangleCollisionMesh, physx::PxPlatform::eARM, bytes);
    ASSERT_FALSE(bytes.empty());
    void* loaded = m_Physics->CreateCollisionMeshFromBakedBytes(bytes.data(), bytes.size(),
                                                                IPhysics::kTriangleCollisionMesh);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(static_cast<physx::PxTriangleMesh*>(loaded)->getNbTriangles(), 12u);
    // Objects made from baked bytes belong to the caller, who releases them with the call that
    // matches their kind.
    m_Physics->ReleaseTriangleCollisionMesh(loaded);
    // The array still holds the triangle mesh's bytes. That the convex mesh then loads from it
    // shows that cooking replaces the contents instead of adding to them.
    m_Physics->CookMeshToBytes(mesh, IPhysics::kConvexCollisionMesh, physx::PxPlatform::eARM, bytes);
    loaded = m_Physics->CreateCollisionMeshFromBakedBytes(bytes.data(), bytes.size(), IPhysics::kConvexCollisionMesh);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(static_cast<physx::PxConvexMesh*>(loaded)->getNbVertices(), 8u);
    m_Physics->ReleaseConvexCollisionMesh(loaded);

    Matrix4x4f scale;
    scale.SetScale(Vector3f(2.0f, 2.0f, 2.0f));
    void* scaled = m_Physics->CreateCollisionMeshFromMesh(mesh, IPhysics::kConvexCollisionMesh, scale, 1);
    ASSERT_NE(scaled, nullptr);
    // Extents are half sizes, so the cube's 0.5 becomes 1.0 under the scale of 2.
    EXPECT_NEAR(static_cast<physx::PxConvexMesh*>(scaled)->getLocalBounds().getExtents().x, 1.0f, 1e-5f);
    m_Physics->ReleaseConvexCollisionMesh(scaled);

    // Done while the module is still registered, because the mesh releases its two collision
    // meshes through it.
    DestroyObjectNow(&mesh);
}

TEST_F(PhysicsModuleTest, FailedCookingAndForeignBytesGiveNullWithAReport)
{
    Mesh& empty = *static_cast<Mesh*>(
        Object::CreateByClassID(Mesh::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    empty.Reset();
    Matrix4x4f identity;
    identity.SetIdentity();
    // Cooked before the log capture starts, so a report from this call is not part of the count
    // below.
    EXPECT_EQ(m_Physics->CreateCollisionMeshFromMesh(empty, IPhysics::kTriangleCollisionMesh, identity, 0), nullptr);

    LogTypeCapture log;
    // Plain text and zeros in place of cooked data; both kinds must turn it down and return null.
    const std::uint8_t foreign[] = {'N', 'O', 'T', 'A', 'M', 'E', 'S', 'H', 0, 0, 0, 0};
    for (int kind : {IPhysics::kTriangleCollisionMesh, IPhysics::kConvexCollisionMesh})
        EXPECT_EQ(m_Physics->CreateCollisionMeshFromBakedBytes(foreign, sizeof(foreign), kind), nullptr);
    EXPECT_EQ(m_Physics->CreateCollisionMeshFromBakedBytes(nullptr, 0, IPhysics::kConvexCollisionMesh), nullptr);
    // One report for each of the two kinds, and one for the call with no bytes.
    EXPECT_EQ(log.Messages().size(), 3u);
    DestroyObjectNow(&empty);
}

TEST_F(PhysicsModuleTest, HeightFieldsAnyPhysicsObjectAndMemoryAreMadeAndFreed)
{
    // Two rows by two columns need four samples. The stride lets PhysX step through them as an
    // array of its own sample type.
    physx::PxHeightFieldSample samples[4] = {};
    samples[3].height = 7;
    physx::PxHeightFieldDesc description;
    description.nbRows = 2;
    description.nbColumns = 2;
    description.samples.data = samples;
    description.samples.stride = sizeof(physx::PxHeightFieldSample);
    physx::PxHeightField* field = m_Physics->CreateHeightField(description);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->getNbRows(), 2u);
    m_Physics->ReleasePhysicsObject(field);
    // Null is accepted and does nothing.
    m_Physics->ReleasePhysicsObject(nullptr);

    // Objects of other kinds go the same way, each by its own release.
    physx::PxPhysics& physics = *GetPxPhysics();
    // Other materials may already exist, so the checks compare against this count and not against
    // zero.
    const physx::PxU32 materials = physics.getNbMaterials();
    physx::PxMaterial* material = physics.createMaterial(0.5f, 0.5f, 0.1f);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(physics.getNbMaterials(), materials + 1);
    m_Physics->ReleasePhysicsObject(material);
    EXPECT_EQ(physics.getNbMaterials(), materials);
    physx::PxRigidDynamic* body = physics.createRigidDynamic(physx::PxTransform(physx::PxIdentity));
    ASSERT_NE(body, nullptr);
    // The body is put into the scene so that its release shows up in the actor count. Releasing a
    // PhysX actor also takes it out of its scene.
    Scene().addActor(*body);
    EXPECT_EQ(Scene().getNbActors(physx::PxActorTypeSelectionFlag::eRIGID_DYNAMIC), 1u);
    m_Physics->ReleasePhysicsObject(body);
    EXPECT_EQ(Scene().getNbActors(physx::PxActorTypeSelectionFlag::eRIGID_DYNAMIC), 0u);

    // Under the leak and address checks these show a free and no double free.
    m_Physics->FreeMemory(::operator new(64));
    m_Physics->FreeMemory(nullptr);
}

TEST_F(PhysicsModuleTest, TheModuleIsRegisteredFromCreationToDestruction)
{
    IPhysics* created = GetIPhysics();
    // A second creation keeps the module that is there, so pointers already handed out stay valid.
    CreatePhysicsModule();
    EXPECT_EQ(GetIPhysics(), created) << "made once";
    DestroyPhysicsModule();
    EXPECT_EQ(GetIPhysics(), nullptr);
    // Destroying again with no module registered must do nothing.
    DestroyPhysicsModule();
    // Registers a module again so that TearDown finds one. The pointer from SetUp no longer refers
    // to it, so the check asks GetIPhysics anew.
    CreatePhysicsModule();
    EXPECT_NE(GetIPhysics(), nullptr);
}

// The skinning pass hands a cloth its skin through the module; with the
// read-back flag the simulated particles come back into the skin at once.
TEST_F(PhysicsModuleClothTest, SkinUpdateReadsBackOnlyWhenAsked)
{
    // Three vertices along each side make the 9 particles checked below.
    Mesh& mesh = MakeGridMesh(3, 1.0f);
    Cloth& cloth = MakeCloth(&mesh);
    cloth.Initialize();
    ASSERT_EQ(cloth.GetParticleCount(), 9u);
    // At full weight the skin read back is the simulated position itself, with nothing of the
    // skinned one mixed in.
    cloth.SetBlendWeight(1.0f);
    // Limited particles get separation constraints from each skin update.
    for (ClothParticleCoefficient& c : cloth.GetCoefficients())
        c = ClothParticleCoefficient{0.1f, 0.05f};
    const std::vector<Vector3f> positions = GridPositions(3, 1.0f);
    std::vector<SkinVertex> skin = Skin(positions);
    // One element for nine vertices: stepping through it by the skin's stride would run past its
    // end. It can be passed only because the update does not read tangents.
    const Vector3f tangentsNeverRead[1] = {};
    IPhysics& physics = *GetIPhysics();

    // Positions and normals sit interleaved in SkinVertex, so each pointer starts at the first
    // vertex's field and the stride leads to the next vertex.
    physics.UpdateClothFromSkin(cloth, &skin[0].position, &skin[0].normal, const_cast<Vector3f*>(tangentsNeverRead),
                                sizeof(SkinVertex), false);
    physx::PxCloth& px = *cloth.GetPxCloth();
    EXPECT_EQ(px.getNbSeparationConstraints(), 9u) << "the skin reached the cloth";
    // All nine particles go to the same point, which is no grid position, so a read-back cannot be
    // mistaken for the skinned input.
    std::vector<physx::PxClothParticle> moved(9, physx::PxClothParticle(physx::PxVec3(0.0f, -1.0f, 0.0f), 1.0f));
    // The same array serves as current and previous positions, which leaves the particles without
    // velocity.
    px.setParticles(moved.data(), moved.data());
    physics.UpdateClothFromSkin(cloth, &skin[0].position, &skin[0].normal, nullptr, sizeof(SkinVertex), false);
    for (std::size_t i = 0; i < skin.size(); ++i)
        EXPECT_EQ(skin[i].position, positions[i]) << "no read-back: the skin is as skinned";

    // Placed again so that the read-back starts from known positions, whatever the update before
    // did to the particles.
    px.setParticles(moved.data(), moved.data());
    physics.UpdateClothFromSkin(cloth, &skin[0].position, &skin[0].normal, nullptr, sizeof(SkinVertex), true);
    // Every skin vertex must now hold (0, -1, 0), though no simulation step has run: the flag
    // alone brings the particles back within the call.
    for (std::size_t i = 0; i < skin.size(); ++i)
        EXPECT_NEAR(Magnitude(skin[i].position - Vector3f(0.0f, -1.0f, 0.0f)), 0.0f, 1e-5f) << i;
}
