// The particle systems' hook into the engine's frame: the engine's particle
// module (GetIParticleSystem), the begin and end hooks of PlayerLoop, and
// the update that steps a freshly integrated scene's systems at once.
// Main thread.
#pragma once

#include "Runtime/Core/Callbacks/IParticleSystem.h"

struct SceneLoadContext;

class ParticlesModule : public IParticleSystem
{
public:
    void SyncJobs() override;

    // Module initialise and clean-up: make (or drop) the module, fill (or
    // clear) the two hook slots and the after-scene-integration update.
    static void Create();
    static void Destroy();

    // Begin and end of the frame's particle update, with the frame's time.
    static void BeginUpdateHook();
    static void EndUpdateHook();
    // Both at once, after a loaded scene was integrated.
    static void UpdateAllHook(int sceneHandle, SceneLoadContext* context, int loadMode);
};

// Adds Create and Destroy to the module initialise and clean-up lists; the
// player's module registration calls it.
void RegisterParticlesModule();
