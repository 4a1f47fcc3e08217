// The start scene's boot behaviour: it holds the loaded data tables the rest
// of the game reads through its static instance.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace Kelvandor
{
struct LevelSet;
struct RaceTuningTable;
struct ShopCatalogue;
struct EffectsTable;
struct RewardConfig;

struct BootLoader : OrvixEngine::MonoBehaviour
{
    // The loader that woke last.
    static inline BootLoader* instance;

    LevelSet* dataTable1;
    RaceTuningTable* dataTable2;
    ShopCatalogue* dataTable3;
    EffectsTable* dataTable4;
    RewardConfig* dataTable5;

    void Awake();
};
} // namespace Kelvandor
