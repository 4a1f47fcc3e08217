/*
 * Draws a list of render nodes, merging neighbours into shared draws where they fit together.
 * DrawRenderNodesBatched walks the list front to back, resolves a node to its mesh, buffers and
 * index range, and grows a run from the nodes after it. Static-batch neighbours go out as one
 * multi-range draw from shared buffers, small compatible meshes go through the device's dynamic
 * batch, and other valid nodes are drawn singly. Nodes are never reordered, so one misfit ends a
 * run. Mesh renderers resolve through the query installed with SetMeshRendererMeshQuery, which
 * must be set before they can be drawn.
 */
#include "Runtime/Camera/Batching/BatchRenderNodes.h"

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Camera/RendererScene/BaseRenderer.h"
#include "Runtime/Camera/RendererScene/IntermediateRenderer.h"
#include "Runtime/GfxDevice/Core/DynamicBatching.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Meshes/MeshDraws/MeshDraws.h"
#include "Runtime/Meshes/VertexData/VertexData.h"
#include "Runtime/Meshes/VertexFormats/VertexFormat.h"
#include "Runtime/Meshes/VertexFormats/VertexFormatManager.h"

#include <algorithm>
#include <bit>

namespace
{
MeshRendererMeshQuery s_MeshRendererQuery = nullptr;

constexpr std::uint32_t kPerVertexChannelBits = 0x7Cu; // colour and the four texture coordinates

// Within colour and the texture coordinates, every bit from the lowest set
// one to the highest: a pass reading colour and uv1 gets uv0 laid out too.
std::uint32_t FillChannelRange(std::uint32_t mask)
{
    const std::uint32_t inner = mask & kPerVertexChannelBits;
    // The zero case must leave here: countr_zero and countl_zero both give 32 for 0, which would
    // make low 32 and high -1, and shifting by either is undefined.
    if (inner == 0)
        return mask;
    const int low = std::countr_zero(inner);
    const int high = 31 - std::countl_zero(inner);
    // The first term covers bits 0 to high and the second removes those under low. For mask 0x14,
    // low is 2 and high is 4: 31 & ~3 gives 0x1C, which adds bit 3.
    const std::uint32_t range = ((2u << high) - 1u) & ~((1u << low) - 1u);
    return mask | range;
}

// What the walk knows of one node once its mesh and buffers are resolved.
struct NodeMesh
{
    RendererMeshInfo info;
    MeshBuffers buffers;
    SubMeshDrawRange range;
    std::uint32_t subMesh = 0;
    bool valid = false;
};

std::uint32_t ClampSubMesh(const Mesh& mesh, std::uint32_t subMesh)
{
    // An index past the end gives the last submesh: 7 of 3 becomes 2. The 0 returned for a mesh
    // without submeshes is no valid index, so the count needs its own test.
    const std::uint32_t count = mesh.GetSubMeshCount();
    return count == 0 ? 0 : std::min(subMesh, count - 1);
}

// The mesh buffers the walk resolved last. Consecutive nodes mostly draw one
// mesh, whose buffers for the pass's channels are then resolved once, not
// once per node; the walk's channels never change.
struct ResolvedMeshBuffers
{
    const Mesh* mesh = nullptr;
    const Mesh* additionalStreams = nullptr;
    bool valid = false;
    MeshBuffers buffers;
};

NodeMesh ResolveNode(const RenderNode& node, std::uint32_t channels, ResolvedMeshBuffers& last)
{
    NodeMesh result;
    if (node.renderer == nullptr)
        return result;
    result.info = GetRendererMeshInfo(*node.renderer);
    Mesh* mesh = result.info.mesh;
    if (mesh == nullptr || mesh->GetSubMeshCount() == 0)
        return result;
    // The two pointers are the cache key. A failed lookup is remembered too, with valid false, so
    // following nodes with the same key are dropped without asking the mesh again. A null mesh has
    // returned above, so the initial null key never matches.
    if (last.mesh != mesh || last.additionalStreams != result.info.additionalStreams)
    {
        last.mesh = mesh;
        last.additionalStreams = result.info.additionalStreams;
        last.buffers = MeshBuffers();
        last.valid = mesh->GetMeshBuffers(last.buffers, channels, result.info.additionalStreams, false);
    }
    if (!last.valid)
        return result;
    result.buffers = last.buffers;
    result.subMesh = ClampSubMesh(*mesh, node.subMeshIndex);
    const SubMesh& record = mesh->GetSubMesh(result.subMesh);
    result.range = {record.topology, record.firstByte, record.indexCount, record.firstVertex,
                    record.vertexCount};
    result.valid = true;
    return result;
}

// Index count a run is measured in: strips with their joining indices.
std::uint32_t RunIndexCount(int topology, std::uint32_t count, bool first)
{
    // A first strip of 10 indices counts 11 and a second of 10 adds 13, 24 in all; other
    // topologies add their plain counts.
    return topology == kPrimitiveTriangleStrip ? count + (first ? 1u : 3u) : count;
}

// Offsets and strides may differ, as each mesh's BatchVertexSource carries its own. Format and
// dimension may not, because DrawDynamicBatch builds one vertex layout from the first mesh for the
// whole run.
bool SameChannelFormats(const Mesh& a, const Mesh& b, std::uint32_t channels)
{
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((channels & (1u << c)) == 0)
            continue;
        const ChannelInfo& x = a.GetVertexData().GetChannel(c);
        const ChannelInfo& y = b.GetVertexData().GetChannel(c);
        if (x.format != y.format || x.dimension != y.dimension)
            return false;
    }
    return true;
}

