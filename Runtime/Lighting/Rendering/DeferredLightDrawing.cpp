// [SECTION] Light values: class, matrix, cookie, layers
// [SECTION] Shapes and meshes
// [SECTION] Shadows
// [SECTION] One light
#include "Runtime/Lighting/Rendering/DeferredLightDrawing.h"

#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/ShadowMapCache/ShadowMapCache.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/RenderSurface.h"
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/Lighting/ForwardLights/ForwardLights.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Lighting/LightCulling/LightCulling.h"
#include "Runtime/Lighting/Rendering/BuiltinLightMeshes.h"
#include "Runtime/Lighting/Rendering/DeferredLighting.h"
#include "Runtime/Lighting/Rendering/DeferredShared.h"
#include "Runtime/Lighting/Rendering/RenderLoop.h"
#include "Runtime/Lighting/Shadows/ShadowKeywords.h"
#include "Runtime/Lighting/Shadows/ShadowMapService.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Meshes/MeshDraws/MeshDraws.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Textures/Builtin/BuiltinTextures.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"

#include <cmath>

namespace
{
// Stencil operations and compare functions as the device numbers them.
enum : std::uint8_t
{
    kStencilOpKeep = 0,
    kStencilOpZero = 1,
    kStencilOpInvert = 5,
    kCompareLessEqual = 4,
    kCompareGreater = 5,
    kCompareEqual = 3,
    kCompareNotEqual = 6,
};
// While a cookie is read by a light shape, its texels come from the top mip.
constexpr float kCookieMipBias = -8.0f;
// The light-volume mark's reference bits: non-background and no baked light.
constexpr int kVolumeMarkReference = kStencilNonBackground | kStencilNoBakedLighting;

// The slots run parallel to kLightMeshNames: 0 icosahedron, 1 icosphere, 2 pyramid. IDs are kept
// instead of pointers, so each draw looks its mesh up again and holds none between draws.
InstanceID s_LightMeshIDs[3] = {kInstanceIDNone, kInstanceIDNone, kInstanceIDNone};
const char* const kLightMeshNames[3] = {kLightMeshIcosahedron, kLightMeshIcosphere, kLightMeshPyramid};

// Null when the slot is unset, the lookup finds nothing or the object is not a Mesh.
// DrawDeferredLightShape takes null as the signal to draw a rectangle.
Mesh* ResolveLightMesh(int index)
{
    return dynamic_cast<Mesh*>(FindObjectInInstanceIDMap(s_LightMeshIDs[index]));
}

// Only the factories are registered here; the meshes themselves are fetched by
// LoadDeferredLightMeshes.
void RegisterLightMeshes(void*)
{
    RegisterBuiltinLightMeshFactories(true);
}

void UnregisterLightMeshes(void*)
{
    RegisterBuiltinLightMeshFactories(false);
    // The IDs belong to objects of this run. Cleared slots make the next LoadDeferredLightMeshes
    // fetch the meshes anew.
    for (InstanceID& id : s_LightMeshIDs)
        id = kInstanceIDNone;
}

const StartupShutdownRegistrar s_LightMeshes(&RegisterLightMeshes, &UnregisterLightMeshes);

Glintform::FastPropertyName PropertyName(const char* name)
{
    return Glintform::FastPropertyName{GetPropertyNameID(name)};
}

void SetLightBuiltinVector(GfxDevice& device, const char* name, const Vector4f& value)
{
    SetBuiltinVectorByName(device.GetBuiltinParamValues(), name, value);
}

void SetLightBuiltinMatrix(GfxDevice& device, const char* name, const Matrix4x4f& value)
{
    SetBuiltinMatrixByName(device.GetBuiltinParamValues(), name, value);
}

Matrix4x4f Multiply(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f result = a;
    result *= b;
    return result;
}

// Selects the target, the material pass and the blend setup in DrawLightEntry; the rest of a
// light's drawing is common to both.
enum class DeferredVariant
{
    kLightBuffer,
    kShading,
};
} // namespace

// [SECTION] Light values: class, matrix, cookie, layers ----------------------

