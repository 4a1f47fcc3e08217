/*
 * Checks the two-way mapping between key codes and key names. Code to name works at any time,
 * while name to code needs a map that is built at class initialisation and can be freed and
 * rebuilt. Unknown names and unnamed codes give neutral answers, 0 and an empty string.
 */
#include "Runtime/Services/Input/KeyNames.h"

#include "tests/Runtime/Services/Time/ManagerTestSupport.h"

#include <set>
#include <string>

namespace
{
class KeyNames : public ::testing::Test
{
protected:
    // The InputManager class's post-init builds the map.
    void SetUp() override { InitializeEngineClassesOnce(); }
};
} // namespace

TEST(KeyNameTable, NamesEveryCodeRangeFromBothEndsAndTheMiddle)
{
    struct Case
    {
        int code;
        const char* name;
    };
    const Case cases[] = {
        {-1, ""},
        {0, ""},
        {7, ""},
        {8, "backspace"},
        {9, "tab"},
        {10, ""},
        {12, "clear"},
        {13, "return"},
        {19, "pause"},
        {27, "escape"},
        {31, ""},
        {32, "space"},
        {33, "!"},
        {36, "$"},
        {37, ""},
        {38, "&"},
        {48, "0"},
        {64, "@"},
        {65, ""},
        {90, ""},
        {91, "["},
        {92, "\\"},
        {93, "]"},
        {94, "^"},
        {95, "_"},
        {96, "`"},
        {97, "a"},
        {122, "z"},
        {123, ""},
        {127, "delete"},
        {159, ""},
        {160, "world 0"},
        {255, "world 95"},
        {256, "[0]"},
        {265, "[9]"},
        {266, "[.]"},
        {270, "[+]"},
        {271, "enter"},
        {273, "up"},
        {281, "page down"},
        {282, "f1"},
        {296, "f15"},
        {297, ""},
        {299, ""},
        {300, "numlock"},
        {306, "left ctrl"},
        {313, "alt gr"},
        {322, "undo"},
        {323, "mouse 0"},
        {329, "mouse 6"},
        {330, "joystick button 0"},
        {349, "joystick button 19"},
        {350, "joystick 1 button 0"},
        {375, "joystick 2 button 5"},
        {549, "joystick 10 button 19"},
        {569, "joystick 11 button 19"},
        {570, ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.name, KeyCodeToKeyName(c.code)) << c.code;
    // Joysticks count from 1 and buttons from 0, with 20 buttons each from 350 on: 350 + (2 - 1) *
    // 20 + 5 = 375.
    EXPECT_EQ(375, JoystickButtonKeyCode(2, 5));
}

TEST_F(KeyNames, EveryNamedCodeReadsBackAndNoNameRepeats)
{
    std::set<std::string> names;
    for (int code = 0; code < kKeyCodeCount; ++code)
    {
        const std::string name = KeyCodeToKeyName(code);
        // Unnamed codes share the empty name, so they can neither be unique nor read back.
        if (name.empty())
            continue;
        // The insert reports false for a name already in the set, which would mean two codes with
        // one name.
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_EQ(code, KeyNameToKeyCode(name)) << name;
    }
    EXPECT_EQ(478u, names.size());
}

TEST_F(KeyNames, UnknownEmptyAndWrongCaseNamesAreNoKey)
{
    LogCapture log;
    // The numbered names are one past the last real ones, "joystick 11" and "mouse 6". Case and
    // trailing spaces count, and a miss logs nothing.
    for (const char* name : {"", "Space", "SPACE", "joystick 12 button 0", "mouse 7", "space "})
        EXPECT_EQ(0, KeyNameToKeyCode(name)) << name;
    EXPECT_EQ(375, KeyNameToKeyCode("joystick 2 button 5"));
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(KeyNames, LookupBeforeTheMapIsBuiltIsReportedAndReadsNoKey)
{
    // Affects every name lookup until the table is built again, not just those of this test.
    FreeKeyNameTable();
    {
        LogCapture log;
        EXPECT_EQ(0, KeyNameToKeyCode("space"));
        EXPECT_EQ(1, log.Count("the key name table is not built"));
        // Code to name needs no map.
        EXPECT_STREQ("space", KeyCodeToKeyName(32));
    }
    // Has to run before the test ends, or later lookups by name would also read 0.
    BuildKeyNameTable();
    EXPECT_EQ(32, KeyNameToKeyCode("space"));
}
