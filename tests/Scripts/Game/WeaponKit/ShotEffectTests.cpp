// The flame, the projectiles and the shotgun pellets handed out by the pool
// in the turret test scene: the flame's release under the primary button,
// its light and its timed return; the projectiles' step and ray against real
// box colliders, their impacts through the controller, the pushes read from
// the bodies, the delayed take-back with its kept and cleared trails and the
// flight limit; the pellets' contacts as the collision module records them
// in the emitter's event buffers.
#include "Scripts/Game/WeaponKit/Effects/FlamethrowerEffect.h"
#include "Scripts/Game/WeaponKit/Effects/PelletCollisionHandler.h"
#include "Scripts/Game/WeaponKit/Effects/ProjectileEffect.h"

#include "Runtime/Particles/ParticleCollisionEvents.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Scripts/OrvixEngine/Collider.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Light.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/Rigidbody.h"
#include "Scripts/OrvixEngine/Transform.h"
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

// The fixture for effects handed out by the turret's pool. A test registers its prefabs, calls
// MakeTurret, hands an effect out and then runs frames, reading the outcome from the item itself,
// from the timers and from the message log.
class ShotEffectTest : public TurretTest
{
protected:
    template <class T, class Set> Transform* EffectPrefab(const char* name, Set set)
    {
        Transform* prefab = Prefab(name);
        set(prefab->get_gameObject()->AddComponent<T>(), prefab);
        // Has to happen before MakeTurret, after which HandOut can find the prefab by name. `set`
        // is given the prefab as well as the component, so it can add children and further
        // components first.
        m_ExtraPrefabs.push_back(prefab);
        return prefab;
    }
    Transform* HandOut(const char* name, Vector3 at = Vector3{})
    {
        Transform* item =
            m_Pool->SpawnEffect(PrefabNamed(name), nullptr, at, Quaternion::get_identity());
        // EXPECT and not ASSERT, because the fatal form returns without a value and cannot be used
        // in a function that returns one. A failed hand-out is reported and the null pointer goes
        // back to the caller.
        EXPECT_NE(nullptr, item);
        return item;
    }
    static ::ParticleSystem& Native(OrvixEngine::ParticleSystem* system)
    {
        // The script component holds a pointer to the engine's particle system. The tests go
        // through it for the particle records, the play state and the collision buffers.
        return *static_cast<::ParticleSystem*>(system->GetCachedPtr());
    }
    static int Count(OrvixEngine::ParticleSystem* system)
    {
        // Up to 64 particles are counted, far more than the five the tests emit.
        ParticleRecord records[64];
        return Native(system).GetParticles(records, 64);
    }
    static bool Emitting(OrvixEngine::ParticleSystem* system)
    {
        // Both flags are needed: a system told to stop emitting can go on playing while its living
        // particles run out.
        return Native(system).GetState().playing && !Native(system).GetState().stopEmitting;
    }
    // An item taken back by the pool is inactive, so its own active flag tells whether it is still
    // out.
    static bool Out(Transform* item) { return item->get_gameObject()->get_activeSelf(); }
    // Sound players handed out since the last call.
    static int Sounds()
    {
        int count = 0;
        // Messages() hands over the whole log since its last call, so lines about other things are
        // used up here too. A check on those has to come before Sounds().
        for (const std::string& line : Messages())
            count += line.rfind("spawned Player", 0) == 0 ? 1 : 0;
        return count;
    }
};

using FlamethrowerEffectTest = ShotEffectTest;
using ProjectileEffectTest = ShotEffectTest;

// 1/16 s frames: the factor of the light is 0.625 and 16 frames are 1 s.
constexpr double kFlameFrame = 0.0625;

