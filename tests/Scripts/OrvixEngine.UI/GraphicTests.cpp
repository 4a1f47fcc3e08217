// The vertex helper's streams and the graphic base's dirty protocol, rebuild,
// canvas lookup and hit filter walk, on canvases and renderers made in the
// script component tests' engine.
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/BaseLibrary/ObsoleteAttribute.h"
#include "Platform/ScriptRuntime/BaseLibrary/Reflection.h"
#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Core/Transfer/Kinds/BinaryReader.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Scripts/OrvixEngine.UI/Graphics/Graphic.h"
#include "Scripts/OrvixEngine.UI/Graphics/GraphicRaycaster.h"
#include "Scripts/OrvixEngine.UI/Graphics/GraphicRegistry.h"
#include "Scripts/OrvixEngine.UI/Graphics/Masking.h"
#include "Scripts/OrvixEngine.UI/Graphics/MeshEffects.h"
#include "Scripts/OrvixEngine.UI/Graphics/MeshModifiers.h"
#include "Scripts/OrvixEngine.UI/Graphics/RawImage.h"
#include "Scripts/OrvixEngine.UI/Graphics/RectClipping.h"
#include "Scripts/OrvixEngine.UI/Graphics/StencilMaterialCache.h"
#include "Scripts/OrvixEngine.UI/Graphics/VertexHelper.h"
#include "Scripts/OrvixEngine.UI/Rebuild/CanvasRebuildRegistry.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/IRaycastFilter.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Mesh.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"
#include "tests/Scripts/OrvixEngine.UI/LayoutTestSupport.h"
#include "tests/Scripts/OrvixEngine.UI/StoredRecordSupport.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace UIGraphicTests
{
using OrvixEngine::Color32;
using OrvixEngine::UIVertex;
using OrvixEngine::Vector2;
using OrvixEngine::Vector3;
using OrvixEngine::UI::Graphic;
using OrvixEngine::UI::VertexHelper;
using VertexList = System::Collections::Generic::List<UIVertex>;
using IndexList = System::Collections::Generic::List<std::int32_t>;

// A graphic drawing the default quad through the vertex helper.
struct QuadGraphic : Graphic
{
    void Ctor()
    {
        // The base constructor runs first, so whatever it stores in m_LegacyMeshFill is
        // overwritten by the line below. In the other order the base could win, and the quad might
        // no longer go through the vertex helper.
        Graphic::Ctor();
        m_LegacyMeshFill = false;
    }
};

// The vertex count each ModifyMesh call saw.
std::vector<int> s_ModifierSaw;

// Only the vertex helper form records anything. An entry in s_ModifierSaw therefore shows that the
// rebuild called that overload and not the mesh one.
struct CountingModifier : OrvixEngine::MonoBehaviour
{
    void Ctor() {}
    void ModifyMesh(OrvixEngine::Mesh*) {}
    void ModifyMesh(VertexHelper* helper) { s_ModifierSaw.push_back(helper->get_vertexCount()); }
};

// A filter whose answer the test sets.
struct TestFilter : OrvixEngine::MonoBehaviour
{
    // Each test that adds this filter assigns the field before the next Raycast, so no test
    // depends on its starting value.
    bool m_Valid;
    void Ctor() {}
    bool IsHitValid(Vector2, OrvixEngine::Camera*) { return m_Valid; }
};

// The x position serves as the vertex's identity: tests read it back to see which vertex ended up
// where. The value initialisation zeroes the normals, uvs and other attributes, so a later
// non-zero uv must have been written by the code under test.
UIVertex VertexAt(float x)
{
    UIVertex v{};
    v.position = Vector3{x, 0.0f, 0.0f};
    v.color = Color32{255, 255, 255, 255};
    return v;
}

// Vertex i sits at x = i. No indices are added, so tests that need triangles add them themselves,
// and the caller also disposes of the helper.
VertexHelper* HelperWith(int vertices)
{
    auto* helper = ScriptNew<VertexHelper>();
    for (int i = 0; i < vertices; ++i)
        helper->AddVertex(VertexAt(static_cast<float>(i)));
    return helper;
}

// Copies the index stream into a standard vector, so that one EXPECT_EQ compares both length and
// order and prints the whole list when it fails.
std::vector<int> IndicesOf(VertexHelper* helper)
{
    std::vector<int> indices;
    for (std::int32_t i = 0; i < helper->m_Indices->get_Count(); ++i)
        indices.push_back(helper->m_Indices->get_Item(i));
    return indices;
}

// The three vertices lie at x0, x0 + 1 and x0 + 2. TriangleOf(20) thus ends at x = 22, which tells
// its vertices apart from those HelperWith made.
VertexList* TriangleOf(float x0)
{
    auto* list = ScriptNew<VertexList>();
    for (int i = 0; i < 3; ++i)
        list->Add(VertexAt(x0 + static_cast<float>(i)));
    return list;
}

// Three vertices are already present, so the quad's corners become 3 to 6. Its two triangles are
// 3, 4, 5 and 5, 6, 3, sharing the diagonal between corners 3 and 5. Starting from an empty helper
// would hide a missing base offset.
TEST(VertexHelper, AddQuadAfterKVerticesIndexesFromK)
{
    VertexHelper* helper = HelperWith(3);
    auto* quad = ScriptArrayNew<UIVertex>(4);
    helper->AddQuad(quad);
    EXPECT_EQ(7, helper->get_vertexCount());
    EXPECT_EQ((std::vector<int>{3, 4, 5, 5, 6, 3}), IndicesOf(helper));
    helper->Dispose();
}

TEST(VertexHelper, TriangleStreamsReplaceAndAppendAsSpecified)
{
    VertexHelper* helper = HelperWith(4);
    // Two triangles over four vertices, sharing vertices 0 and 2. The index stream is now 0, 1, 2,
    // 2, 3, 0.
    helper->AddTriangle(0, 1, 2);
    helper->AddTriangle(2, 3, 0);

    // Shared vertices come out once per index.
    auto* stream = ScriptNew<VertexList>();
    helper->GetTriangleStream(stream);
    // Fatal, because the reads below would otherwise go past the end of a short stream.
    ASSERT_EQ(6, stream->get_Count());
    // Stream entry i is the vertex named by index i: entry 3 comes from index 2 and so has x = 2,
    // and entry 5 comes from index 0 and has x = 0.
    EXPECT_EQ(2.0f, stream->get_Item(3).position.x);
    EXPECT_EQ(0.0f, stream->get_Item(5).position.x);

    // ReplaceStreams: the attributes become the list's, the indices are appended.
    auto* extra = ScriptNew<IndexList>();
    extra->Add(0);
    extra->Add(1);
    extra->Add(2);
    helper->ReplaceStreams(TriangleOf(10.0f), extra);
    // The vertices shrink from four to three while the six old indices stay ahead of the three new
    // ones. Index 3 is then still listed without a vertex behind it, so the test only reads the
    // lists at this point and fills no mesh.
    EXPECT_EQ(3, helper->get_vertexCount());
    EXPECT_EQ((std::vector<int>{0, 1, 2, 2, 3, 0, 0, 1, 2}), IndicesOf(helper));

    // SetTriangleStream discards everything, the old indices too.
    helper->SetTriangleStream(TriangleOf(20.0f));
    // The call is given vertices only, so the indices 0, 1, 2 are made by the helper itself, one
    // per list entry.
    EXPECT_EQ(3, helper->get_vertexCount());
    EXPECT_EQ((std::vector<int>{0, 1, 2}), IndicesOf(helper));
    UIVertex read{};
    // Vertex 2 is the last of the new triangle, at 20 + 2. A vertex left over from the replaced
    // streams would read 12 or 2.
    helper->GetVertex(read, 2);
    EXPECT_EQ(22.0f, read.position.x);
    helper->Dispose();
}

// Whether the call raised the runtime's exception E.
template <class E, class Call> bool Raises(Call&& call)
{
    // Script exceptions arrive wrapped, so E cannot stand in the catch clause and has to be asked
    // of the wrapper. The result is false both when the call finishes normally and when it raises
    // another script exception. A C++ exception of another type passes through to gtest.
    try
    {
        call();
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        return ScriptCatch<E>(wrapper) != nullptr;
    }
    return false;
}

// The streams' list index error, the array's for a short quad.
TEST(VertexHelper, IndexErrorsOutsideTheStreams)
{
    // With two vertices the valid indices are 0 and 1, so 2 is the first one beyond the end and -1
    // the last one before the start.
    VertexHelper* helper = HelperWith(2);
    UIVertex read{};
    EXPECT_TRUE(Raises<System::ArgumentOutOfRangeException>([&] { helper->GetVertex(read, 2); }));
    EXPECT_TRUE(Raises<System::ArgumentOutOfRangeException>([&] { helper->SetVertex(read, -1); }));
    // Three elements are one short of a quad, so the access to the fourth corner is what raises.
    // The type differs from the two cases above because the index is refused by an array and not
    // by a list.
    EXPECT_TRUE(Raises<System::IndexOutOfRangeException>(
        [&] { helper->AddQuad(ScriptArrayNew<UIVertex>(3)); }));
    helper->Dispose();
}

// Fixture for the tests that need objects in a world. It adds a recording graphics device, so
// meshes and rebuilds run without a real one, and a helper that builds a canvas with one graphic
// on it.
class GraphicTest : public UILayoutTests::LayoutWorldTest
{
protected:
    void SetUp() override
    {
        LayoutWorldTest::SetUp();
        // Both device pointers are set, because engine code can reach the device through either
        // one.
        SetGfxDevice(&m_Device);
        SetRealGfxDevice(&m_Device);
        // The record is a global that outlives the fixture, so calls seen by an earlier test would
        // otherwise be counted in this one.
        s_ModifierSaw.clear();
    }
    void TearDown() override
    {
        // The world goes first, while the device is still installed, so objects that release
        // graphics resources as they die still find one. The pointers are then cleared because
        // m_Device is a member and dies with the fixture.
        LayoutWorldTest::TearDown();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
    }

    // A canvas root holding one graphic of the given size.
    QuadGraphic* MakeGraphic(float width = 40.0f, float height = 20.0f)
    {
        // The canvas and the renderer are in place before the graphic is added, since adding it
        // enables it at once. It then looks up its canvas, registers there and queues its first
        // rebuild. Each call also overwrites m_Root and m_Canvas.
        m_Root = MakeRect("root", nullptr, 200.0f, 200.0f);
        m_Canvas = Add<OrvixEngine::Canvas>(m_Root);
        OrvixEngine::RectTransform* rect = MakeRect("graphic", m_Root);
        rect->set_sizeDelta(Vector2{width, height});
        Add<OrvixEngine::CanvasRenderer>(rect);
        return Add<QuadGraphic>(rect);
    }
    static bool Queued(Graphic* graphic)
    {
        // The queue holds elements by their rebuild interface, so the graphic has to be converted
        // before it can be looked up.
        return OrvixEngine::UI::CanvasRebuildRegistry::get_instance()->graphicQueue->Contains(
            ScriptAs<OrvixEngine::UI::IRebuildElement>(graphic));
    }

    // Both stay null until MakeGraphic has run. Tests that only need a canvas root call it too and
    // ignore the graphic it returns.
    OrvixEngine::RectTransform* m_Root = nullptr;
    OrvixEngine::Canvas* m_Canvas = nullptr;
    RecordingGfxDevice m_Device;
};

// Checks the limit from both sides: kMaxVertices fits, and one vertex more raises an argument
// error. The mesh still holds the first fill when the second call fails, so the count of 0 at the
// end shows that the failing call cleared it.
TEST_F(GraphicTest, FillMeshTakesAtMost64999VerticesAndLeavesTheMeshClearedBeyond)
{
    auto* mesh = ScriptNew<OrvixEngine::Mesh>();
    VertexHelper* helper = HelperWith(VertexHelper::kMaxVertices);
    helper->FillMesh(mesh);
    EXPECT_EQ(VertexHelper::kMaxVertices, mesh->get_vertexCount());

    helper->AddVertex(VertexAt(0.0f));
    try
    {
        // The helper now holds kMaxVertices + 1 vertices. If the call returns, the failure is
        // recorded on the next line, since the catch block would never run.
        helper->FillMesh(mesh);
        ADD_FAILURE() << "65000 vertices were written";
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        EXPECT_NE(nullptr, ScriptCatch<System::ArgumentException>(wrapper));
    }
    EXPECT_EQ(0, mesh->get_vertexCount());
    helper->Dispose();
    // Meshes made by a test are engine objects and are destroyed by hand, before TearDown takes
    // the device away.
    OrvixEngine::Object::DestroyImmediate(mesh);
}

// No setter is called here: the queue entry and both flags come from enabling alone. Both flags
// must start out true, or finding them false after the pass would prove nothing.
TEST_F(GraphicTest, EnableQueuesAFullRebuildAndTheRebuildClearsBothFlags)
{
    QuadGraphic* graphic = MakeGraphic();
    EXPECT_TRUE(Queued(graphic));
    EXPECT_TRUE(graphic->m_VerticesDirty);
    EXPECT_TRUE(graphic->m_MaterialDirty);
    EXPECT_EQ(m_Canvas, graphic->get_canvas());
    RunRebuildPass();
    EXPECT_FALSE(graphic->m_VerticesDirty);
    EXPECT_FALSE(graphic->m_MaterialDirty);
    // The work mesh is shared by all graphics and keeps what the last rebuild wrote. It can be
    // read here because this is the only graphic in the pass, and the default quad has four
    // corners.
    EXPECT_EQ(4, Graphic::get_sharedWorkMesh()->get_vertexCount());
}

TEST_F(GraphicTest, AnEqualColourMarksNothingAndADisabledGraphicQueuesNothing)
{
    QuadGraphic* graphic = MakeGraphic();
    // Empties the queue and clears the flags left by enabling, so anything seen afterwards is
    // caused by the setter.
    RunRebuildPass();
    // White is the colour the graphic already has, so the setter finds no change and returns
    // without marking it.
    graphic->set_color(OrvixEngine::Color{1.0f, 1.0f, 1.0f, 1.0f});
    EXPECT_FALSE(Queued(graphic));
    EXPECT_FALSE(graphic->m_VerticesDirty);

    graphic->set_enabled(false);
    graphic->set_color(OrvixEngine::Color{0.0f, 1.0f, 0.0f, 1.0f});
    EXPECT_FALSE(Queued(graphic));
    // The red channel went from 1 to 0, so the new colour is stored even though no rebuild was
    // queued for it.
    EXPECT_EQ(0.0f, graphic->get_color().r);

    // Enabling marks everything dirty again. This is how a colour set while the graphic was
    // disabled reaches the mesh in the end.
    graphic->set_enabled(true);
    EXPECT_TRUE(Queued(graphic));
    EXPECT_TRUE(graphic->m_VerticesDirty);
}

TEST_F(GraphicTest, OnlyTheRenderPrepareStageOfAnUnculledRendererRebuilds)
{
    using OrvixEngine::UI::RebuildStage;
    QuadGraphic* graphic = MakeGraphic();
    // Rebuild is called directly, without the registry, so that each stage can be tried alone. The
    // flags must survive these four stages, since clearing them early would lose the work meant
    // for RenderPrepare.
    for (RebuildStage stage : {RebuildStage::LayoutPrepare, RebuildStage::LayoutMain,
                               RebuildStage::LayoutFinish, RebuildStage::RenderLate})
    {
        graphic->Rebuild(stage);
        EXPECT_TRUE(graphic->m_VerticesDirty);
        EXPECT_TRUE(graphic->m_MaterialDirty);
    }
    // A culled renderer keeps its dirty flags even in the right stage. The work stays pending and
    // is done once the renderer is no longer culled, as the last block shows.
    graphic->get_canvasRenderer()->set_cull(true);
    graphic->Rebuild(RebuildStage::RenderPrepare);
    EXPECT_TRUE(graphic->m_VerticesDirty);
    EXPECT_TRUE(graphic->m_MaterialDirty);

    graphic->get_canvasRenderer()->set_cull(false);
    graphic->Rebuild(RebuildStage::RenderPrepare);
    EXPECT_FALSE(graphic->m_VerticesDirty);
    EXPECT_FALSE(graphic->m_MaterialDirty);
}

// One entry of 0 says two things: the modifier was called exactly once, and the helper it was
// given was empty. Skipping the modifiers for an empty rectangle would leave the list empty
// instead.
TEST_F(GraphicTest, ANegativeWidthGivesAnEmptyMeshWithTheModifiersStillRun)
{
    QuadGraphic* graphic = MakeGraphic(-10.0f, 20.0f);
    Add<CountingModifier>(graphic->get_rectTransform());
    RunRebuildPass();
    EXPECT_EQ(std::vector<int>{0}, s_ModifierSaw);
    EXPECT_EQ(0, Graphic::get_sharedWorkMesh()->get_vertexCount());
}

// A move under another canvas finds that one; a move on under a parent
// without any canvas keeps it, registered there.
TEST_F(GraphicTest, MovingUnderAParentWithoutACanvasKeepsTheOldCanvas)
{
    using OrvixEngine::UI::GraphicRegistry;
    QuadGraphic* graphic = MakeGraphic();
    OrvixEngine::RectTransform* otherRoot = MakeRect("other");
    auto* other = Add<OrvixEngine::Canvas>(otherRoot);
    // Only the parent changes here; no canvas is assigned. The graphic has to notice the move,
    // leave the old canvas's list and join the new one's.
    graphic->get_transform()->SetParent(otherRoot, false);
    ASSERT_EQ(other, graphic->get_canvas()) << "the parent-change messages reach the graphic";
    EXPECT_EQ(0, GraphicRegistry::GetGraphicsFor(m_Canvas)->get_Count());

    OrvixEngine::RectTransform* bare = Keep(MakeRect("bare"));
    graphic->get_transform()->SetParent(bare, false);
    // With no canvas above it the search finds nothing, and the earlier result is kept rather than
    // replaced by null. The count of 1 shows that the graphic neither left the list nor was added
    // to it twice.
    EXPECT_EQ(other, graphic->get_canvas());
    EXPECT_EQ(1, GraphicRegistry::GetGraphicsFor(other)->get_Count());
}

// The walk up asks every filter of the object and its parents; a canvas
// group answers through the filter interface.
TEST_F(GraphicTest, TheFilterWalkAsksEveryFilterUpToTheRoot)
{
    QuadGraphic* graphic = MakeGraphic();
    // One group sits on the graphic and one on the root, so both ends of the walk are covered. New
    // groups block raycasts, which for the filter means that the hit is valid.
    Add<OrvixEngine::CanvasGroup>(graphic->get_rectTransform());
    Add<OrvixEngine::CanvasGroup>(m_Root);
    EXPECT_TRUE(graphic->Raycast(Vector2{0, 0}, nullptr))
        << "groups that block raycasts let hits through";
    // The filter sits on the root, not on the graphic. A false answer therefore shows that the
    // walk goes past the graphic's own object and that one refusal is enough.
    auto* filter = Add<TestFilter>(m_Root);
    filter->m_Valid = false;
    EXPECT_FALSE(graphic->Raycast(Vector2{0, 0}, nullptr));
    filter->m_Valid = true;
    EXPECT_TRUE(graphic->Raycast(Vector2{0, 0}, nullptr));
    // The filter was last set to valid, so this miss comes from the disabled state alone.
    graphic->set_enabled(false);
    EXPECT_FALSE(graphic->Raycast(Vector2{0, 0}, nullptr)) << "a disabled graphic is never hit";
}

// A triangle of the given vertex alpha in a helper.
VertexHelper* TriangleHelper(std::uint8_t alpha)
{
    // The vertices lie at x = 0, 1, 2 and form one triangle. Effects repeat the whole triangle, so
    // three entries in a row always belong to one copy.
    auto* helper = ScriptNew<VertexHelper>();
    for (int i = 0; i < 3; ++i)
    {
        UIVertex v = VertexAt(static_cast<float>(i));
        v.color.a = alpha;
        helper->AddVertex(v);
    }
    helper->AddTriangle(0, 1, 2);
    return helper;
}

// Reads the position stream directly. As each vertex carries its source number in x, the list
// shows both the order of the copies and their shift.
std::vector<float> XsOf(VertexHelper* helper)
{
    std::vector<float> xs;
    for (std::int32_t i = 0; i < helper->get_vertexCount(); ++i)
        xs.push_back(helper->m_Positions->get_Item(i).x);
    return xs;
}

TEST_F(GraphicTest, ShadowOffsetIsClampedAndATolerantlyEqualOffsetChangesNothing)
{
    QuadGraphic* graphic = MakeGraphic();
    auto* shadow = Add<OrvixEngine::UI::Shadow>(graphic->get_rectTransform());
    shadow->set_shadowOffset(Vector2{1000.0f, -1000.0f});
    // Each axis is limited to the range from -600 to 600 on its own: 1000 becomes 600 and -1000
    // becomes -600.
    EXPECT_EQ(600.0f, shadow->get_shadowOffset().x);
    EXPECT_EQ(-600.0f, shadow->get_shadowOffset().y);
    // The pass empties the queue, which still holds the graphic from its enabling and the first
    // offset. Without it the next check could not tell what the setter did.
    RunRebuildPass();
    shadow->set_shadowOffset(Vector2{600.0f, -600.000001f});
    EXPECT_FALSE(Queued(graphic));
    shadow->set_shadowOffset(Vector2{2.0f, 3.0f});
    EXPECT_TRUE(Queued(graphic));
}

// The shadow's alpha is turned into a byte and multiplied by the vertex alpha, then divided by 255
// with the fraction dropped. The last case is 128 * 128 / 255 = 64.25, stored as 64. In the other
// two cases one factor is 255, so the other comes through unchanged.
TEST_F(GraphicTest, ShadowMultipliesAlphasInIntegers)
{
    QuadGraphic* graphic = MakeGraphic();
    auto* shadow = Add<OrvixEngine::UI::Shadow>(graphic->get_rectTransform());
    struct Case
    {
        float shadowAlpha;
        std::uint8_t vertexAlpha;
        int expected;
    };
    for (Case c :
         {Case{1.0f, 128, 128}, Case{128.0f / 255.0f, 255, 128}, Case{128.0f / 255.0f, 128, 64}})
    {
        shadow->set_shadowColor(OrvixEngine::Color{0.0f, 0.0f, 0.0f, c.shadowAlpha});
        // A new helper for each case, because ModifyMesh adds its copies to the one it is given
        // and a reused helper would keep growing.
        VertexHelper* helper = TriangleHelper(c.vertexAlpha);
        shadow->ModifyMesh(helper);
        // The three shadow vertices come first and the three sources after them, so entry 0 is a
        // shadow and entry 3 the first source. Drawn in that order, the shadow lies beneath.
        ASSERT_EQ(6, helper->get_vertexCount());
        EXPECT_EQ(c.expected, helper->m_Colors->get_Item(0).a)
            << c.shadowAlpha << " over " << int(c.vertexAlpha);
        EXPECT_EQ(c.vertexAlpha, helper->m_Colors->get_Item(3).a) << "the source follows unchanged";
        helper->Dispose();
    }
}

// The copies are shifted by (10, 1), (10, -1), (-10, 1) and (-10, -1), then the sources follow
// unshifted, which makes 15 vertices. The x list cannot tell the first copy from the second, so
// the y of entries 0 and 3 is checked as well.
TEST_F(GraphicTest, OutlineMakesFourShiftedCopiesThenTheSources)
{
    QuadGraphic* graphic = MakeGraphic();
    auto* outline = Add<OrvixEngine::UI::Outline>(graphic->get_rectTransform());
    outline->set_shadowOffset(Vector2{10.0f, 1.0f});
    VertexHelper* helper = TriangleHelper(255);
    outline->ModifyMesh(helper);
    EXPECT_EQ((std::vector<float>{10, 11, 12, 10, 11, 12, -10, -9, -8, -10, -9, -8, 0, 1, 2}),
              XsOf(helper));
    EXPECT_EQ(1.0f, helper->m_Positions->get_Item(0).y);
    EXPECT_EQ(-1.0f, helper->m_Positions->get_Item(3).y);
    EXPECT_EQ(0.0f, helper->m_Positions->get_Item(12).y);
    helper->Dispose();
}

// The two effects treat being disabled differently. The shadow returns early, leaving 3 vertices
// where an active one would leave 6. PositionAsUV1 writes anyway: vertex 2 lies at x = 2, and its
// uv1 was zero until the call.
TEST_F(GraphicTest, ADisabledShadowLeavesTheHelperWhileADisabledPositionAsUV1StillWrites)
{
    QuadGraphic* graphic = MakeGraphic();
    OrvixEngine::RectTransform* rect = graphic->get_rectTransform();
    auto* shadow = Add<OrvixEngine::UI::Shadow>(rect);
    auto* uv1 = Add<OrvixEngine::UI::PositionAsUV1>(rect);
    shadow->set_enabled(false);
    uv1->set_enabled(false);
    VertexHelper* helper = TriangleHelper(255);
    shadow->ModifyMesh(helper);
    EXPECT_EQ(3, helper->get_vertexCount());
    uv1->ModifyMesh(helper);
    EXPECT_EQ(2.0f, helper->m_Uv1S->get_Item(2).x);
    helper->Dispose();
}

TEST_F(GraphicTest, TheMeshFormOfAnEffectWritesTheModifiedHelperBack)
{
    QuadGraphic* graphic = MakeGraphic();
    auto* shadow = Add<OrvixEngine::UI::Shadow>(graphic->get_rectTransform());
    auto* mesh = ScriptNew<OrvixEngine::Mesh>();
    VertexHelper* helper = TriangleHelper(255);
    helper->FillMesh(mesh);
    // The helper is gone before the effect runs, so the six vertices counted below can only come
    // from what the effect read out of the mesh and wrote back.
    helper->Dispose();
    shadow->ModifyMesh(mesh);
    EXPECT_EQ(6, mesh->get_vertexCount());
    OrvixEngine::Object::DestroyImmediate(mesh);
}

TEST_F(GraphicTest, AnUndrawnGraphicIsNeverHit)
{
    QuadGraphic* graphic = MakeGraphic();
    RunRebuildPass();
    // A depth of -1 means that the canvas has not drawn the graphic. The raycaster skips such
    // graphics, so the test needs this state before it casts.
    ASSERT_EQ(-1, graphic->get_depth()) << "no canvas batches in this engine";
    auto* hits = ScriptNew<System::Collections::Generic::List<Graphic*>>();
    OrvixEngine::UI::GraphicRaycaster::RaycastCanvas(m_Canvas, nullptr, Vector2{100.0f, 100.0f},
                                                     hits);
    EXPECT_EQ(0, hits->get_Count());
    // The graphic is registered on the canvas, so the empty hit list is due to its depth and not
    // to a missing registration. Disabling it then removes it from the list.
    EXPECT_EQ(1, OrvixEngine::UI::GraphicRegistry::GetGraphicsFor(m_Canvas)->get_Count());
    graphic->set_enabled(false);
    EXPECT_EQ(0, OrvixEngine::UI::GraphicRegistry::GetGraphicsFor(m_Canvas)->get_Count());
}

// Within a float's rounding: the fade's last step blends at 1.
bool SameColor(OrvixEngine::Color a, OrvixEngine::Color b)
{
    // The tolerance is absolute and applies to each channel separately, which suits colour values
    // between 0 and 1.
    const auto near = [](float x, float y) { return std::fabs(x - y) < 1e-6f; };
    return near(a.r, b.r) && near(a.g, b.g) && near(a.b, b.b) && near(a.a, b.a);
}

TEST_F(GraphicTest, FadeColorChangesOnlyTheRenderersColourAndOnlyWhenThereIsSomethingToDo)
{
    using OrvixEngine::Color;
    QuadGraphic* graphic = MakeGraphic();
    RunRebuildPass();
    OrvixEngine::CanvasRenderer* renderer = graphic->get_canvasRenderer();
    const Color start{0.2f, 0.4f, 0.6f, 1.0f};
    const Color red{1.0f, 0.0f, 0.0f, 1.0f};
    // The renderer gets a colour of its own, different from the graphic's white, so the checks can
    // tell which of the two a fade has changed.
    renderer->SetColor(start);

    // The fourth argument lets the fade change alpha and the fifth the colour channels. The fifth
    // is on when left out, as the colour-only call further down shows.
    graphic->FadeColor(red, 0.0f, true, false, false);
    EXPECT_TRUE(SameColor(start, renderer->GetColor())) << "both flags off";
    graphic->FadeColor(start, 0.0f, true, true);
    // The renderer already shows the target, so the call returns before it starts a tween. A
    // duration of 0 alone could not prove this, hence the look at the tween itself.
    EXPECT_EQ(nullptr, graphic->m_ColorTweener->runningTween) << "already at the target";

    graphic->FadeAlpha(0.5f, 0.0f, true);
    EXPECT_TRUE(SameColor(Color{0.2f, 0.4f, 0.6f, 0.5f}, renderer->GetColor()))
        << "duration 0, alpha only";
    graphic->FadeColor(red, 0.0f, true, false);
    // The alpha of 0.5 from the fade before is kept, while the other channels go to red at once.
    EXPECT_TRUE(SameColor(Color{1.0f, 0.0f, 0.0f, 0.5f}, renderer->GetColor())) << "colour only";
    EXPECT_TRUE(SameColor(Color{1.0f, 1.0f, 1.0f, 1.0f}, graphic->get_color()))
        << "the graphic's colour stays";
    // Fades write to the renderer only, so neither the mesh nor the material has to be built
    // again.
    EXPECT_FALSE(Queued(graphic));

    m_Root->get_gameObject()->SetActive(false);
    // The renderer now shows red at alpha 0.5, so the early return for an equal colour does not
    // apply. An inactive object cannot run a tween, and so the ten seconds are ignored and the
    // target is set directly.
    graphic->FadeColor(start, 10.0f, true, true);
    const Color now = renderer->GetColor();
    EXPECT_TRUE(SameColor(start, now)) << "an inactive object gets the target at once: " << now.r
                                       << " " << now.g << " " << now.b << " " << now.a;
}
} // namespace UIGraphicTests

