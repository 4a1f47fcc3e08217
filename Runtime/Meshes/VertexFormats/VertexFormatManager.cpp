/*
 * Interns vertex layouts: equal channel layouts are answered with the same VertexFormat, so a
 * format's pointer or ID stands for its layout. Requests by channel mask first build the default
 * layout and then go through the same map. The process-wide instance is made by the start-up
 * registrar or by the first request, whichever comes first, and is deleted at shut-down together
 * with its formats.
 */
#include "Runtime/Meshes/VertexFormats/VertexFormatManager.h"

#include "Runtime/Base/Memory/StlAllocator.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Meshes/VertexData/VertexData.h"
#include "Runtime/Meshes/VertexFormats/VertexFormat.h"

#include <functional>
#include <map>
#include <tuple>

struct VertexFormatManager::Impl
{
    // VertexChannelLayout orders byte by byte.
    std::map<VertexChannelLayout, VertexFormat, std::less<VertexChannelLayout>,
             StlAllocator<std::pair<const VertexChannelLayout, VertexFormat>, kMemGeometry>>
        formats;
    std::int32_t lastID = 0;
};

VertexFormatManager::VertexFormatManager() : m_Impl(new Impl()) {}

VertexFormatManager::~VertexFormatManager()
{
    delete m_Impl;
}

VertexFormat* VertexFormatManager::FindOrCreate(const VertexChannelLayout& layout)
{
    auto it = m_Impl->formats.find(layout);
    if (it == m_Impl->formats.end())
    {
        // Counts up before use, so the first format gets ID 1 and the second 2; a repeated layout
        // uses up no ID.
        const std::uint32_t id = static_cast<std::uint32_t>(++m_Impl->lastID);
        // VertexFormat can't be copied, so it is constructed inside its map node. Nodes stay put
        // when others are inserted, which keeps earlier returned pointers valid.
        it = m_Impl->formats
                 .emplace(std::piecewise_construct, std::forward_as_tuple(layout),
                          std::forward_as_tuple(id, layout, false))
                 .first;
    }
    return &it->second;
}

VertexFormat* VertexFormatManager::FindOrCreateForChannels(std::uint32_t channelMask)
{
    // Zeroed first because layouts are compared byte by byte: a byte left unset could split equal
    // layouts into two formats.
    VertexChannelLayout layout = {};
    BuildVertexChannelInfo(channelMask, GetDefaultVertexChannelFormats(), layout.channels);
    return FindOrCreate(layout);
}

std::size_t VertexFormatManager::GetFormatCount() const
{
    return m_Impl->formats.size();
}

namespace
{
VertexFormatManager* s_MeshVertexFormatManager = nullptr;

void CreateMeshVertexFormatManager(void*)
{
    if (s_MeshVertexFormatManager == nullptr)
        s_MeshVertexFormatManager = new VertexFormatManager();
}

void DestroyMeshVertexFormatManager(void*)
{
    delete s_MeshVertexFormatManager;
    s_MeshVertexFormatManager = nullptr;
}

StartupShutdownRegistrar s_MeshVertexFormatManagerRegistrar(CreateMeshVertexFormatManager,
                                                            DestroyMeshVertexFormatManager);
} // namespace

VertexFormatManager& GetVertexFormatManager()
{
    // Programs that never ran the start-up stage still get one.
    CreateMeshVertexFormatManager(nullptr);
    return *s_MeshVertexFormatManager;
}
