// OrvixEngine.Input and the value type OrvixEngine.Touch: keys, buttons,
// axes, the mouse, touches and acceleration as the engine saw them this
// frame (the same answers all frame). Key codes are the engine's (1..569;
// mouse button b is 323 + b). Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace OrvixEngine
{
enum class TouchPhase : std::int32_t
{
    Began = 0,
    Moved = 1,
    Stationary = 2,
    Ended = 3,
    Canceled = 4,
};

enum class IMECompositionMode : std::int32_t
{
    Auto = 0,
    On = 1,
    Off = 2,
};

// One finger of this frame, field for field the engine's touch record.
struct Touch
{
    std::int32_t m_FingerId;
    Vector2 m_Position;
    Vector2 m_RawPosition;
    Vector2 m_PositionDelta;
    float m_TimeDelta;
    std::int32_t m_TapCount;
    TouchPhase m_Phase;
    std::int32_t m_Type;
    float m_Pressure;
    float m_maximumPossiblePressure;
    float m_Radius;
    float m_RadiusVariance;
    float m_AltitudeAngle;
    float m_AzimuthAngle;

    std::int32_t get_fingerId() { return m_FingerId; }
    Vector2 get_position() { return m_Position; }
    Vector2 get_deltaPosition() { return m_PositionDelta; }
    std::int32_t get_tapCount() { return m_TapCount; }
    TouchPhase get_phase() { return m_Phase; }
};

struct Input : System::Object
{
    static void StaticCtor() {}

    // Raise ArgumentException outside 0..569; key 0 is never held.
    static bool GetKey(std::int32_t key);
    static bool GetKeyDown(std::int32_t key);
    static bool GetKeyUp(std::int32_t key);
    static bool GetKeyInt(std::int32_t key);
    static bool GetKeyDownInt(std::int32_t key);
    static bool GetKeyUpInt(std::int32_t key);
    static float GetAxis(System::String* axisName);
    static float GetAxisRaw(System::String* axisName);
    static bool GetButton(System::String* buttonName);
    static bool GetButtonDown(System::String* buttonName);
    static bool GetButtonUp(System::String* buttonName);
    // Raise ArgumentException outside 0..6.
    static bool GetMouseButton(std::int32_t button);
    static bool GetMouseButtonDown(std::int32_t button);
    static bool GetMouseButtonUp(std::int32_t button);
    static Vector3 get_mousePosition();
    static Vector2 get_mouseScrollDelta();
    static bool get_mousePresent();
    static bool get_anyKeyDown();
    static System::String* get_inputString();
    static Vector3 get_acceleration();
    static std::int32_t get_touchCount();
    // ArgumentException for an index outside the touches of this frame.
    static Touch GetTouch(std::int32_t index);
    // A new array each call, empty (never null) without touches.
    static ScriptArray<Touch>* get_touches();
    static bool get_touchInputSupported() { return true; }
    static void set_imeCompositionMode(IMECompositionMode mode);
    static System::String* get_compositionString();
    static void set_compositionCursorPos(Vector2 value);
};
} // namespace OrvixEngine
