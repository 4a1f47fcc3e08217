// The mesh filter and mesh renderer over the real scene graph, meshes and
// renderer scene: the mesh hand-over, cached mesh and its user link, local
// bounds, the mesh's change messages, the private mesh copy, and what
// drawing one renderer or a run of them asks of the device.
#include "tests/Runtime/Camera/MeshRenderer/MeshRendererTestWorld.h"

#include "Runtime/Camera/Batching/BatchRenderNodes.h"
#include "Runtime/Base/Files/Async/AsyncReadManager.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Camera/RendererScene/RendererScene.h"
#include "Runtime/Core/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/Core/PersistentManager/PersistentManager.h"
#include "Runtime/Core/SerializedFile/SerializedFileWriter.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"

#include <cstdlib>
#include <filesystem>

namespace
{
using Orvix::GameObject;

// Checks how a mesh set on a filter reaches the renderer of the same GameObject, and what that
// renderer then reports and draws. Setting the mesh changes the renderer's mesh ID and cached mesh
// and links it into the mesh's user list; the mesh's messages about new bounds or its own deletion
// reach the renderer afterwards. Tests of bounds read them through LocalBoundsOf, while tests of
// drawing call Render or RenderMultiple and look at the draws the device recorded. Log messages
// are collected too, and several tests end by checking that none came.
const AABB kLowBox(Vector3f(0.5f, 0.5f, 0.0f), Vector3f(0.5f, 0.5f, 0.0f));
// The arguments are centre and half size: the low box runs from (0, 0, 0) to (1, 1, 0), this one
// from (2, 2, 2) to (4, 6, 2). They do not touch, so low, high and their union can be told apart.
const AABB kHighBox(Vector3f(3.0f, 4.0f, 2.0f), Vector3f(1.0f, 2.0f, 0.0f));

// The world box is asked for and dropped, so that the renderer has settled its bounds before the
// local box is read from the transform info.
AABB LocalBoundsOf(MeshRenderer& renderer)
{
    AABB world;
    renderer.GetWorldAABB(world);
    return renderer.GetTransformInfo().localAABB;
}

class MeshRendererTest : public MeshRendererWorld
{
protected:
    // A renderer on its own GameObject drawing the mesh (none for null).
    MeshRenderer& MakeRenderer(Mesh* mesh)
    {
        GameObject& gameObject = MakeGameObject("Crate", {"Transform", "MeshFilter", "MeshRenderer"});
        ComponentOf<MeshFilter>(gameObject).SetSharedMesh(mesh != nullptr ? mesh->GetInstanceID() : kInstanceIDNone);
        return ComponentOf<MeshRenderer>(gameObject);
    }
    // Draws every material slot as the render loop does.
    static void RenderAllMaterials(MeshRenderer& renderer, const ChannelAssigns& channels)
    {
        for (int i = 0; i < renderer.GetMaterialCount(); ++i)
            renderer.Render(renderer.GetSubMeshIndex(i), channels);
    }
    // Reads the sub-mesh of the first material slot at the moment of the call, so a subset index
    // has to be set before the node is made. The identity matrix leaves the mesh where its own
    // vertices put it.
    static RenderNode NodeOf(MeshRenderer& renderer)
    {
        RenderNode node;
        node.worldMatrix.SetIdentity();
        node.renderer = &renderer;
        node.subMeshIndex = static_cast<std::uint32_t>(renderer.GetSubMeshIndex(0));
        return node;
    }
    // The list belongs to the shared device and is emptied by SetUp; a test that draws twice may
    // clear it in between to look at the second result alone.
    std::vector<MeshRendererTestDevice::Draw>& Draws() { return TestDevice().draws; }

