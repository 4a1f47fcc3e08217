/*
 * Presents a graphics device to the calling thread and either calls the real device directly or
 * writes each call as a command into a stream that the worker reads. m_Serialize chooses the path
 * in most methods; it starts equal to m_Threaded and goes off while this thread owns the device.
 * Objects handed out are proxies whose real counterpart is stored by whichever side creates it, so
 * callers get a pointer at once. What follows a command id, in order and size, is a contract with
 * the reader. Calls that need an answer submit and wait for the worker's signal.
 */
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Core/GpuProgram.h"
#include "Runtime/GfxDevice/Core/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Core/SkinningJobs.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/GpuProgramValues.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderPropertyBlock.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/ThreadedCommands.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <type_traits>
#include <vector>

namespace
{
void RegisterClientCreator(void*)
{
    RegisterClientGfxDeviceCreator(CreateClientGfxDevice);
}

StartupShutdownRegistrar s_ClientCreatorRegistrar(RegisterClientCreator, nullptr);

// Width and height are not set here. GetCurrentTargetWidth and GetCurrentTargetHeight take a proxy
// size of 0 as a request to ask the real surface, and CheckSurfaceDimensions skips surfaces marked
// as back buffer.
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
} // namespace

// Builds either a bare real device or a client around one. The threading mode becomes 1 for a
// threaded client and 2 for one that calls directly, and goes back to 0 if the real device cannot
// be started, in which case the result is null.
GfxDevice* CreateClientGfxDevice(GfxDeviceRenderer renderer, std::uint32_t flags)
{
    if ((flags & kGfxCreateRealDevice) != 0)
        return CreateRealGfxDevice(renderer);
    const bool threaded = (flags & kGfxCreateThreaded) != 0;
    ConsolePrint("GfxDevice: creating device client; threaded=%i\n", threaded ? 1 : 0);
    SetGfxThreadingMode(threaded ? 1 : 2);
    auto* client = new GfxDeviceClient(threaded, (flags & kGfxCreateClientOnly) != 0);
    // The constructor made no worker for this flag, so this has to return before GetWorker() is
    // used. With a null real device the direct path of the methods below does nothing or returns a
    // neutral value.
    if ((flags & kGfxCreateClientOnly) != 0)
    {
        client->SetRealDevice(nullptr);
        return client;
    }
    // Masking both bits and comparing with the threaded bit alone tests two things at once:
    // threaded is set and no-worker-thread is clear.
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
    // Has to come before AcquireThreadOwnership, which returns without doing anything while the
    // client has no real device.
    client->SetRealDevice(real);
    // The creating thread tells the real device it is not the render thread,
    // then hands it back.
    client->AcquireThreadOwnership();
    real->SetRenderThreadActive(false);
    client->ReleaseThreadOwnership();
    return client;
}

// Takes the client from the graphics memory label with the alignment the class asks for. operator
// delete must name the same label, so change the two together.
void* GfxDeviceClient::operator new(std::size_t size)
{
    return MemoryAllocate(size, kMemGfxDevice, alignof(GfxDeviceClient), "", __LINE__);
}

void GfxDeviceClient::operator delete(void* block)
{
    MemoryFreeNoThrow(block, kMemGfxDevice);
}

// Prepares both contexts, the mirrored matrices, the worker and the back-buffer proxies; the real
// device is attached later by SetRealDevice. m_Serialize starts equal to threaded, so an
// unthreaded client calls the real device directly from the start.
GfxDeviceClient::GfxDeviceClient(bool threaded, bool noWorker, std::uint32_t ringBytes)
    : m_Threaded(threaded), m_Serialize(threaded)
{
    SetActiveRenderTargetLevelAndFace(GetActiveRenderTargetMipLevel(), -1);
    // The ring buffer of context 0 exists only for a threaded client, where a reader drains it.
    // Context 1 gets a growable stream in either case, which needs no reader to make room.
    if (threaded)
        m_Contexts[0].stream->Create(CommandStreamBuffer::kModeThreaded, ringBytes);
    m_Contexts[1].stream->Create(CommandStreamBuffer::kModeGrowable, 0);
    m_CurrentStream = m_Contexts[0].stream.get();
    m_CurrentContext = &m_Contexts[0];

    // The cached world-view matrix has to agree with the world and view matrices from the start;
    // as all three are the identity, their product is already right.
    m_WorldMatrix.SetIdentity();
    m_ProjectionMatrix.SetIdentity();
    m_WorldViewMatrix.SetIdentity();
    for (int matrix : {kShaderMatView, kShaderMatProj, kShaderMatViewProj})
        m_BuiltinParamValues.GetWritableMatrixParam(matrix).SetIdentity();

    // The worker is given the current stream, so the stream must have been created and selected
    // above.
    if (!noWorker)
        m_Worker.reset(CreateGfxDeviceWorker(4, m_CurrentStream));
    // Made with no real surface yet: SetRealDevice fills those in, and the proxies keep their
    // addresses for the client's whole life.
    m_BackBufferColor = MakeBackBufferSurface(true, nullptr);
    m_BackBufferDepth = MakeBackBufferSurface(false, nullptr);
}

GfxDeviceClient::~GfxDeviceClient()
{
    // Quit is sent and awaited before anything is freed, because commands still in the stream may
    // name the surfaces and declarations deleted below. Without a running thread there is nobody
    // to answer, so the wait is skipped.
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

// Attaches the real device and copies its renderer, integer hint and surface cache key, so these
// can be read here without a round trip to the worker. The back-buffer proxies are pointed at the
// device's own surfaces.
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

// Every command starts with its id, followed by exactly the data its reader expects. The id goes
// to the current stream, which may be a list being recorded; commands that must reach the worker
// at once write to GetMainStream() or switch streams first.
void GfxDeviceClient::WriteCommandId(std::uint32_t id)
{
    m_CurrentStream->WriteValue(id);
}

// Sends the payload of an upload in one of three ways: as a bare pointer, inline in the stream, or
// in chunks of kBufferDataChunkBytes. The reader has to pick the same way from the command's flags
// and size, so the conditions here are part of the stream format.
void GfxDeviceClient::WriteBufferData(const void* data, int size, bool byPointer)
{
    CommandStreamBuffer& stream = *m_CurrentStream;
    if (byPointer)
    {
        // Only the address travels, so the caller must keep the data alive and unchanged until the
        // worker has run the command.
        stream.WriteValue(data);
        stream.SendWriteSignal();
        return;
    }
    const std::uint32_t bytes = static_cast<std::uint32_t>(size);
    // While recording, the bytes go inline whatever their size, so that the list holds its own
    // copy of the data.
    if (bytes <= stream.GetStreamingThreshold() || m_RecordingDepth > 0)
    {
        // Publishes the command header already written, before a possibly large block is reserved
        // and filled.
        stream.SendWriteSignal();
        void* destination = stream.GetWritePointer(bytes, 4);
        if (destination != nullptr && bytes != 0)
        {
            // Announced bytes are always written: zeros when there is no data.
            if (data != nullptr)
                std::memcpy(destination, data, bytes);
            else
                std::memset(destination, 0, bytes);
        }
        stream.SendWriteSignal();
        return;
    }
    // The reader takes the announced number of bytes in any case, so missing data is sent as
    // zeros, as on the inline path.
    if (data == nullptr)
    {
        const std::vector<std::uint8_t> zeros(bytes, 0);
        stream.WriteStreamingData(zeros.data(), bytes, 4, kBufferDataChunkBytes);
        return;
    }
    stream.WriteStreamingData(data, bytes, 4, kBufferDataChunkBytes);
}

void GfxDeviceClient::SetGlobalStencilBits(int bits)
{
    m_GlobalStencilBits = bits;
    m_CurrentContext->globalStencilBits = bits;
}

// Recomputes the product only when it is stale. In m_MatrixChanges bit 1 stands for the world
// matrix, bit 2 for the view and bit 4 for the projection; SetWorldMatrix sets 1, SetViewMatrix 3.
const Matrix4x4f& GfxDeviceClient::GetWorldViewMatrix()
{
    if ((m_MatrixChanges & 3) != 0)
    {
        MulMatrix4x4(m_BuiltinParamValues.GetMatrixParam(kShaderMatView), m_WorldMatrix,
                     m_WorldViewMatrix);
        // Clears the world and view bits and leaves the projection bit: after InvalidateState the
        // value 7 becomes 4.
        m_MatrixChanges &= ~3u;
    }
    return m_WorldViewMatrix;
}

// This is the projection as adapted to the device by SetProjectionMatrix; m_ProjectionMatrix holds
// the one the caller passed.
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
    // On the calling thread. From the main thread while serialising, only
    // once the worker has run the draws that may still use the program, and
    // with the context lent here; the worker itself (a sub-program deleted by
    // its command) owns the device already.
    if (m_RealDevice == nullptr)
        return;
    if (GfxDeviceWorker::IsWorkerThread())
    {
        m_RealDevice->DestroyGpuProgram(program);
        return;
    }
    CallReal([&](GfxThreadableDevice& real) { real.DestroyGpuProgram(program); });
}

RenderSurfaceBase* GfxDeviceClient::GetActiveRenderColorSurface(int index)
{
    return index >= 0 && index < kMaxColorRenderTargets ? m_ActiveColorSurfaces[index] : nullptr;
}

// Looks at colour slot 0 alone and gives 0 when it is empty. A proxy width of 0 means that the
// size is known just to the real surface, as with back buffers.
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

// Asks the real device on the calling thread, with no command and no wait, so it can be called
// while the worker is drawing. Without a device no size is supported.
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

// Starts a frame and, on the stream path, holds the caller back until an earlier present has run,
// which keeps this thread from running far ahead of the worker.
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
            // Clearing the flag makes the next PresentFrame ask for a signal again, which pairs
            // one wait with one signal.
            m_PresentPending = false;
        }
        WriteCommandId(kGfxCmd_BeginFrame);
    }
    else if (m_RealDevice != nullptr)
    {
        m_RealDevice->BeginFrame();
    }
    // Read directly from the real device on both paths, so the key is refreshed once per frame.
    if (m_RealDevice != nullptr)
        m_SurfaceCacheKey = m_RealDevice->GetSurfaceCacheKey();
}

void GfxDeviceClient::EndFrame()
{
    // An EndFrame without a matching BeginFrame is dropped, so the worker does not see an unpaired
    // end.
    if (!m_InsideFrame)
        return;
    m_InsideFrame = false;
    if (m_Serialize)
        WriteCommandId(kGfxCmd_EndFrame);
    else if (m_RealDevice != nullptr)
        m_RealDevice->EndFrame();
}