TEST_F(FlamethrowerEffectTest, AReleaseInTheHandOutFrameEndsTheFlameOnceAndItIsBackASecondLater)
{
    EffectPrefab<FlamethrowerEffect>(
        "Flame",
        [this](FlamethrowerEffect* f, Transform* prefab)
        {
            prefab->get_gameObject()->AddComponent<OrvixEngine::ParticleSystem>();
            f->flameLight = Make("Light", prefab)->AddComponent<OrvixEngine::Light>();
        });
    MakeTurret();
    // The button goes down in a frame of its own, so the flame is handed out while it is held.
    TriggerFrame(kFlameFrame, true);
    Transform* flame = HandOut("Flame");
    auto* effect = flame->get_gameObject()->GetComponent<FlamethrowerEffect>();
    EXPECT_EQ(2, Sounds()) << "open and loop";
    // The light starts dark with lightState 1, rising; -1 is falling and 0 is at rest.
    EXPECT_EQ(0.0f, effect->flameLight->get_intensity());
    EXPECT_EQ(1, effect->lightState);
    EXPECT_TRUE(Emitting(effect->flameParticles));
    // Other timers may already be alive, so later counts are compared with this number.
    const int timers = LiveTimers();

    TriggerFrame(kFlameFrame, false);
    EXPECT_TRUE(effect->triggerReleased);
    EXPECT_FALSE(Emitting(effect->flameParticles));
    EXPECT_EQ(1, Sounds()) << "close";
    // The fall starts from 0.6 although the light had not risen yet: 0.6 - 0.7 * 0.625 = 0.1625.
    // One more step gives about -0.0016. The target below zero is what lets the light get past 0
    // after a few frames.
    EXPECT_NEAR(0.6f - 0.7f * 0.625f, effect->flameLight->get_intensity(), 1e-6f)
        << "0.6, then a step towards -0.1";
    EXPECT_EQ(-1, effect->lightState);
    // The one timer added is the flame's return.
    EXPECT_EQ(timers + 1, LiveTimers());

    float last = effect->flameLight->get_intensity();
    // Frame 1 was the release; the timer's 16 frames end at frame 16 or 17,
    // as the service ticks before or after the flame in that frame.
    for (int frame = 2; frame <= 17; ++frame)
    {
        // A second press and release before the return does nothing.
        TriggerFrame(kFlameFrame, frame % 4 == 0);
        // Frame 16 is left out of these checks, since the return may fall in it or in frame 17.
        if (frame <= 15)
        {
            ASSERT_TRUE(Out(flame)) << frame;
            EXPECT_EQ(0, Sounds()) << frame;
            EXPECT_EQ(timers + 1, LiveTimers()) << frame;
        }
        // A press that started the light again would show here as a rise.
        EXPECT_LE(effect->flameLight->get_intensity(), last) << "never rises, frame " << frame;
        last = effect->flameLight->get_intensity();
    }
    EXPECT_EQ(0, effect->lightState);
    EXPECT_FALSE(Out(flame)) << "back within a frame of 1 s after the release";
}

TEST_F(FlamethrowerEffectTest, TheLightRisesToASteadyLevelWhileTheTriggerIsHeld)
{
    EffectPrefab<FlamethrowerEffect>(
        "Flame",
        [this](FlamethrowerEffect* f, Transform* prefab)
        {
            prefab->get_gameObject()->AddComponent<OrvixEngine::ParticleSystem>();
            f->flameLight = Make("Light", prefab)->AddComponent<OrvixEngine::Light>();
        });
    MakeTurret();
    TriggerFrame(kFlameFrame, true);
    auto* effect = HandOut("Flame")->get_gameObject()->GetComponent<FlamethrowerEffect>();
    TriggerFrame(kFlameFrame, true);
    // One step from 0 towards 0.7: 0.7 * 0.625 = 0.4375, still below 0.5, so the light goes on
    // rising.
    EXPECT_NEAR(0.7f * 0.625f, effect->flameLight->get_intensity(), 1e-6f);
    EXPECT_EQ(1, effect->lightState);
    // The second step reaches 0.4375 + 0.2625 * 0.625, about 0.60. That is past 0.5 and the rise
    // ends.
    TriggerFrame(kFlameFrame, true);
    const float steady = effect->flameLight->get_intensity();
    EXPECT_GE(steady, 0.5f);
    EXPECT_EQ(0, effect->lightState);
    for (int frame = 0; frame < 5; ++frame)
        TriggerFrame(kFlameFrame, true);
    // Exactly equal: with lightState at 0 nothing changes the light any more, while further steps
    // would have crept towards 0.7.
    EXPECT_EQ(steady, effect->flameLight->get_intensity());
}

