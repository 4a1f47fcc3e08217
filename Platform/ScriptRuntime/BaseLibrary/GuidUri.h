// System.Guid (a 16-byte identifier, written "D"-style:
// xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx) and System.Uri (the address text
// as given; nothing parses or checks it). What script code needs of them is
// their text form. Any attached thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include <cstdint>

namespace System
{
struct Guid
{
    std::int32_t _a;
    std::int16_t _b;
    std::int16_t _c;
    std::uint8_t _d;
    std::uint8_t _e;
    std::uint8_t _f;
    std::uint8_t _g;
    std::uint8_t _h;
    std::uint8_t _i;
    std::uint8_t _j;
    std::uint8_t _k;

    static Guid Make(std::int32_t a, std::int16_t b, std::int16_t c, std::uint8_t d, std::uint8_t e, std::uint8_t f,
                     std::uint8_t g, std::uint8_t h, std::uint8_t i, std::uint8_t j, std::uint8_t k)
    {
        return Guid{a, b, c, d, e, f, g, h, i, j, k};
    }
    // Lower-case hexadecimal digits in groups of 8-4-4-4-12.
    String* ToString_Impl();
};

struct Uri : Object
{
    String* m_OriginalString;

    void Ctor(String* uriString);
    String* get_OriginalString() { return m_OriginalString; }
    String* ToString_Impl() { return m_OriginalString; }
};
} // namespace System
