// StaticBatchingUtility.Combine from script code: which objects are batched
// and which are skipped, the 64,000-vertex split and its batch names, surplus
// materials, and what each batched renderer is left pointing at.
#include "Runtime/Camera/MeshRenderer/MeshFilter.h"
#include "Runtime/Camera/MeshRenderer/MeshRenderer.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Scripts/OrvixEngine/MeshFilter.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/StaticBatchingUtility.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/artifacts/generated/common/runtime/ScriptMeshesSupport.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace ScriptMeshTesting;
using OrvixEngine::StaticBatchingUtility;

// Builds objects with a chosen mesh, materials and lightmap index, and afterwards reads back the
// mesh each filter holds to tell whether Combine replaced it.
class ScriptStaticBatching : public ScriptMeshWorld
{
protected:
    // A readable mesh of vertexCount vertices and one triangle per sub-mesh.
    OrvixEngine::Mesh* MakeMesh(std::int32_t vertexCount, std::int32_t subMeshes = 1)
    {
        auto* mesh = Keep(ScriptNew<OrvixEngine::Mesh>());
        auto* positions = ScriptArrayNew<Vector3>(vertexCount);
        // Positions repeat every 35 vertices, as only the count matters to the tests. vertexCount
        // must be at least 3, because every sub-mesh uses vertices 0, 1 and 2.
        for (std::int32_t i = 0; i < vertexCount; ++i)
            positions->AtUnchecked(i) = Vector3{float(i % 7), float(i % 5), 0};
        mesh->set_vertices(positions);
        // The count is raised first so that each sub-mesh index exists when its triangles are
        // assigned.
        NativeOf<::Mesh>(mesh)->SetSubMeshCount(static_cast<std::uint32_t>(subMeshes), true);
        for (std::int32_t s = 0; s < subMeshes; ++s)
            mesh->SetTriangles(ArrayOf<std::int32_t>({0, 1, 2}), s);
        return mesh;
    }

    // A GameObject drawing mesh with the materials.
    GameObject* MakeBatchable(const char* name, OrvixEngine::Mesh* mesh,
                              std::initializer_list<Orvix::Material*> materials, std::int32_t lightmapIndex = -1)
    {
        GameObject* go = Make(name);
        go->AddComponent<OrvixEngine::MeshFilter>()->set_sharedMesh(mesh);
        auto* renderer = go->AddComponent<OrvixEngine::MeshRenderer>();
        // The renderer takes script wrappers, so each native material is wrapped in list order;
        // material n then belongs to sub-mesh n.
        auto* wrappers = ScriptArrayNew<OrvixEngine::Material*>(static_cast<std::int32_t>(materials.size()));
        std::int32_t i = 0;
        for (Orvix::Material* material : materials)
            wrappers->AtUnchecked(i++) = MaterialWrapper(material);
        renderer->set_sharedMaterials(wrappers);
        // Tests that need a known batching order pass distinct indices here; the others leave -1.
        renderer->set_lightmapIndex(lightmapIndex);
        return go;
    }

    static OrvixEngine::MeshFilter* FilterOf(GameObject* go) { return go->GetComponent<OrvixEngine::MeshFilter>(); }
    static OrvixEngine::MeshRenderer* RendererOf(GameObject* go)
    {
        return go->GetComponent<OrvixEngine::MeshRenderer>();
    }
    // The mesh the object's filter now holds, destroyed with the test when combined.
    ::Mesh* MeshOf(GameObject* go)
    {
        ::Mesh* mesh = NativeOf<::MeshFilter>(FilterOf(go))->GetSharedMesh();
        // More than a getter: an unreadable mesh is taken to be a combined one and its ID is
        // recorded for cleanup. Tests create the combined mesh only indirectly, so calling this
        // after Combine is what gets it released.
        if (mesh != nullptr && !mesh->GetIsReadable())
            m_Made.push_back(mesh->GetInstanceID());
        return mesh;
    }

    // Null elements are kept as they are, which the null-element test relies on.
    static ScriptArray<GameObject*>* Objects(std::initializer_list<GameObject*> objects)
    {
        return ArrayOf<GameObject*>(objects);
    }
};

