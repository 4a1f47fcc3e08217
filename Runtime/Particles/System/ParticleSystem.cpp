/*
 * Drives the playback of one particle system: starting, stopping, pausing, seeking, culling,
 * emitting on request and measuring bounds. Control methods set the flags playing, stopEmitting
 * and needRestart in the shared state, and Play, Clear and Uncull read them to choose between
 * resuming, restarting and shutting down. Membership of the manager's active list follows from
 * those choices. When the settings permit it, particles can be rebuilt from compact emission
 * records, so a culled system can drop its store and seek forward when it returns. Deactivation,
 * culling and mesh changes wait for running jobs before they touch what those jobs use.
 */
#include "Runtime/Particles/System/ParticleSystem.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Particles/System/ParticleStepping.h"
#include "Runtime/Particles/System/ParticleSubEmitters.h"
#include "Runtime/Particles/System/ParticleStoreSteps.h"
#include "Runtime/Particles/System/ParticleSystemManager.h"

#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/ObjectTransfer.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Particles/Modules/ClampVelocityModule.h"
#include "Runtime/Particles/Modules/CollisionModule.h"
#include "Runtime/Particles/Modules/ColorBySpeedModule.h"
#include "Runtime/Particles/Modules/ColorModule.h"
#include "Runtime/Particles/Modules/ExternalForcesModule.h"
#include "Runtime/Particles/Modules/ForceModule.h"
#include "Runtime/Particles/Modules/RotationBySpeedModule.h"
#include "Runtime/Particles/Modules/RotationModule.h"
#include "Runtime/Particles/Modules/SizeBySpeedModule.h"
#include "Runtime/Particles/Modules/SizeModule.h"
#include "Runtime/Particles/Modules/UVModule.h"
#include "Runtime/Particles/Modules/SubModule.h"
#include "Runtime/Particles/Modules/VelocityModule.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
// The wake the animation system sends after writing animated values.
constexpr int kAfterLoadAnimationWake = 16;
} // namespace

// Both state blocks are allocated here and live as long as the component, which is why the methods
// below dereference m_Main and m_State without a null check.
ParticleSystem::ParticleSystem(MemoryLabel label, ObjectCreationMode mode)
    : Orvix::Component(label, mode)
    , m_Main(std::make_unique<ParticleSystemMainState>())
    , m_State(std::make_unique<ParticleSystemState>())
{
}

// May run on the batch-delete thread: the jobs were waited for and the
// active list left in PrepareForDelete, on the main thread that owns both.
ParticleSystem::~ParticleSystem()
{
    // Both releases take the state block as argument, so they must run in the destructor body,
    // before the unique_ptr members are destroyed.
    ExternalForcesModule::ReleaseWind(*m_State);
    CollisionModule::ReleasePlanes(*m_State);
}

void ParticleSystem::PrepareForDelete()
{
    // The list must never keep a pointer to a destroyed system, nor may a
    // job still step it.
    SyncJobs();
    RemoveFromActiveList();
    m_Modules.shape.Unlink();
    Orvix::Component::PrepareForDelete();
}

ParticleRendererHooks& GetParticleRendererHooks()
{
    // constinit gives the static its value at compile time, so the hooks can be read or filled
    // during static initialisation in whatever order that runs.
    static constinit ParticleRendererHooks s_Hooks;
    return s_Hooks;
}

// Starts from a default snapshot so nothing stale survives when no hook is installed.
// IsProceduralAllowed and UpdateBounds read this copy rather than the renderer, so it has to be
// refreshed before a decision that depends on the render mode.
void ParticleSystem::SnapshotRenderer()
{
    m_Renderer = ParticleRendererSnapshot();
    if (GetParticleRendererHooks().snapshot != nullptr)
        GetParticleRendererHooks().snapshot(*this, m_Renderer);
}

// Combines three answers: the render mode from the last snapshot, the settings check cached at
// load, and the flag raised when a script changes something the records cannot reproduce.
// Stretched rendering rules it out whatever the other two say.
bool ParticleSystem::IsProceduralAllowed() const
{
    if (m_Renderer.present && m_Renderer.renderMode == kRenderModeStretched)
        return false;
    return m_State->supportsProcedural && !m_State->proceduralInvalid;
}

void ParticleSystem::OnAfterLoad(int mode)
{
    Orvix::Component::OnAfterLoad(mode);
    m_Modules.initial.ResetSeed(*m_Main);
    m_Modules.shape.OnLoad(*this, *m_Main);
    // Default loads and inactive objects stop here: they have their seed and shape prepared but
    // start no playback and keep their old matrices.
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || mode == kAfterLoadDefault || !gameObject->IsActive())
        return;
    // The matrices must be current before Play below, because a prewarming system simulates at
    // once and would otherwise place its particles with old ones.
    if (const Transform* transform = GetTransformPtr())
    {
        m_State->localToWorld = transform->GetLocalToWorldMatrixNoScale();
        InvertMatrix3x4(m_State->localToWorld, m_State->worldToLocal);
    }
    m_State->scriptMaxSize = 0.0f;
    m_State->proceduralInvalid = false;
    // The animation system wakes objects with mode 16 after writing animated
    // values; that wake does not start playback.
    if (m_Main->playOnAwake && mode != kAfterLoadAnimationWake)
        Play(true);
    // Particles that already exist still need stepping even if nothing started playing. A second
    // call is harmless, since AddToActiveList returns when the system is already listed.
    if (m_Particles.GetCount() > 0 || m_State->playing)
        AddToActiveList();
}

