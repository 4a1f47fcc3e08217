// Shaders and materials from script code over their native bodies: property
// IDs, finding shaders, global and per-material keywords, property values by
// name and by ID, tags, passes for immediate drawing and their refusals,
// render queues, materials made by script code and copied properties.
#include "Runtime/GfxDevice/ShaderKeywords/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/Materials/Material/ImmediateDrawSlots.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/artifacts/generated/common/runtime/ScriptMaterialsSupport.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace ScriptMaterialTesting;
using OrvixEngine::Color;
using OrvixEngine::Vector2;
using OrvixEngine::Vector4;
using ScriptMaterial = OrvixEngine::Material;
using ScriptShader = OrvixEngine::Shader;

// Two passes, a colour, two floats and a texture; a tag and a queue.
std::string TwoPassShaderText(const char* name)
{
    // The tests depend on these values: the Transparent queue is what the render queue test reads
    // as 3000, RenderType is the tag it looks up, and the two passes give the count that SetPass
    // checks against. The name _Missing must stay undeclared here. The name argument goes into the
    // quotes unescaped, so it can't hold a quote itself.
    return std::string("Shader \"") + name +
           "\" { Properties { _Color (\"Color\", Color) = (1,1,1,1) _Level (\"Level\", Float) = 0.5 "
           "_Plain (\"Plain\", Float) = 2 _MainTex (\"Tex\", 2D) = \"white\" {} } SubShader { "
           "Tags { \"RenderType\"=\"Opaque\" \"Queue\"=\"Transparent\" } " +
           TestPass("") + " " + TestPass("") + " } }";
}

// Compares with exact equality, which fits because the tests read back the very floats they
// stored. EXPECT rather than ASSERT lets one failure show all four channels.
void ExpectColor(const Color& expected, const Color& actual)
{
    EXPECT_EQ(expected.r, actual.r);
    EXPECT_EQ(expected.g, actual.g);
    EXPECT_EQ(expected.b, actual.b);
    EXPECT_EQ(expected.a, actual.a);
}

std::vector<std::string> Names(ScriptArray<System::String*>* array)
{
    std::vector<std::string> names;
    // The null test comes first in the condition, so a null array gives an empty list instead of a
    // crash. A check for an empty list therefore passes for a null array as well as for one of
    // length 0.
    for (std::int32_t i = 0; array != nullptr && i < array->Length(); ++i)
        names.push_back(ScriptStringToUTF8(array->At(i)));
    return names;
}

class ScriptMaterials : public ScriptShaderTest
{
protected:
    // The base set-up must run first because MakeShader maps the shader through m_Mapper, which is
    // created there. The shader is kept before the material, so the reverse order of the tear-down
    // destroys the material while its shader still exists.
    void SetUp() override
    {
        ScriptShaderTest::SetUp();
        m_Shader = MakeShader(TwoPassShaderText("Tests/Script Two Pass"));
        m_Material = Keep(Orvix::Material::CreateMaterial(m_Shader, 0));
        // The refusal message in the SetPass test quotes this name, so the two must change
        // together.
        m_Material->SetName("Fade");
        m_Script = Wrap<ScriptMaterial>(m_Material);
    }

    // Plain pointers without ownership: Keep has recorded the instance IDs of the shader and the
    // material, and the base tear-down destroys them by ID.
    Shader* m_Shader = nullptr;
    Orvix::Material* m_Material = nullptr;
    ScriptMaterial* m_Script = nullptr;
};

TEST_F(ScriptMaterials, PropertyToIDOfNullIsMinusOneAndOfANameIsStable)
{
    EXPECT_EQ(-1, ScriptShader::PropertyToID(nullptr));
    const std::int32_t first = ScriptShader::PropertyToID(Text("_ScriptTint"));
    EXPECT_NE(-1, first);
    EXPECT_EQ(first, ScriptShader::PropertyToID(Text("_ScriptTint")));
    // Script and native code share one name table, which is why other tests can mix
    // GetPropertyNameID with script calls.
    EXPECT_EQ(GetPropertyNameID("_ScriptTint"), first);
    EXPECT_NE(first, ScriptShader::PropertyToID(Text("_ScriptTint2")));
}

