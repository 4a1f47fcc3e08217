// The LZMA decoder the engine expects of its compression dependency: a
// decoder set up from the five LZMA property bytes, allocating through
// functions the engine supplies. Backed by the LZMA SDK's decoder.
//
// What works here:
//   [X] allocation of the decoder's tables and dictionary from the property
//       bytes, through the caller's allocator, with the SDK's result code
//   [X] release of everything allocated (destructor, or Free)
//   [X] decoding into a caller's buffer, piece by piece, with a finish mode
//       for the last output window
//
// Threads: one decoder is used by one thread at a time; the allocator
// functions may be called on that thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

constexpr std::size_t kLzmaPropertiesSize = 5;

// Result codes of the decoder (the SDK's numbers).
enum LzmaResult : int
{
    kLzmaResultOK = 0,
    kLzmaResultData = 1,
    kLzmaResultOutOfMemory = 2,
    kLzmaResultUnsupported = 4,
};

// The memory the decoder asks for; allocate may return null.
struct LzmaAllocatorFunctions
{
    void* (*allocate)(std::size_t size);
    void (*release)(void* pointer);
};

class LzmaDecoder
{
public:
    LzmaDecoder();
    ~LzmaDecoder();
    LzmaDecoder(const LzmaDecoder&) = delete;
    LzmaDecoder& operator=(const LzmaDecoder&) = delete;

    // Reads the five property bytes (literal context, literal position and
    // position bits; dictionary size, little-endian) and allocates the tables
    // and the dictionary through allocator, which must outlive the decoder's
    // allocation. Answers kLzmaResultOK, kLzmaResultUnsupported for
    // properties out of range, kLzmaResultOutOfMemory when allocate gave null.
    // Whatever an earlier call allocated is released first. On success the
    // decoder is ready to decode a new stream.
    int Allocate(const std::uint8_t (&properties)[kLzmaPropertiesSize],
                 const LzmaAllocatorFunctions& allocator);
    // Decodes input into output. outputSize and inputSize give the room and
    // the bytes available and come back as the bytes produced and consumed.
    // finishAtEnd: the output room ends the stream (the last window). The
    // decoder keeps its state between calls, so input may arrive in any
    // pieces. kLzmaResultOK, or kLzmaResultData for corrupt data or a call
    // before a successful Allocate.
    int Decode(std::uint8_t* output, std::size_t& outputSize, const std::uint8_t* input,
               std::size_t& inputSize, bool finishAtEnd);
    // Releases what Allocate took; nothing when nothing is allocated.
    void Free();
    bool IsAllocated() const;
    // The dictionary size the properties gave (at least 4096), 0 before a
    // successful Allocate.
    std::uint32_t GetDictionarySize() const;

private:
    struct State;
    std::unique_ptr<State> m_State;
};
