// The effect demo's spinners, orbiter, random movers, particle lifetime
// components and light fader on particle scenes built in code, stepped one
// frame at a time on the manual clock with the particle update after each.
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Scripts/Game/Utility/Demos/EffectLifetime.h"
#include "Scripts/Game/Utility/Demos/EffectMotion.h"
#include "Scripts/Game/Utility/Demos/EffectSpawnPool.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Light.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/Physics.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace KelvandorTests
{
namespace
{
using namespace Kelvandor;
using OrvixEngine::GameObject;
using OrvixEngine::Quaternion;
using OrvixEngine::Vector3;
using Particles = OrvixEngine::ParticleSystem;

// Drives the effect demo's components on objects built in code and checks motion, fading,
// lifetimes and pooling. The fixture creates the objects, and Frames runs script updates followed
// by a particle update, both on steps of kFrame seconds, so a duration in the tests is a frame
// count times 0.02. The orbit switch and the active spawn pool are static state shared between
// tests, which is why the fixture resets them before and after. Component fields are mostly set
// between adding a component and running its first frame, because several components read them
// when they start.
constexpr double kFrame = 0.02;

// Asks the engine's own conversion to bool, which is false for a destroyed object even though the
// script pointer held by the test is not null. A plain null check would miss that.
bool Exists(OrvixEngine::Object* object)
{
    return OrvixEngine::Object::op_Implicit(object);
}

// Reads the emission switch of the native system behind the script object. This is separate from
// Playing, since a system can be playing with its emission module off.
bool Emits(Particles* system)
{
    return static_cast<::ParticleSystem*>(system->GetCachedPtr())->GetModules().emission.enabled;
}

// Playing and still emitting (a stopped system only lets its particles die).
bool Playing(Particles* system)
{
    const ParticleSystemState& state =
        static_cast<::ParticleSystem*>(system->GetCachedPtr())->GetState();
    return state.playing && !state.stopEmitting;
}

// Degrees between two rotations.
float AngleBetween(Quaternion a, Quaternion b)
{
    // A quaternion and its negative are the same rotation, hence the absolute value. Rounding can
    // push the product slightly above 1, where acos gives no number, hence the cap.
    const float dot = std::min(1.0f, std::fabs(Quaternion::Dot(a, b)));
    // The product is the cosine of half the angle: for rotations 90 degrees apart it is 0.707,
    // acos gives 45 degrees, and doubling gives 90.
    return 2.0f * std::acos(dot) * 57.2957795f;
}

// Compares component by component, so the tolerance limits each axis and not the length of the
// difference. A tolerance of zero demands equal values.
void ExpectNear(Vector3 expected, Vector3 actual, float tolerance, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
    EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
    EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
}

class EffectDemoTest : public GameScriptTest
{
public:
    // Public because the free helpers BurstPrefab and Pool build their objects through a reference
    // to the fixture.
    GameObject* Made(const char* name, GameObject* parent = nullptr)
    {
        return Keep(Make(name, parent != nullptr ? parent->get_transform() : nullptr));
    }

protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        // A fixed seed gives the random movers the same draws on each run, so a failure can be
        // repeated.
        SeedRandomState(GetGlobalRandomState(), 253u);
        TargetOrbiter::orbitEnabled = true;
        EffectSpawnPool::activePool = nullptr;
    }
    void TearDown() override
    {
        // Some tests end with time standing still; left at zero, the scale would freeze the motion
        // in the next one.
        OrvixEngine::Time::set_timeScale(1.0f);
        TargetOrbiter::orbitEnabled = true;
        EffectSpawnPool::activePool = nullptr;
        GameScriptTest::TearDown();
    }
    GameObject* Object(const char* name, GameObject* parent = nullptr)
    {
        return Keep(Make(name, parent != nullptr ? parent->get_transform() : nullptr));
    }
    template <class T> T* Add(GameObject* owner)
    {
        return ScriptNullCheck(owner)->AddComponent<T>();
    }
    // Frames on the manual clock, the particle systems stepped by each
    // frame's scaled time.
    static void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            // Scripts run first, so a system they stop or start in this frame is already in its
            // new state when the particles are updated. The scaled delta is read after the frame,
            // so a time scale of zero holds the particles still too.
            RunTestFrame(kFrame);
            ::ParticleSystem::BeginUpdateAll(OrvixEngine::Time::get_deltaTime());
            ::ParticleSystem::EndUpdateAll();
        }
    }
    // A system that emits nothing more and holds `count` particles living
    // `lifetime` seconds.
    Particles* Burst(GameObject* owner, float lifetime, int count = 4)
    {
        Particles* system = Add<Particles>(owner);
        system->Stop(false);
        // Set before Emit, because particles take their lifetime when they are emitted.
        system->set_startLifetime(lifetime);
        system->Emit(count);
        return system;
    }
};

