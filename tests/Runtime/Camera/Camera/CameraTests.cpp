/*
 * Checks a camera's settings, matrices, point conversions, copying and clearing through its public
 * methods, against a recording device and a 1000 x 800 screen. Most tests set a camera up, ask it
 * for a derived value and compare that with one worked out by hand. Tests that run several cases
 * on one camera set every input of the case again each round, and empty the device's recorded
 * clears, so that no round sees the one before it. Tests that need player or quality settings
 * install them as global managers and clear those pointers at the end.
 */
#include "Runtime/Camera/Camera/Camera.h"

#include "CameraTestSupport.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/GfxDevice/Core/GfxDeviceTypes.h"
#include "Runtime/Services/Settings/PlayerSettings.h"
#include "Runtime/Services/Settings/QualitySettings.h"

#include <cmath>

namespace
{
typedef CameraTest CameraComponent;

Matrix4x4f Perspective(float fov, float aspect, float zNear, float zFar)
{
    Matrix4x4f m;
    return m.SetPerspective(fov, aspect, zNear, zFar);
}

void ExpectMatrixNear(const Matrix4x4f& expected, const Matrix4x4f& actual, float tolerance)
{
    // Compares the 16 elements one by one; a tolerance of 0 demands exact equality.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected[i], actual[i], tolerance) << "element " << i;
}
} // namespace

TEST_F(CameraComponent, PixelRectIsTheViewportOfTheScreenClippedToIt)
{
    struct Case
    {
        Rectf viewport;
        GfxRectInt expected;
    };
    // The second viewport spans 500 to 1500 by 400 to 1200, and clipping to the screen leaves 500
    // x 400. The third spans -500 to 500 across, so it starts at 0 with width 500. The last begins
    // beyond the right edge: its width becomes 0 while x stays at 1500.
    const Case cases[] = {
        {{0, 0, 1, 1}, {0, 0, 1000, 800}},
        {{0.5f, 0.5f, 1, 1}, {500, 400, 500, 400}},
        {{-0.5f, 0.25f, 1, 0.5f}, {0, 200, 500, 400}},
        {{1.5f, 0, 1, 1}, {1500, 0, 0, 800}},
    };
    Camera& camera = MakeCamera("cam");
    for (const Case& c : cases)
    {
        camera.SetNormalizedViewportRect(c.viewport);
        const GfxRectInt rect = camera.GetPixelRect();
        EXPECT_EQ(rect, c.expected)
            << rect.x << " " << rect.y << " " << rect.width << " " << rect.height;
    }
    // The clipped rect is 500 x 400, which gives 1.25; the unclipped viewport would give the same
    // ratio, as does the full screen.
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0.5f, 1, 1));
    EXPECT_FLOAT_EQ(camera.GetAspect(), 1.25f);
    camera.SetAspect(2.0f);
    camera.SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
    EXPECT_FLOAT_EQ(camera.GetAspect(), 2.0f); // explicit until reset
    camera.ResetAspect();
    EXPECT_FLOAT_EQ(camera.GetAspect(), 1.25f);
}

