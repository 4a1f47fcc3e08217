#include "Runtime/GfxDevice/Threaded/ThreadedProxies.h"

ThreadedVertexDeclarationCache::~ThreadedVertexDeclarationCache() = default;

VertexDeclaration*
ThreadedVertexDeclarationCache::CreateVertexDeclaration(const VertexChannelLayout& layout)
{
    return new ThreadedVertexDeclaration(layout);
}

void ThreadedVertexDeclarationCache::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    delete static_cast<ThreadedVertexDeclaration*>(declaration);
}
