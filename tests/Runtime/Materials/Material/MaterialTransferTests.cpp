// The material's serialized form against hand-written fixtures: both byte
// orders, names written in byte order, the first duplicate kept, defaults of
// a never-built material, and a converting read with a field missing.
#include "MaterialTestSupport.h"

#include "Runtime/Core/Transfer/TransferMath.h"
#include "Runtime/Shaders/Tags/ShaderTags.h"
#include "Runtime/Textures/Texture/Texture.h"
#include "tests/Runtime/Services/Time/TransferTestSupport.h"
#include "tests/Support/HexFixture.h"

using Orvix::Material;

namespace
{
// The layout of older data whose texture entries have no "m_Scale".
struct OldName
{
    std::string name;
    static const char* GetTypeString() { return "FastPropertyName"; }
    template <class T> void Transfer(T& t) { t.Transfer(name, "name"); }
};
// An entry here is a 12-byte texture reference and an 8-byte offset, 20 bytes in all; a scale
// would add 8 more.
struct OldTexEnv
{
    PPtr<Texture> texture;
    Vector2f offset;
    static const char* GetTypeString() { return "OrvixTexEnv"; }
    template <class T> void Transfer(T& t)
    {
        t.Transfer(texture, "m_Texture");
        t.Transfer(offset, "m_Offset");
    }
};
// One map element, stored as a key and then its value. The braces on the value make a plain float
// start at zero and not at an undefined value.
template <class First, class Second> struct OldPair
{
    First first;
    Second second{};
    static const char* GetTypeString() { return "pair"; }
    template <class T> void Transfer(T& t)
    {
        t.Transfer(first, "first");
        t.Transfer(second, "second");
    }
};
// A type of its own, so that the traits below can describe it as a map and leave ordinary vectors
// alone.
template <class Element> struct OldMap : std::vector<Element>
{
};
struct OldSheet
{
    OldMap<OldPair<OldName, OldTexEnv>> texEnvs;
    OldMap<OldPair<OldName, float>> floats;
    OldMap<OldPair<OldName, ColorRGBAf>> colors;
    static const char* GetTypeString() { return "OrvixPropertySheet"; }
    template <class T> void Transfer(T& t)
    {
        t.SetVersion(2);
        t.Transfer(texEnvs, "m_TexEnvs");
        t.Transfer(floats, "m_Floats");
        t.Transfer(colors, "m_Colors");
    }
};
// Lists the fields in the order of the stored bytes. There is no type string because the test that
// uses it opens the root node by hand.
struct OldMaterial
{
    std::string name;
    PPtr<Shader> shader;
    std::string keywords;
    std::uint32_t lightmapFlags = 0;
    std::int32_t queue = 0;
    OldMap<OldPair<std::string, std::string>> tags;
    OldSheet saved;
    template <class T> void Transfer(T& t)
    {
        t.SetVersion(6);
        t.Transfer(name, "m_Name");
        t.Transfer(shader, "m_Shader");
        t.Transfer(keywords, "m_ShaderKeywords");
        t.Transfer(lightmapFlags, "m_LightmapFlags");
        t.Transfer(queue, "m_CustomRenderQueue");
        t.Transfer(tags, "stringTagMap");
        t.Transfer(saved, "m_SavedProperties");
    }
};

class MaterialTransfer : public MaterialTest
{
};
} // namespace

// Stands outside the unnamed namespace because a specialization must be declared in a namespace
// that encloses the primary template. It also has to come before the first use that instantiates
// it, which is the layout.Transfer call in the converting test.
template <class Element> struct SerializeTraits<OldMap<Element>>
{
    static const char* GetTypeString() { return "map"; }
    template <class T> static void Transfer(OldMap<Element>& data, T& t) { t.TransferArray(data, kMetaFlagNone); }
    static constexpr bool kIsBasicType = false;
    // True for every map, since one trait serves them all and the texture entries do hold object
    // references.
    static constexpr bool kMightContainPPtr = true;
};

