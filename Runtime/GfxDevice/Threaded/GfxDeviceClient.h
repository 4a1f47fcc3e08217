// The device the main thread draws through in threaded mode: calls that must
// reach the GPU become commands in a ring that the worker replays on the real
// device; in direct mode they go to the real device on the calling thread.
// Queries are answered from the client's own copies and never wait.
#pragma once

#include "Runtime/Base/CommandStream/CommandStreamBuffer.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Threaded/ThreadedProxies.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>

class GfxDeviceWorker;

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

// Descriptors compare as their bytes.
template <typename T> struct BytewiseLess
{
    bool operator()(const T& a, const T& b) const { return std::memcmp(&a, &b, sizeof(T)) < 0; }
};

// What commands are written into: the main ring, or a display list's stream.
struct CommandRecordingContext
{
    CommandRecordingContext() : stream(std::make_unique<CommandStreamBuffer>()) {}
    std::unique_ptr<CommandStreamBuffer> stream;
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

    // The remaining operations reach the real device on the calling thread;
    // while the render thread owns it, inside an ownership pair.
    void Clear(int clearFlags, const ColorRGBAf& color, float depth, int stencil) override;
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
    void SetInvertFrontFace(bool invert) override;
    void SetViewport(const GfxRectInt& rect) override;
    void SetScissorRect(const GfxRectInt& rect) override;
    void DisableScissor() override;
    void ApplyShaderPropertyBlock(const ShaderPropertyBlock& block) override;
    void
    SetShadersMainThread(GpuProgram* const programs[kShaderTypeCount],
                         const GpuProgramParameters* const params[kShaderTypeCount],
                         const Glintform::PropertySheet* const sheets[kShaderTypeCount]) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout) override;
    void SetRenderTargets(const RenderTargetSetup& setup) override;
    RenderSurfaceBase* AllocRenderSurface(bool color) override;
    void CopyRenderSurface(RenderSurfaceBase* destination,
                           const RenderSurfaceBase* source) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    bool IsPresentImmediate() const override;
    bool IsValidState() override;
    void FinishRendering() override;
    bool CaptureScreenshot(int x, int y, int width, int height, std::uint8_t* rgba32) override;
    void BeforeDrawCall() override;
    void ReleaseDeviceResources() override;

private:
    // Runs a call on the real device from this thread: at once when not
    // serialising, else inside an ownership pair. Nothing without a device.
    template <typename Call> void CallReal(Call&& call);

    GfxThreadableDevice* m_RealDevice = nullptr;
    std::unique_ptr<GfxDeviceWorker> m_Worker;
    bool m_Threaded;
    bool m_Serialize;
    std::int32_t m_RecordingDepth = 0;
    CommandStreamBuffer* m_CurrentStream = nullptr;
    CommandRecordingContext m_Contexts[2];
    CommandRecordingContext* m_CurrentContext = nullptr;
    std::map<GfxBlendState, ThreadedBlendState, BytewiseLess<GfxBlendState>> m_BlendStates;
    std::map<GfxDepthState, ThreadedDepthState, BytewiseLess<GfxDepthState>> m_DepthStates;
    std::map<GfxStencilState, ThreadedStencilState, BytewiseLess<GfxStencilState>> m_StencilStates;
    std::map<GfxRasterState, ThreadedRasterState, BytewiseLess<GfxRasterState>> m_RasterStates;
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
    ThreadedVertexDeclarationCache m_DeclarationCache;
};
