// Hand-written web streams shared by the web-stream reader's tests and the
// download tests that serve them over HTTP.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A stored stream: a version 2 header of 51 bytes with two required levels
// (ending after the first file and after the second), then a body of 59
// bytes: the directory (43 bytes), "0123456789" and "abcdef".
inline constexpr const char kStoredStream[] = R"(
    "OrvixRaw" 00  00000002  00 00  00000000   # version 2, two empty texts
    00000033                                   # header: 51 bytes
    00000002 00000002                          # 2 levels, both required
    00000000 00000035  00000000 0000003b       # level ends: 53, 59
    0000006e                                   # the whole file: 110 bytes
    00000002                                   # two files
    "CAB-0f2c" 00       0000002b 0000000a      # at 43, 10 bytes
    "CAB-0f2c.resS" 00  00000035 00000006      # at 53, 6 bytes
    "0123456789" "abcdef"
)";
// The same header with "OrvixWeb", then the body through `xz --format=lzma`
// (an 8 MiB dictionary), the unknown size patched to 59.
inline constexpr const char kXzStream[] = R"(
    "OrvixWeb" 00  00000002  00 00  00000000  00000033
    00000002 00000002  00000000 00000035  00000000 0000003b  00000079
    5d 00008000 3b00000000000000
    000067fee8e3d25f585603ea782133d7d1a3586dbcf4ea611bc86ea7081441766c6b7113cf
    eee035eb65f88d7b020e20ea27c3ffff72a00000
)";
// zlib's CRC-32 of "0123456789abcdef", the two files' bytes.
inline constexpr std::uint32_t kStreamFilesCrc = 0x68c4f033;

inline void PutStreamWord(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

inline void PutStreamText(std::vector<std::uint8_t>& bytes, const std::string& text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
}

inline std::uint8_t StreamPatternByte(std::size_t i)
{
    return static_cast<std::uint8_t>(i * 7 % 251);
}

// A stored stream too large for one chunk, written field by field: version
// 2, levels ending after "a.bin" and after "b.bin" (the first required), a
// directory of the two files, then their bytes in StreamPatternByte order.
inline std::vector<std::uint8_t> BigStoredStream(std::uint32_t firstSize, std::uint32_t secondSize,
                                          std::uint32_t requiredLevels = 1)
{
    const std::uint32_t headerSize = 51;
    const std::uint32_t directorySize = 4 + 2 * (6 + 8);
    const std::uint32_t bodySize = directorySize + firstSize + secondSize;
    std::vector<std::uint8_t> bytes;
    PutStreamText(bytes, "OrvixRaw");
    PutStreamWord(bytes, 2);
    PutStreamText(bytes, "");
    PutStreamText(bytes, "");
    PutStreamWord(bytes, 0);
    PutStreamWord(bytes, headerSize);
    PutStreamWord(bytes, requiredLevels);
    PutStreamWord(bytes, 2);
    PutStreamWord(bytes, 0);
    PutStreamWord(bytes, directorySize + firstSize);
    PutStreamWord(bytes, 0);
    PutStreamWord(bytes, bodySize);
    PutStreamWord(bytes, headerSize + bodySize);
    PutStreamWord(bytes, 2);
    PutStreamText(bytes, "a.bin");
    PutStreamWord(bytes, directorySize);
    PutStreamWord(bytes, firstSize);
    PutStreamText(bytes, "b.bin");
    PutStreamWord(bytes, directorySize + firstSize);
    PutStreamWord(bytes, secondSize);
    for (std::size_t i = 0; i < std::size_t(firstSize) + secondSize; ++i)
        bytes.push_back(StreamPatternByte(i));
    return bytes;
}

