// The manager's data side: the default reflection, the registered probes'
// arrays and the choice of probes per renderer. Rendering is in
// ReflectionProbeRendering.cpp.
#include "Runtime/Lighting/ReflectionProbes/ReflectionProbeManager.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/Geometry/Intersection.h"
#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/Camera/RendererScene/BaseRenderer.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderTextureServices.h"
#include "Runtime/Textures/Builtin/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap/Cubemap.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace
{
// Turns the registered probes into flat arrays and answers, for one renderer at a time, which
// reflections to blend. UpdateProbeArrays copies each listed probe into the cube or the card array
// and stores the slot in its arrayIndex. SelectProbesForRenderer collects the cube probes whose
// boxes cut the renderer's bounds, sorts them and writes the best two over a copy of the default
// pair. The list holds plain pointers and the selection reads the arrays' copies, so a changed
// probe shows only after a rebuild or a new FillCubeEntry. Create, destroy and the frame step
// share one global manager.
ReflectionProbeManager* s_Manager = nullptr;
// While this is null, an anchor without a probe of its own moves the centre of the renderer's
// bounds and leaves their size alone.
AnchorBoundsModule s_AnchorBoundsModule = nullptr;

constexpr int kLinearColorSpace = 1;
constexpr int kAnchorModuleClassID = 218;
// Serves twice: as the floor for volumes, which keeps the divisions in SelectProbesForRenderer
// away from zero, and as the tolerance on squared weight differences in CandidateFirst. A new
// value changes both.
constexpr float kMinProbeVolume = 1e-5f;

// The instance-ID map first, then loading.
Texture* ResolveProbeTexture(InstanceID instanceID)
{
    if (instanceID == kInstanceIDNone)
        return nullptr;
    Object* object = FindObjectInInstanceIDMap(instanceID);
    if (object == nullptr)
        object = InstanceIDToObject(instanceID);
    // An ID may name an object of another class, so the class is checked before the cast, and such
    // an object counts as no texture.
    return object != nullptr && object->IsDerivedFrom(Texture::kClassID) ? static_cast<Texture*>(object) : nullptr;
}

const Cubemap* ResolveDefaultCubemap(InstanceID instanceID)
{
    Texture* texture = ResolveProbeTexture(instanceID);
    return texture != nullptr && texture->IsDerivedFrom(Cubemap::kClassID) ? static_cast<const Cubemap*>(texture)
                                                                            : nullptr;
}

// Extents are half edges, hence the factor 2 * 2 * 2: extents of 5, 5 and 5 give 8 * 125 = 1000.
float BoxVolume(const AABB& box)
{
    return 8.0f * box.m_Extent.x * box.m_Extent.y * box.m_Extent.z;
}

Vector3f AbsVector(const Vector3f& v)
{
    return Vector3f(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z));
}

// Takes the outermost corners of both boxes and turns them back into centre and extent. On one
// axis, centre 0 with extent 1 and centre 3 with extent 1 span -1 to 4, so the result is centre
// 1.5 with extent 2.5. The boxes must be finite, since the sum of opposite infinities is not a
// number.
void GrowToEnclose(AABB& box, const AABB& other)
{
    const Vector3f lo(std::min(box.m_Center.x - box.m_Extent.x, other.m_Center.x - other.m_Extent.x),
                      std::min(box.m_Center.y - box.m_Extent.y, other.m_Center.y - other.m_Extent.y),
                      std::min(box.m_Center.z - box.m_Extent.z, other.m_Center.z - other.m_Extent.z));
    const Vector3f hi(std::max(box.m_Center.x + box.m_Extent.x, other.m_Center.x + other.m_Extent.x),
                      std::max(box.m_Center.y + box.m_Extent.y, other.m_Center.y + other.m_Extent.y),
                      std::max(box.m_Center.z + box.m_Extent.z, other.m_Center.z + other.m_Extent.z));
    box.m_Center = (lo + hi) * 0.5f;
    box.m_Extent = (hi - lo) * 0.5f;
}

