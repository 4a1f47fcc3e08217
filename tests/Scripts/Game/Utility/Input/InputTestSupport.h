// Shared by the virtual input tests: the input module world (one event
// system, the touch input module, synthetic touches and keys) with the
// virtual backend active, and game components added to its objects.
#pragma once

#include "Runtime/Mono/ScriptingTypes.h"
#include "Scripts/Game/Utility/Input/VirtualInputRegistry.h"
#include "tests/Scripts/OrvixEngine.UI/InputModuleTestSupport.h"

namespace KelvandorTests
{
class VirtualInputTest : public UIInputTests::InputModuleWorld
{
protected:
    void SetUp() override
    {
        InputModuleWorld::SetUp();
        Kelvandor::VirtualInputRegistry::SelectBackend(Kelvandor::InputSourceMode::Virtual);
    }
    void TearDown() override
    {
        Kelvandor::VirtualInputRegistry::SelectBackend(Kelvandor::InputSourceMode::Virtual);
        InputModuleWorld::TearDown();
    }

    OrvixEngine::Component* AddComponent(OrvixEngine::GameObject* owner, ScriptingClassPtr klass);
    template <class T> T* Add(OrvixEngine::GameObject* owner)
    {
        return ScriptCast<T>(AddComponent(owner, ScriptClassOf<T>()));
    }
};
} // namespace KelvandorTests
