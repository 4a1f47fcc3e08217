// The legacy particle module's steps over emitters, animators and world
// colliders made here (the system registers none of those components):
// emission limits and carries, the animator pass, world collision against
// a small analytic world, and the module's registration and empty walk.
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Particles/Legacy/LegacyParticlesModule.h"
#include "tests/Runtime/Particles/System/AnalyticRaycast.h"
#include "tests/Support/EngineClasses.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The expected values below are worked out for this step, so changing it means recomputing them.
constexpr float kLegacyStep = 0.02f;

// An emitter placing new particles at the base position with the base
// velocity, size 0.1 and the emitter's largest energy.
class TestLegacyEmitter : public LegacyParticleEmitter
{
public:
    // These pointers are borrowed from the test, and null stands for a missing animator or
    // collider.
    Orvix::GameObject* gameObject = nullptr;
    LegacyParticleAnimator* animator = nullptr;
    LegacyWorldParticleCollider* collider = nullptr;
    int moved = 0;

    Orvix::GameObject* GetGameObject() const override { return gameObject; }
    LegacyParticleAnimator* GetAnimator() override { return animator; }
    LegacyWorldParticleCollider* GetWorldCollider() override { return collider; }
    void FillNewParticles(std::size_t first, const Vector3f& velocity, const Vector3f& position, float) override
    {
        // The array must already have grown when this is called: slots from `first` on are
        // overwritten, and the particles before it keep their state.
        for (std::size_t i = first; i < particles.size(); ++i)
        {
            LegacyParticle& p = particles[i];
            p = LegacyParticle{};
            p.position = position;
            p.velocity = velocity;
            p.size = 0.1f;
            // Taking the largest energy instead of a random one keeps each test's lifetimes
            // predictable.
            p.energy = p.startEnergy = maxEnergy;
        }
    }
    // Counts the calls, so a test can tell an update that emitted nothing from one that was
    // skipped.
    void OnParticlesMoved() override { ++moved; }
};

LegacyParticle MovingParticle(const Vector3f& position, const Vector3f& velocity, float energy)
{
    LegacyParticle p{};
    p.position = position;
    p.velocity = velocity;
    p.size = 0.1f;
    p.energy = p.startEnergy = energy;
    return p;
}

// Most tests hand the emitter straight to one step of the module and never register it. TearDown
// removes it all the same, so removing an unknown emitter has to be harmless.
class LegacyParticlesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartEngineObjectsForTest();
        m_Emitter.gameObject = CreateGameObjectWithComponents("Legacy", {"Transform"});
    }
    void TearDown() override
    {
        // The analytic world is a local of the test body and is gone by now, so the global pointer
        // to it must be cleared.
        SetIRaycast(nullptr);
        LegacyParticles::RemoveEmitter(m_Emitter);
        StopEngineObjectsForTest();
    }

    TestLegacyEmitter m_Emitter;
};
} // namespace

TEST_F(LegacyParticlesTest, CollisionBouncesOffTheFloorOrRemovesTheParticle)
{
    AnalyticRaycast world;
    world.AddPlane(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), 0, 0);
    SetIRaycast(&world);
    struct Case
    {
        float minKillSpeed, energyLoss;
        bool survives;
    };
    // The bounce gives (0, 2, 0): kill speed 3 removes it, and so does an
    // energy loss above the energy left.
    for (const Case& c : {Case{0.0f, 0.0f, true}, Case{3.0f, 0.0f, false}, Case{0.0f, 6.0f, false}})
    {
        // The collider and the particle array are set up afresh for each case, because a collision
        // changes or removes particles.
        LegacyWorldParticleCollider collider;
        collider.bounceFactor = 0.5f;
        collider.minKillSpeed = c.minKillSpeed;
        collider.energyLossOnCollision = c.energyLoss;
        m_Emitter.particles.clear();
        // At speed 4 the particle covers 0.08 in a step of 0.02, from y 0.06 down to -0.02, so its
        // path crosses the floor at 0.
        m_Emitter.particles.push_back(MovingParticle(Vector3f(0.0f, -0.02f, 0.0f), Vector3f(0.0f, -4.0f, 0.0f), 5.0f));
        // Resting: never tested, though it lies below the floor.
        m_Emitter.particles.push_back(MovingParticle(Vector3f(1.0f, -0.5f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), 5.0f));
        LegacyParticles::Collide(m_Emitter, collider, kLegacyStep);
        if (c.survives)
        {
            ASSERT_EQ(2u, m_Emitter.particles.size());
            // The incoming speed of 4 times the bounce factor 0.5 gives 2 upwards.
            EXPECT_NEAR(2.0f, m_Emitter.particles[0].velocity.y, 1e-5f);
            // The particle is set down 0.51 of its size above the plane, 0.051 for size 0.1, just
            // clear of touching it with half its size.
            EXPECT_NEAR(0.51f * 0.1f, m_Emitter.particles[0].position.y, 1e-6f);
            EXPECT_FLOAT_EQ(5.0f, m_Emitter.particles[0].energy);
        }
        else
        {
            // The last particle took the removed one's slot.
            ASSERT_EQ(1u, m_Emitter.particles.size());
            EXPECT_EQ(1.0f, m_Emitter.particles[0].position.x);
            EXPECT_EQ(-0.5f, m_Emitter.particles[0].position.y);
        }
    }
}

