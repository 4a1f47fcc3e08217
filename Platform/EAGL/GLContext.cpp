// EGL and SDL2 behind the GL context layer. Headless contexts live on one
// process-wide EGL display of Mesa's surfaceless platform, each with a small
// pbuffer; window contexts are SDL2 windows whose GLES context SDL makes over
// EGL. The display is opened with the first headless context (or ahead of it,
// on a helper thread, when asked to prepare) and closed with the last.
#include "Platform/EAGL/GLContext.h"

#include "Runtime/Base/Containers/VersionedIndexAllocator.h"
#include "Runtime/Base/Diagnostics/PinModules.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Maps integer handles to records that hold either an EGL context with its pbuffer or an SDL
// window with its context, and picks the EGL or SDL path by the record's kind. CreateGLContext
// builds the context first and stores it under a new handle last; the handle's index bits choose
// the slot. Separate user counts decide when the EGL display and SDL video are closed. The table
// has no lock and belongs to one thread, while the current handle is kept per thread.
// SetCurrentGLContext and ScopedGLContext keep that handle in step with what EGL or SDL has bound.
struct ContextRecord
{
    GLSurfaceKind kind = kGLSurfaceHeadless;
    int api = kGLContextAPIES3;
    int width = 0;
    int height = 0;
    // The three EGL members are set for headless contexts only, the two SDL members below for
    // window contexts only.
    EGLContext eglContext = EGL_NO_CONTEXT;
    EGLSurface eglSurface = EGL_NO_SURFACE;
    // Kept so that a resize can make its new pbuffer with the configuration the context was
    // created with.
    EGLConfig eglConfig = nullptr;
    SDL_Window* window = nullptr;
    SDL_GLContext sdlContext = nullptr;
};

// The display is closed, open or failed. Open with no users is a normal state: a preparation has
// finished but no context has been made yet.
struct EGLDisplayState
{
    EGLDisplay display = EGL_NO_DISPLAY;
    int users = 0;
    // Stays set for the life of the table, so a failed opening is not tried again for each new
    // context.
    bool failed = false;
    // Opening ahead of the first context: the thread writes only these two,
    // read after joining it.
    std::thread preparing;
    EGLDisplay prepared = EGL_NO_DISPLAY;
    EGLint preparedError = EGL_SUCCESS;
};

// A handle's index selects the entry in records. The records are held by pointer, so growing the
// vector does not move a ContextRecord that someone still points to.
struct ContextTable
{
    ContextTable() : handles(kMemGfxDevice) {}
    VersionedIndexAllocator handles;
    std::vector<std::unique_ptr<ContextRecord>> records;
    EGLDisplayState egl;
    // Counts window contexts; SDL video is started when it leaves zero and stopped when it returns
    // there.
    int sdlUsers = 0;
};

// Raw storage, so no static destructor runs for the table; DestroyTable calls the destructor by
// hand.
alignas(ContextTable) unsigned char s_TableStorage[sizeof(ContextTable)];
ContextTable* s_Table = nullptr;

// Built on first use by the thread that owns the graphics device; emptied at
// shut-down.
ContextTable& Table()
{
    if (s_Table == nullptr)
        s_Table = new (s_TableStorage) ContextTable();
    return *s_Table;
}

void DestroyTable(void*)
{
    if (s_Table == nullptr)
        return;
    // Has to come before the destructor: it joins the helper thread, and destroying a std::thread
    // that is still joinable ends the process.
    ClosePreparedHeadlessGLDisplay();
    for (std::size_t index = 0; index < s_Table->records.size(); ++index)
    {
        if (s_Table->records[index] != nullptr)
            ConsolePrint("GLContext: context %zu still alive at shut-down\n", index);
    }
    s_Table->~ContextTable();
    s_Table = nullptr;
}

// No start-up function is given, since Table() builds on demand.
StartupShutdownRegistrar s_ContextTableRegistrar(nullptr, DestroyTable);

// Zero means none. A handle rather than a pointer, so that a context destroyed by another thread
// can be recognised as stale.
thread_local GLContextHandle t_Current = 0;

