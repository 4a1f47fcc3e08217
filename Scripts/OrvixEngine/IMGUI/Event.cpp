// OrvixEngine.Event: construction, the current and master event, the
// properties over their bindings, the managed conveniences (modifier flags,
// hash, equality, text) and the key-combination parser.
#include "Scripts/OrvixEngine/IMGUI/Event.h"

#include "Platform/ScriptRuntime/BaseLibrary/Attribute.h"
#include "Platform/ScriptRuntime/BaseLibrary/Enum.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "Scripts/OrvixEngine/Vector3.h"

namespace
{
using OrvixEngine::Event;
using OrvixEngine::EventModifiers;
using OrvixEngine::EventType;
using OrvixEngine::KeyCode;
using OrvixEngine::Vector2;
using System::String;

// Each binding pairs a C++ call signature with the script signature in its string. Enums travel as
// plain integers, so the wrappers below cast in both directions.
ScriptBinding<void(Event*)> s_Init("OrvixEngine.Event::Init()");
ScriptBinding<void(Event*)> s_Cleanup("OrvixEngine.Event::Cleanup()");
ScriptBinding<void(Event*, Event*)> s_InitCopy("OrvixEngine.Event::InitCopy(OrvixEngine.Event)");
ScriptBinding<void(Event*, void*)> s_InitPtr("OrvixEngine.Event::InitPtr(System.IntPtr)");
ScriptBinding<std::int32_t(Event*)> s_GetRawType("OrvixEngine.Event::get_rawType()");
ScriptBinding<std::int32_t(Event*)> s_GetType("OrvixEngine.Event::get_type()");
ScriptBinding<void(Event*, std::int32_t)>
    s_SetType("OrvixEngine.Event::set_type(OrvixEngine.EventType)");
ScriptBinding<std::int32_t(Event*, std::int32_t)>
    s_GetTypeForControl("OrvixEngine.Event::GetTypeForControl(System.Int32)");
// The vector setters bind to static methods, so their strings list the event as an explicit first
// parameter. The matching getters are instance methods whose strings list only the vector,
// although the C++ call still passes the event first.
ScriptBinding<void(Event*, Vector2*)> s_SetMousePosition(
    "OrvixEngine.Event::INTERNAL_CALL_Internal_SetMousePosition(OrvixEngine.Event,"
    "OrvixEngine.Vector2&)");
ScriptBinding<void(Event*, Vector2*)>
    s_GetMousePosition("OrvixEngine.Event::Internal_GetMousePosition(OrvixEngine.Vector2&)");
ScriptBinding<void(Event*, Vector2*)>
    s_SetMouseDelta("OrvixEngine.Event::INTERNAL_CALL_Internal_SetMouseDelta(OrvixEngine.Event,"
                    "OrvixEngine.Vector2&)");
ScriptBinding<void(Event*, Vector2*)>
    s_GetMouseDelta("OrvixEngine.Event::Internal_GetMouseDelta(OrvixEngine.Vector2&)");
ScriptBinding<std::int32_t(Event*)> s_GetButton("OrvixEngine.Event::get_button()");
ScriptBinding<void(Event*, std::int32_t)>
    s_SetButton("OrvixEngine.Event::set_button(System.Int32)");
ScriptBinding<std::int32_t(Event*)> s_GetModifiers("OrvixEngine.Event::get_modifiers()");
ScriptBinding<void(Event*, std::int32_t)>
    s_SetModifiers("OrvixEngine.Event::set_modifiers(OrvixEngine.EventModifiers)");
ScriptBinding<float(Event*)> s_GetPressure("OrvixEngine.Event::get_pressure()");
ScriptBinding<void(Event*, float)> s_SetPressure("OrvixEngine.Event::set_pressure(System.Single)");
ScriptBinding<std::int32_t(Event*)> s_GetClickCount("OrvixEngine.Event::get_clickCount()");
ScriptBinding<void(Event*, std::int32_t)>
    s_SetClickCount("OrvixEngine.Event::set_clickCount(System.Int32)");
// The record keeps the character and the key code in 16 bits.
ScriptBinding<std::uint16_t(Event*)> s_GetCharacter("OrvixEngine.Event::get_character()");
ScriptBinding<void(Event*, std::uint16_t)>
    s_SetCharacter("OrvixEngine.Event::set_character(System.Char)");
ScriptBinding<String*(Event*)> s_GetCommandName("OrvixEngine.Event::get_commandName()");
ScriptBinding<void(Event*, String*)>
    s_SetCommandName("OrvixEngine.Event::set_commandName(System.String)");
ScriptBinding<std::uint16_t(Event*)> s_GetKeyCode("OrvixEngine.Event::get_keyCode()");
ScriptBinding<void(Event*, std::uint16_t)>
    s_SetKeyCode("OrvixEngine.Event::set_keyCode(OrvixEngine.KeyCode)");
// Takes the address of a native record, not an Event, so callers pass m_Ptr.
ScriptBinding<void(void*)>
    s_SetNativeEvent("OrvixEngine.Event::Internal_SetNativeEvent(System.IntPtr)");
ScriptBinding<void(Event*)> s_Use("OrvixEngine.Event::Use()");
ScriptBinding<std::int32_t(Event*)> s_PopEvent("OrvixEngine.Event::PopEvent(OrvixEngine.Event)");
ScriptBinding<std::int32_t()> s_GetEventCount("OrvixEngine.Event::GetEventCount()");

// EventModifiers is a scoped enum without bitwise operators, so the masks are kept as integers.
constexpr std::int32_t kFunctionKeyBit = static_cast<std::int32_t>(EventModifiers::FunctionKey);
constexpr std::int32_t kCapsLockBit = static_cast<std::int32_t>(EventModifiers::CapsLock);

bool IsKeyType(EventType type)
{
    return type == EventType::KeyDown || type == EventType::KeyUp;
}

bool IsMouseType(EventType type)
{
    // The unsigned cast checks both ends of the range 0 to 3 with one comparison: MouseDrag (3)
    // passes, KeyDown (4) fails, and a negative value becomes huge and fails too. ScrollWheel (6)
    // and SecondaryClick (16) therefore do not count as mouse types.
    return static_cast<std::uint32_t>(type) < 4u;
}

// The key-name table: entry number n is the row kKeyEntries[n].
enum class FunctionKeyRule : std::uint8_t
{
    // Leaves the FunctionKey bit as it was; the other two rules switch it on or off without
    // touching the prefix modifiers.
    Unchanged,
    Set,
    Cleared,
};

// What FromKeyCombination writes into the event for one named key: an optional character, the key
// code and a rule for the FunctionKey modifier.
struct KeyEntry
{
    // 0: no character is stored.
    char16_t character;
    // Numeric KeyCode value, in the 16-bit width that the key code binding takes.
    std::uint16_t keyCode;
    FunctionKeyRule functionKey;
};

constexpr KeyEntry kKeypadDigit(int digit)
{
    // The digit must be 0 to 9. Digit 7 gives the character '7' and key code 256 + 7 = 263.
    return {static_cast<char16_t>(u'0' + digit), static_cast<std::uint16_t>(256 + digit),
            FunctionKeyRule::Unchanged};
}
constexpr KeyEntry kFunctionKey(int number)
{
    // Numbers count from 1, so F1 is 281 + 1 = 282 and F15 is 296.
    return {0, static_cast<std::uint16_t>(281 + number), FunctionKeyRule::Set};
}

// The row order must match the names in NewKeyNameTable, because a name is stored only as its row
// number. Several rows repeat a key on purpose to serve a second spelling: "pgup" is row 25 and
// "page up" is row 26, both with key code 280.
constexpr KeyEntry kKeyEntries[] = {
    kKeypadDigit(0),
    kKeypadDigit(1),
    kKeypadDigit(2),
    kKeypadDigit(3),
    kKeypadDigit(4),
    kKeypadDigit(5),
    kKeypadDigit(6),
    kKeypadDigit(7),
    kKeypadDigit(8),
    kKeypadDigit(9),
    {u'.', 266, FunctionKeyRule::Unchanged}, // keypad period
    {u'/', 267, FunctionKeyRule::Unchanged}, // keypad divide
    {u'-', 269, FunctionKeyRule::Unchanged}, // keypad minus
    {u'+', 270, FunctionKeyRule::Unchanged}, // keypad plus
    {u'=', 272, FunctionKeyRule::Unchanged}, // keypad equals
    {u'=', 272, FunctionKeyRule::Unchanged},
    {u'\n', 271, FunctionKeyRule::Unchanged}, // keypad enter
    {0, 273, FunctionKeyRule::Set},           // up
    {0, 274, FunctionKeyRule::Set},           // down
    {0, 276, FunctionKeyRule::Set},           // left
    {0, 275, FunctionKeyRule::Set},           // right
    {0, 277, FunctionKeyRule::Set},           // insert
    {0, 278, FunctionKeyRule::Set},           // home
    {0, 279, FunctionKeyRule::Set},           // end
    {0, 281, FunctionKeyRule::Set},           // page down
    {0, 280, FunctionKeyRule::Set},           // page up
    {0, 280, FunctionKeyRule::Set},
    {0, 281, FunctionKeyRule::Set},
    {0, 8, FunctionKeyRule::Set},       // backspace
    {0, 127, FunctionKeyRule::Set},     // delete
    {0, 9, FunctionKeyRule::Unchanged}, // tab
    kFunctionKey(1),
    kFunctionKey(2),
    kFunctionKey(3),
    kFunctionKey(4),
    kFunctionKey(5),
    kFunctionKey(6),
    kFunctionKey(7),
    kFunctionKey(8),
    kFunctionKey(9),
    kFunctionKey(10),
    kFunctionKey(11),
    kFunctionKey(12),
    kFunctionKey(13),
    kFunctionKey(14),
    kFunctionKey(15),
    {0, 27, FunctionKeyRule::Unchanged},   // escape
    {u'\n', 13, FunctionKeyRule::Cleared}, // return
    {u' ', 32, FunctionKeyRule::Cleared},  // space
};
constexpr std::int32_t kKeyEntryCount = sizeof(kKeyEntries) / sizeof(kKeyEntries[0]);
// Together with the assertion in NewKeyNameTable, this makes adding a row without a name, or a
// name without a row, a compile error. Neither assertion can notice two entries in the wrong
// order.
static_assert(kKeyEntryCount == 49);

// The table's names, in entry order. Entries 19 and 20 are also the style
// suffixes of a toolbar's first and last buttons.
System::Collections::Generic::Dictionary<String*, std::int32_t>* NewKeyNameTable()
{
    // The names are in lower case because FromKeyCombination lower-cases its text before the
    // lookup.
    String* const names[] = {
        ORVIX_STR("[0]"),       ORVIX_STR("[1]"),    ORVIX_STR("[2]"),     ORVIX_STR("[3]"),
        ORVIX_STR("[4]"),       ORVIX_STR("[5]"),    ORVIX_STR("[6]"),     ORVIX_STR("[7]"),
        ORVIX_STR("[8]"),       ORVIX_STR("[9]"),    ORVIX_STR("[.]"),     ORVIX_STR("[/]"),
        ORVIX_STR("[-]"),       ORVIX_STR("[+]"),    ORVIX_STR("[=]"),     ORVIX_STR("equals"),
        ORVIX_STR("enter"),     ORVIX_STR("up"),     ORVIX_STR("down"),    ORVIX_STR("left"),
        ORVIX_STR("right"),     ORVIX_STR("insert"), ORVIX_STR("home"),    ORVIX_STR("end"),
        ORVIX_STR("pgdown"),    ORVIX_STR("pgup"),   ORVIX_STR("page up"), ORVIX_STR("page down"),
        ORVIX_STR("backspace"), ORVIX_STR("delete"), ORVIX_STR("tab"),     ORVIX_STR("f1"),
        ORVIX_STR("f2"),        ORVIX_STR("f3"),     ORVIX_STR("f4"),      ORVIX_STR("f5"),
        ORVIX_STR("f6"),        ORVIX_STR("f7"),     ORVIX_STR("f8"),      ORVIX_STR("f9"),
        ORVIX_STR("f10"),       ORVIX_STR("f11"),    ORVIX_STR("f12"),     ORVIX_STR("f13"),
        ORVIX_STR("f14"),       ORVIX_STR("f15"),    ORVIX_STR("escape"),  ORVIX_STR("return"),
        ORVIX_STR("space"),
    };
    static_assert(sizeof(names) / sizeof(names[0]) == kKeyEntryCount);
    auto* table =
        ScriptNew<System::Collections::Generic::Dictionary<String*, std::int32_t>>(kKeyEntryCount);
    // The stored value is the row number in kKeyEntries: "left" is stored as 19, which selects the
    // row with key code 276. Names must stay distinct, since each one is a dictionary key.
    for (std::int32_t i = 0; i < kKeyEntryCount; ++i)
        table->Add(names[i], i);
    return table;
}

String* UnknownKeyFormat()
{
    // The placeholder receives the name after its prefixes were removed and it was lower-cased,
    // not the caller's full text.
    return ORVIX_STR("Unknown key name in key combination: {0}");
}
} // namespace

