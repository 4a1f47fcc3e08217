// The engine class this library implements: InputManager (13), a global
// manager. Its post-init builds the key-name map and its clean-up frees it.
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Input/KeyNames.h"

namespace
{
// A manager made from code starts with the default axes; a loaded one has
// them replaced by its stored axes.
Object* InputManagerFactory(MemoryLabel label, ObjectCreationMode mode)
{
    InputManager* manager = NewObjectOfClass<InputManager>(label, mode);
    if (manager != nullptr)
        manager->AddDefaultAxes();
    return manager;
}

void RegisterInputManagerClass()
{
    EnsureClassRegistered(GlobalGameManager::kClassID);
    RegisterClassInfo(InputManager::kClassID, GlobalGameManager::kClassID, "InputManager",
                      sizeof(InputManager), &InputManagerFactory, false);
}

const EngineClassRegistration s_InputManager(InputManager::kClassID, &RegisterInputManagerClass,
                                             &BuildKeyNameTable, nullptr, &FreeKeyNameTable);
} // namespace