TEST_F(EffectDemoTest, SpinnersTurnAboutTheirAxesAndTimeScaleZeroStopsThem)
{
    // The tilt makes own and world axes differ. Without it, a turn about y would look the same in
    // both spaces and the test could not tell them apart.
    const Quaternion tilt = Quaternion::Euler(0.0f, 0.0f, 90.0f);
    GameObject* own = Object("own");
    GameObject* world = Object("world");
    GameObject* local = Object("local");
    GameObject* worldOnly = Object("world only");
    for (GameObject* o : {own, world, local, worldOnly})
        o->get_transform()->set_rotation(tilt);
    auto* ownSpinner = Add<SpaceSpinner>(own);
    ownSpinner->rotationSpeed = Vector3{0.0f, 90.0f, 0.0f};
    auto* worldSpinner = Add<SpaceSpinner>(world);
    worldSpinner->rotationSpeed = Vector3{0.0f, 90.0f, 0.0f};
    worldSpinner->rotationSpace = OrvixEngine::Space::World;
    EXPECT_EQ(40.0f, Add<LocalSpinner>(local)->rotationSpeed.y);
    Add<WorldSpinner>(worldOnly)->rotationSpeed = Vector3{0.0f, 90.0f, 0.0f};
    // Fifty frames of 0.02 s make one second, so the angle turned in degrees equals the speed: 90
    // for three of them and 40 for the local spinner's default.
    Frames(50);
    const Quaternion turn = Quaternion::Euler(0.0f, 90.0f, 0.0f);
    // The order of the product tells the two cases apart: the turn on the right acts about the
    // object's own axes, the turn on the left about the world's.
    EXPECT_LT(AngleBetween(tilt * turn, own->get_transform()->get_rotation()), 0.05f) << "own axes";
    EXPECT_LT(AngleBetween(turn * tilt, world->get_transform()->get_rotation()), 0.05f)
        << "world axes";
    EXPECT_LT(AngleBetween(turn * tilt, worldOnly->get_transform()->get_rotation()), 0.05f);
    EXPECT_LT(AngleBetween(tilt * Quaternion::Euler(0.0f, 40.0f, 0.0f),
                           local->get_transform()->get_rotation()),
              0.05f);

    OrvixEngine::Time::set_timeScale(0.0f);
    const Quaternion held = own->get_transform()->get_rotation();
    Frames(10);
    EXPECT_EQ(0.0f, AngleBetween(held, own->get_transform()->get_rotation()));
}

TEST_F(EffectDemoTest, OrbitersShareOneSwitchAndANegativeSpeedGoesTheOtherWay)
{
    GameObject* centre = Object("centre");
    GameObject* forward = Object("forward");
    GameObject* backward = Object("backward");
    forward->get_transform()->set_position(Vector3{2.0f, 0.0f, 0.0f});
    backward->get_transform()->set_position(Vector3{2.0f, 0.0f, 0.0f});
    auto* one = Add<TargetOrbiter>(forward);
    auto* other = Add<TargetOrbiter>(backward);
    one->orbitCenter = centre->get_transform();
    one->orbitSpeed = 90.0f;
    other->orbitCenter = centre->get_transform();
    other->orbitSpeed = -90.0f;
    // One second at 90 degrees a second is a quarter turn about y, which takes (2, 0, 0) to (0, 0,
    // -2), or to (0, 0, 2) at the negative speed.
    Frames(50);
    ExpectNear(Vector3{0.0f, 0.0f, -2.0f}, forward->get_transform()->get_position(), 1e-3f,
               "a quarter turn");
    ExpectNear(Vector3{0.0f, 0.0f, 2.0f}, backward->get_transform()->get_position(), 1e-3f,
               "the other way");

    // One write to the static switch stops both orbiters. The 25 frames spent here would otherwise
    // add 45 degrees.
    TargetOrbiter::orbitEnabled = false;
    Frames(25);
    ExpectNear(Vector3{0.0f, 0.0f, -2.0f}, forward->get_transform()->get_position(), 1e-3f,
               "both stop");
    ExpectNear(Vector3{0.0f, 0.0f, 2.0f}, backward->get_transform()->get_position(), 1e-3f,
               "both stop");
    TargetOrbiter::orbitEnabled = true;
    // Another quarter turn from the held position ends opposite the start. Time spent switched off
    // must not be caught up, or the orbiter would overshoot.
    Frames(50);
    ExpectNear(Vector3{-2.0f, 0.0f, 0.0f}, forward->get_transform()->get_position(), 1e-3f,
               "resumed");
}

