// System.Threading.ReaderWriterLockSlim without recursion: many readers, or
// one writer; one upgradeable reader may hold on beside the readers and
// later take the write lock without letting a writer in between. A thread
// that enters a lock it holds in any mode (except a write from the
// upgradeable mode) gets LockRecursionException; exiting a mode it does not
// hold, SynchronizationLockException. Waiting writers hold back new readers.
//
//   lock->EnterUpgradeableReadLock();
//   if (mustChange) { lock->EnterWriteLock(); ...; lock->ExitWriteLock(); }
//   lock->ExitUpgradeableReadLock();
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptException.h"

namespace System::Threading
{
struct LockRecursionException : Exception
{
};

struct ReaderWriterLockSlim : Object
{
    // Synchronisation state in collector memory that this object keeps.
    void* m_State;

    void Ctor();
    void EnterReadLock();
    void ExitReadLock();
    void EnterWriteLock();
    void ExitWriteLock();
    void EnterUpgradeableReadLock();
    void ExitUpgradeableReadLock();
    // About the calling thread.
    bool get_IsReadLockHeld();
    bool get_IsWriteLockHeld();
    bool get_IsUpgradeableReadLockHeld();
};
} // namespace System::Threading
