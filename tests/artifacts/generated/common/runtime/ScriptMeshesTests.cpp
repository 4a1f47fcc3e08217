// OrvixEngine.Mesh, MeshFilter and the renderer family from script code: the
// readability guard, channel and index transfers (arrays and lists), layout
// clearing, material slots, bounds, lightmap and sorting values, line points,
// and every binding name the classes ask for.
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Runtime/Camera/LineRenderer/LineRenderer.h"
#include "Runtime/Camera/MeshRenderer/MeshFilter.h"
#include "Runtime/Camera/MeshRenderer/MeshRenderer.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Mesh.h"
#include "Scripts/OrvixEngine/MeshFilter.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/artifacts/generated/common/runtime/ScriptMeshesSupport.h"

#include <functional>

namespace
{
using namespace ScriptMeshTesting;

// Adds nothing of its own; it gives these tests their suite name over the shared fixture, whose
// set-up installs the memory-backed device before a test makes its first mesh.
class ScriptMeshes : public ScriptMeshWorld
{
};

TEST_F(ScriptMeshes, UnreadableMeshRefusesEveryAccessByNameButKeepsCountsAndClear)
{
    OrvixEngine::Mesh* mesh = MakeQuad("Rock");
    mesh->set_normals(Filled<Vector3>(4, {0, 0, 1}));
    // This must come after the quad and its normals are filled in, because the setters would be
    // refused on an unreadable mesh.
    NativeOf<::Mesh>(mesh)->SetIsReadable(false);
    EXPECT_FALSE(mesh->get_canAccess());

    struct Case
    {
        const char* message;
        std::function<std::int32_t()> call; // the answered array's length, 0 for setters
    };
    // The rows that pass null show that the readability check comes before the argument is looked
    // at: the report is the refusal and nothing else. The float and byte colour getters share the
    // word colors, so their two messages are the same.
    const Case cases[] = {
        {"Not allowed to access vertices on mesh 'Rock'", [&] { return mesh->get_vertices()->Length(); }},
        {"Not allowed to access vertices on mesh 'Rock'", [&] { mesh->set_vertices(nullptr); return 0; }},
        {"Not allowed to access normals on mesh 'Rock'", [&] { return mesh->get_normals()->Length(); }},
        {"Not allowed to access tangents on mesh 'Rock'", [&] { return mesh->get_tangents()->Length(); }},
        {"Not allowed to access uv on mesh 'Rock'", [&] { return mesh->get_uv()->Length(); }},
        {"Not allowed to access uv2 on mesh 'Rock'", [&] { return mesh->get_uv2()->Length(); }},
        {"Not allowed to access uvs on mesh 'Rock'", [&] { mesh->SetUVs(0, nullptr); return 0; }},
        {"Not allowed to access colors on mesh 'Rock'", [&] { return mesh->get_colors()->Length(); }},
        {"Not allowed to access colors on mesh 'Rock'", [&] { return mesh->get_colors32()->Length(); }},
        {"Not allowed to access triangles on mesh 'Rock'", [&] { return mesh->get_triangles()->Length(); }},
        {"Not allowed to call GetTriangles() on mesh 'Rock'", [&] { return mesh->GetTriangles(0)->Length(); }},
        {"Not allowed to call SetTriangles() on mesh 'Rock'",
         [&] { mesh->SetTriangles(static_cast<ScriptArray<std::int32_t>*>(nullptr), 0); return 0; }},
        {"Not allowed to call GetIndices() on mesh 'Rock'", [&] { return mesh->GetIndices(0)->Length(); }},
        {"Not allowed to call RecalculateBounds() on mesh 'Rock'", [&] { mesh->RecalculateBounds(); return 0; }},
    };
    for (const Case& c : cases)
    {
        ReportCapture reports;
        // The getters' length is read straight from the result, so a refused getter has to return
        // an empty array and not null.
        EXPECT_EQ(0, c.call()) << c.message;
        // The ASSERT stops the test before the first message is indexed. Exactly one report is
        // wanted, so a getter that calls another guarded one must not report twice.
        ASSERT_EQ(1u, reports.Messages().size()) << c.message;
        EXPECT_EQ(c.message, reports.Messages()[0]);
        EXPECT_EQ(mesh->GetInstanceID(), reports.InstanceIDs()[0]);
    }

    // A new capture covers the calls that must stay silent: both counts, MarkDynamic and Clear are
    // open to script code even on an unreadable mesh.
    ReportCapture reports;
    EXPECT_EQ(4, mesh->get_vertexCount());
    EXPECT_EQ(1, mesh->get_subMeshCount());
    mesh->MarkDynamic();
    EXPECT_EQ(0, NativeOf<::Mesh>(mesh)->GetStateFlags() & ::Mesh::kDynamic) << "silently ignored";
    mesh->Clear();
    EXPECT_EQ(0, mesh->get_vertexCount());
    EXPECT_TRUE(reports.Messages().empty());
}

TEST_F(ScriptMeshes, ChannelsRoundTripAndAbsentOnesAreEmptyWithoutMessage)
{
    OrvixEngine::Mesh* mesh = MakeQuad();
    // This capture lasts to the end of the test, so the final check covers the reads of absent
    // channels and all the valid transfers.
    ReportCapture reports;
    EXPECT_EQ(0, mesh->get_normals()->Length());
    EXPECT_EQ(0, mesh->get_tangents()->Length());
    EXPECT_EQ(0, mesh->get_uv()->Length());
    EXPECT_EQ(0, mesh->get_colors()->Length());

    ScriptArray<Vector3>* vertices = mesh->get_vertices();
    ASSERT_EQ(4, vertices->Length());
    // Corner 2 of the quad is (1, 1, 0), the only one with both x and y at 1, so a shift in the
    // vertex order would show.
    EXPECT_EQ(1.0f, vertices->At(2).x);
    EXPECT_EQ(1.0f, vertices->At(2).y);

    // Four different normals are used so that a wrong stride or order gives a wrong component.
    // With equal values, such as the tangents below, it could go unseen.
    mesh->set_normals(ArrayOf<Vector3>({{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}}));
    mesh->set_tangents(Filled<Vector4>(4, {1, 0, 0, -1}));
    mesh->set_uv(ArrayOf<Vector2>({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    mesh->set_uv2(Filled<Vector2>(4, {0.25f, 0.75f}));
    mesh->set_colors32(ArrayOf<Color32>({{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {1, 2, 3, 4}}));
    EXPECT_EQ(1.0f, mesh->get_normals()->At(2).x);
    EXPECT_EQ(-1.0f, mesh->get_normals()->At(3).z);
    EXPECT_EQ(-1.0f, mesh->get_tangents()->At(1).w);
    EXPECT_EQ(1.0f, mesh->get_uv()->At(2).y);
    EXPECT_EQ(0.75f, mesh->get_uv2()->At(3).y);
    EXPECT_EQ(3, mesh->get_colors32()->At(3).b);
    EXPECT_EQ(1.0f, mesh->get_colors()->At(1).g) << "stored bytes read as byte / 255";
    // 0.25 has to come back exactly. Held as a byte it would be 64 and read as 64 / 255, about
    // 0.251, so this setter must replace the byte colours with a format that keeps floats.
    mesh->set_colors(Filled<Color>(4, {0.5f, 0.25f, 1.0f, 1.0f}));
    EXPECT_EQ(0.25f, mesh->get_colors()->At(0).g);

    std::int32_t expected[] = {0, 1, 2, 0, 2, 3};
    ScriptArray<std::int32_t>* triangles = mesh->get_triangles();
    ASSERT_EQ(6, triangles->Length());
    for (std::int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], triangles->At(i));
    EXPECT_TRUE(reports.Messages().empty());
}

TEST_F(ScriptMeshes, NullOrEmptyArraysRemoveTheirChannel)
{
    struct Case
    {
        const char* name;
        // The channel is looked up in the native vertex data, since a getter that returns an empty
        // array wouldn't prove that the channel left the layout.
        int channel;
        std::function<void(OrvixEngine::Mesh*)> fill;
        std::function<void(OrvixEngine::Mesh*, bool)> clear; // empty array when true, else null
    };
    // The two colour rows name the same channel, because float and byte colours are two ways to
    // fill one channel and either setter can remove it.
    const Case cases[] = {
        {"normals", kShaderChannelNormal, [](auto* m) { m->set_normals(Filled<Vector3>(4, {0, 0, 1})); },
         [](auto* m, bool e) { m->set_normals(e ? ScriptArrayNew<Vector3>(0) : nullptr); }},
        {"tangents", kShaderChannelTangent, [](auto* m) { m->set_tangents(Filled<Vector4>(4, {1, 0, 0, 1})); },
         [](auto* m, bool e) { m->set_tangents(e ? ScriptArrayNew<Vector4>(0) : nullptr); }},
        {"colors", kShaderChannelColor, [](auto* m) { m->set_colors(Filled<Color>(4, {1, 1, 1, 1})); },
         [](auto* m, bool e) { m->set_colors(e ? ScriptArrayNew<Color>(0) : nullptr); }},
        {"colors32", kShaderChannelColor, [](auto* m) { m->set_colors32(Filled<Color32>(4, {1, 2, 3, 4})); },
         [](auto* m, bool e) { m->set_colors32(e ? ScriptArrayNew<Color32>(0) : nullptr); }},
        {"uv", kShaderChannelTexCoord0, [](auto* m) { m->set_uv(Filled<Vector2>(4, {1, 1})); },
         [](auto* m, bool e) { m->set_uv(e ? ScriptArrayNew<Vector2>(0) : nullptr); }},
        {"uv2", kShaderChannelTexCoord1, [](auto* m) { m->set_uv2(Filled<Vector2>(4, {1, 1})); },
         [](auto* m, bool e) { m->set_uv2(e ? ScriptArrayNew<Vector2>(0) : nullptr); }},
    };
    for (const Case& c : cases)
    {
        for (bool empty : {false, true})
        {
            // A new quad for each round keeps the null case and the empty case apart, so the
            // second doesn't start from a mesh that the first has already stripped.
            OrvixEngine::Mesh* mesh = MakeQuad();
            c.fill(mesh);
            // Without this the later check would also pass for a fill that never added the
            // channel.
            ASSERT_TRUE(NativeOf<::Mesh>(mesh)->GetVertexData().HasChannel(c.channel)) << c.name;
            ReportCapture reports;
            c.clear(mesh, empty);
            EXPECT_FALSE(NativeOf<::Mesh>(mesh)->GetVertexData().HasChannel(c.channel)) << c.name << empty;
            EXPECT_TRUE(reports.Messages().empty()) << c.name;
            // Removing a channel must not touch the positions, so the four vertices stay.
            EXPECT_EQ(4, mesh->get_vertexCount());
        }
    }
}

TEST_F(ScriptMeshes, ContentErrorsAreLoggedAndLeaveTheMeshUnchanged)
{
    OrvixEngine::Mesh* mesh = MakeQuad();
    mesh->set_normals(Filled<Vector3>(4, {0, 0, 1}));
    ReportCapture reports;
    // Three normals are one too few for four vertices and the five uv2 values below are one too
    // many: the length must match the vertex count exactly.
    mesh->set_normals(Filled<Vector3>(3, {1, 0, 0}));
    mesh->set_uv2(Filled<Vector2>(5, {1, 0}));
    // The triangles still refer to vertices up to index 3, so cutting the mesh to two vertices
    // would leave them pointing past the end.
    mesh->set_vertices(Filled<Vector3>(2, {0, 0, 0}));
    mesh->SetTriangles(ArrayOf<std::int32_t>({0, 1}), 0);
    // Four vertices allow indices 0 to 3, so 9 is refused although the count of three is fine.
    mesh->SetTriangles(ArrayOf<std::int32_t>({0, 1, 9}), 0);
    // The quad has one sub-mesh, so index 3 doesn't exist. The call is made only for its message,
    // and the result is dropped.
    mesh->GetTriangles(3);
    EXPECT_EQ(1, reports.CountContaining("Mesh.normals is out of bounds."));
    EXPECT_EQ(1, reports.CountContaining("Mesh.uv2 is out of bounds."));
    EXPECT_EQ(1, reports.CountContaining("Mesh.vertices is too small."));
    EXPECT_EQ(1, reports.CountContaining("must be a multiple of 3"));
    EXPECT_EQ(1, reports.CountContaining("IndexCount: 3, VertexCount: 4"));
    EXPECT_EQ(1, reports.CountContaining("Failed getting triangles. Submesh index is out of bounds."));
    EXPECT_EQ(4, mesh->get_vertexCount());
    // The refused array held 1 in x and the accepted one 0, so reading 0 shows that no part of the
    // bad array was copied in before the refusal.
    EXPECT_EQ(0.0f, mesh->get_normals()->At(1).x);
    EXPECT_EQ(6, mesh->get_triangles()->Length());
}

TEST_F(ScriptMeshes, SubMeshTrianglesAndIndices)
{
    OrvixEngine::Mesh* mesh = MakeQuad();
    ::Mesh* native = NativeOf<::Mesh>(mesh);
    native->SetSubMeshCount(3, true);
    // Sub-mesh 0 keeps the quad's six indices and sub-mesh 1 is still empty, so the whole mesh
    // then has 6 + 0 + 3 = 9.
    mesh->SetTriangles(ArrayOf<std::int32_t>({1, 2, 3}), 2);
    EXPECT_EQ(3, mesh->get_subMeshCount()) << "SetTriangles keeps the count";
    EXPECT_EQ(3, mesh->GetIndices(2)->Length());
    EXPECT_EQ(9, mesh->get_triangles()->Length()) << "every sub-mesh, appended";

    // A list: only its first count elements, however long its backing array.
    auto* list = ScriptNew<ScriptList<std::int32_t>>(16);
    for (std::int32_t index : {3, 2, 1, 0, 1, 2})
        list->Add(index);
    // Guards the point of the case: if the list had no spare room, reading the whole backing array
    // would give the same six indices and the test would prove nothing.
    ASSERT_GT(list->get_Capacity(), list->get_Count());
    mesh->SetTriangles(list, 1);
    ScriptArray<std::int32_t>* second = mesh->GetTriangles(1);
    ASSERT_EQ(6, second->Length());
    EXPECT_EQ(3, second->At(0));
    // SetTriangles takes either an array or a list, so the cast is needed to pick the list form
    // for a null.
    mesh->SetTriangles(static_cast<ScriptList<std::int32_t>*>(nullptr), 1);
    EXPECT_EQ(0, mesh->GetTriangles(1)->Length()) << "a null list empties the sub-mesh";

    // Three sub-meshes exist at this point, so the setter has to drop the other two rather than
    // just fill the first.
    mesh->set_triangles(ArrayOf<std::int32_t>({2, 1, 0}));
    EXPECT_EQ(1, mesh->get_subMeshCount()) << "the setter leaves one sub-mesh";
    EXPECT_EQ(3, mesh->GetTriangles(0)->Length());
}

TEST_F(ScriptMeshes, ListsUseTheirCountAndSetUVsTakesTwoFloatsPerVertex)
{
    OrvixEngine::Mesh* mesh = Keep(ScriptNew<OrvixEngine::Mesh>());
    // The room for 32 elements is far more than the three added, so a transfer that went by the
    // backing array would give 32 vertices.
    auto* positions = ScriptNew<ScriptList<Vector3>>(32);
    for (int i = 0; i < 3; ++i)
        positions->Add(Vector3{float(i), 0, 0});
    // On an empty mesh the positions decide the vertex count, so they must go in before the
    // normals, colours and uvs, whose lengths are checked against it.
    mesh->SetVertices(positions);
    EXPECT_EQ(3, mesh->get_vertexCount());

    auto* normals = ScriptNew<ScriptList<Vector3>>(8);
    for (int i = 0; i < 3; ++i)
        normals->Add(Vector3{0, 1, 0});
    mesh->SetNormals(normals);
    EXPECT_EQ(3, mesh->get_normals()->Length());

    auto* colors = ScriptNew<ScriptList<Color32>>(8);
    for (int i = 0; i < 3; ++i)
        colors->Add(Color32{9, 8, 7, 6});
    mesh->SetColors(colors);
    EXPECT_EQ(7, mesh->get_colors32()->At(2).b);

    auto* uvs = ScriptNew<ScriptList<Vector2>>(8);
    for (int i = 0; i < 3; ++i)
        uvs->Add(Vector2{float(i), 0.5f});
    ReportCapture reports;
    mesh->SetUVs(3, uvs);
    const ::Mesh* native = NativeOf<::Mesh>(mesh);
    ASSERT_TRUE(native->GetVertexData().HasChannel(kShaderChannelTexCoord0 + 3));
    EXPECT_EQ(2, native->GetVertexData().GetChannel(kShaderChannelTexCoord0 + 3).dimension);
    // Room for three vertices with two floats each. The pair of vertex i starts at 2 * i, so
    // elements 4 and 5 below are vertex 2, stored as (2, 0.5).
    float fourth[6] = {};
    native->GetUV(3, fourth, 2);
    EXPECT_EQ(2.0f, fourth[4]);
    EXPECT_EQ(0.5f, fourth[5]);
    // Sets 0 to 3 exist, so 4 is the first index outside. Unlike a wrong array length, it is
    // dropped in silence.
    mesh->SetUVs(4, uvs);
    EXPECT_TRUE(reports.Messages().empty()) << "set 4 is ignored without a message";

    // A list of another element type (reached by reflection) is never read
    // past its backing array: three ints hold one position's bytes.
    auto* ints = ScriptNew<ScriptList<std::int32_t>>(3);
    for (std::int32_t value : {0, 0, 0})
        ints->Add(value);
    // The capacity must be exactly three for the sum to work: 3 ints of 4 bytes are 12 bytes, the
    // size of one position of three floats. Three elements taken as three positions would need 36
    // bytes.
    ASSERT_EQ(3, ints->get_Capacity());
    mesh->SetVerticesInternal(ints);
    EXPECT_EQ(1, mesh->get_vertexCount());
}

TEST_F(ScriptMeshes, ClearKeepsTheLayoutUnlessAskedNot)
{
    for (bool keep : {true, false})
    {
        OrvixEngine::Mesh* mesh = MakeQuad();
        mesh->set_normals(Filled<Vector3>(4, {0, 0, 1}));
        // Both forms are called as script code would write them, so the first branch also tests
        // that the default argument keeps the layout.
        if (keep)
            mesh->Clear();
        else
            mesh->Clear(false);
        EXPECT_EQ(0, mesh->get_vertexCount());
        // The flag itself is the expected value: the normal channel survives with no vertices in
        // it when the layout is kept, and is gone otherwise.
        EXPECT_EQ(keep, NativeOf<::Mesh>(mesh)->GetVertexData().HasChannel(kShaderChannelNormal)) << keep;
    }
}

TEST_F(ScriptMeshes, MeshFilterInstantiatesOnMeshButNotOnSharedMesh)
{
    GameObject* go = Make("filtered");
    auto* filter = go->AddComponent<OrvixEngine::MeshFilter>();
    ASSERT_NE(nullptr, filter);
    OrvixEngine::Mesh* shared = MakeQuad("Shared");
    filter->set_sharedMesh(shared);
    EXPECT_EQ(shared, filter->get_sharedMesh());
    // The first read of get_mesh makes a copy of the shared mesh and puts it into the filter. The
    // copy is a new object that the caller has to clean up, hence Keep.
    OrvixEngine::Mesh* own = Keep(filter->get_mesh());
    ASSERT_NE(nullptr, own);
    EXPECT_NE(shared, own);
    EXPECT_EQ("Shared Instance", MeshText(own->get_name()));
    EXPECT_EQ(own, filter->get_sharedMesh()) << "the copy became the filter's mesh";
    EXPECT_EQ(own, filter->get_mesh()) << "made once";
    // Setting null empties the filter without falling back to the mesh it was copied from.
    filter->set_mesh(nullptr);
    EXPECT_EQ(nullptr, filter->get_sharedMesh());
}

TEST_F(ScriptMeshes, MaterialSlotsGrowAndInstancingGettersCopyOnce)
{
    GameObject* go = Make("rendered");
    auto* renderer = go->AddComponent<OrvixEngine::MeshRenderer>();
    ASSERT_NE(nullptr, renderer);
    Renderer* native = NativeOf<Renderer>(renderer);

    // No slots: set_material makes one.
    native->SetMaterialCount(0);
    // With no slots there is no first material, and the getter must answer null instead of reading
    // slot 0.
    EXPECT_EQ(nullptr, renderer->get_sharedMaterial());
    Orvix::Material* shared = MakeMaterial();
    renderer->set_material(MaterialWrapper(shared));
    EXPECT_EQ(1, native->GetMaterialCount());

    // Three slots: only the first is replaced.
    Orvix::Material* other = MakeMaterial();
    // The three slots get a different material from the one set next, so a setter that wrote to
    // all of them would show up in slot 2.
    renderer->set_sharedMaterials(ArrayOf<OrvixEngine::Material*>(
        {MaterialWrapper(other), MaterialWrapper(other), MaterialWrapper(other)}));
    renderer->set_sharedMaterial(MaterialWrapper(shared));
    EXPECT_EQ(shared->GetInstanceID(), native->GetMaterial(0));
    EXPECT_EQ(other->GetInstanceID(), native->GetMaterial(2));

    OrvixEngine::Material* copy = renderer->get_material();
    ASSERT_NE(nullptr, copy);
    // get_material cloned the shared material, and the clone belongs to nobody else here, so its
    // ID is recorded with the test's other objects.
    m_Made.push_back(copy->GetInstanceID());
    EXPECT_NE(MaterialWrapper(shared), copy);
    EXPECT_EQ(copy, renderer->get_material()) << "the second read returns the same copy";
    EXPECT_EQ(copy, renderer->get_sharedMaterial()) << "the copy took the slot";
    ScriptArray<OrvixEngine::Material*>* shareds = renderer->get_sharedMaterials();
    ASSERT_EQ(3, shareds->Length());
    // Slot 1 still gives the wrapper of the original. Reading slot 0 through get_material cloned
    // that one slot and not its neighbours.
    EXPECT_EQ(MaterialWrapper(other), shareds->At(1)) << "shared getters never clone";

    // Index 5 needs six slots where there are three, so the call has to grow the array before it
    // stores the sub-mesh number 2.
    renderer->SetSubsetIndex(5, 2);
    EXPECT_EQ(6, native->GetMaterialCount()) << "slots grow to hold the index";
    EXPECT_EQ(2, native->GetSubsetIndex(5));

    EXPECT_EQ("System.NullReferenceException: material array is null",
              Raised([&] { renderer->set_materials(nullptr); }));
    EXPECT_EQ("System.NullReferenceException: material array is null",
              Raised([&] { renderer->set_sharedMaterials(nullptr); }));
    // The raise must come before any resizing, so the six slots remain after both refused calls.
    EXPECT_EQ(6, native->GetMaterialCount());
}

TEST_F(ScriptMeshes, BoundsLightmapAndSortingValues)
{
    GameObject* go = Make("valued");
    auto* renderer = go->AddComponent<OrvixEngine::MeshRenderer>();
    // Read before a MeshFilter is added: a renderer without a mesh answers with zero bounds and
    // doesn't raise.
    const OrvixEngine::Bounds empty = renderer->get_bounds();
    EXPECT_EQ(0.0f, empty.m_Center.x);
    EXPECT_EQ(0.0f, empty.m_Extent.x);
    EXPECT_EQ(0.0f, empty.m_Extent.y);

    auto* filter = go->AddComponent<OrvixEngine::MeshFilter>();
    filter->set_sharedMesh(MakeQuad());
    go->get_transform()->set_position(Vector3{10, 0, 0});
    const OrvixEngine::Bounds placed = renderer->get_bounds();
    // The quad runs from 0 to 1, so its centre is 0.5 and its half size 0.5. Moving it by 10 along
    // x gives a centre of 10.5 and leaves the extent alone.
    EXPECT_FLOAT_EQ(10.5f, placed.m_Center.x);
    EXPECT_FLOAT_EQ(0.5f, placed.m_Extent.y);

    ReportCapture reports;
    // 65535 is the stored form of no lightmap: it is accepted without a message and reads back as
    // -1.
    renderer->set_lightmapIndex(65535);
    EXPECT_EQ(-1, renderer->get_lightmapIndex());
    EXPECT_TRUE(reports.Messages().empty());
    renderer->set_lightmapIndex(3);
    EXPECT_EQ(3, renderer->get_lightmapIndex());
    // Starts from the valid index 3, so the -1 read next shows that a value too large clears the
    // index as well as reporting, and doesn't leave the old one in place.
    renderer->set_lightmapIndex(70000);
    EXPECT_EQ(-1, renderer->get_lightmapIndex());
    EXPECT_EQ(1, reports.CountContaining("Lightmap index must be less than 65535"));

    renderer->set_lightmapScaleOffset(Vector4{2, 3, 0.5f, 0.25f});
    EXPECT_EQ(3.0f, renderer->get_lightmapScaleOffset().y);
    EXPECT_EQ(0.25f, renderer->get_lightmapScaleOffset().w);
    // The order is kept in 16 signed bits and wraps without a message: 40000 - 65536 = -25536.
    renderer->set_sortingOrder(40000);
    EXPECT_EQ(-25536, renderer->get_sortingOrder());
    EXPECT_EQ(0, renderer->get_sortingLayerID());
    EXPECT_EQ(0, renderer->get_staticBatchIndex());
    renderer->set_enabled(false);
    EXPECT_FALSE(renderer->get_enabled());
}

TEST_F(ScriptMeshes, LinePointsAndTrailWidths)
{
    auto* line = Make("line")->AddComponent<OrvixEngine::LineRenderer>();
    ASSERT_NE(nullptr, line);
    LineRenderer* native = NativeOf<LineRenderer>(line);
    line->SetVertexCount(3);
    line->SetPosition(1, Vector3{4, 5, 6});
    EXPECT_EQ(5.0f, native->GetPosition(1).y);
    ReportCapture reports;
    // Three points have indices 0 to 2, so 3 is the first one outside. It is reported and doesn't
    // make the line longer.
    line->SetPosition(3, Vector3{9, 9, 9});
    EXPECT_EQ(1, reports.CountContaining("LineRenderer.SetPosition index out of bounds!"));
    EXPECT_EQ(3, native->GetVertexCount());
    // A negative count is reported and then treated as 0, so the three existing points are gone
    // afterwards.
    line->SetVertexCount(-2);
    EXPECT_EQ(1, reports.CountContaining("Vertex count can't be set to negative value!"));
    EXPECT_EQ(0, native->GetVertexCount());

    auto* trail = Make("trail")->AddComponent<OrvixEngine::TrailRenderer>();
    ASSERT_NE(nullptr, trail);
    // The two widths differ, so a start and end accessor bound to the same field would fail.
    trail->set_startWidth(0.5f);
    trail->set_endWidth(0.125f);
    EXPECT_EQ(0.5f, trail->get_startWidth());
    EXPECT_EQ(0.125f, trail->get_endWidth());
}

TEST_F(ScriptMeshes, EveryBindingTheClassesAskForIsRegistered)
{
    // The names are lookup keys and must match character for character: & marks an argument passed
    // by reference, / a nested class and [] an array. Entries split over two lines are joined by
    // the compiler, so only the last piece may have a comma after it.
    const char* const names[] = {
        "OrvixEngine.MeshFilter::get_mesh()",
        "OrvixEngine.MeshFilter::set_mesh(OrvixEngine.Mesh)",
        "OrvixEngine.MeshFilter::get_sharedMesh()",
        "OrvixEngine.MeshFilter::set_sharedMesh(OrvixEngine.Mesh)",
        "OrvixEngine.Mesh::Internal_Create(OrvixEngine.Mesh)",
        "OrvixEngine.Mesh::Clear(System.Boolean)",
        "OrvixEngine.Mesh::get_canAccess()",
        "OrvixEngine.Mesh::get_vertices()",
        "OrvixEngine.Mesh::set_vertices(OrvixEngine.Vector3[])",
        "OrvixEngine.Mesh::SetVerticesInternal(System.Object)",
        "OrvixEngine.Mesh::get_normals()",
        "OrvixEngine.Mesh::set_normals(OrvixEngine.Vector3[])",
        "OrvixEngine.Mesh::SetNormalsInternal(System.Object)",
        "OrvixEngine.Mesh::get_tangents()",
        "OrvixEngine.Mesh::set_tangents(OrvixEngine.Vector4[])",
        "OrvixEngine.Mesh::SetTangentsInternal(System.Object)",
        "OrvixEngine.Mesh::get_uv()",
        "OrvixEngine.Mesh::set_uv(OrvixEngine.Vector2[])",
        "OrvixEngine.Mesh::get_uv2()",
        "OrvixEngine.Mesh::set_uv2(OrvixEngine.Vector2[])",
        "OrvixEngine.Mesh::SetUVInternal(System.Object,System.Int32,System.Int32)",
        "OrvixEngine.Mesh::get_colors()",
        "OrvixEngine.Mesh::set_colors(OrvixEngine.Color[])",
        "OrvixEngine.Mesh::get_colors32()",
        "OrvixEngine.Mesh::set_colors32(OrvixEngine.Color32[])",
        "OrvixEngine.Mesh::SetColors32Internal(System.Object)",
        "OrvixEngine.Mesh::RecalculateBounds()",
        "OrvixEngine.Mesh::get_triangles()",
        "OrvixEngine.Mesh::set_triangles(System.Int32[])",
        "OrvixEngine.Mesh::GetTriangles(System.Int32)",
        "OrvixEngine.Mesh::SetTriangles(System.Int32[],System.Int32)",
        "OrvixEngine.Mesh::SetTrianglesInternal(System.Object,System.Int32)",
        "OrvixEngine.Mesh::GetIndices(System.Int32)",
        "OrvixEngine.Mesh::get_vertexCount()",
        "OrvixEngine.Mesh::get_subMeshCount()",
        "OrvixEngine.Mesh::MarkDynamic()",
        "OrvixEngine.Renderer::set_staticBatchRootTransform(OrvixEngine.Transform)",
        "OrvixEngine.Renderer::get_staticBatchIndex()",
        "OrvixEngine.Renderer::SetSubsetIndex(System.Int32,System.Int32)",
        "OrvixEngine.Renderer::get_enabled()",
        "OrvixEngine.Renderer::set_enabled(System.Boolean)",
        "OrvixEngine.Renderer::get_material()",
        "OrvixEngine.Renderer::set_material(OrvixEngine.Material)",
        "OrvixEngine.Renderer::get_sharedMaterial()",
        "OrvixEngine.Renderer::set_sharedMaterial(OrvixEngine.Material)",
        "OrvixEngine.Renderer::get_materials()",
        "OrvixEngine.Renderer::set_materials(OrvixEngine.Material[])",
        "OrvixEngine.Renderer::get_sharedMaterials()",
        "OrvixEngine.Renderer::set_sharedMaterials(OrvixEngine.Material[])",
        "OrvixEngine.Renderer::INTERNAL_get_bounds(OrvixEngine.Bounds&)",
        "OrvixEngine.Renderer::get_lightmapIndex()",
        "OrvixEngine.Renderer::set_lightmapIndex(System.Int32)",
        "OrvixEngine.Renderer::INTERNAL_get_lightmapScaleOffset(OrvixEngine.Vector4&)",
        "OrvixEngine.Renderer::INTERNAL_set_lightmapScaleOffset(OrvixEngine.Vector4&)",
        "OrvixEngine.Renderer::INTERNAL_get_realtimeLightmapScaleOffset(OrvixEngine.Vector4&)",
        "OrvixEngine.Renderer::get_sortingLayerID()",
        "OrvixEngine.Renderer::get_sortingOrder()",
        "OrvixEngine.Renderer::set_sortingOrder(System.Int32)",
        "OrvixEngine.TrailRenderer::get_startWidth()",
        "OrvixEngine.TrailRenderer::set_startWidth(System.Single)",
        "OrvixEngine.TrailRenderer::get_endWidth()",
        "OrvixEngine.TrailRenderer::set_endWidth(System.Single)",
        "OrvixEngine.LineRenderer::INTERNAL_CALL_SetVertexCount(OrvixEngine.LineRenderer,System.Int32)",
        "OrvixEngine.LineRenderer::INTERNAL_CALL_SetPosition(OrvixEngine.LineRenderer,System.Int32,"
        "OrvixEngine.Vector3&)",
        "OrvixEngine.MeshRenderer::get_additionalVertexStreams()",
        "OrvixEngine.MeshRenderer::set_additionalVertexStreams(OrvixEngine.Mesh)",
        "OrvixEngine.StaticBatchingUtility::InternalCombineVertices(OrvixEngine.MeshSubsetCombineUtility/"
        "MeshInstance[],System.String)",
        "OrvixEngine.StaticBatchingUtility::InternalCombineIndices(OrvixEngine.MeshSubsetCombineUtility/"
        "SubMeshInstance[],OrvixEngine.Mesh)",
        "OrvixEngine.Shader::get_disableBatching()",
        "OrvixEngine.Material::get_shader()",
    };
    // A comma left out between two names would join them into one entry without an error. The
    // fixed count catches that, and it has to be raised when a binding is added to the list.
    EXPECT_EQ(70u, std::size(names)) << "the 68 mesh and renderer bodies, and the two shader members";
    // A raise while resolving is turned into text and compared with the empty string, so one bad
    // name is reported and the loop goes on to the rest. The inner check catches a lookup that
    // returns null without raising.
    for (const char* name : names)
        EXPECT_EQ("", Raised([&] { EXPECT_NE(nullptr, ScriptResolveBinding(name)) << name; })) << name;
}
} // namespace
