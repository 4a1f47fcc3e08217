// Immediate mode over memory-backed device buffers: what each flush hands to
// DrawBuffers (vertices as the 88-byte records, ranges, quad indices) and the
// two built-in shapes.
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/VertexDeclaration.h"
#include "Runtime/GfxDevice/DynamicVBO/GenericDynamicVBO.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Support/MemoryBufferGfxDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Mirrors the device's 88-byte vertex.
struct Vertex
{
    // Packed floats with no padding: 12 + 12 + 16 + 4 * 12 = 88 bytes. The color therefore starts
    // at byte 24 and the texture coordinates at byte 40.
    float position[3];
    float normal[3];
    float color[4];
    float texCoords[4][3];
};
// The records are copied out of raw buffer bytes and compared with memcmp, which works only while
// this struct matches the device's stride exactly.
static_assert(sizeof(Vertex) == 88);

// One recorded DrawBuffers call. Its contents are held by value, so a record stays readable
// whatever is written to the device's buffers afterwards.
struct Draw
{
    // Tells whether an index buffer was passed; when it is false, indices stays empty.
    bool indexed;
    std::vector<std::uint16_t> indices;
    int streamCount;
    std::uint32_t stride;
    DrawBuffersRange range;
    std::vector<Vertex> vertices;
    VertexChannelLayout layout;
    ChannelAssigns channels;
};

// Keeps a copy of what every DrawBuffers reads: the drawn vertices and the
// indices. The dynamic vertex buffer is a real one over the same buffers.
class ImmediateDevice : public MemoryBufferGfxDevice
{
public:
    // Kept in call order, so draws[1] is the second flush of a primitive that did not fit in one
    // buffer.
    std::vector<Draw> draws;

    // The immediate buffers go while this class's buffer deletion still runs.
    ~ImmediateDevice() override
    {
        // The dynamic buffer holds a reference to this device and deletes its own buffers through
        // it, so it has to go before the device does.
        DeleteDynamicVBO();
        ReleaseDefaultVertexBuffers();
    }

    // Runs its checks before each copy. A failed ASSERT returns from this void function, so a bad
    // call records no draw and the test's own draw count then fails as well.
    void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const ChannelAssigns& channels) override
    {
        ASSERT_EQ(rangeCount, 1);
        // The layout is copied out of the declaration instead of keeping its pointer. Only the
        // first stream is looked at, and its buffer must hold whole Vertex records.
        Draw draw{indexBuffer != nullptr, {}, streamCount, streams[0].stride, ranges[0], {},
                  declaration->GetLayout(), channels};
        const std::vector<std::uint8_t>& bytes = Bytes(streams[0].buffer);
        // Both fields count vertices, so their sum is scaled by the stride: base vertex 3 with
        // first vertex 0 at stride 88 begins at byte 264.
        const std::size_t first = (ranges[0].firstVertex + ranges[0].baseVertex) * streams[0].stride;
        draw.vertices.resize(ranges[0].vertexCount);
        ASSERT_LE(first + draw.vertices.size() * sizeof(Vertex), bytes.size());
        std::memcpy(draw.vertices.data(), bytes.data() + first, draw.vertices.size() * sizeof(Vertex));
        if (indexBuffer != nullptr)
        {
            const std::vector<std::uint8_t>& indexBytes = Bytes(indexBuffer);
            // This start is already a byte offset, unlike the vertex start above, while indexCount
            // counts 16-bit indices and needs the factor of two.
            const std::size_t start = ranges[0].firstIndexByte;
            ASSERT_LE(start + ranges[0].indexCount * 2, indexBytes.size());
            draw.indices.resize(ranges[0].indexCount);
            std::memcpy(draw.indices.data(), indexBytes.data() + start, ranges[0].indexCount * 2);
        }
        draws.push_back(draw);
    }
    // Makes a new declaration on each call, without looking for an equal layout. The vector owns
    // them through unique_ptr, so a returned address stays valid when the vector grows.
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout) override
    {
        m_Declarations.push_back(std::make_unique<VertexDeclaration>(layout));
        return m_Declarations.back().get();
    }
    // Usage 1 with zero sizes gives each chunk of a frame a buffer of its own, sized to that
    // chunk.
    DynamicVBO* CreateDynamicVBO() override { return new GenericDynamicVBO(*this, 1, 0, 0); }

