/*
 * Exercises script-style access to a mesh: setting and reading vertices, attributes, colours,
 * indices and sub-meshes, then clearing, transforming and byte-swapping. Tests build a mesh
 * through the fixture or MeshWithSubMeshes, make one edit, and compare the stored data, the logged
 * errors, the dirty flags and the events sent to an attached user. Several tests also hold a
 * reference to the mesh's shared record during the edit, because an edit must then go to a private
 * copy and leave the held record alone. Errors collect in one shared list, so tests clear it
 * before the step they check.
 */
#include "Runtime/Meshes/Mesh/Mesh.h"

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "tests/Runtime/Meshes/Mesh/MeshChannelMasks.h"
#include "tests/Runtime/Meshes/Mesh/MeshTestFixture.h"

#include <cmath>

namespace
{
const char* const kTooLarge = "Mesh.vertices is too large. A mesh may not have more than 65000 vertices.";
const char* const kTooSmall = "Mesh.vertices is too small. The supplied vertex array has less vertices than are "
                              "referenced by the triangles array.";

// The name is the one shown to scripts, which does not always match the channel: set 1 is reported
// as "uv2", while set 2 is reported as "uv".
std::string OutOfBounds(const char* name)
{
    return std::string("Mesh.") + name +
           " is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.";
}

// Vertex v lies at (scale * v, -scale * v, 1). The bounds are therefore easy to work out by hand,
// and the z extent is always 0.
std::vector<Vector3f> Positions(std::uint32_t count, float scale)
{
    std::vector<Vector3f> positions(count);
    for (std::uint32_t v = 0; v < count; ++v)
        positions[v] = Vector3f(scale * float(v), -scale * float(v), 1.0f);
    return positions;
}

std::vector<std::int32_t> ToVector(const dynamic_array<std::int32_t>& list)
{
    return std::vector<std::int32_t>(list.begin(), list.end());
}

// Copies the whole index buffer across all sub-meshes, so a gap or leftover between two sub-meshes
// shows up as extra values.
std::vector<std::uint16_t> IndexBytesAsIndices(const Mesh& mesh)
{
    const SharedMeshData& data = mesh.GetMeshData();
    return std::vector<std::uint16_t>(data.GetIndices(), data.GetIndices() + data.GetIndexCount());
}

class MeshAccessTest : public MeshTest
{
protected:
    // Sub-meshes of the given topologies and indices over count vertices.
    Mesh& MeshWithSubMeshes(std::uint32_t count, const std::vector<std::pair<int, std::vector<std::int32_t>>>& parts)
    {
        Mesh& mesh = NewMesh();
        const std::vector<Vector3f> positions = Positions(count, 1.0f);
        // The order is fixed: SetIndices refuses indices that reach past the vertex count and
        // sub-meshes that do not exist, so vertices come first, then the sub-mesh count, then the
        // indices.
        mesh.SetVertices(positions.data(), count);
        mesh.SetSubMeshCount(static_cast<std::uint32_t>(parts.size()), false);
        for (std::uint32_t i = 0; i < parts.size(); ++i)
            EXPECT_TRUE(mesh.SetIndices(parts[i].second.data(), static_cast<std::uint32_t>(parts[i].second.size()),
                                        i, parts[i].first, 0));
        s_Errors.clear();
        return mesh;
    }
};
} // namespace

