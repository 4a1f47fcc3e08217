// The collision events a particle system records for scripts: one record per
// collision with a collider, kept in two buffers inside the particle storage
// so that scripts read the last completed frame while the running frame
// fills the other. The collision module fills, swaps and delivers them; this
// header only holds them. One thread at a time, as the storage.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/Vector3f.h"

#include <cstdint>

// Points and vectors in world space; the velocity includes the animated
// velocity and is taken before the bounce. 44 bytes.
struct CollisionEventRecord
{
    Vector3f intersection;
    Vector3f normal;
    Vector3f velocity;
    std::int32_t colliderInstanceID;
    // The rigid body the collider is attached to, else the collider.
    std::int32_t targetInstanceID;
};

struct CollisionEventBuffers
{
    dynamic_array<CollisionEventRecord> events[2];
    // The buffer of the running frame; the other holds the last completed one.
    int currentIndex = 0;

    // Both buffers empty, the first one current.
    void Init()
    {
        Release();
        currentIndex = 0;
    }
    // Frees both buffers.
    void Release()
    {
        events[0].clear_dealloc();
        events[1].clear_dealloc();
    }
};
