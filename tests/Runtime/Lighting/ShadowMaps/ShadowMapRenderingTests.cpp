// A job's map rendered on the recording device with a caster drawer that
// records what each draw finds: the texture, the bound face or tile, the
// matrices, the light's constants, the job sheet's projection values and the
// light's command buffers before and after the map.
#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Camera/RenderEvents/RenderEventLists.h"
#include "Runtime/Camera/RenderEvents/RenderingCommandBuffer.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/GfxDevice/ShaderProperties/TexEnv.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"
#include "Runtime/Lighting/Rendering/ForwardPass.h"
#include "Runtime/Lighting/Shadows/ShadowMapService.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "Runtime/Shaders/Passes/GlintformProgram.h"
#include "tests/Runtime/Lighting/ShadowMaps/ShadowMapTestSupport.h"
#include "tests/Runtime/Shaders/Passes/PassTestSupport.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Receiver bounds handed to Create: a 10-unit cube around the origin, which also encloses the
// casters placed at the origin.
const MinMaxBox kDrawReceivers(Vector3f(-5.0f, -5.0f, -5.0f), Vector3f(5.0f, 5.0f, 5.0f));

// A quarter turn about x: half is both the sine and the cosine of 45 degrees, so +z forward
// becomes -y. A light at (0, 5, 0) turned this way faces the caster at the origin.
Quaternionf LookingDown()
{
    const float half = 0.70710677f;
    return Quaternionf(half, 0.0f, 0.0f, half);
}

int PropertyID(const char* name)
{
    Glintform::FastPropertyName property;
    property.Init(name);
    return property.index;
}

// Falls back to -99 in all four components when the sheet is null or lacks the property, so a
// value that was not set shows up as a failed comparison instead of a read at offset -1.
Vector4f SheetVector(const Glintform::PropertySheet* sheet, const char* name)
{
    const int offset = sheet != nullptr ? sheet->FindVector(Glintform::FastPropertyName{PropertyID(name)}) : -1;
    return offset >= 0 ? sheet->GetVectorAt(offset) : Vector4f(-99.0f, -99.0f, -99.0f, -99.0f);
}

// Same fallback as SheetVector. The event marks are 1 and 2, so -99 cannot pass for a buffer that
// ran.
float SheetFloat(const Glintform::PropertySheet* sheet, const char* name)
{
    const int offset = sheet != nullptr ? sheet->FindFloat(Glintform::FastPropertyName{PropertyID(name)}) : -1;
    return offset >= 0 ? sheet->GetFloatAt(offset) : -99.0f;
}

// Reads the device's current value, which the next draw may replace. That is why RecordCasterDraw
// calls it during the draw and stores the result. The name has to be a builtin vector, since the
// lookup supplies the index.
Vector4f Builtin(const char* name)
{
    int index = -1;
    IsBuiltinVector(name, &index);
    return GetGfxDevice().GetBuiltinParamValues().GetVectorParam(index);
}

// Compares bytes, with no tolerance: the device must have been given the very matrix the job
// holds, not one computed again. Even 0 and -0 count as different here.
bool SameDrawMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::memcmp(a.m_Data, b.m_Data, sizeof(a.m_Data)) == 0;
}

// What one call of the caster drawer found. State that later draws overwrite is copied by value;
// map is a plain pointer that does not keep the texture alive.
struct RecordedDraw
{
    int cascade = 0;
    int face = 0;
    GfxRectInt viewport;
    Matrix4x4f view;
    Matrix4x4f projection;
    bool backface = false;
    Vector4f lightPos;
    Vector4f positionRange;
    Vector4f bias;
    Vector4f projectionParams;
    float eventMark = 0.0f;
    std::vector<std::uint32_t> masks;
    // Clears since Draw emptied the device's list, this draw's own included. A map cleared once
    // gives 1 in all its draws; one cleared per face counts 1, 2, 3 and so on.
    int clears = 0;
    const RenderTexture* map = nullptr;
    Matrix4x4f worldToShadow;
};

