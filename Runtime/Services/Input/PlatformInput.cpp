/*
 * Passes key and joystick changes on to the input manager and turns key, wheel and touch input
 * into GUI events for one installed queue function. The touch mapping first writes buttons,
 * position and deltas into the input manager, then reads them back to build move, drag, down and
 * up events. It compares each call with the one before through s_Mapping, so it has to run once
 * per frame, after the touches are known.
 */
#include "Runtime/Services/Input/PlatformInput.h"

#include "Runtime/Services/Input/InputEventRecord.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Settings/ScreenManager.h"

#include <limits>

namespace
{
GUIEventQueueFunction s_QueueGUIEvent = nullptr;

struct MouseMapping
{
    // Lets the call after a touch ended still release the button that touch held.
    int previousActiveCount = 0;
    // Stays true from the first published touches until the mapping is reset, so previousMean is
    // valid whenever this is set.
    bool hadTouches = false;
    Vector2f previousMean{0.0f, 0.0f};
    // The buttons as this mapping last set them, which may differ from the key state in the input
    // manager.
    bool buttonDown[3] = {};
};
MouseMapping s_Mapping;

// The GUI works from the top left, y down; the input manager's mouse from
// the bottom left, y up.
Vector2f ToGUIPosition(const Vector2f& position)
{
    // On a screen 600 high, y = 100 becomes 500. Without a screen manager the height counts as 0
    // and y is merely negated.
    const ScreenManager* screen = GetScreenManager();
    const float height = screen != nullptr ? static_cast<float>(screen->GetHeight()) : 0.0f;
    return Vector2f(position.x, height - position.y);
}

Vector2f ToGUIDelta(const Vector2f& delta)
{
    // A delta is a difference, so the screen height cancels out and only the sign of y changes.
    return Vector2f(delta.x, -delta.y);
}

void Queue(const InputEventRecord& event)
{
    if (s_QueueGUIEvent != nullptr)
        s_QueueGUIEvent(event);
}

void QueueButton(int type, int button, const Vector2f& position)
{
    InputEventRecord event;
    event.type = type;
    event.button = button;
    event.mousePosition = ToGUIPosition(position);
    event.clickCount = 1;
    Queue(event);
    if (type != kGUIEventMouseUp)
        return;
    // A second release, far off every control, so nothing stays hovered.
    InputEventRecord away;
    away.type = kGUIEventMouseUp;
    const float far = std::numeric_limits<float>::max();
    away.mousePosition = Vector2f(far, far);
    Queue(away);
}
} // namespace

void SetKeyStateFromPlatform(int keyCode, bool down)
{
    if (InputManager* input = GetInputManager())
        input->SetKeyState(keyCode, down);
}

void SetJoystickAxisFromPlatform(int row, int axis, float value)
{
    if (InputManager* input = GetInputManager())
        input->SetJoystickAxis(row, axis, value);
}

void SetGUIEventQueueFunction(GUIEventQueueFunction queue)
{
    s_QueueGUIEvent = queue;
}

namespace
{
constexpr int kKeyBackspace = 8;
constexpr int kKeyTab = 9;
constexpr int kKeyReturn = 13;
constexpr int kKeySpace = 32;
constexpr int kKeyDelete = 127;
constexpr int kKeypadFirst = 256;
constexpr int kKeypadEnter = 271;
constexpr int kKeypadLast = 272;
// Arrows, insert, home, end, page up and page down, then F1 to F15.
constexpr int kNavigationFirst = 273;
constexpr int kFunctionLast = 296;
constexpr int kGUIEventKeyDown = 4;
constexpr int kGUIEventKeyUp = 5;
constexpr int kGUIEventScrollWheel = 6;

// The two ranges meet without overlapping: keypad Enter (271) gives the numeric bit, 16, while the
// up arrow (273) and F1 (282) give the function-key bit, 64.
int KeyModifiers(int keyCode)
{
    int bits = 0;
    if (keyCode >= kKeypadFirst && keyCode <= kKeypadLast)
        bits |= kGUIModifierNumeric;
    if ((keyCode >= kNavigationFirst && keyCode <= kFunctionLast) || keyCode == kKeyBackspace ||
        keyCode == kKeyDelete)
        bits |= kGUIModifierFunctionKey;
    return bits;
}

// Return and keypad Enter both give a line feed (10), although the key code of Return is 13.
std::uint16_t KeyCharacter(int keyCode)
{
    switch (keyCode)
    {
    case kKeyTab:
        return 9;
    case kKeyReturn:
    case kKeypadEnter:
        return 10;
    case kKeySpace:
        return 32;
    default:
        return 0;
    }
}
} // namespace

