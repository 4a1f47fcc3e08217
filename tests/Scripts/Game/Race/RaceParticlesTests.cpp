// The race particles and the sparkle burst: the speed-line presets on the
// boost events, the top theme level's particles, the unlock bursts and their
// delayed stop, the spark spawned from the pool in front of the racer, and
// the burst's row and registry points with the refill effect. Native
// particle settings are read from the engine's systems behind the wrappers.
#include "Scripts/Game/Race/ParticleBurst.h"
#include "Scripts/Game/Race/RaceParticles.h"

#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Scene/Tags/TagManager.h"
#include "Runtime/Particles/Renderer/ParticleSystemRenderer.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Race/PrefabPool.h"
#include "Scripts/Game/Race/RaceConstants.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/LayerMask.h"
#include "Scripts/OrvixEngine/Object.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace RaceParticlesTests
{
using namespace KelvandorTests;
using Kelvandor::EventMessenger;
using Kelvandor::ParticleBurst;
using Kelvandor::RaceContext;
using Kelvandor::RaceParticles;
using Kelvandor::SpawnPointRegistry;
using OrvixEngine::Color;
using OrvixEngine::GameObject;
using OrvixEngine::ParticleSystem;
using OrvixEngine::Vector3;
using Record = ParticleSystem::Particle;

namespace EventNames = Kelvandor::EventNames;

// Drives the race particles and the sparkle burst through game events and direct calls, then reads
// the result from the native systems. The fixture wires a RaceParticles root to one system per
// slot and to a controller holding these four colours, which differ so that a test can tell which
// one was applied. Objects are built inactive and switched on once their fields are set. Many
// effects are checked straight after the broadcast; delayed ones need RunSeconds first. The
// singletons and RaceContext are static, so TearDown has to clear them between tests.
constexpr Color kShield{0.1f, 0.8f, 0.9f, 1.0f};
constexpr Color kSpark{0.95f, 0.75f, 0.1f, 1.0f};
constexpr Color kBurst{0.9f, 0.2f, 0.5f, 1.0f};
constexpr Color kBase{0.3f, 0.4f, 0.95f, 1.0f};

::ParticleSystem& Native(ParticleSystem* system)
{
    // The wrapper is checked for null before its engine pointer is read. The reference is valid
    // only while the engine object lives.
    return *static_cast<::ParticleSystem*>(ScriptNullCheck(system)->GetCachedPtr());
}

float StartSpeed(ParticleSystem* system)
{
    // Only the scalar of the start speed is read, which is enough for the constant speeds these
    // tests expect.
    return Native(system).GetModules().initial.startSpeed.scalar;
}

// Within one step of 255 of the colour, as the engine stores it in bytes.
bool HasStartColor(ParticleSystem* system, Color colour)
{
    const ColorRGBA32 stored = Native(system).GetModules().initial.startColor.maxColor;
    const OrvixEngine::Color32 expected = OrvixEngine::Color32::FromColor(colour);
    // A channel such as 0.1 * 255 = 25.5 may be rounded to 25 or 26 on its way through the engine,
    // and both are accepted.
    return std::abs(stored.r - expected.r) <= 1 && std::abs(stored.g - expected.g) <= 1 &&
           std::abs(stored.b - expected.b) <= 1 && std::abs(stored.a - expected.a) <= 1;
}

std::vector<Record> Particles(ParticleSystem* system)
{
    // Room for 64 particles, well above the 10 that the largest burst here emits. Just the first
    // `count` records are filled, so no others are copied.
    auto* records = ScriptArrayNew<Record>(64);
    const std::int32_t count = system->GetParticles(records);
    std::vector<Record> live;
    for (std::int32_t i = 0; i < count; ++i)
        live.push_back(records->At(i));
    return live;
}

bool Active(ParticleSystem* system)
{
    // This is the object's own flag, which is what showing and hiding an effect changes.
    return system->get_gameObject()->get_activeSelf();
}

class RaceParticlesTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        // The layer names need the tag manager; the engine's shut-down
        // destroys it with the other managers.
        if (GetTagManager() == nullptr)
        {
            // Created only when there is none, so later tests in the process reuse it, and before
            // the base set-up and any lookup of a layer by name.
            auto* tags = static_cast<TagManager*>(::Object::CreateByClassID(
                TagManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
            ASSERT_NE(nullptr, tags);
            tags->Reset();
            SetGlobalManager(kManagerTagManager, tags);
        }
        GameScriptTest::SetUp();
        RaceContext::StaticCtor();
        // Set after the static constructor, which could otherwise overwrite it. The item test
        // turns it on for itself.
        RaceContext::inMenu = false;
        auto* controller = Keep(Make("Race"))->AddComponent<Kelvandor::RaceController>();
        controller->shieldColor = kShield;
        controller->sparkColor = kSpark;
        controller->burstColor = kBurst;
        controller->baseColor = kBase;
        // The controller is in place before the particles wake, since their colours come from it.
        RaceContext::raceController = controller;

        // Inactive while it is being built, so that RaceParticles wakes at SetActive(true) below
        // with its fields already filled.
        GameObject* root = Keep(Make("Particles", nullptr, false));
        OrvixEngine::Transform* at = root->get_transform();
        m_Sparks = Make("Sparks", at);
        m_Speed = System(at, "SpeedLines");
        m_Level = System(at, "Level");
        // The nested systems under the level particles and the burst show whether a change reaches
        // the children as well as the system named in the field.
        m_LevelChild = System(m_Level->get_transform(), "LevelChild");
        m_Menu = System(at, "Menu");
        m_Burst = System(at, "Burst");
        m_BurstChild = System(m_Burst->get_transform(), "BurstChild");
        m_Alt = System(at, "AltBurst");
        m_Showcase = System(at, "Showcase");
        m_Particles = root->AddComponent<RaceParticles>();
        m_Particles->sparkRoot = m_Sparks;
        m_Particles->speedLines = m_Speed;
        m_Particles->levelParticles = m_Level;
        m_Particles->menuParticles = m_Menu;
        m_Particles->burstParticles = m_Burst;
        m_Particles->altBurstParticles = m_Alt;
        m_Particles->showcaseParticles = m_Showcase;
        // Hidden until shown, as in the scenes.
        for (ParticleSystem* hidden : {m_Level, m_Burst, m_Alt, m_Showcase, m_Menu})
            hidden->get_gameObject()->SetActive(false);
        root->SetActive(true);
    }

    void TearDown() override
    {
        // A boost event started the controller's boost sequence: it must not
        // run on into the next test.
        if (Kelvandor::RaceController* controller = RaceContext::raceController;
            OrvixEngine::Object::op_Implicit(controller))
            controller->CancelBoost();
        // Listeners left in the table would still be called by the next test's broadcasts, on
        // objects that are gone by then.
        Kelvandor::EventMessengerTable::listeners->Clear();
        RaceParticles::instance = nullptr;
        SpawnPointRegistry::instance = nullptr;
        Kelvandor::PrefabPool::instance = nullptr;
        RaceContext::raceController = nullptr;
        // Puts the race statics that the tests change, such as the energy and the shield flag,
        // back to their starting values.
        RaceContext::StaticCtor();
        GameScriptTest::TearDown();
    }

    ParticleSystem* System(OrvixEngine::Transform* parent, const char* name)
    {
        return Make(name, parent)->AddComponent<ParticleSystem>();
    }

    // A registry with placed systems at the given x (z 5, start size 0.5 +
    // x / 10), the one at skipIndex named with the skip marker.
    SpawnPointRegistry* MakeRegistry(const std::vector<float>& xs, int skipIndex)
    {
        // Inactive until the placed systems exist, because the registry collects them when it
        // starts. A skipIndex outside the list marks no point.
        GameObject* holder = Keep(Make("Registry", nullptr, false));
        for (std::size_t i = 0; i < xs.size(); ++i)
        {
            // System is the namespace here: before a :: only namespaces and types are looked up,
            // so the fixture's own System method does not hide it.
            System::String* name =
                static_cast<int>(i) == skipIndex
                    ? System::String::Concat("Point", SpawnPointRegistry::SpawnPointSkipMarker())
                    : ScriptStringNew("Point");
            GameObject* placed = Make("Point", holder->get_transform());
            placed->set_name(name);
            placed->get_transform()->set_position(Vector3{xs[i], 0.0f, 5.0f});
            // The size encodes the place, -2 giving 0.3 and 2 giving 0.7, so a test can match an
            // emitted particle to its point.
            placed->AddComponent<ParticleSystem>()->set_startSize(0.5f + xs[i] / 10.0f);
        }
        auto* registry = holder->AddComponent<SpawnPointRegistry>();
        holder->SetActive(true);
        // Gives the registry a few frames to start and record its points.
        RunSeconds(0.04);
        return registry;
    }

    // A burst object alone (not pooled), started.
    ParticleBurst* MakeBurst()
    {
        GameObject* holder = Keep(Make("Spark", nullptr, false));
        // The system is added before the burst component, which works on the system of its own
        // object.
        holder->AddComponent<ParticleSystem>();
        auto* burst = holder->AddComponent<ParticleBurst>();
        m_Refill = Make("Refill", holder->get_transform());
        // Assigned before the holder is switched on, so the burst starts with its refill effect
        // known.
        burst->refillEffect = m_Refill->get_transform();
        holder->SetActive(true);
        RunSeconds(0.04);
        return burst;
    }

    GameObject* m_Sparks = nullptr;
    // Set by MakeBurst and null in tests that do not call it.
    GameObject* m_Refill = nullptr;
    ParticleSystem* m_Speed = nullptr;
    ParticleSystem* m_Level = nullptr;
    ParticleSystem* m_LevelChild = nullptr;
    ParticleSystem* m_Menu = nullptr;
    ParticleSystem* m_Burst = nullptr;
    ParticleSystem* m_BurstChild = nullptr;
    // The second burst: unlock steps light it together with m_Burst, a bought item leaves it
    // hidden.
    ParticleSystem* m_Alt = nullptr;
    ParticleSystem* m_Showcase = nullptr;
    RaceParticles* m_Particles = nullptr;
};

TEST_F(RaceParticlesTest, BoostEventsSwitchTheSpeedLinePresetsAndResetsTouchOnlySpeedAndLifetime)
{
    EXPECT_EQ(m_Particles, RaceParticles::instance);
    // The values after start-up, before any boost event: slower than the normal look, which runs
    // at -30.
    EXPECT_FLOAT_EQ(-20.0f, StartSpeed(m_Speed));
    EXPECT_FLOAT_EQ(6.0f, m_Speed->get_startLifetime());

    struct Case
    {
        const char* event;
        int renderMode;
        Color colour;
        float size;
        float speed;
        float rate;
        // The level particles take a speed of their own: -90 in the boost look, where the speed
        // lines take -200.
        float levelSpeed;
    };
    // The boost comes twice so that BoostOver and BoostReset both start from the boost look; after
    // another normal look their checks would pass without any change.
    const Case cases[] = {
        {"FullMeterBoost", 1, kShield, 0.6f, -200.0f, 80.0f, -90.0f},
        {"BoostOver", 0, Color{1.0f, 1.0f, 1.0f, 1.0f}, 0.1f, -30.0f, 10.0f, -30.0f},
        {"FullMeterBoost", 1, kShield, 0.6f, -200.0f, 80.0f, -90.0f},
        {"BoostReset", 0, Color{1.0f, 1.0f, 1.0f, 1.0f}, 0.1f, -30.0f, 10.0f, -30.0f},
    };
    // Shown here so that the later check that the reset hides them has something to detect.
    m_Level->get_gameObject()->SetActive(true);
    auto* renderer = static_cast<::ParticleSystemRenderer*>(
        m_Speed->GetComponent<OrvixEngine::ParticleSystemRenderer>()->GetCachedPtr());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.event);
        // The listeners run inside the broadcast, so the settings can be read at once without
        // running a frame.
        EventMessenger<>::Broadcast(ScriptStringNew(c.event),
                                    Kelvandor::BroadcastMode::ListenerOptional);
        EXPECT_EQ(c.renderMode, renderer->GetRenderMode());
        EXPECT_TRUE(HasStartColor(m_Speed, c.colour));
        EXPECT_FLOAT_EQ(c.size, m_Speed->get_startSize());
        EXPECT_FLOAT_EQ(c.speed, StartSpeed(m_Speed));
        EXPECT_FLOAT_EQ(c.rate, Native(m_Speed).GetModules().emission.rate.scalar);
        EXPECT_FLOAT_EQ(c.levelSpeed, StartSpeed(m_Level));
        EXPECT_FLOAT_EQ(c.levelSpeed, StartSpeed(m_LevelChild));
    }

    // The boost look stays through a reset but for speed and lifetime.
    EventMessenger<>::Broadcast(EventNames::FullBoostRequestEvent(),
                                Kelvandor::BroadcastMode::ListenerOptional);
    // Unlike the BoostReset event, which restores the whole normal look at speed -30, this call
    // goes back to speed -20 and lifetime 6 and leaves size, colour and render mode alone.
    m_Particles->ResetEffects();
    EXPECT_FLOAT_EQ(-20.0f, StartSpeed(m_Speed));
    EXPECT_FLOAT_EQ(6.0f, m_Speed->get_startLifetime());
    EXPECT_FLOAT_EQ(0.6f, m_Speed->get_startSize());
    EXPECT_EQ(1, renderer->GetRenderMode());
    EXPECT_TRUE(HasStartColor(m_Speed, kShield));
    EXPECT_FALSE(Active(m_Level)) << "the reset hides the level particles";
    EXPECT_FALSE(Active(m_Showcase));
    // Starting the lines brings the speed from the reset's -20 to the -30 of the normal look.
    m_Particles->StartSpeedLines();
    EXPECT_FLOAT_EQ(-30.0f, StartSpeed(m_Speed));
    EXPECT_TRUE(Native(m_Speed).IsAlive());
}

