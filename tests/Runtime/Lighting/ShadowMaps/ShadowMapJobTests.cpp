// A shadowed light's job from a hand-made cull: when none is made, the map's
// size, format and cascades, callback list 23, the caster entries and parts
// the set-up builds, and the matrices it leaves in the job.
#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Core/Callbacks/EngineCallbacks.h"
#include "Runtime/Shaders/Tags/ShaderTags.h"
#include "tests/Runtime/Lighting/ShadowMaps/ShadowMapTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
const MinMaxBox kReceivers(Vector3f(-5.0f, -5.0f, -5.0f), Vector3f(5.0f, 5.0f, 5.0f));
const AABB kUnitBox(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));

// Compares bits, not values within a tolerance: even 0.0 and -0.0 differ. It suits matrices that
// come from the same calculation on the same inputs.
bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::memcmp(a.m_Data, b.m_Data, sizeof(a.m_Data)) == 0;
}

// A quarter turn about x: local +z looks down -y.
Quaternionf Downwards()
{
    // The sine and cosine of 45 degrees, half of the quarter turn, as a unit quaternion needs.
    const float half = 0.70710677f;
    return Quaternionf(half, 0.0f, 0.0f, half);
}

// The callback takes no user pointer, so it reports through these statics. The test resets the
// count and sets the watched light just before it registers the callback.
int s_CallbackCalls = 0;
const Camera* s_CallbackCamera = nullptr;
bool s_CasterFenceDone = false;
ShadowedLight* s_WatchedLight = nullptr;

void RecordShadowCullingCallback(ShadowCullData& casterCulling, SceneCullingInput&)
{
    ++s_CallbackCalls;
    s_CallbackCamera = casterCulling.camera;
    // Sampled inside the callback, since a fence found empty after Create returns would not tell
    // whether the wait came before or after the callbacks.
    s_CasterFenceDone = s_WatchedLight != nullptr && s_WatchedLight->fence.IsEmpty();
}

void MarkCasterCullingDone(void* userData)
{
    *static_cast<bool*>(userData) = true;
}
} // namespace

TEST_F(ShadowMapJobTest, NothingToShadowMakesNoJob)
{
    // No light entry yet: no shadow record.
    MakeShadowLight(kLightSpot, Vector3f(0, 5, 0), Downwards());
    // Added before the first check, so the refusals below come from the receiver bounds and not
    // from an empty caster list.
    AddCaster(kUnitBox, {m_CastingMaterial});
    EXPECT_EQ(nullptr, Create(MinMaxBox())) << "receivers all outside";
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(nullptr, Create(Box(Vector3f(1, 1, 1), Vector3f(-inf, -inf, -inf)))) << "max never grown";

    // A camera record is needed.
    m_Output.shadowCullData = nullptr;
    EXPECT_EQ(nullptr, Create(kReceivers));
    m_Output.shadowCullData = &m_CullData;
    // The control case: the same light, caster and receivers do give a job once the camera record
    // is back, which ties the null above to the missing record.
    ASSERT_NE(nullptr, Create(kReceivers));

    // No caster listed.
    m_Shadowed.casters[kCullDynamicRenderers] = IndexList();
    EXPECT_EQ(nullptr, Create(kReceivers));
}

