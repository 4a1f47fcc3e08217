// The meter displays in the game tests' engine: the segments' stages, lit
// segments, bursts, jolts and the right-to-left full routine; the down swipe
// turned into boost requests with the main panel's checkpoint; the down
// hint's conditions with and without a tutorial panel; the ring's sizes, flash,
// particles and full state, and its listeners removed twice.
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/Records/GameRecords.h"
#include "Scripts/Game/Race/BeatEvent.h"
#include "Scripts/Game/Race/InputEvents.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Screens/MeterRingDisplay.h"
#include "Scripts/Game/Screens/MeterSegmentsDisplay.h"
#include "Scripts/Game/Screens/RawImagePulse.h"
#include "Scripts/Game/Screens/SceneObjectRegistry.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/Game/Screens/TutorialPanel.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine.UI/Graphics/RawImage.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace MeterDisplaysTests
{
using namespace KelvandorTests;
using Kelvandor::EventMessenger;
using Kelvandor::MeterRingDisplay;
using Kelvandor::MeterSegment;
using Kelvandor::MeterSegmentsDisplay;
using Kelvandor::RaceContext;
using OrvixEngine::Color;
using OrvixEngine::GameObject;
using OrvixEngine::ParticleSystem;
using OrvixEngine::RectTransform;
using OrvixEngine::Vector2;
namespace EventNames = Kelvandor::EventNames;

// Copied into the race controller by MeterTest::SetUp; the segments must show kSelect again once
// the full state ends. The two colours differ by far more than Near's tolerance, so one can't pass
// for the other.
constexpr Color kSelect{0.2f, 0.3f, 0.9f, 1.0f};
constexpr Color kFull{0.9f, 0.6f, 0.1f, 1.0f};

// Started and not stopped since (a stopped system plays on until its
// particles are gone).
bool Playing(ParticleSystem* system)
{
    // The state is read from the engine's own system behind the script object, hence the leading
    // :: on the type; the plain name here means the script class.
    const auto& state =
        static_cast<::ParticleSystem*>(ScriptNullCheck(system)->GetCachedPtr())->GetState();
    return state.playing && !state.stopEmitting;
}

// Alpha is left out, so a graphic in the middle of a fade still counts as having the colour.
bool Near(Color a, Color b)
{
    return std::abs(a.r - b.r) < 1e-4f && std::abs(a.g - b.g) < 1e-4f &&
           std::abs(a.b - b.b) < 1e-4f;
}

// The tests use kinds 0 and 1 as notes and 2 and 3 as obstacles; the displays treat a miss or a
// touch differently for each pair.
Kelvandor::BeatEvent* Beat(std::int32_t kind)
{
    auto* beat = ScriptNew<Kelvandor::BeatEvent>();
    beat->kind = kind;
    return beat;
}

void Broadcast(System::String* name)
{
    EventMessenger<>::Broadcast(name, Kelvandor::BroadcastMode::ListenerOptional);
}

// Counts the three events the displays send or answer, in order.
std::vector<std::string> Names(CallLog* log)
{
    return Texts(log);
}

// Base of both display fixtures. The displays talk through static state (the messenger table,
// InputEvents, RaceContext and their own instance pointers), so SetUp and TearDown both reset it;
// otherwise a listener or value from one test would reach the next. Recorders on four events write
// to m_Log, which the tests read through Names.
class MeterTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        Kelvandor::EventMessengerTable::listeners->Clear();
        // Run before the assignments further down, so that the controller and boostEnded set there
        // are what the test sees.
        RaceContext::StaticCtor();
        // Inactive: only its colours are read; its own listeners stay out.
        auto* controller =
            Keep(Make("Race", nullptr, false))->AddComponent<Kelvandor::RaceController>();
        controller->selectColour = kSelect;
        controller->fullSegmentColour = kFull;
        RaceContext::raceController = controller;
        // The down hint waits while this is false, so the tests start from a finished boost.
        RaceContext::boostEnded = true;
        Kelvandor::InputEvents::onSwipeDown = nullptr;
        m_Log = Root(ScriptNew<CallLog>());
        // A recorder is labelled with the text of the event name, not with the function that
        // returns it. The two boost requests therefore appear in the log as MeterSegmentUsed() and
        // FullMeterBoost().
        for (System::String* name :
             {EventNames::FullMeterEvent(), EventNames::FullMeterEndedEvent(),
              EventNames::BoostRequestEvent(), EventNames::FullBoostRequestEvent()})
        {
            EventMessenger<>::AddListener(
                name, NewRecorder(ScriptStringToUTF8(name).c_str(), m_Log)->Callback<>());
        }
    }
    void TearDown() override
    {
        // Listeners and instance pointers are static and would outlive the scene objects, so they
        // are dropped before the base class tears its part down.
        Kelvandor::EventMessengerTable::listeners->Clear();
        Kelvandor::InputEvents::onSwipeDown = nullptr;
        MeterSegmentsDisplay::instance = nullptr;
        MeterRingDisplay::instance = nullptr;
        RaceContext::StaticCtor();
        GameScriptTest::TearDown();
    }

    RectTransform* RectChild(const char* name, OrvixEngine::Transform* parent)
    {
        GameObject* object = Make(name, parent);
        return object->AddComponent<RectTransform>();
    }

    void SwipeDown()
    {
        // The delegate is null when nobody listens, so a closed display fails here instead of
        // crashing on the call. A fatal assertion leaves only this helper; the calling test goes
        // on.
        ASSERT_NE(nullptr, Kelvandor::InputEvents::onSwipeDown);
        Kelvandor::InputEvents::onSwipeDown->Invoke(1);
    }

    CallLog* m_Log = nullptr;
};

