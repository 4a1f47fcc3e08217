// The race controller's energy, refill, boost and chaser timing, and the
// operations of the game states, on a fixed 60 frames per second clock with
// the tween kit stepped by its driver and events through the real messenger.
#include "Scripts/Game/Boot/DebugPanel.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/TweenTargets.h"
#include "Scripts/Game/Race/InputEvents.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/RacerEntry.h"
#include "Scripts/Game/Race/Tables/RaceTuningTable.h"

#include "Platform/TweenKit/Tween.h"
#include "Platform/TweenKit/Tweens.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using namespace KelvandorTests;
using Kelvandor::BroadcastMode;
using Kelvandor::EventMessenger;
using Kelvandor::RaceContext;
using Kelvandor::RaceController;
using Kelvandor::RaceLane;
namespace EventNames = Kelvandor::EventNames;

// One frame in seconds. Sixty steps make one second, and the tests leave a margin around each
// expected time because it seldom falls exactly on a frame.
constexpr double kFrame = 1.0 / 60.0;

// Builds one row of the chaser's delay table: the wait in seconds and its relative weight in the
// draw.
Kelvandor::WarningDelay* Delay(float seconds, std::int32_t weight)
{
    auto* entry = ScriptNew<Kelvandor::WarningDelay>();
    entry->delay = seconds;
    entry->weight = weight;
    return entry;
}

// Gives each test a fresh controller with known tuning and a log of the events it sends. Much of
// the state is static, so it is set by hand before each test and put back afterwards.
class RaceEnergyTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        Kelvandor::TweenTargets::Register();
        // The running list may not exist yet. Tweens left by an earlier test would go on writing
        // to the shared race record, so they are killed first.
        if (TweenKit::Tweens::s_Running != nullptr)
        {
            for (TweenKit::Tween* tween : *TweenKit::Tweens::s_Running)
                tween->Kill();
        }
        // Steps the kit once after the kills without moving time, before this test creates tweens
        // of its own.
        TweenKit::Tweens::Update(0.0f);
        // Has to come before the controller is made: it answers events without StartRaceInput
        // having been called, so clearing the table later would cut it off.
        Kelvandor::EventMessengerTable::listeners->Clear();
        Kelvandor::InputEvents::onLaneLeft = nullptr;
        Kelvandor::InputEvents::onLaneRight = nullptr;
        RaceContext::mode = 0;
        RaceContext::inMenu = false;
        RaceContext::tutorialActive = false;
        RaceContext::chaserGone = false;
        RaceContext::lane = 1;
        RaceContext::speed = 20.0f;
        RaceContext::meterMax = 300;
        RaceContext::meterGrowth = 0.1f;
        auto* racer = ScriptNew<Kelvandor::RacerDefinition>();
        RaceContext::racerRecord = racer;
        m_Controller = Keep(Make("Race"))->AddComponent<RaceController>();
        ASSERT_NE(nullptr, m_Controller);
        // Comes before the tuning values below, so the reset cannot overwrite them.
        m_Controller->ResetRace();
        // A full energy of 1 over 16 seconds gives the base drain of 0.0625 per second that the
        // drain test expects.
        m_Controller->energyDuration = 16.0f;
        m_Controller->energyMax = 1.0f;
        // Three equal weights of 33 add up to 99, so each delay has a chance of one in three. The
        // longest delay is 3 s, which is why several tests run a little longer than that.
        m_Controller->warningDelays = ScriptNew<Kelvandor::RecordList<Kelvandor::WarningDelay*>>();
        m_Controller->warningDelays->Add(Delay(1.0f, 33));
        m_Controller->warningDelays->Add(Delay(2.0f, 33));
        m_Controller->warningDelays->Add(Delay(3.0f, 33));
        m_Log = Root(ScriptNew<CallLog>());
        // Each recorder is named after its event's text, which lets Count look an event up by that
        // name. Events that carry arguments are not logged.
        for (System::String* name :
             {EventNames::EnergyLow(), EventNames::EnergyNormal(), EventNames::ChaserTick(),
              EventNames::BoostWindDown(), EventNames::BoostOver(), EventNames::RefillEnded(),
              EventNames::BoostEffectEnded(), EventNames::BoostReset(),
              EventNames::ChaserInRacerLane(), EventNames::ChaserOffRacerLane()})
            EventMessenger<>::AddListener(
                name, NewRecorder(ScriptStringToUTF8(name).c_str(), m_Log)->Callback<>());
    }

    // Stops the controller's input, tweens and boost while it still exists, then clears the static
    // references to objects of this test, and leaves the base tear-down for last.
    void TearDown() override
    {
        m_Controller->StopRaceInput();
        m_Controller->KillTweens();
        m_Controller->CancelBoost();
        Kelvandor::EventMessengerTable::listeners->Clear();
        RaceContext::raceController = nullptr;
        RaceContext::racerRecord = nullptr;
        Kelvandor::DebugPanel::instance = nullptr;
        // The race record is process-wide: later tests see its start values.
        RaceContext::StaticCtor();
        GameScriptTest::TearDown();
    }

    // Counts how often an event without arguments was logged since the last Clear. The brackets
    // are added here, so callers pass the bare name, and the whole entry must match.
    int Count(const char* text) const
    {
        const std::vector<std::string> texts = Texts(m_Log);
        return static_cast<int>(std::count(texts.begin(), texts.end(), std::string(text) + "()"));
    }

    // Made anew in SetUp.
    RaceController* m_Controller = nullptr;
    // Rooted in SetUp, as the fixture keeps it only as a plain pointer between calls.
    CallLog* m_Log = nullptr;
};

