// The forward pass over hand-made lists: which passes become records, what
// is drawn in which runs, events and renderables around a list, per-light
// passes with their scissors, and the shadow paths through a fake map maker.
#include "ForwardPassTestSupport.h"

// Calls the record builder directly, without drawing. The low byte of each expected key is the
// pass index, so the key shows which pass was picked.
TEST_F(ForwardPassTest, RecordsFollowTheLightModesThatFitTheObject)
{
    // The passes get indices 0 to 3 in this order. Each vertex-lit case takes pass 0 plus the one
    // variant that fits: 0x101 is Vertex, 0x202 VertexLM and 0x303 VertexLMRGBM.
    Shader* vertexLit =
        Drawable(ShaderText("Obj/VertexLit", Pass("Always") + " " + Pass("Vertex") + " " + Pass("VertexLM") + " " +
                                                 Pass("VertexLMRGBM")));
    const Glintform::SubShader& forward = *m_Forward->GetRuntimeShader()->GetSubShader(0);
    const Glintform::SubShader& vertex = *vertexLit->GetRuntimeShader()->GetSubShader(0);
    const std::uint32_t first = kForwardPassFirstOfObject;
    const std::uint32_t many = kForwardPassManyPerObject;
    const struct
    {
        const char* name;
        const Glintform::SubShader* subShader;
        ForwardPassChoice choice;
        // The first-of-object flag belongs on the first record alone, while the several-passes
        // flag goes on all records of an object that has more than one.
        std::vector<std::uint32_t> keys;
    } cases[] = {
        {"base and add without pixel lights: one record", &forward, {false, false, false, false, 0},
         {0x400u | first}},
        {"with pixel lights: both, marked as several", &forward, {false, false, true, false, 0},
         {0x400u | first | many, 0x501u | many}},
        {"vertex-lit, not lightmapped", &vertex, {true, false, false, false, 0},
         {0x000u | first | many, 0x101u | many}},
        {"vertex-lit, lightmapped", &vertex, {true, true, false, false, 0}, {0x000u | first | many, 0x202u | many}},
        {"vertex-lit, lightmapped with RGBM", &vertex, {true, true, false, true, 0},
         {0x000u | first | many, 0x303u | many}},
    };
    for (const auto& c : cases)
    {
        // A fresh list for each case, so the returned count must equal the number of keys. Object
        // index 7 has to come through unchanged in each record.
        dynamic_array<ForwardPassRecord> records(kMemTempAlloc);
        EXPECT_EQ(static_cast<int>(c.keys.size()), AppendForwardPassRecords(*c.subShader, 7, c.choice, records))
            << c.name;
        std::vector<std::uint32_t> keys;
        for (const ForwardPassRecord& record : records)
        {
            keys.push_back(record.passKey);
            EXPECT_EQ(7u, record.objectIndex);
        }
        EXPECT_EQ(c.keys, keys) << c.name;
    }
}

// No object is ever added, so everything seen here comes from the frame around the list and not
// from drawing objects.
TEST_F(ForwardPassTest, EmptyListRaisesEventsClearsAndDrawsItsRenderables)
{
    RecordingRenderable low("r1000", &m_Log), geometry("r2000", &m_Log), transparent("r3000", &m_Log);
    CameraRegistry& registry = GetCameraRegistry();
    registry.AddRenderable(1000, &low);
    registry.AddRenderable(2000, &geometry);
    registry.AddRenderable(3000, &transparent);

    // The view's queue range from SetUp takes in 1000 and 2000 but not 3000.
    Render(true, true);
    EXPECT_EQ((std::vector<int>{kForwardOpaqueEventBefore, kForwardOpaqueEventAfter}), RaisedEvents());
    EXPECT_EQ(1u, m_Device.clears.size());
    EXPECT_EQ((std::vector<std::string>{"r1000", "r2000"}), m_Log);

    RaisedEvents().clear();
    m_Log.clear();
    // Moves the view to the transparent range, so of the three renderables only the one at 3000 is
    // left.
    m_View.firstQueue = 2501;
    m_View.lastQueue = 5000;
    Render(false, false);
    EXPECT_EQ((std::vector<int>{kForwardTransparentEventBefore, kForwardTransparentEventAfter}), RaisedEvents());
    // The device's list of clears is not reset between the renders, so the count stays at the one
    // clear from the first.
    EXPECT_EQ(1u, m_Device.clears.size()) << "no clear without the flag";
    EXPECT_EQ((std::vector<std::string>{"r3000"}), m_Log);

    m_Log.clear();
    m_View.skipRenderables = true;
    Render(false, false);
    EXPECT_TRUE(m_Log.empty());
    // The renderables are locals, so the registry must let go of them before the test returns.
    registry.RemoveRenderable(&low);
    registry.RemoveRenderable(&geometry);
    registry.RemoveRenderable(&transparent);
}

