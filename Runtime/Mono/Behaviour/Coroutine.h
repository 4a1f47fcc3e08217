// Coroutines: script enumerators that the engine steps over several frames.
// A coroutine runs at once up to its first yield, then is resumed at the
// frame phase the yielded value asks for, through the delayed-call manager,
// another coroutine's end, a download's wait or an operation's completion
// hook. Each pending resumption holds one reference of the record; the
// managed Coroutine handle keeps a finished record from being freed until it
// is finalised.
//
// Main thread, except CleanupCoroutineFromScript, which the collector's
// finaliser thread reaches: releases from other threads are queued and
// applied on the main thread at the next delayed-call pass, or at the
// engine's shut-down for those the script runtime's clean-up queues.
#pragma once

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstddef>
#include <cstdint>

class AsyncOperation;
class MonoBehaviour;
class Object;
struct Coroutine;

// A behaviour's live coroutines, in start order.
struct CoroutineList
{
    Coroutine* first = nullptr;
    Coroutine* last = nullptr;

    bool IsEmpty() const { return first == nullptr; }
};

struct Coroutine
{
    // Links in the owner's list; m_List is null when not listed.
    CoroutineList* m_List = nullptr;
    Coroutine* m_Previous = nullptr;
    Coroutine* m_Next = nullptr;
    // Strong GC handle on the enumerator (the record lives in native memory,
    // which the collector does not scan).
    std::uint32_t m_EnumeratorHandle = 0;
    // The method whose call produced the enumerator; null when started from
    // an enumerator.
    ScriptingMethodHandle m_Method;
    ScriptingMethodHandle m_MoveNext;
    ScriptingMethodHandle m_Current;
    // Null once stopped.
    MonoBehaviour* m_Owner = nullptr;
    // Main thread only.
    std::int32_t m_RefCount = 1;
    // A managed Coroutine handle refers to the record.
    std::int32_t m_IsHeldByScript = 0;
    bool m_IsFinished = false;
    // Set while a download's wait holds a reference.
    bool m_IsWaitingForDownload = false;
    // The coroutine that waits for this one to end, and the one this waits for.
    Coroutine* m_Waiting = nullptr;
    Coroutine* m_Awaited = nullptr;
    // The operation this one waits for; one reference of it is held.
    AsyncOperation* m_AwaitedOperation = nullptr;

    bool IsInList() const { return m_List != nullptr; }
    ScriptingObjectPtr GetEnumerator() const;
    // Null for a record started from an enumerator.
    const char* GetMethodName() const;
};

// The general start: steps the enumerator at once. The record while
// something still holds it, null when it ended or failed in its first step
// (or could not start: logged).
Coroutine* StartCoroutine(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator,
                          ScriptingMethodHandle method);
// "StartCoroutine(IEnumerator)": a managed Coroutine, or null; refused with
// an error on an inactive GameObject.
ScriptingObjectPtr StartCoroutineFromEnumerator(MonoBehaviour& behaviour,
                                                ScriptingObjectPtr enumerator);
// "StartCoroutine(string[, object])": the named instance method called with
// the argument (null for none); a coroutine when it returns an enumerator.
Coroutine* StartCoroutineByName(MonoBehaviour& behaviour, const char* methodName,
                                ScriptingObjectPtr argument);
ScriptingObjectPtr StartCoroutineManaged(MonoBehaviour& behaviour, const char* methodName,
                                         ScriptingObjectPtr argument);
// A coroutine on result when the method returns System.Collections.IEnumerator.
Coroutine* StartCoroutineIfEnumerator(MonoBehaviour& behaviour, ScriptingMethodHandle method,
                                      ScriptingObjectPtr result);
// The managed handle of a record (null for null); the record is then held by
// script until the handle is finalised.
ScriptingObjectPtr CreateManagedCoroutine(Coroutine* coroutine);

void StopCoroutineByName(MonoBehaviour& behaviour, const char* methodName);
void StopCoroutineByEnumerator(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator);
void StopCoroutineByRecord(MonoBehaviour& behaviour, Coroutine* coroutine);
void StopAllCoroutines(MonoBehaviour& behaviour);
// The owner goes away: every listed record is unlinked and loses its owner;
// pending resumptions release them later without stepping them.
void DetachAllCoroutines(CoroutineList& list);

// The managed handle was finalised. On the main thread the record is freed
// now when nothing else holds it; from any other thread the release is
// queued for the main thread.
void CleanupCoroutineFromScript(Coroutine* coroutine);
// Applies the releases queued from other threads. Main thread; runs at the
// start of every delayed-call pass and among the shut-down callbacks.
void ApplyQueuedCoroutineReleases();

// Records allocated and not yet freed (for leak checks and tests).
std::size_t GetLiveCoroutineRecordCount();
// The delayed-call callback of a resumption (for cancelling by callback).
void ContinueCoroutine(Object* owner, void* coroutine);
