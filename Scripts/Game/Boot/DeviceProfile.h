// Adapts the game to the device at start-up: once per process the frame
// rate, anti-aliasing, render scale and low-end flag by device generation;
// every start the canvas layout by the screen's aspect. Main thread.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace OrvixEngine::UI
{
struct CanvasScaler;
struct EventSystem;
struct Text;
} // namespace OrvixEngine::UI

namespace Kelvandor
{
struct DeviceProfile : OrvixEngine::MonoBehaviour
{
    OrvixEngine::UI::CanvasScaler* mainScaler;
    OrvixEngine::UI::CanvasScaler* overlayScaler;
    OrvixEngine::UI::EventSystem* eventSystem;
    float aspectOffset;
    std::int32_t aspectClass;

    // The profile that started last.
    static inline DeviceProfile* instance;
    static inline bool wideLayout;
    static inline bool profileApplied;
    static inline bool lowEndDevice;

    void Start();
    // Frame rate, anti-aliasing, resolution and quality level by generation.
    void ApplyDeviceProfile();
    // Reference resolutions and drag threshold by the screen's aspect.
    void ApplyCanvasLayout();
    std::int32_t AspectClass() { return aspectClass; }
    float AspectOffset() { return aspectOffset; }
};

// Shows the current build's version on its text, lower in a debug build's
// spare room.
struct VersionLabel : OrvixEngine::MonoBehaviour
{
    OrvixEngine::UI::Text* label;

    void Start();
};
} // namespace Kelvandor
