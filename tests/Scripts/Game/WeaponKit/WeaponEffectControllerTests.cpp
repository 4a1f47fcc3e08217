// The turret's effect controller on a turret made in code: four barrels
// along +z, four shell emitters (real particle systems), a pool with one
// small prefab per kind, the audio controller over the Debian sound files,
// stepped under the manual clock with keys through the input manager. Every
// hand-out, sound players among them, is logged with the shell particles
// emitted by then, which shows the order of spawns, shells and sounds.
#include "Scripts/Game/WeaponKit/WeaponEffectController.h"

#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Input/KeyNames.h"
#include "Scripts/Game/WeaponKit/WeaponAudioController.h"
#include "Scripts/Game/WeaponKit/WeaponKind.h"
#include "Scripts/OrvixEngine/AudioSource.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Runtime/Services/Input/SharedInputManager.h"
#include "tests/Scripts/Game/Support/ManualAudio.h"
#include "tests/Scripts/Game/WeaponKit/TurretTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using namespace KelvandorTests;
using namespace Kelvandor::WeaponKit;
using OrvixEngine::Quaternion;
using OrvixEngine::Transform;
using OrvixEngine::Vector3;

// The tests fire a coded turret and judge it by its log. Fire shoots at once and, for the
// repeating kinds, starts a timer whose id is kept in the controller; frames then let that timer
// shoot again, and StopFiring or a change of weapon ends it. Each hand-out writes a line, and
// reading the messages empties the log, so tests read it once just before the step they watch. A
// shot moves the barrel index on, so a test that needs the firing barrel reads it beforehand. Rows
// return all instances before the next one.
class WeaponEffectControllerTest : public TurretTest
{
protected:
    // Names of the hand-outs logged since the last call ("Player" for a
    // sound player), each with the shells emitted by then.
    std::vector<std::string> Spawned()
    {
        // The prefix cut off is eight characters long, so a result reads like "vulcanMuzzle
        // shells=0 active=1 at=(...)". Lines of other kinds are taken from the log too and
        // dropped.
        std::vector<std::string> names;
        for (const std::string& line : Messages())
            if (line.rfind("spawned ", 0) == 0)
                names.push_back(line.substr(8));
        return names;
    }
};

TEST_F(WeaponEffectControllerTest, StartUpSwitchesTheShellEmissionOffAndWakesTheEmitters)
{
    MakeTurret();
    EXPECT_EQ(m_Controller, WeaponEffectController::activeInstance);
    // The emitters' objects are active but their own emission is off, so shells appear only when a
    // shot emits them.
    for (std::int32_t i = 0; i < m_Controller->shellEmitters->Length(); ++i)
    {
        OrvixEngine::ParticleSystem* shell = m_Controller->shellEmitters->At(i);
        EXPECT_TRUE(shell->get_gameObject()->get_activeSelf());
        EXPECT_FALSE(
            static_cast<::ParticleSystem*>(shell->GetCachedPtr())->GetModules().emission.enabled);
    }
    // An id of -1 means that no fire timer is running.
    EXPECT_EQ(-1, m_Controller->fireTimerId);
    EXPECT_EQ("Vulcan", ScriptStringToUTF8(m_Controller->weaponNames->At(0)));
    EXPECT_EQ("Flame", ScriptStringToUTF8(m_Controller->weaponNames->At(10)));
}

