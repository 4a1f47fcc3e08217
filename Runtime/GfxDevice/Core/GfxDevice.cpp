// Base bodies of the device operations, the device globals and device
// creation.
#include "Runtime/GfxDevice/Core/GfxDevice.h"

#include "Runtime/Base/Containers/ThreadSharedObject.h"
#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Memory/MemoryLabel.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/DynamicVBO.h"
#include "Runtime/GfxDevice/Core/GpuProgram.h"
#include "Runtime/GfxDevice/Core/RenderSurface.h"
#include "Runtime/GfxDevice/Core/SkinningJobs.h"
#include "Runtime/GfxDevice/Core/VertexDeclarationEpoch.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <unordered_map>
#include <vector>

namespace
{
// The process-wide state behind the free functions below. mainDevice and realDevice may be the
// same object, or realDevice may be null, so code that deletes one has to consider the other.
struct DeviceGlobals
{
    GfxDevice* mainDevice = nullptr;
    GfxDevice* realDevice = nullptr;
    std::thread::id renderThread;
    std::unordered_map<int, GfxDeviceCreator> creators;
    std::unordered_map<TextureID, std::intptr_t> nativeTextures;
    std::vector<BeforeGfxDeviceCallback> beforeDeviceCallbacks;
    std::vector<PluginRenderEventCallback> pluginRenderEvents;
    GfxDevicePlatform platform;
    ClientGfxDeviceCreator clientCreator = nullptr;
};

DeviceGlobals& Globals()
{
    // Lives for the whole process: device creators register during static
    // initialisation, before any start-up stage.
    static DeviceGlobals s_Globals;
    return s_Globals;
}

std::atomic<std::int32_t> s_TextureIDCounter{0};
std::atomic<int> s_GfxThreadingMode{0};
std::atomic<std::int32_t> s_ComputeBufferIDCounter{0};

constexpr int kMaxBeforeDeviceCallbacks = 32;

int DefaultRenderingAPI()
{
    return 3;
}
int DefaultPhysicalMemoryMB()
{
    return 0;
}
int DefaultProcessorCount()
{
    // hardware_concurrency may return 0 when the count is unknown; that becomes 1, which
    // GetGfxDeviceCreationFlags treats as not threaded.
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}
bool DefaultHasCommandLineOption(const char*)
{
    return false;
}
} // namespace

GfxDevice::GfxDevice()
{
    m_Stats.Reset();
    m_SavedStats.Reset();
    m_SkinningJobs = std::make_unique<GfxSkinningJobs>();
    // A default node has null links, and InsertBefore dereferences the neighbour of the position
    // it is given. Both heads must therefore link to themselves before a buffer is linked.
    m_IndexBuffers.MakeHead();
    m_VertexBuffers.MakeHead();
    CreateImmediateState();
}

DynamicVBO* GfxDevice::GetDynamicVBO()
{
    // Only a created object is remembered. When CreateDynamicVBO answers null, the next call asks
    // again.
    if (m_DynamicVBO == nullptr)
        m_DynamicVBO = CreateDynamicVBO();
    return m_DynamicVBO;
}

void GfxDevice::DeleteDynamicVBO()
{
    delete m_DynamicVBO;
    // Clearing the pointer lets the destructor call this again after a back end has done so. A
    // later GetDynamicVBO would make a new object.
    m_DynamicVBO = nullptr;
}

void GfxDevice::ResetDynamicResources()
{
    if (DynamicVBO* dynamicVBO = GetDynamicVBO())
        dynamicVBO->NewFrame();
}

GfxDevice::~GfxDevice()
{
    // No job may still write into memory that is about to go. Back ends
    // complete them earlier, while their buffer writes can still be ended.
    CompleteAllSkinningJobs();
    // Back ends delete it earlier, while their buffer calls still reach them.
    DeleteDynamicVBO();
    DestroyImmediateState();
    // Buffers still alive belong to their owners; they only leave the lists.
    while (m_IndexBuffers.GetNext() != &m_IndexBuffers)
        m_IndexBuffers.GetNext()->RemoveFromList();
    // Each removal makes the head point at the following node, so the loop ends when the head is
    // linked to itself again.
    while (m_VertexBuffers.GetNext() != &m_VertexBuffers)
        m_VertexBuffers.GetNext()->RemoveFromList();
    // Declarations kept for this device (null ones too) must not reach one
    // made later at the same address.
    AdvanceVertexDeclarationEpoch();
}

