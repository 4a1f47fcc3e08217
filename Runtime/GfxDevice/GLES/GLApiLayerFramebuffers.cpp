// Framebuffer blits and renderbuffers of the GL layer. Bindings go through
// the layer's cache and are put back as they were, so the cached state stays
// true. The named (direct state access) forms are not used: this device runs
// on OpenGL ES, whose table has no named entry points.
#include "Runtime/GfxDevice/GLES/Internal/GLApiLayer.h"

#include "Runtime/GfxDevice/GLES/Internal/GLTranslationTables.h"

namespace
{
// With this selector BlitFramebuffer leaves the source's read buffer as it is and neither changes
// nor restores it.
constexpr int kReadSelectorKeep = 1;
constexpr int kReadSelectorBack = 2;
#ifndef GL_SCALED_RESOLVE_NICEST_EXT
// GL_EXT_framebuffer_multisample_blit_scaled.
constexpr GLenum GL_SCALED_RESOLVE_NICEST_EXT = 0x90BB;
#endif

GLenum ReadBufferFor(int selector, GLuint framebuffer)
{
    // The default framebuffer has no colour attachments: it reads its back buffer.
    return framebuffer == 0 ? kGLReadBuffers[kReadSelectorBack] : kGLReadBuffers[selector];
}
} // namespace

void GLApiLayer::BlitFramebuffer(GLuint source, int readSelector, GLuint destination, GLuint intermediate,
                                 int sourceX, int sourceY, int sourceWidth, int sourceHeight, int destinationX,
                                 int destinationY, int destinationWidth, int destinationHeight, int maskSelector)
{
    const GLFunctions& f = m_Functions;
    // Both bindings are taken from the cache, which spares a GL query. This relies on framebuffer
    // binds going through BindFramebuffer.
    const GLuint previousDraw = m_Bindings[0];
    const GLuint previousRead = m_Bindings[1];

    GLint samples = 0;
    // GL_SAMPLES describes the draw framebuffer, so the source is bound there for the query,
    // although it is read from later.
    BindFramebuffer(0, source);
    f.GetIntegerv(GL_SAMPLES, &samples);

    const bool scaled = sourceWidth != destinationWidth || sourceHeight != destinationHeight;
    GLenum filter = GL_NEAREST;
    if (scaled)
        filter = samples != 0 ? GL_SCALED_RESOLVE_NICEST_EXT : GL_LINEAR;
    // GL cannot scale while resolving unless the scaled-blit extension is present. A 4-sample
    // source of 100x100 going to 50x50 then needs two blits; at equal sizes one is enough.
    const bool twoPasses = scaled && samples != 0 && !m_Caps->gles.hasBlitScaled;
    const GLbitfield mask = kGLBufferMasks[maskSelector];

    // GL takes corners rather than sizes: x 10 with width 100 becomes 10 to 110.
    const GLint sx0 = sourceX, sy0 = sourceY, sx1 = sourceX + sourceWidth, sy1 = sourceY + sourceHeight;
    const GLint dx0 = destinationX, dy0 = destinationY;
    const GLint dx1 = destinationX + destinationWidth, dy1 = destinationY + destinationHeight;

    // The read buffer belongs to the bound read framebuffer. It is queried before the source is
    // bound for reading, and put back only once the previous framebuffer is bound again.
    GLint previousReadBuffer = GL_BACK;
    f.GetIntegerv(GL_READ_BUFFER, &previousReadBuffer);
    BindFramebuffer(1, source);
    if (readSelector != kReadSelectorKeep)
        f.ReadBuffer(ReadBufferFor(readSelector, source));
    if (twoPasses)
    {
        // Resolve at the source size first, then scale the single-sampled copy.
        BindFramebuffer(0, intermediate);
        // The resolve keeps the source coordinates, so the intermediate must reach the far corner:
        // a source at x 10 with width 100 needs at least 110 columns.
        f.BlitFramebuffer(sx0, sy0, sx1, sy1, sx0, sy0, sx1, sy1, mask, GL_NEAREST);
        BindFramebuffer(1, intermediate);
        BindFramebuffer(0, destination);
        f.BlitFramebuffer(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, GL_LINEAR);
    }
    else
    {
        BindFramebuffer(0, destination);
        f.BlitFramebuffer(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter);
    }
    BindFramebuffer(1, previousRead);
    if (readSelector != kReadSelectorKeep)
        f.ReadBuffer(static_cast<GLenum>(previousReadBuffer));
    BindFramebuffer(0, previousDraw);
}

// Source and destination rectangles are equal, so the blit is never scaled and the intermediate
// framebuffer passed as 0 is never used. Without blit support nothing is copied.
void GLApiLayer::BlitWholeFramebuffer(GLuint source, int readSelector, GLuint destination, int width, int height,
                                      int maskSelector)
{
    if (!m_Caps->gles.hasBlitFramebuffer)
        return;
    BlitFramebuffer(source, readSelector, destination, 0, 0, 0, width, height, 0, 0, width, height, maskSelector);
}

// If multisampling is missing, the storage quietly becomes single-sampled, so the result may hold
// fewer samples than requested. The renderbuffer binding is not cached and is left at 0.
GLuint GLApiLayer::CreateRenderbuffer(int samples, GLenum internalFormat, int width, int height)
{
    const GLFunctions& f = m_Functions;
    GLuint name = 0;
    f.GenRenderbuffers(1, &name);
    f.BindRenderbuffer(GL_RENDERBUFFER, name);
    if (samples > 1 && m_Caps->hasMultisampling && f.RenderbufferStorageMultisample != nullptr)
        f.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internalFormat, width, height);
    else
        f.RenderbufferStorage(GL_RENDERBUFFER, internalFormat, width, height);
    f.BindRenderbuffer(GL_RENDERBUFFER, 0);
    return name;
}

// The name ends as kGLDeletedName, which makes a repeated delete harmless.
void GLApiLayer::DeleteRenderbuffer(GLuint& renderbuffer)
{
    if (renderbuffer == 0 || renderbuffer == kGLDeletedName)
        return;
    m_Functions.BindRenderbuffer(GL_RENDERBUFFER, 0);
    m_Functions.DeleteRenderbuffers(1, &renderbuffer);
    renderbuffer = kGLDeletedName;
}
