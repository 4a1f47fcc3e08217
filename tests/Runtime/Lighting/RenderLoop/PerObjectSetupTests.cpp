// Per-object set-up: lightmap keywords and textures, decode values, the
// replacement subshader choice and the quality level's pass requirements.
#include "Runtime/Lighting/RenderLoop/PerObjectSetup.h"

#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Services/Settings/QualitySettings.h"
#include "Runtime/Shaders/Tags/ShaderTags.h"
#include "tests/Runtime/Materials/Material/MaterialTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// The order matters: enabled keywords are collected in it, so the expected lists must follow it.
const char* const kLightmapKeywords[] = {"LIGHTMAP_OFF",         "LIGHTMAP_ON",          "DIRLIGHTMAP_OFF",
                                         "DIRLIGHTMAP_COMBINED", "DIRLIGHTMAP_SEPARATE", "DYNAMICLIGHTMAP_OFF",
                                         "DYNAMICLIGHTMAP_ON"};
const char* const kLightmapTextures[] = {"orvix_Lightmap", "orvix_LightmapInd", "orvix_DynamicLightmap",
                                         "orvix_DynamicDirectionality", "orvix_DynamicNormal"};
// Marks a slot the set-up did not write; it must differ from the texture IDs in the tables.
constexpr TextureID kUntouched = -7;

// Adds to the material fixture the means to read back which lightmap keywords and textures a
// set-up call left behind, and a quality manager that exists only in tests that ask for one.
class PerObjectSetupTest : public MaterialTest
{
protected:
    void TearDown() override
    {
        // Null unless the test called MakeQuality.
        if (m_Quality != nullptr)
            DestroyObjectNow(m_Quality);
        MaterialTest::TearDown();
    }

