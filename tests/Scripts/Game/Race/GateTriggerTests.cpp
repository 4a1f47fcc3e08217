// The gate trigger over the racer's two part colliders and another object:
// the flashes (their place and colour, the animator flag's pulse), the gate
// effect from the pool, the gate events by tag, the half-second guard and the
// paused and over races.
#include "Scripts/Game/Race/GateTrigger.h"

#include "Scripts/Game/Race/Chaser.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Race/PrefabPool.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/RacerController.h"
#include "Scripts/Game/Race/ThemeManager.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/ControllerPlayable/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Kinevra/PredefinedNames.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Scripts/OrvixEngine/Animator.h"
#include "Scripts/OrvixEngine/Collider.h"
#include "Tools/AnimationBuilder/ControllerBuilder.h"
#include "tests/Runtime/Animation/Animator/AnimatorClips.h"
#include "Scripts/OrvixEngine/Sprite.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
using namespace Kelvandor;
using namespace KelvandorTests;
using OrvixEngine::BoxCollider;
using OrvixEngine::Color;
using OrvixEngine::GameObject;
using OrvixEngine::Vector3;
using Strings = std::vector<std::string>;

// Drives a GateTrigger by calling its OnTriggerEnter directly with one of three colliders, so
// physics plays no part in the results. SetUp builds the race controller, the racer, the effect
// pool and the gate, which meet through statics such as RaceContext::raceController and the
// instance pointers. Effects show up in three places: the flash objects' transforms and colours,
// the children of effectsRoot, and the call log fed by the two gate event listeners. The tests
// step game time with RunSeconds between entries, because an entry too soon after an accepted one
// is dropped. TearDown clears the statics so that nothing reaches the next test.
class GateTriggerTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        RaceContext::StaticCtor();
        m_Log = Root(ScriptNew<CallLog>());
        EventMessenger<System::String*, System::String*>::AddListener(
            EventNames::FinishGateReached(),
            NewRecorder("finish", m_Log)->Callback<System::String*, System::String*>());
        EventMessenger<System::String*, System::String*>::AddListener(
            EventNames::LoopGateReached(),
            NewRecorder("loop", m_Log)->Callback<System::String*, System::String*>());

        m_Controller = Keep(Make("Race"))->AddComponent<RaceController>();
        m_Controller->effectsRoot = Keep(Make("Effects"));
        // Four components that differ from the white otherFlash starts with, alpha included, so a
        // flash that skipped any component would be noticed.
        m_Controller->obstacleFlashColor = Color{0.25f, 0.5f, 0.75f, 0.5f};
        RaceContext::raceController = m_Controller;

        GameObject* racer = Keep(Make("Racer"));
        // The marker, not the racer's own position, is what the racer flash is checked against. It
        // is already a child when the RacerController is added, and MoveMarker later finds it by
        // this name.
        Make("RacerMarker", racer->get_transform())
            ->get_transform()
            ->set_position(Vector3{1.5f, 2.5f, 9.0f});
        racer->AddComponent<RacerController>();
        // The three colliders are set up alike and differ only in the names of their objects.
        // Those names also appear as the first argument of the recorded events, so renaming one
        // changes what the tests expect.
        m_PartA = Keep(Make("RacerBody"))->AddComponent<BoxCollider>();
        m_PartB = Keep(Make("RacerTail"))->AddComponent<BoxCollider>();
        m_Chaser = Keep(Make("Chaser"))->AddComponent<BoxCollider>();

        // The pool holds the gate effect.
        GameObject* effect = Keep(Make("GateEffect", nullptr, false));
        // The pool object starts inactive and is switched on only after its entry is filled in, so
        // the PrefabPool first becomes active with the gate effect already listed.
        GameObject* poolObject = Keep(Make("Pool", nullptr, false));
        auto* pool = poolObject->AddComponent<PrefabPool>();
        auto* entry = ScriptNew<PoolEntry>();
        entry->prefab = effect;
        entry->count = 2;
        pool->generalEntries = ScriptArrayNew<PoolEntry*>(1);
        pool->generalEntries->AtUnchecked(0) = entry;
        poolObject->SetActive(true);

        GameObject* gateObject = Keep(Make("Gate"));
        // The gate stands away from the origin so that a local position can be told from a world
        // one. The spawned effect is later expected at this x and z, and at 1.7 in y, which is 0.7
        // above the gate.
        gateObject->get_transform()->set_position(Vector3{0.0f, 1.0f, 40.0f});
        m_Gate = gateObject->AddComponent<GateTrigger>();
        m_Gate->racerFlash = Make("RacerFlash", gateObject->get_transform());
        m_Gate->otherFlash = Make("OtherFlash", gateObject->get_transform());
        // A z other than zero lets a test tell a flash that keeps its own z from one that is reset
        // or takes the chaser's.
        m_Gate->otherFlash->get_transform()->set_localPosition(Vector3{0.0f, 0.0f, 3.0f});
        m_OtherSprite = m_Gate->otherFlash->AddComponent<OrvixEngine::SpriteRenderer>();
        m_OtherSprite->set_color(Color{1.0f, 1.0f, 1.0f, 1.0f});
        m_Gate->tag = GateTrigger::FinishTag();
        // Past the first half second, which the guard measures from 0.
        RunSeconds(1.0);
    }

    void TearDown() override
    {
        // The listeners hold recorders that write to this test's log, and the instance pointers
        // refer to this test's objects. Both are dropped before the base TearDown runs, so no
        // static outlives what it points to.
        EventMessengerTable::listeners->Clear();
        RaceContext::raceController = nullptr;
        RacerController::instance = nullptr;
        Chaser::instance = nullptr;
        PrefabPool::instance = nullptr;
        RaceContext::StaticCtor();
        GameScriptTest::TearDown();
    }

    // Reading also empties the log, so each expectation sees just the events raised since the
    // previous call. A call whose result is ignored serves to discard events.
    Strings Events()
    {
        Strings texts = Texts(m_Log);
        m_Log->Clear();
        return texts;
    }

    // Counts the children of effectsRoot, the parent under which a spawned gate effect is expected
    // to appear.
    std::int32_t Effects() { return m_Controller->effectsRoot->get_transform()->get_childCount(); }
    // Local, not world, position: the expected values equal the marker's x and y as they stand,
    // although the gate that holds the flash is itself at y 1.
    Vector3 RacerFlashAt() { return m_Gate->racerFlash->get_transform()->get_localPosition(); }
    void MoveMarker(float x, float y)
    {
        RacerController::instance->get_transform()->Find(ORVIX_STR("RacerMarker"))->set_position(
            Vector3{x, y, 9.0f});
    }

    CallLog* m_Log = nullptr;
    RaceController* m_Controller = nullptr;
    GateTrigger* m_Gate = nullptr;
    BoxCollider* m_PartA = nullptr;
    BoxCollider* m_PartB = nullptr;
    BoxCollider* m_Chaser = nullptr;
    OrvixEngine::SpriteRenderer* m_OtherSprite = nullptr;
};

