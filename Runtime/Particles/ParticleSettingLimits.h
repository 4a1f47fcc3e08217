// The clamps applied to stored particle settings after every transfer. Stored
// data may come from downloaded bundles, so a value that is not a number
// takes the lower bound rather than passing every comparison untouched.
#pragma once

inline float ClampParticleSetting(float value, float low, float high)
{
    if (!(value >= low))
        return low;
    return value > high ? high : value;
}

inline float RaiseParticleSetting(float value, float low)
{
    return value >= low ? value : low;
}

inline int ClampParticleSetting(int value, int low, int high)
{
    return value < low ? low : (value > high ? high : value);
}
