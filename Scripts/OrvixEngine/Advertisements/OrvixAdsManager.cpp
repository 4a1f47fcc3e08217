/*
 * Gives script code the ads settings by forwarding each static method to a native binding. Nothing
 * is cached, so each call asks the engine again. Yes-or-no answers come back as 32-bit integers,
 * and any nonzero value is read as true.
 */
#include "Scripts/OrvixEngine/Advertisements/OrvixAdsManager.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::Advertisements::OrvixAdsManager;

namespace
{
ScriptBinding<std::int32_t()> s_AdsEnabled("OrvixEngine.Advertisements.OrvixAdsManager::get_enabled()");
// The platform travels as a plain integer in both the string and the template arguments, so no
// conversion is needed on the way in.
ScriptBinding<std::int32_t(std::int32_t)> s_AdsIsPlatformEnabled(
    "OrvixEngine.Advertisements.OrvixAdsManager::IsPlatformEnabled(System.Int32)");
ScriptBinding<std::int32_t()> s_AdsInitializeOnStartup(
    "OrvixEngine.Advertisements.OrvixAdsManager::get_initializeOnStartup()");
ScriptBinding<std::int32_t()> s_AdsTestMode("OrvixEngine.Advertisements.OrvixAdsManager::get_testMode()");
ScriptBinding<System::String*(std::int32_t)> s_AdsGetGameId(
    "OrvixEngine.Advertisements.OrvixAdsManager::GetGameId(System.Int32)");
} // namespace

bool OrvixAdsManager::get_enabled()
{
    return s_AdsEnabled() != 0;
}

bool OrvixAdsManager::IsPlatformEnabled(std::int32_t platform)
{
    return s_AdsIsPlatformEnabled(platform) != 0;
}

bool OrvixAdsManager::get_initializeOnStartup()
{
    return s_AdsInitializeOnStartup() != 0;
}

bool OrvixAdsManager::get_testMode()
{
    return s_AdsTestMode() != 0;
}

System::String* OrvixAdsManager::GetGameId(std::int32_t platform)
{
    // The platform is not checked here; the binding decides what an unsupported one gives.
    return s_AdsGetGameId(platform);
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::Advertisements::OrvixAdsManager, "OrvixEngine.dll", "OrvixEngine.Advertisements")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    // Listed with the binding macro, as each of these methods does nothing but forward to its
    // ScriptBinding.
    ORVIX_BINDING_METHODS(get_enabled, IsPlatformEnabled, get_initializeOnStartup, get_testMode, GetGameId);
}
} // namespace
