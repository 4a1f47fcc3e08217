// The flare manager without drawing: entries and their slots, the cameras'
// fade lists and their lifetime, visibility and fading, the image cells and
// the vertices of a flare, and the flares of lights.
#include "tests/Runtime/Camera/Flare/FlareTestSupport.h"

#include "Runtime/Core/Callbacks/EngineCallbacks.h"
#include "Runtime/Lighting/Light/Light.h"

#include <cmath>

namespace
{
// A handle is the index of a slot, and each camera's fade list runs parallel to the slots.
// Removing a flare only marks its slot unused; the reset of the fade happens when AddFlare takes
// the slot again, so a new flare does not start with the brightness of the old one.
TEST_F(FlareTest, SlotsAreReusedWithTheirFadesResetAndTheirLastValues)
{
    FlareManager manager;
    Camera& camera = MakeCamera("cam");
    EXPECT_EQ(manager.AddFlare(), 0);
    EXPECT_EQ(manager.AddFlare(), 1);
    const FlareEntry& fresh = manager.GetEntries()[1];
    EXPECT_EQ(fresh.layerBit, -1);
    EXPECT_EQ(fresh.ignoreMask, -1);
    EXPECT_EQ(fresh.fadeSpeed, 3.0f);
    EXPECT_EQ(fresh.brightness, 0.0f);
    EXPECT_TRUE(fresh.inUse);

    // A camera added after the flares gets one fade of 0 for each existing slot.
    manager.AddCamera(camera);
    EXPECT_EQ(*manager.GetFades(camera), (std::vector<float>{0.0f, 0.0f}));
    // The last four arguments are the layer bit, the ignore mask, the brightness and the fade
    // speed. A speed of 3 over 0.1 seconds raises the fade by 0.3.
    manager.UpdateFlare(0, 7, Vector3f(0, 0, 10), false, ColorRGBAf(1, 1, 1, 1), 1, 6, 1.0f, 3.0f);
    manager.UpdateVisibility(camera, 0.1f);
    EXPECT_FLOAT_EQ((*manager.GetFades(camera))[0], 0.3f);

    manager.RemoveFlare(0);
    EXPECT_FALSE(manager.GetEntries()[0].inUse);
    EXPECT_FLOAT_EQ((*manager.GetFades(camera))[0], 0.3f) << "fades stay with a removed slot";
    EXPECT_EQ(manager.AddFlare(), 0);
    EXPECT_EQ((*manager.GetFades(camera))[0], 0.0f);
    EXPECT_EQ(manager.GetEntries()[0].flare, 7) << "the slot keeps its last update";
    // Slot 0 is in use again and so is slot 1, so this flare gets a new slot, and the fade list of
    // the camera already added grows with it.
    EXPECT_EQ(manager.AddFlare(), 2);
    EXPECT_EQ(manager.GetFades(camera)->size(), 3u);
}

// One source and the fade expected after a single step of 0.1 seconds at speed 3: 0.3 if it is
// visible, 0 if it is not.
struct VisibilityCase
{
    const char* name;
    Vector3f position;
    bool directional;
    bool blocked;
    float expectedFade;
};

TEST_F(FlareTest, VisibilityNeedsTheSourceStrictlyInsideTheViewportBeforeTheFarPlaneAndUnblocked)
{
    // A square screen with an orthographic size of 5 shows x and y from -5 to 5. The two asserts
    // below make sure that the edge cases land on exactly 0 and 1, so they test the strict
    // comparison and not a rounding error.
    m_Screen->width = 1000;
    m_Screen->height = 1000;
    Camera& camera = MakeCamera("cam");
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(5.0f);
    camera.SetNear(0.5f);
    camera.SetFar(100.0f);
    ASSERT_EQ(camera.WorldToViewportPoint(Vector3f(-5.0f, 0.0f, 10.0f)).x, 0.0f);
    ASSERT_EQ(camera.WorldToViewportPoint(Vector3f(5.0f, 0.0f, 10.0f)).x, 1.0f);

    RecordingRaycast raycast;
    const VisibilityCase cases[] = {
        {"in view", Vector3f(1.0f, 1.0f, 10.0f), false, false, 0.3f},
        {"on the left edge (x = 0)", Vector3f(-5.0f, 0.0f, 10.0f), false, false, 0.0f},
        {"on the right edge (x = 1)", Vector3f(5.0f, 0.0f, 10.0f), false, false, 0.0f},
        {"beyond the far plane", Vector3f(0.0f, 0.0f, 150.0f), false, false, 0.0f},
        {"behind a collider", Vector3f(0.0f, 0.0f, 10.0f), false, true, 0.0f},
        {"directional, far plane ignored", Vector3f(0.0f, 0.0f, 1.0f), true, false, 0.3f},
        {"directional behind a collider", Vector3f(0.0f, 0.0f, 1.0f), true, true, 0.0f},
    };
    for (const VisibilityCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new manager for each case starts the fade at 0, so nothing carries over from the case
        // before.
        FlareManager manager;
        manager.AddCamera(camera);
        const int handle = manager.AddFlare();
        manager.UpdateFlare(handle, 1, c.position, c.directional, ColorRGBAf(1, 1, 1, 1), 1, 6,
                            1.0f, 3.0f);
        raycast.blocked = c.blocked;
        raycast.rays.clear();
        SetIRaycast(&raycast);
        manager.UpdateVisibility(camera, 0.1f);
        EXPECT_FLOAT_EQ((*manager.GetFades(camera))[0], c.expectedFade);
        // The ray is the last test, cast only for a source that passed the viewport and far plane
        // checks. A blocked source therefore has a ray too, although its fade stays 0.
        if (c.expectedFade > 0.0f || c.blocked)
        {
            ASSERT_EQ(raycast.rays.size(), 1u);
            // The ray takes the complement of the flare's ignore mask: layers in the mask 6 do not
            // block it, and all the others do.
            EXPECT_EQ(raycast.rays[0].mask, ~6u);
            if (c.directional)
            {
                // For a directional flare the position holds a direction. The ray runs against it,
                // so (0, 0, 1) becomes (0, 0, -1), with a fixed length in place of a distance to
                // the source.
                EXPECT_EQ(raycast.rays[0].direction, Vector3f(0.0f, 0.0f, -1.0f));
                EXPECT_EQ(raycast.rays[0].distance, 10000.0f);
            }
            else
            {
                // The camera is at the origin, so the distance to the source is the length of its
                // position. For (1, 1, 10) that is about 10.1, and the direction's z is 10 / 10.1
                // = 0.99. The ray stops at the source, so a collider behind it does not matter.
                const float distance = Magnitude(c.position);
                EXPECT_FLOAT_EQ(raycast.rays[0].distance, distance);
                EXPECT_FLOAT_EQ(raycast.rays[0].direction.z, c.position.z / distance);
            }
        }
        else
        {
            EXPECT_TRUE(raycast.rays.empty()) << "no ray for a source out of view";
        }
        // Without a raycast interface nothing blocks.
        SetIRaycast(nullptr);
        manager.UpdateVisibility(camera, 0.1f);
        if (c.blocked)
        {
            // The first update left a blocked flare at 0, so one visible step brings it to 0.3.
            EXPECT_FLOAT_EQ((*manager.GetFades(camera))[0], 0.3f);
        }
    }
}

// At speed 3 a step of 0.1 seconds adds 0.3 while the source is visible and takes off 0.15 while
// it is blocked. The fourth step would reach 1.2 and is held at 1, so fading out starts from
// exactly 1 and gives 0.85 next.
TEST_F(FlareTest, FlaresFadeInTwiceAsFastAsTheyFadeOut)
{
    Camera& camera = MakeCamera("cam");
    FlareManager manager;
    manager.AddCamera(camera);
    manager.UpdateFlare(manager.AddFlare(), 1, Vector3f(0.0f, 0.0f, 10.0f), false,
                        ColorRGBAf(1, 1, 1, 1), 1, 6, 1.0f, 3.0f);
    const float in[] = {0.3f, 0.6f, 0.9f, 1.0f, 1.0f};
    for (float expected : in)
    {
        manager.UpdateVisibility(camera, 0.1f);
        EXPECT_NEAR((*manager.GetFades(camera))[0], expected, 1e-6f);
    }
    RecordingRaycast raycast;
    raycast.blocked = true;
    SetIRaycast(&raycast);
    const float out[] = {0.85f, 0.7f, 0.55f};
    for (float expected : out)
    {
        manager.UpdateVisibility(camera, 0.1f);
        EXPECT_NEAR((*manager.GetFades(camera))[0], expected, 1e-6f);
    }
    // A camera without a fade list is left alone.
    Camera& other = MakeCamera("other");
    // Updating visibility does not create a fade list; that takes AddCamera.
    manager.UpdateVisibility(other, 0.1f);
    EXPECT_EQ(manager.GetFades(other), nullptr);
}

// Rendering a camera's flare layer keeps its fade list in step: an enabled layer creates the list,
// and a missing or disabled one drops it. The flare is added first so that a new list has one
// entry to check.
TEST_F(FlareTest, AFadeListLivesWhileTheCameraHasAnEnabledFlareLayer)
{
    Camera& camera = MakeCamera("cam");
    FlareManager& manager = GetFlareManager();
    manager.AddFlare();
    RenderCameraFlareLayer(camera);
    EXPECT_EQ(manager.GetFades(camera), nullptr) << "no flare layer";

    FlareLayerStandIn& layer = AddFlareLayer(camera);
    RenderCameraFlareLayer(camera);
    ASSERT_NE(manager.GetFades(camera), nullptr);
    EXPECT_EQ(*manager.GetFades(camera), std::vector<float>{0.0f});

    // The list goes at the next render that finds the layer disabled, so the render call below is
    // part of what is tested.
    layer.SetEnabled(false);
    RenderCameraFlareLayer(camera);
    EXPECT_EQ(manager.GetFades(camera), nullptr) << "the layer went";

    layer.SetEnabled(true);
    RenderCameraFlareLayer(camera);
    ASSERT_NE(manager.GetFades(camera), nullptr);
    // The camera goes; its address must not carry fades over to a later one.
    const Camera* address = &camera;
    DestroyObjectNow(&camera);
    EXPECT_EQ(manager.GetFades(*address), nullptr);
}

// The cleanup list holds plain functions, so the count has to live outside the test.
int s_CleanupAfterFlaresRuns = 0;

void CountCleanupAfterFlares()
{
    ++s_CleanupAfterFlaresRuns;
}

// The manager's cleanup callback must leave itself in the list while the list is being run. If it
// removed itself, the callback after it would move into its slot and be passed over.
TEST_F(FlareTest, EngineCleanupDestroysTheManagerAndRunsTheCallbacksAfterIt)
{
    GlobalCallbackList<EngineCallbackFunction>& cleanup = GetEngineCallbackLists().cleanupEngine;
    const GlobalCallbackList<EngineCallbackFunction> saved = cleanup;
    // Emptying the list leaves only the callbacks registered from here on, so the engine's other
    // cleanup does not run during the test. The saved copy is put back at the end.
    cleanup.count = 0;
    // Creating the manager registers its callback, and this has to come before the counting one so
    // that the counter stands behind it in the list.
    GetFlareManager();
    cleanup.Register(&CountCleanupAfterFlares);
    s_CleanupAfterFlaresRuns = 0;
    cleanup.Invoke();
    EXPECT_EQ(GetFlareManagerIfExists(), nullptr);
    EXPECT_EQ(s_CleanupAfterFlaresRuns, 1) << "the next callback is not skipped";
    GetFlareManager();
    // The two are the manager's callback and the counter. The manager made after the cleanup found
    // its callback still registered and did not add it again.
    EXPECT_EQ(cleanup.count, 2u) << "registered once";
    cleanup = saved;
}

// A cell is left, lower, right and upper edge in texture coordinates, pulled in by half a texel
// against bleeding from neighbours. Layout 1 leaves the left and lower edges of images 0 and 2
// where they are. Layout 3 is a 2 x 2 grid and layout 5 a 4 x 4 one: image 6 is column 2, row 1,
// so x runs from 0.5 to 0.75 and y from 0.25 to 0.5.
TEST(FlareGeometry, ImageCellsOfTheThreeLayouts)
{
    // The two half texels differ so that a mix-up of the axes would show.
    const float hx = 0.01f;
    const float hy = 0.02f;
    struct
    {
        int layout, image;
        float cell[4];
    } const cases[] = {
        {0, 0, {hx, hy, 1.0f - hx, 0.5f - hy}},
        {0, 3, {hx, 0.75f + hy, 0.5f - hx, 1.0f - hy}},
        {0, 2, {0.5f + hx, 0.5f + hy, 1.0f - hx, 0.75f - hy}},
        {1, 0, {0.0f, 0.0f, 1.0f - hx, 0.5f - hy}},
        {1, 2, {0.0f, 0.75f, 0.5f - hx, 1.0f - hy}},
        {1, 4, {0.75f + hx, 0.5f + hy, 1.0f - hx, 0.625f - hy}},
        {3, 3, {0.5f + hx, 0.5f + hy, 1.0f - hx, 1.0f - hy}},
        {5, 6, {0.5f + hx, 0.25f + hy, 0.75f - hx, 0.5f - hy}},
    };
    for (const auto& c : cases)
    {
        float cell[4];
        ComputeFlareImageCell(c.layout, c.image, hx, hy, cell);
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(cell[k], c.cell[k])
                << "layout " << c.layout << " image " << c.image << " edge " << k;
    }
}

TEST(FlareGeometry, GammaBrightness)
{
    EXPECT_EQ(FlareGammaBrightness(-1.0f), 0.0f);
    EXPECT_EQ(FlareGammaBrightness(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(FlareGammaBrightness(0.002f), 12.92f * 0.002f);
    EXPECT_FLOAT_EQ(FlareGammaBrightness(0.5f), 1.055f * std::pow(0.5f, 0.41666f) - 0.055f);
    EXPECT_FLOAT_EQ(FlareGammaBrightness(4.0f), std::pow(4.0f, 0.45454547f));
}

// An element's centre is the source's x and y times (1 - position), at the depth of the source: 0
// sits on the source, 1 on the view centre and 2 on the opposite side. Layout 2 with no half texel
// uses the whole texture, which keeps the expected coordinates at 0 and 1.
TEST(FlareGeometry, ElementsStringAlongTheLineThroughTheViewCentre)
{
    Flare flare;
    flare.textureLayout = 2;
    flare.halfTexelX = 0.0f;
    flare.halfTexelY = 0.0f;
    FlareElement atSource;
    atSource.size = 100.0f;
    atSource.color = ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f);
    FlareElement atCentre = atSource;
    atCentre.position = 1.0f;
    FlareElement mirrored = atSource;
    mirrored.position = 2.0f;
    mirrored.rotate = true;
    mirrored.useLightColor = true;
    mirrored.fade = true;
    flare.elements = {atSource, atCentre, mirrored};
    FlareEntry entry;
    entry.color = ColorRGBAf(0.5f, 1.0f, 1.0f, 1.0f);

    // View space: 3 right, 4 up, 2 in front (z = -2); size 100 gives s = -2.
    const Vector3f p(3.0f, 4.0f, -2.0f);
    FlareVertex v[12];
    // Each element takes four vertices, so the buffer must hold four times the number of elements.
    // The return value is the number of vertices written.
    ASSERT_EQ(BuildFlareVertices(flare, p, entry, 1.0f, false, v), 12);
    // Corners 0 and 2 are opposite each other, so their midpoint is the centre even for a rotated
    // element.
    auto centre = [&](int element)
    {
        const FlareVertex* q = v + element * 4;
        return Vector3f((q[0].position.x + q[2].position.x) * 0.5f,
                        (q[0].position.y + q[2].position.y) * 0.5f, q[0].position.z);
    };
    EXPECT_EQ(centre(0), Vector3f(3.0f, 4.0f, -2.0f));
    EXPECT_EQ(centre(1), Vector3f(0.0f, 0.0f, -2.0f));
    EXPECT_EQ(centre(2), Vector3f(-3.0f, -4.0f, -2.0f));
    // Unrotated corners: (cx - s, cy - s) first, with the cell's right edge
    // and 1 - bottom.
    EXPECT_EQ(v[0].position, Vector3f(5.0f, 6.0f, -2.0f));
    EXPECT_EQ(v[0].u, 1.0f);
    EXPECT_EQ(v[0].v, 1.0f);
    EXPECT_EQ(v[1].position, Vector3f(1.0f, 6.0f, -2.0f));
    EXPECT_EQ(v[2].position, Vector3f(1.0f, 2.0f, -2.0f));
    EXPECT_EQ(v[2].v, 0.0f);
    // Rotated: S = dx 1.4 s, R = dy 1.4 s with (dx, dy) = (0.6, 0.8).
    EXPECT_NEAR(v[8].position.x, -3.0f + 0.6f * 2.8f, 1e-5f);
    // The direction is (3, 4) / 5 = (0.6, 0.8) and 1.4 times the size of 2 is 2.8, so this corner
    // lies at about (-1.32, -1.76).
    EXPECT_NEAR(v[8].position.y, -4.0f + 0.8f * 2.8f, 1e-5f);
    EXPECT_EQ(v[0].color, ColorRGBA32(255, 128, 0, 255));
    // The element colour (1, 0.5, 0) times the entry's (0.5, 1, 1) is (0.5, 0.5, 0), which packs
    // to 128, 128, 0. The first element does not use the light colour and keeps its red of 255.
    EXPECT_EQ(v[8].color, ColorRGBA32(128, 128, 0, 255)) << "element times light colour";

    // Zoom scales the size by the brightness; a dim flare is darker.
    flare.elements = {atSource};
    flare.elements[0].zoom = true;
    ASSERT_EQ(BuildFlareVertices(flare, p, entry, 0.25f, false, v), 4);
    // The size goes from 2 to 2 * 0.25 = 0.5, and the first corner moves in to x = 3.5.
    EXPECT_NEAR(v[0].position.x, 3.0f + 0.5f, 1e-5f);
    // The gamma brightness of 0.25 is about 0.537, which times 255 and rounded gives 137.
    const int expectedRed = int(FlareGammaBrightness(0.25f) * 255.0f + 0.5f);
    EXPECT_EQ(v[0].color.r, expectedRed);

    // In linear space the packed colour's red, green and blue are converted.
    flare.elements[0].zoom = false;
    ASSERT_EQ(BuildFlareVertices(flare, p, entry, 1.0f, true, v), 4);
    // Green is 128 / 255 = 0.502 in gamma space and about 0.216 in linear, which packs to 55. Red
    // and blue are at the ends of the range and do not change, and alpha is not converted.
    EXPECT_EQ(v[0].color, ColorRGBA32(255, 55, 0, 255));
}

// A light holds a flare entry only while it is active, enabled and its flare reference resolves.
// If one of these ends the entry goes back to the manager and the handle returns to -1.
TEST_F(FlareTest, ALightWhoseFlareResolvesHoldsAnEntryUntilItIsRemoved)
{
    // The key 77 is the reference the light is given below. Nothing is stored under 78, so that
    // one does not resolve.
    FlareRecords()[77] = Flare();
    Orvix::GameObject& gameObject = MakeGameObject("light", false);
    gameObject.SetLayer(3);
    gameObject.GetTransform()->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    auto& light = *static_cast<Light*>(Object::CreateByClassID(
        Light::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    light.Reset();
    AttachComponent(gameObject, light);
    light.SetFlare(77);
    EXPECT_EQ(light.GetFlareHandle(), -1) << "not active yet";
    // Activation makes the light take its entry and fill it at once, with the transform's position
    // and the object's layer 3 as the bit 1 << 3 = 8.
    gameObject.Activate();
    ASSERT_NE(light.GetFlareHandle(), -1);
    const FlareEntry& entry = GetFlareManager().GetEntries()[std::size_t(light.GetFlareHandle())];
    EXPECT_TRUE(entry.inUse);
    EXPECT_EQ(entry.flare, 77);
    EXPECT_EQ(entry.position, Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(entry.layerBit, 1 << 3);
    EXPECT_EQ(entry.ignoreMask, 6);
    EXPECT_FALSE(entry.directional);

    // Disabling the light resets its handle, so the value is kept to look up the slot afterwards.
    const int handle = light.GetFlareHandle();
    light.SetEnabled(false);
    EXPECT_EQ(light.GetFlareHandle(), -1);
    EXPECT_FALSE(GetFlareManager().GetEntries()[std::size_t(handle)].inUse);

    // A reference that no longer resolves gives the entry up as well.
    light.SetEnabled(true);
    ASSERT_NE(light.GetFlareHandle(), -1);
    // The light stays enabled here, so the entry is given up because of the reference alone.
    light.SetFlare(78);
    EXPECT_EQ(light.GetFlareHandle(), -1);
}
} // namespace
