/*
 * Tests how chunks of vertices and indices are placed in device buffers, drawn and given back.
 * BeginChunk picks and maps the buffers, the caller writes through the handle, EndChunk states how
 * much was written, and DrawChunk turns the record into a draw. NewFrame restarts the placement
 * and returns the records of the frame that ends. The recording device notes these steps by buffer
 * number, and the tests compare the lists. The frame counter and live record count are static, so
 * tests compare them with a value read or set beforehand.
 */
#include "Runtime/GfxDevice/DynamicVBO/GenericDynamicVBO.h"

#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/VertexDeclaration.h"
#include "tests/Support/MemoryBufferGfxDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr std::uint32_t kMiB = 1024 * 1024;

// The memory-backed recording device, also recording every respecification,
// write and draw by buffer number.
class BufferRecordingDevice : public MemoryBufferGfxDevice
{
public:
    struct Respecification
    {
        int buffer;
        int usage;
        std::size_t size;
    };
    struct Write
    {
        int buffer;
        std::size_t offset;
        std::size_t size;
        // Lets a test compare whole lists of writes, so their order is checked along with their
        // contents.
        bool operator==(const Write&) const = default;
    };
    struct Draw
    {
        int indexBuffer; // -1 none
        int vertexBuffer;
        std::uint32_t stride;
        DrawBuffersRange range;
    };

    std::vector<Respecification> vertexRespecs, indexRespecs;
    std::vector<Write> vertexWrites, indexWrites;
    // Bytes stated at each end of a write, which can be fewer than were mapped.
    std::vector<std::size_t> vertexEnds, indexEnds;
    std::vector<Draw> draws;
    // Makes the matching begin call return null, as a failed mapping would.
    bool failVertexWrites = false, failIndexWrites = false;

    void UpdateVertexBuffer(VertexBuffer* buffer, int usage, int mode, std::size_t size, const void* data,
                            std::uint32_t flags) override
    {
        // Noted first and then passed on, so the buffer really gets its new size and later writes
        // have memory behind them.
        vertexRespecs.push_back({Id(buffer), usage, size});
        MemoryBufferGfxDevice::UpdateVertexBuffer(buffer, usage, mode, size, data, flags);
    }
    void UpdateIndexBuffer(IndexBuffer* buffer, int usage, int mode, std::size_t size, const void* data,
                           std::uint32_t flags) override
    {
        indexRespecs.push_back({Id(buffer), usage, size});
        MemoryBufferGfxDevice::UpdateIndexBuffer(buffer, usage, mode, size, data, flags);
    }
    void* BeginVertexBufferWrite(VertexBuffer* buffer, std::size_t offset, std::size_t size) override
    {
        // Noted before the failure switch is looked at, so a refused mapping appears in the list
        // too.
        vertexWrites.push_back({Id(buffer), offset, size});
        return failVertexWrites ? nullptr : MemoryBufferGfxDevice::BeginVertexBufferWrite(buffer, offset, size);
    }
    void* BeginIndexBufferWrite(IndexBuffer* buffer, std::size_t offset, std::size_t size) override
    {
        indexWrites.push_back({Id(buffer), offset, size});
        return failIndexWrites ? nullptr : MemoryBufferGfxDevice::BeginIndexBufferWrite(buffer, offset, size);
    }
    void EndVertexBufferWrite(VertexBuffer*, std::size_t bytes) override { vertexEnds.push_back(bytes); }
    void EndIndexBufferWrite(IndexBuffer*, std::size_t bytes) override { indexEnds.push_back(bytes); }
    void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration*,
                     const ChannelAssigns&) override
    {
        ASSERT_EQ(streamCount, 1);
        ASSERT_EQ(rangeCount, 1);
        draws.push_back({indexBuffer ? Id(indexBuffer) : -1, Id(streams[0].buffer), streams[0].stride,
                         ranges[0]});
    }

    // count 16-bit indices of an index buffer from a byte offset.
    static std::vector<std::uint16_t> Indices(const IndexBuffer* buffer, std::size_t offset, std::size_t count)
    {
        std::vector<std::uint16_t> out(count);
        std::memcpy(out.data(), Bytes(buffer).data() + offset, count * 2);
        return out;
    }
};

