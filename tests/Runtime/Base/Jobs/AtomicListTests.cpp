#include "Runtime/Base/Jobs/AtomicPointerCounter.h"
#include "Runtime/Base/Jobs/AtomicQueue.h"
#include "Runtime/Base/Jobs/AtomicStack.h"

#include "Runtime/Base/Jobs/Internal/WorkerWakeCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace
{
struct alignas(16) TestNode : AtomicQueueNode
{
};

// Nodes for the stack tests; the value lives after the link.
struct CountedNode : AtomicNode
{
    std::atomic<int> pops{0};
};
} // namespace

TEST(AtomicPointerCounter, CompareExchangeNeedsBothHalvesAndReportsCurrentPair)
{
    int a = 0;
    int b = 0;
    AtomicPointerCounter pair(PointerCounter{&a, 7});

    PointerCounter stale{&a, 6}; // same pointer, old counter: the ABA case
    EXPECT_FALSE(pair.CompareExchange(stale, PointerCounter{&b, 8}));
    EXPECT_EQ(stale.pointer, &a);
    EXPECT_EQ(stale.counter, 7u);

    EXPECT_TRUE(pair.CompareExchange(stale, PointerCounter{&b, 8}));
    PointerCounter now = pair.Load();
    EXPECT_EQ(now.pointer, &b);
    EXPECT_EQ(now.counter, 8u);

    PointerCounter old = pair.Exchange(PointerCounter{nullptr, ~std::uint64_t(0)});
    EXPECT_EQ(old.pointer, &b);
    EXPECT_EQ(pair.Load().counter, ~std::uint64_t(0));
}

TEST(AtomicStack, PopsInReverseOrderAndPushAllKeepsChainOrder)
{
    AtomicStack* stack = CreateAtomicStack();
    ASSERT_NE(stack, nullptr);
    EXPECT_TRUE(stack->IsEmpty());
    EXPECT_EQ(stack->Pop(), nullptr);

    AtomicNode nodes[5] = {};
    stack->Push(&nodes[0]);
    stack->Push(&nodes[1]);
    // Chain 2 -> 3 -> 4 goes on top as a whole, 2 first out.
    nodes[2].SetNext(&nodes[3]);
    nodes[3].SetNext(&nodes[4]);
    stack->PushAll(&nodes[2], &nodes[4]);
    EXPECT_FALSE(stack->IsEmpty());

    const int expected[] = {2, 3, 4, 1, 0};
    for (int index : expected)
        EXPECT_EQ(stack->Pop(), &nodes[index]);
    EXPECT_EQ(stack->Pop(), nullptr);

    stack->Push(&nodes[0]);
    stack->Push(&nodes[1]);
    AtomicNode* chain = stack->PopAll();
    EXPECT_TRUE(stack->IsEmpty());
    ASSERT_EQ(chain, &nodes[1]);
    EXPECT_EQ(chain->Next(), &nodes[0]);
    EXPECT_EQ(nodes[0].Next(), nullptr);
    DestroyAtomicStack(stack);
}

TEST(AtomicQueue, CreateAndDestroyOwnTheFirstDummy)
{
    AtomicQueue* queue = CreateAtomicQueue();
    ASSERT_NE(queue, nullptr);
    ASSERT_NE(queue->GetDummy(), nullptr);
    EXPECT_EQ(queue->Dequeue(), nullptr);
    DestroyAtomicQueue(queue);
}

TEST(AtomicQueue, DequeueHandsBackTheOldDummyCarryingThePayload)
{
    TestNode firstDummy;
    AtomicQueue queue(&firstDummy);
    EXPECT_EQ(queue.Dequeue(), nullptr);

    TestNode a;
    TestNode b;
    TestNode c;
    int values[3] = {};
    a.SetPayload(0, &values[0]);
    b.SetPayload(0, &values[1]);
    b.SetPayload(2, &values[2]);
    c.SetPayload(1, &values[2]);
    queue.Enqueue(&a);
    b.SetNext(&c);
    queue.EnqueueAll(&b, &c);

    AtomicQueueNode* out = queue.Dequeue();
    EXPECT_EQ(out, &firstDummy);
    EXPECT_EQ(out->GetPayload(0), &values[0]);
    EXPECT_EQ(queue.GetDummy(), &a); // the enqueued node stays as dummy

    out = queue.Dequeue();
    EXPECT_EQ(out, &a);
    EXPECT_EQ(out->GetPayload(0), &values[1]);
    EXPECT_EQ(out->GetPayload(2), &values[2]);

    out = queue.Dequeue();
    EXPECT_EQ(out, &b);
    EXPECT_EQ(out->GetPayload(1), &values[2]);
    EXPECT_EQ(queue.Dequeue(), nullptr);
    EXPECT_EQ(queue.GetDummy(), &c);
}

