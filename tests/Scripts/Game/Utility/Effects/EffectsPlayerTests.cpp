// The blast, cone and restore behaviours against the physics module in the
// whole player (scenes built in code far from the demo's objects), the fire
// and routes demo itself, and the player program's headless run of it.
#include "Runtime/Particles/Modules/CollisionModule.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Physics/Rigidbody/Rigidbody.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Utility/Effects/BlastBehaviours.h"
#include "Scripts/Game/Utility/Effects/FireAndSpray.h"
#include "Scripts/Game/Utility/Effects/ParticleEffects.h"
#include "Scripts/Game/Utility/Routes/ConeThrustField.h"
#include "Scripts/Game/Utility/Routes/TransformRestorer.h"
#include "Scripts/OrvixEngine/AudioClip.h"
#include "Scripts/OrvixEngine/AudioSource.h"
#include "Scripts/OrvixEngine/Collider.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/Rigidbody.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Classes/Shell/InProcessPlayer.h"
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"
#include "tests/Scripts/OrvixEngine.UI/UIPlayerSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace KelvandorTests
{
// Counts the douse messages its object receives.
struct DouseProbe : OrvixEngine::MonoBehaviour
{
    // Nothing here sets it to zero; the tests compare it with running totals (3, 23, 24), so it
    // must start at 0 on a new probe and is not reset between bursts.
    std::int32_t douses;

    void Ctor() {}
    void Douse() { ++douses; }
};
} // namespace KelvandorTests

namespace
{
ORVIX_SCRIPT_CLASS(KelvandorTests::DouseProbe, Kelvandor::kGameImage, "KelvandorEffectsTests")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(douses);
    ORVIX_CONSTRUCTOR();
    // Listed by name, so that a message called Douse finds the method. Renaming it here alone
    // would leave the count at 0.
    ORVIX_METHODS(Douse);
}

using KelvandorTests::DouseProbe;
using OrvixEngine::GameObject;
using OrvixEngine::Rigidbody;
using OrvixEngine::Transform;
using OrvixEngine::Vector3;
using namespace UIPlayerSupport;

// Frames of 1/60 s whatever the machine's speed, with fixed draws.
void Start()
{
    InProcessPlayer::Start(ORVIX_FIRE_AND_ROUTES_BUNDLE, kScreenWidth, kScreenHeight);
    GetTimeManager()->SetCaptureFramerate(60);
    // Done after the player has started, so the draws from the first stepped frame on begin at the
    // same state in each test.
    SeedRandomState(GetGlobalRandomState(), 249u);
}

void Steps(int frames)
{
    // At the captured rate 60 frames are one second of game time, so the tests turn delays into
    // frame counts: 20 frames are a third of a second.
    for (int i = 0; i < frames; ++i)
        StepFrame();
}

GameObject* Made(const char* name, Vector3 at, Transform* parent = nullptr)
{
    auto* made = ScriptNew<GameObject>(ScriptStringNew(name));
    if (parent != nullptr)
        made->get_transform()->set_parent(parent);
    // Placed in world space after the parenting, so a child also ends up at this point whatever
    // the pose of its parent.
    made->get_transform()->set_position(at);
    return made;
}

// A floating body (no gravity) with a sphere collider, and with a second one
// on a child at the same place when asked.
Rigidbody* FloatingBody(const char* name, Vector3 at, float radius, bool twoColliders = false)
{
    GameObject* owner = Made(name, at);
    owner->AddComponent<OrvixEngine::SphereCollider>()->set_radius(radius);
    if (twoColliders)
        Made("Second shape", at, owner->get_transform())
            ->AddComponent<OrvixEngine::SphereCollider>()
            ->set_radius(radius);
    // One body on the owner takes in the child's collider as well, so the two-collider form is
    // still a single body with two shapes. The cone and blast tests depend on that.
    auto* body = owner->AddComponent<Rigidbody>();
    body->set_useGravity(false);
    return body;
}

