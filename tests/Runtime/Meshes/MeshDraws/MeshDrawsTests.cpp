/*
 * Checks which device draws the mesh drawing functions issue, using a device that records calls
 * instead of rendering. The fixture resets one shared device, starts the mesh test world on it and
 * builds small meshes. Each test then draws and compares the recorded ranges, buffers, matrices,
 * bytes and statistics. Since the device outlives the tests, whatever they switch on it has to be
 * put back by Reset or set again before use.
 */
#include "Runtime/Meshes/MeshDraws/MeshDraws.h"

#include "Runtime/GfxDevice/DynamicVBO/GenericDynamicVBO.h"
#include "tests/Runtime/Meshes/Mesh/MeshTestFixture.h"
#include "tests/Support/MemoryBufferGfxDevice.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
struct RecordedDraw
{
    // Buffers and the declaration are kept as plain pointers, for identity checks only. Ranges,
    // matrices and bytes are copied, so they still show the moment of the draw after the device
    // has moved on.
    IndexBuffer* indexBuffer;
    int streamCount;
    VertexBuffer* firstStream;
    std::vector<DrawBuffersRange> ranges;
    VertexDeclaration* declaration;
    std::uint32_t sourceChannels;
    // Translation x of the view and world matrices at the draw.
    float viewX;
    float worldX;
    bool invertFrontFace;
    // The first stream's bytes from the range's first vertex on, and the
    // indices drawn.
    std::vector<std::uint8_t> vertexBytes;
    // Only the first range is decoded, as 16-bit values straight from the buffer, without adding
    // baseVertex.
    std::vector<std::uint16_t> indices;
};

Matrix4x4f Translated(float x)
{
    Matrix4x4f m;
    m.SetIdentity();
    // Matrices are stored column by column, so element 12 is the x translation. The recorder reads
    // the same element back, which lets one float identify a matrix.
    m[12] = x;
    return m;
}

// Memory-backed buffers, one declaration per layout asked for, the view and
// world matrices kept; records each DrawBuffers and null-geometry draw. A
// tessellation stage can be switched on and the renderer number changed.
class DrawRecordingDevice : public MemoryBufferGfxDevice
{
public:
    std::vector<RecordedDraw> draws;
    std::vector<std::string> nullDraws;
    bool hullStageActive = false;
    Matrix4x4f view = Translated(0.0f);
    Matrix4x4f world = Translated(0.0f);

    // The dynamic buffer object was created with a reference to this device, so it is released
    // while the derived part of the device still exists.
    ~DrawRecordingDevice() override { DeleteDynamicVBO(); }

    // Also puts the renderer back after SetRenderer. The view and world matrices and the collected
    // declarations are left alone, so a test that checks matrices has to set them first.
    void Reset()
    {
        draws.clear();
        nullDraws.clear();
        hullStageActive = false;
        m_Renderer = kGfxRendererOpenGLES3x;
    }
    void SetRenderer(int renderer) { m_Renderer = static_cast<GfxDeviceRenderer>(renderer); }

    void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const ChannelAssigns& channels) override
    {
        // The values follow the member order of RecordedDraw, so a field added or moved there has
        // to be changed here as well. The matrices are sampled now because DrawMeshNow restores
        // them after drawing.
        RecordedDraw draw{indexBuffer, streamCount, streamCount > 0 ? streams[0].buffer : nullptr,
                          std::vector<DrawBuffersRange>(ranges, ranges + rangeCount), declaration,
                          channels.GetSourceMap(), view[12], world[12], invertFrontFace, {}, {}};
        if (streamCount > 0 && rangeCount > 0)
        {
            const std::vector<std::uint8_t>& bytes = Bytes(streams[0].buffer);
            // Offset of the first vertex drawn: firstVertex 3 with a 12-byte stride starts at byte
            // 36. The copy runs to the end of the buffer, so it may hold more than the draw uses.
            const std::size_t first = (ranges[0].firstVertex + ranges[0].baseVertex) * streams[0].stride;
            if (first <= bytes.size())
                draw.vertexBytes.assign(bytes.begin() + first, bytes.end());
        }
        if (indexBuffer != nullptr && rangeCount > 0)
        {
            const std::vector<std::uint8_t>& bytes = Bytes(indexBuffer);
            for (std::uint32_t i = 0; i < ranges[0].indexCount; ++i)
            {
                // Each index takes two bytes, low byte first: 02 01 gives 258. An index that would
                // lie past the buffer is left out, so a list shorter than indexCount shows that
                // the range ran over.
                const std::size_t at = ranges[0].firstIndexByte + 2 * i;
                if (at + 1 < bytes.size())
                    draw.indices.push_back(static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8));
            }
        }
        draws.push_back(std::move(draw));
    }
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout) override
    {
        // Each call makes a new object, even for a layout seen before. Holding them through
        // unique_ptr keeps their addresses fixed while the vector grows, so the pointers in
        // recorded draws stay valid.
        m_Declarations.push_back(std::make_unique<VertexDeclaration>(layout));
        return m_Declarations.back().get();
    }
    bool IsShaderStageActive(ShaderType stage) const override
    {
        // Only the hull stage can be reported as active; any other stage gets false whatever the
        // switch says.
        return hullStageActive && stage == kShaderHull;
    }
    void SetViewMatrix(const Matrix4x4f& m) override { view = m; }
    void SetWorldMatrix(const Matrix4x4f& m) override { world = m; }
    const Matrix4x4f& GetViewMatrix() const override { return view; }
    const Matrix4x4f& GetWorldMatrix() const override { return world; }
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override
    {
        // The text holds the vertex and instance counts, so 3 vertices in 4 instances give "plain
        // 3 4". The topology is not recorded.
        nullDraws.push_back("plain " + std::to_string(vertexCount) + " " + std::to_string(instanceCount));
    }
    void DrawNullGeometryIndirect(GfxPrimitiveType, ComputeBufferID buffer, std::uint32_t offset) override
    {
        nullDraws.push_back("indirect " + std::to_string(buffer) + " " + std::to_string(offset));
    }
    DynamicVBO* CreateDynamicVBO() override { return new GenericDynamicVBO(*this, 1, 0, 0); }

