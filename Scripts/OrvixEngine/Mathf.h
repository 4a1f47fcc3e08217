// OrvixEngine.Mathf: the scalar math of the scripting API (C library
// wrappers, clamps, interpolation, rounding, angles, a damped spring and
// Perlin noise) and FloatLimits, the holder of the float limits its Epsilon
// comes from. Everything but PerlinNoise runs in the script layer; the small
// members are inline so callers compile them in place. Any attached thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include <cmath>
#include <cstdint>

template <class E> struct ScriptArray;

namespace OrvixEngine
{
// The float limits, set by its class initialiser (volatile stores, each after
// a full barrier, so no later read can see them half-initialised).
struct FloatLimits : System::Object
{
    // Bits 0x00800000: the smallest normal float, 1.17549435e-38.
    static inline ScriptStatic<float, FloatLimits> MinNormal;
    // Bits 0x00000001: the smallest denormal, 1.4e-45.
    static inline ScriptStatic<float, FloatLimits> MinDenormal;
    static inline ScriptStatic<bool, FloatLimits> FlushToZero;

    static void StaticCtor();
};

struct Mathf : System::Object
{
    // MinNormal while denormals flush to zero (always here), else MinDenormal.
    static inline ScriptStatic<float, Mathf> Epsilon;

    static void StaticCtor();

    // Computed in double precision, narrowed to float.
    static float Sin(float f) { return static_cast<float>(std::sin(static_cast<double>(f))); }
    static float Cos(float f) { return static_cast<float>(std::cos(static_cast<double>(f))); }
    static float Tan(float f) { return static_cast<float>(std::tan(static_cast<double>(f))); }
    static float Acos(float f) { return static_cast<float>(std::acos(static_cast<double>(f))); }
    static float Atan(float f) { return static_cast<float>(std::atan(static_cast<double>(f))); }
    static float Atan2(float y, float x)
    {
        return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
    }
    static float Pow(float f, float p)
    {
        return static_cast<float>(std::pow(static_cast<double>(f), static_cast<double>(p)));
    }
    static float Exp(float power)
    {
        return static_cast<float>(std::exp(static_cast<double>(power)));
    }
    static float Log(float f) { return static_cast<float>(std::log(static_cast<double>(f))); }
    static float Log10(float f) { return static_cast<float>(std::log10(static_cast<double>(f))); }
    // ln f / ln p; a zero quotient is +0 whatever the signs.
    static float Log(float f, float p);

    // Single precision.
    static float Sqrt(float f) { return std::sqrt(f); }
    static float Abs(float f) { return std::fabs(f); }
    // Two's-complement negation: the int minimum stays the int minimum.
    static std::int32_t Abs(std::int32_t value)
    {
        return value < 0 ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(value))
                         : value;
    }
    static float Ceil(float f) { return std::ceil(f); }
    static float Floor(float f) { return std::floor(f); }
    // Saturating at the int limits; NaN gives 0.
    static std::int32_t CeilToInt(float f);
    static std::int32_t FloorToInt(float f);

    static float Min(float a, float b) { return a < b ? a : b; }
    static float Max(float a, float b) { return a > b ? a : b; }
    static std::int32_t Min(std::int32_t a, std::int32_t b) { return a < b ? a : b; }
    static std::int32_t Max(std::int32_t a, std::int32_t b) { return a > b ? a : b; }
    // Null raises NullReferenceException; empty gives 0.
    static float Min(ScriptArray<float>* values);
    static float Max(ScriptArray<float>* values);

    static float Clamp(float value, float min, float max)
    {
        if (value < min)
            return min;
        if (value > max)
            return max;
        return value;
    }
    static std::int32_t Clamp(std::int32_t value, std::int32_t min, std::int32_t max)
    {
        if (value < min)
            return min;
        if (value > max)
            return max;
        return value;
    }
    // NaN passes through.
    static float Clamp01(float value)
    {
        if (value < 0.0f)
            return 0.0f;
        if (value > 1.0f)
            return 1.0f;
        return value;
    }
    // 1 for f >= 0 (-0 included), else -1 (NaN included).
    static float Sign(float f) { return f >= 0.0f ? 1.0f : -1.0f; }

    // Halves round to the even neighbour, decided in double precision.
    static float Round(float f);
    static std::int32_t RoundToInt(float f);

    static float Lerp(float a, float b, float t) { return (b - a) * Clamp01(t) + a; }
    static float InverseLerp(float a, float b, float value)
    {
        if (a == b)
            return 0.0f;
        return Clamp01((value - a) / (b - a));
    }
    // No test for length 0.
    static float Repeat(float t, float length) { return t - std::floor(t / length) * length; }
    // In (-180, 180]: 180 stays 180.
    static float DeltaAngle(float current, float target)
    {
        float delta = Repeat(target - current, 360.0f);
        if (delta > 180.0f)
            delta -= 360.0f;
        return delta;
    }
    static float LerpAngle(float a, float b, float t)
    {
        float delta = Repeat(b - a, 360.0f);
        if (delta > 180.0f)
            delta -= 360.0f;
        return a + delta * Clamp01(t);
    }
    static float MoveTowards(float current, float target, float maxDelta)
    {
        if (Abs(target - current) <= maxDelta)
            return target;
        return current + Sign(target - current) * maxDelta;
    }

    // A critically damped spring step; currentVelocity is read and written.
    static float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime,
                            float maxSpeed, float deltaTime);
    // The same with no speed limit over this frame's Time.deltaTime.
    static float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime);

    // Equal within a millionth of the larger magnitude, or within 8 Epsilon.
    static bool Approximately(float a, float b)
    {
        return Abs(b - a) < Max(1e-6f * Max(Abs(a), Abs(b)), Epsilon * 8.0f);
    }

    // The engine's 2D gradient noise mapped to about 0..1.
    static float PerlinNoise(float x, float y);
};
} // namespace OrvixEngine
