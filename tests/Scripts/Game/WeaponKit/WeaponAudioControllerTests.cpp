// The weapon kit's sounds through the pool's players over the Debian sound
// files on the audio kit's manual output: the two shared gates, the seeded
// pitch and volume of every shot and hit row, the open, loop and close
// values, the loop following its barrel, and an open without a loop player.
// Sounds heard are counted from the kit's journal of started sounds.
#include "Scripts/Game/WeaponKit/WeaponAudioController.h"
#include "Scripts/Game/WeaponKit/WeaponEffectPool.h"

#include "Platform/AudioKit/AudioKitTestHooks.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Scripts/OrvixEngine/AudioClip.h"
#include "Scripts/OrvixEngine/AudioSource.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Random.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/ManualAudio.h"
#include "tests/Scripts/Game/WeaponKit/WeaponKitTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
using namespace KelvandorTests;
using Kelvandor::WeaponKit::WeaponAudioController;
using Kelvandor::WeaponKit::WeaponEffectPool;
using OrvixEngine::Transform;
using OrvixEngine::Vector3;
using ScriptClip = OrvixEngine::AudioClip;
using ScriptSource = OrvixEngine::AudioSource;

// Each test makes a controller and a pool of players, calls one of the controller's sound methods,
// and finds the player it took by looking for an active one under the clip. Expected pitch and
// volume aren't stored as numbers: the global random state is seeded before the call, seeded alike
// again, and the same draws are repeated in the same order. A sound counts as heard once the audio
// manager has been updated and the journal read, which also empties it. Tests with several rows
// return every player after each, so the next search and count start from nothing.
constexpr const char* kSounds = "/usr/share/sounds/freedesktop/stereo";
constexpr double kAudioFrame = 0.05;

// The clips tell the players apart: shots, opens and closes share one clip, hits use another and
// loops a third, so a search by clip finds the intended player even when an open and its loop are
// out together.
class WeaponAudioControllerTest : public WeaponKitTest
{
protected:
    // The order matters: the output must run before clips are loaded, the pool needs the clips and
    // the player prefab, and the journal is switched on last so that nothing from the set-up is
    // counted.
    void SetUp() override
    {
        WeaponKitTest::SetUp();
        m_Sound.Start(kSounds);
        // A fatal failure inside Start returns only from Start, so this check ends the set-up
        // before clips are loaded on an output that didn't come up.
        ASSERT_FALSE(HasFatalFailure());
        m_Shot = m_Sound.Clip("bell.oga", 2, 1.0f);
        m_Hit = m_Sound.Clip("message.oga", 2, 1.0f);
        m_Loop = m_Sound.Clip("complete.oga", 2, 1.0f);
        m_Empty = m_Sound.Clip("complete.oga", 2, 1.0f);
        m_SoundPrefab = Prefab("Player");
        // A sound player starts only when told.
        Native(m_SoundPrefab->get_gameObject()->AddComponent<ScriptSource>()).m_PlayOnAwake = false;
        // The pool has no effect prefabs, only players. Counts pair with clips by position: eight
        // players each for the shot, hit and loop clips and none for the last, which stands for a
        // sound that can't be handed out.
        m_Pool = Pool(Array<Transform>({}), Counts({}), m_SoundPrefab,
                      Array<ScriptClip>({m_Shot, m_Hit, m_Loop, m_Empty}), Counts({8, 8, 8, 0}));
        m_Audio = MakeController();
        AudioKitTest::ClearJournal();
        AudioKitTest::SetJournalEnabled(true);
    }
    // The journal is switched off before it is cleared, so the rest of the teardown can't write
    // into it. The base teardown comes before the output stops, the reverse of the set-up.
    void TearDown() override
    {
        AudioKitTest::SetJournalEnabled(false);
        AudioKitTest::ClearJournal();
        WeaponKitTest::TearDown();
        m_Sound.Stop();
    }

