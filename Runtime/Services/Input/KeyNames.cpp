/*
 * Maps key codes to key names and back. The names sit in a table of fixed-size text rows computed
 * at compile time, so the code-to-name lookup works at any moment. The reverse lookup searches a
 * map that BuildKeyNameTable fills from that table, which keeps both directions in agreement; it
 * needs that call first and answers 0 again after FreeKeyNameTable.
 */
#include "Runtime/Services/Input/KeyNames.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Memory/StlAllocator.h"

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace
{
// Longest name: "joystick 11 button 19" (21 characters) and its terminator.
constexpr int kMaxKeyNameLength = 24;

struct KeyNameTable
{
    // The zero fill gives each name its terminator, since the helpers below copy characters
    // without one, and makes a code with no name read as "".
    char names[kKeyCodeCount][kMaxKeyNameLength] = {};
};

constexpr void Put(KeyNameTable& table, int code, const char* name)
{
    for (int i = 0; name[i] != '\0'; ++i)
        table.names[code][i] = name[i];
}

// Appends the decimal digits of value at position; returns the next position.
constexpr int PutNumber(char* text, int position, int value)
{
    // The higher digits go first by recursion: for 19 the inner call writes '1', then this one
    // writes '9'. A value of 0 still writes "0".
    if (value >= 10)
        position = PutNumber(text, position, value / 10);
    text[position] = static_cast<char>('0' + value % 10);
    return position + 1;
}

constexpr void PutNumbered(KeyNameTable& table, int code, const char* prefix, int number,
                           const char* suffix = "")
{
    char* text = table.names[code];
    int position = 0;
    for (int i = 0; prefix[i] != '\0'; ++i)
        text[position++] = prefix[i];
    position = PutNumber(text, position, number);
    for (int i = 0; suffix[i] != '\0'; ++i)
        text[position++] = suffix[i];
}

constexpr void PutRun(KeyNameTable& table, int firstCode, const char* const* names, int count)
{
    for (int i = 0; i < count; ++i)
        Put(table, firstCode + i, names[i]);
}

constexpr KeyNameTable MakeKeyNameTable()
{
    KeyNameTable table;
    Put(table, 8, "backspace");
    Put(table, 9, "tab");
    Put(table, 12, "clear");
    Put(table, 13, "return");
    Put(table, 19, "pause");
    Put(table, 27, "escape");
    Put(table, 32, "space");
    // Digits and punctuation name themselves; '%' (37) has no name.
    for (int code = 33; code <= 64; ++code)
    {
        if (code != 37)
            table.names[code][0] = static_cast<char>(code);
    }
    // Codes 65 to 90 stay without a name; letters are named at their lower-case codes 97 to 122.
    for (int code = 91; code <= 96; ++code)
        table.names[code][0] = static_cast<char>(code);
    for (int code = 97; code <= 122; ++code)
        table.names[code][0] = static_cast<char>(code);
    Put(table, 127, "delete");
    for (int i = 0; i <= 95; ++i)
        PutNumbered(table, 160 + i, "world ", i);
    for (int i = 0; i <= 9; ++i)
        PutNumbered(table, 256 + i, "[", i, "]");
    const char* const keypad[] = {"[.]", "[/]", "[*]", "[-]", "[+]"};
    PutRun(table, 266, keypad, 5);
    const char* const navigation[] = {"enter",  "equals", "up",  "down",    "right",    "left",
                                      "insert", "home",   "end", "page up", "page down"};
    PutRun(table, 271, navigation, 11);
    // Counting from 1 puts "f1" at 282, right after "page down" at 281, and "f15" at 296.
    for (int i = 1; i <= 15; ++i)
        PutNumbered(table, 281 + i, "f", i);
    const char* const modifiers[] = {
        "numlock",     "caps lock", "scroll lock", "right shift", "left shift",   "right ctrl",
        "left ctrl",   "right alt", "left alt",    "right cmd",   "left cmd",     "left super",
        "right super", "alt gr",    "compose",     "help",        "print screen", "sys req",
        "break",       "menu",      "power",       "euro",        "undo"};
    // Fills 300 to 322, ending just below "mouse 0" at 323. The count passed to PutRun must match
    // the array's length.
    PutRun(table, 300, modifiers, 23);
    for (int i = 0; i < kMouseButtonCount; ++i)
        PutNumbered(table, kKeyCodeMouse0 + i, "mouse ", i);
    for (int button = 0; button < kJoystickButtonsPerJoystick; ++button)
        PutNumbered(table, JoystickButtonKeyCode(0, button), "joystick button ", button);
    for (int joystick = 1; joystick <= 11; ++joystick)
    {
        for (int button = 0; button < kJoystickButtonsPerJoystick; ++button)
        {
            // Joystick 3, button 4 lands at 330 + 20 * 3 + 4 = 394 and reads "joystick 3 button
            // 4".
            char* text = table.names[JoystickButtonKeyCode(joystick, button)];
            int position = 0;
            for (const char* part = "joystick "; *part != '\0'; ++part)
                text[position++] = *part;
            position = PutNumber(text, position, joystick);
            for (const char* part = " button "; *part != '\0'; ++part)
                text[position++] = *part;
            PutNumber(text, position, button);
        }
    }
    return table;
}

// Evaluated by the compiler, so a write outside the table or past the end of a row stops the
// build.
constexpr KeyNameTable kKeyNames = MakeKeyNameTable();

// std::less<> lets find compare with a string_view directly, without building a std::string for
// each lookup.
typedef std::map<std::string, int, std::less<>,
                 StlAllocator<std::pair<const std::string, int>, kMemInput>>
    KeyNameMap;
std::optional<KeyNameMap> s_KeyNameMap;
} // namespace

const char* KeyCodeToKeyName(int code)
{
    if (code < 0 || code >= kKeyCodeCount)
        return "";
    return kKeyNames.names[code];
}

int KeyNameToKeyCode(std::string_view name)
{
    // The map does hold an entry for "", left by the codes without a name (the last is 299), so
    // the empty name has to be answered before the search.
    if (name.empty())
        return 0;
    ORVIX_CHECK(s_KeyNameMap.has_value(), 0,
                "KeyNameToKeyCode: the key name table is not built; \"%.*s\" reads as no key",
                static_cast<int>(name.size()), name.data());
    const auto it = s_KeyNameMap->find(name);
    return it != s_KeyNameMap->end() ? it->second : 0;
}

void BuildKeyNameTable()
{
    // emplace destroys an earlier map first, so a rebuild starts empty.
    s_KeyNameMap.emplace();
    // A later code wins a shared name; only the empty name repeats.
    for (int code = 0; code < kKeyCodeCount; ++code)
        (*s_KeyNameMap)[kKeyNames.names[code]] = code;
}

void FreeKeyNameTable()
{
    s_KeyNameMap.reset();
}
