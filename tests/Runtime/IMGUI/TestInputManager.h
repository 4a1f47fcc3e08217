// An input manager in its slot of the global manager table for one test, so
// that the text fields' real input bodies (the composition cursor, the
// text-field flag) have one to write to.
#pragma once

#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Services/Input/InputManager.h"

class TestInputManager
{
public:
    InputManager* Create()
    {
        auto* input = static_cast<InputManager*>(Object::CreateByClassID(
            InputManager::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
        if (input == nullptr)
            return nullptr;
        m_Input = input->GetInstanceID();
        SetGlobalManager(kManagerInputManager, input);
        return input;
    }
    void Destroy()
    {
        SetGlobalManager(kManagerInputManager, nullptr);
        if (InputManager* input = PPtr<InputManager>(m_Input).Get())
            DestroyObjectNow(input);
        m_Input = kInstanceIDNone;
    }

private:
    InstanceID m_Input = kInstanceIDNone;
};
