// Bump allocation over a fixed buffer in static storage, home of the router
// and of every allocator it makes. Nothing placed here is ever freed; running
// past the end stops the program at once (the fixed set of allocators fits).
#pragma once

#include <cstddef>
#include <new>
#include <utility>

void* StaticArenaAllocate(std::size_t size, std::size_t align);
bool StaticArenaContains(const void* pointer);

template <class T, class... Args> T* StaticArenaNew(Args&&... args)
{
    return new (StaticArenaAllocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
}
