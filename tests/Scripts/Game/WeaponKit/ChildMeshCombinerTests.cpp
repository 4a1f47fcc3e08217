// The child mesh combiner over real meshes and renderers: grouping by
// material into new children or onto the combiner itself, the sub-mesh of
// surplus materials, disabled renderers left out, and the combined channels
// against a reference computed here from the children's meshes and
// transforms (positions through the transforms, normals through the
// cofactor matrix); the strip request's note.
#include "Scripts/Game/WeaponKit/Props/ChildMeshCombiner.h"
#include "Scripts/Game/WeaponKit/Props/MeshMerger.h"

#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Mesh.h"
#include "Scripts/OrvixEngine/MeshFilter.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/WeaponKit/WeaponKitTestSupport.h"
#include "tests/Support/MemoryBufferGfxDevice.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace
{
using namespace KelvandorTests;
using Kelvandor::WeaponKit::ChildMeshCombiner;
using Kelvandor::WeaponKit::MeshMerger;
using Kelvandor::WeaponKit::MeshPart;
using OrvixEngine::GameObject;
using OrvixEngine::Mesh;
using OrvixEngine::MeshFilter;
using OrvixEngine::MeshRenderer;
using OrvixEngine::Quaternion;
using OrvixEngine::Transform;
using OrvixEngine::Vector3;
using OrvixEngine::Vector4;
using ScriptMaterial = OrvixEngine::Material;

// The device is made on first use and never deleted, so all tests here share one and no destructor
// runs at process exit. Tests reach it through the global pointers that SetUp installs and
// TearDown clears.
MemoryBufferGfxDevice& Device()
{
    static MemoryBufferGfxDevice* s_Device = new MemoryBufferGfxDevice();
    return *s_Device;
}

// Elements keep the order of the list, and an empty list gives an array of length zero.
template <class T> ScriptArray<T>* ArrayOf(std::initializer_list<T> values)
{
    auto* array = ScriptArrayNew<T>(static_cast<std::int32_t>(values.size()));
    std::int32_t i = 0;
    for (const T& value : values)
        array->At(i++) = value;
    return array;
}

// The 3x3 cofactor matrix of a transform's linear part: proportional to its
// inverse transpose, so it carries normals without inverting anything.
Vector3 CofactorTimes(const OrvixEngine::Matrix4x4& m, Vector3 n)
{
    // Elements are stored column by column, so row r and column c sit at r + 4 * c. With both
    // indices below 3 the translation, at 12 to 14, is never read; directions must not be shifted
    // by it.
    auto a = [&](int r, int c) { return m.GetElements()[static_cast<std::size_t>(r + 4 * c)]; };
    std::array<std::array<float, 3>, 3> cof{};
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
        {
            // Taking the next two rows and columns cyclically builds the cofactor's alternating
            // sign into the order of the products. For r = 0, c = 1 the entry is a(1,2) * a(2,0) -
            // a(1,0) * a(2,2), already the negated minor, so no separate sign factor is needed.
            const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
            cof[r][c] = a(r1, c1) * a(r2, c2) - a(r1, c2) * a(r2, c1);
        }
    }
    // The inverse transpose is the cofactor matrix divided by the determinant. Normalizing removes
    // the size of that divisor but not its sign, so a mirroring transform, with a negative
    // determinant, needs the flip here. A scale of (1, 2, 3) has the cofactors 6, 3, 2 and the
    // determinant 6, which gives the expected 1, 1/2, 1/3 once the common factor is dropped.
    const float det = a(0, 0) * cof[0][0] + a(0, 1) * cof[0][1] + a(0, 2) * cof[0][2];
    const float sign = det < 0.0f ? -1.0f : 1.0f;
    return Vector3::Normalize(
        Vector3{sign * (cof[0][0] * n.x + cof[0][1] * n.y + cof[0][2] * n.z),
                sign * (cof[1][0] * n.x + cof[1][1] * n.y + cof[1][2] * n.z),
                sign * (cof[2][0] * n.x + cof[2][1] * n.y + cof[2][2] * n.z)});
}

// The tolerance is absolute and applies to each component. The checks are non-fatal, so a loop
// over vertices goes on and reports each mismatch under its own label.
void ExpectNear(Vector3 expected, Vector3 actual, const std::string& what)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-4f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-4f) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-4f) << what;
}

