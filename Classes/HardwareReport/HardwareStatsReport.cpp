/*
 * Sends a form-encoded summary of the device and the application to a configured endpoint, at most
 * once per stored preference. The settings have to be set before the send, which checks the gate
 * and the endpoint, marks the report as done, gathers the facts, builds the body and creates the
 * request. Building works only from the facts and the integrity string, apart from the platform
 * number and engine version it looks up itself. The settings and the request live in file-level
 * variables without a lock, and the request stays held until it is released or replaced.
 */
#include "Classes/HardwareReport/HardwareStatsReport.h"

#include "Platform/UIKit/DeviceInfo.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/SerializedFile/SerializedFileFormat.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Services/CommandLine/CommandLine.h"
#include "Runtime/Services/CommandLine/MessageDigest.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Runtime/Services/Settings/BuildSettings.h"
#include "Runtime/Services/Settings/PlayerSettings.h"
#include "Runtime/Services/Settings/RuntimePlatform.h"
#include "Runtime/Services/Settings/ScreenManager.h"
#include "Runtime/Services/WWW/WWW.h"


#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
HardwareStatsSettings s_StatsSettings;

// Gives the reference back through Release instead of deleting the object. unique_ptr does not
// call it for a null pointer, so no check is needed here.
struct WWWReleaser
{
    void operator()(WWW* request) const { request->Release(); }
};
// The request holder: one reference kept while the process runs.
std::unique_ptr<WWW, WWWReleaser> s_StatsRequest;

constexpr char kStatsHexDigits[] = "0123456789abcdef";

// True for control bytes, for everything above 0x7E and for the listed punctuation. The range test
// comes first, so a zero byte never reaches strchr, which would match it against the list's
// terminator.
bool IsReservedFormByte(unsigned char byte)
{
    return byte < 0x20 || byte > 0x7E || std::strchr("@&;:<>=?\"'/\\!#%+", byte) != nullptr;
}

void AppendDecimal(std::string& body, const char* key, int value)
{
    // The longest int, "-2147483648", takes 12 bytes with its terminator, so 16 are enough.
    char digits[16];
    std::snprintf(digits, sizeof(digits), "%i", value);
    body += key;
    body += digits;
}
} // namespace

void SetHardwareStatsSettings(const HardwareStatsSettings& settings)
{
    s_StatsSettings = settings;
}

const HardwareStatsSettings& GetHardwareStatsSettings()
{
    return s_StatsSettings;
}

// Works byte by byte, so a multi-byte UTF-8 character becomes several escapes. A space turns into
// '+', and a real '+' is escaped to keep the two apart: "a b+c" gives "a+b%2bc".
std::string UrlEscapeFormValue(const std::string& value)
{
    std::string escaped;
    escaped.reserve(value.size() + value.size() / 2);
    for (const char c : value)
    {
        // A plain char may be signed; without the cast a byte such as 0xC3 could be negative and
        // give a wrong digit index below.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte == ' ')
            escaped += '+';
        else if (IsReservedFormByte(byte))
        {
            escaped += '%';
            escaped += kStatsHexDigits[byte >> 4];
            escaped += kStatsHexDigits[byte & 0x0F];
        }
        else
            escaped += c;
    }
    return escaped;
}

void ComputeMD5(const void* data, std::size_t length, std::uint8_t digest[16])
{
    ComputeMD5Digest(data, length, digest);
}

// Cuts the first occurrence of the driver text, together with the one character before it,
// whatever that is. With "ES 3.0 drv7" and "drv7" the match is at 7, so 5 characters go from index
// 6 and "ES 3.0" remains.
void RemoveDriverText(std::string& versionText, const std::string& driverText)
{
    if (driverText.empty() || driverText.size() > versionText.size())
        return;
    const std::size_t at = versionText.find(driverText);
    // At least one character must remain in front of the removed part; a match at 0 or 1 leaves
    // the text as it was.
    if (at == std::string::npos || at < 2)
        return;
    versionText.erase(at - 1, driverText.size() + 1);
}

// Five bits are always set, giving 0xC0000842; the two capabilities add bits 24 and 25.
std::uint32_t HardwareStatsFlags(bool hasNativeDepthTexture, bool hasNativeShadowMap)
{
    std::uint32_t flags = (1u << 1) | (1u << 6) | (1u << 11) | (1u << 30) | (1u << 31);
    if (hasNativeDepthTexture)
        flags |= 1u << 24;
    if (hasNativeShadowMap)
        flags |= 1u << 25;
    return flags;
}

