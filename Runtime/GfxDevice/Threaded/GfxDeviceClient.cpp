#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/ThreadedCommands.h"

#include <algorithm>

namespace
{
void RegisterClientCreator(void*)
{
    RegisterClientGfxDeviceCreator(CreateClientGfxDevice);
}

StartupShutdownRegistrar s_ClientCreatorRegistrar(RegisterClientCreator, nullptr);

ThreadedRenderSurface* MakeBackBufferSurface(bool color, RenderSurfaceBase* real)
{
    auto* surface = new ThreadedRenderSurface();
    surface->samples = 1;
    surface->dimension = 2;
    surface->isColor = color ? 1 : 0;
    surface->isBackBuffer = true;
    surface->SetRealSurface(real);
    return surface;
}

RenderSurfaceBase* RealSurfaceOf(RenderSurfaceBase* surface)
{
    return surface != nullptr ? static_cast<ThreadedRenderSurface*>(surface)->GetRealSurface()
                              : nullptr;
}
} // namespace

GfxDevice* CreateClientGfxDevice(GfxDeviceRenderer renderer, std::uint32_t flags)
{
    if ((flags & kGfxCreateRealDevice) != 0)
        return CreateRealGfxDevice(renderer);
    const bool threaded = (flags & kGfxCreateThreaded) != 0;
    ConsolePrint("GfxDevice: creating device client; threaded=%i\n", threaded ? 1 : 0);
    SetGfxThreadingMode(threaded ? 1 : 2);
    auto* client = new GfxDeviceClient(threaded, (flags & kGfxCreateClientOnly) != 0);
    if ((flags & kGfxCreateClientOnly) != 0)
    {
        client->SetRealDevice(nullptr);
        return client;
    }
    const bool startThread =
        (flags & (kGfxCreateThreaded | kGfxCreateNoWorkerThread)) == kGfxCreateThreaded;
    GfxThreadableDevice* real = client->GetWorker()->Startup(
        renderer, startThread, (flags & kGfxCreateBackEndOption) != 0 ? 1 : 0);
    if (real == nullptr)
    {
        SetGfxThreadingMode(0);
        delete client;
        return nullptr;
    }
    client->SetRealDevice(real);
    // The creating thread tells the real device it is not the render thread,
    // then hands it back.
    client->AcquireThreadOwnership();
    real->SetRenderThreadActive(false);
    client->ReleaseThreadOwnership();
    return client;
}

GfxDeviceClient::GfxDeviceClient(bool threaded, bool noWorker, std::uint32_t ringBytes)
    : m_Threaded(threaded), m_Serialize(threaded)
{
    SetActiveRenderTargetLevelAndFace(GetActiveRenderTargetMipLevel(), -1);
    if (threaded)
        m_Contexts[0].stream->Create(CommandStreamBuffer::kModeThreaded, ringBytes);
    m_Contexts[1].stream->Create(CommandStreamBuffer::kModeGrowable, 0);
    m_CurrentStream = m_Contexts[0].stream.get();
    m_CurrentContext = &m_Contexts[0];

    m_WorldMatrix.SetIdentity();
    m_ProjectionMatrix.SetIdentity();
    m_WorldViewMatrix.SetIdentity();
    for (int matrix : {kShaderMatView, kShaderMatProj, kShaderMatViewProj})
        m_BuiltinParamValues.GetWritableMatrixParam(matrix).SetIdentity();

    if (!noWorker)
        m_Worker.reset(CreateGfxDeviceWorker(4, m_CurrentStream));
    m_BackBufferColor = MakeBackBufferSurface(true, nullptr);
    m_BackBufferDepth = MakeBackBufferSurface(false, nullptr);
}

