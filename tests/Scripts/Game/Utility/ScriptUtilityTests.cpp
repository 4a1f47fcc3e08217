// The script utility functions: the depth-first search by name, the data
// folder by platform code, range mapping, the random sign, the path reader,
// hexadecimal colours with their refusals, colour records and the shuffle.
#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Scripts/Game/Utility/AssemblyRedirectBinder.h"
#include "Scripts/Game/Utility/ScriptUtility.h"
#include "Scripts/Game/Utility/SerializableText.h"

#include "Platform/ScriptRuntime/BaseLibrary/Encoding.h"
#include "Platform/ScriptRuntime/BaseLibrary/StringBuilder.h"
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Scripts/OrvixEngine/Application.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Random.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace
{
using namespace KelvandorTests;
using Kelvandor::ColorRecord;
using Kelvandor::ScriptUtility;
using Kelvandor::ShuffleUtility;
using OrvixEngine::Color;
using OrvixEngine::Color32;
using System::String;

// Kept at file scope because the replacement call is registered as a bare function pointer, which
// cannot carry a captured value.
std::int32_t s_ReportedPlatform = 0;
// Reads the variable at each call, so a test changes the answer by assigning s_ReportedPlatform
// and need not register the function again.
std::int32_t ReportedPlatformBody()
{
    return s_ReportedPlatform;
}

class ScriptUtilityTest : public GameScriptTest
{
};

// The tree is A with children B, X and E, and B has its own child X. A depth-first walk from A
// visits B, then B's X, and only then A's own X.
TEST_F(ScriptUtilityTest, FindDescendantSearchesEachSubtreeBeforeTheNextSibling)
{
    OrvixEngine::GameObject* a = Keep(Make("A"));
    OrvixEngine::GameObject* b = Keep(Make("B", a->get_transform()));
    OrvixEngine::GameObject* d = Keep(Make("X", b->get_transform()));
    // The decoy: it sits nearer to the root than B's X, so a level-by-level search would return
    // this one instead.
    Keep(Make("X", a->get_transform()));
    OrvixEngine::GameObject* e = Keep(Make("E", a->get_transform()));

    EXPECT_EQ(d->get_transform(), ScriptUtility::FindDescendant(a->get_transform(), ORVIX_STR("X")))
        << "B's subtree before its sibling";
    EXPECT_EQ(e->get_transform(),
              ScriptUtility::FindDescendant(a->get_transform(), ORVIX_STR("E")));
    EXPECT_EQ(nullptr, ScriptUtility::FindDescendant(a->get_transform(), ORVIX_STR("A")))
        << "the parent is never compared";
    EXPECT_EQ(nullptr, ScriptUtility::FindDescendant(a->get_transform(), ORVIX_STR("Z")));
    // A null parent gives null as an unmatched name does, so a caller need not test the parent
    // first.
    EXPECT_EQ(nullptr, ScriptUtility::FindDescendant(nullptr, ORVIX_STR("X")));
}

TEST_F(ScriptUtilityTest, DataFileUrlFollowsThePlatformCode)
{
    RegisterInternalCall("OrvixEngine.Application::get_platform",
                         reinterpret_cast<const void*>(&ReportedPlatformBody));
    // The expected texts are built on the data path the engine reports, so the table holds
    // wherever the program runs.
    const std::string data = Text(OrvixEngine::Application::get_dataPath());
    struct Case
    {
        std::int32_t platform;
        std::string url;
        std::string path;
    };
    // For codes 0 and 7 the two forms differ: the URL climbs out of the data folder with
    // "/../GameData/", while the file path has "/GameData/" straight after it. For 1 and 2 both
    // forms agree, and 8 gives an empty text for both.
    const Case cases[] = {
        {0, data + "/../GameData/save", data + "/GameData/save"},
        {7, data + "/../GameData/save", data + "/GameData/save"},
        {2, data + "/GameData/save", data + "/GameData/save"},
        {1, data + "/Data/save", data + "/Data/save"},
        {8, "", ""},
    };
    for (const Case& test : cases)
    {
        // Must be set before the three calls below, since each of them may ask for the platform
        // afresh.
        s_ReportedPlatform = test.platform;
        EXPECT_EQ(test.url, Text(ScriptUtility::DataFileUrl(ORVIX_STR("save"), false)))
            << test.platform;
        // With the flag set the prefix is put in front even of an empty result, so code 8 gives
        // the bare prefix here and not an empty text.
        EXPECT_EQ(ScriptUtility::kUrlPrefix + test.url,
                  Text(ScriptUtility::DataFileUrl(ORVIX_STR("save"), true)))
            << test.platform;
        EXPECT_EQ(test.path, Text(ScriptUtility::DataFilePath(ORVIX_STR("save")))) << test.platform;
    }
    // The replacement is not unregistered here, so this is what it goes on answering for as long
    // as it stays in place.
    s_ReportedPlatform = 8;
}

TEST_F(ScriptUtilityTest, RemapIsUnclampedAndRandomSignGivesBothSigns)
{
    // The source range comes first, then the target range, then the value: 15 lies 1.5 lengths
    // into 0..10, so the result is 100 + 1.5 * 100 = 250, past the target's end.
    EXPECT_FLOAT_EQ(250.0f, ScriptUtility::Remap(0, 10, 100, 200, 15));
    EXPECT_FLOAT_EQ(100.0f, ScriptUtility::Remap(0, 10, 100, 200, 0));
    // A source range of no length divides by zero. The value 6 differs from the bound 5, so this
    // is 1 / 0 in floating point, an infinity and not an exception.
    EXPECT_TRUE(std::isinf(ScriptUtility::Remap(5, 5, 0, 1, 6)));

    // The engine's generator seeded, so every run draws the same signs.
    SeedRandomState(GetGlobalRandomState(), 7);
    // A set drops repeats, so the comparison below proves two things at once: both signs were
    // drawn, and no other value such as 0 ever was.
    std::set<std::int32_t> signs;
    for (int i = 0; i < 200; ++i)
        signs.insert(ScriptUtility::RandomSign());
    EXPECT_EQ((std::set<std::int32_t>{-1, 1}), signs);
}

TEST_F(ScriptUtilityTest, HexToColorReadsThreeDigitPairsAndRefusesOthers)
{
    struct Case
    {
        const char* hex;
        Color32 expected;
        // Class name of the expected exception. An empty text means the call must succeed, and
        // only then does the expected colour count.
        const char* raised;
    };
    // "00ff80" splits into 00, ff and 80, giving 0, 255 and 128, with alpha filled in as 255.
    // "00ff8" runs out of characters in its third pair, which is a range error; "#00ff80" has the
    // characters but starts with the pair "#0", which is a format error.
    const Case cases[] = {
        {"00ff80", {0, 255, 128, 255}, ""},
        {"00FF80", {0, 255, 128, 255}, ""},
        {"102030extra", {16, 32, 48, 255}, "" /* extra characters ignored */},
        {" 1 2 3", {1, 2, 3, 255}, "" /* white space around each pair */},
        {"00ff8", {}, "System.ArgumentOutOfRangeException"},
        {"", {}, "System.ArgumentOutOfRangeException"},
        {"#00ff80", {}, "System.FormatException"},
        {"00gg80", {}, "System.FormatException"},
    };
    for (const Case& test : cases)
    {
        Color color{};
        // The colour is assigned inside the lambda, so it keeps its zeros when the call raises.
        // RaisedClass answers an empty text when nothing was raised, which is what the accepted
        // rows compare with.
        EXPECT_EQ(
            test.raised,
            RaisedClass([&] { color = ScriptUtility::HexToColor(ScriptStringNew(test.hex)); }))
            << test.hex;
        if (*test.raised != '\0')
            continue;
        // Bytes become fractions of 255, so 128 is expected as about 0.502 and not as exactly one
        // half.
        EXPECT_FLOAT_EQ(test.expected.r / 255.0f, color.r) << test.hex;
        EXPECT_FLOAT_EQ(test.expected.g / 255.0f, color.g) << test.hex;
        EXPECT_FLOAT_EQ(test.expected.b / 255.0f, color.b) << test.hex;
        EXPECT_FLOAT_EQ(1.0f, color.a) << test.hex;
    }
    // Null is told apart from the empty text, which raises the range exception in the table above.
    EXPECT_EQ("System.NullReferenceException",
              RaisedClass([] { ScriptUtility::HexToColor(nullptr); }));
    // The way back writes upper-case digits, pads 0 to "00" and drops alpha: the 7 leaves no trace
    // in the result.
    EXPECT_EQ("00FF80", Text(ScriptUtility::ColorToHex({0, 255, 128, 7})));
}

TEST_F(ScriptUtilityTest, ColorRecordsCarryAllFourBytesBothWays)
{
    // The two alphas differ, so a conversion that filled in a fixed alpha would fail on the first
    // colour.
    auto* colors = ScriptArrayNew<Color32>(2);
    colors->At(0) = {1, 2, 3, 4};
    colors->At(1) = {250, 0, 128, 255};
    ScriptArray<ColorRecord*>* records = ScriptUtility::ToColorRecords(colors);
    ASSERT_EQ(2, records->Length());
    EXPECT_EQ(4, records->At(0)->a);
    ScriptArray<Color32>* back = ScriptUtility::FromColorRecords(records);
    ASSERT_EQ(2, back->Length());
    for (std::int32_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(colors->At(i).r, back->At(i).r);
        EXPECT_EQ(colors->At(i).g, back->At(i).g);
        EXPECT_EQ(colors->At(i).b, back->At(i).b);
        EXPECT_EQ(colors->At(i).a, back->At(i).a);
    }
    // Done after the round trip has been checked, as it spoils the array. A null record raises; it
    // is neither skipped nor turned into a blank colour.
    records->At(1) = nullptr;
    EXPECT_EQ("System.NullReferenceException",
              RaisedClass([&] { ScriptUtility::FromColorRecords(records); }));
}

// A link in a chain for the path reader. The paths below say Next and Label, not m_Next and
// m_Label, so a value can only be reached through the get_ accessors.
struct Node : System::Object
{
    Node* m_Next;
    System::String* m_Label;
    Node* get_Next() { return m_Next; }
    System::String* get_Label() { return m_Label; }
};
ORVIX_SCRIPT_CLASS(Node, "KelvandorTests.dll", "KelvandorTests")
{
    ORVIX_FIELDS(m_Next, m_Label);
    ORVIX_METHODS(get_Next, get_Label);
}

TEST_F(ScriptUtilityTest, GetValueByPathFollowsPublicPropertiesAndGivesNullOnAGap)
{
    auto* first = ScriptNew<Node>();
    auto* second = ScriptNew<Node>();
    // The second node's own link is left null, so "Next.Next.Label" gets as far as second, finds
    // null there and has nothing to read Label from.
    first->m_Next = second;
    second->m_Label = ScriptStringNew("end");
    EXPECT_EQ("end", Text(ScriptCast<String>(
                         ScriptUtility::GetValueByPath(first, ORVIX_STR("Next.Label")))));
    EXPECT_EQ(second, ScriptUtility::GetValueByPath(first, ORVIX_STR("Next")));
    EXPECT_EQ(nullptr, ScriptUtility::GetValueByPath(first, ORVIX_STR("Next.Next.Label")))
        << "a null middle link";
    // An unknown property gives the same null as a broken chain, so a caller cannot tell a
    // misspelt path from a missing value.
    EXPECT_EQ(nullptr, ScriptUtility::GetValueByPath(first, ORVIX_STR("Next.Colour")));
    // An empty path does not stand for the starting object itself.
    EXPECT_EQ(nullptr, ScriptUtility::GetValueByPath(first, ORVIX_STR("")));
    EXPECT_EQ(nullptr, ScriptUtility::GetValueByPath(nullptr, ORVIX_STR("Next")));
    // Only the path is strict about null: a null starting object, one check earlier, is answered
    // with null.
    EXPECT_EQ("System.NullReferenceException",
              RaisedClass([&] { ScriptUtility::GetValueByPath(first, nullptr); }));
}

TEST_F(ScriptUtilityTest, ShuffleReturnsANewArrayOfTheSameTexts)
{
    auto* empty = ScriptArrayNew<String*>(0);
    ScriptArray<String*>* shuffledEmpty = ShuffleUtility::Shuffle(empty);
    // Even with nothing to shuffle the result is a separate array, so a caller may change it
    // without touching the input.
    EXPECT_NE(empty, shuffledEmpty);
    EXPECT_EQ(0, shuffledEmpty->Length());

    auto* items = ScriptArrayNew<String*>(40);
    std::vector<std::string> given;
    for (std::int32_t i = 0; i < 40; ++i)
    {
        // Every text is different, "t0" to "t39", so one that was lost or copied twice shows up in
        // the sorted comparison.
        items->At(i) = String::Concat("t", i);
        // Copied out before the shuffle, since this copy is later the measure for both the result
        // and the untouched input.
        given.push_back(Text(items->At(i)));
    }
    ScriptArray<String*>* shuffled = ShuffleUtility::Shuffle(items);
    std::vector<std::string> result;
    for (std::int32_t i = 0; i < shuffled->Length(); ++i)
        result.push_back(Text(shuffled->At(i)));
    EXPECT_NE(given, result) << "40 texts in their own order: 1 in 40! odds";
    for (std::int32_t i = 0; i < 40; ++i)
        EXPECT_EQ(given[static_cast<std::size_t>(i)], Text(items->At(i))) << "input unchanged";
    // Sorting both sides takes the order away, and what is left to compare is the contents. It
    // must follow the order checks above, which need the unsorted copies.
    std::sort(given.begin(), given.end());
    std::sort(result.begin(), result.end());
    EXPECT_EQ(given, result);
}
TEST_F(ScriptUtilityTest, EncodedStringWriterReportsItsEncodingWhereAPlainOneReportsUtf16)
{
    auto* plain = ScriptNew<System::IO::StringWriter>();
    EXPECT_EQ("utf-16", Text(plain->get_Encoding()->get_WebName()));
    auto* writer = ScriptNew<Kelvandor::EncodedStringWriter>(System::Text::Encoding::get_UTF8());
    System::IO::TextWriter* asWriter = writer;
    EXPECT_EQ("utf-8", Text(asWriter->get_Encoding()->get_WebName())) << "through the virtual slot";
    asWriter->Write(ORVIX_STR("a"));
    asWriter->WriteLine(ORVIX_STR("b"));
    // Changes only the line ends written from here on: "b" has already ended with "\n", while "c"
    // ends with "\r\n".
    asWriter->set_NewLine(ORVIX_STR("\r\n"));
    asWriter->WriteLine(ORVIX_STR("c"));
    EXPECT_EQ("ab\nc\r\n", Text(writer->ToString()));
    // The builder holds the same text without a flush, so either way of reading the writer gives
    // the full output.
    EXPECT_EQ("ab\nc\r\n", Text(writer->GetStringBuilder()->ToString()));
}
} // namespace