float SqrDistance(const Vector3f& a, const Vector3f& b)
{
    const Vector3f d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// A cube probe in the running for one renderer. The index addresses m_CubeData and m_CubeBounds
// alike; the weight is the volume shared with the renderer's bounds, or 1 for a probe found
// through the anchor.
struct ProbeCandidate
{
    int index;
    float weight;
    std::int32_t importance;
};

// Higher importance, then clearly larger weight, then nearer the centre.
bool CandidateFirst(const ProbeCandidate& a, const ProbeCandidate& b, const std::vector<CubeProbeData>& data,
                    const Vector3f& centre)
{
    if (a.importance != b.importance)
        return a.importance > b.importance;
    const float difference = a.weight - b.weight;
    // The difference is squared, so weights closer than about 0.0032 (the root of 1e-5) count as
    // equal and the distance decides. Overlaps of 2.000 and 2.001 differ by 0.001, whose square of
    // 1e-6 is below the limit.
    if (difference * difference > kMinProbeVolume)
        return a.weight > b.weight;
    return SqrDistance(data[a.index].position, centre) < SqrDistance(data[b.index].position, centre);
}

// An insertion sort: the order above is not transitive when weights sit
// within the tolerance of each other, which std::sort must not be given.
void SortCandidates(ProbeCandidate* candidates, int count, const std::vector<CubeProbeData>& data,
                    const Vector3f& centre)
{
    for (int i = 1; i < count; ++i)
    {
        // An entry moves only past those it strictly beats, so ties keep their array order, and j
        // only falls, so the loop ends whatever the comparison answers.
        const ProbeCandidate moving = candidates[i];
        int j = i;
        while (j > 0 && CandidateFirst(moving, candidates[j - 1], data, centre))
        {
            candidates[j] = candidates[j - 1];
            --j;
        }
        candidates[j] = moving;
    }
}

// The update step is a bare function pointer with no context, so the manager is found through the
// global.
void UpdateManagerFrameStep()
{
    if (s_Manager != nullptr)
        s_Manager->Update();
}
} // namespace

void SetAnchorBoundsModule(AnchorBoundsModule module)
{
    s_AnchorBoundsModule = module;
}

Vector4f ReflectionProbeManager::GetProbeDecodeValues(const Texture* texture, float intensity)
{
    constexpr int kCubeDimensionUsage = 0;
    if (texture == nullptr)
        return GetTextureHDRDecodeValuesScaled(kCubeDimensionUsage, 0, intensity);
    const bool linear = ShaderServices::GetActiveColorSpace() == kLinearColorSpace;
    // Outside linear colour space the decode is asked for with 0, whatever colour space the
    // texture stores.
    const int sRGB = linear ? texture->GetStoredColorSpace() : 0;
    return GetTextureHDRDecodeValuesScaled(texture->GetUsageMode(), sRGB, intensity);
}

AABB ReflectionProbeManager::GetProbeBounds(const ReflectionProbe& probe)
{
    // The absolute value keeps the extents from going negative, which BoxVolume relies on: a box
    // size of (-4, 2, 6) gives extents (2, 1, 3).
    return AABB(probe.position + probe.boxOffset, AbsVector(probe.boxSize) * 0.5f);
}

void ReflectionProbeManager::SetDefaultReflection(InstanceID texture, float intensity)
{
    m_DefaultTexture = texture;
    m_DefaultIntensity = intensity;
    UpdateProbeArrays();
}

void ReflectionProbeManager::AddProbe(ReflectionProbe& probe)
{
    // A probe listed twice would fill two array slots while its arrayIndex could name only the
    // later one.
    if (std::find(m_Probes.begin(), m_Probes.end(), &probe) == m_Probes.end())
        m_Probes.push_back(&probe);
}