// Calls EnergyStep directly instead of running frames, so nothing but the drain touches the
// energy.
TEST_F(RaceEnergyTest, TheDrainFollowsTheDifficultyAndStaysInItsBounds)
{
    struct Case
    {
        float difficulty;
        float perSecond;
    };
    // Difficulty 1 doubles the drain. After 60 steps the energy is 1 - 1/16 = 0.9375 in the first
    // case and 1 - 2/16 = 0.875 in the second.
    for (const Case c : {Case{0.0f, 1.0f / 16.0f}, Case{1.0f, 2.0f / 16.0f}})
    {
        RaceContext::energy = 1.0f;
        m_Controller->difficulty = c.difficulty;
        for (int frame = 0; frame < 60; ++frame)
            m_Controller->EnergyStep(static_cast<float>(kFrame));
        // The tolerance covers the rounding of 60 float subtractions.
        EXPECT_NEAR(1.0f - c.perSecond, RaceContext::energy.Get(), 1e-4) << c.difficulty;
    }
    // A drain past empty stops at 0; energy above the maximum is brought down to it.
    RaceContext::energy = 0.01f;
    // Difficulty is still 1 from the last case, so a whole second would take 0.125 from the 0.01
    // that is left.
    m_Controller->EnergyStep(1.0f);
    EXPECT_FLOAT_EQ(0.0f, RaceContext::energy.Get());
    RaceContext::energy = 1.5f;
    m_Controller->EnergyStep(static_cast<float>(kFrame));
    EXPECT_FLOAT_EQ(1.0f, RaceContext::energy.Get());
}

