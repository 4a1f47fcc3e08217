// The menu's row of racer items. So far the key of the current item and the
// hand-over of the chosen racer to the race; the row itself, its steps,
// showcase and paint come with the item selection on this same class. Main
// thread only.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace OrvixEngine
{
struct GameObject;
}

namespace Kelvandor
{
struct ItemCarousel : OrvixEngine::MonoBehaviour
{
    static System::String* MissingRacerEntryError()
    {
        return ORVIX_STR("No racer entry for the selected racer ");
    }

    static inline ItemCarousel* instance;

    std::int32_t currentIndex;
    System::String* currentKey;

    void Awake();
    // cached: the key taken last; otherwise the name of the catalogue's
    // item at currentIndex.
    System::String* GetCurrentKey(bool cached);
    // Hands the selected racer's definition and speed to the race. Returns the
    // chosen item model; none until the row is built.
    OrvixEngine::GameObject* ConfirmSelection();
};
} // namespace Kelvandor
