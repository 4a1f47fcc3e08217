// The line renderer in the scene and drawn into the generic dynamic VBO of a
// memory-buffer device: reset values, the vertex-count and position
// operations with their errors, bounds in world and local space, and the
// strip each draw writes.
#include "tests/Runtime/Camera/LineRenderer/StripRendererTestWorld.h"

#include "Runtime/Camera/RendererScene/RendererScene.h"

#include <string>

namespace
{
// Helpers for line tests that look at scene bounds and logged messages. A change to a line reaches
// the scene in two steps: RefreshDirtyRenderers updates the renderer, then SceneBounds applies the
// scene's own dirty list and reads the box.
class LineRendererTest : public StripRendererWorld
{
protected:
    static AABB SceneBounds(LineRenderer& line)
    {
        RendererScene& scene = GetSceneRendererRegistry();
        // Pending changes are applied first, or the array could still hold the old box. The scene
        // handle is used as the index, so the line must already be in the scene.
        scene.ApplyDirtyList();
        return scene.GetStaticBounds()[line.GetSceneHandle()];
    }
    static int ErrorCount(const std::string& text)
    {
        int count = 0;
        // Counts exact matches of the whole text, so a reworded message counts as zero.
        for (const Message& message : s_Messages)
            count += message.text == text ? 1 : 0;
        return count;
    }
    static void ExpectBox(const AABB& box, const Vector3f& center, const Vector3f& extent)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_FLOAT_EQ(box.m_Center[axis], center[axis]) << "axis " << axis;
            EXPECT_FLOAT_EQ(box.m_Extent[axis], extent[axis]) << "axis " << axis;
        }
    }
};

