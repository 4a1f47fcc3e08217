// Native bodies of OrvixEngine.Random: draws from the engine-wide xorshift
// state (SmallUtilities.h), which every engine user of the generator shares.
#include "Runtime/Base/Math/Quaternionf.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <cmath>
#include <cstdint>

namespace
{
// Each draw advances the shared state, so a script call also changes what other users of the
// generator get next. Results repeat only if the whole sequence of draws repeats.
float RandomRangeBody(float min, float max)
{
    return RandomRangeFloat(GetGlobalRandomState(), min, max);
}

std::int32_t RandomRandomRangeIntBody(std::int32_t min, std::int32_t max)
{
    return RandomRangeInt(GetGlobalRandomState(), min, max);
}

float RandomGetValueBody()
{
    return RandomUnitFloat(GetGlobalRandomState());
}

// A height and an angle, uniform over the sphere's surface.
Vector3f RandomPointOnUnitSphere(RandomState& state)
{
    // Equal slices of height cover equal areas of a sphere, so an evenly drawn z gives even
    // coverage. Draws of 0, 0.5 and 1 map to 1, 0 and -1.
    const float z = 1.0f - 2.0f * RandomUnitFloat(state);
    // The second draw becomes a full turn in radians; 0.25 gives 0.75 of a turn, about 4.71.
    // Swapping it with the height draw would change the points produced from a given state.
    const float angle = (1.0f - RandomUnitFloat(state)) * 6.2831855f;
    // Radius of the circle at that height: z = 0.6 gives 0.8, and the result has length 1. A draw
    // between 0 and 1 keeps the root's argument from going negative.
    const float r = std::sqrt(1.0f - z * z);
    return Vector3f(r * std::cos(angle), r * std::sin(angle), z);
}

void RandomGetOnUnitSphereBody(Vector3f* result)
{
    *result = RandomPointOnUnitSphere(GetGlobalRandomState());
}

void RandomGetInsideUnitSphereBody(Vector3f* result)
{
    // Three draws are taken from this one state, in the order height, angle, radius.
    RandomState& state = GetGlobalRandomState();
    const Vector3f onSphere = RandomPointOnUnitSphere(state);
    // Volume grows with the cube of the radius, so the cube root spreads points evenly instead of
    // crowding them at the centre. A draw of 0.125 gives 0.5, as the half-radius ball holds one
    // eighth of the volume.
    const float radius = std::pow(RandomUnitFloat(state), 0.33333334f);
    *result = Vector3f(onSphere.x * radius, onSphere.y * radius, onSphere.z * radius);
}

// Draws four components between -1 and 1 and scales them to unit length. All four draws are
// consumed even when the identity is answered.
void RandomGetRotationBody(Quaternionf* result)
{
    RandomState& state = GetGlobalRandomState();
    float q[4];
    for (float& component : q)
        component = 1.0f - 2.0f * RandomUnitFloat(state);
    // For (0.5, 0.5, 0.5, -0.5) the length is 1 and the scale -1, giving (-0.5, -0.5, -0.5, 0.5).
    const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    // Guards the division below: a nearly zero quaternion has no usable direction, so the identity
    // rotation is answered.
    if (length < 1e-5f)
    {
        *result = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    // q and -q are one rotation; the one with w >= 0 is answered.
    const float scale = q[3] < 0.0f ? -1.0f / length : 1.0f / length;
    *result = Quaternionf(q[0] * scale, q[1] * scale, q[2] * scale, q[3] * scale);
}

void Register_OrvixEngine_Random_Range()
{
    AddInternalCall("OrvixEngine.Random::Range", reinterpret_cast<const void*>(&RandomRangeBody));
}
void Register_OrvixEngine_Random_RandomRangeInt()
{
    AddInternalCall("OrvixEngine.Random::RandomRangeInt",
                    reinterpret_cast<const void*>(&RandomRandomRangeIntBody));
}
void Register_OrvixEngine_Random_get_value()
{
    AddInternalCall("OrvixEngine.Random::get_value",
                    reinterpret_cast<const void*>(&RandomGetValueBody));
}
// The struct results are written through a pointer parameter, so these bodies return void and the
// script declaration needs a matching by-reference argument.
void Register_OrvixEngine_Random_INTERNAL_get_insideUnitSphere()
{
    AddInternalCall("OrvixEngine.Random::INTERNAL_get_insideUnitSphere",
                    reinterpret_cast<const void*>(&RandomGetInsideUnitSphereBody));
}
void Register_OrvixEngine_Random_INTERNAL_get_onUnitSphere()
{
    AddInternalCall("OrvixEngine.Random::INTERNAL_get_onUnitSphere",
                    reinterpret_cast<const void*>(&RandomGetOnUnitSphereBody));
}
void Register_OrvixEngine_Random_INTERNAL_get_rotation()
{
    AddInternalCall("OrvixEngine.Random::INTERNAL_get_rotation",
                    reinterpret_cast<const void*>(&RandomGetRotationBody));
}

const ScriptBindingRegistrationFunction kRandomBindings[] = {
    &Register_OrvixEngine_Random_Range,
    &Register_OrvixEngine_Random_RandomRangeInt,
    &Register_OrvixEngine_Random_get_value,
    &Register_OrvixEngine_Random_INTERNAL_get_insideUnitSphere,
    &Register_OrvixEngine_Random_INTERNAL_get_onUnitSphere,
    &Register_OrvixEngine_Random_INTERNAL_get_rotation,
};
// Only registers the bodies; no random number is drawn during static initialisation.
const ScriptBindingRegistrationList s_RandomBindings(kRandomBindings);
} // namespace
