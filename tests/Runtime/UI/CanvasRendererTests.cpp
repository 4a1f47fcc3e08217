// The canvas renderer: what each setter marks, how the marks reach the
// renderer's drawing requests in its canvas, and how moves and re-parenting
// reach the canvas.
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "tests/Support/RecordingGfxDevice.h"
#include "tests/Runtime/UI/CanvasSceneSupport.h"

#include <gtest/gtest.h>

namespace
{
// One canvas with one quad renderer, already updated once, so each test starts with the drawing
// registered and nothing waiting.
class CanvasRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Canvas = &CanvasScene::MakeCanvas("canvas", UI::kCanvasScreenSpaceOverlay);
        m_Material = CanvasScene::MakeMaterial();
        m_Mesh = CanvasScene::MakeQuadMesh(0, 0, 10, 10);
        m_Renderer = &CanvasScene::MakeRenderer("image", *m_Canvas->GetGameObjectPtr(), m_Mesh, m_Material);
        // Registers the renderer with its canvas; until then the main handle does not point at a
        // request and Main() cannot be used.
        CanvasScene::Update();
    }

    // Looks the request up through the handle on each call, because an update can rebuild the
    // instructions. Do not keep the reference across one.
    const CanvasDrawRequest& Main() const
    {
        const CanvasDrawRequestHandle& handle = m_Renderer->GetMainHandle();
        return handle.renderData->instructions[std::size_t(handle.instructionIndex)];
    }
    // Asks whether the renderer is queued with its canvas. The mask on the renderer is separate:
    // while inactive it can hold marks that do not reach the canvas.
    bool Waiting() const { return CanvasScene::Manager().IsDirty(m_Canvas, *m_Renderer); }
    // Carries the renderers' marks into the requests without the rest of a frame's update, so the
    // canvas's dirty bits can be read afterwards.
    void Sync() { CanvasScene::Manager().SyncDirtyRenderers(*m_Canvas); }

    // Declared first, so it is built before the log capture and destroyed after it: the log hooks
    // are gone by the time the scene shuts down.
    CanvasScene m_Scene;
    CanvasLogCapture m_Log;
    UI::Canvas* m_Canvas = nullptr;
    Orvix::Material* m_Material = nullptr;
    Mesh* m_Mesh = nullptr;
    UI::CanvasRenderer* m_Renderer = nullptr;
};

TEST_F(CanvasRendererTest, TheSameColourAlwaysSyncsTheSameTextureDoesNot)
{
    ASSERT_TRUE(m_Renderer->GetMainHandle().IsRegistered());
    EXPECT_FALSE(Waiting());
    m_Renderer->SetColor(m_Renderer->GetColor());
    EXPECT_TRUE(Waiting());
    // SetColor marks without comparing, so even the renderer's own colour queues it.
    EXPECT_EQ(m_Renderer->GetDirtyMask(), 0x840);

    // A 2 x 2 alpha-only texture; textures need a device to exist.
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    auto* texture = NewObjectOfClass<Texture2D>(kMemBaseObject, kCreateObjectDefault);
    texture->AllocateInstanceID();
    EXPECT_TRUE(texture->InitTexture(2, 2, 1, 0, 1, 1, 0));
    m_Renderer->SetTexture(texture);
    Sync();
    EXPECT_EQ(Main().texture, texture->GetInstanceID());
    EXPECT_EQ(Main().alphaTexture, 1);
    m_Renderer->SetTexture(texture);
    // SetTexture does compare: the same texture again leaves the renderer unqueued and its mask at
    // 0.
    EXPECT_FALSE(Waiting());
    EXPECT_EQ(m_Renderer->GetDirtyMask(), 0);
    m_Renderer->SetTexture(nullptr);
    EXPECT_EQ(m_Renderer->GetDirtyMask(), 0x808);
    // The texture goes while its device is still set, and the device pointer is cleared before the
    // local device leaves scope.
    DestroyObjectNow(texture);
    SetGfxDevice(nullptr);
}

