// Native bodies of OrvixEngine.AsyncOperation, and the managed handles the
// engine makes for its operations (ScriptAsyncOperation.h). The handle holds
// one reference of the operation in its first field; the finaliser's
// release may run on the collector's finaliser thread, which the atomic count
// allows.
#include "artifacts/generated/common/runtime/ScriptAsyncOperation.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Services/Preload/AsyncOperation.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/ManagedNativeField.h"

namespace
{
// Borrows the operation from the handle's first field: no reference is added, so the result is
// good only while the handle keeps its own. The field is null once InternalDestroy has run, and
// each later call on that handle then raises.
AsyncOperation* NativeOperationOfHandle(ScriptingObjectPtr self)
{
    AsyncOperation* operation = ReadManagedNativeField<AsyncOperation>(self);
    if (operation == nullptr)
        RaiseNullException("GetRef");
    return operation;
}

ScriptingBool AsyncOperationIsDoneBody(ScriptingObjectPtr self)
{
    return NativeOperationOfHandle(self)->IsDone() ? 1 : 0;
}

// Gives up the handle's one reference. The pointer has to be read before the field is cleared,
// since the field is the handle's only record of it.
void AsyncOperationInternalDestroyBody(ScriptingObjectPtr self)
{
    AsyncOperation* operation = NativeOperationOfHandle(self);
    // Cleared first, so a second call raises instead of releasing twice.
    WriteManagedNativeField<AsyncOperation>(self, nullptr);
    // This may drop the last reference, so the operation is not touched after it.
    operation->Release();
}

// Prefers the class cached by the scripting manager and looks it up by name when there is no
// manager or its cached entry is null. The result can still be null, which NewScriptAsyncOperation
// checks.
ScriptingClassPtr ScriptAsyncOperationClass()
{
    if (const ScriptingManager* manager = GetScriptingManagerPtr())
    {
        if (ScriptingClassPtr klass = manager->GetCommonClasses().m_AsyncOperation)
            return klass;
    }
    return FindScriptingClass("OrvixEngine.dll", "OrvixEngine", "AsyncOperation");
}

void Register_OrvixEngine_AsyncOperation_get_isDone()
{
    AddInternalCall("OrvixEngine.AsyncOperation::get_isDone",
                    reinterpret_cast<const void*>(&AsyncOperationIsDoneBody));
}

void Register_OrvixEngine_AsyncOperation_InternalDestroy()
{
    AddInternalCall("OrvixEngine.AsyncOperation::InternalDestroy",
                    reinterpret_cast<const void*>(&AsyncOperationInternalDestroyBody));
}

const ScriptBindingRegistrationFunction kAsyncOperationBindings[] = {
    &Register_OrvixEngine_AsyncOperation_get_isDone,
    &Register_OrvixEngine_AsyncOperation_InternalDestroy,
};
// The list keeps a pointer to the array above instead of copying it, so both need static storage.
const ScriptBindingRegistrationList s_AsyncOperationBindings(kAsyncOperationBindings);
} // namespace

// Takes over one reference from the caller in each case where the operation is not null: the
// handle holds it on success, and it is released here on failure. The caller must not release it
// again either way.
ScriptingObjectPtr NewScriptAsyncOperation(AsyncOperation* operation)
{
    if (operation == nullptr)
        return nullptr;
    ScriptingClassPtr klass = ScriptAsyncOperationClass();
    ScriptingObjectPtr handle = klass != nullptr ? ScriptingObjectNew(klass) : nullptr;
    if (handle == nullptr)
    {
        ReportLogMessage("The asynchronous operation cannot be handed to scripts: no managed "
                         "AsyncOperation could be made; it runs without a handle.",
                         0, __FILE__, __LINE__, kLogModeError, 0);
        // No handle exists to release this reference later, so it would leak if it were not
        // dropped here.
        operation->Release();
        return nullptr;
    }
    // Moves the caller's reference into the handle without adding one; InternalDestroy gives back
    // exactly this one.
    WriteManagedNativeField(handle, operation);
    return handle;
}
