// The event messenger: registration, removal and broadcast with zero to
// three arguments over the one shared table; every refusal leaves the entry,
// its chain and its exact type as they were; callbacks run in order on the
// chain taken at the look-up; broadcasts allocate nothing.
#include "Scripts/Game/Foundation/EventMessenger.h"

#include "Platform/ScriptRuntime/Internal/GCBackend.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace KelvandorTests
{
// A race-like enumeration: an argument type of its own, not int.
enum class TestLane : std::int32_t
{
    // The values count from 0, so Right is 2. One case below broadcasts the plain int 2 to
    // TestLane listeners and expects a refusal, which shows that the type decides and not the
    // number.
    Left,
    Middle,
    Right,
};

ORVIX_SCRIPT_CLASS(TestLane, "KelvandorTests.dll", "KelvandorTests")
{
    // The names are listed by hand in the enum's order, so a value added to the enum has to be
    // added here too.
    ORVIX_ENUM_VALUES(Left, Middle, Right);
}
} // namespace KelvandorTests

namespace
{
using namespace KelvandorTests;
using Kelvandor::BroadcastMode;
using Kelvandor::EventCallback;
using Kelvandor::EventMessenger;
using Kelvandor::EventMessengerTable;
using System::String;

// Optional forgives a name without callbacks and nothing else: the cases below expect a wrong
// argument type to be refused in this mode too. A broadcast that names no mode behaves as
// kRequired.
constexpr BroadcastMode kOptional = BroadcastMode::ListenerOptional;
constexpr BroadcastMode kRequired = BroadcastMode::ListenerRequired;

// What the table holds for a name: "none", "empty" or "<type> x<calls>".
std::string Entry(String* name)
{
    // The chain is null both for a missing name and for an entry that holds null, so the result of
    // TryGetValue has to be tested before the pointer.
    System::Delegate* chain = nullptr;
    if (!EventMessengerTable::listeners->TryGetValue(name, chain))
        return "none";
    // Registering a null callback under a new name leaves such an entry: the key is there, but no
    // type is bound to it yet.
    if (chain == nullptr)
        return "empty";
    // The cast is unchecked and relies on the table holding multicast delegates.
    auto* multicast = static_cast<System::MulticastDelegate*>(chain);
    // A lone callback carries no invocation list and counts as 1; with two or more the length of
    // the list is the count.
    const std::int32_t calls =
        multicast->m_InvocationList != nullptr ? multicast->m_InvocationList->Length() : 1;
    // The text joins the exact callback type and the count, for example "EventCallback<Int32> x1",
    // so comparing two of them shows a change of either. It does not tell which callbacks are in
    // the chain; the logged calls have to show that.
    return ScriptStringToUTF8(EventMessengerTable::CallbackTypeName(chain)) + " x" +
           std::to_string(calls);
}

// The class of what the call raised ("" when it returned).
std::string RaisedClass(const std::function<void()>& call)
{
    // What stands before the first colon is kept: "System.InvalidOperationException: b failed"
    // becomes "System.InvalidOperationException". Without a colon find gives npos and the whole
    // text stays, so an empty text remains empty.
    const std::string what = Raised(call);
    return what.substr(0, what.find(':'));
}

// The names of one test: the table is never cleared, so each test and case
// uses names of its own.
class EventMessengerTest : public GameScriptTest
{
protected:
    // The log has to exist before the recorders, because each is handed it. All three write to
    // that one list, so it shows the order of calls across recorders.
    void SetUp() override
    {
        GameScriptTest::SetUp();
        m_Log = Root(ScriptNew<CallLog>());
        m_A = NewRecorder("a", m_Log);
        m_B = NewRecorder("b", m_Log);
        m_C = NewRecorder("c", m_Log);
    }
    // "<test>.<suffix>#<run>": a repeated run gets names of its own too.
    String* Name(const std::string& suffix) const
    {
        // The counter is static and outlives the fixture. googletest makes a new fixture object
        // for each run of a test, so a repeated run draws a new number and cannot meet entries an
        // earlier run left in the table.
        static int s_Run = 0;
        // Zero means that no number was drawn yet. The first call draws one and later calls in the
        // same test reuse it, so equal suffixes give equal names and a test that wants two events
        // needs two suffixes.
        if (m_Run == 0)
            m_Run = ++s_Run;
        return ScriptStringNew(
            (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "." +
             suffix + "#" + std::to_string(m_Run))
                .c_str());
    }

