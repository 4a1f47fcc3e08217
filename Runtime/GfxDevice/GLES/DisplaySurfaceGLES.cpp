// Display buffers over the device's GL function table. The shown buffer is a
// renderbuffer at the native size standing in for the display layer's
// storage: ShowFrameGLES copies it onto the context's surface and presents.
// Framebuffers are bound through the device's binding cache so its cached
// state stays true.
#include "Runtime/GfxDevice/GLES/DisplaySurfaceGLES.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"

#include <initializer_list>

namespace
{
// Set by InitRenderingGLES and shared by every display surface. Until then they are false, which
// means no discards, no multisampled buffers and depth without stencil.
bool s_DiscardCapability = false;
bool s_MultisampleCapability = false;
bool s_PackedDepthStencilCapability = false;

const GLFunctions& GL()
{
    return g_CurrentApi->Functions();
}

void ReportGLError(const char* file, int line)
{
    // Reads a single error. If GL has recorded several, the rest stay queued and are reported by
    // later checks under a different line.
    const GLenum error = GL().GetError();
    if (error != GL_NO_ERROR)
        ConsolePrint("OpenGLES error 0x%04X in %s:%i\n", error, file, line);
}
#define GLES_CHECK() ReportGLError(__FILE__, __LINE__)

GfxDeviceGLES& Device()
{
    // The cast is unchecked, so this may be called only while the real device is the GLES one.
    return static_cast<GfxDeviceGLES&>(GetRealGfxDevice());
}

void BindDrawFramebuffer(GLuint framebuffer)
{
    // Slot 0 of the binding cache is the draw framebuffer and slot 1 the read framebuffer. Binding
    // past the cache would leave it holding an outdated name, and a later bind could be skipped.
    g_CurrentApi->BindFramebuffer(0, framebuffer);
}

void BindReadFramebuffer(GLuint framebuffer)
{
    g_CurrentApi->BindFramebuffer(1, framebuffer);
}

// OpenGL ES 3 invalidates; on OpenGL ES 2 the table's slot holds the
// discard extension's entry, which takes the same arguments.
void Discard(GLenum target, std::initializer_list<GLenum> attachments)
{
    // Discarding is just a hint to the driver, so leaving it out costs bandwidth but does not
    // change the picture.
    if (!s_DiscardCapability || GL().InvalidateFramebuffer == nullptr)
        return;
    const GLenum* list = attachments.begin();
    GL().InvalidateFramebuffer(target, static_cast<GLsizei>(attachments.size()), list);
    GLES_CHECK();
}

// Acts on the renderbuffer bound at the moment, so the caller binds the right one first. Colour
// and depth both come through here, which gives them the same size and sample count, as a complete
// framebuffer requires.
void MultisampleStorage(const OrvixDisplaySurfaceGLES& surface, GLenum format)
{
    GL().RenderbufferStorageMultisample(GL_RENDERBUFFER, surface.sampleCount, format,
                                        static_cast<GLsizei>(surface.renderWidth),
                                        static_cast<GLsizei>(surface.renderHeight));
    GLES_CHECK();
}

// Makes a surface with no GL storage behind it. It fills the depth place where the device expects
// a colour and depth pair but no depth buffer exists.
RenderSurfaceBase* DummySurface(RenderSurfaceBase* existing, bool color, int width, int height)
{
    RenderSurfaceBase* surface = Device().CreateSurfaceOverBuffer(existing, color, 0, 0, width, height, 1, true);
    surface->flags = kSurfaceCreateNeverUsed;
    return surface;
}

// Takes the pointer by reference and clears it, so a second call does nothing and later null tests
// see that the surface is gone.
void DestroyEngineSurface(RenderSurfaceBase*& surface)
{
    if (surface != nullptr)
        Device().DeallocRenderSurface(surface);
    surface = nullptr;
}
} // namespace

