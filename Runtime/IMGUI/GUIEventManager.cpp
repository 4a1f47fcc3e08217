/*
 * Holds input event records in a first-in, first-out deque behind the GUIEventManager interface.
 * The single queue is built in memory labelled kMemInput when it is first asked for, and the
 * registrar's shut-down callback takes it down again. Readers can pop from the front, or walk by
 * index and erase what they used.
 */
#include "Runtime/IMGUI/GUIEventManager.h"

#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Memory/StlAllocator.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Services/Input/InputEventRecord.h"

#include <deque>
#include <new>

namespace
{
constexpr std::int64_t kTypeIgnore = 11;
constexpr std::int64_t kTypeDropped = 16;

class EventQueue final : public GUIEventManager
{
public:
    void QueueEvent(const InputEventRecord& event) override
    {
        if (event.type == kTypeIgnore || event.type == kTypeDropped)
            return;
        m_Events.push_back(event);
    }
    bool PopEvent(InputEventRecord& event) override
    {
        if (m_Events.empty())
            return false;
        event = m_Events.front();
        m_Events.pop_front();
        return true;
    }
    std::size_t GetEventCount() const override { return m_Events.size(); }
    // The index is not checked, and the reference points into the deque, so an erase or Clear can
    // leave it dangling.
    const InputEventRecord& GetEventAt(std::size_t index) const override { return m_Events[index]; }
    // Later records move down by one, so a walk that erases index 2 finds the next record at 2
    // again.
    void EraseEventAt(std::size_t index) override
    {
        if (index < m_Events.size())
            m_Events.erase(m_Events.begin() + static_cast<std::ptrdiff_t>(index));
    }
    void Clear() override { m_Events.clear(); }

private:
    std::deque<InputEventRecord, StlAllocator<InputEventRecord, kMemInput>> m_Events;
};

EventQueue* s_Queue = nullptr;

void DestroyQueue(void*)
{
    if (s_Queue == nullptr)
        return;
    // The object was built by placement new, so it needs an explicit destructor call before its
    // memory goes back under the same label.
    s_Queue->~EventQueue();
    MemoryFree(s_Queue, kMemInput);
    s_Queue = nullptr;
}

const StartupShutdownRegistrar s_QueueRegistrar(nullptr, &DestroyQueue);
} // namespace

GUIEventManager& GetInputEventQueue()
{
    if (s_Queue == nullptr)
        s_Queue = new (MemoryAllocate(sizeof(EventQueue), kMemInput, alignof(EventQueue),
                                      "GUIEventManager", __LINE__)) EventQueue();
    return *s_Queue;
}
