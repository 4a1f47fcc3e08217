// The player's shop progress. So far only the selected racer, an index into
// the catalogue's racer list that the racer hand-over reads; the owned items,
// upgrades and their saving come with the shop's progress.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace Kelvandor
{
struct ProgressManager : OrvixEngine::MonoBehaviour
{
    // The manager that woke last.
    static inline ProgressManager* Instance;

    // Not saved; 0 at start.
    std::int32_t selectedRacer;

    void Awake();
};
} // namespace Kelvandor
