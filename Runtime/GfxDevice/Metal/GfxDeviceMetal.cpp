// Device creation and capabilities, the frame, render targets and passes,
// viewport, scissor, transforms and the small operations of the interface.
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/DynamicVBO/GenericDynamicVBO.h"

#include <algorithm>
#include <cstring>

namespace
{
// Process-wide state the shell's entry points reach without a device.
struct MetalGlobals
{
    // Held by value: SetMetalShell replaces the whole struct, while a device already built keeps
    // its own shared reference to the framework device.
    MetalShell shell;
    GfxDeviceMetal* device = nullptr;
    // The frame's buffer, shared by everything that encodes. It is null before first use, after
    // TakeFrameCommandBuffer, and whenever the shell has no queue, so users test it first.
    std::shared_ptr<mtl::CommandBuffer> commandBuffer;
    std::atomic<std::uint32_t> frameCounter{0};
    // Written from a command buffer's completion handler, which the framework may run on another
    // thread, so it has to be atomic.
    std::atomic<std::int32_t> lastCompletedFrame{0};
};

// A function-local static is built on first call, so code running during static initialisation can
// reach it whatever the order of translation units.
MetalGlobals& Globals()
{
    static MetalGlobals globals;
    return globals;
}

// Creates a buffer only when none is held, so repeated calls within a frame keep encoding into the
// same one. Without a queue the pointer stays null.
void EnsureCommandBuffer()
{
    MetalGlobals& globals = Globals();
    if (globals.commandBuffer == nullptr && globals.shell.queue != nullptr)
        globals.commandBuffer = globals.shell.queue->commandBuffer();
}

GfxDevice* CreateMetalForRenderer(int)
{
    return CreateGfxDeviceMetal();
}

void RegisterMetalCreator(void*)
{
    RegisterGfxDeviceCreator(kGfxRendererMetal, CreateMetalForRenderer);
}

StartupShutdownRegistrar s_MetalCreatorRegistrar(RegisterMetalCreator, nullptr);

// Render-texture formats the device marks supported.
constexpr int kSupportedRenderTextureFormats[] = {0,  1,  2,  3,  4,  5,  6,  8, 11,
                                                  12, 13, 14, 15, 16, 17, 18, 19};

// The flip of the interface: y measured from the surface's top.
GfxRectInt FlippedForSurface(GfxRectInt rect, const RenderSurfaceBase* surface)
{
    // Only surfaces marked isDefault are flipped. The rectangle is taken by value, so the caller
    // keeps its unflipped copy for the getters.
    if (surface != nullptr && surface->isDefault)
        GfxDevice::FlipRectY(rect, surface->height);
    return rect;
}

// Equal descriptions give the same pointer, which lets the Set...State methods detect a change by
// comparing addresses. The slot owns the object, so callers must not delete what they get.
template <typename Device, typename Source, typename Map>
const Device* Intern(Map& map, const Source& source)
{
    auto& slot = map[source];
    // Looking up an unknown key inserts an empty slot, and the null test is what tells a first
    // request from a repeated one.
    if (slot == nullptr)
    {
        slot = std::make_unique<Device>();
        slot->sourceState = source;
    }
    return slot.get();
}
} // namespace

void SetMetalShell(const MetalShell& shell)
{
    Globals().shell = shell;
}

// Null before a device's constructor has finished and again after that device is destroyed.
GfxDeviceMetal* GetMetalDevice()
{
    return Globals().device;
}

MetalShell& GetMetalShell()
{
    return Globals().shell;
}

std::uint32_t GetMetalFrameCounter()
{
    return Globals().frameCounter.load();
}

// Stays 0 until a taken command buffer completes. Work of a frame with a higher number may still
// be running on the GPU.
std::int32_t GetMetalLastCompletedFrame()
{
    return Globals().lastCompletedFrame.load();
}

