// The program's global operator new and delete, routed through the memory
// router under label NewDelete. A throwing operator new never returns null:
// after the out-of-memory report it calls the installed new-handler and
// retries, or throws std::bad_alloc when there is none, as the language
// requires. This is the one place native code lets an exception out.
//
// The label's allocator is called directly: the router would only look it up
// and forward. It stays after the engine's shut-down, so blocks are freed by
// the allocator that made them whenever and wherever they are freed. Anything
// it cannot serve (a request it refuses, a pointer it does not own) takes the
// router's path, which reports and frees as for any label.
#include "Runtime/Base/Memory/Internal/IphoneNewLabelAllocator.h"
#include "Runtime/Base/Memory/MemoryLabel.h"
#include "Runtime/Base/Memory/MemoryRouter.h"

#include <cstddef>
#include <new>

namespace
{
constexpr std::size_t kNewAlignment = 16;

std::size_t NewAlignment(std::align_val_t align)
{
    std::size_t value = static_cast<std::size_t>(align);
    return value > kNewAlignment ? value : kNewAlignment;
}

// A block from the label's allocator itself, or null: then the router's path.
void* AllocateDirect(std::size_t size, std::size_t align) noexcept
{
    if (align != kNewAlignment)
        return nullptr;
    IphoneNewLabelAllocator* allocator = g_NewDeleteAllocator.load(std::memory_order_acquire);
    // The router serves size 0 as 1 byte.
    return allocator != nullptr ? allocator->Allocate(size == 0 ? 1 : size, align) : nullptr;
}

void* AllocateOrThrow(std::size_t size, std::size_t align, const char* file)
{
    if (void* block = AllocateDirect(size, align))
        return block;
    for (;;)
    {
        void* block = GetMemoryRouter().Allocate(size, align, kMemNewDelete, 0, file, 0);
        if (block != nullptr)
            return block;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}

void* AllocateOrNull(std::size_t size, std::size_t align, const char* file) noexcept
{
    if (void* block = AllocateDirect(size, align))
        return block;
    return GetMemoryRouter().Allocate(size, align, kMemNewDelete, 0, file, 0);
}

void Free(void* block) noexcept
{
    if (block == nullptr)
        return;
    if (IphoneNewLabelAllocator* allocator = g_NewDeleteAllocator.load(std::memory_order_acquire))
    {
        // Not the label's block: found by address, as the router does.
        if (!allocator->DeallocateIfOwned(block))
            GetMemoryRouter().FreeWithoutLabel(block);
        return;
    }
    GetMemoryRouter().Deallocate(block, kMemNewDelete);
}
} // namespace

// A size of 0 asks for 4 bytes.
void* operator new(std::size_t size)
{
    return AllocateOrThrow(size == 0 ? 4 : size, kNewAlignment, "Overloaded New");
}

void* operator new[](std::size_t size)
{
    return AllocateOrThrow(size == 0 ? 4 : size, kNewAlignment, "Overloaded New[]");
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return AllocateOrNull(size, kNewAlignment, "Overloaded New");
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return AllocateOrNull(size, kNewAlignment, "Overloaded New[]");
}

void* operator new(std::size_t size, std::align_val_t align)
{
    return AllocateOrThrow(size == 0 ? 4 : size, NewAlignment(align), "Overloaded New");
}

void* operator new[](std::size_t size, std::align_val_t align)
{
    return AllocateOrThrow(size == 0 ? 4 : size, NewAlignment(align), "Overloaded New[]");
}

void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    return AllocateOrNull(size, NewAlignment(align), "Overloaded New");
}

void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    return AllocateOrNull(size, NewAlignment(align), "Overloaded New[]");
}

void operator delete(void* block) noexcept
{
    Free(block);
}
void operator delete[](void* block) noexcept
{
    Free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept
{
    Free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    Free(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    Free(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    Free(block);
}
void operator delete(void* block, std::align_val_t) noexcept
{
    Free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept
{
    Free(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept
{
    Free(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept
{
    Free(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    Free(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    Free(block);
}
