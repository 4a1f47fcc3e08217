// The JSON reader (tokens, values, objects, arrays, strings, numbers) and
// writer (values in a fixed order of type tests), and the codec's entry
// points.
#include "Scripts/OrvixEngine/Json/JsonCodec.h"

#include "Platform/ScriptRuntime/BaseLibrary/ArrayListHashtable.h"
#include "Platform/ScriptRuntime/BaseLibrary/StringBuilder.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/Objects/ScriptText.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Json/JsonMemberStrategy.h"

namespace
{
using OrvixEngine::JsonCodec;
using OrvixEngine::JsonDictionary;
using OrvixEngine::JsonList;
using OrvixEngine::JsonMemberStrategy;
using System::String;
using System::Text::StringBuilder;

// What NextToken reports. kTokenNone stands both for the end of the text and for a character that
// starts no token, so the parsers treat the two alike, as failure.
enum JsonToken : std::int32_t
{
    kTokenNone = 0,
    kTokenCurlyOpen = 1,
    kTokenCurlyClose = 2,
    kTokenSquaredOpen = 3,
    kTokenSquaredClose = 4,
    kTokenColon = 5,
    kTokenComma = 6,
    kTokenString = 7,
    kTokenNumber = 8,
    kTokenTrue = 9,
    kTokenFalse = 10,
    kTokenNull = 11,
};

// The builders' first size, as large as most texts the one client reads.
constexpr std::int32_t kJsonBuilderCapacity = 2000;
// Wider than the four white space characters of the JSON standard: backspace and form feed are
// skipped as well. Both sets rely on the literal's closing zero, where JsonIsOneOf stops.
constexpr char16_t kJsonWhiteSpace[] = u" \t\n\r\b\f";
constexpr char16_t kJsonNumberCharacters[] = u"0123456789+-.eE";

// The set ends at its zero unit, so a zero character in the text matches no set: it is neither
// white space nor part of a number.
bool JsonIsOneOf(char16_t c, const char16_t* set)
{
    for (; *set != 0; ++set)
    {
        if (*set == c)
            return true;
    }
    return false;
}

// Leaves index on the first other character, or at Length when only white space is left.
void JsonEatWhiteSpace(ScriptArray<char16_t>* json, std::int32_t& index)
{
    while (index < json->Length() && JsonIsOneOf(json->AtUnchecked(index), kJsonWhiteSpace))
        ++index;
}

// Reads without a bounds test: the caller must know that the whole word fits between index and the
// end, as NextToken does with its tests for 5 and 4 remaining units.
bool JsonMatches(ScriptArray<char16_t>* json, std::int32_t index, const char* word)
{
    for (std::int32_t i = 0; word[i] != 0; ++i)
    {
        if (json->AtUnchecked(index + i) != static_cast<char16_t>(word[i]))
            return false;
    }
    return true;
}

// Four units read as a hexadecimal number the way the base library's hex
// style reads them: white space around, then at least one digit.
bool JsonParseHexUnits(ScriptArray<char16_t>* json, std::int32_t index, std::uint32_t& value)
{
    std::int32_t first = index;
    std::int32_t end = index + 4;
    // This set has the vertical tab and lacks the backspace, unlike kJsonWhiteSpace. Trimming
    // moves only the two ends: two blanks and "4A" leave "4A", which gives 4 * 16 + 10 = 74, while
    // a blank between digits fails in the loop below.
    while (first < end && JsonIsOneOf(json->AtUnchecked(first), u" \t\n\r\v\f"))
        ++first;
    while (end > first && JsonIsOneOf(json->AtUnchecked(end - 1), u" \t\n\r\v\f"))
        --end;
    // Four units of white space hold no digit and are refused.
    if (first == end)
        return false;
    value = 0;
    for (std::int32_t i = first; i < end; ++i)
    {
        const char16_t c = json->AtUnchecked(i);
        std::uint32_t digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return false;
        // Four digits at most, so the result stays within 0xFFFF and fits one UTF-16 unit. On a
        // false return value may hold a partial number, which the callers ignore.
        value = value * 16 + digit;
    }
    return true;
}

bool JsonIsHighSurrogate(std::uint32_t value)
{
    return value >= 0xD800 && value <= 0xDBFF;
}

bool JsonIsLowSurrogate(std::uint32_t value)
{
    return value >= 0xDC00 && value <= 0xDFFF;
}

void JsonAppendUnit(StringBuilder* builder, std::uint32_t value)
{
    builder->Append(static_cast<char16_t>(value));
}

// Keys and values enumerated side by side until either ends.
bool JsonSerializeMembers(JsonMemberStrategy* strategy, StringBuilder* builder, System::Object* keys,
                          System::Object* values)
{
    // Keys and values arrive as plain objects so that the generic and the non-generic dictionary
    // interface can share this function; the pairing relies on both collections having the same
    // order.
    System::Collections::IEnumerator* keyItems =
        ScriptCast<System::Collections::IEnumerable>(keys)->GetEnumerator();
    System::Collections::IEnumerator* valueItems =
        ScriptCast<System::Collections::IEnumerable>(values)->GetEnumerator();
    builder->Append(u'{');
    bool first = true;
    while (keyItems->MoveNext() && valueItems->MoveNext())
    {
        if (!first)
            builder->Append(u',');
        first = false;
        System::Object* key = keyItems->get_Current();
        if (key != nullptr && key->GetClass() == ScriptClassOf<String>())
            JsonCodec::SerializeString(static_cast<String*>(key), builder);
        else if (!JsonCodec::SerializeValue(strategy, key, builder))
            return false;
        builder->Append(u':');
        if (!JsonCodec::SerializeValue(strategy, valueItems->get_Current(), builder))
            return false;
    }
    builder->Append(u'}');
    return true;
}

// The same for the codec's own dictionaries and lists, walked directly: no
// enumerator objects, no interface calls (the order is the interfaces' order).
bool JsonSerializeOwnMembers(JsonMemberStrategy* strategy, StringBuilder* builder, JsonDictionary::Members& members)
{
    builder->Append(u'{');
    bool first = true;
    for (auto pair : members)
    {
        if (!first)
            builder->Append(u',');
        first = false;
        // The key is a String by type, so it needs no class test as in JsonSerializeMembers.
        JsonCodec::SerializeString(pair.Key, builder);
        builder->Append(u':');
        if (!JsonCodec::SerializeValue(strategy, pair.Value, builder))
            return false;
    }
    builder->Append(u'}');
    return true;
}

// Writes the same text as JsonSerializeArray would for this list. The comma goes before every item
// but the first, so a list of 1 and null becomes [1,null] and an empty one [].
bool JsonSerializeOwnList(JsonMemberStrategy* strategy, StringBuilder* builder,
                          System::Collections::Generic::List<System::Object*>& items)
{
    builder->Append(u'[');
    bool first = true;
    for (System::Object* item : items)
    {
        if (!first)
            builder->Append(u',');
        first = false;
        if (!JsonCodec::SerializeValue(strategy, item, builder))
            return false;
    }
    builder->Append(u']');
    return true;
}

// An enumerator need not implement IDisposable; ScriptAs then gives null and nothing is done.
void JsonDispose(System::Collections::IEnumerator* items)
{
    if (auto* disposable = ScriptAs<System::IDisposable>(items))
        disposable->Dispose();
}

// The route for enumerables that are neither strings, dictionaries nor exactly a JsonList. The
// enumerator is disposed on both returns, before the false one as well.
bool JsonSerializeArray(JsonMemberStrategy* strategy, StringBuilder* builder,
                        System::Collections::IEnumerable* items)
{
    System::Collections::IEnumerator* each = items->GetEnumerator();
    builder->Append(u'[');
    bool first = true;
    while (each->MoveNext())
    {
        if (!first)
            builder->Append(u',');
        first = false;
        if (!JsonCodec::SerializeValue(strategy, each->get_Current(), builder))
        {
            JsonDispose(each);
            return false;
        }
    }
    JsonDispose(each);
    builder->Append(u']');
    return true;
}

// Compares the class itself, so a derived class does not match. The value must not be null;
// SerializeValue has dealt with null before it gets here.
template <class N> bool JsonIsExactly(System::Object* value)
{
    return value->GetClass() == ScriptClassOf<N>();
}

template <class N> void JsonAppendInvariant(System::Object* number, StringBuilder* builder)
{
    builder->Append(ScriptToString(ScriptUnbox<N>(number)));
}

// Widened to double and written in the round-trip format "R", so that a double reads back as the
// same value. The 8 and 16 bit integers also pass through here, and a double holds all of them
// exactly.
template <class N> void JsonAppendRoundTrip(System::Object* number, StringBuilder* builder)
{
    builder->Append(ScriptToString(static_cast<double>(ScriptUnbox<N>(number)), "R"));
}
} // namespace

