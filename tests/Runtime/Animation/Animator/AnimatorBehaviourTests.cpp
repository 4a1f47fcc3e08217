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
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/Behaviour/ScriptUtilities.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Scripts/OrvixEngine/Animator.h"
#include "Scripts/OrvixEngine/StateMachineBehaviour.h"
#include "tests/Runtime/Animation/Animator/AnimatorClips.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace BehaviourTests
{
struct AnimatorCounted : OrvixEngine::StateMachineBehaviour
{
};
struct AnimatorSharedCounted : OrvixEngine::StateMachineBehaviour
{
};
// Logs each state message with the state's name hash and the layer.
struct AnimatorStateLogger : OrvixEngine::StateMachineBehaviour
{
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
} // namespace BehaviourTests

namespace
{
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

class AnimatorBehaviourTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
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
    std::vector<InstanceID> m_Objects;
};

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
    for (int frame = 0; frame < 5; ++frame)
    {
        DirectorManager::Advance(*animator->GetPlayState(), 0.25);
        GetDirectorManagerPtr()->RunUpdatePoint(kDirectorBeforeAnimation);
        GetDirectorManagerPtr()->RunUpdatePoint(kDirectorAfterAnimation);
    }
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
