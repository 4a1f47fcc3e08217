// GLES device core: creation and initialisation, invalidation and
// restoration of GL state, contexts, the frame protocol, clearing, thread
// ownership, lost contexts and release of device resources.
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/DeviceResourceReload.h"
#include "Runtime/GfxDevice/GLES/Internal/GLTranslationTables.h"
#include "Runtime/GfxDevice/GLES/Internal/GPUSkinningGLES.h"
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"

// Brings up an OpenGL ES device and keeps its cached state in step with the GL context beneath it.
// InitWithResolver makes a context current, starts the API layer, creates the master context
// record, builds the default states and then invalidates everything. GLContextRegistry keeps one
// record per context handle with its vertex array and framebuffer cache, and RestoreBackendState
// switches between records. After a context was recreated, HandleInvalidState has
// ReleaseDeviceResources forget the dead GL names before resources are rebuilt.
GLApiLayer* g_CurrentApi = nullptr;
DeviceStateGLES* g_CurrentDeviceState = nullptr;

namespace
{
// An alias rather than a native handle: once a record exists, SelectContext maps it to the first
// one created, whatever handle that was stored under.
constexpr std::uintptr_t kMasterContextKey = 1;

GfxDevice* CreateGLESForRenderer(int)
{
    // Level 4 leaves the choice to the selected rendering API; the renderer argument plays no
    // part.
    return CreateGfxDeviceGLES(4);
}

void RegisterGLESCreator(void*)
{
    RegisterGfxDeviceCreator(kGfxRendererOpenGLES3x, CreateGLESForRenderer);
}

StartupShutdownRegistrar s_GLESCreatorRegistrar(RegisterGLESCreator, nullptr);
} // namespace

GfxThreadableDevice* CreateGfxDeviceGLES(int requestedLevel)
{
    int level = requestedLevel;
    if (requestedLevel == 4)
    {
        const int api = GetSelectedRenderingAPI();
        // APIs 2 to 5 map to levels 1 to 4, so API 3 gives level 2. A value outside that range,
        // such as 0 or 7, gives kGLES31AEP.
        level = api >= 2 && api <= 5 ? api - 1 : kGLES31AEP;
    }
    auto device = std::make_unique<GfxDeviceGLES>();
    // On failure the unique_ptr destroys the device; on success ownership passes to the caller.
    if (!device->Init(level))
        return nullptr;
    return device.release();
}

GfxDeviceGLES::GfxDeviceGLES() : m_Contexts(nullptr)
{
}

GfxDeviceGLES::~GfxDeviceGLES()
{
    // Jobs still writing into mapped buffers end while the buffers work.
    CompleteAllSkinningJobs();
    // Its buffers go back through this device while it still works.
    DeleteDynamicVBO();
    ReleaseTextureRecords();
    // Back to the pool while it exists.
    ReleaseComputeBuffers();
    if (m_Contexts == nullptr)
        return; // never initialised: no GL objects
    ReleaseDefaultVertexBuffers();
    m_BackBufferBlitter.Release();
    ReleaseTFSkinningPrograms(m_Api);
    DestroyBufferPool();
    m_State.constantBuffers.ClearConstantBuffers(m_Api);
    m_VertexDeclCache.Clear();
    if (m_Api.Caps().gles.hasSamplerObjects && m_Api.Functions().DeleteSamplers != nullptr)
    {
        for (GLuint& sampler : m_State.builtinSamplers)
        {
            if (sampler != 0)
                m_Api.Functions().DeleteSamplers(1, &sampler);
            sampler = 0;
        }
    }
    m_Contexts->ReleaseAll(m_Api, m_Api.Caps().gles.isES31);
    m_Contexts.reset();
    // The globals are cleared only while they still point at this device, so one that has since
    // replaced it keeps its own.
    if (g_CurrentApi == &m_Api)
        g_CurrentApi = nullptr;
    if (g_CurrentDeviceState == &m_State)
        g_CurrentDeviceState = nullptr;
    // Comes last because the GL deletions above need the context that the hooks look after.
    GetGLESPlatformHooks().shutdown();
}