// Must run after the graphics device exists and before buffers are built, because the build
// functions read the flags set here. GLES 3 has the three features in core; GLES 2 looks up each
// extension. A wrong API value or a missing device is logged and returns false with the flags
// unchanged.
bool InitRenderingGLES(int api)
{
    if (api != kRenderingAPIOpenGLES2 && api != kRenderingAPIOpenGLES3)
    {
        ReportLogMessage("api == apiOpenGLES2 || api == apiOpenGLES3", 0, __FILE__, __LINE__, kLogModeError, 0);
        return false;
    }
    if (g_CurrentApi == nullptr)
    {
        ReportLogMessage("InitRenderingGLES before the graphics device exists", 0, __FILE__, __LINE__,
                         kLogModeError, 0);
        return false;
    }
    if (api == kRenderingAPIOpenGLES3)
    {
        s_DiscardCapability = s_MultisampleCapability = s_PackedDepthStencilCapability = true;
        return true;
    }
    s_DiscardCapability = g_CurrentApi->HasGLExtension("GL_EXT_discard_framebuffer");
    s_MultisampleCapability = g_CurrentApi->HasGLExtension("GL_APPLE_framebuffer_multisample");
    s_PackedDepthStencilCapability = g_CurrentApi->HasGLExtension("GL_OES_packed_depth_stencil");
    return true;
}

bool HasMultisampleCapabilityGLES()
{
    return s_MultisampleCapability;
}

// Creates the native-size buffer that ShowFrameGLES later copies to the screen, replacing an
// earlier one. It also sets colorStorageFormat, which BuildTargetBuffersGLES uses for multisampled
// storage, so it comes first. The order is system buffers, target buffers, depth buffer and then
// WrapEngineBuffersGLES.
void BuildSystemBuffersGLES(OrvixDisplaySurfaceGLES& surface)
{
    DestroySystemBuffersGLES(surface);
    ScopedGLContext scope(surface.context);
    surface.colorStorageFormat = GL_RGBA8;
    GL().GenRenderbuffers(1, &surface.shownColorRenderbuffer);
    GL().BindRenderbuffer(GL_RENDERBUFFER, surface.shownColorRenderbuffer);
    GL().RenderbufferStorage(GL_RENDERBUFFER, surface.colorStorageFormat,
                             static_cast<GLsizei>(surface.nativeWidth), static_cast<GLsizei>(surface.nativeHeight));
    GLES_CHECK();
    GL().GenFramebuffers(1, &surface.shownFramebuffer);
    BindDrawFramebuffer(surface.shownFramebuffer);
    GL().FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                 surface.shownColorRenderbuffer);
    GLES_CHECK();
}

void DestroySystemBuffersGLES(OrvixDisplaySurfaceGLES& surface)
{
    if (g_CurrentApi == nullptr)
        return;
    ScopedGLContext scope(surface.context);
    GL().BindRenderbuffer(GL_RENDERBUFFER, 0);
    // Framebuffer 0 is bound before the delete so that the framebuffer about to go is no longer
    // the current draw target.
    BindDrawFramebuffer(0);
    if (surface.shownColorRenderbuffer != 0)
    {
        GL().DeleteRenderbuffers(1, &surface.shownColorRenderbuffer);
        surface.shownColorRenderbuffer = 0;
    }
    // Without a target or multisampled framebuffer the depth buffer belongs
    // to the shown framebuffer.
    if (surface.targetFramebuffer == 0 && surface.multisampleFramebuffer == 0 && surface.depthRenderbuffer != 0)
    {
        GL().DeleteRenderbuffers(1, &surface.depthRenderbuffer);
        surface.depthRenderbuffer = 0;
    }
    if (surface.shownFramebuffer != 0)
    {
        // Deleted through the API layer and not the raw function table, in keeping with the binds
        // that also go through it.
        g_CurrentApi->DeleteFramebuffer(surface.shownFramebuffer);
        surface.shownFramebuffer = 0;
    }
    GLES_CHECK();
}

