/*
 * Checks the packed form of a mesh in both directions. Some tests build a mesh, compress it,
 * compare the stored integers and bit sizes with values worked out by hand, then decompress into a
 * second mesh and compare within the rounding that the bit sizes allow. Others pack the vectors of
 * a record directly, which gives layouts and inconsistencies that do not start from a mesh. The
 * last one ties the record to a byte fixture, read and written back. Decompress is asserted before
 * a mesh is inspected, since a refused record leaves the mesh as it was.
 */
#include "Runtime/Meshes/Mesh/CompressedMesh.h"
#include "Runtime/Meshes/Mesh/Mesh.h"

#include "Runtime/Core/Transfer/Cache/MemoryCache.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "tests/Runtime/Meshes/Mesh/MeshChannelMasks.h"
#include "tests/Runtime/Meshes/Mesh/MeshSerializationFixture.h"
#include "tests/Support/HexFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// T has to be wide enough for the stored values, as the bits are unpacked straight into an array
// of T. The array is sized from m_NumItems first because UnpackInts writes through a bare pointer.
// The check is an EXPECT because a gtest ASSERT cannot be used in a function that returns a value.
template <class T> std::vector<T> Ints(const PackedIntVector& vector)
{
    std::vector<T> out(vector.m_NumItems);
    EXPECT_TRUE(PackedBitVector::UnpackInts(vector, out.data()));
    return out;
}

std::vector<float> Floats(const PackedFloatVector& vector)
{
    std::vector<float> out(vector.m_NumItems);
    // One float per chunk at a stride of 4 bytes gives a tightly packed array; the start of 0 and
    // count of -1 ask for the whole vector.
    EXPECT_TRUE(PackedBitVector::UnpackFloats(vector, out.data(), 1, 4, 0, -1));
    return out;
}

// Points at the first vertex's element only. The next vertex is one stream stride further on, not
// dimension elements, so callers fetch the stride separately. T must agree with format, as the
// cast checks nothing.
template <class T> T* Channel(const Mesh& mesh, int channel, int format, int dimension)
{
    return static_cast<T*>(mesh.GetChannelPointer(channel, format, dimension).pointer);
}

class MeshCompressionTest : public MeshObjectTest
{
protected:
    // n vertices of the given channels (default formats), filled by fill.
    template <class Fill> Mesh& MeshWith(std::uint32_t n, std::uint32_t channels, Fill fill)
    {
        Mesh& mesh = NewMesh();
        // Storage must exist before fill runs, because fill writes through channel pointers into
        // it.
        mesh.ResizeVertices(n, channels);
        fill(mesh);
        return mesh;
    }

};

float* Positions(Mesh& mesh)
{
    return Channel<float>(mesh, kShaderChannelVertex, kVertexFormatFloat, 3);
}
} // namespace

