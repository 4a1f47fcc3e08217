/*
 * Checks the helpers that turn rectangles, viewports and cameras into device state and matrices.
 * Rounding, plane extraction and camera projection are tested as plain functions with worked
 * values. The viewport, matrix loading and matrix saving tests go through a fake device that keeps
 * what it was given and logs the order of matrix calls. That device is installed as the current
 * one for the length of a test, and the device capabilities, which several tests change, are reset
 * afterwards.
 */
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"

#include "Runtime/Base/Math/Geometry/Plane.h"
#include "Runtime/Base/Math/Quaternionf.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "tests/Support/MatrixGfxDevice.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
// Every test gets a new fake device, but the current-device pointer and the capabilities are
// global, so TearDown has to put both back. Without the reset, a half-texel flag set in one test
// would shift the matrices in the next.
class GraphicsUtilities : public ::testing::Test
{
protected:
    void SetUp() override { SetGfxDevice(&device); }
    void TearDown() override
    {
        // Clears the global pointer while the device still exists, because the member is destroyed
        // right after TearDown.
        SetGfxDevice(nullptr);
        ResetDeviceCaps();
    }

    // The tolerance is absolute, which suits the orthographic and perspective elements compared
    // here. Each element is reported by its flat index.
    static void ExpectMatrixNear(const Matrix4x4f& expected, const Matrix4x4f& actual)
    {
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(expected[i], actual[i], 1e-6f) << "element " << i;
    }

    MatrixGfxDevice device;
};

// Returned by value, so callers can index the result directly or adjust a copy of it.
Matrix4x4f Ortho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    Matrix4x4f m;
    return m.SetOrtho(left, right, bottom, top, zNear, zFar);
}

Matrix4x4f Identity()
{
    Matrix4x4f m;
    return m.SetIdentity();
}
} // namespace

