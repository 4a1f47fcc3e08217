/*
 * Drives a Linux worker thread group from the outside and checks its thread count, its console
 * lines and how often each worker calls its task source. Group creates the threads' owner and
 * hands it one descriptor per worker, CountingSource tallies the calls, and the live threads are
 * found by name under /proc. Printed lines arrive through a console hook in a shared vector,
 * guarded by a mutex because the workers print from their own threads. Thread counts are compared
 * with a baseline taken first, since threads of an earlier test may still be listed.
 */
#include "Runtime/Lighting/RealtimeGI/Workers/GIWorkers.h"

#include "Runtime/Base/Log/LogAssert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Enlighten::TaskDescriptor;

namespace
{
std::mutex g_LinesLock;
std::vector<std::string> g_Lines;

bool CaptureLine(int, const char* format, va_list args)
{
    // Longer lines are cut to 255 characters plus the terminator.
    char line[256];
    std::vsnprintf(line, sizeof(line), format, args);
    std::lock_guard<std::mutex> lock(g_LinesLock);
    g_Lines.emplace_back(line);
    return false;
}

struct CapturedConsole
{
    CapturedConsole()
    {
        // Cleared before the hook goes in, so lines left by an earlier capture do not count
        // towards this one.
        g_Lines.clear();
        SetConsolePrintHook(&CaptureLine);
    }
    ~CapturedConsole() { SetConsolePrintHook(nullptr); }
    std::vector<std::string> Lines()
    {
        // The copy is made under the lock, so a test can examine it while a worker appends further
        // lines.
        std::lock_guard<std::mutex> lock(g_LinesLock);
        return g_Lines;
    }
};

// Each thread of the process has a directory in /proc/self/task whose comm file holds its name.
// Linux keeps at most 15 characters of a name, and "EnlightenWorker" is exactly 15, so the full
// text can be compared. Returns 0 if the directory cannot be opened.
int CountThreadsNamed(const char* name)
{
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task"))
    {
        while (dirent* entry = readdir(tasks))
        {
            // Skips the "." and ".." entries, which are not threads.
            if (entry->d_name[0] == '.')
                continue;
            std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
            std::string text;
            // A thread may exit between the listing and this read; the text then stays empty and
            // is not counted.
            std::getline(comm, text);
            count += text == name ? 1 : 0;
        }
        closedir(tasks);
    }
    return count;
}

// A joined thread can stay listed in /proc for a moment while the kernel finishes its exit, so
// counts after a stop wait (bounded) for the expected figure; a leaked thread never reaches it.
int ThreadsNamedOnceSettled(const char* name, int expected)
{
    int count = CountThreadsNamed(name);
    // At most 500 waits of 10 ms, about five seconds. The last count is returned even if it is
    // wrong, so the caller's check shows the real figure.
    for (int attempt = 0; attempt < 500 && count != expected; ++attempt)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        count = CountThreadsNamed(name);
    }
    return count;
}

// Counts execute calls per worker; answers `more` for each.
struct CountingSource : Enlighten::ITaskSource
{
    bool more = false;
    // Indexed by worker, so a group using this source can have at most four workers. Atomic
    // because the workers write while the test thread reads.
    std::atomic<int> calls[4] = {};
    bool ExecuteNextTask(std::uint32_t worker) override
    {
        ++calls[worker];
        return more;
    }
};

struct AlwaysStop : Enlighten::ITaskStopQuery
{
    bool ShouldStop() override { return true; }
};

struct Group
{
    explicit Group(std::uint32_t count) : group(CreateHLRTThreadGroup(count)) {}
    ~Group()
    {
        // Null after a test has destroyed the group itself.
        if (group != nullptr)
            group->DestroyGroup();
    }
    // The descriptors live in a local vector and the tests read the counts right after this
    // returns, so RunGITasks has to block until the workers are done with them.
    void Run(Enlighten::ITaskSource& source, Enlighten::ITaskStopQuery* stop = nullptr)
    {
        std::vector<TaskDescriptor> tasks;
        for (std::uint32_t i = 0; i < group->GetWorkerCount(); ++i)
            tasks.push_back(TaskDescriptor{&source, stop, i});
        group->RunGITasks(tasks.data());
    }
    HLRTThreadGroup* group;
};
} // namespace

