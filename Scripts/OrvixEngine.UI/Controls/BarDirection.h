// OrvixEngine.UI.BarDirection: the direction in which a scrollbar's or a
// slider's value grows, with its axis (0 horizontal, 1 vertical) and
// whether it runs against that axis. Main thread.
#pragma once

#include "Scripts/OrvixEngine/Vector2.h"

#include <cstdint>

namespace OrvixEngine
{
struct RectTransform;
}

namespace OrvixEngine::UI
{
struct Selectable;
enum class NavigationDirection : std::int32_t;
enum class NavigationMode : std::int32_t;
} // namespace OrvixEngine::UI

namespace OrvixEngine::UI
{
enum class BarDirection : std::int32_t
{
    LeftToRight = 0,
    RightToLeft = 1,
    BottomToTop = 2,
    TopToBottom = 3,
};

inline std::int32_t AxisOf(BarDirection direction)
{
    return direction == BarDirection::LeftToRight || direction == BarDirection::RightToLeft ? 0 : 1;
}

inline bool IsReversed(BarDirection direction)
{
    return direction == BarDirection::RightToLeft || direction == BarDirection::TopToBottom;
}

inline float& AlongAxis(Vector2& vector, std::int32_t axis)
{
    return axis == 0 ? vector.x : vector.y;
}

// Swaps the layout axes when the axis changed and mirrors the layout on the
// new axis when the reversal changed: the control's own rect only in its
// pivot and size, everything below it whole.
void FlipForDirection(OrvixEngine::RectTransform* rect, BarDirection before, BarDirection after);

// Automatic navigation leaves the control's own axis to its value: no
// target along it.
bool KeepsAxisForValue(NavigationMode mode, BarDirection direction, std::int32_t moveAxis);

// The value a move gives a bar of that direction: true, with next set, when
// the move runs along the axis and finds no target there; otherwise false,
// with navigates saying whether the move goes to the selectable's handling
// (across the axis, or to a target along it) or is no move at all.
bool StepByMove(Selectable* control, BarDirection direction, NavigationDirection move, float value,
                float step, float& next, bool& navigates);
} // namespace OrvixEngine::UI