namespace
{
constexpr const char* kImage = "BehaviourTests.dll";

ORVIX_SCRIPT_CLASS_NAMED(UIGraphicTests::QuadGraphic, kImage, "BehaviourTests", "GraphicTestQuad")
{
    builder.Parent<OrvixEngine::UI::Graphic>();
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS_NAMED(UIGraphicTests::CountingModifier, kImage, "BehaviourTests",
                         "GraphicTestModifier")
{
    using M = UIGraphicTests::CountingModifier;
    builder.Parent<OrvixEngine::MonoBehaviour>();
    // The rebuild finds modifiers through this interface. Without the entry ModifyMesh would never
    // be called and s_ModifierSaw would stay empty.
    builder.Interface<OrvixEngine::UI::IMeshModifier>();
    // Both overloads share one script name, so a cast has to pick the C++ function for each entry.
    builder.Method<static_cast<void (M::*)(OrvixEngine::Mesh*)>(&M::ModifyMesh)>("ModifyMesh");
    builder.Method<static_cast<void (M::*)(OrvixEngine::UI::VertexHelper*)>(&M::ModifyMesh)>(
        "ModifyMesh");
}

ORVIX_SCRIPT_CLASS_NAMED(UIGraphicTests::TestFilter, kImage, "BehaviourTests", "GraphicTestFilter")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    // This is what makes the filter walk ask the component: the walk looks for the interface, not
    // for this class.
    builder.Interface<OrvixEngine::IRaycastFilter>();
    ORVIX_FIELDS(m_Valid);
    ORVIX_METHODS(IsHitValid);
}
} // namespace

