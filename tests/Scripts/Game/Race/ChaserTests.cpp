// The chaser: the follow distance the energy and the shield set, the lane
// handlers that mirror the racer only at low energy, its own lane switch on
// the tick, the launch that refuses lane moves and hides it, the finish
// (flattened, or left in place under the shield), the gate events by
// collider name and the pause and resume that need a running race. Frames of
// 20 ms on the engine's stepped clock.
#include "Scripts/Game/Race/Chaser.h"

#include "Platform/TweenKit/Tweens.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/TweenTargets.h"
#include "Scripts/Game/Race/AmbientMotion.h"
#include "Scripts/Game/Race/InputEvents.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace ChaserTests
{
using namespace KelvandorTests;
using Kelvandor::Chaser;
using Kelvandor::EventMessenger;
using Kelvandor::InputEvents;
using Kelvandor::RaceContext;
using Kelvandor::RaceLane;
using OrvixEngine::GameObject;
using OrvixEngine::Vector3;
using TweenKit::EaseType;

// The lanes the chaser reported, in order.
struct ChaserLaneProbe : System::Object
{
    // Static, so a test reads the reports without holding the listener that SetUp creates; it
    // outlives a test and has to be emptied between them.
    static inline std::vector<int> s_Lanes;
    void Ctor() {}
    void OnLane(RaceLane lane) { s_Lanes.push_back(static_cast<int>(lane)); }
};
ORVIX_SCRIPT_CLASS(ChaserLaneProbe, "KelvandorTests.dll", "KelvandorChaserTests")
{
    ORVIX_METHODS(OnLane);
    ORVIX_CONSTRUCTOR();
}

// Hands over the reports so far and empties the list, so that each case of a loop checks just the
// lanes reported since the last call.
std::vector<int> TakeLanes()
{
    std::vector<int> lanes = ChaserLaneProbe::s_Lanes;
    ChaserLaneProbe::s_Lanes.clear();
    return lanes;
}

// Degrees in (-180, 180].
float Signed(float degrees)
{
    // Euler angles read back from 0 up to 360, so a tilt of -4 arrives as 356 and 356 - 360 gives
    // -4 again. One turn at most is taken off.
    return degrees > 180.0f ? degrees - 360.0f : degrees;
}

// Builds a chaser under a runner, with a finish further on as its other parent. Race state, the
// input handlers and the chaser's instance are static, so both ends of a test put them back.
class ChaserTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        Kelvandor::TweenTargets::Register();
        // Puts the shared race state back to its starting values before the chaser is built. The
        // menu flag is then cleared, because the lane handlers do nothing while it is set.
        RaceContext::StaticCtor();
        RaceContext::inMenu = false;
        ChaserLaneProbe::s_Lanes.clear();
        EventMessenger<RaceLane>::AddListener(
            Kelvandor::EventNames::ChaserLaneChanged(),
            ScriptDelegateNew<Kelvandor::EventCallback<RaceLane>, &ChaserLaneProbe::OnLane>(
                ScriptNew<ChaserLaneProbe>()));

        m_Runner = Keep(Make("Runner"));
        // The runner at z 10 and the finish at z 200 give the two parents different origins, so a
        // wrong parent or a mix-up of local and world positions shows in the numbers.
        m_Runner->get_transform()->set_position(Vector3{0.0f, 0.0f, 10.0f});
        m_Finish = Keep(Make("Finish"));
        m_Finish->get_transform()->set_position(Vector3{0.0f, 0.0f, 200.0f});
        // Made inactive, so that the parents, the animator and the particles are all assigned
        // before SetActive(true) wakes the chaser; Begin follows once it is awake.
        GameObject* holder = Make("Chaser", m_Runner->get_transform(), false);
        GameObject* model = Make("Model", holder->get_transform());
        m_Spinner = model->AddComponent<Kelvandor::AxisSpinner>();
        // Spinning about y alone lets Turned read the run animation's progress from one angle.
        m_Spinner->axis = Vector3{0.0f, 1.0f, 0.0f};
        m_Chaser = holder->AddComponent<Chaser>();
        m_Chaser->normalParent = m_Runner->get_transform();
        m_Chaser->finishParent = m_Finish->get_transform();
        m_Chaser->runAnimator = m_Spinner;
        m_Chaser->dustParticles =
            Make("Dust", holder->get_transform())->AddComponent<OrvixEngine::ParticleSystem>();
        m_Chaser->trailParticles =
            Make("Trail", holder->get_transform())->AddComponent<OrvixEngine::ParticleSystem>();
        holder->SetActive(true);
        m_Chaser->Begin();
    }

    void TearDown() override
    {
        // The tweens are killed while the chaser still exists, since the base's TearDown destroys
        // it. The update of zero seconds then runs the tween list once without advancing time.
        TweenKit::Tweens::KillTweensOf(m_Chaser->get_transform());
        TweenKit::Tweens::Update(0.0f);
        // Drops the probe and whatever else listens, so a broadcast in the next test cannot reach
        // objects of this one. The static handlers and the instance are cleared for the same
        // reason.
        Kelvandor::EventMessengerTable::listeners->Clear();
        InputEvents::onLaneLeft = nullptr;
        InputEvents::onLaneRight = nullptr;
        Chaser::instance = nullptr;
        RaceContext::raceController = nullptr;
        RaceContext::StaticCtor();
        // The chaser goes with its parent, the runner or the finish.
        GameScriptTest::TearDown();
    }

    // Called just by the tests that need a race controller: without one, ReachFinish sets no more
    // than the gone flag and PauseChasing leaves the chase running. TearDown clears the pointer
    // again.
    Kelvandor::RaceController* AddController()
    {
        auto* controller = Keep(Make("Race"))->AddComponent<Kelvandor::RaceController>();
        RaceContext::raceController = controller;
        return controller;
    }

    // Local to the current parent: behind the runner z is negative, and after a finish the same
    // world place reads differently because it is measured from the finish.
    Vector3 At() { return m_Chaser->get_transform()->get_localPosition(); }
    // Sets the lane offset at z -16, the follow distance of full energy. Height is 0, where the
    // follow settles, not the near place's -0.6.
    void PlaceAt(float x)
    {
        m_Chaser->get_transform()->set_localPosition(Vector3{x, 0.0f, -16.0f});
    }
    float Turned() { return m_Spinner->get_transform()->get_localEulerAngles().y; }

    GameObject* m_Runner = nullptr;
    GameObject* m_Finish = nullptr;
    Kelvandor::AxisSpinner* m_Spinner = nullptr;
    Chaser* m_Chaser = nullptr;
};

