/*
 * Runs the engine work for procedural materials on one worker thread while the main thread keeps
 * everything that touches materials and textures. Requests travel as commands: PostCommand fills a
 * queue that PumpMainThread swaps over to the idle worker, and the worker answers through a
 * second, locked queue that a later pump runs. A generation carries a private snapshot of the
 * material, and its images come back as upload commands, spread over pumps. Atomic counters of
 * pending commands, uploads, fences and link triggers tell WaitUntilIdle when all is done. The
 * pump must keep running, since the worker can sleep until it answers.
 */
#include "Runtime/Textures/Procedural/SubstanceSystem.h"

#include "Platform/ProceduralEngine/ProceduralEngine.h"
#include "Platform/UIKit/DeviceInfo.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/Services/Preload/PreloadManager.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace
{
// Stored before the worker starts and cleared after it has ended, because the engine callbacks are
// static and reach the system only through this pointer.
std::atomic<SubstanceSystem*> s_SubstanceSystem{nullptr};
// Read without a lock by both threads, so it has to be set before requests run.
SubstanceObjectServices s_SubstanceServices;

// A buffer that held more commands than this returns its memory once run.
constexpr std::size_t kCommandBufferKeep = 32;

// The file and line in the log are those of this helper, not of the caller, so the message itself
// must tell the failures apart.
void ReportSubstanceError(const std::string& message, InstanceID instanceID, int mode = kLogModeError)
{
    ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, mode, instanceID);
}

// Gives null for ID 0 and while no lookup service is set, so callers treat both like a material
// that is gone.
SubstanceMaterial* FindMaterial(InstanceID material, bool allowLoad)
{
    if (material == 0 || s_SubstanceServices.findMaterial == nullptr)
        return nullptr;
    return s_SubstanceServices.findMaterial(material, allowLoad);
}

// Clearing the pointer makes a second call on the same record harmless. UploadGeneratedImages
// relies on this: it frees a failed image at once and then goes over all entries again.
void FreeImageBuffer(GeneratedTextureData& data)
{
    if (data.buffer != nullptr)
        MemoryFree(data.buffer, kMemSubstance);
    data.buffer = nullptr;
}

// The hooks of the layers below; each does nothing without the instance.
void PumpHook()
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->PumpMainThread(0);
}

bool IsBusyHook()
{
    SubstanceSystem* system = GetSubstanceSystem();
    return system != nullptr && system->IsBusy();
}

// Only the lowest flag bit is passed on; when set, it makes the pump leave out the animation step.
void PumpWithFlagsHook(std::uint32_t flags)
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->PumpMainThread(flags & 1u);
}

void InstallSubstanceHooks(bool install)
{
    GetPlayerLoopHooks().pumpProceduralMaterials = install ? &PumpHook : nullptr;
    PreloadManagerHooks& preload = GetPreloadManagerHooks();
    preload.proceduralMaterialsBusy = install ? &IsBusyHook : nullptr;
    preload.pumpProceduralMaterials = install ? &PumpWithFlagsHook : nullptr;
}
} // namespace

void SetSubstanceObjectServices(const SubstanceObjectServices& services)
{
    s_SubstanceServices = services;
}

const SubstanceObjectServices& GetSubstanceObjectServices()
{
    return s_SubstanceServices;
}

SubstanceSystem* GetSubstanceSystem()
{
    return s_SubstanceSystem.load();
}

SubstanceSystem::SubstanceSystem(int processorUsage)
    : m_CommandQueue(kMemSubstance), m_WorkerBuffer(kMemSubstance), m_ResultQueue(kMemSubstance),
      m_ProcessorUsage(processorUsage)
{
}

SubstanceSystem::~SubstanceSystem() = default;

// Must be called on the thread that will pump, because that thread's ID is kept as the main
// thread. Each failure undoes the steps before it in reverse and returns null; the hooks go in
// last, so a failed start leaves none behind.
SubstanceSystem* SubstanceSystem::Create(int processorUsage)
{
    if (GetSubstanceSystem() != nullptr)
    {
        ReportSubstanceError("The procedural material system exists already", 0);
        return nullptr;
    }
    auto* system = new (MemoryAllocate(sizeof(SubstanceSystem), kMemSubstance, alignof(SubstanceSystem), __FILE__,
                                       __LINE__)) SubstanceSystem(processorUsage);
    SubstanceContextCallbacks callbacks;
    callbacks.allocate = &SubstanceSystem::OnMalloc;
    callbacks.outputCompleted = &SubstanceSystem::OnOutputCompleted;
    callbacks.inputImageNeeded = &SubstanceSystem::OnInputImageNeeded;
    if (const std::uint32_t code = substanceContextInit(&system->m_EngineContext, callbacks))
    {
        ReportSubstanceError("Failed to initialize the procedural texture engine (" + std::to_string(code) + ")", 0);
        system->~SubstanceSystem();
        MemoryFree(system, kMemSubstance);
        return nullptr;
    }
    system->m_MainThread = GetCurrentThreadID();
    system->m_Worker.m_Name = "OrvixSubstance";
    // Published before ThreadRun, so that callbacks made from the worker find the system from its
    // first command on.
    s_SubstanceSystem.store(system);
    if (!ThreadRun(system->m_Worker, &SubstanceSystem::WorkerMain, system))
    {
        s_SubstanceSystem.store(nullptr);
        substanceContextRelease(system->m_EngineContext);
        system->~SubstanceSystem();
        MemoryFree(system, kMemSubstance);
        return nullptr;
    }
    InstallSubstanceHooks(true);
    // As the first command in the queue, this runs on the worker ahead of any generation;
    // RunGeneration turns requests away until it has run.
    SubstanceCommand ready;
    ready.type = kSubstanceCommandEngineReady;
    system->PostCommand(ready);
    return system;
}

