// [SECTION] Buffer and shader values
// [SECTION] Material and probe order
// [SECTION] Reflection buffer
// [SECTION] Adding the buffer to the lighting target
#include "Runtime/Lighting/Rendering/DeferredReflections.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings/GraphicsSettings.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/RenderSurface.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/GfxDevice/ShaderProperties/TexEnv.h"
#include "Runtime/Lighting/ReflectionProbes/ReflectionProbeManager.h"
#include "Runtime/Lighting/Rendering/BuiltinLightMeshes.h"
#include "Runtime/Lighting/Rendering/CameraRender.h"
#include "Runtime/Lighting/Rendering/DeferredLightDrawing.h"
#include "Runtime/Lighting/Rendering/DeferredShared.h"
#include "Runtime/Lighting/Rendering/RenderLoop.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace
{
constexpr int kReflectionsPointFilter = 0;
// Blend factors as the device numbers them.
constexpr float kBlendZero = 0.0f;
constexpr float kBlendOne = 1.0f;
constexpr float kBlendDstColor = 2.0f;
constexpr float kBlendSrcAlpha = 5.0f;
constexpr float kBlendOneMinusSrcAlpha = 10.0f;
// Stencil operations and compare functions as the device numbers them.
constexpr std::uint8_t kReflectionsStencilKeep = 0;
constexpr std::uint8_t kReflectionsStencilZero = 1;
constexpr std::uint8_t kReflectionsCompareEqual = 3;
constexpr std::uint8_t kReflectionsCompareGreater = 5;
// A blend distance of 0 would divide by zero in the shader's fade.
constexpr float kMinBlendDistance = 0.001f;
// Quads sit just past the near plane; boxes count as reaching a plane a
// little before they do, so none is clipped by it.
constexpr float kReflectionsNearScale = 1.001f;
constexpr float kReflectionsFarScale = 0.999f;

// The material's ID: the material belongs to the object registry, which may
// be rebuilt (tests), so no pointer is kept.
KeptInstanceID s_ReflectionsMaterial;

void ForgetReflectionsMaterial(void*)
{
    s_ReflectionsMaterial.Clear();
}

const StartupShutdownRegistrar s_ReflectionsMaterialSlot(nullptr, &ForgetReflectionsMaterial);

Orvix::Material* FindReflectionsMaterial()
{
    return dynamic_cast<Orvix::Material*>(s_ReflectionsMaterial.Find());
}

Glintform::FastPropertyName ReflectionsPropertyName(const char* name)
{
    return Glintform::FastPropertyName{GetPropertyNameID(name)};
}

void RaiseReflectionsEvent(RenderLoop& loop, CameraEvent event)
{
    if (loop.camera != nullptr)
        ExecuteCameraCommandBuffers(*loop.camera, event);
}

void WarnNoReflections(const char* message)
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeWarning, 0);
}

// [SECTION] Buffer and shader values --------------------------------------------

// Half floats with HDR where the device renders them, else 10-bit colour
// where it renders that, else 8-bit colour.
RenderTextureFormat ChooseReflectionBufferFormat(bool hdr)
{
    const DeviceCaps& caps = GetDeviceCaps();
    if (hdr && caps.renderTextureFormatSupported[kRTFormatARGBHalf])
        return kRTFormatARGBHalf;
    if (caps.renderTextureFormatSupported[kRTFormatColor1010102])
        return kRTFormatColor1010102;
    return kRTFormatARGB32;
}

void BindReflectionBuffer(RenderTexture& texture, RenderTexture* currentTarget)
{
    RenderTargetSetup setup;
    setup.color[0] = texture.GetColorSurface();
    setup.depth = currentTarget != nullptr ? currentTarget->GetDepthSurface() : nullptr;
    setup.colorCount = 1;
    RenderTexture* const textures[1] = {&texture};
    RenderTexture::SetActive(setup, textures, 0);
}

int ReflectionsSubShader(const Orvix::Material& material)
{
    const Shader* shader = material.GetShader();
    return shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
}

// One reflection's values, in the device's built-in values (which every
// pass reads before its material's).
struct ProbeShaderValues
{
    TextureID texture = 0;
    Vector4f hdrDecode;
    Vector4f boxMin;
    Vector4f boxMax;
    Vector4f probePosition;
    Vector4f secondProbePosition;
};