TEST_F(EffectDemoTest, RandomStartsKeepTheirBoundsMasksAndGravityDrift)
{
    GameObject* fixed = Object("fixed");
    auto* rotation = Add<RandomStartRotation>(fixed);
    // Equal bounds leave the random draw a single possible result, so the rotation can be checked
    // exactly.
    rotation->minAngles = Vector3{10.0f, 20.0f, 30.0f};
    rotation->maxAngles = Vector3{10.0f, 20.0f, 30.0f};
    Frames(1);
    ExpectNear(Vector3{10.0f, 20.0f, 30.0f}, fixed->get_transform()->get_eulerAngles(), 1e-3f,
               "equal bounds");

    // Eight rounds with new objects, since one draw could land inside the bounds by chance.
    for (int i = 0; i < 8; ++i)
    {
        auto* forward = Add<RandomDirectionMover>(Object("forward"));
        auto* octant = Add<RandomDirectionMover>(Object("octant"));
        octant->directionMask = Vector3{1.0f, 1.0f, 1.0f};
        Frames(1);
        EXPECT_EQ(0.0f, forward->travelDirection.x);
        EXPECT_EQ(0.0f, forward->travelDirection.y);
        EXPECT_GE(forward->travelDirection.z, 0.0f);
        EXPECT_LE(forward->travelDirection.z, 1.0f);
        EXPECT_GE(octant->travelDirection.x, 0.0f);
        EXPECT_GE(octant->travelDirection.y, 0.0f);
        EXPECT_GE(octant->travelDirection.z, 0.0f);
        const Vector3 at = forward->get_transform()->get_position();
        EXPECT_EQ(0.0f, at.x);
        EXPECT_GE(at.z, 0.0f) << "never backwards";
    }

    auto* drifter = Add<RandomDirectionMover>(Object("drifter"));
    // With no speed of its own, the mover's whole displacement comes from gravity.
    drifter->moveSpeed = 0.0f;
    drifter->useGravity = true;
    Frames(1);
    // Gravity times one frame is used as a displacement, not as a gain in speed, so the drift does
    // not accelerate. With a gravity of -9.81 it is -0.196 per frame.
    const Vector3 step = OrvixEngine::Physics::get_gravity() * static_cast<float>(kFrame);
    ASSERT_LT(step.y, 0.0f) << "the default gravity pulls down";
    for (int i = 0; i < 3; ++i)
    {
        const Vector3 before = drifter->get_transform()->get_position();
        Frames(1);
        ExpectNear(before + step, drifter->get_transform()->get_position(), 1e-5f,
                   "the same step each frame");
    }

    auto* tilted = Add<RandomTiltForwardMover>(Object("tilted"));
    Frames(1);
    EXPECT_EQ(0.0f, tilted->tilt.x);
    EXPECT_EQ(0.0f, tilted->tilt.y);
    OrvixEngine::Time::set_timeScale(0.0f);
    const Vector3 drifted = drifter->get_transform()->get_position();
    const Vector3 moved = tilted->get_transform()->get_position();
    Frames(5);
    ExpectNear(drifted, drifter->get_transform()->get_position(), 0.0f, "time stands still");
    ExpectNear(moved, tilted->get_transform()->get_position(), 0.0f, "time stands still");
}