// Adds up to two stages in front of the shown buffer. A render size that differs from the native
// one, or a readable target, adds a texture; more than one sample adds a multisampled buffer.
// Rendering at 1024x768 for a 2048x1536 display with 4 samples gives both, and a frame then passes
// from multisampled buffer to texture to shown buffer. At native size with one sample neither is
// made, and the engine draws straight into the shown buffer.
void BuildTargetBuffersGLES(OrvixDisplaySurfaceGLES& surface)
{
    DestroyTargetBuffersGLES(surface);
    ScopedGLContext scope(surface.context);
    const GLsizei width = static_cast<GLsizei>(surface.renderWidth);
    const GLsizei height = static_cast<GLsizei>(surface.renderHeight);
    if (surface.renderWidth != surface.nativeWidth || surface.renderHeight != surface.nativeHeight ||
        surface.readableTarget)
    {
        if (surface.readableTarget)
            ConsolePrint("Display surface: CPU-readable targets use an ordinary texture here\n");
        GLint previousTexture = 0;
        // The texture is bound directly through GL below, so the previous binding is saved here
        // and put back afterwards. Otherwise the rest of the renderer would find a different
        // texture bound than it left.
        GL().GetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
        GL().GenTextures(1, &surface.targetColorTexture);
        GL().BindTexture(GL_TEXTURE_2D, surface.targetColorTexture);
        // Linear filters without mipmaps keep this one-level texture complete, and clamping to the
        // edge is what GLES 2 demands for sizes that are not powers of two.
        GL().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        GL().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        GL().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        GL().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        GL().TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        GLES_CHECK();
        GL().GenFramebuffers(1, &surface.targetFramebuffer);
        BindDrawFramebuffer(surface.targetFramebuffer);
        GL().FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                  surface.targetColorTexture, 0);
        GL().BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
        GLES_CHECK();
    }
    if (s_MultisampleCapability && surface.sampleCount > 1)
    {
        GL().GenRenderbuffers(1, &surface.multisampleColorRenderbuffer);
        GL().BindRenderbuffer(GL_RENDERBUFFER, surface.multisampleColorRenderbuffer);
        GL().GenFramebuffers(1, &surface.multisampleFramebuffer);
        BindDrawFramebuffer(surface.multisampleFramebuffer);
        MultisampleStorage(surface, surface.colorStorageFormat);
        GL().FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                     surface.multisampleColorRenderbuffer);
        GLES_CHECK();
    }
}

void DestroyTargetBuffersGLES(OrvixDisplaySurfaceGLES& surface)
{
    if (g_CurrentApi == nullptr)
        return;
    ScopedGLContext scope(surface.context);
    if (surface.targetColorTexture != 0)
        g_CurrentApi->DeleteTexture(surface.targetColorTexture);
    // The zeroed names matter as much as the deletes: the depth, wrap and present functions choose
    // their path by testing these fields against 0.
    surface.targetColorTexture = 0;
    // Both bindings are reset because PreparePresentGLES can leave either one on a framebuffer
    // that is deleted below.
    BindDrawFramebuffer(0);
    BindReadFramebuffer(0);
    if (surface.targetFramebuffer != 0)
        g_CurrentApi->DeleteFramebuffer(surface.targetFramebuffer);
    surface.targetFramebuffer = 0;
    if (surface.multisampleColorRenderbuffer != 0)
        GL().DeleteRenderbuffers(1, &surface.multisampleColorRenderbuffer);
    surface.multisampleColorRenderbuffer = 0;
    if (surface.multisampleFramebuffer != 0)
        g_CurrentApi->DeleteFramebuffer(surface.multisampleFramebuffer);
    surface.multisampleFramebuffer = 0;
    GLES_CHECK();
}

// Attaches depth to the framebuffer the engine draws into, so it must run after
// BuildTargetBuffersGLES has settled which one that is. Surfaces with noDepthAndStencil lose their
// old depth buffer and get no new one.
void BuildDepthBufferGLES(OrvixDisplaySurfaceGLES& surface)
{
    DestroyDepthBufferGLES(surface);
    if (surface.noDepthAndStencil)
        return;
    ScopedGLContext scope(surface.context);
    surface.depthStorageFormat = s_PackedDepthStencilCapability ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT24;
    GL().GenRenderbuffers(1, &surface.depthRenderbuffer);
    GL().BindRenderbuffer(GL_RENDERBUFFER, surface.depthRenderbuffer);
    // Depth must have the same sample count as the colour buffer it joins. The test is the exact
    // opposite of the one that creates the multisampled colour buffer.
    if (!s_MultisampleCapability || surface.sampleCount <= 1)
        GL().RenderbufferStorage(GL_RENDERBUFFER, surface.depthStorageFormat,
                                 static_cast<GLsizei>(surface.renderWidth), static_cast<GLsizei>(surface.renderHeight));
    else
        MultisampleStorage(surface, surface.depthStorageFormat);
    GLES_CHECK();
    // The first stage of the chain wins: multisampled, then the off-screen target, then the shown
    // framebuffer. WrapEngineBuffersGLES makes the same choice, and the two must stay in step.
    const GLuint framebuffer = surface.multisampleFramebuffer != 0 ? surface.multisampleFramebuffer
                               : surface.targetFramebuffer != 0    ? surface.targetFramebuffer
                                                                   : surface.shownFramebuffer;
    BindDrawFramebuffer(framebuffer);
    GL().FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, surface.depthRenderbuffer);
    // One packed renderbuffer serves both attachment points. Without packed support there is no
    // stencil buffer.
    if (s_PackedDepthStencilCapability)
        GL().FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                     surface.depthRenderbuffer);
    GLES_CHECK();
}