// The other methods use m_Members without a null test, so this has to run before them.
void JsonDictionary::Ctor()
{
    m_Members = ScriptNew<Members>();
}

// The value is compared as a reference, not by content: a second boxed 5 does not match the boxed
// 5 stored under the key. A stored null matches null, but only if the key exists.
bool JsonDictionary::Contains(Pair pair)
{
    System::Object* stored = nullptr;
    return m_Members->TryGetValue(pair.Key, stored) && stored == pair.Value;
}

// Writes the members to consecutive slots from index on: two members with index 3 go to slots 3
// and 4. The slots are reached with At instead of AtUnchecked because array and index are the
// caller's choice.
void JsonDictionary::CopyTo(ScriptArray<Pair>* array, std::int32_t index)
{
    if (array == nullptr)
        ScriptRaise<System::ArgumentNullException>("Array cannot be null.");
    std::int32_t left = get_Count();
    for (Pair pair : *m_Members)
    {
        if (left-- <= 0)
            break;
        array->At(index++) = pair;
    }
}

// Null when a member cannot be serialized, unlike JsonList, whose ToString puts a fixed text in
// place of null.
String* JsonDictionary::ToString_Impl()
{
    return JsonCodec::SerializeObject(this);
}

String* JsonList::ToString_Impl()
{
    String* text = JsonCodec::SerializeObject(this);
    return text != nullptr ? text : ORVIX_STR("");
}