namespace UIGraphicTests
{
// The messages of the obsolete attributes on the type's members of that
// name (every overload), in declaration order.
std::vector<std::string> ObsoleteMessages(System::Type* type, const char* member)
{
    using System::Reflection::BindingFlags;
    std::vector<std::string> messages;
    // All four flags are needed: leaving out NonPublic, for instance, would hide protected
    // members. A name that matches nothing gives an empty list, so a renamed member fails the
    // comparison in the test.
    auto* methods = type->GetMethods(BindingFlags::Instance | BindingFlags::Static |
                                     BindingFlags::Public | BindingFlags::NonPublic);
    for (std::int32_t i = 0; i < methods->Length(); ++i)
    {
        System::Reflection::MethodInfo* method = methods->At(i);
        if (ScriptStringToUTF8(method->get_Name()) != member)
            continue;
        ScriptArray<System::Object*>* attributes = method->GetCustomAttributes(false);
        // Attributes of other kinds convert to null and are passed over, so only the obsolete ones
        // add a message.
        for (std::int32_t k = 0; k < attributes->Length(); ++k)
            if (auto* obsolete = ScriptAs<System::ObsoleteAttribute>(attributes->At(k)))
                messages.push_back(ScriptStringToUTF8(obsolete->get_Message()));
    }
    return messages;
}

std::vector<std::string> ObsoleteMessages(System::Type* type)
{
    std::vector<std::string> messages;
    // The query already filters by attribute type, so each entry can be cast without a check for
    // null.
    ScriptArray<System::Object*>* attributes =
        type->GetCustomAttributes(ScriptTypeObjectOf<System::ObsoleteAttribute>(), false);
    for (std::int32_t k = 0; k < attributes->Length(); ++k)
        messages.push_back(ScriptStringToUTF8(
            ScriptCast<System::ObsoleteAttribute>(attributes->At(k))->get_Message()));
    return messages;
}

TEST_F(GraphicTest, ObsoleteMembersCarryTheirMessagesAndTheMasksEnabledTestIsRefused)
{
    using namespace OrvixEngine::UI;
    using Messages = std::vector<std::string>;
    // Each row lists the messages of all overloads together. OnPopulateMesh has one entry although
    // it is overloaded, so marking a second overload obsolete would fail the row. The texts must
    // match exactly, down to the double space in the ILegacyVertexModifier one.
    const struct
    {
        System::Type* type;
        const char* member;
        Messages messages;
    } members[] = {
        {ScriptTypeObjectOf<Graphic>(), "FillVertexList", {"Use OnPopulateMesh instead."}},
        {ScriptTypeObjectOf<Graphic>(),
         "OnPopulateMesh",
         {"Use OnPopulateMesh(VertexHelper vh) instead."}},
        {ScriptTypeObjectOf<IMeshModifier>(),
         "ModifyMesh",
         {"use IMeshModifier.ModifyMesh (VertexHelper verts) instead"}},
        {ScriptTypeObjectOf<LegacyVertexEffect>(),
         "ModifyVertices",
         {"Use BaseMeshEffect.ModifyMeshes instead"}},
        {ScriptTypeObjectOf<ILegacyVertexModifier>(),
         "ModifyVertices",
         {"use IMeshModifier.ModifyMesh (VertexHelper verts)  instead"}},
        {ScriptTypeObjectOf<Mask>(), "MaskEnabled", {"use Mask.enabled instead"}},
        {ScriptTypeObjectOf<Mask>(), "OnSiblingGraphicEnabledDisabled", {"Not used anymore."}},
        {ScriptTypeObjectOf<ClippableGraphic>(), "ParentMaskStateChanged", {"Not used anymore."}},
        {ScriptTypeObjectOf<GraphicRaycaster>(), "ParentCanvasChanged", {"Not supported anymore"}},
    };
    for (const auto& row : members)
        EXPECT_EQ(row.messages, ObsoleteMessages(row.type, row.member)) << row.member;
    EXPECT_EQ(Messages{"Use BaseMeshEffect instead"},
              ObsoleteMessages(ScriptTypeObjectOf<LegacyVertexEffect>()));
    EXPECT_EQ(Messages{"Use IMeshModifier instead"},
              ObsoleteMessages(ScriptTypeObjectOf<ILegacyVertexModifier>()));

    // Called only for the canvas root it makes, on which the mask is placed.
    MakeGraphic();
    auto* mask = Add<Mask>(m_Root);
    try
    {
        // Being obsolete is not all there is to this member: calling it raises a not-supported
        // error instead of returning an answer.
        mask->MaskEnabled();
        ADD_FAILURE() << "the enabled test answered";
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        EXPECT_NE(nullptr, ScriptCatch<System::NotSupportedException>(wrapper));
    }
}
} // namespace UIGraphicTests