// The batch transforms positions, normals and tangents as 32-bit floats.
bool HasBatchableFormats(const Mesh& mesh, std::uint32_t channels)
{
    const VertexData& data = mesh.GetVertexData();
    const auto isFloat = [&](int channel, int dimension)
    {
        const ChannelInfo& info = data.GetChannel(channel);
        return info.format == kVertexFormatFloat && info.dimension == dimension;
    };
    // The data pointer is tested because batching reads vertices from memory, not from the vertex
    // buffer. Positions are checked whatever the mask says; normals and tangents only when their
    // bit is set.
    return data.GetDataPtr() != nullptr && isFloat(kShaderChannelVertex, 3) &&
           ((channels & (1u << kShaderChannelNormal)) == 0 || isFloat(kShaderChannelNormal, 3)) &&
           ((channels & (1u << kShaderChannelTangent)) == 0 || isFloat(kShaderChannelTangent, 4));
}

BatchVertexSource MakeBatchVertexSource(const Mesh& mesh)
{
    const VertexData& data = mesh.GetVertexData();
    BatchVertexSource source;
    source.data = data.GetDataPtr();
    std::copy(data.GetChannels(), data.GetChannels() + kShaderChannelCount, source.channels);
    for (int s = 0; s < kBatchSourceStreamCount; ++s)
    {
        source.streamOffsets[s] = data.GetStream(s).offset;
        source.streamStrides[s] = data.GetStream(s).stride;
    }
    return source;
}

void ApplyPropertyBlock(GfxDevice& device, const BaseRenderer& renderer)
{
    if (ShaderPropertyBlock* block = renderer.GetCustomPropertyBlock())
        device.ApplyShaderPropertyBlock(*block);
}

void DrawNodeAlone(GfxDevice& device, const RenderNode& node, const NodeMesh& resolved,
                   const ChannelAssigns& channels, int extra)
{
    ApplyPropertyBlock(device, *node.renderer);
    device.SetWorldMatrixAndType(node.worldMatrix, node.flags);
    DrawMeshRaw(resolved.buffers, *resolved.info.mesh, channels, int(resolved.subMesh), extra);
}

