// The trigger relay, the timed actions, the activation switches and the
// editing lock on real engine objects, stepped through the game tests'
// engine.
#include "Platform/ScriptRuntime/BaseLibrary/Reflection.h"
#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Runtime/Animation/AnimationClip/AnimationClip.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Text/GUIText.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Utility/Input/VirtualInputRegistry.h"
#include "Scripts/Game/Utility/Scene/ActivationSwitches.h"
#include "Scripts/Game/Utility/Scene/EditingLock.h"
#include "Scripts/Game/Utility/Scene/TimedActions.h"
#include "Scripts/Game/Utility/Scene/TriggerActionRelay.h"
#include "Scripts/Game/Utility/UtilityNames.h"
#include "Scripts/OrvixEngine/Animation.h"
#include "Scripts/OrvixEngine/AsyncOperation.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Resources.h"
#include "Scripts/OrvixEngine/TextComponents.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Scripts/Game/Utility/Effects/EffectsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KelvandorTests
{
// Receives the relay's message. The handler is found by name, and the tests read the counter to
// tell one delivery from none or several. Nothing sets the counter, so the expected 1 relies on a
// new script object starting at zero.
struct RelayProbe : OrvixEngine::MonoBehaviour
{
    std::int32_t relays;
    void Ctor() {}
    void OnRelayTrigger() { ++relays; }
};

// A behaviour that only marks a component slot.
struct MarkerProbe : OrvixEngine::MonoBehaviour
{
    void Ctor() {}
};

namespace
{
// The handler is listed with the class so that a message carrying its name can reach it.
ORVIX_SCRIPT_CLASS(RelayProbe, Kelvandor::kGameImage, "KelvandorSceneTests")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(relays);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(OnRelayTrigger);
}
ORVIX_SCRIPT_CLASS(MarkerProbe, Kelvandor::kGameImage, "KelvandorSceneTests")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_CONSTRUCTOR();
}

using Kelvandor::ScheduledAction;
using Kelvandor::ScheduledActionKind;
using Kelvandor::ScheduledActionList;
using Kelvandor::TriggerAction;
using Kelvandor::TriggerActionRelay;
using OrvixEngine::GameObject;
using EngineObject = OrvixEngine::Object;
using OrvixEngine::Vector3;

// Every load the script API asked for: the scene's name (empty for an index)
// and index, and whether it was the blocking form.
struct LoadRequest
{
    std::string name;
    std::int32_t index;
    bool blocking;
};
// Shared between the recording function, which is a plain function without access to the fixture,
// and the tests that read it. It lives as long as the process, so SetUp has to empty it for each
// test.
std::vector<LoadRequest>& Loads()
{
    static std::vector<LoadRequest> loads;
    return loads;
}
// Takes the place of the engine's load call and only notes the request, so no scene is loaded
// under the running test. The parameters follow the registered signature in order, with the two
// booleans arriving as 32-bit integers. The third is ignored.
OrvixEngine::AsyncOperation* RecordLoad(System::String* name, std::int32_t index, std::int32_t,
                                        std::int32_t mustCompleteNextFrame)
{
    // A null name is stored as an empty string because a std::string cannot be built from a null
    // pointer.
    Loads().push_back(
        {name != nullptr ? ScriptStringToUTF8(name) : "", index, mustCompleteNextFrame != 0});
    // No operation exists for the recorded load, so code under test gets null back and must not
    // wait on it.
    return nullptr;
}
// A fixed index that the reload test expects to find in the recorded request, which proves the
// value came from this query.
std::int32_t AnswerLoadedLevel()
{
    return 3;
}
// Same idea for reloads by name: the button test looks for this exact text in the request.
System::String* AnswerLoadedLevelName()
{
    return ORVIX_STR("Gatehouse");
}

