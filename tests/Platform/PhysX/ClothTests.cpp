// Cloth actors of the layer: collision with the scene's solid shapes and the
// settings that shape contacts, inertia and sleep.
#include "tests/Platform/PhysX/PhysXTestSupport.h"

#include "tests/Support/PhysicsScenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace physx;

namespace
{
constexpr PxReal kClothStep = 1.0f / 60.0f;

struct ClothFixture
{
    RecordingErrors errors;
    PhysicsScenes::PhysicsInstance physics{&errors};
    PxScene* scene = physics.CreateScene();
    std::vector<PxClothFabric*> fabrics;

    ~ClothFixture()
    {
        scene->release();
        for (PxClothFabric* fabric : fabrics)
            fabric->release();
    }

    // A square of n x n free particles, size across, lying in y = height of
    // the cloth's frame (at pose), two triangles per cell.
    PxCloth* MakeGrid(PxU32 n, PxReal size, PxReal height, const PxTransform& pose, PxClothFlags flags)
    {
        std::vector<PxClothParticle> particles;
        for (PxU32 row = 0; row < n; ++row)
            for (PxU32 column = 0; column < n; ++column)
                particles.emplace_back(PxVec3(size * (PxReal(column) / PxReal(n - 1) - 0.5f), height,
                                              size * (PxReal(row) / PxReal(n - 1) - 0.5f)),
                                       1.0f);
        std::vector<PxU16> triangles;
        for (PxU32 row = 0; row + 1 < n; ++row)
            for (PxU32 column = 0; column + 1 < n; ++column)
            {
                const PxU16 a = PxU16(row * n + column);
                const PxU16 b = PxU16(a + 1);
                const PxU16 c = PxU16(a + n);
                const PxU16 d = PxU16(c + 1);
                for (PxU16 index : {a, c, b, b, c, d})
                    triangles.push_back(index);
            }
        return Make(particles, triangles, pose, flags);
    }

    PxCloth* Make(const std::vector<PxClothParticle>& particles, const std::vector<PxU16>& triangles,
                  const PxTransform& pose, PxClothFlags flags)
    {
        PxClothMeshDesc desc;
        desc.points.data = &particles[0].pos;
        desc.points.stride = sizeof(PxClothParticle);
        desc.points.count = PxU32(particles.size());
        desc.invMasses.data = &particles[0].invWeight;
        desc.invMasses.stride = sizeof(PxClothParticle);
        desc.invMasses.count = PxU32(particles.size());
        desc.triangles.data = triangles.data();
        desc.triangles.stride = 3 * sizeof(PxU16);
        desc.triangles.count = PxU32(triangles.size() / 3);
        desc.flags = PxMeshFlag::e16_BIT_INDICES;
        PxClothFabric* fabric = PxClothFabricCreate(physics.Physics(), desc, PxVec3(0, -1, 0));
        if (fabric == nullptr)
            return nullptr;
        fabrics.push_back(fabric);
        PxCloth* cloth = physics.Physics().createCloth(pose, *fabric, particles.data(), flags);
        if (cloth != nullptr)
            scene->addActor(*cloth);
        return cloth;
    }

    // Three particles without stiffness between them: each moves alone.
    PxCloth* MakeLooseTriangle(const PxVec3 (&corners)[3], PxClothFlags flags)
    {
        const std::vector<PxClothParticle> particles = {{corners[0], 1.0f}, {corners[1], 1.0f}, {corners[2], 1.0f}};
        PxCloth* cloth = Make(particles, {0, 1, 2}, PxTransform(PxIdentity), flags);
        if (cloth != nullptr)
            for (auto type : {PxClothFabricPhaseType::eVERTICAL, PxClothFabricPhaseType::eHORIZONTAL,
                              PxClothFabricPhaseType::eBENDING, PxClothFabricPhaseType::eSHEARING})
                cloth->setStretchConfig(type, PxClothStretchConfig(0.0f));
        return cloth;
    }

    void Step(int count)
    {
        for (int i = 0; i < count; ++i)
            PhysicsScenes::StepScene(*scene, kClothStep);
    }

    static std::vector<PxVec3> Positions(PxCloth& cloth)
    {
        PxClothParticleData* data = cloth.lockParticleData();
        std::vector<PxVec3> positions;
        for (PxU32 i = 0; i < cloth.getNbParticles(); ++i)
            positions.push_back(data->particles[i].pos);
        data->unlock();
        return positions;
    }