// Needs meshes[k] to describe nodes[k], and the meshes to share topology, channel set and formats;
// the walk checks this while it collects the run. runVertices and runIndices are the run's totals,
// passed on when the batch opens.
void DrawDynamicBatch(GfxDevice& device, const RenderNode* nodes, const NodeMesh* meshes, int count,
                      std::uint32_t channelSet, std::uint32_t passChannels,
                      std::uint32_t runVertices, std::uint32_t runIndices,
                      const ChannelAssigns& channels)
{
    const Mesh& first = *meshes[0].info.mesh;
    const BatchVertexSource firstSource = MakeBatchVertexSource(first);
    const std::uint32_t stride = GetBatchVertexStride(firstSource, channelSet);
    VertexChannelLayout layout;
    std::uint32_t offset = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((channelSet & (1u << c)) == 0)
            continue;
        const ChannelInfo& from = firstSource.channels[c];
        // Channels are packed in index order without gaps: two channels of three 32-bit floats get
        // offsets 0 and 12, and a third starts at 24.
        layout.channels[c] = {0, std::uint8_t(offset), from.format, from.dimension};
        offset += std::uint32_t(GetVertexFormatSize(from.format)) * from.dimension;
    }
    VertexDeclaration* declaration =
        GetVertexFormatManager().FindOrCreate(layout)->GetVertexDeclaration(channelSet);
    const GfxPrimitiveType topology = GfxPrimitiveType(meshes[0].range.topology);
    const bool renormalize = (passChannels & (1u << kShaderChannelNormal)) != 0;

    bool begun = false;
    const Mesh* sourceMesh = &first;
    BatchVertexSource source = firstSource;
    for (int k = 0; k < count; ++k)
    {
        Mesh& mesh = *meshes[k].info.mesh;
        const SubMeshDrawRange& range = meshes[k].range;
        // Empty ranges are skipped before the batch opens, so a run with nothing to draw makes
        // neither the Begin nor the End call.
        if (range.vertexCount == 0 || range.indexCount == 0)
            continue;
        if (!begun)
        {
            device.BeginDynamicBatching(channels, channelSet, stride, declaration, runVertices,
                                        runIndices, topology);
            begun = true;
        }
        // The device may read the vertices later (a render thread): it holds a reference.
        SharedMeshData* shared = mesh.AcquireSharedMeshData();
        const std::uint32_t flags = renormalize && (nodes[k].flags & kRenderNodeRenormalize) != 0
                                        ? kBatchTransformRenormalize
                                        : 0;
        if (&mesh != sourceMesh)
        {
            source = MakeBatchVertexSource(mesh);
            sourceMesh = &mesh;
        }
        device.DynamicBatchMesh(nodes[k].worldMatrix, source, range.firstVertex, range.vertexCount,
                                mesh.GetSubMeshIndexData(meshes[k].subMesh), range.indexCount, flags);
        device.ReleaseSharedMeshData(shared);
    }
    if (begun)
        device.EndDynamicBatching(0);
}
} // namespace

void SetMeshRendererMeshQuery(MeshRendererMeshQuery query)
{
    s_MeshRendererQuery = query;
}

// Finds the mesh by renderer type: mesh renderers through the installed query, types from
// kRendererCanvasBatchIntermediate upward by an unchecked cast. A type added to that upper range
// must therefore derive from IntermediateRenderer. Other types leave info at its defaults, and
// ResolveNode rejects nodes whose mesh is null.
RendererMeshInfo GetRendererMeshInfo(const BaseRenderer& renderer)
{
    RendererMeshInfo info;
    const RendererType type = renderer.GetRendererType();
    if (type == kRendererMesh)
    {
        if (s_MeshRendererQuery != nullptr)
            s_MeshRendererQuery(renderer, info.mesh, info.additionalStreams);
        info.staticBatchIndex = renderer.GetStaticBatchMeshID();
        info.firstStaticSubMesh =
            info.staticBatchIndex != kInstanceIDNone ? renderer.GetSubMeshIndex(0) : 0;
    }
    else if (type >= kRendererCanvasBatchIntermediate)
        info.mesh = static_cast<const IntermediateRenderer&>(renderer).GetMesh();
    return info;
}

// The cost is channels times vertices: a mask of three bits and 100 vertices weigh 300. The walk
// passes the filled channel mask, so channels the mesh lacks count as well. The index test looks
// at the whole mesh, not at one submesh.
bool CanDynamicBatchMesh(const Mesh& mesh, std::uint32_t channelMask, std::uint32_t vertexCount)
{
    const std::uint32_t channelCount = static_cast<std::uint32_t>(std::popcount(channelMask));
    return mesh.GetMeshData().GetIndexCount() != 0 && vertexCount <= kDynamicBatchMaxMeshVertices &&
           channelCount * vertexCount <= kDynamicBatchMaxChannelVertices;
}