void GfxDeviceClient::PresentFrame(const void* presentRegion)
{
    // After a present the back buffers count as having no contents, so MarkUnboundSurfaces will
    // not later treat them as holding something worth keeping.
    static_cast<ThreadedRenderSurface*>(m_BackBufferColor)->contentsState = kSurfaceContentsNone;
    static_cast<ThreadedRenderSurface*>(m_BackBufferDepth)->contentsState = kSurfaceContentsNone;
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->PresentFrame(presentRegion);
        return;
    }
    // Only the first present since the last wait asks for a signal. With two presents between two
    // BeginFrame calls the first record carries signal 1 and the second 0, so the single
    // WaitForPresent meets a single signal. A signal for each would leave one over and let a later
    // wait pass too early.
    const bool wasPending = m_PresentPending;
    m_PresentPending = true;
    ++m_PresentCount;
    WriteCommandId(kGfxCmd_PresentFrame);
    PresentFrameRecord record{};
    record.signal = wasPending ? 0 : 1;
    // Tells the reader whether kPresentRegionBytes of region data follow. The region is copied, so
    // the caller's pointer may go away after the call.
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

// Puts a fence into the stream and returns its number. The command carries no number, so a fence
// is known by its place in the order of insertion, and the worker's count has to advance in the
// same order. Unthreaded clients return 0, and waiting on a fence does nothing there.
std::uint32_t GfxDeviceClient::InsertCPUFence()
{
    if (!m_Threaded)
        return 0;
    WriteCommandId(kGfxCmd_InsertCPUFence);
    Submit();
    return ++m_InsertedFences;
}

// The number the next InsertCPUFence will return. It can be noted before the commands it is to
// cover are written, but can be waited on only after that insertion.
std::uint32_t GfxDeviceClient::GetNextCPUFence()
{
    return m_Threaded ? m_InsertedFences + 1 : 0;
}

void GfxDeviceClient::WaitOnCPUFence(std::uint32_t fence)
{
    if (!m_Threaded)
        return;
    // The signed difference keeps the order right across the 32-bit wrap. With 5 fences inserted,
    // fence 6 gives 1 and is refused, as the wait could not end. With the counter wrapped to 2,
    // fence 0xFFFFFFFF gives -3 and counts as already inserted.
    if (static_cast<std::int32_t>(fence - m_InsertedFences) > 0)
    {
        ReportLogMessage("CPU fence is invalid or very old!", 0, __FILE__, __LINE__, kLogModeError,
                         0);
        return;
    }
    m_Worker->WaitOnCPUFence(fence);
}

// Moves the real device from the worker to this thread. Calls nest through m_OwnershipCount and
// only the outermost one performs the hand-over. Each call must be matched by
// ReleaseThreadOwnership; until then the worker cannot use the device.
void GfxDeviceClient::AcquireThreadOwnership()
{
    if (!m_Threaded || m_Worker == nullptr || m_RealDevice == nullptr)
        return;
    if (m_OwnershipCount++ != 0)
        return;
    // The worker reads the main stream, also while a list is recorded.
    CommandStreamBuffer& main = GetMainStream();
    main.WriteValue(static_cast<std::uint32_t>(kGfxCmd_AcquireThreadOwnership));
    main.SendWriteSignal();
    // The worker takes commands in order, so its signal also means that everything written to the
    // main stream before this has run. Taking the device earlier would have two threads hold it at
    // once.
    m_Worker->WaitForSignal();
    m_RealDevice->AcquireThreadOwnership();
    SetRenderThreadToCurrent();
    // From here on the methods of this class call the real device directly, so this must not be
    // set before the device is owned.
    m_Serialize = false;
}

// Hands the device back in the reverse order of AcquireThreadOwnership. A release without a
// matching acquire is ignored, and inner releases of a nested acquire just lower the count.
void GfxDeviceClient::ReleaseThreadOwnership()
{
    if (!m_Threaded || m_Worker == nullptr || m_RealDevice == nullptr || m_OwnershipCount == 0)
        return;
    if (--m_OwnershipCount != 0)
        return;
    // This thread has to let go before the worker is told to take the device over. The final wait
    // makes sure that the worker holds it again when the call returns.
    m_RealDevice->ReleaseThreadOwnership();
    m_Serialize = true;
    CommandStreamBuffer& main = GetMainStream();
    main.WriteValue(static_cast<std::uint32_t>(kGfxCmd_ReleaseThreadOwnership));
    main.SendWriteSignal();
    m_Worker->WaitForSignal();
}

// A threaded client takes the numbers the worker last published and then asks for new ones, so its
// statistics lag behind the commands written so far. An unthreaded client copies the current
// numbers at once.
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
        m_Stats.CopyRenderThreadPart(m_RealDevice->GetFrameStats());
}

// Resets the mirrored matrices together with the real device's state. If only one side were reset,
// matrices read here would differ from those used for drawing.
void GfxDeviceClient::InvalidateState()
{
    GfxDevice::InvalidateState();
    m_WorldMatrix.SetIdentity();
    m_WorldViewMatrix.SetIdentity();
    m_ProjectionMatrix.SetIdentity();
    for (int matrix : {kShaderMatView, kShaderMatProj, kShaderMatViewProj})
        m_BuiltinParamValues.GetWritableMatrixParam(matrix).SetIdentity();
    // Marks world, view and projection as changed, 1 + 2 + 4.
    m_MatrixChanges = 7;
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->InvalidateState();
        return;
    }
    WriteCommandId(kGfxCmd_InvalidateState);
}

void GfxDeviceClient::SetIntegerHint(int hint)
{
    m_IntegerHint = hint;
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetIntegerHint(hint);
        return;
    }
    WriteCommand(kGfxCmd_SetIntegerHint, std::int32_t(hint));
}

// Records on this thread that the bound targets now hold cleared contents, then clears directly or
// by command. Bit 1 of clearFlags concerns the colour targets; either of bits 2 and 4 marks the
// depth surface.
void GfxDeviceClient::Clear(int clearFlags, const ColorRGBAf& color, float depth, int stencil)
{
    // The state is kept at call time, not when the worker clears, so that later calls on this
    // thread, such as SetRenderTargets, see it in calling order.
    if (m_TrackSurfaces)
    {
        if ((clearFlags & 1) != 0)
            for (int i = 0; i < m_ActiveColorCount; ++i)
                if (m_ActiveColorSurfaces[i] != nullptr)
                    m_ActiveColorSurfaces[i]->contentsState = kSurfaceContentsCleared;
        if ((clearFlags & 6) != 0 && m_ActiveDepthSurface != nullptr)
            m_ActiveDepthSurface->contentsState = kSurfaceContentsCleared;
    }
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->Clear(clearFlags, color, depth, stencil);
        return;
    }
    WriteCommand(kGfxCmd_Clear, ClearRecord{clearFlags, color, depth, stencil});
    Submit();
}

void GfxDeviceClient::SetInvertProjectionMatrix(bool invert)
{
    // An unchanged value sends nothing. SetProjectionMatrix reads the flag when it adapts the
    // mirrored projection, so set the flag before the projection it is meant for.
    if (invert == m_InvertProjectionMatrix)
        return;
    GfxDevice::SetInvertProjectionMatrix(invert);
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetInvertProjectionMatrix(invert);
        return;
    }
    WriteCommand(kGfxCmd_SetInvertProjectionMatrix, std::int32_t(invert ? 1 : 0));
}

void GfxDeviceClient::BlendBarrier()
{
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->BlendBarrier();
        return;
    }
    WriteCommandId(kGfxCmd_BlendBarrier);
}

namespace
{
// The map's entry for the descriptor; added is set for a new one.
template <typename Map, typename Key> auto& FindOrAddState(Map& states, const Key& key, bool& added)
{
    // Entries are held through unique_ptr, so their addresses stay the same when the map grows.
    // That matters because the address is handed to callers as the state handle and is also
    // written into the stream.
    auto found = states.find(key);
    added = found == states.end();
    if (added)
    {
        auto entry = std::make_unique<typename Map::mapped_type::element_type>();
        entry->source = key;
        found = states.emplace(key, std::move(entry)).first;
    }
    return *found->second;
}
} // namespace

// Creates a state object at most once per descriptor and returns the address of its entry, cast to
// the opaque device type. On the direct path realState is filled in here; on the stream path the
// entry's address is sent and the worker has to store it. The caller must treat the handle as
// opaque: it points to a Threaded...State entry, not to an object of the real device.
#define ORVIX_CLIENT_CREATE_STATE(Kind, Arg)                                                       \
    bool added = false;                                                                            \
    Threaded##Kind##State& entry = FindOrAddState(m_##Kind##States, Arg, added);                   \
    if (added)                                                                                     \
    {                                                                                              \
        if (!m_Serialize)                                                                          \
        {                                                                                          \
            if (m_RealDevice != nullptr)                                                           \
                entry.realState = m_RealDevice->Create##Kind##State(Arg);                          \
        }                                                                                          \
        else                                                                                       \
        {                                                                                          \
            WriteCommand(kGfxCmd_Create##Kind##State, &entry);                                     \
            Submit();                                                                              \
        }                                                                                          \
    }                                                                                              \
    return reinterpret_cast<const Device##Kind##State*>(&entry)

const DeviceBlendState* GfxDeviceClient::CreateBlendState(const GfxBlendState& state)
{
    ORVIX_CLIENT_CREATE_STATE(Blend, state);
}

const DeviceDepthState* GfxDeviceClient::CreateDepthState(GfxDepthState state)
{
    ORVIX_CLIENT_CREATE_STATE(Depth, state);
}

const DeviceStencilState* GfxDeviceClient::CreateStencilState(const GfxStencilState& state)
{
    ORVIX_CLIENT_CREATE_STATE(Stencil, state);
}

const DeviceRasterState* GfxDeviceClient::CreateRasterState(const GfxRasterState& state)
{
    ORVIX_CLIENT_CREATE_STATE(Raster, state);
}
#undef ORVIX_CLIENT_CREATE_STATE

// Casts the handle back to the entry made by ORVIX_CLIENT_CREATE_STATE. The direct path passes on
// realState, or null for a null handle. The stream path sends the entry itself, because realState
// may not be stored yet when this thread writes the command. The macro returns from the method on
// the direct path, so statements placed after it would run for the stream path alone.
#define ORVIX_CLIENT_SET_STATE(Kind)                                                               \
    const auto* entry = reinterpret_cast<const Threaded##Kind##State*>(state);                     \
    if (!m_Serialize)                                                                              \
    {                                                                                              \
        if (m_RealDevice != nullptr)                                                               \
            m_RealDevice->Set##Kind##State(entry != nullptr ? entry->realState : nullptr);         \
        return;                                                                                    \
    }                                                                                              \
    WriteCommand(kGfxCmd_Set##Kind##State, entry)

void GfxDeviceClient::SetBlendState(const DeviceBlendState* state)
{
    ORVIX_CLIENT_SET_STATE(Blend);
}

void GfxDeviceClient::SetRasterState(const DeviceRasterState* state)
{
    ORVIX_CLIENT_SET_STATE(Raster);
}

void GfxDeviceClient::SetDepthState(const DeviceDepthState* state)
{
    ORVIX_CLIENT_SET_STATE(Depth);
}
#undef ORVIX_CLIENT_SET_STATE

// Written out instead of using the macro because the reference value follows the entry pointer.
// The reader must take both in this order.
void GfxDeviceClient::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    const auto* entry = reinterpret_cast<const ThreadedStencilState*>(state);
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetStencilState(entry != nullptr ? entry->realState : nullptr,
                                          stencilRef);
        return;
    }
    WriteCommand(kGfxCmd_SetStencilState, entry);
    m_CurrentStream->WriteValue(std::int32_t(stencilRef));
}

