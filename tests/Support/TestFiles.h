// Files the tests read from beside their sources. Every test program is built
// with ORVIX_TEST_SOURCE_DIR, the folder of its CMakeLists.txt, so a program
// finds its fixtures from whatever folder it is started in.
#pragma once

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#ifndef ORVIX_TEST_SOURCE_DIR
#error "ORVIX_TEST_SOURCE_DIR is given to test programs by orvix_test (cmake/Orvix.cmake)"
#endif

// A path relative to the test program's source folder made absolute;
// absolute paths are kept.
inline std::string TestSourcePath(const std::string& relative)
{
    if (!relative.empty() && relative[0] == '/')
        return relative;
    // Appended in place: GCC 12 takes the temporaries of a + chain here for
    // an out-of-bounds copy.
    std::string path = ORVIX_TEST_SOURCE_DIR;
    path += '/';
    path += relative;
    return path;
}

// Whether the file (relative to the source folder) can be read.
inline bool TestFileExists(const std::string& relative)
{
    return std::ifstream(TestSourcePath(relative)).good();
}

// The whole file (relative to the source folder). A missing file ends the
// running test: GoogleTest reports the exception with the path and goes on
// with the next test, where an empty result would have sent the test into
// bytes it does not have.
inline std::string ReadTestFile(const std::string& relative)
{
    const std::string path = TestSourcePath(relative);
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("fixture not found: " + path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}
