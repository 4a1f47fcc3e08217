// The in-memory byte stream between cooking and the physics layer: cooked
// bytes are written into an owned, growing buffer and read back from it, or
// read from memory the caller keeps (baked collision data). Main thread.
#pragma once

#include "Platform/PhysX/foundation/PxIO.h"

#include <cstdint>

class MemoryStream final : public physx::PxOutputStream, public physx::PxInputStream
{
public:
    // Without a buffer: an owned buffer of byteCount bytes (label "File").
    // With one: reads the caller's byteCount bytes, which must outlive the
    // stream; writes land in them while they fit, then in an owned copy.
    MemoryStream(std::uint8_t* buffer, std::uint32_t byteCount);
    ~MemoryStream() override;
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    // Appends n bytes, growing the buffer by 4096 bytes (n <= 4096) or by
    // 2n when they do not fit. Returns n.
    physx::PxU32 write(const void* bytes, physx::PxU32 n) override;
    // Copies up to n bytes from the read position and moves it on: an owned
    // stream holds only what was written (its length), a stream over
    // caller memory the caller's byte count.
    physx::PxU32 read(void* destination, physx::PxU32 n) override;

    bool OwnsBuffer() const { return m_OwnsBuffer; }
    std::uint32_t GetReadPosition() const { return m_ReadPosition; }
    std::uint32_t GetLength() const { return m_Length; }
    std::uint32_t GetCapacity() const { return m_Capacity; }
    const std::uint8_t* GetBuffer() const { return m_Buffer; }

private:
    bool m_OwnsBuffer;
    std::uint32_t m_ReadPosition = 0;
    std::uint32_t m_Length = 0;
    std::uint32_t m_Capacity;
    std::uint8_t* m_Buffer;
};
