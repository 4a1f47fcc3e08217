// The canvas: derived settings, the setters' rules, nesting and placeholders,
// rectangle updates and the stored form against hand-written records.
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Core/Lifecycle/BatchDelete.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/SerializedFile/ObjectSerialization.h"
#include "Runtime/Core/Transfer/TypeTree/TypeTree.h"
#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"
#include "tests/Runtime/UI/CanvasSceneSupport.h"
#include "tests/Support/HexFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Runs every test here against a 300 x 200 screen, so the sizes and centres the tests expect come
// from those two numbers. The log capture is declared after the scene and is therefore destroyed
// before it.
class CanvasTest : public ::testing::Test
{
protected:
    CanvasScene m_Scene{300, 200};
    CanvasLogCapture m_Log;
};

TEST_F(CanvasTest, ACameraCanvasWithoutItsCameraIsAnOverlay)
{
    // The canvas is given the camera mode but no camera. The stored mode keeps what was set, while
    // the effective mode falls back to overlay, so the two getters must not be used for one
    // another.
    UI::Canvas& canvas = CanvasScene::MakeCanvas("canvas", UI::kCanvasScreenSpaceCamera);
    EXPECT_EQ(canvas.GetStoredRenderMode(), UI::kCanvasScreenSpaceCamera);
    EXPECT_EQ(canvas.GetRenderMode(), UI::kCanvasScreenSpaceOverlay);
    // Sized as an overlay: the screen, centred.
    CanvasScene::Manager().UpdateCanvasRects();
    RectTransform& rect = *AsRectTransform(canvas.GetGameObjectPtr()->GetTransform());
    // With the default scale the rectangle takes the full 300 x 200 screen, and its position is
    // half of that, (150, 100).
    EXPECT_EQ(rect.GetSizeDelta(), Vector2f(300, 200));
    EXPECT_EQ(rect.GetAnchoredPosition(), Vector2f(150, 100));

    // The last argument asks for a plain Transform rather than a RectTransform, which is enough
    // for a camera.
    Orvix::GameObject& holder = CanvasScene::MakeGameObject("camera", nullptr, false);
    Camera& camera = CanvasScene::Add<Camera>(holder);
    canvas.SetCamera(&camera);
    EXPECT_EQ(canvas.GetRenderMode(), UI::kCanvasScreenSpaceCamera);
    // Nothing is called on the canvas between the destruction and the next check, so the effective
    // mode has to notice by itself that the camera is gone.
    DestroyObjectChecked(&camera);
    EXPECT_EQ(canvas.GetRenderMode(), UI::kCanvasScreenSpaceOverlay);
}

// The race this guards: destroyed hierarchies are freed on the
// "BatchDeleteObjects" thread, and canvas destructors that let go of the
// canvas manager, their parent and their renderers there (walking the
// instance-ID map for them) raced with the main thread, which keeps using
// the manager and registering objects. ThreadSanitizer names it.
TEST_F(CanvasTest, HierarchiesFreedOnTheDeleteThreadLeaveTheManagerAndRegistryToTheMainThread)
{
    // Without the running thread the rounds below would exercise no concurrent freeing, so the
    // test stops here if it does not start.
    ASSERT_TRUE(StartBatchDeleteThread());
    // This canvas and its renderer live through all the rounds. They show afterwards that freeing
    // other hierarchies left the manager's list and the renderer's link alone.
    UI::Canvas& kept = CanvasScene::MakeCanvas("kept", UI::kCanvasScreenSpaceOverlay);
    UI::CanvasRenderer& keptRenderer =
        CanvasScene::MakeRenderer("kept quad", *kept.GetGameObjectPtr(), nullptr, nullptr);
    // A race shows up only when the two threads happen to overlap, so the same work is repeated to
    // give it twenty chances.
    for (int round = 0; round < 20; ++round)
    {
        UI::Canvas& root = CanvasScene::MakeCanvas("root", UI::kCanvasScreenSpaceOverlay);
        // Nesting a canvas and putting a renderer on both levels gives the destructors every kind
        // of link to let go of: manager, parent canvas and renderers. Destroying the root's game
        // object then takes the whole hierarchy with it.
        UI::Canvas& nested = CanvasScene::MakeCanvas("nested", UI::kCanvasScreenSpaceOverlay,
                                                     root.GetGameObjectPtr());
        CanvasScene::MakeRenderer("quad", *nested.GetGameObjectPtr(), nullptr, nullptr);
        CanvasScene::MakeRenderer("quad", *root.GetGameObjectPtr(), nullptr, nullptr);
        DestroyObjectChecked(root.GetGameObjectPtr());
        // Meanwhile the main thread goes on with what it owns.
        for (int i = 0; i < 8; ++i)
            CanvasScene::MakeGameObject("filler");
        // Marking and sorting make the main thread walk the manager's canvases just while the
        // destroyed ones may be being freed.
        CanvasScene::Manager().MarkAllOrderDirty();
        CanvasScene::Manager().SortRootCanvases();
        keptRenderer.SetColor(ColorRGBAf(1, 1, 1, 1));
    }
    // The thread is stopped before the results are read, so that the checks below do not
    // themselves run beside a deletion.
    StopBatchDeleteThread();
    EXPECT_EQ(CanvasScene::Manager().GetRootCanvases(), std::vector<UI::Canvas*>{&kept});
    EXPECT_EQ(keptRenderer.GetCanvas(), &kept);
    dynamic_array<Object*> canvases(kMemTempAlloc);
    // The registry is asked as well as the manager: the 20 rounds made 40 canvases that must be
    // gone from it, leaving the kept one.
    ListObjectsOfClass(UI::Canvas::kClassID, canvases, false);
    EXPECT_EQ(canvases.size(), 1u);
}

