/*
 * Holds a first-in, first-out queue of pending calls into script code and hands them over one at a
 * time. An entry is either a method name with an optional int or a function object, and the drain
 * tells them apart by whether the function object is set. Queueing, draining, counting and
 * clearing all go through the same function-local queue under its mutex. Method entries become an
 * invocation of the platform class, which is looked up only when the entry is drained.
 */
#include "Classes/GameCenter/GameCenterCallbacks.h"

#include "Runtime/Base/Sync/Mutex.h"

#include <deque>
#include <utility>

namespace
{
constexpr const char kGameCenterAssembly[] = "OrvixEngine.dll";
constexpr const char kGameCenterNamespace[] = "OrvixEngine.SocialPlatforms.GameCenter";
constexpr const char kGameCenterPlatformClass[] = "GameCenterPlatform";

// Only the pointer to the method name is stored, so the text must outlive the wait in the queue.
struct GameCenterQueuedCallback
{
    // Null for a delivery.
    const char* method;
    std::int32_t value;
    std::function<void()> delivery;
};

struct GameCenterCallbackQueue
{
    Mutex mutex;
    std::deque<GameCenterQueuedCallback> entries;
};

// Made on first use, so it exists before any completion can queue.
GameCenterCallbackQueue& GetGameCenterCallbackQueue()
{
    static GameCenterCallbackQueue s_Queue;
    return s_Queue;
}

// Unlocks on scope exit, which covers the early returns in the drain.
class GameCenterQueueLock
{
public:
    explicit GameCenterQueueLock(Mutex& mutex) : m_Mutex(mutex) { m_Mutex.Lock(); }
    ~GameCenterQueueLock() { m_Mutex.Unlock(); }
    GameCenterQueueLock(const GameCenterQueueLock&) = delete;
    GameCenterQueueLock& operator=(const GameCenterQueueLock&) = delete;

private:
    Mutex& m_Mutex;
};
} // namespace

void QueueGameCenterCallback(const char* method, std::int32_t value)
{
    GameCenterCallbackQueue& queue = GetGameCenterCallbackQueue();
    GameCenterQueueLock lock(queue.mutex);
    queue.entries.push_back({method, value, nullptr});
}

// The delivery must not be empty: the drain would take such an entry for a method call with a null
// name.
void QueueGameCenterDelivery(std::function<void()> delivery)
{
    GameCenterCallbackQueue& queue = GetGameCenterCallbackQueue();
    GameCenterQueueLock lock(queue.mutex);
    queue.entries.push_back({nullptr, kGameCenterNoArgument, std::move(delivery)});
}

// Because the lock is held through the call, other threads that queue meanwhile wait until it
// returns. An entry queued from inside the call goes to the back and is left for a later drain.
void DrainGameCenterCallbacks()
{
    GameCenterCallbackQueue& queue = GetGameCenterCallbackQueue();
    GameCenterQueueLock lock(queue.mutex);
    if (queue.entries.empty())
        return;
    // Taken off before the call: the lock is recursive, so the script may
    // queue (or even drain) from inside it.
    const GameCenterQueuedCallback entry = std::move(queue.entries.front());
    queue.entries.pop_front();
    if (entry.delivery)
    {
        entry.delivery();
        return;
    }
    ScriptingInvocation invocation = GameCenterPlatformInvocation(entry.method);
    // The argument has to be added before the invocation is made; the marker value itself is never
    // passed to the script.
    if (entry.value != kGameCenterNoArgument)
        invocation.Arguments().AddInt(entry.value);
    InvokeGameCenterScript(invocation);
}

std::size_t GetGameCenterQueuedCallbackCount()
{
    GameCenterCallbackQueue& queue = GetGameCenterCallbackQueue();
    GameCenterQueueLock lock(queue.mutex);
    return queue.entries.size();
}

void ClearGameCenterCallbacks()
{
    GameCenterCallbackQueue& queue = GetGameCenterCallbackQueue();
    GameCenterQueueLock lock(queue.mutex);
    queue.entries.clear();
}

ScriptingInvocation GameCenterPlatformInvocation(const char* method)
{
    return ScriptingInvocation(kGameCenterAssembly, kGameCenterNamespace, kGameCenterPlatformClass, method);
}

void InvokeGameCenterScript(ScriptingInvocation& invocation)
{
    if (invocation.m_Method.IsNull())
        return;
    invocation.CheckAndInvoke();
}