// The default BeginExternalRendering and EndExternalRendering both come here, so user backface
// mode and forced culling do not survive a plug-in callback unless a back end overrides those
// calls.
void GfxDevice::InvalidateState()
{
    m_UserBackfaceMode = false;
    m_ForceCullMode = -1;
    ResetImmediateVertex();
}

void GfxDevice::SetInvertProjectionMatrix(bool invert)
{
    // The matrix elements below are negated in place, so the result depends on the stored sign.
    // Running twice with the same value would undo the flip while the flag still claimed it.
    if (invert == m_InvertProjectionMatrix)
        return;
    m_InvertProjectionMatrix = invert;
    m_BuiltinParamValues.GetWritableVectorParam(kShaderVecProjectionParams).x = invert ? -1.0f : 1.0f;
    Matrix4x4f& projection = m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatProj);
    projection[5] = -projection[5];
    projection[13] = -projection[13];
}

void GfxDevice::SetWorldMatrixAndType(const Matrix4x4f& matrix, TransformType type)
{
    SetWorldMatrix(matrix);
    // Bit 2 of the type marks a transform that reverses winding: type 5 (binary 101) inverts the
    // front face, type 3 (binary 011) does not.
    SetInvertFrontFace(((type >> 2) & 1) != 0);
}

void GfxDevice::CalculateDeviceProjectionMatrix(Matrix4x4f& m, bool glClipSpace, bool invertY) const
{
    // Under GL clip space the matrix stays as it is, even when invertY is set.
    if (glClipSpace)
        return;
    if (invertY)
    {
        // Elements are indexed row + 4 * column, so 1, 5, 9 and 13 form the whole second row;
        // negating it flips clip-space y. At the near plane, the depth step below turns z = -w
        // into 0, and at the far plane z = w stays w.
        m[1] = -m[1];
        m[5] = -m[5];
        m[9] = -m[9];
        m[13] = -m[13];
    }
    // Clip depth from [-w, w] to [0, w]: third row = average of rows three and four.
    for (int column = 0; column < 4; ++column)
        m[2 + 4 * column] = 0.5f * m[2 + 4 * column] + 0.5f * m[3 + 4 * column];
}

// Stores the fade and a copy rounded down to sixteenths. A fade of 0.4 gives floor(6.4) = 6 and so
// 0.375; a fade of 1 gives 16 steps, which is capped to 15/16. Only the upper end is capped.
void GfxDevice::SetLODFade(float fade)
{
    const float steps = std::floor(16.0f * fade);
    const float quantised = steps > 15.0f ? 15.0f / 16.0f : steps / 16.0f;
    m_BuiltinParamValues.SetVectorParam(kShaderVecLODFade, Vector4f(fade, quantised, 0.0f, 0.0f));
}

namespace
{
SubProgramDeleter s_SubProgramDeleter = nullptr;
}

void RegisterSubProgramDeleter(SubProgramDeleter deleter)
{
    s_SubProgramDeleter = deleter;
}

void GfxDevice::DestroySubProgram(Glintform::SubProgram* subProgram)
{
    // With no deleter registered the program is left alone, so the shader runtime has to register
    // one before variants are destroyed.
    if (subProgram != nullptr && s_SubProgramDeleter != nullptr)
        s_SubProgramDeleter(subProgram);
}

GpuProgram* GfxDevice::CreateGpuProgram(const std::string& text, CreateGpuProgramOutput& output)
{
    // The leading :: selects the free function; without it the name would resolve to this member,
    // which would call itself without end.
    return ::CreateGpuProgram(text, output);
}

void GfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    delete program;
}

void GfxDevice::AddBatchStats(int primitives, int vertices, int objects)
{
    m_Stats.AddStaticBatch(primitives, vertices, objects);
}

void GfxDevice::AddDrawStats(int primitives, int vertices, int objects)
{
    // These numbers go to the dynamic batch counters, whereas AddBatchStats feeds the static ones.
    m_Stats.AddDynamicBatch(primitives, vertices, objects);
}

void GfxDevice::IncrementSetPassCalls()
{
    m_Stats.IncrementSetPassCalls();
}

void GfxDevice::ReleaseSharedMeshData(ThreadSharedObject* data)
{
    // This and the two functions after it differ only in the memory label handed to Release, so
    // they are not interchangeable.
    if (data != nullptr)
        data->Release(kMemVertexData);
}

