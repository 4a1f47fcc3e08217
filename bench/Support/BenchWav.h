// The samples of a 16-bit PCM WAV file as floats, read without the audio
// kit: the plain loops the kit's benchmarks stand beside start from them.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::vector<float> ReadBenchWav16Samples(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<float> samples;
    const std::size_t data = bytes.find("data");
    if (data == std::string::npos)
        return samples;
    for (std::size_t i = data + 8; i + 1 < bytes.size(); i += 2)
        samples.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                    static_cast<unsigned char>(bytes[i + 1]) << 8) /
                          32768.0f);
    return samples;
}