GfxDeviceClient::~GfxDeviceClient()
{
    if (m_Threaded && m_RealDevice != nullptr && m_Worker != nullptr && m_Worker->HasThread())
    {
        WriteCommandId(kGfxCmd_Quit);
        Submit();
        m_Worker->WaitForSignal();
    }
    delete static_cast<ThreadedRenderSurface*>(m_BackBufferColor);
    delete static_cast<ThreadedRenderSurface*>(m_BackBufferDepth);
    m_BackBufferColor = nullptr;
    m_BackBufferDepth = nullptr;
    m_DeclarationCache.Clear();
    m_CurrentStream = nullptr;
    m_Worker.reset();
}

void GfxDeviceClient::SetRealDevice(GfxThreadableDevice* real)
{
    m_RealDevice = real;
    if (real == nullptr)
    {
        m_Renderer = kGfxRendererNull;
        m_IntegerHint = 1;
        m_SurfaceCacheKey = 0;
        return;
    }
    m_Renderer = real->GetRenderer();
    m_IntegerHint = real->GetIntegerHint();
    m_SurfaceCacheKey = real->GetSurfaceCacheKey();
    static_cast<ThreadedRenderSurface*>(m_BackBufferColor)
        ->SetRealSurface(real->GetBackBufferColorSurface());
    static_cast<ThreadedRenderSurface*>(m_BackBufferDepth)
        ->SetRealSurface(real->GetBackBufferDepthSurface());
}

void GfxDeviceClient::WriteCommandId(std::uint32_t id)
{
    m_CurrentStream->WriteValue(id);
}

void GfxDeviceClient::WriteBufferData(const void* data, int size, bool byPointer)
{
    CommandStreamBuffer& stream = *m_CurrentStream;
    if (byPointer)
    {
        stream.WriteValue(data);
        stream.SendWriteSignal();
        return;
    }
    const std::uint32_t bytes = static_cast<std::uint32_t>(size);
    if (bytes <= stream.GetStreamingThreshold() || m_RecordingDepth > 0)
    {
        stream.SendWriteSignal();
        void* destination = stream.GetWritePointer(bytes, 4);
        if (destination != nullptr && bytes != 0)
            std::memcpy(destination, data, bytes);
        stream.SendWriteSignal();
        return;
    }
    stream.WriteStreamingData(data, bytes, 4, kBufferDataChunkBytes);
}

template <typename Call> void GfxDeviceClient::CallReal(Call&& call)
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

void GfxDeviceClient::SetGlobalStencilBits(int bits)
{
    m_GlobalStencilBits = bits;
    m_CurrentContext->globalStencilBits = bits;
}

const Matrix4x4f& GfxDeviceClient::GetWorldViewMatrix()
{
    if ((m_MatrixChanges & 3) != 0)
    {
        MulMatrix4x4(m_BuiltinParamValues.GetMatrixParam(kShaderMatView), m_WorldMatrix,
                     m_WorldViewMatrix);
        m_MatrixChanges &= ~3u;
    }
    return m_WorldViewMatrix;
}

const Matrix4x4f& GfxDeviceClient::GetDeviceProjectionMatrix() const
{
    return m_BuiltinParamValues.GetMatrixParam(kShaderMatProj);
}

bool GfxDeviceClient::IsShaderStageActive(ShaderType stage) const
{
    const int index = static_cast<int>(stage);
    return index >= 0 && index < kShaderTypeCount && m_CurrentContext->stageActive[index];
}

void GfxDeviceClient::DestroyGpuProgram(GpuProgram* program)
{
    if (m_RealDevice != nullptr)
        m_RealDevice->DestroyGpuProgram(program);
}

RenderSurfaceBase* GfxDeviceClient::GetActiveRenderColorSurface(int index)
{
    return index >= 0 && index < kMaxColorRenderTargets ? m_ActiveColorSurfaces[index] : nullptr;
}

int GfxDeviceClient::GetCurrentTargetWidth()
{
    const ThreadedRenderSurface* surface = m_ActiveColorSurfaces[0];
    if (surface == nullptr)
        return 0;
    if (surface->width != 0)
        return surface->width;
    const RenderSurfaceBase* real = surface->GetRealSurface();
    return real != nullptr ? real->width : 0;
}

