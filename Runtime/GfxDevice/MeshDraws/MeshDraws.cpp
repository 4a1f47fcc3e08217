/*
 * Draws one sub-mesh through a single DrawBuffers call on the main device. DrawMeshNowSubset first
 * has the mesh fill in its buffers for the pass's source channels, and DrawMeshRaw then turns the
 * chosen sub-mesh into one range.
 */
#include "Runtime/GfxDevice/MeshDraws/MeshDraws.h"

#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Meshes/VertexData/VertexData.h"

void DrawMeshRaw(const MeshBuffers& buffers, const Mesh& mesh, const ChannelAssigns& channels,
                 int subMeshIndex, int /*extra*/)
{
    GfxDevice& device = GetGfxDevice();
    const std::uint32_t subMeshCount = mesh.GetSubMeshCount();
    // A mesh without sub-meshes has no range to draw.
    if (subMeshCount == 0)
        return;
    // One active tessellation stage is enough. The flag goes to the mesh, which supplies the
    // topology along with the range.
    const bool tessellated =
        device.IsShaderStageActive(kShaderHull) || device.IsShaderStageActive(kShaderDomain);
    std::uint32_t subMesh = static_cast<std::uint32_t>(subMeshIndex);
    // A negative index has become a huge unsigned value, so it lands on the last sub-mesh too:
    // with 3 sub-meshes, both -1 and 7 give 2.
    if (subMesh > subMeshCount - 1)
        subMesh = subMeshCount - 1;
    const SubMeshDrawRange subRange = mesh.GetSubMeshDrawRange(subMesh, tessellated);
    if (subRange.vertexCount == 0)
        return;
    DrawBuffersRange range;
    range.topology = subRange.topology;
    range.firstIndexByte = subRange.firstByte;
    range.indexCount = subRange.indexCount;
    range.firstVertex = subRange.firstVertex;
    range.vertexCount = subRange.vertexCount;
    device.DrawBuffers(buffers.indexBuffer, buffers.vertexStreams, buffers.vertexStreamCount, &range,
                       1, buffers.vertexDecl, channels);
}

void DrawMeshNowSubset(const ChannelAssigns& channels, Mesh& mesh, int subMeshIndex)
{
    MeshBuffers buffers;
    if (mesh.GetMeshBuffers(buffers, channels.GetSourceMap(), nullptr, false))
        DrawMeshRaw(buffers, mesh, channels, subMeshIndex);
}