    // Binds positions only, so a draw with these channels needs no stream beyond the mesh's own
    // vertex buffer.
    ChannelAssigns m_Positions = [] {
        ChannelAssigns channels;
        channels.Bind(kShaderChannelVertex, 0);
        return channels;
    }();
};

TEST_F(MeshRendererTest, ARendererAddedAfterTheFilterGetsTheMeshAtOnce)
{
    Mesh& mesh = MakeMesh({kLowBox});
    GameObject& gameObject = MakeGameObject("Crate", {"Transform", "MeshFilter"});
    ComponentOf<MeshFilter>(gameObject).SetSharedMesh(mesh.GetInstanceID());
    // The filter is not touched again after this, so the mesh checked below must have been handed
    // over while the component was added.
    ASSERT_NE(AddComponentByName(gameObject, "MeshRenderer", nullptr), nullptr);
    MeshRenderer& renderer = ComponentOf<MeshRenderer>(gameObject);
    EXPECT_EQ(renderer.GetSharedMeshID(), mesh.GetInstanceID());
    EXPECT_EQ(renderer.GetCachedMesh(), &mesh);
    // Exactly one link: a renderer entered twice would show here.
    EXPECT_EQ(mesh.GetUsers().GetLinkCount(), 1u);

    // Drawable from the next update-list flush on, at the mesh's place.
    EXPECT_FALSE(renderer.IsInScene());
    RefreshDirtyRenderers();
    ASSERT_TRUE(renderer.IsInScene());
    ComponentOf<Transform>(gameObject).SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    AABB world;
    renderer.GetWorldAABB(world);
    // The low box's centre x of 0.5 moves by 10 and its half size stays. The new place is seen
    // without another flush of the update list.
    EXPECT_EQ(world, AABB(Vector3f(10.5f, 0.5f, 0.0f), kLowBox.m_Extent));

    // The filter's later changes reach the renderer too.
    ComponentOf<MeshFilter>(gameObject).SetSharedMesh(kInstanceIDNone);
    EXPECT_EQ(renderer.GetCachedMesh(), nullptr);
    // Dropping the mesh must also take the renderer off its user list, or the mesh would go on
    // sending it messages.
    EXPECT_EQ(mesh.GetUsers().GetLinkCount(), 0u);
}

TEST_F(MeshRendererTest, ANewSharedMeshClearsTheSubsetTableMovesTheLinkAndChangesTheBounds)
{
    Mesh& first = MakeMesh({kLowBox, kHighBox});
    Mesh& second = MakeMesh({kHighBox});
    GameObject& gameObject = MakeGameObject("Crate", {"Transform", "MeshFilter", "MeshRenderer"});
    MeshFilter& filter = ComponentOf<MeshFilter>(gameObject);
    MeshRenderer& renderer = ComponentOf<MeshRenderer>(gameObject);
    filter.SetSharedMesh(first.GetInstanceID());
    renderer.SetMaterialCount(2);
    renderer.SetSubsetIndex(0, 1);
    renderer.SetSubsetIndex(1, 1);
    // Both materials use sub-mesh 1, so the low box of sub-mesh 0 does not count.
    EXPECT_EQ(LocalBoundsOf(renderer), kHighBox);
    // With a subset table in place, the renderer names its shared mesh as the static batch mesh;
    // once the table is cleared below, it names none.
    EXPECT_EQ(renderer.GetStaticBatchMeshID(), first.GetInstanceID());

    filter.SetSharedMesh(second.GetInstanceID());
    EXPECT_EQ(renderer.GetSubsetIndexCount(), 0);
    EXPECT_EQ(renderer.GetStaticBatchMeshID(), kInstanceIDNone);
    EXPECT_EQ(LocalBoundsOf(renderer), second.GetLocalAABB());
    EXPECT_EQ(first.GetUsers().GetLinkCount(), 0u);
    EXPECT_EQ(second.GetUsers().GetLinkCount(), 1u);

    // Pushing the mesh already cached changes nothing: the new table stays.
    renderer.SetSubsetIndex(0, 0);
    filter.SetSharedMesh(second.GetInstanceID());
    // Setting a single index made a table with one entry for each of the two materials, hence 2. A
    // push that cleared the table again would give 0.
    EXPECT_EQ(renderer.GetSubsetIndexCount(), 2);
}

TEST_F(MeshRendererTest, LocalBoundsInEachCase)
{
    Mesh& mesh = MakeMesh({kLowBox, kHighBox});
    // From (0, 0, 0) to (4, 6, 2), the smallest box around both sub-meshes.
    const AABB unionBox(Vector3f(2.0f, 3.0f, 1.0f), Vector3f(2.0f, 3.0f, 1.0f));
    struct Case
    {
        const char* what;
        bool withMesh;
        std::vector<int> subsets; // one per material; empty: no subset table
        AABB expected;
    };
    // The mesh has sub-meshes 0 and 1, so index 5 counts as 1 and {0, 0, 5} gives the union of low
    // and high. In the last row both materials name sub-mesh 0, and the high box must stay out
    // although the mesh contains it.
    const Case cases[] = {
        {"no mesh", false, {}, kZeroAABB},
        {"no subset table", true, {}, unionBox},
        {"one material", true, {1}, kHighBox},
        {"two materials, union", true, {0, 1}, unionBox},
        {"three materials, sub-mesh past the end takes the last", true, {0, 0, 5}, unionBox},
        {"two materials on one sub-mesh", true, {0, 0}, kLowBox},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new object for each case, so no material count or subset table carries over.
        GameObject& gameObject = MakeGameObject("Crate", {"Transform", "MeshFilter", "MeshRenderer"});
        MeshRenderer& renderer = ComponentOf<MeshRenderer>(gameObject);
        // The mesh has to be set before the subsets, because a new mesh clears the subset table.
        if (c.withMesh)
            ComponentOf<MeshFilter>(gameObject).SetSharedMesh(mesh.GetInstanceID());
        if (!c.subsets.empty())
        {
            renderer.SetMaterialCount(static_cast<int>(c.subsets.size()));
            for (std::size_t i = 0; i < c.subsets.size(); ++i)
                renderer.SetSubsetIndex(static_cast<int>(i), c.subsets[i]);
        }
        EXPECT_EQ(LocalBoundsOf(renderer), c.expected);
    }
    // The index past the end is taken without a log message.
    EXPECT_TRUE(s_Messages.empty());
}

TEST_F(MeshRendererTest, MeshMessagesRefreshBoundsAndADeletedMeshDrawsNothingUntilReplaced)
{
    Mesh& mesh = MakeMesh({kLowBox});
    GameObject& gameObject = MakeGameObject("Crate", {"Transform", "MeshFilter", "MeshRenderer"});
    MeshRenderer& renderer = ComponentOf<MeshRenderer>(gameObject);
    ComponentOf<MeshFilter>(gameObject).SetSharedMesh(mesh.GetInstanceID());
    EXPECT_EQ(LocalBoundsOf(renderer), kLowBox);

    // Bounds are cached until the mesh says they changed.
    mesh.SetLocalAABB(kHighBox);
    // Setting the box on the mesh sends no message by itself, so the renderer still answers with
    // the old one.
    EXPECT_EQ(LocalBoundsOf(renderer), kLowBox);
    mesh.NotifyBoundsChanged();
    EXPECT_EQ(LocalBoundsOf(renderer), kHighBox);
    mesh.SetLocalAABB(kLowBox);
    // The second way to a refresh: the message for a modified mesh makes the renderer take up the
    // new box just as the bounds message does.
    mesh.NotifyUsers(kMessageOnDidModifyMesh);
    EXPECT_EQ(LocalBoundsOf(renderer), kLowBox);

    // Read before the mesh is destroyed, for the comparison after it.
    const InstanceID meshID = mesh.GetInstanceID();
    DestroyObjectChecked(&mesh);
    EXPECT_EQ(renderer.GetCachedMesh(), nullptr);
    // Only the pointer is dropped and the ID stays. Updating the cached mesh therefore looks for
    // an ID that no longer leads to an object, and must end with null again.
    EXPECT_EQ(renderer.GetSharedMeshID(), meshID);
    EXPECT_EQ(LocalBoundsOf(renderer), kZeroAABB);
    renderer.UpdateCachedMesh();
    EXPECT_EQ(renderer.GetCachedMesh(), nullptr);

    Mesh& replacement = MakeMesh({kHighBox});
    ComponentOf<MeshFilter>(gameObject).SetSharedMesh(replacement.GetInstanceID());
    EXPECT_EQ(renderer.GetCachedMesh(), &replacement);
    EXPECT_EQ(LocalBoundsOf(renderer), kHighBox);
    EXPECT_TRUE(s_Messages.empty());
}

TEST_F(MeshRendererTest, ADestroyedRendererLeavesTheMeshUserListFirst)
{
    Mesh& mesh = MakeMesh({kLowBox});
    GameObject& gameObject = MakeGameObject("Crate", {"Transform", "MeshFilter", "MeshRenderer"});
    ComponentOf<MeshFilter>(gameObject).SetSharedMesh(mesh.GetInstanceID());
    ASSERT_EQ(mesh.GetUsers().GetLinkCount(), 1u);
    // Only the renderer goes; the filter and its GameObject stay and still name the mesh.
    DestroyObjectChecked(&ComponentOf<MeshRenderer>(gameObject));
    EXPECT_EQ(mesh.GetUsers().GetLinkCount(), 0u);
    // Nobody is left to hear these.
    mesh.NotifyBoundsChanged();
    // Deleting the mesh also sends a message to its users, so a link left behind would lead to the
    // destroyed renderer here.
    DestroyObjectChecked(&mesh);
}

TEST_F(MeshRendererTest, ReadingTheInstantiatedMeshTwiceGivesOneCopyThatBecomesTheSharedMesh)
{
    Mesh& mesh = MakeMesh({kLowBox});
    mesh.SetName("Rock");
    GameObject& gameObject = MakeGameObject("Crate", {"Transform", "MeshFilter", "MeshRenderer"});
    MeshFilter& filter = ComponentOf<MeshFilter>(gameObject);
    filter.SetSharedMesh(mesh.GetInstanceID());

    Mesh* copy = filter.GetInstantiatedMesh();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &mesh);
    EXPECT_STREQ(copy->GetName(), "Rock Instance");
    // The first call made the copy the filter's shared mesh, and the second finds it there and
    // returns it without copying again.
    EXPECT_EQ(filter.GetInstantiatedMesh(), copy);
    EXPECT_EQ(filter.GetSharedMesh(), copy);
    EXPECT_EQ(ComponentOf<MeshRenderer>(gameObject).GetCachedMesh(), copy);
    // The renderer was the original's only user and has moved on to the copy.
    EXPECT_EQ(mesh.GetUsers().GetLinkCount(), 0u);