int GfxDeviceClient::GetCurrentTargetHeight()
{
    const ThreadedRenderSurface* surface = m_ActiveColorSurfaces[0];
    if (surface == nullptr)
        return 0;
    if (surface->height != 0)
        return surface->height;
    const RenderSurfaceBase* real = surface->GetRealSurface();
    return real != nullptr ? real->height : 0;
}

bool GfxDeviceClient::SupportsRenderTextureSize(int width, int height, int colorFormat,
                                                int depthFormat) const
{
    return m_RealDevice != nullptr &&
           m_RealDevice->SupportsRenderTextureSize(width, height, colorFormat, depthFormat);
}

bool GfxDeviceClient::HasActiveRandomWriteTarget()
{
    return GetDeviceCaps().hasComputeShaders && m_RandomWriteTarget;
}

void GfxDeviceClient::BeginFrame()
{
    m_InsideFrame = true;
    if (m_Serialize)
    {
        // At most one frame in flight: wait until the first present written
        // since the last wait has run.
        if (m_PresentPending)
        {
            m_Worker->WaitForPresent();
            m_PresentPending = false;
        }
        WriteCommandId(kGfxCmd_BeginFrame);
    }
    else if (m_RealDevice != nullptr)
    {
        m_RealDevice->BeginFrame();
    }
    if (m_RealDevice != nullptr)
        m_SurfaceCacheKey = m_RealDevice->GetSurfaceCacheKey();
}

void GfxDeviceClient::EndFrame()
{
    if (!m_InsideFrame)
        return;
    m_InsideFrame = false;
    CallReal([](GfxThreadableDevice& real) { real.EndFrame(); });
}

void GfxDeviceClient::PresentFrame(const void* presentRegion)
{
    static_cast<ThreadedRenderSurface*>(m_BackBufferColor)->contentsState = kSurfaceContentsNone;
    static_cast<ThreadedRenderSurface*>(m_BackBufferDepth)->contentsState = kSurfaceContentsNone;
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->PresentFrame(presentRegion);
        return;
    }
    const bool wasPending = m_PresentPending;
    m_PresentPending = true;
    ++m_PresentCount;
    WriteCommandId(kGfxCmd_PresentFrame);
    PresentFrameRecord record{};
    record.signal = wasPending ? 0 : 1;
    record.hasRegion = presentRegion != nullptr ? 1 : 0;
    record.presentCount = m_PresentCount;
    m_CurrentStream->WriteValue(record);
    if (presentRegion != nullptr)
    {
        void* region = m_CurrentStream->GetWritePointer(kPresentRegionBytes, 4);
        if (region != nullptr)
            std::memcpy(region, presentRegion, kPresentRegionBytes);
    }
    Submit();
}

std::uint32_t GfxDeviceClient::InsertCPUFence()
{
    if (!m_Threaded)
        return 0;
    WriteCommandId(kGfxCmd_InsertCPUFence);
    Submit();
    return ++m_InsertedFences;
}

std::uint32_t GfxDeviceClient::GetNextCPUFence()
{
    return m_Threaded ? m_InsertedFences + 1 : 0;
}

void GfxDeviceClient::WaitOnCPUFence(std::uint32_t fence)
{
    if (!m_Threaded)
        return;
    if (static_cast<std::int32_t>(fence - m_InsertedFences) > 0)
    {
        ReportLogMessage("CPU fence is invalid or very old!", 0, __FILE__, __LINE__, kLogModeError,
                         0);
        return;
    }
    m_Worker->WaitOnCPUFence(fence);
}

void GfxDeviceClient::AcquireThreadOwnership()
{
    if (!m_Threaded || m_Worker == nullptr || m_RealDevice == nullptr)
        return;
    if (m_OwnershipCount++ != 0)
        return;
    WriteCommandId(kGfxCmd_AcquireThreadOwnership);
    Submit();
    m_Worker->WaitForSignal();
    m_RealDevice->AcquireThreadOwnership();
    SetRenderThreadToCurrent();
    m_Serialize = false;
}