void GfxDevice::ReleaseSharedTextureData(ThreadSharedObject* data)
{
    if (data != nullptr)
        data->Release(kMemTexture);
}

void GfxDevice::ReleaseAsyncCommandArg(ThreadSharedObject* data)
{
    if (data != nullptr)
        data->Release(kMemTempJobAlloc);
}

bool GfxDevice::IsRenderTextureActive()
{
    const RenderSurfaceBase* color = GetActiveRenderColorSurface(0);
    // With no colour surface bound the answer is false, the same as for the back buffer.
    return color != nullptr && !color->isDefault;
}

void GfxDevice::SetFrustumPlanes(const Plane planes[6])
{
    for (int i = 0; i < 6; ++i)
        m_FrustumPlanes[i] = planes[i];
}

int GfxDevice::GetCurrentTargetWidth()
{
    RenderSurfaceBase* surface = GetActiveRenderColorSurface(0);
    return surface != nullptr ? surface->width : 0;
}

int GfxDevice::GetCurrentTargetHeight()
{
    RenderSurfaceBase* surface = GetActiveRenderColorSurface(0);
    return surface != nullptr ? surface->height : 0;
}

void GfxDevice::SetBackBufferColorSurface(RenderSurfaceBase* source)
{
    // The source is copied into the surface record already held, and m_BackBufferColor keeps its
    // value. Pointers obtained from GetBackBufferColorSurface therefore stay current. If either
    // side is null, nothing happens.
    if (m_BackBufferColor != nullptr && source != nullptr)
        CopyRenderSurface(m_BackBufferColor, source);
}

void GfxDevice::SetBackBufferDepthSurface(RenderSurfaceBase* source)
{
    if (m_BackBufferDepth != nullptr && source != nullptr)
        CopyRenderSurface(m_BackBufferDepth, source);
}

bool GfxDevice::SupportsRenderTextureSize(int width, int height, int, int) const
{
    const int maxSize = GetDeviceCaps().maxRenderbufferSize;
    // The limit is inclusive and applies to each side separately; the two format arguments play no
    // part here.
    return width <= maxSize && height <= maxSize;
}

TextureID GfxDevice::CreateTextureID()
{
    // fetch_add returns the old value, so the first ID is 1 and a fresh counter does not hand out
    // 0. NewTextureID draws on the same counter when there is no device, which keeps the two
    // sources from colliding.
    return s_TextureIDCounter.fetch_add(1, std::memory_order_seq_cst) + 1;
}

void GfxDevice::RegisterNativeTexture(TextureID texture, std::intptr_t nativeHandle, int)
{
    // Registering an ID again replaces its handle. The map has no lock, unlike the atomic ID
    // counters.
    Globals().nativeTextures[texture] = nativeHandle;
}

void GfxDevice::UnregisterNativeTexture(TextureID texture)
{
    Globals().nativeTextures.erase(texture);
}

void GfxDevice::SetGlobalDepthBias(float bias, float slopeBias)
{
    m_GlobalDepthBias = bias;
    m_GlobalSlopeDepthBias = slopeBias;
}

void GfxDevice::IssuePluginEvent(int eventID)
{
    // GetRealGfxDevice falls back to GetGfxDevice, which is fatal without a main device, so
    // absence is checked first.
    if (!IsGfxDevicePresent())
        return;
    GfxDevice& device = GetRealGfxDevice();
    // Callbacks run against the real device, which need not be this object. They must not register
    // or clear plug-in callbacks while running, because changing the vector would invalidate this
    // iteration.
    for (PluginRenderEventCallback callback : Globals().pluginRenderEvents)
    {
        // Each callback gets its own Begin/End pair, so one plug-in's state changes are dealt with
        // before the next one runs.
        device.BeginExternalRendering();
        callback(eventID);
        device.EndExternalRendering();
    }
}

void GfxDevice::InvokeExternalRenderCallback(void (*callback)(int), int eventID)
{
    BeginExternalRendering();
    // A null callback still passes through both bracketing calls and their state invalidation.
    if (callback != nullptr)
        callback(eventID);
    EndExternalRendering();
}

ComputeBufferID GfxDevice::CreateComputeBufferID()
{
    return s_ComputeBufferIDCounter.fetch_add(1, std::memory_order_seq_cst) + 1;
}

