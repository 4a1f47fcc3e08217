// The collision events a particle system records for scripts: one record per
// collision with a collider, kept in two buffers inside the particle storage
// so that scripts read the last completed frame while the running frame
// fills the other. The collision module fills them; the end of the frame
// swaps them and delivers the messages; scripts query the completed frame.
// One thread at a time, as the storage.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/Vector3f.h"

#include <cstddef>
#include <cstdint>

namespace Orvix
{
class GameObject;
}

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

// One event as scripts receive it: the record without its target. 40 bytes.
struct ParticleCollisionEvent
{
    Vector3f intersection;
    Vector3f normal;
    Vector3f velocity;
    std::int32_t colliderInstanceID;
};
static_assert(sizeof(ParticleCollisionEvent) == 40, "the script value type's layout");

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

    dynamic_array<CollisionEventRecord>& GetCurrent() { return events[currentIndex]; }
    const dynamic_array<CollisionEventRecord>& GetPrevious() const { return events[currentIndex ^ 1]; }

    // End of frame: the running frame's buffer becomes the completed one and
    // the other is emptied (its memory released) for the next frame.
    void Swap()
    {
        currentIndex = (currentIndex + 1) % 2;
        events[currentIndex].clear_dealloc();
    }
    // "OnParticleCollision" to the system's game object (argument: the
    // target's game object) and to the target's (argument: the system's),
    // once per run of completed events with one target. Targets that are gone
    // or are not components on a game object get nothing. Main thread.
    void DeliverMessages(Orvix::GameObject& systemGameObject) const;
    // Copies the completed events whose target belongs to the game object
    // with that instance ID, in their order, up to capacity; how many.
    // Main thread (the targets are looked up).
    std::size_t GetEvents(std::int32_t gameObjectInstanceID, ParticleCollisionEvent* out,
                          std::size_t capacity) const;
    std::size_t GetPreviousCount() const { return GetPrevious().size(); }
};
