// Messages by name: argument conversion, the receivers a message reaches,
// broadcast order and what a receiver destroying objects does to the walk.
#include "Runtime/Mono/Behaviour/ScriptMessages.h"

#include "BehaviourTestClasses.h"
#include "BehaviourTestSupport.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Mono/Behaviour/Coroutine.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// Sends messages by method name to Messenger scripts and checks three things: the returned flag,
// the lines the receivers log and the reports made on the way. SendMessageImpl reaches the scripts
// of one object, BroadcastMessageImpl those of its whole subtree. The flag tells whether a
// receiver was found, not whether the call worked, so a refused argument still gives true. Tests
// build their objects through MakeReceiver first and send afterwards, because building clears the
// shared log.
typedef std::vector<std::string> Log;

class ScriptMessageTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // A name left here would make a Messenger in a later test destroy its owner if that object
        // happened to have the same name.
        BehaviourTests::Messenger::s_DestroyOwnerNamed = nullptr;
        ResetBehaviourTestWorld();
    }

    // Makes an active object with the given number of Messenger scripts, each of which answers a
    // message separately, so two scripts log two lines. The log is cleared last to drop anything
    // logged while building. That also wipes earlier message lines, which have to be checked
    // before the next call.
    static Orvix::GameObject* MakeReceiver(const char* name, Orvix::GameObject* parent = nullptr,
                                           int scripts = 1)
    {
        Orvix::GameObject* gameObject = CreateTestGameObject(name, true);
        for (int i = 0; i < scripts; ++i)
            AddTestScript(*gameObject, TestScriptClass("Messenger"));
        if (parent != nullptr)
            gameObject->GetTransform()->SetParent(parent->GetTransform());
        ScriptLog().clear();
        return gameObject;
    }
};

TEST_F(ScriptMessageTest, OneArgumentIsConvertedToTheParameterOrHandedToTheRuntime)
{
    struct Case
    {
        const char* method;
        // A function rather than a finished object, so the managed argument is created only when
        // its case runs.
        std::function<System::Object*()> argument;
        // The receiver's log line, empty when it is not called.
        const char* called;
        // Part of the one report expected, empty for none.
        const char* report;
    };
    // Fractions are cut toward zero: 2.9 becomes 2 and -2.7 becomes -2, not -3. A short ends at
    // 32767, so 70000 is refused while -32768, the lowest value, just fits. Ping takes no
    // parameter and simply drops the argument. A null argument counts as none at all, which is why
    // TakeInt complains about missing parameters.
    const Case cases[] = {
        {"TakeFloat", [] { return ScriptBoxValue(std::int32_t{3}); }, "TakeFloat M 3.000000", ""},
        {"TakeDouble", [] { return ScriptBoxValue(std::int32_t{3}); }, "TakeDouble M 3.000000", ""},
        {"TakeDouble", [] { return ScriptBoxValue(1.5f); }, "TakeDouble M 1.500000", ""},
        {"TakeFloat", [] { return ScriptBoxValue(2.25); }, "TakeFloat M 2.250000", ""},
        {"TakeInt", [] { return ScriptBoxValue(2.9); }, "TakeInt M 2", ""},
        {"TakeInt", [] { return ScriptBoxValue(-2.7f); }, "TakeInt M -2", ""},
        {"TakeInt", [] { return ScriptBoxValue(std::int32_t{7}); }, "TakeInt M 7", ""},
        {"TakeShort", [] { return ScriptBoxValue(std::int16_t{5}); }, "TakeShort M 5", ""},
        // No rule for int to short: the runtime's own conversion makes it,
        // when the value fits.
        {"TakeShort", [] { return ScriptBoxValue(std::int32_t{3}); }, "TakeShort M 3", ""},
        {"TakeShort", [] { return ScriptBoxValue(std::int32_t{-32768}); }, "TakeShort M -32768",
         ""},
        {"TakeShort", [] { return ScriptBoxValue(std::int32_t{70000}); }, "",
         "Method 'BehaviourTests.Messenger.TakeShort' not found."},
        // ... and accepts an int for an enumeration of int.
        {"TakeLevel", [] { return ScriptBoxValue(std::int32_t{1}); }, "TakeLevel M 1", ""},
        {"TakeString", [] { return ScriptStringNew("hi"); }, "TakeString M hi", ""},
        {"TakeTarget", [] { return ScriptNew<BehaviourTests::Target>(); }, "TakeTarget M", ""},
        {"TakeTarget", [] { return ScriptNew<BehaviourTests::OtherTarget>(); }, "",
         "Method 'BehaviourTests.Messenger.TakeTarget' not found."},
        {"TakeObject", [] { return ScriptBoxValue(std::int32_t{1}); }, "TakeObject M object", ""},
        {"Ping", [] { return ScriptBoxValue(std::int32_t{1}); }, "Ping M", ""},
        {"TakeInt", [] { return nullptr; }, "",
         "Failed to call function TakeInt of class Messenger\nCalling function TakeInt with no "
         "parameters but the function requires 1."},
        {"TakeTwo", [] { return ScriptBoxValue(std::int32_t{1}); }, "",
         "Calling function TakeTwo with 1 parameter but the function requires 2."},
    };
    Orvix::GameObject* receiver = MakeReceiver("M");
    for (const Case& test : cases)
    {
        // One receiver serves the whole table, so the log and the capture start afresh for each
        // case.
        ScriptLog().clear();
        ReportCapture reports;
        EXPECT_TRUE(SendMessageImpl(*receiver, test.method, test.argument())) << test.method;
        // An empty text stands for a receiver that must not be called. The mark is always "setup"
        // because no frame runs in this test.
        const Log expected =
            test.called[0] != '\0' ? Log{std::string(test.called) + "@setup"} : Log{};
        EXPECT_EQ(expected, ScriptLog()) << test.method;
        if (test.report[0] != '\0')
        {
            // The total is checked as well as the text, so a refusal that reported twice would
            // fail.
            EXPECT_EQ(1u, reports.Messages().size()) << test.method;
            EXPECT_EQ(1, reports.CountContaining(test.report)) << test.method;
        }
        else
        {
            EXPECT_TRUE(reports.Messages().empty()) << test.method;
        }
    }
}