TEST_F(ScriptStaticBatching, TwoObjectsShareOneCombinedMeshEachDrawingItsPart)
{
    Orvix::Material* material = MakeMaterial();
    OrvixEngine::Mesh* quad = MakeQuad();
    GameObject* left = MakeBatchable("left", quad, {material});
    GameObject* right = MakeBatchable("right", quad, {material});
    // Both transforms must be set before Combine, which bakes positions into the vertices. The
    // quad spans 0 to 1, so this one covers x from 5 to 6, and the root's y of 1 is subtracted
    // from both.
    right->get_transform()->set_position(Vector3{5, 0, 0});
    GameObject* root = Make("root");
    root->get_transform()->set_position(Vector3{0, 1, 0});

    ReportCapture reports;
    StaticBatchingUtility::Combine(Objects({left, right}), root);
    EXPECT_TRUE(reports.Messages().empty());

    ::Mesh* combined = MeshOf(left);
    ASSERT_NE(nullptr, combined);
    EXPECT_EQ(combined, MeshOf(right));
    EXPECT_NE(NativeOf<::Mesh>(quad), combined);
    EXPECT_EQ("Combined Mesh (root: root)", std::string(combined->GetName()));
    EXPECT_FALSE(combined->GetIsReadable());
    // Each quad adds one sub-mesh and four vertices, even though both objects share the same
    // source mesh and material.
    EXPECT_EQ(2u, combined->GetSubMeshCount());
    EXPECT_EQ(8u, combined->GetVertexCount());
    // Vertices are in the root's space: x from 0 to 6, y from -1 to 0.
    EXPECT_FLOAT_EQ(3.0f, combined->GetLocalAABB().m_Center.x);
    EXPECT_FLOAT_EQ(-0.5f, combined->GetLocalAABB().m_Center.y);

    // Which object gets sub-mesh 0 is left open, so the indices are collected and sorted before
    // comparing; each must appear once.
    std::vector<int> subsets;
    for (GameObject* go : {left, right})
    {
        ::Renderer* native = NativeOf<::Renderer>(RendererOf(go));
        subsets.push_back(native->GetSubsetIndex(0));
        // A non-zero batch index marks a renderer as batched; the skip test expects 0 for one left
        // alone.
        EXPECT_NE(0, RendererOf(go)->get_staticBatchIndex());
        EXPECT_EQ(root->get_transform()->GetInstanceID(), native->GetStaticBatchRoot());
        EXPECT_TRUE(RendererOf(go)->get_enabled());
    }
    std::sort(subsets.begin(), subsets.end());
    EXPECT_EQ((std::vector<int>{0, 1}), subsets);

    // Already batched: a second combine leaves both alone.
    StaticBatchingUtility::Combine(Objects({left, right}), nullptr);
    // The second call also passes no root, so a rebuilt batch would show up as a different mesh.
    EXPECT_EQ(combined, MeshOf(left));
}