    // Every shot and hit clip, the hit lists of one clip, open and close
    // clips sharing the shot clip, loops their own; all intervals 0.
    WeaponAudioController* MakeController()
    {
        // The object is made inactive and switched on only after the clip fields are filled, so
        // the component doesn't wake with empty ones.
        auto* audio = Keep(Make("Audio", nullptr, false))->AddComponent<WeaponAudioController>();
        // Addresses of the fields, so that one loop can fill them all. A clip field added to the
        // controller must be added here too, or it stays unset in these tests.
        ScriptClip** shots[] = {&audio->vulcanShotClip,          &audio->soloGunShotClip,
                                &audio->sniperShotClip,          &audio->shotgunShotClip,
                                &audio->seekerShotClip,          &audio->railGunShotClip,
                                &audio->plasmaGunShotClip,       &audio->laserImpulseShotClip,
                                &audio->plasmaBeamOpenClip,      &audio->plasmaBeamCloseClip,
                                &audio->plasmaBeamHeavyOpenClip, &audio->plasmaBeamHeavyCloseClip,
                                &audio->lightningOpenClip,       &audio->lightningCloseClip,
                                &audio->flameOpenClip,           &audio->flameCloseClip};
        for (ScriptClip** clip : shots)
            *clip = m_Shot;
        WeaponAudioController::Clips** hits[] = {
            &audio->vulcanHitClips,    &audio->soloGunHitClips,     &audio->sniperHitClips,
            &audio->shotgunHitClips,   &audio->seekerHitClips,      &audio->railGunHitClips,
            &audio->plasmaGunHitClips, &audio->laserImpulseHitClips};
        // A list of one clip makes the chosen hit clip certain, while the controller still spends
        // a random draw on choosing it.
        for (WeaponAudioController::Clips** list : hits)
            *list = Array<ScriptClip>({m_Hit});
        // The loops need a clip other than the shot clip, because an open takes an open player and
        // a loop player at the same time.
        audio->plasmaBeamLoopClip = m_Loop;
        audio->plasmaBeamHeavyLoopClip = m_Loop;
        audio->lightningLoopClip = m_Loop;
        audio->flameLoopClip = m_Loop;
        audio->get_gameObject()->SetActive(true);
        return audio;
    }

    // Sounds the kit was asked to start since the last call.
    static int Started()
    {
        // Only the journal's start entries count; other operations are skipped. Clearing
        // afterwards makes a second call in a row return 0.
        int count = 0;
        for (const AudioKitTest::JournalEntry& entry : AudioKitTest::GetJournal())
            count += std::strcmp(entry.operation, "System::playSound") == 0 ? 1 : 0;
        AudioKitTest::ClearJournal();
        return count;
    }
    // The audio manager's update starts what Play asked for.
    int Heard()
    {
        // The result includes starts journaled before this update that nobody has collected, so
        // leftovers have to be dropped before a new count.
        m_Sound.Manager()->Update();
        return Started();
    }
    static ::AudioSource& Native(ScriptSource* source)
    {
        // Pitch, volume, distance and loop are read from the native source behind the script
        // object, which shows that the controller's settings got through to the engine.
        return *NativeFromScriptingWrapperChecked<::AudioSource>(source);
    }
    // Every player of the pool back, stopped.
    void ReturnAll()
    {
        // Goes through all players of all clips, out or not, and stops each before handing it
        // back.
        for (auto pair : *m_Pool->soundTable)
        {
            for (std::int32_t i = 0; i < pair.Value->Length(); ++i)
            {
                ScriptSource* player = pair.Value->At(i);
                player->Stop();
                m_Pool->Despawn(player->get_transform());
            }
        }
        // The stops are processed and the journal is emptied here, so the next count holds only
        // what the next step starts.
        m_Sound.Manager()->Update();
        Started();
    }
    // The players of a clip that are out.
    ScriptSource* Busy(ScriptClip* clip, int which = 0)
    {
        // A player is out while its object is active. The index goes down only at active players,
        // so 0 gives the first one out and 1 the second, in pool order. The result is null when
        // fewer are out.
        ScriptArray<ScriptSource*>* players = m_Pool->soundTable->get_Item(clip);
        for (std::int32_t i = 0; i < players->Length(); ++i)
        {
            ScriptSource* player = players->At(i);
            if (player->get_gameObject()->get_activeSelf() && which-- == 0)
                return player;
        }
        return nullptr;
    }

    ManualAudio m_Sound;
    ScriptClip* m_Shot = nullptr;
    ScriptClip* m_Hit = nullptr;
    ScriptClip* m_Loop = nullptr;
    ScriptClip* m_Empty = nullptr;
    Transform* m_SoundPrefab = nullptr;
    WeaponEffectPool* m_Pool = nullptr;
    WeaponAudioController* m_Audio = nullptr;
};

