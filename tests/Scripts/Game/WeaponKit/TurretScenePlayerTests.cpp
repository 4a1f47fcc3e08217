// The turret scene's bundle in the whole player on a manual clock: the radar
// dishes turn by their spin speed over 120 frames, and the hatch, handed out
// by itself at start, slides 3 s later.
#include "Scripts/Game/WeaponKit/Props/ChildMeshCombiner.h"
#include "Scripts/Game/WeaponKit/Props/DelayedSlide.h"
#include "Scripts/Game/WeaponKit/Props/PropMotions.h"
#include "Scripts/Game/WeaponKit/WeaponAudioController.h"
#include "Scripts/Game/WeaponKit/WeaponEffectPool.h"

#include "Runtime/Base/Sync/Clock.h"
#include "Scripts/OrvixEngine/AudioSource.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Mesh.h"
#include "Scripts/OrvixEngine/MeshFilter.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>

namespace
{
using Kelvandor::WeaponKit::ChildMeshCombiner;
using Kelvandor::WeaponKit::DelayedSlide;
using Kelvandor::WeaponKit::SpinAboutUp;
using OrvixEngine::Quaternion;

// Monotonic time that moves only when told; the engine's worker threads
// read it too.
class ManualClock : public ClockSource
{
public:
    std::uint64_t MonotonicNanoseconds() override { return m_Nanoseconds.load(); }
    std::int64_t RealTimeNanoseconds() override { return 0; }
    void Advance(double seconds) { m_Nanoseconds += static_cast<std::uint64_t>(seconds * 1e9); }

private:
    std::atomic<std::uint64_t> m_Nanoseconds{5000ull * 1000000000ull};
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

    // The base's eight boxes of two materials became two combined children.
    auto* combiner = KelvandorTests::FindBehaviour<ChildMeshCombiner>("Turret Base");
    ASSERT_NE(nullptr, combiner);
    OrvixEngine::Transform* base = combiner->get_transform();
    std::int32_t combinedVertices = 0;
    int combined = 0;
    for (std::int32_t i = 0; i < base->get_childCount(); ++i)
    {
        OrvixEngine::GameObject* child = base->GetChild(i)->get_gameObject();
        auto* renderer = child->GetComponent<OrvixEngine::MeshRenderer>();
        if (ScriptStringToUTF8(child->get_name()) != "Combined mesh")
        {
            EXPECT_FALSE(renderer->get_enabled());
            continue;
        }
        ++combined;
        combinedVertices +=
            child->GetComponent<OrvixEngine::MeshFilter>()->get_sharedMesh()->get_vertexCount();
    }
    EXPECT_EQ(2, combined);
    EXPECT_EQ(8 * 24, combinedVertices);

    // The pool's players came from the described prefab and clips: a shot is
    // heard on one and handed back by its despawn component 2 s later.
    auto* pool = static_cast<Kelvandor::WeaponKit::WeaponEffectPool*>(
        Kelvandor::WeaponKit::WeaponEffectPool::activeInstance);
    auto* audio = static_cast<Kelvandor::WeaponKit::WeaponAudioController*>(
        Kelvandor::WeaponKit::WeaponAudioController::activeInstance);
    ASSERT_TRUE(pool != nullptr && audio != nullptr);
    ASSERT_EQ(3, pool->soundTable->get_Count());
    ScriptArray<OrvixEngine::AudioSource*>* shots =
        pool->soundTable->get_Item(audio->vulcanShotClip);
    ASSERT_EQ(6, shots->Length());
    OrvixEngine::AudioSource* player = shots->At(0);
    EXPECT_FALSE(player->get_gameObject()->get_activeSelf());
    audio->VulcanShot(OrvixEngine::Vector3{0.0f, 1.0f, 0.0f});
    EXPECT_TRUE(player->get_gameObject()->get_activeSelf());
    Frames(clock, 1);
    EXPECT_TRUE(player->get_isPlaying());
    Frames(clock, 118);
    EXPECT_TRUE(player->get_gameObject()->get_activeSelf()) << "just under 2 s";
    Frames(clock, 3);
    EXPECT_FALSE(player->get_gameObject()->get_activeSelf());
    InProcessPlayer::Forget();
    SetClockSource(nullptr);
}
