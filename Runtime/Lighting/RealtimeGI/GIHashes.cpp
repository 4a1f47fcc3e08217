/*
 * Turns the state that feeds the real-time GI into 128-bit hashes, so that a caller can compare
 * one value instead of many fields. Each hash is built by chaining pieces through GIHashChain, so
 * the order and byte width of the pieces are part of the result. Vectors and matrices are first
 * quantised to whole thousandths, and material properties are reduced to one hash each and sorted
 * before they are chained. The environment hash builds on the material hash when a skybox lights
 * the scene. The remaining functions look up loaded objects by class, gather lights by mask and
 * read ambient colours, with a null or black answer when there is nothing to read.
 */
#include "Runtime/Lighting/RealtimeGI/GIHashes.h"

#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Camera/MeshRenderer/MeshRenderer.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Lighting/Light/LightManager.h"
#include "Runtime/Lighting/RealtimeGI/GIHashChain.h"
#include "Runtime/Lighting/RenderSettings/RenderSettings.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
constexpr int kTerrainClassID = 218;

// The class ID must match exactly, so an object of a derived class is refused too. The
// static_casts in the typed look-ups below rely on this test.
Object* FindLoadedObjectOfClass(InstanceID instanceID, int classID)
{
    Object* object = FindLoadedObjectByInstanceID(instanceID);
    return object != nullptr && object->GetClassID() == classID ? object : nullptr;
}

// One saved property: its name's characters, then each of its value pieces.
struct MaterialPropertyHash
{
    std::uint64_t first;
    std::uint64_t second;
    // Orders by the first word and uses the second only on a tie. Any fixed order would do, as it
    // only has to be the same for the same set of properties.
    bool operator<(const MaterialPropertyHash& other) const
    {
        return first != other.first ? first < other.first : second < other.second;
    }
};

// The name's characters are hashed instead of the numeric ID, so the result does not depend on
// which number a name was given. The returned chain is still open, and the caller adds the value
// to it.
GIHashChain StartPropertyHash(std::int32_t id)
{
    const char* name = Glintform::FastPropertyName::GetName(id);
    GIHashChain chain;
    // A null name adds a piece of length 0, which keeps strlen away from a null pointer.
    chain.Add(name, name != nullptr ? std::strlen(name) : 0);
    return chain;
}

MaterialPropertyHash FinishPropertyHash(const GIHashChain& chain)
{
    const Hash128 hash = chain.Result();
    return MaterialPropertyHash{hash.FirstHalf(), hash.SecondHalf()};
}

// Held in 32 bits so that AddValue feeds exactly four bytes. Any colour space other than 1 counts
// as 0.
std::int32_t LinearSpaceFlag()
{
    return GetActiveColorSpace() == 1 ? 1 : 0;
}
} // namespace

Object* FindLoadedObjectByInstanceID(InstanceID instanceID)
{
    return FindObjectInInstanceIDMap(instanceID);
}

MeshRenderer* FindMeshRendererByInstanceID(InstanceID instanceID)
{
    return static_cast<MeshRenderer*>(FindLoadedObjectOfClass(instanceID, MeshRenderer::kClassID));
}

Light* FindLightByInstanceID(InstanceID instanceID)
{
    return static_cast<Light*>(FindLoadedObjectOfClass(instanceID, Light::kClassID));
}

Object* FindTerrainByInstanceID(InstanceID instanceID)
{
    return FindLoadedObjectOfClass(instanceID, kTerrainClassID);
}

// Adding a half before the cast rounds positive values to the nearest thousandth: 1.2344 becomes
// 1234.9 and then 1234, while 1.2346 becomes 1235.1 and then 1235. The scaled value has to fit in
// 32 bits, so the input must stay within about 2.1 million either way.
std::int32_t QuantizeGIFloat(float value)
{
    return static_cast<std::int32_t>(value * 1000.0f + 0.5f);
}