private:
    std::vector<std::unique_ptr<VertexDeclaration>> m_Declarations;
};

float Distance(const float* p, float x, float y, float z)
{
    return std::sqrt((p[0] - x) * (p[0] - x) + (p[1] - y) * (p[1] - y) + (p[2] - z) * (p[2] - z));
}

class ImmediateModeTest : public ::testing::Test
{
protected:
    // The device caps are global state. Resetting them on both sides keeps a flag set by one test
    // from reaching the next, even when the test stops early on an ASSERT.
    void SetUp() override { ResetDeviceCaps(); }
    void TearDown() override { ResetDeviceCaps(); }

    // Positions 0, 1, 2, ... along x.
    static void Vertices(GfxDevice& device, int count)
    {
        // The x of a vertex is its number in the sequence, so the first or last x of a draw shows
        // where a flush cut the run.
        for (int v = 0; v < count; ++v)
            device.ImmediateVertex(float(v), 0.0f, 0.0f);
    }
};

// Each row of the table runs on a fresh device, so no open primitive or leftover vertex passes
// from one case to the next.
TEST_F(ImmediateModeTest, BeginVerticesAndEndMakeOneDrawOrNone)
{
    struct Case
    {
        const char* name;
        // The lambdas below capture nothing and so convert to a plain function pointer; the device
        // comes in as the argument.
        void (*run)(GfxDevice&);
        int draws;
        // Topology and vertex count are compared only when a draw is expected; the zeros in the
        // other rows are placeholders.
        std::int32_t topology;
        std::uint32_t vertexCount;
    };
    const Case cases[] = {
        {"vertex before begin", [](GfxDevice& d) { d.ImmediateVertex(1, 2, 3); d.ImmediateEnd(); }, 0, 0, 0},
        {"second begin is ignored",
         [](GfxDevice& d) {
             // The lines topology of the second call must be dropped: the three vertices still go
             // out as one triangle.
             d.ImmediateBegin(kPrimitiveTriangles, nullptr);
             d.ImmediateBegin(kPrimitiveLines, nullptr);
             Vertices(d, 3);
             d.ImmediateEnd();
         },
         1, kPrimitiveTriangles, 3},
        {"too few for a primitive",
         [](GfxDevice& d) {
             // A strip needs three vertices for its first triangle, so two must not reach
             // DrawBuffers at all.
             d.ImmediateBegin(kPrimitiveTriangleStrip, nullptr);
             Vertices(d, 2);
             d.ImmediateEnd();
         },
         0, 0, 0},
        {"line strip drawn directly",
         [](GfxDevice& d) {
             // Five vertices make four segments and go out without indices. The second end finds
             // no open primitive and must not draw them again.
             d.ImmediateBegin(kPrimitiveLineStrip, nullptr);
             Vertices(d, 5);
             d.ImmediateEnd();
             d.ImmediateEnd();
         },
         1, kPrimitiveLineStrip, 5},
    };
    for (const Case& c : cases)
    {
        ImmediateDevice device;
        c.run(device);
        ASSERT_EQ(static_cast<int>(device.draws.size()), c.draws) << c.name;
        // Nothing was recorded for these cases, so draws[0] below would not exist.
        if (c.draws == 0)
            continue;
        const Draw& draw = device.draws[0];
        EXPECT_FALSE(draw.indexed) << c.name;
        EXPECT_EQ(draw.streamCount, 1) << c.name;
        EXPECT_EQ(draw.stride, 88u) << c.name;
        EXPECT_EQ(draw.range.topology, c.topology) << c.name;
        EXPECT_EQ(draw.range.firstVertex, 0u) << c.name;
        EXPECT_EQ(draw.range.vertexCount, c.vertexCount) << c.name;
        // The last x is the count less one, 4 for the strip of five, which shows that the vertex
        // data is complete and not just the count.
        EXPECT_EQ(draw.vertices.back().position[0], float(c.vertexCount - 1)) << c.name;
    }
}

