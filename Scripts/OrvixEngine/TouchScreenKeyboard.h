// OrvixEngine.TouchScreenKeyboard: one opened on-screen keyboard as script
// code sees it. The instance holds the address of the engine's keyboard
// record as its first field (0 once destroyed); text and state are the
// shell's single keyboard, so every live instance reads the same answers.
// An instance without a record reads "" and false and ignores writes.
// Main thread (the finaliser frees the record on the finaliser thread).
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include <cstdint>

namespace OrvixEngine
{
// The device's keyboard layouts; the value goes to the shell unchanged.
enum class TouchScreenKeyboardType : std::int32_t
{
    Default = 0,
    ASCIICapable = 1,
    NumbersAndPunctuation = 2,
    URL = 3,
    NumberPad = 4,
    PhonePad = 5,
    NamePhonePad = 6,
    EmailAddress = 7,
};

// What the constructor hands the engine: the type and the four flags as 0
// or 1, in this order.
struct TouchScreenKeyboard_InternalConstructorHelperArguments
{
    std::int32_t keyboardType;
    std::int32_t autocorrection;
    std::int32_t multiline;
    std::int32_t secure;
    std::int32_t alert;
};

struct TouchScreenKeyboard : System::Object
{
    void* m_Ptr;

    void Ctor(System::String* text, TouchScreenKeyboardType keyboardType, bool autocorrection, bool multiline,
              bool secure, bool alert, System::String* textPlaceholder);
    void Finalize_Impl();
    void Destroy();

    static TouchScreenKeyboard* Open(System::String* text, TouchScreenKeyboardType keyboardType,
                                     bool autocorrection, bool multiline, bool secure, bool alert,
                                     System::String* textPlaceholder);
    static TouchScreenKeyboard* Open(System::String* text, TouchScreenKeyboardType keyboardType,
                                     bool autocorrection, bool multiline, bool secure);
    static TouchScreenKeyboard* Open(System::String* text, TouchScreenKeyboardType keyboardType,
                                     bool autocorrection, bool multiline);

    System::String* get_text();
    void set_text(System::String* value);
    // Hides the keyboard's own text line (kept for numeric pads).
    static void set_hideInput(bool value);
    bool get_active();
    void set_active(bool value);
    bool get_done();
    bool get_wasCanceled();
};
} // namespace OrvixEngine
