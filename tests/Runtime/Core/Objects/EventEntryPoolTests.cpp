/*
 * Tests the linked lists of object event callbacks and the memory pool their entries come from.
 * The EventList fixture builds a list in a pool of its own by adding entries at the head.
 * Allocating and removing return the head to use from then on, which the caller has to store.
 * Record writes to g_PoolCalls, so a test can compare the order of calls with the order of
 * entries. The last test works on the shared pool instead, which exists from the startup callbacks
 * until the shutdown callbacks.
 */
#include "Runtime/Core/Objects/EventEntryPool.h"

#include "Runtime/Base/Memory/MemoryLabel.h"
#include "Runtime/Base/Containers/MemoryPool.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
struct Call
{
    // The number that the user data pointed to at the time of the call, not the pointer.
    int listener;
    Object* object;
    int eventType;
};
std::vector<Call> g_PoolCalls;

// The user data must point to an int, since it is read at once. An entry with null user data can
// be stored, as the last test does, but not invoked.
void Record(void* userData, Object* object, int eventType)
{
    g_PoolCalls.push_back({*static_cast<int*>(userData), object, eventType});
}
// Lets two entries differ in their callback alone; calls to it leave no trace.
void Other(void*, Object*, int) {}

class EventList : public ::testing::Test
{
protected:
    void SetUp() override { g_PoolCalls.clear(); }
    // Whatever m_Head names is freed here, so a test that frees the list itself must set m_Head to
    // null or the entries would go back twice.
    void TearDown() override { FreeEventList(&m_Pool, m_Head); }

    // Puts a new entry at the head, as objects add their events.
    EventEntry* Add(ObjectEventCallback callback, int* listener)
    {
        m_Head = AllocateEventEntry(&m_Pool, callback, listener, m_Head);
        return m_Head;
    }
    std::vector<int> Listeners() const
    {
        std::vector<int> listeners;
        for (const EventEntry* e = m_Head; e != nullptr; e = e->next)
            listeners.push_back(*static_cast<int*>(e->userData));
        return listeners;
    }

    // A pool per test makes it predictable which freed entry is handed out next.
    MemoryPool m_Pool{true, "EventManager", sizeof(EventEntry), 4096, kMemPoolAlloc, 16};
    EventEntry* m_Head = nullptr;
    // Each element holds its own position, so a recorded value names its listener.
    int m_Listeners[4] = {0, 1, 2, 3};
};

// The list the self-removing callback edits, as an object's own list would be.
EventEntry** g_ListHead = nullptr;
MemoryPool* g_ListPool = nullptr;
int* g_AddAfterRemoving = nullptr;
// A callback receives no list, so this one reaches it through the globals. g_ListHead and
// g_ListPool must be set before the list is invoked.
void RemoveSelf(void* userData, Object* object, int eventType)
{
    Record(userData, object, eventType);
    *g_ListHead = RemoveEventFromList(g_ListPool, *g_ListHead, RemoveSelf, userData);
    // The new head reuses the freed entry (the pool is last in, first out), so
    // a walk that read the successor only now would go back to the head.
    if (g_AddAfterRemoving != nullptr)
        *g_ListHead = AllocateEventEntry(g_ListPool, Record, g_AddAfterRemoving, *g_ListHead);
}

std::vector<std::string> g_Messages;
void Collect(const char* message, const char*, LogType)
{
    g_Messages.push_back(message);
}
bool Silence(int, const char*, va_list)
{
    return false;
}
} // namespace

TEST_F(EventList, ContainsMatchesCallbackAndUserDataTogether)
{
    Add(Record, &m_Listeners[0]);
    Add(Other, &m_Listeners[1]);
    EXPECT_TRUE(EventListContains(m_Head, Record, &m_Listeners[0]));
    EXPECT_TRUE(EventListContains(m_Head, Other, &m_Listeners[1]));
    // Both halves of this pair are in the list, but in different entries.
    EXPECT_FALSE(EventListContains(m_Head, Record, &m_Listeners[1]));
    EXPECT_FALSE(EventListContains(m_Head, Other, &m_Listeners[0]));
    EXPECT_FALSE(EventListContains(nullptr, Record, &m_Listeners[0]));
}

TEST_F(EventList, RemovingHeadReturnsSuccessorAndFreedEntryIsReused)
{
    for (int i = 0; i < 3; ++i)
        Add(Record, &m_Listeners[i]);
    EXPECT_EQ(Listeners(), (std::vector<int>{2, 1, 0}));

    EventEntry* oldHead = m_Head;
    EventEntry* successor = m_Head->next;
    m_Head = RemoveEventFromList(&m_Pool, m_Head, Record, &m_Listeners[2]);
    EXPECT_EQ(m_Head, successor);

    // Neither call finds an entry: the first matches the callback alone, the second the user data
    // alone. The head comes back unchanged.
    m_Head = RemoveEventFromList(&m_Pool, m_Head, Record, &m_Listeners[3]);
    m_Head = RemoveEventFromList(&m_Pool, m_Head, Other, &m_Listeners[1]);
    EXPECT_EQ(m_Head, successor);
    EXPECT_EQ(Listeners(), (std::vector<int>{1, 0}));

    m_Head = RemoveEventFromList(&m_Pool, m_Head, Record, &m_Listeners[0]);
    EXPECT_EQ(m_Head, successor);
    EXPECT_EQ(Listeners(), (std::vector<int>{1}));

    // Both removed entries went back to the pool, the last one first.
    EXPECT_NE(Add(Record, &m_Listeners[3]), oldHead);
    EXPECT_EQ(Add(Record, &m_Listeners[3]), oldHead);
}

