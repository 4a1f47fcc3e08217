// Screen hit tests of rect transforms (with and without a camera) and the
// snapping of element points and rectangles to a canvas's pixel grid.
#include "Runtime/Base/Math/Rotations/Rotation.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/UI/Canvas/RectTransformUtility.h"
#include "tests/Runtime/UI/CanvasSceneSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class RectTransformUtilityTest : public ::testing::Test
{
protected:
    // A free rectangle: pivot at its centre, placed at (x, y) in the world.
    static RectTransform& MakeRect(const char* name, float x, float y, float width, float height,
                                   Orvix::GameObject* parent = nullptr)
    {
        Orvix::GameObject& gameObject = CanvasScene::MakeGameObject(name, parent);
        RectTransform& rect = *AsRectTransform(gameObject.GetTransform());
        rect.SetSizeDelta(Vector2f(width, height));
        rect.SetLocalPosition(Vector3f(x, y, 0.0f));
        return rect;
    }

    CanvasScene m_Scene{200, 100};
    CanvasLogCapture m_Log;
};

TEST_F(RectTransformUtilityTest, ScreenPointsWithoutACameraCountEdgesAsInside)
{
    RectTransform& rect = MakeRect("square", 50, 50, 100, 100);
    struct Case
    {
        Vector2f point;
        bool inside;
    };
    const Case cases[] = {
        {{50, 50}, true},     {{0, 50}, true},       {{100, 50}, true},   {{50, 0}, true},
        {{50, 100}, true},    {{100, 100}, true},    {{0, 0}, true},      {{100.01f, 50}, false},
        {{50, -0.01f}, false}, {{-20, 120}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RectTransformUtility::RectangleContainsScreenPoint(&rect, c.point, nullptr), c.inside)
            << c.point.x << ", " << c.point.y;
    EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(nullptr, Vector2f(50, 50), nullptr));
}

TEST_F(RectTransformUtilityTest, ARotatedRectangleIsTestedOnItsWorldCorners)
{
    RectTransform& rect = MakeRect("diamond", 50, 50, 100, 100);
    rect.SetLocalRotation(QuaternionFromEuler(Vector3f(0, 0, 3.14159265f / 4.0f)));
    // The diamond reaches 70.7 along the axes and 50 along the diagonals.
    EXPECT_TRUE(RectTransformUtility::RectangleContainsScreenPoint(&rect, Vector2f(115, 50), nullptr));
    EXPECT_TRUE(RectTransformUtility::RectangleContainsScreenPoint(&rect, Vector2f(50, -15), nullptr));
    EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(&rect, Vector2f(95, 95), nullptr));
    EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(&rect, Vector2f(2, 2), nullptr));
}

TEST_F(RectTransformUtilityTest, QuadOnEdgeRuleCoversSlantedEdges)
{
    // A parallelogram: points on its slanted edges are inside, just off them not.
    const Vector3f corners[4] = {Vector3f(0, 0, 0), Vector3f(2, 4, 0), Vector3f(6, 4, 0), Vector3f(4, 0, 0)};
    EXPECT_TRUE(RectTransformUtility::QuadContainsPoint(corners, Vector2f(1, 2)));
    EXPECT_TRUE(RectTransformUtility::QuadContainsPoint(corners, Vector2f(5, 2)));
    EXPECT_TRUE(RectTransformUtility::QuadContainsPoint(corners, Vector2f(3, 2)));
    EXPECT_FALSE(RectTransformUtility::QuadContainsPoint(corners, Vector2f(0.9f, 2)));
    EXPECT_FALSE(RectTransformUtility::QuadContainsPoint(corners, Vector2f(5.1f, 2)));
}

TEST_F(RectTransformUtilityTest, WithACameraTheRayMustMeetTheQuadInFront)
{
    // A 10 x 10 rectangle in the plane z = 0, a camera 10 in front of it
    // looking down +z at its centre.
    RectTransform& rect = MakeRect("board", 0, 0, 10, 10);
    Orvix::GameObject& holder = CanvasScene::MakeGameObject("camera", nullptr, false);
    Camera& camera = CanvasScene::Add<Camera>(holder);
    holder.GetTransform()->SetPosition(Vector3f(0, 0, -10));
    const Vector2f centre(100, 50);
    EXPECT_TRUE(RectTransformUtility::RectangleContainsScreenPoint(&rect, centre, &camera));
    EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(&rect, Vector2f(2, 2), &camera));

    // Looking away from the rectangle's plane: nothing is hit.
    holder.GetTransform()->SetRotation(QuaternionFromEuler(Vector3f(0, 3.14159265f, 0)));
    EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(&rect, centre, &camera));
}

