#include "Runtime/Core/Objects/Managers/GameManager.h"

#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"

const char* GameManager::GetName() const
{
    return ClassIDToString(GetClassID());
}

void GameManager::PrepareForDelete()
{
    Object::PrepareForDelete();
    // The same manager may sit in more than one slot.
    for (int slot = 0; slot < kGlobalManagerCount; ++slot)
    {
        if (GetGlobalManagerByIndex(slot) == this)
            SetGlobalManager(slot, nullptr);
    }
}