// Both failure returns come before m_Contexts is made, which is what the destructor tests to skip
// its GL clean-up.
bool GfxDeviceGLES::InitWithResolver(int level, GLEntryPointResolver resolver, void* resolverUser)
{
    if (level < kGLES20 || level > kGLES31AEP)
    {
        ConsolePrint("OPENGL LOG: unknown OpenGL ES device level %d\n", level);
        return false;
    }
    // The master context must exist before anything is looked up in it.
    if (!GetGLESPlatformHooks().init(level == kGLES20 ? 2 : 3))
        return false;
    m_Level = level;
    g_CurrentDeviceState = &m_State;
    m_Renderer = level == kGLES20 ? kGfxRendererOpenGLES20 : kGfxRendererOpenGLES3x;
    m_Contexts = std::make_unique<GLContextRegistry>();

    DeviceCaps& caps = GetDeviceCaps();
    m_Api.SetDirtyMatricesTarget(&m_State.dirtyMatrices);
    m_Api.Init(static_cast<GLESLevel>(level), caps, resolver, resolverUser);
    m_State.api = &m_Api;
    g_CurrentApi = &m_Api;

    // The registry is still empty, so this creates the first record, which becomes the master. It
    // must follow m_Api.Init, since the record may need a vertex array generated.
    RestoreBackendState(reinterpret_cast<void*>(kMasterContextKey));
    ConsolePrint("OPENGL LOG: Creating OpenGL%s%d.%d graphics device\n", " ES ",
                 caps.gles.glMajorVersion, caps.gles.glMinorVersion);
    InitDefaultDeviceStates();
    // The default states were set without touching the GL layer; this call resets that layer as
    // well.
    InvalidateState();

    m_ThreadableShaders = true;
    m_GlobalDepthBias = 0.0f;
    m_GlobalSlopeDepthBias = 0.0f;
    return true;
}

void GfxDeviceGLES::InitDefaultDeviceStates()
{
    GfxDepthState noDepth;
    noDepth.depthWrite = 0;
    noDepth.depthFunc = kFuncDisabled;
    m_State.defaultDepthState = static_cast<const DeviceDepthStateGLES*>(CreateDepthState(noDepth));
    GfxBlendState noColor;
    noColor.renderTargetWriteMask = 0;
    m_State.noColorWriteBlendState = static_cast<const DeviceBlendStateGLES*>(CreateBlendState(noColor));
    // RestoreBackendState already ran this once, before defaultDepthState existed, so it runs
    // again now that there is a depth state to install.
    SetDefaultDeviceStates(false);
    for (GLuint& sampler : m_State.builtinSamplers)
        sampler = 0;
    // With -1 the loops that run up to and including this index do nothing until a target is set.
    m_State.maxRandomWriteIndex = -1;
    for (int i = 0; i < 8; ++i)
    {
        m_State.randomWriteTextures[i] = 0;
        m_State.randomWriteBuffers[i] = 0;
    }
    for (std::uint64_t& serial : m_State.lastBarrierSerial)
        serial = 0;
    m_State.pendingBarriers = 0;
    // Starts above the zeros just stored in lastBarrierSerial.
    m_State.serial = 1;
}

// Depth goes back to the disabled, non-writing state from InitDefaultDeviceStates, while blend,
// stencil and raster use default-constructed descriptions. resetGLLayer is false where the caller
// has just reset the layer or will do so soon.
void GfxDeviceGLES::SetDefaultDeviceStates(bool resetGLLayer)
{
    if (resetGLLayer)
        m_Api.ResetState(m_Contexts->Current().vertexArray);
    m_State.depthState = m_State.defaultDepthState;
    m_State.blendState = static_cast<const DeviceBlendStateGLES*>(CreateBlendState(GfxBlendState()));
    m_State.stencilState = static_cast<const DeviceStencilStateGLES*>(CreateStencilState(GfxStencilState()));
    m_State.rasterState = static_cast<const DeviceRasterStateGLES*>(CreateRasterState(GfxRasterState()));
    m_RequestedRasterState = m_State.rasterState;
    m_State.scissorEnabled = false;
}

// Puts the cached bindings back to values that stand for nothing bound, such as unit -1 and a null
// program, so that later code does not rely on what GL held before.
void GfxDeviceGLES::ResetDeviceState(bool resetGLLayer)
{
    for (TextureUnitState& unit : m_State.textureUnits)
        unit = TextureUnitState();
    m_State.textureUnitCount = 0;
    m_State.activeTextureUnit = -1;
    m_State.activeProgramParams = nullptr;
    m_State.activeProgram = nullptr;
    m_State.stencilRef = -1;
    m_State.invertFrontFace = false;
    m_State.sRGBWrite = false;
    SetDefaultDeviceStates(resetGLLayer);
}

void GfxDeviceGLES::InvalidateState()
{
    GfxDevice::InvalidateState();
    m_State.dirtyMatrices = 7;
    ResetDeviceState(true);
    // Must follow ResetDeviceState, which clears invertFrontFace; GL therefore gets GL_CW here
    // unless the user backface mode is on.
    ApplyFrontFace();
    Framebuffers().Invalidate();
}

