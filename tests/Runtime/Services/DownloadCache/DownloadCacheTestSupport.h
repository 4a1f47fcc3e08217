// Shared by the download cache and file stream tests: a fresh platform root
// (so the cache lands in a temporary caches folder), a FileSystem with a log
// capture (FileSystemTest), a wall clock the test sets, and a lock held by another process.
#pragma once

#include "Runtime/Base/Files/Platform/PlatformFolders.h"
#include "Runtime/Base/Sync/Clock.h"
#include "tests/Runtime/Base/Files/FileTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

extern char** environ;

// Wall-clock seconds the test chooses; the monotonic clock stays real.
class FakeWallClock : public ClockSource
{
public:
    std::uint64_t MonotonicNanoseconds() override
    {
        return static_cast<std::uint64_t>(
            std::chrono::steady_clock::now().time_since_epoch().count());
    }
    std::int64_t RealTimeNanoseconds() override { return m_Seconds.load() * 1000000000; }
    void SetSeconds(std::int64_t seconds) { m_Seconds.store(seconds); }

private:
    std::atomic<std::int64_t> m_Seconds{1700000000};
};

// `flock(1)` holding an exclusive lock on a file in a child process until
// the object goes. Held() is false when the tool could not be started.
class OtherProcessLock
{
public:
    explicit OtherProcessLock(const std::string& path)
    {
        const char* argv[] = {"flock", "--no-fork", "-x", path.c_str(), "sleep", "60", nullptr};
        if (posix_spawnp(&m_Pid, "flock", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
            m_Pid = 0;
    }
    ~OtherProcessLock()
    {
        if (m_Pid == 0)
            return;
        kill(m_Pid, SIGKILL);
        waitpid(m_Pid, nullptr, 0);
    }
    OtherProcessLock(const OtherProcessLock&) = delete;
    OtherProcessLock& operator=(const OtherProcessLock&) = delete;
    bool Started() const { return m_Pid != 0; }

private:
    pid_t m_Pid = 0;
};

class DownloadCacheTest : public FileSystemTest
{
protected:
    void SetUp() override
    {
        FileSystemTest::SetUp();
        SetPlatformFolderRoot(m_Temp.Path().c_str());
        m_PreviousClock = SetClockSource(&m_Clock);
    }
    void TearDown() override
    {
        SetClockSource(m_PreviousClock);
        SetPlatformFolderRoot(nullptr);
        FileSystemTest::TearDown();
    }

    FakeWallClock m_Clock;

private:
    ClockSource* m_PreviousClock = nullptr;
};