TEST(PixelRound, RoundsHalfUpExceptAtNegativeWholeSums)
{
    struct Case
    {
        float value;
        int expected;
    };
    // Positive halves go up, so 2.5 gives 3. For negative values the sum with 0.5 decides: -0.5
    // sums to 0 and gives 0, but -1.5 sums to exactly -1 and gives -2, where plain half-up would
    // give -1. Values beyond the int range stop at its ends and NaN becomes 0. The smallest int is
    // written as a subtraction because its magnitude does not fit an int literal.
    const Case cases[] = {
        {0.0f, 0},     {0.49f, 0},    {0.5f, 1},           {2.5f, 3},
        {-0.4f, 0},    {-0.5f, 0},    {-0.7f, -1},         {-1.5f, -2},
        {-10.5f, -11}, {-10.4f, -10}, {1e20f, 2147483647}, {-1e20f, -2147483647 - 1},
        {NAN, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PixelRound(c.value), c.expected) << c.value;
}

TEST(RoundRectToPixels, RoundsEdgesAndClampsFarEdgesAtZero)
{
    struct Case
    {
        Rectf rect;
        GfxRectInt expected;
    };
    // For 10.4 and 5.2 the right edge 15.6 rounds to 16, and 16 - 10 gives a width of 6, although
    // 5.2 alone would round to 5. A far edge below 0 becomes 0, so x = -20 with width 5 gives
    // width 20. The last case has a negative start but a far edge of 6, which is left alone: 6 + 4
    // = 10.
    const Case cases[] = {
        {{0, 0, 640, 480}, {0, 0, 640, 480}},
        // The size follows from the rounded edges, not from the rounded size.
        {{10.4f, 10.6f, 5.2f, 5.2f}, {10, 11, 6, 5}},
        // The right edge (-7, then -14.5) counts as 0 before x is subtracted.
        {{-10.5f, 0, 3, 3}, {-11, 0, 11, 3}},
        {{-20, 0, 5, 3}, {-20, 0, 20, 3}},
        {{0, -4, 2, 10}, {0, -4, 2, 10}},
    };
    for (const Case& c : cases)
    {
        const GfxRectInt r = RoundRectToPixels(c.rect);
        EXPECT_EQ(r, c.expected) << c.rect.x << " " << c.rect.y << " " << c.rect.width << " "
                                 << c.rect.height << " gave " << r.x << " " << r.y << " " << r.width
                                 << " " << r.height;
    }
}

TEST_F(GraphicsUtilities, SetViewportFromRectSetsTheRoundedRectangle)
{
    SetViewportFromRect(Rectf(10.4f, 10.6f, 5.2f, 5.2f));
    EXPECT_EQ(device.viewport, (GfxRectInt{10, 11, 6, 5}));
}

TEST_F(GraphicsUtilities, HalfTexelOffsetFollowsTheFlagAndTheBoundTarget)
{
    // Starts at a value the function does not return, so the zeros below prove that it writes both
    // outputs even with the flag off.
    float x = -1.0f;
    float y = -1.0f;
    GetHalfTexelOffset(x, y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);

    GetDeviceCaps().usesHalfTexelOffset = true;
    GetHalfTexelOffset(x, y);
    EXPECT_EQ(x, 0.5f);
    EXPECT_EQ(y, 0.5f);
    // Only y depends on the bound target; x stays at half a texel.
    device.UseBackBuffer(true);
    GetHalfTexelOffset(x, y);
    EXPECT_EQ(x, 0.5f);
    EXPECT_EQ(y, -0.5f);
}

TEST_F(GraphicsUtilities, FullScreenOrthoIsTheUnitSquareWithoutTheFlag)
{
    device.viewport = {0, 0, 640, 480};
    // Dirties the view matrix, so the identity check below shows that it was really reset.
    device.view.Get(0, 3) = 5.0f;
    LoadFullScreenOrthoMatrix(false, device, -1.0f, 100.0f);
    // Without an offset there is no arithmetic to round, so the elements must match exactly.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(device.projection[i], Ortho(0, 1, 0, 1, -1, 100)[i]) << "element " << i;
    EXPECT_TRUE(device.view.IsIdentity(0.0f));
    EXPECT_EQ(device.matrixCalls, (std::vector<std::string>{"projection", "view"}));
}

TEST_F(GraphicsUtilities, FullScreenOrthoShiftsByHalfAPixelOfTheViewport)
{
    GetDeviceCaps().usesHalfTexelOffset = true;
    device.viewport = {0, 0, 640, 480};
    device.UseBackBuffer(true);
    LoadFullScreenOrthoMatrix(false, device, 0.5f, 10.0f);
    // Half a pixel in a projection that spans one unit is 0.5 divided by the viewport size. On the
    // back buffer the y shift is negative, following the sign from GetHalfTexelOffset.
    const float x = 0.5f / 640.0f;
    const float y = -0.5f / 480.0f;
    ExpectMatrixNear(Ortho(x, x + 1, y, y + 1, 0.5f, 10.0f), device.projection);

    // The same viewport with a render target bound: the y shift changes sign and x does not.
    device.UseBackBuffer(false);
    LoadFullScreenOrthoMatrix(false, device, 0.5f, 10.0f);
    ExpectMatrixNear(Ortho(x, x + 1, -y, -y + 1, 0.5f, 10.0f), device.projection);

    // Skipped, or a viewport of no size: no shift on that axis.
    LoadFullScreenOrthoMatrix(true, device, 0.5f, 10.0f);
    ExpectMatrixNear(Ortho(0, 1, 0, 1, 0.5f, 10.0f), device.projection);
    // A width of 0 must give no x shift instead of a division by zero, while y still moves by 0.5
    // / 480. The back buffer is still off from above, so that shift is positive.
    device.viewport = {0, 0, 0, 480};
    LoadFullScreenOrthoMatrix(false, device, 0.5f, 10.0f);
    ExpectMatrixNear(Ortho(0, 1, 0.5f / 480.0f, 1 + 0.5f / 480.0f, 0.5f, 10.0f), device.projection);
}

TEST_F(GraphicsUtilities, PixelMatrixAppliesTheOffsetWithFlip)
{
    const Rectf rect(0, 0, 200, 100);
    LoadPixelMatrix(rect, device, false, false);
    ExpectMatrixNear(Ortho(0, 200, 0, 100, -1, 100), device.projection);
    // With the first flag false only the projection is set and the view is left as it was.
    EXPECT_EQ(device.matrixCalls, (std::vector<std::string>{"projection"}));

    GetDeviceCaps().usesHalfTexelOffset = true;
    device.UseBackBuffer(true);
    Matrix4x4f expected = Ortho(0, 200, 0, 100, -1, 100);
    // Element (0, 0) is 2 / 200, so half a pixel is 0.005 in clip space and the x translation goes
    // from -1 to -1.005. For y, 2 / 100 gives 0.01, and the negative back buffer offset moves -1
    // to -0.99.
    expected.Get(0, 3) -= 0.5f * expected.Get(0, 0);
    expected.Get(1, 3) -= -0.5f * expected.Get(1, 1);
    LoadPixelMatrix(rect, device, true, false);
    ExpectMatrixNear(expected, device.projection);
    EXPECT_TRUE(device.view.IsIdentity(0.0f));

    // Flipped, the y offset changes sign.
    expected = Ortho(0, 200, 0, 100, -1, 100);
    expected.Get(0, 3) -= 0.5f * expected.Get(0, 0);
    // Now y moves the other way, from -1 to -1.01, while the x term stays the same.
    expected.Get(1, 3) -= 0.5f * expected.Get(1, 1);
    LoadPixelMatrix(rect, device, true, true);
    ExpectMatrixNear(expected, device.projection);
}

TEST(ExtractProjectionPlanes, IdentityGivesTheClipCube)
{
    Plane planes[6];
    ExtractProjectionPlanes(Identity(), planes);
    // The order is left, right, bottom, top, near, far. A point is inside where dot(normal, point)
    // + d is positive, so the left plane of the cube is x + 1.
    const float expected[6][4] = {{1, 0, 0, 1},  {-1, 0, 0, 1}, {0, 1, 0, 1},
                                  {0, -1, 0, 1}, {0, 0, 1, 1},  {0, 0, -1, 1}};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(planes[i].normal, Vector3f(expected[i][0], expected[i][1], expected[i][2])) << i;
        EXPECT_EQ(planes[i].d, expected[i][3]) << i;
    }
}

