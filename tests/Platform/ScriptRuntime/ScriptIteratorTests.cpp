// Iterator methods in both forms (IEnumerator and IEnumerator<T>) and
// foreach over enumerators: what each step yields, typed and untyped reads,
// and that stepping allocates nothing.
#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/Internal/GCBackend.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"

#include <gtest/gtest.h>

#include <string>

namespace IteratorTests
{
// A small value type with two fields, so that a yield has to box something other than a primitive.
struct Pair
{
    std::int32_t a;
    std::int32_t b;
};

// IEnumerator Mixed() { yield return 7; yield return new Pair{1, 2}; yield return "x"; yield return null; }
struct Mixed : ScriptIterator
{
    bool MoveNext_Impl()
    {
        ORVIX_ITERATOR_BEGIN
        ORVIX_YIELD(std::int32_t{7});
        // The extra parentheses are needed: braces do not protect a comma from the preprocessor,
        // which would otherwise split Pair{1, 2} into two macro arguments.
        ORVIX_YIELD((Pair{1, 2}));
        ORVIX_YIELD(ORVIX_STR("x"));
        ORVIX_YIELD(nullptr);
        ORVIX_ITERATOR_END
    }
};

// IEnumerator Count(int n) { for (int i = 0; i < n; ++i) yield return i; }
struct Count : ScriptIterator
{
    // Set by the caller after creation and before the first step.
    std::int32_t m_Count;
    // The loop index is a field because each step is a separate call of MoveNext_Impl, and a local
    // would be lost between two steps.
    std::int32_t m_Index;
    bool MoveNext_Impl()
    {
        ORVIX_ITERATOR_BEGIN
        for (m_Index = 0; m_Index < m_Count; ++m_Index)
            ORVIX_YIELD(m_Index);
        ORVIX_ITERATOR_END
    }
};

// IEnumerator<int> Squares(int n) { for (int i = 1; i <= n; ++i) yield return i * i; }
struct Squares : ScriptIteratorOf<std::int32_t>
{
    // With 3 here the sequence is 1, 4, 9, since the index runs from 1 up to and including the
    // count.
    std::int32_t m_Count;
    std::int32_t m_Index;
    bool MoveNext_Impl()
    {
        ORVIX_ITERATOR_BEGIN
        for (m_Index = 1; m_Index <= m_Count; ++m_Index)
            ORVIX_YIELD(m_Index * m_Index);
        ORVIX_ITERATOR_END
    }
};

// IEnumerator<string> Words() { yield return "a"; yield return "b"; }
struct Words : ScriptIteratorOf<System::String*>
{
    bool MoveNext_Impl()
    {
        ORVIX_ITERATOR_BEGIN
        ORVIX_YIELD(ORVIX_STR("a"));
        ORVIX_YIELD(ORVIX_STR("b"));
        ORVIX_ITERATOR_END
    }
};
} // namespace IteratorTests

using namespace IteratorTests;
using IntEnumerator = System::Collections::Generic::IEnumerator<std::int32_t>;

