// A screen of the size its user picks, at 60 Hz, that changes nothing it is
// asked to: the viewports of cameras in tests and benchmarks come from it.
#pragma once

#include "Runtime/Services/Settings/ScreenManager.h"

class SizedScreen : public ScreenManager
{
public:
    SizedScreen(int screenWidth, int screenHeight) : width(screenWidth), height(screenHeight) {}

    int GetWidth() const override { return width; }
    int GetHeight() const override { return height; }
    ScreenDisplayMode DisplayMode() const override { return {width, height, 60}; }
    bool ChangeResolutionNow(int, int, bool, int) override { return false; }
    bool IsCursorVisible() const override { return true; }
    void SetCursorVisible(bool) override {}
    int GetCursorLockMode() const override { return 0; }
    void SetCursorLockMode(int) override {}

    int width;
    int height;

protected:
    void AttemptRotationToDeviceOrientation() override {}
};
