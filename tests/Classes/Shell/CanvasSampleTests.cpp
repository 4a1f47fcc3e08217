// The sample's overlay canvas in the whole player: loaded with the first
// scene, sized to the screen, updated and drawn by the player's canvas hooks
// every frame; a renderer added by the test gets its batches.
#include "Classes/Player/PlayerStages.h"
#include "Classes/Shell/PlayerEntryPoints.h"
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
    ASSERT_EQ(1u, canvases.size());
    UI::Canvas& canvas = *static_cast<UI::Canvas*>(canvases[0]);
    ASSERT_NE(nullptr, GetCanvasManagerPtr());
    EXPECT_EQ(GetCanvasManagerPtr()->GetRootCanvases(), std::vector<UI::Canvas*>{&canvas});
    EXPECT_EQ(UI::kCanvasScreenSpaceOverlay, canvas.GetRenderMode());

    // The shader name map of the data finds the canvas shader.
    Orvix::Material* material = UI::Canvas::GetDefaultCanvasMaterial();
    ASSERT_NE(nullptr, material);
    UI::CanvasRenderer& renderer = CanvasScene::MakeRenderer(
        "image", *canvas.GetGameObjectPtr(), CanvasScene::MakeQuadMesh(-4, -4, 8, 8), material);

    for (int frame = 0; frame < 10; ++frame)
        PlayerRunFrame();
    RectTransform* rect = AsRectTransform(canvas.GetGameObjectPtr()->GetTransform());
    ASSERT_NE(nullptr, rect);
    EXPECT_EQ(Vector2f(32, 32), rect->GetSizeDelta());
    EXPECT_EQ(Vector2f(16, 16), rect->GetAnchoredPosition());
    EXPECT_TRUE(renderer.GetMainHandle().IsRegistered());
    canvas.GetBatchList().WaitForJobs();
    EXPECT_EQ(1u, canvas.GetBatchList().groups.size());
    EXPECT_NE(nullptr, canvas.GetBatchList().vertexBuffer);
    // The overlays were the frame's last canvas step.
    EXPECT_EQ(8.0f, GetCanvasDepthTestMode());
    InProcessPlayer::Forget();
}
