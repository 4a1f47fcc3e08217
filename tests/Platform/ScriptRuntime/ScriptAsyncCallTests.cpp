// Asynchronous delegate calls (BeginInvoke/EndInvoke) and the marshalling
// check of delegates handed to native code.
#include "Platform/ScriptRuntime/BaseLibrary/AsyncResult.h"

#include "Platform/ScriptRuntime/BaseLibrary/Threading.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Base/Sync/ThreadId.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"
#include "tests/Platform/ScriptRuntime/TestClasses.h"

#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <string>

namespace AsyncTests
{
// delegate object Lookup(object key)
struct Lookup : ScriptDelegate<System::Object*(System::Object*)>
{
};
// delegate void Refresh(Tests.Accumulator target)
struct Refresh : ScriptDelegate<void(Tests::Accumulator*)>
{
};
// delegate int Count(Tests.Vec2[] points, string[] names)
struct Count
    : ScriptDelegate<std::int32_t(ScriptArray<Tests::Vec2>*, ScriptArray<System::String*>*)>
{
};
// delegate void Build(object[] arguments)
struct Build : ScriptDelegate<void(ScriptArray<System::Object*>*)>
{
};
} // namespace AsyncTests

namespace
{
// The empty bodies add no member of their own, yet Count, registered two lines down, is later
// found to have Invoke, BeginInvoke and EndInvoke: those come with being a delegate type. The
// namespace given here is the one the marshalling errors print, as in 'AsyncTests.Count'.
ORVIX_SCRIPT_CLASS(AsyncTests::Lookup, kTestsImage, "AsyncTests") {}
ORVIX_SCRIPT_CLASS(AsyncTests::Refresh, kTestsImage, "AsyncTests") {}
ORVIX_SCRIPT_CLASS(AsyncTests::Count, kTestsImage, "AsyncTests") {}
ORVIX_SCRIPT_CLASS(AsyncTests::Build, kTestsImage, "AsyncTests") {}

// Both ids are stored on a worker and loaded on the test's thread, so they are atomic.
std::atomic<ThreadId> s_CallThread{0};
std::atomic<ThreadId> s_CallbackThread{0};
} // namespace

// The call runs on another thread; EndInvoke hands back the last entry's
// result of a combined delegate; the callback runs once the call ended, with
// the caller's state, and may end the call itself.
TEST(ScriptAsyncCall, AWorkerRunsEveryEntryAndEndInvokeReturnsTheLastResult)
{
    auto* accumulator = ScriptNew<Tests::Accumulator>();
    auto* record = ScriptLambda<Tests::IntCallback>(
        [accumulator](std::int32_t value)
        {
            s_CallThread.store(GetCurrentThreadID());
            return accumulator->AddTo(value);
        });
    // Twice runs second in the combined delegate, so its 42 is what EndInvoke must return, while
    // the 21 that record leaves in the accumulator shows that the first entry was not skipped.
    auto* twice = ScriptDelegateNew<Tests::IntCallback, &Tests::Accumulator::Twice>(nullptr);
    auto* both = ScriptDelegateCombine(record, twice);

    System::IAsyncResult* pending = both->BeginInvoke(21, nullptr, nullptr);
    ASSERT_NE(nullptr, pending);
    // EndInvoke waits for the worker, so it has to come before the checks below: asked earlier,
    // IsCompleted would depend on timing, and m_Total could be read while the worker still writes
    // it.
    EXPECT_EQ(42, both->EndInvoke(pending));
    EXPECT_TRUE(pending->get_IsCompleted());
    EXPECT_FALSE(pending->get_CompletedSynchronously());
    EXPECT_EQ(21, accumulator->m_Total) << "the first entry ran too";
    EXPECT_NE(GetCurrentThreadID(), s_CallThread.load());

    auto* state = ScriptNew<Tests::Accumulator>();
    auto* seen = ScriptNew<Tests::Accumulator>();
    // Starts unset. The callback sets it as its last step, so a successful wait means that the
    // values the callback stored can be read.
    auto* done = ScriptNew<System::Threading::ManualResetEvent>(false);
    auto* callback = ScriptLambda<System::AsyncCallback>(
        [record, state, seen, done](System::IAsyncResult* result)
        {
            s_CallbackThread.store(GetCurrentThreadID());
            // The worker makes no test assertions of its own. If the call were not complete, or
            // the state were another object, seen would stay at 0 and the check for 25 would fail
            // on the test's thread.
            if (result->get_IsCompleted() && result->get_AsyncState() == state)
                seen->m_Total = record->EndInvoke(result);
            done->Set();
        });
    // The accumulator still holds 21 from the first call, so adding 4 makes record return 25.
    System::IAsyncResult* withCallback = record->BeginInvoke(4, callback, state);
    // The wait is bounded to ten seconds so that a callback that does not come fails the test
    // instead of hanging it. It is an ASSERT because the checks after it read what the callback
    // wrote.
    ASSERT_TRUE(done->WaitOne(10000));
    EXPECT_EQ(25, seen->m_Total) << "the callback ended the call and read its result";
    // The second call has overwritten s_CallThread by now, so this compares the callback with its
    // own call and not with the combined one.
    EXPECT_EQ(s_CallThread.load(), s_CallbackThread.load()) << "the callback runs on the worker";
    // A timeout of 0 polls without blocking: the handle must already be signalled, since the call
    // ended before its callback ran.
    EXPECT_TRUE(withCallback->get_AsyncWaitHandle()->WaitOne(0));
    EXPECT_EQ(state, withCallback->get_AsyncState());
}

