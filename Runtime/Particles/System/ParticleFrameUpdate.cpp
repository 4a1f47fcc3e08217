// The frame update: the begin hook prepares every listed system and starts
// one job per system, the jobs step their own system only, and SyncJobs
// finishes each system on the main thread (sub-emitter requests, staging,
// bounds). Also the simulation step of one system.
#include "Runtime/Particles/System/ParticleSystem.h"

#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Base/Math/Matrix3x3f.h"
#include "Runtime/Base/Math/Rotations/Rotation.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Particles/Modules/ClampVelocityModule.h"
#include "Runtime/Particles/Modules/CollisionModule.h"
#include "Runtime/Particles/Modules/ExternalForcesModule.h"
#include "Runtime/Particles/Modules/ForceModule.h"
#include "Runtime/Particles/Modules/RotationBySpeedModule.h"
#include "Runtime/Particles/Modules/RotationModule.h"
#include "Runtime/Particles/Modules/SubModule.h"
#include "Runtime/Particles/Modules/VelocityModule.h"
#include "Runtime/Particles/System/ParticleStepping.h"
#include "Runtime/Particles/System/ParticleStoreSteps.h"
#include "Runtime/Particles/System/ParticleSystemManager.h"
#include "Runtime/Services/Settings/QualitySettings.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

namespace
{
// A frame shorter than this is a paused game: nothing runs.
constexpr float kParticlePausedFrame = 1e-4f;
// A system step shorter than this (zero speed) leaves the system untouched.
constexpr float kParticleSmallestStep = 1e-5f;
// Job lists up to this many systems live on the stack.
constexpr std::size_t kParticleStackJobs = 124;
// Upper bound on the sub-emission requests one system can queue between PrepareUpdate and
// FinishUpdate, however many its particle count would suggest.
constexpr std::uint64_t kParticleMaxRequests = 1024;

// Without a time manager the step falls back to 0.02 seconds, so callers get a usable length there
// too.
float ParticleFixedStepNow()
{
    TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFixedDeltaTime() : 0.02f;
}

// Returned by reference, so it must outlive the call. The language makes the first initialisation
// of a local static thread-safe, which matters because EmitParticles can reach this from several
// jobs at once.
const Matrix4x4f& ParticleIdentityMatrix()
{
    static const Matrix4x4f s_Identity = Matrix4x4f().SetIdentity();
    return s_Identity;
}

// Runs one list of jobs as a group into fence; without a scheduler (tools,
// tests without workers) the jobs run here, in order.
void ScheduleParticleJobs(JobWaitHandle& fence, const JobFunctionAndData* jobs, std::size_t count, int mode)
{
    if (count == 0)
        return;
    if (!JobSchedulerExists())
    {
        for (std::size_t i = 0; i < count; ++i)
            jobs[i].function(jobs[i].userData);
        return;
    }
    ScheduleDifferentJobs(fence, jobs, static_cast<int>(count), mode);
}

void SortJobsByParticleCount(JobFunctionAndData* jobs, std::size_t count)
{
    // Largest first so the longest jobs start first; ties keep list order.
    std::stable_sort(jobs, jobs + count, [](const JobFunctionAndData& a, const JobFunctionAndData& b) {
        return static_cast<ParticleSystem*>(a.userData)->GetParticles().GetCount() >
               static_cast<ParticleSystem*>(b.userData)->GetParticles().GetCount();
    });
}
} // namespace

// Job entry point. The budget and the step length were written to the system on the main thread
// before scheduling, so the job needs nothing but its own system pointer.
void ParticleSystem::UpdateJob(void* system)
{
    ParticleSystem& self = *static_cast<ParticleSystem*>(system);
    self.UpdateSystem(false, false, self.m_CollisionBudget, self.m_StepDeltaTime);
}

