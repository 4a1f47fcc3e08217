#include "Runtime/GfxDevice/Core/VertexDeclaration.h"

#include <cstring>

bool VertexChannelLayout::operator<(const VertexChannelLayout& other) const
{
    return std::memcmp(this, &other, sizeof(VertexChannelLayout)) < 0;
}

VertexDeclaration* VertexDeclarationCache::GetVertexDeclaration(const VertexChannelLayout& layout)
{
    auto found = m_Declarations.find(layout);
    if (found != m_Declarations.end())
        return found->second;
    VertexDeclaration* declaration = CreateVertexDeclaration(layout);
    if (declaration != nullptr)
        m_Declarations.emplace(layout, declaration);
    return declaration;
}

void VertexDeclarationCache::Clear()
{
    for (auto& entry : m_Declarations)
        DestroyVertexDeclaration(entry.second);
    m_Declarations.clear();
}
