// Name tables of the built-in shader values. The names live in one static
// array, each kind followed by an empty string; the lookup tables add the old
// alias names and are sorted by name, though lookups scan them linearly.
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"

#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace
{
// clang-format off
const char* const kBuiltinNames[] = {
    // per-object matrices
    "glstate_matrix_mvp", "glstate_matrix_modelview0", "_Object2World", "_World2Object",
    "glstate_matrix_transpose_modelview0", "glstate_matrix_invtrans_modelview0", "",
    // matrices
    "orvix_MatrixV", "glstate_matrix_projection", "orvix_MatrixVP", "_WorldToCamera",
    "_CameraToWorld", "_World2Shadow", "_World2Shadow1", "_World2Shadow2", "_World2Shadow3",
    "orvix_LightmapMatrix", "_Projector", "_ProjectorDistance", "_ProjectorClip",
    "_GUIClipTextureMatrix", "_LightMatrix0", "orvix_CameraProjection",
    "orvix_CameraInvProjection", "",
    // vectors
    "orvix_LightColor0", "orvix_LightColor1", "orvix_LightColor2", "orvix_LightColor3",
    "orvix_LightColor4", "orvix_LightColor5", "orvix_LightColor6", "orvix_LightColor7",
    "orvix_LightPosition0", "orvix_LightPosition1", "orvix_LightPosition2", "orvix_LightPosition3",
    "orvix_LightPosition4", "orvix_LightPosition5", "orvix_LightPosition6", "orvix_LightPosition7",
    "orvix_SpotDirection0", "orvix_SpotDirection1", "orvix_SpotDirection2", "orvix_SpotDirection3",
    "orvix_SpotDirection4", "orvix_SpotDirection5", "orvix_SpotDirection6", "orvix_SpotDirection7",
    "orvix_LightAtten0", "orvix_LightAtten1", "orvix_LightAtten2", "orvix_LightAtten3",
    "orvix_LightAtten4", "orvix_LightAtten5", "orvix_LightAtten6", "orvix_LightAtten7",
    "orvix_VertexLightParams", "glstate_lightmodel_ambient", "_WorldSpaceLightPos0",
    "_LightColor0", "_WorldSpaceCameraPos", "orvix_WorldTransformParams", "_ProjectionParams",
    "_ScreenParams", "_ZBufferParams", "orvix_OrthoParams", "_LightPositionRange", "orvix_Ambient",
    "orvix_LightmapFade", "_ShadowOffsets0", "_ShadowOffsets1", "_ShadowOffsets2",
    "_ShadowOffsets3", "_LightShadowData", "orvix_LightShadowBias", "_LightSplitsNear",
    "_LightSplitsFar", "orvix_ShadowSplitSpheres0", "orvix_ShadowSplitSpheres1",
    "orvix_ShadowSplitSpheres2", "orvix_ShadowSplitSpheres3", "orvix_ShadowSplitSqRadii",
    "orvix_ShadowCascadeScales", "orvix_ShadowFadeCenterAndType", "orvix_LODFade",
    "orvix_LightmapST", "orvix_DynamicLightmapST", "orvix_SHAr", "orvix_SHAg", "orvix_SHAb",
    "orvix_SHBr", "orvix_SHBg", "orvix_SHBb", "orvix_SHC", "_Time", "_SinTime", "_CosTime",
    "_PiTime", "orvix_DeltaTime", "orvix_4LightPosX0", "orvix_4LightPosY0", "orvix_4LightPosZ0",
    "orvix_4LightAtten0", "orvix_FogStart", "orvix_FogEnd", "orvix_FogDensity", "orvix_FogColor",
    "orvix_FogParams", "orvix_ColorSpaceGrey", "orvix_ColorSpaceDouble",
    "orvix_ColorSpaceLuminance", "orvix_LightGammaCorrectionConsts", "orvix_NPOTScale",
    "orvix_CameraWorldClipPlanes0", "orvix_CameraWorldClipPlanes1", "orvix_CameraWorldClipPlanes2",
    "orvix_CameraWorldClipPlanes3", "orvix_CameraWorldClipPlanes4", "orvix_CameraWorldClipPlanes5",
    "orvix_AmbientSky", "orvix_AmbientEquator", "orvix_AmbientGround",
    "orvix_ColorSpaceDielectricSpec", "_PlanarReflection0", "_PlanarReflection1",
    "_PlanarReflection2", "_PlanarReflectionTangent0", "_PlanarReflectionTangent1",
    "_PlanarReflectionTangent2", "_PlanarReflectionBiTangent0", "_PlanarReflectionBiTangent1",
    "_PlanarReflectionBiTangent2", "orvix_SpecCube0_HDR", "orvix_SpecCube0_BoxMax",
    "orvix_SpecCube0_BoxMin", "orvix_SpecCube0_ProbePosition", "orvix_SpecCube1_HDR",
    "orvix_SpecCube1_BoxMax", "orvix_SpecCube1_BoxMin", "orvix_SpecCube1_ProbePosition", "",
    // textures
    "white", "black", "red", "gray", "grey", "grayscaleRamp", "greyscaleRamp", "bump", "blackCube",
    "lightmap", "orvix_Lightmap", "orvix_LightmapInd", "orvix_DynamicLightmap",
    "orvix_DynamicDirectionality", "orvix_DynamicNormal", "_DitherMaskLOD", "_DitherMaskLOD2D",
    "orvix_RandomRotation16", "orvix_NHxRoughness", "orvix_SpecCube0", "orvix_SpecCube1",
    "_PlanarReflectionTex0", "_PlanarReflectionTex1", "_PlanarReflectionTex2", "",
};
// clang-format on

constexpr int kPerObjectBase = 0;
// The extra 1 steps over the empty string after each kind, giving bases 7 for matrices, 25 for
// vectors and 142 for textures.
constexpr int kMatrixBase = kPerObjectBase + kBuiltinPerObjectMatrixCount + 1;
constexpr int kVectorBase = kMatrixBase + kBuiltinMatrixCount + 1;
constexpr int kTextureBase = kVectorBase + kBuiltinVectorCount + 1;
// 142 + 24 + 1 makes 167 entries. The total alone is checked, so moving a name from one kind to
// another needs both counts changed by hand.
static_assert(sizeof(kBuiltinNames) / sizeof(kBuiltinNames[0]) ==
              kTextureBase + kBuiltinTextureCount + 1);

// A name with its index within its own kind, not its position in kBuiltinNames.
struct NamedIndex
{
    const char* name;
    int index;
};

struct NameTables
{
    std::vector<NamedIndex> perObject;
    std::vector<NamedIndex> matrices;
    std::vector<NamedIndex> vectors;
    std::vector<NamedIndex> textures;
    // The built alias names; the vector table points into them.
    std::vector<std::string> aliasNames;
};

// The tables are built in place in static storage, so their lifetime is set by the init and
// cleanup calls and not by static destruction. A null s_Tables means they are not built.
alignas(NameTables) unsigned char s_TablesStorage[sizeof(NameTables)];
NameTables* s_Tables = nullptr;

// The stored index restarts at 0 for each kind: "orvix_MatrixVP" sits at 7 + 2 in kBuiltinNames
// and gets index 2.
void AddRange(std::vector<NamedIndex>& table, int base, int count)
{
    for (int i = 0; i < count; ++i)
        table.push_back({kBuiltinNames[base + i], i});
}

// Entries carry their index with them, so sorting does not disturb the mapping from name to value.
void SortTable(std::vector<NamedIndex>& table)
{
    std::sort(table.begin(), table.end(),
              [](const NamedIndex& a, const NamedIndex& b) { return std::strcmp(a.name, b.name) < 0; });
}

// A null table, as passed before init and after cleanup, finds nothing. On a miss the index is
// left as it was.
bool Find(const std::vector<NamedIndex>* table, const char* name, int* index)
{
    if (table == nullptr || name == nullptr)
        return false;
    for (const NamedIndex& entry : *table)
    {
        if (std::strcmp(entry.name, name) == 0)
        {
            if (index != nullptr)
                *index = entry.index;
            return true;
        }
    }
    return false;
}

// Reads the static array directly, so it works whether or not the tables are built, and gives the
// main name rather than an alias. Matrix 5 is "_World2Shadow", although "orvix_World2Shadow" also
// finds 5.
const char* NameAt(int base, int count, int index)
{
    // The range test keeps an index from running into a neighbouring kind.
    return index >= 0 && index < count ? kBuiltinNames[base + index] : "";
}

void InitNames(void*)
{
    InitBuiltinShaderParamNames();
}

void CleanupNames(void*)
{
    CleanupBuiltinShaderParamNames();
}

// Built at start-up, so programs can name their built-in slots before the
// shader property system exists; its own start-up call then does nothing.
StartupShutdownRegistrar s_BuiltinNamesRegistrar(InitNames, CleanupNames);

// Parallel to kLightAliasBases: the bases are the vector indices where the light colors,
// positions, spot directions and attenuations begin. Reordering the vector names means changing
// them too.
const char* const kLightAliasKinds[] = {"diffuse", "position", "spotDirection", "attenuation"};
const int kLightAliasBases[] = {0, 8, 16, 24};
} // namespace

