// Two-level segregated fit heap over one fixed memory area: constant-time
// allocation and freeing with immediate merging of free neighbours. All
// control data lives at the start of the area. Takes no locks: its one user,
// the dynamic heap allocator, calls it under its own mutex.
#pragma once

#include <cstddef>

typedef void* TLSFHeap;
// Called for every physical block of a heap by TLSFWalk.
typedef void (*TLSFWalker)(void* data, std::size_t size, int used, void* user);

// Control structure size and the smallest area a heap can be made over.
constexpr std::size_t kTLSFControlSize = 6536;
constexpr std::size_t kTLSFMinimumAreaSize = 6576;

// Makes a heap over bytes of memory; null (with a console line) when the
// area is too small or too large.
TLSFHeap TLSFCreate(void* memory, std::size_t bytes);
void TLSFDestroy(TLSFHeap heap);
void* TLSFAllocate(TLSFHeap heap, std::size_t size);
void* TLSFAllocateAligned(TLSFHeap heap, std::size_t align, std::size_t size);
void* TLSFReallocateAligned(TLSFHeap heap, void* block, std::size_t align, std::size_t size);
void TLSFFree(TLSFHeap heap, void* block);
std::size_t TLSFBlockSize(const void* block);
// 0 when the heap is sound, otherwise minus the number of violations found.
int TLSFCheck(TLSFHeap heap);
// Without a walker, prints every block to the console.
void TLSFWalk(TLSFHeap heap, TLSFWalker walker, void* user);

// True when block is the start of a block that is currently free: freeing it
// again would corrupt the lists.
bool TLSFIsFreeBlock(const void* block);
