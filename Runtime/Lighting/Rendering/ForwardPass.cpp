// [SECTION] Preparation: quality values, shadows, lighting context
// [SECTION] Per object: subshader, light block, shadow receivers, records
// [SECTION] Shadow maps: cache or job, rendering, binding
// [SECTION] Drawing
#include "Runtime/Lighting/Rendering/ForwardPass.h"

#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Base/Math/Geometry/Intersection.h"
#include "Runtime/Base/Math/Geometry/PlaneCulling.h"
#include "Runtime/Base/Math/Geometry/Sphere.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/Camera/ShadowMapCache/ShadowMapCache.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/Lighting/ForwardLights/ForwardLights.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Lighting/LightCulling/LightCulling.h"
#include "Runtime/Lighting/LightProbes/LightProbes.h"
#include "Runtime/Lighting/ReflectionProbes/ReflectionProbeManager.h"
#include "Runtime/Lighting/RenderLoop/PerDrawLighting.h"
#include "Runtime/Lighting/RenderLoop/PerObjectSetup.h"
#include "Runtime/Lighting/RenderLoop/ReflectionProbeState.h"
#include "Runtime/Lighting/RenderSettings/RenderSettings.h"
#include "Runtime/Lighting/RendererLightLists/RendererLightLists.h"
#include "Runtime/Lighting/Rendering/ForwardPassSort.h"
#include "Runtime/Lighting/Rendering/PassDrawing.h"
#include "Runtime/Lighting/Rendering/RenderLoop.h"
#include "Runtime/Lighting/Shadows/ShadowFade.h"
#include "Runtime/Lighting/Shadows/ShadowKeywords.h"
#include "Runtime/Lighting/Shadows/ShadowMapService.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Services/Settings/QualitySettings.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Shaders/Tags/ShaderTags.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/Texture/Texture.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Bytes of light blocks reserved per object.
constexpr std::size_t kBlockBytesPerObject = 160;
// Render paths of a shader's subshaders.
constexpr int kVertexLitPath = 0;
// Asked for when the shader has no forward subshader and the object has a baked lightmap; without
// a lightmap the fallback is kVertexLitPath.
constexpr int kVertexLitLightmappedPath = 1;
constexpr int kForwardPath = 2;
// No device here encodes lightmaps as RGBM, so "VERTEXLM" passes serve
// lightmapped vertex-lit objects.
constexpr bool kDeviceReportsRGBMLightmaps = false;
// Both device back ends ask for opaque lists without distance buckets.
constexpr bool kDeviceDisablesDistanceBuckets = true;

void SetBuiltinVector(GfxDevice& device, const char* name, const Vector4f& value)
{
    SetBuiltinVectorByName(device.GetBuiltinParamValues(), name, value);
}

void SetBuiltinMatrix(GfxDevice& device, const char* name, const Matrix4x4f& value)
{
    SetBuiltinMatrixByName(device.GetBuiltinParamValues(), name, value);
}

// One light whose shadow map this pass wants. Receivers grow its box while the objects are
// prepared, PrepareShadowMap then finds a cached map or starts a job, RenderShadowMap fills
// texture and worldToShadow, and the drawing code binds them. A null texture means the light draws
// without shadows.
struct ShadowedLightRecord
{
    const VisibleLight* light = nullptr;
    RenderTexture* texture = nullptr;
    Matrix4x4f worldToShadow;
    // The box starts inside out, so the first Grow takes over the receiver's box as it is: on x, a
    // box from -1 to 2 gives min(inf, -1) = -1 and max(-inf, 2) = 2.
    Vector3f receiverMin{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::infinity()};
    Vector3f receiverMax{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    const CachedShadowMap* cached = nullptr;
    // Null when a cached map was found; otherwise owned by this record until ReleaseJob hands it
    // to the device.
    ThreadSharedObject* job = nullptr;

    void Grow(const AABB& bounds)
    {
        const Vector3f lo = bounds.GetMin();
        const Vector3f hi = bounds.GetMax();
        receiverMin = Vector3f(std::min(receiverMin.x, lo.x), std::min(receiverMin.y, lo.y),
                               std::min(receiverMin.z, lo.z));
        receiverMax = Vector3f(std::max(receiverMax.x, hi.x), std::max(receiverMax.y, hi.y),
                               std::max(receiverMax.z, hi.z));
    }
    // Checking x is enough because Grow updates all three axes together; a record that never grew
    // still has +inf against -inf and says false.
    bool HasBounds() const { return receiverMin.x <= receiverMax.x; }
};

// Accepts null, so callers can pass a block's main light without checking it first.
bool CastsShadows(const VisibleLight* light)
{
    return light != nullptr && light->light != nullptr && light->light->GetShadows() != 0;
}

// Whether two draws may share a run: the queued state, the pass and the
// object's lights.
struct ForwardDrawState
{
    // The block pointer is null until the first record is drawn, which ForwardStatesEqual reads as
    // "nothing to join".
    DrawState state;
    const Glintform::Pass* pass = nullptr;
    const ForwardLightsBlock* block = nullptr;
};

// Compares by content because each object has its own block: two objects lit by the same lights in
// the same order may share a run. The block's harmonics are left out, since Draw compares and
// uploads those per object.
bool BlocksEqual(const ForwardLightsBlock& a, const ForwardLightsBlock& b)
{
    if (a.mainLight != b.mainLight || a.pixelLightCount != b.pixelLightCount ||
        a.vertexLightCount != b.vertexLightCount)
        return false;
    // Pixel and vertex lights sit in one array, pixel lights first, so a single loop covers both
    // once the counts are known to match.
    const int count = a.pixelLightCount + a.vertexLightCount;
    for (int i = 0; i < count; ++i)
        if (a.GetLights()[i] != b.GetLights()[i])
            return false;
    // Fades that differ by no more than a millionth count as equal, so 0.5 and 0.5000005 do not
    // split a run.
    return std::fabs(a.lastPixelLightFade - b.lastPixelLightFade) <= 1e-6f &&
           std::fabs(a.lastVertexLightFade - b.lastVertexLightFade) <= 1e-6f;
}

bool ForwardStatesEqual(const ForwardDrawState& a, const ForwardDrawState& b)
{
    // A default state has no block, so the first record of a pass starts a new state and gets its
    // pass applied.
    if (a.block == nullptr || b.block == nullptr)
        return false;
    return !DrawStateDiffers(a.state, b.state) && a.pass == b.pass && BlocksEqual(*a.block, *b.block);
}

// One call of the forward pass, for an opaque or a transparent list. Preparing turns each drawable
// object into a light block and pass records; the records are sorted while shadow maps are
// rendered, then drawn in sorted order. Blocks, records and objects are tied together by the
// object's index in the list.
class ForwardPassRun
{
public:
    // The view and the object list are held by reference, so both must outlive the run.
    ForwardPassRun(const ForwardPassView& view, dynamic_array<QueuedRenderObject>& objects, bool opaque,
                   bool drawSingly, const VisibleLightList* lights)
        : m_View(view), m_Objects(objects), m_Opaque(opaque), m_DrawSingly(drawSingly), m_Lights(lights),
          m_Device(GetGfxDevice()), m_Global(GetGlobalShaderState())
    {
    }

