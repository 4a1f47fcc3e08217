/*
 * Checks how the camera registry orders, tracks and hands out cameras by driving it with a fake
 * render step. Each simulated frame runs the offscreen walk and then the onscreen one, while a
 * recorder collects camera names in the order reached, so most order checks are comparisons of
 * name lists. A one-shot hook lets a test change the registry in the middle of a walk. The later
 * tests cover listener and renderable bookkeeping and the service callbacks through which grab
 * passes and render textures learn about the current camera.
 */
#include "Runtime/Camera/Camera/CameraRegistry.h"

#include "CameraTestSupport.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"

#include <string>
#include <vector>

namespace
{
typedef CameraTest CameraRegistryTest;

// Names of the cameras the walk reached, in order.
std::vector<std::string> s_Rendered;
// Runs inside the first camera's render, once.
void (*s_DuringRender)() = nullptr;

// Stands in for the cull and render step. Besides logging the name, it checks on every call that
// the registry has already made this camera the current one.
void RecordRender(Camera& camera)
{
    s_Rendered.push_back(camera.GetName());
    EXPECT_EQ(GetCameraRegistry().GetCurrentCamera(), &camera);
    if (s_DuringRender != nullptr)
    {
        void (*action)() = s_DuringRender;
        // Cleared before the call so the action runs for one camera only. An armed hook stays set
        // until some camera renders, so a test has to render a frame after arming it.
        s_DuringRender = nullptr;
        action();
    }
}

// Clears the log first, so the result holds this frame's cameras only. The names come back as a
// copy, which the next frame cannot alter.
std::vector<std::string> RenderFrame()
{
    s_Rendered.clear();
    CameraFrameSteps steps;
    steps.cullAndRender = &RecordRender;
    GetCameraRegistry().SetFrameSteps(steps);
    GetCameraRegistry().RenderOffscreenCameras();
    GetCameraRegistry().RenderOnscreenCameras();
    return s_Rendered;
}

typedef std::vector<std::string> Names;

// A render texture without surfaces: the registry only needs it to exist.
RenderTexture* FakeRenderTexture()
{
    // The ID is kept instead of a pointer, so a texture destroyed between tests is noticed by the
    // failed lookup and created anew rather than used after it is gone.
    static InstanceID s_Texture = kInstanceIDNone;
    Object* texture = FindObjectInInstanceIDMap(s_Texture);
    if (texture == nullptr)
    {
        texture = Object::CreateByClassID(RenderTexture::kClassID, kInstanceIDNone, kMemBaseObject,
                                          kCreateObjectDefault);
        s_Texture = texture->GetInstanceID();
    }
    return static_cast<RenderTexture*>(texture);
}

// The hook is a plain function pointer, so its lambdas cannot capture locals. The camera they act
// on has to be reachable from here, and each test using it assigns it first.
Camera* s_Late = nullptr;
} // namespace

TEST_F(CameraRegistryTest, EqualDepthsKeepTheOrderTheyWereAddedIn)
{
    MakeCamera("first 1", 1.0f);
    MakeCamera("minus 1", -1.0f);
    MakeCamera("second 1", 1.0f);
    EXPECT_EQ(RenderFrame(), (Names{"minus 1", "first 1", "second 1"}));
    EXPECT_EQ(GetCameraRegistry().GetCameraCount(), 3);
}

TEST_F(CameraRegistryTest, CamerasEnabledDuringARenderJoinAfterIt)
{
    MakeCamera("a");
    s_Late = &MakeCamera("late", -5.0f, false);
    // Activation happens while "a" renders. Although depth -5 sorts ahead of "a", the new camera
    // is missing from this frame and comes first in the next.
    s_DuringRender = [] { s_Late->GetGameObjectPtr()->Activate(); };
    EXPECT_EQ(RenderFrame(), (Names{"a"}));
    EXPECT_EQ(RenderFrame(), (Names{"late", "a"}));

    // Disabling during a render also waits.
    s_DuringRender = [] { s_Late->SetEnabled(false); };
    // "late" renders first and disables itself there, yet the walk still goes on to "a". The
    // removal shows only in the following frame.
    EXPECT_EQ(RenderFrame(), (Names{"late", "a"}));
    EXPECT_EQ(RenderFrame(), (Names{"a"}));
}