TEST_F(ShadowMapJobTest, MapSizesFormatsAndCascades)
{
    struct Case
    {
        const char* name;
        int type;
        float viewWidth;
        float viewHeight;
        int resolution;
        int cascades;
        bool desktop;
        bool orthographic;
        float rect;
        int width;
        int height;
        int cascadeCount;
        int format;
    };
    // The two 320-wide rows show the quality shift at work: very high gives 2048 with shift 0, and
    // low gives 2048 >> 3 = 256 with shift 3. Two cascades halve the height, while four keep the
    // square.
    const Case cases[] = {
        {"directional 1024 x 768, very high", kLightDirectional, 1024, 768, 3, 1, false, false, 0.25f, 4096, 4096, 1,
         kRTFormatShadowMap},
        {"two cascades side by side", kLightDirectional, 1024, 768, 3, 2, true, false, 0.25f, 4096, 2048, 2,
         kRTFormatShadowMap},
        {"a mobile device gets one cascade", kLightDirectional, 1024, 768, 3, 4, false, false, 0.25f, 4096, 4096, 1,
         kRTFormatShadowMap},
        {"orthographic camera: one cascade", kLightDirectional, 1024, 768, 3, 4, true, true, 0.25f, 4096, 4096, 1,
         kRTFormatShadowMap},
        {"four cascades share the square", kLightDirectional, 1024, 768, 3, 4, true, false, 0.25f, 4096, 4096, 4,
         kRTFormatShadowMap},
        {"320 wide at low resolution", kLightDirectional, 320, 200, 0, 1, false, false, 0.25f, 256, 256, 1,
         kRTFormatShadowMap},
        {"tiny spot raised to 16", kLightSpot, 1000, 1000, 1, 1, false, false, 0.01f, 16, 16, 1,
         kRTFormatShadowMap},
        {"point light in a float cube", kLightPoint, 1000, 1000, 3, 1, false, false, 0.25f, 256, 256, 1,
         kRTFormatColorFloat1},
        {"a stored resolution above very high", kLightDirectional, 320, 200, 9, 1, false, false, 0.25f, 2048, 2048,
         1, kRTFormatShadowMap},
    };
    AddCaster(kUnitBox, {m_CastingMaterial});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Level().shadowCascades = c.cascades;
        GetDeviceCaps().isDesktopGL = c.desktop;
        m_Camera->SetOrthographic(c.orthographic);
        FillCullData(c.viewWidth, c.viewHeight);
        Light& light = MakeShadowLight(c.type, Vector3f(0, 5, 0), Downwards());
        light.GetShadowSettings().m_Resolution = c.resolution;
        m_Visible.screenRect = Rectf(0.0f, 0.0f, c.rect, c.rect);
        // The fields checked below are read without waiting on the job's fence, so they must be
        // filled in before Create returns and not by the set-up job.
        ShadowMapJobHeader* job = Create(kReceivers);
        ASSERT_NE(nullptr, job);
        EXPECT_EQ(c.width, job->width);
        EXPECT_EQ(c.height, job->height);
        EXPECT_EQ(c.cascadeCount, job->cascadeCount);
        EXPECT_EQ(c.format, job->format);
        EXPECT_EQ(c.type == kLightPoint, job->cube);
        // Resolution 0 gives shift 3 and resolution 3 gives 0. The stored 9 is capped at 3 first;
        // otherwise the shift would be negative.
        EXPECT_EQ(3 - std::min(c.resolution, 3), job->resolutionShift);
    }
}

TEST_F(ShadowMapJobTest, DeviceLimitsAndMemoryRefuseMaps)
{
    AddCaster(kUnitBox, {m_CastingMaterial});
    MakeShadowLight(kLightDirectional, Vector3f(0, 5, 0), Downwards());

    // Textures already use more than the device has: the map is halved
    // until it falls below 5 pixels.
    GetDeviceCaps().videoMemoryMB = 1.0f;
    // 4 << 20 is 4 MB, four times the device's 1 MB. The matching negative call below takes it off
    // again, so the next case starts with nothing used.
    m_RenderDevice.AddRenderTextureMemory(std::int64_t(4) << 20);
    EXPECT_EQ(nullptr, Create(kReceivers));
    m_RenderDevice.AddRenderTextureMemory(-(std::int64_t(4) << 20));

    // A budget of 0.3 MB (1 MB with nothing used) halves 4096 down to 256.
    ShadowMapJobHeader* job = Create(kReceivers);
    ASSERT_NE(nullptr, job);
    // At two or four bytes a pixel, 512 x 512 takes 0.5 or 1 MB and is over the 0.3 MB budget,
    // while 256 x 256 takes 0.125 or 0.25 MB and fits.
    EXPECT_EQ(256, job->width);
    // Back to ample memory, so the point-light refusals below can come only from the cube and
    // format capabilities.
    GetDeviceCaps().videoMemoryMB = 512.0f;

    // Point lights need cube render targets and a float or packed format.
    MakeShadowLight(kLightPoint, Vector3f(0, 5, 0));
    GetDeviceCaps().supportsCubemapRenderTextures = false;
    EXPECT_EQ(nullptr, Create(kReceivers));
    GetDeviceCaps().supportsCubemapRenderTextures = true;
    GetDeviceCaps().rgbaPackedCubeShadows = true;
    job = Create(kReceivers);
    ASSERT_NE(nullptr, job);
    EXPECT_EQ(kRTFormatColor8888, job->format);
    // Packed cubes have to be off before the float formats are removed, since the packed format
    // alone is enough for a job, as the check above shows.
    GetDeviceCaps().rgbaPackedCubeShadows = false;
    for (RenderTextureFormat format : {kRTFormatColorFloat1, kRTFormatColorFloat2, kRTFormatColorHalf1})
        GetDeviceCaps().renderTextureFormatSupported[format] = false;
    EXPECT_EQ(nullptr, Create(kReceivers));
}