// Sets one flag at a time and clears it again, so each must hold the drain by itself.
TEST_F(RaceEnergyTest, EachOfTheSevenFlagsHoldsTheDrain)
{
    using Set = void (*)(RaceController*, bool);
    // Some flags are static and others belong to the controller, so each setter receives the
    // controller and uses it only if needed. The lambdas capture nothing, which lets them convert
    // to plain function pointers.
    const std::vector<std::pair<const char*, Set>> flags = {
        {"inMenu", [](RaceController*, bool on) { RaceContext::inMenu = on; }},
        {"shieldActive", [](RaceController*, bool on) { RaceContext::shieldActive = on; }},
        {"refillActive", [](RaceController*, bool on) { RaceContext::refillActive = on; }},
        {"testMode", [](RaceController* c, bool on) { c->testMode = on; }},
        {"chaserGone", [](RaceController*, bool on) { RaceContext::chaserGone = on; }},
        {"noDrain", [](RaceController* c, bool on) { c->noDrain = on; }},
        {"boostActive", [](RaceController*, bool on) { RaceContext::boostActive = on; }},
    };
    for (const auto& [name, set] : flags)
    {
        // A value between the bounds, so that neither the stop at 0 nor the one at the maximum can
        // hide a change.
        RaceContext::energy = 0.6f;
        set(m_Controller, true);
        // Refill is the exception: it stops the drain too, but the same step then raises the
        // energy.
        const bool refilling = RaceContext::refillActive;
        m_Controller->EnergyStep(static_cast<float>(kFrame));
        if (!refilling)
            EXPECT_FLOAT_EQ(0.6f, RaceContext::energy.Get()) << name;
        else
            EXPECT_GT(RaceContext::energy.Get(), 0.6f) << name << " refills instead";
        set(m_Controller, false);
    }
}

// Walks the energy from normal to low and back and counts the events at each change. Each state is
// reported once on entry, not on each frame.
TEST_F(RaceEnergyTest, TheLowMarkStopsTheTickAndTheWayBackRestartsItAfterOneSecond)
{
    // Keeps the energy where the test puts it, so the changes of state come only from the writes
    // below.
    m_Controller->noDrain = true;
    RaceContext::energy = 0.9f;
    m_Controller->StartRaceInput();
    RunSeconds(0.1, kFrame);
    EXPECT_EQ(1, Count("EnergyNormal"));
    // Brings the total to 1.1 s, just past the first tick and well short of a second one, since
    // the shortest delay is another second.
    RunSeconds(1.0, kFrame);
    EXPECT_EQ(1, Count("ChaserTick")) << "first tick after 1 s";

    RaceContext::energy = 0.2f;
    RunSeconds(0.1, kFrame);
    EXPECT_EQ(0, RaceContext::energyState.Get());
    EXPECT_EQ(1, Count("EnergyLow"));
    m_Log->Clear();
    // Longer than the longest delay of 3 s, so a tick still pending from before the drop would
    // show up here.
    RunSeconds(4.0, kFrame);
    EXPECT_EQ(0, Count("ChaserTick")) << "no tick while low";
    EXPECT_EQ(0, Count("EnergyLow"));

    RaceContext::energy = 0.5f;
    // Half a second after the return the state is normal again but no tick has come. The next 0.6
    // s bring the total to 1.1 s and the tick with it.
    RunSeconds(0.5, kFrame);
    EXPECT_EQ(1, RaceContext::energyState.Get());
    EXPECT_EQ(1, Count("EnergyNormal"));
    EXPECT_EQ(0, Count("ChaserTick"));
    RunSeconds(0.6, kFrame);
    EXPECT_EQ(1, Count("ChaserTick"));

    // Stopping the race input cancels the pending tick.
    m_Log->Clear();
    m_Controller->StopRaceInput();
    RunSeconds(4.0, kFrame);
    EXPECT_EQ(0, Count("ChaserTick"));
    EXPECT_FALSE(m_Controller->energyOkReported);
}