void GfxDeviceGLES::ApplyFrontFace()
{
    // Two inversions cancel out: when both flags are false or both are true the result is GL_CW,
    // and when just one is set it is GL_CCW.
    m_Api.Functions().FrontFace(m_State.invertFrontFace == m_UserBackfaceMode ? GL_CW : GL_CCW);
}

void GfxDeviceGLES::BeginExternalRendering()
{
    Framebuffers().PrepareForDraw();
}

int GfxDeviceGLES::GetDeviceLevel() const
{
    return m_Api.Caps().gles.level;
}

// Makes the record for a handle current, creating it on first use, and resets the API layer to
// that record's vertex array. The reset happens even when the record was already current.
ContextStateGLES& GLContextRegistry::SelectContext(GLApiLayer& api, std::uintptr_t handle, bool isES31)
{
    if (handle == kMasterContextKey && !m_Contexts.empty())
    {
        m_CurrentKey = m_MasterKey;
        m_Current = m_Master;
    }
    else if (m_Current == nullptr || handle != m_CurrentKey)
    {
        auto found = m_Contexts.find(handle);
        if (found == m_Contexts.end())
        {
            auto record = std::make_unique<ContextStateGLES>();
            if (isES31)
                record->vertexArray = api.GenVertexArray();
            // The first record becomes the master, which the alias key finds from then on.
            if (m_Contexts.empty())
            {
                m_MasterKey = handle;
                m_Master = record.get();
            }
            found = m_Contexts.emplace(handle, std::move(record)).first;
        }
        m_CurrentKey = handle;
        m_Current = found->second.get();
    }
    // Records outlive a lost context with their vertex array set to 0, so an existing record may
    // need a new one here.
    if (isES31 && m_Current->vertexArray == 0)
        m_Current->vertexArray = api.GenVertexArray();
    api.ResetState(m_Current->vertexArray);
    return *m_Current;
}

// Keeps the records but drops their GL objects. Clearing m_Current makes the next SelectContext
// look its record up again instead of trusting the old key.
void GLContextRegistry::ForgetGLObjects()
{
    for (auto& entry : m_Contexts)
    {
        entry.second->framebuffers.Destroy();
        entry.second->vertexArray = 0;
    }
    m_Current = nullptr;
    m_CurrentKey = 0;
}

void GLContextRegistry::ReleaseAll(GLApiLayer& api, bool isES31)
{
    for (auto& entry : m_Contexts)
    {
        if (isES31)
            api.DeleteVertexArray(entry.second->vertexArray);
        entry.second->framebuffers.Destroy();
    }
    m_Contexts.clear();
    m_Current = nullptr;
    m_Master = nullptr;
    m_CurrentKey = 0;
    m_MasterKey = 0;
}

void GfxDeviceGLES::RestoreBackendState(void* contextHandle)
{
    m_Contexts->SelectContext(m_Api, reinterpret_cast<std::uintptr_t>(contextHandle),
                              m_Api.Caps().gles.isES31);
    // False, because SelectContext has just reset the GL layer with this context's vertex array.
    ResetDeviceState(false);
    FramebufferCacheGLES& framebuffers = Framebuffers();
    if (!framebuffers.IsInitialized())
        framebuffers.Init(*this);
    framebuffers.ResetDefaultSetup(&m_BackBufferColor, &m_BackBufferDepth, 0);
    int width = 0;
    int height = 0;
    // The surface is asked for its size only while the back buffer has none; otherwise the
    // viewport already in m_State is kept and applied again.
    if (m_BackBufferColor->width == 0 && GetGLESPlatformHooks().surfaceSize(width, height))
    {
        framebuffers.SetDefaultSize(width, height);
        m_State.viewport = GfxRectInt{0, 0, width, height};
    }
    framebuffers.SetViewportRect(m_State.viewport);
}

void GfxDeviceGLES::BeginFrame()
{
    m_InsideFrame = true;
    // A new frame never needs the last one's pixels.
    Framebuffers().SelectPass(FramebufferCacheGLES::kPassDefault, true);
}

void GfxDeviceGLES::EndFrame()
{
    FramebufferCacheGLES& framebuffers = Framebuffers();
    framebuffers.SelectPass(FramebufferCacheGLES::kPassDefault, false);
    if (m_Api.Caps().gles.hasInvalidateFramebuffer && m_Api.Functions().InvalidateFramebuffer != nullptr)
    {
        // Depth and stencil of the back buffer are never presented.
        framebuffers.PrepareForDraw();
        framebuffers.InvalidateAttachments(0, true);
    }
    if (HasBufferPool())
        GetBufferPool().OnFrameEnd();
    m_InsideFrame = false;
}