class GenericDynamicVBOTest : public ::testing::Test
{
protected:
    // One chunk of stride x vertices (no indices), ended with all of them.
    bool Chunk(GenericDynamicVBO& vbo, std::uint32_t stride, std::uint32_t vertices,
               std::uint32_t written = ~0u)
    {
        // Returns false when the chunk cannot be begun, and then there is nothing to end. The
        // default of all ones for written means all the vertices; a smaller number plays a caller
        // that filled only part of its chunk.
        ChunkHandle handle;
        if (!vbo.BeginChunk(stride, vertices, 0, kPrimitiveTriangles, handle))
            return false;
        vbo.EndChunk(handle, written == ~0u ? vertices : written, 0);
        return true;
    }

    // A member of the fixture, so it outlives the GenericDynamicVBO that a test makes on its stack
    // and that deletes its buffers through this device.
    BufferRecordingDevice m_Device;
    ChannelAssigns m_Channels;
};

using Write = BufferRecordingDevice::Write;
} // namespace

TEST_F(GenericDynamicVBOTest, StreamUsageFillsBuffersInOrderAndRestartsEachFrame)
{
    GenericDynamicVBO vbo(m_Device, 2, 4 * kMiB, 64 * 1024);
    // kMiB / 16 vertices of 16 bytes make each chunk exactly 1 MiB.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(Chunk(vbo, 16, kMiB / 16));
    // The fourth would end exactly at 4 MiB: it moves to buffer 1.
    const std::vector<Write> expected = {{0, 0, kMiB}, {0, kMiB, kMiB}, {0, 2 * kMiB, kMiB}, {1, 0, kMiB}};
    EXPECT_EQ(m_Device.vertexWrites, expected);
    // One respecification for each buffer: the second and third chunks were placed in buffer 0
    // without another.
    ASSERT_EQ(m_Device.vertexRespecs.size(), 2u);
    for (const auto& respec : m_Device.vertexRespecs)
    {
        EXPECT_EQ(respec.size, 4 * kMiB);
        EXPECT_EQ(respec.usage, 2);
    }

    // The new frame goes back to the start of buffer 0, although buffer 1 was the last in use. The
    // chunk takes 16 * 16 = 256 bytes.
    vbo.NewFrame();
    ASSERT_TRUE(Chunk(vbo, 16, 16));
    EXPECT_EQ(m_Device.vertexWrites.back(), (Write{0, 0, 256}));

    // A single 5 MiB chunk grows its buffer to the next power of two.
    vbo.NewFrame();
    // 5 MiB does not fit in the 4 MiB buffer, and the next power of two is 8 MiB. An existing
    // buffer is enlarged, so the number created stays at two.
    ASSERT_TRUE(Chunk(vbo, 20, 5 * kMiB / 20));
    EXPECT_EQ(m_Device.vertexRespecs.back().size, 8 * kMiB);
    EXPECT_EQ(m_Device.vertexBuffersCreated, 2);
}

TEST_F(GenericDynamicVBOTest, StreamUsageAdvancesByWhatWasWrittenRoundedToTheNextStride)
{
    GenericDynamicVBO vbo(m_Device, 2, 4 * kMiB, 64 * 1024);
    ASSERT_TRUE(Chunk(vbo, 12, 100, 10)); // 120 bytes written of 1200 asked
    ASSERT_TRUE(Chunk(vbo, 16, 4));
    // 120 bytes rounded up to a multiple of the new stride 16 gives 128, so the chunk starts on a
    // whole vertex. Advancing by the size asked for would have put it at 1200.
    EXPECT_EQ(m_Device.vertexWrites.back(), (Write{0, 128, 64}));
    EXPECT_EQ(m_Device.vertexEnds, (std::vector<std::size_t>{120, 64}));
}

