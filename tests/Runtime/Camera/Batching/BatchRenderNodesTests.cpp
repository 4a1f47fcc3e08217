// Render nodes drawn in static runs, dynamic batches or one by one, on a
// device with memory-backed buffers and the generic dynamic VBO; each draw is
// kept with its ranges, stride and world matrix. Mesh renderers are the
// engine's own, on GameObjects of a fresh object model per test.
#include "Runtime/Camera/Batching/BatchRenderNodes.h"

#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DynamicVBO/GenericDynamicVBO.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderPropertyBlock.h"
#include "tests/Support/BatchingRenderers.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/MemoryBufferGfxDevice.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// One bit per shader channel, so a case can name a pass's inputs by or-ing masks.
// CanDynamicBatchMesh takes the mask as it is; for draws, PassChannels turns it into bindings.
constexpr std::uint32_t kP = 1u << kShaderChannelVertex;
constexpr std::uint32_t kN = 1u << kShaderChannelNormal;
constexpr std::uint32_t kC = 1u << kShaderChannelColor;
constexpr std::uint32_t kUV0 = 1u << kShaderChannelTexCoord0;
constexpr std::uint32_t kUV1 = 1u << kShaderChannelTexCoord1;

// Stands in for a real device by recording: SetWorldMatrix only stores the matrix, and DrawBuffers
// copies it into the record together with the ranges and the first stream's stride. A test can
// therefore tell which matrix was current at each draw.
class BatchDevice : public MemoryBufferGfxDevice
{
public:
    struct Draw
    {
        // Copied from the caller's array, so the record stays valid after DrawBuffers has
        // returned.
        std::vector<DrawBuffersRange> ranges;
        std::uint32_t stride;
        Matrix4x4f world;
    };
    std::vector<Draw> draws;
    int propertyBlocksApplied = 0;

    // The VBO is built on this device, so the draw of a merged batch ends up in DrawBuffers below
    // and is recorded like a plain one.
    DynamicVBO* CreateDynamicVBO() override { return new GenericDynamicVBO(*this, 1, 0, 0); }
    void SetWorldMatrix(const Matrix4x4f& matrix) override { m_World = matrix; }
    void ApplyShaderPropertyBlock(const ShaderPropertyBlock&) override { ++propertyBlocksApplied; }
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout) override
    {
        // Each call adds a declaration, even for a layout seen before. The device owns them
        // through pointers, so the addresses handed out stay valid while the vector grows.
        m_Declarations.push_back(std::make_unique<VertexDeclaration>(layout));
        return m_Declarations.back().get();
    }
    void DrawBuffers(IndexBuffer*, const VertexStreamSource* streams, int,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration*,
                     const ChannelAssigns&) override
    {
        draws.push_back({std::vector<DrawBuffersRange>(ranges, ranges + rangeCount),
                         streams[0].stride, m_World});
    }
    // Called before each test and between the steps of one, because the device is shared. The
    // declarations are left alone on purpose: vertex formats still point to them.
    void Reset()
    {
        draws.clear();
        propertyBlocksApplied = 0;
        GetFrameStats().Reset();
    }

private:
    Matrix4x4f m_World;
    std::vector<std::unique_ptr<VertexDeclaration>> m_Declarations;
};

// Vertex formats keep the declarations they were given for the whole run.
BatchDevice& Device()
{
    // Created on first use and never deleted, so no destructor at exit can free declarations that
    // are still referred to.
    static BatchDevice* s_Device = new BatchDevice();
    return *s_Device;
}

// Gives the channels of the mask consecutive targets in ascending channel order: kP | kC | kUV1
// binds position to 0, colour to 1 and the second uv set to 2, with no gap for the channels left
// out.
ChannelAssigns PassChannels(std::uint32_t mask)
{
    ChannelAssigns channels;
    int target = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
        if ((mask & (1u << c)) != 0)
            channels.Bind(c, target++);
    return channels;
}

class BatchRenderNodesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartEngineObjectsForTest();
        SetGfxDevice(&Device());
        SetRealGfxDevice(&Device());
        Device().Reset();
    }
    void TearDown() override
    {
        // The objects go while the device pointers are still set, so whatever they release on the
        // way out can still reach a device.
        StopEngineObjectsForTest();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
    }
    // A renderer drawing the given sub-mesh of a static batch mesh: its one
    // material's subset entry names the sub-mesh.
    static MeshRenderer& StaticBatchPart(Mesh& combined, int subMesh)
    {
        MeshRenderer& renderer = MakeMeshRenderer(&combined);
        renderer.SetSubsetIndex(0, subMesh);
        return renderer;
    }

    // The x given here becomes the translation of the world matrix, so a test recognises a node's
    // matrix in a recorded draw by reading element (0, 3).
    RenderNode Node(BaseRenderer& renderer, float x, std::uint32_t subMesh = 0,
                    std::uint32_t flags = 0)
    {
        RenderNode node;
        node.worldMatrix = Translation(x, 0, 0);
        node.renderer = &renderer;
        node.subMeshIndex = subMesh;
        node.flags = flags;
        return node;
    }
    const GfxStatsCounters& Stats() { return Device().GetFrameStats().GetCounters(); }
};

TEST_F(BatchRenderNodesTest, DynamicBatchingLimitsByVerticesAndChannels)
{
    struct Case
    {
        std::uint32_t vertices;
        std::uint32_t channels;
        bool batchable;
    };
    // The cases pin two limits, on vertices alone and on vertices times channels. 301 vertices
    // fail with a single channel. 300 with three channels make 900 and pass, 300 with four make
    // 1200 and fail, and 225 with four are back at 900 and pass.
    const Case cases[] = {
        {301, kP, false},
        {300, kP | kN | kC, true},
        {300, kP | kN | kC | kUV0, false},
        {225, kP | kN | kC | kUV0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.vertices << " vertices, channels " << c.channels);
        // The mesh is made with the same mask in each case, so the answer turns on the channels
        // passed to the check.
        MeshPtr mesh = MakeTriangleListMesh(c.vertices, kP);
        EXPECT_EQ(CanDynamicBatchMesh(*mesh, c.channels, c.vertices), c.batchable);
    }
    // Without indices nothing can be batched.
    MeshPtr empty = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{}}, kPrimitiveTriangles);
    // Three vertices and one channel are far below both limits, so only the empty index list can
    // be the reason for the refusal.
    EXPECT_FALSE(CanDynamicBatchMesh(*empty, kP, 3));
}

TEST_F(BatchRenderNodesTest, SmallMeshesAreMergedIntoOneDynamicBatch)
{
    MeshPtr mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, kPrimitiveTriangles);
    MeshRecord a(mesh.get()), b(mesh.get()), c(mesh.get());
    const RenderNode nodes[] = {Node(a, 1), Node(b, 2), Node(c, 3)};
    DrawRenderNodesBatched(nodes, 3, true, PassChannels(kP));

    ASSERT_EQ(Device().draws.size(), 1u);
    // Three nodes of three indices each end up in one range of nine.
    EXPECT_EQ(Device().draws[0].ranges[0].indexCount, 9u);
    // The nodes sit at x = 1, 2 and 3, yet the draw has no translation: the vertices were already
    // moved to world space while merging, and a node's matrix on top would move them twice.
    EXPECT_EQ(Device().draws[0].world.Get(0, 3), 0.0f);
    EXPECT_EQ(Stats().dynamicBatching.batches, 1);
    EXPECT_EQ(Stats().dynamicBatching.objects, 3);
    EXPECT_EQ(Stats().dynamicBatching.tris, 3);
    EXPECT_EQ(Stats().dynamicBatching.verts, 9);

    // With batching not allowed, each node is drawn with its own matrix.
    Device().Reset();
    DrawRenderNodesBatched(nodes, 3, false, PassChannels(kP));
    ASSERT_EQ(Device().draws.size(), 3u);
    EXPECT_EQ(Device().draws[2].world.Get(0, 3), 3.0f);
    EXPECT_EQ(Stats().dynamicBatching.batches, 0);
}