TEST_F(RaceParticlesTest, OnlyTheTopThemeLevelShowsTheLevelParticlesAtTheShieldsSpeed)
{
    struct Case
    {
        int level;
        bool shield;
        bool activeBefore;
        bool activeAfter;
        // -7 stands for untouched.
        float speed;
    };
    // Level 3 shows the particles, at -90 with the shield and -30 without. Levels 0 to 2 hide them
    // and leave the speed alone. Levels 4 and -1 lie outside the range and keep both the speed and
    // the visibility they had.
    const Case cases[] = {
        {3, true, false, true, -90.0f},   {3, false, false, true, -30.0f},
        {0, true, true, false, -7.0f},    {1, false, true, false, -7.0f},
        {2, true, true, false, -7.0f},    {4, false, true, true, -7.0f},
        {-1, false, false, false, -7.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.level);
        m_Level->get_gameObject()->SetActive(true);
        // Written anew for each case, so a speed set by the case before cannot pass for a fresh
        // one.
        m_Level->set_startSpeed(-7.0f);
        m_LevelChild->set_startSpeed(-7.0f);
        m_Level->get_gameObject()->SetActive(c.activeBefore);
        // The handler reads the shield during the broadcast, so it has to be set first.
        RaceContext::shieldActive = c.shield;
        EventMessenger<std::int32_t, bool, std::int32_t>::Broadcast(
            EventNames::ThemeLevelChanged(), c.level, true, 1,
            Kelvandor::BroadcastMode::ListenerOptional);
        EXPECT_EQ(c.activeAfter, Active(m_Level));
        EXPECT_FLOAT_EQ(c.speed, StartSpeed(m_Level));
        EXPECT_FLOAT_EQ(c.speed, StartSpeed(m_LevelChild));
    }
}

