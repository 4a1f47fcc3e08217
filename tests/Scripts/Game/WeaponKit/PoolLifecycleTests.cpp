// The pool lifecycle components on the manual clock with the pool and the
// timer service: a delayed return, a looping player returned at the release
// and its stale timer turning the wait on, a prefab that waits for the
// release, the hand-out message of a scene-placed effect, and the random
// size and roll of each hand-out.
#include "Scripts/Game/WeaponKit/PooledDespawnTimer.h"
#include "Scripts/Game/WeaponKit/SpawnMessageOnStart.h"
#include "Scripts/Game/WeaponKit/SpawnRandomizer.h"

#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Input/KeyNames.h"
#include "Scripts/OrvixEngine/AudioSource.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Random.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Runtime/Services/Input/SharedInputManager.h"
#include "tests/Scripts/Game/Support/ManualAudio.h"
#include "tests/Scripts/Game/WeaponKit/WeaponKitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace KelvandorTests;
using Kelvandor::WeaponKit::PooledDespawnTimer;
using Kelvandor::WeaponKit::SpawnMessageOnStart;
using Kelvandor::WeaponKit::SpawnRandomizer;
using Kelvandor::WeaponKit::WeaponEffectPool;
using OrvixEngine::GameObject;
using OrvixEngine::Quaternion;
using OrvixEngine::Transform;
using OrvixEngine::Vector3;

// 0.1 s frames: the timers' float sums of 0.1 reach 0.5 at the fifth frame
// and 2.0 at the twentieth.
constexpr double kStep = 0.1;

// Time moves only through Frame, so each test can count frames to a known moment. OnePlayerPool
// fills m_Pool, and SpawnPlayer may be called only after that.
class PoolLifecycleTest : public WeaponKitTest
{
protected:
    void SetUp() override
    {
        WeaponKitTest::SetUp();
        m_Sound.Start("/usr/share/sounds/freedesktop/stereo");
        // A fatal assertion inside a helper returns from that helper only. This check stops SetUp
        // as well if the sound could not be started.
        ASSERT_FALSE(HasFatalFailure());
        m_Clip = m_Sound.Clip("bell.oga", 2, 1.0f);
        m_Input = SharedInputManager();
        // The input manager is shared with other tests, so its state is cleared both here and in
        // TearDown; a button left held would otherwise carry over.
        m_Input->ResetInputState();
        Timers();
    }
    void TearDown() override
    {
        m_Input->ResetInputState();
        WeaponKitTest::TearDown();
        // The sound stops last, after the base tear-down, in the reverse of the order in SetUp.
        m_Sound.Stop();
    }

    // One frame with the trigger (primary button) held or not.
    void Frame(bool held)
    {
        // The order matters: the button state is set, processed into this frame's input, seen by
        // the scripts, then the per-frame part is cleared. A release is thus visible for exactly
        // one frame, the first unheld one after a held one.
        m_Input->SetKeyState(kKeyCodeMouse0, held);
        m_Input->ProcessInput(static_cast<float>(kStep));
        RunTestFrame(kStep);
        m_Input->ClearPerFrameState();
    }
    void Frames(int count, bool held)
    {
        for (int i = 0; i < count; ++i)
            Frame(held);
    }

    // A pool of one sound player carrying the despawn component.
    OrvixEngine::AudioSource* OnePlayerPool(float delay)
    {
        Transform* prefab = Prefab("Player");
        auto* source = prefab->get_gameObject()->AddComponent<OrvixEngine::AudioSource>();
        // Automatic playback is switched off on the native source, so waking the object does not
        // start a sound by itself.
        NativeFromScriptingWrapperChecked<::AudioSource>(source)->m_PlayOnAwake = false;
        // The delay is set on the prefab before the pool is built from it, so the pooled player
        // carries it from its first use.
        prefab->get_gameObject()->AddComponent<PooledDespawnTimer>()->despawnDelay = delay;
        // The pool has no effects and a single player, so a second hand-out after a return must
        // give the same object. The looping test depends on this to meet a timer left from the
        // earlier use.
        m_Pool = Pool(Array<Transform>({}), Counts({}), prefab,
                      Array<OrvixEngine::AudioClip>({m_Clip}), Counts({1}));
        return SpawnPlayer();
    }
    OrvixEngine::AudioSource* SpawnPlayer()
    {
        return m_Pool->SpawnSound(m_Clip, nullptr, Vector3{});
    }
    // An instance counts as handed out while its own object is active; a return to the pool
    // deactivates it.
    static bool Out(OrvixEngine::Component* component)
    {
        return component->get_gameObject()->get_activeSelf();
    }

