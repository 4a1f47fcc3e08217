// The kit-wide lock, the generation-checked handle table, the result texts,
// and the call scope with its journal and forced answers (test hooks).
#include "Platform/AudioKit/Internal/KitRegistry.h"

#include "Platform/AudioKit/AudioKitTestHooks.h"
#include "Platform/AudioKit/Internal/KitMemory.h"
#include "Runtime/Base/Log/LogAssert.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace AudioKit
{
namespace
{
// A slot whose kind is kNone is free. The generation stays in the slot when its object goes, so
// the next object put there gets a different id.
struct RegistrySlot
{
    void* object;
    std::uint32_t generation; // bumped at every free; 0 is never handed out
    ObjectKind kind;
};

// An id holds the slot index in its low 24 bits and the generation above them: generation 3 in
// slot 5 gives 3 * 16777216 + 5 = 50331653.
constexpr std::uint64_t kRegistryIndexBits = 24;
constexpr std::uint64_t kRegistryIndexMask = (1u << kRegistryIndexBits) - 1;
constexpr std::uint32_t kRegistryGenerationMask = (1u << 28) - 1;

struct Registry
{
    KitArray<RegistrySlot> slots;
    // Used as a stack: the slot freed last is handed out first.
    KitArray<std::uint32_t> freeSlots;
    int liveSystems = 0;
    std::size_t liveObjects = 0;
};

// Never destroyed, as the kit lock: a mixer thread of a system the process
// did not release still resolves handles while the process exits, after the
// static destructors ran. The table itself goes when its last object does.
Registry& GetRegistry()
{
    alignas(Registry) static unsigned char storage[sizeof(Registry)];
    // Placement new into static storage means no destructor is registered for exit, and the static
    // pointer makes the construction happen once even when threads race to it.
    static Registry* const registry = ::new (storage) Registry();
    return *registry;
}

// The journal and forced answers belong to the test hooks; they use the
// C++ heap, not the kit's memory.
struct ForcedAnswer
{
    // Compared by content with the operation name given to KitCall::Begin. An answer is used up by
    // the first call that matches.
    std::string operation;
    Result result;
};

// Guarded by its own lock, not KitLock(). The two atomics are written under that lock but read
// without it, so a call with neither journaling nor forcing on takes no lock.
struct CallJournal
{
    Mutex lock;
    std::atomic<bool> enabled{false};
    // Changes at every clear, so a call that began before the clear cannot write its result into a
    // newer entry at the same index.
    std::uint64_t epoch = 1;
    std::vector<AudioKitTest::JournalEntry> entries;
    // Mirrors forced.size(); every change to the list must change it too, or Begin skips a waiting
    // answer.
    std::atomic<int> forcedCount{0};
    std::vector<ForcedAnswer> forced;
};

CallJournal& GetCallJournal()
{
    static CallJournal journal;
    return journal;
}

// At 0 failures stay silent; from 1 up, KitCall::Finish logs each result other than kResultOK.
std::atomic<unsigned> s_KitDebugLevel{0};
} // namespace

Mutex& KitLock()
{
    alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
    static Mutex* const lock = ::new (storage) Mutex();
    return *lock;
}

// Returns the new id, or 0 when the table cannot grow. Takes no lock, so the caller must keep
// other threads off the table. The very first object lands in slot 1 with generation 1, id
// 16777217.
std::uint64_t RegisterObject(ObjectKind kind, void* object)
{
    Registry& registry = GetRegistry();
    std::uint32_t index;
    if (!registry.freeSlots.empty())
    {
        index = registry.freeSlots[registry.freeSlots.size() - 1];
        registry.freeSlots.erase_at(registry.freeSlots.size() - 1);
    }
    else
    {
        if (registry.slots.empty() && !registry.slots.push_back(RegistrySlot{nullptr, 0, ObjectKind::kNone}))
            return 0; // slot 0 is never used, so id 0 stays "none"
        index = static_cast<std::uint32_t>(registry.slots.size());
        // The largest index is 16777215; one more would spill into the generation bits.
        if (index > kRegistryIndexMask || !registry.slots.push_back(RegistrySlot{nullptr, 0, ObjectKind::kNone}))
            return 0;
    }
    RegistrySlot& slot = registry.slots[index];
    slot.generation = (slot.generation + 1) & kRegistryGenerationMask;
    // After 268435455 the mask wraps the generation to 0, which is skipped.
    if (slot.generation == 0)
        slot.generation = 1;
    slot.object = object;
    slot.kind = kind;
    ++registry.liveObjects;
    return (static_cast<std::uint64_t>(slot.generation) << kRegistryIndexBits) | index;
}

// An id that is 0, out of range or stale changes nothing, so a second call with the same id does
// not lower liveObjects again.
void UnregisterObject(std::uint64_t id)
{
    Registry& registry = GetRegistry();
    const std::uint32_t index = static_cast<std::uint32_t>(id & kRegistryIndexMask);
    if (index == 0 || index >= registry.slots.size())
        return;
    RegistrySlot& slot = registry.slots[index];
    if (slot.kind == ObjectKind::kNone || slot.generation != (id >> kRegistryIndexBits))
        return;
    slot.object = nullptr;
    slot.kind = ObjectKind::kNone;
    // A failed push only loses the slot for reuse.
    registry.freeSlots.push_back(index);
    if (--registry.liveObjects == 0)
    {
        // Nothing lives: give the table back, so the memory callbacks may change.
        registry.slots.release_memory();
        registry.freeSlots.release_memory();
    }
}

// Answers null for a stale id and also for a live object of another kind. The pointer is not owned
// by the caller, and nothing here keeps the object alive after the return.
void* ResolveObject(std::uint64_t id, ObjectKind kind)
{
    Registry& registry = GetRegistry();
    const std::uint32_t index = static_cast<std::uint32_t>(id & kRegistryIndexMask);
    if (index == 0 || index >= registry.slots.size())
        return nullptr;
    const RegistrySlot& slot = registry.slots[index];
    if (slot.kind != kind || slot.generation != (id >> kRegistryIndexBits))
        return nullptr;
    return slot.object;
}

int LiveSystemCount()
{
    AutoLock lock(KitLock());
    return GetRegistry().liveSystems;
}

// Takes no lock itself, unlike LiveSystemCount, so the caller must hold KitLock() for the count to
// stay exact.
void AddLiveSystem(int delta)
{
    GetRegistry().liveSystems += delta;
}

// The texts are literals, so callers never free them. With no default case, compilers can warn
// when a new Result value lacks a text.
const char* ResultString(Result result)
{
    switch (result)
    {
        case kResultOK: return "No error.";
        case kResultChannelAlloc: return "Error trying to allocate a channel.";
        case kResultFileBad: return "A file operation failed.";
        case kResultFileEOF: return "The file ended before the data it should hold.";
        case kResultFileNotFound: return "The file could not be found.";
        case kResultFormat: return "Unsupported file or audio format.";
        case kResultInternal: return "The audio kit met an internal fault.";
        case kResultInvalidHandle: return "The object was released, or the channel has ended.";
        case kResultInvalidParam: return "A parameter is out of range or missing.";
        case kResultMemory: return "Not enough memory for the audio kit.";
        case kResultNotReady:
            return "Operation could not be performed because specified sound/DSP connection is not ready.";
        case kResultUnsupported: return "This audio kit does not support that operation or value.";
        case kResultNotInitialized: return "The audio system must be initialised first.";
        case kResultAlreadyInitialized:
            return "That setting must be made before the audio system is initialised.";
        case kResultOutputInit: return "The audio output could not be started.";
    }
    return "Unknown error.";
}

Result DebugSetLevel(unsigned level)
{
    KIT_CALL("DebugSetLevel", 0, level);
    s_KitDebugLevel.store(level, std::memory_order_relaxed);
    return kitCall.Finish(kResultOK);
}

unsigned DebugGetLevel()
{
    return s_KitDebugLevel.load(std::memory_order_relaxed);
}

// Picks up a forced answer, if one waits for this operation, and opens a journal entry whose
// result Finish fills in later.
void KitCall::Begin(const char* operation, std::uint64_t handle, const double* args, int count)
{
    m_Operation = operation;
    m_Handle = handle;
    CallJournal& journal = GetCallJournal();
    const bool journaling = journal.enabled.load(std::memory_order_relaxed);
    const bool forcing = journal.forcedCount.load(std::memory_order_relaxed) > 0;
    if (!journaling && !forcing)
        return;
    AutoLock lock(journal.lock);
    if (forcing)
    {
        // The oldest match wins, so two answers forced for one operation are given out in the
        // order they were queued.
        for (std::size_t i = 0; i < journal.forced.size(); ++i)
        {
            if (journal.forced[i].operation == operation)
            {
                // Only noted here; Begin itself does not end the call.
                m_Forced = true;
                m_ForcedResult = journal.forced[i].result;
                journal.forced.erase(journal.forced.begin() + static_cast<long>(i));
                journal.forcedCount.fetch_sub(1, std::memory_order_relaxed);
                break;
            }
        }
    }
    if (journaling)
    {
        AudioKitTest::JournalEntry entry;
        entry.operation = operation;
        entry.handle = handle;
        // An entry keeps at most six arguments: a count of 8 stores the first six and records 6.
        entry.argumentCount = count < 6 ? count : 6;
        for (int i = 0; i < entry.argumentCount; ++i)
            entry.arguments[i] = args[i];
        // Taken before the push, so it is the index the new entry will have.
        m_JournalIndex = static_cast<long>(journal.entries.size());
        m_JournalEpoch = journal.epoch;
        journal.entries.push_back(entry);
    }
}

// Hands the result back unchanged, so a function can end with "return kitCall.Finish(...)".
Result KitCall::Finish(Result result)
{
    if (m_JournalIndex >= 0)
    {
        CallJournal& journal = GetCallJournal();
        AutoLock lock(journal.lock);
        // If a call opened entry 0 in epoch 1 and the journal was then cleared, the epoch is 2 and
        // the late result is dropped, even if a new entry 0 exists.
        if (journal.epoch == m_JournalEpoch && m_JournalIndex < static_cast<long>(journal.entries.size()))
            journal.entries[static_cast<std::size_t>(m_JournalIndex)].result = result;
    }
    // The journal lock is already released here, so logging does not run under it.
    if (result != kResultOK && s_KitDebugLevel.load(std::memory_order_relaxed) >= 1)
    {
        char message[256];
        // A longer message is cut to 255 characters and stays terminated.
        std::snprintf(message, sizeof(message), "Audio kit: %s answered %d (%s)", m_Operation,
                      static_cast<int>(result), ResultString(result));
        ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeWarning, 0);
    }
    return result;
}
} // namespace AudioKit

