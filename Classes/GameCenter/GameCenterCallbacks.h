// How Game Center results reach script code: immediate calls of the script
// class GameCenterPlatform's static methods (or of a GcLeaderboard object's
// methods) on the completion's own thread, attached to the script runtime
// when it is not the main thread; and the callback queue, filled from any
// thread and drained one entry per frame on the main thread.
#pragma once

#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstddef>
#include <cstdint>

// A queued entry with this value calls its method without an argument.
inline constexpr std::int32_t kGameCenterNoArgument = -1000;

// Any thread. The method name must be static text.
void QueueGameCenterCallback(const char* method, std::int32_t value = kGameCenterNoArgument);
// Main thread, once per frame: the front entry, if any, is called and
// removed, the queue's lock held during the call.
void DrainGameCenterCallbacks();
std::size_t GetGameCenterQueuedCallbackCount();
// Drops every queued entry (tests).
void ClearGameCenterCallbacks();

// Remembers the script domain for the attachments below (the first use of
// Game Center, on the main thread).
void CacheGameCenterScriptDomain();

// Attaches the calling thread to the script runtime for its lifetime when it
// is neither the main thread nor attached already. Construct it before any
// managed value is made on that thread.
class GameCenterScriptThreadScope
{
public:
    GameCenterScriptThreadScope();
    ~GameCenterScriptThreadScope();
    GameCenterScriptThreadScope(const GameCenterScriptThreadScope&) = delete;
    GameCenterScriptThreadScope& operator=(const GameCenterScriptThreadScope&) = delete;

private:
    ScriptingThreadPtr m_Attached = nullptr;
};

// An invocation of GameCenterPlatform's static method of that name; its
// method is null when the script class or method is missing.
ScriptingInvocation GameCenterPlatformInvocation(const char* method);
// Calls it when found; the script's exception is logged by the invocation.
void InvokeGameCenterScript(ScriptingInvocation& invocation);
