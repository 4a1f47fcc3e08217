// The target-following base (player search, the three update entries), the
// automatic follow camera and the free-look camera, in the game tests'
// engine under its stepped clock.
#include "Scripts/Game/Utility/Cameras/FollowCameras.h"
#include "Scripts/Game/Utility/Cameras/TargetCameraBase.h"
#include "Scripts/Game/Utility/Input/VirtualInputRegistry.h"
#include "Scripts/Game/Utility/UtilityNames.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Time.h"
#include "tests/Scripts/Game/Utility/Cameras/CameraTestSupport.h"

#include <gtest/gtest.h>

namespace KelvandorTests
{
// A rig that only counts its steps and keeps the last delta it was given.
struct RecordingRig : Kelvandor::TargetCameraBase
{
    // Nothing here sets the two counters, and the first test expects steps to be 0 on a newly
    // added rig.
    std::int32_t steps;
    float lastDelta;

    void Ctor() { TargetCameraBase::Ctor(); }
    // Supplies the TrackTarget override registered below, so a step taken by the base's update
    // entries is counted here. It leaves the transform alone, which keeps these tests about when
    // the base steps and what it passes on.
    void TrackTarget_Impl(float dt)
    {
        ++steps;
        lastDelta = dt;
    }
};

namespace
{
using Kelvandor::AutoFollowCamera;
using Kelvandor::CameraUpdateEntry;
using Kelvandor::FreeLookCamera;
using OrvixEngine::GameObject;
using OrvixEngine::Quaternion;
using OrvixEngine::Transform;
using OrvixEngine::Vector3;
using Registry = Kelvandor::VirtualInputRegistry;
namespace Names = Kelvandor::UtilityNames;

ORVIX_SCRIPT_CLASS(RecordingRig, "KelvandorTests.dll", "KelvandorTests")
{
    builder.Parent<Kelvandor::TargetCameraBase>();
    ORVIX_FIELDS(steps, lastDelta);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(TrackTarget);
}

class TargetCameraBaseTest : public CameraRigTest
{
protected:
    // The owner is made inactive and switched on only after both fields are set, so the rig's
    // start already sees the chosen entry and search flag. Setting autoFindPlayer after
    // SetActive(true) could come too late to stop the first search.
    RecordingRig* MakeRecordingRig(CameraUpdateEntry entry, bool autoFind = true)
    {
        GameObject* owner = Keep(Make("Recorder", nullptr, false));
        auto* rig = owner->AddComponent<RecordingRig>();
        rig->updateEntry = entry;
        rig->autoFindPlayer = autoFind;
        owner->SetActive(true);
        return rig;
    }
};

TEST_F(TargetCameraBaseTest, EachEntryStepsOnlyWhenChosenAndTheManualOneOnlyWhenCalled)
{
    MakePlayer("Runner", Vector3{0.0f, 0.0f, 0.0f});
    RecordingRig* rig = MakeRecordingRig(CameraUpdateEntry::Manual);
    RunSeconds(0.2);
    EXPECT_EQ(0, rig->steps) << "entries 0 and 1 run but do not step";
    ASSERT_NE(nullptr, rig->GetTarget()) << "found at start";
    // The manual entry is the chosen one here, so this direct call takes the first step. It has no
    // delta parameter and hands on the clock's current deltaTime.
    rig->UpdateEntry2();
    EXPECT_EQ(1, rig->steps);
    EXPECT_FLOAT_EQ(OrvixEngine::Time::get_deltaTime(), rig->lastDelta);

    // Switching the entry moves the stepping at once: one late frame each.
    rig->updateEntry = CameraUpdateEntry::LateFrame;
    // Two frames add two late steps to the one manual step, 1 + 2 = 3.
    RunTestFrame();
    RunTestFrame();
    EXPECT_EQ(3, rig->steps);
    // Neither of these entries matches LateFrame now, so the count has to stay at 3 even when they
    // are called by hand.
    rig->UpdateEntry2();
    rig->UpdateEntry0();
    EXPECT_EQ(3, rig->steps);
}

TEST_F(TargetCameraBaseTest,
       AnInactiveTargetIsSearchedForAtEachEntryAndReplacedOnceAnotherCarriesTheTag)
{
    GameObject* first = MakePlayer("First", Vector3{0.0f, 0.0f, 0.0f});
    RecordingRig* rig = MakeRecordingRig(CameraUpdateEntry::Manual);
    RunTestFrame();
    ASSERT_EQ(first->get_transform(), rig->GetTarget());

    first->SetActive(false);
    // An inactive target is not dropped by itself: the rig keeps the old transform until a search
    // finds a replacement.
    RunSeconds(0.1);
    EXPECT_EQ(first->get_transform(), rig->GetTarget()) << "no other tagged object yet";

    // The manual entry searches too, without any frame.
    GameObject* second = MakePlayer("Second", Vector3{1.0f, 0.0f, 0.0f});
    // No frame has run since Second was made, so only this call can have changed the target. It
    // also steps, which is the single step counted at the end.
    rig->UpdateEntry2();
    EXPECT_EQ(second->get_transform(), rig->GetTarget());

    // And the fixed-step entry within one frame.
    second->SetActive(false);
    GameObject* third = MakePlayer("Third", Vector3{2.0f, 0.0f, 0.0f});
    // The entry is still Manual, so this frame searches without stepping. That is why Third
    // becomes the target while steps stays at 1.
    RunTestFrame();
    EXPECT_EQ(third->get_transform(), rig->GetTarget());
    EXPECT_EQ(1, rig->steps) << "the one manual call";
}

TEST_F(TargetCameraBaseTest, WithoutTheSearchAndWithoutATargetTheRigNeitherSearchesNorMoves)
{
    // The player stands away from the origin in both x and z, so any following would show in the
    // position checks below.
    MakePlayer("Runner", Vector3{5.0f, 0.0f, 5.0f});
    // The vector is not the rig's own position: the checks at the end expect the rig itself at x 0
    // and z 0.
    RigParts parts = MakeRig(Vector3{0.0f, 2.0f, -4.0f});
    auto* rig = parts.rig->AddComponent<AutoFollowCamera>();
    rig->autoFindPlayer = false;
    rig->updateEntry = CameraUpdateEntry::LateFrame;
    parts.rig->SetActive(true);
    RunSeconds(0.5);
    // The frames cover the entries that run by themselves, and this call covers the manual one,
    // which must not search either.
    rig->UpdateEntry2();
    EXPECT_EQ(nullptr, rig->GetTarget());
    EXPECT_EQ(nullptr, rig->trackedBody);
    const Vector3 position = parts.rig->get_transform()->get_position();
    EXPECT_EQ(0.0f, position.x);
    EXPECT_EQ(0.0f, position.z);
}

TEST_F(TargetCameraBaseTest, AZeroDeltaReachesTrackTargetUnchanged)
{
    MakePlayer("Runner", Vector3{0.0f, 0.0f, 0.0f});
    RecordingRig* rig = MakeRecordingRig(CameraUpdateEntry::LateFrame);
    // At time scale 0 the late entry still runs once a frame with a delta of 0. The base passes
    // that on, so skipping a zero step is left to each TrackTarget, as the follow camera's
    // zero-step test shows.
    OrvixEngine::Time::set_timeScale(0.0f);
    RunTestFrame();
    ASSERT_EQ(1, rig->steps);
    EXPECT_EQ(0.0f, rig->lastDelta);
}

TEST_F(TargetCameraBaseTest, APivotRigWithoutACameraRaisesAtAwakeAndKeepsItsPartsNull)
{
    RigParts parts = MakeRig(Vector3{0.0f, 0.0f, -4.0f}, false);
    auto* rig = parts.rig->AddComponent<AutoFollowCamera>();
    // FindRigParts is called directly instead of through activation, so the exception reaches
    // Raised, which turns it into text to compare.
    EXPECT_EQ(
        "System.NullReferenceException: Object reference not set to an instance of an object.",
        Raised([&] { rig->FindRigParts(); }));
    EXPECT_EQ(nullptr, rig->cameraTransform);
    EXPECT_EQ(nullptr, rig->pivotTransform);
}

// -- The automatic follow camera ----------------------------------------------

class AutoFollowCameraTest : public CameraRigTest
{
protected:
    // A started rig at the origin following a target at (0, 0, 10) turned
    // to the yaw, stepped only by hand.
    AutoFollowCamera* MakeFollower(float targetYaw)
    {
        // The search finds the newest target only.
        if (m_Target != nullptr)
            m_Target->SetActive(false);
        m_Target = MakePlayer("Runner", Vector3{0.0f, 0.0f, 10.0f});
        m_Target->get_transform()->set_rotation(Quaternion::Euler(0.0f, targetYaw, 0.0f));
        RigParts parts = MakeRig(Vector3{0.0f, 2.0f, -4.0f});
        auto* rig = parts.rig->AddComponent<AutoFollowCamera>();
        // With the manual entry the frame below starts the rig and finds the target but takes no
        // step, so the rig is still at the origin and prevYaw is still 0 when a test makes its
        // first step.
        rig->updateEntry = CameraUpdateEntry::Manual;
        parts.rig->SetActive(true);
        RunTestFrame();
        return rig;
    }
    // The newest target, kept so that a second MakeFollower call in the same test can switch it
    // off before making the next one.
    GameObject* m_Target = nullptr;
};

TEST_F(AutoFollowCameraTest, TheSpinOfTheTargetSetsTheWantedTurnWeight)
{
    // The weight falls from 1 at three quarters of the limit to 0 at the limit. For a limit of 90
    // the band is 67.5 to 90, so 80 gives (90 - 80) / 22.5 = 0.444. The sign of the spin does not
    // matter, and a limit of 0 or less turns the test off and gives 1.
    struct Case
    {
        float spinLimit;
        float yawPerSecond;
        float weight;
    };
    // Outside play mode the weight is the wanted one at once; the first step
    // measures from a yaw of 0.
    const Case cases[] = {
        {90.0f, 80.0f, 10.0f / 22.5f},  {90.0f, 67.5f, 1.0f},  {90.0f, 90.0f, 0.0f},
        {90.0f, -80.0f, 10.0f / 22.5f}, {90.0f, 170.0f, 0.0f}, {0.0f, 170.0f, 1.0f},
        {-1.0f, 170.0f, 1.0f},
    };
    CameraBindings().playing = false;
    for (const Case& c : cases)
    {
        AutoFollowCamera* rig = MakeFollower(c.yawPerSecond);
        rig->spinLimit = c.spinLimit;
        // A step of one second makes the yaw difference equal to the spin in degrees per second.
        rig->TrackTarget(1.0f);
        EXPECT_NEAR(c.weight, rig->turnWeight, 1e-4f) << c.spinLimit << " " << c.yawPerSecond;
        // The yaw is kept signed: the -80 case must read back as -80, not as 280.
        EXPECT_FLOAT_EQ(c.yawPerSecond, rig->prevYaw);
    }
}

TEST_F(AutoFollowCameraTest, InPlayTheWeightIsSmoothedUnlessTheSpinTestIsOff)
{
    AutoFollowCamera* rig = MakeFollower(1.0f);
    rig->TrackTarget(1.0f);
    EXPECT_GT(rig->turnWeight, 0.0f);
    EXPECT_LT(rig->turnWeight, 0.5f) << "rises slowly toward 1";
    EXPECT_GT(rig->turnWeightVelocity, 0.0f);

    AutoFollowCamera* unlimited = MakeFollower(1.0f);
    // Without a spin limit the weight is set to 1 directly even in play, so the smoothing velocity
    // is never built up.
    unlimited->spinLimit = 0.0f;
    unlimited->TrackTarget(1.0f);
    EXPECT_EQ(1.0f, unlimited->turnWeight);
    EXPECT_EQ(0.0f, unlimited->turnWeightVelocity);
}

TEST_F(AutoFollowCameraTest, TheVelocityModeNeedsPlayAndABody)
{
    // Out of play: the spin path, even without a body.
    CameraBindings().playing = false;
    AutoFollowCamera* rig = MakeFollower(30.0f);
    rig->alignToVelocity = true;
    EXPECT_EQ("", Raised([&] { rig->TrackTarget(1.0f); }));
    // A recorded yaw shows that the spin path ran, although alignToVelocity is set.
    EXPECT_FLOAT_EQ(30.0f, rig->prevYaw);

    // In play the missing body raises before the rig moves.
    CameraBindings().playing = true;
    AutoFollowCamera* playing = MakeFollower(30.0f);
    playing->alignToVelocity = true;
    const Vector3 before = playing->get_transform()->get_position();
    EXPECT_EQ(
        "System.NullReferenceException: Object reference not set to an instance of an object.",
        Raised([&] { playing->TrackTarget(1.0f); }));
    EXPECT_EQ(before.z, playing->get_transform()->get_position().z);
    // The raise also comes before any yaw is recorded, so a failed step leaves the rig's state as
    // it was.
    EXPECT_EQ(0.0f, playing->prevYaw);
}

TEST_F(AutoFollowCameraTest, ARisingTargetWithoutTiltLeavesTheGoalAlongTheRigsForward)
{
    CameraBindings().playing = false;
    AutoFollowCamera* rig = MakeFollower(0.0f);
    // Forward exactly (0, 1, 0): every component is a power of two.
    m_Target->get_transform()->set_rotation(Quaternion{-0.5f, 0.5f, 0.5f, 0.5f});
    ASSERT_EQ(0.0f, m_Target->get_transform()->get_forward().z);
    // A yaw of 30 differs from the unrotated pose, so falling back to a fixed direction would fail
    // the comparison below.
    rig->get_transform()->set_rotation(Quaternion::Euler(0.0f, 30.0f, 0.0f));
    rig->keepTargetTilt = false;
    rig->spinLimit = 0.0f;
    // So high a rate lets a single one-second step complete the turn, which the tight tolerances
    // need.
    rig->turnRate = 100.0f;
    rig->TrackTarget(1.0f);
    EXPECT_LT(
        AngleBetween(Quaternion::Euler(0.0f, 30.0f, 0.0f), rig->get_transform()->get_rotation()),
        0.05f);

    // With the tilt kept the rig looks up with its target.
    rig->keepTargetTilt = true;
    rig->TrackTarget(1.0f);
    EXPECT_NEAR(1.0f, rig->get_transform()->get_forward().y, 1e-4f);
}

TEST_F(AutoFollowCameraTest, NoRollResetsTheUpVectorAfterTheGoalUsedTheOldOne)
{
    CameraBindings().playing = false;
    AutoFollowCamera* rig = MakeFollower(0.0f);
    rig->spinLimit = 0.0f;
    rig->turnRate = 100.0f;
    rig->rollRate = 0.0f;
    // Starting with up along x makes the order visible: the rotation must still show this old
    // value after the field itself has been reset to (0, 1, 0).
    rig->upVector = Vector3{1.0f, 0.0f, 0.0f};
    rig->TrackTarget(1.0f);
    EXPECT_EQ(0.0f, rig->upVector.x);
    EXPECT_EQ(1.0f, rig->upVector.y);
    const Vector3 up = rig->get_transform()->get_up();
    EXPECT_NEAR(1.0f, up.x, 1e-4f) << "rolled by the old up vector";

    // A rolling rig moves its up vector toward the target's.
    AutoFollowCamera* rolling = MakeFollower(0.0f);
    rolling->upVector = Vector3{1.0f, 0.0f, 0.0f};
    // This rig keeps its default roll rate, so the up vector moves only part of the way from x
    // toward the target's y in one step.
    rolling->TrackTarget(1.0f);
    EXPECT_GT(rolling->upVector.y, 0.0f);
    EXPECT_LT(rolling->upVector.y, 1.0f);
}

TEST_F(AutoFollowCameraTest, FramesBringTheRigToItsTargetAndAZeroStepDoesNothing)
{
    AutoFollowCamera* rig = MakeFollower(0.0f);
    const Vector3 start = rig->get_transform()->get_position();
    rig->TrackTarget(0.0f);
    EXPECT_EQ(start.z, rig->get_transform()->get_position().z);
    EXPECT_EQ(0.0f, rig->prevYaw);

    rig->updateEntry = CameraUpdateEntry::FixedStep;
    RunSeconds(3.0);
    EXPECT_NEAR(10.0f, rig->get_transform()->get_position().z, 0.01f);
}

// -- The free-look camera -----------------------------------------------------

class FreeLookCameraTest : public CameraRigTest
{
protected:
    // The axis values are set through static calls and do not belong to a rig, so they are
    // returned to 0 here lest the next test's camera read a leftover look.
    void TearDown() override
    {
        Registry::SetAxisValue(Names::LookXAxis(), 0.0f);
        Registry::SetAxisValue(Names::LookYAxis(), 0.0f);
        CameraRigTest::TearDown();
    }
    FreeLookCamera* MakeLooker(bool lockPointer = false)
    {
        RigParts parts = MakeRig(Vector3{0.0f, 0.0f, -4.0f});
        m_Pivot = parts.pivot->get_transform();
        // The roll of 10 is set before the rig starts, and the tilt test expects it to survive:
        // the look code may change the pivot's x angle but must keep its other starting angles.
        m_Pivot->set_localRotation(Quaternion::Euler(0.0f, 0.0f, 10.0f));
        auto* rig = parts.rig->AddComponent<FreeLookCamera>();
        rig->lockPointer = lockPointer;
        rig->updateEntry = CameraUpdateEntry::Manual;
        parts.rig->SetActive(true);
        RunTestFrame();
        return rig;
    }
    static void Look(float x, float y)
    {
        Registry::SetAxisValue(Names::LookXAxis(), x);
        Registry::SetAxisValue(Names::LookYAxis(), y);
    }
    Transform* m_Pivot = nullptr;
};

TEST_F(FreeLookCameraTest, AutoLevelledTiltFollowsTheAxisAtOnceAndDirectTurnsSetBothRotations)
{
    // Each pair is the axis value and the expected tilt. Positive input scales toward -45 and
    // negative toward 75, so 0.5 gives 0.5 x -45 = -22.5. The tilt depends on the current value
    // alone, not on the case before it.
    const float cases[][2] = {{1.0f, -45.0f}, {-1.0f, 75.0f}, {0.0f, 0.0f}, {0.5f, -22.5f}};
    FreeLookCamera* rig = MakeLooker();
    rig->autoLevelTilt = true;
    // With no smoothing HandleLook writes the rotations directly, so they can be compared right
    // after each call.
    rig->turnSmoothing = 0.0f;
    for (const auto& c : cases)
    {
        Look(2.0f, c[0]);
        rig->HandleLook();
        EXPECT_FLOAT_EQ(c[1], rig->tiltAngle) << c[0];
        EXPECT_LT(AngleBetween(Quaternion::Euler(c[1], 0.0f, 10.0f), m_Pivot->get_localRotation()),
                  0.05f)
            << c[0];
    }
    // Yaw accumulates: four reads of 2 at 1.5 degrees each.
    EXPECT_FLOAT_EQ(12.0f, rig->yawAngle);
    EXPECT_LT(AngleBetween(Quaternion::Euler(0.0f, 12.0f, 0.0f),
                           rig->get_transform()->get_localRotation()),
              0.05f);
}

TEST_F(FreeLookCameraTest, AccumulatedTiltStopsAtItsLimitsAndSmoothingMovesSlowly)
{
    FreeLookCamera* rig = MakeLooker();
    Look(0.0f, 1.0f);
    for (int i = 0; i < 100; ++i)
        rig->HandleLook();
    EXPECT_FLOAT_EQ(-45.0f, rig->tiltAngle);
    // This run has to cross the full 120 degrees from -45 to 75, not just 45 from level, and gets
    // twice as many reads.
    Look(0.0f, -1.0f);
    for (int i = 0; i < 200; ++i)
        rig->HandleLook();
    EXPECT_FLOAT_EQ(75.0f, rig->tiltAngle);
    // 0.1 of the way per second: still far from the goal.
    const float left = AngleBetween(rig->pivotGoal, m_Pivot->get_localRotation());
    // The goal already holds the limit while the pivot itself lags behind it.
    EXPECT_GT(left, 10.0f);
}

TEST_F(FreeLookCameraTest, AtTimeScaleZeroNoLookIsTakenWhileTheFollowStillRuns)
{
    MakePlayer("Runner", Vector3{0.0f, 0.0f, 10.0f});
    FreeLookCamera* rig = MakeLooker();
    // The scale is set only after MakeLooker has run its starting frame at normal speed.
    OrvixEngine::Time::set_timeScale(0.0f);
    Look(1.0f, 1.0f);
    RunTestFrame();
    rig->HandleLook();
    EXPECT_EQ(0.0f, rig->yawAngle);
    EXPECT_EQ(0.0f, rig->tiltAngle);
    // The delta is given by hand, so the stopped clock does not matter. Half a second covers half
    // the way to the target, 0 + (10 - 0) x 0.5 = 5.
    rig->TrackTarget(0.5f);
    EXPECT_FLOAT_EQ(5.0f, rig->get_transform()->get_position().z);
}

TEST_F(FreeLookCameraTest, ThePointerIsLockedAtStartAgainAfterAReleaseAndFreedWhenDisabled)
{
    FreeLookCamera* rig = MakeLooker(true);
    EXPECT_EQ(1, CameraBindings().lockState);
    EXPECT_EQ(0, CameraBindings().visible);

    // The rig writes 1 to lock and 0 to free, so -1 stays readable as long as nothing has been
    // written.
    CameraBindings().lockState = -1;
    RunTestFrame();
    EXPECT_EQ(-1, CameraBindings().lockState) << "no release yet";
    CameraBindings().primaryReleased = true;
    RunTestFrame();
    EXPECT_EQ(1, CameraBindings().lockState);
    // The flag stays set until cleared, and would otherwise count as a release in later frames
    // too.
    CameraBindings().primaryReleased = false;

    rig->set_enabled(false);
    EXPECT_EQ(0, CameraBindings().lockState);
    EXPECT_EQ(1, CameraBindings().visible);

    // Without the setting the pointer stays free.
    MakeLooker(false);
    EXPECT_EQ(0, CameraBindings().lockState);
    EXPECT_EQ(1, CameraBindings().visible);
}
} // namespace
} // namespace KelvandorTests
