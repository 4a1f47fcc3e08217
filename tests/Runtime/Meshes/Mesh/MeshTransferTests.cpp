/*
 * Checks how a mesh is read from and written to serialized bytes. Meshes come from hand-written
 * hex records or from builders that fill the shared mesh data directly; they pass through the
 * plain, byte-swapped, flagged or type-tree-converting path, and the tests then compare channels,
 * indices, sub-meshes and collision objects. The compression level stored in the record, together
 * with the transfer flags, decides whether raw or compressed fields carry the geometry, so writer
 * and reader have to use the same flags. The physics module has to exist for as long as meshes
 * with baked collision do.
 */
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Meshes/Mesh/MeshTransferTraits.h"

#include "Platform/PhysX/PxPhysicsAPI.h"
#include "Runtime/Core/Transfer/TransferMath.h"
#include "Runtime/Physics/Module/PhysicsModule.h"
#include "tests/Runtime/Meshes/Mesh/MeshChannelMasks.h"
#include "tests/Runtime/Meshes/Mesh/MeshSerializationFixture.h"
#include "tests/Runtime/Services/Time/TransferTestSupport.h"
#include "tests/Support/HexFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The fields a version-5 mesh stored, for its type tree only.
struct StoredMeshV5
{
    // None of these members is ever given data. The tree takes its node names from the strings
    // passed to Transfer, so the member types and the order of those calls are what describe the
    // stored bytes.
    std::string m_Name;
    std::uint8_t compression = 0;
    dynamic_array<std::uint8_t> indices;
    dynamic_array<BoneInfluence> skin;
    dynamic_array<Vector3f> vertices;
    dynamic_array<Vector2f> uv, uv1;
    dynamic_array<Vector4f> tangents;
    dynamic_array<Vector3f> normals;
    dynamic_array<ColorRGBA32> colors;
};

