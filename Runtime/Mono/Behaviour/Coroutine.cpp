/*
 * Runs script enumerators as coroutines on native records. StartCoroutine makes a record, links it
 * to its behaviour and takes the first step at once; StepCoroutine calls MoveNext, ProcessCurrent
 * reads the yielded value and HandleYieldedValue arranges what resumes the coroutine. A pending
 * resumption holds one reference to the record, so a coroutine that arranges none ends when its
 * caller lets go. At count zero ReleaseCoroutine unlinks the record and frees it, unless a managed
 * handle still holds it. Counts and links belong to the main thread; finalisers on other threads
 * queue their releases.
 */
#include "Runtime/Mono/Behaviour/Coroutine.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Base/Sync/Mutex.h"
#include "Runtime/Base/Sync/ThreadId.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/Behaviour/ScriptMessages.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingRuntimeAPI.h"
#include "Runtime/Services/Preload/AsyncOperation.h"
#include "Runtime/Services/Time/DelayedCallManager.h"
#include "Runtime/Services/WWW/WWWWait.h"

#include <atomic>
#include <cstring>
#include <new>
#include <vector>

namespace
{
// Resume modes: after Update from the next frame on, after a fixed step, at
// the end of the frame.
constexpr int kResumeNextFrame = kRunAfterUpdate | kCallNotBeforeNextFrame;
constexpr int kResumeAfterFixedStep = kRunFixedStep;
constexpr int kResumeEndOfFrame = kRunEndOfFrame;
// A managed yield instruction's or handle's one field follows the header.
constexpr std::size_t kFirstFieldOffset = 16;

std::atomic<std::size_t> s_LiveCoroutineRecords{0};

const CommonClassTable* CoroutineCommonClasses()
{
    const ScriptingManager* manager = GetScriptingManagerPtr();
    return manager != nullptr ? &manager->GetCommonClasses() : nullptr;
}

// Copies the raw field out of the managed object, so T has to be exactly what the class stores
// there: a float for WaitForSeconds, a native pointer for Coroutine, WWW and AsyncOperation.
template <class T> T ReadFirstField(ScriptingObjectPtr object)
{
    T value;
    std::memcpy(&value, reinterpret_cast<const char*>(object) + kFirstFieldOffset, sizeof(T));
    return value;
}

bool IsOfCommonClass(ScriptingClassPtr klass, ScriptingClassPtr common)
{
    return common != nullptr && ScriptingClassIsSubclassOf(klass, common);
}

InstanceID OwnerInstanceID(const Coroutine& coroutine)
{
    return coroutine.m_Owner != nullptr ? coroutine.m_Owner->GetInstanceID() : kInstanceIDNone;
}

// Appends at the end, so the list runs in start order and a stop by name meets the oldest match
// first.
void LinkCoroutine(CoroutineList& list, Coroutine& coroutine)
{
    coroutine.m_List = &list;
    coroutine.m_Previous = list.last;
    coroutine.m_Next = nullptr;
    if (list.last != nullptr)
        list.last->m_Next = &coroutine;
    else
        list.first = &coroutine;
    list.last = &coroutine;
}

// Does nothing for a record in no list, so a record that DetachCoroutine took out can pass through
// here again in ReleaseCoroutine. Taking B out of A, B, C joins A and C; taking out A makes B the
// first.
void UnlinkCoroutine(Coroutine& coroutine)
{
    CoroutineList* list = coroutine.m_List;
    if (list == nullptr)
        return;
    if (coroutine.m_Previous != nullptr)
        coroutine.m_Previous->m_Next = coroutine.m_Next;
    else
        list->first = coroutine.m_Next;
    if (coroutine.m_Next != nullptr)
        coroutine.m_Next->m_Previous = coroutine.m_Previous;
    else
        list->last = coroutine.m_Previous;
    coroutine.m_List = nullptr;
    coroutine.m_Previous = nullptr;
    coroutine.m_Next = nullptr;
}

Coroutine* AllocateCoroutineRecord()
{
    void* memory = MemoryAllocate(sizeof(Coroutine), kMemMono, alignof(Coroutine), "", __LINE__);
    if (memory == nullptr)
        return nullptr;
    s_LiveCoroutineRecords.fetch_add(1, std::memory_order_relaxed);
    return ::new (memory) Coroutine();
}

void FreeCoroutineRecord(Coroutine* coroutine)
{
    coroutine->~Coroutine();
    MemoryFree(coroutine, kMemMono);
    s_LiveCoroutineRecords.fetch_sub(1, std::memory_order_relaxed);
}

void ReleaseCoroutine(Coroutine* coroutine);

void ReleaseCoroutineCallback(void* coroutine)
{
    ReleaseCoroutine(static_cast<Coroutine*>(coroutine));
}

// Drops one reference. At zero the coroutine is over: its links to other coroutines are cut, its
// operation and enumerator are let go, and the record is freed unless a script holds it. A caller
// must not touch the record afterwards unless it knows of another reference.
void ReleaseCoroutine(Coroutine* coroutine)
{
    if (--coroutine->m_RefCount > 0)
        return;
    coroutine->m_IsFinished = true;
    if (Coroutine* waiting = coroutine->m_Waiting)
    {
        // A normal end has already cleared this link in StepCoroutine, so a waiting coroutine
        // found here belongs to one that was stopped or threw. It is not resumed; it loses the
        // reference its wait held. Both links are cut first, so the nested release finds no way
        // back to this record.
        coroutine->m_Waiting = nullptr;
        waiting->m_Awaited = nullptr;
        ReleaseCoroutine(waiting);
    }
    if (Coroutine* awaited = coroutine->m_Awaited)
    {
        // The awaited coroutine keeps running; without this its m_Waiting would point at a freed
        // record.
        awaited->m_Waiting = nullptr;
        coroutine->m_Awaited = nullptr;
    }
    UnlinkCoroutine(*coroutine);
    if (AsyncOperation* operation = coroutine->m_AwaitedOperation)
    {
        coroutine->m_AwaitedOperation = nullptr;
        // The hook's cleanup would release this record again: cleared, not
        // cancelled.
        operation->SetCompletionHook(nullptr, kInstanceIDNone, nullptr, nullptr);
        operation->Release();
    }
    if (coroutine->m_EnumeratorHandle != 0)
    {
        ScriptingGCHandleFree(coroutine->m_EnumeratorHandle);
        coroutine->m_EnumeratorHandle = 0;
    }
    // A managed handle still points at the record, and a script may yield it later, which reads
    // m_IsFinished. CleanupCoroutineOnMainThread frees the record once the handle is finalised.
    if (coroutine->m_IsHeldByScript == 0)
        FreeCoroutineRecord(coroutine);
}

// Queues a resumption that takes over one reference the caller already holds.
void QueueResumption(Coroutine& coroutine, int mode, float delay)
{
    DelayedCallManager* calls = GetDelayedCallManager();
    // The reference is used up on this path too, so callers add one, call and return without a
    // clean-up of their own. The record may be gone afterwards.
    if (calls == nullptr || coroutine.m_Owner == nullptr)
    {
        OrvixReportCheckFailure(__FILE__, __LINE__,
                                "Coroutine: there is no delayed-call manager; the coroutine ends");
        ReleaseCoroutine(&coroutine);
        return;
    }
    calls->CallDelayed(&ContinueCoroutine, coroutine.m_Owner->GetInstanceID(), &coroutine,
                       &ReleaseCoroutineCallback, mode, delay, 0.0f);
}

void StepCoroutine(Coroutine& coroutine);

void ResumeAfterDownload(Object* owner, void* coroutine)
{
    // Cleared before the step, because the step may yield another download and set it again.
    static_cast<Coroutine*>(coroutine)->m_IsWaitingForDownload = false;
    ContinueCoroutine(owner, coroutine);
}

void ReleaseAfterDownload(void* coroutine)
{
    static_cast<Coroutine*>(coroutine)->m_IsWaitingForDownload = false;
    ReleaseCoroutine(static_cast<Coroutine*>(coroutine));
}

// Picks the resumption from the yielded object's class. A branch that waits first adds one
// reference, which the wait then owns; a branch that arranges nothing leaves the coroutine to end
// when its callers release it.
void HandleYieldedValue(Coroutine& coroutine, ScriptingObjectPtr value)
{
    const CommonClassTable* table = CoroutineCommonClasses();
    ScriptingClassPtr klass = ScriptingObjectGetClass(value);
    if (table != nullptr && IsOfCommonClass(klass, table->m_WaitForSeconds))
    {
        ++coroutine.m_RefCount;
        // A wait of 0 seconds still resumes no earlier than the next frame, since the mode rules
        // out the current one.
        QueueResumption(coroutine, kResumeNextFrame, ReadFirstField<float>(value));
        return;
    }
    if (table != nullptr && IsOfCommonClass(klass, table->m_WaitForFixedUpdate))
    {
        ++coroutine.m_RefCount;
        QueueResumption(coroutine, kResumeAfterFixedStep, 0.0f);
        return;
    }
    if (table != nullptr && IsOfCommonClass(klass, table->m_WaitForEndOfFrame))
    {
        ++coroutine.m_RefCount;
        QueueResumption(coroutine, kResumeEndOfFrame, -1.0f);
        return;
    }
    if (table != nullptr && IsOfCommonClass(klass, table->m_Coroutine))
    {
        Coroutine* awaited = ReadFirstField<Coroutine*>(value);
        if (awaited == nullptr || awaited->m_IsFinished)
        {
            // Nothing is left to wait for: the next step runs right here, nested in the current
            // one, with no frame in between.
            ContinueCoroutine(coroutine.m_Owner, &coroutine);
            return;
        }
        // m_Waiting holds one record, so a second waiter is turned down. It gets no reference and
        // no resumption, and so does not run on.
        if (awaited->m_Waiting != nullptr)
        {
            ReportLogMessage("Another coroutine is already waiting for this coroutine!\nCurrently "
                             "only one coroutine can wait for another coroutine!",
                             0, __FILE__, __LINE__, kLogModeLog, OwnerInstanceID(coroutine));
            return;
        }
        ++coroutine.m_RefCount;
        // Linked both ways, so that whichever of the two ends or is stopped first can clear the
        // other's pointer. The added reference is returned by StepCoroutine when the awaited
        // coroutine finishes, or by the release or detach that breaks the wait.
        awaited->m_Waiting = &coroutine;
        coroutine.m_Awaited = awaited;
        return;
    }
    if (table != nullptr && IsOfCommonClass(klass, table->m_WWW))
    {
        WWW* request = ReadFirstField<WWW*>(value);
        if (request == nullptr)
            return;
        ++coroutine.m_RefCount;
        coroutine.m_IsWaitingForDownload = true;
        ScheduleWWWWait(request, &ResumeAfterDownload, coroutine.m_Owner, &coroutine,
                        &ReleaseAfterDownload);
        return;
    }
    if (table != nullptr && IsOfCommonClass(klass, table->m_AsyncOperation))
    {
        if (AsyncOperation* operation = ReadFirstField<AsyncOperation*>(value))
        {
            // One reference serves whichever of the three paths below is taken: queued at once,
            // hooked, or queued after the error.
            ++coroutine.m_RefCount;
            if (operation->IsDone())
            {
                QueueResumption(coroutine, kResumeNextFrame, 0.0f);
                return;
            }
            if (!operation->HasCompletionHook())
            {
                operation->SetCompletionHook(&ContinueCoroutine, OwnerInstanceID(coroutine),
                                             &coroutine, &ReleaseCoroutineCallback);
                // The record keeps its reference to an earlier operation even after that one
                // completes; it is given up here or when the record ends.
                if (coroutine.m_AwaitedOperation != nullptr)
                    coroutine.m_AwaitedOperation->Release();
                coroutine.m_AwaitedOperation = operation;
                operation->Retain();
                return;
            }
            ReportLogMessage("This asynchronous operation is already being yielded from another "
                             "coroutine. An asynchronous operation can only be yielded once.",
                             0, __FILE__, __LINE__, kLogModeError, OwnerInstanceID(coroutine));
            // Refused the hook, the coroutine does not end but goes on next frame without waiting
            // for the operation.
            QueueResumption(coroutine, kResumeNextFrame, 0.0f);
            return;
        }
    }
    // Values of other classes, and all values while there is no class table, wait one frame.
    ++coroutine.m_RefCount;
    QueueResumption(coroutine, kResumeNextFrame, 0.0f);
}

void ProcessCurrent(Coroutine& coroutine)
{
    ScriptingInvocationNoArgs invocation(coroutine.m_Current);
    invocation.m_Target = coroutine.GetEnumerator();
    invocation.m_ObjectInstanceID = OwnerInstanceID(coroutine);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr value = invocation.Invoke(exception);
    if (exception != nullptr)
        return;
    if (value == nullptr)
    {
        ++coroutine.m_RefCount;
        QueueResumption(coroutine, kResumeNextFrame, 0.0f);
        return;
    }
    HandleYieldedValue(coroutine, value);
}

// Runs the enumerator to its next yield. The caller must hold a reference of its own, because the
// one taken here is returned before the record is used again further down.
void StepCoroutine(Coroutine& coroutine)
{
    // Keeps the record in being while MoveNext runs script code that may stop this very coroutine.
    ++coroutine.m_RefCount;
    ScriptingInvocation invocation(coroutine.m_MoveNext);
    invocation.m_Target = coroutine.GetEnumerator();
    invocation.m_ObjectInstanceID = OwnerInstanceID(coroutine);
    ScriptingExceptionPtr exception = nullptr;
    const bool more = invocation.InvokeReturningBool(exception);
    // Read before the release, after which the record may be gone. A first step goes from 1 to 2,
    // reads 2 and carries on with 1 left. If the caller's reference was dropped during MoveNext,
    // it reads 1, the release goes down to 0, and nothing below may touch the record.
    const std::int32_t count = coroutine.m_RefCount;
    ReleaseCoroutine(&coroutine);
    if (count == 1 || exception != nullptr)
        return;
    if (!more)
    {
        if (Coroutine* waiting = coroutine.m_Waiting)
        {
            // Cut before the step, since the waiting coroutine may yield on another one and fill
            // its link anew. Its wait reference is released only after the step, which relies on
            // it.
            waiting->m_Awaited = nullptr;
            coroutine.m_Waiting = nullptr;
            if (waiting->m_Owner != nullptr)
                StepCoroutine(*waiting);
            ReleaseCoroutine(waiting);
        }
        return;
    }
    // A coroutine that was stopped during its own MoveNext has no owner any more; its yielded
    // value is not read and nothing resumes it.
    if (coroutine.m_Owner != nullptr)
        ProcessCurrent(coroutine);
}

// Takes a stopped coroutine off its behaviour. If it waits on another coroutine, that one runs on
// and the wait's reference is returned. The record may be freed on return, so callers must not
// read it again, nor its m_Next.
void DetachCoroutine(Coroutine& coroutine)
{
    const InstanceID ownerID = OwnerInstanceID(coroutine);
    UnlinkCoroutine(coroutine);
    coroutine.m_Owner = nullptr;
    if (Coroutine* awaited = coroutine.m_Awaited)
    {
        awaited->m_Waiting = nullptr;
        coroutine.m_Awaited = nullptr;
        ReleaseCoroutine(&coroutine);
    }
    else if (coroutine.m_AwaitedOperation != nullptr)
    {
        ReleaseCoroutine(&coroutine);
    }
    else if (coroutine.m_IsWaitingForDownload)
    {
        // A stopped coroutine gives up its download wait as well, so the
        // finished download does not resume a detached record.
        CancelWWWWaits(ownerID, &coroutine);
    }
}

bool QueuedForRecord(void* queued, void* given)
{
    return queued == given;
}

bool QueuedForMethodName(void* queued, void* name)
{
    // The cast holds because the cancellations name ContinueCoroutine, whose queued data are
    // coroutine records. Those started from a bare enumerator have no method name and never match.
    const char* methodName = static_cast<Coroutine*>(queued)->GetMethodName();
    return methodName != nullptr && std::strcmp(methodName, static_cast<const char*>(name)) == 0;
}

bool QueuedForEnumerator(void* queued, void* enumerator)
{
    return static_cast<Coroutine*>(queued)->GetEnumerator() ==
           static_cast<ScriptingObjectPtr>(enumerator);
}

bool ReturnsEnumerator(ScriptingMethodHandle method)
{
    const CommonClassTable* table = CoroutineCommonClasses();
    if (table == nullptr || table->m_IEnumerator == nullptr || method.IsNull())
        return false;
    ScriptingTypePtr returnType = ScriptingMethodGetReturnType(method.method);
    // Compared for identity: a method declared to return a class that implements IEnumerator does
    // not count.
    return returnType != nullptr && ScriptingClassFromType(returnType) == table->m_IEnumerator;
}

// Releases of finalised handles made on other threads, applied on the main
// thread.
struct QueuedCoroutineReleases
{
    Mutex mutex;
    std::vector<Coroutine*> records;
};

QueuedCoroutineReleases& GetQueuedCoroutineReleases()
{
    static QueuedCoroutineReleases s_Queue;
    return s_Queue;
}

void CleanupCoroutineOnMainThread(Coroutine* coroutine)
{
    if (coroutine == nullptr || coroutine->m_IsHeldByScript == 0)
        return;
    // Not over yet: only the script's hold is dropped, and the last ReleaseCoroutine frees the
    // record.
    if (coroutine->m_RefCount > 0)
    {
        coroutine->m_IsHeldByScript = 0;
        return;
    }
    if (coroutine->IsInList())
    {
        ReportLogMessage("coroutine->IsInList()", 0, __FILE__, __LINE__, kLogModeError, 0);
        UnlinkCoroutine(*coroutine);
    }
    FreeCoroutineRecord(coroutine);
}

// The script runtime's clean-up runs the last finalisers after the classes'
// clean-up: the releases they queue would wait for a delayed-call pass that
// never comes. The engine's shut-down applies them, on the main thread.
void ApplyQueuedReleasesAtShutdown(void*)
{
    ApplyQueuedCoroutineReleases();
}

StartupShutdownRegistrar s_QueuedReleasesAtShutdown(nullptr, &ApplyQueuedReleasesAtShutdown);
} // namespace