// Turns the false of TryDeserializeObject into an exception. A null text is no failure there, so
// it gives null here without raising.
System::Object* JsonCodec::DeserializeObject(String* json)
{
    System::Object* value = nullptr;
    if (!TryDeserializeObject(json, value))
        ScriptRaise<System::Runtime::Serialization::SerializationException>("Invalid JSON string");
    return value;
}

// Reads one value from the start of the text and does not look at what follows it: "[1] x" gives
// the list. An empty text fails, a null one succeeds with null. After a failure value is not
// always null, since a bad number leaves a boxed zero, so callers must go by the returned bool.
bool JsonCodec::TryDeserializeObject(String* json, System::Object*& value)
{
    bool success = true;
    if (json == nullptr)
    {
        value = nullptr;
        return success;
    }
    // The parser works on an array of UTF-16 units, and index counts units, not characters: a
    // surrogate pair takes two.
    ScriptArray<char16_t>* units = ScriptArrayNew<char16_t>(json->get_Length());
    for (std::int32_t i = 0; i < json->get_Length(); ++i)
        units->AtUnchecked(i) = json->GetChars()[i];
    std::int32_t index = 0;
    value = ParseValue(units, index, success);
    return success;
}

String* JsonCodec::SerializeObject(System::Object* value)
{
    return SerializeObject(value, get_CurrentStrategy());
}

// Null means that some value inside could not be written; there is no partial result. The text
// "null", by contrast, is what a null value gives.
String* JsonCodec::SerializeObject(System::Object* value, JsonMemberStrategy* strategy)
{
    auto* builder = ScriptNew<StringBuilder>(kJsonBuilderCapacity);
    return SerializeValue(strategy, value, builder) ? builder->ToString() : nullptr;
}

// A strategy that was set wins. Otherwise the default one is made on first use and kept, so
// clearing the current strategy brings back the same default object.
JsonMemberStrategy* JsonCodec::get_CurrentStrategy()
{
    if (s_CurrentStrategy != nullptr)
        return s_CurrentStrategy;
    if (s_DefaultStrategy == nullptr)
        s_DefaultStrategy = ScriptNew<JsonMemberStrategy>();
    return s_DefaultStrategy;
}