TEST_F(CanvasRendererTest, AMaterialIndexOutOfRangeIsReportedAndChangesNothing)
{
    Orvix::Material* other = CanvasScene::MakeMaterial();
    // With one material the only valid index is 0, so these are the nearest values on either side.
    for (int index : {-1, 1})
    {
        SCOPED_TRACE(index);
        m_Log.Messages().clear();
        m_Renderer->SetMaterial(other, index);
        // The renderer has no pop materials yet, so even index 0 is out of bounds here; the second
        // pass uses it to show that.
        m_Renderer->SetPopMaterial(other, index == 1 ? 0 : index);
        // One message from each of the two setters.
        EXPECT_EQ(m_Log.Count("Failed setting material. Index is out of bounds."), 2);
        EXPECT_EQ(m_Renderer->GetMaterialCount(), 1);
        EXPECT_EQ(m_Renderer->GetMaterialID(0), m_Material->GetInstanceID());
        EXPECT_FALSE(Waiting());
    }
}

TEST_F(CanvasRendererTest, SubMeshesDrawnAreLimitedByMaterialsAndByFive)
{
    m_Renderer->SetMesh(CanvasScene::MakeQuadMesh(0, 0, 10, 10, ColorRGBA32(255, 0, 0, 255), 7));
    const struct
    {
        // The number drawn is the smallest of the mesh's 7 sub-meshes, the materials and 5: 3
        // materials draw 3, 7 draw 5 and 0 draw none.
        int materials;
        int drawn;
    } cases[] = {{3, 3}, {7, 5}, {0, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.materials);
        m_Renderer->SetMaterialCount(c.materials);
        for (int i = 0; i < c.materials; ++i)
            m_Renderer->SetMaterial(m_Material, i);
        Sync();
        EXPECT_EQ(Main().subMeshCount, c.drawn);
    }
    // Totals count the first five sub-meshes whatever the materials.
    EXPECT_EQ(m_Canvas->GetRenderData().vertexTotal, 20);
    // Five sub-meshes of 6 indices give 30, and of 4 vertices give 20, although the last case left
    // no materials and draws nothing.
    EXPECT_EQ(m_Canvas->GetRenderData().indexTotal, 30);
}

TEST_F(CanvasRendererTest, APopInstructionDoublesTheTotalsAndCullingZeroesThem)
{
    CanvasRenderData& data = m_Canvas->GetRenderData();
    EXPECT_EQ(data.vertexTotal, 4);
    EXPECT_EQ(data.indexTotal, 6);
    m_Renderer->SetHasPopInstruction(true);
    // Only the canvas's order is dirty: nothing of the renderer is marked.
    EXPECT_EQ(m_Renderer->GetDirtyMask(), 0);
    EXPECT_TRUE(data.dirty & kCanvasOrderDirty);
    CanvasScene::Update();
    ASSERT_TRUE(m_Renderer->GetPopHandle().IsRegistered());
    // The main and the pop instruction, each counted with the quad's 4 vertices and 6 indices,
    // hence 8 and 12 below.
    EXPECT_EQ(data.instructions.size(), 2u);
    EXPECT_EQ(data.vertexTotal, 8);
    EXPECT_EQ(data.indexTotal, 12);
    // Culling keeps the request registered with its cull flag set; only its share of the totals
    // goes.
    m_Renderer->SetCull(true);
    CanvasScene::Update();
    EXPECT_EQ(data.vertexTotal, 0);
    EXPECT_EQ(data.indexTotal, 0);
    EXPECT_EQ(Main().cull, 1);
}