// Tests build the children under m_Root first, then call Combine, which adds the component and
// activates the prop. Children or renderer changes made after that call come too late for the
// merge being checked.
class ChildMeshCombinerTest : public WeaponKitTest
{
protected:
    void SetUp() override
    {
        WeaponKitTest::SetUp();
        // Both device pointers get the same memory device before a test creates any mesh, and the
        // device caps are reset after the switch.
        SetGfxDevice(&Device());
        SetRealGfxDevice(&Device());
        ResetDeviceCaps();
        // The flag is static and outlives a test. Without this reset, a strip request in an
        // earlier test would use up the one note that the strip test counts.
        MeshMerger::s_StripNoteLogged = false;
        m_Root = Keep(Make("Prop", nullptr, false))->get_transform();
        // The prop is moved, turned and scaled so that world space and its own space differ. A
        // merge that left vertices in world space would then fail the position checks.
        m_Root->set_position(Vector3{1.0f, 2.0f, 3.0f});
        m_Root->set_rotation(Quaternion::Euler(0.0f, 30.0f, 0.0f));
        m_Root->set_localScale(Vector3{2.0f, 2.0f, 2.0f});
    }
    void TearDown() override
    {
        // The base tear-down runs while the device is still installed; the pointers are cleared
        // only afterwards.
        WeaponKitTest::TearDown();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        ResetDeviceCaps();
    }