ScriptingObjectPtr Coroutine::GetEnumerator() const
{
    return m_EnumeratorHandle != 0 ? ScriptingGCHandleGetTarget(m_EnumeratorHandle) : nullptr;
}

const char* Coroutine::GetMethodName() const
{
    return m_Method.IsNull() ? nullptr : ScriptingMethodGetName(m_Method.method);
}

// Resumes a coroutine on behalf of a delayed call, a completion hook or a finished download. A
// detached record has a null m_Owner and is refused. The reference held by the resumption is not
// released here but by the cleanup callback registered along with it.
void ContinueCoroutine(Object* owner, void* userData)
{
    auto* coroutine = static_cast<Coroutine*>(userData);
    if (owner == nullptr || coroutine->m_Owner != owner)
    {
        ReportLogMessage("Coroutine continue failure", 0, __FILE__, __LINE__, kLogModeError,
                         owner != nullptr ? owner->GetInstanceID() : kInstanceIDNone);
        return;
    }
    StepCoroutine(*coroutine);
}

Coroutine* StartCoroutine(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator,
                          ScriptingMethodHandle method)
{
    const CommonClassTable* table = CoroutineCommonClasses();
    ScriptingMethodHandle moveNext;
    ScriptingMethodHandle current;
    if (enumerator != nullptr && table != nullptr && table->m_IEnumerator != nullptr &&
        !table->m_IEnumeratorMoveNext.IsNull() && !table->m_IEnumeratorGetCurrent.IsNull() &&
        ScriptingClassIsSubclassOf(ScriptingObjectGetClass(enumerator), table->m_IEnumerator))
    {
        moveNext = ScriptingObjectGetVirtualMethod(enumerator, table->m_IEnumeratorMoveNext.method);
        current =
            ScriptingObjectGetVirtualMethod(enumerator, table->m_IEnumeratorGetCurrent.method);
    }
    if (moveNext.IsNull() || current.IsNull())
    {
        const std::string text =
            method.IsNull() ? std::string("Coroutine couldn't be started!")
                            : FormatString("Coroutine '%s' couldn't be started!",
                                           ScriptingMethodGetName(method.method));
        ReportLogMessage(text.c_str(), 0, __FILE__, __LINE__, kLogModeLog,
                         behaviour.GetInstanceID());
        return nullptr;
    }
    Coroutine* coroutine = AllocateCoroutineRecord();
    ORVIX_CHECK(coroutine != nullptr, nullptr, "StartCoroutine: out of memory");
    // The handle keeps the enumerator from being collected while only native memory refers to it.
    coroutine->m_EnumeratorHandle = ScriptingGCHandleNew(enumerator);
    coroutine->m_Method = method;
    coroutine->m_MoveNext = moveNext;
    coroutine->m_Current = current;
    coroutine->m_Owner = &behaviour;
    // Linked before the first step, so that script code stopping coroutines inside that step finds
    // this one.
    LinkCoroutine(behaviour.GetCoroutines(), *coroutine);

    StepCoroutine(*coroutine);
    // Shows whether the first step arranged a resumption. If so it is 2, one is released and the
    // record is returned; at 1 the coroutine is already over, the release frees the record and
    // null is returned.
    const std::int32_t count = coroutine->m_RefCount;
    ReleaseCoroutine(coroutine);
    return count < 2 ? nullptr : coroutine;
}