// 0.025 s frames: the 0.05 s timer fires every second frame.
TEST_F(WeaponEffectControllerTest, VulcanHeldShootsAtThePressThenEveryIntervalCyclingTheBarrels)
{
    MakeTurret();
    // Drops what the start-up logged, so that the first collection holds only the first shot.
    Messages();
    m_Controller->Fire();
    std::vector<int> shotFrames;
    std::vector<float> barrelX;
    // A Vulcan shot logs a muzzle, a projectile and a sound player. Counting only projectiles
    // gives one entry per shot.
    auto collect = [&](int frame)
    {
        for (const std::string& name : Spawned())
            if (name.rfind("vulcanProjectile", 0) == 0)
            {
                shotFrames.push_back(frame);
                barrelX.push_back(LoggedX(name));
            }
    };
    collect(0);
    // Eight frames of 0.025 s make 0.2 s, or four intervals of 0.05 s. With the shot made by Fire
    // itself, that is five.
    for (int frame = 1; frame <= 8; ++frame)
    {
        Frame(0.025);
        collect(frame);
    }
    EXPECT_EQ((std::vector<int>{0, 2, 4, 6, 8}), shotFrames);
    ASSERT_EQ(5u, barrelX.size());
    // The barrels used are 0, 1, 2, 3 and 0 again, at x = -1.5, -0.5, 0.5, 1.5 and -1.5. They
    // stand one unit apart, so the tolerance can't confuse two of them.
    for (int shot = 0; shot < 5; ++shot)
        EXPECT_NEAR(BarrelX(shot % 4), barrelX[shot], 0.05f) << "shot " << shot;
    // Barrel 0 fired twice and so has two shells. The index after five shots is 5 % 4 = 1.
    EXPECT_EQ((std::vector<int>{2, 1, 1, 1}), ShellCounts());
    EXPECT_EQ(1, m_Controller->barrelIndex);
}

TEST_F(WeaponEffectControllerTest, TheRightArrowWhileFiringStopsTheShotsUntilTheNextFire)
{
    MakeTurret();
    m_Controller->Fire();
    // This leaves the timer half an interval from its next shot, so it falls due in the very frame
    // that brings the key.
    Frame(0.025);
    // The service may tick before the controller reads the key: a shot in
    // the key's frame is the timer's last.
    Frame(0.025, 275);
    EXPECT_EQ(1, m_Controller->weaponIndex);
    EXPECT_EQ(-1, m_Controller->fireTimerId);
    // Discards the shot the timer may still have made in the key's frame.
    Messages();
    // Twenty frames are 0.5 s, ten intervals, so a timer that had survived would show.
    for (int frame = 0; frame < 20; ++frame)
        Frame(0.025);
    EXPECT_TRUE(Spawned().empty()) << "no shot of either kind after the key";
    // The key changed the selection without firing, so the new kind is first seen at this call,
    // muzzle first.
    m_Controller->Fire();
    const std::vector<std::string> next = Spawned();
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(0u, next[0].rfind("soloGunMuzzle", 0)) << next[0];
}

TEST_F(WeaponEffectControllerTest, TheSelectionStopsAtBothEndsByCallAndByKey)
{
    MakeTurret();
    struct Case
    {
        std::int32_t from;
        int key; // 0: by call
        // Read only when the key is 0; with a key, the code alone sets the direction, 275 for the
        // next weapon and 276 for the previous.
        bool next;
        std::int32_t expected;
    } cases[] = {
        {11, 0, true, 11}, {11, 275, true, 11}, {0, 0, false, 0},    {0, 276, false, 0},
        {5, 0, true, 6},   {5, 276, false, 4},  {10, 275, true, 11}, {1, 0, false, 0},
    };
    // The selection runs from 0 to 11 and doesn't wrap: a step up from 11 stays at 11, a step down
    // from 0 stays at 0. Cases inside the range show that the same calls and keys do move it.
    for (const Case& c : cases)
    {
        m_Controller->weaponIndex = c.from;
        if (c.key != 0)
            Frame(0.025, c.key);
        else if (c.next)
            m_Controller->NextWeapon();
        else
            m_Controller->PreviousWeapon();
        EXPECT_EQ(c.expected, m_Controller->weaponIndex) << c.from << " key " << c.key;
    }
}

TEST_F(WeaponEffectControllerTest, ASecondFireEndsTheFirstTimerSoOneStopEndsAllShots)
{
    MakeTurret();
    m_Controller->Fire();
    // The controller remembers one id. If the second Fire merely overwrote it, the first timer
    // could no longer be stopped and would go on shooting after StopFiring.
    const std::int32_t first = m_Controller->fireTimerId;
    m_Controller->Fire();
    EXPECT_NE(first, m_Controller->fireTimerId);
    Frame(0.025);
    EXPECT_EQ(1, LiveTimers()) << "the first timer is gone";
    m_Controller->StopFiring();
    Messages();
    // Ten frames are 0.25 s, enough for five shots from a timer left behind.
    for (int frame = 0; frame < 10; ++frame)
        Frame(0.025);
    EXPECT_TRUE(Spawned().empty());
    EXPECT_EQ(0, LiveTimers());
}

