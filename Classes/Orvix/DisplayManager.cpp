// Display connections and the display manager: the surface build decisions,
// per-display present with deferred rebuilds, and the frame steps.
#include "Classes/Orvix/DisplayManager.h"

#include "Runtime/Base/Log/LogAssert.h"

#include <cmath>

namespace
{
// The one manager, which owns the connections and through them their surfaces; null before
// Initialize and after Shutdown.
std::unique_ptr<DisplayManager> s_Instance;
} // namespace

DisplayConnection::DisplayConnection(DisplayScreen screen) : m_Screen(screen)
{
}

DisplayConnection::~DisplayConnection()
{
    // A connection that was never prepared has no surface and nothing to release.
    if (m_Surface == nullptr)
        return;
    DestroySystemBuffersGLES(*m_Surface);
    DestroyTargetBuffersGLES(*m_Surface);
    DestroyDepthBufferGLES(*m_Surface);
    DestroyEngineBuffersGLES(*m_Surface);
}

void DisplayConnection::GetScreenSize(int& width, int& height) const
{
    // Zeroed first, so both outputs are defined whatever the size query does.
    width = 0;
    height = 0;
    GetGLContextSurfaceSize(m_Screen, width, height);
}

// Creates just the surface record, once; the buffers come with RecreateSurface. Later calls keep
// the existing record.
void DisplayConnection::InitRendering()
{
    if (m_Surface != nullptr)
        return;
    m_Surface = std::make_unique<OrvixDisplaySurfaceGLES>();
    m_Surface->context = m_Screen;
    m_Surface->api = GetGLContextAPI(m_Screen) > 2 ? kRenderingAPIOpenGLES3 : kRenderingAPIOpenGLES2;
}

// Compares the wanted parameters with the record, stores them, then rebuilds just the buffer
// groups that the differences call for. It can be called again with unchanged parameters without
// rebuilding everything.
void DisplayConnection::RecreateSurface(const RenderingSurfaceParams& params)
{
    InitRendering();
    OrvixDisplaySurfaceGLES& record = *m_Surface;
    int screenWidth = 0;
    int screenHeight = 0;
    GetScreenSize(screenWidth, screenHeight);
    const std::uint32_t width = static_cast<std::uint32_t>(screenWidth);
    const std::uint32_t height = static_cast<std::uint32_t>(screenHeight);

    const bool multisample = HasMultisampleCapabilityGLES();
    // All comparisons need the record's old values, so they have to come before the assignments
    // further down.
    const bool sizeChanged = width != record.nativeWidth || height != record.nativeHeight;
    const bool samplesChanged = multisample && record.sampleCount != params.sampleCount;
    bool rebuildTarget = false;
    bool rebuildDepth = false;
    // A width or height of 0 or less asks for the native size. With a 1920 by 1080 screen rendered
    // at 960 by 540, passing -1 finds 960 != 1920 and rebuilds target and depth; passing 960 by
    // 540 again does not take this branch unless the screen size changed.
    if ((params.width > 0 && static_cast<std::uint32_t>(params.width) != record.renderWidth) ||
        (params.height > 0 && static_cast<std::uint32_t>(params.height) != record.renderHeight) ||
        (params.width <= 0 && record.renderWidth != record.nativeWidth) ||
        (params.height <= 0 && record.renderHeight != record.nativeHeight) || sizeChanged)
    {
        rebuildTarget = rebuildDepth = true;
    }
    else
    {
        // At an unchanged size, a new sample count affects both groups, the readable flag just the
        // target and the depth flag just the depth buffer.
        rebuildTarget = samplesChanged || record.readableTarget != params.readableTarget;
        rebuildDepth = samplesChanged || record.noDepthAndStencil != params.noDepthAndStencil;
    }

    record.noDepthAndStencil = params.noDepthAndStencil;
    record.nativeWidth = width;
    record.nativeHeight = height;
    record.renderWidth = params.width > 0 ? static_cast<std::uint32_t>(params.width) : width;
    record.renderHeight = params.height > 0 ? static_cast<std::uint32_t>(params.height) : height;
    // Stored as 0 without multisample support, whatever was asked for.
    record.sampleCount = multisample ? params.sampleCount : 0;
    record.readableTarget = params.readableTarget;
    record.srgbColor = params.srgbColor;

    // The shown buffers depend on the screen size and not on the rendering size; framebuffer 0
    // means they have not been built yet.
    const bool rebuildShown = sizeChanged || record.shownFramebuffer == 0;
    if (rebuildShown)
        BuildSystemBuffersGLES(record);
    if (rebuildTarget)
        BuildTargetBuffersGLES(record);
    if (rebuildDepth)
        BuildDepthBufferGLES(record);
    // Wrapped last, once the buffers of this pass have been built.
    if (rebuildTarget || rebuildShown)
        WrapEngineBuffersGLES(record);
}

