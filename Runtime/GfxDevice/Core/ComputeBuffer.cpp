/*
 * Manages the lifetime of compute buffers on top of the graphics device and keeps a list of the
 * live ones. The real device hands out and takes back the IDs, while creation, upload and
 * destruction go through GetGfxDevice. A buffer ID of 0 marks an object without a device buffer,
 * and the methods test for it before using the device. Destruction requested off the main thread
 * is parked in a locked queue, which DestroyQueued empties through a player loop hook that Create
 * installs.
 */
#include "Runtime/GfxDevice/Core/ComputeBuffer.h"

#include "Runtime/Base/Sync/Mutex.h"
#include "Runtime/Base/Sync/ThreadId.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"

#include <memory>
#include <vector>

namespace
{
// A circular list whose head is no buffer; made on first use.
ListElement& LiveBuffers()
{
    static ListElement* s_Head = [] {
        static ListElement head;
        head.InitializeAsHead();
        return &head;
    }();
    return *s_Head;
}
// Buffers whose destruction arrived off the main thread.
struct QueuedComputeBufferDestructions
{
    Mutex mutex;
    std::vector<ComputeBuffer*> buffers;
};

QueuedComputeBufferDestructions& GetQueuedComputeBufferDestructions()
{
    static QueuedComputeBufferDestructions s_Queue;
    return s_Queue;
}
} // namespace

// Can be called on a buffer already in use, as Release first drops the old one. That also runs on
// a fresh object, so RemoveFromList has to accept an element that is in no list.
void ComputeBuffer::Create(std::uint64_t count, std::uint64_t stride, std::uint32_t type)
{
    GetPlayerLoopHooks().destroyQueuedComputeBuffers = &ComputeBuffer::DestroyQueued;
    Release();
    m_Count = count;
    m_Stride = stride;
    m_Type = type;
    ListElement& head = LiveBuffers();
    // Inserts right behind the head, so the newest buffer comes first.
    InsertBefore(*head.GetNext());
    m_BufferID = static_cast<std::uint32_t>(GetRealGfxDevice().CreateComputeBufferID());
    GetGfxDevice().CreateComputeBuffer(static_cast<ComputeBufferID>(m_BufferID), count, stride, type);
}

void ComputeBuffer::Release()
{
    if (m_BufferID != 0)
    {
        // Destroyed before its ID is freed, so the ID cannot be handed out again while the device
        // buffer still exists.
        GetGfxDevice().DestroyComputeBuffer(static_cast<ComputeBufferID>(m_BufferID));
        GetRealGfxDevice().FreeComputeBufferID(static_cast<ComputeBufferID>(m_BufferID));
        m_BufferID = 0;
    }
    RemoveFromList();
}

void ComputeBuffer::SetData(const void* data, std::size_t length)
{
    if (data == nullptr || length == 0 || m_BufferID == 0)
        return;
    const std::uint64_t whole = m_Count * m_Stride;
    std::uint64_t bytes = whole < length ? whole : length;
    // Rounds down to whole elements: 10 elements of 16 bytes given 50 bytes upload 48. A zero
    // stride gives 0 and avoids the division.
    bytes = m_Stride != 0 ? bytes / m_Stride * m_Stride : 0;
    GetGfxDevice().SetComputeBufferData(static_cast<ComputeBufferID>(m_BufferID), data,
                                        static_cast<std::size_t>(bytes));
}

void ComputeBuffer::CopyCount(const ComputeBuffer* source, const ComputeBuffer* destination,
                              std::uint32_t destinationOffset)
{
    if (source == nullptr || destination == nullptr || source->m_BufferID == 0 || destination->m_BufferID == 0)
        return;
    // Either flag is enough; for other buffer types the call does nothing.
    if ((source->m_Type & (kComputeBufferAppend | kComputeBufferCounter)) == 0)
        return;
    GetGfxDevice().CopyComputeBufferCount(static_cast<ComputeBufferID>(source->m_BufferID),
                                          static_cast<ComputeBufferID>(destination->m_BufferID), destinationOffset);
}

// Takes ownership, so the buffer must come from new and must not be used by the caller afterwards.
void ComputeBuffer::DestroyFromAnyThread(ComputeBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    if (!CurrentThreadIsMainThread())
    {
        QueuedComputeBufferDestructions& queue = GetQueuedComputeBufferDestructions();
        AutoLock lock(queue.mutex);
        queue.buffers.push_back(buffer);
        return;
    }
    std::unique_ptr<ComputeBuffer> owned(buffer);
}

void ComputeBuffer::DestroyQueued()
{
    std::vector<ComputeBuffer*> buffers;
    {
        QueuedComputeBufferDestructions& queue = GetQueuedComputeBufferDestructions();
        AutoLock lock(queue.mutex);
        // Swapped out under the lock and deleted after it is released, so other threads can queue
        // more meanwhile; those wait for the next call.
        buffers.swap(queue.buffers);
    }
    for (ComputeBuffer* buffer : buffers)
        std::unique_ptr<ComputeBuffer> owned(buffer);
}

std::size_t ComputeBuffer::GetQueuedCount()
{
    QueuedComputeBufferDestructions& queue = GetQueuedComputeBufferDestructions();
    AutoLock lock(queue.mutex);
    return queue.buffers.size();
}

ComputeBuffer* ComputeBuffer::GetFirstLive()
{
    ListElement& head = LiveBuffers();
    // The head is not a ComputeBuffer, so it has to be ruled out before the cast.
    return head.GetNext() != &head ? static_cast<ComputeBuffer*>(head.GetNext()) : nullptr;
}

// Meant for a buffer still in the list; fetch the next one before releasing the current.
ComputeBuffer* ComputeBuffer::GetNextLive() const
{
    const ListElement& head = LiveBuffers();
    return GetNext() != &head ? static_cast<ComputeBuffer*>(GetNext()) : nullptr;
}