// The member is updated on both paths, so this side holds the new value before the worker has run
// the command. The setters below follow the same scheme.
void GfxDeviceClient::SetSRGBWrite(bool enable)
{
    m_SRGBWrite = enable;
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetSRGBWrite(enable);
        return;
    }
    // Booleans travel as whole 32-bit words, which keeps the data after an id in 4-byte steps.
    WriteCommand(kGfxCmd_SetSRGBWrite, std::int32_t(enable ? 1 : 0));
}

void GfxDeviceClient::SetUserBackfaceMode(bool enable)
{
    m_UserBackfaceMode = enable;
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetUserBackfaceMode(enable);
        return;
    }
    WriteCommand(kGfxCmd_SetUserBackfaceMode, std::int32_t(enable ? 1 : 0));
}

void GfxDeviceClient::SetForceCullMode(int cullMode)
{
    m_ForceCullMode = cullMode;
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetForceCullMode(cullMode);
        return;
    }
    WriteCommand(kGfxCmd_SetForceCullMode, std::int32_t(cullMode));
}

void GfxDeviceClient::SetWireframe(bool wire)
{
    m_Wireframe = wire;
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetWireframe(wire);
        return;
    }
    WriteCommand(kGfxCmd_SetWireframe, std::int32_t(wire ? 1 : 0));
}

// Only marks the world-view product as stale. GetWorldViewMatrix multiplies on demand, so several
// world matrices in a row cost one multiplication at most.
void GfxDeviceClient::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_MatrixChanges |= 1;
    m_WorldMatrix = matrix;
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetWorldMatrix(matrix);
        return;
    }
    WriteCommand(kGfxCmd_SetWorldMatrix, matrix);
}

void GfxDeviceClient::SetViewMatrix(const Matrix4x4f& matrix)
{
    // Setting the view resets the world matrix, as the real devices do.
    m_MatrixChanges |= 3;
    m_BuiltinParamValues.SetMatrixParam(kShaderMatView, matrix);
    // The view-projection product is taken here from the device projection as it stands, and
    // SetProjectionMatrix does not take it again. Set the projection first when both change.
    MulMatrix4x4(m_BuiltinParamValues.GetMatrixParam(kShaderMatProj), matrix,
                 m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatViewProj));
    m_WorldMatrix.SetIdentity();
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetViewMatrix(matrix);
        return;
    }
    WriteCommand(kGfxCmd_SetViewMatrix, matrix);
}

// Keeps two versions: the matrix as given, and a copy that the real device adapts to its clip
// space and the invert flag. The real device is sent the matrix as given, since it makes its own
// adaptation; sending the adapted copy would apply it twice.
void GfxDeviceClient::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_MatrixChanges |= 4;
    m_ProjectionMatrix = matrix;
    Matrix4x4f& device = m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatProj);
    device = matrix;
    // Reads only the real device's fixed configuration.
    if (m_RealDevice != nullptr)
        m_RealDevice->CalculateDeviceProjectionMatrix(device, GetDeviceCaps().usesGLClipSpace,
                                                      m_InvertProjectionMatrix);
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetProjectionMatrix(matrix);
        return;
    }
    WriteCommand(kGfxCmd_SetProjectionMatrix, matrix);
}

void GfxDeviceClient::SetLODFade(float fade)
{
    GfxDevice::SetLODFade(fade);
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetLODFade(fade);
        return;
    }
    WriteCommand(kGfxCmd_SetLODFade, fade);
}

void GfxDeviceClient::SetInvertFrontFace(bool invert)
{
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetInvertFrontFace(invert);
        return;
    }
    WriteCommandId(kGfxCmd_SetInvertFrontFace);
    // Only the first byte of the word is the flag.
    auto* word = static_cast<std::uint8_t*>(m_CurrentStream->GetWritePointer(4, 4));
    if (word != nullptr)
        word[0] = invert ? 1 : 0;
}

void GfxDeviceClient::SetViewport(const GfxRectInt& rect)
{
    m_Viewport = rect;
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetViewport(m_Viewport);
        return;
    }
    WriteCommand(kGfxCmd_SetViewport, m_Viewport);
}

void GfxDeviceClient::SetScissorRect(const GfxRectInt& rect)
{
    m_ScissorRect = rect;
    m_ScissorState = 1;
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetScissorRect(m_ScissorRect);
        return;
    }
    WriteCommand(kGfxCmd_SetScissorRect, m_ScissorRect);
}

// Lowers the state to 0 but leaves m_ScissorRect at the last rectangle set.
void GfxDeviceClient::DisableScissor()
{
    m_ScissorState = 0;
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->DisableScissor();
        return;
    }
    WriteCommandId(kGfxCmd_DisableScissor);
}

// In the stream the stage and the count come first, then the bindings themselves. They are copied,
// so the caller may reuse its array as soon as the call returns.
void GfxDeviceClient::SetTextures(ShaderType stage, int count, const GfxTextureBinding* bindings)
{
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetTextures(stage, count, bindings);
        return;
    }
    // A null array or a negative count becomes 0, so that the announced count agrees with the
    // records that follow.
    count = bindings != nullptr && count > 0 ? count : 0;
    const std::int32_t header[2] = {stage, count};
    WriteCommand(kGfxCmd_SetTextures, header);
    void* records = m_CurrentStream->GetWritePointer(
        static_cast<std::uint32_t>(count) * sizeof(GfxTextureBinding), 4);
    if (records != nullptr && count > 0)
        std::memcpy(records, bindings, static_cast<std::size_t>(count) * sizeof(GfxTextureBinding));
}

void GfxDeviceClient::SetTextureParams(TextureID texture, int dimension, int filter, int wrap,
                                       int anisotropy, float mipBias, bool hasMips, int colorSpace)
{
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetTextureParams(texture, dimension, filter, wrap, anisotropy, mipBias,
                                           hasMips, colorSpace);
        return;
    }
    TextureParamsRecord record{};
    record = {texture, dimension, filter, wrap, anisotropy, mipBias, std::uint8_t(hasMips ? 1 : 0),
              {},      colorSpace};
    WriteCommand(kGfxCmd_SetTextureParams, record);
    Submit();
}

// Writes both counts, then the descriptors, then the values at 4 bytes each. The worker reads this
// copy, so the block may be changed or cleared right after the call without affecting draws
// already queued.
void GfxDeviceClient::ApplyShaderPropertyBlock(const ShaderPropertyBlock& block)
{
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->ApplyShaderPropertyBlock(block);
        return;
    }
    const std::int32_t counts[2] = {block.GetDescCount(), block.GetValueCount()};
    WriteCommand(kGfxCmd_ApplyShaderPropertyBlock, counts);
    const std::uint32_t descBytes =
        static_cast<std::uint32_t>(counts[0]) * sizeof(ShaderPropertyBlockDesc);
    const std::uint32_t valueBytes = static_cast<std::uint32_t>(counts[1]) * 4u;
    if (void* descs = m_CurrentStream->GetWritePointer(descBytes, 4); descs != nullptr && descBytes)
        std::memcpy(descs, block.GetDescs(), descBytes);
    if (void* values = m_CurrentStream->GetWritePointer(valueBytes, 4);
        values != nullptr && valueBytes)
        std::memcpy(values, block.GetValues(), valueBytes);
}

// Binds programs and their parameter values for all stages. The first loop collects the record and
// notes which stages are active. Then the real device is called directly, or the record goes into
// the stream followed by one value block per stage with a nonzero size. Any of the three arrays
// may be null, as may their entries.
void GfxDeviceClient::SetShadersMainThread(
    GpuProgram* const programs[kShaderTypeCount],
    const GpuProgramParameters* const params[kShaderTypeCount],
    const Glintform::PropertySheet* const sheets[kShaderTypeCount])
{
    SetShadersRecord record{};
    // Cleared first, so that a stage given no program counts as inactive even if the previous call
    // had set it.
    m_CurrentContext->stageActive = {};
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        GpuProgram* program = programs != nullptr ? programs[stage] : nullptr;
        const GpuProgramParameters* stageParams = params != nullptr ? params[stage] : nullptr;
        if (program == nullptr && stageParams == nullptr)
            continue;
        if (stageParams != nullptr)
        {
            // The parameters are made ready on this thread before their value size is read,
            // because that size decides how many bytes are reserved in the stream. The const_cast
            // is needed as MakeReady changes the object.
            auto& ready = const_cast<GpuProgramParameters&>(*stageParams);
            if (ready.GetStatus() != GpuProgramParameters::kStatusReady)
                ready.MakeReady();
            record.valueSizes[stage] = ready.GetValueSize();
        }
        record.programs[stage] = program;
        record.params[stage] = stageParams;
        if (program == nullptr)
            continue;
        // A GLSL program holds the vertex and the fragment stage.
        if (program->GetImplType() == kShaderImplGLSL)
            m_CurrentContext->stageActive[kShaderVertex] =
                m_CurrentContext->stageActive[kShaderFragment] = true;
        else
            m_CurrentContext->stageActive[stage] = true;
    }
    m_CurrentContext->shadersSet = true;
    if (!m_Serialize)
    {
        if (m_RealDevice == nullptr)
            return;
        // Such a device gets the property sheets and works out the values itself; the other kind
        // is handed finished value blocks.
        if (!m_RealDevice->AreShadersThreadable())
        {
            m_RealDevice->SetShadersMainThread(programs, params, sheets);
            return;
        }
        // Owns the blocks that Get() hands out, so it has to live until the call below has
        // returned.
        const StageValueBlocks values(record.params, sheets);
        m_RealDevice->SetShadersThreadable(record.programs, record.params, values.Get());
        return;
    }
    // The record holds each stage's value size, from which the reader knows how many blocks follow
    // and how long each one is.
    WriteCommand(kGfxCmd_SetShadersMainThread, record);
    // The values are written once, straight into the stream.
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        const std::uint32_t size = static_cast<std::uint32_t>(record.valueSizes[stage]);
        if (size == 0)
            continue;
        auto* block = static_cast<std::uint8_t*>(m_CurrentStream->GetWritePointer(size, 4));
        if (block == nullptr)
            continue;
        const Glintform::PropertySheet* sheet = sheets != nullptr ? sheets[stage] : nullptr;
        // The values are computed now, from the sheet and the global state as they are at this
        // moment. Later changes to either do not reach draws already queued.
        if (!m_Recording)
        {
            PrepareReadyValues(*record.params[stage], sheet, GetGlobalShaderState(), block, block,
                               nullptr, nullptr);
            continue;
        }
        // Recording: note the values a replay recomputes; a missing texture
        // cannot be recomputed, so such a list is not kept.
        GpuProgramValueSourceRecorder recorder;
        PrepareReadyValues(*record.params[stage], sheet, GetGlobalShaderState(), block, block,
                           &recorder, &m_CurrentContext->blocksReuse);
        // Passes the noted sources along with the block they were written to, so that a replay can
        // overwrite those values in place.
        AddPatches(recorder, block);
    }
}