namespace AudioKitTest
{
// Switching off keeps the entries, and calls already begun still record their results.
void SetJournalEnabled(bool enabled)
{
    AudioKit::CallJournal& journal = AudioKit::GetCallJournal();
    AutoLock lock(journal.lock);
    journal.enabled.store(enabled, std::memory_order_relaxed);
}

void ClearJournal()
{
    AudioKit::CallJournal& journal = AudioKit::GetCallJournal();
    AutoLock lock(journal.lock);
    journal.entries.clear();
    ++journal.epoch;
}

// Returns a copy made under the lock, so later calls do not alter what the test holds.
std::vector<JournalEntry> GetJournal()
{
    AudioKit::CallJournal& journal = AudioKit::GetCallJournal();
    AutoLock lock(journal.lock);
    return journal.entries;
}

std::vector<JournalEntry> GetJournalFor(std::uint64_t handle)
{
    std::vector<JournalEntry> entries;
    for (const JournalEntry& entry : GetJournal())
        if (entry.handle == handle)
            entries.push_back(entry);
    return entries;
}

// The answer waits until a call of that name begins or ClearForcedResults drops it, and it works
// with the journal switched off.
void ForceNextResult(const char* operation, AudioKit::Result result)
{
    AudioKit::CallJournal& journal = AudioKit::GetCallJournal();
    AutoLock lock(journal.lock);
    journal.forced.push_back(AudioKit::ForcedAnswer{operation, result});
    journal.forcedCount.fetch_add(1, std::memory_order_relaxed);
}

void ClearForcedResults()
{
    AudioKit::CallJournal& journal = AudioKit::GetCallJournal();
    AutoLock lock(journal.lock);
    journal.forced.clear();
    journal.forcedCount.store(0, std::memory_order_relaxed);
}
} // namespace AudioKitTest