TEST_F(RaceParticlesTest, TwoUnlockStepsWithinFourSecondsKeepTheBurstUntilFourSecondsAfterTheSecond)
{
    // The first step, at 0 s: its burst lights at 0.5 s and would stop at 4.5 s. The flag is false
    // here and true for the second step, and both light the burst.
    EventMessenger<bool>::Broadcast(EventNames::ProgressStepPlayed(), false,
                                    Kelvandor::BroadcastMode::ListenerOptional);
    EXPECT_TRUE(Active(m_Showcase)) << "the showcase sparkle shows at once";
    EXPECT_EQ(OrvixEngine::LayerMask::NameToLayer(Kelvandor::RaceConstants::ShowcaseLayerName()),
              m_Showcase->get_gameObject()->get_layer());
    // 0.4 s and then 0.6 s lie on either side of the half-second delay.
    RunSeconds(0.4);
    EXPECT_FALSE(Active(m_Burst)) << "the step's burst waits half a second";
    RunSeconds(0.2);
    ASSERT_TRUE(Active(m_Burst));
    EXPECT_TRUE(Active(m_Alt));
    EXPECT_TRUE(HasStartColor(m_Burst, kBase));
    EXPECT_TRUE(HasStartColor(m_BurstChild, kBase));
    // 0.4 + 0.2 + 1.4 brings the clock to 2 s.
    RunSeconds(1.4);
    // At 2 s the second step: its burst lights at 2.5 s and cancels the stop
    // due at 4.5 s.
    EventMessenger<bool>::Broadcast(EventNames::ProgressStepPlayed(), true,
                                    Kelvandor::BroadcastMode::ListenerOptional);
    // 5 s lies between the first stop at 4.5 s and the second at 6.5 s, so a burst still showing
    // proves that the first stop did not run.
    RunSeconds(3.0);
    EXPECT_TRUE(Active(m_Burst)) << "5 s: the first stop was cancelled";
    EXPECT_TRUE(Active(m_Alt));
    RunSeconds(1.6);
    EXPECT_FALSE(Active(m_Burst)) << "6.6 s: stopped 4 s after the second burst";
    EXPECT_FALSE(Active(m_Alt));
}

