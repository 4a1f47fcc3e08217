/*
 * Turns SDL's queued events into calls on the delegate's function pointers, made synchronously
 * while the frame loop pumps. Window events become life-cycle and size callbacks, a quit request
 * latches the end of the run, and the remaining events go to DeliverInput, which hands the ones it
 * does not know to the game-controller code. Key codes and modifier bits are translated on the
 * way, so a delegate sees no SDL values. The file-level flags carry the headless mode, the quit
 * latch and the wanted text-input state between calls.
 */
#include "Platform/UIKit/Application.h"

#include "Platform/UIKit/GameControllers.h"

#include <SDL2/SDL.h>

namespace
{
bool s_Headless = false;
bool s_StatusBarHidden = false;
// Latch: set by the first quit event and not cleared afterwards, so willTerminate is called at
// most once and later pumps answer false.
bool s_QuitDelivered = false;
// The state last asked for, which can differ from SDL's own while headless or before its video
// starts.
bool s_TextInputOn = false;

void Call(void (*callback)())
{
    if (callback != nullptr)
        callback();
}

// Engine key codes: ASCII for the printable keys, then the named blocks.
struct KeyPair
{
    int sdl;
    int engine;
};
// Searched only after the ranges in KeyCodeForPlatformKey have failed. The gap between 281 and 300
// belongs to the function keys, which are computed there. Keypad Enter (271) stays distinct from
// Return (13).
const KeyPair kNamedKeys[] = {
    {SDLK_BACKSPACE, 8},   {SDLK_TAB, 9},           {SDLK_CLEAR, 12},       {SDLK_RETURN, 13},
    {SDLK_PAUSE, 19},      {SDLK_ESCAPE, 27},       {SDLK_DELETE, 127},     {SDLK_KP_0, 256},
    {SDLK_KP_1, 257},      {SDLK_KP_2, 258},        {SDLK_KP_3, 259},       {SDLK_KP_4, 260},
    {SDLK_KP_5, 261},      {SDLK_KP_6, 262},        {SDLK_KP_7, 263},       {SDLK_KP_8, 264},
    {SDLK_KP_9, 265},      {SDLK_KP_PERIOD, 266},   {SDLK_KP_DIVIDE, 267},  {SDLK_KP_MULTIPLY, 268},
    {SDLK_KP_MINUS, 269},  {SDLK_KP_PLUS, 270},     {SDLK_KP_ENTER, 271},   {SDLK_KP_EQUALS, 272},
    {SDLK_UP, 273},        {SDLK_DOWN, 274},        {SDLK_RIGHT, 275},      {SDLK_LEFT, 276},
    {SDLK_INSERT, 277},    {SDLK_HOME, 278},        {SDLK_END, 279},        {SDLK_PAGEUP, 280},
    {SDLK_PAGEDOWN, 281},  {SDLK_NUMLOCKCLEAR, 300}, {SDLK_CAPSLOCK, 301},  {SDLK_SCROLLLOCK, 302},
    {SDLK_RSHIFT, 303},    {SDLK_LSHIFT, 304},      {SDLK_RCTRL, 305},      {SDLK_LCTRL, 306},
    {SDLK_RALT, 307},      {SDLK_LALT, 308},        {SDLK_RGUI, 309},       {SDLK_LGUI, 310},
    {SDLK_HELP, 315},      {SDLK_PRINTSCREEN, 316}, {SDLK_SYSREQ, 317},     {SDLK_MENU, 319},
    {SDLK_POWER, 320},     {SDLK_UNDO, 322},
};

double EventSeconds(Uint32 milliseconds)
{
    // SDL stamps events in milliseconds: 1500 becomes 1.5.
    return static_cast<double>(milliseconds) / 1000.0;
}

void Pointer(const ApplicationDelegate& delegate, long long pointer, PointerEvent::Kind kind, float x, float y,
             Uint32 timestamp)
{
    if (delegate.pointerChanged == nullptr)
        return;
    PointerEvent event;
    event.pointer = pointer;
    event.kind = kind;
    event.x = x;
    event.y = y;
    event.timestamp = EventSeconds(timestamp);
    delegate.pointerChanged(event);
}

// Fingers come in 0..1 of the window; the window of the event (or the
// focused one) gives the size.
void FingerPointer(const ApplicationDelegate& delegate, const SDL_TouchFingerEvent& finger, PointerEvent::Kind kind)
{
    // The lookup gives null when the event names no live window, hence the fallback to the focused
    // one.
    SDL_Window* window = SDL_GetWindowFromID(finger.windowID);
    if (window == nullptr)
        window = SDL_GetKeyboardFocus();
    // With neither window found the size stays 0 x 0: the event is still delivered, but at (0, 0).
    // Otherwise 0.5 across a 640 wide window becomes x = 320.
    int width = 0;
    int height = 0;
    if (window != nullptr)
        SDL_GetWindowSize(window, &width, &height);
    Pointer(delegate, static_cast<long long>(finger.fingerId), kind, finger.x * static_cast<float>(width),
            finger.y * static_cast<float>(height), finger.timestamp);
}

// Returns true when the event was input.
bool DeliverInput(const ApplicationDelegate& delegate, const SDL_Event& event)
{
    switch (event.type)
    {
    case SDL_FINGERDOWN:
        // SDL can also make touches out of the mouse, marked with this ID. They are dropped
        // because the same click arrives below as pointer -1 and would otherwise be delivered
        // twice. The event still counts as input.
        if (event.tfinger.touchId != SDL_MOUSE_TOUCHID)
            FingerPointer(delegate, event.tfinger, PointerEvent::kDown);
        return true;
    case SDL_FINGERMOTION:
        if (event.tfinger.touchId != SDL_MOUSE_TOUCHID)
            FingerPointer(delegate, event.tfinger, PointerEvent::kMove);
        return true;
    case SDL_FINGERUP:
        if (event.tfinger.touchId != SDL_MOUSE_TOUCHID)
            FingerPointer(delegate, event.tfinger, PointerEvent::kUp);
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        // Mouse events SDL makes from fingers were delivered as fingers.
        if (event.button.which != SDL_TOUCH_MOUSEID && event.button.button == SDL_BUTTON_LEFT)
            Pointer(delegate, -1, event.type == SDL_MOUSEBUTTONDOWN ? PointerEvent::kDown : PointerEvent::kUp,
                    static_cast<float>(event.button.x), static_cast<float>(event.button.y), event.button.timestamp);
        return true;
    case SDL_MOUSEMOTION:
        // Moves are passed on only while the left button is held, so plain hovering reports
        // nothing.
        if (event.motion.which != SDL_TOUCH_MOUSEID && (event.motion.state & SDL_BUTTON_LMASK) != 0)
            Pointer(delegate, -1, PointerEvent::kMove, static_cast<float>(event.motion.x),
                    static_cast<float>(event.motion.y), event.motion.timestamp);
        return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (event.key.repeat == 0 && delegate.keyChanged != nullptr)
        {
            const int code = KeyCodeForPlatformKey(event.key.keysym.sym);
            // Keys without an engine code are dropped here, so the delegate does not receive code
            // 0.
            if (code != 0)
                delegate.keyChanged(code, event.type == SDL_KEYDOWN,
                                    KeyModifierBits(event.key.keysym.mod));
        }
        return true;
    case SDL_MOUSEWHEEL:
        if (event.wheel.which != SDL_TOUCH_MOUSEID && delegate.scrollWheel != nullptr)
        {
            // A flipped wheel reports both axes with the opposite sign, so a flipped preciseY of 2
            // is delivered as -2.
            const float direction = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            delegate.scrollWheel(direction * event.wheel.preciseX,
                                 direction * event.wheel.preciseY);
        }
        return true;
    case SDL_TEXTINPUT:
        // The text lives inside the event, whose storage the next poll overwrites: a delegate that
        // needs it later must copy it.
        if (delegate.textInput != nullptr)
            delegate.textInput(event.text.text);
        return true;
    default:
        return HandleGameControllerEvent(&event);
    }
}
} // namespace

