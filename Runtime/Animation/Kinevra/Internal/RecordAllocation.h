// Records and arrays of the animation runtime made through a
// kinevra::memory::Allocator and returned to the same one: construction in
// place, destruction before the block goes back. Null when the allocator has
// no memory, and a null record or array is ignored on the way back.
#pragma once

#include "Runtime/Core/Transfer/BlobAllocator.h"

#include <cstdint>
#include <new>

template <class T> T* NewRecord(kinevra::memory::Allocator& allocator)
{
    void* block = allocator.Allocate(sizeof(T), alignof(T));
    return block == nullptr ? nullptr : new (block) T();
}

template <class T> void DeleteRecord(T* record, kinevra::memory::Allocator& allocator)
{
    if (record == nullptr)
        return;
    record->~T();
    allocator.Deallocate(record);
}

// count elements of trivially destructible T, each a copy of value; null for
// count 0 too.
template <class T>
T* NewArray(kinevra::memory::Allocator& allocator, std::uint32_t count, const T& value)
{
    if (count == 0)
        return nullptr;
    void* block = allocator.Allocate(sizeof(T) * std::uint64_t(count), alignof(T));
    if (block == nullptr)
        return nullptr;
    T* elements = static_cast<T*>(block);
    for (std::uint32_t i = 0; i < count; ++i)
        new (elements + i) T(value);
    return elements;
}

template <class T> void DeleteArray(T* elements, kinevra::memory::Allocator& allocator)
{
    if (elements != nullptr)
        allocator.Deallocate(elements);
}
