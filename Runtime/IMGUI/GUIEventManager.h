// The GUI input event queue: the events the shell and the mouse emulation
// queue for the immediate-mode GUI, oldest first. The GUI walks it once per
// frame and erases the events it used; PlayerLoop empties it at the frame's
// end. Made on first use, freed at engine shut-down. Main thread.
#pragma once

#include <cstddef>

struct InputEventRecord;

class GUIEventManager
{
public:
    // Queues a copy; ignore (11) and type-16 records are dropped.
    virtual void QueueEvent(const InputEventRecord& event) = 0;
    // Moves the oldest record into event; false when the queue is empty.
    virtual bool PopEvent(InputEventRecord& event) = 0;
    virtual std::size_t GetEventCount() const = 0;
    // The record at the index (0 = oldest); the index must be below the count.
    virtual const InputEventRecord& GetEventAt(std::size_t index) const = 0;
    // Nothing when the index is past the end.
    virtual void EraseEventAt(std::size_t index) = 0;
    virtual void Clear() = 0;

protected:
    GUIEventManager() = default;
    virtual ~GUIEventManager() = default;
};

GUIEventManager& GetInputEventQueue();
