// The particle module's place in the engine: its hook slots, the interface
// the renderers' refresh waits through, and the scene-integration update.
#include "Runtime/Core/Callbacks/EngineCallbacks.h"
#include "Runtime/Core/Callbacks/IParticleSystem.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/Particles/System/ParticleSystemManager.h"
#include "Runtime/Particles/System/ParticlesModule.h"
#include "tests/Runtime/Particles/System/ParticleSystemTestScene.h"
#include "tests/Support/EngineClasses.h"

#include <gtest/gtest.h>

namespace
{
// Checks what ParticlesModule installs in the engine and what it takes out again. Create fills two
// player-loop slots, an engine callback list and the interface returned by GetIParticleSystem;
// Destroy must clear the same places. Between the two calls, one system is updated through
// BeginUpdateAll and finished through the interface's SyncJobs. The engine objects must be running
// before Create, and TearDown calls Destroy before stopping them.
class ParticlesModuleTest : public ::testing::Test
{
protected:
    void SetUp() override { StartEngineObjectsForTest(); }
    void TearDown() override
    {
        // Runs even when the test has already called Destroy, so Destroy must accept a second
        // call. It also clears the hooks when an ASSERT ends the test early.
        ParticlesModule::Destroy();
        StopEngineObjectsForTest();
    }
};
} // namespace

TEST_F(ParticlesModuleTest, CreateFillsTheHooksAndTheInterfaceAndDestroyEmptiesThem)
{
    ParticlesModule::Create();
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    EXPECT_EQ(&ParticlesModule::BeginUpdateHook, hooks.slots[kParticlesBeginUpdateHook]);
    EXPECT_EQ(&ParticlesModule::EndUpdateHook, hooks.slots[kParticlesEndUpdateHook]);
    EXPECT_TRUE(GetEngineCallbackLists().afterSceneObjectsIntegrated.Contains(&ParticlesModule::UpdateAllHook));
    ASSERT_NE(nullptr, GetIParticleSystem());

    // The interface's wait finishes a frame the begin hook started.
    ParticleTestSettings settings;
    settings.rate = 100.0f;
    ParticleSystem& system = MakeParticleSystem("Waited", settings);
    ParticleSystem::BeginUpdateAll(0.02f);
    ASSERT_TRUE(GetParticleSystemManager()->jobsInFlight);
    GetIParticleSystem()->SyncJobs();
    EXPECT_FALSE(GetParticleSystemManager()->jobsInFlight);
    // At 100 particles a second, a step of 0.02 s emits 2.
    EXPECT_EQ(2u, system.GetParticles().GetCount());

    ParticlesModule::Destroy();
    EXPECT_EQ(nullptr, hooks.slots[kParticlesBeginUpdateHook]);
    EXPECT_EQ(nullptr, hooks.slots[kParticlesEndUpdateHook]);
    EXPECT_FALSE(GetEngineCallbackLists().afterSceneObjectsIntegrated.Contains(&ParticlesModule::UpdateAllHook));
    EXPECT_EQ(nullptr, GetIParticleSystem());
}
