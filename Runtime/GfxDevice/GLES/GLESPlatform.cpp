// The GLES device's hooks into the shell, with defaults over the platform GL
// layer: the context current at device start is the master, else a headless
// one is made and owned here until the device shuts down.
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"

#include "Platform/EAGL/GLContext.h"
#include "Runtime/Base/Log/LogAssert.h"

namespace
{
// Holds one table of platform callbacks and fills the slots the shell leaves null with local
// defaults. The default init chooses the master context that the default state check and thread
// acquire later use, so it has to run before them. Surface size and present work on whichever
// context is current instead. Shutdown clears both handles, and a later init chooses again.
GLESPlatformHooks s_Hooks;
GLContextHandle s_MasterContext = 0;
GLContextHandle s_OwnedContext = 0;
int s_DefaultWidth = 64;
int s_DefaultHeight = 64;

bool DefaultInit(int apiVersion)
{
    GLContextHandle current = GetCurrentGLContext();
    if (current == 0)
    {
        GLContextDesc desc;
        desc.api = apiVersion;
        desc.width = s_DefaultWidth;
        desc.height = s_DefaultHeight;
        current = CreateGLContext(desc);
        // A context that was created but cannot be made current is destroyed again, and both
        // handles keep their old values on failure.
        if (current == 0 || !SetCurrentGLContext(current))
        {
            ConsolePrint("OPENGL LOG: no GL context for the graphics device\n");
            if (current != 0)
                DestroyGLContext(current);
            return false;
        }
        // Only a context made here is recorded as owned, so DefaultShutdown leaves an adopted one
        // alive.
        s_OwnedContext = current;
    }
    s_MasterContext = current;
    return true;
}

std::uintptr_t DefaultCurrentContext()
{
    return GetCurrentGLContext();
}

bool DefaultCheckState(bool& recreated)
{
    recreated = false;
    return IsGLContextUsable(s_MasterContext);
}

bool DefaultAcquireThread()
{
    return SetCurrentGLContext(s_MasterContext);
}

void DefaultReleaseThread()
{
    SetCurrentGLContext(0);
}

bool DefaultSurfaceSize(int& width, int& height)
{
    return GetGLContextSurfaceSize(GetCurrentGLContext(), width, height);
}

void DefaultPresent(const GfxDeviceStats&)
{
    const GLContextHandle current = GetCurrentGLContext();
    if (current != 0)
        PresentGLContext(current);
}

void DefaultShutdown()
{
    if (s_OwnedContext != 0)
        DestroyGLContext(s_OwnedContext);
    s_OwnedContext = 0;
    s_MasterContext = 0;
}

GLESPlatformHooks WithDefaults(const GLESPlatformHooks& hooks)
{
    GLESPlatformHooks result = hooks;
    if (result.init == nullptr)
        result.init = DefaultInit;
    if (result.currentContext == nullptr)
        result.currentContext = DefaultCurrentContext;
    if (result.checkState == nullptr)
        result.checkState = DefaultCheckState;
    if (result.acquireThread == nullptr)
        result.acquireThread = DefaultAcquireThread;
    if (result.releaseThread == nullptr)
        result.releaseThread = DefaultReleaseThread;
    if (result.surfaceSize == nullptr)
        result.surfaceSize = DefaultSurfaceSize;
    if (result.present == nullptr)
        result.present = DefaultPresent;
    if (result.shutdown == nullptr)
        result.shutdown = DefaultShutdown;
    return result;
}
} // namespace

void SetGLESPlatformHooks(const GLESPlatformHooks& hooks)
{
    s_Hooks = WithDefaults(hooks);
}

const GLESPlatformHooks& GetGLESPlatformHooks()
{
    // WithDefaults never leaves init null, so a null here means no table was installed yet.
    if (s_Hooks.init == nullptr)
        s_Hooks = WithDefaults(GLESPlatformHooks());
    return s_Hooks;
}

// The size is read only when DefaultInit has to create a context, so a call after that does not
// resize anything.
void SetGLESDefaultSurfaceSize(int width, int height)
{
    s_DefaultWidth = width;
    s_DefaultHeight = height;
}
