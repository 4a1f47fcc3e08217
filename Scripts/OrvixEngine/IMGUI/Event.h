// OrvixEngine.Event: the script handle of one GUI input event. The event's
// data is a native record whose address is the handle's first field; every
// property reads or writes it through its binding. The native GUI dispatcher
// refills the one master event for every event it dispatches and makes it
// current through Internal_MakeMasterEventCurrent, invoked by name. Main
// thread (the finaliser runs on the collector's).
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Dictionary.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/OrvixEngine/KeyCode.h"
#include "Scripts/OrvixEngine/Ray.h"
#include "Scripts/OrvixEngine/Vector2.h"

#include <cstdint>

namespace OrvixEngine
{
enum class EventType : std::int32_t
{
    MouseDown = 0,
    MouseUp = 1,
    MouseMove = 2,
    MouseDrag = 3,
    KeyDown = 4,
    KeyUp = 5,
    ScrollWheel = 6,
    Repaint = 7,
    Layout = 8,
    DragOver = 9,
    DragDrop = 10,
    Ignore = 11,
    Used = 12,
    CommandQuery = 13,
    CommandRun = 14,
    DragLeave = 15,
    SecondaryClick = 16,
};

// Flags.
enum class EventModifiers : std::int32_t
{
    Shift = 1,
    Control = 2,
    Alt = 4,
    Command = 8,
    Numeric = 16,
    CapsLock = 32,
    // Arrows, navigation and F keys.
    FunctionKey = 64,
};

struct Event : System::Object
{
    void* m_Ptr;

    // Null until the dispatcher first makes the master event current.
    static inline Event* s_Current = nullptr;
    // The event the dispatcher refills for every GUI event; made on first need.
    static inline Event* masterEvent = nullptr;
    // Key name to entry number (0-48), built by the first FromKeyCombination.
    static inline System::Collections::Generic::Dictionary<System::String*, std::int32_t>*
        keyNameTable = nullptr;

    // A fresh record of type Ignore.
    void Ctor();
    // A copy of the other's record; null raises ArgumentException before
    // anything is made.
    void Ctor(Event* other);
    // Takes over the record at that address.
    void Ctor(void* ptr);
    // Frees the record; the base finaliser runs even when that raises, and
    // the exception then goes on.
    void Finalize_Impl();

    static Event* get_current() { return s_Current; }
    // Null falls back to the master event (a null-reference failure before
    // there is one); the native GUI then reads the same record.
    static void set_current(Event* value);
    static void Internal_MakeMasterEventCurrent();
    // A key-down event from a text such as "^a" or "#left": prefixes "#"
    // shift, "^" control, "&" alt, "%" command, then a key name (49 fixed
    // names), one character, or a KeyCode name or number. An unknown name is
    // logged as an error and gives key code 0; never raises for bad text.
    static Event* FromKeyCombination(System::String* key);
    // Fills outEvent with the next queued input event; false when none.
    static bool PopEvent(Event* outEvent);
    static std::int32_t GetEventCount();

    EventType get_type();
    void set_type(EventType value);
    EventType get_rawType();
    Vector2 get_mousePosition();
    void set_mousePosition(Vector2 value);
    Vector2 get_delta();
    void set_delta(Vector2 value);
    std::int32_t get_button();
    void set_button(std::int32_t value);
    EventModifiers get_modifiers();
    void set_modifiers(EventModifiers value);
    float get_pressure();
    void set_pressure(float value);
    std::int32_t get_clickCount();
    void set_clickCount(std::int32_t value);
    char16_t get_character();
    void set_character(char16_t value);
    System::String* get_commandName();
    void set_commandName(System::String* value);
    KeyCode get_keyCode();
    void set_keyCode(KeyCode value);

    // Each flag property reads and writes its own bit of modifiers.
    bool get_shift() { return HasModifier(EventModifiers::Shift); }
    void set_shift(bool value) { SetModifier(EventModifiers::Shift, value); }
    bool get_control() { return HasModifier(EventModifiers::Control); }
    void set_control(bool value) { SetModifier(EventModifiers::Control, value); }
    bool get_alt() { return HasModifier(EventModifiers::Alt); }
    void set_alt(bool value) { SetModifier(EventModifiers::Alt, value); }
    bool get_command() { return HasModifier(EventModifiers::Command); }
    void set_command(bool value) { SetModifier(EventModifiers::Command, value); }
    bool get_numeric() { return HasModifier(EventModifiers::Numeric); }
    void set_numeric(bool value) { SetModifier(EventModifiers::Numeric, value); }
    bool get_capsLock() { return HasModifier(EventModifiers::CapsLock); }
    void set_capsLock(bool value) { SetModifier(EventModifiers::CapsLock, value); }
    bool get_functionKey() { return HasModifier(EventModifiers::FunctionKey); }

    // Key down or up; mouse down, up, move or drag.
    bool get_isKey();
    bool get_isMouse();
    // Always the ray from (0, 1, 0) towards (0, 1, 0); the setter ignores
    // its value.
    Ray get_mouseRay();
    void set_mouseRay(Ray) {}

    // The type as the control with that ID sees it.
    EventType GetTypeForControl(std::int32_t controlID);
    // Makes the event Used, so later controls ignore it.
    void Use();

    // Key events hash their key code, mouse events their position; then
    // h * 37 | modifiers.
    std::int32_t GetHashCode_Impl();
    // Same type and modifiers (caps lock aside), then the key code (key
    // events) or the position within Vector2's tolerance (mouse events);
    // events of any other type are never equal.
    bool Equals_Impl(System::Object* obj);
    System::String* ToString_Impl();

    // The bindings behind the properties and constructors.
    void Init();
    void InitCopy(Event* other);
    void InitPtr(void* ptr);
    void Cleanup();
    static void Internal_SetNativeEvent(void* ptr);
    void Internal_GetMousePosition(Vector2& value);
    void Internal_SetMousePosition(Vector2 value);
    static void INTERNAL_CALL_Internal_SetMousePosition(Event* self, Vector2& value);
    void Internal_GetMouseDelta(Vector2& value);
    void Internal_SetMouseDelta(Vector2 value);
    static void INTERNAL_CALL_Internal_SetMouseDelta(Event* self, Vector2& value);

private:
    bool HasModifier(EventModifiers bit);
    void SetModifier(EventModifiers bit, bool value);
};
} // namespace OrvixEngine