    // A quad with normals, tangents and both texture sets; `subMeshes` of
    // them hold one triangle each, else two triangles in one.
    Mesh* Quad(float shift, std::int32_t subMeshes = 1)
    {
        auto* mesh = Keep(ScriptNew<Mesh>());
        mesh->set_vertices(
            ArrayOf<Vector3>({{shift, 0, 0}, {shift + 1, 0, 0}, {shift + 1, 1, 0}, {shift, 1, 0}}));
        // Normals differ between vertices, as do the tangents below, so values written to the
        // wrong vertex show up. The tangents' w alternates between 1 and -1 for the same reason.
        mesh->set_normals(ArrayOf<Vector3>({{0, 0, 1}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}}));
        mesh->set_tangents(
            ArrayOf<Vector4>({{1, 0, 0, 1}, {1, 0, 0, -1}, {0, 1, 0, 1}, {0, 0, 1, -1}}));
        mesh->set_uv(ArrayOf<OrvixEngine::Vector2>({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
        // The second set is half the first, so a merge that copied the first set into the second
        // would give 1 instead of 0.5 at vertex 1.
        mesh->set_uv2(ArrayOf<OrvixEngine::Vector2>({{0, 0}, {0.5f, 0}, {0.5f, 0.5f}, {0, 0.5f}}));
        if (subMeshes == 1)
        {
            mesh->set_triangles(ArrayOf<std::int32_t>({0, 1, 2, 0, 2, 3}));
            return mesh;
        }
        // The count is raised on the native mesh behind the wrapper before index 1 is filled. Only
        // indices 0 and 1 are filled below, so callers pass 1 or 2.
        static_cast<::Mesh*>(static_cast<Object*>(mesh->m_CachedPtr))
            ->SetSubMeshCount(static_cast<std::uint32_t>(subMeshes), true);
        mesh->SetTriangles(ArrayOf<std::int32_t>({0, 1, 2}), 0);
        mesh->SetTriangles(ArrayOf<std::int32_t>({0, 2, 3}), 1);
        return mesh;
    }
    // Each call creates a separate material, so two results never count as the same group even
    // though they are made alike. The instance ID is recorded in the base fixture's m_Made.
    ScriptMaterial* Material()
    {
        Orvix::Material* material = Orvix::Material::CreateMaterial(nullptr, 0);
        m_Made.push_back(material->GetInstanceID());
        return WrapperOf<ScriptMaterial>(material);
    }
    // A child of the prop drawing `mesh` with the materials.
    GameObject* Child(const char* name, Mesh* mesh,
                      std::initializer_list<ScriptMaterial*> materials, Vector3 at,
                      Quaternion rotation, Vector3 scale)
    {
        // The placement is local to the prop. The mesh may be null, and the number of materials
        // need not match the mesh's sub-meshes; tests below use both cases.
        GameObject* child = Make(name, m_Root);
        Transform* transform = child->get_transform();
        transform->set_localPosition(at);
        transform->set_localRotation(rotation);
        transform->set_localScale(scale);
        child->AddComponent<MeshFilter>()->set_sharedMesh(mesh);
        auto* renderer = child->AddComponent<MeshRenderer>();
        renderer->set_sharedMaterials(ArrayOf<ScriptMaterial*>(materials));
        return child;
    }
    // Wakes and starts the combiner.
    ChildMeshCombiner* Combine()
    {
        // The component is added while the prop is still inactive, so activation wakes it with all
        // children in place, and the one frame then runs its start.
        auto* combiner = m_Root->get_gameObject()->AddComponent<ChildMeshCombiner>();
        m_Root->get_gameObject()->SetActive(true);
        ReportCapture stripNote; // the default asks for strips
        RunTestFrame();
        return combiner;
    }
    // The new children named for the combiner, in order.
    std::vector<GameObject*> CombinedChildren()
    {
        std::vector<GameObject*> found;
        for (std::int32_t i = 0; i < m_Root->get_childCount(); ++i)
        {
            GameObject* child = m_Root->GetChild(i)->get_gameObject();
            // Sources are told apart from results by name alone, so no test may give a source
            // child this name. The list is empty when the result went onto the prop itself.
            if (ScriptStringToUTF8(child->get_name()) == "Combined mesh")
                found.push_back(child);
        }
        return found;
    }
    // The object must carry a mesh filter; the lookup result is used without a check.
    static Mesh* MeshOf(GameObject* object)
    {
        return object->GetComponent<MeshFilter>()->get_sharedMesh();
    }
    static bool Drawn(GameObject* object)
    {
        return object->GetComponent<MeshRenderer>()->get_enabled();
    }

    // The combined mesh's channels match `sources` (in order) moved into the
    // prop's space, with the triangles of `subMesh` of each, offset.
    void ExpectCombinedOf(Mesh* combined, std::initializer_list<GameObject*> sources,
                          std::int32_t subMesh = 0)
    {
        // The combined channels are read once here and walked with two running counters: offset
        // counts the vertices of the sources already passed, index counts the triangle indices.
        ScriptArray<Vector3>* positions = combined->get_vertices();
        ScriptArray<Vector3>* normals = combined->get_normals();
        ScriptArray<Vector4>* tangents = combined->get_tangents();
        ScriptArray<OrvixEngine::Vector2>* uv2 = combined->get_uv2();
        ScriptArray<std::int32_t>* triangles = combined->get_triangles();
        std::int32_t offset = 0;
        std::int32_t index = 0;
        for (GameObject* source : sources)
        {
            Transform* transform = source->get_transform();
            Mesh* mesh = source->GetComponent<MeshFilter>()->get_sharedMesh();
            // The right-hand matrix applies first: child to world, then world to prop. The prop's
            // own placement cancels out, leaving the child's placement relative to it.
            const OrvixEngine::Matrix4x4 toProp = OrvixEngine::Matrix4x4::Multiply(
                m_Root->get_worldToLocalMatrix(), transform->get_localToWorldMatrix());
            ScriptArray<Vector3>* vertices = mesh->get_vertices();
            for (std::int32_t v = 0; v < vertices->Length(); ++v)
            {
                const std::string what =
                    ScriptStringToUTF8(source->get_name()) + " vertex " + std::to_string(v);
                // The expected position goes through the two transforms point by point instead of
                // through toProp, so it does not depend on the matrix product used for the
                // directions.
                ExpectNear(
                    m_Root->InverseTransformPoint(transform->TransformPoint(vertices->At(v))),
                    positions->At(offset + v), what + " position");
                ExpectNear(CofactorTimes(toProp, mesh->get_normals()->At(v)),
                           normals->At(offset + v), what + " normal");
                // The tangent's xyz is expected to be carried by the cofactor matrix just like a
                // normal, while w must arrive unchanged and is therefore compared exactly.
                const Vector4 t = mesh->get_tangents()->At(v);
                const Vector4 moved = tangents->At(offset + v);
                ExpectNear(CofactorTimes(toProp, Vector3{t.x, t.y, t.z}),
                           Vector3{moved.x, moved.y, moved.z}, what + " tangent");
                EXPECT_EQ(t.w, moved.w) << what;
                EXPECT_EQ(mesh->get_uv2()->At(v).x, uv2->At(offset + v).x) << what;
            }
            // Only the chosen sub-mesh's indices are expected, each raised by the vertices before
            // its source. With two quads, the second one's 0, 1, 2 becomes 4, 5, 6.
            ScriptArray<std::int32_t>* own = mesh->GetTriangles(subMesh);
            for (std::int32_t i = 0; i < own->Length(); ++i)
                EXPECT_EQ(own->At(i) + offset, triangles->At(index++));
            // The offset grows by the whole vertex count even when the sub-mesh uses fewer. A quad
            // split in two still contributes four vertices to each result, though one triangle
            // touches three.
            offset += vertices->Length();
        }
        // The totals catch what the loops cannot: vertices or triangles from a source that should
        // have been left out.
        EXPECT_EQ(offset, positions->Length());
        EXPECT_EQ(index, triangles->Length());
    }

    Transform* m_Root = nullptr;
};

// Made at use: the conversion is a binding, bound once the runtime runs.
Quaternion Turned()
{
    return Quaternion::Euler(10.0f, 40.0f, -20.0f);
}
// The unequal factors make the cofactor matrix differ from the plain scale, where an even scale
// would only change its length.
const Vector3 kStretched{1.0f, 2.0f, 3.0f};

TEST_F(ChildMeshCombinerTest, TwoMaterialsGiveTwoNewChildrenAndTheSourcesEndDisabled)
{
    ScriptMaterial* red = Material();
    ScriptMaterial* blue = Material();
    GameObject* a = Child("A", Quad(0), {red}, {2, 0, 0}, Turned(), kStretched);
    GameObject* b =
        Child("B", Quad(5), {blue}, {0, 1, 0}, Quaternion::get_identity(), Vector3::get_one());
    // This child shares the first one's material but comes after the blue one, so grouping must
    // gather sources that are not neighbours. Groups are expected in order of first use: red, then
    // blue.
    GameObject* c = Child("C", Quad(-3), {red}, {0, 0, -1}, Quaternion::Euler(0, 90, 0),
                          Vector3{0.5f, 0.5f, 0.5f});
    Combine();

    const std::vector<GameObject*> made = CombinedChildren();
    ASSERT_EQ(2u, made.size());
    for (GameObject* source : {a, b, c})
        EXPECT_FALSE(Drawn(source));
    EXPECT_EQ(red, made[0]->GetComponent<MeshRenderer>()->get_sharedMaterial());
    EXPECT_EQ(blue, made[1]->GetComponent<MeshRenderer>()->get_sharedMaterial());
    for (GameObject* object : made)
    {
        Transform* transform = object->get_transform();
        // The vertices are already in the prop's space, so a new child has to sit at its origin
        // with unit scale; another placement would transform them twice.
        EXPECT_EQ(m_Root, transform->get_parent());
        ExpectNear(Vector3::get_zero(), transform->get_localPosition(), "local position");
        ExpectNear(Vector3::get_one(), transform->get_localScale(), "local scale");
        EXPECT_TRUE(Drawn(object));
        EXPECT_EQ("Combined mesh", ScriptStringToUTF8(MeshOf(object)->get_name()));
    }
    ExpectCombinedOf(MeshOf(made[0]), {a, c});
    ExpectCombinedOf(MeshOf(made[1]), {b});
    EXPECT_EQ(nullptr, m_Root->get_gameObject()->GetComponent<MeshFilter>());
}

// With a single group no new child is made: the prop itself receives the filter and renderer, and
// its vertices need no further placement.
TEST_F(ChildMeshCombinerTest, OneSharedMaterialGoesOnTheCombinersOwnObject)
{
    ScriptMaterial* red = Material();
    GameObject* a = Child("A", Quad(0), {red}, {2, 0, 0}, Turned(), kStretched);
    GameObject* b =
        Child("B", Quad(1), {red}, {0, 1, 0}, Quaternion::get_identity(), Vector3::get_one());
    Combine();

    EXPECT_TRUE(CombinedChildren().empty());
    GameObject* self = m_Root->get_gameObject();
    ASSERT_NE(nullptr, self->GetComponent<MeshFilter>());
    EXPECT_EQ(red, self->GetComponent<MeshRenderer>()->get_sharedMaterial());
    EXPECT_TRUE(Drawn(self));
    ExpectCombinedOf(MeshOf(self), {a, b});
}

// Three materials meet two sub-meshes. Material indices 0 and 1 take their own sub-mesh, and index
// 2 falls back to the last one, so the second and third results hold the same triangle under
// different materials.
TEST_F(ChildMeshCombinerTest, SurplusMaterialsDrawTheLastSubMesh)
{
    ScriptMaterial* first = Material();
    ScriptMaterial* second = Material();
    ScriptMaterial* third = Material();
    GameObject* a = Child("A", Quad(0, 2), {first, second, third}, {0, 0, 0},
                          Quaternion::get_identity(), Vector3::get_one());
    Combine();

    const std::vector<GameObject*> made = CombinedChildren();
    ASSERT_EQ(3u, made.size());
    ExpectCombinedOf(MeshOf(made[0]), {a}, 0);
    ExpectCombinedOf(MeshOf(made[1]), {a}, 1);
    ExpectCombinedOf(MeshOf(made[2]), {a}, 1);
}

TEST_F(ChildMeshCombinerTest, DisabledRendererStaysDisabledAndIsNotMerged)
{
    ScriptMaterial* red = Material();
    GameObject* a = Child("A", Quad(0), {red}, {2, 0, 0}, Turned(), kStretched);
    GameObject* off =
        Child("Off", Quad(9), {red}, {0, 0, 0}, Quaternion::get_identity(), Vector3::get_one());
    // The renderer is switched off before the merge and shares the red material, so including it
    // would add four vertices and fail the totals in ExpectCombinedOf.
    off->GetComponent<MeshRenderer>()->set_enabled(false);
    GameObject* empty =
        Child("Empty", nullptr, {red}, {0, 0, 0}, Quaternion::get_identity(), Vector3::get_one());
    Combine();

    EXPECT_FALSE(Drawn(off));
    EXPECT_TRUE(Drawn(empty)) << "a filter without a mesh is left alone";
    // Only one source is left, hence one group, so the result is looked up on the prop itself.
    ExpectCombinedOf(MeshOf(m_Root->get_gameObject()), {a});
}

TEST_F(ChildMeshCombinerTest, StripRequestGivesTheSameTriangleListAndItsNoteOnce)
{
    Mesh* quad = Quad(0);
    Mesh* other = Quad(2);
    auto* parts = ScriptArrayNew<MeshPart>(3);
    parts->At(0) = MeshPart{quad, 0, OrvixEngine::Matrix4x4::get_identity()};
    // A part without a mesh sits between two real ones to show that it is skipped and takes up no
    // vertices: the next part still starts at vertex 4.
    parts->At(1) = MeshPart{nullptr, 0, OrvixEngine::Matrix4x4::get_identity()};
    parts->At(2) =
        MeshPart{other, 0, OrvixEngine::Matrix4x4::TRS(Vector3{0, 0, 1}, Turned(), kStretched)};
    ReportCapture reports;
    Mesh* listed = MeshMerger::CombineParts(parts, false);
    EXPECT_EQ(0, reports.CountContaining(ScriptStringToUTF8(MeshMerger::StripNote())));
    Mesh* stripped = MeshMerger::CombineParts(parts, true);
    // This repeated request shows that the note is logged once and not for each call.
    MeshMerger::CombineParts(parts, true);
    EXPECT_EQ(1, reports.CountContaining(ScriptStringToUTF8(MeshMerger::StripNote())));
    Keep(listed);
    Keep(stripped);

    ScriptArray<std::int32_t>* a = listed->get_triangles();
    ScriptArray<std::int32_t>* b = stripped->get_triangles();
    // Both quads keep their winding, and the second is raised by the first one's four vertices.
    // The strip request must give this same plain list.
    const std::vector<std::int32_t> expected = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    ASSERT_EQ(12, a->Length());
    ASSERT_EQ(12, b->Length());
    for (std::int32_t i = 0; i < 12; ++i)
    {
        EXPECT_EQ(expected[static_cast<std::size_t>(i)], a->At(i));
        EXPECT_EQ(a->At(i), b->At(i));
    }
    // The sources had no colours: their ranges stay zero.
    ScriptArray<OrvixEngine::Color>* colors = listed->get_colors();
    // The colour array covers all 4 + 4 vertices, so index 7 is the last vertex of the second
    // quad.
    ASSERT_EQ(8, colors->Length());
    EXPECT_EQ(0.0f, colors->At(7).a);
}
} // namespace
