// The loading thread against the main thread. Meant to run under
// ThreadSanitizer: the races they would expose are the load table changed by
// the loading thread while the main thread integrates from it, an on-demand
// load from a second thread slipping into a read in progress, and the lock
// orders of destruction and loading crossing.
#include "PersistentManagerTestSupport.h"

#include "Runtime/Base/Sync/Semaphore.h"
#include "Runtime/Core/Lifecycle/BatchDelete.h"
#include "Runtime/Core/PersistentManager/LoadProgress.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
constexpr int kObjectCount = 300;

std::vector<StoredLink> ChainOf(int count, int valueBase, int linkFile)
{
    std::vector<StoredLink> objects;
    for (int i = 1; i <= count; ++i)
        objects.push_back({i, valueBase + i, linkFile, linkFile == -1 ? 0 : (i % count) + 1});
    return objects;
}
} // namespace

TEST_F(PersistentManagerTest, MainThreadIntegratesAndLoadsWhileTheLoadingThreadReads)
{
    WriteLinked("bulk.assets", {}, ChainOf(kObjectCount, 1000, 0));
    WriteLinked("demand.assets", {}, ChainOf(kObjectCount, 5000, -1));
    std::vector<InstanceID> bulkIDs;
    std::vector<InstanceID> demandIDs;
    for (int i = 1; i <= kObjectCount; ++i)
    {
        bulkIDs.push_back(IDOf("bulk.assets", i));
        demandIDs.push_back(IDOf("demand.assets", i));
    }

    std::atomic<bool> loaderDone{false};
    dynamic_array<InstanceID> ring(kMemTempAlloc);
    std::thread loader(
        [&]
        {
            LoadProgress progress;
            dynamic_array<InstanceID> ids(kMemTempAlloc);
            Manager().LoadFileCompletely("bulk.assets", nullptr, -1, ids, false, progress);
            Manager().QueueLoadedObjectsForIntegration(ring);
            loaderDone = true;
        });

    // The main thread integrates what it can without ever blocking on the
    // loading thread, and meanwhile loads other objects on demand.
    std::size_t integrated = 0;
    std::size_t demanded = 0;
    while (!loaderDone.load() || integrated < bulkIDs.size())
    {
        if (demanded < demandIDs.size())
        {
            LinkedAsset* asset = Loaded(demandIDs[demanded]);
            ASSERT_NE(nullptr, asset);
            EXPECT_EQ(5001 + static_cast<int>(demanded), asset->m_Value);
            ++demanded;
        }
        if (integrated < bulkIDs.size() && Manager().GetIntegrationMutex().TryLock())
        {
            if (Manager().IntegrateLoadedObject(bulkIDs[integrated]) != nullptr ||
                FindObjectInInstanceIDMap(bulkIDs[integrated]) != nullptr)
                ++integrated;
        }
        else if (loaderDone.load() && integrated < bulkIDs.size())
        {
            // Integrated by an on-demand load that took the whole table.
            if (FindObjectInInstanceIDMap(bulkIDs[integrated]) != nullptr)
                ++integrated;
        }
    }
    loader.join();

    for (int i = 0; i < kObjectCount; ++i)
    {
        LinkedAsset* asset = static_cast<LinkedAsset*>(FindObjectInInstanceIDMap(bulkIDs[i]));
        ASSERT_NE(nullptr, asset) << i;
        EXPECT_EQ(1001 + i, asset->m_Value);
        EXPECT_EQ(1, asset->threadedReads.load());
        EXPECT_EQ(std::vector<int>{3}, asset->afterLoadModes) << "integrated exactly once";
        EXPECT_EQ(bulkIDs[(i + 1) % kObjectCount], asset->m_Link.GetInstanceID());
    }
    EXPECT_EQ(0u, Manager().GetLoadTableSize());
    for (InstanceID id : ring)
    {
        Manager().GetIntegrationMutex().Lock();
        EXPECT_EQ(nullptr, Manager().IntegrateLoadedObject(id)) << "integrated twice";
    }
}

