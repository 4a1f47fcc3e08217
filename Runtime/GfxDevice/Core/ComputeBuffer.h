// The native side of a script's compute buffer: its element count, stride
// and type, the device buffer made for it, and the process-wide list of live
// buffers. Main thread, except DestroyFromAnyThread, which a collector's
// finaliser thread reaches.
#pragma once

#include "Runtime/Base/Containers/ListElement.h"

#include <cstddef>
#include <cstdint>

enum : std::uint32_t
{
    // Types whose buffers carry a hidden counter that CopyCount reads (the
    // values scripts pass as ComputeBufferType.Append and .Counter).
    kComputeBufferAppend = 2,
    kComputeBufferCounter = 4,
};

class ComputeBuffer : public ListElement
{
public:
    ComputeBuffer() = default;
    ~ComputeBuffer() { Release(); }
    ComputeBuffer(const ComputeBuffer&) = delete;
    ComputeBuffer& operator=(const ComputeBuffer&) = delete;

    // Fills the fields, joins the live list (most recent first), takes an ID
    // from the real device and has the current device make the buffer.
    void Create(std::uint64_t count, std::uint64_t stride, std::uint32_t type);
    // The device buffer goes and the ID is freed; the buffer leaves the list.
    void Release();
    // Uploads min(count x stride, length) bytes, whole strides only; nothing
    // without data, length or device buffer.
    void SetData(const void* data, std::size_t length);
    // Copies the source's hidden counter into the destination at the offset;
    // nothing unless both have device buffers and the source has a counter.
    static void CopyCount(const ComputeBuffer* source, const ComputeBuffer* destination,
                          std::uint32_t destinationOffset);

    std::uint64_t GetCount() const { return m_Count; }
    std::uint64_t GetStride() const { return m_Stride; }
    std::uint32_t GetType() const { return m_Type; }
    std::uint32_t GetBufferID() const { return m_BufferID; }

    // Destroys a buffer made with new. On the main thread at once; from any
    // other thread it is queued for DestroyQueued, since the device buffer (a
    // GL object) and the live list belong to the main thread.
    static void DestroyFromAnyThread(ComputeBuffer* buffer);
    // Destroys what other threads queued. Main thread; the player loop runs
    // it once per frame (Create installs the hook).
    static void DestroyQueued();
    // Buffers queued and not yet destroyed.
    static std::size_t GetQueuedCount();

    // The live buffers, most recent first (null when none).
    static ComputeBuffer* GetFirstLive();
    ComputeBuffer* GetNextLive() const;

private:
    std::uint64_t m_Count = 0;
    std::uint64_t m_Stride = 0;
    std::uint32_t m_Type = 0;
    std::uint32_t m_BufferID = 0;
};