// Two resets are told apart: ResetChaser goes to the near place, z -16 and y -0.6, while
// ResetComponent also restores parent, scale, activity and the gone flag and ends at z -32.
TEST_F(ChaserTest, WakesWithItsDistancesAndResetsBehindTheNearPlaceUnderItsParent)
{
    EXPECT_EQ(m_Chaser, Chaser::instance);
    EXPECT_FLOAT_EQ(-16.0f, m_Chaser->nearPosition.z);
    EXPECT_FLOAT_EQ(-0.6f, m_Chaser->nearPosition.y);
    EXPECT_FLOAT_EQ(-34.0f, m_Chaser->farPosition.z);
    m_Chaser->PlaceFar();
    EXPECT_FLOAT_EQ(-34.0f, At().z);
    m_Chaser->ResetChaser();
    EXPECT_FLOAT_EQ(-16.0f, At().z);
    EXPECT_FLOAT_EQ(-0.6f, At().y);

    // Out under the finish parent and gone: the reset brings it back.
    m_Chaser->get_transform()->SetParent(m_Finish->get_transform(), true);
    // A z scale of 0 on an inactive object is the state in which the finish hides the chaser, set
    // by hand here so that the reset has all of it to undo.
    m_Chaser->get_transform()->set_localScale(Vector3{1.0f, 1.0f, 0.0f});
    m_Chaser->get_gameObject()->SetActive(false);
    RaceContext::chaserGone = true;
    m_Chaser->get_transform()->set_position(Vector3{2.5f, 1.0f, 150.0f});
    m_Chaser->ResetComponent();
    EXPECT_FALSE(RaceContext::chaserGone.Get());
    EXPECT_EQ(m_Runner->get_transform(), m_Chaser->get_transform()->get_parent());
    EXPECT_TRUE(m_Chaser->get_gameObject()->get_activeSelf());
    EXPECT_FLOAT_EQ(1.0f, m_Chaser->get_transform()->get_localScale().z);
    // The runner stands at x 0, so the world x of 2.5 becomes a local x of 2.5; height and
    // distance are set anew.
    EXPECT_FLOAT_EQ(2.5f, At().x) << "the world x kept through the reparenting";
    EXPECT_FLOAT_EQ(0.0f, At().y);
    // Twice the near distance of -16, and not the far place's -34.
    EXPECT_FLOAT_EQ(-32.0f, At().z);
}

