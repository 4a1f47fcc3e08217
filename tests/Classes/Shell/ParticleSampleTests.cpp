// The sample's particle systems in the whole player: loaded with the first
// scene, stepped by the player's particle hooks every frame, and drawn by
// their renderers with the sample's particle shader.
#include "Classes/Player/PlayerStages.h"
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Particles/Modules/CollisionModule.h"
#include "Runtime/Particles/Modules/ForceModule.h"
#include "Runtime/Particles/Modules/SizeModule.h"
#include "Runtime/Particles/Modules/VelocityModule.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Classes/Shell/InProcessPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{
ParticleSystem* FindSystem(const char* name)
{
    dynamic_array<Object*> systems(kMemTempAlloc);
    ListObjectsOfClass(ParticleSystem::kClassID, systems, false);
    for (Object* object : systems)
    {
        auto* system = static_cast<ParticleSystem*>(object);
        if (system->GetGameObjectPtr() != nullptr && std::strcmp(system->GetName(), name) == 0)
            return system;
    }
    return nullptr;
}

// Runs frames of 1/30 s for two seconds (long enough for every spark to
// fall), checking that no spark goes below floorY; the lowest height seen.
float LowestSparkOverTwoSeconds(ParticleSystem& sparks, float floorY)
{
    GetTimeManager()->SetCaptureFramerate(30);
    float lowest = 1e30f;
    for (int frame = 0; frame < 60; ++frame)
    {
        PlayerRunFrame();
        ParticleSystem::SyncJobs();
        const ParticleSystemParticles& particles = sparks.GetParticles();
        for (std::size_t i = 0; i < particles.GetCount(); ++i)
        {
            const Vector3f world = sparks.GetState().localToWorld.MultiplyPoint3(particles.position[i]);
            lowest = std::min(lowest, world.y);
            EXPECT_GE(world.y, floorY) << "frame " << frame << " particle " << i;
        }
    }
    GetTimeManager()->SetCaptureFramerate(0);
    return lowest;
}
} // namespace

TEST(ParticleSample, SparksPlaysAndEmitsAtItsRateThroughThePlayersHooks)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start();
    ASSERT_FALSE(HasFatalFailure());
    ParticleSystem* sparks = FindSystem("Sparks");
    ASSERT_NE(nullptr, sparks);
    const float rate = sparks->GetModules().emission.rate.scalar;
    EXPECT_EQ(20.0f, rate);
    const ParticleSystemModules& modules = sparks->GetModules();
    EXPECT_TRUE(modules.shape.enabled);
    EXPECT_EQ(kParticleShapeCone, modules.shape.type);
    EXPECT_TRUE(modules.velocity->enabled);
    EXPECT_TRUE(modules.size->enabled);

    const double start = GetTimeManager()->GetCurTime();
    for (int frame = 0; frame < 30; ++frame)
    {
        PlayerRunFrame();
        const double elapsed = GetTimeManager()->GetCurTime() - start + GetTimeManager()->GetDeltaTime();
        EXPECT_LE(double(sparks->GetParticles().GetCount()), rate * elapsed + 1.0) << frame;
    }
    EXPECT_TRUE(sparks->GetState().playing);
    EXPECT_GE(sparks->GetActiveIndex(), 0);
    EXPECT_GT(sparks->GetParticles().GetCount(), 0u);
    InProcessPlayer::Forget();
}

TEST(ParticleSample, GlowIsDrawnInItsColourInTheFirstFrame)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start();
    ASSERT_FALSE(HasFatalFailure());
    ParticleSystem* glow = FindSystem("Glow");
    ASSERT_NE(nullptr, glow);
    dynamic_array<Object*> cameras(kMemTempAlloc);
    ListObjectsOfClass(Camera::kClassID, cameras, false);
    ASSERT_EQ(1u, cameras.size());
    const Camera& camera = *static_cast<Camera*>(cameras[0]);

    PlayerRunFrame();
    ASSERT_EQ(1u, glow->GetParticles().GetCount());
    const Vector3f world = glow->GetState().localToWorld.MultiplyPoint3(glow->GetParticles().position[0]);
    const Vector3f screen = camera.WorldToScreenPoint(world);
    const int x = static_cast<int>(screen.x);
    const int y = static_cast<int>(screen.y);
    // In view, clear of the centre and the corners the first-scene tests read.
    ASSERT_GE(x, 2);
    ASSERT_LE(x, 29);
    ASSERT_GE(y, 2);
    ASSERT_LE(y, 29);
    ASSERT_FALSE(x >= 12 && x <= 20 && y >= 12 && y <= 20);
    std::uint8_t rgba[4] = {};
    ASSERT_TRUE(GetGfxDevice().CaptureScreenshot(x, y, 1, 1, rgba));
    // Its start colour (255, 0, 255) halved by the colour module's grey.
    EXPECT_NEAR(128, rgba[0], 3);
    EXPECT_NEAR(0, rgba[1], 3);
    EXPECT_NEAR(128, rgba[2], 3);
    InProcessPlayer::Forget();
}

TEST(ParticleSample, SparksFallOntoTheGroundAndStayAboveIt)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start();
    ASSERT_FALSE(HasFatalFailure());
    ParticleSystem* sparks = FindSystem("Sparks");
    ASSERT_NE(nullptr, sparks);
    const CollisionModule& collision = *sparks->GetModules().collision;
    ASSERT_TRUE(collision.enabled);
    ASSERT_EQ(0, collision.type);
    ASSERT_TRUE(sparks->GetModules().force->enabled);
    // The ground's transform is the plane: y = -1, facing up.
    const float groundY = -1.0f;
    const float lowest = LowestSparkOverTwoSeconds(*sparks, groundY - collision.particleRadius - 1e-4f);
    // The force pulled them down to the ground within the 60 frames.
    EXPECT_LT(lowest, groundY + 0.2f);
    InProcessPlayer::Forget();
}

// With world collision the sparks meet the ground's box collider (its top at
// y = -0.9, above the plane) through the player's raycast interface.
TEST(ParticleSample, SparksCollidingWithTheWorldStayOnTheGroundsCollider)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start();
    ASSERT_FALSE(HasFatalFailure());
    ParticleSystem* sparks = FindSystem("Sparks");
    ASSERT_NE(nullptr, sparks);
    ParticleSystem::SyncJobs();
    CollisionModule& collision = *sparks->GetModules().collision;
    collision.type = 1;
    // Every particle cast every step, no cache.
    collision.quality = 0;
    const float groundTop = -0.9f;
    const float lowest = LowestSparkOverTwoSeconds(*sparks, groundTop - collision.particleRadius - 1e-3f);
    EXPECT_LT(lowest, groundTop + 0.2f) << "they reached the ground";
    InProcessPlayer::Forget();
}
