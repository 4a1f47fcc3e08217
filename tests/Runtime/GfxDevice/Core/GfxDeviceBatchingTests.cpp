// Dynamic batching on the base device: the index copy and vertex transform,
// and the batch operations writing a real dynamic VBO chunk in memory-backed
// buffers, read back from the draw the batch ends with.
#include "Runtime/GfxDevice/Core/DynamicBatching.h"

#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/DynamicVBO/GenericDynamicVBO.h"
#include "tests/Support/BatchingGfxDevice.h"
#include "tests/Support/MemoryBufferGfxDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// One bit for each channel; combined, they select which channels a batch writes to its packed
// vertices.
constexpr std::uint32_t kP = 1u << kShaderChannelVertex;
constexpr std::uint32_t kN = 1u << kShaderChannelNormal;
constexpr std::uint32_t kC = 1u << kShaderChannelColor;
constexpr std::uint32_t kUV0 = 1u << kShaderChannelTexCoord0;
constexpr std::uint32_t kT = 1u << kShaderChannelTangent;

// One run of CopyIndicesOffset. Each expected index is source - firstVertex + vertexBase, so 11
// with first vertex 10 and base 0 becomes 1. Strips may gain extra indices on top of that.
struct IndexCase
{
    const char* name;
    std::vector<std::uint16_t> source;
    std::uint32_t firstVertex;
    std::uint32_t vertexBase;
    bool strip;
    std::vector<std::uint16_t> expected;
};

TEST(CopyIndicesOffset, MovesIndicesAndJoinsStrips)
{
    // Index 99 stands before the destination: the previous strip's last index.
    const IndexCase cases[] = {
        {"list moved by the base", {0, 1, 2, 2, 1, 3}, 0, 4, false, {4, 5, 6, 6, 5, 7}},
        {"first vertex subtracted", {10, 11, 12}, 10, 0, false, {0, 1, 2}},
        {"odd list keeps its count", {5, 6, 7}, 5, 3, false, {3, 4, 5}},
        {"no carry between the two indices of a word",
         {0xFFF0, 0x0001},
         0,
         0x0F,
         false,
         {0xFFFF, 0x0010}},
        {"first even strip as it is", {0, 1, 2, 3}, 0, 0, true, {0, 1, 2, 3}},
        {"first odd strip repeats its end", {0, 1, 2}, 0, 0, true, {0, 1, 2, 2}},
        {"joined even strip", {0, 1, 2, 3}, 0, 4, true, {99, 4, 4, 5, 6, 7}},
        {"joined odd strip", {2, 3, 4}, 2, 4, true, {99, 4, 4, 5, 6, 6}},
    };
    for (const IndexCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The filler value marks elements that the copy has not written.
        std::vector<std::uint16_t> out(16, 0xEEEE);
        out[0] = 99;
        // The destination starts one element in, because joining a strip reads the index before
        // it. The strips with a nonzero base are joined: 99 is repeated, then the first new index,
        // then the strip follows. For {2, 3, 4} with first vertex 2 and base 4 that gives 99, 4,
        // then 4, 5, 6 and a repeated 6. Padding to an even count keeps the winding of whatever
        // strip is appended next.
        const std::uint32_t written =
            CopyIndicesOffset(out.data() + 1, c.source.data(), 0, std::uint32_t(c.source.size()),
                              c.firstVertex, c.vertexBase, c.strip);
        ASSERT_EQ(written, c.expected.size());
        EXPECT_EQ(std::vector<std::uint16_t>(out.begin() + 1, out.begin() + 1 + written),
                  c.expected);
        // The element just past the reported count must still hold the filler.
        EXPECT_EQ(out[1 + written], 0xEEEE);
    }
    // The source is read from its byte offset.
    const std::uint16_t source[4] = {7, 7, 1, 2};
    std::uint16_t out[2];
    // The offset of 4 bytes skips two 16-bit indices, so 1 and 2 are read and the base of 1 makes
    // them 2 and 3.
    EXPECT_EQ(CopyIndicesOffset(out, source, 4, 2, 0, 1, false), 2u);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 3);
}

