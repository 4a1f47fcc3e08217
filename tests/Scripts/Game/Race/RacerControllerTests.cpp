// The racer's lane moves through its lane mover (targets, durations from the
// handling, the tilt, the refusals), its start place and reset, the tracking
// of its front point, the jump and its swipes, the obstacle shake, the hit
// boxes, the boost, the crash and the presentation operations, and the item
// carousel's racer hand-over. Tweens are stepped by the tween kit's driver in
// 20 ms frames, the jump in frames of 1/30 s.
#include "Scripts/Game/Race/ItemCarousel.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RacerController.h"

#include "Platform/TweenKit/Tween.h"
#include "Platform/TweenKit/Tweens.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Scene/Tags/TagManager.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Boot/DebugPanel.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/Foundation/TweenTargets.h"
#include "Scripts/Game/LiveObject.h"
#include "Scripts/Game/Race/AmbientMotion.h"
#include "Scripts/Game/Race/BeatEvent.h"
#include "Scripts/Game/Race/InputEvents.h"
#include "Scripts/Game/Race/PlayerLaneMover.h"
#include "Scripts/Game/Race/PrefabPool.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/RacerEntry.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Classes/Input/TouchInput.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/EventSystem/EventSystem.h"
#include "Scripts/OrvixEngine.UI/InputModules/InputModuleBase.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/LayerMask.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/Game/Race/RaceConstants.h"
#include "Scripts/OrvixEngine/Collider.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Input.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Random.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/GameAudioSupport.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"
#include "tests/Scripts/Game/Support/ManualAudio.h"
#include "tests/Scripts/Game/Support/MemoryPreferences.h"
#include "tests/Scripts/Game/Race/TestShaders.h"
#include "tests/Support/MemoryBufferGfxDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace KelvandorTests;
using Kelvandor::InputEvents;
using Kelvandor::PrefabPool;
using Kelvandor::RaceContext;
using Kelvandor::RacerController;
using OrvixEngine::BoxCollider;
using OrvixEngine::Vector3;

// An angle in degrees as -180..180.
float Signed(float degrees)
{
    // Wraps one side alone, which suits engine angles of 0..360: 352 becomes -8, while exactly 180
    // stays 180. An input that is already negative passes through unchanged.
    return degrees > 180.0f ? degrees - 360.0f : degrees;
}

// Builds a racer with body, marker, trail and boost box under an inactive holder, then wakes it
// once the parts are in place. After waking, the racer stands 40 behind its start, so tests that
// measure from the start place call ResetComponent first. Lane and swipe input reaches it through
// the InputEvents lists, the other signals through EventMessenger.
class RacerControllerTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        Kelvandor::TweenTargets::Register();
        // The table is static and is emptied before the racer wakes. Later, the listeners of an
        // earlier test's racer would answer the broadcasts too; clearing after the wake would drop
        // this racer's own.
        Kelvandor::EventMessengerTable::listeners->Clear();
        // Lane moves are refused in a menu, so the fixture starts from the racing state.
        RaceContext::inMenu = false;
        // The race controller's colour and effects root, without its wake.
        m_Race = Keep(Make("Race", nullptr, false))->AddComponent<Kelvandor::RaceController>();
        m_Race->baseColor = OrvixEngine::Color{0.1f, 0.2f, 0.3f, 1.0f};
        // The jump and crash effects taken from the pool become children of this object, which is
        // where the effect test counts them.
        m_Race->effectsRoot = Keep(Make("Effects"));
        RaceContext::raceController = m_Race;

        OrvixEngine::GameObject* holder = Keep(Make("Racer", nullptr, false));
        // The place must be set before the wake, because the racer stores it then as startPosition
        // and measures the lanes and the reset from it. The x of 1 and y of 0.5 are non-zero, so a
        // lane or height computed from the origin would show up.
        holder->get_transform()->set_localPosition(Vector3{1.0f, 0.5f, 5.0f});
        m_OwnBox = holder->AddComponent<BoxCollider>();
        holder->AddComponent<Kelvandor::PlayerLaneMover>();
        m_Bob = holder->AddComponent<Kelvandor::HoverBob>();
        m_Racer = holder->AddComponent<RacerController>();
        // Neither the body nor the marker is assigned to a racer field here; the racer finds them
        // by itself, so both have to hang under the holder before it wakes.
        m_Body = Make("RacerBody", holder->get_transform())->get_transform();
        Make("RacerMarker", holder->get_transform())
            ->get_transform()
            ->set_localPosition(Vector3{0.0f, 2.0f, 0.0f});
        m_Trail =
            Make("Trail", holder->get_transform())->AddComponent<OrvixEngine::ParticleSystem>();
        m_BoostBox = Make("BoostBox", holder->get_transform())->AddComponent<BoxCollider>();
        m_Racer->trailParticles = m_Trail;
        m_Racer->boostHitBox = m_BoostBox;
        // Waking comes last: it publishes the instance, stores the start place, finds the hover
        // component and hooks up the input lists.
        holder->SetActive(true);
        m_Definition = ScriptNew<Kelvandor::RacerDefinition>();
        // Zero handling gives the longest lane move, 0.5 s. The definition is not handed to the
        // racer here; a test that moves lanes assigns it itself.
        m_Definition->handling = 0.0f;
        MakePool(true);
    }

    void TearDown() override
    {
        // The tween driver is global and would go on stepping objects of a finished test. Root,
        // body and hover component are separate tween targets, so each needs its own kill.
        TweenKit::Tweens::KillTweensOf(m_Racer->get_transform());
        TweenKit::Tweens::KillTweensOf(m_Body);
        TweenKit::Tweens::KillTweensOf(m_Bob);
        // The jump is a sequence held by the racer and is killed on its own. The pointer is null
        // in tests that do not jump.
        if (m_Racer->jumpSequence != nullptr)
            m_Racer->jumpSequence->Kill();
        TweenKit::Tweens::Update(0.0f);
        // Statics outlive the fixture. Left alone, these instances and callback lists would lead
        // the next test to objects destroyed with this one.
        RacerController::instance = nullptr;
        PrefabPool::instance = nullptr;
        InputEvents::onLaneLeft = nullptr;
        InputEvents::onLaneRight = nullptr;
        InputEvents::onSwipeUp = nullptr;
        InputEvents::onSwipeDown = nullptr;
        Kelvandor::EventMessengerTable::listeners->Clear();
        // Tests leave raceOver, shieldActive or inMenu set, so the context's static constructor is
        // run again to put its start values back.
        RaceContext::StaticCtor();
        GameScriptTest::TearDown();
    }

    // The pool with the jump effect and, when asked, the crash effect; the
    // last one made is the pool's instance.
    void MakePool(bool withCrash)
    {
        // The pool is made inactive and woken after its entries are filled, so that it does not
        // wake with an empty list.
        OrvixEngine::GameObject* poolObject = Keep(Make("Pool", nullptr, false));
        auto* pool = poolObject->AddComponent<PrefabPool>();
        // The length picks the effects: the loop walks the names from the front, so a length of 1
        // gives the jump effect and leaves the crash effect out.
        pool->generalEntries = ScriptArrayNew<Kelvandor::PoolEntry*>(withCrash ? 2 : 1);
        const char* names[2] = {"JumpEffect", "CrashEffect"};
        for (std::int32_t i = 0; i < pool->generalEntries->Length(); ++i)
        {
            OrvixEngine::GameObject* effect = Keep(Make(names[i], nullptr, false));
            effect->AddComponent<OrvixEngine::ParticleSystem>();
            auto* entry = ScriptNew<Kelvandor::PoolEntry>();
            entry->prefab = effect;
            entry->count = 1;
            pool->generalEntries->AtUnchecked(i) = entry;
        }
        poolObject->SetActive(true);
    }

    Vector3 Position() { return m_Racer->get_transform()->get_localPosition(); }
    float BodyY() { return m_Body->get_localPosition().y; }
    float BodyPitch() { return Signed(m_Body->get_eulerAngles().x); }
    float TrailRate()
    {
        // The rate is read from the native system's emission module rather than through the script
        // wrapper. The scalar is the whole value just as long as the rate is a constant and not a
        // curve.
        return static_cast<::ParticleSystem*>(m_Trail->GetCachedPtr())
            ->GetModules()
            .emission.rate.scalar;
    }
    // Frames of 1/30 s.
    static void Frames(int count) { RunSeconds(count / 30.0, 1.0 / 30.0); }
    // Plays the part of the collision side: it reports that a beat object met the named collider.
    // RacerBody is the front part and RacerTail the second one. The tests use kind 0 for a note
    // and kinds 2 and 3 for obstacles. The optional mode allows a broadcast that has no listener.
    void Touch(const char* collider, std::int32_t kind)
    {
        auto* beat = ScriptNew<Kelvandor::BeatEvent>();
        beat->kind = kind;
        Kelvandor::EventMessenger<System::String*, Kelvandor::BeatEvent*>::Broadcast(
            Kelvandor::EventNames::BeatObjectTouched(), ScriptStringNew(collider), beat,
            Kelvandor::BroadcastMode::ListenerOptional);
    }

    Kelvandor::RaceController* m_Race = nullptr;
    RacerController* m_Racer = nullptr;
    Kelvandor::HoverBob* m_Bob = nullptr;
    OrvixEngine::Transform* m_Body = nullptr;
    BoxCollider* m_OwnBox = nullptr;
    BoxCollider* m_BoostBox = nullptr;
    OrvixEngine::ParticleSystem* m_Trail = nullptr;
    // Owned by the script heap and shared by the tests, which change its handling before giving it
    // to the racer.
    Kelvandor::RacerDefinition* m_Definition = nullptr;
};

