// The device the main thread draws through in threaded mode: calls that must
// reach the GPU become commands in a ring that the worker replays on the real
// device; in direct mode they go to the real device on the calling thread.
// Queries are answered from the client's own copies and never wait.
#pragma once

#include "Runtime/Base/CommandStream/CommandStreamBuffer.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/Core/ComputeResources.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/StateMap.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/Threaded/ThreadedProxies.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

class GfxDeviceWorker;
class GlobalShaderState;
struct GpuProgramValueSourceRecorder;

// Creation flags: bit 0 threaded, bit 1 handed to the back end, bit 2 the
// real device without a client, bit 3 a client alone, bit 4 (with bit 0) a
// worker without a thread.
enum GfxDeviceCreationFlags : std::uint32_t
{
    kGfxCreateThreaded = 1u << 0,
    kGfxCreateBackEndOption = 1u << 1,
    kGfxCreateRealDevice = 1u << 2,
    kGfxCreateClientOnly = 1u << 3,
    kGfxCreateNoWorkerThread = 1u << 4,
};

// Null when no real device could be made.
GfxDevice* CreateClientGfxDevice(GfxDeviceRenderer renderer, std::uint32_t flags);

// What commands are written into: the main ring, or a display list's stream.
struct CommandRecordingContext
{
    CommandRecordingContext() : stream(MakeGfxThreadStream()) {}
    ~CommandRecordingContext()
    {
        for (ThreadedDisplayList* list : calledLists)
            list->Release();
    }
    CommandRecordingContext(const CommandRecordingContext&) = delete;
    CommandRecordingContext& operator=(const CommandRecordingContext&) = delete;
    GfxThreadStream stream;
    // Values to recompute at each replay of the recorded list, per kind.
    DisplayListPatches patches;
    // Lists called while recording: the recorded list keeps them alive.
    std::vector<ThreadedDisplayList*> calledLists;
    bool blocksReuse = false;
    bool shadersSet = false;
    std::array<bool, kShaderTypeCount> stageActive = {};
    int globalStencilBits = 0;
};

class alignas(32) GfxDeviceClient : public GfxDevice
{
public:
    static constexpr std::uint32_t kMainRingBytes = 8u << 20;

    // ringBytes: the main ring's size when threaded (smaller in tests).
    GfxDeviceClient(bool threaded, bool noWorker, std::uint32_t ringBytes = kMainRingBytes);
    ~GfxDeviceClient() override;
    // Under the "GfxDevice" label.
    static void* operator new(std::size_t size);
    static void operator delete(void* block);

    void SetRealDevice(GfxThreadableDevice* real);
    GfxThreadableDevice* GetRealDevice() const { return m_RealDevice; }
    GfxDeviceWorker* GetWorker() const { return m_Worker.get(); }
    bool IsThreaded() const { return m_Threaded; }
    bool IsSerializing() const { return m_Serialize; }
    CommandStreamBuffer& GetMainStream() { return *m_Contexts[0].stream; }
    CommandStreamBuffer& GetCurrentStream() { return *m_CurrentStream; }

    // Buffer contents after a record: by pointer, inline, or streamed.
    void WriteBufferData(const void* data, int size, bool byPointer);
    // Writes an id alone, as the commands without a record do.
    void WriteCommandId(std::uint32_t id);
    void Submit() { m_CurrentStream->SendWriteSignal(); }

