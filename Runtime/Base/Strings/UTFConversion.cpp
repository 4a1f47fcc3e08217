#include "Runtime/Base/Strings/UTFConversion.h"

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

// The Unicode table of well-formed byte sequences: the range allowed for the
// second byte after each lead byte (later bytes are always 0x80-0xBF).
void SecondByteRange(std::uint8_t lead, std::uint8_t& low, std::uint8_t& high)
{
    low = 0x80;
    high = 0xBF;
    if (lead == 0xE0)
        low = 0xA0;
    else if (lead == 0xED)
        high = 0x9F; // no encoded surrogates
    else if (lead == 0xF0)
        low = 0x90;
    else if (lead == 0xF4)
        high = 0x8F; // nothing past U+10FFFF
}

// Length of the longest well-formed prefix of the sequence at s, reading at
// most `available` bytes; equals extra + 1 for a whole legal sequence.
int WellFormedPrefix(const std::uint8_t* s, int extra, std::ptrdiff_t available)
{
    const std::uint8_t lead = s[0];
    if (lead < 0x80)
        return 1;
    if (lead < 0xC2 || lead > 0xF4)
        return 0;
    std::uint8_t low;
    std::uint8_t high;
    SecondByteRange(lead, low, high);
    int length = 1;
    while (length <= extra && length < available)
    {
        if (s[length] < low || s[length] > high)
            break;
        low = 0x80;
        high = 0xBF;
        ++length;
    }
    return length;
}

ConversionResult UTF8ToUTF16Step(const std::uint8_t*& source, const std::uint8_t* sourceEnd,
                                 std::uint16_t*& target, const std::uint16_t* targetEnd)
{
    while (source < sourceEnd)
    {
        const char* in = reinterpret_cast<const char*>(source);
        std::uint32_t ch = 0;
        UTF8SequenceStatus status =
            DecodeUTF8Sequence(in, reinterpret_cast<const char*>(sourceEnd), ch);
        if (status == UTF8SequenceStatus::kCutOff)
            return kSourceExhausted;
        if (status == UTF8SequenceStatus::kIllegal)
            return kSourceIllegal;
        if (target >= targetEnd)
            return kTargetExhausted;
        source = reinterpret_cast<const std::uint8_t*>(in);

        // Supplementary-plane characters become the replacement character.
        *target++ = static_cast<std::uint16_t>(ch > kMaxBMP ? kReplacementCharacter : ch);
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

UTF8SequenceStatus DecodeUTF8Sequence(const char*& source, const char* sourceEnd,
                                      std::uint32_t& codePoint)
{
    const std::uint8_t* s = reinterpret_cast<const std::uint8_t*>(source);
    const std::ptrdiff_t available = sourceEnd - source;
    const int extra = TrailingBytes(s[0]);
    const int prefix = WellFormedPrefix(s, extra, available);
    if (extra >= available)
    {
        source += prefix > 0 ? prefix : 1;
        return UTF8SequenceStatus::kCutOff;
    }
    if (prefix != extra + 1)
    {
        source += prefix > 0 ? prefix : 1;
        return UTF8SequenceStatus::kIllegal;
    }
    std::uint32_t ch = 0;
    for (int i = 0; i <= extra; ++i)
        ch = (ch << 6) + s[i];
    codePoint = ch - kOffsetsFromUTF8[extra];
    source += extra + 1;
    return UTF8SequenceStatus::kValid;
}