// The target is z = -16 x energy: 0.5 gives -8 and 0.2 gives -3.2. The shield overrides the energy
// and brings the chaser up to 0.
TEST_F(ChaserTest, TheFollowDistanceComesFromTheEnergyAndTheShield)
{
    const struct
    {
        float energy;
        bool shield;
        float z;
    } cases[] = {{0.5f, false, -8.0f},
                 {0.0f, false, 0.0f},
                 {0.5f, true, 0.0f},
                 {1.0f, false, -16.0f},
                 {0.2f, false, -3.2f}};
    for (const auto& c : cases)
    {
        m_Chaser->ResetChaser();
        // An x of 1.5 lies on no lane, so a follow that also pulled the chaser sideways would be
        // seen.
        PlaceAt(1.5f);
        RaceContext::energy = c.energy;
        RaceContext::shieldActive = c.shield;
        m_Chaser->StartChasing();
        // Each 20 ms step leaves 0.92 of the gap, so after 300 frames what is left of 16 units is
        // far below the tolerance of 1e-4.
        RunSeconds(6.0);
        EXPECT_NEAR(c.z, At().z, 1e-4f) << "energy " << c.energy << " shield " << c.shield;
        EXPECT_NEAR(0.0f, At().y, 1e-4f);
        EXPECT_FLOAT_EQ(1.5f, At().x) << "the follow keeps the lane";
        // Ends this case's follow before the next case resets the chaser and starts another.
        m_Chaser->StopChasing();
    }

    // Each step closes the gap by the frame time x 4: one as the chase
    // starts, one in the next frame.
    RaceContext::shieldActive = false;
    RaceContext::energy = 0.0f;
    m_Chaser->ResetChaser();
    m_Chaser->StartChasing();
    RunSeconds(0.02);
    // With the target at 0 a step takes 0.02 x 4 = 0.08 of the gap: -16 becomes -14.72 and then
    // -13.54.
    EXPECT_NEAR(-16.0f * 0.92f * 0.92f, At().z, 1e-3f);

    // Stopped, it stays where it is.
    m_Chaser->StopChasing();
    const float stoppedAt = At().z;
    RunSeconds(0.5);
    EXPECT_FLOAT_EQ(stoppedAt, At().z);
}

// Energy 0 puts the target at z 0, so the chaser would leave -16 at once if the follow were not
// held.
TEST_F(ChaserTest, AMeterSpendPausesTheFollowForAFifthOfASecondUnlessShielded)
{
    RaceContext::energy = 0.0f;
    m_Chaser->ResetChaser();
    // Paused before the chase starts, because StartChasing itself takes a first step, which the
    // pause must hold back too.
    m_Chaser->PauseFollow();
    m_Chaser->StartChasing();
    RunSeconds(0.16);
    EXPECT_FLOAT_EQ(-16.0f, At().z);
    // 0.26 s in all, past the 0.2 s pause: the follow moves again and the flag has cleared itself.
    RunSeconds(0.1);
    EXPECT_GT(At().z, -16.0f);
    EXPECT_FALSE(m_Chaser->followPaused);

    RaceContext::shieldActive = true;
    // Under the shield the request is refused outright, so the flag is never raised.
    m_Chaser->PauseFollow();
    EXPECT_FALSE(m_Chaser->followPaused);
}

