// Light culling: which listed lights a camera's list holds, in which order
// and with which flags, rectangles and fades; and the same list for any
// number of job workers.
#include "Runtime/Lighting/LightCulling/LightCulling.h"

#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/Services/Settings/QualitySettings.h"
#include "tests/Runtime/Lighting/Light/LightTestSupport.h"

#include <random>
#include <sstream>
#include <string>

namespace
{
// CullLights takes only parameters and an output list, so it finds the lights through shared
// state. Each test therefore makes its lights before it culls, and a light made in a test takes
// part in every later cull of that test.
class LightCullingTest : public LightTest
{
protected:
    // A camera at the origin looking along +Z (60 degrees, 0.3 .. 1000).
    LightCullingParameters CameraParameters()
    {
        Camera& camera = MakeCamera("camera");
        LightCullingParameters parameters;
        FillLightCullingParameters(camera, parameters);
        return parameters;
    }

    // The default range of 1 makes distances in world units equal distances in radii, which the
    // fade and sphere tests rely on. Precalc runs last, once position and range are set; callers
    // that change intensity, mask, type or shadows afterwards do not run it again.
    Light& MakeLightAt(int type, const Vector3f& position, float range = 1.0f)
    {
        Light& light = MakeLight(type);
        light.GetTransformPtr()->SetPosition(position);
        light.SetRange(range);
        light.Precalc();
        return light;
    }

    Light& MakeDirectional(float intensity, int shadows)
    {
        Light& light = MakeLight(kLightDirectional);
        light.SetIntensity(intensity);
        light.SetShadows(shadows);
        return light;
    }
};

// Every field, as text, so padding bytes never count.
std::vector<std::string> Describe(const VisibleLightList& list)
{
    std::vector<std::string> lines;
    for (const VisibleLight& e : list.lights)
    {
        std::ostringstream line;
        // The casts make byte-sized flags print as numbers instead of raw characters. The light
        // prints as its address, so two descriptions compare only within one process and over the
        // same light objects. Floats print with the stream's default six significant digits, and
        // the comparison is that fine.
        line << e.light << ' ' << int(e.shadowsInRange) << int(e.onScreen) << ' ' << e.lightmapClass
             << ' ' << e.cullingMask << ' ' << int(e.intersectsNear) << int(e.intersectsFar) << ' '
             << e.bounds.m_Center.x << ',' << e.bounds.m_Center.y << ',' << e.bounds.m_Center.z << ' '
             << e.bounds.m_Extent.x << ',' << e.bounds.m_Extent.y << ',' << e.bounds.m_Extent.z << ' '
             << e.screenRect.x << ',' << e.screenRect.y << ',' << e.screenRect.width << ','
             << e.screenRect.height << ' ' << int(e.hasCookie) << e.renderMode << e.type << ' '
             << e.lightIndex << ' ' << e.range << ' ' << e.luminance << ' ' << int(e.offScreen) << ' '
             << e.fade;
        lines.push_back(line.str());
    }
    return lines;
}

// Keeps the list's order, so comparing with an expected vector checks both which lights were
// listed and how they were sorted.
std::vector<Light*> LightsOf(const VisibleLightList& list)
{
    std::vector<Light*> lights;
    for (const VisibleLight& entry : list.lights)
        lights.push_back(entry.light);
    return lights;
}
} // namespace

TEST_F(LightCullingTest, NoLightsGiveAnEmptyList)
{
    VisibleLightList list;
    // A stale count, to prove that CullLights resets the list it is given instead of adding to it.
    list.spotCount = 3;
    CullLights(CameraParameters(), list);
    EXPECT_TRUE(list.lights.empty());
    EXPECT_FALSE(list.hasMainLight);
    EXPECT_EQ(list.directionalCount + list.spotCount + list.pointCount + list.offScreenSpotCount +
                  list.offScreenPointCount,
              0);
}

