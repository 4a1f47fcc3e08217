// The shader asset: failed parses and the default runtime shader, the error
// shader, shadow casters, the deferred fall-back, reloading, and the
// serialized form against hand-written fixtures.
#include "ShaderTestSupport.h"

#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/Shaders/Tags/ShaderTags.h"
#include "tests/Runtime/Services/Time/TransferTestSupport.h"
#include "tests/Support/HexFixture.h"

namespace
{
// Adds nothing to ShaderTest; it only gives these tests a suite name of their own.
class ShaderAsset : public ShaderTest
{
};

// Flattens the references to their instance IDs in list order, so that a test can compare the
// whole list with a literal vector. Nothing is dereferenced here, so IDs such as 0x11 need no
// shader behind them.
std::vector<InstanceID> IDsOf(const ShaderDependencyList& list)
{
    std::vector<InstanceID> ids;
    for (const PPtr<Shader>& reference : list)
        ids.push_back(reference.GetInstanceID());
    return ids;
}
} // namespace

TEST_F(ShaderAsset, FailedParsesUseTheDefaultRuntimeShader)
{
    Shader* error = Shader::GetErrorShader();
    ASSERT_NE(nullptr, error);
    // Both pointers must be non-null before the loop, or the runtime-shader comparison in it could
    // pass on two nulls.
    ASSERT_NE(nullptr, Shader::GetDefaultRuntimeShader());
    EXPECT_FALSE(error->IsSupported());

    // Three depths of failure: a shader with no subshader, a bad state value after the name was
    // read, and text with no name at all. The first two keep their parsed name; the last has an
    // empty one, so its warning reads "Shader Unsupported: ''".
    const struct
    {
        const char* text;
        const char* parsedName;
    } cases[] = {
        {"Shader \"Tests/NoSubShader\" { }", "Tests/NoSubShader"},
        {"Shader \"Tests/Broken\" { SubShader { Pass { ZTest Sideways } } }", "Tests/Broken"},
        {"garbage", ""},
    };
    for (const auto& c : cases)
    {
        // Drops the output of the previous case, so a failure prints what this parse logged.
        m_Console.Text().clear();
        Shader* shader = MakeShader(c.text);
        EXPECT_FALSE(shader->IsSupported()) << c.text;
        EXPECT_EQ(Shader::GetDefaultRuntimeShader(), shader->GetRuntimeShader()) << c.text;
        EXPECT_STREQ(c.parsedName, shader->GetName()) << c.text;
        EXPECT_NE(std::string::npos, Console().find(std::string("WARNING: Shader Unsupported: '") + c.parsedName +
                                                    "' - Setting to default shader.\n"))
            << Console();
    }
}

TEST_F(ShaderAsset, BuiltinShadersComeFromTheBuiltinResources)
{
    Shader* error = Shader::GetErrorShader();
    Shader* clear = Shader::GetClearShader();
    ASSERT_NE(nullptr, error);
    ASSERT_NE(nullptr, clear);
    // A second request must hand back the same object, not load another one.
    EXPECT_EQ(error, Shader::GetErrorShader());
    EXPECT_STREQ("Hidden/InternalErrorShader", error->GetName());
    EXPECT_STREQ("Hidden/Internal-Clear", clear->GetName());
    EXPECT_TRUE(clear->IsSupported());
    EXPECT_EQ(8, clear->GetRuntimeShader()->GetSubShader(0)->GetPassCount());
    EXPECT_EQ(61, error->GetHideFlags());
    EXPECT_EQ(GetBuiltinResources().GetResourceInstanceID(Shader::kClassID, "Internal-ErrorShader.shader"),
              error->GetInstanceID());
}

TEST_F(ShaderAsset, ShadowCasterPasses)
{
    // The tag value is in capitals on purpose: the pass must still be recognised as a shadow
    // caster. Subshader 0 gets only pass A, subshader 1 gets B and then the caster, and subshader
    // 2 gets the caster alone.
    const std::string caster = TestPass("Name \"CAST\" Tags { \"LightMode\"=\"SHADOWCASTER\" }");
    Shader* shader = MakeShader("Shader \"Casters\" { SubShader { " + TestPass("Name \"A\"") +
                                " } SubShader { " + TestPass("Name \"B\"") + " " + caster + " } SubShader { " + caster +
                                " } }");
    ASSERT_TRUE(shader->IsSupported());
    // Starts at a value no pass has, so the 1 expected below proves that the call wrote it.
    int index = -1;
    // The first subshader has no caster of its own: the shader-wide one, from
    // the earlier of the two subshaders that have one.
    Glintform::Pass* pass = shader->GetShadowCasterPass(0, index);
    EXPECT_EQ(shader->GetRuntimeShader()->GetSubShader(1)->GetPass(1), pass);
    EXPECT_EQ(1, index);
    // Subshader 2 has its own caster, which wins over the shader-wide one from subshader 1; its
    // index there is 0.
    EXPECT_EQ(shader->GetRuntimeShader()->GetSubShader(2)->GetPass(0), shader->GetShadowCasterPass(2, index));
    EXPECT_EQ(0, index);

    Shader* none = MakeShader("Shader \"NoCaster\" { SubShader { " + TestPass("") + " } }");
    // The previous query left 0 here, which is also the value expected when no caster exists.
    // Without the reset, a call that never wrote the index would pass.
    index = -1;
    EXPECT_EQ(nullptr, none->GetShadowCasterPass(0, index));
    EXPECT_EQ(0, index);
}