// Waits for its result, unlike most calls here. The command carries the addresses of the caller's
// text, its output and a local variable, and all three stay valid because the method does not
// return before the worker has signalled. It writes to the main stream, so it also works while a
// list is being recorded.
GpuProgram* GfxDeviceClient::CreateGpuProgram(const std::string& text,
                                              CreateGpuProgramOutput& output)
{
    if (!m_Threaded || m_Worker == nullptr)
        return m_RealDevice != nullptr ? m_RealDevice->CreateGpuProgram(text, output) : nullptr;
    GpuProgram* result = nullptr;
    CommandStreamBuffer& main = GetMainStream();
    main.WriteValue(static_cast<std::uint32_t>(kGfxCmd_CreateGpuProgram));
    main.WriteValue(CreateGpuProgramRecord{text.c_str(), &output, &result});
    main.SendWriteSignal();
    // The worker's signal orders its store to the slot before this read.
    m_Worker->WaitForSignal();
    return result;
}

void GfxDeviceClient::DestroySubProgram(Glintform::SubProgram* subProgram)
{
    // A list that destroys a program cannot be replayed.
    m_CurrentContext->blocksReuse = true;
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->DestroySubProgram(subProgram);
        return;
    }
    WriteCommand(kGfxCmd_DestroySubProgram, subProgram);
}

void GfxDeviceClient::RegisterConstantBuffer(int name, int sizeBytes)
{
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->RegisterConstantBuffer(name, sizeBytes);
        return;
    }
    WriteCommand(kGfxCmd_RegisterConstantBuffer, std::int32_t(name));
    m_CurrentStream->WriteValue(std::int32_t(sizeBytes));
}

// Index and vertex buffers share their bodies; Ops names the real device's
// operations of the kind.
struct GfxDeviceClient::IndexOps
{
    using Proxy = ThreadedIndexBuffer;
    using Buffer = IndexBuffer;
    static constexpr std::uint32_t kCreate = kGfxCmd_CreateIndexBuffer;
    static constexpr std::uint32_t kUpdate = kGfxCmd_UpdateIndexBuffer;
    static constexpr std::uint32_t kEndWrite = kGfxCmd_EndIndexBufferWrite;
    static constexpr std::uint32_t kDelete = kGfxCmd_DeleteIndexBuffer;
    static Buffer* Create(GfxDevice& d) { return d.CreateIndexBuffer(); }
    static void Update(GfxDevice& d, Buffer* b, int u, int c, std::size_t s, const void* p,
                       std::uint32_t f)
    {
        d.UpdateIndexBuffer(b, u, c, s, p, f);
    }
    static void* Begin(GfxDevice& d, Buffer* b, std::size_t o, std::size_t s)
    {
        return d.BeginIndexBufferWrite(b, o, s);
    }
    static void End(GfxDevice& d, Buffer* b, std::size_t n) { d.EndIndexBufferWrite(b, n); }
    static void Delete(GfxDevice& d, Buffer* b) { d.DeleteIndexBuffer(b); }
};

// Has the same members as IndexOps, as the templates below use whichever of the two they are
// given. A member added to one is needed in the other.
struct GfxDeviceClient::VertexOps
{
    using Proxy = ThreadedVertexBuffer;
    using Buffer = VertexBuffer;
    static constexpr std::uint32_t kCreate = kGfxCmd_CreateVertexBuffer;
    static constexpr std::uint32_t kUpdate = kGfxCmd_UpdateVertexBuffer;
    static constexpr std::uint32_t kEndWrite = kGfxCmd_EndVertexBufferWrite;
    static constexpr std::uint32_t kDelete = kGfxCmd_DeleteVertexBuffer;
    static Buffer* Create(GfxDevice& d) { return d.CreateVertexBuffer(); }
    static void Update(GfxDevice& d, Buffer* b, int u, int c, std::size_t s, const void* p,
                       std::uint32_t f)
    {
        d.UpdateVertexBuffer(b, u, c, s, p, f);
    }
    static void* Begin(GfxDevice& d, Buffer* b, std::size_t o, std::size_t s)
    {
        return d.BeginVertexBufferWrite(b, o, s);
    }
    static void End(GfxDevice& d, Buffer* b, std::size_t n) { d.EndVertexBufferWrite(b, n); }
    static void Delete(GfxDevice& d, Buffer* b) { d.DeleteVertexBuffer(b); }
};

// Makes the proxy and returns it without waiting. On the stream path realBuffer is stored later by
// the worker, so code on this thread must pass the proxy around and not read that field.
template <typename Ops> typename Ops::Proxy* GfxDeviceClient::CreateBufferProxy()
{
    auto* proxy = new typename Ops::Proxy();
    // The link made here is undone in DeleteBufferProxy; each kind of buffer has its own pair of
    // functions.
    if constexpr (std::is_same_v<Ops, IndexOps>)
        LinkIndexBuffer(*proxy);
    else
        LinkVertexBuffer(*proxy);
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            proxy->realBuffer = Ops::Create(*m_RealDevice);
        return proxy;
    }
    WriteCommand(Ops::kCreate, proxy);
    Submit();
    return proxy;
}

// Passes new size and contents to the buffer. first is the usage; second is the count word for
// index buffers and the stream count for vertex buffers.
template <typename Ops>
void GfxDeviceClient::UpdateBufferProxy(typename Ops::Buffer* buffer, int first, int second,
                                        std::size_t sizeBytes, const void* data,
                                        std::uint32_t flags)
{
    auto* proxy = static_cast<typename Ops::Proxy*>(buffer);
    if (proxy == nullptr)
        return;
    // Mirrored on this side at once. BeginBufferProxyWrite later uses updateSizeBytes when it is
    // asked for the whole buffer.
    proxy->usage = first;
    proxy->countWord = second;
    proxy->updateSizeBytes = sizeBytes;
    proxy->SetSizeBytes(sizeBytes);
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            Ops::Update(*m_RealDevice, proxy->realBuffer, first, second, sizeBytes, data, flags);
        return;
    }
    // The last field tells the reader whether a payload follows. Without data none is written, so
    // the update just sets size and usage.
    BufferUpdateRecord record{
        proxy, first, second, sizeBytes, static_cast<std::int32_t>(flags), data != nullptr ? 1 : 0};
    WriteCommand(Ops::kUpdate, record);
    // Bit 1 of flags sends the pointer instead of the bytes. The caller then has to keep the data
    // alive until the worker has read it.
    if (data != nullptr)
        WriteBufferData(data, static_cast<int>(sizeBytes), (flags & 1) != 0);
}

// Returns memory to write into: the real buffer's own on the direct path, a private block on the
// stream path. It must be followed by EndBufferProxyWrite, which sends the block's contents and
// frees it.
template <typename Ops>
void* GfxDeviceClient::BeginBufferProxyWrite(typename Ops::Buffer* buffer, std::size_t offset,
                                             std::size_t size)
{
    auto* proxy = static_cast<typename Ops::Proxy*>(buffer);
    if (proxy == nullptr)
        return nullptr;
    if (!m_Serialize)
        return m_RealDevice != nullptr ? Ops::Begin(*m_RealDevice, proxy->realBuffer, offset, size)
                                       : nullptr;
    // Offset 0 with size 0 stands for the whole buffer, in the size given at the last update.
    if (offset == 0 && size == 0)
        size = proxy->updateSizeBytes;
    // The caller writes into a private block and never waits for the worker.
    FreeGfxThreadBlock(proxy->writeBlock);
    // A block left over from a write that was begun but not ended has just been freed, so its
    // contents are lost. Offset and size are remembered for the end of the write.
    proxy->writeBlock = AllocateGfxThreadBlock(size, 32);
    proxy->writeOffset = offset;
    proxy->writeSize = size;
    return proxy->writeBlock;
}

template <typename Ops>
void GfxDeviceClient::EndBufferProxyWrite(typename Ops::Buffer* buffer, std::size_t bytesWritten)
{
    auto* proxy = static_cast<typename Ops::Proxy*>(buffer);
    if (proxy == nullptr)
        return;
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            Ops::End(*m_RealDevice, proxy->realBuffer, bytesWritten);
        return;
    }
    // Sends only the bytes reported as written. A write begun at offset 256 with size 1024 and
    // ended with 300 updates 300 bytes from offset 256. With 0 bytes no command is sent and the
    // block is simply dropped.
    if (bytesWritten > 0 && proxy->writeBlock != nullptr)
    {
        WriteCommand(Ops::kEndWrite, BufferWriteRecord{proxy, proxy->writeOffset, bytesWritten});
        // Passing false asks for the bytes themselves to go into the stream. Sending the pointer
        // instead would leave the worker reading a block that is freed just below.
        WriteBufferData(proxy->writeBlock, static_cast<int>(bytesWritten), false);
    }
    FreeGfxThreadBlock(proxy->writeBlock);
    proxy->writeBlock = nullptr;
    proxy->writeOffset = 0;
    proxy->writeSize = 0;
}

// Takes the proxy out of the device's list and deletes the real buffer. The caller must not use
// the pointer afterwards on either path.
template <typename Ops> void GfxDeviceClient::DeleteBufferProxy(typename Ops::Buffer* buffer)
{
    auto* proxy = static_cast<typename Ops::Proxy*>(buffer);
    if (proxy == nullptr)
        return;
    if constexpr (std::is_same_v<Ops, IndexOps>)
        UnlinkIndexBuffer(*proxy);
    else
        UnlinkVertexBuffer(*proxy);
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr && proxy->realBuffer != nullptr)
            Ops::Delete(*m_RealDevice, proxy->realBuffer);
        delete proxy;
        return;
    }
    // The proxy is not deleted here, since commands already in the stream may still name it. The
    // worker reaches this command after those.
    WriteCommand(Ops::kDelete, proxy);
    Submit();
}

IndexBuffer* GfxDeviceClient::CreateIndexBuffer()
{
    return CreateBufferProxy<IndexOps>();
}

void GfxDeviceClient::UpdateIndexBuffer(IndexBuffer* buffer, int usage, int countWord,
                                        std::size_t sizeBytes, const void* data,
                                        std::uint32_t flags)
{
    UpdateBufferProxy<IndexOps>(buffer, usage, countWord, sizeBytes, data, flags);
}

void* GfxDeviceClient::BeginIndexBufferWrite(IndexBuffer* buffer, std::size_t offset,
                                             std::size_t size)
{
    return BeginBufferProxyWrite<IndexOps>(buffer, offset, size);
}

void GfxDeviceClient::EndIndexBufferWrite(IndexBuffer* buffer, std::size_t bytesWritten)
{
    EndBufferProxyWrite<IndexOps>(buffer, bytesWritten);
}

void GfxDeviceClient::DeleteIndexBuffer(IndexBuffer* buffer)
{
    DeleteBufferProxy<IndexOps>(buffer);
}

VertexBuffer* GfxDeviceClient::CreateVertexBuffer()
{
    return CreateBufferProxy<VertexOps>();
}

void GfxDeviceClient::UpdateVertexBuffer(VertexBuffer* buffer, int usage, int streamCount,
                                         std::size_t sizeBytes, const void* data,
                                         std::uint32_t flags)
{
    UpdateBufferProxy<VertexOps>(buffer, usage, streamCount, sizeBytes, data, flags);
}