int CountNamed(const char* name)
{
    int count = 0;
    // Goes through the transforms because each game object has exactly one, so an object counts
    // once whatever else it carries. Copies made by instantiating get "(Clone)" after their name,
    // so asking for the full name leaves the templates out.
    ScriptArray<OrvixEngine::Object*>* all =
        OrvixEngine::Object::FindObjectsOfType(ScriptTypeObjectOf<Transform>());
    for (std::int32_t i = 0; i < all->Length(); ++i)
        count += ScriptStringToUTF8(all->At(i)->get_name()) == name ? 1 : 0;
    return count;
}

float Length(Vector3 v)
{
    return Vector3::Magnitude(v);
}

void ExpectNear(Vector3 expected, Vector3 actual, float tolerance)
{
    // The tolerance holds for each axis by itself, not for the distance; 0 asks for equal
    // components.
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

// Frames until a physics step has run after the call.
void UntilOneFixedStep()
{
    // A frame need not contain a physics step: with a step of 0.02 s and frames of 1/60 s, about
    // one frame in six has none. Watching the fixed clock, instead of counting frames, makes sure
    // that forces and impulses given before the call have reached the velocities.
    const double before = GetTimeManager()->GetFixedTime().m_CurFrameTime;
    while (GetTimeManager()->GetFixedTime().m_CurFrameTime == before)
        StepFrame();
}

// Each case has its own cone and its own body at rest. One thrust and one physics step follow, so
// the velocity read afterwards is force times step over a mass of 1 kg, and the bounds can be
// written as a force times the step.
TEST(EffectsPlayer, TheConePushesAlongTheLineFromItsOriginFadingOffAxisAndNotBehind)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    struct Case
    {
        const char* label;
        Vector3 local;
        bool twoColliders;
        float minimum, maximum; // the velocity gained in one step
    };
    const float step = OrvixEngine::Time::get_fixedDeltaTime();
    const float tan20 = std::tan(20.0f * 3.14159265f / 180.0f);
    const float tan30 = std::tan(30.0f * 3.14159265f / 180.0f);
    // On the axis at depth 5 the force is 5, and a body with two colliders gets 10, since here the
    // push counts once for each collider. At 20 degrees only a weak rest is left, at 30 degrees
    // nothing. The body behind the apex, at -0.3 with radius 0.5, still reaches 0.2 into the
    // cone's sphere, so its zero shows that overlapping the sphere is not enough to be pushed.
    const Case cases[] = {
        {"on the axis at depth 5", {0, 0, 5}, false, 5.0f * step, 5.0f * step},
        {"30 degrees off", {5 * tan30, 0, 5}, false, 0.0f, 0.0f},
        {"20 degrees off", {5 * tan20, 0, 5}, false, 1e-4f * step, 0.5f * step},
        {"behind", {0, 0, -0.3f}, false, 0.0f, 0.0f},
        {"two colliders on the axis", {0, 0, 5}, true, 10.0f * step, 10.0f * step},
    };
    std::vector<Rigidbody*> bodies;
    std::vector<Kelvandor::ConeThrustField*> cones;
    for (std::size_t k = 0; k < std::size(cases); ++k)
    {
        // The apexes stand 100 apart while each sphere ends 10 from its apex, so no cone reaches
        // the body of another case.
        const Vector3 apex{1000.0f + 100.0f * static_cast<float>(k), 5.0f, 0.0f};
        GameObject* nozzle = Made("Test Cone", apex);
        auto* sphere = nozzle->AddComponent<OrvixEngine::SphereCollider>();
        // As a trigger the sphere does not block or shove the body placed inside it; the velocity
        // gained comes from the thrust alone.
        sphere->set_isTrigger(true);
        auto* cone = nozzle->AddComponent<Kelvandor::ConeThrustField>();
        cone->set_enabled(false); // stepped by hand below
        // The drawing shapes the sphere: radius reach / 2 at (0, 0, reach / 2).
        cone->OnDrawGizmos();
        EXPECT_FLOAT_EQ(5.0f, sphere->get_radius());
        ExpectNear(Vector3{0, 0, 5}, sphere->get_center(), 0.0f);
        cones.push_back(cone);
        // A 1 kg body (the default mass).
        bodies.push_back(
            FloatingBody("Test Pushed", apex + cases[k].local, 0.5f, cases[k].twoColliders));
    }
    Steps(3);
    for (std::size_t k = 0; k < std::size(cases); ++k)
    {
        cones[k]->Enable();
        // Once for each cone before the step. Forces add up until physics runs, so a second call
        // here would double the gains.
        cones[k]->ApplyThrust();
    }
    UntilOneFixedStep();
    for (std::size_t k = 0; k < std::size(cases); ++k)
    {
        SCOPED_TRACE(cases[k].label);
        const Vector3 gained = bodies[k]->get_velocity();
        EXPECT_GE(Length(gained), cases[k].minimum * 0.999f);
        // The small fixed allowance matters for the cases whose maximum is 0, where a relative
        // margin would leave no room at all.
        EXPECT_LE(Length(gained), cases[k].maximum * 1.001f + 1e-6f);
        // A body that was not pushed has no direction to compare.
        if (Length(gained) > 0.0f)
        {
            // The nozzle is not rotated, so the local offset is also the world line from apex to
            // body. For the body 20 degrees off, this tells a push along that line from one along
            // the cone's axis.
            const Vector3 line = Vector3::Normalize(cases[k].local);
            EXPECT_NEAR(1.0f, Vector3::Dot(Vector3::Normalize(gained), line), 1e-3f);
        }
    }
}