    // Operations answered by the client itself.
    void BeginExternalRendering() override {}
    void EndExternalRendering() override {}
    void SetGlobalStencilBits(int bits) override;
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    bool GetWireframe() const override { return m_Wireframe; }
    const Matrix4x4f& GetWorldViewMatrix() override;
    const Matrix4x4f& GetWorldMatrix() const override { return m_WorldMatrix; }
    const Matrix4x4f& GetViewMatrix() const override
    {
        return m_BuiltinParamValues.GetMatrixParam(kShaderMatView);
    }
    const Matrix4x4f& GetProjectionMatrix() const override { return m_ProjectionMatrix; }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override;
    GfxRectInt GetViewport() const override { return m_Viewport; }
    bool IsScissorEnabled() const override { return m_ScissorState == 1; }
    GfxRectInt GetScissorRect() const override { return m_ScissorRect; }
    bool IsShaderStageActive(ShaderType stage) const override;
    void DestroyGpuProgram(GpuProgram* program) override;
    RenderSurfaceBase* GetActiveRenderColorSurface(int index) override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() override { return m_ActiveDepthSurface; }
    int GetActiveRenderTargetCount() override { return m_ActiveColorCount; }
    int GetCurrentTargetWidth() override;
    int GetCurrentTargetHeight() override;
    bool SupportsRenderTextureSize(int width, int height, int colorFormat,
                                   int depthFormat) const override;
    bool HasActiveRandomWriteTarget() override;
    std::uintptr_t GetSurfaceCacheKey() override { return m_SurfaceCacheKey; }

    // Frames, fences, ownership and statistics.
    void BeginFrame() override;
    void EndFrame() override;
    void PresentToScreen() override { PresentFrame(nullptr); }
    void PresentFrame(const void* presentRegion) override;
    std::uint32_t InsertCPUFence() override;
    std::uint32_t GetNextCPUFence() override;
    void WaitOnCPUFence(std::uint32_t fence) override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;
    void SynchronizeStats() override;