void* GfxDeviceClient::BeginVertexBufferWrite(VertexBuffer* buffer, std::size_t offset,
                                              std::size_t size)
{
    return BeginBufferProxyWrite<VertexOps>(buffer, offset, size);
}

void GfxDeviceClient::EndVertexBufferWrite(VertexBuffer* buffer, std::size_t bytesWritten)
{
    EndBufferProxyWrite<VertexOps>(buffer, bytesWritten);
}

void GfxDeviceClient::DeleteVertexBuffer(VertexBuffer* buffer)
{
    DeleteBufferProxy<VertexOps>(buffer);
}

// Returns one shared declaration per layout and has the real one made the first time it is asked
// for. The caller gets the proxy at once; null comes back only if the cache gives none.
VertexDeclaration* GfxDeviceClient::GetVertexDeclaration(const VertexChannelLayout& layout)
{
    auto* declaration =
        static_cast<ThreadedVertexDeclaration*>(m_DeclarationCache.GetVertexDeclaration(layout));
    if (declaration == nullptr || declaration->created)
        return declaration;
    // The layout is written by value, so the caller's copy need not outlive the call.
    if (m_Threaded && m_Serialize)
    {
        WriteCommand(kGfxCmd_GetVertexDeclaration, declaration);
        m_CurrentStream->WriteValue(layout);
        Submit();
    }
    else if (m_RealDevice != nullptr)
    {
        declaration->realDeclaration = m_RealDevice->GetVertexDeclaration(layout);
    }
    // Set as soon as the command is written, not when the worker has run it. That is enough,
    // because draws using the declaration come later in the same stream.
    declaration->created = true;
    return declaration;
}

// Draws the given ranges with up to kMaxThreadedDrawStreams vertex streams. The direct path swaps
// proxies for real buffers; the stream path writes the proxies, and the worker does the swap when
// it runs the draw.
void GfxDeviceClient::DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams,
                                  int streamCount, const DrawBuffersRange* ranges, int rangeCount,
                                  VertexDeclaration* declaration, const ChannelAssigns& channels)
{
    // Refused before anything is written: the worker's copy holds no more.
    if (!CheckDrawStreamCount(streamCount))
        return;
    rangeCount = ranges != nullptr && rangeCount > 0 ? rangeCount : 0;
    if (!m_Serialize)
    {
        // The real buffers are read only on the direct path: on the other
        // the worker stores them.
        VertexStreamSource realStreams[kMaxThreadedDrawStreams];
        MapDrawStreams(streams, streamCount, realStreams);
        if (m_RealDevice != nullptr)
            m_RealDevice->DrawBuffers(RealBufferOf(indexBuffer), realStreams, streamCount, ranges,
                                      rangeCount, RealDeclarationOf(declaration), channels);
        return;
    }
    // After the id come a 64-byte header aligned to 8, then 16 bytes per stream, then the ranges.
    // The reader finds each part from the counts in the header, so these sizes must change on both
    // sides together.
    WriteCommandId(kGfxCmd_DrawBuffers);
    auto* header = static_cast<DrawBuffersRecord*>(m_CurrentStream->GetWritePointer(64, 8));
    if (header != nullptr)
    {
        header->indexBuffer = indexBuffer;
        header->streamCount = streamCount;
        header->rangeCount = rangeCount;
        header->declaration = declaration;
        std::memcpy(&header->channels, &channels, sizeof(ChannelAssigns));
    }
    auto* streamRecords = static_cast<VertexStreamSource*>(
        m_CurrentStream->GetWritePointer(static_cast<std::uint32_t>(streamCount) * 16u, 8));
    for (int i = 0; streamRecords != nullptr && i < streamCount; ++i)
        streamRecords[i] = streams[i];
    const std::uint32_t rangeBytes =
        static_cast<std::uint32_t>(rangeCount) * sizeof(DrawBuffersRange);
    // For a draw without ranges nothing is copied, but the command is still sent with a count of
    // 0.
    if (void* out = m_CurrentStream->GetWritePointer(rangeBytes, 4); out != nullptr && rangeBytes)
        std::memcpy(out, ranges, rangeBytes);
    Submit();
}

// The records name buffers by proxy. The direct path therefore maps a private copy to real
// buffers, which leaves the caller's array as it was. The stream path copies the records unmapped.
void GfxDeviceClient::ScheduleSkinningJobs(SkinningJobFunction function, SkinningJobRecord* records,
                                           int count)
{
    count = records != nullptr && count > 0 ? count : 0;
    if (!m_Serialize)
    {
        if (m_RealDevice == nullptr)
            return;
        std::vector<SkinningJobRecord> real(records, records + count);
        MapSkinningRecords(real.data(), count);
        m_RealDevice->ScheduleSkinningJobs(function, real.data(), count);
        return;
    }
    WriteCommand(kGfxCmd_ScheduleSkinningJobs, function);
    m_CurrentStream->WriteValue(std::int32_t(count));
    const std::uint32_t bytes = static_cast<std::uint32_t>(count) * sizeof(SkinningJobRecord);
    if (void* out = m_CurrentStream->GetWritePointer(bytes, 8); out != nullptr && bytes)
        std::memcpy(out, records, bytes);
    Submit();
}

void GfxDeviceClient::ScheduleSkinningJobsWithArg(SkinningJobFunction function,
                                                  SkinningJobRecord* records, int count,
                                                  GfxPrimitiveType topology, ChunkHandle& chunk)
{
    count = records != nullptr && count > 0 ? count : 0;
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->ScheduleSkinningJobsWithArg(function, records, count, topology, chunk);
        return;
    }
    // The chunk's record comes from the real device's dynamic buffer, taken
    // on this thread so the caller holds it at once.
    if (chunk.record == nullptr && m_RealDevice != nullptr)
        if (DynamicVBO* dynamicVBO = m_RealDevice->GetDynamicVBO())
            chunk.record = dynamicVBO->CreateChunkRecord();
    // Written in this order: function, count, records, topology, chunk. The chunk comes after its
    // record has been filled in above, so the caller and the worker refer to the same chunk
    // record.
    WriteCommand(kGfxCmd_ScheduleSkinningJobsWithArg, function);
    m_CurrentStream->WriteValue(std::int32_t(count));
    const std::uint32_t bytes = static_cast<std::uint32_t>(count) * sizeof(SkinningJobRecord);
    if (void* out = m_CurrentStream->GetWritePointer(bytes, 8); out != nullptr && bytes)
        std::memcpy(out, records, bytes);
    m_CurrentStream->WriteValue(std::int32_t(topology));
    m_CurrentStream->WriteValue(chunk);
    Submit();
}

// Frees the fence here and tells the device to finish the matching slot. A fence that is not valid
// returns before anything is sent.
void GfxDeviceClient::CompleteSkinningJob(std::uint32_t fence)
{
    VersionedIndexAllocator& fences = GetSkinningFences();
    if (!fences.IsValid(fence))
        return;
    fences.FreeHandle(fence);
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->CompleteSkinningSlotOf(fence & 0xFFFFFFu);
        return;
    }
    // Only the low 24 bits are sent, as they hold the slot: 0x03000005 means slot 5.
    WriteCommand(kGfxCmd_CompleteSkinningJob, std::uint32_t(fence & 0xFFFFFFu));
}

void GfxDeviceClient::CompleteAllSkinningJobs()
{
    // All fences are given up on this side first, so a fence obtained before this call should not
    // be completed afterwards.
    GetSkinningFences().FreeAll();
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->CompleteAllSkinningJobs();
        return;
    }
    WriteCommandId(kGfxCmd_CompleteAllSkinningJobs);
    Submit();
}

void GfxDeviceClient::ResetDynamicResources()
{
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->ResetDynamicResources();
        return;
    }
    WriteCommandId(kGfxCmd_ResetDynamicResources);
    Submit();
}

void GfxDeviceClient::AddBatchStats(int primitives, int vertices, int objects)
{
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->AddBatchStats(primitives, vertices, objects);
        return;
    }
    WriteCommand(kGfxCmd_AddBatchStats, ThreeValuesRecord{{primitives, vertices, objects}});
}

// On the direct path the real declaration is looked up; the stream carries the proxy, because the
// worker may not have stored the real one yet when this is written.
void GfxDeviceClient::BeginDynamicBatching(const ChannelAssigns& channels,
                                           std::uint32_t channelMask, std::uint32_t stride,
                                           VertexDeclaration* declaration, std::size_t maxVertices,
                                           std::size_t maxIndices, GfxPrimitiveType topology)
{
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->BeginDynamicBatching(channels, channelMask, stride,
                                               RealDeclarationOf(declaration), maxVertices,
                                               maxIndices, topology);
        return;
    }
    WriteCommand(kGfxCmd_BeginDynamicBatching,
                 BeginBatchingRecord{channels, channelMask, stride, declaration, maxVertices,
                                     maxIndices, static_cast<std::int32_t>(topology)});
}

// The index pointer is stored as it is and the indices are not copied. They must stay in place
// until the worker has run the command, not just until this call returns.
void GfxDeviceClient::DynamicBatchMesh(const Matrix4x4f& matrix, const BatchVertexSource& vertices,
                                       std::uint32_t firstVertex, std::uint32_t vertexCount,
                                       const std::uint16_t* indices, std::uint32_t indexCount,
                                       std::uint32_t transformFlags)
{
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->DynamicBatchMesh(matrix, vertices, firstVertex, vertexCount, indices,
                                           indexCount, transformFlags);
        return;
    }
    WriteCommand(kGfxCmd_DynamicBatchMesh,
                 BatchMeshRecord{matrix, vertices, firstVertex, vertexCount, indices, indexCount,
                                 transformFlags});
    Submit();
}

void GfxDeviceClient::EndDynamicBatching(TransformType transformType)
{
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->EndDynamicBatching(transformType);
        return;
    }
    WriteCommand(kGfxCmd_EndDynamicBatching, std::uint32_t(transformType));
    Submit();
}

// Unlike DynamicBatchMesh this copies its input, so both arrays may be reused right after the
// call.
void GfxDeviceClient::DynamicBatchVertexGroups(const BatchVertexGroup* groups, int groupCount,
                                               const std::uint32_t* words, std::size_t wordCount,
                                               std::size_t verticesAdded, std::size_t indicesAdded)
{
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->DynamicBatchVertexGroups(groups, groupCount, words, wordCount,
                                                   verticesAdded, indicesAdded);
        return;
    }
    groupCount = groups != nullptr && groupCount > 0 ? groupCount : 0;
    wordCount = words != nullptr ? wordCount : 0;
    // The layout is group count, groups, a 64-bit word count, the words at 4 bytes each, then the
    // two totals as 64-bit values. Null arrays are sent with a count of 0. Nothing is submitted
    // here, so the command travels with a later Submit.
    WriteCommand(kGfxCmd_DynamicBatchVertexGroups, std::int32_t(groupCount));
    const std::uint32_t groupBytes =
        static_cast<std::uint32_t>(groupCount) * sizeof(BatchVertexGroup);
    if (void* out = m_CurrentStream->GetWritePointer(groupBytes, 8); out != nullptr && groupBytes)
        std::memcpy(out, groups, groupBytes);
    m_CurrentStream->WriteValue(std::uint64_t(wordCount));
    const std::uint32_t wordBytes = static_cast<std::uint32_t>(wordCount) * 4u;
    if (void* out = m_CurrentStream->GetWritePointer(wordBytes, 4); out != nullptr && wordBytes)
        std::memcpy(out, words, wordBytes);
    m_CurrentStream->WriteValue(std::uint64_t(verticesAdded));
    m_CurrentStream->WriteValue(std::uint64_t(indicesAdded));
}