void ParticleSystem::Deactivate(int mode)
{
    Orvix::Component::Deactivate(mode);
    SyncJobs();
    // Both flags go up before Clear: stopEmitting makes Clear end playback as well as empty the
    // stores, and needRestart makes the next Play begin from time zero. The jobs are waited for
    // first because Clear resizes the stores they work on.
    m_State->needRestart = true;
    m_State->stopEmitting = true;
    Clear(false);
    RemoveFromActiveList();
}

void ParticleSystem::ResetAndNotify()
{
    Orvix::Component::ResetAndNotify();
    EnsureRenderer();
}

// Adds a renderer only when the object has no component derived from the renderer class. A failed
// addition is logged and leaves the object without one; a successful one gets an empty material in
// slot 0.
void ParticleSystem::EnsureRenderer()
{
    Orvix::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || gameObject->QueryComponentDerivedFrom(kRendererClassID) != nullptr)
        return;
    std::string error;
    Orvix::Component* renderer = AddComponentChecked(*gameObject, kRendererClassID, nullptr, &error);
    if (!error.empty())
    {
        ReportLogMessage(error.c_str(), 0, "", 0, kLogModeLog, 0);
        return;
    }
    if (renderer != nullptr)
        static_cast<Renderer*>(renderer)->SetMaterialAt(kInstanceIDNone, 0);
}

// Resumes when needRestart is false and starts over when it is true. With allowPrewarm false a
// prewarming system skips its prewarm, which is how Simulate can call back into Play without
// endless recursion.
void ParticleSystem::Play(bool allowPrewarm)
{
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    ParticleSystemState& state = *m_State;
    if (state.isSubEmitter)
    {
        // Sub-emitters play through requests only: nothing is reset.
        if (state.playing)
            return;
        state.playing = true;
        state.needRestart = true;
        AddToActiveList();
        return;
    }
    state.stopEmitting = false;
    state.playing = true;
    state.firstUpdate = true;
    if (state.needRestart)
    {
        // The start delay is armed only for systems that do not prewarm. A prewarming one fills
        // its store through Prewarm, which leaves the particles in place for the resets below.
        if (!m_Main->prewarm)
            state.delayRemaining = m_Main->startDelay;
        else if (allowPrewarm)
            Prewarm();
        // Prewarm goes through Simulate, which finishes with playing set to false and the clock
        // moved, so playing, time and the emission carry are set again here.
        state.time = 0.0f;
        state.playing = true;
        state.loopCount = 0;
        state.proceduralInvalid = false;
        state.accumulatedTime = 0.0f;
        state.emission = EmissionAccumulator();
    }
    SnapshotRenderer();
    // A system that is still culled goes back to sleep instead of joining the active list. Cull
    // also takes a new cullTime, from which Uncull later measures the time it missed.
    if (state.culled && IsProceduralAllowed())
    {
        Cull();
        return;
    }
    AddToActiveList();
}

// Empties both stores and the emission records together, so no record can bring back a cleared
// particle. Whether playback survives depends on stopEmitting: a caller that wants a full shutdown
// sets it first, while Cull leaves it alone so that an emitting system stays marked as playing.
void ParticleSystem::Clear(bool updateBounds)
{
    m_Particles.Resize(0);
    m_StagingParticles.Resize(0);
    m_State->records.clear();
    if (m_State->stopEmitting)
    {
        m_State->playing = false;
        RemoveFromActiveList();
    }
    if (updateBounds)
    {
        UpdateBounds();
        FinishUpdate();
    }
}

// Puts the system on the active list so that particles added by hand get stepped, with its own
// emission switched off. stopEmitting is also set on a system that was emitting, and stays set
// until Play clears it.
void ParticleSystem::ActivateWithoutEmission()
{
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    m_State->playing = true;
    m_State->stopEmitting = true;
    AddToActiveList();
}

void ParticleSystem::Emit(int count)
{
    if (count < 1)
        return;
    ActivateWithoutEmission();
    ParticleSystemState& state = *m_State;
    // Emission by hand happens between steps, so the transform's present matrices and scale stand
    // in for this one call. The saved values go back afterwards, leaving the state as the last
    // step left it.
    const Matrix4x4f savedLocalToWorld = state.localToWorld;
    const Matrix4x4f savedWorldToLocal = state.worldToLocal;
    const Vector3f savedScale = state.emitterScale;
    if (const Transform* transform = GetTransformPtr())
    {
        state.localToWorld = transform->GetLocalToWorldMatrixNoScale();
        InvertMatrix3x4(state.localToWorld, state.worldToLocal);
        state.emitterScale = transform->GetWorldScaleLossy();
    }
    EmitParticles(0, static_cast<std::uint64_t>(count), state.time, 0.0f, 0.0f);
    state.localToWorld = savedLocalToWorld;
    state.worldToLocal = savedWorldToLocal;
    state.emitterScale = savedScale;
}