TEST_F(ScriptMessageTest, ReceiversAreInstanceMethodsOfActiveObjectsEnabledOrNot)
{
    Orvix::GameObject* receiver = MakeReceiver("M", nullptr, 2);
    // One of the two scripts is disabled, yet two Ping lines are expected: being enabled plays no
    // part in receiving a message by name.
    static_cast<Behaviour*>(receiver->GetComponentPtrAtIndex(1))->SetEnabled(false);
    ScriptLog().clear();
    EXPECT_TRUE(SendMessageImpl(*receiver, "Ping", nullptr));
    EXPECT_EQ((Log{"Ping M@setup", "Ping M@setup"}), ScriptLog());

    ReportCapture reports;
    ScriptLog().clear();
    // A static method does not count as a receiver and is treated like a missing one. Both give
    // false, and the capture shows that neither is reported.
    EXPECT_FALSE(SendMessageImpl(*receiver, "StaticPing", nullptr));
    EXPECT_FALSE(SendMessageImpl(*receiver, "Missing", nullptr));
    receiver->SetActive(false);
    ScriptLog().clear();
    EXPECT_FALSE(SendMessageImpl(*receiver, "Ping", nullptr));
    EXPECT_TRUE(ScriptLog().empty());
    EXPECT_TRUE(reports.Messages().empty());
}

TEST_F(ScriptMessageTest, AReceiverReturningAnEnumeratorStartsACoroutine)
{
    Orvix::GameObject* receiver = MakeReceiver("M");
    // Compared as a difference, so coroutine records that are already alive do not affect the
    // result.
    const std::size_t records = GetLiveCoroutineRecordCount();
    EXPECT_TRUE(SendMessageImpl(*receiver, "Steps", nullptr));
    EXPECT_EQ((Log{"Steps M@setup", "steps step 0@setup"}), ScriptLog());
    EXPECT_EQ(records + 1, GetLiveCoroutineRecordCount());
    auto* behaviour = static_cast<MonoBehaviour*>(receiver->GetComponentPtrAtIndex(1));
    EXPECT_FALSE(behaviour->GetCoroutines().IsEmpty());
}

TEST_F(ScriptMessageTest, AnExceptionIsLoggedOnceAndTheNextReceiverStillGetsTheMessage)
{
    Orvix::GameObject* receiver = MakeReceiver("M", nullptr, 2);
    ReportCapture reports;
    EXPECT_TRUE(SendMessageImpl(*receiver, "Throw", nullptr));
    // One line and one report for each of the two scripts: the first exception neither stops the
    // second call nor turns the result into false.
    EXPECT_EQ(2u, ScriptLog().size());
    EXPECT_EQ(2, reports.CountContaining("thrown on purpose"));
}

// The order is depth first. A1, the child of A, is reached before B, although B sits one level
// higher as a sibling of A.
TEST_F(ScriptMessageTest, BroadcastVisitsTheObjectThenEachChildSubtreeInOrder)
{
    Orvix::GameObject* root = MakeReceiver("Root");
    Orvix::GameObject* a = MakeReceiver("A", root);
    MakeReceiver("A1", a);
    MakeReceiver("B", root);
    EXPECT_TRUE(BroadcastMessageImpl(*root, "Ping", nullptr));
    EXPECT_EQ((Log{"Ping Root@setup", "Ping A@setup", "Ping A1@setup", "Ping B@setup"}),
              ScriptLog());
    ScriptLog().clear();
    EXPECT_FALSE(BroadcastMessageImpl(*root, "Missing", nullptr));
}

TEST_F(ScriptMessageTest, ObjectsDestroyedByAReceiverEndTheirPartOfTheWalk)
{
    Orvix::GameObject* root = MakeReceiver("Root");
    // Two scripts on A, so that one is still waiting for its turn when the first destroys the
    // object they share.
    Orvix::GameObject* a = MakeReceiver("A", root, 2);
    MakeReceiver("A1", a);
    MakeReceiver("B", root);
    BehaviourTests::Messenger::s_DestroyOwnerNamed = "A";
    // A's first receiver destroys A (and A1 with it): A's second receiver
    // and A1 get nothing, B still does.
    EXPECT_TRUE(BroadcastMessageImpl(*root, "Ping", nullptr));
    EXPECT_EQ((Log{"Ping Root@setup", "Ping A@setup", "Ping B@setup"}), ScriptLog());

    // The same case for a single object. Building C also clears the broadcast's lines, and the
    // name is set afterwards, just before sending. The first script destroys C, the second gets
    // nothing, and the result is still true because one receiver was reached.
    Orvix::GameObject* c = MakeReceiver("C", nullptr, 2);
    BehaviourTests::Messenger::s_DestroyOwnerNamed = "C";
    EXPECT_TRUE(SendMessageImpl(*c, "Ping", nullptr));
    EXPECT_EQ((Log{"Ping C@setup"}), ScriptLog());
}
} // namespace
