/*
 * Prepares what an object needs before it is drawn: lightmap textures and keywords, the subshader
 * to use, whether quality settings allow a pass, and the world matrix. GetCurrentLightmapData
 * gathers the scene's lightmap tables once, and SetupObjectLightmaps and SetLightmapDecodeValues
 * then read from that copy for the objects and for the shared decode vectors. Subshader choice and
 * pass filtering are independent of the lightmap part. Keywords and bound textures persist on the
 * global state and the device from one object to the next.
 */
#include "Runtime/Lighting/RenderLoop/PerObjectSetup.h"

#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderTextureServices.h"
#include "Runtime/GfxDevice/ShaderProperties/TexEnv.h"
#include "Runtime/Lighting/LightmapSettings/LightmapSettings.h"
#include "Runtime/Lighting/RenderLoop/Internal/BuiltinSlot.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Services/Settings/QualitySettings.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "Runtime/Shaders/Shader/Shader.h"

namespace
{
enum
{
    // Three groups of alternatives: 13-14, 15-17 and 18-19. SetupObjectLightmaps leaves exactly
    // one keyword of each group enabled.
    kKeywordLightmapOff = 13,
    kKeywordLightmapOn = 14,
    kKeywordDirLightmapOff = 15,
    kKeywordDirLightmapCombined = 16,
    kKeywordDirLightmapSeparate = 17,
    kKeywordDynamicLightmapOff = 18,
    kKeywordDynamicLightmapOn = 19,
};

BuiltinSlot s_LightmapSlot = BuiltinTextureSlot("orvix_Lightmap");
BuiltinSlot s_LightmapIndSlot = BuiltinTextureSlot("orvix_LightmapInd");
BuiltinSlot s_DynamicLightmapSlot = BuiltinTextureSlot("orvix_DynamicLightmap");
BuiltinSlot s_DynamicDirectionalitySlot = BuiltinTextureSlot("orvix_DynamicDirectionality");
BuiltinSlot s_DynamicNormalSlot = BuiltinTextureSlot("orvix_DynamicNormal");

void BindBuiltinTexture(BuiltinSlot& slot, TextureID texture)
{
    if (slot.Get() < 0)
        return;
    // The record is edited in place, so no further call is needed to store the texture. A layout
    // change in either record type has to be made in both.
    BuiltinTexEnv& record = GetGfxDevice().GetBuiltinParamValues().GetWritableTexEnvParam(slot.Get());
    // The device's records share the property sheets' record layout.
    reinterpret_cast<Glintform::TexEnv&>(record).SetTexture(texture, Glintform::kTexDim2D, nullptr, -1);
}

void SetExclusive(ShaderKeywordSet& keywords, int on, int off)
{
    keywords.Enable(on);
    keywords.Disable(off);
}
} // namespace

// The table pointers are borrowed from the lightmap settings, so fetch the data again once the
// settings or their lists change.
LightmapTables GetCurrentLightmapData()
{
    LightmapTables data;
    data.dynamicDecodeValues = GetRealtimeLightmapDecodeVector();
    const LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
    {
        // Without lightmap settings only the two decode vectors are filled in; the other fields
        // stay as LightmapTables constructs them.
        data.bakedDecodeValues = ShaderServices::GetTextureDecodeValues(0, 0);
        return data;
    }
    data.baked = settings->GetLightmapTextureIDs().data();
    data.bakedCount = static_cast<int>(settings->GetLightmapTextureIDs().size());
    data.defaultBaked = settings->GetDefaultStaticEntry();
    data.dynamic = settings->GetDynamicLightmapTextureIDs().data();
    data.dynamicCount = static_cast<int>(settings->GetDynamicLightmapTextureIDs().size());
    data.defaultDynamic = settings->GetDefaultDynamicEntry();
    data.directionality = settings->GetLightmapsMode();
    data.bakedDecodeValues = settings->GetBakedLightmapDecodeVector();
    return data;
}