TEST(EffectsPlayer, FragmentsScaleWithTheBlastAndFlamesLandOnTheSurfacesParentedToThem)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    GameObject* fragment = Made("Fragment Template", {5000, 50, 0});
    GameObject* flame = Made("Flame Template", {5000, 60, 0});
    struct Case
    {
        float scale;
        std::int32_t count;
        int fragments;
    };
    // The number of fragments is the count times the scale, with a started fragment counted whole:
    // 5 x 1 gives 5, while 3 x 0.5 = 1.5 gives 2.
    const Case cases[] = {{1.0f, 5, 5}, {0.5f, 3, 2}};
    for (const Case& c : cases)
    {
        const Vector3 centre{3000.0f, 2.0f, 0.0f};
        GameObject* blast = Made("Test Blast", centre);
        blast->AddComponent<Kelvandor::ParticleEffectScaler>()->effectScale = c.scale;
        // The fields are filled in after AddComponent, so they have to be complete before the
        // StepFrame below, in which the component throws its fragments.
        auto* debris = blast->AddComponent<Kelvandor::BlastDebrisAndFlames>();
        debris->fragmentCount = c.count;
        debris->fragmentPrefabs = ScriptArrayNew<Transform*>(1);
        debris->fragmentPrefabs->At(0) = fragment->get_transform();
        debris->flamePrefab = flame->get_transform();
        StepFrame();
        EXPECT_EQ(c.fragments, CountNamed("Fragment Template(Clone)")) << c.scale;
        ScriptArray<OrvixEngine::Object*>* all =
            OrvixEngine::Object::FindObjectsOfType(ScriptTypeObjectOf<Transform>());
        for (std::int32_t i = 0; i < all->Length(); ++i)
        {
            auto* transform = ScriptCast<Transform>(all->At(i));
            if (ScriptStringToUTF8(transform->get_name()) != "Fragment Template(Clone)")
                continue;
            EXPECT_LE(Vector3::Distance(centre, transform->get_position()), 3.0f * c.scale + 1e-4f);
            OrvixEngine::Object::Destroy(transform->get_gameObject());
        }
        OrvixEngine::Object::Destroy(blast);
        // Destroyed objects leave at the end of a frame. Without this step the next case would
        // count the fragments of this one too.
        StepFrame();
    }

    // A ground below the blast: the ray towards its origin hits its top.
    GameObject* ground = Made("Test Ground", {4000, 0, 0});
    ground->AddComponent<OrvixEngine::BoxCollider>()->set_size(Vector3{10, 1, 10});
    // Gives the ground's collider time to enter physics before the blast casts its rays.
    Steps(2);
    GameObject* blast = Made("Test Blast", {4000, 2, 0});
    blast->AddComponent<Kelvandor::ParticleEffectScaler>();
    auto* debris = blast->AddComponent<Kelvandor::BlastDebrisAndFlames>();
    // Empty, so this blast throws no fragments and only the flames are left to look at.
    debris->fragmentPrefabs = ScriptArrayNew<Transform*>(0);
    debris->flamePrefab = flame->get_transform();
    debris->flameCount = 3;
    Steps(2);
    // The component counts this field down as it places flames, so it holds those still to be
    // placed. The test asks for at least one flame, not for all three.
    EXPECT_LT(debris->flameCount, 3);
    int placed = 0;
    ScriptArray<OrvixEngine::Object*>* all =
        OrvixEngine::Object::FindObjectsOfType(ScriptTypeObjectOf<Transform>());
    for (std::int32_t i = 0; i < all->Length(); ++i)
    {
        auto* transform = ScriptCast<Transform>(all->At(i));
        if (ScriptStringToUTF8(transform->get_name()) != "Flame Template(Clone)")
            continue;
        ++placed;
        // The hit point on the top (y 0.5) plus the normal times 0.5.
        EXPECT_NEAR(1.0f, transform->get_position().y, 1e-3f);
        // A flame without a parent is checked for its height only; one with a parent must hang
        // from the ground, straight below the centre of the blast.
        if (transform->get_parent() != nullptr)
        {
            EXPECT_EQ(ground->get_transform(), transform->get_parent());
            EXPECT_NEAR(4000.0f, transform->get_position().x, 1e-3f);
        }
    }
    // The count covers the whole scene, so it also needs the earlier blasts at x 3000, which had
    // no ground made under them, to have left no flame behind.
    EXPECT_EQ(3 - debris->flameCount, placed);
}