TEST_F(ChaserTest, TheLaneHandlersMirrorTheRacerOnlyAtLowEnergy)
{
    m_Chaser->ResetChaser();
    // Moves the near place off the centre to show that mirrored lanes are measured from it: x =
    // 0.5 + 2.5 x (lane - 1), so lane 2 is 3.0 and lane 0 is -2.0.
    m_Chaser->nearPosition.x = 0.5f;
    PlaceAt(0.5f);
    m_Chaser->StartChasing();
    // StartChasing installs both handlers; the test invokes them directly below, so a null one has
    // to end it here.
    ASSERT_NE(nullptr, InputEvents::onLaneRight);
    ASSERT_NE(nullptr, InputEvents::onLaneLeft);

    // Normal energy: the chaser keeps to its own lane switching.
    RaceContext::energyState = 1;
    InputEvents::onLaneRight->Invoke(2);
    InputEvents::onLaneLeft->Invoke(0);
    RunSeconds(1.0);
    EXPECT_FLOAT_EQ(0.5f, At().x);

    // Low energy: a racer move to lane 2 starts 0.2 s later and ends beside
    // the near place.
    RaceContext::energyState = 0;
    InputEvents::onLaneRight->Invoke(2);
    // Nine frames, one short of the 0.2 s delay, so the chaser must not have moved yet.
    RunSeconds(0.18);
    EXPECT_FLOAT_EQ(0.5f, At().x);
    RunSeconds(0.6);
    EXPECT_NEAR(3.0f, At().x, 1e-4f);
    // Two lanes in one move, from 3.0 to -2.0: the handler's argument is the lane to end in, not a
    // step to take.
    InputEvents::onLaneLeft->Invoke(0);
    RunSeconds(0.8);
    EXPECT_NEAR(-2.0f, At().x, 1e-4f);

    // In the menu, or after the chase stopped, nothing.
    RaceContext::inMenu = true;
    InputEvents::onLaneRight->Invoke(1);
    RunSeconds(0.8);
    EXPECT_NEAR(-2.0f, At().x, 1e-4f);
    RaceContext::inMenu = false;
    m_Chaser->StopChasing();
    // Stopping removes the handlers altogether, whereas in the menu they stay installed and do
    // nothing.
    EXPECT_EQ(nullptr, InputEvents::onLaneRight);
    EXPECT_EQ(nullptr, InputEvents::onLaneLeft);
}

// A switch from an outer lane goes to the centre, leaning -4 degrees when it moves right and 4
// when it moves left. Lane 5 lies outside 0 to 2 and gives no move, tilt or report.
TEST_F(ChaserTest, TheSwitchGoesOneLaneStepAndReportsTheLane)
{
    RaceContext::energyState = 1;
    const struct
    {
        int from;
        float startX;
        float endX;
        float tiltZ;
        std::vector<int> reported;
    } cases[] = {
        {0, -2.5f, 0.0f, -4.0f, {1}}, {2, 2.5f, 0.0f, 4.0f, {1}}, {5, 1.0f, 1.0f, 0.0f, {}}};
    for (const auto& c : cases)
    {
        RaceContext::chaserLane = c.from;
        PlaceAt(c.startX);
        m_Chaser->SwitchLane();
        // Read at 0.4 s, while the lean is at its full angle; by 0.9 s the move has ended and the
        // chaser is level.
        RunSeconds(0.4);
        EXPECT_NEAR(c.tiltZ, Signed(m_Chaser->get_transform()->get_eulerAngles().z), 0.05f)
            << "from " << c.from;
        RunSeconds(0.5);
        EXPECT_NEAR(c.endX, At().x, 1e-4f) << "from " << c.from;
        EXPECT_NEAR(0.0f, Signed(m_Chaser->get_transform()->get_eulerAngles().z), 1e-3f)
            << "level again after the tilt";
        EXPECT_EQ(c.reported, TakeLanes()) << "from " << c.from;
    }

    // From the centre a seeded draw picks a side; the report names it.
    bool wentLeft = false;
    bool wentRight = false;
    // Either side is a valid draw, so seeds are tried until both have been seen, 16 at most. Fixed
    // seeds make the run repeatable.
    for (std::uint32_t seed = 1; seed <= 16 && !(wentLeft && wentRight); ++seed)
    {
        SeedRandomState(GetGlobalRandomState(), seed);
        RaceContext::chaserLane = 1;
        PlaceAt(0.0f);
        m_Chaser->SwitchLane();
        RunSeconds(0.8);
        const std::vector<int> reported = TakeLanes();
        // Fatal, because the first report is indexed next.
        ASSERT_EQ(1u, reported.size());
        if (reported[0] == 0)
        {
            EXPECT_NEAR(-2.5f, At().x, 1e-4f) << "seed " << seed;
            wentLeft = true;
        }
        else
        {
            EXPECT_EQ(2, reported[0]) << "seed " << seed;
            EXPECT_NEAR(2.5f, At().x, 1e-4f) << "seed " << seed;
            wentRight = true;
        }
    }
    EXPECT_TRUE(wentLeft && wentRight);
}

