// OrvixEngine.GUI's sliders, scroll bars and scroll views: the arrow
// buttons' repeat, the final clamp, and the clipped, wheel-scrolled view.
#include "Scripts/OrvixEngine/IMGUI/GUI.h"

#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/ScriptRuntime/ScriptMetadata.h"
#include "Scripts/OrvixEngine/IMGUI/Event.h"
#include "Scripts/OrvixEngine/IMGUI/GUIContent.h"
#include "Scripts/OrvixEngine/IMGUI/GUISkin.h"
#include "Scripts/OrvixEngine/IMGUI/GUISliderControl.h"
#include "Scripts/OrvixEngine/IMGUI/GUIStyle.h"
#include "Scripts/OrvixEngine/Mathf.h"

#include <algorithm>

namespace
{
using OrvixEngine::Event;
using OrvixEngine::GUIStyle;

// Pixels one wheel notch scrolls a view.
constexpr float kWheelStep = 20.0f;

// Fetches the current event anew at each call, so Scroller can compare its type before and after a
// control has had the chance to use it.
Event* ScrollEvent()
{
    return ScriptNullCheck(Event::get_current());
}

// Finds a part by name in the skin: a bar style named horizontalScrollbar with the suffix Thumb
// asks for horizontalScrollbarThumb, one of the skin's slot names. A custom bar style therefore
// needs custom styles with matching names. GetStyle answers a missing one with a warning and the
// error style, not null.
GUIStyle* PartStyle(GUIStyle* style, System::String* suffix)
{
    OrvixEngine::GUISkin* skin =
        ScriptNullCheck(static_cast<OrvixEngine::GUISkin*>(OrvixEngine::GUI::s_Skin));
    return skin->GetStyle(System::String::Concat(ScriptNullCheck(style)->get_name(), suffix));
}

// The IDs a scroll bar takes, asked for where the bar is left out so that
// later controls keep their IDs.
void SkipScrollbarIDs()
{
    using OrvixEngine::FocusType;
    using OrvixEngine::GUI;
    using OrvixEngine::GUIUtility;
    // The slider's ID comes first, then one for each end button, the same order in which Scroller
    // works.
    GUIUtility::GetControlID(GUI::sliderHint, FocusType::Passive);
    GUIUtility::GetControlID(GUI::repeatButtonHint, FocusType::Passive);
    GUIUtility::GetControlID(GUI::repeatButtonHint, FocusType::Passive);
}
} // namespace