void GfxDeviceClient::ReleaseThreadOwnership()
{
    if (!m_Threaded || m_Worker == nullptr || m_RealDevice == nullptr || m_OwnershipCount == 0)
        return;
    if (--m_OwnershipCount != 0)
        return;
    m_RealDevice->ReleaseThreadOwnership();
    m_Serialize = true;
    WriteCommandId(kGfxCmd_ReleaseThreadOwnership);
    Submit();
    m_Worker->WaitForSignal();
}

void GfxDeviceClient::SynchronizeStats()
{
    if (m_Threaded)
    {
        if (m_Worker != nullptr)
            m_Worker->GetLastFrameStats(m_Stats);
        WriteCommandId(kGfxCmd_SynchronizeStats);
        return;
    }
    if (m_RealDevice != nullptr)
        m_Stats.CopyCounters(m_RealDevice->GetFrameStats());
}

void GfxDeviceClient::Clear(int clearFlags, const ColorRGBAf& color, float depth, int stencil)
{
    CallReal([&](GfxThreadableDevice& real) { real.Clear(clearFlags, color, depth, stencil); });
}

namespace
{
template <typename Map, typename Key> auto& FindOrAddState(Map& states, const Key& key, bool& added)
{
    auto found = states.find(key);
    added = found == states.end();
    if (added)
        found = states.emplace(key, typename Map::mapped_type{key, nullptr}).first;
    return found->second;
}
} // namespace

const DeviceBlendState* GfxDeviceClient::CreateBlendState(const GfxBlendState& state)
{
    bool added = false;
    ThreadedBlendState& entry = FindOrAddState(m_BlendStates, state, added);
    if (added)
        CallReal([&](GfxThreadableDevice& real)
                 { entry.realState = real.CreateBlendState(entry.source); });
    return reinterpret_cast<const DeviceBlendState*>(&entry);
}

const DeviceDepthState* GfxDeviceClient::CreateDepthState(GfxDepthState state)
{
    bool added = false;
    ThreadedDepthState& entry = FindOrAddState(m_DepthStates, state, added);
    if (added)
        CallReal([&](GfxThreadableDevice& real)
                 { entry.realState = real.CreateDepthState(entry.source); });
    return reinterpret_cast<const DeviceDepthState*>(&entry);
}

const DeviceStencilState* GfxDeviceClient::CreateStencilState(const GfxStencilState& state)
{
    bool added = false;
    ThreadedStencilState& entry = FindOrAddState(m_StencilStates, state, added);
    if (added)
        CallReal([&](GfxThreadableDevice& real)
                 { entry.realState = real.CreateStencilState(entry.source); });
    return reinterpret_cast<const DeviceStencilState*>(&entry);
}

const DeviceRasterState* GfxDeviceClient::CreateRasterState(const GfxRasterState& state)
{
    bool added = false;
    ThreadedRasterState& entry = FindOrAddState(m_RasterStates, state, added);
    if (added)
        CallReal([&](GfxThreadableDevice& real)
                 { entry.realState = real.CreateRasterState(entry.source); });
    return reinterpret_cast<const DeviceRasterState*>(&entry);
}

void GfxDeviceClient::SetBlendState(const DeviceBlendState* state)
{
    const auto* entry = reinterpret_cast<const ThreadedBlendState*>(state);
    CallReal([&](GfxThreadableDevice& real)
             { real.SetBlendState(entry != nullptr ? entry->realState : nullptr); });
}

void GfxDeviceClient::SetRasterState(const DeviceRasterState* state)
{
    const auto* entry = reinterpret_cast<const ThreadedRasterState*>(state);
    CallReal([&](GfxThreadableDevice& real)
             { real.SetRasterState(entry != nullptr ? entry->realState : nullptr); });
}

void GfxDeviceClient::SetDepthState(const DeviceDepthState* state)
{
    const auto* entry = reinterpret_cast<const ThreadedDepthState*>(state);
    CallReal([&](GfxThreadableDevice& real)
             { real.SetDepthState(entry != nullptr ? entry->realState : nullptr); });
}