TEST_F(CameraComponent, DegenerateSettingsOnlyFailIsValidToRender)
{
    struct Case
    {
        const char* what;
        void (*apply)(Camera&);
        bool valid;
    };
    // A near plane of 0 is refused for a perspective camera but allowed for an orthographic one. A
    // far plane of 0.3 equals the default near plane, which leaves no depth range. The last two
    // viewports start at x = 1000 and end at y = 0, so nothing of them remains on the target.
    const Case cases[] = {
        {"defaults", [](Camera&) {}, true},
        {"near 0", [](Camera& c) { c.SetNear(0.0f); }, false},
        {"orthographic near 0",
         [](Camera& c)
         {
             c.SetOrthographic(true);
             c.SetNear(0.0f);
         },
         true},
        {"far at near", [](Camera& c) { c.SetFar(0.3f); }, false},
        {"field of view 0", [](Camera& c) { c.SetFov(0.0f); }, false},
        {"orthographic size 0",
         [](Camera& c)
         {
             c.SetOrthographic(true);
             c.SetOrthographicSize(0.0f);
         },
         false},
        {"viewport of no width", [](Camera& c) { c.SetNormalizedViewportRect(Rectf(0, 0, 0, 1)); },
         false},
        {"viewport right of the target",
         [](Camera& c) { c.SetNormalizedViewportRect(Rectf(1, 0, 1, 1)); }, false},
        {"viewport below the target",
         [](Camera& c) { c.SetNormalizedViewportRect(Rectf(0, -1, 1, 1)); }, false},
    };
    for (const Case& c : cases)
    {
        Camera& camera = MakeCamera(c.what);
        c.apply(camera);
        EXPECT_EQ(camera.IsValidToRender(), c.valid) << c.what;
    }
    // Covers all the cases together: bad settings make the camera invalid without logging an
    // error.
    EXPECT_TRUE(Errors().empty());
}

TEST_F(CameraComponent, ConsistencyClampsPathAndClipPlanes)
{
    struct Case
    {
        int path;
        float zNear;
        float zFar;
        bool orthographic;
        int expectedPath;
        float expectedNear;
        float expectedFar;
    };
    // Paths are clamped to -1 through 3. In the first row the perspective near plane is raised
    // from 0 to 0.01, and the far plane then to 0.01 above that, 0.02. An orthographic camera may
    // keep a negative near plane, but its far plane must still lie beyond it, so 5 and 5 become 5
    // and 5.01.
    const Case cases[] = {
        {7, 0.0f, 0.0f, false, 3, 0.01f, 0.02f},
        {-5, 0.3f, 1000.0f, false, -1, 0.3f, 1000.0f},
        {2, -1.0f, -0.5f, true, 2, -1.0f, -0.5f},
        {1, 5.0f, 5.0f, true, 1, 5.0f, 5.01f},
    };
    Camera& camera = MakeCamera("cam");
    for (const Case& c : cases)
    {
        camera.SetRenderingPath(c.path);
        camera.SetOrthographic(c.orthographic);
        camera.SetNear(c.zNear);
        camera.SetFar(c.zFar);
        camera.CheckConsistency();
        EXPECT_EQ(camera.GetRenderingPathSetting(), c.expectedPath);
        EXPECT_FLOAT_EQ(camera.GetNear(), c.expectedNear);
        EXPECT_FLOAT_EQ(camera.GetFar(), c.expectedFar);
    }
}

TEST_F(CameraComponent, CustomProjectionHidesSettingsUntilReset)
{
    Camera& camera = MakeCamera("cam");
    camera.SetAspect(1.5f);
    ExpectMatrixNear(Perspective(60, 1.5f, 0.3f, 1000), camera.GetProjectionMatrix(), 1e-6f);

    const Matrix4x4f custom = Perspective(30, 2, 2, 50);
    camera.SetProjectionMatrix(custom);
    // The new field of view is stored but has no effect on the custom matrix; it shows up after
    // the reset below, as 90.
    camera.SetFov(90.0f);
    ExpectMatrixNear(custom, camera.GetProjectionMatrix(), 0.0f);
    // Both planes are recovered from the custom matrix, since the settings still say 0.3 and 1000.
    EXPECT_NEAR(camera.GetProjectionNear(), 2.0f, 1e-4f);
    EXPECT_NEAR(camera.GetProjectionFar(), 50.0f, 1e-2f);
    Matrix4x4f viewProjection;
    MulMatrix4x4(custom, camera.GetWorldToCameraMatrix(), viewProjection);
    ExpectMatrixNear(viewProjection, camera.GetWorldToClipMatrix(), 1e-6f);

    // An oblique near plane keeps the last plain matrix for near-plane work.
    Matrix4x4f oblique = custom;
    // These two elements of the third row are 0 in a plain perspective matrix; setting them tilts
    // the near plane.
    oblique.Get(2, 0) = 0.25f;
    oblique.Get(2, 1) = -0.25f;
    camera.SetProjectionMatrix(oblique);
    EXPECT_EQ(camera.GetProjectionNear(), camera.GetNear()); // off-diagonal: the settings
    // The settings now match the planes of the custom matrix. The expected result still has field
    // of view 30 and aspect 2, which can come only from the remembered plain matrix, as the
    // settings hold 90 and 1.5.
    camera.SetNear(2.0f);
    camera.SetFar(50.0f);
    Matrix4x4f nearer;
    camera.CalculateProjectionForNearPlane(nearer, 4.0f);
    ExpectMatrixNear(Perspective(30, 2, 4, 50), nearer, 1e-5f);

    camera.ResetProjectionMatrix();
    ExpectMatrixNear(Perspective(90, 1.5f, 2, 50), camera.GetProjectionMatrix(), 1e-6f);
    // After the reset the remembered matrix no longer counts: the field of view and aspect come
    // from the settings again, with the near plane replaced by 1.
    camera.CalculateProjectionForNearPlane(nearer, 1.0f);
    ExpectMatrixNear(Perspective(90, 1.5f, 1, 50), nearer, 1e-6f);
}