// Vertices of position, normal, colour and uv0 in one stream, or spread over
// two streams in another order: both give the same packed output.
struct SourceVertex
{
    // The channel offsets in InterleavedSource depend on this layout: position at 0, normal at 12,
    // colour at 24 and uv at 28, 36 bytes in all.
    float position[3];
    float normal[3];
    std::uint8_t colour[4];
    float uv[2];
};

// Describes the vertices in place without copying them, so the vector must outlive the returned
// source and must not be resized. Each channel entry gives stream, byte offset within the vertex,
// format and component count.
BatchVertexSource InterleavedSource(const std::vector<SourceVertex>& vertices)
{
    BatchVertexSource source;
    source.data = reinterpret_cast<const std::uint8_t*>(vertices.data());
    source.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
    source.channels[kShaderChannelNormal] = {0, 12, kVertexFormatFloat, 3};
    source.channels[kShaderChannelColor] = {0, 24, kVertexFormatColor, 4};
    source.channels[kShaderChannelTexCoord0] = {0, 28, kVertexFormatFloat, 2};
    source.streamStrides[0] = sizeof(SourceVertex);
    return source;
}

// The normals have lengths 2 and 3 on purpose, so that plain scaling and renormalising give
// different results.
std::vector<SourceVertex> TwoVertices()
{
    return {{{1, 2, 3}, {0, 0, 2}, {10, 20, 30, 40}, {0.25f, 0.5f}},
            {{-1, 0, 0.5f}, {3, 0, 0}, {50, 60, 70, 80}, {0.75f, 1.0f}}};
}

Matrix4x4f ScaleAndMove()
{
    // Scale (2, 3, 4), then move by (10, 20, 30).
    Matrix4x4f m;
    m.SetScale(Vector3f(2, 3, 4));
    // The move sits in column 3, so position (1, 2, 3) becomes (2 + 10, 6 + 20, 12 + 30) = (12,
    // 26, 42).
    m.Get(0, 3) = 10;
    m.Get(1, 3) = 20;
    m.Get(2, 3) = 30;
    return m;
}

// Copies the bytes out instead of casting the pointer, as the offset need not be aligned for a
// float. The caller must keep the whole range inside the vector.
std::vector<float> Floats(const std::vector<std::uint8_t>& bytes, std::size_t at, int count)
{
    std::vector<float> out(static_cast<std::size_t>(count));
    std::memcpy(out.data(), bytes.data() + at, sizeof(float) * std::size_t(count));
    return out;
}

TEST(TransformBatchVertices, TransformsPositionsAndNormalsAndCopiesTheRest)
{
    const std::vector<SourceVertex> vertices = TwoVertices();
    const BatchVertexSource source = InterleavedSource(vertices);
    const std::uint32_t mask = kP | kN | kC | kUV0;
    // Position 12, normal 12, colour 4 and uv 8 bytes add up to 36.
    ASSERT_EQ(GetBatchVertexStride(source, mask), 36u);

    std::vector<std::uint8_t> out(36, 0);
    // Vertex 1 alone: the first vertex is honoured.
    ASSERT_TRUE(TransformBatchVertices(out.data(), ScaleAndMove(), source, 1, 1, mask, 0));
    // Vertex 1 at (-1, 0, 0.5) becomes (-2 + 10, 0 + 20, 2 + 30).
    EXPECT_EQ(Floats(out, 0, 3), (std::vector<float>{8, 20, 32}));
    // The normal (3, 0, 0) is multiplied by the scale of 2 and ignores the move. The matrix itself
    // is applied, not its inverse transpose, which would give 1.5 here.
    EXPECT_EQ(Floats(out, 12, 3), (std::vector<float>{6, 0, 0}));
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + 24, out.begin() + 28),
              (std::vector<std::uint8_t>{50, 60, 70, 80}));
    EXPECT_EQ(Floats(out, 28, 2), (std::vector<float>{0.75f, 1.0f}));

    // With the renormalise flag the normal comes out of unit length.
    ASSERT_TRUE(TransformBatchVertices(out.data(), ScaleAndMove(), source, 1, 1, mask,
                                       kBatchTransformRenormalize));
    EXPECT_EQ(Floats(out, 12, 3), (std::vector<float>{1, 0, 0}));
}

