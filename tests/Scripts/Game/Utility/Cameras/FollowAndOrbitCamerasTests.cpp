// The head bob and dip settings objects, and the follow, chase, orbit zoom
// and smooth orbit behaviours in the script component tests' engine, fed
// through the engine's own input state one frame at a time.
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Scripts/Game/Utility/Cameras/CameraMotionSettings.h"
#include "Scripts/Game/Utility/Cameras/ViewerCameras.h"
#include "Scripts/Game/Utility/UtilityNames.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Input.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Time.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Utility/Cameras/CameraSettingsOwner.h"
#include "tests/Scripts/Game/Utility/Input/InputTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace KelvandorTests
{
namespace
{

using Kelvandor::ChaseCameraDamped;
using Kelvandor::OffsetTracker;
using Kelvandor::OrbitZoomCamera;
using Kelvandor::SmoothOrbit;
using OrvixEngine::GameObject;
using OrvixEngine::Quaternion;
using OrvixEngine::Vector3;
namespace Names = Kelvandor::UtilityNames;

constexpr int kLeftAlt = 308;
constexpr int kLeftControl = 306;

class CameraBehaviourTest : public VirtualInputTest
{
protected:
    void TearDown() override
    {
        // The frame rate is set on the time manager, not on the fixture, so a test that fixed its
        // frame length has to hand it back here.
        GetTimeManager()->SetCaptureFramerate(0);
        VirtualInputTest::TearDown();
    }
    // Mouse motion and scroll as the next frame's axes see them; the
    // engine's mouse axes scale pixels by 0.1.
    void Pointer(float dx, float dy, float scroll = 0.0f)
    {
        // Pointer(1.0f, 0.5f) stores 10 and 5 pixels, which the axes then report as 1 and 0.5.
        m_Input->SetMouseDelta(Vector2f(dx * 10.0f, dy * 10.0f));
        m_Input->SetMouseScrollDelta(Vector2f(0.0f, scroll * 10.0f));
    }
    void Hold(int keyCode, bool down) { m_Input->SetKeyState(keyCode, down); }
    CameraSettingsOwner* Owner() { return Add<CameraSettingsOwner>(Make("controller")); }
};

bool Same(Vector3 a, Vector3 b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The comparison is exact and by component, so q and -q count as different although they describe
// the same rotation. That suits its use here, which is to show that a rotation was left untouched.
bool Same(Quaternion a, Quaternion b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

float Length(Vector3 v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

TEST_F(CameraBehaviourTest, TheStrideBobStepsAlongTheDefaultCurveAndSubtractsOnce)
{
    CameraSettingsOwner* owner = Owner();
    GameObject* camera = Make("head");
    // Three different coordinates make a mixed-up axis visible, and the 3 in z must not turn up in
    // the returned offset.
    camera->get_transform()->set_localPosition(Vector3{1.0f, 2.0f, 3.0f});
    Kelvandor::CurveStepBob* bob = owner->bob;
    bob->Prepare(camera->get_transform(), 1.0f);
    EXPECT_FLOAT_EQ(2.0f, bob->curveEndTime);
    // Frames of exactly half a second.
    GetTimeManager()->SetCaptureFramerate(2);
    // Each call moves the phase by speed * frame time / stride = 1 * 0.5 / 1 = 0.5. Four calls
    // therefore bring it to exactly 2, the end of the curve, which does not wrap yet.
    const float xs[] = {0.0f, 0.33f, 0.0f, -0.33f};
    for (float x : xs)
    {
        Frame();
        const Vector3 at = bob->OffsetForStride(1.0f);
        EXPECT_NEAR(1.0f + x, at.x, 1e-6f);
        EXPECT_NEAR(2.0f + x, at.y, 1e-6f) << "the same rate vertically";
        EXPECT_EQ(0.0f, at.z) << "depth is not the rest position's";
    }
    EXPECT_EQ(2.0f, bob->cyclePhaseX) << "at the end, not past it";
    // The fifth call takes the phase to 2.5, which is past the end, so the curve length of 2 comes
    // off and 0.5 remains.
    Frame();
    EXPECT_NEAR(1.0f, bob->OffsetForStride(1.0f).x, 1e-6f);
    EXPECT_FLOAT_EQ(0.5f, bob->cyclePhaseX);

    // A stride that moves the phase past twice the curve stays past its end.
    bob->Prepare(camera->get_transform(), 0.1f);
    // With a stride of 0.1 a single call adds 1 * 0.5 / 0.1 = 5. The curve length is subtracted
    // once, which leaves 3 and not 1.
    bob->cyclePhaseX = 0.0f;
    Frame();
    bob->OffsetForStride(1.0f);
    EXPECT_FLOAT_EQ(3.0f, bob->cyclePhaseX);
}

TEST_F(CameraBehaviourTest, TheDipRisesAndFallsByFixedStepsAndAZeroDurationEndsAtOnce)
{
    CameraSettingsOwner* owner = Owner();
    // Frames of exactly one fixed step.
    GetTimeManager()->SetCaptureFramerate(50);
    Frame();
    owner->dip->dipDuration = 0.0f;
    owner->dip->dipDepth = 1.0f;
    // Starting from 0.5 makes the reset to 0 visible. No frame passes between Run and the check,
    // so the routine has to finish inside the call that starts it.
    owner->dip->currentDip = 0.5f;
    owner->Run(owner->dip->RunDip());
    EXPECT_EQ(0.0f, owner->dip->CurrentDip());

    owner->dip->dipDuration = 0.2f;
    owner->Run(owner->dip->RunDip());
    // A tenth of the depth per fixed step up, then down; 0.02 added ten
    // times stays short of 0.2, so each half takes one step more.
    std::vector<float> dips;
    // The samples fall into four stretches: 0 to 9 rise from 0.1 to 1, 10 holds the full depth, 11
    // to 19 fall from 0.9 to 0.1, and from 21 on the dip is exactly 0.
    for (int i = 0; i < 24; ++i)
    {
        Frame();
        dips.push_back(owner->dip->CurrentDip());
    }
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_NEAR(0.1f * static_cast<float>(i + 1), dips[i], 1e-5f) << "rising " << i;
        EXPECT_NEAR(0.1f * static_cast<float>(9 - i), dips[11 + i], 1e-5f) << "falling " << i;
    }
    EXPECT_NEAR(1.0f, dips[9], 1e-5f);
    EXPECT_EQ(1.0f, dips[10]) << "the fall starts at the depth";
    // Sample 20 is left out on purpose. Its elapsed time is 0.02 added ten times, just short of
    // 0.2, so it may hold a tiny remainder; the exact 0 comes one step later.
    for (int i = 21; i < 24; ++i)
        EXPECT_EQ(0.0f, dips[i]) << i;
}

TEST_F(CameraBehaviourTest, TheTrackerKeepsAWorldOffsetAndWithoutATargetRaisesEveryFrame)
{
    GameObject* target = Make("target");
    target->get_transform()->set_position(Vector3{1.0f, 2.0f, 3.0f});
    // The yaw and roll would swing an offset taken in the target's own axes sideways. The tracker
    // has to end up straight above the target instead, at 2 + 7.5 = 9.5, with x and z equal to the
    // target's.
    target->get_transform()->set_rotation(Quaternion::Euler(0.0f, 90.0f, 30.0f));
    auto* tracker = Add<OffsetTracker>(Make("tracker"));
    tracker->followedObject = target->get_transform();
    Frame();
    const Vector3 at = tracker->get_transform()->get_position();
    EXPECT_NEAR(1.0f, at.x, 1e-5f);
    EXPECT_NEAR(9.5f, at.y, 1e-5f);
    EXPECT_NEAR(3.0f, at.z, 1e-5f);

    // Two frames must give two reports, which shows that the exception of one frame does not keep
    // the behaviour from running in the next.
    tracker->followedObject = nullptr;
    ReportCapture reports;
    Frame();
    Frame();
    EXPECT_EQ(2, reports.CountContaining("NullReferenceException"));
}

TEST_F(CameraBehaviourTest, UndampedTheChaseCameraKeepsItsYawAndHeightAndOnlyFollows)
{
    GameObject* target = Make("target");
    auto* chase = Add<ChaseCameraDamped>(Make("chaser"));
    OrvixEngine::Transform* own = chase->get_transform();
    own->set_position(Vector3{0.0f, 4.0f, -10.0f});
    // Without a target it skips the frame quietly.
    {
        ReportCapture reports;
        Frame();
        EXPECT_TRUE(reports.Messages().empty());
    }
    chase->followedObject = target->get_transform();
    // A camera that took over this yaw would sit behind the target along x, at -10 for the first
    // position. Staying at z = -10 shows that it keeps its own yaw, and staying at y = 4 that it
    // ignores the target's height of 1.
    target->get_transform()->set_rotation(Quaternion::Euler(0.0f, 90.0f, 0.0f));
    for (float x : {0.0f, 3.0f, 6.0f})
    {
        target->get_transform()->set_position(Vector3{x, 1.0f, 0.0f});
        Frame();
        const Vector3 at = own->get_position();
        EXPECT_NEAR(x, at.x, 1e-4f);
        EXPECT_NEAR(4.0f, at.y, 1e-4f) << "height kept";
        EXPECT_NEAR(-10.0f, at.z, 1e-4f) << "behind along its own yaw";
    }
}

TEST_F(CameraBehaviourTest, TheOrbitCameraSpinsAfterFiftyIdleFramesAndADragResetsTheRamp)
{
    auto* orbit = Add<OrbitZoomCamera>(Make("orbit"));
    Frame();
    // No centre was assigned, so the behaviour must have made one by the end of its first frame.
    ASSERT_NE(nullptr, orbit->orbitCentre);
    EXPECT_EQ(std::string("Orbit Zoom Centre"),
              ScriptStringToUTF8(orbit->orbitCentre->get_gameObject()->get_name()));
    // The frame above has already counted as idle, so both counters start again from zero to make
    // the fifty frames exact.
    orbit->idleTime = 0.0f;
    orbit->idleRamp = 0.0f;
    const float yaw = orbit->yaw;
    for (int i = 0; i < 50; ++i)
        Frame();
    EXPECT_NEAR(1.0f, orbit->idleTime, 1e-5f);
    // Fifty float additions of 0.02 only come close to 1, so the sum could land on either side of
    // the delay. This check states what the next two rely on: the delay has not been passed yet.
    EXPECT_LE(orbit->idleTime, orbit->idleDelay);
    EXPECT_EQ(0.0f, orbit->idleRamp);
    EXPECT_EQ(yaw, orbit->yaw);
    // Frame fifty-one passes the delay, and the ramp and the spin begin together.
    Frame();
    EXPECT_FLOAT_EQ(0.0001f, orbit->idleRamp) << "(0 + 0.02) * 0.005";
    EXPECT_GT(orbit->yaw, yaw);

    // A drag turns by the axes and resets the idle counters.
    MouseButton(0, true);
    Pointer(1.0f, 0.5f);
    const float before = orbit->yaw;
    const float pitch = orbit->pitch;
    Frame();
    // An axis value of 1 turns the yaw by 1 * 200 * 0.02 = 4 degrees, and 0.5 takes 2 degrees off
    // the pitch. The exact yaw also shows that no idle spin is mixed into a drag.
    EXPECT_FLOAT_EQ(before + 200.0f * 0.02f, orbit->yaw);
    EXPECT_FLOAT_EQ(pitch - 0.5f * 200.0f * 0.02f, orbit->pitch);
    EXPECT_EQ(0.0f, orbit->idleTime);
    EXPECT_EQ(0.0f, orbit->idleRamp);
    MouseButton(0, false);
}

TEST_F(CameraBehaviourTest, TheOrbitCameraZoomsByScrollAndByTheModifierDragAndClampsItsPitch)
{
    auto* orbit = Add<OrbitZoomCamera>(Make("orbit"));
    Frame();
    // Goal and live distance start equal, so the movement checked below comes from the scroll
    // alone.
    orbit->goalDistance = 10.0f;
    orbit->liveDistance = 10.0f;
    Pointer(0.0f, 0.0f, 1.0f);
    Frame();
    EXPECT_FLOAT_EQ(2.0f, orbit->goalDistance) << "10 - 0.02 * 40 * 10";
    EXPECT_FLOAT_EQ(9.2f, orbit->liveDistance) << "a tenth of the gap";
    // The remaining gap is 9.2 - 2 = 7.2, and a tenth of it is 0.72. This holds only if the scroll
    // of the frame before is not applied a second time.
    Frame();
    EXPECT_FLOAT_EQ(9.2f - 0.72f, orbit->liveDistance);
    EXPECT_NEAR(orbit->liveDistance,
                Length(orbit->get_transform()->get_position() - orbit->orbitCentre->get_position()),
                1e-4f);

    // Middle button with both modifiers: the vertical axis zooms, rotation stays.
    const Quaternion rotation = orbit->get_transform()->get_rotation();
    const float yaw = orbit->yaw;
    MouseButton(2, true);
    Hold(kLeftAlt, true);
    Hold(kLeftControl, true);
    Pointer(3.0f, 1.0f);
    Frame();
    // The step scales with the goal distance, here 2: 1 * 0.02 * 40 * 0.125 * 2 = 0.2, so the goal
    // becomes 1.8. The horizontal axis value of 3 must not reach the yaw.
    EXPECT_FLOAT_EQ(2.0f - 1.0f * 0.02f * 40.0f * 0.125f * 2.0f, orbit->goalDistance);
    EXPECT_EQ(yaw, orbit->yaw);
    EXPECT_TRUE(Same(rotation, orbit->get_transform()->get_rotation()));
    MouseButton(2, false);
    Hold(kLeftAlt, false);
    Hold(kLeftControl, false);

    // Angles beyond a full turn are brought back by 360 before the clamp: -400 becomes -40 and
    // stays, while 500 becomes 140 and is cut to 80. -100 is within a turn, so it is clamped to
    // -80 and not wrapped to 260, which would give 80.
    const struct
    {
        float angle;
        float expected;
    } angles[] = {
        {100.0f, 80.0f}, {-400.0f, -40.0f}, {-100.0f, -80.0f}, {500.0f, 80.0f}, {30.0f, 30.0f}};
    for (const auto& c : angles)
        EXPECT_EQ(c.expected, OrbitZoomCamera::WrapAndClampAngle(c.angle, -80.0f, 80.0f))
            << c.angle;
    // The stored pitch itself is clamped, not just the rotation made from it, so an excess does
    // not have to be dragged back first.
    orbit->pitch = 100.0f;
    Frame();
    EXPECT_EQ(80.0f, orbit->pitch);
}

TEST_F(CameraBehaviourTest, ReEnablingTheOrbitCameraReadsItsAnglesAgain)
{
    GameObject* owner = Make("orbit");
    owner->get_transform()->set_rotation(Quaternion::Euler(0.0f, 30.0f, 0.0f));
    auto* orbit = Add<OrbitZoomCamera>(owner);
    Frame();
    EXPECT_NEAR(30.0f, orbit->yaw, 1e-3f);
    orbit->set_enabled(false);
    // The owner is turned while the behaviour is off. No frame runs after it is switched on, so
    // the new yaw has to be read by the enabling itself, which also returns the goal distance to
    // its start value.
    owner->get_transform()->set_rotation(Quaternion::Euler(0.0f, 50.0f, 0.0f));
    orbit->set_enabled(true);
    EXPECT_NEAR(50.0f, orbit->yaw, 1e-3f);
    EXPECT_EQ(orbit->startDistance, orbit->goalDistance);
}

TEST_F(CameraBehaviourTest, TheSmoothOrbitZoomsItsChildTurnsUnclampedAndFreezesWithoutInput)
{
    GameObject* owner = Make("smooth");
    GameObject* child = Make("smooth camera", owner->get_transform());
    // The distance is read from the child's depth, so -4 gives 4. The sideways 0.5 is there to be
    // lost: zooming puts the child back on the axis.
    child->get_transform()->set_localPosition(Vector3{0.5f, 0.5f, -4.0f});
    auto* orbit = Add<SmoothOrbit>(owner);
    orbit->cameraTransform = child->get_transform();
    Frame();
    EXPECT_FLOAT_EQ(4.0f, orbit->distance);
    Pointer(0.0f, 0.0f, 1.0f);
    Frame();
    EXPECT_EQ(0.0f, orbit->distance) << "a scroll of 1 takes it all";
    EXPECT_EQ(0.0f, child->get_transform()->get_localPosition().x);
    Pointer(0.0f, 0.0f, 2.0f);
    // Scrolling multiplies the distance by (1 - scroll), so the 0 left by the step before would
    // stay 0. From 3, a scroll of 2 gives 3 * (1 - 2) = -3.
    orbit->distance = 3.0f;
    Frame();
    EXPECT_FLOAT_EQ(-3.0f, orbit->distance) << "beyond 1 it passes to the other side";

    // The pitch eases from 119 towards 120; a limit at 90 would pull it down instead.
    orbit->targetPitch = 120.0f;
    orbit->pitch = 119.0f;
    Frame();
    EXPECT_GT(orbit->pitch, 119.0f) << "no clamp at 90";

    orbit->DisableInput();
    const Vector3 childAt = child->get_transform()->get_localPosition();
    const Quaternion turned = owner->get_transform()->get_rotation();
    // The target yaw moves while input is off. An orbit that only ignored the mouse would still
    // ease towards it, so the unchanged rotation shows that the easing stops too.
    orbit->targetYaw += 90.0f;
    Frame();
    Frame();
    EXPECT_TRUE(Same(childAt, child->get_transform()->get_localPosition()));
    EXPECT_TRUE(Same(turned, owner->get_transform()->get_rotation()));
}

TEST_F(CameraBehaviourTest, TheSmoothOrbitIsInTheCameraControlMenu)
{
    System::Type* type = ScriptTypeObjectOf<SmoothOrbit>();
    // Passing false leaves inherited attributes out, so the menu entry has to be on the class
    // itself. Attributes of other types fail the cast and are skipped.
    ScriptArray<System::Object*>* attributes = type->GetCustomAttributes(false);
    bool found = false;
    for (std::int32_t i = 0; i < ScriptNullCheck(attributes)->Length(); ++i)
    {
        if (auto* menu = ScriptAs<OrvixEngine::ComponentMenuAttribute>(attributes->At(i)))
            found =
                ScriptStringToUTF8(menu->m_MenuPath) == std::string("Camera Control/Smooth Orbit");
    }
    EXPECT_TRUE(found);
}
} // namespace
} // namespace KelvandorTests