TEST_F(LegacyParticlesTest, LocalEmittersCollideInWorldSpace)
{
    AnalyticRaycast world;
    world.AddPlane(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), 0, 0);
    SetIRaycast(&world);
    // The transform is only moved, not turned or scaled, so velocities are the same in local and
    // world space and just the positions need converting.
    m_Emitter.gameObject->GetTransform()->SetPosition(Vector3f(0.0f, 2.0f, 0.0f));
    m_Emitter.useWorldSpace = 0;
    LegacyWorldParticleCollider collider;
    collider.bounceFactor = 1.0f;
    // Local y -2.02 is world y -0.02.
    m_Emitter.particles.push_back(MovingParticle(Vector3f(0.0f, -2.02f, 0.0f), Vector3f(0.0f, -4.0f, 0.0f), 5.0f));
    LegacyParticles::Collide(m_Emitter, collider, kLegacyStep);
    ASSERT_EQ(1u, m_Emitter.particles.size());
    EXPECT_NEAR(4.0f, m_Emitter.particles[0].velocity.y, 1e-5f);
    // The world height after the bounce is 0.051, as in the floor test. Taking off the emitter's
    // height of 2 gives the local -1.949 that is stored back.
    EXPECT_NEAR(0.051f - 2.0f, m_Emitter.particles[0].position.y, 1e-5f);
}

// This is the particle that bounces in the floor test, but no raycast interface is set. Its
// velocity has to stay exactly as it was.
TEST_F(LegacyParticlesTest, WithoutRaycastInterfaceNothingCollides)
{
    LegacyWorldParticleCollider collider;
    m_Emitter.particles.push_back(MovingParticle(Vector3f(0.0f, -0.02f, 0.0f), Vector3f(0.0f, -4.0f, 0.0f), 5.0f));
    LegacyParticles::Collide(m_Emitter, collider, kLegacyStep);
    EXPECT_EQ(-4.0f, m_Emitter.particles[0].velocity.y);
}

TEST_F(LegacyParticlesTest, EmissionCarriesFractionsAndNeverPassesTheLimit)
{
    // Continuous at 10 per second: half a particle per 0.05 s frame.
    m_Emitter.minEmission = m_Emitter.maxEmission = 10.0f;
    m_Emitter.maxEnergy = 5.0f;
    LegacyParticles::UpdateEmitter(m_Emitter, 0.05f);
    EXPECT_EQ(0u, m_Emitter.particles.size());
    EXPECT_FLOAT_EQ(0.5f, m_Emitter.emissionCarry);
    // The carried 0.5 and this frame's 0.5 make one whole particle.
    LegacyParticles::UpdateEmitter(m_Emitter, 0.05f);
    EXPECT_EQ(1u, m_Emitter.particles.size());
    // The callback also ran for the first frame, which emitted nothing.
    EXPECT_EQ(2, m_Emitter.moved);
    EXPECT_EQ(1, m_Emitter.work.everEmitted);

    // One-shot: only while the array is empty.
    TestLegacyEmitter shot;
    shot.gameObject = m_Emitter.gameObject;
    shot.oneShot = 1;
    // For a one-shot emitter this is a count, not a rate: all 7 appear in a single step of 0.02 s.
    // The second update finds them alive and adds none.
    shot.minEmission = shot.maxEmission = 7.0f;
    shot.maxEnergy = 5.0f;
    LegacyParticles::UpdateEmitter(shot, kLegacyStep);
    EXPECT_EQ(7u, shot.particles.size());
    LegacyParticles::UpdateEmitter(shot, kLegacyStep);
    EXPECT_EQ(7u, shot.particles.size());

    // A huge continuous rate stops at the limit.
    TestLegacyEmitter flood;
    flood.gameObject = m_Emitter.gameObject;
    flood.minEmission = flood.maxEmission = 1e9f;
    // Energy 100 outlasts the three frames of 1 s, so the array stays full. Each later frame then
    // has to add nothing, although 1e9 more particles are due.
    flood.maxEnergy = 100.0f;
    for (int frame = 0; frame < 3; ++frame)
    {
        LegacyParticles::UpdateEmitter(flood, 1.0f);
        EXPECT_EQ(kLegacyMaxParticles, flood.particles.size()) << frame;
    }
}