GfxBuffer* GfxDevice::GetFirstIndexBuffer() const
{
    GfxBufferListNode* first = m_IndexBuffers.GetNext();
    // A head linked to itself means an empty list. The head is a bare node and not a GfxBuffer, so
    // it must be filtered out before the cast.
    return first == &m_IndexBuffers ? nullptr : static_cast<GfxBuffer*>(first);
}

GfxBuffer* GfxDevice::GetFirstVertexBuffer() const
{
    GfxBufferListNode* first = m_VertexBuffers.GetNext();
    return first == &m_VertexBuffers ? nullptr : static_cast<GfxBuffer*>(first);
}

// The index flag must name the list the buffer is really in. With the wrong one, the end of the
// list is not recognised and the other head would be cast to a GfxBuffer. A buffer in no list has
// a null next link and yields null.
GfxBuffer* GfxDevice::GetNextBuffer(const GfxBuffer& buffer, bool index) const
{
    const GfxBufferListNode* head = index ? &m_IndexBuffers : &m_VertexBuffers;
    GfxBufferListNode* next = buffer.GetNext();
    return next == nullptr || next == head ? nullptr : static_cast<GfxBuffer*>(next);
}

VertexBuffer* GfxDevice::GetDefaultVertexBuffer(int slot, int count)
{
    ORVIX_PRECONDITION(slot == 0 || slot == 1, nullptr, "default vertex buffer slot %d", slot);
    // A reference to the slot, so a buffer created below is kept for later calls.
    VertexBuffer*& buffer = m_DefaultVertexBuffers[slot];
    if (buffer == nullptr)
        buffer = CreateVertexBuffer();
    if (buffer == nullptr)
        return nullptr;
    const std::size_t needed = static_cast<std::size_t>(std::max(count, 1)) * 8;
    if (buffer->GetSizeBytes() < needed)
    {
        // Entry counts grow to the next power of two, so slowly rising requests seldom refill the
        // buffer. A count of 100 needs 800 bytes and gets 128 entries, or 1024 bytes; requests up
        // to 128 then reuse it, provided the back end's update recorded the new size.
        std::size_t entries = 1;
        while (entries < static_cast<std::size_t>(std::max(count, 1)))
            entries <<= 1;
        const std::uint32_t first = slot == 1 ? 0x00FF0000u : 0xFFFFFFFFu;
        const std::uint32_t second = slot == 1 ? 255u : 0u;
        std::vector<std::uint32_t> data(entries * 2);
        for (std::size_t i = 0; i < entries; ++i)
        {
            data[i * 2] = first;
            data[i * 2 + 1] = second;
        }
        UpdateVertexBuffer(buffer, kGfxBufferUsageStatic, 1, entries * 8, data.data(), 0);
    }
    return buffer;
}

void GfxDevice::ReleaseDefaultVertexBuffers()
{
    // Iterating by reference clears the members themselves, so a repeated call deletes nothing
    // twice.
    for (VertexBuffer*& buffer : m_DefaultVertexBuffers)
    {
        if (buffer != nullptr)
            DeleteVertexBuffer(buffer);
        buffer = nullptr;
    }
    ReleaseImmediateBuffers();
}

// Mirrors y and leaves x and width alone. With target height 100, y 10 and height 30, the edges
// are 60 and 90, giving y 60 and height 30. With y 80 the edges are -10 and 20, so the part below
// 0 is cut off, leaving y 0 and height 20. Taking min and max also turns a negative height
// positive. The far edge is not clamped to targetHeight.
void GfxDevice::FlipRectY(GfxRectInt& rect, int targetHeight)
{
    const int a = targetHeight - rect.y - rect.height;
    const int b = targetHeight - rect.y;
    const int newY = std::max(0, std::min(a, b));
    rect.height = std::max(0, std::max(a, b) - newY);
    rect.y = newY;
}

void GfxThreadableDevice::SetShadersMainThread(GpuProgram* const*, const GpuProgramParameters* const*,
                                               const Glintform::PropertySheet* const*)
{
    ReportLogMessage("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead",
                     0, __FILE__, __LINE__, kLogModeError, 0);
}

GfxDevice& GetGfxDevice()
{
    GfxDevice* device = Globals().mainDevice;
    // Code that may run before a device exists has to use GetGfxDevicePtr or IsGfxDevicePresent
    // instead.
    if (device == nullptr)
        OrvixFatal("GetGfxDevice called before a graphics device exists");
    return *device;
}