TEST_F(GateTriggerTest, BothRacerPartsWithinHalfASecondFlashOnceAndRaiseOneEvent)
{
    ReportCapture reports;
    m_Gate->OnTriggerEnter(m_PartA);
    const Vector3 first = RacerFlashAt();
    EXPECT_FLOAT_EQ(1.5f, first.x);
    EXPECT_FLOAT_EQ(2.5f, first.y);
    EXPECT_FLOAT_EQ(0.0f, first.z) << "the flash keeps its z";
    const float accepted = m_Gate->lastTriggerTime;
    EXPECT_FLOAT_EQ(OrvixEngine::Time::get_time(), accepted);

    // Moving the marker makes a second flash visible: had the next entry been accepted, the flash
    // would be at x -1.5 and not at 1.5.
    MoveMarker(-1.5f, 0.5f);
    // Only 0.2 s after the accepted entry, so the other part falls inside the guard. The further
    // 0.4 s below brings the total to 0.6 s, measured from the accepted entry and not from the
    // dropped one.
    RunSeconds(0.2);
    m_Gate->OnTriggerEnter(m_PartB);
    EXPECT_FLOAT_EQ(1.5f, RacerFlashAt().x) << "the second part made no second flash";
    EXPECT_EQ((Strings{"finish(RacerBody,FinishGate)"}), Events());
    EXPECT_FLOAT_EQ(accepted, m_Gate->lastTriggerTime) << "a dropped entry does not move the time";
    EXPECT_EQ(0, Effects()) << "a racer part spawns no gate effect";

    // Past the half second the same gate takes the other part again.
    RunSeconds(0.4);
    m_Gate->OnTriggerEnter(m_PartB);
    EXPECT_FLOAT_EQ(-1.5f, RacerFlashAt().x);
    EXPECT_EQ((Strings{"finish(RacerTail,FinishGate)"}), Events());
    EXPECT_EQ(0, reports.CountContaining("No gate effect"));
}