TEST(TransformBatchVertices, ScatteredChannelsGiveTheSamePackedVertices)
{
    const std::vector<SourceVertex> vertices = TwoVertices();
    const BatchVertexSource interleaved = InterleavedSource(vertices);
    const std::uint32_t mask = kP | kN | kC | kUV0;

    // Stream 0: uv, position, normal; stream 1: colour.
    std::vector<std::uint8_t> block(2 * 32 + 2 * 4);
    for (int v = 0; v < 2; ++v)
    {
        std::memcpy(block.data() + v * 32, vertices[v].uv, 8);
        std::memcpy(block.data() + v * 32 + 8, vertices[v].position, 12);
        std::memcpy(block.data() + v * 32 + 20, vertices[v].normal, 12);
        std::memcpy(block.data() + 64 + v * 4, vertices[v].colour, 4);
    }
    BatchVertexSource scattered;
    scattered.data = block.data();
    scattered.channels[kShaderChannelVertex] = {0, 8, kVertexFormatFloat, 3};
    scattered.channels[kShaderChannelNormal] = {0, 20, kVertexFormatFloat, 3};
    scattered.channels[kShaderChannelColor] = {1, 0, kVertexFormatColor, 4};
    scattered.channels[kShaderChannelTexCoord0] = {0, 0, kVertexFormatFloat, 2};
    scattered.streamStrides[0] = 32;
    // The stream offset counts from the start of the data, while the offset in a channel entry
    // counts from the start of a vertex in its stream.
    scattered.streamOffsets[1] = 64;
    scattered.streamStrides[1] = 4;

    std::vector<std::uint8_t> fast(72), slow(72);
    ASSERT_TRUE(TransformBatchVertices(fast.data(), ScaleAndMove(), interleaved, 0, 2, mask, 0));
    ASSERT_TRUE(TransformBatchVertices(slow.data(), ScaleAndMove(), scattered, 0, 2, mask, 0));
    // The output order follows the channels and not the source layout: uv comes first in the
    // scattered source but last in both results.
    EXPECT_EQ(fast, slow);

    // Positions and colour only: the normal of the source is skipped.
    std::vector<std::uint8_t> narrow(32);
    ASSERT_TRUE(
        TransformBatchVertices(narrow.data(), ScaleAndMove(), interleaved, 0, 2, kP | kC, 0));
    EXPECT_EQ(Floats(narrow, 0, 3), (std::vector<float>{12, 26, 42}));
    EXPECT_EQ(narrow[12], 10);
    EXPECT_EQ(Floats(narrow, 16, 3), (std::vector<float>{8, 20, 32}));
}