// Copies each listed system's collision settings and skip counters into a slot, lets
// DistributeCollisionBudget share the rays out over all slots, and copies the results back. The
// split needs every particle count at once, so it runs before any job may change them. The caller
// has already checked that the manager exists.
void ParticleSystem::DistributeBudget()
{
    dynamic_array<ParticleSystem*>& list = GetParticleSystemManager()->activeSystems;
    dynamic_array<CollisionBudgetSlot> slots(kMemTempAlloc);
    slots.resize(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        const ParticleSystem& system = *list[i];
        const CollisionModule& collision = *system.m_Modules.collision;
        const Orvix::GameObject* gameObject = system.GetGameObjectPtr();
        CollisionBudgetSlot& slot = slots[i];
        // Plane collisions cast no rays, so a system must have an enabled module of type 1 to be
        // marked as competing for the budget.
        slot.worldCollision = gameObject != nullptr && gameObject->IsActive() && collision.enabled &&
                              collision.type == 1;
        slot.quality = collision.quality;
        slot.particleCount = static_cast<std::int32_t>(system.m_Particles.GetCount());
        slot.lastCollisionQuality = system.m_LastCollisionQuality;
        slot.collisionSkipInterval = system.m_CollisionSkipInterval;
        slot.collisionSkipCountdown = system.m_CollisionSkipCountdown;
    }
    const QualitySettings* quality = GetQualitySettingsIfExists();
    // Without quality settings the budget to share out is 0 rays.
    const int budget = quality != nullptr ? quality->GetCurrentLevel().particleRaycastBudget : 0;
    DistributeCollisionBudget(slots.data(), slots.size(), budget);
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        ParticleSystem& system = *list[i];
        const CollisionBudgetSlot& slot = slots[i];
        system.m_LastCollisionQuality = slot.lastCollisionQuality;
        system.m_CollisionSkipInterval = slot.collisionSkipInterval;
        system.m_CollisionSkipCountdown = slot.collisionSkipCountdown;
        system.m_CollisionBudget = static_cast<std::int32_t>(slot.collisionBudget);
    }
}

void ParticleSystem::BeginUpdateAll(float dt)
{
    ParticleSystemManager* manager = GetParticleSystemManager();
    if (manager == nullptr)
        return;
    // A begin without the end of the last one (a scene integrated between
    // the hooks) finishes the running frame first.
    SyncJobs();
    // Stored after SyncJobs on purpose. SyncJobs reads the length of the frame it is finishing,
    // and a paused dt written earlier would make it return before FinishUpdate ran.
    manager->frameDeltaTime = dt;
    if (dt < kParticlePausedFrame)
        return;

    dynamic_array<ParticleSystem*>& list = manager->activeSystems;
    for (std::size_t i = 0; i < list.size();)
    {
        ParticleSystem& system = *list[i];
        const Orvix::GameObject* gameObject = system.GetGameObjectPtr();
        if (gameObject != nullptr && gameObject->IsActive())
        {
            // Set before PrepareUpdate, which sizes the request queue only when this flag is on.
            // In a job, a trigger must queue its request, since the target system may be running
            // in another job.
            system.m_State->wantRequestQueue = true;
            system.PrepareUpdate(false, dt);
            ++i;
        }
        else
        {
            // i stays put, because removal shortens the list and puts another system, or the end
            // of the list, at this index.
            system.RemoveFromActiveList();
        }
    }
    manager->jobsInFlight = true;
    DistributeBudget();

    const std::size_t count = list.size();
    std::array<JobFunctionAndData, kParticleStackJobs> stackCollision;
    std::array<JobFunctionAndData, kParticleStackJobs> stackMain;
    dynamic_array<JobFunctionAndData> heapCollision(kMemTempAlloc);
    dynamic_array<JobFunctionAndData> heapMain(kMemTempAlloc);
    JobFunctionAndData* collisionJobs = stackCollision.data();
    JobFunctionAndData* mainJobs = stackMain.data();
    // Each array must be able to hold every system, since all of them may fall into the same
    // group. 124 systems still fit on the stack; 125 move both lists to temporary memory.
    if (count > kParticleStackJobs)
    {
        heapCollision.resize(count);
        heapMain.resize(count);
        collisionJobs = heapCollision.data();
        mainJobs = heapMain.data();
    }
    std::size_t collisionCount = 0, mainCount = 0;
    for (ParticleSystem* system : list)
    {
        system->m_StepDeltaTime = dt;
        const JobFunctionAndData job = {&ParticleSystem::UpdateJob, system};
        if (system->m_Modules.collision->enabled)
            collisionJobs[collisionCount++] = job;
        else
            mainJobs[mainCount++] = job;
    }
    // Both lists are sorted before anything is scheduled, because the comparison reads particle
    // counts that running jobs change.
    SortJobsByParticleCount(collisionJobs, collisionCount);
    SortJobsByParticleCount(mainJobs, mainCount);
    ScheduleParticleJobs(manager->collisionGroupFence, collisionJobs, collisionCount, kJobScheduleReady);
    ScheduleParticleJobs(manager->mainGroupFence, mainJobs, mainCount, kJobScheduleQueued);
    // Collisions are finished before LateUpdate; the rest runs beside it.
    SyncFence(manager->collisionGroupFence);
}

