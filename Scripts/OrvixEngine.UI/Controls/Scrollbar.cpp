/*
 * Converts presses, drags and directional moves into one number from 0 to 1, and that number into
 * anchors for the handle. Every input path ends in SetValue, which clamps, compares, places the
 * handle and then raises the event. m_Value keeps the raw number, while get_value rounds it to a
 * step for readers. Placement and dragging depend on the track, looked up when the handle changes
 * or the component is enabled. A press starts a routine that pages until repeatActive turns false,
 * which a release or the start of a drag brings about.
 */
#include "Scripts/OrvixEngine.UI/Controls/Scrollbar.h"

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/Controls/ControlFields.h"
#include "Scripts/OrvixEngine.UI/EventSystem/PointerEventInfo.h"
#include "Scripts/OrvixEngine.UI/Utility/PropertyChange.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/RectTransformUtility.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

namespace OrvixEngine::UI
{
namespace
{
// Pages once per frame, at the end of the frame, while the pointer is down.
struct PageRepeatRoutine : ScriptIterator
{
    // Kept as fields because they must survive between resumptions. The event object itself is
    // held, not a copied position, so every pass reads the position it has at that time.
    Scrollbar* m_Bar;
    PointerEventInfo* m_Pointer;

    bool MoveNext_Impl()
    {
        // The page comes before the wait, so the first one does not need a frame to end first. The
        // routine finishes when PageOnce returns false.
        ORVIX_ITERATOR_BEGIN
        while (m_Bar->PageOnce(m_Pointer))
            ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForEndOfFrame>());
        ORVIX_ITERATOR_END
    }
};
} // namespace

void Scrollbar::Ctor()
{
    // The handle starts at a fifth of the track. These fields are set before Selectable::Ctor, so
    // they already hold their defaults if that call reaches back into this object.
    m_HandleSize = 0.2f;
    m_ValueChanged = ScriptNew<ScrollEvent>();
    dragOffset = Vector2{0.0f, 0.0f};
    Selectable::Ctor();
}

void Scrollbar::set_handle(OrvixEngine::RectTransform* value)
{
    if (SetIfChanged(m_Handle, value))
    {
        // The track must be found first, since PlaceHandle works from it. With a null handle the
        // track becomes null too, and PlaceHandle then returns before touching the handle.
        FindTrack();
        PlaceHandle();
    }
}

void Scrollbar::set_direction(BarDirection value)
{
    // The value is kept and only its place on the track changes.
    if (SetIfChanged(m_Direction, value))
        PlaceHandle();
}

float Scrollbar::get_value()
{
    // A count of n gives n - 1 intervals. With 5 steps and a raw value of 0.3, 0.3 * 4 = 1.2
    // rounds to 1, giving 0.25. Counts of 0 and 1 mean a continuous bar, which also keeps the
    // divisor above zero.
    if (m_StepCount > 1)
    {
        const float steps = static_cast<float>(m_StepCount - 1);
        return Mathf::Round(m_Value * steps) / steps;
    }
    return m_Value;
}

void Scrollbar::set_handleSize(float value)
{
    // Clamping comes before the comparison, so 1.5 given to a bar already at 1 counts as no
    // change. It also keeps 1 - m_HandleSize from going negative.
    if (SetIfChanged(m_HandleSize, Mathf::Clamp01(value)))
        PlaceHandle();
}

void Scrollbar::set_stepCount(std::int32_t value)
{
    if (SetIfChanged(m_StepCount, value))
    {
        // The raw value is unchanged, but its rounding may differ under the new count. The
        // separate PlaceHandle is needed because SetValue can return early: with raw 0.5, going
        // from 4 steps to 3 moves the stepped value from 0.667 to 0.5, which equals the raw value,
        // yet the handle still stands at 0.667.
        SetValue(m_Value, true);
        PlaceHandle();
    }
}