// Types the binder may or may not resolve; registered in the game's image,
// where every stored name is redirected.
namespace KelvandorBinderTests
{
struct StoredRecord : System::Object
{
    std::int32_t value;
};
// Same shape as StoredRecord, so the missing serializable flag is the only difference that can
// explain its refusal.
struct UnmarkedRecord : System::Object
{
    std::int32_t value;
};
ORVIX_SCRIPT_CLASS(StoredRecord, "Kelvandor.dll", "KelvandorBinderTests")
{
    // The serializable flag is what lets the binder hand this type out.
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(value);
}
ORVIX_SCRIPT_CLASS(UnmarkedRecord, "Kelvandor.dll", "KelvandorBinderTests")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_FIELDS(value);
}

namespace
{
TEST(AssemblyRedirectBinder, ResolvesOnlyAllowedTypesAndRedirectsOldAssemblyNames)
{
    auto* binder = ScriptNew<Kelvandor::AssemblyRedirectBinder>();
    System::Runtime::Serialization::SerializationBinder* asBinder = binder;
    struct Case
    {
        const char* assembly;
        const char* type;
        ScriptClass* expected; // null: refused
    };
    // The accepted rows show that neither a version suffix nor an unknown assembly name stops a
    // marked type from being found. Thread and StringWriter are refused although they come from
    // the same assembly as Int32 and String, so the assembly name alone does not admit a type.
    const Case cases[] = {
        {"Kelvandor, Version=0.9.0.0", "KelvandorBinderTests.StoredRecord",
         ScriptClassOf<StoredRecord>()},
        {"OldGame", "KelvandorBinderTests.StoredRecord", ScriptClassOf<StoredRecord>()},
        {"mscorlib", "System.Int32", ScriptClassOf<std::int32_t>()},
        {"mscorlib", "System.String", ScriptClassOf<System::String>()},
        {"Kelvandor", "KelvandorBinderTests.UnmarkedRecord", nullptr},
        {"mscorlib", "System.Threading.Thread", nullptr},
        {"mscorlib", "System.IO.StringWriter", nullptr},
        {"Kelvandor", "No.Such.Type", nullptr},
    };
    for (const Case& test : cases)
    {
        System::Type* type = nullptr;
        const std::string raised = RaisedClass(
            [&] {
                type = asBinder->BindToType(ScriptStringNew(test.assembly),
                                            ScriptStringNew(test.type));
            });
        // An unknown type and a forbidden one raise the same exception, so a null expectation
        // covers both. For accepted types the raised class is only printed, to explain a mismatch.
        if (test.expected == nullptr)
            EXPECT_EQ("System.Runtime.Serialization.SerializationException", raised) << test.type;
        else
            EXPECT_EQ(test.expected, ScriptClassFromSystemType(type)) << test.type << " " << raised;
    }
}
} // namespace
} // namespace KelvandorBinderTests

