/*
 * Answers script queries about keys, buttons, axes, the mouse, touches and text composition by
 * handing them to engine functions bound by script signature. A call runs from the static method
 * through its ScriptBinding and back: truth values travel as ints, vectors through a pointer to a
 * local. Some methods first run the class constructor of Input, others go straight to the binding.
 * No input state is kept here, so every answer comes from the engine. The registration at the end
 * makes the same methods reachable from scripts.
 */
#include "Scripts/OrvixEngine/Input.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/ScriptRuntime/ScriptMetadata.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::Input;
using OrvixEngine::Touch;
using OrvixEngine::Vector2;
using OrvixEngine::Vector3;
using System::String;

namespace
{
// The binding's type must fit the signature in its string. Truth values are declared as 32-bit
// ints, and the wrappers turn them into bool by comparing with 0.
ScriptBinding<std::int32_t(std::int32_t)> s_GetKeyInt(
    "OrvixEngine.Input::GetKeyInt(System.Int32)");
ScriptBinding<std::int32_t(std::int32_t)> s_GetKeyDownInt(
    "OrvixEngine.Input::GetKeyDownInt(System.Int32)");
ScriptBinding<std::int32_t(std::int32_t)> s_GetKeyUpInt(
    "OrvixEngine.Input::GetKeyUpInt(System.Int32)");
ScriptBinding<float(String*)> s_GetAxis("OrvixEngine.Input::GetAxis(System.String)");
ScriptBinding<float(String*)> s_GetAxisRaw("OrvixEngine.Input::GetAxisRaw(System.String)");
ScriptBinding<std::int32_t(String*)> s_GetButton("OrvixEngine.Input::GetButton(System.String)");
ScriptBinding<std::int32_t(String*)> s_GetButtonDown(
    "OrvixEngine.Input::GetButtonDown(System.String)");
ScriptBinding<std::int32_t(String*)> s_GetButtonUp(
    "OrvixEngine.Input::GetButtonUp(System.String)");
ScriptBinding<std::int32_t(std::int32_t)> s_GetMouseButton(
    "OrvixEngine.Input::GetMouseButton(System.Int32)");
ScriptBinding<std::int32_t(std::int32_t)> s_GetMouseButtonDown(
    "OrvixEngine.Input::GetMouseButtonDown(System.Int32)");
ScriptBinding<std::int32_t(std::int32_t)> s_GetMouseButtonUp(
    "OrvixEngine.Input::GetMouseButtonUp(System.Int32)");
// Vectors do not come back as return values: the "&" in the signature is a by-reference argument,
// so the wrapper passes the address of a local.
ScriptBinding<void(Vector3*)> s_GetMousePosition(
    "OrvixEngine.Input::INTERNAL_get_mousePosition(OrvixEngine.Vector3&)");
ScriptBinding<void(Vector2*)> s_GetMouseScrollDelta(
    "OrvixEngine.Input::INTERNAL_get_mouseScrollDelta(OrvixEngine.Vector2&)");
ScriptBinding<std::int32_t()> s_GetMousePresent("OrvixEngine.Input::get_mousePresent()");
ScriptBinding<std::int32_t()> s_GetAnyKeyDown("OrvixEngine.Input::get_anyKeyDown()");
ScriptBinding<String*()> s_GetInputString("OrvixEngine.Input::get_inputString()");
ScriptBinding<void(Vector3*)> s_GetAcceleration(
    "OrvixEngine.Input::INTERNAL_get_acceleration(OrvixEngine.Vector3&)");
ScriptBinding<std::int32_t()> s_GetTouchCount("OrvixEngine.Input::get_touchCount()");
// Unlike the vectors, a Touch is returned by value, so the struct's layout has to stay that of the
// engine's record.
ScriptBinding<Touch(std::int32_t)> s_GetTouch("OrvixEngine.Input::GetTouch(System.Int32)");
// The signature names the enum, while the C++ side passes its underlying 32-bit int; the setter
// does the cast.
ScriptBinding<void(std::int32_t)> s_SetIMECompositionMode(
    "OrvixEngine.Input::set_imeCompositionMode(OrvixEngine.IMECompositionMode)");
ScriptBinding<String*()> s_GetCompositionString("OrvixEngine.Input::get_compositionString()");
ScriptBinding<void(Vector2*)> s_SetCompositionCursorPos(
    "OrvixEngine.Input::INTERNAL_set_compositionCursorPos(OrvixEngine.Vector2&)");

// Has the runtime run the static constructor of Input. StaticCtor is empty, so callers gain no
// state from it, only the usual order of class constructor before use.
void RunInputClassInitialiser()
{
    ScriptRunClassConstructor(ScriptClassOf<Input>());
}
} // namespace

bool Input::GetKey(std::int32_t key)
{
    RunInputClassInitialiser();
    return s_GetKeyInt(key) != 0;
}

bool Input::GetKeyDown(std::int32_t key)
{
    RunInputClassInitialiser();
    return s_GetKeyDownInt(key) != 0;
}

bool Input::GetKeyUp(std::int32_t key)
{
    RunInputClassInitialiser();
    return s_GetKeyUpInt(key) != 0;
}

// Same binding as GetKey, but without the class constructor step; the Down and Up forms differ
// from their counterparts in the same way.
bool Input::GetKeyInt(std::int32_t key)
{
    return s_GetKeyInt(key) != 0;
}