// Serializes under explicit flags and copies the result into a std::vector, the type the fixtures
// use, so that records can be compared with == and resized.
std::vector<std::uint8_t> WrittenWith(Object& object, TransferFlags flags)
{
    dynamic_array<std::uint8_t> bytes;
    WriteObjectToMemory(object, bytes, flags);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Runs the object's own Transfer over the whole byte range. It reports no success or failure, so a
// caller has to judge the result from the state of the object.
void ReadWith(Object& object, const std::vector<std::uint8_t>& bytes, TransferFlags flags)
{
    const dynamic_array<std::uint8_t> array = ToArray(bytes);
    MemoryCacheReader cache(array);
    BinaryReader reader(flags, object.GetMemoryLabel());
    reader.BeginReading(cache, 0, array.size());
    object.Transfer(reader);
    reader.EndReading();
}

// The builders below write through GetWritableMeshData and fill in the sub-mesh records by hand.
// Index bytes, firstByte, indexCount and vertexCount therefore have to be kept in agreement here.
class MeshTransferTest : public MeshObjectTest
{
protected:
    // The engine's physics module, over the physics library the class
    // start-up loaded; the meshes go before the library.
    void SetUp() override
    {
        MeshObjectTest::SetUp();
        CreatePhysicsModule();
    }
    void TearDown() override
    {
        MeshObjectTest::TearDown();
        DestroyPhysicsModule();
    }

    // A tetrahedron: four faces, a hull of all four corners.
    Mesh& Tetrahedron()
    {
        Mesh& mesh = NewMesh();
        mesh.ResizeVertices(4, kVertex);
        const float corners[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
        // Position is the only channel, so the vertices lie 12 bytes apart and all 12 floats can
        // go in as one block. With a second channel the copy would have to step by the stride, as
        // FilledMesh does.
        std::memcpy(mesh.GetChannelPointer(kShaderChannelVertex, kVertexFormatFloat, 3).pointer,
                    corners, sizeof(corners));
        SharedMeshData& data = mesh.GetWritableMeshData();
        const std::uint16_t indices[] = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
        data.indexBuffer.resize(sizeof(indices));
        std::memcpy(data.indexBuffer.data(), indices, sizeof(indices));
        // A new mesh already has one sub-mesh, so this entry exists without a resize. The 12
        // indices make the four faces.
        data.subMeshes[0].indexCount = 12;
        data.subMeshes[0].vertexCount = 4;
        return mesh;
    }

    // 4 vertices with positions, normals and colours, two sub-meshes.
    Mesh& FilledMesh()
    {
        Mesh& mesh = NewMesh();
        mesh.ResizeVertices(4, kVertex | kNormal | kColor);
        const VertexChannelPointer p = mesh.GetChannelPointer(kShaderChannelVertex, kVertexFormatFloat, 3);
        const VertexChannelPointer n = mesh.GetChannelPointer(kShaderChannelNormal, kVertexFormatFloat, 3);
        for (int v = 0; v < 4; ++v)
        {
            // x runs from 0 to 3 and y from 1 down to -2; vertex 3 is (3, -2, 0.75). Both spans
            // are 3, and the tolerances of the compression test are derived from that.
            const float position[3] = {float(v), 1.0f - v, 0.25f * v};
            const float normal[3] = {0.0f, 0.0f, v % 2 == 0 ? 1.0f : -1.0f};
            // The channels share a buffer, so each vertex is reached through its channel's own
            // stride and not by assuming packed floats.
            std::memcpy(static_cast<std::uint8_t*>(p.pointer) + v * p.stride, position, 12);
            std::memcpy(static_cast<std::uint8_t*>(n.pointer) + v * n.stride, normal, 12);
        }
        SharedMeshData& data = mesh.GetWritableMeshData();
        const std::uint16_t indices[] = {0, 1, 2, 2, 3, 0};
        data.indexBuffer.resize(sizeof(indices));
        std::memcpy(data.indexBuffer.data(), indices, sizeof(indices));
        data.subMeshes.resize(2);
        data.subMeshes[0].indexCount = 3;
        data.subMeshes[0].vertexCount = 3;
        // firstByte is an offset in bytes, not indices: the three 16-bit indices of sub-mesh 0
        // take 6 bytes. This sub-mesh uses 2, 3 and 0, so its vertex range runs from 0 to 3 and
        // counts 4.
        data.subMeshes[1].firstByte = 6;
        data.subMeshes[1].indexCount = 3;
        data.subMeshes[1].vertexCount = 4;
        return mesh;
    }
};

// Copies the whole index buffer, across all sub-meshes, as 16-bit values.
std::vector<std::uint16_t> Indices(const Mesh& mesh)
{
    const std::uint16_t* indices = mesh.GetMeshData().GetIndices();
    return std::vector<std::uint16_t>(indices, indices + mesh.GetMeshData().GetIndexCount());
}

// Steps to vertex v by the channel's stride, so it works for packed and interleaved layouts alike.
// The caller has to keep v below the vertex count, as nothing is checked here.
std::vector<float> Position(const Mesh& mesh, int v)
{
    const VertexChannelPointer p = mesh.GetChannelPointer(kShaderChannelVertex, kVertexFormatFloat, 3);
    const float* f = reinterpret_cast<const float*>(static_cast<const std::uint8_t*>(p.pointer) + v * p.stride);
    return std::vector<float>(f, f + 3);
}
} // namespace

TEST_F(MeshTransferTest, RawMeshReadsAndWritesTheHandWrittenRecord)
{
    const std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/MeshRaw8.hex");
    Mesh& mesh = NewMesh();
    ASSERT_TRUE(ReadPlain(mesh, fixture));
    EXPECT_EQ(std::string(mesh.GetName()), "q");
    ASSERT_EQ(mesh.GetSubMeshCount(), 1u);
    EXPECT_EQ(mesh.GetSubMesh(0).indexCount, 3u);
    EXPECT_EQ(mesh.GetSubMesh(0).vertexCount, 2u);
    EXPECT_EQ(mesh.GetSubMesh(0).localAABB.m_Extent.z, 1.5f);
    const Matrix4x4f& bindPose = mesh.GetMeshData().bindPose[0];
    // Four different values pin the order of the elements in m_Data. An identity matrix reads the
    // same when transposed and could not show a swap of rows and columns.
    EXPECT_EQ((std::vector<float>{bindPose.m_Data[0], bindPose.m_Data[1], bindPose.m_Data[2], bindPose.m_Data[3]}),
              (std::vector<float>{1, 5, 9, 13}));
    EXPECT_EQ(Indices(mesh), (std::vector<std::uint16_t>{0, 1, 1}));
    EXPECT_EQ(mesh.GetAvailableChannels(), kVertex | kColor);
    EXPECT_EQ(Position(mesh, 1), (std::vector<float>{4, 5, 6}));
    EXPECT_EQ(mesh.GetLocalAABB().m_Center.x, 1.0f);
    EXPECT_EQ(mesh.GetCollisionData().convexMesh, nullptr);
    EXPECT_EQ(mesh.GetCollisionData().triangleMesh, nullptr) << "empty baked fields build nothing";
    EXPECT_TRUE(Errors().empty());

    // Comparing the whole record also covers fields that have no check of their own above: a value
    // lost or changed in reading shows up as a differing byte.
    EXPECT_EQ(Written(mesh), fixture);
}

TEST_F(MeshTransferTest, BigEndianRecordSwapsIndicesAndVertexData)
{
    Mesh& mesh = NewMesh();
    ASSERT_TRUE(ReadSwapped(mesh, ReadHexFixture("Fixtures/MeshRaw8BigEndian.hex")));
    // 258 is 0x0102, two different bytes. Left unswapped it would read as 0x0201, which is 513, so
    // the value shows that the index bytes were swapped.
    EXPECT_EQ(Indices(mesh), (std::vector<std::uint16_t>{258}));
    EXPECT_EQ(Position(mesh, 0), (std::vector<float>{1, 2, 3}));
}

TEST_F(MeshTransferTest, CompressedMeshRoundTripsThroughTheCompressedRecordOnly)
{
    Mesh& mesh = FilledMesh();
    mesh.SetMeshCompression(2);
    const std::vector<std::uint8_t> bytes = Written(mesh);

    // Raw fields are written empty: the raw mesh of the same data is larger
    // than the compressed one by its index and vertex bytes.
    Mesh& raw = FilledMesh();
    EXPECT_LT(bytes.size(), Written(raw).size());

    Mesh& read = NewMesh();
    ASSERT_TRUE(ReadPlain(read, bytes));
    EXPECT_EQ(read.GetMeshCompression(), 2);
    EXPECT_EQ(read.GetVertexCount(), 4u);
    EXPECT_EQ(read.GetAvailableChannels(), kVertex | kNormal | kColor);
    EXPECT_EQ(Indices(read), (std::vector<std::uint16_t>{0, 1, 2, 2, 3, 0}));
    ASSERT_EQ(read.GetSubMeshCount(), 2u);
    EXPECT_EQ(read.GetSubMesh(1).firstByte, 6u);
    for (int v = 0; v < 4; ++v)
    {
        const std::vector<float> p = Position(read, v);
        // One step of a 16-bit quantised value over a span of 3 is 3/65535, and the extra 1e-6
        // leaves room for float rounding.
        EXPECT_NEAR(p[0], float(v), 3.0f / 65535 + 1e-6f);
        EXPECT_NEAR(p[1], 1.0f - v, 3.0f / 65535 + 1e-6f);
    }
    EXPECT_TRUE(Errors().empty());

    // A level past 3 has no widths of its own and is written with level 3's.
    Mesh& beyond = FilledMesh();
    beyond.SetMeshCompression(7);
    Mesh& beyondRead = NewMesh();
    ASSERT_TRUE(ReadPlain(beyondRead, Written(beyond)));
    // The level itself is kept as 7; only the packing falls back. The next check allows one 10-bit
    // step over the span of 3, 3/1023 or about 0.003.
    EXPECT_EQ(beyondRead.GetMeshCompression(), 7);
    EXPECT_NEAR(Position(beyondRead, 3)[0], 3.0f, 3.0f / 1023 + 1e-6f);
}

TEST_F(MeshTransferTest, InMemoryCopiesOfCompressedMeshesCarryRawFields)
{
    Mesh& mesh = FilledMesh();
    mesh.SetMeshCompression(3);
    // The flag makes the writer fill the raw fields although the compression level is 3. It is
    // passed again when reading, because the level alone would send the reader to the compressed
    // record.
    const std::vector<std::uint8_t> copy = WrittenWith(mesh, kTransferCopySerialized);
    Mesh& read = NewMesh();
    ReadWith(read, copy, kTransferCopySerialized);
    EXPECT_EQ(read.GetMeshCompression(), 3);
    EXPECT_EQ(Indices(read), Indices(mesh));
    // Exact equality is possible only because no quantisation took place; a compressed round trip
    // needs a tolerance.
    EXPECT_EQ(Position(read, 3), Position(mesh, 3)) << "raw, not quantised";

    // The same bytes read as file data take the (empty) compressed record.
    Mesh& asFile = NewMesh();
    ReadWith(asFile, copy, kTransferNoFlags);
    EXPECT_EQ(asFile.GetVertexCount(), 0u);
    EXPECT_TRUE(Indices(asFile).empty());
}

TEST_F(MeshTransferTest, BakedCollisionBytesGoToThePhysicsModule)
{
    // What a build stores: the physics module's cooked bytes of a tetrahedron.
    Mesh& source = Tetrahedron();
    dynamic_array<std::uint8_t> convex;
    dynamic_array<std::uint8_t> triangles;
    GetIPhysics()->CookMeshToBytes(source, IPhysics::kConvexCollisionMesh, physx::PxPlatform::eARM,
                                   convex);
    GetIPhysics()->CookMeshToBytes(source, IPhysics::kTriangleCollisionMesh,
                                   physx::PxPlatform::eARM, triangles);
    ASSERT_FALSE(convex.empty());
    ASSERT_FALSE(triangles.empty());
    // Each field: its byte count, the bytes, padding to four.
    std::vector<std::uint8_t> bytes = ReadHexFixture("Fixtures/MeshRaw8.hex");
    // The fixture ends with two empty baked fields, each just a four-byte count of zero. Cutting
    // off those 8 bytes lets the loop append filled fields in their place, convex first and
    // triangles second.
    bytes.resize(bytes.size() - 8);
    for (const dynamic_array<std::uint8_t>* baked : {&convex, &triangles})
    {
        const auto size = static_cast<std::uint32_t>(baked->size());
        // Writes the count low byte first, as the plain record stores it: a size of 300 (0x12C)
        // becomes 2C 01 00 00.
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<std::uint8_t>(size >> shift));
        bytes.insert(bytes.end(), baked->begin(), baked->end());
        // Rounds the length of the whole record up to a multiple of four, so 13 becomes 16 and 16
        // stays. Without the padding the count of the next field would be read from the wrong
        // offset.
        bytes.resize((bytes.size() + 3) & ~std::size_t(3), 0);
    }
    Mesh& mesh = NewMesh();
    ASSERT_TRUE(ReadPlain(mesh, bytes));
    const auto* hull = static_cast<physx::PxConvexMesh*>(mesh.GetCollisionData().convexMesh);
    const auto* loaded = static_cast<physx::PxTriangleMesh*>(mesh.GetCollisionData().triangleMesh);
    ASSERT_NE(hull, nullptr);
    ASSERT_NE(loaded, nullptr);
    // The counts tie the loaded objects to the cooked source: a tetrahedron has four corners and
    // four faces.
    EXPECT_EQ(hull->getNbVertices(), 4u);
    EXPECT_EQ(loaded->getNbTriangles(), 4u);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(Written(mesh), ReadHexFixture("Fixtures/MeshRaw8.hex")) << "baked bytes are never written";
}

