// The procedural material system: links and generates procedural materials
// through the procedural-texture engine on a worker thread and brings the
// images back to the main thread. The two sides exchange fixed-size
// commands through two queues; the main thread drains its queue, uploads
// finished images (at most 40 materials a frame) and drives animated
// materials once per frame from PlayerLoop.
//
// Nothing in the player creates the system: GetSubstanceSystem answers null
// and every hook (PlayerLoop, the preload integration step, asynchronous
// loads, resource loads) does nothing then. Create makes the one instance.
//
// Procedural materials and their output textures live in the layers above;
// the system reaches them through SubstanceObjectServices, which their
// library installs.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Sync/Mutex.h"
#include "Runtime/Base/Sync/Semaphore.h"
#include "Runtime/Base/Sync/ThreadId.h"
#include "Runtime/Base/Threads/Thread.h"
#include "Runtime/Textures/Procedural/ProceduralMaterialData.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

struct SubstanceContext;

// What the system needs of a live procedural material.
class SubstanceMaterial
{
public:
    virtual ~SubstanceMaterial() = default;
    virtual ProceduralMaterialData& GetSubstanceData() = 0;
    virtual const char* GetSubstanceName() const = 0;
    virtual void AddPendingGenerations(int delta) = 0;
    // Copies a finished snapshot into the material.
    virtual void AdoptRequestState(ProceduralMaterialData& snapshot) = 0;
    virtual void UpdateAnimation(float time) = 0;
};

struct SubstanceObjectServices
{
    // The live procedural material (loaded first when allowLoad), or null.
    SubstanceMaterial* (*findMaterial)(InstanceID material, bool allowLoad) = nullptr;
    // Hands a generated image to the live output texture; false when the
    // texture is gone. The image stays the caller's.
    bool (*uploadGeneratedData)(InstanceID texture, const GeneratedTextureData& data) = nullptr;
    // Worker side: computes one snapshot (the engine's output callback fills
    // the results meanwhile); true when outputs were produced.
    bool (*runEngineComputation)(ProceduralMaterialData& snapshot, GeneratedTextureMap& results) = nullptr;
    // Worker side: links every queued snapshot into shared linked data.
    void (*packSubstances)(SubstanceVector<ProceduralMaterialData*>& queue) = nullptr;
};
void SetSubstanceObjectServices(const SubstanceObjectServices& services);
const SubstanceObjectServices& GetSubstanceObjectServices();

enum SubstanceCommandType : std::uint32_t
{
    kSubstanceCommandRegisterHandle = 0,
    kSubstanceCommandResetBudget = 1,
    kSubstanceCommandEngineError = 2,
    kSubstanceCommandLinkRequests = 3,
    kSubstanceCommandNothing = 4,
    kSubstanceCommandEngineReady = 5,
    kSubstanceCommandGenerate = 6,
    kSubstanceCommandGenerateAfterLink = 7,
    kSubstanceCommandQueueLink = 8,
    kSubstanceCommandApplyAndGenerate = 9,
    kSubstanceCommandReleaseHandle = 10,
    kSubstanceCommandApply = 11,
    kSubstanceCommandUpload = 12,
    kSubstanceCommandWaitFence = 13,
    kSubstanceCommandGenerationFailed = 14,
};

struct SubstanceCommand
{
    std::uint32_t type = kSubstanceCommandNothing;
    InstanceID materialID = 0;
    InstanceID textureID = 0;
    std::uint32_t code = 0; // engine code, or the CPU fence
    const char* message = nullptr;
    ProceduralMaterialData* snapshot = nullptr;
    SubstanceHandle* engineHandle = nullptr;
    GeneratedTextureData data;
};

// WaitUntilIdle's progress: output = done * scale / total (1 when total is 0).
struct SubstanceProgress
{
    float* output = nullptr;
    float scale = 1.0f;
    float total = 0.0f;
    float done = 0.0f;
};

class SubstanceSystem
{
public:
    static constexpr int kMaxUploadsPerFrame = 40;
    static constexpr std::size_t kResourcesSize = 112;

    // Makes the one instance: the engine context, the worker thread, the
    // ready command, the main thread's ID (the calling thread). Usage mode:
    // 1 one processor, 2 half of them, anything else all. Null, with a
    // report, when the engine or the thread cannot start, or when an
    // instance exists.
    static SubstanceSystem* Create(int processorUsage);
    // Stops the worker after the queued work and destroys the instance.
    static void Destroy();

    static void* OnMalloc(std::size_t size, std::size_t alignment);

    bool IsBusy() const;
    void WaitUntilIdle(SubstanceProgress* progress = nullptr);
    void PumpMainThread(std::uint32_t skipAnimation);

    void QueueGeneration(SubstanceMaterial& material, bool finish);
    void QueueLink(SubstanceMaterial& material);
    void PostToMainThread(const SubstanceCommand& command, bool lock);
    void PostEngineError(const char* message, InstanceID material, std::uint32_t code);
    void ApplyMemoryBudget(SubstanceLinkedData& linked, bool active, bool count);
    void ActivateLinkedData(SubstanceLinkedData* linked);
    void TrackAnimatedMaterial(SubstanceMaterial& material);
    void ForgetLinkedData(SubstanceLinkedData& linked);
    // A material that let go of its linked data leaves the handle's set.
    void ForgetMaterialOfHandle(SubstanceHandle* handle, InstanceID material);
    void ReleaseEngineHandle(SubstanceHandle* handle);
    void AdoptCachedOutputs(const GeneratedTextureMap& outputs);
    void ExecuteCommands(dynamic_array<SubstanceCommand>& buffer);

