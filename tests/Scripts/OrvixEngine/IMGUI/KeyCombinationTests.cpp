// Event.FromKeyCombination: the 49 key names, single characters, prefixes,
// KeyCode names and numbers, and the texts it cannot read.
#include "IMGUIScriptTestSupport.h"
#include "Scripts/OrvixEngine/IMGUI/Event.h"

#include <cstdint>
#include <string>

namespace
{
using OrvixEngine::Event;
using OrvixEngine::EventType;

// Each modifier is a separate bit, so an expected value is the bits joined with or. The first four
// come from the prefixes # ^ & %, while kFunctionKey comes from the key name itself: "#^left"
// gives 1 + 2 + 64 = 67.
constexpr std::int32_t kShift = 1;
constexpr std::int32_t kControl = 2;
constexpr std::int32_t kAlt = 4;
constexpr std::int32_t kCommand = 8;
constexpr std::int32_t kFunctionKey = 64;

// One row of a table: the text to parse and what the event must then hold. A null text stands for
// a null script string, which is a different input from "".
struct Expected
{
    const char* text;
    char16_t character;
    std::int32_t keyCode;
    std::int32_t modifiers;
};

void ExpectEvent(const Expected& expected, Event* event)
{
    // The null check is needed because a std::string cannot be built from a null pointer.
    const std::string what = expected.text != nullptr ? expected.text : "(null)";
    // A failed ASSERT leaves only this helper, so the caller's loop still goes on to its next row.
    ASSERT_NE(nullptr, event) << what;
    EXPECT_EQ(EventType::KeyDown, event->get_type()) << what;
    EXPECT_EQ(expected.character, event->get_character()) << what;
    EXPECT_EQ(expected.keyCode, static_cast<std::int32_t>(event->get_keyCode())) << what;
    EXPECT_EQ(expected.modifiers, static_cast<std::int32_t>(event->get_modifiers())) << what;
}

Event* Parse(const char* text)
{
    return Event::FromKeyCombination(text != nullptr ? ScriptStringNew(text) : nullptr);
}

class KeyCombination : public ManagedGUITest
{
};

TEST_F(KeyCombination, EveryKeyNameGivesItsRow)
{
    const Expected names[] = {
        {"[0]", u'0', 256, 0},     {"[1]", u'1', 257, 0},    {"[2]", u'2', 258, 0},
        {"[3]", u'3', 259, 0},     {"[4]", u'4', 260, 0},    {"[5]", u'5', 261, 0},
        {"[6]", u'6', 262, 0},     {"[7]", u'7', 263, 0},    {"[8]", u'8', 264, 0},
        {"[9]", u'9', 265, 0},     {"[.]", u'.', 266, 0},    {"[/]", u'/', 267, 0},
        {"[-]", u'-', 269, 0},     {"[+]", u'+', 270, 0},    {"[=]", u'=', 272, 0},
        {"equals", u'=', 272, 0},  {"enter", u'\n', 271, 0}, {"up", 0, 273, 64},
        {"down", 0, 274, 64},      {"left", 0, 276, 64},     {"right", 0, 275, 64},
        {"insert", 0, 277, 64},    {"home", 0, 278, 64},     {"end", 0, 279, 64},
        {"pgdown", 0, 281, 64},    {"pgup", 0, 280, 64},     {"page up", 0, 280, 64},
        {"page down", 0, 281, 64}, {"backspace", 0, 8, 64},  {"delete", 0, 127, 64},
        {"tab", 0, 9, 0},          {"f1", 0, 282, 64},       {"f2", 0, 283, 64},
        {"f3", 0, 284, 64},        {"f4", 0, 285, 64},       {"f5", 0, 286, 64},
        {"f6", 0, 287, 64},        {"f7", 0, 288, 64},       {"f8", 0, 289, 64},
        {"f9", 0, 290, 64},        {"f10", 0, 291, 64},      {"f11", 0, 292, 64},
        {"f12", 0, 293, 64},       {"f13", 0, 294, 64},      {"f14", 0, 295, 64},
        {"f15", 0, 296, 64},       {"escape", 0, 27, 0},     {"return", u'\n', 13, 0},
        {"space", u' ', 32, 0},
    };
    // Ties the row count to the count expected of keyNameTable below, so a name added to the
    // engine's table needs a row here too.
    static_assert(sizeof(names) / sizeof(names[0]) == 49);
    ScriptLog log;
    for (const Expected& name : names)
        ExpectEvent(name, Parse(name.text));
    EXPECT_TRUE(log.Entries().empty());

    // The table is made once and kept.
    auto* table = Event::keyNameTable;
    // Parsing above has filled the table by now. The second Parse must leave the same pointer in
    // place, which shows that it is not rebuilt for each call.
    ASSERT_NE(nullptr, table);
    EXPECT_EQ(49, table->get_Count());
    Parse("up");
    EXPECT_EQ(table, Event::keyNameTable);
}

TEST_F(KeyCombination, PrefixesCharactersNamesAndNumbers)
{
    // Prefixes add up in front of one key: "#^&%x" gives 1 + 2 + 4 + 8 = 15 with key 120. A
    // prefixed letter loses its character, but "%return" and "#space" keep the one from their
    // table row. "pageup" is not in the table, unlike "page up", so it gets the same key 280
    // without the function bit.
    const Expected cases[] = {
        {"a", u'a', 97, 0},
        {"A", u'a', 97, 0}, // lowered first
        {"^a", 0, 97, kControl},
        {"#^&%x", 0, 120, kShift | kControl | kAlt | kCommand},
        {"#^left", 0, 276, kShift | kControl | kFunctionKey},
        {"&F12", 0, 293, kAlt | kFunctionKey},
        {"%return", u'\n', 13, kCommand},
        {"#space", u' ', 32, kShift},
        {"Escape", 0, 27, 0},
        {"pageup", 0, 280, 0}, // a KeyCode name, any case
        {"^LeftShift", 0, 304, kControl},
        {"65", 0, 65, 0}, // a decimal number
        {"&300", 0, 300, kAlt},
        {"", 0, 0, 0},
        {nullptr, 0, 0, 0},
    };
    ScriptLog log;
    for (const Expected& c : cases)
        ExpectEvent(c, Parse(c.text));
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(KeyCombination, AnUnknownNameOrAPrefixAloneIsLoggedAndGivesKeyCode0)
{
    // Prefixes are taken off before the name is looked up, so they still reach the modifiers when
    // the lookup fails. The message holds what is left: nothing after "^", and the lowered "left
    // arrow" after "%Left Arrow".
    const struct
    {
        Expected expected;
        const char* logged;
    } cases[] = {
        {{"^", 0, 0, kControl}, "Unknown key name in key combination: "},
        {{"#&", 0, 0, kShift | kAlt}, "Unknown key name in key combination: "},
        {{"bogus", 0, 0, 0}, "Unknown key name in key combination: bogus"},
        {{"%Left Arrow", 0, 0, kCommand}, "Unknown key name in key combination: left arrow"},
    };
    for (const auto& c : cases)
    {
        // A new log for each case empties the shared entries, so the count of 1 below belongs to
        // this case alone.
        ScriptLog log;
        ExpectEvent(c.expected, Parse(c.expected.text));
        ASSERT_EQ(1u, log.Entries().size()) << c.expected.text;
        EXPECT_EQ(c.logged, log.Entries()[0].message);
        EXPECT_EQ(kLogTypeError, log.Entries()[0].type);
    }
}
} // namespace