TEST(TransformBatchVertices, TangentsWithoutNormalsAndRefusedFormats)
{
    struct TangentVertex
    {
        float position[3];
        float tangent[4];
    };
    const TangentVertex vertex = {{1, 1, 1}, {1, 0, 0, -1}};
    BatchVertexSource source;
    source.data = reinterpret_cast<const std::uint8_t*>(&vertex);
    source.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
    source.channels[kShaderChannelTangent] = {0, 12, kVertexFormatFloat, 4};
    source.streamStrides[0] = sizeof(TangentVertex);
    std::vector<std::uint8_t> out(28);
    // Position and tangent pack to 12 + 16 = 28 bytes. The tangent's xyz is scaled by 2 without
    // the move, while its w is copied as it is, since it holds a sign and not a direction.
    ASSERT_TRUE(TransformBatchVertices(out.data(), ScaleAndMove(), source, 0, 1, kP | kT, 0));
    EXPECT_EQ(Floats(out, 0, 3), (std::vector<float>{12, 23, 34}));
    EXPECT_EQ(Floats(out, 12, 4), (std::vector<float>{2, 0, 0, -1}));

    // Half-float positions, or a masked channel the source lacks: nothing written.
    BatchVertexSource half = source;
    half.channels[kShaderChannelVertex].format = kVertexFormatFloat16;
    // The fill pattern shows that a refused call returns before it writes even a part of a vertex.
    std::vector<std::uint8_t> untouched(28, 0xAB);
    EXPECT_FALSE(TransformBatchVertices(untouched.data(), ScaleAndMove(), half, 0, 1, kP, 0));
    EXPECT_FALSE(
        TransformBatchVertices(untouched.data(), ScaleAndMove(), source, 0, 1, kP | kC, 0));
    EXPECT_EQ(untouched, std::vector<std::uint8_t>(28, 0xAB));
}

// Positions only: vertex i of a mesh at (i, 0, 0).
struct PositionMesh
{
    // Each object's source points into its own positions. A copy would still point into the
    // original, so the mesh is used in place, and its positions must not grow afterwards.
    explicit PositionMesh(std::uint32_t count)
    {
        for (std::uint32_t i = 0; i < count; ++i)
            positions.push_back({float(i), 0, 0});
        // Taken after the loop, because adding elements can move the vector's storage.
        source.data = reinterpret_cast<const std::uint8_t*>(positions.data());
        source.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
        // The stride of 12 relies on Vector3f being three floats without padding.
        source.streamStrides[0] = 12;
    }
    std::vector<Vector3f> positions;
    BatchVertexSource source;
};

// A pure move along x, so in the output each vertex shows which object it came from.
Matrix4x4f MoveX(float x)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 3) = x;
    return m;
}

class DynamicBatchingTest : public ::testing::Test
{
protected:
    // Opens a batch of positions alone, at 12 bytes a vertex. The two counts are the room
    // requested for all objects of the batch together; DynamicBatchMesh calls follow, and
    // EndDynamicBatching issues the draw.
    void Begin(GfxPrimitiveType topology, std::size_t vertices, std::size_t indices)
    {
        m_Device.BeginDynamicBatching(m_Channels, kP, 12, nullptr, vertices, indices, topology);
    }
    // The counters add up over batches until the frame stats are reset.
    const GfxBatchCounters& Stats()
    {
        return m_Device.GetFrameStats().GetCounters().dynamicBatching;
    }

    BatchingDevice m_Device;
    ChannelAssigns m_Channels;
};

