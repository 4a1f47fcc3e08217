/*
 * Turns two optional keys of the information property list into a SocialProfileConfig and hands it
 * to the social-profile service. ApplySocialProfileSettings fetches the list and configures the
 * service; ReadSocialProfileSettings does the parsing and logs what it refuses. Each key is judged
 * by itself, so a bad one keeps its defaults while the other still takes effect.
 */
#include "Classes/SocialProfile/SocialProfileSettings.h"

#include "Platform/UIKit/PropertyList.h"
#include "Runtime/Base/Log/LogAssert.h"

#include <cstdint>
#include <limits>
#include <string>

namespace
{
// key, then what was wrong and what is used instead. Appended in place: GCC
// 12 takes the temporaries of a + chain here for an out-of-bounds copy.
void ReportIgnored(const char* key, const char* consequence)
{
    std::string message = "\"";
    message += key;
    message += "\" ";
    message += consequence;
    ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, 0);
}

// Four integers in the 32-bit range, else false.
bool ReadProviders(const PlistValue& value, std::int32_t (&providers)[kSocialProviderSettingCount])
{
    if (value.GetKind() != PlistValue::kArray || value.Count() != kSocialProviderSettingCount)
        return false;
    // Values gather here first, so a bad fourth item cannot leave the caller's array half
    // overwritten: on false, providers still holds its defaults.
    std::int32_t read[kSocialProviderSettingCount] = {};
    for (int i = 0; i < kSocialProviderSettingCount; ++i)
    {
        const PlistValue& item = value.At(static_cast<std::size_t>(i));
        if (item.GetKind() != PlistValue::kInteger)
            return false;
        const std::int64_t number = item.AsInteger(0);
        // Checked while still 64 bits wide; 2147483648 is refused here instead of changing value
        // in the cast below.
        if (number < std::numeric_limits<std::int32_t>::min() ||
            number > std::numeric_limits<std::int32_t>::max())
            return false;
        read[i] = static_cast<std::int32_t>(number);
    }
    for (int i = 0; i < kSocialProviderSettingCount; ++i)
        providers[i] = read[i];
    return true;
}
} // namespace

SocialProfileConfig ReadSocialProfileSettings(const PlistValue& info)
{
    SocialProfileConfig config;
    if (const PlistValue* endpoint = info.Find(kSocialEndpointInfoKey))
    {
        const std::string* text = endpoint->GetKind() == PlistValue::kString ? endpoint->AsString() : nullptr;
        std::string address = text != nullptr ? *text : "";
        // Trailing slashes go before the check, so "a/b//" is tested and stored as "a/b".
        while (!address.empty() && address.back() == '/')
            address.pop_back();
        if (IsSocialEndpointAddress(address))
        {
            // The back end changes only together with a usable endpoint, never alone.
            config.backend = kSocialBackendHttp;
            config.endpoint = address;
        }
        else
            ReportIgnored(kSocialEndpointInfoKey,
                          "is not an absolute http(s) address; the social service stays unavailable");
    }
    if (const PlistValue* providers = info.Find(kSocialProvidersInfoKey))
    {
        if (!ReadProviders(*providers, config.providers))
            ReportIgnored(kSocialProvidersInfoKey, "is not a list of four integers; every provider is 0");
    }
    return config;
}

void ApplySocialProfileSettings()
{
    ConfigureSocialProfile(ReadSocialProfileSettings(GetInfoPropertyList()));
}