TEST(ScriptAsyncCall, EndInvokeRaisesTheCallsExceptionAndRefusesAForeignOrRepeatedEnd)
{
    // The body has no return statement, so without the explicit return type the lambda would be
    // deduced as void and would not fit the delegate's signature.
    auto* failing = ScriptLambda<Tests::IntCallback>(
        [](std::int32_t) -> std::int32_t { ScriptRaise<System::FormatException>("bad lap"); });
    // The exception is raised on the worker and does not leave BeginInvoke, which is why this line
    // stands outside the try block.
    System::IAsyncResult* pending = failing->BeginInvoke(1, nullptr, nullptr);
    System::Exception* raised = nullptr;
    try
    {
        failing->EndInvoke(pending);
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        // The exception object itself is kept, since its class and its message are checked
        // separately. If nothing is raised, raised stays null and the ASSERT below stops the test.
        raised = wrapper.GetException();
    }
    ASSERT_NE(nullptr, ScriptAs<System::FormatException>(raised));
    EXPECT_EQ("bad lap", Text(raised->get_Message()));

    // An end that raised still counts as the one end: the second try gets this refusal and not
    // "bad lap" again.
    EXPECT_EQ("System.InvalidOperationException: EndInvoke can only be called once for each "
              "asynchronous operation.",
              RaisedText([&] { failing->EndInvoke(pending); }));
    auto* other = ScriptDelegateNew<Tests::IntCallback, &Tests::Accumulator::Twice>(nullptr);
    System::IAsyncResult* othersCall = other->BeginInvoke(2, nullptr, nullptr);
    // Both delegates are Tests::IntCallback, so the refusal cannot rest on the delegate's type.
    // The result has to belong to the very delegate that ends it.
    EXPECT_EQ("System.ArgumentException", RaisedClass([&] { failing->EndInvoke(othersCall); }));
    EXPECT_EQ(4, other->EndInvoke(othersCall)) << "the refused end took nothing away";
    EXPECT_EQ("System.ArgumentNullException", RaisedClass([&] { other->EndInvoke(nullptr); }));
}

// Every delegate type has both methods, so reflection and calls by name find
// them: BeginInvoke takes the arguments, the callback and the state.
TEST(ScriptAsyncCall, EveryDelegateTypeRegistersBeginAndEndInvoke)
{
    // The three differ in shape: an int taken and returned, two array parameters, and a void
    // delegate that the library itself declares.
    for (ScriptClass* klass :
         {ScriptClassOf<Tests::IntCallback>(), ScriptClassOf<AsyncTests::Count>(),
          ScriptClassOf<System::AsyncCallback>()})
    {
        // A count of -1 is passed where the number of parameters differs between the types, so the
        // lookup goes by name. EndInvoke takes just the pending result, hence the 1.
        const ScriptMethod* begin = ScriptClassFindMethod(klass, "BeginInvoke", -1, 0);
        const ScriptMethod* end = ScriptClassFindMethod(klass, "EndInvoke", 1, 0);
        const ScriptMethod* invoke = ScriptClassFindMethod(klass, "Invoke", -1, 0);
        ASSERT_NE(nullptr, begin) << klass->name;
        ASSERT_NE(nullptr, end) << klass->name;
        ASSERT_NE(nullptr, invoke) << klass->name;
        // The two extra parameters are the callback and the state: Count has two arguments, so its
        // BeginInvoke must have four.
        EXPECT_EQ(invoke->parameterCount + 2, begin->parameterCount) << klass->name;
        EXPECT_EQ(ScriptClassOf<System::IAsyncResult>(), ScriptClassFromType(begin->returnType));
        // EndInvoke returns what Invoke returns, an int for Count and void for AsyncCallback.
        EXPECT_EQ(ScriptClassFromType(invoke->returnType), ScriptClassFromType(end->returnType));
    }
}