TEST_F(ScriptMaterials, FindGivesTheMappedShaderOrNull)
{
    ScriptShader* found = ScriptShader::Find(Text("Tests/Script Two Pass"));
    ASSERT_NE(nullptr, found);
    // The wrapper must point at the very shader the fixture mapped, not at a second object with
    // the same name.
    EXPECT_EQ(static_cast<Object*>(m_Shader), found->m_CachedPtr);
    EXPECT_TRUE(found->get_isSupported());
    EXPECT_EQ(nullptr, ScriptShader::Find(Text("Tests/No Such Shader")));
    EXPECT_EQ(nullptr, ScriptShader::Find(nullptr));
}

TEST_F(ScriptMaterials, GlobalKeywordsLeaveTheMaterialsOwnSetAlone)
{
    m_Script->EnableKeyword(Text("SCRIPT_OWN"));
    // Taken by value before the global keyword is switched on, so the later comparison has a fixed
    // snapshot to hold against the material's live set.
    const ShaderKeywordSet own = m_Material->GetShaderKeywordSet();
    const int index = ShaderKeywordMap::GetOrCreate("SCRIPT_GLOBAL");
    ScriptShader::EnableKeyword(Text("SCRIPT_GLOBAL"));
    EXPECT_TRUE(GetGlobalShaderState().m_Keywords.IsEnabled(index));
    EXPECT_TRUE(m_Material->GetShaderKeywordSet() == own);
    EXPECT_EQ(std::vector<std::string>({"SCRIPT_OWN"}), Names(m_Script->get_shaderKeywords()));
    // Besides testing the call, this takes the keyword out of the process-wide state again, so
    // that later tests don't start with it enabled.
    ScriptShader::DisableKeyword(Text("SCRIPT_GLOBAL"));
    EXPECT_FALSE(GetGlobalShaderState().m_Keywords.IsEnabled(index));
}

TEST_F(ScriptMaterials, AKeywordEnabledTwiceIsListedOnceAndDisabledOnce)
{
    m_Script->EnableKeyword(Text("SCRIPT_TWICE"));
    const std::string text = m_Material->GetShaderKeywordText();
    // Enabling the keyword the first time leaves the state key dirty. Rebuilding the hashes clears
    // that, and the ASSERT proves it, since otherwise the check after the second enabling would
    // say nothing about that second call.
    m_Material->UpdateStateHashes();
    ASSERT_FALSE(m_Material->IsStateKeyDirty());
    m_Script->EnableKeyword(Text("SCRIPT_TWICE"));
    EXPECT_FALSE(m_Material->IsStateKeyDirty()) << "no change, nothing to rebuild";
    EXPECT_EQ(text, m_Material->GetShaderKeywordText());
    EXPECT_EQ(std::vector<std::string>({"SCRIPT_TWICE"}), Names(m_Script->get_shaderKeywords()));
    m_Script->DisableKeyword(Text("SCRIPT_TWICE"));
    EXPECT_TRUE(Names(m_Script->get_shaderKeywords()).empty());
    // Removing the keyword is a real change, unlike enabling it again, so the key must be dirty
    // once more.
    EXPECT_TRUE(m_Material->IsStateKeyDirty());
}

TEST_F(ScriptMaterials, SetGlobalFloatByNameAndByIDWriteTheGlobalSheet)
{
    const Glintform::PropertySheet* sheet = GetGlobalShaderState().GetProperties();
    ASSERT_NE(nullptr, sheet);
    const auto globalFloat = [sheet](const char* name)
    {
        // The index is looked up on each call because setting a new global may add it to the
        // sheet. A property that isn't there reads as -1, which neither expected value equals, so
        // a lost write fails the test.
        const int index = sheet->FindPropertyIndex(Glintform::FastPropertyName{GetPropertyNameID(name)});
        return index < 0 ? -1.0f : sheet->GetFloatAt(sheet->GetValueOffset(index));
    };
    ScriptShader::SetGlobalFloat(Text("_ScriptGlobalA"), 3.5f);
    ScriptShader::SetGlobalFloat(ScriptShader::PropertyToID(Text("_ScriptGlobalB")), 4.5f);
    EXPECT_EQ(3.5f, globalFloat("_ScriptGlobalA"));
    EXPECT_EQ(4.5f, globalFloat("_ScriptGlobalB"));
}