void GfxDeviceGLES::PresentToScreen()
{
    GetGLESPlatformHooks().present(m_Stats);
}

// Returns false when the context is unusable, leaving the device untouched. Otherwise cached state
// is invalidated even if the context was not recreated, since it may no longer match GL.
bool GfxDeviceGLES::HandleInvalidState()
{
    bool recreated = false;
    if (!GetGLESPlatformHooks().checkState(recreated))
        return false;
    if (recreated)
        ReleaseDeviceResources();
    InvalidateState();
    return true;
}

void GfxDeviceGLES::FinishRendering()
{
    m_Api.Functions().Finish();
}

void GfxDeviceGLES::AcquireThreadOwnership()
{
    GetGLESPlatformHooks().acquireThread();
}

void GfxDeviceGLES::ReleaseThreadOwnership()
{
    GetGLESPlatformHooks().releaseThread();
}

void GfxDeviceGLES::ReleaseDeviceResources()
{
    // What the device owns here is its per-context GL state and its buffers'
    // and textures' GL names; the context records themselves stay, since the
    // engine holds their back-buffer surface records. Textures, shaders and
    // render textures then rebuild through their own systems.
    if (HasBufferPool())
        GetBufferPool().ForgetContents();
    ReleaseTFSkinningPrograms(m_Api);
    ForgetLiveBufferNames();
    ForgetComputeBufferNames();
    ForgetTextureNames();
    // Reloaded shaders must build fresh programs, not find the dead ones.
    m_State.linkedPrograms.Forget();
    m_Contexts->ForgetGLObjects();
    // ForgetGLObjects left no current record, so the master is selected again here, with a new
    // vertex array where ES 3.1 needs one, before callbacks and reloads create GL objects.
    RestoreBackendState(reinterpret_cast<void*>(kMasterContextKey));
    // Modules drop what they kept on the old context (their GL names are
    // already forgotten) before textures and shaders come back.
    InvokeGfxDeviceReleaseCallbacks();
    ReloadDeviceResources(kDeviceReloadAll);
    InvokeGfxDeviceRecreatedCallbacks();
    InvalidateState();
}

bool GfxDeviceGLES::CaptureScreenshot(int x, int y, int width, int height, std::uint8_t* rgba32)
{
    // Callers size the destination as width x height x 4 bytes.
    ORVIX_CHECK(rgba32 != nullptr && width > 0 && height > 0 && width <= INT32_MAX / 4 / height, false,
                "CaptureScreenshot: no destination, or a size that is not positive or overflows");
    m_Api.BindFramebuffer(1, m_Api.GetBinding(0));
    m_Api.Functions().ReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba32);
    return true;
}

void GfxDeviceGLES::Clear(int clearFlags, const ColorRGBAf& color, float depth, int stencil)
{
    Framebuffers().ClearPass(clearFlags, color, depth, stencil);
}

// GL clears obey the write masks, so each requested buffer first gets a copy of the current state
// with its writes switched on. A colour mask of 0, for example, would otherwise leave the colour
// buffer unchanged. These states stay set after the clear.
void GfxDeviceGLES::ClearCurrentTarget(bool colorOn, bool depthOn, bool stencilOn, const ColorRGBAf& color,
                                       int stencil, float depth)
{
    GLbitfield bits = 0;
    if (colorOn)
    {
        GfxBlendState writeAll = m_State.blendState->sourceState;
        writeAll.renderTargetWriteMask = 15;
        SetBlendState(CreateBlendState(writeAll));
        bits |= GL_COLOR_BUFFER_BIT;
        if (m_Api.Caps().gles.hasNVCoverageSample)
            bits |= GL_COVERAGE_BUFFER_BIT_NV;
    }
    if (depthOn)
    {
        GfxDepthState writeDepth = m_State.depthState->sourceState;
        writeDepth.depthWrite = 1;
        SetDepthState(CreateDepthState(writeDepth));
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (stencilOn)
    {
        GfxStencilState writeStencil = m_State.stencilState->sourceState;
        writeStencil.writeMask = 255;
        // Through the device that really executes, as a client would forward it.
        GfxDevice& device = IsGfxDevicePresent() ? GetRealGfxDevice() : *this;
        device.SetStencilState(CreateStencilState(writeStencil), m_State.stencilRef);
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    const float rgba[4] = {color.r, color.g, color.b, color.a};
    m_Api.ClearBuffers(bits, rgba, stencil, depth);
}
