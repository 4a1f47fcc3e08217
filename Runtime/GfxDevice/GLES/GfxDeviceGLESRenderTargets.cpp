// The GLES device's render-surface and render-target operations. They are
// thin: targets become pending in the current context's framebuffer cache,
// and whatever reads or resolves pixels binds the pending pass first.
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/Core/RenderSurface.h"
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Internal/RenderSurfaceGLES.h"

#include <algorithm>
#include <cstring>

namespace
{
#ifndef GL_BACK_LEFT
// GLES headers may lack these desktop names for the left and right back buffers, so they are
// defined here when absent.
constexpr GLenum GL_BACK_LEFT = 0x0402;
constexpr GLenum GL_BACK_RIGHT = 0x0403;
#endif
} // namespace

FramebufferCacheGLES* GetCurrentFramebufferCache(GfxDeviceGLES& device)
{
    return &device.Framebuffers();
}

void GfxDeviceGLES::SetRenderTargets(const RenderTargetSetup& setup)
{
    // This device consumes the binding's actions on its surfaces when the
    // pass begins, whether or not the binding changes.
    ApplyRenderTargetActions(setup);
    // Slots past the colour count keep what a new AttachmentSetup holds, so surfaces from an
    // earlier binding do not leak into the comparison below.
    AttachmentSetup set;
    // A negative count copies no colours, and one above kMaxColorRenderTargets stops at the end of
    // the array.
    const int count = std::clamp(setup.colorCount, 0, static_cast<int>(kMaxColorRenderTargets));
    for (int i = 0; i < count; ++i)
        set.colors[i] = setup.color[i];
    set.depth = setup.depth;
    set.colorCount = setup.colorCount;
    set.mipLevel = setup.mipLevel;
    set.cubeFace = setup.cubemapFace;
    FramebufferCacheGLES& cache = Framebuffers();
    // The comparison is against the pending setup, not against what GL has bound. A repeated
    // binding returns here and is not counted as a change.
    if (std::memcmp(&set, &cache.Pending(), sizeof(AttachmentSetup)) == 0)
        return;
    m_Stats.GetCounters().renderTargetChanges += 1;
    cache.SetPendingPass(set);
}

RenderSurfaceBase* GfxDeviceGLES::CreateRenderColorSurface(TextureID texture, int width, int height, int samples,
                                                           int depthSlices, int dimension, int format,
                                                           std::uint32_t createFlags)
{
    SurfaceDescription description;
    description.width = width;
    description.height = height;
    description.volumeDepth = depthSlices;
    description.samples = samples;
    return CreateColorSurfaceGLES(*this, format, texture, dimension, createFlags, description);
}

RenderSurfaceBase* GfxDeviceGLES::CreateRenderDepthSurface(TextureID texture, int width, int height, int samples,
                                                           int dimension, int depthFormat, std::uint32_t createFlags)
{
    SurfaceDescription description;
    description.width = width;
    description.height = height;
    // Depth surfaces get a single slice; this call has no slice count, unlike the one for colour
    // surfaces.
    description.volumeDepth = 1;
    description.samples = samples;
    return CreateDepthSurfaceGLES(*this, depthFormat, texture, dimension, createFlags, description);
}

void GfxDeviceGLES::DestroyRenderSurface(RenderSurfaceBase*& surface)
{
    if (surface == nullptr)
        return;
    // The caller's pointer is cleared through the reference afterwards, so destroying the same
    // variable twice does nothing the second time.
    Framebuffers().DestroyRenderSurface(surface, true);
    surface = nullptr;
}

void GfxDeviceGLES::ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    if (source == nullptr || destination == nullptr || !source->isColor || !destination->isColor)
    {
        ReportLogMessage("RenderTexture: Resolving non-color surfaces.", 0, __FILE__, __LINE__, kLogModeWarning, 0);
        return;
    }
    const GLTextureRecord* record = FindTextureRecord(destination->textureID);
    // The source has to be a renderbuffer and the destination a texture with a GL name. The record
    // is tested for null first because the last condition reads through it.
    if (record == nullptr || source->renderbuffer == 0 || record->name == 0)
    {
        ReportLogMessage("RenderTexture: Resolving NULL buffers.", 0, __FILE__, __LINE__, kLogModeWarning, 0);
        return;
    }
    // If a shader wrote the destination texture, that write has to be visible to framebuffer
    // operations before the resolve. The record's last write serial decides whether a barrier is
    // issued.
    IssueBarrierIfNeeded(m_State, record->lastWriteSerial, kBarrierFramebuffer);
    FramebufferCacheGLES& cache = Framebuffers();
    // Preparing the pass first brings the pending targets into effect before the resolve works on
    // framebuffers.
    cache.PrepareForDraw();
    // The argument order turns round here: ResolveSurface takes the destination before the source.
    ResolveSurface(cache, *destination, *source);
}

void GfxDeviceGLES::ResolveDepthIntoTexture(RenderSurfaceBase*, RenderSurfaceBase* depth)
{
    if (depth == nullptr)
        return;
    // A texture without a record just gets no barrier. The resolve still runs, unlike in
    // ResolveColorSurface, which gives up.
    if (const GLTextureRecord* record = FindTextureRecord(depth->textureID))
        IssueBarrierIfNeeded(m_State, record->lastWriteSerial, kBarrierFramebuffer);
    FramebufferCacheGLES& cache = Framebuffers();
    cache.PrepareForDraw();
    ResolveDepthIntoTextureGLES(cache, *depth);
}

void GfxDeviceGLES::DiscardContents(RenderSurfaceBase*& surface)
{
    // The pointer is left as it is: the surface stays usable and only its contents are given up.
    if (surface != nullptr)
        Framebuffers().DiscardSurfaceContents(*surface);
}

