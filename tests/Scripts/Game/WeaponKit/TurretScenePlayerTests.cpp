// The turret scene's bundle in the whole player on a manual clock: the radar
// dishes turn by their spin speed over 120 frames, and the hatch, handed out
// by itself at start, slides 3 s later.
#include "Scripts/Game/WeaponKit/Props/DelayedSlide.h"
#include "Scripts/Game/WeaponKit/Props/PropMotions.h"

#include "Runtime/Base/Sync/Clock.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace
{
using Kelvandor::WeaponKit::DelayedSlide;
using Kelvandor::WeaponKit::SpinAboutUp;
using OrvixEngine::Quaternion;

// Monotonic time that moves only when told.
class ManualClock : public ClockSource
{
public:
    std::uint64_t MonotonicNanoseconds() override { return m_Nanoseconds; }
    std::int64_t RealTimeNanoseconds() override { return 0; }
    void Advance(double seconds) { m_Nanoseconds += static_cast<std::uint64_t>(seconds * 1e9); }

private:
    std::uint64_t m_Nanoseconds = 5000ull * 1000000000ull;
};

constexpr double kFrame = 1.0 / 60.0;

void Frames(ManualClock& clock, int frames)
{
    for (int i = 0; i < frames; ++i)
    {
        clock.Advance(kFrame);
        KelvandorTests::StepFrames(1);
    }
}

// The turn from `before` to `after` about the object's own up axis, degrees.
double TurnAboutUp(Quaternion before, Quaternion after)
{
    const Quaternion relative = Quaternion::Multiply(Quaternion::Inverse(before), after);
    EXPECT_NEAR(0.0f, relative.x, 1e-4f);
    EXPECT_NEAR(0.0f, relative.z, 1e-4f);
    return 2.0 * std::atan2(static_cast<double>(relative.y), static_cast<double>(relative.w)) *
           180.0 / 3.14159265358979;
}

void ExpectSameAngle(double expected, double actual)
{
    const double radians = 3.14159265358979 / 180.0;
    EXPECT_NEAR(std::cos(expected * radians), std::cos(actual * radians), 2e-3) << actual;
    EXPECT_NEAR(std::sin(expected * radians), std::sin(actual * radians), 2e-3) << actual;
}
} // namespace

TEST(TurretScene, DishesTurnByTheirSpinSpeedAndTheHatchSlidesThreeSecondsAfterStart)
{
    static ManualClock clock;
    SetClockSource(&clock);
    InProcessPlayer::Start(ORVIX_EFFECTS_TURRET_BUNDLE, 32, 32);
    auto* left = KelvandorTests::FindBehaviour<SpinAboutUp>("Radar Dish Left");
    auto* right = KelvandorTests::FindBehaviour<SpinAboutUp>("Radar Dish Right");
    auto* hatch = KelvandorTests::FindBehaviour<DelayedSlide>("Hatch");
    ASSERT_TRUE(left != nullptr && right != nullptr && hatch != nullptr);
    Frames(clock, 2); // every start has run: the hatch was handed out
    ASSERT_NE(-1, hatch->slideTimerId);
    const Quaternion leftBefore = left->get_transform()->get_rotation();
    const Quaternion rightBefore = right->get_transform()->get_rotation();
    const float start = OrvixEngine::Time::get_time();

    Frames(clock, 120);
    const double elapsed = OrvixEngine::Time::get_time() - start;
    EXPECT_NEAR(2.0, elapsed, 1e-3) << "the manual clock drives the frames";
    ExpectSameAngle(left->spinSpeed * elapsed,
                    TurnAboutUp(leftBefore, left->get_transform()->get_rotation()));
    ExpectSameAngle(right->spinSpeed * elapsed,
                    TurnAboutUp(rightBefore, right->get_transform()->get_rotation()));
    EXPECT_FALSE(hatch->sliding) << "about 2 s after the hand-out";
    EXPECT_EQ(0.0f, hatch->slidingPart->get_localPosition().z);

    Frames(clock, 90);
    EXPECT_TRUE(hatch->sliding);
    EXPECT_LT(hatch->slidingPart->get_localPosition().z, -0.05f) << "sliding towards −1.2";
    EXPECT_EQ(hatch->slidingPart->get_position().z, hatch->follower->get_position().z);
    InProcessPlayer::Forget();
    SetClockSource(nullptr);
}