// Drains the work, then stops and joins the worker, and only then touches the queues, which need
// no lock once a single thread is left.
void SubstanceSystem::Destroy()
{
    SubstanceSystem* system = GetSubstanceSystem();
    if (system == nullptr)
        return;
    system->WaitUntilIdle(nullptr);
    system->m_StopWorker.store(true);
    // The worker checks the stop flag only after waking, so without this signal the join would
    // wait forever.
    system->m_WorkSemaphore.Signal();
    ThreadWaitForExit(system->m_Worker);
    InstallSubstanceHooks(false);

    // Whatever never ran: snapshots and images are freed, the counts dropped.
    for (dynamic_array<SubstanceCommand>* queue :
         {&system->m_CommandQueue, &system->m_WorkerBuffer, &system->m_ResultQueue})
    {
        // A command owns its snapshot and its image until it has run, so both are freed here for
        // commands still in a queue.
        for (SubstanceCommand& command : *queue)
        {
            ProceduralMaterialData::DestroySnapshot(command.snapshot);
            FreeImageBuffer(command.data);
        }
        queue->clear_dealloc();
    }
    for (ProceduralMaterialData* snapshot : system->m_LinkQueue)
        ProceduralMaterialData::DestroySnapshot(snapshot);
    system->m_LinkQueue.clear();
    for (auto& entry : system->m_UploadQueue)
    {
        for (auto& upload : entry.second)
            FreeImageBuffer(upload.second);
    }
    system->m_UploadQueue.clear();
    // Cleared only after the snapshots are gone: dropping one can release the last reference to
    // linked data, which still has to be forgotten in the system. The engine context goes after
    // that, since handles are released into it.
    s_SubstanceSystem.store(nullptr);
    substanceContextRelease(system->m_EngineContext);
    system->~SubstanceSystem();
    MemoryFree(system, kMemSubstance);
}

// Sleeps until the pump hands over a full buffer. The buffer belongs to this thread from the
// signal until m_WorkerBusy returns to 0, so that store has to come after the last command.
void* SubstanceSystem::WorkerMain(void* self)
{
    auto& system = *static_cast<SubstanceSystem*>(self);
    for (;;)
    {
        system.m_WorkSemaphore.WaitForSignal();
        if (system.m_StopWorker.load())
            break;
        system.ExecuteCommands(system.m_WorkerBuffer);
        system.m_WorkerBusy.store(0);
    }
    return nullptr;
}

// Memory callback of the engine. Running short is reported and answered with null instead of
// ending the program, so the engine can fail the one computation.
void* SubstanceSystem::OnMalloc(std::size_t size, std::size_t alignment)
{
    void* block = MemoryAllocateWithOptions(size, alignment, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory,
                                            __FILE__, __LINE__);
    if (block == nullptr)
        ReportSubstanceError("Could not allocate memory in OnMalloc (SubstanceSystem)", 0);
    return block;
}

bool SubstanceSystem::OnMainThread() const
{
    return GetCurrentThreadID() == m_MainThread;
}

bool SubstanceSystem::IsBusy() const
{
    // A link request queued while results were run waits for the next pump's
    // link command: until then no command is pending, yet work is.
    return m_PendingCommands.load() > 0 || m_PendingUploads.load() > 0 || m_PendingFences.load() > 0 ||
           m_LinkTriggers.load() > 0;
}