// A results list given without the include-inactive flag is refused at
// compile time on a game object (it would turn into the flag); the other
// forms stay open.
template <class Owner, class Argument>
constexpr bool kTakesChildList = requires(Owner* owner, Argument argument)
{
    // The expression is only checked, never run. A call that does not compile, or that picks a
    // deleted overload, makes the constant false instead of breaking the build.
    owner->template GetComponentsInChildren<OrvixEngine::Component>(argument);
};
using ComponentList = System::Collections::Generic::List<OrvixEngine::Component*>;
// A list pointer converts to bool without a cast, and any non-null one becomes true. The call
// would then compile, search the children and leave the list unfilled.
static_assert(!kTakesChildList<OrvixEngine::GameObject, ComponentList*>);
static_assert(kTakesChildList<OrvixEngine::GameObject, bool>);
static_assert(kTakesChildList<OrvixEngine::Component, ComponentList*>);

namespace UIGraphicTests
{
// Records as older data stored them, every field under its former name.
struct StoredFormerMask
{
    // The opposite of the mask's default, which the test asserts to be true before it reads the
    // record. A field that was not matched would leave true in place.
    bool m_ShowGraphic = false;
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(m_ShowGraphic, "m_ShowGraphic");
    }
};

struct StoredFormerRaycaster
{
    // False for the same reason as in the mask's record: the component starts with true. The
    // strings passed to Transfer are the names under test, so they must stay as the older data had
    // them.
    bool ignoreReversedGraphics = false;
    std::int32_t blockingObjects = 3;
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(ignoreReversedGraphics, "ignoreReversedGraphics");
        transfer.Transfer(blockingObjects, "blockingObjects");
    }
};