TEST_F(CameraRegistryTest, ATargetTextureMovesTheCameraOffscreen)
{
    MakeCamera("screen", -10.0f);
    Camera& camera = MakeCamera("to texture", 5.0f);
    RenderSurfaceBase color;
    RenderSurfaceBase depth;
    RenderSurfaceBase* colors[1] = {&color};
    RenderTexture* textures[1] = {FakeRenderTexture()};
    camera.SetTargetBuffersImpl(FakeRenderTexture(), 1, colors, &depth, textures);
    EXPECT_EQ(GetCameraRegistry().GetOffscreenCameras().size(), 1u);
    // Depth does not mix the two groups: the offscreen camera at 5 still renders before the
    // onscreen one at -10. Once back on the screen, it sorts by depth again and comes last.
    EXPECT_EQ(RenderFrame(), (Names{"to texture", "screen"}));

    // The texture goes away while targeted: reported, back to the screen.
    GetCameraRegistry().OnRenderTextureDestroyed(&color);
    EXPECT_EQ(Errors(), std::vector<std::string>{
                            "Releasing render texture that is set as Camera.targetTexture!"});
    EXPECT_EQ(camera.GetTargetTexture(), nullptr);
    EXPECT_EQ(camera.GetTargetColorSurface(0), &m_BackBufferColor);
    EXPECT_EQ(RenderFrame(), (Names{"screen", "to texture"}));
}

TEST_F(CameraRegistryTest, RemovingTheCurrentCameraPicksTheFirstOnscreenOne)
{
    Camera& a = MakeCamera("a", 1.0f);
    Camera& b = MakeCamera("b", 2.0f);
    CameraRegistry& registry = GetCameraRegistry();
    registry.SetCurrentCamera(&b);
    // Outside a walk the removal takes effect at once, so the current camera falls back to "a",
    // and to null when no camera is left.
    b.SetEnabled(false);
    EXPECT_EQ(registry.GetCurrentCamera(), &a);
    a.SetEnabled(false);
    EXPECT_EQ(registry.GetCurrentCamera(), nullptr);
}

TEST_F(CameraRegistryTest, RemovingTheCameraBeingRenderedKeepsItCurrentUntilTheWalkEnds)
{
    s_Late = &MakeCamera("only", 0.0f);
    s_DuringRender = []
    {
        s_Late->SetEnabled(false);
        // Checked inside the hook because the recorder's own check ran before the camera was
        // disabled. After the walk both the current camera and the count are cleared.
        EXPECT_EQ(GetCameraRegistry().GetCurrentCamera(), s_Late);
    };
    EXPECT_EQ(RenderFrame(), (Names{"only"}));
    EXPECT_EQ(GetCameraRegistry().GetCurrentCamera(), nullptr);
    EXPECT_EQ(GetCameraRegistry().GetCameraCount(), 0);
}

TEST_F(CameraRegistryTest, AllCamerasNeedsAnArrayLargeEnough)
{
    Camera& onscreen = MakeCamera("on");
    Camera& offscreen = MakeCamera("off");
    RenderSurfaceBase* colors[1] = {&m_BackBufferColor};
    offscreen.SetTargetBuffersImpl(FakeRenderTexture(), 1, colors, nullptr, nullptr);
    Camera* cameras[2] = {};
    // Starts at -1 so that the 0 expected after the failed call proves the registry wrote it.
    int written = -1;
    std::string error;
    EXPECT_FALSE(GetCameraRegistry().GetAllCameras(cameras, 1, written, error));
    EXPECT_EQ(error, "Passed in array to fill with cameras is to small to hold the number of "
                     "cameras. Use Camera.allCamerasCount to get the needed size.");
    EXPECT_EQ(written, 0);
    ASSERT_TRUE(GetCameraRegistry().GetAllCameras(cameras, 2, written, error));
    EXPECT_EQ(written, 2);
    EXPECT_EQ(cameras[0], &onscreen);
    EXPECT_EQ(cameras[1], &offscreen);
}

