// Float constants shared by the math library. Values are the nearest floats.
#pragma once

constexpr float kPI = 3.14159265358979323846f;
constexpr float kTwoPI = 6.28318530717958647692f;
constexpr float kHalfPI = 1.57079632679489661923f;
