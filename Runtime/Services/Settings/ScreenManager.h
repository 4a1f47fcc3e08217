// ScreenManager: the engine-side base of the screen. It queues resolution and
// full-screen requests until the player loop applies them once per frame,
// keeps the allowed, requested and current orientation and the cursor flags,
// and owns the texture through which a lower-resolution rendering surface is
// shown. Everything that depends on the real display (sizes, refresh rate,
// DPI, idle timer, how a resolution change is carried out) is a virtual
// operation the platform subclass supplies. One per process; main thread.
#pragma once

#include "Runtime/Core/Objects/InstanceID.h"

#include <cstdint>
#include <memory>
#include <vector>

class Object;
class PlayerSettings;

// Screen orientations; the allowed mask holds orientation o in bit 1 << (o - 1).
enum ScreenOrientation : int
{
    kOrientationPortrait = 1,
    kOrientationPortraitUpsideDown = 2,
    kOrientationLandscapeLeft = 3,
    kOrientationLandscapeRight = 4,
    kOrientationAutoRotation = 5,
};

enum : int
{
    kAllowPortrait = 1,
    kAllowPortraitUpsideDown = 2,
    kAllowLandscapeLeft = 4,
    kAllowLandscapeRight = 8,
};

struct ScreenDisplayMode
{
    int width = 0;
    int height = 0;
    int refreshRate = 0;
};

// Creates the lower-resolution blit texture: constructed, given a run-time
// instance ID, reset and woken with mode 4. Installed by the texture code,
// which sits above this library.
typedef Object* (*BlitTextureFactory)();

class ScreenManager
{
public:
    // A pending value of -1 means nothing requested.
    static constexpr int kNotRequested = -1;

    ScreenManager() = default;
    virtual ~ScreenManager() = default;
    ScreenManager(const ScreenManager&) = delete;
    ScreenManager& operator=(const ScreenManager&) = delete;

    // Stores the four values as the pending request; requests made before
    // the next ApplyPendingResolution collapse into the last one.
    virtual void RequestResolution(int width, int height, bool fullScreen, int refreshRate);
    // When something is pending: fills what is not requested from the
    // current state, calls ChangeResolutionNow, clears the request and
    // answers true. False (and no call) when nothing is pending.
    virtual bool ApplyPendingResolution();
    // Carries a resolution change out; the base cannot and answers false.
    virtual bool ChangeResolutionNow(int width, int height, bool fullScreen, int refreshRate);
    virtual std::vector<ScreenDisplayMode> ListResolutions() const { return {}; }
    virtual ScreenDisplayMode CurrentDisplayMode() const { return DisplayMode(); }
    // Current width and height, refresh rate 0 (unknown) in the base.
    virtual ScreenDisplayMode DisplayMode() const;
    virtual bool IsCursorVisible() const { return true; }
    virtual void SetCursorVisible(bool visible) {}
    // 0 free, 1 locked.
    virtual int GetCursorLockMode() const { return 0; }
    virtual void SetCursorLockMode(int mode) {}
    // Seconds before the display sleeps; -1 never.
    virtual int GetSleepTimeout() const { return -1; }
    virtual void SetSleepTimeout(int seconds) {}
    virtual bool IsCursorInsideWindow() const { return m_CursorInsideWindow; }
    // Stores it, then re-applies the cursor visibility.
    virtual void SetCursorInsideWindow(bool inside);
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual float GetDPI() const { return 0.0f; }
    virtual bool IsFullScreen() const { return m_FullScreen; }
    virtual bool IsStereoscopic() const { return false; }
    virtual void RequestOrientation(int orientation) { m_RequestedOrientation = orientation; }
    virtual int GetScreenOrientation() const { return m_ScreenOrientation; }
    virtual void SetScreenOrientation(int orientation) { m_ScreenOrientation = orientation; }
    // Sets or clears the bit in the allowed mask, then asks the shell to
    // rotate to the device orientation.
    virtual void EnableOrientation(int orientationBit, bool enabled);

    // Stores whether the cursor may be locked; false also unlocks it.
    void EnableCursorLock(bool allowed);
    bool IsCursorLockAllowed() const { return m_CursorLockAllowed; }
    bool IsOrientationAllowed(int orientation) const;
    int GetAllowedOrientations() const { return m_AllowedOrientations; }
    int GetRequestedOrientation() const { return m_RequestedOrientation; }
    // The four allowed-autorotation flags of the player settings into the
    // mask: portrait, portrait upside down, landscape right, landscape left.
    void ApplyPlayerRotationSettings(const PlayerSettings& settings);
    // An orientation in the player settings' numbering (0 portrait, 1
    // upside down, 2 landscape right, 3 landscape left) is requested; other
    // values are ignored.
    void RequestOrientationFromSettings(int settingsOrientation);
    // The script-facing full-screen switch: the current value is the pending
    // request when there is one, else IsFullScreen. A different value sets
    // only the pending full-screen flag.
    void SetFullScreen(bool fullScreen);

    // The pending request (kNotRequested where nothing is pending).
    int GetRequestedWidth() const { return m_RequestedWidth; }
    int GetRequestedHeight() const { return m_RequestedHeight; }
    int GetRequestedFullScreen() const { return m_RequestedFullScreen; }
    int GetRequestedRefreshRate() const { return m_RequestedRefreshRate; }
    bool HasPendingResolution() const;

    // The lower-resolution blit texture, created through the installed
    // factory on first use (hide flags 61). Null after a report when no
    // factory is installed.
    Object* BlitTexture();

protected:
    // Asks the application shell to rotate to the current device
    // orientation; the base has no shell to ask.
    virtual void AttemptRotationToDeviceOrientation() {}
    void SetFullScreenState(bool fullScreen) { m_FullScreen = fullScreen; }

private:
    int m_RequestedWidth = kNotRequested;
    int m_RequestedHeight = kNotRequested;
    // -1 none, 0 windowed, 1 full screen.
    int m_RequestedFullScreen = kNotRequested;
    int m_RequestedRefreshRate = kNotRequested;
    bool m_CursorLockAllowed = true;
    bool m_CursorInsideWindow = false;
    bool m_FullScreen = false;
    int m_AllowedOrientations = 0;
    int m_ScreenOrientation = kOrientationPortrait;
    int m_RequestedOrientation = 0;
    // Kept by instance ID: engine clean-up may delete the texture before the
    // screen manager is released.
    InstanceID m_BlitTexture = kInstanceIDNone;
};

// The process's screen manager; null before InitScreenManager and after
// ReleaseScreenManager.
ScreenManager* GetScreenManager();
// Makes the platform's screen manager the process's one (the first start-up
// stage). Refused with a report while one exists.
void InitScreenManager(std::unique_ptr<ScreenManager> manager);
// Destroys it (engine clean-up).
void ReleaseScreenManager();

void SetBlitTextureFactory(BlitTextureFactory factory);