// Stores the wish only; the next Present carries it out. Of several requests before that, the last
// one counts.
void DisplayConnection::RequestRenderingResolution(int width, int height)
{
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_NeedRecreateSurface = true;
}

void DisplayConnection::Present()
{
    if (m_Surface == nullptr)
        return;
    // The finished frame is shown from the existing buffers before any rebuild, so a change of
    // resolution does not discard it.
    PreparePresentGLES(*m_Surface);
    ShowFrameGLES(*m_Surface);
    if (!m_NeedRecreateSurface)
        return;
    RenderingSurfaceParams params;
    // Everything except the size is taken from the current surface, so a resolution request
    // changes nothing else.
    params.sampleCount = m_Surface->sampleCount;
    params.width = m_RequestedWidth;
    params.height = m_RequestedHeight;
    params.srgbColor = m_Surface->srgbColor;
    params.noDepthAndStencil = m_Surface->noDepthAndStencil;
    params.readableTarget = m_Surface->readableTarget;
    RecreateSurface(params);
    m_NeedRecreateSurface = false;
    // Replaces the request with the size really in use: a request of -1 by -1 on a 1920 by 1080
    // screen ends as 1920 by 1080.
    m_RequestedWidth = static_cast<int>(m_Surface->renderWidth);
    m_RequestedHeight = static_cast<int>(m_Surface->renderHeight);
}

DisplayManager::DisplayManager(DisplayScreen mainScreen) : m_MainScreen(mainScreen)
{
    RegisterScreen(mainScreen);
}

void DisplayManager::Initialize(DisplayScreen mainScreen)
{
    // A second call is logged and keeps the first manager with its connections, even if it names
    // another screen.
    if (s_Instance != nullptr)
    {
        ReportLogMessage("[DisplayManager Initialize] called after creating handler", 0, __FILE__, __LINE__,
                         kLogModeError, 0);
        return;
    }
    s_Instance.reset(new DisplayManager(mainScreen));
}

DisplayManager* DisplayManager::Instance()
{
    return s_Instance.get();
}

void DisplayManager::Shutdown()
{
    s_Instance.reset();
}

// The connection stays owned by the manager; the pointer ends with a disconnect, a new
// registration of the same screen or Shutdown.
DisplayConnection* DisplayManager::Find(DisplayScreen screen) const
{
    for (const std::unique_ptr<DisplayConnection>& connection : m_Connections)
    {
        if (connection->GetScreen() == screen)
            return connection.get();
    }
    return nullptr;
}

void DisplayManager::RegisterScreen(DisplayScreen screen)
{
    for (std::unique_ptr<DisplayConnection>& connection : m_Connections)
    {
        if (connection->GetScreen() == screen)
        {
            // Registering a known screen replaces its connection in place, so no screen is listed
            // twice. The old connection is destroyed with its surface, and the new one starts
            // without any.
            connection = std::make_unique<DisplayConnection>(screen);
            return;
        }
    }
    m_Connections.push_back(std::make_unique<DisplayConnection>(screen));
}

void DisplayManager::ScreenDidDisconnect(DisplayScreen screen)
{
    for (auto it = m_Connections.begin(); it != m_Connections.end(); ++it)
    {
        if ((*it)->GetScreen() == screen)
        {
            // Erasing destroys the connection and its buffers and invalidates the iterator, so the
            // loop must be left at once. An unknown screen is ignored.
            m_Connections.erase(it);
            return;
        }
    }
}

