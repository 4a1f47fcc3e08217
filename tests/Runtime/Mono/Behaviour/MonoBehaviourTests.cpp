// Script components: the order of their callbacks, engine messages and the
// refusals of unusable scripts.
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"

#include "BehaviourTestClasses.h"
#include "BehaviourTestSupport.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/GameObject/MessageData.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Runs script components through a small test world and compares the lines their callbacks log
// with an expected sequence. A test makes a game object, adds a script class found by name, then
// runs frames, delivers messages or calls the component directly, and finally reads the shared
// ScriptLog. A logged line is the callback's name, an @ and the moment it ran: "setup" before the
// first frame, "f1:update" inside a frame, "between" after one has ended. The log and the switches
// on Recorder outlive a single test, so the fixture's teardown has to reset them.
typedef std::vector<std::string> Log;

// The log without FixedUpdate lines (how many fixed steps a frame has is the
// time manager's business).
Log LogWithoutFixedSteps()
{
    Log lines;
    for (const std::string& line : ScriptLog())
    {
        // rfind with position 0 can match only at the start of the line, so this is a prefix test:
        // "FixedUpdate@f1:fixed" would be dropped, while "Update@f1:update" and
        // "LateUpdate@f1:late" stay.
        if (line.rfind("FixedUpdate", 0) != 0)
            lines.push_back(line);
    }
    return lines;
}

// Makes a script object that sits on no game object. The persistent flag and the class are set
// before OnAfterLoad, because whether the object runs its callbacks depends on both: the state
// machine template below logs nothing when it is persistent. The caller has to destroy the result.
MonoBehaviour* CreateScriptObject(ScriptingClassPtr klass, bool persistent)
{
    auto* behaviour = static_cast<MonoBehaviour*>(Object::CreateByClassID(
        MonoBehaviour::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    if (persistent)
        behaviour->SetPersistent(true);
    behaviour->SetScriptClass(klass);
    behaviour->OnAfterLoad(kAfterLoadCreatedAtRuntime);
    return behaviour;
}

class ScriptComponentTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Both switches are static and change what Recorder does in Awake, so one left on would
        // alter the next test that adds a Recorder.
        BehaviourTests::Recorder::s_DestroyInAwake = false;
        BehaviourTests::Recorder::s_ThrowInAwake = false;
        ResetBehaviourTestWorld();
    }
    static ScriptingClassPtr Recorder() { return TestScriptClass("Recorder"); }
};

// Awake and OnEnable already run inside AddTestScript, hence their "setup" mark. Start waits for
// the start phase of frame 1, ahead of that frame's Update, and the second frame shows that it is
// not repeated.
TEST_F(ScriptComponentTest, AnActiveEnabledScriptGetsAwakeOnEnableThenStartBeforeItsFirstUpdate)
{
    Orvix::GameObject* gameObject = CreateTestGameObject("Active", true);
    ASSERT_NE(nullptr, AddTestScript(*gameObject, Recorder()));
    RunTestFrame();
    RunTestFrame();
    EXPECT_EQ((Log{"Awake@setup", "OnEnable@setup", "Start@f1:start", "Update@f1:update",
                   "LateUpdate@f1:late", "Update@f2:update", "LateUpdate@f2:late"}),
              LogWithoutFixedSteps());
}

TEST_F(ScriptComponentTest, ADisabledScriptGetsAwakeOnlyAndOnEnableAndStartWhenEnabled)
{
    // The object starts inactive so that the script can be disabled before Awake has had a chance
    // to run. On an active object, adding the script would have logged OnEnable at once.
    Orvix::GameObject* gameObject = CreateTestGameObject("Later", false);
    MonoBehaviour* script = AddTestScript(*gameObject, Recorder());
    ASSERT_NE(nullptr, script);
    script->SetEnabled(false);
    gameObject->Activate();
    RunTestFrame();
    EXPECT_EQ((Log{"Awake@setup"}), LogWithoutFixedSteps());

    // Enabling after a frame runs OnEnable immediately, marked "between", and leaves Start to
    // frame 2. Awake has had its turn and does not come again.
    script->SetEnabled(true);
    RunTestFrame();
    EXPECT_EQ((Log{"Awake@setup", "OnEnable@between", "Start@f2:start", "Update@f2:update",
                   "LateUpdate@f2:late"}),
              LogWithoutFixedSteps());
}

