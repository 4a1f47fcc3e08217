// Memory and problem reports of the layer. Everything the layer and the
// library under it allocate goes through the live foundation's allocator
// callback; every problem goes to its error callback (filtered by its error
// level) with the file and line that found it. Any thread.
#pragma once

#include "Platform/PhysX/foundation/PxErrors.h"

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

namespace physx
{
class PxAllocatorCallback;
class PxErrorCallback;

namespace impl
{
class FoundationImpl;

// The live foundation, or null.
FoundationImpl* GetLiveFoundation();

void ReportError(PxErrorCode::Enum code, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// A block from the foundation's allocator, aligned to 16. Without a
// foundation, or when the allocator has none left, the problem is reported
// and null returned.
void* Allocate(std::size_t size, const char* typeName, const char* file, int line);
void Deallocate(void* block);
// For containers, which cannot go on without their memory: reports, then
// ends the process.
void* AllocateOrDie(std::size_t size, const char* typeName, const char* file, int line);

template <class T, class... Args> T* New(const char* typeName, const char* file, int line, Args&&... args)
{
    void* block = Allocate(sizeof(T), typeName, file, line);
    return block != nullptr ? new (block) T(std::forward<Args>(args)...) : nullptr;
}

template <class T> void Delete(T* object)
{
    if (object != nullptr)
    {
        object->~T();
        Deallocate(object);
    }
}

// Standard containers on the foundation's allocator.
template <class T> class Allocator
{
public:
    typedef T value_type;

    Allocator() noexcept = default;
    template <class U> Allocator(const Allocator<U>&) noexcept {}

    T* allocate(std::size_t count)
    {
        return static_cast<T*>(AllocateOrDie(count * sizeof(T), "container", __FILE__, __LINE__));
    }
    void deallocate(T* block, std::size_t) noexcept { Deallocate(block); }

    template <class U> bool operator==(const Allocator<U>&) const noexcept { return true; }
    template <class U> bool operator!=(const Allocator<U>&) const noexcept { return false; }
};

template <class T> using Vector = std::vector<T, Allocator<T>>;
} // namespace impl
} // namespace physx

#define PXI_NEW(T, ...) ::physx::impl::New<T>(#T, __FILE__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
#define PXI_REPORT(code, ...)                                                                      \
    ::physx::impl::ReportError(::physx::PxErrorCode::code, __FILE__, __LINE__, __VA_ARGS__)