TEST_F(ImmediateModeTest, EachVertexCarriesTheAttributesSetBeforeIt)
{
    ImmediateDevice device;
    device.ImmediateColor(0.1f, 0.2f, 0.3f, 0.4f); // before begin: reset by it
    device.ImmediateBegin(kPrimitiveTriangles, nullptr);
    device.ImmediateVertex(1, 2, 3);
    device.ImmediateNormal(0, 1, 0);
    device.ImmediateColor(0.5f, 0.25f, 0.125f, 1.0f);
    // Sets all four texture coordinates at once; the next call then replaces number 2 alone, so
    // the later call wins.
    device.ImmediateTexCoordAll(7, 8, 9);
    device.ImmediateTexCoord(2, 4, 5, 6);
    // Valid numbers are 0 to 3. Number 4 must change nothing, and a stray -1 anywhere in the
    // record would fail the comparison with second.
    device.ImmediateTexCoord(4, -1, -1, -1);
    device.ImmediateVertex(4, 5, 6);
    // No attribute is set between these two vertices, so this one repeats the values of the vertex
    // before it, as the check on texCoords[2] shows.
    device.ImmediateVertex(7, 8, 9);
    device.ImmediateEnd();
    ASSERT_EQ(device.draws.size(), 1u);
    const std::vector<Vertex>& v = device.draws[0].vertices;
    // These are the values begin starts from: zero normal, white color and zero texture
    // coordinates. The color set before begin leaves no trace.
    const Vertex first = {{1, 2, 3}, {0, 0, 0}, {1, 1, 1, 1}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}};
    const Vertex second = {{4, 5, 6}, {0, 1, 0}, {0.5f, 0.25f, 0.125f, 1}, {{7, 8, 9}, {7, 8, 9}, {4, 5, 6}, {7, 8, 9}}};
    // A bitwise comparison covers all 22 floats at once. It can be exact because the values are
    // copied, not computed, and the record has no padding.
    EXPECT_EQ(std::memcmp(&v[0], &first, sizeof(Vertex)), 0);
    EXPECT_EQ(std::memcmp(&v[1], &second, sizeof(Vertex)), 0);
    EXPECT_EQ(v[2].position[0], 7.0f);
    EXPECT_EQ(v[2].texCoords[2][0], 4.0f);

    // Invalidating the device state resets the current vertex.
    device.ImmediateBegin(kPrimitiveTriangles, nullptr);
    device.ImmediateColor(0.5f, 0.5f, 0.5f, 0.5f);
    // Only the current attributes go back to their defaults. The primitive stays open, since the
    // three vertices that follow are still drawn.
    device.InvalidateState();
    Vertices(device, 3);
    device.ImmediateEnd();
    ASSERT_EQ(device.draws.size(), 2u);
    EXPECT_EQ(device.draws[1].vertices[0].color[0], 1.0f);
}