TEST_F(MeshTransferTest, VersionFiveSeparateArraysFillTheirChannels)
{
    TypeTree stored;
    {
        // The generator lives only in this block, so it is gone before the finished tree is used
        // for reading. The calls follow the order of the fields in the stored record.
        TypeTreeGenerator generator(stored, kTransferNoFlags);
        StoredMeshV5 layout;
        generator.TypeTreeAddNode("Base", "Mesh", nullptr, kMetaFlagNone);
        generator.SetVersion(5);
        generator.Transfer(layout.m_Name, "m_Name");
        generator.Transfer(layout.compression, "m_MeshCompression");
        // The compression level is a single byte, so the stream is aligned before the index array.
        // Left out, the tree would describe every later field at the wrong offset.
        generator.Align();
        generator.Transfer(layout.indices, "m_IndexBuffer");
        generator.Transfer(layout.skin, "m_Skin");
        generator.Transfer(layout.vertices, "m_Vertices");
        generator.Transfer(layout.uv, "m_UV");
        generator.Transfer(layout.uv1, "m_UV1");
        generator.Transfer(layout.tangents, "m_Tangents");
        generator.Transfer(layout.normals, "m_Normals");
        generator.Transfer(layout.colors, "m_Colors");
        generator.TypeTreeEndNode();
    }
    Mesh& mesh = NewMesh();
    ReadConverting(mesh, stored, ReadHexFixture("Fixtures/MeshV5.hex"));
    EXPECT_EQ(mesh.GetVertexCount(), 10u);
    // Skin, second UVs, tangents, normals and colours are in the type tree too, but only positions
    // and first UVs turn into channels here.
    EXPECT_EQ(mesh.GetAvailableChannels(), kVertex | kUV0);
    EXPECT_EQ(Position(mesh, 9), (std::vector<float>{9, 0, 0}));
    const VertexChannelPointer uv = mesh.GetChannelPointer(kShaderChannelTexCoord0, kVertexFormatFloat, 2);
    const float* uv7 = reinterpret_cast<const float*>(static_cast<const std::uint8_t*>(uv.pointer) + 7 * uv.stride);
    const float* uv8 = reinterpret_cast<const float*>(static_cast<const std::uint8_t*>(uv.pointer) + 8 * uv.stride);
    EXPECT_EQ(uv7[0], 7.0f);
    EXPECT_EQ(uv7[1], 0.5f);
    // Ten vertices but eight stored UVs: index 7 is the last one with data and index 8 the first
    // without.
    EXPECT_EQ(uv8[0], 0.0f) << "vertices past the stored UVs keep the re-layout's zeros";
    EXPECT_TRUE(Errors().empty());
}

