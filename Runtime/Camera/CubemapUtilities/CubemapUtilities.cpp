/*
 * Redraws cube render textures one quad per face and level. CubemapBlend walks the target's levels
 * directly, while CubemapConvolve has PlanCubemapConvolve list its draws in order and then only
 * carries the list out, so the choice of textures and levels needs no device. Both draw through
 * DrawCubeFace, with a CubeDrawState holding the current pass and the values of the next draw.
 * Materials and property IDs sit in static caches that the shutdown callback empties and that
 * refill on the next use.
 */
#include "Runtime/Camera/CubemapUtilities/CubemapUtilities.h"

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Shader/ScriptMapper.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"

#include <algorithm>
#include <cmath>

// On each face one axis stays at 1 or -1 in all four corners, so interpolating between them keeps
// the direction on that face's plane. The blur shader depends on this for its step size. The
// middle of the first face, for example, comes out as (1, 0, 0).
const float kCubeFaceCorners[6][5][3] = {
    {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}, {0, 0, 0}},
    {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}, {0, 0, 0}},
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}, {0, 0, 0}},
    {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}, {0, 0, 0}},
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}, {0, 0, 0}},
    {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}, {0, 0, 0}},
};

namespace
{
constexpr int kCubeMaterialHideFlags = 61;
constexpr int kCubeFaces = 6;
constexpr int kCubeTextureDimension = 4;
constexpr int kFilterPoint = 0;
constexpr int kFilterTrilinear = 2;

// The values index both kCubeShaderNames and s_CubeMaterials, so the three must keep the same
// order and length.
enum CubeShaderKind
{
    kCubeBlendShader = 0,
    kCubeCopyShader = 1,
    kCubeBlurShader = 2,
};

// One shader under two names: the first is looked up through the script mapper, the second among
// the built-in resources.
struct CubeShaderName
{
    const char* shader;
    const char* resource;
};
constexpr CubeShaderName kCubeShaderNames[3] = {
    {"Hidden/CubeBlend", "Internal-CubeBlend.shader"},
    {"Hidden/CubeCopy", "Internal-CubeCopy.shader"},
    {"Hidden/CubeBlur", "Internal-CubeBlur.shader"},
};

// Held by ID: the object registry may go away under them (tests, shut-down),
// and a later registry may hand the same IDs to other objects.
KeptInstanceID s_CubeMaterials[3];

// Indexes the name table and the ID cache below; the count must stay last.
enum CubePropertyName
{
    kPropMainTex,
    kPropTexel,
    kPropLevel,
    kPropScale,
    kPropRadius,
    kPropTexA,
    kPropTexB,
    kPropValue,
    kCubePropertyCount
};
constexpr const char* kCubePropertyNames[kCubePropertyCount] = {"_MainTex", "_Texel", "_Level", "_Scale",
                                                                 "_Radius",  "_TexA",  "_TexB",  "_value"};
// Every entry needs an explicit -1, the mark for not yet resolved. An entry left out would start
// as 0 and be taken for a valid ID.
std::int32_t s_CubePropertyIDs[kCubePropertyCount] = {-1, -1, -1, -1, -1, -1, -1, -1};

// Resolves on demand, so the draws also work before the startup callback has run or after the
// shutdown callback has reset the cache.
std::int32_t CubePropertyID(CubePropertyName name)
{
    if (s_CubePropertyIDs[name] == -1)
        s_CubePropertyIDs[name] = GetPropertyNameID(kCubePropertyNames[name]);
    return s_CubePropertyIDs[name];
}

void ResolveCubePropertyNames(void*)
{
    for (int i = 0; i < kCubePropertyCount; ++i)
        s_CubePropertyIDs[i] = GetPropertyNameID(kCubePropertyNames[i]);
}

// Drops the references to the materials without destroying them.
void ForgetCubeMaterials(void*)
{
    for (KeptInstanceID& material : s_CubeMaterials)
        material.Clear();
    for (std::int32_t& id : s_CubePropertyIDs)
        id = -1;
}

const StartupShutdownRegistrar s_CubemapUtilitiesRegistrar(&ResolveCubePropertyNames, &ForgetCubeMaterials);

// The mapped name first (the data's own shader), then the built-in one.
Shader* FindCubeShader(CubeShaderKind kind)
{
    if (ScriptMapper* mapper = GetScriptMapper())
    {
        if (Shader* shader = mapper->FindShader(kCubeShaderNames[kind].shader))
            return shader;
    }
    // A missing resource and one that is not a shader both end as null, which GetCubeMaterial
    // passes on.
    return dynamic_cast<Shader*>(GetBuiltinResources().GetResource(Shader::kClassID, kCubeShaderNames[kind].resource));
}

// Null (nothing logged) when the shader can't be found.
Orvix::Material* GetCubeMaterial(CubeShaderKind kind)
{
    // A material that has been destroyed is no longer found by its reference and is made anew. A
    // failed shader lookup is not remembered, so the next call tries again.
    KeptInstanceID& kept = s_CubeMaterials[kind];
    if (auto* material = dynamic_cast<Orvix::Material*>(kept.Find()))
        return material;
    Shader* shader = FindCubeShader(kind);
    if (shader == nullptr)
        return nullptr;
    Orvix::Material* material = Orvix::Material::CreateMaterial(shader, kCubeMaterialHideFlags);
    kept.Set(material);
    return material;
}

// Halves down to 1: 128 gives 8 levels, 100 gives 7 (100 >> 6 is 1), and 0 gives none.
int LevelCount(int size)
{
    int count = 0;
    while (size > 0 && (size >> count) >= 1)
        ++count;
    return count;
}

bool InLevelRange(int level, int firstLevel, int lastLevel)
{
    return level >= firstLevel && (lastLevel < 0 || level <= lastLevel);
}

// Appends one draw per face of the mask, each one depth step further in.
void AddFaceDraws(CubeConvolvePlan& plan, CubeConvolveDraw draw, int faceMask, float& depth)
{
    // The draw is taken by value as a template, while depth is a reference and carries on through
    // all calls for one plan. Faces go in rising order, so face 5 comes last when the mask has it,
    // which the plan's result test looks for. A mask of 33 yields faces 0 and 5.
    for (int face = 0; face < kCubeFaces; ++face)
    {
        if ((faceMask & (1 << face)) == 0)
            continue;
        draw.face = face;
        draw.depth = depth;
        plan.draws.push_back(draw);
        depth -= kCubeFaceDepthStep;
    }
}
} // namespace

