/*
 * Places each chunk's vertices and indices in device buffers and keeps a record of where they
 * landed. Mapping chooses a buffer and returns write memory, unmapping stores the offsets and
 * moves the write positions on, and drawing adds those offsets to the caller's range. A chunk must
 * be unmapped before the next one is mapped, because both steps read the same write position.
 * NewFrame rewinds the positions and recycles records, so a handle's record must not be used after
 * its frame has been swept. Buffers and positions belong to an instance, while the records, their
 * pool and the frame counter are shared.
 */
#include "Runtime/GfxDevice/DynamicVBO/GenericDynamicVBO.h"

#include "Runtime/Base/Sync/Mutex.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/VertexDeclaration.h"
#include "Runtime/GfxDevice/DynamicVBO/ChunkRecordPool.h"

#include <algorithm>
#include <new>

namespace
{
// The last stamp before the counter returns to 0.
constexpr std::uint32_t kLastFrame = 0xFFFFFFFEu;

// Shared by every instance; guarded by RecordMutex.
ChunkRecordPool* s_Pool = nullptr;
// Head of the singly linked list of live records, newest first.
ChunkRecord* s_Records = nullptr;
int s_LiveRecords = 0;
std::uint32_t s_DynamicChunkFrame = 0;

// A function-local static is built on first use, so the mutex exists whichever caller comes first.
Mutex& RecordMutex()
{
    static Mutex s_Mutex;
    return s_Mutex;
}

// Makes the pool on first use, or again after a destructor removed it. It takes no lock itself:
// callers already hold RecordMutex.
ChunkRecordPool& Pool()
{
    if (s_Pool == nullptr)
    {
        void* memory = MemoryAllocate(sizeof(ChunkRecordPool), kMemGfxDevice, 16, "", __LINE__);
        s_Pool = new (memory) ChunkRecordPool(sizeof(ChunkRecord), kMemGfxDevice);
    }
    return *s_Pool;
}

// The caller holds RecordMutex and must have saved record->next, since the slot's memory is reused
// for the free list.
void ReleaseRecord(ChunkRecord* record)
{
    record->~ChunkRecord();
    s_Pool->Free(record);
    --s_LiveRecords;
}

// x rounded up to a multiple of m (m > 0).
std::uint64_t RoundUp(std::uint64_t x, std::uint32_t m)
{
    // The 64-bit sum cannot wrap for 32-bit positions: 100 with a stride of 24 gives 123 / 24 * 24
    // = 120.
    return (x + m - 1) / m * m;
}

// Whole vertices, rounded up, of a chunk's byte offset.
std::uint32_t VerticesBefore(std::uint32_t byteOffset, std::uint32_t stride)
{
    return stride == 0 ? 0 : std::uint32_t(RoundUp(byteOffset, stride) / stride);
}

void CreateBuffer(GfxDevice& device, VertexBuffer*& out) { out = device.CreateVertexBuffer(); }
void CreateBuffer(GfxDevice& device, IndexBuffer*& out) { out = device.CreateIndexBuffer(); }
// The overloads from here on let the Space templates treat vertex and index buffers alike.
// Respecify passes no data, only the new size.
void Respecify(GfxDevice& device, VertexBuffer* buffer, int usage, std::uint32_t bytes)
{
    device.UpdateVertexBuffer(buffer, usage, 1, bytes, nullptr, 0);
}
void Respecify(GfxDevice& device, IndexBuffer* buffer, int usage, std::uint32_t bytes)
{
    device.UpdateIndexBuffer(buffer, usage, 1, bytes, nullptr, 0);
}
void AttachBuffer(ChunkRecord& record, VertexBuffer* buffer) { record.vertexBuffer = buffer; }
void AttachBuffer(ChunkRecord& record, IndexBuffer* buffer) { record.indexBuffer = buffer; }
void* BeginWrite(GfxDevice& device, VertexBuffer* buffer, std::uint32_t offset, std::uint32_t bytes)
{
    return device.BeginVertexBufferWrite(buffer, offset, bytes);
}
void* BeginWrite(GfxDevice& device, IndexBuffer* buffer, std::uint32_t offset, std::uint32_t bytes)
{
    return device.BeginIndexBufferWrite(buffer, offset, bytes);
}
} // namespace

GenericDynamicVBO::GenericDynamicVBO(GfxDevice& device, std::int32_t usage,
                                     std::uint32_t minVertexBufferBytes, std::uint32_t minIndexBufferBytes)
    : m_Device(device), m_Usage(usage), m_Vertices(minVertexBufferBytes), m_Indices(minIndexBufferBytes)
{
    AutoLock lock(RecordMutex());
    Pool();
}

