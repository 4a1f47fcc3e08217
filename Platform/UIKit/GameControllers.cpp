/*
 * Keeps a list of open SDL game controllers and answers for them by position in that list.
 * Starting opens the devices already present; afterwards the events passed to
 * HandleGameControllerEvent add and remove entries and call the pause handler on the start button.
 * Buttons and axes are not tracked from events but read from SDL when a state is asked for. Events
 * are ignored until StartGameControllers has succeeded.
 */
#include "Platform/UIKit/GameControllers.h"

#include "Runtime/Base/Log/LogAssert.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <vector>

namespace
{
struct Controller
{
    SDL_GameController* handle = nullptr;
    // SDL's ID for this connection. It stays the same while the device is connected, unlike the
    // device index, which is used only for opening.
    SDL_JoystickID instance = -1;
    ControllerPausedHandler paused = nullptr;
};

bool s_Started = false;
// The index in the public calls is a position here, so removing a controller moves the later ones
// down by one, their handlers with them.
std::vector<Controller> s_Controllers;

float Button(SDL_GameController* handle, SDL_GameControllerButton button)
{
    return SDL_GameControllerGetButton(handle, button) != 0 ? 1.0f : 0.0f;
}

float Axis(SDL_GameController* handle, SDL_GameControllerAxis axis)
{
    const float value = static_cast<float>(SDL_GameControllerGetAxis(handle, axis));
    // The axis runs from -32768 to 32767, so its lowest value divides to just under -1 and needs
    // the clamp.
    return std::clamp(value / 32767.0f, -1.0f, 1.0f);
}

void Open(int deviceIndex)
{
    if (!SDL_IsGameController(deviceIndex))
        return;
    const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    // A controller present at the start can be met twice, in the start loop and through SDL's
    // added event. This check keeps it to one entry and one open handle.
    for (const Controller& controller : s_Controllers)
    {
        if (controller.instance == instance)
            return;
    }
    SDL_GameController* handle = SDL_GameControllerOpen(deviceIndex);
    if (handle == nullptr)
        return;
    s_Controllers.push_back(Controller{handle, instance, nullptr});
}

void Close(SDL_JoystickID instance)
{
    for (auto it = s_Controllers.begin(); it != s_Controllers.end(); ++it)
    {
        if (it->instance == instance)
        {
            SDL_GameControllerClose(it->handle);
            s_Controllers.erase(it);
            return;
        }
    }
}
} // namespace

bool StartGameControllers()
{
    if (s_Started)
        return true;
    // A failure leaves s_Started false, so a later call tries again.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
    {
        ReportLogMessageOnce("Game controllers unavailable: SDL's game-controller support did not start",
                             kLogModeLog, 0);
        return false;
    }
    s_Started = true;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        Open(i);
    return true;
}

void StopGameControllers()
{
    if (!s_Started)
        return;
    // The handles are closed while the subsystem that owns them is still running.
    for (Controller& controller : s_Controllers)
        SDL_GameControllerClose(controller.handle);
    s_Controllers.clear();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    s_Started = false;
}

bool AreGameControllersAvailable()
{
    return s_Started;
}

int GetGameControllerCount()
{
    return static_cast<int>(s_Controllers.size());
}