// Safe to repeat: once a frame is finished, jobsInFlight is false and further calls return at
// once. Both groups must be done before the first FinishUpdate, because one system's requests
// write particles into other systems.
void ParticleSystem::SyncJobs()
{
    ParticleSystemManager* manager = GetParticleSystemManager();
    if (manager == nullptr || !manager->jobsInFlight)
        return;
    SyncFence(manager->mainGroupFence);
    SyncFence(manager->collisionGroupFence);
    if (manager->frameDeltaTime < kParticlePausedFrame)
        return;
    // Cleared first: the finishing steps may reach code that waits again.
    manager->jobsInFlight = false;
    dynamic_array<ParticleSystem*>& list = manager->activeSystems;
    // Requests may add systems to the list; those are finished too.
    for (std::size_t i = 0; i < list.size(); ++i)
        list[i]->FinishUpdate();
}

// Ends the frame in three passes: finish the jobs, deliver collision messages, then drop systems
// that have run dry. Dropping comes last, so a script that emits particles during its message
// keeps its system in the list.
void ParticleSystem::EndUpdateAll()
{
    SyncJobs();
    ParticleSystemManager* manager = GetParticleSystemManager();
    if (manager == nullptr)
        return;
    dynamic_array<ParticleSystem*>& list = manager->activeSystems;
    // Messages run scripts, which may change the list: walk a copy and look
    // each system up again before touching it.
    dynamic_array<InstanceID> withMessages(kMemTempAlloc);
    for (ParticleSystem* system : list)
    {
        const Orvix::GameObject* gameObject = system->GetGameObjectPtr();
        if (gameObject != nullptr && gameObject->IsActive() && system->m_Modules.collision->collisionMessages)
            withMessages.push_back(system->GetInstanceID());
    }
    for (InstanceID id : withMessages)
    {
        Object* object = FindObjectInInstanceIDMap(id);
        if (object == nullptr || !object->IsDerivedFrom(kClassID))
            continue;
        auto& system = *static_cast<ParticleSystem*>(object);
        if (system.GetGameObjectPtr() == nullptr)
            continue;
        // The swap comes before delivery, so messages report what this frame's steps recorded and
        // the next steps write into the other buffer.
        system.m_Particles.collisionEvents.Swap();
        system.m_Particles.collisionEvents.DeliverMessages(*system.GetGameObjectPtr());
    }
    for (std::size_t i = 0; i < list.size();)
    {
        ParticleSystem& system = *list[i];
        ParticleSystemState& state = *system.m_State;
        // A looping system that still emits stays listed even with no particles. Sub-emitters have
        // stopEmitting set permanently, so they leave here once their last particle is gone;
        // EmitFromRequest activates them again.
        if (system.m_Particles.GetCount() == 0 && state.playing && state.stopEmitting)
        {
            state.playing = false;
            system.RemoveFromActiveList();
        }
        else
        {
            ++i;
        }
    }
}

