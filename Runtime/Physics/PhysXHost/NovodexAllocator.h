// The 3D physics library's memory: blocks under the memory label "Physics",
// aligned to 16. Any thread.
#pragma once

#include "Platform/PhysX/foundation/PxAllocatorCallback.h"

class NovodexAllocator final : public physx::PxAllocatorCallback
{
public:
    // The type name, file and line are not kept.
    void* allocate(std::size_t size, const char* typeName, const char* filename, int line) override;
    void deallocate(void* ptr) override;
};