// Builds a three-segment display by hand under an inactive owner. Every field the display reads on
// waking has to be filled before the owner is switched on, since that is when it sets its instance
// and builds the fill sequence.
class MeterSegmentsTest : public MeterTest
{
protected:
    void SetUp() override
    {
        MeterTest::SetUp();
        GameObject* owner = Keep(Make("MeterSegments", nullptr, false));
        GameObject* panel = Make("Panel", owner->get_transform());
        panel->AddComponent<RectTransform>();
        m_Display = owner->AddComponent<MeterSegmentsDisplay>();
        ASSERT_NE(nullptr, m_Display);
        m_Display->panelObject = panel;
        m_Display->segments = ScriptArrayNew<MeterSegment*>(3);
        for (std::int32_t i = 0; i < 3; ++i)
        {
            auto* segment = ScriptNew<MeterSegment>();
            RectTransform* rect = RectChild("Segment", panel->get_transform());
            segment->rect = rect;
            segment->graphic = rect->get_gameObject()->AddComponent<OrvixEngine::UI::Image>();
            segment->litObject = RectChild("Lit", rect->get_transform());
            segment->litObject->get_gameObject()->SetActive(false);
            segment->fill = RectChild("Fill", rect->get_transform());
            // Zero width is the empty fill; the height stays at full scale.
            segment->fill->set_localScale(OrvixEngine::Vector3{0.0f, 1.0f, 1.0f});
            segment->sparkle =
                Make("Sparkle", rect->get_transform())->AddComponent<ParticleSystem>();
            Make("SparkleSecond", segment->sparkle->get_transform())
                ->AddComponent<ParticleSystem>();
            // The burst has a child system, as the sparkle does. Playing looks only at the parent,
            // while Stop(true) takes the children along.
            segment->burst = Make("Burst", rect->get_transform())->AddComponent<ParticleSystem>();
            Make("BurstChild", segment->burst->get_transform())->AddComponent<ParticleSystem>();
            m_Display->segments->At(i) = segment;
        }
        // Waking happens here, and the two assertions after it confirm that it ran with the
        // segments in place.
        owner->SetActive(true);
        ASSERT_EQ(m_Display, MeterSegmentsDisplay::instance);
        ASSERT_NE(nullptr, m_Display->fillSequence);
        // The same 72 is used as the meter's value in the full case of the swipe test.
        RaceContext::meterMax = 72;
    }

    MeterSegment* Segment(std::int32_t i) { return m_Display->segments->At(i); }
    std::vector<bool> Lit()
    {
        std::vector<bool> lit;
        for (std::int32_t i = 0; i < 3; ++i)
            lit.push_back(Segment(i)->litObject->get_gameObject()->get_activeSelf());
        return lit;
    }
    // Index 0 comes first, as in Lit, so both can be compared with a step's expected lists
    // directly.
    std::vector<bool> Bursts()
    {
        std::vector<bool> playing;
        for (std::int32_t i = 0; i < 3; ++i)
            playing.push_back(Playing(Segment(i)->burst));
        return playing;
    }
    // Playing turns false at once, even while old particles are still alive, because a stopped
    // system no longer emits. Without this a burst from an earlier step would be taken for a new
    // one.
    void StopBursts()
    {
        for (std::int32_t i = 0; i < 3; ++i)
            Segment(i)->burst->Stop(true);
    }

