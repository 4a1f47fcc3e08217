// Objects allocated under a memory label: construction in memory from the
// label's allocator, destruction and release with the same label.
#pragma once

#include "Runtime/Base/Memory/Memory.h"

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

template <class T, class... Args> T* NewWithLabel(MemoryLabel label, Args&&... args)
{
    void* memory = MemoryAllocate(sizeof(T), label, alignof(T), "", __LINE__);
    if (memory == nullptr)
        return nullptr;
    return new (memory) T(std::forward<Args>(args)...);
}

// Destroys through the (virtual) destructor and frees the most derived object.
template <class T> void DeleteWithLabel(T* object, MemoryLabel label)
{
    if (object == nullptr)
        return;
    void* memory;
    if constexpr (std::is_polymorphic_v<T>)
        memory = dynamic_cast<void*>(object);
    else
        memory = object;
    object->~T();
    MemoryFreeNoThrow(memory, label);
}

template <class T, MemoryLabel kLabel> struct LabelledDeleter
{
    void operator()(T* object) const { DeleteWithLabel(object, kLabel); }
};

template <class T, MemoryLabel kLabel>
using LabelledPtr = std::unique_ptr<T, LabelledDeleter<T, kLabel>>;
