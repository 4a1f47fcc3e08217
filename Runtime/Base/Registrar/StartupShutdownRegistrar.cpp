#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Registrar/Internal/StartupShutdownTable.h"

namespace
{
constinit StartupShutdownTable s_Table = {};
constinit bool s_RunningStartup = false;

// Insertion sort: stable, allocation-free (this may run before the memory
// system is up) and quick for at most 350 mostly ordered entries.
void SortByOrder(StartupShutdownTable& table)
{
    for (int i = 1; i < table.count; ++i)
    {
        StartupShutdownEntry entry = table.entries[i];
        int j = i;
        while (j > 0 && table.entries[j - 1].order > entry.order)
        {
            table.entries[j] = table.entries[j - 1];
            --j;
        }
        table.entries[j] = entry;
    }
}
} // namespace

StartupShutdownTable& GetStartupShutdownTable()
{
    return s_Table;
}

void RegisterStartupShutdownCallbacks(StartupShutdownCallback startup,
                                      StartupShutdownCallback shutdown, int order, void* userData)
{
    if (s_Table.count >= kMaxStartupShutdownEntries)
    {
        OrvixFatal("Too many start-up/shut-down registrations: the table holds %d entries",
                   kMaxStartupShutdownEntries);
    }
    StartupShutdownEntry& entry = s_Table.entries[s_Table.count++];
    entry.order = order;
    entry.userData = userData;
    entry.startup = startup;
    entry.shutdown = shutdown;
    entry.started = false;
}

void RunStartupCallbacks()
{
    // A nested call would re-sort the table under the running pass and run
    // the current entry a second time.
    if (s_RunningStartup)
        return;
    s_RunningStartup = true;

    SortByOrder(s_Table);
    // The count is re-read on every step: callbacks may register more entries,
    // which land behind the current one.
    for (int i = 0; i < s_Table.count; ++i)
    {
        StartupShutdownEntry& entry = s_Table.entries[i];
        if (entry.startup == nullptr || entry.started)
            continue;
        entry.startup(entry.userData);
        s_Table.entries[i].started = true;
    }

    s_RunningStartup = false;
}

void RunShutdownCallbacks()
{
    for (int i = s_Table.count - 1; i >= 0; --i)
    {
        const StartupShutdownEntry& entry = s_Table.entries[i];
        if (entry.shutdown != nullptr)
            entry.shutdown(entry.userData);
    }
}

MonoBehaviour* GetUserAuthorizationDialog()
{
    return nullptr;
}