    // Device state, matrices and programs: the client's copies change first,
    // then the command, or the real device when not serialising.
    void InvalidateState() override;
    void SetIntegerHint(int hint) override;
    void Clear(int clearFlags, const ColorRGBAf& color, float depth, int stencil) override;
    void SetInvertProjectionMatrix(bool invert) override;
    void BlendBarrier() override;
    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    const DeviceDepthState* CreateDepthState(GfxDepthState state) override;
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int cullMode) override;
    void SetWireframe(bool wire) override;
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void SetLODFade(float fade) override;
    void SetInvertFrontFace(bool invert) override;
    void SetViewport(const GfxRectInt& rect) override;
    void SetScissorRect(const GfxRectInt& rect) override;
    void DisableScissor() override;
    void SetTextures(ShaderType stage, int count, const GfxTextureBinding* bindings) override;
    void SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisotropy,
                          float mipBias, bool hasMips, int colorSpace) override;
    void ApplyShaderPropertyBlock(const ShaderPropertyBlock& block) override;
    void
    SetShadersMainThread(GpuProgram* const programs[kShaderTypeCount],
                         const GpuProgramParameters* const params[kShaderTypeCount],
                         const Glintform::PropertySheet* const sheets[kShaderTypeCount]) override;
    void DestroySubProgram(Glintform::SubProgram* subProgram) override;
    // Synchronous, always on the main stream.
    GpuProgram* CreateGpuProgram(const std::string& text, CreateGpuProgramOutput& output) override;
    void RegisterConstantBuffer(int name, int sizeBytes) override;

    // Buffers, declarations and drawing.
    IndexBuffer* CreateIndexBuffer() override;
    void UpdateIndexBuffer(IndexBuffer* buffer, int usage, int countWord, std::size_t sizeBytes,
                           const void* data, std::uint32_t flags) override;
    void* BeginIndexBufferWrite(IndexBuffer* buffer, std::size_t offset, std::size_t size) override;
    void EndIndexBufferWrite(IndexBuffer* buffer, std::size_t bytesWritten) override;
    void DeleteIndexBuffer(IndexBuffer* buffer) override;
    VertexBuffer* CreateVertexBuffer() override;
    void UpdateVertexBuffer(VertexBuffer* buffer, int usage, int streamCount, std::size_t sizeBytes,
                            const void* data, std::uint32_t flags) override;
    void* BeginVertexBufferWrite(VertexBuffer* buffer, std::size_t offset,
                                 std::size_t size) override;
    void EndVertexBufferWrite(VertexBuffer* buffer, std::size_t bytesWritten) override;
    void DeleteVertexBuffer(VertexBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout) override;
    void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const ChannelAssigns& channels) override;

    // Skinning jobs, batching, statistics hooks, shared data, GPU skinning.
    void ScheduleSkinningJobs(SkinningJobFunction function, SkinningJobRecord* records,
                              int count) override;
    void ScheduleSkinningJobsWithArg(SkinningJobFunction function, SkinningJobRecord* records,
                                     int count, GfxPrimitiveType topology,
                                     ChunkHandle& chunk) override;
    void CompleteSkinningJob(std::uint32_t fence) override;
    void CompleteAllSkinningJobs() override;
    void ResetDynamicResources() override;
    void AddBatchStats(int primitives, int vertices, int objects) override;
    void BeginDynamicBatching(const ChannelAssigns& channels, std::uint32_t channelMask,
                              std::uint32_t stride, VertexDeclaration* declaration,
                              std::size_t maxVertices, std::size_t maxIndices,
                              GfxPrimitiveType topology) override;
    void DynamicBatchMesh(const Matrix4x4f& matrix, const BatchVertexSource& vertices,
                          std::uint32_t firstVertex, std::uint32_t vertexCount,
                          const std::uint16_t* indices, std::uint32_t indexCount,
                          std::uint32_t transformFlags) override;
    void EndDynamicBatching(TransformType transformType) override;
    void DynamicBatchVertexGroups(const BatchVertexGroup* groups, int groupCount,
                                  const std::uint32_t* words, std::size_t wordCount,
                                  std::size_t verticesAdded, std::size_t indicesAdded) override;
    void DynamicBatchSprite(const Matrix4x4f* matrix, const SpriteBatchSource* sprite,
                            std::uint32_t vertexCount, const std::uint16_t* indices,
                            std::uint32_t indexCount, std::uint32_t flags) override;
    void AddDrawStats(int primitives, int vertices, int objects) override;
    void IncrementSetPassCalls() override;
    void ReleaseSharedMeshData(ThreadSharedObject* data) override;
    void ReleaseSharedTextureData(ThreadSharedObject* data) override;
    void ReleaseAsyncCommandArg(ThreadSharedObject* data) override;
    GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer() override;
    void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer) override;
    void UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const Matrix4x4f* poses,
                              int boneCount) override;
    void SkinOnGPU(const VertexStreamSource& source, VertexBuffer* skinData,
                   GPUSkinPoseBuffer* pose, VertexBuffer* destination, int vertexCount,
                   int bonesPerVertex, std::uint32_t channelMask, bool executeNow) override;

    // Render surfaces.
    void SetRenderTargets(const RenderTargetSetup& setup) override;
    RenderSurfaceBase* CreateRenderColorSurface(TextureID texture, int width, int height,
                                                int samples, int depthSlices, int dimension,
                                                int format, std::uint32_t createFlags) override;
    RenderSurfaceBase* CreateRenderDepthSurface(TextureID texture, int width, int height,
                                                int samples, int dimension, int depthFormat,
                                                std::uint32_t createFlags) override;
    void DestroyRenderSurface(RenderSurfaceBase*& surface) override;
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    void DiscardContents(RenderSurfaceBase*& surface) override;
    RenderSurfaceBase* AllocRenderSurface(bool color) override;
    void CopyRenderSurface(RenderSurfaceBase* destination,
                           const RenderSurfaceBase* source) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;

    // Textures: uploads carry their data (by pointer when bit 0 of the
    // upload flags is set), the hooks wait for the worker's answer.
    void NotifySurfaceRendered(RenderSurfaceBase* surface, int dimension, int face) override;
    void RegisterNativeTexture(TextureID texture, std::intptr_t nativeHandle, int further) override;
    void UnregisterNativeTexture(TextureID texture) override;
    void UploadTexture2D(TextureID texture, int dimension, const std::uint8_t* data,
                         std::size_t dataSize, int width, int height, int format, int mipCount,
                         std::uint32_t uploadFlags, int usageMode, int colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const std::uint8_t* data, std::size_t dataSize,
                                int mipLevel, int x, int y, int width, int height, int format,
                                int colorSpace) override;
    void UploadTextureCube(TextureID texture, const std::uint8_t* data, std::size_t dataSize,
                           std::size_t faceDataSize, int size, int format, int mipCount,
                           std::uint32_t uploadFlags, int colorSpace) override;
    void UploadTexture3D(TextureID texture, const std::uint8_t* data, std::size_t dataSize,
                         int width, int height, int depth, int format, int mipCount,
                         std::uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    TextureQueryAnswer TextureQueryHook(TextureID texture, int a, int b, int c, int d,
                                        int e) override;
    void TextureDataHook(TextureID texture, int a, int b, int c, const void* data, int dataSize,
                         int further) override;

    // The remaining operations reach the real device on the calling thread;
    // while the render thread owns it, inside an ownership pair.
    // Immediate mode: forwarded; ImmediateShape keeps the base body, which
    // calls these.
    void ImmediateVertex(float x, float y, float z) override;
    void ImmediateNormal(float x, float y, float z) override;
    void ImmediateColor(float r, float g, float b, float a) override;
    void ImmediateTexCoordAll(float x, float y, float z) override;
    void ImmediateTexCoord(int unit, float x, float y, float z) override;
    void ImmediateBegin(GfxPrimitiveType topology, const ChannelAssigns* channels) override;
    void ImmediateEnd() override;

    // Both values are kept here and sent as two separate reservations.
    void SetGlobalDepthBias(float bias, float slopeBias) override;

    // Answered without a command.
    void ForgetActiveSurfaceContents() override;
    void ForgetSurfaceContents(RenderSurfaceBase* surface) override;
    void RealDeviceHook() override;
    int GetDefaultRTFormat() const override;
    int GetDefaultHDRRTFormat() const override;
    // Asked inside an ownership pair.
    void* GetNativeGfxDevice() override;
    std::intptr_t GetNativeTexturePointer(TextureID texture) override;

    bool IsPresentImmediate() const override;
    bool IsValidState() override;
    void FinishRendering() override;
    bool CaptureScreenshot(int x, int y, int width, int height, std::uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destinationX,
                       int destinationY) override;
    void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y,
                               int width, int height) override;
    void RestoreBackendState(void* contextHandle) override;
    void BeforeDrawCall() override;
    void ReleaseDeviceResources() override;
    bool HandleInvalidState() override;
    // Wakes a worker waiting on the stream; publishes nothing.
    void FlushCommands() override;
    bool FlagQueryHook() override;

    // Statistics: the main thread's part is kept here, the render thread's
    // on the real device (the stream's wait times are not frame time).
    void ResetFrameStats() override;
    void BeginFrameStats() override;
    void EndFrameStats() override;
    void SaveFrameStats() override;
    void RestoreFrameStats() override;

    // Plug-in events run on the thread that owns the real device.
    void IssuePluginEvent(int eventID) override;
    void InvokeExternalRenderCallback(void (*callback)(int), int eventID) override;

    // Compute: programs and constant buffers are cells the worker fills;
    // lists of more than 16 entries are refused.
    void SetComputeBufferData(ComputeBufferID buffer, const void* data,
                              std::size_t sizeBytes) override;
    void GetComputeBufferData(ComputeBufferID buffer, void* destination,
                              std::size_t sizeBytes) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination,
                                std::uint32_t destinationOffset) override;
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    ComputeProgramHandle CreateComputeProgram(const std::uint8_t* code,
                                              std::size_t sizeBytes) override;
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    void ResolveComputeProgramResources(ComputeProgramHandle program,
                                        ComputeKernelResources& kernel,
                                        std::vector<ComputeConstantBuffer>& constantBuffers,
                                        std::vector<ComputeParameter>& parameters,
                                        bool merge) override;
    void CreateComputeConstantBuffers(int count, const int* sizes,
                                      ComputeConstantBufferHandle* handles) override;
    void DestroyComputeConstantBuffers(int count, ComputeConstantBufferHandle* handles) override;
    void CreateComputeBuffer(ComputeBufferID buffer, std::size_t count, std::size_t stride,
                             std::uint32_t flags) override;
    void DestroyComputeBuffer(ComputeBufferID buffer) override;
    void UpdateComputeConstantBuffers(int count, ComputeConstantBufferHandle* handles,
                                      std::uint32_t dirtyMask, std::size_t dataSizeBytes,
                                      const std::uint8_t* data, const int* sizes,
                                      const int* offsets, const int* bindPoints) override;
    void UpdateComputeResources(const ComputeTextureList& textures,
                                const ComputeReadBufferList& readBuffers,
                                const ComputeWriteTargetList& writeTargets) override;
    void BindComputeProgram(ComputeProgramHandle& program) override;
    void DispatchComputeProgram(ComputeProgramHandle& program, std::uint32_t groupsX,
                                std::uint32_t groupsY, std::uint32_t groupsZ) override;

    // Null-geometry draws, stereo, debug names (their text in the stream)
    // and displays.
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID argumentBuffer,
                                  std::uint32_t byteOffset) override;
    void SetStereoTarget(int eye) override;
    void StereoDeviceCall10(int value) override;
    void StereoDeviceCall12(int value) override;
    void StereoDeviceCall11(int value) override;
    void SetTextureName(TextureID texture, const char* name) override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;
    void SetVertexBufferName(VertexBuffer* buffer, const char* name) override;
    void SetIndexBufferName(IndexBuffer* buffer, const char* name) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    // Answers 1 whatever the real device answers.
    int SetActiveDisplay(int display) override;

    // A ThreadedDynamicVBO over this client.
    DynamicVBO* CreateDynamicVBO() override;

    // Display lists: commands between the two go into the recording stream.
    // One recording at a time: a second BeginRecording answers false. The
    // list is played once by EndRecording; true, with the caller owning the
    // list, when it can be played again, else false and null.
    virtual bool BeginRecording();
    virtual bool EndRecording(GfxDisplayList*& out, const GlobalShaderState& state);
    bool IsRecording() const { return m_Recording; }
    // The body of ThreadedDisplayList::Call.
    void CallDisplayList(ThreadedDisplayList& list, const GlobalShaderState& state);

    // Marks the current recording as one that cannot be played again.
    void BlockReuse() { m_CurrentContext->blocksReuse = true; }

