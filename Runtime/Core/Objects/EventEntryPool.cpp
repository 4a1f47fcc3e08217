/*
 * Keeps object event lists as singly linked entries drawn from one shared pool. The registrar
 * callbacks build and destroy that pool, while the list functions take it as a parameter, so
 * entries must go back to the pool they came from while it still exists. A list has no object of
 * its own: the caller holds the head pointer and must store the new one after adding or removing
 * an entry.
 */
#include "Runtime/Core/Objects/EventEntryPool.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Memory/MemoryLabel.h"
#include "Runtime/Base/Containers/MemoryPool.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"

#include <new>

static_assert(sizeof(EventEntry) == 24, "the pool's elements are 24 bytes");

namespace
{
// The pool lives in static storage, built and torn down by the registrar
// callbacks (never by static constructors or at exit).
alignas(MemoryPool) unsigned char s_EventEntryPoolStorage[sizeof(MemoryPool)];
MemoryPool* s_EventEntryPool = nullptr;

void CreateEventEntryPool(void*)
{
    if (s_EventEntryPool != nullptr)
        return;
    s_EventEntryPool = ::new (static_cast<void*>(s_EventEntryPoolStorage))
        MemoryPool(true, "EventManager", sizeof(EventEntry), 4096, kMemPoolAlloc, 16);
}

void DestroyEventEntryPool(void*)
{
    if (s_EventEntryPool == nullptr)
        return;
    // The storage is static, so the destructor is called directly and no memory is freed; the null
    // pointer lets a later start-up build the pool again.
    s_EventEntryPool->~MemoryPool();
    s_EventEntryPool = nullptr;
}

StartupShutdownRegistrar s_EventEntryPoolRegistrar(CreateEventEntryPool, DestroyEventEntryPool, 0,
                                                   nullptr);
} // namespace

MemoryPool* GetEventEntryPool()
{
    return s_EventEntryPool;
}

// The new entry goes in front of next, so a caller prepends by passing its head and storing the
// result. On null nothing was linked, and the old head must be kept.
EventEntry* AllocateEventEntry(MemoryPool* pool, ObjectEventCallback callback, void* userData,
                               EventEntry* next)
{
    ORVIX_CHECK(pool != nullptr, nullptr,
                "AllocateEventEntry: the event entry pool does not exist");
    ORVIX_CHECK(callback != nullptr, nullptr, "AllocateEventEntry: null callback");
    void* memory = pool->Allocate(sizeof(EventEntry));
    if (memory == nullptr)
        return nullptr;
    return ::new (memory) EventEntry{callback, userData, next};
}

void FreeEventList(MemoryPool* pool, EventEntry* head)
{
    ORVIX_CHECK_VOID(pool != nullptr || head == nullptr,
                     "FreeEventList: the event entry pool does not exist");
    while (head != nullptr)
    {
        // The successor is read first because the entry's memory belongs to the pool after
        // Deallocate.
        EventEntry* next = head->next;
        pool->Deallocate(head);
        head = next;
    }
}

bool EventListContains(const EventEntry* head, ObjectEventCallback callback, const void* userData)
{
    for (const EventEntry* entry = head; entry != nullptr; entry = entry->next)
    {
        if (entry->callback == callback && entry->userData == userData)
            return true;
    }
    return false;
}

EventEntry* RemoveEventFromList(MemoryPool* pool, EventEntry* head, ObjectEventCallback callback,
                                const void* userData)
{
    ORVIX_CHECK(pool != nullptr || head == nullptr, head,
                "RemoveEventFromList: the event entry pool does not exist");
    // link points at the pointer that leads to the current entry, first the local head and then
    // some entry's next. Removing B from A, B, C writes C into A's next; removing A changes head
    // itself, so no special case is needed.
    EventEntry** link = &head;
    while (*link != nullptr)
    {
        EventEntry* entry = *link;
        if (entry->callback == callback && entry->userData == userData)
        {
            *link = entry->next;
            pool->Deallocate(entry);
            break;
        }
        link = &entry->next;
    }
    return head;
}

void InvokeEventList(EventEntry* head, Object* object, int eventType)
{
    for (EventEntry* entry = head; entry != nullptr;)
    {
        EventEntry* next = entry->next;
        entry->callback(entry->userData, object, eventType);
        entry = next;
    }
}