// OnDestroy is owed only to a script that was awakened. This one never was, because its object
// stays inactive, so destroying it leaves the log empty.
TEST_F(ScriptComponentTest, AScriptOnAnInactiveGameObjectGetsNothingNotEvenOnDestroy)
{
    Orvix::GameObject* gameObject = CreateTestGameObject("Inactive", false);
    MonoBehaviour* script = AddTestScript(*gameObject, Recorder());
    ASSERT_NE(nullptr, script);
    RunTestFrame();
    DestroyObjectChecked(script);
    EXPECT_TRUE(ScriptLog().empty());
}

// Enabling makes Start pending, and disabling before frame 1 withdraws it, so that frame logs
// nothing. Enabling again makes it pending once more for frame 2, and frame 3 shows that it ran a
// single time.
TEST_F(ScriptComponentTest, DisablingBeforeTheFirstPassCancelsStartAndEnablingRunsItOnce)
{
    Orvix::GameObject* gameObject = CreateTestGameObject("Toggled", true);
    MonoBehaviour* script = AddTestScript(*gameObject, Recorder());
    ASSERT_NE(nullptr, script);
    script->SetEnabled(false);
    RunTestFrame();
    script->SetEnabled(true);
    RunTestFrame();
    RunTestFrame();
    EXPECT_EQ((Log{"Awake@setup", "OnEnable@setup", "OnDisable@setup", "OnEnable@between",
                   "Start@f2:start", "Update@f2:update", "LateUpdate@f2:late", "Update@f3:update",
                   "LateUpdate@f3:late"}),
              LogWithoutFixedSteps());
}

TEST_F(ScriptComponentTest, EveryUpdateTypeCallbackRunsAPendingStartFirst)
{
    struct Case
    {
        const char* callback;
        void (MonoBehaviour::*call)();
    };
    // The callbacks are called directly through member pointers, outside any frame, so no start
    // phase can have run the pending Start for them.
    const Case cases[] = {{"Update", &MonoBehaviour::Update},
                          {"FixedUpdate", &MonoBehaviour::FixedUpdate},
                          {"LateUpdate", &MonoBehaviour::LateUpdate}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.callback);
        // A fresh world for each case empties the log and gives a script whose Start is still
        // pending. Without it the second case would also see the first one's lines.
        ResetBehaviourTestWorld();
        Orvix::GameObject* gameObject = CreateTestGameObject("Early", true);
        MonoBehaviour* script = AddTestScript(*gameObject, Recorder());
        ASSERT_NE(nullptr, script);
        (script->*c.call)();
        (script->*c.call)();
        // The unfiltered log is compared because FixedUpdate is one of the callbacks under test,
        // and no frame has run yet to add fixed steps of its own. Two calls give two callback
        // lines but one Start in front of them.
        EXPECT_EQ((Log{"Awake@setup", "OnEnable@setup", "Start@setup",
                       std::string(c.callback) + "@setup", std::string(c.callback) + "@setup"}),
                  ScriptLog());
        RunTestFrame();
        EXPECT_EQ(1, std::count(ScriptLog().begin(), ScriptLog().end(), "Start@setup"));
    }
}

// Step 0 runs inside Start itself. The next step comes after Update in frame 2, not in frame 1,
// and each later step takes one more frame.
TEST_F(ScriptComponentTest, AStartReturningAnEnumeratorBecomesACoroutine)
{
    Orvix::GameObject* gameObject = CreateTestGameObject("CoStart", true);
    ASSERT_NE(nullptr, AddTestScript(*gameObject, TestScriptClass("CoroutineStart")));
    RunTestFrame();
    RunTestFrame();
    RunTestFrame();
    EXPECT_EQ((Log{"Start@f1:start", "start step 0@f1:start", "Update@f1:update",
                   "Update@f2:update", "start step 1@f2:afterupdate", "Update@f3:update",
                   "start step 2@f3:afterupdate"}),
              ScriptLog());
}