TEST_F(MaterialTransfer, FixturesReadInBothByteOrdersAndWriteBackByteForByte)
{
    const std::vector<std::uint8_t> plain = ReadHexFixture("Fixtures/Material.hex");
    for (bool swap : {false, true})
    {
        Material* material = MakeBlankMaterial();
        ASSERT_TRUE(swap ? ReadSwapped(*material, ReadHexFixture("Fixtures/MaterialSwapped.hex"))
                         : ReadPlain(*material, plain));
        EXPECT_STREQ("mat", material->GetName());
        // The double space and the order are kept as read; tidying the text here would also break
        // the byte comparison at the end of the loop.
        EXPECT_EQ("B  A", material->GetShaderKeywordText());
        EXPECT_EQ(5u, material->GetLightmapFlags());
        EXPECT_EQ(-1, material->GetCustomRenderQueue());
        EXPECT_EQ(ShaderTagRegistry::GetOrCreate("Opaque"),
                  material->GetOwnTagValueID(ShaderTagRegistry::GetOrCreate("RenderType")));
        const Orvix::SavedProperties& saved = material->GetSavedProperties();
        EXPECT_EQ(0.5f, saved.m_Floats.at(ID("_Alpha")));
        EXPECT_EQ(1.0f, saved.m_Floats.at(ID("_Beta")));
        EXPECT_EQ(ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f), saved.m_Colors.at(ID("_Color")));
        const Orvix::OrvixTexEnv& texEnv = saved.m_TexEnvs.at(ID("_MainTex"));
        EXPECT_EQ(2.0f, texEnv.m_Scale.x);
        EXPECT_EQ(3.0f, texEnv.m_Scale.y);
        EXPECT_EQ(0.25f, texEnv.m_Offset.y);
        // Both rounds are compared with the plain fixture: a material read from swapped data is
        // written in the plain order, so a field whose bytes were not swapped on reading would
        // show up as a difference.
        EXPECT_EQ(plain, Written(*material)) << swap;
    }
}

TEST_F(MaterialTransfer, ShaderReadAfterItsMaterialGivesTheSheetItsProperties)
{
    // The material's shader reference names an object not loaded yet.
    constexpr InstanceID kLateShader = 0x12340;
    std::vector<std::uint8_t> bytes = ReadHexFixture("Fixtures/Material.hex");
    const std::size_t shaderAt = 4 + 4; // after the name "mat" and its padding
    // Writes 0x12340 with the lowest byte first: 40, 23, 01. The fourth byte of the id is left as
    // the fixture has it, and the assert after the read confirms the whole value.
    bytes[shaderAt] = 0x40;
    bytes[shaderAt + 1] = 0x23;
    bytes[shaderAt + 2] = 0x01;
    Material* material = MakeBlankMaterial();
    ASSERT_TRUE(ReadPlain(*material, bytes));
    ASSERT_EQ(kLateShader, material->GetShaderInstanceID());
    // The reference leads to no object yet, so this step cannot build a sheet and leaves it null.
    material->OnAfterLoad(0);
    EXPECT_EQ(nullptr, material->GetPropertySheet());

    // Created under the very id the material already holds, so its reference now resolves without
    // being set again.
    auto* shader = static_cast<Shader*>(
        Object::CreateByClassID(Shader::kClassID, kLateShader, kMemShader, kCreateObjectDefault));
    ASSERT_NE(nullptr, shader);
    shader->SetScriptText(PropertiesShaderText("Late"), 0);
    // Built on first use from the shader that is there now.
    EXPECT_TRUE(material->HasProperty(ID("_Plain")));
    EXPECT_TRUE(material->HasProperty(ID("_MainTex")));
    EXPECT_EQ(2.0f, material->GetFloat(ID("_Plain")));
    // The material goes before the shader it refers to. The tracked ids are cleared as well, so
    // that TearDown does not look for a material that is already gone.
    DestroyObjectNow(material);
    m_Materials.clear();
    DestroyObjectNow(shader);
}

TEST_F(MaterialTransfer, NamesAreWrittenInByteOrderWhateverTheRegistrationOrder)
{
    // "_Zeta" is registered first, so it has the smaller id.
    const std::int32_t zeta = ID("_GlintZeta");
    const std::int32_t alpha = ID("_GlintAlpha");
    // The premise of the test: if the ids came out the other way round, writing in id order would
    // also give the expected result and prove nothing.
    ASSERT_LT(zeta, alpha);
    Material* material = MakeBlankMaterial();
    material->GetSavedProperties().m_Floats = {{zeta, 2.0f}, {alpha, 1.0f}};
    const std::vector<std::uint8_t> bytes = Written(*material);
    // Built from a range, so zero bytes in the data do not end the string and the search covers
    // all of it.
    const std::string text(bytes.begin(), bytes.end());
    ASSERT_NE(std::string::npos, text.find("_GlintZeta"));
    // If _GlintAlpha were missing, find would return npos, the largest value, and the comparison
    // would fail as it should.
    EXPECT_LT(text.find("_GlintAlpha"), text.find("_GlintZeta"));
}

