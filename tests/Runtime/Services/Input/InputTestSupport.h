// Fixture of the input tests: a time manager and an InputManager with the
// default axes in their slots of the global manager table.
#pragma once

#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Input/KeyNames.h"
#include "tests/Runtime/Services/Time/ManagerTestSupport.h"

#include <string_view>

class InputTest : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        m_Input = CreateManager<InputManager>(kManagerInputManager);
    }

    static int Key(std::string_view name) { return KeyNameToKeyCode(name); }
    void Press(std::string_view name) { m_Input->SetKeyState(Key(name), true); }
    void Release(std::string_view name) { m_Input->SetKeyState(Key(name), false); }
    InputAxis& Axis(int index) { return m_Input->GetAxes()[index]; }

    InputManager* m_Input = nullptr;
};

// Indices of the default axes used by the tests.
enum : int
{
    kHorizontalKeys = 0,
    kFire1Keys = 2,
    kMouseX = 6,
    kMouseY = 7,
    kMouseScrollWheel = 8,
    kHorizontalJoystick = 9,
    kVerticalJoystick = 10,
    kFire1JoystickButton = 11,
};