    CallLog* m_Log = nullptr;
    EventRecorder* m_A = nullptr;
    EventRecorder* m_B = nullptr;
    EventRecorder* m_C = nullptr;
    // Mutable because Name is const but stores the number it draws on first use.
    mutable int m_Run = 0;
};

// One row of the table-driven test. `before` builds the entry, then the entry is noted and the log
// cleared, and `step` does what is judged. `raised`, `calls` and `entryAfter` therefore describe
// the step alone.
struct Case
{
    // Printed when a check fails. The event name is made from the row's index instead, so this
    // text may change freely.
    const char* what;
    // Listeners registered before the step (under the case's name).
    std::function<void(String*)> before;
    // May hold several operations; their calls add up in the log, and an exception ends the step
    // at that point.
    std::function<void(String*)> step;
    // The class the step raises, "" for none.
    const char* raised;
    // The logged calls in order. An empty list is a check as well: no recorder may have been
    // called.
    std::vector<std::string> calls;
    // The name's entry after the step; null: as it was before the step.
    const char* entryAfter;
};

TEST_F(EventMessengerTest, EveryOperationFollowsTheTableRulesAndRefusalsLeaveTheEntryAsItWas)
{
    // A refused add or remove raises the first class, a refused broadcast the second. A null
    // callback or a null name raises a System exception instead.
    const char* kListenerError = "Kelvandor.EventListenerException";
    const char* kBroadcastError = "Kelvandor.EventBroadcastException";
    // These copies let the [=] lambdas below capture the pointers themselves instead of reaching
    // the members through `this`.
    EventRecorder* a = m_A;
    EventRecorder* b = m_B;
    EventRecorder* c = m_C;
    CallLog* log = m_Log;
    // For rows that need a name without entry; the entry noted before the step is then "none".
    const auto nothing = [](String*) {};
    // In a row that ends in nullptr the entry must survive unchanged. For "an int listener, then a
    // bool one" the entry is "EventCallback<Int32> x1" before the step, the bool listener is
    // refused, and the same text must come back. Rows that expect a change, or an absent or empty
    // entry, spell it out.
    const Case cases[] = {
        {"a float listener under a name with a parameterless one",
         [=](String* n) { EventMessenger<>::AddListener(n, a->Callback<>()); },
         [=](String* n) { EventMessenger<float>::AddListener(n, a->Callback<float>()); },
         kListenerError,
         {},
         nullptr},
        {"an int listener, then a bool one",
         [=](String* n)
         { EventMessenger<std::int32_t>::AddListener(n, a->Callback<std::int32_t>()); },
         [=](String* n) { EventMessenger<bool>::AddListener(n, b->Callback<bool>()); },
         kListenerError,
         {},
         nullptr},
        {"a broadcast without mode to a parameterless listener",
         [=](String* n) { EventMessenger<>::AddListener(n, a->Callback<>()); },
         [=](String* n) { EventMessenger<>::Broadcast(n); },
         "",
         {"a()"},
         nullptr},
        {"a float broadcast of 1.0 without mode",
         [=](String* n) { EventMessenger<float>::AddListener(n, a->Callback<float>()); },
         [=](String* n) { EventMessenger<float>::Broadcast(n, 1.0f); },
         "",
         {"a(1)"},
         nullptr},
        {"ListenerOptional to a name without entry",
         nothing,
         [=](String* n) { EventMessenger<float>::Broadcast(n, 1.0f, kOptional); },
         "",
         {},
         "none"},
        {"a mode other than exactly 1 to a name without entry",
         nothing,
         [=](String* n) { EventMessenger<>::Broadcast(n, static_cast<BroadcastMode>(2)); },
         "",
         {},
         "none"},
        {"an enumeration broadcast, ListenerOptional, no listener",
         nothing,
         [=](String* n) { EventMessenger<TestLane>::Broadcast(n, TestLane::Right, kOptional); },
         "",
         {},
         "none"},
        {"ListenerRequired (no mode) to a name without entry",
         nothing,
         [=](String* n) { EventMessenger<float>::Broadcast(n, 1.0f); },
         kBroadcastError,
         {},
         "none"},
        {"a float broadcast to a parameterless listener",
         [=](String* n) { EventMessenger<>::AddListener(n, a->Callback<>()); },
         [=](String* n) { EventMessenger<float>::Broadcast(n, 1.0f, kOptional); },
         kBroadcastError,
         {},
         nullptr},
        {"an int broadcast to a parameterless listener",
         [=](String* n) { EventMessenger<>::AddListener(n, a->Callback<>()); },
         [=](String* n) { EventMessenger<std::int32_t>::Broadcast(n, 1, kOptional); },
         kBroadcastError,
         {},
         nullptr},
        {"a double broadcast to float listeners",
         [=](String* n) { EventMessenger<float>::AddListener(n, a->Callback<float>()); },
         [=](String* n) { EventMessenger<double>::Broadcast(n, 1.0); },
         kBroadcastError,
         {},
         nullptr},
        {"an int broadcast to enumeration listeners",
         [=](String* n) { EventMessenger<TestLane>::AddListener(n, a->Callback<TestLane>()); },
         [=](String* n) { EventMessenger<std::int32_t>::Broadcast(n, 2, kOptional); },
         kBroadcastError,
         {},
         nullptr},
        {"<string,string> and <string,object> under one name",
         [=](String* n)
         { EventMessenger<String*, String*>::AddListener(n, a->Callback<String*, String*>()); },
         [=](String* n)
         {
             // A string is an object, yet the callback type still differs from <string,string>.
             // The types have to match exactly; a base class in place of the argument's class is
             // refused.
             EventMessenger<String*, System::Object*>::AddListener(
                 n, b->Callback<String*, System::Object*>());
         },
         kListenerError,
         {},
         nullptr},
        {"removing a float listener from a parameterless name",
         [=](String* n) { EventMessenger<>::AddListener(n, a->Callback<>()); },
         [=](String* n) { EventMessenger<float>::RemoveListener(n, a->Callback<float>()); },
         kListenerError,
         {},
         nullptr},
        {"removing a freshly made callback of the only listener",
         [=](String* n) { EventMessenger<>::AddListener(n, a->Callback<>()); },
         [=](String* n) { EventMessenger<>::RemoveListener(n, a->Callback<>()); },
         "",
         {},
         "none"},
        {"removing from a name without entry",
         nothing,
         [=](String* n) { EventMessenger<float>::RemoveListener(n, a->Callback<float>()); },
         kListenerError,
         {},
         "none"},
        {"removing from the empty entry a null callback left",
         [=](String* n) { EventMessenger<>::AddListener(n, nullptr); },
         [=](String* n) { EventMessenger<>::RemoveListener(n, a->Callback<>()); },
         kListenerError,
         {},
         "empty"},
        {"a broadcast to the empty entry",
         [=](String* n) { EventMessenger<>::AddListener(n, nullptr); },
         [=](String* n) { EventMessenger<>::Broadcast(n); },
         kBroadcastError,
         {},
         "empty"},
        {"an add fills the empty entry",
         [=](String* n) { EventMessenger<>::AddListener(n, nullptr); },
         [=](String* n)
         { EventMessenger<std::int32_t>::AddListener(n, a->Callback<std::int32_t>()); },
         "",
         {},
         "EventCallback<Int32> x1"},
        {"removing a callback that is not in the chain",
         [=](String* n) { EventMessenger<>::AddListener(n, a->Callback<>()); },
         [=](String* n) { EventMessenger<>::RemoveListener(n, b->Callback<>()); },
         "",
         {},
         nullptr},
        {"a null callback added to a name with callbacks",
         [=](String* n) { EventMessenger<>::AddListener(n, a->Callback<>()); },
         [=](String* n) { EventMessenger<>::AddListener(n, nullptr); },
         "System.NullReferenceException",
         {},
         nullptr},
        {"a null callback removed from a name with callbacks",
         [=](String* n) { EventMessenger<>::AddListener(n, a->Callback<>()); },
         [=](String* n) { EventMessenger<>::RemoveListener(n, nullptr); },
         "System.NullReferenceException",
         {},
         nullptr},
        {"the same callback twice, removed once",
         [=](String* n)
         {
             // The two registrations come from separate calls of Callback, and both are kept: a
             // duplicate is neither refused nor merged.
             EventMessenger<>::AddListener(n, a->Callback<>());
             EventMessenger<>::AddListener(n, a->Callback<>());
         },
         [=](String* n)
         {
             // This logs "a()" twice. The removal then takes out one occurrence and leaves the
             // other, and the last broadcast logs the third "a()", with the entry at x1.
             EventMessenger<>::Broadcast(n);
             EventMessenger<>::RemoveListener(n, a->Callback<>());
             EventMessenger<>::Broadcast(n);
         },
         "",
         {"a()", "a()", "a()"},
         "EventCallback x1"},
        {"removal takes out the last occurrence",
         [=](String* n)
         {
             EventMessenger<>::AddListener(n, a->Callback<>());
             EventMessenger<>::AddListener(n, b->Callback<>());
             EventMessenger<>::AddListener(n, a->Callback<>());
         },
         [=](String* n)
         {
             // The chain is a, b, a. Taking out the last a leaves a, b, which is the expected log;
             // taking out the first would have given b, a.
             EventMessenger<>::RemoveListener(n, a->Callback<>());
             EventMessenger<>::Broadcast(n);
         },
         "",
         {"a()", "b()"},
         "EventCallback x2"},
        {"an erased name re-used with another signature",
         [=](String* n)
         { EventMessenger<std::int32_t>::AddListener(n, a->Callback<std::int32_t>()); },
         [=](String* n)
         {
             // Removing the sole callback erases the entry and with it the type the name was bound
             // to. Without this step the <String,String> listener would be refused, as in the rows
             // above.
             EventMessenger<std::int32_t>::RemoveListener(n, a->Callback<std::int32_t>());
             EventMessenger<String*, String*>::AddListener(n, b->Callback<String*, String*>());
             EventMessenger<String*, String*>::Broadcast(n, ORVIX_STR("x"), ORVIX_STR("y"),
                                                         kOptional);
         },
         "",
         {"b(x,y)"},
         "EventCallback<String,String> x1"},
        {"A, B and C called in registration order",
         [=](String* n)
         {
             EventMessenger<>::AddListener(n, a->Callback<>());
             EventMessenger<>::AddListener(n, b->Callback<>());
             EventMessenger<>::AddListener(n, c->Callback<>());
         },
         [=](String* n) { EventMessenger<>::Broadcast(n, kOptional); },
         "",
         {"a()", "b()", "c()"},
         nullptr},
        {"B raising stops C and reaches the broadcaster",
         [=](String* n)
         {
             EventMessenger<>::AddListener(n, a->Callback<>());
             // The raising listener stands in the middle on purpose: "a()" shows that the
             // callbacks before it ran, and the missing "c()" that those after it did not. The
             // entry keeps its three callbacks, since an exception removes nobody.
             EventMessenger<>::AddListener(
                 n, ScriptLambda<EventCallback<>>(
                        [] { ScriptRaise<System::InvalidOperationException>("b failed"); }));
             EventMessenger<>::AddListener(n, c->Callback<>());
         },
         [=](String* n) { EventMessenger<>::Broadcast(n, kOptional); },
         "System.InvalidOperationException",
         {"a()"},
         nullptr},
        {"three arguments reach every listener in order",
         [=](String* n)
         {
             EventMessenger<std::int32_t, float, OrvixEngine::Vector3>::AddListener(
                 n, a->Callback<std::int32_t, float, OrvixEngine::Vector3>());
             EventMessenger<std::int32_t, float, OrvixEngine::Vector3>::AddListener(
                 n, b->Callback<std::int32_t, float, OrvixEngine::Vector3>());
         },
         [=](String* n)
         {
             // The recorder writes 0.5 as "0.5" and the whole floats of the vector without
             // decimals, hence "(1, 2, 3)" in the expected calls.
             EventMessenger<std::int32_t, float, OrvixEngine::Vector3>::Broadcast(
                 n, 2, 0.5f, OrvixEngine::Vector3{1.0f, 2.0f, 3.0f}, kOptional);
         },
         "",
         {"a(2,0.5,(1, 2, 3))", "b(2,0.5,(1, 2, 3))"},
         nullptr},
        {"a reference argument changed by the first listener",
         [=](String* n)
         {
             // This listener changes the broadcast argument and leaves the test's log alone, so
             // the log holds just what the second listener reports.
             EventMessenger<CallLog*>::AddListener(
                 n, ScriptLambda<EventCallback<CallLog*>>([](CallLog* seen)
                                                          { seen->Add(ORVIX_STR("first")); }));
             // Two lists are in play: `seen` is the argument and `log` the test's own. Both
             // listeners get the same object, so the count is 1; a copy for each listener would
             // give 0.
             EventMessenger<CallLog*>::AddListener(
                 n, ScriptLambda<EventCallback<CallLog*>>(
                        [log](CallLog* seen)
                        { log->Add(String::Concat("second sees ", seen->get_Count())); }));
         },
         [=](String* n)
         { EventMessenger<CallLog*>::Broadcast(n, ScriptNew<CallLog>(), kOptional); },
         "",
         {"second sees 1"},
         nullptr},
    };
    // The index goes into the event name and keeps the rows apart in the shared table, even where
    // two rows do the same preparation.
    int index = 0;
    for (const Case& test : cases)
    {
        String* name = Name(std::to_string(index++));
        test.before(name);
        // Taken after the preparation and before the step, as this is what a refused step has to
        // leave behind.
        const std::string entryBefore = Entry(name);
        // Drops whatever the preparation may have logged, so the calls compared below come from
        // the step.
        log->Clear();
        // The checks are EXPECT and not ASSERT, so one failing row does not hide the results of
        // the rows after it.
        EXPECT_EQ(test.raised, RaisedClass([&] { test.step(name); })) << test.what;
        EXPECT_EQ(test.calls, Texts(log)) << test.what;
        EXPECT_EQ(test.entryAfter != nullptr ? test.entryAfter : entryBefore, Entry(name))
            << test.what;
    }
}

TEST_F(EventMessengerTest, ACallbackRemovedDuringABroadcastIsStillCalledByItAndNotByTheNext)
{
    String* name = Name("self");
    // The callback removes itself and the listener after it.
    using Callback = EventCallback<>;
    using Holder = System::Collections::Generic::List<Callback*>;
    // The callback has to name itself to be removed, but it does not exist yet while its lambda is
    // being written. The list bridges this: the lambda captures the list and reads item 0 when it
    // runs, by which time the callback has been added.
    auto* self = ScriptNew<Holder>();
    CallLog* log = m_Log;
    Callback* later = m_B->Callback<>();
    self->Add(ScriptLambda<Callback>(
        [self, name, log, later]
        {
            log->Add(ORVIX_STR("self()"));
            // The chain in the table shrinks from self, b to b, and the next line empties it,
            // which erases the entry while the broadcast is still running.
            EventMessenger<>::RemoveListener(name, self->get_Item(0));
            EventMessenger<>::RemoveListener(name, later);
        }));
    EventMessenger<>::AddListener(name, self->get_Item(0));
    EventMessenger<>::AddListener(name, later);

    // The expected "b()" comes from the chain this broadcast already holds, although b has left
    // the table by the time its turn comes.
    EventMessenger<>::Broadcast(name, kOptional);
    EXPECT_EQ((std::vector<std::string>{"self()", "b()"}), Texts(log));
    EXPECT_EQ("none", Entry(name));
    // The mode has to be optional: the name has no entry any more, and kRequired would raise. The
    // count stays at 2 because nobody is called.
    EventMessenger<>::Broadcast(name, kOptional);
    EXPECT_EQ(2, log->get_Count());
}

TEST_F(EventMessengerTest, NamesThatDifferOnlyInCaseAreTwoEvents)
{
    // Both names share the test name and run number and differ only in the first letter of the
    // suffix.
    String* upper = Name("Event");
    String* lower = Name("event");
    // The argument types differ on purpose. If both names led to one entry, the float listener on
    // the next line would already be refused.
    EventMessenger<std::int32_t>::AddListener(upper, m_A->Callback<std::int32_t>());
    EventMessenger<float>::AddListener(lower, m_B->Callback<float>());
    EventMessenger<std::int32_t>::Broadcast(upper, 1, kRequired);
    EventMessenger<float>::Broadcast(lower, 2.0f, kRequired);
    EXPECT_EQ((std::vector<std::string>{"a(1)", "b(2)"}), Texts(m_Log));
}

TEST_F(EventMessengerTest, ANullNameIsRefusedByTheMapAndChangesNothing)
{
    // Entries of earlier tests may still be in the table, so the count is compared with itself and
    // not with zero.
    const std::int32_t entries = EventMessengerTable::listeners->get_Count();
    const char* kArgumentNull = "System.ArgumentNullException";
    EXPECT_EQ(kArgumentNull,
              RaisedClass([&] { EventMessenger<>::AddListener(nullptr, m_A->Callback<>()); }));
    EXPECT_EQ(kArgumentNull,
              RaisedClass([&] { EventMessenger<>::RemoveListener(nullptr, m_A->Callback<>()); }));
    // ListenerOptional forgives a missing entry but not a null name, so this raises as well.
    EXPECT_EQ(kArgumentNull, RaisedClass([] { EventMessenger<>::Broadcast(nullptr, kOptional); }));
    EXPECT_EQ(kArgumentNull, RaisedClass([] { EventMessenger<float>::Broadcast(nullptr, 1.0f); }));
    EXPECT_EQ(entries, EventMessengerTable::listeners->get_Count());
}

TEST_F(EventMessengerTest, MessagesNameTheEventAndTheExactCallbackTypes)
{
    String* name = Name("typed");
    EventMessenger<std::int32_t>::AddListener(name, m_A->Callback<std::int32_t>());
    // The entry is bound to Int32. The refused bool add here and the refused two-argument removal
    // below must each name both the type registered and the type offered.
    const std::string added =
        Raised([&] { EventMessenger<bool>::AddListener(name, m_A->Callback<bool>()); });
    const std::string removed = Raised(
        [&]
        { EventMessenger<float, String*>::RemoveListener(name, m_A->Callback<float, String*>()); });
    // Checks what the two messages share, the event name and the registered type; the offered
    // types differ and are checked after the loop.
    for (const std::string& message : {added, removed})
    {
        EXPECT_NE(std::string::npos, message.find(ScriptStringToUTF8(name))) << message;
        EXPECT_NE(std::string::npos, message.find("EventCallback<Int32>")) << message;
    }
    // The messages use the script names of the types, so bool appears as Boolean and float as
    // Single, with a comma and no space between arguments.
    EXPECT_NE(std::string::npos, added.find("EventCallback<Boolean>")) << added;
    EXPECT_NE(std::string::npos, removed.find("EventCallback<Single,String>")) << removed;

    // The name-only messages: a missing name, and a broadcast of the wrong type.
    String* missing = Name("missing");
    const std::string missingText = ScriptStringToUTF8(missing);
    // Raised gives an empty text when the call returns, and the name is not found in that, so
    // these checks also fail if nothing was raised.
    EXPECT_NE(std::string::npos,
              Raised([&] { EventMessenger<>::RemoveListener(missing, m_A->Callback<>()); })
                  .find(missingText));
    EXPECT_NE(std::string::npos,
              Raised([&] { EventMessenger<>::Broadcast(missing); }).find(missingText));
    EXPECT_NE(std::string::npos,
              Raised([&] { EventMessenger<float>::Broadcast(name, 1.0f, kOptional); })
                  .find(ScriptStringToUTF8(name)));
}

TEST_F(EventMessengerTest, ABroadcastAllocatesNothing)
{
    String* name = Name("beats");
    String* lane = Name("lane");
    String* missing = Name("missing");
    // Three listeners make a chain with an invocation list, while the lane event has a lone
    // callback, so both shapes are measured. The listeners do not write to the log, because the
    // logged texts would themselves allocate.
    for (int i = 0; i < 3; ++i)
        EventMessenger<CallLog*>::AddListener(
            name,
            ScriptLambda<EventCallback<CallLog*>>([](CallLog* seen) { (void)seen->get_Count(); }));
    EventMessenger<TestLane>::AddListener(lane,
                                          ScriptLambda<EventCallback<TestLane>>([](TestLane) {}));
    // Made before the measurement, so that its own bytes are not counted.
    CallLog* argument = ScriptNew<CallLog>();
    // Warm: the instantiations' classes are initialised.
    EventMessenger<CallLog*>::Broadcast(name, argument, kOptional);
    EventMessenger<TestLane>::Broadcast(lane, TestLane::Left, kOptional);
    EventMessenger<>::Broadcast(missing, kOptional);

    // The Boehm collector's running total of allocated bytes does not fall when memory is
    // collected, so equal readings mean that nothing was allocated from its heap in between.
    // Memory from elsewhere does not show here.
    const std::size_t before = GC_get_total_bytes();
    // The loop makes 3000 broadcasts, so an allocation that happens just now and then would show
    // too. The mix covers a reference argument, an enumeration that must not be boxed, and a name
    // without entry.
    for (int i = 0; i < 1000; ++i)
    {
        EventMessenger<CallLog*>::Broadcast(name, argument, kOptional);
        EventMessenger<TestLane>::Broadcast(lane, TestLane::Middle, kRequired);
        EventMessenger<>::Broadcast(missing, kOptional);
    }
    EXPECT_EQ(before, GC_get_total_bytes());
}
} // namespace
