// The controller's state machine behaviours as an Animator binds and clears
// them, in the script components' process-wide test engine: a behaviour is
// cloned per Animator and hidden, a shared one is the asset itself, and the
// clones go with the bindings while the shared one stays.
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/ControllerPlayable/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Kinevra/ControllerConstant.h"
#include "Runtime/Animation/Kinevra/PredefinedNames.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/Behaviour/ScriptUtilities.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Scripts/OrvixEngine/Animator.h"
#include "Scripts/OrvixEngine/Experimental/Director/Playable.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/StateMachineBehaviour.h"
#include "Tools/AnimationBuilder/ControllerBuilder.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Runtime/Animation/Animator/AnimatorClips.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace BehaviourTests
{
struct AnimatorCounted : OrvixEngine::StateMachineBehaviour
{
};
// Its body is as empty as AnimatorCounted's. The two differ only in the
// SharedBetweenAnimatorsAttribute that this one's registration adds, so a different outcome in the
// test comes from that attribute.
struct AnimatorSharedCounted : OrvixEngine::StateMachineBehaviour
{
};
// Logs each state message with the state's name hash and the layer.
struct AnimatorStateLogger : OrvixEngine::StateMachineBehaviour
{
    // A line holds the message, the name hash, the layer and then "animator", or "none" when the
    // Animator argument is null. The tests compare whole lines, so a change of format here has to
    // be made in their expected strings too.
    static void Log(const char* what, OrvixEngine::Animator* animator,
                    const OrvixEngine::AnimatorStateInfo& info, std::int32_t layer)
    {
        AppendScriptLog(std::string(what) + " " + std::to_string(info.m_Name) + " " +
                        std::to_string(layer) + (animator != nullptr ? " animator" : " none"));
    }
    void OnStateEnter(OrvixEngine::Animator* a, OrvixEngine::AnimatorStateInfo i, std::int32_t l)
    {
        Log("Enter", a, i, l);
    }
    void OnStateUpdate(OrvixEngine::Animator* a, OrvixEngine::AnimatorStateInfo i, std::int32_t l)
    {
        Log("Update", a, i, l);
    }
    void OnStateExit(OrvixEngine::Animator* a, OrvixEngine::AnimatorStateInfo i, std::int32_t l)
    {
        Log("Exit", a, i, l);
    }
};
// Logs the state machine messages with the selector's full path hash.
struct AnimatorMachineLogger : OrvixEngine::StateMachineBehaviour
{
    void OnStateMachineEnter(OrvixEngine::Animator* a, std::int32_t path)
    {
        AppendScriptLog("MachineEnter " + std::to_string(path) +
                        (a != nullptr ? " animator" : " none"));
    }
    void OnStateMachineExit(OrvixEngine::Animator* a, std::int32_t path)
    {
        AppendScriptLog("MachineExit " + std::to_string(path) +
                        (a != nullptr ? " animator" : " none"));
    }
};
// Logs whether each message came with the controller's playable and
// whether it is the one object the earlier messages had.
struct AnimatorPlayableLogger : OrvixEngine::StateMachineBehaviour
{
    using Playable = OrvixEngine::Experimental::Director::AnimatorControllerPlayable;
    // Static, so it is shared by all instances of the class and outlives a single test; the test
    // that uses it sets it back to null before any frame runs.
    static inline Playable* s_First = nullptr;
    static void Log(const char* what, Playable* playable)
    {
        // A null playable leaves s_First null, so the first real one still becomes the reference.
        // The text below checks for null before it compares, so null logs "none" even while
        // s_First is null too.
        if (s_First == nullptr)
            s_First = playable;
        AppendScriptLog(std::string(what) + (playable == nullptr   ? " none"
                                             : playable == s_First ? " playable"
                                                                   : " another"));
    }
    void OnStateEnter(OrvixEngine::Animator*, OrvixEngine::AnimatorStateInfo, std::int32_t,
                      Playable* playable)
    {
        Log("Enter", playable);
    }
    void OnStateMachineExit(OrvixEngine::Animator*, std::int32_t, Playable* playable)
    {
        Log("MachineExit", playable);
    }
};
// Raises from every state message.
struct AnimatorThrowing : OrvixEngine::StateMachineBehaviour
{
    void OnStateEnter(OrvixEngine::Animator*, OrvixEngine::AnimatorStateInfo, std::int32_t)
    {
        // Logged before the raise, since nothing after the raise in this method runs; the test
        // counts these lines against the reported errors.
        AppendScriptLog("Throw");
        ScriptRaise<System::InvalidOperationException>("behaviour failed");
    }
};
// Updates its Animator from inside the Animator's own update.
struct AnimatorSelfUpdating : OrvixEngine::StateMachineBehaviour
{
    void OnStateUpdate(OrvixEngine::Animator* a, OrvixEngine::AnimatorStateInfo, std::int32_t)
    {
        AppendScriptLog("SelfUpdate");
        // The line above has already grown the log, so if nested updates were let through, the
        // recursion would end once the log holds 50 lines, and the test would fail on its count
        // instead of exhausting the stack.
        if (ScriptLog().size() < 50)
            a->Update(0.1f);
    }
};
// Deactivates its Animator's GameObject from a state machine message (in
// the middle of the controller's update) or from a state's enter message.
struct AnimatorDeactivating : OrvixEngine::StateMachineBehaviour
{
    void OnStateMachineExit(OrvixEngine::Animator* a, std::int32_t)
    {
        AppendScriptLog("DeactivateOnMachineExit");
        // The line is logged first, so the call is on record whatever the deactivation tears down.
        // The controller's update is still on the stack at this point, which is the case the test
        // sets up.
        a->get_gameObject()->SetActive(false);
    }
};
struct AnimatorDeactivatingOnEnter : OrvixEngine::StateMachineBehaviour
{
    void OnStateEnter(OrvixEngine::Animator* a, OrvixEngine::AnimatorStateInfo, std::int32_t)
    {
        AppendScriptLog("DeactivateOnEnter");
        a->get_gameObject()->SetActive(false);
    }
};
} // namespace BehaviourTests

