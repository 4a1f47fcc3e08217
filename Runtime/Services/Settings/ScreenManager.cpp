/*
 * Keeps the platform-independent state of the screen and hands the real work to virtual
 * operations. RequestResolution and SetFullScreen only store pending values;
 * ApplyPendingResolution later completes them from the current state, passes the set to
 * ChangeResolutionNow and empties the request. Cursor and orientation changes skip that queue and
 * reach their virtual hooks at once. The single manager lives in a file-level owner, so
 * InitScreenManager has to run before GetScreenManager has anything to return.
 */
#include "Runtime/Services/Settings/ScreenManager.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Services/Settings/PlayerSettings.h"

namespace
{
// Hidden, not saved, not unloaded by the sweep.
constexpr int kBlitTextureHideFlags = 61;

// Constant-initialised, so start-up code in other source files can read or set both pointers
// regardless of static initialisation order.
constinit std::unique_ptr<ScreenManager> s_ScreenManager;
constinit BlitTextureFactory s_BlitTextureFactory = nullptr;
} // namespace

void ScreenManager::RequestResolution(int width, int height, bool fullScreen, int refreshRate)
{
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    // Held as an int because a bool has no room for the third state, kNotRequested.
    m_RequestedFullScreen = fullScreen ? 1 : 0;
    m_RequestedRefreshRate = refreshRate;
}

// One requested value is enough: after SetFullScreen alone, the sizes and the refresh rate are
// still -1.
bool ScreenManager::HasPendingResolution() const
{
    return m_RequestedWidth != kNotRequested || m_RequestedHeight != kNotRequested ||
           m_RequestedFullScreen != kNotRequested || m_RequestedRefreshRate != kNotRequested;
}

bool ScreenManager::ApplyPendingResolution()
{
    if (!HasPendingResolution())
        return false;
    // Gaps take the current state: with only full screen pending on a 1136 x 640 display, the call
    // becomes ChangeResolutionNow(1136, 640, true, current rate).
    const int width = m_RequestedWidth != kNotRequested ? m_RequestedWidth : GetWidth();
    const int height = m_RequestedHeight != kNotRequested ? m_RequestedHeight : GetHeight();
    const bool fullScreen =
        m_RequestedFullScreen != kNotRequested ? m_RequestedFullScreen == 1 : IsFullScreen();
    const int refreshRate = m_RequestedRefreshRate != kNotRequested ? m_RequestedRefreshRate
                                                                    : DisplayMode().refreshRate;
    // The result is not looked at: true from this method means a request was consumed, not that
    // the display changed, and a refused change is not retried. Clearing comes last, so a request
    // queued from inside ChangeResolutionNow is dropped too.
    ChangeResolutionNow(width, height, fullScreen, refreshRate);
    m_RequestedWidth = kNotRequested;
    m_RequestedHeight = kNotRequested;
    m_RequestedFullScreen = kNotRequested;
    m_RequestedRefreshRate = kNotRequested;
    return true;
}

bool ScreenManager::ChangeResolutionNow(int width, int height, bool fullScreen, int refreshRate)
{
    return false;
}

ScreenDisplayMode ScreenManager::DisplayMode() const
{
    ScreenDisplayMode mode;
    mode.width = GetWidth();
    mode.height = GetHeight();
    mode.refreshRate = 0;
    return mode;
}

void ScreenManager::SetCursorInsideWindow(bool inside)
{
    m_CursorInsideWindow = inside;
    // Visibility keeps its value; sending it again lets a subclass act on the new inside flag.
    SetCursorVisible(IsCursorVisible());
}

void ScreenManager::EnableOrientation(int orientationBit, bool enabled)
{
    if (enabled)
        m_AllowedOrientations |= orientationBit;
    else
        m_AllowedOrientations &= ~orientationBit;
    AttemptRotationToDeviceOrientation();
}

void ScreenManager::EnableCursorLock(bool allowed)
{
    m_CursorLockAllowed = allowed;
    // Allowing the lock again does not restore a lock mode dropped here.
    if (!allowed)
        SetCursorLockMode(0);
}

bool ScreenManager::IsOrientationAllowed(int orientation) const
{
    // Also keeps the shift count from going negative. Orientation 3 tests 1 << 2 = 4, which is
    // kAllowLandscapeLeft.
    if (orientation < kOrientationPortrait || orientation > kOrientationAutoRotation)
        return false;
    return (m_AllowedOrientations & (1 << (orientation - 1))) != 0;
}

void ScreenManager::ApplyPlayerRotationSettings(const PlayerSettings& settings)
{
    // Each call also attempts a rotation, so a subclass sees the mask while it is only partly
    // updated.
    EnableOrientation(kAllowPortrait, settings.allowedAutorotateToPortrait);
    EnableOrientation(kAllowPortraitUpsideDown, settings.allowedAutorotateToPortraitUpsideDown);
    EnableOrientation(kAllowLandscapeRight, settings.allowedAutorotateToLandscapeRight);
    EnableOrientation(kAllowLandscapeLeft, settings.allowedAutorotateToLandscapeLeft);
}

void ScreenManager::RequestOrientationFromSettings(int settingsOrientation)
{
    // The player settings number portrait, upside down, landscape right,
    // landscape left.
    constexpr int kScreenOrientations[] = {kOrientationPortrait, kOrientationPortraitUpsideDown,
                                           kOrientationLandscapeRight, kOrientationLandscapeLeft};
    if (settingsOrientation < 0 || settingsOrientation > 3)
        return;
    RequestOrientation(kScreenOrientations[settingsOrientation]);
}

void ScreenManager::SetFullScreen(bool fullScreen)
{
    // Going back to the current state stores the opposite flag instead of withdrawing the request,
    // so the next apply still runs.
    const bool current =
        m_RequestedFullScreen != kNotRequested ? m_RequestedFullScreen == 1 : IsFullScreen();
    if (current != fullScreen)
        m_RequestedFullScreen = fullScreen ? 1 : 0;
}

Object* ScreenManager::BlitTexture()
{
    if (m_BlitTexture != kInstanceIDNone)
    {
        // A failed lookup means the texture was deleted meanwhile; a new one is then made and its
        // ID replaces the old.
        if (Object* existing = FindObjectInInstanceIDMap(m_BlitTexture))
            return existing;
    }
    if (s_BlitTextureFactory == nullptr)
    {
        ReportLogMessageOnce("The lower-resolution blit texture is unavailable: no texture "
                             "factory is installed",
                             kLogModeError, 0);
        return nullptr;
    }
    Object* texture = s_BlitTextureFactory();
    ORVIX_CHECK(texture != nullptr, nullptr, "The lower-resolution blit texture was not created");
    texture->SetHideFlags(kBlitTextureHideFlags);
    m_BlitTexture = texture->GetInstanceID();
    return texture;
}

ScreenManager* GetScreenManager()
{
    return s_ScreenManager.get();
}

void InitScreenManager(std::unique_ptr<ScreenManager> manager)
{
    // A refused manager is destroyed on return, since the parameter owns it.
    ORVIX_PRECONDITION(s_ScreenManager == nullptr, , "InitScreenManager: a screen manager exists");
    s_ScreenManager = std::move(manager);
}

void ReleaseScreenManager()
{
    // Only the manager goes; the blit texture is known by ID and is not deleted here.
    s_ScreenManager.reset();
}

void SetBlitTextureFactory(BlitTextureFactory factory)
{
    s_BlitTextureFactory = factory;
}
