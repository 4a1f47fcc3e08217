// System.GC: the collector's collection count and the heap bytes in use.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include <cstdint>

namespace System
{
struct GC : Object
{
    // Every generation is the one heap: each answers the collection count.
    // A negative generation raises ArgumentOutOfRangeException.
    static std::int32_t CollectionCount(std::int32_t generation);
    // Heap bytes in use, after a full collection when forced.
    static std::int64_t GetTotalMemory(bool forceFullCollection);
};
} // namespace System
