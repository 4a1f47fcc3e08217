// The slider handler: geometry, the four event handlers and the dispatch.
#include "Scripts/OrvixEngine/IMGUI/GUISliderControl.h"

#include "Platform/ScriptRuntime/BaseLibrary/DateTime.h"
#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/ScriptRuntime/ScriptMetadata.h"
#include "Scripts/OrvixEngine/IMGUI/Event.h"
#include "Scripts/OrvixEngine/IMGUI/GUI.h"
#include "Scripts/OrvixEngine/IMGUI/GUIContent.h"
#include "Scripts/OrvixEngine/IMGUI/GUIStyle.h"

#include <algorithm>

namespace
{
// A thumb narrower or lower than this is still grabbed across this many
// pixels about its centre.
constexpr float kMinimumGrabSize = 12.0f;

OrvixEngine::Event* SliderEvent()
{
    return ScriptNullCheck(OrvixEngine::Event::get_current());
}
} // namespace

namespace OrvixEngine
{
// The value is the low edge of the thumb's span and size its length, both in value units. start
// may be greater than end, which reverses the slider.
void GUISliderControl::Ctor(Rect rect, float inValue, float size, float start, float end,
                            GUIStyle* track, GUIStyle* thumb, bool horizontal, std::int32_t id)
{
    controlRect = rect;
    value = inValue;
    thumbSize = size;
    startValue = start;
    endValue = end;
    trackStyle = track;
    thumbStyle = thumb;
    isHorizontal = horizontal;
    controlId = id;
}

float GUISliderControl::Handle()
{
    // Without both styles there is no geometry to work with, so the value goes back unchanged and
    // unclamped.
    if (trackStyle == nullptr || thumbStyle == nullptr)
        return value;
    switch (CurrentEventType())
    {
    case static_cast<std::int32_t>(EventType::MouseDown):
        return HandleMouseDown();
    case static_cast<std::int32_t>(EventType::MouseUp):
        return HandleMouseUp();
    case static_cast<std::int32_t>(EventType::MouseDrag):
        return HandleMouseDrag();
    case static_cast<std::int32_t>(EventType::Repaint):
        return HandleRepaint();
    default:
        return value;
    }
}

// Asked for this control's ID and not read from the event directly, because which control is hot
// affects the mouse events that others get to see.
std::int32_t GUISliderControl::CurrentEventType()
{
    return static_cast<std::int32_t>(SliderEvent()->GetTypeForControl(controlId));
}

// A press ends in one of three ways: on the thumb it starts a drag, on the trough it moves by a
// page if paging is supported, and otherwise it jumps to the pointer and drags from there.
float GUISliderControl::HandleMouseDown()
{
    Event* event = SliderEvent();
    // An empty range is refused here because PixelsPerValue divides by its length.
    if (!controlRect.Contains(event->get_mousePosition()) || IsEmpty())
        return value;
    // 0 stands for no paging under way. HandleRepaint uses it to tell a held trough from a dragged
    // thumb.
    GUI::scrollTroughSide = 0;
    GUIUtility::set_hotControl(controlId);
    event->Use();
    if (ThumbSelectionRect().Contains(event->get_mousePosition()))
    {
        // The drag starts from the clamped value, which is where the thumb is drawn. Nothing has
        // moved yet, so changed is not set.
        StartDraggingWithValue(Clamp(value));
        return value;
    }
    GUI::set_changed(true);
    if (SupportsPaging())
    {
        // The state outlives a press and may still say dragging from an earlier one, which would
        // let HandleMouseDrag move the thumb while paging.
        State()->isDragging = false;
        GUI::nextScrollStepTime =
            System::DateTime::get_Now().AddMilliseconds(kScrollFirstStepDelayMs);
        // Remembered so that HandleRepaint goes on paging only while the pointer is on the side
        // where the press began.
        GUI::scrollTroughSide = TroughSide();
        return PageValue();
    }
    const float v = ValueForMousePosition();
    // The drag keeps the unclamped value while the caller gets the clamped one, so a press beyond
    // the end keeps its distance from the pointer during the drag.
    StartDraggingWithValue(v);
    return Clamp(v);
}

float GUISliderControl::HandleMouseUp()
{
    // Only the control that took the press lets go of it. isDragging is left as it is, since
    // HandleMouseDrag looks at the hot control first.
    if (GUIUtility::get_hotControl() == controlId)
    {
        SliderEvent()->Use();
        GUIUtility::set_hotControl(0);
    }
    return value;
}

float GUISliderControl::HandleMouseDrag()
{
    if (GUIUtility::get_hotControl() != controlId)
        return value;
    SliderState* state = State();
    if (!state->isDragging)
        return value;
    GUI::set_changed(true);
    SliderEvent()->Use();
    // Measured from the start of the drag and not from the last event, so clamping on the way does
    // not add up to an offset. At 2 pixels per unit, 30 pixels add 15; in a reversed range the
    // scale is negative and the same movement takes 15 away.
    return Clamp(state->dragStartValue +
                 (MousePosition() - state->dragStartPos) / PixelsPerValue());
}

// Draws the track and then the thumb, and also drives the repeat of a held trough press, since
// repaints keep coming while nothing else happens.
float GUISliderControl::HandleRepaint()
{
    ScriptNullCheck(trackStyle)->Draw(controlRect, GUIContent::none, controlId);
    if (!IsEmpty())
        ScriptNullCheck(thumbStyle)->Draw(ThumbRect(), GUIContent::none, controlId);
    Event* event = SliderEvent();
    if (GUIUtility::get_hotControl() != controlId ||
        !controlRect.Contains(event->get_mousePosition()) || IsEmpty())
        return value;
    if (ThumbRect().Contains(event->get_mousePosition()))
    {
        // Paging ends once the thumb has reached the pointer.
        if (GUI::scrollTroughSide != 0)
            GUIUtility::set_hotControl(0);
        return value;
    }
    // Requested before the time test, so that waiting for the next step still brings the repaint
    // that will make it.
    GUI::InternalRepaintEditorWindow();
    const System::DateTime now = System::DateTime::get_Now();
    // The side changes once the thumb has passed the pointer. Without that test the slider would
    // page back and forth around it.
    if (now < static_cast<System::DateTime>(GUI::nextScrollStepTime) ||
        TroughSide() != GUI::scrollTroughSide)
        return value;
    GUI::nextScrollStepTime = now.AddMilliseconds(kScrollRepeatStepDelayMs);
    if (SupportsPaging())
    {
        State()->isDragging = false;
        GUI::set_changed(true);
        return PageValue();
    }
    // Reached when paging stops being supported during the hold, for within this class a side
    // other than 0 is set only by a paging press.
    return Clamp(value);
}

float GUISliderControl::MinValue()
{
    return std::min(startValue, endValue);
}

// The thumb's span must end within the range: 0 to 100 with size 30 gives 70. A size of 120 gives
// -20, which lies below the minimum.
float GUISliderControl::MaxValue()
{
    return std::max(startValue, endValue) - thumbSize;
}

float GUISliderControl::Clamp(float v)
{
    // Below the minimum first: a thumb wider than the range ends at the
    // maximum.
    if (v < MinValue())
        v = MinValue();
    // In a range of 0 to 100 with size 120, a value of -50 is first raised to 0 and then lowered
    // to the maximum of -20.
    if (v > MaxValue())
        v = MaxValue();
    return v;
}

// The thumb's length in pixels before its span of values is added: the style's fixed size, or its
// padding when that is 0.
float GUISliderControl::ThumbSize()
{
    GUIStyle* thumb = ScriptNullCheck(thumbStyle);
    if (isHorizontal)
        return thumb->get_fixedWidth() != 0.0f
                   ? thumb->get_fixedWidth()
                   : static_cast<float>(thumb->get_padding()->get_horizontal());
    return thumb->get_fixedHeight() != 0.0f
               ? thumb->get_fixedHeight()
               : static_cast<float>(thumb->get_padding()->get_vertical());
}

// The thumb's own pixels are taken off so that it still fits at the far end. A 220-pixel track
// with 10 of padding and a 10-pixel thumb gives 2 for the range 0 to 100 and -2 for 100 to 0.
// Callers must rule out an empty range first.
float GUISliderControl::PixelsPerValue()
{
    RectOffset* padding = ScriptNullCheck(trackStyle)->get_padding();
    if (isHorizontal)
        return (controlRect.width - static_cast<float>(padding->get_horizontal()) - ThumbSize()) /
               (endValue - startValue);
    return (controlRect.height - static_cast<float>(padding->get_vertical()) - ThumbSize()) /
           (endValue - startValue);
}

Rect GUISliderControl::ThumbRect()
{
    RectOffset* padding = ScriptNullCheck(trackStyle)->get_padding();
    const float v = Clamp(value);
    const float ppv = PixelsPerValue();
    const float left = static_cast<float>(padding->get_left());
    const float top = static_cast<float>(padding->get_top());
    const bool forward = startValue < endValue;
    if (isHorizontal)
    {
        // With scale 2, left padding 5, size 30 and a 10-pixel thumb, value 20 puts the thumb 45
        // pixels from the left and makes it 70 wide.
        if (forward)
            return {(v - startValue) * ppv + controlRect.x + left, controlRect.y + top,
                    thumbSize * ppv + ThumbSize(),
                    controlRect.height - static_cast<float>(padding->get_vertical())};
        // The reversed horizontal thumb takes the full height, unpadded.
        return {(v + thumbSize - startValue) * ppv + controlRect.x + left, controlRect.y,
                ThumbSize() - thumbSize * ppv, controlRect.height};
    }
    const float x = controlRect.x + left;
    const float width = controlRect.width - static_cast<float>(padding->get_horizontal());
    if (forward)
        return {x, (v - startValue) * ppv + controlRect.y + top, width,
                thumbSize * ppv + ThumbSize()};
    // A reversed thumb begins at the high end of its span, hence v + thumbSize. For 100 to 0 with
    // scale -2, size 30 and value 20 the offset is (50 - 100) * -2 = 100, and subtracting the
    // negative span gives a length of 10 + 60 = 70.
    return {x, (v + thumbSize - startValue) * ppv + controlRect.y + top, width,
            ThumbSize() - thumbSize * ppv};
}

Rect GUISliderControl::ThumbSelectionRect()
{
    Rect r = ThumbRect();
    if (r.width < kMinimumGrabSize)
    {
        // Half of what is missing goes on each side, so the centre stays put: a 4-pixel thumb
        // moves 4 to the left and becomes 12 wide. This affects only the press test, not the
        // drawing.
        r.x -= (kMinimumGrabSize - r.width) / 2.0f;
        r.width = kMinimumGrabSize;
    }
    if (r.height < kMinimumGrabSize)
    {
        r.y -= (kMinimumGrabSize - r.height) / 2.0f;
        r.height = kMinimumGrabSize;
    }
    return r;
}

float GUISliderControl::MousePosition()
{
    const Vector2 mouse = SliderEvent()->get_mousePosition();
    return isHorizontal ? mouse.x - controlRect.x : mouse.y - controlRect.y;
}

// Turns a pointer position into a value without clamping it. With size 0, no padding, scale 2 and
// a 10-pixel thumb in 0 to 100, a pointer at 105 gives (105 - 5) / 2 = 50, which centres the thumb
// on it.
float GUISliderControl::ValueForMousePosition()
{
    const Rect thumb = ThumbRect();
    const float extent = isHorizontal ? thumb.width : thumb.height;
    return (MousePosition() - extent * 0.5f) / PixelsPerValue() + startValue - thumbSize * 0.5f;
}

// Compares with the thumb's near edge only, so a pointer over the thumb also counts as 1. Both
// handlers that use it test for the thumb beforehand.
std::int32_t GUISliderControl::TroughSide()
{
    const Vector2 mouse = SliderEvent()->get_mousePosition();
    const Rect thumb = ThumbRect();
    return (isHorizontal ? mouse.x > thumb.x : mouse.y > thumb.y) ? 1 : -1;
}

float GUISliderControl::PageUpBound()
{
    Rect thumb = ThumbRect();
    return isHorizontal ? thumb.get_xMax() - controlRect.x : thumb.get_yMax() - controlRect.y;
}

float GUISliderControl::PageValue()
{
    const float direction = startValue > endValue ? -1.0f : 1.0f;
    // A page is nine tenths of the span, so some of the old page stays in view: size 30 moves by
    // 27, from 20 to 47 or, the other way, from -7 clamped to 0. The direction factor keeps the
    // movement towards the pointer in reversed ranges.
    const float step = direction * thumbSize * 0.9f;
    const float paged = MousePosition() > PageUpBound() ? value + step : value - step;
    return Clamp(paged);
}

// A size of 0 would make the page step 0 as well, so such a slider jumps to the pointer instead.
bool GUISliderControl::SupportsPaging()
{
    return thumbSize != 0.0f && GUI::get_usePageScrollbars();
}

bool GUISliderControl::IsEmpty()
{
    return startValue == endValue;
}

// The state is found by control ID because the control object itself is made anew for each call.
SliderState* GUISliderControl::State()
{
    return ScriptCast<SliderState>(
        GUIUtility::StateObjectFor(ScriptTypeObjectOf<SliderState>(), controlId));
}

void GUISliderControl::StartDraggingWithValue(float dragStartValue)
{
    SliderState* state = State();
    // Position and value are recorded together, relative to the control's corner as in
    // HandleMouseDrag, which works from their difference.
    state->dragStartPos = MousePosition();
    state->dragStartValue = dragStartValue;
    state->isDragging = true;
}
} // namespace OrvixEngine

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::SliderState, "OrvixEngine.dll", "OrvixEngine")
{
    ORVIX_FIELDS(dragStartPos, dragStartValue, isDragging);
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS(OrvixEngine::GUISliderControl, "OrvixEngine.dll", "OrvixEngine")
{
    ORVIX_PRIVATE_FIELDS(controlRect, value, thumbSize, startValue, endValue, trackStyle,
                         thumbStyle, isHorizontal, controlId);
    // The parameter types follow the order of Ctor and must change along with it.
    ORVIX_CONSTRUCTOR(OrvixEngine::Rect, float, float, float, float, OrvixEngine::GUIStyle*,
                      OrvixEngine::GUIStyle*, bool, std::int32_t);
    ORVIX_METHODS(Handle, CurrentEventType, HandleMouseDown, HandleMouseUp, HandleMouseDrag,
                  HandleRepaint);
}
} // namespace
