/*
 * Holds one number within a range and shows it by moving anchors or by setting a filled image's
 * fraction. Presses off the handle, drags and axis moves reach the number through SetValue, which
 * constrains the input, stores it, places the visuals and then raises the change event. Placement
 * and dragging work on the parent areas cached by FindAreas, so FindAreas must run after the fill
 * or handle changes and before PlaceFillAndHandle. A press on the handle records dragOffset, which
 * later drags subtract. Enabling and animation reapply the stored number, each with its own rule
 * for the event.
 */
#include "Scripts/OrvixEngine.UI/Controls/Slider.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/Controls/ControlFields.h"
#include "Scripts/OrvixEngine.UI/EventSystem/PointerEventInfo.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine.UI/Utility/PropertyChange.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/RectTransformUtility.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace OrvixEngine::UI
{
void Slider::Ctor()
{
    m_Maximum = 1.0f;
    m_ValueChanged = ScriptNew<SliderEvent>();
    dragOffset = Vector2{0.0f, 0.0f};
    Selectable::Ctor();
}

void Slider::set_fill(OrvixEngine::RectTransform* value)
{
    if (SetIfChanged(m_Fill, value))
    {
        // The areas come first: placement tests fillArea but writes through m_Fill, so the two
        // must belong together.
        FindAreas();
        PlaceFillAndHandle();
    }
}

void Slider::set_handle(OrvixEngine::RectTransform* value)
{
    if (SetIfChanged(m_Handle, value))
    {
        FindAreas();
        PlaceFillAndHandle();
    }
}

void Slider::set_direction(BarDirection value)
{
    // The number and its fraction do not depend on the direction, so new anchors are enough and no
    // event is raised.
    if (SetIfChanged(m_Direction, value))
        PlaceFillAndHandle();
}

void Slider::set_minimum(float value)
{
    if (SetIfChanged(m_Minimum, value))
    {
        // Brings the stored value into the new range and notifies if that changes it.
        SetValue(m_Value, true);
        // Still needed when the value survives, because SetValue then returns before placing
        // anything. Value 5 in 0 to 10 stays 5 when the minimum becomes 2, yet its fraction drops
        // from 0.5 to 0.375.
        PlaceFillAndHandle();
    }
}

void Slider::set_maximum(float value)
{
    if (SetIfChanged(m_Maximum, value))
    {
        // Value 8 in 0 to 10 becomes 5 when the maximum drops to 5, and listeners receive 5.
        SetValue(m_Value, true);
        PlaceFillAndHandle();
    }
}

void Slider::set_integersOnly(bool value)
{
    if (SetIfChanged(m_IntegersOnly, value))
    {
        // Turning whole numbers on stores 2 for 2.4 and notifies; turning them off leaves the
        // stored number as it is.
        SetValue(m_Value, true);
        PlaceFillAndHandle();
    }
}

float Slider::get_value_Impl()
{
    // Rounds on reading too, since m_Value is a stored field and may hold a fraction that has not
    // yet passed through Constrain.
    return m_IntegersOnly ? Mathf::Round(m_Value) : m_Value;
}

void Slider::set_value(float value)
{
    SetValue(value, true);
}

float Slider::get_fraction()
{
    // A range of no width has no meaningful fraction, so the bar shows as empty and the division
    // by the range is avoided.
    if (Mathf::Approximately(m_Minimum, m_Maximum))
        return 0.0f;
    return Mathf::InverseLerp(m_Minimum, m_Maximum, get_value());
}

void Slider::set_fraction(float value)
{
    // The result still passes Constrain: 0.33 over 0 to 10 gives 3.3, stored as 3 when only whole
    // numbers are allowed.
    set_value(Mathf::Lerp(m_Minimum, m_Maximum, value));
}

float Slider::get_keyStep()
{
    // A tenth of the range, so 0 to 50 steps by 5. Whole-number sliders step by 1 whatever the
    // range, as a smaller step could round back to the old value.
    return m_IntegersOnly ? 1.0f : (m_Maximum - m_Minimum) * 0.1f;
}

float Slider::Constrain(float input)
{
    // Clamps before rounding: in 0 to 10 an input of 12.7 gives 10, and 3.6 gives 3.6, or 4 with
    // whole numbers.
    const float clamped = Mathf::Clamp(input, m_Minimum, m_Maximum);
    return m_IntegersOnly ? Mathf::Round(clamped) : clamped;
}

void Slider::SetValue_Impl(float input, bool notify)
{
    const float constrained = Constrain(input);
    // Compares after constraining, so pushing further past an end raises no event. It also ends
    // the recursion when a listener sets the same value again.
    if (m_Value == constrained)
        return;
    // Stored before placement because the fraction is computed from it, and both precede the event
    // so that listeners see the new value and anchors.
    m_Value = constrained;
    PlaceFillAndHandle();
    if (notify)
        ScriptNullCheck(m_ValueChanged)->Invoke(constrained);
}

// Turns the fraction into anchors within the parent areas. Either part may be absent and is then
// skipped.
void Slider::PlaceFillAndHandle()
{
    const std::int32_t axis = get_axis();
    const bool reversed = get_isReversed();
    const float fraction = get_fraction();
    if (Object::op_Implicit(fillArea))
    {
        Vector2 anchorMin{0.0f, 0.0f};
        Vector2 anchorMax{1.0f, 1.0f};
        // A filled image keeps the full 0 to 1 anchors and shows the fraction itself. Otherwise
        // one edge moves: at 0.3 the far anchor becomes 0.3, or, when reversed, the near anchor
        // becomes 0.7.
        if (Object::op_Implicit(fillImage) && fillImage->get_imageType() == ImageType::Filled)
            fillImage->set_fillFraction(fraction);
        else if (reversed)
            AlongAxis(anchorMin, axis) = 1.0f - fraction;
        else
            AlongAxis(anchorMax, axis) = fraction;
        m_Fill->set_anchorMin(anchorMin);
        m_Fill->set_anchorMax(anchorMax);
    }
    if (Object::op_Implicit(handleArea))
    {
        Vector2 anchorMin{0.0f, 0.0f};
        Vector2 anchorMax{1.0f, 1.0f};
        // Both anchors get the same number on the slider's axis, which pins the handle to a point
        // there while it still spans the other axis.
        AlongAxis(anchorMin, axis) = AlongAxis(anchorMax, axis) =
            reversed ? 1.0f - fraction : fraction;
        m_Handle->set_anchorMin(anchorMin);
        m_Handle->set_anchorMax(anchorMax);
    }
}

void Slider::FindAreas()
{
    if (Object::op_Implicit(m_Fill))
    {
        fillTransform = m_Fill;
        fillImage = m_Fill->GetComponent<Image>();
        if (Object::op_Implicit(m_Fill->get_parent()))
            fillArea = ScriptAs<OrvixEngine::RectTransform>(m_Fill->get_parent());
    }
    else
    {
        // Clearing the area is what makes placement and dragging skip an absent fill.
        fillArea = nullptr;
        fillImage = nullptr;
    }
    if (Object::op_Implicit(m_Handle))
    {
        handleTransform = m_Handle;
        if (Object::op_Implicit(m_Handle->get_parent()))
            handleArea = ScriptAs<OrvixEngine::RectTransform>(m_Handle->get_parent());
    }
    else
    {
        handleArea = nullptr;
    }
}

bool Slider::CanDrag(PointerEventInfo* eventInfo)
{
    // The event is read last, after the component's own state. Callers rely on the null check here
    // and use the event directly once this returns true.
    return IsActiveComponent() && IsInteractable() &&
           ScriptNullCheck(eventInfo)->get_button() == PointerButton::Left;
}

void Slider::DragToPointer(PointerEventInfo* eventInfo, OrvixEngine::Camera* camera)
{
    // The handle's area is preferred because the handle travels along it; a slider without one is
    // dragged over the fill's area.
    OrvixEngine::RectTransform* area = Object::op_Implicit(handleArea) ? handleArea : fillArea;
    if (!Object::op_Implicit(area))
        return;
    Rect areaRect = area->get_rect();
    const std::int32_t axis = get_axis();
    const float size = axis == 0 ? areaRect.width : areaRect.height;
    // Guards the division below; written this way, it also turns away a size that is not a number.
    if (!(size > 0.0f))
        return;
    Vector2 local{};
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(
            area, ScriptNullCheck(eventInfo)->get_position(), camera, local))
        return;
    // Subtracting the rectangle's start measures from its edge instead of its pivot. With width
    // 200, x -100 and a local x of -50, along is 50 and t is 0.25, or 0.75 once reversed. A grab
    // offset of 10 makes it 40 and 0.2.
    const float along =
        axis == 0 ? local.x - areaRect.x - dragOffset.x : local.y - areaRect.y - dragOffset.y;
    const float t = Mathf::Clamp01(along / size);
    set_fraction(get_isReversed() ? 1.0f - t : t);
}

