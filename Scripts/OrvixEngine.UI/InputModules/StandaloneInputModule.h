// OrvixEngine.UI.StandaloneInputModule: the input module of the mouse, the
// keyboard and controllers. Each processed frame it sends the selection
// update, navigation moves (with the held-direction repeat), Submitted and
// Cancelled to the selected object, then the pointer events of the three
// mouse buttons and the scroll wheel. Supported where a mouse is present or
// when forced. Navigation repeat and clicks run on unscaled time. Main
// thread, inside the event system's update.
#pragma once

#include "Scripts/OrvixEngine.UI/InputModules/PointerInputModuleBase.h"
#include "Scripts/OrvixEngine/Vector2.h"

#include <cstdint>

namespace OrvixEngine::UI
{
struct StandaloneInputModule : PointerInputModuleBase
{
    float lastMoveTime;
    Vector2 lastMoveAmount;
    // Moved events sent in a row in a similar direction.
    std::int32_t moveRepeatCount;
    Vector2 previousMousePosition;
    Vector2 currentMousePosition;
    System::String* horizontalAxisName;
    System::String* verticalAxisName;
    System::String* submitButtonName;
    System::String* cancelButtonName;
    float actionsPerSecond;
    float repeatDelaySeconds;
    bool forceModuleActive;

    void Ctor();

    System::String* get_horizontalAxis() { return horizontalAxisName; }
    void set_horizontalAxis(System::String* value) { horizontalAxisName = value; }
    System::String* get_verticalAxis() { return verticalAxisName; }
    void set_verticalAxis(System::String* value) { verticalAxisName = value; }
    System::String* get_submitButton() { return submitButtonName; }
    void set_submitButton(System::String* value) { submitButtonName = value; }
    System::String* get_cancelButton() { return cancelButtonName; }
    void set_cancelButton(System::String* value) { cancelButtonName = value; }
    float get_inputActionsPerSecond() { return actionsPerSecond; }
    void set_inputActionsPerSecond(float value) { actionsPerSecond = value; }
    float get_repeatDelay() { return repeatDelaySeconds; }
    void set_repeatDelay(float value) { repeatDelaySeconds = value; }
    bool get_forceModuleActive() { return forceModuleActive; }
    void set_forceModuleActive(bool value) { forceModuleActive = value; }
    // Deprecated: the force flag under its old name; the mode is always 0.
    bool get_allowActivationOnMobileDevice() { return forceModuleActive; }
    void set_allowActivationOnMobileDevice(bool value) { forceModuleActive = value; }
    std::int32_t get_modeSetting() { return 0; }

    void PollModule_Impl();
    bool IsSupported_Impl();
    bool WantsActivation_Impl();
    void Activate_Impl();
    void Deactivate_Impl();
    void Process_Impl();

    // Each returns whether a receiver consumed the event.
    bool SendSelectionUpdate();
    // The raw axes; a button that went down this frame snaps its axis to -1
    // or 1.
    Vector2 ReadRawMove();
    bool SendNavigationMove();
    bool SendSubmitOrCancel();
    void ProcessMouse();
    void ProcessMouse(std::int32_t pointerNumber);
    void ProcessMouseButton(MouseButtonFrameData* frameData);
};
} // namespace OrvixEngine::UI
