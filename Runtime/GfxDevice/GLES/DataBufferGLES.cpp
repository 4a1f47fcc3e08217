// One GL buffer of the pool: its usage hint and binding target, storage,
// uploads, mappings and copies, and the frame stamps that tell whether the
// GPU may still read it.
#include "Runtime/GfxDevice/GLES/Internal/BufferGLES.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Log/LogAssert.h"

namespace
{
bool RangeFits(int offset, int length, int size)
{
    // The sum is taken in 64 bits because two large ints could overflow: offset 2147483647 with
    // length 1 must fail, not wrap to a negative value that passes. For a 16-byte buffer, 4 bytes
    // at 12 fit and 5 do not.
    return offset >= 0 && length >= 0 && static_cast<std::int64_t>(offset) + length <= size;
}
} // namespace

GLenum GLUsageForBufferUsage(int usage)
{
    switch (usage)
    {
    case 0:
    case 3:
    case 5:
        return GL_STATIC_DRAW;
    case 2:
        return GL_STATIC_COPY;
    case 1:
    case 4:
    case 6:
    case 7:
    case 8:
        return GL_DYNAMIC_DRAW;
    default:
        ConsolePrint("ERROR: Invalid DataBufferGLES usage: %d", usage);
        return GL_DYNAMIC_DRAW;
    }
}

// Where copy buffers exist and the GPU is not Mali, work goes through the copy-write target, so an
// upload does not disturb the array binding or the element binding recorded in the current vertex
// array object.
int TargetForUsage(int usage, const DeviceCaps& caps)
{
    const bool mali = caps.gles.maliBufferUsage;
    const bool copy = caps.gles.hasCopyBuffer;
    switch (usage)
    {
    case kDataBufferStaticVertex:
    case kDataBufferDynamicVertex:
        return mali ? kGLBufferTargetArray : (copy ? kGLBufferTargetCopyWrite : kGLBufferTargetArray);
    case kDataBufferStaticIndex:
    case kDataBufferDynamicIndex:
        return (mali || !copy) ? kGLBufferTargetElementArray : kGLBufferTargetCopyWrite;
    default:
        return copy ? kGLBufferTargetCopyWrite : kGLBufferTargetArray;
    }
}

// The used stamp starts a full in-flight span in the past. IsInFlight then computes exactly
// kBufferFramesInFlight, which is not below the limit, so a new buffer counts as idle.
DataBufferGLES::DataBufferGLES(BufferPoolGLES& pool, int size, int usage)
    : m_Pool(&pool), m_Size(size), m_Usage(usage), m_GLUsage(GLUsageForBufferUsage(usage)),
      m_UsedFrame(pool.GetFrame() - kBufferFramesInFlight)
{
}

DataBufferGLES::~DataBufferGLES()
{
    if (m_GLName != 0)
        Api().DeleteBuffer(m_GLName);
}

GLApiLayer& DataBufferGLES::Api() const
{
    return m_Pool->Api();
}

int DataBufferGLES::Target() const
{
    return TargetForUsage(m_Usage, Api().Caps());
}

void DataBufferGLES::Release()
{
    m_Pool->Return(this);
}

// With a span of 3, a buffer used in frame 10 is in flight during frames 10, 11 and 12, and idle
// from frame 13.
bool DataBufferGLES::IsInFlight() const
{
    return m_Pool->GetFrame() - m_UsedFrame < kBufferFramesInFlight;
}

void DataBufferGLES::AllocateStorage(int size, const void* data)
{
    if (m_GLName == 0)
        m_GLName = Api().CreateBuffer(Target(), static_cast<std::size_t>(size), data, m_GLUsage);
    else
        Api().BufferData(m_GLName, Target(), static_cast<std::size_t>(size), data, m_GLUsage);
    m_Size = size;
    m_AllocatedFrame = m_Pool->GetFrame();
    m_HasStorage = true;
}

// Storage grows but never shrinks. Growing respecifies the whole store, so the earlier contents
// are lost.
void DataBufferGLES::EnsureStorage(int size)
{
    if (!m_HasStorage || m_Size < size)
        AllocateStorage(size, nullptr);
}

bool DataBufferGLES::Upload(int offset, int length, const void* data)
{
    ORVIX_CHECK(RangeFits(offset, length, m_Size), false,
                "DataBufferGLES: write of %d bytes at %d passes the buffer's %d bytes", length, offset, m_Size);
    // A first write that covers the whole buffer creates and fills the store in one call. A
    // partial first write has to allocate the full size before it can fill its range.
    if (!m_HasStorage && offset == 0 && length == m_Size)
    {
        AllocateStorage(m_Size, data);
    }
    else
    {
        // Storage is specified once; later writes touch only their range.
        EnsureStorage(m_Size);
        if (data != nullptr && length > 0)
            Api().BufferSubData(m_GLName, Target(), static_cast<std::size_t>(offset),
                                static_cast<std::size_t>(length), data);
    }
    // The stamp is set even when null data or a zero length meant that no bytes were sent.
    MarkWritten();
    return true;
}

void* DataBufferGLES::Map(int offset, int length, GLbitfield access)
{
    ORVIX_CHECK(RangeFits(offset, length, m_Size), nullptr,
                "DataBufferGLES: mapping of %d bytes at %d passes the buffer's %d bytes", length, offset, m_Size);
    EnsureStorage(m_Size);
    // Unmap does not receive the access bits, so the answer is kept here. Read and write access
    // together counts as writing.
    m_MappedReadOnly = (access & GL_MAP_READ_BIT) != 0 && (access & GL_MAP_WRITE_BIT) == 0;
    return Api().MapBufferRange(m_GLName, Target(), static_cast<std::size_t>(offset),
                                static_cast<std::size_t>(length), access);
}

void DataBufferGLES::FlushMappedRange(int offset, int length)
{
    if (Api().Caps().gles.hasMapBufferRange)
        Api().FlushMappedBufferRange(m_GLName, Target(), static_cast<std::size_t>(offset),
                                     static_cast<std::size_t>(length));
}

void DataBufferGLES::Unmap()
{
    Api().UnmapBuffer(m_GLName, Target());
    if (!m_MappedReadOnly)
        MarkWritten();
}

// Just the destination gets storage on demand. The source must already have its GL buffer, since
// its name is passed on as it is.
void DataBufferGLES::CopyFrom(DataBufferGLES& source, int sourceOffset, int destinationOffset, int size)
{
    ORVIX_CHECK_VOID(RangeFits(sourceOffset, size, source.m_Size) && RangeFits(destinationOffset, size, m_Size),
                     "DataBufferGLES: copy of %d bytes passes a buffer's end", size);
    EnsureStorage(m_Size);
    Api().CopyBufferSubData(source.m_GLName, m_GLName, static_cast<std::size_t>(sourceOffset),
                            static_cast<std::size_t>(destinationOffset), static_cast<std::size_t>(size));
    MarkWritten();
}

// Uploads, mappings and copies do not set this stamp. Code that lets the GPU read the buffer must
// call it, or IsInFlight reports the buffer idle too early.
void DataBufferGLES::MarkUsed()
{
    m_UsedFrame = m_Pool->GetFrame();
}

void DataBufferGLES::MarkWritten()
{
    m_WrittenFrame = m_Pool->GetFrame();
}
