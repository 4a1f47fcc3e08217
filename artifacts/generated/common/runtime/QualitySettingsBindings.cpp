// Native bodies of OrvixEngine.QualitySettings.
#include "Runtime/Services/Settings/PlayerSettings.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <cstdint>

namespace
{
// The project's colour space as the device can show it: linear only where
// the graphics capabilities allow it; gamma without player settings.
std::int32_t QualitySettingsGetActiveColorSpaceBody()
{
    const PlayerSettings* settings = GetPlayerSettingsIfExists();
    return settings != nullptr ? settings->GetColorSpaceForDevice() : 0;
}

void Register_OrvixEngine_QualitySettings_get_activeColorSpace()
{
    AddInternalCall("OrvixEngine.QualitySettings::get_activeColorSpace",
                    reinterpret_cast<const void*>(&QualitySettingsGetActiveColorSpaceBody));
}

const ScriptBindingRegistrationFunction kQualitySettingsBindings[] = {
    &Register_OrvixEngine_QualitySettings_get_activeColorSpace,
};
const ScriptBindingRegistrationList s_QualitySettingsBindings(kQualitySettingsBindings);
} // namespace