private:
    // Submits, then waits until the worker has run what was written.
    void SubmitAndWait();
    // Operations that wait for the worker's answer run at once while a list
    // is recorded (on the main stream, or on the real device when not
    // threaded): their answer lives with the caller, and the wait for a
    // recorded command would never end.
    class AtOnceWhileRecording
    {
    public:
        explicit AtOnceWhileRecording(GfxDeviceClient& client);
        ~AtOnceWhileRecording();
        AtOnceWhileRecording(const AtOnceWhileRecording&) = delete;
        AtOnceWhileRecording& operator=(const AtOnceWhileRecording&) = delete;

    private:
        GfxDeviceClient& m_Client;
        CommandStreamBuffer* m_Stream;
        bool m_Serialize;
    };
    // Runs a call on the real device from this thread: at once when not
    // serialising, else inside an ownership pair. Nothing without a device.
    template <typename Call> void CallReal(Call&& call)
    {
        if (m_RealDevice == nullptr)
            return;
        if (!m_Serialize)
        {
            call(*m_RealDevice);
            return;
        }
        AcquireThreadOwnership();
        call(*m_RealDevice);
        ReleaseThreadOwnership();
    }
    // The id and one 32-bit value, or the real device's call when not
    // serialising.
    template <typename Call> void ForwardValue(std::uint32_t id, std::int32_t value, Call&& call)
    {
        if (!m_Serialize)
        {
            if (m_RealDevice != nullptr)
                call(*m_RealDevice);
            return;
        }
        WriteCommand(id, value);
    }
    // Data in the stream's streamed format, whatever its size.
    void WriteStreamedBlock(const void* data, std::size_t size);
    void WriteObjectName(std::uint32_t id, const void* object, const char* name);
    void WriteTextureName(TextureID texture, const char* name);
    // The id and one record.
    template <typename Record> void WriteCommand(std::uint32_t id, const Record& record)
    {
        m_CurrentStream->WriteValue(id);
        m_CurrentStream->WriteValue(record);
    }
    struct IndexOps;
    struct VertexOps;
    template <typename Ops> typename Ops::Proxy* CreateBufferProxy();
    template <typename Ops>
    void UpdateBufferProxy(typename Ops::Buffer* buffer, int first, int second,
                           std::size_t sizeBytes, const void* data, std::uint32_t flags);
    template <typename Ops>
    void* BeginBufferProxyWrite(typename Ops::Buffer* buffer, std::size_t offset, std::size_t size);
    template <typename Ops>
    void EndBufferProxyWrite(typename Ops::Buffer* buffer, std::size_t bytesWritten);
    template <typename Ops> void DeleteBufferProxy(typename Ops::Buffer* buffer);
    // A surface being freed stops being one of the active ones.
    void ForgetActiveSurface(const ThreadedRenderSurface* surface);
    void MarkUnboundSurfaces(ThreadedRenderSurface* const colors[kMaxColorRenderTargets], int count,
                             ThreadedRenderSurface* depth);
    void CheckSurfaceDimensions(const RenderSurfaceBase* color, const RenderSurfaceBase* depth);
    // Notes, while recording, where the values just prepared at block that
    // change between replays were written.
    void AddPatches(const GpuProgramValueSourceRecorder& recorder, const std::uint8_t* block);

    GfxThreadableDevice* m_RealDevice = nullptr;
    std::unique_ptr<GfxDeviceWorker> m_Worker;
    bool m_Threaded;
    bool m_Serialize;
    std::int32_t m_RecordingDepth = 0;
    bool m_Recording = false;
    CommandStreamBuffer* m_CurrentStream = nullptr;
    CommandRecordingContext m_Contexts[2];
    CommandRecordingContext* m_CurrentContext = nullptr;
    StateMap<GfxBlendState, ThreadedBlendState> m_BlendStates;
    StateMap<GfxDepthState, ThreadedDepthState> m_DepthStates;
    StateMap<GfxStencilState, ThreadedStencilState> m_StencilStates;
    StateMap<GfxRasterState, ThreadedRasterState> m_RasterStates;
    Matrix4x4f m_WorldMatrix;
    Matrix4x4f m_ProjectionMatrix;
    Matrix4x4f m_WorldViewMatrix;
    std::uint32_t m_MatrixChanges = 7;
    GfxRectInt m_Viewport = {};
    GfxRectInt m_ScissorRect = {};
    std::int32_t m_ScissorState = -1;
    ThreadedRenderSurface* m_ActiveColorSurfaces[kMaxColorRenderTargets] = {};
    ThreadedRenderSurface* m_ActiveDepthSurface = nullptr;
    std::int32_t m_ActiveColorCount = 1;
    bool m_RandomWriteTarget = false;
    std::int32_t m_OwnershipCount = 0;
    std::uintptr_t m_SurfaceCacheKey = 0;
    std::uint32_t m_InsertedFences = 0;
    std::int32_t m_PresentCount = 0;
    bool m_PresentPending = false;
    bool m_Wireframe = false;
    bool m_SRGBWrite = false;
    // Contents states of the client surfaces are kept.
    bool m_TrackSurfaces = true;
    ThreadedVertexDeclarationCache m_DeclarationCache;
};
