// The shell's sensors: game controllers (SDL2's, through Platform/UIKit),
// motion and location. This machine has no motion or location hardware:
// those report unavailable, and the engine gets the neutral values every
// frame. Vectors, attitudes and headings are turned into the frame of the
// interface's content orientation before they reach the engine.
// Main thread, except OnAccelerometerData (the sensor queue's thread).
#pragma once

#include "Classes/Input/SensorInput.h"

// Orientation remaps by content orientation (2, 3, 4; others unchanged).
Vector3f RemapVectorForOrientation(int orientation, const Vector3f& v);
Quaternionf RemapAttitudeForOrientation(int orientation, const Quaternionf& q);
float RemapHeadingForOrientation(int orientation, float degrees);

// Once per process: game-controller support. False when unavailable.
bool LoadGameControllerFramework();
// Each frame from the touch pass: buttons and axes of every controller.
void PollGameControllers();
void OnControllerPaused(int controllerIndex);
void SetJoystickButton(int joystickNumber, int button, bool pressed);
// The pause flags of the first four controllers (tests).
void ResetControllerPauseFlags();

void StartMotionSensors();
void StopMotionSensors();
// A sample of the accelerometer (any thread).
void OnAccelerometerData(float x, float y, float z, double timestamp);
// Each frame: the device's motion (neutral here), remapped, to the engine.
void UpdateDeviceMotion();

// The location service's delegate callbacks.
// Status values: 0 at start, 2 after an update, 3 after a failure.
class LocationServiceDelegate
{
public:
    // The last of the locations counts.
    void didUpdateLocations(const LocationRecord* locations, int count);
    // Headings and the raw field are remapped; the accuracy is not read.
    void didUpdateHeading(const HeadingRecord& heading);
    bool shouldDisplayHeadingCalibration() const { return false; }
    void didFailWithError();
    int locationStatus() const { return m_LocationStatus; }
    int headingStatus() const { return m_HeadingStatus; }

private:
    int m_LocationStatus = 0;
    int m_HeadingStatus = 0;
};
LocationServiceDelegate& GetLocationServiceDelegate();
