// A work thread that calls a callback with itself.
#pragma once

#include "Scripts/Game/Foundation/Threading/WorkThread.h"

namespace Kelvandor
{
struct ActionWorkThread : WorkThread
{
    WorkThreadAction* action;

    void Ctor(WorkThreadAction* callback) { Ctor(callback, true); }
    // Target: the creating thread's current dispatcher.
    void Ctor(WorkThreadAction* callback, bool autoStart);
    System::Collections::IEnumerator* Execute_Impl();
};
} // namespace Kelvandor