    MeterSegmentsDisplay* m_Display = nullptr;
};

TEST_F(MeterSegmentsTest, StagesLitSegmentsAndBurstsFollowTheLevel)
{
    struct Step
    {
        float level;
        std::int32_t stage;
        std::vector<bool> lit;
        std::vector<bool> bursts;
    };
    // The steps run in order on one display, because a burst depends on the stage before it: only
    // a rise plays one, and only for the top segment reached. The stage is the whole part of level
    // / 0.33333, so 0.7 gives 2.1 and stage 2, 0.4 gives 1.2 and stage 1, and 0.34 gives 1.02,
    // just enough for stage 1.
    const Step steps[] = {
        // 0 straight to 2: only segment 1's burst.
        {0.7f, 2, {true, true, false}, {false, true, false}},
        // A fall lights segment 0 only, without a burst.
        {0.4f, 1, {true, false, false}, {false, false, false}},
        // 0.99 / 0.33333 = 2.97.
        {0.99f, 2, {true, true, false}, {false, true, false}},
        {0.0f, 0, {false, false, false}, {false, false, false}},
        {0.34f, 1, {true, false, false}, {true, false, false}},
        // Bad levels change nothing.
        {std::numeric_limits<float>::quiet_NaN(), 1, {true, false, false}, {false, false, false}},
        {-0.5f, 1, {true, false, false}, {false, false, false}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(testing::Message() << "level " << step.level);
        // Done before the level is set, so that the bursts read afterwards were started by this
        // step alone.
        StopBursts();
        m_Display->OnMeterLevel(step.level);
        EXPECT_EQ(step.stage, m_Display->get_stage());
        EXPECT_EQ(step.lit, Lit());
        EXPECT_EQ(step.bursts, Bursts());
    }
    // The fill sequence stands at level x 3: the first fill at 0.34 of its second.
    EXPECT_NEAR(1.02f, m_Display->fillSequence->m_Position, 1e-4f);
    // The highest level was 0.99, still stage 2, so the full event must not have been sent.
    EXPECT_TRUE(Names(m_Log).empty());
}

TEST_F(MeterSegmentsTest, AFullMeterFlashesRightToLeftOnceAndEndsOnMissesTouchesAndBoostEnds)
{
    m_Display->Open();
    StopBursts();
    // The same full level is sent three times; the log checked below must still hold a single full
    // event.
    for (int i = 0; i < 3; ++i)
        EventMessenger<float>::Broadcast(EventNames::MeterLevelEvent(), 1.0f,
                                         Kelvandor::BroadcastMode::ListenerOptional);
    EXPECT_EQ(3, m_Display->get_stage());
    EXPECT_TRUE(m_Display->get_isFull());
    EXPECT_EQ((std::vector<bool>{true, true, true}), Lit());
    EXPECT_EQ(std::vector<std::string>{"FullMeterEvent()"}, Names(m_Log));
    // Segment 2 at once, 1 after 0.13 s, 0 after 0.26 s.
    auto fullColoured = [this](std::int32_t i)
    { return Near(kFull, Segment(i)->graphic->get_color()) || Playing(Segment(i)->burst); };
    EXPECT_TRUE(fullColoured(2));
    EXPECT_FALSE(Playing(Segment(1)->burst));
    EXPECT_FALSE(Playing(Segment(0)->burst));
    // Eight frames reach 0.16 s, past segment 1's start at 0.13 s but short of segment 0's at 0.26
    // s.
    RunSeconds(0.16, 0.02);
    EXPECT_TRUE(Playing(Segment(1)->burst));
    EXPECT_FALSE(Playing(Segment(0)->burst));
    // Now 0.30 s in all, past 0.26 s.
    RunSeconds(0.14, 0.02);
    EXPECT_TRUE(Playing(Segment(0)->burst));
    // 0.13 s after the last step the cycle starts over.
    RunSeconds(0.14, 0.02);
    // The first cycle ends at 0.26 + 0.13 = 0.39 s and the clock stands at about 0.44 s, so
    // exactly one cycle has been completed.
    EXPECT_EQ(1, m_Display->fullCycle);

    // One event that may end the full state. The sender is a plain function pointer, so the
    // lambdas in the table can't capture anything and have to go through the global messenger.
    struct Ending
    {
        const char* what;
        bool ends;
        void (*send)();
    };
    // Missing and touching work in opposite ways: a missed note ends the full state and a missed
    // obstacle doesn't, while a touched obstacle ends it and a touched note doesn't. A touch
    // counts only when it comes from RacerPartA.
    const Ending endings[] = {
        {"missed obstacle", false,
         []
         {
             EventMessenger<Kelvandor::BeatEvent*>::Broadcast(
                 EventNames::NoteMissed(), Beat(2), Kelvandor::BroadcastMode::ListenerOptional);
         }},
        {"note touched by the racer", false,
         []
         {
             EventMessenger<System::String*, Kelvandor::BeatEvent*>::Broadcast(
                 EventNames::BeatObjectTouched(), Kelvandor::RacerParts::RacerPartA(), Beat(0),
                 Kelvandor::BroadcastMode::ListenerOptional);
         }},
        {"obstacle touched by another part", false,
         []
         {
             EventMessenger<System::String*, Kelvandor::BeatEvent*>::Broadcast(
                 EventNames::BeatObjectTouched(), Kelvandor::RacerParts::RacerPartB(), Beat(3),
                 Kelvandor::BroadcastMode::ListenerOptional);
         }},
        {"missed note", true,
         []
         {
             EventMessenger<Kelvandor::BeatEvent*>::Broadcast(
                 EventNames::NoteMissed(), Beat(1), Kelvandor::BroadcastMode::ListenerOptional);
         }},
        {"obstacle touched by the racer", true,
         []
         {
             EventMessenger<System::String*, Kelvandor::BeatEvent*>::Broadcast(
                 EventNames::BeatObjectTouched(), Kelvandor::RacerParts::RacerPartA(), Beat(2),
                 Kelvandor::BroadcastMode::ListenerOptional);
         }},
        {"boost over", true, [] { Broadcast(EventNames::BoostOver()); }},
        {"boost reset", true, [] { Broadcast(EventNames::BoostReset()); }},
    };
    for (const Ending& ending : endings)
    {
        SCOPED_TRACE(ending.what);
        // Flag and stage are put back by hand so that the next full level is a fresh rise from
        // stage 2 to 3. After a case that doesn't end the full state the display is still full,
        // and a repeated full level would start nothing.
        m_Display->isFull = false;
        m_Display->stage = 2;
        m_Display->ShowLevel(1.0f);
        // Longer than 0.26 s, so the flash has reached all three segments and the ending has
        // something to undo on each.
        RunSeconds(0.3, 0.02);
        // Drops the full event just sent, leaving only what the ending itself causes.
        m_Log->Clear();
        ending.send();
        EXPECT_EQ(!ending.ends, m_Display->get_isFull());
        if (ending.ends)
        {
            EXPECT_EQ(std::vector<std::string>{"FullMeterEndedEvent()"}, Names(m_Log));
            for (std::int32_t i = 0; i < 3; ++i)
            {
                // No frame runs between the event and this check: colours and bursts have to be
                // reset within the broadcast.
                EXPECT_TRUE(Near(kSelect, Segment(i)->graphic->get_color())) << i;
                EXPECT_FALSE(Playing(Segment(i)->burst)) << i;
            }
        }
    }
}

TEST_F(MeterSegmentsTest, DuringABoostTheJoltsAreSetAtOnceWithTheCurrentSegmentsStrength)
{
    RaceContext::boostActive = true;
    // Level 0.5 is stage 1 as well (0.5 / 0.33333 = 1.5), so the call changes no stage and only
    // the jolt is seen.
    m_Display->stage = 1;
    // 0.5 mod 0.33 = 0.17: up to 1.02 for segment 1, up to 2 for segment 0.
    m_Display->ShowLevel(0.5f);
    for (std::int32_t i = 0; i < 2; ++i)
    {
        const Vector2 at = Segment(i)->rect->get_anchoredPosition();
        // Segments below the current one jolt at a fixed strength of 2; the current one's strength
        // grows with how far the level is into it.
        const float limit = i == 0 ? 2.0f : std::fmod(0.5f, 0.33f) * 6.0f;
        SCOPED_TRACE(i);
        // The offset is random within the limit, so the test checks a range around the base
        // position. The base x is 80 * i + 90: 90 for segment 0 and 170 for segment 1, which may
        // therefore stand between 168.98 and 171.02. The base y is -96 for both.
        EXPECT_LE(std::abs(at.x - (80.0f * static_cast<float>(i) + 90.0f)), limit + 1e-4f);
        EXPECT_LE(std::abs(at.y + 96.0f), limit + 1e-4f);
        // KillTweensOf returns how many tweens it ended; zero shows that the position was written
        // directly.
        EXPECT_EQ(0, TweenKit::Tweens::KillTweensOf(Segment(i)->rect));
    }
    // Segment 2 is past the level: not moved.
    EXPECT_EQ(0.0f, Segment(2)->rect->get_anchoredPosition().x);

    // Outside a boost a hit jolts with a tween back to the base.
    RaceContext::boostActive = false;
    // Called as the handler itself, without a broadcast, since this test never opens the display.
    m_Display->OnBeatEffect();
    EXPECT_EQ(1, TweenKit::Tweens::KillTweensOf(Segment(1)->rect));
}

TEST_F(MeterSegmentsTest, ADownSwipeRequestsTheBoostsTheMeterAllows)
{
    m_Display->Open();
    struct Case
    {
        const char* what;
        std::int32_t stage;
        bool boostActive;
        std::int32_t meter;
        bool raceOver;
        std::vector<std::string> events;
    };
    // A request needs at least stage 1 and no running boost, and at full also a race that isn't
    // over. A full meter sends two events, with FullMeterBoost() before MeterSegmentUsed(); the
    // vectors compare that order too.
    const Case cases[] = {
        {"below stage 1", 0, false, 10, false, {}},
        {"during a boost", 2, true, 40, false, {}},
        {"stage 1", 1, false, 20, false, {"MeterSegmentUsed()"}},
        {"stage 2", 2, false, 40, false, {"MeterSegmentUsed()"}},
        {"full", 3, false, 72, false, {"FullMeterBoost()", "MeterSegmentUsed()"}},
        {"full after the race", 3, false, 72, true, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Log->Clear();
        // Written directly instead of through ShowLevel, so that no change of level adds full or
        // ended events to the log.
        m_Display->stage = c.stage;
        RaceContext::boostActive = c.boostActive;
        RaceContext::meter = c.meter;
        RaceContext::raceOver = c.raceOver;
        // A request copies the checkpoint into the preview. 17 matches none of the meter values
        // and the preview starts at -1, so finding 17 there proves the copy took place.
        RaceContext::meterCheckpoint = 17;
        RaceContext::meterPreview = -1;
        SwipeDown();
        EXPECT_EQ(c.events, Names(m_Log));
        if (!c.events.empty())
        {
            EXPECT_EQ(17, RaceContext::meterPreview.Get());
        }
    }
    // Closed, a swipe asks nothing.
    m_Display->Close();
    m_Log->Clear();
    // The last case left the race over. With this and the values below, the state is that of the
    // stage 2 case, which did send a request.
    RaceContext::raceOver = false;
    RaceContext::meter = 40;
    m_Display->stage = 2;
    // The display held the only swipe handler, so closing it leaves the delegate null; SwipeDown
    // can't be used from here on.
    EXPECT_EQ(nullptr, Kelvandor::InputEvents::onSwipeDown);
    // Closing cuts off only the swipe. The request method itself doesn't check for an open panel
    // and still sends its event.
    m_Display->RequestBoost();
    EXPECT_EQ(std::vector<std::string>{"MeterSegmentUsed()"}, Names(m_Log));
}

TEST_F(MeterSegmentsTest, WithoutATutorialPanelTheDownHintDoesNothingAndLogsOnce)
{
    // The conditions hold: boost available, no boosts taken yet.
    RaceContext::boostEnded = true;
    RaceContext::refillCount = 0;
    // Has to exist before the first level, since the message comes once and the later calls stay
    // silent.
    ReportCapture report;
    // Up to stage 1, back to 0, up to stage 2, then the boost's return: several occasions for the
    // hint, yet one message in the report.
    m_Display->ShowLevel(0.4f);
    m_Display->ShowLevel(0.0f);
    m_Display->ShowLevel(0.7f);
    m_Display->OnBoostAvailable();
    EXPECT_FALSE(m_Display->downHintShown);
    EXPECT_EQ(1, report.CountContaining("down-swipe hint"));
    EXPECT_EQ(2, m_Display->get_stage());
}

TEST_F(MeterSegmentsTest, TheDownHintIsAskedForOnlyUntilMoreThanTwoBoostsWereTaken)
{
    // A registry with the tutorial panel, whose hint root has the down
    // trail and the kept marker.
    GameObject* registryOwner = Keep(Make("Registry", nullptr, false));
    // The registry stays inactive until the tutorial panel and its hint are complete; switching it
    // on sets the static instance through which the panel can be found.
    auto* registry = registryOwner->AddComponent<Kelvandor::SceneObjectRegistry>();
    GameObject* panelOwner = Make("Tutorial", registryOwner->get_transform());
    panelOwner->AddComponent<RectTransform>();
    auto* tutorial = panelOwner->AddComponent<Kelvandor::TutorialPanel>();
    GameObject* hint = Make("Hint", panelOwner->get_transform());
    hint->AddComponent<RectTransform>();
    hint->AddComponent<OrvixEngine::CanvasGroup>();
    for (const char* name : {Kelvandor::ScreenTexts::TutorialHintDownName,
                             Kelvandor::ScreenTexts::TutorialHintKeepName})
        Make(name, hint->get_transform())->AddComponent<RectTransform>();
    hint->SetActive(false);
    tutorial->hintRoot = hint->GetComponent<RectTransform>();
    registryOwner->SetActive(true);
    ASSERT_EQ(registry, Kelvandor::SceneObjectRegistry::instance);

    // The player's record of boosts taken in earlier races, not woken: only
    // its record is read.
    auto* store = Keep(Make("Players", nullptr, false))->AddComponent<Kelvandor::PlayerStore>();
    store->data = ScriptNew<Kelvandor::PlayerRecord>();
    // Set by hand, because the store's object is inactive and never wakes to do it.
    Kelvandor::PlayerStore::Instance = store;
    OrvixEngine::Transform* downTrail =
        hint->get_transform()->Find(ScriptStringNew(Kelvandor::ScreenTexts::TutorialHintDownName));
    ASSERT_NE(nullptr, downTrail);

    struct Case
    {
        std::int32_t earlierBoosts;
        std::int32_t boostsThisRace;
        bool asked;
    };
    // The sum of both counts decides, not either alone: 2 + 0, 0 + 2 and 1 + 1 still ask, while 3
    // + 0, 2 + 1 and 1 + 2 don't.
    const Case cases[] = {{0, 0, true},  {2, 0, true},  {0, 2, true},  {1, 1, true},
                          {3, 0, false}, {0, 3, false}, {2, 1, false}, {1, 2, false}};
    RaceContext::boostEnded = true;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.earlierBoosts << " + " << c.boostsThisRace);
        store->data->totalCountB = c.earlierBoosts;
        RaceContext::refillCount = c.boostsThisRace;
        // Back to stage 0 first, so that 0.4 below is a rise again. The flag and the two objects
        // are cleared after this call, so nothing it does can leak into the checks.
        m_Display->ShowLevel(0.0f);
        m_Display->downHintShown = false;
        hint->SetActive(false);
        downTrail->get_gameObject()->SetActive(false);
        // Stage 1 by the meter, and again when the boost is available.
        m_Display->ShowLevel(0.4f);
        ASSERT_EQ(1, m_Display->get_stage());
        EXPECT_EQ(c.asked, m_Display->downHintShown);
        EXPECT_EQ(c.asked, hint->get_activeSelf());
        EXPECT_EQ(c.asked, downTrail->get_gameObject()->get_activeSelf());
        // Hidden again at an unchanged stage 1, so that the check after OnBoostAvailable sees only
        // what that second path does.
        hint->SetActive(false);
        m_Display->downHintShown = false;
        m_Display->OnBoostAvailable();
        EXPECT_EQ(c.asked, hint->get_activeSelf()) << "on the boost's return";
    }
    // While a boost runs (its end not yet reached) the hint waits.
    store->data->totalCountB = 0;
    // Counts of 0 + 0 would ask for the hint, so the unfinished boost is the only thing that can
    // hold it back.
    RaceContext::refillCount = 0;
    m_Display->ShowLevel(0.0f);
    m_Display->downHintShown = false;
    hint->SetActive(false);
    RaceContext::boostEnded = false;
    m_Display->ShowLevel(0.4f);
    EXPECT_FALSE(m_Display->downHintShown);
    EXPECT_FALSE(hint->get_activeSelf());
    // MeterTest::TearDown doesn't clear these two statics. A registry left behind would also give
    // the test without a tutorial panel a stale one to look in.
    Kelvandor::PlayerStore::Instance = nullptr;
    Kelvandor::SceneObjectRegistry::instance = nullptr;
}