BuiltinShaderParamValues::BuiltinShaderParamValues()
{
    // The eight light positions are adjacent, at vectors 8 to 15.
    for (int light = 0; light < 8; ++light)
        m_Vectors[kShaderVecLightPosition0 + light].x = 1.0f;
}

// Does nothing while the tables exist; after a cleanup it builds them anew.
void InitBuiltinShaderParamNames()
{
    if (s_Tables != nullptr)
        return;
    s_Tables = new (s_TablesStorage) NameTables();
    std::vector<std::string>& aliasNames = s_Tables->aliasNames;
    // The 16 is 4 kinds times 4 lights, and has to grow with either loop. A reallocation would
    // move the strings and leave the c_str pointers in the vector table dangling.
    aliasNames.reserve(16); // never reallocates: the table keeps pointers

    AddRange(s_Tables->perObject, kPerObjectBase, kBuiltinPerObjectMatrixCount);

    AddRange(s_Tables->vectors, kVectorBase, kBuiltinVectorCount);
    for (int kind = 0; kind < 4; ++kind)
    {
        // Lights 0 to 3 get aliases, though the vectors hold eight lights. For example
        // "glstate_light1_position" gets 8 + 1 = 9, the same vector as "orvix_LightPosition1".
        for (int light = 0; light < 4; ++light)
        {
            aliasNames.push_back("glstate_light" + std::to_string(light) + "_" +
                                 kLightAliasKinds[kind]);
            s_Tables->vectors.push_back({aliasNames.back().c_str(), kLightAliasBases[kind] + light});
        }
    }

    AddRange(s_Tables->matrices, kMatrixBase, kBuiltinMatrixCount);
    // The literals are positions among the matrix names: 5 is "_World2Shadow" and 8 is
    // "_World2Shadow3". The alias without a number and the one ending in 0 share matrix 5.
    // Inserting a matrix name before them shifts these values.
    s_Tables->matrices.push_back({"orvix_World2Shadow", 5});
    s_Tables->matrices.push_back({"orvix_World2Shadow0", 5});
    s_Tables->matrices.push_back({"orvix_World2Shadow1", 6});
    s_Tables->matrices.push_back({"orvix_World2Shadow2", 7});
    s_Tables->matrices.push_back({"orvix_World2Shadow3", 8});

    AddRange(s_Tables->textures, kTextureBase, kBuiltinTextureCount);

    // Sorting comes after the aliases are added, so they are ordered along with the main names. It
    // moves the entries, not the strings they point to.
    SortTable(s_Tables->perObject);
    SortTable(s_Tables->vectors);
    SortTable(s_Tables->matrices);
    SortTable(s_Tables->textures);
}

