/*
 * Keeps one list of command buffers per event in a single memory block, with the count in front
 * and the lists constructed in place behind it. Add takes one reference per entry, and Remove or
 * ReleaseRenderEventBuffers gives it back. The block must be made by CreateRenderEventLists and
 * ended by DestroyRenderEventLists, since the lists are not members and no destructor would reach
 * them.
 */
#include "Runtime/Camera/RenderEvents/RenderEventLists.h"

#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Camera/RenderEvents/RenderingCommandBuffer.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"

#include <algorithm>
#include <new>

namespace
{
using EventList = dynamic_array<RenderingCommandBuffer*>;

// The lists follow the header at the first suitably aligned offset.
constexpr std::size_t kListsOffset = (sizeof(RenderEventLists) + alignof(EventList) - 1) & ~(alignof(EventList) - 1);
} // namespace

// Finds the lists by address arithmetic alone, so it is valid only on an object that
// CreateRenderEventLists made. With a 4-byte header and lists aligned to 8, the offset is (4 + 7)
// & ~7 = 8.
dynamic_array<RenderingCommandBuffer*>* RenderEventLists::Lists()
{
    return reinterpret_cast<EventList*>(reinterpret_cast<char*>(this) + kListsOffset);
}

const dynamic_array<RenderingCommandBuffer*>* RenderEventLists::Lists() const
{
    return reinterpret_cast<const EventList*>(reinterpret_cast<const char*>(this) + kListsOffset);
}

const dynamic_array<RenderingCommandBuffer*>* RenderEventLists::GetList(int event) const
{
    return event >= 0 && event < m_Count ? Lists() + event : nullptr;
}

// Duplicates are allowed: adding a buffer twice gives two entries and two references.
bool RenderEventLists::Add(int event, RenderingCommandBuffer* buffer)
{
    if (buffer == nullptr || event < 0 || event >= m_Count)
        return false;
    buffer->AddRef();
    Lists()[event].push_back(buffer);
    return true;
}

void RenderEventLists::Remove(int event, RenderingCommandBuffer* buffer)
{
    if (event < 0 || event >= m_Count)
        return;
    EventList& list = Lists()[event];
    // For a list A, B, A and buffer A, the kept part is B alone and removed is 2, so A is released
    // twice. The releases come after the erase, because the last one may destroy the buffer while
    // the list still named it.
    const auto kept = std::remove(list.begin(), list.end(), buffer);
    const std::size_t removed = static_cast<std::size_t>(list.end() - kept);
    list.erase(kept, list.end());
    for (std::size_t i = 0; i < removed; ++i)
        buffer->Release();
}

RenderEventLists* CreateRenderEventLists(int count)
{
    if (count < 1)
        return nullptr;
    // One allocation holds the header, the padding and all the lists, aligned for the stricter of
    // the two types.
    const std::size_t size = kListsOffset + sizeof(EventList) * static_cast<std::size_t>(count);
    void* memory = MemoryAllocate(size, kMemRenderer, std::max(alignof(RenderEventLists), alignof(EventList)),
                                  __FILE__, __LINE__);
    RenderEventLists* lists = ::new (memory) RenderEventLists();
    lists->m_Count = count;
    EventList* first = lists->Lists();
    for (int i = 0; i < count; ++i)
        ::new (static_cast<void*>(first + i)) EventList(kMemRenderer);
    return lists;
}

void DestroyRenderEventLists(RenderEventLists* lists)
{
    if (lists == nullptr)
        return;
    // Teardown runs inside out: buffer references first, then the lists, then the header whose
    // m_Count bounds the loop, and last the memory.
    ReleaseRenderEventBuffers(*lists);
    EventList* first = lists->Lists();
    for (int i = 0; i < lists->m_Count; ++i)
        first[i].~EventList();
    lists->~RenderEventLists();
    MemoryFree(lists, kMemRenderer);
}

void ReleaseRenderEventBuffers(RenderEventLists& lists)
{
    for (int event = 0; event < lists.GetEventCount(); ++event)
    {
        // Detach first: a buffer's destruction must not see its own list.
        EventList taken(kMemRenderer);
        taken.swap(lists.Lists()[event]);
        for (RenderingCommandBuffer* buffer : taken)
            buffer->Release();
    }
}

// The temporary lists are emptied even without a pool. A buffer listed under several events is
// visited several times, but its list is already empty after the first visit, so no texture is
// given back twice.
void ReleaseCommandBufferTemporaries(RenderEventLists& lists)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    for (int event = 0; event < lists.GetEventCount(); ++event)
    {
        for (RenderingCommandBuffer* buffer : *lists.GetList(event))
        {
            dynamic_array<RenderingCommandBuffer::TemporaryTexture>& temporaries = buffer->GetTemporaries();
            if (pool != nullptr)
            {
                for (const RenderingCommandBuffer::TemporaryTexture& entry : temporaries)
                    pool->Release(entry.texture);
            }
            temporaries.clear();
        }
    }
}
