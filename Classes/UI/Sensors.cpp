/*
 * Feeds controller, motion and location input to the engine, turning directional values into the
 * frame of the content orientation. Controllers are polled: PollGameControllers reads their state
 * and writes joystick axes and key states, while pause presses arrive by callback and wait in
 * s_PauseFlags for the next poll. Accelerometer samples and headings also come by callback and
 * pass through the Remap functions; locations go on unturned. The location delegate keeps a
 * separate status for location and heading.
 */
#include "Classes/UI/Sensors.h"

#include "Classes/UI/OrvixAppControllerViewHandling.h"
#include "Platform/UIKit/GameControllers.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Services/Settings/PlayerSettings.h"

#include <cmath>
#include <cstdio>

namespace
{
constexpr int kPauseFlagCount = 4;
bool s_PauseFlags[kPauseFlagCount] = {};
bool s_ControllersLoaded = false;
bool s_ControllersAvailable = false;
bool s_MotionManagerMade = false;

LocationServiceDelegate s_LocationDelegate;

// Turns about the z axis, with w = cos(angle / 2): code 2 is 180 degrees, code 3 is 270 (half
// angle 135, so z is 0.707 and w is -0.707) and code 4 is 90, written as 450 with half angle 225.
// RemapHeadingForOrientation subtracts the same angles.
Quaternionf OrientationRotation(int orientation)
{
    constexpr float kHalf = 0.70710677f;
    switch (orientation)
    {
    case 2:
        return Quaternionf{0.0f, 0.0f, 1.0f, 0.0f};
    case 3:
        return Quaternionf{0.0f, 0.0f, kHalf, -kHalf};
    case 4:
        return Quaternionf{0.0f, 0.0f, -kHalf, -kHalf};
    default:
        return Quaternionf{0.0f, 0.0f, 0.0f, 1.0f};
    }
}

// A non-zero pressure counts as a full press, so a trigger at 0.3 gives a pressed key and 1.0 on
// the axis. The axis takes the button's number; PollGameControllers passes 4 to 15, which keeps
// clear of stick axes 0 to 3.
void ReportButton(int joystick, int button, float value)
{
    const bool pressed = value != 0.0f;
    SetJoystickButton(joystick, button, pressed);
    SetJoystickAxis(joystick, button, pressed ? 1.0f : 0.0f);
}
} // namespace

// Half and quarter turns about z, so z stays as it is: (1, 2, 3) becomes (-2, 1, 3) for code 3 and
// (2, -1, 3) for code 4.
Vector3f RemapVectorForOrientation(int orientation, const Vector3f& v)
{
    switch (orientation)
    {
    case 2:
        return Vector3f(-v.x, -v.y, v.z);
    case 3:
        return Vector3f(-v.y, v.x, v.z);
    case 4:
        return Vector3f(v.y, -v.x, v.z);
    default:
        return v;
    }
}

Quaternionf RemapAttitudeForOrientation(int orientation, const Quaternionf& q)
{
    if (orientation < 2 || orientation > 4)
        return q;
    // The Hamilton product q (x) r(o).
    return q * OrientationRotation(orientation);
}

float RemapHeadingForOrientation(int orientation, float degrees)
{
    float k = 0.0f;
    if (orientation == 2)
        k = -180.0f;
    else if (orientation == 3)
        k = -270.0f;
    else if (orientation == 4)
        k = -90.0f;
    // fmod keeps the sign of its first argument, so 360 is added before the negative offset: 30
    // degrees at code 3 gives 30 + 360 - 270 = 120, where 30 - 270 would stay at -240.
    return std::fmod(degrees + 360.0f + k, 360.0f);
}

bool LoadGameControllerFramework()
{
    if (!s_ControllersLoaded)
    {
        // Set before the start attempt, so a failure is remembered and not tried again.
        s_ControllersLoaded = true;
        s_ControllersAvailable = StartGameControllers();
    }
    return s_ControllersAvailable;
}

void SetJoystickButton(int joystickNumber, int button, bool pressed)
{
    // A button sets two keys, one naming its joystick and one without a number, such as "joystick
    // 2 button 14" and "joystick button 14". A name whose key code is 0 is skipped.
    char name[48];
    std::snprintf(name, sizeof(name), "joystick %d button %d", joystickNumber, button);
    if (const int code = KeyCodeFromName(name))
        SetKeyState(code, pressed);
    std::snprintf(name, sizeof(name), "joystick button %d", button);
    if (const int code = KeyCodeFromName(name))
        SetKeyState(code, pressed);
}

