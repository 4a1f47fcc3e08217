// ParticleSystem (class 198): the component that owns one system's settings
// (main settings and sixteen modules), its live and staging particles, its
// playback state and the bookkeeping the frame update keeps per system.
// Main thread, except the system's own job during the frame update.
#pragma once

#include "Runtime/Core/Scene/GameObject/Component.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"

#include <cstdint>
#include <memory>

class ParticleSystem : public Orvix::Component
{
public:
    static constexpr int kClassID = 198;

    ParticleSystem(MemoryLabel label, ObjectCreationMode mode);
    ~ParticleSystem() override;

    int GetClassID() const override { return kClassID; }
    // "m_GameObject", then the main settings and the module nodes; after the
    // reading kinds the fast-forward eligibility is recomputed and the
    // fast-forward mode held off until the next restart.
    ORVIX_DECLARE_OBJECT_TRANSFER

    // The load-time test of the fast-forward mode: local simulation, a start
    // lifetime of a constant or one curve, time emission, none of the modules
    // that need the particles' history, and closed forms for the rest.
    bool SupportsProceduralMode() const;

    ParticleSystemMainState& GetMainState() { return *m_Main; }
    const ParticleSystemMainState& GetMainState() const { return *m_Main; }
    ParticleSystemState& GetState() { return *m_State; }
    const ParticleSystemState& GetState() const { return *m_State; }
    ParticleSystemModules& GetModules() { return m_Modules; }
    const ParticleSystemModules& GetModules() const { return m_Modules; }
    ParticleSystemParticles& GetParticles() { return m_Particles; }
    ParticleSystemParticles& GetStagingParticles() { return m_StagingParticles; }

    std::int32_t GetActiveIndex() const { return m_ActiveIndex; }

    // Joins the frame update's list (nothing when already in it) and reserves
    // room for the particles it is expected to hold.
    void AddToActiveList();
    // Leaves the list; the last entry takes the freed slot.
    void RemoveFromActiveList();

    // Stops emitting; live particles finish their lives.
    void Stop();
    // Freezes the system where it is; a later play resumes without restart.
    void Pause();
    // Playing, paused, or holding particles.
    bool IsAlive() const;
    // Particles the system may hold at once: largest lifetime times largest
    // rate, plus the largest run of bursts within one lifetime.
    std::uint64_t EstimateMaxParticles() const;

    // Where in the cycle a restarted simulation of x seconds begins (time and
    // emission carry set) and how long it runs (simulated), for the fixed
    // step a. False when a non-looping system would be over, or (reported
    // with this system's ID) when the times are too large for the step to
    // register.
    bool ComputePrewarmStart(float& simulated, float x, float a);

    // An upper estimate of the sub-emitter requests one frame of dt may
    // queue per sub-emitter: the particles alive after each step of the
    // frame, summed, plus the live count at its end and a margin of five.
    // The system's own emission carry is left as it is.
    std::uint64_t EstimateRequestCount(bool fixedStep, float fixedDeltaTime, float dt);

private:
    ParticleSystemParticles m_Particles;
    // Particles that arrive while the system is not being stepped; merged
    // into m_Particles by the frame update.
    ParticleSystemParticles m_StagingParticles;
    std::unique_ptr<ParticleSystemMainState> m_Main;
    std::unique_ptr<ParticleSystemState> m_State;
    ParticleSystemModules m_Modules;

    // This frame's time step, written before the system's job runs.
    float m_StepDeltaTime = 1.0f;
    // World-collision budget bookkeeping of the frame update.
    std::int32_t m_LastCollisionQuality = 0;
    std::int32_t m_CollisionSkipInterval = 0;
    std::int32_t m_CollisionSkipCountdown = 0;
    std::int32_t m_CollisionBudget = 0;
    // Position in the active list, -1 when not in it.
    std::int32_t m_ActiveIndex = -1;
};
