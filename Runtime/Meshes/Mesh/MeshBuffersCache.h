// A draw record of one mesh kept between draws by the renderer that draws it:
// what Mesh::GetMeshBuffers gave for the last channel set, reused while the
// mesh's device buffers stay the ones it points at, so a draw of an unchanged
// mesh costs a few compares. Main thread, like the mesh's device side.
#pragma once

#include "Runtime/Meshes/VertexData/VertexData.h"

#include <cstdint>

class Mesh;

class MeshBuffersCache
{
public:
    // The record for mesh and the wanted channels (a pass's source map), or
    // null when the mesh has no device buffers, as GetMeshBuffers' false.
    // Made again after any upload or release of the mesh's buffers, while
    // the mesh has edits not yet uploaded, and for another mesh or channel
    // set. The device's default streams are asked for on every use: the
    // device may replace them. No additional-streams mesh: its buffers can
    // change without this record hearing of it.
    const MeshBuffers* Get(Mesh& mesh, std::uint32_t wantedChannels);
    // Forgets the record (the mesh is gone or replaced).
    void Clear() { m_Mesh = nullptr; }

private:
    // 88 bytes, read by every draw of the renderer: kept beside the key.
    MeshBuffers m_Buffers;
    const Mesh* m_Mesh = nullptr;
    std::uint64_t m_Version = 0;
    std::uint32_t m_Channels = 0;
    // The mesh's own streams lead the record; default streams follow.
    std::int32_t m_OwnStreamCount = 0;
};