TEST_F(CanvasTest, ScaleFactorAndSortingSettersClampTruncateAndIgnore)
{
    UI::Canvas& root = CanvasScene::MakeCanvas("root", UI::kCanvasWorldSpace);
    UI::Canvas& nested = CanvasScene::MakeCanvas("nested", UI::kCanvasWorldSpace, root.GetGameObjectPtr());
    ASSERT_EQ(nested.GetParentCanvas(), &root);

    // A nested canvas passes the scale factor on to its root, and the setter raises 0 to its lower
    // limit of 0.0001.
    nested.SetScaleFactor(0.0f);
    EXPECT_EQ(root.GetScaleFactor(), 0.0001f);
    // A NaN must not reach the stored factor, since it would spread into every size computed from
    // it; the root still reads 0.0001.
    root.SetScaleFactor(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(root.GetScaleFactor(), 0.0001f);
    // The consistency check has a higher floor than the setter, so the 0.0001 the setter accepted
    // becomes 0.001 here.
    root.CheckConsistency();
    EXPECT_EQ(root.GetScaleFactor(), 0.001f);

    // A canvas on a plain Transform gets a RectTransform when checked.
    Orvix::GameObject& plain = CanvasScene::MakeGameObject("plain", nullptr, false);
    auto& onPlain = CanvasScene::Add<UI::Canvas>(plain);
    onPlain.CheckConsistency();
    EXPECT_NE(AsRectTransform(plain.GetTransform()), nullptr);

    // The order is kept in 16 signed bits, so 40000 wraps to 40000 - 65536 = -25536 instead of
    // being clamped to 32767.
    root.SetSortingOrder(40000);
    EXPECT_EQ(root.GetSortingOrder(), -25536);
    // A nested canvas that does not override sorting reports its root's order, so the 7 given to
    // it does not show.
    nested.SetSortingOrder(7);
    EXPECT_EQ(nested.GetSortingOrder(), -25536);

    // An undefined sorting layer becomes the default one.
    m_Log.Messages().clear();
    root.SetSortingLayerID(12345);
    EXPECT_EQ(root.GetSortingLayerID(), 0);
}

TEST_F(CanvasTest, DisablingAMiddleCanvasMakesTheNestedOneAChildOfTheRoot)
{
    UI::Canvas& root = CanvasScene::MakeCanvas("root", UI::kCanvasScreenSpaceOverlay);
    UI::Canvas& middle = CanvasScene::MakeCanvas("middle", UI::kCanvasScreenSpaceOverlay, root.GetGameObjectPtr());
    UI::Canvas& inner = CanvasScene::MakeCanvas("inner", UI::kCanvasScreenSpaceOverlay, middle.GetGameObjectPtr());
    EXPECT_EQ(inner.GetParentCanvas(), &middle);
    EXPECT_EQ(CanvasScene::Manager().GetRootCanvases(), std::vector<UI::Canvas*>{&root});

    // With the middle canvas disabled, the inner one attaches to the nearest enabled canvas above
    // it, and the root's child list holds it directly.
    middle.SetEnabled(false);
    EXPECT_EQ(inner.GetParentCanvas(), &root);
    EXPECT_EQ(root.GetChildren(), std::vector<UI::Canvas*>{&inner});
    // Enabling it again must put the middle canvas back between the two. The root then lists the
    // middle canvas alone, so the inner one has to be taken off the root's list and not merely
    // added to the middle's.
    middle.SetEnabled(true);
    EXPECT_EQ(inner.GetParentCanvas(), &middle);
    EXPECT_EQ(root.GetChildren(), std::vector<UI::Canvas*>{&middle});
}

TEST_F(CanvasTest, NestedCanvasesGetPlaceholdersUnlessTheyOverrideSorting)
{
    UI::Canvas& root = CanvasScene::MakeCanvas("root", UI::kCanvasScreenSpaceOverlay);
    Orvix::Material* material = CanvasScene::MakeMaterial();
    Mesh* quad = CanvasScene::MakeQuadMesh(0, 0, 10, 10);
    // The renderers are made around the nested canvas on purpose: one before it, one inside it and
    // one after it, so that its place in the drawing order can be seen.
    UI::CanvasRenderer& first = CanvasScene::MakeRenderer("first", *root.GetGameObjectPtr(), quad, material);
    UI::Canvas& nested = CanvasScene::MakeCanvas("nested", UI::kCanvasScreenSpaceOverlay, root.GetGameObjectPtr());
    UI::CanvasRenderer& inside = CanvasScene::MakeRenderer("inside", *nested.GetGameObjectPtr(), quad, material);
    UI::CanvasRenderer& last = CanvasScene::MakeRenderer("last", *root.GetGameObjectPtr(), quad, material);
    CanvasScene::Update();

    const CanvasRenderData& data = root.GetRenderData();
    // Three instructions are the first quad, the placeholder and the last quad. The quad inside
    // the nested canvas is not among the root's instructions; the placeholder at index 1 stands in
    // its place.
    ASSERT_EQ(data.instructions.size(), 3u);
    EXPECT_EQ(data.instructions[1].nestedCanvas, 1);
    EXPECT_EQ(nested.GetOrderIndex(), 0.0f);
    // Depths run through the nested canvas in drawing order.
    EXPECT_EQ(first.GetAbsoluteDepth(), 0);
    EXPECT_EQ(inside.GetAbsoluteDepth(), 1);
    EXPECT_EQ(last.GetAbsoluteDepth(), 2);

    // Overriding sorting turns the nested canvas into a root at once, before the next update: it
    // leaves the child list and joins the manager's roots.
    nested.SetOverrideSorting(true);
    EXPECT_TRUE(root.GetChildren().empty());
    EXPECT_EQ(CanvasScene::Manager().GetRootCanvases(), (std::vector<UI::Canvas*>{&root, &nested}));
    // Instructions and depths follow only with an update. The placeholder is then gone, leaving
    // two instructions, the inside quad counts from 0 in its own canvas, and the last quad moves
    // up from depth 2 to 1.
    CanvasScene::Update();
    EXPECT_EQ(root.GetRenderData().instructions.size(), 2u);
    EXPECT_EQ(inside.GetAbsoluteDepth(), 0);
    EXPECT_EQ(last.GetAbsoluteDepth(), 1);
}

TEST_F(CanvasTest, ARotatedOverlayIsResetAtTheNextRectangleUpdate)
{
    UI::Canvas& canvas = CanvasScene::MakeCanvas("canvas", UI::kCanvasScreenSpaceOverlay);
    Transform& transform = *canvas.GetGameObjectPtr()->GetTransform();
    // The quaternion is a turn of 45 degrees about z: its z and w are the sine and cosine of 22.5
    // degrees.
    transform.SetRotation(Quaternionf(0.0f, 0.0f, 0.38268343f, 0.92387953f));
    canvas.SetScaleFactor(2.0f);
    CanvasScene::Manager().UpdateCanvasRects();
    const Quaternionf rotation = transform.GetRotation();
    EXPECT_EQ(rotation.z, 0.0f);
    EXPECT_EQ(rotation.w, 1.0f);
    EXPECT_EQ(transform.GetLocalScale(), Vector3f(2, 2, 2));
    // The size is the screen divided by the scale factor, 300 / 2 by 200 / 2, so that the
    // rectangle scaled by 2 covers the screen again.
    EXPECT_EQ(AsRectTransform(&transform)->GetSizeDelta(), Vector2f(150, 100));
}

// A canvas of no game object, enabled: camera mode, no camera, plane
// distance 10, pixel perfect, not receiving events, overriding sorting,
// layer ID 0x01020304, order -2.
const char* const kCanvasLittle = R"(
00 00 00 00  00 00 00 00 00 00 00 00   # m_GameObject
01 00 00 00                            # m_Enabled, aligned
01 00 00 00                            # m_RenderMode
00 00 00 00  00 00 00 00 00 00 00 00   # m_Camera
00 00 20 41                            # m_PlaneDistance
01 00 01 00                            # pixel perfect, receives events, override sorting, override pixel perfect
04 03 02 01                            # m_SortingLayerID
FE FF                                  # m_SortingOrder
)";
// The same record with the bytes of each multi-byte value reversed, for example 10.0f as 41 20 00
// 00 and -2 as FF FE. The flags are single bytes and stay as they are, so both records are 46
// bytes long.
const char* const kCanvasBig = R"(
00 00 00 00  00 00 00 00 00 00 00 00
01 00 00 00
00 00 00 01
00 00 00 00  00 00 00 00 00 00 00 00
41 20 00 00
01 00 01 00
01 02 03 04
FF FE
)";

