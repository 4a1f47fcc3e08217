// Texts on bit streams in a compressed form that only our peers read: a
// canonical Huffman code over bytes, built once from the fixed byte
// frequencies below. The form: a 32-bit count of code bits, then the code
// bits. Texts are at most 4096 bytes. Any thread may call.
#pragma once

#include <cstdint>
#include <string>

namespace RakNet
{
class BitStream;

// Relative frequencies of the bytes 0 to 255 (English text, procedure names);
// every byte has a code.
inline constexpr std::uint16_t kStringCompressorByteFrequencies[256] = {
    1,   1,   1,   1,   1,   1,   1,   1,   1,   10,  20,  1,  1,   1,    1,   1,   1,   1,  1,
    1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,  1,   1000, 20,  20,  20,  20, 20,
    20,  20,  20,  20,  20,  20,  20,  20,  20,  20,  50,  50, 50,  50,   50,  50,  50,  50, 50,
    50,  20,  20,  20,  20,  20,  20,  20,  110, 28,  45,  62, 160, 37,   35,  85,  100, 12, 20,
    60,  40,  97,  105, 33,  11,  85,  92,  122, 45,  22,  37, 12,  35,   11,  20,  20,  20, 20,
    60,  20,  400, 75,  140, 210, 600, 110, 100, 300, 360, 8,  40,  200,  120, 350, 380, 95, 5,
    300, 330, 450, 140, 50,  110, 8,   100, 4,   20,  20,  20, 20,  1,    1,   1,   1,   1,  1,
    1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,  1,   1,    1,   1,   1,   1,  1,
    1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,  1,   1,    1,   1,   1,   1,  1,
    1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,  1,   1,    1,   1,   1,   1,  1,
    1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,  1,   1,    1,   1,   1,   1,  1,
    1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,  1,   1,    1,   1,   1,   1,  1,
    1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,  1,   1,    1,   1,   1,   1,  1,
    1,   1,   1,   1,   1,   1,   1,   1,   1,
};

class StringCompressor
{
public:
    static constexpr std::uint32_t kMaximumTextBytes = 4096;

    // Appends the text's form to `out`. A text longer than 4096 bytes is
    // refused with a report and nothing is written.
    static bool Encode(const char* text, std::uint32_t length, BitStream& out);
    static bool Encode(const std::string& text, BitStream& out)
    {
        return Encode(text.data(), std::uint32_t(text.size()), out);
    }
    // Reads one text. False, `text` unchanged, when the bit count passes the
    // stream, the bits end inside a code or the text would pass 4096 bytes.
    static bool Decode(BitStream& in, std::string& text);
};
} // namespace RakNet