// Skips white space, then moves index past the token. For a string or a number it passes only the
// first character, which is why ParseValue finds those with LookAhead and lets their parsers start
// from the old index.
std::int32_t JsonCodec::NextToken(ScriptArray<char16_t>* json, std::int32_t& index)
{
    JsonEatWhiteSpace(json, index);
    if (index == json->Length())
        return kTokenNone;
    const char16_t c = json->AtUnchecked(index);
    ++index;
    switch (c)
    {
    case u'{':
        return kTokenCurlyOpen;
    case u'}':
        return kTokenCurlyClose;
    case u'[':
        return kTokenSquaredOpen;
    case u']':
        return kTokenSquaredClose;
    case u',':
        return kTokenComma;
    case u'"':
        return kTokenString;
    case u':':
        return kTokenColon;
    default:
        break;
    }
    // A number may start with a minus or a digit only: "+5" and ".5" end as kTokenNone, although
    // both characters may occur later in a number.
    if (c == u'-' || (c >= u'0' && c <= u'9'))
        return kTokenNumber;
    // Steps back to the first letter, because keywords are compared from there. If none fits,
    // index stays on that character.
    --index;
    // Keywords are matched by their letters alone: "trueish" reads as true.
    const std::int32_t remaining = json->Length() - index;
    if (remaining >= 5 && JsonMatches(json, index, "false"))
    {
        index += 5;
        return kTokenFalse;
    }
    if (remaining >= 4 && JsonMatches(json, index, "true"))
    {
        index += 4;
        return kTokenTrue;
    }
    if (remaining >= 4 && JsonMatches(json, index, "null"))
    {
        index += 4;
        return kTokenNull;
    }
    return kTokenNone;
}

// Works on a copy, so index does not even move past white space; the parsers called afterwards
// skip it again.
std::int32_t JsonCodec::LookAhead(ScriptArray<char16_t>* json, std::int32_t index)
{
    std::int32_t copy = index;
    return NextToken(json, copy);
}

// Picks the parser from the next token. A null result can also be the keyword null, so callers
// have to test success. A closing bracket, a comma or a colon where a value should start is a
// failure.
System::Object* JsonCodec::ParseValue(ScriptArray<char16_t>* json, std::int32_t& index, bool& success)
{
    switch (LookAhead(json, index))
    {
    case kTokenString:
        return ParseString(json, index, success);
    case kTokenNumber:
        return ParseNumber(json, index, success);
    case kTokenCurlyOpen:
        return ParseObject(json, index, success);
    case kTokenSquaredOpen:
        return ParseArray(json, index, success);
    case kTokenTrue:
        // LookAhead left the keyword unread, so it is consumed here; otherwise the caller would
        // meet it again.
        NextToken(json, index);
        return ScriptBoxValue(true);
    case kTokenFalse:
        NextToken(json, index);
        return ScriptBoxValue(false);
    case kTokenNull:
        NextToken(json, index);
        return nullptr;
    default:
        break;
    }
    success = false;
    return nullptr;
}

// Takes over at the opening brace and returns with index behind the closing one. Commas are merely
// skipped, wherever and however often they stand: {"a":1,,"b":2,} gives two members, and so does
// the same text without commas.
JsonDictionary* JsonCodec::ParseObject(ScriptArray<char16_t>* json, std::int32_t& index, bool& success)
{
    auto* table = ScriptNew<JsonDictionary>();
    NextToken(json, index);
    while (true)
    {
        const std::int32_t token = LookAhead(json, index);
        // Reached when the text ends before the brace, as in {"a":1, and for an unquoted key such
        // as x, which starts no token.
        if (token == kTokenNone)
        {
            success = false;
            return nullptr;
        }
        if (token == kTokenComma)
        {
            NextToken(json, index);
            continue;
        }
        if (token == kTokenCurlyClose)
        {
            NextToken(json, index);
            return table;
        }
        // ParseString can clear success and still return a text, so the flag is tested and not the
        // pointer.
        String* name = ParseString(json, index, success);
        if (!success)
            return nullptr;
        if (NextToken(json, index) != kTokenColon)
        {
            success = false;
            return nullptr;
        }
        System::Object* value = ParseValue(json, index, success);
        if (!success)
            return nullptr;
        // Stored with set_Item and not Add, so a repeated key takes its last value: {"a":1,"a":2}
        // gives 2 for a.
        table->set_Item(name, value);
    }
}

// The counterpart of ParseObject, with the same loose commas: [1,,2,] gives two items, not a null
// between them. A wrong closing bracket, as in [1}, reaches ParseValue and fails there.
JsonList* JsonCodec::ParseArray(ScriptArray<char16_t>* json, std::int32_t& index, bool& success)
{
    auto* list = ScriptNew<JsonList>();
    NextToken(json, index);
    while (true)
    {
        const std::int32_t token = LookAhead(json, index);
        if (token == kTokenNone)
        {
            success = false;
            return nullptr;
        }
        if (token == kTokenComma)
        {
            NextToken(json, index);
            continue;
        }
        if (token == kTokenSquaredClose)
        {
            NextToken(json, index);
            return list;
        }
        System::Object* value = ParseValue(json, index, success);
        if (!success)
            return nullptr;
        // A null read from the keyword is added like any other item.
        list->Add(value);
    }
}

