// OrvixEngine.QueryTriggerInteraction: whether a physics query hits trigger
// colliders. Passed to the engine unchanged.
#pragma once

#include <cstdint>

namespace OrvixEngine
{
enum class QueryTriggerInteraction : std::int32_t
{
    // The physics manager's setting decides.
    UseGlobal = 0,
    Ignore = 1,
    Collide = 2,
};
} // namespace OrvixEngine
