// The registry of GUI elements every camera's GUI layer draws: an ordered set
// of instance IDs (ascending) and the list of add and remove requests made
// since the last GUI layer render. Set nodes come from a fixed-size pool
// ("mempoolalloc", one node per block, 32 KB bubbles) made on first use and
// kept for the process. Created by the GUILayer class's post-initialisation,
// destroyed by its clean-up. Main thread; no lock.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Core/Objects/InstanceID.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>

// The set's node allocator: blocks of the shared pool.
template <class T> struct GUIRegistryNodeAllocator
{
    typedef T value_type;
    GUIRegistryNodeAllocator() = default;
    template <class U> GUIRegistryNodeAllocator(const GUIRegistryNodeAllocator<U>&) {}
    T* allocate(std::size_t count);
    void deallocate(T* pointer, std::size_t count);
    template <class U> bool operator==(const GUIRegistryNodeAllocator<U>&) const { return true; }
};

class GUIElementRegistry
{
public:
    typedef std::set<InstanceID, std::less<InstanceID>, GUIRegistryNodeAllocator<InstanceID>>
        ElementSet;

    GUIElementRegistry();
    ~GUIElementRegistry();
    GUIElementRegistry(const GUIElementRegistry&) = delete;
    GUIElementRegistry& operator=(const GUIElementRegistry&) = delete;

    // Constant-time appends; the set is untouched until ApplyPending.
    void QueueAdd(InstanceID instanceID);
    void QueueRemove(InstanceID instanceID);
    // Every request in order (a later one wins for the same ID), then the
    // list is emptied.
    void ApplyPending();

    const ElementSet& GetElements() const { return m_Elements; }
    std::size_t GetPendingCount() const { return m_Pending.size(); }

private:
    struct PendingChange
    {
        // 1 add, 0 remove.
        std::uint8_t add;
        InstanceID instanceID;
    };

    ElementSet m_Elements;
    dynamic_array<PendingChange> m_Pending;
};

// Null outside the GUILayer class's initialised lifetime.
GUIElementRegistry* GetGUIElementRegistry();
void CreateGUIElementRegistry();
void DestroyGUIElementRegistry();