TEST_F(GenericDynamicVBOTest, DynamicUsageTakesABufferPerChunkAndRespecifiesToTheExactSize)
{
    // With usage 1 chunks do not share a buffer within a frame, so each write below starts at
    // offset 0.
    GenericDynamicVBO vbo(m_Device, 1, 0, 0);
    ASSERT_TRUE(Chunk(vbo, 10, 10));
    vbo.NewFrame();
    ASSERT_TRUE(Chunk(vbo, 10, 20));
    ASSERT_TRUE(Chunk(vbo, 10, 30));
    vbo.NewFrame();
    ASSERT_TRUE(Chunk(vbo, 10, 20)); // buffer 1 is already 200 bytes
    ASSERT_TRUE(Chunk(vbo, 10, 5));
    // The second frame's chunks take buffers 1 and 2, and the third frame's take the same two
    // again in the same order.
    const std::vector<Write> expected = {{0, 0, 100}, {1, 0, 200}, {2, 0, 300}, {1, 0, 200}, {2, 0, 50}};
    EXPECT_EQ(m_Device.vertexWrites, expected);
    std::vector<std::pair<int, std::size_t>> respecs;
    for (const auto& respec : m_Device.vertexRespecs)
        respecs.push_back({respec.buffer, respec.size});
    // Five chunks but four respecifications, because a buffer that already has the right size is
    // left alone. Buffer 2 goes from 300 down to 50, so the size is matched exactly and not just
    // kept large enough.
    const std::vector<std::pair<int, std::size_t>> expectedRespecs = {{0, 100}, {1, 200}, {2, 300}, {2, 50}};
    EXPECT_EQ(respecs, expectedRespecs);
    EXPECT_EQ(m_Device.vertexBuffersCreated, 3);
}

TEST_F(GenericDynamicVBOTest, QuadsBecomeTrianglesWhenTheChunkEnds)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint16_t> corners; // empty: not indexed
        std::uint32_t vertices;
        std::vector<std::uint16_t> expected; // empty: draws nothing
    };
    // A quad with corners a b c d becomes a b c and a c d. Given corners are looked up first, so 5
    // 6 7 8 gives 5 6 7 5 7 8. An incomplete quad is dropped: 6 / 4 leaves one.
    const Case cases[] = {
        {"8 vertices", {}, 8, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}},
        {"corners 5 6 7 8", {5, 6, 7, 8}, 9, {5, 6, 7, 5, 7, 8}},
        {"6 corners draw one quad", {0, 1, 2, 3, 4, 5}, 6, {0, 1, 2, 0, 2, 3}},
        {"3 corners draw nothing", {0, 1, 2}, 3, {}},
        {"3 vertices draw nothing", {}, 3, {}},
    };
    // All cases share this object, so the checks below compare counts taken before and after, not
    // totals.
    GenericDynamicVBO vbo(m_Device, 2, 4096, 4096);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ChunkHandle handle;
        const std::uint32_t corners = std::uint32_t(c.corners.size());
        ASSERT_TRUE(vbo.BeginChunk(12, c.vertices, corners, kPrimitiveQuads, handle));
        // The unindexed cases ask for no indices, so nothing is written through the index pointer.
        if (corners != 0)
            std::memcpy(handle.indexData, c.corners.data(), corners * 2);
        // Taken after the chunk is begun, so that only index writes made by EndChunk are counted.
        const std::size_t writesBefore = m_Device.indexWrites.size();
        vbo.EndChunk(handle, c.vertices, corners);
        // The record changes to triangles even when there are too few corners for a quad.
        EXPECT_EQ(handle.record->topology, kPrimitiveTriangles);
        const std::size_t drawsBefore = m_Device.draws.size();
        // Zero counts mean the whole chunk, so the draw takes the index count that the conversion
        // produced, 12 for two quads.
        vbo.DrawChunk(handle, m_Channels, nullptr, 0, 0, 0, 0, 0);
        if (c.expected.empty())
        {
            // With no whole quad there is nothing to convert, so neither a draw nor an index write
            // may follow.
            EXPECT_EQ(m_Device.draws.size(), drawsBefore);
            EXPECT_EQ(m_Device.indexWrites.size(), writesBefore);
            continue;
        }
        ASSERT_EQ(m_Device.draws.size(), drawsBefore + 1);
        const auto& draw = m_Device.draws.back();
        EXPECT_EQ(draw.range.topology, kPrimitiveTriangles);
        EXPECT_EQ(draw.range.indexCount, c.expected.size());
        ASSERT_EQ(m_Device.indexWrites.size(), writesBefore + 1);
        EXPECT_EQ(m_Device.indexWrites.back().size, c.expected.size() * 2);
        // Read from the offset given in the draw, so this also checks that the draw points at the
        // place where the new indices went.
        EXPECT_EQ(m_Device.Indices(handle.record->indexBuffer, draw.range.firstIndexByte, c.expected.size()),
                  c.expected);
    }
}

