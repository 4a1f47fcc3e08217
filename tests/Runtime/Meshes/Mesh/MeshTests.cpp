/*
 * Exercises a mesh from its creation through edits, upload to a recording device, loading checks
 * and deletion, and compares the outcome with numbers worked out by hand. Most tests start from
 * MeshWith, which puts vertex v at (v, 2v, 3v), change the mesh or its shared data, trigger an
 * upload or load step, and then read the mesh's state and what the device recorded. The device,
 * its counters and the error list are shared by the whole run, so the fixture clears them before
 * each test and loops that count per case clear them again. Tests that cook collision meshes use a
 * derived fixture with the physics module running.
 */
#include "Runtime/Meshes/Mesh/Mesh.h"

#include "Platform/PhysX/PxPhysicsAPI.h"
#include "Runtime/Physics/Manager/PhysicsWorld.h"
#include "Runtime/Physics/Module/PhysicsModule.h"
#include "tests/Runtime/Meshes/Mesh/MeshTestFixture.h"

TEST_F(MeshTest, NewMeshHasOneEmptySubMeshAndDirtyFlags)
{
    Mesh& mesh = NewMesh();
    ASSERT_EQ(mesh.GetSubMeshCount(), 1u);
    const SubMesh& subMesh = mesh.GetSubMesh(0);
    EXPECT_EQ(subMesh.topology, 0);
    // The four fields are unsigned, so one comparison of their sum with 0 covers them together.
    EXPECT_EQ(subMesh.firstByte + subMesh.indexCount + subMesh.firstVertex + subMesh.vertexCount, 0u);
    EXPECT_TRUE(mesh.GetIsReadable());
    EXPECT_EQ(mesh.GetStateFlags(), Mesh::kVertexDataDirty | Mesh::kIndexDataDirty);
    EXPECT_EQ(mesh.GetLocalAABB(), AABB());
    EXPECT_EQ(mesh.GetIndexBuffer(), nullptr);
    EXPECT_EQ(mesh.GetVertexBuffer(0), nullptr);
    EXPECT_EQ(mesh.GetMeshData().GetRefCount(), 1);
}

TEST_F(MeshTest, AHeldReferenceKeepsItsDataWhileTheMainThreadEditsACopy)
{
    Mesh& mesh = MeshWith(3, {0, 1, 2}, kPrimitiveTriangles);
    const SharedMeshData* before = &mesh.GetMeshData();
    // With a reference count of 1 there is nobody to protect, so unsharing must not copy and the
    // address stays the same.
    mesh.UnshareMeshData();
    EXPECT_EQ(&mesh.GetMeshData(), before) << "a sole holder edits in place";

    // The count is now 2, which is what forces the next edit to move the mesh onto a copy of its
    // own.
    SharedMeshData* held = mesh.AcquireSharedMeshData();
    mesh.SetChannelFormat(kShaderChannelColor, kVertexFormatColor, 4);
    EXPECT_NE(&mesh.GetMeshData(), held);
    EXPECT_EQ(held->vertexData.GetChannelMask(), kVertex);
    EXPECT_EQ(mesh.GetAvailableChannels(), kVertex | kColor);
    const auto* heldPositions =
        static_cast<const float*>(held->vertexData.GetChannelPointer(kShaderChannelVertex, kVertexFormatFloat, 3).pointer);
    // Vertex 2 has z = 3 * 2 = 6, so the held block still carries the old positions after the mesh
    // moved on.
    EXPECT_EQ(heldPositions[2 * 3 + 2], 6.0f);
    // The one reference left belongs to this test, which has to release it itself.
    EXPECT_EQ(held->GetRefCount(), 1) << "the mesh dropped its reference";
    held->Release(kMemVertexData);
}