TEST_F(RacerControllerTest, WakesBehindItsPlaceAndResetsToIt)
{
    EXPECT_EQ(m_Racer, RacerController::instance);
    EXPECT_FLOAT_EQ(5.0f, m_Racer->startPosition.z);
    // Waking moves the racer 40 back along z, 5 - 40 = -35, while startPosition keeps the 5.
    // ResetComponent reads the stored value, so it returns to 5 whatever z is at the time.
    EXPECT_FLOAT_EQ(-35.0f, Position().z);
    EXPECT_FLOAT_EQ(1.0f, RaceContext::focusPosition.Get().x);
    // A wrong lane is set first, so that the 1 read afterwards must come from the reset. Lane 1 is
    // the middle lane, at the start x.
    m_Racer->lane = 0;
    m_Racer->ResetComponent();
    EXPECT_FLOAT_EQ(5.0f, Position().z);
    EXPECT_EQ(1, m_Racer->lane);
}

TEST_F(RacerControllerTest, LaneMovesTweenXToTheLaneAndTiltBack)
{
    m_Racer->ResetComponent();
    m_Racer->definition = m_Definition;
    // Lanes lie 2.5 apart around the start x of 1: lane 0 at -1.5, lane 1 at 1, lane 2 at 3.5.
    // Lane 3 is outside the row and falls to x 0, not to an offset from the start. The cases run
    // on from one another, so the third moves from 3.5 down to 0.
    const struct
    {
        bool left;
        std::int32_t lane;
        float x;
    } cases[] = {
        {true, 0, 1.0f - 2.5f}, {false, 2, 1.0f + 2.5f}, {false, 3, 0.0f}, {true, 1, 1.0f}};
    for (const auto& c : cases)
    {
        // Through the lane input's lists, as the input controller calls.
        InputEvents::LaneCallback* list =
            c.left ? InputEvents::onLaneLeft : InputEvents::onLaneRight;
        // The racer has to have put itself in the list; a null list would end the test here rather
        // than crash in Invoke.
        ASSERT_NE(nullptr, list);
        list->Invoke(c.lane);
        EXPECT_EQ(c.lane, m_Racer->lane);
        // Checked before any time has passed: the focus point jumps to the target x at once, and
        // the racer's own x catches up through the tween.
        EXPECT_FLOAT_EQ(c.x, RaceContext::focusPosition.Get().x) << "lane " << c.lane;
        RunSeconds(0.2);
        const float tilt = m_Racer->get_transform()->get_eulerAngles().y;
        // The tilt follows the list that was called, not the direction of travel: in the third
        // case the racer slides from 3.5 to 0 and still tilts to +8. A tilt of -8 reads as 352.
        EXPECT_NEAR(c.left ? 352.0f : 8.0f, tilt, 0.5f) << "lane " << c.lane;
        RunSeconds(0.1);
        // Signed matters for the left moves. A return from 352 to 0 by way of 180 would read as a
        // large angle halfway, such as 250, which is -110, and fail the 8 degree bound.
        const float back = Signed(m_Racer->get_transform()->get_eulerAngles().y);
        EXPECT_LT(std::fabs(back), 8.0f) << "the tilt comes back the short way; lane " << c.lane;
        // Together with the 0.3 s before, this makes 0.6 s, past the 0.5 s that a move with zero
        // handling takes. The next case then starts from a finished move.
        RunSeconds(0.3);
        EXPECT_NEAR(c.x, Position().x, 1e-4f) << "lane " << c.lane;
        EXPECT_FLOAT_EQ(0.5f, Position().y);
        EXPECT_FLOAT_EQ(5.0f, Position().z);
        // A tiny negative rest angle reads as just under 360, so it is wrapped before it is
        // compared with 0.
        const float level = m_Racer->get_transform()->get_eulerAngles().y;
        EXPECT_NEAR(0.0f, level > 180.0f ? level - 360.0f : level, 1e-3f);
    }
}

TEST_F(RacerControllerTest, TheHandlingSetsTheDurationWithinItsBounds)
{
    // The cases fit a duration of 0.5 less the handling, held within 0.2 to 0.5 s. Handling 0.4
    // would give 0.1 and is raised to 0.2; -1 would give 1.5 and is cut to 0.5; 0.1 lies inside
    // the bounds and gives 0.4.
    const struct
    {
        float handling;
        double doneAt;
    } cases[] = {{0.4f, 0.2}, {-1.0f, 0.5}, {0.1f, 0.4}};
    for (const auto& c : cases)
    {
        m_Racer->ResetComponent();
        m_Definition->handling = c.handling;
        m_Racer->definition = m_Definition;
        m_Racer->OnLaneRight(2);
        // The two samples bracket the end: three 20 ms frames before it x must still be short of
        // 3.5, and one frame after it x must have arrived. For 0.2 s these are 0.14 and 0.22 s.
        RunSeconds(c.doneAt - 0.06);
        EXPECT_LT(Position().x, 3.5f - 1e-3f) << "handling " << c.handling;
        RunSeconds(0.08);
        EXPECT_NEAR(3.5f, Position().x, 1e-4f) << "handling " << c.handling;
        // Ends any tween still running on the racer, so that it cannot write over the position the
        // next case's reset sets.
        TweenKit::Tweens::KillTweensOf(m_Racer->get_transform());
    }
}

TEST_F(RacerControllerTest, NoMoveWithoutADefinitionOrInAMenu)
{
    // The racer has no definition yet at this point, because the fixture leaves that to the test.
    m_Racer->ResetComponent();
    m_Racer->OnLaneLeft(0);
    RunSeconds(0.6);
    EXPECT_FLOAT_EQ(1.0f, Position().x);
    EXPECT_FLOAT_EQ(1.0f, RaceContext::focusPosition.Get().x);

    m_Racer->definition = m_Definition;
    RaceContext::inMenu = true;
    m_Racer->OnLaneLeft(0);
    RunSeconds(0.6);
    EXPECT_FLOAT_EQ(1.0f, Position().x);
    // The stored lane is no proof of position: a refused move can leave lane at 0 while x and the
    // focus point stay at 1.
    EXPECT_EQ(0, m_Racer->lane) << "kept from the refused move before";
}

TEST_F(RacerControllerTest, TrackingPublishesTheFrontPointFromItsFirstFrame)
{
    m_Racer->ResetComponent();
    m_Racer->StartTracking();
    // The front point lies 1 ahead of the racer on z: 5 + 1 = 6 here, and 9 + 1 = 10 after the
    // move below.
    EXPECT_FLOAT_EQ(6.0f, RaceContext::racerPosition.Get().z) << "written as tracking starts";
    m_Racer->get_transform()->set_localPosition(Vector3{1.0f, 0.5f, 9.0f});
    RunSeconds(0.02);
    EXPECT_FLOAT_EQ(10.0f, RaceContext::racerPosition.Get().z);
    EXPECT_FLOAT_EQ(1.0f, RaceContext::racerPosition.Get().x);
    m_Racer->StopTracking();
    m_Racer->get_transform()->set_localPosition(Vector3{1.0f, 0.5f, 20.0f});
    RunSeconds(0.04);
    // Two frames after the stop the published point still holds the last tracked value, 10,
    // although the racer now stands at 20. Readers of racerPosition get a stale point once
    // tracking has ended.
    EXPECT_FLOAT_EQ(10.0f, RaceContext::racerPosition.Get().z);
    // Tests the marker's height alone: the racer's 0.5 plus the marker's 2 is 2.5, and the 20 is a
    // plain addend on both sides.
    EXPECT_FLOAT_EQ(22.5f, m_Racer->MarkerPosition().y + 20.0f);
}

TEST_F(RacerControllerTest, ResetAfterABoostLeavesTheNormalHitBox)
{
    m_Racer->ResetComponent();
    m_Racer->StartBoost();
    // Stops partway through the push, so the reset meets a boost that is still under way with the
    // boxes swapped.
    RunSeconds(0.2);
    EXPECT_FALSE(m_OwnBox->get_enabled());
    EXPECT_TRUE(m_BoostBox->get_enabled());
    m_Racer->ResetComponent();
    EXPECT_TRUE(m_OwnBox->get_enabled());
    EXPECT_FALSE(m_BoostBox->get_enabled());
    // Besides the switch between the two boxes, the boost changes the own box's centre and width.
    // The reset has to restore these numbers too, or the racer would go on with a box 15 wide and
    // shifted back by 1.
    EXPECT_FLOAT_EQ(1.0f, m_OwnBox->get_center().y);
    EXPECT_FLOAT_EQ(0.0f, m_OwnBox->get_center().z);
    EXPECT_FLOAT_EQ(0.5f, m_OwnBox->get_size().x);
    EXPECT_FLOAT_EQ(2.0f, m_OwnBox->get_size().z);
}

