// A standard-library allocator whose memory carries a memory label, for
// std::vector, std::map and the sparsehash maps:
//
//   std::vector<int, StlAllocator<int, kMemDynamicArray>> values;
//
// Stateless; any two instances of one label compare equal. Exhausted memory
// is reported by the router and then ends the process: a container cannot
// continue without the memory it asked for.
#pragma once

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Memory/Memory.h"

#include <cstddef>
#include <limits>

template <class T, MemoryLabel Label = kMemSTL> class StlAllocator
{
public:
    typedef T value_type;
    typedef T* pointer;
    typedef const T* const_pointer;
    typedef T& reference;
    typedef const T& const_reference;
    typedef std::size_t size_type;
    typedef std::ptrdiff_t difference_type;

    template <class U> struct rebind
    {
        typedef StlAllocator<U, Label> other;
    };

    StlAllocator() noexcept = default;
    template <class U> StlAllocator(const StlAllocator<U, Label>&) noexcept {}

    T* allocate(size_type count)
    {
        if (count > max_size())
            OrvixFatal("StlAllocator: %zu elements of %zu bytes overflow the address space", count,
                       sizeof(T));
        void* block = MemoryAllocate(count * sizeof(T), Label, alignof(T), __FILE__, __LINE__);
        if (block == nullptr)
            OrvixFatal("StlAllocator: out of memory for %zu bytes (label %d)", count * sizeof(T),
                       static_cast<int>(Label));
        return static_cast<T*>(block);
    }

    void deallocate(T* block, size_type) noexcept { MemoryFreeNoThrow(block, Label); }

    size_type max_size() const noexcept
    {
        return std::numeric_limits<size_type>::max() / sizeof(T);
    }

    template <class U> bool operator==(const StlAllocator<U, Label>&) const noexcept
    {
        return true;
    }
    template <class U> bool operator!=(const StlAllocator<U, Label>&) const noexcept
    {
        return false;
    }
};