void PollGameControllers()
{
    const int count = GetGameControllerCount();
    for (int i = 0; i < count; ++i)
    {
        const int joystick = i + 1;
        // Checked on each poll, so a controller that turns up later gets its handler too.
        if (!HasControllerPausedHandler(i))
            SetControllerPausedHandler(i, &OnControllerPaused);
        GameControllerState state;
        if (!GetGameControllerState(i, state))
            continue;
        if (state.extended)
        {
            SetJoystickAxis(joystick, 0, state.leftThumbstickX);
            SetJoystickAxis(joystick, 1, -state.leftThumbstickY);
            SetJoystickAxis(joystick, 2, state.rightThumbstickX);
            SetJoystickAxis(joystick, 3, -state.rightThumbstickY);
        }
        else
        {
            // Without the extended layout the d-pad doubles as axes 0 and 1, and is still reported
            // as buttons 4 to 7 below.
            SetJoystickAxis(joystick, 0, state.dpadX);
            SetJoystickAxis(joystick, 1, -state.dpadY);
        }
        ReportButton(joystick, 4, state.dpadUp ? 1.0f : 0.0f);
        ReportButton(joystick, 5, state.dpadRight ? 1.0f : 0.0f);
        ReportButton(joystick, 6, state.dpadDown ? 1.0f : 0.0f);
        ReportButton(joystick, 7, state.dpadLeft ? 1.0f : 0.0f);
        ReportButton(joystick, 8, state.leftShoulder);
        ReportButton(joystick, 9, state.rightShoulder);
        if (state.extended)
        {
            ReportButton(joystick, 10, state.leftTrigger);
            ReportButton(joystick, 11, state.rightTrigger);
        }
        ReportButton(joystick, 12, state.buttonY);
        ReportButton(joystick, 13, state.buttonB);
        ReportButton(joystick, 14, state.buttonA);
        ReportButton(joystick, 15, state.buttonX);
        // Button 0 is the pause flag, held for one frame, as a key only.
        bool paused = false;
        if (i < kPauseFlagCount)
        {
            paused = s_PauseFlags[i];
            s_PauseFlags[i] = false;
        }
        SetJoystickButton(joystick, 0, paused);
    }
}

// Only records the press. The next poll that can read this controller's state turns it into button
// 0 down and clears the flag, so the poll after that reports it up. Indexes outside 0 to 3 are
// ignored.
void OnControllerPaused(int controllerIndex)
{
    if (controllerIndex >= 0 && controllerIndex < kPauseFlagCount)
        s_PauseFlags[controllerIndex] = !s_PauseFlags[controllerIndex];
}

void ResetControllerPauseFlags()
{
    for (bool& flag : s_PauseFlags)
        flag = false;
}

void StartMotionSensors()
{
    const bool made = !s_MotionManagerMade;
    s_MotionManagerMade = true;
    // No gyroscope, device motion or accelerometer on this machine; with
    // the gyroscope feature off the first two would not start anyway.
    if (!made)
        return;
    const PlayerSettings* settings = GetPlayerSettingsIfExists();
    if (settings != nullptr && settings->accelerometerFrequency > 0)
        ReportLogMessageOnce("Accelerometer unavailable on this device: Input.acceleration stays at zero",
                             kLogModeLog, 0);
}

void StopMotionSensors()
{
    s_MotionManagerMade = false;
}

void OnAccelerometerData(float x, float y, float z, double timestamp)
{
    const Vector3f remapped = RemapVectorForOrientation(GetContentOrientation(), Vector3f(x, y, z));
    PlayerSetAcceleration(remapped.x, remapped.y, remapped.z, timestamp);
}

void UpdateDeviceMotion()
{
    // No motion hardware: the defaults are all there is.
    const int orientation = GetContentOrientation();
    const Vector3f zero(0.0f, 0.0f, 0.0f);
    const Vector3f gyro = RemapVectorForOrientation(orientation, zero);
    const Vector3f rate = RemapVectorForOrientation(orientation, zero);
    const Vector3f user = RemapVectorForOrientation(orientation, zero);
    const Vector3f gravity = RemapVectorForOrientation(orientation, zero);
    const Quaternionf attitude = RemapAttitudeForOrientation(orientation, Quaternionf{});
    SetGyroRotationRate(gyro.x, gyro.y, gyro.z);
    SetMotionRotationRate(rate.x, rate.y, rate.z);
    SetUserAcceleration(user.x, user.y, user.z);
    SetGravity(gravity.x, gravity.y, gravity.z);
    SetAttitude(attitude.x, attitude.y, attitude.z, attitude.w);
}

void LocationServiceDelegate::didUpdateLocations(const LocationRecord* locations, int count)
{
    // Set before the list is checked, so even an empty update replaces an earlier failure status.
    m_LocationStatus = 2;
    if (locations == nullptr || count <= 0)
        return;
    const LocationRecord& last = locations[count - 1];
    PlayerUpdateLocation(last.timestamp, last.latitude, last.longitude, last.altitude, last.horizontalAccuracy,
                         last.verticalAccuracy);
}

void LocationServiceDelegate::didUpdateHeading(const HeadingRecord& heading)
{
    m_HeadingStatus = 2;
    const int orientation = GetContentOrientation();
    const Vector3f raw = RemapVectorForOrientation(orientation, heading.raw);
    PlayerUpdateHeading(RemapHeadingForOrientation(orientation, heading.magneticHeading),
                        RemapHeadingForOrientation(orientation, heading.trueHeading), raw.x, raw.y, raw.z,
                        heading.timestamp);
}

// The callback does not say which of the two failed, so both are marked; a later update sets only
// its own status back to 2.
void LocationServiceDelegate::didFailWithError()
{
    m_LocationStatus = 3;
    m_HeadingStatus = 3;
}

LocationServiceDelegate& GetLocationServiceDelegate()
{
    return s_LocationDelegate;
}
