// Virtual and interface dispatch, type tests, boxing, static constructors,
// exceptions and delegates.
#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/ScriptRuntime/ScriptMetadata.h"
#include "TestClasses.h"

#include <gtest/gtest.h>

#include <string>

namespace TraceTests
{
// The one interface hop in the Walker recursion. Helper reaches Step only through this type, so
// each level of the walk makes an interface call as well as a virtual one.
struct IStep : System::Object
{
    // The signature matches Walker::Step, which stands behind this method when the call goes
    // through the interface.
    ORVIX_INTERFACE_METHOD(Step, void(std::int32_t))
};
// Walk(n) -> Helper (direct) -> IStep.Step -> Walk(n - 1) ... -> Walk(0) raises.
struct Walker : System::Object
{
    // Counts from this declaration down to the raise in Walk_Impl, so the trace test can expect an
    // exact position. Adding or removing a line between the two changes the distance, and the
    // offset must change with it.
    static constexpr int kRaiseLine = __LINE__ + 5;
    // Callers use Walk, while the body is written as Walk_Impl. Both names matter to the trace
    // test: outer levels are expected as Walk, and the raising level as Walk_Impl.
    ORVIX_VIRTUAL(Walk)
    void Walk_Impl(std::int32_t depth)
    {
        // Ends the recursion. Depth drops by one per round, so the starting depth must not be
        // negative.
        if (depth == 0)
            ScriptRaise<System::InvalidOperationException>("deep enough");
        // Stops the build when kRaiseLine no longer points at the raise, instead of leaving a
        // puzzling string mismatch in the trace test. It has to stay directly below the raise.
        static_assert(kRaiseLine == __LINE__ - 1, "the raise is the line above");
        Helper(depth);
    }
    // Called directly, so it leaves no frame of its own in the expected trace. The cast to IStep
    // is what forces the next call through interface dispatch.
    void Helper(std::int32_t depth) { ScriptCast<IStep>(this)->Step(depth); }
    void Step(std::int32_t depth) { Walk(depth - 1); }
};
} // namespace TraceTests

using namespace Tests;