    // The order matters. Shadow jobs need the receiver boxes of the whole list, so they start
    // after the last object is prepared. The sort works on m_Records and m_Objects, so neither may
    // grow or be reordered between its start and the Wait in Draw.
    void Run(bool clearFirst)
    {
        Prepare();
        for (std::size_t i = 0; i < m_Objects.size(); ++i)
            PrepareObject(static_cast<std::uint32_t>(i));
        PrepareShadowMaps();
        if (m_Opaque)
            m_Sort.StartOpaque(m_Records, m_Objects.data(),
                               UseOpaqueDistanceBuckets(m_View.opaqueSortMode, kDeviceDisablesDistanceBuckets));
        else
            m_Sort.StartTransparent(m_Records, m_Objects.data());
        Draw(clearFirst);
    }

private:
    // [SECTION] Preparation: quality values, shadows, lighting context ------

    void Prepare()
    {
        const QualitySettings* quality = GetQualitySettingsIfExists();
        // Without quality settings there are no pixel lights, and the zero shadow distance below
        // turns shadows off.
        const int pixelLightCount = quality != nullptr ? quality->GetCurrentLevel().pixelLightCount : 0;
        const float shadowDistance = quality != nullptr ? quality->GetShadowDistance() : 0.0f;

        m_Service = GetShadowMapService();
        bool oblique = false;
        if (m_View.camera != nullptr)
        {
            const Matrix4x4f& projection = m_View.camera->GetProjectionMatrix();
            // In this column-major matrix, elements 2 and 6 are the x and y terms of the depth
            // row. They are zero in an ordinary projection; a non-zero one means a tilted near
            // plane, and such a camera gets no shadows here.
            oblique = projection.m_Data[2] != 0.0f || projection.m_Data[6] != 0.0f;
        }
        // Shadows are for the opaque list alone. A true value also guarantees a service, a camera
        // and shadow cull data, which is why the shadow methods below use those pointers without
        // checking them.
        m_UseShadows = m_Opaque && m_Service != nullptr && m_Service->AreShadowsEnabled() && shadowDistance > 0.0f &&
                       !oblique && m_View.shadowCullData != nullptr && m_View.camera != nullptr;
        m_ShadowDistance = shadowDistance;
        m_UseRGBM = GetDeviceCaps().shaderCapsLevel >= 30 && kDeviceReportsRGBMLightmaps;
        m_RequirementMask = GetPassRequirementMask();

        // Sized rather than reserved, because PrepareObject writes its entry by index. The blocks
        // and records are appended, so they only get room up front: 100 objects reserve 16000
        // bytes and 200 records.
        m_BlockOffsets.resize(m_Objects.size());
        m_Blocks.reserve(m_Objects.size() * kBlockBytesPerObject);
        m_Records.reserve(m_Objects.size() * 2);
        m_Context.pixelLightLimit = pixelLightCount;
        const LightProbes* probes = GetSceneLightProbes();
        // The two probe flags describe the scene, so they are set once here; PrepareObject carries
        // them over from object to object.
        if (probes != nullptr && probes->GetTetrahedronCount() > 0)
            m_Context.flags |= kObjectProbeTetrahedraAvailable;
        if (probes != nullptr && probes->GetProbeCount() > 0)
            m_Context.flags |= kObjectProbesAvailable;
        if (const RenderSettings* settings = GetRenderSettings())
            m_Context.ambientSH = settings->GetAmbientProbe();
        else
            m_Context.ambientSH.SetZero();
        // The per-renderer light lists the objects' lights come from.
        if (m_View.cullingOutput != nullptr)
            SyncFence(m_View.cullingOutput->rendererLightListFence);
    }