void InitMetalCaps(const std::string& deviceName, int physicalMemoryMB)
{
    ConsolePrint("Initializing Metal device caps\n");
    DeviceCaps& caps = GetDeviceCaps();
    caps.rendererString = deviceName;
    caps.vendorString = "Apple";
    caps.versionString = "Metal";
    caps.fullVersionString = "Metal";
    caps.driverVersionString = "Metal";
    caps.shaderCapsLevel = 30;
    // Rounds physical memory up to a power of two and reports a quarter of it as video memory:
    // 3000 MB goes to 4096 and gives 1024, while exactly 1024 stays and gives 256. A size of 1 or
    // less reports 0.
    int memory = 1;
    while (memory < physicalMemoryMB)
        memory <<= 1;
    caps.videoMemoryMB = physicalMemoryMB <= 1 ? 0.0f : static_cast<float>(memory / 4);
    // SetProjectionMatrix passes this flag on when it converts a projection for the device, so it
    // decides which clip space the shaders receive.
    caps.usesGLClipSpace = false;
    caps.maxTextureSize = caps.maxCubemapSize = caps.maxRenderbufferSize = 4096;
    caps.maxAnisotropy = 16;
    caps.maxTextureUnits = caps.maxTexCoords = caps.maxTextureImageUnits = 16;
    caps.maxColorAttachments = 4;
    caps.hasAnisotropicFiltering = caps.hasMultisampling = caps.hasTextureMaxLevel = true;
    caps.hasBlendMinMax = true;
    caps.blendFeatures[0] = caps.blendFeatures[1] = caps.blendFeatures[2] = true;
    caps.hasTimerQuery = caps.hasTransformFeedback = false;
    caps.has3DTextures = caps.hasDepthTextures = caps.hasDepthStencilTextures = true;
    caps.hasPackedDepthStencilFormat = caps.hasShadowSamplers = caps.hasHalfFloatVertices = true;
    caps.hasNativeDepthTexture = caps.hasNativeShadowMap = true;
    caps.npotSupport = caps.npotRenderTextureSupport = 2;
    caps.supportsRenderTextures = caps.supportsCubemapRenderTextures =
        caps.supportsRenderTextureMipmaps = true;
    caps.isGLES = caps.isDesktopGL = false;
    caps.immediateUsesDynamicVBO = caps.usesGenericVertexInputs = true;
    // Both devices leave partial clears to the clearing quad.
    caps.clearsPartialTargets = false;
    caps.textureFormatSupported[kTexFormatBGRA32] = true;
    for (int format = kTexFormatRHalf; format <= kTexFormatRGBAFloat; ++format)
        caps.textureFormatSupported[format] = true;
    for (int format = 30; format <= 33; ++format)
        caps.textureFormatSupported[format] = true;
    for (int format = 41; format <= 47; ++format)
        caps.textureFormatSupported[format] = true;
    // Cleared after the ranges above are filled in, so the format stays off even if one of them
    // covers it.
    caps.textureFormatSupported[kTexFormatAlpha16] = false;
    for (int format : kSupportedRenderTextureFormats)
        caps.renderTextureFormatSupported[format] = true;
}

// Returns a new object that the caller owns, or null when the shell has no framework device. In
// the null case the shared capability record is left untouched.
GfxDeviceMetal* CreateGfxDeviceMetal()
{
    // A reference, not a copy: if settleResolution changes the screen size through GetMetalShell,
    // the lines below read the new values.
    MetalShell& shell = Globals().shell;
    if (shell.settleResolution != nullptr)
        shell.settleResolution();
    ConsolePrint("Init: screen size %ux%u\n", static_cast<unsigned>(shell.screenWidth),
                 static_cast<unsigned>(shell.screenHeight));
    if (shell.device == nullptr)
        return nullptr;
    // The capabilities are in place before the constructor runs, so anything it calls already sees
    // this device's table.
    InitMetalCaps(shell.device->name(), GetPhysicalMemoryMB());
    return new GfxDeviceMetal(shell.device);
}