namespace
{
// The registrations give each class its parent, the name MakeBehaviour finds it by and, where it
// has messages, the list of them. Each list names exactly the messages its struct defines, and the
// two are to be kept in step.
ORVIX_SCRIPT_CLASS(BehaviourTests::AnimatorDeactivating, "BehaviourTests.dll", "BehaviourTests")
{
    builder.Parent<OrvixEngine::StateMachineBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_METHODS(OnStateMachineExit);
}
ORVIX_SCRIPT_CLASS(BehaviourTests::AnimatorDeactivatingOnEnter, "BehaviourTests.dll",
                   "BehaviourTests")
{
    builder.Parent<OrvixEngine::StateMachineBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_METHODS(OnStateEnter);
}
ORVIX_SCRIPT_CLASS(BehaviourTests::AnimatorMachineLogger, "BehaviourTests.dll", "BehaviourTests")
{
    builder.Parent<OrvixEngine::StateMachineBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_METHODS(OnStateMachineEnter, OnStateMachineExit);
}
ORVIX_SCRIPT_CLASS(BehaviourTests::AnimatorPlayableLogger, "BehaviourTests.dll", "BehaviourTests")
{
    builder.Parent<OrvixEngine::StateMachineBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_METHODS(OnStateEnter, OnStateMachineExit);
}
ORVIX_SCRIPT_CLASS(BehaviourTests::AnimatorThrowing, "BehaviourTests.dll", "BehaviourTests")
{
    builder.Parent<OrvixEngine::StateMachineBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_METHODS(OnStateEnter);
}
ORVIX_SCRIPT_CLASS(BehaviourTests::AnimatorSelfUpdating, "BehaviourTests.dll", "BehaviourTests")
{
    builder.Parent<OrvixEngine::StateMachineBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_METHODS(OnStateUpdate);
}
ORVIX_SCRIPT_CLASS(BehaviourTests::AnimatorCounted, "BehaviourTests.dll", "BehaviourTests")
{
    builder.Parent<OrvixEngine::StateMachineBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
}
ORVIX_SCRIPT_CLASS(BehaviourTests::AnimatorSharedCounted, "BehaviourTests.dll", "BehaviourTests")
{
    builder.Parent<OrvixEngine::StateMachineBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Attribute<OrvixEngine::SharedBetweenAnimatorsAttribute>();
}

ORVIX_SCRIPT_CLASS(BehaviourTests::AnimatorStateLogger, "BehaviourTests.dll", "BehaviourTests")
{
    builder.Parent<OrvixEngine::StateMachineBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_METHODS(OnStateEnter, OnStateUpdate, OnStateExit);
}

// A test makes its behaviours and controller, attaches the behaviours to keys, then calls
// AddAnimator, Frames and Calls in that order. Attaching comes before AddAnimator because that
// call binds, and binding is when an Animator gets its behaviour instances.
class AnimatorBehaviourTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Objects are looked up by instance ID at this point, so no pointer to an object that a
        // test has already destroyed is followed. The assets go before the test world is reset.
        for (InstanceID instanceID : m_Objects)
            DestroyObjectChecked(FindObjectInInstanceIDMap(instanceID));
        ResetBehaviourTestWorld();
    }
    // A behaviour asset of the script class.
    MonoBehaviour& MakeBehaviour(const char* className)
    {
        Keep(CreateMonoScript(TestScriptClass(className)));
        ScriptingObjectPtr instance = CreateScriptableObjectByName(className);
        EXPECT_NE(nullptr, instance);
        // The instance is the script side object; its cached pointer leads to the native
        // MonoBehaviour, and the cast gives null if it is some other class. The checks are EXPECT
        // because ASSERT returns without a value and this method has to return a reference.
        auto* behaviour = dynamic_cast<MonoBehaviour*>(GetCachedPtrFromScriptingWrapper(instance));
        EXPECT_NE(nullptr, behaviour);
        Keep(behaviour);
        return *behaviour;
    }
    void Keep(Object* object)
    {
        if (object != nullptr)
            m_Objects.push_back(object->GetInstanceID());
    }
    // The behaviours, in order, serve every key (a state's or a selector's
    // full path ID) of layer 0.
    static void AttachToKeys(AnimatorController& controller,
                             const std::vector<MonoBehaviour*>& behaviours,
                             std::vector<std::uint32_t> keys)
    {
        // The indices written below start at 0, so the controller's behaviour list has to be empty
        // when this is called, and one call has to carry all the behaviours.
        for (MonoBehaviour* behaviour : behaviours)
        {
            BehaviourReference reference;
            reference.m_InstanceID = behaviour->GetInstanceID();
            controller.GetBehaviourList().push_back(reference);
        }
        // The ranges go out in ascending key order whatever order the caller used. The vector is a
        // copy, so the caller's own keys keep their order.
        std::sort(keys.begin(), keys.end());
        StateMachineBehaviourVectorDescription& description = controller.GetBehaviourDescription();
        for (std::uint32_t id : keys)
        {
            // Every key gets the same range over one common index list. With two behaviours and
            // the keys 7 and 9, both ranges have start 0 and count 2, and the index list is 0, 1.
            StateBehaviourRange range;
            range.first.m_StateID = id;
            range.first.m_LayerIndex = 0;
            range.second.m_StartIndex = 0;
            range.second.m_Count = static_cast<std::uint32_t>(behaviours.size());
            description.m_StateMachineBehaviourRanges.push_back(range);
        }
        for (std::size_t k = 0; k < behaviours.size(); ++k)
            description.m_StateMachineBehaviourIndices.push_back(static_cast<std::uint32_t>(k));
    }
    // Full path IDs of the states in the first state machine, in the order the machine stores
    // them; AttachToKeys does the sorting. The controller must already have its constant.
    static std::vector<std::uint32_t> StateKeys(AnimatorController& controller)
    {
        const StateMachineConstant& machine =
            *controller.GetControllerConstant()->m_StateMachineArray[0];
        std::vector<std::uint32_t> ids;
        for (std::uint32_t k = 0; k < machine.m_StateConstantCount; ++k)
            ids.push_back(machine.m_StateConstantArray[k]->m_FullPathID);
        return ids;
    }
    Animator& AddAnimator(AnimatorController& controller)
    {
        Orvix::GameObject* gameObject = CreateTestGameObject("Animated", true);
        auto* animator =
            static_cast<Animator*>(AddComponentByName(*gameObject, "Animator", nullptr));
        EXPECT_NE(nullptr, animator);
        animator->SetRuntimeController(&controller);
        EXPECT_TRUE(animator->EnsureBound());
        // Anything logged while binding is dropped, so the first line a test sees comes from the
        // first frame.
        ScriptLog().clear();
        return *animator;
    }
    // Plays whole frames by hand: the play state's clock moves first, then the update points
    // before and after animation run in that order. Five frames of 0.25 come to 1.25 s, past the
    // end of the one second clip A but short of the end of B.
    static void Frames(Animator& animator, int count, double seconds)
    {
        for (int frame = 0; frame < count; ++frame)
        {
            // A deactivated Animator has no play state.
            if (DirectorPlayState* state = animator.GetPlayState())
                DirectorManager::Advance(*state, seconds);
            GetDirectorManagerPtr()->RunUpdatePoint(kDirectorBeforeAnimation);
            GetDirectorManagerPtr()->RunUpdatePoint(kDirectorAfterAnimation);
        }
    }
    // The log lines with the part from the first '@' on cut away. A line with no '@' is kept
    // whole, because find then gives npos and substr takes everything.
    static std::vector<std::string> Calls()
    {
        std::vector<std::string> calls;
        for (const std::string& line : ScriptLog())
            calls.push_back(line.substr(0, line.find('@')));
        return calls;
    }
    std::vector<InstanceID> m_Objects;
};

