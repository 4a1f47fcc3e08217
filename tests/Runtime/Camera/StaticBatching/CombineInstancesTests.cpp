// Static batching's mesh combination over small meshes built by hand.
#include "Runtime/Camera/StaticBatching/CombineInstances.h"

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Camera/StaticBatching/StaticBatchingUtility.h"
#include "tests/Runtime/Meshes/Mesh/MeshTestFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Runs small hand-made triangles through the vertex and index steps of mesh combination, then
// reads the combined mesh back to compare its channels, indices and skinning data. Free helpers
// build transforms and instance records and copy results out of a mesh, while the fixture supplies
// the source meshes. Where indices are checked, the vertex step runs first, because the index step
// works on the mesh which that step filled. The two steps are tied together by vertexOffset: it
// has to equal the number of vertices placed before the instance, so a second triangle uses 3.
const Vector3f kTrianglePositions[3] = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f),
                                        Vector3f(0.0f, 1.0f, 0.0f)};

// Get takes the row first, so the offsets go into the fourth column, where they move points
// treated as column vectors.
Matrix4x4f TranslationMatrix(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 3) = x;
    m.Get(1, 3) = y;
    m.Get(2, 3) = z;
    return m;
}

// An odd number of negative factors gives a negative determinant: the mesh is mirrored and its
// winding turns round. The tests use (-1, 1, 1) and (1, 1, -1) to reach that case.
Matrix4x4f ScaleMatrix(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 0) = x;
    m.Get(1, 1) = y;
    m.Get(2, 2) = z;
    return m;
}

// The default offset of 0 is enough for tests that look at vertices alone. Once indices are
// combined with the given offsets, a later instance needs the real count of vertices before it.
CombineInstance Instance(Mesh* mesh, const Matrix4x4f& transform, std::int32_t vertexOffset = 0)
{
    CombineInstance instance;
    instance.mesh = mesh;
    instance.transform = transform;
    instance.vertexOffset = vertexOffset;
    return instance;
}

// GetVertices fills a buffer owned by the caller, so the vector has its full size before the call.
std::vector<Vector3f> Positions(const Mesh& mesh)
{
    std::vector<Vector3f> out(mesh.GetVertexCount());
    mesh.GetVertices(out.data());
    return out;
}

// Asks for the channel as exactly N floats per vertex. If it is not there in that form the test
// fails, but the caller still gets one zero-filled entry per vertex, so indexing the result stays
// within bounds.
template <int N> std::vector<std::array<float, N>> Floats(const Mesh& mesh, int channel)
{
    std::vector<std::array<float, N>> out(mesh.GetVertexCount());
    const VertexChannelPointer in = mesh.GetChannelPointer(channel, kVertexFormatFloat, N);
    EXPECT_NE(nullptr, in.pointer) << "channel " << channel;
    if (in.pointer == nullptr)
        return out;
    // The stride is in bytes and can exceed N * 4 when channels are interleaved, so the source
    // address is stepped as bytes and only N floats are copied from each vertex.
    for (std::size_t v = 0; v < out.size(); ++v)
        std::memcpy(out[v].data(), static_cast<const std::uint8_t*>(in.pointer) + v * in.stride, N * 4);
    return out;
}

// A sub-mesh without index data comes back as an empty vector, so no range is built from a null
// pointer.
std::vector<std::uint16_t> SubMeshIndices(const Mesh& mesh, std::uint32_t subMesh)
{
    const std::uint16_t* indices = mesh.GetSubMeshIndexData(subMesh);
    const std::uint32_t count = mesh.GetSubMesh(subMesh).indexCount;
    return indices == nullptr ? std::vector<std::uint16_t>() : std::vector<std::uint16_t>(indices, indices + count);
}

// The tolerance absorbs rounding from square roots, inverse matrices and normalising; what names
// the failing case in the output.
void ExpectVector(const Vector3f& expected, const Vector3f& actual, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-5f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-5f) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-5f) << what;
}

class CombineInstanceTest : public MeshTest
{
protected:
    // One triangle; normals (0, 0, 1) unless told otherwise.
    Mesh& Triangle(bool normals = true)
    {
        Mesh& mesh = NewMesh();
        mesh.SetVertices(kTrianglePositions, 3);
        if (normals)
        {
            const std::vector<Vector3f> n(3, Vector3f(0.0f, 0.0f, 1.0f));
            mesh.SetNormals(n.data(), 3);
        }
        const std::int32_t triangle[3] = {0, 1, 2};
        mesh.SetTriangles(triangle, 3, 0, kPrimitiveTriangles);
        return mesh;
    }
};
} // namespace