// Stores the matrix by value and the sprite and indices by pointer, so the latter two must outlive
// the worker's use of them.
void GfxDeviceClient::DynamicBatchSprite(const Matrix4x4f* matrix, const SpriteBatchSource* sprite,
                                         std::uint32_t vertexCount, const std::uint16_t* indices,
                                         std::uint32_t indexCount, std::uint32_t flags)
{
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->DynamicBatchSprite(matrix, sprite, vertexCount, indices, indexCount,
                                             flags);
        return;
    }
    BatchSpriteRecord record{};
    // The record has room for a matrix but no way to say that there is none, so a missing one is
    // sent as the identity.
    if (matrix != nullptr)
        record.matrix = *matrix;
    else
        record.matrix.SetIdentity();
    record.sprite = sprite;
    record.vertexCount = vertexCount;
    record.indices = indices;
    record.indexCount = indexCount;
    record.flags = flags;
    WriteCommand(kGfxCmd_DynamicBatchSprite, record);
    Submit();
}

void GfxDeviceClient::AddDrawStats(int primitives, int vertices, int objects)
{
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->AddDrawStats(primitives, vertices, objects);
        return;
    }
    WriteCommand(kGfxCmd_AddDrawStats, ThreeValuesRecord{{primitives, vertices, objects}});
}

void GfxDeviceClient::IncrementSetPassCalls()
{
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->IncrementSetPassCalls();
        return;
    }
    WriteCommandId(kGfxCmd_IncrementSetPassCalls);
}

// Defines the release methods for shared data. In the stream a release queues behind the commands
// that may still read the data, so the reference is not dropped too early; on the direct path
// there are no such commands and the base class releases at once.
#define ORVIX_CLIENT_RELEASE(Name)                                                                 \
    void GfxDeviceClient::Name(ThreadSharedObject* data)                                           \
    {                                                                                              \
        if (!m_Serialize)                                                                          \
        {                                                                                          \
            GfxDevice::Name(data);                                                                 \
            return;                                                                                \
        }                                                                                          \
        WriteCommand(kGfxCmd_##Name, data);                                                        \
    }
ORVIX_CLIENT_RELEASE(ReleaseSharedMeshData)
ORVIX_CLIENT_RELEASE(ReleaseSharedTextureData)
ORVIX_CLIENT_RELEASE(ReleaseAsyncCommandArg)
#undef ORVIX_CLIENT_RELEASE

GPUSkinPoseBuffer* GfxDeviceClient::CreateGPUSkinPoseBuffer()
{
    // Follows the proxy scheme of the index and vertex buffers, but is not linked into a list of
    // the device.
    auto* proxy = new ThreadedGPUSkinPoseBuffer();
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            proxy->realBuffer = m_RealDevice->CreateGPUSkinPoseBuffer();
        return proxy;
    }
    WriteCommand(kGfxCmd_CreateGPUSkinPoseBuffer, proxy);
    Submit();
    return proxy;
}

void GfxDeviceClient::DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer)
{
    auto* proxy = static_cast<ThreadedGPUSkinPoseBuffer*>(buffer);
    if (proxy == nullptr)
        return;
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr && proxy->realBuffer != nullptr)
            m_RealDevice->DeleteGPUSkinPoseBuffer(proxy->realBuffer);
        delete proxy;
        return;
    }
    // As with the other buffers, the proxy is left for the worker, which may still have commands
    // to run that name it.
    WriteCommand(kGfxCmd_DeleteGPUSkinPoseBuffer, proxy);
    Submit();
}

void GfxDeviceClient::UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const Matrix4x4f* poses,
                                           int boneCount)
{
    auto* proxy = static_cast<ThreadedGPUSkinPoseBuffer*>(buffer);
    if (proxy == nullptr)
        return;
    // Missing poses or a negative count become 0 bones, so the size sent below matches the count.
    boneCount = poses != nullptr && boneCount > 0 ? boneCount : 0;
    proxy->boneCount = boneCount;
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr && proxy->realBuffer != nullptr)
            m_RealDevice->UpdateSkinPoseBuffer(proxy->realBuffer, poses, boneCount);
        return;
    }
    WriteCommand(kGfxCmd_UpdateSkinPoseBuffer, proxy);
    m_CurrentStream->WriteValue(std::int32_t(boneCount));
    // One matrix takes 64 bytes, so 10 bones send 640. The bytes are sent, not the pointer, and
    // the caller may overwrite its poses after the call.
    WriteBufferData(poses, boneCount * static_cast<int>(sizeof(Matrix4x4f)), false);
    Submit();
}

void GfxDeviceClient::SkinOnGPU(const VertexStreamSource& source, VertexBuffer* skinData,
                                GPUSkinPoseBuffer* pose, VertexBuffer* destination, int vertexCount,
                                int bonesPerVertex, std::uint32_t channelMask, bool executeNow)
{
    if (!m_Serialize)
    {
        if (m_RealDevice == nullptr)
            return;
        // A copy is changed to name the real buffer, while the remaining fields of the caller's
        // source pass through as they are.
        VertexStreamSource realSource = source;
        realSource.buffer = RealBufferOf(source.buffer);
        m_RealDevice->SkinOnGPU(realSource, RealBufferOf(skinData), RealPoseBufferOf(pose),
                                RealBufferOf(destination), vertexCount, bonesPerVertex, channelMask,
                                executeNow);
        return;
    }
    WriteCommand(kGfxCmd_SkinOnGPU,
                 SkinOnGPURecord{source, skinData, pose, destination, vertexCount, bonesPerVertex,
                                 channelMask, std::uint8_t(executeNow ? 1 : 0)});
    Submit();
}

// Clears each slot that names the surface. This has to happen before a proxy goes away, because
// Clear, BeforeDrawCall and SetRenderTargets write through these pointers.
void GfxDeviceClient::ForgetActiveSurface(const ThreadedRenderSurface* surface)
{
    for (ThreadedRenderSurface*& active : m_ActiveColorSurfaces)
        if (active == surface)
            active = nullptr;
    if (m_ActiveDepthSurface == surface)
        m_ActiveDepthSurface = nullptr;
}

// Compares the targets bound until now with the new ones, slot by slot, and marks those that lose
// their slot as unbound with contents. It must run before the slots are overwritten. Surfaces
// without contents keep that state, as there is nothing to preserve.
void GfxDeviceClient::MarkUnboundSurfaces(
    ThreadedRenderSurface* const colors[kMaxColorRenderTargets], int count,
    ThreadedRenderSurface* depth)
{
    if (!m_TrackSurfaces)
        return;
    for (int i = 0; i < kMaxColorRenderTargets; ++i)
    {
        ThreadedRenderSurface* previous = m_ActiveColorSurfaces[i];
        if (previous != nullptr && (i >= count || previous != colors[i]) &&
            previous->contentsState != kSurfaceContentsNone)
            previous->contentsState = kSurfaceContentsUnboundWithContents;
    }
    if (m_ActiveDepthSurface != nullptr && m_ActiveDepthSurface != depth &&
        m_ActiveDepthSurface->contentsState != kSurfaceContentsNone)
        m_ActiveDepthSurface->contentsState = kSurfaceContentsUnboundWithContents;
}

void GfxDeviceClient::CheckSurfaceDimensions(const RenderSurfaceBase* color,
                                             const RenderSurfaceBase* depth)
{
    // Back buffers are left out because their proxies have no size of their own. A mismatch is
    // just reported and the targets are bound all the same.
    if (color == nullptr || depth == nullptr ||
        static_cast<const ThreadedRenderSurface*>(color)->isBackBuffer)
        return;
    if (color->width != depth->width || color->height != depth->height)
        ReportLogMessage("Dimensions of color surface does not match dimensions of depth surface",
                         0, __FILE__, __LINE__, kLogModeError, 0);
}

// Updates the tracking on this thread, then binds the targets directly or by command. The stream
// takes the setup by value with its proxies; the direct path maps them to real surfaces first.
void GfxDeviceClient::SetRenderTargets(const RenderTargetSetup& setup)
{
    // A colour count outside the range is clamped, so slots beyond it are not read from the setup.
    const int count = std::clamp(setup.colorCount, 0, static_cast<int>(kMaxColorRenderTargets));
    ThreadedRenderSurface* colors[kMaxColorRenderTargets] = {};
    for (int i = 0; i < count; ++i)
        colors[i] = static_cast<ThreadedRenderSurface*>(setup.color[i]);
    auto* depth = static_cast<ThreadedRenderSurface*>(setup.depth);
    // Needs the old slots, which the loop below replaces. Slots past the count are set to null
    // there because the array starts out empty.
    MarkUnboundSurfaces(colors, count, depth);
    for (int i = 0; i < kMaxColorRenderTargets; ++i)
        m_ActiveColorSurfaces[i] = colors[i];
    m_ActiveDepthSurface = depth;
    m_ActiveColorCount = count;
    SetActiveRenderTargetLevelAndFace(setup.mipLevel, setup.cubemapFace);
    CheckSurfaceDimensions(colors[0], depth);
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetRenderTargets(MapRenderTargets(setup, *m_RealDevice));
        return;
    }
    WriteCommand(kGfxCmd_SetRenderTargets, setup);
    Submit();
}

// Fills the proxy from the arguments, so the size and sample count can be read at once, and leaves
// the real surface to the device. The format is not kept in the proxy; it goes to the device
// alone.
RenderSurfaceBase* GfxDeviceClient::CreateRenderColorSurface(TextureID texture, int width,
                                                             int height, int samples,
                                                             int depthSlices, int dimension,
                                                             int format, std::uint32_t createFlags)
{
    auto* surface = new ThreadedRenderSurface();
    surface->textureID = texture;
    surface->width = width;
    surface->height = height;
    surface->samples = samples;
    surface->volumeDepth = depthSlices;
    surface->flags = createFlags;
    surface->dimension = dimension;
    surface->isColor = 1;
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            surface->SetRealSurface(m_RealDevice->CreateRenderColorSurface(
                texture, width, height, samples, depthSlices, dimension, format, createFlags));
        return surface;
    }
    WriteCommand(kGfxCmd_CreateRenderColorSurface, surface);
    // The proxy pointer comes first and tells the worker where to store the real surface; the
    // creation arguments follow. Nothing is submitted here.
    m_CurrentStream->WriteValue(ColorSurfaceRecord{texture, width, height, samples, depthSlices,
                                                   dimension, format, createFlags});
    return surface;
}