void CleanupBuiltinShaderParamNames()
{
    if (s_Tables == nullptr)
        return;
    // Placement new needs an explicit destructor call, which also frees the alias strings.
    // Clearing the pointer then makes lookups fail cleanly and lets a later init run.
    s_Tables->~NameTables();
    s_Tables = nullptr;
}

bool IsBuiltinPerObjectMatrix(const char* name, int* index)
{
    return Find(s_Tables ? &s_Tables->perObject : nullptr, name, index);
}
bool IsBuiltinVector(const char* name, int* index)
{
    return Find(s_Tables ? &s_Tables->vectors : nullptr, name, index);
}
bool IsBuiltinMatrix(const char* name, int* index)
{
    return Find(s_Tables ? &s_Tables->matrices : nullptr, name, index);
}
bool IsBuiltinTexture(const char* name, int* index)
{
    return Find(s_Tables ? &s_Tables->textures : nullptr, name, index);
}

// Aliases work here as well: "glstate_light0_diffuse" writes vector 0.
bool SetBuiltinVectorByName(BuiltinShaderParamValues& values, const char* name, const Vector4f& value)
{
    int index = -1;
    if (!IsBuiltinVector(name, &index))
        return false;
    // SetVectorParam does no range check; the index comes from the table and so lies within the
    // vector count.
    values.SetVectorParam(index, value);
    return true;
}

