// OrvixEngine.GUI's button grids: toolbars and selection grids, their
// segment styles, layout, hit test, events and drawing.
#include "Scripts/OrvixEngine/IMGUI/GUI.h"

#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/IMGUI/Event.h"
#include "Scripts/OrvixEngine/IMGUI/GUIContent.h"
#include "Scripts/OrvixEngine/IMGUI/GUISkin.h"
#include "Scripts/OrvixEngine/IMGUI/GUIStyle.h"
#include "Scripts/OrvixEngine/Mathf.h"

#include <algorithm>

namespace
{
using OrvixEngine::GUIStyle;
using OrvixEngine::Rect;

// The first and last suffixes are also the key names "left" and "right".
System::String* FirstSuffix()
{
    return ORVIX_STR("left");
}
// Toolbar and FindStyles append this to a style's name to look up the style of the inner segments.
System::String* MidSuffix()
{
    return ORVIX_STR("mid");
}
System::String* LastSuffix()
{
    return ORVIX_STR("right");
}
// Compared strictly, so the first of equal distances wins.
constexpr float kNoNearestYet = 10000000.0f;

// The integers are compared first and only the larger becomes a float. Adjoining margins overlap
// instead of adding up, so 4 beside 6 leaves a gap of 6.
float MaxMargin(std::int32_t a, std::int32_t b)
{
    return static_cast<float>(std::max(a, b));
}

// Stacked rows share one style, so a row's bottom margin meets the same style's top margin: top 3
// and bottom 5 put 5 between rows.
float VerticalGap(GUIStyle* style)
{
    return MaxMargin(style->get_margin()->get_top(), style->get_margin()->get_bottom());
}
} // namespace