bool Input::GetKeyDownInt(std::int32_t key)
{
    return s_GetKeyDownInt(key) != 0;
}

bool Input::GetKeyUpInt(std::int32_t key)
{
    return s_GetKeyUpInt(key) != 0;
}

float Input::GetAxis(String* axisName)
{
    return s_GetAxis(axisName);
}

float Input::GetAxisRaw(String* axisName)
{
    return s_GetAxisRaw(axisName);
}

bool Input::GetButton(String* buttonName)
{
    return s_GetButton(buttonName) != 0;
}

bool Input::GetButtonDown(String* buttonName)
{
    return s_GetButtonDown(buttonName) != 0;
}

bool Input::GetButtonUp(String* buttonName)
{
    return s_GetButtonUp(buttonName) != 0;
}

bool Input::GetMouseButton(std::int32_t button)
{
    return s_GetMouseButton(button) != 0;
}

bool Input::GetMouseButtonDown(std::int32_t button)
{
    return s_GetMouseButtonDown(button) != 0;
}

bool Input::GetMouseButtonUp(std::int32_t button)
{
    return s_GetMouseButtonUp(button) != 0;
}

Vector3 Input::get_mousePosition()
{
    RunInputClassInitialiser();
    // Zeroed first, so the local holds a defined value before the engine writes through the
    // pointer.
    Vector3 position{};
    s_GetMousePosition(&position);
    return position;
}

Vector2 Input::get_mouseScrollDelta()
{
    RunInputClassInitialiser();
    Vector2 delta{};
    s_GetMouseScrollDelta(&delta);
    return delta;
}

bool Input::get_mousePresent()
{
    return s_GetMousePresent() != 0;
}

bool Input::get_anyKeyDown()
{
    return s_GetAnyKeyDown() != 0;
}

String* Input::get_inputString()
{
    return s_GetInputString();
}

Vector3 Input::get_acceleration()
{
    RunInputClassInitialiser();
    Vector3 acceleration{};
    s_GetAcceleration(&acceleration);
    return acceleration;
}

std::int32_t Input::get_touchCount()
{
    return s_GetTouchCount();
}

Touch Input::GetTouch(std::int32_t index)
{
    return s_GetTouch(index);
}

// Builds the array from get_touchCount and one GetTouch call per index. With two touches it holds
// indices 0 and 1; with none the loop does not run and the empty array is returned.
ScriptArray<Touch>* Input::get_touches()
{
    RunInputClassInitialiser();
    // Read once, so that the array's size and the loop's bound come from the same number.
    const std::int32_t count = get_touchCount();
    ScriptArray<Touch>* touches = ScriptArrayNew<Touch>(count);
    // GetTouch raises for an index outside this frame's touches, so i has to stay below count; the
    // Length test covers the unchecked write.
    for (std::int32_t i = 0; i < touches->Length() && i < count; ++i)
        touches->AtUnchecked(i) = GetTouch(i);
    return touches;
}

void Input::set_imeCompositionMode(IMECompositionMode mode)
{
    s_SetIMECompositionMode(static_cast<std::int32_t>(mode));
}

String* Input::get_compositionString()
{
    return s_GetCompositionString();
}

void Input::set_compositionCursorPos(Vector2 value)
{
    RunInputClassInitialiser();
    // The parameter is this method's own copy, so its address is good for the length of the call.
    s_SetCompositionCursorPos(&value);
}

namespace
{
constexpr const char* kInputImage = "OrvixEngine.dll";

ORVIX_SCRIPT_CLASS(OrvixEngine::TouchPhase, kInputImage, "OrvixEngine")
{
    ORVIX_ENUM_VALUES(Began, Moved, Stationary, Ended, Canceled);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::IMECompositionMode, kInputImage, "OrvixEngine")
{
    ORVIX_ENUM_VALUES(Auto, On, Off);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::Touch, kInputImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    // Touch is made of ints, floats, enums and Vector2 values, so it holds no object references. A
    // field that points to a script object would make this false.
    builder.SetHasReferences(false);
    // Listed in the order of the struct's declaration; a field added to Touch has to be added here
    // too.
    ORVIX_PRIVATE_FIELDS(m_FingerId, m_Position, m_RawPosition, m_PositionDelta, m_TimeDelta,
                         m_TapCount, m_Phase, m_Type, m_Pressure, m_maximumPossiblePressure,
                         m_Radius, m_RadiusVariance, m_AltitudeAngle, m_AzimuthAngle);
    ORVIX_METHODS(get_fingerId, get_position, get_deltaPosition, get_tapCount, get_phase);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::Input, kInputImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_STATIC_CONSTRUCTOR();
    ORVIX_METHODS(GetKey, GetKeyDown, GetKeyUp, GetKeyInt, GetKeyDownInt, GetKeyUpInt, GetAxis,
                  GetAxisRaw, GetButton, GetButtonDown, GetButtonUp, GetMouseButton,
                  GetMouseButtonDown, GetMouseButtonUp, get_mousePosition, get_mouseScrollDelta,
                  get_mousePresent, get_anyKeyDown, get_inputString, get_acceleration,
                  get_touchCount, GetTouch, get_touches, get_touchInputSupported,
                  set_imeCompositionMode, get_compositionString, set_compositionCursorPos);
}
} // namespace