bool SetBuiltinMatrixByName(BuiltinShaderParamValues& values, const char* name, const Matrix4x4f& value)
{
    int index = -1;
    if (!IsBuiltinMatrix(name, &index))
        return false;
    // As with vectors, the index is in range because the table supplied it.
    values.SetMatrixParam(index, value);
    return true;
}

const char* GetBuiltinPerObjectMatrixName(int index)
{
    return NameAt(kPerObjectBase, kBuiltinPerObjectMatrixCount, index);
}
const char* GetBuiltinMatrixName(int index)
{
    return NameAt(kMatrixBase, kBuiltinMatrixCount, index);
}
const char* GetBuiltinVectorName(int index)
{
    return NameAt(kVectorBase, kBuiltinVectorCount, index);
}
const char* GetBuiltinTextureName(int index)
{
    return NameAt(kTextureBase, kBuiltinTextureCount, index);
}

// The slots are indexed by per-object matrix, so the array must hold kBuiltinPerObjectMatrixCount
// entries. An unknown name leaves them untouched.
bool SetBuiltinPerObjectMatrixParam(BuiltinMatrixParamSlot* slots, const char* name,
                                    std::int32_t location, std::uint16_t rowCount,
                                    std::uint16_t columnCount, std::int32_t constantBufferKey)
{
    int index = -1;
    if (slots == nullptr || !IsBuiltinPerObjectMatrix(name, &index))
        return false;
    slots[index].location = location;
    slots[index].rowCount = rowCount;
    slots[index].columnCount = columnCount;
    slots[index].constantBufferKey = constantBufferKey;
    return true;
}

int GetShaderChannelFromName(const std::string& name)
{
    // The order must follow ShaderChannel, since the position found is returned as the channel:
    // "texcoord2" becomes "TEXCOORD2" and gives 5. The first set has no digit, so "TEXCOORD0" is
    // not matched.
    static const char* const kChannelNames[kShaderChannelCount] = {
        "VERTEX", "NORMAL", "COLOR", "TEXCOORD", "TEXCOORD1", "TEXCOORD2", "TEXCOORD3", "TANGENT"};
    std::string upper = name;
    for (char& c : upper)
    {
        // Limited to plain ASCII letters, so the result does not depend on the locale.
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if (upper == kChannelNames[channel])
            return channel;
    }
    return -1;
}

// Starts with no bits set and -1, the value of kShaderChannelNone, for every target.
ChannelAssigns::ChannelAssigns() : m_TargetMap(0), m_SourceMap(0)
{
    for (std::int8_t& channel : m_Channels)
        channel = -1;
}

// Binding source 5 to target 3 stores 5 in m_Channels[3] and sets bit 3 of the target map and bit
// 5 of the source map. Binding a target again replaces its channel, but the bit of the earlier
// source stays set.
void ChannelAssigns::Bind(int sourceChannel, int target)
{
    if (target != -1 && target >= 0 && target < kMaxShaderInputs)
    {
        m_Channels[target] = static_cast<std::int8_t>(sourceChannel);
        m_TargetMap |= 1u << target;
    }
    // The source is recorded even when the target was out of range. The bounds keep the shift
    // within the 32 bits of the map.
    if (sourceChannel >= 0 && sourceChannel < 32)
        m_SourceMap |= 1u << sourceChannel;
}
