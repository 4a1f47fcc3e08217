// The lock's counts live in one record in collector memory behind a mutex
// and a condition; which modes the calling thread holds is kept per thread
// (the record's address and the mode), so re-entry is found without a list
// in the record.
#include "Platform/ScriptRuntime/BaseLibrary/ReaderWriterLock.h"

#include "Platform/ScriptRuntime/Internal/GCBackend.h"
#include "Platform/ScriptRuntime/Internal/RuntimeInternal.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

#include <algorithm>
#include <cstdint>
#include <pthread.h>
#include <vector>

namespace
{
// Once the constructor is done, the counts and flags are read and changed with `mutex` held, and
// `changed` is signalled when a change may let a waiter in.
struct LockRecord
{
    pthread_mutex_t mutex;
    pthread_cond_t changed;
    // Threads in the read mode, the upgradeable holder not counted.
    std::int32_t readers;
    // Threads inside EnterWriteLock that have not got the lock yet. While it is above 0, new
    // readers and new upgradeable holders wait, so a steady flow of readers cannot starve a
    // writer.
    std::int32_t waitingWriters;
    bool writer;
    // Stays true while its holder also has the write lock, so both flags can be set at once.
    bool upgradeable;
};

enum class Mode : std::uint8_t
{
    kRead,
    kWrite,
    kUpgradeable
};

struct Held
{
    const LockRecord* record;
    Mode mode;
};

// What the calling thread holds, in any lock. Addresses only: no managed
// reference is kept here.
thread_local std::vector<Held> t_Held;

bool Holds(const LockRecord* record, Mode mode)
{
    return std::any_of(t_Held.begin(), t_Held.end(),
                       [&](const Held& held)
                       { return held.record == record && held.mode == mode; });
}

bool HoldsAny(const LockRecord* record)
{
    return std::any_of(t_Held.begin(), t_Held.end(),
                       [&](const Held& held) { return held.record == record; });
}

// The exit methods call this before they touch the record, so an exit without a matching enter
// raises and leaves the shared counts unchanged.
void Forget(const LockRecord* record, Mode mode)
{
    auto found =
        std::find_if(t_Held.begin(), t_Held.end(),
                     [&](const Held& held) { return held.record == record && held.mode == mode; });
    if (found == t_Held.end())
        ScriptRaise<System::Threading::SynchronizationLockException>(
            "The lock is being released without being held.");
    t_Held.erase(found);
}

[[noreturn]] void RaiseRecursion(const char* message)
{
    ScriptRaise<System::Threading::LockRecursionException>(message);
}

// Holds the record's mutex for a scope. Wait gives the mutex up while asleep and has it again on
// return, by which time another thread may have changed the state, so callers test their condition
// in a loop.
class RecordGuard
{
public:
    explicit RecordGuard(LockRecord* record) : m_Record(record)
    {
        pthread_mutex_lock(&record->mutex);
    }
    ~RecordGuard() { pthread_mutex_unlock(&m_Record->mutex); }
    // A copy would unlock the mutex a second time.
    RecordGuard(const RecordGuard&) = delete;
    RecordGuard& operator=(const RecordGuard&) = delete;
    void Wait() { pthread_cond_wait(&m_Record->changed, &m_Record->mutex); }

private:
    LockRecord* m_Record;
};

LockRecord* RecordOf(void* state)
{
    return static_cast<LockRecord*>(state);
}
} // namespace

