// The platform's ways into the input manager: key and joystick changes from
// the keyboard and game-controller code, and the mouse the engine emulates
// with touches. Each entry does nothing while there is no input manager.
// Main thread.
#pragma once

#include "Runtime/Base/Math/Vector2f.h"

struct InputEventRecord;

void SetKeyStateFromPlatform(int keyCode, bool down);
void SetJoystickAxisFromPlatform(int row, int axis, float value);

// GUI input event types the mouse emulation queues.
enum : int
{
    kGUIEventMouseDown = 0,
    kGUIEventMouseUp = 1,
    kGUIEventMouseMove = 2,
    kGUIEventMouseDrag = 3,
};

// Where GUI input events go (the immediate-mode GUI's queue installs it);
// without one, events are built and dropped.
typedef void (*GUIEventQueueFunction)(const InputEventRecord& event);
void SetGUIEventQueueFunction(GUIEventQueueFunction queue);

// GUI modifier bits of key events.
enum : int
{
    kGUIModifierShift = 1,
    kGUIModifierControl = 2,
    kGUIModifierAlt = 4,
    kGUIModifierCommand = 8,
    kGUIModifierNumeric = 16,
    kGUIModifierCapsLock = 32,
    kGUIModifierFunctionKey = 64,
};

// Queues a GUI key-down (4) or key-up (5) event for the engine key code.
// modifiers holds the shift, control, alt, command and caps-lock bits; the
// keypad and function-key bits follow from the key. Tab, Return (and keypad
// Enter) and space carry their character, other keys none.
void QueueGUIKeyEvent(int keyCode, bool down, int modifiers);
// Queues a scroll-wheel event (6) at the mouse position with the wheel's
// delta, y turned to point down, when the wheel moved.
void QueueGUIScrollWheel(const Vector2f& delta);

// Mouse emulation, once per frame after the touches were published: with
// the input manager's simulate-mouse setting on, mouse buttons 0 to 2 (key
// codes 323 to 325) are held while more than i touches are active and
// released in the first frame after; with published touches the mouse
// position is their mean (ended ones included), the mouse delta its change
// since the previous mapping that had touches, the scroll delta 0. Then a
// move (or drag) event for movement, and down and up events for buttons 0
// and 1; an up event is followed by a second one far off every control. The
// events carry GUI coordinates: from the screen's top left, y down.
void MapTouchesToMouse(int activeTouchCount, const Vector2f* publishedPositions, int publishedCount);
// Forgets the previous mapping (touch reset).
void ResetTouchMouseMapping();