// The chunk's byte offset counts in whole vertices, plus the caller's first
// vertex: 360 bytes at stride 36 and first vertex 5 start at vertex 15.
TEST_F(GenericDynamicVBOTest, DrawsPlaceTheChunkByItsOffsetInVertices)
{
    GenericDynamicVBO vbo(m_Device, 2, 4096, 4096);
    ChunkHandle first;
    // Takes up 10 * 36 = 360 vertex bytes and 6 * 2 = 12 index bytes, so that the next chunk does
    // not start at zero.
    ASSERT_TRUE(vbo.BeginChunk(36, 10, 6, kPrimitiveTriangles, first));
    vbo.EndChunk(first, 10, 6);
    ChunkHandle indexed, plain;
    ASSERT_TRUE(vbo.BeginChunk(36, 10, 3, kPrimitiveTriangles, indexed));
    vbo.EndChunk(indexed, 10, 3);
    ASSERT_TRUE(vbo.BeginChunk(36, 4, 0, kPrimitiveLines, plain));
    vbo.EndChunk(plain, 4, 0);
    EXPECT_EQ(indexed.record->vertexByteOffset, 360u);

    // Starts at vertex 5 of the chunk and 2 bytes into its indices. The zero counts stand for the
    // chunk's own 10 vertices and 3 indices.
    vbo.DrawChunk(indexed, m_Channels, nullptr, 0, 5, 0, 2, 0);
    vbo.DrawChunk(plain, m_Channels, nullptr, 0, 1, 2, 0, 0);
    ASSERT_EQ(m_Device.draws.size(), 2u);
    const auto& a = m_Device.draws[0];
    EXPECT_EQ(a.range.baseVertex, 15);
    // The index position rounds up to the vertex stride too: 12 bytes -> 36.
    EXPECT_EQ(a.range.firstIndexByte, 36u + 2u);
    EXPECT_EQ(a.range.indexCount, 3u);
    EXPECT_EQ(a.range.vertexCount, 10u);
    EXPECT_EQ(a.stride, 36u);
    EXPECT_EQ(a.indexBuffer, 0);
    const auto& b = m_Device.draws[1];
    // Two chunks of ten vertices come before this one. Without indices the start goes into
    // firstVertex, whereas the indexed draw puts it into baseVertex.
    EXPECT_EQ(b.range.firstVertex, 20u + 1u);
    EXPECT_EQ(b.range.vertexCount, 2u);
    EXPECT_EQ(b.range.topology, kPrimitiveLines);
    EXPECT_EQ(b.indexBuffer, -1);
}

TEST_F(GenericDynamicVBOTest, AFailedMappingUnmapsAndReturnsNullPointers)
{
    GenericDynamicVBO vbo(m_Device, 1, 0, 0);
    for (bool failVertices : {true, false})
    {
        // The first pass refuses the vertex mapping. The second refuses the index mapping, which
        // leaves a vertex buffer that is really mapped and has to be ended.
        m_Device.failVertexWrites = failVertices;
        m_Device.failIndexWrites = !failVertices;
        m_Device.vertexEnds.clear();
        ChunkHandle handle;
        EXPECT_FALSE(vbo.BeginChunk(16, 4, 6, kPrimitiveTriangles, handle));
        // Both pointers must be null in both passes, even for the vertex mapping that succeeded,
        // so the caller is left with no pointer into an ended write.
        EXPECT_EQ(handle.vertexData, nullptr);
        EXPECT_EQ(handle.indexData, nullptr);
        // Whatever was mapped is ended with 0 bytes.
        EXPECT_EQ(m_Device.vertexEnds, (std::vector<std::size_t>{0}));
    }
}

