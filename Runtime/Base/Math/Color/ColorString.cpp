/*
 * Turns colour text into four bytes by one of two routes, chosen by the first character: a leading
 * '#' leads to the hex parser, anything else to a linear search of the name table. The routes do
 * not fall back on each other, so malformed hex is never tried as a name.
 */
#include "Runtime/Base/Math/Color/ColorString.h"

#include <cstddef>

namespace
{
struct NamedColor
{
    const char* name;
    std::uint8_t r, g, b;
};

// First match wins, so the order is part of the contract.
const NamedColor kNamedColors[] = {
    {"red", 255, 0, 0},       {"cyan", 0, 255, 255},        {"blue", 0, 0, 255},
    {"darkblue", 0, 0, 160},  {"lightblue", 173, 216, 230}, {"purple", 128, 0, 128},
    {"yellow", 255, 255, 0},  {"lime", 0, 255, 0},          {"fuchsia", 255, 0, 255},
    {"white", 255, 255, 255}, {"silver", 192, 192, 192},    {"grey", 128, 128, 128},
    {"black", 0, 0, 0},       {"orange", 255, 165, 0},      {"brown", 165, 42, 42},
    {"maroon", 128, 0, 0},    {"green", 0, 128, 0},         {"olive", 128, 128, 0},
    {"navy", 0, 0, 128},      {"teal", 0, 128, 128},        {"aqua", 0, 255, 255},
    {"magenta", 255, 0, 255},
};

// Returns -1 for a non-digit, which ParseHexColor uses to validate all digits before it combines
// them.
int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

char ToLowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Folds the case of text only, so names in the table must be written in lower case or they can
// never match.
bool EqualsIgnoringAsciiCase(std::string_view text, std::string_view name)
{
    if (text.size() != name.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (ToLowerAscii(text[i]) != name[i])
            return false;
    }
    return true;
}

// Expects text to start with '#', which the caller has checked. "#F80" expands to the digits
// FF8800 and gives 255, 136, 0 with alpha 255. Lengths other than 4, 5, 7 and 9 are refused, and
// out is written only on success, which preserves the caller's white default.
bool ParseHexColor(std::string_view text, ColorRGBA32& out)
{
    if (text.size() > 9)
        return false;
    for (std::size_t i = 1; i < text.size(); ++i)
    {
        if (HexDigitValue(text[i]) < 0)
            return false;
    }

    // "#RGB" and "#RGBA" double each digit into "#RRGGBB" and "#RRGGBBAA".
    char digits[8];
    std::size_t digitCount = 0;
    switch (text.size())
    {
    case 4:
    case 5:
        for (std::size_t i = 1; i < text.size(); ++i)
        {
            digits[digitCount++] = text[i];
            digits[digitCount++] = text[i];
        }
        break;
    case 7:
    case 9:
        for (std::size_t i = 1; i < text.size(); ++i)
            digits[digitCount++] = text[i];
        break;
    default:
        return false;
    }

    // Alpha keeps this 255 when the text supplies only three pairs.
    std::uint8_t bytes[4] = {255, 255, 255, 255};
    for (std::size_t pair = 0; pair < digitCount / 2; ++pair)
    {
        bytes[pair] = std::uint8_t(HexDigitValue(digits[pair * 2]) * 16 +
                                   HexDigitValue(digits[pair * 2 + 1]));
    }
    out = ColorRGBA32(bytes[0], bytes[1], bytes[2], bytes[3]);
    return true;
}
} // namespace

bool ParseColorString(std::string_view text, ColorRGBA32& out)
{
    out = ColorRGBA32(255, 255, 255, 255);
    if (!text.empty() && text[0] == '#')
        return ParseHexColor(text, out);

    for (const NamedColor& named : kNamedColors)
    {
        if (EqualsIgnoringAsciiCase(text, named.name))
        {
            out = ColorRGBA32(named.r, named.g, named.b, 255);
            return true;
        }
    }
    return false;
}