namespace OrvixEngine
{
// Construction ---------------------------------------------------------------------------

void Event::Ctor()
{
    Init();
}

void Event::Ctor(Event* other)
{
    // The check comes before InitCopy, so the copy binding is not called with a null source.
    if (other == nullptr)
        ScriptRaise(ScriptNew<System::ArgumentException>(ORVIX_STR("Event to copy from is null")));
    InitCopy(other);
}

void Event::Ctor(void* ptr)
{
    InitPtr(ptr);
}

void Event::Finalize_Impl()
{
    // Does the work of a finally block, which C++ lacks. The base finaliser is written twice, but
    // one run reaches only one of the calls, because the handler leaves by rethrowing.
    try
    {
        Cleanup();
    }
    catch (...)
    {
        System::Object::Finalize_Impl();
        throw;
    }
    System::Object::Finalize_Impl();
}

void Event::Init()
{
    s_Init(this);
}

void Event::InitCopy(Event* other)
{
    s_InitCopy(this, other);
}

void Event::InitPtr(void* ptr)
{
    s_InitPtr(this, ptr);
}

void Event::Cleanup()
{
    s_Cleanup(this);
}

// The current and the master event ---------------------------------------------------------

void Event::set_current(Event* value)
{
    // The assignment comes before the null check below. When both value and masterEvent are null,
    // s_Current is therefore already null when the failure is raised, and the native side is not
    // told of a change.
    s_Current = value != nullptr ? value : masterEvent;
    // s_Current and the native current record must change together, otherwise scripts and the
    // native GUI would work on different events.
    Internal_SetNativeEvent(ScriptNullCheck(s_Current)->m_Ptr);
}

void Event::Internal_MakeMasterEventCurrent()
{
    // Creates the master event once and reuses it afterwards, so script references to it stay
    // valid from one dispatched event to the next while its contents change.
    if (masterEvent == nullptr)
        masterEvent = ScriptNew<Event>();
    s_Current = masterEvent;
    // No null check is needed here, as the lines above guarantee a master event.
    Internal_SetNativeEvent(masterEvent->m_Ptr);
}

void Event::Internal_SetNativeEvent(void* ptr)
{
    s_SetNativeEvent(ptr);
}

bool Event::PopEvent(Event* outEvent)
{
    // The binding answers with an integer, and any nonzero value counts as true.
    return s_PopEvent(outEvent) != 0;
}

std::int32_t Event::GetEventCount()
{
    return s_GetEventCount();
}

// Properties ---------------------------------------------------------------------------------

EventType Event::get_type()
{
    return static_cast<EventType>(s_GetType(this));
}
void Event::set_type(EventType value)
{
    s_SetType(this, static_cast<std::int32_t>(value));
}
EventType Event::get_rawType()
{
    return static_cast<EventType>(s_GetRawType(this));
}

Vector2 Event::get_mousePosition()
{
    // Starts as (0, 0) and is filled through the reference by the binding. The delta getter works
    // the same way.
    Vector2 value{};
    Internal_GetMousePosition(value);
    return value;
}
void Event::set_mousePosition(Vector2 value)
{
    Internal_SetMousePosition(value);
}
void Event::Internal_GetMousePosition(Vector2& value)
{
    s_GetMousePosition(this, &value);
}
// The value is taken by copy, which gives the next call a local variable to refer to and leaves
// the caller's vector out of reach. A write runs from set_mousePosition through here and the
// INTERNAL_CALL method to the binding.
void Event::Internal_SetMousePosition(Vector2 value)
{
    INTERNAL_CALL_Internal_SetMousePosition(this, value);
}
void Event::INTERNAL_CALL_Internal_SetMousePosition(Event* self, Vector2& value)
{
    // The pointer refers to the parameter of Internal_SetMousePosition when called from there, so
    // it is good only for the duration of the call.
    s_SetMousePosition(self, &value);
}

Vector2 Event::get_delta()
{
    Vector2 value{};
    Internal_GetMouseDelta(value);
    return value;
}
void Event::set_delta(Vector2 value)
{
    Internal_SetMouseDelta(value);
}
void Event::Internal_GetMouseDelta(Vector2& value)
{
    s_GetMouseDelta(this, &value);
}
void Event::Internal_SetMouseDelta(Vector2 value)
{
    INTERNAL_CALL_Internal_SetMouseDelta(this, value);
}
void Event::INTERNAL_CALL_Internal_SetMouseDelta(Event* self, Vector2& value)
{
    s_SetMouseDelta(self, &value);
}

std::int32_t Event::get_button()
{
    return s_GetButton(this);
}
void Event::set_button(std::int32_t value)
{
    s_SetButton(this, value);
}
EventModifiers Event::get_modifiers()
{
    return static_cast<EventModifiers>(s_GetModifiers(this));
}
void Event::set_modifiers(EventModifiers value)
{
    s_SetModifiers(this, static_cast<std::int32_t>(value));
}
float Event::get_pressure()
{
    return s_GetPressure(this);
}
void Event::set_pressure(float value)
{
    s_SetPressure(this, value);
}
std::int32_t Event::get_clickCount()
{
    return s_GetClickCount(this);
}
void Event::set_clickCount(std::int32_t value)
{
    s_SetClickCount(this, value);
}
char16_t Event::get_character()
{
    return static_cast<char16_t>(s_GetCharacter(this));
}
void Event::set_character(char16_t value)
{
    s_SetCharacter(this, static_cast<std::uint16_t>(value));
}
String* Event::get_commandName()
{
    return s_GetCommandName(this);
}
void Event::set_commandName(String* value)
{
    s_SetCommandName(this, value);
}
KeyCode Event::get_keyCode()
{
    // The binding returns an unsigned 16-bit number, so the key code read back lies between 0 and
    // 65535 and is not negative.
    return static_cast<KeyCode>(s_GetKeyCode(this));
}
void Event::set_keyCode(KeyCode value)
{
    // Only the low 16 bits survive the cast; a value of 65537 would be stored as 1.
    s_SetKeyCode(this, static_cast<std::uint16_t>(value));
}

bool Event::HasModifier(EventModifiers bit)
{
    // With modifiers 5 (Shift and Alt), testing Shift gives 5 & 1 = 1 and so true, while testing
    // Control gives 5 & 2 = 0 and so false.
    return (static_cast<std::int32_t>(get_modifiers()) & static_cast<std::int32_t>(bit)) != 0;
}

void Event::SetModifier(EventModifiers bit, bool value)
{
    // Reads the whole set first, because the binding can only replace all modifiers at once. The
    // other flags would be lost if the bit were written alone.
    const std::int32_t modifiers = static_cast<std::int32_t>(get_modifiers());
    const std::int32_t mask = static_cast<std::int32_t>(bit);
    // Starting from 5 (Shift and Alt), switching Control on gives 5 | 2 = 7, and switching Shift
    // off gives 5 & ~1 = 4.
    set_modifiers(static_cast<EventModifiers>(value ? modifiers | mask : modifiers & ~mask));
}

bool Event::get_isKey()
{
    // Asks get_type and not get_rawType, so the answer follows the type that scripts see at the
    // moment; an event whose type reads as Used is no longer a key event.
    return IsKeyType(get_type());
}

bool Event::get_isMouse()
{
    return IsMouseType(get_type());
}

Ray Event::get_mouseRay()
{
    // The braces only zero the ray. Ctor is an ordinary method here, so it has to be called
    // explicitly to set the two vectors.
    Ray ray{};
    ray.Ctor(Vector3::get_up(), Vector3::get_up());
    return ray;
}

EventType Event::GetTypeForControl(std::int32_t controlID)
{
    return static_cast<EventType>(s_GetTypeForControl(this, controlID));
}

void Event::Use()
{
    s_Use(this);
}

// Hash, equality and text ---------------------------------------------------------------------

std::int32_t Event::GetHashCode_Impl()
{
    // Stays 1 for types that are neither key nor mouse, such as Repaint, whose hash is then 37 |
    // modifiers.
    std::int32_t hash = 1;
    const EventType type = get_type();
    // The type itself is not mixed in, so a key-down and a key-up of the same key with the same
    // modifiers share a hash. For key code 97 with Control the result is 97 * 37 = 3589, and 3589
    // | 2 = 3591.
    if (IsKeyType(type))
        hash = static_cast<std::int32_t>(get_keyCode()) & 0xFFFF;
    // Key types (4 and 5) and mouse types (0 to 3) do not overlap, so at most one of the two
    // branches replaces the starting value.
    if (IsMouseType(type))
        hash = get_mousePosition().GetHashCode_Impl();
    // Wraps around as the script's unchecked arithmetic does.
    const std::uint32_t scaled = static_cast<std::uint32_t>(hash) * 37u;
    return static_cast<std::int32_t>(scaled | static_cast<std::uint32_t>(get_modifiers()));
}

bool Event::Equals_Impl(System::Object* obj)
{
    if (obj == nullptr)
        return false;
    // Identity is settled before any content, so a Repaint event equals itself although two
    // separate Repaint events reach the final false.
    if (obj == this)
        return true;
    // Requires exactly the same class, which makes the cast below valid.
    if (obj->m_Class != m_Class)
        return false;
    auto* other = static_cast<Event*>(obj);
    const EventType type = get_type();
    if (type != other->get_type())
        return false;
    const std::int32_t modifiers = static_cast<std::int32_t>(get_modifiers());
    const std::int32_t otherModifiers = static_cast<std::int32_t>(other->get_modifiers());
    // The exclusive or leaves just the bits that differ, and the mask then drops caps lock. Values
    // 33 and 1 differ by 32 and still match; values 1 and 3 differ by 2 and do not.
    if (((modifiers ^ otherModifiers) & ~kCapsLockBit) != 0)
        return false;
    // Testing one type is enough, as both are known to be equal here. The character is not
    // compared, only the key code.
    if (IsKeyType(type))
        return get_keyCode() == other->get_keyCode();
    if (IsMouseType(type))
        return Vector2::Equality(get_mousePosition(), other->get_mousePosition());
    return false;
}

String* Event::ToString_Impl()
{
    const EventType type = get_type();
    if (IsKeyType(type))
    {
        const char16_t character = get_character();
        // Zero means that no character is stored, as with the arrow keys, so the text leaves that
        // part out.
        if (character == 0)
            return String::Format("Event {0} modifiers {1} key {2}", type, get_modifiers(),
                                  get_keyCode());
        // The cast prints the character as a number: an 'a' appears as 97. This keeps control
        // characters such as a line feed out of the text.
        return String::Concat("Event ", type, " character ", static_cast<std::int32_t>(character),
                              " modifiers ", get_modifiers(), " key ", get_keyCode());
    }
    if (IsMouseType(type))
        return String::Format("Event {0} at {1} modifiers {2}", type, get_mousePosition(),
                              get_modifiers());
    if (type == EventType::CommandQuery || type == EventType::CommandRun)
        return String::Format("Event {0} command {1}", type, get_commandName());
    // The remaining types, such as Layout or ScrollWheel, give the type alone, without position or
    // modifiers.
    return ScriptToString(type);
}

// Key combinations ----------------------------------------------------------------------------

Event* Event::FromKeyCombination(String* key)
{
    auto* event = ScriptNew<Event>();
    // Set before any parsing, so every return below hands back a key-down event, even for empty
    // text.
    event->set_type(EventType::KeyDown);
    // Must come before the loop, which reads the length and characters of key.
    if (String::IsNullOrEmpty(key))
        return event;

    std::int32_t start = 0;
    // Consumes prefixes in whatever order they come and leaves start at the first other character.
    // For "^#a" the modifiers become 2, then 2 | 1 = 3, and the loop stops with start at 2.
    for (; start < key->get_Length(); ++start)
    {
        std::int32_t bit = 0;
        switch (key->get_Chars(start))
        {
        case u'#':
            bit = static_cast<std::int32_t>(EventModifiers::Shift);
            break;
        case u'^':
            bit = static_cast<std::int32_t>(EventModifiers::Control);
            break;
        case u'&':
            bit = static_cast<std::int32_t>(EventModifiers::Alt);
            break;
        case u'%':
            bit = static_cast<std::int32_t>(EventModifiers::Command);
            break;
        default:
            break;
        }
        // The breaks inside the switch leave only the switch, so this test is what ends the loop
        // at the first character that is no prefix.
        if (bit == 0)
            break;
        // Adds the bit to those already collected; repeating a prefix changes nothing.
        event->set_modifiers(
            static_cast<EventModifiers>(static_cast<std::int32_t>(event->get_modifiers()) | bit));
    }
    // Lower-casing lets "Left" and "LEFT" find the table's "left", and turns a single "A" into
    // 'a'. If the text held only prefixes, the name is empty and goes on to the enum parse below.
    String* name = key->Substring(start)->ToLowerInvariant();

    // The table is built once, on the first non-empty combination, and kept in the static field
    // for later calls.
    if (keyNameTable == nullptr)
        keyNameTable = NewKeyNameTable();
    std::int32_t entry = 0;
    // The table is tried before the other forms, so its fixed names win over KeyCode names that
    // are spelled the same.
    if (keyNameTable->TryGetValue(name, entry))
    {
        // The index is in range because the stored values are exactly the row numbers 0 to 48.
        const KeyEntry& row = kKeyEntries[entry];
        if (row.character != 0)
            event->set_character(row.character);
        event->set_keyCode(static_cast<KeyCode>(row.keyCode));
        // Read after the prefixes were applied, so their bits are kept. For "#left" this is 1, the
        // row's rule adds 64, and the event ends with modifiers 65 and key code 276.
        const std::int32_t modifiers = static_cast<std::int32_t>(event->get_modifiers());
        if (row.functionKey == FunctionKeyRule::Set)
            event->set_modifiers(static_cast<EventModifiers>(modifiers | kFunctionKeyBit));
        else if (row.functionKey == FunctionKeyRule::Cleared)
            event->set_modifiers(static_cast<EventModifiers>(modifiers & ~kFunctionKeyBit));
        return event;
    }

    // A single character is its own key code, so "5" means the character '5' (53) and not KeyCode
    // number 5, which the enum parse would otherwise read.
    if (name->get_Length() == 1)
    {
        const char16_t character = name->get_Chars(0);
        event->set_character(character);
        event->set_keyCode(static_cast<KeyCode>(character));
        // A key pressed with any modifier carries no character: "a" keeps character 97, while "^a"
        // ends with character 0, key code 97 and modifiers 2. Named keys returned above do not
        // pass through here, so "^space" keeps its space.
        if (static_cast<std::int32_t>(event->get_modifiers()) != 0)
            event->set_character(0);
        return event;
    }

    try
    {
        // The second argument makes the match ignore case. It is needed because the name was
        // lower-cased while the KeyCode names contain capitals.
        event->set_keyCode(ScriptEnumParse<KeyCode>(name, true));
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        // Only an ArgumentException, the sign of an unknown name, is absorbed here; other script
        // exceptions travel on to the caller.
        if (ScriptCatch<System::ArgumentException>(wrapper) == nullptr)
            throw;
        Debug::LogError(String::Format(UnknownKeyFormat(), name));
    }
    // Also reached after a logged error, so the caller still gets an event with its type and
    // prefix modifiers.
    return event;
}
} // namespace OrvixEngine