// The body's height and pitch at sequence times where the jump's table puts
// them; the sequence runs at 1.5, so frame n of 1/30 s is time n x 0.05. A
// tween of the sequence reads its start when the play head first passes its
// time, so a sample on a tween's start allows for the frame it starts in.
TEST_F(RacerControllerTest, TheJumpFollowsItsTableAndEndsLevel)
{
    m_Racer->ResetComponent();
    ASSERT_NE(nullptr, InputEvents::onSwipeUp);
    InputEvents::onSwipeUp->Invoke(1);
    EXPECT_TRUE(RaceContext::jumpActive.Get());
    EXPECT_FLOAT_EQ(6.0f, m_OwnBox->get_center().y) << "the own box rides high in the jump";
    // The nose-up pitch at 1.25, 20 + 15 x (1 - (1/12)^2), starts the landing
    // tilt; a frame later the fall's end gives it 35.
    const float tiltStart = 20.0f + 15.0f * (1.0f - 1.0f / 144.0f);
    const struct
    {
        int frame;
        float y;
        float pitch;
        float pitchTolerance;
    } samples[] = {
        // 0.05: halfway down the in-quad dip to -0.4.
        {1, -0.1f, 0.0f, 0.05f},
        {2, -0.4f, 0.0f, 0.05f},
        // 0.5: 2/3 of the out-quad rise; half of the in-quad turn from -25 up
        // to 20, the short way round.
        {10, -0.4f + 8.4f * (8.0f / 9.0f), -25.0f + 45.0f * 0.25f, 0.05f},
        // 0.7: at the top; the nose-up tween to 20 has ended.
        {14, 8.0f, 20.0f, 0.05f},
        // 1.25: 0.55 of the in-quad fall from 8 to -0.2.
        {25, 8.0f - 8.2f * (0.55f / 0.6f) * (0.55f / 0.6f), tiltStart, 0.15f},
        // 1.3: down at -0.2; a third of the in-quad landing tilt to -20.
        {26, -0.2f, 0.5f * (tiltStart + 35.0f) * (8.0f / 9.0f) - 20.0f / 9.0f, 0.15f},
        {31, 0.0f, 2.0f, 0.05f},
        {35, 0.0f, 0.0f, 0.05f},
    };
    // Holds the frames already run. Each sample advances by the difference, so the table has to
    // stay in rising frame order.
    int at = 0;
    for (const auto& sample : samples)
    {
        Frames(sample.frame - at);
        at = sample.frame;
        EXPECT_NEAR(sample.y, BodyY(), 0.02f) << "frame " << sample.frame;
        EXPECT_NEAR(sample.pitch, BodyPitch(), sample.pitchTolerance) << "frame " << sample.frame;
        // Frame 25 is in neither check, because the flag drops around it. The samples prove it set
        // at frames 1, 2, 10 and 14 and cleared at 26, 31 and 35.
        if (sample.frame <= 24)
        {
            EXPECT_TRUE(RaceContext::jumpActive.Get()) << "frame " << sample.frame;
        }
        if (sample.frame >= 26)
        {
            EXPECT_FALSE(RaceContext::jumpActive.Get()) << "frame " << sample.frame;
        }
    }
    EXPECT_FLOAT_EQ(1.0f, m_OwnBox->get_center().y) << "back down after the fall";
    // Frame 35 is time 1.75, exactly the end of the sequence; one more frame takes the play head
    // past it, after which the sequence is killed and the trail has its normal lifetime and rate.
    Frames(1);
    EXPECT_TRUE(m_Racer->jumpSequence->m_IsKilled);
    EXPECT_FLOAT_EQ(0.9f, m_Trail->get_startLifetime());
    EXPECT_FLOAT_EQ(200.0f, TrailRate());
}

TEST_F(RacerControllerTest, ASecondSwipeUpWaitsButAFrontTouchAllowsItAtOnce)
{
    m_Racer->ResetComponent();
    m_Racer->OnSwipeUp(1);
    // The pointer is kept to tell a refused swipe, which leaves the same sequence in place, from
    // an accepted one, which replaces it.
    TweenKit::Sequence* first = m_Racer->jumpSequence;
    // Ten frames are sequence time 0.5. The top comes at 0.7, so the body is still rising and must
    // be higher one frame later.
    Frames(10);
    const float high = BodyY();
    m_Racer->OnSwipeUp(1);
    EXPECT_EQ(first, m_Racer->jumpSequence) << "no second jump while one runs";
    Frames(1);
    EXPECT_GT(BodyY(), high);

    // The racer's second part changes nothing, not even the jump flag.
    Touch("RacerTail", 2);
    EXPECT_TRUE(RaceContext::jumpActive.Get());
    EXPECT_EQ(first, m_Racer->jumpSequence);
    EXPECT_FALSE(first->m_IsKilled);

    // A note at the front part clears the flag; the jump goes on.
    Touch("RacerBody", 0);
    EXPECT_FALSE(RaceContext::jumpActive.Get());
    EXPECT_FALSE(first->m_IsKilled);
    // The gate for a new jump is the jumpActive flag, not whether a sequence is running. With the
    // flag cleared the swipe kills the unfinished sequence, starts a new one and sets the flag
    // again.
    m_Racer->OnSwipeUp(1);
    EXPECT_NE(first, m_Racer->jumpSequence) << "a new jump in mid-air";
    EXPECT_TRUE(first->m_IsKilled);
    EXPECT_TRUE(RaceContext::jumpActive.Get());
}

TEST_F(RacerControllerTest, ASwipeDownOnlySpeedsUpAJump)
{
    m_Racer->ResetComponent();
    // Before the first jump the sequence pointer is null, and a swipe down has to cope with that.
    m_Racer->OnSwipeDown(1);
    EXPECT_EQ(nullptr, m_Racer->jumpSequence);
    EXPECT_FLOAT_EQ(0.0f, BodyY());

    m_Racer->OnSwipeUp(1);
    Frames(10);
    m_Racer->OnSwipeDown(1);
    EXPECT_FLOAT_EQ(2.2f, m_Racer->jumpSequence->get_timeScale());
    // 2.2 x 1/30 per frame from 0.5: the 1.75 s of the jump end within 20 frames.
    Frames(18);
    // From 0.5, eighteen frames of 2.2/30 add 1.32, which gives 1.82 and passes the end at 1.75.
    // At the normal 1.5 the play head would have reached just 1.4.
    EXPECT_NEAR(0.0f, BodyY(), 1e-4f);
    EXPECT_TRUE(m_Racer->jumpSequence->m_IsKilled);

    // After the jump: only the finished sequence's time scale changes.
    TweenKit::Sequence* finished = m_Racer->jumpSequence;
    // The scale is set back to 1.5 so that a second write of 2.2 can be seen. The racer keeps its
    // pointer to the killed sequence, so a late swipe still writes to it without moving the body.
    finished->set_timeScale(1.5f);
    m_Racer->OnSwipeDown(1);
    EXPECT_FLOAT_EQ(2.2f, finished->get_timeScale());
    Frames(3);
    EXPECT_FLOAT_EQ(0.0f, BodyY());
    EXPECT_FALSE(RaceContext::jumpActive.Get());
}

TEST_F(RacerControllerTest, AnObstacleAtTheFrontShakesTheBodyToOneSide)
{
    m_Racer->ResetComponent();
    for (std::uint32_t seed : {3u, 4u, 5u, 6u})
    {
        // The test draws the side itself and then seeds the state again with the same number, so
        // the racer's own draw gives the same side. This holds as long as nothing between the
        // second seeding and the shake draws a number; a random call added to the jump would break
        // it. The range excludes its upper end, so the side is 0 or 1.
        SeedRandomState(GetGlobalRandomState(), seed);
        const std::int32_t side = OrvixEngine::Random::RandomRangeInt(0, 2);
        SeedRandomState(GetGlobalRandomState(), seed);
        // A jump is under way when the obstacle hits, to show that the shake replaces it. The
        // touch also clears the flag, so the next seed's swipe is accepted.
        m_Racer->OnSwipeUp(1);
        Frames(5);
        TweenKit::Sequence* jump = m_Racer->jumpSequence;
        Touch("RacerBody", 3);
        EXPECT_TRUE(jump->m_IsKilled) << "seed " << seed;
        EXPECT_FALSE(RaceContext::jumpActive.Get());
        // The shake starts at 15 degrees about up towards the drawn side.
        Frames(1);
        const float yaw = Signed(m_Body->get_eulerAngles().y);
        // Side 1 is a positive yaw and side 0 a negative one; flipping the sign lets one bound of
        // 5 degrees serve both.
        EXPECT_GT(side == 1 ? yaw : -yaw, 5.0f) << "seed " << seed << " side " << side;
        // The killed jump must not leave its pitch behind under the shake.
        EXPECT_NEAR(0.0f, BodyPitch(), 1e-3f);
        RunSeconds(2.6);
        EXPECT_NEAR(0.0f, Signed(m_Body->get_eulerAngles().y), 1e-2f) << "seed " << seed;
    }
    // Under the shield the obstacle leaves the body alone.
    RaceContext::shieldActive = true;
    Touch("RacerBody", 2);
    Frames(2);
    EXPECT_NEAR(0.0f, Signed(m_Body->get_eulerAngles().y), 1e-3f);
}

TEST_F(RacerControllerTest, TheFirstNormalBoxAfterABoostBoxKeepsTheBoostTrail)
{
    m_Racer->SetBoostHitBox();
    EXPECT_FLOAT_EQ(0.25f, m_Trail->get_startLifetime());
    EXPECT_FLOAT_EQ(400.0f, TrailRate());
    EXPECT_FLOAT_EQ(-1.0f, m_OwnBox->get_center().z);
    EXPECT_FLOAT_EQ(15.0f, m_OwnBox->get_size().x);
    // The two halves of the change come apart here: the first call after a boost box swaps the
    // colliders but leaves the trail at 0.25 and 400, and the next call writes 0.9 and 200. Code
    // that wants the normal trail straight after a boost cannot count on one call.
    m_Racer->SetNormalHitBox();
    EXPECT_FLOAT_EQ(0.25f, m_Trail->get_startLifetime());
    EXPECT_FLOAT_EQ(400.0f, TrailRate());
    EXPECT_TRUE(m_OwnBox->get_enabled());
    EXPECT_FALSE(m_BoostBox->get_enabled());
    m_Racer->SetNormalHitBox();
    EXPECT_FLOAT_EQ(0.9f, m_Trail->get_startLifetime());
    EXPECT_FLOAT_EQ(200.0f, TrailRate());
}