void Slider::ChangeDirection(BarDirection direction, bool flipLayout)
{
    // Read before the setter overwrites it, since flipping the layout needs both the old and the
    // new direction.
    const BarDirection before = m_Direction;
    set_direction(direction);
    if (flipLayout)
        FlipForDirection(ScriptCast<OrvixEngine::RectTransform>(get_transform()), before,
                         direction);
}

void Slider::OnPointerPressed_Impl(PointerEventInfo* eventInfo)
{
    if (!CanDrag(eventInfo))
        return;
    Selectable::OnPointerPressed_Impl(eventInfo);
    // Drops the offset of an earlier grab, which would otherwise shift a jump to the pointer.
    dragOffset = Vector2{0.0f, 0.0f};
    if (Object::op_Implicit(handleArea) &&
        RectTransformUtility::RectangleContainsScreenPoint(m_Handle, eventInfo->get_position(),
                                                           eventInfo->get_hoverCamera()))
    {
        Vector2 local{};
        // The offset is the pointer's place in the handle's own space, so the handle does not leap
        // to centre on the pointer. If the conversion fails the offset stays zero.
        if (RectTransformUtility::ScreenPointToLocalPointInRectangle(
                m_Handle, eventInfo->get_position(), eventInfo->get_pressCamera(), local))
            dragOffset = local;
        // Grabbing the handle leaves the value alone until a drag arrives; a press elsewhere jumps
        // at once.
        return;
    }
    DragToPointer(eventInfo, eventInfo->get_pressCamera());
}

