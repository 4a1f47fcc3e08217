/*
 * Turns pointer events, touches and device tilt into values in the virtual input registry. Sticks,
 * pads, axis buttons and tilt controls with a named axis obtain AxisChannel objects in OnEnable,
 * write to them directly while in use, and have them removed by name in OnDisable. The button
 * relay and the scrollbar hold no channel and go through the registry by name on each call. Sticks
 * and pads share one registration helper, which also records which axes they use, and their later
 * writes depend on those flags. The registrations at the end describe the types to the script
 * runtime.
 */
#include "Scripts/Game/Utility/Input/OnScreenControls.h"

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Utility/UtilityNames.h"
#include "Scripts/OrvixEngine.UI/EventSystem/PointerEventInfo.h"
#include "Scripts/OrvixEngine.UI/Events/EventReceivers.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Input.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Screen.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"

#include <algorithm>
#include <cmath>

namespace Kelvandor
{
using OrvixEngine::Mathf;
using OrvixEngine::Vector2;
using OrvixEngine::Vector3;
using OrvixEngine::UI::PointerEventInfo;
using System::String;

namespace
{
bool UsesX(AxisUse use)
{
    return use == AxisUse::Both || use == AxisUse::HorizontalOnly;
}

bool UsesY(AxisUse use)
{
    return use == AxisUse::Both || use == AxisUse::VerticalOnly;
}

// Hands back the channel made here even when AddAxis refuses it as a duplicate, in which case
// readers go on seeing the channel registered earlier. A channel that a reader caused to be made
// is replaced instead, and its value carried over.
AxisChannel* RegisterNewAxis(String* name)
{
    auto* channel = ScriptNew<AxisChannel>(name);
    VirtualInputRegistry::AddAxis(channel);
    return channel;
}

// A stick's or a pad's axes: the ones its axis use names.
template <class Control> void RegisterUsedAxes(Control* control)
{
    // The flags are fixed here and guard later uses of the channels, because the channel of an
    // unused axis is never created. Changing axisUse afterwards has no effect until the axes are
    // registered again.
    control->usesX = UsesX(control->axisUse);
    control->usesY = UsesY(control->axisUse);
    if (control->usesX)
        control->xChannel = RegisterNewAxis(control->horizontalAxisName);
    if (control->usesY)
        control->yChannel = RegisterNewAxis(control->verticalAxisName);
}
} // namespace

void AxisPressButton::Ctor()
{
    axisName = UtilityNames::HorizontalAxis();
    pressValue = 1.0f;
    stepRate = 3.0f;
}

// Two buttons can drive one axis, say one with pressValue -1 and one with 1: the first to be
// enabled registers the channel and the second finds it, so both step the same value.
void AxisPressButton::OnEnable()
{
    if (VirtualInputRegistry::HasAxis(axisName))
        axisChannel = VirtualInputRegistry::FindAxis(axisName);
    else
        axisChannel = RegisterNewAxis(axisName);
}

void AxisPressButton::OnDisable()
{
    ScriptNullCheck(axisChannel)->Remove();
}

void AxisPressButton::OnPointerPressed(PointerEventInfo*)
{
    AxisChannel* channel = ScriptNullCheck(axisChannel);
    // The step is a rate times the frame time: at 3 per second and a 0.02 second frame, one event
    // moves the axis from 0 to 0.06. MoveTowards stops at the target, so the value never passes
    // pressValue.
    channel->SetValue(Mathf::MoveTowards(channel->Value(), pressValue,
                                         stepRate * OrvixEngine::Time::get_deltaTime()));
}

void AxisPressButton::OnPointerReleased(PointerEventInfo*)
{
    AxisChannel* channel = ScriptNullCheck(axisChannel);
    channel->SetValue(
        Mathf::MoveTowards(channel->Value(), 0.0f, stepRate * OrvixEngine::Time::get_deltaTime()));
}

// Needs no registration beforehand: the virtual backend makes a channel for a name it does not
// know.
void ButtonEventRelay::SendPress()
{
    VirtualInputRegistry::PressButton(buttonName);
}

void ButtonEventRelay::SendRelease()
{
    VirtualInputRegistry::ReleaseButton(buttonName);
}

void ButtonEventRelay::SendAxisPositive()
{
    VirtualInputRegistry::SetAxisToPositive(buttonName);
}

void ButtonEventRelay::SendAxisZero()
{
    VirtualInputRegistry::SetAxisToZero(buttonName);
}

void ButtonEventRelay::SendAxisNegative()
{
    VirtualInputRegistry::SetAxisToNegative(buttonName);
}

void DragStick::Ctor()
{
    travelRange = 100;
    horizontalAxisName = UtilityNames::HorizontalAxis();
    verticalAxisName = UtilityNames::VerticalAxis();
}

// The rest position is taken before any drag can move the stick, since dragging, releasing and the
// axis values are all measured from it.
void DragStick::OnEnable()
{
    restPosition = get_transform()->get_position();
    RegisterAxes();
}

void DragStick::RegisterAxes()
{
    RegisterUsedAxes(this);
}

// Only the channels that RegisterAxes created are removed; the flags keep the null checks away
// from an axis that was never registered.
void DragStick::OnDisable()
{
    if (usesX)
        ScriptNullCheck(xChannel)->Remove();
    if (usesY)
        ScriptNullCheck(yChannel)->Remove();
}

// The difference is taken as rest minus position, so y is flipped first and x on writing; both
// axes end up as position minus rest over the range. With a range of 100, a stick 50 right of and
// 25 below its rest writes 0.5 and -0.25. travelRange must be above zero, as it divides here and
// bounds the clamp in OnDragged.
void DragStick::WriteAxes(Vector3 position)
{
    Vector3 d = restPosition - position;
    d.y = -d.y;
    d = d / static_cast<float>(travelRange);
    if (usesX)
        ScriptNullCheck(xChannel)->SetValue(-d.x);
    if (usesY)
        ScriptNullCheck(yChannel)->SetValue(d.y);
}

// Each axis is clamped by itself, so a corner of the square gives full deflection on both. The
// cast drops the fraction before clamping: a pointer 130.7 to the right becomes 130, then 100, and
// the axis reads 1. An unused axis keeps its rest coordinate, so the stick slides along one line.
void DragStick::OnDragged(PointerEventInfo* eventInfo)
{
    const Vector2 pointer = ScriptNullCheck(eventInfo)->get_position();
    Vector3 offset{0.0f, 0.0f, 0.0f};
    if (usesX)
    {
        const auto dx = static_cast<std::int32_t>(pointer.x - restPosition.x);
        offset.x = static_cast<float>(std::clamp(dx, -travelRange, travelRange));
    }
    if (usesY)
    {
        const auto dy = static_cast<std::int32_t>(pointer.y - restPosition.y);
        offset.y = static_cast<float>(std::clamp(dy, -travelRange, travelRange));
    }
    const Vector3 position = restPosition + offset;
    get_transform()->set_position(position);
    WriteAxes(position);
}

// Writing the rest position gives a zero offset, which brings the used axes back to 0.
void DragStick::OnPointerReleased(PointerEventInfo*)
{
    get_transform()->set_position(restPosition);
    WriteAxes(restPosition);
}

void TouchPadArea::Ctor()
{
    horizontalAxisName = UtilityNames::HorizontalAxis();
    verticalAxisName = UtilityNames::VerticalAxis();
    horizontalScale = 1.0f;
    verticalScale = 1.0f;
    // -1 stands for no finger; Update does nothing while it is set.
    pointerIndex = -1;
}

// The image must sit on this same object, since its position is the centre that FixedCentre
// measures from. The other modes replace that centre when the pad is pressed.
void TouchPadArea::OnEnable()
{
    RegisterAxes();
    padImage = GetComponent<OrvixEngine::UI::Image>();
    padCentre = ScriptNullCheck(padImage)->get_transform()->get_position();
}

void TouchPadArea::RegisterAxes()
{
    RegisterUsedAxes(this);
}

void TouchPadArea::OnDisable()
{
    // Whoever registered them.
    if (VirtualInputRegistry::HasAxis(horizontalAxisName))
        VirtualInputRegistry::RemoveAxis(horizontalAxisName);
    if (VirtualInputRegistry::HasAxis(verticalAxisName))
        VirtualInputRegistry::RemoveAxis(verticalAxisName);
}

// Normalising leaves only the direction, not how far the finger is from the centre: offsets of
// (30, 40) and (3, 4) both write 0.6 and 0.8. Both components count even when only one axis is
// used, so a horizontal-only pad also writes 0.6 for that offset.
void TouchPadArea::WriteAxes(float x, float y, float z)
{
    const Vector3 direction = Vector3{x, y, z}.get_normalized();
    if (usesX)
        ScriptNullCheck(xChannel)->SetValue(direction.x);
    if (usesY)
        ScriptNullCheck(yChannel)->SetValue(direction.y);
}

void TouchPadArea::OnPointerPressed(PointerEventInfo* eventInfo)
{
    isTracking = true;
    pointerIndex = ScriptNullCheck(eventInfo)->get_pointerNumber();
    // Outside FixedCentre the pad is centred on the point of the press, so the finger steers
    // relative to where it landed.
    if (padMode != PadMode::FixedCentre)
    {
        const Vector2 position = eventInfo->get_position();
        padCentre = Vector3{position.x, position.y, 0.0f};
    }
}

// Clearing the finger stops Update from writing again, so the zeros written here last until the
// next press.
void TouchPadArea::OnPointerReleased(PointerEventInfo*)
{
    isTracking = false;
    pointerIndex = -1;
    WriteAxes(0.0f, 0.0f, 0.0f);
}

void TouchPadArea::Update()
{
    if (!isTracking || pointerIndex == -1)
        return;
    // Finger ids are not indices into the touch table: with several fingers
    // down the pad follows its own finger, and skips a frame without it.
    ScriptArray<OrvixEngine::Touch>* touches = ScriptNullCheck(OrvixEngine::Input::get_touches());
    const OrvixEngine::Touch* touch = nullptr;
    for (std::int32_t i = 0; i < touches->Length(); ++i)
    {
        if (touches->AtUnchecked(i).m_FingerId == pointerIndex)
        {
            touch = &touches->AtUnchecked(i);
            break;
        }
    }
    // The axes keep the values last written; only a release sets them to zero.
    if (touch == nullptr)
        return;
    const Vector2 position = touch->m_Position;
    if (padMode == PadMode::TrailingCentre)
    {
        // The stored position has to be read before it is overwritten: the other way round, centre
        // and finger would coincide and the direction would be zero.
        padCentre = Vector3{lastTouchPosition.x, lastTouchPosition.y, 0.0f};
        lastTouchPosition = position;
    }
    Vector2 direction =
        Vector2{position.x - padCentre.x, position.y - padCentre.y}.get_normalized();
    // WriteAxes normalises once more, so the scales change the balance between the axes and not
    // the overall strength. A direction of (0.6, 0.8) with a horizontal scale of 2 becomes (1.2,
    // 0.8) and is written as about (0.83, 0.55).
    direction.x *= horizontalScale;
    direction.y *= verticalScale;
    WriteAxes(direction.x, direction.y, 0.0f);
}

void TiltSteer::Ctor()
{
    tiltOutput = ScriptNew<TiltOutput>();
    fullTiltDegrees = 25.0f;
}

// Only the NamedAxis output gets a channel, and Update requires one for that kind, so outputKind
// must not be switched to NamedAxis while the control is enabled.
void TiltSteer::OnEnable()
{
    if (ScriptNullCheck(tiltOutput)->outputKind == TiltOutputKind::NamedAxis)
        steerChannel = RegisterNewAxis(tiltOutput->axisName);
}

void TiltSteer::OnDisable()
{
    // Null for the pointer outputs, which have no channel to remove.
    if (steerChannel != nullptr)
        steerChannel->Remove();
}

void TiltSteer::Update()
{
    const Vector3 a = OrvixEngine::Input::get_acceleration();
    float angle = 0.0f;
    // An all-zero reading has no direction, so the angle stays 0 and zeroOffsetDegrees is not
    // added.
    if (a != Vector3{0.0f, 0.0f, 0.0f})
    {
        // 0 - y rather than -y: a flat device (y = 0) must read 0 degrees,
        // not atan2(0, -0) = 180.
        const float down = 0.0f - a.y;
        // The two measures differ only in the sideways component, x for roll and z for pitch. A
        // reading of x 0.5 and y -0.866 is a roll of about 30 degrees before the offset.
        if (tiltMeasure == TiltMeasure::RollAngle)
            angle = std::atan2(a.x, down) * kRadiansToDegrees + zeroOffsetDegrees;
        else if (tiltMeasure == TiltMeasure::PitchAngle)
            angle = std::atan2(a.z, down) * kRadiansToDegrees + zeroOffsetDegrees;
    }
    // InverseLerp yields 0..1 and clamps outside the range. With fullTiltDegrees 25, an angle of
    // 12.5 gives 0.75 and then 0.5, while 40 gives 1.
    const float value = Mathf::InverseLerp(-fullTiltDegrees, fullTiltDegrees, angle) * 2.0f - 1.0f;
    const auto width = static_cast<float>(OrvixEngine::Screen::get_width());
    switch (ScriptNullCheck(tiltOutput)->outputKind)
    {
    case TiltOutputKind::NamedAxis:
        ScriptNullCheck(steerChannel)->SetValue(value);
        break;
    case TiltOutputKind::PointerX:
        // The pointer coordinate runs from -width to width: half tilt on a screen 800 wide gives
        // 400.
        VirtualInputRegistry::SetPointerX(value * width);
        break;
    case TiltOutputKind::PointerY:
        VirtualInputRegistry::SetPointerY(value * width);
        break;
    case TiltOutputKind::PointerZ:
        VirtualInputRegistry::SetPointerZ(value * width);
        break;
    }
}

// A bar at 0.25 writes -0.5 and a centred one writes 0. The virtual backend makes the axis on the
// first write if no control has registered it.
void ScrollbarAxis::OnScrollValue(float value)
{
    VirtualInputRegistry::SetAxisValue(axisName, value * 2.0f - 1.0f);
}

// Switches the children and not the rig's own object, so the rig stays active and can show them
// again later.
void TouchControlRig::ShowControls(bool show)
{
    OrvixEngine::Transform* rig = get_transform();
    const std::int32_t count = rig->get_childCount();
    for (std::int32_t i = 0; i < count; ++i)
        ScriptNullCheck(rig->GetChild(i))->get_gameObject()->SetActive(show);
}

namespace
{
using OrvixEngine::MonoBehaviour;
using OrvixEngine::UI::IDraggedReceiver;
using OrvixEngine::UI::IPointerPressedReceiver;
using OrvixEngine::UI::IPointerReleasedReceiver;

ORVIX_SCRIPT_CLASS(AxisUse, kGameImage, kGameNamespace)
{
    ORVIX_ENUM_VALUES(Both, HorizontalOnly, VerticalOnly);
}
ORVIX_SCRIPT_CLASS(PadMode, kGameImage, kGameNamespace)
{
    ORVIX_ENUM_VALUES(FixedCentre, PressCentre, TrailingCentre);
}
ORVIX_SCRIPT_CLASS(TiltOutputKind, kGameImage, kGameNamespace)
{
    ORVIX_ENUM_VALUES(NamedAxis, PointerX, PointerY, PointerZ);
}
ORVIX_SCRIPT_CLASS(TiltMeasure, kGameImage, kGameNamespace)
{
    ORVIX_ENUM_VALUES(RollAngle, PitchAngle);
}
ORVIX_SCRIPT_CLASS(TiltOutput, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(outputKind, axisName);
}
// In the control registrations the plain field list holds the settings, and the private list holds
// state that the control fills in while running.
ORVIX_SCRIPT_CLASS(AxisPressButton, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    builder.Interface<IPointerPressedReceiver>();
    builder.Interface<IPointerReleasedReceiver>();
    ORVIX_FIELDS(axisName, pressValue, stepRate);
    ORVIX_PRIVATE_FIELDS(axisChannel);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(OnEnable, OnDisable, OnPointerPressed, OnPointerReleased);
}
ORVIX_SCRIPT_CLASS(ButtonEventRelay, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(buttonName);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(SendPress, SendRelease, SendAxisPositive, SendAxisZero, SendAxisNegative);
}
ORVIX_SCRIPT_CLASS(DragStick, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    builder.Interface<IPointerPressedReceiver>();
    builder.Interface<IDraggedReceiver>();
    builder.Interface<IPointerReleasedReceiver>();
    ORVIX_FIELDS(travelRange, axisUse, horizontalAxisName, verticalAxisName);
    ORVIX_PRIVATE_FIELDS(restPosition, usesX, usesY, xChannel, yChannel);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(OnEnable, OnDisable, RegisterAxes, WriteAxes, OnPointerPressed, OnDragged,
                  OnPointerReleased);
}
ORVIX_SCRIPT_CLASS(TouchPadArea, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    builder.Interface<IPointerPressedReceiver>();
    builder.Interface<IPointerReleasedReceiver>();
    ORVIX_FIELDS(axisUse, padMode, horizontalAxisName, verticalAxisName, horizontalScale,
                 verticalScale);
    ORVIX_PRIVATE_FIELDS(usesX, usesY, xChannel, yChannel, isTracking, pointerIndex,
                         lastTouchPosition, padCentre, padImage);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(OnEnable, OnDisable, RegisterAxes, WriteAxes, OnPointerPressed, OnPointerReleased,
                  Update);
}
ORVIX_SCRIPT_CLASS(TiltSteer, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(tiltOutput, tiltMeasure, fullTiltDegrees, zeroOffsetDegrees);
    ORVIX_PRIVATE_FIELDS(steerChannel);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(OnEnable, OnDisable, Update);
}
ORVIX_SCRIPT_CLASS(ScrollbarAxis, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(axisName);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(OnScrollValue);
}
ORVIX_SCRIPT_CLASS(TouchControlRig, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(OnEnable, RefreshControls, ShowControls);
}
} // namespace
} // namespace Kelvandor