TEST_F(RacerControllerTest, TheBoostPushesTwentyForwardWithTheBoostBoxBehind)
{
    m_Racer->ResetComponent();
    // Sent as a message rather than called directly, so the racer's listener is tested along with
    // the boost itself.
    Kelvandor::EventMessenger<>::Broadcast(Kelvandor::EventNames::FullBoostRequestEvent(),
                                           Kelvandor::BroadcastMode::ListenerOptional);
    RunSeconds(0.4);
    const float z = Position().z;
    EXPECT_GT(z, 5.0f);
    EXPECT_LT(z, 25.0f);
    // The boost box's centre is kept at the racer's z less 9 while the push runs, not just at its
    // ends: 25 - 9 = 16 when it arrives and 0 - 9 = -9 after the wind-down.
    EXPECT_FLOAT_EQ(z - 9.0f, m_BoostBox->get_center().z);
    // Together 0.82 s, one 20 ms frame past a push of 0.8 s. The racer gains 20 from the place it
    // stood at, 5 + 20 = 25.
    RunSeconds(0.42);
    EXPECT_NEAR(25.0f, Position().z, 1e-4f);
    EXPECT_NEAR(16.0f, m_BoostBox->get_center().z, 1e-4f);
    EXPECT_TRUE(m_BoostBox->get_enabled());

    // The wind-down brings z back to 0 over 4 s; the box follows.
    Kelvandor::EventMessenger<>::Broadcast(Kelvandor::EventNames::BoostWindDown(),
                                           Kelvandor::BroadcastMode::ListenerOptional);
    EXPECT_FLOAT_EQ(-40.0f, m_Trail->get_startSpeed());
    // One frame past the 4 s. The target is z 0 itself, not the start place at 5, so a racer that
    // needs its start place again has to be reset.
    RunSeconds(4.02);
    EXPECT_NEAR(0.0f, Position().z, 1e-4f);
    EXPECT_NEAR(-9.0f, m_BoostBox->get_center().z, 1e-4f);
    EXPECT_FLOAT_EQ(0.0f, m_Trail->get_startSpeed());
    Kelvandor::EventMessenger<>::Broadcast(Kelvandor::EventNames::BoostOver(),
                                           Kelvandor::BroadcastMode::ListenerOptional);
    EXPECT_FALSE(m_BoostBox->get_enabled());

    // Over: no push.
    RaceContext::raceOver = true;
    m_Racer->StartBoost();
    RunSeconds(0.9);
    EXPECT_NEAR(0.0f, Position().z, 1e-4f);
}

TEST_F(RacerControllerTest, AnAbortedBoostStopsWhereItIsOnTheNormalBox)
{
    m_Racer->ResetComponent();
    m_Racer->StartBoost();
    RunSeconds(0.4);
    Kelvandor::EventMessenger<>::Broadcast(Kelvandor::EventNames::BoostReset(),
                                           Kelvandor::BroadcastMode::ListenerOptional);
    // Read after the abort and compared once the push would have been finished. A push left
    // running would carry the racer on during that time.
    const float z = Position().z;
    RunSeconds(0.6);
    EXPECT_FLOAT_EQ(z, Position().z);
    EXPECT_TRUE(m_OwnBox->get_enabled());
    EXPECT_FALSE(m_BoostBox->get_enabled());
}

TEST_F(RacerControllerTest, TheJumpAndCrashEffectsComeFromThePoolAtTheFrontPoint)
{
    m_Racer->ResetComponent();
    m_Racer->OnSwipeUp(1);
    OrvixEngine::Transform* effects = m_Race->effectsRoot->get_transform();
    // A fatal check, because the next line takes child 0 and needs it to exist.
    ASSERT_EQ(1, effects->get_childCount());
    OrvixEngine::Transform* jump = effects->GetChild(0);
    EXPECT_EQ("JumpEffect", ScriptStringToUTF8(jump->get_gameObject()->get_name()));
    EXPECT_FLOAT_EQ(6.0f, jump->get_localPosition().z) << "the front point";
    // Engine angles come back as 0..360, so the effect's turn of -90 about x reads as 270.
    EXPECT_NEAR(270.0f, jump->get_localEulerAngles().x, 1e-3f);

    // The crash comes during the jump. The jump effect is still in the root, so the crash effect
    // is the second child; the racer then switches itself off until Show is called.
    m_Racer->Crash();
    ASSERT_EQ(2, effects->get_childCount());
    EXPECT_EQ("CrashEffect",
              ScriptStringToUTF8(effects->GetChild(1)->get_gameObject()->get_name()));
    EXPECT_FALSE(m_Racer->get_gameObject()->get_activeSelf());

    m_Racer->Show();
    EXPECT_TRUE(m_Racer->get_gameObject()->get_activeSelf());
}

TEST_F(RacerControllerTest, AMissingEffectIsLoggedAndTheCrashLeavesTheRacerActive)
{
    m_Racer->ResetComponent();
    // This second pool takes over as the instance and has no crash entry, while the pool from
    // SetUp stays in the scene unused.
    MakePool(false);
    ReportCapture capture;
    m_Racer->Crash();
    EXPECT_EQ(1, capture.CountContaining("The prefab pool gave no crash effect"));
    // The racer is hidden when the crash effect could be placed. Without one it stays visible
    // rather than vanishing with nothing in its place.
    EXPECT_TRUE(m_Racer->get_gameObject()->get_activeSelf());
    // With no pool at all the racer logs the same kind of message as for an absent entry, and the
    // jump goes on without its effect.
    PrefabPool::instance = nullptr;
    m_Racer->OnSwipeUp(1);
    EXPECT_EQ(1, capture.CountContaining("The prefab pool gave no jump effect"));
    EXPECT_TRUE(RaceContext::jumpActive.Get()) << "the jump itself runs";
}

TEST_F(RacerControllerTest, ExitForwardAndIntroSlideMoveAlongZ)
{
    m_Racer->ResetComponent();
    m_Racer->ExitForward();
    RunSeconds(0.5);
    // Stops the exit partway. The wait that follows is longer than what was left of it, so a tween
    // that survived the stop would move z.
    m_Racer->StopMoving();
    const float stopped = Position().z;
    EXPECT_GT(stopped, 5.0f);
    RunSeconds(1.2);
    EXPECT_FLOAT_EQ(stopped, Position().z) << "stopped where it was";
    m_Racer->ExitForward();
    RunSeconds(1.52);
    // Each exit runs 50 forward from where the racer stands, so a second call after a stop ends at
    // the stopped place plus 50, not at 5 + 50.
    EXPECT_NEAR(stopped + 50.0f, Position().z, 1e-3f);

    m_Racer->IntroSlide();
    // The slide does not start from the current place: it puts the racer at world x 0 and z -3 at
    // once and then runs up to z 0.
    EXPECT_FLOAT_EQ(-3.0f, m_Racer->get_transform()->get_position().z);
    EXPECT_FLOAT_EQ(0.0f, m_Racer->get_transform()->get_position().x);
    RunSeconds(0.3);
    EXPECT_GT(m_Racer->get_transform()->get_position().z, -3.0f);
    RunSeconds(0.28);
    EXPECT_NEAR(0.0f, m_Racer->get_transform()->get_position().z, 1e-4f);
}

TEST_F(RacerControllerTest, TheHoverGrowsOverThreeSecondsAndStopsAtZero)
{
    EXPECT_EQ(m_Bob, m_Racer->hoverBob) << "found on the racer when it wakes";
    m_Racer->ResetComponent();
    // Sets a known amplitude first, since the growth starts from whatever value the component
    // holds.
    m_Bob->amplitude = 0.0f;
    m_Racer->SetHoverAmplitude(0.5f);
    RunSeconds(1.0);
    EXPECT_GT(m_Bob->amplitude, 0.0f);
    EXPECT_LT(m_Bob->amplitude, 0.5f);
    RunSeconds(2.1);
    EXPECT_FLOAT_EQ(0.5f, m_Bob->amplitude);
    // The bob runs: the racer's height follows the noise above its start.
    const float bobbing = Position().y;
    // The noise lifts the racer above the bob's own start height and by no more than the
    // amplitude, so y lies between the start and the start plus 0.5.
    EXPECT_GE(bobbing, m_Bob->startPosition.y);
    EXPECT_LE(bobbing, m_Bob->startPosition.y + 0.5f);

    // Zero at once stops the bob where it is, a tween under way included.
    m_Racer->SetHoverAmplitude(0.8f);
    RunSeconds(0.5);
    // Zero is written at once instead of being tweened, and the growth towards 0.8 has to be
    // killed with it. Otherwise the amplitude would climb again during the 3.1 s that follow.
    m_Racer->SetHoverAmplitude(0.0f);
    EXPECT_FLOAT_EQ(0.0f, m_Bob->amplitude);
    const float held = Position().y;
    RunSeconds(3.1);
    EXPECT_FLOAT_EQ(0.0f, m_Bob->amplitude);
    EXPECT_FLOAT_EQ(held, Position().y);

    // The exit forward ends with the hover off.
    m_Racer->SetHoverAmplitude(0.3f);
    RunSeconds(0.2);
    // The hover is still 0.2 s into its three-second growth when the exit begins. The exit must
    // stop that growth too, or the amplitude would not be 0 at its end.
    m_Racer->ExitForward();
    RunSeconds(1.52);
    EXPECT_FLOAT_EQ(0.0f, m_Bob->amplitude);
}

TEST_F(RacerControllerTest, WithoutTrailTheWindDownDoesNothingAndTheRestRuns)
{
    m_Racer->ResetComponent();
    m_Racer->trailParticles = nullptr;
    // A z of 12 is neither the start place nor the wind-down's target of 0, so any movement would
    // show. WindDownBoost gives up as a whole without a trail, while the calls below leave out
    // just their trail steps.
    m_Racer->get_transform()->set_localPosition(Vector3{1.0f, 0.5f, 12.0f});
    m_Racer->WindDownBoost();
    RunSeconds(0.5);
    EXPECT_FLOAT_EQ(12.0f, Position().z);
    // The trail steps are skipped; the rest of the operations run.
    m_Racer->SetNormalHitBox();
    m_Racer->SetBoostHitBox();
    EXPECT_TRUE(m_BoostBox->get_enabled());
    m_Racer->OnSwipeUp(1);
    EXPECT_TRUE(RaceContext::jumpActive.Get());
    m_Racer->Crash();
    EXPECT_FALSE(m_Racer->get_gameObject()->get_activeSelf());
    m_Racer->Show();
    EXPECT_TRUE(m_Racer->get_gameObject()->get_activeSelf());
}