void GfxDeviceClient::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    const auto* entry = reinterpret_cast<const ThreadedStencilState*>(state);
    CallReal([&](GfxThreadableDevice& real)
             { real.SetStencilState(entry != nullptr ? entry->realState : nullptr, stencilRef); });
}

void GfxDeviceClient::SetSRGBWrite(bool enable)
{
    m_SRGBWrite = enable;
    CallReal([&](GfxThreadableDevice& real) { real.SetSRGBWrite(enable); });
}

void GfxDeviceClient::SetUserBackfaceMode(bool enable)
{
    m_UserBackfaceMode = enable;
    CallReal([&](GfxThreadableDevice& real) { real.SetUserBackfaceMode(enable); });
}

void GfxDeviceClient::SetForceCullMode(int cullMode)
{
    m_ForceCullMode = cullMode;
    CallReal([&](GfxThreadableDevice& real) { real.SetForceCullMode(cullMode); });
}

void GfxDeviceClient::SetWireframe(bool wire)
{
    m_Wireframe = wire;
    CallReal([&](GfxThreadableDevice& real) { real.SetWireframe(wire); });
}

void GfxDeviceClient::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_WorldMatrix = matrix;
    m_MatrixChanges |= 1;
    CallReal([&](GfxThreadableDevice& real) { real.SetWorldMatrix(matrix); });
}

void GfxDeviceClient::SetViewMatrix(const Matrix4x4f& matrix)
{
    // Setting the view resets the world matrix, as the real devices do.
    m_BuiltinParamValues.SetMatrixParam(kShaderMatView, matrix);
    m_WorldMatrix.SetIdentity();
    m_MatrixChanges |= 3;
    CallReal([&](GfxThreadableDevice& real) { real.SetViewMatrix(matrix); });
}

void GfxDeviceClient::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_ProjectionMatrix = matrix;
    m_MatrixChanges |= 4;
    CallReal(
        [&](GfxThreadableDevice& real)
        {
            real.SetProjectionMatrix(matrix);
            m_BuiltinParamValues.SetMatrixParam(kShaderMatProj, real.GetDeviceProjectionMatrix());
        });
}

void GfxDeviceClient::SetInvertFrontFace(bool invert)
{
    CallReal([&](GfxThreadableDevice& real) { real.SetInvertFrontFace(invert); });
}

void GfxDeviceClient::SetViewport(const GfxRectInt& rect)
{
    m_Viewport = rect;
    CallReal([&](GfxThreadableDevice& real) { real.SetViewport(rect); });
}

void GfxDeviceClient::SetScissorRect(const GfxRectInt& rect)
{
    m_ScissorRect = rect;
    m_ScissorState = 1;
    CallReal([&](GfxThreadableDevice& real) { real.SetScissorRect(rect); });
}

void GfxDeviceClient::DisableScissor()
{
    m_ScissorState = 0;
    CallReal([](GfxThreadableDevice& real) { real.DisableScissor(); });
}

void GfxDeviceClient::ApplyShaderPropertyBlock(const ShaderPropertyBlock& block)
{
    CallReal([&](GfxThreadableDevice& real) { real.ApplyShaderPropertyBlock(block); });
}

void GfxDeviceClient::SetShadersMainThread(
    GpuProgram* const programs[kShaderTypeCount],
    const GpuProgramParameters* const params[kShaderTypeCount],
    const Glintform::PropertySheet* const sheets[kShaderTypeCount])
{
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
        m_CurrentContext->stageActive[stage] = programs[stage] != nullptr;
    m_CurrentContext->shadersSet = true;
    CallReal([&](GfxThreadableDevice& real)
             { real.SetShadersThreadable(programs, params, sheets); });
}

VertexDeclaration* GfxDeviceClient::GetVertexDeclaration(const VertexChannelLayout& layout)
{
    auto* declaration =
        static_cast<ThreadedVertexDeclaration*>(m_DeclarationCache.GetVertexDeclaration(layout));
    if (declaration != nullptr && !declaration->created)
    {
        declaration->created = true;
        CallReal([&](GfxThreadableDevice& real)
                 { declaration->realDeclaration = real.GetVertexDeclaration(layout); });
    }
    return declaration;
}

