// The web stream container: a header, then a body (stored, or LZMA
// compressed behind a 13-byte LZMA header) that holds a directory and the
// data of named files. Parsers for the header, the LZMA header and the
// directory, and the CRC a caller may expect of a stream's files. Every
// parser reads downloaded bytes and answers a result for any input.
//
// All integers are unsigned 32-bit big-endian, texts are NUL-terminated.
// Any thread (pure functions over the bytes given).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class LzmaDecoder;

enum WebStreamParseResult : int
{
    kWebStreamHeaderParsed = 0,
    kWebStreamNeedsMoreData = 1,
    kWebStreamNotAWebStream = 2,
};

struct WebStreamHeader
{
    std::uint32_t formatVersion = 0;
    // Kept as read; not interpreted.
    std::string headerText1;
    std::string headerText2;
    std::uint32_t headerValue = 0;
    // The body starts at this offset.
    std::uint32_t headerSize = 0;
    // The size of the whole file; 0 before format version 2.
    std::uint32_t completeFileSize = 0;
    std::uint32_t requiredLevelCount = 0;
    // Per level: a value kept as read, and the body bytes (after
    // decompression) that complete the level's files.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> levels;
    // "OrvixWeb": the body is LZMA-compressed; "OrvixRaw": stored.
    bool compressed = false;
    bool parsed = false;

    // Reads the header from the bytes [begin, end) received so far.
    // kWebStreamNeedsMoreData while the bytes end inside it; a text that can
    // no longer be either signature is kWebStreamNotAWebStream as soon as it
    // differs, without waiting for its NUL, so a download without NUL bytes
    // (a text file) costs a few bytes per call, not a rescan of everything.
    int Parse(const std::uint8_t* begin, const std::uint8_t* end);
};

constexpr std::size_t kLzmaStreamHeaderSize = 13;

// Reads the LZMA header at the start of a compressed body and allocates the
// decoder for its properties (through LzmaAlloc and LzmaFree). False with
// the error text set: too few bytes, or properties the decoder refuses.
bool ReadLzmaStreamHeader(const std::uint8_t* body, std::size_t size, LzmaDecoder& decoder,
                          std::uint32_t& uncompressedSize, std::string& error);

struct WebStreamDirectoryEntry
{
    // Normalised: repeated '/' collapsed, "." dropped, ".." resolved, never
    // leading out of the stream.
    std::string name;
    std::uint32_t offset = 0;
    // offset + size, from the start of the body (64-bit: the sum of two
    // 32-bit fields).
    std::uint64_t end = 0;
};

struct WebStreamDirectory
{
    // Reads the directory at the start of the body bytes [begin, end) into
    // entries (emptied first). False, with error set to "Invalid Orvix Web
    // File (Can't read Directory)." and no entries, until the whole
    // directory is present.
    static bool Parse(const std::uint8_t* begin, const std::uint8_t* end,
                      std::vector<WebStreamDirectoryEntry>& entries, std::string& error);
};

// The CRC-32 (zlib's) over the bytes of every entry of the body, in body
// order (by offset); directory bytes and gaps between entries are not part
// of it. False when an entry reaches past the body.
bool ComputeWebStreamCRC(const std::uint8_t* body, std::size_t bodySize,
                         const std::vector<WebStreamDirectoryEntry>& entries, std::uint32_t& crc);