void ParticleSystem::EmitParticle(const ParticleRecord& particle)
{
    // A particle handed in by a script has no emission record, so a rebuild from the records would
    // lose it.
    m_State->proceduralInvalid = true;
    ParticleRecord record = particle;
    record.lifetime = std::min(record.lifetime, record.startLifetime);
    m_State->scriptMaxSize = std::max(m_State->scriptMaxSize, record.size);
    // Written as a negated comparison so that a NaN lifetime is dropped along with zero and
    // negative ones.
    if (!(record.lifetime > 0.0f))
        return;
    ActivateWithoutEmission();
    m_Particles.AddParticle(record);
    // ActivateWithoutEmission has just set playing if the object is active, so this branch is
    // reached for an inactive object that was not playing, whose bounds would otherwise miss the
    // new particle.
    if (!m_State->playing)
        UpdateBounds();
}

// Replaces the live particles with the caller's records. The records themselves are changed: each
// lifetime is capped at its startLifetime. A negative count is treated as zero, which empties the
// store.
void ParticleSystem::SetParticles(ParticleRecord* records, int count)
{
    m_State->proceduralInvalid = true;
    const std::size_t n = static_cast<std::size_t>(std::max(count, 0));
    for (std::size_t i = 0; i < n; ++i)
    {
        records[i].lifetime = std::min(records[i].lifetime, records[i].startLifetime);
        m_State->scriptMaxSize = std::max(m_State->scriptMaxSize, records[i].size);
    }
    EnableAxisOfRotation();
    // Both stores get the same optional arrays, here and in GetParticles, so their layouts stay
    // matched.
    for (ParticleSystemParticles* store : {&m_Particles, &m_StagingParticles})
        store->SetBirthAccumulatorCount(ParticleSystemParticles::kMaxBirthAccumulators);
    const std::size_t previous = m_Particles.GetCount();
    m_Particles.Resize(n);
    m_Particles.CopyFromRecords(records, n);
    // A lifetime of 0 gives an age of exactly 100, which is as dead as more.
    std::size_t alive = n;
    // KillParticle fires the death triggers and moves the last live particle into slot i, so i
    // must not advance after a kill. With A dead in A, B, C, C lands in slot 0, alive becomes 2
    // and slot 0 is tested again. Resizing waits until the loop is over.
    for (std::size_t i = 0; i < alive;)
    {
        if (!(m_Particles.agePercent[i] < 100.0f))
            KillParticle(*this, m_Particles, i, alive);
        else
            ++i;
    }
    m_Particles.Resize(alive);
    if (previous != 0 && m_State->playing)
        return;
    UpdateBounds();
}

// Copies at most capacity particles, starting from the first, and returns how many were written. A
// negative capacity copies none. The optional arrays are switched on first so that the records
// have a source for those values.
int ParticleSystem::GetParticles(ParticleRecord* records, int capacity)
{
    EnableAxisOfRotation();
    for (ParticleSystemParticles* store : {&m_Particles, &m_StagingParticles})
        store->SetBirthAccumulatorCount(ParticleSystemParticles::kMaxBirthAccumulators);
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(capacity, 0)), m_Particles.GetCount());
    m_Particles.CopyToRecords(records, n);
    return static_cast<int>(n);
}

// Without restart, advances the present state by t. With restart, rebuilds the state the system
// would have at time t, simulating just the final stretch that can still have living particles. A
// normal return leaves the system paused: off the active list, with needRestart false so that Play
// continues from there.
void ParticleSystem::Simulate(bool restart, float t)
{
    TimeManager* timeManager = GetTimeManager();
    const float fixedStep = timeManager != nullptr ? timeManager->GetFixedDeltaTime() : 0.02f;
    if (!restart)
    {
        m_State->playing = true;
        UpdateImmediate(true, false, 0, t);
    }
    else
    {
        m_Modules.initial.ResetSeed(*m_Main);
        m_Modules.shape.ResetSeed(*m_Main);
        m_State->needRestart = true;
        // stopEmitting makes Clear a full shutdown, then Play(false) clears that flag and resets
        // clock, loop count and carry. needRestart has to be set before Play, or Play would merely
        // resume.
        m_State->stopEmitting = true;
        Clear(true);
        Play(false);
        t = ApplyStartDelay(m_State->delayRemaining, t);
        float simulated = 0.0f;
        // False means either that a system that does not loop has outlived its last particle by
        // time t, or that the times are too large for the step. Both end with an empty, stopped
        // system that restarts on the next Play.
        if (!ComputePrewarmStart(simulated, t, fixedStep))
        {
            m_State->needRestart = true;
            m_State->stopEmitting = true;
            Clear(true);
            return;
        }
        SnapshotRenderer();
        UpdateImmediate(true, IsProceduralAllowed(), 0, simulated);
    }
    m_State->playing = false;
    m_State->needRestart = false;
    RemoveFromActiveList();
}

void ParticleSystem::Prewarm()
{
    // Only a looping system has an earlier cycle to draw particles from, so the prewarm flag has
    // no effect here on one that plays once.
    if (m_Main->prewarm && m_Main->looping)
        Simulate(true, 0.0f);
}

