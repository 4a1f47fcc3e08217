// The vertex-lit pass over hand-made lists: the lightmapped test through the
// lightmap settings, the eight-light limit, the lightmap state of statically
// batched objects, events and renderables, and both drawing orders.
#include "ForwardPassTestSupport.h"

#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Lighting/LightmapSettings/LightmapSettings.h"
#include "Runtime/Lighting/Rendering/VertexLitPass.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"

#include <algorithm>
#include <random>

namespace
{
// Runs RenderVertexLitPass over lists made by hand and checks its two drawing orders through the
// comparators and the sort. Each fixture material has a \"Vertex\" and a \"VertexLM\" pass, and
// two of them draw with just one of these, so what reaches m_Log reveals the pass that was picked.
// AddWithLightmap appends to m_Objects, RenderVertexLit draws that list with the view and lights
// of the fixture, and the tests then read the log, the events and the built-in shader values. The
// list and log persist between calls, so a test with several cases clears what it reuses.
class VertexLitPassTest : public ForwardPassTest
{
protected:
    void SetUp() override
    {
        ForwardPassTest::SetUp();
        // Pass 0 "Vertex", pass 1 "VertexLM": the one that sets up tells
        // which was chosen.
        m_UnlitOnly = Orvix::Material::CreateMaterial(
            Drawable(ShaderText("Obj/VertexOnly", Pass("Vertex") + " " + Pass("VertexLM")), 1), 0);
        m_LightmappedOnly = Orvix::Material::CreateMaterial(
            Drawable(ShaderText("Obj/VertexLMOnly", Pass("Vertex") + " " + Pass("VertexLM")), 0), 0);
        m_Both = Orvix::Material::CreateMaterial(
            Drawable(ShaderText("Obj/VertexLit", Pass("Vertex") + " " + Pass("VertexLM"))), 0);
    }
    void TearDown() override
    {
        // The manager slot is emptied before the settings are destroyed, so it never points at a
        // dead object. For tests that installed no lightmap this changes nothing.
        SetGlobalManager(kManagerLightmapSettings, nullptr);
        for (Object* object : m_Owned)
            DestroyObjectNow(object);
        for (Orvix::Material* material : {m_UnlitOnly, m_LightmappedOnly, m_Both})
            DestroyObjectNow(material);
        ForwardPassTest::TearDown();
    }