TEST_F(CanvasRendererTest, ClearingReachesTheCanvasWhileInactiveOtherChangesWait)
{
    m_Renderer->SetColor(ColorRGBAf(1, 0, 0, 1));
    Sync();
    Orvix::GameObject& gameObject = *m_Renderer->GetGameObjectPtr();
    gameObject.Deactivate(0);
    m_Renderer->SetColor(ColorRGBAf(0, 1, 0, 1));
    Sync();
    // Still red: the green set while inactive stays on the renderer as a mark, and the sync does
    // not deliver it.
    EXPECT_EQ(Main().color, ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(m_Renderer->GetDirtyMask(), 0x840);

    m_Renderer->Clear();
    Sync();
    EXPECT_EQ(Main().meshData, nullptr);
    EXPECT_EQ(Main().color, ColorRGBAf(1, 1, 1, 1));
    // Clearing also drops the colour mark that was waiting, so the request turns white, not green.
    EXPECT_EQ(m_Renderer->GetDirtyMask(), 0);
    EXPECT_EQ(m_Canvas->GetRenderData().vertexTotal, 0);

    // Back to active, the next mark carries what waited.
    m_Renderer->SetMesh(m_Mesh);
    m_Renderer->SetColor(ColorRGBAf(0, 0, 1, 1));
    gameObject.Deactivate(0);
    Sync();
    EXPECT_EQ(Main().meshData, nullptr);
    gameObject.Activate();
    // Whichever value the renderer held, one of these two calls changes it and so makes the mark
    // that carries the waiting mesh and colour across.
    m_Renderer->SetCull(false);
    m_Renderer->SetCull(true);
    Sync();
    EXPECT_NE(Main().meshData, nullptr);
    EXPECT_EQ(Main().color, ColorRGBAf(0, 0, 1, 1));
}

TEST_F(CanvasRendererTest, MovingACanvasThatIsNotPixelPerfectReTransformsWithoutNewBatches)
{
    m_Canvas->SetRenderMode(UI::kCanvasWorldSpace);
    CanvasScene::Update();
    CanvasRenderData& data = m_Canvas->GetRenderData();
    const int before = int(m_Canvas->GetBatchList().batchesInUse);
    Transform& parent = *m_Canvas->GetGameObjectPtr()->GetTransform();
    Orvix::GameObject& holder = CanvasScene::MakeGameObject("holder", nullptr, false);
    parent.SetParent(holder.GetTransform());
    CanvasScene::Update();
    // Cleared by hand, so that a bit found after the move can only have come from the move.
    data.dirty = 0;
    holder.GetTransform()->SetPosition(Vector3f(5, 0, 0));
    EXPECT_EQ(m_Renderer->GetDirtyMask(), 0x13);
    Sync();
    EXPECT_EQ(data.dirty & kCanvasBatchesDirty, 0);
    EXPECT_EQ(m_Canvas->GetBatchList().batchesInUse, before);

    // Moving the renderer itself inside the canvas asks for new batches.
    m_Renderer->GetGameObjectPtr()->GetTransform()->SetLocalPosition(Vector3f(3, 0, 0));
    // This is 0x13 from the canvas's move plus 0x800. With that extra bit the sync marks the
    // batches dirty; without it, above, it did not.
    EXPECT_EQ(m_Renderer->GetDirtyMask(), 0x813);
    Sync();
    EXPECT_NE(data.dirty & kCanvasBatchesDirty, 0);
    // The matrix is relative to the canvas: 3 from the renderer's own position, without the
    // holder's 5.
    EXPECT_FLOAT_EQ(Main().matrix.Get(0, 3), 3.0f);
}

TEST_F(CanvasRendererTest, ReparentingUnderAnotherCanvasMovesTheDrawingAfterTheNextUpdate)
{
    UI::Canvas& other = CanvasScene::MakeCanvas("other", UI::kCanvasScreenSpaceOverlay);
    CanvasScene::Update();
    m_Renderer->GetGameObjectPtr()->GetTransform()->SetParent(other.GetGameObjectPtr()->GetTransform());
    // GetCanvas changes at once, while the request stays with the old canvas until the update
    // below.
    EXPECT_EQ(m_Renderer->GetCanvas(), &other);
    CanvasScene::Update();
    EXPECT_TRUE(m_Canvas->GetRenderData().instructions.empty());
    ASSERT_EQ(other.GetRenderData().instructions.size(), 1u);
    EXPECT_EQ(m_Renderer->GetMainHandle().renderData, &other.GetRenderData());
    EXPECT_EQ(other.GetRenderData().vertexTotal, 4);
    EXPECT_EQ(m_Canvas->GetRenderData().vertexTotal, 0);
    // The batch jobs must be done before the groups are read.
    other.GetBatchList().WaitForJobs();
    EXPECT_EQ(other.GetBatchList().groups.size(), 1u);
}
} // namespace