namespace OrvixEngine
{
// The size of 0 gives the thumb no span of values, so GUISliderControl does not page: a press on
// the trough jumps to the pointer and starts a drag.
float GUI::HorizontalSlider(Rect position, float value, float leftValue, float rightValue,
                            GUIStyle* slider, GUIStyle* thumb)
{
    return Slider(position, value, 0.0f, leftValue, rightValue, slider, thumb, true,
                  GUIUtility::GetControlID(sliderHint, FocusType::None, position));
}

// The control object lives for this one call. What must last between events is held in the
// SliderState found by id and in GUI's static paging fields, so a slider must come with the same
// id on each event.
float GUI::Slider(Rect position, float value, float size, float start, float end, GUIStyle* slider,
                  GUIStyle* thumb, bool horiz, std::int32_t id)
{
    GUIUtility::RequireOnGUI();
    GUISliderControl control{};
    control.Ctor(position, value, size, start, end, slider, thumb, horiz, id);
    return control.Handle();
}

float GUI::HorizontalScrollbar(Rect position, float value, float size, float leftValue,
                               float rightValue, GUIStyle* style)
{
    return Scroller(position, value, size, leftValue, rightValue, style,
                    PartStyle(style, ORVIX_STR("Thumb")), PartStyle(style, ORVIX_STR("LeftButton")),
                    PartStyle(style, ORVIX_STR("RightButton")), true);
}

float GUI::VerticalScrollbar(Rect position, float value, float size, float topValue,
                             float bottomValue, GUIStyle* style)
{
    return Scroller(position, value, size, topValue, bottomValue, style,
                    PartStyle(style, ORVIX_STR("Thumb")), PartStyle(style, ORVIX_STR("UpButton")),
                    PartStyle(style, ORVIX_STR("DownButton")), false);
}

// Cuts a button off each end of the bar, gives the rest to Slider, then adds the button steps to
// the value Slider returned and clamps the sum.
float GUI::Scroller(Rect position, float value, float size, float leftValue, float rightValue,
                    GUIStyle* slider, GUIStyle* thumb, GUIStyle* leftButton, GUIStyle* rightButton,
                    bool horiz)
{
    GUIUtility::RequireOnGUI();
    // Taken ahead of the buttons, so that the order of IDs agrees with SkipScrollbarIDs. It also
    // marks the bar as the owner of a running button repeat.
    const std::int32_t id = GUIUtility::GetControlID(sliderHint, FocusType::Passive, position);
    ScriptNullCheck(leftButton);
    ScriptNullCheck(rightButton);
    Rect sliderRect{};
    Rect minRect{};
    Rect maxRect{};
    if (horiz)
    {
        // With x 10, width 200 and two 15-pixel buttons, the slider starts at 25 and is 170 wide,
        // and the right button starts at 195. A fixed width of 0 leaves that button no room and
        // the slider gains it.
        const float minWidth = leftButton->get_fixedWidth();
        const float maxWidth = rightButton->get_fixedWidth();
        sliderRect = Rect{position.x + minWidth, position.y, position.width - minWidth - maxWidth,
                          position.height};
        minRect = Rect{position.x, position.y, minWidth, position.height};
        maxRect =
            Rect{position.x + position.width - maxWidth, position.y, maxWidth, position.height};
    }
    else
    {
        const float minHeight = leftButton->get_fixedHeight();
        const float maxHeight = rightButton->get_fixedHeight();
        sliderRect = Rect{position.x, position.y + minHeight, position.width,
                          position.height - minHeight - maxHeight};
        minRect = Rect{position.x, position.y, position.width, minHeight};
        maxRect =
            Rect{position.x, position.y + position.height - maxHeight, position.width, maxHeight};
    }
    value = Slider(sliderRect, value, size, leftValue, rightValue, slider, thumb, horiz, id);
    // Read after Slider and before the buttons. A release that the slider has used no longer
    // counts as MouseUp here, so the test further down sees only a release used by one of the
    // buttons.
    const bool wasMouseUp = ScrollEvent()->get_type() == EventType::MouseUp;
    // In a reversed range such as 100 to 0 the left button must raise the value to move towards
    // leftValue, so the sign of both steps is turned round.
    const float direction = leftValue < rightValue ? 1.0f : -1.0f;
    if (ScrollButtonStep(id, minRect, leftButton))
        value -= scrollStepSize * direction;
    if (ScrollButtonStep(id, maxRect, rightButton))
        value += scrollStepSize * direction;
    // Forgetting the bar on release makes the next press a first press again, which steps at once
    // instead of waiting for nextScrollStepTime.
    if (wasMouseUp && ScrollEvent()->get_type() == EventType::Used)
        scrollControlID = 0;
    // The value is the low edge of the visible span, so the span is taken off the upper end: 0 to
    // 100 with size 30 allows 0 to 70. The reversed range 100 to 0 gets the same limits from the
    // line below.
    if (leftValue < rightValue)
        return Mathf::Clamp(value, leftValue, rightValue - size);
    return Mathf::Clamp(value, rightValue, leftValue - size);
}

// Turns a held button into spaced steps: one at once, one after the first delay, then one after
// each repeat delay. A call yields one step at most.
bool GUI::ScrollButtonStep(std::int32_t scrollerID, Rect rect, GUIStyle* style)
{
    bool result = false;
    if (DoRepeatButton(rect, GUIContent::none, style, FocusType::Passive))
    {
        // The ID is that of the bar, not the button, so both its buttons share one repeat. Sliding
        // from one to the other while holding does not count as a new press.
        const bool first = scrollControlID != scrollerID;
        scrollControlID = scrollerID;
        const System::DateTime now = System::DateTime::get_Now();
        if (first)
        {
            result = true;
            nextScrollStepTime = now.AddMilliseconds(kScrollFirstStepDelayMs);
        }
        else if (now >= static_cast<System::DateTime>(nextScrollStepTime))
        {
            result = true;
            // Counted from now and not from the time that was due, so a late event gives one step
            // and no burst to catch up.
            nextScrollStepTime = now.AddMilliseconds(kScrollRepeatStepDelayMs);
        }
        // Steps are worked out only while events arrive. Asking for another repaint keeps the
        // repeat going when the pointer is still.
        if (ScrollEvent()->get_type() == EventType::Repaint)
            InternalRepaintEditorWindow();
    }
    return result;
}

// Opens a view by pushing its state and a clip, both of which EndScrollView pops, so the calls
// must pair up on each event. The caller passes the returned position back in the next time.
Vector2 GUI::BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect,
                             bool alwaysShowHorizontal, bool alwaysShowVertical,
                             GUIStyle* horizontalScrollbar, GUIStyle* verticalScrollbar,
                             GUIStyle* background)
{
    GUIUtility::RequireOnGUI();
    const std::int32_t id = GUIUtility::GetControlID(scrollViewHint, FocusType::Passive);
    auto* state = ScriptCast<ScrollViewState>(
        GUIUtility::StateObjectFor(ScriptTypeObjectOf<ScrollViewState>(), id));
    // A wheel turn handled in EndScrollView could not reach the caller then. It replaces the
    // caller's position here, once.
    if (state->apply)
    {
        scrollPosition = state->scrollPosition;
        state->apply = false;
    }
    state->position = position;
    // Stored before the bars run, so EndScrollView adds the wheel movement to this position and
    // not to one that a bar has changed.
    state->scrollPosition = scrollPosition;
    state->viewRect = viewRect;
    // Keeps the view's origin but takes the size of position. The bars shrink it further down; on
    // Layout and Used events it stays at the full size.
    state->visibleRect = viewRect;
    state->visibleRect.width = position.width;
    state->visibleRect.height = position.height;
    ScriptNullCheck(static_cast<GUILayoutStack*>(scrollViewStates))->Push(state);

    Rect clip = position;
    Event* event = ScrollEvent();
    switch (event->get_type())
    {
    case EventType::Layout:
        // Layout draws no bars, yet both bars' IDs must be used up for the controls that follow to
        // get the same IDs as on other events.
        SkipScrollbarIDs();
        SkipScrollbarIDs();
        break;
    case EventType::Used:
        break;
    default:
    {
        GUIStyle* none = GUIStyle::get_none();
        ScriptNullCheck(horizontalScrollbar);
        ScriptNullCheck(verticalScrollbar);
        bool needH = alwaysShowHorizontal;
        bool needV = alwaysShowVertical;
        const float hHeight = horizontalScrollbar->get_fixedHeight();
        const float hMargin = static_cast<float>(horizontalScrollbar->get_margin()->get_top());
        const float vWidth = verticalScrollbar->get_fixedWidth();
        const float vMargin = static_cast<float>(verticalScrollbar->get_margin()->get_left());
        // The visible size adds the margin where the clip takes it away.
        auto makeRoomForHorizontal = [&]
        {
            // With a height of 100, a 15-pixel bar and a margin of 1, visibleRect becomes 86 high
            // and the clip 84.
            state->visibleRect.height = position.height - hHeight + hMargin;
            clip.height -= hHeight + hMargin;
            needH = true;
        };
        if (needH || viewRect.width > clip.width)
            makeRoomForHorizontal();
        // The height tested here has already lost the horizontal bar's room, so one bar can bring
        // on the other.
        if (needV || viewRect.height > clip.height)
        {
            state->visibleRect.width = position.width - vWidth + vMargin;
            clip.width -= vWidth + vMargin;
            needV = true;
            // The reverse case: a 95 by 200 view in a 100 by 100 area needs no horizontal bar at
            // first, but a 15-pixel vertical bar with margin 1 leaves a width of 84, and 95 no
            // longer fits. Testing needH keeps the room from being taken twice.
            if (!needH && viewRect.width > clip.width)
                makeRoomForHorizontal();
        }
        // Drawn before the bars and before the clip is pushed, so it fills all of position and
        // lies beneath the bars.
        if (event->get_type() == EventType::Repaint && background != none)
            ScriptNullCheck(background)
                ->Draw(position, position.Contains(event->get_mousePosition()), false,
                       needH && needV, false);
        if (needH && horizontalScrollbar != none)
        {
            // The clip's width is the bar's size, so a 200-wide view behind an 84-wide clip
            // scrolls from 0 to 116.
            scrollPosition.x = HorizontalScrollbar(
                Rect{position.x, position.y + position.height - hHeight, clip.width, hHeight},
                scrollPosition.x, clip.width, 0.0f, viewRect.width, horizontalScrollbar);
        }
        else
        {
            SkipScrollbarIDs();
            // With the none style the bar is hidden but the caller's position still counts, within
            // limits; max keeps the upper one from falling below 0 for a small view. With a real
            // style the bar is missing because the view fits, so the position returns to 0.
            scrollPosition.x = horizontalScrollbar == none
                                   ? Mathf::Clamp(scrollPosition.x, 0.0f,
                                                  std::max(viewRect.width - position.width, 0.0f))
                                   : 0.0f;
        }
        if (needV && verticalScrollbar != none)
        {
            // In a 100-wide area at x 0, a clip of 84 and a margin of 1 put the 15-pixel bar at
            // 85, so it ends at 100.
            scrollPosition.y = VerticalScrollbar(
                Rect{clip.x + clip.width + vMargin, clip.y, vWidth, clip.height}, scrollPosition.y,
                clip.height, 0.0f, viewRect.height, verticalScrollbar);
        }
        else
        {
            SkipScrollbarIDs();
            scrollPosition.y = verticalScrollbar == none
                                   ? Mathf::Clamp(scrollPosition.y, 0.0f,
                                                  std::max(viewRect.height - position.height, 0.0f))
                                   : 0.0f;
        }
        break;
    }
    }
    // Moves the view's origin to the clip's corner, less the scroll. Rounding keeps the contents
    // on whole pixels: a scroll of 30.4 shifts them by -30, while the returned position keeps its
    // fraction.
    GUIClip::Push(clip,
                  Vector2{Mathf::Round(-scrollPosition.x - viewRect.x),
                          Mathf::Round(-scrollPosition.y - viewRect.y)},
                  Vector2{0.0f, 0.0f}, false);
    return scrollPosition;
}