// Vertices 0 to 2 are the triangle moved by 10 along x, and 3 to 5 are its mirror image, where (1,
// 0, 0) becomes (-1, 0, 0). Mirroring alone would turn the second triangle's face away, so its
// indices are expected as 5, 4, 3 instead of 3, 4, 5.
TEST_F(CombineInstanceTest, PositionsMoveIntoPlaceAndAMirroredInstancesTrianglesAreReversed)
{
    Mesh& triangle = Triangle();
    const CombineInstance instances[2] = {Instance(&triangle, TranslationMatrix(10.0f, 0.0f, 0.0f), 0),
                                          Instance(&triangle, ScaleMatrix(-1.0f, 1.0f, 1.0f), 3)};
    Mesh& combined = NewMesh();
    CombineInstanceVertices(instances, 2, "Combined", combined, true);
    EXPECT_STREQ("Combined", combined.GetName());
    ASSERT_EQ(6u, combined.GetVertexCount());
    const std::vector<Vector3f> positions = Positions(combined);
    const Vector3f expected[6] = {Vector3f(10, 0, 0), Vector3f(11, 0, 0), Vector3f(10, 1, 0),
                                  Vector3f(0, 0, 0),  Vector3f(-1, 0, 0), Vector3f(0, 1, 0)};
    for (int v = 0; v < 6; ++v)
        ExpectVector(expected[v], positions[std::size_t(v)], "position");

    // The two flags are the last arguments of CombineInstanceIndices: single puts both triangles
    // into one sub-mesh, and offsets selects the instances' own vertexOffset. The offsets given
    // here equal the running vertex count, so the indices have to be the same with the flag off.
    struct Case
    {
        bool single, offsets;
        std::vector<std::vector<std::uint16_t>> subMeshes;
    };
    const Case cases[] = {
        {false, true, {{0, 1, 2}, {5, 4, 3}}},
        {true, false, {{0, 1, 2, 5, 4, 3}}},
        {false, false, {{0, 1, 2}, {5, 4, 3}}},
    };
    // The passes write into the same combined mesh, whose sub-mesh count has to go from 2 to 1 and
    // back to 2. Anything left over from an earlier pass would show up here.
    for (const Case& c : cases)
    {
        CombineInstanceIndices(instances, 2, combined, c.single, c.offsets);
        ASSERT_EQ(c.subMeshes.size(), combined.GetSubMeshCount());
        for (std::uint32_t s = 0; s < combined.GetSubMeshCount(); ++s)
            EXPECT_EQ(c.subMeshes[s], SubMeshIndices(combined, s)) << c.single << c.offsets << " sub-mesh " << s;
    }
}

TEST_F(CombineInstanceTest, TexCoord0AloneIsPlacedIntoTexCoord1ByTheLightmapScaleOffset)
{
    Mesh& mesh = Triangle();
    const float uv[6] = {0.0f, 0.0f, 1.0f, 0.5f, 0.2f, 1.0f};
    mesh.SetUV(0, uv, 2, 3);
    CombineInstance instance = Instance(&mesh, TranslationMatrix(0.0f, 0.0f, 0.0f));
    // x and y scale the coordinate, z and w are added afterwards. The second vertex, (1, 0.5),
    // therefore lands at (0.25 + 0.5 * 1, 0.5 * 0.5) = (0.75, 0.25).
    instance.lightmapScaleOffset = Vector4f(0.5f, 0.5f, 0.25f, 0.0f);
    Mesh& combined = NewMesh();
    CombineInstanceVertices(&instance, 1, "uv", combined, true);
    // The mask drops the position and normal bits. Comparing for equality then also shows that no
    // further channel inside the mask was created.
    const std::uint32_t texCoords = combined.GetAvailableChannels() & 0x78u;
    EXPECT_EQ(kUV0 | kUV1, texCoords);
    const auto uv0 = Floats<2>(combined, kShaderChannelTexCoord0);
    const auto uv1 = Floats<2>(combined, kShaderChannelTexCoord1);
    for (int v = 0; v < 3; ++v)
    {
        EXPECT_FLOAT_EQ(uv[2 * v], uv0[std::size_t(v)][0]);
        EXPECT_FLOAT_EQ(0.25f + 0.5f * uv[2 * v], uv1[std::size_t(v)][0]);
        EXPECT_FLOAT_EQ(0.5f * uv[2 * v + 1], uv1[std::size_t(v)][1]);
    }
}

