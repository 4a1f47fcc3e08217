#include "Classes/GameCenter/GameCenterCallbacks.h"

#include "Runtime/Base/Sync/Mutex.h"
#include "Runtime/Base/Sync/ThreadId.h"
#include "Runtime/Mono/ScriptingRuntimeAPI.h"

#include <atomic>
#include <deque>

namespace
{
constexpr const char kGameCenterAssembly[] = "OrvixEngine.dll";
constexpr const char kGameCenterNamespace[] = "OrvixEngine.SocialPlatforms.GameCenter";
constexpr const char kGameCenterPlatformClass[] = "GameCenterPlatform";

struct GameCenterQueuedCallback
{
    const char* method;
    std::int32_t value;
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

std::atomic<ScriptingDomainPtr> s_GameCenterDomain{nullptr};
} // namespace

void QueueGameCenterCallback(const char* method, std::int32_t value)
{
    GameCenterCallbackQueue& queue = GetGameCenterCallbackQueue();
    GameCenterQueueLock lock(queue.mutex);
    queue.entries.push_back({method, value});
}

void DrainGameCenterCallbacks()
{
    GameCenterCallbackQueue& queue = GetGameCenterCallbackQueue();
    GameCenterQueueLock lock(queue.mutex);
    if (queue.entries.empty())
        return;
    // Taken off before the call: the lock is recursive, so the script may
    // queue (or even drain) from inside it.
    const GameCenterQueuedCallback entry = queue.entries.front();
    queue.entries.pop_front();
    ScriptingInvocation invocation = GameCenterPlatformInvocation(entry.method);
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

void CacheGameCenterScriptDomain()
{
    if (s_GameCenterDomain.load() == nullptr)
        s_GameCenterDomain.store(ScriptingDomainGet());
}

GameCenterScriptThreadScope::GameCenterScriptThreadScope()
{
    if (CurrentThreadIsMainThread() || ScriptingThreadCurrent() != nullptr)
        return;
    ScriptingDomainPtr domain = s_GameCenterDomain.load();
    m_Attached = ScriptingThreadAttach(domain != nullptr ? domain : ScriptingDomainGet());
}

GameCenterScriptThreadScope::~GameCenterScriptThreadScope()
{
    if (m_Attached != nullptr)
        ScriptingThreadDetach(m_Attached);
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
