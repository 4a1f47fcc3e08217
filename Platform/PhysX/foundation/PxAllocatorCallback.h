// The host's memory for every allocation of the layer and of the library
// under it. Called on any thread.
#pragma once

#include <cstddef>

namespace physx
{
class PxAllocatorCallback
{
public:
    virtual ~PxAllocatorCallback() {}
    // A block of at least size bytes aligned to 16, or null. typeName, file
    // and line say what it is for.
    virtual void* allocate(std::size_t size, const char* typeName, const char* filename,
                           int line) = 0;
    virtual void deallocate(void* ptr) = 0;
};
} // namespace physx
