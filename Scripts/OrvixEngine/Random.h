// OrvixEngine.Random: draws from the engine's one random generator (shared
// with every engine user of it). Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace OrvixEngine
{
struct Random : System::Object
{
    // Both ends reachable, in either order.
    static float Range(float min, float max);
    // From min toward max, max excluded; min when they are equal.
    static std::int32_t Range(std::int32_t min, std::int32_t max);
    static std::int32_t RandomRangeInt(std::int32_t min, std::int32_t max);
    // 0..1, both ends reachable.
    static float get_value();
    static Vector3 get_insideUnitSphere();
    static Vector3 get_onUnitSphere();
    // A unit quaternion with w >= 0.
    static Quaternion get_rotation();
};
} // namespace OrvixEngine