// Blocks until IsBusy is false. On the main thread it pumps by itself; on another thread it only
// sleeps and depends on the main thread to go on pumping.
void SubstanceSystem::WaitUntilIdle(SubstanceProgress* progress)
{
    // Holds back animation in the pump, which could otherwise queue new generations each round and
    // keep the system busy without end.
    m_Waiting.store(true);
    std::size_t lastLength = m_LinkQueueLength.load();
    if (progress != nullptr)
        progress->total += static_cast<float>(lastLength);
    while (IsBusy())
    {
        if (OnMainThread())
        {
            PumpMainThread(0);
            if (progress != nullptr)
            {
                const std::size_t length = m_LinkQueueLength.load();
                // Progress follows drops in the link queue length, capped at the total because the
                // queue can grow during the wait. With total 4 and done 0, a length going 4, 6, 0
                // drops by 6, but done stops at 4 and the output becomes the full scale.
                if (length < lastLength)
                    progress->done = std::min(progress->total, progress->done + float(lastLength - length));
                lastLength = length;
                if (progress->output != nullptr)
                    *progress->output =
                        progress->total == 0.0f ? 1.0f : progress->done * progress->scale / progress->total;
            }
        }
        ThreadSleep(0.001);
    }
    m_Waiting.store(false);
}

// The command queue has no lock and belongs to the main thread. The count is raised before the
// push, so a thread polling IsBusy does not miss the command.
void SubstanceSystem::PostCommand(SubstanceCommand command)
{
    m_PendingCommands.fetch_add(1);
    m_CommandQueue.push_back(command);
}

// Pass lock as false only while already holding the result queue; the lock is not recursive, so
// taking it twice would leave the thread waiting for itself.
void SubstanceSystem::PostToMainThread(const SubstanceCommand& command, bool lock)
{
    m_PendingCommands.fetch_add(1);
    if (lock)
        LockResultQueue();
    m_ResultQueue.push_back(command);
    if (lock)
        UnlockResultQueue();
}

// Only the pointer to the message is kept until the main thread formats it, so the text must live
// that long, as a string literal does.
void SubstanceSystem::PostEngineError(const char* message, InstanceID material, std::uint32_t code)
{
    SubstanceCommand command;
    command.type = kSubstanceCommandEngineError;
    command.message = message;
    command.materialID = material;
    command.code = code;
    PostToMainThread(command, true);
}

// Meant for the worker, as the pump only tries the lock. After a failed try it leaves a note in
// m_ResultQueueWaiter and sleeps; the pump signals after its own unlock. If the note comes just
// too late for one pump, the next one finds it. The loop tries again after each wake, since a
// signal does not hand over the lock.
void SubstanceSystem::LockResultQueue()
{
    std::int32_t expected = 0;
    while (!m_ResultQueueLock.compare_exchange_strong(expected, 1))
    {
        expected = 0;
        m_ResultQueueWaiter.store(1);
        m_MainThreadSemaphore.WaitForSignal();
    }
}

void SubstanceSystem::UnlockResultQueue()
{
    m_ResultQueueLock.store(0);
}

void SubstanceSystem::ExecuteCommands(dynamic_array<SubstanceCommand>& buffer)
{
    if (buffer.empty())
        return;
    // The pending count falls only after the command has run. Work it starts, such as an upload or
    // a further command, is counted by then, so IsBusy shows no false gap between the two.
    for (std::size_t i = 0; i < buffer.size(); ++i)
    {
        SubstanceCommand command = buffer[i];
        ExecuteCommand(command);
        m_PendingCommands.fetch_sub(1);
    }
    // Small buffers keep their memory for the next batch: 32 commands are just cleared, 33 give
    // the memory back.
    if (buffer.size() > kCommandBufferKeep)
        buffer.clear_dealloc();
    else
        buffer.clear();
}