namespace OrvixEngine
{
// A toolbar is a button grid of one row: the number of contents is also passed as the column
// count.
std::int32_t GUI::Toolbar(Rect position, std::int32_t selected, ScriptArray<GUIContent*>* contents,
                          GUIStyle* style)
{
    GUIUtility::RequireOnGUI();
    GUIStyle* first = nullptr;
    GUIStyle* mid = nullptr;
    GUIStyle* last = nullptr;
    // A null style is replaced through the reference, so the grid below receives the resolved one.
    FindStyles(style, first, mid, last, FirstSuffix(), MidSuffix(), LastSuffix());
    return DoButtonGrid(position, selected, contents, ScriptNullCheck(contents)->Length(), style,
                        first, mid, last);
}

std::int32_t GUI::SelectionGrid(Rect position, std::int32_t selected,
                                ScriptArray<System::String*>* texts, std::int32_t xCount,
                                GUIStyle* style)
{
    // Builds a new array of contents on each call; the shared text temporary is left alone.
    return SelectionGrid(position, selected, GUIContent::Temp(texts), xCount, style);
}

std::int32_t GUI::SelectionGrid(Rect position, std::int32_t selected,
                                ScriptArray<GUIContent*>* contents, std::int32_t xCount,
                                GUIStyle* style)
{
    if (style == nullptr)
        style = ScriptNullCheck(static_cast<GUISkin*>(s_Skin))->get_button();
    // One style in all four roles gives every column the same gap, whatever row a button falls in.
    return DoButtonGrid(position, selected, contents, xCount, style, style, style, style);
}

// Looks up the segment styles by name, so a style named "button" leads to "buttonleft",
// "buttonmid" and "buttonright". A skin without them still yields usable styles through the
// fallbacks.
void GUI::FindStyles(GUIStyle*& style, GUIStyle*& first, GUIStyle*& mid, GUIStyle*& last,
                     System::String* firstSuffix, System::String* midSuffix,
                     System::String* lastSuffix)
{
    GUISkin* skin = ScriptNullCheck(static_cast<GUISkin*>(s_Skin));
    if (style == nullptr)
        style = skin->get_button();
    System::String* name = style->get_name();
    // The middle style comes first because the other two fall back to it; it falls back to the
    // plain style itself.
    mid = skin->FindStyle(System::String::Concat(name, midSuffix));
    if (mid == nullptr)
        mid = style;
    first = skin->FindStyle(System::String::Concat(name, firstSuffix));
    if (first == nullptr)
        first = mid;
    last = skin->FindStyle(System::String::Concat(name, lastSuffix));
    if (last == nullptr)
        last = mid;
}

// Runs one event through the grid and returns the selection. A press only claims the hot control,
// the release picks the button, and a repaint draws. Each path computes the rectangles afresh from
// the same sizes, so what is drawn and what is hit agree.
std::int32_t GUI::DoButtonGrid(Rect position, std::int32_t selected,
                               ScriptArray<GUIContent*>* contents, std::int32_t xCount,
                               GUIStyle* style, GUIStyle* firstStyle, GUIStyle* midStyle,
                               GUIStyle* lastStyle)
{
    GUIUtility::RequireOnGUI();
    const std::int32_t count = ScriptNullCheck(contents)->Length();
    // An empty grid leaves before GetControlID, so it takes no id. The check below, which also
    // comes first, keeps zero out of the divisions by xCount.
    if (count == 0)
        return selected;
    if (xCount <= 0)
    {
        Debug::LogWarning(ORVIX_STR("A button grid needs at least one column; nothing is drawn"));
        return selected;
    }
    ScriptNullCheck(style);
    const std::int32_t id = GUIUtility::GetControlID(buttonGridHint, FocusType::None, position);
    // Division rounded up: 7 buttons in 3 columns give 2 + 1 = 3 rows, 6 give exactly 2.
    const std::int32_t rows = count / xCount + (count % xCount != 0 ? 1 : 0);
    const float horizontalSpacing = CalcTotalHorizSpacing(xCount, firstStyle, midStyle, lastStyle);
    const float verticalGap = VerticalGap(style);
    // A fixed width wins; otherwise the columns share what the gaps leave: 310 wide with 8 of
    // spacing and 3 columns gives about 100.67 each.
    const float elemWidth = style->get_fixedWidth() != 0.0f
                                ? style->get_fixedWidth()
                                : (position.width - horizontalSpacing) / static_cast<float>(xCount);
    // Rows have one gap fewer than their number, hence rows - 1.
    const float elemHeight = style->get_fixedHeight() != 0.0f
                                 ? style->get_fixedHeight()
                                 : (position.height - verticalGap * static_cast<float>(rows - 1)) /
                                       static_cast<float>(rows);

    Event* event = ScriptNullCheck(Event::get_current());
    switch (event->GetTypeForControl(id))
    {
    case EventType::MouseDown:
        // The cheap bounds test runs first, so the rectangles are built only for a press inside
        // the grid. A press in a gap counts for the nearest button.
        if (position.Contains(event->get_mousePosition()) &&
            GetButtonGridMouseSelection(CalcMouseRects(position, count, xCount, elemWidth,
                                                       elemHeight, style, firstStyle, midStyle,
                                                       lastStyle),
                                        event->get_mousePosition(), true) != -1)
        {
            GUIUtility::set_hotControl(id);
            event->Use();
        }
        return selected;
    case EventType::MouseUp:
        // Only the grid that took the press reacts to the release.
        if (GUIUtility::get_hotControl() != id)
            return selected;
        GUIUtility::set_hotControl(0);
        event->Use();
        // The nearest button is chosen even when the mouse was released outside the grid.
        selected = GetButtonGridMouseSelection(CalcMouseRects(position, count, xCount, elemWidth,
                                                              elemHeight, style, firstStyle,
                                                              midStyle, lastStyle),
                                               event->get_mousePosition(), true);
        // Set on every completed click, also when the same button was chosen again.
        set_changed(true);
        return selected;
    case EventType::MouseDrag:
        if (GUIUtility::get_hotControl() == id)
            event->Use();
        return selected;
    case EventType::Repaint:
        break;
    default:
        return selected;
    }

    // Inside the clip the origin is the grid's own corner, so position is rebased to zero before
    // the rectangles are built. The matching Pop is at the end of this path.
    GUIClip::Push(position, Vector2{0.0f, 0.0f}, Vector2{0.0f, 0.0f}, false);
    position = Rect{0.0f, 0.0f, position.width, position.height};
    ScriptArray<Rect>* rects = CalcMouseRects(position, count, xCount, elemWidth, elemHeight, style,
                                              firstStyle, midStyle, lastStyle);
    const bool isHot = GUIUtility::get_hotControl() == id;
    // While the grid is hot, the nearest button is highlighted, which previews the choice a
    // release would make; otherwise only a button directly under the mouse counts.
    const std::int32_t hover =
        GetButtonGridMouseSelection(rects, event->get_mousePosition(), isHot);
    // Combined with the old value so that a claim made by an earlier control is kept.
    GUIUtility::set_mouseUsed(GUIUtility::get_mouseUsed() ||
                              position.Contains(event->get_mousePosition()));
    const bool enabled = get_enabled();
    const bool noneHot = GUIUtility::get_hotControl() == 0;
    auto styleFor = [&](std::int32_t i)
    {
        // A lone button is both first and last, so it takes the plain style; this test has to
        // precede the other two.
        if (count == 1)
            return style;
        if (i == count - 1)
            return lastStyle;
        return i == 0 ? firstStyle : midStyle;
    };
    // Hover is shown only when no control is hot or this grid is the hot one, so dragging from
    // another control lights nothing here.
    auto isHoverAt = [&](std::int32_t i)
    { return i == hover && (enabled || isHot) && (isHot || noneHot); };
    for (std::int32_t i = 0; i < count; ++i)
    {
        // Left for last, so that the selected button is painted over any neighbour it overlaps.
        if (i == selected)
            continue;
        ScriptNullCheck(styleFor(i))
            ->Draw(rects->At(i), contents->At(i), isHoverAt(i), isHot && enabled, false, false);
    }
    // A selection out of range, such as -1, simply draws no button as selected.
    if (selected >= 0 && selected < count)
        ScriptNullCheck(styleFor(selected))
            ->Draw(rects->At(selected), contents->At(selected), isHoverAt(selected), isHot, true,
                   false);
    if (hover >= 0)
        set_tooltip(ScriptNullCheck(contents->At(hover))->get_tooltip());
    GUIClip::Pop();
    return selected;
}

// Sums the xCount - 1 gaps of one row, each the larger of the two margins that meet there.
float GUI::CalcTotalHorizSpacing(std::int32_t xCount, GUIStyle* firstStyle, GUIStyle* midStyle,
                                 GUIStyle* lastStyle)
{
    if (xCount < 2)
        return 0.0f;
    RectOffset* first = ScriptNullCheck(firstStyle)->get_margin();
    RectOffset* last = ScriptNullCheck(lastStyle)->get_margin();
    if (xCount == 2)
        return MaxMargin(first->get_right(), last->get_left());
    RectOffset* mid = ScriptNullCheck(midStyle)->get_margin();
    // With first right 2, mid 3 on both sides, last left 5 and five columns: 3 + 3 * 2 + 5 = 14.
    // With three columns the middle term is zero.
    return MaxMargin(first->get_right(), mid->get_left()) +
           MaxMargin(mid->get_left(), mid->get_right()) * static_cast<float>(xCount - 3) +
           MaxMargin(mid->get_right(), last->get_left());
}

// Fills the grid row by row from position's corner and returns one rectangle per button, in
// content order.
ScriptArray<Rect>* GUI::CalcMouseRects(Rect position, std::int32_t count, std::int32_t xCount,
                                       float elemWidth, float elemHeight, GUIStyle* style,
                                       GUIStyle* firstStyle, GUIStyle* midStyle,
                                       GUIStyle* lastStyle)
{
    auto* rects = ScriptArrayNew<Rect>(count);
    float x = position.x;
    float y = position.y;
    std::int32_t column = 0;
    GUIStyle* current = count < 2 ? style : firstStyle;
    for (std::int32_t i = 0; i < count; ++i)
    {
        Rect r{x, y, elemWidth, elemHeight};
        // Each edge is rounded on its own, so neighbours meet exactly.
        r.width = Mathf::Round(r.x + r.width) - Mathf::Round(r.x);
        // Rounded after the width, which needs the exact x. The running x stays unrounded, so
        // errors do not build up: starts of 0, 104.67 and 209.33 become 0, 105 and 209.
        r.x = Mathf::Round(r.x);
        rects->At(i) = r;
        GUIStyle* next = i == count - 2 ? lastStyle : midStyle;
        ++column;
        if (column >= xCount)
        {
            column = 0;
            x = position.x;
            // With a height of 20 and a gap of 4 the rows start at 0, 24 and 48.
            y += VerticalGap(ScriptNullCheck(style)) + elemHeight;
        }
        else
        {
            x += MaxMargin(ScriptNullCheck(current)->get_margin()->get_right(),
                           ScriptNullCheck(next)->get_margin()->get_left()) +
                 elemWidth;
        }
        current = next;
    }
    return rects;
}

// Returns the index of the button under the mouse. Failing that, it gives -1, or with findNearest
// the button with the shortest distance to the mouse.
std::int32_t GUI::GetButtonGridMouseSelection(ScriptArray<Rect>* buttonRects, Vector2 mousePos,
                                              bool findNearest)
{
    const std::int32_t count = ScriptNullCheck(buttonRects)->Length();
    for (std::int32_t i = 0; i < count; ++i)
        if (buttonRects->At(i).Contains(mousePos))
            return i;
    if (!findNearest)
        return -1;
    float minimum = kNoNearestYet;
    std::int32_t nearest = -1;
    for (std::int32_t i = 0; i < count; ++i)
    {
        Rect r = buttonRects->At(i);
        // Clamping the mouse into the rectangle gives the closest point on it, so distance is
        // measured to the edge and not to the centre.
        const Vector2 clamped{Mathf::Clamp(mousePos.x, r.get_xMin(), r.get_xMax()),
                              Mathf::Clamp(mousePos.y, r.get_yMin(), r.get_yMax())};
        const float dx = mousePos.x - clamped.x;
        const float dy = mousePos.y - clamped.y;
        // Squared distances order the same way, so no root is needed: 3 across and 4 down compare
        // as 25.
        const float distance = dx * dx + dy * dy;
        if (distance < minimum)
        {
            nearest = i;
            minimum = distance;
        }
    }
    return nearest;
}
} // namespace OrvixEngine
