// What the math value types share: the float hash and the float equality of
// their Equals(Object), and the saturating float-to-int conversions of
// Mathf, and the vectors' indexer. Private to Scripts/OrvixEngine.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptException.h"

#include <bit>
#include <cstddef>
#include <cstdint>

// A float's 32-bit pattern read as a signed int: no normalisation of -0 or NaN.
inline std::int32_t ScriptFloatHash(float value)
{
    return std::bit_cast<std::int32_t>(value);
}

// Equal when they compare equal or when both are NaN.
inline bool ScriptFloatEquals(float a, float b)
{
    return a == b || (a != a && b != b);
}

// The hash of Vector4, Quaternion and Color:
// h(a) ^ (h(b) << 2) ^ (h(c) >> 2) ^ (h(d) >> 1), arithmetic shifts.
inline std::int32_t ScriptFourFloatHash(float a, float b, float c, float d)
{
    return ScriptFloatHash(a) ^ (ScriptFloatHash(b) << 2) ^ (ScriptFloatHash(c) >> 2) ^
           (ScriptFloatHash(d) >> 1);
}

inline bool ScriptFourFloatsEqual(float a0, float a1, float a2, float a3, float b0, float b1,
                                  float b2, float b3)
{
    return ScriptFloatEquals(a0, b0) && ScriptFloatEquals(a1, b1) && ScriptFloatEquals(a2, b2) &&
           ScriptFloatEquals(a3, b3);
}

// The integer conversion of the script layer: values past the int range
// saturate at its limits, NaN gives 0.
inline std::int32_t ScriptSaturatingInt32(double value)
{
    if (value != value)
        return 0;
    if (value >= 2147483647.0)
        return 2147483647;
    if (value <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<std::int32_t>(value);
}

// The component an indexer reaches: components lists the fields in index
// order; any other index raises IndexOutOfRangeException with message.
template <class T, std::size_t N>
float& ScriptComponentAt(T& value, float T::*const (&components)[N], std::int32_t index,
                         const char* message)
{
    if (static_cast<std::uint32_t>(index) >= N)
        ScriptRaise<System::IndexOutOfRangeException>(message);
    return value.*components[index];
}
