// The base library as script code uses it: number formats and parsing,
// string members, composite formats, StringBuilder, the generic collections
// and foreach over them, enumerations, iterators and closures.
#include "tests/Platform/ScriptRuntime/TestClasses.h"

#include "Platform/ScriptRuntime/BaseLibrary/AppDomain.h"
#include "Platform/ScriptRuntime/BaseLibrary/ArrayListHashtable.h"
#include "Platform/ScriptRuntime/BaseLibrary/Attribute.h"
#include "Platform/ScriptRuntime/BaseLibrary/CollectionInterfaces.h"
#include "Platform/ScriptRuntime/BaseLibrary/DateTime.h"
#include "Platform/ScriptRuntime/BaseLibrary/Dictionary.h"
#include "Platform/ScriptRuntime/BaseLibrary/Encoding.h"
#include "Platform/ScriptRuntime/BaseLibrary/Enum.h"
#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/BaseLibrary/Random.h"
#include "Platform/ScriptRuntime/BaseLibrary/Regex.h"
#include "Platform/ScriptRuntime/BaseLibrary/StackAndQueue.h"
#include "Platform/ScriptRuntime/BaseLibrary/StringBuilder.h"
#include "Platform/ScriptRuntime/BaseLibrary/StringComparer.h"
#include "Platform/ScriptRuntime/BaseLibrary/StringReader.h"
#include "Platform/ScriptRuntime/BaseLibrary/Threading.h"
#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace System::Collections::Generic;
using System::String;

namespace Library
{
// Red is 0 and Green is 1, then the values jump to 5. The gap gives the enum tests an undefined
// value, 3, which has to print as a number.
enum class Color : std::int32_t
{
    Red,
    Green,
    Blue = 5,
};

// Each value but None is a bit of its own, so sums name combinations: 5 is Read and Execute. Bit 8
// has no name, which the test with the value 9 relies on.
enum class Access : std::uint8_t
{
    None = 0,
    Read = 1,
    Write = 2,
    Execute = 4,
};

// IEnumerator Countdown(int from) { for (int i = from; i > 0; --i) yield return i; }
struct Countdown : ScriptIterator
{
    // The starting number, set by the creator before the first step, since the loop reads it when
    // the body first runs.
    std::int32_t m_From;
    // The loop counter is a field because MoveNext_Impl returns at each yield; a local variable
    // would lose its value between two steps.
    std::int32_t m_Left;
    bool MoveNext_Impl()
    {
        // Everything between the begin and end macros is resumed where the last yield left it, so
        // any value needed after a yield has to live in a field.
        ORVIX_ITERATOR_BEGIN
        for (m_Left = m_From; m_Left > 0; --m_Left)
            ORVIX_YIELD(m_Left);
        // Reached once m_Left is down to 0. The iterator may mix types, as each step is handed out
        // as an object: numbers first, then this string.
        ORVIX_YIELD(ORVIX_STR("liftoff"));
        ORVIX_ITERATOR_END
    }
};
} // namespace Library

using namespace Library;

