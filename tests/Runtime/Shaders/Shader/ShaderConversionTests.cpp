// Glintform text to runtime shader: the byte-order mark, fall-backs, used
// passes, the pass rules of the conversion and the program-block filter.
#include "ShaderTestSupport.h"

#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/Shaders/Shader/ShaderConversion.h"
#include "Runtime/Shaders/Tags/ShaderTags.h"

namespace
{
// Converts shader text and inspects the result at two levels. Convert calls the parser and the
// conversion directly and hands back the bare runtime shader, while MakeShader and
// MakeMappedShader go through a Shader object, for tests that check support or need a shader found
// by name. A mapped shader must exist before the Convert whose text names it in Fallback or
// UsePass. Messages pile up in m_Messages during a test, and runtimes stay in m_Runtimes until
// TearDown.
class ShaderConversion : public ShaderTest
{
protected:
    // Parses and converts the text as a shader loaded from a file would be.
    Glintform::ShaderRuntime* Convert(const std::string& text, int rendererType = kGfxRendererNull)
    {
        ShaderDependencyList dependencies;
        Glintform::ParserShader* parsed = nullptr;
        Glintform::ShaderRuntime* runtime = ParseAndConvertShader(text.data(), text.size(), dependencies, false,
                                                                  &parsed, m_Messages, rendererType, nullptr);
        // The parse tree goes at once, so the runtime shader must not depend on it afterwards.
        delete parsed;
        // A failed conversion gives null, which is stored all the same because deleting null does
        // nothing.
        m_Runtimes.push_back(runtime);
        return runtime;
    }
    // Runtimes go before the base fixture destroys the mapped shaders and the services, because a
    // runtime can share counted passes with a mapped shader and must drop its references while the
    // shader system is still up.
    void TearDown() override
    {
        for (Glintform::ShaderRuntime* runtime : m_Runtimes)
            delete runtime;
        ShaderTest::TearDown();
    }
    // Compares the whole text, so a message with extra words around the expected ones does not
    // count.
    bool HasMessage(const std::string& text) const
    {
        for (const ShaderMessage& message : m_Messages.GetEntries())
            if (message.text == text)
                return true;
        return false;
    }
    // Checks neither the runtime for null nor the indices, so callers assert that the runtime
    // exists first.
    static Glintform::Pass* PassOf(Glintform::ShaderRuntime* runtime, int subShader, int pass)
    {
        return runtime->GetSubShader(subShader)->GetPass(pass);
    }

    ShaderMessageSet m_Messages;
    std::vector<Glintform::ShaderRuntime*> m_Runtimes;
};

const std::string kBasic = "Shader \"Tests/Basic\" { SubShader { " + TestPass("Name \"MAIN\"") + " } }";
} // namespace

TEST_F(ShaderConversion, ByteOrderMarkParsesAsWithout)
{
    Shader* plain = MakeShader(kBasic);
    // The three bytes are the UTF-8 byte-order mark. The matching name and subshader count show
    // that the parser lost nothing after them.
    Shader* marked = MakeShader("\xEF\xBB\xBF" + kBasic);
    EXPECT_STREQ("Tests/Basic", marked->GetName());
    EXPECT_TRUE(marked->IsSupported());
    EXPECT_EQ(plain->GetRuntimeShader()->GetSubShaderCount(), marked->GetRuntimeShader()->GetSubShaderCount());
}

TEST_F(ShaderConversion, FallbackToItselfWarnsAndKeepsNoFallback)
{
    Glintform::ShaderRuntime* runtime =
        Convert("Shader \"Self\" { SubShader { " + TestPass("") + " } Fallback \"Self\" }");
    ASSERT_NE(nullptr, runtime);
    EXPECT_TRUE(runtime->m_FallbackName.empty());
    EXPECT_TRUE(HasMessage("can't fallback to the same shader name 'Self'"));
    // No shader is mapped as Self, so a search for it would print a "fallback shader" line; its
    // absence shows the name was dropped before any search.
    EXPECT_EQ(std::string::npos, Console().find("fallback shader"));
}

