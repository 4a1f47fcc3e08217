// Script invocations over the real runtime: the argument block and its limit,
// the checks, results, exceptions and how they are logged.
#include "Runtime/Mono/ScriptingInvocation.h"

#include "MonoTestEnvironment.h"
#include "MonoTestReports.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingStackTrace.h"

#include <gtest/gtest.h>

#include <string>

namespace InvocationTests
{
// Enum arguments travel as their int value, so the underlying type must stay a 32-bit integer.
// Right is used as the argument because its 2 differs from a zeroed slot.
enum class Lane : std::int32_t
{
    Left = 0,
    Middle = 1,
    Right = 2,
};

// Shift changes the value it is called on, which lets a test tell a call on the original data from
// a call on a copy.
struct Spot
{
    std::int32_t x;
    std::int32_t y;
    void Shift() { x += 10; }
    void Fail() { ScriptRaise<System::InvalidOperationException>("spot failed"); }
};

// The methods leave their traces in m_Count for instance calls and in the statics for static ones.
// The statics outlive a test, so a test that reads one first sets it to a value the call must
// change.
struct Calls : System::Object
{
    std::int32_t m_Count;
    static inline std::string s_Seen;
    static inline System::Object* s_LastObject = nullptr;
    static inline bool s_StaticCalled = false;