void SetProbeShaderValues(GfxDevice& device, const ProbeShaderValues& values)
{
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    int textureSlot = -1;
    if (IsBuiltinTexture("orvix_SpecCube0", &textureSlot))
    {
        // The device's records share the property sheets' record layout.
        BuiltinTexEnv& record = builtins.GetWritableTexEnvParam(textureSlot);
        reinterpret_cast<Glintform::TexEnv&>(record).SetTexture(
            values.texture, Glintform::kTexDimCube, nullptr, -1);
    }
    SetBuiltinVectorByName(builtins, "orvix_SpecCube0_HDR", values.hdrDecode);
    SetBuiltinVectorByName(builtins, "orvix_SpecCube0_BoxMin", values.boxMin);
    SetBuiltinVectorByName(builtins, "orvix_SpecCube0_BoxMax", values.boxMax);
    SetBuiltinVectorByName(builtins, "orvix_SpecCube0_ProbePosition", values.probePosition);
    SetBuiltinVectorByName(builtins, "orvix_SpecCube1_ProbePosition", values.secondProbePosition);
}

void SetBlendFactors(Orvix::Material& material, float source, float destination)
{
    material.SetFloat(GetPropertyNameID("_SrcBlend"), source);
    material.SetFloat(GetPropertyNameID("_DstBlend"), destination);
}

void SetLightAsQuad(float value)
{
    if (Glintform::PropertySheet* sheet = GetGlobalShaderState().GetProperties())
        sheet->SetFloat(ReflectionsPropertyName("_LightAsQuad"), value);
}

Vector3f CameraForwardAxis(const Camera& camera)
{
    const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
    const Vector3f z(cameraToWorld.m_Data[8], cameraToWorld.m_Data[9], cameraToWorld.m_Data[10]);
    const float length = std::sqrt(z.x * z.x + z.y * z.y + z.z * z.z);
    return length > 1e-5f ? z / length : Vector3f(0.0f, 0.0f, 0.0f);
}

// The device states of one call.
struct ReflectionStates
{
    const DeviceRasterState* cullFront = nullptr;
    const DeviceDepthState* depthGreater = nullptr;
    const DeviceDepthState* depthAlways = nullptr;
    const DeviceStencilState* stencilOff = nullptr;
};

ReflectionStates CreateReflectionStates(GfxDevice& device)
{
    ReflectionStates states;
    GfxRasterState raster;
    raster.cullMode = kCullFront;
    states.cullFront = device.CreateRasterState(raster);
    GfxDepthState greater;
    greater.depthWrite = 0;
    greater.depthFunc = kReflectionsCompareGreater;
    states.depthGreater = device.CreateDepthState(greater);
    GfxDepthState always;
    always.depthWrite = 0;
    always.depthFunc = kFuncAlways;
    states.depthAlways = device.CreateDepthState(always);
    GfxStencilState off;
    off.stencilEnable = 0;
    off.readMask = off.writeMask = 0xFF;
    states.stencilOff = device.CreateStencilState(off);
    return states;
}

// Only the pixels of deferred objects; after a volume mark only those inside
// the box, whose mark bit the draw clears again.
const DeviceStencilState* CreateBoxStencil(GfxDevice& device, bool marked)
{
    GfxStencilState stencil;
    stencil.stencilEnable = 1;
    stencil.stencilFuncFront = stencil.stencilFuncBack = kReflectionsCompareEqual;
    const std::uint8_t op = marked ? kReflectionsStencilZero : kReflectionsStencilKeep;
    stencil.stencilPassOpFront = stencil.stencilPassOpBack = op;
    stencil.stencilFailOpFront = stencil.stencilFailOpBack = op;
    stencil.stencilZFailOpFront = stencil.stencilZFailOpBack = op;
    stencil.readMask = static_cast<std::uint8_t>(
        marked ? kStencilNonBackground | kStencilLightVolume : kStencilNonBackground);
    stencil.writeMask = marked ? kStencilLightVolume : 0xFF;
    return device.CreateStencilState(stencil);
}

void DrawFullViewport(RenderLoop& loop, const ChannelAssigns* channels, float nearDistance)
{
    DrawViewportRectQuad(loop, channels, 0.0f, 1.0f, 0.0f, 1.0f,
                         kReflectionsNearScale * nearDistance);
}
} // namespace

// [SECTION] Material and probe order --------------------------------------------

Orvix::Material* GetDeferredReflectionsMaterial()
{
    Orvix::Material* material = FindReflectionsMaterial();
    if (const GraphicsSettings* settings = GetGraphicsSettings())
        SetupRenderPathMaterial(settings->m_DeferredReflections.m_Shader, material, 1);
    s_ReflectionsMaterial.Set(material);
    return material;
}