TEST_F(CameraComponent, ConversionsFollowTheTransformAndFailOnTheCameraPlane)
{
    Camera& camera = MakeCamera("cam");
    Transform& transform = *camera.GetTransformPtr();
    transform.SetPosition(Vector3f(0, 0, 5));
    // Looks down +z: a point 5 ahead lands mid-screen at depth 5.
    Vector3f screen;
    ASSERT_TRUE(camera.WorldToScreenPoint(Vector3f(0, 0, 10), screen));
    EXPECT_NEAR(screen.x, 500.0f, 1e-3f);
    EXPECT_NEAR(screen.y, 400.0f, 1e-3f);
    EXPECT_NEAR(screen.z, 5.0f, 1e-4f);
    // The point is level with the camera at z = 5, so its view depth is 0 and the perspective
    // division has no result. The call returns false and zeroes the output.
    EXPECT_FALSE(camera.WorldToScreenPoint(Vector3f(1, 0, 5), screen));
    EXPECT_EQ(screen, Vector3f(0, 0, 0));

    transform.SetPosition(Vector3f(0, 0, 8)); // the cached view follows
    ASSERT_TRUE(camera.WorldToScreenPoint(Vector3f(0, 0, 10), screen));
    EXPECT_NEAR(screen.z, 2.0f, 1e-4f);

    // A round trip from pixels through the world and back at depth 7. The viewport position of the
    // same point is 250 / 1000 = 0.25 and 600 / 800 = 0.75.
    const Vector3f world = camera.ScreenToWorldPoint(Vector3f(250, 600, 7));
    const Vector3f back = camera.WorldToScreenPoint(world);
    EXPECT_NEAR(back.x, 250.0f, 1e-2f);
    EXPECT_NEAR(back.y, 600.0f, 1e-2f);
    EXPECT_NEAR(back.z, 7.0f, 1e-3f);
    const Vector3f viewport = camera.WorldToViewportPoint(world);
    EXPECT_NEAR(viewport.x, 0.25f, 1e-4f);
    EXPECT_NEAR(viewport.y, 0.75f, 1e-4f);

    const Ray ray = camera.ScreenPointToRay(Vector3f(500, 400, 0));
    // The ray starts on the near plane, not at the camera: 8 + 0.3 = 8.3.
    EXPECT_NEAR(ray.origin.z, 8.3f, 1e-4f);
    EXPECT_NEAR(ray.direction.z, 1.0f, 1e-5f);
    camera.SetOrthographic(true);
    // An orthographic ray from the corner still points straight along z. Its origin moves instead,
    // to 5 units below the camera, which is half the view height.
    const Ray orthoRay = camera.ScreenPointToRay(Vector3f(0, 0, 0));
    EXPECT_NEAR(orthoRay.direction.z, 1.0f, 1e-6f);
    EXPECT_NEAR(orthoRay.origin.y, -5.0f, 1e-4f);
}