TEST_F(MaterialTransfer, StoredDuplicateKeepsTheFirstValue)
{
    Material* material = MakeBlankMaterial();
    // The fixture stores _Twice more than once. A reader that assigned each element over the last
    // would also end with one entry, so the value 1 is what tells the first from a later one.
    ASSERT_TRUE(ReadPlain(*material, ReadHexFixture("Fixtures/MaterialDuplicateFloat.hex")));
    ASSERT_EQ(1u, material->GetSavedProperties().m_Floats.size());
    EXPECT_EQ(1.0f, material->GetSavedProperties().m_Floats.at(ID("_Twice")));
}

TEST_F(MaterialTransfer, NeverBuiltMaterialIsWrittenWithItsShadersDefaults)
{
    Shader* shader = MakeShader(PropertiesShaderText("Defaults"));
    Material* material = MakeBlankMaterial();
    // A shader set without building, as loading leaves a material before its
    // after-load step.
    material->SetShader(shader);
    // Drops the sheet and then the saved values, so that only the shader reference is left and any
    // default found later must come from the write itself.
    material->ReleaseProperties();
    material->GetSavedProperties() = Orvix::SavedProperties();
    const std::vector<std::uint8_t> bytes = Written(*material);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(std::string::npos, text.find("_Color"));
    // Writing also changes the material: the shader's default colour is now among the saved values
    // that were emptied above.
    EXPECT_EQ(ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f), material->GetSavedProperties().m_Colors.at(ID("_Color")));
}

TEST_F(MaterialTransfer, ConvertedElementsReuseOneRecord)
{
    TypeTree stored;
    {
        // The generator records names and types from the layout, not its values, so an empty
        // OldMaterial is enough. The root node is opened first and closed last, so that the fields
        // become its children.
        TypeTreeGenerator generator(stored, kTransferNoFlags);
        OldMaterial layout;
        generator.TypeTreeAddNode("Base", "Material", nullptr, kMetaFlagNone);
        layout.Transfer(generator);
        generator.TypeTreeEndNode();
    }
    Material* material = MakeBlankMaterial();
    ReadConverting(*material, stored, ReadHexFixture("Fixtures/MaterialNoScale.hex"));
    EXPECT_STREQ("old", material->GetName());
    const auto& texEnvs = material->GetSavedProperties().m_TexEnvs;
    ASSERT_EQ(2u, texEnvs.size());
    const Orvix::OrvixTexEnv& second = texEnvs.at(ID("_Second"));
    // No stored scale: the record's scale carries over from element to element.
    EXPECT_EQ(1.0f, texEnvs.at(ID("_First")).m_Scale.x);
    EXPECT_EQ(1.0f, second.m_Scale.y);
    // The second entry's offset is read correctly although no scale is stored, so the missing
    // field does not shift the bytes that follow.
    EXPECT_EQ(3.0f, second.m_Offset.x);
    EXPECT_EQ(4.0f, second.m_Offset.y);
}

TEST_F(MaterialTransfer, RemappingVisitsShaderAndTextures)
{
    Shader* shader = MakeShader(PropertiesShaderText("Remapped"));
    Material* material = MakeMaterial(shader);
    struct Collector : GenerateIDFunctor
    {
        std::vector<InstanceID> visited;
        std::int32_t GenerateInstanceID(std::int32_t instanceID, TransferMetaFlags) override
        {
            visited.push_back(instanceID);
            // Returns the id unchanged, so the remapping only observes and leaves the material's
            // references as they were.
            return instanceID;
        }
    } collector;
    PPtrRemapper remapper(kTransferNoFlags, collector, true);
    material->Transfer(remapper);
    // One visit for the shader and one for _MainTex, the only texture property; the shader comes
    // first because it is stored ahead of the saved properties.
    ASSERT_EQ(2u, collector.visited.size());
    EXPECT_EQ(shader->GetInstanceID(), collector.visited[0]);
    EXPECT_EQ(1u, material->GetSavedProperties().m_TexEnvs.count(ID("_MainTex")));
}

TEST_F(MaterialTransfer, CountsBeyondTheBytesAreRefused)
{
    std::vector<std::uint8_t> bytes = ReadHexFixture("Fixtures/Material.hex");
    // The tag map's count follows name (8), shader (12), keywords (8),
    // lightmap flags and queue (8).
    bytes[36] = 0xFF;
    bytes[37] = 0xFF;
    bytes[38] = 0xFF;
    LogCapture log;
    Material* material = MakeBlankMaterial();
    EXPECT_FALSE(ReadPlain(*material, bytes));
    // The refused count must leave no entries behind, and the saved properties stored after the
    // tags must stay empty too.
    EXPECT_TRUE(material->GetStringTagMap().empty());
    EXPECT_TRUE(material->GetSavedProperties().m_Floats.empty());
}