namespace System::Threading
{
void ReaderWriterLockSlim::Ctor()
{
    ScriptRequireAttachedThread("made a reader-writer lock");
    // This kind of collector memory is not scanned for references and not cleared, so each field
    // has to be set below.
    auto* record = static_cast<LockRecord*>(GC_MALLOC_ATOMIC(sizeof(LockRecord)));
    if (record == nullptr)
        ScriptRaiseOutOfMemory();
    pthread_mutex_init(&record->mutex, nullptr);
    pthread_cond_init(&record->changed, nullptr);
    record->readers = 0;
    record->waitingWriters = 0;
    record->writer = false;
    record->upgradeable = false;
    m_State = record;
}

void ReaderWriterLockSlim::EnterReadLock()
{
    LockRecord* record = RecordOf(m_State);
    if (HoldsAny(record))
        RaiseRecursion("Recursive read lock acquisitions not allowed in this mode.");
    // Room is made before the lock is taken, so the push_back below cannot fail for lack of memory
    // and leave a lock held that no thread has on its list.
    t_Held.reserve(t_Held.size() + 1);
    {
        RecordGuard guard(record);
        // An upgradeable holder is no obstacle here, since it reads beside the others until it
        // asks to write.
        while (record->writer || record->waitingWriters > 0)
            guard.Wait();
        ++record->readers;
    }
    t_Held.push_back({record, Mode::kRead});
}

void ReaderWriterLockSlim::ExitReadLock()
{
    LockRecord* record = RecordOf(m_State);
    Forget(record, Mode::kRead);
    RecordGuard guard(record);
    // While other readers remain, no writer could enter, so waking the waiters would be wasted.
    // The broadcast is needed because threads waiting for different things share one condition.
    if (--record->readers == 0)
        pthread_cond_broadcast(&record->changed);
}

void ReaderWriterLockSlim::EnterWriteLock()
{
    LockRecord* record = RecordOf(m_State);
    // A reader that went on would wait for the reader count to reach 0 while being counted in it
    // itself, and so wait for ever.
    if (Holds(record, Mode::kRead))
        RaiseRecursion("Write lock may not be acquired with read lock held.");
    if (Holds(record, Mode::kWrite))
        RaiseRecursion("Recursive write lock acquisitions not allowed in this mode.");
    // The upgradeable holder is the one that may also write.
    const bool upgrading = Holds(record, Mode::kUpgradeable);
    t_Held.reserve(t_Held.size() + 1);
    {
        RecordGuard guard(record);
        // Counted before the wait, so that readers arriving from now on are held back while the
        // present ones leave.
        ++record->waitingWriters;
        // An upgrading thread ignores the upgradeable flag because it is its own, but still waits
        // for plain readers. With two readers inside, it enters after both have left.
        while (record->writer || record->readers > 0 || (record->upgradeable && !upgrading))
            guard.Wait();
        // Readers held back by this count need no signal here: `writer` now blocks them, and
        // ExitWriteLock wakes them.
        --record->waitingWriters;
        record->writer = true;
    }
    t_Held.push_back({record, Mode::kWrite});
}

void ReaderWriterLockSlim::ExitWriteLock()
{
    LockRecord* record = RecordOf(m_State);
    Forget(record, Mode::kWrite);
    RecordGuard guard(record);
    record->writer = false;
    pthread_cond_broadcast(&record->changed);
}

void ReaderWriterLockSlim::EnterUpgradeableReadLock()
{
    LockRecord* record = RecordOf(m_State);
    if (HoldsAny(record))
        RaiseRecursion("Recursive upgradeable lock acquisitions not allowed in this mode.");
    t_Held.reserve(t_Held.size() + 1);
    {
        RecordGuard guard(record);
        while (record->writer || record->upgradeable || record->waitingWriters > 0)
            guard.Wait();
        record->upgradeable = true;
    }
    t_Held.push_back({record, Mode::kUpgradeable});
}

void ReaderWriterLockSlim::ExitUpgradeableReadLock()
{
    LockRecord* record = RecordOf(m_State);
    // Giving up the upgradeable mode first would let another thread take it while this one still
    // writes, so the write lock has to be released before.
    if (Holds(record, Mode::kWrite))
        ScriptRaise<SynchronizationLockException>(
            "The upgradeable lock is being released while the write lock is held.");
    Forget(record, Mode::kUpgradeable);
    RecordGuard guard(record);
    record->upgradeable = false;
    pthread_cond_broadcast(&record->changed);
}

bool ReaderWriterLockSlim::get_IsReadLockHeld()
{
    return Holds(RecordOf(m_State), Mode::kRead);
}

bool ReaderWriterLockSlim::get_IsWriteLockHeld()
{
    return Holds(RecordOf(m_State), Mode::kWrite);
}

bool ReaderWriterLockSlim::get_IsUpgradeableReadLockHeld()
{
    return Holds(RecordOf(m_State), Mode::kUpgradeable);
}

namespace
{
ORVIX_SCRIPT_CLASS(LockRecursionException, "mscorlib.dll", "System.Threading")
{
    builder.Parent<Exception>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
}
ORVIX_SCRIPT_CLASS(ReaderWriterLockSlim, "mscorlib.dll", "System.Threading")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_PRIVATE_FIELDS(m_State);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(EnterReadLock, ExitReadLock, EnterWriteLock, ExitWriteLock,
                  EnterUpgradeableReadLock, ExitUpgradeableReadLock, get_IsReadLockHeld,
                  get_IsWriteLockHeld, get_IsUpgradeableReadLockHeld);
}
} // namespace
} // namespace System::Threading
