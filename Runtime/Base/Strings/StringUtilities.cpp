/*
 * Converts between text and numbers or hexadecimal, and joins, trims, splits and compares byte
 * strings. The functions keep no state between calls and signal no parse errors, though
 * SimpleStringToFloat can report how many characters it took. Both hexadecimal writers share one
 * buffer-filling routine, and lower-casing and the case-blind comparison share one ASCII-only
 * helper.
 */
#include "Runtime/Base/Strings/StringUtilities.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

std::string IntToString(int value)
{
    char buffer[255];
    std::snprintf(buffer, sizeof(buffer), "%i", value);
    return buffer;
}

long StringToLong(const char* text)
{
    return std::atol(text);
}

// "-12.5x" goes to 12, then 12 + 5 * 0.1, and gives -12.5 with 5 characters used. Text that starts
// with a letter gives 0 with a count of 0, which tells it from a real "0".
float SimpleStringToFloat(const char* text, int* charactersUsed)
{
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }

    // Accumulate in double so that the float rounding happens once.
    double value = 0.0;
    while (*p >= '0' && *p <= '9')
    {
        value = value * 10.0 + (*p - '0');
        ++p;
    }
    if (*p == '.')
    {
        ++p;
        double scale = 0.1;
        while (*p >= '0' && *p <= '9')
        {
            value += (*p - '0') * scale;
            scale *= 0.1;
            ++p;
        }
    }

    if (charactersUsed != nullptr)
        *charactersUsed = static_cast<int>(p - text);
    float result = static_cast<float>(value);
    return negative ? -result : result;
}

namespace
{
// '7' gives 7, while 'B' (66 - 55) and 'b' (98 - 87) both give 11.
int HexDigitValue(char c)
{
    if (c < ':')
        return c - '0';
    if (c <= 'Z')
        return c - 55;
    return c - 87;
}
} // namespace

void HexStringToBytes(const char* text, std::size_t byteCount, std::uint8_t* output)
{
    // Once set this stays set, so later rounds do not index past the terminator. "abc" with a
    // byteCount of 3 gives AB, 00, 00.
    bool ended = false;
    for (std::size_t i = 0; i < byteCount; ++i)
    {
        // The first character is tested before the second is read, since a terminator there may be
        // the last readable byte.
        if (!ended && (text[2 * i] == '\0' || text[2 * i + 1] == '\0'))
            ended = true;
        if (ended)
        {
            output[i] = 0;
            continue;
        }
        int high = HexDigitValue(text[2 * i]);
        int low = HexDigitValue(text[2 * i + 1]);
        output[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
}

void BytesToHexString(const void* bytes, std::size_t count, char* output)
{
    static const char kDigits[] = "0123456789abcdef";
    const std::uint8_t* in = static_cast<const std::uint8_t*>(bytes);
    for (std::size_t i = 0; i < count; ++i)
    {
        output[2 * i] = kDigits[in[i] >> 4];
        output[2 * i + 1] = kDigits[in[i] & 0xF];
    }
}

std::string BytesToHexString(const void* bytes, std::size_t count)
{
    // The string gets its full size first, because the buffer form writes over existing
    // characters.
    std::string result(2 * count, '\0');
    BytesToHexString(bytes, count, result.data());
    return result;
}

// Neither pointer may be null.
std::string ConcatenateStrings(const char* a, const char* b)
{
    std::string result(a);
    result += b;
    return result;
}

std::string ConcatenateStringAndCString(const std::string& a, const char* b)
{
    std::string result(a);
    result += b;
    return result;
}

std::string TrimString(const std::string& text, const std::string& characters)
{
    if (characters.empty())
        return text;
    std::size_t first = text.find_first_not_of(characters);
    if (first == std::string::npos)
        return std::string();
    // A character outside the set exists at this point, so this search succeeds too and last is at
    // least first.
    std::size_t last = text.find_last_not_of(characters);
    return text.substr(first, last - first + 1);
}

// With ',' and a maxParts of 3, "a,,b,c" gives "a", "b" and "c"; with 2 it gives "a" and ",b,c".
void SplitString(const std::string& text, char separator, std::vector<std::string>& output,
                 int maxParts)
{
    if (maxParts == 1)
    {
        if (!text.empty())
            output.push_back(text);
        return;
    }

    std::size_t start = 0;
    for (std::size_t pos = text.find(separator); pos != std::string::npos;
         pos = text.find(separator, start))
    {
        // Equal positions mean an empty piece, which is dropped and does not use up maxParts.
        if (pos > start)
        {
            output.push_back(text.substr(start, pos - start));
            if (maxParts == 2)
            {
                if (pos + 1 < text.size())
                    output.push_back(text.substr(pos + 1));
                return;
            }
            // A positive limit counts down to 2 and then leaves through the branch above; zero or
            // less stays unlimited.
            if (maxParts > 0)
                --maxParts;
        }
        start = pos + 1;
    }
    if (start < text.size())
        output.push_back(text.substr(start));
}

bool BeginsWith(const char* text, const char* prefix)
{
    // strncmp stops at the terminator of text, so text may be shorter than prefix.
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

int StrCmp(const char* a, const char* b)
{
    const unsigned char* pa = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* pb = reinterpret_cast<const unsigned char*>(b);
    // Testing a alone is enough: if b ends first, its zero byte differs from *pa and stops the
    // loop.
    while (*pa != 0 && *pa == *pb)
    {
        ++pa;
        ++pb;
    }
    return static_cast<int>(*pa) - static_cast<int>(*pb);
}

namespace
{
int ToLowerAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}
} // namespace

void AsciiToLowerInPlace(std::string& text)
{
    for (char& c : text)
        c = static_cast<char>(ToLowerAscii(static_cast<unsigned char>(c)));
}

// Folding to lower case puts '_' before the letters: "_" against "A" gives 95 - 97 = -2, while
// StrCmp gives 95 - 65 = 30.
int CompareStringsIgnoreCase(const char* a, const char* b)
{
    const unsigned char* pa = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* pb = reinterpret_cast<const unsigned char*>(b);
    while (*pa != 0 && ToLowerAscii(*pa) == ToLowerAscii(*pb))
    {
        ++pa;
        ++pb;
    }
    return ToLowerAscii(*pa) - ToLowerAscii(*pb);
}