struct StoredFormerRawImage
{
    PPtr<Orvix::Material> m_Mat;
    PPtr<Texture2D> m_Tex;
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(m_Mat, "m_Mat");
        transfer.Transfer(m_Tex, "m_Tex");
    }
};

TEST_F(GraphicTest, FieldsStoredUnderTheirFormerNamesAreRead)
{
    using namespace OrvixEngine::UI;
    using UIStoredRecords::ReadStoredRecord;
    // The converters are registered before the first record is read, since they are what the
    // former names rely on.
    UIStoredRecords::RegisterConverters();
    MakeGraphic();

    auto* mask = Add<Mask>(m_Root);
    ASSERT_TRUE(mask->get_showGraphic());
    StoredFormerMask storedMask;
    ReadStoredRecord(storedMask, mask);
    EXPECT_FALSE(mask->get_showGraphic());

    auto* raycaster = Add<GraphicRaycaster>(m_Root);
    ASSERT_TRUE(raycaster->get_ignoreReversedGraphics());
    StoredFormerRaycaster storedRaycaster;
    ReadStoredRecord(storedRaycaster, raycaster);
    EXPECT_FALSE(raycaster->get_ignoreReversedGraphics());
    // The record stores a plain integer, and the 3 in it has to arrive as the enum's All.
    EXPECT_EQ(GraphicRaycaster::BlockingObjects::All, raycaster->get_blockingObjects());

    OrvixEngine::RectTransform* rect = MakeRect("raw", m_Root);
    Add<OrvixEngine::CanvasRenderer>(rect);
    auto* image = Add<RawImage>(rect);
    Orvix::Material* nativeMaterial = Orvix::Material::CreateMaterial(nullptr, 0);
    ASSERT_NE(nullptr, nativeMaterial);
    // The wrapper is made once for each native object. When the image later resolves the stored
    // reference, it gets this same wrapper, which is why the test can compare pointers.
    auto* material =
        reinterpret_cast<OrvixEngine::Material*>(GetOrCreateManagedWrapper(nativeMaterial));
    auto* texture = ScriptNew<OrvixEngine::Texture2D>(4, 4);
    StoredFormerRawImage storedImage;
    storedImage.m_Mat = nativeMaterial;
    // The cached pointer is untyped, so it goes back to the native base class first and from there
    // to the native texture class. Texture2D without a namespace is the native class, not the
    // script one created above.
    storedImage.m_Tex = static_cast<Texture2D*>(static_cast<Object*>(texture->GetCachedPtr()));
    ReadStoredRecord(storedImage, image);
    EXPECT_EQ(material, image->m_Material);
    EXPECT_EQ(texture, image->get_texture());
    // Gone before the test's device.
    OrvixEngine::Object::DestroyImmediate(texture);
    OrvixEngine::Object::DestroyImmediate(material);
}
} // namespace UIGraphicTests

