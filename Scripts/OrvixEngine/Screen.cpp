/*
 * Forwards screen queries and mode requests from script code to native bodies, and describes
 * Screen and Resolution to the script runtime. The Screen members are static and keep no state
 * here: a call passes through a file-local binding, which resolves its native body on first use.
 * Booleans are converted to and from int32_t on the way. Resolution is a plain value of three
 * integers whose one method in this file builds its text.
 */
#include "Scripts/OrvixEngine/Screen.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::Resolution;
using OrvixEngine::Screen;

namespace
{
// The placeholders are filled in argument order: width 1920, height 1080 and rate 60 give "1920 x
// 1080 @ 60Hz".
constexpr const char* kResolutionText = "{0} x {1} @ {2}Hz";

ScriptBinding<std::int32_t()> s_ScreenGetWidth("OrvixEngine.Screen::get_width()");
ScriptBinding<std::int32_t()> s_ScreenGetHeight("OrvixEngine.Screen::get_height()");
ScriptBinding<float()> s_ScreenGetDpi("OrvixEngine.Screen::get_dpi()");
ScriptBinding<std::int32_t()> s_ScreenGetFullScreen("OrvixEngine.Screen::get_fullScreen()");
ScriptBinding<void(std::int32_t)> s_ScreenSetFullScreen("OrvixEngine.Screen::set_fullScreen(System.Boolean)");
ScriptBinding<std::int32_t()> s_ScreenGetOrientation("OrvixEngine.Screen::get_orientation()");
// The third int32_t stands for the System.Boolean in the text, so all four arguments have one C++
// type and the compiler won't catch a swapped pair.
ScriptBinding<void(std::int32_t, std::int32_t, std::int32_t, std::int32_t)> s_ScreenSetResolution(
    "OrvixEngine.Screen::SetResolution(System.Int32,System.Int32,System.Boolean,System.Int32)");
} // namespace

System::String* Resolution::ToString_Impl()
{
    return System::String::Format(kResolutionText, m_Width, m_Height, m_RefreshRate);
}

std::int32_t Screen::get_width()
{
    return s_ScreenGetWidth();
}

std::int32_t Screen::get_height()
{
    return s_ScreenGetHeight();
}

float Screen::get_dpi()
{
    return s_ScreenGetDpi();
}

bool Screen::get_fullScreen()
{
    return s_ScreenGetFullScreen() != 0;
}

void Screen::set_fullScreen(bool value)
{
    s_ScreenSetFullScreen(value ? 1 : 0);
}

std::int32_t Screen::get_orientation()
{
    return s_ScreenGetOrientation();
}

void Screen::SetResolution(std::int32_t width, std::int32_t height, bool fullscreen, std::int32_t preferredRefreshRate)
{
    s_ScreenSetResolution(width, height, fullscreen ? 1 : 0, preferredRefreshRate);
}

void Screen::SetResolution(std::int32_t width, std::int32_t height, bool fullscreen)
{
    // Passes 0 as the preferred rate and leaves the conversion of the flag to the four-argument
    // overload.
    SetResolution(width, height, fullscreen, 0);
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::Resolution, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    // Holds because the three fields are plain integers; adding a field that refers to a script
    // object would make this false.
    builder.SetHasReferences(false);
    ORVIX_PRIVATE_FIELDS(m_Width, m_Height, m_RefreshRate);
    ORVIX_METHODS(get_width, set_width, get_height, set_height, get_refreshRate, set_refreshRate);
    ORVIX_OVERRIDES(ToString);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::Screen, "OrvixEngine.dll", "OrvixEngine")
{
    using S = OrvixEngine::Screen;
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_BINDING_METHODS(get_width, get_height, get_dpi, get_fullScreen, set_fullScreen, get_orientation);
    // This overload has a binding with the same parameter list, and the cast picks it out of the
    // two.
    BindingMethod<static_cast<void (*)(std::int32_t, std::int32_t, bool, std::int32_t)>(&S::SetResolution)>(
        builder, "SetResolution");
    // Registered as an ordinary method, since it has no binding of its own and calls the overload
    // above.
    builder.Method<static_cast<void (*)(std::int32_t, std::int32_t, bool)>(&S::SetResolution)>("SetResolution");
}
} // namespace
