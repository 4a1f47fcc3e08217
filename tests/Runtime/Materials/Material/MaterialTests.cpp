// Materials: keywords, saved values across shader changes, colour-space
// conversion, render queue, instances, tags, pass set-up and copies.
#include "MaterialTestSupport.h"

#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Shaders/Tags/ShaderTags.h"

using Orvix::Material;

namespace
{
class Materials : public MaterialTest
{
};
} // namespace

// The text keeps its loaded form, double space and B before A, until a call really changes the
// keyword set; only then is it written out again, sorted and single-spaced. The parsed list from
// GetShaderKeywords is sorted from the start.
TEST_F(Materials, KeywordTextIsRewrittenSortedOnlyByChanges)
{
    Material* material = MakeBlankMaterial();
    material->SetShaderKeywordText("GLINT_KW_B  GLINT_KW_A");
    material->OnAfterLoad(0);
    EXPECT_EQ((std::vector<std::string>{"GLINT_KW_A", "GLINT_KW_B"}), material->GetShaderKeywords());

    // The steps build on each other, since one material goes through all of them. Enabling A,
    // already present, and disabling C, absent, change nothing; adding C gives "A B C", and
    // removing A from that gives "B C".
    const struct
    {
        bool enable;
        const char* name;
        const char* text;
        bool dirty;
    } steps[] = {
        {true, "GLINT_KW_A", "GLINT_KW_B  GLINT_KW_A", false},
        {false, "GLINT_KW_C", "GLINT_KW_B  GLINT_KW_A", false},
        {true, "GLINT_KW_C", "GLINT_KW_A GLINT_KW_B GLINT_KW_C", true},
        {false, "GLINT_KW_A", "GLINT_KW_B GLINT_KW_C", true},
    };
    for (const auto& step : steps)
    {
        // Brings the state key up to date first, so the dirty check below answers for this step
        // alone and not for the load or an earlier step.
        material->UpdateStateHashes();
        step.enable ? material->EnableKeyword(step.name) : material->DisableKeyword(step.name);
        EXPECT_EQ(step.text, material->GetShaderKeywordText()) << step.name;
        EXPECT_EQ(step.dirty, material->IsStateKeyDirty()) << step.name;
    }
}

TEST_F(Materials, SavedValuesSurviveAShaderChangeAndSheetOnlyValuesDoNot)
{
    Shader* first = MakeShader(PropertiesShaderText("First"));
    Shader* second = MakeShader("Shader \"Second\" { SubShader { " + TestPass("") + " } }");
    Material* material = MakeMaterial(first);
    material->SetFloat(ID("_Plain"), 7.0f);
    // No property of that name is declared by the shader, so the value goes into the sheet and
    // never into the saved properties.
    material->SetFloat(ID("_Undeclared"), 3.0f);
    EXPECT_EQ(7.0f, material->GetSavedProperties().m_Floats.at(ID("_Plain")));
    EXPECT_EQ(0u, material->GetSavedProperties().m_Floats.count(ID("_Undeclared")));
    EXPECT_TRUE(material->HasProperty(ID("_Undeclared")));

    // The sheet now follows Second, which declares no properties, so both names vanish from it.
    // The saved 7 for _Plain stays behind, while _Undeclared had no saved copy and is lost.
    material->SetShader(second);
    EXPECT_EQ(7.0f, material->GetSavedProperties().m_Floats.at(ID("_Plain")));
    EXPECT_FALSE(material->HasProperty(ID("_Plain")));
    EXPECT_FALSE(material->HasProperty(ID("_Undeclared")));

    // Back on First, the saved 7 wins over the shader's own default of 2.
    material->SetShader(first);
    EXPECT_EQ(7.0f, material->GetFloat(ID("_Plain")));
}

