#include "Runtime/Base/Files/Async/AsyncReadManager.h"

#include "FileTestSupport.h"
#include "Runtime/Base/Files/Async/DownloadEstimate.h"
#include "Runtime/Base/Sync/Clock.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <thread>
#include <vector>

namespace
{
class AsyncReads : public FileSystemTest
{
protected:
    void SetUp() override
    {
        FileSystemTest::SetUp();
        AsyncReadManagerCreate();
    }
    void TearDown() override
    {
        AsyncReadManagerDestroy();
        FileSystemTest::TearDown();
    }

    // A file named `name` holding `size` bytes: byte i is 'a' + i % 26.
    std::string MakeFile(const std::string& name, std::size_t size = 64)
    {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>('a' + i % 26);
        WriteTextFile(TempPath(name), bytes);
        return TempPath(name);
    }

    // Reads `size` bytes at `offset` and waits; answers the final status.
    std::int32_t ReadNow(const std::string& path, std::uint64_t offset = 0, std::uint64_t size = 4,
                         char* out = nullptr)
    {
        char scratch[256];
        AsyncReadCommand command;
        command.path = path;
        command.buffer = out != nullptr ? out : scratch;
        command.offset = offset;
        command.size = size;
        AsyncReadManagerRequest(command);
        AsyncReadManagerSyncRequest(command);
        return command.status.load();
    }
};
} // namespace

TEST_F(AsyncReads, QueuedCommandsAreServedInSubmissionOrder)
{
    const std::string path = MakeFile("f");
    std::array<char, 4> first{};
    std::array<char, 4> second{};
    AsyncReadCommand read1;
    read1.path = path;
    read1.buffer = first.data();
    read1.size = 4;
    read1.offset = 0;
    AsyncReadCommand close;
    close.command = kAsyncCloseFile;
    close.path = path;
    AsyncReadCommand read2;
    read2.path = path;
    read2.buffer = second.data();
    read2.size = 4;
    read2.offset = 26;
    EXPECT_EQ(read1.status.load(), kAsyncReadNeverQueued);
    AsyncReadManagerRequest(read1);
    AsyncReadManagerRequest(close);
    AsyncReadManagerRequest(read2);
    AsyncReadManagerSyncRequest(read2);
    AsyncReadManagerSyncRequest(read1); // completed already: returns at once
    AsyncReadManagerSyncRequest(close);
    EXPECT_EQ(read1.status.load(), kAsyncReadDone);
    EXPECT_EQ(close.status.load(), kAsyncReadDone);
    EXPECT_EQ(read2.status.load(), kAsyncReadDone);
    EXPECT_EQ(std::string(first.data(), 4), "abcd");
    EXPECT_EQ(std::string(second.data(), 4), "abcd");

    AsyncReadCommand never;
    AsyncReadManagerSyncRequest(never); // never queued: returns at once
    EXPECT_EQ(never.status.load(), kAsyncReadNeverQueued);
}

// A cached file stays open, so it can still be read after it was unlinked;
// that shows which files the cache holds.
TEST_F(AsyncReads, CacheKeepsTheFiveMostRecentlyUsedFilesOpen)
{
    std::vector<std::string> paths;
    for (const char* name : {"a", "b", "c", "d", "e", "f"})
        paths.push_back(MakeFile(name));
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(ReadNow(paths[i]), kAsyncReadDone);
    unlink(paths[0].c_str());
    unlink(paths[1].c_str());

    EXPECT_EQ(ReadNow(paths[0], 8), kAsyncReadDone); // cached: a second range, no reopen
    EXPECT_EQ(ReadNow(paths[5]), kAsyncReadDone);    // replaces b, the least recently used
    EXPECT_EQ(ReadNow(paths[0]), kAsyncReadDone);
    EXPECT_EQ(ReadNow(paths[1]), kAsyncReadFailed);
    EXPECT_TRUE(m_Log.HasMessage("Could not open file " + paths[1] + " for read", kLogModeError));

    // The failed slot was freed: the next file opens normally.
    EXPECT_EQ(ReadNow(MakeFile("g")), kAsyncReadDone);
}

TEST_F(AsyncReads, ClosingDropsCachedFiles)
{
    const std::string a = MakeFile("a");
    const std::string b = MakeFile("b");
    ASSERT_EQ(ReadNow(a), kAsyncReadDone);
    ASSERT_EQ(ReadNow(b), kAsyncReadDone);
    unlink(a.c_str());
    unlink(b.c_str());
    AsyncReadManagerCloseFile(a.c_str());
    EXPECT_EQ(ReadNow(b), kAsyncReadDone);
    EXPECT_EQ(ReadNow(a), kAsyncReadFailed);

    AsyncReadCommand closeAll;
    closeAll.command = kAsyncCloseAllFiles;
    AsyncReadManagerRequest(closeAll);
    AsyncReadManagerSyncRequest(closeAll);
    EXPECT_EQ(closeAll.status.load(), kAsyncReadDone);
    EXPECT_EQ(ReadNow(b), kAsyncReadFailed);

    AsyncReadCommand unknown;
    unknown.command = 9;
    AsyncReadManagerRequest(unknown);
    AsyncReadManagerSyncRequest(unknown);
    EXPECT_EQ(unknown.status.load(), kAsyncReadFailed);
}