TEST_F(MeshTest, StripsAndQuadsUploadAsAppendedTriangleLists)
{
    struct Case
    {
        const char* name;
        int topology;
        std::vector<std::uint16_t> indices;
        std::vector<std::uint16_t> appended;
    };
    // A strip gives one triangle per position, and those with a repeated index are left out: 0 1 1
    // 2 3 yields (0,1,1), (1,1,2) and (1,2,3), of which the last survives. At odd positions the
    // first two indices swap to keep the winding, so 1 2 3 becomes 2 1 3. A quad 0 1 2 3 splits
    // into 0 1 2 and 0 2 3, and the left-over indices 4 and 5 make no triangle.
    const Case cases[] = {
        {"strip with degenerates", kPrimitiveTriangleStrip, {0, 1, 1, 2, 3}, {1, 2, 3}},
        {"odd strip positions swap", kPrimitiveTriangleStrip, {0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}},
        {"quads with a remainder", kPrimitiveQuads, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 0, 2, 3}},
    };
    for (const Case& c : cases)
    {
        // SetUp resets the device once per test, but the counts below are per case.
        Device().Reset();
        Mesh& mesh = MeshWith(6, c.indices, c.topology);
        mesh.UploadMeshData();
        ASSERT_EQ(Device().indexUploads.size(), 1u) << c.name;
        // The original indices stay in front and the triangle list follows them in the same
        // buffer, so both forms can be drawn from one upload.
        std::vector<std::uint16_t> expected = c.indices;
        expected.insert(expected.end(), c.appended.begin(), c.appended.end());
        EXPECT_EQ(Device().indexUploads[0], expected) << c.name;
        EXPECT_EQ(Device().indexUploadFlags[0], 0u) << c.name;
        // The flag asks for a strip's triangle form. Quads are passed false here and still come
        // back as triangles.
        const SubMeshDrawRange triangles = mesh.GetSubMeshDrawRange(0, c.topology == kPrimitiveTriangleStrip);
        EXPECT_EQ(triangles.topology, kPrimitiveTriangles) << c.name;
        // The list starts right after the originals at two bytes an index: five strip indices put
        // it at byte 10.
        EXPECT_EQ(triangles.firstByte, 2 * c.indices.size()) << c.name;
        EXPECT_EQ(triangles.indexCount, c.appended.size()) << c.name;
        EXPECT_EQ(Device().sharedDataReleases, 1) << c.name;
    }
    // A strip asked for without the strip flag is drawn as the strip itself.
    EXPECT_EQ(m_Meshes[0]->GetSubMeshDrawRange(0, false).topology, kPrimitiveTriangleStrip);
}

TEST_F(MeshTest, TriangleListsUploadTheIndexBufferItself)
{
    Mesh& mesh = MeshWith(3, {0, 1, 2}, kPrimitiveTriangles);
    MeshBuffers buffers;
    // No explicit upload came before this: asking a dirty mesh for its buffers uploads it first.
    EXPECT_TRUE(mesh.GetMeshBuffers(buffers, kVertex, nullptr, false));
    ASSERT_EQ(Device().indexUploads.size(), 1u);
    EXPECT_EQ(Device().indexUploads[0], (std::vector<std::uint16_t>{0, 1, 2}));
    // A plain list goes up with flags 1, whereas the uploads with an appended list carry 0.
    EXPECT_EQ(Device().indexUploadFlags[0], 1u);
    EXPECT_EQ(buffers.indexBuffer, mesh.GetIndexBuffer());
    EXPECT_EQ(buffers.vertexStreamCount, 1);
    EXPECT_EQ(buffers.vertexStreams[0].stride, 12u);
    ASSERT_NE(buffers.vertexDecl, nullptr);
    EXPECT_EQ(mesh.GetStateFlags() & (Mesh::kVertexDataDirty | Mesh::kIndexDataDirty), 0);
    // Clean: the next draw uploads nothing.
    mesh.GetMeshBuffers(buffers, kVertex, nullptr, false);
    EXPECT_EQ(Device().indexUploads.size(), 1u);
    EXPECT_EQ(Device().vertexUploads.size(), 1u);

    VertexDataInfo info;
    mesh.GetVertexDataInfo(info);
    // The record points straight at the mesh's own vertex bytes and holds no reference, so it must
    // not be used after the mesh's data is replaced or freed. Its size is 3 vertices * 12 bytes =
    // 36.
    EXPECT_EQ(info.data, mesh.GetVertexData().GetDataPtr());
    EXPECT_EQ(info.vertexCount, 3u);
    EXPECT_EQ(info.dataSize, 36u);
    EXPECT_EQ(info.streams[0].stride, 12);
    EXPECT_EQ(mesh.GetMeshData().GetRefCount(), 1) << "no reference taken";
}