namespace UIGraphicTests
{
// The group's stored flags rewritten: blocks raycasts, ignores parent
// groups (the last two flag bytes before the alignment).
void SetGroupFlags(OrvixEngine::CanvasGroup* group, bool blocksRaycasts, bool ignoreParentGroups)
{
    // The flags are changed by a round trip: the group is written to bytes, two of them are
    // patched, and the result is read back into the same object.
    auto& native = *static_cast<UI::CanvasGroup*>(static_cast<Object*>(group->GetCachedPtr()));
    std::vector<std::uint8_t> bytes = WriteObject(native);
    // The offsets count from the end: the last byte is alignment, the one before it is
    // ignoreParentGroups and the one before that blocksRaycasts. A field stored after them would
    // shift both, which the getter checks below are there to catch.
    bytes[bytes.size() - 3] = blocksRaycasts ? 1 : 0;
    bytes[bytes.size() - 2] = ignoreParentGroups ? 1 : 0;
    // The read must consume every byte, or the record and the reader disagree about the layout. A
    // failed ASSERT here leaves only this helper, and the calling test goes on.
    ASSERT_EQ(ReadObject<BinaryReader>(native, bytes), bytes.size());
    ASSERT_EQ(blocksRaycasts, native.GetBlocksRaycasts());
    ASSERT_EQ(ignoreParentGroups, native.GetIgnoreParentGroups());
}

// A group that ignores the groups above it still filters the hit itself;
// every group above it is skipped, the other filters above it are not.
TEST_F(GraphicTest, AGroupIgnoringItsParentsSkipsTheGroupsAboveButNotTheOtherFilters)
{
    QuadGraphic* graphic = MakeGraphic();
    auto* own = Add<OrvixEngine::CanvasGroup>(graphic->get_rectTransform());
    auto* above = Add<OrvixEngine::CanvasGroup>(m_Root);
    // The group above is made to refuse hits, so the graphic can be hit only if the walk passes
    // over that group.
    SetGroupFlags(above, false, false);
    EXPECT_FALSE(graphic->Raycast(Vector2{0, 0}, nullptr)) << "the group above blocks";
    SetGroupFlags(own, true, true);
    EXPECT_TRUE(graphic->Raycast(Vector2{0, 0}, nullptr)) << "the group above is skipped";
    auto* filter = Add<TestFilter>(m_Root);
    filter->m_Valid = false;
    EXPECT_FALSE(graphic->Raycast(Vector2{0, 0}, nullptr)) << "a filter above is still asked";
    filter->m_Valid = true;
    // The filter is valid again and the group above is skipped, so the refusal can only come from
    // the graphic's own group.
    SetGroupFlags(own, false, true);
    EXPECT_FALSE(graphic->Raycast(Vector2{0, 0}, nullptr)) << "the ignoring group filters itself";
}
} // namespace UIGraphicTests