TEST_F(ShaderConversion, NoUsableSubShaderWarnsUnlessFallbackOff)
{
    const struct
    {
        const char* text;
        bool warned;
    } cases[] = {
        {"Shader \"Empty\" { }", true},
        {"Shader \"Empty\" { Fallback Off }", false},
    };
    for (const auto& c : cases)
    {
        // Messages from the first case would otherwise still be there and make the second case
        // look warned.
        m_Messages = ShaderMessageSet();
        // Both texts end without a runtime shader; Fallback Off silences the warning and changes
        // nothing else here.
        EXPECT_EQ(nullptr, Convert(c.text)) << c.text;
        EXPECT_EQ(c.warned, HasMessage("Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)"))
            << c.text;
    }
}

TEST_F(ShaderConversion, FallbackAndDependencyLookupsAppendOrPrint)
{
    MakeMappedShader("Shader \"Base\" { SubShader { " + TestPass("Name \"B0\"") + " } SubShader { " +
                     TestPass("Name \"B1\"") + " } }");
    Glintform::ShaderRuntime* found = Convert("Shader \"Child\" { SubShader { " + TestPass("Name \"C\"") +
                                              " } Fallback \"Base\" }");
    ASSERT_NE(nullptr, found);
    // Child's own subshader comes first and Base's two follow, so 1 + 2 = 3 and index 2 is Base's
    // second subshader, whose pass is B1.
    ASSERT_EQ(3, found->GetSubShaderCount());
    EXPECT_EQ("B1", PassOf(found, 2, 0)->GetName());
    // The fall-back's passes are shared, not copied.
    EXPECT_GE(PassOf(found, 1, 0)->GetRefCount(), 2);

    // Neither Nowhere nor Missing is mapped, and each failed lookup must print its own console
    // line with the name of the shader that asked.
    Convert("Shader \"Orphan\" { SubShader { " + TestPass("") +
            " } Dependency \"Base\" = \"Nowhere\" Fallback \"Missing\" }");
    EXPECT_NE(std::string::npos, Console().find("Shader 'Orphan': fallback shader 'Missing' not found\n"));
    EXPECT_NE(std::string::npos, Console().find("Shader 'Orphan': dependency 'Base' shader 'Nowhere' not found\n"));
}

TEST_F(ShaderConversion, UsePassTakesNamedPassesOrDropsTheSubShader)
{
    MakeMappedShader("Shader \"Lib/Source\" { SubShader { " + TestPass("Name \"SHARED\"") + " } }");
    const std::string longName(256, 'x');
    // The split is at the last slash, as the source shader's own name holds one: Lib/Source/SHARED
    // gives Lib/Source and SHARED. An unknown shader or pass drops the subshader without this
    // error, which is kept for text that cannot be split into two usable parts.
    const struct
    {
        std::string usePass;
        bool kept;
        bool error;
    } cases[] = {
        {"Lib/Source/SHARED", true, false},
        {"Lib/Source/OTHER", false, false},
        {"Nowhere/SHARED", false, false},
        {"NoSlash", false, true},
        {"/SHARED", false, true},
        // Longer than the name buffer: refused, never copied.
        {longName + "/SHARED", false, true},
    };
    for (const auto& c : cases)
    {
        m_Messages = ShaderMessageSet();
        Glintform::ShaderRuntime* runtime =
            Convert("Shader \"User\" { SubShader { UsePass \"" + c.usePass + "\" } SubShader { " + TestPass("Name \"OWN\"") +
                    " } }");
        const std::string error = "UsePass: unable to separate shader/passname part in '" + c.usePass + "'";
        EXPECT_EQ(c.error, HasMessage(error)) << c.usePass;
        // A failed use-pass drops its subshader only; the error does not
        // fail the shader once it has parsed.
        ASSERT_NE(nullptr, runtime) << c.usePass;
        // After a failed use-pass the subshader with OWN moves up to index 0. When it works,
        // SHARED is at index 0 and OWN follows, so the count is 2.
        ASSERT_EQ(c.kept ? 2 : 1, runtime->GetSubShaderCount()) << c.usePass;
        EXPECT_EQ(c.kept ? "SHARED" : "OWN", PassOf(runtime, 0, 0)->GetName()) << c.usePass;
    }
}