// A controller whose state A leaves through the exit selector "Out" into the
// entry selector "In", which enters B; B goes back to A at its end.
AnimatorController& MakeSelectorController()
{
    auto* controller = static_cast<AnimatorController*>(Object::CreateByClassID(
        AnimatorController::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    ControllerDescription description;
    // This has to agree with the number of clip references AddStillClipStates adds below, one for
    // each of A and B.
    description.clipCount = 2;
    StateMachineDescription machine;
    machine.name = "Base";
    AddStillClipStates(*controller, machine, {"A", "B"});
    TransitionDescription out;
    // Selector numbers are positions in machine.selectors, so 0 is "Out" and the 1 in its branch
    // is "In". Reordering that list further down would send A somewhere else.
    out.selector = 0;
    out.hasExitTime = true;
    out.exitTime = 1.0f;
    machine.states[0].transitions.push_back(out);
    TransitionDescription back;
    back.destination = "A";
    back.hasExitTime = true;
    // B leaves only when its clip has played once, so a test that stops at 1.25 s still finds the
    // Animator in B.
    back.exitTime = 1.0f;
    machine.states[1].transitions.push_back(back);
    SelectorDescription exitSelector;
    exitSelector.name = "Out";
    exitSelector.isEntry = false;
    SelectorBranchDescription toEntry;
    toEntry.selector = 1;
    exitSelector.branches.push_back(toEntry);
    SelectorDescription entrySelector;
    entrySelector.name = "In";
    entrySelector.isEntry = true;
    SelectorBranchDescription toB;
    toB.destination = "B";
    entrySelector.branches.push_back(toB);
    machine.selectors = {exitSelector, entrySelector};
    description.stateMachines.push_back(machine);
    description.layers.resize(1);
    std::map<std::uint32_t, std::string> names;
    std::string error;
    const BuiltControllerConstant built =
        BuildControllerConstant(description, controller->GetAllocator(), names, error);
    EXPECT_NE(nullptr, built.constant) << error;
    controller->SetControllerConstant(built.constant, built.reservationSize);
    controller->SetStringTable(std::move(names));
    controller->OnAfterLoad(0);
    return *controller;
}

// Only the name is set, and the rest keeps ClipSpec's defaults. MakeTestLoopController uses the
// name for the state as well, which is why the tests look for "A" and "B".
ClipSpec Still(const char* name)
{
    ClipSpec spec;
    spec.name = name;
    return spec;
}
} // namespace

TEST_F(AnimatorBehaviourTest, EachAnimatorClonesItsBehavioursAndSharesTheSharedOne)
{
    MonoBehaviour& plain = MakeBehaviour("AnimatorCounted");
    MonoBehaviour& shared = MakeBehaviour("AnimatorSharedCounted");
    LoopSpec spec;
    spec.clips = {Still("A"), Still("B")};
    AnimatorController& controller = MakeTestLoopController(spec);
    Keep(&controller);
    // The order here fixes the order of the instances below: plain is 0 and shared is 1. No ranges
    // are added, because the test only binds and never runs a frame.
    for (MonoBehaviour* behaviour : {&plain, &shared})
    {
        BehaviourReference reference;
        reference.m_InstanceID = behaviour->GetInstanceID();
        controller.GetBehaviourList().push_back(reference);
    }
    Orvix::GameObject* first = CreateTestGameObject("First", true);
    Orvix::GameObject* second = CreateTestGameObject("Second", true);
    std::vector<Animator*> animators;
    for (Orvix::GameObject* gameObject : {first, second})
    {
        auto* animator =
            static_cast<Animator*>(AddComponentByName(*gameObject, "Animator", nullptr));
        ASSERT_NE(nullptr, animator);
        animator->SetRuntimeController(&controller);
        ASSERT_TRUE(animator->EnsureBound());
        animators.push_back(animator);
    }
    std::vector<InstanceID> clones;
    for (Animator* animator : animators)
    {
        std::uint32_t count = 0;
        const InstanceID* instances = animator->GetBehaviourInstances(count);
        ASSERT_EQ(2u, count);
        Object* clone = FindObjectInInstanceIDMap(instances[0]);
        ASSERT_NE(nullptr, clone);
        EXPECT_NE(&plain, clone);
        EXPECT_EQ(MonoBehaviour::kClassID, clone->GetClassID());
        EXPECT_EQ(61, clone->GetHideFlags());
        EXPECT_EQ(shared.GetInstanceID(), instances[1]) << "the shared one is the asset";
        clones.push_back(instances[0]);
    }
    EXPECT_NE(clones[0], clones[1]) << "one clone per Animator";

    // Only the first Animator is cleared. The second one's clone must survive, and so must both
    // assets: plain was only the source of the clones, and shared is still in use by the second
    // Animator.
    animators[0]->ClearAnimatorBindings();
    EXPECT_EQ(nullptr, FindObjectInInstanceIDMap(clones[0])) << "the clone goes with the bindings";
    EXPECT_NE(nullptr, FindObjectInInstanceIDMap(clones[1]));
    EXPECT_NE(nullptr, FindObjectInInstanceIDMap(shared.GetInstanceID()));
    EXPECT_NE(nullptr, FindObjectInInstanceIDMap(plain.GetInstanceID()));
}

// The Animator's batches send enter, update and exit to the behaviours of
// the state being entered, played and left, with the state's information.
TEST_F(AnimatorBehaviourTest, StateMessagesReachTheBehavioursOfTheirStateWithItsInformation)
{
    MonoBehaviour& logger = MakeBehaviour("AnimatorStateLogger");
    LoopSpec spec;
    spec.clips = {Still("A"), Still("B")};
    AnimatorController& controller = MakeTestLoopController(spec);
    Keep(&controller);
    BehaviourReference reference;
    reference.m_InstanceID = logger.GetInstanceID();
    controller.GetBehaviourList().push_back(reference);
    // Both states of layer 0 own behaviour 0, sorted by full path ID.
    const StateMachineConstant& machine =
        *controller.GetControllerConstant()->m_StateMachineArray[0];
    std::vector<std::uint32_t> ids;
    for (std::uint32_t k = 0; k < machine.m_StateConstantCount; ++k)
        ids.push_back(machine.m_StateConstantArray[k]->m_FullPathID);
    std::sort(ids.begin(), ids.end());
    StateMachineBehaviourVectorDescription& description = controller.GetBehaviourDescription();
    for (std::uint32_t id : ids)
    {
        StateBehaviourRange range;
        range.first.m_StateID = id;
        range.first.m_LayerIndex = 0;
        range.second.m_StartIndex = 0;
        range.second.m_Count = 1;
        description.m_StateMachineBehaviourRanges.push_back(range);
    }
    description.m_StateMachineBehaviourIndices.push_back(0);

    Orvix::GameObject* gameObject = CreateTestGameObject("Logged", true);
    auto* animator = static_cast<Animator*>(AddComponentByName(*gameObject, "Animator", nullptr));
    animator->SetRuntimeController(&controller);
    ASSERT_TRUE(animator->EnsureBound());
    ScriptLog().clear();
    // A is entered in the first frame and its clip ends at 1 s, so 1.25 s is enough to see an
    // enter, updates and an exit for A and the enter for B.
    for (int frame = 0; frame < 5; ++frame)
    {
        DirectorManager::Advance(*animator->GetPlayState(), 0.25);
        GetDirectorManagerPtr()->RunUpdatePoint(kDirectorBeforeAnimation);
        GetDirectorManagerPtr()->RunUpdatePoint(kDirectorAfterAnimation);
    }
    // The messages carry the hash of the short name "A", while the ranges above are keyed by the
    // full path. The cast matches the signed number the logger prints; a hash of 0x80000000 or
    // more comes out negative in both.
    const std::string a = std::to_string(static_cast<std::int32_t>(GetNameID("A")));
    const std::string b = std::to_string(static_cast<std::int32_t>(GetNameID("B")));
    std::vector<std::string> calls;
    for (const std::string& line : ScriptLog())
        calls.push_back(line.substr(0, line.find('@')));
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ("Enter " + a + " 0 animator", calls.front());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "Update " + a + " 0 animator"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "Exit " + a + " 0 animator"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "Enter " + b + " 0 animator"), calls.end());
}