// Each row sets through one form and reads through the other; both forms
// must reach the one engine value.
TEST_F(ScriptMaterials, NameAndIDFormsReachTheSameEngineState)
{
    System::String* level = Text("_Level");
    const std::int32_t levelID = GetPropertyNameID("_Level");
    System::String* colorName = Text("_Color");
    const std::int32_t colorID = GetPropertyNameID("_Color");

    m_Script->SetFloat(level, 0.25f);
    EXPECT_EQ(0.25f, m_Script->GetFloat(levelID));
    // Reading through the native material as well rules out a value that only the script side
    // remembers.
    EXPECT_EQ(0.25f, m_Material->GetFloat(levelID));
    m_Script->SetFloat(levelID, 0.75f);
    EXPECT_EQ(0.75f, m_Script->GetFloat(level));

    m_Script->SetColor(colorName, Color{0.1f, 0.2f, 0.3f, 0.4f});
    ExpectColor(Color{0.1f, 0.2f, 0.3f, 0.4f}, m_Script->GetColor(colorID));
    m_Script->SetColor(colorID, Color{0.5f, 0.6f, 0.7f, 0.8f});
    ExpectColor(Color{0.5f, 0.6f, 0.7f, 0.8f}, m_Script->GetColor(colorName));
    // The nameless colour accessors work on _Color, so this must give what the ID form has just
    // stored.
    ExpectColor(Color{0.5f, 0.6f, 0.7f, 0.8f}, m_Script->get_color());
    // Green goes from 0.6 to 1, so the native read below can't pass on the value left by the
    // earlier SetColor.
    m_Script->set_color(Color{0.0f, 1.0f, 0.0f, 1.0f});
    EXPECT_EQ(1.0f, m_Material->GetColor(colorID).g);

    EXPECT_TRUE(m_Script->HasProperty(level));
    EXPECT_TRUE(m_Script->HasProperty(levelID));
    EXPECT_FALSE(m_Script->HasProperty(Text("_Missing")));
    EXPECT_FALSE(m_Script->HasProperty(nullptr));
}

TEST_F(ScriptMaterials, VectorsAreColoursIntsAreSinglesAndMissingPropertiesReadZero)
{
    // The components lie outside 0 to 1 on purpose: -1 and 7 must come back unclamped and in x, y,
    // z, w to r, g, b, a order.
    m_Script->SetVector(Text("_Color"), Vector4{2.0f, -1.0f, 0.5f, 7.0f});
    ExpectColor(Color{2.0f, -1.0f, 0.5f, 7.0f}, m_Script->GetColor(Text("_Color")));
    m_Script->SetVector(GetPropertyNameID("_Color"), Vector4{1.0f, 2.0f, 3.0f, 4.0f});
    ExpectColor(Color{1.0f, 2.0f, 3.0f, 4.0f}, m_Script->GetColor(Text("_Color")));

    // 16777217 is 2^24 + 1, the first whole number a single can't hold. It is stored as 16777216,
    // which shows that the integer goes through a float on its way in.
    m_Script->SetInt(Text("_Plain"), 16777217);
    EXPECT_EQ(16777216.0f, m_Script->GetFloat(Text("_Plain")));

    // A missing property or a null name reads as zero or null rather than raising, so script code
    // can't tell a missing float from a stored 0 without HasProperty.
    EXPECT_EQ(0.0f, m_Script->GetFloat(Text("_Missing")));
    EXPECT_EQ(0.0f, m_Script->GetFloat(nullptr));
    ExpectColor(Color{0.0f, 0.0f, 0.0f, 0.0f}, m_Script->GetColor(Text("_Missing")));
    EXPECT_EQ(nullptr, m_Script->GetTexture(Text("_Missing")));
    const Vector2 offset = m_Script->GetTextureOffset(Text("_Missing"));
    EXPECT_EQ(0.0f, offset.x);
    EXPECT_EQ(0.0f, offset.y);
}

