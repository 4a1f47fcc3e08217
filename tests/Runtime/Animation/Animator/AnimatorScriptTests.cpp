// What scripts ask of a running Animator, through the nine bodies called by
// name as the managed Animator calls them, in the script components' test
// engine: the name hash, the speed, parameters by name routed to the
// controller playables of the graph, jumps, state information, the
// controller's wrapper, and the null-reference guard of each receiver.
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/ControllerPlayable/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Kinevra/PredefinedNames.h"
#include "Runtime/Animation/Playables/AnimationMixers.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Scripts/OrvixEngine/Animator.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "Tools/AnimationBuilder/ControllerBuilder.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Runtime/Animation/Animator/AnimatorClips.h"
#include "tests/Runtime/Animation/ControllerPlayable/CurveDrivenController.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"
#include "tests/artifacts/generated/common/runtime/NullReferenceMessage.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
// The template argument is the raw call's signature: the receiver comes first as a managed
// wrapper, strings travel as ICallString and a bool as a 32-bit integer. The body is found by its
// name string, so the compiler cannot check the signature against it; keep the two in step by
// hand.
ScriptBinding<AnimatorStateInfo(ScriptingObjectPtr, std::int32_t)>
    s_StateInfo("OrvixEngine.Animator::GetCurrentAnimatorStateInfo");
ScriptBinding<void(ScriptingObjectPtr, float)> s_SetSpeed("OrvixEngine.Animator::set_speed");
ScriptBinding<void(ScriptingObjectPtr, std::int32_t, std::int32_t, float)>
    s_Play("OrvixEngine.Animator::Play");
ScriptBinding<ScriptingObjectPtr(ScriptingObjectPtr)>
    s_Controller("OrvixEngine.Animator::get_runtimeAnimatorController");
ScriptBinding<std::int32_t(ICallString)> s_Hash("OrvixEngine.Animator::StringToHash");
ScriptBinding<void(ScriptingObjectPtr, ICallString, std::int32_t)>
    s_SetBool("OrvixEngine.Animator::SetBoolString");
ScriptBinding<void(ScriptingObjectPtr, ICallString)>
    s_SetTrigger("OrvixEngine.Animator::SetTriggerString");
ScriptBinding<void(ScriptingObjectPtr, ICallString)>
    s_ResetTrigger("OrvixEngine.Animator::ResetTriggerString");
ScriptBinding<void(ScriptingObjectPtr, float)> s_Update("OrvixEngine.Animator::Update");

// A null pointer stays a null managed string instead of becoming an empty one, so a test can pass
// either on purpose.
ICallString Text(const char* text)
{
    return ICallString{text != nullptr ? ScriptingStringNew(text) : nullptr};
}

// The expected hash, worked out through zlib. crc32 returns an unsigned long, which may be 64 bits
// wide, so the value is cut to 32 bits unsigned first and only then read as signed.
std::int32_t Crc(const char* text)
{
    const auto crc =
        crc32(0L, reinterpret_cast<const Bytef*>(text), static_cast<uInt>(std::strlen(text)));
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(crc));
}

// The default value is left as ParameterDescription has it; the tests count on a parameter
// starting out false, or 0 for "Count".
ParameterDescription Parameter(const char* name, std::uint32_t type)
{
    ParameterDescription parameter;
    parameter.name = name;
    parameter.type = type;
    return parameter;
}