// Leaving a state through an exit selector and an entry selector sends the
// state machine messages with each selector's full path ID.
TEST_F(AnimatorBehaviourTest, StateMachineMessagesReachTheBehavioursOfTheirSelectors)
{
    MonoBehaviour& logger = MakeBehaviour("AnimatorMachineLogger");
    AnimatorController& controller = MakeSelectorController();
    Keep(&controller);
    const std::uint32_t out = GetNameID("Base.Out");
    const std::uint32_t in = GetNameID("Base.In");
    AttachToKeys(controller, {&logger}, {out, in});
    Animator& animator = AddAnimator(controller);
    Frames(animator, 5, 0.25);
    const std::vector<std::string> calls = Calls();
    const std::vector<std::string> expected = {
        "MachineExit " + std::to_string(static_cast<std::int32_t>(out)) + " animator",
        "MachineEnter " + std::to_string(static_cast<std::int32_t>(in)) + " animator"};
    // The whole log is compared, so the exit has to come before the enter and neither may come
    // twice. The states have no key here and the logger has no state messages, so nothing else is
    // expected.
    ASSERT_EQ(expected, calls);
    EXPECT_EQ(GetNameID("B"), animator.GetCurrentAnimatorStateInfo(0).nameID);
}

// A method with the extra parameter receives the controller playable's
// script object, the same one in every message.
TEST_F(AnimatorBehaviourTest, TheExtraParameterIsTheControllerPlayablesScriptObject)
{
    MonoBehaviour& logger = MakeBehaviour("AnimatorPlayableLogger");
    AnimatorController& controller = MakeSelectorController();
    Keep(&controller);
    // One key is a selector and the other a state, so both kinds of message are covered: the exit
    // through "Out" and the enter of B. A has no key, so its enter logs nothing.
    AttachToKeys(controller, {&logger}, {GetNameID("Base.Out"), GetNameID("Base.B")});
    BehaviourTests::AnimatorPlayableLogger::s_First = nullptr;
    Animator& animator = AddAnimator(controller);
    Frames(animator, 5, 0.25);
    const std::vector<std::string> calls = Calls();
    // Without this an empty log would pass the next check, since all_of is true for an empty
    // range.
    ASSERT_FALSE(calls.empty());
    EXPECT_TRUE(std::all_of(calls.begin(), calls.end(),
                            [](const std::string& call) { return call.ends_with(" playable"); }))
        << ::testing::PrintToString(calls);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "MachineExit playable"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "Enter playable"), calls.end());
    auto* playable = animator.GetControllerPlayable();
    ASSERT_NE(nullptr, playable);
    // The two pointers have different types, so they are compared as addresses. This ties the
    // object the script received to the one the native playable holds.
    EXPECT_EQ(static_cast<void*>(BehaviourTests::AnimatorPlayableLogger::s_First),
              static_cast<void*>(playable->GetManagedObject()));
}