namespace
{

// Copies by length, one char per code unit, with no real encoding step. That is enough for ASCII
// text; a wider code unit would lose its upper bits. The string must not be null.
std::string Utf8(System::String* string)
{
    std::string out;
    for (std::int32_t i = 0; i < string->GetLength(); ++i)
        out += static_cast<char>(string->GetChars()[i]);
    return out;
}

TEST(ScriptDispatch, VirtualCallsReachTheMostDerivedOverride)
{
    Shape* square = ScriptNew<Square>(2.0f);
    Shape* circle = ScriptNew<Circle>(1.0f);
    EXPECT_EQ(4.0f, square->Area());
    EXPECT_EQ(3.0f, circle->Area());
    EXPECT_EQ("shape", Utf8(square->Name())) << "inherited implementation";
    EXPECT_EQ("circle", Utf8(circle->Name()));
    EXPECT_EQ("Tests.Square", Utf8(square->ToString())) << "System.Object's ToString";
    EXPECT_TRUE(square->Equals(square));
    EXPECT_FALSE(square->Equals(circle));

    // Looks the method up on the base class, where it is abstract, then resolves it against an
    // object. The result must belong to Circle, the object's own class, not to Shape.
    const ScriptMethod* area = ScriptClassFindMethod(ScriptClassOf<Shape>(), "Area", 0, 0);
    ASSERT_NE(nullptr, area);
    EXPECT_NE(0, area->flags & kScriptMethodAbstract);
    const ScriptMethod* resolved = ScriptResolveVirtualMethod(circle, area);
    EXPECT_EQ(ScriptClassOf<Circle>(), resolved->klass);
    // A method that is not virtual has nothing to resolve, so the very same pointer comes back.
    const ScriptMethod* nonVirtual = ScriptClassFindMethod(ScriptClassOf<Circle>(), "Size", 0, 0);
    EXPECT_EQ(nonVirtual, ScriptResolveVirtualMethod(circle, nonVirtual));
}

TEST(ScriptDispatch, InterfaceCallsUseImplicitAndExplicitImplementations)
{
    Square* square = ScriptNew<Square>(2.0f);
    Circle* circle = ScriptNew<Circle>(1.0f);
    auto* resizableSquare = ScriptCast<IResizable>(square);
    auto* resizableCircle = ScriptCast<IResizable>(circle);
    resizableSquare->Resize(3.0f);
    resizableCircle->Resize(5.0f);
    EXPECT_EQ(6.0f, resizableSquare->Size());
    EXPECT_EQ(5.0f, resizableCircle->Size()) << "Resize maps to ResizeRadius explicitly";

    // One interface method resolves to differently named bodies: Circle maps it explicitly, while
    // Square is matched by name.
    const ScriptMethod* resize = ScriptClassFindMethod(ScriptClassOf<IResizable>(), "Resize", 1, 0);
    ASSERT_NE(nullptr, resize);
    EXPECT_STREQ("ResizeRadius", ScriptResolveVirtualMethod(circle, resize)->name);
    EXPECT_STREQ("Resize", ScriptResolveVirtualMethod(square, resize)->name);

    // An object that does not implement the interface.
    System::Object* plain = ScriptNew<Accumulator>();
    // ScriptAs answers a failed test with null, whereas a call through the missing interface
    // raises. The extra parentheses below keep the comma in the template arguments from splitting
    // the macro's argument.
    EXPECT_EQ(nullptr, ScriptAs<IResizable>(plain));
    EXPECT_THROW((ScriptCallInterface<IResizable, float()>(plain, IResizable::s_SlotSize)),
                 ZolvacExceptionWrapper);
}

TEST(ScriptDispatch, TypeTestsAndCasts)
{
    System::Object* square = ScriptNew<Square>(1.0f);
    EXPECT_EQ(square, ScriptAs<Shape>(square));
    EXPECT_EQ(nullptr, ScriptAs<Circle>(square));
    EXPECT_EQ(nullptr, ScriptAs<Shape>(nullptr));
    EXPECT_EQ(nullptr, ScriptCast<Circle>(nullptr)) << "null casts to anything";
    try
    {
        ScriptCast<Circle>(square);
        FAIL() << "no exception";
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        auto* invalidCast = ScriptCatch<System::InvalidCastException>(wrapper);
        ASSERT_NE(nullptr, invalidCast);
        EXPECT_EQ("Unable to cast object of type 'Tests.Square' to type 'Tests.Circle'.",
                  Utf8(invalidCast->get_Message()));
    }
    // The null keeps its static type, so the check and the virtual call compile as they would for
    // a real object and must raise at run time.
    Square* nothing = nullptr;
    EXPECT_THROW(ScriptNullCheck(nothing), ZolvacExceptionWrapper);
    EXPECT_THROW(ScriptCallVirtual<float()>(nothing, Shape::s_SlotArea), ZolvacExceptionWrapper);
    EXPECT_THROW(ScriptAllocate<Shape>(), ZolvacExceptionWrapper) << "abstract";
}

TEST(ScriptDispatch, BoxingCopiesValuesAndUnboxingChecksTheClass)
{
    Vec2 value{1.0f, 2.0f};
    System::Object* box = ScriptBoxValue(value);
    // Changing the original after boxing shows whether the box shares storage: it must still read
    // 1, not 9.
    value.x = 9.0f;
    EXPECT_EQ(ScriptClassOf<Vec2>(), box->GetClass());
    EXPECT_EQ(1.0f, ScriptUnbox<Vec2>(box).x) << "the box holds a copy";
    EXPECT_TRUE(box->Equals(ScriptBoxValue(Vec2{1.0f, 2.0f}))) << "value equality";

    System::Object* mode = ScriptBoxValue(Mode::On);
    EXPECT_EQ(1, ScriptUnbox<std::int32_t>(mode)) << "an enumeration unboxes as its integer";
    EXPECT_EQ(Mode::On, ScriptUnbox<Mode>(ScriptBoxValue(std::int32_t{1})));
    // float is as wide as std::int32_t, yet unboxing fails, so the check goes by class and not by
    // size.
    EXPECT_THROW(ScriptUnbox<float>(mode), ZolvacExceptionWrapper);
    EXPECT_THROW(ScriptUnbox<std::int32_t>(nullptr), ZolvacExceptionWrapper);
    Square* square = ScriptNew<Square>(1.0f);
    EXPECT_EQ(square, ScriptBoxValue(square)) << "references are not boxed";
}

TEST(ScriptClassInit, StaticConstructorRunsOnceOnFirstUse)
{
    // Static state lasts for the whole process, so the constructor may already have run. The
    // difference may be 0 or 1, but the total must be exactly 1 after two calls and an allocation.
    const int runsBefore = Counter::s_ConstructorRuns;
    EXPECT_EQ(42, Counter::GetValue());
    EXPECT_EQ(42, Counter::GetValue());
    ScriptAllocate<Counter>();
    EXPECT_LE(Counter::s_ConstructorRuns - runsBefore, 1);
    EXPECT_EQ(1, Counter::s_ConstructorRuns);
}

TEST(ScriptClassInit, AFailedStaticConstructorRaisesTypeInitializationEveryTime)
{
    // The second round shows that a failed initializer stays failed: the same exception type and
    // message must appear again. The inner exception is checked on the first round only.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        try
        {
            ScriptAllocate<BrokenInit>();
            FAIL() << "no exception";
        }
        catch (const ZolvacExceptionWrapper& wrapper)
        {
            auto* failure = ScriptCatch<System::TypeInitializationException>(wrapper);
            ASSERT_NE(nullptr, failure) << attempt;
            EXPECT_EQ("The type initializer for 'Tests.BrokenInit' threw an exception.",
                      Utf8(failure->get_Message()));
            if (attempt == 0)
            {
                ASSERT_NE(nullptr, failure->m_InnerException);
                EXPECT_EQ("static set-up failed", Utf8(failure->m_InnerException->get_Message()));
            }
        }
    }
}