namespace UIGraphicTests
{
// A base material whose shader lacks the stencil properties is used as it
// is, with a warning naming it and the first property missing.
TEST_F(GraphicTest, ABaseMaterialWithoutTheStencilPropertiesIsUsedUnchangedWithAWarning)
{
    Orvix::Material* native = Orvix::Material::CreateMaterial(nullptr, 0);
    ASSERT_NE(nullptr, native);
    // The name is set so that the warning can be searched for it.
    native->SetName("Plain");
    auto* plain = reinterpret_cast<OrvixEngine::Material*>(GetOrCreateManagedWrapper(native));
    // Counted before the call, because the cache is static and may already hold entries from
    // elsewhere.
    const std::int32_t entries = OrvixEngine::UI::StencilMaterialCache::s_Entries->get_Count();
    ReportCapture reports;
    EXPECT_EQ(plain, OrvixEngine::UI::StencilMaterialCache::Add(plain, 1, 2, 8, 15));
    EXPECT_EQ(1, reports.CountContaining("Plain"));
    EXPECT_EQ(1, reports.CountContaining("_StencilRef"));
    // No entry was added, so the test has none to release and can destroy the material straight
    // away.
    EXPECT_EQ(entries, OrvixEngine::UI::StencilMaterialCache::s_Entries->get_Count());
    OrvixEngine::Object::DestroyImmediate(plain);
}
} // namespace UIGraphicTests