// Race exposed (ABA): a pop reads top A and A's link B, stalls; meanwhile
// another thread pops A, pops B and pushes A back. Without the counter the
// stalled swap succeeds and makes B, which the other thread still holds, the
// top again: two threads then own B. Each thread here plays that sequence
// over and over on a handful of nodes.
TEST(AtomicStackStress, EveryPushedNodeIsPoppedExactlyOnceUnderReuse)
{
    constexpr int kThreads = 4;
    constexpr int kNodes = 6;
    constexpr int kRoundsPerThread = 30000;
    AtomicStack stack;
    CountedNode nodes[kNodes];
    for (CountedNode& node : nodes)
        stack.Push(&node);

    std::atomic<bool> duplicate{false};
    auto take = [&](AtomicNode* node)
    {
        // Only the owner may hold the node: a second holder sees 1.
        if (node != nullptr && static_cast<CountedNode*>(node)->pops.fetch_add(1) != 0)
            duplicate = true;
    };
    auto give = [&](AtomicNode* node)
    {
        if (node == nullptr)
            return;
        static_cast<CountedNode*>(node)->pops.fetch_sub(1);
        stack.Push(node);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < kRoundsPerThread && !duplicate.load(); ++i)
                {
                    AtomicNode* a = stack.Pop();
                    take(a);
                    AtomicNode* b = stack.Pop();
                    take(b);
                    give(a); // A back on top while B is still held
                    give(b);
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_FALSE(duplicate.load());
    int count = 0;
    while (AtomicNode* node = stack.Pop())
    {
        ++count;
        EXPECT_EQ(static_cast<CountedNode*>(node)->pops.load(), 0);
        if (count > kNodes)
            break; // a corrupted stack may have become a cycle
    }
    EXPECT_EQ(count, kNodes);
}

// Races exposed: two consumers dequeuing the same value (head swap without
// the counter: a dummy that went round the queue and is head again fools a
// stalled consumer), a consumer reading a payload after another consumer
// moved the head on, and a producer's link store becoming visible before its
// payload. Few nodes circulate, so every node comes round again quickly.
// Every value must come out once, each producer's values in order.
TEST(AtomicQueueStress, ManyProducersAndConsumersKeepEachProducersOrderExactlyOnce)
{
    constexpr int kProducers = 3;
    constexpr int kConsumers = 3;
    constexpr int kPerProducer = 15000;
    // Polls of an empty list in a row after which a thread declares the
    // lists corrupted (nodes lost) instead of hanging.
    constexpr long kStuckPolls = 2000000;
    TestNode firstDummy;
    AtomicQueue queue(&firstDummy);

    // Nodes move from producer to queue to consumer; consumers give the node
    // they got back to a free stack for producers to reuse.
    std::vector<TestNode> storage(kProducers * 2);
    AtomicStack freeNodes;
    for (TestNode& node : storage)
        freeNodes.Push(&node);

    std::vector<std::atomic<int>> seen(kProducers * kPerProducer);
    std::atomic<int> consumed{0};
    std::atomic<bool> orderBroken{false};
    std::atomic<bool> stuck{false};

    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p)
    {
        threads.emplace_back(
            [&, p]
            {
                for (int i = 0; i < kPerProducer && !stuck.load(); ++i)
                {
                    AtomicNode* node;
                    long polls = 0;
                    while ((node = freeNodes.Pop()) == nullptr && !stuck.load())
                    {
                        if (++polls == kStuckPolls)
                            stuck = true;
                        std::this_thread::yield();
                    }
                    if (node == nullptr)
                        return;
                    TestNode* testNode = static_cast<TestNode*>(node);
                    testNode->SetPayload(0, reinterpret_cast<void*>(std::intptr_t(p)));
                    testNode->SetPayload(1, reinterpret_cast<void*>(std::intptr_t(i)));
                    queue.Enqueue(testNode);
                }
            });
    }
    for (int c = 0; c < kConsumers; ++c)
    {
        threads.emplace_back(
            [&]
            {
                std::vector<int> last(kProducers, -1);
                long polls = 0;
                while (consumed.load() < kProducers * kPerProducer && !stuck.load())
                {
                    AtomicQueueNode* node = queue.Dequeue();
                    if (node == nullptr)
                    {
                        if (++polls == kStuckPolls)
                            stuck = true;
                        std::this_thread::yield();
                        continue;
                    }
                    polls = 0;
                    int producer =
                        static_cast<int>(reinterpret_cast<std::intptr_t>(node->GetPayload(0)));
                    int index =
                        static_cast<int>(reinterpret_cast<std::intptr_t>(node->GetPayload(1)));
                    freeNodes.Push(node);
                    if (producer < 0 || producer >= kProducers || index < 0 ||
                        index >= kPerProducer)
                    {
                        orderBroken = true;
                        continue;
                    }
                    if (index <= last[producer])
                        orderBroken = true;
                    last[producer] = index;
                    seen[producer * kPerProducer + index].fetch_add(1);
                    consumed.fetch_add(1);
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_FALSE(stuck.load());
    EXPECT_FALSE(orderBroken.load());
    int wrong = 0;
    for (std::atomic<int>& count : seen)
        wrong += count.load() != 1;
    EXPECT_EQ(wrong, 0);
}

TEST(WorkerWakeCounter, WakeUpsSaturateAtTheMaximumAndAreConsumedWithoutSleeping)
{
    WorkerWakeCounter counter(2);
    counter.Signal();
    counter.Signal();
    counter.Signal(); // both workers already have a wake-up pending
    EXPECT_EQ(counter.GetCount(), 2);
    counter.Wait();
    counter.Wait();
    EXPECT_EQ(counter.GetCount(), 0);
}

// Race exposed: a signal that lands between a worker's decision to sleep and
// its semaphore wait must not be lost, or the worker sleeps forever (and
// this test hangs until the CTest time-out).
TEST(WorkerWakeCounter, SignalReachesAWorkerThatIsGoingToSleep)
{
    constexpr int kRounds = 5000;
    WorkerWakeCounter counter(1);
    std::atomic<int> woken{0};
    std::thread sleeper(
        [&]
        {
            for (int i = 0; i < kRounds; ++i)
            {
                counter.Wait();
                woken.fetch_add(1);
            }
        });
    for (int i = 0; i < kRounds; ++i)
    {
        counter.Signal();
        // One wake-up at a time: a second one would saturate at the maximum.
        while (woken.load() != i + 1)
            std::this_thread::yield();
    }
    sleeper.join();
    EXPECT_EQ(counter.GetCount(), 0);
}
