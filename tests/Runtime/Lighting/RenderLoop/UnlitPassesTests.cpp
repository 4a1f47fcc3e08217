// Shader replacement and depth passes over a cull's visible renderers and
// over render-loop lists: which slots are drawn, with which subshader and
// passes, in which order and in which runs; and the draw key by hand.
#include "Runtime/Lighting/RenderLoop/UnlitPasses.h"

#include "DrawRecordingRenderer.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Shaders/Tags/ShaderTags.h"
#include "tests/Runtime/Materials/Material/MaterialTestSupport.h"
#include "tests/Runtime/Shaders/Passes/PassTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace
{
const std::string kCaster = TestPass("Tags { \"LightMode\"=\"ShadowCaster\" }");

// Builds a shader with one subshader. The tags text is pasted in unchanged, so it must bring its
// own escaped quotes, and the caster, if asked for, follows the plain pass.
std::string ObjectShader(const char* name, const char* tags, bool caster)
{
    return std::string("Shader \"") + name + "\" { SubShader { Tags { " + tags + " } " + TestPass("") +
           (caster ? " " + kCaster : "") + " } }";
}

class UnlitPassesTest : public MaterialTest
{
protected:
    // The null device makes no GPU programs: every variant gets one, so
    // passes set up and answer their channels.
    Shader* MakeDrawableShader(const std::string& text)
    {
        Shader* shader = MakeShader(text);
        const Glintform::ShaderRuntime& runtime = *shader->GetRuntimeShader();
        for (int s = 0; s < runtime.GetSubShaderCount(); ++s)
        {
            const Glintform::SubShader& subShader = *runtime.GetSubShader(s);
            for (int p = 0; p < subShader.GetPassCount(); ++p)
            {
                // Both stages of each pass are visited; a stage may have no program, which the
                // inner loop's condition catches before asking for its subprograms.
                for (int stage : {1, 2})
                {
                    Glintform::Program* program = subShader.GetPass(p)->GetState().GetProgram(stage);
                    for (int i = 0; program != nullptr && i < program->GetSubProgramCount(); ++i)
                        program->GetSubProgram(i)->SetGpuProgram(new FakeGpuProgram(true));
                }
            }
        }
        return shader;
    }
    void SetUp() override
    {
        // The base fixture comes first, since the shaders and materials below are made with its
        // helpers.
        MaterialTest::SetUp();
        m_Opaque = MakeMaterial(MakeDrawableShader(ObjectShader("Obj/Opaque", "\"RenderType\"=\"Opaque\"", true)));
        m_Transparent = MakeMaterial(MakeDrawableShader(
            ObjectShader("Obj/Transparent", "\"RenderType\"=\"Transparent\" \"Queue\"=\"Transparent\"", true)));
        m_Untagged = MakeMaterial(MakeDrawableShader(ObjectShader("Obj/Untagged", "\"Queue\"=\"Geometry\"", true)));
        m_NoCaster = MakeMaterial(MakeDrawableShader(ObjectShader("Obj/NoCaster", "\"RenderType\"=\"Opaque\"", false)));
        // Subshader 0: one pass for "Transparent"; subshader 1: two passes
        // and a caster for "Opaque".
        m_Replacement = MakeDrawableShader("Shader \"Hidden/Replace\" { SubShader { Tags { \"RenderType\"=\"Transparent\" } " +
                                   TestPass("") + " } SubShader { Tags { \"RenderType\"=\"Opaque\" } " +
                                   TestPass("") + " " + TestPass("") + " " + kCaster + " } }");
        m_Global.m_Keywords.Enable(5);
    }

    // Creates a renderer with one material slot and lists it as visible with an identity
    // transform. A null material stores an ID that belongs to none of the fixture's materials, for
    // the missing material case. The returned reference survives later calls, because the vector
    // holds pointers and its growth does not move the renderers themselves.
    DrawRecordingRenderer& Add(const char* name, Orvix::Material* material, std::uint32_t sortKey = 0x80008000u)
    {
        m_Renderers.push_back(std::make_unique<DrawRecordingRenderer>(name, &m_Log));
        DrawRecordingRenderer& renderer = *m_Renderers.back();
        renderer.materials.push_back(material != nullptr ? material->GetInstanceID() : InstanceID(987654));
        renderer.SetSortKey(sortKey);
        VisibleRendererEntry entry;
        entry.renderer = &renderer;
        entry.transformInfo.worldMatrix.SetIdentity();
        m_List.entries.push_back(entry);
        return renderer;
    }
    // The render-loop entries of the visible list, one per renderer.
    dynamic_array<QueuedRenderObject> Queued(const std::vector<Orvix::Material*>& materials)
    {
        // Expects one material per visible entry, in list order, as the index is used for both.
        dynamic_array<QueuedRenderObject> objects(kMemTempAlloc);
        for (int i = 0; i < m_List.size(); ++i)
        {
            QueuedRenderObject object{};
            object.material = materials[static_cast<std::size_t>(i)];
            // Points into the visible list rather than copying the entry, so call this after the
            // last Add: a growing list could move its entries.
            object.node = &m_List[i];
            object.shader = object.material->GetShader();
            // Gives each entry a distinct distance that rises with its list position: 0, 1, 2 and
            // so on.
            object.sortDistance = static_cast<float>(i);
            objects.push_back(object);
        }
        return objects;
    }

    Orvix::Material* m_Opaque = nullptr;
    Orvix::Material* m_Transparent = nullptr;
    Orvix::Material* m_Untagged = nullptr;
    Orvix::Material* m_NoCaster = nullptr;
    Shader* m_Replacement = nullptr;
    std::vector<std::string> m_Log;
    // Owns the renderers; the entries of the visible list only point to them.
    std::vector<std::unique_ptr<DrawRecordingRenderer>> m_Renderers;
    VisibleRendererList m_List;
    GlobalShaderState m_Global;
};
} // namespace