// Frees the particles and leaves the active list but remembers when. For a system that is still
// emitting, playing remains true, and Uncull relies on that to tell a sleeping system from a
// stopped one.
void ParticleSystem::Cull()
{
    m_State->culled = true;
    Clear(false);
    TimeManager* timeManager = GetTimeManager();
    m_State->cullTime = timeManager != nullptr ? timeManager->GetCurTime() : 0.0;
    RemoveFromActiveList();
}

void ParticleSystem::TryCull()
{
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    const auto* renderer = gameObject != nullptr
                               ? static_cast<const Renderer*>(gameObject->QueryComponentDerivedFrom(kRendererClassID))
                               : nullptr;
    if (renderer == nullptr || !renderer->IsInScene() || m_State->culled)
        return;
    // The snapshot and the particles are the jobs' until they are done.
    SyncJobs();
    SnapshotRenderer();
    // Culling is limited to systems that can be rebuilt from records, since others could not
    // recover the missed time cheaply by seeking.
    if (IsProceduralAllowed())
        Cull();
}

void ParticleSystem::Uncull()
{
    ParticleSystemState& state = *m_State;
    if (!state.culled)
        return;
    // Must be cleared before the Play calls below and inside Simulate, which would otherwise send
    // the system straight back into Cull.
    state.culled = false;
    if (state.stopEmitting || !state.playing)
        return;
    TimeManager* timeManager = GetTimeManager();
    const double now = timeManager != nullptr ? timeManager->GetCurTime() : 0.0;
    const double elapsed = now - state.cullTime;
    // A one-shot system may have finished while asleep. With a length of 5, a lifetime of 2, a
    // clock at 1 and 6.5 seconds away, 7.5 is past 7, so it is shut down instead of simulated.
    if (!m_Main->looping &&
        elapsed + state.time > double(m_Main->lengthInSec) + double(m_Modules.initial.startLifetime.scalar))
    {
        state.needRestart = true;
        state.stopEmitting = true;
        Clear(true);
        return;
    }
    // Total playing time since the start, including finished loops. With a length of 5, 2 loops
    // done, a clock at 1 and 10 seconds away, the target is 21. Simulate ends paused, so the Play
    // after it resumes without resetting.
    const double target = elapsed + double(state.loopCount) * m_Main->lengthInSec + state.time;
    Simulate(true, static_cast<float>(target));
    Play(true);
}

void ParticleSystem::SetEnableEmission(bool enabled)
{
    m_Modules.emission.enabled = enabled;
    // Records hold no copy of the settings, so a rebuild would apply the new value to particles
    // emitted under the old one. The rate, speed and lifetime setters raise the flag for the same
    // reason; a restarting Play lowers it again.
    m_State->proceduralInvalid = true;
}

void ParticleSystem::SetEmissionRate(float rate)
{
    m_Modules.emission.rate.scalar = rate;
    // The polynomial form is derived from the curve, so it is rebuilt whenever the scalar under it
    // changes.
    m_Modules.emission.rate.BuildPolynomials();
    m_State->proceduralInvalid = true;
}

void ParticleSystem::SetStartSpeed(float speed)
{
    m_Modules.initial.startSpeed.scalar = speed;
    m_Modules.initial.startSpeed.BuildPolynomials();
    m_State->proceduralInvalid = true;
}

void ParticleSystem::SetStartSize(float size)
{
    m_Modules.initial.startSize.scalar = size;
    m_Modules.initial.startSize.BuildPolynomials();
}

void ParticleSystem::SetStartLifetime(float lifetime)
{
    m_Modules.initial.startLifetime.scalar = lifetime;
    m_Modules.initial.startLifetime.BuildPolynomials();
    m_State->proceduralInvalid = true;
}

void ParticleSystem::SetStartColor(const ColorRGBAf& color)
{
    m_Modules.initial.startColor.maxColor = ConvertColorToRGBA32(color);
}

void ParticleSystem::EnableAngularVelocity()
{
    for (ParticleSystemParticles* store : {&m_Particles, &m_StagingParticles})
        if (!store->usesAngularVelocity)
            store->EnableAngularVelocity();
}

void ParticleSystem::EnableAxisOfRotation()
{
    for (ParticleSystemParticles* store : {&m_Particles, &m_StagingParticles})
        if (!store->usesAxisOfRotation)
            store->EnableAxisOfRotation();
}

void ParticleSystem::EnableAllParticleArrays()
{
    EnableAngularVelocity();
    EnableAxisOfRotation();
}

