/*
 * Keeps the set of enabled GUI elements by instance ID and gives each element its hit test and
 * depth. Elements queue add and remove requests, and the set changes only when ApplyPending
 * replays them, so it holds still while a layer walks it. The set's nodes come from a pool that
 * outlives the registry, which can be created and destroyed repeatedly.
 */
#include "Runtime/Camera/GUI/GUIElement.h"

#include "Runtime/Base/Containers/MemoryPool.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Camera/GUI/GUIElementRegistry.h"
#include "Runtime/Core/Scene/Transform/Transform.h"

#include <cstdlib>
#include <memory>
#include <new>

namespace
{
constexpr int kGUINodePoolBubbleBytes = 32 * 1024;
// Room for a set node of a 32-bit key.
constexpr int kGUISetNodeBlockBytes = 64;

std::unique_ptr<GUIElementRegistry> s_GUIElementRegistry;

// Made on first use and kept for the process: nodes may be freed after any
// shut-down step.
alignas(MemoryPool) unsigned char s_GUINodePoolStorage[sizeof(MemoryPool)];
MemoryPool* s_GUINodePool = nullptr;

MemoryPool& GUINodePool()
{
    if (s_GUINodePool == nullptr)
        s_GUINodePool = ::new (static_cast<void*>(s_GUINodePoolStorage)) MemoryPool(
            false, "mempoolalloc", kGUISetNodeBlockBytes, kGUINodePoolBubbleBytes, kMemPoolAlloc);
    return *s_GUINodePool;
}
} // namespace

template <class T> T* GUIRegistryNodeAllocator<T>::allocate(std::size_t count)
{
    const std::size_t bytes = count * sizeof(T);
    void* memory = bytes <= static_cast<std::size_t>(kGUISetNodeBlockBytes)
                       ? GUINodePool().Allocate(bytes)
                       : MemoryAllocate(bytes, kMemPoolAlloc, alignof(T), __FILE__, __LINE__);
    // The pools have reported the failure; a set cannot go on without its node.
    if (memory == nullptr)
        std::abort();
    return static_cast<T*>(memory);
}

// The size test must stay the same as in allocate, or a block would go back to the wrong
// allocator.
template <class T> void GUIRegistryNodeAllocator<T>::deallocate(T* pointer, std::size_t count)
{
    if (count * sizeof(T) <= static_cast<std::size_t>(kGUISetNodeBlockBytes))
        GUINodePool().Deallocate(pointer);
    else
        MemoryFree(pointer, kMemPoolAlloc);
}

GUIElementRegistry::GUIElementRegistry() : m_Pending(kMemRenderer) {}

// Defined here because destroying the set instantiates the node allocator, whose member functions
// have their bodies only in this source file.
GUIElementRegistry::~GUIElementRegistry() = default;

void GUIElementRegistry::QueueAdd(InstanceID instanceID)
{
    m_Pending.push_back(PendingChange{1, instanceID});
}

void GUIElementRegistry::QueueRemove(InstanceID instanceID)
{
    m_Pending.push_back(PendingChange{0, instanceID});
}

void GUIElementRegistry::ApplyPending()
{
    for (const PendingChange& change : m_Pending)
    {
        // Inserting a present ID or erasing an absent one changes nothing, so repeated requests do
        // no harm.
        if (change.add != 0)
            m_Elements.insert(change.instanceID);
        else
            m_Elements.erase(change.instanceID);
    }
    m_Pending.clear();
}

GUIElementRegistry* GetGUIElementRegistry()
{
    return s_GUIElementRegistry.get();
}

void CreateGUIElementRegistry()
{
    if (s_GUIElementRegistry == nullptr)
        s_GUIElementRegistry = std::make_unique<GUIElementRegistry>();
}

void DestroyGUIElementRegistry()
{
    s_GUIElementRegistry.reset();
}

void GUIElement::AddToManager()
{
    // Without a registry the request is dropped, not kept for a registry created later.
    if (GUIElementRegistry* registry = GetGUIElementRegistry())
        registry->QueueAdd(GetInstanceID());
}

void GUIElement::RemoveFromManager()
{
    if (GUIElementRegistry* registry = GetGUIElementRegistry())
        registry->QueueRemove(GetInstanceID());
}

// With x = 10 and width = 20, a point at 10 hits and one at 30 misses, so neighbours sharing an
// edge never both match there. A rectangle of zero width or height cannot be hit.
bool GUIElement::HitTest(const Vector2f& point, const Rectf& cameraRect)
{
    const Rectf r = GetScreenRect(cameraRect);
    // Written so that a NaN anywhere fails a comparison.
    return r.x <= point.x && point.x < r.x + r.width && r.y <= point.y && point.y < r.y + r.height;
}

float GUIElement::GetDepth() const
{
    const Transform* transform = GetTransformPtr();
    // This is the local z, so moving a parent does not change the depth.
    return transform != nullptr ? transform->GetLocalPosition().z : 0.0f;
}