// A behaviour that raises is reported as script errors are, and the others
// of the state and the Animator go on.
TEST_F(AnimatorBehaviourTest, AThrowingBehaviourIsLoggedAndTheOthersAndTheAnimatorGoOn)
{
    MonoBehaviour& throwing = MakeBehaviour("AnimatorThrowing");
    MonoBehaviour& logger = MakeBehaviour("AnimatorStateLogger");
    LoopSpec spec;
    spec.clips = {Still("A"), Still("B")};
    AnimatorController& controller = MakeTestLoopController(spec);
    Keep(&controller);
    // The throwing behaviour is listed first, so it runs ahead of the logger for each state; the
    // other way round, the logger's lines would prove nothing about what happens after a raise.
    AttachToKeys(controller, {&throwing, &logger}, StateKeys(controller));
    Animator& animator = AddAnimator(controller);
    ReportCapture reports;
    Frames(animator, 5, 0.25);
    const std::vector<std::string> calls = Calls();
    const std::string a = std::to_string(static_cast<std::int32_t>(GetNameID("A")));
    const std::string b = std::to_string(static_cast<std::int32_t>(GetNameID("B")));
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ("Throw", calls[0]);
    EXPECT_EQ("Enter " + a + " 0 animator", calls[1]) << "the next behaviour still runs";
    EXPECT_NE(std::find(calls.begin(), calls.end(), "Enter " + b + " 0 animator"), calls.end())
        << "the Animator goes on to B";
    // A is entered in the first frame and B after 1 s. At 1.25 s B has not ended, so A is not
    // entered again and the count stays at two.
    EXPECT_EQ(2, reports.CountContaining("behaviour failed")) << "once per entered state";
    EXPECT_EQ(2, std::count(calls.begin(), calls.end(), "Throw"));
    ASSERT_FALSE(reports.InstanceIDs().empty());
    std::uint32_t count = 0;
    const InstanceID* instances = animator.GetBehaviourInstances(count);
    ASSERT_EQ(2u, count);
    // Finds the position of the first matching report, which also picks its entry in InstanceIDs,
    // since the two lists run in parallel. Other reports may come before it, so position 0 is not
    // assumed.
    const std::size_t first =
        std::find_if(reports.Messages().begin(), reports.Messages().end(),
                     [](const std::string& m)
                     { return m.find("behaviour failed") != std::string::npos; }) -
        reports.Messages().begin();
    EXPECT_EQ(instances[0], reports.InstanceIDs()[first]) << "logged against the behaviour's clone";
    EXPECT_EQ(GetNameID("B"), animator.GetCurrentAnimatorStateInfo(0).nameID) << "B at 1.25 s";
}

