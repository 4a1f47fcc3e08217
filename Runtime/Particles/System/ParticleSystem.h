// ParticleSystem (class 198): the component that owns one system's settings
// (main settings and sixteen modules), its live and staging particles, its
// playback state and the bookkeeping the frame update keeps per system.
// Main thread, except the system's own job during the frame update: between
// the begin hook and the first SyncJobs after it, everything that reads or
// writes a listed system waits for the jobs first.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Core/Scene/GameObject/Component.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Particles/System/ParticleSubEmitters.h"

#include <cstdint>
#include <memory>

// What the bounds need of the game object's particle renderer, copied on the
// main thread before the job starts: the job never looks at the renderer,
// which scripts and LateUpdate may change while it runs.
struct ParticleRendererSnapshot
{
    bool present = false;
    int renderMode = 0;
    float velocityScale = 0.0f;
    float lengthScale = 0.0f;
};

class ParticleSystem;

// The particle renderer's part in the update, installed by the renderer's
// library at start-up: fill the snapshot from the game object's renderer,
// keep the axis arrays a mesh-mode renderer draws with (the system and its
// renderer-less children), and hand a finished system's bounds to it. Null
// where the renderer's library is not linked.
struct ParticleRendererHooks
{
    void (*snapshot)(const ParticleSystem& system, ParticleRendererSnapshot& out) = nullptr;
    void (*enableRotationAxes)(ParticleSystem& system) = nullptr;
    void (*handBounds)(ParticleSystem& system) = nullptr;
};
ParticleRendererHooks& GetParticleRendererHooks();

class ParticleSystem : public Orvix::Component
{
public:
    static constexpr int kClassID = 198;
    // The class of the particle renderer a system draws with.
    static constexpr int kRendererClassID = 199;
    // Render mode of a stretched renderer: its bounds follow the velocities.
    static constexpr int kRenderModeStretched = 1;
    // Render mode of a renderer that draws a mesh per particle.
    static constexpr int kRenderModeMeshes = 4;

    ParticleSystem(MemoryLabel label, ObjectCreationMode mode);
    ~ParticleSystem() override;

    int GetClassID() const override { return kClassID; }
    // "m_GameObject", then the main settings and the module nodes; after the
    // reading kinds the fast-forward eligibility is recomputed and the
    // fast-forward mode held off until the next restart.
    ORVIX_DECLARE_OBJECT_TRANSFER

    // Waits for the jobs and leaves the active list, so no job or list entry
    // outlives the system.
    void PrepareForDelete() override;
    // Reseeds, then plays on awake (unless the animation system woke it) and
    // joins the list when it plays or holds particles.
    void OnAfterLoad(int mode) override;
    // Waits for the jobs, stops, clears and leaves the list.
    void Deactivate(int mode) override;
    // A system added at run time makes sure its game object can draw it.
    void ResetAndNotify() override;
    // Adds a particle renderer when the game object has none, with its first
    // material slot empty; a refusal's text is logged as it is.
    void EnsureRenderer();

    // The load-time test of the fast-forward mode: local simulation, a start
    // lifetime of a constant or one curve, time emission, none of the modules
    // that need the particles' history, and closed forms for the rest.
    bool SupportsProceduralMode() const;
    // Fast-forward and culling allowed: not with a stretched renderer, else
    // the load-time test unless script changes ruled it out.
    bool IsProceduralAllowed() const;

    ParticleSystemMainState& GetMainState() { return *m_Main; }
    const ParticleSystemMainState& GetMainState() const { return *m_Main; }
    ParticleSystemState& GetState() { return *m_State; }
    const ParticleSystemState& GetState() const { return *m_State; }
    ParticleSystemModules& GetModules() { return m_Modules; }
    const ParticleSystemModules& GetModules() const { return m_Modules; }
    ParticleSystemParticles& GetParticles() { return m_Particles; }
    const ParticleSystemParticles& GetParticles() const { return m_Particles; }
    ParticleSystemParticles& GetStagingParticles() { return m_StagingParticles; }
    const ParticleRendererSnapshot& GetRendererSnapshot() const { return m_Renderer; }
    std::int32_t GetCollisionBudget() const { return m_CollisionBudget; }

