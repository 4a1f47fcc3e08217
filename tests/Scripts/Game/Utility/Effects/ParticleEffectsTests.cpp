// The particle effect scaler, the emission cutoff and the timed shutdown on
// particle systems of the engine, over the stepped game clock.
#include "Scripts/Game/Utility/Effects/ParticleEffects.h"
#include "Scripts/Game/Utility/UtilityNames.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/Time.h"
#include "tests/Scripts/Game/Utility/Effects/EffectsTestSupport.h"

#include <gtest/gtest.h>

namespace KelvandorTests
{
namespace
{
using Kelvandor::EmissionCutoff;
using Kelvandor::ParticleEffectScaler;
using Kelvandor::TimedParticleShutdown;
using OrvixEngine::GameObject;
using Particles = OrvixEngine::ParticleSystem;

// The engine's own conversion to bool is used because a destroyed object can leave a script
// pointer that is still not null.
bool Exists(OrvixEngine::Object* object)
{
    return OrvixEngine::Object::op_Implicit(object);
}

class ParticleEffectsTest : public EffectsTest
{
protected:
    Particles* System(GameObject* owner, float lifetime, float size = 1.0f, float speed = 5.0f)
    {
        auto* system = Add<Particles>(owner);
        system->set_startLifetime(lifetime);
        system->set_startSize(size);
        system->set_startSpeed(speed);
        return system;
    }
};

TEST_F(ParticleEffectsTest, TheScalerScalesSizeAndSpeedAndLifetimeHalfAsMuchOnEverySystemBelow)
{
    struct Case
    {
        float scale;
        float lifetime, size, speed;
    };
    // Size and speed are multiplied by the scale, lifetime by (1 + scale) / 2. From a lifetime of
    // 4, scale 2 gives 4 * 1.5 = 6, scale 0.5 gives 4 * 0.75 = 3, and scale 0 still leaves 2.
    const Case cases[] = {
        {2.0f, 6.0f, 2.0f, 6.0f},
        {0.0f, 2.0f, 0.0f, 0.0f},
        {1.0f, 4.0f, 1.0f, 3.0f},
        {0.5f, 3.0f, 0.5f, 1.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.scale);
        // Each case builds fresh objects, so no case starts from values that an earlier one has
        // scaled.
        GameObject* blast = Object("Blast");
        Particles* own = System(blast, 4.0f, 1.0f, 3.0f);
        Particles* child = System(Object("Sparks", blast), 4.0f, 1.0f, 3.0f);
        auto* scaler = Add<ParticleEffectScaler>(blast); // Awake scales by the default 1
        EXPECT_FLOAT_EQ(4.0f, own->get_startLifetime());
        scaler->effectScale = c.scale;
        scaler->ApplyScale();
        for (Particles* system : {own, child})
        {
            EXPECT_FLOAT_EQ(c.lifetime, system->get_startLifetime());
            EXPECT_FLOAT_EQ(c.size, system->get_startSize());
            EXPECT_FLOAT_EQ(c.speed, system->get_startSpeed());
        }
    }
}

TEST_F(ParticleEffectsTest, DousingSwitchesEmissionOffOnTheCachedSystemsAndTwiceIsHarmless)
{
    GameObject* flame = Object("Flame");
    Particles* own = System(flame, 1.0f);
    Particles* child = System(Object("Smoke", flame), 1.0f);
    // Both systems exist before the cutoff is added, because its cache is expected to hold them at
    // once, with no frame run in between.
    auto* cutoff = Add<EmissionCutoff>(flame);
    ASSERT_EQ(2, cutoff->emittingSystems->Length());
    EXPECT_TRUE(Emits(own));
    flame->SendMessage(Kelvandor::UtilityNames::DouseMessage());
    EXPECT_FALSE(Emits(own));
    EXPECT_FALSE(Emits(child));
    // The cache keeps its systems after a douse, so a second message goes over them again and must
    // change nothing.
    flame->SendMessage(Kelvandor::UtilityNames::DouseMessage());
    EXPECT_FALSE(Emits(own));

    // Before its cache (or with a null entry) the douse is a logged script
    // error and the component stays.
    LogLines log;
    // Stands in for a douse that arrives before the cache is filled.
    cutoff->emittingSystems = nullptr;
    flame->SendMessage(Kelvandor::UtilityNames::DouseMessage());
    EXPECT_EQ(1, log.Count("NullReferenceException"));
    EXPECT_TRUE(Exists(flame->GetComponent<EmissionCutoff>()));
}

TEST_F(ParticleEffectsTest,
       AShutdownBurnsBetweenItsBoundsThenDousesWaitsTheLongestLifetimeAndDestroys)
{
    GameObject* flame = Object("Campfire");
    Particles* own = System(flame, 2.0f);
    // The negative lifetime must not affect the longest one, which stays at 2; taking its size
    // without the sign would give 3.
    System(Object("Embers", flame), -3.0f);
    // A cutoff below the flame whose cache holds a system elsewhere: only the
    // broadcast can switch that one off.
    GameObject* elsewhere = Object("Elsewhere");
    Particles* outside = System(elsewhere, 1.0f);
    auto* cutoff = Add<EmissionCutoff>(Object("Douser", flame));
    cutoff->emittingSystems = ScriptArrayNew<Particles*>(1);
    // Replaces whatever the cutoff cached when it was added, so that it holds a system outside the
    // flame's hierarchy.
    cutoff->emittingSystems->At(0) = outside;

    LogLines log;
    auto* shutdown = Add<TimedParticleShutdown>(flame);
    const float start = OrvixEngine::Time::get_time();
    RunTestFrame();
    EXPECT_FLOAT_EQ(2.0f, shutdown->longestParticleLifetime);
    // With the default bounds the shutdown falls 8 to 10 seconds after the start. It is drawn at
    // random, so the test checks the range and later works from the drawn value.
    EXPECT_GE(shutdown->shutdownTime, start + 8.0f);
    EXPECT_LE(shutdown->shutdownTime, start + 10.0f);

    // A negative value means not logged yet. The loop gives up at 11 seconds, one past the latest
    // possible shutdown, so a missing message fails the assertion below instead of looping
    // forever.
    float loggedAt = -1.0f;
    while (loggedAt < 0.0f && OrvixEngine::Time::get_time() < start + 11.0f)
    {
        RunTestFrame();
        if (log.Count("Particle effect shutting down: Campfire") == 1)
            loggedAt = OrvixEngine::Time::get_time();
    }
    ASSERT_GE(loggedAt, shutdown->shutdownTime);
    // The message must come within 0.05 seconds of the drawn time, which leaves room for the frame
    // step.
    EXPECT_LT(loggedAt, shutdown->shutdownTime + 0.05f);
    EXPECT_FALSE(Emits(own));
    EXPECT_FALSE(Emits(outside));

    // Gone once the longest lifetime has passed, not before.
    while (OrvixEngine::Time::get_time() < loggedAt + 1.9f)
        RunTestFrame();
    // The checks at 1.9 and 2.1 seconds after the message bracket the longest lifetime of 2, the
    // time that remaining particles need to die out.
    EXPECT_TRUE(Exists(flame));
    while (OrvixEngine::Time::get_time() < loggedAt + 2.1f)
        RunTestFrame();
    EXPECT_FALSE(Exists(flame));
    // Counting by the prefix alone covers the whole run, so a shutdown repeated during the wait
    // would show up here.
    EXPECT_EQ(1, log.Count("Particle effect shutting down: "));
}

TEST_F(ParticleEffectsTest, AHeldEffectBurnsOnAndOneWithoutSystemsGoesAtOnce)
{
    LogLines log;
    GameObject* held = Object("Held");
    Particles* heldSystem = System(held, 1.0f);
    auto* holding = Add<TimedParticleShutdown>(held);
    // Held before its first frame, so the shutdown never gets a chance to begin.
    holding->Hold();
    GameObject* bare = Object("Bare");
    auto* quick = Add<TimedParticleShutdown>(bare);
    // Equal bounds fix the random life at 0.5 seconds, which puts the shutdown well inside the one
    // second run below.
    quick->minLifeSeconds = 0.5f;
    quick->maxLifeSeconds = 0.5f;
    RunSeconds(1.0);
    // With no particle systems the longest lifetime is 0, so the object is destroyed without a
    // further wait after its message.
    EXPECT_FLOAT_EQ(0.0f, quick->longestParticleLifetime);
    EXPECT_FALSE(Exists(bare));
    EXPECT_EQ(1, log.Count("Particle effect shutting down: Bare"));

    // About 13 seconds have now passed in total. Without the hold, the default limit of 10 seconds
    // plus the system's lifetime of 1 would have destroyed this object by then.
    RunSeconds(12.0, 0.1);
    EXPECT_TRUE(Exists(held));
    EXPECT_TRUE(Emits(heldSystem));
    // The shutdown message carries the object's name, so no line with "Held" means that the
    // shutdown was never announced.
    EXPECT_EQ(0, log.Count("Held"));
}
} // namespace
} // namespace KelvandorTests