    // Lightmap settings in slot 23 with one lightmap whose texture is set.
    void InstallOneLightmap()
    {
        auto* texture = static_cast<Texture2D*>(
            Object::CreateByClassID(Texture2D::kClassID, kInstanceIDNone, kMemTexture, kCreateObjectDefault));
        texture->Reset();
        auto* settings = static_cast<LightmapSettings*>(Object::CreateByClassID(
            LightmapSettings::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
        settings->Reset();
        dynamic_array<LightmapData> lightmaps(kMemTempAlloc);
        lightmaps.resize(1);
        lightmaps[0].m_Lightmap = texture;
        settings->SetLightmaps(lightmaps);
        // Confirms that the texture reached entry 0, which the tests address with baked index 0. A
        // failed ASSERT leaves this helper only, and the calling test goes on.
        ASSERT_NE(0, settings->GetStaticEntry(0).lightmap);
        SetGlobalManager(kManagerLightmapSettings, settings);
        // Destruction follows this order, so the settings go before the texture they refer to.
        m_Owned.push_back(settings);
        m_Owned.push_back(texture);
    }

    ScissorRecordingRenderer& AddWithLightmap(const char* name, Orvix::Material* material, std::uint32_t baked)
    {
        ScissorRecordingRenderer& renderer = Add(name, material);
        // The low 16 bits hold the baked index and the high 16 bits the real-time one, here 0xFFFF
        // for none. A baked index of 5 gives 0xFFFF0005.
        m_Objects.back().lightmapIndex = 0xFFFF0000u | baked;
        // The renderer gets the same pair as the queued entry, so the two agree whichever one is
        // read.
        renderer.SetLightmapIndices(static_cast<std::uint16_t>(baked), 0xFFFF);
        return renderer;
    }

    void RenderVertexLit(bool opaque = true, bool clearFirst = false)
    {
        RenderVertexLitPass(m_View, m_Objects, opaque, &m_VisibleLights, clearFirst);
    }

    Matrix4x4f BuiltinMatrixValue(const char* name)
    {
        // The name has to be that of a built-in matrix: the lookup's result is not checked, and
        // index stays -1 until the lookup fills it.
        int index = -1;
        IsBuiltinMatrix(name, &index);
        return m_Device.GetBuiltinParamValues().GetMatrixParam(index);
    }

    Orvix::Material* m_UnlitOnly = nullptr;
    Orvix::Material* m_LightmappedOnly = nullptr;
    Orvix::Material* m_Both = nullptr;
    std::vector<Object*> m_Owned;
};

TEST_F(VertexLitPassTest, LightmappedObjectsDrawTheirLightmappedPassOnly)
{
    InstallOneLightmap();
    struct Case
    {
        const char* name;
        Orvix::Material* material;
        std::uint32_t baked;
        bool drawn;
    };
    // Index 0 has a lightmap; index 5 lies past the one lightmap; 0xFFFE is none.
    const Case cases[] = {
        {"lightmapped, VertexLM works", m_LightmappedOnly, 0, true},
        {"lightmapped, only Vertex works", m_UnlitOnly, 0, false},
        {"past the lightmaps, only Vertex works", m_UnlitOnly, 5, true},
        {"past the lightmaps, VertexLM works", m_LightmappedOnly, 5, false},
        {"no lightmap", m_UnlitOnly, 0xFFFE, true},
    };
    for (const Case& c : cases)
    {
        m_Objects.clear();
        m_Log.clear();
        // The case name doubles as the renderer's name, which is what the log shows when it draws.
        AddWithLightmap(c.name, c.material, c.baked);
        RenderVertexLit();
        // An empty log is a result in itself: when the chosen pass cannot draw, the other one is
        // not tried. A lightmapped object with a working \"Vertex\" pass alone stays undrawn.
        EXPECT_EQ(c.drawn ? std::vector<std::string>{std::string(c.name) + "/0"} : std::vector<std::string>{},
                  m_Log)
            << c.name;
    }
}

TEST_F(VertexLitPassTest, ObjectsWithoutVertexLitSubshaderAreSkippedAndTheSubshaderIsWrittenBack)
{
    // This object keeps the fixture's usual material, which has no vertex-lit subshader.
    Add("forward only");
    AddWithLightmap("vertex", m_Both, 0xFFFE);
    RenderVertexLit();
    EXPECT_EQ((std::vector<std::string>{"vertex/0"}), m_Log);
    // The skipped object still carries the \"none\" marker in the masked bits, while the drawn one
    // has its subshader number, 0, written there.
    EXPECT_EQ(kQueuedNoSubShader, m_Objects[0].subShader & kQueuedNoSubShader);
    EXPECT_EQ(0, m_Objects[1].subShader & kQueuedNoSubShader);
}

TEST_F(VertexLitPassTest, TenLightsGiveTheFirstEight)
{
    std::vector<int> lights;
    // Each light's x equals its number, so a position read back tells which light took a slot.
    for (int i = 0; i < 10; ++i)
        lights.push_back(AddLight(kLightPoint, kLightRenderModeAuto, Vector3f(float(i), 1.0f, 4.0f)));
    AddWithLightmap("lit", m_Both, 0xFFFE);
    SetObjectLights({lights});
    RenderVertexLit();
    ASSERT_EQ(1u, m_Log.size());
    // The x component carries the number of lights in use: ten were given and eight remain.
    EXPECT_EQ(8.0f, BuiltinVectorValue("orvix_VertexLightParams").x);
    // Light positions are uploaded in view space, so the expected point is transformed first. Slot
    // 7 is the last of the eight and must hold light 7, not 8 or 9.
    const Vector3f seventh = m_View.worldToCamera.MultiplyPoint3(Vector3f(7.0f, 1.0f, 4.0f));
    const Vector4f position = BuiltinVectorValue("orvix_LightPosition7");
    EXPECT_NEAR(seventh.x, position.x, 1e-5f);
    EXPECT_NEAR(seventh.z, position.z, 1e-5f);
}

TEST_F(VertexLitPassTest, StaticallyBatchedObjectsKeepTheDefaultLightmapState)
{
    InstallOneLightmap();
    const Vector4f scaleOffset(2.0f, 3.0f, 0.25f, 0.5f);
    for (const bool batched : {false, true})
    {
        SCOPED_TRACE(batched);
        m_Objects.clear();
        ScissorRecordingRenderer& renderer = AddWithLightmap("lm", m_LightmappedOnly, 0);
        renderer.SetLightmapScaleOffset(scaleOffset, 0);
        // A static batch ID other than 0 marks the object as batched; all else is equal between
        // the two rounds.
        m_Objects.back().staticBatchID = batched ? 3 : 0;
        RenderVertexLit();
        // The matrix is stored by columns, so element 0 is the x scale and element 12 the x
        // offset: 2 and 0.25 from scaleOffset, or 1 and 0 when the default is kept.
        const Matrix4x4f matrix = BuiltinMatrixValue("orvix_LightmapMatrix");
        EXPECT_EQ(batched ? Vector4f(1, 1, 0, 0) : scaleOffset, BuiltinVectorValue("orvix_LightmapST"));
        EXPECT_EQ(batched ? 1.0f : 2.0f, matrix[0]);
        EXPECT_EQ(batched ? 0.0f : 0.25f, matrix[12]);
    }
}

TEST_F(VertexLitPassTest, EventsClearAndRenderablesAroundEachList)
{
    RecordingRenderable between("r1500", &m_Log);
    // Queue 1500 lies between the two objects: \"early\" is moved to 1000 below, and \"late\"
    // keeps its later queue.
    GetCameraRegistry().AddRenderable(1500, &between);
    AddWithLightmap("early", m_Both, 0xFFFE);
    AddWithLightmap("late", m_Both, 0xFFFE);
    m_Objects[0].queue = 1000;
    RenderVertexLit(true, true);
    EXPECT_EQ((std::vector<int>{kForwardOpaqueEventBefore, kForwardOpaqueEventAfter}), RaisedEvents());
    EXPECT_EQ(1u, m_Device.clears.size());
    EXPECT_EQ((std::vector<std::string>{"early/0", "r1500", "late/0"}), m_Log);

    // Events add up over calls, so the opaque pair is removed before the transparent list is
    // drawn.
    RaisedEvents().clear();
    // The view's queue range moves to the transparent queues, which leaves out the renderable at
    // 1500.
    m_View.firstQueue = 2501;
    m_View.lastQueue = 5000;
    RenderVertexLit(false, false);
    EXPECT_EQ((std::vector<int>{kForwardTransparentEventBefore, kForwardTransparentEventAfter}), RaisedEvents());
    // The clears are not reset between the two calls, so the count of 1 is still the opaque list's
    // clear.
    EXPECT_EQ(1u, m_Device.clears.size()) << "no clear without the flag";
    // The renderable is a local variable, so it has to leave the registry before the test returns.
    GetCameraRegistry().RemoveRenderable(&between);
}

TEST_F(VertexLitPassTest, ObjectsShareARunOnlyWithTheSameLights)
{
    const int a = AddLight(kLightPoint, kLightRenderModeAuto);
    const int b = AddLight(kLightPoint, kLightRenderModeAuto, Vector3f(1, 0, 3));
    AddWithLightmap("x", m_Both, 0xFFFE);
    AddWithLightmap("y", m_Both, 0xFFFE);
    // Equal light lists let both objects go out in one run, which the log writes as a single
    // \"run:\" line.
    SetObjectLights({{a, b}, {a, b}});
    RenderVertexLit();
    EXPECT_EQ((std::vector<std::string>{"run:x/0,y/0"}), m_Log);
    m_Log.clear();
    // The same two lights in another order already split the run: the lists are compared by
    // position, not as sets.
    SetObjectLights({{a, b}, {b, a}});
    RenderVertexLit();
    EXPECT_EQ((std::vector<std::string>{"x/0", "y/0"}), m_Log);
}

// The orders over hand-made objects: each case moves one key of object 1
// against object 0 (equal in everything else) and says which comes first.
TEST(VertexLitPassOrder, OpaqueAndTransparentKeys)
{
    struct Case
    {
        const char* name;
        bool opaque;
        // The second record's key is passed apart from its object because the first-record flag
        // and the pass index live in the key. The lambdas capture nothing, so they convert to this
        // function pointer.
        void (*change)(QueuedRenderObject& second, std::uint32_t& secondKey);
        bool secondFirst;
    };
    // Most changes lower or raise one field and expect it to decide. The real-time lightmap case
    // must not: 0x00020000 is below 0xFFFF0000 as a whole, but the low halves are both 0, so the
    // tie falls to the object index. The greater sortDistance goes first when opaque, 9 before 1,
    // and the smaller first when transparent, -9 before 1.
    const Case cases[] = {
        {"sort key", true, [](QueuedRenderObject& o, std::uint32_t&) { o.sortingValue = 1; }, false},
        {"queue", true, [](QueuedRenderObject& o, std::uint32_t&) { o.queue = 1999; }, true},
        {"first record first", true, [](QueuedRenderObject&, std::uint32_t& k) { k |= kVertexLitFirstOfObject; },
         true},
        {"lightmap ascending", true, [](QueuedRenderObject& o, std::uint32_t&) { o.lightmapIndex = 0xFFFF0001u; },
         false},
        {"dynamic lightmap is no key", true,
         [](QueuedRenderObject& o, std::uint32_t&) { o.lightmapIndex = 0x00020000u; }, false},
        {"static batch ascending", true, [](QueuedRenderObject& o, std::uint32_t&) { o.staticBatchID = -1; }, true},
        {"pass index", true, [](QueuedRenderObject&, std::uint32_t& k) { k = (k & ~0xFFu) | 0; }, true},
        {"nearer later in opaque", true, [](QueuedRenderObject& o, std::uint32_t&) { o.sortDistance = 9.0f; }, true},
        {"order hint descending", true, [](QueuedRenderObject& o, std::uint32_t&) { o.orderHint = 5; }, true},
        {"farthest first", false, [](QueuedRenderObject& o, std::uint32_t&) { o.sortDistance = -9.0f; }, true},
        {"material slot", false, [](QueuedRenderObject& o, std::uint32_t&) { o.materialIndex = 0; }, true},
        {"static batch ascending, transparent", false,
         [](QueuedRenderObject& o, std::uint32_t&) { o.staticBatchID = -1; }, true},
        {"object index last", false, [](QueuedRenderObject&, std::uint32_t&) {}, false},
    };
    for (const Case& c : cases)
    {
        // The braces zero the fields that are not set below, so the two objects start out equal.
        QueuedRenderObject objects[2] = {};
        for (QueuedRenderObject& object : objects)
        {
            object.queue = 2000;
            object.lightmapIndex = 0xFFFF0000u;
            object.sortDistance = 1.0f;
        }
        // Both start at slot 1 to leave room for the case that lowers the second to 0. The keys
        // start at 1 for the same reason.
        objects[0].materialIndex = 1;
        objects[1].materialIndex = 1;
        std::uint32_t firstKey = 1;
        std::uint32_t secondKey = 1;
        c.change(objects[1], secondKey);
        const ForwardPassRecord first{nullptr, 0, firstKey};
        // The record's own index, 0 or 1, is the last key, so an object that ties in everything
        // else stays behind the first.
        const ForwardPassRecord second{nullptr, 1, secondKey};
        // Asks whether the second record sorts before the first; false therefore means that the
        // first one leads.
        const bool secondBefore = c.opaque ? VertexLitOpaqueLess{objects, false}(second, first)
                                           : VertexLitTransparentLess{objects}(second, first);
        EXPECT_EQ(c.secondFirst, secondBefore) << c.name;
    }
}

TEST(VertexLitPassOrder, TheSortEqualsStdSortWithTheSameComparator)
{
    // The fixed seed gives the same objects and keys on every run, so a failure can be repeated.
    std::mt19937 random(11);
    std::vector<QueuedRenderObject> objects(300);
    for (QueuedRenderObject& object : objects)
    {
        object = {};
        // The fields take few values each, so many of the 300 objects tie on the early keys and
        // the later keys get to decide.
        object.queue = static_cast<std::int16_t>(2000 + random() % 3);
        object.lightmapIndex = random() % 4;
        object.staticBatchID = static_cast<std::int32_t>(random() % 3);
        object.sortDistance = static_cast<float>(random() % 5);
        object.orderHint = static_cast<std::uint16_t>(random() % 2);
        object.materialIndex = static_cast<std::uint16_t>(random() % 2);
    }
    for (const bool opaque : {true, false})
    {
        dynamic_array<ForwardPassRecord> records(kMemTempAlloc);
        // Each record has its own object index, and every third one counts as the first of its
        // object. The generator runs on, so the second round draws new pass indices.
        for (std::uint32_t i = 0; i < objects.size(); ++i)
            records.push_back({nullptr, i, MakeVertexLitPassKey(static_cast<int>(random() % 2), 0, i % 3 == 0, true)});
        // Copied before the sort, which works in place, so both sorts start from the same order.
        std::vector<ForwardPassRecord> expected(records.begin(), records.end());
        if (opaque)
            std::sort(expected.begin(), expected.end(), VertexLitOpaqueLess{objects.data(), false});
        else
            std::sort(expected.begin(), expected.end(), VertexLitTransparentLess{objects.data()});
        SortVertexLitRecords(records, objects.data(), opaque, false);
        // std::sort is not stable, but the object index breaks the last tie, so just one order is
        // right. Each index occurs once, which makes comparing the indices enough.
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(expected[i].objectIndex, records[i].objectIndex) << opaque << " " << i;
    }
}
} // namespace