TEST_F(DynamicBatchingTest, TwoMeshesBecomeOneDrawWithMovedIndicesAndWorldVertices)
{
    const PositionMesh mesh(3);
    const std::uint16_t triangle[3] = {0, 1, 2};
    Begin(kPrimitiveTriangles, 6, 6);
    m_Device.DynamicBatchMesh(MoveX(10), mesh.source, 0, 3, triangle, 3, 0);
    // Three vertices are already in the batch, so the same indices 0, 1, 2 are written as 3, 4, 5.
    m_Device.DynamicBatchMesh(MoveX(20), mesh.source, 0, 3, triangle, 3, 0);
    // The flag is given once for the whole batch, and it reaches the device as an inverted front
    // face.
    m_Device.EndDynamicBatching(kOddNegativeScaleTransform);

    ASSERT_EQ(m_Device.draws.size(), 1u);
    const BatchingDevice::Draw& draw = m_Device.draws[0];
    EXPECT_EQ(draw.indices, (std::vector<std::uint16_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(draw.stride, 12u);
    EXPECT_EQ(Floats(draw.vertices, 0, 18),
              (std::vector<float>{10, 0, 0, 11, 0, 0, 12, 0, 0, 20, 0, 0, 21, 0, 0, 22, 0, 0}));
    // The vertices were already moved to world space when they were written, so any other world
    // matrix in the draw would move them a second time.
    Matrix4x4f identity;
    identity.SetIdentity();
    EXPECT_EQ(std::memcmp(&draw.world, &identity, sizeof(Matrix4x4f)), 0);
    EXPECT_TRUE(m_Device.invertFrontFace);
    EXPECT_EQ(Stats().batches, 1);
    EXPECT_EQ(Stats().objects, 2);
    // Six indices make two triangles. The vertex count is the number written for both meshes, not
    // the size of one mesh.
    EXPECT_EQ(Stats().tris, 2);
    EXPECT_EQ(Stats().verts, 6);
}

TEST_F(DynamicBatchingTest, PrimitivesCountedByTopology)
{
    // (topology, indices of each of two meshes) -> indices drawn and primitives.
    struct Case
    {
        GfxPrimitiveType topology;
        std::vector<std::uint16_t> indices;
        std::vector<std::uint16_t> drawn;
        int primitives;
    };
    // Strips count as indices minus 2, including the degenerate triangles of a join: 4 + 2 + 4 =
    // 10 indices give 8. The odd strips reach the same 10 because each is padded from 3 to 4. A
    // quad 0, 1, 2, 3 becomes triangles 0, 1, 2 and 0, 2, 3, so two quads give 12 / 3 = 4. Lines
    // count 8 / 2 and points 8.
    const Case cases[] = {
        {kPrimitiveTriangleStrip, {0, 1, 2, 3}, {0, 1, 2, 3, 3, 4, 4, 5, 6, 7}, 8},
        {kPrimitiveTriangleStrip, {0, 1, 2}, {0, 1, 2, 2, 2, 4, 4, 5, 6, 6}, 8},
        {kPrimitiveQuads, {0, 1, 2, 3}, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}, 4},
        {kPrimitiveLines, {0, 1, 2, 3}, {0, 1, 2, 3, 4, 5, 6, 7}, 4},
        {kPrimitivePoints, {0, 1, 2, 3}, {0, 1, 2, 3, 4, 5, 6, 7}, 8},
    };
    const PositionMesh mesh(4);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.topology));
        // The device is shared by all cases, so earlier draws and counters would otherwise be
        // added to this one's.
        m_Device.draws.clear();
        m_Device.GetFrameStats().Reset();
        const std::uint32_t count = std::uint32_t(c.indices.size());
        // The 4 spare indices cover what is added to the source: two odd strips need 6 + 2 for
        // padding + 2 for the join = 10, and two quads grow from 8 to 12, which is exactly 2 * 4 +
        // 4.
        Begin(c.topology, 8, 2 * count + 4);
        // The second mesh starts where the first one's vertices end (4 vertices each).
        m_Device.DynamicBatchMesh(MoveX(0), mesh.source, 0, 4, c.indices.data(), count, 0);
        m_Device.DynamicBatchMesh(MoveX(0), mesh.source, 0, 4, c.indices.data(), count, 0);
        m_Device.EndDynamicBatching(0);
        ASSERT_EQ(m_Device.draws.size(), 1u);
        EXPECT_EQ(m_Device.draws[0].indices, c.drawn);
        // Quads are expanded while the indices are copied, so the draw itself uses a triangle
        // list.
        EXPECT_EQ(m_Device.draws[0].range.topology,
                  c.topology == kPrimitiveQuads ? kPrimitiveTriangles : c.topology);
        // Despite its name, this counter holds lines or points when the batch is made of those.
        EXPECT_EQ(Stats().tris, c.primitives);
        EXPECT_EQ(Stats().objects, 2);
        EXPECT_EQ(Stats().verts, 8);
    }
}