TEST_F(WeaponAudioControllerTest, ShotGateLetsThroughAtOrAboveItsInterval)
{
    // Time runs first so that the gate's timer is already past the interval and the first shot is
    // heard.
    RunSeconds(0.2, kAudioFrame);
    m_Audio->vulcanShotInterval = 0.1f;
    int heard = 0;
    // Shot 0 sounds and sets the timer to 0. Shot 1 comes at 0.05 s and is silent, shot 2 at
    // exactly 0.1 s and is heard, so shots 0, 2 and 4 sound. A gate that asked for more than the
    // interval would let through fewer.
    for (int shot = 0; shot < 6; ++shot)
    {
        m_Audio->VulcanShot(Vector3{});
        heard += Heard();
        RunTestFrame(kAudioFrame);
    }
    EXPECT_EQ(3, heard) << "every other shot of six";
    ReturnAll();

    m_Audio->vulcanShotInterval = 0.0f;
    heard = 0;
    for (int shot = 0; shot < 4; ++shot)
    {
        m_Audio->VulcanShot(Vector3{});
        heard += Heard();
        RunTestFrame(kAudioFrame);
    }
    EXPECT_EQ(4, heard) << "interval 0: every shot";
}

TEST_F(WeaponAudioControllerTest, KindsShareTheShotGate)
{
    // As in the gate test, the timer is run up to the interval before the first shot.
    RunSeconds(0.2, kAudioFrame);
    m_Audio->soloGunShotInterval = 0.2f;
    m_Audio->VulcanShot(Vector3{});
    EXPECT_EQ(1, Heard());
    RunSeconds(0.1, kAudioFrame);
    m_Audio->SoloGunShot(Vector3{});
    EXPECT_EQ(0, Heard()) << "0.1 s after the Vulcan sound";
    // The silent shot at 0.1 s must not have reset the timer. If it had, the timer would read 0.1
    // here instead of 0.2 and this shot would be silent too.
    RunSeconds(0.1, kAudioFrame);
    m_Audio->SoloGunShot(Vector3{});
    EXPECT_EQ(1, Heard()) << "0.2 s after the Vulcan sound";

    // An exhausted pool plays nothing and the gate keeps running.
    m_Audio->soloGunShotInterval = 0.0f;
    // All eight calls fall in one frame. After each sound the timer is 0, which still passes an
    // interval of 0, so only the number of free players limits them: 8 - 2 = 6.
    for (int i = 0; i < 8; ++i)
        m_Audio->VulcanShot(Vector3{});
    EXPECT_EQ(6, Heard()) << "two of eight players were still out";
    // The value 5 is a marker. No frame runs between here and the check, so a reset by the failed
    // shot would show as 0.
    m_Audio->shotTimer = 5.0f;
    m_Audio->VulcanShot(Vector3{});
    EXPECT_EQ(0, Heard());
    EXPECT_EQ(5.0f, m_Audio->shotTimer);
}