// Weights are stored as whole 31sts, and a vertex ends once its weights add up to 31 or three have
// been written. A fourth weight is never stored: it is what remains of 31. Bone indices follow the
// same walk, so the two vectors have different lengths, here 6 weights and 7 bones.
TEST_F(MeshCompressionTest, WeightsWalkInThirtyFirstsBothWays)
{
    Mesh& mesh = MeshWith(3, kVertex, [](Mesh& m) {
        SharedMeshData& data = m.GetWritableMeshData();
        data.skin.resize(3);
        data.skin[0] = {{0.5f, 0.5f, 0.0f, 0.0f}, {1, 2, 3, 4}};
        data.skin[1] = {{0.4f, 0.3f, 0.2f, 0.1f}, {5, 6, 7, 8}};
        // With no weight at all, the vertex is stored as a single 31, so it comes back fully bound
        // to its first bone, 9.
        data.skin[2] = {{0.0f, 0.0f, 0.0f, 0.0f}, {9, 10, 11, 12}};
    });
    CompressedMesh record;
    record.Compress(mesh, GetMeshCompressionBits(2));
    // Vertex 0 gives 15 + 16 = 31 and stops after two. Vertex 1 gives 12, 9 and 6, which is 27,
    // leaving 4 for the fourth. Vertex 2 gives 31 alone.
    EXPECT_EQ(Ints<std::uint32_t>(record.m_Weights), (std::vector<std::uint32_t>{15, 16, 12, 9, 6, 31}));
    // Two bones for vertex 0, four for vertex 1 (the implied weight still needs its bone) and one
    // for vertex 2.
    EXPECT_EQ(Ints<std::uint32_t>(record.m_BoneIndices), (std::vector<std::uint32_t>{1, 2, 5, 6, 7, 8, 9}));

    Mesh& read = NewMesh();
    ASSERT_TRUE(record.Decompress(read));
    const dynamic_array<BoneInfluence>& skin = read.GetMeshData().skin;
    ASSERT_EQ(skin.size(), 3u);
    // Bones of slots without weight are not stored, so indices such as 3 and 4 of vertex 0 read
    // back as 0.
    struct Expected
    {
        float weight[4];
        std::int32_t bone[4];
    } expected[] = {
        {{15 / 31.0f, 16 / 31.0f, 0, 0}, {1, 2, 0, 0}},
        {{12 / 31.0f, 9 / 31.0f, 6 / 31.0f, 4 / 31.0f}, {5, 6, 7, 8}},
        {{1.0f, 0, 0, 0}, {9, 0, 0, 0}},
    };
    for (int v = 0; v < 3; ++v)
        for (int j = 0; j < 4; ++j)
        {
            EXPECT_FLOAT_EQ(skin[v].weight[j], expected[v].weight[j]) << v << "," << j;
            EXPECT_EQ(skin[v].boneIndex[j], expected[v].bone[j]) << v << "," << j;
        }
}

TEST_F(MeshCompressionTest, UVInfoNamesEachChannelAndItsDimension)
{
    VertexChannelFormats formats = GetDefaultVertexChannelFormats();
    // Three components for UV1 against two for UV0 make the two channels' info bits differ, so a
    // swap would show.
    formats.dimension[kShaderChannelTexCoord1] = 3;
    Mesh& mesh = NewMesh();
    mesh.ResizeVertices(2, kVertex | kUV0 | kUV1, 0, formats);
    float* uv0 = Channel<float>(mesh, kShaderChannelTexCoord0, kVertexFormatFloat, 2);
    float* uv1 = Channel<float>(mesh, kShaderChannelTexCoord1, kVertexFormatFloat, 3);
    // Divided by 4 to step a float pointer. The same stride serves both UV pointers, which relies
    // on the two channels sharing one interleaved stream.
    const std::uint32_t stride = mesh.GetChannelPointer(kShaderChannelTexCoord0, kVertexFormatFloat, 2).stride / 4;
    for (int v = 0; v < 2; ++v)
    {
        uv0[v * stride + 0] = 0.25f * v;
        uv0[v * stride + 1] = 0.5f;
        for (int k = 0; k < 3; ++k)
            uv1[v * stride + k] = 0.125f * (k + v);
    }
    CompressedMesh record;
    record.Compress(mesh, GetMeshCompressionBits(1));
    // Each channel takes four bits, the lowest for UV0: 4 marks it present and the low two bits
    // hold the dimension less one. UV0 is 4 + 1 = 5 and UV1 is 4 + 2 = 6, giving 0x65.
    EXPECT_EQ(record.m_UVInfo, 0x65u);
    // 2 vertices x 2 components + 2 vertices x 3 components.
    ASSERT_EQ(record.m_UV.m_NumItems, 10u);
    const std::vector<float> values = Floats(record.m_UV);
    // Channels are stored one after another, not interleaved: values 0 to 3 are UV0 and 4 to 9 are
    // UV1. Value 2 is thus the first component of UV0 at vertex 1, and value 9 the last of UV1
    // there, 0.125 x (2 + 1).
    EXPECT_NEAR(values[2], 0.25f, 1e-4f) << "UV0 comes first";
    EXPECT_NEAR(values[9], 0.375f, 1e-4f);

    Mesh& read = NewMesh();
    ASSERT_TRUE(record.Decompress(read));
    EXPECT_EQ(read.GetVertexData().GetChannel(kShaderChannelTexCoord1).dimension, 3);
    EXPECT_NEAR(Channel<float>(read, kShaderChannelTexCoord1, kVertexFormatFloat, 3)[1], 0.125f, 1e-4f);
}

