// The GUI layer: pending changes reach the element set only at a render,
// elements draw in depth order through the culling mask with sRGB writing
// off, and hit tests pick the deepest element under a point of the camera's
// rectangle.
#include "tests/Runtime/Camera/GUI/GUITestSupport.h"

#include <cmath>
#include <limits>

namespace
{
// Exercises a GUI layer through its element registry, its drawing and its hit tests. Enabling or
// disabling an element only queues a change, and the layer's Render applies the queue and then
// draws, so the tests render before they expect a hit to see a change. Draws go to a static log
// that the fixture clears in SetUp; this helper reduces the log to instance IDs in draw order. Hit
// tests take screen pixels and give back an element pointer or null.
std::vector<InstanceID> DrawnIDs()
{
    std::vector<InstanceID> ids;
    for (const LoggingGUITexture::Draw& draw : LoggingGUITexture::Draws())
        ids.push_back(draw.instanceID);
    return ids;
}

TEST_F(GUITest, AnElementEnabledAndDisabledBeforeARenderNeverEntersTheSet)
{
    Camera* camera = nullptr;
    GUILayer& layer = MakeCameraWithLayer(camera);
    LoggingGUITexture& flicker = MakeElement(0.5f, 0.5f, 1.0f, 1.0f, 0.0f);
    flicker.SetEnabled(false);
    // Enabling and disabling are queued as two separate changes and do not cancel out in the
    // queue; the render works through both and leaves the set empty.
    EXPECT_EQ(Registry().GetPendingCount(), 2u);
    layer.Render();
    EXPECT_TRUE(Registry().GetElements().empty());
    EXPECT_EQ(Registry().GetPendingCount(), 0u);
    EXPECT_TRUE(LoggingGUITexture::Draws().empty());

    // Pending changes are not seen by hit tests until the next render.
    LoggingGUITexture& stays = MakeElement(0.5f, 0.5f, 1.0f, 1.0f, 0.0f);
    // The element covers the whole 1000 x 800 camera and (500, 400) is its centre, so only the
    // pending state can explain the null.
    EXPECT_EQ(layer.HitTest(Vector3f(500.0f, 400.0f, 0.0f)), nullptr);
    layer.Render();
    EXPECT_EQ(layer.HitTest(Vector3f(500.0f, 400.0f, 0.0f)), &stays);
    stays.GetGameObjectPtr()->SetActive(false);
    EXPECT_EQ(layer.HitTest(Vector3f(500.0f, 400.0f, 0.0f)), &stays)
        << "removal waits for the render";
    layer.Render();
    EXPECT_EQ(layer.HitTest(Vector3f(500.0f, 400.0f, 0.0f)), nullptr);
}

TEST_F(GUITest, ElementsDrawDeepestLastThroughTheCullingMaskWithSRGBOff)
{
    Camera* camera = nullptr;
    GUILayer& layer = MakeCameraWithLayer(camera);
    // Clears bit 5 alone, so objects on layer 5 are skipped and those on the other layers pass.
    camera->SetCullingMask(~(1u << 5));
    LoggingGUITexture& front = MakeElement(0.5f, 0.5f, 1.0f, 1.0f, 3.0f);
    LoggingGUITexture& back = MakeElement(0.5f, 0.5f, 1.0f, 1.0f, -1.0f);
    MakeElement(0.5f, 0.5f, 1.0f, 1.0f, 0.0f, 5);
    LoggingGUITexture& ignored = MakeElement(0.5f, 0.5f, 1.0f, 1.0f, 1.0f, 2);
    // The flag has to start on, or neither switching it off for the draws nor restoring it
    // afterwards would show.
    m_SRGBDevice.srgbWrite = true;

    layer.Render();
    // Draw order is ascending z: -1, then 1, then 3, whatever the order of creation.
    EXPECT_EQ(DrawnIDs(), (std::vector<InstanceID>{back.GetInstanceID(), ignored.GetInstanceID(),
                                                   front.GetInstanceID()}))
        << "layer 5 is masked out; layer 2 is drawn";
    for (const LoggingGUITexture::Draw& draw : LoggingGUITexture::Draws())
    {
        EXPECT_FALSE(draw.srgbWrite);
        EXPECT_EQ(draw.cameraRect, Rectf(0.0f, 0.0f, 1000.0f, 800.0f));
    }
    EXPECT_TRUE(m_SRGBDevice.srgbWrite) << "restored";

    // Layer 2 is drawn but never hit: the front element wins over it.
    EXPECT_EQ(layer.HitTest(Vector3f(10.0f, 10.0f, 0.0f)), &front);
    // With the front element gone, the layer 2 element at z = 1 still lies above the back one at z
    // = -1. Getting the back one shows that layer 2 is passed over, not merely beaten on depth.
    front.SetEnabled(false);
    layer.Render();
    EXPECT_EQ(layer.HitTest(Vector3f(10.0f, 10.0f, 0.0f)), &back);
}

TEST_F(GUITest, WithoutElementsTheSRGBStateIsLeftAlone)
{
    Camera* camera = nullptr;
    GUILayer& layer = MakeCameraWithLayer(camera);
    layer.Render();
    // The count matters rather than the flag: switching off and restoring would leave the flag as
    // it was but count two sets.
    EXPECT_EQ(m_SRGBDevice.srgbSets, 0);
}

// Comparisons with NaN are false, so a plain less-than on depth is not a valid ordering for
// std::sort and could corrupt the result. Of the 40 elements, 14 have NaN depth (i = 0, 3, up to
// 39), and the rest are created from high to low depth so that sorting has work to do.
TEST_F(GUITest, NaNDepthsStillDrawWithoutDisturbingTheOthers)
{
    Camera* camera = nullptr;
    GUILayer& layer = MakeCameraWithLayer(camera);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<InstanceID> made;
    for (int i = 0; i < 40; ++i)
        made.push_back(
            MakeElement(0.5f, 0.5f, 1.0f, 1.0f, i % 3 == 0 ? nan : float(40 - i)).GetInstanceID());
    layer.Render();
    EXPECT_EQ(LoggingGUITexture::Draws().size(), made.size());
}

// One query point in screen pixels, y counting up from the bottom, with a name that is printed on
// failure.
struct HitCase
{
    const char* name;
    float x, y;
    // Index into the elements made, -1 for none.
    int expected;
};

// A rectangle is centred at position times camera size and is scale times camera size large.
// Element 1 has its centre at (500, 400) and measures 200 x 160, which gives (400, 320) to (600,
// 480). Here the greater z wins a hit.
TEST_F(GUITest, HitTestPicksTheDeepestElementUnderThePoint)
{
    Camera* camera = nullptr;
    GUILayer& layer = MakeCameraWithLayer(camera);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float negInf = -std::numeric_limits<float>::infinity();
    // Pixel rectangles on the 1000 x 800 camera.
    LoggingGUITexture* elements[] = {
        &MakeElement(0.25f, 0.25f, 0.5f, 0.5f, 0.0f), // 0: (0, 0) to (500, 400)
        &MakeElement(0.5f, 0.5f, 0.2f, 0.2f, 2.0f),   // 1: (400, 320) to (600, 480), deeper
        &MakeElement(0.8f, 0.8f, 0.2f, 0.2f, 1.0f),   // 2: (700, 560) to (900, 720)
        &MakeElement(0.8f, 0.8f, 0.2f, 0.2f, 1.0f),   // 3: the same, equal depth, higher ID
        &MakeElement(0.1f, 0.9f, 0.2f, 0.2f, nan),    // 4: (0, 640) to (200, 800)
        &MakeElement(0.1f, 0.9f, 0.2f, 0.2f, negInf), // 5: the same
        &MakeElement(1.0f, 1.0f, 0.2f, 0.2f, 5.0f), // 6: (900, 720) to (1100, 880), past the camera
    };
    layer.Render();
    // The tie goes to the lower instance ID, so the expected index is worked out from the actual
    // IDs instead of assuming that they rise with creation.
    const int lowerID = elements[2]->GetInstanceID() < elements[3]->GetInstanceID() ? 2 : 3;

    // Both camera edge points lie inside element 6, which reaches to (1100, 880), so their null
    // results come from the camera's exclusive upper edges. At (950, 750) the same element is hit.
    const HitCase cases[] = {
        {"inside the first only", 100.0f, 100.0f, 0},
        {"low edges inclusive", 0.0f, 0.0f, 0},
        {"overlap: the deeper one", 450.0f, 350.0f, 1},
        {"right edge of the first is exclusive", 500.0f, 100.0f, -1},
        {"top edge of the first is exclusive", 100.0f, 400.0f, -1},
        {"equal depths: the lower instance ID", 800.0f, 600.0f, lowerID},
        {"NaN and negative-infinity depths are never returned", 100.0f, 700.0f, -1},
        {"on the camera's right edge", 1000.0f, 750.0f, -1},
        {"on the camera's top edge", 950.0f, 800.0f, -1},
        {"inside the camera on the far element", 950.0f, 750.0f, 6},
        {"left of the camera", -1.0f, 100.0f, -1},
    };
    for (const HitCase& c : cases)
    {
        GUIElement* hit = layer.HitTest(Vector3f(c.x, c.y, 0.0f));
        EXPECT_EQ(hit, c.expected < 0 ? nullptr : elements[c.expected]) << c.name;
    }
}

TEST_F(GUITest, HitTestInAPartialViewportUsesTheCameraRectangle)
{
    Camera* camera = nullptr;
    GUILayer& layer = MakeCameraWithLayer(camera);
    // The upper right quarter: pixels (500, 400) to (1000, 800).
    camera->SetNormalizedViewportRect(Rectf(0.5f, 0.5f, 0.5f, 0.5f));
    // A quarter of the way into the camera: camera pixels (100, 80) to (150, 120).
    LoggingGUITexture& element = MakeElement(0.25f, 0.25f, 0.1f, 0.1f, 0.0f);
    layer.Render();
    // Subtracting the camera's corner (500, 400) gives (125, 100), the element's centre in camera
    // pixels.
    EXPECT_EQ(layer.HitTest(Vector3f(625.0f, 500.0f, 0.0f)), &element);
    // The same numbers as the camera-relative centre, but given as a screen point, so a hit test
    // that left out the camera's offset would wrongly find the element.
    EXPECT_EQ(layer.HitTest(Vector3f(125.0f, 100.0f, 0.0f)), nullptr) << "outside the camera";
    // This is 160 in camera pixels, past the element's right edge at 150.
    EXPECT_EQ(layer.HitTest(Vector3f(660.0f, 500.0f, 0.0f)), nullptr);
}

// Without a camera on its object the layer has no rectangle to place elements in, so both Render
// and HitTest have to cope with that, even though an element exists.
TEST_F(GUITest, HitTestWithoutACameraIsNull)
{
    Orvix::GameObject& gameObject = MakeGameObject("no camera", true);
    auto& layer = *static_cast<GUILayer*>(Object::CreateByClassID(
        GUILayer::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    layer.Reset();
    AttachComponent(gameObject, layer);
    MakeElement(0.5f, 0.5f, 1.0f, 1.0f, 0.0f);
    layer.Render();
    EXPECT_EQ(layer.HitTest(Vector3f(10.0f, 10.0f, 0.0f)), nullptr);
}

TEST_F(GUITest, TheCameraRenderStepDrawsOnlyAnEnabledLayer)
{
    Camera* camera = nullptr;
    GUILayer& layer = MakeCameraWithLayer(camera);
    MakeElement(0.5f, 0.5f, 1.0f, 1.0f, 0.0f);
    layer.SetEnabled(false);
    RenderCameraGUILayer(*camera);
    EXPECT_TRUE(LoggingGUITexture::Draws().empty());
    layer.SetEnabled(true);
    RenderCameraGUILayer(*camera);
    // The log is not cleared between the two calls, so a size of 1 also confirms that the disabled
    // layer added nothing.
    EXPECT_EQ(LoggingGUITexture::Draws().size(), 1u);
}
} // namespace
