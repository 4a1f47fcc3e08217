// GPU buffer memory of the GLES device: GL buffers (DataBufferGLES) handed
// out by one pool with a bucket per usage, and the device's index and vertex
// buffers on top of them. A buffer the GPU may still read is never written:
// writers swap it for another pool buffer and the released one waits in the
// pool until four frames passed since its last draw.
// Used by the thread that owns the GL context; no locks.
#pragma once

#include "Runtime/GfxDevice/Core/GfxBuffer.h"
#include "Runtime/GfxDevice/GLES/Internal/GLApiLayer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class BufferPoolGLES;

enum DataBufferUsageGLES
{
    kDataBufferStaticVertex = 0,
    kDataBufferDynamicVertex = 1,
    kDataBufferGPUWrittenVertex = 2,
    kDataBufferStaticIndex = 3,
    kDataBufferDynamicIndex = 4,
    // Uniform buffers (compute constant buffers and uniform skinning).
    kDataBufferUniform = 6,
    // Storage of compute buffers.
    kDataBufferCompute = 7,
    // Atomic counters of compute buffers.
    kDataBufferCounter = 8,
    kDataBufferUsageCount = 9,
};

// Frames the GPU may lag behind: a buffer drawn in frame f is free again
// from frame f + 4.
constexpr std::int32_t kBufferFramesInFlight = 4;

// The buffer-target index (0 element array, 1 array, 2 copy write) that
// uploads of a usage bind to.
int TargetForUsage(int usage, const DeviceCaps& caps);
// The glBufferData hint of a usage; an invalid usage is reported and gets
// the dynamic hint.
GLenum GLUsageForBufferUsage(int usage);

class DataBufferGLES
{
public:
    DataBufferGLES(BufferPoolGLES& pool, int size, int usage);
    ~DataBufferGLES();
    DataBufferGLES(const DataBufferGLES&) = delete;
    DataBufferGLES& operator=(const DataBufferGLES&) = delete;

    // Back to the pool: free at once when idle long enough, else pending.
    void Release();
    bool IsInFlight() const;

    void AllocateStorage(int size, const void* data);
    void EnsureStorage(int size);
    // Writes [offset, offset + length); the rest of the buffer keeps its
    // bytes. A range past the buffer's size is refused (false).
    bool Upload(int offset, int length, const void* data);
    void* Map(int offset, int length, GLbitfield access);
    void FlushMappedRange(int offset, int length);
    void Unmap();
    void CopyFrom(DataBufferGLES& source, int sourceOffset, int destinationOffset, int size);
    void MarkUsed();
    void MarkWritten();

    GLuint GetGLName() const { return m_GLName; }
    int GetSize() const { return m_Size; }
    int GetUsage() const { return m_Usage; }
    GLenum GetGLUsage() const { return m_GLUsage; }
    bool HasStorage() const { return m_HasStorage; }
    std::int32_t GetAllocatedFrame() const { return m_AllocatedFrame; }
    std::int32_t GetWrittenFrame() const { return m_WrittenFrame; }
    std::int32_t GetUsedFrame() const { return m_UsedFrame; }
    // After a lost context: the GL name died with it.
    void ForgetGLName() { m_GLName = 0, m_HasStorage = false; }

private:
    GLApiLayer& Api() const;
    int Target() const;

    BufferPoolGLES* m_Pool;
    GLuint m_GLName = 0;
    int m_Size;
    int m_Usage;
    GLenum m_GLUsage;
    bool m_HasStorage = false;
    bool m_MappedReadOnly = false;
    std::int32_t m_AllocatedFrame = 0;
    std::int32_t m_WrittenFrame = 0;
    std::int32_t m_UsedFrame;
};

// Owns a pool buffer: hands it back to the pool (Release) when it goes.
struct DataBufferReleaserGLES
{
    void operator()(DataBufferGLES* buffer) const { buffer->Release(); }
};
typedef std::unique_ptr<DataBufferGLES, DataBufferReleaserGLES> PooledDataBufferGLES;

class BufferPoolGLES
{
public:
    explicit BufferPoolGLES(GLApiLayer& api) : m_Api(api) {}
    // Deletes every pending and free buffer with its GL buffer.
    ~BufferPoolGLES();
    BufferPoolGLES(const BufferPoolGLES&) = delete;
    BufferPoolGLES& operator=(const BufferPoolGLES&) = delete;

    // The smallest free buffer of at least the size and below twice it, or a
    // new one without storage.
    DataBufferGLES* AcquireBuffer(int size, int usage);
    void OnFrameEnd();
    void CollectGarbage();
    // Frees the pending and free records without touching GL (the objects
    // went with the context).
    void ForgetContents();

    std::int32_t GetFrame() const { return m_Frame; }
    GLApiLayer& Api() const { return m_Api; }
    int GetFreeCount(int usage) const;
    int GetPendingCount() const { return static_cast<int>(m_Pending.size()); }

private:
    friend class DataBufferGLES;
    void Return(DataBufferGLES* buffer);
    void AddFree(DataBufferGLES* buffer);

    GLApiLayer& m_Api;
    std::int32_t m_Frame = 0;
    std::vector<DataBufferGLES*> m_Pending;
    std::multimap<int, DataBufferGLES*> m_Buckets[kDataBufferUsageCount];
};

// The process-wide pool, made on first use over the current device's GL.
BufferPoolGLES& GetBufferPool();
bool HasBufferPool();
void DestroyBufferPool();

struct IndexBufferUsageMapperGLES
{
    static int UsageForMode(int mode);
};
struct VertexBufferUsageMapperGLES
{
    static int UsageForMode(int mode);
};

// The device's index and vertex buffers over pool buffers.
template <class Base, class UsageMapper> class DrawBufferGLES : public Base
{
public:
    DrawBufferGLES() = default;
    ~DrawBufferGLES() override;

    void UpdateBuffer(int mode, int strideOrFormat, int size, const void* data);
    // Keeps the current pool buffer when it is large enough and idle, else
    // takes another one; a replacement gets the old buffer's bytes outside
    // the range about to be rewritten (length -1: the whole buffer).
    void PrepareDataBuffer(int size, int rewriteOffset = 0, int rewriteLength = -1);
    // Length 0 means the whole buffer; null when the range passes the end.
    void* BeginWrite(int offset, int length);
    void EndWrite(int length);

    DataBufferGLES* GetDataBuffer() const { return m_Data; }
    GLuint GetGLBuffer() const { return m_Data != nullptr ? m_Data->GetGLName() : 0; }
    int GetMode() const { return m_Mode; }
    bool HasStagingCopy() const { return !m_Staging.empty(); }

private:
    int m_Mode = -1;
    int m_StrideOrFormat = 0;
    int m_Size = 0;
    DataBufferGLES* m_Data = nullptr;
    int m_Usage = 0;
    std::vector<std::uint8_t> m_Staging;
    bool m_WriteMapped = false;
    int m_WriteOffset = 0;
    int m_WriteLength = 0;
};
typedef DrawBufferGLES<IndexBuffer, IndexBufferUsageMapperGLES> IndexBufferGLES;
typedef DrawBufferGLES<VertexBuffer, VertexBufferUsageMapperGLES> VertexBufferGLES;