// Fills the render copy for particles first to end, leaving the simulation's own values untouched.
// The base colour and size are copied first because the modules then modify the copy in place, the
// by-speed ones working on the result of the ones before. Indices are those of the store, so the
// output arrays must reach up to end even for a partial range.
void ParticleSystem::ComputeRenderValues(const ParticleSystemParticles& particles, ParticleRenderTempData& renderCopy,
                                         std::size_t first, std::size_t end) const
{
    for (std::size_t i = first; i < end; ++i)
    {
        renderCopy.color[i] = particles.color[i];
        renderCopy.size[i] = particles.size[i];
    }
    if (m_Modules.color->enabled)
        m_Modules.color->Update(particles, renderCopy.color, first, end);
    if (m_Modules.colorBySpeed->enabled)
        m_Modules.colorBySpeed->Update(particles, renderCopy.color, first, end);
    if (m_Modules.size->enabled)
        m_Modules.size->Update(particles, renderCopy.size, first, end);
    if (m_Modules.sizeBySpeed->enabled)
        m_Modules.sizeBySpeed->Update(particles, renderCopy.size, first, end);
    // The sheet index array is optional. When it is present without an enabled uv module it must
    // still be zeroed, or the renderer would read leftover values.
    if (renderCopy.sheetIndex == nullptr)
        return;
    if (m_Modules.uv->enabled)
    {
        m_Modules.uv->Update(particles, renderCopy.sheetIndex, first, end);
    }
    else
    {
        for (std::size_t i = first; i < end; ++i)
            renderCopy.sheetIndex[i] = 0.0f;
    }
}

// Takes one of two routes: from the settings alone when particles can be rebuilt from records, so
// the box covers whole lifetimes, or from the positions of the living particles. Either box is
// then widened by the largest particle size. An empty store gives a zero box at the origin with no
// margin.
void ParticleSystem::UpdateBounds()
{
    ParticleSystemState& state = *m_State;
    const std::size_t count = m_Particles.GetCount();
    if (count == 0)
    {
        state.boundsMin = state.boundsMax = Vector3f(0.0f, 0.0f, 0.0f);
        return;
    }
    Vector3f low, high;
    if (IsProceduralAllowed())
    {
        float lifetimeLow = 0.0f, lifetime = 0.0f;
        m_Modules.initial.startLifetime.GetRange(lifetimeLow, lifetime);
        float speedLow = 0.0f, speedHigh = 0.0f;
        m_Modules.initial.startSpeed.GetRange(speedLow, speedHigh);
        low = high = Vector3f(0.0f, 0.0f, 0.0f);
        // Both ends of the speed range are tried because speeds may be negative. The box starts at
        // the origin, so with a lifetime of 2 and speeds from -1 to 3, z runs from -2 to 6.
        for (const float z : {lifetime * speedLow, lifetime * speedHigh})
        {
            low.z = std::min(low.z, z);
            high.z = std::max(high.z, z);
        }
        if (m_Modules.shape.enabled)
        {
            MinMaxBox shape(low, high);
            m_Modules.shape.GetBounds(shape, state.emitterScale, lifetime * speedLow, lifetime * speedHigh);
            low = Min(low, shape.m_Min);
            high = Max(high, shape.m_Max);
        }
        // Distance fallen in a full lifetime. A lifetime of 2 under a gravity of -10 gives -20,
        // which lowers the minimum and leaves the maximum alone, since the two lines below split
        // the vector by sign.
        const Vector3f fall = m_Modules.initial.GetGravity(*m_Main, state) * (lifetime * lifetime * 0.5f);
        high += Max(fall, Vector3f(0.0f, 0.0f, 0.0f));
        low += Min(fall, Vector3f(0.0f, 0.0f, 0.0f));
        MinMaxBox displacement;
        if (m_Modules.velocity->enabled)
        {
            m_Modules.velocity->GetBounds(displacement, state.localToWorld, lifetime);
            low += displacement.m_Min;
            high += displacement.m_Max;
        }
        if (m_Modules.force->enabled)
        {
            m_Modules.force->GetBounds(displacement, state.localToWorld, lifetime);
            low += displacement.m_Min;
            high += displacement.m_Max;
        }
    }
    else
    {
        low = high = m_Particles.position[0];
        const bool stretched = m_Renderer.present && m_Renderer.renderMode == kRenderModeStretched;
        for (std::size_t i = 0; i < count; ++i)
        {
            const Vector3f& p = m_Particles.position[i];
            low = Min(low, p);
            high = Max(high, p);
            if (!stretched)
                continue;
            const Vector3f w = m_Particles.velocity[i] + m_Particles.animatedVelocity[i];
            const float squared = SqrMagnitude(w);
            // Keeps the division by speed below away from zero; a particle this slow counts by its
            // position alone.
            if (!(squared > 1e-5f))
                continue;
            // The length part is divided by speed because reach is multiplied by a velocity
            // afterwards. With a velocityScale of 0, a lengthScale of 2, a size of 0.5 and a speed
            // of 4, reach is 0.25.
            const float reach = m_Renderer.velocityScale + m_Renderer.lengthScale * m_Particles.size[i] / std::sqrt(squared);
            const Vector3f tail = p - m_Particles.velocity[i] * reach;
            low = Min(low, tail);
            high = Max(high, tail);
        }
    }
    float sizeLow = 0.0f, sizeHigh = 0.0f;
    m_Modules.initial.startSize.GetRange(sizeLow, sizeHigh);
    // A largest start size of 2 gives a margin of 1.42, and an enabled size curve peaking at 0.5
    // brings it to 0.71. Sizes set by scripts are not covered by these ranges, so scriptMaxSize
    // acts as a floor afterwards.
    float margin = sizeHigh * 0.71f;
    if (m_Modules.size->enabled)
    {
        float curveLow = 0.0f, curveHigh = 0.0f;
        m_Modules.size->curve.GetRange(curveLow, curveHigh);
        margin *= curveHigh;
    }
    if (m_Modules.sizeBySpeed->enabled)
    {
        float curveLow = 0.0f, curveHigh = 0.0f;
        m_Modules.sizeBySpeed->curve.GetRange(curveLow, curveHigh);
        margin *= curveHigh;
    }
    margin = std::max(margin, state.scriptMaxSize);
    const Vector3f grow(margin, margin, margin);
    state.boundsMin = low - grow;
    state.boundsMax = high + grow;
}