// Does everything that needs the scene or other systems, so that UpdateSystem can work from this
// system's own state. It must come before UpdateSystem, and FinishUpdate must follow to release
// what is set up here.
void ParticleSystem::PrepareUpdate(bool fixedStep, float dt)
{
    ParticleSystemState& state = *m_State;
    // Elements 12 to 14 hold the translation. They are read before the matrix is replaced, to get
    // the emitter's movement since the last update.
    Vector3f previous(state.localToWorld[12], state.localToWorld[13], state.localToWorld[14]);
    if (const Transform* transform = GetTransformPtr())
    {
        state.localToWorld = transform->GetLocalToWorldMatrixNoScale();
        InvertMatrix3x4(state.localToWorld, state.worldToLocal);
        state.emitterScale = transform->GetWorldScaleLossy();
    }
    const Vector3f current(state.localToWorld[12], state.localToWorld[13], state.localToWorld[14]);
    if (state.firstUpdate)
    {
        // There is no earlier position yet. Without this, the first frame would see a jump from
        // whatever the matrix held and give the emitter a huge velocity.
        previous = current;
        state.delayRemaining = m_Main->startDelay;
        state.firstUpdate = false;
    }
    // In local space the particles follow the emitter anyway, so its velocity counts as zero. In
    // world space, moving 0.5 units in 0.02 seconds gives 25 units per second. A stopped system or
    // a tiny dt keeps the previous value.
    if (dt > kParticlePausedFrame && state.playing)
        state.emitterVelocity = m_Main->moveWithTransform ? Vector3f(0.0f, 0.0f, 0.0f) : (current - previous) / dt;

    MergeStaging(m_Particles, m_StagingParticles);
    SnapshotRenderer();
    // A mesh-mode renderer turns each particle about its axis.
    if (m_Renderer.present && m_Renderer.renderMode == kRenderModeMeshes &&
        GetParticleRendererHooks().enableRotationAxes != nullptr)
        GetParticleRendererHooks().enableRotationAxes(*this);
    // Kept as a copy so that UpdateSystem can work out its step length in a job without asking the
    // time manager.
    m_FixedDeltaTime = ParticleFixedStepNow();

    if (m_Modules.rotation->enabled || m_Modules.rotationBySpeed->enabled)
        EnableAngularVelocity();
    const int births = CountSubEmittersOfKind(*m_Modules.sub, kParticleSubEmitterBirth);
    if (births > 0 && m_Modules.sub->enabled && m_Particles.birthAccumulatorCount < births)
    {
        // Both stores get the same number of accumulators, because staged particles are later
        // merged into the main store. The count grows when needed and is not reduced here.
        m_Particles.SetBirthAccumulatorCount(births);
        m_StagingParticles.SetBirthAccumulatorCount(births);
    }

    const int records = BuildSubEmitterRecords();
    if (m_Modules.collision->enabled)
        CollisionModule::PreparePlanes(*m_Modules.collision, *m_Main, state);
    if (m_Modules.externalForces->enabled)
        ExternalForcesModule::CaptureWind(*m_Main, state);
    // Cleared first, so a system without sub-emitters, or one updated immediately, has a null
    // queue of capacity 0.
    state.subEmissionRequests = nullptr;
    state.subEmissionRequestCount = 0;
    state.subEmissionRequestCapacity = 0;
    if (state.wantRequestQueue && records > 0)
    {
        // An estimate of 40 with 3 records allows 120 requests; 600 with 3 would be 1800 and is
        // cut to 1024. If the storage holds 100 and 120 are needed, it grows to 200, but the job
        // is still told 120.
        const std::uint64_t capacity = std::min<std::uint64_t>(
            EstimateRequestCount(fixedStep, m_FixedDeltaTime, dt) * static_cast<std::uint64_t>(records),
            kParticleMaxRequests);
        // The queue keeps its storage from frame to frame: only the count is
        // live. It grows at least twofold (up to the cap), so a particle count
        // that creeps up by a few each frame does not copy the queue each frame.
        if (m_Requests.size() < capacity)
            m_Requests.resize(static_cast<std::size_t>(
                std::max<std::uint64_t>(capacity, std::min<std::uint64_t>(2 * m_Requests.size(), kParticleMaxRequests))));
        // Taken after the resize, which may have moved the storage.
        state.subEmissionRequests = m_Requests.data();
        state.subEmissionRequestCapacity = static_cast<int>(capacity);
    }
}

// Copies what the triggers need to know of each sub-emitter into records owned by this system, so
// the job does not have to read those systems while their own jobs change them. It also marks each
// of them as a sub-emitter. Returns the number of records over all kinds, 0 with the module off.
int ParticleSystem::BuildSubEmitterRecords()
{
    ParticleSystemState& state = *m_State;
    for (dynamic_array<SubEmitterRecord>& records : m_SubEmitterRecords)
        records.clear_dealloc();
    state.subEmitterBirth = state.subEmitterCollision = state.subEmitterDeath = nullptr;
    state.subEmitterBirthCount = state.subEmitterCollisionCount = state.subEmitterDeathCount = 0;
    if (!m_Modules.sub->enabled)
        return 0;

    int total = 0;
    for (int kind = kParticleSubEmitterBirth; kind <= kParticleSubEmitterDeath; ++kind)
    {
        ParticleSystem* systems[kParticleSubEmittersPerKind];
        const int count = GetSubEmitterList(*m_Modules.sub, kind, systems);
        dynamic_array<SubEmitterRecord>& records = m_SubEmitterRecords[kind];
        records.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
        {
            ParticleSystem& sub = *systems[i];
            SubEmitterRecord& record = records[static_cast<std::size_t>(i)];
            record.emission = sub.m_Modules.emission;
            record.startLifetime = sub.m_Modules.initial.startLifetime.scalar;
            record.startDelay = sub.m_Main->startDelay;
            // A looping sub-emitter never reaches the end of its cycle, which FLT_MAX expresses
            // without a separate flag.
            record.cycleLength = sub.m_Main->looping ? FLT_MAX : sub.m_Main->lengthInSec;
            record.system = &sub;
            // A sub-emitter plays only through requests.
            sub.m_State->stopEmitting = true;
            sub.m_State->proceduralInvalid = true;
            sub.m_State->isSubEmitter = true;
        }
        total += count;
    }
    // The job sees plain pointers into these arrays, so they must not be resized again until
    // FreeStepScratch clears the pointers.
    state.subEmitterBirth = m_SubEmitterRecords[kParticleSubEmitterBirth].data();
    state.subEmitterBirthCount = static_cast<int>(m_SubEmitterRecords[kParticleSubEmitterBirth].size());
    state.subEmitterCollision = m_SubEmitterRecords[kParticleSubEmitterCollision].data();
    state.subEmitterCollisionCount = static_cast<int>(m_SubEmitterRecords[kParticleSubEmitterCollision].size());
    state.subEmitterDeath = m_SubEmitterRecords[kParticleSubEmitterDeath].data();
    state.subEmitterDeathCount = static_cast<int>(m_SubEmitterRecords[kParticleSubEmitterDeath].size());
    return total;
}

