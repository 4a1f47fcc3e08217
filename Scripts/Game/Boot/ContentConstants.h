// The game's fixed texts for start-up, content loading and display set-up.
#pragma once

namespace Kelvandor
{
// Culture-invariant two-decimal form of progress, screen aspects and recorded seconds.
inline constexpr const char* ProgressNumberFormat = "0.00";
// Between the minutes and the seconds of a recorded time ("1:2.50"): beat-map
// time columns and the economy's analytics ids.
inline constexpr const char* RecordedTimeSeparator = ":";

// Screen aspects (width / height, in ProgressNumberFormat) of the three
// layouts: 3:4, 10:16 and 9:16 portrait.
inline constexpr const char* AspectTextA = "0.75";
inline constexpr const char* AspectTextB = "0.63";
inline constexpr const char* AspectTextC = "0.56";
inline constexpr const char* AspectLogPrefix = "Screen aspect: ";
inline constexpr const char* DpiLogPrefix = "Screen dpi: ";
inline constexpr const char* AspectLogA = "Canvas layout: 3:4";
inline constexpr const char* AspectLogB = "Canvas layout: 10:16";
inline constexpr const char* AspectLogC = "Canvas layout: 9:16";

// Content addresses. A file address is LocalFileUrlPrefix + a path; folders
// and files inside an address are divided by PathSeparator (the song player
// builds its beat-map addresses from the same two).
inline constexpr const char* LocalFileUrlPrefix = "file://";
inline constexpr const char* PathSeparator = "/";
// Between the content server's base address and the platform folder.
inline constexpr const char* PathJoinSeparator = "/";
// Before the release's version text in a bundle address on the server.
inline constexpr const char* VersionedPathPrefix = "/v";
inline constexpr const char* RemoteConfigFileName = "/remote-config.json";
// The shipped bundles' folder below the streaming-assets folder.
inline constexpr const char* BundleFolderName = "/Bundles/";
// Platform folders: the phone player and the desktop players and editors.
inline constexpr const char* PlatformFolderA = "ios";
inline constexpr const char* PlatformFolderB = "osx";
inline constexpr const char* PlatformFolderC = "desktop";
inline constexpr const char* PlatformFolderD = "web";
// The web player's bundles, beside the application's page.
inline constexpr const char* AbsoluteUrlSeparator = "\\";
inline constexpr const char* WebPlayerBundleFolder = "/Bundles/";

// The connection check. Its addresses are the information property list's
// values under these keys (an absent key is the empty address).
inline constexpr const char* StatusHeaderUrlKey = "KelvandorVerifyStatusHeaderUrl";
inline constexpr const char* EmptyBodyUrlKey = "KelvandorVerifyEmptyBodyUrl";
inline constexpr const char* TextPrefixUrlKey = "KelvandorVerifyTextPrefixUrl";
inline constexpr const char* MarkerNearStartUrlKey = "KelvandorVerifyMarkerNearStartUrl";
inline constexpr const char* MarkerAtOffsetUrlKey = "KelvandorVerifyMarkerAtOffsetUrl";
inline constexpr const char* RandomPathBaseUrlKey = "KelvandorVerifyRandomPathBaseUrl";
// The response header parser keeps the status line under "STATUS"; some
// servers' proxies hand it on under the second key.
inline constexpr const char* StatusHeaderKey = "STATUS";
inline constexpr const char* AlternateHeaderKey = "X-STATUS-LINE";
inline constexpr const char* StatusLineMarker = " 200";
inline constexpr const char* ExpectedPrefix = "kelvandor-connection";
inline constexpr const char* NearStartMarker = "kelvandor-online";
inline constexpr const char* OffsetMarker = "kelvandor-offset";
inline constexpr const char* RandomQueryPrefix = "?r=";
// The remote configuration's marker.
inline constexpr const char* DefaultExpectedText = "kelvandor-remote-config";
inline constexpr const char* VerifyLoopName = "VerifyLoop";
inline constexpr const char* MissingCustomUrlMessage =
    "Connection check: the custom method has no address";
inline constexpr const char* MissingExpectedTextMessage =
    "Remote configuration: no expected text to check the answer against";
inline constexpr const char* RemoteConfigParseErrorPrefix =
    "Remote configuration is not valid JSON: ";
inline constexpr const char* RequestErrorPrefix = "Remote configuration request failed: ";
inline constexpr const char* ErrorHintTrigger = "certificate";
inline constexpr const char* ErrorHintMessage =
    "The server's certificate was refused: check the device's date and time";
// The bundle loader's lines.
inline constexpr const char* LoadAssetErrorSeparator = " / ";
inline constexpr const char* LoadErrorLogSuffix = ": the bundle failed to load";
inline constexpr const char* LoadAllStartLog = "Loading all assets at frame ";
inline constexpr const char* LoadAllDoneLogA = "Loaded all assets of ";
inline constexpr const char* LoadAllDoneLogB = " at frame ";
inline constexpr const char* LoadLevelStartLog = "Loading level ";
inline constexpr const char* LoadLevelLogMid = " at frame ";
inline constexpr const char* LoadLevelDoneLog = "Loaded level ";
inline constexpr const char* NoPlatformFolderMessage =
    "No content folder for this platform; no manifest is loaded. Platform code ";

// Integer preferences, 0 when absent.
inline constexpr const char* RemoteVersionKey = "KelvandorRemoteContentVersion";
inline constexpr const char* BuildVersionKey = "KelvandorBuildContentVersion";
// A bundle's manifest hash text (32 lower-case hexadecimal digits) is kept
// under this prefix and the bundle's name.
inline constexpr const char* BundleHashKeyPrefix = "KelvandorBundleHash.";

inline constexpr const char* DefaultVersionText = "0.0";
// {0} the version text, {1} its release number.
inline constexpr const char* VersionFormat = "{0} ({1})";
inline constexpr const char* VersionLabelPrefix = "v";

// Release K's version text: index K - 1.
inline constexpr const char* kReleaseVersionTexts[] = {
    "1.0.0",  "1.1.0",  "1.2.0",  "1.3.0",  "1.4.0",  "1.5.0",  "1.6.0",  "1.7.0",  "1.8.0",
    "1.9.0",  "1.10.0", "1.11.0", "1.12.0", "1.13.0", "1.14.0", "1.15.0", "1.16.0", "1.17.0",
    "1.18.0", "1.19.0", "1.20.0", "1.21.0", "1.22.0", "1.23.0", "1.24.0", "1.25.0", "1.26.0",
    "1.27.0", "1.28.0", "1.29.0", "1.30.0", "1.31.0", "1.32.0", "1.33.0", "1.34.0", "1.35.0",
    "1.36.0", "1.37.0", "1.38.0", "1.39.0", "1.40.0", "1.41.0", "1.42.0", "1.43.0", "1.44.0",
    "1.45.0", "1.46.0", "1.47.0", "1.48.0", "1.49.0", "1.50.0", "1.51.0", "1.52.0",
};
} // namespace Kelvandor
