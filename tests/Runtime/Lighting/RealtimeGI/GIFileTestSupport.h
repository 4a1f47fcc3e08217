// The GI file tests' in-memory files under "gi:/" with counted page reads,
// and a fixture that mounts them.
#pragma once

#include "Runtime/Base/Files/Accessor/FileAccessor.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Files/FileSystem/FileSystemTypes.h"
#include "Runtime/Base/Files/Memory/MemoryFileSystem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// In-memory files under "gi:/" whose opens and page reads are counted and whose reads
// and writes can be made to fail.
class CountingFileSystem : public MemoryFileSystem
{
public:
    CountingFileSystem() : MemoryFileSystem("gi:/") {}

    bool Open(FileSystemEntry& entry, int mode, int word) override
    {
        ++opens;
        return MemoryFileSystem::Open(entry, mode, word);
    }
    bool ReadAt(FileSystemEntry& entry, std::uint64_t offset, std::uint64_t count,
                void* destination, std::uint64_t* outRead) override
    {
        reads.push_back({offset, count});
        return !failReads && MemoryFileSystem::ReadAt(entry, offset, count, destination, outRead);
    }
    bool WriteAt(FileSystemEntry& entry, std::uint64_t offset, std::uint64_t count,
                 const void* source, std::uint64_t* outWritten) override
    {
        writes.push_back({offset, count});
        return !failWrites && MemoryFileSystem::WriteAt(entry, offset, count, source, outWritten);
    }

    struct Range
    {
        std::uint64_t offset;
        std::uint64_t count;
        bool operator==(const Range&) const = default;
    };
    std::vector<Range> reads;
    std::vector<Range> writes;
    int opens = 0;
    bool failReads = false;
    bool failWrites = false;
};

class GIFileStream : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateFileSystem();
        RegisterFileSystemHandler(&m_Files);
    }
    void TearDown() override
    {
        UnregisterFileSystemHandler(&m_Files);
        DestroyFileSystem();
    }

    // A file of `size` bytes, byte i holding i modulo 251, opened to read.
    void OpenPattern(FileAccessor& file, std::uint64_t size)
    {
        std::vector<std::uint8_t> bytes(size);
        for (std::uint64_t i = 0; i < size; ++i)
            bytes[i] = std::uint8_t(i % 251);
        ASSERT_TRUE(WriteWholeFile(bytes.data(), size, "gi:/pattern"));
        ASSERT_TRUE(file.Open("gi:/pattern", kFileModeRead));
        m_Files.reads.clear();
        m_Files.writes.clear();
    }

    CountingFileSystem m_Files;
};
