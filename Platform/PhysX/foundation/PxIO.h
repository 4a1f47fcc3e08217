// Byte streams through which cooked meshes travel: cooking writes to an
// output stream, the physics object reads a mesh back from an input stream.
// The host supplies both.
#pragma once

#include "Platform/PhysX/foundation/PxSimpleTypes.h"

namespace physx
{
class PxInputStream
{
public:
    // Copies up to count bytes into dest; returns how many it copied (fewer
    // at the end of the stream).
    virtual PxU32 read(void* dest, PxU32 count) = 0;
    virtual ~PxInputStream() {}
};

class PxOutputStream
{
public:
    // Appends count bytes; returns how many were taken.
    virtual PxU32 write(const void* src, PxU32 count) = 0;
    virtual ~PxOutputStream() {}
};
} // namespace physx