// At 60 fps and 300 units a second a step is 5 units and the ray 10: a face
// 9.9 ahead is found in the first frame, one 10.1 ahead in the second.
TEST_F(ProjectileEffectTest, AtSixtyFramesASecondEachStepIsFiveUnitsAndTheRayTen)
{
    // The ray is limited to the targets' layer, so it cannot stop at the turret's own parts on
    // other layers.
    EffectPrefab<ProjectileEffect>("Shot", [](ProjectileEffect* p, Transform*)
                                   { p->hitLayers.m_Mask = kTargetLayerMask; });
    MakeTurret();
    struct Case
    {
        float face;
        int hitFrame;
    } cases[] = {{9.9f, 1}, {10.1f, 2}};
    for (const Case& c : cases)
    {
        // The box is 2 deep and centred one unit behind the face, so its near side lies exactly at
        // c.face.
        OrvixEngine::Rigidbody* box =
            Target(Vector3{0.0f, 0.0f, c.face + 1.0f}, Vector3{2.0f, 2.0f, 2.0f});
        Frame(1.0 / 60.0);
        Transform* shot = HandOut("Shot");
        auto* effect = shot->get_gameObject()->GetComponent<ProjectileEffect>();
        // The ray starts where the shot stands before its step. In frame 1 it covers 0 to 10 and
        // finds 9.9 but not 10.1; in frame 2 it covers 5 to 15.
        for (int frame = 1; frame <= c.hitFrame; ++frame)
        {
            Frame(1.0 / 60.0);
            EXPECT_NEAR(5.0f * static_cast<float>(frame), shot->get_position().z, 1e-3f)
                << "moved in the hit frame too";
            EXPECT_EQ(frame == c.hitFrame, effect->hasHit) << c.face << " frame " << frame;
        }
        EXPECT_TRUE(Handed("vulcanImpact").empty()) << "the impact follows a frame later";
        // Empties the log, so the sound counted below belongs to the frame after the hit.
        Messages();
        Frame(1.0 / 60.0);
        const std::vector<Transform*> impacts = Handed("vulcanImpact");
        ASSERT_EQ(1u, impacts.size());
        // The impact is placed 0.2 in front of the face, on the side the shot came from.
        EXPECT_NEAR(c.face - 0.2f, impacts[0]->get_position().z, 1e-3f);
        EXPECT_EQ(1, Sounds()) << "the hit sound";
        EXPECT_FALSE(Out(shot));
        // The push is given in the impact's frame and shows in the body's velocity after one more.
        Frame(1.0 / 60.0);
        EXPECT_NEAR(2.5f, box->get_velocity().z, 1e-3f);
        // The box must be gone before the next case: its face at 9.9 would stop the shot meant for
        // 10.1. Everything handed out goes back as well, so the next impact is counted alone.
        box->get_gameObject()->SetActive(false);
        ReturnAll();
    }
}

TEST_F(ProjectileEffectTest, BeamAndPelletKindsOnAProjectileHitSilentlyAndAreStillReturned)
{
    EffectPrefab<ProjectileEffect>("Shot", [](ProjectileEffect* p, Transform*)
                                   { p->hitLayers.m_Mask = kTargetLayerMask; });
    MakeTurret();
    // The near face is at z = 3, within the first frame's ray.
    OrvixEngine::Rigidbody* box = Target(Vector3{0.0f, 0.0f, 4.0f}, Vector3{2.0f, 2.0f, 2.0f});
    for (WeaponKind kind : {WeaponKind::Sniper, WeaponKind::Shotgun, WeaponKind::RailGun})
    {
        Transform* shot = HandOut("Shot");
        // The kind is set on the item after its hand-out and before its first frame, so it is in
        // force when the hit is handled.
        shot->get_gameObject()->GetComponent<ProjectileEffect>()->weaponKind = kind;
        Messages();
        Frame(1.0 / 60.0);
        // The first frame finds the hit and the second handles it, which is where an impact and a
        // sound would come from. The shot is taken back there all the same.
        Frame(1.0 / 60.0);
        EXPECT_FALSE(Out(shot)) << static_cast<int>(kind);
        EXPECT_TRUE(Messages().empty()) << "no impact, no sound";
        Frame(1.0 / 60.0);
        // A frame later, when a push would have shown, the body is still exactly at rest.
        EXPECT_EQ(0.0f, box->get_velocity().z) << static_cast<int>(kind);
    }
}