// Invokes the lane callbacks by hand and runs no frames, so the energy state written here is not
// worked out again from the energy.
TEST_F(RaceEnergyTest, TheChaserMirrorsTheRacersLanesOnlyWhileTheEnergyIsLow)
{
    m_Controller->noDrain = true;
    m_Controller->StartRaceInput();
    RaceContext::chaserLane = 2;
    // Normal energy goes first: the chaser must stay in lane 2 there, before the low pass moves it
    // to 0 and then to 1.
    for (const std::int32_t state : {1, 0})
    {
        m_Log->Clear();
        RaceContext::energyState = state;
        // The lane is written before the callback runs, and the callback carries the same number.
        RaceContext::lane = 0;
        Kelvandor::InputEvents::onLaneLeft->Invoke(0);
        EXPECT_EQ(state == 0 ? 0 : 2, RaceContext::chaserLane.Get()) << state;
        EXPECT_EQ(1, Count(state == 0 ? "ChaserInRacerLane" : "ChaserOffRacerLane")) << state;
        RaceContext::lane = 1;
        Kelvandor::InputEvents::onLaneRight->Invoke(1);
        EXPECT_EQ(state == 0 ? 1 : 2, RaceContext::chaserLane.Get()) << state;
    }
    // The chaser's own report sets its lane whatever the energy.
    EventMessenger<RaceLane>::Broadcast(EventNames::ChaserLaneChanged(), RaceLane::Right,
                                        BroadcastMode::ListenerOptional);
    EXPECT_EQ(2, RaceContext::chaserLane.Get());
    m_Controller->StopRaceInput();
    // The controller was the only listener, so stopping its input leaves both lists null again.
    EXPECT_EQ(nullptr, Kelvandor::InputEvents::onLaneLeft);
    EXPECT_EQ(nullptr, Kelvandor::InputEvents::onLaneRight);
}

// Checks the weighted draw on its own first, then the step that uses it, in a race and in the
// tutorial.
TEST_F(RaceEnergyTest, TheChaserStepDrawsItsDelayByTheWeightsAndTicks)
{
    RaceContext::energy = 1.0f;
    // A fixed seed makes the draws repeat from run to run, so the bounds below cannot fail by
    // chance.
    SeedRandomState(GetGlobalRandomState(), 1234);
    int counts[3] = {0, 0, 0};
    // The result is an index into the delay table, not a time, so it can pick the counter
    // directly.
    for (int i = 0; i < 3000; ++i)
        counts[m_Controller->PickWarningDelay()] += 1;
    // 3000 draws over three equal weights give about 1000 each. The usual spread is near 26, so
    // 100 leaves ample room.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(1000, counts[i], 100) << "entry " << i;

    // Low energy moves weight from the first entry to the last.
    m_Controller->warningDelays->get_Item(0)->weight = 60;
    // By the plain weights of 60, 33 and 10 the first entry would win clearly. The last one coming
    // out ahead therefore shows the shift made by low energy.
    m_Controller->warningDelays->get_Item(2)->weight = 10;
    RaceContext::energy = 0.2f;
    int low[3] = {0, 0, 0};
    for (int i = 0; i < 3000; ++i)
        low[m_Controller->PickWarningDelay()] += 1;
    EXPECT_LT(low[0], low[2]);

    // A tick reschedules itself by name, except in the tutorial.
    m_Controller->ChaserStep();
    EXPECT_EQ(1, Count("ChaserTick"));
    // Just over the longest delay, so at least one more tick falls inside whichever entry was
    // drawn.
    RunSeconds(3.1, kFrame);
    EXPECT_GE(Count("ChaserTick"), 2);
    // Drops the call still pending under this name, so nothing left from the first half adds to
    // the counts of the tutorial half.
    m_Controller->CancelInvoke(RaceController::RefillInvokeName());
    m_Log->Clear();
    RaceContext::tutorialActive = true;
    m_Controller->ChaserStep();
    RunSeconds(3.1, kFrame);
    EXPECT_EQ(0, Count("ChaserTick"));
    // In the tutorial the step reports the chaser in the racer's lane instead of ticking, and does
    // so once.
    EXPECT_EQ(1, Count("ChaserInRacerLane"));
}

