// Warm-up of shader variant collections on a headless Mesa context: real
// programs are built, and the device's draw counter tells what was drawn.
#include "Runtime/Camera/ShaderVariantCollection/ShaderVariantCollection.h"

#include "Runtime/Camera/GraphicsSettings/GraphicsSettings.h"
#include "Runtime/Shaders/Passes/GlintformProgram.h"
#include "tests/Runtime/Shaders/Shader/ShaderPixelTestSupport.h"

namespace
{
// Both passes carry the same three keyword variants; the first variant of
// each program is built when the shader loads, the others are not.
std::string VariantProgram(const char* keyword, const char* profile = "!!GLES3")
{
    const std::string keywords = keyword != nullptr ? std::string("Keywords { \"") + keyword + "\" } " : "";
    return "SubProgram \"gles3 \" { " + keywords + "Bind \"vertex\" Vertex \"" + profile + "\n" +
           kColoredGLES3 + "\" } ";
}

std::string VariantStages(const char* profile = "!!GLES3")
{
    const std::string programs = VariantProgram(nullptr, profile) +
                                 VariantProgram("WARM_B", profile) +
                                 VariantProgram("WARM_C", profile);
    return "Program \"vp\" { " + programs + "} Program \"fp\" { " + programs + "} ";
}

std::string WarmUpShaderText()
{
    const std::string stages = VariantStages();
    return "Shader \"Tests/WarmUp\" { Properties { _Color (\"Color\", Color) = (0,1,0,1) } SubShader { Pass { " +
           stages + "} Pass { Tags { \"LightMode\"=\"ForwardBase\" } " + stages + "} } }";
}

constexpr int kForwardBase = 4;

ShaderKeywordSet KeywordsOf(const char* name)
{
    ShaderKeywordSet set;
    if (name != nullptr)
        set.Enable(ShaderKeywordMap::GetOrCreate(name));
    return set;
}

class VariantWarmUpTest : public ShaderPixelTest
{
protected:
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyObjectNow(object);
        ShaderPixelTest::TearDown();
    }

    ShaderVariantCollection& MakeCollection()
    {
        auto* collection = NewObjectOfClass<ShaderVariantCollection>(kMemShader, kCreateObjectDefault);
        collection->AllocateInstanceID();
        m_Objects.push_back(collection);
        return *collection;
    }

    int Draws() { return m_Mesa->GetFrameStats().GetCounters().draw.batches; }