void QueueGUIKeyEvent(int keyCode, bool down, int modifiers)
{
    // Numeric and function-key bits from the caller are masked out, because KeyModifiers derives
    // them from the key. Modifiers 17 (shift and numeric) with F1 (282) become 1 | 64 = 65.
    constexpr int kHeldBits = kGUIModifierShift | kGUIModifierControl | kGUIModifierAlt |
                              kGUIModifierCommand | kGUIModifierCapsLock;
    InputEventRecord event;
    event.type = down ? kGUIEventKeyDown : kGUIEventKeyUp;
    event.keyCode = static_cast<std::uint16_t>(keyCode);
    event.modifiers = (modifiers & kHeldBits) | KeyModifiers(keyCode);
    event.character = KeyCharacter(keyCode);
    Queue(event);
}

void QueueGUIScrollWheel(const Vector2f& delta)
{
    // Compares the squared length, so a wheel movement of about 0.001 or less queues nothing.
    if (delta.x * delta.x + delta.y * delta.y <= 1e-6f)
        return;
    InputEventRecord event;
    event.type = kGUIEventScrollWheel;
    const InputManager* input = GetInputManager();
    event.mousePosition =
        ToGUIPosition(input != nullptr ? input->GetMousePosition() : Vector2f(0.0f, 0.0f));
    event.delta = Vector2f(delta.x, -delta.y);
    Queue(event);
}

void MapTouchesToMouse(int activeTouchCount, const Vector2f* publishedPositions, int publishedCount)
{
    InputManager* input = GetInputManager();
    if (input == nullptr)
        return;
    // Taken before the buttons change; the comparisons below use it to tell a new press or release
    // from a button that stays held.
    const bool wasDown[3] = {s_Mapping.buttonDown[0], s_Mapping.buttonDown[1], s_Mapping.buttonDown[2]};
    if (input->GetSimulateMouseWithTouches())
    {
        for (int i = 0; i < 3; ++i)
        {
            // Writes a button only while a touch drives it or in the call that releases it, so
            // other sources of mouse buttons are left alone. Going from 2 touches to 1 keeps
            // button 0 down, releases button 1 and skips button 2.
            if (i < activeTouchCount || i < s_Mapping.previousActiveCount)
            {
                const bool down = i < activeTouchCount;
                input->SetKeyState(kKeyCodeMouse0 + i, down);
                s_Mapping.buttonDown[i] = down;
            }
        }
    }
    s_Mapping.previousActiveCount = activeTouchCount;

    // Without published touches the mouse position and deltas keep the values already in the input
    // manager.
    if (publishedCount > 0 && publishedPositions != nullptr)
    {
        Vector2f sum(0.0f, 0.0f);
        for (int i = 0; i < publishedCount; ++i)
            sum = sum + publishedPositions[i];
        // Touches at (100, 200) and (300, 400) put the mouse at (200, 300).
        const Vector2f mean = sum * (1.0f / static_cast<float>(publishedCount));
        input->SetMousePosition(mean);
        // The first touches after a reset have no earlier mean to compare with, so the delta is 0
        // rather than a jump from the origin.
        input->SetMouseDelta(s_Mapping.hadTouches ? mean - s_Mapping.previousMean : Vector2f(0.0f, 0.0f));
        input->SetMouseScrollDelta(Vector2f(0.0f, 0.0f));
        s_Mapping.previousMean = mean;
        s_Mapping.hadTouches = true;
    }

    // Read back from the input manager, so movement or scrolling set there by other code also
    // queues a move event when no touch is published.
    const Vector2f position = input->GetMousePosition();
    const Vector2f delta = input->GetMouseDelta();
    const Vector2f scroll = input->GetMouseScrollDelta();
    const float moved = delta.x * delta.x + delta.y * delta.y;
    const float scrolled = scroll.x * scroll.x + scroll.y * scroll.y;
    if (moved > 1e-6f || scrolled > 1e-6f)
    {
        InputEventRecord event;
        event.type = kGUIEventMouseMove;
        event.mousePosition = ToGUIPosition(position);
        event.delta = ToGUIDelta(delta);
        for (int button = 0; button < 2; ++button)
        {
            // A drag needs the button held in both this call and the previous one; in the call
            // that presses or releases it the movement stays a plain move. Button 0 wins when both
            // are held.
            if (s_Mapping.buttonDown[button] && wasDown[button])
            {
                event.type = kGUIEventMouseDrag;
                event.button = button;
                break;
            }
        }
        Queue(event);
    }
    // Button events follow the move event, so the GUI learns the new position before the press.
    // Button 2 changes key state but queues no event.
    for (int button = 0; button < 2; ++button)
    {
        if (s_Mapping.buttonDown[button] != wasDown[button])
            QueueButton(s_Mapping.buttonDown[button] ? kGUIEventMouseDown : kGUIEventMouseUp, button, position);
    }
}

void ResetTouchMouseMapping()
{
    s_Mapping = MouseMapping();
}