// States "A" and "B" (B follows A at exit time 1) and, when asked, the bool
// "On", the trigger "Go" and the int "Count".
AnimatorController& MakeParameterController(bool withParameters)
{
    // The controller has to exist before its description is complete: AddStillClipStates puts the
    // clips into its references, and the constant is built with its allocator.
    auto* controller = static_cast<AnimatorController*>(Object::CreateByClassID(
        AnimatorController::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    ControllerDescription description;
    // Must agree with the two states added below, each of which brings one still clip.
    description.clipCount = 2;
    if (withParameters)
        description.parameters = {Parameter("On", kValueKindBool),
                                  Parameter("Go", kValueKindTrigger),
                                  Parameter("Count", kValueKindInt)};
    StateMachineDescription machine;
    machine.name = "Base";
    AddStillClipStates(*controller, machine, {"A", "B"});
    // States are appended in the order of the names, so states[0] is "A". "B" gets no transition
    // of its own and nothing leads on from it.
    TransitionDescription next;
    next.destination = "B";
    next.hasExitTime = true;
    next.exitTime = 1.0f;
    machine.states[0].transitions.push_back(next);
    // The description takes a copy of the machine, so the states and the transition have to be in
    // place before this line.
    description.stateMachines.push_back(machine);
    // A single layer: index 0 is the one valid layer, which the test for an invalid layer index
    // relies on.
    description.layers.resize(1);
    description.layers[0].name = "Base";
    std::map<std::uint32_t, std::string> names;
    std::string error;
    const BuiltControllerConstant built =
        BuildControllerConstant(description, controller->GetAllocator(), names, error);
    // EXPECT and not ASSERT, because a fatal assertion needs a function returning void and this
    // one returns a reference.
    EXPECT_NE(nullptr, built.constant) << error;
    // The constant and the name table are handed over first and OnAfterLoad runs last, once the
    // controller is complete.
    controller->SetControllerConstant(built.constant, built.reservationSize);
    controller->SetStringTable(std::move(names));
    controller->OnAfterLoad(0);
    return *controller;
}

// GetBool's result code is dropped, so false alone does not tell an unset parameter from one that
// could not be read.
bool BoolOf(AnimatorControllerPlayable& playable, const char* name)
{
    bool value = false;
    playable.GetBool(GetNameID(name), value);
    return value;
}

class AnimatorScriptTest : public ::testing::Test
{
protected:
    // Takes things apart from the outside in: the hand-built graph leaves the Animator, the
    // playables let go of their controllers, the nodes are destroyed, and the controllers and
    // clips go last. Some tests also call it half-way; they must then null m_Mixer and clear
    // m_Playables themselves, or the fixture's own call at the end would go through destroyed
    // nodes.
    void TearDown() override
    {
        if (m_Mixer != nullptr)
        {
            m_Animator->RootChange(nullptr);
            for (AnimatorControllerPlayable* playable : m_Playables)
                playable->SetController(nullptr);
            // The nodes go back to the allocator that CreateAnimationPlayable took them from.
            m_Mixer->DestroyGraph(m_Nodes);
        }
        // The curve controller was built over the second controller, so it goes before that one is
        // destroyed below.
        m_Curves.reset();
        ResetBehaviourTestWorld();
        // IDs are kept instead of pointers, and each object is looked up only at the moment it is
        // destroyed.
        for (InstanceID instanceID : m_Made)
            DestroyObjectChecked(FindObjectInInstanceIDMap(instanceID));
        m_Made.clear();
    }

    // A parameter controller that goes, with its clips, at the end of the test.
    AnimatorController& MakeController(bool withParameters)
    {
        AnimatorController& controller = MakeParameterController(withParameters);
        m_Made.push_back(controller.GetInstanceID());
        // The clips are objects of their own, so each is noted beside the controller.
        for (const PPtr<AnimationClip>& clip : controller.GetClipReferences())
            m_Made.push_back(clip.GetInstanceID());
        return controller;
    }

    // Does not bind the Animator: a test that needs the play state or the controller playable
    // calls EnsureBound first. With a null controller the Animator is left without one. m_Animator
    // then refers to the newest Animator, which Wrapper and Frame use.
    Animator& AddAnimator(RuntimeAnimatorController* controller)
    {
        Orvix::GameObject* gameObject = CreateTestGameObject("Animated", true);
        m_Animator = static_cast<Animator*>(AddComponentByName(*gameObject, "Animator", nullptr));
        EXPECT_NE(nullptr, m_Animator);
        if (controller != nullptr)
            m_Animator->SetRuntimeController(controller);
        return *m_Animator;
    }
    ScriptingObjectPtr Wrapper() { return GetOrCreateManagedWrapper(m_Animator); }

    // An Animator without a controller whose graph root is a layer mixer over
    // two controller playables; the second's "On" is driven by a curve when
    // asked, else the second controller has no parameters at all.
    void AddMixerAnimator(bool secondHasParameters, bool secondCurveDriven)
    {
        AddAnimator(nullptr);
        m_Mixer = CreateAnimationPlayable<AnimationLayerMixerPlayable>(m_Nodes);
        AnimatorController& first = MakeController(true);
        AnimatorController& second = MakeController(secondHasParameters);
        RuntimeAnimatorController* secondController = &second;
        if (secondCurveDriven)
        {
            // The curve controller stands over the second controller and names "On" as driven, so
            // the playable gets this override and not the plain controller.
            m_Curves = std::make_unique<CurveController>(second, GetNameID("On"));
            secondController = m_Curves.get();
        }
        // The cast gives both elements of the braced list one type, which the loop needs. The
        // order fixes the roles: m_Playables[0] is the first controller and m_Playables[1] the
        // second.
        for (RuntimeAnimatorController* controller :
             {static_cast<RuntimeAnimatorController*>(&first), secondController})
        {
            auto* playable = CreateAnimationPlayable<AnimatorControllerPlayable>(m_Nodes);
            playable->SetController(controller);
            // A failed ASSERT leaves this helper only, not the test that called it.
            ASSERT_TRUE(ConnectAnimationPlayables(playable, m_Mixer, 0, -1));
            m_Playables.push_back(playable);
        }
        m_Animator->RootChange(m_Mixer);
    }

    // The play state is dereferenced, so the Animator must be bound. Time is advanced first; the
    // two update points then evaluate with it.
    void Frame(double seconds)
    {
        DirectorManager::Advance(*m_Animator->GetPlayState(), seconds);
        GetDirectorManagerPtr()->RunUpdatePoint(kDirectorBeforeAnimation);
        GetDirectorManagerPtr()->RunUpdatePoint(kDirectorAfterAnimation);
    }

    Animator* m_Animator = nullptr;
    // Backs the mixer and the playables that AddMixerAnimator makes.
    kinevra::memory::KinevraAllocator m_Nodes{kMemAnimation};
    // Non-null means the test built its graph by hand, which is what TearDown goes by.
    AnimationLayerMixerPlayable* m_Mixer = nullptr;
    std::vector<AnimatorControllerPlayable*> m_Playables;
    std::unique_ptr<CurveController> m_Curves;
    std::vector<InstanceID> m_Made;
};
} // namespace

TEST_F(AnimatorScriptTest, TheNineCallsAreRegisteredEachWithItsOwnBody)
{
    const char* names[] = {
        "OrvixEngine.Animator::GetCurrentAnimatorStateInfo",
        "OrvixEngine.Animator::set_speed",
        "OrvixEngine.Animator::Play",
        "OrvixEngine.Animator::get_runtimeAnimatorController",
        "OrvixEngine.Animator::StringToHash",
        "OrvixEngine.Animator::SetBoolString",
        "OrvixEngine.Animator::SetTriggerString",
        "OrvixEngine.Animator::ResetTriggerString",
        "OrvixEngine.Animator::Update",
    };
    std::set<const void*> bodies;
    for (const char* name : names)
    {
        // An unresolved name gives null, which would still count as one entry of the set, so each
        // body is checked by itself as well. Two names sharing a body would leave only 8 entries.
        void* body = const_cast<void*>(ResolveInternalCall(name));
        EXPECT_NE(nullptr, body) << name;
        bodies.insert(body);
    }
    EXPECT_EQ(9u, bodies.size()) << "one body per call";
}

TEST_F(AnimatorScriptTest, TheNameHashIsTheSignedCrcOfTheBytesAndNullAndEmptyGiveZero)
{
    EXPECT_EQ(0, s_Hash(Text(nullptr)));
    EXPECT_EQ(0, s_Hash(Text("")));
    // The last name is split in two literals because "b" and "e" are hex digits: in one piece the
    // escape would run on into them. Its first character takes two bytes, so a hash over
    // characters and not bytes would differ.
    for (const char* name : {"Hop", "Sink", "Base Layer.Sink",
                             "\xC3\xBC"
                             "ber"})
        EXPECT_EQ(Crc(name), s_Hash(Text(name))) << name;
    EXPECT_LT(Crc("Sink"), 0) << "a hash past 2^31 comes out negative";
    EXPECT_EQ(Crc("Jump"), OrvixEngine::Animator::StringToHash(ScriptingStringNew("Jump")));
}

TEST_F(AnimatorScriptTest, OnlyAPositiveSpeedIsKeptAndItReachesTheControllerInputAtOnce)
{
    Animator& animator = AddAnimator(&MakeController(true));
    ASSERT_TRUE(animator.EnsureBound());
    AnimatorControllerPlayable& playable = *animator.GetControllerPlayable();
    // -0.0 compares equal to 0 and NaN fails every comparison, so the sign bit is checked too:
    // what is kept must be plain positive zero.
    for (float speed : {-1.0f, -0.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        // Starts from 3 each time, so a setter that merely ignored the bad value would leave 3 and
        // fail.
        s_SetSpeed(Wrapper(), 3.0f);
        s_SetSpeed(Wrapper(), speed);
        EXPECT_EQ(0.0f, animator.GetSpeed()) << speed;
        EXPECT_FALSE(std::signbit(animator.GetSpeed())) << speed;
        EXPECT_EQ(0.0f, playable.GetControllerInput()->speed) << speed;
    }
    // Set by hand, so that the setter's clearing of the playback flag can be seen.
    playable.GetControllerMemory()->m_InPlayback = true;
    s_SetSpeed(Wrapper(), 2.0f);
    EXPECT_EQ(2.0f, animator.GetSpeed());
    EXPECT_EQ(2.0f, playable.GetControllerInput()->speed) << "before any update";
    EXPECT_FALSE(playable.GetControllerMemory()->m_InPlayback);
}

// Both controllers have the same parameters here, so the second one missing "Go" can only come
// from the routing.
TEST_F(AnimatorScriptTest, ATriggerGoesToTheFirstControllerPlayableOnlyAndABoolToBoth)
{
    AddMixerAnimator(true, false);
    AnimatorControllerPlayable& first = *m_Playables[0];
    AnimatorControllerPlayable& second = *m_Playables[1];
    s_SetTrigger(Wrapper(), Text("Go"));
    EXPECT_TRUE(BoolOf(first, "Go"));
    EXPECT_FALSE(BoolOf(second, "Go"));
    s_ResetTrigger(Wrapper(), Text("Go"));
    EXPECT_FALSE(BoolOf(first, "Go"));
    s_SetBool(Wrapper(), Text("On"), 1);
    EXPECT_TRUE(BoolOf(first, "On"));
    EXPECT_TRUE(BoolOf(second, "On"));
    // The codes of the playables are combined as bits; when both answer done, the sum is plain
    // kParameterDone.
    EXPECT_EQ(kParameterDone, m_Animator->SetBoolByHash(GetNameID("On"), false)) << "both accept";
    EXPECT_EQ(kParameterDone, m_Animator->SetTriggerByHash(GetNameID("Go")));
}

TEST_F(AnimatorScriptTest, TheCombinedBoolResultIsDoneOnlyWhenEveryControllerPlayableAccepts)
{
    // A partial success keeps the done bit beside the reason of the playable that refused, so a
    // caller has to compare the whole value and not test the one bit.
    const struct
    {
        const char* what;
        bool secondHasParameters;
        bool secondCurveDriven;
        std::int32_t result;
    } cases[] = {
        {"both accept", true, false, kParameterDone},
        {"the second has no such parameter", false, false, kParameterDone | kParameterNotFound},
        {"the second's is driven by a curve", true, true, kParameterDone | kParameterDrivenByCurve},
    };
    for (const auto& c : cases)
    {
        AddMixerAnimator(c.secondHasParameters, c.secondCurveDriven);
        EXPECT_EQ(c.result, m_Animator->SetBoolByHash(GetNameID("On"), true)) << c.what;
        // The first playable takes the value in each case, whatever the second one answers.
        EXPECT_TRUE(BoolOf(*m_Playables[0], "On")) << c.what;
        if (c.secondCurveDriven)
        {
            EXPECT_FALSE(BoolOf(*m_Playables[1], "On")) << "a curve-driven value is not written";
        }
        // Each case builds a graph of its own. TearDown leaves m_Mixer and m_Playables set, so
        // they are reset here; otherwise index 0 of the next case would still be the destroyed
        // playable of this one.
        TearDown();
        m_Mixer = nullptr;
        m_Playables.clear();
    }
}

TEST_F(AnimatorScriptTest, AnUnknownNameAWrongTypeOrACurveDrivenParameterChangeNothingAndLogNothing)
{
    AddMixerAnimator(true, true);
    AnimatorControllerPlayable& first = *m_Playables[0];
    AnimatorControllerPlayable& second = *m_Playables[1];
    std::int32_t count = -1;
    // Read once up front, starting from -1, to prove that "Count" can be read and the later 0 is a
    // real value.
    ASSERT_EQ(kParameterDone, first.GetInteger(GetNameID("Count"), count));
    ReportCapture reports;
    s_SetBool(Wrapper(), Text("Missing"), 1);
    s_SetTrigger(Wrapper(), Text("Missing"));
    s_ResetTrigger(Wrapper(), Text(nullptr));
    s_SetBool(Wrapper(), Text("Count"), 1);
    s_SetTrigger(Wrapper(), Text("Count"));
    // The first playable accepts "On"; the second refuses it because of its curve, and that must
    // not be logged either.
    s_SetBool(Wrapper(), Text("On"), 1);
    // The streamed text is evaluated only when the check fails, and then there is a message, so
    // front() is not called on an empty list.
    EXPECT_TRUE(reports.Messages().empty()) << reports.Messages().front();
    // The script calls return nothing, so the codes are read through the ByHash methods
    // underneath.
    EXPECT_EQ(kParameterNotFound, m_Animator->SetTriggerByHash(GetNameID("Missing")));
    EXPECT_EQ(kParameterWrongType, m_Animator->SetTriggerByHash(GetNameID("Count")));
    EXPECT_EQ(kParameterDone, first.GetInteger(GetNameID("Count"), count));
    EXPECT_EQ(0, count);
    EXPECT_FALSE(BoolOf(second, "On"));
    EXPECT_FALSE(BoolOf(second, "Go"));
}

TEST_F(AnimatorScriptTest, WithoutAGraphTheSettersGiveTheirCodesAndStateInformationIsZero)
{
    Animator& animator = AddAnimator(&MakeController(true));
    // Not bound yet: no graph root.
    ASSERT_EQ(nullptr, animator.GetGraphRoot());
    EXPECT_EQ(64, animator.SetBoolByHash(GetNameID("On"), true));
    EXPECT_EQ(64, animator.SetTriggerByHash(GetNameID("Go")));
    EXPECT_EQ(64, animator.ResetTriggerByHash(GetNameID("Go")));
    const AnimatorStateInfo info = s_StateInfo(Wrapper(), 0);
    const AnimatorStateInfo zero{};
    // The whole record is compared, so a single field left unset would show.
    EXPECT_EQ(0, std::memcmp(&zero, &info, sizeof(info)));

    ASSERT_TRUE(animator.EnsureBound());
    ReportCapture reports;
    // The controller has one layer, so 3 is out of range: the record stays zero and one message is
    // reported.
    const AnimatorStateInfo invalid = s_StateInfo(Wrapper(), 3);
    EXPECT_EQ(0, std::memcmp(&zero, &invalid, sizeof(invalid)));
    EXPECT_EQ(1, reports.CountContaining("Invalid Layer Index '3'"));
    // No frame has run since binding, yet layer 0 already stands in the first state of the
    // machine.
    EXPECT_EQ(static_cast<std::uint32_t>(Crc("A")), s_StateInfo(Wrapper(), 0).nameID);
}

TEST_F(AnimatorScriptTest, PlayWithoutAControllerDoesNothingAndWithOneJumpsAtTheNextUpdate)
{
    AddMixerAnimator(true, false);
    AnimatorStateInfo before;
    // Shows that the playables have a current state, so the missing jump below is not for want of
    // a state machine.
    ASSERT_TRUE(m_Playables[0]->GetAnimatorStateInfo(0, 0, before));
    s_Play(Wrapper(), Crc("B"), 0, 0.0f);
    for (AnimatorControllerPlayable* playable : m_Playables)
    {
        const ControllerMemory& memory = *playable->GetControllerMemory();
        EXPECT_FALSE(memory.m_StateMachineMemory[0]->m_ActiveGotoState) << "no controller, no jump";
    }
    TearDown();
    m_Mixer = nullptr;
    m_Playables.clear();

    Animator& animator = AddAnimator(&MakeController(true));
    ASSERT_TRUE(animator.EnsureBound());
    // A first frame settles the Animator in "A"; 0.1 s is well short of the exit at the clip's
    // end, so only the jump can lead to "B".
    Frame(0.1);
    ASSERT_EQ(static_cast<std::uint32_t>(Crc("A")), animator.GetCurrentAnimatorStateInfo(0).nameID);
    s_Play(Wrapper(), Crc("B"), 0, 0.25f);
    EXPECT_EQ(static_cast<std::uint32_t>(Crc("A")), animator.GetCurrentAnimatorStateInfo(0).nameID)
        << "not before the next update";
    // A frame of zero seconds still takes the jump but adds no time, so the normalized time is
    // exactly the requested 0.25.
    Frame(0.0);
    const AnimatorStateInfo after = animator.GetCurrentAnimatorStateInfo(0);
    EXPECT_EQ(static_cast<std::uint32_t>(Crc("B")), after.nameID);
    EXPECT_NEAR(0.25f, after.normalizedTime, 1e-5f);
}

TEST_F(AnimatorScriptTest, TheControllerIsItsWrapperAndNullWithoutOne)
{
    AnimatorController& controller = MakeController(true);
    AddAnimator(nullptr);
    EXPECT_EQ(nullptr, s_Controller(Wrapper()));
    m_Animator->SetRuntimeController(&controller);
    ScriptingObjectPtr wrapper = s_Controller(Wrapper());
    ASSERT_NE(nullptr, wrapper);
    // The same native object gives the same wrapper, so comparing the references is enough.
    EXPECT_EQ(GetOrCreateManagedWrapper(&controller), wrapper);
}

TEST_F(AnimatorScriptTest, ANullOrDestroyedReceiverRaisesTheNullReferenceForEveryCallThatTakesOne)
{
    // StringToHash is left out because it takes no receiver; the other eight calls are all here.
    const std::vector<std::pair<const char*, std::function<void(ScriptingObjectPtr)>>> calls = {
        {"GetCurrentAnimatorStateInfo", [](ScriptingObjectPtr self) { s_StateInfo(self, 0); }},
        {"set_speed", [](ScriptingObjectPtr self) { s_SetSpeed(self, 1.0f); }},
        {"Play", [](ScriptingObjectPtr self) { s_Play(self, 1, 0, 0.0f); }},
        {"get_runtimeAnimatorController", [](ScriptingObjectPtr self) { s_Controller(self); }},
        {"SetBoolString", [](ScriptingObjectPtr self) { s_SetBool(self, Text("On"), 1); }},
        {"SetTriggerString", [](ScriptingObjectPtr self) { s_SetTrigger(self, Text("Go")); }},
        {"ResetTriggerString", [](ScriptingObjectPtr self) { s_ResetTrigger(self, Text("Go")); }},
        {"Update", [](ScriptingObjectPtr self) { s_Update(self, 0.1f); }},
    };
    AddAnimator(&MakeController(true));
    // The wrapper is fetched while the Animator still lives; afterwards it is a managed object
    // whose native side is gone, the second kind of bad receiver. TearDown does not touch
    // m_Animator here, as no mixer was built.
    ScriptingObjectPtr destroyed = Wrapper();
    DestroyObjectChecked(m_Animator);
    for (const auto& [name, body] : calls)
    {
        // A lambda captures the reference, not the binding.
        const auto& call = body;
        EXPECT_NE("no exception", NullReferenceMessageOf([&] { call(nullptr); })) << name;
        EXPECT_NE("another exception", NullReferenceMessageOf([&] { call(nullptr); })) << name;
        EXPECT_NE("no exception", NullReferenceMessageOf([&] { call(destroyed); })) << name;
        EXPECT_NE("another exception", NullReferenceMessageOf([&] { call(destroyed); })) << name;
    }
}

TEST_F(AnimatorScriptTest, TheManagedAnimatorReachesEveryCall)
{
    AnimatorController& controller = MakeController(true);
    Animator& animator = AddAnimator(&controller);
    auto* managed = static_cast<OrvixEngine::Animator*>(Wrapper());
    // Gives the class name of the exception that a call raised, or an empty string when it
    // returned normally, so a failed check names the exception.
    const auto raised = [](const std::function<void()>& call)
    {
        try
        {
            call();
        }
        catch (const ZolvacExceptionWrapper& wrapper)
        {
            if (auto* exception = ScriptCatch<System::Exception>(wrapper))
                return std::string(exception->GetClass()->name);
            return std::string("an exception");
        }
        return std::string();
    };
    // Update goes first because the test does not call EnsureBound: the setters after it need a
    // graph to write to.
    EXPECT_EQ("", raised([&] { managed->Update(0.1f); }));
    EXPECT_EQ("", raised([&] { managed->SetBool(ScriptingStringNew("On"), true); }));
    EXPECT_EQ("", raised([&] { managed->SetTrigger(ScriptingStringNew("Go")); }));
    EXPECT_EQ("", raised([&] { managed->ResetTrigger(ScriptingStringNew("Go")); }));
    EXPECT_EQ("", raised([&] { managed->set_speed(1.5f); }));
    EXPECT_EQ("", raised([&] { managed->Play(ScriptingStringNew("B"), 0, 0.0f); }));
    EXPECT_EQ("", raised([&] { managed->Play(Crc("B"), 0, 0.0f); }));
    OrvixEngine::AnimatorStateInfo info{};
    EXPECT_EQ("", raised([&] { info = managed->GetCurrentAnimatorStateInfo(0); }));
    // Still "A" although Play asked for "B" twice: the jump waits for an update, and none has run
    // since.
    EXPECT_EQ(Crc("A"), info.m_Name);
    EXPECT_TRUE(info.IsName(ScriptingStringNew("A")));
    OrvixEngine::RuntimeAnimatorController* wrapper = nullptr;
    EXPECT_EQ("", raised([&] { wrapper = managed->get_runtimeAnimatorController(); }));
    EXPECT_EQ(static_cast<ScriptingObjectPtr>(wrapper), GetOrCreateManagedWrapper(&controller));
    EXPECT_EQ(1.5f, animator.GetSpeed());
    bool on = false;
    animator.GetControllerPlayable()->GetBool(GetNameID("On"), on);
    EXPECT_TRUE(on);
}