    void Count() { ++m_Count; }
    std::int32_t Twice(std::int32_t value) { return value * 2; }
    // Holds the line of the raise in Fail, which has to stay directly below, on one line. Anything
    // put between the two breaks the check of the logged position.
    static constexpr int kFailRaiseLine = __LINE__ + 1;
    void Fail() { ScriptRaise<System::InvalidOperationException>("count failed"); }
    bool Yes() { return true; }
    bool No() { return false; }
    // The count goes up before the raise, so a test can see that the body ran and how often. There
    // is no return statement, since ScriptRaise leaves by an exception.
    bool FailAfterYes()
    {
        ++m_Count;
        ScriptRaise<System::ArgumentException>("no answer");
    }
    // Returns a non-zero integer, which must still not pass for true when a boolean is asked for.
    std::int32_t Number() { return 1; }
    static void Static() { s_StaticCalled = true; }
    static void TakeObject(System::Object* object) { s_LastObject = object; }
    static void RefuseObject(System::Object*) { ScriptRaise<System::ArgumentException>("refused"); }
    // One argument of each kind, written out as text.
    static void All(bool b, std::int32_t i, float f, System::String* s, System::Object* o, Spot p,
                    ScriptArray<std::int32_t>* a, Lane e, void* ptr, std::int32_t last)
    {
        // The values are written in parameter order, so a swapped or shifted argument changes the
        // text. std::to_string gives 1 for true and six decimals for a float, hence "0.500000" for
        // 0.5.
        s_Seen = std::to_string(b) + " " + std::to_string(i) + " " + std::to_string(f) + " " +
                 ScriptStringToUTF8(s) + " " + (o != nullptr ? "object" : "null") + " " +
                 std::to_string(p.x) + "," + std::to_string(p.y) + " " +
                 std::to_string(a->Length()) + " " + std::to_string(static_cast<int>(e)) + " " +
                 std::to_string(reinterpret_cast<std::intptr_t>(ptr)) + " " +
                 std::to_string(last);
    }
};

namespace
{
constexpr const char* kImage = "MonoTests.dll";

ORVIX_SCRIPT_CLASS(Lane, kImage, "InvocationTests")
{
    ORVIX_ENUM_VALUES(Left, Middle, Right);
}
ORVIX_SCRIPT_CLASS(Spot, kImage, "InvocationTests")
{
    ORVIX_FIELDS(x, y);
    ORVIX_METHODS(Shift, Fail);
}
ORVIX_SCRIPT_CLASS(Calls, kImage, "InvocationTests")
{
    ORVIX_FIELDS(m_Count);
    // C++ has no reflection, so the script lookups by name depend on this registration; a method
    // added to Calls for a test has to be listed here too.
    ORVIX_METHODS(Count, Twice, Fail, Yes, No, FailAfterYes, Number, Static, TakeObject, RefuseObject,
                  All);
}

// Accepts any parameter count, which is unambiguous because no method name in Calls is overloaded.
ScriptingMethodHandle Method(const char* name)
{
    return ScriptingClassFindMethod(ScriptClassOf<Calls>(), name, -1);
}

int CountOccurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    // The search goes on one character after the last hit, so overlapping hits count as well: "aa"
    // occurs twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

int CountMode(const ReportRecorder& recorder, int mode)
{
    int count = 0;
    for (const ReportRecorder::Report& report : recorder.Reports())
        count += report.mode == mode ? 1 : 0;
    return count;
}

TEST(ScriptCallArguments, EachKindReachesTheMethodAsItsParameter)
{
    ScriptingInvocation invocation(Method("All"));
    // The block belongs to the invocation and is filled through this reference, so what is added
    // here is what Invoke passes.
    ScriptCallArguments& arguments = invocation.Arguments();
    // The block keeps the address of this struct, as the pointer check below shows, so it must
    // live until the invocation has run.
    Spot spot{3, -4};
    arguments.AddBoolean(true);
    arguments.AddInt(-7);
    arguments.AddFloat(0.5f);
    arguments.AddString("lane");
    arguments.AddObject(ScriptNew<Calls>());
    arguments.AddStruct(&spot);
    arguments.AddArray(ScriptArrayNew<std::int32_t>(3));
    arguments.AddEnum(static_cast<std::int32_t>(Lane::Right));
    // 0x1234 is 4660, the number that appears in the text written by All.
    arguments.AddIntPtr(0x1234);
    arguments.AddInt(10);
    const ScriptCallArguments::TypeCode expected[] = {
        ScriptCallArguments::kArgumentBoolean, ScriptCallArguments::kArgumentInt,
        ScriptCallArguments::kArgumentFloat,   ScriptCallArguments::kArgumentString,
        ScriptCallArguments::kArgumentObject,  ScriptCallArguments::kArgumentStruct,
        ScriptCallArguments::kArgumentArray,   ScriptCallArguments::kArgumentEnum,
        ScriptCallArguments::kArgumentIntPtr,  ScriptCallArguments::kArgumentInt};
    ASSERT_EQ(10, arguments.GetCount());
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(expected[i], arguments.GetTypeCode(i)) << i;
    EXPECT_EQ(&spot, arguments.GetArgumentPointers()[5]) << "value types go by address";
    EXPECT_TRUE(invocation.Check());

    Calls::s_Seen.clear();
    ScriptingExceptionPtr exception = nullptr;
    EXPECT_EQ(nullptr, invocation.Invoke(exception));
    EXPECT_EQ(nullptr, exception);
    EXPECT_EQ("1 -7 0.500000 lane object 3,-4 3 2 4660 10", Calls::s_Seen);
}

// The argument block has ten slots and nothing else: an eleventh add must
// neither write past them nor count.
TEST(ScriptCallArguments, AnEleventhArgumentIsRefusedAndTheBlockStaysIntact)
{
    ScriptingInvocation invocation(Method("All"));
    ScriptCallArguments& arguments = invocation.Arguments();
    // The slots get the different values 100 to 109, so an overwritten slot can be told from the
    // others afterwards.
    for (int i = 0; i < ScriptCallArguments::kMaxArguments; ++i)
        arguments.AddInt(100 + i);
#ifndef NDEBUG
    // The dying add runs in a child process. The block in this process stays as it was, and the
    // checks after the conditional part hold for both builds.
    EXPECT_DEATH(arguments.AddInt(999), "");
#else
    ReportRecorder recorder;
    arguments.AddInt(999);
    arguments.AddString("more");
    arguments.AddObject(nullptr);
    // Three refused adds of different kinds give three reports, one per call, so the limit is
    // checked for strings and objects as well as for integers.
    EXPECT_EQ(3, static_cast<int>(recorder.Reports().size())) << recorder.Messages();
    EXPECT_NE(std::string::npos, recorder.Messages().find("more than 10 arguments"));
#endif
    EXPECT_EQ(ScriptCallArguments::kMaxArguments, arguments.GetCount());
    for (int i = 0; i < ScriptCallArguments::kMaxArguments; ++i)
    {
        EXPECT_EQ(ScriptCallArguments::kArgumentInt, arguments.GetTypeCode(i));
        EXPECT_EQ(100 + i, *static_cast<const std::int32_t*>(arguments.GetArgumentPointers()[i]))
            << i;
    }
}

TEST(ScriptingInvocation, ChecksCountAgainstTheMethodsParameters)
{
    auto* target = ScriptNew<Calls>();
    ScriptingInvocation twice(Method("Twice"));
    twice.m_Target = target;
    // Twice takes one parameter and none was given yet. Check just answers; CheckAndInvoke acts on
    // the answer and does not call.
    EXPECT_FALSE(twice.Check());
    EXPECT_EQ(nullptr, twice.CheckAndInvoke()) << "a failed check calls nothing";
    twice.Arguments().AddInt(21);
    twice.Arguments().AddInt(5);
    EXPECT_FALSE(twice.Arguments().MatchesParamCount(twice.m_Method));
    // Clamping drops arguments from the end: of 21 and 5 the 21 stays, and Twice gives 42.
    twice.Arguments().ClampToParamCount(twice.m_Method);
    EXPECT_EQ(1, twice.Arguments().GetCount());
    ScriptingObjectPtr result = twice.CheckAndInvoke();
    ASSERT_NE(nullptr, result);
    EXPECT_EQ(42, ScriptUnbox<std::int32_t>(result)) << "value results come back boxed";

    // Invoking without enough arguments is a caller's mistake, never a read
    // past the block.
    ScriptingInvocation missing(Method("Twice"));
    missing.m_Target = target;
#ifdef NDEBUG
    ReportRecorder recorder;
    EXPECT_EQ(nullptr, missing.Invoke());
    EXPECT_NE(std::string::npos, recorder.Messages().find("Twice takes 1 arguments, 0 given"));
#endif

    ScriptingInvocation byName("MonoTests.dll", "InvocationTests", "Calls", "Twice");
    EXPECT_EQ(Method("Twice").method, byName.m_Method.method);
    // A class or method that is not found leaves the invocation with a null method. Construction
    // itself does not fail, so callers have to look at m_Method or use Check.
    EXPECT_TRUE(ScriptingInvocation("MonoTests.dll", "InvocationTests", "Gone", "Twice").m_Method.IsNull());
    EXPECT_TRUE(ScriptingInvocation(ScriptClassOf<Calls>(), "Gone").m_Method.IsNull());
    EXPECT_EQ(Method("Count").method,
              ScriptingInvocation(ScriptClassOf<Calls>(), "Count").m_Method.method);
}

TEST(ScriptingInvocation, AThrowingMethodIsLoggedOnceAgainstItsObjectAndReturnsNull)
{
    auto* target = ScriptNew<Calls>();
    ReportRecorder recorder;
    ScriptingInvocationNoArgs invocation(Method("Fail"));
    invocation.m_Target = target;
    invocation.m_ObjectInstanceID = 4242;
    ScriptingExceptionPtr exception = nullptr;
    EXPECT_EQ(nullptr, invocation.Invoke(exception));
    ASSERT_NE(nullptr, exception);
    // The exception is handed out twice, through the argument and in m_Exception, and the two must
    // agree after each call.
    EXPECT_EQ(exception, invocation.m_Exception);
    ASSERT_EQ(1u, recorder.Reports().size()) << recorder.Messages();
    const ReportRecorder::Report& report = recorder.Reports()[0];
    EXPECT_EQ(kLogModeScriptingException, report.mode);
    EXPECT_EQ(4242, report.instanceID);
    // Position 0 means that the message starts with this text: the class name without its
    // namespace, then the exception's message.
    EXPECT_EQ(0u, report.message.find("InvalidOperationException: count failed"))
        << report.message;
    // The position is where the script raised.
    EXPECT_NE(std::string::npos,
              report.file.find("tests/Runtime/Mono/ScriptingInvocationTests.cpp"))
        << report.file;
    EXPECT_EQ(Calls::kFailRaiseLine, report.line);
    EXPECT_EQ(1u, CountOccurrences(report.message, "Calls:Fail")) << "the frame once:\n"
                                                                  << report.message;

    // With logging off the caller logs it, once.
    recorder.Clear();
    invocation.m_LogException = false;
    EXPECT_EQ(nullptr, invocation.Invoke(exception));
    ASSERT_NE(nullptr, exception);
    EXPECT_TRUE(recorder.Reports().empty());
    LogScriptingException(exception, invocation.m_ObjectInstanceID, "In Fail: ");
    ASSERT_EQ(1, CountMode(recorder, kLogModeScriptingException));
    EXPECT_EQ(0u, recorder.Reports()[0].message.find("In Fail: InvalidOperationException"))
        << "the prefix stands right before the message";

    // A later call that succeeds clears the exception.
    invocation.m_Method = Method("Count");
    EXPECT_EQ(nullptr, invocation.Invoke(exception));
    EXPECT_EQ(nullptr, exception);
    EXPECT_EQ(nullptr, invocation.m_Exception);
    EXPECT_EQ(1, target->m_Count);
}

TEST(ScriptingInvocation, AStructTargetIsCalledOnItsDataInPlace)
{
    ScriptArray<Spot>* spots = ScriptArrayNew<Spot>(2);
    spots->At(1) = Spot{1, 2};
    ScriptingInvocationNoArgs invocation(ScriptingClassFindMethod(ScriptClassOf<Spot>(), "Shift", 0));
    // A struct is given by the address of its data instead of through m_Target. Shift adds 10 to
    // the array element itself, 1 + 10 = 11, and leaves element 0 alone.
    invocation.m_TargetValueData = &spots->At(1);
    EXPECT_EQ(nullptr, invocation.Invoke());
    EXPECT_EQ(11, spots->At(1).x);
    EXPECT_EQ(0, spots->At(0).x);

    ReportRecorder recorder;
    invocation.m_Method = ScriptingClassFindMethod(ScriptClassOf<Spot>(), "Fail", 0);
    ScriptingExceptionPtr exception = nullptr;
    EXPECT_EQ(nullptr, invocation.Invoke(exception));
    ASSERT_NE(nullptr, exception);
    ASSERT_EQ(1, CountMode(recorder, kLogModeScriptingException)) << recorder.Messages();
    EXPECT_EQ(0, recorder.Reports()[0].instanceID);
}

TEST(ScriptingInvocation, ReturningBoolIsTrueOnlyForATrueBooleanWithoutException)
{
    auto* target = ScriptNew<Calls>();
    ReportRecorder recorder;
    struct Case
    {
        const char* method;
        bool expected;
    };
    // Number is the odd case: it returns a boxed 1, which is no boolean and so counts as false.
    // FailAfterYes counts as false because it throws.
    const Case cases[] = {{"Yes", true}, {"No", false}, {"FailAfterYes", false}, {"Number", false}};
    for (const Case& c : cases)
    {
        ScriptingInvocation invocation(Method(c.method));
        invocation.m_Target = target;
        EXPECT_EQ(c.expected, invocation.InvokeReturningBool()) << c.method;
    }
    EXPECT_EQ(1, CountMode(recorder, kLogModeScriptingException));
    // Just FailAfterYes touches the count, so 1 means that it was called a single time.
    EXPECT_EQ(1, target->m_Count);
}

TEST(ScriptingInvocation, StaticCallsHaveNoTargetAndTakeTheWrapperOfAnObject)
{
    ScriptingInvocationNoArgs invocation(Method("Static"));
    EXPECT_EQ(nullptr, invocation.m_Target);
    Calls::s_StaticCalled = false;
    invocation.Invoke();
    EXPECT_TRUE(Calls::s_StaticCalled);

    // Set to a real object first, so that the null passed by the next call is visible as a change.
    Calls::s_LastObject = ScriptNew<Calls>();
    EXPECT_EQ(nullptr, CallScriptMethodWithObject(Method("TakeObject"), nullptr));
    EXPECT_EQ(nullptr, Calls::s_LastObject) << "null for a null object";

    // Any engine object: its wrapper is of its nearest class with a managed one.
    Object* asset = CreateTestMonoManager({});
    ASSERT_NE(nullptr, asset);
    CallScriptMethodWithObject(Method("TakeObject"), asset);
    ASSERT_NE(nullptr, Calls::s_LastObject);
    // The method received the managed wrapper and not the native pointer. Asking for the wrapper
    // again returns the same object, which makes the comparison valid.
    EXPECT_EQ(GetOrCreateManagedWrapper(asset), Calls::s_LastObject);
    {
        ReportRecorder recorder;
        CallScriptMethodWithObject(Method("RefuseObject"), asset);
        ASSERT_EQ(1u, recorder.Reports().size());
        // The helper logs the exception against the object it passed, without the caller naming an
        // instance ID.
        EXPECT_EQ(asset->GetInstanceID(), recorder.Reports()[0].instanceID);
    }
    DestroyObjectNow(asset);
}
} // namespace
} // namespace InvocationTests