// Each renderer but the first fails for a different reason: transparent material, shadow casting
// mode 3, no caster pass, or a material that cannot be found.
TEST_F(UnlitPassesTest, DepthPassesDrawOpaqueShadowCastersOnly)
{
    Add("opaque", m_Opaque);
    Add("transparent", m_Transparent);
    Add("shadowsOnly", m_Opaque).SetCastShadows(3);
    Add("noCaster", m_NoCaster);
    Add("missing", nullptr);

    RenderSceneDepthPasses(m_List, nullptr, -1, false, m_Global);
    EXPECT_EQ((std::vector<std::string>{"opaque/0"}), m_Log);

    // With a replacement the transparent material still stays out; the
    // caster-less one is drawn with the replacement's caster.
    m_Log.clear();
    RenderSceneDepthPasses(m_List, m_Replacement, ShaderTagRegistry::GetOrCreate("RenderType"), true, m_Global);
    // Only the set of drawn slots is checked here, so the log is sorted to make the comparison
    // independent of draw order.
    std::sort(m_Log.begin(), m_Log.end());
    EXPECT_EQ((std::vector<std::string>{"noCaster/0", "opaque/0"}), m_Log);
}

TEST_F(UnlitPassesTest, DepthPassesUseHardDirectionalShadowKeywordsAndClearThemAfter)
{
    Add("opaque", m_Opaque);
    // Switched on beforehand so that the later check proves the pass turns it off, rather than
    // finding it never set.
    m_Global.m_Keywords.Enable(ShaderKeywordMap::GetOrCreate("SHADOWS_SCREEN"));
    RenderSceneDepthPasses(m_List, nullptr, -1, false, m_Global);
    EXPECT_EQ((std::vector<std::string>{"opaque/0"}), m_Log);
    EXPECT_TRUE(m_Global.m_Keywords.IsEnabled(ShaderKeywordMap::GetOrCreate("SHADOWS_OFF")));
    EXPECT_FALSE(m_Global.m_Keywords.IsEnabled(ShaderKeywordMap::GetOrCreate("SHADOWS_DEPTH")));
    EXPECT_FALSE(m_Global.m_Keywords.IsEnabled(ShaderKeywordMap::GetOrCreate("SHADOWS_SCREEN")));
    // The shadow bias must read zero once the pass is over.
    int bias = -1;
    ASSERT_TRUE(IsBuiltinVector("orvix_LightShadowBias", &bias));
    EXPECT_EQ(Vector4f(), m_Device.GetBuiltinParamValues().GetVectorParam(bias));
}

TEST_F(UnlitPassesTest, DepthPassesBatchEqualStatesUnlessDrawnSingly)
{
    Add("a", m_Opaque);
    Add("b", m_Opaque);
    Add("c", m_Opaque);
    // Times sixteen these are 8, 8.32 and 14.4, so the first two share step 8 and can form one
    // run, while the third falls in step 14 and breaks it.
    const float fades[] = {0.5f, 0.52f, 0.9f}; // a and b in the same sixteenth
    for (int i = 0; i < 3; ++i)
    {
        m_List[i].lodFade = fades[i];
        // Distinct depths put the records in list order.
        m_List[i].transformInfo.worldAABB.m_Center.z = static_cast<float>(i + 1);
    }

    const struct
    {
        bool drawSingly;
        std::vector<std::string> log;
    } cases[] = {
        {false, {"run:a/0,b/0", "c/0"}},
        {true, {"a/0", "b/0", "c/0"}},
    };
    // Both cases draw the same unchanged list, so the differing logs come from the flag alone:
    // batching merges a and b, drawing singly keeps three separate draws.
    for (const auto& test : cases)
    {
        m_Log.clear();
        RenderSceneDepthPasses(m_List, nullptr, -1, test.drawSingly, m_Global);
        EXPECT_EQ(test.log, m_Log) << test.drawSingly;
    }
}