    std::int32_t GetActiveIndex() const { return m_ActiveIndex; }

    // Joins the frame update's list (nothing when already in it) and reserves
    // room for the particles it is expected to hold.
    void AddToActiveList();
    // Leaves the list; the last entry takes the freed slot.
    void RemoveFromActiveList();

    // Playback. Play restarts (with prewarm when allowed and set) unless the
    // system was paused, which resumes it.
    void Play(bool allowPrewarm);
    // Stops emitting; live particles finish their lives.
    void Stop();
    // Freezes the system where it is; a later play resumes without restart.
    void Pause();
    // Removes every particle; a stopped system finishes. With updateBounds
    // the empty bounds are computed and handed on.
    void Clear(bool updateBounds);
    // Playing, paused, or holding particles.
    bool IsAlive() const;
    // count particles at once at the transform's current place; continuous
    // emission stops until the next play. Below 1 nothing happens.
    void Emit(int count);
    // One particle given in full; a lifetime of 0 or less adds nothing.
    void EmitParticle(const ParticleRecord& particle);
    // Replaces the particles with count records (their lifetimes are limited
    // to their start lifetimes in place); records of lifetime 0 or less are
    // removed at once. May exceed the particle maximum.
    void SetParticles(ParticleRecord* records, int count);
    // Copies up to capacity particles out; the number copied.
    int GetParticles(ParticleRecord* records, int capacity);
    // Advances by t seconds in fixed steps, from a fresh start with restart,
    // and leaves the system paused.
    void Simulate(bool restart, float t);
    // The restart's prewarm, when the system both prewarms and loops.
    void Prewarm();
    // Invisible and closed-form: cleared and left out of the update until
    // Uncull rebuilds it at the time elapsed (or clears a finished one).
    void Cull();
    void Uncull();
    // The renderer became invisible: culls when the renderer is in the scene,
    // the system is not culled yet and culling is allowed.
    void TryCull();
    // Sets playing and stopEmitting and joins the list when the game object
    // is active: particles arrived from outside.
    void ActivateWithoutEmission();

    // Property operations of the script side. The scalar setters rebuild
    // the curve's polynomial form; those changing emission or motion also
    // rule out the fast-forward mode until the next restart.
    bool GetLoop() const { return m_Main->looping; }
    void SetTime(float time) { m_State->time = time; }
    void SetPlaybackSpeed(float speed) { m_Main->speed = speed; }
    void SetEnableEmission(bool enabled);
    void SetEmissionRate(float rate);
    float GetStartSpeed() const { return m_Modules.initial.startSpeed.scalar; }
    void SetStartSpeed(float speed);
    float GetStartSize() const { return m_Modules.initial.startSize.scalar; }
    void SetStartSize(float size);
    float GetStartLifetime() const { return m_Modules.initial.startLifetime.scalar; }
    void SetStartLifetime(float lifetime);
    void SetStartColor(const ColorRGBAf& color);
    int GetMaxParticles() const { return m_Modules.initial.maxNumParticles; }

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

    // Optional particle arrays, switched on in the live and the staging
    // store alike so merging never meets a missing array.
    void EnableAngularVelocity();
    void EnableAxisOfRotation();
    void EnableAllParticleArrays();

    // The render-value pass over [first, end) of particles (this system's
    // range of the renderer's gathered store): colours and sizes copied into
    // the render copy and changed there by the enabled colour, colour-by-speed,
    // size and size-by-speed modules, the stored ones never changed; a
    // sheet-position array left from an earlier pass gets 0 for the range
    // while the texture-sheet module is off, else the texture-sheet step fills it.
    void ComputeRenderValues(const ParticleSystemParticles& particles, ParticleRenderTempData& renderCopy,
                             std::size_t first, std::size_t end) const;

    // Bounds of the particles in the simulation space: the point (0, 0, 0)
    // without particles, closed form when allowed, else the particle box
    // (stretched tails included), grown by the size margin.
    void UpdateBounds();