// Builds the ring display under an inactive owner, for the same reason as the segments: its
// objects must be in place when it wakes. Unlike there, SetUp also opens it, so each test starts
// with its listeners registered.
class MeterRingTest : public MeterTest
{
protected:
    void SetUp() override
    {
        MeterTest::SetUp();
        GameObject* owner = Keep(Make("MeterRing", nullptr, false));
        m_Ring = owner->AddComponent<MeterRingDisplay>();
        ASSERT_NE(nullptr, m_Ring);
        OrvixEngine::Transform* at = owner->get_transform();
        m_Ring->panelObject = RectChild("Panel", at)->get_gameObject();
        OrvixEngine::Transform* panel = m_Ring->panelObject->get_transform();
        m_Ring->shrinkBar = RectChild("Bar", panel)->get_gameObject();
        m_Ring->pulseTargetA = RectChild("PulseA", panel)->get_gameObject();
        m_Ring->levelRingObject = RectChild("LevelRing", panel)->get_gameObject();
        m_Ring->stepRingObject = RectChild("StepRing", panel)->get_gameObject();
        GameObject* overlay = RectChild("Overlay", panel)->get_gameObject();
        overlay->AddComponent<OrvixEngine::UI::RawImage>();
        overlay->AddComponent<Kelvandor::RawImagePulse>();
        overlay->SetActive(false);
        m_Ring->fullOverlayObject = overlay;
        m_Ring->fullObject = RectChild("Full", panel)->get_gameObject();
        m_Ring->fullObject->SetActive(false);
        m_Ring->pulseTargetB = RectChild("PulseB", panel);
        m_Ring->glowRing =
            RectChild("Glow", panel)->get_gameObject()->AddComponent<OrvixEngine::UI::Image>();
        m_Ring->stageParticles = Make("Stage", panel)->AddComponent<ParticleSystem>();
        owner->SetActive(true);
        ASSERT_EQ(m_Ring, MeterRingDisplay::instance);
        // Stopped after waking, so that a later Playing can only come from a rise in stage.
        m_Ring->stageParticles->Stop(true);
        m_Ring->Open();
    }

