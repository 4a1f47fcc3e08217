// The application's life cycle as the phone's system reports it, over SDL2's
// window events: focus gained is "did become active", focus lost "will
// resign active", minimise "will resign active" then "did enter background",
// restore "will enter foreground" then "did become active", and a quit
// request (window closed, SIGINT/SIGTERM) "will terminate".
//
// What works here:
//   [X] the five life-cycle callbacks from a window's events
//   [X] window size changes (the main view's layout)
//   [X] fingers and the left mouse button as pointer events; keys in the
//       engine's key-code numbering; typed text while text input is on
//   [X] game-controller connections and the start button (GameControllers.h)
//   [X] headless mode: no window, no events but game controllers'; the shell activates the
//       application itself at launch and quits when it decides to
//   [ ] memory warnings, notifications and URL opening: the system here
//       sends none, so those callbacks are never made
//   [ ] the status bar: there is none here; whether it should be hidden is
//       kept and answered, nothing is drawn
// Main thread only: events are pumped by the frame loop between frames.
#pragma once

// One finger (or the left mouse button, pointer -1) going down, moving,
// lifting or being cancelled; the location in window points.
struct PointerEvent
{
    enum Kind : int
    {
        kDown = 0,
        kMove = 1,
        kUp = 2,
        kCancel = 3,
    };
    long long pointer = 0;
    Kind kind = kDown;
    float x = 0.0f;
    float y = 0.0f;
    // Seconds since the event clock's start.
    double timestamp = 0.0;
};

struct ApplicationDelegate
{
    void (*didBecomeActive)() = nullptr;
    void (*willResignActive)() = nullptr;
    void (*didEnterBackground)() = nullptr;
    void (*willEnterForeground)() = nullptr;
    void (*willTerminate)() = nullptr;
    // The window's size changed (points): the main view lays itself out.
    void (*didChangeSize)(int width, int height) = nullptr;
    // Fingers and the left mouse button.
    void (*pointerChanged)(const PointerEvent& event) = nullptr;
    // A key in the engine's key-code numbering (KeyCodeForPlatformKey) with
    // the modifier keys held (KeyModifierBits); repeats are not reported.
    void (*keyChanged)(int keyCode, bool down, int modifiers) = nullptr;
    // The mouse wheel moved (x right, y away from the user).
    void (*scrollWheel)(float x, float y) = nullptr;
    // Text typed while text input is on (UTF-8, one or more characters).
    void (*textInput)(const char* utf8) = nullptr;
};

// Text input (an on-screen keyboard's input is first responder): typed
// text arrives through ApplicationDelegate::textInput. Off at start; does
// nothing headless or before the window's video starts.
void SetApplicationTextInput(bool on);
bool IsApplicationTextInputOn();

// The engine's key code of an SDL key code (letters, digits, punctuation,
// arrows, navigation, function keys, modifiers, keypad); 0 for keys the
// engine has no code for.
int KeyCodeForPlatformKey(int sdlKeyCode);
// The held modifier keys of the platform's modifier state as bits: shift 1,
// control 2, alt 4, the system (command) key 8, caps lock 32.
int KeyModifierBits(int sdlModifierState);

// Headless mode pumps nothing. Set before the first pump.
void SetApplicationHeadless(bool headless);
// Whether the application asked for the status bar to be hidden (shown at start).
void SetStatusBarHidden(bool hidden);
bool IsStatusBarHidden();
bool IsApplicationHeadless();

// Delivers the pending window events to the delegate (null entries are
// skipped). Answers false once a quit request was delivered.
bool PumpApplicationEvents(const ApplicationDelegate& delegate);
