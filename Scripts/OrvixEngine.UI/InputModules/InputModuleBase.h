// OrvixEngine.UI.InputModuleBase: the base of the input modules, the script
// components on the event system's game object that read one kind of device
// and turn it into UI events. The event system polls every module each
// frame, picks one and lets it process. A module registers with the event
// system on its own game object while it is enabled. Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Scripts/OrvixEngine.UI/EventSystem/RaycastEntry.h"
#include "Scripts/OrvixEngine.UI/EventSystem/UIComponentBase.h"

#include <cstdint>

namespace OrvixEngine::UI
{
struct AxisEventInfo;
struct BaseEventInfo;
struct EventSystem;

struct InputModuleBase : UIComponentBase
{
    using EntryList = System::Collections::Generic::List<RaycastEntry>;

    // Reused for every raycast of this module.
    EntryList* raycastCache;
    AxisEventInfo* axisEventCache;
    // The event system on the same game object, looked up when enabled.
    EventSystem* ownerEventSystem;
    BaseEventInfo* baseEventCache;

    void Ctor();

    // Reads the device and sends this frame's events; only the active module.
    ORVIX_ABSTRACT(Process, void())
    ORVIX_VIRTUAL(IsPointerOverEventTarget)
    bool IsPointerOverEventTarget_Impl(std::int32_t /*pointerNumber*/) { return false; }
    ORVIX_VIRTUAL(WantsActivation) bool WantsActivation_Impl() { return get_isActiveAndEnabled(); }
    ORVIX_VIRTUAL(Deactivate) void Deactivate_Impl() {}
    ORVIX_VIRTUAL(Activate) void Activate_Impl() {}
    // Records per-frame state before any module is chosen.
    ORVIX_VIRTUAL(PollModule) void PollModule_Impl() {}
    ORVIX_VIRTUAL(IsSupported) bool IsSupported_Impl() { return true; }

    // Without an event system on the game object, NullReferenceException.
    void OnEnable_Impl();
    void OnDisable_Impl();
};
} // namespace OrvixEngine::UI
