// Serialisable events: saved calls before runtime listeners, the snapshot an
// invocation walks while listeners change, saved calls built once per load
// with their method search and stored arguments, and the checks of the typed
// runtime calls. Receivers are engine-object wrappers whose liveness the
// tests set as the engine would.
#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Events/ScriptEvent.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using OrvixEngine::Events::CachedArgumentCall;
using OrvixEngine::Events::ListenerArgumentMode;
using OrvixEngine::Events::RuntimeListenerCall;
using OrvixEngine::Events::SavedListenerCall;
using OrvixEngine::Events::ScriptCallback;
using OrvixEngine::Events::ScriptEvent;
using OrvixEngine::Events::ScriptEventBase;

namespace EventTests
{
// Shared log of what the listeners did, in call order. The fixture empties it before each test,
// and tests with several passes empty it between them.
std::vector<std::string> g_Heard;

// Each method writes its own word and the value it got, so one comparison of the log checks which
// method ran, in which order and with which argument.
struct Receiver : OrvixEngine::Object
{
    std::int32_t m_Tag;
    void Ping() { g_Heard.push_back("Ping " + std::to_string(m_Tag)); }
    void TakeInt(std::int32_t value) { g_Heard.push_back("Int " + std::to_string(value)); }
    void TakeFloat(float value) { g_Heard.push_back("Float " + std::to_string(value)); }
    void TakeString(System::String* value) { g_Heard.push_back("String " + Text(value)); }
    void TakeBool(bool value) { g_Heard.push_back(value ? "Bool true" : "Bool false"); }
    void TakeReceiver(Receiver* value)
    {
        // Null is logged as text, which lets a test tell a call with null from a call that was
        // skipped.
        g_Heard.push_back(value == nullptr ? "Receiver null"
                                           : "Receiver " + std::to_string(value->m_Tag));
    }
    void Fail() { ScriptRaise<System::InvalidOperationException>("listener failed"); }
    static void Shared() { g_Heard.push_back("Shared"); }
};

// A public method that takes the value only boxed hides nothing: the private
// exact one of the base is the one a saved call binds.
struct BaseReceiver : OrvixEngine::Object
{
    void Handle(std::int32_t value) { g_Heard.push_back("Base " + std::to_string(value)); }
};
struct DerivedReceiver : BaseReceiver
{
    // This entry appears only if the search wrongly stops at the derived class.
    void Handle(System::Object*) { g_Heard.push_back("Derived boxed"); }
};
// Only a static method of the name.
struct StaticOnly : OrvixEngine::Object
{
    static void Ping() { g_Heard.push_back("Static"); }
};

ORVIX_SCRIPT_CLASS(Receiver, "EventTests.dll", "EventTests")
{
    builder.Parent<OrvixEngine::Object>();
    ORVIX_FIELDS(m_Tag);
    // Ping is registered as private on purpose: saved calls and the lookup helper must find
    // methods that are not public.
    builder.Method<&Receiver::Ping>("Ping", kScriptMethodPrivate);
    ORVIX_METHODS(TakeInt, TakeFloat, TakeString, TakeBool, TakeReceiver, Fail, Shared);
}
ORVIX_SCRIPT_CLASS(BaseReceiver, "EventTests.dll", "EventTests")
{
    builder.Parent<OrvixEngine::Object>();
    // Private here and public in DerivedReceiver, so the search has to pass over a public method
    // of the same name to reach this one.
    builder.Method<&BaseReceiver::Handle>("Handle", kScriptMethodPrivate);
}
ORVIX_SCRIPT_CLASS(DerivedReceiver, "EventTests.dll", "EventTests")
{
    builder.Parent<BaseReceiver>();
    builder.Method<&DerivedReceiver::Handle>("Handle");
}
ORVIX_SCRIPT_CLASS(StaticOnly, "EventTests.dll", "EventTests")
{
    builder.Parent<OrvixEngine::Object>();
    ORVIX_METHODS(Ping);
}
} // namespace EventTests

