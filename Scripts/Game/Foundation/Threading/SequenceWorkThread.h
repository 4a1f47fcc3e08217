// A work thread that runs the sequence a function makes for it: each item a
// task posted to the target dispatcher and waited for.
#pragma once

#include "Scripts/Game/Foundation/Threading/WorkThread.h"

namespace Kelvandor
{
struct SequenceWorkThread : WorkThread
{
    WorkThreadSequence* function;

    void Ctor(WorkThreadSequence* sequence) { Ctor(sequence, true); }
    // Target: the creating thread's current dispatcher.
    void Ctor(WorkThreadSequence* sequence, bool autoStart);
    System::Collections::IEnumerator* Execute_Impl();
};
} // namespace Kelvandor