TEST_F(MeshCompressionTest, RecordsWithoutUVInfoTakeOneOrTwoUVSetsFromTheCount)
{
    // With two vertices, 4 values make one set of two-component UVs and 8 make two sets. m_UVInfo
    // is left as constructed, so the count is all the reader has to go by.
    for (std::uint32_t values : {4u, 8u})
    {
        CompressedMesh record;
        const float positions[] = {0, 0, 0, 1, 1, 1};
        PackedBitVector::PackFloats(record.m_Vertices, positions, 3, 12, 2, 8, false);
        std::vector<float> uvs(values, 0.5f);
        // Gives the packed values a range, 0 to 0.5, instead of one constant.
        uvs[0] = 0.0f;
        PackedBitVector::PackFloats(record.m_UV, uvs.data(), static_cast<int>(values), 0, 1, 8, false);
        Mesh& mesh = NewMesh();
        ASSERT_TRUE(record.Decompress(mesh));
        EXPECT_EQ(mesh.GetAvailableChannels(), kVertex | kUV0 | (values == 8 ? kUV1 : 0)) << values;
    }
}

// Only x and y are stored for these unit vectors; z comes back as the root of 1 - x² - y² with its
// sign from a separate bit, as in 1 - 0.36 = 0.64, so 0.8. Tangents carry a second sign bit for w.
TEST_F(MeshCompressionTest, NormalSignsAndTangentsRebuildTheirThirdComponent)
{
    const float normals[][3] = {{0.6f, 0.0f, -0.8f}, {0.0f, 0.0f, -1.0f}};
    Mesh& mesh = MeshWith(2, kVertex | kNormal | kTangent, [&](Mesh& m) {
        const VertexChannelPointer n = m.GetChannelPointer(kShaderChannelNormal, kVertexFormatFloat, 3);
        const VertexChannelPointer t = m.GetChannelPointer(kShaderChannelTangent, kVertexFormatFloat, 4);
        for (int v = 0; v < 2; ++v)
        {
            std::memcpy(static_cast<std::uint8_t*>(n.pointer) + v * n.stride, normals[v], 12);
            // z and w have opposite signs within each vertex, so reading the two sign bits in the
            // wrong order fails.
            const float tangent[4] = {0.0f, 0.6f, v == 0 ? 0.8f : -0.8f, v == 0 ? -1.0f : 1.0f};
            std::memcpy(static_cast<std::uint8_t*>(t.pointer) + v * t.stride, tangent, 16);
        }
    });
    CompressedMesh record;
    record.Compress(mesh, GetMeshCompressionBits(2));
    EXPECT_EQ(record.m_NormalSigns.m_NumItems, 2u);
    // A set bit means positive. Both normals point down z, so the bits are all 0, the largest
    // value needs no bits, and the vector holds two items in no bytes. Readers must accept that as
    // valid.
    EXPECT_EQ(record.m_NormalSigns.m_BitSize, 0);
    EXPECT_TRUE(record.m_NormalSigns.m_Data.empty());
    // Pairs of z sign then w sign: vertex 0 has +0.8 and -1, giving 1, 0; vertex 1 has -0.8 and
    // +1, giving 0, 1.
    EXPECT_EQ(Ints<std::uint32_t>(record.m_TangentSigns), (std::vector<std::uint32_t>{1, 0, 0, 1}));

    Mesh& read = NewMesh();
    ASSERT_TRUE(record.Decompress(read));
    const VertexChannelPointer n = read.GetChannelPointer(kShaderChannelNormal, kVertexFormatFloat, 3);
    const VertexChannelPointer t = read.GetChannelPointer(kShaderChannelTangent, kVertexFormatFloat, 4);
    for (int v = 0; v < 2; ++v)
    {
        const float* normal = reinterpret_cast<const float*>(static_cast<std::uint8_t*>(n.pointer) + v * n.stride);
        EXPECT_NEAR(normal[2], normals[v][2], 0.02f) << v;
        EXPECT_LE(normal[2], 0.0f);
        const float* tangent = reinterpret_cast<const float*>(static_cast<std::uint8_t*>(t.pointer) + v * t.stride);
        EXPECT_NEAR(tangent[2], v == 0 ? 0.8f : -0.8f, 0.02f) << v;
        EXPECT_EQ(tangent[3], v == 0 ? -1.0f : 1.0f) << v;
    }
}