TEST_F(MeshTest, VertexCountZeroDeletesTheVertexBuffersAndGivesAnEmptyRecord)
{
    Mesh& mesh = MeshWith(3, {0, 1, 2}, kPrimitiveTriangles);
    mesh.UploadMeshData();
    ASSERT_NE(mesh.GetVertexBuffer(0), nullptr);
    mesh.ResizeVertices(0, kVertex);
    mesh.UploadMeshData();
    EXPECT_EQ(mesh.GetVertexBuffer(0), nullptr);
    EXPECT_EQ(Device().vertexBufferDeletions, 1);
    MeshBuffers buffers;
    // A stale count is planted so that the 0 checked below must have been written by the failing
    // call.
    buffers.vertexStreamCount = 3;
    EXPECT_FALSE(mesh.GetMeshBuffers(buffers, kVertex, nullptr, false));
    EXPECT_EQ(buffers.indexBuffer, nullptr);
    EXPECT_EQ(buffers.vertexStreamCount, 0);
    EXPECT_EQ(buffers.vertexDecl, nullptr);
}

TEST_F(MeshTest, AFifthStreamIsDroppedWithAReport)
{
    Mesh& mesh = NewMesh();
    // One channel per stream fills all four slots from the mesh alone, so the single stream of the
    // extra mesh is the fifth.
    const VertexStreamMasks fourStreams = {{kVertex, kNormal, kColor, kUV0}};
    mesh.ResizeVertices(2, kVertex | kNormal | kColor | kUV0, 0, GetDefaultVertexChannelFormats(), fourStreams);
    Mesh& extra = NewMesh();
    extra.ResizeVertices(2, 1u << kShaderChannelTexCoord1);
    extra.UploadMeshData();
    MeshBuffers buffers;
    mesh.GetMeshBuffers(buffers, kVertex | kNormal | kColor | kUV0 | (1u << kShaderChannelTexCoord1), &extra, false);
    EXPECT_EQ(buffers.vertexStreamCount, 4);
    // The streams kept are the mesh's own, in order; the extra mesh's stream is the one that gives
    // way.
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(buffers.vertexStreams[s].buffer, mesh.GetVertexBuffer(s)) << s;
    ASSERT_EQ(s_Errors.size(), 1u);
    EXPECT_NE(s_Errors[0].find("more than four vertex streams"), std::string::npos);
}

TEST_F(MeshTest, TwoBoneFormNormalisesTheFirstTwoWeights)
{
    Mesh& mesh = MeshWith(3, {0, 1, 2}, kPrimitiveTriangles);
    SharedMeshData& data = mesh.GetWritableMeshData();
    data.skin.resize(3);
    // The two-bone form looks at the first two weights and rescales them to sum to 1: 0.3 / 0.4 =
    // 0.75 and 0.1 / 0.4 = 0.25. The larger third weight, 0.6, plays no part.
    data.skin[0] = {{0.3f, 0.1f, 0.6f, 0.0f}, {4, 5, 6, 7}};
    data.skin[1] = {{0.0f, 0.0f, 1.0f, 0.0f}, {1, 2, 3, 0}}; // both first weights 0
    data.skin[2] = {{0.5f, 0.5f, 0.0f, 0.0f}, {0, 1, 0, 0}};
    const auto* two = static_cast<const BoneInfluence2*>(mesh.GetBoneInfluences(2));
    ASSERT_NE(two, nullptr);
    EXPECT_FLOAT_EQ(two[0].weight[0], 0.75f);
    EXPECT_FLOAT_EQ(two[0].weight[1], 0.25f);
    EXPECT_EQ(two[0].boneIndex[1], 5);
    // Weights 0 and 0 have no sum to divide by, so the first bone gets the full weight.
    EXPECT_EQ(two[1].weight[0], 1.0f);
    EXPECT_EQ(two[1].weight[1], 0.0f);
    EXPECT_EQ(two[2].weight[0], 0.5f);
    const auto* one = static_cast<const std::int32_t*>(mesh.GetBoneInfluences(1));
    // The one-bone form is a bare array of each vertex's first bone index, with no weights.
    EXPECT_EQ((std::vector<std::int32_t>(one, one + 3)), (std::vector<std::int32_t>{4, 1, 0}));
    EXPECT_EQ(mesh.GetBoneInfluences(3), nullptr);
    // Four bones is the stored form, so the mesh's own array comes back without conversion.
    EXPECT_EQ(mesh.GetBoneInfluences(4), data.skin.data());
}