TEST_F(EffectDemoTest, TheLightFaderWaitsDarkThenFadesFromItsWakeUpIntensity)
{
    GameObject* owner = Object("flash");
    auto* light = Add<OrvixEngine::Light>(owner);
    // Set before the fader is added, because the fader takes its starting intensity as it wakes.
    light->set_intensity(2.0f);
    auto* fader = Add<EffectLightFader>(owner);
    EXPECT_EQ(2.0f, fader->startIntensity);
    EXPECT_TRUE(light->get_enabled()) << "no delay: never switched off";
    Frames(1);
    EXPECT_FLOAT_EQ(2.0f, light->get_intensity());
    // A frame changes the light by 0.04 (2 over 50 frames), so the tolerance of 0.05 allows for
    // one frame more or less.
    Frames(25);
    EXPECT_NEAR(1.0f, light->get_intensity(), 0.05f) << "half-way after half a second";

    // Delayed: dark for 0.2 s, then the wake-up intensity and the fade again.
    fader->lightDelay = 0.2f;
    // Switching the component off and on restarts the fade with the new delay, and the intensity
    // recorded on waking is kept.
    fader->set_enabled(false);
    fader->set_enabled(true);
    EXPECT_FALSE(light->get_enabled());
    int dark = 0;
    // The limit of 100 ends the loop if the light never comes on. The expected count is 0.2 / 0.02
    // = 10, give or take a frame for rounding.
    while (!light->get_enabled() && dark < 100)
    {
        Frames(1);
        ++dark;
    }
    EXPECT_NEAR(10, dark, 1);
    Frames(1);
    EXPECT_FLOAT_EQ(2.0f, light->get_intensity()) << "jumps back to the start";

    // Brightening, then destroyed in the frame the fade time is reached.
    fader->lightDelay = 0.0f;
    fader->targetIntensity = 4.0f;
    fader->fadeTime = 0.1f;
    fader->destroyWhenDone = true;
    fader->set_enabled(false);
    fader->set_enabled(true);
    Frames(3);
    EXPECT_GT(light->get_intensity(), 2.0f);
    // Starts at 3 to include the frames just run, so the total counts from the restart.
    int frames = 3;
    while (fader->elapsed < fader->fadeTime && frames < 20)
    {
        Frames(1);
        ++frames;
        ASSERT_TRUE(Exists(owner)) << "still fading after " << frames;
    }
    EXPECT_NEAR(6, frames, 1) << "0.1 s of 0.02 s frames";
    // Reaching the fade time does not remove the object yet; the fader does so on the next frame,
    // which is why the loop above can still find the owner each time.
    Frames(1);
    EXPECT_FALSE(Exists(owner)) << "gone in the frame that begins at the fade time";

    // No fade time: done at once.
    GameObject* instant = Object("instant");
    Add<OrvixEngine::Light>(instant);
    auto* now = Add<EffectLightFader>(instant);
    now->fadeTime = 0.0f;
    now->destroyWhenDone = true;
    Frames(1);
    EXPECT_FALSE(Exists(instant));
}