TEST_F(MeshCompressionTest, ColoursOutsideZeroToOneKeepAFloatChannel)
{
    // The choice rests on both ends of the packed range: 0 to 1.5 goes over 1, and -0.5 to 0.5
    // goes below 0 although its width is only 1. Just the last case fits into bytes.
    struct Case
    {
        float start;
        float range;
        int format;
    } cases[] = {
        {0.0f, 1.5f, kVertexFormatFloat},
        {-0.5f, 1.0f, kVertexFormatFloat},
        {0.0f, 1.0f, kVertexFormatColor},
    };
    for (const Case& c : cases)
    {
        CompressedMesh record;
        const float positions[] = {0, 0, 0};
        PackedBitVector::PackFloats(record.m_Vertices, positions, 3, 12, 1, 8, false);
        // The values touch both ends, so packing finds exactly this start and range.
        const float colors[] = {c.start, c.start + c.range, c.start, c.start + c.range * 0.5f};
        PackedBitVector::PackFloats(record.m_FloatColors, colors, 4, 16, 1, 8, false);
        Mesh& mesh = NewMesh();
        ASSERT_TRUE(record.Decompress(mesh));
        EXPECT_EQ(mesh.GetVertexData().GetChannel(kShaderChannelColor).format, c.format) << c.start << " " << c.range;
        if (c.format == kVertexFormatColor)
        {
            const std::uint8_t* rgba = Channel<std::uint8_t>(mesh, kShaderChannelColor, kVertexFormatColor, 4);
            // The middle value 0.5 is 127.5 of 255 and rounds up to 128.
            EXPECT_EQ((std::vector<int>(rgba, rgba + 4)), (std::vector<int>{0, 255, 0, 128}));
        }
    }
}

TEST_F(MeshCompressionTest, LevelTwoRoundTripKeepsCountsChannelsAndIndices)
{
    Mesh& mesh = MeshWith(4, kVertex | kNormal | kColor | kUV0, [](Mesh& m) {
        float* p = Positions(m);
        const std::uint32_t stride = m.GetChannelPointer(kShaderChannelVertex, kVertexFormatFloat, 3).stride / 4;
        for (int v = 0; v < 4; ++v)
        {
            p[v * stride + 0] = float(v);
            p[v * stride + 1] = -2.0f * v;
            p[v * stride + 2] = 0.5f;
        }
        SharedMeshData& data = m.GetWritableMeshData();
        const std::uint16_t indices[] = {0, 1, 2, 2, 3, 0};
        data.indexBuffer.resize(sizeof(indices));
        std::memcpy(data.indexBuffer.data(), indices, sizeof(indices));
    });
    CompressedMesh record;
    record.Compress(mesh, GetMeshCompressionBits(2));
    EXPECT_EQ(record.m_Vertices.m_BitSize, 16);
    // The largest index is 3, which fits in 2 bits; the width follows the data, not the
    // compression level.
    EXPECT_EQ(record.m_Triangles.m_BitSize, 2);

    Mesh& read = NewMesh();
    ASSERT_TRUE(record.Decompress(read));
    EXPECT_EQ(read.GetVertexCount(), 4u);
    EXPECT_EQ(read.GetAvailableChannels(), kVertex | kNormal | kColor | kUV0);
    const std::uint16_t* indices = read.GetMeshData().GetIndices();
    EXPECT_EQ((std::vector<std::uint16_t>(indices, indices + read.GetMeshData().GetIndexCount())),
              (std::vector<std::uint16_t>{0, 1, 2, 2, 3, 0}));
    const float* p = Positions(read);
    const std::uint32_t stride = read.GetChannelPointer(kShaderChannelVertex, kVertexFormatFloat, 3).stride / 4;
    // Vertex 3 has y = -2 x 3. The positions span -6 to 3, so a 16-bit step is about 0.00014, well
    // inside the tolerance.
    EXPECT_NEAR(p[3 * stride + 1], -6.0f, 1e-3f);
}

