/*
 * Caches one vertex declaration per channel layout and maintains a global epoch that advances when
 * cached declarations are destroyed. Code that remembers a declaration pointer can compare epochs
 * to learn that it may be stale.
 */
#include "Runtime/GfxDevice/Core/VertexDeclaration.h"

#include "Runtime/GfxDevice/Core/VertexDeclarationEpoch.h"

#include <atomic>
#include <cstring>

namespace
{
std::atomic<std::uint64_t> s_VertexDeclarationEpoch{1};
} // namespace

std::uint64_t GetVertexDeclarationEpoch()
{
    return s_VertexDeclarationEpoch.load(std::memory_order_acquire);
}

void AdvanceVertexDeclarationEpoch()
{
    s_VertexDeclarationEpoch.fetch_add(1, std::memory_order_acq_rel);
}

bool VertexChannelLayout::operator<(const VertexChannelLayout& other) const
{
    // Compares raw bytes, so any padding would count too; the order only has to be consistent for
    // the map.
    return std::memcmp(this, &other, sizeof(VertexChannelLayout)) < 0;
}

VertexDeclaration* VertexDeclarationCache::GetVertexDeclaration(const VertexChannelLayout& layout)
{
    auto found = m_Declarations.find(layout);
    if (found != m_Declarations.end())
        return found->second;
    VertexDeclaration* declaration = CreateVertexDeclaration(layout);
    // A failed creation is not cached, so the next request tries again.
    if (declaration != nullptr)
        m_Declarations.emplace(layout, declaration);
    return declaration;
}

void VertexDeclarationCache::Clear()
{
    if (m_Declarations.empty())
        return;
    for (auto& entry : m_Declarations)
        DestroyVertexDeclaration(entry.second);
    m_Declarations.clear();
    AdvanceVertexDeclarationEpoch();
}
