/*
 * Hands each draw to the engine's generator and keeps no seed or state here, so every call moves
 * on a sequence shared with other users. Scalars come back as return values, while vectors and
 * rotations are written through a pointer to a local.
 */
#include "Scripts/OrvixEngine/Random.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::Quaternion;
using OrvixEngine::Random;
using OrvixEngine::Vector3;

namespace
{
ScriptBinding<float(float, float)> s_RangeFloat(
    "OrvixEngine.Random::Range(System.Single,System.Single)");
ScriptBinding<std::int32_t(std::int32_t, std::int32_t)> s_RandomRangeInt(
    "OrvixEngine.Random::RandomRangeInt(System.Int32,System.Int32)");
ScriptBinding<float()> s_GetValue("OrvixEngine.Random::get_value()");
ScriptBinding<void(Vector3*)> s_GetInsideUnitSphere(
    "OrvixEngine.Random::INTERNAL_get_insideUnitSphere(OrvixEngine.Vector3&)");
ScriptBinding<void(Vector3*)> s_GetOnUnitSphere(
    "OrvixEngine.Random::INTERNAL_get_onUnitSphere(OrvixEngine.Vector3&)");
ScriptBinding<void(Quaternion*)> s_GetRotation(
    "OrvixEngine.Random::INTERNAL_get_rotation(OrvixEngine.Quaternion&)");
} // namespace

float Random::Range(float min, float max)
{
    return s_RangeFloat(min, max);
}

// Goes through RandomRangeInt because the integer form has no binding called Range; the two names
// give the same draw.
std::int32_t Random::Range(std::int32_t min, std::int32_t max)
{
    return RandomRangeInt(min, max);
}

std::int32_t Random::RandomRangeInt(std::int32_t min, std::int32_t max)
{
    return s_RandomRangeInt(min, max);
}

float Random::get_value()
{
    return s_GetValue();
}

Vector3 Random::get_insideUnitSphere()
{
    // The binding returns nothing and fills the point in place, so the local has to exist before
    // the call.
    Vector3 point{};
    s_GetInsideUnitSphere(&point);
    return point;
}

Vector3 Random::get_onUnitSphere()
{
    Vector3 point{};
    s_GetOnUnitSphere(&point);
    return point;
}

Quaternion Random::get_rotation()
{
    // The braces give all zeros, not the identity rotation; the value is a rotation only once the
    // binding has written it.
    Quaternion rotation{};
    s_GetRotation(&rotation);
    return rotation;
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::Random, "OrvixEngine.dll", "OrvixEngine")
{
    using R = OrvixEngine::Random;
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    // The argument types choose the overload, and the upper bound differs with it: Range(0, 10)
    // yields 0 to 9, while Range(0.0f, 10.0f) can reach 10.
    builder.Method<static_cast<float (*)(float, float)>(&R::Range)>("Range");
    builder.Method<static_cast<std::int32_t (*)(std::int32_t, std::int32_t)>(&R::Range)>("Range");
    ORVIX_METHODS(RandomRangeInt, get_value, get_insideUnitSphere, get_onUnitSphere,
                  get_rotation);
}
} // namespace