TEST_F(UnlitPassesTest, ReplacementDrawsEveryPassOfTheTaggedSubshaderInSortingOrder)
{
    // Sort keys are chosen against the order of adding: ascending they give transparent
    // (0x80008000), untagged (0x80008001), late (0x80018000) and shadowsOnly (0x80028000).
    Add("late", m_Opaque, 0x80018000u);
    Add("transparent", m_Transparent, 0x80008000u);
    // Mode 3 keeps a renderer out of the depth passes, but replacement ignores it and draws all
    // three passes.
    Add("shadowsOnly", m_Opaque, 0x80028000u).SetCastShadows(3);
    Add("untagged", m_Untagged, 0x80008001u);

    RenderSceneWithShaderReplacement(m_List, m_Replacement, "RenderType", m_Global);
    // Opaque slots get subshader 1 (two passes and the caster), the
    // transparent one subshader 0; the untagged one is skipped.
    EXPECT_EQ((std::vector<std::string>{"transparent/0", "late/0", "late/0", "late/0", "shadowsOnly/0",
                                        "shadowsOnly/0", "shadowsOnly/0"}),
              m_Log);

    m_Log.clear();
    // Subshader 0 has a single pass, so each renderer logs once, and the untagged one now takes
    // its place between transparent and late.
    RenderSceneWithShaderReplacement(m_List, m_Replacement, "", m_Global);
    EXPECT_EQ((std::vector<std::string>{"transparent/0", "untagged/0", "late/0", "shadowsOnly/0"}), m_Log)
        << "an empty tag uses subshader 0 for every material";
}

TEST_F(UnlitPassesTest, ListEntriesAreDrawnWithTheirOwnMaterials)
{
    Add("opaque", m_Opaque);
    Add("transparent", m_Transparent);
    // Built after both Add calls, because the entries hold pointers into the visible list.
    const dynamic_array<QueuedRenderObject> objects = Queued({m_Opaque, m_Transparent});

    RenderDepthPasses(objects, nullptr, -1, false, m_Global);
    EXPECT_EQ((std::vector<std::string>{"opaque/0"}), m_Log);

    m_Log.clear();
    // The second entry is expected first although both renderers have the same default sort key,
    // so the result is not simply list order. The opaque entry still gets its three passes in a
    // row.
    RenderWithShaderReplacement(objects, m_Replacement, "RenderType", m_Global);
    EXPECT_EQ((std::vector<std::string>{"transparent/0", "opaque/0", "opaque/0", "opaque/0"}), m_Log);
}

// Checks the packing of the 32-bit key: subshader in bits 27-31, static batch in 19-26, depth in
// 9-18 and material in 4-8. The low four bits are zero in these cases.
TEST(DrawKey, FieldsLandInTheirBits)
{
    const struct
    {
        int subShader;
        // Only the low byte reaches the key: 0x1234 contributes 0x34, and -1 fills all eight bits
        // without spilling into the subshader field.
        std::int32_t staticBatch;
        float depth;
        // The lowest bit of the ID is dropped and the next five are kept: 0x2A becomes 0x15, which
        // lands as 0x150, and -2 gives 0x1F, which lands as 0x1F0.
        InstanceID material;
        std::uint32_t key;
    } cases[] = {
        // 3 << 27 | 0x34 << 19 | (0x40000000 >> 13) | ((0x2A >> 1) & 0x1F) << 4
        {3, 0x1234, 2.0f, 0x2A, 0x19A20150u},
        // -1.5 is 0xBFC00000: its top ten bits 0x2FF land in bits 9-18.
        {0, 0, -1.5f, 0, 0x0005FE00u},
        {31, -1, 0.0f, -2, 0xFFF801F0u},
    };
    for (const auto& test : cases)
        EXPECT_EQ(test.key, ComputeDrawKey(test.subShader, test.staticBatch, test.depth, test.material))
            << test.subShader << " " << test.depth;
}

TEST_F(UnlitPassesTest, QueuedEntriesGiveTheirDrawState)
{
    DrawRecordingRenderer& renderer = Add("r", m_Opaque);
    ShaderPropertyBlock& block = renderer.MakePropertyBlock();
    block.SetFloat(ID("_DrawStateTest"), 2.0f);
    // The hash is computed after the last change to the block, since the draw state is expected to
    // carry that hash as its block ID.
    block.ComputeHash();
    m_List[0].lodFade = -0.25f;
    dynamic_array<QueuedRenderObject> objects = Queued({m_Opaque});
    // Two facts share this field. The mirrored bit must not leak into the subshader number, which
    // has to come out as plain 0xFFFF.
    objects[0].subShader = kQueuedNoSubShader | kQueuedMirroredBit;
    // Wider than 16 bits on purpose: the value must pass through whole, not cut down to 0xFFFE.
    objects[0].lightmapIndex = 0x0003FFFEu;

    const DrawState state = MakeDrawState(objects[0]);
    EXPECT_EQ(m_Opaque, state.material);
    EXPECT_EQ(m_Opaque->GetShader(), state.shader);
    EXPECT_EQ(block.GetHash(), state.propertyBlockID);
    EXPECT_EQ(0xFFFF, state.subShader);
    EXPECT_EQ(0x0003FFFEu, state.lightmapIndex);
    EXPECT_EQ(-0.25f, state.lodFade);
}