TEST_F(WeaponEffectControllerTest, HeldKindsSpawnTwoInstancesParentedToBarrelsZeroAndTwo)
{
    MakeTurret();
    const char* prefabs[] = {"plasmaBeam", "plasmaBeamHeavy", "lightningBeam", "flame"};
    // Kinds 7 to 10 are switched on once instead of repeating, so Fire leaves the timer id at -1.
    for (std::int32_t kind = 7; kind <= 10; ++kind)
    {
        m_Controller->weaponIndex = kind;
        Messages();
        m_Controller->Fire();
        EXPECT_EQ(-1, m_Controller->fireTimerId);
        const std::vector<std::string> names = Spawned();
        // The log covers sound players as well, so two names mean that Fire hands out just the two
        // effect instances for these kinds.
        ASSERT_EQ(2u, names.size()) << kind;
        const std::string prefab = prefabs[kind - 7];
        std::vector<Transform*> parents;
        for (Transform* item : Handed(prefab.c_str()))
            parents.push_back(item->get_parent());
        EXPECT_EQ((std::vector<Transform*>{m_Barrels[0], m_Barrels[2]}), parents) << prefab;
        // Instances 0 and 1 belong to barrels 0 and 2, at x = -1.5 and 0.5.
        for (int i = 0; i < 2; ++i)
            EXPECT_NEAR(BarrelX(i * 2), LoggedX(names[i]), 1e-4f) << prefab;
        Frame(0.025);
        EXPECT_TRUE(Spawned().empty()) << "no repeat for " << prefab;
        ReturnAll();
    }
}

// The muzzle, the projectile (beam, pellets), the shell and the sound of
// each shot kind, in its order; the projectile one unit ahead only for the
// first two kinds, turned at most a degree about each axis off the barrel.
TEST_F(WeaponEffectControllerTest, EachShotKindSpawnsItsRowInItsOrder)
{
    MakeTurret();
    struct Row
    {
        WeaponKind kind;
        std::vector<std::string> spawned;
        // The count on the firing barrel after the whole shot. Together with the logged counts it
        // gives the order: Vulcan logs its sound at shells=1, so the shell came first, while
        // Sniper logs shells=0 but ends with 1, so the shell came after the sound.
        int shells;
        float ahead;
    } rows[] = {
        {WeaponKind::Vulcan,
         {"vulcanMuzzle shells=0", "vulcanProjectile shells=0", "Player shells=1"},
         1,
         1.0f},
        {WeaponKind::SoloGun,
         {"soloGunMuzzle shells=0", "soloGunProjectile shells=0", "Player shells=0"},
         0,
         1.0f},
        {WeaponKind::Sniper,
         {"sniperMuzzle shells=0", "sniperBeam shells=0", "Player shells=0"},
         1,
         0.0f},
        {WeaponKind::Shotgun,
         {"shotgunMuzzle shells=0", "shotgunPellets shells=0", "Player shells=0"},
         1,
         0.0f},
        {WeaponKind::Seeker, {"seekerProjectile shells=0"}, 0, 0.0f},
        {WeaponKind::RailGun,
         {"railGunMuzzle shells=0", "railGunBeam shells=0", "Player shells=0"},
         1,
         0.0f},
        {WeaponKind::PlasmaGun,
         {"plasmaGunMuzzle shells=0", "plasmaGunProjectile shells=0", "Player shells=0"},
         0,
         0.0f},
        {WeaponKind::LaserImpulse,
         {"laserImpulseMuzzle shells=0", "laserImpulseProjectile shells=0", "Player shells=0"},
         0,
         0.0f},
    };
    for (const Row& row : rows)
    {
        // Read before Fire, which moves the index on.
        const std::int32_t barrel = m_Controller->barrelIndex;
        ClearShells();
        m_Controller->weaponIndex = static_cast<std::int32_t>(row.kind);
        Messages();
        m_Controller->Fire();
        // Fire has already made its shot, so stopping at once leaves exactly one shot to compare.
        m_Controller->StopFiring();
        std::vector<std::string> names = Spawned();
        // Cuts the active flag and the position, which the table doesn't hold; the place is
        // checked on the transform below.
        for (std::string& name : names)
            name = name.substr(0, name.find(" active"));
        EXPECT_EQ(row.spawned, names) << static_cast<int>(row.kind);
        EXPECT_EQ(row.shells, ShellCounts()[barrel]) << static_cast<int>(row.kind);
        // The projectile is the second hand-out after the muzzle. The Seeker has no muzzle, so its
        // single entry is taken.
        const std::string projectile = row.spawned[row.spawned.size() > 1 ? 1 : 0];
        Transform* shot = Handed(projectile.substr(0, projectile.find(' ')).c_str()).at(0);
        EXPECT_EQ(nullptr, shot->get_parent());
        EXPECT_NEAR(row.ahead, shot->get_position().z - m_Barrels[barrel]->get_position().z, 1e-4f);
        // Euler angles are read as values up to 360, so a turn of -0.5 degrees comes back as
        // 359.5. Taking the smaller of 359.5 and 360 - 359.5 gives 0.5. The limit is slightly over
        // 1 for rounding.
        const Vector3 euler = shot->get_rotation().get_eulerAngles();
        for (float angle : {euler.x, euler.y, euler.z})
            EXPECT_LE(std::fmin(std::fabs(angle), std::fabs(360.0f - angle)), 1.0001f);
        // The index wraps after the last of the four barrels, so 3 is followed by 0.
        EXPECT_EQ((barrel + 1) % 4, m_Controller->barrelIndex);
        ReturnAll();
    }
}