TEST_F(ScriptMaterials, TexturesOffsetsScalesAndMatrices)
{
    auto* scriptTexture = ScriptNew<OrvixEngine::Texture2D>(4, 4);
    // Keep passes null through without recording it, so the ASSERT can safely follow it.
    auto* texture = Keep(NativeOf<Texture2D>(scriptTexture));
    ASSERT_NE(nullptr, texture);

    m_Script->set_mainTexture(scriptTexture);
    EXPECT_EQ(static_cast<Texture*>(texture), m_Material->GetTexture(GetPropertyNameID("_MainTex")));
    EXPECT_EQ(static_cast<OrvixEngine::Texture*>(scriptTexture), m_Script->GetTexture(GetPropertyNameID("_MainTex")));
    EXPECT_EQ(static_cast<OrvixEngine::Texture*>(scriptTexture), m_Script->get_mainTexture());
    m_Script->SetTexture(Text("_MainTex"), nullptr);
    EXPECT_EQ(nullptr, m_Script->get_mainTexture());

    // The offset is set through the main texture form and the scale through the name form. Both
    // land in the one _MainTex entry, and neither may overwrite the other's half.
    m_Script->set_mainTextureOffset(Vector2{0.25f, 0.5f});
    m_Script->SetTextureScale(Text("_MainTex"), Vector2{2.0f, 3.0f});
    const Vector2 offset = m_Script->GetTextureOffset(Text("_MainTex"));
    EXPECT_EQ(0.25f, offset.x);
    EXPECT_EQ(0.5f, offset.y);
    const Orvix::OrvixTexEnv& saved = m_Material->GetSavedProperties().m_TexEnvs.at(GetPropertyNameID("_MainTex"));
    EXPECT_EQ(2.0f, saved.m_Scale.x);
    EXPECT_EQ(3.0f, saved.m_Scale.y);

    OrvixEngine::Matrix4x4 matrix{};
    matrix.e00 = 1.0f;
    // Only one element off the diagonal is set, so a swap of rows and columns shows: a transposed
    // copy would hold the 5 at (3, 0) and read 0 at (0, 3).
    matrix.e03 = 5.0f; // row 0, column 3: the x translation
    m_Script->SetMatrix(Text("_ScriptMatrix"), matrix);
    const Glintform::PropertySheet* sheet = m_Material->GetPropertySheet();
    ASSERT_NE(nullptr, sheet);
    const int index = sheet->FindPropertyIndex(Glintform::FastPropertyName{GetPropertyNameID("_ScriptMatrix")});
    // The shader doesn't declare _ScriptMatrix, so SetMatrix itself has to add it to the sheet.
    // The ASSERT keeps a negative index away from GetValueOffset.
    ASSERT_GE(index, 0);
    const Matrix4x4f stored = sheet->GetMatrixAt(sheet->GetValueOffset(index));
    EXPECT_EQ(1.0f, stored.Get(0, 0));
    EXPECT_EQ(5.0f, stored.Get(0, 3));
}

TEST_F(ScriptMaterials, TagsWithAndWithoutADefault)
{
    EXPECT_EQ("Opaque", ScriptStringToUTF8(m_Script->GetTag(Text("RenderType"), false)));
    EXPECT_EQ("", ScriptStringToUTF8(m_Script->GetTag(Text("ScriptMissingTag"), false)));
    // The third argument is returned only because the tag is missing. Without it the same lookup
    // gives an empty string.
    EXPECT_EQ("none", ScriptStringToUTF8(m_Script->GetTag(Text("ScriptMissingTag"), true, Text("none"))));
}

TEST_F(ScriptMaterials, RenderQueueIsTheShadersUntilSetAndAgainAfterANegative)
{
    EXPECT_EQ(3000, m_Script->get_renderQueue());
    m_Script->set_renderQueue(2450);
    EXPECT_EQ(2450, m_Script->get_renderQueue());
    // A negative value isn't stored as a queue; it drops the material's own setting, so the
    // shader's 3000 shows through again.
    m_Script->set_renderQueue(-1);
    EXPECT_EQ(3000, m_Script->get_renderQueue());
}