// The device must outlive this object, because the buffers are deleted through it.
GenericDynamicVBO::~GenericDynamicVBO()
{
    for (VertexBuffer* buffer : m_Vertices.buffers)
        m_Device.DeleteVertexBuffer(buffer);
    for (IndexBuffer* buffer : m_Indices.buffers)
        m_Device.DeleteIndexBuffer(buffer);
    AutoLock lock(RecordMutex());
    while (s_Records != nullptr)
    {
        ChunkRecord* next = s_Records->next;
        ReleaseRecord(s_Records);
        s_Records = next;
    }
    if (s_Pool != nullptr)
    {
        s_Pool->~ChunkRecordPool();
        MemoryFreeNoThrow(s_Pool, kMemGfxDevice);
        s_Pool = nullptr;
    }
}

bool GenericDynamicVBO::BeginChunk(std::uint32_t stride, std::uint32_t maxVertices, std::uint32_t maxIndices,
                                   std::int32_t topology, ChunkHandle& handle)
{
    if (!DynamicVBO::BeginChunk(stride, maxVertices, maxIndices, topology, handle))
        return false;
    // The lock is taken only after the base call, which leaves CreateChunkRecord free to take the
    // same mutex.
    AutoLock lock(RecordMutex());
    handle.record->frameStamp = s_DynamicChunkFrame;
    return true;
}

void GenericDynamicVBO::NewFrame()
{
    {
        AutoLock lock(RecordMutex());
        ChunkRecord** link = &s_Records;
        while (*link != nullptr)
        {
            ChunkRecord* record = *link;
            // Records stamped with this frame or an earlier one go; a higher stamp keeps its
            // record in the list. The pointer to the link lets the head and inner records be
            // removed the same way.
            if (record->frameStamp <= s_DynamicChunkFrame)
            {
                *link = record->next;
                ReleaseRecord(record);
            }
            else
                link = &record->next;
        }
        // Advanced after the sweep, so new chunks get a stamp the finished sweep did not cover. At
        // the last value the sweep has already taken every possible counter stamp, so restarting
        // at 0 leaves no old record with a higher one.
        s_DynamicChunkFrame = s_DynamicChunkFrame >= kLastFrame ? 0 : s_DynamicChunkFrame + 1;
    }
    // Minus one means no buffer has been used yet and must stay, because ChooseBuffer starts from
    // it.
    for (std::int64_t* current : {&m_Vertices.current, &m_Indices.current})
        if (*current != -1)
            *current = 0;
    m_Vertices.writePosition = 0;
    m_Indices.writePosition = 0;
}

ChunkRecord* GenericDynamicVBO::CreateChunkRecord()
{
    AutoLock lock(RecordMutex());
    void* slot = Pool().Allocate();
    if (slot == nullptr)
        return nullptr;
    auto* record = new (slot) ChunkRecord();
    record->next = s_Records;
    s_Records = record;
    ++s_LiveRecords;
    return record;
}

// Usages 1 and 4 want an exact fit, so a buffer is resized down as well as up. Other usages only
// grow: 5000 wanted bytes in a 4096-byte buffer give 8192, while 3000 leave it alone.
std::uint32_t GenericDynamicVBO::NextBufferSize(const GfxBuffer& buffer, std::uint32_t wantedBytes) const
{
    const std::size_t size = buffer.GetSizeBytes();
    if (m_Usage == 1 || m_Usage == 4)
        return size != wantedBytes ? wantedBytes : 0;
    if (size >= wantedBytes)
        return 0;
    std::uint64_t power = 1;
    while (power < wantedBytes)
        power <<= 1;
    // Above 2^31 wanted bytes the next power is 2^32, which does not fit the result. The 0 leaves
    // the buffer too small, and ChooseBuffer then returns null.
    return power > 0xFFFFFFFFu ? 0 : std::uint32_t(power);
}