TEST_F(ShadowMapJobTest, SplitsFillUnusedSlotsAndSpheresStartEmpty)
{
    AddCaster(kUnitBox, {m_CastingMaterial});
    GetDeviceCaps().isDesktopGL = true;
    Level().shadowCascades = 2;
    Level().shadowCascade2Split = 0.25f;
    MakeShadowLight(kLightDirectional, Vector3f(0, 5, 0), Downwards());
    ShadowMapJobHeader* job = Create(kReceivers);
    ASSERT_NE(nullptr, job);
    // The spheres and matrices are written by the set-up job. Reading them before its fence is
    // done would race with that job.
    SyncFence(job->fence);
    const float n = m_Camera->GetNear();
    const float d = Level().shadowDistance;
    EXPECT_FLOAT_EQ(n, job->splits.distances[0]);
    EXPECT_FLOAT_EQ(n + (d - n) * 0.25f, job->splits.distances[1]);
    EXPECT_FLOAT_EQ(d, job->splits.distances[2]);
    // Slots past the last split keep growing by 1.01 a step, so they lie beyond the shadow
    // distance. Slot 3 is one step past it and ratio 4 is two steps: 1.01 * 1.01 = 1.0201.
    EXPECT_FLOAT_EQ(d * 1.01f, job->splits.distances[3]);
    EXPECT_FLOAT_EQ(1.01f * 1.01f, job->splits.ratios[4]);
    // Slots past the count keep the empty sphere and the zero matrix
    // until the atlas fill gives them the lowest enabled cascade's.
    EXPECT_EQ(-std::numeric_limits<float>::infinity(), job->splitSpheres[3].w);
    EXPECT_TRUE(job->cascades[0].enabled);
    EXPECT_TRUE(SameMatrix(job->worldToShadow[0], job->worldToShadow[3]));
}

TEST_F(ShadowMapJobTest, CallbacksRunOnceAfterTheCasterCulling)
{
    AddCaster(kUnitBox, {m_CastingMaterial});
    MakeShadowLight(kLightSpot, Vector3f(0, 5, 0), Downwards());
    // Caster culling still running when the job is made.
    bool casterCullingDone = false;
    // The job writes to a local of this test, so it must finish before the test returns. Create is
    // expected to wait for it through the light's fence.
    ScheduleJob(m_Shadowed.fence, &MarkCasterCullingDone, &casterCullingDone, kJobScheduleQueued);
    s_CallbackCalls = 0;
    s_WatchedLight = &m_Shadowed;
    RegisterGlobalCallback(GetEngineCallbackLists().afterShadowCasterCulling, &RecordShadowCullingCallback);
    ShadowMapJobHeader* job = Create(kReceivers);
    // Unregistered before the first ASSERT, because a failing ASSERT returns at once and would
    // leave the callback in the global list for later tests.
    UnregisterGlobalCallback(GetEngineCallbackLists().afterShadowCasterCulling, &RecordShadowCullingCallback);
    s_WatchedLight = nullptr;
    ASSERT_NE(nullptr, job);
    EXPECT_TRUE(casterCullingDone);
    EXPECT_TRUE(s_CasterFenceDone);
    EXPECT_EQ(1, s_CallbackCalls);
    EXPECT_EQ(m_Camera, s_CallbackCamera);
}