void DisplayManager::StartFrameRendering()
{
    // GLES displays need nothing at the start of a frame.
}

void DisplayManager::Present()
{
    for (std::unique_ptr<DisplayConnection>& connection : m_Connections)
    {
        // Displays that nobody has prepared yet have no surface and are passed over.
        if (connection->GetSurface() != nullptr)
            connection->Present();
    }
}

void DisplayManager::EndFrameRendering()
{
    // GLES displays need nothing at the end of a frame.
}

int GetDisplayCount()
{
    DisplayManager* manager = DisplayManager::Instance();
    return manager != nullptr ? manager->GetDisplayCount() : 0;
}

bool IsDisplayAvailable(DisplayScreen screen)
{
    DisplayManager* manager = DisplayManager::Instance();
    return manager != nullptr && manager->IsDisplayAvailable(screen);
}

void PrepareDisplayForUse(DisplayConnection& connection)
{
    OrvixDisplaySurfaceGLES* record = connection.GetSurfaceGLES();
    // A display with built buffers is left alone, so a rendering resolution chosen earlier
    // survives. Otherwise it starts at the native size without multisampling.
    if (record != nullptr && record->shownFramebuffer != 0)
        return;
    RenderingSurfaceParams params;
    params.sampleCount = 0;
    params.width = -1;
    params.height = -1;
    connection.RecreateSurface(params);
}

namespace
{
// Common entry of the display functions below. Even a plain size query can therefore build the
// display's surface on first use. A missing manager and an unknown screen are treated alike: one
// log message and null.
DisplayConnection* PreparedDisplay(DisplayScreen screen)
{
    DisplayManager* manager = DisplayManager::Instance();
    DisplayConnection* connection = manager != nullptr ? manager->GetDisplay(screen) : nullptr;
    if (connection == nullptr)
    {
        ReportLogMessageOnce("Display not available", kLogModeError, 0);
        return nullptr;
    }
    PrepareDisplayForUse(*connection);
    return connection;
}
} // namespace

bool GetDisplaySystemResolution(DisplayScreen screen, int& width, int& height)
{
    DisplayConnection* connection = PreparedDisplay(screen);
    if (connection == nullptr)
        return false;
    // The screen's own size, which differs from the rendering size after a resolution request. On
    // failure the outputs are left untouched.
    width = static_cast<int>(connection->GetSurface()->nativeWidth);
    height = static_cast<int>(connection->GetSurface()->nativeHeight);
    return true;
}

bool GetDisplayRenderingResolution(DisplayScreen screen, int& width, int& height)
{
    DisplayConnection* connection = PreparedDisplay(screen);
    if (connection == nullptr)
        return false;
    width = static_cast<int>(connection->GetSurface()->renderWidth);
    height = static_cast<int>(connection->GetSurface()->renderHeight);
    return true;
}

bool GetDisplayRenderBuffers(DisplayScreen screen, RenderSurfaceBase** color, RenderSurfaceBase** depth)
{
    DisplayConnection* connection = PreparedDisplay(screen);
    if (connection == nullptr)
        return false;
    // Either output may be null when the caller needs just the other buffer. The connection's
    // destructor tears the engine buffers down, so the pointers must not outlive it.
    if (color != nullptr)
        *color = connection->GetSurface()->engineColorBuffer;
    if (depth != nullptr)
        *depth = connection->GetSurface()->engineDepthBuffer;
    return true;
}

// Takes effect after the next present; until then GetDisplayRenderingResolution still answers the
// old size.
void SetDisplayRenderingResolution(DisplayScreen screen, int width, int height)
{
    DisplayConnection* connection = PreparedDisplay(screen);
    if (connection != nullptr)
        connection->RequestRenderingResolution(width, height);
}

void StartFrameRendering()
{
    if (DisplayManager* manager = DisplayManager::Instance())
        manager->StartFrameRendering();
}
