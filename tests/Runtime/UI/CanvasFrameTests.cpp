// The canvas manager's frame: the root list's order, the update, the
// renderers world and camera canvases give the cameras, the overlay pass and
// the depth-test mode the canvas shader reads.
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/RendererScene/RendererScene.h"
#include "Runtime/Core/Callbacks/EngineCallbacks.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "tests/Runtime/UI/CanvasSceneSupport.h"

#include <gtest/gtest.h>

namespace
{
// Canvases are set up in a CanvasScene and the manager's steps are called one at a time, which
// lets a test look at the state between them. Update has to come first, since it builds the
// batches from which the later passes make renderers. Those passes append to a list of the scene
// or of a camera, so counts run on within a test, and the fixtures' destructors clear the lists.
// The derived fixture adds the camera, material and quad that the renderer tests share.
class CanvasFrameTest : public ::testing::Test
{
protected:
    // The scene's list outlives the test and would carry these renderers into the next one. The
    // destructor's body runs before m_Scene is destroyed, so the canvases behind them still exist
    // at this point.
    ~CanvasFrameTest() override { GetSceneRendererRegistry().GetIntermediateRenderers().Clear(); }

    static std::vector<UI::Canvas*> Roots() { return CanvasScene::Manager().GetRootCanvases(); }

    CanvasScene m_Scene;
    CanvasLogCapture m_Log;
};

TEST_F(CanvasFrameTest, OverlaysAreListedBySortingOrderAnEqualOrderGoesAfter)
{
    UI::Canvas& five = CanvasScene::MakeCanvas("five", UI::kCanvasScreenSpaceOverlay);
    five.SetSortingOrder(5);
    UI::Canvas& minusThree = CanvasScene::MakeCanvas("minusThree", UI::kCanvasScreenSpaceOverlay);
    minusThree.SetSortingOrder(-3);
    EXPECT_EQ(Roots(), (std::vector<UI::Canvas*>{&minusThree, &five}));
    // The place in the list counted from 0, so the second entry gives 1.
    EXPECT_EQ(five.GetRenderOrder(), 1);

    // Added with the order of a listed canvas: after it.
    Orvix::GameObject& gameObject = CanvasScene::MakeGameObject("another", nullptr, true, false);
    auto& another = CanvasScene::Add<UI::Canvas>(gameObject);
    // Mode and order are set before Activate, so the canvas enters the list with -3 in place and
    // is not moved there afterwards by SetSortingOrder.
    another.SetRenderMode(UI::kCanvasScreenSpaceOverlay);
    another.SetSortingOrder(-3);
    gameObject.Activate();
    EXPECT_EQ(Roots(), (std::vector<UI::Canvas*>{&minusThree, &another, &five}));
}

TEST_F(CanvasFrameTest, TheSixHooksAndTheOnRequestCallbackAreInstalledWhileTheManagerLives)
{
    // The pointer into the hook table is kept across DestroyCanvasManager, so the later check
    // reads the same slots after removal.
    const PlayerLoopHookFunction* slots = GetPlayerLoopHooks().slots;
    for (PlayerLoopHookSlot slot : {kCanvasEarlyHook, kCanvasLateHook, kCanvasWillRenderHook,
                                    kCanvasAfterUpdateManagerHook, kCanvasAfterJobStepHook, kCanvasBeforeCamerasHook})
        EXPECT_NE(slots[slot], nullptr) << slot;
    EXPECT_EQ(slots[kCanvasWillRenderHook], &CanvasWillRenderCallback);
    EXPECT_EQ(GetBeforeStandaloneRenderCallbacks().count, 1u);
    DestroyCanvasManager();
    EXPECT_EQ(slots[kCanvasEarlyHook], nullptr);
    EXPECT_EQ(GetBeforeStandaloneRenderCallbacks().count, 0u);
    // Puts a manager back, so the fixture is torn down in the state it was set up in.
    CreateCanvasManager();
}

// Both numbers are raised by 32768 to fill an unsigned 16-bit half, with the layer on top: layer
// -1 gives 0x7FFF and order 5 gives 0x8005. The highest key of layer -1, 0x7FFFFFFF, thus stays
// below the lowest of layer 0, 0x80000000.
TEST_F(CanvasFrameTest, SortingKeyPutsTheLayerAboveTheOrder)
{
    EXPECT_EQ(std::uint32_t(UI::CanvasSortingKey(-1, 5)), 0x7FFF8005u);
    EXPECT_EQ(std::uint32_t(UI::CanvasSortingKey(0, 0)), 0x80008000u);
    EXPECT_EQ(std::uint32_t(UI::CanvasSortingKey(1, -32768)), 0x80010000u);
    EXPECT_EQ(std::uint32_t(UI::CanvasSortingKey(-32768, -32768)), 0x00000000u);
}

class CanvasCameraFrameTest : public CanvasFrameTest
{
protected:
    void SetUp() override
    {
        Orvix::GameObject& holder = CanvasScene::MakeGameObject("camera", nullptr, false);
        m_Camera = &CanvasScene::Add<Camera>(holder);
        m_Material = CanvasScene::MakeMaterial();
        m_Quad = CanvasScene::MakeQuadMesh(0, 0, 10, 10);
    }
    // The camera belongs to the scene in the base class. This body runs before the base is
    // destroyed, so the camera is still there to have its list cleared.
    ~CanvasCameraFrameTest() override { m_Camera->GetIntermediateRenderers().Clear(); }