TEST_F(GateTriggerTest, TheRacersFlashTakesTheThemesTextColourWhenThereIsATheme)
{
    auto* sprite = m_Gate->racerFlash->AddComponent<OrvixEngine::SpriteRenderer>();
    const Color untouched{0.3f, 0.3f, 0.3f, 1.0f};
    sprite->set_color(untouched);
    m_Gate->OnTriggerEnter(m_PartA);
    EXPECT_EQ(untouched, sprite->get_color()) << "no theme manager";

    m_Controller->textColors = ScriptArrayNew<Color>(3);
    // Only index 1 gets a colour, matching the level of 1 set on the theme below, so the expected
    // colour can come from no other slot.
    m_Controller->textColors->At(1) = Color{0.1f, 0.6f, 0.9f, 1.0f};
    auto* theme = Keep(Make("Theme"))->AddComponent<ThemeManager>();
    theme->level = 1;
    // The theme's frames leave its level alone with combo 0 seen.
    theme->lastCombo = 0;
    // The first entry was accepted even without a theme, so the guard has to run out before the
    // second can test the colour.
    RunSeconds(0.6);
    m_Gate->OnTriggerEnter(m_PartB);
    EXPECT_EQ((Color{0.1f, 0.6f, 0.9f, 1.0f}), sprite->get_color());
    // The fixture's TearDown does not clear this pointer, so the one test that makes a theme has
    // to do it.
    ThemeManager::instance = nullptr;
}

TEST_F(GateTriggerTest, AnotherObjectFlashesAndSpawnsTheEffectUnlessShieldedAndTheEventStillGoes)
{
    m_Gate->tag = GateTrigger::LoopTag();
    RaceContext::shieldActive = true;
    m_Gate->OnTriggerEnter(m_Chaser);
    // The shield suppresses the flash and the effect but not the event. This entry also counts for
    // the guard, which is why 0.6 s pass before the unshielded one.
    EXPECT_EQ((Strings{"loop(Chaser,LoopGate)"}), Events()) << "the shield keeps the event";
    EXPECT_EQ(0, Effects()) << "no effect under the shield";
    EXPECT_FLOAT_EQ(1.0f, m_OtherSprite->get_color().r) << "no flash under the shield";

    RaceContext::shieldActive = false;
    RunSeconds(0.6);
    m_Gate->OnTriggerEnter(m_Chaser);
    EXPECT_EQ((Strings{"loop(Chaser,LoopGate)"}), Events());
    const Color flashed = m_OtherSprite->get_color();
    EXPECT_FLOAT_EQ(0.25f, flashed.r);
    EXPECT_FLOAT_EQ(0.5f, flashed.g);
    EXPECT_FLOAT_EQ(0.75f, flashed.b);
    EXPECT_FLOAT_EQ(0.5f, flashed.a) << "all four components of the obstacle colour";
    ASSERT_EQ(1, Effects());
    OrvixEngine::Transform* effect = m_Controller->effectsRoot->get_transform()->GetChild(0);
    // The name ties the spawned child to the pool's prefab. That prefab was made inactive, so the
    // active check at the end shows that spawning also switches the object on.
    EXPECT_EQ("GateEffect", ScriptStringToUTF8(effect->get_gameObject()->get_name()));
    const Vector3 at = effect->get_localPosition();
    EXPECT_FLOAT_EQ(0.0f, at.x);
    EXPECT_FLOAT_EQ(1.7f, at.y);
    EXPECT_FLOAT_EQ(40.0f, at.z);
    const Vector3 scale = effect->get_localScale();
    EXPECT_FLOAT_EQ(1.0f, scale.x);
    EXPECT_FLOAT_EQ(1.0f, scale.y);
    EXPECT_TRUE(effect->get_gameObject()->get_activeSelf());
}