    // [SECTION] Per object: subshader, light block, shadow receivers, records

    // The subshader the object draws with, -1 to skip it; sets the
    // vertex-lit fallback flag.
    int ChooseSubShader(QueuedRenderObject& object, bool lightmapped, bool& vertexLit) const
    {
        vertexLit = false;
        if (object.shader == nullptr || object.shader->GetRuntimeShader() == nullptr)
            return -1;
        const Glintform::ShaderRuntime& runtime = *object.shader->GetRuntimeShader();
        // The index shares its field with the mirrored bit. kQueuedNoSubShader serves as both the
        // mask and the "none" value, so an index with all its bits set means that the shader must
        // be asked.
        int index = object.subShader & kQueuedNoSubShader;
        if (index == kQueuedNoSubShader)
        {
            // The forward path is preferred, and a vertex-lit subshader is the second choice. An
            // object that already names its subshader skips this search and is not flagged as
            // vertex-lit.
            index = runtime.GetRenderPathSubShader(kForwardPath);
            if (index < 0)
            {
                index = runtime.GetRenderPathSubShader(lightmapped ? kVertexLitLightmappedPath : kVertexLitPath);
                vertexLit = index >= 0;
            }
        }
        // Catches both a shader with neither path and a queued index beyond the shader's
        // subshaders; the object is then skipped.
        if (index < 0 || index >= runtime.GetSubShaderCount())
            return -1;
        // Writes the resolved index back but keeps the mirrored bit, which Draw still needs to set
        // the culling sign.
        object.subShader = static_cast<std::uint16_t>((object.subShader & kQueuedMirroredBit) | index);
        return index;
    }

    // Blocks are addressed by byte offset because m_Blocks may move when it grows, so the returned
    // reference holds only until the next block is added. Skipped objects have offset 0, which is
    // not their own block; they have no records, so Draw does not ask for it.
    const ForwardLightsBlock& BlockOf(std::uint32_t objectIndex) const
    {
        return *reinterpret_cast<const ForwardLightsBlock*>(m_Blocks.data() + m_BlockOffsets[objectIndex]);
    }

    // Needs m_UseShadows to be true, since it reads shadowCullData unchecked. The sphere narrows
    // the frustum's answer and counts only when the cull data asks for it.
    bool InShadowVolume(const AABB& bounds) const
    {
        const ShadowCullData& data = *m_View.shadowCullData;
        if (!IntersectAABBFrustum(bounds, data.shadowFrustumPlanes))
            return false;
        return !data.useShadowSphere ||
               IntersectAABBSphere(bounds, Sphere(data.shadowSphereCenter, data.shadowSphereRadius));
    }

    // Grows the light's record; a local light wholly beyond the shadow
    // distance gets none.
    void AddReceiver(const VisibleLight& light, const AABB& bounds)
    {
        // Records are matched by the light's address, so a light reached through many objects
        // keeps one record with one growing box.
        for (ShadowedLightRecord& record : m_AdditionalShadowed)
        {
            if (record.light == &light)
            {
                record.Grow(bounds);
                return;
            }
        }
        // A directional light reaches everywhere, so the distance test applies to the other types
        // only.
        if (light.type != kLightDirectional)
        {
            const Matrix4x4f& m = m_View.worldToCamera;
            const Vector3f& p = light.position;
            // The z coordinate of the light in view space. The camera looks down negative z, so
            // -viewDepth is the distance ahead. With a shadow distance of 100, a light 120 ahead
            // with range 10 starts at 110 and gets no record; with range 30 it starts at 90 and
            // gets one.
            const float viewDepth = p.x * m.m_Data[2] + p.y * m.m_Data[6] + p.z * m.m_Data[10] + m.m_Data[14];
            if (-viewDepth - light.range > m_ShadowDistance)
                return;
        }
        ShadowedLightRecord record;
        record.light = &light;
        record.Grow(bounds);
        m_AdditionalShadowed.push_back(record);
    }

    // Decides which lights need a shadow map and how large an area each must cover. Objects that
    // receive no shadows or lie outside the shadow volume add nothing, so they cannot enlarge a
    // map's box.
    void CollectShadowReceiver(const QueuedRenderObject& object, const ForwardLightsBlock& block,
                               const Glintform::SubShader& subShader)
    {
        const AABB& bounds = object.node->transformInfo.worldAABB;
        if (!m_UseShadows || !object.node->renderer->GetReceiveShadows() || !InShadowVolume(bounds))
            return;
        if (CastsShadows(block.mainLight))
        {
            // The first shadow-casting main light met in list order becomes the main record for
            // the whole pass; a different main light of a later object goes to the additional
            // records.
            if (m_MainShadowed.light == nullptr)
                m_MainShadowed.light = block.mainLight;
            if (block.mainLight == m_MainShadowed.light)
                m_MainShadowed.Grow(bounds);
            else
                AddReceiver(*block.mainLight, bounds);
        }
        // Without this the subshader's pixel lights ask for no shadow maps; its main light has
        // already been handled above.
        if (!subShader.ForwardAddShadows())
            return;
        for (int k = 0; k < block.pixelLightCount; ++k)
        {
            const VisibleLight* light = block.GetLights()[k];
            // The main shadowed light has its own record, so it is left out here.
            if (CastsShadows(light) && light != m_MainShadowed.light && light->shadowsInRange != 0)
                AddReceiver(*light, bounds);
        }
    }