// Collects the units between the quotes and resolves escapes. Raw line breaks and other control
// characters inside the string are taken as they are, which the writer relies on. Returns null
// when the closing quote is missing.
String* JsonCodec::ParseString(ScriptArray<char16_t>* json, std::int32_t& index, bool& success)
{
    auto* builder = ScriptNew<StringBuilder>(kJsonBuilderCapacity);
    JsonEatWhiteSpace(json, index);
    // The opening quote, not checked: in a key position whatever stands
    // there is skipped.
    ++index;
    const std::int32_t length = json->Length();
    bool complete = false;
    while (index < length)
    {
        char16_t c = json->AtUnchecked(index++);
        if (c == u'"')
        {
            complete = true;
            break;
        }
        if (c != u'\\')
        {
            builder->Append(c);
            continue;
        }
        // The text ends right after a backslash: complete is still false, so this counts as a
        // missing closing quote.
        if (index == length)
            break;
        c = json->AtUnchecked(index++);
        switch (c)
        {
        case u'"':
        case u'\\':
        case u'/':
            builder->Append(c);
            break;
        case u'b':
            builder->Append(u'\b');
            break;
        case u'f':
            builder->Append(u'\f');
            break;
        case u'n':
            builder->Append(u'\n');
            break;
        case u'r':
            builder->Append(u'\r');
            break;
        case u't':
            builder->Append(u'\t');
            break;
        case u'u':
        {
            if (length - index < 4)
            {
                success = false;
                return ORVIX_STR("");
            }
            std::uint32_t unit = 0;
            if (!JsonParseHexUnits(json, index, unit))
            {
                success = false;
                return ORVIX_STR("");
            }
            index += 4;
            if (JsonIsHighSurrogate(unit))
            {
                std::uint32_t low = 0;
                // A high surrogate needs its partner at once: six units, made of backslash, u and
                // four digits. The length test comes first because the reads after it are
                // unchecked.
                if (length - index >= 6 && json->AtUnchecked(index) == u'\\' && json->AtUnchecked(index + 1) == u'u' &&
                    JsonParseHexUnits(json, index + 2, low) && JsonIsLowSurrogate(low))
                {
                    JsonAppendUnit(builder, unit);
                    JsonAppendUnit(builder, low);
                    index += 6;
                    break;
                }
                success = false;
                return ORVIX_STR("");
            }
            // A low surrogate alone is no character: converting it raises,
            // and the parser does not catch that.
            if (JsonIsLowSurrogate(unit))
                ScriptRaise<System::ArgumentOutOfRangeException>(
                    "A lone low surrogate is not a valid character.");
            JsonAppendUnit(builder, unit);
            break;
        }
        default:
            // An unknown escape drops both characters.
            break;
        }
    }
    if (!complete)
    {
        success = false;
        return nullptr;
    }
    return builder->ToString();
}

// Takes the longest run of digits, signs, points and exponent letters and leaves it to the number
// parser to accept the run as a whole: "1-2" is one run, not two numbers. The view points into
// json itself, without a copy.
System::Object* JsonCodec::ParseNumber(ScriptArray<char16_t>* json, std::int32_t& index, bool& success)
{
    JsonEatWhiteSpace(json, index);
    std::int32_t last = index;
    while (last < json->Length() && JsonIsOneOf(json->AtUnchecked(last), kJsonNumberCharacters))
        ++last;
    // The number styles read a trailing sign as a leading one ("5-" is -5);
    // the base library's parsers take leading signs only, so it moves.
    char16_t moved[64];
    ScriptTextView text;
    text.units = json->Data() + index;
    text.length = last - index;
    // The placeholder digit keeps a lone sign from being moved onto itself, and avoids reading
    // before the start of an empty run.
    const char16_t tail = text.length > 1 ? text.units[text.length - 1] : u'0';
    // Moved only if the run fits the buffer and has no leading sign yet; "-5-" stays as it is.
    if ((tail == u'-' || tail == u'+') && text.length <= 64 && text.units[0] != u'-' && text.units[0] != u'+')
    {
        // For "12-" the buffer gets '-', then '1' and '2'. The length stays 3, since the sign only
        // changes its place.
        moved[0] = tail;
        for (std::int32_t i = 0; i + 1 < text.length; ++i)
            moved[i + 1] = text.units[i];
        text.units = moved;
    }
    bool floating = false;
    // The spelling decides the type, not the value: 5 becomes a 64-bit integer, while 5.0 and 5e0
    // become doubles. Code that unboxes the result has to expect both.
    for (std::int32_t i = 0; i < text.length; ++i)
        floating = floating || text.units[i] == u'.' || text.units[i] == u'e' || text.units[i] == u'E';
    System::Object* value;
    if (floating)
    {
        double number = 0;
        // Overwrites success instead of only clearing it. That cannot hide an earlier failure,
        // because ParseObject and ParseArray return at the first one.
        success = ScriptParseNumber(text, number) == ScriptParseResult::kParsed;
        value = ScriptBoxValue(success ? number : 0.0);
    }
    else
    {
        std::int64_t number = 0;
        // A run without point or exponent that does not parse as a 64-bit integer fails; it is not
        // tried again as a double.
        success = ScriptParseNumber(text, number) == ScriptParseResult::kParsed;
        value = ScriptBoxValue(success ? number : std::int64_t{0});
    }
    // Moves past the run even when parsing failed.
    index = last;
    return value;
}

