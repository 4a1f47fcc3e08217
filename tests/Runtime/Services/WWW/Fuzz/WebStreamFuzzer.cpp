// libFuzzer target over the web stream parsers that read downloaded bytes:
// the header over every prefix the detection may see (it must decide
// consistently as bytes arrive), then the LZMA header and the directory of
// the body behind it. Built only with ORVIX_FUZZ (clang).
#include "Platform/LZMA/LzmaDecoder.h"
#include "Runtime/Services/WWW/WebStreamFormat.h"
#include "tests/Support/EngineStartup.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
bool StartWebStreamFuzzing()
{
    StartEngineBaseForTests();
    return true;
}

// The dictionary size the LZMA properties ask for (little-endian, bytes 1-4).
std::uint32_t RequestedLzmaDictionary(const std::uint8_t* body)
{
    return std::uint32_t(body[1]) | (std::uint32_t(body[2]) << 8) |
           (std::uint32_t(body[3]) << 16) | (std::uint32_t(body[4]) << 24);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool s_Started = StartWebStreamFuzzing();
    (void)s_Started;
    // Once a prefix is decided, every longer prefix decides the same way.
    int decided = kWebStreamNeedsMoreData;
    for (std::size_t length = 0; length <= size; ++length)
    {
        WebStreamHeader header;
        const int result = header.Parse(data, data + length);
        if (decided != kWebStreamNeedsMoreData && result != decided)
            std::abort();
        if (result != kWebStreamNeedsMoreData)
            decided = result;
    }
    WebStreamHeader header;
    const std::uint8_t* body = data;
    if (header.Parse(data, data + size) == kWebStreamHeaderParsed && header.headerSize <= size)
        body = data + header.headerSize;
    const std::size_t bodySize = static_cast<std::size_t>(data + size - body);

    // A dictionary of up to 4 GiB is a real allocation request, which the
    // fuzzer's memory limit would count as a fault: those are left out.
    LzmaDecoder decoder;
    std::uint32_t uncompressedSize = 0;
    std::string error;
    if (bodySize < kLzmaStreamHeaderSize || RequestedLzmaDictionary(body) <= (64u << 20))
        ReadLzmaStreamHeader(body, bodySize, decoder, uncompressedSize, error);

    std::vector<WebStreamDirectoryEntry> entries;
    if (WebStreamDirectory::Parse(body, body + bodySize, entries, error))
    {
        std::uint32_t crc = 0;
        ComputeWebStreamCRC(body, bodySize, entries, crc);
    }
    return 0;
}