// Needs a non-null framework device, because the default attribute buffer is created from it here.
// The back-buffer records are members, so their addresses stay fixed for the device's life even as
// their contents are replaced.
GfxDeviceMetal::GfxDeviceMetal(std::shared_ptr<mtl::Device> device) : m_Device(std::move(device))
{
    m_World.SetIdentity();
    m_Projection.SetIdentity();
    m_WorldView.SetIdentity();
    // Passes bind programs through SetShadersThreadable with their values.
    m_ThreadableShaders = true;
    // A missing framework class is only reported; construction goes on.
    for (const char* name :
         {"MTLDepthStencilDescriptor", "MTLStencilDescriptor", "MTLRenderPipelineDescriptor",
          "MTLRenderPipelineColorAttachmentDescriptor", "MTLRenderPassDescriptor",
          "MTLRenderPassAttachmentDescriptor", "MTLRenderPassColorAttachmentDescriptor",
          "MTLRenderPassDepthAttachmentDescriptor", "MTLRenderPassStencilAttachmentDescriptor",
          "MTLSamplerDescriptor", "MTLVertexDescriptor", "MTLVertexAttributeDescriptor",
          "MTLVertexBufferLayoutDescriptor", "MTLTextureDescriptor"})
        if (mtl::ClassNamed(name) == nullptr)
            ConsolePrint("Metal class %s not found\n", name);
    for (RenderSurfaceMetal* record : {&m_BackBufferColorRecord, &m_BackBufferDepthRecord})
    {
        record->samples = 1;
        // Marks the records as the default surface, the condition under which viewport and scissor
        // rectangles are flipped.
        record->isDefault = 1;
    }
    m_BackBufferColorRecord.isColor = 1;
    m_BackBufferColor = &m_BackBufferColorRecord;
    m_BackBufferDepth = &m_BackBufferDepthRecord;
    // The ring gets its device before it is asked for a first buffer.
    m_Ring.SetDevice(m_Device);
    m_Ring.NextBuffer(true);
    InvalidateState();
    ResetFrameStats();
    m_Renderer = kGfxRendererMetal;
    m_GlobalDepthBias = m_GlobalSlopeDepthBias = 0.0f;
    m_UserBackfaceMode = false;
    const float ones[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Four floats of one, which vertex inputs without a channel in the declaration read in place
    // of real data.
    m_DefaultAttributes = m_Device->newBufferWithBytes(ones, sizeof(ones), 0);
    // Published last, so the free entry points cannot reach a half-built device.
    Globals().device = this;
}

GfxDeviceMetal::~GfxDeviceMetal()
{
    // An open encoder has to be ended before it is released, so this comes ahead of all other
    // teardown.
    EndRenderPass();
    // The dynamic buffer was built with a reference to this device, so it goes while the device's
    // members are still alive.
    DeleteDynamicVBO();
    ReleaseDefaultVertexBuffers();
    m_VertexDeclarations.Clear();
    ReleaseTextureRecords();
    m_Ring.Reset();
    m_DefaultAttributes.reset();
    // Another device may have registered itself since; its pointer must survive this one's
    // destruction.
    if (Globals().device == this)
        Globals().device = nullptr;
}

// Forgets what was last sent to the encoder. A new Metal encoder starts without the previous one's
// bindings, so trusting the old cache would leave a draw with missing buffers or state. Interned
// state objects and cached pipelines are kept, since they don't depend on an encoder.
void GfxDeviceMetal::InvalidateState()
{
    GfxThreadableDevice::InvalidateState();
    m_RasterDirty = m_DepthStencilDirty = m_TexturesDirty = true;
    // -1 and null stand for "nothing bound", so they match no real offset or buffer.
    std::fill(std::begin(m_VertexBufferOffsets), std::end(m_VertexBufferOffsets), -1);
    std::fill(std::begin(m_BoundStreamBuffers), std::end(m_BoundStreamBuffers), nullptr);
    m_CurrentPipeline = nullptr;
    // Makes the next SetStencilState with an ordinary reference value count as a change, even if
    // the state pointer is the same.
    m_StencilRef = -1;
}

// Frame

void GfxDeviceMetal::StartFrame(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    MetalGlobals& globals = Globals();
    globals.frameCounter.fetch_add(1);
    EnsureCommandBuffer();
    // The surfaces go through the main device when there is one, which need not be this object;
    // this device is addressed directly only when none is set.
    GfxDevice* mainDevice = GetGfxDevicePtr();
    (mainDevice != nullptr ? *mainDevice : *this).SetBackBufferColorSurface(color);
    (mainDevice != nullptr ? *mainDevice : *this).SetBackBufferDepthSurface(depth);
    // 1: load what the drawable holds.
    m_BackBufferColorRecord.loadAction = 1;
    // Set after the surfaces are copied in, because the copy overwrites the whole record, load
    // action included.
    m_BackBufferDepthRecord.loadAction = 1;
    // The binding takes the surfaces' one-shot actions, as every binding does.
    RenderSurfaceBase* colors[1] = {&m_BackBufferColorRecord};
    const RenderTargetSetup setup = MakeRenderTargetSetup(1, colors, &m_BackBufferDepthRecord, 0, -1, 0);
    // Usually not skipped as a repeat although the same two records are bound every frame: ending
    // the previous pass set colour 0 and depth of the binding to null.
    SetRenderTargets(setup);
    m_Ring.NextBuffer(true);
}

// Acquires the drawable once per counter value: a second BeginFrame in the same frame finds
// m_LastFrameSeen equal and skips the shell's callback. As that field starts at -1, a BeginFrame
// at counter 0 still acquires.
void GfxDeviceMetal::BeginFrame()
{
    MetalGlobals& globals = Globals();
    const std::int32_t frame = static_cast<std::int32_t>(globals.frameCounter.load());
    if (frame != m_LastFrameSeen)
    {
        // Both stay null if the shell has no callback or the callback sets nothing, and the
        // records then keep their contents.
        RenderSurfaceMetal* color = nullptr;
        RenderSurfaceMetal* depth = nullptr;
        if (globals.shell.startFrameRendering != nullptr)
            globals.shell.startFrameRendering(color, depth);
        // Copied into the record instead of replacing a pointer, so a binding that already refers
        // to the record sees the new drawable's texture.
        if (color != nullptr)
            CopyRenderSurface(&m_BackBufferColorRecord, color);
        if (depth != nullptr)
            CopyRenderSurface(&m_BackBufferDepthRecord, depth);
        m_LastFrameSeen = frame;
    }
    m_InsideFrame = true;
    // TakeFrameCommandBuffer may have emptied the shared pointer since the last frame.
    EnsureCommandBuffer();
}

// Closes the pass and reports statistics but commits nothing: the command buffer stays shared
// until TakeFrameCommandBuffer hands it over. The cached state is dropped because the next frame
// encodes into a new encoder.
void GfxDeviceMetal::FinishFrameEncoding()
{
    EndRenderPass();
    if (Globals().shell.frameStats != nullptr)
        Globals().shell.frameStats(m_Stats);
    InvalidateState();
}

// Hands the buffer to the caller, who must commit it. The shared pointer is left empty, so the
// next EnsureCommandBuffer starts a fresh buffer. Any open pass should be ended first, as Metal
// does not allow a commit with an encoder still open.
std::shared_ptr<mtl::CommandBuffer> GfxDeviceMetal::TakeFrameCommandBuffer()
{
    MetalGlobals& globals = Globals();
    std::shared_ptr<mtl::CommandBuffer> buffer = std::move(globals.commandBuffer);
    globals.commandBuffer = nullptr;
    if (buffer != nullptr)
    {
        // Captured by value now, since the counter may move on before the GPU is done: a buffer
        // taken in frame 7 that completes during frame 8 still records 7.
        const std::int32_t frame = static_cast<std::int32_t>(globals.frameCounter.load());
        // Added here because Metal accepts completion handlers only before the commit. The handler
        // refers to the globals and not to this device, so it may run after the device is gone.
        buffer->addCompletedHandler([frame](mtl::CommandBuffer&)
                                    { Globals().lastCompletedFrame.store(frame); });
    }
    return buffer;
}

// Unlike EnsureCommandBuffer this drops a buffer already held, so it belongs after that buffer has
// been committed.
void GfxDeviceMetal::ReplaceCommandBuffer()
{
    MetalGlobals& globals = Globals();
    globals.commandBuffer =
        globals.shell.queue != nullptr ? globals.shell.queue->commandBuffer() : nullptr;
}

void GfxDeviceMetal::SetBackBuffers(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (color != nullptr)
        CopyRenderSurface(&m_BackBufferColorRecord, color);
    if (depth != nullptr)
        CopyRenderSurface(&m_BackBufferDepthRecord, depth);
}

// Render targets and passes

void GfxDeviceMetal::SetRenderTargets(const RenderTargetSetup& setup)
{
    // Surfaces are compared by address, with count, mip level and face. Load and store actions are
    // not part of the test, so a setup differing only in those returns early and the earlier
    // actions stay in force.
    const bool same =
        std::equal(std::begin(setup.color), std::end(setup.color), std::begin(m_Binding.color)) &&
        setup.depth == m_Binding.depth && setup.colorCount == m_Binding.colorCount &&
        setup.mipLevel == m_Binding.mipLevel && setup.cubemapFace == m_Binding.cubemapFace;
    if (same)
        return;
    ++m_Stats.GetCounters().renderTargetChanges;
    // The new targets need a new encoder, which knows nothing of the state sent to the old one.
    InvalidateState();
    SetRenderTargetsNow(setup);
}

void GfxDeviceMetal::SetRenderTargetsNow(const RenderTargetSetup& setup)
{
    // Must come before the binding is overwritten: ending the pass reads the old colour surface
    // for its mipmaps and then nulls entries of m_Binding.
    EndRenderPass();
    m_Binding = setup;
    // State 0 means targets bound but no pass opened yet, 1 a pass open, 2 a pass ended. Only in
    // state 0 can Clear become the load action of the pass.
    m_PassState = 0;
    const RenderSurfaceBase* color = setup.color[0];
    // The size of the bound mip level: a 1024x512 surface at level 2 gives 256x128. Without a
    // colour surface the size is 0x0, and SendViewport then sends nothing.
    const int width = color != nullptr ? color->width >> std::max(0, setup.mipLevel) : 0;
    const int height = color != nullptr ? color->height >> std::max(0, setup.mipLevel) : 0;
    // Resets what is sent to the encoder, so a viewport or scissor has to be set after the
    // targets. The rectangles returned by the getters are not touched.
    m_Viewport = m_Scissor = GfxRectInt{0, 0, width, height};
}

// Builds the pass description from m_Binding and opens the encoder. Bit 1 of clearFlags clears
// colour, 2 depth and 4 stencil; with 3, stencil still follows the binding's own load action. The
// clear values matter only for attachments whose bit is set.
void GfxDeviceMetal::BeginRenderPass(int clearFlags, const ColorRGBAf& color, int stencil,
                                     float depth)
{
    // A face of -1, meaning no particular face, becomes slice 0.
    const std::uint32_t slice = static_cast<std::uint32_t>(std::clamp(m_Binding.cubemapFace, 0, 5));
    const std::uint32_t level = static_cast<std::uint32_t>(std::max(0, m_Binding.mipLevel));
    auto pass = mtl::New<mtl::RenderPassDescriptor>(mtl::ClassNamed("MTLRenderPassDescriptor"));
    const mtl::Class* colorClass = mtl::ClassNamed("MTLRenderPassColorAttachmentDescriptor");
    const int count = std::clamp(m_Binding.colorCount, 0, static_cast<int>(kMaxColorRenderTargets));
    for (int i = 0; i < count; ++i)
    {
        const RenderSurfaceMetal* surface = AsMetalSurface(m_Binding.color[i]);
        // An empty slot is skipped, not closed up, so later surfaces keep their attachment index
        // and still match the shader's outputs.
        if (surface == nullptr || surface->texture == nullptr)
            continue;
        auto attachment = mtl::New<mtl::RenderPassColorAttachmentDescriptor>(colorClass);
        attachment->texture = surface->texture;
        attachment->slice = slice;
        attachment->clearColor = {color.r, color.g, color.b, color.a};
        attachment->level = level;
        // A requested clear wins over the binding's action; otherwise the contents are dropped if
        // the binding says so, and loaded in the remaining cases.
        attachment->loadAction = (clearFlags & 1) != 0 ? mtl::LoadAction::Clear
                                 : m_Binding.colorLoadActions[i] == kSurfaceLoadDontCare
                                     ? mtl::LoadAction::DontCare
                                     : mtl::LoadAction::Load;
        attachment->storeAction = m_Binding.colorStoreActions[i] == kSurfaceStoreDontCare
                                      ? mtl::StoreAction::DontCare
                                      : mtl::StoreAction::Store;
        // A multisampled surface resolves into its single-sample texture whatever store action was
        // asked for. This action keeps the resolved image, not the individual samples.
        if (surface->samples >= 2)
        {
            attachment->storeAction = mtl::StoreAction::MultisampleResolve;
            attachment->resolveTexture = surface->secondTexture;
        }
        pass->colorAttachments[i] = attachment;
    }
    const RenderSurfaceMetal* depthSurface = AsMetalSurface(m_Binding.depth);
    const mtl::LoadAction depthLoad = m_Binding.depthLoadAction == kSurfaceLoadDontCare
                                          ? mtl::LoadAction::DontCare
                                          : mtl::LoadAction::Load;
    // Multisampled depth has no resolve target here, so its contents are dropped at the end of the
    // pass even when the binding asks to store them.
    const mtl::StoreAction depthStore =
        m_Binding.depthStoreAction == kSurfaceStoreDontCare ||
                (depthSurface != nullptr && depthSurface->samples >= 2)
            ? mtl::StoreAction::DontCare
            : mtl::StoreAction::Store;
    if (depthSurface != nullptr && depthSurface->texture != nullptr)
    {
        auto attachment = mtl::New<mtl::RenderPassDepthAttachmentDescriptor>(
            mtl::ClassNamed("MTLRenderPassDepthAttachmentDescriptor"));
        attachment->texture = depthSurface->texture;
        attachment->slice = slice;
        attachment->clearDepth = depth;
        attachment->loadAction = (clearFlags & 2) != 0 ? mtl::LoadAction::Clear : depthLoad;
        attachment->storeAction = depthStore;
        pass->depthAttachment = attachment;
    }
    // For a depth surface the second texture is the stencil. It has its own clear bit but shares
    // the depth load and store actions.
    if (depthSurface != nullptr && depthSurface->secondTexture != nullptr)
    {
        auto attachment = mtl::New<mtl::RenderPassStencilAttachmentDescriptor>(
            mtl::ClassNamed("MTLRenderPassStencilAttachmentDescriptor"));
        attachment->texture = depthSurface->secondTexture;
        attachment->slice = slice;
        attachment->clearStencil = static_cast<std::uint32_t>(stencil);
        attachment->loadAction = (clearFlags & 4) != 0 ? mtl::LoadAction::Clear : depthLoad;
        attachment->storeAction = depthStore;
        pass->stencilAttachment = attachment;
    }
    EnsureCommandBuffer();
    const std::shared_ptr<mtl::CommandBuffer>& commandBuffer = Globals().commandBuffer;
    // Leaves m_PassState unchanged, so a later EnsureRenderPass tries again.
    if (commandBuffer == nullptr)
        return;
    m_Encoder = commandBuffer->renderCommandEncoderWithDescriptor(*pass);
    if (m_Encoder == nullptr)
        return;
    // Set before the two calls below, which send nothing unless the state is 1. They are needed
    // because rectangles set while no pass was open have only been stored.
    m_PassState = 1;
    SendViewport();
    SendScissor();
}

// With the state left at 1 and no encoder, EnsureRenderPass opens nothing and viewport changes are
// only stored. Mipmaps are not generated here; that happens in EndRenderPass.
void GfxDeviceMetal::EndCurrentEncoder()
{
    if (m_Encoder != nullptr)
        m_Encoder->endEncoding();
    m_Encoder.reset();
}

void GfxDeviceMetal::EnsureRenderPass()
{
    // No clear bit is set, so the colour, depth and stencil values passed here have no effect.
    if (m_PassState != 1)
        BeginRenderPass(0, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 0, 1.0f);
}

void GfxDeviceMetal::EndRenderPass()
{
    if (m_PassState != 1)
        return;
    // EndCurrentEncoder may already have ended the encoder while the pass still counted as open.
    if (m_Encoder != nullptr)
        m_Encoder->endEncoding();
    m_Encoder.reset();
    const RenderSurfaceMetal* color = AsMetalSurface(m_Binding.color[0]);
    const std::uint32_t autoMips = kSurfaceCreateMipmap | kSurfaceCreateAutoGenMips;
    // Both flags are required, and only colour target 0 is handled. The blit comes after
    // endEncoding because a command buffer can have just one open encoder at a time.
    if (color != nullptr && color->texture != nullptr && (color->flags & autoMips) == autoMips &&
        Globals().commandBuffer != nullptr)
    {
        auto blit = Globals().commandBuffer->blitCommandEncoder();
        if (blit != nullptr)
        {
            blit->generateMipmapsForTexture(color->texture);
            blit->endEncoding();
        }
    }
    m_PassState = 2;
    // Keeps a finished pass from matching the next setup, so binding the same surface again really
    // starts over. Until then GetActiveRenderColorSurface(0) and the active depth surface are
    // null.
    m_Binding.color[0] = nullptr;
    m_Binding.depth = nullptr;
}

// The first clear after binding targets costs no draw: it becomes the load action of the pass and
// covers the whole attachment, regardless of viewport and scissor. Once a pass has been opened,
// clearing means drawing a quad.
void GfxDeviceMetal::Clear(int clearFlags, const ColorRGBAf& color, float depth, int stencil)
{
    if (m_PassState == 0)
    {
        BeginRenderPass(clearFlags, color, stencil, depth);
        return;
    }
    DrawRegisteredClearQuad(clearFlags, color, depth, stencil);
}

// Only marks the surface. The mark is picked up when the surface is next bound, so a pass already
// described is unaffected.
void GfxDeviceMetal::DiscardContents(RenderSurfaceBase*& surface)
{
    if (surface != nullptr)
        surface->loadAction = kSurfaceLoadDontCare;
}

RenderSurfaceBase* GfxDeviceMetal::GetActiveRenderColorSurface(int index)
{
    return index >= 0 && index < kMaxColorRenderTargets ? m_Binding.color[index] : nullptr;
}

// The caller owns the result and gives it back to DeallocRenderSurface. It has no textures yet,
// and BeginRenderPass skips such surfaces.
RenderSurfaceBase* GfxDeviceMetal::AllocRenderSurface(bool color)
{
    auto* surface = new RenderSurfaceMetal();
    surface->isColor = color ? 1 : 0;
    surface->samples = 1;
    return surface;
}

// Both pointers must be non-null. The whole record is assigned, isDefault, sample count and load
// action included, and the textures become shared between the two records.
void GfxDeviceMetal::CopyRenderSurface(RenderSurfaceBase* destination,
                                       const RenderSurfaceBase* source)
{
    auto* to = static_cast<RenderSurfaceMetal*>(destination);
    const auto* from = AsMetalSurface(source);
    *to = *from;
}

void GfxDeviceMetal::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    // Deleted as the derived type so that its texture references are released. The back-buffer
    // records are members of the device and must not be passed here.
    delete static_cast<RenderSurfaceMetal*>(surface);
}