float Scrollbar::get_keyStep()
{
    // One whole interval on a stepped bar, such as 0.25 with 5 steps, so a key move lands on the
    // neighbouring step. A continuous bar moves by a tenth.
    return m_StepCount > 1 ? 1.0f / static_cast<float>(m_StepCount - 1) : 0.1f;
}

void Scrollbar::SetValue(float value, bool notify)
{
    const float previous = m_Value;
    // Callers may overshoot and rely on this clamp: paging up from 0.9 by 0.2 gives 1.1, stored as
    // 1. The raw value is stored even when the method returns early below.
    m_Value = Mathf::Clamp01(value);
    // The raw value before against the stepped value after.
    if (previous == get_value())
        return;
    // The handle moves before the event is raised, so listeners find it in its new place. They
    // receive the stepped value, not the raw one.
    PlaceHandle();
    if (notify)
        ScriptNullCheck(m_ValueChanged)->Invoke(get_value());
}

void Scrollbar::PlaceHandle()
{
    // A track is set only when FindTrack has seen a handle with a parent, which is why m_Handle is
    // used below without its own check.
    if (!Object::op_Implicit(track))
        return;
    const std::int32_t axis = get_axis();
    // The handle can travel only the part of the track it does not cover. With value 0.5 and size
    // 0.2 the movement is 0.4, so the anchors run from 0.4 to 0.6. On the other axis they stay at
    // 0 and 1, filling the track's breadth.
    const float movement = get_value() * (1.0f - m_HandleSize);
    Vector2 anchorMin{0.0f, 0.0f};
    Vector2 anchorMax{1.0f, 1.0f};
    if (get_isReversed())
    {
        // Measured from the far end: value 0.25 with size 0.2 gives a movement of 0.2 and anchors
        // from 0.6 to 0.8.
        AlongAxis(anchorMin, axis) = 1.0f - movement - m_HandleSize;
        AlongAxis(anchorMax, axis) = 1.0f - movement;
    }
    else
    {
        AlongAxis(anchorMin, axis) = movement;
        AlongAxis(anchorMax, axis) = movement + m_HandleSize;
    }
    m_Handle->set_anchorMin(anchorMin);
    m_Handle->set_anchorMax(anchorMax);
}

void Scrollbar::FindTrack()
{
    // Cleared first so that a failed lookup cannot leave the former parent in use. A handle moved
    // to another parent is noticed only at the next call, from set_handle or OnEnable.
    track = nullptr;
    if (Object::op_Implicit(m_Handle) && Object::op_Implicit(m_Handle->get_parent()))
        track = ScriptAs<OrvixEngine::RectTransform>(m_Handle->get_parent());
}

bool Scrollbar::CanDrag(PointerEventInfo* eventInfo)
{
    // The event is checked for null only once the bar has proved active and interactable, because
    // the tests stop at the first failure.
    return IsActiveComponent() && IsInteractable() &&
           ScriptNullCheck(eventInfo)->get_button() == PointerButton::Left;
}