TEST_F(EffectDemoTest, LifetimeComponentsStopReleaseAndRemoveTheirEffects)
{
    // An empty holder goes in its first frame; one with a child when it goes.
    GameObject* empty = Object("empty");
    Add<DestroyWhenChildless>(empty);
    GameObject* holder = Object("holder");
    GameObject* child = Object("child", holder);
    Add<DestroyWhenChildless>(holder);
    Frames(1);
    EXPECT_FALSE(Exists(empty));
    EXPECT_TRUE(Exists(holder));
    OrvixEngine::Object::Destroy(child);
    // Destroy is deferred, so the child has to go first and the holder can only then notice that
    // it is empty.
    Frames(2);
    EXPECT_FALSE(Exists(holder));

    // The timed stop: after 2.5 s the system and its children stop and the
    // mover is switched off once; a duration of 0 never stops.
    GameObject* flame = Object("flame");
    auto* stop = Add<TimedEmissionStop>(flame);
    Particles* own = flame->GetComponent<Particles>();
    ASSERT_NE(nullptr, own) << "the particle system comes with it";
    // Placed on a child to show that the timed stop reaches systems below its own object.
    Particles* sparks = Add<Particles>(Object("sparks", flame));
    auto* mover = Add<RandomTiltForwardMover>(flame);
    mover->moveSpeed = 0.0f;
    GameObject* forever = Object("forever");
    Add<TimedEmissionStop>(forever)->emitDuration = 0.0f;
    Particles* steady = forever->GetComponent<Particles>();
    steady->Play(true);
    own->Play(true);
    // 124 frames are 2.48 s, just short of the 2.5 s limit, and the two that follow reach 2.52 s.
    Frames(124);
    EXPECT_TRUE(Playing(own));
    EXPECT_TRUE(mover->get_enabled());
    Frames(2);
    EXPECT_FALSE(Playing(own));
    EXPECT_FALSE(Playing(sparks));
    EXPECT_FALSE(mover->get_enabled());
    EXPECT_LE(stop->remaining, 0.0f);
    // Switched on again by hand: a stop that repeated on later frames would switch the mover off
    // once more.
    mover->set_enabled(true);
    Frames(5);
    EXPECT_TRUE(mover->get_enabled()) << "only once";
    EXPECT_TRUE(Playing(steady));

    // Held back one frame, then every system found starts together.
    GameObject* delayed = Object("delayed");
    Particles* first = Add<Particles>(delayed);
    Particles* second = Add<Particles>(Object("inner", delayed));
    // Added after both systems, so that they are there to be found when it starts.
    Add<DelayedEmissionStart>(delayed);
    Frames(1);
    EXPECT_FALSE(Emits(first));
    EXPECT_FALSE(Emits(second));
    Frames(1);
    EXPECT_TRUE(Emits(first));
    EXPECT_TRUE(Emits(second));
    EXPECT_TRUE(Playing(first));
    EXPECT_TRUE(Playing(second));
}

TEST_F(EffectDemoTest, AutoDestructWaitsForTheLongestLivedChildAtHalfSecondChecks)
{
    struct Case
    {
        bool deactivateOnly;
    };
    for (const Case c : {Case{false}, Case{true}})
    {
        SCOPED_TRACE(c.deactivateOnly);
        GameObject* effect = Object("effect");
        Burst(effect, 0.3f);
        // The child's particles outlive the root's by 0.9 s, so a check that looked only at the
        // root would end the effect at 0.5 s.
        Burst(Object("embers", effect), 1.2f);
        auto* destruct = Add<ParticleAutoDestruct>(effect);
        destruct->deactivateOnly = c.deactivateOnly;
        // Checks at 0.5 and 1.0 s find the embers; the one at 1.5 s does not.
        Frames(74);
        // 74 frames are 1.48 s, just before the third check, and the two that follow pass it at
        // 1.52 s.
        EXPECT_TRUE(Exists(effect));
        EXPECT_TRUE(effect->get_activeSelf());
        Frames(2);
        if (c.deactivateOnly)
        {
            EXPECT_TRUE(Exists(effect));
            EXPECT_FALSE(effect->get_activeSelf());
        }
        else
        {
            EXPECT_FALSE(Exists(effect));
        }
    }

    // With time standing still it never checks.
    OrvixEngine::Time::set_timeScale(0.0f);
    GameObject* frozen = Object("frozen");
    Burst(frozen, 0.1f);
    Add<ParticleAutoDestruct>(frozen);
    // Two seconds' worth of frames at normal speed, enough for several checks if the wait used
    // unscaled time.
    Frames(100);
    EXPECT_TRUE(Exists(frozen));
    EXPECT_TRUE(frozen->get_activeSelf());
}
// A burst prefab: an auto-destruct on the root and, on an inactive child, a
// light fader that destroys when done and another auto-destruct.
GameObject* BurstPrefab(EffectDemoTest& test, const char* name,
                        ParticleAutoDestruct** inner = nullptr)
{
    GameObject* prefab = test.Made(name);
    // Left inactive, so that a copy becomes active only when Spawn is asked to activate it.
    prefab->SetActive(false);
    prefab->AddComponent<ParticleAutoDestruct>();
    GameObject* glow = test.Made("glow", prefab);
    // An inactive child is passed over by a component search that does not include inactive
    // objects, so the pool test can show that these parts are adjusted too.
    glow->SetActive(false);
    glow->AddComponent<EffectLightFader>()->destroyWhenDone = true;
    ParticleAutoDestruct* made = glow->AddComponent<ParticleAutoDestruct>();
    if (inner != nullptr)
        *inner = made;
    return prefab;
}

