// kinevra::memory::KinevraAllocator: the animation runtime's allocator over
// the engine's labelled memory. It keeps nothing but its label: it owns no
// block, destroying it frees nothing, and a block may be freed through any
// KinevraAllocator of the same label. Components embed one per owner (label
// Animation); temporaries build one on the stack (label TempAlloc).
//
// Any thread: the engine allocator serves the label (TempAlloc from the
// calling thread's temporary allocator).
#pragma once

#include "Runtime/Base/Memory/MemoryLabel.h"
#include "Runtime/Core/Transfer/BlobAllocator.h"

#include <cstdint>

namespace kinevra::memory
{
class KinevraAllocator final : public Allocator
{
public:
    explicit KinevraAllocator(MemoryLabel label) : m_Label(label) {}

    // The engine allocator with options 0: it reports exhaustion itself.
    void* Allocate(std::uint64_t size, std::uint64_t alignment) override;
    // Null is accepted.
    void Deallocate(void* pointer) override;

    MemoryLabel GetLabel() const { return m_Label; }

private:
    MemoryLabel m_Label;
};
} // namespace kinevra::memory