TEST_F(WeaponEffectControllerTest, ImpactsSpawnAtThePointUnturnedWithTheHitSoundButForTheSeeker)
{
    MakeTurret();
    using Impact = void (WeaponEffectController::*)(Vector3);
    struct Row
    {
        Impact impact;
        const char* prefab;
        bool sound;
    } rows[] = {
        {&WeaponEffectController::VulcanImpact, "vulcanImpact", true},
        {&WeaponEffectController::SoloGunImpact, "soloGunImpact", true},
        {&WeaponEffectController::SniperImpact, "sniperImpact", true},
        {&WeaponEffectController::SeekerImpact, "seekerImpact", false},
        {&WeaponEffectController::RailGunImpact, "railGunImpact", true},
        {&WeaponEffectController::PlasmaGunImpact, "plasmaGunImpact", true},
        {&WeaponEffectController::LaserImpulseImpact, "laserImpulseImpact", true},
    };
    for (const Row& row : rows)
    {
        Messages();
        (m_Controller->*row.impact)(Vector3{1.0f, 2.0f, 3.0f});
        std::vector<std::string> names = Spawned();
        // The hit sound's player is a hand-out of its own, so an impact with sound logs two lines
        // and the Seeker's logs one.
        ASSERT_EQ(row.sound ? 2u : 1u, names.size()) << row.prefab;
        // Here the whole line is compared: nothing was fired, so the shell count is 0, and the
        // position must be the given point.
        EXPECT_EQ(std::string(row.prefab) + " shells=0 active=1 at=(1.0,2.0,3.0)", names[0]);
        if (row.sound)
        {
            EXPECT_EQ(0u, names[1].rfind("Player", 0)) << names[1];
        }
        Transform* impact = Handed(row.prefab).at(0);
        // A quaternion with w = 1 is no rotation at all.
        EXPECT_NEAR(1.0f, impact->get_rotation().w, 1e-6f);
        ReturnAll();
    }
}

TEST_F(WeaponEffectControllerTest, TooFewBarrelsFailTheShotWithAnIndexError)
{
    // Two barrels have indices 0 and 1. The plasma beam also needs barrel 2, so it fails whatever
    // the current index is.
    MakeTurret(2);
    m_Controller->weaponIndex = static_cast<std::int32_t>(WeaponKind::PlasmaBeam);
    EXPECT_THROW(m_Controller->Fire(), ZolvacExceptionWrapper);
    m_Controller->weaponIndex = 0;
    // The Vulcan uses only the current barrel, so the index is set just past the end to make it
    // fail as well.
    m_Controller->barrelIndex = 2;
    EXPECT_THROW(m_Controller->Fire(), ZolvacExceptionWrapper);
    // Ends a timer that the failed Fire may have started.
    m_Controller->StopFiring();
}
} // namespace