// Follows five renderers through three filters: being listed at all, having a material that casts,
// and lying inside the caster volume. The last one affects the bounds alone, not the caster list.
TEST_F(ShadowMapJobTest, CasterEntriesAndParts)
{
    // Directional: only casters inside the caster volume grow the bounds.
    MakeShadowLight(kLightDirectional, Vector3f(0, 5, 0), Downwards());
    AddCaster(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), {m_CastingMaterial, m_PlainMaterial});
    AddCaster(AABB(Vector3f(3, 0, 0), Vector3f(1, 1, 1)), {m_PlainMaterial});
    AddCaster(AABB(Vector3f(0, 0, 3), Vector3f(1, 1, 1)), {nullptr, m_CastingMaterial});
    AddCaster(AABB(Vector3f(-3, 0, 0), Vector3f(1, 1, 1)), {m_CastingMaterial}, false);
    AddCaster(AABB(Vector3f(0, 50, 0), Vector3f(1, 1, 1)), {m_CastingMaterial});
    // The last one lies beyond the volume's top plane.
    m_CullData.shadowFrustumPlanes[2] = Plane(Vector3f(0, -1, 0), 10.0f);

    ShadowMapJobHeader* job = Create(kReceivers);
    ASSERT_NE(nullptr, job);
    SyncFence(job->fence);

    ASSERT_EQ(4u, job->entries.size()) << "listed renderers only";
    EXPECT_EQ(kCullDynamicRenderers, job->entries[2].listKind);
    EXPECT_EQ(2, job->entries[2].listIndex);
    EXPECT_EQ(2, job->entries[2].materialCount);
    // The empty slot keeps its place in the materials array. Dropping it would move the next
    // material to slot 0 and give its part the wrong sub-mesh.
    EXPECT_EQ(nullptr, job->materials[static_cast<std::size_t>(job->entries[2].firstMaterial)].material);

    // The plain-only renderer is no caster; the empty slot is skipped.
    ASSERT_EQ(3u, job->casters.size());
    ASSERT_EQ(3u, job->parts.size());
    const int expectedEntries[3] = {0, 2, 3};
    // These renderers number their sub-meshes from 10, so material slot 1 is sub-mesh 11. The
    // middle caster gets 11 because its slot 0 is empty.
    const int expectedSubMesh[3] = {10, 11, 10};
    for (int i = 0; i < 3; ++i)
    {
        const CasterRecord& caster = job->casters[static_cast<std::size_t>(i)];
        EXPECT_EQ(expectedEntries[i], caster.entryIndex);
        EXPECT_EQ(i, caster.firstPart);
        EXPECT_EQ(i + 1, caster.endPart);
        // The unlisted fourth renderer has bounds but no entry, so entry 3 belongs to bounds 4.
        // The record points at the original bounds and holds no copy.
        EXPECT_EQ(&m_Bounds[static_cast<std::size_t>(expectedEntries[i] == 3 ? 4 : expectedEntries[i])],
                  caster.bounds);
        const CasterPartRecord& part = job->parts[static_cast<std::size_t>(i)];
        EXPECT_EQ(expectedSubMesh[i], part.subMeshIndex);
        EXPECT_EQ(m_Casting, part.shader);
        EXPECT_EQ(m_CastingMaterial, part.material);
    }
    // The union of casters 0 and 2: z runs from -1 to 1 and from 2 to 4. The plain renderer at x =
    // 3 would have widened x to 4, and the high one would have raised y to 51.
    EXPECT_EQ(MinMaxBox(Vector3f(-1, -1, -1), Vector3f(1, 1, 4)), job->casterBounds);
}

TEST_F(ShadowMapJobTest, ReplacementShaderCastsThroughTheMatchingSubShader)
{
    // Subshader 1 of the replacement matches the materials' "RenderType".
    const std::string caster = ShadowTestPass("Tags { \"LightMode\"=\"ShadowCaster\" }");
    // The text closes the first SubShader halfway and opens a second, so one string gives two
    // candidates. The matching one comes second, so simply taking the first would fail.
    Shader* replacement = MakeShader("Test/Replacement", "Tags { \"RenderType\"=\"Other\" } " + caster +
                                                             " } SubShader { Tags { \"RenderType\"=\"Opaque\" } " +
                                                             caster);
    // This shader has no caster pass, while the untagged one below does. The single expected part
    // can therefore come only from the replacement, and a material's own caster pass does not
    // count while one is set.
    Shader* opaque = MakeShader("Test/Opaque", "Tags { \"RenderType\"=\"Opaque\" } " + ShadowTestPass(""));
    Shader* untagged = MakeShader("Test/Untagged", caster);
    MakeShadowLight(kLightSpot, Vector3f(0, 5, 0), Downwards());
    AddCaster(kUnitBox, {MakeMaterial(opaque), MakeMaterial(untagged)});
    m_CullData.replacementShader = replacement;
    m_CullData.replacementTag = ShaderTagRegistry::GetOrCreate("RenderType");

    ShadowMapJobHeader* job = Create(kReceivers);
    ASSERT_NE(nullptr, job);
    SyncFence(job->fence);
    // The untagged material has no value for the tag: no part.
    ASSERT_EQ(1u, job->parts.size());
    EXPECT_EQ(replacement, job->parts[0].shader);
    EXPECT_EQ(1, job->parts[0].subShaderIndex);
    EXPECT_EQ(10, job->parts[0].subMeshIndex);
}