void SetApplicationTextInput(bool on)
{
    // Stored before the early return, so IsApplicationTextInputOn answers the request even when
    // SDL is not told of it.
    s_TextInputOn = on;
    if (s_Headless || SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return;
    // SDL's video starts with text input on.
    if (on == (SDL_IsTextInputActive() == SDL_TRUE))
        return;
    if (on)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

bool IsApplicationTextInputOn()
{
    return s_TextInputOn;
}

// Each mask covers the left and the right key, so either one sets the bit. Left shift with caps
// lock on gives 1 + 32 = 33; the value 16 is not produced.
int KeyModifierBits(int sdlModifierState)
{
    int bits = 0;
    if ((sdlModifierState & KMOD_SHIFT) != 0)
        bits |= 1;
    if ((sdlModifierState & KMOD_CTRL) != 0)
        bits |= 2;
    if ((sdlModifierState & KMOD_ALT) != 0)
        bits |= 4;
    if ((sdlModifierState & KMOD_GUI) != 0)
        bits |= 8;
    if ((sdlModifierState & KMOD_CAPS) != 0)
        bits |= 32;
    return bits;
}

int KeyCodeForPlatformKey(int sdlKeyCode)
{
    // Printable ASCII keys are the same number in both (lower-case letters).
    if ((sdlKeyCode >= 32 && sdlKeyCode <= 64 && sdlKeyCode != 37) || (sdlKeyCode >= 91 && sdlKeyCode <= 122))
        return sdlKeyCode;
    // F5 gives 282 + 4 = 286. F13 to F15 need their own range because SDL's codes do not run on
    // from F12, although the engine's do (294 follows 293).
    if (sdlKeyCode >= SDLK_F1 && sdlKeyCode <= SDLK_F12)
        return 282 + (sdlKeyCode - SDLK_F1);
    if (sdlKeyCode >= SDLK_F13 && sdlKeyCode <= SDLK_F15)
        return 294 + (sdlKeyCode - SDLK_F13);
    // Codes the ranges above leave out, such as 37 or 65 to 90, find no entry here either and end
    // as 0.
    for (const KeyPair& pair : kNamedKeys)
    {
        if (pair.sdl == sdlKeyCode)
            return pair.engine;
    }
    return 0;
}

void SetApplicationHeadless(bool headless)
{
    s_Headless = headless;
}

bool IsApplicationHeadless()
{
    return s_Headless;
}

void SetStatusBarHidden(bool hidden)
{
    s_StatusBarHidden = hidden;
}

bool IsStatusBarHidden()
{
    return s_StatusBarHidden;
}

bool PumpApplicationEvents(const ApplicationDelegate& delegate)
{
    // Without a window SDL's video (and with it the event queue) was never
    // started: there is nothing to pump.
    // Without SDL's events nothing can arrive; headless (or without video)
    // only game controllers can.
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0)
        return !s_QuitDelivered;
    SDL_Event event;
    if (s_Headless || SDL_WasInit(SDL_INIT_VIDEO) == 0)
    {
        // Only the controllers' events are taken; the rest stay queued.
        SDL_PumpEvents();
        // Quit events lie outside this type range, so a pump in this branch cannot change its own
        // answer.
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_CONTROLLERAXISMOTION, SDL_CONTROLLERSENSORUPDATE) > 0)
            HandleGameControllerEvent(&event);
        // The raw joystick events behind them are not used.
        SDL_FlushEvents(SDL_JOYAXISMOTION, SDL_JOYBATTERYUPDATED);
        return !s_QuitDelivered;
    }
    // The latch is tested before polling, so events queued behind a quit request are left
    // undelivered.
    while (!s_QuitDelivered && SDL_PollEvent(&event) != 0)
    {
        if (event.type == SDL_QUIT)
        {
            // Set before the callback, so a pump made from inside willTerminate delivers nothing
            // and answers false.
            s_QuitDelivered = true;
            Call(delegate.willTerminate);
            continue;
        }
        if (event.type != SDL_WINDOWEVENT)
        {
            DeliverInput(delegate, event);
            continue;
        }
        // No active or background state is kept between these cases: a focus loss and a minimise
        // each call willResignActive, so a delegate must cope with repeated calls.
        switch (event.window.event)
        {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            Call(delegate.didBecomeActive);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            Call(delegate.willResignActive);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            Call(delegate.willResignActive);
            Call(delegate.didEnterBackground);
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // For this event data1 is the new width and data2 the new height.
            if (delegate.didChangeSize != nullptr)
                delegate.didChangeSize(event.window.data1, event.window.data2);
            break;
        case SDL_WINDOWEVENT_RESTORED:
            Call(delegate.willEnterForeground);
            Call(delegate.didBecomeActive);
            break;
        default:
            break;
        }
    }
    return !s_QuitDelivered;
}
