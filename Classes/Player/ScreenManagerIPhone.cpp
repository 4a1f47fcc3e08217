/*
 * Keeps one file-wide record of surface size, screen size, requested size and orientation, and
 * answers the screen manager's queries from it. Requests only store what was asked for and turn
 * the requested size to fit the orientation. The screen size follows when OnUpdateSurfaceSize
 * reports a surface with a known orientation, or when SetScreenSize writes it directly. DPI and
 * rotation attempts go through installed function pointers, which may be null.
 */
#include "Classes/Player/ScreenManagerIPhone.h"

#include "Runtime/Base/Log/LogAssert.h"

#include <utility>

namespace
{
struct ScreenRecord
{
    int surfaceWidth = 0;
    int surfaceHeight = 0;
    int screenWidth = 0;
    int screenHeight = 0;
    // A value below 1 means no request for that dimension, so readers fall back to the surface or
    // screen size.
    int requestedWidth = -1;
    int requestedHeight = -1;
    int currentOrientation = 0;
    int requestedOrientation = 0;
    bool idleTimerEnabled = true;
};

ScreenRecord s_Screen;
float (*s_DPI)() = nullptr;
void (*s_AttemptRotation)() = nullptr;

constexpr int kAutorotation = 5;

// A requested size follows the shape of the orientation (taller than wide
// for portrait).
void OrientRequestedSize(int orientation)
{
    // Both dimensions must be set, since swapping a lone one would move the request to the other
    // axis.
    if (s_Screen.requestedWidth < 1 || s_Screen.requestedHeight < 1)
        return;
    const bool portrait = orientation == 1 || orientation == 2;
    const bool landscape = orientation == 3 || orientation == 4;
    // For example, a requested 640 x 480 becomes 480 x 640 under orientation 1; a square size or
    // an orientation outside 1 to 4 changes nothing.
    if ((portrait && s_Screen.requestedHeight < s_Screen.requestedWidth) ||
        (landscape && s_Screen.requestedWidth < s_Screen.requestedHeight))
        std::swap(s_Screen.requestedWidth, s_Screen.requestedHeight);
}

int OrientationForRequests()
{
    // Autorotation (5) has no shape of its own, so the orientation last reported with the surface
    // decides.
    return s_Screen.requestedOrientation == kAutorotation ? s_Screen.currentOrientation
                                                          : s_Screen.requestedOrientation;
}
} // namespace

void ScreenManagerIPhone::RequestResolution(int width, int height, bool fullScreen, int refreshRate)
{
    ScreenManager::RequestResolution(width, height, fullScreen, refreshRate);
    s_Screen.requestedWidth = width;
    s_Screen.requestedHeight = height;
    OrientRequestedSize(OrientationForRequests());
}

bool ScreenManagerIPhone::ChangeResolutionNow(int, int, bool, int)
{
    return true;
}

ScreenDisplayMode ScreenManagerIPhone::DisplayMode() const
{
    return {s_Screen.screenWidth, s_Screen.screenHeight, 60};
}

int ScreenManagerIPhone::GetSleepTimeout() const
{
    return s_Screen.idleTimerEnabled ? 15 : -1;
}

void ScreenManagerIPhone::SetSleepTimeout(int seconds)
{
    // Only -1 turns the idle timer off; the number of seconds is not kept, so setting 30 reads
    // back as 15.
    s_Screen.idleTimerEnabled = seconds != -1;
}

int ScreenManagerIPhone::GetWidth() const
{
    return s_Screen.screenWidth;
}

int ScreenManagerIPhone::GetHeight() const
{
    return s_Screen.screenHeight;
}

float ScreenManagerIPhone::GetDPI() const
{
    return s_DPI != nullptr ? s_DPI() : -1.0f;
}

void ScreenManagerIPhone::RequestOrientation(int orientation)
{
    ScreenManager::RequestOrientation(orientation);
    s_Screen.requestedOrientation = orientation;
    OrientRequestedSize(OrientationForRequests());
}

int ScreenManagerIPhone::GetScreenOrientation() const
{
    return s_Screen.currentOrientation;
}

void ScreenManagerIPhone::SetScreenOrientation(int)
{
    ConsolePrint("DO NOT CALL ScreenManagerIPhone::SetScreenOrientation\n");
}

void ScreenManagerIPhone::AttemptRotationToDeviceOrientation()
{
    if (s_AttemptRotation != nullptr)
        s_AttemptRotation();
}

void SetAttemptRotationFunction(void (*attemptRotation)())
{
    s_AttemptRotation = attemptRotation;
}

int OnUpdateSurfaceSize(unsigned width, unsigned height, int orientation)
{
    s_Screen.surfaceWidth = static_cast<int>(width);
    s_Screen.surfaceHeight = static_cast<int>(height);
    s_Screen.currentOrientation = orientation;
    // With orientation 0 the screen size, requested size and requested orientation stay as they
    // were.
    if (orientation == 0)
        return 0;
    // The surface's shape wins over the reported orientation: 1136 x 640 reported as 1 is recorded
    // as 3. A square surface keeps the reported value.
    if (height < width && (orientation == 1 || orientation == 2))
        s_Screen.currentOrientation = orientation == 1 ? 3 : 4;
    if (width < height && (orientation == 3 || orientation == 4))
        s_Screen.currentOrientation = orientation == 3 ? 2 : 1;
    // This must come before the screen size is derived below, which copies the requested size as
    // already turned.
    OrientRequestedSize(s_Screen.currentOrientation);
    if (s_Screen.requestedOrientation != kAutorotation)
        s_Screen.requestedOrientation = s_Screen.currentOrientation;
    s_Screen.screenWidth =
        s_Screen.requestedWidth > 0 ? s_Screen.requestedWidth : static_cast<int>(width);
    s_Screen.screenHeight =
        s_Screen.requestedHeight > 0 ? s_Screen.requestedHeight : static_cast<int>(height);
    return s_Screen.currentOrientation;
}

void GetRequestedRenderingSize(int& width, int& height)
{
    width = s_Screen.requestedWidth > 0 ? s_Screen.requestedWidth : s_Screen.screenWidth;
    height = s_Screen.requestedHeight > 0 ? s_Screen.requestedHeight : s_Screen.screenHeight;
}

int GetRequestedOrientation()
{
    return OrientationForRequests();
}

bool IsAutorotating()
{
    return s_Screen.requestedOrientation == kAutorotation;
}

bool IsOrientationEnabled(int orientation)
{
    ScreenManager* screen = GetScreenManager();
    // Orientation n is bit n - 1 of the mask, so 3 tests the value 4; the range check also keeps
    // the shift from going negative.
    return screen != nullptr && orientation >= 1 && orientation <= 4 &&
           (screen->GetAllowedOrientations() & (1 << (orientation - 1))) != 0;
}

void SetScreenSize(int width, int height)
{
    // Cameras refresh their size-dependent state here once cameras exist.
    s_Screen.screenWidth = width;
    s_Screen.screenHeight = height;
}

void ResetScreenRecord()
{
    // The installed DPI and rotation functions live outside the record and survive the reset.
    s_Screen = ScreenRecord();
}

void SetScreenDPIFunction(float (*dpi)())
{
    s_DPI = dpi;
}
