// The byte readers under the decoders: the caller's file callbacks, the
// engine's file system, and memory. Windows of a file give the creation
// record's file offset and length their meaning.
#include "Platform/AudioKit/Internal/KitFile.h"

#include "Runtime/Base/Files/Accessor/FileAccessor.h"
#include "Runtime/Base/Files/FileSystem/FileSystemTypes.h"

#include <algorithm>
#include <cstring>

namespace AudioKit
{
// Seeks, then reads, so the reader's position afterwards is wherever Read left it. The caller
// wants all `size` bytes or a failure: a short read that still reports OK becomes kResultFileEOF.
Result ByteReader::ReadAt(std::uint64_t position, void* buffer, std::size_t size)
{
    Seek(position);
    std::size_t got = 0;
    const Result result = Read(buffer, size, &got);
    if (result != kResultOK)
        return result;
    return got == size ? kResultOK : kResultFileEOF;
}

namespace
{
// Reads the file's bytes [absolute, absolute + size) into `buffer`.
class FileSource
{
public:
    virtual ~FileSource() = default;
    virtual Result ReadFile(std::uint64_t absolute, void* buffer, std::size_t size, std::size_t* got) = 0;
};

// Owns the open handle from construction on, and its destructor is what closes the file. It must
// only be built on a handle that open has already returned.
class CallbackFileSource final : public FileSource
{
public:
    CallbackFileSource(const FileCallbacks& callbacks, void* handle) : m_Callbacks(callbacks), m_Handle(handle) {}
    ~CallbackFileSource() override { m_Callbacks.close(m_Handle); }

    Result ReadFile(std::uint64_t absolute, void* buffer, std::size_t size, std::size_t* got) override
    {
        *got = 0;
        // The callbacks take 32-bit positions and sizes, so anything larger is refused here rather
        // than cut down by the casts below.
        if (absolute > 0xFFFFFFFFu || size > 0xFFFFFFFFu)
            return kResultFileEOF;
        // m_FilePosition mirrors where the callbacks' file stands, so reads that follow on from
        // each other skip the seek.
        if (absolute != m_FilePosition)
        {
            const Result seek = m_Callbacks.seek(m_Handle, static_cast<unsigned>(absolute));
            if (seek != kResultOK)
                return seek;
            m_FilePosition = absolute;
        }
        unsigned read = 0;
        Result result = m_Callbacks.read(m_Handle, buffer, static_cast<unsigned>(size), &read);
        // A callback that reports more than was asked would push the count past the end of the
        // buffer, so it is capped.
        read = std::min<unsigned>(read, static_cast<unsigned>(size));
        m_FilePosition += read;
        *got = read;
        // A short read counts as the end of the file even when the callback says OK. Asked for
        // 4096 and given 1000, this returns kResultFileEOF with *got at 1000.
        if (result == kResultOK && read < size)
            result = kResultFileEOF;
        return result;
    }

private:
    FileCallbacks m_Callbacks;
    void* m_Handle;
    std::uint64_t m_FilePosition = 0;
};

class EngineFileSource final : public FileSource
{
public:
    // Public because OpenFileReader opens it and asks it for the error or the size before the
    // source goes to a window.
    FileAccessor accessor;

    Result ReadFile(std::uint64_t absolute, void* buffer, std::size_t size, std::size_t* got) override
    {
        std::uint64_t read = 0;
        *got = 0;
        if (!accessor.ReadAt(absolute, size, buffer, &read))
            return kResultFileBad;
        *got = static_cast<std::size_t>(read);
        return read < size ? kResultFileEOF : kResultOK;
    }
};

// Presents [offset, offset + size) of a source as a file that starts at 0. It owns the source and
// deletes it with itself.
class FileWindowReader final : public ByteReader
{
public:
    FileWindowReader(FileSource* source, std::uint64_t offset, std::uint64_t size)
        : m_Source(source), m_Offset(offset)
    {
        m_Size = size;
    }
    ~FileWindowReader() override { KitDelete(m_Source); }

    // Until this succeeds m_Buffer is empty and Read goes straight to the source.
    bool UseBuffer(unsigned bytes) { return m_Buffer.Allocate(bytes, kMemoryTypeStreamFile); }