TEST_F(ScriptMaterials, SetPassOutsideTheShaderIsLoggedAndLeavesTheSlots)
{
    // With two passes the valid indices are 0 and 1, so the loop's -1 and 2 are the nearest values
    // outside on either side.
    ASSERT_EQ(2, m_Script->get_passCount());
    Orvix::ImmediateDrawSlots& slots = Orvix::GetImmediateDrawSlots();
    // Only the address of this object matters. Together with the made-up instance ID 4242 it marks
    // the slots, so any write by a refused SetPass can be seen.
    const ChannelAssigns sentinel;
    slots.shader = PPtr<Shader>(InstanceID(4242));
    slots.channels = &sentinel;
    for (const int pass : {-1, 2})
    {
        // A fresh capture for each pass makes the expected count exactly one message every time
        // round.
        ReportCapture log;
        EXPECT_FALSE(m_Script->SetPass(pass));
        const std::string expected = "Trying to access pass " + std::to_string(pass) +
                                     ", but material 'Fade' subshader (0) has only 2 valid passes.";
        ASSERT_EQ(1u, log.Messages().size()) << pass;
        EXPECT_NE(std::string::npos, log.Messages()[0].find(expected)) << log.Messages()[0];
        EXPECT_EQ(m_Material->GetInstanceID(), log.InstanceIDs()[0]);
        EXPECT_EQ(InstanceID(4242), slots.shader.GetInstanceID());
        EXPECT_EQ(&sentinel, slots.channels);
    }

    const bool result = m_Script->SetPass(1);
    EXPECT_EQ(m_Shader->GetInstanceID(), slots.shader.GetInstanceID());
    EXPECT_NE(&sentinel, slots.channels);
    // The test doesn't fix whether the pass can be drawn over the inert device. It asks only that
    // SetPass returns true exactly when it left channels in the slots.
    EXPECT_EQ(slots.channels != nullptr, result);
    // The slots outlive the test, while sentinel is a local object, so they are put back to their
    // defaults before it goes out of scope.
    slots = Orvix::ImmediateDrawSlots();
}

// Without a quality level asking for soft vegetation, a pass that requires
// it is refused quietly and the slots stay as they were.
TEST_F(ScriptMaterials, APassTheQualityLevelRulesOutIsRefusedWithoutAMessage)
{
    // Pass 0 carries no requirement and serves as the control: the same material must be refused
    // for pass 1 and still reach the slots with pass 0.
    Shader* vegetation = MakeShader("Shader \"Tests/Script Vegetation\" { SubShader { " + TestPass("") + " " +
                                    TestPass("Tags { \"RequireOptions\"=\"SoftVegetation\" }") + " } }");
    auto* material = Wrap<ScriptMaterial>(Keep(Orvix::Material::CreateMaterial(vegetation, 0)));
    Orvix::ImmediateDrawSlots& slots = Orvix::GetImmediateDrawSlots();
    // Starting from default slots lets the checks below read an unset shader and null channels as
    // proof that the refused pass wrote nothing.
    slots = Orvix::ImmediateDrawSlots();
    ReportCapture log;
    EXPECT_FALSE(material->SetPass(1));
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(kInstanceIDNone, slots.shader.GetInstanceID());
    EXPECT_EQ(nullptr, slots.channels);
    material->SetPass(0);
    EXPECT_EQ(vegetation->GetInstanceID(), slots.shader.GetInstanceID());
    slots = Orvix::ImmediateDrawSlots();
}

TEST_F(ScriptMaterials, MaterialsMadeByScriptAreLiveAndNamedAfterTheirSource)
{
    ScriptShader* shader = ScriptShader::Find(Text("Tests/Script Two Pass"));
    auto* made = ScriptNew<ScriptMaterial>(shader);
    auto* native = Keep(NativeOf<Orvix::Material>(made));
    ASSERT_NE(nullptr, native);
    EXPECT_EQ(native->GetInstanceID(), made->GetInstanceID());
    EXPECT_STREQ("Tests/Script Two Pass", native->GetName());
    EXPECT_EQ(shader, made->get_shader());
    EXPECT_EQ(0, native->GetHideFlags());

    // Both changes are made before the copy, so the copy can have them only from its source
    // material and not from the shader's defaults, where _Level is 0.5.
    made->SetFloat(Text("_Level"), 0.125f);
    made->EnableKeyword(Text("SCRIPT_COPIED"));
    auto* copy = ScriptNew<ScriptMaterial>(made);
    auto* nativeCopy = Keep(NativeOf<Orvix::Material>(copy));
    ASSERT_NE(nullptr, nativeCopy);
    EXPECT_NE(native, nativeCopy);
    EXPECT_EQ(0.125f, copy->GetFloat(Text("_Level")));
    EXPECT_EQ(std::vector<std::string>({"SCRIPT_COPIED"}), Names(copy->get_shaderKeywords()));
    EXPECT_EQ(shader, copy->get_shader());

    // A shader swapped by script code.
    Shader* other = MakeShader("Shader \"Tests/Script Other\" { SubShader { " + TestPass("") + " } }");
    copy->set_shader(Wrap<ScriptShader>(other));
    EXPECT_EQ(static_cast<Shader*>(other), nativeCopy->GetShader());
    // The first shader has two passes and this one has one, so the count shows that the passes now
    // come from the swapped shader.
    EXPECT_EQ(1, copy->get_passCount());
}

