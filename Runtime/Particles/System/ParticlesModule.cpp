/*
 * Connects the particle update to the engine by forwarding the frame's two hooks and the module's
 * SyncJobs to ParticleSystem's static functions. RegisterParticlesModule queues Create and
 * Destroy; Create fills the hook slots and the scene callback, and Destroy empties them again.
 */
#include "Runtime/Particles/System/ParticlesModule.h"

#include "Runtime/Core/Callbacks/EngineCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <memory>

namespace
{
std::unique_ptr<ParticlesModule> s_ParticlesModule;

// Without a time manager the step is 0, which BeginUpdateAll treats as too short to run.
float ParticleFrameDeltaTime()
{
    TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}
} // namespace

void ParticlesModule::SyncJobs()
{
    ParticleSystem::SyncJobs();
}

void ParticlesModule::Create()
{
    // A repeated call would replace the published module and register UpdateAllHook a second time.
    if (s_ParticlesModule != nullptr)
        return;
    s_ParticlesModule = std::make_unique<ParticlesModule>();
    SetIParticleSystem(s_ParticlesModule.get());
    GetPlayerLoopHooks().slots[kParticlesBeginUpdateHook] = &ParticlesModule::BeginUpdateHook;
    GetPlayerLoopHooks().slots[kParticlesEndUpdateHook] = &ParticlesModule::EndUpdateHook;
    RegisterGlobalCallback(GetEngineCallbackLists().afterSceneObjectsIntegrated, &ParticlesModule::UpdateAllHook);
}

void ParticlesModule::Destroy()
{
    if (s_ParticlesModule == nullptr)
        return;
    // Wait first: once the end hook is cleared, the frame no longer finishes these jobs.
    ParticleSystem::SyncJobs();
    UnregisterGlobalCallback(GetEngineCallbackLists().afterSceneObjectsIntegrated, &ParticlesModule::UpdateAllHook);
    GetPlayerLoopHooks().slots[kParticlesBeginUpdateHook] = nullptr;
    GetPlayerLoopHooks().slots[kParticlesEndUpdateHook] = nullptr;
    // Unpublish before the reset, or the engine would keep a dangling pointer.
    SetIParticleSystem(nullptr);
    s_ParticlesModule.reset();
}

void ParticlesModule::BeginUpdateHook()
{
    ParticleSystem::BeginUpdateAll(ParticleFrameDeltaTime());
}

void ParticlesModule::EndUpdateHook()
{
    ParticleSystem::EndUpdateAll();
}

void ParticlesModule::UpdateAllHook(int, SceneLoadContext*, int)
{
    BeginUpdateHook();
    EndUpdateHook();
}

void RegisterParticlesModule()
{
    ModuleCallbackLists& lists = GetModuleCallbackLists();
    RegisterGlobalCallback(lists.initialize, &ParticlesModule::Create);
    RegisterGlobalCallback(lists.cleanup, &ParticlesModule::Destroy);
}