TEST_F(GateTriggerTest, AnotherObjectsFlashGoesWhereTheChaserIs)
{
    m_Gate->tag = ORVIX_STR("Plain");
    // The Chaser component sits on a separate object from the collider passed in, which stays at
    // the origin. The flash can reach 2.5 and 0.4 only by following the Chaser component and not
    // the collider that entered.
    GameObject* chaser = Keep(Make("ChaserHolder"));
    chaser->get_transform()->set_position(Vector3{2.5f, 0.4f, 30.0f});
    chaser->AddComponent<Chaser>();
    m_Gate->OnTriggerEnter(m_Chaser);
    const Vector3 at = m_Gate->otherFlash->get_transform()->get_localPosition();
    EXPECT_FLOAT_EQ(2.5f, at.x);
    EXPECT_FLOAT_EQ(0.4f, at.y);
    EXPECT_FLOAT_EQ(3.0f, at.z) << "the flash keeps its z";
}

TEST_F(GateTriggerTest, AGateOfAnotherTagOnlyFlashesAndAMissingEffectIsOneError)
{
    ReportCapture reports;
    m_Gate->tag = ORVIX_STR("Plain");
    m_Gate->OnTriggerEnter(m_PartA);
    EXPECT_FLOAT_EQ(1.5f, RacerFlashAt().x);
    EXPECT_TRUE(Events().empty());

    // An empty entry list leaves the pool in place but with nothing to hand out. The flash still
    // has to happen, and the failure is reported once without a child being added to effectsRoot.
    PrefabPool::instance->generalEntries = ScriptArrayNew<PoolEntry*>(0);
    RunSeconds(0.6);
    m_Gate->OnTriggerEnter(m_Chaser);
    EXPECT_TRUE(Events().empty());
    EXPECT_FLOAT_EQ(0.25f, m_OtherSprite->get_color().r);
    EXPECT_EQ(1, reports.CountContaining("No gate effect in the pool"));
    EXPECT_EQ(0, Effects());
}

TEST_F(GateTriggerTest, EntriesWhilePausedOrOverAreIgnoredAndKeepTheLastTime)
{
    m_Gate->OnTriggerEnter(m_PartA);
    // Discards the event of the accepted entry so that the loop can expect an empty log.
    Events();
    const float accepted = m_Gate->lastTriggerTime;
    MoveMarker(-1.5f, 0.5f);
    // The first pass is paused and not over, the second over and not paused, so each flag is shown
    // to block entries alone. The second pass has already cleared the pause, which leaves only
    // raceOver to reset afterwards.
    for (int over = 0; over < 2; ++over)
    {
        RaceContext::paused = over == 0;
        RaceContext::raceOver = over == 1;
        RunSeconds(0.6);
        m_Gate->OnTriggerEnter(m_PartB);
        m_Gate->OnTriggerEnter(m_Chaser);
        EXPECT_TRUE(Events().empty()) << over;
        EXPECT_FLOAT_EQ(accepted, m_Gate->lastTriggerTime) << over;
        EXPECT_FLOAT_EQ(1.5f, RacerFlashAt().x) << over;
        EXPECT_EQ(0, Effects()) << over;
    }
    RaceContext::raceOver = false;
    // No wait is needed here. The two passes took 1.2 s and the ignored entries did not move the
    // last time, so the guard has long run out. Had they moved it, this entry would be dropped.
    m_Gate->OnTriggerEnter(m_PartB);
    EXPECT_EQ((Strings{"finish(RacerTail,FinishGate)"}), Events());
}