// The bodies stand 3 to either side of the blast, so equal impulses give mirrored velocities. Were
// the push given once for each collider, the double body would move about twice as fast.
TEST(EffectsPlayer, ABodySeenThroughTwoCollidersIsPushedOnce)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    Rigidbody* single = FloatingBody("Test Single", {6003, 1, 0}, 0.5f);
    Rigidbody* twice = FloatingBody("Test Double", {5997, 1, 0}, 0.5f, true);
    Steps(3);
    GameObject* blast = Made("Test Blast", {6000, 1, 0});
    blast->AddComponent<Kelvandor::ParticleEffectScaler>();
    blast->AddComponent<Kelvandor::BlastRadialPush>();
    Steps(4);
    const Vector3 a = single->get_velocity();
    const Vector3 b = twice->get_velocity();
    // Checked first: two bodies at rest would also mirror each other, and the tolerances below are
    // fractions of this speed.
    EXPECT_GT(a.x, 0.05f);
    EXPECT_NEAR(a.x, -b.x, 1e-3f * a.x) << "one impulse each";
    EXPECT_NEAR(a.y, b.y, 1e-3f * a.x);
}

TEST(EffectsPlayer, ARestoreStopsTheBody)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    Rigidbody* body = FloatingBody("Test Crate", {7000, 1, 0}, 0.5f);
    auto* restorer = body->get_gameObject()->AddComponent<Kelvandor::TransformRestorer>();
    ASSERT_EQ(body, restorer->body);
    body->set_velocity(Vector3{0, 0, 3});
    body->set_angularVelocity(Vector3{0, 2, 0});
    // Half a second is 30 frames. After the first 20 the body has drifted about 1 unit at speed 3,
    // which shows it was really moving; after 40 the restore has happened.
    restorer->RestoreAfter(0.5f);
    Steps(20);
    EXPECT_GT(body->get_transform()->get_position().z, 0.5f);
    Steps(20);
    ExpectNear(Vector3{}, body->get_velocity(), 1e-5f);
    const Vector3f spin = static_cast<::Rigidbody*>(body->GetCachedPtr())->GetAngularVelocity();
    // Exactly zero, since drag would only slow the spin; the restore has to set it.
    EXPECT_EQ(0.0f, spin.x);
    EXPECT_EQ(0.0f, spin.y);
    EXPECT_EQ(0.0f, spin.z);
    ExpectNear(Vector3{7000, 1, 0}, body->get_transform()->get_position(), 1e-3f);
}

