// The camera rigs demo in the whole player on the headless screen: the
// follow camera chasing the circling cube, the wall-clip guard pulling it in
// while its resting place lies beyond the wall, the frame read back on Mesa,
// the two cameras the demo keeps switched off; and the player program's
// headless run of the demo.
#include "Runtime/Services/Time/TimeManager.h"
#include "Scripts/Game/Utility/Cameras/FieldOfViewFit.h"
#include "Scripts/Game/Utility/Cameras/FollowCameras.h"
#include "Scripts/Game/Utility/Cameras/LookAtCamera.h"
#include "Scripts/Game/Utility/Cameras/WallClipGuard.h"
#include "Scripts/Game/Utility/Motion/PointerMotion.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"
#include "tests/Scripts/OrvixEngine.UI/UIPlayerSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
using Kelvandor::AutoFollowCamera;
using Kelvandor::WallClipGuard;
using OrvixEngine::Vector3;
using namespace UIPlayerSupport;

// The demo's wall: x within ±0.15, y 0 to 3, z 4.6 to 9.6.
constexpr float kWallHalfThickness = 0.15f;
constexpr float kWallTop = 3.0f;
constexpr float kWallNear = 4.6f;
constexpr float kWallFar = 9.6f;

// Frames of 1/60 s whatever the machine's speed.
void Start()
{
    InProcessPlayer::Start(ORVIX_CAMERA_RIGS_BUNDLE, kScreenWidth, kScreenHeight);
    GetTimeManager()->SetCaptureFramerate(60);
}

void Steps(int frames)
{
    for (int i = 0; i < frames; ++i)
        StepFrame();
}

float Dot(Vector3 a, Vector3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Degrees between the camera's view axis and the direction to the point.
float AngleToPoint(OrvixEngine::Transform* camera, Vector3 point)
{
    Vector3 toPoint = point - camera->get_position();
    const float cosine = Dot(camera->get_forward(), toPoint.get_normalized());
    return std::acos(cosine > 1.0f ? 1.0f : cosine) * 57.29578f;
}

// True when the segment from the pivot to the resting place clearly passes
// through the wall: it crosses the wall's middle plane well inside the
// wall's face, and both ends lie well clear of it on either side.
bool RestingPlaceIsBeyondTheWall(Vector3 pivot, Vector3 rest)
{
    constexpr float kMargin = 0.3f;
    if (std::fabs(pivot.x) < kWallHalfThickness + kMargin ||
        std::fabs(rest.x) < kWallHalfThickness + kMargin || (pivot.x > 0.0f) == (rest.x > 0.0f))
        return false;
    const float along = pivot.x / (pivot.x - rest.x);
    const Vector3 crossing = pivot + (rest - pivot) * along;
    return crossing.z > kWallNear + kMargin && crossing.z < kWallFar - kMargin &&
           crossing.y > kMargin && crossing.y < kWallTop - kMargin;
}

TEST(CameraRigsPlayer, TheFollowCameraLooksAtTheCubeAndPullsInWhileItsRestingPlaceIsBeyondTheWall)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    WallClipGuard* guard = ScriptOfClass<WallClipGuard>("Follow Rig");
    auto* runner = ScriptOfClass<Kelvandor::ConstantDriftSpin>("Runner");
    ASSERT_NE(nullptr, guard);
    ASSERT_NE(nullptr, runner);
    OrvixEngine::Camera* camera = OrvixEngine::Camera::get_main();
    ASSERT_NE(nullptr, camera);

    Steps(240);
    EXPECT_EQ(runner->get_transform(), ScriptOfClass<AutoFollowCamera>("Follow Rig")->GetTarget())
        << "found by its tag";
    OrvixEngine::Transform* view = camera->get_transform();
    EXPECT_LT(AngleToPoint(view, runner->get_transform()->get_position()), 10.0f);
    {
        // The cube's red fills the central eighth of the frame (half the
        // width, a quarter of the height).
        const ScreenPixels frame;
        ASSERT_TRUE(frame.IsValid());
        int red = 0;
        int total = 0;
        for (int y = kScreenHeight * 3 / 8; y < kScreenHeight * 5 / 8; ++y)
        {
            for (int x = kScreenWidth / 4; x < kScreenWidth * 3 / 4; ++x)
            {
                const Rgba pixel = frame.At(x, y);
                red += pixel.r > 40 && pixel.r > 2 * pixel.g && pixel.r > 2 * pixel.b ? 1 : 0;
                ++total;
            }
        }
        EXPECT_GT(red * 3, total) << red << " of " << total;
    }

    // One lap of 12 s, and a little more.
    const float rest = guard->restDistance;
    EXPECT_NEAR(5.0f, rest, 1e-4f);
    int beyond = 0;
    int clipping = 0;
    for (int frame = 0; frame < 780; ++frame)
    {
        StepFrame();
        OrvixEngine::Transform* pivot = guard->pivotTransform;
        const Vector3 start = pivot->get_position();
        const Vector3 restingPlace = start - pivot->get_forward() * rest;
        const float distance = -view->get_localPosition().z;
        clipping += guard->get_IsClipping() ? 1 : 0;
        if (!RestingPlaceIsBeyondTheWall(start, restingPlace))
            continue;
        ++beyond;
        EXPECT_TRUE(guard->get_IsClipping()) << "frame " << frame;
        EXPECT_LT(distance, rest - 0.01f) << "frame " << frame;
        EXPECT_LT(AngleToPoint(view, runner->get_transform()->get_position()), 10.0f)
            << "frame " << frame;
    }
    EXPECT_GT(beyond, 5) << "the lap passes the wall on the camera's side";
    EXPECT_LT(clipping, 300) << "only near the wall";
}