// Advances one system by a frame: dt is scaled by the system's speed, added to accumulatedTime and
// used up by StepLoop in steps of about s. A negative speed counts as 0. The collision budget is
// set once here and shared by all steps of the frame.
void ParticleSystem::UpdateSystem(bool fixedStep, bool fastForward, std::int32_t budget, float dt)
{
    ParticleSystemState& state = *m_State;
    const ParticleSystemMainState& main = *m_Main;
    state.collisionBudget = budget;
    const float c = std::max(main.speed, 0.0f) * dt;
    const float s = GetStepDeltaTime(fixedStep, m_FixedDeltaTime, c);
    if (s < kParticleSmallestStep)
        return;
    if (state.playing)
    {
        state.accumulatedTime += c;
        // Distance emission counts the whole frame's movement at once, before
        // any start delay. Only type 1 takes this path: other stored types
        // step with the rate emission, start delay included.
        if (m_Modules.emission.m_Type == kParticleEmissionDistance && !state.stopEmitting)
        {
            // The cycle time at the end of the frame. With a length of 5, time 4.9 and 0.3
            // accumulated, a looping system wraps to 0.2 while a non-looping one stops at 5.
            float t1 = state.accumulatedTime + state.time;
            t1 = main.looping ? std::fmod(t1, main.lengthInSec) : std::min(main.lengthInSec, t1);
            std::uint64_t count = 0, rateCount = 0;
            if (m_Modules.emission.enabled)
                EmissionModule::CountParticlesToEmit(state.emission, count, rateCount, m_Modules.emission,
                                                     state.emitterVelocity, state.time, t1, c, main.lengthInSec);
            EmitParticles(rateCount, count, t1, c, 0.0f);
        }
        // In fast forward, StepLoop only notes and ages emission records, and RebuildFromRecords
        // turns them into particles afterwards. This saves simulating particles that would be gone
        // by the end.
        StepLoop(0, fastForward, s);
        if (fastForward)
            RebuildFromRecords();
    }
    UpdateBounds();
}

// Takes whole steps while enough time is left; the remainder stays in accumulatedTime for the next
// frame. Within a step, existing particles move before new ones are emitted, since SpawnParticles
// already advances newborns by their own share of the step and they would otherwise move twice.
void ParticleSystem::StepLoop(std::size_t first, bool fastForward, float s0)
{
    ParticleSystemState& state = *m_State;
    const ParticleSystemMainState& main = *m_Main;
    state.accumulatedTime = ApplyStartDelay(state.delayRemaining, state.accumulatedTime);
    float s = s0;
    while (state.accumulatedTime >= s)
    {
        s = GetCatchUpStepLength(state.accumulatedTime, s0, main.lengthInSec);
        const float t0 = state.time;
        state.AdvanceTime(main, s);
        const float t1 = state.time;
        // Steps of this frame still to come after this one, in step lengths.
        const float extra = std::max(state.accumulatedTime / s - 1.0f, 0.0f);
        if (t1 >= main.lengthInSec && !main.looping)
        {
            // The last step of a non-looping cycle already emits nothing.
            state.needRestart = true;
            state.stopEmitting = true;
        }
        if (fastForward)
        {
            // Records are aged before this step's own record is added, so a new one does not start
            // a step too old.
            for (ParticleEmissionRecord& record : state.records)
                record.elapsed += s;
        }
        else
        {
            StepParticles(m_Particles, first, s);
        }
        if (m_Modules.emission.m_Type != kParticleEmissionDistance && !state.stopEmitting)
        {
            std::uint64_t count = 0, rateCount = 0;
            if (m_Modules.emission.enabled)
                EmissionModule::CountParticlesToEmit(state.emission, count, rateCount, m_Modules.emission,
                                                     state.emitterVelocity, t0, t1, s, main.lengthInSec);
            if (fastForward)
                AddEmissionRecord(rateCount, count, t1, s);
            else
                EmitParticles(rateCount, count, t1, s, extra);
        }
        state.accumulatedTime -= s;
        // Staged particles join between steps, when no loop is walking the store, and take part
        // from the next step on.
        MergeStaging(m_Particles, m_StagingParticles);
        // The wind's sphere test reads the bounds: keep them current.
        if (!fastForward && m_Modules.externalForces->enabled && state.accumulatedTime >= s)
            UpdateBounds();
    }
}