namespace
{
ORVIX_SCRIPT_CLASS(Color, "Tests.dll", "Library")
{
    // Text conversion and parsing work from the names listed here, so a value added to the enum
    // has to be added to this list too.
    ORVIX_ENUM_VALUES(Red, Green, Blue);
}
ORVIX_SCRIPT_CLASS(Access, "Tests.dll", "Library")
{
    // Marks the enum as a set of flags. The tests expect its combined values as lists of names, so
    // that 3 reads "Read, Write".
    builder.Attribute<System::FlagsAttribute>();
    ORVIX_ENUM_VALUES(None, Read, Write, Execute);
}
struct AnnotatedChild : Tests::Annotated
{
};
// The child registers no attribute of its own, so the reflection test can find the marker on it
// only by searching the base class.
ORVIX_SCRIPT_CLASS(AnnotatedChild, "Tests.dll", "Library")
{
    builder.Parent<Tests::Annotated>();
}
ORVIX_SCRIPT_CLASS(Countdown, "Tests.dll", "Library")
{
    // The parent brings in the interfaces: the iterator test casts a Countdown to IEnumerator and
    // to IDisposable.
    builder.Parent<ScriptIterator>();
    // Makes a MoveNext called through the interface arrive at the MoveNext_Impl written above.
    ORVIX_OVERRIDES(MoveNext);
}

TEST(ScriptNumbers, StandardAndCustomFormats)
{
    struct Case
    {
        double value;
        // Each value is stored as a double; this flag says whether it is formatted as a float,
        // which shows fewer digits.
        bool isSingle;
        const char* format;
        const char* expected;
    };
    // The rows sit at the edges of the formats. The double written 2.675 is slightly below that
    // number, yet F2 must give 2.68, so rounding goes by the decimal digits. -0.001 loses its sign
    // once it rounds to zero. E2 writes three exponent digits where the general form writes two,
    // and the general form turns to an exponent between 0.0001 and 0.00001. In "+0;-0" the part
    // after the semicolon serves negative numbers.
    const Case cases[] = {
        {12.345, true, "F2", "12.35"},
        {2.675, false, "F2", "2.68"},
        {-0.001, false, "F2", "0.00"},
        {1234567.891, false, "N0", "1,234,568"},
        {1234.5, false, "N2", "1,234.50"},
        {0.256, false, "P1", "25.6 %"},
        {1234.5678, false, "E2", "1.23E+003"},
        {0.1f + 0.2f, true, "", "0.3"},
        {1e20, false, "", "1E+20"},
        {0.00001, false, "G", "1E-05"},
        {0.0001, false, "G", "0.0001"},
        {3.14159, false, "0.00", "3.14"},
        {3.1, false, "0.##", "3.1"},
        {1234567.0, false, "#,##0", "1,234,567"},
        {7.0, false, "000", "007"},
        {-5.0, false, "+0;-0", "-5"},
        {5.0, false, "+0;-0", "+5"},
        {0.5, false, "0%", "50%"},
        {0.1, false, "R", "0.1"},
        {300.0f, true, "", "300"},
    };
    for (const Case& c : cases)
    {
        // The cast back to float selects the single-precision overload; without it each row would
        // be formatted as a double.
        String* text = c.isSingle ? ScriptToString(static_cast<float>(c.value), c.format)
                                  : ScriptToString(c.value, c.format);
        EXPECT_EQ(c.expected, Text(text)) << c.value << " as " << c.format;
    }
    EXPECT_EQ("NaN", Text(ScriptToString(std::nan(""))));
    EXPECT_EQ("-Infinity", Text(ScriptToString(-HUGE_VAL)));

    // D gives a least number of digits, and the sign is not counted: -42 with D3 is "-042", four
    // characters.
    EXPECT_EQ("07", Text(ScriptToString(7, "D2")));
    EXPECT_EQ("-042", Text(ScriptToString(-42, "D3")));
    // Hexadecimal shows the two's complement bits at the width of the type, so a 32-bit -1 has
    // eight digits. The case of the letter in the format decides the case of the digits.
    EXPECT_EQ("FFFFFFFF", Text(ScriptToString(-1, "X")));
    EXPECT_EQ("00ff", Text(ScriptToString(std::uint8_t{255}, "x4")));
    // The smallest 64-bit value has no positive counterpart in its own type, so a conversion that
    // simply negated it would overflow.
    EXPECT_EQ("-9223372036854775808", Text(ScriptToString(INT64_MIN)));
    EXPECT_EQ("1,000", Text(ScriptToString(1000, "N0")));
    // D is meant for integers and is refused for a floating-point value. substr(7) cuts off
    // "System.", which is seven characters long.
    EXPECT_EQ("FormatException", RaisedClass([] { ScriptToString(1.5, "D2"); }).substr(7));
}

TEST(ScriptNumbers, ParseAndTryParse)
{
    // Spaces on both sides are skipped and a leading sign is accepted.
    EXPECT_EQ(-123, ScriptParse<std::int32_t>(ORVIX_STR("  -123 ")));
    EXPECT_EQ(2147483647, ScriptParse<std::int32_t>(ORVIX_STR("2147483647")));
    // Written as a subtraction because 2147483648 does not fit in an int as a literal, so its
    // negation would have a wider type.
    EXPECT_EQ(-2147483647 - 1, ScriptParse<std::int32_t>(ORVIX_STR("-2147483648")));
    // Thousands separators are accepted when parsing a double.
    EXPECT_EQ(1234.5, ScriptParse<double>(ORVIX_STR("1,234.5")));
    EXPECT_FLOAT_EQ(-0.025f, ScriptParse<float>(ORVIX_STR("-2.5e-2")));
    EXPECT_TRUE(std::isinf(ScriptParse<double>(ORVIX_STR("Infinity"))));

    // Text that is no integer is a format error, and that includes a lone sign and a fraction. A
    // well-formed number that does not fit is an overflow instead: 2147483648 is one above the
    // largest int.
    const struct
    {
        const char* text;
        const char* raised;
    } failures[] = {
        {"12a", "System.FormatException"},          {"", "System.FormatException"},
        {"1.5", "System.FormatException"},          {"-", "System.FormatException"},
        {"2147483648", "System.OverflowException"},
    };
    for (const auto& failure : failures)
    {
        EXPECT_EQ(failure.raised,
                  RaisedClass([&] { ScriptParse<std::int32_t>(ScriptStringNew(failure.text)); }))
            << failure.text;
    }
    // The range checked is that of the target type: 256 is one more than a byte holds.
    EXPECT_EQ("System.OverflowException",
              RaisedClass([] { ScriptParse<std::uint8_t>(ORVIX_STR("256")); }));
    EXPECT_EQ("System.ArgumentNullException",
              RaisedClass([] { ScriptParse<std::int32_t>(nullptr); }));

    // Starts at 5 so that the check after the failed parse can tell that the value was set to 0
    // and not left alone.
    std::int32_t value = 5;
    EXPECT_FALSE(ScriptTryParse(ORVIX_STR("x"), value));
    EXPECT_EQ(0, value);
    EXPECT_TRUE(ScriptTryParse(ORVIX_STR("+17"), value));
    EXPECT_EQ(17, value);
    float ratio = 0;
    // An exponent mark needs digits after it.
    EXPECT_FALSE(ScriptTryParse(ORVIX_STR("1e"), ratio));
    // Null counts as a failed try, whereas ScriptParse raises ArgumentNullException for it.
    EXPECT_FALSE(ScriptTryParse(nullptr, ratio));
}

TEST(ScriptStrings, SearchSliceEditSplitJoinCompare)
{
    // Trimmed, this is "Lap 3 of 10", eleven characters: the 3 stands at index 4, "of" at 6 and
    // the last 0 at 10. The positions below count from there.
    String* text = ORVIX_STR("  Lap 3 of 10  ");
    String* trimmed = text->Trim();
    EXPECT_EQ("Lap 3 of 10", Text(trimmed));
    EXPECT_EQ("Lap 3 of 10  ", Text(text->TrimStart()));
    EXPECT_EQ(4, trimmed->IndexOf(u'3'));
    EXPECT_EQ(6, trimmed->IndexOf(ORVIX_STR("of")));
    // The search respects case, so "lap" is not found in "Lap".
    EXPECT_EQ(-1, trimmed->IndexOf(ORVIX_STR("lap")));
    EXPECT_EQ(10, trimmed->LastIndexOf(u'0'));
    // The second argument is a length and not an end: four characters from index 4 are "3 of".
    EXPECT_EQ("3 of", Text(trimmed->Substring(4, 4)));
    EXPECT_EQ("10", Text(trimmed->Substring(9)));
    EXPECT_TRUE(trimmed->StartsWith(ORVIX_STR("Lap")));
    EXPECT_TRUE(trimmed->EndsWith(ORVIX_STR("10")));
    EXPECT_TRUE(trimmed->Contains(ORVIX_STR(" of ")));
    EXPECT_EQ("Lap 3 / 10", Text(trimmed->Replace(ORVIX_STR("of"), ORVIX_STR("/"))));
    EXPECT_EQ("Lap_3_of_10", Text(trimmed->Replace(u' ', u'_')));
    EXPECT_EQ("LAP 3 OF 10", Text(trimmed->ToUpperInvariant()));
    // Case mapping goes beyond ASCII: the accented capitals are lowered too.
    EXPECT_EQ("\u00E9t\u00E9", Text(ScriptStringNew("\u00C9T\u00C9")->ToLowerInvariant()));
    // The number is the total width, not the amount of padding: one character padded to 4 gets
    // three dots.
    EXPECT_EQ("...7", Text(ORVIX_STR("7")->PadLeft(4, u'.')));
    EXPECT_EQ("7   ", Text(ORVIX_STR("7")->PadRight(4)));

    // Two separators in a row enclose an empty part, which is kept: there are four parts, and
    // joining them again gives the double dash.
    ScriptArray<String*>* parts = ORVIX_STR("a,b,,c")->Split(u',');
    ASSERT_EQ(4, parts->Length());
    EXPECT_EQ("", Text(parts->At(2)));
    EXPECT_EQ("a-b--c", Text(String::Join(ORVIX_STR("-"), parts)));
    EXPECT_EQ("1, two, 3", Text(String::Join(ORVIX_STR(", "), 1, "two", 3)));

    // Compare looks at the letters without case first and uses case just to break a tie.
    // CompareOrdinal compares character codes, so there "a" (97) comes after "B" (66).
    EXPECT_LT(String::Compare(ORVIX_STR("apple"), ORVIX_STR("Banana")), 0) << "case-blind first";
    EXPECT_LT(String::Compare(ORVIX_STR("a"), ORVIX_STR("A")), 0) << "lower case first on a tie";
    EXPECT_EQ(0, String::Compare(ORVIX_STR("ABC"), ORVIX_STR("abc"), true));
    EXPECT_GT(String::CompareOrdinal(ORVIX_STR("a"), ORVIX_STR("B")), 0);

    // Start 5 plus length 20 runs past the eleven characters. The request is refused rather than
    // cut short.
    EXPECT_EQ("System.ArgumentOutOfRangeException",
              RaisedClass([&] { trimmed->Substring(5, 20); }));
    EXPECT_EQ("System.ArgumentNullException", RaisedClass([&] { trimmed->IndexOf(nullptr); }));
}

TEST(ScriptStrings, ConcatFormatAndStringBuilder)
{
    // Each part is turned into text as script code would do it: true becomes "True", and the null
    // adds nothing and raises nothing.
    EXPECT_EQ("Racer 3: 1.5 True x", Text(String::Concat("Racer ", 3, ": ", 1.5f, " ", true,
                                                         nullptr, String::get_Empty(), " x")));
    EXPECT_EQ("Green", Text(String::Concat(Color::Green)));

    // A positive width aligns right and a negative one left: 42 in {0,5} gets three spaces before
    // it, 7.50 in {1,-6:F2} two after it. Doubled braces print as single ones.
    EXPECT_EQ("[   42|7.50  |{x}]", Text(String::Format("[{0,5}|{1,-6:F2}|{{x}}]", 42, 7.5)));
    EXPECT_EQ("Blue 005 Read, Write",
              Text(String::Format("{0} {1:D3} {2}", Color::Blue, 5, static_cast<Access>(3))));
    // Boxed floating-point numbers print their value without a format too.
    EXPECT_EQ("2.5 -0.125 1E+20", Text(String::Format("{0} {1} {2}", 2.5f, -0.125, 1e20f)));
    EXPECT_EQ("0.1", Text(ScriptBoxValue(0.1f)->ToString()));
    // With one argument the only valid index is 0, so {1} is refused; so are a placeholder left
    // open and a closing brace on its own.
    EXPECT_EQ("System.FormatException", RaisedClass([] { String::Format("{1}", 1); }));
    EXPECT_EQ("System.FormatException", RaisedClass([] { String::Format("{0", 1); }));
    EXPECT_EQ("System.FormatException", RaisedClass([] { String::Format("}", 1); }));

    auto* builder = ScriptNew<System::Text::StringBuilder>();
    // Forty numbers with their commas make 110 characters, added in eighty small steps.
    for (std::int32_t i = 0; i < 40; ++i)
        builder->Append(i)->Append(u',');
    builder->AppendFormat("|{0:N1}", 1234.56)->AppendLine(ORVIX_STR("!"));
    // The calls run from left to right: once ">" stands in front, index 1 is where the "0,"
    // begins, so removing two characters leaves ">1,2,3".
    builder->Insert(0, ORVIX_STR(">"))->Remove(1, 2);
    const std::string built = Text(builder->ToString());
    EXPECT_EQ(">1,2,3", built.substr(0, 6));
    // The expected tail is thirteen characters long with its line end, which is a bare "\n". N1
    // rounds 1234.56 to 1,234.6.
    EXPECT_EQ("39,|1,234.6!\n", built.substr(built.size() - 13));
    // The two lengths can be compared because the text is plain ASCII, one byte for each
    // character.
    EXPECT_EQ(static_cast<std::int32_t>(built.size()), builder->get_Length());
    // Clear leaves the builder usable: the same object is appended to right after it.
    builder->Clear();
    EXPECT_EQ("", Text(builder->Append(ORVIX_STR(""))->ToString()));
}

TEST(ScriptCollections, DictionaryGrowsRemovesAndGuardsItsEnumeration)
{
    auto* squares = ScriptNew<Dictionary<std::int32_t, std::int32_t>>();
    for (std::int32_t i = 0; i < 1000; ++i)
        squares->Add(i, i * i);
    // Takes out the even keys, which leaves the 500 odd ones and many freed entries among them.
    for (std::int32_t i = 0; i < 1000; i += 2)
        EXPECT_TRUE(squares->Remove(i));
    EXPECT_FALSE(squares->Remove(0));
    EXPECT_EQ(500, squares->get_Count());
    std::int32_t value = 0;
    EXPECT_TRUE(squares->TryGetValue(999, value));
    EXPECT_EQ(998001, value);
    // 998 is even and so was removed. TryGetValue says so by its result, whereas get_Item raises
    // for a missing key further down.
    EXPECT_FALSE(squares->TryGetValue(998, value));
    squares->set_Item(2, -4); // reuses a freed entry
    EXPECT_EQ(-4, squares->get_Item(2));
    std::int64_t sum = 0;
    std::int32_t visited = 0;
    for (auto pair : *squares)
    {
        sum += pair.Key;
        ++visited;
    }
    // The 500 odd keys and the key 2 put back above. The odd numbers from 1 to 999 add up to 500 *
    // 500 = 250000, and key 2 adds the rest.
    EXPECT_EQ(501, visited);
    EXPECT_EQ(250000 + 2, sum);
    // Add refuses a key that is present, while set_Item overwrites its value.
    EXPECT_EQ("System.ArgumentException", RaisedClass([&] { squares->Add(1, 0); }));
    EXPECT_EQ("System.Collections.Generic.KeyNotFoundException",
              RaisedClass([&] { squares->get_Item(4); }));
    EXPECT_EQ("System.InvalidOperationException", RaisedClass(
                                                      [&]
                                                      {
                                                          // The first removal does take place; the exception
                                                          // comes when the loop asks for the next pair. One
                                                          // entry is therefore gone afterwards.
                                                          for (auto pair : *squares)
                                                              squares->Remove(pair.Key);
                                                      }));
    EXPECT_EQ("System.InvalidOperationException", RaisedClass(
                                                      [&]
                                                      {
                                                          // Adding 5000 gives a key that is not present yet,
                                                          // since the keys so far lie below 1000. This tests
                                                          // inserting during a loop, not overwriting.
                                                          for (auto pair : *squares)
                                                              squares->set_Item(pair.Key + 5000, 0);
                                                      }));

    auto* names = ScriptNew<Dictionary<String*, std::int32_t>>();
    names->set_Item(ORVIX_STR("ann"), 1);
    names->set_Item(ScriptStringNew("ann"), 2) /* an equal key, another object */;
    EXPECT_EQ(1, names->get_Count());
    EXPECT_EQ(2, names->get_Item(ORVIX_STR("ann")));
    EXPECT_EQ("System.ArgumentNullException", RaisedClass([&] { names->ContainsKey(nullptr); }));
    EXPECT_EQ(1, names->get_Keys()->get_Count());
    names->Clear();
    EXPECT_EQ(0, names->get_Count());
}

TEST(ScriptCollections, ADictionaryWithTheCaseBlindComparerHasOneKeyPerSpelling)
{
    // Two requests must give the same object, as comparers are compared by identity here.
    System::StringComparer* blind = System::StringComparer::get_OrdinalIgnoreCase();
    EXPECT_EQ(blind, System::StringComparer::get_OrdinalIgnoreCase()) << "one instance";
    auto* names = ScriptNew<Dictionary<String*, std::int32_t>>(blind->AsEqualityComparer());
    names->set_Item(ORVIX_STR("button"), 1);
    // Under this comparer it is the same key as "button", so the value is replaced. With the
    // accented word that makes two entries, and any spelling of the first now finds 2.
    names->set_Item(ORVIX_STR("BUTTON"), 2);
    names->set_Item(ORVIX_STR("\u00e9t\u00e9"), 3);
    EXPECT_EQ(2, names->get_Count());
    EXPECT_EQ(2, names->get_Item(ORVIX_STR("Button")));
    EXPECT_EQ(3, names->get_Item(ORVIX_STR("\u00c9T\u00c9"))) << "Latin-1 maps too";
    EXPECT_FALSE(names->ContainsKey(ORVIX_STR("buttons")));
    EXPECT_TRUE(names->Remove(ORVIX_STR("bUtToN")));
    EXPECT_EQ("System.ArgumentNullException", RaisedClass([&] { names->ContainsKey(nullptr); }));

    // Through the interface, as script code reaches it.
    auto* comparer = blind->AsEqualityComparer();
    // The comparer by itself accepts null: it equals another null and nothing else. It is the
    // dictionary that refuses a null key.
    EXPECT_TRUE(comparer->Equals(ORVIX_STR("Scroll"), ORVIX_STR("sCROLL")));
    EXPECT_FALSE(comparer->Equals(ORVIX_STR("Scroll"), nullptr));
    EXPECT_TRUE(comparer->Equals(static_cast<String*>(nullptr), static_cast<String*>(nullptr)));
    // Strings that the comparer calls equal must have equal hash codes, or the dictionary would
    // look for one spelling where the other was not stored.
    EXPECT_EQ(comparer->GetHashCode(ORVIX_STR("label")), comparer->GetHashCode(ORVIX_STR("LABEL")));
    EXPECT_EQ(0, comparer->GetHashCode(static_cast<String*>(nullptr)));
}

TEST(ScriptCollections, DictionaryKeysAndValuesAreLiveViews)
{
    auto* ages = ScriptNew<Dictionary<String*, std::int32_t>>();
    // Both views are taken while the dictionary is empty, so what they show later cannot come from
    // a copy made at this point.
    auto* keys = ages->get_Keys();
    auto* values = ages->get_Values();
    EXPECT_EQ(keys, ages->get_Keys()) << "one view per dictionary";
    ages->Add(ORVIX_STR("ann"), 30);
    ages->Add(ORVIX_STR("bob"), 40);
    ages->Add(ORVIX_STR("cy"), 50);
    // Removing bob and changing ann's value leaves ann with 31 and cy with 50, which is what both
    // views must show.
    ages->Remove(ORVIX_STR("bob"));
    ages->set_Item(ORVIX_STR("ann"), 31);
    EXPECT_EQ(2, keys->get_Count()) << "made before the entries, sees them";
    EXPECT_TRUE(keys->Contains(ORVIX_STR("cy")));
    EXPECT_FALSE(keys->Contains(ORVIX_STR("bob")));
    EXPECT_TRUE(values->Contains(31));
    EXPECT_FALSE(values->Contains(40));
    std::string seen;
    for (String* key : *keys)
        seen += Text(key) + " ";
    for (std::int32_t value : *values)
        seen += std::to_string(value) + " ";
    // Keys and values come in the same order, so the n-th value belongs to the n-th key.
    EXPECT_EQ("ann cy 31 50 ", seen);

    // Three places for two values: copied from index 1 they fill the array to its end and leave
    // index 0 as it was. From index 2 one place is missing, which is an ArgumentException, while a
    // negative index is out of range.
    auto* copy = ScriptArrayNew<std::int32_t>(3);
    values->CopyTo(copy, 1);
    EXPECT_EQ(31, copy->At(1));
    EXPECT_EQ(50, copy->At(2));
    EXPECT_EQ("System.ArgumentException", RaisedClass([&] { values->CopyTo(copy, 2); }));
    EXPECT_EQ("System.ArgumentOutOfRangeException",
              RaisedClass([&] { values->CopyTo(copy, -1); }));
    // The change is made on the dictionary while the loop runs over its key view, and the view's
    // enumerator must notice it all the same.
    EXPECT_EQ("System.InvalidOperationException", RaisedClass(
                                                      [&]
                                                      {
                                                          for (String* key : *keys)
                                                              ages->Remove(key);
                                                      }));
    EXPECT_EQ("KeyCollection", std::string(keys->GetClass()->name));
    // The key collection's class is nested in the class of this very dictionary type, so it can be
    // traced back from the view.
    EXPECT_EQ(ages->GetClass(), keys->GetClass()->declaringClass);
}

TEST(ScriptCollections, HashSetStackQueue)
{
    auto* seen = ScriptNew<HashSet<String*>>();
    // Add reports whether the item was new. The second "a" is another object with the same text
    // and is turned away, since strings are compared by content.
    EXPECT_TRUE(seen->Add(ORVIX_STR("a")));
    EXPECT_FALSE(seen->Add(ScriptStringNew("a")));
    EXPECT_TRUE(seen->Add(ORVIX_STR("b")));
    EXPECT_TRUE(seen->Remove(ORVIX_STR("a")));
    EXPECT_FALSE(seen->Contains(ORVIX_STR("a")));
    std::string members;
    for (String* member : *seen)
        members += Text(member);
    EXPECT_EQ("b", members);

    auto* stack = ScriptNew<Stack<std::int32_t>>();
    auto* queue = ScriptNew<Queue<std::int32_t>>();
    // Twenty numbers go in, and the queue gives up its oldest at 3, 6, 9, 12, 15 and 18. Those six
    // are 1 to 6, so 7 is at the front and fourteen numbers remain.
    for (std::int32_t i = 1; i <= 20; ++i)
    {
        stack->Push(i);
        queue->Enqueue(i);
        if (i % 3 == 0)
            queue->Dequeue(); // the ring wraps while it grows
    }
    // Pop takes the 20 away; Peek shows the 19 beneath it and leaves it in place.
    EXPECT_EQ(20, stack->Pop());
    EXPECT_EQ(19, stack->Peek());
    EXPECT_EQ(7, queue->Peek());
    std::string order;
    for (std::int32_t item : *queue)
        order += std::to_string(item) + " ";
    EXPECT_EQ("7 8 9 10 11 12 13 14 15 16 17 18 19 20 ", order);
    EXPECT_TRUE(stack->Contains(5));
    EXPECT_TRUE(queue->Contains(20));
    EXPECT_FALSE(queue->Contains(6));
    stack->Clear();
    EXPECT_EQ("System.InvalidOperationException", RaisedClass([&] { stack->Pop(); }));
    // The stack was cleared, but the queue still holds items, so this loop does start, and its own
    // Enqueue stops it at the next step.
    EXPECT_EQ("System.InvalidOperationException", RaisedClass(
                                                      [&]
                                                      {
                                                          for (std::int32_t item : *queue)
                                                              queue->Enqueue(item);
                                                      }));
}

TEST(ScriptCollections, ListMembersSortsAndForeach)
{
    auto* list = ScriptNew<List<std::int32_t>>();
    for (std::int32_t value : {5, 3, 9, 1, 7})
        list->Add(value);
    auto* more = ScriptNew<List<std::int32_t>>();
    more->Add(4);
    list->AddRange(more);
    // The list now holds 5, 3, 9, 1, 7 and the added 4. Sorted that is 1, 3, 4, 5, 7, 9, so 1 is
    // at index 0 and 9 at index 5.
    list->Sort();
    EXPECT_EQ(0, list->IndexOf(1));
    EXPECT_EQ(9, list->get_Item(5));
    // A negative result puts the first argument in front, so b - a sorts the largest first. The
    // difference cannot overflow with numbers this small.
    list->Sort([](std::int32_t a, std::int32_t b) { return b - a; });
    EXPECT_EQ(9, list->get_Item(0));
    auto* descending = ScriptLambda<System::Comparison<std::int32_t>>(
        [](std::int32_t a, std::int32_t b) { return a - b; });
    // Sorts through a delegate object instead of a plain C++ lambda. Its a - b puts the smallest
    // first, so item 0 changes from 9 back to 1.
    list->Sort(descending);
    EXPECT_EQ(1, list->get_Item(0));
    list->Reverse();
    EXPECT_EQ(9, list->get_Item(0));
    // Remove takes out one matching item and reports whether there was one. The 9 occurs once, so
    // the second call returns false.
    EXPECT_TRUE(list->Remove(9));
    EXPECT_FALSE(list->Remove(9));
    EXPECT_TRUE(list->Contains(7));
    // The order is now 7, 5, 4, 3, 1, and Find returns the first item that passes the test.
    EXPECT_EQ(5, list->Find([](std::int32_t v) { return v % 5 == 0; }));
    // With no match, Find returns the default of the item type, here 0. In a list that may hold 0,
    // the result does not tell a match from none.
    EXPECT_EQ(0, list->Find([](std::int32_t v) { return v > 100; }));
    // Returns how many items were removed, here 7 and 5; the rest adds up to 8.
    EXPECT_EQ(2, list->RemoveAll([](std::int32_t v) { return v > 4; }));
    std::int32_t sum = 0;
    for (std::int32_t value : *list)
        sum += value;
    EXPECT_EQ(1 + 3 + 4, sum);
    EXPECT_EQ("System.InvalidOperationException", RaisedClass(
                                                      [&]
                                                      {
                                                          for (std::int32_t value : *list)
                                                              list->Add(value);
                                                      }));
    auto* words = ScriptNew<List<String*>>();
    words->Add(ORVIX_STR("pear"));
    words->Add(ORVIX_STR("Apple"));
    words->Add(ORVIX_STR("fig"));
    // The expected order is Apple, fig, pear, so fig is at index 1. It is looked up with a newly
    // made string to show that IndexOf compares content.
    words->Sort();
    EXPECT_EQ("Apple", Text(words->get_Item(0)));
    EXPECT_EQ(1, words->IndexOf(ScriptStringNew("fig")));
}

TEST(ScriptCollections, FloatsSortNotANumberFirstAsTheirCompareToOrdersThem)
{
    // With NaN unordered against every number the order was no order at all
    // (and undefined for the sort); CompareTo puts NaN first.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Two NaNs among ordinary numbers and a negative infinity: the NaNs must come out in front
    // even of the infinity.
    auto* list = ScriptNew<List<float>>();
    for (float value : {2.0f, nan, -1.0f, nan, 0.5f, -std::numeric_limits<float>::infinity()})
        list->Add(value);
    list->Sort();
    EXPECT_TRUE(std::isnan(list->get_Item(0)));
    EXPECT_TRUE(std::isnan(list->get_Item(1)));
    EXPECT_EQ(-std::numeric_limits<float>::infinity(), list->get_Item(2));
    EXPECT_EQ(-1.0f, list->get_Item(3));
    EXPECT_EQ(0.5f, list->get_Item(4));
    EXPECT_EQ(2.0f, list->get_Item(5));
    // For sorting, NaN equals itself, although the == operator says otherwise. Without that, two
    // NaNs could not be put in a consistent order.
    EXPECT_EQ(0, ScriptEquality<float>::Compare(nan, nan));
    EXPECT_EQ(-1, ScriptEquality<float>::Compare(nan, -1.0f));
    EXPECT_EQ(1, ScriptEquality<double>::Compare(0.0, std::nan("")));
}

TEST(ScriptEnums, NamesFlagsParseAndValues)
{
    EXPECT_EQ("Blue", Text(ScriptToString(Color::Blue)));
    // 3 falls in the gap between Green and Blue, so there is no name to print and the number
    // stands for itself.
    EXPECT_EQ("3", Text(ScriptToString(static_cast<Color>(3))));
    // 5 is 1 + 4, listed from the lowest bit up. Zero is not an empty list but has the name None.
    EXPECT_EQ("Read, Execute", Text(ScriptToString(static_cast<Access>(5))));
    EXPECT_EQ("None", Text(ScriptToString(Access::None)));
    // 9 is 8 + 1, and 8 has no name. The whole value is then printed as a number, with no partial
    // "Read".
    EXPECT_EQ("9", Text(ScriptToString(static_cast<Access>(9))));
    EXPECT_EQ(Color::Green, ScriptEnumParse<Color>(ORVIX_STR("Green")));
    // The extra true makes the parse ignore case.
    EXPECT_EQ(Color::Blue, ScriptEnumParse<Color>(ORVIX_STR("blue"), true));
    // A comma-separated list is combined bit by bit: 2 | 4 is 6. A number in text form is accepted
    // as well, as the next line shows.
    EXPECT_EQ(static_cast<Access>(6), ScriptEnumParse<Access>(ORVIX_STR("Write, Execute")));
    EXPECT_EQ(static_cast<Color>(5), ScriptEnumParse<Color>(ORVIX_STR("5")));
    EXPECT_EQ("System.ArgumentException",
              RaisedClass([] { ScriptEnumParse<Color>(ORVIX_STR("Purple")); }));
    Color parsed = Color::Blue;
    // Without the extra argument case matters here too, so "green" is no match for Green, and this
    // form returns false instead of raising.
    EXPECT_FALSE(ScriptEnumTryParse(ORVIX_STR("green"), parsed));
    EXPECT_TRUE(ScriptEnumHasFlag(static_cast<Access>(7), Access::Write));

    ScriptArray<Color>* values = ScriptEnumGetValues<Color>();
    ASSERT_EQ(3, values->Length());
    EXPECT_EQ(Color::Blue, values->At(2));
    // The two boxes are different objects; Equals compares the enum values inside them.
    EXPECT_TRUE(ScriptBoxValue(Color::Red)->Equals(ScriptBoxValue(Color::Red)));
}

TEST(ScriptIterators, CompactIteratorStepsAndEndsThroughItsInterface)
{
    auto* countdown = ScriptNew<Countdown>();
    // Must be set before the first MoveNext: that call runs the start of the loop, which copies
    // m_From into m_Left.
    countdown->m_From = 3;
    std::string steps;
    for (System::Object* step : ScriptEnumerate(countdown))
        steps += Text(step->ToString()) + " ";
    EXPECT_EQ("3 2 1 liftoff ", steps);
    auto* enumerator = ScriptCast<System::Collections::IEnumerator>(countdown);
    // A further MoveNext on a finished iterator keeps returning false and does not start the body
    // again.
    EXPECT_FALSE(enumerator->MoveNext()) << "stays finished";
    // An iterator of this kind cannot be rewound; to go through the steps again, make a new one.
    EXPECT_EQ("System.NotSupportedException", RaisedClass([&] { enumerator->Reset(); }));
    ScriptCast<System::IDisposable>(countdown)->Dispose();
}

TEST(ScriptClosures, LambdasCaptureManagedReferences)
{
    Tests::Accumulator* total = ScriptNew<Tests::Accumulator>();
    std::int32_t factor = 3;
    // The lambda keeps a reference to the accumulator and a copy of factor, so both remain usable
    // after the delegate is handed on.
    auto* add = ScriptLambda<Tests::IntCallback>([total, factor](std::int32_t value)
                                                 { return total->AddTo(value * factor); });
    // The same delegate may be in a combination twice. Invoke(2) adds 2 * 3 = 6 twice, and the
    // result is that of the second run, the total of 12.
    auto* combined = ScriptDelegateCombine(add, add);
    EXPECT_EQ(12, combined->Invoke(2));
    EXPECT_EQ(12, total->m_Total);
}

TEST(ScriptRandom, SeededSequencesRepeatAndStayInRange)
{
    // Two generators share a seed and must agree draw by draw; the third has another seed and must
    // part from them at some point.
    auto* a = ScriptNew<System::Random>(42);
    auto* b = ScriptNew<System::Random>(42);
    auto* other = ScriptNew<System::Random>(43);
    bool differs = false;
    for (int i = 0; i < 1000; ++i)
    {
        const std::int32_t value = a->Next(-5, 5);
        // The lower bound can be drawn and the upper one cannot, so the values run from -5 to 4.
        EXPECT_EQ(value, b->Next(-5, 5));
        EXPECT_GE(value, -5);
        EXPECT_LT(value, 5);
        // One differing pair in the thousand rounds is enough, so a chance agreement between the
        // two seeds does not fail the test.
        const bool same = a->Next() == other->Next();
        differs = differs || !same;
        const double unit = a->NextDouble();
        // b makes up for the Next and NextDouble that a has drawn in this round. Without these two
        // draws the generators would be out of step at the next comparison. Keep the draws of both
        // in balance when changing the loop.
        b->NextDouble();
        b->Next();
        EXPECT_GE(unit, 0.0);
        EXPECT_LT(unit, 1.0);
    }
    EXPECT_TRUE(differs);
    // An upper bound of 0 is allowed and yields 0, while a lower bound above the upper one is
    // refused.
    EXPECT_EQ(0, a->Next(0));
    EXPECT_EQ("System.ArgumentOutOfRangeException", RaisedClass([&] { a->Next(3, 2); }));
}

TEST(ScriptText, EncodingsAndBase64)
{
    System::Text::Encoding* utf8 = System::Text::Encoding::get_UTF8();
    // One byte for the h, two for the accented letter and four for the emoji make seven. The emoji
    // is two UTF-16 units in the string but has to become a single four-byte sequence.
    ScriptArray<std::uint8_t>* bytes = utf8->GetBytes(ScriptStringNew("h\u00E9\U0001F600"));
    const std::uint8_t expected[] = {0x68, 0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80};
    ASSERT_EQ(7, bytes->Length());
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(expected[i], bytes->At(i));
    EXPECT_EQ("h\u00E9\U0001F600", Text(utf8->GetString(bytes)));
    // ASCII has no accented letters, so GetBytes puts a question mark there. The loss happens on
    // the way out and decoding cannot undo it.
    EXPECT_EQ("h?",
              Text(System::Text::Encoding::get_ASCII()->GetString(
                  System::Text::Encoding::get_ASCII()->GetBytes(ScriptStringNew("h\u00E9")))));
    EXPECT_EQ(utf8, System::Text::Encoding::get_UTF8());

    // Lengths of one, two, three and six bytes go through each padding: "f" needs two equals
    // signs, "fo" one, and a multiple of three none.
    const struct
    {
        const char* plain;
        const char* encoded;
    } vectors[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
    for (const auto& vector : vectors)
    {
        ScriptArray<std::uint8_t>* plain = utf8->GetBytes(ScriptStringNew(vector.plain));
        EXPECT_EQ(vector.encoded, Text(System::Convert::ToBase64String(plain)));
        EXPECT_EQ(vector.plain, Text(utf8->GetString(System::Convert::FromBase64String(
                                    ScriptStringNew(vector.encoded)))));
    }
    // White space around the text is skipped. The one padding sign means that the four characters
    // carry two bytes.
    ScriptArray<std::uint8_t>* high = System::Convert::FromBase64String(ORVIX_STR(" //4=\n"));
    ASSERT_EQ(2, high->Length());
    EXPECT_EQ(0xFF, high->At(0));
    EXPECT_EQ(0xFE, high->At(1));
    // A character outside the Base64 alphabet is refused, and so is a text whose length is not a
    // multiple of four, such as the three characters of "Zm9".
    EXPECT_EQ("System.FormatException",
              RaisedClass([] { System::Convert::FromBase64String(ORVIX_STR("Zm9v!A==")); }));
    EXPECT_EQ("System.FormatException",
              RaisedClass([] { System::Convert::FromBase64String(ORVIX_STR("Zm9")); }));
}

TEST(ScriptText, EncodingsByCharsetName)
{
    using System::Text::Encoding;
    // Names are matched without regard to case, and "utf8" without its hyphen is accepted too.
    // Either way the shared UTF-8 object comes back, not a new one.
    EXPECT_EQ(Encoding::get_UTF8(), Encoding::GetEncoding(ORVIX_STR("UTF-8")));
    EXPECT_EQ(Encoding::get_UTF8(), Encoding::GetEncoding(ORVIX_STR("utf8")));
    EXPECT_EQ(Encoding::get_ASCII(), Encoding::GetEncoding(ORVIX_STR("US-ASCII")));
    EXPECT_EQ("utf-8", Text(Encoding::get_UTF8()->get_WebName()));
    EXPECT_EQ("us-ascii", Text(Encoding::get_ASCII()->get_WebName()));

    // Any other charset goes through the C library's converter, both ways.
    Encoding* latin1 = Encoding::GetEncoding(ORVIX_STR("ISO-8859-1"));
    // The name comes back in lower case, however the caller spelled it.
    EXPECT_EQ("iso-8859-1", Text(latin1->get_WebName()));
    ScriptArray<std::uint8_t>* bytes = latin1->GetBytes(ScriptStringNew("caf\u00E9 \u20AC"));
    const std::uint8_t expected[] = {'c', 'a', 'f', 0xE9, ' ', '?'};
    ASSERT_EQ(6, bytes->Length()) << "a character the charset lacks becomes one '?'";
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], bytes->At(i)) << i;
    EXPECT_EQ("caf\u00E9 ?", Text(latin1->GetString(bytes)));
    // A byte sequence malformed in the charset decodes to U+FFFD and the rest survives.
    Encoding* shiftJis = Encoding::GetEncoding(ORVIX_STR("shift_jis"));
    // In Shift-JIS 0x81 opens a two-byte character that 0x0A cannot complete. The replacement must
    // stand for the 0x81 alone, so that the line end after it is kept.
    ScriptArray<std::uint8_t>* broken = ScriptArrayNew<std::uint8_t>(3);
    broken->At(0) = 'a';
    broken->At(1) = 0x81;
    broken->At(2) = 0x0A;
    EXPECT_EQ("a\uFFFD\n", Text(shiftJis->GetString(broken)));

