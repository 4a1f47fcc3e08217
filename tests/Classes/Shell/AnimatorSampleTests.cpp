// The sample's "Lift" in the player in this process: its Animator plays the
// controller read from the player data, the cube rises and sinks with the
// play state's time, a goto from the test moves it at once, and the back
// buffer shows it where it passes; its driver script hops it by a trigger
// set by name and then doubles its speed.
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/ControllerPlayable/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Kinevra/PredefinedNames.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Scripts/Sample/LiftDriver.h"
#include "tests/Classes/Shell/InProcessPlayer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

namespace
{
// The states' name IDs are compared with this checksum of the name's bytes, without the
// terminating zero.
std::uint32_t Crc(const char* text)
{
    return static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(text), static_cast<uInt>(std::strlen(text))));
}

// 0.5 + 1.5 t while the whole seconds of the time are even, 2.0 - 1.5 t while odd.
float Wave(double time)
{
    // The split is done in double, so the fraction stays exact enough as the time grows. Time 1.25
    // gives whole 1 and fraction 0.25, hence 2.0 - 0.375 = 1.625. The two branches meet at 2.0
    // after odd starts and at 0.5 after even ones.
    const double whole = std::floor(time);
    const auto fraction = static_cast<float>(time - whole);
    return static_cast<long long>(whole) % 2 == 0 ? 0.5f + 1.5f * fraction : 2.0f - 1.5f * fraction;
}
} // namespace