    SubstanceContext* GetEngineContext() const { return m_EngineContext; }
    // The output table the engine's output callback reads: current UID to
    // output description. Refilled before each computation.
    SubstanceMap<std::uint32_t, SubstanceOutputInfo>& GetOutputTable() { return m_OutputTable; }
    ProceduralMaterialData* GetCurrentRequest() const { return m_CurrentRequest; }

    // The 112-byte hardware-resources record of a budget: processor switches
    // at bytes 4..35 (1 off, 9 on), the budget at bytes 72..79.
    static void BuildResourcesRecord(int processorUsage, int processorCount, std::uint64_t budget,
                                     std::uint8_t record[kResourcesSize]);
    // Budget table: 0 64 MiB, 1 128 MiB, 2 256 MiB, 3 0, any other 1.
    static std::uint64_t BudgetForIndex(std::int32_t index);

    // For checks.
    int GetPendingCommandCount() const { return m_PendingCommands.load(); }
    int GetPendingUploadCount() const { return m_PendingUploads.load(); }
    dynamic_array<SubstanceCommand>& GetCommandQueue() { return m_CommandQueue; }
    const SubstanceVector<InstanceID>& GetAnimatedMaterials() const { return m_AnimatedMaterials; }
    bool IsEngineReady() const { return m_EngineReady.load() >= 1; }

private:
    explicit SubstanceSystem(int processorUsage);
    ~SubstanceSystem();
    SubstanceSystem(const SubstanceSystem&) = delete;
    SubstanceSystem& operator=(const SubstanceSystem&) = delete;

    static void* WorkerMain(void* self);
    static void OnOutputCompleted(SubstanceHandle* handle, std::uint32_t outputUID, std::size_t jobUserData,
                                  const struct SubstanceTexture& texture);
    static void OnInputImageNeeded(SubstanceHandle* handle, const struct SubstanceTextureInputDesc& input,
                                   std::uint8_t* pixels);

    void PostCommand(SubstanceCommand command);
    void ExecuteCommand(SubstanceCommand& command);
    bool HasQueuedCommand(std::uint32_t type, InstanceID material, const SubstanceLinkedData* linked) const;
    ProceduralMaterialData* MakeSnapshot(SubstanceMaterial& material);
    SubstanceMaterial* ApplyRequestToMaterial(ProceduralMaterialData* snapshot);
    void LinkQueuedRequests();
    void RunGeneration(ProceduralMaterialData* snapshot);
    void LockResultQueue();
    void UnlockResultQueue();
    void ServeInputImage();
    void UploadGeneratedImages();
    bool OnMainThread() const;

    SubstanceContext* m_EngineContext = nullptr;
    SubstanceMap<std::uint32_t, SubstanceOutputInfo> m_OutputTable;
    Semaphore m_WorkSemaphore;
    Semaphore m_MainThreadSemaphore;
    std::atomic<std::int32_t> m_PendingCommands{0};
    std::atomic<std::int32_t> m_WorkerBusy{0};
    dynamic_array<SubstanceCommand> m_CommandQueue;
    dynamic_array<SubstanceCommand> m_WorkerBuffer;
    dynamic_array<SubstanceCommand> m_ResultQueue;
    std::atomic<std::int32_t> m_ResultQueueLock{0};
    std::atomic<std::int32_t> m_ResultQueueWaiter{0};
    std::atomic<std::int32_t> m_LinkTriggers{0};
    SubstanceVector<ProceduralMaterialData*> m_LinkQueue;
    std::atomic<std::size_t> m_LinkQueueLength{0};
    ProceduralMaterialData* m_CurrentRequest = nullptr;
    GeneratedTextureMap m_ResultMap;
    SubstanceMap<InstanceID, SubstanceVector<std::pair<InstanceID, GeneratedTextureData>>> m_UploadQueue;
    std::atomic<std::int32_t> m_PendingUploads{0};
    std::atomic<std::int32_t> m_PendingFences{0};
    std::atomic<std::int32_t> m_EngineReady{0};
    struct InputImageRequest
    {
        InstanceID materialID = 0;
        InstanceID textureID = 0;
        std::uint8_t* pixels = nullptr;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::atomic<std::int32_t> flag{0};
    } m_InputImage;
    SubstanceVector<InstanceID> m_AnimatedMaterials;
    std::atomic<SubstanceLinkedData*> m_ActiveLinkedData{nullptr};
    int m_ProcessorUsage = 0;
    std::atomic<bool> m_Waiting{false};
    // Linked data may be released on either side, so the table is locked.
    Mutex m_HandleTableMutex;
    SubstanceMap<SubstanceHandle*, SubstanceSet<InstanceID>> m_HandleTable;

    Thread m_Worker;
    std::atomic<bool> m_StopWorker{false};
    ThreadId m_MainThread{};
};

// The instance, or null.
SubstanceSystem* GetSubstanceSystem();