    // Without a mesh the filter gets a new empty one of its own.
    GameObject& empty = MakeGameObject("Empty", {"Transform", "MeshFilter"});
    // This object has no renderer, so the filter has to manage without one to tell.
    Mesh* made = ComponentOf<MeshFilter>(empty).GetInstantiatedMesh();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(ComponentOf<MeshFilter>(empty).GetSharedMeshID(), made->GetInstanceID());
}

// A mesh that is not readable keeps no CPU data after its upload: a component
// asking for its own copy gets one read from the mesh's file, never the
// asset the other renderers share.
TEST_F(MeshRendererTest, TheInstantiatedMeshOfANonReadableSharedMeshIsACopyFromItsFile)
{
    CreateFileSystem();
    AsyncReadManagerCreate();
    // A writable array, because mkdtemp replaces the X characters in place; the folder name is
    // read from it only afterwards.
    char pattern[] = "/tmp/orvix-meshes-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string folder = pattern;
    // Lets the short name "m.assets" below lead to the file in the temporary folder. The previous
    // folder is kept to be put back at the end.
    const std::string previousFolder = SetCurrentFolder(folder.c_str());
    ASSERT_NE(nullptr, CreatePersistentManager());
    {
        Mesh& stored = MakeMesh({kLowBox, kHighBox});
        stored.SetName("Rock");
        // Set before writing, so that the mesh loaded from the file is not readable either.
        stored.SetIsReadable(false);
        SerializedFileWriter writer{SerializedFileWriterSettings()};
        ASSERT_TRUE(writer.AddObject(stored, 1));
        ASSERT_TRUE(writer.WriteToFile((folder + "/m.assets").c_str()));
        // The original goes before anything is loaded, so the mesh found below can only come from
        // the file.
        DestroyObjectChecked(&stored);
    }
    // Path ID 1 is the number the mesh was added under in the writer, and following the reference
    // loads it.
    auto* shared = dynamic_cast<Mesh*>(
        DereferencePPtr(GetPersistentManager().PathAndPathIDToInstanceID("m.assets", 1)));
    ASSERT_NE(nullptr, shared);
    ASSERT_EQ(nullptr, shared->GetVertexData().GetDataPtr()) << "no CPU data after the upload";
    MeshRenderer& first = MakeRenderer(shared);
    // A second user of the shared mesh, to show that a private copy for the first leaves it alone.
    MeshRenderer& second = MakeRenderer(shared);
    MeshFilter& filter = ComponentOf<MeshFilter>(*first.GetGameObjectPtr());

    Mesh* own = filter.GetInstantiatedMesh();
    ASSERT_NE(nullptr, own);
    EXPECT_NE(shared, own);
    EXPECT_STREQ("Rock", shared->GetName());
    EXPECT_STREQ("Rock Instance", own->GetName());
    EXPECT_EQ(shared->GetVertexCount(), own->GetVertexCount());
    // Counts, bounds and sub-meshes match although the shared mesh in memory has no vertex data to
    // copy from.
    EXPECT_EQ(2u, own->GetSubMeshCount());
    EXPECT_EQ(shared->GetLocalAABB(), own->GetLocalAABB());
    // Although it was read from the file, the copy does not count as an object of that file.
    EXPECT_FALSE(own->IsPersistent());
    EXPECT_EQ(own, first.GetCachedMesh());
    EXPECT_EQ(shared, second.GetCachedMesh());
    EXPECT_EQ(own, filter.GetInstantiatedMesh()) << "made once";
    // An edit through the component's own mesh stays there.
    own->Clear(false);
    // Three vertices for each of the two boxes, unchanged by clearing the copy.
    EXPECT_EQ(3u * 2u, shared->GetVertexCount());
    EXPECT_TRUE(s_Messages.empty());

    // A mesh that kept no data and has no file cannot be copied: reported,
    // and the component keeps drawing the shared mesh.
    Mesh& runtime = MakeMesh({kLowBox});
    runtime.SetName("Made");
    runtime.SetIsReadable(false);
    // This drops the vertex data, as the next check confirms, and a mesh made at run time has no
    // file to read it back from.
    runtime.OnAfterLoad(kAfterLoadCreatedAtRuntime);
    ASSERT_EQ(nullptr, runtime.GetVertexData().GetDataPtr());
    MeshRenderer& third = MakeRenderer(&runtime);
    EXPECT_EQ(nullptr, ComponentOf<MeshFilter>(*third.GetGameObjectPtr()).GetInstantiatedMesh());
    EXPECT_EQ(&runtime, third.GetCachedMesh());
    EXPECT_STREQ("Made", runtime.GetName());
    // The list was empty a moment ago, so this one message comes from the refused copy.
    ASSERT_EQ(1u, s_Messages.size());
    EXPECT_EQ("Mesh 'Made' is not readable and kept no data: no copy of it can be made for 'Crate'",
              s_Messages[0].text);

    // The objects go while the managers they were loaded through still exist, and the managers
    // follow in the reverse order of their creation. The working folder is put back before the
    // temporary one is deleted.
    DestroyAllObjectsForTest();
    DestroyPersistentManager();
    AsyncReadManagerDestroy();
    SetCurrentFolder(previousFolder.c_str());
    DestroyFileSystem();
    std::filesystem::remove_all(folder);
}

