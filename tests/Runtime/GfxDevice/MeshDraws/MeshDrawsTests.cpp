#include "Runtime/GfxDevice/MeshDraws/MeshDraws.h"

#include "tests/Runtime/Meshes/Mesh/MeshTestFixture.h"

#include <vector>

namespace
{
struct RecordedDraw
{
    IndexBuffer* indexBuffer;
    int streamCount;
    VertexBuffer* firstStream;
    std::vector<DrawBuffersRange> ranges;
    VertexDeclaration* declaration;
    std::uint32_t sourceChannels;
};

// The mesh tests' device, recording each DrawBuffers; a tessellation stage
// can be switched on.
class DrawRecordingDevice : public MeshTestDevice
{
public:
    std::vector<RecordedDraw> draws;
    bool hullStageActive = false;

    void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const ChannelAssigns& channels) override
    {
        draws.push_back({indexBuffer, streamCount, streamCount > 0 ? streams[0].buffer : nullptr,
                         std::vector<DrawBuffersRange>(ranges, ranges + rangeCount), declaration,
                         channels.GetSourceMap()});
    }
    bool IsShaderStageActive(ShaderType stage) const override
    {
        return hullStageActive && stage == kShaderHull;
    }
};

DrawRecordingDevice& DrawDevice()
{
    static DrawRecordingDevice* s_Device = new DrawRecordingDevice();
    return *s_Device;
}

class MeshDrawsTest : public MeshTest
{
protected:
    void SetUp() override
    {
        DrawDevice().Reset();
        DrawDevice().draws.clear();
        DrawDevice().hullStageActive = false;
        s_Errors.clear();
        StartMeshTestWorld(DrawDevice(), &m_Physics, CollectLog);
        m_Channels.Bind(kShaderChannelVertex, 0);
    }

    // Six vertices in three sub-meshes: a triangle (0 1 2), a strip (1 2 3 4)
    // and an empty one.
    Mesh& ThreeSubMeshes()
    {
        Mesh& mesh = MeshWith(6, {}, kPrimitiveTriangles);
        mesh.SetSubMeshCount(3, false);
        const std::uint16_t triangle[] = {0, 1, 2};
        EXPECT_TRUE(mesh.SetIndices(triangle, 3, 0, kPrimitiveTriangles, Mesh::kIndicesUInt16));
        const std::uint16_t strip[] = {1, 2, 3, 4};
        EXPECT_TRUE(mesh.SetIndices(strip, 4, 1, kPrimitiveTriangleStrip, Mesh::kIndicesUInt16));
        EXPECT_TRUE(mesh.SetIndices(nullptr, 0, 2, kPrimitiveTriangles, Mesh::kIndicesUInt16));
        return mesh;
    }

    ChannelAssigns m_Channels;
};

TEST_F(MeshDrawsTest, DrawMeshRawDrawsTheClampedSubMeshWithTheResolvedBuffers)
{
    struct Case
    {
        const char* name;
        int subMesh;
        bool tessellated;
        int drawCount;
        std::int32_t topology;
        std::uint32_t firstIndexByte;
        std::uint32_t indexCount;
        std::uint32_t firstVertex;
        std::uint32_t vertexCount;
    };
    const Case cases[] = {
        {"first", 0, false, 1, kPrimitiveTriangles, 0, 3, 0, 3},
        {"strip as stored", 1, false, 1, kPrimitiveTriangleStrip, 6, 4, 1, 4},
        // The strip's triangle list follows the 7 stored indices.
        {"strip as triangles under tessellation", 1, true, 1, kPrimitiveTriangles, 14, 6, 1, 4},
        {"empty sub-mesh draws nothing", 2, false, 0, 0, 0, 0, 0, 0},
        {"7 of 3 is the last", 7, false, 0, 0, 0, 0, 0, 0},
    };
    Mesh& mesh = ThreeSubMeshes();
    MeshBuffers buffers;
    ASSERT_TRUE(mesh.GetMeshBuffers(buffers, m_Channels.GetSourceMap(), nullptr, false));
    for (const Case& c : cases)
    {
        DrawDevice().draws.clear();
        DrawDevice().hullStageActive = c.tessellated;
        DrawMeshRaw(buffers, mesh, m_Channels, c.subMesh);
        ASSERT_EQ(static_cast<int>(DrawDevice().draws.size()), c.drawCount) << c.name;
        if (c.drawCount == 0)
            continue;
        const RecordedDraw& draw = DrawDevice().draws[0];
        EXPECT_EQ(draw.indexBuffer, buffers.indexBuffer) << c.name;
        EXPECT_EQ(draw.streamCount, buffers.vertexStreamCount) << c.name;
        EXPECT_EQ(draw.firstStream, buffers.vertexStreams[0].buffer) << c.name;
        EXPECT_EQ(draw.declaration, buffers.vertexDecl) << c.name;
        EXPECT_EQ(draw.sourceChannels, m_Channels.GetSourceMap()) << c.name;
        ASSERT_EQ(draw.ranges.size(), 1u) << c.name;
        const DrawBuffersRange& range = draw.ranges[0];
        EXPECT_EQ(range.topology, c.topology) << c.name;
        EXPECT_EQ(range.firstIndexByte, c.firstIndexByte) << c.name;
        EXPECT_EQ(range.indexCount, c.indexCount) << c.name;
        EXPECT_EQ(range.firstVertex, c.firstVertex) << c.name;
        EXPECT_EQ(range.vertexCount, c.vertexCount) << c.name;
        EXPECT_EQ(range.baseVertex, 0) << c.name;
        EXPECT_EQ(range.instanceCount, 1u) << c.name;
    }
}

TEST_F(MeshDrawsTest, SubMeshSevenOfThreeDrawsTheLastOne)
{
    Mesh& mesh = ThreeSubMeshes();
    // Give the last sub-mesh a triangle so the clamped draw shows.
    const std::uint16_t triangle[] = {3, 4, 5};
    ASSERT_TRUE(mesh.SetIndices(triangle, 3, 2, kPrimitiveTriangles, Mesh::kIndicesUInt16));
    DrawMeshNowSubset(m_Channels, mesh, 7);
    ASSERT_EQ(DrawDevice().draws.size(), 1u);
    EXPECT_EQ(DrawDevice().draws[0].ranges[0].firstVertex, 3u);
    EXPECT_EQ(DrawDevice().draws[0].ranges[0].firstIndexByte, 14u);
}

TEST_F(MeshDrawsTest, AMeshWithoutDeviceBuffersDrawsNothing)
{
    Mesh& mesh = NewMesh();
    DrawMeshNowSubset(m_Channels, mesh, 0);
    EXPECT_TRUE(DrawDevice().draws.empty());
}
} // namespace