// Adds to the effects fixture what the scene scripts need: recorded scene loads, ready-made relays
// and playable animations. Tests create objects through the base helpers, set the script fields
// directly, then either call a method or let frames and seconds pass before checking the objects.
class SceneActionsTest : public EffectsTest
{
protected:
    void SetUp() override
    {
        EffectsTest::SetUp();
        // A function-local static runs the lambda once per process, so the three calls are
        // registered by the first test and stay in place for the later ones. Clearing the requests
        // stays outside it because that must happen for every test.
        static const bool s_Registered = []
        {
            RegisterInternalCall("OrvixEngine.Application::LoadLevelAsync(System.String,System."
                                 "Int32,System.Boolean,System.Boolean)",
                                 (const void*)&RecordLoad);
            RegisterInternalCall("OrvixEngine.Application::get_loadedLevel()",
                                 (const void*)&AnswerLoadedLevel);
            RegisterInternalCall("OrvixEngine.Application::get_loadedLevelName()",
                                 (const void*)&AnswerLoadedLevelName);
            return true;
        }();
        (void)s_Registered;
        Loads().clear();
    }
    void TearDown() override
    {
        // The clips are created directly as native objects, so the fixture keeps its own list and
        // destroys them itself, before the base class tears down the rest.
        for (::AnimationClip* clip : m_Clips)
            DestroyObjectChecked(clip);
        EffectsTest::TearDown();
    }