// With no game object involved, creation alone brings Awake and OnEnable, and destruction brings
// OnDisable before OnDestroy. The kind reported by GetScriptKind follows from the class that was
// set.
TEST_F(ScriptComponentTest, AScriptObjectGetsAwakeAndOnEnableAtCreationAndOnDisableAndOnDestroy)
{
    MonoBehaviour* object = CreateScriptObject(TestScriptClass("DataObject"), false);
    ASSERT_NE(nullptr, object->GetInstance());
    EXPECT_EQ(kScriptKindScriptableObject, object->GetScriptKind());
    DestroyObjectChecked(object);
    EXPECT_EQ((Log{"Awake@setup", "OnEnable@setup", "OnDisable@setup", "OnDestroy@setup"}),
              ScriptLog());
}

// The component is gone before AddTestScript returns, which is why null is expected. OnDisable is
// logged although OnEnable never ran, and the frame afterwards shows that no Start was left
// pending.
TEST_F(ScriptComponentTest, DestroyingItselfInAwakeStopsTheSequence)
{
    BehaviourTests::Recorder::s_DestroyInAwake = true;
    Orvix::GameObject* gameObject = CreateTestGameObject("Suicide", true);
    EXPECT_EQ(nullptr, AddTestScript(*gameObject, Recorder()));
    RunTestFrame();
    EXPECT_EQ((Log{"Awake@setup", "OnDisable@setup", "OnDestroy@setup"}), LogWithoutFixedSteps())
        << "no OnEnable, no Start";
}

TEST_F(ScriptComponentTest, AnExceptionInAwakeIsLoggedAndDisablesTheBehaviour)
{
    BehaviourTests::Recorder::s_ThrowInAwake = true;
    Orvix::GameObject* gameObject = CreateTestGameObject("Thrower", true);
    // The capture has to exist before the script is added, since Awake throws inside
    // AddTestScript.
    ReportCapture reports;
    MonoBehaviour* script = AddTestScript(*gameObject, Recorder());
    ASSERT_NE(nullptr, script);
    RunTestFrame();
    // The component survives the exception but ends up disabled. OnDisable follows the failed
    // Awake directly, without an OnEnable, and the frame adds neither Start nor Update.
    EXPECT_FALSE(script->GetEnabled());
    EXPECT_EQ(1, reports.CountContaining("awake failed"));
    EXPECT_EQ((Log{"Awake@setup", "OnDisable@setup"}), LogWithoutFixedSteps());
}

// Three deliveries give two lines. OnPreRender is dropped while the script is disabled,
// OnBecameVisible gets through regardless, and the second OnPreRender arrives once the script is
// enabled. OnBecameVisible therefore comes first in the log.
TEST_F(ScriptComponentTest, MessagesWithTheEnabledOnlyOptionSkipDisabledBehaviours)
{
    Orvix::GameObject* gameObject = CreateTestGameObject("Messages", true);
    MonoBehaviour* script = AddTestScript(*gameObject, TestScriptClass("Receiver"));
    ASSERT_NE(nullptr, script);
    script->SetEnabled(false);
    gameObject->DeliverMessage(kMessageOnPreRender);
    gameObject->DeliverMessage(kMessageOnBecameVisible);
    script->SetEnabled(true);
    gameObject->DeliverMessage(kMessageOnPreRender);
    EXPECT_EQ((Log{"OnBecameVisible@setup", "OnPreRender@setup"}), ScriptLog());
}

TEST_F(ScriptComponentTest, AMessageReturningAnEnumeratorStartsACoroutineNamedAfterIt)
{
    Orvix::GameObject* gameObject = CreateTestGameObject("Joint", true);
    MonoBehaviour* script = AddTestScript(*gameObject, TestScriptClass("Receiver"));
    ASSERT_NE(nullptr, script);
    MessageData force = MessageData::FromFloat(3.0f);
    gameObject->DeliverMessage(kMessageOnJointBreak, force);
    // Step 0 has already run during the delivery, and the coroutine waits in the component's list
    // for the next frame. Step 1 is its last, so the list is empty again after one frame.
    ASSERT_NE(nullptr, script->GetCoroutines().first);
    EXPECT_STREQ("OnJointBreak", script->GetCoroutines().first->GetMethodName());
    RunTestFrame();
    EXPECT_EQ((Log{"OnJointBreak@setup", "joint step 0@setup", "joint step 1@f1:afterupdate"}),
              ScriptLog());
    EXPECT_EQ(nullptr, script->GetCoroutines().first);
}