TEST_F(MeshAccessTest, SetVerticesChecksTheLimitAndTheIndicesBeforeChangingAnything)
{
    struct Case
    {
        const char* name;
        std::uint32_t oldCount;
        std::vector<std::uint16_t> indices;
        std::uint32_t newCount;
        const char* error;
    };
    // Shrinking is judged by the indices in use, not by the old count. Going from 4 vertices to 3
    // fails when index 3 is used and succeeds when the highest index is 2.
    const Case cases[] = {
        {"the limit is 65535", 3, {0, 1, 2}, 65535, nullptr},
        {"65536 is refused", 3, {0, 1, 2}, 65536, kTooLarge},
        {"shrinking below a used index", 4, {0, 1, 3}, 3, kTooSmall},
        {"shrinking below unused vertices", 4, {0, 1, 2}, 3, nullptr},
    };
    for (const Case& c : cases)
    {
        s_Errors.clear();
        Mesh& mesh = MeshWith(c.oldCount, c.indices, kPrimitiveTriangles);
        // A second reference makes the record shared. A successful SetVertices must then write to
        // a new record, and the held one must keep the old vertex count.
        SharedMeshData* held = mesh.AcquireSharedMeshData();
        const std::vector<Vector3f> positions = Positions(c.newCount, 0.5f);
        mesh.SetVertices(positions.data(), c.newCount);
        const std::uint32_t expectedCount = c.error != nullptr ? c.oldCount : c.newCount;
        ASSERT_EQ(mesh.GetVertexCount(), expectedCount) << c.name;
        std::vector<Vector3f> read(expectedCount);
        mesh.GetVertices(read.data());
        if (c.error != nullptr)
        {
            EXPECT_EQ(s_Errors, std::vector<std::string>{c.error}) << c.name;
            // The value (1, 2, 3) comes from the fixture's mesh. The new positions would give
            // (0.5, -0.5, 1) here, so a partly applied refusal would be noticed.
            EXPECT_EQ(read[1], Vector3f(1.0f, 2.0f, 3.0f)) << c.name << ": old vertices kept";
        }
        else
        {
            EXPECT_TRUE(s_Errors.empty()) << c.name;
            EXPECT_EQ(read[expectedCount - 1], positions[expectedCount - 1]) << c.name;
            EXPECT_NE(&mesh.GetMeshData(), held) << c.name << ": edits go to a private copy";
            EXPECT_EQ(held->vertexData.GetVertexCount(), c.oldCount) << c.name;
        }
        held->Release(kMemVertexData);
    }
}

TEST_F(MeshAccessTest, GrowingFillsNewVerticesOfOtherChannelsWithDefaults)
{
    Mesh& mesh = MeshWith(3, {0, 1, 2}, kPrimitiveTriangles);
    const std::vector<Vector3f> normals(3, Vector3f(0.0f, 1.0f, 0.0f));
    const std::vector<ColorRGBA32> colors(3, ColorRGBA32{10, 20, 30, 40});
    const std::vector<float> uvs(6, 0.25f);
    mesh.SetNormals(normals.data(), 3);
    mesh.SetColors32(colors.data(), 3);
    mesh.SetUV(0, uvs.data(), 2, 3);

    const std::vector<Vector3f> positions = Positions(5, 1.0f);
    mesh.SetVertices(positions.data(), 5);
    ASSERT_EQ(mesh.GetVertexCount(), 5u);

    std::vector<ColorRGBA32> readColors(5);
    // The buffer starts at -1 so that the default 0 of an added vertex can be told from a value
    // that was never written.
    std::vector<float> readUVs(10, -1.0f);
    mesh.GetColors32(readColors.data());
    mesh.GetUV(0, readUVs.data(), 2);
    const auto* readNormals =
        static_cast<const Vector3f*>(mesh.GetChannelPointer(kShaderChannelNormal, kVertexFormatFloat, 3).pointer);
    const std::uint32_t stride = mesh.GetChannelPointer(kShaderChannelNormal, kVertexFormatFloat, 3).stride;
    for (std::uint32_t v = 0; v < 5; ++v)
    {
        const bool added = v >= 3;
        const ColorRGBA32 color = readColors[v];
        // Added vertices get white, opaque colours but zero texture coordinates and zero normals;
        // the first three keep what was set before.
        EXPECT_EQ(color.r, added ? 0xFF : 10) << v;
        EXPECT_EQ(color.a, added ? 0xFF : 40) << v;
        EXPECT_EQ(readUVs[2 * v], added ? 0.0f : 0.25f) << v;
        Vector3f normal;
        // Channels are interleaved, so the next normal lies one stride further on, not one
        // Vector3f further.
        std::memcpy(&normal, reinterpret_cast<const std::uint8_t*>(readNormals) + v * stride, sizeof(normal));
        EXPECT_EQ(normal, added ? Vector3f(0.0f, 0.0f, 0.0f) : normals[0]) << v;
    }
}

