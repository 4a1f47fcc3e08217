/*
 * Pins the stored form of a camera by writing one with known settings and comparing the bytes with
 * a fixture. The same bytes are then read back plainly, byte-swapped, through a type tree, and
 * through a type tree with swapped bytes, and every result must pass the same value checks. Each
 * reader gets a fresh camera, so no value can carry over from an earlier read. The type tree made
 * from the written camera describes the layout for both the swapping and the converting.
 */
#include "Runtime/Camera/Camera/Camera.h"

#define ORVIX_SERIALIZATION_TEST_TRANSFER
#include "tests/Runtime/Core/Support/SerializationTestSupport.h"

#include "CameraTestSupport.h"
#include "Runtime/Core/Transfer/TypeTree/TypeTree.h"
#include "tests/Runtime/Services/Time/TransferTestSupport.h"
#include "tests/Support/HexFixture.h"

namespace
{
class CameraTransfer : public CameraTest
{
protected:
    // Not attached: the stored GameObject reference is none.
    Camera& MakeLooseCamera()
    {
        auto& camera = *static_cast<Camera*>(Object::CreateByClassID(
            Camera::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        camera.Reset();
        return camera;
    }
};

void ExpectFixtureValues(Camera& camera)
{
    // Must come before the checks, as it runs the consistency check that turns the stored
    // rendering path 7 into 3.
    FinishLoad(camera);
    EXPECT_EQ(camera.GetClearFlags(), 2u);
    EXPECT_EQ(camera.GetBackgroundColor().b, 0.25f);
    EXPECT_EQ(camera.GetNormalizedViewportRect(), Rectf(0.25f, 0.25f, 0.5f, 0.5f));
    EXPECT_EQ(camera.GetNear(), 0.5f);
    EXPECT_EQ(camera.GetFar(), 100.0f);
    EXPECT_EQ(camera.GetFov(), 45.0f);
    EXPECT_TRUE(camera.GetOrthographic());
    EXPECT_EQ(camera.GetOrthographicSize(), 2.5f);
    EXPECT_EQ(camera.GetDepth(), -1.0f);
    EXPECT_EQ(camera.GetCullingMask(), 0xFFu);
    EXPECT_EQ(camera.GetRenderingPath(), 3); // 7 clamped by the consistency check
    // The writing test never sets this value, so the record carries the one a reset camera has.
    EXPECT_EQ(camera.GetTargetEye(), 3);
    EXPECT_TRUE(camera.GetHDR());
    EXPECT_FALSE(camera.GetOcclusionCulling());
    // The aspect follows the viewport on the 1000 x 800 screen.
    EXPECT_FLOAT_EQ(camera.GetAspect(), 1.25f);
}
} // namespace

TEST_F(CameraTransfer, MatchesItsFixtureInEveryReader)
{
    const std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/Camera.hex");
    Camera& written = MakeLooseCamera();
    written.SetClearFlags(kClearSolidColor);
    written.SetBackgroundColor(ColorRGBAf(1, 0.5f, 0.25f, 0));
    written.SetNormalizedViewportRect(Rectf(0.25f, 0.25f, 0.5f, 0.5f));
    written.SetNear(0.5f);
    written.SetFar(100);
    written.SetFov(45);
    written.SetOrthographic(true);
    written.SetOrthographicSize(2.5f);
    written.SetDepth(-1);
    written.SetCullingMask(0xFF);
    written.SetRenderingPath(7);
    written.SetHDR(true);
    written.SetOcclusionCulling(false);
    // The written camera has not been through the consistency check, so the record holds the raw
    // path 7.
    EXPECT_EQ(fixture, Written(written));

    Camera& plain = MakeLooseCamera();
    ASSERT_TRUE(ReadPlain(plain, fixture));
    ExpectFixtureValues(plain);

    TypeTree tree;
    GenerateTypeTree(written, tree, kTransferNoFlags);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
    EXPECT_EQ(tree.Root().FindChildByPath("m_NormalizedViewPortRect").GetNode().m_Version, 2);
    const TypeTreeCursor mask = tree.Root().FindChildByPath("m_CullingMask");
    EXPECT_STREQ(mask.Type(), "BitField");
    EXPECT_EQ(mask.GetNode().m_Version, 2);
    // Both bits of the mask must be set; comparing with the mask itself ignores the other flags.
    EXPECT_EQ(mask.FindChildByPath("m_Bits").GetNode().m_MetaFlag & 0x400001u, 0x400001u);
    EXPECT_EQ(tree.Root().FindChildByPath("m_ClearFlags").GetNode().m_MetaFlag & 0x800u, 0x800u);
    EXPECT_STREQ(tree.Root().FindChildByPath("m_TargetTexture").Type(), "PPtr<RenderTexture>");

    Camera& swapped = MakeLooseCamera();
    // Swapping needs the tree, because the bytes can be reversed only where the width of each
    // field is known.
    ASSERT_TRUE(ReadSwapped(swapped, SwappedCopy(tree, fixture)));
    ExpectFixtureValues(swapped);
    Camera& converted = MakeLooseCamera();
    ReadConverting(converted, tree, fixture);
    ExpectFixtureValues(converted);
    Camera& convertedSwapped = MakeLooseCamera();
    ReadConverting(convertedSwapped, tree, SwappedCopy(tree, fixture), kTransferSwapEndianness);
    ExpectFixtureValues(convertedSwapped);

    // Older data: the orthographic flag under its former name.
    TypeTree oldTree;
    GenerateTypeTree(written, oldTree, kTransferNoFlags);
    // Only the name in this separate tree changes while the bytes stay the same, so the reader has
    // to match the old name to find the flag. A reset camera is not orthographic, so a true value
    // here must have come from the data.
    oldTree.SetName(oldTree.Root().FindChildByPath("orthographic"), "is ortho graphic");
    Camera& old = MakeLooseCamera();
    ReadConverting(old, oldTree, fixture);
    EXPECT_TRUE(old.GetOrthographic());
}
