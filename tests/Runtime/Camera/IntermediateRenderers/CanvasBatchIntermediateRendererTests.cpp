/*
 * Checks where canvas batch records are listed, what they send to the graphics device and how
 * their memory is reused. MakeBatch creates a record that is entered at once in the list it is
 * given, or in the scene's shared list when that is null. AddDraw then queues index ranges with
 * optional property blocks, and Render plays them back to the current device, where a recording
 * device turns them into strings. The list controls a record's lifetime: clearing it sends the
 * records back to a pool, after which their pointers must not be used.
 */
#include "Runtime/Camera/IntermediateRenderers/CanvasBatchIntermediateRenderer.h"

#include "Runtime/Base/Containers/MemoryPool.h"
#include "Runtime/Camera/RendererScene/RendererScene.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/VertexDeclaration.h"
#include "tests/Support/CountingGfxDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Records the draws and property blocks the batch hands the device.
class DrawRecordingDevice : public CountingDevice
{
public:
    void ApplyShaderPropertyBlock(const ShaderPropertyBlock& block) override
    {
        events.push_back("block " + std::to_string(block.GetValueCount()));
    }
    void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const ChannelAssigns&) override
    {
        // The expected addresses, stride and counts are those MakeBatch passes in, so the two have
        // to be changed together. A failed ASSERT leaves before the event is stored, so the
        // comparison of events fails as well.
        EXPECT_EQ(indexBuffer, reinterpret_cast<IndexBuffer*>(0x10));
        EXPECT_EQ(declaration, reinterpret_cast<VertexDeclaration*>(0x30));
        ASSERT_EQ(streamCount, 1);
        EXPECT_EQ(streams[0].buffer, reinterpret_cast<VertexBuffer*>(0x20));
        EXPECT_EQ(streams[0].stride, 24u);
        ASSERT_EQ(rangeCount, 1);
        events.push_back("draw " + std::to_string(ranges[0].indexCount));
    }
    std::vector<std::string> events;
};

Matrix4x4f Identity()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}

CanvasBatchIntermediateRenderer* MakeBatch(int layer, IntermediateRendererList* cameraList)
{
    return CanvasBatchIntermediateRenderer::Create(
        reinterpret_cast<VertexBuffer*>(0x20), reinterpret_cast<VertexDeclaration*>(0x30), 24,
        reinterpret_cast<IndexBuffer*>(0x10), Identity(), 3, AABB(Vector3f(1, 2, 0), Vector3f(4, 5, 0)), 90, layer,
        0, false, cameraList);
}

// Only the index count is set, since it is the one value the recording device writes down to tell
// draws apart.
DrawBuffersRange Range(std::uint32_t indexCount)
{
    DrawBuffersRange range;
    range.indexCount = indexCount;
    return range;
}

TEST(CanvasBatchIntermediateRenderer, GoesToTheCameraListOrTheScenesList)
{
    IntermediateRendererList cameraList;
    IntermediateRendererList& sceneList = GetSceneRendererRegistry().GetIntermediateRenderers();
    // The scene list is shared by the whole program and may already hold entries, so the test
    // counts from here and uses this as the index of its own record.
    const int sceneBefore = sceneList.GetCount();
    CanvasBatchIntermediateRenderer* forCamera = MakeBatch(40, &cameraList);
    CanvasBatchIntermediateRenderer* forAll = MakeBatch(5, nullptr);
    ASSERT_NE(forCamera, nullptr);
    ASSERT_NE(forAll, nullptr);
    EXPECT_EQ(cameraList.GetCount(), 1);
    EXPECT_EQ(sceneList.GetCount(), sceneBefore + 1);
    EXPECT_EQ(cameraList.GetRecord(0), forCamera);
    EXPECT_EQ(cameraList.GetNodes()[0].layer, 0); // layer 40 is culled as 0
    EXPECT_EQ(sceneList.GetNodes()[sceneBefore].layer, 5);
    EXPECT_EQ(forCamera->GetRendererType(), kRendererCanvasBatchIntermediate);
    EXPECT_EQ(forCamera->GetRenderOrderHint(), 3);
    EXPECT_EQ(forCamera->GetMaterialID(0), 90);
    EXPECT_EQ(cameraList.GetBounds()[0], AABB(Vector3f(1, 2, 0), Vector3f(4, 5, 0)));
    // Clears from this index on, which removes the test's record and leaves any earlier ones in
    // place.
    sceneList.Clear(sceneBefore);
}

TEST(CanvasBatchIntermediateRenderer, RenderAppliesEachBlockBeforeItsDraw)
{
    DrawRecordingDevice device;
    // Render is not given a device and draws on the global one. The device here is a local object,
    // so the global pointer has to be reset before the test returns.
    SetGfxDevice(&device);
    IntermediateRendererList list;
    CanvasBatchIntermediateRenderer* batch = MakeBatch(0, &list);
    ShaderPropertyBlock clip;
    clip.SetFloat(1, 0.5f);
    batch->AddDraw(Range(6), nullptr);
    batch->AddDraw(Range(12), &clip);
    batch->Render(7, ChannelAssigns());
    // The first draw has no block and so leaves no block event. The second shows the order that
    // matters: a block applied after its draw would come too late for it.
    EXPECT_EQ(device.events, (std::vector<std::string>{"draw 6", "block 1", "draw 12"}));

    // Its mesh or sprite going away drops the draws; the record stays listed.
    device.events.clear();
    batch->OnAssetDeleted();
    batch->Render(0, ChannelAssigns());
    EXPECT_TRUE(device.events.empty());
    EXPECT_EQ(list.GetCount(), 1);
    SetGfxDevice(nullptr);
}

TEST(CanvasBatchIntermediateRenderer, ClearingTheListFreesThePoolElements)
{
    IntermediateRendererList list;
    CanvasBatchIntermediateRenderer* first = MakeBatch(0, &list);
    CanvasBatchIntermediateRenderer* second = MakeBatch(0, &list);
    list.Clear(0);
    EXPECT_EQ(list.GetCount(), 0);
    // The pool hands the freed elements out again, last freed first.
    EXPECT_EQ(MakeBatch(0, &list), second);
    // The clear frees first and then second, so a last-in, first-out pool returns second and then
    // first.
    EXPECT_EQ(MakeBatch(0, &list), first);
    // Four records were made but never more than two at a time, and one block of the pool was
    // enough for them.
    EXPECT_EQ(GetIntermediateRendererPool(kRendererCanvasBatchIntermediate)->GetBubbleCount(), 1u);
    ASSERT_NE(GetIntermediateRendererPool(kRendererMesh), nullptr);
    ASSERT_NE(GetIntermediateRendererPool(kRendererSprite), nullptr);
}
} // namespace
