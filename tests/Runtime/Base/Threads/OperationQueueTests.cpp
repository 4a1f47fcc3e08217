/*
 * Checks the two kinds of operation queue with operations that log their number and thread. The
 * serial queue runs them one after another on a single worker and finishes them in its destructor;
 * the main queue hands them to the message loop, so they wait for ExecuteMessageLoopJobs.
 */
#include "Runtime/Base/Threads/OperationQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
struct OperationLog
{
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
};

// Records its number and thread; the first one lingers, so a queue that ran
// operations side by side would record them out of order.
class NumberedOperation : public MessageLoopJobTypes::MessageLoopJob
{
public:
    NumberedOperation(OperationLog& log, int number) : m_Log(log), m_Number(number) {}
    void Execute() override
    {
        if (m_Number == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        std::lock_guard<std::mutex> lock(m_Log.mutex);
        m_Log.order.push_back(m_Number);
        m_Log.threads.push_back(std::this_thread::get_id());
    }

private:
    // Held by reference, so the log must outlive every queued operation; the serial test therefore
    // declares it outside the queue's scope.
    OperationLog& m_Log;
    int m_Number;
};
} // namespace

TEST(SerialOperationQueue, RunsOperationsInOrderOnItsWorkerAndFinishesThemBeforeItGoes)
{
    OperationLog log;
    {
        SerialOperationQueue queue("OrvixTestQueue");
        // Joined before the others are added, so operation 0 is first although it comes from
        // another thread.
        std::thread other([&] { queue.AddOperation(std::make_unique<NumberedOperation>(log, 0)); });
        other.join();
        for (int i = 1; i < 5; ++i)
            queue.AddOperation(std::make_unique<NumberedOperation>(log, i));
    }
    // Read without the mutex: the queue's destructor has already waited for the worker.
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), log.order);
    ASSERT_EQ(5u, log.threads.size());
    for (const std::thread::id& id : log.threads)
    {
        EXPECT_EQ(log.threads[0], id);
        EXPECT_NE(std::this_thread::get_id(), id);
    }
}

TEST(MainOperationQueue, OperationsRunInTheMessageLoop)
{
    OperationLog log;
    std::thread other(
        [&] { GetMainOperationQueue().AddOperation(std::make_unique<NumberedOperation>(log, 7)); });
    other.join();
    EXPECT_TRUE(log.order.empty());
    ExecuteMessageLoopJobs();
    EXPECT_EQ((std::vector<int>{7}), log.order);
    // at() throws on an empty list, where [] would read past its end if the operation had not run.
    EXPECT_EQ(std::this_thread::get_id(), log.threads.at(0));
}