// At file scope because the drawer is installed as a plain function and has no fixture to reach.
// Tests that draw several maps empty it between them, so indices start at 0 for each map.
std::vector<RecordedDraw> s_Draws;
CameraRenderDevice* s_DrawDevice = nullptr;

// Stands in for the drawing of casters: it issues no draw and reads back what the map renderer had
// set up by this moment. It runs once per cube face or cascade, and its call order is the order of
// s_Draws.
void RecordCasterDraw(ShadowMapJobHeader& job, int cascadeIndex)
{
    RecordedDraw draw;
    draw.cascade = cascadeIndex;
    // -2 means that no target was bound, which cannot match a cube face from 0 to 5.
    draw.face = s_DrawDevice->boundTargets.empty() ? -2 : s_DrawDevice->boundTargets.back().cubemapFace;
    draw.viewport = s_DrawDevice->viewports.empty() ? GfxRectInt{} : s_DrawDevice->viewports.back();
    draw.view = s_DrawDevice->view;
    draw.projection = s_DrawDevice->projection;
    draw.backface = s_DrawDevice->backfaceMode;
    draw.lightPos = Builtin("_WorldSpaceLightPos0");
    draw.positionRange = Builtin("_LightPositionRange");
    draw.bias = Builtin("orvix_LightShadowBias");
    // Read from the job's own sheet, not the global one: the caller's sheet is checked separately,
    // after the map is done.
    draw.projectionParams = SheetVector(job.context.GetProperties(), "_ShadowProjectionParams");
    draw.eventMark = SheetFloat(job.context.GetProperties(), "_ShadowEventMark");
    // Copied at each draw because the masks change between the faces of a point map, while the job
    // holds just their latest state.
    for (const CasterRecord& caster : job.casters)
        draw.masks.push_back(caster.cascadeMask);
    draw.clears = static_cast<int>(s_DrawDevice->clearFlags.size());
    draw.map = job.shadowMap;
    // The first matrix is enough for the test that uses it, which draws a single cascade.
    draw.worldToShadow = job.worldToShadow[0];
    s_Draws.push_back(draw);
}

class ShadowMapRenderingTest : public ShadowMapJobTest
{
protected:
    void SetUp() override
    {
        ShadowMapJobTest::SetUp();
        s_Draws.clear();
        s_DrawDevice = &m_RenderDevice;
        // Installed after the base set-up. The base TearDown puts null back, so this fixture's
        // TearDown has no drawer to remove.
        SetShadowCasterPartsDrawer(&RecordCasterDraw);
    }
    void TearDown() override
    {
        // The pointer refers to a member of the fixture, so it is cleared before that member goes
        // away.
        s_DrawDevice = nullptr;
        ShadowMapJobTest::TearDown();
    }

    // Events 0 and 1 of the light set "_ShadowEventMark" to 1 and 2.
    void AddEventBuffers(Light& light)
    {
        for (int event = 0; event < 2; ++event)
        {
            RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create("mark");
            // The mark is event + 1, so event 0 writes 1 and a mark of 0 would mean that neither
            // buffer ran.
            buffer->SetGlobalFloat(PropertyID("_ShadowEventMark"), float(event + 1));
            light.GetRenderEvents().Add(event, buffer);
            // Gives up the reference from Create once the buffer has been added; from here on the
            // light's event list holds it.
            buffer->Release();
        }
    }

    // Runs the whole path: event buffers, job, then map. Each call adds two more buffers to the
    // light, so a test that draws the same light twice must release the earlier ones first. The
    // returned texture is the caller's to release to the pool; null means that no job was created.
    RenderTexture* Draw(Light& light)
    {
        AddEventBuffers(light);
        ShadowMapJobHeader* job = Create(kDrawReceivers);
        EXPECT_NE(nullptr, job);
        if (job == nullptr)
            return nullptr;
        // Drops what set-up and job creation recorded, so that clears count from 0 and the last
        // target and viewport belong to this map.
        m_RenderDevice.boundTargets.clear();
        m_RenderDevice.viewports.clear();
        m_RenderDevice.clearFlags.clear();
        RenderTexture* texture = DrawLightShadowMap(*job, GetGlobalShaderState());
        EXPECT_EQ(texture, job->shadowMap);
        return texture;
    }
};
} // namespace

