// Bit-exact comparisons of the script math values, shared by the script
// math tests and the math binding tests.
#pragma once

#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "Scripts/OrvixEngine/Vector4.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <sstream>

// Same bits (so -0 differs from 0 and a NaN equals itself).
inline ::testing::AssertionResult SameFloatBits(const char* expression, const char*, float actual,
                                                float expected)
{
    if (std::bit_cast<std::uint32_t>(actual) == std::bit_cast<std::uint32_t>(expected))
        return ::testing::AssertionSuccess();
    std::ostringstream text;
    // Nine significant digits tell two different finite floats apart, so neighbouring values do
    // not print alike. The bit patterns cover what decimals cannot show, such as which NaN it was.
    text.precision(9);
    text << expression << " is " << actual << " (bits 0x" << std::hex
         << std::bit_cast<std::uint32_t>(actual) << "), expected " << std::dec << expected
         << " (bits 0x" << std::hex << std::bit_cast<std::uint32_t>(expected) << ")";
    return ::testing::AssertionFailure() << text.str();
}

// EXPECT_PRED_FORMAT2 passes the source text of both arguments before their values, which is why
// SameFloatBits takes two strings and leaves the second unnamed. A failure is recorded and the
// test goes on.
#define EXPECT_FLOAT_BITS(actual, expected) EXPECT_PRED_FORMAT2(SameFloatBits, actual, expected)

// The expression v is evaluated once into a local, so a call with side effects may be passed. The
// do/while makes the macro one statement that fits an if without braces.
#define EXPECT_VECTOR3_BITS(v, ex, ey, ez)                                                         \
    do                                                                                             \
    {                                                                                              \
        const OrvixEngine::Vector3 bitsValue_ = (v);                                               \
        EXPECT_FLOAT_BITS(bitsValue_.x, ex);                                                       \
        EXPECT_FLOAT_BITS(bitsValue_.y, ey);                                                       \
        EXPECT_FLOAT_BITS(bitsValue_.z, ez);                                                       \
    } while (0)

// The tolerance is an absolute bound on each component, not on the distance: with 0.01, an error
// of 0.01 on all three axes passes although the vectors are about 0.017 apart. A NaN component
// fails, as it compares false.
#define EXPECT_VECTOR3_NEAR(v, ex, ey, ez, tolerance)                                              \
    do                                                                                             \
    {                                                                                              \
        const OrvixEngine::Vector3 nearValue_ = (v);                                               \
        EXPECT_NEAR(nearValue_.x, ex, tolerance);                                                  \
        EXPECT_NEAR(nearValue_.y, ey, tolerance);                                                  \
        EXPECT_NEAR(nearValue_.z, ez, tolerance);                                                  \
    } while (0)

// Components are compared one by one, so q and -q do not match although they are the same
// rotation. The expected values must carry the sign the code under test produces.
#define EXPECT_QUATERNION_NEAR(q, ex, ey, ez, ew, tolerance)                                       \
    do                                                                                             \
    {                                                                                              \
        const OrvixEngine::Quaternion nearValue_ = (q);                                            \
        EXPECT_NEAR(nearValue_.x, ex, tolerance);                                                  \
        EXPECT_NEAR(nearValue_.y, ey, tolerance);                                                  \
        EXPECT_NEAR(nearValue_.z, ez, tolerance);                                                  \
        EXPECT_NEAR(nearValue_.w, ew, tolerance);                                                  \
    } while (0)

// Values to write inside assertion macros (braces there split arguments).
inline OrvixEngine::Vector3 V3(float x, float y, float z)
{
    return {x, y, z};
}
inline OrvixEngine::Vector4 V4(float x, float y, float z, float w)
{
    return {x, y, z, w};
}
// The parts come in the order in which EXPECT_QUATERNION_NEAR takes its expected values, w last.
inline OrvixEngine::Quaternion Q4(float x, float y, float z, float w)
{
    return {x, y, z, w};
}
// The channels are passed on as given, without clamping to 0..1 here.
inline OrvixEngine::Color C4(float r, float g, float b, float a)
{
    return {r, g, b, a};
}
