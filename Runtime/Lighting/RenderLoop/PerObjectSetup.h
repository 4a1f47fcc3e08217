// What every render loop sets up per object: its lightmaps and their
// keywords, the lightmap decode values, the replacement subshader, the
// quality level's pass requirements and the device world matrix. Main thread.
#pragma once

#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/GfxDevice/Core/GfxDeviceTypes.h"
#include "Runtime/Lighting/LightmapSettings/LightmapTextureIDs.h"

#include <cstdint>

class GlobalShaderState;
class Matrix4x4f;
class Shader;
namespace Orvix
{
class Material;
}

enum : std::uint16_t
{
    // Baked indices at or above it mean "no baked lightmap".
    kFirstNoBakedLightmapIndex = 0xFFFE,
    kNoDynamicLightmapIndex = 0xFFFF,
};

// The lightmap settings in the form the per-object set-up reads; the arrays
// stay owned by the settings. Out-of-range indices use the defaults.
struct LightmapTables
{
    const BakedLightmapTextures* baked = nullptr;
    int bakedCount = 0;
    BakedLightmapTextures defaultBaked;
    const DynamicLightmapTextures* dynamic = nullptr;
    int dynamicCount = 0;
    DynamicLightmapTextures defaultDynamic;
    // 0 non-directional, 1 combined, 2 separate.
    int directionality = 1;
    // 2 switches directional lightmaps off whatever the directionality.
    int directionalOverride = 0;
    Vector4f bakedDecodeValues;
    Vector4f dynamicDecodeValues;
};

// The scene's lightmaps from the lightmap settings; without them empty arrays,
// the default entries, combined directionality and the decode values of a
// plain lightmap in the active colour space.
LightmapTables GetCurrentLightmapData();

// Keywords on the global set and textures bound to the device's built-ins.
void SetupObjectLightmaps(const LightmapTables& data, std::uint16_t bakedIndex, std::uint16_t dynamicIndex,
                          GlobalShaderState& global);
// "orvix_Lightmap_HDR" and "orvix_DynamicLightmap_HDR" on the global sheet.
void SetLightmapDecodeValues(const LightmapTables& data, GlobalShaderState& global);

// The subshader to draw a material of shader with: the shader's active one
// without a replacement; else the replacement's first subshader whose value
// for the tag is tagValue (the object shader's own value when tagValue is
// negative); 0 without a tag; -1 when none matches (the slot is skipped).
int GetReplacementSubShaderIndex(const Shader& shader, const Shader* replacement, int tagID, int tagValue);
// The same for a material slot: the material's own value for the tag when it
// overrides it, else its shader's; -1 also for a material without a shader.
int ChooseMaterialSubShader(const Orvix::Material& material, const Shader* replacement, int tagID);

// The quality level's options passes may require (bit 0 soft vegetation).
std::uint32_t GetPassRequirementMask();
// Whether every option the pass of the material shader's active subshader
// requires is on.
bool IsPassEnabledByQuality(int passIndex, const Orvix::Material& material);

void SetDeviceWorldMatrix(const Matrix4x4f& matrix, TransformType type);
