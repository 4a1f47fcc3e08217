/*
 * Returns the kept record when mesh, channel set and buffer version all match and no edits are
 * pending, and otherwise builds it again and stores the new key.
 */
#include "Runtime/Meshes/Mesh/MeshBuffersCache.h"

#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Meshes/VertexFormats/VertexFormat.h"

const MeshBuffers* MeshBuffersCache::Get(Mesh& mesh, std::uint32_t wantedChannels)
{
    const bool hasEdits = (mesh.GetStateFlags() & (Mesh::kVertexDataDirty | Mesh::kIndexDataDirty)) != 0;
    if (m_Mesh == &mesh && m_Channels == wantedChannels && m_Version == mesh.GetDeviceBuffersVersion() && !hasEdits)
    {
        if (m_Buffers.vertexStreamCount > m_OwnStreamCount)
        {
            m_Buffers.vertexStreamCount = m_OwnStreamCount;
            AddDefaultVertexStreams(m_Buffers, static_cast<int>(mesh.GetVertexCount()), wantedChannels,
                                    mesh.GetAvailableChannels());
        }
        return &m_Buffers;
    }

    // GetMeshBuffers writes into m_Buffers, so the key is dropped first: after a failure no later
    // call can match a half-made record.
    m_Mesh = nullptr;
    if (!mesh.GetMeshBuffers(m_Buffers, wantedChannels, nullptr, false))
        return nullptr;
    m_Mesh = &mesh;
    m_Channels = wantedChannels;
    m_Version = mesh.GetDeviceBuffersVersion();
    m_OwnStreamCount = 0;
    // Counts leading streams that are the mesh's own; later hits cut back to this count before
    // adding defaults.
    while (m_OwnStreamCount < m_Buffers.vertexStreamCount && m_OwnStreamCount < kMaxVertexStreams &&
           m_Buffers.vertexStreams[m_OwnStreamCount].buffer == mesh.GetVertexBuffer(m_OwnStreamCount))
        ++m_OwnStreamCount;
    return &m_Buffers;
}