// One switch serves both threads; the queue a command was posted to decides where it runs.
// Linking, generation, budget and handle work go to the worker, while cases that look up a
// material belong to the main thread. A case that receives a snapshot must destroy it or pass it
// on.
void SubstanceSystem::ExecuteCommand(SubstanceCommand& command)
{
    switch (command.type)
    {
    case kSubstanceCommandRegisterHandle:
    {
        // The table is read on the main thread in QueueGeneration, so each access takes the mutex.
        AutoLock lock(m_HandleTableMutex);
        m_HandleTable[command.engineHandle].insert(command.materialID);
        break;
    }
    case kSubstanceCommandResetBudget:
        if (SubstanceLinkedData* linked = command.snapshot->GetLinkedData())
            ApplyMemoryBudget(*linked, false, false);
        ProceduralMaterialData::DestroySnapshot(command.snapshot);
        break;
    case kSubstanceCommandEngineError:
    {
        SubstanceMaterial* material = FindMaterial(command.materialID, false);
        char text[512];
        std::snprintf(text, sizeof(text), "%s Material(%s) Error Code (%u)", command.message,
                      material != nullptr ? material->GetSubstanceName() : "INVALID", command.code);
        ReportSubstanceError(text, material != nullptr ? command.materialID : 0);
        break;
    }
    case kSubstanceCommandLinkRequests:
        LinkQueuedRequests();
        break;
    case kSubstanceCommandNothing:
        break;
    case kSubstanceCommandEngineReady:
    {
        std::int32_t ready = m_EngineReady.load();
        while (!m_EngineReady.compare_exchange_weak(ready, 1))
        {
        }
        break;
    }
    case kSubstanceCommandGenerate:
        RunGeneration(command.snapshot);
        break;
    case kSubstanceCommandGenerateAfterLink:
        // Posted behind a link batch, so the generations the batch has queued stand ahead of the
        // budget reset that the finishing call adds.
        if (SubstanceMaterial* material = FindMaterial(command.materialID, true))
            QueueGeneration(*material, true);
        break;
    case kSubstanceCommandQueueLink:
        m_LinkQueue.push_back(command.snapshot);
        // The link queue itself belongs to the worker; this atomic copy of its length lets
        // WaitUntilIdle follow it from another thread.
        m_LinkQueueLength.store(m_LinkQueue.size());
        break;
    case kSubstanceCommandApplyAndGenerate:
        if (SubstanceMaterial* material = ApplyRequestToMaterial(command.snapshot))
            QueueGeneration(*material, false);
        break;
    case kSubstanceCommandReleaseHandle:
        // Running in queue order on the worker, the release cannot overlap an engine call made
        // there with the same handle.
        substanceHandleRelease(command.engineHandle);
        break;
    case kSubstanceCommandApply:
        ApplyRequestToMaterial(command.snapshot);
        break;
    case kSubstanceCommandUpload:
        // Images are gathered per material, so UploadGeneratedImages can finish a material's whole
        // set in one round. The queue owns the buffer from here on.
        m_UploadQueue[command.materialID].emplace_back(command.textureID, command.data);
        m_PendingUploads.fetch_add(1);
        break;
    case kSubstanceCommandWaitFence:
        // The wait happens on the worker, so the main thread does not stall for the graphics
        // device. The fence count falls even without a device, or IsBusy would stay true.
        if (IsGfxDevicePresent())
            GetGfxDevice().WaitOnCPUFence(command.code);
        m_PendingFences.fetch_sub(1);
        break;
    case kSubstanceCommandGenerationFailed:
        if (SubstanceMaterial* material = FindMaterial(command.materialID, false))
            material->AddPendingGenerations(-1);
        break;
    default:
        break;
    }
}

// Uses up the snapshot in every case, so the caller must not touch it afterwards. Returns null
// when the material no longer exists, and then its state is simply dropped.
SubstanceMaterial* SubstanceSystem::ApplyRequestToMaterial(ProceduralMaterialData* snapshot)
{
    SubstanceMaterial* material = FindMaterial(snapshot->m_MaterialInstanceID, true);
    if (material != nullptr)
        material->AdoptRequestState(*snapshot);
    ProceduralMaterialData::DestroySnapshot(snapshot);
    return material;
}

void SubstanceSystem::PumpMainThread(std::uint32_t skipAnimation)
{
    // Any number of link triggers becomes a single link command, placed behind the queued link
    // requests. Three QueueLink calls before a pump thus give three queue commands and one link
    // command, and the worker links all three as one batch.
    if (m_LinkTriggers.exchange(0) > 0)
    {
        SubstanceCommand link;
        link.type = kSubstanceCommandLinkRequests;
        PostCommand(link);
    }

    // Only tried, not waited for: if the worker is posting results, they are left for the next
    // pump. Results run before the hand-over below, so commands they queue can still go out in
    // this pump.
    std::int32_t unlocked = 0;
    if (m_ResultQueueLock.compare_exchange_strong(unlocked, 1))
    {
        ExecuteCommands(m_ResultQueue);
        UnlockResultQueue();
        if (m_ResultQueueWaiter.exchange(0) == 1)
            m_MainThreadSemaphore.Signal();
    }

    std::int32_t idle = 0;
    // The buffers may be swapped only while the worker is idle, with its own buffer emptied.
    // Otherwise commands stay queued and go over together in a later pump.
    if (!m_CommandQueue.empty() && m_WorkerBusy.compare_exchange_strong(idle, 1))
    {
        m_CommandQueue.swap(m_WorkerBuffer);
        m_WorkSemaphore.Signal();
    }

    ServeInputImage();

    // The player never pauses as an editor would, so it always counts as
    // running here.
    if (!m_Waiting.load() && (skipAnimation & 1u) == 0)
    {
        if (TimeManager* time = GetTimeManager())
        {
            const float now = static_cast<float>(time->GetCurTime());
            // The index moves on only when an entry is kept, because erasing shifts the next ID
            // into the current place.
            for (std::size_t i = 0; i < m_AnimatedMaterials.size();)
            {
                if (SubstanceMaterial* material = FindMaterial(m_AnimatedMaterials[i], true))
                {
                    material->UpdateAnimation(now);
                    ++i;
                }
                else
                {
                    m_AnimatedMaterials.erase(m_AnimatedMaterials.begin() + std::ptrdiff_t(i));
                }
            }
        }
    }

    UploadGeneratedImages();
}

