/*
 * Turns the byte counts and start time of a running download into bytes and seconds left, assuming
 * the average rate since the start holds.
 */
#include "Runtime/Base/Files/Async/DownloadEstimate.h"

#include "Runtime/Base/Sync/Clock.h"

DownloadEstimate EstimateDownloadTimeRemaining(std::int32_t bytesReceived,
                                               std::int32_t bytesExpected, double startSeconds)
{
    double elapsed = GetTimeSinceStartup() - startSeconds;
    if (elapsed < 0.1)
        elapsed = 0.1;
    // 32-bit signed arithmetic, as the counts arrive.
    const std::int32_t raw = static_cast<std::int32_t>(static_cast<std::uint32_t>(bytesExpected) -
                                                       static_cast<std::uint32_t>(bytesReceived));
    const std::int32_t clamped = raw < 0 ? 0 : raw;
    DownloadEstimate estimate;
    estimate.bytesRemaining = clamped;
    estimate.bytesRemainingRaw = raw;
    // 1000 of 4000 bytes after 2 s is 500 bytes/s with 3000 left, so 6 s; a rate of 0 never
    // reaches the division.
    const double rate = bytesReceived / elapsed; // bytes per second
    estimate.secondsRemaining = rate > 0.0 ? clamped / rate : 0.0;
    return estimate;
}
