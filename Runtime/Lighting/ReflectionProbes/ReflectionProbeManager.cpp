#include "Runtime/Lighting/ReflectionProbes/ReflectionProbeManager.h"

#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderTextureServices.h"
#include "Runtime/Textures/Builtin/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap/Cubemap.h"

#include <cstring>
#include <limits>

namespace
{
ReflectionProbeManager* s_Manager = nullptr;

constexpr int kLinearColorSpace = 1;

// The instance-ID map first, then loading.
const Cubemap* ResolveCubemap(InstanceID instanceID)
{
    if (instanceID == kInstanceIDNone)
        return nullptr;
    Object* object = FindObjectInInstanceIDMap(instanceID);
    if (object == nullptr)
        object = InstanceIDToObject(instanceID);
    return object != nullptr && object->IsDerivedFrom(Cubemap::kClassID)
               ? static_cast<const Cubemap*>(object)
               : nullptr;
}

Vector4f ProbeDecodeValues(const Texture* texture, float intensity)
{
    constexpr int kCubeDimensionUsage = 0;
    if (texture == nullptr)
        return GetTextureHDRDecodeValuesScaled(kCubeDimensionUsage, 0, intensity);
    const bool linear = ShaderServices::GetActiveColorSpace() == kLinearColorSpace;
    const int sRGB = linear ? texture->GetStoredColorSpace() : 0;
    return GetTextureHDRDecodeValuesScaled(texture->GetUsageMode(), sRGB, intensity);
}
} // namespace

void ReflectionProbeManager::SetDefaultReflection(InstanceID texture, float intensity)
{
    m_DefaultTexture = texture;
    m_DefaultIntensity = intensity;
    UpdateProbeArrays();
}

void ReflectionProbeManager::UpdateProbeArrays()
{
    const Texture* texture = ResolveCubemap(m_DefaultTexture);
    if (texture == nullptr)
        texture = GetBlackCubeTexture();
    ReflectionProbeBlendInfo info;
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    info.bounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(kInfinity, kInfinity, kInfinity));
    info.textureID = texture != nullptr ? texture->GetTextureID() : 0;
    info.hdrDecodeValues = ProbeDecodeValues(texture, m_DefaultIntensity);
    info.probePosition = Vector3f(0.0f, 0.0f, 0.0f);
    info.boxProjection = 0.0f;
    m_DefaultPair.probes[0] = info;
    m_DefaultPair.probes[1] = info;
    m_DefaultPair.weight = 0.0f;
}

void ReflectionProbeManager::GetRendererBlendPair(const BaseRenderer&,
                                                  ReflectionProbeBlendPair& output) const
{
    output = m_DefaultPair;
}

void ClearBlendPair(ReflectionProbeBlendPair& pair)
{
    std::memset(static_cast<void*>(&pair), 0, sizeof(pair));
}

void CreateReflectionProbeManager()
{
    if (s_Manager == nullptr)
        s_Manager = new ReflectionProbeManager();
}

void DestroyReflectionProbeManager()
{
    delete s_Manager;
    s_Manager = nullptr;
}

ReflectionProbeManager* GetReflectionProbeManager()
{
    return s_Manager;
}