TEST_F(ImmediateModeTest, DefaultBindingsAndTheLayoutOfTheDeclaration)
{
    struct Case
    {
        bool genericInputs;
        // Indexed by source channel; the value is the vertex input that the channel feeds.
        int inputs[7];
    };
    // In the first row channels 1 and 2 cross over: the normal feeds input 2 and the color input
    // 1. With generic inputs the seven run in order from 12.
    const Case cases[] = {{false, {0, 2, 1, 4, 5, 6, 7}}, {true, {12, 13, 14, 15, 16, 17, 18}}};
    for (const Case& c : cases)
    {
        // SetUp runs once for the whole test, so each pass resets the caps itself, and sets the
        // flag before the device is made.
        ResetDeviceCaps();
        GetDeviceCaps().usesGenericVertexInputs = c.genericInputs;
        ImmediateDevice device;
        device.ImmediateBegin(kPrimitiveTriangles, nullptr);
        Vertices(device, 3);
        device.ImmediateEnd();
        ASSERT_EQ(device.draws.size(), 1u);
        const Draw& draw = device.draws[0];
        // Bits 0 to 6, one for each of the seven source channels.
        EXPECT_EQ(draw.channels.GetSourceMap(), 0x7Fu);
        for (int channel = 0; channel < 7; ++channel)
            EXPECT_EQ(draw.channels.GetSourceForTarget(c.inputs[channel]), channel) << c.genericInputs;
        // Running sums of the field sizes: 12 for the position, 12 for the normal, 16 for the
        // color, then 12 for each texture coordinate. The last ends at 76 + 12 = 88.
        const int offsets[7] = {0, 12, 24, 40, 52, 64, 76};
        const int dimensions[7] = {3, 3, 4, 3, 3, 3, 3};
        for (int channel = 0; channel < 7; ++channel)
        {
            EXPECT_EQ(draw.layout.channels[channel].offset, offsets[channel]);
            EXPECT_EQ(draw.layout.channels[channel].dimension, dimensions[channel]);
            EXPECT_EQ(draw.layout.channels[channel].format, kVertexFormatFloat);
        }
        // The vertex record has no tangent, so its declaration must not offer one.
        EXPECT_FALSE(draw.layout.channels[kShaderChannelTangent].IsValid());
    }

    // Given bindings replace the defaults and narrow the declaration.
    ImmediateDevice device;
    ChannelAssigns positionsOnly;
    positionsOnly.Bind(kShaderChannelVertex, 0);
    device.ImmediateBegin(kPrimitiveTriangles, &positionsOnly);
    Vertices(device, 3);
    device.ImmediateEnd();
    ASSERT_EQ(device.draws.size(), 1u);
    // Only bit 0 is left, for the one channel that was bound.
    EXPECT_EQ(device.draws[0].channels.GetSourceMap(), 1u);
    EXPECT_TRUE(device.draws[0].layout.channels[kShaderChannelVertex].IsValid());
    EXPECT_FALSE(device.draws[0].layout.channels[kShaderChannelColor].IsValid());
}

TEST_F(ImmediateModeTest, QuadsAreDrawnAsTrianglesThroughTheQuadIndexBuffer)
{
    ImmediateDevice device;
    device.ImmediateBegin(kPrimitiveQuads, nullptr);
    Vertices(device, 10); // two quads and two corners left over
    device.ImmediateEnd();
    ASSERT_EQ(device.draws.size(), 1u);
    const Draw& draw = device.draws[0];
    ASSERT_TRUE(draw.indexed);
    EXPECT_EQ(draw.range.topology, kPrimitiveTriangles);
    // 10 / 4 gives two whole quads, and each becomes two triangles: 2 * 6 = 12 indices.
    EXPECT_EQ(draw.range.indexCount, 12u);
    // The range still spans all ten vertices, but the highest index is 7, so the two leftover
    // corners are never used.
    EXPECT_EQ(draw.range.vertexCount, 10u);
    // A quad whose first corner is b becomes (b+1, b+2, b) and (b+2, b+3, b). The second quad has
    // b = 4, hence 5 6 4 and 6 7 4. Both triangles keep the winding of the quad and share the
    // diagonal from b to b+2.
    const std::vector<std::uint16_t> expected = {1, 2, 0, 2, 3, 0, 5, 6, 4, 6, 7, 4};
    EXPECT_EQ(draw.indices, expected);

    // The index buffer is made once and holds 192 quads.
    device.ImmediateBegin(kPrimitiveQuads, nullptr);
    Vertices(device, 4);
    device.ImmediateEnd();
    EXPECT_EQ(device.indexBuffersCreated, 1);
    // 192 quads * 6 indices * 2 bytes = 2304 bytes. Their 192 * 4 = 768 corners are also the most
    // vertices that one flush holds.
    for (const GfxBuffer* buffer = device.GetFirstIndexBuffer(); buffer != nullptr;
         buffer = device.GetNextBuffer(*buffer, true))
        EXPECT_EQ(buffer->GetSizeBytes(), 2304u);
}

