/*
 * Lays files out as one stream held in memory, either as they are or packed with liblzma. Both
 * public writers first build the same body, a directory followed by the file bytes, and then put a
 * header in front of it. The header needs the body's final size, packed or not, so it is made
 * last. All numbers of the layout are 32-bit and big-endian; the LZMA size field inside the packed
 * body is the exception, being 64-bit and little-endian. Nothing is kept between calls.
 */
#include "Tools/WebStreamWriter/WebStreamWriter.h"

#include <lzma.h>

#include <memory>

namespace
{
void PutStreamWordBigEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    // The highest byte goes first whatever the host's byte order: 0x01020304 is stored as 01 02 03
    // 04.
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The zero is the text's only end mark, as no length is stored, so a text must not hold a zero
// byte itself.
void PutStreamTextWithZero(std::vector<std::uint8_t>& bytes, const std::string& text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
}

// The directory (file count; per file its name, offset and size from the
// body's start) followed by the files' bytes.
std::vector<std::uint8_t> StreamBody(const std::vector<WebStreamFile>& files)
{
    // Four bytes for the file count, then per file its name, the name's zero and two 4-byte words.
    // This sum must match what the loop below writes, since the offsets are built on it. One file
    // "a" of 3 bytes gives 4 + 1 + 1 + 8 = 14.
    std::uint32_t directorySize = 4;
    for (const WebStreamFile& file : files)
        directorySize += static_cast<std::uint32_t>(file.name.size()) + 1 + 8;
    std::vector<std::uint8_t> body;
    PutStreamWordBigEndian(body, static_cast<std::uint32_t>(files.size()));
    // Offsets count from the body's start, so the first file begins right after the directory, at
    // 14 in that example.
    std::uint32_t offset = directorySize;
    for (const WebStreamFile& file : files)
    {
        PutStreamTextWithZero(body, file.name);
        PutStreamWordBigEndian(body, offset);
        PutStreamWordBigEndian(body, static_cast<std::uint32_t>(file.bytes.size()));
        offset += static_cast<std::uint32_t>(file.bytes.size());
    }
    // Same order as the directory, or the offsets would point at other files' bytes.
    for (const WebStreamFile& file : files)
        body.insert(body.end(), file.bytes.begin(), file.bytes.end());
    return body;
}

// The header of a stream whose one level ends with the uncompressed body.
std::vector<std::uint8_t> StreamHeader(const char* signature, std::uint32_t uncompressedBodySize,
                                       std::uint32_t storedBodySize)
{
    // Signature, version, two empty texts, a zero word, the header size, the
    // level count and required levels, one level's two ends, the file size.
    const std::uint32_t headerSize = 9 + 4 + 1 + 1 + 4 + 4 + 4 + 4 + 8 + 4;
    // The words below must add up to headerSize, 43 bytes, which counts 9 for the signature: 8
    // characters and its zero. A signature of another length needs that sum changed.
    std::vector<std::uint8_t> header;
    PutStreamTextWithZero(header, signature);
    PutStreamWordBigEndian(header, 2);
    PutStreamTextWithZero(header, "");
    PutStreamTextWithZero(header, "");
    PutStreamWordBigEndian(header, 0);
    PutStreamWordBigEndian(header, headerSize);
    PutStreamWordBigEndian(header, 1);
    PutStreamWordBigEndian(header, 1);
    PutStreamWordBigEndian(header, 0);
    PutStreamWordBigEndian(header, uncompressedBodySize);
    PutStreamWordBigEndian(header, headerSize + storedBodySize);
    return header;
}

// Frees only what liblzma allocated inside the stream; the lzma_stream itself is a local variable
// and must not be deleted.
struct LzmaStreamEnd
{
    void operator()(lzma_stream* stream) const { lzma_end(stream); }
};
} // namespace

std::vector<std::uint8_t> WriteStoredWebStream(const std::vector<WebStreamFile>& files)
{
    const std::vector<std::uint8_t> body = StreamBody(files);
    const std::uint32_t size = static_cast<std::uint32_t>(body.size());
    std::vector<std::uint8_t> stream = StreamHeader("OrvixRaw", size, size);
    stream.insert(stream.end(), body.begin(), body.end());
    return stream;
}

// The output is assigned only after the encoder has succeeded, so a failed call leaves it as it
// was.
bool WriteCompressedWebStream(const std::vector<WebStreamFile>& files,
                              std::vector<std::uint8_t>& output, std::string& error)
{
    const std::vector<std::uint8_t> body = StreamBody(files);
    lzma_options_lzma options;
    // Unlike most liblzma calls this one returns a truth value, where nonzero means the preset is
    // not supported.
    if (lzma_lzma_preset(&options, 6) != 0)
    {
        error = "the LZMA preset is not available";
        return false;
    }
    lzma_stream encoder = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&encoder, &options) != LZMA_OK)
    {
        error = "the LZMA encoder could not start";
        return false;
    }
    const std::unique_ptr<lzma_stream, LzmaStreamEnd> owner(&encoder);
    std::vector<std::uint8_t> compressed(body.size() + body.size() / 2 + 1024);
    encoder.next_in = body.data();
    encoder.avail_in = body.size();
    encoder.next_out = compressed.data();
    encoder.avail_out = compressed.size();
    lzma_ret result = LZMA_OK;
    // All input is handed over at once, so LZMA_FINISH is right from the first call. LZMA_OK means
    // the encoder has more to write; LZMA_STREAM_END ends the loop.
    while (result == LZMA_OK)
    {
        result = lzma_code(&encoder, LZMA_FINISH);
        if (result == LZMA_OK && encoder.avail_out == 0)
        {
            // The full buffer is doubled. Resizing may move it, so next_out is set again, just
            // past the bytes already written.
            const std::size_t used = compressed.size();
            compressed.resize(used * 2);
            encoder.next_out = compressed.data() + used;
            encoder.avail_out = compressed.size() - used;
        }
    }
    if (result != LZMA_STREAM_END)
    {
        error = "the LZMA encoder failed";
        return false;
    }
    compressed.resize(encoder.total_out);
    // The alone format's size field (after the 5 property bytes) says
    // "unknown"; the reader wants the body's size there.
    if (compressed.size() < 13)
    {
        error = "the LZMA stream is too short";
        return false;
    }
    // Lowest byte first into bytes 5 to 12: a body of 300 bytes (0x12C) gives 2C 01 and six zeros.
    std::uint64_t size = body.size();
    for (int i = 0; i < 8; ++i, size >>= 8)
        compressed[5 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size & 0xff);

    output = StreamHeader("OrvixWeb", static_cast<std::uint32_t>(body.size()),
                          static_cast<std::uint32_t>(compressed.size()));
    output.insert(output.end(), compressed.begin(), compressed.end());
    return true;
}