    // The last name is a known charset with an option suffix as the iconv converter understands
    // it. It is refused like an unknown name, so options cannot be passed along through the
    // charset's name.
    for (const char* unknown : {"no-such-charset", "", "latin1//TRANSLIT"})
        EXPECT_EQ("System.ArgumentException",
                  RaisedClass([&] { Encoding::GetEncoding(ScriptStringNew(unknown)); }))
            << unknown;
    EXPECT_EQ("System.ArgumentNullException", RaisedClass([] { Encoding::GetEncoding(nullptr); }));
}

TEST(ScriptText, StringReaderEndsLinesAtEachTerminatorKind)
{
    auto* reader =
        ScriptNew<System::IO::StringReader>(ORVIX_STR("one\ntwo\r\nthree\rfour\n\r\nlast"));
    std::vector<std::string> lines;
    // ReadLine returns null at the end of the text. An empty line is a string of length 0 and so
    // does not end the loop.
    while (String* line = reader->ReadLine())
        lines.push_back(Text(line));
    // "\r\n" counts as one line end. After "four" a "\n" closes the line, and the "\r\n" right
    // behind it closes an empty one, which must appear in the list.
    EXPECT_EQ((std::vector<std::string>{"one", "two", "three", "four", "", "last"}), lines);
    EXPECT_EQ(nullptr, reader->ReadLine());

    EXPECT_EQ(nullptr, ScriptNew<System::IO::StringReader>(String::get_Empty())->ReadLine());
    auto* trailing = ScriptNew<System::IO::StringReader>(ORVIX_STR("x\r\n"));
    EXPECT_EQ("x", Text(trailing->ReadLine()));
    EXPECT_EQ(nullptr, trailing->ReadLine()) << "a final terminator ends the last line only";
    EXPECT_EQ("System.ArgumentNullException",
              RaisedClass([] { ScriptNew<System::IO::StringReader>(nullptr); }));
}

