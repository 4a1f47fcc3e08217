// Native bodies of OrvixEngine.QualitySettings over the quality settings
// manager: the level names, the current level (set, stepped up and down,
// clamped by the settings), the current level's shadow distance and
// anti-aliasing, and the colour space. Without the manager the getters
// answer empty values and the setters do nothing. Main thread.
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Services/Settings/PlayerSettings.h"
#include "Runtime/Services/Settings/QualitySettings.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <cstdint>
#include <string>
#include <vector>

namespace
{
// A missing manager is turned into an empty vector, so the conversion helper runs in both cases
// and script receives whatever it makes of zero names, not a special null from here.
ScriptingArrayPtr QualitySettingsGetNamesBody()
{
    const QualitySettings* settings = GetQualitySettingsIfExists();
    return StringVectorToScriptArray(settings != nullptr ? settings->GetLevelNames() : std::vector<std::string>());
}

// The fallback 0 can also be a real level index, so this answer alone does not tell script whether
// the manager exists.
std::int32_t QualitySettingsGetQualityLevelBody()
{
    const QualitySettings* settings = GetQualitySettingsIfExists();
    return settings != nullptr ? settings->GetCurrentIndex() : 0;
}

// The flag comes over as a 32-bit integer, and any non-zero value means true. The index is passed
// on unchecked because the settings do the clamping.
void QualitySettingsSetQualityLevelBody(std::int32_t index, std::int32_t applyExpensiveChanges)
{
    if (QualitySettings* settings = GetQualitySettingsIfExists())
        settings->SetCurrentLevel(index, applyExpensiveChanges != 0);
}

// Goes through the same SetCurrentLevel as a direct choice, so it needs no upper limit of its own.
// With six levels and index 5 current, it asks for 6 and the clamp leaves 5.
void QualitySettingsIncreaseLevelBody(std::int32_t applyExpensiveChanges)
{
    if (QualitySettings* settings = GetQualitySettingsIfExists())
        settings->SetCurrentLevel(settings->GetCurrentIndex() + 1, applyExpensiveChanges != 0);
}

// The mirror of the step up: at index 0 it asks for -1, which the clamp brings back to 0. The
// index must therefore stay signed.
void QualitySettingsDecreaseLevelBody(std::int32_t applyExpensiveChanges)
{
    if (QualitySettings* settings = GetQualitySettingsIfExists())
        settings->SetCurrentLevel(settings->GetCurrentIndex() - 1, applyExpensiveChanges != 0);
}

// The distance is forwarded as given, with no range test here. It concerns the current level, so a
// later level change can bring a different distance into force.
void QualitySettingsSetShadowDistanceBody(float distance)
{
    if (QualitySettings* settings = GetQualitySettingsIfExists())
        settings->WriteShadowDistance(distance);
}

// The sample count is likewise forwarded untouched, which leaves the handling of unsupported
// counts to the settings object.
void QualitySettingsSetAntiAliasingBody(std::int32_t samples)
{
    if (QualitySettings* settings = GetQualitySettingsIfExists())
        settings->ChangeAntiAliasing(samples);
}

// The project's colour space as the device can show it: linear only where
// the graphics capabilities allow it; gamma without player settings.
std::int32_t QualitySettingsGetActiveColorSpaceBody()
{
    // This getter reads the player settings, not the quality manager used by the others, so it can
    // answer properly even while that manager is absent. The 0 is the gamma value.
    const PlayerSettings* settings = GetPlayerSettingsIfExists();
    return settings != nullptr ? settings->GetColorSpaceForDevice() : 0;
}

// One member name produces both the function name and the script name: get_names becomes
// Register_OrvixEngine_QualitySettings_get_names and, as text,
// "OrvixEngine.QualitySettings::get_names". The first argument must therefore be spelt exactly
// like the script method, while the body can have any name.
#define ORVIX_QUALITY_BINDING(member, body)                                                            \
    void Register_OrvixEngine_QualitySettings_##member()                                               \
    {                                                                                                  \
        AddInternalCall("OrvixEngine.QualitySettings::" #member, reinterpret_cast<const void*>(&body)); \
    }

// Each line only defines a Register function. It takes effect through its entry in the table
// below, so adding a binding means editing both places.
ORVIX_QUALITY_BINDING(get_names, QualitySettingsGetNamesBody)
ORVIX_QUALITY_BINDING(GetQualityLevel, QualitySettingsGetQualityLevelBody)
ORVIX_QUALITY_BINDING(SetQualityLevel, QualitySettingsSetQualityLevelBody)
ORVIX_QUALITY_BINDING(IncreaseLevel, QualitySettingsIncreaseLevelBody)
ORVIX_QUALITY_BINDING(DecreaseLevel, QualitySettingsDecreaseLevelBody)
ORVIX_QUALITY_BINDING(set_shadowDistance, QualitySettingsSetShadowDistanceBody)
ORVIX_QUALITY_BINDING(set_antiAliasing, QualitySettingsSetAntiAliasingBody)
ORVIX_QUALITY_BINDING(get_activeColorSpace, QualitySettingsGetActiveColorSpaceBody)
#undef ORVIX_QUALITY_BINDING

const ScriptBindingRegistrationFunction kQualitySettingsBindings[] = {
    &Register_OrvixEngine_QualitySettings_get_names,
    &Register_OrvixEngine_QualitySettings_GetQualityLevel,
    &Register_OrvixEngine_QualitySettings_SetQualityLevel,
    &Register_OrvixEngine_QualitySettings_IncreaseLevel,
    &Register_OrvixEngine_QualitySettings_DecreaseLevel,
    &Register_OrvixEngine_QualitySettings_set_shadowDistance,
    &Register_OrvixEngine_QualitySettings_set_antiAliasing,
    &Register_OrvixEngine_QualitySettings_get_activeColorSpace,
};
// Passes the table on during static initialisation, before any quality manager needs to exist: the
// bodies look the manager up on each call and keep no pointer.
const ScriptBindingRegistrationList s_QualitySettingsBindings(kQualitySettingsBindings);
} // namespace
