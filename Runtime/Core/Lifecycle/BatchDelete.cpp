#include "Runtime/Core/Lifecycle/BatchDelete.h"

#include "Runtime/Base/CommandStream/CommandStreamBuffer.h"
#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Threads/Thread.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"

#include <algorithm>
#include <memory>

namespace
{
constexpr std::uint32_t kStreamSizeBytes = 1048576;

// One record: the count, then the pointers.
void SendRecord(CommandStreamBuffer& stream, Object* const* objects, std::uint32_t count);

struct BatchDeleteThread
{
    // Also at process exit when nobody stopped the thread: the empty record
    // ends it before the stream it waits on goes away.
    ~BatchDeleteThread()
    {
        if (!thread.IsRunning())
            return;
        SendRecord(stream, nullptr, 0);
        ThreadWaitForExit(thread, 0);
    }

    Thread thread;
    CommandStreamBuffer stream;
};

// Owned by the main thread; the delete thread only reads the stream.
std::unique_ptr<BatchDeleteThread> s_DeleteThread;

void* BatchDeleteThreadMain(void* userData)
{
    CommandStreamBuffer& stream = *static_cast<CommandStreamBuffer*>(userData);
    for (;;)
    {
        std::uint32_t count = 0;
        if (!stream.ReadValue(count) || count == 0)
            break;
        Object* const* objects = static_cast<Object* const*>(
            stream.GetReadPointer(count * static_cast<std::uint32_t>(sizeof(Object*)),
                                  alignof(Object*)));
        if (objects == nullptr)
            break;
        for (std::uint32_t i = 0; i < count; ++i)
            DeleteObjectMemory(objects[i]);
        stream.ReleaseReadData();
    }
    stream.ReleaseReadData();
    return nullptr;
}

void SendRecord(CommandStreamBuffer& stream, Object* const* objects, std::uint32_t count)
{
    stream.WriteValue(count);
    if (count != 0)
    {
        void* slots = stream.GetWritePointer(count * static_cast<std::uint32_t>(sizeof(Object*)),
                                             alignof(Object*));
        if (slots != nullptr)
            std::copy(objects, objects + count, static_cast<Object**>(slots));
    }
    stream.SendWriteSignal();
}
} // namespace

BatchDelete BatchDeleteBegin(std::uint32_t count)
{
    BatchDelete batch;
    batch.reservedSize = std::min(count, BatchDelete::kMaxObjects);
    return batch;
}

void BatchDeleteAdd(BatchDelete& batch, Object* object)
{
    if (object == nullptr)
        return;
    DetachObjectFromFileForDestruction(*object);
    if (batch.objectCount >= batch.reservedSize)
    {
        BatchDeleteCommit(batch);
        batch.reservedSize = BatchDelete::kMaxObjects;
    }
    batch.objects[batch.objectCount++] = object;
}

namespace
{
// Unregisters every object, then hands them to the delete thread in records
// of at most 256 (or frees them at once without the thread). The record is
// written only after all are unregistered: a destroyed-event handler may
// commit a batch of its own meanwhile, and the thread must never free an
// object still being unregistered. Each takes the registry lock only to
// leave the map: the handlers may load, which takes the persistent
// manager's locks first.
void UnregisterAndDelete(Object* const* objects, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        objects[i]->UnregisterForDestruction();
    if (s_DeleteThread == nullptr)
    {
        for (std::size_t i = 0; i < count; ++i)
            DeleteObjectMemory(objects[i]);
        return;
    }
    for (std::size_t start = 0; start < count; start += BatchDelete::kMaxObjects)
    {
        const std::size_t end = std::min<std::size_t>(count, start + BatchDelete::kMaxObjects);
        SendRecord(s_DeleteThread->stream, objects + start, static_cast<std::uint32_t>(end - start));
    }
}
} // namespace

void BatchDeleteCommit(BatchDelete& batch)
{
    const std::uint32_t count = batch.objectCount;
    batch.objectCount = 0;
    if (count == 0)
        return;
    // A copy: unregistering may run code that reuses the batch.
    Object* objects[BatchDelete::kMaxObjects];
    std::copy(batch.objects, batch.objects + count, objects);
    UnregisterAndDelete(objects, count);
}

void DeleteObjectsByInstanceID(const InstanceID* instanceIDs, std::size_t count)
{
    // Every object is unregistered before the first is freed, so objects whose
    // links were never checked (a half-loaded scene) may point at each other
    // in any way while they are told to let go.
    dynamic_array<Object*> objects(kMemTempAlloc);
    objects.reserve(count);
    // Looked up under the registry lock (another thread may be registering
    // what it loaded). These are unloads, not destructions: each object keeps
    // its place in its file, so a later look-up of its ID (a bundle's asset
    // loaded again) reads it back from the file that is still open.
    {
        ObjectCreationAutoLock lock;
        for (std::size_t i = 0; i < count; ++i)
        {
            if (Object* object = FindObjectInInstanceIDMap(instanceIDs[i]))
                objects.push_back(object);
        }
    }
    UnregisterAndDelete(objects.data(), objects.size());
}

bool StartBatchDeleteThread()
{
    if (s_DeleteThread != nullptr)
        return true;
    auto deleteThread = std::make_unique<BatchDeleteThread>();
    if (!deleteThread->stream.Create(CommandStreamBuffer::kModeThreaded, kStreamSizeBytes))
        return false;
    deleteThread->thread.m_Name = "BatchDeleteObjects";
    if (!ThreadRun(deleteThread->thread, &BatchDeleteThreadMain, &deleteThread->stream))
        return false;
    s_DeleteThread = std::move(deleteThread);
    return true;
}

void StopBatchDeleteThread()
{
    s_DeleteThread.reset();
}

bool IsBatchDeleteThreadRunning()
{
    return s_DeleteThread != nullptr;
}
