// The typed getters of the settings managers that report a missing manager.
#pragma once

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"

// The slot's manager; null after a report naming what is missing.
template <class T> T* GetSettingsManagerOrReport(int slot, const char* missing)
{
    T* manager = GetGlobalManagerAs<T>(slot);
    ORVIX_CHECK(manager != nullptr, nullptr, "There are no %s", missing);
    return manager;
}