int GetDeferredLightmapClass(const Light& light)
{
    // The class steers DrawLightEntry: 0 is a light without baked data and the only class that may
    // use the volume mark, 1 takes one pass, 2 takes two. An area light is class 2 whatever its
    // lightmapped flag says.
    if (light.GetType() == kLightArea)
        return 2;
    if (!light.GetActuallyLightmapped())
        return 0;
    return light.GetLightmapping() == 1 ? 1 : 2;
}

int GetLightLayerStencilMask(const Light& light, const LayerStencilTable& table)
{
    // Collects the stencil bits of the layers the light must not touch. DrawLightEntry reads these
    // bits but leaves them zero in its reference, so a pixel carrying one fails the test. Example:
    // layers 3 and 5 are excluded, bits[3] is 0 and bits[5] is -1; the mask is 1, as a layer with
    // a negative entry adds nothing.
    const std::uint32_t excluded = ~light.GetCullingMask();
    int mask = 0;
    for (int layer = 0; layer < 32; ++layer)
        if ((excluded & (1u << layer)) != 0 && table.bits[layer] >= 0)
            mask |= 1 << table.bits[layer];
    return mask;
}

Texture* SetLightCookie(const Light& light, Orvix::Material& material)
{
    // The scene's cookie is asked for at each use: it goes away with its scene.
    Texture* cookie = light.GetCookie();
    // A light without its own cookie takes the one from the render settings. That may be null too,
    // so the caller has to check the result before using it.
    if (cookie == nullptr)
        cookie = GetRenderSettingsSpotCookie();
    material.SetTexture(GetPropertyNameID("_LightTexture0"), cookie);
    return cookie;
}

namespace
{
// "_LightMatrix0" of the light shape's shader.
void SetDeferredLightMatrix(GfxDevice& device, const Light& light)
{
    const Matrix4x4f& worldToLight = light.GetWorldToLightMatrix();
    Matrix4x4f matrix;
    // Each case maps world space to the space in which the light's textures are read. A point
    // light needs only the offset in light space; the other two also bring x and y into the 0 to 1
    // range of a cookie.
    switch (light.GetType())
    {
    case kLightPoint:
        matrix = worldToLight;
        break;
    case kLightDirectional:
    {
        Matrix4x4f translate, scale;
        translate.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
        const float inverseSize = 1.0f / light.GetCookieSize();
        // The zero z scale drops the distance along the light, so the cookie looks the same at any
        // depth.
        scale.SetScale(Vector3f(inverseSize, inverseSize, 0.0f));
        // The rightmost matrix acts first: world to light, scale, then shift. With a cookie size
        // of 10, a light-space x of -5 becomes -0.5 and then 0, and an x of 5 becomes 1.
        matrix = Multiply(Multiply(translate, scale), worldToLight);
        break;
    }
    case kLightSpot:
    {
        Matrix4x4f translate, projection, scale;
        translate.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
        projection.SetPerspectiveCotan(light.GetCotanHalfSpotAngle(), 0.0f, light.GetRange());
        scale.SetScale(Vector3f(-0.5f, -0.5f, 1.0f));
        // The shift stands left of the projection, so it adds half of w and turns into 0.5 after a
        // divide by w. A point on the cone's edge has |x / z| equal to the tangent of the half
        // angle; times the cotangent and the 0.5 scale this is 0.5, which puts it at 0 or 1.
        matrix = Multiply(Multiply(Multiply(translate, projection), scale), worldToLight);
        break;
    }
    default:
        // Other types return before the write, so "_LightMatrix0" keeps its earlier value.
        return;
    }
    SetLightBuiltinMatrix(device, "_LightMatrix0", matrix);
}

Matrix4x4f LightMatrixOf(const Light& light)
{
    const Transform* transform = light.GetTransformPtr();
    // The scale is left out because range and spot angle alone set the size of the volume; a
    // scaled object must not stretch its light.
    if (transform != nullptr)
        return transform->GetLocalToWorldMatrixNoScale();
    // Without a transform the light sits at the origin and shines along +z.
    Matrix4x4f identity;
    identity.SetIdentity();
    return identity;
}
} // namespace

// [SECTION] Shapes and meshes --------------------------------------------------