void GfxDeviceMetal::SetBackBufferColorSurface(RenderSurfaceBase* source)
{
    // The test against the record itself avoids a pointless self-copy when the caller passes the
    // current back buffer.
    if (source != nullptr && source != &m_BackBufferColorRecord)
        CopyRenderSurface(&m_BackBufferColorRecord, source);
}

void GfxDeviceMetal::SetBackBufferDepthSurface(RenderSurfaceBase* source)
{
    if (source != nullptr && source != &m_BackBufferDepthRecord)
        CopyRenderSurface(&m_BackBufferDepthRecord, source);
}

// Viewport and scissor

void GfxDeviceMetal::SendViewport()
{
    // An empty viewport is not sent, so the encoder keeps the one it has. Depth maps to the full 0
    // to 1 range.
    if (m_PassState == 1 && m_Encoder != nullptr && m_Viewport.width > 0 && m_Viewport.height > 0)
        m_Encoder->setViewport({static_cast<double>(m_Viewport.x),
                                static_cast<double>(m_Viewport.y),
                                static_cast<double>(m_Viewport.width),
                                static_cast<double>(m_Viewport.height), 0.0, 1.0});
}

void GfxDeviceMetal::SendScissor()
{
    // Negative values are raised to 0 first, since converting -1 to an unsigned 64-bit number
    // would give an enormous one.
    if (m_PassState == 1 && m_Encoder != nullptr)
        m_Encoder->setScissorRect({static_cast<std::uint64_t>(std::max(0, m_Scissor.x)),
                                   static_cast<std::uint64_t>(std::max(0, m_Scissor.y)),
                                   static_cast<std::uint64_t>(std::max(0, m_Scissor.width)),
                                   static_cast<std::uint64_t>(std::max(0, m_Scissor.height))});
}