    // Resolves the subshader, builds the light block, grows the shadow boxes and appends the pass
    // records. An object without a usable subshader returns early with no records and so is not
    // drawn.
    void PrepareObject(std::uint32_t index)
    {
        QueuedRenderObject& object = m_Objects[index];
        m_BlockOffsets[index] = 0;
        // The low 16 bits hold the baked lightmap index, the high 16 the dynamic one; values from
        // kFirstNoBakedLightmapIndex up mean no baked lightmap.
        const bool lightmapped = (object.lightmapIndex & 0xFFFFu) < kFirstNoBakedLightmapIndex;
        bool vertexLit = false;
        const int subShaderIndex = ChooseSubShader(object, lightmapped, vertexLit);
        if (subShaderIndex < 0)
            return;
        const Glintform::SubShader& subShader = *object.shader->GetRuntimeShader()->GetSubShader(subShaderIndex);

        // m_Context is reused for every object, so all but the two scene-wide probe bits are
        // dropped first. Otherwise the lightmapped flag of one object would carry over to the
        // next.
        std::uint32_t flags = m_Context.flags & (kObjectProbeTetrahedraAvailable | kObjectProbesAvailable);
        if (lightmapped)
            flags |= kObjectLightmapped;
        // A subshader without an additive pass has nothing to draw extra pixel lights with, so the
        // block builder is told to leave them out. The vertex-lit fallback has its own flag
        // instead.
        if (vertexLit)
            flags |= kObjectVertexLitFallback;
        else if (!subShader.HasForwardAddPass())
            flags |= kObjectNoPixelLights;
        m_Context.flags = flags;

        const RendererLightEntry* lights = nullptr;
        int lightCount = 0;
        if (m_View.objectLights != nullptr && m_View.objectLights->offsets != nullptr)
        {
            // The offsets are running sums with one entry more than there are objects: with
            // offsets 0, 3, 5, object 1 has the two lights from entry 3. Prepare has already
            // synced the fence of these lists.
            lights = m_View.objectLights->entries + m_View.objectLights->offsets[index];
            lightCount = static_cast<int>(m_View.objectLights->offsets[index + 1] - m_View.objectLights->offsets[index]);
        }
        ForwardLightsNode node;
        node.renderer = object.node->renderer;
        node.worldBounds = object.node->transformInfo.worldAABB;
        // The builder appends to m_Blocks and returns where the block starts. A missing light list
        // is replaced by the empty m_NoLights, as the builder takes a reference.
        m_BlockOffsets[index] = static_cast<std::uint32_t>(
            BuildForwardLightsBlock(m_Blocks, lights, lightCount, m_Lights != nullptr ? *m_Lights : m_NoLights, node,
                                    m_Context));
        // Fetched after the builder has run, since appending the block may have moved the storage.
        const ForwardLightsBlock& block = BlockOf(index);
        CollectShadowReceiver(object, block, subShader);

        ForwardPassChoice choice;
        choice.vertexLit = vertexLit;
        choice.lightmapped = lightmapped;
        choice.hasPixelLights = block.pixelLightCount > 0;
        choice.rgbm = m_UseRGBM;
        choice.requirementMask = m_RequirementMask;
        // The records store the object's index, and Draw uses it to find both the object and its
        // block, so the object list must keep its order from here on.
        AppendForwardPassRecords(subShader, index, choice, m_Records);
    }

    // [SECTION] Shadow maps: cache or job, rendering, binding -----------------

    void PrepareShadowMap(ShadowedLightRecord& record)
    {
        // Lights that no receiver reached are left without a map or a job.
        if (record.light == nullptr || !record.HasBounds())
            return;
        // Gives flat receivers some thickness: a ground plane at y = 0 becomes a box from -0.01 to
        // 0.01.
        const Vector3f margin(0.01f, 0.01f, 0.01f);
        record.receiverMin = record.receiverMin - margin;
        record.receiverMax = record.receiverMax + margin;
        if (m_View.shadowMapCache != nullptr)
            record.cached = m_View.shadowMapCache->Find(record.light->light->GetInstanceID());
        // A job is started only when the cache has no map, so a record holds at most one of the
        // two.
        if (record.cached == nullptr)
            record.job = m_Service->StartShadowMapJob(*m_View.camera, m_View.cullingOutput, *record.light,
                                                      record.receiverMin, record.receiverMax);
    }

    void PrepareShadowMaps()
    {
        if (!m_UseShadows)
            return;
        PrepareShadowMap(m_MainShadowed);
        for (ShadowedLightRecord& record : m_AdditionalShadowed)
            PrepareShadowMap(record);
    }