TEST_F(CameraComponent, CopyFromTakesSettingsButNotHDRAndRefusesNull)
{
    Camera& source = MakeCamera("source", 3.0f);
    source.GetTransformPtr()->SetPosition(Vector3f(1, 2, 3));
    source.SetFov(45.0f);
    source.SetBackgroundColor(ColorRGBAf(0.5f, 0.25f, 0.125f, 1));
    source.SetCullingMask(0x5);
    source.SetHDR(true);
    source.SetRenderingPath(2);
    Camera& copy = MakeCamera("copy");

    copy.CopyFrom(nullptr);
    EXPECT_EQ(Errors(), std::vector<std::string>{"Camera to copy from must not be null"});
    // The refused copy leaves the default field of view in place.
    EXPECT_EQ(copy.GetFov(), 60.0f);

    copy.CopyFrom(&source);
    EXPECT_EQ(copy.GetFov(), 45.0f);
    EXPECT_EQ(copy.GetDepth(), 3.0f);
    EXPECT_EQ(copy.GetCullingMask(), 0x5u);
    EXPECT_EQ(copy.GetRenderingPathSetting(), 2);
    EXPECT_EQ(copy.GetBackgroundColor().g, 0.25f);
    EXPECT_FALSE(copy.GetHDR());
    EXPECT_EQ(copy.GetPosition(), Vector3f(1, 2, 3));
}

TEST_F(CameraComponent, ResetRestoresDefaultsButKeepsTheCullingMask)
{
    Camera& camera = MakeCamera("cam");
    // Each setting is moved off its default first, or the checks after Reset would pass without it
    // doing anything.
    camera.SetCullingMask(0x3);
    camera.SetFov(10.0f);
    camera.SetClearFlags(kClearNothing);
    camera.SetNormalizedViewportRect(Rectf(0.1f, 0.1f, 0.5f, 0.5f));
    camera.Reset();
    EXPECT_EQ(camera.GetCullingMask(), 0x3u);
    EXPECT_EQ(camera.GetFov(), 60.0f);
    EXPECT_EQ(camera.GetClearFlags(), static_cast<std::uint32_t>(kClearSkybox));
    EXPECT_EQ(camera.GetNormalizedViewportRect(), Rectf(0, 0, 1, 1));
}

TEST_F(CameraComponent, TooManyTargetBuffersAreRefused)
{
    Camera& camera = MakeCamera("cam");
    RenderSurfaceBase* surfaces[9] = {};
    // The call is refused as a whole: the camera keeps the back buffer surfaces and a single
    // colour target.
    camera.SetTargetBuffersImpl(nullptr, 9, surfaces, nullptr, nullptr);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(camera.GetTargetColorSurfaceCount(), 1);
    EXPECT_EQ(camera.GetTargetColorSurface(0), &m_BackBufferColor);
    EXPECT_EQ(camera.GetTargetDepthSurface(), &m_BackBufferDepth);
}