namespace
{
ORVIX_SCRIPT_CLASS(Pair, "Tests.dll", "IteratorTests") { ORVIX_FIELDS(a, b); }
ORVIX_SCRIPT_CLASS(Mixed, "Tests.dll", "IteratorTests")
{
    // Must name the same base as the C++ struct, so that script casts agree with the real layout.
    builder.Parent<ScriptIterator>();
    ORVIX_OVERRIDES(MoveNext);
}
ORVIX_SCRIPT_CLASS(Count, "Tests.dll", "IteratorTests")
{
    builder.Parent<ScriptIterator>();
    ORVIX_OVERRIDES(MoveNext);
}
ORVIX_SCRIPT_CLASS(Squares, "Tests.dll", "IteratorTests")
{
    // The parent is the int form of the iterator, matching the struct. The tests cast Squares both
    // to the typed and to the untyped enumerator.
    builder.Parent<ScriptIteratorOf<std::int32_t>>();
    ORVIX_OVERRIDES(MoveNext);
}
ORVIX_SCRIPT_CLASS(Words, "Tests.dll", "IteratorTests")
{
    builder.Parent<ScriptIteratorOf<System::String*>>();
    ORVIX_OVERRIDES(MoveNext);
}

// Takes a plain function pointer, so the lambdas passed in cannot capture and get their object
// through the argument.
std::string RaisedClass(void (*call)(System::Object*), System::Object* argument)
{
    try
    {
        call(argument);
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        const std::string what = wrapper.what();
        // Cuts at the first colon, which leaves the class name in front of the message. Without a
        // colon, find gives npos and the whole text is returned.
        return what.substr(0, what.find(':'));
    }
    return "";
}

TEST(ScriptIterators, YieldedValuesReadAsObjectsKeepTheirBoxes)
{
    auto* mixed = ScriptNew<Mixed>();
    auto* enumerator = ScriptCast<System::Collections::IEnumerator>(mixed);
    ASSERT_TRUE(enumerator->MoveNext());
    // Kept across later steps, to show below that its box still reads 7 after the next value was
    // boxed.
    System::Object* seven = enumerator->get_Current();
    EXPECT_EQ(7, ScriptUnbox<std::int32_t>(seven));
    EXPECT_EQ(seven, enumerator->get_Current()) << "one box per step, as a boxed field would be";
    ASSERT_TRUE(enumerator->MoveNext());
    EXPECT_EQ(2, ScriptUnbox<Pair>(enumerator->get_Current()).b);
    EXPECT_EQ(7, ScriptUnbox<std::int32_t>(seven)) << "an earlier box is not reused";
    ASSERT_TRUE(enumerator->MoveNext());
    // A string is already an object, so it comes back as it was yielded and needs no unboxing.
    EXPECT_EQ("x", ScriptStringToUTF8(static_cast<System::String*>(enumerator->get_Current())));
    ASSERT_TRUE(enumerator->MoveNext());
    // A yielded null is a real element: MoveNext was true for it. The null read after the end
    // looks the same, so only MoveNext tells them apart.
    EXPECT_EQ(nullptr, enumerator->get_Current());
    EXPECT_FALSE(enumerator->MoveNext());
    EXPECT_EQ(nullptr, enumerator->get_Current());
}

TEST(ScriptIterators, TypedForeachConvertsEachElementAsACastWould)
{
    auto* count = ScriptNew<Count>();
    count->m_Count = 4;
    std::int32_t sum = 0;
    for (std::int32_t step : ScriptEnumerate<std::int32_t>(count))
        sum += step;
    // Four steps give 0 + 1 + 2 + 3 = 6.
    EXPECT_EQ(6, sum);

    // foreach (string s in Mixed()): the first element is an int.
    EXPECT_EQ("System.InvalidCastException",
              RaisedClass(
                  [](System::Object* mixed)
                  {
                      // The sequence does contain a string, but conversion happens element by
                      // element, so the loop fails on the 7 before it gets there.
                      for (System::String* text : ScriptEnumerate<System::String*>(mixed))
                          (void)text;
                  },
                  ScriptNew<Mixed>()));
    // There is no loop in this lambda, so the null is caught when the enumeration is set up and
    // not at the first step. The string case below fails at the same point.
    EXPECT_EQ("System.NullReferenceException",
              RaisedClass([](System::Object* none) { (void)ScriptEnumerate(none); }, nullptr));
    EXPECT_EQ("System.InvalidCastException",
              RaisedClass([](System::Object* text) { (void)ScriptEnumerate(text); },
                          ORVIX_STR("not an enumerator")));
}

TEST(ScriptIterators, GenericIteratorServesBothInterfaces)
{
    auto* squares = ScriptNew<Squares>();
    squares->m_Count = 3;
    auto* generic = ScriptCast<IntEnumerator>(squares);
    // Steps through the untyped interface and reads through the typed one: both views share the
    // position of one object.
    ASSERT_TRUE(ScriptCast<System::Collections::IEnumerator>(squares)->MoveNext());
    EXPECT_EQ(1, generic->get_Current());
    ASSERT_TRUE(squares->MoveNext());
    // The second step was made on the object itself, and the untyped read gives 2 * 2 = 4 in a
    // box.
    EXPECT_EQ(4, ScriptUnbox<std::int32_t>(
                     ScriptCast<System::Collections::IEnumerator>(squares)->get_Current()));
    std::string rest;
    // An enumeration goes on from where the iterator stands. 1 and 4 are already consumed, so 9 is
    // the one value left.
    for (std::int32_t value : ScriptEnumerate<std::int32_t>(squares))
        rest += std::to_string(value) + " ";
    EXPECT_EQ("9 ", rest);
    EXPECT_FALSE(generic->MoveNext()) << "stays finished";
    EXPECT_EQ("System.NotSupportedException",
              RaisedClass([](System::Object* it)
                          { ScriptCast<System::Collections::IEnumerator>(it)->Reset(); },
                          squares));

    std::string words;
    for (System::Object* word : ScriptEnumerate(ScriptNew<Words>()))
        words += ScriptStringToUTF8(static_cast<System::String*>(word));
    EXPECT_EQ("ab", words);
    EXPECT_TRUE(ScriptClassIsSubclassOf(ScriptClassOf<Squares>(),
                                        ScriptClassOf<System::IDisposable>()));
}

TEST(ScriptIterators, SteppingToTheEndAllocatesNothing)
{
    // The collector's count is process-wide and moves when any thread
    // refills a free list, so a pass that allocates nothing shows it in one
    // of a few attempts; a pass that allocates never does.
    std::size_t allocated = 0;
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        // New iterators for each attempt, since a finished one does not start again. They are
        // created before the baseline is read, so their own memory is not counted.
        auto* count = ScriptNew<Count>();
        count->m_Count = 1000;
        auto* squares = ScriptNew<Squares>();
        squares->m_Count = 1000;
        const std::size_t before = GC_get_total_bytes();
        std::int64_t sum = 0;
        for (std::int32_t step : ScriptEnumerate<std::int32_t>(count))
            sum += step;
        for (std::int32_t step : ScriptEnumerate<std::int32_t>(squares))
            sum += step;
        allocated = GC_get_total_bytes() - before;
        // 0 to 999 add up to 499500, and the squares of 1 to 1000 to 1000 * 1001 * 2001 / 6 =
        // 333833500. The check also proves that both loops ran to the end.
        EXPECT_EQ(499500 + 333833500, sum);
        if (allocated == 0)
            break;
    }
    // Sees the attempt that measured zero, or the last one if none did.
    EXPECT_EQ(0u, allocated);
}
} // namespace
