/*
 * Turns a bar's direction into layout changes and value steps for controls whose value runs along
 * one axis. Both jobs reduce a direction to its axis and its reversal, and neither keeps any state
 * between calls.
 */
#include "Scripts/OrvixEngine.UI/Controls/BarDirection.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/Controls/Selectable.h"
#include "Scripts/OrvixEngine.UI/EventSystem/BaseEventInfo.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/RectTransformUtility.h"

namespace OrvixEngine::UI
{
void FlipForDirection(OrvixEngine::RectTransform* rect, BarDirection before, BarDirection after)
{
    // LeftToRight to BottomToTop only swaps axes; LeftToRight to TopToBottom swaps and then
    // mirrors.
    if (AxisOf(before) != AxisOf(after))
        RectTransformUtility::FlipLayoutAxes(rect, true, true);
    // Mirrors on the new axis, because the swap above has already turned the layout to it.
    if (IsReversed(before) != IsReversed(after))
        RectTransformUtility::FlipLayoutOnAxis(rect, AxisOf(after), true, true);
}

bool KeepsAxisForValue(NavigationMode mode, BarDirection direction, std::int32_t moveAxis)
{
    return mode == NavigationMode::Automatic && AxisOf(direction) == moveAxis;
}

bool StepByMove(Selectable* control, BarDirection direction, NavigationDirection move, float value,
                float step, float& next, bool& navigates)
{
    std::int32_t axis = 0;
    // Growing along the axis when the bar is not reversed.
    bool grows = false;
    Selectable* target = nullptr;
    switch (move)
    {
    case NavigationDirection::Left:
        target = control->FindLeftTarget();
        break;
    case NavigationDirection::Right:
        grows = true;
        target = control->FindRightTarget();
        break;
    case NavigationDirection::Up:
        axis = 1;
        grows = true;
        target = control->FindUpTarget();
        break;
    case NavigationDirection::Down:
        axis = 1;
        target = control->FindDownTarget();
        break;
    default:
        navigates = false;
        return false;
    }
    // A move across the bar, or one with a target to go to, leaves next untouched.
    if (AxisOf(direction) != axis || Object::op_Implicit(target))
    {
        navigates = true;
        return false;
    }
    navigates = false;
    // Left on a RightToLeft bar: grows is false and reversed is true, so 0.5 with step 0.1 becomes
    // 0.6. The result is not clamped here.
    next = grows != IsReversed(direction) ? value + step : value - step;
    return true;
}
} // namespace OrvixEngine::UI

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::UI::BarDirection, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    ORVIX_ENUM_VALUES(LeftToRight, RightToLeft, BottomToTop, TopToBottom);
}
} // namespace
