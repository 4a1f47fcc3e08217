// Native bodies of OrvixEngine.Advertisements.OrvixAdsManager (the ads
// settings) and OrvixAdsInternal (the shell's ad bridge).
#include "Classes/Ads/AdsBridge.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Services/Settings/OrvixAdsSettings.h"
#include "Runtime/Services/Settings/RuntimePlatform.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <cstdint>
#include <string>

namespace
{
// Without settings in the main data ads are off everywhere.
ScriptingBool AdsManagerGetEnabledBody()
{
    // The settings are looked up again on each call and no pointer is kept, so the answer follows
    // the settings object that exists at that moment. The null test comes first and stops the
    // expression before the settings are used.
    const OrvixAdsSettings* settings = GetOrvixAdsSettingsIfExists();
    return settings != nullptr && settings->IsEnabled() ? 1 : 0;
}

// The platform number goes to the settings unchecked, and how unknown numbers are answered is up
// to them. Without settings the answer is 0 for any platform.
ScriptingBool AdsManagerIsPlatformEnabledBody(std::int32_t platform)
{
    const OrvixAdsSettings* settings = GetOrvixAdsSettingsIfExists();
    return settings != nullptr && settings->IsPlatformEnabled(platform) ? 1 : 0;
}

// Missing settings read as "do not initialize", the same answer as when the option is off; a
// script cannot tell the two apart here.
ScriptingBool AdsManagerGetInitializeOnStartupBody()
{
    const OrvixAdsSettings* settings = GetOrvixAdsSettingsIfExists();
    return settings != nullptr && settings->GetInitializeOnStartup() ? 1 : 0;
}

// As with the other switches, missing settings give 0, so test mode is reported as off.
ScriptingBool AdsManagerGetTestModeBody()
{
    const OrvixAdsSettings* settings = GetOrvixAdsSettingsIfExists();
    return settings != nullptr && settings->GetTestMode() ? 1 : 0;
}

// Scripts get the empty string for a platform without a game ID; the
// settings report the error and keep their own placeholder text.
ScriptingStringPtr AdsManagerGetGameIdBody(std::int32_t platform)
{
    const OrvixAdsSettings* settings = GetOrvixAdsSettingsIfExists();
    if (settings == nullptr)
        return ScriptingStringNew("");
    // Asked before the platform is checked, so that the settings get to report their error for a
    // platform without a game ID. Moving this call behind the check would silence that report.
    const std::string gameId = settings->GetGameId(platform);
    // Only these two platforms pass the settings' text on; for any other number it is dropped, so
    // the placeholder does not reach scripts.
    const bool hasGameId = platform == kRuntimePlatformPhonePlayer || platform == kRuntimePlatformAndroid;
    return ScriptingStringNew(hasGameId ? gameId.c_str() : "");
}

// Does nothing, but gives the script method of this name a native body to be bound to.
void AdsInternalRegisterNativeBody() {}

// Hands the call to the ads bridge with the texts as UTF-8. Any nonzero flag counts as true.
void AdsInternalInitBody(ICallString gameId, ScriptingBool testMode, ScriptingBool debugMode,
                         ICallString version)
{
    AdsInit(gameId.ToUTF8(), testMode != 0, debugMode != 0, version.ToUTF8());
}

// The bridge's bool becomes 1 or 0, and is the only sign of success the script gets.
ScriptingBool AdsInternalShowBody(ICallString zoneId, ICallString rewardItemKey, ICallString options)
{
    return AdsShow(zoneId.ToUTF8(), rewardItemKey.ToUTF8(), options.ToUTF8()) ? 1 : 0;
}

ScriptingBool AdsInternalCanShowAdsBody(ICallString zoneId)
{
    return AdsCanShow(zoneId.ToUTF8()) ? 1 : 0;
}

// The flag is a debug switch, not a level number: values such as 1 and 2 have the same effect.
void AdsInternalSetLogLevelBody(ScriptingBool debugMode)
{
    AdsSetLogLevel(debugMode != 0);
}

void AdsInternalSetCampaignDataURLBody(ICallString url)
{
    AdsSetCampaignDataURL(url.ToUTF8());
}

// The text must match the script method's namespace, class and name exactly. The body is passed as
// an untyped pointer, so the compiler cannot compare its parameters and return type with the
// script's declaration; a change to one must be made in the other by hand. The same holds for each
// registration below.
void Register_OrvixAdsManager_get_enabled()
{
    AddInternalCall("OrvixEngine.Advertisements.OrvixAdsManager::get_enabled",
                    reinterpret_cast<const void*>(&AdsManagerGetEnabledBody));
}
void Register_OrvixAdsManager_IsPlatformEnabled()
{
    AddInternalCall("OrvixEngine.Advertisements.OrvixAdsManager::IsPlatformEnabled",
                    reinterpret_cast<const void*>(&AdsManagerIsPlatformEnabledBody));
}
void Register_OrvixAdsManager_get_initializeOnStartup()
{
    AddInternalCall("OrvixEngine.Advertisements.OrvixAdsManager::get_initializeOnStartup",
                    reinterpret_cast<const void*>(&AdsManagerGetInitializeOnStartupBody));
}
void Register_OrvixAdsManager_get_testMode()
{
    AddInternalCall("OrvixEngine.Advertisements.OrvixAdsManager::get_testMode",
                    reinterpret_cast<const void*>(&AdsManagerGetTestModeBody));
}
void Register_OrvixAdsManager_GetGameId()
{
    AddInternalCall("OrvixEngine.Advertisements.OrvixAdsManager::GetGameId",
                    reinterpret_cast<const void*>(&AdsManagerGetGameIdBody));
}
void Register_OrvixAdsInternal_RegisterNative()
{
    AddInternalCall("OrvixEngine.Advertisements.OrvixAdsInternal::RegisterNative",
                    reinterpret_cast<const void*>(&AdsInternalRegisterNativeBody));
}
void Register_OrvixAdsInternal_Init()
{
    AddInternalCall("OrvixEngine.Advertisements.OrvixAdsInternal::Init",
                    reinterpret_cast<const void*>(&AdsInternalInitBody));
}
void Register_OrvixAdsInternal_Show()
{
    AddInternalCall("OrvixEngine.Advertisements.OrvixAdsInternal::Show",
                    reinterpret_cast<const void*>(&AdsInternalShowBody));
}
void Register_OrvixAdsInternal_CanShowAds()
{
    AddInternalCall("OrvixEngine.Advertisements.OrvixAdsInternal::CanShowAds",
                    reinterpret_cast<const void*>(&AdsInternalCanShowAdsBody));
}
void Register_OrvixAdsInternal_SetLogLevel()
{
    AddInternalCall("OrvixEngine.Advertisements.OrvixAdsInternal::SetLogLevel",
                    reinterpret_cast<const void*>(&AdsInternalSetLogLevelBody));
}
void Register_OrvixAdsInternal_SetCampaignDataURL()
{
    AddInternalCall("OrvixEngine.Advertisements.OrvixAdsInternal::SetCampaignDataURL",
                    reinterpret_cast<const void*>(&AdsInternalSetCampaignDataURLBody));
}

// A new binding needs a body, a Register function and an entry here; without the entry its
// function is not handed to the registration list.
const ScriptBindingRegistrationFunction kAdvertisementsBindings[] = {
    &Register_OrvixAdsManager_get_enabled,
    &Register_OrvixAdsManager_IsPlatformEnabled,
    &Register_OrvixAdsManager_get_initializeOnStartup,
    &Register_OrvixAdsManager_get_testMode,
    &Register_OrvixAdsManager_GetGameId,
    &Register_OrvixAdsInternal_RegisterNative,
    &Register_OrvixAdsInternal_Init,
    &Register_OrvixAdsInternal_Show,
    &Register_OrvixAdsInternal_CanShowAds,
    &Register_OrvixAdsInternal_SetLogLevel,
    &Register_OrvixAdsInternal_SetCampaignDataURL,
};
// Hands the table over when this namespace-scope object is constructed. The table holds only
// constant function addresses, so it is already filled by then.
const ScriptBindingRegistrationList s_AdvertisementsBindings(kAdvertisementsBindings);
} // namespace