TEST_F(ForwardPassTest, RenderablesAreDrawnBetweenTheQueuesTheyBelongTo)
{
    RecordingRenderable between("r1500", &m_Log);
    GetCameraRegistry().AddRenderable(1500, &between);
    Add("early");
    Add("late");
    // The other object stays at queue 2000, which puts the renderable's 1500 between the two.
    m_Objects[0].queue = 1000;
    Render();
    EXPECT_EQ((std::vector<std::string>{"early/0", "r1500", "late/0"}), m_Log);
    GetCameraRegistry().RemoveRenderable(&between);
}

// Both objects share material, queue and lightmap index, so the main light is the only thing that
// changes between the two renders. A "run:" line is one batched draw, separate lines are single
// draws.
TEST_F(ForwardPassTest, ObjectsBatchOnlyWithTheSameMainLight)
{
    const int sun = AddLight(kLightDirectional, kLightRenderModeAuto);
    const int moon = AddLight(kLightDirectional, kLightRenderModeAuto);
    Add("a");
    Add("b");

    SetObjectLights({{sun}, {sun}});
    Render();
    EXPECT_EQ((std::vector<std::string>{"run:a/0,b/0"}), m_Log);

    m_Log.clear();
    // Only the second object's light changes, which is enough to break the run. The order stays a,
    // b because of the distances Add gives out.
    SetObjectLights({{sun}, {moon}});
    Render();
    EXPECT_EQ((std::vector<std::string>{"a/0", "b/0"}), m_Log);
}

TEST_F(ForwardPassTest, ObjectsWithoutForwardOrVertexLitSubshaderAreSkipped)
{
    Shader* prepassOnly = Drawable(ShaderText("Obj/PrePass", Pass("PrePassBase")));
    // The fixture destroys the shader but only its own material, so this one is destroyed at the
    // end of the test.
    Orvix::Material* material = Orvix::Material::CreateMaterial(prepassOnly, 0);
    Add("skipped", material);
    // A normal object after the skipped one shows that the pass goes on with the rest of the list.
    Add("drawn");
    Render();
    EXPECT_EQ((std::vector<std::string>{"drawn/0"}), m_Log);
    DestroyObjectNow(material);
}

TEST_F(ForwardPassTest, EachPixelLightAddsADrawInsideItsScissor)
{
    const int first = AddLight(kLightPoint, kLightRenderModeImportant, Vector3f(1, 0, 5));
    const int second = AddLight(kLightPoint, kLightRenderModeImportant, Vector3f(-1, 0, 5));
    // On the 1000 by 800 render rectangle this gives 0, 0, 500, 400. The second light gives 0.5 *
    // 1000 = 500, 0.25 * 800 = 200, 0.25 * 1000 = 250 and 0.5 * 800 = 400.
    m_VisibleLights.lights[first].screenRect = Rectf(0.0f, 0.0f, 0.5f, 0.5f);
    m_VisibleLights.lights[second].screenRect = Rectf(0.5f, 0.25f, 0.25f, 0.5f);
    Add("lit");
    SetObjectLights({{first, second}});
    Render();
    // One base draw without a scissor, then one draw for each light in list order. The check stops
    // the test here if the count is wrong, since the lines below index into the log.
    ASSERT_EQ(3u, m_Log.size());
    EXPECT_EQ("lit/0", m_Log[0]);
    EXPECT_EQ("lit/0 [0,0,500,400]", m_Log[1]);
    EXPECT_EQ("lit/0 [500,200,250,400]", m_Log[2]);
    EXPECT_FALSE(m_Device.scissorOn) << "the saved scissor state is back";
}