TEST_F(ShadowMapRenderingTest, SpotMapHasItsConstantsAndTheLightsEvents)
{
    AddCaster(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), {m_CastingMaterial});
    Light& light = MakeShadowLight(kLightSpot, Vector3f(0, 5, 0), LookingDown());
    for (const bool glDepthRange : {false, true})
    {
        SCOPED_TRACE(glDepthRange ? "-1..1 depth" : "0..1 depth");
        // Set before Draw, because the job's projection and the bias both depend on the device's
        // depth range.
        GetDeviceCaps().usesGLClipSpace = glDepthRange;
        s_Draws.clear();
        // The second round reuses the light and Draw adds its buffers again, so the first pair
        // goes first. That leaves one buffer per event.
        if (glDepthRange)
            ReleaseRenderEventBuffers(light.GetRenderEvents());
        RenderTexture* texture = Draw(light);
        ASSERT_NE(nullptr, texture);
        EXPECT_STREQ("Shadowmap", texture->GetName());
        EXPECT_EQ(kRTFormatShadowMap, texture->GetColorFormat());
        EXPECT_EQ(16, texture->GetDepthBits());
        EXPECT_EQ(m_Job.job->width, texture->GetWidth());
        // Hard shadows on a mobile device: compared, not filtered.
        EXPECT_EQ(0, texture->GetFilterMode());

        ASSERT_EQ(1u, s_Draws.size());
        const RecordedDraw& draw = s_Draws[0];
        EXPECT_EQ(0, draw.cascade);
        EXPECT_EQ(1, draw.clears);
        EXPECT_FALSE(draw.backface);
        EXPECT_TRUE(SameDrawMatrix(m_Job.job->spotView, draw.view));
        EXPECT_TRUE(SameDrawMatrix(m_Job.job->spotProjection, draw.projection));
        EXPECT_EQ(Vector4f(0, 5, 0, 1), draw.lightPos);
        // A -1..1 depth range is 2 units long instead of 1, so the same offset needs twice the
        // number: a bias of 0.05 becomes 0.1.
        const float bias = light.GetShadowSettings().m_Bias * (glDepthRange ? 2.0f : 1.0f);
        EXPECT_EQ(Vector4f(bias, 0, 0, 0), draw.bias);
        // y is the near distance at 4% of the range and z the range itself: a range of 10 gives
        // 0.4 and 10.
        EXPECT_EQ(Vector4f(0, light.GetRange() * 0.04f, light.GetRange(), 0), draw.projectionParams);
        // Event 0 ran into the job's sheet before the casters, event 1 after
        // them, and the caller's sheet got the job's back.
        EXPECT_EQ(1.0f, draw.eventMark);
        EXPECT_EQ(2.0f, SheetFloat(GetGlobalShaderState().GetProperties(), "_ShadowEventMark"));
        EXPECT_EQ(Vector4f(0, light.GetRange() * 0.04f, light.GetRange(), 0),
                  SheetVector(GetGlobalShaderState().GetProperties(), "_ShadowProjectionParams"));
        // Hands the map back before the next round draws, so the rounds do not hold two maps at
        // once.
        GetTempRenderTexturePool()->Release(texture);
    }
}