TEST_F(RaceParticlesTest, AnItemObtainedColoursAndPlaysTheBurstWithoutTheSecondOneOnTheMenuLayer)
{
    // Decides the layer: in the menu the burst goes to the normal layer, which is looked up below.
    RaceContext::inMenu = true;
    // Green is none of the controller's colours, so the child can only match kBurst if the event
    // repainted it.
    m_BurstChild->set_startColor(Color{0.0f, 1.0f, 0.0f, 1.0f});
    EventMessenger<std::int32_t>::Broadcast(EventNames::ItemBought(), 2,
                                            Kelvandor::BroadcastMode::ListenerOptional);
    // The burst is not lit inside the broadcast but shortly after, so a few frames must pass.
    RunSeconds(0.04);
    ASSERT_TRUE(Active(m_Burst));
    EXPECT_FALSE(Active(m_Alt));
    EXPECT_TRUE(HasStartColor(m_Burst, kBurst));
    EXPECT_TRUE(HasStartColor(m_BurstChild, kBurst));
    const std::int32_t menuLayer =
        OrvixEngine::LayerMask::NameToLayer(Kelvandor::RaceConstants::NormalLayerName());
    EXPECT_EQ(menuLayer, m_Burst->get_gameObject()->get_layer());
    EXPECT_EQ(menuLayer, m_BurstChild->get_gameObject()->get_layer());
    EXPECT_TRUE(Native(m_Burst).IsAlive());

    // While a burst shows, the event colours its systems at once, before the
    // burst it starts colours them again.
    m_BurstChild->set_startColor(Color{0.0f, 1.0f, 0.0f, 1.0f});
    EventMessenger<std::int32_t>::Broadcast(EventNames::ItemBought(), 3,
                                            Kelvandor::BroadcastMode::ListenerOptional);
    // Checked with no frame run since the event, so this colour comes from the handler itself and
    // not from the burst that follows.
    EXPECT_TRUE(HasStartColor(m_BurstChild, kBurst));
    // Just over the 4 s that a burst shows, counted from the second event.
    RunSeconds(4.1);
    EXPECT_FALSE(Active(m_Burst));
}

