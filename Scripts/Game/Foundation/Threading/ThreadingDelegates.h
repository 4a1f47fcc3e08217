// The callback types of the game's threading toolkit: work for a task or a
// thread, with or without the thread object, as a plain call, a call with a
// result, or a sequence of nested tasks.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Scripts/Game/GameImage.h"

namespace Kelvandor
{
struct WorkThread;

// delegate void WorkAction()
struct WorkAction : ScriptDelegate<void()>
{
};

// delegate T WorkFunc<T>()
template <class T> struct WorkFunc : ScriptDelegate<T()>
{
    static void Register(ScriptClassBuilder<WorkFunc>& builder)
    {
        builder.template GenericArguments<T>();
    }
    static inline const void* const s_ScriptRegistration =
        RegisterGameGenericClass<WorkFunc>("WorkFunc`1", &WorkFunc::Register);
};

// delegate void WorkThreadAction(WorkThread thread)
struct WorkThreadAction : ScriptDelegate<void(WorkThread*)>
{
};

// delegate IEnumerator WorkSequence()
struct WorkSequence : ScriptDelegate<System::Collections::IEnumerator*()>
{
};

// delegate IEnumerator WorkThreadSequence(WorkThread thread)
struct WorkThreadSequence : ScriptDelegate<System::Collections::IEnumerator*(WorkThread*)>
{
};
} // namespace Kelvandor