TEST_F(ScriptComponentTest, AMessageArgumentOfTheWrongClassIsRefusedWithItsText)
{
    Orvix::GameObject* gameObject = CreateTestGameObject("Hit", true);
    ASSERT_NE(nullptr, AddTestScript(*gameObject, TestScriptClass("Receiver")));
    ReportCapture reports;
    // Both arguments carry the same parameter ID and differ only in the class of the object, so it
    // is the object's class that decides between refusal and call.
    MessageData wrong = MessageData::FromPointer(ScriptNew<BehaviourTests::OtherTarget>(),
                                                 kMessageParameterControllerColliderHit);
    gameObject->DeliverMessage(kMessageOnControllerColliderHit, wrong);
    EXPECT_EQ(1, reports.CountContaining("OnControllerColliderHit couldn't be called because the "
                                         "expected parameter Target doesn't match OtherTarget."));
    EXPECT_TRUE(ScriptLog().empty());
    MessageData right = MessageData::FromPointer(ScriptNew<BehaviourTests::Target>(),
                                                 kMessageParameterControllerColliderHit);
    gameObject->DeliverMessage(kMessageOnControllerColliderHit, right);
    EXPECT_EQ((Log{"OnControllerColliderHit@setup"}), ScriptLog());
}

TEST_F(ScriptComponentTest, APersistentUnsharedStateMachineTemplateGetsNothing)
{
    ScriptingClassPtr klass = TestScriptClass("StateTemplate");
    // The copy is not persistent and runs as usual, which shows that the silence of the template
    // further down comes from its persistent flag and not from the class.
    MonoBehaviour* copy = CreateScriptObject(klass, false);
    EXPECT_EQ((Log{"Awake@setup", "OnEnable@setup"}), ScriptLog()) << "a copy runs";
    ScriptLog().clear();
    MonoBehaviour* templateObject = CreateScriptObject(klass, true);
    EXPECT_FALSE(templateObject->RunsScripts());
    EXPECT_TRUE(ScriptLog().empty()) << ::testing::PrintToString(ScriptLog());
    DestroyObjectChecked(templateObject);
    DestroyObjectChecked(copy);
}

TEST_F(ScriptComponentTest, AMissingOrUnusableScriptKeepsNoInstanceAndIsReported)
{
    Orvix::GameObject* gameObject = CreateTestGameObject("Broken", true);
    MonoBehaviour* missing = nullptr;
    {
        // The capture lives in its own scope so that the reports counted here stay apart from
        // those of the abstract script below.
        ReportCapture reports;
        missing = AddTestScript(*gameObject, nullptr);
        ASSERT_NE(nullptr, missing);
        missing->SetScript(kInstanceIDNone);
        EXPECT_EQ(2, reports.CountContaining("The referenced script on this Behaviour is missing!"))
            << "when added without a script, and when set to none";
    }
    EXPECT_EQ(nullptr, missing->GetInstance());
    EXPECT_FALSE(missing->WillHandleMessage(missing, 0));

    // The script is built on an engine class that is abstract, so a class is found but no instance
    // can be made from it.
    MonoScript* abstractScript =
        CreateMonoScript(TestScriptClass("StateTemplate") != nullptr
                             ? FindScriptingClass("OrvixEngine.dll", "OrvixEngine",
                                                  "StateMachineBehaviour")
                             : nullptr);
    ASSERT_NE(nullptr, abstractScript);
    {
        ReportCapture reports;
        // Adding without a class and then naming the script by ID makes SetScript the call that
        // meets the abstract class. Counting by text leaves other reports captured here out of the
        // result.
        MonoBehaviour* unusable = AddTestScript(*gameObject, nullptr);
        ASSERT_NE(nullptr, unusable);
        unusable->SetScript(abstractScript->GetInstanceID());
        EXPECT_EQ(1, reports.CountContaining("The class named 'OrvixEngine.StateMachineBehaviour' "
                                             "is abstract. The script class can't be abstract!"));
        EXPECT_EQ(nullptr, unusable->GetInstance());
    }
    // Both components are still on the object, so the frame and the message have to pass over
    // scripts without an instance.
    RunTestFrame();
    gameObject->DeliverMessage(kMessageOnBecameVisible);
    EXPECT_TRUE(ScriptLog().empty());
    DestroyObjectNow(abstractScript);
}
} // namespace