TEST_F(RaceParticlesTest, TheMenuParticlesAndThePauseFollowTheStates)
{
    m_Particles->ShowMenuParticles();
    EXPECT_TRUE(Active(m_Menu));
    EXPECT_TRUE(Native(m_Menu).IsAlive());
    m_Particles->HideMenuParticles();
    EXPECT_FALSE(Active(m_Menu));
    // The lines must be running first, or the pause would have nothing to change.
    m_Particles->StartSpeedLines();
    m_Particles->PauseAll();
    // Not playing but still alive is what tells a pause from a stop: the particles stay and go on
    // after ResumeAll.
    EXPECT_FALSE(Native(m_Speed).GetState().playing);
    EXPECT_TRUE(Native(m_Speed).IsAlive()) << "paused, not stopped";
    m_Particles->ResumeAll();
    EXPECT_TRUE(Native(m_Speed).GetState().playing);
}

TEST_F(RaceParticlesTest, ASegmentSpawnsAPooledSparkBeforeTheRacerInTheShieldOrSparkColour)
{
    // The prefab is kept inactive, so the template itself neither starts nor emits; only copies of
    // it do.
    GameObject* prefab = Keep(Make("SparkPrefab", nullptr, false));
    prefab->AddComponent<ParticleSystem>();
    prefab->AddComponent<ParticleBurst>();
    GameObject* poolObject = Keep(Make("Pool", nullptr, false));
    auto* pool = poolObject->AddComponent<Kelvandor::PrefabPool>();
    pool->generalEntries = ScriptArrayNew<Kelvandor::PoolEntry*>(1);
    auto* entry = ScriptNew<Kelvandor::PoolEntry>();
    entry->prefab = prefab;
    entry->count = 1;
    // The entry is filled in before the pool object is switched on, since the pool reads its
    // entries when it starts.
    pool->generalEntries->AtUnchecked(0) = entry;
    poolObject->SetActive(true);

    for (const bool shield : {false, true})
    {
        SCOPED_TRACE(shield);
        RaceContext::shieldActive = shield;
        // Read anew in each pass, so a spark left over from the first pass does not upset the
        // count; the new one is found at this index.
        const std::int32_t before = m_Sparks->get_transform()->get_childCount();
        EventMessenger<>::Broadcast(EventNames::BoostRequestEvent(),
                                    Kelvandor::BroadcastMode::ListenerOptional);
        ASSERT_EQ(before + 1, m_Sparks->get_transform()->get_childCount());
        OrvixEngine::Transform* spark = m_Sparks->get_transform()->GetChild(before);
        const Vector3 at = spark->get_localPosition();
        EXPECT_FLOAT_EQ(0.0f, at.x) << "no racer: the front point is the origin";
        EXPECT_FLOAT_EQ(0.2f, at.y);
        EXPECT_FLOAT_EQ(1.0f, at.z);
        // The row's last particle is due at 5 * 0.035 = 0.175 s, so 0.3 s is enough for all six.
        RunSeconds(0.3);
        const std::vector<Record> emitted = Particles(spark->GetComponent<ParticleSystem>());
        ASSERT_EQ(6u, emitted.size()) << "no registry: the row alone";
        const OrvixEngine::Color32 expected =
            OrvixEngine::Color32::FromColor(shield ? kShield : kSpark);
        // Red and blue are nearly swapped between the two colours (0.1 and 0.9 against 0.95 and
        // 0.1), so they tell them apart; the greens, 0.8 and 0.75, are close.
        EXPECT_EQ(expected.r, emitted[0].m_Color.r);
        EXPECT_EQ(expected.b, emitted[0].m_Color.b);
    }
}

