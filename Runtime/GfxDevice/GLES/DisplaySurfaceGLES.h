// The GL buffers behind one display, and the steps that build, wrap,
// resolve, present and destroy them. A display's frame is built from up to
// three framebuffers: the shown one (what the display shows: a renderbuffer
// at the native size whose contents go to the display's surface at
// present), an optional off-screen target texture (a rendering size other
// than the native one) and an optional multisampled framebuffer. The engine
// sees them only as render surfaces made here.
//
// Every step runs in the display's own GL context and makes the previous one
// current again afterwards; GL errors are printed ("OpenGLES error 0x%04X in
// %s:%i") and otherwise ignored. Main thread only.
#pragma once

#include "Platform/EAGL/GLContext.h"

#include <cstdint>

struct RenderSurfaceBase;

// Rendering API values of the shell.
enum : std::int32_t
{
    kRenderingAPIOpenGLES2 = 2,
    kRenderingAPIOpenGLES3 = 3,
    kRenderingAPIMetal = 4,
};

// The shared head of a display's render-surface record.
struct OrvixDisplaySurfaceBase
{
    RenderSurfaceBase* engineColorBuffer = nullptr;
    RenderSurfaceBase* engineDepthBuffer = nullptr;
    // Non-null only when the engine renders off-screen and the frame is
    // copied onto the shown buffer.
    RenderSurfaceBase* systemColorBuffer = nullptr;
    RenderSurfaceBase* systemDepthBuffer = nullptr;
    std::uint32_t renderWidth = 0;
    std::uint32_t renderHeight = 0;
    std::uint32_t nativeWidth = 0;
    std::uint32_t nativeHeight = 0;
    std::int32_t sampleCount = 0;
    std::int32_t readableTarget = 0;
    std::int32_t srgbColor = 0;
    std::int32_t noDepthAndStencil = 0;
    std::int32_t screenshotSource = 0;
    std::int32_t api = 0;
};

struct OrvixDisplaySurfaceGLES : OrvixDisplaySurfaceBase
{
    GLContextHandle context = 0;
    std::uint32_t shownFramebuffer = 0;
    std::uint32_t shownColorRenderbuffer = 0;
    std::uint32_t targetFramebuffer = 0;
    std::uint32_t targetColorTexture = 0;
    std::uint32_t multisampleFramebuffer = 0;
    std::uint32_t multisampleColorRenderbuffer = 0;
    RenderSurfaceBase* resolveTargetBuffer = nullptr;
    std::uint32_t depthRenderbuffer = 0;
    std::uint32_t colorStorageFormat = 0;
    std::uint32_t depthStorageFormat = 0;
};

// Sets the shell-wide capability flags once graphics are up (the device must
// exist): discard, multisample and packed depth-stencil.
bool InitRenderingGLES(int api);
bool HasMultisampleCapabilityGLES();

void BuildSystemBuffersGLES(OrvixDisplaySurfaceGLES& surface);
void DestroySystemBuffersGLES(OrvixDisplaySurfaceGLES& surface);
void BuildTargetBuffersGLES(OrvixDisplaySurfaceGLES& surface);
void DestroyTargetBuffersGLES(OrvixDisplaySurfaceGLES& surface);
void BuildDepthBufferGLES(OrvixDisplaySurfaceGLES& surface);
void DestroyDepthBufferGLES(OrvixDisplaySurfaceGLES& surface);
// Engine surfaces over the buffers (no context switch).
void WrapEngineBuffersGLES(OrvixDisplaySurfaceGLES& surface);
void DestroyEngineBuffersGLES(OrvixDisplaySurfaceGLES& surface);
// Resolve, copy to the shown buffer, discard.
// What the player does while a frame is presented, after its resolve: the
// pending screenshot read from the resolved frame (only from a display that
// serves screenshots) and the render plug-in's notice. Unset entries do
// nothing.
struct PresentFrameHooks
{
    bool (*isScreenshotPending)() = nullptr;
    // Called with the resolved frame bound as the device's render target.
    void (*captureScreenshot)() = nullptr;
    void (*frameResolved)() = nullptr;
};
void SetPresentFrameHooks(const PresentFrameHooks& hooks);

void PreparePresentGLES(OrvixDisplaySurfaceGLES& surface);
// Puts the shown buffer on the display's surface and presents it.
void ShowFrameGLES(OrvixDisplaySurfaceGLES& surface);

// Draws the source surface's texture over the whole colour surface of the
// pair (a display's shown buffer) with the device's back-buffer blitter,
// scaled to its size. False, drawing nothing, without a texture or program.
bool PlayerBlitToBackbuffer(RenderSurfaceBase* source, RenderSurfaceBase* color, RenderSurfaceBase* depth);

// The engine side: make a display's engine pair the device's back buffer
// (the frame then renders into their framebuffer).
void PlayerStartFrameRenderingGLES(RenderSurfaceBase* color, RenderSurfaceBase* depth);