bool GetGameControllerState(int index, GameControllerState& state)
{
    // On a bad index the caller's state is left untouched.
    if (index < 0 || index >= GetGameControllerCount())
        return false;
    SDL_GameController* handle = s_Controllers[static_cast<std::size_t>(index)].handle;
    // Refreshes SDL's readings, so the answer does not depend on when events were last pumped.
    SDL_GameControllerUpdate();
    state = GameControllerState();
    // Sticks and triggers are read only when the right stick and both triggers exist; otherwise
    // those fields keep the values of a fresh state.
    state.extended = SDL_GameControllerHasAxis(handle, SDL_CONTROLLER_AXIS_RIGHTX) &&
                     SDL_GameControllerHasAxis(handle, SDL_CONTROLLER_AXIS_TRIGGERLEFT) &&
                     SDL_GameControllerHasAxis(handle, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    state.dpadUp = Button(handle, SDL_CONTROLLER_BUTTON_DPAD_UP) != 0.0f;
    state.dpadDown = Button(handle, SDL_CONTROLLER_BUTTON_DPAD_DOWN) != 0.0f;
    state.dpadLeft = Button(handle, SDL_CONTROLLER_BUTTON_DPAD_LEFT) != 0.0f;
    state.dpadRight = Button(handle, SDL_CONTROLLER_BUTTON_DPAD_RIGHT) != 0.0f;
    // The phone's d-pad axes point right and up.
    state.dpadX = (state.dpadRight ? 1.0f : 0.0f) - (state.dpadLeft ? 1.0f : 0.0f);
    // Opposite directions held together cancel to 0.
    state.dpadY = (state.dpadUp ? 1.0f : 0.0f) - (state.dpadDown ? 1.0f : 0.0f);
    state.leftShoulder = Button(handle, SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    state.rightShoulder = Button(handle, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    state.buttonA = Button(handle, SDL_CONTROLLER_BUTTON_A);
    state.buttonB = Button(handle, SDL_CONTROLLER_BUTTON_B);
    state.buttonX = Button(handle, SDL_CONTROLLER_BUTTON_X);
    state.buttonY = Button(handle, SDL_CONTROLLER_BUTTON_Y);
    if (state.extended)
    {
        // SDL's sticks grow downwards; the phone's upwards.
        state.leftThumbstickX = Axis(handle, SDL_CONTROLLER_AXIS_LEFTX);
        state.leftThumbstickY = -Axis(handle, SDL_CONTROLLER_AXIS_LEFTY);
        state.rightThumbstickX = Axis(handle, SDL_CONTROLLER_AXIS_RIGHTX);
        state.rightThumbstickY = -Axis(handle, SDL_CONTROLLER_AXIS_RIGHTY);
        // The lower bound keeps a trigger within 0..1 even if its axis reads negative.
        state.leftTrigger = std::max(0.0f, Axis(handle, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
        state.rightTrigger = std::max(0.0f, Axis(handle, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    }
    return true;
}

bool HasControllerPausedHandler(int index)
{
    return index >= 0 && index < GetGameControllerCount() &&
           s_Controllers[static_cast<std::size_t>(index)].paused != nullptr;
}

void SetControllerPausedHandler(int index, ControllerPausedHandler handler)
{
    if (index >= 0 && index < GetGameControllerCount())
        s_Controllers[static_cast<std::size_t>(index)].paused = handler;
}

bool HandleGameControllerEvent(const void* sdlEvent)
{
    const SDL_Event& event = *static_cast<const SDL_Event*>(sdlEvent);
    if (!s_Started)
        return false;
    switch (event.type)
    {
    case SDL_CONTROLLERDEVICEADDED:
        // Here "which" is a device index, but in the removed event below it is the instance ID, so
        // the two cannot be exchanged.
        Open(event.cdevice.which);
        return true;
    case SDL_CONTROLLERDEVICEREMOVED:
        Close(event.cdevice.which);
        return true;
    case SDL_CONTROLLERBUTTONDOWN:
        if (event.cbutton.button == SDL_CONTROLLER_BUTTON_START)
        {
            // The event names the controller by instance ID; the handler receives its present
            // position in the list instead.
            for (std::size_t i = 0; i < s_Controllers.size(); ++i)
            {
                if (s_Controllers[i].instance == event.cbutton.which && s_Controllers[i].paused != nullptr)
                    s_Controllers[i].paused(static_cast<int>(i));
            }
        }
        return true;
    // Claimed so that the caller sees them as handled, though nothing is stored:
    // GetGameControllerState reads the values itself.
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
        return true;
    default:
        return false;
    }
}