TEST(ScriptMarshal, ADelegateOfTypesNativeCodeCannotTakeIsRefusedByTheTypesName)
{
    using System::Runtime::InteropServices::Marshal;
    struct Case
    {
        System::Delegate* delegate;
        const char* raised;
    };
    // What these lambdas do is of no account here, as the refusal follows from the parameter types
    // in the delegate's signature.
    auto* refresh = ScriptLambda<AsyncTests::Refresh>([](Tests::Accumulator*) {});
    auto* lookup = ScriptLambda<AsyncTests::Lookup>([](System::Object* key) { return key; });
    // The parameter is an array, but the expected message names the element type, System.Object,
    // and not the array.
    auto* build = ScriptLambda<AsyncTests::Build>([](ScriptArray<System::Object*>*) {});
    auto* count = ScriptLambda<AsyncTests::Count>(
        [](ScriptArray<Tests::Vec2>*, ScriptArray<System::String*>*) { return 0; });
    auto* twice = ScriptDelegateNew<Tests::IntCallback, &Tests::Accumulator::Twice>(nullptr);
    const Case cases[] = {
        {refresh, "System.NotSupportedException: Cannot marshal type 'Tests.Accumulator'."},
        {lookup, "System.NotSupportedException: Cannot marshal type 'System.Object'."},
        {build, "System.NotSupportedException: Cannot marshal type 'System.Object'."},
        // Types that cross still get no native entry point here.
        {count, "System.NotSupportedException: Delegates of type 'AsyncTests.Count' cannot be "
                "handed to native code here: no native entry points are made for script methods."},
        {twice, "System.NotSupportedException: Delegates of type 'Tests.IntCallback' cannot be "
                "handed to native code here: no native entry points are made for script methods."},
    };
    // The whole text is compared, not just the class, because both kinds of refusal are a
    // NotSupportedException and differ in their message alone.
    for (const Case& c : cases)
        EXPECT_EQ(c.raised,
                  RaisedText([&] { Marshal::GetFunctionPointerForDelegate(c.delegate); }));
    EXPECT_EQ("System.ArgumentNullException",
              RaisedClass([] { Marshal::GetFunctionPointerForDelegate(nullptr); }));
}

// DynamicInvoke reads its arguments as the parameters cast them: too few is
// an index error, another class a cast error, null a value parameter's
// default; the result comes back boxed, and what the call raised comes
// through unwrapped.
TEST(ScriptDynamicInvoke, ArgumentsAreCastAsTheParametersReadThemAndTheResultIsBoxed)
{
    auto* twice = ScriptDelegateNew<Tests::IntCallback, &Tests::Accumulator::Twice>(nullptr);
    // Builds the object[] that DynamicInvoke takes, with the values in parameter order. An empty
    // list gives an array of length 0, which is not the same input as the null array tried below.
    auto args = [](std::initializer_list<System::Object*> values)
    {
        auto* array = ScriptArrayNew<System::Object*>(static_cast<std::int32_t>(values.size()));
        std::int32_t i = 0;
        for (System::Object* value : values)
            array->At(i++) = value;
        return array;
    };
    System::Object* result = twice->DynamicInvoke(args({ScriptBoxValue(std::int32_t{21})}));
    EXPECT_EQ(42, ScriptUnbox<std::int32_t>(result));
    // Null for the int parameter is read as 0, and twice 0 is 0, so no error is raised.
    EXPECT_EQ(0, ScriptUnbox<std::int32_t>(twice->DynamicInvoke(args({nullptr}))));
    EXPECT_EQ("System.IndexOutOfRangeException",
              RaisedClass([&] { twice->DynamicInvoke(args({})); }));
    // A null argument array behaves like an empty one: the first parameter has nothing to read.
    EXPECT_EQ("System.IndexOutOfRangeException",
              RaisedClass([&] { twice->DynamicInvoke(nullptr); }));
    // Too many arguments raise another exception than too few do: here two values meet one
    // parameter.
    EXPECT_EQ("System.Reflection.TargetParameterCountException",
              RaisedClass(
                  [&] {
                      twice->DynamicInvoke(args({ScriptBoxValue(1), ScriptBoxValue(2)}));
                  }));
    // Unboxing does not convert: a boxed float is refused for an int parameter, even though C++
    // would convert the plain value.
    EXPECT_EQ("System.InvalidCastException",
              RaisedClass([&] { twice->DynamicInvoke(args({ScriptBoxValue(1.5f)})); }));

    auto* refresh = ScriptLambda<AsyncTests::Refresh>([](Tests::Accumulator* target)
                                                      { ScriptNullCheck(target)->m_Total = 7; });
    auto* accumulator = ScriptNew<Tests::Accumulator>();
    // Refresh returns void, so there is nothing to box and the result is null.
    EXPECT_EQ(nullptr, refresh->DynamicInvoke(args({accumulator})));
    EXPECT_EQ(7, accumulator->m_Total);
    EXPECT_EQ("System.InvalidCastException",
              RaisedClass([&] { refresh->DynamicInvoke(args({ScriptStringNew("x")})); }));
    // Null is a valid argument for a reference parameter, so the call goes ahead. The exception
    // comes from ScriptNullCheck inside the lambda and reaches the caller as it is, not inside
    // another exception.
    EXPECT_EQ("System.NullReferenceException",
              RaisedClass([&] { refresh->DynamicInvoke(args({nullptr})); }));
}
