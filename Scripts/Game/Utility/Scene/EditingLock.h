// A marker saved with the scene for authoring tools: the object is locked
// against editing. Nothing in the running program reads it.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace Kelvandor
{
struct EditingLock : OrvixEngine::MonoBehaviour
{
    bool editLocked;

    void Ctor() {}
    // The component's context command "Unlock editing".
    void ClearEditLock() { editLocked = false; }
};
} // namespace Kelvandor