// Makes one DrawBuffers call with one range per node, all from the same buffers. The nodes must
// belong to one static batch, since the first node's matrix serves for all of them.
void DrawStaticBatchRun(Mesh& mesh, const MeshBuffers& buffers, const RenderNode* nodes,
                        int nodeCount, const ChannelAssigns& channels)
{
    if (nodeCount <= 0)
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetWorldMatrixAndType(nodes[0].worldMatrix, 0);
    const bool tessellation =
        device.IsShaderStageActive(kShaderHull) || device.IsShaderStageActive(kShaderDomain);

    // Up to 1999 bytes of ranges on the stack, more on the heap.
    constexpr int kStackRanges = 1999 / int(sizeof(DrawBuffersRange));
    DrawBuffersRange stackRanges[kStackRanges];
    // Declared at function level because ranges may point into it until DrawBuffers has returned.
    dynamic_array<DrawBuffersRange> heapRanges(kMemTempAlloc);
    DrawBuffersRange* ranges = stackRanges;
    if (nodeCount > kStackRanges)
    {
        heapRanges.resize(std::size_t(nodeCount));
        ranges = heapRanges.data();
    }
    int primitives = 0;
    int vertices = 0;
    for (int i = 0; i < nodeCount; ++i)
    {
        const SubMeshDrawRange sub =
            mesh.GetSubMeshDrawRange(ClampSubMesh(mesh, nodes[i].subMeshIndex), tessellation);
        DrawBuffersRange& range = ranges[i];
        range = DrawBuffersRange();
        range.topology = sub.topology;
        range.firstIndexByte = sub.firstByte;
        range.indexCount = sub.indexCount;
        range.firstVertex = sub.firstVertex;
        range.vertexCount = sub.vertexCount;
        primitives += GetPrimitiveCount(sub.topology, int(sub.indexCount));
        vertices += int(sub.vertexCount);
    }
    device.DrawBuffers(buffers.indexBuffer, buffers.vertexStreams, buffers.vertexStreamCount,
                       ranges, nodeCount, buffers.vertexDecl, channels);
    device.AddBatchStats(primitives, vertices, nodeCount);
}

