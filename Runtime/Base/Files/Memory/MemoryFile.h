// An open in-memory file: a reference to shared MemoryFileData with an open
// mode and a position. One thread uses a MemoryFile; the data locks itself.
#pragma once

#include "Runtime/Base/Memory/MemoryLabel.h"

#include <cstdint>

class MemoryFileData;

// An open file of a handler that keeps its own file objects.
class IFile
{
public:
    virtual ~IFile() = default;
    virtual bool IsOpen() = 0;
    virtual bool Close() = 0;
    virtual bool ReadAt(std::uint64_t offset, std::uint64_t count, void* destination,
                        std::uint64_t* outRead) = 0;
    virtual bool Read(std::uint64_t count, void* destination, std::uint64_t* outRead) = 0;
    virtual bool WriteAt(std::uint64_t offset, std::uint64_t count, const void* source,
                         std::uint64_t* outWritten) = 0;
    virtual bool Write(std::uint64_t count, const void* source, std::uint64_t* outWritten) = 0;
    virtual bool Seek(std::int64_t offset, int origin) = 0;
    virtual std::uint64_t Position() = 0;
    virtual bool SetLength(std::uint64_t length) = 0;
    virtual std::uint64_t Length() = 0;
};

class MemoryFile : public IFile
{
public:
    // Takes a reference to the data; without data the file gets new empty
    // multi-block data of its own.
    MemoryFile(MemoryLabel label, MemoryFileData* data, int mode);
    ~MemoryFile() override;

    bool IsOpen() override { return m_Data != nullptr; }
    // Drops the data reference.
    bool Close() override;
    // Fails in write and append mode; at or past the end: true, nothing read.
    bool ReadAt(std::uint64_t offset, std::uint64_t count, void* destination,
                std::uint64_t* outRead) override;
    bool Read(std::uint64_t count, void* destination, std::uint64_t* outRead) override;
    // Fails in read mode.
    bool WriteAt(std::uint64_t offset, std::uint64_t count, const void* source,
                 std::uint64_t* outWritten) override;
    bool Write(std::uint64_t count, const void* source, std::uint64_t* outWritten) override;
    // A target outside 0..length fails and leaves the position.
    bool Seek(std::int64_t offset, int origin) override;
    std::uint64_t Position() override { return m_Position; }
    bool SetLength(std::uint64_t length) override;
    std::uint64_t Length() override;

private:
    MemoryFileData* m_Data; // one reference held
    int m_Mode;
    MemoryLabel m_Label;
    std::uint64_t m_Position;
};