TEST_F(WeaponAudioControllerTest, EveryShotAndHitRowDrawsPitchThenVolumeFromItsRange)
{
    using Op = void (WeaponAudioController::*)(Vector3);
    // Only the low ends are listed, because each pitch and volume range ends at 1.
    struct Row
    {
        const char* what;
        Op op;
        bool hit;
        float pitchLow;
        float volumeLow;
        float minDistance;
    };
    const Row rows[] = {
        {"VulcanShot", &WeaponAudioController::VulcanShot, false, 0.95f, 0.8f, 5.0f},
        {"SoloGunShot", &WeaponAudioController::SoloGunShot, false, 0.95f, 0.8f, 30.0f},
        {"SniperShot", &WeaponAudioController::SniperShot, false, 0.9f, 0.8f, 6.0f},
        {"ShotgunShot", &WeaponAudioController::ShotgunShot, false, 0.9f, 0.8f, 8.0f},
        {"SeekerShot", &WeaponAudioController::SeekerShot, false, 0.8f, 0.8f, 8.0f},
        {"RailGunShot", &WeaponAudioController::RailGunShot, false, 0.8f, 0.8f, 4.0f},
        {"PlasmaGunShot", &WeaponAudioController::PlasmaGunShot, false, 0.8f, 0.8f, 4.0f},
        {"LaserImpulseShot", &WeaponAudioController::LaserImpulseShot, false, 0.9f, 0.8f, 20.0f},
        {"VulcanHit", &WeaponAudioController::VulcanHit, true, 0.95f, 0.6f, 7.0f},
        {"SoloGunHit", &WeaponAudioController::SoloGunHit, true, 0.95f, 0.8f, 50.0f},
        {"SniperHit", &WeaponAudioController::SniperHit, true, 0.9f, 0.8f, 8.0f},
        {"ShotgunHit", &WeaponAudioController::ShotgunHit, true, 0.9f, 0.8f, 7.0f},
        {"SeekerHit", &WeaponAudioController::SeekerHit, true, 0.8f, 0.8f, 25.0f},
        {"RailGunHit", &WeaponAudioController::RailGunHit, true, 0.8f, 0.8f, 20.0f},
        {"PlasmaGunHit", &WeaponAudioController::PlasmaGunHit, true, 0.8f, 0.8f, 50.0f},
        {"LaserImpulseHit", &WeaponAudioController::LaserImpulseHit, true, 0.8f, 0.8f, 20.0f},
    };
    // Each row gets a seed of its own, from 11 for the first to 26 for the sixteenth. It is used
    // twice in a row and goes up only at the second use.
    std::uint32_t seed = 11;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        SeedRandomState(GetGlobalRandomState(), seed);
        (m_Audio->*row.op)(Vector3{1.0f, 2.0f, 3.0f});
        // The previous row returned its players, so the one active player under the clip is the
        // one this call took.
        ScriptSource* player = Busy(row.hit ? m_Hit : m_Shot);
        ASSERT_NE(nullptr, player);
        // The same draws again: the clip index first for hits.
        SeedRandomState(GetGlobalRandomState(), seed++);
        // The controller draws an index even from a list of one. The result can only be 0, but
        // skipping the draw here would shift the pitch and volume after it by one.
        if (row.hit)
            OrvixEngine::Random::Range(0, 1);
        // Pitch must be drawn before volume. The two draws come from consecutive states, so
        // swapping them would change both expected values.
        const float pitch = OrvixEngine::Random::Range(row.pitchLow, 1.0f);
        const float volume = OrvixEngine::Random::Range(row.volumeLow, 1.0f);
        ::AudioSource& native = Native(player);
        // Exact equality is right here, since both sides come from the same state through the same
        // range call.
        EXPECT_EQ(pitch, native.GetPitch());
        EXPECT_EQ(volume, native.GetVolume());
        EXPECT_GE(native.GetPitch(), row.pitchLow);
        EXPECT_LE(native.GetPitch(), 1.0f);
        EXPECT_GE(native.GetVolume(), row.volumeLow);
        EXPECT_LE(native.GetVolume(), 1.0f);
        EXPECT_EQ(row.minDistance, native.GetMinDistance());
        EXPECT_FALSE(native.GetLoop());
        // Shot and hit players stay without a parent at the point given to the call, unlike loops,
        // which hang on a barrel.
        EXPECT_EQ(nullptr, player->get_transform()->get_parent());
        EXPECT_EQ(3.0f, player->get_transform()->get_position().z);
        EXPECT_EQ(1, Heard());
        // No frame has run since the call, so a timer that was reset still reads exactly 0.
        EXPECT_EQ(0.0f, row.hit ? m_Audio->hitTimer : m_Audio->shotTimer) << "gate reset";
        ReturnAll();
    }
}

TEST_F(WeaponAudioControllerTest, EmptyHitListFailsWithAnIndexError)
{
    m_Audio->vulcanHitClips = Array<ScriptClip>({});
    // A find from the end limited to position 0 returns 0 only if the text begins with the
    // exception's name; the rest of the message is left open.
    EXPECT_EQ(
        0u,
        Raised([&] { m_Audio->VulcanHit(Vector3{}); }).rfind("System.IndexOutOfRangeException", 0));
    // The controller reaches the pool through this static pointer. With an interval of 0 the shot
    // passes its gate and then fails on the missing pool.
    WeaponEffectPool::activeInstance = nullptr;
    EXPECT_EQ(
        0u,
        Raised([&] { m_Audio->VulcanShot(Vector3{}); }).rfind("System.NullReferenceException", 0));
}