TEST_F(ProjectileEffectTest, ADelayedShotStaysItsDelayWithItsKeptTrailFadingAndTheRestCleared)
{
    EffectPrefab<ProjectileEffect>(
        "Shot",
        [this](ProjectileEffect* p, Transform* prefab)
        {
            p->hitLayers.m_Mask = kTargetLayerMask;
            p->delayDespawn = true;
            p->despawnDelay = 1.0f;
            auto* trail = Make("Trail", prefab)->AddComponent<OrvixEngine::ParticleSystem>();
            Make("Glow", prefab)->AddComponent<OrvixEngine::ParticleSystem>();
            // The trail alone is listed as kept. The glow differs from it in nothing but being
            // left off the list.
            auto* kept = ScriptArrayNew<OrvixEngine::ParticleSystem*>(1);
            kept->At(0) = trail;
            p->keepParticles = kept;
        });
    MakeTurret();
    Target(Vector3{0.0f, 0.0f, 31.0f}, Vector3{2.0f, 2.0f, 2.0f});
    Frame(kFlameFrame);
    Transform* shot = HandOut("Shot");
    auto* effect = shot->get_gameObject()->GetComponent<ProjectileEffect>();
    // The effect gathers the particle systems below it by itself, here the trail and the glow.
    ASSERT_EQ(2, effect->allParticles->Length()) << "its two children's";
    // Looked up on the item by name, since `trail` in the set-up above belongs to the prefab.
    OrvixEngine::ParticleSystem* trail = shot->Find(ORVIX_STR("Trail"))
                                             ->get_gameObject()
                                             ->GetComponent<OrvixEngine::ParticleSystem>();
    OrvixEngine::ParticleSystem* glow = shot->Find(ORVIX_STR("Glow"))
                                            ->get_gameObject()
                                            ->GetComponent<OrvixEngine::ParticleSystem>();
    // Five particles each, emitted by hand, so that the counts after the hit are known.
    trail->Emit(5);
    glow->Emit(5);
    // 18.75 units a step, a ray of 37.5: the face at 30 is hit at once.
    Frame(kFlameFrame);
    ASSERT_TRUE(effect->hasHit);
    // The kept trail stops emitting but its five particles live on, so it can fade out while the
    // shot waits.
    EXPECT_EQ(5, Count(trail));
    EXPECT_FALSE(Emitting(trail));
    EXPECT_EQ(0, Count(glow)) << "cleared at once";
    // 15 frames of 1/16 s are 0.9375 s, still inside the delay; the 16th completes the second.
    for (int frame = 1; frame <= 15; ++frame)
    {
        Frame(kFlameFrame);
        ASSERT_TRUE(Out(shot)) << frame;
    }
    // The shot stays active in front of the box all this time, so a hit handled again would show
    // as a second impact.
    EXPECT_EQ(1u, Handed("vulcanImpact").size()) << "one impact while it waited";
    Frame(kFlameFrame);
    EXPECT_FALSE(Out(shot)) << "1 s after the hit";
}

TEST_F(ProjectileEffectTest, WithoutAHitItIsReturnedInTheFirstFrameAtOrPastItsFlightTime)
{
    EffectPrefab<ProjectileEffect>("Shot", [](ProjectileEffect* p, Transform*)
                                   { p->hitLayers.m_Mask = kTargetLayerMask; });
    MakeTurret();
    Transform* shot = HandOut("Shot");
    auto* effect = shot->get_gameObject()->GetComponent<ProjectileEffect>();
    // The defaults are pinned here because the frame counts below and the step lengths in the
    // tests above are worked out from them.
    EXPECT_EQ(5.0f, effect->maxFlightTime);
    EXPECT_EQ(300.0f, effect->flightSpeed);
    EXPECT_EQ(2.0f, effect->rayLengthFactor);
    // Quarter-second frames (the clock caps longer ones).
    for (int frame = 1; frame <= 20; ++frame)
    {
        Frame(0.25);
        ASSERT_TRUE(Out(shot)) << frame;
    }
    Frame(0.25);
    EXPECT_FALSE(Out(shot)) << "its age read 5 s";
}

class PelletCollisionHandlerTest : public ShotEffectTest
{
protected:
    // Records `count` contacts of `pellets` with `target` as the collision
    // module does, completed as at the frame's end.
    static void Contacts(OrvixEngine::ParticleSystem* pellets, OrvixEngine::Component* target,
                         const std::vector<Vector3>& velocities)
    {
        CollisionEventBuffers& buffers = Native(pellets).GetParticles().collisionEvents;
        // Old records are removed first, so a second call hands over its own contacts alone.
        buffers.GetCurrent().clear();
        for (std::size_t i = 0; i < velocities.size(); ++i)
        {
            CollisionEventRecord record{};
            // The points lie 0.1 apart along x, so no two contacts share a place.
            record.intersection = Vector3f(0.1f * static_cast<float>(i), 0.0f, 9.0f);
            record.velocity = Vector3f(velocities[i].x, velocities[i].y, velocities[i].z);
            // Both IDs name the component passed in, a rigid body in one test and a bare collider
            // in the other.
            record.colliderInstanceID = target->GetInstanceID();
            record.targetInstanceID = target->GetInstanceID();
            buffers.GetCurrent().push_back(record);
        }
        // The swap turns the filled buffer into the completed one, which the handler reads. It has
        // to come last, as records added afterwards would go into the other buffer.
        buffers.Swap();
    }
};