namespace
{
using System::Runtime::Serialization::SerializationInfo;
using System::Runtime::Serialization::StreamingContext;

TEST(SerializableText, StoresItsTextUnderOneKeyAndIsMadeAgainFromIt)
{
    auto* original = ScriptNew<Kelvandor::SerializableText>();
    EXPECT_EQ("", Text(original->text));
    original->text = ORVIX_STR("hello");
    auto* info = ScriptNew<SerializationInfo>(ScriptTypeObjectOf<Kelvandor::SerializableText>());
    auto* asSerializable = static_cast<System::Runtime::Serialization::ISerializable*>(
        static_cast<System::Object*>(original));
    asSerializable->GetObjectData(info, StreamingContext{});
    // A count of one shows that nothing is stored beside the text.
    EXPECT_EQ(1, info->get_MemberCount());
    auto* copy = ScriptNew<Kelvandor::SerializableText>(info, StreamingContext{});
    EXPECT_EQ("hello", Text(copy->text));

    // The object's own GetObjectData has already stored an entry called "text", so adding the name
    // again is a duplicate. This also pins down the key's spelling.
    EXPECT_EQ("System.Runtime.Serialization.SerializationException",
              RaisedClass([&] { info->AddValue(ORVIX_STR("text"), nullptr); }));
    // Holds no entries yet, so the constructor fails on the missing key and does not fall back to
    // an empty text.
    auto* empty = ScriptNew<SerializationInfo>(ScriptTypeObjectOf<Kelvandor::SerializableText>());
    EXPECT_EQ(
        "System.Runtime.Serialization.SerializationException",
        RaisedClass([&] { ScriptNew<Kelvandor::SerializableText>(empty, StreamingContext{}); }));
    // The key is now present but holds a boxed integer. It is refused by the cast and not turned
    // into the text "3".
    empty->AddValue(ORVIX_STR("text"), ScriptBoxValue(std::int32_t{3}));
    EXPECT_EQ(
        "System.InvalidCastException",
        RaisedClass([&] { ScriptNew<Kelvandor::SerializableText>(empty, StreamingContext{}); }));
}
} // namespace