TEST_F(ShaderConversion, PassRulesOfTheConversion)
{
    // Four passes go in and three come out. DEFERRED is dropped because deferred shading is off in
    // the device caps, which puts CASTER at index 0, CASTER2 at 1 and LIT at 2.
    Glintform::ShaderRuntime* runtime = Convert("Shader \"Rules\" { Properties { _Ref (\"Ref\", Float) = 3 } SubShader { " +
                      TestPass("Name \"DEFERRED\" Tags { \"LightMode\"=\"Deferred\" }") + " " +
                      TestPass("Name \"CASTER\" Tags { \"LightMode\"=\"ShadowCaster\" } Offset 1, 1") + " " +
                      TestPass("Name \"CASTER2\" Tags { \"LightMode\"=\"ShadowCaster\" } Offset 1, 2") + " " +
                      TestPass("Name \"LIT\" Lighting On Stencil { Ref [_Ref] }") + " } }");
    ASSERT_NE(nullptr, runtime);
    const Glintform::SubShader* subShader = runtime->GetSubShader(0);
    ASSERT_EQ(3, subShader->GetPassCount());
    EXPECT_EQ("CASTER", subShader->GetPass(0)->GetName());

    // A shadow caster with Offset 1, 1 ends up with both biases at zero, while CASTER2 keeps its 1
    // and 2. The light mode alone therefore does not clear an offset; the values count too.
    const Glintform::PassState& caster = subShader->GetPass(0)->GetState();
    EXPECT_EQ(ShaderPropertyValue::Literal(0.0f), caster.m_SlopeDepthBias);
    EXPECT_EQ(ShaderPropertyValue::Literal(0.0f), caster.m_DepthBias);
    const Glintform::PassState& other = subShader->GetPass(1)->GetState();
    EXPECT_EQ(ShaderPropertyValue::Literal(1.0f), other.m_SlopeDepthBias);
    EXPECT_EQ(ShaderPropertyValue::Literal(2.0f), other.m_DepthBias);

    Glintform::Pass* lit = subShader->GetPass(2);
    // LIT's text has no LightMode tag. Lighting On makes the conversion add one with the value
    // Vertex.
    ASSERT_EQ(1u, lit->GetTags().count(kShaderTagLightMode));
    EXPECT_EQ(ShaderTagRegistry::GetOrCreate("Vertex"), lit->GetTags().at(kShaderTagLightMode));
    // The bracketed reference is kept as a property name ID instead of being replaced by the
    // default 3, and the pass also lists _Ref among the properties it refers to.
    EXPECT_EQ(GetPropertyNameID("_Ref"), lit->GetState().m_StencilRef.id);
    EXPECT_EQ(1u, lit->GetReferencedProperties().names.count("_Ref"));
}

TEST_F(ShaderConversion, DeferredPassesAreKeptOnlyWhenTheDeviceHasDeferredShading)
{
    for (const bool deferredShading : {false, true})
    {
        // The conversion reads this cap when it decides which passes to keep, so it must be set
        // before Convert; changing it later would not bring a dropped pass back.
        GetDeviceCaps().supportsRenderingPath3 = deferredShading;
        Glintform::ShaderRuntime* runtime =
            Convert("Shader \"Paths\" { SubShader { " + TestPass("Name \"DEFERRED\" Tags { \"LightMode\"=\"Deferred\" }") +
                    " " + TestPass("Name \"FORWARD\" Tags { \"LightMode\"=\"ForwardBase\" }") + " } }");
        ASSERT_NE(nullptr, runtime) << deferredShading;
        const Glintform::SubShader* subShader = runtime->GetSubShader(0);
        ASSERT_EQ(deferredShading ? 2 : 1, subShader->GetPassCount()) << deferredShading;
        EXPECT_EQ(deferredShading ? "DEFERRED" : "FORWARD", subShader->GetPass(0)->GetName());
    }
    // The caps are global. An assertion that leaves the loop early skips this line, but the base
    // TearDown resets them as well.
    GetDeviceCaps().supportsRenderingPath3 = false;
}

