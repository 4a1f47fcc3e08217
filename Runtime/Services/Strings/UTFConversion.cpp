#include "Runtime/Services/Strings/UTFConversion.h"

namespace
{
enum ConversionResult
{
    kConversionOK = 0,
    kSourceExhausted = 1, // a sequence is cut off at the end of the input
    kTargetExhausted = 2,
    kSourceIllegal = 3,
};

constexpr std::uint32_t kReplacementCharacter = 0xFFFD;
constexpr std::uint32_t kMaxBMP = 0xFFFF;
constexpr std::uint32_t kMaxCodePoint = 0x10FFFF;
constexpr std::uint32_t kSurrogateHighStart = 0xD800;
constexpr std::uint32_t kSurrogateHighEnd = 0xDBFF;
constexpr std::uint32_t kSurrogateLowStart = 0xDC00;
constexpr std::uint32_t kSurrogateLowEnd = 0xDFFF;

// Trailing bytes implied by each lead byte (values 4 and 5 are never legal;
// they only size the cut-off test).
int TrailingBytes(std::uint8_t lead)
{
    if (lead < 0xC0)
        return 0;
    if (lead < 0xE0)
        return 1;
    if (lead < 0xF0)
        return 2;
    if (lead < 0xF8)
        return 3;
    if (lead < 0xFC)
        return 4;
    return 5;
}

// Subtracted after accumulating 6 bits per byte: removes the lead and
// continuation marker bits of a sequence of 1 to 6 bytes.
constexpr std::uint32_t kOffsetsFromUTF8[6] = {0x00000000u, 0x00003080u, 0x000E2080u,
                                               0x03C82080u, 0xFA082080u, 0x82082080u};

constexpr std::uint8_t kFirstByteMark[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};

// The Unicode table of well-formed byte sequences, for one sequence of
// `length` bytes starting at `s`.
bool IsLegalUTF8(const std::uint8_t* s, int length)
{
    if (length < 1 || length > 4)
        return false;
    for (int i = 2; i < length; ++i)
    {
        if (s[i] < 0x80 || s[i] > 0xBF)
            return false;
    }
    if (length >= 2)
    {
        std::uint8_t second = s[1];
        switch (s[0])
        {
        case 0xE0:
            if (second < 0xA0 || second > 0xBF)
                return false;
            break;
        case 0xED:
            if (second < 0x80 || second > 0x9F)
                return false;
            break;
        case 0xF0:
            if (second < 0x90 || second > 0xBF)
                return false;
            break;
        case 0xF4:
            if (second < 0x80 || second > 0x8F)
                return false;
            break;
        default:
            if (second < 0x80 || second > 0xBF)
                return false;
            break;
        }
    }
    if (s[0] >= 0x80 && s[0] < 0xC2)
        return false;
    return s[0] <= 0xF4;
}

ConversionResult UTF8ToUTF16Step(const std::uint8_t*& source, const std::uint8_t* sourceEnd,
                                 std::uint16_t*& target, const std::uint16_t* targetEnd)
{
    while (source < sourceEnd)
    {
        int extra = TrailingBytes(*source);
        if (extra >= sourceEnd - source)
            return kSourceExhausted;
        if (!IsLegalUTF8(source, extra + 1))
            return kSourceIllegal;

        std::uint32_t ch = 0;
        for (int i = 0; i <= extra; ++i)
        {
            if (i != 0)
                ch <<= 6;
            ch += source[i];
        }
        ch -= kOffsetsFromUTF8[extra];

        if (target >= targetEnd)
            return kTargetExhausted;
        source += extra + 1;

        // Surrogate values and values past U+10FFFF cannot come from
        // well-formed input; both they and supplementary-plane characters
        // become the replacement character.
        bool isSurrogate = ch >= kSurrogateHighStart && ch <= kSurrogateLowEnd;
        if (ch > kMaxBMP || isSurrogate)
            *target++ = static_cast<std::uint16_t>(kReplacementCharacter);
        else
            *target++ = static_cast<std::uint16_t>(ch);
    }
    return kConversionOK;
}

ConversionResult UTF16ToUTF8Step(const std::uint16_t*& source, const std::uint16_t* sourceEnd,
                                 std::uint8_t*& target, const std::uint8_t* targetEnd)
{
    while (source < sourceEnd)
    {
        const std::uint16_t* start = source;
        std::uint32_t ch = *source++;
        if (ch >= kSurrogateHighStart && ch <= kSurrogateHighEnd && source < sourceEnd)
        {
            std::uint32_t low = *source;
            if (low >= kSurrogateLowStart && low <= kSurrogateLowEnd)
            {
                ch = ((ch - kSurrogateHighStart) << 10) + (low - kSurrogateLowStart) + 0x10000;
                ++source;
            }
        }
        // Anything unpaired is written as the code point of its own unit.

        int bytes = ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4;
        if (ch > kMaxCodePoint)
        {
            ch = kReplacementCharacter;
            bytes = 3;
        }
        if (bytes > targetEnd - target)
        {
            source = start;
            return kTargetExhausted;
        }

        target += bytes;
        std::uint8_t* out = target;
        for (int i = bytes; i > 1; --i)
        {
            *--out = static_cast<std::uint8_t>((ch | 0x80) & 0xBF);
            ch >>= 6;
        }
        *--out = static_cast<std::uint8_t>(ch | kFirstByteMark[bytes]);
    }
    return kConversionOK;
}
} // namespace

bool ConvertUTF8ToUTF16(const char* source, std::size_t sourceLength, std::uint16_t* target,
                        std::size_t& unitCount)
{
    const std::uint8_t* in = reinterpret_cast<const std::uint8_t*>(source);
    std::uint16_t* out = target;
    // One unit per byte at most, so the end below is never reached.
    ConversionResult result = UTF8ToUTF16Step(in, in + sourceLength, out, target + sourceLength);
    if (result == kSourceIllegal)
    {
        unitCount = 0;
        return false;
    }
    unitCount = static_cast<std::size_t>(out - target);
    return true;
}

bool ConvertUTF16ToUTF8(const std::uint16_t* source, std::size_t sourceLength, char* target,
                        std::size_t& byteLength)
{
    const std::uint16_t* in = source;
    std::uint8_t* start = reinterpret_cast<std::uint8_t*>(target);
    std::uint8_t* out = start;
    // Lenient mode has no illegal input, and 4 bytes per unit always suffice.
    UTF16ToUTF8Step(in, in + sourceLength, out, start + 4 * sourceLength);
    byteLength = static_cast<std::size_t>(out - start);
    return true;
}
