// Byte access for the decoders: a window [offset, offset + length) of a file,
// read through the caller's four file callbacks when installed, else through
// the engine's file system; or bytes in memory. One thread uses a reader at a
// time (the opener, then the stream thread or the mixer).
#pragma once

#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/Internal/KitMemory.h"

#include <cstddef>
#include <cstdint>

namespace AudioKit
{
struct FileCallbacks
{
    FileOpenCallback open = nullptr;
    FileCloseCallback close = nullptr;
    FileReadCallback read = nullptr;
    FileSeekCallback seek = nullptr;
};

class ByteReader
{
public:
    virtual ~ByteReader() = default;
    // Up to `size` bytes at the current position. kResultFileEOF when fewer
    // arrived because the data (or the file under the window) ended.
    virtual Result Read(void* buffer, std::size_t size, std::size_t* got) = 0;
    // Within the window; a position past its end reads nothing.
    Result Seek(std::uint64_t position)
    {
        m_Position = position;
        return kResultOK;
    }
    std::uint64_t Size() const { return m_Size; }
    std::uint64_t Tell() const { return m_Position; }

    // Reads exactly `size` bytes at `position`.
    Result ReadAt(std::uint64_t position, void* buffer, std::size_t size);

protected:
    std::uint64_t m_Size = 0;
    std::uint64_t m_Position = 0;
};

// The window of the file: length 0 reaches to the end of the file. A window
// that reaches past the end keeps its claimed size; reads there give
// kResultFileEOF. bufferBytes > 0 reads the file in pieces of that size
// (memory type stream file).
Result OpenFileReader(const FileCallbacks& callbacks, const char* path, unsigned offset,
                      unsigned length, unsigned bufferBytes, ByteReader** reader);
// Over bytes the caller keeps alive.
ByteReader* CreateMemoryReader(const unsigned char* bytes, std::size_t size);
} // namespace AudioKit