    std::vector<std::string> EnabledLightmapKeywords(const GlobalShaderState& global) const
    {
        std::vector<std::string> names;
        for (const char* name : kLightmapKeywords)
            if (global.m_Keywords.IsEnabled(ShaderKeywordMap::GetOrCreate(name)))
                names.push_back(name);
        return names;
    }
    BuiltinTexEnv& TextureSlot(const char* name)
    {
        int index = -1;
        EXPECT_TRUE(IsBuiltinTexture(name, &index)) << name;
        // A reference into the device's own values, so it serves both to plant a marker and to
        // read the result.
        return m_Device.GetBuiltinParamValues().GetWritableTexEnvParam(index);
    }
    std::vector<TextureID> BoundLightmapTextures()
    {
        std::vector<TextureID> ids;
        for (const char* name : kLightmapTextures)
            ids.push_back(TextureSlot(name).assignedTextureID);
        return ids;
    }
    QualitySettings& MakeQuality()
    {
        m_Quality = static_cast<QualitySettings*>(Object::CreateByClassID(
            QualitySettings::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
        // Reset before being registered, so the manager is not visible globally until its defaults
        // are in place.
        m_Quality->Reset();
        SetGlobalManager(kManagerQualitySettings, m_Quality);
        return *m_Quality;
    }

    QualitySettings* m_Quality = nullptr;
};
} // namespace

TEST_F(PerObjectSetupTest, LightmapIndicesChooseKeywordsAndBindTextures)
{
    // Each ID is unique, so a bound value tells which table, row and map it came from: 52 is the
    // second map of dynamic entry 3.
    const BakedLightmapTextures baked[] = {{11, 12}};
    const DynamicLightmapTextures dynamic[] = {{21, 22, 23}, {31, 32, 33}, {41, 42, 43}, {51, 52, 53}};
    LightmapTables data;
    data.baked = baked;
    data.bakedCount = 1;
    data.defaultBaked = {91, 92};
    data.dynamic = dynamic;
    data.dynamicCount = 4;
    data.defaultDynamic = {81, 82, 83};

    const TextureID x = kUntouched;
    const struct
    {
        const char* name;
        std::uint16_t baked;
        std::uint16_t dynamic;
        // 0 means non-directional, 1 combined and 2 separate. Of the dynamic maps, combined binds
        // the lightmap and directionality, and separate adds the normal map.
        int directionality;
        // Value 2 forces DIRLIGHTMAP_OFF, though the baked pair is still bound in full.
        int directionalOverride;
        std::vector<std::string> keywords;
        // Lightmap, LightmapInd, DynamicLightmap, DynamicDirectionality, DynamicNormal.
        std::vector<TextureID> textures;
    } cases[] = {
        {"baked 0xFFFE counts as none beside dynamic 3", 0xFFFE, 3, 1, 0,
         {"LIGHTMAP_OFF", "DIRLIGHTMAP_COMBINED", "DYNAMICLIGHTMAP_ON"}, {x, x, 51, 52, x}},
        {"a baked index past the count binds the default pair", 5, 0xFFFF, 2, 0,
         {"LIGHTMAP_ON", "DIRLIGHTMAP_SEPARATE", "DYNAMICLIGHTMAP_OFF"}, {91, 92, x, x, x}},
        {"separate directionality binds all three dynamic maps; past the count the default", 0, 9, 2, 0,
         {"LIGHTMAP_ON", "DIRLIGHTMAP_SEPARATE", "DYNAMICLIGHTMAP_ON"}, {11, 12, 81, 82, 83}},
        {"the override switches directional lightmaps off", 0, 0xFFFF, 2, 2,
         {"LIGHTMAP_ON", "DIRLIGHTMAP_OFF", "DYNAMICLIGHTMAP_OFF"}, {11, 12, x, x, x}},
        {"no lightmap at all", 0xFFFF, 0xFFFF, 1, 0,
         {"LIGHTMAP_OFF", "DIRLIGHTMAP_OFF", "DYNAMICLIGHTMAP_OFF"}, {x, x, x, x, x}},
        {"non-directional dynamic binds the lightmap only", 0xFFFE, 0, 0, 0,
         {"LIGHTMAP_OFF", "DIRLIGHTMAP_OFF", "DYNAMICLIGHTMAP_ON"}, {x, x, 21, x, x}},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        // With all keywords enabled at first, the call must switch off the unwanted ones of each
        // group as well as keep the right one.
        GlobalShaderState global;
        for (const char* name : kLightmapKeywords)
            global.m_Keywords.Enable(ShaderKeywordMap::GetOrCreate(name));
        // The device is shared by the rows, so bindings left by the last one are overwritten with
        // the marker.
        for (const char* name : kLightmapTextures)
            TextureSlot(name).assignedTextureID = kUntouched;
        data.directionality = test.directionality;
        data.directionalOverride = test.directionalOverride;

        SetupObjectLightmaps(data, test.baked, test.dynamic, global);
        EXPECT_EQ(test.keywords, EnabledLightmapKeywords(global));
        EXPECT_EQ(test.textures, BoundLightmapTextures());
    }
}

TEST_F(PerObjectSetupTest, DecodeValuesGoToTheGlobalSheetAndDefaultWithoutLightmapSettings)
{
    const LightmapTables data = GetCurrentLightmapData();
    EXPECT_EQ(0, data.bakedCount);
    EXPECT_EQ(0, data.dynamicCount);
    // In gamma space the second value is 1/2.2, about 0.4545; in linear space it becomes 1.
    EXPECT_EQ(Vector4f(5.0f, 0.45454547f, 0.0f, 0.0f), data.dynamicDecodeValues);
    SetLinear(true);
    EXPECT_EQ(Vector4f(5.0f, 1.0f, 0.0f, 0.0f), GetCurrentLightmapData().dynamicDecodeValues);

    GlobalShaderState global;
    Glintform::PropertySheet* sheet = Shader::GetErrorShader()->CreatePropertySheet(kMemShader);
    ASSERT_NE(nullptr, sheet);
    global.SetProperties(sheet);
    LightmapTables values;
    values.bakedDecodeValues = Vector4f(2, 2.2f, 0, 0);
    values.dynamicDecodeValues = Vector4f(5, 1, 0, 0);
    SetLightmapDecodeValues(values, global);
    // Looks the vector up in the sheet itself, so the checks show what was stored there rather
    // than a value held by the device.
    const auto read = [&](const char* name)
    { return sheet->GetVectorAt(sheet->FindVector(Glintform::FastPropertyName{ID(name)})); };
    EXPECT_EQ(values.bakedDecodeValues, read("orvix_Lightmap_HDR"));
    EXPECT_EQ(values.dynamicDecodeValues, read("orvix_DynamicLightmap_HDR"));
    // Gives back the reference obtained from CreatePropertySheet, after the last read.
    sheet->Release();
}

TEST_F(PerObjectSetupTest, ReplacementSubShaderFollowsTheTagOrSkipsTheSlot)
{
    const auto tagged = [](const char* name, const char* renderType)
    {
        return std::string("Shader \"") + name + "\" { SubShader { Tags { \"RenderType\"=\"" + renderType + "\" } " +
               TestPass("") + " } }";
    };
    Shader* opaque = MakeShader(tagged("Obj/Opaque", "Opaque"));
    Shader* untagged = MakeShader("Shader \"Obj/Untagged\" { SubShader { " + TestPass("") + " } }");
    // Subshader 0 carries Transparent and subshader 1 Opaque, so the returned index shows which
    // tag value was matched.
    Shader* replacement = MakeShader("Shader \"Replace\" { SubShader { Tags { \"RenderType\"=\"Transparent\" } " +
                                     TestPass("") + " } SubShader { Tags { \"RenderType\"=\"Opaque\" } " +
                                     TestPass("") + " } }");
    const int renderType = ShaderTagRegistry::GetOrCreate("RenderType");
    const int transparent = ShaderTagRegistry::GetOrCreate("Transparent");
    const int fade = ShaderTagRegistry::GetOrCreate("Fade");

    const struct
    {
        const char* name;
        Shader* shader;
        Shader* replacement;
        int tag;
        // The material's own tag value, or -1 if it has none. It takes precedence over the
        // shader's: with Fade the opaque shader finds no match and gives -1, although its own
        // Opaque would have given 1.
        int value;
        int expected;
    } cases[] = {
        {"no replacement: the active subshader", opaque, nullptr, renderType, -1, 0},
        {"an empty tag: subshader 0", untagged, replacement, -1, -1, 0},
        {"the shader's own tag value", opaque, replacement, renderType, -1, 1},
        {"a tag the shader lacks skips the slot", untagged, replacement, renderType, -1, -1},
        {"the material's value wins", untagged, replacement, renderType, transparent, 0},
        {"no replacement subshader with the value", opaque, replacement, renderType, fade, -1},
    };
    for (const auto& test : cases)
        EXPECT_EQ(test.expected, GetReplacementSubShaderIndex(*test.shader, test.replacement, test.tag, test.value))
            << test.name;
}

TEST_F(PerObjectSetupTest, PassesRequiringSoftVegetationFollowTheQualityLevel)
{
    Orvix::Material* material = MakeMaterial(MakeShader("Shader \"Vegetation\" { SubShader { " + TestPass("") + " " +
                                                 TestPass("Tags { \"RequireOptions\"=\"SoftVegetation\" }") +
                                                 " } }"));
    // No quality manager exists yet, so no requirement is met: the plain pass 0 is enabled and
    // pass 1 is not. Pass 2 is past the last pass and counts as disabled.
    EXPECT_EQ(0u, GetPassRequirementMask());
    EXPECT_TRUE(IsPassEnabledByQuality(0, *material));
    EXPECT_FALSE(IsPassEnabledByQuality(1, *material));
    EXPECT_FALSE(IsPassEnabledByQuality(2, *material));

    QualitySettings& quality = MakeQuality();
    // Changed in all levels, so the result does not depend on which one is current.
    for (QualitySetting& level : quality.GetLevels())
        level.softVegetation = true;
    EXPECT_EQ(1u, GetPassRequirementMask());
    EXPECT_TRUE(IsPassEnabledByQuality(1, *material));
}

TEST_F(PerObjectSetupTest, DeviceWorldMatrixCarriesTheMirroringOfItsType)
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    // Taken as a baseline, so the check counts only the matrix set below.
    const int before = m_Device.worldMatrixCount;
    SetDeviceWorldMatrix(matrix, kOddNegativeScaleTransform);
    EXPECT_EQ(before + 1, m_Device.worldMatrixCount);
    EXPECT_TRUE(m_Device.invertFrontFace);
    // Type 0 has no mirroring and must clear the inversion left by the call before.
    SetDeviceWorldMatrix(matrix, 0);
    EXPECT_FALSE(m_Device.invertFrontFace);
}