TEST(EffectsPlayer, SprayParticlesPushWhatTheyHitByEachImpulseAndDouseItPerEvent)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    GameObject* target = Made("Test Target", {8002, 1, 0});
    target->AddComponent<OrvixEngine::BoxCollider>()->set_size(Vector3{1, 3, 3});
    auto* body = target->AddComponent<Rigidbody>();
    body->set_useGravity(false);
    auto* probe = target->AddComponent<DouseProbe>();
    GameObject* sprayer = Made("Test Spray", {8000, 1, 0});
    auto* system = sprayer->AddComponent<OrvixEngine::ParticleSystem>();
    auto& native = *static_cast<::ParticleSystem*>(system->GetCachedPtr());
    // Keeps the particles in world space, so the positions given to Emit are world positions and
    // not offsets from the sprayer.
    native.GetMainState().moveWithTransform = false;
    CollisionModule& collision = *native.GetModules().collision;
    collision.enabled = true;
    collision.type = 1;
    collision.collisionMessages = true;
    // Only the particles emitted by hand may exist, or the counts of messages and impulses would
    // not be exact.
    system->set_enableEmission(false);
    auto* pusher = sprayer->AddComponent<Kelvandor::SprayImpactPusher>();
    pusher->pushStrength = 0.1f;
    Steps(3);
    ASSERT_EQ(system, pusher->spraySystem);

    auto emit = [system](int count)
    {
        // The particles start spread in z from -1 to just below 1, for three of them -1, -1/3 and
        // 1/3, inside the target's half width of 1.5. They have 1.5 to fly to its face, 0.15 s at
        // speed 10, well within their life of 5 s.
        for (int i = 0; i < count; ++i)
            system->Emit(Vector3{8000.0f, 1.0f,
                                 -1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(count)},
                         Vector3{10, 0, 0}, 0.05f, 5.0f, OrvixEngine::Color32{255, 255, 255, 255});
    };
    auto untilDoused = [probe](int douses)
    {
        // The limit of 30 frames turns a missing message into a failed expectation instead of an
        // endless loop.
        for (int frame = 0; frame < 30 && probe->douses < douses; ++frame)
            StepFrame();
    };
    emit(3);
    untilDoused(3);
    // An impulse shows in the velocity only after the next physics step, while the douse message
    // may arrive before it.
    UntilOneFixedStep();
    EXPECT_EQ(3, probe->douses);
    // Three impulses of the particles' velocity (before their bounce) x 0.1.
    EXPECT_NEAR(3.0f, body->get_velocity().x, 1e-3f);
    // Three events fit the buffer's starting length, so it has not grown yet; the burst of 20
    // below is what makes it grow.
    EXPECT_EQ(16, pusher->eventBuffer->Length());

    body->set_velocity(Vector3{});
    emit(20);
    untilDoused(23);
    EXPECT_EQ(23, probe->douses);
    const std::int32_t grown = pusher->eventBuffer->Length();
    EXPECT_GE(grown, 20);
    // Back in place and at rest for one more particle.
    UntilOneFixedStep();
    // Cleared after that step, because impulses still waiting would otherwise set the body moving
    // again.
    body->set_velocity(Vector3{});
    body->get_transform()->set_position(Vector3{8002, 1, 0});
    UntilOneFixedStep();
    emit(1);
    untilDoused(24);
    EXPECT_EQ(24, probe->douses);
    EXPECT_EQ(grown, pusher->eventBuffer->Length()) << "it never shrinks";
}