// A channel that one instance has must exist for the vertices of all of them, so the bare
// triangle's part is filled in: normal (0, 1, 0), tangent (1, 0, 0, 1) and white. Both transforms
// only translate, so they change neither the copied directions nor the defaults.
TEST_F(CombineInstanceTest, MissingNormalsTangentsAndColoursTakeTheirDefaults)
{
    Mesh& full = Triangle();
    const ColorRGBA32 colours[3] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    full.SetColors32(colours, 3);
    const std::vector<Vector4f> tangents(3, Vector4f(0.0f, 1.0f, 0.0f, -1.0f));
    full.SetTangents(tangents.data(), 3);
    Mesh& bare = Triangle(false);
    const CombineInstance instances[2] = {Instance(&full, TranslationMatrix(0, 0, 0)),
                                          Instance(&bare, TranslationMatrix(5, 0, 0))};
    Mesh& combined = NewMesh();
    CombineInstanceVertices(instances, 2, "defaults", combined, true);
    ASSERT_EQ(kVertex | kNormal | kColor | kTangent, combined.GetAvailableChannels());
    const auto normals = Floats<3>(combined, kShaderChannelNormal);
    const auto tangentsOut = Floats<4>(combined, kShaderChannelTangent);
    std::vector<ColorRGBA32> coloursOut(6);
    combined.GetColors32(coloursOut.data());
    for (std::size_t v = 0; v < 6; ++v)
    {
        const bool bareVertex = v >= 3;
        EXPECT_EQ((std::array<float, 3>{0.0f, bareVertex ? 1.0f : 0.0f, bareVertex ? 0.0f : 1.0f}), normals[v]) << v;
        EXPECT_EQ((bareVertex ? std::array<float, 4>{1, 0, 0, 1} : std::array<float, 4>{0, 1, 0, -1}), tangentsOut[v]) << v;
        // colours has three entries; the condition keeps it from being indexed for vertices 3 to
        // 5.
        const ColorRGBA32 expected = bareVertex ? ColorRGBA32{255, 255, 255, 255} : colours[v];
        EXPECT_EQ(0, std::memcmp(&expected, &coloursOut[v], 4)) << v;
    }
}

// Normals and tangents by the scale class of the transform, both by the
// same rules: non-uniform through the inverse transpose and normalised,
// uniform divided by the scale, unit scale as is; tangent w kept.
TEST_F(CombineInstanceTest, NormalsAndTangentsFollowTheTransformsScaleClass)
{
    // This makes (r, r, 0) a unit vector at 45 degrees, so scaling either axis by the wrong amount
    // changes its direction visibly.
    const float r = std::sqrt(0.5f);
    Matrix4x4f rotatedAndScaled;
    rotatedAndScaled.SetIdentity();
    // 90 degrees about z, scaled by 3.
    rotatedAndScaled.Get(0, 0) = 0.0f;
    // The columns send x to 3y and y to -3x. The normal (r, r, 0) becomes (-3r, 3r, 0), and
    // dividing by the scale of 3 gives the expected (-r, r, 0).
    rotatedAndScaled.Get(1, 0) = 3.0f;
    rotatedAndScaled.Get(0, 1) = -3.0f;
    rotatedAndScaled.Get(1, 1) = 0.0f;
    rotatedAndScaled.Get(2, 2) = 3.0f;
    struct Case
    {
        const char* what;
        Matrix4x4f transform;
        Vector3f normal, tangent;
    };
    // For a scale of 2 along x the inverse transpose halves x, giving r * (0.5, 1, 0) with length
    // r * sqrt(1.25). Normalising cancels r and leaves (0.5n, n, 0), with n about 0.894.
    const float n = 1.0f / std::sqrt(1.25f);
    const Case cases[] = {
        {"non-uniform", ScaleMatrix(2.0f, 1.0f, 1.0f), Vector3f(0.5f * n, n, 0.0f), Vector3f(0.5f * n, n, 0.0f)},
        {"uniform", rotatedAndScaled, Vector3f(-r, r, 0.0f), Vector3f(-r, r, 0.0f)},
        {"unit", ScaleMatrix(1.0f, -1.0f, 1.0f), Vector3f(r, -r, 0.0f), Vector3f(r, -r, 0.0f)},
    };
    for (const Case& c : cases)
    {
        Mesh& mesh = Triangle(false);
        const std::vector<Vector3f> normals(3, Vector3f(r, r, 0.0f));
        const std::vector<Vector4f> tangents(3, Vector4f(r, r, 0.0f, -1.0f));
        mesh.SetNormals(normals.data(), 3);
        mesh.SetTangents(tangents.data(), 3);
        const CombineInstance instance = Instance(&mesh, c.transform);
        Mesh& combined = NewMesh();
        CombineInstanceVertices(&instance, 1, c.what, combined, true);
        const auto normalsOut = Floats<3>(combined, kShaderChannelNormal);
        const auto tangentsOut = Floats<4>(combined, kShaderChannelTangent);
        ExpectVector(c.normal, Vector3f(normalsOut[0][0], normalsOut[0][1], normalsOut[0][2]), c.what);
        ExpectVector(c.tangent, Vector3f(tangentsOut[0][0], tangentsOut[0][1], tangentsOut[0][2]), c.what);
        // w has to stay -1 even in the third case, whose transform mirrors the mesh.
        EXPECT_EQ(-1.0f, tangentsOut[0][3]) << c.what;

        // Without transform they are copied.
        CombineInstanceVertices(&instance, 1, c.what, combined, false);
        // No arithmetic is involved in a copy, so exact equality is right here. Reading the last
        // vertex shows that the copy reached the end.
        EXPECT_EQ((std::array<float, 3>{r, r, 0.0f}), Floats<3>(combined, kShaderChannelNormal)[2]) << c.what;
    }
}

