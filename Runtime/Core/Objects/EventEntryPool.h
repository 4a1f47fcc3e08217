// Object event lists: singly linked lists of (callback, user data) entries that
// an object invokes when it becomes visible or invisible or is destroyed. The
// entries come from the process-wide "EventManager" pool, which exists between
// the registrar's start-up and shut-down callbacks. Main thread.
#pragma once

class MemoryPool;
class Object;

// Event types: 0 became visible, 1 became invisible, 2 destroyed, 3 animator.
typedef void (*ObjectEventCallback)(void* userData, Object* object, int eventType);

// One pool element (24 bytes). A list is identified by its head entry.
struct EventEntry
{
    ObjectEventCallback callback;
    void* userData;
    EventEntry* next;
};

// The pool, or null outside engine start-up and shut-down.
MemoryPool* GetEventEntryPool();

// A filled entry from the pool, or null after a report (no pool, no callback,
// no memory).
EventEntry* AllocateEventEntry(MemoryPool* pool, ObjectEventCallback callback, void* userData,
                               EventEntry* next);
// Returns every entry of the list to the pool.
void FreeEventList(MemoryPool* pool, EventEntry* head);
bool EventListContains(const EventEntry* head, ObjectEventCallback callback, const void* userData);
// Unlinks and frees the first entry matching both; returns the new head.
EventEntry* RemoveEventFromList(MemoryPool* pool, EventEntry* head, ObjectEventCallback callback,
                                const void* userData);
// Calls every entry from the head with (user data, object, event type). Each
// entry's successor is read before its callback runs, so a callback may remove
// its own entry (but no other).
void InvokeEventList(EventEntry* head, Object* object, int eventType);