TEST_F(MeshAccessTest, BoundsAreRecomputedOnlyWhenTheVertexCountChanges)
{
    Mesh& mesh = MeshWith(3, {0, 1, 2}, kPrimitiveTriangles);
    // This box matches no set of positions used here, so finding it again later proves that the
    // bounds were not recomputed.
    const AABB marker(Vector3f(7.0f, 7.0f, 7.0f), Vector3f(1.0f, 1.0f, 1.0f));
    mesh.SetLocalAABB(marker);
    MeshUser user;
    user.node.Attach(mesh.GetUsers());

    const std::vector<Vector3f> three = Positions(3, 4.0f);
    mesh.SetVertices(three.data(), 3);
    // The positions did change, but the count stayed at 3, so the caller's bounds are kept and
    // users hear only of the mesh change. Code that moves vertices must update the bounds itself.
    EXPECT_EQ(mesh.GetLocalAABB(), marker);
    EXPECT_EQ(user.events, std::vector<std::string>{"OnDidModifyMesh linked from 43"});

    user.events.clear();
    const std::vector<Vector3f> four = Positions(4, 2.0f);
    mesh.SetVertices(four.data(), 4);
    // Four vertices at scale 2 run from 0 to 6 in x and from 0 to -6 in y, which gives the centre
    // (3, -3, 1) and the extent (3, 3, 0).
    EXPECT_EQ(mesh.GetLocalAABB().m_Center, Vector3f(3.0f, -3.0f, 1.0f));
    EXPECT_EQ(mesh.GetLocalAABB().m_Extent, Vector3f(3.0f, 3.0f, 0.0f));
    EXPECT_EQ(user.events, (std::vector<std::string>{"OnDidModifyMesh linked from 43",
                                                     "OnDidModifyMeshBounds linked from 43"}));
    EXPECT_NE(mesh.GetStateFlags() & Mesh::kVertexDataDirty, 0);
}

TEST_F(MeshAccessTest, AttributeSettersRefuseWrongLengthsAndRemoveOnNull)
{
    // Sixteen floats are enough for the largest read, four vertices of four components, so each
    // setter can use the same array.
    const std::vector<float> values(4 * 4, 0.5f);
    struct Case
    {
        const char* name;
        void (*set)(Mesh&, const float*, std::uint32_t);
        std::uint32_t channels;
        const char* messageName;
    };
    const Case cases[] = {
        {"normals", [](Mesh& m, const float* v, std::uint32_t n) { m.SetNormals(reinterpret_cast<const Vector3f*>(v), n); },
         kNormal, "normals"},
        {"tangents", [](Mesh& m, const float* v, std::uint32_t n) { m.SetTangents(reinterpret_cast<const Vector4f*>(v), n); },
         kTangent, "tangents"},
        {"float colours", [](Mesh& m, const float* v, std::uint32_t n) { m.SetColors(reinterpret_cast<const ColorRGBAf*>(v), n); },
         kColor, "colors"},
        {"byte colours", [](Mesh& m, const float* v, std::uint32_t n) { m.SetColors32(reinterpret_cast<const ColorRGBA32*>(v), n); },
         kColor, "colors"},
        {"uv set 0", [](Mesh& m, const float* v, std::uint32_t n) { m.SetUV(0, v, 2, n); }, kUV0, "uv"},
        {"uv set 1", [](Mesh& m, const float* v, std::uint32_t n) { m.SetUV(1, v, 2, n); }, kUV1, "uv2"},
        {"uv set 2", [](Mesh& m, const float* v, std::uint32_t n) { m.SetUV(2, v, 2, n); },
         1u << kShaderChannelTexCoord2, "uv"},
    };
    for (const Case& c : cases)
    {
        s_Errors.clear();
        Mesh& mesh = MeshWith(3, {0, 1, 2}, kPrimitiveTriangles);
        c.set(mesh, values.data(), 3);
        ASSERT_EQ(mesh.GetAvailableChannels(), kVertex | c.channels) << c.name;
        const std::uint32_t sizeBefore = mesh.GetVertexData().GetDataSize();
        // The mesh has 3 vertices, so a length of 4 is refused. The unchanged data size shows that
        // the refusal came before the vertex data was laid out again.
        c.set(mesh, values.data(), 4);
        EXPECT_EQ(s_Errors, std::vector<std::string>{OutOfBounds(c.messageName)}) << c.name;
        EXPECT_EQ(mesh.GetVertexData().GetDataSize(), sizeBefore) << c.name;

        MeshUser user;
        user.node.Attach(mesh.GetUsers());
        // Null removes the channel even though the count given is valid, and users are still told,
        // because the vertex layout has changed.
        c.set(mesh, nullptr, 3);
        EXPECT_EQ(mesh.GetAvailableChannels(), kVertex) << c.name;
        EXPECT_EQ(user.events, std::vector<std::string>{"OnDidModifyMesh linked from 43"}) << c.name;
    }
}

