// Native bodies of OrvixEngine.Screen over the screen manager: resolution
// and full-screen requests (applied by the player loop at the next frame),
// sizes, dots per inch and orientation. Without a screen manager the getters
// answer 0 (false) and the requests go nowhere. Main thread.
#include "Runtime/Services/Settings/ScreenManager.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <cstdint>

namespace
{
void ScreenSetResolutionBody(std::int32_t width, std::int32_t height, std::int32_t fullScreen,
                             std::int32_t preferredRefreshRate)
{
    if (ScreenManager* screen = GetScreenManager())
        screen->RequestResolution(width, height, fullScreen != 0, preferredRefreshRate);
}

std::int32_t ScreenGetWidthBody()
{
    const ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetWidth() : 0;
}

std::int32_t ScreenGetHeightBody()
{
    const ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetHeight() : 0;
}

float ScreenGetDpiBody()
{
    const ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetDPI() : 0.0f;
}

std::int32_t ScreenGetFullScreenBody()
{
    const ScreenManager* screen = GetScreenManager();
    return screen != nullptr && screen->IsFullScreen() ? 1 : 0;
}

// Only a value that differs from the pending (else actual) state is recorded.
void ScreenSetFullScreenBody(std::int32_t fullScreen)
{
    if (ScreenManager* screen = GetScreenManager())
        screen->SetFullScreen(fullScreen != 0);
}

std::int32_t ScreenGetOrientationBody()
{
    const ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetScreenOrientation() : 0;
}

#define ORVIX_SCREEN_BINDING(member, body)                                                     \
    void Register_OrvixEngine_Screen_##member()                                                \
    {                                                                                          \
        AddInternalCall("OrvixEngine.Screen::" #member, reinterpret_cast<const void*>(&body)); \
    }

ORVIX_SCREEN_BINDING(SetResolution, ScreenSetResolutionBody)
ORVIX_SCREEN_BINDING(get_width, ScreenGetWidthBody)
ORVIX_SCREEN_BINDING(get_height, ScreenGetHeightBody)
ORVIX_SCREEN_BINDING(get_dpi, ScreenGetDpiBody)
ORVIX_SCREEN_BINDING(get_fullScreen, ScreenGetFullScreenBody)
ORVIX_SCREEN_BINDING(set_fullScreen, ScreenSetFullScreenBody)
ORVIX_SCREEN_BINDING(get_orientation, ScreenGetOrientationBody)
#undef ORVIX_SCREEN_BINDING

const ScriptBindingRegistrationFunction kScreenBindings[] = {
    &Register_OrvixEngine_Screen_SetResolution,   &Register_OrvixEngine_Screen_get_width,
    &Register_OrvixEngine_Screen_get_height,      &Register_OrvixEngine_Screen_get_dpi,
    &Register_OrvixEngine_Screen_get_fullScreen,  &Register_OrvixEngine_Screen_set_fullScreen,
    &Register_OrvixEngine_Screen_get_orientation,
};
const ScriptBindingRegistrationList s_ScreenBindings(kScreenBindings);
} // namespace