    // Sets the matrix, texture, fade, sample offsets and keywords of one light's shadow map. It
    // must run before the material's pass is applied, and the caller has to clear the shadow
    // keywords afterwards. Draw must have computed the fade distances first.
    void BindShadowMap(const VisibleLight& visible, RenderTexture* texture, const Matrix4x4f& worldToShadow)
    {
        const Light& light = *visible.light;
        SetBuiltinMatrix(m_Device, "_World2Shadow", worldToShadow);
        if (Glintform::PropertySheet* sheet = m_Global.GetProperties())
        {
            sheet->SetTexture(Glintform::FastPropertyName{GetPropertyNameID("_ShadowMapTexture")}, texture);
        }
        // The fourth component is the inverse range, so range 10 gives 0.1; a zero range gives 0
        // instead of a division by zero.
        if (visible.type == kLightPoint)
            SetBuiltinVector(m_Device, "_LightPositionRange",
                             Vector4f(visible.position.x, visible.position.y, visible.position.z,
                                      visible.range != 0.0f ? 1.0f / visible.range : 0.0f));
        Vector4f fade;
        CalculateShadowFadeParams(*m_View.camera, fade, light.GetShadowStrength(), m_FadeShadowDistance,
                                  m_FadeDistance);
        SetBuiltinVector(m_Device, "orvix_LightmapFade", fade);
        SetBuiltinVector(m_Device, "_LightShadowData", fade);
        const Texture* base = texture;
        const int width = base != nullptr ? base->GetDataWidth() : 1;
        const int height = base != nullptr ? base->GetDataHeight() : 1;
        // Half a texel in texture coordinates, so the four offsets below form a square one texel
        // wide around the sample point. A 1024-wide map gives 0.5 / 1024, about 0.00049. A missing
        // or zero size counts as 1.
        const float h = 0.5f / static_cast<float>(width > 0 ? width : 1);
        const float v = 0.5f / static_cast<float>(height > 0 ? height : 1);
        SetBuiltinVector(m_Device, "_ShadowOffsets0", Vector4f(-h, -v, 0.0f, 0.0f));
        SetBuiltinVector(m_Device, "_ShadowOffsets1", Vector4f(h, -v, 0.0f, 0.0f));
        SetBuiltinVector(m_Device, "_ShadowOffsets2", Vector4f(-h, v, 0.0f, 0.0f));
        SetBuiltinVector(m_Device, "_ShadowOffsets3", Vector4f(h, v, 0.0f, 0.0f));
        ApplyShadowKeywordBits(m_Global, visible.type, light.GetShadows(), visible.type == kLightDirectional,
                               m_SoftShadows);
    }

    // Fills the record's texture and matrix from the cache or from the finished job. A light with
    // neither returns early, keeps a null texture and later draws unshadowed.
    void RenderShadowMap(ShadowedLightRecord& record)
    {
        if (record.light == nullptr || (record.cached == nullptr && record.job == nullptr))
            return;
        const VisibleLight& visible = *record.light;
        const Light& light = *visible.light;
        ApplyShadowKeywordBits(m_Global, visible.type, light.GetShadows(), false, false);
        // Set for each light, so that every map starts from the camera's view whatever the
        // previous light left behind.
        m_Device.SetViewMatrix(m_View.worldToCamera);

        const bool fromCache = record.cached != nullptr;
        // A local copy: replacing its texture further down does not change the cache's own entry.
        CachedShadowMap map;
        if (fromCache)
            map = *record.cached;
        else if (!m_Service->RenderShadowMap(record.job, visible, map))
            map.shadowMap = nullptr;
        record.texture = map.shadowMap;
        // The first matrix is the one BindShadowMap uploads; the collection branch passes the
        // whole map to SetCascadeParams as well.
        record.worldToShadow = map.shadowMatrices[0];

        // Directional maps are collected into a screen texture where the service supports it. A
        // cached map skips this step because its entry was inserted after collection and already
        // holds the screen texture.
        if (visible.type == kLightDirectional && m_Service->SupportsScreenSpaceCollection() &&
            map.shadowMap != nullptr && !fromCache)
        {
            ApplyShadowKeywordBits(m_Global, kShadowLightDirectional, light.GetShadows(), false, false);
            if (m_View.setupRenderDefault != nullptr)
                m_View.setupRenderDefault(*m_View.camera, m_Global, 0);
            // The light's own map has to be bound before CollectShadows runs; only afterwards does
            // the collected texture take its place in the record.
            BindShadowMap(visible, record.texture, record.worldToShadow);
            m_Service->SetCascadeParams(map);
            SetLightColorAndTexture(light, 1.0f);
            RenderTexture* screen = m_Service->CollectShadows(*m_View.camera, visible, map);
            record.texture = screen;
            // Puts the collected texture into the copy too, so that the cache insert below stores
            // the result and not the light's own map.
            map.shadowMap = screen;
        }
        else
        {
            ClearShadowKeywordBits(m_Global);
        }
        // Stored under the light's instance ID, the key that PrepareShadowMap looks up. A map that
        // failed to render is null here and is not stored.
        if (!fromCache && map.shadowMap != nullptr && m_View.shadowMapCache != nullptr)
            m_View.shadowMapCache->Insert(map, light.GetInstanceID());
    }

    // Returns null for a light that has no record, such as a local one beyond the shadow distance;
    // the callers then draw it without shadows.
    const ShadowedLightRecord* FindAdditional(const VisibleLight* light) const
    {
        for (const ShadowedLightRecord& record : m_AdditionalShadowed)
            if (record.light == light)
                return &record;
        return nullptr;
    }

    // [SECTION] Drawing -------------------------------------------------------