// Returns null for zero, for a handle the allocator no longer accepts and for an index beyond the
// records. Prints nothing, so it suits plain queries; ResolveOrReport is for calls where a bad
// handle is a mistake.
ContextRecord* Resolve(GLContextHandle handle)
{
    ContextTable& table = Table();
    if (handle == 0 || !table.handles.IsValid(handle))
        return nullptr;
    const std::uint32_t index = handle & VersionedIndexAllocator::kIndexMask;
    return index < table.records.size() ? table.records[index].get() : nullptr;
}

ContextRecord* ResolveOrReport(GLContextHandle handle, const char* what)
{
    ContextRecord* record = Resolve(handle);
    if (record == nullptr)
    {
        ConsolePrint("GLContext: %s with a stale or empty context handle 0x%08X\n", what, handle);
    }
    return record;
}

// Finds and initialises the display; EGL_NO_DISPLAY with the EGL error when
// there is none. Touches no table state, so it can run on a helper thread.
EGLDisplay InitializeHeadlessDisplay(EGLint& error)
{
    // Mesa's surfaceless platform needs no display server; fall back to the
    // device platform, then the default display.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay display = EGL_NO_DISPLAY;
    // The extension string is null when EGL has no client extensions, and strstr must not be given
    // null.
    if (getPlatformDisplay != nullptr && clientExtensions != nullptr)
    {
        if (std::strstr(clientExtensions, "EGL_MESA_platform_surfaceless") != nullptr)
            display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        // Also reached when the surfaceless platform is listed but gave no display.
        if (display == EGL_NO_DISPLAY &&
            std::strstr(clientExtensions, "EGL_EXT_platform_device") != nullptr)
        {
            auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(
                eglGetProcAddress("eglQueryDevicesEXT"));
            EGLDeviceEXT device = nullptr;
            EGLint count = 0;
            // Asks for one device only, so the first one listed is used.
            if (queryDevices != nullptr && queryDevices(1, &device, &count) && count > 0)
                display = getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, device, nullptr);
        }
    }
    if (display == EGL_NO_DISPLAY)
        display = eglGetDisplay(EGL_DEFAULT_DISPLAY);

    EGLint major = 0;
    EGLint minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
    {
        // EGL keeps its error per thread. It must be fetched here, on the thread whose call
        // failed, and carried back to whoever prints it.
        error = eglGetError();
        return EGL_NO_DISPLAY;
    }
    // The driver EGL loaded (sanitizer builds).
    PinLoadedModules("/dri/");
    return display;
}

// The display just opened (or EGL_NO_DISPLAY and the EGL error): no context
// uses it yet.
void AdoptDisplay(EGLDisplayState& state, EGLDisplay display, EGLint error)
{
    state.display = display;
    state.users = 0;
    if (display == EGL_NO_DISPLAY)
    {
        ConsolePrint("GLContext: headless EGL display unavailable (EGL error 0x%04X)\n", error);
        state.failed = true;
    }
}

// Takes over the display a preparation opened (or failed to open).
void FinishPreparing(EGLDisplayState& state)
{
    // Not joinable means that no preparation was started or that it has already been joined.
    if (!state.preparing.joinable())
        return;
    // The join must come before prepared and preparedError are read; it is what makes the helper's
    // writes visible to this thread.
    state.preparing.join();
    AdoptDisplay(state, state.prepared, state.preparedError);
    state.prepared = EGL_NO_DISPLAY;
}

// Every successful call adds a user and needs one matching CloseHeadlessDisplay; a failed call
// adds none.
EGLDisplay OpenHeadlessDisplay()
{
    EGLDisplayState& state = Table().egl;
    // A running preparation is waited for first. Testing the display before this would open it a
    // second time.
    FinishPreparing(state);
    if (state.display == EGL_NO_DISPLAY && !state.failed)
    {
        EGLint error = EGL_SUCCESS;
        const EGLDisplay display = InitializeHeadlessDisplay(error);
        AdoptDisplay(state, display, error);
    }
    if (state.display != EGL_NO_DISPLAY)
        ++state.users;
    return state.display;
}

// Uses s_Table directly, because Table() would build a new table during exit. It only waits and
// makes no EGL call of its own.
void JoinPreparation()
{
    if (s_Table != nullptr && s_Table->egl.preparing.joinable())
        s_Table->egl.preparing.join();
}
} // namespace