GfxDevice* GetGfxDevicePtr()
{
    return Globals().mainDevice;
}

void SetGfxDevice(GfxDevice* device)
{
    // The previous device is neither deleted nor returned; whoever replaces it must have dealt
    // with it already.
    Globals().mainDevice = device;
}

bool IsGfxDevicePresent()
{
    return Globals().mainDevice != nullptr;
}

void SetRealGfxDevice(GfxDevice* device)
{
    Globals().realDevice = device;
    Globals().renderThread = std::this_thread::get_id();
}

void SetRenderThreadToCurrent()
{
    Globals().renderThread = std::this_thread::get_id();
}

GfxDevice& GetRealGfxDevice()
{
    GfxDevice* real = Globals().realDevice;
    return real != nullptr ? *real : GetGfxDevice();
}

TextureID NewTextureID()
{
    GfxDevice* device =
        Globals().realDevice != nullptr ? Globals().realDevice : Globals().mainDevice;
    // The device is asked first because CreateTextureID is virtual and may be overridden.
    if (device != nullptr)
        return device->CreateTextureID();
    return s_TextureIDCounter.fetch_add(1, std::memory_order_seq_cst) + 1;
}

void ReleaseTextureID(TextureID texture)
{
    GfxDevice* device =
        Globals().realDevice != nullptr ? Globals().realDevice : Globals().mainDevice;
    // Without a device the ID is simply dropped; the counter does not go back, so the number is
    // not handed out again.
    if (device != nullptr)
        device->FreeTextureID(texture);
}

// Meant for a real device separate from the main one. When both pointers name the same object,
// DestroyGfxDevice is the call that clears both.
void DestroyRealGfxDevice()
{
    GfxDevice*& real = Globals().realDevice;
    delete real;
    real = nullptr;
}

void DestroyGfxDevice()
{
    GfxDevice*& device = Globals().mainDevice;
    // When one object serves as both devices, the real pointer is cleared first so that it is not
    // left dangling after the delete.
    if (device == Globals().realDevice)
        Globals().realDevice = nullptr;
    delete device;
    device = nullptr;
    // The registered handles belonged to the device just destroyed.
    Globals().nativeTextures.clear();
}

void RegisterGfxDeviceCreator(int renderer, GfxDeviceCreator creator)
{
    Globals().creators[renderer] = creator;
}

void RegisterClientGfxDeviceCreator(ClientGfxDeviceCreator creator)
{
    Globals().clientCreator = creator;
}

void SetGfxThreadingMode(int mode)
{
    // Relaxed order is enough for the mode value itself, but it publishes no other data to a
    // thread that reads it.
    s_GfxThreadingMode.store(mode, std::memory_order_relaxed);
}

int GetGfxThreadingMode()
{
    return s_GfxThreadingMode.load(std::memory_order_relaxed);
}

GfxDevice* CreateRealGfxDevice(GfxDeviceRenderer renderer)
{
    int creatorKey = renderer;
    // The whole GL family shares one registration key, while the creator still receives the
    // renderer originally asked for and can tell the variants apart.
    if (IsGfxRendererGLFamily(renderer))
        creatorKey = kGfxRendererOpenGLES3x;
    else if (renderer != kGfxRendererMetal)
        return nullptr;
    auto found = Globals().creators.find(creatorKey);
    if (found == Globals().creators.end())
    {
        ConsolePrint("No graphics back end for renderer %d is linked in\n", static_cast<int>(renderer));
        return nullptr;
    }
    return found->second(renderer);
}

namespace
{
ClearQuadFunction s_ClearQuad = nullptr;
}

void RegisterClearQuadFunction(ClearQuadFunction function)
{
    s_ClearQuad = function;
}

bool DrawRegisteredClearQuad(int clearFlags, const ColorRGBAf& color, float depth, int stencil)
{
    if (s_ClearQuad == nullptr)
        return false;
    s_ClearQuad(clearFlags, color, depth, stencil);
    return true;
}

void SetGfxDevicePlatform(const GfxDevicePlatform& platform)
{
    Globals().platform = platform;
}

const GfxDevicePlatform& GetGfxDevicePlatform()
{
    // This refers to the live global, so a later SetGfxDevicePlatform changes what a holder of the
    // reference sees.
    return Globals().platform;
}