// Keeps two versions: the rectangle as passed for GetViewport, and the one flipped for the colour
// surface bound at this moment. With no pass open it is only stored, and BeginRenderPass sends it.
void GfxDeviceMetal::SetViewport(const GfxRectInt& rect)
{
    m_ViewportAsPassed = rect;
    m_Viewport = FlippedForSurface(rect, m_Binding.color[0]);
    SendViewport();
}

void GfxDeviceMetal::SetScissorRect(const GfxRectInt& rect)
{
    m_ScissorAsPassed = rect;
    m_Scissor = FlippedForSurface(rect, m_Binding.color[0]);
    SendScissor();
}

// Metal has no switch for the scissor test, so disabling it means setting a rectangle of the
// surface's size. GetScissorRect keeps returning the last rectangle passed in.
void GfxDeviceMetal::DisableScissor()
{
    const RenderSurfaceBase* color = m_Binding.color[0];
    m_Scissor = color != nullptr ? GfxRectInt{0, 0, color->width, color->height} : GfxRectInt{};
    SendScissor();
}

// Transforms

void GfxDeviceMetal::SetWorldMatrix(const Matrix4x4f& matrix)
{
    CopyMatrix4x4(matrix, m_World);
    // Bit 1 marks the world matrix as changed, bit 2 the view and bit 4 the projection.
    m_TransformDirty |= 1u;
}

