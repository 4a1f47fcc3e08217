/*
 * Issues immediate draws on the current device, for meshes and for geometry without vertex
 * buffers. DrawMeshNow swaps in the view and world matrices and hands each sub-mesh to
 * DrawMeshNowSubset, which resolves the device buffers and lets DrawMeshRaw turn one sub-mesh into
 * one DrawBuffers range. DrawMeshNowCopied covers renderers without usable mesh buffers by packing
 * the vertices into a dynamic buffer chunk. The procedural draws skip meshes, check the device's
 * capabilities and keep the frame statistics themselves. The one piece of state held here is the
 * camera hook.
 */
#include "Runtime/Meshes/MeshDraws/MeshDraws.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/DynamicVBO.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Meshes/VertexData/VertexData.h"
#include "Runtime/Meshes/VertexFormats/VertexFormat.h"
#include "Runtime/Meshes/VertexFormats/VertexFormatManager.h"

#include <cstring>

namespace
{
// Null until a hook is set; DrawMeshNow then keeps the device's own view matrix.
CurrentCameraViewHook s_CurrentCameraView = nullptr;

// Renderers 0 and 18 have no mesh buffers a draw could use.
bool HasUsableMeshBuffers(int renderer)
{
    return renderer != 0 && renderer != 18;
}
} // namespace

// Replaces the previous hook; passing null turns the camera lookup off again.
void SetCurrentCameraViewHook(CurrentCameraViewHook hook)
{
    s_CurrentCameraView = hook;
}