    Result Read(void* buffer, std::size_t size, std::size_t* got) override
    {
        *got = 0;
        // A position at or past the end leaves 0; the plain subtraction would wrap to a huge
        // unsigned count.
        const std::uint64_t left = m_Position < m_Size ? m_Size - m_Position : 0;
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, left));
        Result result = kResultOK;
        if (m_Buffer.Size() == 0)
        {
            result = m_Source->ReadFile(m_Offset + m_Position, buffer, want, got);
        }
        else
        {
            unsigned char* out = static_cast<unsigned char*>(buffer);
            while (*got < want && result == kResultOK)
            {
                const std::uint64_t position = m_Position + *got;
                // The buffer holds the window's bytes from m_BufferStart for m_BufferFilled bytes.
                // With nothing filled no position matches, so the first read loads it.
                if (position < m_BufferStart || position >= m_BufferStart + m_BufferFilled)
                {
                    m_BufferStart = position;
                    m_BufferFilled = 0;
                    // The refill stops at the window's end: with a 4096-byte buffer at position
                    // 8192 of a 10000-byte window, 1808 bytes are asked for.
                    const std::size_t piece = static_cast<std::size_t>(
                        std::min<std::uint64_t>(m_Buffer.Size(), m_Size - position));
                    result = m_Source->ReadFile(m_Offset + position, m_Buffer.As<void>(), piece, &m_BufferFilled);
                    // This has to come before the EOF is cleared: with no bytes and an OK result
                    // the loop would refill the same position forever.
                    if (m_BufferFilled == 0)
                        break;
                    if (result == kResultFileEOF)
                        result = kResultOK; // what arrived is served; the next read says EOF
                }
                const std::size_t at = static_cast<std::size_t>(position - m_BufferStart);
                // For 100 bytes at position 4090, with 4096 buffered from 0, this takes 6, and the
                // next round refills from 4096.
                const std::size_t take = std::min(want - *got, m_BufferFilled - at);
                std::memcpy(out + *got, m_Buffer.As<unsigned char>() + at, take);
                *got += take;
            }
        }
        m_Position += *got;
        // `want` was cut to the window, so a read across its end succeeds at the source yet still
        // has to report EOF here.
        if (result == kResultOK && *got < size)
            result = kResultFileEOF;
        return result;
    }

private:
    FileSource* m_Source;
    std::uint64_t m_Offset;
    KitBlock m_Buffer;
    std::uint64_t m_BufferStart = 0;
    std::size_t m_BufferFilled = 0;
};

// Keeps the pointer without copying or freeing the bytes, so they must outlive the reader.
class MemoryReader final : public ByteReader
{
public:
    MemoryReader(const unsigned char* bytes, std::size_t size) : m_Bytes(bytes) { m_Size = size; }

    Result Read(void* buffer, std::size_t size, std::size_t* got) override
    {
        const std::uint64_t left = m_Position < m_Size ? m_Size - m_Position : 0;
        *got = static_cast<std::size_t>(std::min<std::uint64_t>(size, left));
        // memcpy must not be given a null pointer even for zero bytes, so an empty read skips it.
        if (*got)
            std::memcpy(buffer, m_Bytes + m_Position, *got);
        m_Position += *got;
        return *got < size ? kResultFileEOF : kResultOK;
    }

private:
    const unsigned char* m_Bytes;
};
} // namespace

// Ownership passes from handle to source to window, and each failure below frees only the
// outermost owner made so far. *reader stays null unless everything succeeds.
Result OpenFileReader(const FileCallbacks& callbacks, const char* path, unsigned offset,
                      unsigned length, unsigned bufferBytes, ByteReader** reader)
{
    *reader = nullptr;
    FileSource* source = nullptr;
    std::uint64_t fileSize = 0;
    // Only `open` is tested; a caller who sets it must supply seek, read and close too.
    if (callbacks.open)
    {
        unsigned size = 0;
        void* handle = nullptr;
        const Result opened = callbacks.open(path, &size, &handle);
        if (opened != kResultOK)
            return opened;
        source = KitNew<CallbackFileSource>(callbacks, handle);
        if (!source)
        {
            // No source exists to close the handle in its destructor, so it is closed by hand.
            callbacks.close(handle);
            return kResultMemory;
        }
        fileSize = size;
    }
    else
    {
        EngineFileSource* engine = KitNew<EngineFileSource>();
        if (!engine)
            return kResultMemory;
        if (!engine->accessor.Open(path, kFileModeRead))
        {
            // The error lives in the accessor, so it is read before the engine source is deleted.
            const bool missing = engine->accessor.Entry().Error() == kFileErrorNotFound;
            KitDelete(engine);
            return missing ? kResultFileNotFound : kResultFileBad;
        }
        fileSize = engine->accessor.Size();
        source = engine;
    }
    // A given length is taken as it is, even past the file's end, where the source reports EOF.
    // With length 0 and a 1000-byte file, offset 200 gives 800 and offset 1200 gives 0.
    const std::uint64_t size = length ? length : (fileSize > offset ? fileSize - offset : 0);
    FileWindowReader* window = KitNew<FileWindowReader>(source, offset, size);
    if (!window)
    {
        KitDelete(source);
        return kResultMemory;
    }
    if (bufferBytes && !window->UseBuffer(bufferBytes))
    {
        // The window already owns the source, so deleting both would free the source twice.
        KitDelete(window);
        return kResultMemory;
    }
    *reader = window;
    return kResultOK;
}

ByteReader* CreateMemoryReader(const unsigned char* bytes, std::size_t size)
{
    return KitNew<MemoryReader>(bytes, size);
}
} // namespace AudioKit
