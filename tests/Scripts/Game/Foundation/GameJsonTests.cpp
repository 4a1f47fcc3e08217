// The game's JSON library against hand-written texts: the writer's output
// equals the golden text byte for byte, reading gives the records back
// (missing members at their defaults, unknown ones ignored), floats round
// trip exactly, and malformed or hostile texts raise JsonReaderException
// with the line and column instead of crashing.
#include "Scripts/Game/Foundation/Json/GameJson.h"

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace KelvandorJsonTests
{
using System::String;
template <class T> using List = System::Collections::Generic::List<T>;

// The values run from 0 to 2. The record test uses Third, which cannot be mistaken for the default
// of a zeroed field.
enum class JsonMode : std::int32_t
{
    First,
    Second,
    Third
};

// Serves both as list element and as nested record, so the same class is read and written in both
// places.
struct JsonItem : System::Object
{
    String* name;
    std::int32_t count;
    void Ctor() {}
};

// Kept apart from JsonRecord so that the tests cover an inherited field; `id` reaches the record
// through the Parent call in its class description.
struct JsonBase : System::Object
{
    std::int32_t id;
};

struct JsonRecord : JsonBase
{
    std::int32_t number;
    float small;
    float tiny;
    float largest;
    bool flag;
    String* text;
    // The write test never sets this, so it stands for a null text and must read back as null.
    String* missing;
    JsonMode mode;
    List<JsonItem*>* items;
    JsonItem* nested;
    // Set to a live object when writing and expected to be null after reading: an engine reference
    // does not survive the round trip.
    OrvixEngine::Object* engineRef;
    double wide;
    ScriptArray<std::int32_t>* values;
    // Not written: private.
    std::int32_t m_Hidden;
    // The value 11 differs from a zeroed field, so the reading test can tell that the record was
    // made through its constructor.
    void Ctor() { m_Hidden = 11; }
};

// A class that can point to itself, which is the smallest way to build a reference loop.
struct JsonLink : System::Object
{
    JsonLink* next;
};

constexpr const char* kImage = "KelvandorTests.dll";
ORVIX_SCRIPT_CLASS(JsonLink, kImage, "KelvandorTests")
{
    builder.Field("next", &JsonLink::next, kScriptFieldPublic);
}
ORVIX_SCRIPT_CLASS(JsonMode, kImage, "KelvandorTests")
{
    ORVIX_ENUM_VALUES(First, Second, Third);
}
ORVIX_SCRIPT_CLASS(JsonItem, kImage, "KelvandorTests")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    builder.Field("name", &JsonItem::name, kScriptFieldPublic);
    builder.Field("count", &JsonItem::count, kScriptFieldPublic);
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS(JsonBase, kImage, "KelvandorTests")
{
    builder.Field("id", &JsonBase::id, kScriptFieldPublic);
}
ORVIX_SCRIPT_CLASS(JsonRecord, kImage, "KelvandorTests")
{
    builder.Parent<JsonBase>();
    builder.Field("number", &JsonRecord::number, kScriptFieldPublic);
    builder.Field("small", &JsonRecord::small, kScriptFieldPublic);
    builder.Field("tiny", &JsonRecord::tiny, kScriptFieldPublic);
    builder.Field("largest", &JsonRecord::largest, kScriptFieldPublic);
    builder.Field("flag", &JsonRecord::flag, kScriptFieldPublic);
    builder.Field("text", &JsonRecord::text, kScriptFieldPublic);
    builder.Field("missing", &JsonRecord::missing, kScriptFieldPublic);
    builder.Field("mode", &JsonRecord::mode, kScriptFieldPublic);
    builder.Field("items", &JsonRecord::items, kScriptFieldPublic);
    builder.Field("nested", &JsonRecord::nested, kScriptFieldPublic);
    builder.Field("engineRef", &JsonRecord::engineRef, kScriptFieldPublic);
    builder.Field("wide", &JsonRecord::wide, kScriptFieldPublic);
    builder.Field("values", &JsonRecord::values, kScriptFieldPublic);
    // The field is in the metadata like the others, so leaving it out of the text has to rest on
    // its private attribute and not on its absence here.
    builder.Field("m_Hidden", &JsonRecord::m_Hidden, kScriptFieldPrivate);
    ORVIX_CONSTRUCTOR();
}

namespace
{
using namespace KelvandorTests;
using Kelvandor::GameJson;

std::string Fixture(const char* name)
{
    // Binary mode keeps the bytes as they are; line-end translation on Windows would upset the
    // byte-for-byte comparison.
    std::ifstream file(std::string(ORVIX_TEST_SOURCE_DIR) + "/Fixtures/Json/" + name,
                       std::ios::binary);
    // ASSERT cannot be used in a function that returns a value, so after a missing file the test
    // goes on with an empty text.
    EXPECT_TRUE(file.good()) << name;
    std::ostringstream text;
    // For an empty file this inserts nothing and sets the stream's failbit, but str() still
    // returns "", which the empty.json case needs.
    text << file.rdbuf();
    return text.str();
}

JsonItem* Item(const char* name, std::int32_t count)
{
    auto* item = ScriptNew<JsonItem>();
    item->name = ScriptStringNew(name);
    item->count = count;
    return item;
}

JsonRecord* Read(const std::string& text)
{
    // The size is passed along, so a zero byte inside the text does not cut it short.
    return GameJson::DeserializeObject<JsonRecord>(ScriptStringNewUTF8(text.data(), text.size()));
}

class GameJsonTest : public GameScriptTest
{
};

TEST_F(GameJsonTest, WritesEveryFieldKindExactlyAsTheGoldenText)
{
    auto* record = ScriptNew<JsonRecord>();
    record->id = 7;
    record->number = -42;
    record->small = 0.1f;
    record->tiny = 1e-7f;
    record->largest = 3.4e38f;
    record->flag = true;
    // Covers the quote, the backslash, two control characters, and characters of two and three
    // UTF-8 bytes.
    record->text = ScriptStringNew("say \"hi\" \\ tab\there\nnext: \xc3\xa9t\xc3\xa9 \xe2\x98\x83");
    record->mode = JsonMode::Third;
    record->items = ScriptNew<List<JsonItem*>>();
    record->items->Add(Item("a", 1));
    record->items->Add(Item("b", -2));
    record->nested = Item("n", 3);
    record->engineRef = Keep(Make("Referenced"));
    record->wide = 0.25;
    record->values = ScriptArrayNew<std::int32_t>(3);
    for (std::int32_t i = 0; i < 3; ++i)
        record->values->At(i) = i + 1;

    EXPECT_EQ(Fixture("every_kind.json"), Text(GameJson::SerializeObject(record)));
    EXPECT_EQ("null", Text(GameJson::SerializeObject(nullptr)));
}

TEST_F(GameJsonTest, ReadsTheGoldenTextBackIntoTheSameRecord)
{
    JsonRecord* record = Read(Fixture("every_kind.json"));
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(7, record->id);
    EXPECT_EQ(-42, record->number);
    // The floats are compared without tolerance: the written digits have to lead back to the same
    // float.
    EXPECT_EQ(0.1f, record->small);
    EXPECT_EQ(1e-7f, record->tiny);
    EXPECT_EQ(3.4e38f, record->largest);
    EXPECT_TRUE(record->flag);
    EXPECT_EQ("say \"hi\" \\ tab\there\nnext: \xc3\xa9t\xc3\xa9 \xe2\x98\x83", Text(record->text));
    EXPECT_EQ(nullptr, record->missing);
    EXPECT_EQ(JsonMode::Third, record->mode);
    ASSERT_NE(nullptr, record->items);
    ASSERT_EQ(2, record->items->get_Count());
    EXPECT_EQ("b", Text(record->items->get_Item(1)->name));
    EXPECT_EQ(-2, record->items->get_Item(1)->count);
    ASSERT_NE(nullptr, record->nested);
    EXPECT_EQ(3, record->nested->count);
    EXPECT_EQ(nullptr, record->engineRef);
    EXPECT_EQ(0.25, record->wide);
    ASSERT_NE(nullptr, record->values);
    EXPECT_EQ(3, record->values->At(2));
    EXPECT_EQ(11, record->m_Hidden) << "made through the constructor";
    // And it writes the same text again.
    EXPECT_EQ(Fixture("every_kind.json"), Text(GameJson::SerializeObject(record)));
}

TEST_F(GameJsonTest, ExtraMembersAreIgnoredMissingOnesKeepTheirDefaultsAndIntegersFillFloats)
{
    JsonRecord* record = Read(Fixture("extra_and_missing.json"));
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(5, record->number);
    EXPECT_EQ(2.0f, record->small);
    // The record is zeroed before reading, so an absent number stays 0 and an absent reference
    // stays null.
    EXPECT_EQ(0, record->id);
    EXPECT_EQ(nullptr, record->text);
    EXPECT_EQ(nullptr, record->nested);
    ASSERT_NE(nullptr, record->items);
    ASSERT_EQ(1, record->items->get_Count());
    EXPECT_EQ("only", Text(record->items->get_Item(0)->name));
    // The text null gives a null record, not one filled with defaults.
    EXPECT_EQ(nullptr, Read("null"));
}

TEST_F(GameJsonTest, FloatsRoundTripExactly)
{
    // Takes in both ends of the range, the largest finite float and the smallest subnormal one,
    // and values such as 0.1 that have no exact binary form.
    for (const float value : {0.1f, 1e-7f, 3.4e38f, std::numeric_limits<float>::max(),
                              std::numeric_limits<float>::denorm_min(), -123.456f, 100.0f})
    {
        auto* record = ScriptNew<JsonRecord>();
        record->small = value;
        JsonRecord* back =
            GameJson::DeserializeObject<JsonRecord>(GameJson::SerializeObject(record));
        EXPECT_EQ(value, back->small) << value;
    }
}

TEST_F(GameJsonTest, MalformedTextsRaiseWithTheirLineAndColumn)
{
    struct Case
    {
        const char* fixture;
        // Searched for anywhere in the message. Some cases pin the position alone and others the
        // wording too, so a change of wording breaks just the latter.
        const char* where;
    };
    const Case cases[] = {
        {"malformed_keyword.json", "Line 2, column 13."},
        {"malformed_unterminated.json", "Line 2, column 24."},
        {"wrong_kind_string_into_int.json",
         "Unexpected string for a value of type System.Int32. Line 2, column 19."},
        {"wrong_kind_object_into_list.json",
         "Unexpected object for a value of type "
         "System.Collections.Generic.List`1[KelvandorTests.JsonItem]. "
         "Line 1, column 12."},
        {"lone_surrogate.json", "Line 1, column 17."},
        {"empty.json",
         "Syntax error while parsing value - unexpected end of input; expected '[', '{', or a "
         "literal. Line 1, column 1."},
    };
    for (const Case& test : cases)
    {
        const std::string raised = RaisedText([&] { Read(Fixture(test.fixture)); });
        // Position 0 means that the text begins with this class name. If nothing was raised, find
        // gives npos and the check fails as well.
        EXPECT_EQ(0u, raised.find("Kelvandor.JsonReaderException: "))
            << test.fixture << ": " << raised;
        EXPECT_NE(std::string::npos, raised.find(test.where)) << test.fixture << ": " << raised;
    }
    // A text whose UTF-16 holds a lone surrogate has no UTF-8 form.
    const char16_t units[] = {u'"', 0xD800, u'"'};
    const std::string raised = RaisedText(
        [&] {
            // The string is built from UTF-16 units because 0xD800, half of a surrogate pair,
            // cannot come in through the UTF-8 route that Read takes. The 3 counts units, quotes
            // included.
            GameJson::DeserializeObject(ScriptStringNewUTF16(units, 3),
                                        ScriptTypeObjectOf<String>());
        });
    EXPECT_EQ(0u, raised.find("Kelvandor.JsonReaderException: ")) << raised;
}

TEST_F(GameJsonTest, DeepNestingIsRefusedWithoutExhaustingTheStack)
{
    auto* loop = ScriptNew<JsonLink>();
    // One object that refers to itself is enough: a writer that followed `next` without a limit
    // would not come to an end.
    loop->next = loop;
    EXPECT_EQ("System.InvalidOperationException",
              RaisedClass([&] { GameJson::SerializeObject(loop); }))
        << "a reference loop is refused, not followed until the stack runs out";

    // The brackets are balanced, so the text is well formed and its depth is the sole ground for
    // refusing it.
    const std::string deep = std::string(10000, '[') + std::string(10000, ']');
    // The record has no member of this name. The depth limit must therefore also hold for values
    // that are read past and not stored.
    const std::string raised = RaisedText([&] { Read("{\"unknown\":" + deep + "}"); });
    EXPECT_EQ(0u, raised.find(
                      "Kelvandor.JsonReaderException: The text is nested deeper than 128 levels."))
        << raised;
}
} // namespace
} // namespace KelvandorJsonTests