// Covers removal in the middle of a pass: the last particle moves into the freed slot and must
// still be handled, once, in that same pass.
TEST_F(LegacyParticlesTest, AnimatorAgesMovesAndRemovesTheSpent)
{
    LegacyParticleAnimator animator;
    animator.force = Vector3f(0.0f, -10.0f, 0.0f);
    animator.damping = 1.0f;
    m_Emitter.animator = &animator;
    m_Emitter.particles.push_back(MovingParticle(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), 0.01f));
    m_Emitter.particles.push_back(MovingParticle(Vector3f(5.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), 1.0f));
    LegacyParticles::Animate(m_Emitter, animator, kLegacyStep);
    // The first ran out of energy; the second took its slot and moved.
    ASSERT_EQ(1u, m_Emitter.particles.size());
    const LegacyParticle& p = m_Emitter.particles[0];
    // 1 - 0.02 = 0.98 shows that the moved particle was aged exactly once; the first went from
    // 0.01 to below zero.
    EXPECT_FLOAT_EQ(0.98f, p.energy);
    EXPECT_FLOAT_EQ(-0.2f, p.velocity.y);
    EXPECT_FLOAT_EQ(5.0f + 0.02f, p.position.x);
    // Velocity is updated before position: -10 * 0.02 = -0.2, then -0.2 * 0.02 = -0.004. The old
    // velocity would have left y at 0. Damping of 1 leaves the speed along x unchanged.
    EXPECT_FLOAT_EQ(-0.004f, p.position.y);
    // With one survivor both corners of the bounds equal its position, so the removed particle at
    // the origin is not counted.
    EXPECT_EQ(p.position, m_Emitter.work.boundsMin);
    EXPECT_EQ(p.position, m_Emitter.work.boundsMax);
}

// The hook slots are global, so the test ends with Cleanup, which must leave the slot null. Update
// is also called while the list is empty.
TEST_F(LegacyParticlesTest, TheModuleTakesTheLegacyHookAndWalksOnlyItsEmitters)
{
    LegacyParticles::Initialize();
    EXPECT_EQ(&LegacyParticles::Update, GetPlayerLoopHooks().slots[kParticlesDeltaTimeHook]);
    EXPECT_EQ(0, LegacyParticles::GetEmitterCount());
    LegacyParticles::Update();
    LegacyParticles::AddEmitter(m_Emitter);
    // Adding the same emitter again must not list it twice; one removal then empties the list.
    LegacyParticles::AddEmitter(m_Emitter);
    EXPECT_EQ(1, LegacyParticles::GetEmitterCount());
    LegacyParticles::RemoveEmitter(m_Emitter);
    EXPECT_EQ(0, LegacyParticles::GetEmitterCount());
    LegacyParticles::Cleanup();
    EXPECT_EQ(nullptr, GetPlayerLoopHooks().slots[kParticlesDeltaTimeHook]);
}

TEST_F(LegacyParticlesTest, InactiveOrDisabledEmittersAreLeftAlone)
{
    // At 100 per second, 0.1 s would bring 10 particles, so a count of 0 shows that the update was
    // skipped.
    m_Emitter.minEmission = m_Emitter.maxEmission = 100.0f;
    m_Emitter.maxEnergy = 1.0f;
    m_Emitter.enabled = 0;
    LegacyParticles::UpdateEmitter(m_Emitter, 0.1f);
    EXPECT_EQ(0u, m_Emitter.particles.size());
    // Enabled again, so that the inactive game object is the only reason left for skipping.
    m_Emitter.enabled = 1;
    m_Emitter.gameObject->SetActive(false);
    LegacyParticles::UpdateEmitter(m_Emitter, 0.1f);
    EXPECT_EQ(0u, m_Emitter.particles.size());
    EXPECT_EQ(0, m_Emitter.moved);
}
