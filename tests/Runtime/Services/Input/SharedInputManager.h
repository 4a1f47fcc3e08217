// For script tests that read input without the player: one input manager per
// process in the global manager table, as in the player. Tests clear its
// state (ResetInputState) at their start.
#pragma once

#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Services/Input/InputManager.h"

inline InputManager* SharedInputManager()
{
    static InputManager* s_Input = nullptr;
    if (s_Input == nullptr)
    {
        s_Input = static_cast<InputManager*>(Object::CreateByClassID(
            InputManager::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
        SetGlobalManager(kManagerInputManager, s_Input);
    }
    return s_Input;
}