// Modules set velocities first, integration moves the particles and removes the dead, and triggers
// then see the survivors at their new places. EmitFromRequest uses the same sequence to catch up,
// with first limiting it to the new particles.
void ParticleSystem::StepParticles(ParticleSystemParticles& particles, std::size_t first, float s)
{
    UpdateModules(particles, first, particles.GetCount(), s, m_Modules.initial.GetGravity(*m_Main, *m_State));
    IntegrateStep(particles, first, s);
    UpdateTriggers(particles, first, s);
}

// The range lets one function serve both the whole store and a single newborn with its partial
// step. The order matters: the clamp follows gravity, velocity and forces so that it limits their
// sum, and rotation by speed comes last so that it reads the clamped speed.
void ParticleSystem::UpdateModules(ParticleSystemParticles& particles, std::size_t first, std::size_t end, float s,
                                   const Vector3f& gravity)
{
    InitialModule::ApplyGravity(gravity, particles, first, end, s);
    ParticleSystemModules& m = m_Modules;
    const ParticleSystemMainState& main = *m_Main;
    const ParticleSystemState& state = *m_State;
    if (m.rotation->enabled)
        m.rotation->Update(main, state, particles, first, end);
    if (m.velocity->enabled)
        m.velocity->Update(main, state, particles, first, end);
    if (m.force->enabled)
        m.force->Update(main, state, particles, first, end, s);
    if (m.externalForces->enabled)
        m.externalForces->Update(main, state, particles, first, end, s);
    if (m.clampVelocity->enabled)
        m.clampVelocity->Update(main, state, particles, first, end, s);
    if (m.rotationBySpeed->enabled)
        m.rotationBySpeed->Update(main, state, particles, first, end);
}

void ParticleSystem::IntegrateStep(ParticleSystemParticles& particles, std::size_t first, float s)
{
    IntegrateParticles(particles, first, s, [&](std::size_t i) { FireSubEmitterDeath(*this, particles, i); });
}

void ParticleSystem::UpdateTriggers(ParticleSystemParticles& particles, std::size_t first, float s)
{
    // Births go before collisions, because the collision update may move or kill the particles
    // that emit along this step's path. The count is read here, after integration may have shrunk
    // the store.
    if (m_Modules.sub->enabled)
        EmitSubEmitterBirth(*this, particles, first, particles.GetCount(), s);
    if (m_Modules.collision->enabled)
        m_Modules.collision->Update(*this, particles, first, s);
}

std::size_t ParticleSystem::ReserveFor(ParticleSystemParticles& particles, std::uint64_t n)
{
    // A negative maximum counts as 0. The request is limited to the maximum while still 64 bits
    // wide, so narrowing it cannot wrap. Callers take the result as the index of the first new
    // particle.
    const std::size_t maximum = static_cast<std::size_t>(std::max(m_Modules.initial.maxNumParticles, 0));
    return ReserveParticles(particles, maximum, static_cast<std::size_t>(std::min<std::uint64_t>(n, maximum)));
}

void ParticleSystem::EmitParticles(std::uint64_t rateCount, std::uint64_t totalCount, float t, float s, float extra)
{
    if (totalCount == 0)
        return;
    const std::size_t first = ReserveFor(m_Particles, totalCount);
    // Local particles are born in the system's own space and need no transform; world particles
    // are placed by the system's matrix.
    const Matrix4x4f& emission = m_Main->moveWithTransform ? ParticleIdentityMatrix() : m_State->localToWorld;
    SpawnParticles(m_Particles, m_State->emission, m_State->emitterVelocity, emission, first, s, t, extra,
                   rateCount);
}

