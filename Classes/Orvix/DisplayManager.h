// Every display the shell drives gets one DisplayConnection: its screen (a
// GL context with its surface), and the render-surface record saying which
// buffers the engine renders that display's frame into and which are shown.
// One DisplayManager owns the connections and runs the per-frame steps
// (start of frame, present, end of frame) over every display that has a
// record. Main thread only.
#pragma once

#include "Platform/EAGL/GLContext.h"
#include "Runtime/GfxDevice/GLES/DisplaySurfaceGLES.h"

#include <cstdint>
#include <memory>
#include <vector>

// Six values in this order; a width or height of 0 or less means native.
struct RenderingSurfaceParams
{
    std::int32_t sampleCount = 0;
    std::int32_t width = -1;
    std::int32_t height = -1;
    std::int32_t srgbColor = 0;
    std::int32_t noDepthAndStencil = 0;
    std::int32_t readableTarget = 0;
};

// A display is named by the GL context that owns its surface.
typedef GLContextHandle DisplayScreen;

class DisplayConnection
{
public:
    explicit DisplayConnection(DisplayScreen screen);
    ~DisplayConnection();
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

    DisplayScreen GetScreen() const { return m_Screen; }
    // Native pixel size of the screen's surface.
    void GetScreenSize(int& width, int& height) const;

    // Creates the record when there is none.
    void InitRendering();
    // Rebuilds what the parameters change.
    void RecreateSurface(const RenderingSurfaceParams& params);
    // Takes effect after the next present.
    void RequestRenderingResolution(int width, int height);
    // Resolve and copy, show, then any requested rebuild.
    void Present();

    OrvixDisplaySurfaceBase* GetSurface() { return m_Surface.get(); }
    OrvixDisplaySurfaceGLES* GetSurfaceGLES() { return m_Surface.get(); }

private:
    DisplayScreen m_Screen;
    bool m_NeedRecreateSurface = false;
    int m_RequestedWidth = -1;
    int m_RequestedHeight = -1;
    std::unique_ptr<OrvixDisplaySurfaceGLES> m_Surface;
};

class DisplayManager
{
public:
    // Creates the instance; a second call reports and keeps the first.
    static void Initialize(DisplayScreen mainScreen);
    static DisplayManager* Instance();
    // Destroys every connection and the instance (shut-down; tests).
    static void Shutdown();

    // Registering a screen again replaces its connection.
    void RegisterScreen(DisplayScreen screen);
    void ScreenDidDisconnect(DisplayScreen screen);
    int GetDisplayCount() const { return static_cast<int>(m_Connections.size()); }
    bool IsDisplayAvailable(DisplayScreen screen) const { return Find(screen) != nullptr; }
    DisplayConnection* GetDisplay(DisplayScreen screen) { return Find(screen); }
    DisplayConnection* GetMainDisplay() { return Find(m_MainScreen); }

    void StartFrameRendering();
    void Present();
    void EndFrameRendering();

private:
    explicit DisplayManager(DisplayScreen mainScreen);
    DisplayConnection* Find(DisplayScreen screen) const;

    DisplayScreen m_MainScreen;
    std::vector<std::unique_ptr<DisplayConnection>> m_Connections;
};

// Shell C functions over the instance.
int GetDisplayCount();
bool IsDisplayAvailable(DisplayScreen screen);
// First use of a display: a native-size surface without multisampling.
void PrepareDisplayForUse(DisplayConnection& connection);
bool GetDisplaySystemResolution(DisplayScreen screen, int& width, int& height);
// The size the engine renders the display's frame at.
bool GetDisplayRenderingResolution(DisplayScreen screen, int& width, int& height);
bool GetDisplayRenderBuffers(DisplayScreen screen, RenderSurfaceBase** color, RenderSurfaceBase** depth);
void SetDisplayRenderingResolution(DisplayScreen screen, int width, int height);
void StartFrameRendering();
