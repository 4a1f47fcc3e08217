/*
 * Keeps a fixed set of files open for reading, matched by exact path text, and hands out pointers
 * into its own slots. A successful Open stamps its slot from a rising counter and the lowest stamp
 * is reused first, so a returned pointer means another file once its slot is taken over.
 */
#include "Runtime/Base/Files/Async/FileCache.h"

#include "Runtime/Base/Files/FileSystem/FileSystemTypes.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"

FileCache::FileCache() : m_Stamps{}, m_UseCounter(0) {}

FileCache::~FileCache()
{
    CloseAll();
}

File* FileCache::Open(const std::string& path)
{
    ++m_UseCounter;
    const std::uint32_t stamp = static_cast<std::uint32_t>(m_UseCounter);
    for (int i = 0; i < kSlotCount; ++i)
    {
        if (!m_Paths[i].empty() && m_Paths[i] == path)
        {
            m_Stamps[i] = stamp;
            return &m_Files[i];
        }
    }
    int slot = 0;
    // Free slots carry stamp 0 and so go first: with stamps 7, 3, 0, 9, 0 slot 2 is picked.
    for (int i = 1; i < kSlotCount; ++i)
    {
        if (m_Stamps[i] < m_Stamps[slot])
            slot = i; // ties go to the lowest slot
    }
    if (m_Files[slot].IsOpen())
        m_Files[slot].Close();
    if (m_Files[slot].Open(path.c_str(), kFileModeRead, kFileOpenRetry))
    {
        m_Stamps[slot] = stamp;
        m_Paths[slot] = path;
        return &m_Files[slot];
    }
    const std::string message = FormatString("Could not open file %s for read", path.c_str());
    ReportLogMessage(message.c_str(), 0, "", __LINE__, kLogModeError, 0);
    // The slot's former file is closed by now, so its old path must go too, or a later Open would
    // match it.
    m_Stamps[slot] = 0;
    m_Paths[slot].clear();
    return nullptr;
}

void FileCache::Close(const std::string& path)
{
    for (int i = 0; i < kSlotCount; ++i)
    {
        if (!m_Paths[i].empty() && m_Paths[i] == path)
        {
            m_Files[i].Close();
            m_Paths[i].clear();
            m_Stamps[i] = 0;
        }
    }
}

void FileCache::CloseAll()
{
    for (int i = 0; i < kSlotCount; ++i)
    {
        if (!m_Paths[i].empty() || m_Files[i].IsOpen())
        {
            m_Files[i].Close();
            m_Paths[i].clear();
            m_Stamps[i] = 0;
        }
    }
}

bool FileCache::Contains(const std::string& path) const
{
    for (int i = 0; i < kSlotCount; ++i)
    {
        if (!m_Paths[i].empty() && m_Paths[i] == path)
            return true;
    }
    return false;
}