void Scrollbar::DragToPointer(PointerEventInfo* eventInfo)
{
    if (ScriptNullCheck(eventInfo)->get_button() != PointerButton::Left ||
        !Object::op_Implicit(track))
        return;
    Vector2 local{};
    // If the screen point cannot be mapped onto the track's plane, the value stays as it was.
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(
            track, eventInfo->get_position(), eventInfo->get_pressCamera(), local))
        return;
    Rect trackRect = track->get_rect();
    Rect handleRect = m_Handle->get_rect();
    const Vector2 handleSize = handleRect.get_size();
    const Vector2 sizeDelta = m_Handle->get_sizeDelta();
    // Finds where the handle's near edge should lie, measured from the track's lower-left corner.
    // Subtracting trackRect.x and y removes the effect of the pivot, and half the handle's
    // anchor-given size leads from its centre to its edge. For a track from -50 to 50, a handle 20
    // wide with zero sizeDelta and no drag offset, a pointer at 0 gives 50 - 10 = 40.
    const Vector2 corner{local.x - dragOffset.x - trackRect.x - (handleSize.x - sizeDelta.x) * 0.5f,
                         local.y - dragOffset.y - trackRect.y -
                             (handleSize.y - sizeDelta.y) * 0.5f};
    const std::int32_t axis = get_axis();
    // The length is the free travel, so a corner of 40 on a 100-wide track with size 0.2 gives 40
    // / 80 = 0.5. It is zero when the handle fills the track or the track has no extent, and the
    // division must then be avoided.
    const float length = (axis == 0 ? trackRect.width : trackRect.height) * (1.0f - m_HandleSize);
    if (length <= 0.0f)
        return;
    float value = 0.0f;
    switch (m_Direction)
    {
    case BarDirection::LeftToRight:
        value = corner.x / length;
        break;
    case BarDirection::RightToLeft:
        // Reversed directions count from the far end: a corner of 20 over a travel of 80 gives
        // 0.75.
        value = 1.0f - corner.x / length;
        break;
    case BarDirection::BottomToTop:
        value = corner.y / length;
        break;
    case BarDirection::TopToBottom:
        value = 1.0f - corner.y / length;
        break;
    }
    // A pointer beyond either end yields a value outside 0 to 1, which SetValue clamps.
    SetValue(value, true);
}

System::Collections::IEnumerator* Scrollbar::PageRepeat(PointerEventInfo* eventInfo)
{
    auto* routine = ScriptNew<PageRepeatRoutine>();
    routine->m_Bar = this;
    routine->m_Pointer = eventInfo;
    return ScriptCast<System::Collections::IEnumerator>(routine);
}

bool Scrollbar::PageOnce(PointerEventInfo* eventInfo)
{
    // The result says whether to keep repeating, not whether a page was made. This flag is the
    // only thing that ends the loop.
    if (!repeatActive)
        return false;
    Vector2 local{};
    // While the pointer is over the handle nothing moves, but the routine keeps running and pages
    // again if the pointer leaves it.
    if (Object::op_Implicit(m_Handle) &&
        !RectTransformUtility::RectangleContainsScreenPoint(m_Handle, eventInfo->get_position(),
                                                            eventInfo->get_hoverCamera()) &&
        RectTransformUtility::ScreenPointToLocalPointInRectangle(
            m_Handle, eventInfo->get_position(), eventInfo->get_pressCamera(), local))
    {
        const float along = get_axis() == 0 ? local.x : local.y;
        SetValue(along < 0.0f ? get_value() - m_HandleSize : get_value() + m_HandleSize, true);
    }
    return true;
}

void Scrollbar::ChangeDirection(BarDirection direction, bool flipLayout)
{
    // Read before set_direction overwrites it, because the flip needs both the old and the new
    // direction.
    const BarDirection before = m_Direction;
    set_direction(direction);
    if (flipLayout)
        FlipForDirection(ScriptCast<OrvixEngine::RectTransform>(get_transform()), before,
                         direction);
}

void Scrollbar::OnPointerPressed_Impl(PointerEventInfo* eventInfo)
{
    if (!CanDrag(eventInfo))
        return;
    Selectable::OnPointerPressed_Impl(eventInfo);
    // Must be true before the routine starts, or its first PageOnce would end it at once.
    repeatActive = true;
    repeatRoutine = StartCoroutine_Auto(PageRepeat(eventInfo));
}

void Scrollbar::OnPointerReleased_Impl(PointerEventInfo* eventInfo)
{
    Selectable::OnPointerReleased_Impl(eventInfo);
    // Cleared without asking CanDrag, so paging ends even if the bar stopped being interactable
    // during the press. The routine is not stopped here; it ends itself at its next pass.
    repeatActive = false;
}

void Scrollbar::OnDragCandidate(PointerEventInfo* eventInfo)
{
    // Without the threshold a small movement already counts as a drag, which allows fine
    // adjustment.
    ScriptNullCheck(eventInfo)->set_applyDragThreshold(false);
}