    ManualAudio m_Sound;
    InputManager* m_Input = nullptr;
    WeaponEffectPool* m_Pool = nullptr;
    OrvixEngine::AudioClip* m_Clip = nullptr;
};

using PooledDespawnTimerTest = PoolLifecycleTest;
using SpawnMessageOnStartTest = PoolLifecycleTest;
using SpawnRandomizerTest = PoolLifecycleTest;

// Each round runs 5 + 1 + 13 + 1 = 20 frames, which is the delay of 2.0 s. Only the sixth frame
// differs between the rounds, and the release there must not shorten the life of a sound that does
// not loop.
TEST_F(PooledDespawnTimerTest, NonLoopingShotReturnsAfterItsDelayReleasedOrNot)
{
    for (bool release : {false, true})
    {
        SCOPED_TRACE(release ? "released at 0.5 s" : "held");
        OrvixEngine::AudioSource* player = OnePlayerPool(2.0f);
        ASSERT_NE(nullptr, player);
        Frames(5, true);
        Frame(!release);
        EXPECT_TRUE(Out(player)) << "0.6 s";
        Frames(13, true);
        EXPECT_TRUE(Out(player)) << "1.9 s";
        Frame(true);
        EXPECT_FALSE(Out(player)) << "2.0 s";
    }
}

TEST_F(PooledDespawnTimerTest, LoopingSoundReturnsAtTheReleaseAndItsStaleTimerTurnsTheWaitOn)
{
    OrvixEngine::AudioSource* player = OnePlayerPool(0.5f);
    // Looping is set on the spawned player before its first frame, so the release in the second
    // frame already finds a looping sound.
    player->set_loop(true);
    auto* despawn = player->GetComponent<PooledDespawnTimer>();
    Frame(true);
    Frame(false);
    EXPECT_FALSE(Out(player)) << "returned at the release, 0.2 s";
    Frame(false);
    // The first use's timer was set at 0 s for 0.5 s and is still pending after the early return.
    // The new use begins at 0.3 s, so that timer falls due two frames into it.
    ASSERT_EQ(player, SpawnPlayer()) << "out again at 0.3 s";
    player->set_loop(true);
    player->Play();
    Frame(true);
    EXPECT_FALSE(despawn->waitForRelease) << "0.4 s";
    Frame(true);
    EXPECT_TRUE(despawn->waitForRelease) << "the first timer fired at 0.5 s on the new use";
    EXPECT_TRUE(Out(player));
    m_Sound.Manager()->Update();
    EXPECT_TRUE(player->get_isPlaying());
    // Ten more frames reach 1.5 s, past 0.8 s, when the second use's own delay of 0.5 s would end.
    // The player has to stay out through that as well.
    Frames(10, true);
    EXPECT_TRUE(Out(player)) << "kept until the release";
    Frame(false);
    EXPECT_FALSE(Out(player));

    // From now on a hand-out schedules no timer.
    const std::int32_t timers =
        Kelvandor::WeaponKit::WeaponTimerService::activeInstance->timers->get_Count();
    ASSERT_EQ(player, SpawnPlayer());
    EXPECT_EQ(timers,
              Kelvandor::WeaponKit::WeaponTimerService::activeInstance->timers->get_Count());
}

