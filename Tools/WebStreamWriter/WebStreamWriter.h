// Writes web streams, the download form of an asset bundle: a version 2
// header naming one level that holds every file, then the body (a directory
// of the files and their bytes), stored ("OrvixRaw") or compressed as one
// LZMA stream ("OrvixWeb", the format `xz --format=lzma` writes, its size
// field filled in). Used by the data builder and by tests and benchmarks that
// serve bundles. One thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct WebStreamFile
{
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// The stored stream of the files.
std::vector<std::uint8_t> WriteStoredWebStream(const std::vector<WebStreamFile>& files);
// The compressed stream of the files; false with the reason in error when the
// encoder fails.
bool WriteCompressedWebStream(const std::vector<WebStreamFile>& files,
                              std::vector<std::uint8_t>& output, std::string& error);