// The first instance pairs a three-vertex mesh with a four-vertex stream and is dropped as a
// whole, so 6 vertices remain instead of 9 and the first position comes from the second instance,
// at x = 1.
TEST_F(CombineInstanceTest, AdditionalStreamsOfAnotherVertexCountLeaveTheInstanceOut)
{
    Mesh& triangle = Triangle();
    Mesh& matchingColours = NewMesh();
    matchingColours.SetVertices(kTrianglePositions, 3);
    const ColorRGBA32 red[3] = {{255, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}};
    matchingColours.SetColors32(red, 3);
    Mesh& fourVertices = NewMesh();
    // All four positions are zero; only their count matters.
    const Vector3f four[4] = {};
    fourVertices.SetVertices(four, 4);
    CombineInstance instances[3] = {Instance(&triangle, TranslationMatrix(0, 0, 0)),
                                    Instance(&triangle, TranslationMatrix(1, 0, 0)),
                                    Instance(&triangle, TranslationMatrix(2, 0, 0))};
    instances[0].additionalVertexStreams = &fourVertices;
    instances[2].additionalVertexStreams = &matchingColours;
    Mesh& combined = NewMesh();
    CombineInstanceVertices(instances, 3, "streams", combined, true);
    ASSERT_EQ(6u, combined.GetVertexCount());
    EXPECT_FLOAT_EQ(1.0f, Positions(combined)[0].x);
    std::vector<ColorRGBA32> colours(6);
    combined.GetColors32(colours.data());
    // Green tells the two apart: white has 255 there and the red stream has 0, while the red
    // component is 255 in both. Index 3 is the first vertex of the third instance.
    EXPECT_EQ(255, colours[0].g) << "no colours: white";
    EXPECT_EQ(0, colours[3].g) << "colours from the additional streams";
    EXPECT_EQ(255, colours[3].r);
}