void DestroyDepthBufferGLES(OrvixDisplaySurfaceGLES& surface)
{
    if (surface.depthRenderbuffer == 0 || g_CurrentApi == nullptr)
        return;
    ScopedGLContext scope(surface.context);
    GL().DeleteRenderbuffers(1, &surface.depthRenderbuffer);
    surface.depthRenderbuffer = 0;
}

// Presents the GL buffers to the engine as surfaces, so it must run again whenever the buffers are
// rebuilt. The engine pair covers the stage being drawn into. The existing engine surfaces are
// handed back to the device for this, while the system and resolve surfaces are destroyed and
// created anew.
void WrapEngineBuffersGLES(OrvixDisplaySurfaceGLES& surface)
{
    GfxDeviceGLES& device = Device();
    const int renderWidth = static_cast<int>(surface.renderWidth);
    const int renderHeight = static_cast<int>(surface.renderHeight);
    const int nativeWidth = static_cast<int>(surface.nativeWidth);
    const int nativeHeight = static_cast<int>(surface.nativeHeight);
    GLuint framebuffer = surface.shownFramebuffer;
    GLuint colorStorage = surface.shownColorRenderbuffer;
    bool colorIsTexture = false;
    if (surface.multisampleFramebuffer != 0)
    {
        framebuffer = surface.multisampleFramebuffer;
        colorStorage = surface.multisampleColorRenderbuffer;
    }
    else if (surface.targetFramebuffer != 0)
    {
        framebuffer = surface.targetFramebuffer;
        colorStorage = surface.targetColorTexture;
        // Tells the device that the storage name is a texture. The other two choices are
        // renderbuffers, whose names belong to a separate GL namespace.
        colorIsTexture = true;
    }
    surface.engineColorBuffer = device.CreateSurfaceOverBuffer(surface.engineColorBuffer, true, colorStorage,
                                                               surface.colorStorageFormat, renderWidth,
                                                               renderHeight, surface.sampleCount, true,
                                                               colorIsTexture);
    if (surface.depthRenderbuffer != 0)
        surface.engineDepthBuffer = device.CreateSurfaceOverBuffer(surface.engineDepthBuffer, false,
                                                                   surface.depthRenderbuffer,
                                                                   surface.depthStorageFormat, renderWidth,
                                                                   renderHeight, surface.sampleCount, true);
    else
        surface.engineDepthBuffer = DummySurface(surface.engineDepthBuffer, false, renderWidth, renderHeight);
    device.BindSurfacesToFramebuffer(surface.engineColorBuffer, surface.engineDepthBuffer, framebuffer);

    DestroyEngineSurface(surface.systemColorBuffer);
    DestroyEngineSurface(surface.systemDepthBuffer);
    DestroyEngineSurface(surface.resolveTargetBuffer);
    // The system pair stands for the shown buffer and is made only when the engine draws somewhere
    // else. Otherwise both pointers stay null, since the engine pair already covers the shown
    // buffer.
    if (surface.multisampleFramebuffer != 0 || surface.targetFramebuffer != 0)
    {
        surface.systemColorBuffer = device.CreateSurfaceOverBuffer(nullptr, true, surface.shownColorRenderbuffer,
                                                                   surface.colorStorageFormat, nativeWidth,
                                                                   nativeHeight, 1, true);
        surface.systemDepthBuffer = DummySurface(nullptr, false, nativeWidth, nativeHeight);
        device.BindSurfacesToFramebuffer(surface.systemColorBuffer, surface.systemDepthBuffer,
                                         surface.shownFramebuffer);
        // Only the full chain needs this surface. Its presence also tells PreparePresentGLES to
        // scale from the resolved texture and not from the multisampled colour buffer.
        if (surface.multisampleFramebuffer != 0 && surface.targetFramebuffer != 0)
            surface.resolveTargetBuffer = device.CreateSurfaceOverBuffer(
                nullptr, true, surface.targetColorTexture, GL_RGBA8, renderWidth, renderHeight, 1, true, true);
    }
}

