// How Game Center results reach script code: the callback queue, filled from
// any thread (GameKit completions run on the system's threads) and drained
// one entry per frame on the main thread. An entry is either a static method
// of the script class GameCenterPlatform with one int or no argument, or a
// delivery that makes its script values (names, records, arrays, textures)
// and calls the script when it is drained, so no script code and no script
// value ever runs or is made on a completion's thread.
#pragma once

#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>

// A queued entry with this value calls its method without an argument.
inline constexpr std::int32_t kGameCenterNoArgument = -1000;

// Any thread. The method name must be static text.
void QueueGameCenterCallback(const char* method, std::int32_t value = kGameCenterNoArgument);
// Any thread. The delivery runs on the main thread at its drain; what it
// captures is native data only.
void QueueGameCenterDelivery(std::function<void()> delivery);
// Main thread, once per frame: the front entry, if any, is removed and
// called, the queue's lock held during the call.
void DrainGameCenterCallbacks();
std::size_t GetGameCenterQueuedCallbackCount();
// Drops every queued entry (tests).
void ClearGameCenterCallbacks();

// An invocation of GameCenterPlatform's static method of that name; its
// method is null when the script class or method is missing.
ScriptingInvocation GameCenterPlatformInvocation(const char* method);
// Calls it when found; the script's exception is logged by the invocation.
void InvokeGameCenterScript(ScriptingInvocation& invocation);
