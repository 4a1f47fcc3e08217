// OrvixEngine.Display: the displays the shell drives. `displays` starts as
// one display with handle 0 (the main display); the engine rebuilds it
// through RecreateDisplayList when screens come and go, then calls
// FireDisplaysUpdated. Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/RenderBuffer.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace OrvixEngine
{
struct Display : System::Object
{
    struct DisplaysUpdatedDelegate : ScriptDelegate<void()>
    {
    };

    void* nativeDisplay;

    static inline ScriptStatic<ScriptArray<Display*>*, Display> displays;
    static inline ScriptStatic<Display*, Display> s_MainDisplay;
    static inline ScriptStatic<DisplaysUpdatedDelegate*, Display> onDisplaysUpdated;
    static void StaticCtor();

    void Ctor() { nativeDisplay = nullptr; }
    void Ctor(void* handle) { nativeDisplay = handle; }

    static Display* get_main() { return s_MainDisplay; }
    std::int32_t get_renderingWidth();
    std::int32_t get_renderingHeight();
    std::int32_t get_systemWidth();
    std::int32_t get_systemHeight();
    RenderBuffer get_colorBuffer();
    RenderBuffer get_depthBuffer();
    void Activate();
    void Activate(std::int32_t width, std::int32_t height, std::int32_t refreshRate);
    void SetParams(std::int32_t width, std::int32_t height, std::int32_t x, std::int32_t y);
    void SetRenderingResolution(std::int32_t width, std::int32_t height);
    // (display x, display y, display index) of a screen position.
    static Vector3 RelativeMouseAt(Vector3 position);
    static void add_onDisplaysUpdated(DisplaysUpdatedDelegate* handler);
    static void remove_onDisplaysUpdated(DisplaysUpdatedDelegate* handler);
    // Called by the engine with the handles of the available screens.
    static void RecreateDisplayList(ScriptArray<void*>* handles);
    static void FireDisplaysUpdated();
};
} // namespace OrvixEngine