TEST_F(MeshAccessTest, RemovedNormalsAreNoLongerInTheDrawLayout)
{
    Mesh& mesh = MeshWith(3, {0, 1, 2}, kPrimitiveTriangles);
    const std::vector<Vector3f> normals(3, Vector3f(1.0f, 0.0f, 0.0f));
    mesh.SetNormals(normals.data(), 3);
    MeshBuffers buffers;
    ASSERT_TRUE(mesh.GetMeshBuffers(buffers, kVertex | kNormal, nullptr, false));
    EXPECT_TRUE(buffers.vertexDecl->GetLayout().channels[kShaderChannelNormal].IsValid());
    // Both requests ask for the same channels, so a vertex declaration kept from the first request
    // would still list the normals. Removing the channel must lead to a new one.
    mesh.SetNormals(nullptr, 0);
    ASSERT_TRUE(mesh.GetMeshBuffers(buffers, kVertex | kNormal, nullptr, false));
    EXPECT_FALSE(buffers.vertexDecl->GetLayout().channels[kShaderChannelNormal].IsValid());
}

TEST_F(MeshAccessTest, TextureCoordinatesTakeTheGivenComponentCount)
{
    Mesh& mesh = MeshWith(2, {}, kPrimitiveTriangles);
    const float uvw[] = {1, 2, 3, 4, 5, 6};
    mesh.SetUV(0, uvw, 3, 2);
    const ChannelInfo& channel = mesh.GetVertexData().GetChannel(kShaderChannelTexCoord0);
    EXPECT_EQ(channel.format, kVertexFormatFloat);
    EXPECT_EQ(channel.dimension, 3);
    float asTwo[4] = {};
    // Reading fewer components than are stored drops the rest of each vertex: (1, 2, 3) and (4, 5,
    // 6) come back as 1, 2 and 4, 5.
    mesh.GetUV(0, asTwo, 2);
    EXPECT_EQ(std::vector<float>(asTwo, asTwo + 4), (std::vector<float>{1, 2, 4, 5}));

    // Outside sets 0 to 3 and components 1 to 4 nothing happens, silently.
    mesh.SetUV(4, uvw, 2, 2);
    mesh.SetUV(1, uvw, 5, 2);
    mesh.SetUV(1, uvw, 0, 2);
    // Only set 0 was added by the valid call. Set 1 must not appear as an empty channel after the
    // refused component counts 5 and 0.
    EXPECT_EQ(mesh.GetAvailableChannels(), kVertex | kUV0);
    EXPECT_TRUE(s_Errors.empty());
}

TEST_F(MeshAccessTest, ColoursConvertBetweenFloatAndByteStorage)
{
    Mesh& mesh = MeshWith(2, {}, kPrimitiveTriangles);
    const ColorRGBA32 bytes[] = {{255, 0, 51, 255}, {0, 102, 0, 0}};
    mesh.SetColors32(bytes, 2);
    ColorRGBAf asFloat[2];
    mesh.GetColors(asFloat);
    EXPECT_EQ(asFloat[0], ColorRGBAf(1.0f, 0.0f, 51 / 255.0f, 1.0f));
    EXPECT_EQ(asFloat[1], ColorRGBAf(0.0f, 102 / 255.0f, 0.0f, 0.0f));

    const ColorRGBAf floats[] = {{1.0f, 0.2f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.4f}};
    // Setting float colours replaces the byte storage instead of converting into it: the channel
    // becomes four floats, and the flag for device byte order must not remain set.
    mesh.SetColors(floats, 2);
    const ChannelInfo& channel = mesh.GetVertexData().GetChannel(kShaderChannelColor);
    EXPECT_EQ(channel.format, kVertexFormatFloat);
    EXPECT_EQ(channel.dimension, 4);
    EXPECT_EQ(mesh.GetStateFlags() & Mesh::kColorsInDeviceOrder, 0);
    ColorRGBA32 asBytes[2];
    mesh.GetColors32(asBytes);
    // 0.2 * 255 is 51 and 0.4 * 255 is 102, so these values survive the conversion exactly.
    EXPECT_EQ(asBytes[0].g, 51);
    EXPECT_EQ(asBytes[1].a, 102);
}