// A behaviour that calls its Animator's Update from inside that Animator's
// update: the inner call is refused with a warning instead of recursing.
TEST_F(AnimatorBehaviourTest, AnUpdateFromInsideTheAnimatorsOwnUpdateIsRefused)
{
    MonoBehaviour& updating = MakeBehaviour("AnimatorSelfUpdating");
    LoopSpec spec;
    spec.clips = {Still("A"), Still("B")};
    AnimatorController& controller = MakeTestLoopController(spec);
    Keep(&controller);
    AttachToKeys(controller, {&updating}, StateKeys(controller));
    Animator& animator = AddAnimator(controller);
    ReportCapture reports;
    Frames(animator, 3, 0.25);
    const std::vector<std::string> calls = Calls();
    const auto updates = std::count(calls.begin(), calls.end(), "SelfUpdate");
    EXPECT_EQ(2, updates) << "one state update in each frame after the first, none nested";
    EXPECT_EQ(updates,
              reports.CountContaining("Animator.Update called during the Animator's own update"));
    // Three frames of 0.25 s give 0.75. An inner step of 0.1 that got through would push the time
    // well past the tolerance.
    const AnimatorStateInfo info = animator.GetCurrentAnimatorStateInfo(0);
    EXPECT_EQ(GetNameID("A"), info.nameID);
    EXPECT_NEAR(0.75f, info.normalizedTime, 1e-5f) << "only the frames advanced it";

    // Outside the Animator's update the call runs.
    reports.Messages();
    // The script side Update is called through the wrapper, as a behaviour would call it. 0.75
    // plus 0.125 gives 0.875, which also leaves no room for a further inner step of 0.1.
    static_cast<OrvixEngine::Animator*>(GetOrCreateManagedWrapper(&animator))->Update(0.125f);
    EXPECT_NEAR(0.875f, animator.GetCurrentAnimatorStateInfo(0).normalizedTime, 1e-5f);
}

