// The sample's overlay canvas in the whole player: loaded with the first
// scene, sized to the screen, updated and drawn by the player's canvas hooks
// every frame; a renderer added by the test gets its batches.
#include "Classes/Player/PlayerStages.h"
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/Transform/RectTransform.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/UI/Canvas/CanvasManager.h"
#include "Runtime/UI/Canvas/CanvasRenderer.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Runtime/UI/CanvasSceneSupport.h"

#include <gtest/gtest.h>

TEST(CanvasSample, TheOverlayCanvasIsSizedUpdatedAndDrawnEveryFrame)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start();
    ASSERT_FALSE(HasFatalFailure());
    dynamic_array<Object*> canvases(kMemTempAlloc);
    ListObjectsOfClass(UI::Canvas::kClassID, canvases, false);
    // Exactly one canvas is required, as the next line takes the first entry and the root list is
    // compared with it alone.
    ASSERT_EQ(1u, canvases.size());
    UI::Canvas& canvas = *static_cast<UI::Canvas*>(canvases[0]);
    ASSERT_NE(nullptr, GetCanvasManagerPtr());
    EXPECT_EQ(GetCanvasManagerPtr()->GetRootCanvases(), std::vector<UI::Canvas*>{&canvas});
    EXPECT_EQ(UI::kCanvasScreenSpaceOverlay, canvas.GetRenderMode());

    // The shader name map of the data finds the canvas shader.
    Orvix::Material* material = UI::Canvas::GetDefaultCanvasMaterial();
    ASSERT_NE(nullptr, material);
    // An 8 by 8 quad centred on its own origin, added under the sample's canvas.
    UI::CanvasRenderer& renderer = CanvasScene::MakeRenderer(
        "image", *canvas.GetGameObjectPtr(), CanvasScene::MakeQuadMesh(-4, -4, 8, 8), material);

    // The test never updates or draws the canvas itself, so the registration and the batch checked
    // below have to come from the player's frames.
    for (int frame = 0; frame < 10; ++frame)
        PlayerRunFrame();
    RectTransform* rect = AsRectTransform(canvas.GetGameObjectPtr()->GetTransform());
    ASSERT_NE(nullptr, rect);
    // The 32 by 32 size is the screen's, and the position is half of it, 32 / 2 = 16, on both
    // axes.
    EXPECT_EQ(Vector2f(32, 32), rect->GetSizeDelta());
    EXPECT_EQ(Vector2f(16, 16), rect->GetAnchoredPosition());
    EXPECT_TRUE(renderer.GetMainHandle().IsRegistered());
    // Jobs may still be filling the batch list, so they must finish before its groups and vertex
    // buffer are read.
    canvas.GetBatchList().WaitForJobs();
    EXPECT_EQ(1u, canvas.GetBatchList().groups.size());
    EXPECT_NE(nullptr, canvas.GetBatchList().vertexBuffer);
    // The overlays were the frame's last canvas step.
    EXPECT_EQ(8.0f, GetCanvasDepthTestMode());
    InProcessPlayer::Forget();
}

TEST(CanvasSample, AWorldCanvasInFrontOfTheCameraShowsItsQuadWhereTheCameraProjectsIt)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start();
    ASSERT_FALSE(HasFatalFailure());
    // Hidden so that the panel cannot cover the pixels read back below.
    InProcessPlayer::HideGUIPanel();
    dynamic_array<Object*> cameras(kMemTempAlloc);
    ListObjectsOfClass(Camera::kClassID, cameras, false);
    ASSERT_EQ(1u, cameras.size());
    const Camera& camera = *static_cast<Camera*>(cameras[0]);
    const Transform& eye = *camera.GetGameObjectPtr()->GetTransform();

    // Three units ahead of the camera, facing it: a cyan quad of one unit.
    UI::Canvas& canvas = CanvasScene::MakeCanvas("world", UI::kCanvasWorldSpace);
    Transform& placed = *canvas.GetGameObjectPtr()->GetTransform();
    // The offset is turned by the camera's rotation, which makes it three units along the camera's
    // view and not along the world's z axis.
    placed.SetPosition(eye.GetPosition() + RotateVectorByQuat(eye.GetRotation(), Vector3f(0, 0, 3)));
    // Sharing the camera's rotation keeps the quad square to the view.
    placed.SetRotation(eye.GetRotation());
    auto* texture = NewObjectOfClass<Texture2D>(kMemBaseObject, kCreateObjectDefault);
    texture->AllocateInstanceID();
    ASSERT_TRUE(texture->InitTexture(2, 2, 1, 0, 1, 1, 0));
    // Opaque white leaves the colour it is multiplied with unchanged, so the cyan expected on
    // screen comes from the mesh's vertex colours.
    const std::vector<ColorRGBAf> opaque(4, ColorRGBAf(1, 1, 1, 1));
    texture->SetPixels(0, 0, 2, 2, 4, opaque.data(), 0, 0);
    // SetPixels comes first, so that the upload carries the white pixels.
    texture->UpdateImageData(false, false);
    UI::CanvasRenderer& renderer =
        CanvasScene::MakeRenderer("quad", *canvas.GetGameObjectPtr(),
                                  CanvasScene::MakeQuadMesh(-0.5f, -0.5f, 1, 1, ColorRGBA32(0, 255, 255, 255)),
                                  UI::Canvas::GetDefaultCanvasMaterial());
    renderer.SetTexture(texture);

    PlayerRunFrame();
    const Vector3f screen = camera.WorldToScreenPoint(placed.GetPosition());
    const int x = static_cast<int>(screen.x);
    const int y = static_cast<int>(screen.y);
    // The limits keep the point inside the 32 pixel screen and off pixel (1, 1), which serves as
    // the counter-sample further down. They are asserted before the read, so a wrong projection
    // stops the test here.
    ASSERT_GE(x, 2);
    ASSERT_LE(x, 29);
    ASSERT_GE(y, 2);
    ASSERT_LE(y, 29);
    std::uint8_t rgba[4] = {};
    ASSERT_TRUE(GetGfxDevice().CaptureScreenshot(x, y, 1, 1, rgba));
    // Three levels of slack allow for rounding on the way to the back buffer.
    EXPECT_NEAR(0, rgba[0], 3);
    EXPECT_NEAR(255, rgba[1], 3);
    EXPECT_NEAR(255, rgba[2], 3);
    // Well outside the quad the frame shows the scene, not cyan.
    ASSERT_TRUE(GetGfxDevice().CaptureScreenshot(1, 1, 1, 1, rgba));
    // Guards against a frame that is cyan all over, which would pass the three checks above
    // without showing where the quad is.
    EXPECT_FALSE(rgba[0] < 10 && rgba[1] > 245 && rgba[2] > 245);
    InProcessPlayer::Forget();
}
