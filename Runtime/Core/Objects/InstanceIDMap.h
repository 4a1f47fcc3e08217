// The process-wide map from instance ID to live object: sparsehash's
// dense_hash_map with empty key -1 and deleted key -2, sized for 131,072
// buckets from the start so that loading large scenes does not rehash (the
// library's load limits apply: it grows above one half and shrinks below one
// fifth). Bucket arrays use label STL; the map object itself BaseObject.
//
// Include this header only to walk or inspect the map; lookups go through
// ObjectRegistry.h. The map exists between the registrar's start-up and
// shut-down callbacks and is guarded by the registry lock.
#pragma once

#include "Runtime/Base/Memory/StlAllocator.h"
#include "Runtime/Core/Objects/InstanceID.h"

#include <sparsehash/dense_hash_map>

#include <cstddef>
#include <cstdint>
#include <functional>

class Object;

// Robert Jenkins' 32-bit integer hash.
struct InstanceIDHash
{
    std::size_t operator()(InstanceID instanceID) const
    {
        std::uint32_t a = static_cast<std::uint32_t>(instanceID);
        a = (a + 0x7ed55d16u) + (a << 12);
        a = (a ^ 0xc761c23cu) ^ (a >> 19);
        a = (a + 0x165667b1u) + (a << 5);
        a = (a + 0xd3a2646cu) ^ (a << 9);
        a = (a + 0xfd7046c5u) + (a << 3);
        a = (a ^ 0xb55a4f09u) ^ (a >> 16);
        return a;
    }
};

typedef google::dense_hash_map<InstanceID, Object*, InstanceIDHash, std::equal_to<InstanceID>,
                               StlAllocator<std::pair<const InstanceID, Object*>, kMemSTL>>
    InstanceIDMap;

enum : InstanceID
{
    kInstanceIDMapEmptyKey = -1,
    kInstanceIDMapDeletedKey = -2,
};

// Null outside engine start-up and shut-down.
InstanceIDMap* GetInstanceIDMap();