    void DrawForwardAdd(const QueuedRenderObject& object, const ForwardLightsBlock& block,
                        const ForwardPassRecord& record, bool receivesShadows, DrawCallBatcher& batcher)
    {
        BaseRenderer& renderer = *object.node->renderer;
        const int viewport[4] = {static_cast<int>(m_View.renderRect.x), static_cast<int>(m_View.renderRect.y),
                                 static_cast<int>(m_View.renderRect.width),
                                 static_cast<int>(m_View.renderRect.height)};
        // The low bits of the sort key carry the pass index.
        const int passIndex = static_cast<int>(record.passKey & kForwardPassIndexMask);
        // The additive pass is drawn once per pixel light. The light values, scissor and keywords
        // change each time, so the pass is applied anew for every light.
        for (int k = 0; k < block.pixelLightCount; ++k)
        {
            const VisibleLight& visible = *block.GetLights()[k];
            const bool last = k == block.pixelLightCount - 1;
            // Only the last pixel light is faded: three lights with a fade of 0.4 are drawn at 1,
            // 1 and 0.4.
            SetupForwardAddLight(*visible.light, last ? block.lastPixelLightFade : 1.0f);
            // Directional lights cover the whole view; the others are limited to their rectangle
            // on screen.
            const bool scissored = visible.type != kLightDirectional;
            if (scissored)
                SetLightScissorRect(visible.screenRect, viewport, false, m_Device);
            bool bound = false;
            if (receivesShadows && CastsShadows(&visible))
            {
                const ShadowedLightRecord* shadowed =
                    &visible == m_MainShadowed.light ? &m_MainShadowed : FindAdditional(&visible);
                if (shadowed != nullptr && shadowed->texture != nullptr)
                {
                    BindShadowMap(visible, shadowed->texture, shadowed->worldToShadow);
                    bound = true;
                }
            }
            const ChannelAssigns* channels =
                object.material->SetPassWithShaderPass(record.pass, m_Global, object.shader, passIndex);
            // When the pass could not be applied the draw is skipped, but the keywords and scissor
            // below are still restored.
            if (channels != nullptr)
            {
                AppliedPass applied;
                applied.channels = channels;
                // Drawn at once instead of queued, because the next light changes the state that a
                // queued draw would depend on. Draw has flushed the batcher before coming here.
                batcher.DrawSingle(renderer, object.node->transformInfo, object.subMeshIndex, applied);
            }
            // Cleared per light, so that an unshadowed light after a shadowed one does not inherit
            // its keywords.
            if (bound)
                ClearShadowKeywordBits(m_Global);
            if (scissored)
                SetOrDisableScissor(m_SavedScissorEnabled, m_SavedScissorRect, m_Device);
        }
    }