// The same request is sent twice, first with the chaser in lane 0 and the racer in lane 1, then
// with both in lane 1.
TEST_F(RaceEnergyTest, ASegmentSpentAwayFromTheChaserOnlyLowersTheMeter)
{
    RaceContext::meter = 150;
    // The meter drops to this preview value, from 150 to 50. The use is counted even though no
    // refill starts.
    RaceContext::meterPreview = 50;
    RaceContext::chaserLane = 0;
    EventMessenger<>::Broadcast(EventNames::BoostRequestEvent(), BroadcastMode::ListenerOptional);
    EXPECT_EQ(50, RaceContext::meter.Get());
    EXPECT_EQ(1, RaceContext::meterUses.Get());
    EXPECT_EQ(0, RaceContext::refillCount.Get());
    EXPECT_FALSE(RaceContext::refillActive.Get());
    EXPECT_EQ(nullptr, m_Controller->countdownSequence);

    // In the chaser's lane the segment starts a refill that runs to its end.
    EventMessenger<RaceLane>::Broadcast(EventNames::ChaserLaneChanged(), RaceLane::Middle,
                                        BroadcastMode::ListenerOptional);
    // A rate of 1 keeps the refill short and its length easy to work out.
    RaceContext::energyDrainRate = 1.0f;
    RaceContext::energy = 0.5f;
    EventMessenger<>::Broadcast(EventNames::BoostRequestEvent(), BroadcastMode::ListenerOptional);
    EXPECT_TRUE(RaceContext::refillActive.Get());
    EXPECT_EQ(1, RaceContext::refillCount.Get());
    // (2 + 0.5 - 1) / 1 = 1.5 s.
    RunSeconds(1.4, kFrame);
    EXPECT_TRUE(RaceContext::refillActive.Get());
    RunSeconds(0.2, kFrame);
    EXPECT_FALSE(RaceContext::refillActive.Get());
    // The refill ends at the full maximum, not at the 0.5 it started from.
    EXPECT_FLOAT_EQ(1.0f, RaceContext::energy.Get());
    EXPECT_EQ(1, Count("RefillEnded"));
}

// Runs the boost frame by frame and samples speed and meter at a quarter, half and three quarters
// of its 6 s, which are frames 90, 180 and 270.
TEST_F(RaceEnergyTest, AFullMeterBoostRunsSixSecondsOfSpeedShieldAndFallingMeter)
{
    RaceContext::meter = 300;
    RaceContext::energyDrainRate = 0.0625f;
    {
        // Limits the capture to the broadcast, so reports raised later in the run are not held
        // back.
        ReportCapture quiet;
        EventMessenger<>::Broadcast(EventNames::FullBoostRequestEvent(),
                                    BroadcastMode::ListenerOptional);
    }
    EXPECT_TRUE(RaceContext::shieldActive.Get());
    EXPECT_EQ(1, RaceContext::fullMeterBoosts.Get());
    std::vector<float> speeds;
    std::vector<std::int32_t> meters;
    bool shieldHeld = true;
    for (int frame = 1; frame <= 360; ++frame)
    {
        RunTestFrame(kFrame);
        if (frame == 180 || frame == 90 || frame == 270)
        {
            speeds.push_back(RaceContext::speedFactor);
            meters.push_back(RaceContext::meter);
        }
        // The last two frames are left out because rounding in the summed frame times may move the
        // end by a frame. The extra frame after the loop makes sure that the end has been passed.
        if (frame < 359)
            shieldHeld = shieldHeld && RaceContext::shieldActive;
    }
    EXPECT_TRUE(shieldHeld);
    RunTestFrame(kFrame);
    EXPECT_FALSE(RaceContext::shieldActive.Get());
    ASSERT_EQ(3u, speeds.size());
    // The second sample is the peak at 3 s. By the end the factor is back at its start value of
    // 0.8.
    EXPECT_NEAR(4.0f, speeds[1], 1e-4);
    EXPECT_NEAR(0.8f, RaceContext::speedFactor.Get(), 1e-4);
    // The bound is the halfway speed, 0.8 + 1.6 = 2.4. An out-cubic curve has covered 0.875 of its
    // way at half time, so a 3 s rise would be near 3.6 here, while a straight line would only
    // reach 2.4.
    EXPECT_GT(speeds[0], 0.8f + 0.5f * 3.2f) << "out-cubic rises fast";
    // The meter falls evenly from 300 by 50 a second: 225 after 1.5 s, 150 after 3 s and 75 after
    // 4.5 s. It holds whole numbers, hence the tolerance of 1.
    EXPECT_NEAR(225, meters[0], 1);
    EXPECT_NEAR(150, meters[1], 1);
    EXPECT_NEAR(75, meters[2], 1);
    EXPECT_EQ(0, RaceContext::meter.Get());
    EXPECT_EQ(1, Count("BoostWindDown"));
    EXPECT_EQ(1, Count("BoostOver"));
}

