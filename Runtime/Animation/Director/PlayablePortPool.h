// The pool of PlayableConnections records: every playable keeps its input and
// output ports in one record of size class 0 to 4 (4 << class ports per
// array). Take, Return and Grow may run on any thread (lock-free free lists
// and atomic counters); Trim runs on the main thread at frame begin, before
// any job of the frame, and Create/Destroy of the pool with the director
// manager.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Jobs/AtomicStack.h"

#include <cstdint>

class Playable;

// One end of an edge: the weight (inputs only; outputs write 0) and the node
// at the other end, null when empty, or for an output bound to a player the
// PlayerOutputMark.
struct PlayablePort
{
    float weight;
    Playable* node;
};

// Pooled record of a playable's ports. The first word is the free-list link.
struct PlayableConnections
{
    AtomicNode link;
    dynamic_array<PlayablePort> inputs;
    dynamic_array<PlayablePort> outputs;
    std::int32_t sizeClass;

    explicit PlayableConnections(int klass);
};

class PlayablePortPool
{
public:
    static constexpr int kSizeClassCount = 5;

    // Creates the five free lists (and destroys them with every idle
    // record). Between Destroy and the next Create a take allocates a record
    // and a return frees it, so playables outliving the pool stay sound.
    void Create();
    void Destroy();

    // A record of class c (0..4) with both arrays empty.
    PlayableConnections* Take(int sizeClass);
    // Back onto its class's free list.
    void Return(PlayableConnections* record);
    // The record that holds these ports once they need more room: the next
    // class's record (ports copied, the old one returned) or, at class 4, the
    // same record with both capacities doubled.
    PlayableConnections* Grow(PlayableConnections* record);
    // Frame begin: after a take had to create a record, refills each class
    // that created records and has an empty free list with created x growth
    // factor new records; then clears the flag.
    void Trim();

    int GetCreatedCount(int sizeClass) const;
    int GetInUseCount(int sizeClass) const;
    bool IsExhausted() const;

private:
    PlayableConnections* CreateRecord(int sizeClass);
    static void FreeRecord(PlayableConnections* record);
    void SetExhausted();

    float m_GrowthFactor = 1.0f;
    std::int32_t m_Exhausted = 0;
    std::int32_t m_Created[kSizeClassCount] = {};
    std::int32_t m_InUse[kSizeClassCount] = {};
    AtomicStack* m_FreeLists[kSizeClassCount] = {};
};

// The process-wide pool beside the director manager (its lists exist while
// the manager does).
PlayablePortPool& GetPlayablePortPool();