// Takes a limited number of materials per call, not images: each round uploads all images of one
// material. With 10 materials queued and a limit of 4, the rest would need two more calls.
void SubstanceSystem::UploadGeneratedImages()
{
    const int rounds = static_cast<int>(std::min<std::size_t>(m_UploadQueue.size(), kMaxUploadsPerFrame));
    if (rounds == 0)
        return;
    // Counted ahead, so a thread polling IsBusy never sees the moment between
    // the last upload and its fence as idle; given back when no fence follows.
    m_PendingFences.fetch_add(1);
    for (int round = 0; round < rounds; ++round)
    {
        auto first = m_UploadQueue.begin();
        auto& entries = first->second;
        if (SubstanceMaterial* material = FindMaterial(first->first, true))
        {
            for (auto& entry : entries)
            {
                const bool uploaded = s_SubstanceServices.uploadGeneratedData != nullptr &&
                                      s_SubstanceServices.uploadGeneratedData(entry.first, entry.second);
                if (!uploaded)
                    FreeImageBuffer(entry.second);
                m_PendingUploads.fetch_sub(1);
            }
            for (auto& entry : entries)
                FreeImageBuffer(entry.second);
            ProceduralMaterialData& data = material->GetSubstanceData();
            // The mark is cleared as the count is lowered, so later generations of this material
            // do not lower the shared count for the same linked data again.
            if ((data.m_Flags & kSubstanceFreshLinkedData) != 0)
            {
                data.m_Flags &= ~std::uint32_t(kSubstanceFreshLinkedData);
                if (SubstanceLinkedData* linked = data.GetLinkedData())
                    linked->firstGenerationCount.fetch_sub(1);
            }
            // One generation counts once, however many textures it filled.
            material->AddPendingGenerations(-1);
        }
        else
        {
            // The material is gone: its images are dropped, and all are taken off the count at
            // once so that waiting can still end.
            m_PendingUploads.fetch_sub(static_cast<std::int32_t>(entries.size()));
            for (auto& entry : entries)
                FreeImageBuffer(entry.second);
        }
        m_UploadQueue.erase(first);
    }
    // While other materials still have uploads queued, no fence is set; the call that empties the
    // queue sets one for all of them.
    if (m_PendingUploads.load() != 0)
    {
        m_PendingFences.fetch_sub(1);
    }
    else
    {
        SubstanceCommand fence;
        fence.type = kSubstanceCommandWaitFence;
        fence.code = IsGfxDevicePresent() ? GetGfxDevice().InsertCPUFence() : 0;
        PostCommand(fence);
    }
}

// Fills the pixel buffer the engine asked for in OnInputImageNeeded. The worker sleeps until the
// signal, so each path that took the request has to signal exactly once, even on failure.
void SubstanceSystem::ServeInputImage()
{
    std::int32_t requested = 1;
    if (!m_InputImage.flag.compare_exchange_strong(requested, 0))
        return;
    // Wraps the engine's own memory, with rows of width times 4 bytes, so the image is extracted
    // straight into it without a copy in between.
    ImageReference destination(static_cast<int>(m_InputImage.width), static_cast<int>(m_InputImage.height),
                               static_cast<int>(m_InputImage.width) * 4, kTexFormatRGBA32, m_InputImage.pixels);
    auto* texture = dynamic_cast<Texture2D*>(DereferencePPtr(m_InputImage.textureID));
    // Without CPU data the texture cannot answer; asking would only add its
    // own report.
    if (texture != nullptr && texture->GetSharedData() != nullptr && texture->ExtractImage(destination, 0))
    {
        FlipImageVertically(destination);
        m_MainThreadSemaphore.Signal();
        return;
    }
    if (texture != nullptr)
    {
        SubstanceMaterial* material = FindMaterial(m_InputImage.materialID, false);
        const std::string name = material != nullptr ? material->GetSubstanceName() : "";
        if (texture->GetSharedData() == nullptr)
            ReportSubstanceError("ProceduralMaterial(" + name +
                                     "): Unexpected error (Texture input is not in RAM), try a reimport",
                                 texture->GetInstanceID());
        else
            ReportSubstanceError("ProceduralMaterial(" + name +
                                     "): Texture input is compressed in undecompressable format, you should switch "
                                     "it to RAW, then reimport the material",
                                 texture->GetInstanceID());
    }
    // Opaque red stands in for the missing image: the computation can go on, and the fault shows
    // in the result.
    ClearImage(destination, ConvertColorToRGBA32(ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f)), 3);
    m_MainThreadSemaphore.Signal();
}

// Keeps instance IDs rather than pointers, so a destroyed material just fails the lookup in the
// pump and drops out. Adding one twice would update it twice per pump.
void SubstanceSystem::TrackAnimatedMaterial(SubstanceMaterial& material)
{
    const ProceduralMaterialData& data = material.GetSubstanceData();
    if ((data.m_Flags & kSubstanceAnimated) == 0)
        return;
    if (std::find(m_AnimatedMaterials.begin(), m_AnimatedMaterials.end(), data.m_MaterialInstanceID) ==
        m_AnimatedMaterials.end())
        m_AnimatedMaterials.push_back(data.m_MaterialInstanceID);
}

