// The port pool on a pool of the test's own: take, grow, trim and a
// four-thread stress of the free lists.
#include "Runtime/Animation/Director/PlayablePortPool.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

namespace
{
class PlayablePortPoolTest : public ::testing::Test
{
protected:
    void SetUp() override { m_Pool.Create(); }
    void TearDown() override { m_Pool.Destroy(); }

    PlayablePortPool m_Pool;
};
} // namespace

TEST_F(PlayablePortPoolTest, TakeCreatesOnAnEmptyListAndReusesAReturnedRecord)
{
    PlayableConnections* first = m_Pool.Take(0);
    EXPECT_TRUE(m_Pool.IsExhausted());
    EXPECT_EQ(0, first->sizeClass);
    EXPECT_EQ(4u, first->inputs.capacity());
    EXPECT_EQ(4u, first->outputs.capacity());
    first->inputs.push_back(PlayablePort{1.0f, nullptr});
    m_Pool.Return(first);
    EXPECT_EQ(0, m_Pool.GetInUseCount(0));

    PlayableConnections* again = m_Pool.Take(0);
    EXPECT_EQ(first, again);
    EXPECT_EQ(0u, again->inputs.size()) << "a taken record starts empty";
    EXPECT_EQ(1, m_Pool.GetCreatedCount(0));
    EXPECT_EQ(1, m_Pool.GetInUseCount(0));
    m_Pool.Return(again);
}

TEST_F(PlayablePortPoolTest, GrowMovesToTheNextClassAndDoublesInPlaceAtClassFour)
{
    PlayableConnections* record = m_Pool.Take(0);
    record->inputs.push_back(PlayablePort{0.5f, nullptr});
    record->outputs.push_back(PlayablePort{0.0f, nullptr});
    PlayableConnections* grown = m_Pool.Grow(record);
    ASSERT_NE(record, grown);
    EXPECT_EQ(1, grown->sizeClass);
    EXPECT_EQ(8u, grown->inputs.capacity());
    ASSERT_EQ(1u, grown->inputs.size());
    EXPECT_EQ(0.5f, grown->inputs[0].weight);
    EXPECT_EQ(1u, grown->outputs.size());
    EXPECT_EQ(0, m_Pool.GetInUseCount(0));
    EXPECT_EQ(record, m_Pool.Take(0)) << "the old record is reused by the next take of its class";
    m_Pool.Return(record);

    PlayableConnections* top = m_Pool.Take(4);
    EXPECT_EQ(64u, top->inputs.capacity());
    EXPECT_EQ(top, m_Pool.Grow(top));
    EXPECT_EQ(128u, top->inputs.capacity());
    EXPECT_EQ(128u, top->outputs.capacity());
    m_Pool.Return(grown);
    m_Pool.Return(top);
}

TEST_F(PlayablePortPoolTest, TrimRefillsOnlyDryClassesThatCreatedAfterAnExhaustingTake)
{
    struct Case
    {
        const char* what;
        std::array<int, 5> takes;   // records taken and kept per class
        std::array<int, 5> returns; // of those, returned before the trim
        bool trimTwice;
        std::array<int, 5> createdAfter;
    };
    const Case cases[] = {
        // Class 0 ran dry: it doubles; class 2 never created and stays empty.
        {"one dry class", {2, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, false, {4, 0, 0, 0, 0}},
        // Class 1's record came back, so its list is not empty: no refill.
        {"refilled class skipped", {1, 1, 0, 0, 0}, {0, 1, 0, 0, 0}, false, {2, 1, 0, 0, 0}},
        // A second trim without a new exhausting take does nothing.
        {"no take, no trim", {3, 0, 0, 0, 1}, {0, 0, 0, 0, 0}, true, {6, 0, 0, 0, 2}},
    };
    for (const Case& c : cases)
    {
        PlayablePortPool pool;
        pool.Create();
        std::vector<PlayableConnections*> kept;
        for (int klass = 0; klass < 5; ++klass)
        {
            for (int i = 0; i < c.takes[klass]; ++i)
            {
                PlayableConnections* record = pool.Take(klass);
                if (i < c.returns[klass])
                    pool.Return(record);
                else
                    kept.push_back(record);
            }
        }
        pool.Trim();
        EXPECT_FALSE(pool.IsExhausted()) << c.what;
        if (c.trimTwice)
            pool.Trim();
        for (int klass = 0; klass < 5; ++klass)
            EXPECT_EQ(c.createdAfter[klass], pool.GetCreatedCount(klass))
                << c.what << " class " << klass;
        for (PlayableConnections* record : kept)
            pool.Return(record);
        pool.Destroy();
    }

    // Nothing happens in a frame without an exhausting take.
    PlayableConnections* record = m_Pool.Take(3);
    m_Pool.Trim();
    EXPECT_EQ(2, m_Pool.GetCreatedCount(3));
    m_Pool.Return(record);
    PlayableConnections* reused = m_Pool.Take(3);
    EXPECT_FALSE(m_Pool.IsExhausted());
    m_Pool.Trim();
    EXPECT_EQ(2, m_Pool.GetCreatedCount(3));
    m_Pool.Return(reused);
}

// The race this exposes: a record popped by one thread while another pops,
// pushes it back or grows it (ABA on the free lists, torn counters). Four
// threads take, grow and return; the main thread trims between rounds. At
// the end every record is back and the counters agree.
TEST_F(PlayablePortPoolTest, FourThreadsTakeGrowAndReturnBetweenTrims)
{
    constexpr int kRounds = 20;
    constexpr int kPerThread = 200;
    for (int round = 0; round < kRounds; ++round)
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
        {
            threads.emplace_back(
                [this, t]
                {
                    std::vector<PlayableConnections*> held;
                    for (int i = 0; i < kPerThread; ++i)
                    {
                        PlayableConnections* record = m_Pool.Take((i + t) % 5);
                        record->inputs.push_back(PlayablePort{static_cast<float>(i), nullptr});
                        // Class-4 records keep what they grew to: grow below it only.
                        if (i % 3 == 0 && record->sizeClass < 4)
                            record = m_Pool.Grow(record);
                        held.push_back(record);
                        if (held.size() > 8)
                        {
                            m_Pool.Return(held.front());
                            held.erase(held.begin());
                        }
                    }
                    for (PlayableConnections* record : held)
                        m_Pool.Return(record);
                });
        }
        for (std::thread& thread : threads)
            thread.join();
        m_Pool.Trim();
    }
    for (int klass = 0; klass < 5; ++klass)
    {
        EXPECT_EQ(0, m_Pool.GetInUseCount(klass)) << klass;
        int idle = 0;
        std::vector<PlayableConnections*> taken;
        while (true)
        {
            PlayableConnections* record = m_Pool.Take(klass);
            if (m_Pool.IsExhausted())
            {
                m_Pool.Return(record);
                m_Pool.Trim();
                break;
            }
            taken.push_back(record);
            ++idle;
        }
        for (PlayableConnections* record : taken)
            m_Pool.Return(record);
        EXPECT_GE(m_Pool.GetCreatedCount(klass), idle) << klass;
    }
}