    void Draw(bool clearFirst)
    {
        // 1. Shadow keywords off, scissor saved, the fade centre.
        ClearShadowKeywordBits(m_Global);
        // Kept for DrawForwardAdd, which goes back to this rectangle after each local light, and
        // for the end of the pass.
        m_SavedScissorEnabled = m_Device.IsScissorEnabled();
        m_SavedScissorRect = m_Device.GetScissorRect();
        m_SoftShadows = m_Service != nullptr && m_Service->UseSoftShadows();
        if (m_View.camera != nullptr)
        {
            Vector4f fadeCenter;
            // Also supplies the two fade distances that BindShadowMap uses, so it has to come
            // before the shadow maps are rendered.
            CalculateShadowFadeCenterAndType(*m_View.camera, fadeCenter, m_FadeShadowDistance, m_FadeDistance);
            SetBuiltinVector(m_Device, "orvix_ShadowFadeCenterAndType", fadeCenter);
        }

        // 2. Shadow maps.
        if (m_UseShadows)
        {
            RenderShadowMap(m_MainShadowed);
            for (ShadowedLightRecord& record : m_AdditionalShadowed)
                RenderShadowMap(record);
            // Shadow maps may have been drawn in between, so the caller's set-up runs again before
            // any object is drawn. A pass without a shadowed light skips this.
            if (m_MainShadowed.light != nullptr || !m_AdditionalShadowed.empty())
            {
                if (m_View.setupRenderDefault != nullptr)
                    m_View.setupRenderDefault(*m_View.camera, m_Global, 2);
                ClearShadowKeywordBits(m_Global);
            }
        }

        // 3. Lightmap decoding, view, target contents, fog and ambient.
        const LightmapTables lightmaps = GetCurrentLightmapData();
        SetLightmapDecodeValues(lightmaps, m_Global);
        m_Device.SetViewMatrix(m_View.worldToCamera);
        if (clearFirst && m_View.camera != nullptr)
            m_View.camera->Clear(false);
        else if (!clearFirst)
            m_Device.ForgetActiveSurfaceContents();
        ApplySceneFogAndAmbient();

        // 4.
        RaisePassEvent(m_View, m_Opaque ? kForwardOpaqueEventBefore : kForwardTransparentEventBefore);

        // 5. Per-call state; the sort must be done from here on.
        DrawCallBatcher batcher;
        SphericalHarmonicsState harmonics(batcher);
        harmonics.Init();
        LightmapScaleOffsetState scaleOffsets(batcher);
        scaleOffsets.Init();
        ReflectionProbeState probeState;
        InitReflectionProbeState(probeState, batcher, nullptr);
        ReflectionProbeBlendPair currentPair;
        // Both this pair and the one built per object start from ClearBlendPair, so whatever the
        // manager leaves unset compares equal in the memcmp below.
        ClearBlendPair(currentPair);
        const ReflectionProbeManager* probes = GetReflectionProbeManager();
        // Waiting is put off until here so that the sort can overlap the shadow and set-up work
        // above; the loop below needs the final order.
        m_Sort.Wait();

        // 6.
        PassRenderables renderables(m_View, m_Global);
        ForwardDrawState current;
        AppliedPass applied;
        // Lasts across joined records: they reuse the pass applied by the record that started the
        // run, and if that failed the whole run is skipped.
        bool passReady = false;
        for (const ForwardPassRecord& record : m_Records)
        {
            const QueuedRenderObject& object = m_Objects[record.objectIndex];
            BaseRenderer& renderer = *object.node->renderer;
            const ForwardLightsBlock& block = BlockOf(record.objectIndex);
            const int lightMode = GetForwardPassLightMode(record.passKey);
            const int passIndex = static_cast<int>(record.passKey & kForwardPassIndexMask);

            // a. Renderables up to this queue.
            renderables.AdvanceTo(object.queue, batcher);

            // b. The draw state.
            ForwardDrawState state;
            state.state = MakeDrawState(object);
            state.pass = record.pass;
            state.block = &block;
            // The same tests as in CollectShadowReceiver, so an object that added nothing to a
            // shadow box does not sample the map either.
            const bool receivesShadows = m_UseShadows && renderer.GetReceiveShadows() &&
                                         InShadowVolume(object.node->transformInfo.worldAABB);
            const bool staticallyBatched = object.staticBatchID != 0;

            // c. Join the run or start a new state.
            bool stateApplied = false;
            // Additive records never join a run, because DrawForwardAdd sets up the state of each
            // light itself.
            if (lightMode != kLightModeForwardAdd && ForwardStatesEqual(current, state))
            {
                // The state stays as it is, but a flush makes the object start a draw of its own.
                // Static batches are exempt from the draw-singly request and the many-per-object
                // flag, though not from a shader that forbids batching.
                const bool single = !staticallyBatched &&
                                    (m_DrawSingly || (record.passKey & kForwardPassManyPerObject) != 0);
                if (single || object.shader->IsBatchingDisabled(object.node->lodFade))
                    batcher.Flush();
            }
            else
            {
                // The queued draws belong to the old state, so they must go out before anything
                // below changes it.
                batcher.Flush();
                current = state;
                SetLODFadeState(m_Device, m_Global, object.node->lodFade);
                SetMirroredCulling(m_Device, (object.subShader & kQueuedMirroredBit) != 0);
                stateApplied = true;
            }

            // d. - f. Lightmap scale-offsets, harmonics, reflection probes.
            scaleOffsets.Apply(renderer, staticallyBatched);
            // Base passes use the harmonics computed for the object's block, other passes a common
            // set. Comparing with the last upload avoids sending the same values again for
            // neighbouring objects.
            const SphericalHarmonicsL2& sh =
                lightMode == kLightModeForwardBase ? block.sh : harmonics.GetNonBasePassSet();
            if (std::memcmp(&sh, &harmonics.GetLastUploaded(), sizeof(SphericalHarmonicsL2)) != 0)
                harmonics.Upload(sh);
            if (probes != nullptr)
            {
                ReflectionProbeBlendPair pair;
                ClearBlendPair(pair);
                probes->GetRendererBlendPair(renderer, pair);
                if (std::memcmp(&pair, &currentPair, sizeof(pair)) != 0)
                {
                    currentPair = pair;
                    SetReflectionProbePair(batcher, pair);
                }
            }

            // g. By light mode.
            if (lightMode == kLightModeForwardAdd)
            {
                DrawForwardAdd(object, block, record, receivesShadows, batcher);
                // The additive pass has already been applied and drawn, light by light, so the run
                // handling below does not concern it.
                continue;
            }
            if (stateApplied)
            {
                // Splits the packed index: 0x00020005 means baked lightmap 5 and dynamic lightmap
                // 2.
                const std::uint16_t bakedIndex = static_cast<std::uint16_t>(object.lightmapIndex & 0xFFFFu);
                const std::uint16_t dynamicIndex = static_cast<std::uint16_t>(object.lightmapIndex >> 16);
                if (lightMode == kLightModeForwardBase)
                {
                    SetupForwardBaseLights(block);
                    SetupObjectLightmaps(lightmaps, bakedIndex, dynamicIndex, m_Global);
                    if (receivesShadows && block.mainLight != nullptr)
                    {
                        const ShadowedLightRecord* shadowed = nullptr;
                        // The main record is checked first; another main light is looked up among
                        // the additional records only if it casts shadows.
                        if (block.mainLight == m_MainShadowed.light)
                            shadowed = &m_MainShadowed;
                        else if (CastsShadows(block.mainLight))
                            shadowed = FindAdditional(block.mainLight);
                        if (shadowed != nullptr && shadowed->texture != nullptr)
                        {
                            BindShadowMap(*block.mainLight, shadowed->texture, shadowed->worldToShadow);
                        }
                    }
                }
                else if (lightMode == kLightModeVertex || lightMode == kLightModeVertexLM ||
                         lightMode == kLightModeVertexLMRGBM)
                {
                    Matrix4x4f identity;
                    identity.SetIdentity();
                    m_Device.SetWorldMatrix(identity);
                    SetupObjectLightmaps(lightmaps, bakedIndex, dynamicIndex, m_Global);
                    // Vertex lights follow the pixel lights in the block, so the pointer skips
                    // those: with one pixel light and three vertex lights it passes entries 1 to
                    // 3.
                    SetupVertexLights(block.vertexLightCount, block.GetLights() + block.pixelLightCount);
                }
                else
                {
                    // Other light modes use no vertex lights; zeroing the count keeps those of an
                    // earlier vertex-lit pass from staying set.
                    SetVertexLightParams(0, nullptr);
                    SetupObjectLightmaps(lightmaps, bakedIndex, dynamicIndex, m_Global);
                }
                // Applied last, after the lights, lightmaps and shadow keywords, because the pass
                // is set up from the global state they have just written.
                applied.channels =
                    object.material->SetPassWithShaderPass(record.pass, m_Global, object.shader, passIndex);
                // Without the flag the batcher gets a pass that is not marked as batchable,
                // matching the flush for such shaders in the join branch.
                applied.flags = object.shader->IsBatchingDisabled(object.node->lodFade) ? 0u : kAppliedPassBatchable;
                passReady = applied.channels != nullptr;
            }
            if (passReady)
                batcher.Add(renderer, object.node->transformInfo, object.subMeshIndex, applied);
            // The pass has already been applied with its shadow keywords, so clearing them now
            // only affects later passes, which should start without them.
            if (lightMode == kLightModeForwardBase)
                ClearShadowKeywordBits(m_Global);
        }

        // 7.
        batcher.Flush();
        // Follows the final flush, so the last queued run is still drawn with its own state before
        // the keywords and scissor are reset.
        ClearShadowKeywordBits(m_Global);
        SetOrDisableScissor(m_SavedScissorEnabled, m_SavedScissorRect, m_Device);
        renderables.Finish();
        // Set once more after the remaining renderables, so that the event below finds the
        // camera's view.
        m_Device.SetViewMatrix(m_View.worldToCamera);

        // 8.
        RaisePassEvent(m_View, m_Opaque ? kForwardOpaqueEventAfter : kForwardTransparentEventAfter);

        // 9.
        ReleaseJob(m_MainShadowed);
        // Jobs go back to the device only now, at the very end of the pass; records served by the
        // cache have none.
        for (ShadowedLightRecord& record : m_AdditionalShadowed)
            ReleaseJob(record);
    }