void ReflectionProbeManager::RemoveProbe(ReflectionProbe& probe)
{
    // Requests hold a raw pointer to the probe, so they must be gone before its owner may destroy
    // it. The old array entry stays until the next rebuild, and the index of -1 cuts the probe's
    // tie to it.
    DropRequestsOf(probe);
    ReleaseRenderData(probe);
    probe.renderPending = false;
    probe.arrayIndex = -1;
    m_Probes.erase(std::remove(m_Probes.begin(), m_Probes.end(), &probe), m_Probes.end());
}

Texture* ReflectionProbeManager::GetProbeTexture(const ReflectionProbe& probe) const
{
    switch (probe.mode)
    {
    case kReflectionProbeCustom:
        return ResolveProbeTexture(probe.customTexture);
    case kReflectionProbeRealtime:
        // The ID alone is not enough: FinishProbe sets the flag when the probe's own texture takes
        // a result and clears it when the result goes to a caller's target.
        if (Texture* texture = ResolveProbeTexture(probe.realtimeTexture); texture != nullptr && probe.realtimeTextureValid)
            return texture;
        return GetBlackCubeTexture();
    case kReflectionProbeBaked:
        return ResolveProbeTexture(probe.bakedTexture);
    default:
    {
        char message[64];
        std::snprintf(message, sizeof(message), "Unknown probe mode: %d", probe.mode);
        ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0);
        return nullptr;
    }
    }
}

// Writes one slot of the two parallel cube arrays, which must already hold that index.
// UpdateProbeArrays calls it for each cube probe, FinishProbe for a single one, so that a fresh
// render shows without a full rebuild.
void ReflectionProbeManager::FillCubeEntry(const ReflectionProbe& probe, int index)
{
    const Texture* texture = GetProbeTexture(probe);
    if (texture == nullptr)
        texture = GetBlackCubeTexture();
    CubeProbeData& data = m_CubeData[index];
    data.textureID = texture != nullptr ? texture->GetTextureID() : 0;
    data.hdrDecodeValues = GetProbeDecodeValues(texture, probe.intensity);
    data.position = probe.position;
    data.boxProjection = probe.boxProjection ? 1.0f : 0.0f;
    data.importance = probe.importance;
    m_CubeBounds[index] = GetProbeBounds(probe);
}

void ReflectionProbeManager::UpdateProbeArrays()
{
    const Texture* texture = ResolveDefaultCubemap(m_DefaultTexture);
    if (texture == nullptr)
        texture = GetBlackCubeTexture();
    ReflectionProbeBlendInfo info;
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    // Infinite extents make the default apply everywhere. Such a box must not reach GrowToEnclose,
    // and the box projection of 0 below keeps it out.
    info.bounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(kInfinity, kInfinity, kInfinity));
    info.textureID = texture != nullptr ? texture->GetTextureID() : 0;
    info.hdrDecodeValues = GetProbeDecodeValues(texture, m_DefaultIntensity);
    info.probePosition = Vector3f(0.0f, 0.0f, 0.0f);
    info.boxProjection = 0.0f;
    // Both slots hold the same reflection, so blending them gives the default whatever the weight.
    m_DefaultPair.probes[0] = info;
    m_DefaultPair.probes[1] = info;
    m_DefaultPair.weight = 0.0f;

    m_CubeBounds.clear();
    m_CubeData.clear();
    m_CardPlacements.clear();
    m_CardData.clear();
    m_CubeBounds.reserve(m_Probes.size());
    m_CubeData.reserve(m_Probes.size());
    for (ReflectionProbe* probe : m_Probes)
    {
        if (probe->type == kReflectionProbeCube)
        {
            // The index is the size before the entry is added, and the entry must exist before
            // FillCubeEntry writes to it. Cubes and cards count separately, so an arrayIndex means
            // nothing without the probe's type: a cube, a card and a cube get 0, 0 and 1.
            probe->arrayIndex = static_cast<int>(m_CubeData.size());
            m_CubeBounds.emplace_back();
            m_CubeData.emplace_back();
            FillCubeEntry(*probe, probe->arrayIndex);
            continue;
        }
        const Texture* cardTexture = GetProbeTexture(*probe);
        if (cardTexture == nullptr)
            cardTexture = GetBlackTexture();
        probe->arrayIndex = static_cast<int>(m_CardData.size());
        m_CardPlacements.push_back({probe->position, RotateVectorByQuat(probe->rotation, Vector3f(0.0f, 0.0f, 1.0f))});
        CardProbeData card;
        // With the axis divided by the scale, a dot product with it yields a fraction of the card:
        // at scale x 4, a point 2 units along the axis gives 0.5. The floor of 0.01 also catches
        // zero and negative scales.
        card.right = RotateVectorByQuat(probe->rotation, Vector3f(1.0f, 0.0f, 0.0f)) / std::max(probe->scale.x, 0.01f);
        card.up = RotateVectorByQuat(probe->rotation, Vector3f(0.0f, 1.0f, 0.0f)) / std::max(probe->scale.y, 0.01f);
        card.textureID = cardTexture != nullptr ? cardTexture->GetTextureID() : 0;
        card.hdrDecodeValues = GetProbeDecodeValues(cardTexture, probe->intensity);
        m_CardData.push_back(card);
    }
}

