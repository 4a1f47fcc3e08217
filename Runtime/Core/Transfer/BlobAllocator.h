// The allocator a transfer builds constant blobs from. Classes whose data is
// one self-relative block (an animation clip's runtime constant, a
// controller's) point their transfer at their own allocator before the blob;
// the blob's transfer routines take every record from it. The interface has
// no fields; its implementations live with the classes that own blobs.
#pragma once

#include <cstdint>

namespace kinevra::memory
{
class Allocator
{
public:
    // A block of at least size bytes at the power-of-two alignment; null when
    // none can be had.
    virtual void* Allocate(std::uint64_t size, std::uint64_t alignment) = 0;
    virtual void Deallocate(void* pointer) = 0;

protected:
    // Owners destroy their allocators as what they are, never through this
    // interface.
    ~Allocator() = default;
};
} // namespace kinevra::memory

// The transfer kinds' slot for that allocator: null until a class sets it.
class BlobAllocatorSlot
{
public:
    void SetBlobAllocator(kinevra::memory::Allocator* allocator) { m_BlobAllocator = allocator; }
    kinevra::memory::Allocator* GetBlobAllocator() const { return m_BlobAllocator; }

private:
    kinevra::memory::Allocator* m_BlobAllocator = nullptr;
};