TEST_F(ScriptMaterials, CopyPropertiesFromNullIsLoggedAndChangesNothing)
{
    m_Script->SetFloat(Text("_Level"), 0.3f);
    // The checksum stands for the material's contents, so comparing it afterwards covers more than
    // the single float that is read back.
    const std::uint32_t before = m_Material->ComputeCRC();
    {
        ReportCapture log;
        m_Script->CopyPropertiesFromMaterial(nullptr);
        EXPECT_EQ(1, log.CountContaining("Trying to copy properties from null material."));
        EXPECT_EQ(m_Material->GetInstanceID(), log.InstanceIDs().at(0));
    }
    EXPECT_EQ(before, m_Material->ComputeCRC());
    EXPECT_EQ(0.3f, m_Script->GetFloat(Text("_Level")));

    Orvix::Material* source = Keep(Orvix::Material::CreateMaterial(m_Shader, 0));
    source->SetFloat(GetPropertyNameID("_Level"), 0.9f);
    // This is the control for the null case: with a real source the same call must replace 0.3 by
    // 0.9.
    m_Script->CopyPropertiesFromMaterial(Wrap<ScriptMaterial>(source));
    EXPECT_EQ(0.9f, m_Script->GetFloat(Text("_Level")));
}

// Every member on a wrapper whose material is gone, and the constructors'
// null arguments, raise NullReferenceException with no message.
TEST_F(ScriptMaterials, NullAndDestroyedReceiversRaiseNullReference)
{
    Orvix::Material* doomed = Orvix::Material::CreateMaterial(m_Shader, 0);
    // The wrapper has to be made while the material is still alive. The material isn't passed to
    // Keep, because the test destroys it itself on the next line.
    ScriptMaterial* gone = Wrap<ScriptMaterial>(doomed);
    DestroyObjectNow(doomed);
    // Each entry delays its call until the loop runs it under RaisedBy. CopyPropertiesFromMaterial
    // gets a live source, so only the receiver can cause the raise, and the cast on the null
    // shader selects the constructor that takes a shader.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"SetFloat", [&] { gone->SetFloat(Text("_Level"), 1.0f); }},
        {"GetColor", [&] { gone->GetColor(Text("_Color")); }},
        {"SetPass", [&] { gone->SetPass(0); }},
        {"get_shader", [&] { gone->get_shader(); }},
        {"get_renderQueue", [&] { gone->get_renderQueue(); }},
        {"EnableKeyword", [&] { gone->EnableKeyword(Text("K")); }},
        {"GetTextureOffset", [&] { gone->GetTextureOffset(Text("_MainTex")); }},
        {"CopyPropertiesFromMaterial", [&] { gone->CopyPropertiesFromMaterial(m_Script); }},
        {"new Material(null shader)", [&] { ScriptNew<ScriptMaterial>(static_cast<ScriptShader*>(nullptr)); }},
        {"new Material(gone)", [&] { ScriptNew<ScriptMaterial>(gone); }},
    };
    // RaisedBy returns an empty string when nothing is raised, so a member that quietly succeeds
    // fails here too. The text after the colon is empty because the exception has no message.
    for (const auto& [what, call] : calls)
        EXPECT_EQ("System.NullReferenceException: ", RaisedBy(call)) << what;
}
} // namespace
