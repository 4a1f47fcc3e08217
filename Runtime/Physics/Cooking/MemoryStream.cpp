/*
 * A byte buffer that PhysX can write to and read from, with independent positions for the two.
 * Writing appends and replaces a full buffer with a larger owned one; reading stops at the end of
 * the valid bytes.
 */
#include "Runtime/Physics/Cooking/MemoryStream.h"

#include "Runtime/Base/Memory/Memory.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr std::uint32_t kSmallWriteGrowth = 4096;
}

MemoryStream::MemoryStream(std::uint8_t* buffer, std::uint32_t byteCount)
    : m_OwnsBuffer(buffer == nullptr), m_Capacity(byteCount), m_Buffer(buffer)
{
    if (m_OwnsBuffer && byteCount > 0)
        m_Buffer = static_cast<std::uint8_t*>(MemoryAllocate(byteCount, kMemFile, 16, __FILE__, __LINE__));
}

MemoryStream::~MemoryStream()
{
    if (m_OwnsBuffer)
        MemoryFree(m_Buffer, kMemFile);
}

physx::PxU32 MemoryStream::write(const void* bytes, physx::PxU32 n)
{
    // The sum is taken in 64 bits so it cannot wrap. An exact fit grows too: with capacity 4096
    // and length 4000, writing 96 bytes raises the capacity to 8192.
    if (m_Length + std::uint64_t(n) >= m_Capacity)
    {
        const std::uint32_t growth = n <= kSmallWriteGrowth ? kSmallWriteGrowth : 2 * n;
        auto* grown = static_cast<std::uint8_t*>(MemoryAllocate(m_Capacity + std::size_t(growth), kMemFile, 16,
                                                                __FILE__, __LINE__));
        if (m_Length > 0)
            std::memcpy(grown, m_Buffer, m_Length);
        // Memory supplied by the caller is not freed; the stream merely stops using it.
        if (m_OwnsBuffer)
            MemoryFree(m_Buffer, kMemFile);
        m_Buffer = grown;
        m_OwnsBuffer = true;
        m_Capacity += growth;
    }
    if (n > 0)
        std::memcpy(m_Buffer + m_Length, bytes, n);
    m_Length += n;
    return n;
}

physx::PxU32 MemoryStream::read(void* destination, physx::PxU32 n)
{
    // Past the length an owned buffer holds bytes nobody wrote.
    const std::uint32_t end = m_OwnsBuffer ? m_Length : m_Capacity;
    // With length 10 and position 8, a request for 4 bytes returns 2, and the next one returns 0.
    const std::uint32_t count = m_ReadPosition < end ? std::min(n, end - m_ReadPosition) : 0;
    if (count > 0)
        std::memcpy(destination, m_Buffer + m_ReadPosition, count);
    m_ReadPosition += count;
    return count;
}