TEST_F(MeshTransferTest, TruncatedRecordsReadWithoutRunningPastTheirBytes)
{
    // Every prefix of a raw and of a compressed record: the reader must stay
    // inside the bytes (run under AddressSanitizer) and leave a usable mesh.
    Mesh& compressed = FilledMesh();
    compressed.SetMeshCompression(1);
    // Both records are built before any truncated mesh exists, so the mesh behind the compressed
    // one stays below the entries that the loop adds and removes. A length step of 3 moves the cut
    // through all four positions within a four-byte field.
    for (const std::vector<std::uint8_t>& whole : {ReadHexFixture("Fixtures/MeshRaw8.hex"), Written(compressed)})
        for (std::size_t length = 0; length < whole.size(); length += 3)
        {
            Mesh& mesh = NewMesh();
            // The result is ignored on purpose, since a cut record may fail to read. What counts
            // is the state of the mesh afterwards.
            ReadPlain(mesh, std::vector<std::uint8_t>(whole.begin(), whole.begin() + length));
            mesh.ValidateLoadedData();
            // Six is the larger of the two full index counts, 3 in the raw fixture and 6 in the
            // filled mesh, so a shortened record can't yield more.
            EXPECT_LE(mesh.GetMeshData().GetIndexCount(), 6u) << length;
            DestroyObjectNow(&mesh);
            // NewMesh put this mesh last in the list. Its entry has to go along with it, or the
            // list would keep a pointer to a destroyed mesh.
            m_Meshes.pop_back();
        }
}
