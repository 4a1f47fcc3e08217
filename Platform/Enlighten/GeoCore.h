// The kit's core: its allocator, the stream its readers read through and the
// 16-byte identifier of systems, probe sets, lights and environments.
//
// Threads: the allocator is installed once before any other kit call; the
// kit's allocation and free are then safe from any thread (the installed
// allocator must be). A stream belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Geo
{
class IGeoMemoryAllocator
{
public:
    virtual ~IGeoMemoryAllocator() = default;
    // Null when the memory is not there; alignment is a power of two.
    virtual void* Allocate(std::size_t size, std::size_t alignment) = 0;
    virtual void Free(void* block) = 0;
};

// Over the C library's aligned allocation.
class AnsiAllocator : public IGeoMemoryAllocator
{
public:
    void* Allocate(std::size_t size, std::size_t alignment) override;
    void Free(void* block) override;
};

// Installs the allocator every later kit allocation uses (null restores the
// built-in AnsiAllocator). Memory keeps the allocator that gave it, so install
// before the first allocation.
void SetMemoryAllocator(IGeoMemoryAllocator* allocator);
IGeoMemoryAllocator* GetMemoryAllocator();
// The kit's allocation (16-byte aligned) and free; GeoFree(nullptr) does nothing.
void* GeoAlloc(std::size_t size);
void GeoFree(void* block);

// The stream the readers read through and the writers write through. Counts
// are whole elements; a short transfer clears the good flag.
class IGeoStream
{
public:
    virtual ~IGeoStream() = default;
    virtual std::size_t WriteElements(const void* source, std::size_t elementSize,
                                      std::size_t count) = 0;
    virtual std::size_t ReadElements(void* destination, std::size_t elementSize,
                                     std::size_t count) = 0;
    virtual std::int64_t TellPosition() = 0;
    virtual bool SeekPosition(std::int64_t position) = 0;
    virtual bool IsAtEnd() = 0;
    virtual bool IsGood() = 0;
};

// A 16-byte identifier, compared as two unsigned 64-bit words, first word
// first. All zero means none.
struct GeoGuid
{
    std::uint64_t A = 0;
    std::uint64_t B = 0;

    bool IsZero() const { return A == 0 && B == 0; }
    // From and to 16 bytes in memory order (as a 128-bit hash holds them).
    static GeoGuid FromBytes(const std::uint8_t bytes[16]);
    void ToBytes(std::uint8_t bytes[16]) const;

    friend bool operator==(const GeoGuid& a, const GeoGuid& b) { return a.A == b.A && a.B == b.B; }
    friend bool operator!=(const GeoGuid& a, const GeoGuid& b) { return !(a == b); }
    friend bool operator<(const GeoGuid& a, const GeoGuid& b)
    {
        return a.A != b.A ? a.A < b.A : a.B < b.B;
    }
};
} // namespace Geo
