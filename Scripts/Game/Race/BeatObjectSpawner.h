// Places pooled beat objects in the lanes. So far only the live count of hit
// effects, which the hit effects lower as they go back to the pool.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace Kelvandor
{
struct BeatObjectSpawner : OrvixEngine::MonoBehaviour
{
    static inline std::int32_t hitEffectCount;
};
} // namespace Kelvandor
