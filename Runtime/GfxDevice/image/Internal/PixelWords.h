// Integer pixels as one little-endian word of 1 to 4 bytes.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// The 2- and 4-byte paths copy native words, so on a big-endian target their masks would select
// the wrong bytes.
static_assert(std::endian::native == std::endian::little,
              "integer pixel layouts are defined as little-endian words");

// Bits above the pixel are zero. Three-byte pixels are assembled bytewise, so no fourth byte is
// read past the end of a row: 0x11, 0x22, 0x33 gives 0x332211.
template <std::uint32_t Bytes> inline std::uint32_t LoadPixelWord(const std::uint8_t* pixel)
{
    if constexpr (Bytes == 1)
        return pixel[0];
    else if constexpr (Bytes == 2)
    {
        std::uint16_t word;
        std::memcpy(&word, pixel, 2);
        return word;
    }
    else if constexpr (Bytes == 3)
        return std::uint32_t(pixel[0]) | std::uint32_t(pixel[1]) << 8 |
               std::uint32_t(pixel[2]) << 16;
    else
    {
        std::uint32_t word;
        std::memcpy(&word, pixel, 4);
        return word;
    }
}

// Writes exactly Bytes bytes and drops the higher bits of the word, leaving the next pixel
// untouched.
template <std::uint32_t Bytes> inline void StorePixelWord(std::uint8_t* pixel, std::uint32_t word)
{
    if constexpr (Bytes == 1)
        pixel[0] = std::uint8_t(word);
    else if constexpr (Bytes == 2)
    {
        const std::uint16_t half = std::uint16_t(word);
        std::memcpy(pixel, &half, 2);
    }
    else if constexpr (Bytes == 3)
    {
        pixel[0] = std::uint8_t(word);
        pixel[1] = std::uint8_t(word >> 8);
        pixel[2] = std::uint8_t(word >> 16);
    }
    else
        std::memcpy(pixel, &word, 4);
}