// The chaser goes straight to the racer's lane, even two lanes over, with a single report. Where
// it is already there, as in {0, 0}, it stays put but still reports the lane.
TEST_F(ChaserTest, AtLowEnergyItFollowsTheRacerIntoItsLane)
{
    RaceContext::energyState = 0;
    const struct
    {
        int chaserLane;
        int racerLane;
        float endX;
    } cases[] = {{0, 2, 2.5f}, {0, 0, -2.5f}, {1, 0, -2.5f}, {2, 1, 0.0f}, {2, 2, 2.5f}};
    for (const auto& c : cases)
    {
        RaceContext::chaserLane = c.chaserLane;
        RaceContext::lane = c.racerLane;
        // Lane to x: 2.5 x (lane - 1) gives -2.5, 0 and 2.5 for lanes 0, 1 and 2.
        PlaceAt(2.5f * static_cast<float>(c.chaserLane - 1));
        m_Chaser->FollowRacerLane();
        // Nineteen frames, one short of the 0.4 s delay.
        RunSeconds(0.38);
        EXPECT_NEAR(2.5f * static_cast<float>(c.chaserLane - 1), At().x, 1e-4f) << "a 0.4 s delay";
        RunSeconds(0.8);
        EXPECT_NEAR(c.endX, At().x, 1e-4f) << c.chaserLane << " to " << c.racerLane;
        EXPECT_EQ(std::vector<int>{c.racerLane}, TakeLanes());
    }
}

TEST_F(ChaserTest, TheLaunchRefusesLaneMovesAndHidesTheChaserAtTheEnd)
{
    // The launch takes its sideways aim from this position, so x must reach 2.5 although the
    // chaser starts at 0.
    RaceContext::focusPosition = Vector3{2.5f, 0.0f, 0.0f};
    m_Chaser->ResetChaser();
    m_Chaser->StartChasing();
    // As the failed ends do.
    m_Chaser->StopChasing();
    m_Chaser->Launch();
    EXPECT_TRUE(m_Chaser->launched);
    RunSeconds(0.32);
    EXPECT_NEAR(2.5f, At().x, 1e-4f) << "aimed at the racer's lane";
    RaceContext::energyState = 0;
    // Tried both directly and through the low-energy follow. A move to lane 0 that got through
    // would take x to -2.5.
    m_Chaser->MoveLane(0, Chaser::kTiltLeft, EaseType::EaseOutCubic, 0.2f, 0.0f);
    m_Chaser->FollowRacerLane();
    RunSeconds(1.0);
    EXPECT_NEAR(2.5f, At().x, 1e-4f) << "lane moves are refused while launched";
    EXPECT_TRUE(m_Chaser->get_gameObject()->get_activeSelf());
    // 3.12 s after the launch: it has ended 60 units ahead of the runner and hidden the chaser,
    // which was still active at 1.32 s.
    RunSeconds(1.8);
    EXPECT_FALSE(m_Chaser->get_gameObject()->get_activeSelf());
    EXPECT_NEAR(60.0f, At().z, 1e-3f);

    // A new race takes lane moves again.
    m_Chaser->Begin();
    EXPECT_FALSE(m_Chaser->launched);
    m_Chaser->ResetChaser();
    EXPECT_TRUE(m_Chaser->get_gameObject()->get_activeSelf());
    PlaceAt(0.0f);
    m_Chaser->MoveLane(0, Chaser::kTiltLeft, EaseType::EaseOutCubic, 0.2f, 0.0f);
    RunSeconds(0.3);
    EXPECT_NEAR(-2.5f, At().x, 1e-4f);
}