void ParticleSystem::OnShapeMeshModified()
{
    // Jobs may still be reading the cached mesh data, so they are waited for before it is rebuilt
    // here or dropped in OnShapeMeshDeleted.
    SyncJobs();
    m_Modules.shape.RebuildMeshCache();
}

void ParticleSystem::OnShapeMeshDeleted()
{
    SyncJobs();
    m_Modules.shape.ForgetMesh();
}

// m_ActiveIndex is both the position in the manager's list and the sign of membership, with a
// negative value meaning not listed. That makes a repeated call do nothing.
void ParticleSystem::AddToActiveList()
{
    ParticleSystemManager* manager = GetParticleSystemManager();
    if (m_ActiveIndex >= 0 || manager == nullptr)
        return;
    m_ActiveIndex = static_cast<std::int32_t>(manager->activeSystems.size());
    manager->activeSystems.push_back(this);
    const std::uint64_t maxParticles = static_cast<std::uint64_t>(std::max(m_Modules.initial.maxNumParticles, 0));
    // Reserves for the expected number of particles, capped at 50000 and at the system's own
    // maximum, so a huge rate setting does not claim memory up front. A negative maximum counts as
    // zero.
    const std::uint64_t estimate = std::min<std::uint64_t>(EstimateMaxParticles(), 50000);
    m_Particles.Reserve(static_cast<std::size_t>(std::min(maxParticles, estimate)));
}

// Removes in constant time by moving the last entry into the gap. Taking B out of A, B, C, D
// leaves A, D, C with D's index now 1, so list order is not kept and a loop over the list must
// allow for the swap.
void ParticleSystem::RemoveFromActiveList()
{
    if (m_ActiveIndex < 0)
        return;
    ParticleSystemManager* manager = GetParticleSystemManager();
    const std::int32_t index = m_ActiveIndex;
    m_ActiveIndex = -1;
    if (manager == nullptr)
        return;
    dynamic_array<ParticleSystem*>& list = manager->activeSystems;
    ParticleSystem* last = list.back();
    list[static_cast<std::size_t>(index)] = last;
    // When this system is itself the last entry its index must stay -1; writing it back would mark
    // a removed system as listed.
    if (last != this)
        last->m_ActiveIndex = index;
    list.pop_back();
}

// Ends emission but leaves playing and the existing particles alone, so they can live out their
// time. The next Play starts from the beginning.
void ParticleSystem::Stop()
{
    m_State->needRestart = true;
    m_State->stopEmitting = true;
}

// Unlike Stop, clears needRestart, so the next Play goes on from the present time with the present
// particles.
void ParticleSystem::Pause()
{
    m_State->playing = false;
    m_State->needRestart = false;
    RemoveFromActiveList();
}

// needRestart is false after Pause and after a completed Simulate, so a paused system counts as
// alive even with no particles.
bool ParticleSystem::IsAlive() const
{
    return m_State->playing || !m_State->needRestart || m_Particles.GetCount() > 0;
}

// Adds the steady supply, longest lifetime times highest rate, to the largest total of bursts
// whose particles can be alive together.
std::uint64_t ParticleSystem::EstimateMaxParticles() const
{
    float lifetimeLow = 0.0f, lifetimeHigh = 0.0f;
    m_Modules.initial.startLifetime.GetRange(lifetimeLow, lifetimeHigh);
    float rateLow = 0.0f, rateHigh = 0.0f;
    m_Modules.emission.rate.GetRange(rateLow, rateHigh);
    const float continuous = std::max(lifetimeHigh * rateHigh, 0.0f);

    const EmissionModule& emission = m_Modules.emission;
    const int bursts = std::min<int>(emission.m_BurstCount, EmissionModule::kMaxBursts);
    std::uint64_t largestRun = 0;
    for (int i = 0; i < bursts; ++i)
    {
        std::uint64_t run = emission.cnt[i];
        // The scan stops at the first burst beyond the lifetime, so it relies on burst times in
        // ascending order. With a lifetime of 2 and bursts of 10, 20 and 30 at times 0, 1 and 3,
        // the runs are 30, 50 and 30, and 50 is kept.
        for (int j = i + 1; j < bursts && emission.time[j] <= emission.time[i] + lifetimeHigh; ++j)
            run += emission.cnt[j];
        largestRun = std::max(largestRun, run);
    }
    return static_cast<std::uint64_t>(continuous) + largestRun;
}

