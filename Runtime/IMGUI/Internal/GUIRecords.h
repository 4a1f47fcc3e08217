// The GUI's records come from the engine allocator under one label.
#pragma once

#include "Runtime/Base/Memory/Memory.h"

#include <new>
#include <utility>

template <class T, class... Arguments> T* NewGUIRecord(Arguments&&... arguments)
{
    return new (MemoryAllocate(sizeof(T), kMemManager, alignof(T), __FILE__, __LINE__))
        T(std::forward<Arguments>(arguments)...);
}

template <class T> void DeleteGUIRecord(T* record)
{
    if (record == nullptr)
        return;
    record->~T();
    MemoryFree(record, kMemManager);
}