// Pairs each unusable object with one usable object. Had the first been accepted, the two would
// form a batch and both filters would change mesh.
TEST_F(ScriptStaticBatching, ObjectsThatCannotBeBatchedAreSkippedSilently)
{
    Orvix::Material* material = MakeMaterial();
    Shader* noBatching = static_cast<Shader*>(
        Object::CreateByClassID(Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
    m_Made.push_back(noBatching->GetInstanceID());
    noBatching->SetScriptText(
        "Shader \"Tests/NoBatching\" { SubShader { Tags { \"DisableBatching\"=\"True\" } Pass { "
        "Program \"vp\" { SubProgram \"gles \" { \"!!GLES\nvoid main() {}\" } } "
        "Program \"fp\" { SubProgram \"gles \" { \"!!GLES\nvoid main() {}\" } } } } }",
        0);
    Orvix::Material* unbatchable = Orvix::Material::CreateMaterial(noBatching, 0);
    m_Made.push_back(unbatchable->GetInstanceID());
    // Confirms that the tag was read from the shader text; without it the last case would be
    // testing an ordinary material.
    ASSERT_NE(0, MaterialWrapper(unbatchable)->get_shader()->get_disableBatching());
    // The plain material may have no shader at all, which counts as not disabling batching.
    EXPECT_EQ(0, MaterialWrapper(material)->get_shader() != nullptr
                     ? MaterialWrapper(material)->get_shader()->get_disableBatching()
                     : 0);

    // Objects are built by a function and not in the table, so each case creates its own only when
    // the loop reaches it.
    struct Case
    {
        const char* name;
        std::function<GameObject*()> make;
    };
    const Case cases[] = {
        {"unreadable mesh",
         [&]
         {
             OrvixEngine::Mesh* mesh = MakeQuad();
             // Made unreadable before Combine, so MeshOf records this source mesh for cleanup too.
             NativeOf<::Mesh>(mesh)->SetIsReadable(false);
             return MakeBatchable("unreadable", mesh, {material});
         }},
        {"disabled renderer",
         [&]
         {
             GameObject* go = MakeBatchable("disabled", MakeQuad(), {material});
             RendererOf(go)->set_enabled(false);
             return go;
         }},
        {"no mesh", [&] { return MakeBatchable("empty", nullptr, {material}); }},
        {"no renderer",
         [&]
         {
             GameObject* go = Make("bare");
             // Has a mesh to draw but no renderer, so the loop must not ask for this object's
             // renderer; it checks only the lone one's.
             go->AddComponent<OrvixEngine::MeshFilter>()->set_sharedMesh(MakeQuad());
             return go;
         }},
        {"already batched",
         [&]
         {
             GameObject* go = MakeBatchable("batched", MakeQuad(), {material});
             // Setting a subset index by hand is enough to make the renderer count as batched,
             // with no earlier Combine.
             RendererOf(go)->SetSubsetIndex(0, 3);
             return go;
         }},
        {"shader disables batching", [&] { return MakeBatchable("nobatch", MakeQuad(), {material, unbatchable}); }},
    };
    for (const Case& c : cases)
    {
        GameObject* skipped = c.make();
        GameObject* lone = MakeBatchable("lone", MakeQuad(), {material});
        ::Mesh* before = MeshOf(skipped);
        ::Mesh* loneBefore = MeshOf(lone);
        ReportCapture reports;
        StaticBatchingUtility::Combine(Objects({skipped, lone}), nullptr);
        EXPECT_EQ(before, MeshOf(skipped)) << c.name;
        EXPECT_EQ(loneBefore, MeshOf(lone)) << c.name << ": one usable object makes no combined mesh";
        EXPECT_EQ(0, RendererOf(lone)->get_staticBatchIndex()) << c.name;
        // Holds for the shader case too, where a one-sub-mesh quad has two materials: the object
        // is skipped before any surplus-material warning.
        EXPECT_TRUE(reports.Messages().empty()) << c.name;
    }
}

// Two meshes of 32,000 vertices fill a batch exactly; three more would make 64,003, so the small
// meshes must start a second one.
TEST_F(ScriptStaticBatching, BatchesHoldAtMost64000VerticesAndLaterOnesAreNumbered)
{
    Orvix::Material* material = MakeMaterial();
    OrvixEngine::Mesh* half = MakeMesh(32000);
    OrvixEngine::Mesh* small = MakeMesh(3);
    // Lightmap indices fix the sorted order: the two halves first.
    GameObject* a = MakeBatchable("a", half, {material}, 0);
    GameObject* b = MakeBatchable("b", half, {material}, 0);
    GameObject* c = MakeBatchable("c", small, {material}, 1);
    GameObject* d = MakeBatchable("d", small, {material}, 1);

    // Passed in reverse so that the result depends on sorting. Taken in this order, d, c and b
    // would come to 32,006 vertices and a would no longer fit, at 64,006.
    StaticBatchingUtility::Combine(Objects({d, c, b, a}), nullptr);
    ::Mesh* first = MeshOf(a);
    ::Mesh* second = MeshOf(c);
    // These come first because a and b share a source mesh, as do c and d; without them the
    // equality checks below would pass even if nothing were combined.
    ASSERT_NE(NativeOf<::Mesh>(half), first);
    ASSERT_NE(NativeOf<::Mesh>(small), second);
    EXPECT_EQ(first, MeshOf(b)) << "exactly 64,000 vertices still fit";
    EXPECT_EQ(64000u, first->GetVertexCount());
    EXPECT_EQ(second, MeshOf(d));
    EXPECT_NE(first, second);
    // With no root the name says scene. The first batch has no number and the count starts at 2.
    EXPECT_EQ("Combined Mesh (root: scene)", std::string(first->GetName()));
    EXPECT_EQ("Combined Mesh (root: scene) 2", std::string(second->GetName()));
}

TEST_F(ScriptStaticBatching, SurplusMaterialsAreWarnedAboutAndTrimmed)
{
    Orvix::Material* m0 = MakeMaterial();
    Orvix::Material* m1 = MakeMaterial();
    Orvix::Material* m2 = MakeMaterial();
    // Three materials on two sub-meshes leave m2 with nothing to draw. The second object is there
    // because a single usable one is not combined.
    GameObject* many = MakeBatchable("many", MakeMesh(3, 2), {m0, m1, m2});
    GameObject* plain = MakeBatchable("plain", MakeQuad(), {m0});

    ReportCapture reports;
    StaticBatchingUtility::Combine(Objects({many, plain}), nullptr);
    // Must be fatal, since the next checks index the first message.
    ASSERT_EQ(1u, reports.Messages().size());
    EXPECT_EQ("Static batching: the renderer has 3 materials but its mesh has only 2 sub-meshes; the surplus "
              "materials are dropped.",
              reports.Messages()[0]);
    // The warning is reported against the renderer at fault, not the GameObject.
    EXPECT_EQ(RendererOf(many)->GetInstanceID(), reports.InstanceIDs()[0]);
    // The trim changes the renderer's own material list, dropping from the end, so m1 is still at
    // index 1.
    ScriptArray<OrvixEngine::Material*>* kept = RendererOf(many)->get_sharedMaterials();
    ASSERT_EQ(2, kept->Length());
    EXPECT_EQ(MaterialWrapper(m1), kept->At(1));
    ::Mesh* combined = MeshOf(many);
    ASSERT_EQ(combined, MeshOf(plain));
    EXPECT_EQ(3u, combined->GetSubMeshCount()) << "two sub-mesh instances from the trimmed renderer, one from the other";
}

// A null element raises, unlike an unusable object, which is skipped. It comes after a valid
// object, so the exception does not depend on the null being first.
TEST_F(ScriptStaticBatching, NullElementRaisesNullReferenceException)
{
    Orvix::Material* material = MakeMaterial();
    GameObject* go = MakeBatchable("go", MakeQuad(), {material});
    EXPECT_EQ("System.NullReferenceException: Object reference not set to an instance of an object.",
              Raised([&] { StaticBatchingUtility::Combine(Objects({go, nullptr}), nullptr); }));
}
} // namespace