void LoadDeferredLightMeshes()
{
    for (int i = 0; i < 3; ++i)
    {
        // Makes repeated calls cheap: only a slot whose mesh no longer resolves is fetched again.
        if (ResolveLightMesh(i) != nullptr)
            continue;
        Object* mesh = GetBuiltinResources().GetResource(Mesh::kClassID, kLightMeshNames[i]);
        // A failed load leaves the slot empty, so the next call tries again and the light is drawn
        // as a rectangle until then.
        s_LightMeshIDs[i] = mesh != nullptr ? mesh->GetInstanceID() : kInstanceIDNone;
    }
}

const ChannelAssigns* SetupLightVolumeMarkPass(GfxDevice& device, Glintform::PropertySheet*, int mask, int reference)
{
    // The pass is set before the states below, so that they override whatever render state the
    // shader's pass brings. Without a default material the channels are null and only the states
    // are set.
    Orvix::Material* material = Orvix::Material::GetDefaultMaterial();
    const ChannelAssigns* channels =
        material != nullptr ? material->SetPass(0, GetGlobalShaderState(), 0) : nullptr;

    GfxBlendState blend;
    // The mark changes stencil only; no colour may reach the target.
    blend.renderTargetWriteMask = 0;
    device.SetBlendState(device.CreateBlendState(blend));
    GfxRasterState raster;
    // Both sides of the volume have to be rasterised, since the mark comes from counting front and
    // back faces together.
    raster.cullMode = kCullOff;
    device.SetRasterState(device.CreateRasterState(raster));
    GfxDepthState depth;
    depth.depthWrite = 0;
    depth.depthFunc = kCompareLessEqual;
    device.SetDepthState(device.CreateDepthState(depth));

    GfxStencilState stencil;
    stencil.stencilEnable = 1;
    stencil.readMask = 0xFF;
    // Just the mark bit is writable, so the inversion below cannot disturb the background,
    // baked-light or layer bits.
    stencil.writeMask = kStencilLightVolume;
    stencil.stencilFuncFront = stencil.stencilFuncBack = static_cast<std::uint8_t>(mask != 0 ? int(kCompareNotEqual) : int(kFuncAlways));
    stencil.stencilPassOpFront = stencil.stencilPassOpBack = kStencilOpKeep;
    stencil.stencilFailOpFront = stencil.stencilFailOpBack = kStencilOpKeep;
    // Each face hidden behind the scene flips the mark. For a surface inside the volume only the
    // back face is hidden: one flip, bit set. For a surface in front of the volume both faces are
    // hidden: two flips, bit clear again. For a surface behind it neither is hidden and nothing
    // flips. This needs the bit to be clear beforehand and both faces to survive clipping.
    stencil.stencilZFailOpFront = stencil.stencilZFailOpBack = kStencilOpInvert;
    device.SetStencilState(device.CreateStencilState(stencil), mask | reference);
    return channels;
}