void CubeDrawState::SetMaterial(Orvix::Material* newMaterial)
{
    // Runs of draws with one material set up its pass once. CubemapBlend therefore fills in the
    // material's textures and factor before making it current.
    if (newMaterial == material)
        return;
    material = newMaterial;
    // Null channels make DrawCubeFace leave out the quad, so a cleared material cannot draw with
    // the previous one's layout.
    channels = nullptr;
    if (material == nullptr)
        return;
    Shader* shader = material->GetShader();
    const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    channels = material->SetPass(0, GetGlobalShaderState(), subShader);
}

void DrawCubeFace(GfxDevice& device, CubeDrawState& state, RenderTexture* target, int mipLevel, int face, float z)
{
    // The target must be bound first, since the clear and the quad act on whatever is active.
    SetRenderTextureActive(target, mipLevel, face, 0);
    const DeviceCaps& caps = GetDeviceCaps();
    // Tile-based GPUs would otherwise load the face's old contents.
    if (caps.clearDiscardedSurfaces || caps.hasHiddenSurfaceRemoval)
        device.Clear(kGfxClearAll, ColorRGBAf(1.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    LoadFullScreenOrthoMatrix(false, device, -1.0f, 100.0f);
    device.ApplyShaderPropertyBlock(state.properties);
    // Emptied before the checks below, so values never leak into the next draw even when no quad
    // is drawn. Callers must fill the block again for every face.
    state.properties.Clear();
    if (state.channels == nullptr || face < 0 || face >= kCubeFaces)
        return;
    // Quad corners (x, y) and which of the face's corner directions each takes.
    constexpr struct
    {
        float x, y;
        int corner;
    } kQuad[4] = {{0.0f, 0.0f, 0}, {0.0f, 1.0f, 3}, {1.0f, 1.0f, 2}, {1.0f, 0.0f, 1}};
    device.ImmediateBegin(kPrimitiveQuads, state.channels);
    for (const auto& vertex : kQuad)
    {
        const float* direction = kCubeFaceCorners[face][vertex.corner];
        device.ImmediateTexCoordAll(direction[0], direction[1], direction[2]);
        device.ImmediateVertex(vertex.x, vertex.y, z);
    }
    device.ImmediateEnd();
}

// Returns before touching the device when the shader or the target is missing. The number of
// levels comes from the target alone.
int CubemapBlend(Texture* a, Texture* b, RenderTexture* target, float factor)
{
    Orvix::Material* material = GetCubeMaterial(kCubeBlendShader);
    if (material == nullptr)
        return 0;
    if (target == nullptr)
        return 0;
    material->SetTexture(CubePropertyID(kPropTexA), a);
    material->SetTexture(CubePropertyID(kPropTexB), b);
    material->SetFloat(CubePropertyID(kPropValue), std::clamp(factor, 0.0f, 1.0f));

    GfxDevice& device = GetGfxDevice();
    // Taken before the first face because DrawCubeFace loads its own projection.
    SavedDeviceMatrices savedMatrices(device);
    CubeDrawState state(device);
    state.SetMaterial(material);
    // Only the levels the target has: binding a level it lacks would leave
    // the frame buffer incomplete.
    const int width = target->GetDataWidth();
    // A 64-wide target with mips gets 7 levels and so 42 draws, one without mips gets 6 draws, and
    // a width of 0 gets none.
    const int levels = target->HasMipMap() ? LevelCount(width) : std::min(LevelCount(width), 1);
    for (int level = 0; level < levels; ++level)
    {
        for (int face = 0; face < kCubeFaces; ++face)
        {
            // Set inside the face loop because DrawCubeFace empties the block after each use.
            state.properties.SetFloat(CubePropertyID(kPropLevel), static_cast<float>(level));
            DrawCubeFace(device, state, target, level, face, kCubeFaceFirstDepth);
        }
    }
    SetRenderTextureActive(nullptr, 0, -1, 0);
    return 1;
}

float CubeConvolveSampleLevel(int size, int level, int levelCount)
{
    if ((size >> level) <= 1)
        return 7.0f;
    const float r = static_cast<float>(level) / static_cast<float>(levelCount);
    // For size 128, level 2 of 8: r is 0.25, r to the power 1.5 is 0.125, and p is 0.125 * 256 =
    // 32.
    const float p = std::pow(r, 1.5f) * static_cast<float>(2 * size);
    int e = 8;
    while (e > 0 && std::ldexp(1.0f, e) > p)
        --e;
    const float power = std::ldexp(1.0f, e);
    return static_cast<float>(e - 1) + (p - power) / power;
}

// Only decides and draws nothing. The order of the list matters, because later draws read what
// earlier ones wrote.
CubeConvolvePlan PlanCubemapConvolve(int size, bool sameTextures, bool preCopyDone, int faceMask, int firstLevel,
                                     int lastLevel, bool finalPass)
{
    CubeConvolvePlan plan;
    float depth = kCubeFaceFirstDepth;

    // Blur pass: each level from its lower neighbour, alternating textures.
    bool lastWasSmallest = false;
    // One over the width of level 1, so 1/64 for size 128, then 1/32 at level 2. The doubling sits
    // in the loop header so that it also happens for skipped levels.
    float texel = size >= 2 ? 1.0f / static_cast<float>(size >> 1) : 1.0f;
    for (int level = 1; (size >> level) >= 1; ++level, texel *= 2.0f)
    {
        // Leaves before lastWasSmallest is updated, so a range that ends above the 1 x 1 level
        // cannot lead to the final pass.
        if (lastLevel >= 0 && level > lastLevel)
            continue;
        if (level < firstLevel)
        {
            // The level below the first must sit in the scratch when it is odd.
            if (!sameTextures && level == firstLevel - 1 && (level & 1) != 0 && !preCopyDone)
            {
                // With firstLevel 4, the first blur reads level 3 from the scratch, but an earlier
                // gather pass leaves its result in the source. With firstLevel 3, it reads level 2
                // from the source, where it already is.
                CubeConvolveDraw copy;
                copy.targetLevel = level;
                copy.drawsScratch = true;
                copy.sampleLevel = static_cast<float>(level);
                AddFaceDraws(plan, copy, faceMask, depth);
            }
        }
        else
        {
            // Odd levels go from source to scratch and even ones back, so with two textures no
            // draw reads the texture it draws into.
            const bool odd = (level & 1) != 0;
            CubeConvolveDraw blur;
            blur.copy = false;
            blur.readsScratch = !odd;
            blur.drawsScratch = odd;
            blur.targetLevel = level;
            blur.sampleLevel = static_cast<float>(level - 1);
            blur.texel = texel;
            AddFaceDraws(plan, blur, faceMask, depth);
        }
        lastWasSmallest = (size >> level) == 1;
    }

    const int levelCount = LevelCount(size);
    if (finalPass && lastWasSmallest)
    {
        // a. The source's own levels join the odd ones in the scratch.
        for (int level = 0; level < levelCount; ++level)
        {
            // The blur pass has already put these into the scratch. With size 16 and firstLevel 1,
            // levels 0, 2 and 4 are copied to join 1 and 3.
            if (level >= firstLevel && (level & 1) != 0)
                continue;
            CubeConvolveDraw copy;
            copy.drawsScratch = true;
            copy.targetLevel = level;
            copy.sampleLevel = static_cast<float>(level);
            AddFaceDraws(plan, copy, faceMask, depth);
        }
        // c. Every level redrawn from the trilinear scratch.
        plan.finalPass = true;
        // Fractional levels blend neighbouring mips, so the scratch must hold the whole chain
        // before the first of these draws.
        plan.trilinearFrom = plan.draws.size();
        // Starts at 1: the sharp top level of the source is left as it is.
        for (int level = 1; level < levelCount; ++level)
        {
            CubeConvolveDraw copy;
            copy.readsScratch = true;
            copy.targetLevel = level;
            copy.sampleLevel = CubeConvolveSampleLevel(size, level, levelCount);
            AddFaceDraws(plan, copy, faceMask, depth);
        }
        // 1 when the mask includes face 5, so a caller that spreads the faces over several calls
        // in rising order gets it on the last.
        plan.result = (faceMask >> 5) & 1;
        return plan;
    }

    plan.trilinearFrom = plan.draws.size();
    // With a single texture the odd levels are already in place and there is nothing to gather.
    if (sameTextures)
    {
        plan.result = 0;
        return plan;
    }
    // Gather pass: the odd levels back into the source.
    for (int level = 1; level < levelCount; level += 2)
    {
        // Only levels blurred by this call are copied back; the scratch may hold nothing useful
        // for the others.
        if (!InLevelRange(level, firstLevel, lastLevel))
            continue;
        CubeConvolveDraw copy;
        copy.readsScratch = true;
        copy.targetLevel = level;
        copy.sampleLevel = static_cast<float>(level);
        AddFaceDraws(plan, copy, faceMask, depth);
    }
    // Set again because the gather pass has lengthened the list.
    plan.trilinearFrom = plan.draws.size();
    plan.result =
        !plan.draws.empty() && plan.draws.back().face == 5 && (size >> plan.draws.back().targetLevel) == 1 ? 1 : 0;
    return plan;
}

int CubemapConvolve(RenderTexture* source, RenderTexture* scratch, bool preCopyDone, int faceMask, int firstLevel,
                    int lastLevel, bool finalPass)
{
    if (source == nullptr || scratch == nullptr)
        return -1;
    // Both materials are fetched up front, so a missing shader leaves filter modes and device
    // state untouched.
    Orvix::Material* copyMaterial = GetCubeMaterial(kCubeCopyShader);
    Orvix::Material* blurMaterial = GetCubeMaterial(kCubeBlurShader);
    if (copyMaterial == nullptr || blurMaterial == nullptr)
        return -1;

    // The blur and copy draws read whole levels, and point filtering keeps their taps from mixing
    // in neighbouring texels or mips.
    source->SetFilterMode(kFilterPoint);
    scratch->SetFilterMode(kFilterPoint);
    GfxDevice& device = GetGfxDevice();
    SavedDeviceMatrices savedMatrices(device);
    // A frame is ended here only if it was begun here; a caller's open frame stays open.
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
        device.BeginFrame();

    const CubeConvolvePlan plan = PlanCubemapConvolve(source->GetDataWidth(), source == scratch, preCopyDone,
                                                      faceMask, firstLevel, lastLevel, finalPass);
    CubeDrawState state(device);
    for (std::size_t i = 0; i < plan.draws.size(); ++i)
    {
        // Switched exactly when the list reaches the final pass, since the draws before it count
        // on point filtering.
        if (plan.finalPass && i == plan.trilinearFrom)
            scratch->SetFilterMode(kFilterTrilinear);
        const CubeConvolveDraw& draw = plan.draws[i];
        state.SetMaterial(draw.copy ? copyMaterial : blurMaterial);
        RenderTexture* read = draw.readsScratch ? scratch : source;
        state.properties.SetTexture(CubePropertyID(kPropMainTex), kCubeTextureDimension, read->GetTextureID());
        state.properties.SetFloat(CubePropertyID(kPropLevel), draw.sampleLevel);
        if (!draw.copy)
        {
            // A radius of 3 makes the GLES 3 blur use all 49 taps; the corner ones weigh exp(-18 /
            // 4.5), about 0.02, against 1 in the middle.
            state.properties.SetFloat(CubePropertyID(kPropTexel), draw.texel);
            state.properties.SetFloat(CubePropertyID(kPropScale), 1.0f);
            state.properties.SetFloat(CubePropertyID(kPropRadius), 3.0f);
        }
        DrawCubeFace(device, state, draw.drawsScratch ? scratch : source, draw.targetLevel, draw.face, draw.depth);
    }
    // With an empty face mask the loop never gets to the switch above, so it is made here.
    if (plan.finalPass && plan.trilinearFrom == plan.draws.size())
        scratch->SetFilterMode(kFilterTrilinear);

    SetRenderTextureActive(nullptr, 0, -1, 0);
    // Otherwise the source stays point filtered, as set at the start.
    if (plan.result == 1)
        source->SetFilterMode(kFilterTrilinear);
    if (beganFrame)
        device.EndFrame();
    return plan.result;
}