TEST_F(LightCullingTest, ShadowedDirectionalLightWinsMainLightAtSixteenTimesItsLuminance)
{
    Light& bright = MakeDirectional(1.0f, kShadowsNone);
    // Half as bright and made second, so only its shadows can bring it to the front: weighted
    // sixteen times it counts as 0.5 * 16 = 8 against 1.
    Light& shadowed = MakeDirectional(0.5f, kShadowsHard);
    VisibleLightList list;
    CullLights(CameraParameters(), list);
    EXPECT_EQ(LightsOf(list), (std::vector<Light*>{&shadowed, &bright}));
    EXPECT_TRUE(list.hasMainLight);
    EXPECT_TRUE(list.directionalShadows);
    EXPECT_EQ(list.directionalCount, 2);
    const VisibleLight& entry = list.lights[0];
    EXPECT_EQ(entry.onScreen, 1);
    EXPECT_EQ(entry.shadowsInRange, 1);
    EXPECT_EQ(entry.screenRect, Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_EQ(entry.fade, 1.0f);
    // The shadow weight serves only to choose the main light; the entry keeps the plain luminance
    // of 0.5, not 8.
    EXPECT_FLOAT_EQ(entry.luminance, 0.5f);

    // Never-per-pixel lights cannot be the main light; list order stays.
    bright.SetRenderMode(kLightRenderModeNotImportant);
    shadowed.SetRenderMode(kLightRenderModeNotImportant);
    // Culls into the same list again, so hasMainLight has to go back from true to false. With no
    // main light to move to the front, the lights stay in the order they were made.
    CullLights(CameraParameters(), list);
    EXPECT_EQ(LightsOf(list), (std::vector<Light*>{&bright, &shadowed}));
    EXPECT_FALSE(list.hasMainLight);
    EXPECT_EQ(FindMainLight(nullptr, 0), -1);
}

TEST_F(LightCullingTest, LightsOutsideOneCullingPlaneFadeUntilTwoRadii)
{
    LightCullingParameters parameters = CameraParameters();
    // Only "x >= 0" culls.
    parameters.cullingPlanes[0] = Plane(Vector3f(1.0f, 0.0f, 0.0f), 0.0f);
    // With a count of 1 the camera's remaining planes are ignored. The plane's signed distance is
    // simply x, so a light of range 1 at x = -1.5 lies 1.5 radii outside.
    parameters.cullingPlaneCount = 1;
    Light& fading = MakeLightAt(kLightPoint, Vector3f(-1.5f, 0.0f, 20.0f));
    // Exactly two radii outside, where the fade reaches 0: the limit itself is already dropped.
    MakeLightAt(kLightPoint, Vector3f(-2.0f, 0.0f, 20.0f));
    VisibleLightList list;
    CullLights(parameters, list);
    ASSERT_EQ(list.lights.size(), 1u);
    const VisibleLight& entry = list.lights[0];
    EXPECT_EQ(entry.light, &fading);
    EXPECT_EQ(entry.onScreen, 0);
    EXPECT_EQ(entry.offScreen, 1);
    // The fade falls from 1 at one radius outside to 0 at two: 2 - 1.5 / 1 = 0.5.
    EXPECT_FLOAT_EQ(entry.fade, 0.5f);
    EXPECT_EQ(entry.screenRect, Rectf(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(list.offScreenPointCount, 1);
    EXPECT_EQ(list.pointCount, 0);
}

TEST_F(LightCullingTest, VisibleLightsAreOrderedSpotThenPointWithTheirRectangles)
{
    // Made before the spot light, so finding it second in the list shows that type decides the
    // order, not creation.
    Light& point = MakeLightAt(kLightPoint, Vector3f(0.0f, 0.0f, 10.0f), 2.0f);
    Light& spot = MakeLightAt(kLightSpot, Vector3f(0.0f, 0.0f, 5.0f), 4.0f);
    // Narrower than 1e-5 of the viewport: dropped.
    MakeLightAt(kLightPoint, Vector3f(0.0f, 0.0f, 500.0f), 1e-6f);
    VisibleLightList list;
    CullLights(CameraParameters(), list);
    ASSERT_EQ(LightsOf(list), (std::vector<Light*>{&spot, &point}));
    EXPECT_EQ(list.spotCount, 1);
    EXPECT_EQ(list.pointCount, 1);
    const VisibleLight& pointEntry = list.lights[1];
    EXPECT_EQ(pointEntry.onScreen, 1);
    // Counts among the existing lights, not within the visible list: this light was made first but
    // is listed second.
    EXPECT_EQ(pointEntry.lightIndex, 0);
    EXPECT_EQ(pointEntry.position, Vector3f(0.0f, 0.0f, 10.0f));
    EXPECT_EQ(pointEntry.bounds.m_Extent, Vector3f(2.0f, 2.0f, 2.0f));
    // Centred on the view, so the rectangle is too.
    const Rectf& rect = pointEntry.screenRect;
    EXPECT_NEAR(rect.x + rect.width * 0.5f, 0.5f, 1e-5f);
    EXPECT_NEAR(rect.y + rect.height * 0.5f, 0.5f, 1e-5f);
    // A radius of 2 at distance 10 under a 60 degree view covers about 0.2 / tan(30) = 0.35 of the
    // viewport's height, so 0.1 leaves room for the aspect ratio.
    EXPECT_GT(rect.width, 0.1f);
    EXPECT_FALSE(pointEntry.intersectsNear);
    // The spot's cone starts at the light, 5 units in front.
    const VisibleLight& spotEntry = list.lights[0];
    // The bounds enclose the cone from its tip at z = 5 to 5 + 4 = 9. A sphere of the same range
    // would have begun at z = 1.
    EXPECT_NEAR(spotEntry.bounds.GetMin().z, 5.0f, 1e-5f);
    EXPECT_NEAR(spotEntry.bounds.GetMax().z, 9.0f, 1e-5f);
    EXPECT_EQ(spotEntry.shadowsInRange, 1);
}

TEST_F(LightCullingTest, ListedLightsTheCameraCannotUseStayOut)
{
    LightCullingParameters parameters = CameraParameters();
    parameters.cullingMask = 0x0F;
    // The masks 0xF0 and 0x0F share no bit. Every light in this test stands in plain view at z =
    // 10, so each one is left out for its own property and not by the planes.
    MakeLightAt(kLightPoint, Vector3f(0.0f, 0.0f, 10.0f)).SetCullingMask(0xF0);
    MakeLightAt(kLightPoint, Vector3f(0.0f, 0.0f, 10.0f)).SetIntensity(0.0f);
    Light& baked = MakeLightAt(kLightPoint, Vector3f(0.0f, 0.0f, 10.0f));
    baked.SetActuallyLightmapped(true);
    // Value 2 keeps a lightmapped light out altogether, while value 1 can still be listed, as the
    // mixed light test shows.
    baked.SetLightmapping(2);
    MakeLightAt(kLightArea, Vector3f(0.0f, 0.0f, 10.0f));
    Light& unknown = MakeLightAt(kLightPoint, Vector3f(0.0f, 0.0f, 10.0f));
    unknown.SetType(6);
    VisibleLightList list;
    CullLights(parameters, list);
    EXPECT_TRUE(list.lights.empty());
    // Exactly one error: the type 6 light is reported, while the area light and the others are
    // skipped silently.
    EXPECT_EQ(Errors(), std::vector<std::string>{"Unsupported light type"});
}

TEST_F(LightCullingTest, MixedLightWithoutShadowsInRangeIsListedOffScreen)
{
    LightCullingParameters parameters = CameraParameters();
    // Puts the light at z = 10 beyond shadow range. It is still inside the view, so the cleared
    // onScreen flag and the empty rectangle come from its mixed lightmapping and not from the
    // culling planes.
    parameters.shadowDistance = 0.0f;
    Light& mixed = MakeLightAt(kLightPoint, Vector3f(0.0f, 0.0f, 10.0f));
    mixed.SetActuallyLightmapped(true);
    mixed.SetLightmapping(1);
    VisibleLightList list;
    CullLights(parameters, list);
    ASSERT_EQ(list.lights.size(), 1u);
    EXPECT_EQ(list.lights[0].lightmapClass, 1);
    EXPECT_EQ(list.lights[0].shadowsInRange, 0);
    EXPECT_EQ(list.lights[0].onScreen, 0);
    EXPECT_EQ(list.lights[0].screenRect, Rectf(0.0f, 0.0f, 0.0f, 0.0f));
}

TEST_F(LightCullingTest, ShadowCullingSphereClearsShadowsOfLightsOutsideIt)
{
    LightCullingParameters parameters = CameraParameters();
    parameters.hasShadowCullingSphere = true;
    parameters.shadowCullingSphere = Sphere(Vector3f(0.0f, 0.0f, 10.0f), 1.0f);
    MakeLightAt(kLightPoint, Vector3f(0.0f, 0.0f, 10.0f));
    // Its centre is 10 from the sphere's, more than the two radii together (1 + 1), so they do not
    // touch. The light stays listed and loses only its shadow flag.
    MakeLightAt(kLightPoint, Vector3f(0.0f, 0.0f, 20.0f));
    VisibleLightList list;
    CullLights(parameters, list);
    ASSERT_EQ(list.lights.size(), 2u);
    EXPECT_EQ(list.lights[0].shadowsInRange, 1);
    EXPECT_EQ(list.lights[1].shadowsInRange, 0);
}

TEST_F(LightCullingTest, BrightestDirectionalLightCanRequireActiveLights)
{
    EXPECT_EQ(FindBrightestDirectionalLight(false), nullptr);
    MakeDirectional(1.0f, kShadowsNone);
    Light& brightest = MakeDirectional(2.0f, kShadowsNone);
    // Brighter than both directional lights, to show that other types are not considered.
    MakeLightAt(kLightPoint, Vector3f(0.0f, 0.0f, 1.0f)).SetIntensity(8.0f);
    EXPECT_EQ(FindBrightestDirectionalLight(true), &brightest);
    // An empty culling mask makes the light inactive: it is found only when active lights are not
    // required.
    brightest.SetCullingMask(0);
    EXPECT_EQ(FindBrightestDirectionalLight(false), &brightest);
    EXPECT_NE(FindBrightestDirectionalLight(true), &brightest);
}

// The race it guards against: job ranges writing into shared lists, or the
// combine step concatenating ranges out of order.
TEST_F(LightCullingTest, ListsAreIdenticalForZeroTwoAndEightWorkers)
{
    std::mt19937 random(51);
    std::uniform_real_distribution<float> coordinate(-60.0f, 60.0f);
    std::uniform_real_distribution<float> range(0.5f, 12.0f);
    for (int i = 0; i < 300; ++i)
    {
        // The lights are made once, outside the worker loop, so every pass culls the same objects.
        // The order in which the arguments draw random numbers is unspecified, so positions may
        // differ between compilers, but not between passes. The shift of 40 puts most lights in
        // front of the camera and leaves some behind it.
        Light& light = MakeLightAt(i % 3 == 0 ? kLightSpot : kLightPoint,
                                   Vector3f(coordinate(random), coordinate(random), coordinate(random) + 40.0f),
                                   range(random));
        light.SetShadows(i % 2);
    }
    const LightCullingParameters parameters = CameraParameters();
    std::vector<std::vector<std::string>> results;
    for (int workers : {0, 2, 8})
    {
        // The processor count includes the calling thread, hence one more than the workers. It
        // must be set before the scheduler is created.
        SetJobSchedulerProcessorCountOverride(workers + 1);
        JobSchedulerCreate();
        VisibleLightList list;
        CullLights(parameters, list);
        JobSchedulerDestroy();
        // The override outlives the scheduler, so it is put back for the tests that follow.
        SetJobSchedulerProcessorCountOverride(-1);
        results.push_back(Describe(list));
        // Guards against a hollow pass: empty or nearly empty lists would be identical for any
        // number of workers.
        EXPECT_GT(list.pointCount + list.spotCount, 10) << workers;
        EXPECT_GT(list.offScreenPointCount + list.offScreenSpotCount, 0) << workers;
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
}

TEST_F(LightCullingTest, CameraCullWithLightsListsThemAndRecordsTheShadowedOnes)
{
    auto* quality = static_cast<QualitySettings*>(Object::CreateByClassID(
        QualitySettings::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
    SetGlobalManager(kManagerQualitySettings, quality);
    // Leaves a single level, so changing the shadows of level 0 in the loop affects the level in
    // use.
    quality->GetLevels().clear();
    quality->GetLevels().push_back(QualitySetting());
    Camera& camera = MakeCamera("camera");
    camera.SetRenderingPath(1);
    Light& shadowed = MakeLightAt(kLightPoint, Vector3f(0.0f, 0.0f, 10.0f), 2.0f);
    shadowed.SetShadows(kShadowsSoft);
    Light& plain = MakeLightAt(kLightPoint, Vector3f(1.0f, 0.0f, 10.0f), 2.0f);
    // Behind the camera by far more than two radii (4 units), so it is not even listed as off
    // screen.
    MakeLightAt(kLightPoint, Vector3f(0.0f, 0.0f, -50.0f), 2.0f);
    JobSchedulerCreate();
    // Spot and point lights get records only while the quality level has
    // shadows and the path is not vertex-lit.
    const struct
    {
        int shadows;
        int path;
        bool record;
    } cases[] = {{2, 1, true}, {0, 1, false}, {2, 0, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "shadows " << c.shadows << " path " << c.path);
        quality->GetLevels()[0].shadows = c.shadows;
        camera.SetRenderingPath(c.path);
        // A fresh output for each case, so a shadow record from the first case cannot show up in
        // the two that expect none.
        CullingOutput output;
        output.Init();
        camera.CullForFrame(output);
        ASSERT_TRUE(output.isCulled);
        ASSERT_NE(output.visibleLights, nullptr);
        EXPECT_EQ(LightsOf(*output.visibleLights), (std::vector<Light*>{&shadowed, &plain}));
        if (c.record)
        {
            ASSERT_EQ(output.shadowedLights.size(), 1u);
            EXPECT_EQ(output.shadowedLights[0]->lightIndex, 0);
            EXPECT_EQ(output.visibleLights->lights[0].shadowData, output.shadowedLights[0]);
        }
        else
        {
            EXPECT_TRUE(output.shadowedLights.empty());
            EXPECT_EQ(output.visibleLights->lights[0].shadowData, nullptr);
        }
        EXPECT_EQ(output.visibleLights->lights[1].shadowData, nullptr);
        // Jobs started by the cull may still use the output, so they have to finish before Release
        // drops the lists.
        output.WaitForJobs();
        output.Release();
        EXPECT_EQ(output.visibleLights, nullptr);
    }
    JobSchedulerDestroy();
}
