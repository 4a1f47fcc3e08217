// The frame update on the job workers: a scene of twenty systems with
// sub-emitters gives bit-equal particles with no workers and with four,
// while the main thread, between the hooks, adds and destroys components on
// the systems' game objects, changes their renderers' render modes and waits
// for the jobs. The ThreadSanitizer build runs the same scene.
#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Particles/Renderer/ParticleSystemRenderer.h"
#include "Runtime/Particles/System/ParticleSystemManager.h"
#include "tests/Runtime/Particles/System/ParticleSystemTestScene.h"
#include "tests/Support/EngineClasses.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr int kParticleJobFrames = 200;
constexpr int kParticleJobPairs = 10;

class ParticleJobTest : public ::testing::Test
{
protected:
    void SetUp() override { StartEngineObjectsForTest(); }
    void TearDown() override
    {
        StopEngineObjectsForTest();
        if (JobSchedulerExists())
            JobSchedulerDestroy();
        SetJobSchedulerProcessorCountOverride(-1);
    }

    // Ten parents, each with a death sub-emitter of its own and the next
    // one's as birth sub-emitter; half simulate in world space and move.
    static std::uint64_t RunScene(int processors)
    {
        SetJobSchedulerProcessorCountOverride(processors);
        JobSchedulerCreate();
        std::vector<ParticleSystem*> parents, children;
        std::vector<ParticleSystemRenderer*> renderers;
        for (int i = 0; i < kParticleJobPairs; ++i)
        {
            ParticleTestSettings child;
            child.play = false;
            child.lifetime = 0.3f;
            child.speed = 1.0f;
            child.rate = 20.0f;
            child.seed = 100u + std::uint32_t(i);
            children.push_back(&MakeParticleSystem("Child", child));
            SetSingleBurst(*children.back(), 5);
            children.back()->GetModules().emission.rate.scalar = 20.0f;
        }
        for (int i = 0; i < kParticleJobPairs; ++i)
        {
            ParticleTestSettings parent;
            parent.rate = 40.0f + 5.0f * float(i);
            parent.lifetime = 0.5f;
            parent.speed = 2.0f;
            parent.gravity = 0.5f;
            parent.local = i % 2 == 0;
            parent.seed = 1u + std::uint32_t(i);
            ParticleSystem& system = MakeParticleSystem("Parent", parent);
            SubModule& sub = *system.GetModules().sub;
            sub.enabled = true;
            sub.subEmitterDeath.instanceID = children[std::size_t(i)]->GetInstanceID();
            sub.subEmitterBirth.instanceID = children[std::size_t((i + 1) % kParticleJobPairs)]->GetInstanceID();
            parents.push_back(&system);
            auto& renderer = *static_cast<ParticleSystemRenderer*>(Object::CreateByClassID(
                ParticleSystemRenderer::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
            renderer.Reset();
            AttachComponent(*system.GetGameObjectPtr(), renderer);
            renderers.push_back(&renderer);
        }

        ParticleSystem* extra = nullptr;
        for (int frame = 0; frame < kParticleJobFrames; ++frame)
        {
            for (int i = 1; i < kParticleJobPairs; i += 2)
                parents[std::size_t(i)]->GetTransformPtr()->SetPosition(Vector3f(0.01f * float(frame), 0.0f, 0.0f));
            ParticleSystem::BeginUpdateAll(1.0f / 60.0f);
            // LateUpdate's part: components come and go on the systems'
            // objects while the jobs run, and some readers wait first.
            Orvix::GameObject& host = *parents[std::size_t(frame % kParticleJobPairs)]->GetGameObjectPtr();
            if (extra != nullptr)
            {
                // Straight to deletion, its job possibly still running.
                DestroyObjectNow(extra);
                extra = nullptr;
            }
            else
            {
                extra = static_cast<ParticleSystem*>(Object::CreateByClassID(
                    ParticleSystem::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
                extra->Reset();
                extra->GetMainState().randomSeed = 77;
                extra->GetModules().emission.rate.scalar = 30.0f;
                AttachComponent(host, *extra);
            }
            // Scripts set render modes without waiting: stretched bounds,
            // mesh-mode axes, and modes nothing draws.
            static constexpr int kModes[] = {kParticleRenderStretched, kParticleRenderMeshes, 7,
                                             kParticleRenderCameraFacing};
            renderers[std::size_t(frame % kParticleJobPairs)]->SetRenderMode(kModes[frame % 4]);
            if (frame % 7 == 0)
                ParticleSystem::SyncJobs();
            ParticleSystem::EndUpdateAll();
        }

        std::uint64_t hash = 14695981039346656037ull;
        std::size_t total = 0;
        for (const std::vector<ParticleSystem*>* group : {&parents, &children})
            for (ParticleSystem* system : *group)
            {
                hash = HashParticles(system->GetParticles(), hash);
                total += system->GetParticles().GetCount();
            }
        EXPECT_GT(total, 100u);
        DestroyAllObjectsForTest();
        JobSchedulerDestroy();
        return hash;
    }
};
} // namespace

TEST_F(ParticleJobTest, NoWorkersAndFourWorkersGiveBitEqualParticles)
{
    const std::uint64_t alone = RunScene(1);
    const std::uint64_t workers = RunScene(5);
    EXPECT_EQ(alone, workers);
    EXPECT_EQ(988463758321945053ull, alone) << alone;
}
