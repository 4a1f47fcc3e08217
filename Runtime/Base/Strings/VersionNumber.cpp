/*
 * Walks a version text once from left to right and packs its parts into 32 bits, with the major
 * number in the highest bits. Parts that are missing at the end keep their defaults, which are
 * zero for numbers and the final stage for the letter.
 */
#include "Runtime/Base/Strings/VersionNumber.h"

namespace
{
std::uint32_t Digit(char c)
{
    return static_cast<std::uint32_t>(c - '0');
}

std::uint32_t StageFromLetter(char c)
{
    switch (c)
    {
    case 'd':
    case 'D':
        return kVersionStageDevelopment;
    case 'a':
    case 'A':
        return kVersionStageAlpha;
    case 'b':
    case 'B':
        return kVersionStageBeta;
    case 'f':
    case 'F':
    case 'r':
    case 'R':
        return kVersionStageFinal;
    case 'p':
    case 'P':
        return kVersionStagePatch;
    default:
        return kVersionStageNone;
    }
}
} // namespace

std::uint32_t VersionStringToNumber(const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return 0;

    const char* p = text;
    std::uint32_t majorTens = 0;
    std::uint32_t majorUnits = Digit(*p++);
    // '9' is deliberately not taken as a second major digit.
    if (*p >= '0' && *p <= '8')
    {
        // The digit read first turns out to be the tens: "12.1" gives tens 1 and units 2.
        majorTens = majorUnits;
        majorUnits = Digit(*p++);
    }

    std::uint32_t minor = 0;
    std::uint32_t patch = 0;
    std::uint32_t stage = kVersionStageFinal;
    std::uint32_t revision = 0;
    bool ended = false;

    std::uint32_t* dotted[2] = {&minor, &patch};
    for (std::uint32_t* field : dotted)
    {
        // Stops at the first missing field, so "5.2f1" sets minor to 2, leaves patch at 0 and goes
        // on to the stage letter.
        if (p[0] == '.' && p[1] != '\0')
        {
            *field = Digit(p[1]);
            p += 2;
        }
        else
            break;
    }
    if (p[0] == '\0' || (p[0] == '.' && p[1] == '\0'))
        ended = true;

    if (!ended)
    {
        stage = StageFromLetter(*p++);
        for (int i = 0; i < 3 && *p != '\0'; ++i)
            revision = revision * 10 + Digit(*p++);
    }

    // The revision is stored as decimal digits, right-aligned: 12 becomes 0x012 and so ranks above
    // 3, stored as 0x003.
    return (majorTens & 0xF) << 28 | (majorUnits & 0xF) << 24 | (minor & 0xF) << 20 |
           (patch & 0xF) << 16 | (stage & 0xF) << 12 | ((revision / 100) % 10) << 8 |
           ((revision / 10) % 10) << 4 | (revision % 10);
}