TEST_F(CameraComponent, ClearFollowsTheFlagsWithinThePixelRect)
{
    struct Case
    {
        std::uint32_t flags;
        bool colorOnly;
        int expected; // -1: no clear
    };
    // The expected value is a bit mask in which 1 is colour and 6 is the rest. Depth only
    // therefore gives 6, and restricting it to colour leaves no bits and so no clear. The unknown
    // flag value 9 clears everything, like the skybox.
    const Case cases[] = {
        {kClearSkybox, false, 7},
        {kClearSolidColor, false, 7},
        {kClearDepthOnly, false, 6},
        {kClearNothing, false, -1},
        {9, false, 7},
        {kClearSolidColor, true, 1},
        {kClearDepthOnly, true, -1},
    };
    Camera& camera = MakeCamera("cam");
    camera.SetNormalizedViewportRect(Rectf(0.25f, 0.25f, 0.5f, 0.5f));
    for (const Case& c : cases)
    {
        m_Device.clears.clear();
        camera.SetClearFlags(c.flags);
        camera.Clear(c.colorOnly);
        if (c.expected < 0)
        {
            EXPECT_TRUE(m_Device.clears.empty()) << c.flags;
            continue;
        }
        ASSERT_EQ(m_Device.clears.size(), 1u) << c.flags;
        EXPECT_EQ(m_Device.clears[0].flags, c.expected) << c.flags;
        EXPECT_TRUE(m_Device.clears[0].scissorOn);
        // A quarter of 1000 x 800 is 250 and 200, and half is 500 x 400. The scissor is on during
        // the clear and must be off again afterwards.
        EXPECT_EQ(m_Device.clears[0].scissor, (GfxRectInt{250, 200, 500, 400}));
        EXPECT_FALSE(m_Device.scissorOn);
    }

    // A camera that cannot render clears nothing.
    m_Device.clears.clear();
    camera.SetNear(0.0f);
    camera.Clear(false);
    EXPECT_TRUE(m_Device.clears.empty());
}

TEST_F(CameraComponent, LinearColorSpaceClearsWithTheLinearizedColor)
{
    auto* settings = static_cast<PlayerSettings*>(Object::CreateByClassID(
        PlayerSettings::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
    SetGlobalManager(kManagerPlayerSettings, settings);
    Camera& camera = MakeCamera("cam");
    camera.SetClearFlags(kClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0.5f, 0.0f, 1.0f, 0.5f));
    for (int colorSpace : {0, 1})
    {
        settings->m_ActiveColorSpace = colorSpace;
        m_Device.clears.clear();
        camera.Clear(false);
        ASSERT_EQ(m_Device.clears.size(), 1u);
        const ColorRGBAf& color = m_Device.clears[0].color;
        // The sRGB curve takes 0.5 to ((0.5 + 0.055) / 1.055) ^ 2.4, about 0.214. It maps 0 and 1
        // to themselves, so those channels are compared exactly.
        EXPECT_NEAR(color.r, colorSpace == 1 ? 0.214f : 0.5f, 1e-3f);
        EXPECT_EQ(color.g, 0.0f);
        EXPECT_EQ(color.b, 1.0f);
        EXPECT_EQ(color.a, 0.5f); // alpha is never converted
    }
    // Done here because TearDown destroys the objects before it clears these pointers.
    ClearGlobalManagerPointers();
}

TEST_F(CameraComponent, ShadowsReachTheNearerOfFarPlaneAndShadowDistance)
{
    Camera& camera = MakeCamera("cam");
    camera.SetFar(100.0f);
    float farPlane = 0.0f;
    // The return value is the shadow reach, while the argument receives the camera's own far
    // plane, which stays at 100 in every case below.
    EXPECT_EQ(camera.GetFarPlaneForShadows(farPlane), 100.0f); // no quality settings
    EXPECT_EQ(farPlane, 100.0f);

    auto* quality = static_cast<QualitySettings*>(Object::CreateByClassID(
        QualitySettings::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
    SetGlobalManager(kManagerQualitySettings, quality);
    quality->GetLevels().push_back(QualitySetting());
    ASSERT_EQ(quality->GetCurrentIndex(), 0);
    const struct
    {
        // The smaller distance wins: 40 against 100 gives 40, and 250 against 100 gives 100.
        float shadowDistance, expected;
    } cases[] = {{40.0f, 40.0f}, {100.0f, 100.0f}, {250.0f, 100.0f}};
    for (const auto& c : cases)
    {
        quality->GetLevels()[0].shadowDistance = c.shadowDistance;
        EXPECT_EQ(camera.GetFarPlaneForShadows(farPlane), c.expected) << c.shadowDistance;
        EXPECT_EQ(farPlane, 100.0f);
    }
    ClearGlobalManagerPointers();
}