TEST_F(DynamicBatchingTest, WithoutAChunkEveryCallDoesNothing)
{
    // With no dynamic VBO there is nowhere to write, yet callers still make the usual sequence of
    // calls. Each must cope with the missing chunk, and the end must neither draw nor count a
    // batch.
    m_Device.withDynamicVBO = false;
    const PositionMesh mesh(3);
    const std::uint16_t triangle[3] = {0, 1, 2};
    Begin(kPrimitiveTriangles, 3, 3);
    m_Device.DynamicBatchMesh(MoveX(1), mesh.source, 0, 3, triangle, 3, 0);
    const std::uint8_t sprite[20] = {};
    SpriteBatchSource spriteSource{sprite, 0xFFFFFFFFu};
    const Matrix4x4f matrix = MoveX(0);
    m_Device.DynamicBatchSprite(&matrix, &spriteSource, 1, triangle, 1, 0);
    m_Device.EndDynamicBatching(0);
    EXPECT_TRUE(m_Device.draws.empty());
    EXPECT_EQ(Stats().batches, 0);
}

TEST_F(DynamicBatchingTest, ObjectsBeyondTheRequestedRoomAreLeftOut)
{
    const PositionMesh mesh(3);
    const std::uint16_t triangle[3] = {0, 1, 2};
    // The indices of both meshes would fit, but the second mesh needs vertices 4 to 6 and there is
    // room for only 4. It is dropped whole, and the first mesh is still drawn and counted.
    Begin(kPrimitiveTriangles, 4, 6);
    m_Device.DynamicBatchMesh(MoveX(0), mesh.source, 0, 3, triangle, 3, 0);
    m_Device.DynamicBatchMesh(MoveX(0), mesh.source, 0, 3, triangle, 3, 0);
    m_Device.EndDynamicBatching(0);
    ASSERT_EQ(m_Device.draws.size(), 1u);
    EXPECT_EQ(m_Device.draws[0].indices.size(), 3u);
    EXPECT_EQ(Stats().objects, 1);
}

TEST_F(DynamicBatchingTest, SpritesFollowMeshesWithTheirColourAndMovedIndices)
{
    // Position, colour, uv: the sprite layout without normals (24 bytes).
    const float spriteVertices[2][5] = {{1, 2, 3, 0.5f, 0.25f}, {4, 5, 6, 1, 0}};
    const std::uint16_t spriteIndices[2] = {1, 0};
    SpriteBatchSource sprite{spriteVertices, 0x11223344u};
    const Matrix4x4f move = MoveX(100);
    // Position 12, colour 4 and uv 8 bytes make the stride of 24. The room of 4 vertices and 4
    // indices is exactly that of two sprites with two each.
    m_Device.BeginDynamicBatching(m_Channels, kP | kC | kUV0, 24, nullptr, 4, 4, kPrimitiveLines);
    m_Device.DynamicBatchSprite(&move, &sprite, 2, spriteIndices, 2, 0);
    m_Device.DynamicBatchSprite(&move, &sprite, 2, spriteIndices, 2, 0);
    m_Device.EndDynamicBatching(0);

    ASSERT_EQ(m_Device.draws.size(), 1u);
    const BatchingDevice::Draw& draw = m_Device.draws[0];
    // The second sprite starts at vertex 2, so its indices 1, 0 become 3, 2; their order within a
    // sprite is kept.
    EXPECT_EQ(draw.indices, (std::vector<std::uint16_t>{1, 0, 3, 2}));
    EXPECT_EQ(Floats(draw.vertices, 0, 3), (std::vector<float>{101, 2, 3}));
    std::uint32_t colour;
    std::memcpy(&colour, draw.vertices.data() + 12, 4);
    EXPECT_EQ(colour, 0x11223344u);
    EXPECT_EQ(Floats(draw.vertices, 16, 2), (std::vector<float>{0.5f, 0.25f}));
    // Byte 72 is 3 * 24, the second vertex of the second sprite: (4, 5, 6) moved by 100 along x.
    EXPECT_EQ(Floats(draw.vertices, 72, 3), (std::vector<float>{104, 5, 6}));
    EXPECT_EQ(Stats().objects, 2);
}
} // namespace