// One still state and the bool the flash's animator turns on and off.
AnimatorController& MakeFlashController()
{
    auto* controller = static_cast<AnimatorController*>(Object::CreateByClassID(
        AnimatorController::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    ControllerDescription description;
    description.clipCount = 1;
    ParameterDescription flag;
    flag.name = "Flash";
    flag.type = kValueKindBool;
    description.parameters = {flag};
    StateMachineDescription machine;
    machine.name = "Base";
    AddStillClipStates(*controller, machine, {"Idle"});
    description.stateMachines.push_back(machine);
    description.layers.resize(1);
    description.layers[0].name = "Base";
    std::map<std::uint32_t, std::string> names;
    std::string error;
    // The builder fills names with the strings behind the constant's IDs, and both are handed to
    // the controller before OnAfterLoad.
    const BuiltControllerConstant built =
        BuildControllerConstant(description, controller->GetAllocator(), names, error);
    // EXPECT and not ASSERT, because gtest's fatal assertions can only return from functions that
    // return void.
    EXPECT_NE(nullptr, built.constant) << error;
    controller->SetControllerConstant(built.constant, built.reservationSize);
    controller->SetStringTable(std::move(names));
    controller->OnAfterLoad(0);
    return *controller;
}

TEST_F(GateTriggerTest, APulseTurnsTheFlashFlagOnAndTheGameTimerOffHalfASecondLater)
{
    AnimatorController& controller = MakeFlashController();
    auto* script = m_Gate->racerFlash->AddComponent<OrvixEngine::Animator>();
    // The script component wraps a native animator. The test needs the native one to install the
    // controller and to read the flag back.
    auto* animator = static_cast<::Animator*>(ScriptNullCheck(script)->GetCachedPtr());
    ASSERT_NE(nullptr, animator);
    animator->SetRuntimeController(&controller);
    // Binding has to succeed before the controller playable is dereferenced on the next line.
    ASSERT_TRUE(animator->EnsureBound());
    AnimatorControllerPlayable& playable = *animator->GetControllerPlayable();
    auto flash = [&playable]
    {
        bool value = false;
        playable.GetBool(GetNameID("Flash"), value);
        return value;
    };
    EXPECT_FALSE(flash());
    m_Gate->OnTriggerEnter(m_PartA);
    EXPECT_TRUE(flash());
    // The pulse is sampled on both sides of the half second, at 0.4 s and 0.6 s, which leaves room
    // for the length of a frame.
    RunSeconds(0.4);
    EXPECT_TRUE(flash()) << "0.4 s: still on";
    RunSeconds(0.2);
    EXPECT_FALSE(flash()) << "0.6 s: off again";

    // The animator lets go of the controller before it is destroyed. The clip IDs are gathered
    // first, because the controller that lists them is the first object to go.
    animator->SetRuntimeController(nullptr);
    std::vector<InstanceID> made = {controller.GetInstanceID()};
    for (const PPtr<AnimationClip>& clip : controller.GetClipReferences())
        made.push_back(clip.GetInstanceID());
    for (InstanceID id : made)
        DestroyObjectChecked(FindObjectInInstanceIDMap(id));
}
} // namespace
