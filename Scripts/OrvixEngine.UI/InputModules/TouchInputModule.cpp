/*
 * Turns touches, or the left mouse button where touch input is not supported, into press, hover,
 * drag and release handling on pointer records. PollModule samples the mouse position, and
 * WantsActivation compares the last two samples when the mouse stands in for touch. Process
 * chooses one of two paths through UsesMouseInsteadOfTouch; both press and release in
 * ProcessTouchContact first and then hover and drag while the contact lasts. The block at the end
 * registers the class, its force flag and its methods with the script runtime.
 */
#include "Scripts/OrvixEngine.UI/InputModules/TouchInputModule.h"

#include "Platform/ScriptRuntime/BaseLibrary/ObsoleteAttribute.h"
#include "Platform/ScriptRuntime/BaseLibrary/StringBuilder.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/EventSystem/PointerEventInfo.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Input.h"

namespace OrvixEngine::UI
{
void TouchInputModule::PollModule_Impl()
{
    // The old position must be saved before the new one is read; in the other order both would be
    // equal and mouse movement could not activate the module.
    previousMousePosition = currentMousePosition;
    currentMousePosition = ReadMousePosition();
}

bool TouchInputModule::IsSupported_Impl()
{
    return forceModuleActive || Input::get_touchInputSupported();
}

bool TouchInputModule::WantsActivation_Impl()
{
    // The base check comes before the force flag, so a module the base turns down stays inactive
    // even when forced.
    if (!InputModuleBase::WantsActivation_Impl())
        return false;
    if (forceModuleActive)
        return true;
    if (UsesMouseInsteadOfTouch())
    {
        return Input::GetMouseButtonDown(0) ||
               (currentMousePosition - previousMousePosition).get_sqrMagnitude() > 0.0f;
    }
    const std::int32_t count = Input::get_touchCount();
    for (std::int32_t i = 0; i < count; ++i)
    {
        // One touch in a listed phase is enough, whatever the phases of the others.
        const TouchPhase phase = Input::GetTouch(i).get_phase();
        if (phase == TouchPhase::Began || phase == TouchPhase::Moved ||
            phase == TouchPhase::Stationary)
            return true;
    }
    return false;
}

void TouchInputModule::Deactivate_Impl()
{
    PointerInputModuleBase::Deactivate_Impl();
    DropSelection();
}

void TouchInputModule::Process_Impl()
{
    if (UsesMouseInsteadOfTouch())
        ProcessMouseAsTouch();
    else
        ProcessTouches();
}

bool TouchInputModule::UsesMouseInsteadOfTouch()
{
    // Support decides, not whether a finger is down: with touch support the mouse path is not
    // taken, even while there are no touches.
    return !Input::get_touchInputSupported();
}

void TouchInputModule::ProcessMouseAsTouch()
{
    MouseButtonFrameData* left = ReadMouse(0)->GetButton(0)->frameData;
    PointerEventInfo* record = ScriptNullCheck(left->pointerRecord);
    // Cursor travel before the press does not count as movement of the simulated touch, so the
    // press frame starts at zero.
    if (left->PressedThisFrame())
        record->set_delta(Vector2::get_zero());
    ProcessTouchContact(record, left->PressedThisFrame(), left->ReleasedThisFrame());
    // On the frame of the release the button is no longer held, so hover and drag are skipped, as
    // they are for a released touch in ProcessTouches.
    if (Input::GetMouseButton(0))
    {
        ProcessHover(record);
        ProcessDragging(record);
    }
}

void TouchInputModule::ProcessTouches()
{
    const std::int32_t count = Input::get_touchCount();
    for (std::int32_t i = 0; i < count; ++i)
    {
        bool pressed = false;
        bool released = false;
        PointerEventInfo* record = TouchPointerRecord(Input::GetTouch(i), pressed, released);
        ProcessTouchContact(record, pressed, released);
        // The record is dropped only after ProcessTouchContact has used it for the release; hover
        // and drag are skipped because the contact is gone.
        if (released)
        {
            ForgetPointerRecord(record);
            continue;
        }
        ProcessHover(record);
        ProcessDragging(record);
    }
}

void TouchInputModule::ProcessTouchContact(PointerEventInfo* record, bool pressed, bool released)
{
    // Both flags can be set in one call, and pressing first gives the release a press to end.
    if (pressed)
        PressPointer(ScriptNullCheck(record), true);
    if (released)
        ReleasePointer(ScriptNullCheck(record), true);
}

System::String* TouchInputModule::ToString_Impl()
{
    auto* text = ScriptNew<System::Text::StringBuilder>();
    const bool mouse = UsesMouseInsteadOfTouch();
    text->AppendLine(mouse ? ORVIX_STR("Input: mouse as touch") : ORVIX_STR("Input: touch"));
    if (mouse)
    {
        // Without a record for the left button only the heading line is returned.
        if (PointerEventInfo* record = LastPointerRecord(MouseLeftId))
            text->AppendLine(record->ToString());
        return text->ToString();
    }
    for (auto pair : *pointerRecords)
        text->AppendLine(System::String::Concat("[", pair.Key, ", ", pair.Value, "]"));
    return text->ToString();
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::UI::TouchInputModule, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<PointerInputModuleBase>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(+[]() -> System::Object* {
        return ScriptNew<OrvixEngine::ComponentMenuAttribute>(
            ORVIX_STR("Event/Touch Input Module"));
    });
    ORVIX_PRIVATE_FIELDS(previousMousePosition, currentMousePosition);
    builder.Field("forceModuleActive", &ORVIX_SELF::forceModuleActive, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>()
        .Attribute<OrvixEngine::FormerlySerializedAsAttribute>(
            +[]() -> System::Object*
            {
                // Lets a value saved under the earlier field name load into forceModuleActive.
                return ScriptNew<OrvixEngine::FormerlySerializedAsAttribute>(
                    ORVIX_STR("m_AllowActivationOnStandalone"));
            });
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(get_forceModuleActive, set_forceModuleActive);
    constexpr auto deprecation = +[]() -> System::Object*
    {
        return ScriptNew<System::ObsoleteAttribute>(ORVIX_STR(
            "allowActivationOnStandalone has been deprecated. Use forceModuleActive instead "
            "(OrvixUpgradable) -> forceModuleActive"));
    };
    builder.Method<&ORVIX_SELF::get_allowActivationOnStandalone>("get_allowActivationOnStandalone")
        .Attribute<System::ObsoleteAttribute>(deprecation);
    builder.Method<&ORVIX_SELF::set_allowActivationOnStandalone>("set_allowActivationOnStandalone")
        .Attribute<System::ObsoleteAttribute>(deprecation);
    ORVIX_OVERRIDES(PollModule, IsSupported, WantsActivation, Deactivate, Process, ToString);
    ORVIX_METHODS(UsesMouseInsteadOfTouch, ProcessMouseAsTouch, ProcessTouches,
                  ProcessTouchContact);
}
} // namespace
} // namespace OrvixEngine::UI
