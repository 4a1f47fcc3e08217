// The once-per-installation report of the device and graphics hardware: the
// gate, the form-encoded body with its integrity hash, and the POST through
// the WWW factory. Called by the graphics start-up stage right after the GPU
// support check; the request is released at shut-down. Main thread.
//
// The endpoint is a setting and is empty by default: with no endpoint the
// report is not sent (one log line) and the done marker stays unset, so the
// device identifier leaves the machine only when someone configures it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class WWW;

// The boolean preference that marks the report as done ("yes"/"no").
inline constexpr const char kHardwareStatsDoneKey[] = "StatsDone";
// The information property list key the shell reads the endpoint from.
inline constexpr const char kHardwareStatsEndpointInfoKey[] = "OrvixHardwareStatsEndpoint";
// Appended to the endpoint.
inline constexpr const char kHardwareStatsPath[] = "/HWStats.cgi";

struct HardwareStatsSettings
{
    // Scheme, host and optional port ("https://stats.example.com"); empty:
    // the report is not sent.
    std::string endpoint;
    // The first part of the hash input, so the service can tell reports of
    // this player from forged ones.
    std::string integrityString = "OrvixPlayerHardwareSurvey#07";
};
void SetHardwareStatsSettings(const HardwareStatsSettings& settings);
const HardwareStatsSettings& GetHardwareStatsSettings();

// The values the report sends, gathered from the device, the graphics
// device, the screen and the settings managers.
struct HardwareStatsFacts
{
    std::string operatingSystem;
    std::string architecture;
    std::string rendererName;
    std::string vendorName;
    std::string versionText;
    std::string driverText;
    int processorCount = 0;
    int physicalMemoryMB = 0;
    float videoMemoryMB = 0.0f;
    unsigned screenWidth = 0;
    unsigned screenHeight = 0;
    bool hasNativeDepthTexture = false;
    bool hasNativeShadowMap = false;
    std::string bundleIdentifier;
    std::string vendorIdentifier;
    std::string deviceModel;
    std::string buildVersion;
    std::string cloudProjectId;
};
HardwareStatsFacts GatherHardwareStatsFacts();

// Form-value escaping: a blank becomes '+'; control bytes, bytes above 0x7E
// and the sixteen reserved characters become "%xx" (lower-case hex).
std::string UrlEscapeFormValue(const std::string& value);
// MD5 of the bytes into 16 bytes (zeros, reported, when no digest can be made).
void ComputeMD5(const void* data, std::size_t length, std::uint8_t digest[16]);
// Removes the driver text and the character before it from the version
// text when it occurs there at byte 2 or later.
void RemoveDriverText(std::string& versionText, const std::string& driverText);
// Bits 1, 6 and 11 always, 24 native depth textures, 25 native shadow maps,
// 30 and 31 "written".
std::uint32_t HardwareStatsFlags(bool hasNativeDepthTexture, bool hasNativeShadowMap);
// The nineteen fields in order, "&hash=" over the integrity string and the
// raw values. The driver text must already be removed from the version.
std::string BuildHardwareStatsBody(const HardwareStatsFacts& facts, const std::string& integrityString);

// Neither "batchmode" nor "automated" on the command line, the player
// setting submitAnalytics on, and no done marker yet; tested in that order.
bool IsHardwareStatsGateOpen();
void SendHardwareStatsReport();
// Drops the request the report keeps, if any. Shut-down.
void ReleaseHardwareStatsRequest();
// The request in flight (null before the report or after release).
WWW* GetHardwareStatsRequest();