TEST(ScriptException, RaisedExceptionsCarryTheirObjectThroughNativeFrames)
{
    // Declared outside the try block so the handler can compare pointers: the wrapper must carry
    // this very object, not a copy.
    System::Exception* raised = nullptr;
    try
    {
        raised = ScriptExceptionNew(ScriptClassOf<System::ArgumentException>(), "bad value");
        ScriptRaise(raised);
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        EXPECT_EQ(raised, wrapper.GetException());
        EXPECT_NE(nullptr, ScriptCatch<System::SystemException>(wrapper)) << "catch by base class";
        // ScriptCatch returns null when the class does not match, which lets a handler test
        // several types in turn.
        EXPECT_EQ(nullptr, ScriptCatch<System::NullReferenceException>(wrapper));
        EXPECT_EQ("System.ArgumentException: bad value", Utf8(wrapper.GetException()->ToString()));
    }
    // throw null raises NullReferenceException.
    try
    {
        ScriptRaise(nullptr);
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        EXPECT_NE(nullptr, ScriptCatch<System::NullReferenceException>(wrapper));
    }
    // An exception without a message reports its type.
    System::Exception* plain = ScriptExceptionNew(ScriptClassOf<System::Exception>(), nullptr);
    EXPECT_EQ("Exception of type 'System.Exception' was thrown.", Utf8(plain->get_Message()));
}

TEST(ScriptDelegate, InvokesEveryEntryInOrderAndReturnsTheLastResult)
{
    Accumulator* first = ScriptNew<Accumulator>();
    Accumulator* second = ScriptNew<Accumulator>();
    second->m_Total = 100;
    IntCallback* toFirst = ScriptDelegateNew<IntCallback, &Accumulator::AddTo>(first);
    IntCallback* toSecond = ScriptDelegateNew<IntCallback, &Accumulator::AddTo>(second);
    // Twice is bound without a target, unlike AddTo, which needs an Accumulator to add to.
    IntCallback* twice = ScriptDelegateNew<IntCallback, &Accumulator::Twice>(nullptr);
    EXPECT_EQ(first, toFirst->get_Target());
    ASSERT_NE(nullptr, toFirst->m_Method);
    EXPECT_STREQ("AddTo", toFirst->m_Method->name);

    // The entries run as first, second, twice. Invoke(5) brings the totals to 0 + 5 = 5 and 100 +
    // 5 = 105, and returns 2 * 5 = 10 from the last entry.
    IntCallback* all = ScriptDelegateCombine(ScriptDelegateCombine(toFirst, toSecond), twice);
    EXPECT_EQ(10, all->Invoke(5)) << "the last entry's result";
    EXPECT_EQ(5, first->m_Total);
    EXPECT_EQ(105, second->m_Total);

    // Removing the middle entry keeps the others in order.
    IntCallback* withoutSecond = ScriptDelegateRemove(all, toSecond);
    // Only first and twice remain, so first goes from 5 to 6 while second stays at 105.
    withoutSecond->Invoke(1);
    EXPECT_EQ(6, first->m_Total);
    EXPECT_EQ(105, second->m_Total);
    // The delegate to remove has the same method but a new target, so it matches no entry and the
    // same pointer comes back.
    EXPECT_EQ(all, ScriptDelegateRemove(all, ScriptDelegateNew<IntCallback, &Accumulator::AddTo>(
                                                 ScriptNew<Accumulator>())))
        << "absent entries leave the delegate as it was";
    // Removing the only entry leaves null, not an empty delegate. Combining with null likewise
    // returns the other operand itself.
    EXPECT_EQ(nullptr, ScriptDelegateRemove(toFirst, toFirst));
    EXPECT_EQ(toFirst, ScriptDelegateCombine<IntCallback>(nullptr, toFirst));

    // Equality: same type, targets and methods.
    EXPECT_TRUE(toFirst->Equals(ScriptDelegateNew<IntCallback, &Accumulator::AddTo>(first)));
    EXPECT_FALSE(toFirst->Equals(toSecond));
}

