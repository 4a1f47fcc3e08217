/*
 * Checks the queue that carries jobs from any thread to the one calling ExecuteMessageLoopJobs.
 * Jobs are posted as owned objects, run in posting order and are deleted by the loop. Most jobs
 * here leave their mark in g_Ran, which has no lock because they run on the test's own thread. The
 * last test instead counts atomically while several threads post during execution.
 */
#include "Runtime/Base/Threads/MessageLoop.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Sync/ThreadId.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
std::vector<std::string> g_Ran;
ThreadId g_RanOn = 0;

void RecordPlain()
{
    g_Ran.push_back("plain");
    g_RanOn = GetCurrentThreadID();
}

void RecordTextAndFlag(const std::string& text, bool flag)
{
    g_Ran.push_back(text + (flag ? ":true" : ":false"));
}

typedef MessageLoopJobTypes::MessageLoopJob0<void (*)()> PlainJob;
// The stored type is std::string although the function takes a reference, so the job keeps its own
// copy of the text.
typedef MessageLoopJobTypes::MessageLoopJob2<void (*)(const std::string&, bool), std::string, bool>
    TextJob;

// Posts while a pass is under way, so the new job must wait for the following pass.
void PostFromInsideExecute()
{
    g_Ran.push_back("outer");
    PostMessageLoopJob(std::make_unique<PlainJob>(RecordPlain));
}

// Counts destructions so the test sees that the loop deletes each job.
struct CountedJob : MessageLoopJobTypes::MessageLoopJob
{
    explicit CountedJob(int* deleted) : m_Deleted(deleted) {}
    ~CountedJob() override { ++*m_Deleted; }
    void Execute() override { g_Ran.push_back("counted"); }
    int* m_Deleted;
};

class MessageLoop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Jobs left by an earlier test run first; clearing before this call would let them write
        // into the fresh record.
        ExecuteMessageLoopJobs();
        g_Ran.clear();
        g_RanOn = 0;
    }
};
} // namespace

TEST_F(MessageLoop, JobPostedFromAnotherThreadRunsOnTheNextPassInPostingOrder)
{
    std::string text = "level";
    int deleted = 0;
    std::thread poster(
        [&]
        {
            PostMessageLoopJob(std::make_unique<PlainJob>(RecordPlain));
            PostMessageLoopJob(std::make_unique<TextJob>(RecordTextAndFlag, text, true));
            PostMessageLoopJob(std::make_unique<CountedJob>(&deleted));
        });
    poster.join();
    // The string was copied at posting time.
    text = "changed";
    EXPECT_TRUE(g_Ran.empty());

    ExecuteMessageLoopJobs();
    EXPECT_EQ(g_Ran, (std::vector<std::string>{"plain", "level:true", "counted"}));
    EXPECT_EQ(g_RanOn, GetCurrentThreadID());
    EXPECT_EQ(deleted, 1);

    // A second pass finds nothing, so the jobs were removed and not just run.
    ExecuteMessageLoopJobs();
    EXPECT_EQ(g_Ran.size(), 3u);
}

TEST_F(MessageLoop, JobPostedFromInsideExecuteWaitsForTheNextCall)
{
    PostMessageLoopJob(std::make_unique<PlainJob>(PostFromInsideExecute));
    ExecuteMessageLoopJobs();
    EXPECT_EQ(g_Ran, (std::vector<std::string>{"outer"}));
    ExecuteMessageLoopJobs();
    EXPECT_EQ(g_Ran, (std::vector<std::string>{"outer", "plain"}));
}

TEST_F(MessageLoop, NullJobIsReportedAndIgnored)
{
    // Static, because the hook is a plain function pointer and its lambda can capture nothing.
    static std::string s_Console;
    s_Console.clear();
    SetConsolePrintHook(
        [](int, const char* format, va_list args)
        {
            char buffer[512];
            std::vsnprintf(buffer, sizeof(buffer), format, args);
            s_Console += buffer;
            return false;
        });
    PostMessageLoopJob(nullptr);
    SetConsolePrintHook(nullptr);
    EXPECT_NE(s_Console.find("no job"), std::string::npos);
    ExecuteMessageLoopJobs();
    EXPECT_TRUE(g_Ran.empty());
}

// Race it would expose: a job lost or run twice when posting threads append
// while the main thread swaps the queue out.
TEST_F(MessageLoop, ConcurrentPostersLoseNoJob)
{
    constexpr int kPosters = 4;
    constexpr int kJobsEach = 2000;
    static std::atomic<int> s_Executed;
    // The static outlives the test, so a repeated run would otherwise start from the old total.
    s_Executed = 0;
    struct Increment : MessageLoopJobTypes::MessageLoopJob
    {
        void Execute() override { ++s_Executed; }
    };

    std::atomic<int> postersDone{0};
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p)
        posters.emplace_back(
            [&]
            {
                for (int i = 0; i < kJobsEach; ++i)
                    PostMessageLoopJob(std::make_unique<Increment>());
                ++postersDone;
            });
    // Passes overlap with posting on purpose. The thread count is raised after a poster's last
    // job, so the loop goes on while any poster is still at work.
    while (postersDone.load() < kPosters)
        ExecuteMessageLoopJobs();
    for (std::thread& poster : posters)
        poster.join();
    // The last jobs may have been posted after the final pass took its batch, so one more pass is
    // needed before the total of 4 * 2000 = 8000 is compared.
    ExecuteMessageLoopJobs();
    EXPECT_EQ(s_Executed.load(), kPosters * kJobsEach);
}
