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
} // namespace OrvixEngine::UI