// Builds a pool from two parallel lists in which equal positions belong together. The lists are
// filled after the component is added, which is early enough because the copies are made in its
// first frame. The counts may be fewer than the prefabs; one test relies on that.
EffectSpawnPool* Pool(EffectDemoTest& test, std::initializer_list<GameObject*> prefabs,
                      std::initializer_list<std::int32_t> counts)
{
    auto* pool = test.Made("pool")->AddComponent<EffectSpawnPool>();
    pool->prefabs = ScriptArrayNew<GameObject*>(static_cast<std::int64_t>(prefabs.size()));
    std::int32_t i = 0;
    for (GameObject* prefab : prefabs)
        pool->prefabs->At(i++) = prefab;
    pool->preloadCounts = ScriptArrayNew<std::int32_t>(static_cast<std::int64_t>(counts.size()));
    i = 0;
    for (std::int32_t count : counts)
        pool->preloadCounts->At(i++) = count;
    return pool;
}

TEST_F(EffectDemoTest, ThePoolHandsCopiesOutInStrictRotationAndGrowsOnlyByPreload)
{
    GameObject* prefab = BurstPrefab(*this, "burst");
    EffectSpawnPool* pool = Pool(*this, {prefab}, {3});
    EXPECT_FALSE(EffectSpawnPool::IsReady());
    Frames(1);
    ASSERT_TRUE(EffectSpawnPool::IsReady());
    std::vector<GameObject*> copies;
    for (int i = 0; i < 3; ++i)
        copies.push_back(EffectSpawnPool::Spawn(prefab, false));
    EXPECT_NE(copies[0], copies[1]);
    EXPECT_NE(copies[1], copies[2]);
    // The second round has to return the same three copies in the same order. Only the first is
    // requested active.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(copies[static_cast<std::size_t>(i)], EffectSpawnPool::Spawn(prefab, i == 0)) << i;
    EXPECT_TRUE(copies[0]->get_activeSelf()) << "activated when asked";
    EXPECT_EQ(copies[0], EffectSpawnPool::Spawn(prefab, false));
    EXPECT_TRUE(copies[0]->get_activeSelf()) << "handed out again as it is, in use or not";

    // A second batch goes after the first and the rotation carries on.
    EffectSpawnPool::Preload(prefab, 2);
    // The next position is kept when copies are added: after copy 0 the rotation gives 1, 2, the
    // two new ones, and then 0 again.
    EXPECT_EQ(copies[1], EffectSpawnPool::Spawn(prefab, false));
    EXPECT_EQ(copies[2], EffectSpawnPool::Spawn(prefab, false));
    GameObject* fourth = EffectSpawnPool::Spawn(prefab, false);
    GameObject* fifth = EffectSpawnPool::Spawn(prefab, false);
    EXPECT_NE(fourth, fifth);
    EXPECT_EQ(copies[0], EffectSpawnPool::Spawn(prefab, false));
    EXPECT_EQ(5, pool->pools->get_Item(prefab->GetInstanceID())->get_Count());

    // Copies never destroy themselves, inactive parts included.
    ScriptArray<ParticleAutoDestruct*>* destructs =
        fourth->GetComponentsInChildren<ParticleAutoDestruct>(true);
    // One on the root and one on the inactive child. A copy that destroyed itself would leave a
    // dead entry in the pool's list, so they may only deactivate.
    ASSERT_EQ(2, destructs->Length());
    for (std::int32_t i = 0; i < destructs->Length(); ++i)
        EXPECT_TRUE(destructs->At(i)->deactivateOnly);
    ScriptArray<EffectLightFader*>* faders =
        fourth->GetComponentsInChildren<EffectLightFader>(true);
    ASSERT_EQ(1, faders->Length());
    EXPECT_FALSE(faders->At(0)->destroyWhenDone);

    // Unknown prefabs: a five-part error and null; a warning and no change.
    GameObject* stranger = Made("stranger");
    const std::string id = std::to_string(stranger->GetInstanceID());
    {
        ReportCapture reports;
        EXPECT_EQ(nullptr, EffectSpawnPool::Spawn(stranger, true));
        EXPECT_EQ(1, reports.CountContaining(
                         "The effect spawn pool has no copies of stranger (instance " + id +
                         "): it was never preloaded."));
        EffectSpawnPool::UnloadPrefab(stranger);
        EXPECT_EQ(
            1, reports.CountContaining("The effect spawn pool cannot unload stranger (instance " +
                                       id + "): it was never preloaded."));
    }
    // Neither failed call may leave an entry behind for the unknown prefab.
    EXPECT_EQ(1, pool->pools->get_Count());

    EffectSpawnPool::UnloadPrefab(prefab);
    // Gives the deferred destruction of the copies a frame to take effect.
    Frames(1);
    // Copies and rotation position are stored under the same instance ID, so unloading has to
    // remove both entries.
    EXPECT_FALSE(pool->pools->ContainsKey(prefab->GetInstanceID()));
    EXPECT_FALSE(pool->nextIndex->ContainsKey(prefab->GetInstanceID()));
    for (GameObject* copy : copies)
        EXPECT_FALSE(Exists(copy));
}