    Camera* m_Camera = nullptr;
    Orvix::Material* m_Material = nullptr;
    Mesh* m_Quad = nullptr;
};

// The empty canvas goes through the scene pass and the camera pass, so the zeros cover both lists.
// Once it has a renderer, AddWorldCanvases fills the scene's list, while the request callback
// fills the list of the camera it is given.
TEST_F(CanvasCameraFrameTest, AnEmptyWorldCanvasAddsNoRendererAFilledOneAddsOneForEachRequest)
{
    UI::Canvas& world = CanvasScene::MakeCanvas("world", UI::kCanvasWorldSpace);
    CanvasScene::Update();
    CanvasScene::Manager().AddWorldCanvases();
    EXPECT_EQ(GetSceneRendererRegistry().GetIntermediateRenderers().GetCount(), 0);
    CanvasScene::Manager().AddCanvasesForCamera(*m_Camera);
    EXPECT_EQ(m_Camera->GetIntermediateRenderers().GetCount(), 0);

    CanvasScene::MakeRenderer("image", *world.GetGameObjectPtr(), m_Quad, m_Material);
    CanvasScene::Update();
    CanvasScene::Manager().AddWorldCanvases();
    EXPECT_EQ(GetSceneRendererRegistry().GetIntermediateRenderers().GetCount(), 1);
    EXPECT_EQ(GetCanvasDepthTestMode(), 4.0f);

    // Rendered twice on request: the renderers come twice, for this camera.
    GetBeforeStandaloneRenderCallbacks().Invoke(*m_Camera);
    GetBeforeStandaloneRenderCallbacks().Invoke(*m_Camera);
    const IntermediateRendererList& list = m_Camera->GetIntermediateRenderers();
    ASSERT_EQ(list.GetCount(), 2);
    const IntermediateRenderer& record = *list.GetRecord(0);
    EXPECT_EQ(record.GetMaterialID(0), m_Material->GetInstanceID());
    // Layer 0 and order 0 put 0x8000 in both halves of the key.
    EXPECT_EQ(record.GetSortKey(), 0x80008000u);
    EXPECT_EQ(record.GetRenderOrderHint(), 1);

    // The depth-test mode is shared state that a pass overwrites: 4 after the world canvases were
    // added, 8 once the overlays are drawn.
    CanvasScene::Manager().DrawOverlays();
    EXPECT_EQ(GetCanvasDepthTestMode(), 8.0f);
}

// The count runs on through the test: the enabled camera takes it to 1, the pass with the camera
// disabled adds nothing, and the direct call takes it to 2.
TEST_F(CanvasCameraFrameTest, ACameraCanvasGoesToItsEnabledCameraOnly)
{
    UI::Canvas& canvas = CanvasScene::MakeCanvas("canvas", UI::kCanvasScreenSpaceCamera);
    canvas.SetCamera(m_Camera);
    CanvasScene::MakeRenderer("image", *canvas.GetGameObjectPtr(), m_Quad, m_Material);
    CanvasScene::Update();
    CanvasScene::Manager().AddCameraCanvases();
    EXPECT_EQ(m_Camera->GetIntermediateRenderers().GetCount(), 1);
    m_Camera->SetEnabled(false);
    CanvasScene::Manager().AddCameraCanvases();
    EXPECT_EQ(m_Camera->GetIntermediateRenderers().GetCount(), 1);
    // On request a disabled camera still gets it.
    CanvasScene::Manager().AddCanvasesForCamera(*m_Camera);
    EXPECT_EQ(m_Camera->GetIntermediateRenderers().GetCount(), 2);
}

TEST_F(CanvasCameraFrameTest, ANestedCanvasDrawsBetweenItsParentsBatches)
{
    UI::Canvas& root = CanvasScene::MakeCanvas("root", UI::kCanvasWorldSpace);
    Orvix::Material* second = CanvasScene::MakeMaterial();
    CanvasScene::MakeRenderer("below", *root.GetGameObjectPtr(), m_Quad, m_Material);
    // Made between the two quads under the same parent, which gives it the middle place in the
    // drawing order. Its quad uses the second material, so its record can be told from the
    // parent's.
    UI::Canvas& nested = CanvasScene::MakeCanvas("nested", UI::kCanvasWorldSpace, root.GetGameObjectPtr());
    CanvasScene::MakeRenderer("inside", *nested.GetGameObjectPtr(), m_Quad, second);
    CanvasScene::MakeRenderer("above", *root.GetGameObjectPtr(), m_Quad, m_Material);
    CanvasScene::Update();
    CanvasBatchList& batches = root.GetBatchList();
    // Jobs fill the groups, so these may be read only after the wait.
    batches.WaitForJobs();
    ASSERT_EQ(batches.groups.size(), 3u);
    EXPECT_EQ(batches.groups[0].kind, kUIBatchGroupGeometry);
    EXPECT_EQ(batches.groups[1].kind, kUIBatchGroupNestedCanvas);
    EXPECT_EQ(batches.groups[2].kind, kUIBatchGroupGeometry);

    CanvasScene::Manager().AddCanvasesForCamera(*m_Camera);
    const IntermediateRendererList& list = m_Camera->GetIntermediateRenderers();
    ASSERT_EQ(list.GetCount(), 3);
    // The nested canvas's renderer takes the place of the parent's middle group. The order hints
    // count on across both canvases: 1 for "below", 2 for "inside" and 3 for "above".
    const InstanceID expected[] = {m_Material->GetInstanceID(), second->GetInstanceID(), m_Material->GetInstanceID()};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(list.GetRecord(i)->GetMaterialID(0), expected[i]) << i;
        EXPECT_EQ(list.GetRecord(i)->GetRenderOrderHint(), i + 1) << i;
    }
}
} // namespace
