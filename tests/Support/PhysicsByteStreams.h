// Cooked bytes in memory for the physics layer's stream interfaces: a sink
// that keeps what is written and a source that reads a vector back, short at
// its end.
#pragma once

#include "Platform/PhysX/PxPhysicsAPI.h"

#include <cstring>
#include <vector>

namespace PhysicsScenes
{
class ByteSink final : public physx::PxOutputStream
{
public:
    physx::PxU32 write(const void* src, physx::PxU32 count) override
    {
        const auto* bytes = static_cast<const physx::PxU8*>(src);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + count);
        return count;
    }
    std::vector<physx::PxU8> m_Bytes;
};

class ByteSource final : public physx::PxInputStream
{
public:
    explicit ByteSource(const std::vector<physx::PxU8>& bytes) : m_Bytes(bytes) {}
    physx::PxU32 read(void* dest, physx::PxU32 count) override
    {
        const physx::PxU32 left = static_cast<physx::PxU32>(m_Bytes.size()) - m_Position;
        const physx::PxU32 n = count < left ? count : left;
        if (n > 0)
            std::memcpy(dest, m_Bytes.data() + m_Position, n);
        m_Position += n;
        return n;
    }
    // How far reading has come.
    physx::PxU32 Position() const { return m_Position; }

private:
    const std::vector<physx::PxU8>& m_Bytes;
    physx::PxU32 m_Position = 0;
};
} // namespace PhysicsScenes