void DestroyEngineBuffersGLES(OrvixDisplaySurfaceGLES& surface)
{
    // Without a device the surfaces cannot be released through it, so the pointers are left as
    // they are.
    if (!IsGfxDevicePresent())
        return;
    DestroyEngineSurface(surface.engineColorBuffer);
    DestroyEngineSurface(surface.systemColorBuffer);
    DestroyEngineSurface(surface.engineDepthBuffer);
    DestroyEngineSurface(surface.systemDepthBuffer);
    DestroyEngineSurface(surface.resolveTargetBuffer);
}

namespace
{
PresentFrameHooks s_PresentHooks;

// The engine surface over the resolved frame: the resolve target when the
// frame was multisampled into an off-screen target, the shown buffer when it
// was multisampled straight to it, else what the engine drew into.
RenderSurfaceBase* ResolvedFrameSurface(const OrvixDisplaySurfaceGLES& surface)
{
    // The sample count alone is not enough: with multisampling unavailable no such framebuffer was
    // built, and the engine's own colour buffer already holds the final samples.
    const bool multisampled = surface.sampleCount > 1 && surface.multisampleFramebuffer != 0;
    if (multisampled && surface.targetFramebuffer != 0)
        return surface.resolveTargetBuffer;
    if (multisampled)
        return surface.systemColorBuffer;
    return surface.engineColorBuffer;
}

void CaptureFromResolvedFrame(OrvixDisplaySurfaceGLES& surface)
{
    RenderSurfaceBase* color = ResolvedFrameSurface(surface);
    if (color == nullptr || !IsGfxDevicePresent())
        return;
    RenderTargetSetup setup;
    setup.color[0] = color;
    setup.depth = surface.engineDepthBuffer;
    setup.colorCount = 1;
    // The capture hook takes no arguments, so the resolved frame is made the current render target
    // before it is called.
    Device().SetRenderTargets(setup);
    s_PresentHooks.captureScreenshot();
}
} // namespace

void SetPresentFrameHooks(const PresentFrameHooks& hooks)
{
    s_PresentHooks = hooks;
}