ScriptingObjectPtr CreateManagedCoroutine(Coroutine* coroutine)
{
    const CommonClassTable* table = CoroutineCommonClasses();
    if (coroutine == nullptr || table == nullptr || table->m_Coroutine == nullptr)
        return nullptr;
    ScriptingObjectPtr handle = ScriptingObjectNew(table->m_Coroutine);
    if (handle == nullptr)
        return nullptr;
    // Set only once the handle exists, as without a handle no finaliser would report and the
    // finished record would never be freed.
    coroutine->m_IsHeldByScript = 1;
    std::memcpy(reinterpret_cast<char*>(handle) + kFirstFieldOffset, &coroutine,
                sizeof(coroutine));
    return handle;
}

ScriptingObjectPtr StartCoroutineFromEnumerator(MonoBehaviour& behaviour,
                                                ScriptingObjectPtr enumerator)
{
    const Orvix::GameObject* gameObject = behaviour.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
    {
        const std::string text =
            FormatString("Coroutine couldn't be started because the the game object '%s' is "
                         "inactive!",
                         behaviour.GetName());
        ReportLogMessage(text.c_str(), 0, __FILE__, __LINE__, kLogModeError,
                         behaviour.GetInstanceID());
        return nullptr;
    }
    return CreateManagedCoroutine(StartCoroutine(behaviour, enumerator, ScriptingMethodHandle()));
}