private:
    std::vector<std::unique_ptr<VertexDeclaration>> m_Declarations;
};

// Created on first use and never deleted, so it stays valid for anything that still refers to it
// while the program shuts down.
DrawRecordingDevice& DrawDevice()
{
    static DrawRecordingDevice* s_Device = new DrawRecordingDevice();
    return *s_Device;
}

class MeshDrawsTest : public MeshTest
{
protected:
    void TearDown() override
    {
        MeshTest::TearDown();
        // Clears the hook after every test, so one left installed by a test that ended early can't
        // change the view in the next.
        SetCurrentCameraViewHook(nullptr);
    }
    void SetUp() override
    {
        // The device is reset before the world starts on it, so the world sees the default
        // renderer and not one chosen by the previous test.
        DrawDevice().Reset();
        s_Errors.clear();
        StartMeshTestWorld(DrawDevice(), nullptr, CollectLog);
        // Only positions are bound, so the source map passed to GetMeshBuffers asks for that one
        // channel.
        m_Channels.Bind(kShaderChannelVertex, 0);
    }

    // Six vertices in three sub-meshes: a triangle (0 1 2), a strip (1 2 3 4)
    // and an empty one.
    Mesh& ThreeSubMeshes()
    {
        // The index buffer holds the triangle in bytes 0 to 5 and the strip in bytes 6 to 13. The
        // empty sub-mesh starts at 14, and the expected offsets in the tests follow from this
        // layout.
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
        // With a count of 0 the loop goes on to the next case before comparing ranges, so the
        // remaining columns of such rows are only fillers.
        int drawCount;
        std::int32_t topology;
        std::uint32_t firstIndexByte;
        std::uint32_t indexCount;
        std::uint32_t firstVertex;
        std::uint32_t vertexCount;
    };
    // The strip 1 2 3 4 holds 4 - 2 = 2 triangles, hence 6 indices once it is a list, while its
    // vertex range stays 1 to 4. Index 7 clamps to sub-mesh 2, which is empty, so that row alone
    // can't tell clamping from skipping; the next test does.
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
    // The buffers are fetched once, before tessellation is switched, and serve all cases. The
    // choice between strip and list is thus made at draw time, with both kept in the same index
    // buffer.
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
    // The triangle and the strip take 6 + 8 = 14 bytes ahead of this sub-mesh. Together with first
    // vertex 3 this shows that index 7 ended up at sub-mesh 2.
    EXPECT_EQ(DrawDevice().draws[0].ranges[0].firstIndexByte, 14u);
}

