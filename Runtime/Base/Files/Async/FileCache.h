// The read thread's cache of open files: the last five files it read stay
// open, and a new one replaces the least recently used. Only the
// "AsyncReadManager" thread touches it.
#pragma once

#include "Runtime/Base/Files/Accessor/File.h"

#include <cstdint>
#include <string>

class FileCache
{
public:
    static constexpr int kSlotCount = 5;

    FileCache();
    ~FileCache();
    FileCache(const FileCache&) = delete;
    FileCache& operator=(const FileCache&) = delete;

    // The open file of the path, opening it (for reading) in the least
    // recently used slot when it is not cached. Reports "Could not open file
    // %s for read" and answers null when it cannot be opened.
    File* Open(const std::string& path);
    void Close(const std::string& path);
    void CloseAll();
    bool Contains(const std::string& path) const;

private:
    File m_Files[kSlotCount];
    std::string m_Paths[kSlotCount]; // empty: the slot is free
    std::uint32_t m_Stamps[kSlotCount];
    std::int32_t m_UseCounter;
};
