/*
 * Turns named buttons, axes and the mouse into events for the selected object and for the objects
 * under the pointer. Process_Impl tries a selection update, a navigation move and submit or cancel
 * in that order, stopping this chain once a step is consumed, and then handles the mouse in any
 * case. PollModule_Impl keeps the last two mouse positions, from which WantsActivation_Impl
 * notices movement. Between frames the navigation step remembers the time, direction and repeat
 * count of the last move it sent. Reading the mouse, pressing, releasing and dragging are left to
 * the base class.
 */
#include "Scripts/OrvixEngine.UI/InputModules/StandaloneInputModule.h"

#include "Platform/ScriptRuntime/BaseLibrary/ObsoleteAttribute.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/EventSystem/EventSystem.h"
#include "Scripts/OrvixEngine.UI/EventSystem/PointerEventInfo.h"
#include "Scripts/OrvixEngine.UI/Events/EventRouting.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Input.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Time.h"

namespace OrvixEngine::UI
{
namespace
{
using OrvixEngine::GameObject;

bool IsApproximatelyZero(float value)
{
    return Mathf::Approximately(value, 0.0f);
}

// A fresh press snaps the raw axis to its sign.
float SnapOnPress(float raw, bool pressedThisFrame)
{
    // A raw value of 0.2 becomes 1 and -0.1 becomes -1 in the frame of the press. Zero has no sign
    // to snap to and stays zero.
    if (!pressedThisFrame || raw == 0.0f)
        return raw;
    return raw < 0.0f ? -1.0f : 1.0f;
}
} // namespace

void StandaloneInputModule::Ctor()
{
    PointerInputModuleBase::Ctor();
    horizontalAxisName = ORVIX_STR("Horizontal");
    verticalAxisName = ORVIX_STR("Vertical");
    submitButtonName = ORVIX_STR("Submit");
    cancelButtonName = ORVIX_STR("Cancel");
    // Ten actions per second put 1 / 10 = 0.1 seconds between repeats, once the longer first delay
    // below has passed.
    actionsPerSecond = 10.0f;
    repeatDelaySeconds = 0.5f;
}

void StandaloneInputModule::PollModule_Impl()
{
    // The old position has to be saved before it is overwritten, or the two would be equal and
    // movement would never be noticed.
    previousMousePosition = currentMousePosition;
    currentMousePosition = ReadMousePosition();
}

bool StandaloneInputModule::IsSupported_Impl()
{
    // Without a mouse the module counts as supported only when it is forced.
    return forceModuleActive || Input::get_mousePresent();
}

bool StandaloneInputModule::WantsActivation_Impl()
{
    // The base class is asked first, so even a forced module does not activate when the base
    // refuses.
    if (!InputModuleBase::WantsActivation_Impl())
        return false;
    return forceModuleActive || Input::GetButtonDown(submitButtonName) ||
           Input::GetButtonDown(cancelButtonName) ||
           !IsApproximatelyZero(Input::GetAxisRaw(horizontalAxisName)) ||
           !IsApproximatelyZero(Input::GetAxisRaw(verticalAxisName)) ||
           (currentMousePosition - previousMousePosition).get_sqrMagnitude() > 0.0f ||
           Input::GetMouseButtonDown(0);
}

void StandaloneInputModule::Activate_Impl()
{
    PointerInputModuleBase::Activate_Impl();
    // Both positions start at the same point, so movement from before the activation is not taken
    // for new movement.
    currentMousePosition = ReadMousePosition();
    previousMousePosition = currentMousePosition;
    EventSystem* system = ScriptNullCheck(ownerEventSystem);
    GameObject* toSelect = system->get_selectedObject();
    // An existing selection is kept. The first selected object is only the fallback that gives
    // navigation a starting point.
    if (IsNullObject(toSelect))
        toSelect = system->get_firstSelected();
    system->SetSelectedObject(toSelect, MakeBaseEventInfo());
}

void StandaloneInputModule::Deactivate_Impl()
{
    PointerInputModuleBase::Deactivate_Impl();
    // This also forgets the pointer records, so after a later activation the mouse starts with a
    // new record and no delta left over from the time in between.
    DropSelection();
}

void StandaloneInputModule::Process_Impl()
{
    bool consumed = SendSelectionUpdate();
    if (ScriptNullCheck(ownerEventSystem)->get_navigationEnabled())
    {
        // An object that consumes its selection update, for example one that takes typed keys,
        // keeps the move, submit and cancel events of this frame from being sent.
        if (!consumed)
            consumed = SendNavigationMove();
        if (!consumed)
            SendSubmitOrCancel();
    }
    // The mouse is handled even when navigation is disabled or an earlier event was consumed.
    ProcessMouse(0);
}

bool StandaloneInputModule::SendSelectionUpdate()
{
    GameObject* selected = ScriptNullCheck(ownerEventSystem)->get_selectedObject();
    if (IsNullObject(selected))
        return false;
    BaseEventInfo* record = MakeBaseEventInfo();
    EventRouting::Send(selected, record, EventRouting::get_selectionUpdateInvoker());
    return record->get_consumed();
}

Vector2 StandaloneInputModule::ReadRawMove()
{
    return Vector2{
        SnapOnPress(Input::GetAxisRaw(horizontalAxisName),
                    Input::GetButtonDown(horizontalAxisName)),
        SnapOnPress(Input::GetAxisRaw(verticalAxisName), Input::GetButtonDown(verticalAxisName))};
}

bool StandaloneInputModule::SendNavigationMove()
{
    const float now = Time::get_unscaledTime();
    const Vector2 move = ReadRawMove();
    // Letting go of the direction resets the count, so the next hold waits for the full repeat
    // delay again.
    if (IsApproximatelyZero(move.x) && IsApproximatelyZero(move.y))
    {
        moveRepeatCount = 0;
        return false;
    }
    // A fresh press always moves; a held direction waits for the repeat
    // delay once, then repeats at the action rate. Equal times do not move.
    bool allowed =
        Input::GetButtonDown(horizontalAxisName) || Input::GetButtonDown(verticalAxisName);
    // The dot product is positive when the directions are less than 90 degrees apart. After (1,
    // 0), a move of (1, 1) gives 1 and is similar, while (0, 1) gives 0 and (-1, 0) gives -1 and
    // are not.
    const bool similar = Vector2::Dot(move, lastMoveAmount) > 0.0f;
    if (!allowed)
    {
        // With the default settings, a press at 2.0 seconds moves at once and sets the count to 1.
        // While it is held, the next move comes after 2.5 and raises the count to 2, and later
        // ones follow more than 0.1 seconds apart. A direction changed without a fresh press waits
        // only the short interval.
        if (similar && moveRepeatCount == 1)
            allowed = now > lastMoveTime + repeatDelaySeconds;
        else
            allowed = now > lastMoveTime + 1.0f / actionsPerSecond;
    }
    if (!allowed)
        return false;

    AxisEventInfo* record = MakeAxisEventInfo(move.x, move.y, 0.6f);
    EventRouting::Send(ScriptNullCheck(ownerEventSystem)->get_selectedObject(), record,
                       EventRouting::get_movedInvoker());
    // A new direction drops the count to zero before the increment, so it stands at 1 and the long
    // delay applies to its first repeat. Count, time and direction advance whether or not a
    // receiver consumed the move.
    if (!similar)
        moveRepeatCount = 0;
    ++moveRepeatCount;
    lastMoveTime = now;
    lastMoveAmount = move;
    return record->get_consumed();
}

bool StandaloneInputModule::SendSubmitOrCancel()
{
    GameObject* selected = ScriptNullCheck(ownerEventSystem)->get_selectedObject();
    if (IsNullObject(selected))
        return false;
    // Submit and cancel share one record and one target. If both buttons go down in the same frame
    // both events are sent to the object selected at the start, and consuming either makes the
    // result true.
    BaseEventInfo* record = MakeBaseEventInfo();
    if (Input::GetButtonDown(submitButtonName))
        EventRouting::Send(selected, record, EventRouting::get_submittedInvoker());
    if (Input::GetButtonDown(cancelButtonName))
        EventRouting::Send(selected, record, EventRouting::get_cancelledInvoker());
    return record->get_consumed();
}

void StandaloneInputModule::ProcessMouse()
{
    ProcessMouse(0);
}

void StandaloneInputModule::ProcessMouse(std::int32_t pointerNumber)
{
    MouseSnapshot* snapshot = ReadMouse(pointerNumber);
    MouseButtonFrameData* left = snapshot->GetButton(0)->frameData;
    // The button step runs before the drag step, so a press target and drag target set in this
    // frame are already in place when dragging is checked.
    ProcessMouseButton(left);
    ProcessHover(left->pointerRecord);
    ProcessDragging(left->pointerRecord);
    // Hover is processed for the left record only. The other two take over its hover target at
    // each read, so processing them as well would repeat the work.
    for (std::int32_t button = 1; button <= 2; ++button)
    {
        MouseButtonFrameData* data = snapshot->GetButton(button)->frameData;
        ProcessMouseButton(data);
        ProcessDragging(data->pointerRecord);
    }

    // The three records hold the same scroll amount, so only the left one is used; sending for
    // each would scroll three times. The receiver is looked up from the object under the pointer,
    // not from the selection.
    PointerEventInfo* record = left->pointerRecord;
    if (!IsApproximatelyZero(record->get_scrollAmount().get_sqrMagnitude()))
    {
        GameObject* scrollRoot = EventRouting::FindReceiver<IScrolledReceiver>(
            record->get_pointerCurrentRaycast().target);
        EventRouting::SendUpHierarchy(scrollRoot, record, EventRouting::get_scrolledInvoker());
    }
}

void StandaloneInputModule::ProcessMouseButton(MouseButtonFrameData* frameData)
{
    PointerEventInfo* record = ScriptNullCheck(frameData)->pointerRecord;
    // These are two separate tests and not an either-or: for PressedAndReleased the press step
    // runs first and the release step right after it, so a click that fits into one frame is still
    // complete.
    if (frameData->PressedThisFrame())
        PressPointer(ScriptNullCheck(record), false);
    if (frameData->ReleasedThisFrame())
        ReleasePointer(ScriptNullCheck(record), false);
}

namespace
{
template <class F>
ScriptMemberAttributes StoredField(ScriptClassBuilder<StandaloneInputModule>& builder,
                                   const char* name, F StandaloneInputModule::*member)
{
    // The attributes are returned so that a caller can add more to the same field, as
    // forceModuleActive does below.
    ScriptMemberAttributes attributes = builder.Field(name, member, kScriptFieldPrivate);
    attributes.Attribute<OrvixEngine::SerializeField>();
    return attributes;
}

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::StandaloneInputModule, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<PointerInputModuleBase>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(
        +[]() -> System::Object*
        {
            return ScriptNew<OrvixEngine::ComponentMenuAttribute>(
                ORVIX_STR("Event/Standalone Input Module"));
        });
    // These fields hold state of the running module and are registered without the serialize
    // attribute. The settings below go through StoredField, which adds it.
    ORVIX_PRIVATE_FIELDS(lastMoveTime, lastMoveAmount, moveRepeatCount, previousMousePosition,
                         currentMousePosition);
    StoredField(builder, "horizontalAxisName", &ORVIX_SELF::horizontalAxisName);
    StoredField(builder, "verticalAxisName", &ORVIX_SELF::verticalAxisName);
    StoredField(builder, "submitButtonName", &ORVIX_SELF::submitButtonName);
    StoredField(builder, "cancelButtonName", &ORVIX_SELF::cancelButtonName);
    StoredField(builder, "actionsPerSecond", &ORVIX_SELF::actionsPerSecond);
    StoredField(builder, "repeatDelaySeconds", &ORVIX_SELF::repeatDelaySeconds);
    // The former name lets data saved under it still reach this field, so the string has to stay
    // as it is.
    StoredField(builder, "forceModuleActive", &ORVIX_SELF::forceModuleActive)
        .Attribute<OrvixEngine::FormerlySerializedAsAttribute>(
            +[]() -> System::Object*
            {
                return ScriptNew<OrvixEngine::FormerlySerializedAsAttribute>(
                    ORVIX_STR("m_AllowActivationOnMobileDevice"));
            });
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(get_horizontalAxis, set_horizontalAxis, get_verticalAxis, set_verticalAxis,
                  get_submitButton, set_submitButton, get_cancelButton, set_cancelButton,
                  get_inputActionsPerSecond, set_inputActionsPerSecond, get_repeatDelay,
                  set_repeatDelay, get_forceModuleActive, set_forceModuleActive);
    // The getter and the setter share this creator, so both carry the same deprecation message.
    constexpr auto forceFlagDeprecation = +[]() -> System::Object*
    {
        return ScriptNew<System::ObsoleteAttribute>(ORVIX_STR(
            "allowActivationOnMobileDevice has been deprecated. Use forceModuleActive instead "
            "(OrvixUpgradable) -> forceModuleActive"));
    };
    builder
        .Method<&ORVIX_SELF::get_allowActivationOnMobileDevice>("get_allowActivationOnMobileDevice")
        .Attribute<System::ObsoleteAttribute>(forceFlagDeprecation);
    builder
        .Method<&ORVIX_SELF::set_allowActivationOnMobileDevice>("set_allowActivationOnMobileDevice")
        .Attribute<System::ObsoleteAttribute>(forceFlagDeprecation);
    builder.Method<&ORVIX_SELF::get_modeSetting>("get_modeSetting")
        .Attribute<System::ObsoleteAttribute>(
            +[]() -> System::Object*
            {
                return ScriptNew<System::ObsoleteAttribute>(
                    ORVIX_STR("Mode is no longer needed on input module as it handles both mouse "
                              "and keyboard simultaneously."));
            });
    ORVIX_OVERRIDES(PollModule, IsSupported, WantsActivation, Activate, Deactivate, Process);
    ORVIX_METHODS(SendSelectionUpdate, ReadRawMove, SendNavigationMove, SendSubmitOrCancel,
                  ProcessMouseButton);
    // The casts choose between the two overloads, as the bare name would be ambiguous. Both are
    // registered under the same script name.
    builder.Method<static_cast<void (ORVIX_SELF::*)()>(&ORVIX_SELF::ProcessMouse)>("ProcessMouse");
    builder.Method<static_cast<void (ORVIX_SELF::*)(std::int32_t)>(&ORVIX_SELF::ProcessMouse)>(
        "ProcessMouse");
}
} // namespace
} // namespace OrvixEngine::UI
