// The particle module's interface as lower layers reach it through
// GetIParticleSystem (null while no particle module is registered): the
// renderers' refresh waits for the particle jobs before it touches any
// renderer. Main thread.
#pragma once

class IParticleSystem
{
public:
    virtual ~IParticleSystem() = default;
    // Waits for this frame's particle jobs and finishes their systems;
    // nothing when no jobs are running.
    virtual void SyncJobs() = 0;
};