TEST_F(MeshTest, SkinBuffersAreMadeOnceAndOnlyForKnownForms)
{
    Mesh& mesh = MeshWith(3, {0, 1, 2}, kPrimitiveTriangles);
    EXPECT_EQ(mesh.GetSkinBuffer(2), nullptr) << "no bone influences";
    mesh.GetWritableMeshData().skin.resize(3);
    EXPECT_EQ(mesh.GetSkinBuffer(3), nullptr);
    VertexBuffer* first = mesh.GetSkinBuffer(2);
    ASSERT_NE(first, nullptr);
    // Counted after the first request, so an upload made by the second one would show.
    const std::size_t uploads = Device().vertexUploads.size();
    EXPECT_EQ(mesh.GetSkinBuffer(2), first);
    EXPECT_EQ(Device().vertexUploads.size(), uploads);
    // Two weights and two bone indices take 16 bytes for each of the 3 vertices.
    EXPECT_EQ(first->GetSizeBytes(), 3u * 16u);
}

TEST_F(MeshTest, VerifyBoneIndicesCachesTheLargestIndex)
{
    Mesh& mesh = MeshWith(2, {0, 1}, kPrimitiveLines);
    SharedMeshData& data = mesh.GetWritableMeshData();
    data.skin.resize(2);
    // A largest index of 4 needs at least five bones, hence the refusal at 4 and the acceptance at
    // 5.
    data.skin[1].boneIndex[2] = 4;
    EXPECT_FALSE(mesh.VerifyBoneIndices(4));
    EXPECT_TRUE(mesh.VerifyBoneIndices(5));
    // The largest index is remembered from the checks above; without this call the edit to the
    // influences below could go unseen.
    mesh.ClearDerivedCaches();
    mesh.GetWritableMeshData().skin[0].boneIndex[3] = -1;
    // The index 4 is still present and alone explains the refusal at 1 bone. The counts 5 and 1000
    // are the ones that show a negative index is refused.
    for (int boneCount : {1, 5, 1000})
        EXPECT_FALSE(mesh.VerifyBoneIndices(boneCount)) << boneCount;
}

TEST_F(MeshTest, DeleteMessageArrivesBeforeUsersAreUnlinked)
{
    Mesh* mesh = &MeshWith(3, {0, 1, 2}, kPrimitiveTriangles);
    MeshUser user;
    user.node.Attach(mesh->GetUsers());
    mesh->SetChannelsDirty(kVertex, false);
    mesh->NotifyBoundsChanged();
    // Delete clears just the local pointer it is given, so the fixture's list has to forget the
    // mesh first or TearDown would destroy it a second time.
    m_Meshes.clear();
    Delete(mesh);
    // The handler notes whether the user's node is still in a list when the message arrives.
    // "linked" on the delete message proves the order, and 43 is the sender's class ID.
    EXPECT_EQ(user.events, (std::vector<std::string>{"OnDidModifyMesh linked from 43",
                                                     "OnDidModifyMeshBounds linked from 43",
                                                     "OnDidModifyMeshDelete linked from 43"}));
    EXPECT_EQ(user.node.GetList(), nullptr);
}

namespace
{
// With the engine's physics module, over the physics library the class
// start-up loaded; the meshes go before the library.
class MeshCookingTest : public MeshTest
{
protected:
    void SetUp() override
    {
        MeshTest::SetUp();
        // The base set-up installs a null physics interface, so the module is created after it.
        CreatePhysicsModule();
    }
    void TearDown() override
    {
        // The base deletes the remaining meshes, and with them their collision meshes, while the
        // module still exists.
        MeshTest::TearDown();
        DestroyPhysicsModule();
    }
};
} // namespace