// Renders the same scene twice and changes only whether the object receives shadows, so the job in
// the second render can come from nothing else.
TEST_F(ForwardPassTest, ShadowedMainLightIsBoundOnlyForReceivers)
{
    EnableShadows(50.0f);
    const int sun = AddLight(kLightDirectional, kLightRenderModeAuto);
    m_VisibleLights.lights[sun].light->SetShadows(1);
    // SetUp leaves this false. The directional light just added is the only one in the list.
    m_VisibleLights.hasMainLight = true;

    ScissorRecordingRenderer& receiver = Add("receiver");
    receiver.SetReceiveShadows(false);
    Render();
    EXPECT_TRUE(m_Service.jobs.empty()) << "no receiver: no map";
    EXPECT_EQ(Vector4f(), BuiltinVectorValue("_LightShadowData"));
    EXPECT_TRUE(GetGlobalShaderState().m_Keywords.IsEnabled(5)) << "SHADOWS_OFF";

    receiver.SetReceiveShadows(true);
    Render();
    // The first render left no jobs, so exactly one means that the second render asked once. The
    // fake returns no job, so the request is all there is to check.
    ASSERT_EQ(1u, m_Service.jobs.size());
    EXPECT_EQ(m_VisibleLights.lights[sun].light, m_Service.jobs[0]);
}

// What counts is the nearest point a light reaches. The near light starts at 25 - 10 = 15, inside
// the shadow distance of 20, and the far one at 35 - 10 = 25, outside it.
TEST_F(ForwardPassTest, LocalLightBeyondTheShadowDistanceGetsNoMap)
{
    EnableShadows(20.0f);
    // The camera looks down +z from the origin; range 10 each.
    const int nearLight = AddLight(kLightPoint, kLightRenderModeImportant, Vector3f(0, 0, 25));
    const int farLight = AddLight(kLightPoint, kLightRenderModeImportant, Vector3f(0, 0, 35));
    for (int index : {nearLight, farLight})
    {
        Light& light = *m_VisibleLights.lights[index].light;
        light.SetShadows(1);
        light.SetRange(10.0f);
        // The visible light carries its own range, set when AddLight made it, so changing the
        // light alone would leave the two different.
        m_VisibleLights.lights[index].range = 10.0f;
    }
    m_Forward->GetRuntimeShader()->GetSubShader(0);
    Add("receiver");
    SetObjectLights({{nearLight, farLight}});
    Render();
    // The test shader's add pass reads no shadow keywords: only main lights
    // and shadow-aware add passes ask for maps.
    EXPECT_TRUE(m_Service.jobs.empty());

    // The same two passes as the fixture's shader, except that the add pass carries the
    // ShadowSupport tag. It is written out by hand because Pass sets only the light mode.
    Shader* aware = Drawable(ShaderText("Obj/ShadowAware", Pass("ForwardBase") +
                                                               " Pass { Tags { \"LightMode\"=\"ForwardAdd\" "
                                                               "\"ShadowSupport\"=\"True\" } Program \"vp\" { "
                                                               "SubProgram \"gles \" { \"!!GLES\nvoid main() {}\" } "
                                                               "} Program \"fp\" { SubProgram \"gles \" { "
                                                               "\"!!GLES\nvoid main() {}\" } } }"));
    Orvix::Material* material = Orvix::Material::CreateMaterial(aware, 0);
    // The queued object keeps its own material, shader and subshader, so all three are replaced.
    // Resetting the subshader keeps a choice made for the old shader from being used with the new
    // one.
    m_Objects[0].material = material;
    m_Objects[0].shader = aware;
    m_Objects[0].subShader = kQueuedNoSubShader;
    Render();
    // The job list was still empty after the first render, so it needs no clearing. Comparing the
    // whole list shows both that the near light asked for a map and that the far one did not.
    EXPECT_EQ((std::vector<const Light*>{m_VisibleLights.lights[nearLight].light}), m_Service.jobs);
    DestroyObjectNow(material);
}