// The order of the tests matters. Strings and dictionaries can be enumerated too, so they have to
// come before the IEnumerable test, or they would be written as arrays. Whatever no test accepts
// goes to the strategy last.
bool JsonCodec::SerializeValue(JsonMemberStrategy* strategy, System::Object* value, StringBuilder* builder)
{
    if (value == nullptr)
    {
        builder->Append(ORVIX_STR("null"));
        return true;
    }
    if (value->GetClass() == ScriptClassOf<String>())
        return SerializeString(static_cast<String*>(value), builder);
    // Exact class matches that serve the codec's own types without interface calls. A class
    // derived from JsonDictionary falls through to the string-keyed interface below and one
    // derived from JsonList to IEnumerable.
    if (value->GetClass() == ScriptClassOf<JsonDictionary>())
        return JsonSerializeOwnMembers(strategy, builder, *static_cast<JsonDictionary*>(value)->m_Members);
    if (value->GetClass() == ScriptClassOf<JsonList>())
        return JsonSerializeOwnList(strategy, builder, *static_cast<JsonList*>(value));
    using StringKeyed = System::Collections::Generic::IDictionary<String*, System::Object*>;
    if (auto* dictionary = ScriptAs<StringKeyed>(value))
        return JsonSerializeMembers(strategy, builder, dictionary->get_Keys(), dictionary->get_Values());
    if (auto* dictionary = ScriptAs<System::Collections::IDictionary>(value))
        return JsonSerializeMembers(strategy, builder, dictionary->get_Keys(), dictionary->get_Values());
    if (auto* items = ScriptAs<System::Collections::IEnumerable>(value))
        return JsonSerializeArray(strategy, builder, items);
    if (SerializeNumber(value, builder))
        return true;
    if (JsonIsExactly<bool>(value))
    {
        builder->Append(ScriptUnbox<bool>(value) ? ORVIX_STR("true") : ORVIX_STR("false"));
        return true;
    }
    // The strategy only converts; it writes nothing. Its result goes through all the tests again,
    // so it may be a dictionary, a list or a simple value. Without a strategy such an object makes
    // the whole text fail.
    System::Object* converted = nullptr;
    if (strategy == nullptr || !strategy->TrySerializeNonPrimitiveObject(value, converted))
        return false;
    return SerializeValue(strategy, converted, builder);
}

// Escapes the quote, the backslash and five control characters. The slash is written plain, though
// the reader also takes it escaped. The text must not be null. The result is always true, so that
// SerializeValue can return it directly.
bool JsonCodec::SerializeString(String* text, StringBuilder* builder)
{
    builder->Append(u'"');
    for (std::int32_t i = 0; i < text->get_Length(); ++i)
    {
        const char16_t c = text->GetChars()[i];
        switch (c)
        {
        case u'"':
            builder->Append(ORVIX_STR("\\\""));
            break;
        case u'\\':
            builder->Append(ORVIX_STR("\\\\"));
            break;
        case u'\b':
            builder->Append(ORVIX_STR("\\b"));
            break;
        case u'\f':
            builder->Append(ORVIX_STR("\\f"));
            break;
        case u'\n':
            builder->Append(ORVIX_STR("\\n"));
            break;
        case u'\r':
            builder->Append(ORVIX_STR("\\r"));
            break;
        case u'\t':
            builder->Append(ORVIX_STR("\\t"));
            break;
        default:
            // Other control characters too, raw: the reader takes them back.
            builder->Append(c);
            break;
        }
    }
    builder->Append(u'"');
    return true;
}