void GUI::EndScrollView(bool handleScrollWheel)
{
    GUIUtility::RequireOnGUI();
    GUILayoutStack* states = ScriptNullCheck(static_cast<GUILayoutStack*>(scrollViewStates));
    auto* state = ScriptCast<ScrollViewState>(states->Peek());
    // state->position is in the coordinates given to BeginScrollView, so the view's own clip comes
    // off before the pointer is tested against it.
    GUIClip::Pop();
    states->Pop();
    Event* event = ScrollEvent();
    // An inner view ends before the one around it and uses the event, so the outer view no longer
    // sees ScrollWheel and stays still.
    if (!handleScrollWheel || event->get_type() != EventType::ScrollWheel ||
        !state->position.Contains(event->get_mousePosition()))
        return;
    const Vector2 delta = event->get_delta();
    // A delta of 3 moves 60 pixels: from 10 to 70 when the limit is 300 - 100 = 200.
    state->scrollPosition.x = Mathf::Clamp(state->scrollPosition.x + delta.x * kWheelStep, 0.0f,
                                           state->viewRect.width - state->visibleRect.width);
    state->scrollPosition.y = Mathf::Clamp(state->scrollPosition.y + delta.y * kWheelStep, 0.0f,
                                           state->viewRect.height - state->visibleRect.height);
    // There is no return value to carry the new position, so the flag hands it to the next
    // BeginScrollView with the same control ID.
    state->apply = true;
    event->Use();
}
} // namespace OrvixEngine

namespace
{
// BeginScrollView gets its state through the type object, without constructor arguments, so the
// class is registered with a constructor that takes none.
ORVIX_SCRIPT_CLASS(OrvixEngine::ScrollViewState, "OrvixEngine.dll", "OrvixEngine")
{
    ORVIX_FIELDS(position, visibleRect, viewRect, scrollPosition, apply);
    ORVIX_CONSTRUCTOR();
}
} // namespace
