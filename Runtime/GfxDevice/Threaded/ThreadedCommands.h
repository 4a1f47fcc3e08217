// The command ids of the threaded device. Client and worker both take the
// list from here: the worker handles exactly these ids, and every record is
// read with the reservations the client wrote.
#pragma once

#include <cstdint>

// X(id, name)
#define ORVIX_THREADED_COMMANDS(X)                                                                 \
    X(10069, BeginFrame)                                                                           \
    X(10071, PresentFrame)                                                                         \
    X(10074, InsertCPUFence)                                                                       \
    X(10091, SynchronizeStats)                                                                     \
    X(10095, Quit)                                                                                 \
    X(10120, ReleaseThreadOwnership)                                                               \
    X(10121, AcquireThreadOwnership)

enum ThreadedCommandId : std::uint32_t
{
#define ORVIX_THREADED_COMMAND_ENUM(id, name) kGfxCmd_##name = id,
    ORVIX_THREADED_COMMANDS(ORVIX_THREADED_COMMAND_ENUM)
#undef ORVIX_THREADED_COMMAND_ENUM
};

inline constexpr std::uint32_t kThreadedCommandIds[] = {
#define ORVIX_THREADED_COMMAND_ID(id, name) id,
    ORVIX_THREADED_COMMANDS(ORVIX_THREADED_COMMAND_ID)
#undef ORVIX_THREADED_COMMAND_ID
};

inline constexpr std::uint32_t kFirstThreadedCommand = 10001;
inline constexpr std::uint32_t kLastThreadedCommand = 10163;

// The record of PresentFrame: signal byte, has-region byte, two zero bytes,
// present count; a 36-byte region record follows when has-region is set.
struct PresentFrameRecord
{
    std::uint8_t signal;
    std::uint8_t hasRegion;
    std::uint8_t reserved[2];
    std::int32_t presentCount;
};
static_assert(sizeof(PresentFrameRecord) == 8);
inline constexpr std::uint32_t kPresentRegionBytes = 36;

// Bulk data streamed in chunks of this many bytes, each followed by a marker.
inline constexpr std::uint32_t kBufferDataChunkBytes = 4096;
