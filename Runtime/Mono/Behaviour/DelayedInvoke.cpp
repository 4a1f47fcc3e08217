/*
 * Queues, cancels and runs delayed calls of a behaviour's methods by name. InvokeDelayed hands the
 * delayed-call manager a heap copy of the name together with the function that frees it, and
 * InvokeCallback later receives that copy as its user data. Cancelling matches on instance ID and
 * callback, and for a single name also on the text.
 */
#include "Runtime/Mono/Behaviour/DelayedInvoke.h"

#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Services/Time/DelayedCallManager.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string>

namespace
{
// Due from the earlier of the fixed and the frame clock; runs in whichever
// pass after a fixed step or after Update/LateUpdate comes first.
constexpr int kInvokeCallMode = kRunFixedStep | kRunAfterUpdate;
constexpr float kMinimumRepeatRate = 0.00001f;

// Goes up in CopyInvokeName and down in FreeInvokeName; relaxed order is enough because no other
// data is published through the counter.
std::atomic<std::size_t> s_LiveInvokeNames{0};

void FreeInvokeName(void* name)
{
    if (name == nullptr)
        return;
    MemoryFree(name, kMemScriptManager);
    s_LiveInvokeNames.fetch_sub(1, std::memory_order_relaxed);
}

struct InvokeNameDeleter
{
    void operator()(char* name) const { FreeInvokeName(name); }
};
typedef std::unique_ptr<char, InvokeNameDeleter> InvokeName;

// The NUL-terminated UTF-8 copy a queued entry owns.
InvokeName CopyInvokeName(ScriptingStringPtr methodName)
{
    const std::string text = ScriptingStringToUTF8(methodName);
    // One byte more than the text for the terminator: "Fire" takes 5 bytes, and the copy below
    // moves all 5.
    auto* copy = static_cast<char*>(
        MemoryAllocate(text.size() + 1, kMemScriptManager, 1, __FILE__, __LINE__));
    if (copy == nullptr)
        return InvokeName();
    s_LiveInvokeNames.fetch_add(1, std::memory_order_relaxed);
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return InvokeName(copy);
}

// Compares the text, not the pointers: the queued copy and the one made for the cancel are
// separate allocations.
bool InvokeNameEquals(void* queuedName, void* givenName)
{
    return queuedName != nullptr && givenName != nullptr &&
           std::strcmp(static_cast<const char*>(queuedName), static_cast<const char*>(givenName)) ==
               0;
}
} // namespace

void InvokeCallback(Object* behaviour, void* methodName)
{
    // A null object or one that is not a script fails the cast, and the call is dropped.
    auto* script = dynamic_cast<MonoBehaviour*>(behaviour);
    if (script != nullptr && methodName != nullptr)
        script->CallMethodByName(static_cast<const char*>(methodName));
}

void InvokeDelayed(MonoBehaviour& behaviour, ScriptingStringPtr methodName, float time,
                   float repeatRate)
{
    // The rate is checked before the name is copied: the raise unwinds past
    // this frame and must leave nothing behind.
    if (!(repeatRate > kMinimumRepeatRate || repeatRate == 0.0f))
        RaiseOrvixException("Invoke repeat rate has to be larger than 0.00001F)");
    InvokeName name = CopyInvokeName(methodName);
    DelayedCallManager* calls = GetDelayedCallManager();
    if (name == nullptr || calls == nullptr)
        return;
    // release() gives the copy up to the entry, which frees it through FreeInvokeName. The early
    // return above comes before this, so there the smart pointer still frees it.
    calls->CallDelayed(&InvokeCallback, behaviour.GetInstanceID(), name.release(), &FreeInvokeName,
                       kInvokeCallMode, time, repeatRate);
}

void CancelInvokeByName(MonoBehaviour& behaviour, ScriptingStringPtr methodName)
{
    InvokeName name = CopyInvokeName(methodName);
    DelayedCallManager* calls = GetDelayedCallManager();
    if (name == nullptr || calls == nullptr)
        return;
    // The name is only lent for the comparison and is freed when this function returns.
    calls->CancelCallDelayed(behaviour.GetInstanceID(), &InvokeCallback, &InvokeNameEquals,
                             name.get());
}

void CancelAllInvokes(MonoBehaviour& behaviour)
{
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->CancelCallDelayed(behaviour.GetInstanceID(), &InvokeCallback);
}

std::size_t GetLiveInvokeNameCount()
{
    return s_LiveInvokeNames.load(std::memory_order_relaxed);
}