TEST_F(WeaponAudioControllerTest, OpenPlaysBothWithTheLoopOnItsBarrelAndCloseUsesItsValues)
{
    Transform* barrel = Keep(Make("Barrel"))->get_transform();
    Transform* beam = Make("Beam", barrel)->get_transform();
    struct Row
    {
        const char* what;
        void (WeaponAudioController::*open)(Transform*, Vector3);
        Transform* given;
    };
    // The plasma beams are given the barrel itself, while lightning and flame are given the beam
    // under it and use its parent. In each row the loop must end up on the barrel.
    const Row rows[] = {
        {"PlasmaBeamOpen", &WeaponAudioController::PlasmaBeamOpen, barrel},
        {"PlasmaBeamHeavyOpen", &WeaponAudioController::PlasmaBeamHeavyOpen, barrel},
        {"LightningOpen", &WeaponAudioController::LightningOpen, beam},
        {"FlameOpen", &WeaponAudioController::FlameOpen, beam},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        SeedRandomState(GetGlobalRandomState(), 5);
        (m_Audio->*row.open)(row.given, Vector3{0.0f, 0.0f, 4.0f});
        ScriptSource* open = Busy(m_Shot);
        ScriptSource* loop = Busy(m_Loop);
        ASSERT_NE(nullptr, open);
        ASSERT_NE(nullptr, loop);
        SeedRandomState(GetGlobalRandomState(), 5);
        // An open spends four draws in this order: pitch and volume of the open sound, then pitch
        // and volume of the loop from the narrower range starting at 0.95.
        const float openPitch = OrvixEngine::Random::Range(0.8f, 1.0f);
        const float openVolume = OrvixEngine::Random::Range(0.8f, 1.0f);
        const float loopPitch = OrvixEngine::Random::Range(0.95f, 1.0f);
        const float loopVolume = OrvixEngine::Random::Range(0.95f, 1.0f);
        EXPECT_EQ(openPitch, Native(open).GetPitch());
        EXPECT_EQ(openVolume, Native(open).GetVolume());
        EXPECT_FALSE(Native(open).GetLoop());
        EXPECT_EQ(nullptr, open->get_transform()->get_parent());
        EXPECT_EQ(loopPitch, Native(loop).GetPitch());
        EXPECT_EQ(loopVolume, Native(loop).GetVolume());
        EXPECT_TRUE(Native(loop).GetLoop());
        EXPECT_EQ(50.0f, Native(open).GetMinDistance());
        EXPECT_EQ(50.0f, Native(loop).GetMinDistance());
        EXPECT_EQ(barrel, loop->get_transform()->get_parent());
        EXPECT_EQ(2, Heard());
        // The loop follows the barrel as the turret turns.
        barrel->set_rotation(OrvixEngine::Quaternion::Euler(0.0f, 90.0f, 0.0f));
        // The loop was placed at (0, 0, 4) under a barrel at the origin. A quarter turn about y
        // carries +z to +x, so its x goes from 0 to 4.
        EXPECT_NEAR(4.0f, loop->get_transform()->get_position().x, 1e-5f);
        // The barrel is turned back so that the next row's loop starts from the same pose.
        barrel->set_rotation(OrvixEngine::Quaternion::get_identity());
        ReturnAll();
    }

    using Close = void (WeaponAudioController::*)(Vector3);
    // A close takes one player and spends two draws, both from the open sound's ranges.
    for (Close close :
         {&WeaponAudioController::PlasmaBeamClose, &WeaponAudioController::PlasmaBeamHeavyClose,
          &WeaponAudioController::LightningClose, &WeaponAudioController::FlameClose})
    {
        SeedRandomState(GetGlobalRandomState(), 9);
        (m_Audio->*close)(Vector3{});
        SeedRandomState(GetGlobalRandomState(), 9);
        const float pitch = OrvixEngine::Random::Range(0.8f, 1.0f);
        const float volume = OrvixEngine::Random::Range(0.8f, 1.0f);
        ScriptSource* player = Busy(m_Shot);
        ASSERT_NE(nullptr, player);
        EXPECT_EQ(pitch, Native(player).GetPitch());
        EXPECT_EQ(volume, Native(player).GetVolume());
        EXPECT_EQ(50.0f, Native(player).GetMinDistance());
        EXPECT_FALSE(Native(player).GetLoop());
        EXPECT_EQ(1, Heard());
        ReturnAll();
    }
    // Flame asks the given transform for its parent, so a null one raises the error.
    EXPECT_EQ(0u, Raised([&] { m_Audio->FlameOpen(nullptr, Vector3{}); })
                      .rfind("System.NullReferenceException", 0));
}

TEST_F(WeaponAudioControllerTest, OpenWithoutALoopPlayerPlaysNeither)
{
    // The empty clip has no players.
    m_Audio->flameLoopClip = m_Empty;
    Transform* barrel = Keep(Make("Barrel"))->get_transform();
    m_Audio->FlameOpen(Make("Flame", barrel)->get_transform(), Vector3{});
    // The open player is taken before the loop player is looked for, so it is out although the
    // loop's request failed.
    ScriptSource* open = Busy(m_Shot);
    ASSERT_NE(nullptr, open) << "handed out, left for its despawn component";
    // Counting updates the manager first, so the check after it would see a player that had only
    // been asked to play.
    EXPECT_EQ(0, Heard());
    EXPECT_FALSE(Native(open).IsPlaying());
}
} // namespace