// Tells whether particles can be computed directly from their age. Whatever depends on the path
// taken, such as collisions, velocity clamping or external forces, rules that out, and enabled
// curves must have a polynomial form that can be evaluated in one go. TransferFields caches the
// answer.
bool ParticleSystem::SupportsProceduralMode() const
{
    const ParticleSystemModules& m = m_Modules;
    if (!m_Main->moveWithTransform)
        return false;
    const std::int16_t lifetimeState = m.initial.startLifetime.minMaxState;
    if (lifetimeState != kMinMaxCurveScalar && lifetimeState != kMinMaxCurveCurve)
        return false;
    if (m.emission.m_Type == kParticleEmissionDistance)
        return false;
    if (m.externalForces->enabled || m.clampVelocity->enabled || m.rotationBySpeed->enabled ||
        m.collision->enabled || m.sub->enabled)
        return false;
    if (m.rotation->enabled && !m.rotation->curve.HasPolynomialCurveForm())
        return false;
    if (m.velocity->enabled && !(m.velocity->x.HasPolynomialCurveForm() && m.velocity->y.HasPolynomialCurveForm() &&
                                 m.velocity->z.HasPolynomialCurveForm()))
        return false;
    if (m.force->enabled && (m.force->randomizePerFrame || !(m.force->x.HasPolynomialCurveForm() &&
                                                               m.force->y.HasPolynomialCurveForm() &&
                                                               m.force->z.HasPolynomialCurveForm())))
        return false;
    return true;
}