TEST(CameraRigsPlayer, TheFitAndHandHeldCamerasTurnOnToFollowTheSameCube)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    auto* fit = ScriptOfClass<Kelvandor::FieldOfViewFit>("Fit Rig");
    auto* handHeld = ScriptOfClass<Kelvandor::HandHeldCamera>("Hand-held Camera");
    auto* runner = ScriptOfClass<Kelvandor::ConstantDriftSpin>("Runner");
    ASSERT_NE(nullptr, fit);
    ASSERT_NE(nullptr, handHeld);
    EXPECT_FALSE(fit->get_gameObject()->get_activeSelf());
    EXPECT_FALSE(handHeld->get_gameObject()->get_activeSelf());
    Steps(2);
    fit->get_gameObject()->SetActive(true);
    handHeld->get_gameObject()->SetActive(true);
    Steps(2);
    EXPECT_EQ(runner->get_transform(), fit->GetTarget());
    // The turning cube of side 1.2: its world box is 0.6 to 0.6 x sqrt 2
    // from the centre, measured once when the target was set.
    const float size = fit->targetSize;
    EXPECT_GE(size, 0.6f - 1e-4f);
    EXPECT_LE(size, 0.8486f);
    Steps(300);
    EXPECT_EQ(size, fit->targetSize);
    Vector3 offset = runner->get_transform()->get_position() - fit->get_transform()->get_position();
    const float wanted = std::atan2(size, offset.get_magnitude()) * 57.29578f * 2.0f;
    EXPECT_NEAR(wanted, fit->fitCamera->get_fieldOfView(), 1.5f) << "smoothed over a second";

    // The sway stays within a few degrees of looking at the cube.
    EXPECT_LT(AngleToPoint(handHeld->get_transform(), runner->get_transform()->get_position()),
              12.0f);
}
} // namespace

namespace
{
// The player program itself, as `./run --headless --frames 120` starts it.
TEST(CameraRigsDemo, AHeadlessRunOfTheDemoExitsCleanly)
{
    KelvandorTests::ExpectCleanHeadlessRun(
        KelvandorTests::RunPlayerHeadless(ORVIX_PLAYER_PATH, ORVIX_CAMERA_RIGS_BUNDLE, 120), 120);
}
} // namespace