TEST_F(ChaserTest, AResetDuringTheLaunchEndsIt)
{
    m_Chaser->ResetChaser();
    m_Chaser->Launch();
    RunSeconds(1.0);
    m_Chaser->ResetChaser();
    EXPECT_FLOAT_EQ(-16.0f, At().z);
    // 3.5 s after the launch, later than the 3.12 s at which the launch test finds the chaser
    // hidden, so a leftover tween or end action would have shown by now.
    RunSeconds(2.5);
    EXPECT_FLOAT_EQ(-16.0f, At().z);
    EXPECT_TRUE(m_Chaser->get_gameObject()->get_activeSelf()) << "the launch's end never came";
}

TEST_F(ChaserTest, AtTheFinishItIsFlattenedAndHiddenButUnderTheShieldLeftInPlace)
{
    // Without a race controller only the gone flag changes.
    RaceContext::energy = 0.3f;
    m_Chaser->ReachFinish();
    EXPECT_TRUE(RaceContext::chaserGone.Get());
    EXPECT_FLOAT_EQ(0.3f, RaceContext::energy.Get());

    AddController();
    RaceContext::chaserGone = false;
    // With the shield up the finish sets the gone flag and refills the energy but leaves parent,
    // scale and activity alone.
    RaceContext::shieldActive = true;
    m_Chaser->ReachFinish();
    EXPECT_TRUE(RaceContext::chaserGone.Get());
    EXPECT_FLOAT_EQ(1.0f, RaceContext::energy.Get()) << "the energy is refilled";
    // Longer than the 1.1 s that the unshielded finish below is given to flatten, hide and
    // restore, so a late change would be caught.
    RunSeconds(1.2);
    EXPECT_EQ(m_Runner->get_transform(), m_Chaser->get_transform()->get_parent());
    EXPECT_TRUE(m_Chaser->get_gameObject()->get_activeSelf());
    EXPECT_FLOAT_EQ(1.0f, m_Chaser->get_transform()->get_localScale().z);

    RaceContext::shieldActive = false;
    RaceContext::energy = 0.3f;
    // Taken before the finish, to show that the change of parent keeps the world place; the local
    // z has to shift by the 190 between the two parents.
    const Vector3 world = m_Chaser->get_transform()->get_position();
    m_Chaser->ReachFinish();
    EXPECT_FLOAT_EQ(1.0f, RaceContext::energy.Get());
    EXPECT_EQ(m_Finish->get_transform(), m_Chaser->get_transform()->get_parent());
    EXPECT_NEAR(world.z, m_Chaser->get_transform()->get_position().z, 1e-4f);
    RunSeconds(0.5);
    EXPECT_LT(m_Chaser->get_transform()->get_localScale().z, 0.1f);
    EXPECT_TRUE(m_Chaser->get_gameObject()->get_activeSelf());
    // The order is flatten, hide, restore: nearly flat at 0.5 s, inactive by 0.7 s and back at
    // full scale by 1.1 s, while it is hidden.
    RunSeconds(0.2);
    EXPECT_FALSE(m_Chaser->get_gameObject()->get_activeSelf());
    RunSeconds(0.4);
    EXPECT_FLOAT_EQ(1.0f, m_Chaser->get_transform()->get_localScale().z) << "scale restored";
}