void GfxDeviceClient::SetRenderTargets(const RenderTargetSetup& setup)
{
    const int count = std::clamp(setup.colorCount, 0, static_cast<int>(kMaxColorRenderTargets));
    RenderTargetSetup realSetup = setup;
    for (int i = 0; i < kMaxColorRenderTargets; ++i)
    {
        auto* surface = i < count ? static_cast<ThreadedRenderSurface*>(setup.color[i]) : nullptr;
        m_ActiveColorSurfaces[i] = surface;
        RenderSurfaceBase* real = RealSurfaceOf(surface);
        realSetup.color[i] =
            real != nullptr || i >= count ? real : RealSurfaceOf(m_BackBufferColor);
    }
    m_ActiveDepthSurface = static_cast<ThreadedRenderSurface*>(setup.depth);
    RenderSurfaceBase* realDepth = RealSurfaceOf(setup.depth);
    realSetup.depth = realDepth != nullptr ? realDepth : RealSurfaceOf(m_BackBufferDepth);
    m_ActiveColorCount = count;
    SetActiveRenderTargetLevelAndFace(setup.mipLevel, setup.cubemapFace);
    CallReal([&](GfxThreadableDevice& real) { real.SetRenderTargets(realSetup); });
}

RenderSurfaceBase* GfxDeviceClient::AllocRenderSurface(bool color)
{
    auto* surface = new ThreadedRenderSurface();
    surface->isColor = color ? 1 : 0;
    CallReal([&](GfxThreadableDevice& real)
             { surface->SetRealSurface(real.AllocRenderSurface(color)); });
    return surface;
}

void GfxDeviceClient::CopyRenderSurface(RenderSurfaceBase* destination,
                                        const RenderSurfaceBase* source)
{
    auto* to = static_cast<ThreadedRenderSurface*>(destination);
    const auto* from = static_cast<const ThreadedRenderSurface*>(source);
    static_cast<RenderSurfaceBase&>(*to) = static_cast<const RenderSurfaceBase&>(*from);
    RenderSurfaceBase* realTo = to->GetRealSurface();
    RenderSurfaceBase* realFrom = from->GetRealSurface();
    if (realTo != nullptr && realFrom != nullptr)
        CallReal([&](GfxThreadableDevice& real) { real.CopyRenderSurface(realTo, realFrom); });
}

void GfxDeviceClient::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    auto* client = static_cast<ThreadedRenderSurface*>(surface);
    if (client == nullptr)
        return;
    RenderSurfaceBase* real = client->GetRealSurface();
    if (real != nullptr)
        CallReal([&](GfxThreadableDevice& device) { device.DeallocRenderSurface(real); });
    delete client;
}

bool GfxDeviceClient::IsPresentImmediate() const
{
    return m_RealDevice == nullptr || m_RealDevice->IsPresentImmediate();
}

bool GfxDeviceClient::IsValidState()
{
    bool valid = true;
    CallReal([&](GfxThreadableDevice& real) { valid = real.IsValidState(); });
    return valid;
}

void GfxDeviceClient::FinishRendering()
{
    CallReal([](GfxThreadableDevice& real) { real.FinishRendering(); });
}

bool GfxDeviceClient::CaptureScreenshot(int x, int y, int width, int height, std::uint8_t* rgba32)
{
    bool captured = false;
    CallReal([&](GfxThreadableDevice& real)
             { captured = real.CaptureScreenshot(x, y, width, height, rgba32); });
    return captured;
}

void GfxDeviceClient::BeforeDrawCall()
{
    CallReal([](GfxThreadableDevice& real) { real.BeforeDrawCall(); });
}

void GfxDeviceClient::ReleaseDeviceResources()
{
    CallReal([](GfxThreadableDevice& real) { real.ReleaseDeviceResources(); });
}