// Works like CreateRenderColorSurface, but keeps the depth format in the proxy and has no depth
// slices. isColor is left unset.
RenderSurfaceBase* GfxDeviceClient::CreateRenderDepthSurface(TextureID texture, int width,
                                                             int height, int samples, int dimension,
                                                             int depthFormat,
                                                             std::uint32_t createFlags)
{
    auto* surface = new ThreadedRenderSurface();
    surface->textureID = texture;
    surface->width = width;
    surface->height = height;
    surface->samples = samples;
    surface->flags = createFlags;
    surface->dimension = dimension;
    surface->depthFormat = depthFormat;
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            surface->SetRealSurface(m_RealDevice->CreateRenderDepthSurface(
                texture, width, height, samples, dimension, depthFormat, createFlags));
        return surface;
    }
    WriteCommand(kGfxCmd_CreateRenderDepthSurface, surface);
    m_CurrentStream->WriteValue(
        DepthSurfaceRecord{texture, width, height, samples, dimension, depthFormat, createFlags});
    return surface;
}

// Takes the pointer by reference and sets it to null, so the caller cannot go on using the surface
// by mistake. A null surface does nothing.
void GfxDeviceClient::DestroyRenderSurface(RenderSurfaceBase*& surface)
{
    auto* client = static_cast<ThreadedRenderSurface*>(surface);
    if (client == nullptr)
        return;
    ForgetActiveSurface(client);
    if (!m_Serialize)
    {
        RenderSurfaceBase* real = client->GetRealSurface();
        if (m_RealDevice != nullptr && real != nullptr)
            m_RealDevice->DestroyRenderSurface(real);
        delete client;
    }
    else
    {
        // The proxy must outlive the commands already queued that name it, so it is passed to the
        // worker and not deleted here.
        WriteCommand(kGfxCmd_DestroyRenderSurface, client);
    }
    surface = nullptr;
}

void GfxDeviceClient::ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->ResolveColorSurface(RealSurfaceOf(source), RealSurfaceOf(destination));
        return;
    }
    WriteCommand(kGfxCmd_ResolveColorSurface, source);
    m_CurrentStream->WriteValue(destination);
}

void GfxDeviceClient::ResolveDepthIntoTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->ResolveDepthIntoTexture(RealSurfaceOf(color), RealSurfaceOf(depth));
        return;
    }
    RenderSurfaceBase* const surfaces[2] = {color, depth};
    WriteCommand(kGfxCmd_ResolveDepthIntoTexture, surfaces);
}

// Marks the contents as gone on this side at once, so that unbinding the surface later does not
// record it as holding contents.
void GfxDeviceClient::DiscardContents(RenderSurfaceBase*& surface)
{
    auto* client = static_cast<ThreadedRenderSurface*>(surface);
    if (client == nullptr)
        return;
    client->contentsState = kSurfaceContentsNone;
    if (!m_Serialize)
    {
        // The device takes its argument by reference, so it is given a local copy of the pointer.
        // Anything it does to that variable leaves the proxy as it was.
        RenderSurfaceBase* real = client->GetRealSurface();
        if (m_RealDevice != nullptr && real != nullptr)
            m_RealDevice->DiscardContents(real);
        return;
    }
    WriteCommand(kGfxCmd_DiscardContents, client);
}

RenderSurfaceBase* GfxDeviceClient::AllocRenderSurface(bool color)
{
    auto* surface = new ThreadedRenderSurface();
    surface->samples = 1;
    surface->dimension = 2;
    surface->isColor = color ? 1 : 0;
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            surface->SetRealSurface(m_RealDevice->AllocRenderSurface(color));
        return surface;
    }
    WriteCommand(kGfxCmd_AllocRenderSurface, surface);
    // Only the first byte of the word is the flag.
    auto* word = static_cast<std::uint8_t*>(m_CurrentStream->GetWritePointer(4, 4));
    if (word != nullptr)
        word[0] = color ? 1 : 0;
    return surface;
}

void GfxDeviceClient::CopyRenderSurface(RenderSurfaceBase* destination,
                                        const RenderSurfaceBase* source)
{
    auto* to = static_cast<ThreadedRenderSurface*>(destination);
    const auto* from = static_cast<const ThreadedRenderSurface*>(source);
    if (to == nullptr || from == nullptr)
        return;
    // Copies the shared description and the three tracked fields between the proxies right away.
    // The real surfaces are copied separately, below or by the worker, each side staying with its
    // own proxy.
    static_cast<RenderSurfaceBase&>(*to) = static_cast<const RenderSurfaceBase&>(*from);
    to->contentsState = from->contentsState;
    to->isBackBuffer = from->isBackBuffer;
    to->depthFormat = from->depthFormat;
    if (!m_Serialize)
    {
        RenderSurfaceBase* realTo = to->GetRealSurface();
        RenderSurfaceBase* realFrom = from->GetRealSurface();
        if (m_RealDevice != nullptr && realTo != nullptr && realFrom != nullptr)
            m_RealDevice->CopyRenderSurface(realTo, realFrom);
        return;
    }
    WriteCommand(kGfxCmd_CopyRenderSurface, to);
    m_CurrentStream->WriteValue(from);
}

// Removes a surface made by AllocRenderSurface. The caller's pointer is passed by value and is not
// cleared, unlike in DestroyRenderSurface, so the caller has to drop it.
void GfxDeviceClient::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    auto* client = static_cast<ThreadedRenderSurface*>(surface);
    if (client == nullptr)
        return;
    ForgetActiveSurface(client);
    if (!m_Serialize)
    {
        RenderSurfaceBase* real = client->GetRealSurface();
        if (m_RealDevice != nullptr && real != nullptr)
            m_RealDevice->DeallocRenderSurface(real);
        delete client;
        return;
    }
    WriteCommand(kGfxCmd_DeallocRenderSurface, client);
}

// A threaded client answers true without asking, since its PresentFrame just queues the present
// and returns.
bool GfxDeviceClient::IsPresentImmediate() const
{
    return m_Threaded || m_RealDevice == nullptr || m_RealDevice->IsPresentImmediate();
}

// Declares the contents of all bound targets as not needed, while the targets stay bound.
void GfxDeviceClient::ForgetActiveSurfaceContents()
{
    for (ThreadedRenderSurface* surface : m_ActiveColorSurfaces)
        if (surface != nullptr)
            surface->contentsState = kSurfaceContentsNone;
    if (m_ActiveDepthSurface != nullptr)
        m_ActiveDepthSurface->contentsState = kSurfaceContentsNone;
}

void GfxDeviceClient::ForgetSurfaceContents(RenderSurfaceBase* surface)
{
    if (surface != nullptr)
        static_cast<ThreadedRenderSurface*>(surface)->contentsState = kSurfaceContentsNone;
}

void GfxDeviceClient::RealDeviceHook()
{
    // On the calling thread, as the hook is meant to run.
    if (m_RealDevice != nullptr)
        m_RealDevice->RealDeviceHook();
}

// Without a device the answer is 0, which is kRTFormatColor8888.
int GfxDeviceClient::GetDefaultRTFormat() const
{
    return m_RealDevice != nullptr ? m_RealDevice->GetDefaultRTFormat() : 0;
}

// Without a device the answer is 2, which is kRTFormatColorHalf4.
int GfxDeviceClient::GetDefaultHDRRTFormat() const
{
    return m_RealDevice != nullptr ? m_RealDevice->GetDefaultHDRRTFormat() : 2;
}

// The lambda writes to a local variable, so it has to have run by the time CallReal returns. If it
// does not run, the initial value is the answer; the two queries below work the same way.
void* GfxDeviceClient::GetNativeGfxDevice()
{
    void* native = nullptr;
    CallReal([&](GfxThreadableDevice& real) { native = real.GetNativeGfxDevice(); });
    return native;
}

std::intptr_t GfxDeviceClient::GetNativeTexturePointer(TextureID texture)
{
    std::intptr_t native = 0;
    CallReal([&](GfxThreadableDevice& real) { native = real.GetNativeTexturePointer(texture); });
    return native;
}

bool GfxDeviceClient::IsValidState()
{
    // Starts as true, so a client with nothing to ask reports a valid state.
    bool valid = true;
    CallReal([&](GfxThreadableDevice& real) { valid = real.IsValidState(); });
    return valid;
}

// Returns only after the real device has finished. While a list is being recorded the guard sends
// this around the list, since a command stored for later could not be waited for.
void GfxDeviceClient::FinishRendering()
{
    const AtOnceWhileRecording atOnce(*this);
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->FinishRendering();
        return;
    }
    WriteCommandId(kGfxCmd_FinishRendering);
    SubmitAndWait();
}

// For use right after a command that the worker answers with a signal. After any other command the
// wait would not end, or would take a signal meant for a different call.
void GfxDeviceClient::SubmitAndWait()
{
    Submit();
    m_Worker->WaitForSignal();
}

// For its lifetime, makes commands take effect now even though a list is being recorded. With a
// worker they go to the main stream instead of the list; without one they are called directly.
// Outside recording nothing is changed.
GfxDeviceClient::AtOnceWhileRecording::AtOnceWhileRecording(GfxDeviceClient& client)
    : m_Client(client), m_Stream(client.m_CurrentStream), m_Serialize(client.m_Serialize)
{
    if (client.m_RecordingDepth == 0)
        return;
    if (client.m_Threaded)
        client.m_CurrentStream = &client.GetMainStream();
    else
        client.m_Serialize = false;
}

GfxDeviceClient::AtOnceWhileRecording::~AtOnceWhileRecording()
{
    // Restores both values whether or not they were changed, which also covers the early returns
    // of the methods that use the guard.
    m_Client.m_CurrentStream = m_Stream;
    m_Client.m_Serialize = m_Serialize;
}

bool GfxDeviceClient::CaptureScreenshot(int x, int y, int width, int height, std::uint8_t* rgba32)
{
    const AtOnceWhileRecording atOnce(*this);
    if (!m_Serialize)
        return m_RealDevice != nullptr &&
               m_RealDevice->CaptureScreenshot(x, y, width, height, rgba32);
    // The worker writes the result through this address and fills the caller's pixel memory, so
    // neither may go away before SubmitAndWait returns.
    std::uint8_t result = 0;
    WriteCommand(kGfxCmd_CaptureScreenshot,
                 CaptureScreenshotRecord{x, y, width, height, rgba32, &result});
    SubmitAndWait();
    return result != 0;
}

// Passes the image by address, so it is filled in place. The guard and the wait serve the same
// purpose as in CaptureScreenshot.
bool GfxDeviceClient::ReadbackImage(ImageReference& image, int x, int y, int width, int height,
                                    int destinationX, int destinationY)
{
    const AtOnceWhileRecording atOnce(*this);
    if (!m_Serialize)
        return m_RealDevice != nullptr &&
               m_RealDevice->ReadbackImage(image, x, y, width, height, destinationX, destinationY);
    std::uint8_t result = 0;
    WriteCommand(kGfxCmd_ReadbackImage, ReadbackImageRecord{&image, x, y, width, height,
                                                            destinationX, destinationY, &result});
    SubmitAndWait();
    return result != 0;
}