// Initialises the particles from first to the end of the store, then brings each from its own
// moment of birth to the end of the step. The first rateCount particles come from the emission
// rate, the rest from bursts. The accumulator is passed in, so a request can bring its parent's
// spacing without disturbing this system's own.
void ParticleSystem::SpawnParticles(ParticleSystemParticles& particles, EmissionAccumulator& accumulator,
                                    const Vector3f& emitterVelocity, const Matrix4x4f& emission, std::size_t first,
                                    float s, float t, float extra, std::uint64_t rateCount)
{
    m_Modules.initial.InitParticles(*m_Main, particles, emission, first, t);
    if (m_Modules.shape.enabled)
        m_Modules.shape.InitParticles(*m_Main, *m_State, particles, emission, first, t);
    std::size_t end = particles.GetCount();
    const float normalized = t / m_Main->lengthInSec;
    const Vector3f inherited = emitterVelocity * m_Modules.initial.inheritVelocity;
    for (std::size_t j = first; j < end; ++j)
    {
        // The velocity holds the emission direction up to this point and becomes a real velocity
        // here. The random value depends on the particle's seed alone, so the same seed at the
        // same cycle time gives the same speed.
        const float speed =
            m_Modules.initial.startSpeed.Evaluate(normalized, RandomFromSeed(particles.randomSeed[j] - 1767223837u));
        particles.velocity[j] = particles.velocity[j] * speed + inherited;
    }

    const bool births = m_Modules.sub->enabled;
    // Asked once for the whole spawn: it reads the physics module and the
    // system's matrix, neither of which changes within a step.
    const Vector3f gravity = first < end ? m_Modules.initial.GetGravity(*m_Main, *m_State) : Vector3f();
    for (std::size_t j = first; j < end;)
    {
        const std::size_t k = j - first;
        // Rate particles are spread over the step, the youngest first; bursts
        // are born at its end.
        const float u =
            k < rateCount ? std::clamp((float(k) + accumulator.carry) * accumulator.particleSpacing, 0.0f, 1.0f)
                          : 0.0f;
        // ts is how long the particle has already lived when the step ends. With carry 0.5 and
        // spacing 0.25, four rate particles get u of 0.125, 0.375, 0.625 and 0.875; a step of 0.02
        // makes the first 0.0025 seconds old.
        const float ts = u * s;
        UpdateModules(particles, j, j + 1, ts, gravity);
        // Back along the emitter's path to where it was at the birth; the
        // matrix is the one at the frame's end, hence the steps to come.
        particles.position[j] -= emitterVelocity * ((u + extra) * s);
        particles.agePercent[j] += ts * 100.0f * particles.invStartLifetime[j];
        // A lifetime shorter than ts ends before the particle is ever shown. The index stays,
        // because slot j has to be looked at again.
        if (particles.agePercent[j] > 100.0f)
        {
            KillParticle(*this, particles, j, end);
            continue;
        }
        // IntegrateStep has already run for this step, so the newborn's movement and rotation are
        // applied here by hand.
        particles.position[j] += (particles.velocity[j] + particles.animatedVelocity[j]) * ts;
        if (particles.usesAngularVelocity)
            particles.rotation[j] += particles.angularVelocity[j] * ts;
        if (births)
            EmitSubEmitterBirth(*this, particles, j, j + 1, ts);
        ++j;
    }
    particles.Resize(end);
}

// Clears the pointers handed to the job together with the arrays behind them, so nothing stale is
// left between frames. The request storage itself stays allocated for reuse. Must not run while
// the system's job is still active.
void ParticleSystem::FreeStepScratch()
{
    ParticleSystemState& state = *m_State;
    for (dynamic_array<SubEmitterRecord>& records : m_SubEmitterRecords)
        records.clear_dealloc();
    state.subEmitterBirth = state.subEmitterCollision = state.subEmitterDeath = nullptr;
    state.subEmitterBirthCount = state.subEmitterCollisionCount = state.subEmitterDeathCount = 0;
    state.subEmissionRequests = nullptr;
    state.subEmissionRequestCount = 0;
    state.subEmissionRequestCapacity = 0;
    ExternalForcesModule::ReleaseWind(state);
    CollisionModule::ReleasePlanes(state);
}

void ParticleSystem::FinishUpdate()
{
    ParticleSystemState& state = *m_State;
    // From here on the main thread owns every system: triggers emit at once.
    state.wantRequestQueue = false;
    // Requests are carried out before FreeStepScratch clears the queue, and the merge follows
    // both, so the bounds hook sees every particle of the frame.
    if (state.subEmissionRequestCount > 0)
        ProcessSubEmissionRequests();
    FreeStepScratch();
    MergeStaging(m_Particles, m_StagingParticles);
    if (GetParticleRendererHooks().handBounds != nullptr)
        GetParticleRendererHooks().handBounds(*this);
}

