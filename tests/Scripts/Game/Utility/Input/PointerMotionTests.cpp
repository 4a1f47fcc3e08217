// The tilt rotator over the registry's look axes, and drift and spin in game
// and real time (the pointer, physics and screen cases run in the player).
#include "Scripts/Game/Utility/Input/VirtualInputRegistry.h"
#include "Scripts/Game/Utility/Motion/PointerMotion.h"
#include "Scripts/Game/Utility/UtilityNames.h"
#include "Scripts/OrvixEngine/Time.h"
#include "tests/Scripts/Game/Utility/Input/InputTestSupport.h"

#include <gtest/gtest.h>

namespace KelvandorTests
{
namespace
{
using Kelvandor::ConstantDriftSpin;
using Kelvandor::PointerTiltRotator;
using Kelvandor::VectorInSpace;
using OrvixEngine::Vector3;
using Registry = Kelvandor::VirtualInputRegistry;
namespace Names = Kelvandor::UtilityNames;

// The look axes and the time scale are shared by the whole process; a time scale left at 0 would
// stop game time for later tests.
class PointerMotionTest : public VirtualInputTest
{
protected:
    void TearDown() override
    {
        Registry::SetAxisValue(Names::LookXAxis(), 0.0f);
        Registry::SetAxisValue(Names::LookYAxis(), 0.0f);
        OrvixEngine::Time::set_timeScale(1.0f);
        VirtualInputTest::TearDown();
    }
    PointerTiltRotator* Rotator()
    {
        GameObject* owner = Make("tilter");
        return Add<PointerTiltRotator>(owner);
    }
    using GameObject = OrvixEngine::GameObject;
};

// Rotate is called directly, so the goals do not depend on frame timing. Full yaw input adds 10
// degrees a call up to the clamp of 35, while pitch is set straight from the stick: 1 gives 35 at
// the first call.
TEST_F(PointerMotionTest, RelativeYawAccumulatesToTheClampAndAutoCentredPitchFollowsTheStick)
{
    PointerTiltRotator* rotator = Rotator();
    Frame();
    Registry::SetAxisValue(Names::LookXAxis(), 1.0f);
    Registry::SetAxisValue(Names::LookYAxis(), 1.0f);
    const float yaws[] = {10.0f, 20.0f, 30.0f, 35.0f, 35.0f};
    for (float yaw : yaws)
    {
        rotator->Rotate();
        EXPECT_FLOAT_EQ(yaw, rotator->goalAngles.y);
        EXPECT_FLOAT_EQ(35.0f, rotator->goalAngles.x);
    }
    // Letting go returns the pitch goal to 0 in one call; the smoothed angle lags behind. The yaw
    // input stays at 1 during the frames below, so yaw holds at 35 while pitch settles.
    Registry::SetAxisValue(Names::LookYAxis(), 0.0f);
    rotator->Rotate();
    EXPECT_FLOAT_EQ(0.0f, rotator->goalAngles.x) << "at once";
    EXPECT_GT(rotator->smoothedAngles.x, 0.0f) << "easing back";

    // The object turns toward the goal around its rest rotation.
    for (int i = 0; i < 100; ++i)
        Frame();
    const Vector3 euler = rotator->get_transform()->get_localEulerAngles();
    EXPECT_NEAR(35.0f, euler.y, 0.5f);
    EXPECT_NEAR(0.0f, euler.x, 0.5f);
}

TEST_F(PointerMotionTest, SpinInRealTimeGoesOnAtTimeScaleZeroAndTurnsAQuarterPerSecond)
{
    GameObject* owner = Make("drifter");
    auto* mover = Add<ConstantDriftSpin>(owner);
    mover->drift = ScriptNew<VectorInSpace>();
    mover->drift->value = Vector3{1.0f, 0.0f, 0.0f};
    // World space keeps the drift along x; relative to the turning object, the path would curve.
    mover->drift->space = OrvixEngine::Space::World;
    mover->spin = ScriptNew<VectorInSpace>();
    mover->spin->value = Vector3{0.0f, 90.0f, 0.0f};
    mover->useRealTime = true;
    Frame();
    OrvixEngine::Time::set_timeScale(0.0f);
    const float start = owner->get_transform()->get_position().x;
    // 20 frames of 0.05 s make one real second: 1 unit of drift and 90 degrees of spin. The start
    // position is read after the first frame, which already moves the object.
    for (int i = 0; i < 20; ++i)
        Frame(0.05);
    EXPECT_NEAR(start + 1.0f, owner->get_transform()->get_position().x, 1e-3f);
    EXPECT_NEAR(90.0f, owner->get_transform()->get_eulerAngles().y, 0.05f);

    // In game time at time scale 0 nothing moves.
    mover->useRealTime = false;
    // Reads the position anew after the switch, so that the real-time drift so far does not count.
    const float stopped = owner->get_transform()->get_position().x;
    Frame(0.05);
    EXPECT_EQ(stopped, owner->get_transform()->get_position().x);
}

} // namespace
} // namespace KelvandorTests