// Adds what the racer hand-over reads: race entries, a shop catalogue, a saved progress and an
// empty carousel. The three lists are matched by position, so racer 2 is entry "2", item
// rcr_charlie and record 2.
class ItemCarouselTest : public RacerControllerTest
{
protected:
    void SetUp() override
    {
        RacerControllerTest::SetUp();
        // Empties the table after the racer has woken, so in these tests the racer does not answer
        // broadcasts. Its lane and swipe callbacks live in InputEvents and stay connected.
        Kelvandor::EventMessengerTable::listeners->Clear();
        m_Controller = Keep(Make("Race"))->AddComponent<Kelvandor::RaceController>();
        // The race controller wakes between the two clears, so listeners it adds go too. The
        // progress manager and the carousel are made later and keep theirs, which the hand-over
        // depends on.
        Kelvandor::EventMessengerTable::listeners->Clear();
        m_Controller->racerEntries = ScriptNew<Kelvandor::RecordList<Kelvandor::RacerEntry*>>();
        for (int id : {0, 1, 2})
        {
            auto* entry = ScriptNew<Kelvandor::RacerEntry>();
            entry->id = ScriptToString(id);
            entry->definition = ScriptNew<Kelvandor::RacerDefinition>();
            // Speeds of 0, 0.5 and 1 let the race speed tell the racers apart. The expected speed
            // is 20 + 20 x speed x 0.8, which is 20, 28 and 36.
            entry->definition->speed = 0.5f * static_cast<float>(id);
            entry->definition->speedScale = 0.8f;
            m_Controller->racerEntries->Add(entry);
        }
        m_Boot = Keep(Make("Boot", nullptr, false))->AddComponent<Kelvandor::BootLoader>();
        // The boot object stays inactive and does not wake, so the instance is set by hand.
        Kelvandor::BootLoader::instance = m_Boot;
        m_Boot->dataTable3 = ScriptNew<Kelvandor::ShopCatalogue>();
        m_Boot->dataTable3->racers = ScriptNew<Kelvandor::RecordList<Kelvandor::RacerItem*>>();
        for (const char* id : {"rcr_alpha", "rcr_bravo", "rcr_charlie"})
        {
            auto* item = ScriptNew<Kelvandor::RacerItem>();
            item->id = ScriptStringNew(id);
            m_Boot->dataTable3->racers->Add(item);
        }
        // In place before the progress manager wakes, so preference access goes to memory instead
        // of the machine's real store.
        SetPreferenceStore(&m_Prefs);
        m_Progress = Keep(Make("Progress"))->AddComponent<Kelvandor::ProgressManager>();
        m_Carousel = Keep(Make("Carousel"))->AddComponent<Kelvandor::ItemCarousel>();
        // Three stand-in items (no bundle is loaded here, so every item is the
        // empty object of its name), item 1 selected in the progress.
        m_Container = Keep(Make("Row"))->get_transform();
        m_Carousel->container = m_Container;
        const char* names[] = {"Alpha", "Bravo", "Charlie"};
        m_Progress->data->racers = ScriptNew<Kelvandor::RecordList<Kelvandor::RacerRecord*>>();
        for (int i = 0; i < 3; ++i)
        {
            Kelvandor::RacerItem* item = m_Boot->dataTable3->racers->get_Item(i);
            item->name = ScriptStringNew(names[i]);
            auto* record = ScriptNew<Kelvandor::RacerRecord>();
            record->id = item->id;
            // Racer 1 is selected without being owned, while 0 and 2 are owned. A step onto 2 can
            // therefore move the selection in the progress.
            record->owned = i != 1;
            record->selected = i == 1;
            record->upgrades = ScriptNew<Kelvandor::RecordList<Kelvandor::ItemRecord*>>();
            for (int n = 0; n < 6; ++n)
                record->upgrades->Add(ScriptNew<Kelvandor::ItemRecord>());
            m_Progress->data->racers->Add(record);
        }
    }
    void TearDown() override
    {
        Kelvandor::InputEvents::onBeforeLaneLeft = nullptr;
        Kelvandor::InputEvents::onBeforeLaneRight = nullptr;
        // The store is a member of this fixture, so the global pointer to it has to go before the
        // fixture does.
        SetPreferenceStore(nullptr);
        Kelvandor::BootLoader::instance = nullptr;
        Kelvandor::ProgressManager::Instance = nullptr;
        Kelvandor::ItemCarousel::instance = nullptr;
        RaceContext::raceController = nullptr;
        RacerControllerTest::TearDown();
    }

    Kelvandor::RaceController* m_Controller = nullptr;
    Kelvandor::BootLoader* m_Boot = nullptr;
    Kelvandor::ProgressManager* m_Progress = nullptr;
    Kelvandor::ItemCarousel* m_Carousel = nullptr;
    OrvixEngine::Transform* m_Container = nullptr;
    MemoryPreferences m_Prefs;
};

TEST_F(ItemCarouselTest, TheHandOverGivesTheSelectedRacersDefinitionAndSpeed)
{
    EXPECT_EQ(m_Progress, Kelvandor::ProgressManager::Instance);
    // The progress starts at racer 0 although record 1 is marked selected; the index catches up
    // when the carousel announces it.
    EXPECT_EQ(0, m_Progress->selectedRacer);
    // The selected record picks the item; its index reaches the shop, whose
    // current racer then picks the race's entry.
    m_Progress->data->racers->get_Item(1)->selected = false;
    m_Progress->data->racers->get_Item(2)->selected = true;
    m_Carousel->ConfirmSelection();
    EXPECT_EQ(2, m_Progress->selectedRacer);
    Kelvandor::RacerDefinition* expected = m_Controller->racerEntries->get_Item(2)->definition;
    EXPECT_EQ(expected, RaceContext::racerRecord.Get());
    EXPECT_EQ(expected, m_Racer->definition);
    // Racer 2 has speed 1 and scale 0.8, so 20 + 16 = 36.
    EXPECT_FLOAT_EQ(20.0f + 20.0f * 1.0f * 0.8f, RaceContext::speed.Get());
    EXPECT_EQ("rcr_charlie", ScriptStringToUTF8(m_Carousel->GetCurrentKey(true)));
    // The index is moved behind the carousel's back. GetCurrentKey(true) returns the stored key
    // and does not notice; passing false looks the key up again from the index.
    m_Carousel->currentIndex = 0;
    EXPECT_EQ("rcr_charlie", ScriptStringToUTF8(m_Carousel->GetCurrentKey(true))) << "cached";
    EXPECT_EQ("rcr_alpha", ScriptStringToUTF8(m_Carousel->GetCurrentKey(false)));
}

TEST_F(ItemCarouselTest, AMissingEntryIsReportedAndTheRaceKeepsItsRacer)
{
    auto* kept = ScriptNew<Kelvandor::RacerDefinition>();
    RaceContext::racerRecord = kept;
    RaceContext::speed = 31.0f;
    // The row has to exist before the bad number is set. On an empty row ConfirmSelection builds
    // the item and broadcasts its index, which would replace the 7 with a valid racer.
    m_Carousel->Build(true);
    m_Progress->selectedRacer = 7;
    ReportCapture capture;
    m_Carousel->ConfirmSelection();
    EXPECT_EQ(1, capture.CountContaining("No racer entry for the selected racer 7"));
    // With no matching entry the hand-over changes nothing: the earlier record and speed stay in
    // the context and the racer gets no definition.
    EXPECT_EQ(kept, RaceContext::racerRecord.Get());
    EXPECT_FLOAT_EQ(31.0f, RaceContext::speed.Get());
    EXPECT_EQ(nullptr, m_Racer->definition);
}
// The row's steps, their events and their sounds, in the menu.
class ItemRowTest : public ItemCarouselTest
{
protected:
    void SetUp() override
    {
        ItemCarouselTest::SetUp();
        m_Sound.Start(kSoundThemeFolder);
        // A fatal assertion inside Start returns from Start alone. Without this check the set-up
        // would carry on with a sound system that did not come up.
        ASSERT_FALSE(HasFatalFailure());
        m_Audio = MakeGameAudio(Keep(Make("Audio", nullptr, false)), m_Sound);
        m_Log = Root(ScriptNew<CallLog>());
        Kelvandor::EventMessenger<std::int32_t>::AddListener(
            Kelvandor::EventNames::CarouselIndexChanged(),
            NewRecorder("changed", m_Log)->Callback<std::int32_t>());
        Kelvandor::EventMessenger<std::int32_t>::AddListener(
            Kelvandor::EventNames::CarouselIndexSettled(),
            NewRecorder("settled", m_Log)->Callback<std::int32_t>());
        // Steps are accepted just in the menu with state 0, so this is set once the base fixture,
        // which needs the racing state, is ready.
        RaceContext::inMenu = true;
        RaceContext::stateId = 0;
    }
    void TearDown() override
    {
        RaceContext::inMenu = false;
        ItemCarouselTest::TearDown();
        Kelvandor::GameAudio::instance = nullptr;
        // The sound system is stopped last, after the base tear-down has dealt with the objects
        // that use it.
        m_Sound.Stop();
    }
    // Shows where an item stands relative to the current one: -1.4 for those before it, 0 for the
    // current one, 1.4 for those after it.
    float ItemZ(int i) { return m_Carousel->items->get_Item(i)->get_transform()->get_localPosition().z; }
    // The clips the sources got since the last call, each with whether it plays.
    std::vector<std::pair<OrvixEngine::AudioClip*, bool>> Heard()
    {
        return TakeGivenClips(m_Audio, m_Sound);
    }
    std::vector<std::pair<OrvixEngine::AudioClip*, bool>> Playing(OrvixEngine::AudioClip* clip)
    {
        // Comparing the whole list also proves that no second clip was started along with the
        // expected one.
        return {{clip, true}};
    }