TEST_F(MeshCompressionTest, RecordsThatDoNotAddUpAreRefusedAndChangeNothing)
{
    // Two vertices at 8 bits per value, so 6 values in 6 bytes. Each case below breaks one rule of
    // this record or adds a vector that disagrees with its two vertices.
    auto valid = [] {
        CompressedMesh record;
        const float positions[] = {0, 0, 0, 1, 2, 3};
        PackedBitVector::PackFloats(record.m_Vertices, positions, 3, 12, 2, 8, false);
        return record;
    };
    struct Case
    {
        const char* name;
        void (*corrupt)(CompressedMesh&);
    } cases[] = {
        {"10 position values", [](CompressedMesh& r) { r.m_Vertices.m_NumItems = 10; }},
        {"position bytes short", [](CompressedMesh& r) { r.m_Vertices.m_Data.resize(5); }},
        {"bit size past 32", [](CompressedMesh& r) { r.m_Vertices.m_BitSize = 40; }},
        {"more vertices than 4 GiB hold, in no bytes",
         [](CompressedMesh& r) {
             // 0x20000000 vertices of 12 bytes are 6 GiB, past what a 32-bit size can hold, while
             // the item count itself still fits. At bit size 0 no bytes are needed, so comparing
             // the count with the data length cannot catch it.
             r.m_Vertices.m_NumItems = 3 * 0x20000000u;
             r.m_Vertices.m_BitSize = 0;
             r.m_Vertices.m_Data.clear();
         }},
        {"truncated triangles",
         [](CompressedMesh& r) {
             const std::uint16_t indices[] = {0, 1, 1, 0, 1, 1};
             PackedBitVector::PackInts(r.m_Triangles, indices, 6);
             // Six one-bit indices fill one byte; 60 would need eight.
             r.m_Triangles.m_NumItems = 60;
         }},
        {"triangles wider than 16 bits",
         [](CompressedMesh& r) {
             // 70000 takes 17 bits, and the mesh's indices are 16-bit.
             const std::uint32_t indices[] = {70000};
             PackedBitVector::PackInts(r.m_Triangles, indices, 1);
         }},
        {"normals without signs",
         [](CompressedMesh& r) {
             const float xy[] = {0, 0, 0, 0};
             PackedBitVector::PackFloats(r.m_Normals, xy, 4, 0, 1, 8, false);
         }},
        {"UV info asks for more values than stored",
         [](CompressedMesh& r) {
             const float uv[] = {0, 1};
             PackedBitVector::PackFloats(r.m_UV, uv, 2, 0, 1, 8, false);
             // 0x5 declares a two-component UV0, which is 4 values for two vertices; only 2 are
             // packed.
             r.m_UVInfo = 0x5;
         }},
        {"colours for one vertex",
         [](CompressedMesh& r) {
             const float rgba[] = {0, 0, 0, 1};
             PackedBitVector::PackFloats(r.m_FloatColors, rgba, 4, 0, 1, 8, false);
         }},
        {"weights without bone indices",
         [](CompressedMesh& r) {
             const std::uint32_t weights[] = {31, 31};
             PackedBitVector::PackInts(r.m_Weights, weights, 2);
         }},
        {"weights for more vertices than stored",
         [](CompressedMesh& r) {
             // Each 31 completes a vertex, so these describe three while the positions give two.
             const std::uint32_t weights[] = {31, 31, 31};
             const std::uint32_t bones[] = {0, 1, 2};
             PackedBitVector::PackInts(r.m_Weights, weights, 3);
             PackedBitVector::PackInts(r.m_BoneIndices, bones, 3);
         }},
        {"weights ending inside a vertex",
         [](CompressedMesh& r) {
             // Vertex 0 is complete with 31, but vertex 1 stops at 10, neither reaching 31 nor
             // having three weights.
             const std::uint32_t weights[] = {31, 10};
             const std::uint32_t bones[] = {0, 1};
             PackedBitVector::PackInts(r.m_Weights, weights, 2);
             PackedBitVector::PackInts(r.m_BoneIndices, bones, 2);
         }},
    };
    for (const Case& c : cases)
    {
        CompressedMesh record = valid();
        c.corrupt(record);
        // Five vertices, unlike the record's two, so an unchanged count shows that the refusal
        // came before any resize.
        Mesh& mesh = MeshWith(5, kVertex, [](Mesh&) {});
        // Cleared for each case, so the comparison below also proves that exactly one message is
        // reported.
        Errors().clear();
        EXPECT_FALSE(record.Decompress(mesh)) << c.name;
        EXPECT_EQ(Errors(), std::vector<std::string>{"Corrupt compressed mesh"}) << c.name;
        EXPECT_EQ(mesh.GetVertexCount(), 5u) << c.name;
        EXPECT_TRUE(mesh.GetMeshData().skin.empty()) << c.name;
    }
    Mesh& mesh = NewMesh();
    // The unbroken record must pass, otherwise the refusals above could come from the base record
    // and not from the corruption.
    EXPECT_TRUE(valid().Decompress(mesh));
    // Read into the mesh that now has two vertices, so the count of 0 shows that an empty record
    // really empties its target.
    EXPECT_TRUE(CompressedMesh().Decompress(mesh)) << "a record of no vertices is consistent";
    EXPECT_EQ(mesh.GetVertexCount(), 0u);
}