TEST_F(EffectDemoTest, ANewerPoolWarnsAndTakesOverAndAShortCountListLeavesItUnready)
{
    GameObject* first = BurstPrefab(*this, "first");
    GameObject* second = BurstPrefab(*this, "second");
    EffectSpawnPool* older = Pool(*this, {first}, {2});
    Frames(1);
    // Opened before the second pool is built, because the warning comes as the component is added
    // and not in a later frame.
    ReportCapture reports;
    // Two prefabs but one count: the first prefab loads, then reading the second count raises, so
    // the pool is never marked ready.
    EffectSpawnPool* newer = Pool(*this, {first, second}, {1});
    EXPECT_EQ(1, reports.CountContaining("Another effect spawn pool is already active"));
    EXPECT_EQ(newer, EffectSpawnPool::activePool);
    Frames(1);
    EXPECT_EQ(1, reports.CountContaining("IndexOutOfRangeException"));
    EXPECT_FALSE(EffectSpawnPool::IsReady());
    EXPECT_TRUE(newer->pools->ContainsKey(first->GetInstanceID()))
        << "the prefabs before the gap are loaded";
    EXPECT_FALSE(newer->pools->ContainsKey(second->GetInstanceID()));
    EXPECT_EQ(2, older->pools->get_Item(first->GetInstanceID())->get_Count())
        << "the first keeps its copies";
    // Spawn asks the active pool, so this is the newer pool's copy although the older one also
    // holds copies of the same prefab.
    EXPECT_EQ(newer->pools->get_Item(first->GetInstanceID())->get_Item(0),
              EffectSpawnPool::Spawn(first, false));
}
TEST_F(EffectDemoTest, MissingPartsRaiseTheRuntimesErrorsAndTheComponentsStay)
{
    // An orbiter without its centre, every frame it orbits.
    auto* orbiter = Add<TargetOrbiter>(Object("lost orbiter"));
    {
        ReportCapture reports;
        // One error per frame shows that the component stays enabled after raising and tries
        // again.
        Frames(2);
        EXPECT_EQ(2, reports.CountContaining("NullReferenceException"));
    }
    TargetOrbiter::orbitEnabled = false;
    {
        // The switch is tested before the centre is used, so a missing centre does no harm while
        // orbiting is off.
        ReportCapture reports;
        Frames(1);
        EXPECT_TRUE(reports.Messages().empty()) << "switched off, nothing to do";
    }
    TargetOrbiter::orbitEnabled = true;
    OrvixEngine::Object::Destroy(orbiter);

    // A prefab preloaded with no copies has an entry and nothing to hand out;
    // without a pool every static call raises.
    ReportCapture reports;
    GameObject* prefab = BurstPrefab(*this, "empty burst");
    Pool(*this, {prefab}, {0});
    Frames(1);
    EXPECT_TRUE(EffectSpawnPool::IsReady());
    // Unlike a prefab that was never loaded, which is reported and gives null, an entry without
    // copies raises.
    EXPECT_THROW(EffectSpawnPool::Spawn(prefab, true), ZolvacExceptionWrapper);
    EffectSpawnPool::activePool = nullptr;
    EXPECT_THROW(EffectSpawnPool::Preload(prefab, 1), ZolvacExceptionWrapper);
    // Even the readiness question raises here and does not answer false, so callers need an active
    // pool before they ask.
    EXPECT_THROW(EffectSpawnPool::IsReady(), ZolvacExceptionWrapper);
}

} // namespace
} // namespace KelvandorTests