TEST(GIWorkers, AOneWorkerGroupPrintsItsLinesAndNamesItsThread)
{
    // Declared before the group and therefore destroyed after it, so the hook stays installed
    // while the group shuts down.
    CapturedConsole console;
    const int before =
        ThreadsNamedOnceSettled("EnlightenWorker", 0); // an earlier test's may linger
    Group one(1);
    EXPECT_EQ(CountThreadsNamed("EnlightenWorker"), before); // nothing before the kit starts it
    one.group->StartGIWorkers();
    CountingSource source;
    one.Run(source); // the worker printed its line before it took the task
    EXPECT_EQ(CountThreadsNamed("EnlightenWorker"), before + 1);

    const std::vector<std::string> lines = console.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Setting up 1 worker threads for Enlighten.\n");
    unsigned long id = 0;
    // Starts at a value the check below rejects, so a failed parse cannot pass as priority 1.
    int priority = -1;
    EXPECT_EQ(std::sscanf(lines[1].c_str(), "  Thread -> id: %lx -> priority: %d", &id, &priority),
              2)
        << lines[1];
    EXPECT_NE(id, 0u);
    EXPECT_EQ(priority, 1);
    EXPECT_EQ(lines[1].back(), '\n');

    // Starting again replaces the worker: still exactly one thread.
    one.group->StartGIWorkers();
    one.Run(source);
    EXPECT_EQ(ThreadsNamedOnceSettled("EnlightenWorker", before + 1), before + 1);
    // Two lines per start: the setup line and one for the single worker.
    EXPECT_EQ(console.Lines().size(), 4u);
}

TEST(GIWorkers, EveryWorkerRunsItsTaskOncePerCallAndAStopQueryEndsItAfterOneExecute)
{
    Group four(4);
    four.group->StartGIWorkers();
    CountingSource source;
    for (int round = 1; round <= 3; ++round)
    {
        four.Run(source);
        // The counts add up over the rounds, so equality catches a skipped worker as well as one
        // that ran twice.
        for (std::uint32_t worker = 0; worker < 4; ++worker)
            EXPECT_EQ(source.calls[worker].load(), round) << "worker " << worker;
    }

    CountingSource endless;
    endless.more = true;
    AlwaysStop stop;
    four.Run(endless, &stop);
    // The source keeps asking for more, so the stop query is what ends the run. A count of 1 shows
    // it is asked after an execute; asked first, it would leave 0.
    for (std::uint32_t worker = 0; worker < 4; ++worker)
        EXPECT_EQ(endless.calls[worker].load(), 1) << "worker " << worker;
}

TEST(GIWorkers, StoppingAndDestroyingLeaveNoThreadBehind)
{
    const int before =
        ThreadsNamedOnceSettled("EnlightenWorker", 0); // an earlier test's may linger
    {
        Group never(2);
        never.group->StopGIWorkers(); // never started: nothing to do
        EXPECT_EQ(never.group->GetWorkerCount(), 2u);
    }
    Group running(3);
    running.group->StartGIWorkers();
    CountingSource source;
    running.Run(source);
    EXPECT_EQ(CountThreadsNamed("EnlightenWorker"), before + 3);
    running.group->StopGIWorkers();
    EXPECT_EQ(ThreadsNamedOnceSettled("EnlightenWorker", before), before);
    running.group->StopGIWorkers(); // twice is harmless
    running.group->StartGIWorkers();
    running.Run(source);
    // Worker 2 ran once before the stop and once after the restart.
    EXPECT_EQ(source.calls[2].load(), 2);
    // Destroying a running group joins its threads before freeing their records.
    running.group->DestroyGroup();
    // Keeps the destructor of Group from destroying it a second time.
    running.group = nullptr;
    EXPECT_EQ(ThreadsNamedOnceSettled("EnlightenWorker", before), before);
}