bool CompareProbesForDeferred(const ReflectionProbe* a, const ReflectionProbe* b)
{
    const int importanceA = a != nullptr ? a->importance : 1;
    const int importanceB = b != nullptr ? b->importance : 1;
    if (importanceA != importanceB)
        return importanceA < importanceB;
    const float sizeA =
        a != nullptr ? SqrMagnitude(ReflectionProbeManager::GetProbeBounds(*a).m_Extent) : 0.0f;
    const float sizeB =
        b != nullptr ? SqrMagnitude(ReflectionProbeManager::GetProbeBounds(*b).m_Extent) : 0.0f;
    return sizeA > sizeB;
}

// [SECTION] Reflection buffer --------------------------------------------------

void RenderDeferredReflections(DeferredPassContext& context, RenderTexture* currentTarget,
                               RenderTexture*& reflectionBuffer)
{
    reflectionBuffer = nullptr;
    if (context.loop == nullptr || context.loop->camera == nullptr)
        return;
    RenderLoop& loop = *context.loop;
    const Camera& camera = *loop.camera;
    GfxDevice& device = GetGfxDevice();
    GlobalShaderState& global = GetGlobalShaderState();

    // 1.
    Orvix::Material* material = GetDeferredReflectionsMaterial();
    if (material == nullptr)
    {
        WarnNoReflections("Failed to create deferred reflections materials");
        return;
    }

    // 2., 3.
    const RenderTextureFormat format = ChooseReflectionBufferFormat(camera.IsRenderingHDR());
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    RenderTexture* buffer =
        pool != nullptr ? pool->Acquire(-1, -1, kDepthFormatNone, format, 0, kRTReadWriteDefault, 1)
                        : nullptr;
    if (buffer == nullptr)
    {
        char message[64];
        std::snprintf(message, sizeof(message), "Failed to create RenderTexture with format %d",
                      static_cast<int>(format));
        WarnNoReflections(message);
        return;
    }
    buffer->SetName("Deferred Reflections");
    buffer->SetFilterMode(kReflectionsPointFilter);
    buffer->Create();
    RenderLoop::SetTemporaryTexture(loop, kDeferredReflectionsSlot, buffer);
    reflectionBuffer = buffer;
    BindReflectionBuffer(*buffer, currentTarget);
    device.Clear(kGfxClearColor, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    RaiseReflectionsEvent(loop, kCameraEventBeforeReflections);

    // 4., 5.
    const float nearDistance = camera.GetProjectionNear();
    const float farDistance = camera.GetProjectionFar();
    const Vector3f forward = -CameraForwardAxis(camera);
    const ReflectionStates states = CreateReflectionStates(device);
    device.SetStencilState(states.stencilOff, 0);

    // 6. The default reflection, opaque over the whole screen.
    const ReflectionProbeManager* manager = GetReflectionProbeManager();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    ProbeShaderValues values;
    if (manager != nullptr)
    {
        const ReflectionProbeBlendInfo& fallback = manager->GetDefaultBlendPair().probes[0];
        values.texture = fallback.textureID;
        values.hdrDecode = fallback.hdrDecodeValues;
    }
    values.boxMin = Vector4f(-kInfinity, -kInfinity, -kInfinity, 1.0f);
    values.boxMax = Vector4f(kInfinity, kInfinity, kInfinity, 1.0f);
    values.probePosition = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    values.secondProbePosition = Vector4f(0.0f, 0.0f, 0.0f, 1.0f);
    SetProbeShaderValues(device, values);
    SetLightAsQuad(1.0f);
    SetBlendFactors(*material, kBlendOne, kBlendZero);
    const int subShader = ReflectionsSubShader(*material);
    const ChannelAssigns* channels = material->SetPass(0, global, subShader);
    device.SetDepthState(states.depthAlways);
    DrawFullViewport(loop, channels, nearDistance);

    // 7. Least important first, and the larger of equals first, so the more
    // important and the smaller blend over them.
    std::vector<ReflectionProbe*> probes;
    if (manager != nullptr)
        probes = manager->GetProbes();
    std::sort(probes.begin(), probes.end(), &CompareProbesForDeferred);
    SetBlendFactors(*material, kBlendSrcAlpha, kBlendOneMinusSrcAlpha);

    // 8.
    Mesh* box =
        dynamic_cast<Mesh*>(GetBuiltinResources().GetResource(Mesh::kClassID, kBuiltinCubeMesh));
    Glintform::PropertySheet* sheet = global.GetProperties();
    for (const ReflectionProbe* probe : probes)
    {
        if (probe == nullptr)
            continue;
        // a. The box grown by the blend distance, as the cube's matrix.
        const AABB bounds = ReflectionProbeManager::GetProbeBounds(*probe);
        const Vector3f& center = bounds.m_Center;
        const Vector3f& extent = bounds.m_Extent;
        const float blend = probe->blendDistance;
        const Vector3f grown = extent + Vector3f(blend, blend, blend);
        Matrix4x4f object;
        object.SetTranslate(center);
        object.Scale(grown * 2.0f);

        // b.
        const Texture* texture = manager->GetProbeTexture(*probe);
        values.texture = texture != nullptr ? texture->GetTextureID() : 0;
        values.hdrDecode = ReflectionProbeManager::GetProbeDecodeValues(texture, probe->intensity);
        const Vector3f low = center - extent;
        const Vector3f high = center + extent;
        values.boxMin = Vector4f(low.x, low.y, low.z, 1.0f);
        values.boxMax = Vector4f(high.x, high.y, high.z, 1.0f);
        values.probePosition = Vector4f(probe->position.x, probe->position.y, probe->position.z,
                                        probe->boxProjection ? 1.0f : 0.0f);
        values.secondProbePosition = Vector4f(0.0f, 0.0f, 0.0f, std::max(blend, kMinBlendDistance));
        SetProbeShaderValues(device, values);

        // c. Which clip planes the grown box reaches.
        const float depth = Dot(center - loop.cameraPosition, forward);
        const float radius = Magnitude(grown);
        const bool touchesNear = depth - radius <= kReflectionsNearScale * nearDistance;
        const bool touchesFar = depth + radius >= kReflectionsFarScale * farDistance;
        // Without the cube the box can only be covered by a quad.
        const bool asQuad = (touchesNear && touchesFar) || box == nullptr;
        if (sheet != nullptr)
            sheet->SetFloat(ReflectionsPropertyName("_LightAsQuad"), asQuad ? 1.0f : 0.0f);

        // d. A box between the planes: mark the pixels whose surface is inside.
        const bool marked = !touchesNear && !touchesFar && !asQuad;
        if (marked)
        {
            SetupLightVolumeMarkPass(device, sheet, 0, kStencilNonBackground);
            DrawDeferredVolumeMesh(*box, object);
            GfxBlendState blendState;
            device.SetBlendState(device.CreateBlendState(blendState));
        }

        // e.
        channels = material->SetPass(0, global, subShader);

        // f. A quad over everything. A box drawn before may have left its
        // mark-clearing stencil state, which would let the quad reach no
        // pixel: the quad goes without stencil, as the default reflection.
        if (asQuad)
        {
            device.SetStencilState(states.stencilOff, 0);
            DrawFullViewport(loop, channels, nearDistance);
            continue;
        }

        // g. From inside the box only its back faces lie beyond the surface.
        if (touchesNear)
        {
            device.SetRasterState(states.cullFront);
            device.SetDepthState(states.depthGreater);
        }
        const int reference =
            marked ? kStencilNonBackground | kStencilLightVolume : kStencilNonBackground;
        device.SetStencilState(CreateBoxStencil(device, marked), reference);
        DrawDeferredVolumeMesh(*box, object);
    }

    // 9.
    device.SetStencilState(states.stencilOff, 0);
    RaiseReflectionsEvent(loop, kCameraEventAfterReflections);
}

// [SECTION] Adding the buffer to the lighting target ---------------------------

void ApplyDeferredReflections(DeferredPassContext& context, RenderTexture* reflectionBuffer,
                              RenderTexture* rt3)
{
    if (context.loop == nullptr || context.loop->camera == nullptr)
        return;
    RenderLoop& loop = *context.loop;
    GlobalShaderState& global = GetGlobalShaderState();

    // 1.
    Orvix::Material* material = FindReflectionsMaterial();
    const Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    const Glintform::ShaderRuntime* runtime =
        shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0 ||
        runtime->GetSubShader(0)->GetPassCount() < 2)
        return;

    // 2. HDR adds the reflections to the light; the 8-bit lighting target
    // holds exp2(-light), so there multiplying by exp2(-reflection) adds.
    if (loop.camera->IsRenderingHDR())
        SetBlendFactors(*material, kBlendOne, kBlendOne);
    else
        SetBlendFactors(*material, kBlendDstColor, kBlendZero);

    // 3. A missing buffer is bound as null and still drawn.
    if (Glintform::PropertySheet* sheet = global.GetProperties())
    {
        sheet->SetTexture(ReflectionsPropertyName("_CameraReflectionsTexture"), reflectionBuffer);
        sheet->SetFloat(ReflectionsPropertyName("_LightAsQuad"), 1.0f);
    }

    // 4.
    SetRenderTextureActive(rt3, 0, -1, 0);
    const ChannelAssigns* channels = material->SetPass(1, global, ReflectionsSubShader(*material));
    DrawFullViewport(loop, channels, loop.camera->GetProjectionNear());
}