RenderSurfaceBase* GfxDeviceGLES::GetActiveRenderColorSurface(int index)
{
    // This reads the pending setup, so it reflects the latest SetRenderTargets even if no draw has
    // bound those targets yet. An index out of range gives null.
    const AttachmentSetup& pending = Framebuffers().Pending();
    return index >= 0 && index < kMaxColorRenderTargets ? pending.colors[index] : nullptr;
}

RenderSurfaceBase* GfxDeviceGLES::GetActiveRenderDepthSurface()
{
    return Framebuffers().Pending().depth;
}

int GfxDeviceGLES::GetActiveRenderTargetCount()
{
    return Framebuffers().Pending().colorCount;
}

RenderSurfaceBase* GfxDeviceGLES::AllocRenderSurface(bool color)
{
    return AllocRenderSurfaceGLES(color);
}

void GfxDeviceGLES::CopyRenderSurface(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    // Copying a surface onto itself is skipped because memcpy does not allow overlapping ranges.
    if (destination == nullptr || source == nullptr || destination == source)
        return;
    // The record is copied byte for byte, GL names included. No GL object is created, so both
    // records refer to the same ones afterwards.
    std::memcpy(destination, source, sizeof(RenderSurfaceBase));
}

void GfxDeviceGLES::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    // The cache has to forget the surface while the pointer is still valid; freed first, the
    // record could still be referred to from there.
    Framebuffers().ForgetSurfaceRecord(surface);
    FreeRenderSurfaceGLES(surface);
}

bool GfxDeviceGLES::ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destinationX,
                                  int destinationY)
{
    FramebufferCacheGLES& cache = Framebuffers();
    // Pixels are read from the bound framebuffer, so the pending targets have to be bound before
    // the read.
    cache.PrepareForDraw();
    return ReadbackImageGLES(cache, image, x, y, width, height, destinationX, destinationY);
}

void GfxDeviceGLES::GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase*, int x, int y, int width,
                                          int height)
{
    // The back buffer's surfaces, marked isDefault by CreateSurfaceOverBuffer, are refused as a
    // destination along with null.
    if (color == nullptr || color->isDefault)
        return;
    FramebufferCacheGLES& cache = Framebuffers();
    cache.PrepareForDraw();
    GrabIntoRenderTextureGLES(cache, *color, x, y, width, height);
}

int GfxDeviceGLES::GetDefaultRTFormat() const
{
    return m_Api.Caps().gles.backbufferColorFormat;
}

int GfxDeviceGLES::GetDefaultHDRRTFormat() const
{
    // Half-float colour is used where the context can render to it. Elsewhere HDR targets fall
    // back to the back buffer's own format.
    return m_Api.Caps().renderTextureFormatSupported[kRTFormatARGBHalf] ? kRTFormatARGBHalf
                                                                          : m_Api.Caps().gles.backbufferColorFormat;
}

void GfxDeviceGLES::SetStereoTarget(int eye)
{
    // Eye 0 selects the left buffer and other values the right one. The call is skipped where the
    // context offers no DrawBuffers function.
    const GLenum buffer = eye == 0 ? GL_BACK_LEFT : GL_BACK_RIGHT;
    if (m_Api.Functions().DrawBuffers != nullptr)
        m_Api.Functions().DrawBuffers(1, &buffer);
}

// The shell's surfaces.

RenderSurfaceBase* GfxDeviceGLES::CreateSurfaceOverBuffer(RenderSurfaceBase* existing, bool color, GLuint buffer,
                                                          GLenum format, int width, int height, int samples,
                                                          bool backBuffer, bool isTexture)
{
    // Passing an existing surface rebuilds it in place, so pointers held elsewhere stay valid. The
    // record is reset to defaults below, which is why its texture ID is read out beforehand.
    RenderSurfaceBase* surface = existing != nullptr ? existing : AllocRenderSurface(color);
    // A rebuilt texture keeps its ID.
    const std::int32_t previousID = surface->textureID;
    *surface = RenderSurfaceBase();
    surface->isColor = color ? 1 : 0;
    surface->glFormat = format;
    surface->width = width;
    surface->height = height;
    surface->volumeDepth = 1;
    surface->dimension = 2;
    // A sample count of 0 or less is stored as 1, which means no multisampling.
    surface->samples = std::max(samples, 1);
    surface->isDefault = backBuffer ? 1 : 0;
    if (isTexture)
    {
        // The ID is put back before registration, which ties the GL texture name in buffer to it.
        // Without this, users of the old ID would lose the rebuilt texture. For a surface that is
        // not a texture, buffer is a renderbuffer name.
        surface->textureID = previousID;
        RegisterSurfaceTexture(*this, surface, buffer, 2);
    }
    else
        surface->renderbuffer = buffer;
    return surface;
}

void GfxDeviceGLES::BindSurfacesToFramebuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth, GLuint framebuffer)
{
    AttachmentSetup set;
    InitAttachmentSetup(set, color, depth);
    // This ties an existing framebuffer to the pair of surfaces. SetBackBufferPair builds its key
    // the same way and looks it up, so the registration has to come first for that framebuffer to
    // be found.
    Framebuffers().RegisterFramebuffer(set, framebuffer);
}

BlitterGLES* GfxDeviceGLES::GetBackBufferBlitter()
{
    // Init runs on each request, and the caller gets null when it fails, so the result has to be
    // tested.
    return m_BackBufferBlitter.Init(*this, 0) ? &m_BackBufferBlitter : nullptr;
}

void GfxDeviceGLES::SetBackBufferPair(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    FramebufferCacheGLES& cache = Framebuffers();
    AttachmentSetup pair;
    InitAttachmentSetup(pair, color, depth);
    cache.SetDefaultSurfaces(color, depth, cache.FindFramebuffer(pair));
}
