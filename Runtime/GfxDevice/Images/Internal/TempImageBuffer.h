// A temporary block under label TempAlloc, freed when it goes out of scope;
// for decode buffers and mip-chain scratch rows. Lives for one call, on the
// thread that made it.
#pragma once

#include "Runtime/Base/Memory/Memory.h"

#include <cstddef>

class TempImageBuffer
{
public:
    explicit TempImageBuffer(std::size_t bytes)
        : m_Data(MemoryAllocate(bytes, kMemTempAlloc, 16, "", __LINE__))
    {
    }
    ~TempImageBuffer() { MemoryFree(m_Data, kMemTempAlloc); }
    TempImageBuffer(const TempImageBuffer&) = delete;
    TempImageBuffer& operator=(const TempImageBuffer&) = delete;

    template <class T> T* As() const { return static_cast<T*>(m_Data); }

private:
    void* m_Data;
};
