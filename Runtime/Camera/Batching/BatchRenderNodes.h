// Drawing a pass's list of render nodes with as few draw calls as the meshes
// allow: runs of sub-meshes of one static batch mesh become one multi-range
// draw, runs of small meshes are merged on the CPU into one dynamic batch, and
// everything else is drawn node by node. Main thread (the device it draws
// through may forward to a render thread).
#pragma once

#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Core/Objects/InstanceID.h"

#include <cstdint>

class BaseRenderer;
class ChannelAssigns;
class Mesh;
struct MeshBuffers;

// One sub-mesh of one renderer with its world matrix. flags is the matrix's
// transform type: bit 1 (scaled) renormalises normals when batched, bit 2
// (mirrored) keeps the node out of dynamic batches.
struct RenderNode
{
    Matrix4x4f worldMatrix;
    BaseRenderer* renderer = nullptr;
    std::uint32_t subMeshIndex = 0;
    std::uint32_t flags = 0;
};

enum : std::uint32_t
{
    kRenderNodeRenormalize = 1u << 1,
    kRenderNodeNoDynamicBatching = 1u << 2,
};

// Limits of one dynamic batch and one static run.
constexpr std::uint32_t kDynamicBatchMaxMeshVertices = 300;
constexpr std::uint32_t kDynamicBatchMaxChannelVertices = 900;
constexpr std::uint32_t kDynamicBatchMaxVertices = 65535;
constexpr std::uint32_t kDynamicBatchMaxIndices = 32000;
constexpr std::uint32_t kDynamicBatchMaxFirstIndices = 31999;
constexpr std::uint32_t kStaticBatchMaxIndices = 49152;

struct RendererMeshInfo
{
    Mesh* mesh = nullptr;
    Mesh* additionalStreams = nullptr;
    // The static batch mesh's instance ID; 0 when not statically batched.
    InstanceID staticBatchIndex = kInstanceIDNone;
    int firstStaticSubMesh = 0;
};

// Mesh renderers (type 1) say which mesh and extra-streams mesh they draw
// through the query their class registers; intermediate renderers (types 10
// and above) through their own GetMesh. Other types draw no mesh.
typedef void (*MeshRendererMeshQuery)(const BaseRenderer& renderer, Mesh*& mesh,
                                      Mesh*& additionalStreams);
void SetMeshRendererMeshQuery(MeshRendererMeshQuery query);
RendererMeshInfo GetRendererMeshInfo(const BaseRenderer& renderer);

// How a node drawn on its own reaches the device (one sub-mesh of the mesh's
// buffers with the pass's channels).
typedef void (*SingleMeshDrawer)(const MeshBuffers& buffers, Mesh& mesh,
                                 const ChannelAssigns& channels, int subMesh);
void SetSingleMeshDrawer(SingleMeshDrawer drawer);

// A mesh with CPU indices, at most 300 vertices and at most 900
// (channels needed) x (vertices).
bool CanDynamicBatchMesh(const Mesh& mesh, std::uint32_t channelMask, std::uint32_t vertexCount);

// One DrawBuffers over the nodes' sub-meshes of the static batch mesh, with
// the first node's world matrix; static batching statistics.
void DrawStaticBatchRun(Mesh& mesh, const MeshBuffers& buffers, const RenderNode* nodes,
                        int nodeCount, const ChannelAssigns& channels);

// Draws the nodes in order with the pass's channels; dynamic batches only
// when allowDynamicBatching.
void DrawRenderNodesBatched(const RenderNode* nodes, int nodeCount, bool allowDynamicBatching,
                            const ChannelAssigns& channels);
