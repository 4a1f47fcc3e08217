// Reads the hand-written byte fixtures of the serialization tests.
#pragma once

#include "tests/Support/TestFiles.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

// Parses a byte fixture: hex digits in pairs (spaces anywhere between pairs),
// "text" for its ASCII bytes, '#' comments to the end of the line.
inline std::vector<std::uint8_t> ParseHexFixture(const std::string& source)
{
    std::vector<std::uint8_t> bytes;
    int pending = -1;
    for (std::size_t i = 0; i < source.size(); ++i)
    {
        const char c = source[i];
        if (c == '#')
        {
            while (i < source.size() && source[i] != '\n')
                ++i;
        }
        else if (c == '"')
        {
            for (++i; i < source.size() && source[i] != '"'; ++i)
                bytes.push_back(static_cast<std::uint8_t>(source[i]));
        }
        else if (std::isxdigit(static_cast<unsigned char>(c)))
        {
            const int digit = std::isdigit(static_cast<unsigned char>(c))
                                  ? c - '0'
                                  : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
            if (pending < 0)
            {
                pending = digit;
            }
            else
            {
                bytes.push_back(static_cast<std::uint8_t>(pending * 16 + digit));
                pending = -1;
            }
        }
    }
    EXPECT_EQ(-1, pending) << "the fixture ends in half a byte";
    return bytes;
}

// The bytes of the fixture file (a path relative to the test's source
// folder). A missing file ends the running test with a failure naming it.
inline std::vector<std::uint8_t> ReadHexFixture(const std::string& path)
{
    return ParseHexFixture(ReadTestFile(path));
}
