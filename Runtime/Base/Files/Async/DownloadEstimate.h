// The estimated time to completion of a download while its data arrives.
// Stateless; any thread.
#pragma once

#include <cstdint>

struct DownloadEstimate
{
    double secondsRemaining;
    double bytesRemaining;    // clamped at 0
    double bytesRemainingRaw; // expected - received, negative when more arrived
};

// `startSeconds` is the GetTimeSinceStartup() reading taken when the download
// started. Less than 0.1 s elapsed counts as 0.1 s. With nothing received yet
// there is no rate: the estimate is 0 seconds.
DownloadEstimate EstimateDownloadTimeRemaining(std::int32_t bytesReceived,
                                               std::int32_t bytesExpected, double startSeconds);
