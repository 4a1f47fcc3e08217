// Batched deletion: objects destroyed together (a GameObject hierarchy, the
// sweep of unreferenced assets) are unregistered on the main thread in
// batches of at most 256, and their destructors and frees run on the
// "BatchDeleteObjects" thread. Each committed batch travels to that thread as
// one record of its 1 MiB command stream: a 32-bit count, then (aligned to 8)
// that many object pointers, null slots skipped; a count of 0 ends the thread.
//
// Batches are begun, filled and committed on the main thread. Without the
// thread (before StartBatchDeleteThread, after StopBatchDeleteThread) a
// commit frees its objects at once on the calling thread.
#pragma once

#include "Runtime/Core/Objects/InstanceID.h"

#include <cstddef>
#include <cstdint>

class Object;

struct BatchDelete
{
    static constexpr std::uint32_t kMaxObjects = 256;

    std::uint32_t reservedSize = 0;
    std::uint32_t objectCount = 0;
    Object* objects[kMaxObjects];
};

// A batch with room for min(count, 256) objects.
BatchDelete BatchDeleteBegin(std::uint32_t count);
// Detaches a persistent object from its file, then appends it; a full batch
// is committed first and a new one of 256 begun.
void BatchDeleteAdd(BatchDelete& batch, Object* object);
// Every object is unregistered (its ID leaves the map under the registry
// lock, destroyed events, PrepareForDelete, wrapper released); then the
// record goes to the delete thread. The batch is empty afterwards.
void BatchDeleteCommit(BatchDelete& batch);
// Unloads the objects registered under the IDs (unregistered IDs are
// skipped, nothing is loaded): every one is unregistered before the first is
// freed, then they go to the thread in records of 256. Objects of files stay
// loadable from them under the same IDs.
void DeleteObjectsByInstanceID(const InstanceID* instanceIDs, std::size_t count);

// Engine initialisation and clean-up. Stopping sends the empty record, waits
// until every record before it was freed and releases the stream.
bool StartBatchDeleteThread();
void StopBatchDeleteThread();
bool IsBatchDeleteThreadRunning();