TEST_F(MeshDrawsTest, AMeshWithoutDeviceBuffersOrSubMeshesDrawsNothing)
{
    Mesh& empty = NewMesh();
    DrawMeshNowSubset(m_Channels, empty, 0);
    Mesh& noSubMeshes = MeshWith(3, {}, kPrimitiveTriangles);
    noSubMeshes.SetSubMeshCount(0, false);
    MeshBuffers buffers;
    // Buffers are still available here, so the missing sub-meshes are the only reason for
    // DrawMeshRaw to draw nothing. Clamping index 0 against a count of zero must not lead to a
    // draw.
    ASSERT_TRUE(noSubMeshes.GetMeshBuffers(buffers, m_Channels.GetSourceMap(), nullptr, false));
    DrawMeshRaw(buffers, noSubMeshes, m_Channels, 0);
    // -1 stands for every sub-mesh, which here means none.
    DrawMeshNowSubset(m_Channels, noSubMeshes, -1);
    EXPECT_TRUE(DrawDevice().draws.empty());
}
TEST_F(MeshDrawsTest, DrawMeshNowOfEverySubMeshUsesTheCameraViewAndRestoresTheMatrices)
{
    Mesh& mesh = MeshWith(6, {}, kPrimitiveTriangles);
    mesh.SetSubMeshCount(2, false);
    const std::uint16_t first[] = {0, 1, 2};
    ASSERT_TRUE(mesh.SetIndices(first, 3, 0, kPrimitiveTriangles, Mesh::kIndicesUInt16));
    const std::uint16_t second[] = {3, 4, 5};
    ASSERT_TRUE(mesh.SetIndices(second, 3, 1, kPrimitiveTriangles, Mesh::kIndicesUInt16));
    // The device starts with view 1 and world 2, the camera supplies 7 and the draw matrix 5. As
    // all four differ, each recorded value tells which source it came from.
    DrawDevice().view = Translated(1.0f);
    DrawDevice().world = Translated(2.0f);
    // Returning true tells the drawing code that there is a current camera and that the view was
    // filled in.
    SetCurrentCameraViewHook([](Matrix4x4f& view) {
        view = Translated(7.0f);
        return true;
    });

    DrawMeshNow(m_Channels, mesh, Translated(5.0f), -1, kOddNegativeScaleTransform);

    SetCurrentCameraViewHook(nullptr);

    ASSERT_EQ(DrawDevice().draws.size(), 2u);
    for (const RecordedDraw& draw : DrawDevice().draws)
    {
        EXPECT_EQ(draw.viewX, 7.0f);
        EXPECT_EQ(draw.worldX, 5.0f);
    }
    EXPECT_EQ(DrawDevice().draws[0].ranges[0].firstVertex, 0u);
    EXPECT_EQ(DrawDevice().draws[1].ranges[0].firstVertex, 3u);
    EXPECT_TRUE(DrawDevice().draws[0].invertFrontFace) << "the flags go with the matrix";
    // The device's own matrices are back once the call returns, while the recorded draws above
    // still hold 7 and 5.
    EXPECT_EQ(DrawDevice().view[12], 1.0f);
    EXPECT_EQ(DrawDevice().world[12], 2.0f);

    // Without a current camera the view stays; one sub-mesh draws once.
    DrawDevice().draws.clear();
    DrawMeshNow(m_Channels, mesh, Translated(5.0f), 1);
    ASSERT_EQ(DrawDevice().draws.size(), 1u);
    EXPECT_EQ(DrawDevice().draws[0].viewX, 1.0f);
    EXPECT_EQ(DrawDevice().draws[0].ranges[0].firstVertex, 3u);
}