// A script that deactivates the Animator's GameObject from a behaviour frees
// the controller's records in the middle of the update that called it: the
// update stops there, and the next activation binds afresh.
TEST_F(AnimatorBehaviourTest, ABehaviourThatDeactivatesItsObjectMidUpdateStopsTheUpdate)
{
    // The first case stops the update while a transition runs through a selector, the second as a
    // state is entered. The flag chooses both the controller and the keys, because "Base.Out" only
    // exists in the selector controller.
    const struct
    {
        const char* behaviour;
        bool selectors;
        const char* logged;
    } cases[] = {
        {"AnimatorDeactivating", true, "DeactivateOnMachineExit"},
        {"AnimatorDeactivatingOnEnter", false, "DeactivateOnEnter"},
    };
    for (const auto& c : cases)
    {
        MonoBehaviour& behaviour = MakeBehaviour(c.behaviour);
        LoopSpec spec;
        spec.clips = {Still("A"), Still("B")};
        AnimatorController& controller =
            c.selectors ? MakeSelectorController() : MakeTestLoopController(spec);
        Keep(&controller);
        if (c.selectors)
            AttachToKeys(controller, {&behaviour}, {GetNameID("Base.Out")});
        else
            AttachToKeys(controller, {&behaviour}, StateKeys(controller));
        Animator& animator = AddAnimator(controller);
        Orvix::GameObject& gameObject = *animator.GetGameObjectPtr();
        // In the first case the object goes inactive once A ends. In the second it does so in the
        // first frame, and the remaining four run without a play state.
        Frames(animator, 5, 0.25);
        const std::vector<std::string> calls = Calls();
        // If the Animator had played on in the second case, entering B would have logged a second
        // line.
        EXPECT_EQ(1, std::count(calls.begin(), calls.end(), std::string(c.logged))) << c.behaviour;
        EXPECT_FALSE(gameObject.IsActive()) << c.behaviour;
        EXPECT_FALSE(animator.IsBound()) << c.behaviour;
        // No frame runs after this, so the behaviour does not fire again and undo the activation.
        // The selector case was already on its way out of A, so finding A as the current state
        // shows that the new binding starts from the beginning.
        gameObject.Activate();
        ScriptLog().clear();
        EXPECT_TRUE(animator.EnsureBound()) << c.behaviour;
        EXPECT_EQ(GetNameID("A"), animator.GetCurrentAnimatorStateInfo(0).nameID) << "bound afresh";
    }
}