TEST_F(ShadowMapRenderingTest, PointMapDrawsSixFlippedFacesWithTheirCasters)
{
    // One caster on the light's +x side only.
    AddCaster(AABB(Vector3f(3, 5, 0), Vector3f(0.5f, 0.5f, 0.5f)), {m_CastingMaterial});
    Light& light = MakeShadowLight(kLightPoint, Vector3f(0, 5, 0));
    const float range = light.GetRange();
    RenderTexture* texture = Draw(light);
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(Glintform::kTexDimCube, texture->GetDimension());

    ASSERT_EQ(6u, s_Draws.size());
    for (int face = 0; face < 6; ++face)
    {
        SCOPED_TRACE(face);
        const RecordedDraw& draw = s_Draws[static_cast<std::size_t>(face)];
        EXPECT_EQ(0, draw.cascade);
        EXPECT_EQ(face, draw.face);
        // Faces are cleared one by one, so the running count is one ahead of the face index: face
        // 0 sees 1, face 5 sees 6.
        EXPECT_EQ(face + 1, draw.clears);
        // The faces are drawn flipped, which reverses the winding of triangles, so the device's
        // backface mode has to be on during these draws.
        EXPECT_TRUE(draw.backface);
        EXPECT_TRUE(SameDrawMatrix(m_Job.job->pointViews[face], draw.view));
        EXPECT_TRUE(SameDrawMatrix(m_Job.job->pointProjections[face], draw.projection));
        EXPECT_EQ(Vector4f(0, 5, 0, 1), draw.lightPos);
        // w holds the reciprocal of the range: a range of 10 gives 0.1.
        EXPECT_EQ(Vector4f(0, 5, 0, 1.0f / range), draw.positionRange);
        // Unlike a spot map, the near distance is a fixed 0.01 and the far one lies 1% past the
        // range: 10.1 for a range of 10.
        EXPECT_EQ(Vector4f(0, 0.01f, range * 1.01f, 0), draw.projectionParams);
        EXPECT_EQ(1.0f, draw.eventMark);
        ASSERT_EQ(1u, draw.masks.size());
        // Relative to the light the caster spans x 2.5 to 3.5 and at most 0.5 sideways, well
        // inside the 90-degree pyramid of face 0 (+x). The other faces still get their draw call,
        // with the caster masked out.
        EXPECT_EQ(face == 0 ? 1u : 0u, draw.masks[0]);
    }
    EXPECT_FALSE(m_RenderDevice.backfaceMode) << "restored";
}