void DrawViewportRectQuad(RenderLoop& loop, const ChannelAssigns* channels, float x0, float x1, float y0, float y1,
                          float z)
{
    if (loop.camera == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    // Puts the caller's view and projection back when the function returns; the orthographic setup
    // below must not leak into the next draw.
    const SavedViewProjMatrices saved(device);
    const float corners[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
    Vector3f rays[4];
    // A camera-space point at distance z for each corner. It travels in the normal channel, so the
    // shader receives an interpolated view ray for every pixel of the rectangle.
    for (int i = 0; i < 4; ++i)
        rays[i] = loop.camera->ViewportToCameraPoint(Vector3f(corners[i][0], corners[i][1], z));
    LoadFullScreenOrthoMatrix(false, device, -1.0f, loop.camera->GetProjectionFar());
    // The corners are in viewport units whatever shape was drawn before.
    Matrix4x4f identity;
    device.SetWorldMatrix(identity.SetIdentity());
    device.ImmediateBegin(kPrimitiveQuads, channels);
    // rays[i] belongs to corners[i]; changing the order of one without the other would give pixels
    // the wrong ray.
    for (int i = 0; i < 4; ++i)
    {
        device.ImmediateNormal(rays[i].x, rays[i].y, rays[i].z);
        device.ImmediateVertex(corners[i][0], corners[i][1], 0.0f);
    }
    device.ImmediateEnd();
}

void DrawDeferredLightShape(RenderLoop& loop, const VisibleLight& light, const Matrix4x4f& lightMatrix,
                            bool asQuad, const ChannelAssigns* channels)
{
    // The Light component is preferred; the range in the culling record serves when there is none.
    const float range = light.light != nullptr ? light.light->GetRange() : light.range;
    Mesh* mesh = nullptr;
    Matrix4x4f object;
    if (!asQuad && light.type == kLightPoint)
    {
        // The height is a share of the viewport: a light covering 0.3 of it gets the icosphere,
        // one at 0.25 or less the icosahedron.
        mesh = ResolveLightMesh(light.screenRect.height > 0.25f ? 1 : 0);
        // Elements 12 to 14 hold the translation. The light's rotation is dropped, as a sphere
        // looks the same from each side.
        object.SetTranslate(Vector3f(lightMatrix.m_Data[12], lightMatrix.m_Data[13], lightMatrix.m_Data[14]));
        object.Scale(Vector3f(range, range, range));
    }
    else if (!asQuad && light.type == kLightSpot && light.light != nullptr)
    {
        mesh = ResolveLightMesh(2);
        const float cotangent = light.light->GetCotanHalfSpotAngle();
        object = lightMatrix;
        // The half width of the cone at its far end is range times the tangent of the half angle,
        // which is range / cotangent. Range 10 gives 10 at a half angle of 45 degrees and about
        // 5.8 at 30 degrees.
        object.Scale(Vector3f(range / cotangent, range / cotangent, range));
    }
    // A light whose mesh is missing covers its screen rectangle instead.
    if (mesh == nullptr)
    {
        // The distance sets just the length of the view rays, because the vertices themselves lie
        // at depth 0. A near plane at 0.3 gives 0.3003, slightly beyond the plane.
        const float nearDistance = loop.camera != nullptr ? loop.camera->GetProjectionNear() : 0.0f;
        const Rectf& rect = light.screenRect;
        DrawViewportRectQuad(loop, channels, rect.x, rect.x + rect.width, rect.y, rect.y + rect.height,
                             1.001f * nearDistance);
        return;
    }
    DrawDeferredVolumeMesh(*mesh, object);
}

void DrawDeferredVolumeMesh(Mesh& mesh, const Matrix4x4f& object)
{
    GfxDevice& device = GetGfxDevice();
    // The matrix stays on the device after the draw, so later drawing has to set its own.
    device.SetWorldMatrix(object);
    ChannelAssigns bindings;
    const bool generic = GetDeviceCaps().usesGenericVertexInputs;
    bindings.Bind(kShaderChannelVertex, generic ? 12 : 0);
    bindings.Bind(kShaderChannelNormal, generic ? 13 : 2);
    for (std::uint32_t subMesh = 0; subMesh < mesh.GetSubMeshCount(); ++subMesh)
        DrawMeshNowSubset(bindings, mesh, static_cast<int>(subMesh));
}

// [SECTION] Shadows ------------------------------------------------------------

namespace
{
// What step 8 leaves for the end of the light.
struct LightShadowResult
{
    // Set only while this light owns a temporary map. DrawLightEntry releases it after the last
    // pass, because the passes still sample it; a map from the cache or handed to the cache leaves
    // this null.
    RenderTexture* textureToReturn = nullptr;
};

void BindLightTarget(DeferredLightPassState& state)
{
    // lightBuffer points at the caller's own pointer, which DrawLightEntry may have filled moments
    // before. Without a buffer the colour goes to the current target.
    RenderTexture* buffer = state.lightBuffer != nullptr ? *state.lightBuffer : nullptr;
    RenderTexture* colorTexture = buffer != nullptr ? buffer : state.currentTarget;
    if (colorTexture == nullptr)
        return;
    RenderTargetSetup setup;
    setup.color[0] = colorTexture->GetColorSurface();
    // Depth and stencil come from the current target even when the colour does not, since the
    // light passes test against the scene's depth and stencil bits.
    setup.depth = state.currentTarget != nullptr ? state.currentTarget->GetDepthSurface() : nullptr;
    setup.colorCount = 1;
    RenderTexture* const textures[1] = {colorTexture};
    RenderTexture::SetActive(setup, textures, 0);
}

LightShadowResult SetupLightShadows(DeferredLightPassState& state, const DeferredLightEntry& entry,
                                    DeferredVariant variant)
{
    LightShadowResult result;
    GfxDevice& device = GetGfxDevice();
    GlobalShaderState& global = GetGlobalShaderState();
    const VisibleLight& visible = *entry.light;
    const Light& light = *visible.light;
    // Quality 0 turns shadows off for each light. Otherwise a light needs either a job to render
    // or a finished map from the cache.
    const bool drawShadows =
        state.qualityShadowSetting != 0 && (entry.shadowJob != nullptr || entry.cachedShadow != nullptr);
    if (!drawShadows)
    {
        // Keyword bits are global, so those of the previous light would otherwise select a
        // shadowed shader variant. Neither target nor matrices have changed yet, so there is
        // nothing to restore.
        ClearShadowKeywordBits(global);
        return result;
    }
    ShadowMapService* service = GetShadowMapService();
    RenderLoop& loop = *state.loop;

    // a. Keywords, view and stencil.
    const int shadowType = state.qualityShadowSetting == 1 ? kShadowsHard : light.GetShadows();
    // Quality 1 forces hard shadows even on a light that asks for soft ones; other non-zero
    // settings follow the light.
    ApplyShadowKeywordBits(global, light.GetType(), shadowType, light.GetType() == kLightDirectional,
                           shadowType == kShadowsSoft);
    device.SetViewMatrix(loop.worldToCamera);
    device.SetStencilState(state.disabledStencil, 0);

    // b., c. The cached record, or a new map.
    const bool fromCache = entry.cachedShadow != nullptr;
    CachedShadowMap map;
    if (fromCache)
    {
        // A working copy: the steps below may replace the shadowMap pointer without touching the
        // cached record.
        map = *entry.cachedShadow;
        if (light.GetType() == kLightPoint)
        {
            const Vector3f& p = light.GetWorldPosition();
            // No map is rendered on this path, so the value is set here. The last component is the
            // inverse range, 0.125 for a range of 8, and 0 for a zero range to avoid the division.
            SetLightBuiltinVector(device, "_LightPositionRange",
                                  Vector4f(p.x, p.y, p.z, light.GetRange() != 0.0f ? 1.0f / light.GetRange() : 0.0f));
        }
    }
    else
    {
        device.ForgetActiveSurfaceContents();
        // A failed render is not an error: the null map skips the receiver setup, and the light is
        // drawn without shadows.
        if (service == nullptr || !service->RenderShadowMap(entry.shadowJob, visible, map))
            map.shadowMap = nullptr;
    }

    if (map.shadowMap != nullptr)
    {
        // d. Receiver values; a new directional map becomes its screen mask.
        SetLightBuiltinVector(device, "_LightShadowData", Vector4f(1.0f - light.GetShadowStrength(), 0, 0, 0));
        if (light.GetType() == kLightSpot)
            SetLightBuiltinMatrix(device, "_World2Shadow", map.shadowMatrices[0]);
        else if (light.GetType() == kLightDirectional)
        {
            SetLightBuiltinMatrix(device, "_World2Shadow", map.shadowMatrices[0]);
            if (service != nullptr)
            {
                service->SetCascadeParams(map);
                // A directional map enters the cache after this step, so a cached one already
                // holds the collected result and must not be collected twice. Its cascade values
                // still have to be set again.
                if (!fromCache && loop.camera != nullptr)
                    map.shadowMap = service->CollectShadows(*loop.camera, visible, map);
            }
        }
        // e. Kept for the leftovers, or handed back after the light.
        if (!fromCache && map.shadowMap != nullptr)
        {
            const bool directionalWithoutCollection =
                light.GetType() == kLightDirectional && !GetDeviceCaps().hasScreenSpaceShadows;
            // Decides who owns the new map. The cache takes it only if the leftover objects
            // receive shadows, a cache exists and the map is not directional on a device without
            // screen-space shadows. In the other cases it goes back to the pool after this light.
            if (!state.leftoverReceivesShadows || directionalWithoutCollection || loop.shadowMapCache == nullptr)
                result.textureToReturn = map.shadowMap;
            else
                loop.shadowMapCache->Insert(map, light.GetInstanceID());
        }
    }
    if (map.shadowMap != nullptr)
    {
        // f. Offsets of the four taps and the map itself.
        const int width = map.shadowMap->GetDataWidth() > 0 ? map.shadowMap->GetDataWidth() : 1;
        const int height = map.shadowMap->GetDataHeight() > 0 ? map.shadowMap->GetDataHeight() : 1;
        // Half a texel in texture coordinates, so the four taps sit diagonally around the sample
        // point. A width of 1024 gives about 0.00049. The size is raised to at least 1 above to
        // keep the division valid.
        const float h = 0.5f / static_cast<float>(width);
        const float k = 0.5f / static_cast<float>(height);
        SetLightBuiltinVector(device, "_ShadowOffsets0", Vector4f(-h, -k, 0.0f, 0.0f));
        SetLightBuiltinVector(device, "_ShadowOffsets1", Vector4f(h, -k, 0.0f, 0.0f));
        SetLightBuiltinVector(device, "_ShadowOffsets2", Vector4f(-h, k, 0.0f, 0.0f));
        SetLightBuiltinVector(device, "_ShadowOffsets3", Vector4f(h, k, 0.0f, 0.0f));
        // Has to happen before DrawLightEntry calls SetPass on this material for the light's
        // passes.
        state.material->SetTexture(GetPropertyNameID("_ShadowMapTexture"), map.shadowMap);
        // g. Rendering the map bound its own target.
        if (variant == DeferredVariant::kLightBuffer)
            BindLightTarget(state);
    }
    else
    {
        // The bits were already applied in step a, before it was known whether a map would exist.
        // Left on, the shader would expect a map that is not there.
        ClearShadowKeywordBits(global);
    }
    // h.
    device.SetProjectionMatrix(state.savedProjection);
    // The frustum planes are updated after both matrices are back, as they depend on the pair.
    // This runs with or without a map, because the view was changed in step a.
    device.SetViewMatrix(state.savedView);
    UpdateDeviceFrustumPlanes(device);
    device.SetInvertFrontFace(false);
    return result;
}

// [SECTION] One light ----------------------------------------------------------

void DrawLightEntry(DeferredLightPassState& state, const DeferredLightEntry& entry, DeferredVariant variant)
{
    // An incomplete entry or state skips the light before anything is changed.
    if (entry.light == nullptr || entry.light->light == nullptr || state.material == nullptr || state.loop == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    GlobalShaderState& global = GetGlobalShaderState();
    Glintform::PropertySheet* sheet = global.GetProperties();
    RenderLoop& loop = *state.loop;
    const VisibleLight& visible = *entry.light;
    const Light& light = *visible.light;
    const int type = light.GetType();
    const bool localLight = type == kLightPoint || type == kLightSpot;

    // 1. Pass plan by lightmap class.
    const int lightmapClass = GetDeferredLightmapClass(light);
    const int passCount = lightmapClass == 2 ? 2 : 1;
    const int passBits[2] = {lightmapClass == 0 ? 0 : kStencilNoBakedLighting, 0};

    // 2. - 4.
    const Matrix4x4f lightMatrix = LightMatrixOf(light);
    // The fourth column of the matrix is the position and the third, the light's z axis, is the
    // direction in which it shines.
    const Vector3f position(lightMatrix.m_Data[12], lightMatrix.m_Data[13], lightMatrix.m_Data[14]);
    const Vector3f direction(lightMatrix.m_Data[8], lightMatrix.m_Data[9], lightMatrix.m_Data[10]);
    // The buffer is made by the first light that needs it, so a render without lights never
    // allocates one here.
    if (variant == DeferredVariant::kLightBuffer && state.lightBuffer != nullptr && *state.lightBuffer == nullptr)
        *state.lightBuffer = CreateLightBuffer(loop, state.currentTarget, state.hdr);
    SetLightKeyword(light);

    // 5., 6.
    SetDeferredLightMatrix(device, light);
    Texture* cookie = SetLightCookie(light, *state.material);
    // The bias lives on the texture, which other users share. It is saved here and put back at the
    // end; a return added in between would leave the cookie changed.
    const float cookieBias = cookie != nullptr ? cookie->GetMipMapBias() : 0.0f;
    if (cookie != nullptr)
        cookie->SetMipMapBias(kCookieMipBias);

    // 7.
    const bool asQuad = (visible.intersectsNear != 0 && visible.intersectsFar != 0) || type == kLightDirectional;
    if (sheet != nullptr)
    {
        sheet->SetFloat(PropertyName("_LightAsQuad"), asQuad ? 1.0f : 0.0f);
        const float range = light.GetRange();
        // The last component is 1 / range squared, so a squared distance times it reaches 1 at the
        // edge of the light. A range of 10 gives 0.01; a zero range gives 0.
        sheet->SetVector(PropertyName("_LightPos"),
                         Vector4f(position.x, position.y, position.z, range != 0.0f ? 1.0f / (range * range) : 0.0f));
        sheet->SetVector(PropertyName("_LightDir"), Vector4f(direction.x, direction.y, direction.z, 0.0f));
        const ColorRGBAf& color = light.GetFinalColor();
        sheet->SetVector(PropertyName("_LightColor"), Vector4f(color.r, color.g, color.b, color.a));
    }
    state.material->SetTexture(GetPropertyNameID("_LightTextureB0"), GetAttenuationTexture());

    // 8.
    const LightShadowResult shadows = SetupLightShadows(state, entry, variant);

    // 9. Deferred shading draws into its lighting target.
    if (variant == DeferredVariant::kShading && state.lightingTarget != nullptr && state.currentTarget != nullptr)
    {
        RenderSurfaceBase* color = state.lightingTarget->GetColorSurface();
        RenderSurfaceBase* depth = state.currentTarget->GetDepthSurface();
        // The switch is skipped while both surfaces are already bound, as with a run of unshadowed
        // lights. Rendering a shadow map changes the target, and this check then brings the
        // lighting target back.
        if (device.GetActiveRenderColorSurface(0) != color || device.GetActiveRenderDepthSurface() != depth)
        {
            RenderTargetSetup setup;
            setup.color[0] = color;
            setup.depth = depth;
            setup.colorCount = 1;
            RenderTexture* const textures[1] = {state.lightingTarget};
            RenderTexture::SetActive(setup, textures, 0);
        }
    }

    // 10., 11. Layer bits and the volume mark.
    const int layerMask = state.layers != nullptr ? GetLightLayerStencilMask(light, *state.layers) : 0;
    // The mark counts faces, so neither the near nor the far plane may cut any of them away. It is
    // also limited to point and spot lights, which have a closed volume, and to class 0.
    const bool marked = visible.intersectsNear == 0 && visible.intersectsFar == 0 && lightmapClass == 0 && localLight;
    if (marked)
    {
        const ChannelAssigns* markChannels =
            SetupLightVolumeMarkPass(device, sheet, layerMask, kVolumeMarkReference);
        DrawDeferredLightShape(loop, visible, lightMatrix, asQuad, markChannels);
        // Replaces the blend state of the mark pass, whose zero write mask would otherwise carry
        // over to the light itself. Raster, depth and stencil need no such reset, since each pass
        // below sets them.
        GfxBlendState blend;
        device.SetBlendState(device.CreateBlendState(blend));
    }

    // 12. The planned passes.
    const int lightPass = variant == DeferredVariant::kShading ? 0 : (state.hdr ? 1 : 0);
    if (variant == DeferredVariant::kShading)
    {
        // The blend factors are material properties, so they must be in place before SetPass in
        // the loop.
        state.material->SetFloat(GetPropertyNameID("_SrcBlend"), state.hdr ? 1.0f : 2.0f);
        state.material->SetFloat(GetPropertyNameID("_DstBlend"), state.hdr ? 1.0f : 0.0f);
    }
    const Vector4f& fade = state.fade;
    // Despite the name this is what remains after the shadow: a shadow strength of 0.8 gives 0.2.
    const float strength = 1.0f - light.GetShadowStrength();
    for (int pass = 0; pass < passCount; ++pass)
    {
        // True for the single pass of classes 0 and 1 and for the first pass of class 2. The z and
        // w fade values go to exactly one of the two vectors below: to "_LightShadowData" when
        // this is true, to "orvix_LightmapFade" when it is not.
        const bool firstHalf = lightmapClass == 0 || pass == 0;
        SetLightBuiltinVector(device, "orvix_LightmapFade",
                              firstHalf ? Vector4f(fade.x, fade.y, 0.0f, 0.0f) : Vector4f(fade.x, fade.y, fade.z, fade.w));
        SetLightBuiltinVector(device, "_LightShadowData",
                              firstHalf ? Vector4f(strength, fade.y, fade.z, fade.w) : Vector4f(strength, fade.y, 0, 0));

        const Shader* shader = state.material->GetShader();
        const int subShader =
            shader != nullptr && shader->GetRuntimeShader() != nullptr ? shader->GetRuntimeShader()->GetActiveSubShaderIndex() : 0;
        // Keywords, textures and built-in values are set before this call. The stencil, raster and
        // depth states follow it, so that they win over those of the shader's pass.
        const ChannelAssigns* channels = state.material->SetPass(lightPass, global, subShader);

        GfxStencilState stencil;
        stencil.stencilEnable = 1;
        stencil.writeMask = 0xFF;
        // The layer bits are read but never added to the reference, so the pixel must have all of
        // them clear. With a layer mask of 1 in class 0 the read mask is 0x81.
        stencil.readMask = static_cast<std::uint8_t>((lightmapClass == 1 ? 0xC0 : 0x80) | layerMask);
        stencil.stencilFuncFront = stencil.stencilFuncBack = kCompareEqual;
        int reference = kStencilNonBackground + passBits[pass];
        if (marked)
        {
            // Only marked pixels are lit, and the mark is set to zero whether the stencil test
            // passes, fails or the depth test fails. The next light's counting thus starts from a
            // clear bit, and the narrow write mask keeps the other bits.
            stencil.readMask |= kStencilLightVolume;
            reference |= kStencilLightVolume;
            stencil.writeMask = kStencilLightVolume;
            stencil.stencilPassOpFront = stencil.stencilPassOpBack = kStencilOpZero;
            stencil.stencilFailOpFront = stencil.stencilFailOpBack = kStencilOpZero;
            stencil.stencilZFailOpFront = stencil.stencilZFailOpBack = kStencilOpZero;
        }
        device.SetStencilState(device.CreateStencilState(stencil), reference);

        // Inside the volume only its back faces reach the pixels behind them.
        const bool backFaces = visible.intersectsNear != 0 && visible.intersectsFar == 0 && localLight;
        GfxRasterState raster;
        raster.cullMode = backFaces ? kCullFront : kCullBack;
        device.SetRasterState(device.CreateRasterState(raster));
        GfxDepthState depth;
        depth.depthWrite = 0;
        // With back faces, a face at depth 0.9 lights a surface at 0.5 but not one at 0.95, which
        // lies beyond the volume. With front faces, a face at 0.4 lights the surface at 0.5. Front
        // faces are not usable once the near plane cuts them, as the camera may be inside.
        depth.depthFunc = backFaces ? kCompareGreater : kCompareLessEqual;
        device.SetDepthState(device.CreateDepthState(depth));

        DrawDeferredLightShape(loop, visible, lightMatrix, asQuad, channels);
    }

    // 13.
    if (shadows.textureToReturn != nullptr)
        if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
            pool->Release(shadows.textureToReturn);
    // Restored only after the last pass, since each pass samples the cookie with the changed bias.
    if (cookie != nullptr)
        cookie->SetMipMapBias(cookieBias);
}
} // namespace

// Fills *state.lightBuffer on first use, so the caller can pass an empty pointer and reads the
// buffer from there afterwards. HDR selects material pass 1, otherwise pass 0 is used.
void RenderLightBufferLight(DeferredLightPassState& state, const DeferredLightEntry& entry)
{
    DrawLightEntry(state, entry, DeferredVariant::kLightBuffer);
}

// Draws into state.lightingTarget with the depth and stencil of state.currentTarget. Material pass
// 0 is used with and without HDR; only the blend factors differ.
void RenderDeferredLight(DeferredLightPassState& state, const DeferredLightEntry& entry)
{
    DrawLightEntry(state, entry, DeferredVariant::kShading);
}