TEST_F(GenericDynamicVBOTest, RecordsGoBackToThePoolAtTheEndOfTheirFrame)
{
    // The count covers the records of all instances, so the checks are relative to this starting
    // value.
    const int before = GenericDynamicVBO::GetLiveChunkRecordCount();
    GenericDynamicVBO vbo(m_Device, 2, 4096, 4096);
    const std::uint32_t frame = GenericDynamicVBO::GetDynamicChunkFrame();
    ChunkHandle a, b;
    ASSERT_TRUE(vbo.BeginChunk(12, 3, 0, kPrimitiveTriangles, a));
    vbo.EndChunk(a, 3, 0);
    EXPECT_EQ(a.record->frameStamp, frame);
    // A record never begun (a threaded client's) survives the sweep.
    ChunkRecord* unused = vbo.CreateChunkRecord();
    ASSERT_NE(unused, nullptr);
    // All ones marks a record that was never begun. It matches no frame number, which is why the
    // sweep passes it over.
    EXPECT_EQ(unused->frameStamp, 0xFFFFFFFFu);
    EXPECT_EQ(GenericDynamicVBO::GetLiveChunkRecordCount(), before + 2);
    vbo.NewFrame();
    // Only the unused record is left. The record behind handle a has gone back to the pool and
    // must not be read from here on.
    EXPECT_EQ(GenericDynamicVBO::GetLiveChunkRecordCount(), before + 1);
    EXPECT_EQ(GenericDynamicVBO::GetDynamicChunkFrame(), frame + 1);
    ASSERT_TRUE(vbo.BeginChunk(12, 3, 0, kPrimitiveTriangles, b));
    EXPECT_EQ(b.record->frameStamp, frame + 1);
}

// The counter never takes the never-begun stamp: after 4294967294 comes 0,
// and the last frame's records still go back when it ends.
TEST_F(GenericDynamicVBOTest, TheFrameCounterWrapsPastAllOnes)
{
    GenericDynamicVBO vbo(m_Device, 2, 4096, 4096);
    const int before = GenericDynamicVBO::GetLiveChunkRecordCount();
    // The last number before the reserved stamp, so the next frame has to step over it.
    GenericDynamicVBO::SetDynamicChunkFrameForTests(0xFFFFFFFEu);
    ChunkHandle handle;
    ASSERT_TRUE(vbo.BeginChunk(12, 3, 0, kPrimitiveTriangles, handle));
    vbo.EndChunk(handle, 3, 0);
    EXPECT_EQ(handle.record->frameStamp, 0xFFFFFFFEu);
    vbo.NewFrame();
    // A plain increment would give all ones, and records begun in that frame could not be told
    // from those never begun.
    EXPECT_EQ(GenericDynamicVBO::GetDynamicChunkFrame(), 0u);
    EXPECT_EQ(GenericDynamicVBO::GetLiveChunkRecordCount(), before);
}

TEST_F(GenericDynamicVBOTest, TheDestructorDeletesItsBuffers)
{
    {
        // The inner block ends the object's life before the checks, while the device is still
        // there to be asked.
        GenericDynamicVBO vbo(m_Device, 1, 0, 0);
        ChunkHandle handle;
        ASSERT_TRUE(vbo.BeginChunk(12, 4, 6, kPrimitiveTriangles, handle));
        vbo.EndChunk(handle, 4, 6);
    }
    // The one chunk had both vertices and indices, so there was one buffer of each kind.
    EXPECT_EQ(m_Device.buffersDeleted, 2);
    EXPECT_EQ(m_Device.GetFirstVertexBuffer(), nullptr);
}

// The device makes its dynamic buffer on first use and resets it each frame.
TEST(GfxDeviceDynamicVBO, MadeOnFirstUseAndResetEachFrame)
{
    class Device : public BufferRecordingDevice
    {
    public:
        DynamicVBO* CreateDynamicVBO() override
        {
            ++created;
            return new GenericDynamicVBO(*this, 2, 4096, 4096);
        }
        // Done here and not left to a base destructor, because the dynamic buffer refers to this
        // device and deletes its buffers through its virtual functions.
        ~Device() override { DeleteDynamicVBO(); }
        int created = 0;
    } device;
    DynamicVBO* vbo = device.GetDynamicVBO();
    ASSERT_NE(vbo, nullptr);
    EXPECT_EQ(device.GetDynamicVBO(), vbo);
    const std::uint32_t frame = GenericDynamicVBO::GetDynamicChunkFrame();
    device.ResetDynamicResources();
    // The counter moves by exactly one, which shows that the reset reaches NewFrame of the dynamic
    // buffer.
    EXPECT_EQ(GenericDynamicVBO::GetDynamicChunkFrame(), frame + 1);
    // The reset starts a new frame on the existing object and does not make another.
    EXPECT_EQ(device.created, 1);
}