void DrawRenderNodesBatched(const RenderNode* nodes, int nodeCount, bool allowDynamicBatching,
                            const ChannelAssigns& channels, int extra)
{
    if (nodes == nullptr || nodeCount <= 0)
        return;
    GfxDevice& device = GetGfxDevice();
    // Applied before any node is resolved. Merged draws apply no block themselves, while
    // DrawNodeAlone applies that of its own node.
    if (nodes[0].renderer != nullptr)
        ApplyPropertyBlock(device, *nodes[0].renderer);
    const std::uint32_t passChannels = channels.GetSourceMap();
    const std::uint32_t needed = FillChannelRange(passChannels);

    dynamic_array<NodeMesh> run(kMemTempAlloc);
    ResolvedMeshBuffers lastBuffers;
    int i = 0;
    // Each turn consumes at least one node, since end starts at i + 1 and every branch moves i on.
    // The node that ends a run opens the next turn.
    while (i < nodeCount)
    {
        NodeMesh first = ResolveNode(nodes[i], needed, lastBuffers);
        if (!first.valid)
        {
            ++i;
            continue;
        }
        Mesh& mesh = *first.info.mesh;
        const int topology = first.range.topology;
        run.clear();
        run.push_back(first);
        int end = i + 1;

        if (first.info.staticBatchIndex != kInstanceIDNone)
        {
            std::uint32_t indices = RunIndexCount(topology, first.range.indexCount, true);
            for (; end < nodeCount; ++end)
            {
                if (nodes[end].renderer == nullptr)
                    break;
                const RendererMeshInfo info = GetRendererMeshInfo(*nodes[end].renderer);
                if (info.staticBatchIndex != first.info.staticBatchIndex || info.mesh == nullptr ||
                    info.mesh->GetSubMeshCount() == 0)
                    break;
                const SubMesh& sub =
                    info.mesh->GetSubMesh(ClampSubMesh(*info.mesh, nodes[end].subMeshIndex));
                const std::uint32_t added = RunIndexCount(topology, sub.indexCount, false);
                // One draw binds one set of buffers, so topology, vertex buffer and channels have
                // to match the first node's. The limit is tested before adding: strips of 100 and
                // 50 indices count 101 + 53 = 154.
                if (sub.topology != topology ||
                    info.mesh->GetVertexBuffer(0) != mesh.GetVertexBuffer(0) ||
                    info.mesh->GetAvailableChannels() != mesh.GetAvailableChannels() ||
                    indices + added > kStaticBatchMaxIndices)
                    break;
                indices += added;
            }
            if (first.buffers.indexBuffer != nullptr)
                DrawStaticBatchRun(mesh, first.buffers, nodes + i, end - i, channels);
            else
                for (int k = i; k < end; ++k)
                {
                    NodeMesh alone = ResolveNode(nodes[k], needed, lastBuffers);
                    if (alone.valid)
                        DrawNodeAlone(device, nodes[k], alone, channels, extra);
                }
            i = end;
            continue;
        }

        // Channels the pass wants but the mesh lacks stay out of the batch layout; later meshes in
        // the run must lack the same ones.
        const std::uint32_t channelSet = needed & mesh.GetAvailableChannels();
        // Additional streams are excluded because BatchVertexSource describes only the mesh's own
        // vertex data, and line strips because joining two would draw a line between them.
        // kDynamicBatchMaxFirstIndices applies to the node that opens a run, not to those that
        // follow.
        const bool batchable =
            allowDynamicBatching && (nodes[i].flags & kRenderNodeNoDynamicBatching) == 0 &&
            first.info.additionalStreams == nullptr && topology != kPrimitiveLineStrip &&
            first.range.indexCount <= kDynamicBatchMaxFirstIndices &&
            CanDynamicBatchMesh(mesh, needed, first.range.vertexCount) &&
            HasBatchableFormats(mesh, channelSet);
        if (!batchable)
        {
            DrawNodeAlone(device, nodes[i], first, channels, extra);
            ++i;
            continue;
        }
        std::uint32_t vertices = first.range.vertexCount;
        std::uint32_t indices = RunIndexCount(topology, first.range.indexCount, true);
        for (; end < nodeCount; ++end)
        {
            const RenderNode& node = nodes[end];
            if ((node.flags & kRenderNodeNoDynamicBatching) != 0 || node.renderer == nullptr)
                break;
            // If this node is resolved but ends the run, the next turn resolves it again and finds
            // its buffers still in lastBuffers.
            NodeMesh next = ResolveNode(node, needed, lastBuffers);
            if (!next.valid || next.info.staticBatchIndex != kInstanceIDNone ||
                next.info.additionalStreams != nullptr || next.range.topology != topology)
                break;
            const Mesh& other = *next.info.mesh;
            const std::uint32_t addedIndices =
                RunIndexCount(topology, next.range.indexCount, false);
            // Both sums are tested before they are taken over, so a node that would exceed a limit
            // opens the next run instead. HasBatchableFormats is asked for each mesh because
            // formats can match while this one has no vertex data in memory.
            if (!CanDynamicBatchMesh(other, needed, next.range.vertexCount) ||
                vertices + next.range.vertexCount > kDynamicBatchMaxVertices ||
                indices + addedIndices > kDynamicBatchMaxIndices ||
                (needed & other.GetAvailableChannels()) != channelSet ||
                !SameChannelFormats(mesh, other, channelSet) ||
                !HasBatchableFormats(other, channelSet))
                break;
            vertices += next.range.vertexCount;
            indices += addedIndices;
            // A misfit breaks the loop and is never skipped, so run[k] stays paired with nodes[i +
            // k], as DrawDynamicBatch expects.
            run.push_back(next);
        }
        if (run.size() > 1)
            DrawDynamicBatch(device, nodes + i, run.data(), int(run.size()), channelSet,
                             passChannels, vertices, indices, channels);
        else
            DrawNodeAlone(device, nodes[i], first, channels, extra);
        i = end;
    }
}