TEST_F(ShaderConversion, InvalidChannelBindingFailsTheShader)
{
    // The source is normal in both cases, so the target color is what makes the first binding
    // invalid.
    const struct
    {
        const char* bind;
        bool supported;
    } cases[] = {
        {"Bind \"normal\", color", false},
        {"Bind \"normal\", normal", true},
    };
    for (const auto& c : cases)
    {
        Shader* shader = MakeShader(std::string("Shader \"Channels\" { SubShader { ") +
                                    TestPass(std::string("BindChannels { ") + c.bind + " }") + " } }");
        // A missing runtime counts as unsupported too, so the case passes whichever way the shader
        // was refused.
        EXPECT_EQ(c.supported, shader->GetRuntimeShader() != nullptr && shader->IsSupported()) << c.bind;
    }
    EXPECT_NE(std::string::npos, Console().find("Unsupported: 'Channels' - Setting to default shader.\n"));
}

TEST_F(ShaderConversion, ProgramBlocksFollowTheDeviceTags)
{
    DeviceCaps& caps = GetDeviceCaps();
    // The tag carries a trailing space because the block names in the text do: "gles3 " has to
    // equal "gles3 ". These caps last until the base TearDown resets them.
    caps.gles.rendererTags[0] = "gles3 ";
    caps.gles.rendererTagCount = 1;
    caps.hasShadowCompare = false;
    const std::string programs = "SubProgram \"metal \" { \"metal_vs\" } "
                                 "SubProgram \"gles3 \" { \"!!GLES3 a\" } "
                                 "SubProgram \"gles3 \" { Keywords { \"SHADOWS_NATIVE\" } \"!!GLES3 b\" } "
                                 "SubProgram \"gles3 \" { Keywords { \"FOG_LINEAR\" } \"!!GLES3 c\" }";
    Glintform::ShaderRuntime* runtime =
        Convert("Shader \"Filter\" { SubShader { " + TestPass("", programs) + " } }", kGfxRendererOpenGLES3x);
    ASSERT_NE(nullptr, runtime);
    Glintform::Program* program = PassOf(runtime, 0, 0)->GetState().GetProgram(1);
    ASSERT_NE(nullptr, program);
    // The metal block is skipped by the parser, the native-shadow variant by
    // the conversion on a device without shadow comparison.
    ASSERT_EQ(2, program->GetSubProgramCount());
    EXPECT_EQ("!!GLES3 a", program->GetSubProgram(0)->GetSource());
    EXPECT_EQ("!!GLES3 c", program->GetSubProgram(1)->GetSource());
}

TEST_F(ShaderConversion, DefaultPropertiesCarryGammaFlags)
{
    // An attribute belongs to the property after it: [sRGB] goes with _Level and [Fancy] with
    // _Plain. _Tint has no attribute and gets the gamma flag for being a Color, while _Plain stays
    // at 0 because Fancy sets no flag.
    Glintform::ShaderRuntime* runtime = Convert(
        "Shader \"Props\" { Properties { _Tint (\"Tint\", Color) = (1,0.5,0,1) [sRGB] _Level (\"Level\", Float) = 0.5 "
        "[Fancy] _Plain (\"Plain\", Vector) = (1,2,3,4) _Tex (\"Tex\", 2D) = \"white\" {} } SubShader { " +
        TestPass("") + " } }");
    ASSERT_NE(nullptr, runtime);
    const Glintform::PropertySheet& sheet = *runtime->GetDefaultProperties();
    const auto flagsOf = [&](const char* name)
    { return sheet.GetFlags(sheet.FindPropertyIndex(Glintform::FastPropertyName{GetPropertyNameID(name)})); };
    EXPECT_EQ(Glintform::kShaderPropFlagGamma, flagsOf("_Tint"));
    EXPECT_EQ(Glintform::kShaderPropFlagGamma, flagsOf("_Level"));
    EXPECT_EQ(0, flagsOf("_Plain"));
    // The gamma flag only marks the property; the sheet still gives back 0.5 as written.
    EXPECT_FLOAT_EQ(0.5f, sheet.GetFloatAt(sheet.FindFloat(Glintform::FastPropertyName{GetPropertyNameID("_Level")})));
    // The lookup returns an index, so 0 is a valid hit and only a negative result means the
    // texture is absent.
    EXPECT_GE(sheet.FindTexture(Glintform::FastPropertyName{GetPropertyNameID("_Tex")}), 0);
}