// The three meshes bring two, zero and one bind poses. The first keeps its bone index 1, the plain
// one shifts nothing, and the second mesh's index 0 becomes 0 + 2 = 2, which is where its own bind
// pose lands in the combined list.
TEST_F(CombineInstanceTest, BoneIndicesAreOffsetPastEarlierBindPosesAndHashesAppended)
{
    Mesh& first = Triangle();
    SharedMeshData& a = first.GetWritableMeshData();
    a.bindPose.resize(2, ScaleMatrix(2, 2, 2));
    a.skin.resize(3, BoneInfluence{{1.0f, 0.0f, 0.0f, 0.0f}, {1, 0, 0, 0}});
    const std::uint32_t hashes[2] = {11, 22};
    first.SetBoneNameHashes(hashes, 2);
    first.SetRootBoneNameHash(7);
    Mesh& plain = Triangle();
    Mesh& second = Triangle();
    SharedMeshData& b = second.GetWritableMeshData();
    b.bindPose.resize(1, ScaleMatrix(3, 3, 3));
    b.skin.resize(3, BoneInfluence{{0.5f, 0.5f, 0.0f, 0.0f}, {0, 0, 0, 0}});
    second.SetRootBoneNameHash(9);
    const CombineInstance instances[3] = {Instance(&first, TranslationMatrix(0, 0, 0)),
                                          Instance(&plain, TranslationMatrix(0, 0, 0)),
                                          Instance(&second, TranslationMatrix(0, 0, 0))};
    Mesh& combined = NewMesh();
    CombineInstanceVertices(instances, 3, "skinned", combined, true);
    const SharedMeshData& data = combined.GetMeshData();
    ASSERT_EQ(9u, data.skin.size());
    EXPECT_EQ(1, data.skin[0].boneIndex[0]);
    EXPECT_EQ(0.0f, data.skin[4].weight[0]) << "a mesh without weights gets zeros";
    EXPECT_EQ(2, data.skin[6].boneIndex[0]);
    EXPECT_EQ(2, data.skin[6].boneIndex[1]);
    EXPECT_EQ(0.5f, data.skin[6].weight[1]);
    ASSERT_EQ(3u, data.bindPose.size());
    EXPECT_EQ(3.0f, data.bindPose[2].Get(0, 0));
    // The second skinned mesh has a bind pose but no name hashes, so a 0 takes its place and the
    // list stays as long as the bind poses.
    EXPECT_EQ((std::vector<std::uint32_t>{11, 22, 0}),
              std::vector<std::uint32_t>(combined.GetBoneNameHashes().begin(), combined.GetBoneNameHashes().end()));
    // The root hash comes from the first mesh; the 9 of the later one does not replace it.
    EXPECT_EQ(7u, combined.GetRootBoneNameHash());
}

// Sources are named here by instance id instead of by pointer. The middle index record asks for
// sub-mesh 1, which the one-sub-mesh triangle lacks. It still takes up an empty sub-mesh, so the
// record after it keeps its number 2.
TEST_F(CombineInstanceTest, InternalCombineGivesOneSubMeshPerRecordTheInvalidOneEmpty)
{
    Mesh& triangle = Triangle();
    Mesh& mirrored = Triangle();
    MeshInstance vertexRecords[2] = {};
    vertexRecords[0].meshInstanceID = triangle.GetInstanceID();
    vertexRecords[0].transform = TranslationMatrix(0, 0, 0);
    vertexRecords[0].lightmapScaleOffset = vertexRecords[0].realtimeLightmapScaleOffset = Vector4f(1, 1, 0, 0);
    vertexRecords[1] = vertexRecords[0];
    vertexRecords[1].meshInstanceID = mirrored.GetInstanceID();
    // The triangle lies in the plane z = 0, so mirroring along z leaves its positions alone and
    // shows only in the reversed indices.
    vertexRecords[1].transform = ScaleMatrix(1, 1, -1);
    Mesh* combined = InternalCombineVertices(vertexRecords, 2, "Combined Mesh");
    ASSERT_NE(nullptr, combined);
    // This mesh was not made by NewMesh, so it is added to the fixture's list by hand, before a
    // later assertion can leave the test.
    m_Meshes.push_back(combined);
    EXPECT_EQ(6u, combined->GetVertexCount());

    SubMeshInstance records[3] = {};
    records[0].meshInstanceID = triangle.GetInstanceID();
    records[0].transform = TranslationMatrix(0, 0, 0);
    records[1] = records[0];
    records[1].subMeshIndex = 1;
    records[2].meshInstanceID = mirrored.GetInstanceID();
    records[2].vertexOffset = 3;
    records[2].transform = ScaleMatrix(1, 1, -1);
    InternalCombineIndices(records, 3, *combined);
    ASSERT_EQ(3u, combined->GetSubMeshCount());
    // The indices can still be read after the upload, although the vertex data has been released
    // by then.
    EXPECT_EQ((std::vector<std::uint16_t>{0, 1, 2}), SubMeshIndices(*combined, 0));
    EXPECT_EQ(0u, combined->GetSubMesh(1).indexCount);
    EXPECT_EQ((std::vector<std::uint16_t>{5, 4, 3}), SubMeshIndices(*combined, 2));
    EXPECT_FALSE(combined->GetIsReadable());
    EXPECT_EQ(0, combined->GetStateFlags() & (Mesh::kVertexDataDirty | Mesh::kIndexDataDirty)) << "uploaded";
    EXPECT_EQ(nullptr, combined->GetVertexData().GetDataPtr()) << "not readable: the vertices went after the upload";
    // A record with an invalid sub-mesh index passes without an error being logged.
    EXPECT_TRUE(s_Errors.empty());
}
