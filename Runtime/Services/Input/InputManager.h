// InputManager (global manager slot 1): the configured input axes and the
// current state of keys, buttons, mouse, scroll and joysticks.
//
// Frame protocol, main thread only: before a frame the platform layer reports
// key, button and joystick changes (SetKeyState, SetJoystickAxis, the mouse
// setters); early in the frame the player loop calls ProcessInput, which
// updates every axis; scripts query during the frame; at its end the player
// loop calls ClearPerFrameState, and ResetInputState when a text field began
// taking keyboard input during the frame.
#pragma once

#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/Core/Objects/Managers/GameManager.h"
#include "Runtime/Core/Objects/ObjectTransfer.h"
#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Services/Input/InputAxis.h"
#include "Runtime/Services/Input/KeyNames.h"

#include <cstdint>
#include <string>
#include <string_view>

// One bit per key code, in 32-bit words.
class KeyBitSet
{
public:
    static constexpr int kWordCount = (kKeyCodeCount + 31) / 32;

    // Codes outside 0..569 read as clear.
    bool Test(int code) const
    {
        return static_cast<unsigned>(code) < static_cast<unsigned>(kKeyCodeCount) &&
               (m_Words[code >> 5] & (1u << (code & 31))) != 0;
    }
    // The caller keeps code inside 0..569.
    void Set(int code) { m_Words[code >> 5] |= 1u << (code & 31); }
    void Reset(int code) { m_Words[code >> 5] &= ~(1u << (code & 31)); }
    void Clear()
    {
        for (std::uint32_t& word : m_Words)
            word = 0;
    }
    bool Any() const
    {
        for (std::uint32_t word : m_Words)
        {
            if (word != 0)
                return true;
        }
        return false;
    }

private:
    std::uint32_t m_Words[kWordCount] = {};
};

class InputManager : public GlobalGameManager
{
public:
    static constexpr int kClassID = 13;
    // Row 0 merges all joysticks; rows 1 to 11 are one joystick each.
    static constexpr int kJoystickRowCount = 12;
    static constexpr int kJoystickAxisCount = 20;

    // No axes, clear state; the class factory adds the default axes.
    InputManager(MemoryLabel label, ObjectCreationMode mode);
    int GetClassID() const override { return kClassID; }

    // Drops every axis and the composition text, then adds the default axes.
    void Reset() override;
    // Stored data carries no input state: it starts cleared.
    void CheckConsistency() override { ResetInputState(); }

    // Serialized as "InputManager" version 2: "m_Axes". Data of version 1
    // read through a differing layout gets the three version-2 axes appended.
    ORVIX_DECLARE_OBJECT_TRANSFER

    // The 18 default axes, in order; AddVersion2Axes appends only the last
    // three ("Submit", "Submit", "Cancel"), which data of version 1 lacks.
    void AddDefaultAxes();
    void AddVersion2Axes();
    dynamic_array<InputAxis>& GetAxes() { return m_Axes; }
    const dynamic_array<InputAxis>& GetAxes() const { return m_Axes; }

    // State written by the platform layer. A key going down gets a pressed
    // bit unless it was already held; going up gets a released bit only when
    // it was held. Codes outside 0..569 are reported and ignored.
    void SetKeyState(int code, bool down);
    // Ignored outside the 12 x 20 table.
    void SetJoystickAxis(int row, int axis, float value);
    void SetMousePosition(const Vector2f& position) { m_MousePosition = position; }
    void SetMouseDelta(const Vector2f& delta) { m_MouseDelta = delta; }
    void SetMouseScrollDelta(const Vector2f& delta) { m_MouseScrollDelta = delta; }

    // Key queries by code; false outside 0..569. A key pressed and released
    // since the last frame reads as held, down and up.
    bool GetKey(int code) const
    {
        return m_CurrentKeyState.Test(code) || m_ThisFrameKeyDown.Test(code);
    }
    bool GetKeyDown(int code) const { return m_ThisFrameKeyDown.Test(code); }
    bool GetKeyUp(int code) const { return m_ThisFrameKeyUp.Test(code); }
    bool IsAnyKeyDown() const { return m_ThisFrameKeyDown.Any(); }

    // Queries by axis name (exact, case-sensitive). GetButton looks at every
    // axis of the name; GetButtonDown and GetButtonUp only at key axes.
    bool GetButton(std::string_view name) const;
    bool GetButtonDown(std::string_view name) const;
    bool GetButtonUp(std::string_view name) const;
    // The value of largest magnitude among the axes of the name (the first
    // wins a tie); 0 when no axis has the name. GetAxisRaw reads the raw
    // value of key axes.
    float GetAxis(std::string_view name) const;
    float GetAxisRaw(std::string_view name) const;

    // 0 outside the table.
    float GetJoystickAxis(int row, int axis) const;
    const Vector2f& GetMousePosition() const { return m_MousePosition; }
    const Vector2f& GetMouseDelta() const { return m_MouseDelta; }
    const Vector2f& GetMouseScrollDelta() const { return m_MouseScrollDelta; }
    // Nothing appends to the input string or fills the composition string on
    // this platform; scripts read them empty.
    const std::string& GetInputString() const { return m_InputString; }
    const std::string& GetCompositionString() const { return m_CompositionString; }
    // Stored for scripts; nothing else reads them.
    const Vector2f& GetCompositionCursorPos() const { return m_CompositionCursorPos; }
    void SetCompositionCursorPos(const Vector2f& position) { m_CompositionCursorPos = position; }
    int GetIMECompositionMode() const { return m_IMECompositionMode; }
    void SetIMECompositionMode(int mode) { m_IMECompositionMode = mode; }

    // Set while an immediate-mode text field takes keyboard input.
    bool GetTextFieldInput() const { return m_TextFieldInput; }
    void SetTextFieldInput(bool active) { m_TextFieldInput = active; }
    // Touches drive mouse buttons 0 to 2 (on by default).
    bool GetSimulateMouseWithTouches() const { return m_SimulateMouseWithTouches; }
    void SetSimulateMouseWithTouches(bool simulate) { m_SimulateMouseWithTouches = simulate; }
    bool ShouldQuit() const { return m_ShouldQuit; }
    void SetShouldQuit(bool quit) { m_ShouldQuit = quit; }

    // Early in the frame: merges the joysticks into row 0, then updates every
    // axis in order over the time manager's delta time.
    void ProcessInput();
    // The same over a given delta time (seconds).
    void ProcessInput(float deltaTime);
    // End of frame: pressed and released sets, mouse and scroll deltas, input
    // string.
    void ClearPerFrameState();
    // Every axis value, key set, joystick value and delta back to 0; the
    // mouse position and the texts stay.
    void ResetInputState();

private:
    // Row 0 := per axis, the value of largest magnitude over rows 1 to 11
    // (the lower row wins a tie).
    void MergeJoysticks();

    dynamic_array<InputAxis> m_Axes;
    KeyBitSet m_CurrentKeyState;
    KeyBitSet m_ThisFrameKeyDown;
    KeyBitSet m_ThisFrameKeyUp;
    Vector2f m_MouseDelta;
    Vector2f m_MouseScrollDelta;
    Vector2f m_MousePosition;
    float m_JoystickPos[kJoystickRowCount][kJoystickAxisCount] = {};
    std::string m_InputString;
    std::string m_CompositionString;
    Vector2f m_CompositionCursorPos;
    bool m_TextFieldInput = false;
    int m_IMECompositionMode = 0;
    bool m_ShouldQuit = false;
    bool m_SimulateMouseWithTouches = true;
};

// Global manager slot 1; null when the slot is empty.
InputManager* GetInputManager();
