// The kit's handle table, its one lock, and the call scope every public call
// opens (call journal, forced answers, debug reports).
#pragma once

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Base/Sync/Mutex.h"

#include <cstdint>

namespace AudioKit
{
enum class ObjectKind : std::uint8_t
{
    kNone = 0,
    kSystem,
    kSound,
    kChannel,
    kGroup,
    kDSP,
    kConnection,
    kReverb,
};

// Guards every record and the handle table. Held only briefly: never while a
// callback of the caller runs, never while a block is rendered or a file read.
Mutex& KitLock();

// Under the lock. An id is 24 bits of slot and 28 bits of generation, so a
// freed slot's old ids never resolve again (and fit a double exactly).
std::uint64_t RegisterObject(ObjectKind kind, void* object);
void UnregisterObject(std::uint64_t id);
void* ResolveObject(std::uint64_t id, ObjectKind kind);
int LiveSystemCount();
void AddLiveSystem(int delta);

// Opened first by every public call: journals it (when enabled) and takes a
// forced answer when one is waiting. Finish records the result, reports it
// at debug level 1 and hands it back.
class KitCall
{
public:
    template <class... Args>
    KitCall(const char* operation, std::uint64_t handle, Args... args)
    {
        const double values[] = {0.0, static_cast<double>(args)...};
        Begin(operation, handle, values + 1, static_cast<int>(sizeof...(Args)));
    }
    KitCall(const KitCall&) = delete;
    KitCall& operator=(const KitCall&) = delete;

    bool IsForced() const { return m_Forced; }
    Result ForcedResult() { return Finish(m_ForcedResult); }
    Result Finish(Result result);

private:
    void Begin(const char* operation, std::uint64_t handle, const double* args, int count);

    const char* m_Operation = nullptr;
    std::uint64_t m_Handle = 0;
    long m_JournalIndex = -1;
    std::uint64_t m_JournalEpoch = 0;
    bool m_Forced = false;
    Result m_ForcedResult = kResultOK;
};

// Opens the call scope and returns a forced answer at once.
#define KIT_CALL(operation, handle, ...)                                   \
    KitCall kitCall(operation, handle __VA_OPT__(, ) __VA_ARGS__);         \
    if (kitCall.IsForced())                                                \
    return kitCall.ForcedResult()
} // namespace AudioKit
