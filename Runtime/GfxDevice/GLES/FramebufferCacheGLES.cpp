// Render-pass bookkeeping of a GL context and the device's render-surface
// operations. The device renders into the back buffer: the context's default
// framebuffer, or the framebuffer the shell tied to a surface pair. Targets
// over render textures are refused with a report until render textures land.
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"

#include "Runtime/Base/Log/LogAssert.h"

FramebufferCacheGLES::FramebufferCacheGLES()
{
    m_BackBufferColor.colorSurface = true;
    m_BackBufferColor.backBuffer = true;
    m_BackBufferDepth.colorSurface = false;
    m_BackBufferDepth.backBuffer = true;
    m_PendingColor = &m_BackBufferColor;
    m_PendingDepth = &m_BackBufferDepth;
}

void FramebufferCacheGLES::SetBackBufferSize(int width, int height)
{
    m_BackBufferColor.width = m_BackBufferDepth.width = width;
    m_BackBufferColor.height = m_BackBufferDepth.height = height;
}

void FramebufferCacheGLES::ResetBackBufferSetup()
{
    MakeBackBufferPending();
    m_Applied = false;
}

void FramebufferCacheGLES::MakeBackBufferPending()
{
    SetPending(&m_BackBufferColor, &m_BackBufferDepth, FindFramebuffer(&m_BackBufferColor, &m_BackBufferDepth));
}

void FramebufferCacheGLES::SetPending(RenderSurfaceGLES* color, RenderSurfaceGLES* depth, GLuint framebuffer)
{
    if (color == m_PendingColor && depth == m_PendingDepth && framebuffer == m_PendingFramebuffer && m_Applied)
    {
        // Same pass: still bound, but load actions set since must run.
        const bool loadPending = (color != nullptr && color->loadAction != 0) ||
                                 (depth != nullptr && depth->loadAction != 0);
        if (!loadPending)
            return;
    }
    m_PendingColor = color;
    m_PendingDepth = depth;
    m_PendingFramebuffer = framebuffer;
    m_Applied = false;
}

void FramebufferCacheGLES::PrepareForDraw(GLApiLayer& api)
{
    if (!m_Applied)
    {
        api.BindFramebuffer(0, m_PendingFramebuffer);
        m_Applied = true;
        m_ViewportDirty = true;
        m_ScissorDirty = true;
        // Discarded contents: invalidated where that is cheapest, else cleared
        // so no tile of the previous frame is loaded.
        const bool colorDiscard = m_PendingColor != nullptr && m_PendingColor->loadAction == 2 &&
                                  !m_PendingColor->IsPlaceholder();
        const bool depthDiscard = m_PendingDepth != nullptr && m_PendingDepth->loadAction == 2 &&
                                  !m_PendingDepth->IsPlaceholder();
        const DeviceCapsGLES& gles = api.Caps().gles;
        if ((colorDiscard || depthDiscard) && gles.clearOnLoad)
        {
            GLbitfield bits = 0;
            if (colorDiscard)
                bits |= GL_COLOR_BUFFER_BIT;
            if (depthDiscard)
                bits |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
            // The load clear writes everything: masks and scissor must not limit it.
            const GLFunctions& f = api.Functions();
            const bool scissor = api.IsEnabled(kGLCapScissorTest);
            if (scissor)
                f.Disable(GL_SCISSOR_TEST);
            GLboolean colorMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
            GLboolean depthMask = GL_TRUE;
            GLint stencilMask = 0xFF;
            f.GetBooleanv(GL_COLOR_WRITEMASK, colorMask);
            f.GetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
            f.GetIntegerv(GL_STENCIL_WRITEMASK, &stencilMask);
            f.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            f.DepthMask(GL_TRUE);
            f.StencilMask(0xFF);
            const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            api.ClearBuffers(bits, black, 0, 1.0f);
            f.ColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
            f.DepthMask(depthMask);
            f.StencilMask(static_cast<GLuint>(stencilMask));
            if (scissor)
                f.Enable(GL_SCISSOR_TEST);
        }
        else if ((colorDiscard || depthDiscard) && gles.invalidateOnLoad &&
                 api.Functions().InvalidateFramebuffer != nullptr)
        {
            const bool defaultFramebuffer = m_PendingFramebuffer == 0;
            GLenum attachments[3];
            int count = 0;
            if (colorDiscard)
                attachments[count++] = defaultFramebuffer ? GL_COLOR : GL_COLOR_ATTACHMENT0;
            if (depthDiscard)
            {
                attachments[count++] = defaultFramebuffer ? GL_DEPTH : GL_DEPTH_ATTACHMENT;
                attachments[count++] = defaultFramebuffer ? GL_STENCIL : GL_STENCIL_ATTACHMENT;
            }
            api.Functions().InvalidateFramebuffer(GL_FRAMEBUFFER, count, attachments);
        }
        if (m_PendingColor != nullptr)
            m_PendingColor->loadAction = 0;
        if (m_PendingDepth != nullptr)
            m_PendingDepth->loadAction = 0;
    }
    if (m_ViewportDirty)
    {
        api.Functions().Viewport(m_Viewport.x, m_Viewport.y, m_Viewport.width, m_Viewport.height);
        m_ViewportDirty = false;
    }
    if (m_ScissorDirty)
    {
        api.Functions().Scissor(m_Scissor.x, m_Scissor.y, m_Scissor.width, m_Scissor.height);
        m_ScissorDirty = false;
    }
}

