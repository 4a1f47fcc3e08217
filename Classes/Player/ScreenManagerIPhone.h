// The phone's screen manager: answers the engine's questions about screen
// size, density, orientation and sleep timeout from one process-wide screen
// record, and records the resolution and orientation scripts request for the
// shell to apply when it next lays out its surface. The shell reports the
// real surface size and content orientation back with OnUpdateSurfaceSize.
// Orientation codes: 0 undetermined, 1 portrait, 2 portrait upside down,
// 3 landscape left, 4 landscape right, 5 autorotation (requests only).
// Main thread.
#pragma once

#include "Runtime/Services/Settings/ScreenManager.h"

class ScreenManagerIPhone : public ScreenManager
{
public:
    void RequestResolution(int width, int height, bool fullScreen, int refreshRate) override;
    bool ChangeResolutionNow(int width, int height, bool fullScreen, int refreshRate) override;
    ScreenDisplayMode DisplayMode() const override;
    int GetSleepTimeout() const override;
    void SetSleepTimeout(int seconds) override;
    int GetWidth() const override;
    int GetHeight() const override;
    float GetDPI() const override;
    void RequestOrientation(int orientation) override;
    int GetScreenOrientation() const override;
    void SetScreenOrientation(int orientation) override;

protected:
    // The shell's rotation to the device orientation (installed at launch).
    void AttemptRotationToDeviceOrientation() override;
};

// The shell function AttemptRotationToDeviceOrientation calls.
void SetAttemptRotationFunction(void (*attemptRotation)());

// The shell's side. Answers the resulting content orientation.
int OnUpdateSurfaceSize(unsigned width, unsigned height, int orientation);
void GetRequestedRenderingSize(int& width, int& height);
int GetRequestedOrientation();
bool IsAutorotating();
bool IsOrientationEnabled(int orientation);
void SetScreenSize(int width, int height);
// Back to the initial record (tests).
void ResetScreenRecord();
// The density the screen reports; installed by the shell (device facts).
void SetScreenDPIFunction(float (*dpi)());
