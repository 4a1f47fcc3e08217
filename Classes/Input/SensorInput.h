// The engine's sensor and controller input state: the acceleration queue of
// the current touch frame (shared with the accelerometer's thread, always
// under the recursive input mutex), the device-motion, location and heading
// records (main thread), and the entries through which controller buttons
// and axes reach the input manager.
#pragma once

#include "Runtime/Base/Math/Quaternionf.h"
#include "Runtime/Base/Math/Vector3f.h"

#include <cstdint>
#include <string_view>

struct Acceleration
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float deltaTime = 0.0f;
};

constexpr int kMaxAccelerationEventsPerFrame = 120;

// Any thread: one accelerometer sample (timestamp in seconds).
void PlayerSetAcceleration(float x, float y, float z, double timestamp);
// Empties the queue, last acceleration back to 0.
void ClearAccelerationQueue();
Vector3f GetLastAcceleration();
// The queued samples of the current touch frame (copied under the mutex);
// answers the count.
int GetAccelerationEvents(Acceleration* events, int capacity);

void SetGyroRotationRate(float x, float y, float z);
void SetMotionRotationRate(float x, float y, float z);
void SetGravity(float x, float y, float z);
void SetUserAcceleration(float x, float y, float z);
void SetAttitude(float x, float y, float z, float w);

struct MotionState
{
    Vector3f gyroRotationRate;
    Vector3f motionRotationRate;
    Vector3f gravity;
    Vector3f userAcceleration;
    Quaternionf attitude;
};
const MotionState& GetMotionState();

struct LocationRecord
{
    double timestamp = 0.0;
    float latitude = 0.0f;
    float longitude = 0.0f;
    float altitude = 0.0f;
    float horizontalAccuracy = 0.0f;
    float verticalAccuracy = 0.0f;
};

struct HeadingRecord
{
    float magneticHeading = 0.0f;
    float trueHeading = 0.0f;
    // Never written by the shell.
    float headingAccuracy = 0.0f;
    Vector3f raw;
    double timestamp = 0.0;
};

void PlayerUpdateLocation(double timestamp, float latitude, float longitude, float altitude,
                          float horizontalAccuracy, float verticalAccuracy);
void PlayerUpdateHeading(float magneticHeading, float trueHeading, float rawX, float rawY, float rawZ,
                         double timestamp);
const LocationRecord& GetLocationRecord();
const HeadingRecord& GetHeadingRecord();

// The input manager's joystick value and key state.
void SetJoystickAxis(int joystick, int axis, float value);
void SetKeyState(int keyCode, bool pressed);
// 0 for an empty name or one without a key code.
int KeyCodeFromName(std::string_view name);
