// The fixed texts of the connection verifier's on-screen diagnostics: the
// log panel, the test console and the status probe.
#pragma once

namespace Kelvandor
{
// Ends every line of the diagnostics' running logs.
inline constexpr const char* LogLineBreak = "\n";
// Said once at start when neither a development build nor testMode is on.
inline constexpr const char* DiagnosticsOffMessage =
    "Connection diagnostics are off in this build: ";
// A diagnostic without a verifier to watch.
inline constexpr const char* NoVerifierMessage =
    "Connection diagnostics: no connection verifier found";

inline constexpr const char* PanelTitle = "Connection verifier";
inline constexpr const char* StatusCaption = "Status: ";
inline constexpr const char* StatusLogPrefix = "Status: ";
inline constexpr const char* MethodLogPrefix = "Method: ";

// The log panel's start-up lines and its content check's report.
inline constexpr const char* PanelStartMessage = "Log panel started";
inline constexpr const char* CustomUrlLogPrefix = "Custom address: ";
inline constexpr const char* ExpectedTextLogPrefix = "Expected text: ";
inline constexpr const char* CustomCheckSetMessage = "A custom check is set";
// Addresses with this text reach a server that answers only over its own
// network: the notice says so.
inline constexpr const char* UrlNoticeTrigger = "127.0.0.1";
inline constexpr const char* UrlNoticeMessage =
    "The custom address is on this machine: other devices cannot reach it";
// The report reads Parts[0] + result + Parts[1] + expected text + Parts[2] +
// the whole response.
inline constexpr const char* CheckReportParts[] = {
    "Check passed: ", "; expected text: ", "; response: "};

// The test console.
inline constexpr const char* ConsoleTitle = "Test console";
inline constexpr const char* ConsoleStartMessage = "Test console started";
inline constexpr const char* ResolvedMethodPrefix = "Method resolved to: ";
inline constexpr const char* CustomChosenPrefix = "Custom method chosen, ";
inline constexpr const char* RandomQueryOnText = "random query on: ";
inline constexpr const char* RandomQueryOffText = "random query off: ";
inline constexpr const char* RecheckButton = "Check again";
inline constexpr const char* FetchCaption = "Fetch an address";
inline constexpr const char* FetchButton = "Fetch";
inline constexpr const char* DefaultTestUrl = "http://127.0.0.1:8080/";
inline constexpr const char* FetchErrorPrefix = "Fetch failed: ";
inline constexpr const char* FetchDoneText = "Fetch done";
inline constexpr const char* FetchProgressPrefix = "Fetching: ";
inline constexpr const char* PercentSuffix = " %";

// The status probe.
inline constexpr const char* StatusNoticePrefix = "Connection status now: ";
} // namespace Kelvandor