// Returns false with nothing appended for any other class, which lets SerializeValue go on to bool
// and the strategy. The number must not be null.
bool JsonCodec::SerializeNumber(System::Object* number, StringBuilder* builder)
{
    if (JsonIsExactly<std::int64_t>(number))
        JsonAppendInvariant<std::int64_t>(number, builder);
    else if (JsonIsExactly<std::uint64_t>(number))
        JsonAppendInvariant<std::uint64_t>(number, builder);
    else if (JsonIsExactly<std::int32_t>(number))
        JsonAppendInvariant<std::int32_t>(number, builder);
    else if (JsonIsExactly<std::uint32_t>(number))
        JsonAppendInvariant<std::uint32_t>(number, builder);
    else if (JsonIsExactly<float>(number))
        JsonAppendInvariant<float>(number, builder);
    else if (JsonIsExactly<double>(number))
        JsonAppendRoundTrip<double>(number, builder);
    else if (JsonIsExactly<std::int8_t>(number))
        JsonAppendRoundTrip<std::int8_t>(number, builder);
    else if (JsonIsExactly<std::uint8_t>(number))
        JsonAppendRoundTrip<std::uint8_t>(number, builder);
    else if (JsonIsExactly<std::int16_t>(number))
        JsonAppendRoundTrip<std::int16_t>(number, builder);
    else if (JsonIsExactly<std::uint16_t>(number))
        JsonAppendRoundTrip<std::uint16_t>(number, builder);
    else
        return false;
    return true;
}

namespace
{
constexpr const char* kJsonImage = "OrvixEngine.dll";

ORVIX_SCRIPT_CLASS(JsonDictionary, kJsonImage, "OrvixEngine")
{
    using D = JsonDictionary;
    builder.Flags(kScriptTypeAttrPublic);
    builder.Field("m_Members", &D::m_Members, kScriptFieldPrivate);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(ToString);
    builder.Interface<System::Collections::Generic::IDictionary<String*, System::Object*>>();
    // Being enumerable, a JsonDictionary would also pass the IEnumerable test in SerializeValue,
    // which is why that test stands after the dictionary ones.
    builder.Interface<System::Collections::IEnumerable>();
    ORVIX_METHODS(get_Count, get_Item, set_Item, Add, ContainsKey, TryGetValue, get_Keys, get_Values, Clear,
                  get_IsReadOnly, Contains, CopyTo, GetEnumerator);
    // Two overloads share the name, so each is registered by itself, with a cast that selects it
    // by parameter type; ORVIX_METHODS takes bare names.
    builder.Method<static_cast<bool (D::*)(String*)>(&D::Remove)>("Remove");
    builder.Method<static_cast<bool (D::*)(D::Pair)>(&D::Remove)>("Remove");
}

ORVIX_SCRIPT_CLASS(JsonList, kJsonImage, "OrvixEngine")
{
    // The list's own methods come from the parent class, so only the constructor and ToString are
    // registered here.
    builder.Parent<System::Collections::Generic::List<System::Object*>>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(ToString);
}

ORVIX_SCRIPT_CLASS(JsonCodec, kJsonImage, "OrvixEngine")
{
    using C = JsonCodec;
    // Abstract and sealed together mark a static class: no instances and no derived classes.
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSealed);
    // Scripts see the two fields under these strings, not under their C++ names, so a rename on
    // the C++ side leaves scripts unaffected.
    builder.StaticField("currentJsonSerializerStrategy", &C::s_CurrentStrategy);
    builder.StaticField("defaultJsonSerializerStrategy", &C::s_DefaultStrategy);
    ORVIX_METHODS(DeserializeObject, TryDeserializeObject, get_CurrentStrategy, set_CurrentStrategy);
    builder.Method<static_cast<String* (*)(System::Object*)>(&C::SerializeObject)>("SerializeObject");
    builder.Method<static_cast<String* (*)(System::Object*, JsonMemberStrategy*)>(&C::SerializeObject)>("SerializeObject");
}
} // namespace