    // SetUp assigns only the ring's object; the display fetches this transform from it by itself.
    float StepSize() { return m_Ring->stepRing->get_sizeDelta().x; }
    float GlowSize() { return m_Ring->glowRing->GetComponent<RectTransform>()->get_sizeDelta().x; }
    // Goes through the messenger, so it has an effect only while the display's listeners are
    // registered.
    void Level(float level)
    {
        EventMessenger<float>::Broadcast(EventNames::MeterLevelEvent(), level,
                                         Kelvandor::BroadcastMode::ListenerOptional);
    }

    MeterRingDisplay* m_Ring = nullptr;
};

TEST_F(MeterRingTest, TheStepRingJumpsFlashesAtTheOldStageAndReplaysTheParticlesOnce)
{
    // Below the first third: the level ring follows at once, 0.2 * 280 = 56, but stage and
    // particles stay as they were.
    Level(0.2f);
    EXPECT_EQ(0, m_Ring->stage);
    EXPECT_NEAR(56.0f, m_Ring->levelRing->get_sizeDelta().x, 1e-3f);
    EXPECT_FALSE(Playing(m_Ring->stageParticles));

    Level(0.7f);
    EXPECT_EQ(2, m_Ring->stage);
    EXPECT_EQ(180.0f, StepSize());
    // 0.333333 * 280 + 30 is about 123.33, the size for one stage, although the level went from 0
    // straight to stage 2 and the step ring already has that stage's size.
    EXPECT_NEAR(0.333333f * 1.0f * 280.0f + 30.0f, GlowSize(), 1e-3f);
    EXPECT_TRUE(m_Ring->glowRing->get_gameObject()->get_activeSelf());
    EXPECT_TRUE(Playing(m_Ring->stageParticles));
    // The flash fades in and out, then the glow is hidden.
    RunSeconds(0.7, 0.02);
    EXPECT_FALSE(m_Ring->glowRing->get_gameObject()->get_activeSelf());

    // Down to 0: no flash, the step ring gone.
    m_Ring->stageParticles->Stop(true);
    // The particles were stopped just before, so their staying off shows that a fall doesn't
    // replay them.
    Level(0.0f);
    EXPECT_EQ(0, m_Ring->stage);
    EXPECT_EQ(0.0f, StepSize());
    EXPECT_FALSE(m_Ring->glowRing->get_gameObject()->get_activeSelf());
    EXPECT_FALSE(Playing(m_Ring->stageParticles));
    EXPECT_TRUE(Names(m_Log).empty());
}

