/*
 * Draws pseudo-random numbers by subtracting entries of a 55-value table from each other, so equal
 * seeds give equal sequences. The seeded constructor fills and mixes the table, and InternalSample
 * then replaces one entry per step and moves two indexes round it. The public draws scale or cut
 * down those samples, so they all advance the same state and the order of calls shapes later
 * results. The state has no lock of its own.
 */
#include "Platform/ScriptRuntime/BaseLibrary/Random.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

#include <chrono>
#include <cstdlib>

namespace
{
constexpr std::int32_t kBig = 2147483647;
constexpr std::int32_t kSeed = 161803398;
} // namespace

void System::Random::Ctor()
{
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    // The mask keeps the low 31 bits, so the seed is never negative.
    Ctor(static_cast<std::int32_t>(ticks & 0x7FFFFFFF));
}

void System::Random::Ctor(std::int32_t seed)
{
    // Slot 0 stays out of use; the algorithm's indexes run from 1 to 55.
    m_SeedArray = ScriptArrayNew<std::int32_t>(56);
    std::int32_t* seeds = m_SeedArray->Data();
    // The absolute value of INT32_MIN does not fit in 32 bits, so kBig takes its place. Seeds 5
    // and -5 give the same sequence.
    const std::int32_t subtraction = seed == INT32_MIN ? kBig : std::abs(seed);
    std::int32_t mj = kSeed - subtraction;
    seeds[55] = mj;
    std::int32_t mk = 1;
    for (std::int32_t i = 1; i < 55; ++i)
    {
        // 21 and 55 share no factor, so the 54 steps fill slots 1 to 54 once each, in scattered
        // order: 21, 42, 8 and so on.
        const std::int32_t ii = (21 * i) % 55;
        seeds[ii] = mk;
        mk = mj - mk;
        if (mk < 0)
            mk += kBig;
        mj = seeds[ii];
    }
    for (std::int32_t k = 1; k < 5; ++k)
    {
        for (std::int32_t i = 1; i < 56; ++i)
        {
            // The partner lies 31 slots ahead, wrapping within 1 to 55: i = 1 uses slot 32, 24
            // uses 55 and 25 uses 1.
            seeds[i] -= seeds[1 + (i + 30) % 55];
            if (seeds[i] < 0)
                seeds[i] += kBig;
        }
    }
    // InternalSample steps both indexes before use, so the first sample is slot 1 minus slot 22.
    m_Inext = 0;
    m_Inextp = 21;
}

std::int32_t System::Random::InternalSample()
{
    std::int32_t* seeds = m_SeedArray->Data();
    std::int32_t next = m_Inext + 1;
    if (next >= 56)
        next = 1;
    std::int32_t nextp = m_Inextp + 1;
    if (nextp >= 56)
        nextp = 1;
    std::int32_t result = seeds[next] - seeds[nextp];
    // A result of kBig would let Sample return 1, which its callers exclude.
    if (result == kBig)
        --result;
    if (result < 0)
        result += kBig;
    seeds[next] = result;
    m_Inext = next;
    m_Inextp = nextp;
    return result;
}

double System::Random::LargeRangeSample()
{
    std::int32_t result = InternalSample();
    // The second sample's parity gives the sign, so one call here uses up two samples.
    if (InternalSample() % 2 == 0)
        result = -result;
    double d = result;
    // Shifts the range from -(kBig - 1)..kBig - 1 to 0..2 * kBig - 2; dividing by one more than
    // that maximum keeps the result below 1.
    d += kBig - 1;
    return d / (2.0 * kBig - 1);
}

std::int32_t System::Random::Next()
{
    return InternalSample();
}

std::int32_t System::Random::Next(std::int32_t maxValue)
{
    if (maxValue < 0)
        ScriptRaiseArgumentOutOfRange("maxValue");
    // The sample is below 1, so truncation stays below the bound: 0.73 with maxValue 10 gives 7. A
    // bound of 0 gives 0.
    return static_cast<std::int32_t>(Sample() * maxValue);
}

std::int32_t System::Random::Next(std::int32_t minValue, std::int32_t maxValue)
{
    if (minValue > maxValue)
        ScriptRaiseArgumentOutOfRange("minValue");
    // The full 32-bit span is 4294967295, which needs 64 bits. Spans above INT32_MAX take
    // LargeRangeSample, because one sample has too few distinct values to cover them. Equal bounds
    // return minValue.
    const std::int64_t range = static_cast<std::int64_t>(maxValue) - minValue;
    if (range <= INT32_MAX)
        return static_cast<std::int32_t>(Sample() * static_cast<double>(range)) + minValue;
    return static_cast<std::int32_t>(
        static_cast<std::int64_t>(LargeRangeSample() * static_cast<double>(range)) + minValue);
}

double System::Random::NextDouble()
{
    return Sample();
}

void System::Random::NextBytes(ScriptArray<std::uint8_t>* buffer)
{
    if (buffer == nullptr)
        ScriptRaiseArgumentNull("buffer");
    for (std::int32_t i = 0; i < buffer->Length(); ++i)
        buffer->AtUnchecked(i) = static_cast<std::uint8_t>(InternalSample() % 256);
}

namespace
{
using System::Random;
ORVIX_SCRIPT_CLASS(System::Random, "mscorlib.dll", "System")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_PRIVATE_FIELDS(m_SeedArray);
    builder.Field("inext", &Random::m_Inext, kScriptFieldPrivate);
    builder.Field("inextp", &Random::m_Inextp, kScriptFieldPrivate);
    ORVIX_CONSTRUCTOR();
    ORVIX_CONSTRUCTOR(std::int32_t);
    builder.Method<static_cast<std::int32_t (Random::*)()>(&Random::Next)>("Next");
    builder.Method<static_cast<std::int32_t (Random::*)(std::int32_t)>(&Random::Next)>("Next");
    builder
        .Method<static_cast<std::int32_t (Random::*)(std::int32_t, std::int32_t)>(&Random::Next)>(
            "Next");
    ORVIX_METHODS(NextDouble, NextBytes);
}
} // namespace