    // Whether the pass's vertex variant (0 none, 1 WARM_B, 2 WARM_C) has a
    // program on the device.
    static bool IsLoaded(Shader& shader, int pass, int variant, int subShader = 0)
    {
        const Glintform::Program* program = shader.GetRuntimeShader()
                                                ->GetSubShader(subShader)
                                                ->GetPass(pass)
                                                ->GetState()
                                                .GetProgram(kShaderVertex);
        return program->GetSubProgram(variant)->GetGpuProgram() != nullptr;
    }

    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(VariantWarmUpTest, DrawsEachVariantWithoutAProgramOnceAndOnlyTheFirstTime)
{
    ASSERT_NE(m_Mesa, nullptr);
    Shader& shader = *MakeShader(WarmUpShaderText());
    ASSERT_TRUE(shader.IsSupported()) << Console();
    ASSERT_TRUE(IsLoaded(shader, 0, 0));
    ASSERT_FALSE(IsLoaded(shader, 0, 1));

    ShaderVariantCollection& collection = MakeCollection();
    const struct
    {
        int passType;
        const char* keyword;
    } variants[] = {
        {0, nullptr},            // built at load: skipped
        {0, "WARM_B"},           // drawn with the first pass
        {12, "WARM_C"},          // no such pass type: skipped
        {kForwardBase, "WARM_B"}, // drawn with the second pass
        {kForwardBase, "WARM_B"}, // built by the line before: skipped
        {7, "WARM_C"},           // no pass of the type
    };
    for (const auto& v : variants)
        collection.AddVariant(PPtr<Shader>(&shader), ShaderVariant{v.passType, KeywordsOf(v.keyword)});

    const ShaderKeywordSet global = KeywordsOf("WARM_C");
    GetGlobalShaderState().m_Keywords = global;
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
    m_Mesa->SetProjectionMatrix(projection);
    const int before = Draws();

    WarmUpShaderVariantCollection(collection);
    EXPECT_EQ(Draws() - before, 2) << Console();
    EXPECT_TRUE(collection.IsWarmedUp());
    EXPECT_TRUE(IsLoaded(shader, 0, 1));
    EXPECT_TRUE(IsLoaded(shader, 1, 1));
    EXPECT_FALSE(IsLoaded(shader, 0, 2));
    EXPECT_FALSE(IsLoaded(shader, 1, 2));
    EXPECT_TRUE(GetGlobalShaderState().m_Keywords == global) << "keywords restored";
    EXPECT_TRUE(MatricesApproximatelyEqual(m_Mesa->GetProjectionMatrix(), projection, 0.0f)) << "matrices restored";
    EXPECT_FALSE(m_Mesa->IsInsideFrame()) << "the frame it began is ended";

    collection.AddVariant(PPtr<Shader>(&shader), ShaderVariant{0, KeywordsOf("WARM_C")});
    WarmUpShaderVariantCollection(collection);
    EXPECT_EQ(Draws() - before, 2) << "a second warm-up draws nothing";
    EXPECT_FALSE(IsLoaded(shader, 0, 2));
}

TEST_F(VariantWarmUpTest, GraphicsSettingsWarmUpTheirPreloadedCollections)
{
    ASSERT_NE(m_Mesa, nullptr);
    Shader& shader = *MakeShader(WarmUpShaderText());
    ShaderVariantCollection& collection = MakeCollection();
    collection.AddVariant(PPtr<Shader>(&shader), ShaderVariant{0, KeywordsOf("WARM_C")});
    ShaderVariantCollection& empty = MakeCollection();

    auto* settings = static_cast<GraphicsSettings*>(Object::CreateByClassID(
        GraphicsSettings::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
    ASSERT_NE(settings, nullptr);
    m_Objects.push_back(settings);
    // The shader is no collection: reported and passed over.
    for (InstanceID id : {shader.GetInstanceID(), empty.GetInstanceID(), collection.GetInstanceID()})
    {
        ShaderVariantCollectionReference reference;
        reference.instanceID = id;
        settings->m_PreloadedShaders.push_back(reference);
    }
    const int before = Draws();
    settings->WarmUpPreloadedShaders();
    EXPECT_EQ(Draws() - before, 1) << Console();
    EXPECT_TRUE(IsLoaded(shader, 0, 2));
    EXPECT_TRUE(collection.IsWarmedUp());
    EXPECT_TRUE(empty.IsWarmedUp()) << "a collection without shaders is done at once";
}

// Each sub-shader records at load the shader level its programs were made
// for; the warm-up passes over one that needs more than the device's level,
// as drawing does, and warms up the one the device would use.
TEST_F(VariantWarmUpTest, SubShadersAboveTheDevicesShaderLevelAreNotWarmedUp)
{
    ASSERT_NE(m_Mesa, nullptr);
    Shader& shader = *MakeShader("Shader \"Tests/WarmUpLevels\" { SubShader { Pass { " +
                                 VariantStages("!!GLES3") + "} } SubShader { Pass { " +
                                 VariantStages("!!GLES") + "} } }");
    ASSERT_TRUE(shader.IsSupported()) << Console();
    const Glintform::ShaderRuntime& runtime = *shader.GetRuntimeShader();
    ASSERT_EQ(runtime.GetSubShaderCount(), 2);
    EXPECT_EQ(runtime.GetSubShader(0)->GetShaderLevel(), 40);
    EXPECT_EQ(runtime.GetSubShader(1)->GetShaderLevel(), 30);

    ShaderVariantCollection& collection = MakeCollection();
    collection.AddVariant(PPtr<Shader>(&shader), ShaderVariant{0, KeywordsOf("WARM_B")});
    DeviceCaps& caps = GetDeviceCaps();
    const int deviceLevel = caps.shaderCapsLevel;
    caps.shaderCapsLevel = 30;
    const int before = Draws();
    WarmUpShaderVariantCollection(collection);
    caps.shaderCapsLevel = deviceLevel;

    EXPECT_EQ(Draws() - before, 1) << Console();
    EXPECT_FALSE(IsLoaded(shader, 0, 1, 0)) << "the level-40 sub-shader is passed over";
    EXPECT_TRUE(IsLoaded(shader, 0, 1, 1));
}
