// Key codes and their names. Codes 0 to 569 name keyboard keys, mouse buttons
// 0 to 6 (323 to 329) and joystick buttons (330 to 569, twenty per joystick,
// joystick 0 = any). The lower-case names ("space", "left ctrl", "mouse 0",
// "joystick 1 button 3") are the only form of a key stored in data files.
//
// The name-to-code map is built by the InputManager class's post-init and
// freed by its clean-up (main thread); between them lookups may come from any
// thread. Code-to-name needs no map.
#pragma once

#include <string_view>

enum : int
{
    kKeyCodeCount = 570,
    kKeyCodeMouse0 = 323,
    kMouseButtonCount = 7,
    kKeyCodeJoystickButton0 = 330,
    kJoystickButtonsPerJoystick = 20,
};

// Code of joystick button (joystick 0 = any, 1 to 11 one joystick).
constexpr int JoystickButtonKeyCode(int joystick, int button)
{
    return kKeyCodeJoystickButton0 + kJoystickButtonsPerJoystick * joystick + button;
}

// The code's name; "" for codes without one and for codes outside 0..569.
const char* KeyCodeToKeyName(int code);
// The code of an exact, case-sensitive name; 0 for "" and unknown names.
// Before the map is built every lookup is reported and answers 0.
int KeyNameToKeyCode(std::string_view name);

// Builds (or rebuilds) the name-to-code map from the code table; the clean-up
// frees it.
void BuildKeyNameTable();
void FreeKeyNameTable();