// Sends both gate events with the name of the collider that touched the gate. The racer's body and
// tail count, the chaser does not.
TEST_F(RaceEnergyTest, TheGatesActOnlyForTheRacersParts)
{
    RaceContext::hitsKind0 = 7;
    RaceContext::hitsKind1 = 3;
    m_Controller->songBoostDurations = nullptr;
    for (const char* collider : {"Chaser", "RacerBody", "RacerTail"})
    {
        // Each pass starts from a zero base and a running refill, so a gate that acts shows in
        // both.
        m_Controller->hitBase = 0;
        m_Controller->StartCountdown(5.0f);
        RaceContext::refillActive = true;
        EventMessenger<System::String*, System::String*>::Broadcast(
            EventNames::FinishGateReached(), ScriptStringNew(collider), ORVIX_STR("Gate"),
            BroadcastMode::ListenerOptional);
        const bool racer = std::string(collider) != "Chaser";
        // The finish gate stores the sum of both hit counts, 7 + 3 = 10, and also ends the refill.
        EXPECT_EQ(racer ? 10 : 0, m_Controller->hitBase) << collider;
        EXPECT_EQ(!racer, RaceContext::refillActive.Get()) << collider;
        m_Controller->KillTweens();
    }
    // The chaser goes first, while no gate sequence exists yet, so the null check below means
    // something for it.
    for (const char* collider : {"Chaser", "RacerBody"})
    {
        RaceContext::energy = 0.4f;
        RaceContext::boostActive = false;
        m_Controller->StartCountdown(5.0f);
        ReportCapture quiet;
        EventMessenger<System::String*, System::String*>::Broadcast(
            EventNames::LoopGateReached(), ScriptStringNew(collider), ORVIX_STR("Gate"),
            BroadcastMode::ListenerOptional);
        const bool racer = std::string(collider) != "Chaser";
        // The loop gate fills the energy from 0.4 to the maximum and starts the boost sequence,
        // even with no duration list set.
        EXPECT_FLOAT_EQ(racer ? 1.0f : 0.4f, RaceContext::energy.Get()) << collider;
        EXPECT_EQ(racer, m_Controller->gateSequence != nullptr) << collider;
        m_Controller->KillTweens();
    }
}

// Covers the two durations of a song, the fixed one of the tutorial, and a song with no entry.
TEST_F(RaceEnergyTest, TheBoostTimerRunsItsSongsDurationAndASecondKillsTheFirst)
{
    auto* entry = ScriptNew<Kelvandor::SongBoostDuration>();
    entry->songId = 1;
    entry->firstSeconds = 2.0f;
    entry->secondSeconds = 4.0f;
    m_Controller->songBoostDurations =
        ScriptNew<Kelvandor::RecordList<Kelvandor::SongBoostDuration*>>();
    m_Controller->songBoostDurations->Add(entry);
    RaceContext::songId = 1;

    m_Controller->StartBoostTimer(false);
    // Kept aside because the second start replaces gateSequence, and the kill has to be checked on
    // the old one.
    TweenKit::Sequence* first = m_Controller->gateSequence;
    RunSeconds(1.0, kFrame);
    m_Controller->StartBoostTimer(true);
    EXPECT_TRUE(first->m_IsKilled);
    // The first timer had 1 s left when the second began. The boost still running after 3.9 s
    // shows that the 4 s of the second timer count from its own start.
    RunSeconds(3.9, kFrame);
    EXPECT_TRUE(RaceContext::boostActive.Get());
    RunSeconds(0.2, kFrame);
    EXPECT_FALSE(RaceContext::boostActive.Get());
    EXPECT_TRUE(RaceContext::boostEnded.Get());
    // One event and not two: the killed timer must not report an end of its own.
    EXPECT_EQ(1, Count("BoostEffectEnded"));

    RaceContext::tutorialActive = true;
    m_Controller->StartBoostTimer(false);
    // The tutorial uses 0.3 s whatever the song's entry says, so the boost is on at 0.25 s and off
    // at 0.35 s.
    RunSeconds(0.25, kFrame);
    EXPECT_TRUE(RaceContext::boostActive.Get());
    RunSeconds(0.1, kFrame);
    EXPECT_FALSE(RaceContext::boostActive.Get()) << "0.3 s in the tutorial";
    RaceContext::tutorialActive = false;

    // The list has no row for this song. The boost then ends almost at once and the gap is
    // reported once.
    RaceContext::songId = 6;
    ReportCapture capture;
    m_Controller->StartBoostTimer(false);
    RunSeconds(0.05, kFrame);
    EXPECT_FALSE(RaceContext::boostActive.Get());
    EXPECT_EQ(1, capture.CountContaining("No boost duration for song 6"));
}