TEST_F(ShadowMapRenderingTest, DirectionalCascadesDrawIntoTheirTiles)
{
    struct Case
    {
        int cascades;
        std::vector<GfxRectInt> tiles;
    };
    AddCaster(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), {m_CastingMaterial});
    // More than one cascade needs a desktop-level device; without this the round with 4 would fall
    // back to 1.
    GetDeviceCaps().isDesktopGL = true;
    Level().shadowProjection = 1;
    for (int cascades : {1, 4})
    {
        SCOPED_TRACE(cascades);
        Level().shadowCascades = cascades;
        // Soft shadows widen the normal bias from shader level 30 on.
        GetDeviceCaps().shaderCapsLevel = cascades == 4 ? 30 : 20;
        const float normalBiasScale = cascades == 4 ? 2.5f : 1.0f;
        s_Draws.clear();
        // A new light per round, so its event list starts empty and nothing has to be released as
        // in the spot test.
        Light& light = MakeShadowLight(kLightDirectional, Vector3f(0, 5, 0), LookingDown(), kShadowsSoft);
        RenderTexture* texture = Draw(light);
        ASSERT_NE(nullptr, texture);
        // Filtered on a desktop-level device.
        EXPECT_EQ(1, texture->GetFilterMode());
        const ShadowMapJobHeader& job = *m_Job.job;
        ASSERT_EQ(static_cast<std::size_t>(cascades), s_Draws.size());
        for (int k = 0; k < cascades; ++k)
        {
            SCOPED_TRACE(k);
            const RecordedDraw& draw = s_Draws[static_cast<std::size_t>(k)];
            const CascadeFitRecord& cascade = job.cascades[k];
            EXPECT_EQ(k, draw.cascade);
            EXPECT_EQ(1, draw.clears) << "one clear for the whole map";
            const int tw = job.tileWidth;
            const int th = job.tileHeight;
            // A single cascade keeps a border of one pixel on all sides: a 1024-wide map draws
            // 1022 from x = 1. Four cascades fill a 2 x 2 grid without a border: k = 1 is at (tw,
            // 0), k = 2 at (0, th), k = 3 at (tw, th).
            const GfxRectInt expected =
                cascades == 1 ? GfxRectInt{1, 1, job.width - 2, job.height - 2} : GfxRectInt{(k % 2) * tw, (k / 2) * th, tw, th};
            EXPECT_EQ(expected.x, draw.viewport.x);
            EXPECT_EQ(expected.y, draw.viewport.y);
            EXPECT_EQ(expected.width, draw.viewport.width);
            EXPECT_EQ(expected.height, draw.viewport.height);
            EXPECT_TRUE(SameDrawMatrix(cascade.worldToLight, draw.view));
            EXPECT_TRUE(SameDrawMatrix(cascade.projection, draw.projection));
            // w is 0 because this is a direction; the spot and point tests expect a position with
            // w = 1.
            EXPECT_EQ(Vector4f(job.lightForward.x, job.lightForward.y, job.lightForward.z, 0), draw.lightPos);
            // The depth bias in the device projection's depth units.
            const ShadowSettings& settings = light.GetShadowSettings();
            // Entry (2, 2) scales view depth and its sign is turned round: with -0.05 there, a
            // bias of 0.2 gives 0.01. The normal bias follows the larger texel side: 0.4 x 2.5 x
            // 0.03 = 0.03 for texels of 0.02 by 0.03. Spot maps leave y and z at 0.
            EXPECT_EQ(Vector4f(-settings.m_Bias * cascade.projection.Get(2, 2), 1.0f,
                               settings.m_NormalBias * normalBiasScale *
                                   std::max(cascade.texelWidth, cascade.texelHeight),
                               0.0f),
                      draw.bias);
            EXPECT_EQ(Vector4f(0, cascade.orthoNear, cascade.orthoFar, 0), draw.projectionParams);
            EXPECT_EQ(1.0f, draw.eventMark);
        }
        GetTempRenderTexturePool()->Release(texture);
    }
}

TEST_F(ShadowMapRenderingTest, AMapThatCannotBeCreatedGoesBackToThePool)
{
    AddCaster(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), {m_CastingMaterial});
    MakeShadowLight(kLightSpot, Vector3f(0, 5, 0), LookingDown());
    ShadowMapJobHeader* job = Create(kDrawReceivers);
    ASSERT_NE(nullptr, job);
    // Both kinds of surface fail, so creation cannot succeed through either of them.
    m_RenderDevice.failDepthSurfaces = true;
    m_RenderDevice.failColorSurfaces = true;
    EXPECT_EQ(nullptr, DrawLightShadowMap(*job, GetGlobalShaderState()));
    // The temporary texture was taken from the pool before its surfaces failed, so the failing
    // path must return it. No caster may be drawn either.
    EXPECT_EQ(0u, GetTempRenderTexturePool()->GetInUseCount());
    EXPECT_TRUE(s_Draws.empty());
}