void SetupObjectLightmaps(const LightmapTables& data, std::uint16_t bakedIndex, std::uint16_t dynamicIndex,
                          GlobalShaderState& global)
{
    ShaderKeywordSet& keywords = global.m_Keywords;
    // The tests differ: every baked index from the limit upwards means no lightmap, while for
    // dynamic ones a single value does.
    const bool hasBaked = bakedIndex < kFirstNoBakedLightmapIndex;
    const bool hasDynamic = dynamicIndex != kNoDynamicLightmapIndex;

    int directional = kKeywordDirLightmapOff;
    // An object without any lightmap, or an override of 2, keeps the non-directional keyword
    // whatever mode the scene uses.
    if ((hasBaked || hasDynamic) && data.directionalOverride != 2)
    {
        if (data.directionality == 2)
            directional = kKeywordDirLightmapSeparate;
        else if (data.directionality == 1)
            directional = kKeywordDirLightmapCombined;
    }
    // The previous object may have left any of the three enabled, so all are cleared before one is
    // chosen.
    for (int keyword : {kKeywordDirLightmapOff, kKeywordDirLightmapCombined, kKeywordDirLightmapSeparate})
        keywords.Disable(keyword);
    keywords.Enable(directional);

    if (!hasBaked)
    {
        // Only the keywords change here; the textures of an earlier object stay bound.
        SetExclusive(keywords, kKeywordLightmapOff, kKeywordLightmapOn);
    }
    else
    {
        SetExclusive(keywords, kKeywordLightmapOn, kKeywordLightmapOff);
        // An index past the table still counts as lightmapped and takes the default entry: with a
        // count of 3, index 2 reads the table and index 3 the default. This keeps the read in
        // bounds while the keyword is on.
        const BakedLightmapTextures& pair = bakedIndex < data.bakedCount ? data.baked[bakedIndex] : data.defaultBaked;
        BindBuiltinTexture(s_LightmapSlot, pair.lightmap);
        BindBuiltinTexture(s_LightmapIndSlot, pair.second);
    }

    if (!hasDynamic)
    {
        SetExclusive(keywords, kKeywordDynamicLightmapOff, kKeywordDynamicLightmapOn);
        return;
    }
    SetExclusive(keywords, kKeywordDynamicLightmapOn, kKeywordDynamicLightmapOff);
    const DynamicLightmapTextures& triple =
        dynamicIndex < data.dynamicCount ? data.dynamic[dynamicIndex] : data.defaultDynamic;
    BindBuiltinTexture(s_DynamicLightmapSlot, triple.lightmap);
    // Mode 0 binds just the dynamic lightmap, mode 1 adds directionality, and mode 2 adds the
    // normal texture as well. The override plays no part here.
    if (data.directionality != 0)
        BindBuiltinTexture(s_DynamicDirectionalitySlot, triple.directionality);
    if (data.directionality == 2)
        BindBuiltinTexture(s_DynamicNormalSlot, triple.normal);
}

// The decode vectors belong to the tables, not to an object, so one call serves all objects drawn
// with the same data.
void SetLightmapDecodeValues(const LightmapTables& data, GlobalShaderState& global)
{
    Glintform::PropertySheet* sheet = global.GetProperties();
    if (sheet == nullptr)
        return;
    sheet->SetVector(Glintform::FastPropertyName{GetPropertyNameID("orvix_Lightmap_HDR")}, data.bakedDecodeValues);
    sheet->SetVector(Glintform::FastPropertyName{GetPropertyNameID("orvix_DynamicLightmap_HDR")},
                     data.dynamicDecodeValues);
}

// The result indexes the replacement's subshaders when there is a replacement, and the shader's
// own otherwise, so use it with the matching shader. -1 means that no tag value was found and
// there is nothing to draw with.
int GetReplacementSubShaderIndex(const Shader& shader, const Shader* replacement, int tagID, int tagValue)
{
    if (replacement == nullptr)
        return shader.GetActiveSubShaderIndex();
    // A replacement without a tag applies to every object through its first subshader.
    if (tagID < 0)
        return 0;
    // A value passed in wins; the shader's own tag is only the fallback.
    if (tagValue < 0)
    {
        const Glintform::ShaderRuntime* runtime = shader.GetRuntimeShader();
        tagValue = runtime != nullptr ? runtime->GetTag(tagID) : -1;
        if (tagValue < 0)
            return -1;
    }
    return replacement->FindSubShaderWithTag(tagID, tagValue);
}

int ChooseMaterialSubShader(const Orvix::Material& material, const Shader* replacement, int tagID)
{
    const Shader* shader = material.GetShader();
    if (shader == nullptr)
        return -1;
    // A tag set on the material itself takes precedence over its shader's tag; a negative value
    // lets the function below ask the shader.
    const int value = tagID >= 0 ? material.GetOwnTagValueID(tagID) : -1;
    return GetReplacementSubShaderIndex(*shader, replacement, tagID, value);
}

// Bit 0 stands for soft vegetation. With no quality settings the mask is 0, so passes that require
// it are refused.
std::uint32_t GetPassRequirementMask()
{
    const QualitySettings* quality = GetQualitySettingsIfExists();
    return quality != nullptr && quality->GetCurrentLevel().softVegetation ? 1u : 0u;
}

// The index refers to the active subshader of the material's own shader, not to a replacement. A
// missing shader, runtime or subshader, or an index out of range, gives false.
bool IsPassEnabledByQuality(int passIndex, const Orvix::Material& material)
{
    const Shader* shader = material.GetShader();
    const Glintform::ShaderRuntime* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    const Glintform::SubShader* active = runtime != nullptr ? runtime->GetActiveSubShader() : nullptr;
    if (active == nullptr || passIndex < 0 || passIndex >= active->GetPassCount())
        return false;
    const std::uint32_t required = active->GetPass(passIndex)->RequiresSoftVegetation() ? 1u : 0u;
    // Fails only when a required bit is absent from the mask: required 1 with mask 0 leaves 1 and
    // is refused, with mask 1 it leaves 0 and passes. A pass that requires nothing always passes.
    return (required & ~GetPassRequirementMask()) == 0;
}

// Needed before each draw made on its own; merged runs carry their matrices in the render nodes
// instead.
void SetDeviceWorldMatrix(const Matrix4x4f& matrix, TransformType type)
{
    GetGfxDevice().SetWorldMatrixAndType(matrix, type);
}
