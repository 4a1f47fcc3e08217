/*
 * Turns element reads and writes into file accesses through a single window that serves both
 * directions. A seek only moves the position; the next read or write decides whether the window
 * still covers it. Written bytes are flushed before the window is refilled or moved elsewhere, so
 * a read sees what was written earlier. Failures clear the good flag, which nothing here sets
 * again.
 */
#include "Runtime/Lighting/RealtimeGI/OrvixGeoStream.h"

#include "Runtime/Base/Files/Accessor/FileAccessor.h"

#include <cstring>

OrvixGeoStream::OrvixGeoStream(FileAccessor& file)
    : m_File(file), m_Good(true), m_AtEnd(false), m_WindowWritten(false), m_Position(0),
      m_WindowStart(0), m_WindowLength(0)
{
}

OrvixGeoStream::~OrvixGeoStream()
{
    FlushWindow();
}

bool OrvixGeoStream::SeekPosition(std::int64_t position)
{
    m_Position = std::uint64_t(position);
    return true;
}

std::uint64_t OrvixGeoStream::GetRemainingBytes()
{
    // Compared before subtracting, since the values are unsigned: position 120 in a file of 100
    // bytes gives 0, not a huge number.
    const std::uint64_t size = m_File.Size();
    return size > m_Position ? size - m_Position : 0;
}

// Works with differences, so that a large position plus size cannot wrap. With a window of 1000
// bytes from 4096, position 5000 lies 904 bytes in: 96 bytes fit, 97 do not.
bool OrvixGeoStream::InWindow(std::uint64_t position, std::uint64_t bytes) const
{
    return position >= m_WindowStart && position - m_WindowStart <= m_WindowLength &&
           bytes <= m_WindowLength - (position - m_WindowStart);
}

bool OrvixGeoStream::FlushWindow()
{
    if (!m_WindowWritten)
        return true;
    // Cleared before the write, so a failed flush is not tried again. A short write counts as a
    // failure.
    m_WindowWritten = false;
    std::uint64_t written = 0;
    return m_File.WriteAt(m_WindowStart, m_WindowLength, m_Window, &written) &&
           written == m_WindowLength;
}

std::size_t OrvixGeoStream::ReadElements(void* destination, std::size_t elementSize,
                                         std::size_t count)
{
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(elementSize, count, &bytes))
    {
        m_Good = false;
        return 0;
    }
    // Also keeps an element size of 0 away from the division below.
    if (bytes == 0)
        return 0;
    if (!InWindow(m_Position, bytes))
    {
        // Written bytes reach the file before it is read again.
        if (!FlushWindow())
        {
            m_WindowLength = 0;
            m_Good = false;
            return 0;
        }
        // Position 5000 lies 904 bytes into the page at 4096, so up to 3192 bytes are served by
        // loading that page.
        const std::uint64_t pageStart = m_Position / kWindowSize * kWindowSize;
        const std::uint64_t inPage = m_Position - pageStart;
        if (bytes <= kWindowSize - inPage)
        {
            std::uint64_t read = 0;
            if (!m_File.ReadAt(pageStart, kWindowSize, m_Window, &read))
            {
                m_WindowLength = 0;
                m_Good = false;
                return 0;
            }
            m_WindowStart = pageStart;
            m_WindowLength = read <= kWindowSize ? read : kWindowSize;
        }
    }
    // Tested again because a page cut short by the end of the file may still lack the bytes; the
    // direct read then finds out how many there are.
    if (InWindow(m_Position, bytes))
    {
        std::memcpy(destination, m_Window + (m_Position - m_WindowStart), bytes);
    }
    else
    {
        std::uint64_t read = 0;
        if (!m_File.ReadAt(m_Position, bytes, destination, &read) || read < bytes)
        {
            m_Good = false;
            // A partial element is not counted: 10 bytes of 4-byte elements give 2.
            return std::size_t((read < bytes ? read : bytes) / elementSize);
        }
    }
    m_Position += bytes;
    return count;
}

std::size_t OrvixGeoStream::WriteElements(const void* source, std::size_t elementSize,
                                          std::size_t count)
{
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(elementSize, count, &bytes))
    {
        m_Good = false;
        return 0;
    }
    // A write may overwrite or extend the window but not leave a gap after its end.
    if (m_Position < m_WindowStart || m_Position - m_WindowStart > m_WindowLength ||
        bytes > kWindowSize - (m_Position - m_WindowStart))
    {
        const bool flushed = FlushWindow();
        // The window restarts at the write position itself, not at a page boundary, and drops its
        // old bytes even when the flush failed.
        m_WindowStart = m_Position;
        m_WindowLength = 0;
        if (!flushed)
        {
            m_Good = false;
            return 0;
        }
    }
    const std::uint64_t offset = m_Position - m_WindowStart;
    if (bytes <= kWindowSize - offset)
    {
        if (bytes != 0)
        {
            std::memcpy(m_Window + offset, source, bytes);
            m_WindowWritten = true;
        }
        if (offset + bytes > m_WindowLength)
            m_WindowLength = offset + bytes;
        m_Position += bytes;
        return count;
    }
    // Reached only with more than 4096 bytes and a window just emptied, so no stale copy of this
    // range remains.
    std::uint64_t written = 0;
    if (!m_File.WriteAt(m_Position, bytes, source, &written) || written != bytes)
    {
        m_Good = false;
        return 0;
    }
    m_Position += bytes;
    return count;
}