TEST(AnimatorSample, TheLiftRisesAndSinksUnderItsControllerAndIsDrawnWhereItPasses)
{
    // The player starts once per process, so of the tests sharing a process only the first to
    // start it runs; the others are skipped.
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start(ORVIX_SAMPLE_BUNDLE, 128, 96);
    ASSERT_FALSE(HasFatalFailure());
    Animator* animator = InProcessPlayer::FindComponentOn<Animator>("Lift");
    auto* camera = InProcessPlayer::FindComponentOn<Camera>("Main Camera");
    ASSERT_NE(nullptr, animator);
    ASSERT_NE(nullptr, camera);
    EXPECT_EQ(95, animator->GetClassID());
    RuntimeAnimatorController* controller = animator->GetRuntimeController();
    ASSERT_NE(nullptr, controller);
    EXPECT_EQ(AnimatorController::kClassID, controller->GetClassID());
    EXPECT_STREQ("LiftController", controller->GetName());
    Transform& transform = *animator->GetGameObjectPtr()->GetTransform();
    // Every frame now advances the game time by 1/60 s whatever the real speed, which the frame
    // counts below rely on.
    GetTimeManager()->SetCaptureFramerate(60);

    using Pixel = std::array<int, 3>;
    // Height 1.25 is midway between the lowest 0.5 and the highest 2.0. The point is projected
    // once, so the camera has to stay still for the later reads.
    const Vector3f crossed = camera->WorldToScreenPoint(Vector3f(-4.5f, 1.25f, 0.0f));
    auto pixelAt = [&]()
    {
        std::uint8_t rgba[4] = {};
        // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda returns a
        // pixel.
        EXPECT_TRUE(GetGfxDevice().CaptureScreenshot(static_cast<int>(std::floor(crossed.x)),
                                                     static_cast<int>(std::floor(crossed.y)), 1, 1,
                                                     rgba));
        return Pixel{rgba[0], rgba[1], rgba[2]};
    };
    bool sawCovered = false, sawBehind = false;
    Pixel covered{}, behind{};

    std::vector<std::uint32_t> names;
    std::vector<double> changeTimes;
    AnimatorControllerPlayable* playable = nullptr;
    // 140 frames are about 2.33 s: one full Rise, one full Sink and the start of the next Rise.
    for (int frame = 1; frame <= 140; ++frame)
    {
        PlayerRunFrame();
        playable = animator->GetControllerPlayable();
        ASSERT_NE(nullptr, playable) << "frame " << frame;
        const double time = animator->GetTime();
        const float y = transform.GetLocalPosition().y;
        // The height is compared with the animator's own time, not with the frame number, so a
        // start offset does not matter.
        EXPECT_NEAR(Wave(time), y, 1e-4) << "frame " << frame << " time " << time;
        AnimatorStateInfo info;
        ASSERT_TRUE(playable->GetAnimatorStateInfo(0, 0, info));
        // A state is noted only when it differs from the last one, so names holds the sequence and
        // changeTimes the time each was first seen.
        if (names.empty() || names.back() != info.nameID)
        {
            names.push_back(info.nameID);
            changeTimes.push_back(time);
        }
        // The Lift moves 1.5 / 60 = 0.025 a frame, so several frames fall inside this window and
        // the first is taken.
        if (!sawCovered && std::fabs(y - 1.25f) < 0.1f)
        {
            covered = pixelAt();
            sawCovered = true;
        }
        if (!sawBehind && y > 1.9f)
        {
            behind = pixelAt();
            sawBehind = true;
        }
    }
    EXPECT_EQ((std::vector<std::uint32_t>{Crc("Rise"), Crc("Sink"), Crc("Rise")}), names);
    ASSERT_EQ(3u, changeTimes.size());
    const double frameTime = 1.0 / 60.0;
    // A change shows on a frame boundary, so it can be seen up to one frame away from the exact
    // second.
    EXPECT_NEAR(1.0, changeTimes[1], frameTime + 1e-6) << "Sink within a frame of 1 s";
    EXPECT_NEAR(2.0, changeTimes[2], frameTime + 1e-6) << "Rise again within a frame of 2 s";

    // Half-way through Sink the height is 2.0 - 1.5 * 0.5 = 1.25. The check's tolerance is far
    // below one frame's 0.025, so the frame that carries out the jump must not also advance the
    // state.
    playable->GotoState(0, GetNameID("Sink"), 0.5f, 0.0f, 0.0f);
    PlayerRunFrame();
    EXPECT_NEAR(1.25f, transform.GetLocalPosition().y, 1e-4) << "half-way down Sink";
    // The rest of the 150 frames: on down Sink from there.
    float last = transform.GetLocalPosition().y;
    // Nine steps of 0.025 lead from 1.25 to 1.025, well short of Sink's end at 0.5, so no state
    // change disturbs the constant step.
    for (int frame = 142; frame <= 150; ++frame)
    {
        PlayerRunFrame();
        const float y = transform.GetLocalPosition().y;
        EXPECT_NEAR(last - 1.5f / 60.0f, y, 1e-4) << "frame " << frame;
        last = y;
    }

    // Without both samples the colours below would still be their initial zeros.
    ASSERT_TRUE(sawCovered);
    ASSERT_TRUE(sawBehind);
    // The scene is lit mostly by its ambient term: the red shows as a lead of
    // some 20 levels over what lies behind.
    EXPECT_GT(covered[0], covered[1] + 15)
        << "the Lift's red at " << crossed.x << ", " << crossed.y;
    EXPECT_GT(covered[0], behind[0] + 15) << "what lies behind while the Lift is at the top";
    EXPECT_GT(behind[2], behind[0]) << "the background's blue";

    InProcessPlayer::Forget();
}

