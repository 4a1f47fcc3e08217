// OpenGL ES contexts and their drawing surfaces: what the engine's GLES
// device and the shell's display code expect of the platform's GL context
// and layer, backed by EGL on Mesa.
//
// What works here:
//   [X] headless contexts: EGL on Mesa's surfaceless platform (software
//       rasterizer) with a pbuffer of the requested size as the default
//       framebuffer; this is what tests and CI use
//   [X] a window when a display is present (SDL2 window, EGL window surface)
//   [X] OpenGL ES 2 and 3 contexts; contexts created from a parent share its
//       objects (share group)
//   [X] GL entry points looked up by name at run time
//   [X] resizing a context's surface (window size, or a new pbuffer)
//   [X] present: swaps the window surface; on a pbuffer it finishes the GL
//       work (there is nothing to show)
//   [ ] a context cannot be lost here: IsGLContextUsable answers true for
//       every live context
//
// Handles are generation-checked: a destroyed context's handle resolves to
// nothing and every call with it reports and returns false or 0.
// Threads: a context is current on one thread at a time (EGL's rule); the
// handle table is used by one thread at a time (the thread that owns the
// graphics device).
#pragma once

#include <cstdint>

// 0 means no context.
typedef std::uint32_t GLContextHandle;

enum GLContextAPI
{
    kGLContextAPIES2 = 2,
    kGLContextAPIES3 = 3,
};

enum GLSurfaceKind
{
    kGLSurfaceHeadless = 0,
    kGLSurfaceWindow = 1,
};

struct GLContextDesc
{
    int api = kGLContextAPIES3;
    GLSurfaceKind surface = kGLSurfaceHeadless;
    int width = 64;
    int height = 64;
    // Bits of the default framebuffer; 0 asks for none.
    int depthBits = 24;
    int stencilBits = 8;
    const char* windowTitle = "Orvix";
};

// Whether a window surface can be made (a display server is reachable). Asked
// once; without a display, window requests fail with a report.
bool IsGLWindowAvailable();

// Starts opening the headless display on a helper thread, so the driver
// loads while the caller goes on with other start-up work; the first
// headless context waits for it. Does nothing when the display is open or
// already being opened. A display no context takes is closed at shut-down.
void PrepareHeadlessGLDisplay();
// Waits for a preparation still running and closes a prepared display no
// context took. A process that ends early calls it before exiting: the
// driver's clean-up must run before exit tears down the memory it frees to.
void ClosePreparedHeadlessGLDisplay();

// Creates a context with its own surface. With a parent, the new context
// shares the parent's objects and takes its API. Returns 0 after a report on
// failure (no EGL display, no matching configuration, no window).
GLContextHandle CreateGLContext(const GLContextDesc& desc, GLContextHandle shareParent = 0);
// Makes nothing current first when the context is current on this thread.
void DestroyGLContext(GLContextHandle context);
bool IsGLContextValid(GLContextHandle context);

// 0 makes no context current on the calling thread.
bool SetCurrentGLContext(GLContextHandle context);
GLContextHandle GetCurrentGLContext();

int GetGLContextAPI(GLContextHandle context);
GLSurfaceKind GetGLContextSurfaceKind(GLContextHandle context);
// "headless" or "window".
const char* GetGLContextSurfaceName(GLContextHandle context);
bool GetGLContextSurfaceSize(GLContextHandle context, int& width, int& height);
// A window takes the new size (the drawable follows it); a pbuffer is
// replaced by one of the new size, keeping the context and its objects.
bool ResizeGLContextSurface(GLContextHandle context, int width, int height);
bool IsGLContextUsable(GLContextHandle context);

// Shows the context's default framebuffer (the context must be current).
bool PresentGLContext(GLContextHandle context);

// Address of a GL entry point, core or extension, or null.
void* GetGLProcAddress(const char* name);

// Keeps the previous current context and makes the given one current; the
// previous one is current again when the scope ends (nothing is switched when
// both are the same).
class ScopedGLContext
{
public:
    explicit ScopedGLContext(GLContextHandle context);
    ~ScopedGLContext();
    ScopedGLContext(const ScopedGLContext&) = delete;
    ScopedGLContext& operator=(const ScopedGLContext&) = delete;

private:
    GLContextHandle m_Previous;
    GLContextHandle m_Made;
};