TEST_F(EventList, InvokeCallsEveryEntryOnceFromHeadEvenWhenOneRemovesItself)
{
    // Serves as an address to compare; the callbacks here pass the pointer on without reading
    // through it.
    int object = 0;
    Object* const target = reinterpret_cast<Object*>(&object);
    Add(Record, &m_Listeners[0]);
    Add(RemoveSelf, &m_Listeners[1]);
    Add(Record, &m_Listeners[2]);
    g_ListHead = &m_Head;
    g_ListPool = &m_Pool;
    g_AddAfterRemoving = &m_Listeners[3];

    // The walk meets 2, 1 and 0. Entry 1 frees itself, and its memory returns as the new head for
    // listener 3, whose successor is entry 2. The successor must therefore be read before the
    // call, or the walk would start over at 2.
    InvokeEventList(m_Head, target, 2);
    ASSERT_EQ(g_PoolCalls.size(), 3u);
    EXPECT_EQ(g_PoolCalls[0].listener, 2);
    EXPECT_EQ(g_PoolCalls[1].listener, 1);
    EXPECT_EQ(g_PoolCalls[2].listener, 0);
    EXPECT_EQ(g_PoolCalls[0].object, target);
    EXPECT_EQ(g_PoolCalls[2].eventType, 2);
    EXPECT_EQ(Listeners(), (std::vector<int>{3, 2, 0}));
    // Otherwise RemoveSelf would add listener 3 again in the second half.
    g_AddAfterRemoving = nullptr;

    // Removing the head itself during the walk.
    g_PoolCalls.clear();
    FreeEventList(&m_Pool, m_Head);
    m_Head = nullptr;
    Add(Record, &m_Listeners[0]);
    Add(RemoveSelf, &m_Listeners[1]);
    InvokeEventList(m_Head, target, 0);
    EXPECT_EQ(g_PoolCalls.size(), 2u);
    EXPECT_EQ(Listeners(), (std::vector<int>{0}));
}

TEST_F(EventList, FreeEventListReturnsEveryEntry)
{
    std::vector<EventEntry*> entries;
    for (int i = 0; i < 3; ++i)
        entries.push_back(Add(Record, &m_Listeners[i]));
    FreeEventList(&m_Pool, m_Head);
    m_Head = nullptr;
    // Freeing starts at the head, so entries[2] goes back first and entries[0] last. The pool
    // hands out the last one first, which gives 0, 1, 2 again.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Add(Other, &m_Listeners[i]), entries[i]);
    EXPECT_EQ(m_Pool.GetBubbleCount(), 1u);
}

TEST(EventEntryPool, ExistsFromStartupUntilShutdown)
{
    SetLogTypeCallback(Collect, true);
    SetConsolePrintHook(Silence);
    g_Messages.clear();

    RunStartupCallbacks();
    MemoryPool* pool = GetEventEntryPool();
    ASSERT_NE(pool, nullptr);
    // Three pointers of 8 bytes: callback, user data and successor.
    EXPECT_EQ(pool->GetBlockSize(), 24);
    EXPECT_EQ(pool->GetBubbleSize(), 4096);
    EventEntry* entry = AllocateEventEntry(pool, Record, nullptr, nullptr);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->callback, Record);
    // A null callback yields null and one message. The list passed in is not freed, so entry still
    // belongs to the caller.
    EXPECT_EQ(AllocateEventEntry(pool, nullptr, nullptr, entry), nullptr);
    EXPECT_EQ(g_Messages.size(), 1u);
    // The child process below starts with the one message collected so far, so its count of 2
    // means that exactly one more was logged there.
    FreeEventList(pool, entry);

    // Shut-down runs in a child process, so the rest of this program keeps
    // its engine objects.
    EXPECT_EXIT(
        {
            RunShutdownCallbacks();
            const bool gone = GetEventEntryPool() == nullptr;
            const bool refused =
                AllocateEventEntry(GetEventEntryPool(), Record, nullptr, nullptr) == nullptr;
            std::_Exit(gone && refused && g_Messages.size() == 2 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // The hooks are global to the process and would otherwise stay in place for later tests.
    SetLogTypeCallback(nullptr, false);
    SetConsolePrintHook(nullptr);
}
