// A task that calls a parameterless callback.
#pragma once

#include "Scripts/Game/Foundation/Threading/ThreadingDelegates.h"
#include "Scripts/Game/Foundation/Threading/WorkTask.h"

namespace Kelvandor
{
struct ActionTask : WorkTask
{
    WorkAction* action;

    void Ctor(WorkAction* callback)
    {
        WorkTask::Ctor();
        action = callback;
    }
    System::Collections::IEnumerator* Execute_Impl();
};
} // namespace Kelvandor
