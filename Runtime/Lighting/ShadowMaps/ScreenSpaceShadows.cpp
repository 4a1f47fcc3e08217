#include "Runtime/Lighting/ShadowMaps/ScreenSpaceShadows.h"

#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Lighting/CommandBuffers/CommandBufferExecution.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Lighting/ShadowMaps/ShadowCapabilities.h"
#include "Runtime/Lighting/Shadows/ShadowKeywords.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Shader/ScriptMapper.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Shaders/Shader/ShadowShaders.h"
#include "Runtime/Shaders/Tags/ShaderTags.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"

namespace
{
constexpr int kLightEventBeforeCollect = 2;
constexpr int kLightEventAfterCollect = 3;

// Kept for the life of the process by ID; a world torn down under it (tests)
// makes a new one, and a later registry's object with the same ID is not it.
KeptInstanceID s_CollectorMaterial;

Shader* FindCollectorShader()
{
    if (ScriptMapper* mapper = GetScriptMapper())
    {
        if (Shader* shader = mapper->FindShader(kScreenShadowCollectorShaderName))
            return shader;
    }
    return dynamic_cast<Shader*>(
        GetBuiltinResources().GetResource(Shader::kClassID, kScreenShadowCollectorResource));
}

// Follows the shader found now, so data loaded later (or a reloaded
// shader) takes over the kept material.
Orvix::Material* GetCollectorMaterial()
{
    Shader* shader = FindCollectorShader();
    auto* material = dynamic_cast<Orvix::Material*>(s_CollectorMaterial.Find());
    if (material == nullptr)
    {
        // Without the shader the material draws with the error shader.
        material = Orvix::Material::CreateMaterial(shader, kInternalShaderHideFlags);
        s_CollectorMaterial.Set(material);
    }
    else if (shader != nullptr && material->GetShaderInstanceID() != shader->GetInstanceID())
    {
        material->SetShader(shader);
    }
    return material;
}

int ShadowMapTexturePropertyID()
{
    return GetPropertyNameID("_ShadowMapTexture");
}

// The soft-shadow filter subshader, when the shader has one past the first.
int ChooseCollectorSubShader(const Shader& shader, int shadowType)
{
    if (shadowType != kShadowSoft || !SoftShadowsUsable() || GetDeviceCaps().shaderCapsLevel < 30)
        return 0;
    const int found = shader.FindSubShaderWithTag(ShaderTagRegistry::GetOrCreate("ShadowmapFilter"),
                                                  ShaderTagRegistry::GetOrCreate("PCF_5x5"));
    return found >= 1 ? found : 0;
}

void RunCollectEvent(Light& light, int event, GlobalShaderState& passContext)
{
    ExecuteCameraCommandBuffers(light.GetRenderEvents(), event, passContext);
}

void ReleaseUnlessStereo(const Camera& camera, RenderTexture* shadowMap)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (shadowMap != nullptr && pool != nullptr && !camera.RendersInStereo())
        pool->Release(shadowMap);
}
} // namespace

RenderTexture* ResolveScreenShadowMask(Camera& camera, Light& light, RenderTexture* shadowMap, int shadowType,
                                       GlobalShaderState& passContext)
{
    // 1.
    Orvix::Material* material = GetCollectorMaterial();
    // 2. The collector reads the depth map.
    ApplyShadowKeywordBits(passContext, kShadowLightDirectional, shadowType, false, false);

    // 3.
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    RenderTexture* mask =
        pool != nullptr ? pool->Acquire(-1, -1, kDepthFormatNone, kRTFormatColor8888, 0, kRTReadWriteLinear, 1)
                        : nullptr;
    if (mask == nullptr || material == nullptr)
    {
        // Drawing the quad anyway would land on the back buffer, which the
        // camera draws into next: collect nothing, the light goes unshadowed.
        if (mask != nullptr)
            pool->Release(mask);
        ReleaseUnlessStereo(camera, shadowMap);
        return nullptr;
    }
    mask->SetName("Screenspace ShadowMap");
    SetRenderTextureActive(mask, 0, -1, 0);

    // 4.
    GfxDevice& device = GetGfxDevice();
    device.Clear(kGfxClearColor, ColorRGBAf(1.0f, 0.0f, 1.0f, 0.0f), 1.0f, 0);
    // 5.
    LoadFullScreenOrthoMatrix(false, device, -1.0f, 100.0f);
    // 6.
    material->SetTexture(ShadowMapTexturePropertyID(), shadowMap);
    // 7.
    RunCollectEvent(light, kLightEventBeforeCollect, passContext);

    // 8. - 9.
    const int subShader = ChooseCollectorSubShader(*material->GetShader(), shadowType);
    const ChannelAssigns* channels = material->SetPass(0, passContext, subShader);

    // 10. Per corner, the view-space ray (z forward) to the far plane.
    Matrix4x4f flipZ;
    flipZ.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    Matrix4x4f toView;
    MulMatrix4x4(flipZ, camera.GetWorldToCameraMatrix(), toView);
    const float farPlane = camera.GetProjectionFar();

    // 11.
    if (channels != nullptr)
    {
        static const float kCorners[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
        device.ImmediateBegin(kPrimitiveQuads, channels);
        for (const auto& corner : kCorners)
        {
            const Vector3f ray =
                toView.MultiplyPoint3(camera.ViewportToWorldPoint(Vector3f(corner[0], corner[1], farPlane)));
            device.ImmediateTexCoord(0, corner[0], corner[1], 0.0f);
            device.ImmediateNormal(ray.x, ray.y, ray.z);
            device.ImmediateVertex(corner[0], corner[1], 0.1f);
        }
        device.ImmediateEnd();
    }

    // 12.
    ReleaseUnlessStereo(camera, shadowMap);
    // 13. Receivers read the mask.
    ApplyShadowKeywordBits(passContext, kShadowLightDirectional, shadowType, true, true);
    // 14.
    RunCollectEvent(light, kLightEventAfterCollect, passContext);
    return mask;
}
