// Client-side stand-ins for real-device objects: the client hands them to its
// callers at once, and the real object is stored into them when the creating
// command has run on the real device (or at once when the call went direct).
#pragma once

#include "Runtime/Base/CommandStream/CommandStreamBuffer.h"
#include "Runtime/GfxDevice/Core/GfxBuffer.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Core/RenderSurface.h"
#include "Runtime/GfxDevice/Core/VertexDeclaration.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

struct SkinningJobRecord;

class alignas(16) ThreadedVertexDeclaration : public VertexDeclaration
{
public:
    explicit ThreadedVertexDeclaration(const VertexChannelLayout& layout)
        : VertexDeclaration(layout)
    {
    }

    VertexDeclaration* realDeclaration = nullptr;
    bool created = false;
};

// One declaration per distinct layout; the layout travels to the real device
// when the client first hands the declaration out.
class ThreadedVertexDeclarationCache : public VertexDeclarationCache
{
public:
    ~ThreadedVertexDeclarationCache() override;

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout& layout) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
};

// The client's proxies, write blocks and compute cells live under the
// "GfxThread" label.
void* AllocateGfxThreadBlock(std::size_t size, std::size_t alignment);
void FreeGfxThreadBlock(void* block);

// The client's and the worker's command streams, under "GfxThread" too.
struct GfxThreadStreamDeleter
{
    void operator()(CommandStreamBuffer* stream) const;
};
using GfxThreadStream = std::unique_ptr<CommandStreamBuffer, GfxThreadStreamDeleter>;
GfxThreadStream MakeGfxThreadStream();

// A buffer proxy: the last update's usage, its second value (index count
// word or stream count) and size, the block handed out between begin-write
// and end-write, and the real buffer.
template <typename Buffer> class alignas(16) ThreadedBufferOf : public Buffer
{
public:
    ~ThreadedBufferOf() override { FreeGfxThreadBlock(writeBlock); }
    static void* operator new(std::size_t size) { return AllocateGfxThreadBlock(size, 16); }
    static void operator delete(void* block) { FreeGfxThreadBlock(block); }
    // The size of the last update, as the real buffers answer.
    void SetSizeBytes(std::size_t size) { this->m_SizeBytes = size; }

    int usage = 0;
    int countWord = 0;
    std::size_t updateSizeBytes = 0;
    void* writeBlock = nullptr;
    std::size_t writeOffset = 0;
    std::size_t writeSize = 0;
    Buffer* realBuffer = nullptr;
};

class ThreadedIndexBuffer : public ThreadedBufferOf<IndexBuffer>
{
};

class ThreadedVertexBuffer : public ThreadedBufferOf<VertexBuffer>
{
};

class alignas(16) ThreadedGPUSkinPoseBuffer : public GPUSkinPoseBuffer
{
public:
    // The bone count of the last update, as the real pose buffers answer.
    int GetBoneCapacity() const override { return boneCount; }
    static void* operator new(std::size_t size) { return AllocateGfxThreadBlock(size, 16); }
    static void operator delete(void* block) { FreeGfxThreadBlock(block); }

    int boneCount = 0;
    GPUSkinPoseBuffer* realBuffer = nullptr;
};

// State objects: the descriptor the real state is made from, then the real
// state, stored by whoever runs the creating call.
struct ThreadedBlendState
{
    GfxBlendState source;
    const DeviceBlendState* realState = nullptr;
};
struct ThreadedDepthState
{
    GfxDepthState source;
    const DeviceDepthState* realState = nullptr;
};
struct ThreadedStencilState
{
    GfxStencilState source;
    const DeviceStencilState* realState = nullptr;
};
struct ThreadedRasterState
{
    GfxRasterState source;
    const DeviceRasterState* realState = nullptr;
};

// Contents states of a client surface while surface tracking is on.
enum ThreadedSurfaceContents : std::int32_t
{
    kSurfaceContentsNone = 0,
    kSurfaceContentsCleared = 1,
    kSurfaceContentsRendered = 2,
    kSurfaceContentsUnboundWithContents = 3,
};

struct ThreadedRenderSurface : RenderSurfaceBase
{
    // The main thread reads it while the render thread may be storing it;
    // stored only once the real surface is complete.
    std::atomic<RenderSurfaceBase*> realSurface{nullptr};
    std::int32_t contentsState = kSurfaceContentsNone;
    std::int32_t depthFormat = 0;
    bool isBackBuffer = false;

    RenderSurfaceBase* GetRealSurface() const
    {
        return realSurface.load(std::memory_order_acquire);
    }
    void SetRealSurface(RenderSurfaceBase* surface)
    {
        realSurface.store(surface, std::memory_order_release);
    }
};

// Compute objects the client hands out before the worker has made them: the
// worker stores the real handle in the cell, and only the worker reads it
// (while serialising). Allocated under "GfxThread".
struct ThreadedComputeProgramCell
{
    ComputeProgramHandle real = nullptr;
};
struct ThreadedComputeConstantBufferCell
{
    ComputeConstantBufferHandle real = nullptr;
    std::int32_t sizeBytes = 0;
};
template <typename Cell> Cell* AllocateComputeCell()
{
    return new (AllocateGfxThreadBlock(sizeof(Cell), 16)) Cell();
}
inline void FreeComputeCell(void* cell)
{
    FreeGfxThreadBlock(cell);
}

// A draw carries at most this many vertex streams.
inline constexpr int kMaxThreadedDrawStreams = 4;

// The real objects the client's stand-ins hold; null stays null.
inline IndexBuffer* RealBufferOf(IndexBuffer* proxy)
{
    return proxy != nullptr ? static_cast<ThreadedIndexBuffer*>(proxy)->realBuffer : nullptr;
}
inline VertexBuffer* RealBufferOf(VertexBuffer* proxy)
{
    return proxy != nullptr ? static_cast<ThreadedVertexBuffer*>(proxy)->realBuffer : nullptr;
}
inline VertexDeclaration* RealDeclarationOf(VertexDeclaration* entry)
{
    return entry != nullptr ? static_cast<ThreadedVertexDeclaration*>(entry)->realDeclaration
                            : nullptr;
}
inline GPUSkinPoseBuffer* RealPoseBufferOf(GPUSkinPoseBuffer* proxy)
{
    return proxy != nullptr ? static_cast<ThreadedGPUSkinPoseBuffer*>(proxy)->realBuffer : nullptr;
}
inline RenderSurfaceBase* RealSurfaceOf(const RenderSurfaceBase* surface)
{
    return surface != nullptr ? static_cast<const ThreadedRenderSurface*>(surface)->GetRealSurface()
                              : nullptr;
}

// The setup with each client surface replaced by its real surface; a null
// surface, or one whose real surface is not made, binds the real back buffer.
RenderTargetSetup MapRenderTargets(const RenderTargetSetup& setup, GfxDevice& real);

// The job records' buffers replaced by their real buffers.
void MapSkinningRecords(SkinningJobRecord* records, int count);

// False (reported) for more streams than a draw carries.
bool CheckDrawStreamCount(int count);
// A draw's streams with the real buffers; false (reported) for more streams
// than a draw carries.
bool MapDrawStreams(const VertexStreamSource* streams, int count, VertexStreamSource* real);