TEST_F(ImmediateModeTest, A769VertexStripIsTwoDrawsContinuingFromItsLastTwoVertices)
{
    ImmediateDevice device;
    device.ImmediateBegin(kPrimitiveTriangleStrip, nullptr);
    // One vertex more than the 768 that fit in a flush, so the last triangle straddles the cut.
    Vertices(device, 769);
    device.ImmediateEnd();
    ASSERT_EQ(device.draws.size(), 2u);
    EXPECT_EQ(device.draws[0].range.vertexCount, 768u);
    EXPECT_EQ(device.draws[0].vertices[767].position[0], 767.0f);
    // Two vertices carried over and one new. Without the carried pair the triangle 766, 767, 768
    // would be lost. The second strip starts at an even vertex, so that triangle also keeps its
    // winding.
    ASSERT_EQ(device.draws[1].range.vertexCount, 3u);
    // Vertices 767 and 768 (counting from one), then the 769th.
    EXPECT_EQ(device.draws[1].vertices[0].position[0], 766.0f);
    EXPECT_EQ(device.draws[1].vertices[1].position[0], 767.0f);
    EXPECT_EQ(device.draws[1].vertices[2].position[0], 768.0f);

    // Other topologies start the next buffer afresh.
    device.draws.clear();
    device.ImmediateBegin(kPrimitiveLines, nullptr);
    // 768 is even, so the cut falls between two lines and only the last pair is left. Carrying
    // vertices over as for a strip would give four here and draw a line twice.
    Vertices(device, 770);
    device.ImmediateEnd();
    ASSERT_EQ(device.draws.size(), 2u);
    EXPECT_EQ(device.draws[1].range.vertexCount, 2u);
    EXPECT_EQ(device.draws[1].vertices[0].position[0], 768.0f);
}

TEST_F(ImmediateModeTest, WithTheDynamicBufferEachFlushIsOneChunk)
{
    // Set before the device is made and cleared again by TearDown.
    GetDeviceCaps().immediateUsesDynamicVBO = true;
    ImmediateDevice device;
    device.ImmediateBegin(kPrimitiveTriangleStrip, nullptr);
    Vertices(device, 769);
    device.ImmediateEnd();
    // The split is the same as with immediate mode's own buffer: 768 vertices, then the two
    // carried over and the last one.
    ASSERT_EQ(device.draws.size(), 2u);
    EXPECT_EQ(device.draws[0].range.vertexCount, 768u);
    EXPECT_EQ(device.draws[1].range.vertexCount, 3u);
    EXPECT_EQ(device.draws[1].range.topology, kPrimitiveTriangleStrip);
    EXPECT_EQ(device.draws[1].stride, 88u);
    EXPECT_EQ(device.draws[1].vertices[0].position[0], 766.0f);
    // The immediate vertex buffer of its own is never made.
    EXPECT_EQ(device.vertexBuffersCreated, 2);
}

