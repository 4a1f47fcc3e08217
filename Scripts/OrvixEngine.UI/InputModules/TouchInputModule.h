// OrvixEngine.UI.TouchInputModule: the input module of the touch screen. Each
// processed frame every current touch presses, hovers, drags and releases
// through its own pointer record (forgotten when the touch ends); on a device
// without touch the left mouse button stands in as one touch. It has no
// keyboard navigation. Main thread, inside the event system's update.
#pragma once

#include "Scripts/OrvixEngine.UI/InputModules/PointerInputModuleBase.h"
#include "Scripts/OrvixEngine/Vector2.h"

namespace OrvixEngine::UI
{
struct TouchInputModule : PointerInputModuleBase
{
    Vector2 previousMousePosition;
    Vector2 currentMousePosition;
    bool forceModuleActive;

    void Ctor() { PointerInputModuleBase::Ctor(); }

    bool get_forceModuleActive() { return forceModuleActive; }
    void set_forceModuleActive(bool value) { forceModuleActive = value; }
    // Deprecated: the force flag under its old name.
    bool get_allowActivationOnStandalone() { return forceModuleActive; }
    void set_allowActivationOnStandalone(bool value) { forceModuleActive = value; }

    void PollModule_Impl();
    bool IsSupported_Impl();
    // Touches that are all ending do not activate the module.
    bool WantsActivation_Impl();
    void Deactivate_Impl();
    void Process_Impl();
    System::String* ToString_Impl();

    bool UsesMouseInsteadOfTouch();
    void ProcessMouseAsTouch();
    void ProcessTouches();
    void ProcessTouchContact(PointerEventInfo* record, bool pressed, bool released);
};
} // namespace OrvixEngine::UI