TEST_F(MeshDrawsTest, ProceduralDrawsCheckTheCapabilitiesAndCountTheirWork)
{
    struct Case
    {
        const char* name;
        bool instancing;
        bool compute;
        int vertices;
        int instances;
        std::int32_t buffer; // -1: a plain procedural draw
        const char* error;
        // The expected number of recorded draws, also used for the call and batch counters. A
        // rejected draw must leave all of them at zero.
        int drawn;
        int primitives;
    };
    // A plain draw is expected to count vertices times instances, 3 * 4 = 12, in each of the size
    // counters. An indirect draw counts 1, since its real size lies in the buffer. The row without
    // compute passes a valid buffer, so only the capability can reject it.
    const Case cases[] = {
        {"one instance needs no instancing", false, false, 3, 1, -1, nullptr, 1, 3},
        {"two instances need it", false, false, 3, 2, -1, "Can't do instanced Graphics.DrawProcedural", 0, 0},
        {"(triangles, 3, 4)", true, false, 3, 4, -1, nullptr, 1, 12},
        {"indirect without compute", true, false, 0, 0, 5, "Can't do indirect Graphics.DrawProcedural", 0, 0},
        {"indirect without a buffer", true, true, 0, 0, 0, "Graphics.DrawProcedural with invalid buffer", 0, 0},
        {"indirect", true, true, 0, 0, 5, nullptr, 1, 1},
    };
    for (const Case& c : cases)
    {
        // Capabilities, counters, recorded draws and errors all start afresh for each case,
        // because the checks compare totals and not differences.
        ResetDeviceCaps();
        GetDeviceCaps().hasInstancing = c.instancing;
        GetDeviceCaps().hasComputeShaders = c.compute;
        DrawDevice().GetFrameStats().Reset();
        DrawDevice().nullDraws.clear();
        s_Errors.clear();
        if (c.buffer < 0)
            DrawProcedural(kPrimitiveTriangles, c.vertices, c.instances);
        else
            DrawProceduralIndirect(kPrimitiveTriangles, c.buffer, 16);
        EXPECT_EQ(s_Errors.size(), c.error != nullptr ? 1u : 0u) << c.name;
        // The size check above doesn't stop the test, so the list is tested again before its first
        // entry is read.
        if (c.error != nullptr && !s_Errors.empty())
        {
            EXPECT_EQ(s_Errors[0], c.error) << c.name;
        }
        ASSERT_EQ(static_cast<int>(DrawDevice().nullDraws.size()), c.drawn) << c.name;
        const GfxStatsCounters& stats = DrawDevice().GetFrameStats().GetCounters();
        EXPECT_EQ(stats.draw.calls, c.drawn) << c.name;
        EXPECT_EQ(stats.draw.batches, c.drawn) << c.name;
        EXPECT_EQ(stats.draw.tris, c.primitives) << c.name;
        EXPECT_EQ(stats.draw.verts, c.primitives) << c.name;
        EXPECT_EQ(stats.furtherVertexTotal, c.primitives) << c.name;
    }
    // The list is cleared for each case, so this sees only the last row and depends on that row
    // being the successful indirect draw. It shows that buffer 5 and offset 16 arrive unchanged.
    EXPECT_EQ(DrawDevice().nullDraws[0], "indirect 5 16");
}

TEST_F(MeshDrawsTest, WithoutMeshBuffersTheMeshIsCopiedIntoADynamicChunk)
{
    // Selects a renderer for which the drawing code doesn't use mesh buffers. It is set before the
    // mesh is built, and the Reset further down undoes it.
    DrawDevice().SetRenderer(0);
    Mesh& mesh = ThreeSubMeshes();
    const std::uint32_t vertexAndNormal = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal);
    DrawMeshNowCopied(m_Channels, mesh, vertexAndNormal);
    ASSERT_EQ(DrawDevice().draws.size(), 1u);
    const RecordedDraw& draw = DrawDevice().draws[0];
    EXPECT_NE(draw.firstStream, mesh.GetVertexBuffer(0)) << "the mesh's own buffers are not used";
    EXPECT_EQ(draw.ranges[0].topology, kPrimitiveTriangles);
    // All six vertices are copied, including vertex 5, which no index refers to.
    EXPECT_EQ(draw.ranges[0].vertexCount, 6u);
    // The mesh has no normals: positions only, 12 bytes a vertex.
    EXPECT_TRUE(draw.declaration->GetLayout().channels[kShaderChannelVertex].IsValid());
    EXPECT_FALSE(draw.declaration->GetLayout().channels[kShaderChannelNormal].IsValid());
    // The recorded bytes run to the end of the dynamic buffer, so there may be more than the 72
    // that six positions need. Fewer has to stop the test, as the copy below reads all 72.
    ASSERT_GE(draw.vertexBytes.size(), 6u * 12u);
    float positions[18];
    std::memcpy(positions, draw.vertexBytes.data(), sizeof(positions));
    for (int v = 0; v < 6; ++v)
    {
        // The mesh builder gives vertex v an x of v and a z of 3v, so vertex 5 has 5 and 15.
        // Values that differ for each vertex would expose a wrong stride or order.
        EXPECT_EQ(positions[v * 3 + 0], float(v));
        EXPECT_EQ(positions[v * 3 + 2], float(3 * v));
    }
    // The copy takes the indices of all sub-meshes in stored order, 3 + 4 + 0 = 7 of them.
    EXPECT_EQ(draw.indices, (std::vector<std::uint16_t>{0, 1, 2, 1, 2, 3, 4}));

    // Renderers with mesh buffers draw sub-mesh 0 from them.
    DrawDevice().Reset();
    DrawMeshNowCopied(m_Channels, mesh, vertexAndNormal);
    ASSERT_EQ(DrawDevice().draws.size(), 1u);
    EXPECT_EQ(DrawDevice().draws[0].firstStream, mesh.GetVertexBuffer(0));
    // Three indices instead of the seven above: this path draws only the first sub-mesh, where the
    // copying path took the whole mesh.
    EXPECT_EQ(DrawDevice().draws[0].ranges[0].indexCount, 3u);
}
} // namespace
