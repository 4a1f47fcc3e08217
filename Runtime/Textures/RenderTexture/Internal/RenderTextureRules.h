// Rules the render texture and the temporary pool both apply to a texture's
// size and sampling.
#pragma once

// The wrap mode value of "clamp" in a texture's settings.
constexpr int kWrapClamp = 1;

inline bool IsPowerOfTwo(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}
