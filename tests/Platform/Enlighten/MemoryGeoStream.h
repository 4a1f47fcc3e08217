// A stream over bytes in memory for the kit's tests and fuzz target.
#pragma once

#include "Platform/Enlighten/GeoCore.h"

#include <cstdint>
#include <cstring>
#include <vector>

// Reads and writes share one position, so reading back what was just written needs a seek first. A
// short read clears the good flag, and nothing sets it again.
class MemoryGeoStream : public Geo::IGeoStream
{
public:
    MemoryGeoStream() = default;
    explicit MemoryGeoStream(std::vector<std::uint8_t> bytes) : m_Bytes(std::move(bytes)) {}

    std::size_t WriteElements(const void* source, std::size_t elementSize,
                              std::size_t count) override
    {
        const std::size_t bytes = elementSize * count;
        // Grows only when the write passes the end. After a seek backwards the bytes are
        // overwritten in place.
        if (m_Position + bytes > m_Bytes.size())
            m_Bytes.resize(m_Position + bytes);
        // An empty write may come with a null source, which memcpy does not allow even for zero
        // bytes.
        if (bytes != 0)
            std::memcpy(m_Bytes.data() + m_Position, source, bytes);
        m_Position += bytes;
        return count;
    }
    std::size_t ReadElements(void* destination, std::size_t elementSize, std::size_t count) override
    {
        if (elementSize == 0)
            return 0;
        // A seek may leave the position past the end, where the plain subtraction would wrap to a
        // huge count.
        const std::size_t left = m_Position < m_Bytes.size() ? m_Bytes.size() - m_Position : 0;
        // Hands out whole elements only: with 10 bytes left, three 4-byte elements yield two, and
        // the last 2 bytes stay unread.
        std::size_t whole = left / elementSize < count ? left / elementSize : count;
        if (whole < count)
            m_Good = false;
        if (whole != 0)
            std::memcpy(destination, m_Bytes.data() + m_Position, whole * elementSize);
        m_Position += whole * elementSize;
        return whole;
    }
    std::int64_t TellPosition() override { return std::int64_t(m_Position); }
    bool SeekPosition(std::int64_t position) override
    {
        m_Position = std::size_t(position);
        return true;
    }
    bool IsAtEnd() override { return m_Position >= m_Bytes.size(); }
    bool IsGood() override { return m_Good; }

    std::vector<std::uint8_t>& Bytes() { return m_Bytes; }

private:
    std::vector<std::uint8_t> m_Bytes;
    std::size_t m_Position = 0;
    bool m_Good = true;
};
