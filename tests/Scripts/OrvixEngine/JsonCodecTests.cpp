// The engine's JSON reader and writer: the lenient reading rules, the
// writer's escapes and number texts, objects written through reflection,
// and real JSON files (cmake's MSBuild flag tables) read against nlohmann's
// parser and written back so that nlohmann reads the same tree.
#include "Platform/ScriptRuntime/BaseLibrary/ArrayListHashtable.h"
#include "Platform/ScriptRuntime/BaseLibrary/CollectionInterfaces.h"
#include "Platform/ScriptRuntime/BaseLibrary/DateTime.h"
#include "Platform/ScriptRuntime/BaseLibrary/GuidUri.h"
#include "Platform/ScriptRuntime/BaseLibrary/Threading.h"
#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Json/JsonCodec.h"
#include "Scripts/OrvixEngine/Json/JsonMemberStrategy.h"
#include "Scripts/OrvixEngine/TouchScreenKeyboard.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace JsonTests
{
// class Point { public int x; public int y { get; } private int hidden;
//   public static int made; static int count { get; } }
struct Point : System::Object
{
    std::int32_t x;
    std::int32_t hidden;
    // Neither this static field nor the static property below may show up when an instance is
    // written; both are there to prove it.
    static inline std::int32_t made = 0;
    // Derived from x instead of stored, so a written y of 6 for x = 3 can come only from calling
    // the getter.
    std::int32_t get_y() { return x * 2; }
    static std::int32_t get_count() { return 7; }
};
} // namespace JsonTests