namespace
{
using EventTests::g_Heard;
using EventTests::Receiver;
using IntEvent = ScriptEvent<std::int32_t>;

// Makes a wrapper that counts as alive. Different tags give different instance IDs and pointers,
// so two receivers are not taken for the same engine object.
template <class T> T* LiveObject(std::int32_t tag = 0)
{
    T* object = ScriptNew<T>();
    object->m_InstanceID = 100 + tag;
    // The address is made up and belongs to no real object; only whether it is null matters to
    // these tests.
    object->m_CachedPtr = reinterpret_cast<void*>(0x1000 + tag);
    // StaticOnly and DerivedReceiver have no m_Tag, so the assignment is compiled only for types
    // that do.
    if constexpr (requires { object->m_Tag; })
        object->m_Tag = tag;
    return object;
}

void Destroy(OrvixEngine::Object* object)
{
    // Only the engine side goes away. The wrapper remains a valid script object, which is how a
    // listener can still hold a destroyed target.
    object->m_CachedPtr = nullptr;
}

System::Reflection::MethodInfo* Method(System::Object* target, const char* name)
{
    using System::Reflection::BindingFlags;
    // The search starts at the target's actual class and asks for private and static methods too,
    // since Ping is private and Shared is static.
    return ScriptClassGetSystemType(target->GetClass())
        ->GetMethod(ScriptStringNew(name),
                    BindingFlags::Instance | BindingFlags::Static | BindingFlags::Public |
                        BindingFlags::NonPublic);
}

// A saved call as stored data leaves it, added to the event's group.
SavedListenerCall* AddSaved(ScriptEventBase* event, OrvixEngine::Object* target, const char* method,
                            ListenerArgumentMode mode, std::int32_t state = 2)
{
    auto* call = ScriptNew<SavedListenerCall>();
    call->m_Target = target;
    call->m_MethodName = method != nullptr ? ScriptStringNew(method) : nullptr;
    call->m_Mode = mode;
    call->m_CallState = state;
    event->m_SavedGroup->m_Calls->Add(call);
    // Marks the saved calls for rebuilding, as a load would. Without it, a call added after the
    // first Invoke would not be picked up. The building itself waits for the next Invoke, so
    // callers can still fill in m_Arguments on the returned call.
    event->OnAfterDeserialize();
    return call;
}

template <auto Fn, class... T> ScriptCallback<T...>* Callback(Receiver* receiver)
{
    // Each use makes a new delegate, so removal by a second one relies on equal target and method
    // rather than on the same object.
    return ScriptDelegateNew<ScriptCallback<T...>, Fn>(receiver);
}

using Calls = std::vector<std::string>;

class ScriptEvents : public ::testing::Test
{
protected:
    void SetUp() override { g_Heard.clear(); }
    static std::vector<std::string> Heard() { return g_Heard; }
};

TEST_F(ScriptEvents, SavedCallsComeFirstThenRuntimeListenersInOrderAdded)
{
    auto* event = ScriptNew<ScriptEvent<>>();
    event->Invoke();
    EXPECT_TRUE(Heard().empty()) << "no listeners";

    Receiver* first = LiveObject<Receiver>(1);
    Receiver* second = LiveObject<Receiver>(2);
    auto* ping = Callback<&Receiver::Ping>(second);
    event->AddListener(ping);
    // The same delegate is added twice on purpose; adding does not filter duplicates.
    event->AddListener(ping);
    // The saved call is added last and still runs first, so the order comes from the kind of call
    // and not from the time of adding.
    AddSaved(event, first, "Ping", ListenerArgumentMode::NoArgument);
    event->Invoke();
    EXPECT_EQ((Calls{"Ping 1", "Ping 2", "Ping 2"}), Heard()) << "saved, then both adds";

    g_Heard.clear();
    // One removal drops every entry that matches the target and method, not just one of the two.
    event->RemoveListener(ping);
    event->Invoke();
    EXPECT_EQ((Calls{"Ping 1"}), Heard()) << "a callback added twice goes entirely";

    g_Heard.clear();
    event->AddListener(ping);
    // This clears the runtime listeners only; the saved call belongs to the event's stored data.
    event->RemoveAllListeners();
    event->Invoke();
    EXPECT_EQ((Calls{"Ping 1"}), Heard()) << "saved calls stay";
}

TEST_F(ScriptEvents, RemovingANeverAddedCallbackChangesNothingButMarksTheSnapshot)
{
    auto* event = ScriptNew<ScriptEvent<>>();
    Receiver* receiver = LiveObject<Receiver>(1);
    event->AddListener(Callback<&Receiver::Ping>(receiver));
    event->Invoke();
    // The first Invoke built the snapshot, which clears the flag. The test needs this state to
    // show that the removal below sets it again.
    ASSERT_FALSE(event->m_CallList->m_NeedsUpdate);
    // Nothing in the list matches Shared, yet the snapshot is marked stale. The next Invoke
    // rebuilds it with the same content.
    event->RemoveListener(Callback<&Receiver::Shared>(receiver));
    EXPECT_TRUE(event->m_CallList->m_NeedsUpdate);
    event->Invoke();
    EXPECT_EQ((Calls{"Ping 1", "Ping 1"}), Heard());
    // Removing null raises at once, whereas adding null is accepted and fails only when the event
    // is invoked.
    EXPECT_EQ("System.NullReferenceException",
              RaisedClass([&] { event->RemoveListener(nullptr); }));
}

TEST_F(ScriptEvents, ListenersChangedDuringAPassFollowTheSnapshot)
{
    auto* event = ScriptNew<ScriptEvent<>>();
    Receiver* tail = LiveObject<Receiver>(9);
    auto* tailPing = Callback<&Receiver::Ping>(tail);
    auto* latePing = Callback<&Receiver::Ping>(LiveObject<Receiver>(7));
    // The changer has to be added before the tail, so that it removes a listener the running pass
    // has yet to reach.
    event->AddListener(ScriptLambda<ScriptCallback<>>(
        [event, tailPing, latePing]()
        {
            g_Heard.push_back("changer");
            event->AddListener(latePing);
            event->RemoveListener(tailPing);
        }));
    event->AddListener(tailPing);
    event->Invoke();
    EXPECT_EQ((Calls{"changer", "Ping 9"}), Heard())
        << "the added one waits for the next pass; the removed one is still called";
    g_Heard.clear();
    // After the first pass the list holds the changer and latePing. Clearing both and adding
    // latePing once gives exactly one call.
    event->RemoveAllListeners();
    event->AddListener(latePing);
    event->Invoke();
    EXPECT_EQ((Calls{"Ping 7"}), Heard());
}

TEST_F(ScriptEvents, ANestedInvocationRebuildsAndTheOuterPassContinuesOverIt)
{
    auto* event = ScriptNew<ScriptEvent<>>();
    // Serves as a counter that the lambda's calls share. It needs no live engine object because
    // only its tag is used, which starts at 0.
    auto* depth = ScriptNew<Receiver>();
    auto* added = Callback<&Receiver::Ping>(LiveObject<Receiver>(5));
    event->AddListener(ScriptLambda<ScriptCallback<>>(
        [event, depth, added]()
        {
            g_Heard.push_back("outer " + std::to_string(depth->m_Tag));
            // The increment happens before the nested Invoke, so the inner run sees 1 and does not
            // nest again.
            if (depth->m_Tag++ == 0)
            {
                event->AddListener(added);
                event->Invoke();
            }
        }));
    event->Invoke();
    // The inner pass rebuilt [outer, added] and ran both; the outer pass then
    // went on at index 1 of the rebuilt list.
    EXPECT_EQ((Calls{"outer 0", "outer 1", "Ping 5", "Ping 5"}), Heard());
}

TEST_F(ScriptEvents, AListenerExceptionLeavesInvokeAndLaterListenersWait)
{
    auto* event = ScriptNew<ScriptEvent<>>();
    Receiver* receiver = LiveObject<Receiver>(1);
    // Fail is added first, so an empty log shows that the exception ended the pass before Ping was
    // reached.
    event->AddListener(Callback<&Receiver::Fail>(receiver));
    event->AddListener(Callback<&Receiver::Ping>(receiver));
    EXPECT_EQ("System.InvalidOperationException", RaisedClass([&] { event->Invoke(); }));
    EXPECT_TRUE(Heard().empty());

    auto* nulls = ScriptNew<ScriptEvent<>>();
    nulls->AddListener(nullptr);
    // The second pass shows that a failed Invoke does not drop the null entry; it keeps raising
    // until the listeners are cleared.
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_EQ("System.NullReferenceException", RaisedClass([&] { nulls->Invoke(); }));
    nulls->RemoveAllListeners();
    EXPECT_EQ("", RaisedClass([&] { nulls->Invoke(); }));
}

TEST_F(ScriptEvents, SavedCallTargetsAreCheckedAtBuildAndAtEachCall)
{
    auto* event = ScriptNew<ScriptEvent<>>();
    Receiver* laterDestroyed = LiveObject<Receiver>(1);
    Receiver* deadAtBuild = LiveObject<Receiver>(2);
    // Destroyed before the first Invoke, so the build leaves this call out, while laterDestroyed
    // is built and has to be checked at each call.
    Destroy(deadAtBuild);
    AddSaved(event, laterDestroyed, "Ping", ListenerArgumentMode::NoArgument);
    AddSaved(event, deadAtBuild, "Ping", ListenerArgumentMode::NoArgument);
    event->Invoke();
    EXPECT_EQ((Calls{"Ping 1"}), Heard());

    g_Heard.clear();
    Destroy(laterDestroyed);
    // Any pointer other than null makes the object count as alive again, but its call was left out
    // of the built list and nothing here asks for a rebuild.
    deadAtBuild->m_CachedPtr = reinterpret_cast<void*>(0x2002);
    event->Invoke();
    EXPECT_TRUE(Heard().empty()) << "skipped at call time; never built stays unbuilt";

    // The rebuild sees the present state: the first target is now dead and the second alive, so
    // the roles are swapped.
    event->OnAfterDeserialize();
    event->Invoke();
    EXPECT_EQ((Calls{"Ping 2"}), Heard()) << "a new load builds again";
}

TEST_F(ScriptEvents, UnusableSavedCallsAreSkippedSilently)
{
    auto* event = ScriptNew<ScriptEvent<>>();
    Receiver* receiver = LiveObject<Receiver>(3);
    struct Case
    {
        OrvixEngine::Object* target;
        const char* method;
        ListenerArgumentMode mode;
        std::int32_t state;
    };
    // Each row but the last has one reason to be skipped: no target, no usable name, state 0, an
    // unknown method, a mode whose argument Ping does not take, a mode outside the known ones, or
    // a name that belongs to a static method. The last row is valid.
    const Case cases[] = {
        {nullptr, "Ping", ListenerArgumentMode::NoArgument, 2},
        {receiver, "", ListenerArgumentMode::NoArgument, 2},
        {receiver, nullptr, ListenerArgumentMode::NoArgument, 2},
        {receiver, "Ping", ListenerArgumentMode::NoArgument, 0},
        {receiver, "Missing", ListenerArgumentMode::NoArgument, 2},
        {receiver, "Ping", ListenerArgumentMode::IntArgument, 2},
        {receiver, "Ping", static_cast<ListenerArgumentMode>(7), 2},
        {receiver, "Shared", ListenerArgumentMode::NoArgument, 2},
        {LiveObject<EventTests::StaticOnly>(), "Ping", ListenerArgumentMode::NoArgument, 2},
        {receiver, "Ping", ListenerArgumentMode::NoArgument, 1},
    };
    // All rows go into one event with the valid one at the end, so hearing it also proves that a
    // skipped call does not stop those after it.
    for (const Case& c : cases)
        AddSaved(event, c.target, c.method, c.mode, c.state);
    EXPECT_EQ("", RaisedClass([&] { event->Invoke(); }));
    EXPECT_EQ((Calls{"Ping 3"}), Heard())
        << "only state 1, which runs like 2; static methods are never bound";
}

TEST_F(ScriptEvents, StoredArgumentsReachTheirMethodsWhateverTheEventPasses)
{
    auto* event = ScriptNew<IntEvent>();
    Receiver* receiver = LiveObject<Receiver>(4);
    Receiver* argument = LiveObject<Receiver>(6);
    // This is the only call here that uses the event's own 40; the others carry a stored argument
    // picked by their mode.
    AddSaved(event, receiver, "TakeInt", ListenerArgumentMode::FromEvent);
    // Setting the argument after AddSaved still works because the call is not built until Invoke
    // runs.
    AddSaved(event, receiver, "TakeInt", ListenerArgumentMode::IntArgument)->m_Arguments->m_IntArgument =
        12;
    AddSaved(event, receiver, "TakeFloat", ListenerArgumentMode::FloatArgument)
        ->m_Arguments->m_FloatArgument = 0.5f;
    AddSaved(event, receiver, "TakeString", ListenerArgumentMode::StringArgument)
        ->m_Arguments->m_StringArgument = ScriptStringNew("go");
    AddSaved(event, receiver, "TakeBool", ListenerArgumentMode::BoolArgument)
        ->m_Arguments->m_BoolArgument = true;
    SavedListenerCall* objectCall =
        AddSaved(event, receiver, "TakeReceiver", ListenerArgumentMode::ObjectArgument);
    objectCall->m_Arguments->m_ObjectArgument = argument;
    objectCall->m_Arguments->m_ObjectArgumentTypeName =
        ScriptStringNew("EventTests.Receiver, EventTests, Version=1.2.0.0, Culture=neutral, "
                        "PublicKeyToken=null");
    // Cuts the version, culture and key token from the stored name and keeps the type and
    // assembly, so data saved with another assembly version still finds its type.
    objectCall->m_Arguments->OnAfterDeserialize();
    EXPECT_EQ("EventTests.Receiver, EventTests",
              Text(objectCall->m_Arguments->m_ObjectArgumentTypeName));

    event->Invoke(40);
    // The float shows six decimals because std::to_string prints them that way.
    EXPECT_EQ((Calls{"Int 40", "Int 12", "Float 0.500000", "String go", "Bool true", "Receiver 6"}),
              Heard());
}

TEST_F(ScriptEvents, AStoredObjectOfTheWrongTypeIsPassedAsNull)
{
    auto* event = ScriptNew<ScriptEvent<>>();
    Receiver* receiver = LiveObject<Receiver>(4);
    struct Case
    {
        OrvixEngine::Object* stored;
        const char* typeName;
        const char* heard;
    };
    // The type name picks the method and the stored object supplies the value. A StaticOnly object
    // does not fit Receiver, so the method still runs but gets null.
    const Case cases[] = {
        {LiveObject<EventTests::StaticOnly>(), "EventTests.Receiver, EventTests", "Receiver null"},
        {LiveObject<Receiver>(8), "EventTests.Receiver, EventTests", "Receiver 8"},
        {nullptr, "EventTests.Receiver, EventTests", "Receiver null"},
    };
    for (const Case& c : cases)
    {
        g_Heard.clear();
        // The event is shared by all cases, so the previous call has to go first; AddSaved then
        // triggers the rebuild.
        event->m_SavedGroup->m_Calls->Clear();
        SavedListenerCall* call =
            AddSaved(event, receiver, "TakeReceiver", ListenerArgumentMode::ObjectArgument);
        call->m_Arguments->m_ObjectArgument = c.stored;
        call->m_Arguments->m_ObjectArgumentTypeName = ScriptStringNew(c.typeName);
        event->Invoke();
        EXPECT_EQ((Calls{c.heard}), Heard()) << c.typeName;
    }
    // Unknown type names fall back to engine Object: no method takes it.
    g_Heard.clear();
    event->m_SavedGroup->m_Calls->Clear();
    AddSaved(event, receiver, "TakeReceiver", ListenerArgumentMode::ObjectArgument)
        ->m_Arguments->m_ObjectArgumentTypeName = ScriptStringNew("Nowhere.Thing, Nowhere");
    // The contrast with the cases above is that a wrong object still leads to a call with null,
    // while a wrong type name leaves no method to call at all.
    event->Invoke();
    EXPECT_TRUE(Heard().empty());
}

TEST_F(ScriptEvents, TheMethodSearchGoesOnInTheBaseWhenAFoundMethodOnlyTakesABox)
{
    auto* event = ScriptNew<IntEvent>();
    // The derived Handle takes an object and would need the int boxed. The search wants an exact
    // int parameter, so it moves on to the base and logs "Base 3".
    AddSaved(event, LiveObject<EventTests::DerivedReceiver>(), "Handle",
             ListenerArgumentMode::FromEvent);
    event->Invoke(3);
    EXPECT_EQ((Calls{"Base 3"}), Heard());
    // The search starts from the target's class, so a null target raises here. Saved calls with no
    // target are skipped instead and do not raise.
    EXPECT_EQ("System.NullReferenceException",
              RaisedClass([] { ScriptEventBase::FindValidMethod(nullptr, ORVIX_STR("Ping"),
                                                                ScriptArrayNew<System::Type*>(0)); }));
}

TEST_F(ScriptEvents, RuntimeCallsCheckTheirArgumentArrays)
{
    Receiver* receiver = LiveObject<Receiver>(1);
    Receiver* dead = LiveObject<Receiver>(2);
    Destroy(dead);
    auto* floatCall = ScriptNew<RuntimeListenerCall<float>>(receiver, Method(receiver, "TakeFloat"));
    // The method can still be looked up on a destroyed target because the lookup needs only the
    // wrapper's class.
    auto* deadFloatCall = ScriptNew<RuntimeListenerCall<float>>(dead, Method(dead, "TakeFloat"));
    auto* intCall = ScriptNew<RuntimeListenerCall<std::int32_t>>(receiver, Method(receiver, "TakeInt"));
    auto* refCall =
        ScriptNew<RuntimeListenerCall<Receiver*>>(receiver, Method(receiver, "TakeReceiver"));
    // Wraps one element in an array of the length a call with a single parameter expects.
    auto one = [](System::Object* element)
    {
        auto* array = ScriptArrayNew<System::Object*>(1);
        array->AtUnchecked(0) = element;
        return array;
    };
    struct Case
    {
        OrvixEngine::Events::ListenerCallBase* call;
        ScriptArray<System::Object*>* args;
        const char* raised;
        const char* what;
    };
    // The rows fix the order of the checks: the array's length and the element's type come before
    // the target's liveness. A dead target therefore hides no bad argument and is skipped quietly
    // only when the arguments fit.
    const Case cases[] = {
        {floatCall, one(ScriptBoxValue(std::int32_t{5})), "System.ArgumentException",
         "a boxed int for a float"},
        {deadFloatCall, one(ScriptBoxValue(std::int32_t{5})), "System.ArgumentException",
         "the type check comes before the liveness check"},
        {deadFloatCall, ScriptArrayNew<System::Object*>(2), "System.ArgumentException",
         "wrong length, dead target"},
        {floatCall, nullptr, "System.NullReferenceException", "no array"},
        {intCall, one(nullptr), "System.NullReferenceException", "null for a value type"},
        {refCall, one(nullptr), "", "null for a reference type"},
        {deadFloatCall, one(ScriptBoxValue(1.0f)), "", "a destroyed target is skipped"},
        {floatCall, one(ScriptBoxValue(2.0f)), "", "the value"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.raised, RaisedClass([&] { c.call->Invoke(c.args); })) << c.what;
    // Only two rows reach a method: null for the reference type and the boxed 2.0. The dead target
    // with a proper float logs nothing.
    EXPECT_EQ((Calls{"Receiver null", "Float 2.000000"}), Heard());
}

TEST_F(ScriptEvents, CallsAreMadeOnlyWithTargetAndMethodAndMatchByThem)
{
    Receiver* receiver = LiveObject<Receiver>(1);
    System::Reflection::MethodInfo* ping = Method(receiver, "Ping");
    auto noTarget = [&] { ScriptNew<RuntimeListenerCall<>>(static_cast<System::Object*>(nullptr), ping); };
    auto noMethod = [&] { ScriptNew<RuntimeListenerCall<>>(receiver, nullptr); };
    // Both parts are checked when the call is made, so a call without target or method cannot
    // enter a listener list.
    EXPECT_EQ("System.ArgumentNullException", RaisedClass(noTarget));
    EXPECT_EQ("System.ArgumentNullException", RaisedClass(noMethod));
    auto* call = ScriptNew<RuntimeListenerCall<>>(receiver, ping);
    // The method is looked up again here, so the match must hold for a separate lookup of the same
    // method.
    EXPECT_TRUE(call->Matches(receiver, Method(receiver, "Ping")));
    // Target and method must both agree; these two lines change one of them at a time.
    EXPECT_FALSE(call->Matches(receiver, Method(receiver, "Fail")));
    EXPECT_FALSE(call->Matches(LiveObject<Receiver>(2), ping));
    EXPECT_EQ("System.ArgumentException", RaisedClass([&] {
                  // The signature is checked on creation as well: TakeInt cannot serve a callback
                  // that passes a float, so the error shows before any Invoke.
                  ScriptNew<RuntimeListenerCall<float>>(receiver, Method(receiver, "TakeInt"));
              })) << "a method that does not fit the callback";
}

TEST_F(ScriptEvents, ACachedCallIgnoresTheEventsArguments)
{
    Receiver* receiver = LiveObject<Receiver>(1);
    auto* call =
        ScriptNew<CachedArgumentCall<std::int32_t>>(receiver, Method(receiver, "TakeInt"), 77);
    // An array of the wrong length, and then no array at all, would make a plain runtime call
    // raise. The cached call passes its stored 77 both times.
    call->Invoke(ScriptArrayNew<System::Object*>(3));
    call->Invoke(nullptr);
    EXPECT_EQ((Calls{"Int 77", "Int 77"}), Heard());
}

TEST_F(ScriptEvents, TheInvokeArrayIsReusedAndHoldsTheLatestValue)
{
    auto* event = ScriptNew<IntEvent>();
    Receiver* receiver = LiveObject<Receiver>(1);
    event->AddListener(Callback<&Receiver::TakeInt, std::int32_t>(receiver));
    // Taken before the first Invoke, so the comparison below also shows that the array exists from
    // construction and is not created on demand.
    ScriptArray<System::Object*>* array = event->m_InvokeArray;
    event->Invoke(1);
    event->Invoke(2);
    EXPECT_EQ(array, event->m_InvokeArray);
    // The slot keeps the boxed value of the last Invoke, so code that holds on to this array sees
    // later values replace earlier ones.
    EXPECT_EQ(2, ScriptUnbox<std::int32_t>(array->AtUnchecked(0)));
    EXPECT_EQ((Calls{"Int 1", "Int 2"}), Heard());
    // The digit after the backtick is the number of type parameters, as in the runtime's names for
    // generic types.
    EXPECT_EQ("ScriptEvent`1", Text(event->m_TypeName));
}
} // namespace
