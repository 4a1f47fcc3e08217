// The kit's update manager: it owns the registry of systems, probe sets and
// lights, and a queue of commands that its own dispatch thread runs in queue
// order. A solve command solves every added system and probe set on the
// host's thread group (one task per worker, each taking systems until none
// is left). The host frees or resizes nothing it handed over before a flush.
//
// Threads: one host thread calls the manager; the commands, and the solves
// on the thread group's workers, run off that thread.
#pragma once

#include "Platform/Enlighten/CpuSystem.h"
#include "Platform/Enlighten/GeoCore.h"
#include "Platform/Enlighten/GeoData.h"
#include "Platform/Enlighten/GpuTexture.h"
#include "Runtime/Base/Sync/Mutex.h"
#include "Runtime/Base/Sync/Semaphore.h"
#include "Runtime/Base/Threads/Thread.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <vector>

namespace Geo
{
// Destroyed through Release, which frees with the allocator that made it.
class IGeoReleasable
{
public:
    virtual void Release() = 0;

protected:
    virtual ~IGeoReleasable() = default;
};
} // namespace Geo

namespace Enlighten
{
class ITaskSource
{
public:
    // One unit of work for the worker; false when there is none left.
    virtual ~ITaskSource() = default;
    virtual bool ExecuteNextTask(std::uint32_t workerIndex) = 0;
};

class ITaskStopQuery
{
public:
    virtual ~ITaskStopQuery() = default;
    virtual bool ShouldStop() = 0;
};

// The host receives one of these per worker, 24 bytes apart, in worker order.
struct TaskDescriptor
{
    ITaskSource* source;
    ITaskStopQuery* stopQuery; // may be null
    std::uint32_t workerIndex;
};
static_assert(sizeof(TaskDescriptor) == 24, "the host steps through descriptors 24 bytes apart");

// Runs one descriptor's task: execute-next-task while it returns true and
// the stop query (when there is one) does not ask to stop.
void RunTask(const TaskDescriptor& task);

// The host's worker threads.
class IThreadGroup : public Geo::IGeoReleasable
{
public:
    virtual void StartWorkers() = 0;
    virtual void StopWorkers() = 0;
    virtual std::uint32_t GetWorkerCount() = 0;
    // One task per worker; returns when all have finished.
    virtual void RunTasks(const TaskDescriptor* tasks) = 0;
};

struct UpdateManagerProperties
{
    IGpuTextureAllocator* textureAllocator = nullptr;
    IThreadGroup* threadGroup = nullptr;
    std::uint32_t maxSolvesQueued = 1;
};

// A probe set's output: per probe 12 floats, the L1 spherical harmonics of
// red, green and blue in turn (constant, then x, y, z).
constexpr std::uint32_t kProbeOutputFloats = 12;
struct ProbeSet
{
    Geo::GeoGuid id;
    const ProbeSetCore* core = nullptr;
    float* output = nullptr; // core->probeCount x 12 floats, host memory
    Geo::GeoGuid environmentId;
};
// The coefficients of one probe: the environment average and each light's
// colour x falloff in the constant term, that times the unit direction
// towards the light in the linear terms.
void EvaluateProbe(const InputPoint& probe, const InputLight* lights, std::uint32_t lightCount,
                   const float environmentAverage[3], float out[kProbeOutputFloats]);

class MultithreadCpuUpdateManager;

// A host command with its parameter, run in its queue place.
template <class T> struct WorkerFunctionParameterCommand
{
    void (*function)(MultithreadCpuUpdateManager& manager, const T& parameter);
    T parameter;
};

// Copies a system's input lighting (per point RGBA floats) into a buffer
// from the kit's allocator that the host frees with Geo::GeoFree. The
// outputs are written when the command runs: null and 0 for an unknown or
// never solved system, or when the allocator gave null.
struct CopyInputLightingBufferInfo
{
    Geo::GeoGuid systemId;
    float** outBuffer;
    std::uint32_t* outPointCount;
};
void CopyInputLighting(MultithreadCpuUpdateManager& manager,
                       const CopyInputLightingBufferInfo& info);

class MultithreadCpuUpdateManager : public ITaskSource
{
public:
    // The second argument is kept for the host's call shape and unused.
    // Starts the thread group's workers and the dispatch thread.
    MultithreadCpuUpdateManager(const UpdateManagerProperties& properties, void* reserved);
    virtual ~MultithreadCpuUpdateManager();
    MultithreadCpuUpdateManager(const MultithreadCpuUpdateManager&) = delete;
    MultithreadCpuUpdateManager& operator=(const MultithreadCpuUpdateManager&) = delete;

    // Allocated through the kit's allocator; Release destroys and frees it.
    static MultithreadCpuUpdateManager* Create(const UpdateManagerProperties& properties);
    void Release();

