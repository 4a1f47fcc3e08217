// Native bodies of OrvixEngine.Display: sizes and buffers of the shell's
// displays. Handle 0 is the main display.
#include "Classes/Orvix/DisplayManager.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <cstdint>

namespace
{
// The managed RenderBuffer: a render-texture instance ID, then the buffer
// handle.
struct ScriptRenderBuffer
{
    // Order and types must mirror the managed struct, because scripts pass its address. With
    // 8-byte pointers the handle sits at offset 8, after four bytes of padding.
    std::int32_t renderTextureInstanceID;
    void* bufferHandle;
};

// Common first step of the size, buffer and resolution bodies. A non-null handle is not an address
// to follow: its numeric value is the screen itself, so a handle of 2 becomes screen value 2. Null
// stands for the main display, which has to be looked up.
DisplayScreen DisplayScreenOfHandle(void* handle)
{
    if (handle != nullptr)
        return static_cast<DisplayScreen>(reinterpret_cast<std::uintptr_t>(handle));
    // Looked up on each call, so a change of main display is picked up at once.
    DisplayManager* manager = DisplayManager::Instance();
    DisplayConnection* main = manager != nullptr ? manager->GetMainDisplay() : nullptr;
    // With no manager or no main display the result is a value-initialised screen, and the shell's
    // query decides what to do with it.
    return main != nullptr ? main->GetScreen() : DisplayScreen{};
}

// The shell answers the rendering size for both the system and the
// rendering query; outputs stay as given for a display that is gone.
void DisplayGetRenderingExtBody(void* handle, std::int32_t* width, std::int32_t* height)
{
    // The shell writes to locals, so the caller's width and height change only after a successful
    // answer.
    int w = 0;
    int h = 0;
    if (GetDisplayRenderingResolution(DisplayScreenOfHandle(handle), w, h))
    {
        *width = w;
        *height = h;
    }
}

void DisplayGetRenderingBuffersBody(void* handle, ScriptRenderBuffer* color,
                                    ScriptRenderBuffer* depth)
{
    RenderSurfaceBase* colorSurface = nullptr;
    RenderSurfaceBase* depthSurface = nullptr;
    // On failure neither buffer is written; on success both are, so the caller never gets one
    // without the other.
    if (!GetDisplayRenderBuffers(DisplayScreenOfHandle(handle), &colorSurface, &depthSurface))
        return;
    // Only the handle is set. The instance ID in each struct keeps the value the caller gave it.
    color->bufferHandle = colorSurface;
    depth->bufferHandle = depthSurface;
}

void DisplaySetRenderingResolutionBody(void* handle, std::int32_t width, std::int32_t height)
{
    // Width and height go on as given, with no range check here, and no result is reported to the
    // script.
    SetDisplayRenderingResolution(DisplayScreenOfHandle(handle), width, height);
}

// One window per display here: nothing to activate or place.
void DisplayActivateDisplayBody(void*, std::int32_t, std::int32_t, std::int32_t) {}

void DisplaySetParamsBody(void*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}

// Every pointer is on the main display, at its own position.
std::int32_t DisplayRelativeMouseAtBody(std::int32_t, std::int32_t, std::int32_t* x,
                                        std::int32_t* y)
{
    *x = 0;
    *y = 0;
    return 0;
}

void Register_OrvixEngine_Display_GetSystemExtImpl()
{
    // Shares its body with GetRenderingExtImpl below, so a change to that body alters both
    // answers.
    AddInternalCall("OrvixEngine.Display::GetSystemExtImpl",
                    reinterpret_cast<const void*>(&DisplayGetRenderingExtBody));
}
void Register_OrvixEngine_Display_GetRenderingExtImpl()
{
    AddInternalCall("OrvixEngine.Display::GetRenderingExtImpl",
                    reinterpret_cast<const void*>(&DisplayGetRenderingExtBody));
}
void Register_OrvixEngine_Display_GetRenderingBuffersImpl()
{
    AddInternalCall("OrvixEngine.Display::GetRenderingBuffersImpl",
                    reinterpret_cast<const void*>(&DisplayGetRenderingBuffersBody));
}
void Register_OrvixEngine_Display_SetRenderingResolutionImpl()
{
    AddInternalCall("OrvixEngine.Display::SetRenderingResolutionImpl",
                    reinterpret_cast<const void*>(&DisplaySetRenderingResolutionBody));
}
void Register_OrvixEngine_Display_ActivateDisplayImpl()
{
    // Registered although it does nothing, as is SetParamsImpl below, so that script calls still
    // find a native function.
    AddInternalCall("OrvixEngine.Display::ActivateDisplayImpl",
                    reinterpret_cast<const void*>(&DisplayActivateDisplayBody));
}
void Register_OrvixEngine_Display_SetParamsImpl()
{
    AddInternalCall("OrvixEngine.Display::SetParamsImpl",
                    reinterpret_cast<const void*>(&DisplaySetParamsBody));
}
void Register_OrvixEngine_Display_RelativeMouseAtImpl()
{
    AddInternalCall("OrvixEngine.Display::RelativeMouseAtImpl",
                    reinterpret_cast<const void*>(&DisplayRelativeMouseAtBody));
}

// A new display binding needs three parts: a body, a Register function and an entry here.
const ScriptBindingRegistrationFunction kDisplayBindings[] = {
    &Register_OrvixEngine_Display_GetSystemExtImpl,
    &Register_OrvixEngine_Display_GetRenderingExtImpl,
    &Register_OrvixEngine_Display_GetRenderingBuffersImpl,
    &Register_OrvixEngine_Display_SetRenderingResolutionImpl,
    &Register_OrvixEngine_Display_ActivateDisplayImpl,
    &Register_OrvixEngine_Display_SetParamsImpl,
    &Register_OrvixEngine_Display_RelativeMouseAtImpl,
};
// Its constructor takes the table during static initialisation.
const ScriptBindingRegistrationList s_DisplayBindings(kDisplayBindings);
} // namespace