// May block until the helper thread finishes. Does nothing to a display that contexts are using,
// and a later headless context can open it again.
void ClosePreparedHeadlessGLDisplay()
{
    if (s_Table == nullptr)
        return;
    EGLDisplayState& state = s_Table->egl;
    FinishPreparing(state);
    // A user count above zero means live contexts, which terminating the display would invalidate.
    if (state.display != EGL_NO_DISPLAY && state.users == 0)
    {
        eglTerminate(state.display);
        state.display = EGL_NO_DISPLAY;
    }
}

namespace
{
// Gives back one user. With two contexts the first call leaves the display open and the second
// terminates it; a later context then initialises it anew.
void CloseHeadlessDisplay()
{
    EGLDisplayState& state = Table().egl;
    if (state.display == EGL_NO_DISPLAY || --state.users > 0)
        return;
    eglTerminate(state.display);
    state.display = EGL_NO_DISPLAY;
}

// Once the display is open, each failure path gives its user back, so a failed creation leaves the
// count as it was. Size and configuration are recorded only after everything succeeded.
bool CreateHeadless(ContextRecord& record, const GLContextDesc& desc, const ContextRecord* parent)
{
    EGLDisplay display = OpenHeadlessDisplay();
    if (display == EGL_NO_DISPLAY)
        return false;

    // The bound API is per-thread state that eglCreateContext reads, so it is set on each
    // creation.
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint renderable = record.api >= kGLContextAPIES3 ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_ES2_BIT;
    // EGL treats these sizes as minimums, so the configuration may have more depth or stencil bits
    // than asked for.
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                       EGL_RENDERABLE_TYPE, renderable,
                                       EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
                                       EGL_ALPHA_SIZE, 8,
                                       EGL_DEPTH_SIZE, desc.depthBits,
                                       EGL_STENCIL_SIZE, desc.stencilBits,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &configCount) || configCount == 0)
    {
        ConsolePrint("GLContext: no EGL configuration for OpenGL ES %d with a pbuffer\n", record.api);
        CloseHeadlessDisplay();
        return false;
    }

    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, record.api, EGL_NONE};
    // Without a parent the context gets its own set of objects.
    EGLContext share = parent != nullptr ? parent->eglContext : EGL_NO_CONTEXT;
    record.eglContext = eglCreateContext(display, config, share, contextAttributes);
    if (record.eglContext == EGL_NO_CONTEXT)
    {
        ConsolePrint("GLContext: eglCreateContext failed (EGL error 0x%04X)\n", eglGetError());
        CloseHeadlessDisplay();
        return false;
    }
    const EGLint surfaceAttributes[] = {EGL_WIDTH, desc.width, EGL_HEIGHT, desc.height, EGL_NONE};
    record.eglSurface = eglCreatePbufferSurface(display, config, surfaceAttributes);
    if (record.eglSurface == EGL_NO_SURFACE)
    {
        ConsolePrint("GLContext: eglCreatePbufferSurface failed (EGL error 0x%04X)\n", eglGetError());
        // Undone in reverse order: the context goes before the display user, since giving up the
        // last user terminates the display.
        eglDestroyContext(display, record.eglContext);
        CloseHeadlessDisplay();
        return false;
    }
    record.eglConfig = config;
    record.width = desc.width;
    record.height = desc.height;
    return true;
}