namespace UIGraphicTests
{
// Rectangles that only touch along an edge meet in a rectangle of no width
// (which the clip search treats as invalid); apart, in the empty one; and no
// mask at all gives an invalid clip.
TEST(ClipMath, IntersectionsOfOverlappingTouchingAndDisjointRectangles)
{
    using OrvixEngine::Rect;
    using OrvixEngine::UI::ClipMath;
    // The numbers are x, y, width and height. In the first case the left edge is max(0, 5) = 5 and
    // the right edge min(10, 15) = 10, so the width is 5. In the second both are 10, giving width
    // 0 at the shared edge. In the last the left edge 20 lies beyond the right edge 10, and the
    // result is all zeros rather than a negative size.
    const struct
    {
        Rect a, b, expected;
    } cases[] = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
        {{0, 0, 10, 10}, {10, 0, 10, 10}, {10, 0, 0, 10}},
        {{0, 0, 10, 10}, {0, -10, 10, 10}, {0, 0, 10, 0}},
        {{0, 0, 10, 10}, {20, 20, 5, 5}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        const Rect r = ClipMath::IntersectRects(c.a, c.b);
        EXPECT_TRUE(Rect::Equality(c.expected, r))
            << r.x << " " << r.y << " " << r.width << " " << r.height;
    }
    // Starts as true so that finding it false proves the search wrote to it.
    bool valid = true;
    auto* none = ScriptNew<OrvixEngine::UI::RectMask2D::MaskList>();
    const Rect clip = ClipMath::FindClipRect(none, valid);
    EXPECT_FALSE(valid);
    EXPECT_TRUE(Rect::Equality(Rect{0, 0, 0, 0}, clip));
}
} // namespace UIGraphicTests

namespace UIGraphicTests
{
// The rebuild runs every mesh modifier of the object, enabled or not: a
// disabled shadow adds nothing, a disabled position-as-uv1 still writes the
// positions into the second uv channel of the mesh the renderer gets.
TEST_F(GraphicTest, TheRebuildRunsTheDisabledMeshModifiersToo)
{
    QuadGraphic* graphic = MakeGraphic(40.0f, 20.0f);
    OrvixEngine::RectTransform* rect = graphic->get_rectTransform();
    // An active shadow would double the quad to eight vertices, so the count of 4 below shows that
    // it added nothing.
    Add<OrvixEngine::UI::Shadow>(rect)->set_enabled(false);
    Add<OrvixEngine::UI::PositionAsUV1>(rect)->set_enabled(false);
    RunRebuildPass();
    OrvixEngine::Mesh* mesh = Graphic::get_sharedWorkMesh();
    ASSERT_EQ(4, mesh->get_vertexCount()) << "no shadow copies";
    ScriptArray<Vector3>* positions = mesh->get_vertices();
    // The mesh counts its uv channels from 1 and the effect from 0, so the effect's uv1 is read
    // through get_uv2.
    ScriptArray<Vector2>* uv1 = mesh->get_uv2();
    // Checked before the loop, since a mesh without this channel would have no entries to read.
    ASSERT_EQ(4, uv1->Length());
    for (std::int32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(positions->At(i).x, uv1->At(i).x) << i;
        EXPECT_EQ(positions->At(i).y, uv1->At(i).y) << i;
    }
    // The rectangle is 40 by 20 around a centred pivot, so it runs from -20 to 20 and from -10 to
    // 10. Fixed numbers are compared as well, because two channels that were both zero would pass
    // the loop.
    EXPECT_EQ(-20.0f, uv1->At(0).x) << "the rect's lower left corner";
    EXPECT_EQ(-10.0f, uv1->At(0).y);
}

// A rect mask with no canvas among its active parents has no canvas space
// to convert into: it clips by its world corners as they are, and says so
// once.
TEST_F(GraphicTest, ARectMaskWithoutACanvasUsesItsWorldCornersAndSaysSoOnce)
{
    using OrvixEngine::Rect;
    OrvixEngine::RectTransform* bare = MakeRect("bare", nullptr, 50.0f, 30.0f);
    // The position is that of the pivot in the middle, so the lower left corner lies at 5 - 25 =
    // -20 and 7 - 15 = -8, with the size 50 by 30 unchanged.
    bare->set_position(Vector3{5.0f, 7.0f, 0.0f});
    // Capturing starts before the mask is added, so a report made while it is being enabled would
    // be counted too.
    ReportCapture reports;
    auto* mask = Add<OrvixEngine::UI::RectMask2D>(bare);
    const Rect first = mask->get_canvasRect();
    const Rect second = mask->get_canvasRect();
    EXPECT_TRUE(Rect::Equality(Rect{-20.0f, -8.0f, 50.0f, 30.0f}, first))
        << first.x << " " << first.y << " " << first.width << " " << first.height;
    EXPECT_TRUE(Rect::Equality(first, second));
    // The rectangle was asked for twice, so a count of 1 shows that the second call did not repeat
    // the message.
    EXPECT_EQ(1, reports.CountContaining("no canvas"));
}
} // namespace UIGraphicTests