Coroutine* StartCoroutineIfEnumerator(MonoBehaviour& behaviour, ScriptingMethodHandle method,
                                      ScriptingObjectPtr result)
{
    if (!ReturnsEnumerator(method))
        return nullptr;
    return StartCoroutine(behaviour, result, method);
}

Coroutine* StartCoroutineByName(MonoBehaviour& behaviour, const char* methodName,
                                ScriptingObjectPtr argument)
{
    const Orvix::GameObject* gameObject = behaviour.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
    {
        const std::string text =
            FormatString("Coroutine '%s' couldn't be started because the the game object '%s' "
                         "is inactive!",
                         methodName, behaviour.GetName());
        ReportLogMessage(text.c_str(), 0, __FILE__, __LINE__, kLogModeError,
                         behaviour.GetInstanceID());
        return nullptr;
    }
    ScriptingMethodHandle method = behaviour.FindMethodForMessage(methodName);
    if (method.IsNull())
    {
        const std::string text = FormatString("Coroutine '%s' couldn't be started!", methodName);
        ReportLogMessage(text.c_str(), 0, __FILE__, __LINE__, kLogModeError,
                         behaviour.GetInstanceID());
        return nullptr;
    }
    return CallMethodOrStartCoroutine(behaviour, method, argument);
}