void Scrollbar::OnDragStarted(PointerEventInfo* eventInfo)
{
    // Paging stops before the checks, so it ends even when the drag itself is refused.
    repeatActive = false;
    if (!CanDrag(eventInfo) || !Object::op_Implicit(track))
        return;
    // A zero offset makes DragToPointer centre the handle on the pointer, as happens when the drag
    // begins outside the handle.
    dragOffset = Vector2{0.0f, 0.0f};
    Vector2 local{};
    if (RectTransformUtility::RectangleContainsScreenPoint(m_Handle, eventInfo->get_position(),
                                                           eventInfo->get_hoverCamera()) &&
        RectTransformUtility::ScreenPointToLocalPointInRectangle(
            m_Handle, eventInfo->get_position(), eventInfo->get_pressCamera(), local))
    {
        // Remembers how far from its centre the handle was grabbed. Grabbed 6 units to the right,
        // dragOffset.x is 6 and DragToPointer subtracts it again, so the handle does not jump
        // under the pointer.
        const Vector2 centre = m_Handle->get_rect().get_center();
        dragOffset = Vector2{local.x - centre.x, local.y - centre.y};
    }
}

void Scrollbar::OnDragged(PointerEventInfo* eventInfo)
{
    // Tested on every drag event, so a bar disabled in the middle of a drag stops following the
    // pointer.
    if (CanDrag(eventInfo) && Object::op_Implicit(track))
        DragToPointer(eventInfo);
}

void Scrollbar::OnMoved_Impl(AxisEventInfo* eventInfo)
{
    if (!IsActiveComponent() || !IsInteractable())
    {
        Selectable::OnMoved_Impl(eventInfo);
        return;
    }
    float next = 0.0f;
    bool navigates = false;
    // There are three outcomes: true means next holds a value to set, false with navigates set
    // hands the move to normal selection, and false without it drops the move. Stepping starts
    // from the stepped value, so it agrees with the handle's visible place.
    if (StepByMove(this, m_Direction, ScriptNullCheck(eventInfo)->get_direction(), get_value(),
                   get_keyStep(), next, navigates))
        SetValue(next, true);
    else if (navigates)
        Selectable::OnMoved_Impl(eventInfo);
}

Selectable* Scrollbar::FindLeftTarget_Impl()
{
    // A null target keeps selection from leaving the bar along an axis reserved for changing its
    // value. Left and right ask about axis 0, up and down about axis 1.
    return KeepsAxisForValue(m_Navigation.m_Mode, m_Direction, 0)
               ? nullptr
               : Selectable::FindLeftTarget_Impl();
}
Selectable* Scrollbar::FindRightTarget_Impl()
{
    return KeepsAxisForValue(m_Navigation.m_Mode, m_Direction, 0)
               ? nullptr
               : Selectable::FindRightTarget_Impl();
}
Selectable* Scrollbar::FindUpTarget_Impl()
{
    return KeepsAxisForValue(m_Navigation.m_Mode, m_Direction, 1) ? nullptr
                                                                  : Selectable::FindUpTarget_Impl();
}
Selectable* Scrollbar::FindDownTarget_Impl()
{
    return KeepsAxisForValue(m_Navigation.m_Mode, m_Direction, 1)
               ? nullptr
               : Selectable::FindDownTarget_Impl();
}

void Scrollbar::OnEnable_Impl()
{
    Selectable::OnEnable_Impl();
    // The track is needed before anything is placed. SetValue then clamps the stored value without
    // raising the event, and PlaceHandle follows because SetValue returns early when the value is
    // unchanged.
    FindTrack();
    SetValue(m_Value, false);
    PlaceHandle();
}

void Scrollbar::OnDisable_Impl()
{
    Selectable::OnDisable_Impl();
}