// Splits a seek to time x with step a into a skipped lead-in, for which only the emission carry is
// worked out, and a final stretch returned in simulated. Also sets the clock at which that stretch
// begins.
bool ParticleSystem::ComputePrewarmStart(float& simulated, float x, float a)
{
    const float duration = m_Main->lengthInSec;
    float lifetimeLow = 0.0f, lifetime = 0.0f;
    m_Modules.initial.startLifetime.GetRange(lifetimeLow, lifetime);
    if (!m_Main->looping && lifetime + duration < x)
        return false;

    // Sub-emitter chains can outlast the system's own particles, so the simulated stretch must be
    // long enough for the longer of the two.
    const float chains = m_Modules.sub->enabled ? GetMaxSubEmitterLifetime(*this, lifetime) : 0.0f;
    const float longest = std::max(lifetime, chains);
    // The part of x that does not fill a whole step goes into the simulated stretch, so the
    // lead-in is a whole number of steps. With x 10.25, a 0.5 and longest 3, e is 0.25, f is 7 and
    // simulated is 3.25.
    const float e = std::fmod(x, a);
    float f = x - longest - e;
    simulated = e + longest;
    if (!m_Main->prewarm)
    {
        // Without prewarm nothing may happen before time zero, so the lead-in is never negative
        // and the stretch is no longer than x.
        f = std::max(f, 0.0f);
        simulated = std::min(e + longest, x);
    }
    // A prewarmed start can lie before zero and is moved into a cycle. With x 0, longest 3 and a
    // duration of 5, f is -3 and g becomes 2, so simulating 3 seconds ends exactly on a cycle
    // boundary.
    float g = f;
    while (g < 0.0f)
        g += duration;
    m_State->time = std::fmod(g, duration);

    const float l = std::fabs(f) + g;
    // If adding a step no longer changes these floats, the loop below would never finish. At
    // 1000000, for instance, a step of 0.02 is lost to rounding. The negated form also catches
    // NaN.
    if (!(a + l > l) || !(a + g > g))
    {
        ReportLogMessage("Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is "
                         "likely a too large value.",
                         0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
        return false;
    }

    // Run the emission over the skipped lead-in so the carry matches a system
    // that had been emitting all along.
    EmissionAccumulator scratch;
    // The loop covers the length of f in steps of a, starting from g. The small tolerance keeps
    // rounding errors from adding one step too many.
    if (!(g + 1e-4f >= l))
    {
        do
        {
            if (m_Modules.emission.enabled)
            {
                std::uint64_t count = 0, rateCount = 0;
                EmissionModule::CountParticlesToEmit(scratch, count, rateCount, m_Modules.emission,
                                                     Vector3f(0.0f, 0.0f, 0.0f), std::fmod(g, duration),
                                                     std::fmod(g + a, duration), a, duration);
            }
            g += a;
        } while (g + 1e-4f < l);
    }
    const float m = scratch.carry;
    // For a start before time zero the emission has to be run backwards, so the carry is mirrored:
    // an m of 0.3 becomes 0.7, plus the small tolerance.
    m_State->emission.carry = (f >= 0.0f ? m : 1.0f - m) + 1e-4f;
    return true;
}

// Estimates an upper figure by adding up the particle count at each step of dt. Deaths are
// ignored, so g never falls. With 10 particles, no emission, dt 0.5 and a step of 0.25, the two
// steps give 20, then 5 and a last 10 make 35.
std::uint64_t ParticleSystem::EstimateRequestCount(bool fixedStep, float fixedDeltaTime, float dt)
{
    const float s = GetStepDeltaTime(fixedStep, fixedDeltaTime, dt);
    std::uint64_t g = m_Particles.GetCount();
    if (s > dt)
        return g + 5;
    if (!(s > 0.0f))
        return g + 5;

    const float duration = m_Main->lengthInSec;
    // A local accumulator is used so that this dry run leaves the real emission carry as it was.
    EmissionAccumulator scratch;
    std::uint64_t h = 0;
    float t0 = m_State->time;
    float remaining = dt;
    do
    {
        remaining -= s;
        float t1, stepLength;
        if (m_Main->looping)
        {
            t1 = std::fmod(t0 + s, duration);
            stepLength = s;
        }
        else
        {
            t1 = std::min(duration, t0 + s);
            // Past its duration a system that does not loop has t1 equal to t0, so the remaining
            // steps have zero length.
            stepLength = t1 - t0;
        }
        if (m_Modules.emission.enabled)
        {
            std::uint64_t count = 0, rateCount = 0;
            EmissionModule::CountParticlesToEmit(scratch, count, rateCount, m_Modules.emission,
                                                 m_State->emitterVelocity, t0, t1, stepLength, duration);
            g += count;
        }
        h += g;
        t0 = t1;
    } while (remaining >= s);
    h += 5;
    return h + g;
}

// Stores an emission as one record in place of single particles. The count is cut so that all
// records together stay within the maximum: with a maximum of 100, 95 held and 10 wanted, 5 are
// added. A full or overfull system adds no record.
void ParticleSystem::AddEmissionRecord(std::uint64_t rateCount, std::uint64_t totalCount, float t, float s)
{
    ParticleSystemState& state = *m_State;
    std::int64_t held = 0;
    for (const ParticleEmissionRecord& record : state.records)
        held += record.count;
    const std::int64_t maximum = std::max(m_Modules.initial.maxNumParticles, 0);
    const std::int64_t added = std::min<std::int64_t>(maximum, held + static_cast<std::int64_t>(totalCount)) - held;
    if (added <= 0)
        return;
    ParticleEmissionRecord record;
    record.time = t;
    record.elapsed = 0.0f;
    record.carry = state.emission.carry;
    record.spacing = state.emission.particleSpacing * s;
    record.count = static_cast<std::int32_t>(added);
    record.rateCount = rateCount;
    state.records.push_back(record);
}

// Recreates the particles from the records at their present age: initial values, shape, speed,
// then motion in closed form. The modules that alter rotation and velocity are applied last, over
// the whole store, because they need each particle's starting state in place.
void ParticleSystem::RebuildFromRecords()
{
    ParticleSystemState& state = *m_State;
    m_Particles.Resize(0);
    const Vector3f gravity = m_Modules.initial.GetGravity(*m_Main, state);
    for (std::size_t r = 0; r < state.records.size();)
    {
        const ParticleEmissionRecord& record = state.records[r];
        const std::size_t first = m_Particles.GetCount();
        m_Modules.initial.InitParticlesFromRecords(*m_Main, state, m_Particles, record);
        const std::size_t end = m_Particles.GetCount();
        // Particles that move with the transform are kept in its space, so the shape gets an
        // identity matrix; otherwise the shape places them in the world directly.
        if (m_Modules.shape.enabled)
            m_Modules.shape.InitParticles(*m_Main, state, m_Particles,
                                          m_Main->moveWithTransform ? Matrix4x4f().SetIdentity() : state.localToWorld,
                                          first, record.time);
        const float normalized = record.time / m_Main->lengthInSec;
        for (std::size_t j = first; j < end; ++j)
        {
            const std::size_t k = j - first;
            const float speed = m_Modules.initial.startSpeed.Evaluate(
                normalized, RandomFromSeed(m_Particles.randomSeed[j] - 1767223837u));
            // The velocity so far gives the direction, so the speed multiplies it and must come
            // after the shape has had its say.
            m_Particles.velocity[j] *= speed;
            // Seconds since this particle was emitted. Particles from the rate are spread over the
            // step: with elapsed 1, carry 0.5 and spacing 0.1, k 2 gives 1.25. The rest of the
            // record shares the plain elapsed time.
            const float v =
                k < record.rateCount ? record.elapsed + (float(k) + record.carry) * record.spacing : record.elapsed;
            // Position comes before velocity because the formula needs the starting velocity. For
            // v 1 and a gravity of -10, gravity moves the particle by -5 and changes its velocity
            // by -10.
            m_Particles.position[j] += m_Particles.velocity[j] * v + gravity * (v * v * 0.5f);
            m_Particles.velocity[j] += gravity * v;
        }
        // A record that yields no particles is replaced by the last one, and r stays put so that
        // the moved record is handled too. The reference taken above must not be used after this
        // swap.
        if (end == first)
        {
            state.records[r] = state.records.back();
            state.records.pop_back();
        }
        else
        {
            ++r;
        }
    }
    if (m_Modules.rotation->enabled)
        m_Modules.rotation->FastForward(state, m_Particles);
    if (m_Modules.velocity->enabled)
        m_Modules.velocity->FastForward(*m_Main, state, m_Particles);
    if (m_Modules.force->enabled)
        m_Modules.force->FastForward(*m_Main, state, m_Particles);
}

template <class TransferFunction> void ParticleSystem::TransferFields(TransferFunction& transfer)
{
    TransferParticleSystemSettings(transfer, *m_Main, m_Modules);
    if constexpr (TransferFunction::IsReading())
    {
        // Must follow the transfer, since it judges the settings just read. The invalid flag stays
        // up until playback restarts, because particles from before the load do not match the new
        // values.
        m_State->supportsProcedural = SupportsProceduralMode();
        m_State->proceduralInvalid = true;
    }
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(ParticleSystem, Orvix::Component)