TEST(FireAndRoutesDemo, TheBallBreaksTheCrateIntoFlamesAndTheCrateReturnsAfterTenSeconds)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    auto* detonator = ScriptOfClass<Kelvandor::ImpactDetonator>("Crate");
    ASSERT_NE(nullptr, detonator);
    Transform* crate = detonator->get_transform();
    const Vector3 restAt = crate->get_position();
    int frames = 0;
    // Two seconds at most, so a ball that misses ends in the message below and not in a hang.
    while (!detonator->detonated && frames < 120)
    {
        StepFrame();
        ++frames;
    }
    ASSERT_TRUE(detonator->detonated) << "no detonation in 120 frames";
    const float detonatedAt = OrvixEngine::Time::get_time();
    EXPECT_EQ(1, CountNamed("Blast(Clone)"));
    // The blast exists at once, but its fragments and flames come only in the frames after it.
    Steps(2);
    // 17 x 0.3 = 5.1, and the started fragment counts whole, which makes 6 over the three kinds
    // together.
    const int fragments = CountNamed("Fragment A(Clone)") + CountNamed("Fragment B(Clone)") +
                          CountNamed("Fragment C(Clone)");
    EXPECT_EQ(6, fragments) << "17 per unit of a blast of size 0.3";
    ScriptArray<OrvixEngine::Object*>* all =
        OrvixEngine::Object::FindObjectsOfType(ScriptTypeObjectOf<Transform>());
    for (std::int32_t i = 0; i < all->Length(); ++i)
    {
        auto* transform = ScriptCast<Transform>(all->At(i));
        // A match at position 0 means that the name begins with this word, so all three kinds are
        // covered.
        if (ScriptStringToUTF8(transform->get_name()).rfind("Fragment", 0) == 0)
        {
            EXPECT_GT(transform->get_position().y, 0.0f);
        }
    }
    EXPECT_GT(CountNamed("Flame(Clone)"), 0);

    // Ten seconds on the captured clock, then the pose of the start.
    while (detonator->detonated && OrvixEngine::Time::get_time() < detonatedAt + 10.5f)
        StepFrame();
    EXPECT_FALSE(detonator->detonated) << "re-armed by the restore";
    EXPECT_GE(OrvixEngine::Time::get_time(), detonatedAt + 10.0f);
    ExpectNear(restAt, crate->get_position(), 1e-3f);
}

float LoudestSample(const std::string& path)
{
    float loudest = 0.0f;
    // A file that does not exist yet gives 0, the same as silence, so the caller can poll before
    // the audio device has written anything. Each call reads from the beginning again.
    if (std::FILE* file = std::fopen(path.c_str(), "rb"))
    {
        float sample = 0.0f;
        while (std::fread(&sample, sizeof(sample), 1, file) == 1)
            loudest = std::max(loudest, std::fabs(sample));
        std::fclose(file);
    }
    return loudest;
}

TEST(FireAndRoutesDemo, OneOfTheTwoBellsRingsAtStart)
{
    // The process id keeps test processes that run side by side from writing to the same file.
    const std::string output =
        ::testing::TempDir() + "fire_bells_" + std::to_string(getpid()) + ".raw";
    // Both variables must be set before the player starts, since SDL reads them when it opens the
    // audio device.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(Start());
    auto* bells = ScriptOfClass<Kelvandor::RandomClipOnStart>("Bells");
    ASSERT_NE(nullptr, bells);
    Steps(2);
    const std::string chosen = ScriptStringToUTF8(
        ScriptNullCheck(bells->GetComponent<OrvixEngine::AudioSource>()->get_clip())->get_name());
    EXPECT_TRUE(chosen == "bell" || chosen == "message") << chosen;
    // The device's thread writes the mix as float samples; bounded far above
    // the clip's length.
    const auto heardBy = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (LoudestSample(output) <= 0.01f && std::chrono::steady_clock::now() < heardBy)
        StepFrame();
    EXPECT_GT(LoudestSample(output), 0.01f);
    InProcessPlayer::Forget();
    std::remove(output.c_str());
    // The environment outlives this test; left in place, it would send the sound of later players
    // in this process to a file as well.
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
}

// The player program itself, as `./run --headless --frames 300` starts it.
TEST(FireAndRoutesDemo, AHeadlessRunExitsCleanly)
{
    // The number of frames is given to the run and to the check; change both together.
    KelvandorTests::ExpectCleanHeadlessRun(
        KelvandorTests::RunPlayerHeadless(ORVIX_PLAYER_PATH, ORVIX_FIRE_AND_ROUTES_BUNDLE, 300),
        300);
}
} // namespace