TEST_F(AsyncReads, ShortReadFails)
{
    const std::string path = MakeFile("f", 100);
    EXPECT_EQ(ReadNow(path, 60, 100), kAsyncReadFailed); // only 40 remain
    char bytes[40];
    EXPECT_EQ(ReadNow(path, 60, 40, bytes), kAsyncReadDone);
    EXPECT_EQ(bytes[0], 'a' + 60 % 26);
}

TEST_F(AsyncReads, ManyThreadsRequestAtOnce)
{
    const std::string path = MakeFile("shared", 26 * 40);
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 40; ++i)
                {
                    char bytes[3] = {};
                    const std::uint64_t offset = static_cast<std::uint64_t>((t * 40 + i) % 40) * 26;
                    if (ReadNow(path, offset, 3, bytes) == kAsyncReadDone &&
                        std::string(bytes, 3) == "abc")
                        good.fetch_add(1);
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(good.load(), 160);
}

// The race this exposes under ThreadSanitizer: a command that completes
// before its requester waits is freed by the requester at once (a stack
// command here); the worker must not read it after publishing its status.
TEST_F(AsyncReads, CommandsFreedRightAfterCompletionAreNotTouchedAgain)
{
    const std::string path = MakeFile("closing");
    for (int i = 0; i < 200; ++i)
        AsyncReadManagerCloseFile(path.c_str());
    EXPECT_EQ(ReadNow(path), kAsyncReadDone);
}

// The race: the read thread published the status and only then read the
// command's waiting flag, while a requester that saw the status had already
// freed the command. Each command here dies the moment it completes; the
// sanitizer builds see any later touch.
TEST_F(AsyncReads, ACommandFreedAsSoonAsItCompletesIsNotTouchedAgain)
{
    const std::string path = MakeFile("short", 26);
    std::vector<std::thread> threads;
    std::atomic<int> done{0};
    for (int t = 0; t < 3; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 200; ++i)
                {
                    char bytes[2];
                    auto command = std::make_unique<AsyncReadCommand>();
                    command->path = path;
                    command->buffer = bytes;
                    command->size = 2;
                    AsyncReadManagerRequest(*command);
                    if ((i + t) % 2 == 0)
                    {
                        while (command->status.load() == kAsyncReadInProgress)
                            std::this_thread::yield();
                    }
                    else
                    {
                        AsyncReadManagerSyncRequest(*command);
                    }
                    if (command->status.load() == kAsyncReadDone)
                        done.fetch_add(1);
                    command.reset();
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(done.load(), 600);
}

TEST(AsyncReadManagerLifetime, RequestWithoutManagerFailsWithAReport)
{
    LogCapture log;
    AsyncReadCommand command;
    command.path = "/nowhere";
    AsyncReadManagerRequest(command);
    EXPECT_EQ(command.status.load(), kAsyncReadFailed);
    EXPECT_TRUE(log.HasMessage("without a read manager"));
    AsyncReadManagerDestroy(); // nothing to destroy
    EXPECT_FALSE(AsyncReadManagerExists());
}

namespace
{
class ManualClock : public ClockSource
{
public:
    std::uint64_t now = 0;
    std::uint64_t MonotonicNanoseconds() override { return now; }
    std::int64_t RealTimeNanoseconds() override { return 0; }
};
} // namespace

TEST(DownloadEstimate, RemainingTimeFollowsTheAverageRate)
{
    ManualClock clock;
    ClockSource* previous = SetClockSource(&clock);
    clock.now = 10'000'000'000; // 10 s
    const double start = GetTimeSinceStartup();

    clock.now += 2'000'000'000;
    DownloadEstimate estimate = EstimateDownloadTimeRemaining(500, 1500, start);
    EXPECT_DOUBLE_EQ(estimate.secondsRemaining, 4.0);
    EXPECT_DOUBLE_EQ(estimate.bytesRemaining, 1000.0);
    EXPECT_DOUBLE_EQ(estimate.bytesRemainingRaw, 1000.0);

    clock.now = 10'020'000'000; // 0.02 s counts as 0.1 s: 1000 bytes per second
    estimate = EstimateDownloadTimeRemaining(100, 1100, start);
    EXPECT_DOUBLE_EQ(estimate.secondsRemaining, 1.0);

    estimate = EstimateDownloadTimeRemaining(100, 0, start);
    EXPECT_DOUBLE_EQ(estimate.secondsRemaining, 0.0);
    EXPECT_DOUBLE_EQ(estimate.bytesRemaining, 0.0);
    EXPECT_DOUBLE_EQ(estimate.bytesRemainingRaw, -100.0);
    estimate = EstimateDownloadTimeRemaining(150, 100, start);
    EXPECT_DOUBLE_EQ(estimate.bytesRemainingRaw, -50.0);
    EXPECT_DOUBLE_EQ(EstimateDownloadTimeRemaining(0, 100, start).secondsRemaining, 0.0);
    SetClockSource(previous);
}