TEST(ScriptText, RegexReplaceRewritesEveryMatchAndRefusesBadArguments)
{
    using System::Text::RegularExpressions::Regex;
    struct Case
    {
        const char* input;
        const char* pattern;
        const char* replacement;
        const char* expected;
    };
    // Some rows need a closer look. In "aaa" the pattern a* first matches all three letters and
    // then the empty place at the end, so two dashes come out. "$3/$2/$1" puts the groups in
    // reverse order, and "$$" stands for one dollar sign.
    const Case cases[] = {
        {"1a.5b", "[^0-9.]", "", "1.5"},
        {"abc", "[^0-9.]", "", ""},
        {"", "x", "y", ""},
        {"2024-12-20", "(\\d+)-(\\d+)-(\\d+)", "$3/$2/$1", "20/12/2024"},
        {"aaa", "a*", "-", "--"},
        {"cost", "o", "$$", "c$st"},
        {"x\u00E9y", "[^a-z]", "", "xy"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected,
                  Text(Regex::Replace(ScriptStringNew(c.input), ScriptStringNew(c.pattern),
                                      ScriptStringNew(c.replacement))))
            << c.input << " / " << c.pattern;
    // A character outside the basic plane is one character, not two halves.
    const char16_t clef[] = {u'a', 0xD834, 0xDD1E, u'b'};
    String* withClef = ScriptStringNewUTF16(clef, 4);
    // The dot has to take both units of the clef at once; if it took one, "a.b" would not match
    // this text.
    String* dotted = Regex::Replace(withClef, ORVIX_STR("a.b"), ORVIX_STR("ok"));
    EXPECT_EQ("ok", Text(dotted));
    // With a and b removed, the clef's two units must be left side by side and in order; splitting
    // the pair would leave text that is not valid UTF-16.
    String* kept = Regex::Replace(withClef, ORVIX_STR("[ab]"), String::get_Empty());
    ASSERT_EQ(2, kept->GetLength());
    EXPECT_EQ(0xD834, kept->get_Chars(0));
    EXPECT_EQ(0xDD1E, kept->get_Chars(1));

    EXPECT_EQ(
        "System.ArgumentException",
        RaisedClass(
            [] { Regex::Replace(ORVIX_STR("a"), ORVIX_STR("(unclosed"), String::get_Empty()); }));
    // Input, pattern and replacement are each refused when null, tried one at a time so that the
    // other two are valid.
    EXPECT_EQ("System.ArgumentNullException",
              RaisedClass([] { Regex::Replace(nullptr, ORVIX_STR("a"), ORVIX_STR("b")); }));
    EXPECT_EQ("System.ArgumentNullException",
              RaisedClass([] { Regex::Replace(ORVIX_STR("a"), nullptr, ORVIX_STR("b")); }));
    EXPECT_EQ("System.ArgumentNullException",
              RaisedClass([] { Regex::Replace(ORVIX_STR("a"), ORVIX_STR("a"), nullptr); }));
}

TEST(ScriptText, RegexMatchesGiveIndexLengthAndValueInOrder)
{
    using System::Text::RegularExpressions::Match;
    using System::Text::RegularExpressions::MatchCollection;
    using System::Text::RegularExpressions::Regex;
    struct Found
    {
        std::int32_t index;
        std::int32_t length;
        std::string value;
        // Lets whole vectors of results be compared in one EXPECT_EQ.
        bool operator==(const Found&) const = default;
    };
    struct Case
    {
        const char* pattern;
        const char* input;
        std::vector<Found> expected;
    };
    // In "a<<b>" the first bracket cannot begin a match, because the next character is a bracket
    // too, so the match starts at index 2. For "ba" the pattern a* matches the empty place before
    // the b, then the a, then the empty end, which makes three matches.
    const Case cases[] = {
        {"<[^<>]*>", "<b>ab</b>c", {{0, 3, "<b>"}, {5, 4, "</b>"}}},
        {"<[^<>]*>", "plain", {}},
        {"<[^<>]*>", "", {}},
        {"<[^<>]*>", "a<<b>", {{2, 3, "<b>"}}},
        {"\\d+", "x12y345", {{1, 2, "12"}, {4, 3, "345"}}},
        // An empty match is taken once and the search moves on.
        {"a*", "ba", {{0, 0, ""}, {1, 1, "a"}, {2, 0, ""}}},
    };
    for (const Case& c : cases)
    {
        auto* regex = ScriptNew<Regex>(ScriptStringNew(c.pattern));
        MatchCollection* matches = regex->Matches(ScriptStringNew(c.input));
        std::vector<Found> found;
        for (Match* match : *matches)
            found.push_back({match->get_Index(), match->get_Length(), Text(match->get_Value())});
        EXPECT_EQ(c.expected, found) << c.pattern << " in " << c.input;
        EXPECT_EQ(static_cast<std::int32_t>(c.expected.size()), matches->get_Count());
        // The regex gives back its pattern unchanged as its text.
        EXPECT_EQ(c.pattern, Text(regex->ToString()));
    }

    // Index and Length count UTF-16 units: the clef before the tag is two.
    const char16_t clefTag[] = {0xD834, 0xDD1E, u'<', u'i', u'>', u'.'};
    // The pattern takes a tag where there is one and any single character otherwise, so the
    // matches cover the whole text without gaps.
    auto* tags = ScriptNew<Regex>(ORVIX_STR("<[^<>]*>|."));
    MatchCollection* pieces = tags->Matches(ScriptStringNewUTF16(clefTag, 6));
    ASSERT_EQ(3, pieces->get_Count());
    EXPECT_EQ(0, pieces->get_Item(0)->get_Index());
    EXPECT_EQ(2, pieces->get_Item(0)->get_Length()) << "one code point, two units";
    // The clef fills units 0 and 1, so the tag starts at 2 and, being three units long, puts the
    // full stop at 5.
    EXPECT_EQ(2, pieces->get_Item(1)->get_Index());
    EXPECT_EQ("<i>", Text(pieces->get_Item(1)->get_Value()));
    EXPECT_EQ(5, pieces->get_Item(2)->get_Index());

    // The collection is enumerable as foreach sees it.
    std::vector<std::string> enumerated;
    // This enumerator hands out plain objects, so each item is cast back to Match.
    for (System::Object* item : ScriptEnumerate(pieces->GetEnumerator()))
        enumerated.push_back(Text(ScriptCast<Match>(item)->get_Value()));
    EXPECT_EQ((std::vector<std::string>{"\U0001D11E", "<i>", "."}), enumerated);
    // Three matches make 0 to 2 the valid indexes; the tries lie just outside on both sides.
    EXPECT_EQ("System.ArgumentOutOfRangeException", RaisedClass([&] { pieces->get_Item(3); }));
    EXPECT_EQ("System.ArgumentOutOfRangeException", RaisedClass([&] { pieces->get_Item(-1); }));

    const std::string refused =
        RaisedText([] { ScriptNew<Regex>(ORVIX_STR("(unclosed")); });
    // Finding the class name at position 0 means that the text starts with it; the message after
    // it has to quote the pattern.
    EXPECT_EQ(0u, refused.find("System.ArgumentException")) << refused;
    EXPECT_NE(std::string::npos, refused.find("(unclosed")) << "names the pattern: " << refused;
    EXPECT_EQ("System.ArgumentNullException", RaisedClass([] { ScriptNew<Regex>(nullptr); }));
    EXPECT_EQ("System.ArgumentNullException",
              RaisedClass([] { ScriptNew<Regex>(ORVIX_STR("a"))->Matches(nullptr); }));
}

TEST(ScriptTime, DateTimeAndTimeSpan)
{
    // A leap day, under two seconds before midnight. It is day 60 of the year, 31 + 29, and
    // DayOfWeek counts from Sunday as 0.
    const System::DateTime leap = System::DateTime::Make(2024, 2, 29, 23, 59, 58, 250);
    EXPECT_EQ(2024, leap.get_Year());
    EXPECT_EQ(2, leap.get_Month());
    EXPECT_EQ(29, leap.get_Day());
    EXPECT_EQ(60, leap.get_DayOfYear());
    EXPECT_EQ(4, leap.get_DayOfWeek()) << "a Thursday";
    // 58.25 seconds plus 2 passes midnight and so changes the minute, hour, day and month
    // together. The quarter second is still there, but the default format below does not show it.
    const System::DateTime next = leap.AddSeconds(2.0);
    EXPECT_EQ(3, next.get_Month());
    EXPECT_EQ(1, next.get_Day());
    EXPECT_EQ("03/01/2024 00:00:00", Text(ScriptToString(next)));
    EXPECT_EQ("2024-02-29 23:59:58.250", Text(leap.ToString("yyyy-MM-dd HH:mm:ss.fff")));
    // Subtracting two dates gives a time span, here exactly the two seconds that were added.
    EXPECT_EQ(2.0, (next - leap).get_TotalSeconds());
    // 2023 has no 29 February. The date is refused, not moved on to 1 March.
    EXPECT_EQ("System.ArgumentOutOfRangeException",
              RaisedClass([] { System::DateTime::Make(2023, 2, 29); }));

    // 93784.5 is 86400 + 7200 + 180 + 4.5: one day, two hours, three minutes and four and a half
    // seconds.
    const System::TimeSpan span = System::TimeSpan::FromSeconds(93784.5);
    EXPECT_EQ(1, span.get_Days());
    EXPECT_EQ(2, span.get_Hours());
    EXPECT_EQ("1.02:03:04.5000000", Text(ScriptToString(span)));
    // The sign stands once in front of the whole, and the days and the fraction are left out when
    // they are zero.
    EXPECT_EQ("-00:01:30", Text(ScriptToString(-System::TimeSpan::FromMinutes(1.5))));
    EXPECT_EQ(1, System::TimeSpan::FromMilliseconds(0.6).get_Milliseconds()) << "rounded";
    // The clock moves on, so only a lower bound can be checked.
    EXPECT_GE(System::DateTime::get_UtcNow().get_Year(), 2024);
}

TEST(ScriptThreading, LockEventAndSelfAttachingThread)
{
    auto* sync = ScriptNew<Tests::Accumulator>();
    auto* ready = ScriptNew<System::Threading::ManualResetEvent>(false);
    EXPECT_FALSE(ready->WaitOne(10)) << "times out while unset";
    auto* worker =
        ScriptNew<System::Threading::Thread>(ScriptLambda<System::Threading::ThreadStart>(
            [sync, ready]
            {
                for (int i = 0; i < 10000; ++i)
                {
                    // Adding to m_Total is a read followed by a write, so without the lock the two
                    // threads could lose each other's increments.
                    ScriptLock lock(sync);
                    sync->m_Total += 1;
                    ScriptNew<Tests::Accumulator>(); // allocates on its own thread
                }
                ready->Set();
            }));
    worker->Start();
    for (int i = 0; i < 10000; ++i)
    {
        ScriptLock lock(sync);
        // The thread that holds the lock may take it again. The two scopes release it one level at
        // a time, and the worker can get in only after both have ended.
        ScriptLock nested(sync);
        sync->m_Total += 1;
    }
    // -1 waits without a limit. The event is set after the worker's loop, so its increments are
    // done by then.
    EXPECT_TRUE(ready->WaitOne(-1));
    // The event alone does not mean that the thread has ended; Join does, and the check of IsAlive
    // needs that.
    worker->Join();
    EXPECT_FALSE(worker->get_IsAlive());
    EXPECT_EQ(20000, sync->m_Total);
    // Each lock taken above has been released, so this thread holds nothing that Exit could give
    // back.
    EXPECT_EQ("System.Threading.SynchronizationLockException",
              RaisedClass([&] { System::Threading::Monitor::Exit(sync); }));
    // A thread object runs once; even after it has finished it cannot be started again.
    EXPECT_EQ("System.InvalidOperationException", RaisedClass([&] { worker->Start(); }));
    EXPECT_TRUE(System::Threading::Monitor::TryEnter(sync));
    System::Threading::Monitor::Exit(sync);
}
// A thread started with an object argument hands it to its delegate; a
// mutex counts up with the waiting thread and lets only it release.
TEST(ScriptThreading, ParameterizedThreadsAndAMutexOwnedByItsWaiter)
{
    auto* sync = ScriptNew<Tests::Accumulator>();
    auto* mutex = ScriptNew<System::Threading::Mutex>();
    auto* worker = ScriptNew<System::Threading::Thread>(
        ScriptLambda<System::Threading::ParameterizedThreadStart>(
            [sync, mutex](System::Object* argument)
            {
                // The argument arrives as the boxed int given to Start, so it has to be unboxed as
                // exactly that type.
                const std::int32_t times = ScriptUnbox<std::int32_t>(argument);
                for (std::int32_t i = 0; i < times; ++i)
                {
                    mutex->WaitOne();
                    sync->m_Total += 1;
                    mutex->ReleaseMutex();
                }
            }));
    worker->Start(ScriptBoxValue(std::int32_t{5000}));
    for (int i = 0; i < 5000; ++i)
    {
        mutex->WaitOne();
        // The second wait by the owner returns at once and adds a level, which is why two releases
        // follow. With one of them left out, the worker would wait forever and the Join below
        // would not return.
        mutex->WaitOne();
        sync->m_Total += 1;
        mutex->ReleaseMutex();
        mutex->ReleaseMutex();
    }
    worker->Join();
    // 5000 steps by each thread; a smaller total would mean that both were inside the mutex at
    // once.
    EXPECT_EQ(10000, sync->m_Total);
    EXPECT_EQ("System.Threading.SynchronizationLockException",
              RaisedClass([&] { mutex->ReleaseMutex(); }))
        << "not owned";
    auto* plain =
        ScriptNew<System::Threading::Thread>(ScriptLambda<System::Threading::ThreadStart>([] {}));
    EXPECT_EQ("System.InvalidOperationException",
              RaisedClass([&] { plain->Start(ScriptBoxValue(std::int32_t{1})); }))
        << "its delegate takes no argument";
}

// What leaves a script thread's delegate reaches the domain's handlers; only
// without one, or when one raises itself, is it reported.
TEST(ScriptThreading, AnExceptionLeavingAThreadGoesToTheDomainsHandlersElseItIsReported)
{
    using System::UnhandledExceptionEventArgs;
    using System::UnhandledExceptionEventHandler;
    // Joining here means that the exception has been dealt with, by a handler or by a report,
    // before the caller looks at the outcome.
    auto runThrowing = []
    {
        auto* worker = ScriptNew<System::Threading::Thread>(ScriptLambda<System::Threading::ThreadStart>(
            [] { ScriptRaise<System::InvalidOperationException>("boom"); }));
        worker->Start();
        worker->Join();
    };
    System::AppDomain* domain = System::AppDomain::get_CurrentDomain();
    ASSERT_NE(nullptr, domain);
    EXPECT_EQ(domain, System::AppDomain::get_CurrentDomain()) << "the one domain";
    {
        // The braces limit the capture: its constructor empties the message list and its
        // destructor removes the hooks, so each of the three runs counts its own reports.
        ReportCapture reports;
        runThrowing();
        EXPECT_EQ(1, reports.CountContaining(
                         "An exception escaped a script thread: System.InvalidOperationException: boom"));
    }

    auto* seen = ScriptNew<Tests::Accumulator>();
    auto* record = ScriptLambda<UnhandledExceptionEventHandler>(
        [seen, domain](System::Object* sender, UnhandledExceptionEventArgs* args)
        {
            auto* exception = ScriptAs<System::InvalidOperationException>(args->get_ExceptionObject());
            // Runs on the worker, so it counts instead of asserting: m_Total grows only if the
            // sender is the domain, the exception is of the raised class and the process is not
            // about to end.
            if (sender == domain && exception != nullptr && !args->get_IsTerminating())
                seen->m_Total += 1;
        });
    domain->add_UnhandledException(record);
    {
        ReportCapture reports;
        runThrowing();
        EXPECT_EQ(1, seen->m_Total);
        // A handler that returns normally settles the matter, so nothing is reported.
        EXPECT_TRUE(reports.Messages().empty());
    }
    auto* failing = ScriptLambda<UnhandledExceptionEventHandler>(
        [](System::Object*, UnhandledExceptionEventArgs*) { ScriptRaise<System::FormatException>("handler"); });
    // Added second, so it runs after record, which has counted the exception by the time this one
    // raises.
    domain->add_UnhandledException(failing);
    {
        ReportCapture reports;
        runThrowing();
        EXPECT_EQ(2, seen->m_Total) << "the handlers before the raising one ran";
        // The report names the handler's FormatException and not the "boom" that the thread itself
        // raised.
        EXPECT_EQ(1, reports.CountContaining("An exception escaped a script thread: System.FormatException: handler"));
    }
    // The domain is shared by the whole process. Handlers left here would also run for exceptions
    // in later tests and would keep the objects they captured.
    domain->remove_UnhandledException(failing);
    domain->remove_UnhandledException(record);
    EXPECT_EQ(nullptr, domain->m_UnhandledException);
}

// A hand-off in both directions through Wait and Pulse: each side waits
// while the slot is in the other's state, holding the lock two deep so that
// Wait must release and restore every level.
TEST(ScriptThreading, WaitAndPulseHandOffUnderANestedLock)
{
    using System::Threading::Monitor;
    auto* slot = ScriptNew<Tests::Accumulator>(); // m_Total: 0 empty, else the item
    auto* received = ScriptNew<Tests::Accumulator>();
    auto* consumer =
        ScriptNew<System::Threading::Thread>(ScriptLambda<System::Threading::ThreadStart>(
            [slot, received]
            {
                for (int i = 0; i < 200; ++i)
                {
                    ScriptLock lock(slot);
                    ScriptLock nested(slot);
                    // The condition is tested again after each wake-up: a wake-up alone does not
                    // prove that the slot is full.
                    while (slot->m_Total == 0)
                        Monitor::Wait(slot);
                    received->m_Total += slot->m_Total;
                    // The slot must be emptied before the pulse and under the same lock, since the
                    // producer goes on only when it reads 0.
                    slot->m_Total = 0;
                    Monitor::PulseAll(slot);
                }
            }));
    consumer->Start();
    // Items start at 1 because 0 marks the empty slot; an item of 0 would look like no item at all
    // and both sides would wait.
    for (std::int32_t item = 1; item <= 200; ++item)
    {
        ScriptLock lock(slot);
        while (slot->m_Total != 0)
            Monitor::Wait(slot);
        slot->m_Total = item;
        // One Pulse is enough here, as the consumer is the one other thread that waits on this
        // slot.
        Monitor::Pulse(slot);
    }
    consumer->Join();
    // The numbers 1 to 200 add up to 20100. A lost item would make the sum smaller, one taken
    // twice would make it larger.
    EXPECT_EQ(200 * 201 / 2, received->m_Total);

    {
        ScriptLock lock(slot);
        Monitor::Pulse(slot); // nobody waits: lost
        EXPECT_FALSE(Monitor::Wait(slot, 20)) << "times out, the earlier pulse is not kept";
        // This adds a second level, which the Exit below takes off again; the first one belongs to
        // the ScriptLock and ends with the block.
        EXPECT_TRUE(Monitor::TryEnter(slot)) << "held again after the wait";
        Monitor::Exit(slot);
    }
    // Outside the block the lock is free, and both Wait and Pulse require the caller to hold it,
    // even with a timeout of 0.
    EXPECT_EQ("System.Threading.SynchronizationLockException",
              RaisedClass([&] { Monitor::Wait(slot, 0); }));
    EXPECT_EQ("System.Threading.SynchronizationLockException",
              RaisedClass([&] { Monitor::Pulse(slot); }));
}

TEST(ScriptCollections, ArrayListHashtableAndStackOfObjects)
{
    auto* table = ScriptNew<System::Collections::Hashtable>();
    System::Collections::IDictionary* dictionary =
        ScriptCast<System::Collections::IDictionary>(table);
    // Written through the interface and read back through the class itself, so both must reach the
    // same table.
    dictionary->set_Item(ScriptBoxValue(std::int32_t{7}), ORVIX_STR("seven"));
    dictionary->Add(ORVIX_STR("k"), ScriptBoxValue(2.5f));
    EXPECT_EQ("seven", Text(static_cast<String*>(table->get_Item(ScriptBoxValue(std::int32_t{7})))))
        << "boxed keys match by value";
    // A missing key gives null here, where the generic Dictionary raises KeyNotFoundException.
    EXPECT_EQ(nullptr, dictionary->get_Item(ORVIX_STR("missing")));
    EXPECT_TRUE(dictionary->Contains(ScriptStringNew("k")));
    dictionary->Remove(ORVIX_STR("k"));
    EXPECT_EQ(1, dictionary->get_Count());

    auto* array = ScriptNew<System::Collections::ArrayList>();
    System::Collections::IList* list = ScriptCast<System::Collections::IList>(array);
    // Add returns the index the item was put at, so the first one gives 0.
    EXPECT_EQ(0, list->Add(ORVIX_STR("a")));
    EXPECT_EQ(1, list->Add(ScriptBoxValue(std::int32_t{3})));
    EXPECT_TRUE(list->Contains(ScriptBoxValue(std::int32_t{3})));
    std::string items;
    for (System::Object* item : *array)
        items += Text(item->ToString());
    EXPECT_EQ("a3", items);
    // Two items were added, so index 2 is the first one past the end.
    EXPECT_EQ("System.ArgumentOutOfRangeException", RaisedClass([&] { list->get_Item(2); }));

    auto* stack = ScriptNew<System::Collections::Stack>();
    stack->Push(ORVIX_STR("bottom"));
    stack->Push(ScriptBoxValue(std::int32_t{2}));
    EXPECT_TRUE(stack->Contains(ScriptBoxValue(std::int32_t{2}))) << "boxed items match by value";
    // The items leave in reverse order: the boxed 2 was pushed last, and "bottom" remains.
    EXPECT_EQ(2, ScriptUnbox<std::int32_t>(stack->Pop()));
    EXPECT_EQ("bottom", Text(static_cast<String*>(stack->Peek())));
    EXPECT_EQ(1, stack->get_Count());
    stack->Clear();
    EXPECT_EQ("System.InvalidOperationException", RaisedClass([&] { stack->Peek(); }));
}
// Code that knows a collection only by interface: foreach through
// IEnumerable (value types boxed), a dictionary's keys and values side by
// side through IDictionary, and the change guard on those enumerators.
TEST(ScriptCollections, CollectionsEnumerateThroughTheirInterfaces)
{
    auto* numbers = ScriptNew<List<std::int32_t>>();
    numbers->Add(4);
    numbers->Add(5);
    auto* scores = ScriptNew<Dictionary<String*, System::Object*>>();
    scores->Add(ORVIX_STR("ann"), ScriptBoxValue(std::int32_t{3}));
    scores->Add(ORVIX_STR("bob"), ORVIX_STR("x"));
    auto* set = ScriptNew<HashSet<String*>>();
    set->Add(ORVIX_STR("s"));
    auto* objects = ScriptNew<System::Collections::ArrayList>();
    objects->Add(ORVIX_STR("o"));
    // A null item in the middle of a collection is data like any other and must not be taken for
    // the end.
    objects->Add(nullptr);
    auto* bytes = ScriptArrayNew<std::uint8_t>(2);
    // Just the first byte is set; the second keeps the 0 it was created with, hence "9 0".
    bytes->At(0) = 9;
    auto* texts = ScriptArrayNew<String*>(1);
    texts->At(0) = ORVIX_STR("t");
    // Turns an item into text for the comparison; null is caught first, since GetClass and
    // ToString need an object.
    auto describe = [](System::Object* item) -> std::string
    {
        if (item == nullptr)
            return "null";
        if (item->GetClass() == ScriptClassOf<KeyValuePair<String*, System::Object*>>())
            return "<pair>";
        return Text(item->ToString());
    };
    const struct
    {
        const char* name;
        System::Object* collection;
        std::string expected;
    } cases[] = {
        {"List<int>", numbers, "4 5 "},
        {"Dictionary keys", scores->get_Keys(), "ann bob "},
        {"Dictionary values", scores->get_Values(), "3 x "},
        {"HashSet", set, "s "},
        {"ArrayList", objects, "o null "},
        {"byte[]", bytes, "9 0 "},
        {"string[]", texts, "t "},
    };
    for (const auto& c : cases)
    {
        // The cast gives null if the collection does not offer the interface. The ASSERT names the
        // row and stops before that null is used.
        auto* enumerable = ScriptAs<System::Collections::IEnumerable>(c.collection);
        ASSERT_NE(nullptr, enumerable) << c.name;
        System::Collections::IEnumerator* items = enumerable->GetEnumerator();
        std::string seen;
        // A new enumerator stands before the first item, so MoveNext has to come ahead of each
        // get_Current.
        while (items->MoveNext())
            seen += describe(items->get_Current()) + " ";
        EXPECT_EQ(c.expected, seen) << c.name;
        EXPECT_FALSE(items->MoveNext()) << c.name << ": stays at the end";
        // Reset is supported by these enumerators, unlike by the iterator class tested earlier.
        items->Reset();
        EXPECT_TRUE(items->MoveNext() || c.expected.empty()) << c.name << ": Reset starts over";
    }

    // A dictionary's pairs come boxed; the generic interface hands out its
    // key and value collections.
    System::Collections::IEnumerator* pairs =
        ScriptCast<System::Collections::IEnumerable>(scores)->GetEnumerator();
    ASSERT_TRUE(pairs->MoveNext());
    // The pair is a value type and travels as a boxed object; unboxing needs the exact type, with
    // both type arguments.
    auto first = ScriptUnbox<KeyValuePair<String*, System::Object*>>(pairs->get_Current());
    EXPECT_EQ("ann", Text(first.Key));
    auto* generic = ScriptAs<IDictionary<String*, System::Object*>>(scores);
    ASSERT_NE(nullptr, generic);
    EXPECT_EQ(2, generic->get_Keys()->get_Count());
    EXPECT_TRUE(generic->get_Keys()->Contains(ORVIX_STR("bob")));
    // The interface with other type arguments is a different one, so the cast gives null. The
    // extra parentheses keep the comma in the template arguments from splitting the macro's
    // arguments.
    EXPECT_EQ(nullptr, (ScriptAs<IDictionary<String*, String*>>(scores))) << "other type arguments";
    auto* table = ScriptNew<System::Collections::Hashtable>();
    table->Add(ORVIX_STR("k"), ORVIX_STR("v"));
    System::Collections::ICollection* keys = ScriptCast<System::Collections::IDictionary>(table)->get_Keys();
    EXPECT_EQ(1, keys->get_Count());

    // Changing the collection stops its enumerators at the next step.
    System::Collections::IEnumerator* running =
        ScriptCast<System::Collections::IEnumerable>(numbers)->GetEnumerator();
    ASSERT_TRUE(running->MoveNext());
    // The enumerator is already under way. Adding an item raises nothing by itself; the exception
    // comes from the enumerator's next MoveNext.
    numbers->Add(6);
    EXPECT_EQ("System.InvalidOperationException", RaisedClass([&] { running->MoveNext(); }));
}

TEST(ScriptReflection, TypesByNameAndInheritedAttributes)
{
    // The name includes the namespace, and the lookup must give the same Type object that the code
    // gets for the class directly, so the two can be compared by identity.
    System::Type* square = System::Type::GetType(ORVIX_STR("Tests.Square"));
    EXPECT_EQ(ScriptTypeObjectOf<Tests::Square>(), square);
    // An unknown name gives null and raises nothing.
    EXPECT_EQ(nullptr, System::Type::GetType(ORVIX_STR("Tests.Nothing")));

    // [Marker] class Annotated; class AnnotatedChild : Annotated.
    System::Type* marker = ScriptTypeObjectOf<Tests::MarkerAttribute>();
    System::Type* child = ScriptTypeObjectOf<AnnotatedChild>();
    EXPECT_TRUE(ScriptTypeObjectOf<Tests::Annotated>()->IsDefined(marker, false));
    // The flag says whether base classes are searched as well: with false the child has no marker,
    // with true it has the one on Annotated.
    EXPECT_FALSE(child->IsDefined(marker, false));
    EXPECT_TRUE(child->IsDefined(marker, true));
    EXPECT_FALSE(child->IsDefined(ScriptTypeObjectOf<Tests::DerivedMarkerAttribute>(), true))
        << "a base attribute class does not match a derived one";
}
} // namespace
