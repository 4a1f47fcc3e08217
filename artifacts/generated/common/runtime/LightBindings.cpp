// Native bodies of OrvixEngine.Light.
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

namespace
{
// The color comes back through the caller's address instead of as a return value, so result must
// point at storage for a whole ColorRGBAf.
void LightGetColorBody(ScriptingObjectPtr self, ColorRGBAf* result)
{
    *result = NativeFromScriptingWrapperChecked<Light>(self)->GetColor();
}

// The color is read through the pointer with no null test here, so the caller has to supply a live
// ColorRGBAf for the length of the call.
void LightSetColorBody(ScriptingObjectPtr self, const ColorRGBAf* color)
{
    NativeFromScriptingWrapperChecked<Light>(self)->SetColor(*color);
}

float LightGetIntensityBody(ScriptingObjectPtr self)
{
    return NativeFromScriptingWrapperChecked<Light>(self)->GetIntensity();
}

// The light clamps to 0..8 and recomputes what the intensity feeds.
void LightSetIntensityBody(ScriptingObjectPtr self, float intensity)
{
    NativeFromScriptingWrapperChecked<Light>(self)->SetIntensity(intensity);
}

float LightGetShadowStrengthBody(ScriptingObjectPtr self)
{
    return NativeFromScriptingWrapperChecked<Light>(self)->GetShadowStrength();
}

// The strength goes on exactly as the script gave it; this body applies no range of its own.
void LightSetShadowStrengthBody(ScriptingObjectPtr self, float strength)
{
    NativeFromScriptingWrapperChecked<Light>(self)->SetShadowStrength(strength);
}

void LightSetShadowBiasBody(ScriptingObjectPtr self, float bias)
{
    NativeFromScriptingWrapperChecked<Light>(self)->SetShadowBias(bias);
}

// The cast to const void* drops the body's signature, so nothing here checks that its parameters
// and return type agree with the managed declaration of this name. Change the two together.
void Register_OrvixEngine_Light_INTERNAL_get_color()
{
    AddInternalCall("OrvixEngine.Light::INTERNAL_get_color",
                    reinterpret_cast<const void*>(&LightGetColorBody));
}
void Register_OrvixEngine_Light_INTERNAL_set_color()
{
    AddInternalCall("OrvixEngine.Light::INTERNAL_set_color",
                    reinterpret_cast<const void*>(&LightSetColorBody));
}
void Register_OrvixEngine_Light_get_intensity()
{
    AddInternalCall("OrvixEngine.Light::get_intensity",
                    reinterpret_cast<const void*>(&LightGetIntensityBody));
}
void Register_OrvixEngine_Light_set_intensity()
{
    AddInternalCall("OrvixEngine.Light::set_intensity",
                    reinterpret_cast<const void*>(&LightSetIntensityBody));
}
void Register_OrvixEngine_Light_get_shadowStrength()
{
    AddInternalCall("OrvixEngine.Light::get_shadowStrength",
                    reinterpret_cast<const void*>(&LightGetShadowStrengthBody));
}
void Register_OrvixEngine_Light_set_shadowStrength()
{
    AddInternalCall("OrvixEngine.Light::set_shadowStrength",
                    reinterpret_cast<const void*>(&LightSetShadowStrengthBody));
}
void Register_OrvixEngine_Light_set_shadowBias()
{
    AddInternalCall("OrvixEngine.Light::set_shadowBias",
                    reinterpret_cast<const void*>(&LightSetShadowBiasBody));
}

// A Register function takes effect through this table, so a new binding needs its body, its
// Register function and an entry here.
const ScriptBindingRegistrationFunction kLightBindings[] = {
    &Register_OrvixEngine_Light_INTERNAL_get_color,
    &Register_OrvixEngine_Light_INTERNAL_set_color,
    &Register_OrvixEngine_Light_get_intensity,
    &Register_OrvixEngine_Light_set_intensity,
    &Register_OrvixEngine_Light_get_shadowStrength,
    &Register_OrvixEngine_Light_set_shadowStrength,
    &Register_OrvixEngine_Light_set_shadowBias,
};
// The table holds nothing but function addresses, which are constant data, so it is already filled
// when this namespace-scope object is constructed from it.
const ScriptBindingRegistrationList s_LightBindings(kLightBindings);
} // namespace