// Brings a finished frame into the shown buffer in a fixed order: resolve the samples, take a
// pending screenshot, tell the frame hook, scale to native size, then discard what is no longer
// needed. ShowFrameGLES does the actual presenting afterwards.
void PreparePresentGLES(OrvixDisplaySurfaceGLES& surface)
{
    ScopedGLContext scope(surface.context);
    const GLint renderWidth = static_cast<GLint>(surface.renderWidth);
    const GLint renderHeight = static_cast<GLint>(surface.renderHeight);
    if (s_MultisampleCapability && surface.sampleCount > 1 && surface.multisampleFramebuffer != 0)
    {
        BindReadFramebuffer(surface.multisampleFramebuffer);
        // Without an off-screen target the render size equals the native size, so the samples can
        // be resolved straight into the shown buffer. This blit cannot scale, because GLES 3
        // requires equal rectangles when the source is multisampled.
        BindDrawFramebuffer(surface.targetFramebuffer != 0 ? surface.targetFramebuffer : surface.shownFramebuffer);
        // Only colour is resolved, so depth and stencil are dropped first, and a tiled GPU need
        // not write them to memory.
        Discard(GL_READ_FRAMEBUFFER, {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT});
        GL().BlitFramebuffer(0, 0, renderWidth, renderHeight, 0, 0, renderWidth, renderHeight, GL_COLOR_BUFFER_BIT,
                             GL_NEAREST);
        GLES_CHECK();
    }
    // Done after the resolve and before the scaling, so with an off-screen target the capture has
    // the render size and not the native size. Both hooks must be set, as one is asked and the
    // other is called.
    if (surface.screenshotSource != 0 && s_PresentHooks.isScreenshotPending != nullptr &&
        s_PresentHooks.captureScreenshot != nullptr && s_PresentHooks.isScreenshotPending())
        CaptureFromResolvedFrame(surface);
    if (s_PresentHooks.frameResolved != nullptr)
        s_PresentHooks.frameResolved();
    if (surface.targetColorTexture != 0)
    {
        // The target texture exists but WrapEngineBuffersGLES has not supplied the system pair.
        // The frame cannot be scaled, and the return also skips the discards below.
        if (surface.systemColorBuffer == nullptr || surface.systemDepthBuffer == nullptr)
        {
            ReportLogMessage("surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0", 0, __FILE__,
                             __LINE__, kLogModeError, 0);
            return;
        }
        PlayerBlitToBackbuffer(surface.resolveTargetBuffer != nullptr ? surface.resolveTargetBuffer
                                                                       : surface.engineColorBuffer,
                               surface.systemColorBuffer, surface.systemDepthBuffer);
        GLES_CHECK();
    }
    // These discards must follow the scaling, which still reads the target texture's colour. For
    // the shown framebuffer just depth and stencil are dropped, because ShowFrameGLES has yet to
    // copy its colour.
    if (s_DiscardCapability)
    {
        if (surface.multisampleFramebuffer != 0)
        {
            BindReadFramebuffer(surface.multisampleFramebuffer);
            Discard(GL_READ_FRAMEBUFFER, {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT});
        }
        if (surface.targetFramebuffer != 0)
        {
            BindDrawFramebuffer(surface.targetFramebuffer);
            Discard(GL_DRAW_FRAMEBUFFER, {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT});
        }
        BindDrawFramebuffer(surface.shownFramebuffer);
        Discard(GL_DRAW_FRAMEBUFFER, {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT});
    }
}

// Expects PreparePresentGLES to have filled the shown buffer. The blit stretches the native size
// to whatever size the context's surface has now, so the picture still fills it when the two
// differ.
void ShowFrameGLES(OrvixDisplaySurfaceGLES& surface)
{
    if (surface.context == 0 || surface.shownColorRenderbuffer == 0)
        return;
    ScopedGLContext scope(surface.context);
    int width = 0;
    int height = 0;
    GetGLContextSurfaceSize(surface.context, width, height);
    BindReadFramebuffer(surface.shownFramebuffer);
    // Framebuffer 0 is the context's own surface, the one that PresentGLContext puts on screen.
    BindDrawFramebuffer(0);
    GL().BlitFramebuffer(0, 0, static_cast<GLint>(surface.nativeWidth), static_cast<GLint>(surface.nativeHeight), 0,
                         0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    GLES_CHECK();
    PresentGLContext(surface.context);
}

// Draws the source over the whole of the colour surface and returns false when a surface, the
// device or the blitter is missing. The source must be backed by a texture, since its textureID is
// what gets sampled. Render targets, viewport and scissor are changed and not restored.
bool PlayerBlitToBackbuffer(RenderSurfaceBase* source, RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (source == nullptr || color == nullptr || !IsGfxDevicePresent())
        return false;
    GfxDeviceGLES& device = Device();
    BlitterGLES* blitter = device.GetBackBufferBlitter();
    if (blitter == nullptr)
        return false;
    RenderTargetSetup setup;
    setup.color[0] = color;
    setup.depth = depth;
    setup.colorCount = 1;
    device.SetRenderTargets(setup);
    // The whole shown buffer: the target texture's linear filter does the scaling.
    device.SetViewport(GfxRectInt{0, 0, color->width, color->height});
    // A scissor rectangle left over from the engine's last draw would cut off part of the copy.
    device.DisableScissor();
    device.Framebuffers().PrepareForDraw();
    return blitter->Blit(device, source->textureID);
}

// Hands the device the pair it should treat as its back buffer. If either is null or there is no
// device, the earlier pair stays in force.
void PlayerStartFrameRenderingGLES(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (color == nullptr || depth == nullptr || !IsGfxDevicePresent())
        return;
    Device().SetBackBufferPair(color, depth);
}