TEST_F(MeshCookingTest, CollisionMeshesFollowTheUsageFlagsAndGoWithTheMesh)
{
    // A tetrahedron: four faces, a hull of all four corners.
    Mesh* mesh = &MeshWith(4, {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3}, kPrimitiveTriangles);
    // MeshWith's own positions all lie on one line and span no volume, so real corners replace
    // them before cooking.
    const float corners[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(mesh->GetChannelPointer(kShaderChannelVertex, kVertexFormatFloat, 3).pointer,
                corners, sizeof(corners));
    physx::PxPhysics& physics = *GetPxPhysics();
    // The library counts its meshes globally, so the checks compare against these starting values
    // instead of fixed numbers.
    const physx::PxU32 convexBefore = physics.getNbConvexMeshes();
    const physx::PxU32 trianglesBefore = physics.getNbTriangleMeshes();

    mesh->SetMeshUsageFlags(Mesh::kBuildConvexCollisionMesh | Mesh::kBuildTriangleCollisionMesh);
    mesh->OnAfterLoadThreaded();
    auto* triangles = static_cast<physx::PxTriangleMesh*>(mesh->GetCollisionData().triangleMesh);
    auto* hull = static_cast<physx::PxConvexMesh*>(mesh->GetCollisionData().convexMesh);
    ASSERT_NE(triangles, nullptr);
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(triangles->getNbTriangles(), 4u);
    EXPECT_EQ(hull->getNbVertices(), 4u);
    EXPECT_EQ(triangles->getLocalBounds().maximum.z, 1.0f);
    // A second load keeps what was cooked.
    mesh->OnAfterLoadThreaded();
    EXPECT_EQ(mesh->GetCollisionData().triangleMesh, triangles);
    EXPECT_EQ(mesh->GetCollisionData().convexMesh, hull);
    EXPECT_EQ(physics.getNbConvexMeshes(), convexBefore + 1);
    EXPECT_EQ(physics.getNbTriangleMeshes(), trianglesBefore + 1);

    // A vertex change marks the cooked data as out of date.
    mesh->SetChannelsDirty(kVertex, false);
    EXPECT_EQ(mesh->GetCollisionData().dirty, 1);
    m_Meshes.clear();
    Delete(mesh);
    EXPECT_EQ(physics.getNbConvexMeshes(), convexBefore)
        << "the mesh releases its collision meshes";
    EXPECT_EQ(physics.getNbTriangleMeshes(), trianglesBefore);
    EXPECT_TRUE(s_Errors.empty());
}

TEST_F(MeshTest, LoadingDropsCpuDataOfUnreadableMeshesWithoutBones)
{
    // The first three flags are the mesh's settings; the last two say which CPU data should remain
    // after loading.
    struct Case
    {
        const char* name;
        bool skinned, keepVertices, keepIndices;
        bool hasVertices, hasIndices;
    };
    const Case cases[] = {
        {"plain", false, false, false, false, false},
        {"keeps vertices", false, true, false, true, false},
        {"keeps indices", false, false, true, false, true},
        {"skinned", true, false, false, true, true},
    };
    for (const Case& c : cases)
    {
        Mesh& mesh = MeshWith(3, {0, 1, 2}, kPrimitiveTriangles);
        mesh.SetIsReadable(false);
        mesh.SetKeepVertices(c.keepVertices);
        mesh.SetKeepIndices(c.keepIndices);
        if (c.skinned)
            mesh.GetWritableMeshData().skin.resize(3);
        // The order inside loading matters: the buffers are filled from the CPU copy before that
        // copy is dropped. Skinned meshes keep both parts even though neither keep flag is set.
        mesh.OnAfterLoad(kAfterLoadDefault);
        EXPECT_EQ(mesh.GetVertexData().GetDataPtr() != nullptr, c.hasVertices) << c.name;
        EXPECT_EQ(!mesh.GetMeshData().indexBuffer.empty(), c.hasIndices) << c.name;
        EXPECT_EQ(mesh.GetVertexCount(), 3u) << c.name << ": the layout stays";
        EXPECT_NE(mesh.GetIndexBuffer(), nullptr) << c.name << ": uploaded before dropping";
        EXPECT_NE(mesh.GetMeshIndex(), 0u) << c.name;
    }
}

TEST_F(MeshCookingTest, CorruptSubMeshRangesAreRefusedOnLoad)
{
    // A badIndex of 0 means the indices are left as they are.
    struct Case
    {
        const char* name;
        std::uint32_t firstByte, indexCount;
        std::uint16_t badIndex;
    };
    // The mesh has 3 vertices and 6 index bytes. Byte 4000 and 70000 indices both run past the
    // end; one index at byte 1 fits inside but is not on a two-byte boundary; index 3 is one past
    // the last vertex.
    const Case cases[] = {
        {"first byte past the end", 4000, 3, 0},
        {"count past the end", 0, 70000, 0},
        {"odd first byte", 1, 1, 0},
        {"index past the vertices", 0, 3, 3},
        {"fewer bone influences than vertices", 0, 3, 0},
    };
    for (const Case& c : cases)
    {
        s_Errors.clear();
        Mesh& mesh = MeshWith(3, {0, 1, 2}, kPrimitiveTriangleStrip);
        SharedMeshData& data = mesh.GetWritableMeshData();
        data.subMeshes[0].firstByte = c.firstByte;
        data.subMeshes[0].indexCount = c.indexCount;
        if (c.badIndex != 0)
            reinterpret_cast<std::uint16_t*>(data.indexBuffer.data())[1] = c.badIndex;
        // This case is picked by the word "bone" in its name, so renaming it would switch the
        // corruption off.
        if (std::string(c.name).find("bone") != std::string::npos)
            data.skin.resize(2);
        // Loading cooks collision meshes first; nothing corrupt may reach them.
        mesh.SetMeshUsageFlags(Mesh::kBuildTriangleCollisionMesh);
        mesh.OnAfterLoadThreaded();
        mesh.OnAfterLoad(kAfterLoadDefault);
        // Both load steps run, yet the mesh is reported once: the refusal empties it, and the
        // second step finds nothing more to complain about.
        EXPECT_EQ(s_Errors.size(), 1u) << c.name;
        EXPECT_EQ(mesh.GetVertexCount(), 0u) << c.name;
        EXPECT_TRUE(mesh.GetMeshData().indexBuffer.empty()) << c.name;
        EXPECT_EQ(mesh.GetSubMesh(0).indexCount, 0u) << c.name;
        EXPECT_TRUE(mesh.GetMeshData().skin.empty()) << c.name;
        MeshBuffers buffers;
        EXPECT_FALSE(mesh.GetMeshBuffers(buffers, kVertex, nullptr, false)) << c.name;
    }
}

TEST_F(MeshTest, DeviceFormattingWidensHalvesAndSignedBytesTheDeviceCannotRead)
{
    Mesh& mesh = NewMesh();
    VertexChannelFormats formats = GetDefaultVertexChannelFormats();
    formats.format[kShaderChannelNormal] = kVertexFormatByte;
    formats.dimension[kShaderChannelNormal] = 4;
    formats.format[kShaderChannelTexCoord0] = kVertexFormatFloat16;
    mesh.ResizeVertices(1, kVertex | kNormal | kUV0, 0, formats);
    auto* normal = static_cast<std::int8_t*>(mesh.GetVertexData().GetChannelPointer(kShaderChannelNormal, kVertexFormatByte, 4).pointer);
    // Signed bytes scale by 127, so -127 must widen to exactly -1.0.
    normal[2] = -127;
    // With half floats readable the texture coordinates stay as they are, while the signed-byte
    // normal is widened anyway and goes from four components to three. The caps are reset when the
    // next test world starts.
    GetDeviceCaps().hasHalfFloatVertices = true;
    mesh.FormatVerticesForDevice();
    EXPECT_EQ(mesh.GetVertexData().GetChannel(kShaderChannelTexCoord0).format, kVertexFormatFloat16);
    const ChannelInfo& widened = mesh.GetVertexData().GetChannel(kShaderChannelNormal);
    EXPECT_EQ(widened.format, kVertexFormatFloat);
    EXPECT_EQ(widened.dimension, 3);
    EXPECT_EQ(static_cast<const float*>(mesh.GetChannelPointer(kShaderChannelNormal, kVertexFormatFloat, 3).pointer)[2],
              -1.0f);
    GetDeviceCaps().hasHalfFloatVertices = false;
    mesh.FormatVerticesForDevice();
    EXPECT_EQ(mesh.GetVertexData().GetChannel(kShaderChannelTexCoord0).format, kVertexFormatFloat);
}

TEST_F(MeshTest, ColourOrderFlagFollowsTheDeviceAndTheColourChannel)
{
    Mesh& mesh = MeshWith(2, {0, 1}, kPrimitiveLines);
    GetDeviceCaps().vertexColorsInDeviceOrder = true;
    mesh.ConvertColorsToDeviceOrder(true);
    EXPECT_EQ(mesh.GetStateFlags() & Mesh::kColorsInDeviceOrder, 0) << "no colours";
    mesh.SetChannelFormat(kShaderChannelColor, kVertexFormatColor, 4);
    mesh.ConvertColorsToDeviceOrder(true);
    EXPECT_NE(mesh.GetStateFlags() & Mesh::kColorsInDeviceOrder, 0);
    // The flag describes the colour channel, so it has to go when the channel does.
    mesh.RemoveChannel(kShaderChannelColor);
    EXPECT_EQ(mesh.GetStateFlags() & Mesh::kColorsInDeviceOrder, 0);
    EXPECT_EQ(mesh.GetAvailableChannels(), kVertex);
}

TEST_F(MeshTest, BoundsAndVertexRangesComeFromTheIndexedPositions)
{
    Mesh& mesh = MeshWith(5, {3, 1, 4}, kPrimitiveTriangles);
    mesh.RecalculateBounds();
    // The mesh bounds cover all five vertices, indexed or not: x runs from 0 to 4, giving centre 2
    // and extent 2.
    EXPECT_EQ(mesh.GetLocalAABB(), AABB(Vector3f(2, 4, 6), Vector3f(2, 4, 6)));
    // The sub-mesh bounds cover just vertices 1, 3 and 4: x runs from 1 to 4, giving centre 2.5
    // and extent 1.5.
    EXPECT_EQ(mesh.GetSubMesh(0).localAABB, AABB(Vector3f(2.5f, 5, 7.5f), Vector3f(1.5f, 3, 4.5f)));
    mesh.RecalculateSubMeshVertexRange(0);
    // The range runs from the lowest index to the highest, 1 to 4, so it counts four vertices
    // although vertex 2 is not indexed.
    EXPECT_EQ(mesh.GetSubMesh(0).firstVertex, 1u);
    EXPECT_EQ(mesh.GetSubMesh(0).vertexCount, 4u);
}

TEST_F(MeshTest, InstantiatedMeshIsMadeOnceForItsRequester)
{
    Mesh& shared = MeshWith(3, {0, 1, 2}, kPrimitiveTriangles);
    shared.SetName("Rock");
    Mesh& requester = NewMesh();
    Mesh* copy = Mesh::GetInstantiatedMesh(&shared, requester);
    // The copy was not made through NewMesh, so it is added by hand for TearDown to destroy.
    m_Meshes.push_back(copy);
    ASSERT_NE(copy, &shared);
    EXPECT_STREQ(copy->GetName(), "Rock Instance");
    EXPECT_EQ(copy->GetVertexCount(), 3u);
    // Asking again with the copy and the same requester returns the copy itself, so repeated calls
    // do not pile up instances.
    EXPECT_EQ(Mesh::GetInstantiatedMesh(copy, requester), copy);
    // Editing the copy leaves the shared mesh alone.
    copy->ResizeVertices(7, kVertex);
    EXPECT_EQ(shared.GetVertexCount(), 3u);
}