    CallLog* m_Log = nullptr;
    ManualAudio m_Sound;
    Kelvandor::GameAudio* m_Audio = nullptr;
};

TEST_F(ItemRowTest, BuildPlacesTheRowAroundTheSelectedItem)
{
    ReportCapture capture;
    m_Carousel->Build(true);
    // With no bundle loaded each item logs once and is replaced by an empty object, so the row
    // keeps its length and its indices still match the shop's.
    EXPECT_EQ(3, capture.CountContaining("No loaded prefab for the carousel item "));
    ASSERT_EQ(3, m_Carousel->items->get_Count());
    EXPECT_EQ(1, m_Carousel->currentIndex);
    // The row is shifted so that the current item lands at 0: items stand at 1.5 x index, and the
    // container goes to -1.5 x 1.
    EXPECT_FLOAT_EQ(-1.5f, m_Container->get_localPosition().x);
    const char* names[] = {"Alpha", "Bravo", "Charlie"};
    for (int i = 0; i < 3; ++i)
    {
        OrvixEngine::Transform* item = m_Carousel->items->get_Item(i)->get_transform();
        EXPECT_EQ(names[i], ScriptStringToUTF8(item->get_name())) << "the stand-in keeps the index";
        EXPECT_EQ(m_Container, item->get_parent());
        EXPECT_FLOAT_EQ(1.5f * static_cast<float>(i), item->get_localPosition().x);
        EXPECT_FLOAT_EQ(0.3f, item->get_localPosition().y);
        EXPECT_FLOAT_EQ(0.3f, item->get_localScale().x);
    }
    EXPECT_FLOAT_EQ(-1.4f, ItemZ(0));
    EXPECT_FLOAT_EQ(0.0f, ItemZ(1));
    EXPECT_FLOAT_EQ(1.4f, ItemZ(2));
    RunSeconds(0.6, 1.0 / 30.0);
    // Checked again after 0.6 s, because a tween started by Build could still pull the items away
    // from their places.
    EXPECT_FLOAT_EQ(-1.4f, ItemZ(0));
    EXPECT_FLOAT_EQ(1.4f, ItemZ(2));

    // Clear works at once, with no frame run in between, and also takes the container's shift back
    // to 0.
    m_Carousel->Clear();
    EXPECT_EQ(0, m_Carousel->items->get_Count());
    EXPECT_EQ(0, m_Container->get_childCount());
    EXPECT_FLOAT_EQ(0.0f, m_Container->get_localPosition().x);
}

TEST_F(ItemRowTest, AStepScrollsAndTellsTheIndexAtItsStartAndItsEnd)
{
    m_Carousel->Build(true);
    // Lets the scroll that belongs to Build finish. Its events and clips are then thrown away, so
    // what follows comes from the step alone.
    RunSeconds(0.6, 1.0 / 30.0);
    m_Log->Clear();
    Heard();
    m_Carousel->Next();
    // Index, key and sound change inside the call. The changed event is in the log 0.1 s later,
    // and the settled event once the scroll has ended.
    EXPECT_EQ(2, m_Carousel->currentIndex);
    EXPECT_EQ("rcr_charlie", ScriptStringToUTF8(m_Carousel->currentKey));
    EXPECT_EQ(Playing(m_Audio->sound2Clip), Heard()) << "a step plays sound 2";
    RunSeconds(0.1, 1.0 / 30.0);
    EXPECT_EQ(std::vector<std::string>({"changed(2)"}), Texts(m_Log));
    EXPECT_TRUE(m_Progress->data->racers->get_Item(2)->selected) << "owned: the shop selects it";
    RunSeconds(0.5, 1.0 / 30.0);
    EXPECT_EQ(std::vector<std::string>({"changed(2)", "settled(2)"}), Texts(m_Log));
    // Index 2 puts the container at -1.5 x 2 = -3, and the item that was in the centre moves back
    // to -1.4.
    EXPECT_FLOAT_EQ(-3.0f, m_Container->get_localPosition().x);
    EXPECT_FLOAT_EQ(-1.4f, ItemZ(1));

    // The end of the row, and every refusal, leave the row alone.
    m_Log->Clear();
    Heard();
    m_Carousel->Next();
    EXPECT_EQ(2, m_Carousel->currentIndex);
    EXPECT_TRUE(Heard().empty()) << "Next at the end plays nothing";
    // Each guard is set alone and put back right after the call, so a step let through points to
    // that one guard.
    m_Carousel->busy = true;
    m_Carousel->Previous();
    m_Carousel->busy = false;
    EXPECT_TRUE(Heard().empty()) << "busy";
    RaceContext::stateId = 11;
    m_Carousel->Previous();
    RaceContext::stateId = 0;
    EXPECT_TRUE(Heard().empty()) << "outside the menu's state";
    RaceContext::inMenu = false;
    m_Carousel->Previous();
    RaceContext::inMenu = true;
    EXPECT_TRUE(Heard().empty()) << "outside the menu";
    RunSeconds(0.6, 1.0 / 30.0);
    EXPECT_EQ(2, m_Carousel->currentIndex);
    EXPECT_TRUE(Texts(m_Log).empty());
    EXPECT_TRUE(Heard().empty());

    // The lane notices step the row: a swipe left shows the next item.
    Kelvandor::InputEvents::onBeforeLaneRight->Invoke();
    EXPECT_EQ(1, m_Carousel->currentIndex);
    Kelvandor::InputEvents::onBeforeLaneRight->Invoke();
    Kelvandor::InputEvents::onBeforeLaneRight->Invoke();
    EXPECT_EQ(0, m_Carousel->currentIndex) << "the first item ends the steps";
    Heard();
    m_Carousel->Previous();
    EXPECT_EQ(0, m_Carousel->currentIndex);
    EXPECT_TRUE(Heard().empty()) << "Previous at 0 plays nothing";
    m_Carousel->Next();
    EXPECT_EQ(1, m_Carousel->currentIndex);
    EXPECT_EQ(Playing(m_Audio->sound2Clip), Heard()) << "a step back from the start plays sound 2";
}

TEST_F(ItemRowTest, StepBackFourStopsAtTheFirstItem)
{
    m_Progress->data->racers->get_Item(1)->selected = false;
    m_Progress->data->racers->get_Item(2)->selected = true;
    m_Carousel->Build(true);
    EXPECT_EQ(2, m_Carousel->currentIndex);
    // Started at index 2, so two of the four steps have nowhere to go and the index must stop at 0
    // rather than turn negative.
    m_Carousel->StartCoroutine(m_Carousel->StepBackFour());
    RunSeconds(1.0, 1.0 / 30.0);
    EXPECT_EQ(0, m_Carousel->currentIndex);
}

// A stand-in item given what the carousel's looks read: the fade and the
// highlight materials on its own renderer, the decoration's renderer under
// its decoration and loop children.
struct DressedItem
{
    OrvixEngine::Material* fade = nullptr;
    OrvixEngine::Material* highlight = nullptr;
    OrvixEngine::Material* decor = nullptr;
    OrvixEngine::GameObject* decorObject = nullptr;
};

DressedItem DressItem(OrvixEngine::GameObject* item, float decorAlpha)
{
    // Kept past the test: materials may go after it.
    static MemoryBufferGfxDevice s_Device;
    SetGfxDevice(&s_Device);
    SetRealGfxDevice(&s_Device);
    using Kelvandor::ItemCarousel;
    auto material = [](const char* name)
    {
        // The shader declares the three properties the carousel writes, so that the materials can
        // store those values and hand them back.
        auto* made = ScriptNew<OrvixEngine::Material>(MakeTestShader(
            "Tests/CarouselItem", "_Fade (\"Fade\", Float) = 0 _GlowStrength (\"Glow\", Float) = 0 "
                                  "_GlowColor (\"Glow colour\", Color) = (0,0,0,1)"));
        made->set_name(ScriptStringNew(name));
        return made;
    };
    DressedItem dressed;
    dressed.fade = material("ItemDecorFade");
    dressed.highlight = material("ItemHighlight");
    dressed.decor = material("ItemDecor");
    auto* shared = ScriptArrayNew<OrvixEngine::Material*>(2);
    shared->At(0) = dressed.fade;
    shared->At(1) = dressed.highlight;
    // Set as shared materials, so the pointers returned are the very ones on the renderer and the
    // test can read the carousel's writes through them.
    item->AddComponent<OrvixEngine::MeshRenderer>()->set_sharedMaterials(shared);
    dressed.decorObject = ScriptNew<OrvixEngine::GameObject>(ItemCarousel::ItemDecorChild());
    dressed.decorObject->get_transform()->SetParent(item->get_transform(), false);
    auto* loop = ScriptNew<OrvixEngine::GameObject>(ItemCarousel::LoopTag());
    loop->get_transform()->SetParent(dressed.decorObject->get_transform(), false);
    loop->AddComponent<OrvixEngine::MeshRenderer>()->set_sharedMaterial(dressed.decor);
    dressed.decor->set_color(OrvixEngine::Color{0.5f, 0.6f, 0.7f, decorAlpha});
    dressed.fade->SetFloat(ItemCarousel::DecorFadeProperty(), 0.4f);
    dressed.highlight->SetFloat(ItemCarousel::GlowStrengthProperty(), 0.2f);
    dressed.highlight->SetColor(ItemCarousel::GlowColorProperty(), OrvixEngine::Color{1.0f, 0.0f, 0.0f, 1.0f});
    return dressed;
}