// Must run before the linked data is freed. The exchange clears the active pointer only if it
// still names this data, so ActivateLinkedData cannot later lower the budget of freed memory, and
// other active data stays in place.
void SubstanceSystem::ForgetLinkedData(SubstanceLinkedData& linked)
{
    {
        AutoLock lock(m_HandleTableMutex);
        m_HandleTable.erase(linked.engineHandle);
    }
    SubstanceLinkedData* expected = &linked;
    m_ActiveLinkedData.compare_exchange_strong(expected, nullptr);
}

void SubstanceSystem::ForgetMaterialOfHandle(SubstanceHandle* handle, InstanceID material)
{
    AutoLock lock(m_HandleTableMutex);
    if (auto found = m_HandleTable.find(handle); found != m_HandleTable.end())
        found->second.erase(material);
}

// The main thread must not release a handle while the worker may be inside an engine call with it,
// so the release is then queued. On the worker, or with the worker idle, it happens at once.
void SubstanceSystem::ReleaseEngineHandle(SubstanceHandle* handle)
{
    if (handle == nullptr)
        return;
    if (OnMainThread() && m_WorkerBusy.load() > 0)
    {
        SubstanceCommand release;
        release.type = kSubstanceCommandReleaseHandle;
        release.engineHandle = handle;
        PostCommand(release);
        return;
    }
    substanceHandleRelease(handle);
}

// Replaces the whole result map instead of merging. The records are copied with their buffer
// pointers, not the pixels.
void SubstanceSystem::AdoptCachedOutputs(const GeneratedTextureMap& outputs)
{
    m_ResultMap = outputs;
}

// Indices 0 to 2 give 64, 128 and 256 MiB, and 3 gives 0. Any other index gives 1, which
// ApplyMemoryBudget takes, for active data, as the sign to fall back to index 0.
std::uint64_t SubstanceSystem::BudgetForIndex(std::int32_t index)
{
    switch (index)
    {
    case 0: return 0x4000000ull;
    case 1: return 0x8000000ull;
    case 2: return 0x10000000ull;
    case 3: return 0;
    default: return 1;
    }
}

// Bytes 4 to 35 hold one entry per processor and bytes 72 to 79 the budget. Usage 2 leaves on the
// first half: with 8 processors entries 0 to 3 get 9 and the other 28 get 1. Usage 1 leaves on
// entry 0 alone, and other values leave on all 32. The half is at least 1, so a single processor
// stays on.
void SubstanceSystem::BuildResourcesRecord(int processorUsage, int processorCount, std::uint64_t budget,
                                           std::uint8_t record[kResourcesSize])
{
    std::memset(record, 0, kResourcesSize);
    const int half = std::max(processorCount / 2, 1);
    for (int i = 0; i < 32; ++i)
    {
        const bool off = (processorUsage == 2 && i >= half) || (processorUsage == 1 && i > 0);
        record[4 + i] = off ? 1 : 9;
    }
    std::memcpy(record + 72, &budget, sizeof(budget));
}

// With count set, the active index moves up a step first and the engine is not started afterwards.
// Active data at index 0 thus goes from 64 to 128 MiB; from index 3 it reaches 4, which has no
// budget of its own, and gets 64 MiB again. Idle data uses its own index, 4 by default, which
// gives 1.
void SubstanceSystem::ApplyMemoryBudget(SubstanceLinkedData& linked, bool active, bool count)
{
    if (count)
        ++linked.activeBudgetIndex;
    std::uint64_t budget = 0;
    if (active)
    {
        budget = BudgetForIndex(linked.activeBudgetIndex);
        if (budget == 1)
            budget = BudgetForIndex(0);
    }
    else
    {
        budget = BudgetForIndex(linked.idleBudgetIndex);
    }
    std::uint8_t record[kResourcesSize];
    BuildResourcesRecord(m_ProcessorUsage, QueryProcessorCount(), budget, record);
    if (substanceHandleSwitchHard(linked.engineHandle, 0, record, nullptr, 0) != 0)
        ReportSubstanceError("Failed to set substance memory budget", 0);
    if (!count && substanceHandleStart(linked.engineHandle, 0) != 0)
        ReportSubstanceError("Failed to update substance memory budget", 0);
}

void SubstanceSystem::ActivateLinkedData(SubstanceLinkedData* linked)
{
    SubstanceLinkedData* previous = m_ActiveLinkedData.exchange(nullptr);
    // The earlier data goes to its idle budget before the new one is raised, so the two do not
    // hold active budgets together. With a shared handle this step is left out, as the next call
    // sets that handle anyway.
    if (previous != nullptr && linked != nullptr && previous->engineHandle != linked->engineHandle)
        ApplyMemoryBudget(*previous, false, false);
    if (linked != nullptr)
        ApplyMemoryBudget(*linked, true, false);
    SubstanceLinkedData* expected = m_ActiveLinkedData.load();
    while (!m_ActiveLinkedData.compare_exchange_weak(expected, linked))
    {
    }
}

