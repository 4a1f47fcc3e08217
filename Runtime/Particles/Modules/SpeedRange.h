// The speed range of the by-speed modules: a "Vector2f" node (lower speed x,
// upper speed y) that tools show as one value, and the two repairs that keep
// its bounds apart after loading.
#pragma once

#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/Core/Transfer/TransferFlags.h"

template <class TransferFunction>
void TransferSpeedRange(TransferFunction& transfer, Vector2f& range)
{
    transfer.Transfer(range, "range", kMetaFlagCompactValue);
}

// The lower bound moves down to 0.001 below the upper one when closer.
inline void SeparateSpeedRangeDownwards(Vector2f& range)
{
    if (range.y - 0.001f < range.x)
        range.x = range.y - 0.001f;
}

// The upper bound moves up to 0.001 above the lower one unless already past
// it (an undefined upper bound is replaced too).
inline void SeparateSpeedRangeUpwards(Vector2f& range)
{
    if (!(range.x + 0.001f < range.y))
        range.y = range.x + 0.001f;
}
