// OrvixEngine.Color (four float channels r, g, b, a, nominally 0 to 1) and
// OrvixEngine.Color32 (four byte channels; as one little-endian word r is
// the low byte): the colour values of the scripting API, in the engine's
// layouts. Pure script code. Any attached thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Vector4.h"

#include <cstdint>

namespace OrvixEngine
{
struct Color
{
    float r;
    float g;
    float b;
    float a;

    void Ctor(float inR, float inG, float inB, float inA)
    {
        r = inR;
        g = inG;
        b = inB;
        a = inA;
    }
    // Opaque.
    void Ctor(float inR, float inG, float inB) { Ctor(inR, inG, inB, 1.0f); }

    static Color get_red() { return {1.0f, 0.0f, 0.0f, 1.0f}; }
    static Color get_green() { return {0.0f, 1.0f, 0.0f, 1.0f}; }
    static Color get_blue() { return {0.0f, 0.0f, 1.0f, 1.0f}; }
    static Color get_white() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
    static Color get_black() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
    // 235/255 green and 4/255 blue.
    static Color get_yellow() { return {1.0f, 0.921568632f, 0.0156862754f, 1.0f}; }
    static Color get_cyan() { return {0.0f, 1.0f, 1.0f, 1.0f}; }
    static Color get_magenta() { return {1.0f, 0.0f, 1.0f, 1.0f}; }
    static Color get_gray() { return {0.5f, 0.5f, 0.5f, 1.0f}; }
    static Color get_grey() { return {0.5f, 0.5f, 0.5f, 1.0f}; }
    static Color get_clear() { return {0.0f, 0.0f, 0.0f, 0.0f}; }

    // Channel-wise, alpha included, no clamping.
    static Color Add(Color x, Color y) { return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a}; }
    static Color Subtract(Color x, Color y) { return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a}; }
    static Color Multiply(Color x, Color y) { return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a}; }
    static Color Multiply(Color x, float d) { return {x.r * d, x.g * d, x.b * d, x.a * d}; }
    static Color Multiply(float d, Color x) { return {x.r * d, x.g * d, x.b * d, x.a * d}; }

    // t clamped to [0, 1].
    static Color Lerp(Color from, Color to, float t)
    {
        t = Mathf::Clamp01(t);
        return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t,
                from.b + (to.b - from.b) * t, from.a + (to.a - from.a) * t};
    }

    static Vector4 ToVector4(Color c) { return {c.r, c.g, c.b, c.a}; }

    // Approximate, as the Vector4 of the channels.
    static bool Equality(Color lhs, Color rhs)
    {
        return Vector4::Equality(ToVector4(lhs), ToVector4(rhs));
    }
    static bool NotEquals(Color lhs, Color rhs) { return !Equality(lhs, rhs); }

    // Exact per channel (NaN equals NaN), only against a boxed Color.
    bool Equals_Impl(System::Object* other);
    // The hash of the channels as a Vector4.
    std::int32_t GetHashCode_Impl();
    System::String* ToString_Impl();
};

inline Color operator+(Color x, Color y)
{
    return Color::Add(x, y);
}
inline Color operator-(Color x, Color y)
{
    return Color::Subtract(x, y);
}
inline Color operator*(Color x, Color y)
{
    return Color::Multiply(x, y);
}
inline Color operator*(Color x, float d)
{
    return Color::Multiply(x, d);
}
inline Color operator*(float d, Color x)
{
    return Color::Multiply(d, x);
}
inline bool operator==(Color lhs, Color rhs)
{
    return Color::Equality(lhs, rhs);
}
inline bool operator!=(Color lhs, Color rhs)
{
    return Color::NotEquals(lhs, rhs);
}

struct Color32
{
    std::uint8_t r;
    std::uint8_t g;
    std::uint8_t b;
    std::uint8_t a;

    void Ctor(std::uint8_t inR, std::uint8_t inG, std::uint8_t inB, std::uint8_t inA)
    {
        r = inR;
        g = inG;
        b = inB;
        a = inA;
    }

    // Each channel clamped to [0, 1], times 255, truncated; NaN gives 0.
    static Color32 FromColor(Color c)
    {
        return {ChannelToByte(c.r), ChannelToByte(c.g), ChannelToByte(c.b), ChannelToByte(c.a)};
    }
    static Color ToColor(Color32 c)
    {
        return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
    }

    System::String* ToString_Impl();

private:
    static std::uint8_t ChannelToByte(float channel)
    {
        if (channel > 1.0f)
            return 255;
        if (channel >= 0.0f)
            return static_cast<std::uint8_t>(channel * 255.0f);
        return 0;
    }
};
} // namespace OrvixEngine