TEST(ExtractProjectionPlanes, PlanesAreNormalisedAndFaceInward)
{
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, 1.0f, 10.0f);
    Plane planes[6];
    ExtractProjectionPlanes(projection, planes);
    // Unit normals are what make GetDistanceToPoint a true distance in the checks that follow.
    for (const Plane& plane : planes)
        EXPECT_NEAR(Magnitude(plane.normal), 1.0f, 1e-6f);
    // The camera looks down -z: the near plane sits at z = -1, the far at -10.
    EXPECT_NEAR(planes[4].GetDistanceToPoint(Vector3f(0, 0, -1)), 0.0f, 1e-5f);
    EXPECT_NEAR(planes[5].GetDistanceToPoint(Vector3f(0, 0, -10)), 0.0f, 1e-5f);
    // At depth 5 the 90 degree frustum reaches 5 units to each side, so this point is well inside.
    // A plane with its normal facing outward would give a negative distance.
    const Vector3f inside(0.5f, -0.5f, -5.0f);
    for (const Plane& plane : planes)
        EXPECT_GT(plane.GetDistanceToPoint(inside), 0.0f);
    // The 90 degree side planes pass through x = -z.
    EXPECT_NEAR(planes[0].GetDistanceToPoint(Vector3f(-5, 0, -5)), 0.0f, 1e-5f);
}