void ReflectionProbeManager::GetRendererBlendPair(const BaseRenderer& renderer,
                                                  ReflectionProbeBlendPair& output) const
{
    const int usage = renderer.GetReflectionProbeUsage();
    if (usage <= 0)
    {
        output = m_DefaultPair;
        return;
    }
    SelectProbesForRenderer(renderer.GetTransformInfo().worldAABB, renderer.GetProbeAnchor(), usage, output);
}

void ReflectionProbeManager::SelectProbesForRenderer(const AABB& inputBounds, InstanceID anchor, int usage,
                                                     ReflectionProbeBlendPair& output) const
{
    // The default goes in first, so every early return leaves a complete pair, and a lone probe
    // finds the default in the second slot to blend with.
    output = m_DefaultPair;
    const int cubeCount = static_cast<int>(m_CubeData.size());
    if (cubeCount == 0)
        return;

    AABB bounds = inputBounds;
    int anchorProbe = -1;
    if (anchor != kInstanceIDNone)
    {
        const Object* object = FindObjectInInstanceIDMap(anchor);
        const Transform* transform =
            object != nullptr && object->IsDerivedFrom(Transform::kClassID) ? static_cast<const Transform*>(object) : nullptr;
        const Orvix::GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (gameObject != nullptr)
        {
            const InstanceID gameObjectID = gameObject->GetInstanceID();
            for (const ReflectionProbe* probe : m_Probes)
            {
                // A probe added since the last rebuild can still have an index of -1, so the range
                // is checked before the arrays are read with it.
                if (probe->gameObject == gameObjectID && probe->type == kReflectionProbeCube && probe->arrayIndex >= 0 &&
                    probe->arrayIndex < cubeCount)
                {
                    anchorProbe = probe->arrayIndex;
                    break;
                }
            }
            // An anchor without a probe still decides where to search: the module's bounds replace
            // the renderer's, or else the renderer's box keeps its size and moves to the anchor.
            if (anchorProbe < 0)
            {
                Orvix::Component* module = gameObject->QueryComponentExactClassID(kAnchorModuleClassID);
                AABB moduleBounds;
                if (module != nullptr && s_AnchorBoundsModule != nullptr && s_AnchorBoundsModule(*module, moduleBounds))
                    bounds = moduleBounds;
                else
                    bounds.m_Center = transform->GetPosition();
            }
        }
    }

    // Candidates on the stack for the usual handful of probes.
    constexpr int kInlineCandidates = 64;
    ProbeCandidate inlineCandidates[kInlineCandidates];
    std::vector<ProbeCandidate> heapCandidates;
    ProbeCandidate* candidates = inlineCandidates;
    if (cubeCount > kInlineCandidates)
    {
        // A cube probe enters the list at most once, so room for cubeCount entries is enough.
        heapCandidates.resize(cubeCount);
        candidates = heapCandidates.data();
    }
    int count = 0;
    if (anchorProbe >= 0)
    {
        candidates[count++] = {anchorProbe, 1.0f, m_CubeData[anchorProbe].importance};
        // Usage 3 skips the weighing further down, so the anchored probe counts in full.
        usage = 3;
    }
    else
    {
        for (int i = 0; i < cubeCount; ++i)
        {
            AABB overlap;
            if (!IntersectAABBAABB(m_CubeBounds[i], bounds, overlap))
                continue;
            // The floor keeps boxes that barely touch, or have no thickness, from a weight of
            // zero, since two weights may later be divided by their sum.
            candidates[count++] = {i, std::max(BoxVolume(overlap), kMinProbeVolume), m_CubeData[i].importance};
        }
    }
    if (count == 0)
        return;
    SortCandidates(candidates, count, m_CubeData, bounds.m_Center);

    const int entries = std::min(count, 2);
    for (int e = 0; e < entries; ++e)
    {
        const int index = candidates[e].index;
        const CubeProbeData& data = m_CubeData[index];
        ReflectionProbeBlendInfo& info = output.probes[e];
        info.bounds = m_CubeBounds[index];
        info.textureID = data.textureID;
        info.hdrDecodeValues = data.hdrDecodeValues;
        info.probePosition = data.position;
        info.boxProjection = data.boxProjection;
    }

    // Stays 1 for usage 3, and for usage 1 when there is a single candidate.
    float weight = 1.0f;
    if (usage != 3)
    {
        const float a0 = candidates[0].weight;
        const float volume = std::max(BoxVolume(bounds), kMinProbeVolume);
        if (count > 1)
        {
            const float a1 = candidates[1].weight;
            const AABB& box0 = m_CubeBounds[candidates[0].index];
            const AABB& box1 = m_CubeBounds[candidates[1].index];
            // A more important first probe gets the share of the bounds it covers: 6 of a volume
            // of 8 gives 0.75, and the second gets the rest. At equal importance, with neither box
            // inside the other, the overlaps are set against each other: 6 and 2 give 6 / (6 + 2)
            // = 0.75.
            if (candidates[1].importance < candidates[0].importance)
                weight = a0 / volume;
            else if (AABBContainsAABB(box0, box1))
                weight = a0 / volume;
            else if (!AABBContainsAABB(box1, box0))
                weight = a0 / (a0 + a1);
            else
                weight = 1.0f - a1 / volume;
        }
        else if (usage == 2)
        {
            // The default fills what the probe does not cover: an overlap of 2 in a volume of 8
            // gives 0.25 and leaves 0.75 to the second slot.
            weight = std::clamp(a0 / volume, 0.0f, 1.0f);
        }
    }
    output.weight = weight;

    for (int e = 0; e < entries; ++e)
    {
        // Only the copy in the output grows, so m_CubeBounds stays right for the next renderer.
        if (output.probes[e].boxProjection != 0.0f)
            GrowToEnclose(output.probes[e].bounds, bounds);
    }
}

void ClearBlendPair(ReflectionProbeBlendPair& pair)
{
    // Padding is cleared along with the fields, so two cleared pairs are equal byte for byte. This
    // works only while the pair holds plain values that own nothing.
    std::memset(static_cast<void*>(&pair), 0, sizeof(pair));
}

void CreateReflectionProbeManager()
{
    if (s_Manager != nullptr)
        return;
    s_Manager = new ReflectionProbeManager();
    SetReflectionProbeUpdateStep(&UpdateManagerFrameStep);
}

void DestroyReflectionProbeManager()
{
    // Taken out before the delete, so the step is not left installed while the manager goes away.
    SetReflectionProbeUpdateStep(nullptr);
    delete s_Manager;
    s_Manager = nullptr;
}

ReflectionProbeManager* GetReflectionProbeManager()
{
    return s_Manager;
}
