// The engine classes this library implements: TimeManager (5) and
// DelayedCallManager (98), both global managers without init, post-init,
// graphics-init or clean-up functions.
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Services/Time/DelayedCallManager.h"
#include "Runtime/Services/Time/TimeManager.h"

namespace
{
// Gives RegisterClassInfo one plain function pointer per class; T must be constructible from a
// label and a creation mode.
template <class T> Object* ClassFactory(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<T>(label, mode);
}

void RegisterTimeManagerClass()
{
    // The base goes first, since the next call names it as parent by class ID.
    EnsureClassRegistered(GlobalGameManager::kClassID);
    RegisterClassInfo(TimeManager::kClassID, GlobalGameManager::kClassID, "TimeManager",
                      sizeof(TimeManager), &ClassFactory<TimeManager>, false);
}

void RegisterDelayedCallManagerClass()
{
    // Both functions ask for the same base, so it is registered before either child, whichever
    // runs first.
    EnsureClassRegistered(GlobalGameManager::kClassID);
    RegisterClassInfo(DelayedCallManager::kClassID, GlobalGameManager::kClassID,
                      "DelayedCallManager", sizeof(DelayedCallManager),
                      &ClassFactory<DelayedCallManager>, false);
}

// Constructing these constants hands the register functions to the class table. Nothing refers to
// them by name, so the object file must be linked in for that to happen.
const EngineClassRegistration s_TimeManager(TimeManager::kClassID, &RegisterTimeManagerClass,
                                            nullptr, nullptr, nullptr);
const EngineClassRegistration s_DelayedCallManager(DelayedCallManager::kClassID,
                                                   &RegisterDelayedCallManagerClass, nullptr,
                                                   nullptr, nullptr);
} // namespace