TEST_F(ItemRowTest, ANeighbourWhoseDecorationIsAlreadyClearKeepsItsDecorationFadeAndHighlight)
{
    using Kelvandor::ItemCarousel;
    struct Case
    {
        float alpha;
        bool kept;
    };
    // The decoration's alpha decides: at 0 it counts as already clear and the looks are skipped,
    // at 1 it is faded and switched off. Both cases expect the item itself to move.
    for (Case c : {Case{0.0f, true}, Case{1.0f, false}})
    {
        // Each case starts at item 1 (the last step selected item 2).
        for (int i = 0; i < 3; ++i)
            m_Progress->data->racers->get_Item(i)->selected = i == 1;
        m_Carousel->Clear();
        m_Carousel->Build(true);
        RunSeconds(0.9, 1.0 / 30.0);
        ASSERT_EQ(1, m_Carousel->currentIndex);
        // The centre item becomes the left neighbour of the step.
        DressedItem item = DressItem(m_Carousel->items->get_Item(1), c.alpha);
        m_Carousel->Next();
        RunSeconds(0.6, 1.0 / 30.0);
        EXPECT_FLOAT_EQ(-1.4f, ItemZ(1)) << "alpha " << c.alpha << ": it moves back all the same";
        const OrvixEngine::Color glowColour = item.highlight->GetColor(ItemCarousel::GlowColorProperty());
        if (c.kept)
        {
            EXPECT_TRUE(item.decorObject->get_activeSelf());
            EXPECT_FLOAT_EQ(0.4f, item.fade->GetFloat(ItemCarousel::DecorFadeProperty()));
            EXPECT_FLOAT_EQ(0.2f, item.highlight->GetFloat(ItemCarousel::GlowStrengthProperty()));
            EXPECT_EQ((OrvixEngine::Color{1.0f, 0.0f, 0.0f, 1.0f}), glowColour);
        }
        else
        {
            EXPECT_FALSE(item.decorObject->get_activeSelf()) << "faded out, then off";
            EXPECT_FLOAT_EQ(0.0f, item.decor->get_color().a);
            EXPECT_NEAR(0.0f, item.fade->GetFloat(ItemCarousel::DecorFadeProperty()), 1e-5f);
            EXPECT_FLOAT_EQ(0.9f, item.highlight->GetFloat(ItemCarousel::GlowStrengthProperty()));
            EXPECT_EQ(ItemCarousel::HighlightColour(), glowColour);
        }
    }
}

// An input module that reports whether every pointer is over a user-interface
// object, as the touch module does for a finger on a button.
struct PointerOverModule : OrvixEngine::UI::InputModuleBase
{
    bool over;

    // Does nothing, so the event system's own update sends no events in the test.
    void Process_Impl() {}
    bool IsPointerOverEventTarget_Impl(std::int32_t) { return over; }
};

// Registers the class with the script runtime. The overrides listed here are what lets a call made
// through the base module type reach the two functions above.
ORVIX_SCRIPT_CLASS(PointerOverModule, "KelvandorCarouselTests.dll", "KelvandorCarouselTests")
{
    builder.Parent<OrvixEngine::UI::InputModuleBase>();
    ORVIX_FIELDS(over);
    ORVIX_OVERRIDES(Process, IsPointerOverEventTarget);
}

TEST_F(ItemRowTest, AStepWithTheFirstTouchOverAUserInterfaceObjectIsRefused)
{
    m_Carousel->Build(true);
    RunSeconds(0.6, 1.0 / 30.0);
    OrvixEngine::GameObject* eventsObject = Keep(Make("EventSystem", nullptr, false));
    auto* events = eventsObject->AddComponent<OrvixEngine::UI::EventSystem>();
    auto* module = eventsObject->AddComponent<PointerOverModule>();
    eventsObject->SetActive(true);
    OrvixEngine::UI::EventSystem::set_current(events);
    // The module is switched in by hand, since no event system update runs before the first step
    // asks it.
    events->SwitchActiveModule(module);
    // One finger held down through the shell's touch table.
    int view = 0;
    auto finger = std::make_shared<ShellTouch>();
    finger->view = &view;
    finger->viewWidth = finger->mainWidth = 320.0f;
    finger->viewHeight = finger->mainHeight = 240.0f;
    finger->location = finger->previousLocation = Vector2f(100.0f, 100.0f);
    finger->mainLocation = finger->previousMainLocation = finger->location;
    finger->phase = kTouchBegan;
    // The finger is passed both as the changed touch and as the full set of touches. The per-frame
    // call after it makes the touch visible to Input, which the count below confirms.
    ProcessTouchEvent(&finger, 1, &finger, 1);
    ProcessTouchesForFrame();
    ASSERT_EQ(1, OrvixEngine::Input::get_touchCount());

    struct Case
    {
        bool over;
        std::int32_t index;
    };
    // The refused case comes first and leaves the index at 1, so the accepted one can show a
    // single step to 2 with the same finger still down.
    for (Case c : {Case{true, 1}, Case{false, 2}})
    {
        module->over = c.over;
        m_Carousel->Next();
        EXPECT_EQ(c.index, m_Carousel->currentIndex) << (c.over ? "over a button" : "over the row");
    }
    // The touch table is global, so the finger has to be lifted. An ended touch is still reported
    // for one frame; the second frame call lets it leave the table before the next test.
    finger->phase = kTouchEnded;
    ProcessTouchEvent(&finger, 1, &finger, 1);
    ProcessTouchesForFrame();
    ProcessTouchesForFrame();
    OrvixEngine::UI::EventSystem::set_current(nullptr);
}

TEST_F(ItemRowTest, ConfirmSelectionKeepsTheCurrentItemAlone)
{
    m_Carousel->Build(true);
    OrvixEngine::GameObject* current = m_Carousel->items->get_Item(1);
    OrvixEngine::GameObject* other = m_Carousel->items->get_Item(2);
    // Set by hand because confirming a row that is already built does not announce the index
    // again.
    m_Progress->selectedRacer = 1;
    EXPECT_EQ(current, m_Carousel->ConfirmSelection());
    // The other items leave the list at once, while their objects live on to fly out. The list and
    // the container's children therefore differ until the flight is over.
    EXPECT_EQ(1, m_Carousel->items->get_Count());
    RunSeconds(1.0, 1.0 / 30.0);
    EXPECT_LT(other->get_transform()->get_localPosition().z, -1.4f) << "flying away";
    RunSeconds(1.4, 1.0 / 30.0);
    EXPECT_FALSE(Kelvandor::Alive(other));
    EXPECT_EQ(1, m_Container->get_childCount());
    // Item and container both return to 0. The pair 1.5 and -1.5 gave the same place on screen, so
    // the chosen item does not appear to move.
    EXPECT_FLOAT_EQ(0.0f, current->get_transform()->get_localPosition().x);
    EXPECT_FLOAT_EQ(0.0f, m_Container->get_localPosition().x);
    EXPECT_FLOAT_EQ(20.0f + 20.0f * 0.5f * 0.8f, RaceContext::speed.Get());
}

TEST_F(ItemRowTest, ConfirmSelectionOnAnEmptyRowBuildsTheCurrentItem)
{
    // Deliberately not the selected record, which is 1. The hand-over must come out with racer 1's
    // speed, 20 + 8 = 28, and not racer 2's 36.
    m_Progress->selectedRacer = 2;
    OrvixEngine::GameObject* chosen = m_Carousel->ConfirmSelection();
    ASSERT_EQ(1, m_Carousel->items->get_Count());
    EXPECT_EQ(chosen, m_Carousel->items->get_Item(0));
    EXPECT_EQ("Bravo", ScriptStringToUTF8(chosen->get_name()));
    EXPECT_TRUE(chosen->get_activeSelf());
    EXPECT_FLOAT_EQ(0.0f, chosen->get_transform()->get_localPosition().x);
    EXPECT_FLOAT_EQ(20.0f + 20.0f * 0.5f * 0.8f, RaceContext::speed.Get())
        << "the broadcast index became the shop's current racer";
    EXPECT_EQ(std::vector<std::string>({"changed(1)"}), Texts(m_Log));
}

TEST_F(ItemRowTest, ASelectedPaintSetsTheVariantIndexExceptPaintThree)
{
    struct Case
    {
        int selected;
        int expected;
    };
    // The variant index is preset to 1 in each round. Paint 3 leaves it there, paint 2 replaces
    // it, and -1 matches no upgrade, so nothing is selected and it stays at 1.
    for (Case c : {Case{3, 1}, Case{2, 2}, Case{-1, 1}})
    {
        m_Carousel->Clear();
        m_Carousel->variantIndex = 1;
        Kelvandor::RacerRecord* record = m_Progress->data->racers->get_Item(1);
        for (int n = 0; n < 6; ++n)
            record->upgrades->get_Item(n)->selected = n == c.selected;
        m_Carousel->Build(false);
        EXPECT_EQ(c.expected, m_Carousel->variantIndex) << "paint " << c.selected;
    }
}
TEST_F(ItemRowTest, ShinesReplaceEachOtherAndInstantPaintsLeaveThemAlone)
{
    m_Carousel->Build(true);
    OrvixEngine::GameObject* item = m_Carousel->items->get_Item(1);
    ReportCapture capture;
    // Variant 2 asks for a texture named color3, the index plus one. The texture is not found,
    // which is logged, and the shine runs all the same.
    m_Carousel->ApplyVariant(item, 2, false, 1, 1.0f);
    TweenKit::Sequence* first = m_Carousel->shineSequence;
    ASSERT_NE(nullptr, first);
    EXPECT_FLOAT_EQ(1.2f, first->Duration()) << "one pass: the dip and the way back";
    EXPECT_EQ(1, capture.CountContaining("No paint texture in the texture bundle named color3"));
    // Here the third argument asks for an instant change: the running shine is neither replaced
    // nor emptied.
    m_Carousel->ApplyVariant(item, 4, true, 1, 1.0f);
    EXPECT_EQ(first, m_Carousel->shineSequence);
    EXPECT_FALSE(first->IsEmpty());
    m_Carousel->ApplyVariant(item, 1, false, 1, 1.0f);
    EXPECT_TRUE(first->IsEmpty()) << "the running shine is cleared first";
    EXPECT_NE(first, m_Carousel->shineSequence);

    m_Carousel->ShineFirstItem();
    TweenKit::Sequence* shine = m_Carousel->shineSequence;
    EXPECT_FLOAT_EQ(5.0f, shine->get_timeScale());
    // Ten passes of 1.2 s are 12 s of sequence time, which the scale of 5 plays in 2.4 s. The
    // checks at 2.2 and 2.6 s lie on either side of that.
    EXPECT_FLOAT_EQ(12.0f, shine->FullDuration()) << "ten passes";
    RunSeconds(2.2, 1.0 / 30.0);
    EXPECT_FALSE(shine->IsComplete()) << "12 s of passes at 5x: 2.4 s";
    RunSeconds(0.4, 1.0 / 30.0);
    EXPECT_TRUE(shine->IsComplete() || shine->IsEmpty());
}

