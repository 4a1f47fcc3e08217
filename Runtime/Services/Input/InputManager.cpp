/*
 * Keeps the axis table and the input state that the axes and the by-name queries read. SetKeyState
 * and SetJoystickAxis fill in the state, ProcessInput merges the joysticks and updates each axis
 * from it, and the queries then scan the table for axes of the given name. ClearPerFrameState
 * belongs after a frame's queries and before the next frame's input, because it drops the key
 * presses and releases that the queries report. Loading replaces the table and adds the newer
 * default axes to old data.
 */
#include "Runtime/Services/Input/InputManager.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <cmath>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace
{
// One row of the default axis table; keys by name, "" for none.
struct DefaultAxis
{
    const char* name;
    int type;
    const char* positive;
    const char* negative;
    const char* altPositive;
    const char* altNegative;
    float gravity;
    float dead;
    float sensitivity;
    bool snap;
    int axis;
    bool invert;
};

// clang-format off
constexpr DefaultAxis kDefaultAxes[] = {
    {"Horizontal",        0, "right",             "left", "d",                 "a",  3,    0.001f, 3,    true,  0, false},
    {"Vertical",          0, "up",                "down", "w",                 "s",  3,    0.001f, 3,    true,  0, false},
    {"Fire1",             0, "left ctrl",         "",     "mouse 0",           "",   1000, 0.001f, 1000, false, 0, false},
    {"Fire2",             0, "left alt",          "",     "mouse 1",           "",   1000, 0.001f, 1000, false, 0, false},
    {"Fire3",             0, "left shift",        "",     "mouse 2",           "",   1000, 0.001f, 1000, false, 0, false},
    {"Jump",              0, "space",             "",     "",                  "",   1000, 0.001f, 1000, false, 0, false},
    {"Mouse X",           1, "",                  "",     "",                  "",   0,    0,      0.1f, false, 0, false},
    {"Mouse Y",           1, "",                  "",     "",                  "",   0,    0,      0.1f, false, 1, false},
    {"Mouse ScrollWheel", 1, "",                  "",     "",                  "",   0,    0,      0.1f, false, 2, false},
    {"Horizontal",        2, "",                  "",     "",                  "",   0,    0.19f,  1,    false, 0, false},
    {"Vertical",          2, "",                  "",     "",                  "",   0,    0.19f,  1,    false, 1, true},
    {"Fire1",             0, "joystick button 0", "",     "",                  "",   1000, 0.001f, 1000, false, 0, false},
    {"Fire2",             0, "joystick button 1", "",     "",                  "",   1000, 0.001f, 1000, false, 0, false},
    {"Fire3",             0, "joystick button 2", "",     "",                  "",   1000, 0.001f, 1000, false, 0, false},
    {"Jump",              0, "joystick button 3", "",     "",                  "",   1000, 0.001f, 1000, false, 0, false},
    // Added with data version 2; older data gets them appended after loading.
    {"Submit",            0, "return",            "",     "joystick button 0", "",   1000, 0.001f, 1000, false, 0, false},
    {"Submit",            0, "enter",             "",     "space",             "",   1000, 0.001f, 1000, false, 0, false},
    {"Cancel",            0, "escape",            "",     "joystick button 1", "",   1000, 0.001f, 1000, false, 0, false},
};
// clang-format on
constexpr std::size_t kDefaultAxisCount = sizeof(kDefaultAxes) / sizeof(kDefaultAxes[0]);
// Index of the first "Submit" row in the table above. Adding or removing a row before it means
// changing this number too, or old data gets the wrong axes.
constexpr std::size_t kFirstVersion2Axis = 15;

// Appends the rows from first to the end of the table, without looking for axes that are already
// in the list. The joystick number is not part of a row, so it stays 0 and default joystick axes
// read the merged row.
void AppendDefaultAxes(dynamic_array<InputAxis>& axes, std::size_t first)
{
    for (std::size_t i = first; i < kDefaultAxisCount; ++i)
    {
        const DefaultAxis& row = kDefaultAxes[i];
        InputAxis axis;
        axis.SetName(row.name);
        axis.m_Type = row.type;
        axis.m_PositiveKey = KeyNameToKeyCode(row.positive);
        axis.m_NegativeKey = KeyNameToKeyCode(row.negative);
        axis.m_AltPositiveKey = KeyNameToKeyCode(row.altPositive);
        axis.m_AltNegativeKey = KeyNameToKeyCode(row.altNegative);
        axis.m_Gravity = row.gravity;
        axis.m_Dead = row.dead;
        axis.m_Sensitivity = row.sensitivity;
        axis.m_Snap = row.snap;
        axis.m_Axis = row.axis;
        axis.m_Invert = row.invert;
        axes.push_back(std::move(axis));
    }
}

// InputAxis passes its stored m_JoyNum and m_Axis on unchecked, so this test is what keeps odd
// settings from indexing outside the joystick table.
bool IsValidJoystickEntry(int row, int axis)
{
    return row >= 0 && row < InputManager::kJoystickRowCount && axis >= 0 &&
           axis < InputManager::kJoystickAxisCount;
}

// The first value of strictly largest magnitude wins.
void KeepLargest(float& answer, float value)
{
    // With 0.5 held, -0.5 changes nothing but -0.8 replaces it, sign included.
    if (std::fabs(value) > std::fabs(answer))
        answer = value;
}
} // namespace