void GfxDeviceMetal::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_TransformDirty |= 3u;
    m_BuiltinParamValues.SetMatrixParam(kShaderMatView, matrix);
    // Uses the device projection held at this moment, so the projection should be set before the
    // view.
    MulMatrix4x4(m_BuiltinParamValues.GetMatrixParam(kShaderMatProj), matrix,
                 m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatViewProj));
    // Setting a view resets the world matrix, so a world matrix has to be set after the view or it
    // is lost.
    m_World.SetIdentity();
}

void GfxDeviceMetal::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    // Two versions are kept: m_Projection as passed in, for GetProjectionMatrix, and the built-in
    // parameter, which is converted in place for the device's clip space and the inversion flag.
    Matrix4x4f& device = m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatProj);
    CopyMatrix4x4(matrix, device);
    CopyMatrix4x4(matrix, m_Projection);
    CalculateDeviceProjectionMatrix(device, GetDeviceCaps().usesGLClipSpace,
                                    m_InvertProjectionMatrix);
    m_TransformDirty |= 4u;
}

const Matrix4x4f& GfxDeviceMetal::GetWorldViewMatrix()
{
    // Recomputed only if world or view changed since the last call. The projection bit is left for
    // others: flags of 7 become 4 here.
    if ((m_TransformDirty & 3u) != 0)
    {
        MulMatrix4x4(m_BuiltinParamValues.GetMatrixParam(kShaderMatView), m_World, m_WorldView);
        m_TransformDirty &= ~3u;
    }
    return m_WorldView;
}