ScriptingObjectPtr StartCoroutineManaged(MonoBehaviour& behaviour, const char* methodName,
                                         ScriptingObjectPtr argument)
{
    return CreateManagedCoroutine(StartCoroutineByName(behaviour, methodName, argument));
}

void StopCoroutineByName(MonoBehaviour& behaviour, const char* methodName)
{
    if (methodName == nullptr)
        return;
    // Coroutines queued for a later call are cancelled here; those waiting on a coroutine, an
    // operation or a download have no queued call and are found through the list below.
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->CancelCallDelayed(behaviour.GetInstanceID(), &ContinueCoroutine,
                                 &QueuedForMethodName, const_cast<char*>(methodName));
    for (Coroutine* coroutine = behaviour.GetCoroutines().first; coroutine != nullptr;
         coroutine = coroutine->m_Next)
    {
        const char* name = coroutine->GetMethodName();
        if (name != nullptr && std::strcmp(name, methodName) == 0)
        {
            DetachCoroutine(*coroutine);
            // The walk can't go on: DetachCoroutine may have freed the record whose m_Next would
            // be read.
            return;
        }
    }
}

void StopCoroutineByEnumerator(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator)
{
    // A null would equal the enumerator of records whose handle is already freed.
    if (enumerator == nullptr)
        return;
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->CancelCallDelayed(behaviour.GetInstanceID(), &ContinueCoroutine,
                                 &QueuedForEnumerator, enumerator);
    for (Coroutine* coroutine = behaviour.GetCoroutines().first; coroutine != nullptr;
         coroutine = coroutine->m_Next)
    {
        if (coroutine->GetEnumerator() == enumerator)
        {
            DetachCoroutine(*coroutine);
            return;
        }
    }
}