// Selects the buffer for the next chunk and leaves writePosition at the chunk's start. Null means
// that creation failed or the buffer is still too small.
template <class Buffer>
Buffer* GenericDynamicVBO::ChooseBuffer(Space<Buffer>& space, std::uint32_t bytes, const ChunkRecord& record)
{
    if (m_Usage != 2)
    {
        ++space.current;
        space.writePosition = 0;
    }
    else if (space.current == -1)
        space.current = 0;
    else
    {
        // Starting on a multiple of the stride lets a draw address the chunk in whole vertices.
        // The clamp keeps the stored position within 32 bits; the fit test below uses the
        // unclamped value.
        const std::uint64_t position =
            record.stride != 0 ? RoundUp(space.writePosition, record.stride) : space.writePosition;
        space.writePosition = std::uint32_t(std::min<std::uint64_t>(position, 0xFFFFFFFFu));
        // A chunk that would end exactly at the buffer's end moves on too.
        if (position + bytes >= space.buffers[std::size_t(space.current)]->GetSizeBytes())
        {
            ++space.current;
            space.writePosition = 0;
        }
    }
    if (std::size_t(space.current) >= space.buffers.size())
    {
        Buffer* created = nullptr;
        CreateBuffer(m_Device, created);
        if (created == nullptr)
        {
            // Steps back so that current again names an existing buffer, or is -1 when there is
            // none.
            --space.current;
            return nullptr;
        }
        space.buffers.push_back(created);
    }
    Buffer* buffer = space.buffers[std::size_t(space.current)];
    // With a minimum of 65536 bytes, a 200-byte chunk still asks for 65536, leaving room for later
    // chunks under usage 2.
    const std::uint32_t wanted = std::max(bytes, space.minimumBytes);
    if (const std::uint32_t newSize = NextBufferSize(*buffer, wanted))
        Respecify(m_Device, buffer, m_Usage, newSize);
    if (buffer->GetSizeBytes() < wanted)
        return nullptr;
    return buffer;
}

template <class Buffer>
void* GenericDynamicVBO::MapSpace(Space<Buffer>& space, std::uint32_t bytes, ChunkHandle& handle)
{
    Buffer* buffer = ChooseBuffer(space, bytes, *handle.record);
    if (buffer == nullptr)
        return nullptr;
    AttachBuffer(*handle.record, buffer);
    // The write position is not advanced here, since the final size is known only at unmap.
    return BeginWrite(m_Device, buffer, space.writePosition, bytes);
}

void* GenericDynamicVBO::MapVertexSpace(std::uint32_t bytes, ChunkHandle& handle)
{
    return MapSpace(m_Vertices, bytes, handle);
}

void* GenericDynamicVBO::MapIndexSpace(std::uint32_t bytes, ChunkHandle& handle)
{
    return MapSpace(m_Indices, bytes, handle);
}

// Turns the chunk-relative range into a buffer-relative one. For a chunk at byte 120 with stride
// 24, chunkStart is 5: an indexed draw adds 5 to baseVertex and shifts the index start in bytes,
// while a non-indexed draw adds 5 to firstVertex.
void GenericDynamicVBO::DrawChunkRecord(const ChunkHandle& handle, const ChannelAssigns& channels,
                                        VertexDeclaration* declaration, const DrawBuffersRange& range,
                                        std::uint32_t stride)
{
    const ChunkRecord& record = *handle.record;
    const VertexStreamSource stream{record.vertexBuffer, stride};
    DrawBuffersRange placed = range;
    // The chunk starts this many whole vertices into its buffer; the caller's
    // first vertex counts from there.
    const std::uint32_t chunkStart = VerticesBefore(record.vertexByteOffset, stride);
    if (record.indexed)
    {
        placed.firstIndexByte += record.indexByteOffset;
        placed.baseVertex = std::int32_t(chunkStart) + range.baseVertex;
    }
    else
        placed.firstVertex = chunkStart + range.firstVertex;
    m_Device.DrawBuffers(record.indexed ? record.indexBuffer : nullptr, &stream, 1, &placed, 1, declaration,
                         channels);
}

// Takes the counts really written, which may be below the mapped maximum; the unused rest is
// available to the next chunk under usage 2.
void GenericDynamicVBO::UnmapChunk(ChunkHandle& handle, std::uint32_t vertices, std::uint32_t indices)
{
    ChunkRecord& record = *handle.record;
    const std::uint32_t vertexBytes = record.stride * vertices;
    const std::uint32_t indexBytes = indices * 2;
    // The offset is saved before the position moves, so it marks the chunk's start. 10 vertices of
    // 24 bytes at 120 leave the position at 360.
    record.vertexByteOffset = m_Vertices.writePosition;
    m_Vertices.writePosition += vertexBytes;
    record.indexByteOffset = m_Indices.writePosition;
    m_Indices.writePosition += indexBytes;
    // A side that was never mapped has no buffer in the record, so there is no write to end.
    if (record.vertexBuffer != nullptr)
        m_Device.EndVertexBufferWrite(record.vertexBuffer, vertexBytes);
    if (record.indexBuffer != nullptr)
        m_Device.EndIndexBufferWrite(record.indexBuffer, indexBytes);
}

std::uint32_t GenericDynamicVBO::GetDynamicChunkFrame()
{
    AutoLock lock(RecordMutex());
    return s_DynamicChunkFrame;
}

void GenericDynamicVBO::SetDynamicChunkFrameForTests(std::uint32_t frame)
{
    AutoLock lock(RecordMutex());
    s_DynamicChunkFrame = frame;
}

int GenericDynamicVBO::GetLiveChunkRecordCount()
{
    AutoLock lock(RecordMutex());
    return s_LiveRecords;
}