TEST_F(MeshAccessTest, SetIndicesRefusesBadInputAndChangesNothing)
{
    const std::int32_t valid[] = {0, 1, 2};
    // With three vertices the highest valid index is 2, so an index equal to the count is the
    // first one to be refused.
    const std::int32_t equalToCount[] = {0, 1, 3};
    const std::int32_t negative[] = {0, -1, 2};
    struct Case
    {
        const char* name;
        const std::int32_t* indices;
        std::uint32_t count;
        std::uint32_t subMesh;
        int topology;
        std::string error;
    };
    // The negative index is tried with lines on purpose: the multiple-of-3 rule belongs to
    // triangles, while the range check applies to this topology as well.
    const Case cases[] = {
        {"null with a count", nullptr, 3, 0, kPrimitiveTriangles, "failed setting triangles. triangles is NULL"},
        {"sub-mesh out of range", valid, 3, 1, kPrimitiveTriangles,
         "Failed setting triangles. Submesh index is out of bounds."},
        {"not whole triangles", valid, 2, 0, kPrimitiveTriangles,
         "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3."},
        {"index equal to the vertex count", equalToCount, 3, 0, kPrimitiveTriangles,
         "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, "
         "VertexCount: 3"},
        {"negative index", negative, 3, 0, kPrimitiveLines,
         "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, "
         "VertexCount: 3"},
    };
    for (const Case& c : cases)
    {
        s_Errors.clear();
        // The starting indices 2, 1, 0 differ from all the arrays passed in, so even a partial
        // write would be visible.
        Mesh& mesh = MeshWith(3, {2, 1, 0}, kPrimitiveTriangles);
        EXPECT_FALSE(mesh.SetTriangles(c.indices, c.count, c.subMesh, c.topology)) << c.name;
        EXPECT_EQ(s_Errors, std::vector<std::string>{c.error}) << c.name;
        EXPECT_EQ(IndexBytesAsIndices(mesh), (std::vector<std::uint16_t>{2, 1, 0})) << c.name;
        EXPECT_EQ(mesh.GetSubMesh(0).topology, kPrimitiveTriangles) << c.name;
    }
}

TEST_F(MeshAccessTest, SetIndicesKeepsTheSubMeshesPacked)
{
    Mesh& mesh = MeshWithSubMeshes(8, {{kPrimitiveTriangles, {0, 1, 2}}, {kPrimitiveTriangles, {5, 6, 7}}});
    // Indices take two bytes each, so the second sub-mesh starts at byte 3 * 2 = 6. Once the first
    // one has six indices, it must start at byte 12.
    ASSERT_EQ(mesh.GetSubMesh(1).firstByte, 6u);
    const std::uint16_t six[] = {3, 4, 5, 2, 3, 4};
    MeshUser user;
    user.node.Attach(mesh.GetUsers());
    EXPECT_TRUE(mesh.SetIndices(six, 6, 0, kPrimitiveTriangles, Mesh::kIndicesUInt16));
    EXPECT_EQ(mesh.GetSubMesh(1).firstByte, 12u);
    EXPECT_EQ(IndexBytesAsIndices(mesh), (std::vector<std::uint16_t>{3, 4, 5, 2, 3, 4, 5, 6, 7}));
    // The new indices use vertices 2 to 5, so the range starts at 2 and holds 4 vertices. Their x
    // values run from 2 to 5, which puts the centre at 3.5.
    EXPECT_EQ(mesh.GetSubMesh(0).firstVertex, 2u);
    EXPECT_EQ(mesh.GetSubMesh(0).vertexCount, 4u);
    EXPECT_EQ(mesh.GetSubMesh(0).localAABB.m_Center, Vector3f(3.5f, -3.5f, 1.0f));
    // The bounds event comes before the mesh event here, the reverse of what SetVertices sends.
    EXPECT_EQ(user.events, (std::vector<std::string>{"OnDidModifyMeshBounds linked from 43",
                                                     "OnDidModifyMesh linked from 43"}));
    EXPECT_NE(mesh.GetStateFlags() & Mesh::kIndexDataDirty, 0);

    // Count 0 empties the sub-mesh, whatever the array.
    EXPECT_TRUE(mesh.SetIndices(nullptr, 0, 0, kPrimitiveTriangles, 0));
    EXPECT_EQ(mesh.GetSubMesh(0).indexCount, 0u);
    // Emptying the first sub-mesh moves the second back to byte 0, with its own indices 5, 6, 7
    // unchanged.
    EXPECT_EQ(mesh.GetSubMesh(1).firstByte, 0u);
    EXPECT_EQ(IndexBytesAsIndices(mesh), (std::vector<std::uint16_t>{5, 6, 7}));
    EXPECT_TRUE(s_Errors.empty());
}