namespace
{
// Counts its calls and can remove a listener, itself included, from inside the callback, while the
// registry is still iterating.
struct CountingListener : RenderObjectListener
{
    int calls = 0;
    RenderObjectListener* removeOnCall = nullptr;
    void OnRenderObject() override
    {
        ++calls;
        if (removeOnCall != nullptr)
            GetCameraRegistry().RemoveRenderObjectListener(*removeOnCall);
    }
};

struct TestRenderable : Renderable
{
    void RenderRenderable(Camera&, Glintform::PropertySheet*) override {}
};
} // namespace

TEST_F(CameraRegistryTest, RenderObjectListenersMayLeaveWhileCalled)
{
    CountingListener first;
    CountingListener second;
    CountingListener third;
    CameraRegistry& registry = GetCameraRegistry();
    registry.AddRenderObjectListener(first);
    registry.AddRenderObjectListener(second);
    registry.AddRenderObjectListener(third);
    second.removeOnCall = &second;
    first.removeOnCall = &third; // a later one, before it is reached
    // First round: first removes third before its turn, then second removes itself, giving counts
    // 1, 1, 0. In the second round only first is left, so its count alone rises to 2.
    registry.InvokeOnRenderObject();
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(third.calls, 0);
    first.removeOnCall = nullptr;
    registry.InvokeOnRenderObject();
    EXPECT_EQ(first.calls, 2);
    EXPECT_EQ(second.calls, 1);

    TestRenderable halo;
    TestRenderable other;
    registry.AddRenderable(3000, &halo);
    registry.AddRenderable(2000, &other);
    registry.AddRenderable(3000, &halo);
    // halo was added twice under 3000, and a single removal must leave no entry for it. Only
    // other, under 2000, remains.
    registry.RemoveRenderable(&halo);
    ASSERT_EQ(registry.GetRenderables().size(), 1u);
    EXPECT_EQ(registry.GetRenderables().begin()->second, &other);
}

TEST_F(CameraRegistryTest, GrabPassesSeeTheCurrentCamera)
{
    const Glintform::GrabPassServices& services = Glintform::GetGrabPassServices();
    ASSERT_NE(services.getCurrentCamera, nullptr);
    EXPECT_EQ(services.getCurrentCamera(), nullptr);
    Camera& camera = MakeCamera("cam");
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0, 0.5f, 0.25f));
    GetCameraRegistry().SetCurrentCamera(&camera);
    EXPECT_EQ(services.getCurrentCamera(), &camera);
    float rect[4] = {};
    services.getRenderRect(&camera, rect);
    // These values correspond to a 1000 by 800 screen: x and width are 0.5 * 1000 = 500, and
    // height is 0.25 * 800 = 200.
    EXPECT_EQ(rect[0], 500.0f);
    EXPECT_EQ(rect[2], 500.0f);
    EXPECT_EQ(rect[3], 200.0f);
    EXPECT_FALSE(services.getCameraHDR(&camera));
}

TEST_F(CameraRegistryTest, RenderTexturesSeeTheCurrentCameraViewport)
{
    GfxRectInt viewport;
    EXPECT_FALSE(GetCurrentCameraPixelViewport(viewport));
    Camera& camera = MakeCamera("cam");
    camera.SetNormalizedViewportRect(Rectf(0, 0.5f, 0.5f, 0.5f));
    GetCameraRegistry().SetCurrentCamera(&camera);
    // Starts as true so the later false must come from the call. The camera was made current by
    // hand, with no walk running, so it does not count as rendering.
    bool rendering = true;
    ASSERT_TRUE(GetCurrentCameraPixelViewport(viewport, &rendering));
    EXPECT_EQ(viewport, (GfxRectInt{0, 400, 500, 400}));
    EXPECT_FALSE(rendering);

    RenderSurfaceBase color;
    RenderSurfaceBase* colors[1] = {&color};
    camera.SetTargetBuffersImpl(FakeRenderTexture(), 1, colors, nullptr, nullptr);
    // Goes through the service table rather than the registry; matching on the surface must drop
    // the camera's target texture.
    GetRenderTextureCameraServices().releaseCamerasUsingSurface(&color);
    EXPECT_EQ(camera.GetTargetTexture(), nullptr);
}