TEST_F(MeshRendererTest, InternalNumbersAndAdditionalStreams)
{
    Mesh& mesh = MakeMesh({kLowBox});
    Mesh& colours = MakeMesh({kLowBox});
    GameObject& gameObject = MakeGameObject("Crate", {"Transform", "MeshFilter", "MeshRenderer"});
    MeshRenderer& renderer = ComponentOf<MeshRenderer>(gameObject);
    // Zero stands for no mesh, which works because a mesh's own index is checked below not to be
    // zero.
    EXPECT_EQ(renderer.GetMeshInternalID(), 0);
    EXPECT_TRUE(renderer.CanRenderMultiple());
    ComponentOf<MeshFilter>(gameObject).SetSharedMesh(mesh.GetInstanceID());
    EXPECT_NE(mesh.GetMeshIndex(), 0u);
    EXPECT_EQ(renderer.GetMeshInternalID(), static_cast<int>(mesh.GetMeshIndex()));
    // The number follows the mesh in use and not merely the presence of one.
    EXPECT_NE(renderer.GetMeshInternalID(), static_cast<int>(colours.GetMeshIndex()));

    EXPECT_EQ(renderer.GetAdditionalVertexStreams(), nullptr);
    renderer.SetAdditionalVertexStreams(&colours);
    EXPECT_EQ(renderer.GetAdditionalVertexStreams(), &colours);
    DestroyObjectChecked(&colours);
    // After the streams' mesh is destroyed the getter gives null and not the old address, and
    // setting null on top of that is allowed.
    EXPECT_EQ(renderer.GetAdditionalVertexStreams(), nullptr);
    renderer.SetAdditionalVertexStreams(nullptr);
    EXPECT_EQ(renderer.GetAdditionalVertexStreams(), nullptr);
}
TEST_F(MeshRendererTest, MaterialsDrawTheirSubMeshesAndExtraMaterialsRepeatTheLast)
{
    Mesh& mesh = MakeMesh({kLowBox, kHighBox});
    MeshRenderer& renderer = MakeRenderer(&mesh);
    renderer.SetMaterialCount(3);
    // With a property block present, each of the three slots has to apply it before its draw,
    // which the count at the end checks.
    renderer.GetOrCreatePropertyBlock();
    RenderAllMaterials(renderer, m_Positions);
    ASSERT_EQ(Draws().size(), 3u);
    // Three materials meet two sub-meshes: slots 0 and 1 take their own, and slot 2 falls back to
    // sub-mesh 1, so the last two draws start at the same index byte.
    const std::uint32_t firstBytes[] = {0, mesh.GetSubMesh(1).firstByte, mesh.GetSubMesh(1).firstByte};
    for (std::size_t i = 0; i < Draws().size(); ++i)
    {
        ASSERT_EQ(Draws()[i].ranges.size(), 1u);
        EXPECT_EQ(Draws()[i].ranges[0].firstIndexByte, firstBytes[i]) << "material " << i;
        EXPECT_EQ(Draws()[i].ranges[0].indexCount, 3u);
        EXPECT_EQ(Draws()[i].streams, std::vector<VertexBuffer*>{mesh.GetVertexBuffer(0)});
    }
    EXPECT_EQ(TestDevice().propertyBlocksApplied, 3);
}

