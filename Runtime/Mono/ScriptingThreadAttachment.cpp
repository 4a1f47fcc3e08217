/*
 * Keeps a fixed table of entries, one per attached thread, in which a count of 0 marks a free
 * entry. Attaching and detaching both scan the table under its mutex for the calling thread's own
 * entry, so the two calls must pair up on the same thread. The runtime itself is reached only by a
 * thread's first attach and its last detach.
 */
#include "Runtime/Mono/ScriptingThreadAttachment.h"

#include "Runtime/Base/Sync/Mutex.h"
#include "Runtime/Base/Sync/ThreadId.h"
#include "Runtime/Mono/ScriptingRuntimeAPI.h"

namespace
{
struct AttachedThread
{
    ThreadId thread = 0;
    ScriptingThreadPtr scriptingThread = nullptr;
    int count = 0;
};

struct AttachmentTable
{
    Mutex mutex;
    AttachedThread entries[kMaxScriptingAttachedThreads];
};

AttachmentTable& GetAttachmentTable()
{
    static AttachmentTable s_Table;
    return s_Table;
}
} // namespace

ScriptingThreadPtr AttachCurrentThreadToScripting(ScriptingDomainPtr domain)
{
    AttachmentTable& table = GetAttachmentTable();
    const ThreadId self = GetCurrentThreadID();
    AutoLock lock(table.mutex);
    AttachedThread* free = nullptr;
    for (AttachedThread& entry : table.entries)
    {
        if (entry.count > 0 && entry.thread == self)
        {
            ++entry.count;
            return entry.scriptingThread;
        }
        // The scan goes on past a free entry, because the thread's own entry may lie behind it.
        if (entry.count == 0 && free == nullptr)
            free = &entry;
    }
    if (free == nullptr)
        return nullptr;
    ScriptingThreadPtr scriptingThread = ScriptingThreadAttach(domain);
    // The free entry has not been written yet, so a failed attachment leaves it free.
    if (scriptingThread == nullptr)
        return nullptr;
    *free = AttachedThread{self, scriptingThread, 1};
    return scriptingThread;
}

bool DetachCurrentThreadFromScripting()
{
    AttachmentTable& table = GetAttachmentTable();
    const ThreadId self = GetCurrentThreadID();
    AutoLock lock(table.mutex);
    for (AttachedThread& entry : table.entries)
    {
        if (entry.count == 0 || entry.thread != self)
            continue;
        if (--entry.count == 0)
        {
            ScriptingThreadDetach(entry.scriptingThread);
            entry = AttachedThread{};
        }
        return true;
    }
    return false;
}