TEST_F(ShadowMapJobTest, TheSetUpLeavesTheLightsMatrices)
{
    AddCaster(kUnitBox, {m_CastingMaterial});

    Light& spot = MakeShadowLight(kLightSpot, Vector3f(1, 5, 2), Downwards());
    ShadowMapJobHeader* job = Create(kReceivers);
    ASSERT_NE(nullptr, job);
    SyncFence(job->fence);
    Matrix4x4f view, projection, worldToShadow;
    // The expected matrices are calculated from the same position, rotation, range and cone as the
    // light's, which is what makes a bitwise comparison possible.
    CalculateSpotShadowMatrices(Vector3f(1, 5, 2), Downwards(), spot.GetRange(), spot.GetCotanHalfSpotAngle(), view,
                                projection, worldToShadow);
    EXPECT_TRUE(SameMatrix(view, job->spotView));
    EXPECT_TRUE(SameMatrix(projection, job->spotProjection));
    EXPECT_TRUE(SameMatrix(worldToShadow, job->worldToShadow[0]));
    EXPECT_FLOAT_EQ(spot.GetShadowSettings().m_Bias, job->bias);

    Light& point = MakeShadowLight(kLightPoint, Vector3f(1, 5, 2));
    job = Create(kReceivers);
    ASSERT_NE(nullptr, job);
    SyncFence(job->fence);
    for (int face = 0; face < 6; ++face)
    {
        Vector3f axis;
        CalculatePointShadowFace(face, Vector3f(1, 5, 2), point.GetRange(), view, projection, axis);
        EXPECT_TRUE(SameMatrix(view, job->pointViews[face])) << face;
        EXPECT_TRUE(SameMatrix(projection, job->pointProjections[face])) << face;
    }

    // Without a caster part nothing is fitted: the matrices stay zero.
    m_Renderers[0]->materials[0] = m_PlainMaterial->GetInstanceID();
    MakeShadowLight(kLightDirectional, Vector3f(0, 5, 0), Downwards());
    job = Create(kReceivers);
    ASSERT_NE(nullptr, job);
    SyncFence(job->fence);
    EXPECT_TRUE(job->casters.empty());
    EXPECT_FALSE(job->cascades[0].enabled);
    // An identity or any other affine matrix has 1 in this element, so zero shows that the matrix
    // was never filled in.
    EXPECT_EQ(0.0f, job->worldToShadow[0].Get(3, 3));
}

TEST_F(ShadowMapJobTest, StableCascadesGiveCastersTheirMasks)
{
    GetDeviceCaps().isDesktopGL = true;
    Level().shadowCascades = 4;
    Level().shadowProjection = 1;
    // One caster near the camera, one far down the view.
    AddCaster(AABB(Vector3f(0, 0, -8), Vector3f(0.5f, 0.5f, 0.5f)), {m_CastingMaterial});
    AddCaster(AABB(Vector3f(0, 0, 25), Vector3f(0.5f, 0.5f, 0.5f)), {m_CastingMaterial});
    MakeShadowLight(kLightDirectional, Vector3f(0, 5, 0), Downwards());
    // The receivers run from z = -10 to 30 and so span both casters, at -8 and 25. This gives the
    // four cascades a long enough stretch to separate them.
    ShadowMapJobHeader* job = Create(Box(Vector3f(-30, -2, -10), Vector3f(30, 2, 30)));
    ASSERT_NE(nullptr, job);
    SyncFence(job->fence);
    ASSERT_EQ(2u, job->casters.size());
    // Checked before the masks, since a clear bit for the first cascade would say nothing if that
    // cascade were switched off.
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(job->cascades[k].enabled) << k;
    EXPECT_NE(0u, job->casters[0].cascadeMask & 1u) << "the near caster reaches the first cascade";
    EXPECT_EQ(0u, job->casters[1].cascadeMask & 1u) << "the far caster does not";
    // The far caster must still belong to some cascade. With a mask of 0 it would be drawn into
    // none of them and cast no shadow.
    EXPECT_NE(0u, job->casters[1].cascadeMask);
}