void Slider::OnDragCandidate(PointerEventInfo* eventInfo)
{
    // Without the threshold, small movements count as a drag immediately, which suits fine
    // adjustment.
    ScriptNullCheck(eventInfo)->set_applyDragThreshold(false);
}

void Slider::OnDragged(PointerEventInfo* eventInfo)
{
    // Checked again for each drag event, so a slider disabled in mid-drag stops following the
    // pointer.
    if (CanDrag(eventInfo))
        DragToPointer(eventInfo, eventInfo->get_pressCamera());
}

void Slider::OnMoved_Impl(AxisEventInfo* eventInfo)
{
    if (!IsActiveComponent() || !IsInteractable())
    {
        // A slider that cannot be edited still lets the move go on to navigation.
        Selectable::OnMoved_Impl(eventInfo);
        return;
    }
    float next = 0.0f;
    bool navigates = false;
    // StepByMove either supplies the next value or asks for navigation; if it does neither, the
    // move is dropped. SetValue constrains the step at the ends.
    if (StepByMove(this, m_Direction, ScriptNullCheck(eventInfo)->get_direction(), get_value(),
                   get_keyStep(), next, navigates))
        SetValue(next, true);
    else if (navigates)
        Selectable::OnMoved_Impl(eventInfo);
}

Selectable* Slider::FindLeftTarget_Impl()
{
    // Axis 0 covers left and right, axis 1 up and down. When the axis is kept for changing the
    // value, no neighbour is offered on it.
    return KeepsAxisForValue(m_Navigation.m_Mode, m_Direction, 0)
               ? nullptr
               : Selectable::FindLeftTarget_Impl();
}
Selectable* Slider::FindRightTarget_Impl()
{
    return KeepsAxisForValue(m_Navigation.m_Mode, m_Direction, 0)
               ? nullptr
               : Selectable::FindRightTarget_Impl();
}
Selectable* Slider::FindUpTarget_Impl()
{
    return KeepsAxisForValue(m_Navigation.m_Mode, m_Direction, 1) ? nullptr
                                                                  : Selectable::FindUpTarget_Impl();
}
Selectable* Slider::FindDownTarget_Impl()
{
    return KeepsAxisForValue(m_Navigation.m_Mode, m_Direction, 1)
               ? nullptr
               : Selectable::FindDownTarget_Impl();
}

void Slider::OnEnable_Impl()
{
    Selectable::OnEnable_Impl();
    FindAreas();
    // Constrains the stored number without an event, as enabling is not a change made by the user.
    SetValue(m_Value, false);
    // SetValue places nothing when the number was already valid, so the anchors are set here in
    // any case.
    PlaceFillAndHandle();
}

void Slider::OnDisable_Impl()
{
    Selectable::OnDisable_Impl();
}