    // The system factory; a host derives to build its own system kind. The
    // object is freed with the kit's free after its destructor.
    virtual CpuSystem* CreateSystemObject(const RadiosityCore* core, const InputWorkspace* input,
                                          const ClusteredVisibility* visibility);
    // Null when a block is missing or they do not fit together. The system
    // then places its irradiance and directional outputs (AllocateOutputTexture).
    CpuSystem* AllocateSystem(const RadiosityCore* core, const InputWorkspace* input,
                              const ClusteredVisibility* visibility);
    // Null without a core or output.
    ProbeSet* AllocateProbeSet(const ProbeSetCore* core, float* output);
    // Refused for null or an identifier already added. Added objects are
    // owned by the manager from then on; until added, by the caller
    // (freed with FreeSystem / FreeProbeSet).
    bool AddSystem(CpuSystem* system);
    bool AddProbeSet(ProbeSet* probeSet);
    static void FreeSystem(CpuSystem* system);
    static void FreeProbeSet(ProbeSet* probeSet);

    // Queued commands, run in queue order.
    void EnqueueRemoveSystem(const Geo::GeoGuid& id);
    void EnqueueRemoveProbeSet(const Geo::GeoGuid& id);
    void EnqueueRemoveLight(const Geo::GeoGuid& id);
    void EnqueueSetProperties(const UpdateManagerProperties& properties);
    void EnqueueSetUpdateCounter(std::uint32_t counter);
    void EnqueueUpdateLight(const InputLight& light);
    // A float RGBA cube of resolution x resolution x 6 texels, copied now.
    void EnqueueSetEnvironment(const Geo::GeoGuid& id, std::uint32_t resolution, const float* rgba);
    void EnqueueClearEnvironment(const Geo::GeoGuid& id);
    void EnqueueEnvironmentChanged(const Geo::GeoGuid& id);
    void EnqueueSetSystemParameter(const Geo::GeoGuid& systemId, const Geo::GeoGuid& environmentId,
                                   const SystemAlbedoData& albedo);
    void EnqueueSetProbeSetParameter(const Geo::GeoGuid& probeSetId,
                                     const Geo::GeoGuid& environmentId);
    // A host function run in its queue place on the dispatch thread.
    void EnqueueWorkerFunction(std::function<void()> function);
    template <class T> void EnqueueCommand(const WorkerFunctionParameterCommand<T>& command)
    {
        EnqueueWorkerFunction([this, command] { command.function(*this, command.parameter); });
    }
    // The added system with the identifier, or null; for commands on the
    // dispatch thread (the host's own pointer stays valid until it removes it).
    CpuSystem* FindSystem(const Geo::GeoGuid& id) const;

    // True while the queued and running solves reached the last properties'
    // maximum.
    bool IsSolveLimitReached() const;
    // Queues one solve when below the maximum; false when it was not queued.
    bool Update();
    // Returns once every command queued before it ran.
    void Flush();
    // Runs what is queued, then ends the dispatch thread and stops the
    // workers; later commands are dropped (reported by their calls' false
    // answers where they have one).
    void Stop();

    std::uint32_t GetUpdateCounter() const { return m_UpdateCounter.load(); }
    std::uint32_t GetSolveCount() const { return m_SolveCount.load(); }
    // Solves queued or running; once 0 is read, every write a solve made to
    // its outputs and every read of its albedo happened before.
    std::uint32_t GetOutstandingSolveCount() const { return m_PendingSolves.load(); }
    std::size_t GetSystemCount() const;

    bool ExecuteNextTask(std::uint32_t workerIndex) override;

private:
    struct Environment
    {
        std::uint32_t resolution = 0;
        std::vector<float> rgba;
        float average[3] = {0, 0, 0};
    };

    bool Enqueue(std::function<void()> command);
    static void* DispatchMain(void* manager);
    void RunSolve();
    void AverageOf(const Geo::GeoGuid& id, float out[3]) const;

    UpdateManagerProperties m_Properties; // read and written on the dispatch thread after start
    std::atomic<std::uint32_t> m_MaxSolves;
    // The last properties' allocator, read by AllocateSystem on the host thread.
    std::atomic<IGpuTextureAllocator*> m_TextureAllocator;
    std::atomic<std::uint32_t> m_PendingSolves{0};
    std::atomic<std::uint32_t> m_SolveCount{0};
    std::atomic<std::uint32_t> m_UpdateCounter{0};

    mutable Mutex m_QueueLock; // guards m_Queue and m_Stopped
    std::deque<std::function<void()>> m_Queue;
    bool m_Stopped = false;
    Semaphore m_QueueSignal;
    Thread m_Dispatch;

    mutable Mutex m_RegistryLock; // guards the two maps below
    std::map<Geo::GeoGuid, CpuSystem*> m_Systems;
    std::map<Geo::GeoGuid, ProbeSet*> m_ProbeSets;
    // Dispatch-thread state.
    std::map<Geo::GeoGuid, InputLight> m_Lights;
    std::map<Geo::GeoGuid, Environment> m_Environments;

    // The solve in progress: its work list and the next item to take.
    std::vector<CpuSystem*> m_SolveSystems;
    std::vector<ProbeSet*> m_SolveProbeSets;
    std::vector<InputLight> m_SolveLights;
    std::atomic<std::size_t> m_NextItem{0};
};
} // namespace Enlighten