TEST_F(MeshCompressionTest, RecordMatchesHandWrittenBytes)
{
    const std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/CompressedMesh.hex");
    dynamic_array<std::uint8_t> array;
    array.assign(fixture.data(), fixture.data() + fixture.size());
    MemoryCacheReader cache(array);
    BinaryReader reader(kTransferNoFlags, kMemDefault);
    reader.BeginReading(cache, 0, array.size());
    CompressedMesh record;
    reader.Transfer(record, "m_CompressedMesh");
    // The reader must end exactly at the last byte; a field missing, added or padded differently
    // would shift this.
    ASSERT_EQ(reader.EndReading(), array.size());

    Mesh& mesh = NewMesh();
    ASSERT_TRUE(record.Decompress(mesh));
    ASSERT_EQ(mesh.GetVertexCount(), 2u);
    const float* p = Positions(mesh);
    const std::uint32_t stride = mesh.GetChannelPointer(kShaderChannelVertex, kVertexFormatFloat, 3).stride / 4;
    EXPECT_EQ((std::vector<float>{p[stride], p[stride + 1], p[stride + 2]}), (std::vector<float>{1, 2, 3}));
    const std::uint16_t* indices = mesh.GetMeshData().GetIndices();
    EXPECT_EQ((std::vector<std::uint16_t>(indices, indices + 3)), (std::vector<std::uint16_t>{0, 1, 1}));

    // The writer gives the same bytes back for the same mesh.
    const MeshCompressionBits twoBits = {2, 8, 8, 8};
    CompressedMesh written;
    // The bytes can only match if the bit sizes are those of the fixture and the decoded positions
    // fall on the same quantised steps again.
    written.Compress(mesh, twoBits);
    dynamic_array<std::uint8_t> bytes;
    MemoryCacheWriter out(bytes);
    BinaryWriter writer(kTransferNoFlags);
    ASSERT_TRUE(writer.BeginWriting(out));
    writer.Transfer(written, "m_CompressedMesh");
    ASSERT_TRUE(writer.EndWriting());
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), fixture);

    CompressedMesh empty;
    dynamic_array<std::uint8_t> emptyBytes;
    MemoryCacheWriter emptyOut(emptyBytes);
    BinaryWriter emptyWriter(kTransferNoFlags);
    ASSERT_TRUE(emptyWriter.BeginWriting(emptyOut));
    emptyWriter.Transfer(empty, "m_CompressedMesh");
    ASSERT_TRUE(emptyWriter.EndWriting());
    // Counts, ranges and bit sizes are written even when there are no items, so an empty record
    // has a fixed size, and a change to it means that the serialized layout has changed.
    EXPECT_EQ(emptyBytes.size(), 164u);
}