TEST_F(ItemRowTest, AnUnlockSpinTurnsAndHopsTheShownItem)
{
    m_Carousel->Build(true);
    RunSeconds(0.6, 1.0 / 30.0);
    // An odd value that the spin would be seen to overwrite if it touched the glow.
    m_Carousel->glow->value = 0.25f;
    Heard();
    Kelvandor::EventMessenger<std::int32_t>::Broadcast(Kelvandor::EventNames::ItemBought(), 1,
                                                       Kelvandor::BroadcastMode::ListenerOptional);
    OrvixEngine::Transform* item = m_Carousel->items->get_Item(1)->get_transform();
    float highest = 0.0f;
    // The hop is sampled on each frame because its peak can fall between two fixed times. The item
    // rests at 0.3, so a highest value above 0.35 proves a jump.
    for (int frame = 0; frame < 15; ++frame)
    {
        RunSeconds(1.0 / 30.0, 1.0 / 30.0);
        highest = std::max(highest, item->get_localPosition().y);
        if (frame == 0)
        {
            EXPECT_EQ(Playing(m_Audio->sound7Clip), Heard()) << "no delay: sound 7 alone, no 26";
        }
    }
    EXPECT_TRUE(m_Carousel->IsBusy());
    EXPECT_GT(highest, 0.35f) << "the hop";
    RunSeconds(1.2, 1.0 / 30.0);
    EXPECT_FALSE(m_Carousel->IsBusy());
    EXPECT_NEAR(0.3f, item->get_localPosition().y, 1e-4f);
    EXPECT_FLOAT_EQ(0.25f, m_Carousel->glow->value) << "no delay: the glow is left";

    // A one-item row spins item 0 whatever the index says.
    m_Carousel->Clear();
    m_Carousel->Build(false);
    // Index 2 would be out of range in a row of one, so the spin must fall back to item 0.
    m_Carousel->currentIndex = 2;
    Kelvandor::EventMessenger<bool>::Broadcast(Kelvandor::EventNames::ProgressStepPlayed(), true,
                                               Kelvandor::BroadcastMode::ListenerOptional);
    EXPECT_TRUE(m_Carousel->IsBusy()) << "a level step holds the row at once";
    OrvixEngine::Transform* only = m_Carousel->items->get_Item(0)->get_transform();
    RunSeconds(1.0, 1.0 / 30.0);
    // The item is compared with a rest turn of -90 degrees about up, through the y part of the
    // quaternion.
    EXPECT_GT(std::fabs(only->get_localRotation().y - OrvixEngine::Quaternion::Euler(0.0f, -90.0f, 0.0f).y), 1e-3f)
        << "turning";
    // The release frees the row while the item is still turning, so the busy flag does not tell
    // whether the spin has ended.
    Kelvandor::EventMessenger<>::Broadcast(Kelvandor::EventNames::CarouselRelease(),
                                           Kelvandor::BroadcastMode::ListenerOptional);
    EXPECT_FALSE(m_Carousel->IsBusy());
}
TEST_F(ItemRowTest, TheShowcaseDrawsTheShownItemThroughTheItemCameraUntilItIsTakenBack)
{
    // The layer names need the tag manager; the engine's shut-down destroys
    // it with the other managers.
    if (GetTagManager() == nullptr)
    {
        // Done once when no manager exists yet; later tests in the same process find it
        // registered. Reset fills in its defaults before the layers are looked up by name.
        auto* tags = static_cast<TagManager*>(::Object::CreateByClassID(
            TagManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, tags);
        tags->Reset();
        SetGlobalManager(kManagerTagManager, tags);
    }
    OrvixEngine::GameObject* cameraObject = Keep(Make("ItemCamera"));
    m_Carousel->itemCamera = cameraObject->AddComponent<OrvixEngine::Camera>();
    m_Carousel->Build(false);
    m_Carousel->currentIndex = 2;
    OrvixEngine::GameObject* only = m_Carousel->items->get_Item(0);
    m_Carousel->ShowOnItemLayer(4, false);
    EXPECT_TRUE(cameraObject->get_activeSelf());
    EXPECT_FLOAT_EQ(4.0f, m_Carousel->itemCamera->get_depth());
    EXPECT_FLOAT_EQ(24.2f, m_Carousel->itemCamera->get_fieldOfView());
    EXPECT_FLOAT_EQ(0.3f, m_Carousel->itemCamera->get_rect().y);
    const int showcase =
        OrvixEngine::LayerMask::NameToLayer(Kelvandor::RaceConstants::ShowcaseLayerName());
    EXPECT_EQ(showcase, only->get_layer()) << "a one-item row shows item 0";

    // The take-back is delayed by 0.8 s: at 0.6 s the camera is still on, at 1.0 s it is off with
    // the new depth, the full view and the item on its normal layer.
    m_Carousel->HideItemLayer(5);
    RunSeconds(0.6, 1.0 / 30.0);
    EXPECT_TRUE(cameraObject->get_activeSelf()) << "taken back after 0.8 s";
    RunSeconds(0.4, 1.0 / 30.0);
    EXPECT_FALSE(cameraObject->get_activeSelf());
    EXPECT_FLOAT_EQ(5.0f, m_Carousel->itemCamera->get_depth());
    EXPECT_FLOAT_EQ(26.0f, m_Carousel->itemCamera->get_fieldOfView());
    EXPECT_FLOAT_EQ(0.0f, m_Carousel->itemCamera->get_rect().y);
    EXPECT_EQ(OrvixEngine::LayerMask::NameToLayer(Kelvandor::RaceConstants::NormalLayerName()),
              only->get_layer());

    // A show asked for again before the take-back stops it.
    Kelvandor::EventMessenger<>::Broadcast(Kelvandor::EventNames::ItemShowcaseClose(),
                                           Kelvandor::BroadcastMode::ListenerOptional);
    RunSeconds(0.3, 1.0 / 30.0);
    Kelvandor::EventMessenger<>::Broadcast(Kelvandor::EventNames::ItemShowcaseOpen(),
                                           Kelvandor::BroadcastMode::ListenerOptional);
    // Runs to 1.3 s after the close, well past its 0.8 s delay. A pending take-back that was not
    // stopped would have switched the camera off by now.
    RunSeconds(1.0, 1.0 / 30.0);
    EXPECT_TRUE(cameraObject->get_activeSelf());
    // Opening through the message shows the item with a field of view of 26, unlike the direct
    // call above, which used 24.2.
    EXPECT_FLOAT_EQ(26.0f, m_Carousel->itemCamera->get_fieldOfView());
    EXPECT_EQ(showcase, only->get_layer());
}
TEST_F(ItemRowTest, EachScrollStartWritesTheSelectedRacersStatisticsWhileTheSwitchIsOn)
{
    // The text component needs a RectTransform, which a plain script object lacks, so the object
    // is made natively and then wrapped.
    Orvix::GameObject* native = CreateGameObjectWithComponents("Info", {"RectTransform"});
    ASSERT_NE(nullptr, native);
    auto* info =
        Keep(WrapperOf<OrvixEngine::GameObject>(native))->AddComponent<OrvixEngine::UI::Text>();
    auto* panel = Keep(Make("Debug"))->AddComponent<Kelvandor::DebugPanel>();
    panel->infoText = info;
    m_Controller->racerEntries->get_Item(2)->definition->handling = 0.25f;
    // A marker text: if it is still there later, nothing was written.
    info->set_text(ORVIX_STR("idle"));

    m_Controller->showRacerStats = false;
    m_Carousel->Build(true);
    RunSeconds(0.6, 1.0 / 30.0);
    EXPECT_EQ("idle", ScriptStringToUTF8(info->get_text())) << "switch off";

    m_Controller->showRacerStats = true;
    m_Carousel->Next();
    RunSeconds(0.1, 1.0 / 30.0);
    EXPECT_EQ(2, m_Progress->selectedRacer);
    EXPECT_EQ("Racer statistics\nid 2, speed 1\nhandling 0.25",
              ScriptStringToUTF8(info->get_text()));
    // Racer 1 is not owned, yet stepping onto it makes it the progress's current racer. The
    // statistics follow the racer shown, not the last one owned.
    m_Carousel->Previous();
    RunSeconds(0.1, 1.0 / 30.0);
    EXPECT_EQ(1, m_Progress->selectedRacer);
    EXPECT_EQ("Racer statistics\nid 1, speed 0.5\nhandling 0",
              ScriptStringToUTF8(info->get_text()));
    // The panel's instance is not among those the fixtures clear, so this test removes it itself.
    Kelvandor::DebugPanel::instance = nullptr;
}
} // namespace
