// System.Random: the managed library's subtractive generator, so a seeded
// sequence is the one script code was written against.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"

#include <cstdint>

namespace System
{
struct Random : Object
{
    ScriptArray<std::int32_t>* m_SeedArray;
    std::int32_t m_Inext;
    std::int32_t m_Inextp;

    // Seeded from the clock.
    void Ctor();
    void Ctor(std::int32_t seed);

    // [0, Int32.MaxValue)
    std::int32_t Next();
    // [0, maxValue); a negative bound raises ArgumentOutOfRangeException.
    std::int32_t Next(std::int32_t maxValue);
    // [minValue, maxValue); minValue > maxValue raises.
    std::int32_t Next(std::int32_t minValue, std::int32_t maxValue);
    // [0, 1)
    double NextDouble();
    void NextBytes(ScriptArray<std::uint8_t>* buffer);

private:
    std::int32_t InternalSample();
    double Sample() { return InternalSample() * (1.0 / 2147483647.0); }
    double LargeRangeSample();
};
} // namespace System
