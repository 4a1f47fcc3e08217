// The web-stream bodies the download benchmarks share: one file of
// text-like bytes (words picked by a fixed generator) behind a one-entry
// directory, so the LZMA ratio is that of real content, not zeros; and the
// same body through liblzma's ".lzma" encoder (preset 1, the given
// dictionary), its size patched in as a web stream carries it.
#pragma once

#include <lzma.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

inline void AppendBenchWord(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

inline void MakeWebStreamBenchBodies(std::uint32_t fileBytes, std::uint32_t dictionaryBytes,
                                     std::vector<std::uint8_t>& storedBody,
                                     std::vector<std::uint8_t>& lzmaBody)
{
    static const char* const kWords[] = {"orvix ", "lane ",  "beat ", "racer ", "meter ",
                                         "combo ", "track ", "song ", "note ",  "swipe "};
    const char kName[] = "CAB-bench";
    const std::uint32_t directoryBytes = 4 + sizeof(kName) + 8;
    storedBody.clear();
    AppendBenchWord(storedBody, 1);
    storedBody.insert(storedBody.end(), kName, kName + sizeof(kName));
    AppendBenchWord(storedBody, directoryBytes);
    AppendBenchWord(storedBody, fileBytes);
    std::uint32_t state = 12345;
    while (storedBody.size() < directoryBytes + fileBytes)
    {
        state = state * 1103515245u + 12345u;
        const char* word = kWords[(state >> 16) % 10];
        for (const char* c = word; *c != 0 && storedBody.size() < directoryBytes + fileBytes; ++c)
            storedBody.push_back(static_cast<std::uint8_t>(*c));
    }

    lzma_options_lzma options;
    lzma_lzma_preset(&options, 1);
    options.dict_size = dictionaryBytes;
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&stream, &options) != LZMA_OK)
        std::abort();
    lzmaBody.resize(storedBody.size() + (1u << 20));
    stream.next_in = storedBody.data();
    stream.avail_in = storedBody.size();
    stream.next_out = lzmaBody.data();
    stream.avail_out = lzmaBody.size();
    if (lzma_code(&stream, LZMA_FINISH) != LZMA_STREAM_END)
        std::abort();
    lzmaBody.resize(stream.total_out);
    lzma_end(&stream);
    // The encoder writes an unknown size; the web stream carries the real one.
    const std::uint64_t size = storedBody.size();
    for (int i = 0; i < 8; ++i)
        lzmaBody[5 + i] = static_cast<std::uint8_t>(size >> (8 * i));
}