// The axis list starts empty; Reset or a load fills it.
InputManager::InputManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Axes(kMemInput)
{
}

void InputManager::Reset()
{
    // The defaults are appended, so the old axes must go first or they would be there twice. Key
    // and joystick state is left to ResetInputState.
    m_Axes.clear_dealloc();
    m_CompositionString.clear();
    AddDefaultAxes();
}

void InputManager::AddDefaultAxes()
{
    AppendDefaultAxes(m_Axes, 0);
}

void InputManager::AddVersion2Axes()
{
    AppendDefaultAxes(m_Axes, kFirstVersion2Axis);
}

void InputManager::SetKeyState(int code, bool down)
{
    ORVIX_CHECK_VOID(code >= 0 && code < kKeyCodeCount,
                     "InputManager::SetKeyState: key code %d is outside 0..%d", code,
                     kKeyCodeCount - 1);
    if (down)
    {
        // The held bit has to be tested before it is set: only a change from up to down counts as
        // a press, so repeated down reports add none. A key pressed and released within one frame
        // ends with both its down and up bits set, though it is no longer held.
        if (!m_CurrentKeyState.Test(code))
            m_ThisFrameKeyDown.Set(code);
        m_CurrentKeyState.Set(code);
    }
    else
    {
        if (m_CurrentKeyState.Test(code))
            m_ThisFrameKeyUp.Set(code);
        m_CurrentKeyState.Reset(code);
    }
}

void InputManager::SetJoystickAxis(int row, int axis, float value)
{
    // Entries out of range are dropped silently. A value written to row 0 lasts only until
    // MergeJoysticks rebuilds that row.
    if (IsValidJoystickEntry(row, axis))
        m_JoystickPos[row][axis] = value;
}

float InputManager::GetJoystickAxis(int row, int axis) const
{
    return IsValidJoystickEntry(row, axis) ? m_JoystickPos[row][axis] : 0.0f;
}

// True while a key of an axis with this name is held, the negative keys included: "a" is enough
// for "Horizontal". Unlike GetButtonDown and GetButtonUp, it does not look at the axis type.
bool InputManager::GetButton(std::string_view name) const
{
    const std::int32_t hash = HashAxisName(name);
    for (const InputAxis& axis : m_Axes)
    {
        if (axis.HasName(name, hash) &&
            (GetKey(axis.m_PositiveKey) || GetKey(axis.m_NegativeKey) ||
             GetKey(axis.m_AltPositiveKey) || GetKey(axis.m_AltNegativeKey)))
            return true;
    }
    return false;
}

// Keys are checked one by one, so pressing "d" while "right" is still held counts as a new press
// of "Horizontal".
bool InputManager::GetButtonDown(std::string_view name) const
{
    const std::int32_t hash = HashAxisName(name);
    for (const InputAxis& axis : m_Axes)
    {
        if (axis.m_Type == kAxisKeyOrButton && axis.HasName(name, hash) &&
            (GetKeyDown(axis.m_PositiveKey) || GetKeyDown(axis.m_NegativeKey) ||
             GetKeyDown(axis.m_AltPositiveKey) || GetKeyDown(axis.m_AltNegativeKey)))
            return true;
    }
    return false;
}

// Releasing one of two held keys is enough, so this can be true while GetButton still is.
bool InputManager::GetButtonUp(std::string_view name) const
{
    const std::int32_t hash = HashAxisName(name);
    for (const InputAxis& axis : m_Axes)
    {
        if (axis.m_Type == kAxisKeyOrButton && axis.HasName(name, hash) &&
            (GetKeyUp(axis.m_PositiveKey) || GetKeyUp(axis.m_NegativeKey) ||
             GetKeyUp(axis.m_AltPositiveKey) || GetKeyUp(axis.m_AltNegativeKey)))
            return true;
    }
    return false;
}

