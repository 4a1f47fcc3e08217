// Native bodies of OrvixEngine.RenderSettings: the fog fields as stored
// (the mode also while fog is off); zero without render settings.
#include "Runtime/Lighting/RenderSettings/RenderSettings.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <cstdint>

namespace
{
// Lets scripts read four fog values from the current render settings. Each getter fetches the
// settings object anew and answers zero when there is none, so no state is kept between calls. The
// registration functions pair each getter with its managed name, and the table at the end passes
// them to the registration list.
std::int32_t RenderSettingsGetFogModeBody()
{
    const RenderSettings* settings = GetRenderSettings();
    // A caller cannot tell this fallback from a stored mode of 0.
    return settings != nullptr ? settings->GetFogMode() : 0;
}

float RenderSettingsGetFogDensityBody()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->GetFogDensity() : 0.0f;
}

float RenderSettingsGetFogStartDistanceBody()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->GetLinearFogStart() : 0.0f;
}

float RenderSettingsGetFogEndDistanceBody()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->GetLinearFogEnd() : 0.0f;
}

// The cast drops the body's signature, so the compiler cannot notice a parameter or return type
// that differs from the managed declaration; the two have to be kept in step by hand.
void Register_OrvixEngine_RenderSettings_get_fogMode()
{
    AddInternalCall("OrvixEngine.RenderSettings::get_fogMode",
                    reinterpret_cast<const void*>(&RenderSettingsGetFogModeBody));
}

void Register_OrvixEngine_RenderSettings_get_fogDensity()
{
    AddInternalCall("OrvixEngine.RenderSettings::get_fogDensity",
                    reinterpret_cast<const void*>(&RenderSettingsGetFogDensityBody));
}

void Register_OrvixEngine_RenderSettings_get_fogStartDistance()
{
    AddInternalCall("OrvixEngine.RenderSettings::get_fogStartDistance",
                    reinterpret_cast<const void*>(&RenderSettingsGetFogStartDistanceBody));
}

void Register_OrvixEngine_RenderSettings_get_fogEndDistance()
{
    AddInternalCall("OrvixEngine.RenderSettings::get_fogEndDistance",
                    reinterpret_cast<const void*>(&RenderSettingsGetFogEndDistanceBody));
}

const ScriptBindingRegistrationFunction kRenderSettingsBindings[] = {
    &Register_OrvixEngine_RenderSettings_get_fogMode,
    &Register_OrvixEngine_RenderSettings_get_fogDensity,
    &Register_OrvixEngine_RenderSettings_get_fogStartDistance,
    &Register_OrvixEngine_RenderSettings_get_fogEndDistance,
};
// Takes only what the table lists, so a new getter must be added there too.
const ScriptBindingRegistrationList s_RenderSettingsBindings(kRenderSettingsBindings);
} // namespace
