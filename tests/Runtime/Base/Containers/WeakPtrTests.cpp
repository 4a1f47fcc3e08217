/*
 * Exercises two kinds of shared lifetime. An object with a built-in reference count is destroyed
 * and its memory freed by the last Release, also when several threads share it. A weak pointer and
 * its target instead share a counted cell, which the target clears when it dies, so remaining
 * holders read null rather than a dangling address.
 */
#include "Runtime/Base/Containers/WeakPtr.h"

#include "tests/Runtime/Base/Containers/LogCapture.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
// Counts SharedRecord destructor runs; each test that reads it sets it to zero first.
int g_Destroyed = 0;

struct Padding
{
    virtual ~Padding() = default;
    double values[3] = {};
};

// The counted base sits behind another base, so it does not start the
// allocation: releasing must free the allocation, not the base's address.
class SharedRecord : public Padding, public ThreadSharedObject
{
public:
    ~SharedRecord() override { ++g_Destroyed; }
};

// Holds one reference to its cell from construction to destruction. Copying is deleted because two
// owners of one cell would both clear and release it.
class Owner
{
public:
    Owner() : m_Cell(WeakPtr<Owner>::SharedData::Create(this, kMemBaseObject)) {}
    Owner(const Owner&) = delete;
    ~Owner() { m_Cell->ClearTargetAndRelease(); }
    WeakPtr<Owner> GetWeakPtr() { return WeakPtr<Owner>(m_Cell); }
    WeakPtr<Owner>::SharedData* GetCell() { return m_Cell; }

private:
    WeakPtr<Owner>::SharedData* m_Cell;
};
} // namespace

TEST(ThreadSharedObject, LastReleaseDestroysAndFreesWholeAllocation)
{
    LogTypeCapture log;
    g_Destroyed = 0;
    void* memory = MemoryAllocate(sizeof(SharedRecord), kMemVertexData, 16, "", __LINE__);
    // Built in place in labelled memory, because the last Release runs the destructor and frees
    // that memory itself. Release is given the same label as the allocation.
    SharedRecord* record = ::new (memory) SharedRecord();
    ThreadSharedObject* shared = record;
    // Confirms the premise: the counted base really lies at another address than the allocation.
    ASSERT_NE(static_cast<void*>(shared), memory);

    EXPECT_EQ(shared->GetRefCount(), 1);
    shared->AddRef();
    shared->Release(kMemVertexData);
    EXPECT_EQ(g_Destroyed, 0);
    EXPECT_EQ(shared->GetRefCount(), 1);
    shared->Release(kMemVertexData);
    EXPECT_EQ(g_Destroyed, 1);
    EXPECT_TRUE(log.Messages().empty());
}

// Exposes a lost update in the reference count: threads adding and dropping
// references at once must leave exactly the creator's reference.
TEST(ThreadSharedObject, ConcurrentAddRefAndReleaseKeepTheCountExact)
{
    g_Destroyed = 0;
    void* memory = MemoryAllocate(sizeof(SharedRecord), kMemVertexData, 16, "", __LINE__);
    SharedRecord* record = ::new (memory) SharedRecord();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [record]
            {
                // The creator's reference is held throughout, so no Release in this loop may reach
                // zero and destroy the record.
                for (int i = 0; i < 20000; ++i)
                {
                    record->AddRef();
                    record->Release(kMemVertexData);
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(record->GetRefCount(), 1);
    EXPECT_EQ(g_Destroyed, 0);
    record->Release(kMemVertexData);
    EXPECT_EQ(g_Destroyed, 1);
}

TEST(WeakPtr, ReadsNullOnceTargetIsGoneAndLastHolderFreesCell)
{
    LogTypeCapture log;
    WeakPtr<Owner> weak;
    EXPECT_EQ(weak.Get(), nullptr);
    {
        Owner owner;
        EXPECT_EQ(owner.GetCell()->GetMemoryLabel(), kMemBaseObject);
        EXPECT_EQ(owner.GetCell()->GetRefCount(), 1);
        weak = owner.GetWeakPtr();
        WeakPtr<Owner> copy = weak;
        EXPECT_EQ(copy.Get(), &owner);
        // One reference each for the owner, weak and copy.
        EXPECT_EQ(owner.GetCell()->GetRefCount(), 3);
    }
    // The owner and copy are gone by now, but weak still holds the cell, so reading it is valid
    // and gives null.
    EXPECT_EQ(weak.Get(), nullptr);
    EXPECT_FALSE(weak);
    WeakPtr<Owner> moved = std::move(weak);
    EXPECT_EQ(moved.Get(), nullptr);
    EXPECT_TRUE(log.Messages().empty());
}
