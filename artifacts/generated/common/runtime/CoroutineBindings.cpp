// Native bodies of OrvixEngine.Coroutine.
#include "Runtime/Mono/Behaviour/Coroutine.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <cstring>

namespace
{
// The handle's one field, the native record, follows the object header.
constexpr std::size_t kCoroutineRecordOffset = 16;

// Runs on the collector's finaliser thread: the release itself is applied on
// the main thread.
void CoroutineReleaseCoroutineBody(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    Coroutine* record = nullptr;
    std::memcpy(&record, reinterpret_cast<const char*>(self) + kCoroutineRecordOffset,
                sizeof(record));
    CleanupCoroutineFromScript(record);
}

void Register_OrvixEngine_Coroutine_ReleaseCoroutine()
{
    AddInternalCall("OrvixEngine.Coroutine::ReleaseCoroutine",
                    reinterpret_cast<const void*>(&CoroutineReleaseCoroutineBody));
}

const ScriptBindingRegistrationFunction kCoroutineBindings[] = {
    &Register_OrvixEngine_Coroutine_ReleaseCoroutine,
};
const ScriptBindingRegistrationList s_CoroutineBindings(kCoroutineBindings);
} // namespace