int GetSelectedRenderingAPI()
{
    auto query = Globals().platform.getSelectedRenderingAPI;
    return query != nullptr ? query() : DefaultRenderingAPI();
}

int GetPhysicalMemoryMB()
{
    auto query = Globals().platform.getPhysicalMemoryMB;
    return query != nullptr ? query() : DefaultPhysicalMemoryMB();
}

bool HasGfxCommandLineOption(const char* name)
{
    auto query = Globals().platform.hasCommandLineOption;
    return query != nullptr ? query(name) : DefaultHasCommandLineOption(name);
}

bool RegisterBeforeGfxDeviceCallback(BeforeGfxDeviceCallback callback)
{
    std::vector<BeforeGfxDeviceCallback>& callbacks = Globals().beforeDeviceCallbacks;
    // With 32 callbacks stored, the next registration is refused. Duplicates are not filtered, so
    // a callback registered twice runs twice.
    if (static_cast<int>(callbacks.size()) >= kMaxBeforeDeviceCallbacks)
    {
        ReportLogMessage("Callback registration failed. Increase kMaxCallback.", 0, __FILE__,
                         __LINE__, kLogModeError, 0);
        return false;
    }
    callbacks.push_back(callback);
    return true;
}

GfxDeviceRenderer RendererFromRenderingAPI(int api)
{
    switch (api)
    {
    case 2: return kGfxRendererOpenGLES20;
    case 3: return kGfxRendererOpenGLES3x;
    case 4: return kGfxRendererMetal;
    // An unknown API becomes the null renderer, for which CreateRealGfxDevice returns no device.
    default: return kGfxRendererNull;
    }
}

int GetGfxDeviceCreationFlags()
{
    auto processorQuery = Globals().platform.getProcessorCount;
    const int processors = processorQuery != nullptr ? processorQuery() : DefaultProcessorCount();
    const bool threaded = processors > 1 && !HasGfxCommandLineOption("batchmode") &&
                          !HasGfxCommandLineOption("automated");
    // Eight processors and neither option give 1 | 4 = 5; a single processor or "batchmode" gives
    // 4.
    return (threaded ? 1 : 0) | 4;
}

bool InitializeGfxDevice()
{
    // These run before the flags and the API are queried, so what they set up can still influence
    // both. A callback must not register another one here, since growing the vector would
    // invalidate the loop.
    for (BeforeGfxDeviceCallback callback : Globals().beforeDeviceCallbacks)
        callback();
    // Bit 2 of the flags asks for the real back end directly: no threaded
    // client is made at start-up, whatever bit 0 says.
    const std::uint32_t flags = static_cast<std::uint32_t>(GetGfxDeviceCreationFlags());
    const GfxDeviceRenderer renderer = RendererFromRenderingAPI(GetSelectedRenderingAPI());
    ClientGfxDeviceCreator clientCreator = Globals().clientCreator;
    // The flags reach only a registered client creator; the direct path chooses by renderer alone.
    GfxDevice* device =
        clientCreator != nullptr ? clientCreator(renderer, flags) : CreateRealGfxDevice(renderer);
    // The result is stored before the null check, so a failed creation leaves no main device. An
    // earlier device is not deleted here and has to be destroyed beforehand.
    SetGfxDevice(device);
    if (device == nullptr)
        return false;
    InitRenderingPathCaps(GetDeviceCaps(), GetPhysicalMemoryMB());
    Globals().nativeTextures.clear();
    return true;
}

std::string CheckGpuCapabilities()
{
    const int renderer = IsGfxDevicePresent() ? GetGfxDevice().GetRenderer() : kGfxRendererNull;
    // This calls the two-argument overload, not itself; without a device it checks against the
    // null renderer.
    return CheckGpuCapabilities(GetDeviceCaps(), renderer);
}

void RegisterPluginRenderEventCallback(PluginRenderEventCallback callback)
{
    // Null is rejected here because IssuePluginEvent calls every stored entry without checking.
    if (callback != nullptr)
        Globals().pluginRenderEvents.push_back(callback);
}

void ClearPluginRenderEventCallbacks()
{
    Globals().pluginRenderEvents.clear();
}

std::intptr_t LookupNativeTexture(TextureID texture)
{
    // find is used because operator[] would insert an entry for every unknown ID. A handle
    // registered as 0 cannot be told from a missing one.
    auto found = Globals().nativeTextures.find(texture);
    return found != Globals().nativeTextures.end() ? found->second : 0;
}