void StopCoroutineByRecord(MonoBehaviour& behaviour, Coroutine* coroutine)
{
    if (coroutine == nullptr)
        return;
    // The record may be freed by the cancellation: it is looked up again.
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->CancelCallDelayed(behaviour.GetInstanceID(), &ContinueCoroutine, &QueuedForRecord,
                                 coroutine);
    for (Coroutine* listed = behaviour.GetCoroutines().first; listed != nullptr;
         listed = listed->m_Next)
    {
        if (listed == coroutine)
        {
            DetachCoroutine(*listed);
            return;
        }
    }
}

void StopAllCoroutines(MonoBehaviour& behaviour)
{
    CoroutineList& list = behaviour.GetCoroutines();
    if (list.IsEmpty())
        return;
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->CancelCallDelayed(behaviour.GetInstanceID(), &ContinueCoroutine);
    CancelWWWWaits(behaviour.GetInstanceID(), nullptr);
    // Starts from the head each time, because a detach may free its record and others waiting on
    // it. Each pass unlinks the head, so the loop ends.
    while (Coroutine* coroutine = list.first)
        DetachCoroutine(*coroutine);
}

// Only cuts the ties to the behaviour; the references of pending waits stay with those waits. A
// resumption that still arrives finds no owner and is not stepped.
void DetachAllCoroutines(CoroutineList& list)
{
    while (Coroutine* coroutine = list.first)
    {
        UnlinkCoroutine(*coroutine);
        coroutine->m_Owner = nullptr;
    }
}

void CleanupCoroutineFromScript(Coroutine* coroutine)
{
    if (coroutine == nullptr)
        return;
    if (!CurrentThreadIsMainThread())
    {
        // The record's count and links belong to the main thread.
        QueuedCoroutineReleases& queue = GetQueuedCoroutineReleases();
        AutoLock lock(queue.mutex);
        queue.records.push_back(coroutine);
        return;
    }
    ApplyQueuedCoroutineReleases();
    CleanupCoroutineOnMainThread(coroutine);
}

void ApplyQueuedCoroutineReleases()
{
    QueuedCoroutineReleases& queue = GetQueuedCoroutineReleases();
    std::vector<Coroutine*> records;
    {
        AutoLock lock(queue.mutex);
        if (queue.records.empty())
            return;
        // Swapped out so that the lock is not held during the clean-up and finalisers on other
        // threads can keep queuing.
        records.swap(queue.records);
    }
    for (Coroutine* coroutine : records)
        CleanupCoroutineOnMainThread(coroutine);
}

std::size_t GetLiveCoroutineRecordCount()
{
    return s_LiveCoroutineRecords.load(std::memory_order_relaxed);
}