Hash128 HashQuantizedVector3(const Vector3f& vector)
{
    // Three packed 32-bit integers leave no padding, so the twelve bytes hashed are all values.
    const std::int32_t quantized[3] = {QuantizeGIFloat(vector.x), QuantizeGIFloat(vector.y),
                                       QuantizeGIFloat(vector.z)};
    return GIHashChain().Add(quantized, sizeof(quantized)).Result();
}

Hash128 HashQuantizedMatrix(const Matrix4x4f& matrix)
{
    std::int32_t quantized[16];
    for (int i = 0; i < 16; ++i)
        quantized[i] = QuantizeGIFloat(matrix.m_Data[i]);
    return GIHashChain().Add(quantized, sizeof(quantized)).Result();
}

// Without render settings the alpha is 0 as well as the colour; the two functions below do the
// same.
ColorRGBAf GetAmbientSkyColorScaled()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->GetAmbientSkyColorScaled() : ColorRGBAf(0, 0, 0, 0);
}

ColorRGBAf GetAmbientEquatorColorScaled()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->GetAmbientEquatorColorScaled() : ColorRGBAf(0, 0, 0, 0);
}

ColorRGBAf GetAmbientGroundColorScaled()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->GetAmbientGroundColorScaled() : ColorRGBAf(0, 0, 0, 0);
}

// Each property becomes one 16-byte entry, and the sorted entries are then hashed as a single
// piece. One texture, two floats and one colour give four entries, so 64 bytes. A changed value
// changes its entry and with it the final hash.
Hash128 ComputeMaterialHash(const Orvix::Material* material)
{
    if (material == nullptr)
        return Hash128();
    const Orvix::SavedProperties& saved = material->GetSavedProperties();
    std::vector<MaterialPropertyHash> entries;
    entries.reserve(saved.m_TexEnvs.size() + saved.m_Floats.size() + saved.m_Colors.size());
    for (const auto& [id, texEnv] : saved.m_TexEnvs)
    {
        GIHashChain chain = StartPropertyHash(id);
        // Only scale and offset go in, so putting another texture in the same slot leaves the hash
        // as it was.
        chain.AddValue(texEnv.m_Scale).AddValue(texEnv.m_Offset);
        entries.push_back(FinishPropertyHash(chain));
    }
    for (const auto& [id, value] : saved.m_Floats)
        entries.push_back(FinishPropertyHash(StartPropertyHash(id).AddValue(value)));
    for (const auto& [id, color] : saved.m_Colors)
        entries.push_back(FinishPropertyHash(StartPropertyHash(id).AddValue(color)));
    // Sorted, so that the order properties were stored in does not matter.
    std::sort(entries.begin(), entries.end());
    // The entries are hashed as raw memory, so padding inside the struct would bring undefined
    // bytes into the result.
    static_assert(sizeof(MaterialPropertyHash) == 16);
    const std::uint32_t lightmapFlags = material->GetLightmapFlags();
    const std::string& keywords = material->GetShaderKeywordText();
    // The keywords go in by their length, without the closing null, and come after the flags.
    // Moving a piece would change every material's hash.
    return GIHashChain()
        .Add(entries.data(), entries.size() * sizeof(MaterialPropertyHash))
        .AddValue(lightmapFlags)
        .Add(keywords.data(), keywords.size())
        .Result();
}

