// What the binding records share: their arrays from the Animator's
// allocator, and the class they treat apart.
#pragma once

#include "Runtime/Core/Transfer/BlobAllocator.h"

#include <cstdint>
#include <new>

namespace animator_binding
{
constexpr int kRectTransformClassID = 224;

// count value-initialised elements; null for count 0 or no memory.
template <class T> T* NewElements(kinevra::memory::Allocator& allocator, std::uint64_t count)
{
    if (count == 0)
        return nullptr;
    void* block = allocator.Allocate(sizeof(T) * count, alignof(T) < 4 ? 4 : alignof(T));
    if (block == nullptr)
        return nullptr;
    T* elements = static_cast<T*>(block);
    for (std::uint64_t i = 0; i < count; ++i)
        new (elements + i) T();
    return elements;
}

template <class T> void FreeElements(T* elements, kinevra::memory::Allocator& allocator)
{
    if (elements != nullptr)
        allocator.Deallocate(elements);
}
} // namespace animator_binding
