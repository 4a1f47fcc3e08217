// The engine classes implemented by this library, each claimed from the
// engine class table with its register function. None has a post-init,
// graphics-init or clean-up function.
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/EditorExtension.h"
#include "Runtime/Core/Objects/Managers/GameManager.h"
#include "Runtime/Core/Objects/Managers/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Core/Objects/NamedObject.h"

namespace
{
// Abstract classes: the factory yields null.
Object* AbstractClassFactory(MemoryLabel, ObjectCreationMode)
{
    return nullptr;
}

// One instantiation per concrete class gives a plain function with the same signature as
// AbstractClassFactory, so either kind can be passed as the factory pointer. Label and mode go
// through to NewObjectOfClass unchanged.
template <class T> Object* ClassFactory(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<T>(label, mode);
}

// The parent class is requested first and the class itself described second; the other register
// functions keep the same order. NamedObject asks for EditorExtension, which asks for Object, so a
// parent is in place before a child names it by ID.
void RegisterEditorExtensionClass()
{
    EnsureClassRegistered(Object::kClassID);
    // A real factory goes with false here, while the classes given AbstractClassFactory pass true.
    // The two arguments must change together, or a class marked as concrete would get null from
    // its factory.
    RegisterClassInfo(EditorExtension::kClassID, Object::kClassID, "EditorExtension",
                      sizeof(EditorExtension), &ClassFactory<EditorExtension>, false);
}

void RegisterGameManagerClass()
{
    EnsureClassRegistered(Object::kClassID);
    RegisterClassInfo(GameManager::kClassID, Object::kClassID, "GameManager", sizeof(GameManager),
                      &AbstractClassFactory, true);
}

void RegisterLevelGameManagerClass()
{
    EnsureClassRegistered(GameManager::kClassID);
    RegisterClassInfo(LevelGameManager::kClassID, GameManager::kClassID, "LevelGameManager",
                      sizeof(LevelGameManager), &AbstractClassFactory, true);
}

void RegisterGlobalGameManagerClass()
{
    EnsureClassRegistered(GameManager::kClassID);
    RegisterClassInfo(GlobalGameManager::kClassID, GameManager::kClassID, "GlobalGameManager",
                      sizeof(GlobalGameManager), &AbstractClassFactory, true);
}

void RegisterNamedObjectClass()
{
    EnsureClassRegistered(EditorExtension::kClassID);
    RegisterClassInfo(NamedObject::kClassID, EditorExtension::kClassID, "NamedObject",
                      sizeof(NamedObject), &AbstractClassFactory, true);
}

// The end of the longest parent chain here: GlobalGameManager, then GameManager, then Object. Both
// managers above it are registered as abstract; this one can be created through its factory.
void RegisterRuntimeInitializeOnLoadManagerClass()
{
    EnsureClassRegistered(GlobalGameManager::kClassID);
    RegisterClassInfo(RuntimeInitializeOnLoadManager::kClassID, GlobalGameManager::kClassID,
                      "RuntimeInitializeOnLoadManager", sizeof(RuntimeInitializeOnLoadManager),
                      &ClassFactory<RuntimeInitializeOnLoadManager>, false);
}

// These constants are constructed during static initialization and hand over just a class ID and a
// function pointer. The order of that stage between source files is not fixed, so work that needs
// a parent class belongs in the register function, not here.
const EngineClassRegistration s_EditorExtension(EditorExtension::kClassID,
                                                &RegisterEditorExtensionClass, nullptr, nullptr,
                                                nullptr);
const EngineClassRegistration s_GameManager(GameManager::kClassID, &RegisterGameManagerClass,
                                            nullptr, nullptr, nullptr);
const EngineClassRegistration s_LevelGameManager(LevelGameManager::kClassID,
                                                 &RegisterLevelGameManagerClass, nullptr, nullptr,
                                                 nullptr);
const EngineClassRegistration s_GlobalGameManager(GlobalGameManager::kClassID,
                                                  &RegisterGlobalGameManagerClass, nullptr, nullptr,
                                                  nullptr);
const EngineClassRegistration s_NamedObject(NamedObject::kClassID, &RegisterNamedObjectClass,
                                            nullptr, nullptr, nullptr);
const EngineClassRegistration
    s_RuntimeInitializeOnLoadManager(RuntimeInitializeOnLoadManager::kClassID,
                                     &RegisterRuntimeInitializeOnLoadManagerClass, nullptr, nullptr,
                                     nullptr);
} // namespace