// The driver's trigger, set by name in its 200th update, is consumed by the
// Animator's update of that frame, which enters "Hop"; the hop climbs 5 units
// a second from 0.5 until its exit time hands over to "Rise", and from the
// driver's 260th update "Rise" runs at twice the speed.
TEST(AnimatorSample, TheLiftDriverHopsTheLiftByATriggerNameAndThenDoublesItsSpeed)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start(ORVIX_SAMPLE_BUNDLE, 128, 96);
    ASSERT_FALSE(HasFatalFailure());
    Animator* animator = InProcessPlayer::FindComponentOn<Animator>("Lift");
    MonoBehaviour* script = InProcessPlayer::FindComponentOn<MonoBehaviour>("Lift");
    ASSERT_NE(nullptr, animator);
    ASSERT_NE(nullptr, script);
    // The reinterpret_cast below checks nothing itself, so the class name has to be confirmed
    // first.
    ASSERT_EQ("Sample.LiftDriver", script->GetScriptFullClassName());
    auto* driver = reinterpret_cast<Sample::LiftDriver*>(script->GetInstance());
    ASSERT_NE(nullptr, driver);
    Transform& transform = *animator->GetGameObjectPtr()->GetTransform();
    GetTimeManager()->SetCaptureFramerate(60);

    struct FrameRecord
    {
        std::int32_t updates = 0;
        std::uint32_t state = 0;
        float normalizedTime = 0.0f;
        float y = 0.0f;
        // Starts as true so that a read which leaves it untouched cannot pass for a consumed
        // trigger.
        bool hop = true;
    };
    // The whole run is recorded first and judged afterwards, so the frames of interest can be
    // found by the driver's update count.
    std::vector<FrameRecord> frames;
    for (int frame = 1; frame <= 300; ++frame)
    {
        PlayerRunFrame();
        AnimatorControllerPlayable* playable = animator->GetControllerPlayable();
        ASSERT_NE(nullptr, playable) << "frame " << frame;
        FrameRecord record;
        record.updates = driver->m_Updates;
        AnimatorStateInfo info;
        ASSERT_TRUE(playable->GetAnimatorStateInfo(0, 0, info)) << "frame " << frame;
        record.state = info.nameID;
        record.normalizedTime = info.normalizedTime;
        record.y = transform.GetLocalPosition().y;
        EXPECT_EQ(kParameterDone, playable->GetBool(GetNameID("Hop"), record.hop));
        frames.push_back(record);
    }
    ASSERT_EQ(300, frames.back().updates) << "one driver update per frame";

    std::size_t hop = 0;
    while (hop < frames.size() && frames[hop].updates != Sample::LiftDriver::kHopUpdate)
        ++hop;
    ASSERT_LT(hop, frames.size());
    // The index hop - 1 is valid because the hop comes in the 200th update, which is index 199 at
    // one update a frame.
    EXPECT_NE(Crc("Hop"), frames[hop - 1].state);
    EXPECT_EQ(Crc("Hop"), frames[hop].state) << "the trigger's frame enters Hop";
    EXPECT_FALSE(frames[hop].hop) << "consumed by the Animator's update";
    const float step = 5.0f / 60.0f;
    // The entry frame may show any point of the clip's first step, so the height lies between 0.5
    // and about 0.583.
    EXPECT_GE(frames[hop].y, 0.5f - 1e-4f);
    EXPECT_LE(frames[hop].y, 0.5f + step + 1e-4f);
    std::size_t rise = hop + 1;
    // Leaves rise at the first frame outside Hop. About 30 steps of 5 / 60 climb 2.5 units, from
    // 0.5 to roughly 3.0.
    while (rise < frames.size() && frames[rise].state == Crc("Hop"))
    {
        EXPECT_NEAR(frames[rise - 1].y + step, frames[rise].y, 1e-4) << "frame " << rise + 1;
        ++rise;
    }
    ASSERT_LT(rise, frames.size());
    EXPECT_EQ(Crc("Rise"), frames[rise].state) << "Hop's exit time hands over to Rise";
    EXPECT_NEAR(0.5, (rise - hop) / 60.0, 1.0 / 60.0 + 1e-6) << "Hop lasts its 0.5 s clip";

    // Rise starts near update 230, before the driver's 260th, so the search can begin after it.
    std::size_t fast = rise + 1;
    while (fast < frames.size() && frames[fast].updates != Sample::LiftDriver::kFastUpdate)
        ++fast;
    ASSERT_LT(fast + 1, frames.size());
    for (std::size_t i = rise + 1; i < frames.size() && frames[i].state == Crc("Rise"); ++i)
    {
        // A difference taken across a state change would mix the times of two clips, so both
        // frames must be in Rise.
        if (frames[i - 1].state != Crc("Rise"))
            continue;
        // Rise lasts 1 s, so its normalized time grows by 1/60 a frame and by 2/60 at double
        // speed. The frame at index fast already counts as fast, so the driver's change must take
        // effect in the same frame's animator update.
        const float expected = i >= fast ? 2.0f / 60.0f : 1.0f / 60.0f;
        EXPECT_NEAR(expected, frames[i].normalizedTime - frames[i - 1].normalizedTime, 1e-4)
            << "frame " << i + 1 << (i >= fast ? " at speed 2" : " at speed 1");
    }
    EXPECT_EQ(Crc("Rise"), frames[fast].state) << "the speed changes while Rise plays";

    InProcessPlayer::Forget();
}
