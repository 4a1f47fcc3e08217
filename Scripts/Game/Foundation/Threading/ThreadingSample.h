// How work travels to a thread and back: on Start a thread posts one
// callback to the main dispatcher, which logs the game time on the main
// thread at the host's next frame step.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace Kelvandor
{
struct WorkAction;
struct WorkThread;

struct ThreadingSample : OrvixEngine::MonoBehaviour
{
    WorkThread* thread;

    // The logging callback, made once.
    static inline WorkAction* s_LogTime;

    void Ctor() {}
    void Start();
    // The thread's work.
    void PostTimeLog(WorkThread* running);
};
} // namespace Kelvandor