TEST_F(GraphicsUtilities, SavedMatricesRestoreInOrderAndRefreshTheFrustumPlanes)
{
    const Matrix4x4f world = Ortho(-1, 3, -1, 1, 0, 5);
    Matrix4x4f view;
    view.SetTranslate(Vector3f(0, 0, -3));
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
    // Three different matrices are written straight into the fake, without logging a call, so a
    // restore that mixes them up is noticed.
    device.world = world;
    device.view = view;
    device.projection = projection;
    {
        SavedDeviceMatrices saved(device);
        device.SetWorldMatrix(Identity());
        device.SetViewMatrix(Identity());
        device.SetProjectionMatrix(Identity());
        // Cleared as the last step inside the scope, so what the log holds afterwards comes from
        // the destructor alone.
        device.matrixCalls.clear();
    }
    EXPECT_EQ(device.matrixCalls, (std::vector<std::string>{"projection", "view", "world"}));
    ExpectMatrixNear(world, device.world);
    ExpectMatrixNear(view, device.view);
    ExpectMatrixNear(projection, device.projection);

    // The expected planes come from projection * view; the world matrix plays no part. The device
    // must have recomputed its planes from the restored pair, since the identity matrices set
    // inside the scope would have given other planes.
    Matrix4x4f viewProjection;
    MulMatrix4x4(projection, view, viewProjection);
    Plane expected[6];
    ExtractProjectionPlanes(viewProjection, expected);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(device.GetFrustumPlanes()[i].normal, expected[i].normal) << i;
        EXPECT_EQ(device.GetFrustumPlanes()[i].d, expected[i].d) << i;
    }

    device.matrixCalls.clear();
    {
        SavedViewProjMatrices saved(device);
        device.SetViewMatrix(Identity());
        device.SetProjectionMatrix(Identity());
        // The world matrix is changed inside the scope on purpose: this saver covers view and
        // projection only, so the identity set here must survive it.
        device.SetWorldMatrix(Identity());
        device.matrixCalls.clear();
    }
    EXPECT_EQ(device.matrixCalls, (std::vector<std::string>{"projection", "view"}));
    ExpectMatrixNear(view, device.view);
    ExpectMatrixNear(projection, device.projection);
    EXPECT_TRUE(device.world.IsIdentity(0.0f));
}

namespace
{
// A camera at (1, 2, 3) turned 30 degrees about y, looking down its -z.
struct TestCamera
{
    Matrix4x4f cameraToWorld;
    // Projection * view, so it takes a world point to clip space in one step; clipToWorld is its
    // inverse.
    Matrix4x4f worldToClip;
    Matrix4x4f clipToWorld;
};

// The view matrix is the inverse of cameraToWorld, and the projection is applied after it. Both
// kinds use the same near and far planes, 0.3 and 50, so the same screen depths are valid for
// either.
TestCamera MakeCamera(bool orthographic)
{
    // A quaternion holds half the rotation angle, so 30 degrees about y becomes sin and cos of 15
    // degrees in radians.
    const float half = 0.5f * 30.0f * 3.14159265f / 180.0f;
    TestCamera camera;
    camera.cameraToWorld.SetTR(Vector3f(1, 2, 3),
                               Quaternionf(0, std::sin(half), 0, std::cos(half)));
    Matrix4x4f view;
    InvertMatrix4x4Full(camera.cameraToWorld, view);
    Matrix4x4f projection;
    if (orthographic)
        projection.SetOrtho(-4, 4, -3, 3, 0.3f, 50.0f);
    else
        projection.SetPerspective(60.0f, 4.0f / 3.0f, 0.3f, 50.0f);
    MulMatrix4x4(projection, view, camera.worldToClip);
    InvertMatrix4x4Full(camera.worldToClip, camera.clipToWorld);
    return camera;
}
} // namespace

TEST(CameraProject, TheCameraPositionCannotBeProjected)
{
    const TestCamera camera = MakeCamera(false);
    const std::int32_t viewport[4] = {0, 0, 640, 480};
    // Filled with 7 so that the zero result proves a failed call clears its output and does not
    // leave the old value.
    Vector3f out(7, 7, 7);
    // At the camera position the perspective w is 0, so there is nothing valid to divide by.
    EXPECT_FALSE(
        CameraProject(Vector3f(1, 2, 3), camera.cameraToWorld, camera.worldToClip, viewport, out));
    EXPECT_EQ(out, Vector3f(0, 0, 0));
    // Nor can a screen point through a viewport of no size.
    const std::int32_t empty[4] = {0, 0, 0, 480};
    out = Vector3f(7, 7, 7);
    EXPECT_FALSE(
        CameraUnProject(Vector3f(10, 10, 5), camera.cameraToWorld, camera.clipToWorld, empty, out));
    EXPECT_EQ(out, Vector3f(0, 0, 0));
}

