/*
 * Moves IDs from one writer thread to one reader thread without a lock. Push copies an ID into the
 * tail chunk and then advances its write position, while Peek and Pop work on the head chunk and
 * Pop advances its read position, so each position is changed by one side. A full tail gets a
 * successor at once, and DropFinishedHead takes the reader across that link and frees the chunk
 * behind it. Pop relies on a Peek that returned true.
 */
#include "Runtime/Services/Preload/IntegrationRing.h"

#include "Runtime/Base/Memory/MemoryRouter.h"

#include <cstring>
#include <new>

IntegrationRing::~IntegrationRing()
{
    Free();
}

IntegrationRing::Chunk* IntegrationRing::NewChunk(std::size_t size)
{
    void* memory = GetMemoryRouter().Allocate(sizeof(Chunk), alignof(Chunk), kMemSerialization, 0,
                                              __FILE__, __LINE__);
    Chunk* chunk = new (memory) Chunk();
    chunk->data = static_cast<std::uint8_t*>(
        GetMemoryRouter().Allocate(size, 16, kMemSerialization, 0, __FILE__, __LINE__));
    chunk->size = size;
    return chunk;
}

void IntegrationRing::DeleteChunk(Chunk* chunk)
{
    GetMemoryRouter().Deallocate(chunk->data, kMemSerialization);
    chunk->~Chunk();
    GetMemoryRouter().Deallocate(chunk, kMemSerialization);
}

void IntegrationRing::Push(InstanceID instanceID)
{
    if (m_Tail == nullptr)
    {
        m_Tail = NewChunk(kFirstChunkBytes);
        // Counted before the chunk becomes reachable, so the reader cannot subtract its size
        // before it was added.
        m_CapacityBytes.fetch_add(kFirstChunkBytes);
        m_Head.store(m_Tail);
    }
    // The tail always has room: a chunk that fills up gets its successor at once.
    Chunk* tail = m_Tail;
    const std::size_t write = tail->writePosition.load(std::memory_order_relaxed);
    std::memcpy(tail->data + (write & (tail->size - 1)), &instanceID, sizeof(InstanceID));
    // Stored after the copy, so a reader that sees the new position also sees the ID's bytes.
    tail->writePosition.store(write + sizeof(InstanceID));
    m_QueuedBytes.fetch_add(sizeof(InstanceID));

    // True when one more ID would not fit. With 4-byte IDs and nothing read, the push at 4092
    // gives 4100 > 4096 and links a successor; the one at 4088 gives 4096 and does not.
    if (write + 2 * sizeof(InstanceID) - tail->readPosition.load() > tail->size)
    {
        // The smallest power of two not below the capacity so far.
        const std::size_t capacity = m_CapacityBytes.load();
        std::size_t size = kFirstChunkBytes;
        while (size < capacity)
            size *= 2;
        Chunk* chunk = NewChunk(size);
        m_CapacityBytes.fetch_add(size);
        m_Tail = chunk;
        // Linking comes last: from here on the reader may free the old tail, so the writer must
        // not touch it again.
        tail->next.store(chunk);
    }
}

bool IntegrationRing::DropFinishedHead(Chunk* head, std::size_t readPosition)
{
    // The writer publishes a chunk's last ID before it links the next chunk,
    // and never writes to a chunk it has left: with a next chunk seen, the
    // write position read afterwards is final.
    Chunk* next = head->next.load();
    if (next == nullptr || readPosition != head->writePosition.load())
        return false;
    m_CapacityBytes.fetch_sub(head->size);
    m_Head.store(next);
    DeleteChunk(head);
    return true;
}

bool IntegrationRing::Peek(InstanceID& instanceID)
{
    for (;;)
    {
        Chunk* head = m_Head.load();
        if (head == nullptr)
            return false;
        const std::size_t read = head->readPosition.load(std::memory_order_relaxed);
        if (head->writePosition.load() - read >= sizeof(InstanceID))
        {
            std::memcpy(&instanceID, head->data + (read & (head->size - 1)), sizeof(InstanceID));
            return true;
        }
        // An exhausted head with a successor is dropped and the search goes on in the next chunk;
        // without a successor the ring is empty for now.
        if (!DropFinishedHead(head, read))
            return false;
    }
}

void IntegrationRing::Pop()
{
    Chunk* head = m_Head.load();
    const std::size_t read = head->readPosition.load(std::memory_order_relaxed) + sizeof(InstanceID);
    head->readPosition.store(read);
    m_QueuedBytes.fetch_sub(sizeof(InstanceID));
    DropFinishedHead(head, read);
}

std::size_t IntegrationRing::GetChunkCount() const
{
    std::size_t count = 0;
    for (Chunk* chunk = m_Head.load(); chunk != nullptr; chunk = chunk->next.load())
        ++count;
    return count;
}

std::size_t IntegrationRing::GetChunkSize(std::size_t index) const
{
    Chunk* chunk = m_Head.load();
    for (; chunk != nullptr && index > 0; --index)
        chunk = chunk->next.load();
    return chunk != nullptr ? chunk->size : 0;
}

void IntegrationRing::Free()
{
    Chunk* chunk = m_Head.load();
    while (chunk != nullptr)
    {
        // Read before DeleteChunk, which frees the chunk that holds the link.
        Chunk* next = chunk->next.load();
        DeleteChunk(chunk);
        chunk = next;
    }
    m_Head.store(nullptr);
    m_Tail = nullptr;
    m_CapacityBytes.store(0);
    m_QueuedBytes.store(0);
}