float InputManager::GetAxis(std::string_view name) const
{
    const std::int32_t hash = HashAxisName(name);
    float answer = 0.0f;
    for (const InputAxis& axis : m_Axes)
    {
        if (axis.HasName(name, hash))
            KeepLargest(answer, axis.m_Value);
    }
    return answer;
}

float InputManager::GetAxisRaw(std::string_view name) const
{
    const std::int32_t hash = HashAxisName(name);
    float answer = 0.0f;
    for (const InputAxis& axis : m_Axes)
    {
        // Key axes answer with the unsmoothed -1, 0 or 1. The others use m_Value, because their
        // raw value has neither sensitivity nor dead zone applied.
        if (axis.HasName(name, hash))
            KeepLargest(answer, axis.m_Type == kAxisKeyOrButton ? axis.m_RawValue : axis.m_Value);
    }
    return answer;
}

void InputManager::MergeJoysticks()
{
    float* merged = m_JoystickPos[0];
    // Without this the largest deflection of earlier frames would stay in the merged row after the
    // stick was let go.
    for (int axis = 0; axis < kJoystickAxisCount; ++axis)
        merged[axis] = 0.0f;
    for (int row = 1; row < kJoystickRowCount; ++row)
    {
        for (int axis = 0; axis < kJoystickAxisCount; ++axis)
        {
            // The sign is kept and a tie goes to the lower row: 0.3 in row 1 and -0.7 in row 2
            // merge to -0.7.
            if (std::fabs(m_JoystickPos[row][axis]) > std::fabs(merged[axis]))
                merged[axis] = m_JoystickPos[row][axis];
        }
    }
}

void InputManager::ProcessInput()
{
    const TimeManager* time = GetTimeManager();
    ORVIX_CHECK_VOID(time != nullptr, "InputManager::ProcessInput: there is no time manager");
    ProcessInput(time->GetDeltaTime());
}

void InputManager::ProcessInput(float deltaTime)
{
    // Axes with joystick number 0 read the merged row, so it has to be rebuilt before they update.
    MergeJoysticks();
    for (InputAxis& axis : m_Axes)
        axis.Update(*this, deltaTime);
}

// Held keys and joystick positions stay, as they describe a lasting state. Clearing the held bits
// here would turn the next down report of a held key into a second press.
void InputManager::ClearPerFrameState()
{
    m_ThisFrameKeyDown.Clear();
    m_ThisFrameKeyUp.Clear();
    m_MouseDelta = Vector2f();
    m_MouseScrollDelta = Vector2f();
    m_InputString.clear();
}

void InputManager::ResetInputState()
{
    for (InputAxis& axis : m_Axes)
    {
        axis.m_Value = 0.0f;
        axis.m_RawValue = 0.0f;
    }
    // Held keys are forgotten without an up bit, so no release is reported for them, and a later
    // down report counts as a new press.
    m_CurrentKeyState.Clear();
    m_ThisFrameKeyDown.Clear();
    m_ThisFrameKeyUp.Clear();
    // The rows are taken by reference, so the zeros reach the table itself, the merged row
    // included.
    for (float(&row)[kJoystickAxisCount] : m_JoystickPos)
    {
        for (float& value : row)
            value = 0.0f;
    }
    m_MouseDelta = Vector2f();
    m_MouseScrollDelta = Vector2f();
}

template <class TransferFunction> void InputManager::TransferFields(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    if constexpr (std::is_same_v<TransferFunction, ConvertingReader>)
    {
        // Read into fresh axes, so that a field the stored layout lacks keeps
        // a new axis's default rather than whatever axis held that index.
        dynamic_array<InputAxis> axes(kMemInput);
        transfer.Transfer(axes, "m_Axes", kMetaFlagInputField);
        // When the stored data has no axis list, the current axes stay and nothing is appended.
        if (!transfer.DidReadLastField())
            return;
        m_Axes.swap(axes);
        // Must follow the swap: the rows are appended to m_Axes, and before it they would land in
        // the list about to be discarded.
        if (transfer.IsOldVersion(1))
            AddVersion2Axes();
    }
    else
    {
        transfer.Transfer(m_Axes, "m_Axes", kMetaFlagInputField);
    }
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(InputManager, GlobalGameManager)

InputManager* GetInputManager()
{
    return GetGlobalManagerAs<InputManager>(kManagerInputManager);
}