TEST_F(ShadowMapRenderingTest, TheForwardPassBindsTheMapOfTheInstalledService)
{
    // A receiver drawn by a forward-base pass whose programs all set up.
    Shader* forward = MakeShader("Test/Forward", ShadowTestPass("Tags { \"LightMode\"=\"ForwardBase\" }"));
    const Glintform::ShaderRuntime& runtime = *forward->GetRuntimeShader();
    for (int stage : {1, 2})
    {
        // A stage may have no program; the loop below then does nothing.
        Glintform::Program* program = runtime.GetSubShader(0)->GetPass(0)->GetState().GetProgram(stage);
        for (int i = 0; program != nullptr && i < program->GetSubProgramCount(); ++i)
            program->GetSubProgram(i)->SetGpuProgram(new FakeGpuProgram(true));
    }
    Orvix::Material* receiverMaterial = MakeMaterial(forward);
    ShadowCasterTestRenderer receiver;
    receiver.materials.push_back(receiverMaterial->GetInstanceID());
    // The queued object keeps a pointer to this entry, and the entry one to the receiver, so both
    // locals must outlive RenderForwardPass.
    VisibleRendererEntry entry;
    entry.renderer = &receiver;
    entry.transformInfo.worldMatrix.SetIdentity();
    entry.transformInfo.worldAABB = AABB(Vector3f(0, -1, 0), Vector3f(4, 0.1f, 4));
    dynamic_array<QueuedRenderObject> objects(kMemTempAlloc);
    QueuedRenderObject object{};
    object.material = receiverMaterial;
    object.shader = forward;
    // Has to lie between the view's firstQueue and lastQueue, here 0 and 2501, for the pass to
    // take the object.
    object.queue = 2000;
    object.subShader = kQueuedNoSubShader;
    object.lightmapIndex = 0xFFFFFFFFu;
    object.node = &entry;
    object.sortingValue = 0x80008000u;
    objects.push_back(object);

    // The main light casts onto it from one listed caster.
    AddCaster(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), {m_CastingMaterial});
    MakeShadowLight(kLightDirectional, Vector3f(0, 5, 0), LookingDown());
    // MakeShadowLight leaves these three fields alone. They are set before push_back, which copies
    // the record into the list.
    m_Visible.onScreen = 1;
    m_Visible.shadowsInRange = 1;
    m_Visible.cullingMask = 0xFFFFFFFFu;
    VisibleLightList lights;
    lights.lights.push_back(m_Visible);
    lights.hasMainLight = true;
    lights.directionalCount = 1;
    lights.directionalShadows = true;

    ForwardPassView view;
    view.camera = m_Camera;
    view.cullingOutput = &m_Output;
    view.shadowCullData = &m_CullData;
    view.worldToCamera = m_Camera->GetWorldToCameraMatrix();
    view.renderRect = Rectf(0.0f, 0.0f, 64.0f, 32.0f);
    view.firstQueue = 0;
    view.lastQueue = 2501;

    // The service is global, so the previous one is kept and put back right after the pass; later
    // tests then find it unchanged.
    ShadowMapService* previous = GetShadowMapService();
    SetShadowMapService(&GetShadowMapMaker());
    RenderForwardPass(view, objects, true, false, &lights, false);
    SetShadowMapService(previous);

    // The fixture's quality level asks for one cascade, so one draw means that the pass rendered
    // the map once, through the installed service.
    ASSERT_EQ(1u, s_Draws.size()) << "one cascade drawn";
    const RecordedDraw& draw = s_Draws[0];
    ASSERT_NE(nullptr, draw.map);
    int matrixIndex = -1;
    ASSERT_TRUE(IsBuiltinMatrix("_World2Shadow", &matrixIndex));
    // The matrix recorded during the caster draw must be the one receivers sample with after the
    // pass. The recorded copy is used because the pass creates its own job, which the fixture does
    // not hold.
    EXPECT_TRUE(
        SameDrawMatrix(draw.worldToShadow, GetGfxDevice().GetBuiltinParamValues().GetMatrixParam(matrixIndex)));
    const Glintform::PropertySheet* global = GetGlobalShaderState().GetProperties();
    // A negative offset means that the texture was not bound globally, so the test stops before it
    // reads the entry.
    const int offset = global->FindTexture(Glintform::FastPropertyName{PropertyID("_ShadowMapTexture")});
    ASSERT_GE(offset, 0);
    // Compared by texture ID, since the sheet's entry leads to a texture environment and not to
    // the RenderTexture itself.
    EXPECT_EQ(draw.map->GetTextureID(), global->GetTextureEntry(offset).texEnv->GetAssignedTextureID());
}