void ParticleSystem::ProcessSubEmissionRequests()
{
    ParticleSystem* lists[kParticleSubEmitterKinds][kParticleSubEmittersPerKind];
    int counts[kParticleSubEmitterKinds];
    // The target lists are fetched again rather than taken from the records. The kind and index of
    // each request are then checked against these counts before use.
    for (int kind = 0; kind < kParticleSubEmitterKinds; ++kind)
        counts[kind] = GetSubEmitterList(*m_Modules.sub, kind, lists[kind]);
    // The requests are copied out: carrying them out may step other systems.
    dynamic_array<SubEmissionRequest> requests(kMemTempAlloc);
    requests.assign(m_State->subEmissionRequests, m_State->subEmissionRequests + m_State->subEmissionRequestCount);
    m_State->subEmissionRequestCount = 0;
    for (const SubEmissionRequest& request : requests)
    {
        if (request.kind < 0 || request.kind >= kParticleSubEmitterKinds)
            continue;
        if (request.subEmitterIndex < 0 || request.subEmitterIndex >= counts[request.kind])
            continue;
        if (ParticleSystem* target = lists[request.kind][request.subEmitterIndex])
            target->EmitFromRequest(request, false);
    }
}

// Emits what a parent's trigger asked for, at the parent particle's position and facing along its
// velocity. The request supplies count, spacing, cycle time and age, so this system's own emission
// state is left alone.
void ParticleSystem::EmitFromRequest(const SubEmissionRequest& request, bool intoStaging)
{
    if (request.particleCount <= 0)
        return;
    const ParticleSystemMainState& main = *m_Main;
    const ParticleSystemState& state = *m_State;

    Vector3f direction = request.parentVelocity;
    const float length = Magnitude(direction);
    direction = length > 1e-5f ? direction / length : Vector3f(0.0f, 0.0f, 0.0f);
    // The up hint shifts with the direction: a parent moving along z gets y as up, one moving
    // along y gets z. A parent almost at rest has a zero direction; if no rotation can be built,
    // the identity is used.
    const float t = std::fabs(direction.z);
    Matrix3x3f rotation;
    if (!LookDirectionToMatrix(direction, Vector3f(0.0f, t, 1.0f - t), rotation))
        rotation.SetIdentity();
    Matrix4x4f emission;
    emission.FromMatrix3x3(rotation);
    emission[12] = request.parentPosition.x;
    emission[13] = request.parentPosition.y;
    emission[14] = request.parentPosition.z;
    Vector3f velocity = request.parentVelocity;
    if (main.moveWithTransform)
    {
        // The multiplication applies the emission matrix first and worldToLocal second, hence the
        // copy. Position, orientation and velocity all end up in this system's space.
        Matrix4x4f local = state.worldToLocal;
        local *= emission;
        emission = local;
        velocity = state.worldToLocal.MultiplyVector3(velocity);
    }
    const float time = main.looping ? std::fmod(request.time, main.lengthInSec) : request.time;

    ParticleSystemParticles& store = intoStaging ? m_StagingParticles : m_Particles;
    const std::size_t first = ReserveFor(store, static_cast<std::uint64_t>(request.particleCount));
    EmissionAccumulator accumulator;
    accumulator.particleSpacing = request.emissionSpacing;
    accumulator.carry = request.emissionCarry;
    SpawnParticles(store, accumulator, velocity, emission, first, request.deltaTime, time, 0.0f,
                   static_cast<std::uint64_t>(std::max(request.rateParticleCount, 0)));
    // Index 0 means the store was empty, and EndUpdateAll may have taken the system off the active
    // list. It has to be listed again for the new particles to move.
    if (first == 0)
        ActivateWithoutEmission();

    // A request queued earlier in its frame catches up in fixed steps.
    const float fixedStep = ParticleFixedStepNow();
    // The guard also keeps the loop finite, since a step of 0 would never reduce the age. An age
    // of 0.05 with steps of 0.02 gives two steps, and the remaining 0.01 is dropped.
    if (fixedStep > kParticlePausedFrame)
    {
        for (float age = request.age; age >= fixedStep; age -= fixedStep)
            StepParticles(store, first, fixedStep);
    }
}

// Runs prepare, step and finish in one go on the calling thread, without the job system. The flag
// is cleared first so that PrepareUpdate sets up no queue and triggers emit at once.
void ParticleSystem::UpdateImmediate(bool fixedStep, bool fastForward, std::int32_t budget, float dt)
{
    m_State->wantRequestQueue = false;
    PrepareUpdate(fixedStep, dt);
    UpdateSystem(fixedStep, fastForward, budget, dt);
    FinishUpdate();
}