TEST_F(RaceParticlesTest, AMissingSparkPrefabLogsOneErrorAndSpawnsNothing)
{
    // No pool exists in this test, so the request for a spark gets nothing. The capture has to
    // exist before the broadcast to see the error.
    ReportCapture capture;
    EventMessenger<>::Broadcast(EventNames::BoostRequestEvent(),
                                Kelvandor::BroadcastMode::ListenerOptional);
    EXPECT_EQ(1, capture.CountContaining("The prefab pool gave no sparkle burst"));
    EXPECT_EQ(0, m_Sparks->get_transform()->get_childCount());
}

TEST_F(RaceParticlesTest, ABurstEmitsTheRowAndOneParticlePerRecordedPoint)
{
    struct Case
    {
        const char* name;
        bool registry;
        bool destroyRegistry;
        std::size_t expected;
    };
    // The row always gives six particles. Five points with one skipped add four, which makes ten;
    // a destroyed registry counts as none.
    const Case cases[] = {
        {"no registry", false, false, 6},
        {"five points, one skipped", true, false, 10},
        {"a destroyed registry", true, true, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Otherwise the registry of the previous case would still feed this burst.
        SpawnPointRegistry::instance = nullptr;
        SpawnPointRegistry* registry = nullptr;
        if (c.registry)
        {
            registry = MakeRegistry({-2.0f, -1.0f, 0.0f, 1.0f, 2.0f}, 2);
            ASSERT_EQ(4, registry->points->get_Count());
            // The flag asks for inactive objects too; without it the hidden ones would be left out
            // and the loop would have nothing to check.
            ScriptArray<ParticleSystem*>* placed =
                registry->GetComponentsInChildren<ParticleSystem>(true);
            for (std::int32_t i = 0; i < placed->Length(); ++i)
            {
                EXPECT_FALSE(placed->At(i)->get_gameObject()->get_activeSelf())
                    << "every placed object is hidden, the skipped one too";
            }
            if (c.destroyRegistry)
            {
                // Destroyed after it has recorded its points, so the burst has to notice that the
                // registry is gone and emit the row alone, with nothing logged.
                OrvixEngine::Object::DestroyImmediate(registry->get_gameObject());
                RunSeconds(0.02);
            }
        }
        ParticleBurst* burst = MakeBurst();
        // Opened after the set-up, so only messages from the burst itself count.
        ReportCapture capture;
        burst->Play(kSpark);
        RunSeconds(0.3);
        const std::vector<Record> emitted = Particles(burst->particles);
        ASSERT_EQ(c.expected, emitted.size());
        EXPECT_TRUE(capture.Messages().empty());
        const OrvixEngine::Color32 c8 = OrvixEngine::Color32::FromColor(kSpark);
        for (std::size_t i = 0; i < emitted.size(); ++i)
        {
            EXPECT_EQ(c8.g, emitted[i].m_Color.g);
            EXPECT_FLOAT_EQ(0.0f, emitted[i].m_Velocity.z);
        }
        std::vector<float> rowZ;
        std::vector<float> pointX;
        for (const Record& record : emitted)
        {
            // The lifetime tells the two kinds apart: row particles live exactly 3 s, those at
            // registry points between 4 and 7 s.
            if (record.m_StartLifetime == 3.0f)
            {
                EXPECT_FLOAT_EQ(4.5f, record.m_Size);
                rowZ.push_back(record.m_Position.z);
                continue;
            }
            EXPECT_GE(record.m_StartLifetime, 4.0f);
            EXPECT_LE(record.m_StartLifetime, 7.0f);
            EXPECT_FLOAT_EQ(5.0f, record.m_Position.z);
            // The inverse of MakeRegistry's rule: a particle at x = 2 must have size 0.7, so size
            // and place come from the same point.
            EXPECT_FLOAT_EQ(0.5f + record.m_Position.x / 10.0f, record.m_Size);
            pointX.push_back(record.m_Position.x);
        }
        ASSERT_EQ(6u, rowZ.size());
        // Sorted so that the check does not depend on the order in which the particles are listed.
        std::sort(rowZ.begin(), rowZ.end());
        // The row runs back from the burst in steps of 3.4: -17, -13.6, -10.2, -6.8, -3.4 and 0
        // once sorted.
        for (std::size_t k = 0; k < 6; ++k)
            EXPECT_NEAR(-3.4f * static_cast<float>(5 - k), rowZ[k], 1e-4f);
        std::sort(pointX.begin(), pointX.end());
        if (c.expected == 10)
        {
            EXPECT_EQ((std::vector<float>{-2.0f, -1.0f, 1.0f, 2.0f}), pointX)
                << "the skipped point at 0 emits nothing";
        }
    }
}

TEST_F(RaceParticlesTest, TheRowIsEmittedOneParticleEvery35Milliseconds)
{
    ParticleBurst* burst = MakeBurst();
    burst->Play(kSpark);
    // Frames of 5 ms: one call at once, then one every 0.035 s.
    std::vector<std::size_t> counts;
    for (int frame = 0; frame < 40; ++frame)
    {
        // One frame of 5 ms, so counts[i] is the number of particles after (i + 1) * 5 ms.
        RunSeconds(0.005, 0.005);
        counts.push_back(Particles(burst->particles).size());
    }
    // Either 0 or 1 is accepted this early.
    EXPECT_LE(counts[1], 1u) << "10 ms in";
    // The checks fall between two emissions: at 45 ms those of 0 and 35 ms are out, at 115 ms also
    // those of 70 and 105 ms, and at 200 ms all six, the last one at 175 ms.
    EXPECT_EQ(2u, counts[8]) << "45 ms in";
    EXPECT_EQ(4u, counts[22]) << "115 ms in";
    EXPECT_EQ(6u, counts[39]) << "200 ms in";
}

TEST_F(RaceParticlesTest, TheRefillEffectShowsOnlyWhileTheRefillRunsAtLowEnergy)
{
    struct Case
    {
        float energy;
        bool refill;
        bool shown;
    };
    // An energy of exactly 1 still counts as low; 1.2 does not. The same burst plays all the
    // cases, so the third also checks that an effect shown before is hidden again.
    const Case cases[] = {
        {0.5f, true, true}, {1.0f, true, true}, {1.2f, true, false}, {0.5f, false, false}};
    ParticleBurst* burst = MakeBurst();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.energy);
        // Both values are set before Play, which decides during the call; the check follows
        // without a frame in between.
        RaceContext::energy = c.energy;
        RaceContext::refillActive = c.refill;
        burst->Play(kSpark);
        EXPECT_EQ(c.shown, m_Refill->get_activeSelf());
    }
}
} // namespace RaceParticlesTests
