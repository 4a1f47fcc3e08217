// The C heap, as the template argument of the heap-backed allocators. Size
// arguments of Realloc and Free are accepted for symmetry and ignored.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>

struct LowLevelAllocator
{
    static void* Malloc(std::size_t size) { return std::malloc(size); }
    static void* Realloc(void* block, std::size_t size, std::size_t /*oldSize*/)
    {
        return std::realloc(block, size);
    }
    static void Free(void* block, std::size_t /*size*/ = 0) { std::free(block); }
    // Zeroed memory for count elements of size bytes; null on overflow.
    static void* Calloc(std::size_t count, std::size_t size)
    {
        if (size != 0 && count > static_cast<std::size_t>(-1) / size)
            return nullptr;
        void* block = std::malloc(count * size);
        if (block != nullptr)
            std::memset(block, 0, count * size);
        return block;
    }
};