TEST_F(PersistentManagerTest, OnDemandLoadFromAnotherThreadWaitsForTheReadInProgress)
{
    WriteLinked("slow.assets", {}, {{1, 1}, {2, 2}});
    static Semaphore s_ReadStarted;
    static Semaphore s_ReadMayFinish;
    // Only the first read of the slow object waits.
    static std::atomic<bool> s_Gated;
    s_Gated = true;
    LinkedAsset::s_OnRead = [](LinkedAsset& asset, TransferFlags)
    {
        if (asset.m_Value != 1 || !s_Gated.exchange(false))
            return;
        s_ReadStarted.Signal();
        s_ReadMayFinish.WaitForSignal();
    };
    const InstanceID slow = IDOf("slow.assets", 1);
    const InstanceID other = IDOf("slow.assets", 2);

    MessageCapture capture;
    LinkedAsset* slowAsset = nullptr;
    // Both threads take the loading path (the unlocked registry fast path is
    // the main thread's).
    std::thread reader([&] { slowAsset = static_cast<LinkedAsset*>(InstanceIDToObject(slow)); });
    s_ReadStarted.WaitForSignal();
    LinkedAsset* otherAsset = nullptr;
    std::thread asker([&] { otherAsset = static_cast<LinkedAsset*>(InstanceIDToObject(other)); });
    // A second request for the object being read must get the same object
    // once the read is integrated, never a second copy under its ID.
    LinkedAsset* twin = nullptr;
    std::thread twinAsker([&] { twin = static_cast<LinkedAsset*>(InstanceIDToObject(slow)); });
    s_ReadMayFinish.Signal();
    asker.join();
    twinAsker.join();
    reader.join();
    LinkedAsset::s_OnRead = nullptr;

    ASSERT_NE(nullptr, slowAsset);
    ASSERT_NE(nullptr, otherAsset);
    EXPECT_EQ(1, slowAsset->m_Value);
    EXPECT_EQ(slowAsset, twin);
    EXPECT_EQ(1, slowAsset->threadedReads.load()) << "read once";
    EXPECT_EQ(2, otherAsset->m_Value);
    EXPECT_EQ(0, capture.Count()) << "no recursion message: " << capture.All();
}

namespace
{
// A destroyed-event callback that loads the object whose ID it was given.
void LoadWhenDestroyed(void* userData, Object*, int eventType)
{
    if (eventType == kObjectEventDestroyed)
        InstanceIDToObject(*static_cast<const InstanceID*>(userData));
}
} // namespace

// The race it would expose: destruction held the registry lock while the
// destroyed events ran, and an event that loads takes the persistent
// manager's locks after it; a thread loading on demand takes them before the
// registry lock to register what it read. The lock orders crossed, and the
// two threads could wait for each other for ever.
TEST_F(PersistentManagerTest, DestroyedEventsMayLoadWhileAnotherThreadIntegrates)
{
    constexpr int kDestroyedCount = 200;
    WriteLinked("other.assets", {}, ChainOf(kObjectCount, 1000, -1));
    WriteLinked("events.assets", {}, ChainOf(kDestroyedCount, 5000, -1));
    std::vector<InstanceID> otherIDs;
    for (int i = 1; i <= kObjectCount; ++i)
        otherIDs.push_back(IDOf("other.assets", i));
    std::vector<InstanceID> eventIDs;
    for (int i = 1; i <= kDestroyedCount; ++i)
        eventIDs.push_back(IDOf("events.assets", i));

    std::atomic<bool> go{false};
    std::thread loader(
        [&]
        {
            while (!go.load())
                std::this_thread::yield();
            // Each load reads the object and registers it.
            for (InstanceID id : otherIDs)
                InstanceIDToObject(id);
        });
    go = true;
    // Every other object goes through a delete batch; the rest one at a time.
    for (int i = 0; i < kDestroyedCount; ++i)
    {
        LinkedAsset* doomed = NewTestObject<LinkedAsset>();
        doomed->AddEvent(&LoadWhenDestroyed, &eventIDs[i]);
        const InstanceID doomedID = doomed->GetInstanceID();
        if (i % 2 == 0)
            DestroyObjectNow(doomed);
        else
            DeleteObjectsByInstanceID(&doomedID, 1);
        EXPECT_EQ(nullptr, LookupObjectThreadSafe(doomedID, kLookupLocked));
    }
    loader.join();

    for (int i = 0; i < kDestroyedCount; ++i)
    {
        const LinkedAsset* loaded = Loaded(eventIDs[i]);
        ASSERT_NE(nullptr, loaded) << i;
        EXPECT_EQ(5001 + i, loaded->m_Value);
    }
    for (int i = 0; i < kObjectCount; ++i)
    {
        const LinkedAsset* loaded = Loaded(otherIDs[i]);
        ASSERT_NE(nullptr, loaded) << i;
        EXPECT_EQ(1001 + i, loaded->m_Value);
    }
}
