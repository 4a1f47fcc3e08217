// Game controllers over SDL2's game-controller API: the connected
// controllers in connection order, each read as the phone's gamepad
// profiles see it. A controller with a right stick and both triggers has
// the extended profile; others the basic one (d-pad, shoulders, four face
// buttons). The start button is the controller's pause handler.
//
// What works here:
//   [X] connection and removal (picked up by the event pump)
//   [X] both profiles' buttons and axes, values 0..1 (sticks -1..1, y up)
//   [X] the pause handler, called on the main thread for each start press
//   [ ] motion (gyroscope, accelerometer) of controllers: not read
// Main thread only.
#pragma once

struct GameControllerState
{
    bool extended = false;
    // Basic profile.
    float dpadX = 0.0f;
    float dpadY = 0.0f;
    bool dpadUp = false;
    bool dpadRight = false;
    bool dpadDown = false;
    bool dpadLeft = false;
    float leftShoulder = 0.0f;
    float rightShoulder = 0.0f;
    float buttonA = 0.0f;
    float buttonB = 0.0f;
    float buttonX = 0.0f;
    float buttonY = 0.0f;
    // Extended profile only.
    float leftThumbstickX = 0.0f;
    float leftThumbstickY = 0.0f;
    float rightThumbstickX = 0.0f;
    float rightThumbstickY = 0.0f;
    float leftTrigger = 0.0f;
    float rightTrigger = 0.0f;
};

// Starts SDL's game-controller support and opens what is connected. False
// (logged once) when it is unavailable: there are then no controllers.
bool StartGameControllers();
void StopGameControllers();
bool AreGameControllersAvailable();

int GetGameControllerCount();
// False for an index outside the list.
bool GetGameControllerState(int index, GameControllerState& state);

typedef void (*ControllerPausedHandler)(int controllerIndex);
bool HasControllerPausedHandler(int index);
void SetControllerPausedHandler(int index, ControllerPausedHandler handler);

// The event pump's part: connections, removals and start presses. True
// when the event was a controller event.
bool HandleGameControllerEvent(const void* sdlEvent);
