// UnloadUnusedAssets: the mark-and-sweep over the object registry that
// destroys every loaded object nothing alive refers to. Roots are scene
// components, the global managers, objects with hide flag 32 and, through the
// script layer's hooks, whatever managed code still reaches. Main thread, as
// the main-thread step of UnloadUnusedAssetsOperation.
#pragma once

#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Services/Preload/AsyncOperation.h"

#include <cstddef>

class Object;

// What the sweep needs of the script layer, installed by it. Without hooks
// (or with unload mode 0) no managed walk runs and script components are
// followed through their transfer like any other class.
struct UnloadScriptHooks
{
    // Receives the instance IDs of engine objects reached from managed code.
    typedef void (*ReportReached)(const InstanceID* instanceIDs, std::size_t count, void* context);

    // Starts a walk over managed objects of the engine's object class; null
    // when the runtime can't walk.
    void* (*beginWalk)(std::size_t capacity, ReportReached report, void* context) = nullptr;
    // Walks from the runtime's static fields.
    void (*walkStatics)(void* walk) = nullptr;
    // A script component: its script object's instance ID (0 for none).
    InstanceID (*scriptOf)(Object& behaviour) = nullptr;
    // Adds the component's managed instance and its running coroutines'
    // enumerators as roots and walks from them at once.
    void (*walkBehaviour)(void* walk, Object& behaviour) = nullptr;
    // Clears the marks and frees the walk.
    void (*finishWalk)(void* walk) = nullptr;
    // The teardown messages of a script component about to be unloaded.
    void (*teardownBehaviour)(Object& behaviour) = nullptr;
};
UnloadScriptHooks& GetUnloadScriptHooks();

// One complete collection; a non-zero mode includes the managed walk. Prints
// the count and the phase times to the console.
void UnloadUnusedAssets(int unloadMode);

// Closes unused files on the loading thread, then sweeps on the main thread;
// nothing else is performed in between.
class UnloadUnusedAssetsOperation : public PreloadManagerOperation
{
public:
    explicit UnloadUnusedAssetsOperation(int unloadMode) : m_UnloadMode(unloadMode) {}

    void Perform() override;
    void IntegrateMainThread() override;
    bool CanContinueBeforeIntegration() const override { return false; }

private:
    int m_UnloadMode;
};

// Creates and queues the operation; the caller owns the creation reference.
UnloadUnusedAssetsOperation* UnloadUnusedAssetsAsync(int unloadMode);