// Looks only at commands not yet handed to the worker. With linked data given it matches any
// material sharing that data, otherwise just the one material. Main thread only, as the queue has
// no lock.
bool SubstanceSystem::HasQueuedCommand(std::uint32_t type, InstanceID material,
                                       const SubstanceLinkedData* linked) const
{
    return std::any_of(m_CommandQueue.begin(), m_CommandQueue.end(), [&](const SubstanceCommand& command) {
        if (command.type != type || command.snapshot == nullptr)
            return false;
        return linked != nullptr ? command.snapshot->GetLinkedData() == linked
                                 : command.snapshot->m_MaterialInstanceID == material;
    });
}

ProceduralMaterialData* SubstanceSystem::MakeSnapshot(SubstanceMaterial& material)
{
    ProceduralMaterialData* snapshot = ProceduralMaterialData::CreateSnapshot(material.GetSubstanceData());
    if (snapshot == nullptr)
        ReportSubstanceError("Could not allocate memory in OnMalloc (SubstanceSystem)", 0);
    return snapshot;
}

// Does nothing for a broken or already linked material, or when a link request for it is still
// queued. The trigger makes the next pump post the command that does the linking.
void SubstanceSystem::QueueLink(SubstanceMaterial& material)
{
    const ProceduralMaterialData& data = material.GetSubstanceData();
    if (data.IsBroken() || data.GetEngineHandle() != nullptr)
        return;
    if (HasQueuedCommand(kSubstanceCommandQueueLink, data.m_MaterialInstanceID, nullptr))
        return;
    ProceduralMaterialData* snapshot = MakeSnapshot(material);
    if (snapshot == nullptr)
        return;
    SubstanceCommand command;
    command.type = kSubstanceCommandQueueLink;
    command.snapshot = snapshot;
    PostCommand(command);
    m_LinkTriggers.fetch_add(1);
}

// Without finish, queues a generation; with finish, ends a round of work by freeing input images
// and queueing the idle budget. A material without an engine handle is sent to linking instead,
// and nothing is generated yet.
void SubstanceSystem::QueueGeneration(SubstanceMaterial& material, bool finish)
{
    ProceduralMaterialData& data = material.GetSubstanceData();
    if (data.IsBroken())
        return;
    SubstanceHandle* handle = data.GetEngineHandle();
    if (handle == nullptr)
    {
        // Such a material would only have its state applied after linking. The flag has to be set
        // before QueueLink copies the state, because LinkQueuedRequests reads it from the
        // snapshot.
        if (data.GeneratesOnlyOnRequest())
            data.m_Flags |= kSubstanceGenerateAfterLink;
        QueueLink(material);
        return;
    }
    std::uint32_t type = kSubstanceCommandGenerate;
    if (finish)
    {
        // The users are copied under the mutex and visited after it is released, so no material
        // lookup runs while the table is locked.
        SubstanceSet<InstanceID> users;
        {
            AutoLock lock(m_HandleTableMutex);
            if (auto found = m_HandleTable.find(handle); found != m_HandleTable.end())
                users = found->second;
        }
        for (InstanceID id : users)
        {
            if (SubstanceMaterial* user = FindMaterial(id, false))
            {
                for (SubstanceImageInput& image : user->GetSubstanceData().m_ImageInputs)
                    image.FreeImages();
            }
        }
        // The budget belongs to the linked data, so one queued reset covers all materials that
        // share it.
        if (HasQueuedCommand(kSubstanceCommandResetBudget, 0, data.GetLinkedData()))
            return;
        type = kSubstanceCommandResetBudget;
    }
    else if (HasQueuedCommand(kSubstanceCommandGenerate, data.m_MaterialInstanceID, nullptr))
    {
        // The request joins the one already queued, which will complete only once, so its own
        // share of the pending count is given back.
        material.AddPendingGenerations(-1);
        return;
    }
    ProceduralMaterialData* snapshot = MakeSnapshot(material);
    if (snapshot == nullptr)
        return;
    SubstanceCommand command;
    command.type = type;
    command.snapshot = snapshot;
    PostCommand(command);
}

