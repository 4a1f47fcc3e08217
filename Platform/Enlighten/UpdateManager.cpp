/*
 * Runs lighting work on one dispatch thread fed by a first-in, first-out command queue. Callers
 * add systems and probe sets to locked registries at once, while removals, lights, environments
 * and solves are queued as commands, so a solve sees the commands queued before it. A solve
 * snapshots the registries and lights, then the thread group's workers, or the dispatch thread
 * without any, claim items from a shared atomic counter until none are left. Lights and
 * environments carry no lock because commands alone change them. Stopping drains the queue before
 * the workers end.
 */
#include "Platform/Enlighten/UpdateManager.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace Enlighten
{
// The stop query is asked after an item, so at least one item is attempted. With a null query the
// loop runs until the source has nothing left.
void RunTask(const TaskDescriptor& task)
{
    while (task.source->ExecuteNextTask(task.workerIndex))
        if (task.stopQuery != nullptr && task.stopQuery->ShouldStop())
            break;
}

// Writes 12 floats, four per colour channel: the summed intensity, then that intensity weighted by
// the x, y and z of the unit direction to the light. For a directional light pointing along (0,
// -1, 0) with red 2 and falloff 1, out[0] and out[2] each gain 2. The probe's normal is not read.
void EvaluateProbe(const InputPoint& probe, const InputLight* lights, std::uint32_t lightCount,
                   const float environmentAverage[3], float out[kProbeOutputFloats])
{
    for (int c = 0; c < 3; ++c)
    {
        // The environment adds to the constant term alone, as an average has no direction.
        out[c * 4] = environmentAverage[c];
        out[c * 4 + 1] = out[c * 4 + 2] = out[c * 4 + 3] = 0.0f;
    }
    for (std::uint32_t i = 0; i < lightCount; ++i)
    {
        const InputLight& light = lights[i];
        float toLight[3];
        float distance = 0.0f;
        // A directional light stores the way its light travels, so it is negated to point back at
        // the light. Other types use the offset from the probe.
        for (int c = 0; c < 3; ++c)
            toLight[c] = light.type == kInputLightDirectional
                             ? -light.direction[c]
                             : light.position[c] - probe.position[c];
        const float length =
            std::sqrt(toLight[0] * toLight[0] + toLight[1] * toLight[1] + toLight[2] * toLight[2]);
        // Directional lights keep distance 0 for the falloff, since their vector's length says
        // nothing about how far away they are.
        if (light.type != kInputLightDirectional)
            distance = length;
        // A light exactly at the probe, or a zero direction, would divide by zero below. The
        // negated test also skips a NaN length.
        if (!(length > 0.0f))
            continue;
        const float falloff = EvaluateLightFalloff(light, toLight, distance);
        for (int c = 0; c < 3; ++c)
        {
            const float intensity = light.colour[c] * falloff;
            out[c * 4] += intensity;
            for (int axis = 0; axis < 3; ++axis)
                out[c * 4 + 1 + axis] += intensity * toLight[axis] / length;
        }
    }
}

// The solve limit and texture allocator are copied into atomics because calling threads read them,
// while m_Properties is replaced by a command on the dispatch thread.
MultithreadCpuUpdateManager::MultithreadCpuUpdateManager(const UpdateManagerProperties& properties,
                                                         void*)
    : m_Properties(properties), m_MaxSolves(properties.maxSolvesQueued),
      m_TextureAllocator(properties.textureAllocator)
{
    if (m_Properties.threadGroup != nullptr)
        m_Properties.threadGroup->StartWorkers();
    ThreadInit(m_Dispatch);
    // Set before the thread starts, because DispatchMain applies the name as its first act.
    m_Dispatch.m_Name = "EnlightenUpdate";
    if (!ThreadRun(m_Dispatch, &DispatchMain, this))
    {
        AutoLock lock(m_QueueLock);
        m_Stopped = true; // every later command is refused
    }
}

// Stop comes first: queued commands and solves may still use the registered objects, and once the
// dispatch thread has ended the registries can be emptied without the lock. Objects that were
// allocated but never added are not freed here.
MultithreadCpuUpdateManager::~MultithreadCpuUpdateManager()
{
    Stop();
    for (auto& entry : m_Systems)
        FreeSystem(entry.second);
    for (auto& entry : m_ProbeSets)
        FreeProbeSet(entry.second);
}

MultithreadCpuUpdateManager*
MultithreadCpuUpdateManager::Create(const UpdateManagerProperties& properties)
{
    void* memory = Geo::GetMemoryAllocator()->Allocate(sizeof(MultithreadCpuUpdateManager), 8);
    return memory != nullptr ? new (memory) MultithreadCpuUpdateManager(properties, nullptr)
                             : nullptr;
}

// Counterpart of Create, which places the object in the kit's memory; plain delete would not match
// it. The pointer is dead afterwards.
void MultithreadCpuUpdateManager::Release()
{
    this->~MultithreadCpuUpdateManager();
    Geo::GeoFree(this);
}

CpuSystem* MultithreadCpuUpdateManager::CreateSystemObject(const RadiosityCore* core,
                                                           const InputWorkspace* input,
                                                           const ClusteredVisibility* visibility)
{
    void* memory = Geo::GetMemoryAllocator()->Allocate(sizeof(CpuSystem), 8);
    return memory != nullptr ? new (memory) CpuSystem(core, input, visibility) : nullptr;
}

// Returns null for a missing input, a failed allocation or data that fails the consistency check.
// The result is not registered yet; AddSystem does that.
CpuSystem* MultithreadCpuUpdateManager::AllocateSystem(const RadiosityCore* core,
                                                       const InputWorkspace* input,
                                                       const ClusteredVisibility* visibility)
{
    if (core == nullptr || input == nullptr || visibility == nullptr)
        return nullptr;
    CpuSystem* system = CreateSystemObject(core, input, visibility);
    if (system != nullptr && !system->IsConsistent())
    {
        FreeSystem(system);
        return nullptr;
    }
    if (system != nullptr)
    {
        // The results are not checked, so a system without one of these textures is still
        // returned.
        for (std::uint32_t output : {kOutputIrradiance, kOutputDirectionalIrradiance})
            system->AllocateOutputTexture(m_TextureAllocator.load(), output);
    }
    return system;
}

ProbeSet* MultithreadCpuUpdateManager::AllocateProbeSet(const ProbeSetCore* core, float* output)
{
    if (core == nullptr || output == nullptr)
        return nullptr;
    void* memory = Geo::GetMemoryAllocator()->Allocate(sizeof(ProbeSet), 8);
    if (memory == nullptr)
        return nullptr;
    ProbeSet* probeSet = new (memory) ProbeSet();
    probeSet->id = core->probeSetId;
    probeSet->core = core;
    probeSet->output = output;
    return probeSet;
}

// Undoes the placement new by hand: destructor first, then the memory.
void MultithreadCpuUpdateManager::FreeSystem(CpuSystem* system)
{
    if (system == nullptr)
        return;
    system->~CpuSystem();
    Geo::GeoFree(system);
}

void MultithreadCpuUpdateManager::FreeProbeSet(ProbeSet* probeSet)
{
    if (probeSet == nullptr)
        return;
    probeSet->~ProbeSet();
    Geo::GeoFree(probeSet);
}

// Takes effect at once rather than through the queue. On a duplicate id the first system stays,
// the result is false and the new one remains the caller's to free.
bool MultithreadCpuUpdateManager::AddSystem(CpuSystem* system)
{
    if (system == nullptr)
        return false;
    AutoLock lock(m_RegistryLock);
    return m_Systems.emplace(system->GetId(), system).second;
}

bool MultithreadCpuUpdateManager::AddProbeSet(ProbeSet* probeSet)
{
    if (probeSet == nullptr)
        return false;
    AutoLock lock(m_RegistryLock);
    return m_ProbeSets.emplace(probeSet->id, probeSet).second;
}

CpuSystem* MultithreadCpuUpdateManager::FindSystem(const Geo::GeoGuid& id) const
{
    AutoLock lock(m_RegistryLock);
    auto found = m_Systems.find(id);
    return found != m_Systems.end() ? found->second : nullptr;
}

// Hands out a copy in the kit's memory, four floats per point, so 100 points take 1600 bytes. The
// outputs are cleared first, so each early return leaves null and 0.
void CopyInputLighting(MultithreadCpuUpdateManager& manager,
                       const CopyInputLightingBufferInfo& info)
{
    *info.outBuffer = nullptr;
    *info.outPointCount = 0;
    const CpuSystem* system = manager.FindSystem(info.systemId);
    if (system == nullptr || system->GetInputLighting() == nullptr)
        return;
    const std::uint32_t count = system->GetInputWorkspace()->pointCount;
    auto* buffer = static_cast<float*>(Geo::GeoAlloc(std::size_t(count) * 4 * sizeof(float)));
    if (buffer == nullptr)
        return;
    std::memcpy(buffer, system->GetInputLighting(), std::size_t(count) * 4 * sizeof(float));
    *info.outBuffer = buffer;
    *info.outPointCount = count;
}

std::size_t MultithreadCpuUpdateManager::GetSystemCount() const
{
    AutoLock lock(m_RegistryLock);
    return m_Systems.size();
}

// The stop flag is tested under the same lock that guards the queue, so no command can slip in
// after the dispatch thread has found the queue empty and left. False means the command will never
// run.
bool MultithreadCpuUpdateManager::Enqueue(std::function<void()> command)
{
    {
        AutoLock lock(m_QueueLock);
        if (m_Stopped)
            return false;
        m_Queue.push_back(std::move(command));
    }
    m_QueueSignal.Signal();
    return true;
}

namespace
{
// Takes the entry out under the lock and frees it after.
template <class T>
void RemoveEntry(Mutex& lock, std::map<Geo::GeoGuid, T*>& entries, const Geo::GeoGuid& id,
                 void (*free)(T*))
{
    T* entry = nullptr;
    {
        AutoLock locked(lock);
        auto found = entries.find(id);
        if (found == entries.end())
            return;
        entry = found->second;
        entries.erase(found);
    }
    free(entry);
}
} // namespace

// Freeing on the dispatch thread places it between solves, so no worker still holds the system's
// pointer from a solve's snapshot.
void MultithreadCpuUpdateManager::EnqueueRemoveSystem(const Geo::GeoGuid& id)
{
    Enqueue([this, id] { RemoveEntry(m_RegistryLock, m_Systems, id, &FreeSystem); });
}

void MultithreadCpuUpdateManager::EnqueueRemoveProbeSet(const Geo::GeoGuid& id)
{
    Enqueue([this, id] { RemoveEntry(m_RegistryLock, m_ProbeSets, id, &FreeProbeSet); });
}

void MultithreadCpuUpdateManager::EnqueueRemoveLight(const Geo::GeoGuid& id)
{
    Enqueue([this, id] { m_Lights.erase(id); });
}

void MultithreadCpuUpdateManager::EnqueueSetProperties(const UpdateManagerProperties& properties)
{
    // The maximum holds from the call on; the rest from the command's turn.
    m_MaxSolves.store(properties.maxSolvesQueued);
    // Stored at once because AllocateSystem reads it on the caller's thread, not in a command.
    m_TextureAllocator.store(properties.textureAllocator);
    Enqueue(
        [this, properties]
        {
            // The old group must be read before the properties are overwritten. If the pointer is
            // unchanged the workers keep running; otherwise the old ones stop before the new ones
            // start, and no solve is under way as this is a command itself.
            IThreadGroup* group = m_Properties.threadGroup;
            m_Properties = properties;
            if (group != properties.threadGroup)
            {
                if (group != nullptr)
                    group->StopWorkers();
                if (properties.threadGroup != nullptr)
                    properties.threadGroup->StartWorkers();
            }
        });
}

void MultithreadCpuUpdateManager::EnqueueSetUpdateCounter(std::uint32_t counter)
{
    Enqueue([this, counter] { m_UpdateCounter.store(counter); });
}

void MultithreadCpuUpdateManager::EnqueueUpdateLight(const InputLight& light)
{
    Enqueue([this, light] { m_Lights[light.id] = light; });
}

// Copies the texels and averages them on the calling thread, so the caller's buffer may go after
// the call. Six square faces are expected: resolution 2 means 24 texels, or 96 floats.
void MultithreadCpuUpdateManager::EnqueueSetEnvironment(const Geo::GeoGuid& id,
                                                        std::uint32_t resolution, const float* rgba)
{
    Environment environment;
    environment.resolution = resolution;
    const std::size_t texels = rgba != nullptr ? std::size_t(resolution) * resolution * 6 : 0;
    environment.rgba.assign(rgba, rgba + texels * 4);
    // Alpha is stored but left out of the average.
    for (std::size_t i = 0; i < texels; ++i)
        for (int c = 0; c < 3; ++c)
            environment.average[c] += environment.rgba[i * 4 + c];
    // With null data or resolution 0 there are no texels, and the division is skipped.
    for (int c = 0; texels != 0 && c < 3; ++c)
        environment.average[c] /= float(texels);
    Enqueue([this, id, environment = std::move(environment)] { m_Environments[id] = environment; });
}

void MultithreadCpuUpdateManager::EnqueueClearEnvironment(const Geo::GeoGuid& id)
{
    Enqueue([this, id] { m_Environments.erase(id); });
}

void MultithreadCpuUpdateManager::EnqueueEnvironmentChanged(const Geo::GeoGuid&)
{
    // The environment's average is taken when it is set; nothing is cached
    // beyond it, so a change needs no work of its own.
}

void MultithreadCpuUpdateManager::EnqueueSetSystemParameter(const Geo::GeoGuid& systemId,
                                                            const Geo::GeoGuid& environmentId,
                                                            const SystemAlbedoData& albedo)
{
    // The system is looked up when the command runs, not when it is queued; an id unknown by then
    // is ignored. The registry lock is needed because other threads may add systems meanwhile.
    Enqueue(
        [this, systemId, environmentId, albedo]
        {
            AutoLock lock(m_RegistryLock);
            auto found = m_Systems.find(systemId);
            if (found == m_Systems.end())
                return;
            found->second->SetEnvironmentId(environmentId);
            found->second->SetAlbedoData(albedo);
        });
}

void MultithreadCpuUpdateManager::EnqueueSetProbeSetParameter(const Geo::GeoGuid& probeSetId,
                                                              const Geo::GeoGuid& environmentId)
{
    Enqueue(
        [this, probeSetId, environmentId]
        {
            AutoLock lock(m_RegistryLock);
            auto found = m_ProbeSets.find(probeSetId);
            if (found != m_ProbeSets.end())
                found->second->environmentId = environmentId;
        });
}

// Runs on the dispatch thread, not on the group's workers, so a long function delays all commands
// queued behind it.
void MultithreadCpuUpdateManager::EnqueueWorkerFunction(std::function<void()> function)
{
    Enqueue(std::move(function));
}

// The count covers queued solves and the running one, as it drops at the end of RunSolve. With a
// limit of 2, one running and one waiting make Update refuse a third; a limit of 0 refuses all.
bool MultithreadCpuUpdateManager::IsSolveLimitReached() const
{
    return m_PendingSolves.load() >= m_MaxSolves.load();
}

bool MultithreadCpuUpdateManager::Update()
{
    if (IsSolveLimitReached())
        return false;
    // Counted before queueing, so the dispatch thread cannot finish the solve and lower the count
    // first. A refused command takes the count back.
    m_PendingSolves.fetch_add(1);
    if (Enqueue([this] { RunSolve(); }))
        return true;
    m_PendingSolves.fetch_sub(1);
    return false;
}

// Returns once all commands queued before it have run, or at once if the manager has stopped. It
// must not be called from within a command, since the dispatch thread would wait for itself.
void MultithreadCpuUpdateManager::Flush()
{
    // Shared, so the dispatch thread never signals a semaphore already gone.
    auto done = std::make_shared<Semaphore>();
    if (Enqueue([done] { done->Signal(); }))
        done->WaitForSignal();
}

void MultithreadCpuUpdateManager::Stop()
{
    {
        AutoLock lock(m_QueueLock);
        // Makes a repeated call harmless, such as the destructor's after an explicit Stop.
        if (m_Stopped && !m_Dispatch.IsRunning())
            return;
        m_Stopped = true;
    }
    // The dispatch thread drains the queue before it sees the stop.
    m_QueueSignal.Signal();
    // The workers may stop only after this wait: a solve left in the queue still needs them, and a
    // queued command may still swap the group read below.
    ThreadWaitForExit(m_Dispatch, 0);
    if (m_Properties.threadGroup != nullptr)
        m_Properties.threadGroup->StopWorkers();
}

void* MultithreadCpuUpdateManager::DispatchMain(void* argument)
{
    auto* manager = static_cast<MultithreadCpuUpdateManager*>(argument);
    SetCurrentThreadName(manager->m_Dispatch);
    for (;;)
    {
        manager->m_QueueSignal.WaitForSignal();
        // One wake empties the whole queue, so later signals may find nothing and simply go back
        // to waiting. The stop flag is looked at only when the queue is empty, which lets earlier
        // commands finish.
        for (;;)
        {
            std::function<void()> command;
            {
                AutoLock lock(manager->m_QueueLock);
                if (manager->m_Queue.empty())
                {
                    if (manager->m_Stopped)
                        return nullptr;
                    break;
                }
                command = std::move(manager->m_Queue.front());
                manager->m_Queue.pop_front();
            }
            // Runs outside the lock, so other threads can queue meanwhile and the command may
            // queue more itself.
            command();
        }
    }
}

// An unknown environment id counts as black. Workers read the map without a lock because the
// dispatch thread, its only writer, is then busy with the solve.
void MultithreadCpuUpdateManager::AverageOf(const Geo::GeoGuid& id, float out[3]) const
{
    auto found = m_Environments.find(id);
    for (int c = 0; c < 3; ++c)
        out[c] = found != m_Environments.end() ? found->second.average[c] : 0.0f;
}

void MultithreadCpuUpdateManager::RunSolve()
{
    {
        // The snapshot gives workers plain arrays to index and lets callers add systems during the
        // solve; those join the next one.
        AutoLock lock(m_RegistryLock);
        m_SolveSystems.clear();
        m_SolveProbeSets.clear();
        for (auto& entry : m_Systems)
            m_SolveSystems.push_back(entry.second);
        for (auto& entry : m_ProbeSets)
            m_SolveProbeSets.push_back(entry.second);
    }
    m_SolveLights.clear();
    for (auto& entry : m_Lights)
        m_SolveLights.push_back(entry.second);
    m_NextItem.store(0);

    IThreadGroup* group = m_Properties.threadGroup;
    const std::uint32_t workers = group != nullptr ? group->GetWorkerCount() : 0;
    if (workers == 0)
    {
        // Without workers the dispatch thread solves by itself.
        TaskDescriptor task{this, nullptr, 0};
        RunTask(task);
    }
    else
    {
        std::vector<TaskDescriptor> tasks(workers);
        for (std::uint32_t i = 0; i < workers; ++i)
            tasks[i] = TaskDescriptor{this, nullptr, i};
        // The call has to block until the workers are done: the task array is local, and the solve
        // is counted as finished right after.
        group->RunTasks(tasks.data());
    }
    m_SolveCount.fetch_add(1);
    m_PendingSolves.fetch_sub(1);
}

// Numbers systems first, then probe sets. With 3 systems and 2 probe sets, items 0 to 2 are
// systems, 3 and 4 probe sets, and 5 ends the worker's loop. The atomic increment gives each item
// to one worker.
bool MultithreadCpuUpdateManager::ExecuteNextTask(std::uint32_t)
{
    const std::size_t item = m_NextItem.fetch_add(1);
    float average[3];
    const std::uint32_t lightCount = std::uint32_t(m_SolveLights.size());
    if (item < m_SolveSystems.size())
    {
        CpuSystem& system = *m_SolveSystems[item];
        AverageOf(system.GetEnvironmentId(), average);
        SolveSystem(system, m_SolveLights.data(), lightCount, average);
        return true;
    }
    // The subtraction cannot wrap, because item is at least the system count here.
    if (item - m_SolveSystems.size() < m_SolveProbeSets.size())
    {
        ProbeSet& probeSet = *m_SolveProbeSets[item - m_SolveSystems.size()];
        AverageOf(probeSet.environmentId, average);
        for (std::uint32_t i = 0; i < probeSet.core->probeCount; ++i)
            EvaluateProbe(probeSet.core->probes[i], m_SolveLights.data(), lightCount, average,
                          probeSet.output + std::size_t(i) * kProbeOutputFloats);
        return true;
    }
    return false;
}
} // namespace Enlighten