// The first calls run with no sequence made, so each of them must cope with null.
TEST_F(RaceEnergyTest, PauseResumeAndKillLeaveMissingOrEmptySequencesAlone)
{
    m_Controller->PauseTweens();
    m_Controller->ResumeTweens();
    m_Controller->KillTweens();
    m_Controller->CancelBoost();
    // A sequence with nothing in it is passed over: KillTweens leaves it unkilled.
    m_Controller->gateSequence =
        ScriptNew<TweenKit::Sequence>(ScriptNew<TweenKit::SequenceParams>());
    m_Controller->PauseTweens();
    m_Controller->KillTweens();
    EXPECT_FALSE(m_Controller->gateSequence->m_IsKilled);

    m_Controller->StartCountdown(1.0f);
    m_Controller->PauseTweens();
    // Twice the length of the countdown, so a pause that let time run on would end it here. After
    // the resume the full second is still to go.
    RunSeconds(2.0, kFrame);
    EXPECT_EQ(0, Count("RefillEnded"));
    m_Controller->ResumeTweens();
    RunSeconds(1.1, kFrame);
    EXPECT_EQ(1, Count("RefillEnded"));
    EXPECT_EQ(1, Count("BoostReset"));
}

// A run is flawless when the combo equals the number of notes, here 4 of 4, or when the debug
// panel forces it.
TEST_F(RaceEnergyTest, FlawlessRunsAndTheReviveRoutine)
{
    RaceContext::noteCount = 4;
    RaceContext::combo = 4;
    EXPECT_TRUE(m_Controller->IsFlawlessRun());
    RaceContext::combo = 3;
    EXPECT_FALSE(m_Controller->IsFlawlessRun());
    auto* panel = Keep(Make("Debug"))->AddComponent<Kelvandor::DebugPanel>();
    Kelvandor::DebugPanel::instance = panel;
    // The combo is still 3, so only the panel can turn the answer to true.
    panel->forceFlawlessRun = true;
    EXPECT_TRUE(m_Controller->IsFlawlessRun());

    RaceContext::energy = 0.0f;
    RaceContext::raceOver = true;
    RaceContext::chaserLane = 2;
    // The routine runs up to its first wait inside this call, so the checks below hold before a
    // frame has passed. It clears the race's end, fills the energy and puts the chaser back in the
    // middle lane.
    m_Controller->StartCoroutine(m_Controller->CreateReviveRoutine());
    EXPECT_TRUE(RaceContext::introRunning.Get());
    EXPECT_FALSE(RaceContext::raceOver.Get());
    EXPECT_FLOAT_EQ(1.0f, RaceContext::energy.Get());
    EXPECT_EQ(1, RaceContext::chaserLane.Get());
    // The intro lasts 3 s: still running after 2.9 s, over by 3.1 s.
    RunSeconds(2.9, kFrame);
    EXPECT_TRUE(RaceContext::introRunning.Get());
    RunSeconds(0.2, kFrame);
    EXPECT_FALSE(RaceContext::introRunning.Get());
}
} // namespace