    // Builds each relay on an object of its own, so a test can tell an effect on the subject from
    // one on the relay's object. Count and repeat keep their defaults, which means a single
    // FireTrigger is enough to act.
    TriggerActionRelay* Relay(EngineObject* subject, TriggerAction action)
    {
        auto* relay = Add<TriggerActionRelay>(Object("Gate"));
        relay->subject = subject;
        relay->action = action;
        return relay;
    }
    // A legacy clip of one second as the component's default clip.
    OrvixEngine::Animation* Animated(GameObject* owner)
    {
        // The clip is made as a native object because its curves are filled in directly below. The
        // script component only sees it through the native component further down.
        auto* clip = static_cast<::AnimationClip*>(::Object::CreateByClassID(
            ::AnimationClip::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        clip->SetName("Swing");
        clip->SetLegacy(true);
        ::AnimationClip::FloatCurve curve;
        curve.attribute = "m_Unused";
        curve.classID = 4;
        // The curve is there to give the clip a length: keys at 0 and 1 make it one second long,
        // so it is still playing when the test asks right after starting it.
        const Keyframe keys[] = {Keyframe(0.0f, 0.0f), Keyframe(1.0f, 1.0f)};
        curve.curve.AssignKeys(keys, 2);
        clip->GetFloatCurves().push_back(curve);
        // Called by hand because this clip is built in memory and not loaded. It comes after the
        // curve is added so that the clip is prepared with its content.
        clip->OnAfterLoad(0);
        m_Clips.push_back(clip);
        auto* animation = Add<OrvixEngine::Animation>(owner);
        // Clips are set on the native component behind the script object, which the cached pointer
        // gives access to.
        auto* native = static_cast<::Animation*>(animation->GetCachedPtr());
        // The clip has to be both in the list and set as the default: the relay starts the default
        // clip, while the test asks for it by name.
        native->SetClips({clip});
        native->SetClip(clip);
        return animation;
    }

    std::vector<::AnimationClip*> m_Clips;
};

// Runs a relay through several trigger entries per case. With a count of 3 the entries take it to
// 2, 1 and 0, so only the third one acts and the fourth finds the countdown used up. A repeating
// relay acts on each entry, whatever the count.
TEST_F(SceneActionsTest, TheCountdownActsWhenItReachesZeroOrOnEveryEntryWhenRepeating)
{
    struct Case
    {
        const char* what;
        TriggerAction action;
        std::int32_t count;
        bool repeat;
        // Holds one expected state per trigger entry, so its length also sets how often the relay
        // is triggered.
        std::vector<bool> activeAfterEach; // the subject is reset to the other state before
    };
    const Case cases[] = {
        {"defaults", TriggerAction::Show, 1, false, {true, false, false}},
        {"a count of 3", TriggerAction::Show, 3, false, {false, false, true, false}},
        {"repeating hide", TriggerAction::Hide, 1, true, {false, false, false}},
        {"an unknown action", static_cast<TriggerAction>(6), 1, true, {false}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GameObject* subject = Object("Sign");
        TriggerActionRelay* relay = Relay(subject, c.action);
        relay->triggersLeft = c.count;
        relay->repeatEveryTime = c.repeat;
        for (bool expected : c.activeAfterEach)
        {
            // Puts the subject in the state opposite to what the action produces: inactive before
            // Show, active before Hide. Without this reset a later entry that does nothing would
            // look the same as one that acted. For the unknown action the subject starts inactive
            // and has to stay so.
            subject->SetActive(c.action == TriggerAction::Hide);
            // The entering collider is passed as null, so the countdown must work without looking
            // at it.
            relay->OnTriggerEnter(nullptr);
            EXPECT_EQ(expected, subject->get_activeSelf());
        }
    }
    // The defaults of a new relay.
    auto* fresh = Add<TriggerActionRelay>(Object("Fresh"));
    // This relay is added directly because the Relay helper would overwrite the action being
    // checked.
    EXPECT_EQ(TriggerAction::Show, fresh->action);
    EXPECT_EQ(1, fresh->triggersLeft);
    EXPECT_FALSE(fresh->repeatEveryTime);
}

// Fires each action once on a fresh relay and checks the effect on the subject, then covers
// subjects of an unsuitable type and no subject at all.
TEST_F(SceneActionsTest, EachActionReachesItsSubjectAndSkipsWhatIsMissing)
{
    // Swap with a behaviour as subject: its object is replaced and destroyed.
    GameObject* crate = Object("Crate");
    // An unusual position, so that a replacement left at the origin would not pass the comparison
    // below.
    crate->get_transform()->set_position(Vector3{1, 2, 3});
    // The marker component is used as subject, not the crate itself, so the swap has to find the
    // game object that the component belongs to.
    auto* crateMarker = Add<MarkerProbe>(crate);
    GameObject* prefab = Object("Broken", nullptr);
    TriggerActionRelay* swap = Relay(crateMarker, TriggerAction::Swap);
    swap->replacement = prefab;
    swap->FireTrigger();
    // Gives the destruction of the crate a frame to take effect before it is checked.
    Frames(1);
    // This conversion is the engine's own test for a living object. It turns false after
    // destruction although the script pointer is still not null.
    EXPECT_FALSE(EngineObject::op_Implicit(crate));
    bool found = false;
    // The relay does not hand back what it created, so the clone is searched for among all game
    // objects. The original is itself in the scene under the plain name, and only the suffix tells
    // the two apart.
    ScriptArray<GameObject*>* all = EngineObject::FindObjectsOfType<GameObject>();
    for (std::int32_t i = 0; i < all->Length(); ++i)
        if (GameObject* each = all->At(i); ScriptStringToUTF8(each->get_name()) == "Broken(Clone)")
        {
            found = true;
            const Vector3 at = each->get_transform()->get_position();
            EXPECT_EQ((Vector3{1, 2, 3}), at);
        }
    EXPECT_TRUE(found);

    // Enable a behaviour.
    auto* sleeper = Add<MarkerProbe>(Object("Sleeper"));
    sleeper->set_enabled(false);
    Relay(sleeper, TriggerAction::Enable)->FireTrigger();
    EXPECT_TRUE(sleeper->get_enabled());

    // Animate plays the default clip.
    GameObject* door = Object("Door");
    OrvixEngine::Animation* animation = Animated(door);
    // Rules out that the component was already playing by itself, which would make the check after
    // the trigger meaningless.
    EXPECT_FALSE(animation->get_isPlaying());
    Relay(door, TriggerAction::Animate)->FireTrigger();
    EXPECT_TRUE(animation->IsPlaying(ORVIX_STR("Swing")));

    // Relay reaches the subject's tree.
    GameObject* tower = Object("Tower");
    // The probe sits on a child of the subject, so a count of 1 shows that the message travels
    // down the tree and arrives once.
    auto* probe = Add<RelayProbe>(Object("Bell", tower));
    Relay(tower, TriggerAction::Relay)->FireTrigger();
    EXPECT_EQ(1, probe->relays);
    {
        // The engine's messages report no missing receiver, whatever the
        // option: the broadcast reaches nobody, raises and logs nothing.
        LogLines lines;
        Relay(Object("Empty"), TriggerAction::Relay)->FireTrigger();
        EXPECT_TRUE(lines.All().empty()) << ::testing::PrintToString(lines.All());
    }

    // A transform is neither a behaviour nor a game object: nothing happens.
    GameObject* hidden = Object("Hidden");
    hidden->SetActive(false);
    // If the relay went from the transform to its game object, Show would switch the hidden object
    // on and the check below would fail.
    TriggerActionRelay* onTransform = Relay(hidden->get_transform(), TriggerAction::Show);
    onTransform->FireTrigger();
    EXPECT_FALSE(hidden->get_activeSelf());
    EXPECT_TRUE(onTransform->get_gameObject()->get_activeSelf());

    // Without a subject the relay acts on its own object.
    TriggerActionRelay* own = Relay(nullptr, TriggerAction::Hide);
    own->FireTrigger();
    EXPECT_FALSE(own->get_gameObject()->get_activeSelf());
}

// Keeps apart a null reference and a reference to a destroyed object. Only the first falls back to
// the relay's own object, and Hide is chosen because a wrong fallback would visibly switch that
// object off.
TEST_F(SceneActionsTest, ADestroyedSubjectStillReferencedIsTheTargetAndNothingHappens)
{
    GameObject* gone = Object("Gone");
    TriggerActionRelay* relay = Relay(gone, TriggerAction::Hide);
    // Destroys at once, so the relay already holds a dead reference when it fires, without a frame
    // in between.
    EngineObject::DestroyImmediate(gone);
    relay->FireTrigger();
    // The engine's null test would have picked the relay's own object.
    EXPECT_TRUE(relay->get_gameObject()->get_activeSelf());
}

TEST_F(SceneActionsTest, AnimateWithoutAnAnimationRaisesAtTheMessage)
{
    GameObject* plain = Object("Plain");
    TriggerActionRelay* relay = Relay(plain, TriggerAction::Animate);
    LogLines lines;
    // Sent as a message and not called directly, so that the exception ends up as a log line that
    // can be counted and does not leave through the test.
    relay->SendMessage(ORVIX_STR("FireTrigger"));
    EXPECT_EQ(1, lines.Count("NullReferenceException")) << ::testing::PrintToString(lines.All());
    EXPECT_TRUE(EngineObject::op_Implicit(relay));
    // The count went from 1 to 0 although the action failed, so it is taken down before the action
    // runs and a failed trigger still uses it up.
    EXPECT_EQ(0, relay->triggersLeft);
}

// Builds one entry of a schedule, with the delay in seconds. The subject may be null for a kind
// that has no target, such as reloading the scene.
ScheduledAction* Entry(GameObject* subject, ScheduledActionKind kind, float delay)
{
    auto* entry = ScriptNew<ScheduledAction>();
    entry->subject = subject;
    entry->kind = kind;
    entry->delaySeconds = delay;
    return entry;
}

TEST_F(SceneActionsTest, ScheduledActionsRunInParallelFromTheStart)
{
    GameObject* late = Object("Late");
    GameObject* early = Object("Early");
    GameObject* doomed = Object("Doomed");
    late->SetActive(false);
    early->SetActive(false);
    auto* list = Add<ScheduledActionList>(Object("Schedule"));
    // The schedule object already exists once the component is added. Its entries have to be in
    // place before the first frame, when the list starts its waits.
    list->schedule->items = ScriptArrayNew<ScheduledAction*>(3);
    list->schedule->items->At(0) = Entry(late, ScheduledActionKind::Show, 2.0f);
    list->schedule->items->At(1) = Entry(early, ScheduledActionKind::Show, 1.0f);
    list->schedule->items->At(2) = Entry(doomed, ScheduledActionKind::Destroy, 3.0f);
    // A wait already started keeps its delay.
    Frames(1);
    // Changed only after the waits have begun. If the delay were read again, the late object would
    // already be shown at the next check.
    list->schedule->items->At(0)->delaySeconds = 0.0f;
    RunSeconds(1.2);
    EXPECT_TRUE(early->get_activeSelf());
    EXPECT_FALSE(late->get_activeSelf());
    RunSeconds(1.0);
    EXPECT_TRUE(late->get_activeSelf());
    EXPECT_TRUE(EngineObject::op_Implicit(doomed));
    RunSeconds(1.0);
    EXPECT_FALSE(EngineObject::op_Implicit(doomed));
}

// Show and Hide are waited for by the list itself and end with it. Destroy is passed to the engine
// together with its delay, so it still happens after the list is gone.
TEST_F(SceneActionsTest, DestroyingTheListCancelsShowAndHideButNotTheHandedOverDestroy)
{
    GameObject* shown = Object("Shown");
    GameObject* kept = Object("Kept");
    GameObject* doomed = Object("Doomed");
    shown->SetActive(false);
    GameObject* holder = Object("Schedule");
    auto* list = Add<ScheduledActionList>(holder);
    list->schedule->items = ScriptArrayNew<ScheduledAction*>(3);
    list->schedule->items->At(0) = Entry(shown, ScheduledActionKind::Show, 1.0f);
    list->schedule->items->At(1) = Entry(kept, ScheduledActionKind::Hide, 1.0f);
    list->schedule->items->At(2) = Entry(doomed, ScheduledActionKind::Destroy, 1.0f);
    // Lets the list start, so the destroy request has been handed over before its holder goes
    // away.
    Frames(1);
    EngineObject::Destroy(holder);
    // Runs past the one-second delay, so an entry that had survived the list would have acted by
    // now.
    RunSeconds(1.5);
    EXPECT_FALSE(shown->get_activeSelf());
    EXPECT_TRUE(kept->get_activeSelf());
    EXPECT_FALSE(EngineObject::op_Implicit(doomed));
}

TEST_F(SceneActionsTest, AReloadEntryAsksForTheLoadedLevelAfterItsDelayAndANullEntryStopsTheList)
{
    auto* list = Add<ScheduledActionList>(Object("Schedule"));
    list->schedule->items = ScriptArrayNew<ScheduledAction*>(1);
    list->schedule->items->At(0) = Entry(nullptr, ScheduledActionKind::ReloadScene, 0.5f);
    // Checks both sides of the half-second delay: nothing at 0.4 seconds, one request by 0.6.
    RunSeconds(0.4);
    EXPECT_TRUE(Loads().empty());
    RunSeconds(0.2);
    ASSERT_EQ(1u, Loads().size());
    EXPECT_EQ(3, Loads()[0].index);
    EXPECT_TRUE(Loads()[0].blocking);

    GameObject* after = Object("After");
    after->SetActive(false);
    LogLines lines;
    auto* broken = Add<ScheduledActionList>(Object("Broken"));
    broken->schedule->items = ScriptArrayNew<ScheduledAction*>(2);
    // Entry 0 is left null on purpose. This entry has no delay, so it would be shown at once if
    // the list went on after the exception.
    broken->schedule->items->At(1) = Entry(after, ScheduledActionKind::Show, 0.0f);
    RunSeconds(0.2);
    EXPECT_EQ(1, lines.Count("NullReferenceException"));
    EXPECT_FALSE(after->get_activeSelf());
}

// With release switched on, the child must outlive its parent and keep its place in the world, not
// its local position.
TEST_F(SceneActionsTest, ASelfDestructTimerReleasingItsChildrenLeavesThemWhereTheyWere)
{
    GameObject* parent = Object("Timer");
    parent->get_transform()->set_position(Vector3{5, 0, 0});
    GameObject* child = Object("Child", parent);
    child->get_transform()->set_localPosition(Vector3{0, 1, 0});
    auto* timer = Add<Kelvandor::SelfDestructTimer>(parent);
    timer->lifetimeSeconds = 0.5f;
    timer->releaseChildren = true;
    GameObject* other = Object("Other");
    // This timer keeps its defaults and sits on the child, so only the child is destroyed and the
    // outer object stays.
    Add<Kelvandor::SelfDestructTimer>(Object("Inner", other));
    RunSeconds(0.3);
    EXPECT_TRUE(EngineObject::op_Implicit(parent));
    // Brings the total to about 1.1 seconds, past both the half-second lifetime and the default of
    // one second.
    RunSeconds(0.8);
    EXPECT_FALSE(EngineObject::op_Implicit(parent));
    // Has to be an assertion, since the following lines use the child and cannot run if it was
    // destroyed.
    ASSERT_TRUE(EngineObject::op_Implicit(child));
    EXPECT_EQ(nullptr, child->get_transform()->get_parent());
    // The parent's (5, 0, 0) plus the local offset (0, 1, 0) gives (5, 1, 0). A child detached
    // without keeping its world position would be at (0, 1, 0).
    EXPECT_EQ((Vector3{5, 1, 0}), child->get_transform()->get_position());
    // Without the release the children go with it (default lifetime 1 s).
    EXPECT_TRUE(EngineObject::op_Implicit(other));
    EXPECT_EQ(0, other->get_transform()->get_childCount());
}

TEST_F(SceneActionsTest, EachReloadPressLoadsTheCurrentSceneAsynchronouslyOnce)
{
    using Registry = Kelvandor::VirtualInputRegistry;
    // The registry is static and outlasts a test, so a button left from earlier use is removed
    // first. The frames that follow also show that the component copes with a button that is not
    // registered.
    Registry::RemoveButton(Kelvandor::UtilityNames::ReloadButton());
    Add<Kelvandor::ButtonSceneReload>(Object("Reloader"));
    Frames(2);
    EXPECT_TRUE(Loads().empty());
    Registry::PressButton(Kelvandor::UtilityNames::ReloadButton());
    // Pressing only changes the registry. The load is requested when the component looks at the
    // button in the next frame.
    EXPECT_TRUE(Loads().empty());
    Frames(1);
    ASSERT_EQ(1u, Loads().size());
    EXPECT_EQ("Gatehouse", Loads()[0].name);
    EXPECT_FALSE(Loads()[0].blocking);
    // The button is still held here, so these frames show that holding it does not ask for another
    // load.
    Frames(2);
    EXPECT_EQ(1u, Loads().size());
    Registry::ReleaseButton(Kelvandor::UtilityNames::ReloadButton());
    // The release needs a frame of its own, so that the component sees the button up before the
    // second press.
    Frames(1);
    Registry::PressButton(Kelvandor::UtilityNames::ReloadButton());
    Frames(1);
    EXPECT_EQ(2u, Loads().size());
    Registry::RemoveButton(Kelvandor::UtilityNames::ReloadButton());
}

// Follows the index, the caption and the active states together through a full round, then through
// a round that breaks off at a null entry.
TEST_F(SceneActionsTest, TheMenuShowsOneEntryAtATimeAndANullEntryStopsTheWalk)
{
    auto* menu = Add<Kelvandor::CycleActivationMenu>(Object("Menu"));
    GameObject* captionHolder = Object("Caption");
    menu->caption = Add<OrvixEngine::GUIText>(captionHolder);
    menu->entries = ScriptArrayNew<GameObject*>(3);
    const char* names[] = {"Rig A", "Rig B", "Rig C"};
    for (int i = 0; i < 3; ++i)
        menu->entries->At(i) = Object(names[i]);
    Frames(1);
    // Reads the text from the native component, so the check covers what would be drawn and not
    // just a script field.
    auto captionText = [&]
    { return static_cast<TextRenderingPrivate::GUIText*>(menu->caption->GetCachedPtr())->m_Text; };
    EXPECT_EQ("Rig A", captionText());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(menu->entries->At(i)->get_activeSelf()) << "start changes nothing";
    menu->ShowNext();
    EXPECT_EQ(1, menu->currentEntry);
    EXPECT_EQ("Rig B", captionText());
    EXPECT_FALSE(menu->entries->At(0)->get_activeSelf());
    EXPECT_TRUE(menu->entries->At(1)->get_activeSelf());
    EXPECT_FALSE(menu->entries->At(2)->get_activeSelf());
    // Two steps from entry 1 go to 2 and then wrap round to 0.
    menu->ShowNext();
    menu->ShowNext();
    EXPECT_EQ(0, menu->currentEntry);
    EXPECT_EQ("Rig A", captionText());
    EXPECT_TRUE(menu->entries->At(0)->get_activeSelf());

    // From entry 0 the next step aims at entry 1. The walk switches entry 0 off and entry 1 on,
    // then raises at the null entry 2. Index and caption are only updated after the walk, so they
    // stay at 0 and "Rig A" while the objects have already changed.
    menu->entries->At(2) = nullptr;
    LogLines lines;
    menu->SendMessage(ORVIX_STR("ShowNext"));
    EXPECT_EQ(1, lines.Count("NullReferenceException"));
    EXPECT_FALSE(menu->entries->At(0)->get_activeSelf());
    EXPECT_TRUE(menu->entries->At(1)->get_activeSelf());
    EXPECT_EQ(0, menu->currentEntry);
    EXPECT_EQ("Rig A", captionText());
}

TEST_F(SceneActionsTest, AnEmptyMenuRaisesAtStart)
{
    LogLines lines;
    auto* menu = Add<Kelvandor::CycleActivationMenu>(Object("Menu"));
    menu->caption = Add<OrvixEngine::GUIText>(Object("Caption"));
    // An array of length zero, not a null one, so the error comes from reading the first entry for
    // the caption.
    menu->entries = ScriptArrayNew<GameObject*>(0);
    Frames(1);
    EXPECT_EQ(1, lines.Count("IndexOutOfRangeException"));
}

// Runs the same setup for both groups. The tests expect handheld content to be shown and desktop
// content to be hidden, for listed objects, children and behaviours alike.
TEST_F(SceneActionsTest, TheContentSwitchShowsHandheldContentAndHidesDesktopContentAtEachEnable)
{
    for (const Kelvandor::DeviceGroup group :
         {Kelvandor::DeviceGroup::Desktop, Kelvandor::DeviceGroup::Handheld})
    {
        const bool shown = group == Kelvandor::DeviceGroup::Handheld;
        SCOPED_TRACE(shown ? "handheld" : "desktop");
        GameObject* holder = Object("Switch");
        // The holder stays inactive while the switch is added and filled in, so the rule is first
        // applied with all fields set, when the holder is activated.
        holder->SetActive(false);
        GameObject* child = Object("Child", holder);
        GameObject* item = Object("Item");
        auto* behaviour = Add<MarkerProbe>(Object("Behaving"));
        // Everything starts in the opposite of the expected state, so each check proves that the
        // switch changed it.
        item->SetActive(!shown);
        child->SetActive(!shown);
        behaviour->set_enabled(!shown);
        auto* contentSwitch = Add<Kelvandor::DeviceClassContentSwitch>(holder);
        contentSwitch->group = group;
        contentSwitch->includeChildren = true;
        contentSwitch->content = ScriptArrayNew<GameObject*>(2);
        contentSwitch->content->At(0) = item; // entry 1 stays null: skipped
        contentSwitch->behaviours = ScriptArrayNew<OrvixEngine::Behaviour*>(1);
        contentSwitch->behaviours->At(0) = behaviour;
        holder->SetActive(true);
        EXPECT_EQ(shown, item->get_activeSelf());
        EXPECT_EQ(shown, child->get_activeSelf());
        EXPECT_EQ(shown, behaviour->get_enabled());
        // Re-enabling re-applies the rule.
        item->SetActive(!shown);
        // The item was flipped back just before, so only a rule applied again on enabling can
        // restore it.
        contentSwitch->set_enabled(false);
        contentSwitch->set_enabled(true);
        EXPECT_EQ(shown, item->get_activeSelf());
    }
}

TEST_F(SceneActionsTest, ANullBehaviourRaisesAfterTheObjectsAreSwitched)
{
    GameObject* item = Object("Item");
    auto* contentSwitch = Add<Kelvandor::DeviceClassContentSwitch>(Object("Switch"));
    contentSwitch->content = ScriptArrayNew<GameObject*>(1);
    contentSwitch->content->At(0) = item;
    // The single slot stays null. Null objects in the content list are skipped, but a null
    // behaviour raises. Objects are handled first, so the item is already hidden by then.
    contentSwitch->behaviours = ScriptArrayNew<OrvixEngine::Behaviour*>(1);
    LogLines lines;
    contentSwitch->SendMessage(ORVIX_STR("ApplyForThisBuild"));
    EXPECT_EQ(1, lines.Count("NullReferenceException"));
    EXPECT_FALSE(item->get_activeSelf());
}

TEST_F(SceneActionsTest, TheEditingLockClearsItsFlagByItsContextCommandAndKeepsItSerialized)
{
    auto* lock = Add<Kelvandor::EditingLock>(Object("Locked"));
    EXPECT_FALSE(lock->editLocked);
    lock->editLocked = true;
    lock->ClearEditLock();
    EXPECT_FALSE(lock->editLocked);
    // A second call shows that the command sets the flag to false and does not toggle it.
    lock->ClearEditLock();
    EXPECT_FALSE(lock->editLocked);

    // Looks the command up by name through reflection, as the label shown for it is stored in an
    // attribute on the method and not in the class itself.
    System::Reflection::MethodInfo* method =
        System::Type::GetType(ORVIX_STR("Kelvandor.EditingLock"))
            ->GetMethod(ORVIX_STR("ClearEditLock"));
    ASSERT_NE(nullptr, method);
    ScriptArray<System::Object*>* attributes = method->GetCustomAttributes(true);
    ASSERT_EQ(1, attributes->Length());
    EXPECT_EQ(
        "Unlock editing",
        ScriptStringToUTF8(
            ScriptCast<OrvixEngine::ContextCommandAttribute>(attributes->At(0))->m_CommandName));

    // Saved and loaded like every other setting: a copy carries the flag.
    lock->editLocked = true;
    // Instantiating copies the serialized fields. If the flag were not one of them, the copy would
    // have the default, which is false.
    GameObject* copy = EngineObject::Instantiate(lock->get_gameObject());
    EXPECT_TRUE(copy->GetComponent<Kelvandor::EditingLock>()->editLocked);
}
} // namespace
} // namespace KelvandorTests
