// A task that calls a function and keeps its result. Reading the result of
// a task whose function raised raises InvalidOperationException with that
// error inside.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Threading.h"
#include "Scripts/Game/Foundation/Threading/ThreadingDelegates.h"
#include "Scripts/Game/Foundation/Threading/WorkTask.h"

namespace Kelvandor
{
// The error of reading a faulted task's result.
[[noreturn]] void RaiseFaultedResult(System::Exception* error);

template <class T> struct FuncTask : WorkTask
{
    WorkFunc<T>* function;
    T result;

    void Ctor(WorkFunc<T>* work)
    {
        WorkTask::Ctor();
        function = work;
    }

    System::Collections::IEnumerator* Execute_Impl()
    {
        result = ScriptNullCheck(function)->Invoke();
        return nullptr;
    }

    // Waits without limit for the end, then the result.
    T get_Result()
    {
        if (!IsEnded())
            Wait();
        if (error != nullptr)
            RaiseFaultedResult(error);
        return result;
    }

    System::Object* WaitResult_Impl() { return ScriptBoxValue(get_Result()); }
    System::Object* WaitForResult_Impl(float seconds, System::Object* defaultValue)
    {
        if (!IsEnded())
            WaitFor(seconds);
        if (!IsCompleted())
            return defaultValue;
        return ScriptBoxValue(result);
    }

    static void Register(ScriptClassBuilder<FuncTask>& builder)
    {
        builder.template GenericArguments<T>();
        builder.template Parent<WorkTask>();
        builder.Field("function", &FuncTask::function);
        builder.Field("result", &FuncTask::result);
        builder.template Method<&FuncTask::get_Result>("get_Result");
        builder.template Override<&FuncTask::Execute_Impl>("Execute");
        builder.template Override<&FuncTask::WaitResult_Impl>("WaitResult");
        builder.template Override<&FuncTask::WaitForResult_Impl>("WaitForResult");
    }
    static inline const void* const s_ScriptRegistration =
        RegisterGameGenericClass<FuncTask>("FuncTask`1", &FuncTask::Register);
};
} // namespace Kelvandor
