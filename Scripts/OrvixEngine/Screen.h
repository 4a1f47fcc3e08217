// OrvixEngine.Screen and OrvixEngine.Resolution: the screen's size, dots
// per inch, full-screen state and orientation, and resolution requests the
// player loop applies at the next frame. Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include <cstdint>

namespace System
{
struct String;
}

namespace OrvixEngine
{
// A screen mode.
struct Resolution
{
    std::int32_t m_Width;
    std::int32_t m_Height;
    std::int32_t m_RefreshRate;

    std::int32_t get_width() { return m_Width; }
    void set_width(std::int32_t value) { m_Width = value; }
    std::int32_t get_height() { return m_Height; }
    void set_height(std::int32_t value) { m_Height = value; }
    std::int32_t get_refreshRate() { return m_RefreshRate; }
    void set_refreshRate(std::int32_t value) { m_RefreshRate = value; }
    // Width, height and refresh rate.
    System::String* ToString_Impl();
};

struct Screen : System::Object
{
    static std::int32_t get_width();
    static std::int32_t get_height();
    static float get_dpi();
    static bool get_fullScreen();
    // Recorded as a request only when it differs from the pending (else the
    // actual) state.
    static void set_fullScreen(bool value);
    static std::int32_t get_orientation();
    static void SetResolution(std::int32_t width, std::int32_t height, bool fullscreen,
                              std::int32_t preferredRefreshRate);
    // Refresh rate 0: whatever the display offers.
    static void SetResolution(std::int32_t width, std::int32_t height, bool fullscreen);
};
} // namespace OrvixEngine