void DrawMeshRaw(const MeshBuffers& buffers, const Mesh& mesh, const ChannelAssigns& channels,
                 int subMeshIndex, int /*extra*/)
{
    GfxDevice& device = GetGfxDevice();
    const std::uint32_t subMeshCount = mesh.GetSubMeshCount();
    // A mesh without sub-meshes has no range to draw.
    if (subMeshCount == 0)
        return;
    // Either stage is enough to count as tessellated. The mesh takes this flag into account when
    // it picks the range, so it is read from the device at each draw.
    const bool tessellated =
        device.IsShaderStageActive(kShaderHull) || device.IsShaderStageActive(kShaderDomain);
    // The unsigned cast turns a negative index into a huge one, so the clamp catches both ends:
    // with 3 sub-meshes, -1 becomes 4294967295 and then 2, just as 7 becomes 2. The early return
    // for zero sub-meshes keeps subMeshCount - 1 from wrapping.
    std::uint32_t subMesh = static_cast<std::uint32_t>(subMeshIndex);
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

// Gives -1 no special meaning: the index goes straight to DrawMeshRaw, whose clamp would turn it
// into the last sub-mesh. When the buffers can't be resolved, nothing is drawn and nothing is
// reported.
void DrawMeshNowSubset(const ChannelAssigns& channels, Mesh& mesh, int subMeshIndex)
{
    MeshBuffers buffers;
    if (mesh.GetMeshBuffers(buffers, channels.GetSourceMap(), nullptr, false))
        DrawMeshRaw(buffers, mesh, channels, subMeshIndex);
}

void DrawMeshNowCopied(const ChannelAssigns& channels, Mesh& mesh, std::uint32_t channelMask)
{
    GfxDevice& device = GetGfxDevice();
    if (HasUsableMeshBuffers(device.GetRenderer()))
    {
        DrawMeshNowSubset(channels, mesh, 0);
        return;
    }
    const VertexData& source = mesh.GetVertexData();
    const std::uint32_t vertexCount = source.GetVertexCount();
    const std::uint32_t indexCount = mesh.GetMeshData().GetIndexCount();
    DynamicVBO* vbo = device.GetDynamicVBO();
    // Only channels the mesh has can be copied.
    const std::uint32_t copiedMask = channelMask & source.GetChannelMask();
    // Without a buffer, vertices or a shared channel there is nothing to convert, so this returns
    // before a chunk is opened.
    if (vbo == nullptr || vertexCount == 0 || copiedMask == 0)
        return;

    // The requested channels packed into one stream in the mesh's own formats.
    VertexChannelLayout layout{};
    // One call fills the layout's channels and yields the stride. The chunk size, the packed
    // stream and the vertex declaration below all rest on this result and must stay in step.
    const std::uint32_t stride =
        BuildVertexChannelInfo(copiedMask, source.GetChannelFormats(), layout.channels);
    ChunkHandle chunk;
    if (!vbo->BeginChunk(stride, vertexCount, indexCount, kPrimitiveTriangles, chunk))
        return;
    // Stream 0 is the whole destination: the source may be spread over several streams, but the
    // copy is interleaved into this one.
    StreamInfo packed[kMaxVertexStreams];
    packed[0].channelMask = copiedMask;
    packed[0].stride = static_cast<std::uint8_t>(stride);
    ConvertVertexChannels(vertexCount, copiedMask, source.GetStreams(), source.GetChannels(),
                          source.GetDataPtr(), packed, layout.channels,
                          static_cast<std::uint8_t*>(chunk.vertexData));
    // The chunk may come back without index memory, or the mesh may have no indices; the vertices
    // are then submitted alone. Indices are 16-bit, so 300 of them take 600 bytes.
    if (indexCount > 0 && chunk.indexData != nullptr)
        std::memcpy(chunk.indexData, mesh.GetMeshData().GetIndices(), indexCount * sizeof(std::uint16_t));
    // The chunk was filled completely, so the counts equal those given to BeginChunk. It has to be
    // closed before DrawChunk uses it.
    vbo->EndChunk(chunk, vertexCount, indexCount);
    VertexDeclaration* declaration =
        GetVertexFormatManager().FindOrCreate(layout)->GetVertexDeclaration(copiedMask);
    vbo->DrawChunk(chunk, channels, declaration, 0, 0, 0, 0, 0);
}

void DrawMeshNow(const ChannelAssigns& channels, Mesh& mesh, const Matrix4x4f& matrix,
                 int subMeshIndex, TransformType transformType)
{
    GfxDevice& device = GetGfxDevice();
    // Both matrices are saved as copies, not references, so the Set calls below can't alter what
    // is put back at the end.
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    Matrix4x4f cameraView;
    // A null hook or a false answer leaves the view alone, and cameraView is then never read.
    if (s_CurrentCameraView != nullptr && s_CurrentCameraView(cameraView))
        device.SetViewMatrix(cameraView);
    device.SetWorldMatrixAndType(matrix, transformType);
    if (subMeshIndex == -1)
    {
        // The signed count lets a mesh without sub-meshes skip the loop. Each pass resolves the
        // buffers anew through DrawMeshNowSubset.
        const int count = static_cast<int>(mesh.GetSubMeshCount());
        for (int subMesh = 0; subMesh < count; ++subMesh)
            DrawMeshNowSubset(channels, mesh, subMesh);
    }
    else
    {
        DrawMeshNowSubset(channels, mesh, subMeshIndex);
    }
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

void DrawMeshNow(const ChannelAssigns& channels, Mesh& mesh, const Matrix4x4f& matrix,
                 int subMeshIndex)
{
    DrawMeshNow(channels, mesh, matrix, subMeshIndex, 1);
}

void DrawProcedural(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    // A count of 1 passes on every device; 2 or more without instancing is reported and dropped.
    if (instanceCount > 1 && !GetDeviceCaps().hasInstancing)
    {
        ReportLogMessage("Can't do instanced Graphics.DrawProcedural", 0, __FILE__, __LINE__,
                         kLogModeError, 0);
        return;
    }
    GfxDevice& device = GetGfxDevice();
    device.DrawNullGeometry(topology, vertexCount, instanceCount);
    const int vertices = vertexCount * instanceCount;
    // Reached after the capability check, so a refused draw leaves the statistics untouched.
    GfxStatsCounters& stats = device.GetFrameStats().GetCounters();
    stats.draw.calls += 1;
    stats.draw.batches += 1;
    stats.draw.tris += vertices;
    stats.draw.verts += vertices;
    stats.furtherVertexTotal += vertices;
}

void DrawProceduralIndirect(GfxPrimitiveType topology, std::int32_t argumentBuffer,
                            std::uint32_t byteOffset)
{
    const DeviceCaps& caps = GetDeviceCaps();
    // Both capabilities are required, even if the arguments ask for a single instance, because the
    // counts are not read here.
    if (!caps.hasInstancing || !caps.hasComputeShaders)
    {
        ReportLogMessage("Can't do indirect Graphics.DrawProcedural", 0, __FILE__, __LINE__,
                         kLogModeError, 0);
        return;
    }
    // Handle 0 is refused here, before it reaches the device.
    if (argumentBuffer == 0)
    {
        ReportLogMessage("Graphics.DrawProcedural with invalid buffer", 0, __FILE__, __LINE__,
                         kLogModeError, 0);
        return;
    }
    GfxDevice& device = GetGfxDevice();
    device.DrawNullGeometryIndirect(topology, argumentBuffer, byteOffset);
    // The vertex count sits in the argument buffer and is unknown at this point, so each counter
    // goes up by a nominal 1.
    GfxStatsCounters& stats = device.GetFrameStats().GetCounters();
    stats.draw.calls += 1;
    stats.draw.batches += 1;
    stats.draw.tris += 1;
    stats.draw.verts += 1;
    stats.furtherVertexTotal += 1;
}
