// The player's rank shown as one badge of a row: every badge of the array
// off, the one of the rank on and turning one full turn per 2.5 s until its
// tweens are ended. Used by the rank-up popup and the collection popup.
// Main thread only.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"

#include <cstdint>

namespace OrvixEngine
{
struct Transform;
}

namespace Kelvandor
{
struct RankBadges
{
    static constexpr float kTurnSeconds = 2.5f;

    // The badge of `index`, alone and spinning; null with one warning when
    // the array has no badge there (every badge stays off).
    static OrvixEngine::Transform* ShowSpinning(ScriptArray<OrvixEngine::Transform*>* badges,
                                                std::int32_t index);
};
} // namespace Kelvandor
