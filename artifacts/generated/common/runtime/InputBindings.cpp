// Native bodies of OrvixEngine.Input: keys, buttons and axes of the input
// manager, and the touches and acceleration the shell reports.
#include "Classes/Input/SensorInput.h"
#include "Classes/Input/TouchInput.h"
#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Services/Input/InputManager.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <cstdint>
#include <string>

namespace
{
// Inclusive limit: 569 is accepted and 570 raises.
constexpr std::int32_t kLastScriptKeyCode = 569;
// Mouse buttons share the key code space, so buttons 0 to 6 map to key codes 323 to 329.
constexpr std::int32_t kFirstMouseButtonKeyCode = 323;
// Exclusive limit for the button index: 6 is the last valid button.
constexpr std::int32_t kMouseButtonCount = 7;

// Key 0 (no key) is simply never held; the range is checked before it.
bool CheckedKeyCode(std::int32_t key)
{
    // Raises for values outside 0 to 569, so a bad cast in a script shows up as an exception
    // instead of reading as a key that is not held.
    if (key < 0 || key > kLastScriptKeyCode)
        RaiseArgumentException("Invalid KeyCode enum.");
    // False for key 0 makes the callers' && chain stop before the input manager is asked.
    return key != 0;
}

// Turns a button index into the key code the input manager understands: button 2 gives 323 + 2 =
// 325, while -1 and 7 raise.
std::int32_t CheckedMouseButtonKeyCode(std::int32_t button)
{
    if (button < 0 || button >= kMouseButtonCount)
        RaiseArgumentException("Invalid mouse button index.");
    return kFirstMouseButtonKeyCode + button;
}

// Held state of a key, as 1 or 0. Without an input manager the answer is 0, the same as for a key
// that is up.
ScriptingBool InputGetKeyIntBody(std::int32_t key)
{
    const InputManager* input = GetInputManager();
    // The order matters: CheckedKeyCode runs first, so an invalid code raises even when there is
    // no input manager. The && chain binds tighter than ?:, so the whole chain selects 1 or 0.
    return CheckedKeyCode(key) && input != nullptr && input->GetKey(key) ? 1 : 0;
}

ScriptingBool InputGetKeyDownIntBody(std::int32_t key)
{
    const InputManager* input = GetInputManager();
    // Same order of checks as for the held state, but it asks for the press instead.
    return CheckedKeyCode(key) && input != nullptr && input->GetKeyDown(key) ? 1 : 0;
}

ScriptingBool InputGetKeyUpIntBody(std::int32_t key)
{
    const InputManager* input = GetInputManager();
    // Key 0 gives 0 here too, so "no key" never reports a release.
    return CheckedKeyCode(key) && input != nullptr && input->GetKeyUp(key) ? 1 : 0;
}

float InputGetAxisBody(ICallString name)
{
    const InputManager* input = GetInputManager();
    // The name is converted to UTF-8 just when a manager exists to look it up. Without one the
    // axis rests at 0.
    return input != nullptr ? input->GetAxis(name.ToUTF8()) : 0.0f;
}

float InputGetAxisRawBody(ICallString name)
{
    const InputManager* input = GetInputManager();
    // Differs from the plain axis body in the manager method it asks; the name conversion and the
    // fallback to 0 are the same.
    return input != nullptr ? input->GetAxisRaw(name.ToUTF8()) : 0.0f;
}

ScriptingBool InputGetButtonBody(ICallString name)
{
    const InputManager* input = GetInputManager();
    // Takes a button name, not an index or key code, so no range check applies here; the name goes
    // to the manager as it is.
    return input != nullptr && input->GetButton(name.ToUTF8()) ? 1 : 0;
}

ScriptingBool InputGetButtonDownBody(ICallString name)
{
    const InputManager* input = GetInputManager();
    // With no manager the && stops before the name is converted, and the script reads 0.
    return input != nullptr && input->GetButtonDown(name.ToUTF8()) ? 1 : 0;
}

ScriptingBool InputGetButtonUpBody(ICallString name)
{
    const InputManager* input = GetInputManager();
    return input != nullptr && input->GetButtonUp(name.ToUTF8()) ? 1 : 0;
}

ScriptingBool InputGetMouseButtonBody(std::int32_t button)
{
    // Done as a separate first step so that a bad index raises whether or not an input manager
    // exists.
    const std::int32_t key = CheckedMouseButtonKeyCode(button);
    const InputManager* input = GetInputManager();
    // The button is queried as an ordinary key: button 0 asks for key 323 through the same GetKey
    // that serves the keyboard.
    return input != nullptr && input->GetKey(key) ? 1 : 0;
}

ScriptingBool InputGetMouseButtonDownBody(std::int32_t button)
{
    const std::int32_t key = CheckedMouseButtonKeyCode(button);
    const InputManager* input = GetInputManager();
    // Uses the translated key code, not the raw index; passing button itself would ask about a
    // different key.
    return input != nullptr && input->GetKeyDown(key) ? 1 : 0;
}

ScriptingBool InputGetMouseButtonUpBody(std::int32_t button)
{
    const std::int32_t key = CheckedMouseButtonKeyCode(button);
    const InputManager* input = GetInputManager();
    return input != nullptr && input->GetKeyUp(key) ? 1 : 0;
}

// The result goes back through the pointer instead of a return value. The managed side expects
// three components, so the 2D position is widened with z = 0.
void InputGetMousePositionBody(Vector3f* result)
{
    const InputManager* input = GetInputManager();
    // The fallback makes sure the caller's vector is written even without a manager, so it does
    // not keep whatever it held before.
    const Vector2f position = input != nullptr ? input->GetMousePosition() : Vector2f(0.0f, 0.0f);
    *result = Vector3f(position.x, position.y, 0.0f);
}

// Like the position, this fills the caller's vector in both cases, with (0, 0) when there is no
// manager. The delta stays two-dimensional here.
void InputGetMouseScrollDeltaBody(Vector2f* result)
{
    const InputManager* input = GetInputManager();
    *result = input != nullptr ? input->GetMouseScrollDelta() : Vector2f(0.0f, 0.0f);
}

ScriptingBool InputGetMousePresentBody()
{
    // A constant answer: scripts are told there is no mouse, though the mouse button and position
    // bodies still answer from the input manager.
    return 0;
}

ScriptingBool InputGetAnyKeyDownBody()
{
    const InputManager* input = GetInputManager();
    // Asks the manager for a single combined answer, so no key range is involved.
    return input != nullptr && input->IsAnyKeyDown() ? 1 : 0;
}

ScriptingStringPtr InputGetInputStringBody()
{
    const InputManager* input = GetInputManager();
    // The characters are passed as a C string, so the text ends at its first NUL. With no manager
    // the script gets an empty string object, not null.
    return ScriptingStringNew(input != nullptr ? input->GetInputString().c_str() : "");
}

// Reads the last reported sample and does not involve the input manager, so it works without one.
void InputGetAccelerationBody(Vector3f* result)
{
    *result = GetLastAcceleration();
}

std::int32_t InputGetTouchCountBody()
{
    // The count is unsigned on the native side and a signed integer for the script.
    return static_cast<std::int32_t>(GetTouchCount());
}

// Valid indices run from 0 to the touch count minus 1: with two touches, 0 and 1 pass and 2
// raises. With none, no index is valid.
Touch InputGetTouchBody(std::int32_t index)
{
    // The sign is tested first, so the cast to unsigned is reached with non-negative values alone.
    if (index < 0 || static_cast<unsigned>(index) >= GetTouchCount())
        RaiseArgumentException("Index out of bounds.");
    Touch touch;
    // The range check above does not replace this result: if the touch cannot be fetched, an
    // exception is raised instead of returning a Touch that was not filled in.
    if (!GetTouch(static_cast<unsigned>(index), touch))
        RaiseOrvixException("Internal error.");
    return touch;
}

void InputSetIMECompositionModeBody(std::int32_t mode)
{
    // The mode number is forwarded without a range check, and is dropped when there is no manager
    // to keep it.
    if (InputManager* input = GetInputManager())
        input->SetIMECompositionMode(mode);
}

ScriptingStringPtr InputGetCompositionStringBody()
{
    const InputManager* input = GetInputManager();
    // As with the input string, the text is cut at a NUL and a missing manager gives an empty
    // string.
    return ScriptingStringNew(input != nullptr ? input->GetCompositionString().c_str() : "");
}

void InputSetCompositionCursorPosBody(const Vector2f* position)
{
    // The position is dereferenced just when a manager exists; the caller must then have passed a
    // valid address.
    if (InputManager* input = GetInputManager())
        input->SetCompositionCursorPos(*position);
}

void Register_OrvixEngine_Input_GetKeyInt()
{
    AddInternalCall("OrvixEngine.Input::GetKeyInt", reinterpret_cast<const void*>(&InputGetKeyIntBody));
}
void Register_OrvixEngine_Input_GetKeyDownInt()
{
    AddInternalCall("OrvixEngine.Input::GetKeyDownInt",
                    reinterpret_cast<const void*>(&InputGetKeyDownIntBody));
}
void Register_OrvixEngine_Input_GetKeyUpInt()
{
    AddInternalCall("OrvixEngine.Input::GetKeyUpInt",
                    reinterpret_cast<const void*>(&InputGetKeyUpIntBody));
}
void Register_OrvixEngine_Input_GetAxis()
{
    // The body is called directly by the runtime, so ICallString has to be passable in the same
    // way as the managed string argument it stands in for.
    AddInternalCall("OrvixEngine.Input::GetAxis", reinterpret_cast<const void*>(&InputGetAxisBody));
}
void Register_OrvixEngine_Input_GetAxisRaw()
{
    AddInternalCall("OrvixEngine.Input::GetAxisRaw",
                    reinterpret_cast<const void*>(&InputGetAxisRawBody));
}
void Register_OrvixEngine_Input_GetButton()
{
    AddInternalCall("OrvixEngine.Input::GetButton",
                    reinterpret_cast<const void*>(&InputGetButtonBody));
}
void Register_OrvixEngine_Input_GetButtonDown()
{
    AddInternalCall("OrvixEngine.Input::GetButtonDown",
                    reinterpret_cast<const void*>(&InputGetButtonDownBody));
}
void Register_OrvixEngine_Input_GetButtonUp()
{
    AddInternalCall("OrvixEngine.Input::GetButtonUp",
                    reinterpret_cast<const void*>(&InputGetButtonUpBody));
}
void Register_OrvixEngine_Input_GetMouseButton()
{
    AddInternalCall("OrvixEngine.Input::GetMouseButton",
                    reinterpret_cast<const void*>(&InputGetMouseButtonBody));
}
void Register_OrvixEngine_Input_GetMouseButtonDown()
{
    AddInternalCall("OrvixEngine.Input::GetMouseButtonDown",
                    reinterpret_cast<const void*>(&InputGetMouseButtonDownBody));
}
void Register_OrvixEngine_Input_GetMouseButtonUp()
{
    AddInternalCall("OrvixEngine.Input::GetMouseButtonUp",
                    reinterpret_cast<const void*>(&InputGetMouseButtonUpBody));
}
void Register_OrvixEngine_Input_INTERNAL_get_mousePosition()
{
    // INTERNAL_ getters such as this one fill a result through a pointer parameter, so the managed
    // declaration takes an address and not a return value.
    AddInternalCall("OrvixEngine.Input::INTERNAL_get_mousePosition",
                    reinterpret_cast<const void*>(&InputGetMousePositionBody));
}
void Register_OrvixEngine_Input_INTERNAL_get_mouseScrollDelta()
{
    AddInternalCall("OrvixEngine.Input::INTERNAL_get_mouseScrollDelta",
                    reinterpret_cast<const void*>(&InputGetMouseScrollDeltaBody));
}
void Register_OrvixEngine_Input_get_mousePresent()
{
    AddInternalCall("OrvixEngine.Input::get_mousePresent",
                    reinterpret_cast<const void*>(&InputGetMousePresentBody));
}
void Register_OrvixEngine_Input_get_anyKeyDown()
{
    AddInternalCall("OrvixEngine.Input::get_anyKeyDown",
                    reinterpret_cast<const void*>(&InputGetAnyKeyDownBody));
}
void Register_OrvixEngine_Input_get_inputString()
{
    AddInternalCall("OrvixEngine.Input::get_inputString",
                    reinterpret_cast<const void*>(&InputGetInputStringBody));
}
void Register_OrvixEngine_Input_INTERNAL_get_acceleration()
{
    AddInternalCall("OrvixEngine.Input::INTERNAL_get_acceleration",
                    reinterpret_cast<const void*>(&InputGetAccelerationBody));
}
void Register_OrvixEngine_Input_get_touchCount()
{
    AddInternalCall("OrvixEngine.Input::get_touchCount",
                    reinterpret_cast<const void*>(&InputGetTouchCountBody));
}
void Register_OrvixEngine_Input_GetTouch()
{
    // This body returns a whole Touch by value, so the native struct must keep the same layout and
    // return convention as the managed one.
    AddInternalCall("OrvixEngine.Input::GetTouch", reinterpret_cast<const void*>(&InputGetTouchBody));
}
void Register_OrvixEngine_Input_set_imeCompositionMode()
{
    AddInternalCall("OrvixEngine.Input::set_imeCompositionMode",
                    reinterpret_cast<const void*>(&InputSetIMECompositionModeBody));
}
void Register_OrvixEngine_Input_get_compositionString()
{
    AddInternalCall("OrvixEngine.Input::get_compositionString",
                    reinterpret_cast<const void*>(&InputGetCompositionStringBody));
}
void Register_OrvixEngine_Input_INTERNAL_set_compositionCursorPos()
{
    AddInternalCall("OrvixEngine.Input::INTERNAL_set_compositionCursorPos",
                    reinterpret_cast<const void*>(&InputSetCompositionCursorPosBody));
}

// Entries are plain function addresses, so a Register function missing here still compiles but is
// not handed to the list below.
const ScriptBindingRegistrationFunction kInputBindings[] = {
    &Register_OrvixEngine_Input_GetKeyInt,
    &Register_OrvixEngine_Input_GetKeyDownInt,
    &Register_OrvixEngine_Input_GetKeyUpInt,
    &Register_OrvixEngine_Input_GetAxis,
    &Register_OrvixEngine_Input_GetAxisRaw,
    &Register_OrvixEngine_Input_GetButton,
    &Register_OrvixEngine_Input_GetButtonDown,
    &Register_OrvixEngine_Input_GetButtonUp,
    &Register_OrvixEngine_Input_GetMouseButton,
    &Register_OrvixEngine_Input_GetMouseButtonDown,
    &Register_OrvixEngine_Input_GetMouseButtonUp,
    &Register_OrvixEngine_Input_INTERNAL_get_mousePosition,
    &Register_OrvixEngine_Input_INTERNAL_get_mouseScrollDelta,
    &Register_OrvixEngine_Input_get_mousePresent,
    &Register_OrvixEngine_Input_get_anyKeyDown,
    &Register_OrvixEngine_Input_get_inputString,
    &Register_OrvixEngine_Input_INTERNAL_get_acceleration,
    &Register_OrvixEngine_Input_get_touchCount,
    &Register_OrvixEngine_Input_GetTouch,
    &Register_OrvixEngine_Input_set_imeCompositionMode,
    &Register_OrvixEngine_Input_get_compositionString,
    &Register_OrvixEngine_Input_INTERNAL_set_compositionCursorPos,
};
// The constructor runs during static initialisation and takes the whole table; the object has no
// other use in this file.
const ScriptBindingRegistrationList s_InputBindings(kInputBindings);
} // namespace
