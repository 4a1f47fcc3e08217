// IntegrationRing: the single-producer single-consumer queue of instance IDs
// that a load operation fills on the loading thread and the main thread
// drains in time slices. Unbounded: chunks of power-of-two sizes are linked
// as needed (the first has 4096 bytes; each new one is at least the total
// capacity so far), and the reader drops chunks it has finished.
#pragma once

#include "Runtime/Core/Objects/InstanceID.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class IntegrationRing
{
public:
    static constexpr std::size_t kFirstChunkBytes = 4096;

    IntegrationRing() = default;
    ~IntegrationRing();
    IntegrationRing(const IntegrationRing&) = delete;
    IntegrationRing& operator=(const IntegrationRing&) = delete;

    // Writer side (one thread).
    void Push(InstanceID instanceID);
    // Reader side (one thread): false when nothing is queued. Drops a
    // finished head chunk it finds.
    bool Peek(InstanceID& instanceID);
    void Pop();
    bool IsEmpty() const { return m_QueuedBytes.load() == 0; }

    std::size_t GetCapacityBytes() const { return m_CapacityBytes.load(); }
    std::size_t GetQueuedBytes() const { return m_QueuedBytes.load(); }
    // Sizes of the linked chunks, head first (for tests; no writer may run).
    std::size_t GetChunkCount() const;
    std::size_t GetChunkSize(std::size_t index) const;
    // Frees every chunk; no writer may run.
    void Free();

private:
    struct Chunk
    {
        std::uint8_t* data;
        std::size_t size;
        // Running byte counters; masked by size - 1.
        std::atomic<std::size_t> readPosition{0};
        std::atomic<std::size_t> writePosition{0};
        std::atomic<Chunk*> next{nullptr};
    };
    static Chunk* NewChunk(std::size_t size);
    static void DeleteChunk(Chunk* chunk);
    // Reader: frees the head once fully read when a next chunk exists.
    bool DropFinishedHead(Chunk* head, std::size_t readPosition);

    std::atomic<Chunk*> m_Head{nullptr};
    Chunk* m_Tail = nullptr; // writer only
    std::atomic<std::size_t> m_CapacityBytes{0};
    std::atomic<std::size_t> m_QueuedBytes{0};
};