TEST_F(PelletCollisionHandlerTest,
       TwentyContactsGrowTheBufferToTheSafeSizeAndEachPushesAlongItsPellet)
{
    MakeTurret();
    OrvixEngine::GameObject* emitter = Keep(Make("Pellets"));
    auto* pellets = emitter->AddComponent<OrvixEngine::ParticleSystem>();
    auto* handler = emitter->AddComponent<PelletCollisionHandler>();
    // The buffer starts with room for 16, so twenty contacts are enough to make it grow.
    EXPECT_EQ(16, handler->collisionEvents->Length());
    OrvixEngine::Rigidbody* box = Target(Vector3{0.0f, 0.0f, 10.0f}, Vector3{2.0f, 2.0f, 2.0f});
    std::vector<Vector3> velocities;
    // Ten pellets along +z at speeds from 3 to 12, then ten along +x at 7. The mixed speeds would
    // give different pushes if the speed counted.
    for (int i = 0; i < 10; ++i)
        velocities.push_back(Vector3{0.0f, 0.0f, 3.0f + static_cast<float>(i)});
    for (int i = 0; i < 10; ++i)
        velocities.push_back(Vector3{7.0f, 0.0f, 0.0f});
    Contacts(pellets, box, velocities);
    Messages();
    handler->OnParticleCollision(box->get_gameObject());
    // It grows to 20 and not by doubling to 32.
    EXPECT_EQ(20, handler->collisionEvents->Length()) << "exactly the safe size";
    EXPECT_EQ(20, Sounds()) << "a hit sound per contact (the gate's interval is 0)";
    const float step = 0.02f;
    StepPhysics(step);
    const Vector3 v = box->get_velocity();
    // Ten pushes of 50 over a step of 0.02 s give 10 * 50 * 0.02 = 10 on either axis. The equal
    // result for unequal speeds shows that the pellet's velocity gives the direction and not the
    // strength.
    EXPECT_NEAR(10.0f * 50.0f * step, v.z, 1e-3f) << "ten pushes of 50 along +z";
    EXPECT_NEAR(10.0f * 50.0f * step, v.x, 1e-3f) << "ten along +x, whatever their speed";
}

TEST_F(PelletCollisionHandlerTest, ASmallerMessageKeepsTheBufferAndABodilessWallOnlySounds)
{
    MakeTurret();
    OrvixEngine::GameObject* emitter = Keep(Make("Pellets"));
    auto* pellets = emitter->AddComponent<OrvixEngine::ParticleSystem>();
    auto* handler = emitter->AddComponent<PelletCollisionHandler>();
    Target(Vector3{0.0f, 0.0f, 10.0f}, Vector3{2.0f, 2.0f, 2.0f}, false);
    // The wall has a collider but no rigid body, so there is nothing to push and the sound is what
    // remains of a contact.
    OrvixEngine::GameObject* wall = Keep(Make("Wall"));
    auto* collider = wall->AddComponent<OrvixEngine::BoxCollider>();
    Contacts(pellets, collider, std::vector<Vector3>(20, Vector3{0.0f, 0.0f, 1.0f}));
    handler->OnParticleCollision(wall);
    // The second message holds three contacts while the buffer still has room for twenty and the
    // earlier ones in it. The handler has to go by the number it was given and not by the buffer's
    // length.
    Contacts(pellets, collider, std::vector<Vector3>(3, Vector3{0.0f, 0.0f, 1.0f}));
    Messages();
    handler->OnParticleCollision(wall);
    // The buffer is not made smaller again, so later messages of up to twenty contacts need no new
    // one.
    EXPECT_EQ(20, handler->collisionEvents->Length());
    // Three sounds and not twenty: the 17 entries left from the first message are passed over.
    EXPECT_EQ(3, Sounds());
}
} // namespace