TEST_F(MeterRingTest, TheFullStateShowsOnceAndEndsOnNoteMissesRacerObstaclesAndZero)
{
    // The second full level must change nothing; the log below holds the full event once.
    Level(1.0f);
    Level(1.0f);
    EXPECT_TRUE(m_Ring->isFull);
    EXPECT_EQ(278.0f, StepSize());
    EXPECT_TRUE(m_Ring->fullObject->get_activeSelf());
    EXPECT_FALSE(m_Ring->levelRingObject->get_activeSelf());
    EXPECT_EQ(std::vector<std::string>{"FullMeterEvent()"}, Names(m_Log));

    // Going through 0.5 leaves stage 3, so the next 1.0 is a new rise to full. The events sent on
    // the way are cleared, and what follows starts from an empty log.
    auto refill = [this]
    {
        Level(0.5f);
        Level(1.0f);
        m_Log->Clear();
    };
    refill();
    // A missed obstacle first: the ring has to stay full, so that the note after it is what ends
    // the state.
    EventMessenger<Kelvandor::BeatEvent*>::Broadcast(EventNames::NoteMissed(), Beat(3),
                                                     Kelvandor::BroadcastMode::ListenerOptional);
    EXPECT_TRUE(m_Ring->isFull);
    EventMessenger<Kelvandor::BeatEvent*>::Broadcast(EventNames::NoteMissed(), Beat(0),
                                                     Kelvandor::BroadcastMode::ListenerOptional);
    EXPECT_FALSE(m_Ring->isFull);
    EXPECT_EQ(std::vector<std::string>{"FullMeterEndedEvent()"}, Names(m_Log));
    // The level ring, hidden while full, comes back at once and the overlay is off, with no frame
    // run in between.
    EXPECT_TRUE(m_Ring->levelRingObject->get_activeSelf());
    EXPECT_FALSE(m_Ring->fullOverlayObject->get_activeSelf());

    refill();
    EventMessenger<System::String*, Kelvandor::BeatEvent*>::Broadcast(
        EventNames::BeatObjectTouched(), Kelvandor::RacerParts::RacerPartA(), Beat(2),
        Kelvandor::BroadcastMode::ListenerOptional);
    EXPECT_FALSE(m_Ring->isFull);

    refill();
    // An empty meter ends the full state without any beat event, sends the ended event once and
    // shrinks the step ring to nothing.
    Level(0.0f);
    EXPECT_FALSE(m_Ring->isFull);
    EXPECT_EQ(0.0f, StepSize());
    EXPECT_EQ(std::vector<std::string>{"FullMeterEndedEvent()"}, Names(m_Log));
}

TEST_F(MeterRingTest, RemovingTheListenersTwiceDoesNothingTheSecondTime)
{
    m_Ring->Close();
    EXPECT_FALSE(m_Ring->listenersRegistered);
    EXPECT_EQ(nullptr, Kelvandor::InputEvents::onSwipeDown);
    // Close has already removed them and cleared the flag; this second call has to find it false
    // and leave everything alone.
    m_Ring->RemoveListeners();
    EXPECT_FALSE(m_Ring->listenersRegistered);
    // With the listeners gone the broadcast reaches nobody, so the stage stays 0 where an open
    // ring would go to 2.
    Level(0.7f);
    EXPECT_EQ(0, m_Ring->stage);
    // Once slid out, the panel is switched off.
    RunSeconds(0.6, 0.02);
    EXPECT_FALSE(m_Ring->panelObject->get_activeSelf());
}
} // namespace MeterDisplaysTests