TEST_F(RectTransformUtilityTest, PixelAdjustPointSnapsOnScreenCanvasesOnly)
{
    UI::Canvas& canvas = CanvasScene::MakeCanvas("canvas", UI::kCanvasScreenSpaceOverlay);
    canvas.SetScaleFactor(2.0f);
    Orvix::GameObject& element = CanvasScene::MakeGameObject("element", canvas.GetGameObjectPtr());
    Transform* transform = element.GetTransform();

    const Vector2f snapped = RectTransformUtility::PixelAdjustPoint(Vector2f(1.3f, 0.2f), transform, &canvas);
    EXPECT_FLOAT_EQ(snapped.x, 1.5f);
    EXPECT_FLOAT_EQ(snapped.y, 0.0f);

    // Nothing to snap against: the point as it came.
    const Vector2f point(1.3f, 0.2f);
    EXPECT_EQ(RectTransformUtility::PixelAdjustPoint(point, nullptr, &canvas), point);
    EXPECT_EQ(RectTransformUtility::PixelAdjustPoint(point, transform, nullptr), point);
    UI::Canvas& world = CanvasScene::MakeCanvas("world", UI::kCanvasWorldSpace);
    world.SetScaleFactor(2.0f);
    Orvix::GameObject& inWorld = CanvasScene::MakeGameObject("inWorld", world.GetGameObjectPtr());
    EXPECT_EQ(RectTransformUtility::PixelAdjustPoint(point, inWorld.GetTransform(), &world), point);
}

TEST_F(RectTransformUtilityTest, AncestorsAddWhatTheirRoundingLosesWithJustUnderAHalf)
{
    UI::Canvas& canvas = CanvasScene::MakeCanvas("canvas", UI::kCanvasScreenSpaceOverlay);
    canvas.SetScaleFactor(2.0f);
    Orvix::GameObject& ancestor = CanvasScene::MakeGameObject("ancestor", canvas.GetGameObjectPtr());
    ancestor.GetTransform()->SetLocalPosition(Vector3f(10.25f, 3.0f, 0.0f));
    Orvix::GameObject& element = CanvasScene::MakeGameObject("element", &ancestor);

    // 2 x 10.25 = 20.5 rounds down to 20 (with 0.5 it would round up).
    const Vector3f offset = RectTransformUtility::AncestorRoundingOffset(
        *element.GetTransform(), canvas.GetGameObjectPtr()->GetTransform(), 2.0f);
    EXPECT_FLOAT_EQ(offset.x, -0.25f);
    EXPECT_FLOAT_EQ(offset.y, 0.0f);
    EXPECT_EQ(offset.z, 0.0f);

    // The offset moves the element's origin onto the grid before the snap:
    // -0.25 + 10.25 is 10 in canvas space, already a pixel edge at scale 2,
    // so the offset comes back unchanged.
    const Vector2f snapped =
        RectTransformUtility::PixelAdjustPoint(Vector2f(0.0f, 0.0f), element.GetTransform(), &canvas);
    EXPECT_FLOAT_EQ(snapped.x, -0.25f);
    EXPECT_FLOAT_EQ(snapped.y, 0.0f);
}

TEST_F(RectTransformUtilityTest, PixelAdjustRectSnapsItsEdgeMidpoints)
{
    UI::Canvas& canvas = CanvasScene::MakeCanvas("canvas", UI::kCanvasScreenSpaceOverlay);
    canvas.SetScaleFactor(2.0f);
    RectTransform& onGrid = MakeRect("onGrid", 0, 0, 10, 6, canvas.GetGameObjectPtr());
    const Rectf kept = RectTransformUtility::PixelAdjustRect(&onGrid, &canvas);
    EXPECT_EQ(kept, Rectf(-5, -3, 10, 6));

    RectTransform& offGrid = MakeRect("offGrid", 0, 0, 10.3f, 6.9f, canvas.GetGameObjectPtr());
    const Rectf snapped = RectTransformUtility::PixelAdjustRect(&offGrid, &canvas);
    EXPECT_FLOAT_EQ(snapped.x, -5.0f);
    EXPECT_FLOAT_EQ(snapped.y, -3.5f);
    EXPECT_FLOAT_EQ(snapped.width, 10.0f);
    EXPECT_FLOAT_EQ(snapped.height, 7.0f);

    EXPECT_EQ(RectTransformUtility::PixelAdjustRect(nullptr, &canvas), Rectf());
    EXPECT_EQ(RectTransformUtility::PixelAdjustRect(&offGrid, nullptr), offGrid.GetRect());
}
} // namespace