TEST_F(ShaderAsset, QueriesOverSubShaders)
{
    Shader* shader = MakeShader("Shader \"Tags\" { SubShader { Tags { \"RenderType\"=\"Opaque\" } " + TestPass("") +
                                " } SubShader { Tags { \"RenderType\"=\"Transparent\" } " + TestPass("") + " } }");
    const int renderType = ShaderTagRegistry::GetOrCreate("RenderType");
    // The result is the index of the subshader whose tag has the value: "Transparent" is on the
    // second, hence 1. "Cutout" becomes a valid tag ID when asked for, but no subshader carries
    // it, hence -1.
    EXPECT_EQ(1, shader->FindSubShaderWithTag(renderType, ShaderTagRegistry::GetOrCreate("Transparent")));
    EXPECT_EQ(-1, shader->FindSubShaderWithTag(renderType, ShaderTagRegistry::GetOrCreate("Cutout")));
    EXPECT_FALSE(shader->IsBatchingDisabled(0.5f));
    Glintform::PropertySheet* sheet = shader->CreatePropertySheet(kMemShader);
    ASSERT_NE(nullptr, sheet);
    // The caller holds a reference to the created sheet and has to give it back.
    sheet->Release();
}

TEST_F(ShaderAsset, QueuedFallbacksSwitchToTheDefaultAtTheEndOfTheFrame)
{
    Shader::GetErrorShader();
    Shader* shader = MakeShader("Shader \"Fine\" { SubShader { " + TestPass("") + " } }");
    ASSERT_TRUE(shader->IsSupported());
    Shader::QueueFallbackToDefault(shader);
    // A null entry shares the queue with a real shader: processing has to get past it and still
    // switch the other one.
    Shader::QueueFallbackToDefault(nullptr);
    Shader::ProcessQueuedFallbacks();
    EXPECT_FALSE(shader->IsSupported());
    EXPECT_EQ(Shader::GetDefaultRuntimeShader(), shader->GetRuntimeShader());

    // A reload parses it again; the error shader is left alone.
    Glintform::ShaderRuntime* errorRuntime = Shader::GetErrorShader()->GetRuntimeShader();
    Shader::ReloadAllShaders();
    EXPECT_TRUE(shader->IsSupported());
    EXPECT_EQ(errorRuntime, Shader::GetErrorShader()->GetRuntimeShader());
}

TEST_F(ShaderAsset, UnsupportedShaderIsParsedAgainWhenFoundAsDependency)
{
    Shader::GetErrorShader();
    // The text parses to no subshader, so this shader is unsupported from the start and the reset
    // below applies to it.
    Shader* base = MakeMappedShader("Shader \"Needed\" { }");
    base->ResetIfUnsupported();
    EXPECT_TRUE(base->NeedsParse());
    EXPECT_EQ(nullptr, base->GetRuntimeShader());
    ShaderDependencyList list;
    // The lookup by name has to return the same object and parse it on the way. The text still has
    // no subshader, so the second parse ends at the default runtime shader again.
    EXPECT_EQ(base, ScriptMapper::FindShaderForDependency("Needed", list, false));
    EXPECT_FALSE(base->NeedsParse());
    EXPECT_EQ(Shader::GetDefaultRuntimeShader(), base->GetRuntimeShader());
}

TEST_F(ShaderAsset, SerializedFormMatchesTheFixturesInBothByteOrders)
{
    const std::vector<std::uint8_t> plain = ReadHexFixture("Fixtures/Shader.hex");
    const std::vector<std::uint8_t> swapped = ReadHexFixture("Fixtures/ShaderSwapped.hex");
    // Both passes must yield the same fields, and both are compared with the plain fixture when
    // written. Byte swapping therefore happens on reading only, and the round trip has to be exact
    // to the byte.
    for (bool swap : {false, true})
    {
        Shader* shader = MakeShader("");
        ASSERT_TRUE(swap ? ReadSwapped(*shader, swapped) : ReadPlain(*shader, plain));
        EXPECT_EQ("S", shader->GetScript());
        EXPECT_EQ("p/a", shader->GetPathName());
        EXPECT_EQ((std::vector<InstanceID>{0x11, 0x22}), IDsOf(shader->GetDependencies()));
        EXPECT_TRUE(shader->IsBaked());
        EXPECT_EQ(plain, Written(*shader));
    }
}

TEST_F(ShaderAsset, WritingStoresBakedWhateverTheField)
{
    Shader* shader = MakeShader("");
    ASSERT_TRUE(ReadPlain(*shader, ReadHexFixture("Fixtures/Shader.hex")));
    shader->SetBaked(false);
    const std::vector<std::uint8_t> bytes = Written(*shader);
    // On an empty buffer, size() - 4 would wrap round to a huge index, so the test stops here.
    ASSERT_FALSE(bytes.empty());
    // The baked flag is the fourth byte from the end. It has to be 1 although the field was just
    // set to false.
    EXPECT_EQ(1, bytes[bytes.size() - 4]);
}

TEST_F(ShaderAsset, DependencyCountBeyondTheBytesIsRefused)
{
    std::vector<std::uint8_t> bytes = ReadHexFixture("Fixtures/Shader.hex");
    // The count field follows name (8), script (8) and path (8).
    bytes[24] = 0xFF;
    // The fixture lists two dependencies. With these two low bytes set, the count claims at least
    // 65535, far more than the remaining bytes can hold.
    bytes[25] = 0xFF;
    LogCapture log;
    Shader* shader = MakeShader("");
    EXPECT_FALSE(ReadPlain(*shader, bytes));
    // A refused count must not leave a partly filled or oversized list behind.
    EXPECT_TRUE(shader->GetDependencies().empty());
}
