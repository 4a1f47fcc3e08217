/*
 * Keeps the latest sensor readings for the engine and passes controller input on. Accelerometer
 * samples collect in a queue tied to the touch frame number: PlayerSetAcceleration stamps the
 * queue with the frame and empties it when the first sample of another frame arrives, and
 * GetAccelerationEvents copies it out. Motion, location and heading are plain records that the
 * setters overwrite and the getters hand out by reference, without a lock.
 */
#include "Classes/Input/SensorInput.h"

#include "Classes/Input/TouchInput.h"
#include "Runtime/Base/Sync/Mutex.h"
#include "Runtime/Services/Input/KeyNames.h"
#include "Runtime/Services/Input/PlatformInput.h"

#include <algorithm>

namespace
{
struct AccelerationState
{
    Mutex mutex;
    Acceleration queue[kMaxAccelerationEventsPerFrame];
    int count = 0;
    std::uint32_t queueFrame = 0;
    Vector3f last;
    // Negative until the first sample, which therefore gets a delta time of 0.
    double lastSampleTime = -1.0;
};

AccelerationState& AccelerationStateInstance()
{
    static AccelerationState s_State;
    return s_State;
}

MotionState s_Motion;
LocationRecord s_Location;
HeadingRecord s_Heading;
} // namespace

void PlayerSetAcceleration(float x, float y, float z, double timestamp)
{
    AccelerationState& state = AccelerationStateInstance();
    AutoLock lock(state.mutex);
    const std::uint32_t frame = GetTouchFrameNumber();
    // ClearAccelerationQueue locks the same mutex again while it is held here, so the mutex has to
    // stay recursive. It leaves lastSampleTime alone, so delta times run on across frames: samples
    // at 10.00 and 10.02 seconds give 0.02 even when a frame ends between them.
    if (state.queueFrame != frame)
        ClearAccelerationQueue();
    const float deltaTime =
        state.lastSampleTime > 0.0 ? static_cast<float>(timestamp - state.lastSampleTime) : 0.0f;
    // Once 120 samples are queued, further ones are dropped, but the last acceleration and sample
    // time below still follow the newest sample.
    if (state.count < kMaxAccelerationEventsPerFrame)
        state.queue[state.count++] = Acceleration{x, y, z, deltaTime};
    state.last = Vector3f(x, y, z);
    state.lastSampleTime = timestamp;
    state.queueFrame = frame;
}

void ClearAccelerationQueue()
{
    AccelerationState& state = AccelerationStateInstance();
    AutoLock lock(state.mutex);
    state.count = 0;
    state.last = Vector3f(0.0f, 0.0f, 0.0f);
}

Vector3f GetLastAcceleration()
{
    AccelerationState& state = AccelerationStateInstance();
    AutoLock lock(state.mutex);
    return state.last;
}

int GetAccelerationEvents(Acceleration* events, int capacity)
{
    AccelerationState& state = AccelerationStateInstance();
    AutoLock lock(state.mutex);
    // A buffer smaller than the queue gets the oldest samples. The queue is not emptied by
    // reading.
    const int count = std::min(capacity, state.count);
    std::copy(state.queue, state.queue + count, events);
    return count;
}

void SetGyroRotationRate(float x, float y, float z)
{
    s_Motion.gyroRotationRate = Vector3f(x, y, z);
}

void SetMotionRotationRate(float x, float y, float z)
{
    s_Motion.motionRotationRate = Vector3f(x, y, z);
}

void SetGravity(float x, float y, float z)
{
    s_Motion.gravity = Vector3f(x, y, z);
}

void SetUserAcceleration(float x, float y, float z)
{
    s_Motion.userAcceleration = Vector3f(x, y, z);
}

void SetAttitude(float x, float y, float z, float w)
{
    s_Motion.attitude = Quaternionf{x, y, z, w};
}

const MotionState& GetMotionState()
{
    return s_Motion;
}

void PlayerUpdateLocation(double timestamp, float latitude, float longitude, float altitude,
                          float horizontalAccuracy, float verticalAccuracy)
{
    s_Location = LocationRecord{timestamp, latitude, longitude, altitude, horizontalAccuracy, verticalAccuracy};
}

void PlayerUpdateHeading(float magneticHeading, float trueHeading, float rawX, float rawY, float rawZ,
                         double timestamp)
{
    // Assigned field by field, so headingAccuracy keeps its value.
    s_Heading.magneticHeading = magneticHeading;
    s_Heading.trueHeading = trueHeading;
    s_Heading.raw = Vector3f(rawX, rawY, rawZ);
    s_Heading.timestamp = timestamp;
}

const LocationRecord& GetLocationRecord()
{
    return s_Location;
}

const HeadingRecord& GetHeadingRecord()
{
    return s_Heading;
}

void SetJoystickAxis(int joystick, int axis, float value)
{
    SetJoystickAxisFromPlatform(joystick, axis, value);
}

void SetKeyState(int keyCode, bool pressed)
{
    SetKeyStateFromPlatform(keyCode, pressed);
}

int KeyCodeFromName(std::string_view name)
{
    return name.empty() ? 0 : KeyNameToKeyCode(name);
}