// Runs on the worker. Packs all waiting requests in one call, then sends each snapshot back to its
// material. Broken ones, and those that generate only on request and were not asked to, just have
// their state applied; the others also start a generation.
void SubstanceSystem::LinkQueuedRequests()
{
    if (m_LinkQueue.empty())
        return;
    if (s_SubstanceServices.packSubstances != nullptr)
        s_SubstanceServices.packSubstances(m_LinkQueue);
    bool remember = false;
    for (ProceduralMaterialData* snapshot : m_LinkQueue)
    {
        // The player always counts as running (see PumpMainThread).
        const bool applyOnly = snapshot->IsBroken() ||
                               ((snapshot->m_Flags & kSubstanceGenerateAfterLink) == 0 &&
                                snapshot->GeneratesOnlyOnRequest());
        SubstanceCommand command;
        command.type = applyOnly ? kSubstanceCommandApply : kSubstanceCommandApplyAndGenerate;
        command.snapshot = snapshot;
        if (!applyOnly && !snapshot->GeneratesOnlyOnRequest())
            remember = true;
        PostToMainThread(command, true);
    }
    if (remember)
    {
        SubstanceCommand command;
        command.type = kSubstanceCommandGenerateAfterLink;
        command.materialID = m_LinkQueue.back()->m_MaterialInstanceID;
        PostToMainThread(command, true);
    }
    m_LinkQueue.clear();
    m_LinkQueueLength.store(0);
}

// Runs one request on the worker and posts its outcome. The snapshot is lent to the computation
// and then passed to the main thread, which destroys it; the material ID is therefore read
// beforehand.
void SubstanceSystem::RunGeneration(ProceduralMaterialData* snapshot)
{
    if (m_EngineReady.load() < 1)
    {
        ProceduralMaterialData::DestroySnapshot(snapshot);
        return;
    }
    m_CurrentRequest = snapshot;
    m_ResultMap.clear();
    const InstanceID materialID = snapshot->m_MaterialInstanceID;
    const bool produced = s_SubstanceServices.runEngineComputation != nullptr &&
                          s_SubstanceServices.runEngineComputation(*snapshot, m_ResultMap);

    // The lock is held over all posts of this request, so one pump sees them together. That is why
    // the posts below pass false.
    LockResultQueue();
    // The state goes first, so the material has adopted it, flags included, before the pump
    // uploads the images.
    SubstanceCommand apply;
    apply.type = kSubstanceCommandApply;
    apply.snapshot = snapshot;
    PostToMainThread(apply, false);
    if (produced)
    {
        for (auto& entry : m_ResultMap)
        {
            SubstanceCommand upload;
            upload.type = kSubstanceCommandUpload;
            upload.materialID = materialID;
            upload.textureID = entry.first;
            // The command takes over the buffer, which is why the map is cleared below without
            // freeing anything on this path.
            upload.data = entry.second;
            PostToMainThread(upload, false);
        }
    }
    else
    {
        SubstanceCommand failed;
        failed.type = kSubstanceCommandGenerationFailed;
        failed.materialID = materialID;
        PostToMainThread(failed, false);
        for (auto& entry : m_ResultMap)
            FreeImageBuffer(entry.second);
    }
    m_ResultMap.clear();
    UnlockResultQueue();
    m_CurrentRequest = nullptr;
}

// Takes over the buffer of a finished output. Outputs without an entry in m_OutputTable are freed
// at once, as there is no texture to receive them.
void SubstanceSystem::OnOutputCompleted(SubstanceHandle*, std::uint32_t outputUID, std::size_t,
                                        const SubstanceTexture& texture)
{
    SubstanceSystem* system = GetSubstanceSystem();
    GeneratedTextureData data;
    data.buffer = texture.buffer;
    data.width = texture.width;
    data.height = texture.height;
    data.pixelFormat = texture.pixelFormat;
    data.channelOrder = texture.channelsOrder;
    data.mipCount = texture.mipmapCount;
    if (system == nullptr)
    {
        FreeImageBuffer(data);
        return;
    }
    auto found = system->m_OutputTable.find(outputUID);
    if (found == system->m_OutputTable.end())
    {
        FreeImageBuffer(data);
        return;
    }
    GeneratedTextureData& slot = system->m_ResultMap[found->second.textureInstanceID];
    // An output can be completed again for the same texture; the earlier image is freed so that
    // only the latest one is kept and uploaded.
    FreeImageBuffer(slot);
    slot = data;
}

// Called during a computation, it hands the request to the main thread and sleeps until the pump
// has filled the pixels. It must not run on the main thread, which would then wait for itself.
void SubstanceSystem::OnInputImageNeeded(SubstanceHandle*, const SubstanceTextureInputDesc& input,
                                         std::uint8_t* pixels)
{
    SubstanceSystem* system = GetSubstanceSystem();
    if (system == nullptr)
        return;
    const auto* image = static_cast<const SubstanceImageInput*>(input.userData);
    InputImageRequest& request = system->m_InputImage;
    request.materialID = system->m_CurrentRequest != nullptr ? system->m_CurrentRequest->m_MaterialInstanceID : 0;
    request.textureID = image != nullptr ? image->textureInstanceID : 0;
    request.pixels = pixels;
    request.width = input.width;
    request.height = input.height;
    // The flag is stored last: once the pump sees 1 it reads the other fields, which must be
    // complete by then.
    request.flag.store(1);
    system->m_MainThreadSemaphore.WaitForSignal();
}