TEST_F(BatchRenderNodesTest, RunsBreakWhereANodeCannotJoin)
{
    MeshPtr small = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, kPrimitiveTriangles);
    // Just above the limit of 300 vertices, and still a whole number of triangles.
    MeshPtr large = MakeTriangleListMesh(303, kP);
    MeshPtr lines = MakeMesh({{0, 0, 0}, {1, 0, 0}}, {{0, 1}}, kPrimitiveLines);
    MeshRecord s1(small.get()), s2(small.get()), s3(small.get()), big(large.get()),
        line(lines.get());
    // Uses the same small mesh as the records that do merge, so the additional streams are the
    // only thing that keeps this node out of a batch.
    MeshRenderer& withStreams = MakeMeshRenderer(small.get());
    withStreams.SetAdditionalVertexStreams(small.get());
    struct Case
    {
        const char* name;
        std::vector<RenderNode> nodes;
        std::vector<int> rangesIndexCounts; // index count of each draw
        int dynamicBatches;
    };
    // The index counts tell the draws apart: 3 is one small mesh, 6 two merged, 303 the large mesh
    // and 2 the line. In the case with too many vertices the first two nodes merge into 6, the
    // large mesh ends that run and draws alone, and the last node is a run of one, which leaves a
    // single dynamic batch.
    const Case cases[] = {
        {"a run of one is a plain draw", {Node(s1, 0)}, {3}, 0},
        {"mirrored node alone",
         {Node(s1, 0), Node(s2, 0, 0, kRenderNodeNoDynamicBatching), Node(s3, 0)},
         {3, 3, 3},
         0},
        {"too many vertices",
         {Node(s1, 0), Node(s2, 0), Node(big, 0), Node(s3, 0)},
         {6, 303, 3},
         1},
        {"other topology", {Node(s1, 0), Node(line, 0), Node(s2, 0)}, {3, 2, 3}, 0},
        {"extra vertex streams",
         {Node(s1, 0), Node(withStreams, 0), Node(s2, 0), Node(s3, 0)},
         {3, 3, 6},
         1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Device().Reset();
        DrawRenderNodesBatched(c.nodes.data(), int(c.nodes.size()), true, PassChannels(kP));
        std::vector<int> counts;
        for (const BatchDevice::Draw& draw : Device().draws)
            counts.push_back(int(draw.ranges[0].indexCount));
        EXPECT_EQ(counts, c.rangesIndexCounts);
        EXPECT_EQ(Stats().dynamicBatching.batches, c.dynamicBatches);
    }
}