TEST_F(MeshRendererTest, NoMeshOrADestroyedMeshDrawsNothingUntilAMeshIsSetAgain)
{
    MeshRenderer& without = MakeRenderer(nullptr);
    RenderAllMaterials(without, m_Positions);
    Mesh& mesh = MakeMesh({kLowBox});
    MeshRenderer& renderer = MakeRenderer(&mesh);
    DestroyObjectChecked(&mesh);
    RenderAllMaterials(renderer, m_Positions);
    // Covers both renderers, the one that never had a mesh and the one that lost it, as nothing
    // has cleared the list since SetUp.
    EXPECT_TRUE(Draws().empty());
    EXPECT_TRUE(s_Messages.empty());

    Mesh& replacement = MakeMesh({kHighBox});
    static_cast<MeshFilter*>(renderer.GetGameObjectPtr()->QueryComponentExactClassID(MeshFilter::kClassID))
        ->SetSharedMesh(replacement.GetInstanceID());
    RenderAllMaterials(renderer, m_Positions);
    // One draw also shows that such a renderer has a material slot without setting one, so the
    // list above was not empty for want of slots.
    EXPECT_EQ(Draws().size(), 1u);
}

TEST_F(MeshRendererTest, AdditionalStreamsAreBoundAfterTheMeshUntilTheirMeshIsGone)
{
    Mesh& mesh = MakeMesh({kLowBox});
    Mesh& colours = *static_cast<Mesh*>(
        Object::CreateByClassID(Mesh::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    colours.Reset();
    // Holds colours alone, one for each vertex of the mesh it is drawn with.
    colours.ResizeVertices(mesh.GetVertexCount(), 1u << kShaderChannelColor);
    colours.OnAfterLoad(kAfterLoadCreatedAtRuntime);
    MeshRenderer& renderer = MakeRenderer(&mesh);
    renderer.SetAdditionalVertexStreams(&colours);
    ChannelAssigns channels = m_Positions;
    // The pass has to ask for colour as well, since the positions-only channels have no use for
    // the second stream.
    channels.Bind(kShaderChannelColor, 1);
    RenderAllMaterials(renderer, channels);
    // Fetched while the mesh still exists, because the first draw is compared with it after the
    // mesh has gone.
    VertexBuffer* const colourBuffer = colours.GetVertexBuffer(0);
    ASSERT_NE(colourBuffer, nullptr);
    // The freed buffer's address may come back: compare buffer numbers.
    const int colourBufferID = MemoryBufferGfxDevice::Id(colourBuffer);
    DestroyObjectChecked(&colours);
    RenderAllMaterials(renderer, channels);
    ASSERT_EQ(Draws().size(), 2u);
    EXPECT_EQ(Draws()[0].streams, (std::vector<VertexBuffer*>{mesh.GetVertexBuffer(0), colourBuffer}));
    // Then the colour comes from a default stream.
    ASSERT_EQ(Draws()[1].streams.size(), 2u);
    EXPECT_EQ(Draws()[1].streams[0], mesh.GetVertexBuffer(0));
    EXPECT_NE(MemoryBufferGfxDevice::Id(Draws()[1].streams[1]), colourBufferID);
}

TEST_F(MeshRendererTest, RunsOfRenderersReachTheBatchedDrawing)
{
    // Two renderers statically batched into one combined mesh: one draw over
    // both index ranges.
    Mesh& combined = MakeMesh({kLowBox, kHighBox});
    MeshRenderer& first = MakeRenderer(&combined);
    MeshRenderer& second = MakeRenderer(&combined);
    first.SetSubsetIndex(0, 0);
    second.SetSubsetIndex(0, 1);
    // Both renderers have to name the same static batch mesh, otherwise the single draw below
    // would not test static batching.
    ASSERT_EQ(first.GetStaticBatchMeshID(), combined.GetInstanceID());
    ASSERT_EQ(second.GetStaticBatchMeshID(), combined.GetInstanceID());
    ASSERT_TRUE(first.CanRenderMultiple());
    // Built after the subset indices are set, as each node copies its sub-mesh index: 0 for the
    // first and 1 for the second.
    RenderNode staticNodes[2] = {NodeOf(first), NodeOf(second)};
    first.RenderMultiple(RenderNodeRun{staticNodes, 2, true}, m_Positions);
    ASSERT_EQ(Draws().size(), 1u);
    // One range for each renderer, the second starting at the index bytes of sub-mesh 1.
    EXPECT_EQ(Draws()[0].ranges.size(), 2u);
    EXPECT_EQ(Draws()[0].ranges[1].firstIndexByte, combined.GetSubMesh(1).firstByte);

    // Two small meshes merge into one dynamic draw, unless one of them has
    // additional streams: then each is drawn on its own.
    Mesh& low = MakeMesh({kLowBox});
    Mesh& high = MakeMesh({kHighBox});
    MeshRenderer& lowRenderer = MakeRenderer(&low);
    MeshRenderer& highRenderer = MakeRenderer(&high);
    RenderNode smallNodes[2] = {NodeOf(lowRenderer), NodeOf(highRenderer)};
    Draws().clear();
    lowRenderer.RenderMultiple(RenderNodeRun{smallNodes, 2, true}, m_Positions);
    ASSERT_EQ(Draws().size(), 1u);
    // Three indices from each of the two triangles, merged into a single range.
    EXPECT_EQ(Draws()[0].ranges[0].indexCount, 6u);

    // Only one of the two has additional streams, and that is enough to split the pair. The nodes
    // are used again as they are, since they point at the renderers.
    highRenderer.SetAdditionalVertexStreams(&low);
    Draws().clear();
    lowRenderer.RenderMultiple(RenderNodeRun{smallNodes, 2, true}, m_Positions);
    ASSERT_EQ(Draws().size(), 2u);
    // The second draw belongs to the second node: its own buffer comes first and the additional
    // one after it.
    EXPECT_EQ(Draws()[1].streams, (std::vector<VertexBuffer*>{high.GetVertexBuffer(0), low.GetVertexBuffer(0)}));
    EXPECT_TRUE(s_Messages.empty());
}
} // namespace