namespace
{
using OrvixEngine::JsonCodec;
using OrvixEngine::JsonDictionary;
using OrvixEngine::JsonList;
using System::String;

// Reflection sees the class through this registration: the lists decide which fields count as
// public, private or static, and the writer's expected members follow from them.
ORVIX_SCRIPT_CLASS(JsonTests::Point, "JsonTests.dll", "JsonTests")
{
    ORVIX_FIELDS(x);
    ORVIX_PRIVATE_FIELDS(hidden);
    ORVIX_STATIC_FIELDS(made);
    ORVIX_METHODS(get_y, get_count);
}

// Passes the code units and their count unchanged, so lone surrogates and control characters reach
// the codec as the table spells them.
String* Utf16(const std::u16string& text)
{
    return ScriptStringNewUTF16(text.data(), static_cast<std::int32_t>(text.size()));
}

// A parsed tree as a short text: {k:v,...} [a,...] "s" 5L 1.5D true null.
std::string Describe(System::Object* value)
{
    // Null is tested first because the checks further down call GetClass on the value.
    if (value == nullptr)
        return "null";
    if (auto* text = ScriptAs<String>(value))
        return "\"" + ScriptStringToUTF8(text) + "\"";
    if (auto* dictionary = ScriptAs<JsonDictionary>(value))
    {
        std::string out = "{";
        // Recurses into each value and puts a comma after every member, the last one included, so
        // expected texts read {a:1L,b:[],}.
        for (auto pair : *dictionary)
            out += ScriptStringToUTF8(pair.Key) + ":" + Describe(pair.Value) + ",";
        return out + "}";
    }
    if (auto* list = ScriptAs<JsonList>(value))
    {
        std::string out = "[";
        for (System::Object* item : *list)
            out += Describe(item) + ",";
        return out + "]";
    }
    // The suffix keeps number types apart: 42 read as a 64-bit integer gives 42L, while -2e3 read
    // as a double gives -2000D.
    if (value->GetClass() == ScriptClassOf<std::int64_t>())
        return std::to_string(ScriptUnbox<std::int64_t>(value)) + "L";
    // The "R" format gives a text that reads back to the same double, so two different values
    // cannot share one description.
    if (value->GetClass() == ScriptClassOf<double>())
        return Text(ScriptToString(ScriptUnbox<double>(value), "R")) + "D";
    if (value->GetClass() == ScriptClassOf<bool>())
        return ScriptUnbox<bool>(value) ? "true" : "false";
    // Makes a type the reader is not expected to produce visible as a mismatch instead of a crash.
    return "?";
}

// "fail" for malformed text, else the tree.
std::string Parse(String* json)
{
    // Success is judged by the returned flag and not by the value, since the JSON text null is a
    // valid result whose value is a null pointer.
    System::Object* value = nullptr;
    return JsonCodec::TryDeserializeObject(json, value) ? Describe(value) : "fail";
}

TEST(JsonReader, LenientRulesAsTable)
{
    struct Case
    {
        std::u16string json;
        const char* tree;
    };
    const Case cases[] = {
        {u"", "fail"},
        {u" \t\r\n ", "fail"},
        {u"x", "fail"},
        {u"}", "fail"},
        {u"[1,2", "fail"},
        {u"{\"a\" 1}", "fail"},
        {u"[,1,,2,]", "[1L,2L,]"},
        {u"{,\"a\":1,,\"b\":[],}", "{a:1L,b:[],}"},
        {u"{\"a\":1,\"a\":2}", "{a:2L,}"},
        {u"trueish", "true"},
        {u"[false,null,true]", "[false,null,true,]"},
        {u"nul", "fail"},
        {u"42 trailing text", "42L"},
        {u"-9223372036854775808", "-9223372036854775808L"},
        {u"1.5", "1.5D"},
        {u"-2e3", "-2000D"},
        {u"1E-2", "0.01D"},
        {u"1234567890123456789012345", "fail"},
        {u"[1-2]", "fail"},
        {u"[5-,2.5+]", "[-5L,2.5D,]"},
        {u"[-5-]", "fail"},
        // The key's opening character is skipped unread.
        {u"{[k\":1}", "{k:1L,}"},
        {u"\"a\\/b\\\\c\\\"d\\q\"", "\"a/b\\c\"d\""},
        {u"\"tab\\tnew\\nline\\r\\b\\f\"", "\"tab\tnew\nline\r\b\f\""},
        {u"\"\\u0041\\u00e9\"", "\"A\xc3\xa9\""},
        {u"\"\\ud83d\\ude00\"", "\"\xf0\x9f\x98\x80\""},
        {u"\"\\ud83dx\"", "fail"},
        {u"\"\\ud83d\\u0041\"", "fail"},
        {u"\"\\u12\"", "fail"},
        {u"\"\\u00zz\"", "fail"},
        {u"\"open", "fail"},
        {u"\"ends\\", "fail"},
        {u"\"raw\x01\"", "\"raw\x01\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.tree, Parse(Utf16(c.json))) << Text(Utf16(c.json));

    // Starts from a non-null box, so the null seen afterwards proves that the call wrote the
    // result. A null text succeeds with a null tree, although an empty text fails.
    System::Object* value = ScriptBoxValue(1);
    EXPECT_TRUE(JsonCodec::TryDeserializeObject(nullptr, value));
    EXPECT_EQ(nullptr, value);
}

TEST(JsonReader, MalformedTextAndALoneLowSurrogateRaise)
{
    // The raising form turns a plain failure into a SerializationException.
    EXPECT_EQ("System.Runtime.Serialization.SerializationException",
              RaisedClass([] { JsonCodec::DeserializeObject(ORVIX_STR("[1,")); }));
    EXPECT_EQ("System.ArgumentOutOfRangeException",
              RaisedClass([] { JsonCodec::DeserializeObject(Utf16(u"\"\\ude00\"")); }));
    // A lone low surrogate raises even through the Try form, so callers cannot count on a false
    // return for every bad text.
    System::Object* value = nullptr;
    EXPECT_EQ("System.ArgumentOutOfRangeException",
              RaisedClass([&] { JsonCodec::TryDeserializeObject(Utf16(u"[\"\\udc00\"]"), value); }));
    EXPECT_EQ("{a:[1.5D,],}", Describe(JsonCodec::DeserializeObject(ORVIX_STR("{\"a\":[1.5]}"))));
}

std::string Written(System::Object* value)
{
    return Text(JsonCodec::SerializeObject(value));
}

TEST(JsonWriter, EscapesNumbersAndKeysAsTable)
{
    // The slash is written as it is, although the reader also accepts it escaped.
    EXPECT_EQ("\"a\\tb/c\\\"d\\\\e\\n\\r\\b\\f\"", Written(Utf16(u"a\tb/c\"d\\e\n\r\b\f")));
    EXPECT_EQ(std::string("\"\x01\xc3\xa9\""), Written(Utf16(u"\x01\u00e9")));
    struct NumberCase
    {
        System::Object* value;
        const char* text;
    };
    // The smallest 64-bit integer is spelled as a subtraction because 9223372036854775808 does not
    // fit the signed type as a literal. It and the largest unsigned value check that wide integers
    // are not sent through a double, which would round them.
    const NumberCase numbers[] = {
        {ScriptBoxValue(std::int64_t{-9223372036854775807LL - 1}), "-9223372036854775808"},
        {ScriptBoxValue(std::uint64_t{18446744073709551615ULL}), "18446744073709551615"},
        {ScriptBoxValue(std::int32_t{-5}), "-5"},
        {ScriptBoxValue(std::uint32_t{4000000000u}), "4000000000"},
        {ScriptBoxValue(1.5f), "1.5"},
        {ScriptBoxValue(0.1), "0.1"},
        {ScriptBoxValue(std::int16_t{-300}), "-300"},
        {ScriptBoxValue(std::uint8_t{200}), "200"},
        {ScriptBoxValue(true), "true"},
        {nullptr, "null"},
    };
    for (const NumberCase& c : numbers)
        EXPECT_EQ(c.text, Written(c.value));
    // The round-trip text of a double reads back to the same value.
    for (double value : {1.0 / 3.0, 1e300, -2.5e-310, 123456789.125})
    {
        // The text of each of these values has a point or an exponent, so the reader gives back a
        // double, which the unboxing below needs; bare digits such as 42 come back as a 64-bit
        // integer.
        System::Object* back = JsonCodec::DeserializeObject(JsonCodec::SerializeObject(ScriptBoxValue(value)));
        EXPECT_EQ(value, ScriptUnbox<double>(back)) << Written(ScriptBoxValue(value));
    }

    // A key that is no string is written as its value: a number unquoted.
    auto* table = ScriptNew<System::Collections::Hashtable>();
    // The key 5 is a boxed integer, and its output, {5:...}, is not standard JSON. The expected
    // text also fixes the order in which the table gives its two entries.
    table->set_Item(ScriptBoxValue(std::int32_t{5}), ORVIX_STR("five"));
    table->set_Item(ORVIX_STR("k"), ScriptBoxValue(std::int64_t{1}));
    EXPECT_EQ("{5:\"five\",\"k\":1}", Written(table));

    auto* list = ScriptNew<JsonList>();
    list->Add(ORVIX_STR("x"));
    list->Add(ScriptNew<JsonDictionary>());
    list->Add(ScriptNew<JsonList>());
    // A list's own ToString gives its JSON text, so nested empty containers can be checked without
    // the helper.
    EXPECT_EQ("[\"x\",{},[]]", Text(list->ToString()));
    // The second element is left unset, and a null element is written as null instead of being
    // skipped.
    auto* array = ScriptArrayNew<System::Object*>(2);
    array->At(0) = ScriptBoxValue(std::int32_t{1});
    EXPECT_EQ("[1,null]", Written(array));
    // Without a strategy the writer reports an unsupported object by returning null and does not
    // raise.
    EXPECT_EQ(nullptr, JsonCodec::SerializeObject(ScriptNew<JsonTests::Point>(), nullptr))
        << "no strategy: a plain object cannot be written";
}

TEST(JsonWriter, PlainObjectsWriteTheirPublicMembersAndDatesInUniversalTime)
{
    // With x = 3 the output has y = 6 from the getter and then x. The private field is set to 9 so
    // that a leak of it would be seen, and the static members stay out as well.
    auto* point = ScriptNew<JsonTests::Point>();
    point->x = 3;
    point->hidden = 9;
    EXPECT_EQ("{\"y\":6,\"x\":3}", Written(point));
    // The member maps are built once per type and kept.
    EXPECT_EQ("{\"y\":6,\"x\":3}", Written(point));

    // The value is copied into a string at once, because the pointer from getenv may stop being
    // valid when setenv changes the variable.
    const char* previous = std::getenv("TZ");
    const std::string saved = previous != nullptr ? previous : "";
    // EST5 means five hours behind universal time with no daylight saving, so the result does not
    // depend on the machine's zone. tzset makes the C library take up the change.
    setenv("TZ", "EST5", 1);
    tzset();
    // 22:04:05.006 on 2 January plus five hours is 03:04:05.006 on 3 January, so the conversion
    // has to carry over into the date too.
    const System::DateTime local = System::DateTime::Make(2024, 1, 2, 22, 4, 5, 6);
    const std::string written = Written(ScriptBoxValue(local));
    // The zone is restored before the comparison, and a variable that was not set is removed again
    // instead of being left as an empty one.
    if (previous != nullptr)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    EXPECT_EQ("\"2024-01-03T03:04:05.006Z\"", written);

    // 0x89ab and 0xcdef exceed the largest signed 16-bit value, 32767; the casts keep their bits,
    // and the text shows the same hex digits.
    const System::Guid id = System::Guid::Make(0x01234567, static_cast<std::int16_t>(0x89ab),
                                               static_cast<std::int16_t>(0xcdef), 0x00, 0x11, 0x22, 0x33, 0x44,
                                               0x55, 0x66, 0x77);
    EXPECT_EQ("\"01234567-89ab-cdef-0011-223344556677\"", Written(ScriptBoxValue(id)));
    EXPECT_EQ("\"https://example.org/a?b=c\"",
              Written(ScriptNew<System::Uri>(ORVIX_STR("https://example.org/a?b=c"))));
    EXPECT_EQ("3", Written(ScriptBoxValue(OrvixEngine::TouchScreenKeyboardType::URL))) << "an enumeration as its number";
}

// Collections and dictionaries the writer knows only by interface; the
// string-keyed ones as objects, anything enumerable as an array.
TEST(JsonWriter, AnyCollectionWritesThroughItsInterfaces)
{
    using namespace System::Collections::Generic;
    // The same array is used again as a dictionary value further down, so both the top-level and
    // the nested path write it.
    auto* numbers = ScriptArrayNew<std::int32_t>(3);
    for (std::int32_t i = 0; i < 3; ++i)
        numbers->At(i) = i + 1;
    auto* doubles = ScriptNew<List<double>>();
    doubles->Add(0.5);
    auto* names = ScriptNew<HashSet<String*>>();
    names->Add(ORVIX_STR("s"));
    auto* members = ScriptNew<Dictionary<String*, System::Object*>>();
    members->Add(ORVIX_STR("a"), numbers);
    members->Add(ORVIX_STR("b"), nullptr);
    // The cast is unchecked and holds because the text is a JSON object; an array text would give
    // a JsonList instead.
    auto* parsed = static_cast<JsonDictionary*>(JsonCodec::DeserializeObject(ORVIX_STR("{\"k\":[true]}")));
    // A key collection is written as an array because it can merely be enumerated, while
    // dictionaries with string keys become objects. The empty byte array shows that no elements
    // still gives [] and not null.
    const struct
    {
        const char* name;
        System::Object* value;
        const char* text;
    } cases[] = {
        {"int[]", numbers, "[1,2,3]"},
        {"List<double>", doubles, "[0.5]"},
        {"HashSet<string>", names, "[\"s\"]"},
        {"Dictionary<string, object>", members, "{\"a\":[1,2,3],\"b\":null}"},
        {"its keys", members->get_Keys(), "[\"a\",\"b\"]"},
        {"a parsed object", parsed, "{\"k\":[true]}"},
        {"empty byte[]", ScriptArrayNew<std::uint8_t>(0), "[]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, Written(c.value)) << c.name;

    // A date-time with an offset is written in universal time.
    System::DateTimeOffset withOffset{};
    // The offset travels with the value, so this needs no change of TZ: 22:04:05.006 at -5 hours
    // is again 03:04:05.006 on the next day.
    withOffset.Ctor(System::DateTime::Make(2024, 1, 2, 22, 4, 5, 6), System::TimeSpan::FromHours(-5));
    EXPECT_EQ("\"2024-01-03T03:04:05.006Z\"", Written(ScriptBoxValue(withOffset)));
}

TEST(JsonDictionary, PairMembersCopyToAndTheGenericInterface)
{
    using Pair = JsonDictionary::Pair;
    auto* dictionary = ScriptNew<JsonDictionary>();
    // Held in a variable so that the very same object can be handed to Contains; a second string
    // with equal text is a different object.
    String* value = ORVIX_STR("v");
    dictionary->Add(ORVIX_STR("a"), value);
    dictionary->Add(ORVIX_STR("b"), nullptr);
    EXPECT_TRUE(dictionary->Contains(Pair{ORVIX_STR("a"), value}));
    EXPECT_FALSE(dictionary->Contains(Pair{ORVIX_STR("a"), ScriptStringNew("v")})) << "the same object, not an equal one";

    // Four slots with a start at 1 leave slot 0 untouched, so its key stays null and a copy that
    // ignored the start index would be noticed.
    auto* copies = ScriptArrayNew<Pair>(4);
    dictionary->CopyTo(copies, 1);
    EXPECT_EQ(nullptr, copies->At(0).Key);
    EXPECT_EQ("a", Text(copies->At(1).Key));
    EXPECT_EQ("b", Text(copies->At(2).Key));
    EXPECT_EQ("System.ArgumentNullException", RaisedClass([&] { dictionary->CopyTo(nullptr, 0); }));
    // Two pairs starting at index 3 would need slots 3 and 4, and the array ends at 3.
    EXPECT_EQ("System.IndexOutOfRangeException", RaisedClass([&] { dictionary->CopyTo(copies, 3); }));

    // Goes through the interface to check that the class is registered as implementing it and that
    // calls made there reach the same entries.
    auto* generic = ScriptCast<System::Collections::Generic::IDictionary<String*, System::Object*>>(dictionary);
    EXPECT_EQ(2, generic->get_Count());
    EXPECT_TRUE(generic->get_Keys()->Contains(ORVIX_STR("b")));
    // Contains compares the value as well as the key, but Remove goes by the key alone: the stored
    // value is "v" and the pair given here holds null.
    EXPECT_TRUE(dictionary->Remove(Pair{ORVIX_STR("a"), nullptr})) << "removed whatever its value";
    EXPECT_FALSE(generic->ContainsKey(ORVIX_STR("a")));
}

// The strategy's constructor cache: the parameterless constructor of a type,
// one taking a length for an array type, none for a type without it.
TEST(JsonMemberStrategy, ConstructorCacheMakesObjectsAndArrays)
{
    auto* strategy = ScriptNew<OrvixEngine::JsonMemberStrategy>();
    // Looks up the factory for a type, which the cache builds on first request, and runs it with
    // the arguments. A type without a suitable constructor has a null entry, and that comes back
    // as null.
    auto make = [&](System::Type* type, ScriptArray<System::Object*>* arguments) -> System::Object*
    {
        auto* factory = static_cast<OrvixEngine::JsonConstructorDelegate*>(strategy->m_ConstructorCache->get_Item(type));
        return factory != nullptr ? factory->Invoke(arguments) : nullptr;
    };
    // An empty argument array stands for the parameterless constructor.
    System::Object* list = make(ScriptTypeObjectOf<JsonList>(), ScriptArrayNew<System::Object*>(0));
    ASSERT_NE(nullptr, ScriptAs<JsonList>(list));
    EXPECT_EQ(0, ScriptAs<JsonList>(list)->get_Count()) << "its constructor ran";

    // For an array type the single boxed argument is the length, so 3 gives an array of three
    // elements.
    auto* length = ScriptArrayNew<System::Object*>(1);
    length->At(0) = ScriptBoxValue(std::int32_t{3});
    System::Object* array = make(ScriptTypeObjectOf<ScriptArray<String*>>(), length);
    ASSERT_NE(nullptr, array);
    EXPECT_EQ(ScriptClassOf<ScriptArray<String*>>(), array->GetClass());
    EXPECT_EQ(3, static_cast<System::Array*>(array)->GetLength());

    // This cache class is created with a factory argument, so it serves as the type without a
    // parameterless constructor; the lookup gives null instead of raising.
    EXPECT_EQ(nullptr, strategy->m_ConstructorCache->get_Item(ScriptTypeObjectOf<OrvixEngine::ThreadSafeTypeCache>()))
        << "no constructor without parameters";
}

TEST(ThreadSafeTypeCache, FirstValueStoredWinsAndDirectChangesAreRefused)
{
    // Static so that the lambda can count without a capture; the assignment below resets it, since
    // the initializer runs just once even if the test is repeated in one process.
    static int s_Built = 0;
    s_Built = 0;
    auto* cache = ScriptNew<OrvixEngine::ThreadSafeTypeCache>(
        ScriptLambda<OrvixEngine::ThreadSafeTypeCacheFactory>([](System::Type*) -> System::Object* {
            ++s_Built;
            // Each build boxes a new number, so a second build for one type would give a different
            // object as well as a higher count.
            return ScriptBoxValue(s_Built);
        }));
    System::Type* type = ScriptTypeObjectOf<JsonTests::Point>();
    // Until the first lookup the cache has no map at all, so asking for its count or keys raises
    // instead of giving zero or an empty set.
    EXPECT_EQ("System.NullReferenceException", RaisedClass([&] { cache->get_Count(); }));
    EXPECT_EQ("System.NullReferenceException", RaisedClass([&] { cache->get_Keys(); }));
    System::Object* first = cache->get_Item(type);
    // Compares pointers: the second lookup has to return the stored object and not an equal one,
    // and the counter confirms a single build.
    EXPECT_EQ(first, cache->get_Item(type));
    EXPECT_EQ(1, s_Built);
    cache->get_Item(ScriptTypeObjectOf<JsonList>());
    EXPECT_EQ(2, cache->get_Count());
    // Entries come about through lookups alone. Direct changes are refused, and so are Contains
    // and IsReadOnly, which a caller of the dictionary interface might expect to work.
    EXPECT_EQ("System.NotSupportedException", RaisedClass([&] { cache->Add(type, nullptr); }));
    EXPECT_EQ("System.NotSupportedException", RaisedClass([&] { cache->Clear(); }));
    EXPECT_EQ("System.NotSupportedException",
              RaisedClass([&] { cache->Contains(OrvixEngine::ThreadSafeTypeCache::Pair{type, first}); }));
    EXPECT_EQ("System.NotSupportedException", RaisedClass([&] { cache->get_IsReadOnly(); }));
    std::int32_t enumerated = 0;
    // Counts the non-null pairs, so the 2 proves that both the Point and the JsonList entry are
    // reached.
    for (System::Object* pair : ScriptEnumerate(cache->GetEnumerator()))
        enumerated += pair != nullptr ? 1 : 0;
    EXPECT_EQ(2, enumerated);
    EXPECT_EQ(2, cache->get_Keys()->get_Count());
}

// The race it would expose: two writers both building a value for one type
// and each keeping its own, or a writer's copy dropping another's entry.
TEST(ThreadSafeTypeCache, ConcurrentFirstRequestsAllSeeOneStoredValuePerType)
{
    // The factory makes a fresh object on each call, so two builds for one type can be told apart
    // by pointer. A race may run it more than once; what counts is that all callers get the one
    // stored value.
    auto* cache = ScriptNew<OrvixEngine::ThreadSafeTypeCache>(ScriptLambda<OrvixEngine::ThreadSafeTypeCacheFactory>(
        [](System::Type*) -> System::Object* { return ScriptNew<System::Object>(); }));
    auto* types = ScriptArrayNew<System::Type*>(6);
    types->At(0) = ScriptTypeObjectOf<JsonTests::Point>();
    types->At(1) = ScriptTypeObjectOf<JsonList>();
    types->At(2) = ScriptTypeObjectOf<JsonDictionary>();
    types->At(3) = ScriptTypeObjectOf<System::Uri>();
    types->At(4) = ScriptTypeObjectOf<System::String>();
    types->At(5) = ScriptTypeObjectOf<System::Object>();
    constexpr std::int32_t kThreads = 4;
    // seen[t * 6 + k]: what thread t got for type k.
    auto* seen = ScriptArrayNew<System::Object*>(kThreads * 6);
    auto* workers = ScriptArrayNew<System::Threading::Thread*>(kThreads);
    for (std::int32_t t = 0; t < kThreads; ++t)
    {
        // Captures by value, because t changes while the loop goes on and each worker has to keep
        // its own number.
        workers->At(t) = ScriptNew<System::Threading::Thread>(
            ScriptLambda<System::Threading::ThreadStart>([cache, types, seen, t] {
                for (std::int32_t round = 0; round < 50; ++round)
                {
                    for (std::int32_t k = 0; k < 6; ++k)
                    {
                        // Each thread starts at a different type: thread 0 goes 0 to 5, thread 3
                        // goes 3, 4, 5, 0, 1, 2. The first requests therefore add different types
                        // at the same time, which is when one writer could lose another's entry.
                        const std::int32_t type = (k + t) % 6;
                        System::Object* value = cache->get_Item(types->At(type));
                        // Records the first round alone, where the race happens. Each thread
                        // writes just its own six slots, for instance 2 * 6 + 5 = 17 for thread 2
                        // and type 5, so the array needs no lock.
                        if (round == 0)
                            seen->At(t * 6 + type) = value;
                    }
                }
            }));
    }
    // Starting waits until all workers exist, which brings their first requests closer together.
    for (std::int32_t t = 0; t < kThreads; ++t)
        workers->At(t)->Start();
    // All threads must have ended before the slots are read; the joins also make their writes
    // visible here.
    for (std::int32_t t = 0; t < kThreads; ++t)
        workers->At(t)->Join();
    EXPECT_EQ(6, cache->get_Count());
    for (std::int32_t k = 0; k < 6; ++k)
    {
        // Compares each thread's first answer with what the cache holds now, so a value that was
        // handed out and then replaced would fail.
        for (std::int32_t t = 0; t < kThreads; ++t)
            EXPECT_EQ(cache->get_Item(types->At(k)), seen->At(t * 6 + k)) << "type " << k << " thread " << t;
    }
}

// Equal trees: objects by keys, integers and doubles by value.
bool SameTree(System::Object* value, const nlohmann::json& expected, std::string& where)
{
    // Walks both trees together and takes the expected node's kind as the guide, so a value of
    // another type fails even if its text would look the same.
    if (expected.is_null())
        return value == nullptr;
    if (value == nullptr)
        return false;
    if (expected.is_string())
        return ScriptAs<String>(value) != nullptr && ScriptStringToUTF8(static_cast<String*>(value)) == expected;
    if (expected.is_boolean())
        return value->GetClass() == ScriptClassOf<bool>() && ScriptUnbox<bool>(value) == expected.get<bool>();
    // nlohmann reports unsigned numbers as integers too, so this branch covers both signs; the
    // reader has to give a 64-bit integer, not a double of equal value.
    if (expected.is_number_integer())
        return value->GetClass() == ScriptClassOf<std::int64_t>() &&
               ScriptUnbox<std::int64_t>(value) == expected.get<std::int64_t>();
    // Exact equality is intended: both parsers should arrive at the same nearest double for the
    // same text.
    if (expected.is_number_float())
        return value->GetClass() == ScriptClassOf<double>() && ScriptUnbox<double>(value) == expected.get<double>();
    if (expected.is_array())
    {
        auto* list = ScriptAs<JsonList>(value);
        // Comparing the sizes first keeps the indexing below within both arrays.
        if (list == nullptr || list->get_Count() != static_cast<std::int32_t>(expected.size()))
            return false;
        for (std::int32_t i = 0; i < list->get_Count(); ++i)
        {
            // The path is put together from the inside out while the recursion returns: a mismatch
            // in element 2 gives "[2]", and the object above makes it ".flags[2]". It is written
            // on failure alone and prepended to, so callers have to pass it in empty.
            if (!SameTree(list->get_Item(i), expected[static_cast<std::size_t>(i)], where))
                return (where = "[" + std::to_string(i) + "]" + where), false;
        }
        return true;
    }
    // What remains at this point is an object. Equal counts plus every expected key found means
    // there are no extra keys, so no pass in the other direction is needed.
    auto* dictionary = ScriptAs<JsonDictionary>(value);
    if (dictionary == nullptr || dictionary->get_Count() != static_cast<std::int32_t>(expected.size()))
        return false;
    for (const auto& [key, member] : expected.items())
    {
        System::Object* found = nullptr;
        if (!dictionary->TryGetValue(ScriptStringNew(key.c_str()), found) || !SameTree(found, member, where))
            return (where = "." + key + where), false;
    }
    return true;
}

std::vector<std::filesystem::path> FlagTableFiles()
{
    std::vector<std::filesystem::path> files;
    for (const auto& share : std::filesystem::directory_iterator("/usr/share"))
    {
        const std::filesystem::path tables = share.path() / "Templates/MSBuild/FlagTables";
        // The prefix test accepts the data folder of any cmake version, and folders without flag
        // tables are passed over. rfind with position 0 matches at the start of the name alone.
        if (share.path().filename().string().rfind("cmake-", 0) != 0 || !std::filesystem::is_directory(tables))
            continue;
        for (const auto& file : std::filesystem::directory_iterator(tables))
        {
            if (file.path().extension() == ".json")
                files.push_back(file.path());
        }
    }
    // Directory iteration has no fixed order, so sorting makes failures appear in the same
    // sequence on each run.
    std::sort(files.begin(), files.end());
    return files;
}

TEST(JsonCodec, CmakeFlagTablesReadAsNlohmannReadsThemAndWriteBackTheSameTree)
{
    const std::vector<std::filesystem::path> files = FlagTableFiles();
    // Without a minimum count, a machine lacking the package would run the loop zero times and
    // pass without testing anything.
    ASSERT_GE(files.size(), 36u) << "cmake's flag tables (package cmake-data)";
    for (const std::filesystem::path& path : files)
    {
        // Binary mode hands both parsers the bytes just as they are on disk.
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        const std::string text = bytes.str();
        const nlohmann::json expected = nlohmann::json::parse(text);
        System::Object* tree = JsonCodec::DeserializeObject(ScriptStringNew(text.c_str()));
        std::string where;
        // First half: the engine's tree against nlohmann's reading of the same file, with the path
        // of the first difference in the message.
        EXPECT_TRUE(SameTree(tree, expected, where)) << path << " at " << where;
        String* written = JsonCodec::SerializeObject(tree);
        // A null result means the writer gave up; stopping here keeps it from reaching the text
        // conversion below.
        ASSERT_NE(nullptr, written) << path;
        where.clear();
        // Second half: the written text is parsed by nlohmann and compared with the engine's tree.
        // Comparing trees and not texts leaves spacing, member order and escape style free to
        // differ from the file.
        EXPECT_TRUE(SameTree(tree, nlohmann::json::parse(ScriptStringToUTF8(written)), where)) << path << " at " << where;
    }
}
} // namespace