const Matrix4x4f& GfxDeviceMetal::GetViewMatrix() const
{
    return m_BuiltinParamValues.GetMatrixParam(kShaderMatView);
}

const Matrix4x4f& GfxDeviceMetal::GetDeviceProjectionMatrix() const
{
    return m_BuiltinParamValues.GetMatrixParam(kShaderMatProj);
}

// Marks raster and depth-stencil state for re-evaluation besides the projection; the depth-stencil
// objects are cached with a flip flag in their key.
void GfxDeviceMetal::SetInvertProjectionMatrix(bool invert)
{
    if (invert == m_InvertProjectionMatrix)
        return;
    GfxThreadableDevice::SetInvertProjectionMatrix(invert);
    m_TransformDirty |= 4u;
    m_RasterDirty = m_DepthStencilDirty = true;
}

void GfxDeviceMetal::SetInvertFrontFace(bool invert)
{
    if (invert != m_InvertFrontFace)
        m_RasterDirty = true;
    m_InvertFrontFace = invert;
}

// Render state objects, interned by value.

const DeviceBlendState* GfxDeviceMetal::CreateBlendState(const GfxBlendState& state)
{
    return Intern<DeviceBlendState>(m_BlendStates, state);
}

const DeviceDepthState* GfxDeviceMetal::CreateDepthState(GfxDepthState state)
{
    return Intern<DeviceDepthState>(m_DepthStates, state);
}