TEST_F(ImmediateModeTest, TheCubeIsSixQuadsAroundTheCentre)
{
    ImmediateDevice device;
    // The centre is (1, 2, 3) and 0.5 is half the edge, so x runs from 0.5 to 1.5. The final 0
    // selects the cube.
    device.ImmediateShape(1, 2, 3, 0.5f, 0);
    ASSERT_EQ(device.draws.size(), 1u);
    const Draw& draw = device.draws[0];
    // Six faces of four corners each; as quads they take 6 * 6 = 36 indices.
    EXPECT_EQ(draw.range.vertexCount, 24u);
    EXPECT_EQ(draw.range.indexCount, 36u);
    // First face: (X+ Y- Z-) (X- Y- Z-) (X- Y+ Z-) (X+ Y+ Z-).
    const float firstFace[4][3] = {{1.5f, 1.5f, 2.5f}, {0.5f, 1.5f, 2.5f}, {0.5f, 2.5f, 2.5f}, {1.5f, 2.5f, 2.5f}};
    // The corner values are exact in binary floating point, so the bytes can be compared without a
    // tolerance.
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ(std::memcmp(draw.vertices[v].position, firstFace[v], sizeof(firstFace[v])), 0) << v;
    // Last corner: (X+ Y+ Z+).
    EXPECT_EQ(draw.vertices[23].position[2], 3.5f);
    for (const Vertex& vertex : draw.vertices)
    {
        // Each corner lies half an edge away on all three axes, which makes the distance 0.5 *
        // sqrt(3), about 0.866.
        EXPECT_NEAR(Distance(vertex.position, 1, 2, 3), 0.5f * std::sqrt(3.0f), 1e-5f);
        EXPECT_EQ(vertex.normal[0] + vertex.normal[1] + vertex.normal[2], 0.0f);
    }
}

TEST_F(ImmediateModeTest, TheDodecahedronIsTwelveOutwardFacingPentagonsOnItsSphere)
{
    ImmediateDevice device;
    device.ImmediateShape(1, 2, 3, 2.0f, 1);
    ASSERT_EQ(device.draws.size(), 1u);
    const Draw& draw = device.draws[0];
    EXPECT_EQ(draw.range.topology, kPrimitiveTriangles);
    // Each pentagon is cut into three triangles: 12 * 3 * 3 = 108 vertices.
    ASSERT_EQ(draw.range.vertexCount, 108u);
    // The factor is the distance from centre to corner at size 1, so size 2 gives about 2.517. The
    // tolerance below is 0.2 percent of that, about 0.005.
    const float radius = 1.258408f * 2.0f;
    for (const Vertex& vertex : draw.vertices)
        EXPECT_NEAR(Distance(vertex.position, 1, 2, 3), radius, 0.002f * radius);
    for (int t = 0; t < 36; ++t)
    {
        const float* a = draw.vertices[t * 3].position;
        const float* b = draw.vertices[t * 3 + 1].position;
        const float* c = draw.vertices[t * 3 + 2].position;
        const float ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float ac[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        // The cross product of two edges points to the side from which a, b, c run
        // counterclockwise.
        const float normal[3] = {ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2],
                                 ab[0] * ac[1] - ab[1] * ac[0]};
        // The three corners added up, less three times the centre (1, 2, 3): three times the
        // offset of the triangle's middle from the centre. Only the sign of the dot product
        // counts, so there is no need to divide.
        const float outward[3] = {a[0] + b[0] + c[0] - 3, a[1] + b[1] + c[1] - 6, a[2] + b[2] + c[2] - 9};
        EXPECT_GT(normal[0] * outward[0] + normal[1] * outward[1] + normal[2] * outward[2], 0.0f) << t;
    }
}

TEST_F(ImmediateModeTest, AnUnknownShapeIsReportedAndLeavesNothingOpen)
{
    ReportCapture reports;
    ImmediateDevice device;
    // The built-in shapes are 0 and 1, so 2 is the first unknown number.
    device.ImmediateShape(0, 0, 0, 1, 2);
    EXPECT_EQ(reports.CountContaining("Unknown ImmediateShape"), 1);
    // With no primitive open, this vertex and the end after it are ignored, just as they are on a
    // new device.
    device.ImmediateVertex(0, 0, 0);
    device.ImmediateEnd();
    EXPECT_TRUE(device.draws.empty());
    // The next primitive starts normally.
    device.ImmediateBegin(kPrimitiveTriangles, nullptr);
    Vertices(device, 3);
    device.ImmediateEnd();
    EXPECT_EQ(device.draws.size(), 1u);
}
} // namespace