TEST(CameraProject, UnProjectThenProjectGivesBackTheScreenPoint)
{
    // The origin is not zero, so a viewport offset that is ignored or applied only one way shows
    // up. With it, (340, 250) is the centre, while (20, 10) and (660, 490) are opposite corners.
    const std::int32_t viewport[4] = {20, 10, 640, 480};
    const Vector3f screenPoints[] = {
        {340, 250, 5}, {20, 10, 0.5f}, {660, 490, 40}, {100.5f, 400.25f, 12}};
    // Both projections run, because the perspective divide depends on depth and the orthographic
    // one does not.
    for (bool orthographic : {false, true})
    {
        const TestCamera camera = MakeCamera(orthographic);
        for (const Vector3f& screen : screenPoints)
        {
            Vector3f world;
            ASSERT_TRUE(
                CameraUnProject(screen, camera.cameraToWorld, camera.clipToWorld, viewport, world));
            Vector3f back;
            ASSERT_TRUE(
                CameraProject(world, camera.cameraToWorld, camera.worldToClip, viewport, back));
            // Screen z is a distance along the view axis and not a 0 to 1 depth value, so the
            // points use 0.5 to 40 and z has a tolerance of its own.
            EXPECT_NEAR(back.x, screen.x, 1e-2f) << orthographic;
            EXPECT_NEAR(back.y, screen.y, 1e-2f) << orthographic;
            EXPECT_NEAR(back.z, screen.z, 1e-3f) << orthographic;
        }
    }
}

TEST(CameraProject, ViewportCentreIsOnTheViewAxis)
{
    const TestCamera camera = MakeCamera(false);
    const std::int32_t viewport[4] = {0, 0, 640, 480};
    // Five units along the camera's view direction (its -z axis).
    const Vector3f forward(-std::sin(30.0f * 3.14159265f / 180.0f), 0,
                           -std::cos(30.0f * 3.14159265f / 180.0f));
    Vector3f screen;
    ASSERT_TRUE(CameraProject(Vector3f(1, 2, 3) + forward * 5.0f, camera.cameraToWorld,
                              camera.worldToClip, viewport, screen));
    // A point on the axis lands in the middle of the 640 x 480 viewport, and its z is the distance
    // travelled.
    EXPECT_NEAR(screen.x, 320.0f, 1e-3f);
    EXPECT_NEAR(screen.y, 240.0f, 1e-3f);
    EXPECT_NEAR(screen.z, 5.0f, 1e-5f);
}

TEST(CameraProject, AgreesWithGlmOnScreenPositions)
{
    const TestCamera camera = MakeCamera(false);
    const std::int32_t viewport[4] = {20, 10, 640, 480};
    glm::mat4 worldToClip;
    for (int column = 0; column < 4; ++column)
    {
        // glm indexes by column first, while Get takes the row first, so the indices are swapped
        // here. Copying them in the same order would transpose the matrix.
        for (int row = 0; row < 4; ++row)
            worldToClip[column][row] = camera.worldToClip.Get(row, column);
    }
    const Vector3f points[] = {{0, 0, -2}, {3, 1, -10}, {-4, 5, -40}, {1.5f, -2, -7}};
    for (const Vector3f& p : points)
    {
        Vector3f screen;
        ASSERT_TRUE(CameraProject(p, camera.cameraToWorld, camera.worldToClip, viewport, screen));
        // World to clip is already one matrix, so it is passed as the projection with an identity
        // model-view matrix.
        const glm::vec3 expected = glm::project(glm::vec3(p.x, p.y, p.z), glm::mat4(1.0f),
                                                worldToClip, glm::vec4(20, 10, 640, 480));
        // The tolerance grows with the coordinate, for instance 0.005 at 500 pixels, because float
        // precision does too. z is not compared, since glm returns a window depth and
        // CameraProject a distance.
        EXPECT_NEAR(screen.x, expected.x, 1e-5f * std::max(1.0f, std::fabs(expected.x)));
        EXPECT_NEAR(screen.y, expected.y, 1e-5f * std::max(1.0f, std::fabs(expected.y)));
    }
}
