#include "Runtime/GfxDevice/Threaded/ThreadedProxies.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/GfxDevice/Core/SkinningJobs.h"

ThreadedVertexDeclarationCache::~ThreadedVertexDeclarationCache() = default;

void* AllocateGfxThreadBlock(std::size_t size, std::size_t alignment)
{
    return MemoryAllocate(size, kMemGfxThread, alignment, "", __LINE__);
}

void FreeGfxThreadBlock(void* block)
{
    MemoryFreeNoThrow(block, kMemGfxThread);
}

void GfxThreadStreamDeleter::operator()(CommandStreamBuffer* stream) const
{
    if (stream == nullptr)
        return;
    // The stream was built with placement new in a raw block, so it is destroyed by hand before
    // the block is released; a plain delete would go to the wrong allocator.
    stream->~CommandStreamBuffer();
    FreeGfxThreadBlock(stream);
}

GfxThreadStream MakeGfxThreadStream()
{
    return GfxThreadStream(new (AllocateGfxThreadBlock(sizeof(CommandStreamBuffer), 64))
                               CommandStreamBuffer());
}

VertexDeclaration*
ThreadedVertexDeclarationCache::CreateVertexDeclaration(const VertexChannelLayout& layout)
{
    return new ThreadedVertexDeclaration(layout);
}

void ThreadedVertexDeclarationCache::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    delete static_cast<ThreadedVertexDeclaration*>(declaration);
}

RenderTargetSetup MapRenderTargets(const RenderTargetSetup& setup, GfxDevice& real)
{
    RenderTargetSetup mapped = setup;
    // Clamped so that the loop cannot index past the colour array.
    const int count = setup.colorCount < 0                        ? 0
                      : setup.colorCount > kMaxColorRenderTargets ? kMaxColorRenderTargets
                                                                  : setup.colorCount;
    for (int i = 0; i < count; ++i)
    {
        RenderSurfaceBase* surface = RealSurfaceOf(setup.color[i]);
        mapped.color[i] = surface != nullptr ? surface : real.GetBackBufferColorSurface();
    }
    RenderSurfaceBase* depth = RealSurfaceOf(setup.depth);
    mapped.depth = depth != nullptr ? depth : real.GetBackBufferDepthSurface();
    return mapped;
}

bool CheckDrawStreamCount(int count)
{
    if (count < 0 || count > kMaxThreadedDrawStreams)
    {
        ReportLogMessage(FormatString("DrawBuffers: %d vertex streams, a draw carries at most %d",
                                      count, kMaxThreadedDrawStreams)
                             .c_str(),
                         0, __FILE__, __LINE__, kLogModeError, 0);
        return false;
    }
    return true;
}

bool MapDrawStreams(const VertexStreamSource* streams, int count, VertexStreamSource* real)
{
    // Checked before the first write, so an output array of kMaxThreadedDrawStreams entries is
    // enough.
    if (!CheckDrawStreamCount(count))
        return false;
    for (int i = 0; i < count; ++i)
    {
        real[i].buffer = RealBufferOf(streams[i].buffer);
        real[i].stride = streams[i].stride;
    }
    return true;
}

void MapSkinningRecords(SkinningJobRecord* records, int count)
{
    for (int i = 0; i < count; ++i)
    {
        // Replaced in place: a second pass over the same records would cast real buffers to
        // proxies.
        records[i].vertexBuffer = RealBufferOf(records[i].vertexBuffer);
        records[i].indexBuffer = RealBufferOf(records[i].indexBuffer);
    }
}