TEST_F(CanvasTest, StoredFormMatchesHandWrittenRecordsInBothByteOrders)
{
    const std::vector<std::uint8_t> little = ParseHexFixture(kCanvasLittle);
    const std::vector<std::uint8_t> big = ParseHexFixture(kCanvasBig);
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped);
        // The canvases of this test take the IDs 40, 42, 44 and 46, so that no two of them share
        // one.
        auto* canvas = static_cast<UI::Canvas*>(
            Object::CreateByClassID(UI::Canvas::kClassID, 40 + 2 * int(swapped), kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(canvas, nullptr);
        // The defaults differ from the record in mode and event flag, so the checks after the read
        // cannot pass on values left over from creation.
        EXPECT_EQ(canvas->GetStoredRenderMode(), UI::kCanvasWorldSpace);
        EXPECT_TRUE(canvas->GetReceivesEvents());
        const std::size_t read = swapped ? ReadObject<SwappedBinaryReader>(*canvas, big)
                                         : ReadObject<BinaryReader>(*canvas, little);
        // The reader must use up the whole record; a missed field or wrong padding would change
        // this count.
        EXPECT_EQ(read, little.size());
        EXPECT_EQ(canvas->GetStoredRenderMode(), UI::kCanvasScreenSpaceCamera);
        EXPECT_EQ(canvas->GetPlaneDistance(), 10.0f);
        EXPECT_TRUE(canvas->GetPixelPerfect());
        EXPECT_FALSE(canvas->GetReceivesEvents());
        EXPECT_TRUE(canvas->GetOverrideSorting());
        EXPECT_EQ(canvas->GetSortingLayerID(), 0x01020304);
        EXPECT_EQ(canvas->GetSortingOrder(), -2);
        // Writing gives the little-endian record whichever order was read. Comparing all its bytes
        // also covers the fields without a check of their own above, such as the enabled flag.
        EXPECT_EQ(WriteObject(*canvas), little);
    }

    auto* canvas = static_cast<UI::Canvas*>(
        Object::CreateByClassID(UI::Canvas::kClassID, 44, kMemBaseObject, kCreateObjectDefault));
    TypeTree tree;
    GenerateTypeTree(*canvas, tree, kTransferNoFlags);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
    const struct
    {
        const char* path;
        const char* type;
        std::uint32_t flags;
    } fields[] = {
        {"m_RenderMode", "int", 0},         {"m_Camera", "PPtr<Camera>", 0x800},
        {"m_PlaneDistance", "float", 0},    {"m_PixelPerfect", "bool", 0},
        {"m_OverridePixelPerfect", "bool", kMetaFlagAlignBytes},
        {"m_SortingLayerID", "int", 1},     {"m_SortingOrder", "SInt16", 1},
    };
    for (const auto& field : fields)
    {
        const TypeTreeCursor node = tree.Root().FindChildByPath(field.path);
        // An empty cursor would be read from in the next lines, so a field that is not found ends
        // the test here.
        ASSERT_TRUE(node) << field.path;
        EXPECT_STREQ(node.Type(), field.type) << field.path;
        EXPECT_EQ(node.GetNode().m_MetaFlag, field.flags) << field.path;
    }

    // The converting reader reads each field by name.
    auto* converted = static_cast<UI::Canvas*>(
        Object::CreateByClassID(UI::Canvas::kClassID, 46, kMemBaseObject, kCreateObjectDefault));
    const dynamic_array<std::uint8_t> bytes = ToByteArray(little);
    MemoryCacheReader cache(bytes);
    ConvertingReader reader(kTransferNoFlags, kMemBaseObject);
    // The tree generated from the canvas above describes the layout of the little-endian bytes, so
    // the tree and the record must agree field by field.
    reader.BeginReading(cache, tree.Root(), 0, bytes.size());
    TransferObjectConverting(*converted, reader);
    reader.EndReading();
    // The sorting order is the last field in the record, so a wrong size or offset of any field
    // before it would show here.
    EXPECT_EQ(converted->GetSortingOrder(), -2);
    EXPECT_EQ(converted->GetPlaneDistance(), 10.0f);
}
} // namespace