// Does not wait: the grab takes its place among the queued commands and sees what was drawn before
// it.
void GfxDeviceClient::GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth,
                                            int x, int y, int width, int height)
{
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->GrabIntoRenderTexture(RealSurfaceOf(color), RealSurfaceOf(depth), x, y,
                                                width, height);
        return;
    }
    WriteCommand(kGfxCmd_GrabIntoRenderTexture, GrabRecord{color, depth, x, y, width, height});
    Submit();
}

// Waits until the worker has restored the state, so whatever the caller does next comes after it.
void GfxDeviceClient::RestoreBackendState(void* contextHandle)
{
    const AtOnceWhileRecording atOnce(*this);
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->RestoreBackendState(contextHandle);
        return;
    }
    WriteCommand(kGfxCmd_RestoreBackendState, contextHandle);
    SubmitAndWait();
}

void GfxDeviceClient::NotifySurfaceRendered(RenderSurfaceBase* surface, int dimension, int face)
{
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->NotifySurfaceRendered(RealSurfaceOf(surface), dimension, face);
        return;
    }
    WriteCommand(kGfxCmd_NotifySurfaceRendered, SurfaceRenderedRecord{surface, dimension, face});
}

void GfxDeviceClient::RegisterNativeTexture(TextureID texture, std::intptr_t nativeHandle,
                                            int further)
{
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->RegisterNativeTexture(texture, nativeHandle, further);
        return;
    }
    // The handle is widened to 64 bits, which gives the record one layout whatever the size of a
    // pointer.
    WriteCommand(
        kGfxCmd_RegisterNativeTexture,
        NativeTextureRecord{texture, 0, static_cast<std::int64_t>(nativeHandle), further, 0});
    Submit();
}

void GfxDeviceClient::UnregisterNativeTexture(TextureID texture)
{
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->UnregisterNativeTexture(texture);
        return;
    }
    WriteCommand(kGfxCmd_UnregisterNativeTexture, std::int32_t(texture));
    Submit();
}

// Uploads mark a list being recorded as not reusable, because their data belongs to this one call.
void GfxDeviceClient::UploadTexture2D(TextureID texture, int dimension, const std::uint8_t* data,
                                      std::size_t dataSize, int width, int height, int format,
                                      int mipCount, std::uint32_t uploadFlags, int usageMode,
                                      int colorSpace)
{
    BlockReuse();
    // Tests m_Threaded and not m_Serialize: without a worker the upload reaches the device at
    // once, even in the middle of a recorded list.
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->UploadTexture2D(texture, dimension, data, dataSize, width, height, format,
                                          mipCount, uploadFlags, usageMode, colorSpace);
        return;
    }
    // The record holds a signed 32-bit size, so the data must stay within kMaxTextureDataSize.
    // Check this with DoesTextureDataSizeFit before the call.
    const int size = static_cast<int>(dataSize);
    WriteCommand(kGfxCmd_UploadTexture2D,
                 UploadTexture2DRecord{texture, dimension, size, width, height, format, mipCount,
                                       uploadFlags, usageMode, colorSpace});
    // Bit 1 of the flags sends the pointer alone, in which case the caller keeps the pixels alive
    // until the worker has used them. Otherwise the bytes are sent and the caller may free them.
    WriteBufferData(data, size, (uploadFlags & 1) != 0);
}

void GfxDeviceClient::UploadTextureSubData2D(TextureID texture, const std::uint8_t* data,
                                             std::size_t dataSize, int mipLevel, int x, int y,
                                             int width, int height, int format, int colorSpace)
{
    BlockReuse();
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->UploadTextureSubData2D(texture, data, dataSize, mipLevel, x, y, width,
                                                 height, format, colorSpace);
        return;
    }
    const int size = static_cast<int>(dataSize);
    WriteCommand(
        kGfxCmd_UploadTextureSubData2D,
        UploadSubData2DRecord{texture, size, mipLevel, x, y, width, height, format, colorSpace});
    // There is no flag for passing the pointer here, so the bytes themselves are sent.
    WriteBufferData(data, size, false);
}

void GfxDeviceClient::UploadTextureCube(TextureID texture, const std::uint8_t* data,
                                        std::size_t dataSize, std::size_t faceDataSize, int size,
                                        int format, int mipCount, std::uint32_t uploadFlags,
                                        int colorSpace)
{
    BlockReuse();
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->UploadTextureCube(texture, data, dataSize, faceDataSize, size, format,
                                            mipCount, uploadFlags, colorSpace);
        return;
    }
    // Sends the total size as well as the size of one face; the payload is the total, and the
    // reader needs the face size to find where each face begins.
    const int bytes = static_cast<int>(dataSize);
    WriteCommand(kGfxCmd_UploadTextureCube,
                 UploadTextureCubeRecord{texture, bytes, static_cast<std::int32_t>(faceDataSize),
                                         size, format, mipCount, uploadFlags, colorSpace});
    WriteBufferData(data, bytes, (uploadFlags & 1) != 0);
}

void GfxDeviceClient::UploadTexture3D(TextureID texture, const std::uint8_t* data,
                                      std::size_t dataSize, int width, int height, int depth,
                                      int format, int mipCount, std::uint32_t uploadFlags)
{
    BlockReuse();
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->UploadTexture3D(texture, data, dataSize, width, height, depth, format,
                                          mipCount, uploadFlags);
        return;
    }
    const int size = static_cast<int>(dataSize);
    WriteCommand(kGfxCmd_UploadTexture3D, UploadTexture3DRecord{texture, size, width, height, depth,
                                                                format, mipCount, uploadFlags});
    WriteBufferData(data, size, (uploadFlags & 1) != 0);
}

// In the stream the deletion comes after the draws already written, so they can still use the
// texture. It is not submitted here and travels with a later Submit.
void GfxDeviceClient::DeleteTexture(TextureID texture)
{
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->DeleteTexture(texture);
        return;
    }
    WriteCommand(kGfxCmd_DeleteTexture, std::int32_t(texture));
}

TextureQueryAnswer GfxDeviceClient::TextureQueryHook(TextureID texture, int a, int b, int c, int d,
                                                     int e)
{
    BlockReuse();
    const AtOnceWhileRecording atOnce(*this);
    if (!m_Serialize)
        return m_RealDevice != nullptr ? m_RealDevice->TextureQueryHook(texture, a, b, c, d, e)
                                       : TextureQueryAnswer{1, 1};
    // The worker fills this local variable through its address, which is why the call has to wait.
    // It starts with the same answer that the direct path gives without a device.
    TextureQueryAnswer answer{1, 1};
    WriteCommand(kGfxCmd_TextureQueryHook, TextureQueryRecord{{texture, a, b, c, d, e}, &answer});
    SubmitAndWait();
    return answer;
}

void GfxDeviceClient::TextureDataHook(TextureID texture, int a, int b, int c, const void* data,
                                      int dataSize, int further)
{
    BlockReuse();
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->TextureDataHook(texture, a, b, c, data, dataSize, further);
        return;
    }
    // The size announces the data that follows: none without a pointer.
    const int size = data != nullptr && dataSize > 0 ? dataSize : 0;
    WriteCommand(kGfxCmd_TextureDataHook, TextureDataRecord{texture, {a, b, c}, size, further});
    if (size != 0)
        WriteBufferData(data, size, false);
}

// Marks the bound targets as rendered before a draw. This is one step in the life of
// contentsState: Clear sets cleared, a draw sets rendered, losing a slot sets unbound with
// contents, and a present or discard sets it back to none.
void GfxDeviceClient::BeforeDrawCall()
{
    if (!m_TrackSurfaces)
        return;
    for (ThreadedRenderSurface* surface : m_ActiveColorSurfaces)
        if (surface != nullptr)
            surface->contentsState = kSurfaceContentsRendered;
    if (m_ActiveDepthSurface != nullptr)
        m_ActiveDepthSurface->contentsState = kSurfaceContentsRendered;
}

namespace
{
// The data of the immediate-mode commands that carry three values. The reader must expect the same
// 12 bytes.
struct ThreeFloats
{
    float x;
    float y;
    float z;
};
} // namespace

void GfxDeviceClient::SetGlobalDepthBias(float bias, float slopeBias)
{
    m_GlobalDepthBias = bias;
    m_GlobalSlopeDepthBias = slopeBias;
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->SetGlobalDepthBias(bias, slopeBias);
        return;
    }
    // The bias follows the id and the slope bias comes as a second value; the reader has to take
    // them in that order.
    WriteCommand(kGfxCmd_SetGlobalDepthBias, bias);
    m_CurrentStream->WriteValue(slopeBias);
}

// Submits after each vertex, while normals, colours and texture coordinates do not. Those belong
// to the vertex that follows them and reach the worker together with it.
void GfxDeviceClient::ImmediateVertex(float x, float y, float z)
{
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->ImmediateVertex(x, y, z);
        return;
    }
    WriteCommand(kGfxCmd_ImmediateVertex, ThreeFloats{x, y, z});
    Submit();
}

void GfxDeviceClient::ImmediateNormal(float x, float y, float z)
{
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->ImmediateNormal(x, y, z);
        return;
    }
    WriteCommand(kGfxCmd_ImmediateNormal, ThreeFloats{x, y, z});
}

void GfxDeviceClient::ImmediateColor(float r, float g, float b, float a)
{
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->ImmediateColor(r, g, b, a);
        return;
    }
    WriteCommand(kGfxCmd_ImmediateColor, ColorRGBAf(r, g, b, a));
}

void GfxDeviceClient::ImmediateTexCoordAll(float x, float y, float z)
{
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->ImmediateTexCoordAll(x, y, z);
        return;
    }
    WriteCommand(kGfxCmd_ImmediateTexCoordAll, ThreeFloats{x, y, z});
}

void GfxDeviceClient::ImmediateTexCoord(int unit, float x, float y, float z)
{
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->ImmediateTexCoord(unit, x, y, z);
        return;
    }
    WriteCommand(kGfxCmd_ImmediateTexCoord, ImmediateTexCoordRecord{unit, x, y, z});
}

// The record says whether channel assignments follow. They are copied, so the caller's pointer is
// not needed after the call.
void GfxDeviceClient::ImmediateBegin(GfxPrimitiveType topology, const ChannelAssigns* channels)
{
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->ImmediateBegin(topology, channels);
        return;
    }
    WriteCommand(kGfxCmd_ImmediateBegin,
                 ImmediateBeginRecord{static_cast<std::int32_t>(topology), channels != nullptr});
    if (channels != nullptr)
        m_CurrentStream->WriteValue(*channels);
    Submit();
}

void GfxDeviceClient::ImmediateEnd()
{
    // Done before the paths split, so that the targets are marked as rendered whether the draw
    // runs here or on the worker.
    BeforeDrawCall();
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            m_RealDevice->ImmediateEnd();
        return;
    }
    WriteCommandId(kGfxCmd_ImmediateEnd);
    Submit();
}

void GfxDeviceClient::ReleaseDeviceResources()
{
    // Goes through CallReal like DestroyGpuProgram, because the resources may still be in use by
    // draws the worker has not run.
    CallReal([](GfxThreadableDevice& real) { real.ReleaseDeviceResources(); });
}