// Three cases share this function. A skybox material is hashed with the sun's direction, trilight
// with its three colours, and everything else, including skybox mode without a material, falls
// through to the sky colour alone.
Hash128 ComputeEnvironmentHash()
{
    const RenderSettings* settings = GetRenderSettings();
    if (settings == nullptr || settings->m_AmbientIntensity <= 0.0f)
        return Hash128();
    const std::int32_t linear = LinearSpaceFlag();
    if (settings->m_AmbientMode == RenderSettings::kAmbientSkybox)
    {
        if (const Orvix::Material* skybox = settings->m_SkyboxMaterial.Get())
        {
            // This axis is used as it stands when there is no sun or the sun has no transform;
            // otherwise the sun's transform turns it.
            Vector3f sunDirection(0.0f, 0.0f, -1.0f);
            if (const Light* sun = settings->GetSun())
                if (const Transform* transform = sun->GetTransformPtr())
                    sunDirection = transform->TransformDirection(sunDirection);
            const Hash128 direction = HashQuantizedVector3(sunDirection);
            // The material's hash serves as the seeds, so every material change carries through.
            // The intensity is a piece of its own here because the material hash does not contain
            // it, whereas the scaled colours used below already have it multiplied in.
            return GIHashChain(ComputeMaterialHash(skybox))
                .Add(direction.bytes, sizeof(direction.bytes))
                .AddValue(linear)
                .AddValue(settings->m_AmbientIntensity)
                .Result();
        }
    }
    else if (settings->m_AmbientMode == RenderSettings::kAmbientTrilight)
    {
        return GIHashChain()
            .AddValue(settings->GetAmbientSkyColorScaled())
            .AddValue(settings->GetAmbientEquatorColorScaled())
            .AddValue(settings->GetAmbientGroundColorScaled())
            .AddValue(linear)
            .Result();
    }
    const ColorRGBAf sky = settings->GetAmbientSkyColorScaled();
    // Alpha plays no part in the black test, so black with an alpha of 1 still gives the zero
    // hash.
    if (sky.r == 0.0f && sky.g == 0.0f && sky.b == 0.0f)
        return Hash128();
    return GIHashChain().AddValue(sky).Result();
}

// Appends without clearing the output first, so a caller that reuses an array has to empty it. The
// pointers are borrowed from the light manager's list.
int GatherLightsByLightmappingMask(dynamic_array<Light*>& output, int mask, bool takeAll)
{
    LightManager* lights = GetLightManagerPtr();
    if (lights == nullptr)
        return 0;
    int gathered = 0;
    for (Light* light = lights->First(); light != nullptr; light = lights->Next(*light))
    {
        const Orvix::GameObject* gameObject = light->GetGameObjectPtr();
        if (light->IsPersistent() || !light->GetEnabled() || gameObject == nullptr ||
            !gameObject->IsActive())
            continue;
        const int mode = light->GetType() == kLightArea ? 2 : light->GetLightmapping();
        // Every bit of the mode must be in the mask. Mask 6 takes modes 2, 4 and 6 but not 1 or 5,
        // and mode 0 passes any mask.
        if ((mode & mask) == mode || takeAll)
        {
            output.push_back(light);
            ++gathered;
        }
    }
    return gathered;
}

// Type and shadows are copied into 32-bit integers first, which fixes how many bytes each adds to
// the chain. A light without a transform is hashed as if placed by the identity matrix.
Hash128 ComputeLightHash(const Light& light)
{
    const std::int32_t type = light.GetType();
    const Transform* transform = light.GetTransformPtr();
    Matrix4x4f world;
    if (transform != nullptr)
        world = transform->GetLocalToWorldMatrix();
    else
        world.SetIdentity();
    // Clearing the translation column before quantising means that sliding a directional light
    // through the scene keeps its hash, while turning it does not.
    if (type == kLightDirectional)
    {
        // Only a directional light's orientation lights the scene.
        world.Get(0, 3) = 0.0f;
        world.Get(1, 3) = 0.0f;
        world.Get(2, 3) = 0.0f;
        world.Get(3, 3) = 1.0f;
    }
    const Hash128 placement = HashQuantizedMatrix(world);
    const std::int32_t shadows = light.GetShadows();
    // The zero pieces carry no data but still count: each one runs the hash again on the previous
    // result. Dropping them, or merging them into one piece of 16 bytes, would give every light a
    // different hash.
    const std::uint8_t zeros[8] = {};
    return GIHashChain()
        .AddValue(type)
        .Add(placement.bytes, sizeof(placement.bytes))
        .AddValue(light.GetRange())
        .AddValue(light.GetSpotAngle())
        .AddValue(light.GetColor())
        .AddValue(light.GetIntensity())
        .AddValue(light.GetBounceIntensity())
        .AddValue(shadows)
        .Add(zeros, 4)
        .Add(zeros, 4)
        .Add(zeros, 8)
        .Result();
}