void Scrollbar::OnRectTransformDimensionsChange_Impl()
{
    Selectable::OnRectTransformDimensionsChange_Impl();
    // An inactive bar can be skipped, since OnEnable places the handle anyway.
    if (IsActiveComponent())
        PlaceHandle();
}
} // namespace OrvixEngine::UI

namespace
{
using namespace OrvixEngine::UI;

ORVIX_SCRIPT_CLASS(ScrollEvent, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<OrvixEngine::Events::ScriptEvent<float>>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(PageRepeatRoutine, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<ScriptIterator>();
    ORVIX_PRIVATE_FIELDS(m_Bar, m_Pointer);
    ORVIX_OVERRIDES(MoveNext);
}

ORVIX_SCRIPT_CLASS(Scrollbar, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<Selectable>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(+[]() -> System::Object* {
        return ScriptNew<OrvixEngine::ComponentMenuAttribute>(ORVIX_STR("UI/Scrollbar"), 34);
    });
    // No receiver for the end of a drag is registered, and none is needed: dragOffset is reset
    // when the next drag starts.
    builder.Interface<IDragCandidateReceiver>();
    builder.Interface<IDragStartedReceiver>();
    builder.Interface<IDraggedReceiver>();
    builder.Interface<IRebuildElement>();
    ORVIX_STORED_FIELD("m_Handle", m_Handle);
    ORVIX_STORED_FIELD("m_Direction", m_Direction);
    ORVIX_STORED_FIELD("m_Value", m_Value)
        .Attribute<OrvixEngine::InspectorRangeAttribute>(+[]() -> System::Object* {
            return ScriptNew<OrvixEngine::InspectorRangeAttribute>(0.0f, 1.0f);
        });
    ORVIX_STORED_FIELD("m_HandleSize", m_HandleSize)
        .Attribute<OrvixEngine::InspectorRangeAttribute>(+[]() -> System::Object* {
            return ScriptNew<OrvixEngine::InspectorRangeAttribute>(0.0f, 1.0f);
        });
    // The range belongs to the inspector only. set_stepCount does not limit its argument, so code
    // can set more than 11 steps.
    ORVIX_STORED_FIELD("m_StepCount", m_StepCount)
        .Attribute<OrvixEngine::InspectorRangeAttribute>(+[]() -> System::Object* {
            return ScriptNew<OrvixEngine::InspectorRangeAttribute>(0.0f, 11.0f);
        });
    ORVIX_STORED_FIELD("m_ValueChanged", m_ValueChanged);
    ORVIX_PRIVATE_FIELDS(track, dragOffset, repeatRoutine, repeatActive);
    builder.Constructor<&ORVIX_SELF::Ctor>(kScriptMethodFamily);
    ORVIX_METHODS(get_handle, set_handle, get_direction, set_direction, get_value, set_value,
                  get_handleSize, set_handleSize, get_stepCount, set_stepCount, get_valueChanged,
                  set_valueChanged, get_keyStep, get_axis, get_isReversed);
    // SetValue is overloaded, so each cast is needed to pick the one whose address is taken. Both
    // are registered under the same name and differ by their parameters.
    builder.Method<static_cast<void (Scrollbar::*)(float)>(&Scrollbar::SetValue)>("SetValue");
    builder.Method<static_cast<void (Scrollbar::*)(float, bool)>(&Scrollbar::SetValue)>("SetValue");
    ORVIX_METHODS(PlaceHandle, FindTrack, CanDrag, DragToPointer, PageRepeat, PageOnce,
                  ChangeDirection, OnDragCandidate, OnDragStarted, OnDragged, Rebuild,
                  get_elementTransform, OnLayoutRebuilt, OnGraphicRebuilt, IsElementDestroyed);
    ORVIX_OVERRIDES(OnPointerPressed, OnPointerReleased, OnMoved, FindLeftTarget, FindRightTarget,
                    FindUpTarget, FindDownTarget, OnEnable, OnDisable,
                    OnRectTransformDimensionsChange);
}
} // namespace