    // The shape's mesh changed its data (the cache is rebuilt) or is being
    // deleted (the shape forgets it). Main thread; the jobs are waited for.
    void OnShapeMeshModified();
    void OnShapeMeshDeleted();

    // --- The frame update (main thread unless noted). ---

    // The begin hook: with the frame's time dt, prepares every listed system
    // and starts one job per system; systems with collisions are finished
    // before it returns. Below 1e-4 s nothing runs.
    static void BeginUpdateAll(float dt);
    // The end hook: waits, finishes every system, delivers collision
    // messages and lets stopped, empty systems go.
    static void EndUpdateAll();
    // Waits for the frame's jobs and finishes each system once; nothing when
    // no jobs are in flight.
    static void SyncJobs();

    // Main-thread set-up of a step of dt: matrices, emitter velocity,
    // staging merge, optional arrays, sub-emitter records, request array.
    void PrepareUpdate(bool fixedStep, float dt);
    // One frame of dt for this system (on a job thread in the frame update).
    void UpdateSystem(bool fixedStep, bool fastForward, std::int32_t budget, float dt);
    // After the job: requests carried out, scratch freed, staging merged,
    // bounds handed to the renderer.
    void FinishUpdate();
    // Prepare, simulate and finish at once; sub-emitter requests of such a
    // step emit at once.
    void UpdateImmediate(bool fixedStep, bool fastForward, std::int32_t budget, float dt);

    // Step internals, exposed for the step tests.
    void StepParticles(ParticleSystemParticles& particles, std::size_t first, float s);
    void EmitParticles(std::uint64_t rateCount, std::uint64_t totalCount, float t, float s, float extra);
    void SpawnParticles(ParticleSystemParticles& particles, EmissionAccumulator& accumulator,
                        const Vector3f& emitterVelocity, const Matrix4x4f& emission, std::size_t first, float s,
                        float t, float extra, std::uint64_t rateCount);
    // Emits the particles of one request into the live or the staging store.
    void EmitFromRequest(const SubEmissionRequest& request, bool intoStaging);

private:
    void StepLoop(std::size_t first, bool fastForward, float s0);
    void UpdateModules(ParticleSystemParticles& particles, std::size_t first, std::size_t end, float s,
                       const Vector3f& gravity);
    void IntegrateStep(ParticleSystemParticles& particles, std::size_t first, float s);
    void UpdateTriggers(ParticleSystemParticles& particles, std::size_t first, float s);
    std::size_t ReserveFor(ParticleSystemParticles& particles, std::uint64_t n);
    int BuildSubEmitterRecords();
    void FreeStepScratch();
    void ProcessSubEmissionRequests();
    void AddEmissionRecord(std::uint64_t rateCount, std::uint64_t totalCount, float t, float s);
    void RebuildFromRecords();
    void SnapshotRenderer();

    ParticleSystemParticles m_Particles;
    // Particles that arrive while the system is not being stepped; merged
    // into m_Particles by the frame update.
    ParticleSystemParticles m_StagingParticles;
    std::unique_ptr<ParticleSystemMainState> m_Main;
    std::unique_ptr<ParticleSystemState> m_State;
    ParticleSystemModules m_Modules;

    // The step's sub-emitter records by kind and its request queue; live
    // from PrepareUpdate to FinishUpdate.
    dynamic_array<SubEmitterRecord> m_SubEmitterRecords[kParticleSubEmitterKinds];
    dynamic_array<SubEmissionRequest> m_Requests;
    ParticleRendererSnapshot m_Renderer;

    // This frame's time step, written before the system's job runs.
    float m_StepDeltaTime = 1.0f;
    // The fixed time step as the preparation saw it, for the job.
    float m_FixedDeltaTime = 0.02f;
    // World-collision budget bookkeeping of the frame update.
    std::int32_t m_LastCollisionQuality = 0;
    std::int32_t m_CollisionSkipInterval = 0;
    std::int32_t m_CollisionSkipCountdown = 0;
    std::int32_t m_CollisionBudget = 0;
    // Position in the active list, -1 when not in it.
    std::int32_t m_ActiveIndex = -1;

    static void UpdateJob(void* system);
    static void DistributeBudget();
};