    // Moves particle index now and in the previous step (its velocity is
    // (now - before) per step).
    static void Place(PxCloth& cloth, PxU32 index, const PxVec3& now, const PxVec3& before)
    {
        PxClothParticleData* data = cloth.lockParticleData();
        std::vector<PxClothParticle> current(data->particles, data->particles + cloth.getNbParticles());
        std::vector<PxClothParticle> previous(data->previousParticles,
                                              data->previousParticles + cloth.getNbParticles());
        data->unlock();
        current[index].pos = now;
        previous[index].pos = before;
        cloth.setParticles(current.data(), previous.data());
    }
};
} // namespace

// A cloth dropped on a static sphere of radius 1 drapes over it with
// eSCENE_COLLISION, and falls through it without.
TEST(PhysXCloth, ClothDrapesOverASphereShapeOfTheScene)
{
    for (bool sceneCollision : {true, false})
    {
        SCOPED_TRACE(sceneCollision ? "scene collision" : "no scene collision");
        ClothFixture f;
        PxRigidStatic* ball = f.physics.Physics().createRigidStatic(PxTransform(PxIdentity));
        ASSERT_NE(nullptr, ball->createShape(PxSphereGeometry(1.0f), f.physics.Material()));
        f.scene->addActor(*ball);
        const PxU32 n = 9;
        PxCloth* cloth = f.MakeGrid(n, 3.0f, 1.5f, PxTransform(PxIdentity),
                                    sceneCollision ? PxClothFlags(PxClothFlag::eSCENE_COLLISION) : PxClothFlags());
        ASSERT_NE(nullptr, cloth);
        cloth->setDampingCoefficient(PxVec3(0.1f));
        f.Step(120);
        const std::vector<PxVec3> positions = ClothFixture::Positions(*cloth);
        const PxVec3 centre = positions[(n / 2) * n + n / 2];
        const PxVec3 corner = positions[0];
        if (sceneCollision)
        {
            EXPECT_NEAR(1.0f, centre.y, 0.02f) << "resting on the top";
            EXPECT_LT(corner.y, 0.5f) << "the edges hang down";
            for (const PxVec3& p : positions)
                EXPECT_GE(p.magnitude(), 0.99f) << "no particle inside the sphere";
        }
        else
        {
            EXPECT_LT(centre.y, -0.5f) << "fell through";
        }
        EXPECT_EQ(0, f.errors.Total());
    }
}

