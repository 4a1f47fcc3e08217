// kinevra::memory::InPlaceAllocator: serves blocks one after another from a
// fixed buffer it does not own; freeing does nothing. Rewrites a record into
// the block that already holds it.
#pragma once

#include "Runtime/Core/Transfer/BlobAllocator.h"

#include <cstdint>

namespace kinevra::memory
{
class InPlaceAllocator final : public Allocator
{
public:
    InPlaceAllocator(void* buffer, std::uint64_t size)
        : m_Position(static_cast<std::uint8_t*>(buffer)),
          m_Buffer(static_cast<std::uint8_t*>(buffer)), m_Size(size)
    {
    }

    // Null when the aligned block would end past the buffer.
    void* Allocate(std::uint64_t size, std::uint64_t alignment) override
    {
        const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(m_Buffer);
        std::uintptr_t position = reinterpret_cast<std::uintptr_t>(m_Position);
        if (alignment > 1)
            position = (position + alignment - 1) / alignment * alignment;
        if (position < start || position - start > m_Size || size > m_Size - (position - start))
            return nullptr;
        m_Position = reinterpret_cast<std::uint8_t*>(position + size);
        return reinterpret_cast<void*>(position);
    }
    void Deallocate(void*) override {}

private:
    std::uint8_t* m_Position;
    std::uint8_t* m_Buffer;
    std::uint64_t m_Size;
};
} // namespace kinevra::memory
