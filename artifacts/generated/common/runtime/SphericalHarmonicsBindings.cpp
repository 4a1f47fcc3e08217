// Native bodies of OrvixEngine.Rendering.SphericalHarmonicsL2: the managed
// value has the native layout (27 floats, channel-major) and arrives by
// address. Any thread that runs script code.
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/SphericalHarmonics/SphericalHarmonicsL2.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

// With four-byte floats this is 27 * 4 = 108 bytes. The bodies below work directly on the managed
// value's memory, so a larger native type would reach past its end. The check covers the size
// only; a change in the order of the coefficients would still compile.
static_assert(sizeof(SphericalHarmonicsL2) == 27 * sizeof(float), "the managed value's layout");

namespace
{
// Changes the caller's value in place through its address, so there is no result to copy back.
void SphericalHarmonicsClearBody(SphericalHarmonicsL2* sh)
{
    sh->SetZero();
}

// Alpha is not used.
void SphericalHarmonicsAddAmbientBody(const ColorRGBAf* color, SphericalHarmonicsL2* sh)
{
    sh->AddAmbientLight(*color);
}

// The colour arrives already scaled by the managed side.
void SphericalHarmonicsAddDirectionalBody(const Vector3f* direction, const ColorRGBAf* color,
                                          SphericalHarmonicsL2* sh)
{
    // Direction and colour are passed on as they come; neither is normalised or scaled at this
    // point.
    sh->AddDirectionalLight(*direction, *color);
}

// The INTERNAL_CALL_ part belongs to the registered name and must match the managed declaration
// exactly.
void Register_OrvixEngine_Rendering_SphericalHarmonicsL2_INTERNAL_CALL_ClearInternal()
{
    AddInternalCall("OrvixEngine.Rendering.SphericalHarmonicsL2::INTERNAL_CALL_ClearInternal",
                    reinterpret_cast<const void*>(&SphericalHarmonicsClearBody));
}
void Register_OrvixEngine_Rendering_SphericalHarmonicsL2_INTERNAL_CALL_AddAmbientLightInternal()
{
    AddInternalCall("OrvixEngine.Rendering.SphericalHarmonicsL2::INTERNAL_CALL_AddAmbientLightInternal",
                    reinterpret_cast<const void*>(&SphericalHarmonicsAddAmbientBody));
}
void Register_OrvixEngine_Rendering_SphericalHarmonicsL2_INTERNAL_CALL_AddDirectionalLightInternal()
{
    AddInternalCall("OrvixEngine.Rendering.SphericalHarmonicsL2::INTERNAL_CALL_AddDirectionalLightInternal",
                    reinterpret_cast<const void*>(&SphericalHarmonicsAddDirectionalBody));
}

// One entry for each operation on the value: clear, ambient and directional.
const ScriptBindingRegistrationFunction kSphericalHarmonicsBindings[] = {
    &Register_OrvixEngine_Rendering_SphericalHarmonicsL2_INTERNAL_CALL_ClearInternal,
    &Register_OrvixEngine_Rendering_SphericalHarmonicsL2_INTERNAL_CALL_AddAmbientLightInternal,
    &Register_OrvixEngine_Rendering_SphericalHarmonicsL2_INTERNAL_CALL_AddDirectionalLightInternal,
};
// Being a namespace-scope object, the list takes the table when its constructor runs at static
// initialisation.
const ScriptBindingRegistrationList s_SphericalHarmonicsBindings(kSphericalHarmonicsBindings);
} // namespace