const DeviceStencilState* GfxDeviceMetal::CreateStencilState(const GfxStencilState& state)
{
    return Intern<DeviceStencilState>(m_StencilStates, state);
}

const DeviceRasterState* GfxDeviceMetal::CreateRasterState(const GfxRasterState& state)
{
    return Intern<DeviceRasterState>(m_RasterStates, state);
}

void GfxDeviceMetal::SetRasterState(const DeviceRasterState* state)
{
    // Comparing pointers is enough because equal states are interned to one object.
    if (state != m_RasterState)
        m_RasterDirty = true;
    m_RasterState = state;
}

void GfxDeviceMetal::SetDepthState(const DeviceDepthState* state)
{
    if (state != m_DepthState)
        m_DepthStencilDirty = true;
    m_DepthState = state;
}

void GfxDeviceMetal::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    // The reference value is compared as well, since it can change while the state object stays
    // the same.
    if (state != m_StencilState || stencilRef != m_StencilRef)
        m_DepthStencilDirty = true;
    m_StencilState = state;
    m_StencilRef = stencilRef;
}

void GfxDeviceMetal::SetUserBackfaceMode(bool enable)
{
    if (enable != m_UserBackfaceMode)
        m_RasterDirty = true;
    m_UserBackfaceMode = enable;
}

void GfxDeviceMetal::SetForceCullMode(int cullMode)
{
    if (cullMode != m_ForceCullMode)
        m_RasterDirty = true;
    m_ForceCullMode = cullMode;
}

void GfxDeviceMetal::SetWireframe(bool wire)
{
    if (wire != m_Wireframe)
        m_RasterDirty = true;
    m_Wireframe = wire;
}

DynamicVBO* GfxDeviceMetal::CreateDynamicVBO()
{
    return new GenericDynamicVBO(*this, kGfxBufferUsageStream, 4194304, 65536);
}

// Shell entry points

void MetalStartFrame(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    // Without a device nothing happens, and the frame counter does not advance either.
    if (Globals().device != nullptr)
        Globals().device->StartFrame(color, depth);
}

std::shared_ptr<mtl::CommandBuffer> MetalTakeFrameCommandBuffer()
{
    // Returns null without a device even if a shared command buffer exists; that buffer then stays
    // where it is.
    return Globals().device != nullptr ? Globals().device->TakeFrameCommandBuffer() : nullptr;
}

// Shares the current buffer without taking it or creating one, so the result is null between a
// take and the next EnsureCommandBuffer.
std::shared_ptr<mtl::CommandBuffer> GetCurrentCommandBuffer()
{
    return Globals().commandBuffer;
}

void MetalSetBackBuffers(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (Globals().device != nullptr)
        Globals().device->SetBackBuffers(color, depth);
}

// Goes past the comparison and the state reset of SetRenderTargets: the pass is restarted even for
// identical targets, and cached state stays unless the caller invalidates it.
void SetRenderTargetsNow(const RenderTargetSetup& setup)
{
    if (Globals().device != nullptr)
        Globals().device->SetRenderTargetsNow(setup);
}