TEST_F(ChaserTest, GateEventsActByTheColliderName)
{
    // Needed for the finish to run in full; without a controller the chaser would not change its
    // parent.
    AddController();
    using Gate = EventMessenger<System::String*, System::String*>;
    System::String* finish = Kelvandor::EventNames::FinishGateReached();
    System::String* loop = Kelvandor::EventNames::LoopGateReached();
    System::String* tag = ORVIX_STR("Gate");
    m_Chaser->ResetChaser();
    m_Chaser->StartChasing();

    // Another collider at the finish: nothing for the chaser.
    Gate::Broadcast(finish, ORVIX_STR("Other"), tag, Kelvandor::BroadcastMode::ListenerOptional);
    EXPECT_FALSE(RaceContext::chaserGone.Get());
    EXPECT_NE(nullptr, InputEvents::onLaneLeft);

    // Its own collider: the chase stops and the finish runs.
    Gate::Broadcast(finish, Chaser::SpecialColliderName(), tag,
                    Kelvandor::BroadcastMode::ListenerOptional);
    EXPECT_TRUE(RaceContext::chaserGone.Get());
    EXPECT_EQ(nullptr, InputEvents::onLaneLeft);
    EXPECT_EQ(m_Finish->get_transform(), m_Chaser->get_transform()->get_parent());
    // Lets the finish sequence end first, so that its hiding and scaling cannot fall into the loop
    // gate checks.
    RunSeconds(1.2);

    // Its own collider at a loop gate changes nothing; any other resets it.
    Gate::Broadcast(loop, Chaser::SpecialColliderName(), tag,
                    Kelvandor::BroadcastMode::ListenerOptional);
    EXPECT_TRUE(RaceContext::chaserGone.Get());
    Gate::Broadcast(loop, ORVIX_STR("Other"), tag, Kelvandor::BroadcastMode::ListenerOptional);
    EXPECT_FALSE(RaceContext::chaserGone.Get());
    EXPECT_EQ(m_Runner->get_transform(), m_Chaser->get_transform()->get_parent());
    EXPECT_TRUE(m_Chaser->get_gameObject()->get_activeSelf());
    // The same place as after ResetComponent, not the -16 of ResetChaser.
    EXPECT_FLOAT_EQ(-32.0f, At().z);
}

TEST_F(ChaserTest, PauseAndResumeNeedARunningRace)
{
    RaceContext::energy = 0.0f;
    m_Chaser->ResetChaser();
    m_Chaser->StartChasing();
    // Short enough to leave the follow far from its target, about -9.7 of the -16 still to go, so
    // that movement after the resume can be seen.
    RunSeconds(0.1);
    EXPECT_NE(0.0f, Turned()) << "the run animation spins while chasing";

    // No race controller: the pause leaves the chase running.
    m_Chaser->PauseChasing();
    EXPECT_NE(nullptr, InputEvents::onLaneLeft);

    AddController();
    m_Chaser->PauseChasing();
    EXPECT_EQ(nullptr, InputEvents::onLaneLeft);
    // Position and spin are both noted, since the pause has to hold the follow and the run
    // animation alike.
    const float pausedZ = At().z;
    const float pausedTurn = Turned();
    RunSeconds(0.2);
    EXPECT_FLOAT_EQ(pausedZ, At().z);
    EXPECT_FLOAT_EQ(pausedTurn, Turned());

    // An ended race is not resumed.
    RaceContext::raceOver = true;
    m_Chaser->ResumeChasing();
    EXPECT_EQ(nullptr, InputEvents::onLaneLeft);
    RaceContext::raceOver = false;
    // Set by hand to show that a resume clears the flag, under which lane moves would be refused.
    m_Chaser->launched = true;
    m_Chaser->ResumeChasing();
    EXPECT_FALSE(m_Chaser->launched);
    EXPECT_NE(nullptr, InputEvents::onLaneLeft);
    RunSeconds(0.2);
    EXPECT_GT(At().z, pausedZ);
    EXPECT_NE(pausedTurn, Turned());
}
} // namespace ChaserTests