// Each setting against its absence, on loose particles (no stiffness).
TEST(PhysXCloth, FrictionSweptContactCollisionMassInertiaAndSleepTakeEffect)
{
    // Friction: a particle on a collision sphere 45 degrees off its top
    // slides off without friction and stays with full friction.
    for (PxReal friction : {0.0f, 1.0f})
    {
        SCOPED_TRACE(friction);
        ClothFixture f;
        const PxReal s = std::sqrt(0.5f);
        const PxVec3 corners[3] = {PxVec3(s, s, 0), PxVec3(5, 0, 0), PxVec3(5, 0, 1)};
        PxCloth* cloth = f.MakeLooseTriangle(corners, PxClothFlags());
        ASSERT_NE(nullptr, cloth);
        const PxClothCollisionSphere sphere{PxVec3(0.0f), 1.0f};
        cloth->setCollisionSpheres(&sphere, 1);
        cloth->setFrictionCoefficient(friction);
        f.Step(30);
        const PxReal moved = (ClothFixture::Positions(*cloth)[0] - corners[0]).magnitude();
        if (friction == 0.0f)
            EXPECT_GT(moved, 0.3f);
        else
            EXPECT_LT(moved, 0.05f);
    }

    // Swept contact: a particle crossing a thin sphere within one step stops
    // at it only with eSWEPT_CONTACT.
    for (bool swept : {false, true})
    {
        SCOPED_TRACE(swept ? "swept" : "not swept");
        ClothFixture f;
        const PxVec3 corners[3] = {PxVec3(-0.3f, 0, 0), PxVec3(5, 0, 0), PxVec3(5, 0, 1)};
        PxCloth* cloth = f.MakeLooseTriangle(corners, swept ? PxClothFlags(PxClothFlag::eSWEPT_CONTACT) : PxClothFlags());
        ASSERT_NE(nullptr, cloth);
        cloth->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
        const PxClothCollisionSphere sphere{PxVec3(0.0f), 0.05f};
        cloth->setCollisionSpheres(&sphere, 1);
        ClothFixture::Place(*cloth, 0, PxVec3(-0.3f, 0, 0), PxVec3(-0.8f, 0, 0));
        f.Step(1);
        const PxReal x = ClothFixture::Positions(*cloth)[0].x;
        if (swept)
            EXPECT_NEAR(-0.05f, x, 1e-3f);
        else
            EXPECT_GT(x, 0.1f);
    }

    // Collision mass scale: a particle resting on a sphere is heavier
    // against the fabric, so its stretched neighbours pull it less.
    PxReal pulled[2] = {};
    for (int heavy = 0; heavy < 2; ++heavy)
    {
        ClothFixture f;
        const std::vector<PxClothParticle> particles = {
            {PxVec3(0, 1, 0), 1.0f}, {PxVec3(1, 1, 0), 1.0f}, {PxVec3(0, 1, 1), 1.0f}};
        PxCloth* cloth = f.Make(particles, {0, 1, 2}, PxTransform(PxIdentity), PxClothFlags());
        ASSERT_NE(nullptr, cloth);
        cloth->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
        cloth->setCollisionMassScale(heavy != 0 ? 100.0f : 0.0f);
        const PxClothCollisionSphere sphere{PxVec3(0, 0, 0), 1.0f};
        cloth->setCollisionSpheres(&sphere, 1);
        f.Step(1);
        // Stretch the two free corners; the next steps pull the first.
        ClothFixture::Place(*cloth, 1, PxVec3(2, 1, 0), PxVec3(2, 1, 0));
        ClothFixture::Place(*cloth, 2, PxVec3(0, 1, 2), PxVec3(0, 1, 2));
        f.Step(1);
        pulled[heavy] = (ClothFixture::Positions(*cloth)[0] - PxVec3(0, 1, 0)).magnitude();
    }
    EXPECT_GT(pulled[0], 0.1f);
    EXPECT_LT(pulled[1], 0.3f * pulled[0]);

    // Inertia: the frame moves 1 along X; with linear inertia 1 the
    // particles stay where they were in the world, with 0 they go along.
    for (PxReal inertia : {0.0f, 1.0f})
    {
        SCOPED_TRACE(inertia);
        ClothFixture f;
        PxCloth* cloth = f.MakeGrid(3, 1.0f, 0.0f, PxTransform(PxIdentity), PxClothFlags());
        ASSERT_NE(nullptr, cloth);
        cloth->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
        cloth->setLinearInertiaScale(PxVec3(inertia));
        cloth->setAngularInertiaScale(PxVec3(inertia));
        const PxVec3 start = ClothFixture::Positions(*cloth)[4];
        cloth->setTargetPose(PxTransform(PxVec3(1, 0, 0), PxQuat(PxIdentity)));
        f.Step(1);
        const PxVec3 world = cloth->getGlobalPose().transform(ClothFixture::Positions(*cloth)[4]);
        EXPECT_NEAR(start.x + (1.0f - inertia), world.x, 1e-4f);
    }

    // Sleep: a falling cloth slower than its sleep velocity stops after a
    // few steps; setParticles wakes it.
    for (PxReal sleepVelocity : {0.0f, 100.0f})
    {
        SCOPED_TRACE(sleepVelocity);
        ClothFixture f;
        PxCloth* cloth = f.MakeGrid(3, 1.0f, 0.0f, PxTransform(PxIdentity), PxClothFlags());
        ASSERT_NE(nullptr, cloth);
        cloth->setSleepLinearVelocity(sleepVelocity);
        f.Step(60);
        const PxReal drop = -ClothFixture::Positions(*cloth)[4].y;
        if (sleepVelocity > 0.0f)
        {
            EXPECT_LT(drop, 0.2f) << "asleep after a few steps";
            const PxVec3 p = ClothFixture::Positions(*cloth)[4];
            ClothFixture::Place(*cloth, 4, p, p);
            f.Step(1);
            EXPECT_LT(ClothFixture::Positions(*cloth)[4].y, p.y) << "woken";
        }
        else
        {
            EXPECT_GT(drop, 4.0f);
        }
    }
}