void Slider::OnRectTransformDimensionsChange_Impl()
{
    Selectable::OnRectTransformDimensionsChange_Impl();
    if (IsActiveComponent())
        PlaceFillAndHandle();
}

void Slider::OnDidApplyAnimationProperties_Impl()
{
    // Animation can write m_Value directly, bypassing SetValue, so it is constrained here first.
    m_Value = Constrain(m_Value);
    const std::int32_t axis = get_axis();
    const bool reversed = get_isReversed();
    // Starts at the new fraction, so with neither area present the comparison below finds no
    // change and no event is raised.
    float shown = get_fraction();
    if (Object::op_Implicit(fillArea))
    {
        if (Object::op_Implicit(fillImage) && fillImage->get_imageType() == ImageType::Filled)
            shown = fillImage->get_fillFraction();
        else if (reversed)
        {
            // Undoes the reversed placement: a near anchor of 0.7 means 0.3 was shown.
            Vector2 anchorMin = m_Fill->get_anchorMin();
            shown = 1.0f - AlongAxis(anchorMin, axis);
        }
        else
        {
            Vector2 anchorMax = m_Fill->get_anchorMax();
            shown = AlongAxis(anchorMax, axis);
        }
    }
    else if (Object::op_Implicit(handleArea))
    {
        Vector2 anchorMin = m_Handle->get_anchorMin();
        shown = reversed ? 1.0f - AlongAxis(anchorMin, axis) : AlongAxis(anchorMin, axis);
    }
    // Must follow the reads above, since it overwrites the anchors that still show the old value.
    // If they showed 0.2 and the new fraction is 0.5, the event is raised.
    PlaceFillAndHandle();
    if (shown != get_fraction())
        ScriptNullCheck(m_ValueChanged)->Invoke(m_Value);
    Selectable::OnDidApplyAnimationProperties_Impl();
}
} // namespace OrvixEngine::UI

namespace
{
using namespace OrvixEngine::UI;

ORVIX_SCRIPT_CLASS(SliderEvent, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<OrvixEngine::Events::ScriptEvent<float>>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(Slider, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<Selectable>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(+[]() -> System::Object* {
        return ScriptNew<OrvixEngine::ComponentMenuAttribute>(ORVIX_STR("UI/Slider"), 33);
    });
    builder.Interface<IDragCandidateReceiver>();
    builder.Interface<IDraggedReceiver>();
    builder.Interface<IRebuildElement>();
    ORVIX_STORED_FIELD("m_Fill", m_Fill);
    ORVIX_STORED_FIELD("m_Handle", m_Handle);
    ORVIX_STORED_FIELD("m_Direction", m_Direction);
    ORVIX_STORED_FIELD("m_Minimum", m_Minimum);
    ORVIX_STORED_FIELD("m_Maximum", m_Maximum);
    ORVIX_STORED_FIELD("m_IntegersOnly", m_IntegersOnly);
    ORVIX_STORED_FIELD("m_Value", m_Value);
    ORVIX_STORED_FIELD("m_ValueChanged", m_ValueChanged);
    ORVIX_PRIVATE_FIELDS(fillImage, fillTransform, fillArea, handleTransform, handleArea,
                         dragOffset);
    builder.Constructor<&ORVIX_SELF::Ctor>(kScriptMethodFamily);
    ORVIX_METHODS(get_fill, set_fill, get_handle, set_handle, get_direction, set_direction,
                  get_minimum, set_minimum, get_maximum, set_maximum, get_integersOnly,
                  set_integersOnly);
    ORVIX_VIRTUALS(get_value);
    ORVIX_METHODS(set_value, get_fraction, set_fraction, get_valueChanged, set_valueChanged,
                  get_keyStep, get_axis, get_isReversed, Constrain);
    ORVIX_VIRTUALS(SetValue);
    ORVIX_METHODS(PlaceFillAndHandle, FindAreas, CanDrag, DragToPointer, ChangeDirection,
                  OnDragCandidate, OnDragged, Rebuild, get_elementTransform, OnLayoutRebuilt,
                  OnGraphicRebuilt, IsElementDestroyed);
    ORVIX_OVERRIDES(OnPointerPressed, OnMoved, FindLeftTarget, FindRightTarget, FindUpTarget,
                    FindDownTarget, OnEnable, OnDisable, OnRectTransformDimensionsChange,
                    OnDidApplyAnimationProperties);
}
} // namespace