std::string BuildHardwareStatsBody(const HardwareStatsFacts& facts, const std::string& integrityString)
{
    // The hash covers the raw values, before any escaping, joined without separators and in this
    // fixed order. Changing the order or escaping a value first would change the hash. The
    // integrity string goes into the hash but is not itself written to the body.
    const std::string hashInput = integrityString + facts.vendorIdentifier + facts.operatingSystem +
                                  facts.architecture + facts.rendererName + facts.vendorName +
                                  facts.versionText;
    std::uint8_t digest[16];
    ComputeMD5(hashInput.data(), hashInput.size(), digest);
    // Two lowercase digits for each of the 16 bytes, high half first, plus the terminator: a byte
    // 0x3F becomes "3f".
    char hash[33];
    for (int i = 0; i < 16; ++i)
    {
        hash[2 * i] = kStatsHexDigits[digest[i] >> 4];
        hash[2 * i + 1] = kStatsHexDigits[digest[i] & 0x0F];
    }
    hash[32] = '\0';

    // Two 10-digit numbers, the " x " and the terminator need 24 bytes at most. The spaces become
    // '+' when escaped, so 640 by 960 is sent as "640+x+960".
    char screen[32];
    std::snprintf(screen, sizeof(screen), "%u x %u", facts.screenWidth, facts.screenHeight);

    std::string body;
    body.reserve(512);
    body += "os=" + UrlEscapeFormValue(facts.operatingSystem);
    body += "&cpu=" + UrlEscapeFormValue(facts.architecture);
    body += "&gfxname=" + UrlEscapeFormValue(facts.rendererName);
    body += "&gfxvendor=" + UrlEscapeFormValue(facts.vendorName);
    body += "&gfxversion=" + UrlEscapeFormValue(facts.versionText);
    body += "&gfxdriver=" + UrlEscapeFormValue(facts.driverText);
    AppendDecimal(body, "&cpucount=", facts.processorCount);
    AppendDecimal(body, "&ram=", facts.physicalMemoryMB);
    AppendDecimal(body, "&vram=", static_cast<int>(facts.videoMemoryMB));
    body += "&screen=" + UrlEscapeFormValue(screen);
    AppendDecimal(body, "&platform=", GetRuntimePlatform());
    // Bit 31 is always set, so the signed decimal is negative: with neither capability it reads
    // -1073739710.
    AppendDecimal(body, "&flags=",
                  static_cast<std::int32_t>(HardwareStatsFlags(facts.hasNativeDepthTexture, facts.hasNativeShadowMap)));
    body += "&hash=";
    body += hash;
    body += "&appId=" + UrlEscapeFormValue(facts.bundleIdentifier);
    body += "&uuid=" + facts.vendorIdentifier;
    body += "&model=" + facts.deviceModel;
    body += "&orvix=";
    body += kSerializedFileEngineVersion;
    body += "&build=" + facts.buildVersion;
    // Without a project id the key is left out entirely, while the other keys are written even
    // when their value is empty.
    if (!facts.cloudProjectId.empty())
        body += "&projectId=" + facts.cloudProjectId;
    return body;
}

HardwareStatsFacts GatherHardwareStatsFacts()
{
    HardwareStatsFacts facts;
    facts.operatingSystem = GetOperatingSystem();
    facts.architecture = GetProcessorArchitecture();
    const DeviceCaps& caps = GetDeviceCaps();
    facts.rendererName = caps.rendererString;
    facts.vendorName = caps.vendorString;
    facts.versionText = caps.versionString;
    facts.driverText = caps.driverVersionString;
    // Needs both texts filled in first. It trims the copy in the facts, so the hash and the
    // gfxversion field both use the shortened text.
    RemoveDriverText(facts.versionText, facts.driverText);
    facts.processorCount = QueryProcessorCount();
    facts.physicalMemoryMB = GetPhysicalMemoryMB();
    facts.videoMemoryMB = caps.videoMemoryMB;
    if (const ScreenManager* screen = GetScreenManager())
    {
        facts.screenWidth = static_cast<unsigned>(screen->GetWidth());
        facts.screenHeight = static_cast<unsigned>(screen->GetHeight());
    }
    facts.hasNativeDepthTexture = caps.hasNativeDepthTexture;
    facts.hasNativeShadowMap = caps.hasNativeShadowMap;
    if (const PlayerSettings* player = GetPlayerSettingsIfExists())
    {
        facts.bundleIdentifier = player->bundleIdentifier;
        facts.cloudProjectId = player->cloudProjectId;
    }
    facts.vendorIdentifier = GetCachedVendorIdentifier();
    facts.deviceModel = GetDeviceModel();
    if (const BuildSettings* build = GetBuildSettingsIfExists())
        facts.buildVersion = build->m_Version;
    return facts;
}

// Open only when neither command line argument is present, player settings exist with analytics
// submission enabled, and the done preference is not yet set. Missing player settings count as
// closed.
bool IsHardwareStatsGateOpen()
{
    if (HasCommandLineArgument("batchmode") || HasCommandLineArgument("automated"))
        return false;
    const PlayerSettings* player = GetPlayerSettingsIfExists();
    if (player == nullptr || !player->SubmitAnalyticsEnabled())
        return false;
    return !GetBoolPreference(kHardwareStatsDoneKey, false);
}

void SendHardwareStatsReport()
{
    if (!IsHardwareStatsGateOpen())
        return;
    // Returns before the done preference is set, so a later call can still send once an endpoint
    // has been configured.
    if (s_StatsSettings.endpoint.empty())
    {
        ConsolePrint("Hardware statistics report: no endpoint is set, nothing sent\n");
        return;
    }
    // Marked before any value is read: a failed request is not retried.
    SetBoolPreference(kHardwareStatsDoneKey, true);
    const std::string body = BuildHardwareStatsBody(GatherHardwareStatsFacts(), s_StatsSettings.integrityString);
    const std::string url = s_StatsSettings.endpoint + kHardwareStatsPath;
    WWWHeaders headers;
    headers["Content-Type"] = "application/x-www-form-urlencoded";
    // The new request is created first; reset then releases the one held before, if any.
    s_StatsRequest.reset(CreateWWW(url.c_str(), body.data(), static_cast<std::int32_t>(body.size()), headers,
                                   false, 0, 0, 0));
}

// Does nothing when no request is held, and leaves the done preference set, so releasing does not
// allow a second report.
void ReleaseHardwareStatsRequest()
{
    s_StatsRequest.reset();
}

// The holder keeps its reference, so the caller must not release the pointer. It is null before a
// send and after the release.
WWW* GetHardwareStatsRequest()
{
    return s_StatsRequest.get();
}
