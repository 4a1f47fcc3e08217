// The device's index and vertex buffers over pool buffers: updates, and
// writes through a mapping where GL has one, else through a CPU staging
// copy. A write replaces an in-flight pool buffer; the replacement carries
// the bytes the write does not cover.
#include "Runtime/GfxDevice/GLES/Internal/BufferGLES.h"

#include "Runtime/Base/Diagnostics/Check.h"

#include <algorithm>

int IndexBufferUsageMapperGLES::UsageForMode(int mode)
{
    return mode == kGfxBufferUsageStatic ? kDataBufferStaticIndex : kDataBufferDynamicIndex;
}

int VertexBufferUsageMapperGLES::UsageForMode(int mode)
{
    switch (mode)
    {
    case 0:
        return kDataBufferStaticVertex;
    case 3:
        return kDataBufferGPUWrittenVertex;
    default:
        return kDataBufferDynamicVertex;
    }
}

template <class Base, class UsageMapper> DrawBufferGLES<Base, UsageMapper>::~DrawBufferGLES()
{
    if (m_Data != nullptr)
        m_Data->Release();
}

template <class Base, class UsageMapper>
void DrawBufferGLES<Base, UsageMapper>::UpdateBuffer(int mode, int strideOrFormat, int size, const void* data)
{
    ORVIX_CHECK_VOID(size >= 0, "DrawBufferGLES: negative size %d", size);
    m_StrideOrFormat = strideOrFormat;
    if (mode != m_Mode)
    {
        m_Mode = mode;
        m_Usage = UsageMapper::UsageForMode(mode);
        if (m_Data != nullptr)
            m_Data->Release();
        m_Data = nullptr;
    }
    m_Size = size;
    this->m_SizeBytes = static_cast<std::size_t>(size);
    PrepareDataBuffer(size);
    m_Data->Upload(0, size, data);
}

template <class Base, class UsageMapper>
void DrawBufferGLES<Base, UsageMapper>::PrepareDataBuffer(int size, int rewriteOffset, int rewriteLength)
{
    DataBufferGLES* old = m_Data;
    if (old != nullptr && old->GetSize() >= size && !old->IsInFlight())
    {
        if (m_Usage == kDataBufferGPUWrittenVertex)
            old->EnsureStorage(size);
        return;
    }
    m_Data = GetBufferPool().AcquireBuffer(size, m_Usage);
    if (m_Usage == kDataBufferGPUWrittenVertex)
        m_Data->EnsureStorage(size);
    if (old == nullptr)
        return;
    // A partial write keeps the rest of the buffer: the replacement takes
    // the old bytes on both sides of the rewritten range, copied on the GPU.
    if (rewriteLength >= 0 && old->HasStorage() && GetBufferPool().Api().Caps().gles.hasCopyBuffer)
    {
        const int kept = std::min(old->GetSize(), m_Data->GetSize());
        const int before = std::min(rewriteOffset, kept);
        const int after = rewriteOffset + rewriteLength;
        if (before > 0)
            m_Data->CopyFrom(*old, 0, 0, before);
        if (after < kept)
            m_Data->CopyFrom(*old, after, after, kept - after);
    }
    old->Release();
}

template <class Base, class UsageMapper> void* DrawBufferGLES<Base, UsageMapper>::BeginWrite(int offset, int length)
{
    if (length == 0)
        length = m_Size - offset;
    ORVIX_CHECK(offset >= 0 && length >= 0 && static_cast<std::int64_t>(offset) + length <= m_Size, nullptr,
                "DrawBufferGLES: write of %d bytes at %d passes the buffer's %d bytes", length, offset, m_Size);
    m_WriteOffset = offset;
    m_WriteLength = length;
    if (GetBufferPool().Api().Caps().gles.hasMapBufferRange)
    {
        // Sized for the whole buffer, not the range: a replacement must hold
        // the bytes on both sides of it.
        PrepareDataBuffer(m_Size, offset, length);
        // Only the rewritten range is invalidated; the rest keeps its bytes.
        const bool whole = offset == 0 && length >= m_Data->GetSize();
        const GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT |
                                  (whole ? GL_MAP_INVALIDATE_BUFFER_BIT : GL_MAP_INVALIDATE_RANGE_BIT);
        void* mapped = m_Data->Map(offset, length, access);
        m_WriteMapped = mapped != nullptr;
        return mapped;
    }
    m_WriteMapped = false;
    m_Staging.resize(static_cast<std::size_t>(m_Size));
    return m_Staging.data() + offset;
}

template <class Base, class UsageMapper> void DrawBufferGLES<Base, UsageMapper>::EndWrite(int length)
{
    ORVIX_CHECK_VOID(length >= 0 && length <= m_WriteLength,
                     "DrawBufferGLES: %d bytes written where %d were begun", length, m_WriteLength);
    if (m_WriteMapped)
    {
        m_Data->FlushMappedRange(0, length);
        m_Data->Unmap();
        m_WriteMapped = false;
        return;
    }
    if (m_Staging.size() < static_cast<std::size_t>(m_WriteOffset + length))
        return; // no write begun
    PrepareDataBuffer(m_Size, m_WriteOffset, length);
    m_Data->Upload(m_WriteOffset, length, m_Staging.data() + m_WriteOffset);
    if (m_Mode == kGfxBufferUsageStatic)
        std::vector<std::uint8_t>().swap(m_Staging);
}

template class DrawBufferGLES<IndexBuffer, IndexBufferUsageMapperGLES>;
template class DrawBufferGLES<VertexBuffer, VertexBufferUsageMapperGLES>;