TEST(ScriptDelegate, ReflectionBindingChecksTheSignatureAndTarget)
{
    ScriptClass* callback = ScriptClassOf<IntCallback>();
    const ScriptMethod* addTo = ScriptClassFindMethod(ScriptClassOf<Accumulator>(), "AddTo", 1, 0);
    Accumulator* target = ScriptNew<Accumulator>();
    // Binds from run-time metadata instead of template arguments, so signature and target can only
    // be checked when the call is made. The result comes back as a more general type, hence the
    // cast.
    auto* bound = static_cast<IntCallback*>(ScriptDelegateNew(callback, target, addTo));
    EXPECT_EQ(3, bound->Invoke(3));
    EXPECT_THROW(ScriptDelegateNew(callback, nullptr, addTo), ZolvacExceptionWrapper)
        << "an instance method needs a target";
    const ScriptMethod* area = ScriptClassFindMethod(ScriptClassOf<Shape>(), "Area", 0, 0);
    // The target is a valid Square, so only the signature can be at fault: Area takes no argument,
    // while the callback takes one.
    EXPECT_THROW(ScriptDelegateNew(callback, ScriptNew<Square>(1.0f), area), ZolvacExceptionWrapper)
        << "signature mismatch";
}
} // namespace

namespace
{
ORVIX_SCRIPT_CLASS(TraceTests::IStep, "Tests.dll", "TraceTests") { ORVIX_INTERFACE_METHODS(Step); }
ORVIX_SCRIPT_CLASS(TraceTests::Walker, "Tests.dll", "TraceTests")
{
    // Helper's cast to IStep depends on this declaration; the C++ struct itself does not derive
    // from IStep.
    builder.Interface<TraceTests::IStep>();
    ORVIX_VIRTUALS(Walk);
    ORVIX_METHODS(Helper, Step);
}

TEST(ScriptStackTrace, VirtualAndInterfaceCallsRecordTheirFrames)
{
    auto* walker = ScriptNew<TraceTests::Walker>();
    std::string trace;
    try
    {
        // Walk(2) leads through Step(2), Walk(1) and Step(1) to Walk(0), which raises. The trace
        // lists them innermost first, giving one Walk_Impl entry followed by two Step and Walk
        // pairs.
        walker->Walk(2);
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        trace = Utf8(wrapper.GetException()->get_StackTrace());
    }
    // The raising body with its position, once: it is the innermost Walk.
    EXPECT_EQ("  at TraceTests.Walker.Walk_Impl(int32_t) in " __FILE__ ":" +
                  std::to_string(TraceTests::Walker::kRaiseLine) +
                  "\n"
                  "  at TraceTests.Walker.Step ()\n"
              "  at TraceTests.Walker.Walk ()\n"
              "  at TraceTests.Walker.Step ()\n"
              "  at TraceTests.Walker.Walk ()\n",
              trace);

    // The frames left as the exception unwound: a raise here has none.
    try
    {
        ScriptRaise<System::InvalidOperationException>("top");
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        trace = Utf8(wrapper.GetException()->get_StackTrace());
    }
    // A frame left behind by the first exception would show up here as a Walker entry.
    EXPECT_EQ(std::string::npos, trace.find("Walker")) << trace;
}
} // namespace
