// The LZMA decoder the engine expects of its compression dependency: a
// decoder set up from the five LZMA property bytes, allocating through
// functions the engine supplies. Backed by the LZMA SDK's decoder.
//
// What works here:
//   [X] allocation of the decoder's tables and dictionary from the property
//       bytes, through the caller's allocator, with the SDK's result code
//   [X] release of everything allocated (destructor, or Free)
//   [ ] decoding: arrives with the download file streams, the first code that
//       decompresses; nothing calls it yet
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
    // Whatever an earlier call allocated is released first.
    int Allocate(const std::uint8_t (&properties)[kLzmaPropertiesSize],
                 const LzmaAllocatorFunctions& allocator);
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