// Failure paths after the SDL count was raised lower it again. No context is current when it
// succeeds, and CreateGLContext restores the caller's afterwards.
bool CreateWindowed(ContextRecord& record, const GLContextDesc& desc, const ContextRecord* parent)
{
    if (!IsGLWindowAvailable())
    {
        ConsolePrint("GLContext: no display available for a window surface\n");
        return false;
    }
    ContextTable& table = Table();
    // SDL makes OpenGL ES contexts over EGL when asked for the ES profile.
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    // SDL is initialised only for the first window, which pairs with the single SDL_QuitSubSystem
    // when the last one goes.
    if (table.sdlUsers == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        ConsolePrint("GLContext: SDL video unavailable: %s\n", SDL_GetError());
        return false;
    }
    ++table.sdlUsers;

    // SDL reads these attributes while creating the window and the context, so they have to be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, record.api);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, desc.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, desc.stencilBits);
    if (parent != nullptr && parent->kind == kGLSurfaceWindow)
    {
        // SDL shares with whichever context is current at creation, so the parent has to be made
        // current first.
        SDL_GL_MakeCurrent(parent->window, parent->sdlContext);
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    }
    else
    {
        // SDL attributes persist between calls; without this reset a window made after a shared
        // one would share too.
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    }

    record.window = SDL_CreateWindow(desc.windowTitle, SDL_WINDOWPOS_UNDEFINED,
                                     SDL_WINDOWPOS_UNDEFINED, desc.width, desc.height,
                                     SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    // With no window this is skipped and sdlContext stays null, so one branch handles both
    // failures.
    if (record.window != nullptr)
        record.sdlContext = SDL_GL_CreateContext(record.window);
    if (record.sdlContext == nullptr)
    {
        // The message is read before the clean-up, whose SDL calls could replace it.
        ConsolePrint("GLContext: window context failed: %s\n", SDL_GetError());
        if (record.window != nullptr)
            SDL_DestroyWindow(record.window);
        record.window = nullptr;
        if (--table.sdlUsers == 0)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    // The drawable size in pixels can differ from the requested window size, so the real one is
    // stored.
    SDL_GL_GetDrawableSize(record.window, &record.width, &record.height);
    // SDL_GL_CreateContext left it current; the caller decides what is current.
    SDL_GL_MakeCurrent(record.window, nullptr);
    return true;
}

// Switches only EGL or SDL and leaves t_Current alone. SetCurrentGLContext and DestroyGLContext
// update it, while CreateGLContext relies on it staying unchanged.
bool MakeCurrent(ContextRecord* record)
{
    if (record == nullptr)
    {
        // Either library may hold the current context, so both are released. The display test
        // matters because EGL needs an initialised display for this call.
        bool ok = true;
        if (Table().egl.display != EGL_NO_DISPLAY)
            ok = eglMakeCurrent(Table().egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (Table().sdlUsers > 0)
            SDL_GL_MakeCurrent(nullptr, nullptr);
        return ok;
    }
    if (record->kind == kGLSurfaceWindow)
        return SDL_GL_MakeCurrent(record->window, record->sdlContext) == 0;
    return eglMakeCurrent(Table().egl.display, record->eglSurface, record->eglSurface,
                          record->eglContext) == EGL_TRUE;
}
} // namespace

bool IsGLWindowAvailable()
{
    // Worked out once, so later changes to the environment are not seen. A variable that is set
    // but empty counts as no display.
    static const bool s_Available = [] {
        const char* x11 = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        return (x11 != nullptr && x11[0] != 0) || (wayland != nullptr && wayland[0] != 0);
    }();
    return s_Available;
}

// Returns at once; the next headless creation, or ClosePreparedHeadlessGLDisplay, joins the thread
// and takes its result.
void PrepareHeadlessGLDisplay()
{
    EGLDisplayState& state = Table().egl;
    // A joinable thread is a preparation not yet collected. Assigning a new thread over it would
    // end the process.
    if (state.display != EGL_NO_DISPLAY || state.failed || state.preparing.joinable())
        return;
    // Keeps the exit handler to one registration, however many preparations are started.
    static bool s_JoinAtExit = false;
    if (!s_JoinAtExit)
    {
        // An exit must not unload libraries under the helper thread. (Only
        // a safety net: by then later statics may be gone, so processes that
        // end early close the preparation themselves first.)
        std::atexit(&JoinPreparation);
        s_JoinAtExit = true;
    }
    // The thread holds a reference into the table, so the table must outlive it; DestroyTable
    // joins before destroying.
    state.preparing =
        std::thread([&state] { state.prepared = InitializeHeadlessDisplay(state.preparedError); });
}

// Returns 0 on failure. The new context is not made current; the caller does that with
// SetCurrentGLContext or a ScopedGLContext.
GLContextHandle CreateGLContext(const GLContextDesc& desc, GLContextHandle shareParent)
{
    const ContextRecord* parent = nullptr;
    if (shareParent != 0)
    {
        parent = ResolveOrReport(shareParent, "CreateGLContext");
        if (parent == nullptr)
            return 0;
    }
    if (desc.width <= 0 || desc.height <= 0)
    {
        ConsolePrint("GLContext: surface size %d x %d is invalid\n", desc.width, desc.height);
        return 0;
    }
    auto record = std::make_unique<ContextRecord>();
    record->kind = desc.surface;
    // A sharing context takes its parent's version and ignores desc.api. Otherwise values from
    // kGLContextAPIES3 up become 3 and lower ones 2.
    record->api = parent != nullptr ? parent->api : (desc.api >= kGLContextAPIES3 ? 3 : 2);
    // Headless and window contexts are created through different libraries, and sharing is set up
    // only within one kind.
    if (parent != nullptr && parent->kind != desc.surface)
    {
        ConsolePrint("GLContext: a %s context cannot share objects with a %s context\n",
                     desc.surface == kGLSurfaceWindow ? "window" : "headless",
                     parent->kind == kGLSurfaceWindow ? "window" : "headless");
        return 0;
    }

    // Creation leaves t_Current as it is, so rebinding this handle brings SDL or EGL back in step
    // with it. Zero or a stale handle resolves to null, which releases whatever creation left
    // bound.
    const GLContextHandle previous = t_Current;
    const bool created = desc.surface == kGLSurfaceWindow ? CreateWindowed(*record, desc, parent)
                                                          : CreateHeadless(*record, desc, parent);
    // Creation may have switched contexts (SDL); put the caller's back.
    if (desc.surface == kGLSurfaceWindow)
        MakeCurrent(Resolve(previous));
    if (!created)
        return 0;

    ContextTable& table = Table();
    const GLContextHandle handle = table.handles.Allocate();
    if (handle == 0)
        return 0;
    const std::uint32_t index = handle & VersionedIndexAllocator::kIndexMask;
    // Grows just far enough for the index: index 4 needs five slots, and the unused ones in
    // between are null.
    if (table.records.size() <= index)
        table.records.resize(index + 1);
    table.records[index] = std::move(record);
    return handle;
}

// Order matters: release the context, destroy its objects, give up the display or SDL user, then
// free the record and handle.
void DestroyGLContext(GLContextHandle context)
{
    ContextRecord* record = ResolveOrReport(context, "DestroyGLContext");
    if (record == nullptr)
        return;
    // Only the calling thread's binding can be released here. Other threads drop a stale handle
    // when they next call GetCurrentGLContext.
    if (t_Current == context)
    {
        MakeCurrent(nullptr);
        t_Current = 0;
    }
    ContextTable& table = Table();
    if (record->kind == kGLSurfaceWindow)
    {
        // The context goes before the window it was created for.
        SDL_GL_DeleteContext(record->sdlContext);
        SDL_DestroyWindow(record->window);
        if (--table.sdlUsers == 0)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    else
    {
        eglDestroySurface(table.egl.display, record->eglSurface);
        eglDestroyContext(table.egl.display, record->eglContext);
        // Comes after the two destroy calls, which need the display that this may terminate.
        CloseHeadlessDisplay();
    }
    // The slot is emptied before its handle is freed, so a reused index never meets the old
    // record.
    table.records[context & VersionedIndexAllocator::kIndexMask].reset();
    table.handles.FreeHandle(context);
}

bool IsGLContextValid(GLContextHandle context)
{
    return Resolve(context) != nullptr;
}

// Zero releases the current context. The thread's handle changes only after the switch succeeded,
// so on failure it still names the previous context.
bool SetCurrentGLContext(GLContextHandle context)
{
    ContextRecord* record = nullptr;
    if (context != 0)
    {
        record = ResolveOrReport(context, "SetCurrentGLContext");
        if (record == nullptr)
            return false;
    }
    if (!MakeCurrent(record))
    {
        ConsolePrint("GLContext: could not make context 0x%08X current\n", context);
        return false;
    }
    t_Current = context;
    return true;
}

GLContextHandle GetCurrentGLContext()
{
    // A context destroyed elsewhere is no longer current anywhere.
    if (t_Current != 0 && Resolve(t_Current) == nullptr)
        t_Current = 0;
    return t_Current;
}

// Returns 0 for a bad handle, a value that no created context has.
int GetGLContextAPI(GLContextHandle context)
{
    const ContextRecord* record = ResolveOrReport(context, "GetGLContextAPI");
    return record != nullptr ? record->api : 0;
}

// A bad handle silently reads as headless, so callers that must tell the two apart need
// IsGLContextValid.
GLSurfaceKind GetGLContextSurfaceKind(GLContextHandle context)
{
    const ContextRecord* record = Resolve(context);
    return record != nullptr ? record->kind : kGLSurfaceHeadless;
}

const char* GetGLContextSurfaceName(GLContextHandle context)
{
    return GetGLContextSurfaceKind(context) == kGLSurfaceWindow ? "window" : "headless";
}

// On failure width and height are left untouched.
bool GetGLContextSurfaceSize(GLContextHandle context, int& width, int& height)
{
    ContextRecord* record = ResolveOrReport(context, "GetGLContextSurfaceSize");
    if (record == nullptr)
        return false;
    // A window can change size outside ResizeGLContextSurface, so SDL is asked each time; a
    // pbuffer's stored size is exact.
    if (record->kind == kGLSurfaceWindow)
        SDL_GL_GetDrawableSize(record->window, &record->width, &record->height);
    width = record->width;
    height = record->height;
    return true;
}

// Both kinds keep their context and its objects. A headless resize swaps in a new pbuffer, so what
// was drawn in the old one is lost.
bool ResizeGLContextSurface(GLContextHandle context, int width, int height)
{
    ContextRecord* record = ResolveOrReport(context, "ResizeGLContextSurface");
    if (record == nullptr)
        return false;
    if (width <= 0 || height <= 0)
    {
        ConsolePrint("GLContext: surface size %d x %d is invalid\n", width, height);
        return false;
    }
    if (record->kind == kGLSurfaceWindow)
    {
        SDL_SetWindowSize(record->window, width, height);
        // The size is read back because the window may not end up at the one requested.
        SDL_GL_GetDrawableSize(record->window, &record->width, &record->height);
        return true;
    }
    // An unchanged size keeps the existing pbuffer and its contents.
    if (record->width == width && record->height == height)
        return true;
    // A pbuffer has a fixed size: make a new one and retire the old.
    EGLDisplay display = Table().egl.display;
    const EGLint attributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    // Made before the old surface is given up, so a failure here leaves the context usable at its
    // old size.
    EGLSurface surface = eglCreatePbufferSurface(display, record->eglConfig, attributes);
    if (surface == EGL_NO_SURFACE)
    {
        ConsolePrint("GLContext: eglCreatePbufferSurface failed (EGL error 0x%04X)\n", eglGetError());
        return false;
    }
    // If this thread has the context current, it moves to the new surface before the old one is
    // destroyed; otherwise drawing would still go to the old one.
    if (t_Current == context)
        eglMakeCurrent(display, surface, surface, record->eglContext);
    eglDestroySurface(display, record->eglSurface);
    record->eglSurface = surface;
    record->width = width;
    record->height = height;
    return true;
}

bool IsGLContextUsable(GLContextHandle context)
{
    return Resolve(context) != nullptr;
}

bool PresentGLContext(GLContextHandle context)
{
    ContextRecord* record = ResolveOrReport(context, "PresentGLContext");
    if (record == nullptr)
        return false;
    if (record->kind == kGLSurfaceWindow)
    {
        // SDL reports no result for a swap, so a window with a good handle returns true.
        SDL_GL_SwapWindow(record->window);
        return true;
    }
    // A pbuffer has no front buffer; swapping only finishes the frame.
    return eglSwapBuffers(Table().egl.display, record->eglSurface) == EGL_TRUE;
}

// Serves both kinds, since window contexts are asked to run over EGL too. EGL may return a pointer
// for a function the context does not support, so a non-null result does not prove support.
void* GetGLProcAddress(const char* name)
{
    if (name == nullptr)
        return nullptr;
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

// The previous handle is read before the switch, and through GetCurrentGLContext, so a stale one
// is remembered as zero. Passing zero leaves no context current inside the scope.
ScopedGLContext::ScopedGLContext(GLContextHandle context)
    : m_Previous(GetCurrentGLContext()), m_Made(context)
{
    if (m_Made != m_Previous)
        SetCurrentGLContext(m_Made);
}

// Makes the same comparison as the constructor, so a scope that had nothing to switch does nothing
// here either. Nested scopes must end in reverse order, each putting back what it found.
ScopedGLContext::~ScopedGLContext()
{
    if (m_Made != m_Previous)
        SetCurrentGLContext(m_Previous);
}