    void ReleaseJob(ShadowedLightRecord& record)
    {
        if (record.job != nullptr)
            m_Device.ReleaseAsyncCommandArg(record.job);
        // Cleared so that releasing the same record again does nothing.
        record.job = nullptr;
    }

    const ForwardPassView& m_View;
    dynamic_array<QueuedRenderObject>& m_Objects;
    bool m_Opaque;
    bool m_DrawSingly;
    const VisibleLightList* m_Lights;
    // Stays empty; it stands in when the caller passes no light list.
    VisibleLightList m_NoLights;
    GfxDevice& m_Device;
    GlobalShaderState& m_Global;
    ShadowMapService* m_Service = nullptr;

    bool m_UseShadows = false;
    bool m_UseRGBM = false;
    bool m_SoftShadows = false;
    float m_ShadowDistance = 0.0f;
    // Both fade distances are zero until the first step of Draw passes them to
    // CalculateShadowFadeCenterAndType.
    float m_FadeShadowDistance = 0.0f;
    float m_FadeDistance = 0.0f;
    std::uint32_t m_RequirementMask = 0;
    // Shared by all objects of the call; the limit, ambient and probe bits stay, while the
    // per-object flags are rewritten each time.
    ObjectLightingContext m_Context;

    // Byte offset into m_Blocks for each object, in the order of m_Objects.
    dynamic_array<std::uint32_t> m_BlockOffsets{kMemTempAlloc};
    // Blocks of all objects packed one after another as raw bytes; read them through BlockOf.
    dynamic_array<std::uint8_t> m_Blocks{kMemTempAlloc};
    dynamic_array<ForwardPassRecord> m_Records{kMemTempAlloc};
    ForwardPassSort m_Sort;

    // Its light stays null until a receiver with a shadow-casting main light turns up; the shadow
    // methods then skip the record.
    ShadowedLightRecord m_MainShadowed;
    dynamic_array<ShadowedLightRecord> m_AdditionalShadowed{kMemTempAlloc};

    bool m_SavedScissorEnabled = false;
    GfxRectInt m_SavedScissorRect;
};
} // namespace

void RenderForwardPass(const ForwardPassView& view, dynamic_array<QueuedRenderObject>& objects, bool opaque,
                       bool drawSingly, const VisibleLightList* lights, bool clearFirst)
{
    // The run lives on the stack for this one call, so its blocks, records and shadow records end
    // with it.
    ForwardPassRun run(view, objects, opaque, drawSingly, lights);
    run.Run(clearFirst);
}

void RenderForwardPass(RenderLoop& loop, dynamic_array<QueuedRenderObject>& objects, bool opaque, bool drawSingly,
                       const VisibleLightList* lights, bool clearFirst)
{
    // Declared here so that the light storage handed to MakePassView lasts until the pass has been
    // drawn.
    PassObjectLightStorage storage;
    RenderForwardPass(MakePassView(loop, objects, storage), objects, opaque, drawSingly, lights, clearFirst);
}
