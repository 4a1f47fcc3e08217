// The sample's particle system in the whole player: loaded with the first
// scene, stepped by the player's particle hooks every frame.
#include "Classes/Player/PlayerStages.h"
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Classes/Shell/InProcessPlayer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
ParticleSystem* FindSparks()
{
    dynamic_array<Object*> systems(kMemTempAlloc);
    ListObjectsOfClass(ParticleSystem::kClassID, systems, false);
    for (Object* object : systems)
    {
        auto* system = static_cast<ParticleSystem*>(object);
        if (system->GetGameObjectPtr() != nullptr && std::strcmp(system->GetName(), "Sparks") == 0)
            return system;
    }
    return nullptr;
}
} // namespace

TEST(ParticleSample, SparksPlaysAndEmitsAtItsRateThroughThePlayersHooks)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start();
    ASSERT_FALSE(HasFatalFailure());
    ParticleSystem* sparks = FindSparks();
    ASSERT_NE(nullptr, sparks);
    const float rate = sparks->GetModules().emission.rate.scalar;
    EXPECT_EQ(20.0f, rate);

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
