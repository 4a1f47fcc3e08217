// Writes small 16-bit PCM WAV files for the game's audio tests: a signal
// given per frame, the same value on every channel. Test thread only.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

namespace KelvandorTests
{
// `signal`(frame index) in [-1, 1] for `frames` frames; false when the file
// cannot be written.
inline bool WriteTestWav(const std::string& path, int rate, int channels, int frames,
                         const std::function<float(int)>& signal)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    const auto u32 = [&out](std::uint32_t v)
    {
        const char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8),
                               static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
        out.write(bytes, 4);
    };
    const auto u16 = [&out](std::uint16_t v)
    {
        const char bytes[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
        out.write(bytes, 2);
    };
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(frames * channels * 2);
    out.write("RIFF", 4);
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1); // PCM
    u16(static_cast<std::uint16_t>(channels));
    u32(static_cast<std::uint32_t>(rate));
    u32(static_cast<std::uint32_t>(rate * channels * 2));
    u16(static_cast<std::uint16_t>(channels * 2));
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    for (int frame = 0; frame < frames; ++frame)
    {
        const float value = std::fmax(-1.0f, std::fmin(1.0f, signal(frame)));
        const auto sample = static_cast<std::int16_t>(std::lround(value * 32767.0f));
        for (int c = 0; c < channels; ++c)
            u16(static_cast<std::uint16_t>(sample));
    }
    return static_cast<bool>(out);
}
} // namespace KelvandorTests