TEST_F(Materials, GammaFlaggedValuesConvertInLinearSpace)
{
    // Chosen before the material is made, so that its sheet is set up in linear space from the
    // beginning.
    SetLinear(true);
    Material* material = MakeMaterial(MakeShader(PropertiesShaderText("Linear")));
    const Glintform::PropertySheet& sheet = *material->GetPropertySheet();
    // Looks the name up on each call, so no index is kept from one set to the next.
    const auto sheetFloat = [&](const char* name)
    { return sheet.GetFloatAt(sheet.FindFloat(Glintform::FastPropertyName{ID(name)})); };

    // The sheet holds the linear value: ((0.5 + 0.055) / 1.055)^2.4 is about 0.214. The saved
    // value stays 0.5 as given, and GetFloat converts back on the way out.
    material->SetFloat(ID("_Level"), 0.5f);
    EXPECT_NEAR(0.214f, sheetFloat("_Level"), 0.001f);
    EXPECT_EQ(0.5f, material->GetSavedProperties().m_Floats.at(ID("_Level")));
    EXPECT_NEAR(0.5f, material->GetFloat(ID("_Level")), 0.001f);
    // Above 1 the conversion is a plain power of 2.2, so 2 becomes about 4.59; the sRGB curve used
    // for 0.5 would give about 4.95, well outside the tolerance.
    material->SetFloat(ID("_Level"), 2.0f);
    EXPECT_NEAR(std::pow(2.0f, 2.2f), sheetFloat("_Level"), 1e-4f);
    // _Plain has no [Gamma] flag, so the same 0.5 reaches the sheet unconverted.
    material->SetFloat(ID("_Plain"), 0.5f);
    EXPECT_EQ(0.5f, sheetFloat("_Plain"));

    // Colours convert without a flag, but only in red, green and blue: alpha stays exactly 0.5.
    material->SetColor(ID("_Color"), ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    const Vector4f color = sheet.GetVectorAt(sheet.FindVector(Glintform::FastPropertyName{ID("_Color")}));
    EXPECT_NEAR(0.214f, color.x, 0.001f);
    EXPECT_EQ(0.5f, color.w);
    // Component 3 is alpha and is stored as given; component 0 is red and is converted. Red is set
    // second to show that alpha keeps its 0.25.
    material->SetColorComponent(ID("_Color"), 3, 0.25f);
    material->SetColorComponent(ID("_Color"), 0, 0.5f);
    const Vector4f after = sheet.GetVectorAt(sheet.FindVector(Glintform::FastPropertyName{ID("_Color")}));
    EXPECT_EQ(0.25f, after.w);
    EXPECT_NEAR(0.214f, after.x, 0.001f);
    EXPECT_NEAR(0.5f, material->GetColor(ID("_Color")).r, 0.001f);

    // The saved value is converted when the sheet is built.
    material->BuildProperties();
    // Sheet and index are both fetched again, because the build may have replaced them. A build
    // that copied the saved red as it is would show 0.5 here.
    EXPECT_NEAR(0.214f, material->GetPropertySheet()->GetVectorAt(material->GetPropertySheet()->FindVector(
                            Glintform::FastPropertyName{ID("_Color")})).x,
                0.001f);
}

TEST_F(Materials, RenderQueueFollowsTheShaderUntilSetAgain)
{
    // The tag sits on the subshader and gives this shader queue 3000; the plain shader below has
    // no tag and gets 2000.
    Shader* transparent =
        MakeShader("Shader \"Queue\" { SubShader { Tags { \"Queue\"=\"Transparent\" } " + TestPass("") + " } }");
    Material* material = MakeMaterial(MakeShader(PropertiesShaderText("Plain")));
    EXPECT_EQ(2000, material->GetRenderQueue());
    // Sets the queue explicitly to the number the shader already gives. The change of shader drops
    // it, so the next check sees 3000 and not 2000.
    material->SetRenderQueue(2000);
    material->SetShader(transparent);
    EXPECT_EQ(3000, material->GetRenderQueue());
    // A negative queue means none of its own, so the getter falls back to the shader's 3000.
    material->SetRenderQueue(-5);
    EXPECT_EQ(3000, material->GetRenderQueue());
}

TEST_F(Materials, NullShaderKeepsTheSheetAndDrawsWithTheErrorShader)
{
    Material* material = MakeMaterial(MakeShader(PropertiesShaderText("Kept")));
    const Glintform::PropertySheet* sheet = material->GetPropertySheet();
    material->SetShader(nullptr);
    // Compared by address: the old sheet must be left in place, not rebuilt for the error shader.
    EXPECT_EQ(sheet, material->GetPropertySheet());
    EXPECT_EQ(Shader::GetErrorShader(), material->GetShader());
    EXPECT_EQ(1, material->GetPassCount());
}

TEST_F(Materials, InstancesPerRenderer)
{
    Material* shared = MakeMaterial(MakeShader(PropertiesShaderText("Shared")));
    shared->SetName("Road");
    shared->SetFloat(ID("_Plain"), 4.0f);
    // A blank material serves as the owner; the test needs only an object with an instance id.
    Material* renderer = MakeBlankMaterial();
    // Tracked because the copy is a new object, which the fixture must destroy along with the
    // others.
    Material* instance = Track(Material::GetInstanceForRenderer(shared, *renderer));
    ASSERT_NE(shared, instance);
    EXPECT_STREQ("Road (Instance)", instance->GetName());
    EXPECT_EQ(renderer->GetInstanceID(), instance->GetOwnerRendererID());
    EXPECT_EQ(4.0f, instance->GetFloat(ID("_Plain")));
    EXPECT_NE(shared->GetPropertySheet(), instance->GetPropertySheet());
    // An instance that already belongs to this owner comes back as it is, so repeated requests do
    // not pile up copies.
    EXPECT_EQ(instance, Material::GetInstanceForRenderer(instance, *renderer));
}

TEST_F(Materials, OwnTagsComeBeforeTheShaders)
{
    Material* material = MakeMaterial(MakeShader(
        PropertiesShaderText("Tagged", "Tags { \"RenderType\"=\"Opaque\" } ")));
    EXPECT_EQ("Opaque", material->GetTag("RenderType", false, "none"));
    EXPECT_EQ("none", material->GetTag("Missing", false, "none"));
    // The map holds registered ids on both sides, so the tag name and its value each go through
    // the registry before they are stored.
    material->GetStringTagMap()[ShaderTagRegistry::GetOrCreate("RenderType")] =
        ShaderTagRegistry::GetOrCreate("Cutout");
    EXPECT_EQ("Cutout", material->GetTag("RenderType", true, "none"));
}

TEST_F(Materials, SetPassLeavesTheGlobalKeywordsAsFound)
{
    Material* material = MakeMaterial(MakeShader(PropertiesShaderText("Pass")));
    material->EnableKeyword("GLINT_MATERIAL_ONLY");
    GlobalShaderState& global = GetGlobalShaderState();
    global.m_Keywords.Enable(ShaderKeywordMap::GetOrCreate("GLINT_GLOBAL_ONLY"));
    // A copy, not a reference, so it still holds the state from before SetPass when the two are
    // compared.
    const ShaderKeywordSet before = global.m_Keywords;
    // Raises the changed flag, so the check after SetPass shows that the call clears it.
    material->SetFloat(ID("_Plain"), 1.0f);
    material->SetPass(0, global, 0);
    EXPECT_TRUE(global.m_Keywords == before);
    EXPECT_FALSE(material->ArePropertiesChanged());
    // The global state outlives this test, and a keyword left on would reach later ones. The
    // checks above are EXPECTs, so this line runs even when they fail.
    global.m_Keywords.Reset();
}

TEST_F(Materials, SetPassRefusesASubShaderOrPassOutsideTheShader)
{
    // One subshader of two passes.
    Material* material =
        MakeMaterial(MakeShader("Shader \"TwoPasses\" { SubShader { " + TestPass("") + " " + TestPass("") + " } }"));
    GlobalShaderState& global = GetGlobalShaderState();
    const auto setPassCalls = [&] { return m_Device.GetFrameStats().GetCounters().setPassCalls; };
    // Valid passes are 0 and 1, and the only valid subshader is 0. Each row breaks one index and
    // keeps the other valid, so the message must name the broken one.
    const struct
    {
        int pass;
        int subShader;
        const char* error;
    } cases[] = {
        {2, 0, "pass 2 out of range"},
        {-1, 0, "pass -1 out of range"},
        {0, 1, "subshader 1 out of range"},
        {1, -1, "subshader -1 out of range"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.error);
        // Without this, text left by an earlier row could satisfy the search below.
        m_Console.Text().clear();
        const int before = setPassCalls();
        EXPECT_EQ(nullptr, material->SetPass(c.pass, global, c.subShader));
        // An unchanged count shows that the refusal comes before the device has counted a pass.
        EXPECT_EQ(before, setPassCalls());
        EXPECT_NE(std::string::npos, Console().find(c.error)) << Console();
    }
    // The last pass of the subshader is still set.
    m_Console.Text().clear();
    // Index 1 is the upper limit that must still pass. It is judged by the counter going up by one
    // and by an empty console.
    const int before = setPassCalls();
    material->SetPass(1, global, 0);
    EXPECT_EQ(before + 1, setPassCalls());
    EXPECT_EQ("", Console());
}

TEST_F(Materials, CopyPropertiesKeepsTheShader)
{
    Shader* mine = MakeShader(PropertiesShaderText("Mine"));
    Shader* other = MakeShader("Shader \"Other\" { Properties { _Only (\"Only\", Float) = 9 } SubShader { " +
                               TestPass("") + " } }");
    Material* material = MakeMaterial(mine);
    Material* source = MakeMaterial(other);
    // Takes over the source's values but not its shader: _Only becomes readable with its 9
    // although Mine does not declare it. The saved values are replaced, not merged, so _Plain must
    // not be among them.
    material->CopyPropertiesFromMaterial(*source);
    EXPECT_EQ(mine, material->GetShader());
    EXPECT_EQ(9.0f, material->GetFloat(ID("_Only")));
    EXPECT_TRUE(material->IsStateKeyDirty());
    EXPECT_EQ(0u, material->GetSavedProperties().m_Floats.count(ID("_Plain")));
}

TEST_F(Materials, CRCFollowsSavedValues)
{
    Material* material = MakeMaterial(MakeShader(PropertiesShaderText("Crc")));
    // Computed twice without a change in between, to show that the sum is repeatable; otherwise
    // the later difference would prove nothing. Setting _Plain to 5, away from its default of 2,
    // must then alter it.
    const std::uint32_t before = material->ComputeCRC();
    EXPECT_EQ(before, material->ComputeCRC());
    material->SetFloat(ID("_Plain"), 5.0f);
    EXPECT_NE(before, material->ComputeCRC());
}

TEST_F(Materials, ProcessWideMaterialsAreHidden)
{
    Material* fallback = Material::GetDefaultMaterial();
    ASSERT_NE(nullptr, fallback);
    Track(fallback);
    EXPECT_EQ(61, fallback->GetHideFlags());
    EXPECT_EQ(Shader::GetErrorShader(), fallback->GetShader());
    // Track passes null through without recording it, so the null check can follow on the next
    // line.
    Material* shaderless = Track(Material::GetShaderlessMaterial());
    ASSERT_NE(nullptr, shaderless);
    EXPECT_EQ(Shader::GetErrorShader(), shaderless->GetShader());
}