void FramebufferCacheGLES::SetViewport(GLApiLayer& api, const GfxRectInt& rect)
{
    m_Viewport = rect;
    if (m_Applied)
    {
        api.Functions().Viewport(rect.x, rect.y, rect.width, rect.height);
        m_ViewportDirty = false;
    }
    else
    {
        m_ViewportDirty = true;
    }
}

void FramebufferCacheGLES::SetScissor(GLApiLayer& api, const GfxRectInt& rect)
{
    m_Scissor = rect;
    if (m_Applied)
    {
        api.Functions().Scissor(rect.x, rect.y, rect.width, rect.height);
        m_ScissorDirty = false;
    }
    else
    {
        m_ScissorDirty = true;
    }
}

void FramebufferCacheGLES::Invalidate()
{
    m_Applied = false;
    m_ViewportDirty = true;
    m_ScissorDirty = true;
}

void FramebufferCacheGLES::CancelLoadClear(const GfxRectInt& viewport)
{
    if (m_PendingColor == nullptr || viewport.x != 0 || viewport.y != 0 ||
        viewport.width < m_PendingColor->width || viewport.height < m_PendingColor->height)
        return;
    if (m_PendingColor->loadAction == 2)
        m_PendingColor->loadAction = 0;
    if (m_PendingDepth != nullptr && m_PendingDepth->loadAction == 2)
        m_PendingDepth->loadAction = 0;
}

void FramebufferCacheGLES::BindSurfacesToFramebuffer(const RenderSurfaceBase* color,
                                                     const RenderSurfaceBase* depth, GLuint framebuffer)
{
    for (Binding& binding : m_Bindings)
    {
        if (binding.color == color && binding.depth == depth)
        {
            binding.framebuffer = framebuffer;
            return;
        }
    }
    m_Bindings.push_back({color, depth, framebuffer});
}

GLuint FramebufferCacheGLES::FindFramebuffer(const RenderSurfaceBase* color, const RenderSurfaceBase* depth) const
{
    for (const Binding& binding : m_Bindings)
    {
        if (binding.color == color && binding.depth == depth)
            return binding.framebuffer;
    }
    return 0;
}

void GfxDeviceGLES::SetRenderTargets(const RenderTargetSetup& setup)
{
    auto* color = static_cast<RenderSurfaceGLES*>(setup.colorCount > 0 ? setup.color[0] : nullptr);
    auto* depth = static_cast<RenderSurfaceGLES*>(setup.depth);
    FramebufferCacheGLES& framebuffers = Framebuffers();
    const bool isBackBuffer = (color == nullptr || color == m_BackBufferColor) &&
                              (depth == nullptr || depth == m_BackBufferDepth);
    const GLuint framebuffer = framebuffers.FindFramebuffer(color, depth);
    if (!isBackBuffer && framebuffer == 0)
    {
        ReportLogMessageOnce("Render targets over render textures are not available on this device yet; "
                             "rendering stays on the back buffer",
                             kLogModeError, 0);
        return;
    }
    m_Stats.GetCounters().renderTargetChanges += 1;
    framebuffers.SetPending(color, depth, framebuffer);
    m_ActiveColor = color;
    m_ActiveDepth = depth;
    m_ActiveColorCount = setup.colorCount;
}

RenderSurfaceBase* GfxDeviceGLES::GetActiveRenderColorSurface(int index)
{
    return index == 0 ? m_ActiveColor : nullptr;
}

RenderSurfaceBase* GfxDeviceGLES::GetActiveRenderDepthSurface()
{
    return m_ActiveDepth;
}

int GfxDeviceGLES::GetActiveRenderTargetCount()
{
    return m_ActiveColorCount;
}

RenderSurfaceBase* GfxDeviceGLES::AllocRenderSurface(bool color)
{
    auto* surface = new RenderSurfaceGLES();
    surface->colorSurface = color;
    return surface;
}

void GfxDeviceGLES::CopyRenderSurface(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    if (destination == nullptr || source == nullptr || destination == source)
        return;
    *static_cast<RenderSurfaceGLES*>(destination) = *static_cast<const RenderSurfaceGLES*>(source);
}

void GfxDeviceGLES::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    delete static_cast<RenderSurfaceGLES*>(surface);
}

RenderSurfaceBase* GfxDeviceGLES::CreateSurfaceOverBuffer(RenderSurfaceBase* existing, bool color, GLuint buffer,
                                                          GLenum format, int width, int height, int samples,
                                                          bool backBuffer)
{
    auto* surface = static_cast<RenderSurfaceGLES*>(existing != nullptr ? existing : AllocRenderSurface(color));
    surface->colorSurface = color;
    surface->buffer = buffer;
    surface->format = format;
    surface->width = width;
    surface->height = height;
    surface->samples = std::max(samples, 1);
    surface->backBuffer = backBuffer;
    surface->flags = 0;
    return surface;
}

void GfxDeviceGLES::BindSurfacesToFramebuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth,
                                              GLuint framebuffer)
{
    Framebuffers().BindSurfacesToFramebuffer(color, depth, framebuffer);
}

void GfxDeviceGLES::SetBackBufferPair(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    FramebufferCacheGLES& framebuffers = Framebuffers();
    const GLuint framebuffer = framebuffers.FindFramebuffer(color, depth);
    CopyRenderSurface(m_BackBufferColor, color);
    CopyRenderSurface(m_BackBufferDepth, depth);
    // The back-buffer records now stand for the pair's framebuffer.
    framebuffers.BindSurfacesToFramebuffer(m_BackBufferColor, m_BackBufferDepth, framebuffer);
    framebuffers.MakeBackBufferPending();
    m_ActiveColor = m_BackBufferColor;
    m_ActiveDepth = m_BackBufferDepth;
    m_ActiveColorCount = 1;
}