// Registration ----------------------------------------------------------------------------------

namespace
{
constexpr const char* kEngineImage = "OrvixEngine.dll";

ORVIX_SCRIPT_CLASS(OrvixEngine::EventType, kEngineImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_ENUM_VALUES(MouseDown, MouseUp, MouseMove, MouseDrag, KeyDown, KeyUp, ScrollWheel,
                      Repaint, Layout, DragOver, DragDrop, Ignore, Used, CommandQuery, CommandRun,
                      DragLeave, SecondaryClick);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::EventModifiers, kEngineImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    // Marks the values as combinable, so that a set such as 3 is written as "Shift, Control" in
    // text, for example in the modifiers part of ToString_Impl.
    builder.Attribute<System::FlagsAttribute>();
    ORVIX_ENUM_VALUES(Shift, Control, Alt, Command, Numeric, CapsLock, FunctionKey);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::Event, kEngineImage, "OrvixEngine")
{
    using E = OrvixEngine::Event;
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_PRIVATE_FIELDS(m_Ptr);
    // The three static fields are registered by name and address, so script code and the C++
    // methods above share the same storage.
    builder.StaticField("s_Current", &E::s_Current, kScriptFieldPrivate);
    builder.StaticField("masterEvent", &E::masterEvent, kScriptFieldPrivate);
    builder.StaticField("keyNameTable", &E::keyNameTable, kScriptFieldPrivate);
    ORVIX_CONSTRUCTOR();
    ORVIX_CONSTRUCTOR(E*);
    ORVIX_CONSTRUCTOR(void*);
    ORVIX_OVERRIDES(Finalize);
    BindingMethod<&E::Init>(builder, "Init", kScriptMethodPrivate);
    BindingMethod<&E::InitCopy>(builder, "InitCopy", kScriptMethodPrivate);
    BindingMethod<&E::InitPtr>(builder, "InitPtr", kScriptMethodPrivate);
    BindingMethod<&E::Cleanup>(builder, "Cleanup", kScriptMethodPrivate);
    // The native dispatcher invokes Internal_MakeMasterEventCurrent by name, so renaming it here
    // would break that call.
    ORVIX_METHODS(get_current, set_current, Internal_MakeMasterEventCurrent);
    BindingMethod<&E::Internal_SetNativeEvent>(builder, "Internal_SetNativeEvent",
                                               kScriptMethodPrivate);
    ORVIX_METHODS(FromKeyCombination);
    ORVIX_BINDING_METHODS(PopEvent, GetEventCount, get_type, set_type, get_rawType);
    ORVIX_METHODS(get_mousePosition, set_mousePosition, get_delta, set_delta);
    BindingMethod<&E::Internal_GetMousePosition>(builder, "Internal_GetMousePosition",
                                                 kScriptMethodPrivate);
    // Registered as an ordinary method, unlike its neighbours, because it only forwards to the
    // INTERNAL_CALL method and does not call a binding itself.
    builder.Method<&E::Internal_SetMousePosition>("Internal_SetMousePosition",
                                                  kScriptMethodPrivate);
    BindingMethod<&E::INTERNAL_CALL_Internal_SetMousePosition>(
        builder, "INTERNAL_CALL_Internal_SetMousePosition", kScriptMethodPrivate);
    BindingMethod<&E::Internal_GetMouseDelta>(builder, "Internal_GetMouseDelta",
                                              kScriptMethodPrivate);
    builder.Method<&E::Internal_SetMouseDelta>("Internal_SetMouseDelta", kScriptMethodPrivate);
    BindingMethod<&E::INTERNAL_CALL_Internal_SetMouseDelta>(
        builder, "INTERNAL_CALL_Internal_SetMouseDelta", kScriptMethodPrivate);
    ORVIX_BINDING_METHODS(get_button, set_button, get_modifiers, set_modifiers, get_pressure,
                          set_pressure, get_clickCount, set_clickCount, get_character,
                          set_character, get_commandName, set_commandName, get_keyCode,
                          set_keyCode);
    // These run entirely in C++ on top of other properties and have no binding of their own. The
    // functionKey flag has a getter only, so scripts change that bit through modifiers.
    ORVIX_METHODS(get_shift, set_shift, get_control, set_control, get_alt, set_alt, get_command,
                  set_command, get_numeric, set_numeric, get_capsLock, set_capsLock,
                  get_functionKey, get_isKey, get_isMouse, get_mouseRay, set_mouseRay);
    ORVIX_BINDING_METHODS(GetTypeForControl, Use);
    // The names are given without the _Impl ending that the C++ methods carry.
    ORVIX_OVERRIDES(GetHashCode, Equals, ToString);
}
} // namespace