TEST_F(MeshAccessTest, GetTrianglesConvertsEachSubMeshAndSkipsLinesAndPoints)
{
    Mesh& mesh = MeshWithSubMeshes(8, {{kPrimitiveTriangles, {0, 1, 2}},
                                       {kPrimitiveQuads, {3, 4, 5, 6}},
                                       {kPrimitivePoints, {7}},
                                       {kPrimitiveTriangleStrip, {0, 1, 2, 3}}});
    dynamic_array<std::int32_t> out(kMemTempAlloc);
    // The leftover 99 shows that the output list is replaced, not appended to.
    out.push_back(99);
    mesh.GetTriangles(out);
    // The quad 3, 4, 5, 6 splits into 3, 4, 5 and 3, 5, 6. The strip 0, 1, 2, 3 gives 0, 1, 2 and
    // then 2, 1, 3, with the odd triangle's order flipped to keep its facing. The point adds
    // nothing but one error, and the remaining sub-meshes are still converted.
    EXPECT_EQ(ToVector(out), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 3, 5, 6, 0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(s_Errors, std::vector<std::string>{"Failed getting triangles. Submesh topology is lines or points."});

    mesh.GetTriangles(out, 1);
    EXPECT_EQ(ToVector(out), (std::vector<std::int32_t>{3, 4, 5, 3, 5, 6}));
    // GetIndices returns the quad as it is stored, whereas GetTriangles splits it.
    mesh.GetIndices(out, 1);
    EXPECT_EQ(ToVector(out), (std::vector<std::int32_t>{3, 4, 5, 6}));

    s_Errors.clear();
    // Index 4 equals the sub-mesh count. Both getters empty the list on failure, so a caller never
    // sees results of an earlier call.
    mesh.GetTriangles(out, 4);
    EXPECT_TRUE(out.empty());
    mesh.GetIndices(out, 4);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(s_Errors, (std::vector<std::string>{"Failed getting triangles. Submesh index is out of bounds.",
                                                  "Failed getting indices. Submesh index is out of bounds."}));
}

TEST_F(MeshAccessTest, SetSubMeshCountAppendsAtTheEndAndCutsTheBuffer)
{
    Mesh& mesh = MeshWithSubMeshes(6, {{kPrimitiveTriangles, {0, 1, 2, 3, 4, 5}}});
    mesh.UploadMeshData();
    mesh.SetSubMeshCount(3, false);
    ASSERT_EQ(mesh.GetSubMeshCount(), 3u);
    for (std::uint32_t i = 1; i < 3; ++i)
    {
        // New sub-meshes start where the data ends: six indices of two bytes make 12.
        EXPECT_EQ(mesh.GetSubMesh(i).firstByte, 12u) << i;
        EXPECT_EQ(mesh.GetSubMesh(i).indexCount, 0u) << i;
        EXPECT_EQ(mesh.GetSubMesh(i).topology, kPrimitiveTriangles) << i;
    }
    // The upload above cleared the dirty flags. Adding empty sub-meshes changes no buffer
    // contents, so nothing needs uploading again.
    EXPECT_EQ(mesh.GetStateFlags() & (Mesh::kVertexDataDirty | Mesh::kIndexDataDirty), 0);

    const std::int32_t triangle[] = {3, 4, 5};
    EXPECT_TRUE(mesh.SetTriangles(triangle, 3, 1, kPrimitiveTriangles));
    mesh.SetSubMeshCount(1, false);
    EXPECT_EQ(mesh.GetSubMeshCount(), 1u);
    // The three indices that belonged to sub-mesh 1 are cut from the end of the buffer, and those
    // of sub-mesh 0 stay.
    EXPECT_EQ(IndexBytesAsIndices(mesh), (std::vector<std::uint16_t>{0, 1, 2, 3, 4, 5}));
    mesh.SetSubMeshCount(0, false);
    EXPECT_EQ(mesh.GetSubMeshCount(), 0u);
    EXPECT_EQ(mesh.GetMeshData().GetIndexCount(), 0u);
}

// Also while another holder (a canvas renderer) keeps the mesh's record,
// which then stays as it was.
TEST_F(MeshAccessTest, ClearLeavesOneEmptySubMeshAndNoBlendShapesWithOrWithoutTheLayout)
{
    for (const auto& [keepLayout, shared] : {std::pair{true, false}, std::pair{false, false},
                                             std::pair{true, true}, std::pair{false, true}})
    {
        Mesh& mesh = MeshWithSubMeshes(3, {{kPrimitiveTriangles, {0, 1, 2}}, {kPrimitiveTriangles, {2, 1, 0}}});
        const ColorRGBA32 colors[3] = {};
        mesh.SetColors32(colors, 3);
        BlendShapeData& shapes = mesh.GetWritableBlendShapeData();
        shapes.vertices.resize(2);
        shapes.shapes.resize(1);
        shapes.channels.resize(1);
        shapes.fullWeights.resize(1, 100.0f);
        const AABB bounds = mesh.GetLocalAABB();
        // Uploading clears the dirty flags, so finding them set later proves that Clear set them.
        mesh.UploadMeshData();
        SharedMeshData* held = shared ? mesh.AcquireSharedMeshData() : nullptr;
        mesh.Clear(keepLayout);
        if (held != nullptr)
        {
            // Clear must detach from a shared record rather than empty it in place, or the other
            // holder would lose its geometry.
            EXPECT_EQ(held->vertexData.GetVertexCount(), 3u) << "a held record is not touched";
            EXPECT_EQ(held->GetIndexCount(), 6u);
            EXPECT_EQ(held->subMeshes.size(), 2u);
            held->Release(kMemVertexData);
        }
        EXPECT_TRUE(mesh.GetBlendShapeData().vertices.empty() && mesh.GetBlendShapeData().shapes.empty() &&
                    mesh.GetBlendShapeData().channels.empty() && mesh.GetBlendShapeData().fullWeights.empty())
            << keepLayout;
        EXPECT_EQ(mesh.GetVertexCount(), 0u) << keepLayout;
        // Keeping the layout means the channels stay declared with no vertices in them, and the
        // colour channel keeps its byte format.
        EXPECT_EQ(mesh.GetAvailableChannels(), keepLayout ? kVertex | kColor : 0u) << keepLayout;
        if (keepLayout)
        {
            EXPECT_EQ(mesh.GetVertexData().GetChannel(kShaderChannelColor).format, kVertexFormatColor);
        }
        ASSERT_EQ(mesh.GetSubMeshCount(), 1u) << keepLayout;
        EXPECT_EQ(mesh.GetSubMesh(0).indexCount + mesh.GetSubMesh(0).firstByte, 0u) << keepLayout;
        EXPECT_EQ(mesh.GetMeshData().GetIndexCount(), 0u) << keepLayout;
        EXPECT_EQ(mesh.GetStateFlags() & Mesh::kColorsInDeviceOrder, 0) << keepLayout;
        EXPECT_EQ(mesh.GetStateFlags() & (Mesh::kVertexDataDirty | Mesh::kIndexDataDirty),
                  Mesh::kVertexDataDirty | Mesh::kIndexDataDirty)
            << keepLayout;
        // Clear leaves the bounds alone even though no vertices remain; a caller that needs new
        // ones has to set them.
        EXPECT_EQ(mesh.GetLocalAABB(), bounds) << keepLayout;
        // In the shared case the test has already released its reference, so a count above 1 would
        // mean that Clear kept one too many.
        EXPECT_EQ(mesh.GetMeshData().GetRefCount(), 1) << "the mesh's own record";
    }
}

TEST_F(MeshAccessTest, CopyTransformedKeepsNormalsAndTangentsOfUnitLength)
{
    Mesh& source = MeshWithSubMeshes(3, {{kPrimitiveTriangles, {0, 1, 2}}});
    // The length is 1, as 0.36 + 0.64 = 1. The matrix scales by 2, so a normal that is not scaled
    // back would come out as (1.2, 1.6, 0).
    const std::vector<Vector3f> normals(3, Vector3f(0.6f, 0.8f, 0.0f));
    const std::vector<Vector4f> tangents(3, Vector4f(0.0f, 0.0f, 1.0f, -1.0f));
    const ColorRGBA32 colors[3] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    source.SetNormals(normals.data(), 3);
    source.SetTangents(tangents.data(), 3);
    source.SetColors32(colors, 3);
    Mesh& destination = NewMesh();
    const float uv[] = {0, 0, 0, 0};
    destination.SetVertices(Positions(2, 1.0f).data(), 2);
    // The destination begins with a different vertex count and a channel the source lacks. Both
    // must vanish, since the copy takes over the source's layout instead of merging the two.
    destination.SetUV(1, uv, 2, 2);

    Matrix4x4f matrix;
    matrix.SetScale(Vector3f(2.0f, 2.0f, 2.0f));
    matrix.Get(0, 3) = 10.0f;
    Mesh::CopyTransformed(destination, source, matrix);

    ASSERT_EQ(destination.GetVertexCount(), 3u);
    EXPECT_EQ(destination.GetAvailableChannels(), kVertex | kNormal | kColor | kTangent);
    std::vector<Vector3f> positions(3);
    destination.GetVertices(positions.data());
    // Source vertex 2 is (2, -2, 1). Doubled it is (4, -4, 2), and the translation adds 10 to x.
    EXPECT_EQ(positions[2], Vector3f(14.0f, -4.0f, 2.0f));
    const VertexChannelPointer normal = destination.GetChannelPointer(kShaderChannelNormal, kVertexFormatFloat, 3);
    const VertexChannelPointer tangent = destination.GetChannelPointer(kShaderChannelTangent, kVertexFormatFloat, 4);
    for (std::uint32_t v = 0; v < 3; ++v)
    {
        Vector3f n;
        Vector4f t;
        std::memcpy(&n, static_cast<std::uint8_t*>(normal.pointer) + v * normal.stride, sizeof(n));
        std::memcpy(&t, static_cast<std::uint8_t*>(tangent.pointer) + v * tangent.stride, sizeof(t));
        EXPECT_NEAR(n.x, 0.6f, 1e-6f) << v;
        EXPECT_NEAR(n.y, 0.8f, 1e-6f) << v;
        EXPECT_EQ(t.z, 1.0f) << v;
        // The tangent's w holds the handedness sign and not a direction, so the matrix must not
        // change it.
        EXPECT_EQ(t.w, -1.0f) << v;
    }
    ColorRGBA32 copied[3];
    destination.GetColors32(copied);
    EXPECT_EQ(copied[2].b, 11);
    EXPECT_EQ(IndexBytesAsIndices(destination), (std::vector<std::uint16_t>{0, 1, 2}));
    EXPECT_EQ(destination.GetLocalAABB(), source.GetLocalAABB()) << "the caller transforms the bounds";
    EXPECT_EQ(IndexBytesAsIndices(source), (std::vector<std::uint16_t>{0, 1, 2}));

    // Onto itself: the old values are read while the new ones are written.
    Mesh::CopyTransformed(destination, destination, matrix);
    destination.GetVertices(positions.data());
    // The second pass starts from (14, -4, 2): doubled it is (28, -8, 4), and adding 10 to x gives
    // 38.
    EXPECT_EQ(positions[2], Vector3f(38.0f, -8.0f, 4.0f));
    EXPECT_EQ(IndexBytesAsIndices(destination), (std::vector<std::uint16_t>{0, 1, 2}));
}

TEST_F(MeshAccessTest, SwapIndexBytesExchangesTheBytesOfEachIndex)
{
    // The two bytes of each value differ, so a swap is always visible. The values serve as byte
    // patterns only and do not refer to the three vertices.
    Mesh& mesh = MeshWith(3, {0x0102, 0x0300}, kPrimitiveLines);
    SharedMeshData* held = mesh.AcquireSharedMeshData();
    mesh.SwapIndexBytes();
    EXPECT_EQ(IndexBytesAsIndices(mesh), (std::vector<std::uint16_t>{0x0201, 0x0003}));
    EXPECT_EQ(held->GetIndices()[0], 0x0102) << "a held record is not touched";
    held->Release(kMemVertexData);
}