TEST_F(LineRendererTest, ANewLineIsTwoWhitePointsAlongZInWorldSpace)
{
    LineRenderer& line = MakeRenderer<LineRenderer>();
    EXPECT_TRUE(line.GetUseWorldSpace());
    ASSERT_EQ(line.GetVertexCount(), 2);
    EXPECT_EQ(line.GetPosition(0), Vector3f(0, 0, 0));
    EXPECT_EQ(line.GetPosition(1), Vector3f(0, 0, 1));
    // White with full alpha has all four bytes at 0xFF, so the packed word is the same in either
    // byte order.
    EXPECT_EQ(line.GetParameters().m_StartColor.GetWord(), 0xFFFFFFFFu);
    EXPECT_EQ(line.GetParameters().m_EndColor.GetWord(), 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(line.GetParameters().startWidth, 1.0f);
    EXPECT_EQ(line.GetRendererType(), kRendererLine);
    // A new renderer joins the scene at the refresh, so membership is checked only after it.
    RefreshDirtyRenderers();
    EXPECT_TRUE(line.IsInScene());
}

TEST_F(LineRendererTest, TheVertexCountDecidesSceneMembership)
{
    LineRenderer& line = MakeRenderer<LineRenderer>();
    // Moves point 0 off the origin, so that a kept point can be told from a newly made one further
    // down.
    line.SetPosition(0, Vector3f(5, 5, 5));
    RefreshDirtyRenderers();
    ASSERT_TRUE(line.IsInScene());

    // One point makes no strip. The line leaves the scene at once, before any refresh, and the
    // refresh after it must not bring it back.
    line.SetVertexCount(1);
    EXPECT_FALSE(line.IsInScene());
    RefreshDirtyRenderers();
    EXPECT_FALSE(line.IsInScene());

    // Growing from 1 to 2 keeps point 0 and adds a zero point. Point 1 doesn't get back its reset
    // value of (0, 0, 1), because shrinking dropped it.
    line.SetVertexCount(2);
    RefreshDirtyRenderers();
    EXPECT_TRUE(line.IsInScene());
    EXPECT_EQ(line.GetPosition(0), Vector3f(5, 5, 5)) << "kept points stay";
    EXPECT_EQ(line.GetPosition(1), Vector3f(0, 0, 0)) << "new points start at the origin";
    EXPECT_EQ(ErrorCount("LineRenderer.SetVertexCount: Vertex count can't be set to negative value!"), 0);
}

TEST_F(LineRendererTest, ANegativeVertexCountIsReportedAndEmptiesTheLine)
{
    LineRenderer& line = MakeRenderer<LineRenderer>();
    RefreshDirtyRenderers();
    // A negative count is logged once and then handled as zero, so the line doesn't keep its two
    // old points.
    line.SetVertexCount(-3);
    EXPECT_EQ(ErrorCount("LineRenderer.SetVertexCount: Vertex count can't be set to negative value!"), 1);
    EXPECT_EQ(line.GetVertexCount(), 0);
    RefreshDirtyRenderers();
    EXPECT_FALSE(line.IsInScene());
    // Nothing to draw, nothing drawn.
    line.Render(0, StripChannels());
    // Render is called directly here, without the scene in between, so the empty line itself has
    // to skip the draw.
    EXPECT_TRUE(TestDevice().draws.empty());
}

TEST_F(LineRendererTest, APositionOutsideThePointsIsReportedAndChangesNothing)
{
    LineRenderer& line = MakeRenderer<LineRenderer>();
    RefreshDirtyRenderers();
    // The reset points (0, 0, 0) and (0, 0, 1) give a box centred at z = 0.5 with extent 0.5, and
    // no thickness in x and y.
    ExpectBox(SceneBounds(line), Vector3f(0, 0, 0.5f), Vector3f(0, 0, 0.5f));
    // One index below the range, the first one past the two points, and one far beyond. Each logs
    // one error, which makes the three counted after the loop.
    for (int index : {-1, 2, 1 << 30})
    {
        line.SetPosition(index, Vector3f(9, 9, 9));
        EXPECT_EQ(line.GetPosition(0), Vector3f(0, 0, 0));
        EXPECT_EQ(line.GetPosition(1), Vector3f(0, 0, 1));
    }
    EXPECT_EQ(ErrorCount("LineRenderer.SetPosition index out of bounds!"), 3);

    // A valid index still works after the errors. The points now span (0, 0, 0) to (2, 4, 6), so
    // centre and extent are both (1, 2, 3).
    line.SetPosition(1, Vector3f(2, 4, 6));
    RefreshDirtyRenderers();
    ExpectBox(SceneBounds(line), Vector3f(1, 2, 3), Vector3f(1, 2, 3));
}

TEST_F(LineRendererTest, LocalSpacePointsFollowTheTransformAndItsScale)
{
    LineRenderer& line = MakeRenderer<LineRenderer>(Vector3f(10, 0, 0));
    Transform& transform = *line.GetTransformPtr();
    transform.SetLocalScale(Vector3f(2, 2, 2));
    line.SetPosition(1, Vector3f(1, 2, 3));
    RefreshDirtyRenderers();
    // World space: the numbers are world positions whatever the Transform.
    ExpectBox(SceneBounds(line), Vector3f(0.5f, 1, 1.5f), Vector3f(0.5f, 1, 1.5f));
    // The local box is the world box taken back through the Transform, by subtracting 10 in x and
    // dividing by the scale of 2. World x from 0 to 1 becomes -5 to -4.5, so the centre is -4.75
    // and the extent 0.25.
    ExpectBox(line.GetTransformInfo().localAABB, Vector3f(-4.75f, 0.5f, 0.75f), Vector3f(0.25f, 0.5f, 0.75f));

    line.SetUseWorldSpace(false);
    RefreshDirtyRenderers();
    // The same numbers now count as local. In x, 0 to 1 becomes 10 + 2 * 0 to 10 + 2 * 1, so the
    // box runs from 10 to 12 with centre 11. The local box then holds the points as they were
    // given.
    ExpectBox(SceneBounds(line), Vector3f(11, 2, 3), Vector3f(1, 2, 3));
    ExpectBox(line.GetTransformInfo().localAABB, Vector3f(0.5f, 1, 1.5f), Vector3f(0.5f, 1, 1.5f));

    // Moving the object moves a local-space line's bounds and strip.
    transform.SetPosition(Vector3f(20, 0, 0));
    RefreshDirtyRenderers();
    ExpectBox(SceneBounds(line), Vector3f(21, 2, 3), Vector3f(1, 2, 3));
    line.Render(0, StripChannels());
    const auto strips = DrawnStrips();
    ASSERT_EQ(strips.size(), 1u);
    const Matrix4x4f& view = m_Camera->GetWorldToCameraMatrix();
    // Local point (1, 2, 3) scaled by 2 and moved by 20 in x is (22, 4, 6) in the world. The
    // camera matrix then takes it to view space, where the strip is written.
    const Vector3f expected = view.MultiplyPoint3(Vector3f(22, 4, 6));
    // Vertices 2 and 3 are the pair for point 1. They lie on opposite sides of the line at equal
    // distance, so their mean is the point itself, whatever the width.
    const Vector3f mid = (strips[0][2].position + strips[0][3].position) * 0.5f;
    EXPECT_NEAR(mid.x, expected.x, 1e-4f);
    EXPECT_NEAR(mid.y, expected.y, 1e-4f);
    EXPECT_NEAR(mid.z, expected.z, 1e-4f);
}

TEST_F(LineRendererTest, EachDrawWritesTheStripInTheCamerasViewSpace)
{
    LineRenderer& line = MakeRenderer<LineRenderer>();
    // Moves the camera off the origin, so that positions written without the view matrix would not
    // match.
    m_Camera->GetTransformPtr()->SetPosition(Vector3f(1, 2, -3));
    line.SetVertexCount(3);
    line.SetPosition(0, Vector3f(-1, 0, 5));
    line.SetPosition(1, Vector3f(0, 0, 5));
    line.SetPosition(2, Vector3f(1, 0, 5));
    // With a property block present, each draw has to apply it, so two draws give two
    // applications.
    line.GetOrCreatePropertyBlock();
    line.Render(0, StripChannels());
    line.Render(0, StripChannels());

    const auto strips = DrawnStrips();
    ASSERT_EQ(strips.size(), 2u) << "every call draws the strip";
    EXPECT_EQ(TestDevice().propertyBlocksApplied, 2);
    // Two vertices for each of the three points.
    ASSERT_EQ(strips[0].size(), 6u);
    const Matrix4x4f& view = m_Camera->GetWorldToCameraMatrix();
    for (int i = 0; i < 3; ++i)
    {
        const Vector3f expected = view.MultiplyPoint3(line.GetPosition(i));
        const Vector3f mid = (strips[0][2 * i].position + strips[0][2 * i + 1].position) * 0.5f;
        EXPECT_NEAR(mid.x, expected.x, 1e-5f);
        EXPECT_NEAR(mid.y, expected.y, 1e-5f);
        EXPECT_NEAR(mid.z, expected.z, 1e-5f);
    }
}

TEST_F(LineRendererTest, WithoutACurrentCameraNothingIsDrawn)
{
    LineRenderer& line = MakeRenderer<LineRenderer>();
    // The strip is built to face the current camera, so Render has nothing to build from without
    // one and must return before drawing.
    GetCameraRegistry().SetCurrentCamera(nullptr);
    line.Render(0, StripChannels());
    EXPECT_TRUE(TestDevice().draws.empty());
}

TEST_F(LineRendererTest, MoreThan165PointsAreCopiedThroughTheHeap)
{
    LineRenderer& line = MakeRenderer<LineRenderer>();
    // 165 is the last count that fits the stack copy, 166 the first that goes to the heap, and 400
    // lies well beyond both.
    for (int count : {165, 166, 400})
    {
        SCOPED_TRACE(count);
        // Clears the device's record, so that the single strip expected below belongs to this
        // round.
        TestDevice().Reset();
        line.SetVertexCount(count);
        for (int i = 0; i < count; ++i)
            line.SetPosition(i, Vector3f(float(i) * 0.01f, 0.0f, 5.0f));
        line.Render(0, StripChannels());
        const auto strips = DrawnStrips();
        ASSERT_EQ(strips.size(), 1u);
        ASSERT_EQ(strips[0].size(), std::size_t(2 * count));
        // The last point is the one a copy cut short would lose. For 166 points it has x = 1.65
        // and sits in vertices 330 and 331.
        const Vector3f expected = m_Camera->GetWorldToCameraMatrix().MultiplyPoint3(line.GetPosition(count - 1));
        const Vector3f mid = (strips[0][std::size_t(2 * count - 2)].position +
                              strips[0][std::size_t(2 * count - 1)].position) * 0.5f;
        EXPECT_NEAR(mid.x, expected.x, 1e-4f);
        EXPECT_NEAR(mid.z, expected.z, 1e-4f);
    }
}
} // namespace