TEST_F(PooledDespawnTimerTest, BeamWaitingForTheReleaseStaysHoweverLongItIsHeld)
{
    Transform* beam = Prefab("Beam");
    // The flag is set on the prefab, so even the first hand-out schedules nothing, as the zero
    // count below shows. The 50 held frames make 5 s, and the release alone ends the use.
    beam->get_gameObject()->AddComponent<PooledDespawnTimer>()->waitForRelease = true;
    WeaponEffectPool* pool = Pool(Array<Transform>({beam}), Counts({1}));
    Transform* instance = pool->SpawnEffect(beam, nullptr, Vector3{}, Quaternion::get_identity());
    ASSERT_NE(nullptr, instance);
    EXPECT_EQ(0, Kelvandor::WeaponKit::WeaponTimerService::activeInstance->timers->get_Count());
    Frames(50, true);
    EXPECT_TRUE(Out(instance));
    Frame(false);
    EXPECT_FALSE(Out(instance));
}

TEST_F(SpawnMessageOnStartTest, SceneEffectGetsOneHandOutMessageAfterItsComponentsWoke)
{
    GameObject* effect = Keep(Make("Placed", nullptr, false));
    effect->get_transform()->set_localScale(Vector3{2.0f, 2.0f, 2.0f});
    // The components are added while the object is inactive, so none wakes before all three are
    // present and the randomizer's fields are set.
    effect->AddComponent<SpawnMessageOnStart>();
    effect->AddComponent<PoolMessageProbe>();
    auto* randomizer = effect->AddComponent<SpawnRandomizer>();
    randomizer->randomScale = true;
    // Equal ends fix the drawn factor at 3, so the authored size of 2 must become 6. Had the
    // message come more than once, the probe's count would show it over the three frames.
    randomizer->minScale = 3.0f;
    randomizer->maxScale = 3.0f;
    effect->SetActive(true);
    EXPECT_TRUE(Messages().empty()) << "nothing at wake";
    Frames(3, false);
    EXPECT_EQ(1u, Messages().size());
    // The randomizer woke first: it scaled the authored size.
    // Within float rounding: a range of equal ends still mixes them by a draw.
    EXPECT_FLOAT_EQ(6.0f, effect->get_transform()->get_localScale().x);
}

TEST_F(SpawnRandomizerTest, RandomSizeAndRollStayInRangeAndRollsDoNotAddUp)
{
    Transform* flash = Prefab("Flash");
    flash->set_localScale(Vector3{2.0f, 2.0f, 2.0f});
    auto* randomizer = flash->get_gameObject()->AddComponent<SpawnRandomizer>();
    randomizer->randomScale = true;
    randomizer->randomRoll = true;
    randomizer->minScale = 0.5f;
    randomizer->maxScale = 1.5f;
    randomizer->minRoll = -30.0f;
    randomizer->maxRoll = 30.0f;
    WeaponEffectPool* pool = Pool(Array<Transform>({flash}), Counts({1}));
    const Quaternion aim = Quaternion::Euler(0.0f, 45.0f, 0.0f);
    for (std::uint32_t use = 0; use < 10; ++use)
    {
        // The same seed is set before the hand-out and again before the draws below, so the test
        // repeats the numbers the randomizer used. This works only while both draw the scale first
        // and the roll second.
        SeedRandomState(GetGlobalRandomState(), 100 + use);
        Transform* instance = pool->SpawnEffect(flash, nullptr, Vector3{}, aim);
        ASSERT_NE(nullptr, instance);
        SeedRandomState(GetGlobalRandomState(), 100 + use);
        const float factor = OrvixEngine::Random::Range(0.5f, 1.5f);
        const float roll = OrvixEngine::Random::Range(-30.0f, 30.0f);
        EXPECT_GE(factor, 0.5f);
        EXPECT_LE(factor, 1.5f);
        EXPECT_GE(roll, -30.0f);
        EXPECT_LE(roll, 30.0f);
        // The pool holds one instance, so each use gets the same object again. The factor must
        // apply to the authored size of 2, not to the size left by the previous use.
        EXPECT_EQ(2.0f * factor, instance->get_localScale().x);
        // The aim times this use's roll alone.
        const Quaternion expected = Quaternion::Multiply(aim, Quaternion::Euler(0.0f, 0.0f, roll));
        // A quaternion and its negative describe the same rotation, so the absolute value of the
        // dot product is compared with 1.
        EXPECT_NEAR(1.0f, std::fabs(Quaternion::Dot(expected, instance->get_rotation())), 1e-6f);
        // The only instance has to go back before the next round can be handed one.
        pool->Despawn(instance);
    }
}
} // namespace