TEST_F(BatchRenderNodesTest, TexCoordChannelsBetweenTheUsedOnesAreLaidOutToo)
{
    // The pass reads colour and uv1; the batch carries uv0 as well.
    const std::vector<Vector3f> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    MeshPtr mesh =
        MakeMesh(positions, {{0, 1, 2}}, kPrimitiveTriangles, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    const float uv[6] = {0, 0, 1, 0, 0, 1};
    mesh->SetUV(0, uv, 2, 3);
    mesh->SetUV(1, uv, 2, 3);
    MeshRecord a(mesh.get()), b(mesh.get());
    const RenderNode nodes[] = {Node(a, 0), Node(b, 1)};
    DrawRenderNodesBatched(nodes, 2, true, PassChannels(kP | kC | kUV1));
    ASSERT_EQ(Device().draws.size(), 1u);
    // Position takes 12 bytes, colour 4 and each uv set two floats, 32 in all. Without the unread
    // uv0 it would be 24.
    EXPECT_EQ(Device().draws[0].stride, 12u + 4u + 8u + 8u);
}

TEST_F(BatchRenderNodesTest, StaticBatchRunIsOneMultiRangeDraw)
{
    // A combined mesh of three sub-meshes, each a triangle of its own vertices.
    std::vector<Vector3f> positions;
    for (int i = 0; i < 9; ++i)
        positions.push_back({float(i), 0, 0});
    MeshPtr combined = MakeMesh(positions, {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}}, kPrimitiveTriangles);
    MeshRenderer& r0 = StaticBatchPart(*combined, 0);
    MeshRenderer& r1 = StaticBatchPart(*combined, 1);
    MeshRenderer& r2 = StaticBatchPart(*combined, 2);
    ASSERT_EQ(r0.GetStaticBatchMeshID(), combined->GetInstanceID());
    // Draws from the same combined mesh but is no static batch part, so it must end the run
    // although its mesh matches.
    MeshRecord loose(combined.get());
    r0.GetOrCreatePropertyBlock();

    // The nodes get different translations on purpose: the run is drawn with the first node's 5,
    // and 6 and 7 must not turn up anywhere.
    const RenderNode nodes[] = {Node(r0, 5, 0), Node(r1, 6, 1), Node(r2, 7, 2), Node(loose, 8, 0)};
    DrawRenderNodesBatched(nodes, 4, true, PassChannels(kP));

    ASSERT_EQ(Device().draws.size(), 2u);
    const BatchDevice::Draw& run = Device().draws[0];
    ASSERT_EQ(run.ranges.size(), 3u);
    EXPECT_EQ(run.world.Get(0, 3), 5.0f);
    // Indices take two bytes, so the second sub-mesh starts 3 x 2 = 6 bytes into the index buffer.
    // The 6 for the third sub-mesh below counts vertices, not bytes.
    EXPECT_EQ(run.ranges[1].firstIndexByte, 6u);
    EXPECT_EQ(run.ranges[2].firstVertex, 6u);
    EXPECT_EQ(run.ranges[2].vertexCount, 3u);
    EXPECT_EQ(Stats().staticBatching.batches, 1);
    EXPECT_EQ(Stats().staticBatching.objects, 3);
    EXPECT_EQ(Stats().staticBatching.tris, 3);
    EXPECT_EQ(Stats().staticBatching.verts, 9);
    // The first node's block once for the whole list; the run draws no node on its own.
    EXPECT_EQ(Device().propertyBlocksApplied, 1);
    EXPECT_EQ(Device().draws[1].world.Get(0, 3), 8.0f);
}

TEST_F(BatchRenderNodesTest, StaticRunEndsAt49152Indices)
{
    // Three sub-meshes of 24576 indices: two fill a run exactly, the third starts another.
    std::vector<std::uint16_t> many(24576);
    // Repeating 0, 1, 2 keeps the indices within the three vertices; each sub-mesh is the same
    // triangle 8192 times over.
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i] = std::uint16_t(i % 3);
    MeshPtr combined =
        MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {many, many, many}, kPrimitiveTriangles);
    MeshRenderer& r0 = StaticBatchPart(*combined, 0);
    MeshRenderer& r1 = StaticBatchPart(*combined, 1);
    MeshRenderer& r2 = StaticBatchPart(*combined, 2);
    const RenderNode nodes[] = {Node(r0, 0, 0), Node(r1, 0, 1), Node(r2, 0, 2)};
    DrawRenderNodesBatched(nodes, 3, true, PassChannels(kP));
    ASSERT_EQ(Device().draws.size(), 2u);
    // 2 x 24576 is exactly 49152, so the limit itself is still allowed; a third sub-mesh would
    // make 73728.
    EXPECT_EQ(Device().draws[0].ranges.size(), 2u);
    EXPECT_EQ(Device().draws[1].ranges.size(), 1u);
    EXPECT_EQ(Stats().staticBatching.batches, 2);
}
} // namespace
